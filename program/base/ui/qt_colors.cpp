/*
 * Turns a quality class into a colour and draws it as a round LED: a radial gradient runs from a
 * lighter tint near the upper left to the full colour, inside a darker rim.
 */
#include "base/ui/qt_colors.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace pelquor {

QColor qf_color(int qf) {
    switch (qf) {
    case 3:
        return QColor(0, 150, 0);
    case 2:
        return QColor(200, 160, 0);
    default:
        return QColor(200, 0, 0);
    }
}

QPixmap led_image(int qf, int size) {
    // Sizes below 4 pixels are raised to 4.
    size = std::max(size, 4);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = qf_color(qf);
    QRadialGradient g(size * 0.35, size * 0.35, size * 0.7);
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.setPen(QPen(c.darker(160), 1));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    return pm;
}

} // namespace pelquor
