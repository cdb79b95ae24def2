#include "analysis/signal_check.h"

namespace pelquor {

bool recording_has_signal(const int16_t* samples, int count) {
    if (samples == nullptr || count <= 0)
        return false;
    // Noise of even the quietest pipe never holds one value for long; half
    // of the block leaves no doubt about padding or silence.
    int longest = 1;
    int run = 1;
    for (int i = 1; i < count; ++i) {
        run = samples[i] == samples[i - 1] ? run + 1 : 1;
        if (run > longest)
            longest = run;
    }
    return 2 * longest < count;
}

} // namespace pelquor
