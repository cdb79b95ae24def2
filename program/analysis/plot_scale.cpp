/*
 * Builds the axis marks drawn under correlation plots: delay marks in milliseconds over the lag
 * window, and distance marks along a pipe whose sections occupy lag ranges starting at pipe_lo +
 * li. round_step picks the spacing for both, number_text prints values to the step's precision,
 * and distance_at_lag and lag_of_distance convert between lag and distance so every mark can carry
 * its lag. labelled_marks then decides which of the placed marks keep a label, and pipe_pixels
 * gives the pixel span of the pipe on a picture.
 */
#include "analysis/plot_scale.h"

#include "analysis/correlation.h"
#include "base/numbers.h"

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

// Shortest text of v rounded to the step's decimals; "-0" becomes "0".
std::string number_text(double v, double step) {
    // Takes the fewest decimals, at most three, that show the step: step 0.2 gives 1 decimal, 0.05
    // gives 2, 5 gives 0.
    int decimals = 0;
    while (decimals < 3 && step * std::pow(10.0, decimals) < 0.999)
        ++decimals;
    const double scale = std::pow(10.0, decimals);
    v = std::round(v * scale) / scale;
    // Compares equal for -0.0 as well and stores +0.0, so a rounded negative zero prints without a
    // sign.
    if (v == 0)
        v = 0;
    return fixed_text(v, decimals);
}

int section_total(const Ttotal_pipe& pipe) {
    // Negative or oversized section counts are cut to 0 .. max_sections before indexing pipe[1
    // ..].
    return std::clamp(pipe.sections, 0, max_sections);
}

double pipe_length(const Ttotal_pipe& pipe) {
    double sum = 0;
    for (int j = 1; j <= section_total(pipe); ++j)
        sum += std::max(0.0, static_cast<double>(pipe.pipe[static_cast<size_t>(j)].length));
    return sum;
}

int64_t pipe_lags(const Ttotal_pipe& pipe) {
    int64_t sum = 0;
    for (int j = 1; j <= section_total(pipe); ++j)
        sum += std::max<int64_t>(0, pipe.pipe[static_cast<size_t>(j)].len);
    return sum;
}

} // namespace

double round_step(double span, int max_marks, double min_step) {
    span = std::fabs(span);
    // Also returns min_step for a NaN span, since NaN > 0 is false.
    if (!(span > 0) || max_marks < 1)
        return min_step;
    const double raw = span / max_marks;
    // p is the power of ten at or below raw; the step is the first of 1p, 2p, 5p reaching raw,
    // else 10p: span 37 over 5 marks gives raw 7.4 and step 10, span 23 gives raw 4.6 and step 5.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * p;
    for (double f : {1.0, 2.0, 5.0})
        if (f * p >= raw) {
            step = f * p;
            break;
        }
    return std::max(step, min_step);
}

std::vector<ScaleMark> delay_marks(const ViewWindow& v, int32_t sample_rate, int max_marks) {
    std::vector<ScaleMark> out;
    if (sample_rate <= 0 || max_marks < 1 || v.right <= v.left)
        return out;
    // Milliseconds per lag: at 8000 Hz each lag is 0.125 ms, and lag fft_half reads 0 ms.
    const double per_lag = 1000.0 / sample_rate;
    const double lo = (v.left - fft_half) * per_lag, hi = (v.right - fft_half) * per_lag;
    const double step = round_step(hi - lo, max_marks, 0.1);
    // Starts at the first multiple of step at or above lo; the 1e-9 lets a last mark on hi survive
    // accumulated rounding of t.
    for (double t = std::ceil(lo / step) * step; t <= hi + 1e-9; t += step) {
        // Rounding back to a lag can land just outside the window, which the next check drops.
        const int64_t lag = std::llround(t / per_lag) + fft_half;
        if (lag >= v.left && lag <= v.right)
            out.push_back({static_cast<int32_t>(lag), t, number_text(t, step)});
    }
    return out;
}

double distance_at_lag(const Ttotal_pipe& pipe, int32_t pipe_lo, int64_t lag) {
    double sum = 0;
    for (int j = 1; j <= section_total(pipe); ++j) {
        const Tsection& s = pipe.pipe[static_cast<size_t>(j)];
        const double length = std::max(0.0, static_cast<double>(s.length));
        // Sections are expected in increasing li; a lag before a section's start ends the walk and
        // reads the distance reached so far.
        const int64_t start = int64_t{pipe_lo} + s.li, len = std::max<int64_t>(s.len, 0);
        if (lag < start)
            break;
        // A section with zero lags never takes a lag here and adds its whole length.
        if (lag < start + len)
            return sum + length * static_cast<double>(lag - start) / static_cast<double>(len);
        sum += length;
    }
    return sum;
}

int64_t lag_of_distance(const Ttotal_pipe& pipe, int32_t pipe_lo, double d) {
    double sum = 0;
    int64_t end = pipe_lo;
    for (int j = 1; j <= section_total(pipe); ++j) {
        const Tsection& s = pipe.pipe[static_cast<size_t>(j)];
        const double length = std::max(0.0, static_cast<double>(s.length));
        const int64_t start = int64_t{pipe_lo} + s.li, len = std::max<int64_t>(s.len, 0);
        end = start + len;
        // Sections without length are skipped; a distance past the total returns the end lag of
        // the last section, or pipe_lo with no sections.
        if (d <= sum + length && length > 0)
            return start + std::llround(len * (d - sum) / length);
        sum += length;
    }
    return end;
}

std::vector<ScaleMark> distance_marks(const Ttotal_pipe& pipe, int32_t pipe_lo, const ViewWindow& v,
                                      int max_marks) {
    std::vector<ScaleMark> out;
    const double total = pipe_length(pipe);
    const int64_t lags = pipe_lags(pipe);
    if (section_total(pipe) < 1 || lags <= 0 || max_marks < 1)
        return out;
    const int64_t a = int64_t{pipe_lo} + pipe.pipe[1].li;
    // The window is clipped to the pipe's lag range from end A's lag a to a + lags before
    // measuring the distances it spans.
    const int64_t from = std::max<int64_t>(v.left, a), to = std::min<int64_t>(v.right, a + lags);
    if (from > to)
        return out;
    const double d_lo = distance_at_lag(pipe, pipe_lo, from);
    // Reaching end B reads the total directly rather than through the lag walk.
    const double d_hi = to >= a + lags ? total : distance_at_lag(pipe, pipe_lo, to);
    const double step = round_step(d_hi - d_lo, max_marks, 0.1);
    auto add = [&](double d) {
        const int64_t lag = lag_of_distance(pipe, pipe_lo, d);
        if (lag >= v.left && lag <= v.right)
            out.push_back({static_cast<int32_t>(lag), d, number_text(d, step)});
    };
    // The ends always, the round steps between them unless they crowd an end.
    add(0);
    // Steps within 0.4 step of either end are skipped: total 97 with step 20 keeps 20 .. 80, total
    // 87 drops 80 since 80 is not below 87 - 8.
    for (double d = std::ceil(d_lo / step) * step; d < total - step * 0.4 && d <= d_hi + 1e-9;
         d += step)
        if (d > step * 0.4)
            add(d);
    add(total);
    return out;
}

std::vector<bool> labelled_marks(const std::vector<int>& left, const std::vector<int>& right,
                                 int gap) {
    const size_t n = std::min(left.size(), right.size());
    std::vector<bool> out(n, false);
    if (n == 0)
        return out;
    // The last mark is labelled even when nothing else fits.
    out[n - 1] = true;
    if (n == 1)
        return out;
    const auto clear = [&](size_t a, size_t b) { return right[a] + gap <= left[b]; };
    // The first mark is labelled only if it keeps gap to the last one.
    out[0] = clear(0, n - 1);
    size_t last = 0;
    bool any = out[0];
    for (size_t i = 1; i + 1 < n; ++i) {
        // Greedy from left to right: a middle mark is labelled when it clears the previously
        // labelled mark (or none yet) and the last mark.
        if ((!any || clear(last, i)) && clear(i, n - 1)) {
            out[i] = true;
            last = i;
            any = true;
        }
    }
    return out;
}

PipePixels pipe_pixels(const Ttotal_pipe& pipe, int32_t pipe_lo, const ViewWindow& v, int w) {
    PipePixels px;
    const int64_t lags = pipe_lags(pipe);
    if (section_total(pipe) < 1 || w <= 0 || v.right <= v.left)
        return px;
    const int64_t a = int64_t{pipe_lo} + pipe.pipe[1].li, b = a + lags;
    const auto x = [&](int64_t lag) {
        // Lags map proportionally over the window with integer division, then cut to 0 .. w, so
        // ends outside the window sit on the picture's edge.
        const int64_t p = int64_t{w} * (lag - v.left) / (int64_t{v.right} - v.left);
        return static_cast<int>(std::clamp<int64_t>(p, 0, w));
    };
    px.a = x(a);
    px.b = x(b);
    return px;
}

} // namespace pelquor
