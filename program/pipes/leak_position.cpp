/*
 * Places the current pipe's sections on the correlation's lag axis and turns a lag into a distance
 * from end A. It also finds the pipe between two loggers, either stored directly or built from a
 * chain of pipes, deletes pipes and builds the section list. g.corr_log_set.actual_pipe selects
 * the current pipe, and PipeState holds the stretches, the fault and the mappable flag derived
 * from it. The usual order is find_pair_pipe (through check4pipe, or look4tree and
 * create_new_multi_pipe), each of which ends in pipeseclist_refresh. Then come update_end_margin
 * and calc_distance, which read the stretches that refresh wrote.
 */
#include "pipes/leak_position.h"

#include "base/numbers.h"

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

// Longest stretch sum we accept; far beyond any lag axis, well inside int32.
constexpr long long max_span = 1000000000;

// Slots are 1-based, so slot 0 and any index past the vector give nullptr rather than a pipe.
Ttotal_pipe* pipe_slot(GroupState& g, int32_t inx) {
    auto& pipes = g.corr_log_set.pipes;
    if (inx < 1 || inx >= static_cast<int32_t>(pipes.size()))
        return nullptr;
    return &pipes[inx];
}

// Clamps a stored count so that a bad value cannot drive the section loops below 1 or past
// max_sections.
int section_count(const Ttotal_pipe& pipe) {
    return std::clamp(pipe.sections, 0, max_sections);
}

} // namespace

const Ttotal_pipe* current_pipe(const GroupState& g) {
    const auto& pipes = g.corr_log_set.pipes;
    const int32_t inx = g.corr_log_set.actual_pipe;
    if (inx < 1 || inx >= static_cast<int32_t>(pipes.size()))
        return nullptr;
    return &pipes[inx];
}

std::string decimal_correct(double value) {
    return fixed_text(value, 1);
}

namespace {

// fill_text reads args before they are moved into the state. The number and the args let
// pipe_fault_text render the same reason in another language.
void set_fault(PipeState& p, int n, std::vector<std::string> args, const char* english) {
    p.pipe_fault = fill_text(english, args);
    p.pipe_fault_no = n;
    p.pipe_fault_args = std::move(args);
}

} // namespace

// Falls back to the stored English text when the fault has no number or the language file has no
// text for it.
std::string pipe_fault_text(const PipeState& p, const LangTexts& texts) {
    if (p.pipe_fault_no == 0 || texts(p.pipe_fault_no).empty())
        return p.pipe_fault;
    return fill_text(texts, p.pipe_fault_no, p.pipe_fault_args);
}

// mappable is cleared before the early return, so a missing pipe never stays mappable from an
// earlier pair.
void pipeseclist_refresh(GroupState& g, PipeState& p) {
    p.mappable = false;
    Ttotal_pipe* pipe = pipe_slot(g, g.corr_log_set.actual_pipe);
    if (!pipe)
        return;
    p.pipe_fault.clear();
    p.pipe_fault_no = 0;
    p.pipe_fault_args.clear();
    // This is a reference to p.pipe_fault, so each fault.empty() check below sees faults set
    // earlier in this call; the first fault found is the one kept.
    const std::string& fault = p.pipe_fault;
    if (pipe->sections < 0 || pipe->sections > max_sections)
        set_fault(p, 634, {std::to_string(pipe->sections), std::to_string(max_sections)},
                  "The pipe has %1 sections, more than the %2 a pipe holds: no leak position.");
    // step is the number of milliseconds in fft_half samples. For example, fft_half 8192 at 4096
    // Hz gives step 2000. A rate of zero or less gives 0, which blocks every stretch.
    const long long step = g.sample_rate > 0 ? 1000LL * p.fft_half / g.sample_rate : 0;
    if (fault.empty() && step <= 0)
        set_fault(p, 635, {std::to_string(g.sample_rate)},
                  "Sample rate %1 Hz cannot be mapped onto the lag axis: no leak position.");
    long long span = 0;
    const int n = section_count(*pipe);
    // Every section gets li and len even after a fault, so the list stays consistent; failed
    // sections get a zero stretch.
    for (int j = 1; j <= n; ++j) {
        Tsection& s = pipe->pipe[j];
        long long len = 0;
        if (s.vel <= 0) {
            if (fault.empty())
                set_fault(p, 636, {std::to_string(j), std::to_string(s.vel)},
                          "Section %1 has no sound velocity (%2): no leak position.");
        } else if (step > 0) {
            // Travel time in whole milliseconds. For example, 100 m at 1250 m/s gives 80, and with
            // fft_len 16384 and step 2000 the stretch is 80*16384/2000 = 655 lags.
            const long double t = std::trunc(static_cast<long double>(s.length) / s.vel * 1000.0L);
            if (!std::isfinite(static_cast<double>(t)) || t < 0 ||
                t * p.fft_len / step > static_cast<long double>(max_span)) {
                if (fault.empty())
                    set_fault(p, 637, {std::to_string(j), decimal_correct(s.length)},
                              "Section %1 has an unusable length (%2): no leak position.");
            } else {
                // Below 1 ms of travel the stretch is empty; the position
                // rule only reaches it at the pipe's first lag.
                len = static_cast<long long>(t) * p.fft_len / step;
            }
        }
        // Keeps the running sum within max_span, so span, li and len all fit int32. The section
        // that would overflow gets a zero stretch.
        if (span + len > max_span) {
            if (fault.empty())
                set_fault(p, 624, {},
                          "The pipe is too long to map onto the lag axis: no leak position.");
            len = 0;
        }
        s.li = static_cast<int32_t>(span);
        s.len = static_cast<int32_t>(len);
        span += len;
    }
    // pipe_lo centres the pipe in the lag window. For example, fft_len 16384 and span 655 give
    // (16384-655)/2 = 7864.
    p.pipe_span = static_cast<int32_t>(span);
    p.pipe_lo = (p.fft_len - p.pipe_span) / 2;
    p.mappable = fault.empty();
}

// For example, tolerance 10 and a stretch sum of 655 give an end margin of 65 lags on either side
// of each end.
void update_end_margin(const GroupState& g, PipeState& p) {
    const Ttotal_pipe* pipe = current_pipe(g);
    if (!pipe)
        return;
    long long sum = 0;
    for (int j = 1; j <= section_count(*pipe); ++j)
        sum += pipe->pipe[j].len;
    p.end_margin = static_cast<int32_t>(std::clamp(p.tolerance * sum / 100, -max_span, max_span));
}

// lo and hi are the lags of end A and end B, placed symmetrically around fft_len/2. The loop adds
// the full length of each section lying wholly before pos and interpolates inside the section that
// contains it.
float get_distance_A(const GroupState& g, PipeState& p, int32_t pos, int32_t peak_index) {
    const Ttotal_pipe* pipe = current_pipe(g);
    if (!pipe || !p.mappable) {
        p.pos_status = pos_none;
        return 0;
    }
    const long long lo = (static_cast<long long>(p.fft_len) - p.pipe_span) / 2;
    const long long hi = (static_cast<long long>(p.fft_len) + p.pipe_span) / 2;
    double sum = 0;
    double part = 0;
    bool found = false;
    for (int j = 1; j <= section_count(*pipe); ++j) {
        const Tsection& s = pipe->pipe[j];
        const long long start = lo + s.li;
        const long long end = lo + s.li + s.len;
        // The first section that contains pos wins. On a shared boundary that is the earlier
        // section, with part equal to its full length, so the distance is the same either way.
        if (start <= pos && pos <= end) {
            // An empty stretch is reached only at its start.
            part = s.len > 0
                       ? static_cast<double>(s.length) * static_cast<double>(pos - start) / s.len
                       : 0.0;
            found = true;
            break;
        }
        if (pos > end)
            sum += s.length;
    }
    // The end zones are tested on peak_index, not on pos, and they override pos_inside. An
    // end_margin of 0 never gives an end zone, because the inequalities are strict.
    const long long m = p.end_margin;
    const bool end_zone = (lo - m < peak_index && peak_index < lo + m) ||
                          (hi - m < peak_index && peak_index < hi + m);
    p.pos_status = end_zone ? pos_end_zone : found ? pos_inside : pos_none;
    return static_cast<float>(sum + part);
}

void calc_distance(const GroupState& g, PipeState& p, const UnitState& units,
                   const LangTexts& texts, int32_t marker_index, int32_t peak_index, float pair_q,
                   std::string& status_text) {
    const Ttotal_pipe* pipe = current_pipe(g);
    // Without a current pipe, dist_a keeps its old value; only the texts below change.
    if (g.corr_log_set.actual_pipe == 0 || !pipe)
        p.pos_status = pos_none;
    else
        p.dist_a = get_distance_A(g, p, marker_index, peak_index);

    // status_text is left untouched when there is neither a fault nor a valid pipe with pair_q
    // above 60.
    if (p.pos_status == pos_none) {
        p.dist_a_text = "xxx";
        p.dist_b_text = "xxx";
        p.labels_shown = false;
        if (!p.pipe_fault.empty())
            status_text = pipe_fault_text(p, texts);
        else if (p.pipe_valid && pair_q > 60)
            status_text = texts(text_outside_pipe);
        return;
    }
    // dist_b is measured from the other end. For example, a 250 m pipe with dist_a 100 shows
    // "150.0" plus the length unit.
    const float length = pipe ? pipe->length : 0.0f;
    p.dist_a_text = decimal_correct(p.dist_a) + units.unit_length;
    p.dist_b_text = decimal_correct(length - p.dist_a) + units.unit_length;
    p.labels_shown = true;
    if (p.pos_status == pos_end_zone)
        status_text = texts(text_end_zone);
}

// Every flag of the previous pair is reset first, so a failed lookup leaves no current pipe. The
// first pipe in index order joining the loggers in either direction wins.
bool check4pipe(GroupState& g, PipeState& p, int32_t log1, int32_t log2) {
    auto& set = g.corr_log_set;
    set.actual_pipe = 0;
    p.pipe_valid = false;
    p.mappable = false;
    p.pipe_fault.clear();
    const int count = std::clamp(set.pipes_count, 0, max_pipes);
    for (int i = 1; i <= count; ++i) {
        const Ttotal_pipe& pipe = set.pipes[i];
        if ((pipe.log1 == log1 && pipe.log2 == log2) || (pipe.log1 == log2 && pipe.log2 == log1)) {
            p.pair_a = pipe.log1;
            p.pair_b = pipe.log2;
            set.actual_pipe = i;
            p.pipe_valid = true;
            pipeseclist_refresh(g, p);
            return true;
        }
    }
    return false;
}

// Breadth-first search over plain pipes; composite pipes (multi_sec non-zero) are skipped. A pipe
// marked used is never taken again, so each pipe adds at most one path, and count+2 slots always
// hold them with slot 1 as the root. Paths are expanded in creation order with non-decreasing
// length, so the first path to reach log2 has the fewest pipes. depth stays below
// max_path_loggers, so a path holds at most that many loggers.
int look4tree(GroupState& g, PipeState& p, int32_t log1, int32_t log2) {
    auto& set = g.corr_log_set;
    const int count = std::clamp(set.pipes_count, 0, max_pipes);
    p.chain_count = 0;
    for (int i = 1; i <= count; ++i)
        set.pipes[i].used = false;
    // Each pipe adds at most one path, so the paths of a network of 28 pipes
    // always fit. Path k holds its loggers in [1 .. plen[k]].
    using Path = std::array<int32_t, max_path_loggers + 1>;
    std::vector<Path> paths(static_cast<size_t>(count) + 2);
    std::vector<int> plen(paths.size(), 0);
    paths[1][1] = log1;
    plen[1] = 1;
    int npaths = 1;
    int current = 1;
    int depth = 1;
    int found = 0;
    while (!found && depth < max_path_loggers && current <= npaths) {
        const int32_t x = paths[static_cast<size_t>(current)][static_cast<size_t>(depth)];
        for (int i = 1; i <= count && !found; ++i) {
            Ttotal_pipe& pipe = set.pipes[i];
            if (pipe.used || pipe.multi_sec != 0)
                continue;
            int32_t other;
            if (pipe.log1 == x)
                other = pipe.log2;
            else if (pipe.log2 == x)
                other = pipe.log1;
            else
                continue;
            ++npaths;
            auto& added = paths[static_cast<size_t>(npaths)];
            added = paths[static_cast<size_t>(current)];
            added[static_cast<size_t>(depth + 1)] = other;
            plen[static_cast<size_t>(npaths)] = depth + 1;
            pipe.used = true;
            if (other == log2)
                found = npaths;
        }
        if (found)
            break;
        ++current;
        // No path is left to expand: the network reachable from log1 is exhausted.
        if (current > npaths)
            break;
        depth = plen[static_cast<size_t>(current)];
    }
    if (!found)
        return 0;
    const auto& path = paths[static_cast<size_t>(found)];
    // A path of at most max_path_loggers loggers gives at most 7 pipes, so chain[1..chain_count]
    // fits the array.
    p.chain_count = plen[static_cast<size_t>(found)] - 1;
    for (int k = 1; k <= p.chain_count; ++k) {
        p.chain[k] = 0;
        // When several pipes join the same two loggers, the last one in index order is kept.
        for (int i = 1; i <= count; ++i) {
            const Ttotal_pipe& pipe = set.pipes[i];
            if ((pipe.log1 == path[k] && pipe.log2 == path[k + 1]) ||
                (pipe.log2 == path[k] && pipe.log1 == path[k + 1]))
                p.chain[k] = i;
        }
    }
    return 1;
}

// All sections are counted before any are copied, so a refused chain leaves only the cleared
// length and count in the target slot.
bool create_new_multi_pipe(GroupState& g, PipeState& p) {
    auto& set = g.corr_log_set;
    Ttotal_pipe* target = pipe_slot(g, set.actual_pipe);
    if (!target)
        return false;
    int total = 0;
    for (int k = 1; k <= p.chain_count; ++k) {
        const Ttotal_pipe* q = pipe_slot(g, p.chain[k]);
        total += q ? section_count(*q) : 0;
    }
    target->length = 0;
    target->sections = 0;
    if (total > max_sections) {
        target->multi_sec = 0;
        set.actual_pipe = 0;
        p.pipe_valid = false;
        p.mappable = false;
        set_fault(p, 634, {std::to_string(total), std::to_string(max_sections)},
                  "The pipe has %1 sections, more than the %2 a pipe holds: no leak position.");
        return false;
    }
    target->multi_sec = 1;
    // The walk starts at the target's log1. A pipe whose log1 is the current logger is copied
    // forward; otherwise its sections are copied in reverse. For example, with pipes 1→2 and 3→2
    // and a target starting at 1, the second pipe is reversed and the walk ends at 3.
    int32_t at = target->log1;
    int n = 0;
    for (int k = 1; k <= p.chain_count; ++k) {
        const Ttotal_pipe* q = pipe_slot(g, p.chain[k]);
        if (!q)
            continue;
        const int m = section_count(*q);
        const bool forward = q->log1 == at;
        for (int j = 1; j <= m; ++j) {
            Tsection s = q->pipe[forward ? j : m + 1 - j];
            s.sec_inx = p.chain[k];
            target->length += s.length;
            target->pipe[++n] = s;
        }
        at = forward ? q->log2 : q->log1;
    }
    target->sections = n;
    p.pipe_valid = true;
    pipeseclist_refresh(g, p);
    return true;
}

// A direct pipe swaps a and b into its stored order. A chain leaves them as the caller gave them,
// and the composite runs from a to b.
PipeKind find_pair_pipe(GroupState& g, PipeState& p, int32_t& a, int32_t& b) {
    if (check4pipe(g, p, a, b)) {
        a = p.pair_a;
        b = p.pair_b;
        return PipeKind::direct;
    }
    auto& set = g.corr_log_set;
    if (look4tree(g, p, a, b) == 0) {
        p.pipe_valid = false;
        set.actual_pipe = 0;
        return PipeKind::none;
    }
    // The composite goes into the slot just past the ordinary pipes, outside the 1..pipes_count
    // range that check4pipe and look4tree scan.
    set.actual_pipe = std::clamp(set.pipes_count, 0, max_pipes) + 1;
    Ttotal_pipe& spare = set.pipes[set.actual_pipe];
    spare.log1 = a;
    spare.log2 = b;
    return create_new_multi_pipe(g, p) ? PipeKind::chain : PipeKind::none;
}

SaveResult delete_pipe(GroupState& g, PipeState& p, int32_t inx, const std::string& data_folder,
                       std::string* error) {
    auto& set = g.corr_log_set;
    const int count = std::clamp(set.pipes_count, 0, max_pipes);
    // Later pipes move down one slot. The vacated last slot gets its length, loggers and section
    // count cleared, and the current pipe becomes the new last one, or 0 when none remain. An
    // index out of range changes nothing, but the group is still saved.
    if (inx >= 1 && inx <= count) {
        for (int i = inx; i < count; ++i)
            set.pipes[i] = set.pipes[i + 1];
        Ttotal_pipe& freed = set.pipes[count];
        freed.length = 0;
        freed.log1 = 0;
        freed.log2 = 0;
        freed.sections = 0;
        set.pipes_count = count - 1;
        set.actual_pipe = set.pipes_count;
        p.mappable = false;
    }
    return corr_log_set_save_ini(g, data_folder, error);
}

SectionList section_list(const GroupState& g, const PipeState& p, const Tmat_table& table,
                         const UnitState& units, const LangTexts& texts) {
    SectionList list;
    const Ttotal_pipe* pipe = current_pipe(g);
    if (!pipe || g.corr_log_set.actual_pipe == 0)
        return list;
    list.visible = true;
    for (int j = 1; j <= section_count(*pipe); ++j) {
        const Tsection& s = pipe->pipe[j];
        SectionColumn c;
        c.heading = texts(text_section) + " " + std::to_string(j);
        c.length = decimal_correct(s.length) + units.unit_length;
        // A hand-entered section carries a blank diameter (empty after a load).
        const bool blank = s.diameter.empty() || s.diameter == " ";
        c.diameter = blank ? std::string(" ") : "DN" + s.diameter + units.unit_diameter;
        c.material = material_display_name(table, s.material);
        c.velocity = std::to_string(s.vel) + units.unit_velocity;
        c.material_number = get_mat_index(table, s.material);
        list.columns.push_back(std::move(c));
    }
    if (p.pipe_valid)
        list.total =
            texts(text_total_length) + ": " + decimal_correct(pipe->length) + units.unit_length;
    return list;
}

} // namespace pelquor
