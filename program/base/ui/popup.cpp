/*
 * Shows progress in a frameless, always-on-top tool window with a wrapped label, a 0..100 gauge
 * and a Cancel button that stays hidden until allow_cancel shows it. Each update calls
 * processEvents, so the window repaints while the caller keeps the thread busy. A click on Cancel
 * only sets a flag that the running operation has to poll.
 */
#include "base/ui/popup.h"

#include "base/ui/tags.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace pelquor {

void wait_ms(int ms) {
    QElapsedTimer t;
    t.start();
    // Processes events for up to 10 ms, then sleeps at most 5 ms; a ms of 0 or less returns at
    // once.
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (t.elapsed() < ms)
            QThread::msleep(std::min<qint64>(5, ms - t.elapsed()));
    }
}

TPopUp::TPopUp(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("PopUp");
    setWindowTitle("TrevoPelquor");
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 10);
    label_ = new QLabel(this);
    label_->setObjectName("EG_label");
    label_->setWordWrap(true);
    label_->setMinimumWidth(360);
    set_tag(label_, 99);
    QFont f = label_->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    label_->setFont(f);
    v->addWidget(label_);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName("G_progress");
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    v->addWidget(gauge_);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("B_cancel");
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel_requested_ = true;
        // Disabling the button makes further clicks do nothing until allow_cancel enables it
        // again.
        cancel_->setEnabled(false);
    });
    v->addWidget(cancel_, 0, Qt::AlignRight);
    move(400, 10);
}

void TPopUp::allow_cancel(bool on, const QString& caption) {
    // Each call clears an earlier cancel request.
    cancel_requested_ = false;
    cancel_->setEnabled(on);
    cancel_->setText(caption.isEmpty() ? QStringLiteral("Cancel") : caption);
    cancel_->setVisible(on);
    adjustSize();
}

void TPopUp::show_easy_guide(int pos, const std::string& text) {
    label_->setText(QString::fromStdString(text));
    // A pos of 0 hides the gauge; 1..100 sets it, a negative pos sets 0, and a pos above 100 shows
    // the gauge at its last value.
    if (pos == 0) {
        gauge_->hide();
    } else {
        if (pos <= 100)
            gauge_->setValue(std::max(pos, 0));
        gauge_->show();
    }
    adjustSize();
    move(400, 10);
    show();
    raise();
    QApplication::processEvents();
}

void TPopUp::inc_easy_guide(int inc) {
    // Clamped, so 95 plus 10 shows 100.
    gauge_->setValue(std::clamp(gauge_->value() + inc, 0, 100));
    show();
    QApplication::processEvents();
}

void TPopUp::hide_easy_guide() {
    hide();
    QApplication::processEvents();
}

void TPopUp::wait_ms(int ms) {
    pelquor::wait_ms(ms);
}

void TPopUp::mousePressEvent(QMouseEvent*) {
    // Hiding it would hide the only way to cancel.
    if (!cancel_->isVisible())
        hide();
}

} // namespace pelquor
