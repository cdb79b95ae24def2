// The correlate-all command of an eight-logger group with ten blocks a logger
// ("ABC", 28 pairs), measured from the command until the views are painted:
// the 28 pair images, the results rows and the main plots. Beside it, in the
// same run, the core's all-pairs run alone; the closing line says how much
// the views add. Runs under QT_QPA_PLATFORM=offscreen.
#include "../../tests/unit/allpairs/synthetic_group.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "groups/group_file.h"

#include <QApplication>
#include <QGroupBox>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

// This holds one eight-logger group together with its page and grid. Members are initialized in
// declaration order, and run binds to result.run, so result must stay declared above run.
struct Site {
    fs::path root = fs::temp_directory_path() / "pelquor_correlation_page_bench";
    std::string folder;
    GroupState g;
    std::unique_ptr<CorrelationState> cs = std::make_unique<CorrelationState>();
    PipeState p;
    RunResult result;
    AllPairsState& run = result.run;
    UnitState units;
    LangTexts texts;
    ColorTable colors;
    Tmat_table mat;
    ScriptedDialogs dialogs;
    TextProgress progress;
    std::unique_ptr<CorrelationContext> ctx;
    std::unique_ptr<CorrelationPage> page;
    std::unique_ptr<PairGrid> grid;

    // Eight loggers with IDs 1001 to 1008 are joined by seven pipes between neighbours, giving
    // 8·7/2 = 28 pairs for the ABC run. The group is written to disk and then loaded back into g.
    Site() {
        fs::remove_all(root);
        synth::Group sg;
        sg.c_mode = c_mode_abc;
        for (int k = 1; k <= 8; ++k)
            sg.loggers.push_back({1000 + k, "L" + std::to_string(k), 60 * k});
        for (int k = 1; k < 8; ++k)
            sg.pipes.push_back({k, k + 1, {{50, 1000}}});
        synth::write_group(root / "site", sg, 11);
        load_logger_set(g, root.string() + "/", "site");
        g.group_not_loaded = false;
        folder = (root / "site").string() + "/";
        colors.correlation_back = 0xffffff;
        colors.correlation_front = 0xff0000;
        colors.coherence_back = 0xffffff;
        colors.coherence_front = 0x800000;
        colors.coherence_filter = 0xe0e0e0;
        // CorrelationContext is built with a braced aggregate initializer, and make_unique cannot
        // use braces, so it is created with new and handed to the unique_ptr.
        ctx = std::unique_ptr<CorrelationContext>(new CorrelationContext{
            g, *cs, p, result, run, units, texts, colors, mat, dialogs, progress});
        // The lambda captures this, which is sound only because ctx is a member and so dies with
        // the Site.
        ctx->group_folder = [this] { return folder; };
        page = std::make_unique<CorrelationPage>(*ctx);
        page->resize(1272, 620);
        page->show();
        // The grid takes the page by reference, so it is made after the page.
        grid = std::make_unique<PairGrid>(*ctx, *page);
        grid->correlations_box()->resize(310, 620);
        grid->correlations_box()->show();
        // Processing events once lays out and shows the widgets, so their first display is not
        // counted in any timing.
        QApplication::processEvents();
    }
    ~Site() { fs::remove_all(root); }
};

// Made on first use and gone before the application (its widgets need it).
std::unique_ptr<Site> the_site;
// The Site is created lazily by the first benchmark that runs, after main has made the
// QApplication its widgets require.
Site& site() {
    if (!the_site)
        the_site = std::make_unique<Site>();
    return *the_site;
}

void BM_core_all_pairs_run(benchmark::State& state) {
    Site& s = site();
    // The environment is taken once, and each iteration runs only the core all-pairs correlation,
    // with no view updated or painted.
    RunEnv e = s.ctx->run_env();
    for (auto _ : state)
        correlate_all(e);
}
BENCHMARK(BM_core_all_pairs_run)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command as the ribbon runs it, then the main plots of the open pair,
// all painted before the clock stops.
void BM_correlate_all_painted(benchmark::State& state) {
    Site& s = site();
    // Choosing pair 1–2 gives draw_main an open pair to plot on each iteration.
    s.run.cur_log1 = 1;
    s.run.cur_log2 = 2;
    for (auto _ : state) {
        s.grid->correlate_all();
        s.page->draw_main();
        // repaint paints at once rather than queueing the way update does, so the painting happens
        // inside the timed iteration.
        s.grid->correlations_box()->repaint();
        s.page->repaint();
    }
}
BENCHMARK(BM_correlate_all_painted)->Unit(benchmark::kMillisecond)->UseRealTime();

// For each benchmark name, the reporter keeps the adjusted real and CPU time of plain iterations
// and of median aggregates, and whichever is reported last for a name stays. Because of
// Unit(kMillisecond), both values are in milliseconds.
class Reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms, cpu_ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
                cpu_ms[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
    }
};

} // namespace

int main(int argc, char** argv) {
    // Without a display the offscreen platform is chosen, while a platform set explicitly in the
    // environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto core = reporter.ms.find("BM_core_all_pairs_run");
    const auto all = reporter.ms.find("BM_correlate_all_painted");
    if (core != reporter.ms.end() && all != reporter.ms.end()) {
        // The views' share is the painted time minus the core time: for example, 120 ms painted
        // against a 50 ms core gives 70 ms, which is more than 50, so that goal is missed, while
        // 120 ≤ 150 meets the whole-command goal.
        const double views = all->second - core->second;
        // operator[] finds existing entries here, because Reporter fills cpu_ms under the same
        // names whenever it fills ms.
        const double cpu_all = reporter.cpu_ms[all->first], cpu_core = reporter.cpu_ms[core->first];
        std::printf("correlate-all painted %.1f ms (cpu %.1f), core run %.1f ms (cpu %.1f): the "
                    "views add %.1f ms (cpu %.1f; goal: no more than the core run, %s); whole "
                    "command goal 150 ms %s\n",
                    all->second, cpu_all, core->second, cpu_core, views, cpu_all - cpu_core,
                    views <= core->second ? "met" : "missed",
                    all->second <= 150 ? "met" : "missed");
    }
    benchmark::Shutdown();
    the_site.reset();
    return 0;
}
