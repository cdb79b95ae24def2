// The results of the map page: the panel of "Highlight" and the overlay that
// shows pairs of one quality or one pair with its leak spot.
#include "map/ui/map_page.h"

#include "map/ui/map_page_parts.h"

#include "base/ui/qt_colors.h"
#include "base/ui/tags.h"
#include "map/map_geometry.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace pelquor {

using namespace map_parts;

// Builds the results panel of "Highlight" and paints the results overlay, a transparent image the
// size of the map that the overlay label shows above the map, with the logger markers raised above
// it. Each drawing starts with create_plan2, which hides the overlay and clears the image. A
// QPainter then draws on the image, and it must be destroyed before draw_plan2 turns the image
// into the label's pixmap. The rows are built once, as max_pairs hidden buttons; fill_results only
// retitles them, shows them and tags them with the result numbers that highlight_single reads
// back. results_changed and toggle_results decide when the panel is refilled and the verdict
// drawn.
void MapPage::build_results() {
    results_ = new QFrame(this);
    results_->setObjectName("GB_highlight");
    results_->setFrameShape(QFrame::StyledPanel);
    results_->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(results_);
    v->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel("Results", results_);
    title->setObjectName("L_highlight");
    set_tag(title, text_results);
    v->addWidget(title);
    results_outdated_ = new QLabel(results_);
    results_outdated_->setObjectName("L_map_outdated");
    results_outdated_->setWordWrap(true);
    results_outdated_->setStyleSheet("color: #9a6b00; font-weight: bold;");
    results_outdated_->hide();
    v->addWidget(results_outdated_);
    build_verdict(v);
    auto* buttons = new QHBoxLayout;
    // Two buttons, for quality 3 (green) and quality 2 (yellow); quality 1 has no button here.
    for (int qf : {3, 2}) {
        auto* b = new QToolButton(results_);
        b->setObjectName(qf == 3 ? "BL_green" : "BL_yellow");
        b->setText(qf == 3 ? "green pairs" : "yellow pairs");
        set_tag(b, qf == 3 ? text_green_pairs : text_yellow_pairs);
        b->setIcon(QIcon(led_image(qf, 14)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, this, [this, qf] { highlight_multi(qf); });
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    result_rows_ = new QVBoxLayout;
    result_rows_->setSpacing(1);
    // Slot 0 of result_buttons_ stays null; slots 1..max_pairs hold the rows.
    for (int k = 1; k <= max_pairs; ++k) {
        auto* b = new QToolButton(results_);
        b->setObjectName(QString("BL_map_result%1").arg(k));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tag is read when the button is clicked, so it is the result number that fill_results
        // last set on this row.
        connect(b, &QToolButton::clicked, this, [this, b] { highlight_single(tag_of(b)); });
        b->hide();
        result_rows_->addWidget(b);
        result_buttons_[static_cast<size_t>(k)] = b;
    }
    v->addLayout(result_rows_);
    v->addStretch();
    // fill_results fits each row's text to this width less 60 pixels.
    results_->setFixedWidth(300);
    results_->hide();
}

// ------------------------------------------------------------ results overlay

void MapPage::create_plan2() {
    plan2_->hide();
    // The image is remade at the map's current size each time, so it follows a changed picture;
    // the transparent fill lets the map show through.
    plan2_img_ = QImage(map_width_, map_height_, QImage::Format_ARGB32_Premultiplied);
    plan2_img_.fill(Qt::transparent);
}

void MapPage::draw_plan2() {
    plan2_->setPixmap(QPixmap::fromImage(plan2_img_));
    plan2_->show();
    // The overlay goes above the map, and then the markers go above the overlay so they stay
    // visible and clickable.
    plan2_->raise();
    for (QLabel* m : markers_)
        if (m)
            m->raise();
}

void MapPage::highlight(QPainter& p, int qf) {
    // qf 1 is red, 2 is yellow and any other value green.
    const QColor c = qf == 1 ? Qt::red : qf == 2 ? Qt::yellow : Qt::green;
    p.setPen(QPen(c, 2, Qt::DashLine));
    // Results fill slots 1..corr_index-1, so a corr_index of 5 draws results 1..4; the clamp gives
    // 0 pairs when corr_index is 0 and caps the count at max_pairs.
    const int n = std::clamp(env_.run.corr_index - 1, 0, max_pairs);
    for (int k = 1; k <= n; ++k) {
        const Tcorr_comb& r = env_.g.corr_comb[static_cast<size_t>(k)];
        if (r.qf != qf || !logger_slot_valid(set(), r.lo1_index) ||
            !logger_slot_valid(set(), r.lo2_index))
            continue;
        const MapPoint a = logger_point(set(), r.lo1_index), b = logger_point(set(), r.lo2_index);
        // Both ends are held to ±100000 before drawing.
        p.drawLine(clamp_draw(a.x, a.y), clamp_draw(b.x, b.y));
    }
}

void MapPage::highlight_multi(int qf) {
    create_plan2();
    {
        QPainter p(&plan2_img_);
        p.setRenderHint(QPainter::Antialiasing);
        highlight(p, qf);
    }
    draw_plan2();
}

void MapPage::highlight_direct(QPainter& p, int l1, int l2, QColor c) {
    if (!logger_slot_valid(set(), l1) || !logger_slot_valid(set(), l2))
        return;
    const MapPoint a = logger_point(set(), l1), b = logger_point(set(), l2);
    const QPoint pa = clamp_draw(a.x, a.y), pb = clamp_draw(b.x, b.y);
    p.setPen(QPen(c, 2));
    p.drawLine(pa, pb);
    // The end dots have no outline, and the brush is reset afterwards so later shapes from the
    // same painter are not filled.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(pa, 5, 5);
    p.drawEllipse(pb, 5, 5);
    p.setBrush(Qt::NoBrush);
}

void MapPage::place_drop(QPainter& p, MapPoint at) {
    const QPoint x = clamp_draw(at.x, at.y);
    // The leak icon is drawn 36 pixels up and left of the spot, and a red stroke ends exactly on
    // it.
    p.drawImage(x - QPoint(36, 36), icon("leak"));
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(x - QPoint(16, 16), x);
}

void MapPage::highlight_single(int result) {
    // Same range as highlight: outside 1..corr_index-1 or above max_pairs nothing changes, and the
    // previous overlay stays.
    if (result < 1 || result >= env_.run.corr_index || result > max_pairs)
        return;
    const Tcorr_comb& c = env_.g.corr_comb[static_cast<size_t>(result)];
    Tcorr_log_set& s = set();
    if (!logger_slot_valid(s, c.lo1_index) || !logger_slot_valid(s, c.lo2_index))
        return;
    // Here qualities other than 2 and 3 are red.
    const QColor col = c.qf == 2 ? Qt::yellow : c.qf == 3 ? Qt::green : Qt::red;
    create_plan2();
    {
        QPainter p(&plan2_img_);
        p.setRenderHint(QPainter::Antialiasing);
        const PairRun& run = env_.run.runs[static_cast<size_t>(result)];
        // "beyond" and "may lie beyond" alike: an arrow, no leak on the pair.
        const bool beyond = run.outside == 1 || run.outside == 2;
        // A distance text of "xxx" means there is no distance, so no drop is placed; a result
        // lying beyond gets no drop either.
        const bool located = c.distance_a_string != "xxx" && !beyond;
        std::vector<int> path; // the pipes of the pair's own way
        if (check4pipe(env_.g, env_.pipes, c.lo1_index, c.lo2_index)) {
            // The pair's way is the set's current pipe.
            path = {s.actual_pipe};
            highlight_direct(p, c.lo1_index, c.lo2_index, col);
            // The distance runs from the pipe's own first logger.
            const MapPoint a = logger_point(s, env_.pipes.pair_a);
            const MapPoint b = logger_point(s, env_.pipes.pair_b);
            if (located)
                if (auto d = drop_on_pipe(a, b, c.distance_a, c.total_distance))
                    place_drop(p, *d);
        } else if (look4tree(env_.g, env_.pipes, c.lo1_index, c.lo2_index)) {
            // Pipe numbers start at chain[1]. Clamping to max_path_loggers-1 keeps begin()+1+n
            // inside the array; a chain_count of 3 gives path chain[1..3].
            const int n = std::clamp(env_.pipes.chain_count, 0, max_path_loggers - 1);
            path.assign(env_.pipes.chain.begin() + 1, env_.pipes.chain.begin() + 1 + n);
            for (int k = 1; k <= n; ++k) {
                const int i = env_.pipes.chain[static_cast<size_t>(k)];
                // Pipe numbers outside 1..min(pipes_count, max_pipes) are skipped.
                if (i >= 1 && i <= std::min(s.pipes_count, max_pipes))
                    highlight_direct(p, s.pipes[static_cast<size_t>(i)].log1,
                                     s.pipes[static_cast<size_t>(i)].log2, col);
            }
            if (located)
                if (auto d =
                        drop_on_chain(s, env_.pipes.chain.data(), n, c.lo1_index, c.distance_a))
                    place_drop(p, *d);
        } else {
            // With no pipe route, actual_pipe is cleared and only the straight line between the
            // loggers is drawn; path stays empty for draw_beyond.
            s.actual_pipe = 0;
            highlight_direct(p, c.lo1_index, c.lo2_index, col);
        }
        // The arrow is drawn last, above the pipes.
        if (beyond)
            draw_beyond(p, result, path);
    }
    draw_plan2();
}

namespace {

// A results row in the narrow panel: "A -> distance" and "-> B" on two lines,
// the names shortened rather than the distance, which a button would elide
// in the middle. A hint in brackets after B ("may lie beyond") gets a line
// of its own rather than being cut off with B's name.
QString panel_row_text(const QString& text, const QFontMetrics& fm, int width) {
    // The text is expected as "A -> distance -> B"; any other shape is elided at the right on one
    // line.
    QStringList parts = text.split(" -> ");
    if (parts.size() != 3)
        return fm.elidedText(text, Qt::ElideRight, width);
    QString hint;
    // The hint is the last " (" group when B ends in ')'. open > 0 keeps a non-empty name, and
    // mid(open + 1) drops the space but keeps the brackets.
    if (const qsizetype open = parts[2].lastIndexOf(" ("); open > 0 && parts[2].endsWith(')')) {
        hint = "\n" + fm.elidedText(parts[2].mid(open + 1), Qt::ElideRight, width);
        parts[2].truncate(open);
    }
    const QString distance = " -> " + parts[1];
    // A gets the width left beside the distance, but never less than a short sample such as "4101:
    // …", so a wide distance still leaves a few characters of the name.
    const int room =
        std::max(fm.horizontalAdvance("4101: …"), width - fm.horizontalAdvance(distance));
    return fm.elidedText(parts[0], Qt::ElideRight, room) + distance + "\n" +
           fm.elidedText("-> " + parts[2], Qt::ElideRight, width) + hint;
}

} // namespace

void MapPage::fill_results() {
    // All rows are hidden first, so rows from an earlier, longer result do not linger.
    for (QToolButton* b : result_buttons_)
        if (b)
            b->hide();
    const std::vector<ResultRow> rows =
        setup_EP_corr_results(env_.g, env_.run.corr_index, &env_.run, &env_.texts);
    int k = 1;
    for (const ResultRow& row : rows) {
        // Rows beyond max_pairs are dropped.
        if (k > max_pairs)
            break;
        QToolButton* b = result_buttons_[static_cast<size_t>(k++)];
        b->setText(panel_row_text(qs(row.text), b->fontMetrics(), results_->width() - 60));
        // The tooltip keeps the whole row text.
        b->setToolTip(qs(row.text));
        b->setIcon(QIcon(led_image(row.qf, 14)));
        // The tag is the result number that the row's click handler passes to highlight_single.
        set_tag(b, row.result);
        b->show();
    }
    fill_verdict();
    // Without a result owner, the panel counts as current.
    const bool old = env_.result && env_.result->outdated();
    results_outdated_->setText(
        old ? qs(env_.result->outdated_line(env_.texts) + " — " + env_.texts(text_correlate_again))
            : QString());
    results_outdated_->setVisible(old);
    // An outdated result leaves its rows and the verdict visible but disabled, so none of them can
    // be drawn; the warning line asks for a new correlation.
    for (QToolButton* b : result_buttons_)
        if (b)
            b->setEnabled(!old);
    if (verdict_button_)
        verdict_button_->setEnabled(!old);
    if (verdict_text_)
        verdict_text_->setEnabled(!old);
}

void MapPage::results_changed() {
    // What is drawn belongs to the result as it was: a new, outdated or
    // dropped result takes it away; the panel then shows the result as it is.
    plan2_->hide();
    // When the panel is hidden, only the overlay goes; toggle_results refills the panel when it
    // opens.
    if (results_->isHidden())
        return;
    fill_results();
    // The verdict is drawn again only for a current result, so an outdated one leaves the overlay
    // hidden.
    if (env_.result && env_.result->current())
        highlight_verdict();
}

void MapPage::hide_layers() {
    plan2_->hide();
    results_->hide();
}

void MapPage::toggle_results() {
    // Switching off hides both the panel and the overlay, then tells the hook.
    if (!results_->isHidden()) {
        results_->hide();
        plan2_->hide();
        if (hooks.results_hidden)
            hooks.results_hidden();
        return;
    }
    // The panel is filled before it shows, and the verdict is drawn on opening.
    fill_results();
    results_->show();
    highlight_verdict();
}

} // namespace pelquor
