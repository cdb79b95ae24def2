// The site verdict on the map page: a button and the verdict's text at the
// top of the results panel, and the overlay it draws.
#include "analysis/verdict.h"
#include "base/ui/tags.h"
#include "map/map_geometry.h"
#include "map/ui/map_page.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

// Logger points come from the group file: held to a drawable range.
constexpr double max_draw = 100'000;

QPointF along(MapPoint a, MapPoint b, double f) {
    f = std::clamp(f, 0.0, 1.0);
    return {std::clamp(a.x + (b.x - a.x) * f, -max_draw, max_draw),
            std::clamp(a.y + (b.y - a.y) * f, -max_draw, max_draw)};
}

} // namespace

void MapPage::build_verdict(QVBoxLayout* v) {
    verdict_button_ = new QToolButton(results_);
    verdict_button_->setObjectName("BL_verdict");
    verdict_button_->setText(
        QString::fromStdString(fill_text(env_.texts, text_verdict_title, {}, "Site verdict")));
    set_tag(verdict_button_, text_verdict_title);
    verdict_button_->setIcon(QIcon(QPixmap::fromImage(icon("leak").scaled(14, 14))));
    verdict_button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(verdict_button_, &QToolButton::clicked, this, [this] { highlight_verdict(); });
    verdict_text_ = new QLabel(results_);
    verdict_text_->setObjectName("L_map_verdict");
    v->addWidget(verdict_button_);
    v->addWidget(verdict_text_);
    verdict_button_->hide();
    verdict_text_->hide();
}

void MapPage::fill_verdict() {
    const std::string text =
        verdict_text(env_.g, env_.run.verdict, env_.texts, env_.units.unit_length);
    verdict_button_->setVisible(env_.run.verdict.found);
    verdict_text_->setVisible(!text.empty());
    // The place on one line, the pairs on the next: the panel is narrow, and
    // a wrapping label would leave the panel's rows no height.
    verdict_text_->setText(
        QString::fromStdString(text).replace(QString::fromUtf8(" — "), QString::fromUtf8("\n— ")));
    verdict_text_->setToolTip(QString::fromStdString(text));
}

void MapPage::highlight_verdict() {
    const Verdict& v = env_.run.verdict;
    if (!v.found)
        return;
    const Tcorr_log_set& s = set();
    create_plan2();
    {
        QPainter p(&plan2_img_);
        p.setRenderHint(QPainter::Antialiasing);
        for (const LeakPlace& l : v.leaks) {
            const QColor pair_color = l.confident ? QColor(Qt::green) : QColor(Qt::yellow);
            p.setPen(QPen(pair_color, 2, Qt::DashLine));
            for (int r : l.supporting) {
                if (r < 1 || r > max_pairs)
                    continue;
                const Tcorr_comb& c = env_.g.corr_comb[static_cast<size_t>(r)];
                if (!logger_slot_valid(s, c.lo1_index) || !logger_slot_valid(s, c.lo2_index))
                    continue;
                const MapPoint a = logger_point(s, c.lo1_index), b = logger_point(s, c.lo2_index);
                p.drawLine(along(a, b, 0), along(a, b, 1));
            }
        }
        for (const LeakPlace& l : v.leaks) {
            if (!logger_slot_valid(s, l.log1) || !logger_slot_valid(s, l.log2) || !(l.length > 0))
                continue;
            const MapPoint a = logger_point(s, l.log1), b = logger_point(s, l.log2);
            // The uncertainty band, at least a few pixels so it shows.
            QPointF lo = along(a, b, (l.distance - l.uncertainty) / l.length);
            QPointF hi = along(a, b, (l.distance + l.uncertainty) / l.length);
            const QPointF at = along(a, b, l.distance / l.length);
            const QPointF dir = hi - lo;
            const double len = std::hypot(dir.x(), dir.y());
            if (len < 12) {
                const QPointF ab(b.x - a.x, b.y - a.y);
                const double n = std::max(1.0, std::hypot(ab.x(), ab.y()));
                lo = at - ab / n * 6;
                hi = at + ab / n * 6;
            }
            p.setPen(QPen(QColor(255, 0, 0, 120), 12, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(lo, hi);
            place_drop(
                p, {static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))});
        }
    }
    draw_plan2();
}

} // namespace pelquor
