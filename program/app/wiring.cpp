/*
 * Builds the program's subsystems around the main window and joins them through hook functions.
 * The radio window comes first because the group page takes its announcements. The group page must
 * exist before the correlation, position and map wirings that take it by reference, and the
 * correlation wiring before the pipe, report and map ones. wire_page fills the window's and the
 * page's hook slots with lambdas that capture this, so they reach page_ and w_ through this
 * object.
 */
#include "app/wiring.h"

#include "analysis/ui/pair_grid.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/pipe_wiring.h"
#include "app/position_wiring.h"
#include "app/radio_window.h"
#include "app/report_wiring.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "groups/ui/group_page.h"

#include <QGroupBox>

namespace pelquor {

ProgramWiring::ProgramWiring(TForm1& form) : QObject(&form), w_(form) {
    auto& st = w_.state();
    radio_window_ = std::make_unique<RadioWindow>(w_);
    page_ = new GroupPage(st.group, st.settings, st.texts, w_.dialogs(),
                          radio_window_->announcements());
    w_.set_work_page(page_group, page_);
    // The method selector is attached only when the window has a RadioGroup with that object name.
    if (auto* method = w_.findChild<RadioGroup*>("bsSkinRadioGroup3"))
        page_->attach_method_selector(method);
    correlation_ = new CorrelationWiring(w_, *page_);
    wire_page();
    correlation_->wire();
    radio_window_->wire(page_);
    new PipeWiring(w_, *correlation_);
    new PositionWiring(w_, *page_);
    report_ = new ReportWiring(w_, correlation_->cs());
    report_->use_correlation_page(correlation_->page());
    report_->use_result(&correlation_->result());
    new MapWiring(w_, *page_, *correlation_);
}

ProgramWiring::~ProgramWiring() = default;

RadioContext& ProgramWiring::radio() {
    return radio_window_->context();
}

QGroupBox* ProgramWiring::correlations_box() const {
    return correlation_->grid()->correlations_box();
}

void ProgramWiring::correlate() {
    correlation_->grid()->correlate_all();
}

void ProgramWiring::wire_page() {
    auto& h = w_.hooks();
    h.setup_archive = [this] { page_->setup_tree_structure(); };
    h.recall_last_node = [this] { page_->recall_last_node(w_.state().settings.last_node); };
    h.save_group = [this] { page_->workflow().save(); };
    h.layout_corrlog = [this] { page_->format_TS_corrlog(); };
    w_.set_command("bsSkinButtonLabel70", [this] {
        w_.show_work_page(page_group);
        page_->show_tree();
    });

    auto& ph = page_->page_hooks;
    ph.show_ribbon = [this](bool v) { w_.ribbon()->setVisible(v); };
    ph.window_caption = [this](const QString& c) { w_.setWindowTitle(c); };
    ph.easy_guide = [this](const QString& t) { w_.progress().show_easy_guide(0, t.toStdString()); };
    // The clock runs only in mode 2; every other mode stops it.
    ph.meas_mode_shown = [this](int mode) { w_.set_clock_running(mode == 2); };
    ph.group_loaded = [this] { w_.show_measurement_time(); };
    h.meas_delta_changed = [this] { page_->show_instant_settings(); };
}

} // namespace pelquor
