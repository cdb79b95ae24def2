/*
 * Builds what the report window prints and routes the window's print hooks to it. The constructor
 * creates the TF_printer and gives it callbacks for data (collect), language texts and the PDF
 * folder. It then fills the print_corr, print_map and print_last_seen hooks and tracks which
 * report page the user viewed last. collect fills ReportData in three passes. First it reads
 * CorrelationState and the window's labels. Then it overwrites the pair's fields from the
 * correlation page's snapshot when use_correlation_page was called. Last, it blanks the result
 * fields whenever refusal() gives a reason. Without use_result or sketch the report has no verdict
 * block or sketch.
 */
#include "app/report_wiring.h"

#include "analysis/correlation.h"
#include "analysis/run_result.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/verdict_line.h"
#include "analysis/verdict.h"
#include "app/main_window.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "groups/group_file.h"
#include "pipes/material_table.h"
#include "report/ui/tf_printer.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTabWidget>
#include <QTimeZone>

namespace pelquor {

// Parented to the window, but the Window flag makes the printer a separate top-level window.
ReportWiring::ReportWiring(TForm1& w, const CorrelationState& cs) : QObject(&w), w_(w), cs_(cs) {
    printer_ = new TF_printer(w.dialogs(), &w);
    printer_->setWindowFlag(Qt::Window);
    printer_->data_source = [this] { return collect(); };
    printer_->text = [this](int n) { return w_.lang_text(n); };
    // Evaluated at print time, so it follows the group that is open then.
    printer_->pdf_folder = [this] {
        const auto& st = w_.state();
        return group_folder(st.settings.data_dir, st.group.corr_log_set.tree_path);
    };
    w.register_window(printer_);
    // An outdated pair is refused with an error instead of being printed.
    w.hooks().print_corr = [this] {
        if (const QString why = refusal(); !why.isEmpty()) {
            w_.dialogs().error(why.toStdString());
            return;
        }
        printer_->print_corr();
    };
    w.hooks().print_map = [this] { printer_->print_map(); };
    // Print on another page: the report of the one the crew looked at last.
    connect(w.page_control(), &QTabWidget::currentChanged, this, [this](int page) {
        // Other tabs leave last_seen_ unchanged. Until one of these two pages is shown it stays
        // -1, and print_last_seen gives the nothing-to-print message.
        if (page == page_correlation || page == page_map)
            last_seen_ = page;
    });
    w.hooks().print_last_seen = [this] {
        // A correlation page with no open pair also falls through to the message, not to the map.
        if (last_seen_ == page_correlation && page_ && page_->snapshot().pair_open)
            w_.hooks().print_corr();
        else if (last_seen_ == page_map)
            w_.hooks().print_map();
        else
            w_.dialogs().message(w_.lang_text(text_nothing_to_print).toStdString());
    };
}

// Empty when there is no page, when the snapshot is not outdated, or when its outdated line is
// empty; otherwise it reads like "<text> (<line>)".
QString ReportWiring::refusal() const {
    const LangTexts& texts = w_.state().texts;
    std::string line;
    if (page_) {
        const CorrelationSnapshot snap = page_->snapshot();
        if (snap.outdated)
            line = snap.outdated_line;
    }
    if (line.empty())
        return {};
    return QString::fromStdString(texts(text_outdated_print) + " (" + line + ")");
}

ReportData ReportWiring::collect() const {
    const ShellState& st = w_.state();
    const GroupState& g = st.group;
    const Tcorr_log_set& set = g.corr_log_set;
    ReportData d;
    // A missing label yields an empty text, so the report leaves the field blank.
    auto text_of = [this](const char* name) {
        auto* l = w_.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    };

    if (auto* logo = w_.findChild<QLabel*>("Image19"))
        d.logo = logo->pixmap().toImage();
    d.program_caption = QString("TrevoPelquor, %1").arg(program_version);
    d.user_label = QString::fromStdString(st.settings.label);
    // The group's caption as the group page gives it; the box's title may
    // show the number of a hovered small correlation instead.
    d.group_caption = QString::fromStdString(set.comment);
    // A sync_time of 0 means no measurement time. The sum is read as UTC so the local-clock
    // seconds print unchanged: 3600 + 60 prints 01:01:00.
    if (set.sync_time != 0) {
        // Group times are seconds of the local clock: shown as they stand.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(
            static_cast<qint64>(set.sync_time) + set.meas_delta, QTimeZone::utc());
        d.measurement_time = QLocale().toString(t.date(), QLocale::ShortFormat) + " " +
                             t.time().toString("HH:mm:ss");
        d.group_caption += ", " + QLocale().toString(t, QLocale::ShortFormat);
    }
    d.comment_title = w_.lang_text(72);
    // Splitting on \n and stripping \r handles both line endings. Trailing empty lines are then
    // dropped so no blank rows close the block.
    d.comment = QString::fromStdString(g.notes).split('\n');
    for (QString& line : d.comment)
        line.remove('\r');
    while (!d.comment.isEmpty() && d.comment.last().isEmpty())
        d.comment.removeLast();

    d.coherence_title = w_.lang_text(12);
    d.sample_rate = g.sample_rate;
    d.filter1_li = g.filter1_li;
    d.filter1_re = g.filter1_re;
    d.notch = cs_.filter_kind == FilterKind::notch;
    if (auto* rg = w_.findChild<RadioGroup*>("RadioGroup1"))
        d.spectrum_mode = std::max(0, rg->item_index());
    d.cross_abs = cs_.cross_abs;
    d.coherence = cs_.coherence;
    d.spec_a_abs = cs_.spec_a_abs;
    d.spec_b_abs = cs_.spec_b_abs;
    d.fli_text = text_of("L_fli");
    d.fre_text = text_of("L_fre");

    d.correlation_title = text_of("bsSkinLabel5");
    if (d.correlation_title.isEmpty())
        d.correlation_title = w_.lang_text(14);
    d.la = text_of("LA");
    d.lb = text_of("LB");
    d.dist_a = text_of("L_a");
    d.dist_b = text_of("L_b");
    d.delay_text = text_of("L_delay");
    // The verdict of a run whose inputs changed since is not printed: the
    // block says so instead.
    if (result_ && result_->outdated()) {
        d.verdict_title = w_.lang_text(text_verdict_title);
        d.verdict = QString::fromStdString(result_->outdated_line(st.texts) + " — " +
                                           st.texts(text_correlate_again));
    } else if (result_ && result_->current()) {
        const std::string text =
            verdict_text(g, result_->run.verdict, st.texts, st.units.unit_length);
        if (!text.empty()) {
            d.verdict_title = w_.lang_text(text_verdict_title);
            d.verdict = QString::fromStdString(text);
            d.verdict_pairs = verdict_pair_lines(g, result_->run.verdict, st.texts);
        }
    }
    d.corr_norm = cs_.corr_norm;
    d.mask_on = cs_.mask_on;
    d.mask_lo = cs_.mask_lo;
    d.mask_hi = cs_.mask_hi;
    d.marker_index = cs_.marker_index;
    // The open pipe, including the composite pipe of a chain in the spare slot.
    const int ap = set.actual_pipe;
    // Slots run from 1 to max_pipes + 1, the last being the composite pipe of a chain.
    if (ap >= 1 && ap <= max_pipes + 1 && printable_pipe(set.pipes[ap]))
        d.pipe = set.pipes[ap];
    d.unit_length = QString::fromStdString(st.units.unit_length);
    d.unit_velocity = QString::fromStdString(st.units.unit_velocity);

    if (page_) {
        // Everything of the pair comes from the page: the pair it shows, not
        // whatever a run left in the arrays.
        const CorrelationSnapshot snap = page_->snapshot();
        d.spectrum_mode = snap.spectrum_mode;
        d.notch = snap.filter == FilterKind::notch;
        d.filter1_li = snap.band_li;
        d.filter1_re = snap.band_re;
        d.sample_rate = snap.sample_rate;
        d.la = QString::fromStdString(snap.la);
        d.lb = QString::fromStdString(snap.lb);
        d.analysis_note = snap.pair_open ? QString::fromStdString(snap.analysis_note) : QString();
        // Distances from the labels are dropped first and come back only if the page shows them.
        d.dist_a.clear();
        d.dist_b.clear();
        if (snap.distances_shown) {
            d.dist_a = QString::fromStdString(snap.dist_a_text);
            d.dist_b = QString::fromStdString(snap.dist_b_text);
        }
        d.cross_abs = snap.cross_abs;
        d.coherence = snap.coherence;
        d.spec_a_abs = snap.spec_a_abs;
        d.spec_b_abs = snap.spec_b_abs;
        d.corr_norm = snap.corr_norm;
        d.mask_on = snap.pair_open && snap.mask_on;
        d.mask_lo = snap.mask_lo;
        d.mask_hi = snap.mask_hi;
        d.marker_index = snap.marker_index;
        d.delay_text = QString::fromStdString(snap.delay_text);
        d.not_correlated = snap.pair_open && !snap.correlated
                               ? QString::fromStdString(snap.not_correlated)
                               : QString();
        // The page's status line on its peak ("Clear peak outside the pipe ...").
        d.pair_status = snap.correlated ? QString::fromStdString(cs_.status_text) : QString();
        // With a page, the slot's pipe is replaced: only the open pair's valid pipe is printed, or
        // none.
        d.pipe.reset();
        if (snap.pair_open && snap.pipe_valid && printable_pipe(snap.pipe))
            d.pipe = snap.pipe;
        d.pipe_lo = snap.pipe_lo;
        d.pipe_mappable = d.pipe.has_value();
        d.view = report_view(snap.view, d.pipe.has_value(), snap.pipe_lo, snap.pipe_span,
                             snap.tolerance, snap.marker_index);
        d.unit_length = QString::fromStdString(snap.unit_length);
        d.unit_velocity = QString::fromStdString(snap.unit_velocity);
        const CorrelationPage* page = page_;
        if (snap.pair_open)
            d.strip = [page](const ViewWindow& v, QSize size) {
                QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
                img.fill(Qt::white);
                QPainter p(&img);
                page->paint_pipe_strip(p, img.rect(), v);
                return img;
            };
        if (!snap.pair_open) {
            d.corr_norm.clear();
            d.delay_text.clear();
        }
    }

    // A result made from other inputs is never printed as current: its
    // numbers give way to the line that says so.
    if (const QString why = refusal(); !why.isEmpty()) {
        d.verdict_title.clear();
        d.verdict = why;
        d.verdict_pairs.clear();
        d.dist_a.clear();
        d.dist_b.clear();
        d.delay_text.clear();
        d.analysis_note.clear();
        d.corr_norm.clear();
        d.strip = nullptr;
    }

    d.section_word = w_.lang_text(34);
    if (d.pipe) {
        // Sized sections + 1 so index s matches the 1-based sections; index 0 stays black and
        // empty.
        d.section_colors.assign(d.pipe->sections + 1, Qt::black);
        d.section_materials.assign(d.pipe->sections + 1, QString());
        for (int s = 1; s <= d.pipe->sections; ++s) {
            d.section_colors[s] =
                qcolor(st.colors.material(get_mat_index(st.mat_table, d.pipe->pipe[s].material)));
            d.section_materials[s] = QString::fromStdString(
                material_display_name(st.mat_table, d.pipe->pipe[s].material));
        }
    }
    if (sketch)
        d.sketch = sketch();
    return d;
}

} // namespace pelquor
