/*
 * Shows the results of a run over all logger pairs. There is a grid of small correlation pictures
 * under a draggable band strip, a scrolled list of result rows with an LED and an open button
 * each, an outdated bar and the verdict line. A separate box of single-block pictures is laid over
 * another widget. run() clears the canvas, runs the chosen correlation, and has each finished pair
 * copy the shared arrays in ctx_.cs into its own picture through on_pair. It then judges the site,
 * stores the result, fills the rows and hands the overwritten arrays back to the CorrelationPage
 * with after_run. Clicks on a picture, a row or an LED open that pair on the page, show its blocks
 * or mark it, and any change to ctx_.result redraws the rows.
 */
#include "analysis/ui/pair_grid.h"

#include "analysis/peak.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/plot_image.h"
#include "analysis/ui/plot_painter.h"
#include "analysis/ui/verdict_line.h"
#include "analysis/verdict.h"
#include "base/ini_file.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "base/ui/tags.h"
#include "pipes/leak_position.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <optional>

namespace pelquor {

namespace {

// Length of every correlation curve; a stored curve of any other length is painted without data.
constexpr int n_lags = 16384;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A whole number, nothing else.
std::optional<int> whole_number(const std::string& text) {
    // Trims the text, then accepts it only if from_chars reads all of what remains: "12" gives 12,
    // while "12Hz", "+5", an empty text or a value beyond int range give no value.
    std::string t = trim(text);
    int v = 0;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (t.empty())
        return std::nullopt;
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr != e)
        return std::nullopt;
    return v;
}

} // namespace

// The two cell counts of the picture grid for n loggers; their product is n(n−1)/2, the number of
// pairs, e.g. 5 loggers give 2 × 5 = 10 cells. Any other count, including 2, gets a single cell.
CanvasGrid canvas_grid(int n) {
    switch (n) {
    case 3:
        return {1, 3};
    case 4:
        return {2, 3};
    case 5:
        return {2, 5};
    case 6:
        return {3, 5};
    case 7:
        return {3, 7};
    case 8:
        return {4, 7};
    default:
        return {1, 1};
    }
}

// build_results adds to the layout build_box created, so the order matters. The QPointer makes a
// notification that arrives after this object is gone do nothing.
PairGrid::PairGrid(CorrelationContext& ctx, CorrelationPage& page, QObject* parent)
    : QObject(parent), ctx_(ctx), page_(page) {
    build_box();
    build_results();
    build_single();
    // Every change of the run's result shows at once: a new run, an input
    // changed since, another group.
    subscription_ = ctx_.result.subscribe([self = QPointer<PairGrid>(this)] {
        if (self)
            self->setup_EP_corr_results();
    });
}

// The box starts hidden and is shown by the first run. grid_host_ is filtered for resizes, which
// re-place the pictures. The two band labels are filtered for clicks, which ask for a new band
// edge.
void PairGrid::build_box() {
    gb_correlations_ = new QGroupBox;
    gb_correlations_->setObjectName("GB_correlations");
    gb_correlations_->setMinimumWidth(310);
    set_tag(gb_correlations_, 226);
    auto* lay = new QVBoxLayout(gb_correlations_);
    lay->setContentsMargins(4, 4, 4, 4);
    grid_host_ = new QWidget(gb_correlations_);
    grid_host_->setObjectName("I_lcor_grid");
    grid_host_->setMinimumHeight(120);
    grid_host_->installEventFilter(this);
    lay->addWidget(grid_host_, 3);

    spec_small_ = new PlotImage("I_spec_small", grid_host_);
    scale_small_ = new PlotImage("I_scale_small", grid_host_);
    l_small_li_ = new QLabel(grid_host_);
    l_small_li_->setObjectName("L_small_li");
    l_small_re_ = new QLabel(grid_host_);
    l_small_re_->setObjectName("L_small_re");
    for (QLabel* l : {l_small_li_, l_small_re_}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    // Only the left button starts a band drag on the strip, and moves count only while that drag
    // is on.
    connect(spec_small_, &PlotImage::pressed, this, [this](Qt::MouseButton b, int x, int) {
        if (b == Qt::LeftButton)
            spec_small_press(x);
    });
    connect(spec_small_, &PlotImage::moved, this, [this](int x, int, Qt::MouseButtons) {
        if (dragging_)
            spec_small_move(x);
    });
    connect(spec_small_, &PlotImage::released, this, [this](Qt::MouseButton b, int x, int) {
        if (b == Qt::LeftButton)
            spec_small_release(x);
    });
    // Picture k carries tag k and stays hidden until place_canvas finds a pair for it. Releasing
    // on it opens that pair; moving over it reports k to pair_hovered when set.
    for (int k = 1; k <= max_pairs; ++k) {
        auto* img = new PlotImage(QString("I_lcor%1").arg(k), grid_host_);
        img->set_scaled(true);
        set_tag(img, k);
        img->setCursor(Qt::PointingHandCursor);
        img->hide();
        connect(img, &PlotImage::released, this, [this, k](Qt::MouseButton b, int, int) {
            if (b == Qt::LeftButton)
                I_lcor1MouseUp(k);
        });
        connect(img, &PlotImage::moved, this, [this, k](int, int, Qt::MouseButtons) {
            if (pair_hovered)
                pair_hovered(k);
        });
        small_[static_cast<size_t>(k)] = img;
    }
    // The blue frame lets mouse events through, so a click on the framed picture still reaches it.
    s_marker_ = new QFrame(grid_host_);
    s_marker_->setObjectName("S_marker");
    s_marker_->setStyleSheet("border: 2px solid rgb(0,120,215); background: transparent;");
    s_marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    s_marker_->hide();
    gb_correlations_->hide();
}

// Every row starts hidden. Its LED and open button get their result index as a tag only in
// setup_EP_corr_results, so the click handlers read the tag at click time rather than using k.
void PairGrid::build_results() {
    ep_results_ = new QScrollArea(gb_correlations_);
    ep_results_->setObjectName("EP_corr_results");
    ep_results_->setWidgetResizable(true);
    ep_results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ep_results_->setMinimumHeight(100);
    rows_host_ = new QWidget;
    auto* v = new QVBoxLayout(rows_host_);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(1);
    for (int k = 1; k <= max_pairs; ++k) {
        auto* row = new QWidget(rows_host_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(3);
        auto* led = new QToolButton(row);
        led->setObjectName(QString("BL_led%1").arg(k));
        led->setAutoRaise(true);
        led->setIconSize(QSize(14, 14));
        auto* corr = new QToolButton(row);
        corr->setObjectName(QString("BL_corr%1").arg(k));
        corr->setText(QString::fromUtf8("\u223F"));
        corr->setAutoRaise(true);
        auto* text = new QLabel(row);
        text->setObjectName(QString("SL_%1").arg(k));
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->installEventFilter(this); // a double click opens the row's pair
        h->addWidget(led, 0, Qt::AlignTop);
        h->addWidget(corr, 0, Qt::AlignTop);
        h->addWidget(text, 1);
        connect(led, &QToolButton::clicked, this, [this, led] { BL_led1Click(tag_of(led)); });
        connect(corr, &QToolButton::clicked, this, [this, corr] { BL_corr1Click(tag_of(corr)); });
        row->hide();
        v->addWidget(row);
        rows_[static_cast<size_t>(k)] = row;
        leds_[static_cast<size_t>(k)] = led;
        corr_buttons_[static_cast<size_t>(k)] = corr;
        texts_[static_cast<size_t>(k)] = text;
    }
    v->addStretch();
    // The ring that marks a chosen LED lives on rows_host_, so it scrolls with the rows.
    circle_marker_ = new QLabel(rows_host_);
    circle_marker_->setObjectName("circle_marker");
    circle_marker_->setFixedSize(24, 24);
    circle_marker_->setStyleSheet("border: 2px solid rgb(0,120,215); border-radius: 12px;");
    circle_marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    circle_marker_->hide();
    ep_results_->setWidget(rows_host_);
    ep_results_->hide();
    // An outdated result says what changed and offers the run again.
    outdated_bar_ = new QWidget(gb_correlations_);
    outdated_bar_->setObjectName("P_outdated");
    auto* ob = new QHBoxLayout(outdated_bar_);
    ob->setContentsMargins(3, 0, 3, 0);
    outdated_text_ = new QLabel(outdated_bar_);
    outdated_text_->setObjectName("L_outdated");
    outdated_text_->setWordWrap(true);
    outdated_text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    outdated_text_->setStyleSheet("color: #9a6b00; font-weight: bold;");
    auto* again = new QToolButton(outdated_bar_);
    again->setObjectName("BL_correlate_again");
    again->setText(qtext(ctx_.texts, text_correlate_again));
    connect(again, &QToolButton::clicked, this, [this] { correlate_all(); });
    ob->addWidget(outdated_text_, 1);
    ob->addWidget(again);
    outdated_bar_->hide();
    // The box's layout thus holds, top to bottom, the picture grid (stretch 3), the outdated bar,
    // the verdict line and the results list (stretch 2).
    static_cast<QVBoxLayout*>(gb_correlations_->layout())->addWidget(outdated_bar_);
    verdict_line_ = make_verdict_line(gb_correlations_);
    static_cast<QVBoxLayout*>(gb_correlations_->layout())->addWidget(verdict_line_);
    static_cast<QVBoxLayout*>(gb_correlations_->layout())->addWidget(ep_results_, 2);
}

// gb_single_ is created without a parent and gets one only through host_single_over; it is deleted
// here only while it still has none.
PairGrid::~PairGrid() {
    if (gb_single_ && !gb_single_->parent())
        delete gb_single_;
}

void PairGrid::build_single() {
    gb_single_ = new QGroupBox;
    gb_single_->setObjectName("GB_single");
    auto* grid = new QGridLayout(gb_single_);
    grid->setSpacing(4);
    for (int s = 1; s <= max_blocks; ++s) {
        auto* img = new PlotImage(QString("I_single_corr%1").arg(s), gb_single_);
        img->setMinimumSize(60, 40);
        auto* label = new QLabel(gb_single_);
        label->setObjectName(QString("L_single_corr%1").arg(s));
        const int col = (s - 1) % 2, row = (s - 1) / 2;
        grid->addWidget(img, row * 2, col);
        grid->addWidget(label, row * 2 + 1, col);
        grid->setRowStretch(row * 2, 1);
        single_[static_cast<size_t>(s)] = img;
        single_labels_[static_cast<size_t>(s)] = label;
    }
    gb_single_->setAutoFillBackground(true);
    gb_single_->hide();
}

// Reparenting to the target's parent makes the single box a sibling that can cover the target. The
// event filter keeps its geometry matched to the target on every move and resize. A null target
// only drops the old one.
void PairGrid::host_single_over(QWidget* target) {
    single_target_ = target;
    if (!target)
        return;
    gb_single_->setParent(target->parentWidget());
    gb_single_->hide();
    target->installEventFilter(this);
}

void PairGrid::place_single() {
    if (single_target_)
        gb_single_->setGeometry(single_target_->geometry());
}

// A double click on a row's text acts like its open button and is consumed; every other event goes
// on to the base filter.
bool PairGrid::eventFilter(QObject* o, QEvent* e) {
    if (o == grid_host_ && e->type() == QEvent::Resize)
        place_canvas();
    else if (o == single_target_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        place_single();
    else if (e->type() == QEvent::MouseButtonRelease && o == l_small_li_)
        L_small_liClick();
    else if (e->type() == QEvent::MouseButtonRelease && o == l_small_re_)
        L_small_reClick();
    else if (e->type() == QEvent::MouseButtonDblClick)
        for (size_t k = 1; k < texts_.size(); ++k)
            if (o == texts_[k] && corr_buttons_[k]) {
                BL_corr1Click(tag_of(corr_buttons_[k]));
                return true;
            }
    return QObject::eventFilter(o, e);
}

// ------------------------------------------------------------------ layout

void PairGrid::init_small_windows() {
    // Example: a 400 px host gives a 280 px strip; 500 px or more caps it at 330, and 120 px or
    // less leaves 1 px. The lower label ends at x 58, left of the strip, and the upper one starts
    // 2 px after its end.
    const int w = grid_host_->width();
    // The strip keeps its place at the top; narrow panels shorten it.
    const int sw = std::clamp(w - 120, 1, 330);
    spec_small_->setGeometry(60, 2, sw, 25);
    scale_small_->setGeometry(60, 25, sw, 5);
    l_small_li_->setText(QString::number(ctx_.g.filter1_li) + "Hz");
    l_small_re_->setText(QString::number(ctx_.g.filter1_re) + "Hz");
    l_small_li_->adjustSize();
    l_small_re_->adjustSize();
    l_small_li_->move(std::max(58 - l_small_li_->width(), 0), 8);
    l_small_re_->move(60 + sw + 2, 8);
    spectrum_setup_small();
    spec_small_->show();
    scale_small_->show();
}

// The scale gets six ticks at j·(width − 4)/5 + 2; for a 330 px scale they fall at 2, 67, 132,
// 197, 262 and 328.
void PairGrid::spectrum_setup_small() {
    SpectrumCurves s;
    s.sample_rate = ctx_.g.sample_rate;
    s.band_li = ctx_.g.filter1_li;
    s.band_re = ctx_.g.filter1_re;
    s.notch = ctx_.cs.filter_kind == FilterKind::notch;
    QImage& img = spec_small_->fresh_image();
    QPainter p(&img);
    paint_spectrum_setup(p, img.rect(), s, ctx_.colors);
    p.end();
    spec_small_->update();
    QImage& sc = scale_small_->fresh_image();
    sc.fill(qcolor(ctx_.colors.coherence_back));
    QPainter q(&sc);
    q.setPen(qcolor(ctx_.colors.coherence_front));
    for (int j = 0; j <= 5; ++j) {
        const int x = j * (sc.width() - 4) / 5 + 2;
        q.drawLine(x, 0, x, sc.height());
    }
    q.end();
    scale_small_->update();
}

// Each cell is the host size split over the grid less 3 px; with five columns a 400 px host gives
// (389/5) − 3 = 74 px. Pictures start at y 32, below the strip. The visible count is the lesser of
// the pairs and the cells.
void PairGrid::place_canvas() {
    const int n = ctx_.logger_count();
    const CanvasGrid grid = canvas_grid(n);
    const int W = grid_host_->width(), H = grid_host_->height();
    const int w = std::max((W - 11) / grid.cols - 3, 1);
    const int h = std::max((H - 36) / grid.rows - 3, 1);
    const int pairs = std::min(pair_count(std::clamp(n, 0, max_loggers)), grid.cols * grid.rows);
    for (int k = 1; k <= max_pairs; ++k) {
        PlotImage* img = small_[static_cast<size_t>(k)];
        const int c = (k - 1) % grid.cols + 1, r = (k - 1) / grid.cols + 1;
        img->setGeometry((c - 1) * (w + 3) + 3, (r - 1) * (h + 3) + 32, w, h);
        // Images beyond the grid stay hidden, not moved aside.
        img->setVisible(k <= pairs);
        // Only pictures the run has already reached (index below corr_index) that hold a stored
        // curve are repainted.
        if (k < ctx_.run.corr_index && !curves_[static_cast<size_t>(k)].norm.empty())
            paint_small(k);
    }
    init_small_windows();
}

// Drops every stored curve and blanks every picture, so a resize during a new run cannot bring
// back the last run's curves.
void PairGrid::init_canvas() {
    for (int k = 1; k <= max_pairs; ++k) {
        curves_[static_cast<size_t>(k)] = {};
        QImage& img = small_[static_cast<size_t>(k)]->fresh_image();
        img.fill(qcolor(ctx_.colors.correlation_back));
        small_[static_cast<size_t>(k)]->update();
    }
    s_marker_->hide();
    place_canvas();
}

// ------------------------------------------------------------------ runs

void PairGrid::draw_small(int corr_inx) {
    // Called through on_pair as each pair finishes. It copies the shared arrays now, because the
    // next pair overwrites them. Indices outside 1 .. max_pairs are ignored.
    if (corr_inx < 1 || corr_inx > max_pairs)
        return;
    SmallCurve& c = curves_[static_cast<size_t>(corr_inx)];
    c.norm = ctx_.cs.corr_norm;
    c.marker = ctx_.cs.marker_index;
    paint_small(corr_inx);
}

// Always paints the full lag window. A qf of 0 means no marker, a grey "xxx" instead of the delay,
// and usually a reason text. Example: w = 200 gives side = 72, so the names take 72 px at each end
// and the delay takes the middle 56 px starting at x 72.
void PairGrid::paint_small(int corr_inx) {
    PlotImage* target = small_[static_cast<size_t>(corr_inx)];
    const Tcorr_comb& c = ctx_.g.corr_comb[static_cast<size_t>(corr_inx)];
    const SmallCurve& sc = curves_[static_cast<size_t>(corr_inx)];
    const ViewWindow v = make_view(1, n_lags - 1);
    QImage& img = target->fresh_image();
    const int w = img.width();
    QPainter p(&img);
    CorrelationCurve curve{sc.norm.size() == n_lags ? sc.norm.data() : nullptr, n_lags, v};
    paint_correlation(p, img.rect(), curve, ctx_.colors);
    if (c.qf != 0)
        paint_delay_marker(p, img.rect(), get_abs_pos(v, sc.marker, w));

    const auto& set = ctx_.g.corr_log_set;
    auto name = [&](int slot) {
        const int s = std::clamp(slot, 0, max_loggers);
        return QString::number(slot) + ":" + qs(set.corr_log[static_cast<size_t>(s)].comment);
    };
    QFont f = p.font();
    f.setPointSize(7);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int th = fm.height();
    p.fillRect(0, 0, w, th, Qt::black);
    p.setPen(Qt::white);
    const int side = std::max(w / 2 - 28, 10);
    p.drawText(QRect(1, 0, side, th), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(name(c.lo1_index), Qt::ElideRight, side));
    p.drawText(QRect(w - side - 1, 0, side, th), Qt::AlignRight | Qt::AlignVCenter,
               fm.elidedText(name(c.lo2_index), Qt::ElideRight, side));
    f.setPointSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.qf == 0 ? QColor(Qt::gray) : qf_color(c.qf));
    const QString delay = c.qf == 0 ? QString("xxx") : qs(decimal_correct(c.dt)) + "ms";
    p.drawText(QRect(w / 2 - 28, 0, 56, th), Qt::AlignCenter, delay);
    const QString reason =
        qs(not_correlated_reason(ctx_.g, ctx_.run.runs[static_cast<size_t>(corr_inx)], ctx_.texts));
    if (!reason.isEmpty()) {
        // The flat curve alone does not say the recordings are unusable.
        f.setPointSize(7);
        f.setBold(false);
        p.setFont(f);
        p.setPen(Qt::gray);
        p.drawText(QRect(2, th, w - 4, img.height() - th), Qt::AlignCenter | Qt::TextWordWrap,
                   reason);
    }
    p.end();
    target->setToolTip(reason);
    target->update();
}

// Clicking any item of the choice correlates the current page pair again; item 1 also makes
// picture clicks show the single blocks instead of opening the pair.
void PairGrid::set_click_choice(RadioGroup* rg) {
    click_choice_ = rg;
    if (rg)
        connect(rg, &RadioGroup::itemClicked, this, [this](int) { page_.correlate_current(); });
}

// before_run may change the group, so "not loaded" is checked again after it. The mask flag in
// force at the start is recorded for every pair.
void PairGrid::run(bool background) {
    if (ctx_.logger_count() < 2 || ctx_.g.group_not_loaded)
        return;
    if (before_run)
        before_run();
    if (ctx_.g.group_not_loaded)
        return;
    close_single();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunResult& result = ctx_.result;
    result.begin_run();
    ctx_.run.background_run = background;
    page_.reset_view();
    gb_correlations_->show();
    init_canvas();
    RunEnv env = ctx_.run_env();
    env.on_pair = [this](int k) { draw_small(k); };
    result.masked.fill(ctx_.cs.mask_on);
    std::string warning;
    // The enhanced analysis, the background block run (after clearing the old correlations and
    // runs) or the plain correlate-all fills the group; the site verdict then uses the current
    // mask.
    const bool ok = guarded(ctx_.dialogs, [&] {
        if (ctx_.enhanced_on()) {
            warning = correlate_all_enhanced(env, enhanced_options_of(ctx_.g), result.enhanced);
        } else if (background) {
            reset_correlations(ctx_.g);
            ctx_.run.runs = {};
            warning = corr_allblock_loggers(env);
        } else {
            warning = pelquor::correlate_all(env);
        }
        VerdictOptions vo;
        vo.mask_on = ctx_.cs.mask_on;
        vo.mask_lo = ctx_.cs.mask_lo;
        vo.mask_hi = ctx_.cs.mask_hi;
        judge_site(ctx_.g, ctx_.run, vo);
    });
    ctx_.run.background_run = background;
    // A failed run clears the correlations and the result, so no partial run is shown.
    if (ok) {
        result.finish_run(ctx_.inputs_now());
    } else {
        // Part of a run is no result.
        reset_correlations(ctx_.g);
        result.clear();
    }
    // The canvas and rows are refreshed before the page reopens its pair from the arrays the run
    // left. The warning comes after the wait cursor is gone.
    place_canvas();
    setup_EP_corr_results();
    // The run left the last pair's arrays, pipe and distances behind.
    page_.after_run();
    QApplication::restoreOverrideCursor();
    if (ok && after_run)
        after_run();
    if (!warning.empty())
        ctx_.dialogs.error(warning);
}

void PairGrid::correlate_all() {
    run(false);
}

void PairGrid::correlate_background() {
    run(true);
}

// Hides all rows and fills one for each returned result, up to max_pairs. row.result is clamped
// before it indexes runs and masked, and the buttons' tags take it so their clicks act on that
// result.
void PairGrid::setup_EP_corr_results() {
    circle_marker_->hide();
    for (QWidget* r : rows_)
        if (r)
            r->hide();
    const std::vector<ResultRow> rows =
        pelquor::setup_EP_corr_results(ctx_.g, ctx_.run.corr_index, &ctx_.run, &ctx_.texts);
    int k = 1;
    for (const ResultRow& row : rows) {
        if (k > max_pairs)
            break;
        const size_t i = static_cast<size_t>(k);
        QString text = qs(row.text);
        const PairRun& pr =
            ctx_.run.runs[static_cast<size_t>(std::clamp(row.result, 0, max_pairs))];
        QStringList warnings;
        if (pr.shift_clamped)
            warnings << qtext(ctx_.texts, text_shift_clamped);
        if (pr.shift_inconsistent)
            warnings << qtext(ctx_.texts, text_shift_inconsistent);
        if (ctx_.result.masked[static_cast<size_t>(std::clamp(row.result, 0, max_pairs))]) {
            warnings << qtext(ctx_.texts, text_mask_on);
            text += "  [" + qtext(ctx_.texts, text_masked) + "]";
        }
        // Shift and mask warnings go into the tooltip and add a ⚠ to the text; a masked result
        // also gets the masked mark.
        const QString warn = warnings.join("\n");
        if (!warn.isEmpty())
            text += QString::fromUtf8("  \u26A0");
        texts_[i]->setText(text);
        texts_[i]->setToolTip(warn.isEmpty() ? text : text + "\n" + warn);
        leds_[i]->setIcon(QIcon(led_image(row.qf, 14)));
        set_tag(leds_[i], row.result);
        set_tag(corr_buttons_[i], row.result);
        leds_[i]->setProperty("qf", row.qf);
        rows_[i]->show();
        ++k;
    }
    show_verdict_line(verdict_line_, ctx_.g, ctx_.run.verdict, ctx_.texts, ctx_.units.unit_length);
    show_outdated();
    ep_results_->show();
}

// An outdated result stays readable but is disabled and faded to 35 % opacity. The effect is
// created once while outdated and removed once current.
void PairGrid::show_outdated() {
    const bool old = ctx_.result.outdated();
    outdated_text_->setText(qs(ctx_.result.outdated_line(ctx_.texts)));
    outdated_bar_->setVisible(old);
    // Greyed, not hidden: the crew still sees what the last run said.
    rows_host_->setEnabled(!old);
    grid_host_->setEnabled(!old);
    // The small pictures fade with the rows: their delays are the old run's.
    if (old && !grid_host_->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(grid_host_);
        fade->setOpacity(0.35);
        grid_host_->setGraphicsEffect(fade);
    } else if (!old && grid_host_->graphicsEffect()) {
        grid_host_->setGraphicsEffect(nullptr);
    }
    if (old)
        verdict_line_->setStyleSheet("QLabel#L_verdict { font-weight: bold; color: #a0a0a0; }");
    verdict_line_->setProperty("outdated", old);
}

// ------------------------------------------------------------------ clicks

void PairGrid::I_lcor1MouseUp(int tag) {
    // Only results of the last run: a hidden or empty image opens nothing.
    if (tag < 1 || tag >= ctx_.run.corr_index || tag > max_pairs)
        return;
    if (!small_[static_cast<size_t>(tag)]->isVisible())
        return;
    const Tcorr_comb& c = ctx_.g.corr_comb[static_cast<size_t>(tag)];
    if (!ctx_.pair_valid(c.lo1_index, c.lo2_index))
        return;
    ctx_.run.cur_log1 = c.lo1_index;
    ctx_.run.cur_log2 = c.lo2_index;
    if (click_choice_ && click_choice_->item_index() == 1) {
        const QRect r = small_[static_cast<size_t>(tag)]->geometry();
        s_marker_->setGeometry(r.left() - 2, r.top() - 2, r.width() + 4, r.height() + 4);
        s_marker_->show();
        s_marker_->raise();
        corr_all_single(c.lo1_index, c.lo2_index);
        if (ctx_.show_analysis_tab)
            ctx_.show_analysis_tab();
    } else {
        page_.open_pair(c.lo1_index, c.lo2_index);
    }
}

// Clears the background flag before opening the row's pair on the page.
void PairGrid::BL_corr1Click(int result) {
    if (result < 1 || result >= ctx_.run.corr_index || result > max_pairs)
        return;
    ctx_.run.background_run = false;
    const Tcorr_comb& c = ctx_.g.corr_comb[static_cast<size_t>(result)];
    page_.open_pair(c.lo1_index, c.lo2_index);
}

// Puts the ring 2 px around the visible LED whose tag is this result, then passes the result to
// highlight_single when set.
void PairGrid::BL_led1Click(int result) {
    if (result < 1 || result >= ctx_.run.corr_index || result > max_pairs)
        return;
    for (int k = 1; k <= max_pairs; ++k) {
        if (tag_of(leds_[static_cast<size_t>(k)]) == result &&
            rows_[static_cast<size_t>(k)]->isVisible()) {
            const QPoint at = leds_[static_cast<size_t>(k)]->mapTo(rows_host_, QPoint(0, 0));
            const QSize s = leds_[static_cast<size_t>(k)]->size();
            circle_marker_->setFixedSize(s.width() + 4, s.height() + 4);
            circle_marker_->move(at.x() - 2, at.y() - 2);
            circle_marker_->show();
            circle_marker_->raise();
            break;
        }
    }
    if (ctx_.highlight_single)
        ctx_.highlight_single(result);
}

void PairGrid::close_single() {
    gb_single_->hide();
    s_marker_->hide();
}

// The box title names both logger IDs. The draw callback paints block s from the current arrays,
// with the delay and quality colour only when the block correlated. after_run follows even on
// failure, because the blocks overwrote the arrays of the page's pair; the block labels are set
// only on success.
void PairGrid::corr_all_single(int a, int b) {
    if (!ctx_.pair_valid(a, b))
        return;
    place_single();
    gb_single_->show();
    gb_single_->raise();
    const auto& set = ctx_.g.corr_log_set;
    gb_single_->setTitle(QString::number(set.corr_log[static_cast<size_t>(a)].ID) + " - " +
                         QString::number(set.corr_log[static_cast<size_t>(b)].ID));
    RunEnv env = ctx_.run_env();
    const ViewWindow v = make_view(1, n_lags - 1);
    auto draw = [&](int s) {
        PlotImage* target = single_[static_cast<size_t>(s)];
        QImage& img = target->fresh_image();
        const int w = img.width();
        const CorrelationState& cs = ctx_.cs;
        QPainter p(&img);
        CorrelationCurve curve{cs.corr_norm.data(), n_lags, v, cs.mask_on, cs.mask_lo, cs.mask_hi};
        paint_correlation(p, img.rect(), curve, ctx_.colors);
        if (cs.correlated)
            paint_delay_marker(p, img.rect(), get_abs_pos(v, cs.marker_index, w));
        QFont f = p.font();
        f.setPointSize(7);
        p.setFont(f);
        const int th = QFontMetrics(f).height();
        p.fillRect(0, 0, w, th, Qt::black);
        p.setPen(Qt::white);
        p.drawText(QRect(1, 0, w / 2 - 30, th), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(set.corr_log[static_cast<size_t>(a)].ID));
        p.drawText(QRect(w / 2 + 30, 0, w / 2 - 31, th), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(set.corr_log[static_cast<size_t>(b)].ID));
        const float q = get_q(cs);
        p.setPen(cs.correlated ? qf_color(quality_class(q)) : QColor(Qt::gray));
        p.drawText(QRect(w / 2 - 30, 0, 60, th), Qt::AlignCenter,
                   cs.correlated
                       ? qs(decimal_correct(delay_ms(cs.peak_index, ctx_.g.sample_rate))) + "ms"
                       : QString("xxx"));
        p.end();
        target->update();
    };
    std::array<SingleBlock, max_blocks + 1> blocks{};
    const bool ok =
        guarded(ctx_.dialogs, [&] { blocks = pelquor::corr_all_single(env, a, b, draw); });
    // The blocks overwrote the arrays the page's pair is drawn from.
    page_.after_run();
    if (!ok)
        return;
    for (int s = 1; s <= max_blocks; ++s)
        single_labels_[static_cast<size_t>(s)]->setText(qs(blocks[static_cast<size_t>(s)].label));
}

// ------------------------------------------------------------------ small strip

void PairGrid::spec_small_press(int x) {
    // Presses left of x 1 start no drag.
    if (x < 1)
        return;
    dragging_ = true;
    drag_x_ = x;
    spec_small_->set_rubber(x, x);
}

// drag_band turns the pixel span into band edges, which go straight into the group while the drag
// goes on.
void PairGrid::spec_small_move(int x) {
    if (!dragging_)
        return;
    const int w = spec_small_->image().width();
    x = std::clamp(x, 0, w);
    spec_small_->set_rubber(drag_x_, x);
    const DragBand b = drag_band(drag_x_, x, w, ctx_.g.sample_rate);
    ctx_.g.filter1_li = b.li;
    ctx_.g.filter1_re = b.re;
    l_small_li_->setText(QString::number(b.li) + "Hz");
    l_small_re_->setText(QString::number(b.re) + "Hz");
}

// The last move fixes the band; the group is then saved and all pairs are correlated with it.
void PairGrid::spec_small_release(int x) {
    if (!dragging_)
        return;
    spec_small_move(x);
    dragging_ = false;
    spec_small_->clear_rubber();
    l_small_li_->show();
    l_small_re_->show();
    if (ctx_.save_group)
        ctx_.save_group();
    correlate_all();
}

// Both bounds are exclusive. With an upper edge of 500 the lower edge takes 5 .. 489; with a lower
// edge of 100 at 6554 Hz the upper edge takes 111 .. 3276. A cancelled dialog, text that is not a
// number or a value out of range changes nothing, and no message is shown.
void PairGrid::accept_small_limit(bool upper) {
    GroupState& g = ctx_.g;
    const int lo = upper ? g.filter1_li + 10 : 4;
    const int hi = upper ? g.sample_rate / 2 : g.filter1_re - 10;
    const std::string caption = upper ? std::to_string(lo) + " < [Hz] < " + std::to_string(hi)
                                      : "5 < [Hz] < " + std::to_string(hi);
    const auto answer =
        ctx_.dialogs.input(caption, "[Hz]", std::to_string(upper ? g.filter1_re : g.filter1_li));
    if (!answer)
        return;
    const auto v = whole_number(*answer);
    if (!v || *v <= lo || *v >= hi)
        return;
    (upper ? g.filter1_re : g.filter1_li) = *v;
    if (ctx_.save_group)
        ctx_.save_group();
    init_small_windows();
    correlate_all();
}

void PairGrid::L_small_liClick() {
    accept_small_limit(false);
}

void PairGrid::L_small_reClick() {
    accept_small_limit(true);
}

} // namespace pelquor
