// A picture control backed by a QImage: the plots draw into image(), the
// widget shows it with the delay marker and the drag rectangle painted over
// it on every repaint (no inverting pen: removing them is a redraw).
#pragma once

#include <QImage>
#include <QWidget>

namespace pelquor {

class PlotImage : public QWidget {
    Q_OBJECT
  public:
    explicit PlotImage(const QString& name, QWidget* parent = nullptr);

    // The picture, at least 1 x 1 pixel, resized to the widget on demand.
    QImage& image();
    // Starts a new picture of the widget's size (at least 1 x 1).
    QImage& fresh_image();
    // The picture with the marker and the drag rectangle as shown.
    QImage composed() const;

    void set_marker(int x); // -1: none
    int marker() const { return marker_; }
    void set_rubber(int x0, int x1); // dotted drag rectangle
    void clear_rubber();
    bool rubber_shown() const { return rubber_; }
    // Small pictures keep their picture when the widget changes size and
    // show it scaled; the main plots are redrawn by their page instead.
    void set_scaled(bool on) { scaled_ = on; }

  signals:
    void pressed(Qt::MouseButton b, int x, int y);
    void moved(int x, int y, Qt::MouseButtons held);
    void released(Qt::MouseButton b, int x, int y);
    void resized();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    QImage image_;
    int marker_ = -1;
    bool rubber_ = false;
    int rx0_ = 0, rx1_ = 0;
    bool scaled_ = false;
    void paint_overlays(QPainter& p) const;
};

} // namespace pelquor
