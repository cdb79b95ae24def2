// The one owner of a run's result: the pairs, their curves and distances,
// quality and "beyond", the site verdict, the enhanced analysis's pairs and
// which results the mask shaped, together with the inputs they were made
// from. It lives with the open group; every view (results list, pair grid,
// verdict line, correlation page, map, report, command line) reads from it and
// is told when it changes. The working arrays of a run (corr_comb, the
// correlation state) are filled by the run; the owner knows whether what they
// hold still belongs to the inputs in force.
#pragma once

#include "analysis/all_pairs.h"
#include "analysis/enhanced_run.h"
#include "base/language.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace pelquor {

// Texts of an outdated result.
constexpr int text_outdated = 950;        // "Outdated, changed since the run:"
constexpr int text_changed_group = 951;   // the parts that can change, 951 .. 957
constexpr int text_correlate_again = 958; // "Correlate again"
constexpr int text_outdated_print = 959;  // the report refuses an outdated result

// Every input a result is made from, each part as a text that changes
// whenever the part does. Equal inputs give equal results.
struct ResultInputs {
    std::string group; // tree path and the loggers in their slots
    std::string
        pipes; // every pipe with its sections: lengths, materials, diameters, velocities, by hand
    std::string method;     // MBC / ABC / enhanced and the enhanced options
    std::string band;       // band and filter kind
    std::string mask;       // the lags left out
    std::string units;      // metric or imperial
    std::string recordings; // names, sizes and times of the recordings used

    bool operator==(const ResultInputs&) const = default;
};

enum class InputPart { group, pipes, method, band, mask, units, recordings };

// The parts in which two sets of inputs differ, in the order above.
std::vector<InputPart> changed_parts(const ResultInputs& made, const ResultInputs& now);

// What the inputs of a group are now. folder: the group's data folder, whose
// recordings are named by the loggers' file names; empty: no recordings.
// mask_on/lo/hi: the lags the page leaves out; imperial: m_unit 1.
ResultInputs result_inputs(const GroupState& g, const std::string& folder, int filter_kind,
                           bool mask_on, int mask_lo, int mask_hi, bool imperial);

enum class ResultStatus {
    none,     // no result: nothing run since the group was opened
    current,  // made from the inputs in force
    outdated, // an input changed since: shown greyed, never printed as current
};

class RunResult {
  public:
    // Working storage of the run and what it leaves for the views.
    AllPairsState run;
    EnhancedRun enhanced;
    // Results computed while the mask was on.
    std::array<bool, max_pairs + 1> masked{};

    ResultStatus status() const { return status_; }
    bool current() const { return status_ == ResultStatus::current; }
    bool outdated() const { return status_ == ResultStatus::outdated; }
    const ResultInputs& made_from() const { return made_from_; }
    // The parts changed since the run (outdated only).
    const std::vector<InputPart>& changes() const { return changes_; }
    // "Outdated, changed since the run: pipes, band" (outdated only).
    std::string outdated_line(const LangTexts& texts) const;

    // A run starts: the previous result is gone; the run fills run/enhanced.
    void begin_run();
    // The run has finished on these inputs; the views are told.
    void finish_run(const ResultInputs& inputs);
    // Another group, or the group's loggers changed: the result is gone,
    // verdict included. The views are told.
    void clear();
    // The inputs now in force: a result made from other inputs becomes
    // outdated (the views are told once); one made from these stays current,
    // also when an edit was undone. Returns whether the status changed.
    bool check(const ResultInputs& now);

    // The pair the correlation page shows is a result of its own, made from
    // the inputs in force when it was opened; check() follows it as well.
    void pair_opened(const ResultInputs& inputs);
    void pair_closed();
    bool pair_open() const { return pair_status_ != ResultStatus::none; }
    bool pair_outdated() const { return pair_status_ == ResultStatus::outdated; }
    // "Outdated, changed since the run: pipes" of the page's pair.
    std::string pair_outdated_line(const LangTexts& texts) const;

    // Counts the changes of the run's result and its status (not of the
    // page's pair): a view that shows only the run compares it.
    int generation() const { return generation_; }

    // Called on every change of the result or its status.
    using Listener = std::function<void()>;
    int subscribe(Listener f);
    void unsubscribe(int id);
    void notify() const;

  private:
    ResultStatus status_ = ResultStatus::none;
    int generation_ = 0;
    ResultInputs made_from_;
    std::vector<InputPart> changes_;
    ResultStatus pair_status_ = ResultStatus::none;
    ResultInputs pair_made_from_;
    std::vector<InputPart> pair_changes_;
    std::vector<std::pair<int, Listener>> listeners_;
    int next_id_ = 1;
    void drop();
};

} // namespace pelquor
