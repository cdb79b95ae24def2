// The map page inside the main window on the demo group: Program, Read and
// Correlate on the simulated site, the loggers placed from their positions,
// the leak pair highlighted, and the sketch page of the report written as
// PDF and rendered with pdftoppm. With PELQUOR_SCREENSHOT_DIR set the
// pictures are kept there (docs/map_*.png and docs/report_sketch.png).
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/pipe_wiring.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "map/map_geometry.h"
#include "map/ui/map_page.h"
#include "pipes/ui/velocity_panel.h"
#include "report/ui/tf_printer.h"
#include "ui/support/demo_window.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace pelquor;

namespace {

int count_near(const QImage& img, QColor c, QRect r, int tol = 40) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p.alpha() > 200 && std::abs(p.red() - c.red()) < tol &&
                std::abs(p.green() - c.green()) < tol && std::abs(p.blue() - c.blue()) < tol)
                ++n;
        }
    return n;
}

// Positions of the demo loggers as a GPS receiver would give them: Mill Lane
// runs east, Church Road north, Orchard Way south of the valve.
const char* const positions[][2] = {
    {"10.00000", "50.00000"}, // 4101 hydrant Mill Lane 3
    {"10.00252", "50.00000"}, // 4102 valve Mill Lane 21, 180 m east
    {"10.00252", "50.00126"}, // 4103 hydrant Church Road 2, 140 m north
    {"10.00252", "49.99924"}, // 4104 meter Orchard Way 7, 85 m south
    {"10.00483", "50.00126"}, // 4105 hydrant Church Road 40, 165 m east of 4103
};

} // namespace

class MapDemo : public QObject {
    Q_OBJECT
  private slots:
    void demo_group_on_the_map() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        const QString bin = demo.bin();
        TForm1& w = demo.window();
        ProgramWiring& wiring = demo.wiring();
        ScriptedDialogs& dialogs = demo.dialogs;
        auto* mw = w.findChild<MapWiring*>("map_wiring");
        QVERIFY(mw);
        MapPage* page = mw->page();
        QCOMPARE(w.work_page(page_map)->findChild<MapPage*>(), page);
        // The page's control names are unique in the whole window.
        for (QWidget* c : page->findChildren<QWidget*>()) {
            const QString name = c->objectName();
            if (!name.isEmpty() && !name.startsWith("qt_"))
                QVERIFY2(w.findChildren<QWidget*>(name).size() == 1, qPrintable(name));
        }

        w.bsSkinButtonLabel69Click(); // program
        w.bsSkinButtonLabel68Click(); // read
        w.bsSkinButtonLabel67Click(); // correlate
        demo.stop_sim();
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());

        Tcorr_log_set& s = w.state().group.corr_log_set;
        QCOMPARE(s.count, 5);
        for (int i = 1; i <= 5; ++i) {
            s.corr_log[i].longitude = positions[i - 1][0];
            s.corr_log[i].latitude = positions[i - 1][1];
        }
        w.ribbon()->set_current_index(tab_map);
        QCOMPARE(w.current_work_page(), int(page_map));
        // GPS without the web map: the blank sheet around the positions.
        dialogs.answers.push_back(false);
        w.findChild<QToolButton*>("bsSkinButtonLabel25")->click();
        QCOMPARE(s.picture_name, std::string("map.bmp"));
        QCOMPARE(page->map_size(), QSize(1024, 768));
        // Each marker at its logger's point, held whole on the sheet: 4105
        // near the right edge ends at the edge.
        for (int i = 1; i <= 5; ++i) {
            QLabel* m = page->marker(i);
            const QPoint at(std::min(s.corr_log[i].x_c, 1024 - m->width()), s.corr_log[i].y_c);
            QCOMPARE(m->pos(), at);
        }
        QCOMPARE(page->marker(5)->geometry().right(), 1023);

        // The velocity assistant takes its loggers from the markers.
        w.findChild<QToolButton*>("bsSkinButtonLabel13")->click();
        auto* pw = w.findChild<PipeWiring*>("pipe_wiring");
        QVERIFY(pw && pw->assistant()->assistant_active());
        const QPoint before = page->marker(1)->pos();
        for (int slot : {1, 2, 3}) {
            QTest::mousePress(page->marker(slot), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(page->marker(slot), Qt::LeftButton, {}, QPoint(5, 5));
        }
        QCOMPARE(pw->assistant()->values().assi_ref, 1);
        QCOMPARE(pw->assistant()->values().assi_a, 2);
        QCOMPARE(pw->assistant()->values().assi_b, 3);
        QCOMPARE(page->marker(1)->pos(), before); // a pick does not move the marker
        pw->assistant()->close_panel();

        // The result of the leak pipe (4101 - 4102) from the results panel.
        const AllPairsState& run = wiring.correlation()->run();
        int leak_result = 0;
        for (int k = 1; k < run.corr_index; ++k) {
            const Tcorr_comb& c = w.state().group.corr_comb[k];
            if ((c.lo1_index == 1 && c.lo2_index == 2) || (c.lo1_index == 2 && c.lo2_index == 1))
                leak_result = k;
        }
        QVERIFY(leak_result > 0);
        const Tcorr_comb c = w.state().group.corr_comb[leak_result];
        QVERIFY2(c.distance_a_string != "xxx", "the leak pair is located");
        QVERIFY2(std::abs(c.distance_a - 73) < 10, std::to_string(c.distance_a).c_str());

        w.findChild<QToolButton*>("bsSkinButtonLabel5")->click(); // Highlight
        QVERIFY(page->results_panel()->isVisible());
        QToolButton* row = nullptr;
        for (auto* b : page->results_panel()->findChildren<QToolButton*>())
            if (b->isVisible() && b->objectName().startsWith("BL_map_result") &&
                b->property("tag").toInt() == leak_result)
                row = b;
        QVERIFY(row);
        row->click();

        // The drop lies on Mill Lane, 73 m of 180 m from 4101 towards 4102.
        const MapPoint a = logger_point(s, 1), b = logger_point(s, 2);
        const auto drop = drop_on_pipe(a, b, c.distance_a, c.total_distance);
        QVERIFY(drop);
        QVERIFY(drop->x > a.x + (b.x - a.x) / 3 && drop->x < a.x + (b.x - a.x) / 2);
        QVERIFY(count_near(page->plan2(), Qt::red, QRect(drop->x - 12, drop->y - 12, 12, 12)) > 3);

        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR", demo.home());
        // The placeholders the pages replaced go at the event loop's next turn,
        // which a test without exec() has to give them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.grab().save(out + "/map_demo.png"));
        QVERIFY(page->compose_map().save(out + "/map_composed.png"));

        // The sketch page of the report.
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        auto* report = w.findChild<ReportWiring*>();
        QVERIFY(report);
        QVERIFY(report->sketch);
        QCOMPARE(report->collect().sketch.size(), QSize(1024, 768));
        QVERIFY(w.hooks().print_map);
        w.hooks().print_map();
        TF_printer* printer = report->window();
        QCOMPARE(printer->page_count(), 1);
        const QString pdf = demo.home() + "/sketch.pdf";
        dialogs.inputs.push_back(pdf.toStdString());
        printer->findChild<QPushButton*>("B_pdf")->click();
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(QProcess::execute(
                     pdftoppm, {"-png", "-r", "100", "-singlefile", pdf, out + "/report_sketch"}),
                 0);
        const QImage sheet(out + "/report_sketch.png");
        QVERIFY(!sheet.isNull());
        // The map fills the lower part of the page: pipes, icons and markers.
        const QRect lower(0, sheet.height() / 4, sheet.width(), sheet.height() * 3 / 4);
        const int white = count_near(sheet, Qt::white, lower, 20);
        QVERIFY2(lower.width() * lower.height() - white > 3000, "the map on the sketch page");
        printer->close();
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
    }
};

QTEST_MAIN(MapDemo)
#include "map_demo.moc"
