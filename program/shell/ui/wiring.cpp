/*
 * Connects the main window to the group page, the radio window and the correlation results box.
 * The constructor builds the results box before wire_page, because the page hooks hide that box
 * and the page takes it in. correlate loads the logger set, places the small pair images with
 * init_canvas and runs correlate_all with a RunEnv. The run calls back draw_small for each pair,
 * so each image is drawn from the correlation just computed; show_results then fills the list.
 * Errors from the analysis calls go through guarded, which reports them in a dialog instead of
 * letting them leave the slot.
 */
#include "shell/ui/wiring.h"

#include "analysis/levels.h"
#include "groups/group_file.h"
#include "groups/ui/group_page.h"
#include "radio/download.h"
#include "radio/recording.h"
#include "radio/ui/radio_window.h"
#include "shell/files.h"
#include "shell/ini_file.h"
#include "shell/ui/main_window.h"
#include "shell/ui/qt_colors.h"
#include "shell/ui/radio_group.h"
#include "shell/ui/ribbon.h"
#include "shell/ui/tags.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Columns and rows of the small pair images for N loggers.
std::pair<int, int> canvas_grid(int n) {
    // Each count from 3 to 8 has its own grid (4 loggers give 2 columns by 3 rows); any other
    // count gets a single cell, so init_canvas then shows only the first pair.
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

} // namespace

// Returns true when f finishes; for each caught exception type the text is shown in an error
// dialog and false is returned. An exception of any type not derived from std::exception, other
// than the three named, is not caught here.
template <class F> bool ProgramWiring::guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const RecordingError& e) {
        w_.dialogs().error(e.what());
    } catch (const GroupFileError& e) {
        w_.dialogs().error(e.what());
    } catch (const ConversionError& e) {
        w_.dialogs().error(e.message);
    } catch (const std::exception& e) {
        w_.dialogs().error(e.what());
    }
    return false;
}

// Parented to the form, so Qt deletes this object together with the main window.
ProgramWiring::ProgramWiring(TForm1& form)
    : QObject(&form), w_(form), cs_(std::make_unique<CorrelationState>()) {
    auto& st = w_.state();
    // The radio window is created first because the group page is built with its announcements.
    radio_window_ = std::make_unique<RadioWindow>(w_);
    page_ = new GroupPage(st.group, st.settings, st.texts, w_.dialogs(),
                          radio_window_->announcements());
    w_.set_work_page(page_group, page_);
    if (auto* method = w_.findChild<RadioGroup*>("bsSkinRadioGroup3"))
        page_->attach_method_selector(method);
    // Also refreshed in run_env, so a tolerance changed in the settings later still reaches each
    // run.
    pipes_.tolerance = st.settings.tolerance;
    sound_ = new QSoundEffect(this);
    // A recording loops until play_logger is called again, for the same slot or another one.
    sound_->setLoopCount(QSoundEffect::Infinite);
    // Must come before wire_page, which hands gb_correlations_ to the page and hides it from a
    // hook.
    build_correlations_box();
    wire_page();
    radio_window_->wire(page_);
}

ProgramWiring::~ProgramWiring() = default;

RadioContext& ProgramWiring::radio() {
    return radio_window_->context();
}

std::string ProgramWiring::folder() const {
    const auto& st = w_.state();
    return group_folder(st.settings.data_dir, st.group.corr_log_set.tree_path);
}

RunEnv ProgramWiring::run_env() {
    auto& st = w_.state();
    // The environment holds references to the group, the correlation state, the pipes and run_, so
    // the run works on them in place rather than on copies.
    pipes_.tolerance = st.settings.tolerance;
    RunEnv env{st.group, *cs_, pipes_, run_, st.units, st.texts, folder(), st.settings.m_unit == 1};
    // Called by the run for each pair it finishes, while cs_ still holds that pair's correlation.
    env.on_pair = [this](int corr_inx) { draw_small(corr_inx); };
    return env;
}

// Fills the main window's and the group page's hooks with calls back into this object; several
// named commands also lead to correlate.
void ProgramWiring::wire_page() {
    auto& h = w_.hooks();
    h.setup_archive = [this] { page_->setup_tree_structure(); };
    h.recall_last_node = [this] { page_->recall_last_node(w_.state().settings.last_node); };
    h.save_group = [this] { page_->workflow().save(); };
    h.layout_corrlog = [this] { page_->format_TS_corrlog(); };
    h.correlate = [this] { correlate(); };
    w_.set_command("bsSkinButtonLabel67", [this] { correlate(); });
    w_.set_command("bsSkinButtonLabel70", [this] {
        w_.show_work_page(page_group);
        page_->show_tree();
    });
    // A user's choice of method correlates again; the load's own does not.
    w_.set_command("bsSkinRadioGroup3", [this] {
        if (!w_.state().group.group_not_loaded && gb_correlations_->isVisible())
            correlate();
    });

    auto& ph = page_->page_hooks;
    ph.show_ribbon = [this](bool v) { w_.ribbon()->setVisible(v); };
    ph.window_caption = [this](const QString& c) { w_.setWindowTitle(c); };
    ph.easy_guide = [this](const QString& t) { w_.progress().show_easy_guide(0, t.toStdString()); };
    ph.meas_mode_shown = [this](int mode) { w_.set_clock_running(mode == 2); };
    ph.before_show_tree = [this] { gb_correlations_->hide(); };
    ph.display_wave = [this](int slot) { display_wave(slot); };
    ph.play_clicked = [this](int slot) { play_logger(slot); };
    page_->workflow().hooks.level_analysis = [this](const std::string& f) { level_analysis(f); };
    page_->add_correlations_box(gb_correlations_);
}

// ------------------------------------------------------------ level analysis

void ProgramWiring::level_analysis(const std::string& group_folder) {
    // The analysis runs on the shared correlation state; any error is only reported.
    guarded([&] { audio_analysis(*cs_, w_.state().group, group_folder); });
}

void ProgramWiring::display_wave(int slot) {
    auto& st = w_.state();
    auto& g = st.group;
    WaveDisplay shown;
    // Returns when the call threw or showed nothing; the wave samples and spectrum in cs_ are read
    // below only after a successful display.
    if (!guarded([&] { shown = pelquor::display_wave(*cs_, g, folder(), slot); }) || !shown.shown)
        return;
    const LoggerBox& box = page_->logger_box(slot);
    const Tcorr_log& log = g.corr_log_set.corr_log[slot];
    box.box->setTitle(QString::number(slot) + ": " + qs(shown.file_name));

    // Time signal: full scale of a sample spans half the height each way.
    const int tw = std::max(box.image->width(), 160), th = std::max(box.image->height(), 60);
    QImage time(tw, th, QImage::Format_RGB32);
    time.fill(qcolor(st.colors.time_back));
    {
        QPainter p(&time);
        p.setPen(QColor(192, 192, 192));
        const float* w = cs_->wave_samples.data();
        // A sample value of 65536 would span the full height: with th = 100, a sample of 16384
        // sits at 50 - 25 = 25 pixels from the top.
        QPointF last(1, th / 2 - w[0] * th / 65536.0);
        for (int i = 1; i <= 16384; ++i) {
            QPointF next(i * double(tw) / 16384,
                         th / 2 - w[std::min(i, wave_samples_len - 1)] * th / 65536.0);
            p.drawLine(last, next);
            last = next;
        }
    }
    box.image->setPixmap(QPixmap::fromImage(time));

    // Spectrum of the recording, scaled to its largest bin, with the marker.
    const int sw = std::max(box.simage->width(), 160), sh = std::max(box.simage->height(), 60);
    QImage spec(sw, sh, QImage::Format_RGB32);
    spec.fill(qcolor(st.colors.coherence_back));
    {
        QPainter p(&spec);
        const auto& a = cs_->spec_a_abs;
        const int bins = std::min<int>(8192, static_cast<int>(a.size()));
        float top = 0;
        // The scale starts at bin 1, so bin 0 does not set the height of the bars.
        for (int i = 1; i < bins; ++i)
            top = std::max(top, a[i]);
        p.setPen(qcolor(st.colors.coherence_front));
        if (top > 0)
            for (int x = 0; x < sw; ++x) {
                // Each column shows the largest bin it covers: with sw = 200 and 8192 bins, column
                // 0 takes bins 0 to 39, and every column takes at least one bin.
                int b0 = x * bins / sw, b1 = std::max(b0 + 1, (x + 1) * bins / sw);
                float v = 0;
                for (int b = b0; b < b1 && b < bins; ++b)
                    v = std::max(v, a[b]);
                p.drawLine(x, sh - 1, x, sh - 1 - static_cast<int>(v / top * (sh - 4)));
            }
        p.setPen(Qt::red);
        // The marker's bin is scaled to the width in the same way as the bars.
        const int mx = shown.bin * sw / std::max(bins, 1);
        p.drawLine(mx, 0, mx, sh);
    }
    box.simage->setPixmap(QPixmap::fromImage(spec));

    QPalette pal = box.memo->palette();
    pal.setColor(QPalette::Base, qcolor(log.color));
    pal.setColor(QPalette::Text, Qt::white);
    box.memo->setPalette(pal);
    box.memo->setPlainText(
        QString("ESA: %1\nL: %2db\nF: %3Hz").arg(log.esa).arg(log.level).arg(log.frequency));
}

void ProgramWiring::play_logger(int slot) {
    // A second click on the playing slot stops it; 0 then marks that nothing plays.
    if (slot == playing_logger_) {
        sound_->stop();
        playing_logger_ = 0;
        return;
    }
    const auto& set = w_.state().group.corr_log_set;
    const Tcorr_log& log = set.corr_log[slot];
    // The lowest block is clamped to 1 .. max_blocks before it is turned into a recording file
    // name.
    const int block = std::clamp(log.lowest_block, 1, max_blocks);
    const std::string file =
        folder() + recording_file_name(log.ID, block_number_of(set.meas_mode, block));
    sound_->stop();
    // The slot counts as playing even when its file is missing, so the next click on it only
    // clears that state.
    playing_logger_ = slot;
    if (file_exists(file)) {
        sound_->setSource(QUrl::fromLocalFile(qs(file)));
        sound_->play();
    }
}

// ------------------------------------------------------------- correlation

void ProgramWiring::build_correlations_box() {
    // Created without a parent; wire_page hands it to the group page, which takes it into its
    // layout.
    gb_correlations_ = new QGroupBox;
    gb_correlations_->setObjectName("GB_correlations");
    set_tag(gb_correlations_, 226);
    auto* lay = new QVBoxLayout(gb_correlations_);
    auto* grid_host = new QWidget;
    grid_host->setObjectName("I_lcor_grid");
    auto* grid = new QGridLayout(grid_host);
    grid->setSpacing(3);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int k = 1; k <= max_pairs; ++k) {
        small_[k] = new QLabel;
        small_[k]->setObjectName(QString("I_lcor%1").arg(k));
        small_[k]->setMinimumSize(60, 40);
        // Ignored size policies keep the drawn pixmaps from pushing the grid larger; draw_small
        // uses the label's size at drawing time.
        small_[k]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        small_[k]->hide();
    }
    // The grid of images takes three parts of the height and the results list two.
    lay->addWidget(grid_host, 3);
    results_ = new QListWidget;
    results_->setObjectName("EP_corr_results");
    results_->setMinimumHeight(120);
    results_->setWordWrap(true);
    results_->setResizeMode(QListView::Adjust);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lay->addWidget(results_, 2);
    gb_correlations_->hide();
}

// Places the labels anew for the current logger count: all are removed and cleared first, so
// images from a previous group with more loggers do not stay.
void ProgramWiring::init_canvas() {
    auto* grid =
        static_cast<QGridLayout*>(gb_correlations_->findChild<QWidget*>("I_lcor_grid")->layout());
    const int n = w_.state().group.corr_log_set.count;
    auto [cols, rows] = canvas_grid(n);
    for (int k = 1; k <= max_pairs; ++k) {
        grid->removeWidget(small_[k]);
        small_[k]->clear();
        small_[k]->hide();
    }
    const int pairs = pair_count(n);
    // Labels fill the grid row by row: with 2 columns, pair 4 goes to row 1, column 1. Pairs
    // beyond the grid's cells stay hidden.
    for (int k = 1; k <= pairs && k <= cols * rows; ++k) {
        grid->addWidget(small_[k], (k - 1) / cols, (k - 1) % cols);
        small_[k]->show();
    }
}

void ProgramWiring::draw_small(int corr_inx) {
    // Index 0 is not a pair slot; labels exist only for 1 .. max_pairs.
    if (corr_inx < 1 || corr_inx > max_pairs)
        return;
    const auto& st = w_.state();
    const Tcorr_comb& c = st.group.corr_comb[corr_inx];
    QLabel* img = small_[corr_inx];
    // Labels that are still small or not yet laid out get at least a 120 x 60 image.
    const int w = std::max(img->width(), 120), h = std::max(img->height(), 60);
    QImage pic(w, h, QImage::Format_RGB32);
    pic.fill(qcolor(st.colors.correlation_back));
    QPainter p(&pic);
    const auto& norm = cs_->corr_norm;
    if (!norm.empty()) {
        p.setPen(qcolor(st.colors.correlation_front));
        const int n = static_cast<int>(norm.size());
        for (int x = 0; x < w; ++x) {
            int i0 = x * n / w, i1 = std::max(i0 + 1, (x + 1) * n / w);
            float v = 0;
            for (int i = i0; i < i1 && i < n; ++i)
                v = std::max(v, norm[i]);
            // 16384 counts as full height; 14 pixels stay free so that the bars run under the
            // 12-pixel black title strip rather than into it.
            p.drawLine(x, h - 1, x, h - 1 - static_cast<int>(v / 16384.0f * (h - 14)));
        }
        p.setPen(Qt::red);
        const int mx = cs_->peak_index * w / std::max(n, 1);
        p.drawLine(mx, 12, mx, h);
    }
    QFont f = p.font();
    f.setPointSize(7);
    p.setFont(f);
    p.fillRect(0, 0, w, 12, Qt::black);
    p.setPen(Qt::white);
    // Logger numbers at the ends, the delay in the middle, coloured by class.
    p.drawText(2, 10, QString::number(c.lo1_index));
    p.drawText(w - 10, 10, QString::number(c.lo2_index));
    p.setPen(qf_color(c.qf));
    f.setPointSize(8);
    f.setBold(true);
    p.setFont(f);
    // A class of 0 shows xxx instead of a delay.
    const QString delay = c.qf == 0 ? QString("xxx") : qs(decimal_correct(c.dt)) + "ms";
    p.drawText(QRect(0, 0, w, 12), Qt::AlignHCenter | Qt::AlignVCenter, delay);
    p.end();
    img->setPixmap(QPixmap::fromImage(pic));
}

void ProgramWiring::show_results() {
    results_->clear();
    // Lists the group's results for the correlation index of the last run, each with a round LED
    // in its class colour and the result value kept under UserRole.
    for (const ResultRow& row : setup_EP_corr_results(w_.state().group, run_.corr_index)) {
        auto* item = new QListWidgetItem(qs(row.text));
        QPixmap led(12, 12);
        led.fill(Qt::transparent);
        QPainter p(&led);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(qf_color(row.qf));
        p.setPen(Qt::black);
        p.drawEllipse(1, 1, 10, 10);
        p.end();
        item->setIcon(QIcon(led));
        item->setData(Qt::UserRole, row.result);
        item->setToolTip(qs(row.text));
        results_->addItem(item);
    }
}

void ProgramWiring::correlate() {
    auto& st = w_.state();
    // Needs at least two loggers and a loaded group before anything is shown.
    if (st.group.corr_log_set.count < 2 || st.group.group_not_loaded)
        return;
    page_->load_logger_set();
    // Loading the logger set can itself mark the group as not loaded, so the check is repeated.
    if (st.group.group_not_loaded)
        return;
    w_.show_work_page(page_group);
    if (auto* tree = page_->findChild<QWidget*>("GB_tree"))
        tree->hide();
    gb_correlations_->show();
    // The labels must be placed before the run, because draw_small is called for each pair during
    // correlate_all.
    init_canvas();
    std::string warning;
    RunEnv env = run_env();
    // After an exception the results list is not refreshed.
    if (!guarded([&] { warning = correlate_all(env); }))
        return;
    show_results();
    // A warning from the run is shown only after the results are listed.
    if (!warning.empty())
        w_.dialogs().error(warning);
}

} // namespace pelquor
