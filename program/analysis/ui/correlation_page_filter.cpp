// The correlation page's filter analysis: Panel13 with the ten band
// pictures klein1..10, a band chosen from them, and the filter optimisation.
#include "analysis/ui/correlation_page.h"

#include "analysis/ui/plot_image.h"
#include "analysis/ui/plot_painter.h"
#include "base/ui/qt_colors.h"
#include "pipes/ui/pipe_strip.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>

namespace pelquor {

namespace {
// Number of lags in the correlation arrays, used as the curve length for the band pictures.
constexpr int n_lags = 16384;
}

// Panel13 takes the place of Image5, the pipe strip and panel2 while it is on. The delay label is
// only hidden here; switching off leaves it to the caller to show it again, as image2_press does.
void CorrelationPage::show_filter_analysis(bool on) {
    panel13_->setVisible(on);
    image5_->setVisible(!on);
    strip_->setVisible(!on);
    panel2_->setVisible(!on);
    if (on)
        l_delay_->hide();
}

// Lays out five columns by two rows, each picture with its 13 px label beneath. Example: a 720×300
// panel gives w = 120 and h = (240/2) − 13 = 107, so picture 7 (column 1, row 1) sits at left 20 +
// 140 = 160, top 20 + 140 = 160. The max(…, 1) keeps sizes positive on a tiny panel.
void CorrelationPage::layout_panel13() {
    const int pw = panel13_->width(), ph = panel13_->height();
    const int w = std::max((pw - 120) / 5, 1);
    const int h = std::max((ph - 60) / 2 - 13, 1);
    for (int i = 1; i <= 10; ++i) {
        const int col = (i - 1) % 5, row = (i - 1) / 5;
        const int left = 20 + col * (w + 20), top = 20 + row * (h + 13 + 20);
        klein_[i]->setGeometry(left, top, w, h);
        f_m_[i]->setGeometry(left, top + h, w, 13);
    }
    // The 10 px bar marks the top edge of the best picture; best below 1 means no band was chosen
    // and the bar is left where it was.
    if (fa_.best >= 1) {
        const QRect r = klein_[fa_.best]->geometry();
        sh_no1_->setGeometry(r.left(), r.top(), r.width(), 10);
    }
}

// Each resize of Panel13 lays the pictures out again; the event then goes on unchanged.
bool CorrelationPage::eventFilter(QObject* o, QEvent* e) {
    if (o == panel13_ && e->type() == QEvent::Resize)
        layout_panel13();
    return QWidget::eventFilter(o, e);
}

// Does nothing while busy or without a valid pair. When the guarded analysis fails, the panel
// stays up with its labels cleared and the old edges_ are kept.
void CorrelationPage::analysis_corr() {
    if (busy_ || !ctx_.current_pair_valid())
        return;
    show_filter_analysis(true);
    // The panel gets its size now, so the pictures are drawn at theirs.
    if (layout())
        layout()->activate();
    layout_panel13();
    sh_no1_->hide();
    const QColor font = qcolor(ctx_.colors.standard_font);
    for (int i = 1; i <= 10; ++i) {
        QFont f = f_m_[i]->font();
        f.setBold(false);
        f_m_[i]->setFont(f);
        QPalette pal = f_m_[i]->palette();
        pal.setColor(QPalette::WindowText, font);
        f_m_[i]->setPalette(pal);
        f_m_[i]->clear();
    }
    RunEnv env = ctx_.run_env();
    // The callback reads ctx_.cs when the analysis calls it, so picture i shows whatever curve and
    // peak the analysis left in the arrays for band i.
    const auto draw = [this](int i) {
        QImage& img = klein_[i]->fresh_image();
        QPainter p(&img);
        CorrelationCurve c{ctx_.cs.corr_norm.data(), n_lags,          view_,
                           ctx_.cs.mask_on,          ctx_.cs.mask_lo, ctx_.cs.mask_hi};
        paint_correlation(p, img.rect(), c, ctx_.colors);
        paint_delay_marker(p, img.rect(), get_abs_pos(view_, ctx_.cs.peak_index, img.width()));
        klein_[i]->update();
    };
    // The requested window must be in view_ before the run, because the draw callback paints with
    // view_.
    take_over_view();
    if (!guarded(ctx_.dialogs, [&] { fa_ = pelquor::analysis_corr(env, draw); }))
        return;
    // Kept for klein1Click, which turns a picture number into a band through these edges.
    edges_ = fa_.edges;
    for (int i = 1; i <= 10; ++i)
        f_m_[i]->setText(QString::fromStdString(fa_.bands[static_cast<size_t>(i)].label));
    if (fa_.best >= 1) {
        QLabel* l = f_m_[fa_.best];
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(pal);
        // Laid out again now that fa_.best is known, so the bar lands on the best picture.
        layout_panel13();
        sh_no1_->show();
        sh_no1_->raise();
    }
    ctx_.cs.q_slot = 0;
    l_delay_->hide();
}

// Applies band i from the last analysis's edges and saves the group through the hook. On failure
// the panel stays up; the plots are redrawn only when a valid pair remains.
void CorrelationPage::klein1Click(int i) {
    if (busy_)
        return;
    RunEnv env = ctx_.run_env();
    BandHooks hooks{ctx_.save_group, {}};
    ctx_.cs.status_text.clear();
    if (!guarded(ctx_.dialogs, [&] { pelquor::klein1Click(env, i, edges_, hooks); }))
        return;
    show_filter_analysis(false);
    image2_->show();
    if (!ctx_.current_pair_valid())
        return;
    pipeseclist_refresh();
    draw_main();
    update_status();
}

// Needs at least two loggers. busy_ makes the other page handlers return early during the run. The
// busy flag, the method item and a final correlate-all follow whether or not the run succeeded, so
// the grid shows the state the run left; messages appear only on success.
void CorrelationPage::filter_optimisation() {
    if (busy_ || ctx_.logger_count() < 2)
        return;
    busy_ = true;
    if (ctx_.busy)
        ctx_.busy(true);
    RunEnv env = ctx_.run_env();
    BandHooks hooks{ctx_.save_group, [this] {
                        // Each run is the correlate-all command.
                        if (ctx_.reload_group)
                            ctx_.reload_group();
                    }};
    Optimisation o;
    const bool ok =
        guarded(ctx_.dialogs, [&] { o = pelquor::filter_optimisation(env, ctx_.progress, hooks); });
    busy_ = false;
    if (ctx_.busy)
        ctx_.busy(false);
    if (ctx_.show_method_item)
        ctx_.show_method_item(method_item(ctx_.g.corr_log_set));
    if (correlate_all)
        correlate_all();
    if (!ok)
        return;
    if (!o.shift_message.empty())
        ctx_.dialogs.error(o.shift_message);
    ctx_.dialogs.message(o.message);
}

} // namespace pelquor
