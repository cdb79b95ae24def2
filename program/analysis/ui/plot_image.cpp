/*
 * Plots draw into a QImage held by the widget, and each repaint copies that picture to the screen
 * and then paints the delay marker and the dotted drag rectangle over it, so removing an overlay
 * only needs update(). Mouse presses, moves, releases and resizes are passed on as signals with
 * integer pixel positions; the owning page handles band drags and redraws. In scaled mode, a
 * picture whose size no longer matches the widget is stretched to fit, without overlays.
 */
#include "analysis/ui/plot_image.h"

#include "analysis/ui/plot_painter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace pelquor {

PlotImage::PlotImage(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // Every paint covers the whole widget itself, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(1, 1);
}

QImage& PlotImage::image() {
    // A picture already allocated keeps its old size here; only fresh_image reallocates it to the
    // widget's current size.
    if (image_.isNull())
        return fresh_image();
    return image_;
}

QImage& PlotImage::fresh_image() {
    const QSize s(std::max(width(), 1), std::max(height(), 1));
    if (image_.size() != s)
        image_ = QImage(s, QImage::Format_RGB32);
    image_.fill(Qt::white);
    return image_;
}

void PlotImage::set_marker(int x) {
    marker_ = x;
    update();
}

void PlotImage::set_rubber(int x0, int x1) {
    rubber_ = true;
    rx0_ = x0;
    rx1_ = x1;
    update();
}

void PlotImage::clear_rubber() {
    rubber_ = false;
    update();
}

void PlotImage::paint_overlays(QPainter& p) const {
    // Overlays are clipped to the picture's size, not the widget's.
    const QRect r(0, 0, image_.width(), image_.height());
    if (marker_ >= 0)
        paint_delay_marker(p, r, marker_);
    if (rubber_) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The same rectangle is drawn in black and then in white dots shifted by 2, so the band
        // shows on dark and on light plots.
        p.drawRect(QRect(QPoint(std::min(rx0_, rx1_), 1),
                         QPoint(std::max(rx0_, rx1_), std::max(r.height() - 2, 1))));
        pen.setColor(Qt::white);
        pen.setDashOffset(2);
        p.setPen(pen);
        p.drawRect(QRect(QPoint(std::min(rx0_, rx1_), 1),
                         QPoint(std::max(rx0_, rx1_), std::max(r.height() - 2, 1))));
    }
}

QImage PlotImage::composed() const {
    // A copy, so the overlays never get into the stored picture.
    QImage out = image_.isNull() ? QImage(1, 1, QImage::Format_RGB32) : image_.copy();
    QPainter p(&out);
    paint_overlays(p);
    return out;
}

void PlotImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (image_.isNull()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // Marker and rubber positions are picture pixels, so a stretched picture is shown without
    // them.
    if (scaled_ && image_.size() != size()) {
        p.drawImage(rect(), image_);
        return;
    }
    // The picture may be smaller than the widget, and the opaque-paint attribute leaves the rest
    // undrawn unless it is filled here.
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, image_);
    paint_overlays(p);
}

void PlotImage::mousePressEvent(QMouseEvent* e) {
    emit pressed(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}
void PlotImage::mouseMoveEvent(QMouseEvent* e) {
    emit moved(e->position().toPoint().x(), e->position().toPoint().y(), e->buttons());
}
void PlotImage::mouseReleaseEvent(QMouseEvent* e) {
    emit released(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}
void PlotImage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit resized();
}

} // namespace pelquor
