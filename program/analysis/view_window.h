// The lag window of the correlation views. Every view (plot, pipe strip,
// zoom, report) goes through make_view, so no window can reach outside the
// correlation arrays or collapse to a single lag.
#pragma once

#include <cstdint>

namespace pelquor {

struct ViewWindow {
    int32_t left = 1;
    int32_t right = 16383;
};

// 1 <= left < right <= n - 1, computed in 64 bits. A window wider than the
// axis is cut at both ends; a window of one lag (or reversed) becomes two
// lags starting at from.
ViewWindow make_view(int64_t from, int64_t to, int32_t n = 16384);

// The pipe with a margin of trunc(tolerance * span / 100) on either side.
ViewWindow pipe_view(int64_t pipe_lo, int64_t pipe_span, int64_t tolerance, int32_t n = 16384);

// Lag -> pixel of a picture of the given width: 0 for lags outside 1..n-1;
// lags outside the window give pixels outside 0..width, cut to -1 and
// width + 1 so callers can still tell the side.
int32_t get_abs_pos(const ViewWindow& v, int64_t n_pos, int32_t width, int32_t n = 16384);

// Pixel -> lag; x is first clamped to 0..width-1, so a mouse released
// beside the picture still lands on the axis.
int32_t get_rel_pos(const ViewWindow& v, int64_t image_pos, int32_t width);

} // namespace pelquor
