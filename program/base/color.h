// Colours as the files and the plots hold them: 32-bit values 0x00BBGGRR.
#pragma once

#include <cstdint>

namespace pelquor {

using Tcolor = uint32_t;
constexpr Tcolor rgb(int r, int g, int b) {
    return static_cast<Tcolor>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr Tcolor color_grey = rgb(128, 128, 128);
constexpr Tcolor color_silver = rgb(192, 192, 192);

} // namespace pelquor
