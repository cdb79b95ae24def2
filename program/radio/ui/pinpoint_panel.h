// GB_pinpoint: live levels of the loggers on site. One box GBL_n per logger
// with its level bar SH_n, its lowest level SHmin_n, the texts TL_n and IL_n;
// the marker Shape1 points at the logger nearest the leak. The panel lies
// over the work pages while the mode runs.
#pragma once

#include "radio/pinpoint.h"
#include "radio/ui/radio_guard.h"

#include <QGroupBox>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace pelquor {

class PinpointPanel : public QGroupBox {
    Q_OBJECT
  public:
    PinpointPanel(RadioContext& ctx, RadioGuard& guard, QWidget* parent);
    ~PinpointPanel() override;

    // The ribbon's "pinpoint"; the caller holds the guard.
    void start();
    // Places the logger boxes by the panel's width (only right once shown).
    void set_pinpoint_pictures();
    // One 700 ms tick; skipped while another exchange holds the guard.
    void pinpoint_timerTimer();
    // Close button bsSkinButtonLabel3, a new group, the window closing.
    void GB_pinpointClose();

    bool running() const { return ps_.running; }
    const PinpointState& state() const { return ps_; }
    QTimer* timer() const { return timer_; }

    // The mode ran out of ticks (its last text is in the pop-up).
    std::function<void()> on_finished;

  protected:
    // The page below was resized: the boxes follow its width.
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    RadioContext& ctx_;
    RadioGuard& guard_;
    PinpointState ps_;
    QTimer* timer_;
    QProgressBar* gauge_;                           // bsSkinGauge2
    QFrame* marker_;                                // Shape1
    QLabel* image10_;                               // Image10
    QToolButton* close_;                            // bsSkinButtonLabel3
    std::array<QGroupBox*, max_loggers + 1> box_{}; // GBL_n
    std::array<QWidget*, max_loggers + 1> bars_{};  // area of SH_n and SHmin_n
    std::array<QFrame*, max_loggers + 1> sh_{};
    std::array<QFrame*, max_loggers + 1> shmin_{};
    std::array<QLabel*, max_loggers + 1> tl_{};
    std::array<QLabel*, max_loggers + 1> il_{};

    int count() const;
    void place_over_pages();
    void show_state();
};

} // namespace pelquor
