#include "app/map_wiring.h"
#include "app/window_dialogs.h"

#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/pipe_wiring.h"
#include "app/position_wiring.h"
#include "app/report_wiring.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "groups/ui/group_page.h"
#include "map/ui/map_page.h"
#include "pipes/ui/assistant_picks.h"
#include "pipes/ui/pipe_page.h"
#include "position/ui/web_map_panel.h"

#include <QPointer>
#include <QWebEngineView>
#include <algorithm>

namespace pelquor {

MapWiring::MapWiring(TForm1& w, GroupPage& group_page, CorrelationWiring& correlation)
    : QObject(&w), w_(w), correlation_(correlation) {
    setObjectName("map_wiring");
    ShellState& st = w_.state();
    auto* dialogs = new WindowDialogs(w_);
    page_ = new MapPage(MapPage::Env{st.group, correlation_.pipes(), correlation_.run(),
                                     st.settings, st.texts, st.colors, st.mat_table, st.units,
                                     *dialogs, &correlation_.result()});
    // Only a change of the run's result redraws the map: opening a pair on
    // the correlation page leaves what the map shows.
    correlation_.result().subscribe(
        [page = QPointer<MapPage>(page_), &r = correlation_.result(), seen = 0]() mutable {
            if (page && r.generation() != seen) {
                seen = r.generation();
                page->results_changed();
            }
        });
    connect(page_, &QObject::destroyed, [dialogs] { delete dialogs; });

    MapPage::Hooks& h = page_->hooks;
    h.save = [this] {
        if (w_.hooks().save_group)
            w_.hooks().save_group();
    };
    h.group_folder = [this] {
        const ShellState& s = w_.state();
        return group_folder(s.settings.data_dir, s.group.corr_log_set.tree_path);
    };
    h.correlate_pair = [this](int a, int b) { correlation_.page()->open_pair(a, b); };
    h.reset_view = [this] { correlation_.page()->reset_view(); };
    h.section_list = [this] { correlation_.page()->pipeseclist_refresh(); };
    h.open_pipe_table = [this](int a, int b) {
        auto* pipes = w_.findChild<PipeWiring*>("pipe_wiring");
        if (pipes && pipes->page()->open_for_pair(a, b, true))
            w_.show_work_page(page_pipe);
    };
    h.guide = [this](const QString& t) { w_.progress().show_easy_guide(0, t.toStdString()); };
    h.guide_done = [this] { w_.progress().hide_easy_guide(); };
    h.assistant = [this] { return find_assistant_picks(&w_); };

    // The assistant's panel stands beside the map, with the results.
    if (auto* assistant = w_.work_page(page_map)->findChild<QWidget*>("P_v_assi"))
        page_->add_side_panel(assistant);
    w_.set_work_page(page_map, page_);

    w_.hooks().map_init = [this] { page_->karteerstellen_init(true); };
    group_page.workflow().hooks.symbols = [this](const std::string& folder) {
        page_->load_sketch(folder);
    };
    correlation_.highlight_single = [this](int result) {
        if (w_.current_work_page() != page_map)
            show_map();
        page_->highlight_single(result);
    };
    if (auto* report = w_.findChild<ReportWiring*>())
        report->sketch = [this] { return page_->compose_map(); };

    // The GPS button of the positions subsystem places through this page:
    // the captured web map, or the blank sheet around the located loggers.
    if (auto* positions = w_.findChild<PositionWiring*>("position_wiring")) {
        WebMapPanel* web = positions->web_map();
        web->hooks.place_loggers = [this, web](bool with_map) {
            if (!with_map) {
                page_->place_loggers_offline();
                return;
            }
            QWebEngineView* view = web->web_browser();
            const QImage shot = view->grab().toImage();
            view->hide();
            // The whole view: the stored bounds are the bounds of the whole
            // view, so a picture cropped at its edges would place every logger
            // off its street by the share that was cut away.
            page_->place_loggers(shot);
        };
        web->hooks.hide_layers = [this] { page_->hide_layers(); };
    }

    w_.set_command("bsSkinButtonLabel26", [this] { page_->open_sketch_dialog(); });
    w_.set_command("bsSkinButtonLabel22", [this] { page_->clear_sketch(); });
    w_.set_command("bsSkinButtonLabel23", [this] { page_->start_delete_mode(); });
    w_.set_command("bsSkinButtonLabel76", [this] { page_->start_pipe_mode(); });
    w_.set_command("bsSkinButtonLabel27", [this] { page_->start_pair_mode(); });
    w_.set_command("bsSkinButtonLabel5", [this] { highlight(); });
    if (!w_.has_command("bsSkinButtonLabel25"))
        w_.set_command("bsSkinButtonLabel25", [this] { gps_placing(); });
}

void MapWiring::show_map() {
    if (w_.ribbon()->current_index() != tab_map)
        w_.ribbon()->set_current_index(tab_map);
    else
        w_.bsRibbon1ChangePage(tab_map);
}

void MapWiring::highlight() {
    // Highlight correlates every time it opens, so the map never shows a
    // result of inputs that have changed; the run shows the group page, so
    // come back to the map.
    const bool opening = page_->results_panel()->isHidden();
    if (opening && !w_.state().group.group_not_loaded) {
        correlation_.grid()->correlate_background();
        show_map();
    }
    page_->toggle_results();
}

void MapWiring::gps_placing() {
    page_->place_loggers_offline();
}

} // namespace pelquor
