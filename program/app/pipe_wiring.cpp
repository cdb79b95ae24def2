/*
 * Builds the pipe page and the velocity panel over the group, pipe, material and unit state, and
 * ties them to the main window and the correlation page through hook lambdas. The pipe page takes
 * work page page_pipe, and three ribbon commands open the pipe table, request a velocity
 * measurement, or start the assistant on the map. Leaving the pipe page selects the map or
 * analysis tab, or reruns the page-change handler when that tab is already current. The velocity
 * panel correlates a pair through the correlation page and reads the delay left in the shared
 * correlation state.
 */
#include "app/pipe_wiring.h"
#include "app/window_dialogs.h"

#include "analysis/ui/correlation_page.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "base/ui/ribbon.h"
#include "pipes/ui/pipe_page.h"
#include "pipes/ui/velocity_panel.h"

#include <cmath>

namespace pelquor {

PipeWiring::PipeWiring(TForm1& w, CorrelationWiring& correlation)
    : QObject(&w), w_(w), correlation_(correlation), dialogs_(std::make_unique<WindowDialogs>(w)) {
    setObjectName("pipe_wiring");
    ShellState& st = w_.state();
    PipeState& pipes = correlation_.pipes();
    page_ = new PipePage(st.group, pipes, st.mat_table, st.units, st.texts, *dialogs_, st.settings);
    // The panel's parent is the map work page, so it lives and shows inside the map.
    panel_ = new VelocityPanel(st.group, pipes, st.units, st.texts, *dialogs_, st.settings,
                               w_.work_page(page_map));

    // Both lambdas read the window hook at call time, so a hook set after this constructor, such
    // as map_init from the map wiring, is still reached.
    auto save = [this] {
        if (w_.hooks().save_group)
            w_.hooks().save_group();
    };
    auto rebuild_map = [this] {
        if (w_.hooks().map_init)
            w_.hooks().map_init();
    };
    PipePage::Hooks& ph = page_->hooks;
    ph.save = save;
    // The pipe page can disable the whole ribbon, blocking tab changes while it needs that.
    ph.ribbon_enabled = [this](bool on) { w_.ribbon()->setEnabled(on); };
    ph.section_list = [this] { correlation_.page()->pipeseclist_refresh(); };
    // The plot shows the pipe with its margin: the pipe zoom of the page,
    // taken anew for the edited pipe.
    ph.set_view = [this](const ViewWindow&) {
        CorrelationPage* plot = correlation_.page();
        // With no valid current pair, the plot is left as it is.
        if (!correlation_.context().current_pair_valid())
            return;
        // An already zoomed plot gets zoom_rohr twice, an unzoomed one once, so the zoom is taken
        // again for the edited pipe.
        if (plot->pipe_zoomed())
            plot->zoom_rohr();
        plot->zoom_rohr();
        // The pair again on the edited pipe: its distances, band and class.
        plot->correlate_current();
    };
    ph.reset_status = [this] { w_.reset_status_bar(); };
    ph.rebuild_map = rebuild_map;
    ph.leave = [this](bool to_map) { leave(to_map); };
    // Read from the panel on each call, so the page always sees the current assistant velocity.
    ph.assi_vel = [this] { return panel_->values().assi_vel; };

    VelocityPanel::Hooks& vh = panel_->hooks;
    vh.correlate = [this](int32_t a, int32_t b) { return correlate(a, b); };
    vh.guide = [this](const QString& t) { w_.progress().show_easy_guide(0, t.toStdString()); };
    vh.guide_done = [this] { w_.progress().hide_easy_guide(); };
    vh.save = save;
    vh.rebuild_map = rebuild_map;

    // The material lists and unit captions follow every table load.
    for (auto* hook : {&w_.hooks().set_units, &w_.hooks().load_materials}) {
        // Copies the hook already installed and chains it: the old action runs first, then the
        // page's captions. This must run after those hooks are assigned; a later assignment would
        // replace the wrapper.
        std::function<void()> core = *hook;
        *hook = [this, core] {
            if (core)
                core();
            page_->set_units();
        };
    }
    w_.set_work_page(page_pipe, page_);
    w_.set_command("bsSkinButtonLabel21", [this] { pipe_table(); });
    w_.set_command("bsSkinButtonLabel10", [this] { velocity_request(); });
    w_.set_command("bsSkinButtonLabel13", [this] { assistant_start(); });
}

PipeWiring::~PipeWiring() = default;

void PipeWiring::pipe_table() {
    const AllPairsState& run = correlation_.run();
    if (!correlation_.context().current_pair_valid())
        return;
    if (page_->open_for_pair(run.cur_log1, run.cur_log2, false))
        w_.show_work_page(page_pipe);
}

void PipeWiring::velocity_request() {
    ShellState& st = w_.state();
    VelocityEnv ve{st.group, st.units, st.texts, *dialogs_, st.settings.m_unit};
    // A refused or cancelled request changes nothing and leaves the current page shown.
    if (!v_request(ve, panel_->values(), correlation_.cs().delay_ms))
        return;
    // A successful request resets everything before the pipe page opens on the current pipe.
    if (w_.hooks().reset_all)
        w_.hooks().reset_all();
    page_->open_current();
    w_.show_work_page(page_pipe);
}

void PipeWiring::assistant_start() {
    w_.show_work_page(page_map);
    panel_->v_assi_start();
}

void PipeWiring::leave(bool to_map) {
    // Leaving toward analysis first makes that tab visible, since every other tab change hides it.
    const int tab = to_map ? tab_map : tab_analysis;
    if (!to_map)
        w_.ribbon()->set_tab_visible(tab_analysis, true);
    if (w_.ribbon()->current_index() != tab)
        w_.ribbon()->set_current_index(tab);
    else
        w_.bsRibbon1ChangePage(tab);
}

double PipeWiring::correlate(int a, int b) {
    // Into the main plots in exactly this order; the page reports failures.
    CorrelationState& cs = correlation_.cs();
    // The flag is cleared first, so a pair that fails to correlate leaves it false and the call
    // returns NaN rather than an old delay.
    cs.correlated = false;
    correlation_.page()->open_pair(a, b, false);
    return cs.correlated ? cs.delay_ms : std::nan("");
}

} // namespace pelquor
