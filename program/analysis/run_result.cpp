/*
 * Tracks whether a run's result, and separately the correlation page's pair, still match the
 * inputs in force. result_inputs turns the group, pipes, method, band, mask, units and the
 * recordings on disk into one text per part; changed_parts compares two such sets, and follow
 * moves a status between current and outdated from that comparison. RunResult keeps the inputs
 * each result was made from, bumps generation_ on each change of the run's result or status and
 * notifies listeners; begin_run, finish_run and clear set the run's status, while check and
 * pair_opened re-follow it against new inputs.
 */
#include "analysis/run_result.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace pelquor {

namespace {

void put(std::ostringstream& o, const std::string& s) {
    // Length first, so that no two different texts ever run together the same way.
    o << s.size() << ':' << s << ';';
}

// The extension is compared lower-cased, so .WAV and .Wav count too.
bool is_recording(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".wav";
}

// The recordings of the folder as they lie there now: another night's read,
// an import or a replaced file changes this.
std::string recordings_of(const std::string& folder) {
    namespace fs = std::filesystem;
    // An empty folder gives an empty text, so no recordings are ever listed for it.
    if (folder.empty())
        return {};
    std::vector<std::string> items;
    std::error_code ec;
    // An error opening or advancing the folder ends the listing with what was gathered, without
    // throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code fe;
        if (!e.is_regular_file(fe) || !is_recording(e.path()))
            continue;
        const auto size = e.file_size(fe);
        const auto time = e.last_write_time(fe).time_since_epoch().count();
        std::ostringstream o;
        // Name, size and write time per file, so replacing a file with one of the same name still
        // changes the text.
        o << e.path().filename().string() << '|' << size << '|' << time;
        items.push_back(o.str());
    }
    // Sorted so that the directory's own listing order never changes the result.
    std::sort(items.begin(), items.end());
    std::ostringstream o;
    for (const std::string& s : items)
        put(o, s);
    return o.str();
}

} // namespace

// Pushes the parts in the enum's order, which changes_line relies on to index texts and fallbacks.
std::vector<InputPart> changed_parts(const ResultInputs& made, const ResultInputs& now) {
    std::vector<InputPart> parts;
    if (made.group != now.group)
        parts.push_back(InputPart::group);
    if (made.pipes != now.pipes)
        parts.push_back(InputPart::pipes);
    if (made.method != now.method)
        parts.push_back(InputPart::method);
    if (made.band != now.band)
        parts.push_back(InputPart::band);
    if (made.mask != now.mask)
        parts.push_back(InputPart::mask);
    if (made.units != now.units)
        parts.push_back(InputPart::units);
    if (made.recordings != now.recordings)
        parts.push_back(InputPart::recordings);
    return parts;
}

ResultInputs result_inputs(const GroupState& g, const std::string& folder, int filter_kind,
                           bool mask_on, int mask_lo, int mask_hi, bool imperial) {
    const Tcorr_log_set& s = g.corr_log_set;
    ResultInputs in;
    {
        std::ostringstream o;
        put(o, s.tree_path);
        o << s.count << ';' << g.sample_rate << ';';
        // Every slot up to max_loggers is written, not only the first count, so a logger left in
        // an unused slot still counts.
        for (int k = 1; k <= max_loggers; ++k) {
            const Tcorr_log& l = s.corr_log[static_cast<size_t>(k)];
            o << l.ID << ';';
            put(o, l.file_name);
        }
        in.group = o.str();
    }
    {
        std::ostringstream o;
        o << s.pipes_count << ';';
        for (int p = 1; p <= max_pipes; ++p) {
            const Ttotal_pipe& t = s.pipes[static_cast<size_t>(p)];
            // Slots with no sections and neither logger are skipped, so empty slots never make two
            // networks differ.
            if (t.sections <= 0 && t.log1 == 0 && t.log2 == 0)
                continue;
            o << 'p' << p << ':' << t.log1 << ',' << t.log2 << ',' << t.sections << ',' << t.length
              << ';';
            for (int k = 1; k <= std::clamp(t.sections, 0, max_sections); ++k) {
                const Tsection& c = t.pipe[static_cast<size_t>(k)];
                o << c.length << ',' << c.vel << ',' << c.man << ',';
                put(o, c.material);
                put(o, c.diameter);
            }
        }
        in.pipes = o.str();
    }
    {
        std::ostringstream o;
        o << s.c_mode << ';' << s.c_enhanced << ';';
        in.method = o.str();
    }
    {
        std::ostringstream o;
        o << g.filter1_li << ':' << g.filter1_re << ':' << filter_kind;
        in.band = o.str();
    }
    {
        std::ostringstream o;
        // With the mask off the text stays empty, whatever lo and hi hold.
        if (mask_on)
            o << mask_lo << ':' << mask_hi;
        in.mask = o.str();
    }
    in.units = imperial ? "imperial" : "metric";
    {
        std::ostringstream o;
        o << s.sync_time << ';' << s.read_time << ';' << s.meas_mode << ';';
        o << recordings_of(folder);
        in.recordings = o.str();
    }
    return in;
}

namespace {

std::string changes_line(const std::vector<InputPart>& changes, const LangTexts& texts) {
    // English names, in the order of InputPart, used when the language has no text for a part.
    static const char* fallback[] = {"group", "pipes", "method",    "band or filter",
                                     "mask",  "units", "recordings"};
    std::string s = texts(text_outdated);
    if (s.empty())
        s = "Outdated, changed since the run:";
    for (size_t i = 0; i < changes.size(); ++i) {
        const int k = static_cast<int>(changes[i]);
        std::string part = texts(text_changed_group + k);
        if (part.empty())
            part = fallback[k];
        s += (i == 0 ? " " : ", ") + part;
    }
    return s;
}

} // namespace

namespace {

// Follows one result's status to the inputs now; true when it changed.
bool follow(ResultStatus& status, const ResultInputs& made, std::vector<InputPart>& changes,
            const ResultInputs& now) {
    // A status of none stays none: there is no result to make outdated.
    if (status == ResultStatus::none)
        return false;
    std::vector<InputPart> parts = changed_parts(made, now);
    const ResultStatus next = parts.empty() ? ResultStatus::current : ResultStatus::outdated;
    // Reports no change when both status and changed parts match, so repeated checks with the same
    // inputs notify nobody; inputs edited back to the made ones return the status to current.
    if (next == status && parts == changes)
        return false;
    status = next;
    changes = std::move(parts);
    return true;
}

} // namespace

std::string RunResult::outdated_line(const LangTexts& texts) const {
    if (status_ != ResultStatus::outdated)
        return {};
    return changes_line(changes_, texts);
}

std::string RunResult::pair_outdated_line(const LangTexts& texts) const {
    if (pair_status_ != ResultStatus::outdated)
        return {};
    return changes_line(pair_changes_, texts);
}

void RunResult::pair_opened(const ResultInputs& inputs) {
    pair_made_from_ = inputs;
    pair_changes_.clear();
    // The pair starts current from exactly these inputs, whatever its earlier status was.
    pair_status_ = ResultStatus::current;
    // The inputs in force are known here: the run's result follows them too.
    if (follow(status_, made_from_, changes_, inputs))
        ++generation_;
    notify();
}

void RunResult::pair_closed() {
    // Closing when no pair is open neither clears nor notifies.
    if (pair_status_ == ResultStatus::none)
        return;
    pair_made_from_ = {};
    pair_changes_.clear();
    pair_status_ = ResultStatus::none;
    notify();
}

void RunResult::drop() {
    // Only the working data is reset; made_from_ and status_ are left for the caller to set.
    run.corr_index = 1;
    run.runs = {};
    run.curves = {};
    run.verdict = {};
    run.shift_warning.clear();
    run.shift_inconsistent_warning.clear();
    run.results_shown = false;
    enhanced = {};
    masked.fill(false);
    changes_.clear();
}

void RunResult::begin_run() {
    drop();
    // While the run works, status none makes check() ignore the run's result; the views are told
    // only by finish_run.
    status_ = ResultStatus::none;
    ++generation_;
}

void RunResult::finish_run(const ResultInputs& inputs) {
    made_from_ = inputs;
    changes_.clear();
    status_ = ResultStatus::current;
    ++generation_;
    notify();
}

void RunResult::clear() {
    drop();
    made_from_ = {};
    status_ = ResultStatus::none;
    pair_made_from_ = {};
    pair_changes_.clear();
    pair_status_ = ResultStatus::none;
    ++generation_;
    notify();
}

bool RunResult::check(const ResultInputs& now) {
    const bool run_changed = follow(status_, made_from_, changes_, now);
    // Only the run's changes count in generation_; a change of the page's pair alone notifies
    // without bumping it.
    if (run_changed)
        ++generation_;
    const bool pair_changed = follow(pair_status_, pair_made_from_, pair_changes_, now);
    if (run_changed || pair_changed)
        notify();
    return run_changed || pair_changed;
}

int RunResult::subscribe(Listener f) {
    // Ids start at 1 and only grow, so an id is never handed out twice.
    const int id = next_id_++;
    listeners_.emplace_back(id, std::move(f));
    return id;
}

void RunResult::unsubscribe(int id) {
    // An id that is not subscribed leaves the list unchanged.
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void RunResult::notify() const {
    // A listener may subscribe or unsubscribe others: walk a copy.
    const auto copy = listeners_;
    // A listener removed during this pass is still called once from the copy; empty functions are
    // skipped.
    for (const auto& [id, f] : copy)
        if (f)
            f();
}

} // namespace pelquor
