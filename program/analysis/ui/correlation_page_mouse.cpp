// The correlation page's mouse: the delay marker, the mask and the free zoom
// on Image5, the band drag on Image2, and the two zoom commands.
#include "analysis/ui/correlation_page.h"

#include "analysis/peak.h"
#include "analysis/ui/plot_image.h"
#include "analysis/ui/plot_painter.h"
#include "pipes/leak_position.h"
#include "pipes/ui/pipe_strip.h"

#include <QLabel>

#include <algorithm>

namespace pelquor {

namespace {
constexpr int n_lags = 16384;
}

// ------------------------------------------------------------------- mouse

void CorrelationPage::image5_press(Qt::MouseButton b, int x) {
    if (busy_ || !drawn_ || !ctx_.current_pair_valid())
        return;
    CorrelationState& cs = ctx_.cs;
    // Without a peak there is no delay to mark and nothing to mask.
    if (!cs.correlated && !(b == Qt::LeftButton && zoom_mode_))
        return;
    const int w = image5_->image().width();
    take_over_view();
    if (b == Qt::RightButton) {
        cs.mask_lo = get_rel_pos(view_, x, w);
        cs.mask_on = true;
        masking_ = true;
        return;
    }
    if (b != Qt::LeftButton)
        return;
    if (zoom_mode_) {
        drag_x_ = std::clamp(x, 0, w - 1);
        drag_lag_ = get_rel_pos(view_, x, w);
        dragging_ = true;
        image5_->set_rubber(drag_x_, drag_x_);
        return;
    }
    cs.marker_index = get_rel_pos(view_, x, w);
    image5_->set_marker(get_abs_pos(view_, cs.marker_index, w));
    cs.delay_ms = delay_ms(cs.marker_index, ctx_.g.sample_rate);
    place_delay_label(cs.marker_index, l_delay_->sizeHint().height() + 15);
    l_delay_->show();
    cs.status_text.clear();
    calc_distance(ctx_.g, ctx_.pipes, ctx_.units, ctx_.texts, cs.marker_index, cs.peak_index,
                  pair_q_, cs.status_text);
    show_distances();
    update_status();
}

void CorrelationPage::image5_move(int x) {
    if (!dragging_)
        return;
    const int w = image5_->image().width();
    image5_->set_rubber(drag_x_, std::clamp(x, 0, w - 1));
}

void CorrelationPage::image5_release(Qt::MouseButton b, int x) {
    const int w = image5_->image().width();
    if (b == Qt::RightButton && masking_) {
        masking_ = false;
        CorrelationState& cs = ctx_.cs;
        cs.mask_hi = get_rel_pos(view_, x, w);
        if (cs.mask_hi < cs.mask_lo)
            std::swap(cs.mask_hi, cs.mask_lo);
        // The pair again under the mask: the peak, its confidence, LED,
        // band and distances all come from the masked curve, whatever the
        // method. A curve without its pair (nothing to correlate) is only
        // normalised again.
        if (open_a_ != 0) {
            correlate_current();
        } else {
            normalisieren(cs);
            korrelation_zeichnen();
        }
        return;
    }
    if (b != Qt::LeftButton || !zoom_mode_ || !dragging_)
        return;
    dragging_ = false;
    image5_->clear_rubber();
    // Either direction selects the lags between the two ends.
    const int end_lag = get_rel_pos(view_, x, w);
    set_view({std::min(drag_lag_, end_lag), std::max(drag_lag_, end_lag)});
    take_over_view();
    pipeseclist_refresh();
    korrelation_zeichnen();
    zoom_mode_ = false;
    image5_->unsetCursor();
}

void CorrelationPage::image2_press(int x) {
    if (busy_ || !ctx_.current_pair_valid() || x < 1)
        return;
    dragging_ = true;
    drag_x_ = x;
    show_filter_analysis(false);
    l_delay_->show();
    image2_->set_rubber(x, x);
}

void CorrelationPage::image2_move(int x) {
    if (!dragging_)
        return;
    const int w = image2_->image().width();
    x = std::clamp(x, 0, w);
    image2_->set_rubber(drag_x_, x);
    const DragBand band = drag_band(drag_x_, x, w, ctx_.g.sample_rate);
    ctx_.g.filter1_li = band.li;
    ctx_.g.filter1_re = band.re;
    l_fli_->setText(QString::number(band.li) + "Hz");
    l_fre_->setText(QString::number(band.re) + "Hz");
}

void CorrelationPage::image2_release(int x) {
    if (!dragging_)
        return;
    image2_move(x);
    dragging_ = false;
    image2_->clear_rubber();
    l_fli_->show();
    l_fre_->show();
    save_group();
    image5_->show();
    correlate_current();
}

// ------------------------------------------------------------------- commands

void CorrelationPage::zoom_frei() {
    if (busy_ || !ctx_.current_pair_valid())
        return;
    if (zoom_mode_) {
        zoom_mode_ = false;
        image5_->unsetCursor();
        pipeseclist_refresh();
        // Only the window changes: the curve and a clicked marker stay.
        if (drawn_)
            draw_main();
        else
            correlate_current();
    } else {
        zoom_mode_ = true;
        image5_->setCursor(Qt::IBeamCursor);
    }
}

void CorrelationPage::zoom_rohr() {
    if (busy_ || !ctx_.current_pair_valid())
        return;
    const PipeState& p = ctx_.pipes;
    if (!p.pipe_valid || pipe_zoomed_) {
        set_view({1, n_lags - 1});
        pipe_zoomed_ = false;
    } else {
        pipe_zoomed_ = true;
        requested_ = pipe_view(p.pipe_lo, p.pipe_span, ctx_.tolerance ? ctx_.tolerance() : 10);
    }
    take_over_view();
    pipeseclist_refresh();
    // Only the window changes: the curve and a clicked marker stay.
    if (drawn_)
        draw_main();
    else
        correlate_current();
}

} // namespace pelquor
