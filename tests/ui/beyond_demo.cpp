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

using namespace pelquor;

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
        row->click();
        // The arrow at 4102 points north, away from 4104; none on Mill Lane.
        const MapPoint at = logger_point(s, 2), other = logger_point(s, 4);
        QVERIFY(other.y > at.y);
        QVERIFY(test::count_red(page->plan2(), QRect(at.x - 6, at.y - 86, 12, 50)) > 20);
        QCOMPARE(test::count_red(page->plan2(), QRect(at.x - 60, at.y - 6, 40, 12)), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.grab().save(out + "/map_beyond.png"));
    }
};

QTEST_MAIN(BeyondDemo)
#include "beyond_demo.moc"
