/*
 * Runs the enhanced analysis for every logger pair of a group, or for one chosen pair, and writes
 * the results into the shared correlation, position and run state. Each pair becomes a Job holding
 * its CrossAverage, prior band and lag window. accumulate then fills all the averages in one pass
 * over the blocks. After that, finish turns each average into a curve and a position, and store
 * records the pair. The order matters: finish reads averages that accumulate filled, and store
 * reads env.cs and env.p fields that finish has just set for the same pair.
 */
#include "analysis/enhanced_run.h"

#include "analysis/coherence.h"
#include "analysis/signal_check.h"
#include "analysis/verdict.h"
#include "recordings/recording.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace pelquor {

namespace {

// The slot is clamped to 0 .. max_loggers before indexing, so a slot out of that range reads an
// edge entry.
const Tcorr_log& logger(const GroupState& g, int32_t slot) {
    return g.corr_log_set.corr_log[static_cast<size_t>(std::clamp(slot, 0, max_loggers))];
}

// The error_code overload reports a filesystem error as false rather than throwing.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The inherited PairBlockFlags are filled by pair_block_shift and read back per pair later. a/b
// can differ from loop_a/loop_b because find_pair_pipe may put the pair in the pipe's order.
struct Job : PairBlockFlags {
    int32_t a = 0, b = 0;           // as correlated
    int32_t loop_a = 0, loop_b = 0; // as the pair loop names them
    std::unique_ptr<CrossAverage> avg;
    std::optional<Band> prior;
    LagWindow win;
    bool windowed = false;
};

// Every job's blocks 10 down to 1 into its average. Each logger's recording
// of a block is read once, and each window of a block (logger, shift) is
// transformed once, two to a transform, its energy in the band taken once.
void accumulate(RunEnv& env, std::vector<Job>& jobs) {
    if (jobs.empty())
        return;
    const auto& set = env.g.corr_log_set;
    struct Key {
        int32_t slot;
        int shift;
    };
    struct Recording {
        std::vector<int16_t> samples;
        bool read = false, present = false, signal = false;
    };
    // One entry per clamped slot. Its read flag is cleared for every block, so each logger's file
    // for block s is read at most once per block whatever the number of pairs.
    std::vector<Recording> recordings(max_loggers + 1);
    std::vector<float> wa(fft_len), wb(fft_len);
    std::vector<std::vector<Tcomplex>> spectra;
    std::vector<double> energy;
    // Every job of a run analyses the same band: the first one's energies serve all.
    const CrossAverage& first = *jobs.front().avg;
    // block_number_of maps the loop index s to the block's number under the measuring mode.
    auto path = [&](int32_t slot, int s) {
        return env.group_folder +
               recording_file_name(logger(env.g, slot).ID, block_number_of(set.meas_mode, s));
    };
    auto recording = [&](int32_t slot, int s) -> const Recording& {
        Recording& r = recordings[static_cast<size_t>(std::clamp(slot, 0, max_loggers))];
        if (!r.read) {
            const std::string file = path(slot, s);
            // The buffer is zero-filled before reading. A missing file therefore leaves silence
            // with present false, and signal is only checked on a present file.
            r.samples.assign(wave_samples_len, 0);
            r.present = exists(file);
            if (r.present)
                read_recording(file, r.samples.data(), r.samples.size(), r.samples.size());
            r.signal = r.present &&
                       recording_has_signal(r.samples.data(), static_cast<int>(r.samples.size()));
            r.read = true;
        }
        return r;
    };
    // The window starts at skipped_samples minus the shift, so a positive shift takes earlier
    // samples. The index stays inside the buffer only while the shift from pair_block_shift lies
    // within skipped_samples and what is left after fft_len samples.
    auto read = [&](const Key& k, int s, std::vector<float>& w) {
        const std::vector<int16_t>& x = recording(k.slot, s).samples;
        for (int i = 0; i < fft_len; ++i)
            w[static_cast<size_t>(i)] = x[static_cast<size_t>(skipped_samples + i - k.shift)];
    };
    // Blocks are taken from max_blocks down to 1.
    for (int s = max_blocks; s >= 1; --s) {
        for (Recording& r : recordings)
            r.read = false;
        std::vector<Key> keys;
        // A linear search dedups (slot, shift) windows. A logger's window at shift 0 shared by
        // many pairs is transformed only once. The index of the existing or new key is returned.
        auto key = [&](Key k) {
            for (size_t i = 0; i < keys.size(); ++i)
                if (keys[i].slot == k.slot && keys[i].shift == k.shift)
                    return i;
            keys.push_back(k);
            return keys.size() - 1;
        };
        constexpr size_t none = static_cast<size_t>(-1);
        // none in the first position marks a job that skips this block.
        std::vector<std::pair<size_t, size_t>> use(jobs.size(), {none, none});
        for (size_t j = 0; j < jobs.size(); ++j) {
            Job& job = jobs[j];
            const Recording& ra = recording(job.a, s);
            const Recording& rb = recording(job.b, s);
            // A pair whose file is missing for either logger contributes nothing to this block.
            if (!ra.present || !rb.present)
                continue;
            int sh = 0;
            // pair_block_shift decides whether the block is used and yields B's shift sh. It may
            // also set the job's shift and no-signal flags.
            if (!pair_block_shift(env, job.a, job.b, s, ra.signal, rb.signal, job, sh))
                continue;
            use[j] = {key({job.a, 0}), key({job.b, sh})};
        }
        // No pair uses this block, so nothing is transformed.
        if (keys.empty())
            continue;
        // The spectra buffer only grows and is reused across blocks.
        if (spectra.size() < keys.size())
            spectra.resize(keys.size(), std::vector<Tcomplex>(fft_len));
        energy.assign(keys.size(), 0.0);
        // Windows go two to one complex transform. With an odd count the last transform gets
        // nullptr for its second input; for example, 5 keys give transforms (0,1), (2,3) and (4).
        for (size_t w = 0; w < keys.size(); w += 2) {
            const bool two = w + 1 < keys.size();
            read(keys[w], s, wa);
            if (two)
                read(keys[w + 1], s, wb);
            window_spectra(wa.data(), two ? wb.data() : nullptr, env.cs.plan, spectra[w].data(),
                           two ? spectra[w + 1].data() : nullptr);
        }
        // The first job's average measures every spectrum's energy. This holds because make_job
        // gives every job of a run the same band, the user's or wide_band.
        for (size_t w = 0; w < keys.size(); ++w)
            energy[w] = first.band_energy(spectra[w].data());
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (use[j].first == none)
                continue;
            const auto [ka, kb] = use[j];
            // add_block's result is ignored here; the number of counted blocks is read later
            // through blocks().
            jobs[j].avg->add_block(spectra[ka].data(), spectra[kb].data(), energy[ka], energy[kb]);
        }
    }
}

// The pair's curve into the correlation arrays, then its position.
EnhancedPair finish(RunEnv& env, const Job& job, const EnhancedOptions& opt,
                    std::vector<float>& curve, EnhancedCurve* level = nullptr) {
    CorrelationState& cs = env.cs;
    std::optional<LagWindow> mask;
    if (cs.mask_on)
        mask = LagWindow{std::min(cs.mask_lo, cs.mask_hi), std::max(cs.mask_lo, cs.mask_hi)};
    const EnhancedCurve c = enhanced_curve(*job.avg, opt.weighting, opt.remove_tones, job.win,
                                           cs.plan, curve, job.prior, mask);
    EnhancedPair r;
    // Requiring a positive peak also keeps the division in scale defined.
    r.correlated = c.correlated && c.peak_value > 0;
    r.weighting = opt.weighting;
    r.band = c.band;
    r.prior = job.prior;
    r.tones_hz = c.tones_hz;
    r.blocks_used = c.blocks_used;
    r.windowed = job.windowed;
    r.window = job.win;
    cs.blocks_used = c.blocks_used;
    cs.spectrum_block = 0;
    cs.status_text.clear();
    // The raw curve always replaces corr_sum, whether or not the pair correlated.
    std::copy(curve.begin(), curve.end(), cs.corr_sum.begin());
    // Uncorrelated: the normalised curve is zeroed, the peak and marker sit at fft_half (lag 0),
    // and the pair's q_list entry, valid for slots 1 .. q_list_len, is cleared.
    if (!r.correlated) {
        cs.correlated = false;
        std::fill(cs.corr_norm.begin(), cs.corr_norm.end(), 0.0f);
        cs.peak_index = cs.marker_index = fft_half;
        cs.delay_ms = 0;
        if (cs.q_slot > 0 && cs.q_slot <= q_list_len)
            cs.q_list[static_cast<size_t>(cs.q_slot)] = QEntry{};
    } else {
        r.confidence = c.confidence;
        r.confidence_class = c.confidence_class;
        cs.correlated = true;
        // scale maps the peak value onto norm_peak, so the peak lag of corr_norm equals norm_peak
        // and other lags keep their ratio to it.
        const auto scale = static_cast<float>(norm_peak / c.peak_value);
        // The masked lags show empty, as the classic methods show them.
        for (int k = 0; k < fft_len; ++k)
            cs.corr_norm[static_cast<size_t>(k)] = mask && k >= mask->lo && k <= mask->hi
                                                       ? 0.0f
                                                       : curve[static_cast<size_t>(k)] * scale;
        cs.peak_index = cs.marker_index = c.peak_index;
        cs.delay_ms = delay_ms(c.peak_index, env.g.sample_rate);
        if (cs.q_slot > 0 && cs.q_slot <= q_list_len)
            cs.q_list[static_cast<size_t>(cs.q_slot)] = {static_cast<float>(c.confidence),
                                                         cs.delay_ms};
    }
    if (env.p.pipe_valid)
        update_end_margin(env.g, env.p);
    // calc_distance gets r.confidence, which is 0 for an uncorrelated pair. It sets env.p's
    // distance and the status text.
    calc_distance(env.g, env.p, env.units, env.texts, cs.marker_index, cs.peak_index,
                  static_cast<float>(r.confidence), cs.status_text);
    const Ttotal_pipe* pipe = current_pipe(env.g);
    // The beyond-the-end check needs a lag window built from the pipe (windowed), because
    // outside_of compares the peak with the ends' lags.
    if (r.correlated && pipe && env.p.mappable && job.windowed && env.p.pos_status != pos_none) {
        r.outside = outside_of(*pipe, env.g.sample_rate, c.peak_index, opt.velocity_tolerance);
        if (r.outside != Outside::none) {
            // The noise enters the path at that end: its distance, and words.
            env.p.dist_a = r.outside == Outside::a ? 0.0f : pipe->length;
            const int32_t ia = logger(env.g, job.a).ID, ib = logger(env.g, job.b).ID;
            env.p.dist_a_text =
                env.texts(text_beyond) + " " + std::to_string(r.outside == Outside::a ? ia : ib);
            r.outside_id = r.outside == Outside::a ? ia : ib;
            cs.status_text = beyond_text(r.outside, ia, ib, env.texts);
        }
    }
    // The curve's median and spread are handed out only when the caller asks, for
    // keep_verdict_curve.
    if (level) {
        level->median = c.median;
        level->spread = c.spread;
    }
    if (opt.keep_curves) {
        r.curve = curve;
        r.msc = c.msc;
    }
    // The uncertainty in length units is mapped back to lags. The distance at the peak plus and
    // minus the uncertainty, converted through pipe_lag_at, gives the band's lag ends.
    if (r.correlated && pipe && env.p.mappable && env.p.pos_status != pos_none) {
        r.uncertainty = position_uncertainty(*pipe, env.g.sample_rate, c.peak_index, c.half_width,
                                             opt.velocity_tolerance);
        const double x = pipe_distance_at(*pipe, env.g.sample_rate, c.peak_index);
        r.band_lag_lo = pipe_lag_at(*pipe, env.g.sample_rate, x - r.uncertainty);
        r.band_lag_hi = pipe_lag_at(*pipe, env.g.sample_rate, x + r.uncertainty);
    }
    return r;
}

// Pair indices outside 1 .. max_pairs are ignored. env.cs.peak_index and the env.p distance fields
// must already hold this pair's result from finish.
void store(RunEnv& env, const EnhancedPair& r, int32_t log1, int32_t log2, int inx) {
    if (inx < 1 || inx > max_pairs)
        return;
    const Ttotal_pipe* pipe = current_pipe(env.g);
    Tcorr_comb& c = env.g.corr_comb[static_cast<size_t>(inx)];
    c.lo1_index = log1;
    c.lo2_index = log2;
    c.dt = static_cast<float>(delay_ms(env.cs.peak_index, env.g.sample_rate));
    // A distance is stored only when a pipe is chosen (actual_pipe at least 1) and the pair
    // correlated; "xxx" marks an uncorrelated pair's text.
    const bool located = env.g.corr_log_set.actual_pipe >= 1 && r.correlated;
    c.total_distance = env.g.corr_log_set.actual_pipe >= 1 && pipe ? pipe->length : 0.0f;
    c.distance_a = located ? env.p.dist_a : 0.0f;
    c.distance_a_string = r.correlated ? env.p.dist_a_text : std::string("xxx");
    c.qf = r.correlated ? r.confidence_class : 0;

    PairRun& run = env.run.runs[static_cast<size_t>(inx)];
    run.log1 = log1;
    run.log2 = log2;
    run.correlated = r.correlated;
    run.blocks_used = r.blocks_used;
    run.peak_index = env.cs.peak_index;
    run.q = r.correlated ? static_cast<float>(r.confidence) : 0.0f;
    run.pos_status = r.correlated ? env.p.pos_status : static_cast<int32_t>(pos_none);
    run.outside = static_cast<int>(r.outside);
    run.enhanced = true;
}

Job make_job(RunEnv& env, const EnhancedOptions& opt, int32_t a, int32_t b) {
    Job job;
    job.a = a;
    job.b = b;
    // The user's band is a choice and cuts; the pipe's only leans the weights.
    const Band band = opt.user_band ? *opt.user_band : wide_band(env.g.sample_rate);
    job.avg = std::make_unique<CrossAverage>(band, env.g.sample_rate);
    // A prior is set only without a user band and with a valid chosen pipe.
    if (!opt.user_band && current_pipe(env.g) && env.p.pipe_valid &&
        env.g.corr_log_set.actual_pipe >= 1)
        job.prior = enhanced_band(env, opt);
    // enhanced_window also reports through windowed whether the window comes from the pipe.
    job.win = enhanced_window(env, &job.windowed);
    return job;
}

} // namespace

EnhancedOptions enhanced_options_of(const GroupState& g) {
    EnhancedOptions o;
    // A user band is set from the filter fields unless they are exactly 180 and 3277; with that
    // pair the wide band applies.
    if (g.filter1_li != 180 || g.filter1_re != 3277)
        o.user_band = Band{g.filter1_li, g.filter1_re};
    return o;
}

std::string beyond_text(Outside outside, int32_t id_a, int32_t id_b, const LangTexts& texts) {
    // No text when the peak lies within the pipe.
    if (outside == Outside::none)
        return {};
    return texts(text_lies_beyond) + " " + std::to_string(outside == Outside::a ? id_a : id_b);
}

std::string enhanced_note(const EnhancedPair& r, const LangTexts& texts,
                          const std::string& unit_length) {
    // An uncorrelated pair gets "xxx" after the heading. Otherwise the note shows the confidence,
    // the ± band only when positive, the count of notched tones and the beyond-end logger.
    std::string s = texts(text_enhanced) + " (" + weighting_name(r.weighting) + "): ";
    if (!r.correlated)
        return s + "xxx";
    s += texts(text_confidence) + " " + decimal_correct(r.confidence);
    if (r.uncertainty > 0)
        s += ", ±" + decimal_correct(r.uncertainty) + unit_length;
    if (!r.tones_hz.empty())
        s += ", " + texts(text_tones) + " " + std::to_string(r.tones_hz.size());
    if (r.outside != Outside::none)
        s += ". " + texts(text_lies_beyond) + " " + std::to_string(r.outside_id);
    return s;
}

// Precedence: the user band, then the chosen pipe's band, then the filter fields.
Band enhanced_band(const RunEnv& env, const EnhancedOptions& opt) {
    if (opt.user_band)
        return *opt.user_band;
    const Ttotal_pipe* pipe = current_pipe(env.g);
    if (pipe && env.p.pipe_valid && env.g.corr_log_set.actual_pipe >= 1)
        return pipe_band(*pipe, env.g.sample_rate, env.imperial);
    return {env.g.filter1_li, env.g.filter1_re};
}

LagWindow enhanced_window(const RunEnv& env, bool* windowed) {
    LagWindow w;
    const Ttotal_pipe* pipe = current_pipe(env.g);
    // Without a mappable pipe of positive span the default window, the whole lag range, is
    // returned.
    const bool ok = pipe && env.p.pipe_valid && env.p.mappable && env.p.pipe_span > 0;
    if (windowed)
        *windowed = ok;
    if (!ok)
        return w;
    // The end zones' tolerance, as update_end_margin reckons it.
    long long sum = 0;
    for (int j = 1; j <= std::clamp(pipe->sections, 0, max_sections); ++j)
        sum += pipe->pipe[static_cast<size_t>(j)].len;
    // Example: tolerance 10 with sections summing to 500 gives a margin of 50. With pipe_lo 8000
    // and span 300 the window becomes 7950 .. 8350, clamped to 0 .. fft_len-1 with hi never below
    // lo.
    const long long margin = static_cast<long long>(env.p.tolerance) * sum / 100;
    const long long lo = env.p.pipe_lo - margin;
    const long long hi = static_cast<long long>(env.p.pipe_lo) + env.p.pipe_span + margin;
    w.lo = static_cast<int>(std::clamp<long long>(lo, 0, fft_len - 1));
    w.hi = static_cast<int>(std::clamp<long long>(hi, w.lo, fft_len - 1));
    return w;
}

std::string correlate_all_enhanced(RunEnv& env, const EnhancedOptions& opt, EnhancedRun& out) {
    // Every earlier result, warning and verdict is cleared before the pairs run.
    reset_correlations(env.g);
    env.run.runs = {};
    env.run.background_run = false;
    out = EnhancedRun{};
    env.cs.q_slot = 0;
    env.run.shift_warning.clear();
    env.run.shift_inconsistent_warning.clear();
    env.run.corr_index = 1;
    env.run.curves = {};
    env.run.verdict = {};
    const Network net = network_of(env.g);
    const int n = std::clamp(env.g.corr_log_set.count, 0, max_loggers);
    const int count = pair_count(n);
    std::vector<Job> jobs;
    std::vector<float> curve;
    // All jobs are built first so that accumulate can read each logger's recordings once for all
    // pairs.
    for (int k = 1; k <= count; ++k) {
        const PairSlots slots = pair_slots(n, k);
        int32_t a = slots.a, b = slots.b;
        find_pair_pipe(env.g, env.p, a, b);
        Job job = make_job(env, opt, a, b);
        job.loop_a = slots.a;
        job.loop_b = slots.b;
        jobs.push_back(std::move(job));
    }
    accumulate(env, jobs);

    for (const Job& job : jobs) {
        int32_t a = job.loop_a, b = job.loop_b;
        env.cs.shift_clamped = job.shift_clamped;
        // q_slot counts pairs from 1, so pair k writes q_list entry k.
        env.cs.q_slot += 1;
        // find_pair_pipe is called again so env.p describes this pair before finish.
        const PipeKind kind = find_pair_pipe(env.g, env.p, a, b);
        env.p.pair_running = true;
        const int inx = env.run.corr_index;
        EnhancedCurve level;
        const EnhancedPair r = finish(env, job, opt, curve, &level);
        store(env, r, a, b, inx);
        keep_verdict_curve(net, env.run, inx, curve.data(), level.median, level.spread);
        env.p.pair_running = false;
        if (inx >= 1 && inx <= max_pairs) {
            out.pairs[static_cast<size_t>(inx)] = r;
            env.run.runs[static_cast<size_t>(inx)].pipe = kind;
            PairRun& run = env.run.runs[static_cast<size_t>(inx)];
            run.shift_clamped = job.shift_clamped;
            run.shift_inconsistent = job.shift_inconsistent;
            // The no-signal flags are kept in correlated order. When find_pair_pipe swapped the
            // pair, they are swapped back to the loop's order.
            run.no_signal_a = a == job.a ? job.no_signal_a : job.no_signal_b;
            run.no_signal_b = a == job.a ? job.no_signal_b : job.no_signal_a;
        }
        if (env.on_pair)
            env.on_pair(inx);
        env.run.corr_index += 1;
        // The loggers' comments are appended to the warning lists for each pair that was clamped
        // or inconsistent.
        const std::string names =
            " " + logger(env.g, job.loop_a).comment + "/" + logger(env.g, job.loop_b).comment + ",";
        if (job.shift_clamped)
            env.run.shift_warning += names;
        if (job.shift_inconsistent)
            env.run.shift_inconsistent_warning += names;
    }
    out.ran = true;
    // The message is empty without warnings, and has two lines when both kinds occurred.
    std::string message;
    if (!env.run.shift_warning.empty())
        message = env.run.shift_warning + " " + env.texts(text_shift_clamped);
    if (!env.run.shift_inconsistent_warning.empty()) {
        if (!message.empty())
            message += "\n";
        message += env.run.shift_inconsistent_warning + " " + env.texts(text_shift_inconsistent);
    }
    return message;
}

EnhancedPair correlate_pair_enhanced(RunEnv& env, int32_t log1, int32_t log2,
                                     const EnhancedOptions& opt) {
    env.run.cur_log1 = log1;
    env.run.cur_log2 = log2;
    int32_t a = log1, b = log2;
    // find_pair_pipe sets the pair's pipe state, but the job uses log1/log2 as given.
    find_pair_pipe(env.g, env.p, a, b); // the pair keeps the order given
    pipeseclist_refresh(env.g, env.p);
    env.cs.shift_clamped = false;
    std::vector<Job> jobs;
    jobs.push_back(make_job(env, opt, log1, log2));
    accumulate(env, jobs);
    env.p.pair_running = true;
    std::vector<float> curve;
    EnhancedPair r = finish(env, jobs.front(), opt, curve);
    env.p.pair_running = false;
    // The pair's coherence is that of the blocks this analysis used (the
    // classic pair correlation may have used one block only).
    const CrossAverage& avg = *jobs.front().avg;
    // The coherence is cleared and filled only when more than one block was counted.
    std::fill(env.cs.coherence.begin(), env.cs.coherence.end(), 0.0f);
    if (avg.blocks() > 1) {
        const std::vector<double> msc = magnitude_squared_coherence(
            avg.g_re, avg.g_im, avg.paa, avg.pbb, avg.blocks(), avg.bin_lo(), avg.bin_hi());
        for (size_t k = 0; k < env.cs.coherence.size() && k < msc.size(); ++k)
            env.cs.coherence[k] = static_cast<float>(msc[k]);
    }
    env.cs.shift_clamped = jobs.front().shift_clamped;
    // shift_inconsistent is ORed into what was already set, while shift_clamped is overwritten.
    env.cs.shift_inconsistent = env.cs.shift_inconsistent || jobs.front().shift_inconsistent;
    return r;
}

} // namespace pelquor
