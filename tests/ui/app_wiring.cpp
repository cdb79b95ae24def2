// The whole measurement through the window: the demo site's group opened at
// start, then "program", "read" and "correlate" on the simulated interface.
#include "app/main_window.h"
#include "app/wiring.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "groups/ui/group_page.h"
#include "ui/support/demo_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace pelquor;

class ShellWiring : public QObject {
    Q_OBJECT
  private slots:
    void program_read_correlate() {
        test::DemoWindow demo;
        test::DemoWindow::Options options;
        options.show = false;
        QVERIFY2(demo.start(options), qPrintable(demo.error()));
        const QString bin = demo.bin();
        TForm1& w = demo.window();
        ProgramWiring& wiring = demo.wiring();
        ScriptedDialogs& dialogs = demo.dialogs;

        const auto& set = w.state().group.corr_log_set;
        QCOMPARE(set.count, 5);
        QCOMPARE(w.state().group.group_not_loaded, false);

        w.bsSkinButtonLabel69Click(); // program and synchronise
        QVERIFY2(set.sync_time != 0, "the group records its synchronisation");
        w.bsSkinButtonLabel68Click(); // read
        w.bsSkinButtonLabel67Click(); // correlate
        QVERIFY(wiring.correlations_box()->isVisible());
        int rows = 0;
        for (int k = 1; k <= 28; ++k)
            if (auto* row = w.findChild<QLabel*>(QString("SL_%1").arg(k)); row && row->isVisible())
                ++rows;
        QCOMPARE(rows, 10);
        const QString first = w.findChild<QLabel*>("SL_1")->text();
        QVERIFY2(first.startsWith("4101: "), qPrintable(first));
        QVERIFY2(first.contains("-> 72."), qPrintable(first));
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());

        // With PELQUOR_SHOTS=<folder> the views are saved there at 1280x800.
        const QString shots = qEnvironmentVariable("PELQUOR_SHOTS");
        w.showNormal();
        w.resize(1280, 800);
        w.show();
        auto shot = [&](const char* name) {
            if (shots.isEmpty())
                return;
            QTest::qWait(100);
            QVERIFY(w.grab().save(shots + "/" + name));
        };
        shot("correlation_results.png");
        // A narrower window redraws the pair images at their new size.
        w.resize(1024, 700);
        QTest::qWait(100);
        QVERIFY(w.width() <= 1024);
        shot("correlation_results_1024x700.png");
        w.resize(1280, 800);

        // The first row's correlation button opens its pair on the
        // correlation page, with the curve drawn and the leak on the strip.
        w.findChild<QToolButton*>("BL_corr1")->click();
        QCOMPARE(w.current_work_page(), int(page_correlation));
        QVERIFY(w.findChild<QWidget*>("leak_marker")->isVisible());
        QVERIFY(w.findChild<QLabel*>("L_a")->text().endsWith("m"));
        QVERIFY(w.findChild<QLabel*>("L_delay")->isVisible());
        shot("correlation_page.png");

        // The filter analysis of the open pair: ten bands, the best marked.
        w.bsSkinButtonLabel8Click();
        QVERIFY(w.findChild<QWidget*>("Panel13")->isVisible());
        QVERIFY(w.findChild<QWidget*>("SH_no1")->isVisible());
        QVERIFY(w.findChild<QLabel*>("f1_m")->text().endsWith("ms"));
        shot("filter_analysis.png");
        QTest::mouseClick(w.findChild<QWidget*>("klein4"), Qt::LeftButton);
        QVERIFY(!w.findChild<QWidget*>("Panel13")->isVisible());
        QVERIFY(w.findChild<QWidget*>("Image2")->isVisible());

        // "single block" on the ribbon: a pair image opens its ten blocks.
        w.ribbon()->set_current_index(tab_main);
        w.findChild<RadioGroup*>("bsSkinRadioGroup2")->set_item_index(1);
        QTest::mouseClick(w.findChild<QWidget*>("I_lcor1"), Qt::LeftButton);
        QVERIFY(w.findChild<QWidget*>("GB_single")->isVisible());
        QVERIFY(!w.findChild<QLabel*>("L_single_corr1")->text().isEmpty());
        shot("single_blocks.png");
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());

        // "folder" brings the tree back in place of the results.
        w.bsSkinButtonLabel70Click();
        QVERIFY(!wiring.correlations_box()->isVisible());
        demo.stop_sim();
    }
};

QTEST_MAIN(ShellWiring)
#include "app_wiring.moc"
