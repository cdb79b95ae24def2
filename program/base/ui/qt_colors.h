// Colours of the colour table (0x00BBGGRR) for Qt, and the result LEDs.
#pragma once

#include "base/colortable.h"

#include <QColor>
#include <QPixmap>

namespace pelquor {

inline QColor qcolor(Tcolor c) {
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

// Quality class qf 3 green, 2 yellow, anything else red.
QColor qf_color(int qf);

// Round LED of a result row, size x size pixels.
QPixmap led_image(int qf, int size = 16);

} // namespace pelquor
