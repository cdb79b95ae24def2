/*
 * Plain helpers over the group model: the sample rate of a recording range, the enumeration of
 * logger pairs, the full initialisation and partial reset of corr_log_set, the mapping of the
 * method selector to c_mode and c_enhanced, the clearing of pair results, and the lookup of a
 * comment by ID.
 */
#include "groups/group_model.h"

namespace pelquor {

int32_t sample_rate_of_range(int32_t range_mode) {
    // Values outside 0..30 fall back to the range-0 rate, which also keeps the shift defined. For
    // example, range 3 gives 6554 >> 3 = 819.
    if (range_mode < 0 || range_mode > 30)
        return 6554;
    return 6554 >> range_mode;
}

int pair_count(int n) {
    // For example, 4 loggers give 4 * 3 / 2 = 6 pairs.
    return n < 2 ? 0 : n * (n - 1) / 2;
}

// This counts pairs in the documented order; pair_slots(4, 3) is (1, 4). A k outside
// 1..pair_count(n) returns {0, 0}.
PairSlots pair_slots(int n, int k) {
    int idx = 0;
    for (int a = 1; a < n; ++a)
        for (int b = a + 1; b <= n; ++b)
            if (++idx == k)
                return {a, b};
    return {};
}

void corr_log_set_init(GroupState& g) {
    auto& s = g.corr_log_set;
    s.pipes_count = 0;
    s.actual_pipe = 0;
    s.comment.clear();
    s.sync_time = 0;
    s.read_time = 0;
    s.start = 2;
    s.stop = 4;
    s.tree_path.clear();
    s.count = 0;
    s.akt_block = 0;
    s.meas_delta = 60;
    s.meas_mode = 0;
    s.blocks = 10;
    s.interval = 30;
    s.radio_on = 0;
    s.radio_off = 0;
    s.radio_days = 0;
    s.picture_name.clear();
    s.dev_type = family_corr;
    for (int n = 1; n <= max_loggers; ++n) {
        auto& l = s.corr_log[n];
        l.ID = 0;
        l.comment.clear();
        l.file_name.clear();
        l.timer = 0;
        l.read_time = 0;
        l.min_level = 0;
        l.min_frequency = 0;
        l.min_esa = 0;
        l.min_color = color_grey;
        l.level = 0;
        l.frequency = 0;
        l.esa = 0;
        l.color = color_grey;
        l.longitude.clear();
        l.latitude.clear();
        l.x_c = 0;
        l.y_c = 0;
    }
    for (int i = 1; i <= max_pipes; ++i) {
        auto& p = s.pipes[i];
        p.length = 0;
        p.log1 = 0;
        p.log2 = 0;
        p.sections = 0;
        for (int k = 1; k <= max_sections; ++k) {
            auto& sec = p.pipe[k];
            sec.length = 0;
            sec.diameter.clear();
            sec.material.clear();
            sec.vel = 0;
            sec.man = false;
            sec.li = 0;
            sec.len = 0;
        }
    }
}

void reset_logger_model(GroupState& g) {
    // Only the schedule and the ID, comment and file name of each slot are cleared; pipes,
    // positions and the radio settings are kept.
    auto& s = g.corr_log_set;
    s.comment.clear();
    s.count = 0;
    s.start = 0;
    s.stop = 0;
    s.sync_time = 0;
    s.read_time = 0;
    s.akt_block = 0;
    s.meas_delta = 0;
    s.meas_mode = 1;
    for (int n = 1; n <= max_loggers; ++n) {
        s.corr_log[n].ID = 0;
        s.corr_log[n].comment.clear();
        s.corr_log[n].file_name.clear();
    }
}

int method_item(const Tcorr_log_set& s) {
    return s.c_enhanced == 1 ? 2 : s.c_mode;
}

void set_method_item(Tcorr_log_set& s, int item) {
    s.c_enhanced = item == 2 ? 1 : 0;
    if (item != 2)
        s.c_mode = item;
}

void reset_correlations(GroupState& g) {
    auto& s = g.corr_log_set;
    // The slot after the last pipe holds a chain's composite pipe; with 28 pipes it is slot 29,
    // the last one in the array.
    int spare = s.pipes_count + 1;
    if (spare >= 1 && spare < static_cast<int>(s.pipes.size())) {
        auto& p = s.pipes[spare];
        p.length = 0;
        p.log1 = 0;
        p.log2 = 0;
        p.sections = 0;
        p.multi_sec = 0;
    }
    for (int k = 1; k <= max_pairs; ++k)
        g.corr_comb[k] = Tcorr_comb{};
}

void init_pipes(GroupState& g) {
    g.corr_log_set.pipes_count = 0;
    g.corr_log_set.actual_pipe = 0;
}

std::string get_logger_comment(const GroupState& g, int32_t id) {
    std::string result;
    const auto& s = g.corr_log_set;
    // When several slots share the ID, the last match wins; no match gives an empty string.
    for (int n = 1; n <= s.count && n <= max_loggers; ++n)
        if (s.corr_log[n].ID == id)
            result = s.corr_log[n].comment;
    return result;
}

} // namespace pelquor
