// One answer for the site: where the leak lies, from the correlation curves
// of all pairs together. Every place on every pipe predicts, by the travel
// times through the network, the lag at which each pair must peak; a leak off
// a pair's path reaches both of its loggers through the same entry point, so
// the pair then peaks at that point's lag. The pairs' noise-referenced curves
// are summed at those lags and the place with most support wins.
#pragma once

#include "analysis/all_pairs.h"
#include "analysis/verdict_data.h"
#include "base/language.h"
#include "groups/group_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelquor {

// Language texts of the verdict.
constexpr int text_verdict_leak = 860;        // "Leak on %1–%2, %3 from %1, ±%4"
constexpr int text_verdict_agree = 861;       // "%1 pairs agree"
constexpr int text_verdict_none_contra = 862; // "none contradict"
constexpr int text_verdict_contra = 863;      // "%1 contradict"
constexpr int text_verdict_no_leak = 864;     // "No leak found"
constexpr int text_verdict_second = 865;      // "second leak"
constexpr int text_verdict_unsure = 866;      // "uncertain"
constexpr int text_verdict_title = 867;       // "Site verdict"

// The ordinary pipes of the group as travel times between logger slots.
struct NetPipe {
    int slot = 0; // pipe slot in the group
    int32_t u = 0, v = 0;
    std::vector<double> len, vel; // sections from u
    double length = 0;
    double time = 0; // s from u to v
    // Travel time from u to distance x (clamped to the pipe).
    double time_at(double x) const;
};

struct Network {
    int loggers = 0;
    int32_t sample_rate = 0;
    std::vector<NetPipe> pipes;
    std::vector<double> dist; // (loggers + 1)^2 shortest travel times, s; inf apart
    double between(int32_t a, int32_t b) const;
};

// Pipes without a usable velocity or length, composite pipes and pipes to
// slots outside the group are left out.
Network network_of(const GroupState& g);

// The lags at which any place of the network can put pair (a, b)'s peak, with
// a margin for the velocities and the peak's width; false when no pipe joins
// the two.
bool pair_lag_span(const Network& net, int32_t a, int32_t b, int& lo, int& hi);

// Keeps what the verdict reads of result inx's curve (fft_len lags), after
// the run stored the result; nothing for a pair not correlated.
void keep_verdict_curve(const Network& net, AllPairsState& run, int inx, const float* curve,
                        bool squared);
// A signed curve whose median and robust spread are known.
void keep_verdict_curve(const Network& net, AllPairsState& run, int inx, const float* curve,
                        double median, double spread);

struct PairEvidence {
    int result = 0; // result number (corr_comb)
    int32_t a = 0;  // slot of A on the lag axis
    int32_t b = 0;
    PairCurve curve;
};

struct VerdictOptions {
    double velocity_tolerance = 0.05; // relative, of every section's velocity
    double z_floor = 2;               // a curve counts only above this
    double z_support = 5;             // a pair supports a place where its curve reaches this
    double z_strong = 9;              // one pair alone can carry a verdict from here
    double z_contradict = 9;          // a pair peaking this high elsewhere contradicts
    // Lags the crew masked: no pair gives evidence there, as no pair's peak
    // may lie there.
    bool mask_on = false;
    int mask_lo = 0, mask_hi = 0;
};

Verdict site_verdict(const Network& net, const std::vector<PairEvidence>& pairs,
                     const VerdictOptions& opt = {});

// The verdict of the last run over all pairs, from the curves it kept.
Verdict site_verdict(const GroupState& g, const AllPairsState& run, const VerdictOptions& opt = {});

// The verdict of the run's kept curves into run.verdict.
void judge_site(const GroupState& g, AllPairsState& run, const VerdictOptions& opt = {});

// "Leak on 4101–4102, 72.8m from 4101, ±0.9m — 6 pairs agree, none
// contradict", "No leak found"; empty when no pair could be used.
std::string verdict_text(const GroupState& g, const Verdict& v, const LangTexts& texts,
                         const std::string& unit_length);

} // namespace pelquor
