/*
 * Locates leaks on a pipe network from the correlation curves of logger pairs. Each curve is cut
 * to the lags its pair can reach and turned into robust z-scores (keep_pair_curve,
 * keep_verdict_curve), and network_of builds shortest travel times between all loggers from the
 * pipes' sections. site_verdict has Search score grid points along every pipe by how far each
 * pair's curve rises at the lag a leak there would give. judge then picks the best point, its
 * supporting pairs, its uncertainty and whether it is sure. Strong pairs peaking elsewhere are set
 * aside and the search redone, masking the first place's peaks lets a second place be found, and
 * verdict_text renders the outcome.
 */
#include "analysis/verdict.h"

#include "analysis/correlation.h"
#include "pipes/leak_position.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelquor {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Returns the upper of the two middle values for an even count ({4,1,3,2} gives 3) and reorders v.
// An empty vector gives 0.
double median_of(std::vector<double>& v) {
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

} // namespace

// Interpolates linearly at a fractional lag: with lo 100, lag 102.25 gives z[2]·0.75 + z[3]·0.25.
// Lags outside the kept span, NaN included (the negated test catches it), give 0, the same as no
// evidence.
double PairCurve::z_at(double lag) const {
    if (z.empty())
        return 0;
    const double t = lag - lo;
    const double last = static_cast<double>(z.size() - 1);
    if (!(t >= 0) || t > last)
        return 0;
    const auto i = static_cast<size_t>(t);
    if (i + 1 >= z.size())
        return z[i];
    const double f = t - static_cast<double>(i);
    return z[i] * (1 - f) + z[i + 1] * f;
}

// Converts the whole curve to robust z-scores: the median, with 1.4826 times the median absolute
// deviation as the spread, which matches the standard deviation for normal noise. A few tall peaks
// therefore barely move the scale, and only lags lo .. hi are kept. Any non-finite value or a zero
// spread leaves the curve empty. With squared set, values are square-rooted first, negatives
// clamped to 0.
PairCurve keep_pair_curve(const float* curve, int n, int lo, int hi, bool squared) {
    PairCurve c;
    if (!curve || n <= 0)
        return c;
    lo = std::clamp(lo, 0, n - 1);
    hi = std::clamp(hi, lo, n - 1);
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double x = curve[i];
        if (!std::isfinite(x))
            return c;
        if (squared)
            x = std::sqrt(std::max(0.0, x));
        v[static_cast<size_t>(i)] = x;
    }
    // The median search reorders its input, so it works on a copy and v stays in lag order for the
    // z values.
    std::vector<double> w = v;
    const double med = median_of(w);
    for (double& x : w)
        x = std::fabs(x - med);
    const double spread = 1.4826 * median_of(w);
    if (!(spread > 0) || !std::isfinite(spread))
        return c;
    c.lo = lo;
    c.z.resize(static_cast<size_t>(hi - lo + 1));
    for (int k = lo; k <= hi; ++k)
        c.z[static_cast<size_t>(k - lo)] =
            static_cast<float>((v[static_cast<size_t>(k)] - med) / spread);
    return c;
}

// Uses the same z-scores, but with the caller's median and spread and no square root, and checks
// only the kept span for non-finite values. lo is set last, and a bad value returns a fresh empty
// curve.
PairCurve keep_pair_curve(const float* curve, int n, int lo, int hi, double median, double spread) {
    PairCurve c;
    if (!curve || n <= 0 || !(spread > 0) || !std::isfinite(spread) || !std::isfinite(median))
        return c;
    lo = std::clamp(lo, 0, n - 1);
    hi = std::clamp(hi, lo, n - 1);
    c.z.resize(static_cast<size_t>(hi - lo + 1));
    for (int k = lo; k <= hi; ++k) {
        const double x = curve[k];
        if (!std::isfinite(x))
            return PairCurve{};
        c.z[static_cast<size_t>(k - lo)] = static_cast<float>((x - median) / spread);
    }
    c.lo = lo;
    return c;
}

// Gives the travel time from end u to distance x, section by section. Sections of 100 m at 1000
// m/s and 50 m at 500 m/s give x = 120 → 0.1 + 20/500 = 0.14 s. An x beyond the length gives the
// whole pipe's time; x ≤ 0 gives 0.
double NetPipe::time_at(double x) const {
    double t = 0;
    for (size_t j = 0; j < len.size() && x > 0; ++j) {
        const double part = std::min(x, len[j]);
        t += part / vel[j];
        x -= part;
    }
    return t;
}

// Gives the shortest travel time between two 1-based loggers. An invalid logger or an unconnected
// pair gives infinity.
double Network::between(int32_t a, int32_t b) const {
    if (a < 1 || b < 1 || a > loggers || b > loggers)
        return inf;
    return dist[static_cast<size_t>(a * (loggers + 1) + b)];
}

// Counts only plain pipes (multi_sec 0) between two different valid loggers. A pipe with any bad
// section (negative or non-finite length, velocity ≤ 0) or zero total length is dropped whole.
// Each kept pipe is an edge weighted by its travel time, and parallel pipes keep the fastest.
// Floyd–Warshall then gives the shortest times between all loggers, leaving infinity where no
// route joins them.
Network network_of(const GroupState& g) {
    Network net;
    const auto& set = g.corr_log_set;
    net.loggers = std::clamp(set.count, 0, max_loggers);
    net.sample_rate = g.sample_rate;
    const int n = net.loggers;
    for (int i = 1; i <= std::clamp(set.pipes_count, 0, max_pipes); ++i) {
        const Ttotal_pipe& p = set.pipes[static_cast<size_t>(i)];
        if (p.multi_sec != 0 || p.log1 < 1 || p.log2 < 1 || p.log1 > n || p.log2 > n ||
            p.log1 == p.log2)
            continue;
        NetPipe np;
        np.slot = i;
        np.u = p.log1;
        np.v = p.log2;
        bool ok = true;
        for (int j = 1; j <= std::clamp(p.sections, 0, max_sections); ++j) {
            const Tsection& s = p.pipe[static_cast<size_t>(j)];
            if (!(s.length >= 0) || !std::isfinite(s.length) || s.vel <= 0) {
                ok = false;
                break;
            }
            np.len.push_back(s.length);
            np.vel.push_back(s.vel);
            np.length += s.length;
            np.time += s.length / s.vel;
        }
        if (ok && np.length > 0)
            net.pipes.push_back(std::move(np));
    }
    // The matrix is row-major (n+1)×(n+1) so logger numbers index it directly; row and column 0
    // stay unused, the same layout between reads.
    const auto at = [&](int a, int b) { return static_cast<size_t>(a * (n + 1) + b); };
    net.dist.assign(static_cast<size_t>((n + 1) * (n + 1)), inf);
    for (int a = 1; a <= n; ++a)
        net.dist[at(a, a)] = 0;
    for (const NetPipe& p : net.pipes) {
        net.dist[at(p.u, p.v)] = std::min(net.dist[at(p.u, p.v)], p.time);
        net.dist[at(p.v, p.u)] = net.dist[at(p.u, p.v)];
    }
    for (int k = 1; k <= n; ++k)
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                net.dist[at(a, b)] =
                    std::min(net.dist[at(a, b)], net.dist[at(a, k)] + net.dist[at(k, b)]);
    return net;
}

// Finds the lags a pair's peak can lie at. fft_half is zero delay, and a leak shifts the peak by
// at most the pair's travel time in samples; the span adds 10 % plus 24 lags. E.g. 0.5 s at 6554
// Hz gives half 3277 and margin 351.7, so lo = fft_half − 3629. Fails when no pipe route joins the
// loggers.
bool pair_lag_span(const Network& net, int32_t a, int32_t b, int& lo, int& hi) {
    const double t = net.between(a, b);
    if (!std::isfinite(t) || net.sample_rate <= 0)
        return false;
    const double half = t * net.sample_rate;
    const double margin = 0.1 * half + 24;
    lo = static_cast<int>(std::floor(fft_half - half - margin));
    hi = static_cast<int>(std::ceil(fft_half + half + margin));
    return true;
}

namespace {

// The lags result inx keeps, when it was correlated and a pipe joins its pair.
bool kept_span(const Network& net, const AllPairsState& run, int inx, const float* curve, int& lo,
               int& hi) {
    if (inx < 1 || inx > max_pairs || !curve)
        return false;
    const PairRun& r = run.runs[static_cast<size_t>(inx)];
    return r.correlated && pair_lag_span(net, r.log1, r.log2, lo, hi);
}

} // namespace

void keep_verdict_curve(const Network& net, AllPairsState& run, int inx, const float* curve,
                        bool squared) {
    // Stores the curve for the verdict only when the result was correlated and pipes join its
    // loggers. Otherwise the slot keeps what it held.
    int lo = 0, hi = 0;
    if (kept_span(net, run, inx, curve, lo, hi))
        run.curves[static_cast<size_t>(inx)] = keep_pair_curve(curve, fft_len, lo, hi, squared);
}

void keep_verdict_curve(const Network& net, AllPairsState& run, int inx, const float* curve,
                        double median, double spread) {
    int lo = 0, hi = 0;
    if (kept_span(net, run, inx, curve, lo, hi))
        run.curves[static_cast<size_t>(inx)] =
            keep_pair_curve(curve, fft_len, lo, hi, median, spread);
}

namespace {

struct Place {
    int pipe = -1; // index into net.pipes
    double x = 0;
};

// A pair's lags that an explained peak covers: they give no more evidence.
struct Mask {
    int lo = 0, hi = -1;
};

// Scores candidate leak places for a fixed set of pair curves. It holds references to the network,
// pairs and options, so they must outlive it. masks_ grows between searches to hide peaks already
// explained, and arr_ is scratch space for score.
class Search {
  public:
    Search(const Network& net, const std::vector<PairEvidence>& pairs, const VerdictOptions& opt)
        : net_(net), pairs_(pairs), opt_(opt), masks_(pairs.size()),
          arr_(static_cast<size_t>(net.loggers + 1)) {}

    // Arrival times of the leak noise at every logger from a place, the
    // velocities scaled by scale.
    void arrivals(const Place& pl, double scale, std::vector<double>& arr) const {
        // Noise leaves the place towards both ends, taking tu to reach u and the rest of the
        // pipe's time to reach v, then goes on by the shortest route. A scale above 1 shortens
        // every time.
        const NetPipe& p = net_.pipes[static_cast<size_t>(pl.pipe)];
        const double tu = p.time_at(pl.x);
        const double tv = p.time - tu;
        for (int n = 1; n <= net_.loggers; ++n)
            arr[static_cast<size_t>(n)] =
                std::min(tu + net_.between(p.u, n), tv + net_.between(p.v, n)) / scale;
    }

    // The lag pair k must peak at; NaN when the noise cannot reach both.
    double lag(size_t k, const std::vector<double>& arr) const {
        const PairEvidence& e = pairs_[k];
        if (e.a < 1 || e.b < 1 || e.a > net_.loggers || e.b > net_.loggers)
            return std::nan("");
        const double ta = arr[static_cast<size_t>(e.a)], tb = arr[static_cast<size_t>(e.b)];
        if (!std::isfinite(ta) || !std::isfinite(tb))
            return std::nan("");
        // The lag is above fft_half when the noise reaches a later than b: ta 0.2 s and tb 0.1 s
        // at 6554 Hz give fft_half + 655.4.
        return fft_half + (ta - tb) * net_.sample_rate;
    }

    bool masked(size_t k, double lag) const {
        for (const Mask& m : masks_[k])
            if (lag >= m.lo && lag <= m.hi)
                return true;
        return false;
    }

    double z(size_t k, double lag) const {
        if (std::isnan(lag) || masked(k, lag))
            return 0;
        return pairs_[k].curve.z_at(lag);
    }

    // The highest value of the curve within a lag of lag.
    double z_near(size_t k, double lag) const {
        if (std::isnan(lag))
            return 0;
        // Allows a one-lag error between the predicted lag and the curve's sample grid.
        return std::max({z(k, lag), z(k, lag - 1), z(k, lag + 1)});
    }

    double score(const Place& pl, double scale = 1) {
        arrivals(pl, scale, arr_);
        // Only the part of each pair's z above z_floor counts, so noise below the floor adds
        // nothing. Writing arr_ is why score is not const.
        double s = 0;
        for (size_t k = 0; k < pairs_.size(); ++k)
            s += std::max(0.0, z(k, lag(k, arr_)) - opt_.z_floor);
        return s;
    }

    double step(const NetPipe& p) const {
        // Gives the grid spacing in metres. Moving dx along a pipe changes a lag by at most
        // 2·dx·fs/v, so v/(8 fs) keeps that change to a quarter lag: 1000 m/s at 6554 Hz gives
        // 0.019 m. The length/40000 floor caps a pipe at about 40000 points.
        double vmin = inf;
        for (double v : p.vel)
            vmin = std::min(vmin, v);
        // A quarter lag of the fastest change of a pair's lag along the pipe.
        const double dx = vmin / (8.0 * std::max(1, net_.sample_rate));
        return std::max(dx, p.length / 40000.0);
    }

    // Scores along every pipe; the best place.
    Place best(std::vector<std::vector<double>>& scores, double& top) {
        // Places points at j·dx from end u, the last one clamped to the length, and the first
        // highest score wins ties. With no pipes the place keeps pipe -1 and top stays -1. scores
        // is kept for judge's spread and rival checks.
        Place b;
        top = -1;
        scores.assign(net_.pipes.size(), {});
        for (size_t i = 0; i < net_.pipes.size(); ++i) {
            const NetPipe& p = net_.pipes[i];
            const double dx = step(p);
            const auto n = static_cast<size_t>(std::ceil(p.length / dx)) + 1;
            scores[i].resize(n);
            for (size_t j = 0; j < n; ++j) {
                const Place pl{static_cast<int>(i),
                               std::min(p.length, static_cast<double>(j) * dx)};
                const double s = score(pl);
                scores[i][j] = s;
                if (s > top) {
                    top = s;
                    b = pl;
                }
            }
        }
        return b;
    }

    // Travel time between two places along the pipes.
    double apart(const Place& p1, const Place& p2) const {
        // On one pipe the direct time difference counts. In every case it also tries the four
        // routes out through either end of one pipe, across the network and in through either end
        // of the other, keeping the shortest.
        const NetPipe& a = net_.pipes[static_cast<size_t>(p1.pipe)];
        const NetPipe& b = net_.pipes[static_cast<size_t>(p2.pipe)];
        const double ta = a.time_at(p1.x), tb = b.time_at(p2.x);
        double d = inf;
        if (p1.pipe == p2.pipe)
            d = std::fabs(ta - tb);
        const double ea[2] = {ta, a.time - ta}, eb[2] = {tb, b.time - tb};
        const int32_t na[2] = {a.u, a.v}, nb[2] = {b.u, b.v};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                d = std::min(d, ea[i] + net_.between(na[i], nb[j]) + eb[j]);
        return d;
    }

    // Half width (lags) of pair k's peak near lag.
    double half_width(size_t k, double lag) const {
        // Takes the highest z within two lags of lag as the peak. Each side walks out to where the
        // curve drops below half of it, interpolating between the two samples, and the method
        // returns half the full width, at least 0.5. If the curve ends first the end sample is the
        // edge, and a window with no sample gives 1.
        const PairCurve& c = pairs_[k].curve;
        const int n = static_cast<int>(c.z.size());
        const int centre = static_cast<int>(std::lround(lag)) - c.lo;
        int top = -1;
        for (int i = std::max(0, centre - 2); i <= std::min(n - 1, centre + 2); ++i)
            if (top < 0 || c.z[static_cast<size_t>(i)] > c.z[static_cast<size_t>(top)])
                top = i;
        if (top < 0)
            return 1;
        const double half = c.z[static_cast<size_t>(top)] / 2;
        double left = top, right = top;
        for (int i = top; i > 0; --i) {
            const double y0 = c.z[static_cast<size_t>(i)], y1 = c.z[static_cast<size_t>(i - 1)];
            left = i - 1;
            if (y1 < half) {
                left = i - (y0 - half) / (y0 - y1);
                break;
            }
        }
        for (int i = top; i < n - 1; ++i) {
            const double y0 = c.z[static_cast<size_t>(i)], y1 = c.z[static_cast<size_t>(i + 1)];
            right = i + 1;
            if (y1 < half) {
                right = i + (y0 - half) / (y0 - y1);
                break;
            }
        }
        return std::max(0.5, (right - left) / 2);
    }

    // The lags of pair k's peak around lag, with its side lobes: out to where
    // the curve stays below the floor for longer than the peak is wide.
    Mask lobe(size_t k, double lag) const {
        // Walks each way until quiet samples in a row lie below z_floor; the last sample at or
        // above the floor is the edge, and the mask reaches quiet/2 beyond it. E.g. a half width
        // of 1.5 gives quiet 5, so an edge 8 lags right of centre masks out to 10. The result is
        // in absolute lags.
        const PairCurve& c = pairs_[k].curve;
        const int n = static_cast<int>(c.z.size());
        const int centre = std::clamp(static_cast<int>(std::lround(lag)) - c.lo, 0, n - 1);
        const int quiet = static_cast<int>(std::ceil(2 * half_width(k, lag))) + 2;
        auto walk = [&](int dir) {
            int i = centre, below = 0, edge = centre;
            while (i + dir >= 0 && i + dir < n && below < quiet) {
                i += dir;
                if (c.z[static_cast<size_t>(i)] < opt_.z_floor) {
                    ++below;
                } else {
                    below = 0;
                    edge = i;
                }
            }
            return edge + dir * quiet / 2;
        };
        return {c.lo + walk(-1), c.lo + walk(+1)};
    }

    void mask(size_t k, const Mask& m) { masks_[k].push_back(m); }

  private:
    const Network& net_;
    const std::vector<PairEvidence>& pairs_;
    const VerdictOptions& opt_;
    std::vector<std::vector<Mask>> masks_;
    std::vector<double> arr_;
};

double max_z(const PairCurve& c) {
    // Returns the largest z in the kept span, never below 0.
    double m = 0;
    for (float v : c.z)
        m = std::max(m, static_cast<double>(v));
    return m;
}

struct Found {
    // Holds one judged place and whether it counts as a leak. lags holds every pair's predicted
    // lag there, including pairs not kept or set aside, for the later masking and explanation
    // checks.
    Place place;
    double score = 0;
    bool found = false;
    bool confident = false;
    double uncertainty = 0;
    std::vector<size_t> supporting;
    std::vector<double> lags; // per pair at the place
};

Found judge(Search& s, const Network& net, const std::vector<PairEvidence>& pairs,
            const VerdictOptions& opt, const std::vector<bool>& contra) {
    Found f;
    std::vector<std::vector<double>> scores;
    double top = 0;
    f.place = s.best(scores, top);
    f.score = top;
    // No pipe or no positive score means nothing rose above the floor anywhere.
    if (f.place.pipe < 0 || !(top > 0))
        return f;
    const NetPipe& pipe = net.pipes[static_cast<size_t>(f.place.pipe)];
    std::vector<double> arr(static_cast<size_t>(net.loggers + 1));
    s.arrivals(f.place, 1, arr);
    // Lags a little further along the pipe, for each pair's slope.
    const double h = std::max(s.step(pipe), pipe.length * 1e-4);
    // Both points are clamped to the pipe, so at an end the slope uses a one-sided difference.
    const double xa = std::max(0.0, f.place.x - h), xb = std::min(pipe.length, f.place.x + h);
    std::vector<double> arr_a(arr.size()), arr_b(arr.size());
    s.arrivals({f.place.pipe, xa}, 1, arr_a);
    s.arrivals({f.place.pipe, xb}, 1, arr_b);
    double strongest = 0, info = 0;
    double vel = inf;       // the smallest shift a supporting pair's velocities give
    int discriminating = 0; // pairs placing the leak along the pipe; a strong one counts twice
    std::vector<double> arr_s(arr.size());
    s.arrivals(f.place, 1 + opt.velocity_tolerance, arr_s);
    f.lags.resize(pairs.size());
    for (size_t k = 0; k < pairs.size(); ++k) {
        // Every pair's lag is recorded before the skips. Only kept, non-contradicting pairs whose
        // curve reaches z_support within one lag count as support.
        const double lag = s.lag(k, arr);
        f.lags[k] = lag;
        if (!pairs[k].curve.kept() || contra[k])
            continue;
        const double zn = s.z_near(k, lag);
        if (zn < opt.z_support)
            continue;
        f.supporting.push_back(k);
        strongest = std::max(strongest, zn);
        // slope is lags per metre at the place.
        const double slope = xb > xa ? std::fabs(s.lag(k, arr_b) - s.lag(k, arr_a)) / (xb - xa) : 0;
        // A pair whose lag hardly moves along the pipe sees the leak beyond it.
        if (slope * pipe.length > 1) {
            // The place was chosen where the curves rise: one weak pair alone
            // may be noise that happened to peak there.
            discriminating += zn >= opt.z_strong ? 2 : 1;
            // sigma turns the peak's half width from lags into metres. Summing 1/σ² combines the
            // pairs like independent measurements, so two pairs of 2 m give 1/√0.5 ≈ 1.41 m.
            const double sigma = s.half_width(k, lag) / slope;
            info += 1 / (sigma * sigma);
            // Shifts the lag with velocities raised by the tolerance and turns that shift into
            // metres through the slope.
            vel = std::min(vel, std::fabs(s.lag(k, arr_s) - lag) / slope);
        }
    }
    // A leak needs one strong pair or three supporting ones.
    f.found = strongest >= opt.z_strong || f.supporting.size() >= 3;
    if (!f.found)
        return f;

    // The spread of the place: the supporting peaks' widths, and how far the
    // best placed pair's place moves when the velocities are off by the
    // tolerance (pairs agreeing on a place also agree on the velocities).
    double width = 0;
    if (info > 0) {
        width = 1 / std::sqrt(info);
    } else {
        // Only pairs that see it beyond: the stretch that scores as well.
        const auto& row = scores[static_cast<size_t>(f.place.pipe)];
        const double dx = s.step(pipe);
        const auto at = static_cast<size_t>(std::lround(f.place.x / dx));
        // The row always holds at least one point, so at can be clamped into it.
        size_t lo = std::min(at, row.size() - 1), hi = lo;
        // Widens over neighbouring grid points scoring within 1 of the top, and the width is half
        // that stretch.
        while (lo > 0 && row[lo - 1] >= top - 1)
            --lo;
        while (hi + 1 < row.size() && row[hi + 1] >= top - 1)
            ++hi;
        width = static_cast<double>(hi - lo) * dx / 2;
    }
    if (!std::isfinite(vel))
        vel = 0;
    const double dx = s.step(pipe);
    // Adds the errors in quadrature: width 2, velocity shift 3 and step 0.5 give √13.25 ≈ 3.64.
    f.uncertainty = std::sqrt(width * width + vel * vel + dx * dx);

    // Anything as good elsewhere makes the place a guess.
    const double reach = std::max(3 * f.uncertainty, 0.02 * pipe.length);
    const double v_here = pipe.vel.empty() ? 1 : [&] {
        double x = f.place.x;
        for (size_t j = 0; j < pipe.len.size(); ++j) {
            if (x <= pipe.len[j])
                return pipe.vel[j];
            x -= pipe.len[j];
        }
        return pipe.vel.back();
    }();
    const double reach_t = reach / v_here;
    double elsewhere = 0;
    for (size_t i = 0; i < scores.size(); ++i) {
        const double step_i = s.step(net.pipes[i]);
        for (size_t j = 0; j < scores[i].size(); ++j) {
            // Points scoring no more than the best rival so far are skipped before the costlier
            // distance check.
            if (scores[i][j] <= elsewhere)
                continue;
            const Place pl{static_cast<int>(i),
                           std::min(net.pipes[i].length, static_cast<double>(j) * step_i)};
            if (s.apart(pl, f.place) > reach_t)
                elsewhere = scores[i][j];
        }
    }
    // Confidence needs two discriminating votes (one strong pair or two weaker), two supporters,
    // and every rival at least margin below the top. With z_support 3, z_floor 1 and top 40, the
    // margin is 4.
    const double margin = std::max(opt.z_support - opt.z_floor, 0.1 * top);
    f.confident = discriminating >= 2 && f.supporting.size() >= 2 && elsewhere < top - margin;
    return f;
}

LeakPlace place_of(const Network& net, const Found& f, const std::vector<PairEvidence>& pairs) {
    // Maps the pipe index back to its slot in the group's pipe table, and pair indices back to
    // result numbers.
    const NetPipe& p = net.pipes[static_cast<size_t>(f.place.pipe)];
    LeakPlace l;
    l.pipe = p.slot;
    l.log1 = p.u;
    l.log2 = p.v;
    l.distance = f.place.x;
    l.length = p.length;
    l.uncertainty = f.uncertainty;
    l.score = f.score;
    l.confident = f.confident;
    for (size_t k : f.supporting)
        l.supporting.push_back(pairs[k].result);
    return l;
}

} // namespace

Verdict site_verdict(const Network& net, const std::vector<PairEvidence>& pairs,
                     const VerdictOptions& opt) {
    // v.pairs stays set even when no network or sample rate allows a search, so the text then
    // reads "no leak" rather than being empty.
    Verdict v;
    for (const PairEvidence& e : pairs)
        if (e.curve.kept())
            ++v.pairs;
    if (v.pairs == 0 || net.pipes.empty() || net.sample_rate <= 0)
        return v;
    Search s(net, pairs, opt);
    std::vector<bool> contra(pairs.size(), false);
    Found first = judge(s, net, pairs, opt, contra);
    // A pair whose own peak is far stronger elsewhere speaks against the
    // place, whatever its curve does there.
    const auto explained = [&](size_t k, const std::vector<const Found*>& leaks) {
        // A pair counts as explained when, within one lag of any leak's predicted lag, its curve
        // reaches half its own highest value.
        const double top = max_z(pairs[k].curve);
        const PairCurve& c = pairs[k].curve;
        for (const Found* f : leaks) {
            const double lag = f->lags[k];
            if (!std::isnan(lag) &&
                std::max({c.z_at(lag), c.z_at(lag - 1), c.z_at(lag + 1)}) >= 0.5 * top)
                return true;
        }
        return false;
    };
    if (first.found) {
        // Strong pairs the first place does not explain are set aside. The search is redone only
        // when one of them had supported it, since otherwise judge would give the same place.
        bool again = false;
        for (size_t k = 0; k < pairs.size(); ++k)
            if (pairs[k].curve.kept() && max_z(pairs[k].curve) >= opt.z_contradict &&
                !explained(k, {&first})) {
                contra[k] = true;
                again = again || std::find(first.supporting.begin(), first.supporting.end(), k) !=
                                     first.supporting.end();
            }
        if (again)
            first = judge(s, net, pairs, opt, contra);
    }
    if (!first.found)
        return v;
    v.found = true;
    v.leaks.push_back(place_of(net, first, pairs));

    // A second place, from the peaks the first one leaves unexplained.
    for (size_t k : first.supporting)
        s.mask(k, s.lobe(k, first.lags[k]));
    std::vector<bool> none(pairs.size(), false);
    Found second = judge(s, net, pairs, opt, none);
    const double reach = std::max(3 * first.uncertainty,
                                  0.02 * net.pipes[static_cast<size_t>(first.place.pipe)].length);
    const NetPipe& fp = net.pipes[static_cast<size_t>(first.place.pipe)];
    // Uses the first pipe's average velocity to turn the reach into travel time.
    const double v_first = fp.length / fp.time;
    // A second place needs two supporters and must lie beyond the first one's reach. Otherwise it
    // is cleared, so it neither shows nor explains any pair.
    if (second.found && second.supporting.size() >= 2 &&
        s.apart(second.place, first.place) > reach / v_first) {
        // Its pairs must have a peak of their own there, not an end shared with
        // the first place only.
        v.leaks.push_back(place_of(net, second, pairs));
    } else {
        second = Found{};
    }

    std::vector<const Found*> leaks{&first};
    if (second.found)
        leaks.push_back(&second);
    // Contradicting pairs count against both places. A place with no more supporters than
    // contradictors loses its confidence.
    for (size_t k = 0; k < pairs.size(); ++k)
        if (pairs[k].curve.kept() && max_z(pairs[k].curve) >= opt.z_contradict &&
            !explained(k, leaks))
            v.contradicting.push_back(pairs[k].result);
    if (!v.contradicting.empty())
        for (LeakPlace& l : v.leaks)
            if (v.contradicting.size() >= l.supporting.size())
                l.confident = false;
    return v;
}

Verdict site_verdict(const GroupState& g, const AllPairsState& run, const VerdictOptions& opt) {
    std::vector<PairEvidence> pairs;
    // Reads results 1 .. corr_index − 1, at most max_pairs. Only correlated results with a kept
    // curve give evidence.
    for (int r = 1; r < std::min(run.corr_index, max_pairs + 1); ++r) {
        const PairRun& pr = run.runs[static_cast<size_t>(r)];
        const PairCurve& c = run.curves[static_cast<size_t>(r)];
        if (!pr.correlated || !c.kept())
            continue;
        pairs.push_back({r, pr.log1, pr.log2, c});
        // The display mask zeroes its lags in the evidence curve, with its ends taken in either
        // order and clipped to the kept span, so masked peaks add nothing to the verdict.
        if (opt.mask_on) {
            PairCurve& m = pairs.back().curve;
            const int lo = std::min(opt.mask_lo, opt.mask_hi),
                      hi = std::max(opt.mask_lo, opt.mask_hi);
            for (int k = std::max(lo, m.lo); k <= hi && k - m.lo < static_cast<int>(m.z.size());
                 ++k)
                m.z[static_cast<size_t>(k - m.lo)] = 0;
        }
    }
    return site_verdict(network_of(g), pairs, opt);
}

void judge_site(const GroupState& g, AllPairsState& run, const VerdictOptions& opt) {
    run.verdict = site_verdict(g, run, opt);
}

std::string verdict_text(const GroupState& g, const Verdict& v, const LangTexts& texts,
                         const std::string& unit_length) {
    // An empty text makes the verdict line hide.
    if (v.pairs == 0)
        return {};
    if (!v.found)
        return fill_text(texts, text_verdict_no_leak, {}, "No leak found");
    // Clamps logger slots to 0 .. max_loggers before the ID lookup.
    const auto id = [&](int32_t slot) {
        return std::to_string(
            g.corr_log_set.corr_log[static_cast<size_t>(std::clamp(slot, 0, max_loggers))].ID);
    };
    std::string s;
    for (size_t i = 0; i < v.leaks.size(); ++i) {
        const LeakPlace& l = v.leaks[i];
        // Leaks after the first get the "second leak" prefix, and only the first leak gets the
        // contradicting count.
        if (i > 0)
            s += "; " + fill_text(texts, text_verdict_second, {}, "second leak") + ": ";
        s += fill_text(texts, text_verdict_leak,
                       {id(l.log1), id(l.log2), decimal_correct(l.distance) + unit_length,
                        decimal_correct(l.uncertainty) + unit_length},
                       "Leak on %1–%2, %3 from %1, ±%4");
        if (!l.confident)
            s += " (" + fill_text(texts, text_verdict_unsure, {}, "uncertain") + ")";
        s += " — " + fill_text(texts, text_verdict_agree, {std::to_string(l.supporting.size())},
                               "%1 pairs agree");
        if (i == 0)
            s +=
                ", " + (v.contradicting.empty()
                            ? fill_text(texts, text_verdict_none_contra, {}, "none contradict")
                            : fill_text(texts, text_verdict_contra,
                                        {std::to_string(v.contradicting.size())}, "%1 contradict"));
    }
    return s;
}

} // namespace pelquor
