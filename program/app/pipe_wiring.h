// Joins the pipe page and the velocity assistant to the main window: the
// pipe table and velocity measurement commands of the correlation ribbon,
// the assistant of the map ribbon, and the window half of set_units.
#pragma once

#include <QObject>
#include <memory>

namespace pelquor {

class CorrelationWiring;
class Dialogs;
class PipePage;
class TForm1;
class VelocityPanel;

class PipeWiring : public QObject {
    Q_OBJECT
  public:
    PipeWiring(TForm1& w, CorrelationWiring& correlation);
    ~PipeWiring() override;

    PipePage* page() const { return page_; }
    VelocityPanel* assistant() const { return panel_; }

    // bsSkinButtonLabel21: the pipe of the pair on the correlation page.
    void pipe_table();
    // bsSkinButtonLabel10: the velocity from the delay of that pair.
    void velocity_request();
    // bsSkinButtonLabel13: the assistant on the map page.
    void assistant_start();

  private:
    TForm1& w_;
    CorrelationWiring& correlation_;
    std::unique_ptr<Dialogs> dialogs_;
    PipePage* page_ = nullptr;
    VelocityPanel* panel_ = nullptr;

    void leave(bool to_map);
    double correlate(int a, int b);
};

} // namespace pelquor
