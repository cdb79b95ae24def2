// Joins the report window to the main window: the application menu's print
// entry opens it, and the pages read the window's current state.
#pragma once

#include "report/ui/report_painter.h"

#include <QImage>
#include <QObject>
#include <functional>

namespace pelquor {

struct CorrelationState;
class CorrelationPage;
class RunResult;
class TForm1;
class TF_printer;

class ReportWiring : public QObject {
    Q_OBJECT
  public:
    ReportWiring(TForm1& w, const CorrelationState& cs);

    // The correlation page tells what only it knows (the open pair, view
    // window, spectrum choice, labels, pipe strip, the pair's current pipe).
    void use_correlation_page(const CorrelationPage* page) { page_ = page; }
    // The run's result: the verdict comes from it, never from a label.
    void use_result(const RunResult* result) { result_ = result; }
    // Why the correlation page cannot be printed now (the pair it shows was
    // made from inputs changed since); empty when it can.
    QString refusal() const;
    // The whole composed map or sketch for the sketch page.
    std::function<QImage()> sketch;

    // The window's state as the report paints it.
    ReportData collect() const;
    TF_printer* window() const { return printer_; }

  private:
    TForm1& w_;
    const CorrelationState& cs_;
    TF_printer* printer_ = nullptr;
    const CorrelationPage* page_ = nullptr;
    int last_seen_ = -1; // the report's work page looked at last
    const RunResult* result_ = nullptr;
};

} // namespace pelquor
