/*
 * Builds and drives the correlation page: the pair panel with both loggers' memos and the spectrum
 * and filter choices, the correlation plot with its delay label and scale, the pipe strip with its
 * section grid, and the spectrum or coherence plot. open_pair correlates loggers a and b (and runs
 * the enhanced analysis when it is on) inside guarded, records which pair and group are open, and
 * redraws through draw_main, which sets drawn_ and paints the correlation first, then the
 * spectrum. The painting reads the shared CorrelationState arrays and PipeState through ctx_, and
 * take_over_view is called before view_ is used. close_pair and reset_all clear drawn_, so later
 * resizes paint only blank backgrounds, and snapshot copies the page's state for a report.
 */
#include "analysis/ui/correlation_page.h"

#include "analysis/peak.h"
#include "analysis/ui/plot_image.h"
#include "analysis/ui/plot_painter.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "base/ui/tags.h"
#include "pipes/leak_position.h"
#include "pipes/ui/pipe_strip.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace pelquor {

namespace {

// Number of lags in the correlation curve; the full view spans lags 1 to n_lags - 1.
constexpr int n_lags = 16384;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QLabel* plain_label(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

QPlainTextEdit* memo(const char* name, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setFixedHeight(58);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return m;
}

// The three lines are joined by newlines and shown white on the logger's colour.
void fill_memo(QPlainTextEdit* m, const std::array<std::string, 3>& lines, Tcolor color) {
    QPalette pal = m->palette();
    pal.setColor(QPalette::Base, qcolor(color));
    pal.setColor(QPalette::Text, Qt::white);
    m->setPalette(pal);
    m->setPlainText(qs(lines[0] + "\n" + lines[1] + "\n" + lines[2]));
}

} // namespace

CorrelationPage::CorrelationPage(CorrelationContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
    setObjectName("correlation_page");
    build();
    // The result may outlive the page; the QPointer turns the callback into a no-op once the page
    // is gone.
    ctx_.result.subscribe([self = QPointer<CorrelationPage>(this)] {
        if (self)
            self->show_pair_outdated();
    });
}

void CorrelationPage::build() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    // Pair panel: logger A left, the choices in the middle, logger B right.
    auto* top = new QHBoxLayout;
    auto* colA = new QVBoxLayout;
    la_ = plain_label("LA", this);
    memo_a_ = memo("Memo_A", this);
    colA->addWidget(la_);
    colA->addWidget(memo_a_);
    auto* colB = new QVBoxLayout;
    lb_ = plain_label("LB", this);
    lb_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    memo_b_ = memo("Memo_B", this);
    colB->addWidget(lb_);
    colB->addWidget(memo_b_);
    QFont bold = la_->font();
    bold.setBold(true);
    la_->setFont(bold);
    lb_->setFont(bold);
    rg1_ = new RadioGroup("RadioGroup1", "",
                          {"Coherence", "Spectrum A+B", "Spectrum A", "Spectrum B"}, this, true);
    rg1_->set_item_index_silent(0);
    rg2_ = new RadioGroup("RadioGroup2", "", {"bandpass", "notch"}, this, true);
    rg2_->set_item_index_silent(0);
    connect(rg1_, &RadioGroup::itemClicked, this, &CorrelationPage::RadioGroup1Click);
    connect(rg2_, &RadioGroup::itemClicked, this, &CorrelationPage::RadioGroup2Click);
    auto* mid = new QVBoxLayout;
    label5_ = plain_label("bsSkinLabel5", this);
    label5_->setAlignment(Qt::AlignCenter);
    set_tag(label5_, 14); // a language picked on the start form reaches it
    l_total_ = plain_label("L_total", this);
    l_total_->setAlignment(Qt::AlignCenter);
    l_total_->setFont(bold);
    mid->addWidget(label5_);
    mid->addWidget(rg1_, 0, Qt::AlignHCenter);
    auto* choices = new QHBoxLayout;
    choices->addStretch();
    choices->addWidget(rg2_);
    auto* wide = new QToolButton(this);
    wide->setObjectName("bsSkinButtonLabel1");
    wide->setText("breit");
    set_tag(wide, 988);
    connect(wide, &QToolButton::clicked, this, &CorrelationPage::wide_band);
    choices->addWidget(wide);
    choices->addStretch();
    mid->addLayout(choices);
    mid->addWidget(l_total_);
    l_confidence_ = plain_label("L_confidence", this);
    l_confidence_->setAlignment(Qt::AlignCenter);
    l_confidence_->hide();
    mid->addWidget(l_confidence_);
    l_mask_ = plain_label("L_mask", this);
    l_mask_->setAlignment(Qt::AlignCenter);
    l_mask_->setWordWrap(true);
    l_mask_->setStyleSheet("color: rgb(200,0,0); font-weight: bold;");
    l_mask_->hide();
    mid->addWidget(l_mask_);
    // The pair shown was made from inputs that have changed since.
    auto* outdated = new QHBoxLayout;
    l_pair_outdated_ = plain_label("L_pair_outdated", this);
    l_pair_outdated_->setWordWrap(true);
    l_pair_outdated_->setStyleSheet("color: #9a6b00; font-weight: bold;");
    pair_again_ = new QToolButton(this);
    pair_again_->setObjectName("BL_pair_again");
    pair_again_->setText(qtext(ctx_.texts, text_correlate_again));
    // Reruns the current pair of the run, which is not always the pair that is open.
    connect(pair_again_, &QToolButton::clicked, this, [this] { correlate_current(); });
    outdated->addWidget(l_pair_outdated_, 1);
    outdated->addWidget(pair_again_);
    l_pair_outdated_->hide();
    pair_again_->hide();
    mid->addLayout(outdated);
    top->addLayout(colA, 1);
    top->addLayout(mid, 2);
    top->addLayout(colB, 1);
    v->addLayout(top);

    image5_ = new PlotImage("Image5", this);
    image5_->setMinimumHeight(120);
    // A child of image5_, so its move() coordinates are pixels of the correlation plot.
    l_delay_ = plain_label("L_delay", image5_);
    QFont df = l_delay_->font();
    df.setBold(true);
    df.setPointSizeF(df.pointSizeF() * 1.2);
    l_delay_->setFont(df);
    l_delay_->setStyleSheet("color: white; background: rgba(0,0,0,140); padding: 1px 4px;");
    l_delay_->hide();
    l_duration_ = plain_label("L_duration", this);
    l_delay2_ = plain_label("L_delay2", this);
    l_duration_->hide();
    l_delay2_->hide();
    v->addWidget(image5_, 3);
    scale5_ = new PlotImage("I_corr_scale", this);
    scale5_->setFixedHeight(30);
    v->addWidget(scale5_);

    strip_ = new PipeStrip(this);
    strip_->setFixedHeight(80);
    v->addWidget(strip_);

    grid_ = new QTableWidget(5, 0, this);
    grid_->setObjectName("StringGrid1");
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->verticalHeader()->setDefaultSectionSize(19);
    grid_->setFixedHeight(5 * 19 + 4);
    grid_->hide();
    v->addWidget(grid_);

    panel13_ = new QWidget(this);
    panel13_->setObjectName("Panel13");
    for (int i = 1; i <= 10; ++i) {
        klein_[i] = new PlotImage(QString("klein%1").arg(i), panel13_);
        klein_[i]->setCursor(Qt::PointingHandCursor);
        klein_[i]->set_scaled(true);
        // Only a left-button release opens small plot i; klein_ and f_m_ are used from index 1 to
        // 10.
        connect(klein_[i], &PlotImage::released, this, [this, i](Qt::MouseButton b, int, int) {
            if (b == Qt::LeftButton)
                klein1Click(i);
        });
        f_m_[i] = new QLabel(panel13_);
        f_m_[i]->setObjectName(QString("f%1_m").arg(i));
        f_m_[i]->setAlignment(Qt::AlignCenter);
    }
    sh_no1_ = new QFrame(panel13_);
    sh_no1_->setObjectName("SH_no1");
    sh_no1_->setStyleSheet("background: rgb(220,0,0);");
    sh_no1_->hide();
    panel13_->installEventFilter(this);
    panel13_->hide();
    v->addWidget(panel13_, 4);

    panel2_ = new QWidget(this);
    panel2_->setObjectName("Panel2");
    panel2_->setMinimumHeight(60);
    auto* p2 = new QVBoxLayout(panel2_);
    p2->setContentsMargins(0, 0, 0, 0);
    p2->setSpacing(0);
    image2_ = new PlotImage("Image2", panel2_);
    image6_ = new PlotImage("Image6", panel2_);
    image6_->setFixedHeight(24);
    p2->addWidget(image2_, 1);
    p2->addWidget(image6_);
    l_fli_ = plain_label("L_fli", image2_);
    l_fre_ = plain_label("L_fre", image2_);
    for (QLabel* l : {l_fli_, l_fre_}) {
        l->setStyleSheet("color: white; background: rgba(0,0,0,120); padding: 0 2px;");
        l->hide();
    }
    v->addWidget(panel2_, 2);

    connect(image5_, &PlotImage::pressed, this,
            [this](Qt::MouseButton b, int x, int) { image5_press(b, x); });
    // Moves only count during a drag that a press started.
    connect(image5_, &PlotImage::moved, this, [this](int x, int, Qt::MouseButtons) {
        if (dragging_)
            image5_move(x);
    });
    connect(image5_, &PlotImage::released, this,
            [this](Qt::MouseButton b, int x, int) { image5_release(b, x); });
    connect(image2_, &PlotImage::pressed, this, [this](Qt::MouseButton b, int x, int) {
        if (b == Qt::LeftButton)
            image2_press(x);
    });
    connect(image2_, &PlotImage::moved, this, [this](int x, int, Qt::MouseButtons) {
        if (dragging_)
            image2_move(x);
    });
    connect(image2_, &PlotImage::released, this, [this](Qt::MouseButton b, int x, int) {
        if (b == Qt::LeftButton)
            image2_release(x);
    });
    // The pictures follow the page's size.
    connect(image5_, &PlotImage::resized, this, [this] {
        if (drawn_)
            korrelation_zeichnen();
        else
            setup_images();
    });
    connect(image2_, &PlotImage::resized, this, [this] {
        if (drawn_)
            spektrum_zeichnen();
        else
            setup_images();
    });
    connect(image6_, &PlotImage::resized, this, [this] { draw_coherence_scale(); });
    connect(scale5_, &PlotImage::resized, this, [this] { draw_correlation_scale(); });
}

// ------------------------------------------------------------------- views

void CorrelationPage::set_view(const ViewWindow& v) {
    requested_ = make_view(v.left, v.right);
}

void CorrelationPage::reset_view() {
    // The whole lag range, and the pipe zoom is dropped with it.
    set_view({1, n_lags - 1});
    take_over_view();
    pipe_zoomed_ = false;
}

void CorrelationPage::setup_images() {
    image2_->fresh_image().fill(qcolor(ctx_.colors.coherence_back));
    image5_->fresh_image().fill(qcolor(ctx_.colors.correlation_back));
    // -1 hides the delay marker.
    image5_->set_marker(-1);
    image2_->update();
    draw_coherence_scale();
    draw_correlation_scale();
}

void CorrelationPage::draw_coherence_scale() {
    QImage& img = image6_->fresh_image();
    QPainter p(&img);
    paint_coherence_scale(p, img.rect(), ctx_.g.sample_rate, ctx_.colors);
    p.end();
    image6_->update();
}

void CorrelationPage::reset_all() {
    strip_->hide_leak_marker();
    // Only the left band edge is reset to 180 Hz; filter1_re keeps its value.
    ctx_.g.filter1_li = 180;
    label5_->setText(qtext(ctx_.texts, 14));
    auto& set = ctx_.g.corr_log_set;
    // The selected pipe's sections are cleared only when actual_pipe is a valid index into pipes.
    if (set.actual_pipe >= 1 && set.actual_pipe < static_cast<int>(set.pipes.size()))
        set.pipes[static_cast<size_t>(set.actual_pipe)].sections = 0;
    ctx_.cs.mask_on = false;
    show_mask_state();
    open_a_ = open_b_ = 0;
    not_correlated_.clear();
    ctx_.pipes.pipe_valid = false;
    pipe_zoomed_ = false;
    zoom_mode_ = false;
    dragging_ = false;
    image5_->unsetCursor();
    image2_->hide();
    setup_images();
    draw_coherence_scale();
    reset_view();
    ctx_.cs.marker_index = 0;
    // The arrays keep their sizes; only their values are zeroed, so later painting still reads
    // full-length arrays.
    for (auto* a : {&ctx_.cs.corr_sum, &ctx_.cs.corr_norm, &ctx_.cs.cross_abs, &ctx_.cs.spec_a_abs,
                    &ctx_.cs.spec_b_abs, &ctx_.cs.coherence})
        std::fill(a->begin(), a->end(), 0.0f);
    // Cleared after setup_images, so later resizes keep painting empty images rather than stale
    // curves.
    drawn_ = false;
    for (QLabel* l : {l_fli_, l_fre_, l_delay_, l_total_, l_duration_, l_delay2_})
        l->hide();
    strip_->set_distances({}, {}, false);
    pipeseclist_refresh();
    grid_->hide();
    show_filter_analysis(false);
    strip_->clear_sections();
    ctx_.cs.q_slot = 0;
    ctx_.cs.status_text.clear();
    update_status();
    image2_->show();
}

void CorrelationPage::korrelation_zeichnen() {
    take_over_view();
    QImage& img = image5_->fresh_image();
    const int w = img.width();
    CorrelationState& cs = ctx_.cs;
    {
        QPainter p(&img);
        CorrelationCurve c{cs.corr_norm.data(), n_lags, view_, cs.mask_on, cs.mask_lo, cs.mask_hi};
        paint_correlation(p, img.rect(), c, ctx_.colors);
    }
    // pair_position fills pair_q_ from the run's state; quality_class turns it into the class that
    // picks the leak LED.
    RunEnv env = ctx_.run_env();
    pair_q_ = pair_position(env);
    int qf = quality_class(pair_q_);
    const EnhancedPair& e = ctx_.enhanced_pair;
    const bool enhanced = ctx_.enhanced_on() && cs.correlated;
    // With the enhanced analysis on and a peak found, its confidence and class replace the plain
    // ones.
    if (enhanced) {
        pair_q_ = static_cast<float>(e.confidence);
        qf = e.confidence_class;
    }
    // Below two label heights; a label 16 pixels high gives a top of 37.
    const int label_top = 2 * std::max(l_delay_->sizeHint().height(), 1) + 5;
    if (cs.correlated) {
        // The marker's delay, not the peak's: a redraw (a resize) keeps
        // what the user clicked, and the velocity measurement reads it.
        image5_->set_marker(get_abs_pos(view_, cs.marker_index, w));
        // The delay is recomputed from the marker lag and the sample rate at each redraw.
        cs.delay_ms = delay_ms(cs.marker_index, ctx_.g.sample_rate);
        place_delay_label(cs.marker_index, label_top);
    } else {
        image5_->set_marker(-1);
        l_delay_->setText(qs(not_correlated_));
        l_delay_->adjustSize();
        // The reason for no correlation is centred horizontally, never left of the image edge.
        l_delay_->move(std::max((w - l_delay_->width()) / 2, 0), label_top);
    }
    // Hidden while the small plots of panel13_ cover the page, and when there is neither a delay
    // nor a reason to show.
    l_delay_->setVisible(!panel13_->isVisible() && (cs.correlated || !not_correlated_.empty()));
    // A pair without a peak has no leak to mark.
    leak_class_ = 0;
    // The leak LED sits at the peak, not at the marker; leak_class_ keeps its class for snapshot
    // and paint_pipe_strip.
    if (ctx_.pipes.pipe_valid && strip_->ready() && cs.correlated) {
        strip_->place_leak_marker(get_abs_pos(view_, cs.peak_index, w), qf);
        leak_class_ = qf;
    } else {
        strip_->hide_leak_marker();
    }
    // The uncertainty band beside the distances, and on the strip.
    const bool band = enhanced && e.band_lag_hi > e.band_lag_lo && ctx_.pipes.pipe_valid;
    // floor and ceil widen the band outward to whole lags, so it never shows narrower than
    // computed.
    strip_->set_uncertainty(band, static_cast<int32_t>(std::floor(e.band_lag_lo)),
                            static_cast<int32_t>(std::ceil(e.band_lag_hi)));
    l_confidence_->setText(enhanced ? qs(enhanced_note(e, ctx_.texts, ctx_.units.unit_length))
                                    : QString());
    // Visible whenever the enhanced mode is on; the text is empty when the pair has no peak.
    l_confidence_->setVisible(ctx_.enhanced_on());
    show_distances();
    show_mask_state();
    draw_correlation_scale();
    image5_->update();
}

void CorrelationPage::draw_correlation_scale() {
    QImage& img = scale5_->fresh_image();
    QPainter p(&img);
    const Ttotal_pipe* pipe = current_pipe(ctx_.g);
    // The pipe's distances enter the scale only when a pair is drawn, the pipe is valid and
    // mappable, and a pipe is selected.
    const bool with_pipe = drawn_ && ctx_.pipes.pipe_valid && pipe &&
                           ctx_.g.corr_log_set.actual_pipe >= 1 && ctx_.pipes.mappable;
    CorrelationScale sc;
    sc.view = view_;
    sc.sample_rate = ctx_.g.sample_rate;
    if (with_pipe) {
        sc.pipe = pipe;
        sc.pipe_lo = ctx_.pipes.pipe_lo;
    }
    sc.unit_length = qs(ctx_.units.unit_length);
    paint_correlation_scale(p, img.rect(), sc, ctx_.colors);
    p.end();
    scale5_->update();
}

void CorrelationPage::show_mask_state() {
    l_mask_->setText(qtext(ctx_.texts, text_mask_on));
    l_mask_->setVisible(ctx_.cs.mask_on);
}

void CorrelationPage::clear_mask() {
    ctx_.cs.mask_on = false;
    ctx_.cs.mask_lo = ctx_.cs.mask_hi = 0;
    show_mask_state();
}

void CorrelationPage::place_delay_label(int lag, int top) {
    // From Image5 and the window in effect, after Image5 was drawn.
    const int w = image5_->image().width();
    const int x = get_abs_pos(view_, lag, w);
    l_delay_->setText(qs(decimal_correct(ctx_.cs.delay_ms)) + "ms");
    l_delay_->adjustSize();
    // In the left half the label starts at the marker, in the right half it ends there; with w =
    // 800, x = 700 and a label 60 wide it starts at 640.
    const int left = x < w / 2 ? x : x - l_delay_->width();
    // The clamp keeps the label inside the image; the max guards images narrower than the label.
    l_delay_->move(std::clamp(left, 0, std::max(w - l_delay_->width(), 0)), top);
}

void CorrelationPage::show_distances() {
    const PipeState& p = ctx_.pipes;
    strip_->set_distances(qs(p.dist_a_text), qs(p.dist_b_text),
                          p.labels_shown && ctx_.cs.correlated);
}

void CorrelationPage::spektrum_zeichnen() {
    draw_coherence_scale();
    QImage& img = image2_->fresh_image();
    const CorrelationState& cs = ctx_.cs;
    SpectrumCurves s;
    s.mode = spectrum_mode_;
    s.cross_abs = cs.cross_abs.data();
    s.coherence = cs.coherence.data();
    s.spec_a_abs = cs.spec_a_abs.data();
    s.spec_b_abs = cs.spec_b_abs.data();
    // At most 8192 bins, and never more than the cross spectrum holds.
    s.bins = std::min<int>(8192, static_cast<int>(cs.cross_abs.size()));
    s.sample_rate = ctx_.g.sample_rate;
    s.band_li = ctx_.g.filter1_li;
    s.band_re = ctx_.g.filter1_re;
    s.notch = cs.filter_kind == FilterKind::notch;
    QPainter p(&img);
    const int peak = paint_spectrum(p, img.rect(), s, ctx_.colors);
    p.end();
    // The coherence view leaves the last spectrum peak bin unchanged.
    if (spectrum_mode_ != spectrum_coherence)
        spectrum_peak_bin_ = peak;
    image2_->update();
    pos_filter_label();
}

void CorrelationPage::pos_filter_label() {
    const int w = image2_->image().width();
    const int32_t fs = ctx_.g.sample_rate;
    l_fli_->setText(QString::number(ctx_.g.filter1_li) + "Hz");
    l_fre_->setText(QString::number(ctx_.g.filter1_re) + "Hz");
    l_fli_->adjustSize();
    l_fre_->adjustSize();
    // The left label ends at the lower band edge; the right label starts at the upper one.
    const int xl = frequency_x(ctx_.g.filter1_li, w, fs) - l_fli_->width();
    const int xr = frequency_x(ctx_.g.filter1_re, w, fs);
    // Right of the scale's "1" in the top left corner, which they would cover.
    const int clear = 4 + l_fli_->fontMetrics().horizontalAdvance("1") + 2;
    // The upper clamp bound is never below clear, so a narrow image still keeps both labels right
    // of the scale's corner.
    l_fli_->move(std::clamp(xl, clear, std::max(w - l_fli_->width(), clear)), 5);
    l_fre_->move(std::clamp(xr, clear, std::max(w - l_fre_->width(), clear)), 5);
    l_fli_->show();
    l_fre_->show();
}

void CorrelationPage::draw_main() {
    // Set first, so resizes from here on repaint the curves instead of blank images.
    drawn_ = true;
    korrelation_zeichnen();
    spektrum_zeichnen();
}

void CorrelationPage::pipeseclist_refresh() {
    GroupState& g = ctx_.g;
    PipeState& p = ctx_.pipes;
    pelquor::pipeseclist_refresh(g, p);
    // Each column fills the five grid rows: heading, length, diameter, material and velocity.
    const SectionList list = section_list(g, p, ctx_.mat_table, ctx_.units, ctx_.texts);
    grid_->setVisible(list.visible);
    grid_->setColumnCount(static_cast<int>(list.columns.size()));
    for (int c = 0; c < static_cast<int>(list.columns.size()); ++c) {
        const SectionColumn& col = list.columns[static_cast<size_t>(c)];
        const std::string cells[] = {col.heading, col.length, col.diameter, col.material,
                                     col.velocity};
        for (int r = 0; r < 5; ++r) {
            auto* item = new QTableWidgetItem(qs(cells[r]));
            if (r == 0) {
                const QColor mat = qcolor(ctx_.colors.material(col.material_number));
                item->setBackground(mat);
                // Heading text is white on dark material colours and black on light ones.
                item->setForeground(mat.lightness() < 128 ? Qt::white : Qt::black);
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            grid_->setItem(r, c, item);
        }
    }
    grid_->resizeColumnsToContents();
    const Ttotal_pipe* pipe = current_pipe(g);
    if (p.pipe_valid && pipe && g.corr_log_set.actual_pipe >= 1) {
        l_total_->setText(qs(list.total));
        l_total_->show();
        take_over_view();
        std::vector<StripSection> secs;
        // Sections are read from index 1, with the count clamped to 0..max_sections.
        for (int j = 1; j <= std::clamp(pipe->sections, 0, max_sections); ++j) {
            const Tsection& s = pipe->pipe[static_cast<size_t>(j)];
            secs.push_back({s.li, s.len,
                            ctx_.colors.material(get_mat_index(ctx_.mat_table, s.material)),
                            section_hint(s, ctx_.units.unit_length, ctx_.units.unit_velocity,
                                         ctx_.mat_table)});
        }
        // The strip gets the sections together with pipe_lo and the current view, so it matches
        // the correlation plot.
        strip_->set_sections(std::move(secs), p.pipe_lo, view_, ctx_.colors);
    } else {
        l_total_->hide();
        strip_->clear_sections();
    }
}

// ------------------------------------------------------------------- pairs

void CorrelationPage::update_status() {
    if (ctx_.status)
        ctx_.status(ctx_.cs.status_text);
}

void CorrelationPage::save_group() {
    if (ctx_.save_group)
        ctx_.save_group();
}

void CorrelationPage::open_pair(int a, int b, bool show) {
    // Refused while busy and for a pair that cannot be correlated.
    if (busy_ || !ctx_.pair_valid(a, b))
        return;
    // A mask belongs to the pair it was drawn on.
    const std::string& group = ctx_.g.corr_log_set.tree_path;
    // The same two loggers in either order in the same group keep the mask.
    const bool same =
        group == open_group_ && ((a == open_a_ && b == open_b_) || (a == open_b_ && b == open_a_));
    if (!same)
        clear_mask();
    RunEnv env = ctx_.run_env();
    PairPanel panel;
    ctx_.cs.status_text.clear();
    // correlate2loggers runs first; the enhanced result is stored in the context for
    // korrelation_zeichnen.
    if (!guarded(ctx_.dialogs, [&] {
            panel = correlate2loggers(env, a, b);
            if (ctx_.enhanced_on()) {
                ctx_.enhanced_pair =
                    correlate_pair_enhanced(env, a, b, enhanced_options_of(ctx_.g));
                // The panel's quality then shows the enhanced confidence.
                panel.pair_q = static_cast<float>(ctx_.enhanced_pair.confidence);
            }
        })) {
        // The arrays hold part of a correlation: show none.
        close_pair();
        return;
    }
    // Recorded only after success, so after_run and group_loaded see the pair that was drawn.
    open_a_ = a;
    open_b_ = b;
    open_group_ = group;
    not_correlated_.clear();
    if (!ctx_.cs.correlated) {
        // A reason from the correlation wins; otherwise no common block when no block was used,
        // else no peak.
        not_correlated_ = !panel.reason.empty()           ? panel.reason
                          : panel.result.blocks_used == 0 ? ctx_.texts(text_no_common_block)
                                                          : ctx_.texts(text_no_peak);
        // The spectra of the pair correlated before are not this pair's.
        for (auto* arr :
             {&ctx_.cs.cross_abs, &ctx_.cs.spec_a_abs, &ctx_.cs.spec_b_abs, &ctx_.cs.coherence})
            std::fill(arr->begin(), arr->end(), 0.0f);
    }
    la_text_ = panel.la;
    lb_text_ = panel.lb;
    la_->setText(qs(panel.la));
    lb_->setText(qs(panel.lb));
    fill_memo(memo_a_, panel.memo_a, panel.color_a);
    fill_memo(memo_b_, panel.memo_b, panel.color_b);
    show_filter_analysis(false);
    image2_->setEnabled(true);
    image2_->show();
    pipeseclist_refresh();
    draw_main();
    // The status line shows the reason as well.
    if (!not_correlated_.empty())
        ctx_.cs.status_text = not_correlated_;
    update_status();
    // The result records the inputs the pair was made from, so a later check can mark it outdated.
    ctx_.result.pair_opened(ctx_.inputs_now());
    // The shift message is not repeated when after_run reopens the pair.
    if (!panel.shift_message.empty() && !reopening_)
        ctx_.dialogs.error(panel.shift_message);
    // The page is brought forward only on request and never during a background run.
    if (show && !ctx_.run.background_run && ctx_.show_page)
        ctx_.show_page();
}

void CorrelationPage::show_pair_outdated() {
    // Outdated widgets are disabled and the line and the again button shown; up to date, the
    // reverse.
    const bool old = ctx_.result.pair_outdated();
    l_pair_outdated_->setText(qs(ctx_.result.pair_outdated_line(ctx_.texts)));
    l_pair_outdated_->setVisible(old);
    pair_again_->setVisible(old);
    // Greyed: the numbers stay readable but are not taken for the inputs now.
    for (QWidget* w : std::initializer_list<QWidget*>{l_delay_, l_confidence_, l_total_, strip_,
                                                      grid_, image5_, scale5_})
        w->setEnabled(!old);
}

// Correlates the run's current pair, which open_pair checks again.
void CorrelationPage::correlate_current() {
    if (!ctx_.current_pair_valid())
        return;
    open_pair(ctx_.run.cur_log1, ctx_.run.cur_log2, false);
}

void CorrelationPage::after_run() {
    // Reopens the pair only when one was drawn, is still valid and belongs to the group now
    // loaded; otherwise the page is emptied.
    if (drawn_ && open_a_ != 0 && ctx_.pair_valid(open_a_, open_b_) &&
        ctx_.g.corr_log_set.tree_path == open_group_) {
        // Set around the call so open_pair shows no shift message.
        reopening_ = true;
        open_pair(open_a_, open_b_, false);
        reopening_ = false;
    } else {
        close_pair();
    }
}

void CorrelationPage::group_loaded() {
    // A pair of another group, or one that no longer fits the logger count, is dropped with its
    // mask.
    if (ctx_.g.corr_log_set.tree_path != open_group_ || !ctx_.pair_valid(open_a_, open_b_)) {
        clear_mask();
        close_pair();
    }
}

void CorrelationPage::close_pair() {
    // The result is told first, so its outdated state no longer refers to this pair.
    ctx_.result.pair_closed();
    open_a_ = open_b_ = 0;
    not_correlated_.clear();
    drawn_ = false;
    leak_class_ = 0;
    la_text_.clear();
    lb_text_.clear();
    la_->clear();
    lb_->clear();
    memo_a_->clear();
    memo_b_->clear();
    for (QLabel* l : {l_delay_, l_fli_, l_fre_, l_confidence_})
        l->hide();
    strip_->hide_leak_marker();
    strip_->set_uncertainty(false, 0, 0);
    strip_->set_distances({}, {}, false);
    strip_->clear_sections();
    grid_->hide();
    l_total_->hide();
    setup_images();
    show_mask_state();
}

void CorrelationPage::RadioGroup1Click(int item) {
    // Items outside 0..3 are clamped; only the spectrum is repainted, as the correlation does not
    // depend on it.
    spectrum_mode_ = std::clamp(item, 0, 3);
    if (drawn_)
        spektrum_zeichnen();
}

void CorrelationPage::RadioGroup2Click(int item) {
    // Item 1 is notch, any other bandpass; the pair is correlated again because the filter changes
    // the curve.
    ctx_.cs.filter_kind = item == 1 ? FilterKind::notch : FilterKind::bandpass;
    correlate_current();
}

void CorrelationPage::wide_band() {
    if (busy_)
        return;
    // Both band edges come from the sample rate; the pair is then correlated again and the group
    // saved with the new band.
    const Band b = wide_band_of(ctx_.g.sample_rate);
    ctx_.g.filter1_li = b.li;
    ctx_.g.filter1_re = b.re;
    correlate_current();
    save_group();
}

// ------------------------------------------------------------------- report

CorrelationSnapshot CorrelationPage::snapshot() const {
    CorrelationSnapshot s;
    const CorrelationState& cs = ctx_.cs;
    s.a = ctx_.run.cur_log1;
    s.b = ctx_.run.cur_log2;
    // A pair counts as open only once drawn, with open_a_ set and the pair still valid.
    s.pair_open = drawn_ && open_a_ != 0 && ctx_.pair_valid(open_a_, open_b_);
    s.correlated = s.pair_open && cs.correlated;
    s.not_correlated = not_correlated_;
    s.outdated = s.pair_open && ctx_.result.pair_outdated();
    s.outdated_line = ctx_.result.pair_outdated_line(ctx_.texts);
    s.view = view_;
    s.spectrum_mode = spectrum_mode_;
    s.filter = cs.filter_kind;
    s.band_li = ctx_.g.filter1_li;
    s.band_re = ctx_.g.filter1_re;
    s.sample_rate = ctx_.g.sample_rate;
    s.mask_on = cs.mask_on;
    s.mask_lo = cs.mask_lo;
    s.mask_hi = cs.mask_hi;
    s.peak_index = cs.peak_index;
    s.marker_index = cs.marker_index;
    s.delay_ms = cs.delay_ms;
    // The delay text is the label as drawn; without a peak it is the reason instead.
    s.delay_text = s.correlated ? l_delay_->text().toStdString() : not_correlated_;
    s.pair_q = pair_q_;
    s.leak_class = s.correlated ? leak_class_ : 0;
    s.method = ctx_.g.corr_log_set.c_mode;
    if (ctx_.enhanced_on() && drawn_)
        s.analysis_note = l_confidence_->text().toStdString();
    s.la = la_text_;
    s.lb = lb_text_;
    s.dist_a_text = ctx_.pipes.dist_a_text;
    s.dist_b_text = ctx_.pipes.dist_b_text;
    s.total_text = l_total_->isVisible() ? l_total_->text().toStdString() : std::string();
    s.distances_shown = s.correlated && ctx_.pipes.labels_shown;
    if (s.pair_open) {
        // A pair without a peak has no curve; its spectra were cleared.
        if (s.correlated)
            s.corr_norm = cs.corr_norm;
        s.cross_abs = cs.cross_abs;
        s.coherence = cs.coherence;
        s.spec_a_abs = cs.spec_a_abs;
        s.spec_b_abs = cs.spec_b_abs;
    }
    // The pipe is reported valid only for an open pair whose pipe is both valid and mappable.
    s.pipe_valid = s.pair_open && ctx_.pipes.pipe_valid && ctx_.pipes.mappable;
    if (const Ttotal_pipe* p = current_pipe(ctx_.g); p && ctx_.g.corr_log_set.actual_pipe >= 1)
        s.pipe = *p;
    s.pipe_lo = ctx_.pipes.pipe_lo;
    s.pipe_span = ctx_.pipes.pipe_span;
    // The tolerance from the settings when it is set, else the one last stored for the pipes.
    s.tolerance = ctx_.tolerance ? ctx_.tolerance() : ctx_.pipes.tolerance;
    s.unit_length = ctx_.units.unit_length;
    s.unit_velocity = ctx_.units.unit_velocity;
    return s;
}

void CorrelationPage::paint_correlation_plot(QPainter& p, const QRect& r) const {
    const CorrelationState& cs = ctx_.cs;
    CorrelationCurve c{cs.corr_norm.data(), n_lags, view_, cs.mask_on, cs.mask_lo, cs.mask_hi};
    paint_correlation(p, r, c, ctx_.colors);
    paint_delay_marker(p, r, get_abs_pos(view_, cs.marker_index, r.width()));
}

void CorrelationPage::paint_spectrum_plot(QPainter& p, const QRect& r) const {
    const CorrelationState& cs = ctx_.cs;
    SpectrumCurves s;
    s.mode = spectrum_mode_;
    s.cross_abs = cs.cross_abs.data();
    s.coherence = cs.coherence.data();
    s.spec_a_abs = cs.spec_a_abs.data();
    s.spec_b_abs = cs.spec_b_abs.data();
    s.bins = std::min<int>(8192, static_cast<int>(cs.cross_abs.size()));
    s.sample_rate = ctx_.g.sample_rate;
    s.band_li = ctx_.g.filter1_li;
    s.band_re = ctx_.g.filter1_re;
    s.notch = cs.filter_kind == FilterKind::notch;
    paint_spectrum(p, r, s, ctx_.colors);
}

void CorrelationPage::paint_pipe_strip(QPainter& p, const QRect& r) const {
    paint_pipe_strip(p, r, view_);
}

void CorrelationPage::paint_pipe_strip(QPainter& p, const QRect& r, const ViewWindow& v) const {
    strip_->paint_strip(p, r, v);
    if (leak_class_ == 0 || !strip_->ready())
        return;
    // The leak LED as the strip places it, scaled from the strip's height.
    const double k = r.height() / double(std::max(strip_->height(), 1));
    // The LED is never drawn smaller than 4 pixels.
    const int size = std::max(static_cast<int>(std::lround(36 * k)), 4);
    const int x = get_abs_pos(v, ctx_.cs.peak_index, r.width());
    // The LED is centred on the peak but kept inside r.
    const int left = std::clamp(x - size / 2, 0, std::max(r.width() - size, 0));
    const int top = r.height() - static_cast<int>(std::lround(38 * k));
    p.drawPixmap(QRect(r.left() + left, r.top() + top, size, size), led_image(leak_class_, 36));
}

} // namespace pelquor
