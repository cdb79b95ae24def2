// pelquor-cli levels and correlate: the level analysis and the all-pairs run
// of a group folder, with the program's own core code. Neither writes the group.
#include "analysis/all_pairs.h"
#include "analysis/enhanced_run.h"
#include "analysis/levels.h"
#include "analysis/verdict.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/language.h"
#include "base/settings.h"
#include "cli/cli.h"
#include "cli/json_out.h"
#include "groups/group_file.h"
#include "recordings/recording.h"

#include <iostream>
#include <memory>

namespace pelquor::cli {

namespace {

// The state objects the program owns, for one command.
struct Session {
    Settings settings;
    LangTexts texts;
    UnitState units;
    GroupState g;
    std::unique_ptr<CorrelationState> cs = std::make_unique<CorrelationState>();
    PipeState p;
    AllPairsState run;
    std::string folder; // group folder with '/'
};

// Settings of the home folder and the language texts of the config folder;
// the defaults when there are none.
void load_environment(Session& s, const Args& a) {
    // Settings are loaded first, because the language name and the length unit below both come
    // from them.
    Folders f = make_folders(a.home, a.shipped_config);
    load_ini(s.settings, f);
    std::string language = s.settings.language;
    load_language(s.texts, a.config, language);
    apply_unit_texts(s.units, s.settings.m_unit);
    // Pipe matching uses the tolerance chosen in the user's settings.
    s.p.tolerance = s.settings.tolerance;
}

// Loads the group as the program does: the group file, then the level
// analysis of every logger and the display of its quietest block.
bool load_group(Session& s, const std::string& dir) {
    std::string data_folder, tree_path;
    // The folder argument is split into the data folder and the group's tree path.
    split_group_dir(dir, data_folder, tree_path);
    LoadHooks hooks;
    // The hook runs while the group loads: first the level analysis of the folder, then the
    // display of logger slots 1 to count.
    hooks.level_analysis = [&](const std::string& folder) {
        audio_analysis(*s.cs, s.g, folder);
        for (int n = 1; n <= s.g.corr_log_set.count; ++n)
            display_wave(*s.cs, s.g, folder, n);
    };
    // Any result other than loaded is reported as a missing group file, and s.folder stays empty.
    if (load_logger_set(s.g, data_folder, tree_path, hooks) != LoadResult::loaded) {
        std::cerr << "No group file " << group_folder(data_folder, tree_path) + group_file_name
                  << "\n";
        return false;
    }
    s.folder = group_folder(data_folder, tree_path);
    return true;
}

int levels(const Args& a) {
    // DIR is read before guarded, so a missing argument raises UsageError outside the guarded
    // block.
    const std::string dir = a.arg(0, "DIR");
    return guarded([&] {
        Session s;
        load_environment(s, a);
        if (!load_group(s, dir))
            return exit_failed;
        auto out = nlohmann::ordered_json::array();
        const auto& set = s.g.corr_log_set;
        // There is one object per logger slot, 1-based up to count, each listing the levels of
        // blocks 1 to max_blocks.
        for (int n = 1; n <= set.count; ++n) {
            const Tcorr_log& l = set.corr_log[n];
            nlohmann::ordered_json o;
            o["slot"] = n;
            o["ID"] = l.ID;
            auto lv = nlohmann::ordered_json::array();
            for (int b = 1; b <= max_blocks; ++b)
                lv.push_back(l.audio_block[b].level);
            o["levels"] = lv;
            o["lowest_block"] = l.lowest_block;
            o["level"] = l.level;
            o["frequency"] = l.frequency;
            o["esa"] = l.esa;
            o["color"] = l.color;
            o["file_name"] = file_name_of(l.file_name);
            out.push_back(o);
        }
        std::cout << out.dump(2) << "\n";
        return exit_ok;
    });
}

const char* pipe_name(PipeKind k) {
    // Any other kind, PipeKind::none included, prints as "none".
    switch (k) {
    case PipeKind::direct:
        return "direct";
    case PipeKind::chain:
        return "chain";
    default:
        return "none";
    }
}

// "LO:HI" in Hz, 0 <= LO < HI.
Band parse_band(const std::string& text) {
    // "100:800" gives {100, 800}. "800:100", "100", "-5:10" and "0:2000000" are rejected. The cap
    // of 1000000 keeps both values within int32_t before the cast.
    const auto colon = text.find(':');
    long long lo = 0, hi = 0;
    if (colon == std::string::npos || !parse_int(text.substr(0, colon), lo) ||
        !parse_int(text.substr(colon + 1), hi) || lo < 0 || hi <= lo || hi > 1000000)
        throw UsageError{"--band wants LO:HI in Hz with 0 <= LO < HI, not '" + text + "'"};
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

// The site verdict: each place with its pipe, its loggers' IDs, the distance
// from the first of them, and the pairs (result numbers) for and against.
nlohmann::ordered_json verdict_json(const GroupState& g, const Verdict& v, const LangTexts& texts,
                                    const std::string& unit_length) {
    // Loggers are looked up by slot. Distances are rounded to two decimals (12.3456 becomes 12.35)
    // and the score to one.
    const auto id = [&](int32_t slot) { return g.corr_log_set.corr_log[slot].ID; };
    const auto place = [&](const LeakPlace& l) {
        nlohmann::ordered_json o;
        o["pipe"] = l.pipe;
        o["id_1"] = id(l.log1);
        o["id_2"] = id(l.log2);
        o["distance"] = std::round(l.distance * 100) / 100;
        o["length"] = std::round(l.length * 100) / 100;
        o["uncertainty"] = std::round(l.uncertainty * 100) / 100;
        o["confident"] = l.confident;
        o["score"] = std::round(l.score * 10) / 10;
        o["supporting"] = l.supporting;
        return o;
    };
    nlohmann::ordered_json j;
    j["pairs_used"] = v.pairs;
    j["found"] = v.found;
    if (v.found) {
        // The first leak's fields are merged into the top level of the object, and the rest go
        // under further_leaks. When nothing is found, neither appears.
        j.update(place(v.leaks.front()));
        auto more = nlohmann::ordered_json::array();
        for (size_t i = 1; i < v.leaks.size(); ++i)
            more.push_back(place(v.leaks[i]));
        j["further_leaks"] = more;
    }
    j["contradicting"] = v.contradicting;
    j["text"] = verdict_text(g, v, texts, unit_length);
    return j;
}

int correlate(const Args& a) {
    // Every option is checked before anything is loaded, so usage errors come out before any file
    // access.
    const std::string dir = a.arg(0, "DIR");
    std::optional<int> method;
    if (auto m = a.option("--method")) {
        if (*m == "MBC")
            method = c_mode_mbc;
        else if (*m == "ABC")
            method = c_mode_abc;
        else
            throw UsageError{"--method is MBC or ABC, not '" + *m + "'"};
    }
    std::optional<Band> band;
    if (auto b = a.option("--band"))
        band = parse_band(*b);
    std::optional<FilterKind> filter;
    if (auto f = a.option("--filter")) {
        if (*f == "bandpass")
            filter = FilterKind::bandpass;
        else if (*f == "notch")
            filter = FilterKind::notch;
        else
            throw UsageError{"--filter is bandpass or notch, not '" + *f + "'"};
    }
    const bool enhanced = a.flag("--enhanced");
    EnhancedOptions opt;
    opt.user_band = band;
    if (auto w = a.option("--weighting")) {
        if (!parse_weighting(*w, opt.weighting))
            throw UsageError{"--weighting is ML, SCOT, PHAT, Roth or none, not '" + *w + "'"};
    }
    opt.remove_tones = !a.flag("--keep-tones");
    if (auto t = a.option("--velocity-tolerance")) {
        long long pct = 0;
        if (!parse_int(*t, pct) || pct < 0 || pct > 50)
            throw UsageError{"--velocity-tolerance wants a whole percent 0 .. 50, not '" + *t +
                             "'"};
        // A whole percent becomes a fraction: 15 becomes 0.15.
        opt.velocity_tolerance = static_cast<double>(pct) / 100.0;
    }
    // These options only fill opt, which only the enhanced run uses, so they are refused without
    // --enhanced.
    if (!enhanced &&
        (a.flag("--keep-tones") || a.option("--weighting") || a.option("--velocity-tolerance")))
        throw UsageError{"--weighting, --keep-tones and --velocity-tolerance need --enhanced"};
    return guarded([&] {
        Session s;
        load_environment(s, a);
        if (!load_group(s, dir))
            return exit_failed;
        // The overrides change only the group in memory; nothing here saves it.
        if (method)
            s.g.corr_log_set.c_mode = *method;
        if (band) {
            s.g.filter1_li = band->li;
            s.g.filter1_re = band->re;
        }
        if (filter)
            s.cs->filter_kind = *filter;
        // The band saved in the group counts as the window counts it.
        if (!band)
            opt.user_band = enhanced_options_of(s.g).user_band;
        RunEnv env{s.g, *s.cs, s.p, s.run, s.units, s.texts, s.folder, s.settings.m_unit == 1};
        EnhancedRun er;
        // Only the enhanced path fills er; er.pairs is read below only when enhanced is set.
        const std::string message =
            enhanced ? correlate_all_enhanced(env, opt, er) : correlate_all(env);
        if (!message.empty())
            std::cerr << message << "\n";

        nlohmann::ordered_json j;
        j["sample_rate"] = s.g.sample_rate;
        j["filter1_li"] = s.g.filter1_li;
        j["filter1_re"] = s.g.filter1_re;
        j["method"] = enhanced ? "enhanced" : s.g.corr_log_set.c_mode == c_mode_mbc ? "MBC" : "ABC";
        auto pairs = nlohmann::ordered_json::array();
        const auto& set = s.g.corr_log_set;
        // Pair results are 1-based, and corr_index is one past the last one.
        for (int r = 1; r < s.run.corr_index; ++r) {
            const Tcorr_comb& c = s.g.corr_comb[r];
            const PairRun& pr = s.run.runs[r];
            nlohmann::ordered_json o;
            o["index"] = r;
            o["lo1_index"] = c.lo1_index;
            o["lo2_index"] = c.lo2_index;
            o["id_a"] = set.corr_log[c.lo1_index].ID;
            o["id_b"] = set.corr_log[c.lo2_index].ID;
            o["peak_index"] = pr.peak_index;
            o["dt"] = single_json(c.dt);
            o["q"] = single_json(pr.q);
            o["qf"] = c.qf;
            o["total_distance"] = single_json(c.total_distance);
            o["distance_a"] = single_json(c.distance_a);
            o["distance_a_string"] = c.distance_a_string;
            o["pos_status"] = pr.pos_status;
            o["pipe"] = pipe_name(pr.pipe);
            o["shift_clamped"] = pr.shift_clamped;
            o["shift_inconsistent"] = pr.shift_inconsistent;
            o["reason"] = not_correlated_reason(s.g, pr, s.texts);
            // The leak lies (enhanced) or may lie (MBC, ABC) beyond logger a or b.
            if (pr.outside == 1 || pr.outside == 2)
                o["outside"] = pr.outside == 1 ? "a" : "b";
            else
                o["outside"] = nullptr;
            if (enhanced) {
                const EnhancedPair& e = er.pairs[r];
                o["confidence"] = e.confidence;
                o["uncertainty_m"] = e.uncertainty;
                o["weighting"] = weighting_name(e.weighting);
                o["band"] = {{"li", e.band.li}, {"re", e.band.re}};
                if (e.prior)
                    o["prior_band"] = {{"li", e.prior->li}, {"re", e.prior->re}};
                else
                    o["prior_band"] = nullptr;
                o["tones_removed"] = e.tones_hz;
            }
            pairs.push_back(o);
        }
        j["pairs"] = pairs;
        // judge_site fills s.run.verdict, so it must run before verdict_json reads it.
        judge_site(s.g, s.run);
        j["verdict"] = verdict_json(s.g, s.run.verdict, s.texts, s.units.unit_length);
        j["results_order"] = results_order(s.g, s.run.corr_index);
        j["shift_warning"] = s.run.shift_warning;
        j["shift_inconsistent_warning"] = s.run.shift_inconsistent_warning;
        std::cout << j.dump(2) << "\n";
        return exit_ok;
    });
}

// The registrars are namespace-scope statics that enter the command table before main runs; the
// second field lists the options that take a value.
CommandRegistrar levels_cmd("levels", {"DIR", {}, levels});
CommandRegistrar
    correlate_cmd("correlate",
                  {"DIR [--method MBC|ABC] [--band LO:HI] [--filter bandpass|notch] [--enhanced "
                   "[--weighting ML|SCOT|PHAT|Roth|none] [--keep-tones] "
                   "[--velocity-tolerance PCT]]",
                   {"--method", "--band", "--filter", "--weighting", "--velocity-tolerance"},
                   correlate});

} // namespace
} // namespace pelquor::cli
