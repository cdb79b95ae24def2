// The site verdict in the window on the demo group: after Program, Read and
// Correlate the line above the results list names the leak's pipe and
// distance, the map's results panel draws it on Mill Lane, and the report's
// correlation page carries it. With PELQUOR_SCREENSHOT_DIR set the pictures
// are kept there (docs/verdict_results.png, docs/verdict_map.png).
#include "analysis/verdict.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "map/map_geometry.h"
#include "map/ui/map_page.h"
#include "ui/support/demo_window.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace pelquor;

class VerdictDemo : public QObject {
    Q_OBJECT
  private slots:
    void verdict_on_the_demo_site() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        TForm1& w = demo.window();
        ProgramWiring& wiring = demo.wiring();
        ScriptedDialogs& dialogs = demo.dialogs;

        auto* line = w.findChild<QLabel*>("L_verdict");
        QVERIFY(line);
        QVERIFY(line->isHidden());
        demo.program_read_correlate();
        demo.stop_sim();
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());

        // "Leak on 4101–4102, 73.0m from 4101, ±0.9m — 10 pairs agree, none contradict"
        QVERIFY(line->isVisible());
        const QString text = line->text();
        const QRegularExpression re(
            QString::fromUtf8("^Leak on 4101–4102, ([0-9.]+)m from 4101, ±([0-9.]+)m — "
                              "([0-9]+) pairs agree, none contradict$"));
        const auto m = re.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QVERIFY2(std::abs(m.captured(1).toDouble() - 73) <= 2, qPrintable(text));
        QVERIFY2(m.captured(2).toDouble() <= 2, qPrintable(text));
        QVERIFY2(m.captured(3).toInt() >= 6, qPrintable(text));
        QCOMPARE(line->property("confident").toBool(), true);
        // The line sits right above the results list.
        auto* list = w.findChild<QWidget*>("EP_corr_results");
        QVERIFY(list && list->isVisible());
        QVERIFY(line->mapTo(&w, QPoint(0, line->height())).y() <=
                list->mapTo(&w, QPoint(0, 0)).y());

        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR", demo.home());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        QVERIFY(w.grab().save(out + "/verdict_results.png"));

        // The report's correlation page prints it.
        auto* report = w.findChild<ReportWiring*>();
        QVERIFY(report);
        const ReportData d = report->collect();
        QCOMPARE(d.verdict, text);
        QVERIFY(!d.verdict_pairs.isEmpty());

        // On the map: the drop 73 m of 180 m from 4101 towards 4102, in its band.
        Tcorr_log_set& s = w.state().group.corr_log_set;
        MapPage* page = demo.open_blank_map();
        QVERIFY(page);
        w.findChild<QToolButton*>("bsSkinButtonLabel5")->click(); // Highlight
        QVERIFY(page->results_panel()->isVisible());
        QVERIFY(w.findChild<QToolButton*>("BL_verdict")->isVisible());
        // Every row of the panel gets its height.
        QVERIFY(page->results_panel()->height() >= page->results_panel()->sizeHint().height());
        QCOMPARE(w.findChild<QLabel*>("L_map_verdict")->toolTip(), text);
        const Verdict& v = wiring.correlation()->run().verdict;
        QVERIFY(v.found);
        const MapPoint a = logger_point(s, v.leaks[0].log1), b = logger_point(s, v.leaks[0].log2);
        const double f = v.leaks[0].distance / v.leaks[0].length;
        const QPoint at(static_cast<int>(a.x + (b.x - a.x) * f),
                        static_cast<int>(a.y + (b.y - a.y) * f));
        QVERIFY(test::count_red(page->plan2(), QRect(at - QPoint(4, 4), at + QPoint(4, 4))) > 10);
        // Nothing red halfway between the drop and 4102.
        const QPoint far((at.x() + b.x) / 2, (at.y() + b.y) / 2);
        QCOMPARE(test::count_red(page->plan2(), QRect(far - QPoint(3, 3), far + QPoint(3, 3))), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        QVERIFY(w.grab().save(out + "/verdict_map.png"));
    }
};

QTEST_MAIN(VerdictDemo)
#include "verdict_demo.moc"
