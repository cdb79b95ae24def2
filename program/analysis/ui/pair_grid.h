// The results of a run over all pairs: GB_correlations with the small
// spectrum strip I_spec_small/I_scale_small (L_small_li, L_small_re) and the
// small pair images I_lcor1..28; the results list EP_corr_results with its
// rows BL_ledk/BL_corrk/SL_k; the single blocks GB_single with
// I_single_corr1..10 and L_single_corr1..10. Runs the correlate-all command.
#pragma once

#include "analysis/ui/correlation_context.h"

#include <QGroupBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <vector>

class QGroupBox;
class QLabel;
#include <QScrollArea>
class QToolButton;
class QFrame;

namespace pelquor {

class CorrelationPage;
class PlotImage;
class RadioGroup;

// Columns and rows of the small pair images for N loggers.
struct CanvasGrid {
    int cols = 1;
    int rows = 1;
};
CanvasGrid canvas_grid(int n);

class PairGrid : public QObject {
    Q_OBJECT
  public:
    PairGrid(CorrelationContext& ctx, CorrelationPage& page, QObject* parent = nullptr);
    ~PairGrid() override;

    QGroupBox* correlations_box() const { return gb_correlations_; }
    QWidget* results_panel() const { return ep_results_; }
    QGroupBox* single_box() const { return gb_single_; }
    // GB_single lies over this widget (the logger boxes) while it shows.
    void host_single_over(QWidget* target);
    // bsSkinRadioGroup2: item 1 ("einzel") opens the single blocks.
    // A click on it correlates the current pair again.
    void set_click_choice(RadioGroup* rg);

    // Hooks of the window around the run.
    std::function<void()> before_run; // reload the group, show the box in place of the tree
    std::function<void()> after_run;  // enable "Highlight"
    std::function<void(int slot)> pair_hovered; // GB_loggers caption

    // The correlate-all command.
    void correlate_all();
    // corr_all_background: the run that feeds the results list.
    void correlate_background();
    void init_canvas();
    void init_small_windows();
    void draw_small(int corr_inx);
    void setup_EP_corr_results();
    // A small pair image released (its tag).
    void I_lcor1MouseUp(int tag);
    void BL_corr1Click(int result);
    void BL_led1Click(int result);
    void corr_all_single(int a, int b);
    void close_single();
    // Band drag on I_spec_small, in strip pixels.
    void spec_small_press(int x);
    void spec_small_move(int x);
    void spec_small_release(int x);
    void L_small_liClick();
    void L_small_reClick();

    PlotImage* small_image(int k) const { return small_.at(static_cast<size_t>(k)); }
    PlotImage* spec_small() const { return spec_small_; }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    CorrelationContext& ctx_;
    CorrelationPage& page_;
    RadioGroup* click_choice_ = nullptr;
    QGroupBox* gb_correlations_ = nullptr;
    QWidget* grid_host_ = nullptr;
    PlotImage* spec_small_ = nullptr;
    PlotImage* scale_small_ = nullptr;
    QLabel* l_small_li_ = nullptr;
    QLabel* l_small_re_ = nullptr;
    std::array<PlotImage*, max_pairs + 1> small_{};
    // Each pair's curve and marker of the last run, to draw again at a new size.
    struct SmallCurve {
        std::vector<float> norm;
        int marker = 0;
    };
    std::array<SmallCurve, max_pairs + 1> curves_{};
    void paint_small(int corr_inx);
    QFrame* s_marker_ = nullptr;
    QScrollArea* ep_results_ = nullptr;
    QLabel* verdict_line_ = nullptr;  // the site verdict above the results
    QWidget* outdated_bar_ = nullptr; // what changed since the run, and the run again
    QLabel* outdated_text_ = nullptr;
    int subscription_ = 0;
    void show_outdated();
    QWidget* rows_host_ = nullptr;
    std::array<QWidget*, max_pairs + 1> rows_{};
    std::array<QToolButton*, max_pairs + 1> leds_{};
    std::array<QToolButton*, max_pairs + 1> corr_buttons_{};
    std::array<QLabel*, max_pairs + 1> texts_{};
    QLabel* circle_marker_ = nullptr;
    // Unparented until a page hosts it; the grid deletes it if none ever did.
    QPointer<QGroupBox> gb_single_;
    QWidget* single_target_ = nullptr;
    std::array<PlotImage*, max_blocks + 1> single_{};
    std::array<QLabel*, max_blocks + 1> single_labels_{};
    bool dragging_ = false;
    int drag_x_ = 0;

    void build_box();
    void build_results();
    void build_single();
    void run(bool background);
    void place_canvas();
    void spectrum_setup_small();
    void place_single();
    void accept_small_limit(bool upper);
};

} // namespace pelquor
