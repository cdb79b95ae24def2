/*
 * Maps between correlation lag indices and the pixels of a view. make_view is the single place
 * that bounds a window to 1 .. n-1 with at least two lags. pipe_view and callers build on it, and
 * the two position helpers convert lags to pixels and back in 64 bits.
 */
#include "analysis/view_window.h"

#include <algorithm>

namespace pelquor {

ViewWindow make_view(int64_t from, int64_t to, int32_t n) {
    const int64_t lo = 1;
    // With n = 16384, hi is 16383; the floor of 2 keeps a valid window even when n is tiny.
    const int64_t hi = std::max<int64_t>(n - 1, 2);
    from = std::clamp(from, lo, hi - 1);
    to = std::clamp(to, lo, hi);
    // Example: from 0, to 0 both clamp to 1, so to becomes 2.
    if (to <= from)
        to = from + 1;
    return ViewWindow{static_cast<int32_t>(from), static_cast<int32_t>(to)};
}

ViewWindow pipe_view(int64_t pipe_lo, int64_t pipe_span, int64_t tolerance, int32_t n) {
    // Spans and tolerances come from files and typed input: keep the
    // product inside 64 bits.
    pipe_span = std::clamp<int64_t>(pipe_span, 0, int64_t{1} << 31);
    tolerance = std::clamp<int64_t>(tolerance, 0, 1000);
    pipe_lo = std::clamp<int64_t>(pipe_lo, -(int64_t{1} << 31), int64_t{1} << 31);
    // Example: span 200, tolerance 10 gives t = 20 lags on each side.
    const int64_t t = tolerance * pipe_span / 100;
    return make_view(pipe_lo - t, pipe_lo + pipe_span + t, n);
}

int32_t get_abs_pos(const ViewWindow& v, int64_t n_pos, int32_t width, int32_t n) {
    if (n_pos <= 0 || n_pos >= n || width <= 0)
        return 0;
    const int64_t span = std::max<int64_t>(int64_t{v.right} - v.left, 1);
    // Example: width 500, window 1..16383, lag 8192 gives pixel 500 * 8191 / 16382 = 250.
    const int64_t x = int64_t{width} * (n_pos - v.left) / span;
    return static_cast<int32_t>(std::clamp<int64_t>(x, -1, int64_t{width} + 1));
}

int32_t get_rel_pos(const ViewWindow& v, int64_t image_pos, int32_t width) {
    if (width <= 0)
        return v.left;
    const int64_t x = std::clamp<int64_t>(image_pos, 0, width - 1);
    return static_cast<int32_t>(x * (int64_t{v.right} - v.left) / width + v.left);
}

} // namespace pelquor
