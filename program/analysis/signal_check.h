// Whether a recording carries a signal at all. A dead microphone gives
// digital silence and a short or cut-off file is padded with zeros; such a
// recording correlates with anything at lag 0 and its level reads 0 dB, so
// it must neither be correlated nor count as the quietest block.
#pragma once

#include <cstdint>

namespace pelquor {

// False when one value (silence, a stuck converter, the zero padding of a
// short or truncated file) runs over half of the samples or more.
bool recording_has_signal(const int16_t* samples, int count);

} // namespace pelquor
