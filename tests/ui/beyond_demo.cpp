// The enhanced analysis on the demo site in the window: Program, Read and
// Correlate with the enhanced analysis chosen. The pairs the leak is off say
// in the results list that it lies beyond their end logger, 4101 - 4104
// finds the leak on Mill Lane through the junction, and the map draws an
// arrow at the logger the leak lies beyond. With PELQUOR_SCREENSHOT_DIR set
// the pictures are kept there (docs/results_beyond.png, docs/map_beyond.png).
#include "analysis/all_pairs.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "map/map_geometry.h"
#include "map/ui/map_page.h"
#include "ui/support/demo_window.h"

#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace pelquor;

namespace {

// The logger of the demo's pipe that the noise comes in by at a logger the
// leak lies beyond: Mill Lane (4101) at 4102, Church Road down to 4102 at
// 4103.
int entry_logger(const Tcorr_log_set& s, int at) {
    const int32_t from = s.corr_log[at].ID == 4102 ? 4101 : 4102;
    for (int i = 1; i <= s.count; ++i)
        if (s.corr_log[i].ID == from)
            return i;
    return 0;
}

MapPoint along(MapPoint from, MapPoint to, double px) {
    const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
    return {from.x + int(std::lround(dx / len * px)), from.y + int(std::lround(dy / len * px))};
}

// The arrow at logger `at` of a pair with `other`: red along the entry pipe,
// none on the straight line of the pair beyond `at`.
void check_beyond_arrow(const Tcorr_log_set& s, const QImage& plan2, int at, int other) {
    const MapPoint a = logger_point(s, at), o = logger_point(s, other);
    const MapPoint in = logger_point(s, entry_logger(s, at));
    const MapPoint on_pipe = along(a, in, 60);
    const QString what =
        QString("beyond %1 of %1-%2").arg(s.corr_log[at].ID).arg(s.corr_log[other].ID);
    QVERIFY2(test::count_red(plan2, QRect(on_pipe.x - 6, on_pipe.y - 6, 12, 12)) > 10,
             qPrintable(what));
    const MapPoint straight = along(a, {2 * a.x - o.x, 2 * a.y - o.y}, 60);
    if (std::hypot(straight.x - on_pipe.x, straight.y - on_pipe.y) > 30)
        QVERIFY2(test::count_red(plan2, QRect(straight.x - 6, straight.y - 6, 12, 12)) == 0,
                 qPrintable(what));
}

} // namespace

class BeyondDemo : public QObject {
    Q_OBJECT
  private slots:
    void beyond_in_the_results_and_on_the_map() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        TForm1& w = demo.window();
        w.bsSkinButtonLabel69Click(); // program
        w.bsSkinButtonLabel68Click(); // read
        Tcorr_log_set& s = w.state().group.corr_log_set;
        w.bsSkinRadioGroup3Click(2);  // the enhanced analysis, as the ribbon chooses it
        w.bsSkinButtonLabel67Click(); // correlate
        demo.stop_sim();
        for (const auto& e : demo.dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());

        // Results list: the leak on 4101 - 4104 at 73 m; the
        // pairs away from Mill Lane hear it beyond 4102 or 4103.
        QStringList rows;
        for (int k = 1; k <= 28; ++k)
            if (auto* row = w.findChild<QLabel*>(QString("SL_%1").arg(k)); row && row->isVisible())
                rows << row->text();
        QCOMPARE(rows.size(), 10);
        int beyond = 0;
        for (const QString& r : rows) {
            if (r.contains("-> beyond 410"))
                ++beyond;
            if (r.startsWith("4101: ") && r.contains("4104: "))
                QVERIFY2(r.contains("-> 72.") || r.contains("-> 73.") || r.contains("-> 74."),
                         qPrintable(r));
        }
        QVERIFY2(beyond == 4, qPrintable(rows.join("\n")));
        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR", demo.home());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(100);
        // Waiting lets the offscreen screen (800 pixels) shrink the window.
        w.resize(1280, 800);
        QVERIFY(w.grab().save(out + "/results_beyond.png"));

        // The map on a blank sheet around the positions; pair 4102 - 4104.
        MapPage* page = demo.open_blank_map();
        QVERIFY(page);
        const AllPairsState& run = demo.wiring().correlation()->run();
        int result = 0;
        for (int k = 1; k < run.corr_index; ++k) {
            const Tcorr_comb& c = w.state().group.corr_comb[k];
            if (s.corr_log[c.lo1_index].ID == 4102 && s.corr_log[c.lo2_index].ID == 4104)
                result = k;
        }
        QVERIFY(result > 0);
        QCOMPARE(run.runs[result].outside, 1);                    // beyond A, 4102
        w.findChild<QToolButton*>("bsSkinButtonLabel5")->click(); // Highlight
        QToolButton* row = nullptr;
        for (auto* b : page->results_panel()->findChildren<QToolButton*>())
            if (b->isVisible() && b->objectName().startsWith("BL_map_result") &&
                b->property("tag").toInt() == result)
                row = b;
        QVERIFY(row);
        QVERIFY2(row->text().contains("beyond 4102"), qPrintable(row->text()));
        // Every row shows its distance (or beyond) in full: each of its lines
        // fits the button, so nothing is elided out of the middle.
        for (auto* b : page->results_panel()->findChildren<QToolButton*>()) {
            if (!b->isVisible() || !b->objectName().startsWith("BL_map_result"))
                continue;
            const QString shown = b->text();
            QVERIFY2(shown.contains(QRegularExpression(" -> (beyond 410\\d|\\d+\\.\\dm)\n")),
                     qPrintable(shown));
            const int room = b->width() - b->iconSize().width() - 8;
            for (const QString& line : shown.split('\n'))
                QVERIFY2(b->fontMetrics().horizontalAdvance(line) <= room, qPrintable(line));
            QVERIFY(b->toolTip().startsWith(shown.left(4)));
        }
        // Every beyond row's arrow points along the pipe the noise comes in
        // by, never along the straight line of the pair where there may be
        // no pipe at all; the pair's leak is not dropped.
        int arrows = 0;
        for (int k = 1; k < run.corr_index; ++k) {
            if (run.runs[k].outside == 0)
                continue;
            const Tcorr_comb& c = w.state().group.corr_comb[k];
            const int at = run.runs[k].outside == 1 ? c.lo1_index : c.lo2_index;
            const int other = at == c.lo1_index ? c.lo2_index : c.lo1_index;
            page->highlight_single(k);
            check_beyond_arrow(s, page->plan2(), at, other);
            if (QTest::currentTestFailed())
                return;
            ++arrows;
        }
        QCOMPARE(arrows, 4);
        row->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.grab().save(out + "/map_beyond.png"));
    }

    // ABC says of a pair whose peak lies at an end that the leak may lie
    // beyond that logger: the map points there as the enhanced analysis
    // does instead of dropping the leak on the logger, and the panel shows
    // the hint whole.
    void may_lie_beyond_on_the_map() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        TForm1& w = demo.window();
        w.bsSkinButtonLabel69Click(); // program
        w.bsSkinButtonLabel68Click(); // read
        Tcorr_log_set& s = w.state().group.corr_log_set;
        w.bsSkinRadioGroup3Click(1);  // ABC
        w.bsSkinButtonLabel67Click(); // correlate
        demo.stop_sim();
        MapPage* page = demo.open_blank_map();
        QVERIFY(page);
        w.findChild<QToolButton*>("bsSkinButtonLabel5")->click(); // Highlight
        const AllPairsState& run = demo.wiring().correlation()->run();
        int hints = 0;
        for (auto* b : page->results_panel()->findChildren<QToolButton*>()) {
            if (!b->isVisible() || !b->objectName().startsWith("BL_map_result"))
                continue;
            const int k = b->property("tag").toInt();
            if (run.runs[k].outside == 0 || run.runs[k].enhanced)
                continue;
            ++hints;
            const Tcorr_comb& c = w.state().group.corr_comb[k];
            const int at = run.runs[k].outside == 1 ? c.lo1_index : c.lo2_index;
            const QString hint = QString("(may lie beyond %1)").arg(s.corr_log[at].ID);
            QVERIFY2(b->toolTip().contains(hint), qPrintable(b->toolTip()));
            QVERIFY2(b->text().contains(hint), qPrintable(b->text()));
            const int room = b->width() - b->iconSize().width() - 8;
            for (const QString& line : b->text().split('\n'))
                QVERIFY2(b->fontMetrics().horizontalAdvance(line) <= room, qPrintable(line));
            b->click();
            check_beyond_arrow(s, page->plan2(), at, at == c.lo1_index ? c.lo2_index : c.lo1_index);
            if (QTest::currentTestFailed())
                return;
            // No drop: its red stroke runs up to the point from the upper left.
            for (int slot : {c.lo1_index, c.lo2_index}) {
                const MapPoint p = logger_point(s, slot);
                QCOMPARE(test::count_red(page->plan2(), QRect(p.x - 14, p.y - 14, 8, 8)), 0);
            }
        }
        QVERIFY(hints > 0);
    }
};

QTEST_MAIN(BeyondDemo)
#include "beyond_demo.moc"
