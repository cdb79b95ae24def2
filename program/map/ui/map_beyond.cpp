// The arrow of a pair whose leak lies beyond one of its loggers: drawn along
// the pipe by which the noise comes to that logger, since the pair's
// straight line carried on past the logger may run where there is no pipe.
#include "map/ui/map_page.h"

#include "map/ui/map_page_parts.h"

#include "map/map_geometry.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace pelquor {

using namespace map_parts;

namespace {

// From about 34 pixels off the logger (clear of its marker) to at most 90,
// and not past the far end of the pipe it follows. A leak that only may lie
// beyond gets a dashed shaft.
void draw_arrow(QPainter& p, MapPoint at, MapPoint toward, bool dashed) {
    const QPointF a = clamp_draw(at.x, at.y);
    QPointF d(static_cast<double>(toward.x) - at.x, static_cast<double>(toward.y) - at.y);
    const double len = std::hypot(d.x(), d.y());
    d = len > 0 ? d / len : QPointF(1, 0);
    const double reach = std::clamp(len - 8, 56.0, 90.0);
    const QPointF tip = a + d * reach, n(-d.y(), d.x());
    p.setPen(QPen(Qt::red, 3, dashed ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a + d * 34, tip - d * 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawPolygon(QPolygonF{{tip, tip - d * 14 + n * 8, tip - d * 14 - n * 8}});
    p.setBrush(Qt::NoBrush);
}

} // namespace

void MapPage::draw_beyond(QPainter& p, int result, const std::vector<int>& path) {
    if (result < 1 || result >= env_.run.corr_index || result > max_pairs)
        return;
    const Tcorr_log_set& s = set();
    const Tcorr_comb& c = env_.g.corr_comb[static_cast<size_t>(result)];
    const PairRun& run = env_.run.runs[static_cast<size_t>(result)];
    if (run.outside != 1 && run.outside != 2)
        return;
    const int at = run.outside == 1 ? c.lo1_index : c.lo2_index;
    const int other = run.outside == 1 ? c.lo2_index : c.lo1_index;
    if (!logger_slot_valid(s, at) || !logger_slot_valid(s, other))
        return;
    // A pipe at `at` whose own pair hears the noise beyond `at` gets it from
    // elsewhere: the noise does not come in by that pipe.
    const int results = std::min(env_.run.corr_index - 1, max_pairs);
    auto beyond_at = [&](int pipe) {
        const Ttotal_pipe& q = s.pipes[static_cast<size_t>(pipe)];
        for (int k = 1; k <= results; ++k) {
            const Tcorr_comb& r = env_.g.corr_comb[static_cast<size_t>(k)];
            const int out = env_.run.runs[static_cast<size_t>(k)].outside;
            const bool same = (r.lo1_index == q.log1 && r.lo2_index == q.log2) ||
                              (r.lo1_index == q.log2 && r.lo2_index == q.log1);
            if (same && ((out == 1 && r.lo1_index == at) || (out == 2 && r.lo2_index == at)))
                return true;
        }
        return false;
    };
    const MapPoint a = logger_point(s, at);
    const bool may = !run.enhanced;
    const std::vector<int> in = entry_pipes(s, at, path, beyond_at);
    if (in.empty()) {
        // No known pipe goes on from the logger: straight on, away from the pair.
        const MapPoint o = logger_point(s, other);
        auto on = [](int from, int to) {
            return static_cast<int>(std::clamp(2LL * from - to, -1'000'000LL, 1'000'000LL));
        };
        draw_arrow(p, a, {on(a.x, o.x), on(a.y, o.y)}, may);
        return;
    }
    for (int i : in) {
        const Ttotal_pipe& q = s.pipes[static_cast<size_t>(i)];
        draw_arrow(p, a, logger_point(s, q.log1 == at ? q.log2 : q.log1), may);
    }
}

} // namespace pelquor
