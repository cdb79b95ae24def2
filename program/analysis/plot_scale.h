// Scales under the correlation plots: delay in milliseconds over the lag
// window, and distance from end A along the pair's pipe. Each mark carries
// its lag, so any picture places it with get_abs_pos.
#pragma once

#include "analysis/view_window.h"
#include "groups/group_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelquor {

struct ScaleMark {
    int32_t lag = 0;
    double value = 0; // ms or length unit
    std::string text; // the value as printed, without unit
};

// A round step (1, 2 or 5 times a power of ten) so that the span holds at
// most max_marks marks; at least min_step.
double round_step(double span, int max_marks, double min_step);

// Delay marks over the window: every round step of milliseconds, lag 8192
// being 0 ms. Empty without a sample rate or marks.
std::vector<ScaleMark> delay_marks(const ViewWindow& v, int32_t sample_rate, int max_marks);

// Distance along the pipe at a lag: the sections' lengths summed from end A
// (lag pipe_lo + li of section 1) up to the lag, linear inside a section;
// clamped to 0 .. total length.
double distance_at_lag(const Ttotal_pipe& pipe, int32_t pipe_lo, int64_t lag);
// The lag of a distance from end A, its inverse.
int64_t lag_of_distance(const Ttotal_pipe& pipe, int32_t pipe_lo, double d);

// Distance marks from end A (0) to end B (the pipe's length), every round
// step of length, plus both ends; only marks inside the window. Empty for a
// pipe without sections or without lags.
std::vector<ScaleMark> distance_marks(const Ttotal_pipe& pipe, int32_t pipe_lo, const ViewWindow& v,
                                      int max_marks);

// Which marks get a label when label i spans left[i] .. right[i] (pixels or
// any unit): the first and the last always (the last alone when the two
// collide), the others from left to right when they keep gap to both
// neighbours labelled. Returns one flag per mark.
std::vector<bool> labelled_marks(const std::vector<int>& left, const std::vector<int>& right,
                                 int gap);

// The pixels the pipe covers on a picture of width w: x of end A and of
// end B, both cut to 0 .. w.
struct PipePixels {
    int a = 0, b = 0;
};
PipePixels pipe_pixels(const Ttotal_pipe& pipe, int32_t pipe_lo, const ViewWindow& v, int w);

} // namespace pelquor
