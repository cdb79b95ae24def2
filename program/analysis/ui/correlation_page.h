// The correlation page (work page 0): the correlation plot Image5 with its
// delay marker, L_delay and the pipe strip PN_Pipes with the leak marker and
// L_a/L_b; the section list StringGrid1 with L_total; the coherence or
// spectrum plot Image2 over its scale Image6 with the band labels L_fli and
// L_fre; the pair panel LA/LB/Memo_A/Memo_B; RadioGroup1 (spectrum mode),
// RadioGroup2 (filter kind); the filter analysis Panel13 with klein1..10.
#pragma once

#include "analysis/bands.h"
#include "analysis/ui/correlation_context.h"
#include "analysis/view_window.h"

#include <QWidget>
#include <array>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QFrame;
class QToolButton;

namespace pelquor {

// Texts of the page: why a pair has no peak, the mask and its mark.
constexpr int text_no_common_block = 790;
constexpr int text_no_peak = 791;
constexpr int text_mask_on = 792;
constexpr int text_masked = 793;

class PlotImage;
class PipeStrip;
class RadioGroup;

// What the report paints: the state of the page when it is asked.
struct CorrelationSnapshot {
    int a = 0, b = 0; // current pair (logger slots), 0 when none
    bool pair_open = false;
    // The open pair gave no peak: no marker, distances or curve, and why.
    bool correlated = false;
    std::string not_correlated;
    ViewWindow view;
    int spectrum_mode = 0;
    FilterKind filter = FilterKind::bandpass;
    int32_t band_li = 0, band_re = 0;
    int32_t sample_rate = 6554;
    bool mask_on = false;
    int mask_lo = 0, mask_hi = 0;
    int peak_index = 0, marker_index = 0;
    double delay_ms = 0;
    std::string delay_text; // L_delay as shown
    float pair_q = 0;
    int leak_class = 0;        // LED of the leak marker, 0 none
    int method = 0;            // c_mode
    std::string analysis_note; // the enhanced analysis's line; empty with MBC or ABC
    std::string la, lb, dist_a_text, dist_b_text, total_text;
    bool distances_shown = false;
    std::vector<float> corr_norm, cross_abs, spec_a_abs, spec_b_abs;
    std::vector<float> coherence; // magnitude-squared, 0 .. 1
    Ttotal_pipe pipe;             // current pipe, sections 0 when none
    bool pipe_valid = false;
    int32_t pipe_lo = 0, pipe_span = 0;
    int tolerance = 10;
    std::string unit_length = "m", unit_velocity = "m/s";
    // The pair shown was made from inputs changed since: never printed as current.
    bool outdated = false;
    std::string outdated_line;
};

class CorrelationPage : public QWidget {
    Q_OBJECT
  public:
    explicit CorrelationPage(CorrelationContext& ctx, QWidget* parent = nullptr);

    // --- views
    void reset_all();
    void setup_images();
    void draw_coherence_scale();
    // The main plots from the arrays in memory, labels and markers after.
    void draw_main();
    void korrelation_zeichnen();
    void spektrum_zeichnen();
    // Section list, L_total and the pipe strip of the current pipe.
    void pipeseclist_refresh();

    // --- pairs
    // correlate2loggers + logger_korr: the pair into the main plots. With
    // show set the page comes to the front (not during background runs).
    void open_pair(int a, int b, bool show = true);
    // The current pair again, after a band, filter or view change.
    void correlate_current();
    // After a run over all pairs or blocks (which overwrote the arrays, the
    // pipe and the distances): the open pair again, or none when it is gone.
    void after_run();
    // No pair on the page: empty plots, no labels, no marker.
    void close_pair();
    // A group was loaded: another group's pair and mask are dropped.
    void group_loaded();
    int open_a() const { return open_a_; }
    int open_b() const { return open_b_; }

    // --- commands and handlers
    void zoom_frei();
    void zoom_rohr();
    void RadioGroup1Click(int item);
    void RadioGroup2Click(int item);
    void analysis_corr();
    void klein1Click(int i);
    void filter_optimisation();
    void wide_band();
    // The correlate-all command runs in the pair grid; it is set here for the
    // filter optimisation and the band commands.
    std::function<void()> correlate_all;
    // Start of every run over all pairs: the full lag window.
    void reset_view();

    // Mouse on Image5 and Image2 in plot pixels.
    void image5_press(Qt::MouseButton b, int x);
    void image5_move(int x);
    void image5_release(Qt::MouseButton b, int x);
    void image2_press(int x);
    void image2_move(int x);
    void image2_release(int x);

    // --- state
    const ViewWindow& view_requested() const { return requested_; }
    const ViewWindow& view() const { return view_; }
    bool zoom_armed() const { return zoom_mode_; }
    bool pipe_zoomed() const { return pipe_zoomed_; }
    int spectrum_mode() const { return spectrum_mode_; }
    float pair_q() const { return pair_q_; }
    int spectrum_peak_bin() const { return spectrum_peak_bin_; }
    bool busy() const { return busy_; }
    const FilterAnalysis& filter_analysis_result() const { return fa_; }

    // --- for the report
    CorrelationSnapshot snapshot() const;
    void paint_correlation_plot(QPainter& p, const QRect& r) const;
    void paint_spectrum_plot(QPainter& p, const QRect& r) const;
    void paint_pipe_strip(QPainter& p, const QRect& r) const;
    // The strip with its leak LED over another lag window (the report's).
    void paint_pipe_strip(QPainter& p, const QRect& r, const ViewWindow& v) const;

    PlotImage* image5() const { return image5_; }
    PlotImage* image2() const { return image2_; }
    PipeStrip* strip() const { return strip_; }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    CorrelationContext& ctx_;
    ViewWindow requested_;
    ViewWindow view_;
    bool zoom_mode_ = false;
    bool dragging_ = false;
    bool pipe_zoomed_ = false;
    bool masking_ = false;
    int spectrum_mode_ = 0;
    float pair_q_ = 0;
    int spectrum_peak_bin_ = -1;
    int drag_x_ = 0;
    int drag_lag_ = 0;
    bool busy_ = false;
    bool drawn_ = false; // a correlation is in the arrays
    FilterAnalysis fa_;
    BandEdges edges_{};
    std::string la_text_, lb_text_;
    int open_a_ = 0, open_b_ = 0; // the pair the page shows
    std::string open_group_;      // tree path of its group
    std::string not_correlated_;  // why the open pair has no peak
    int leak_class_ = 0;          // the LED the strip shows, 0 none
    bool reopening_ = false;      // after a run: the run already warned

    PlotImage* image5_ = nullptr;
    PlotImage* image2_ = nullptr;
    PlotImage* image6_ = nullptr;
    PlotImage* scale5_ = nullptr; // I_corr_scale: ms and distance from A under Image5
    QLabel* l_mask_ = nullptr;    // says the mask is on
    QLabel* l_pair_outdated_ = nullptr;
    QToolButton* pair_again_ = nullptr;
    void show_pair_outdated();
    PipeStrip* strip_ = nullptr;
    QLabel* l_delay_ = nullptr;
    QLabel* l_fli_ = nullptr;
    QLabel* l_fre_ = nullptr;
    QLabel* l_total_ = nullptr;
    QLabel* l_confidence_ = nullptr; // the enhanced analysis's confidence and band
    QLabel* l_duration_ = nullptr;
    QLabel* l_delay2_ = nullptr;
    QLabel* label5_ = nullptr; // bsSkinLabel5
    QLabel* la_ = nullptr;
    QLabel* lb_ = nullptr;
    QPlainTextEdit* memo_a_ = nullptr;
    QPlainTextEdit* memo_b_ = nullptr;
    QTableWidget* grid_ = nullptr; // StringGrid1
    RadioGroup* rg1_ = nullptr;
    RadioGroup* rg2_ = nullptr;
    QWidget* panel2_ = nullptr;
    QWidget* panel13_ = nullptr;
    std::array<PlotImage*, 11> klein_{};
    std::array<QLabel*, 11> f_m_{};
    QFrame* sh_no1_ = nullptr;

    void build();
    void set_view(const ViewWindow& v);
    void take_over_view() { view_ = requested_; }
    void show_distances();
    void draw_correlation_scale();
    void show_mask_state();
    void clear_mask();
    void place_delay_label(int lag, int top);
    void pos_filter_label();
    void layout_panel13();
    void show_filter_analysis(bool on);
    void update_status();
    void save_group();
};

} // namespace pelquor
