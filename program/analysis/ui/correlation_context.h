// What the correlation page and the pair grid work on: the program-wide
// state they read and change, and the few operations of the window they
// need. Tests fill it with a synthetic group; the window with its own state.
#pragma once

#include "analysis/all_pairs.h"
#include "analysis/enhanced_run.h"
#include "analysis/run_result.h"
#include "base/colortable.h"
#include "base/seams.h"

#include <QString>
#include <functional>
#include <string>

namespace pelquor {

struct CorrelationContext {
    GroupState& g;
    CorrelationState& cs;
    PipeState& pipes;
    RunResult& result;  // the run's result: every view reads it
    AllPairsState& run; // result.run
    const UnitState& units;
    const LangTexts& texts;
    const ColorTable& colors;
    const Tmat_table& mat_table;
    Dialogs& dialogs;
    Progress& progress;
    std::function<std::string()> group_folder{}; // data folder + tree path + '/'
    std::function<int()> tolerance{};            // percent, settings
    std::function<bool()> imperial{};
    // Window operations; unset ones are skipped.
    std::function<void()> save_group{};
    std::function<void()> reload_group{};
    std::function<void(const std::string& text)> status{}; // empty: normal status line
    std::function<void()> show_page{};                     // the analysis tab and this page
    std::function<void()> show_analysis_tab{};             // only make the tab visible
    std::function<void(bool)> busy{};                      // refuse other commands meanwhile
    std::function<void(int result)> highlight_single{};    // the pair on the map
    std::function<void(int item)> show_method_item{};      // bsSkinRadioGroup3, without its click
    // The enhanced analysis's result of the open pair.
    EnhancedPair enhanced_pair{};
    bool enhanced_on() const { return g.corr_log_set.c_enhanced == 1; }

    // The inputs in force now, as a result records them.
    ResultInputs inputs_now() const {
        return result_inputs(g, group_folder ? group_folder() : "",
                             static_cast<int>(cs.filter_kind), cs.mask_on, cs.mask_lo, cs.mask_hi,
                             imperial ? imperial() : false);
    }
    // An input may have changed: a result made from others is shown outdated
    // everywhere at once.
    void check_result() { result.check(inputs_now()); }

    RunEnv run_env() {
        pipes.tolerance = tolerance ? tolerance() : pipes.tolerance;
        return RunEnv{g,
                      cs,
                      pipes,
                      run,
                      units,
                      texts,
                      group_folder ? group_folder() : "",
                      imperial ? imperial() : false};
    }
    int logger_count() const { return g.corr_log_set.count; }
    // 1 <= a != b <= count: the pair can be correlated.
    bool pair_valid(int a, int b) const {
        const int n = logger_count();
        return a >= 1 && b >= 1 && a != b && a <= n && b <= n && n <= max_loggers;
    }
    bool current_pair_valid() const { return pair_valid(run.cur_log1, run.cur_log2); }
};

// Runs f, turning the failures it may throw into an error box; false then.
template <class F> bool guarded(Dialogs& d, F&& f);

} // namespace pelquor

#include "base/ini_file.h"
#include "groups/group_file.h"
#include "recordings/recording.h"

namespace pelquor {

template <class F> bool guarded(Dialogs& d, F&& f) {
    try {
        f();
        return true;
    } catch (const RecordingError& e) {
        d.error(e.what());
    } catch (const GroupFileError& e) {
        d.error(e.what());
    } catch (const ConversionError& e) {
        d.error(e.message);
    } catch (const std::exception& e) {
        d.error(e.what());
    }
    return false;
}

} // namespace pelquor
