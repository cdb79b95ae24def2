#include "app/correlation_wiring.h"

#include "analysis/ui/audio_view.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "app/main_window.h"
#include "base/files.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "groups/ui/group_page.h"

#include <QApplication>
#include <QGroupBox>
#include <QTabWidget>
#include <QTimer>

namespace pelquor {

CorrelationWiring::CorrelationWiring(TForm1& w, GroupPage& group_page)
    : QObject(&w), w_(w), group_page_(group_page), cs_(std::make_unique<CorrelationState>()) {
    ShellState& st = w_.state();
    ctx_ = std::unique_ptr<CorrelationContext>(
        new CorrelationContext{st.group, *cs_, pipes_, result_, result_.run, st.units, st.texts,
                               st.colors, st.mat_table, w_.dialogs(), w_.progress()});
    // Dialogs and progress may be replaced after construction (tests).
    CorrelationContext& c = *ctx_;
    c.group_folder = [this] { return folder(); };
    c.tolerance = [this] { return w_.state().settings.tolerance; };
    c.imperial = [this] { return w_.state().settings.m_unit == 1; };
    page_ = new CorrelationPage(c);
    grid_ = new PairGrid(c, *page_, this);
    audio_ = new AudioView(
        st.group, *cs_, st.colors, w_.dialogs(), group_page_, [this] { return folder(); }, this);
}

CorrelationWiring::~CorrelationWiring() = default;

std::string CorrelationWiring::folder() const {
    const auto& st = w_.state();
    return group_folder(st.settings.data_dir, st.group.corr_log_set.tree_path);
}

void CorrelationWiring::wire() {
    CorrelationContext& c = *ctx_;
    c.save_group = [this] { group_page_.workflow().save(); };
    c.reload_group = [this] { group_page_.load_logger_set(); };
    c.status = [this](const std::string& text) {
        if (text.empty())
            w_.reset_status_bar();
        else
            w_.set_status_bar(0x0000ff, 0xffffff, QString::fromStdString(text));
    };
    // The tab may already be in front (a run showed the group page under
    // it): the page is brought up as well.
    c.show_page = [this] {
        w_.show_analysis_tab();
        w_.show_work_page(page_correlation);
    };
    c.show_analysis_tab = [this] { w_.ribbon()->set_tab_visible(tab_analysis, true); };
    c.busy = [this](bool on) {
        w_.ribbon()->setEnabled(!on);
        w_.page_control()->setEnabled(!on);
    };
    c.highlight_single = [this](int r) {
        if (highlight_single)
            highlight_single(r);
    };
    auto* method = w_.findChild<RadioGroup*>("bsSkinRadioGroup3");
    c.show_method_item = [method](int item) {
        if (method)
            method->set_item_index_silent(item);
    };
    w_.set_work_page(page_correlation, page_);
    grid_->set_click_choice(w_.findChild<RadioGroup*>("bsSkinRadioGroup2"));
    group_page_.add_correlations_box(grid_->correlations_box());
    grid_->host_single_over(group_page_.findChild<QWidget*>("GB_loggers"));
    grid_->before_run = [this] {
        group_page_.load_logger_set();
        w_.show_work_page(page_group);
        if (auto* tree = group_page_.findChild<QWidget*>("GB_tree"))
            tree->hide();
    };
    grid_->pair_hovered = [this](int k) {
        if (auto* gb = group_page_.findChild<QGroupBox*>("GB_loggers"))
            gb->setTitle(QString::number(k));
    };
    page_->correlate_all = [this] { grid_->correlate_all(); };

    auto& h = w_.hooks();
    h.correlate = [this] { grid_->correlate_all(); };
    h.setup_images = [this] { page_->setup_images(); };
    h.reset_all = [this] { page_->reset_all(); };
    w_.set_command("bsSkinButtonLabel67", [this] { grid_->correlate_all(); });
    w_.set_command("bsSkinButtonLabel54", [this] { page_->filter_optimisation(); });
    w_.set_command("bsSkinButtonLabel8", [this] { page_->analysis_corr(); });
    w_.set_command("bsSkinButtonLabel9", [this] { page_->zoom_frei(); });
    w_.set_command("bsSkinButtonLabel12", [this] { page_->zoom_rohr(); });
    // A user's choice of method correlates again; the load's own does not.
    // On the correlation page it is the open pair that is correlated again.
    w_.set_command("bsSkinRadioGroup3", [this] {
        if (w_.state().group.group_not_loaded || page_->busy())
            return;
        if (w_.current_work_page() == page_correlation && page_->open_a() != 0)
            page_->correlate_current();
        else if (grid_->correlations_box()->isVisible())
            grid_->correlate_all();
        ctx_->check_result();
    });

    auto& ph = group_page_.page_hooks;
    // Results belong to the group they were run on: a load clears them, so
    // the map never shows one group's leaks on another's pipes.
    ph.group_loaded = [this, before = ph.group_loaded] {
        if (before)
            before();
        // Another group (or other loggers in its slots) drops the result,
        // verdict included; the same group read again keeps it, outdated
        // when an input changed.
        const ResultInputs now = ctx_->inputs_now();
        if (result_.status() == ResultStatus::none || result_.made_from().group != now.group) {
            reset_correlations(w_.state().group);
            result_.clear();
        } else {
            result_.check(now);
        }
    };
    ph.before_show_tree = [this] {
        grid_->close_single();
        grid_->correlations_box()->hide();
    };
    // Another group's pair and mask leave the page.
    ph.group_loaded = [this, before = ph.group_loaded] {
        if (before)
            before();
        page_->group_loaded();
    };
    ph.display_wave = [this](int slot) { audio_->display_wave(slot); };
    ph.play_clicked = [this](int slot) { audio_->play_logger(slot); };
    ph.import_clicked = [this](int slot) { audio_->import_recording(slot); };
    audio_->save_group = [this] { group_page_.workflow().save(); };
    group_page_.workflow().hooks.level_analysis = [this](const std::string& f) {
        audio_->level_analysis(f);
    };
    // The window's first layout ran before the page existed.
    page_->reset_all();
    // Whatever the crew changes (a pipe, the method, the band, the mask, the
    // units, the recordings), the result is checked against the inputs in
    // force once the action is done, so every view shows it outdated at once.
    qApp->installEventFilter(this);
}

bool CorrelationWiring::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Close:
        if (!check_pending_) {
            check_pending_ = true;
            QTimer::singleShot(0, this, [this] {
                check_pending_ = false;
                if (!page_->busy())
                    ctx_->check_result();
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(o, e);
}

} // namespace pelquor
