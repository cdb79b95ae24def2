// The correlation subsystem inside the main window: owns the correlation
// arrays, the leak-location and run state, the correlation page (work page
// 0), the pair grid and results list on the group page, and the audio view;
// wire() plugs their commands and hooks into the window.
#pragma once

#include "analysis/ui/correlation_context.h"

#include <QObject>
#include <memory>

namespace pelquor {

class AudioView;
class CorrelationPage;
class GroupPage;
class PairGrid;
class TForm1;

class CorrelationWiring : public QObject {
    Q_OBJECT
  public:
    CorrelationWiring(TForm1& w, GroupPage& group_page);
    ~CorrelationWiring() override;

    // Commands of the ribbon, hooks of the window and of the group page.
    void wire();

    CorrelationState& cs() { return *cs_; }
    PipeState& pipes() { return pipes_; }
    AllPairsState& run() { return result_.run; }
    // The one owner of the run's result: every view reads it.
    RunResult& result() { return result_; }
    CorrelationContext& context() { return *ctx_; }
    CorrelationPage* page() const { return page_; }
    PairGrid* grid() const { return grid_; }
    AudioView* audio() const { return audio_; }

    // The pair of result k on the map (set by the map page).
    std::function<void(int result)> highlight_single;

  private:
    TForm1& w_;
    GroupPage& group_page_;
    std::unique_ptr<CorrelationState> cs_;
    PipeState pipes_;
    RunResult result_;
    std::unique_ptr<CorrelationContext> ctx_;
    CorrelationPage* page_ = nullptr;
    PairGrid* grid_ = nullptr;
    AudioView* audio_ = nullptr;
    std::string folder() const;
    bool eventFilter(QObject* o, QEvent* e) override;
    bool check_pending_ = false;
};

} // namespace pelquor
