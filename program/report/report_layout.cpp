/*
 * Computes the report's page geometry, curve scaling and label texts as plain integers, with no
 * paint device involved. Boxes come from offsets below the printable area's top, scaled down for
 * pages shorter than portrait A4. correlation_box and verdict_room use the same lowest top, so a
 * verdict block that fits the room lets the box keep at least half its height.
 */
#include "report/report_layout.h"

#include "base/numbers.h"

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {
constexpr int curve_bins = 8192;
}

PageRect get_page_rect(const PageRect& b) {
    return {b.left + 100, b.top + 50, b.right - 50, b.bottom};
}

namespace {
constexpr int32_t portrait_height = 2820; // A4 less the margins

int32_t down(const PageRect& p, int32_t offset) {
    if (p.height() >= portrait_height || p.height() <= 0)
        return p.top + offset;
    return p.top + static_cast<int32_t>(int64_t{offset} * p.height() / portrait_height);
}
} // namespace

PageRect coherence_box(const PageRect& p) {
    return {p.left, down(p, 200), p.right, down(p, 500)};
}

namespace {
// The correlation box's title stands 50 above it; 60 leaves a gap.
constexpr int32_t title_room = 60;
// Below the coherence axis: its labels at bottom + 50, 6 pt high.
constexpr int32_t below_axis_labels = 95;
} // namespace

PageRect correlation_box(const PageRect& p, int32_t taken) {
    PageRect k{p.left, down(p, 800), p.right, down(p, 1700)};
    const int32_t lowest = k.bottom - k.height() / 2;
    // Example with top 0 on a portrait page: the box spans 800 .. 1700 and lowest is 1250. Taken
    // 900 moves the top to 960, taken 1500 stops it at 1250, and taken 0 leaves it at 800. The max
    // keeps the clamp's bounds in order.
    k.top = std::clamp(taken + title_room, k.top, std::max(k.top, lowest));
    return k;
}

Room verdict_room(const PageRect& p) {
    const PageRect k = correlation_box(p);
    // The bottom is the correlation box's lowest top less title_room, so a block ending there puts
    // taken + 60 exactly at that lowest top. On a portrait page with top 0 the room is 595 ..
    // 1190.
    return {coherence_box(p).bottom + below_axis_labels, k.bottom - k.height() / 2 - title_room};
}

ViewWindow report_view(const ViewWindow& page_view, bool pipe_valid, int64_t pipe_lo,
                       int64_t pipe_span, int64_t tolerance, int64_t marker) {
    const ViewWindow whole = make_view(1, 16383);
    const ViewWindow v = make_view(page_view.left, page_view.right);
    // Only a page window equal to the whole axis, 1 .. 16383 as make_view returns it, is replaced
    // by the pipe window.
    if (pipe_valid && pipe_span > 0 && v.left == whole.left && v.right == whole.right) {
        const ViewWindow pipe = pipe_view(pipe_lo, pipe_span, tolerance);
        if (marker >= pipe.left && marker <= pipe.right)
            return pipe;
    }
    return v;
}

int32_t band_x(int64_t f, int32_t width, int32_t fs) {
    if (fs <= 0)
        return 0;
    // Multiplied before dividing, in 64 bits: f = 1638 in a width of 1900 at fs = 6554 gives 949,
    // about half the box.
    return static_cast<int32_t>(f * width * 2 / fs);
}

std::vector<std::vector<float>> scaled_curves(const std::vector<const std::vector<float>*>& arrays,
                                              int32_t height) {
    float max = 0;
    for (const auto* a : arrays) {
        // One missing or short array empties the result for all of them; non-finite values are
        // left out of the maximum and drawn as 0.
        if (!a || a->size() < static_cast<size_t>(curve_bins))
            return {};
        for (int k = 0; k < curve_bins; ++k)
            if (std::isfinite((*a)[k]))
                max = std::max(max, (*a)[k]);
    }
    if (!(max > 0))
        return {};
    std::vector<std::vector<float>> out;
    for (const auto* a : arrays) {
        std::vector<float> c(curve_bins);
        for (int k = 0; k < curve_bins; ++k)
            c[k] = std::isfinite((*a)[k]) ? height * (*a)[k] / max : 0.0f;
        out.push_back(std::move(c));
    }
    return out;
}

int32_t curve_y(float v, const PageRect& box) {
    const int64_t y = box.bottom - static_cast<int64_t>(std::trunc(v)) - 5;
    return static_cast<int32_t>(std::max<int64_t>(y, box.top));
}

int32_t correlation_y(float corr_norm, const PageRect& box) {
    const double v = std::isfinite(corr_norm) ? corr_norm : 0.0;
    // Example: in a box 900 high, 16384 gives trunc(225), so y = bottom - 230.
    const int64_t y = box.bottom - 5 - static_cast<int64_t>(std::trunc(v * box.height() / 65536.0));
    return static_cast<int32_t>(std::max<int64_t>(y, box.top + 5));
}

std::vector<std::string> frequency_labels(int32_t fs) {
    std::vector<std::string> out{"0Hz"};
    for (int j = 1; j <= 4; ++j)
        out.push_back(std::to_string(static_cast<int64_t>(j) * fs / 10) + "Hz");
    out.push_back(std::to_string(fs / 2) + "Hz");
    return out;
}

GridColumn grid_column(const Tsection& s, const std::string& unit_length,
                       const std::string& unit_velocity) {
    GridColumn c;
    c.length = padded(fixed_text(s.length, 1), 8) + unit_length;
    // A diameter that is one space or empty prints as a single space, never as a bare DN.
    c.diameter = s.diameter == " " || s.diameter.empty() ? " " : "DN" + s.diameter;
    c.material = s.material;
    c.velocity = std::to_string(s.vel) + unit_velocity;
    return c;
}

bool printable_pipe(const Ttotal_pipe& p) {
    return p.sections >= 1 && p.sections <= max_sections;
}

} // namespace pelquor
