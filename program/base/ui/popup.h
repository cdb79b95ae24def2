// The progress pop-up ("easy guide"): a borderless window with a text and a
// gauge that long operations update while they run on the window thread.
#pragma once

#include "base/seams.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelquor {

class TPopUp : public QWidget, public Progress {
    Q_OBJECT
  public:
    explicit TPopUp(QWidget* parent = nullptr);

    void show_easy_guide(int pos, const std::string& text) override;
    void inc_easy_guide(int inc) override;
    void hide_easy_guide() override;
    void wait_ms(int ms) override;

    QLabel* label() const { return label_; }
    QProgressBar* gauge() const { return gauge_; }
    // Shows the Cancel button (B_cancel) with caption for an operation that
    // looks at cancel_requested between its steps; off hides it again.
    void allow_cancel(bool on, const QString& caption = {});
    bool cancel_requested() const { return cancel_requested_; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;

  private:
    QLabel* label_;
    QProgressBar* gauge_;
    QPushButton* cancel_;
    bool cancel_requested_ = false;
};

// Lets pending window events run until ms milliseconds have passed.
void wait_ms(int ms);

} // namespace pelquor
