// Geometry and texts of the report pages, in tenths of a millimetre on the
// printable area (x to the right, y downward). Kept apart from the painter so
// the arithmetic is testable without a paint device.
#pragma once

#include "analysis/view_window.h"
#include "groups/group_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelquor {

struct PageRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// Page bounds with margins of 10 mm left, 5 mm top and right.
PageRect get_page_rect(const PageRect& bounds);
// The boxes lie 200 .. 500 and 800 .. 1700 below the page's top on a page at
// least as high as portrait A4's (2820); a lower page (landscape) has the
// offsets scaled to its height, so the strip, the table and the notes below
// the correlation still fit.
PageRect coherence_box(const PageRect& page);
// With a block printed above it down to y = taken (the site verdict), the
// box's top moves down so its title clears that block; its bottom stays, and
// it keeps at least half its height.
PageRect correlation_box(const PageRect& page, int32_t taken = 0);
// The room above the correlation box for a block below the coherence axis:
// from its top (below the axis labels) to the lowest bottom it may reach.
struct Room {
    int32_t top = 0;
    int32_t bottom = 0;
};
Room verdict_room(const PageRect& page);

// Below the correlation box, offsets from its bottom: the scale, the pipe
// strip, the pair line, the section table (its y0) and the notes.
constexpr int32_t scale_top = 5, scale_bottom = 60;
constexpr int32_t strip_top = 65, strip_bottom = 165;
constexpr int32_t pair_line = 175;
constexpr int32_t note_line = 225;
constexpr int32_t grid_top = 220;
constexpr int32_t comment_top = 500;

// The lag window the report prints: the page's own; when the page shows the
// whole axis and the pair has a pipe, the pipe with the zoom's margins (at
// the whole axis the peak is one line under the marker), unless the marker
// lies outside that window: then the page's window, marker in sight.
ViewWindow report_view(const ViewWindow& page_view, bool pipe_valid, int64_t pipe_lo,
                       int64_t pipe_span, int64_t tolerance, int64_t marker);

// x offset of frequency f in a box of the given width spanning 0 .. fs/2.
// Computed in 64 bits; a sample rate of 0 or less gives 0.
int32_t band_x(int64_t f, int32_t width, int32_t fs);

// The coherence or spectrum curve of a box of height h: a copy of bins
// 0 .. 8191 scaled so the largest value over all arrays given reaches h.
// The screen's arrays stay as they are. Empty when the largest value is 0 or
// less (nothing is drawn). Every array must hold at least 8192 values.
std::vector<std::vector<float>> scaled_curves(const std::vector<const std::vector<float>*>& arrays,
                                              int32_t height);

// y of a value of a curve scaled to the box height: bottom - trunc(v) - 5,
// never above top.
int32_t curve_y(float v, const PageRect& box);

// y of a normalised correlation value: the peak 16384 lies a quarter of the
// box height above the base line (bottom - 5), never above top + 5.
int32_t correlation_y(float corr_norm, const PageRect& box);

// Frequency labels of the coherence axis: 0Hz, fs/10 .. 4fs/10, fs/2.
std::vector<std::string> frequency_labels(int32_t fs);

// The five lines of a section column below its header.
struct GridColumn {
    std::string length;   // "%8.1f" + length unit
    std::string diameter; // "DN" + diameter, or " " for a blank diameter
    std::string material;
    std::string velocity; // vel + velocity unit
};
// In the group's units ("m" and "m/s", or "ft" and "ft/s").
GridColumn grid_column(const Tsection& s, const std::string& unit_length = "m",
                       const std::string& unit_velocity = "m/s");

// Width of one section column (18 mm).
constexpr int32_t grid_column_width = 180;

// A pipe the table can show: 1 .. 10 sections.
bool printable_pipe(const Ttotal_pipe& p);

} // namespace pelquor
