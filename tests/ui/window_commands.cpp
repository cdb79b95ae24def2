// The window's commands around a run on the demo group, as a crew uses them:
// Print from any tab opens a report (never a picture of the window), the
// results panel leads back to the archive, and a double click on a result's
// row opens its pair.
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "report/ui/tf_printer.h"
#include "ui/support/demo_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace pelquor;

class WindowCommands : public QObject {
    Q_OBJECT
    test::DemoWindow demo_;

    TForm1& w() { return demo_.window(); }
    PairGrid* grid() { return demo_.wiring().correlation()->grid(); }
    CorrelationPage* page() { return demo_.wiring().correlation()->page(); }
    QWidget* widget(const char* name) { return w().findChild<QWidget*>(name); }
    void no_errors() {
        for (const auto& e : demo_.dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
    }

    // The application menu's Print with a ribbon tab in front. A modal
    // dialog (a system print dialog) is closed at once and told.
    struct Printed {
        bool modal = false;
        bool report = false;
        bool correlation = false; // the correlation page, else the sketch page
        int pages = 0;
        std::vector<std::string> messages;
    };
    Printed print_from(int tab) {
        Printed out;
        w().ribbon()->set_current_index(tab);
        TF_printer* report = w().findChild<ReportWiring*>()->window();
        report->close();
        demo_.dialogs.log.clear();
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget(); m && m != report) {
                out.modal = true;
                m->close();
            }
        });
        closer.start(50);
        w().findChild<QAction*>("print1")->trigger();
        closer.stop();
        out.report = report->isVisible();
        out.correlation = report->findChild<QCheckBox*>("CB_corr")->isChecked();
        out.pages = report->page_count();
        out.messages = demo_.dialogs.texts("message");
        report->close();
        return out;
    }

  private slots:
    void initTestCase() {
        QVERIFY2(demo_.start(), qPrintable(demo_.error()));
        demo_.program_read_correlate();
        demo_.stop_sim();
        no_errors();
    }

    // Print on the Pelquor or options tab prints the report of what the crew
    // last looked at: nothing yet (a message says what to do), a pair on the
    // correlation page, the map. The analysis and map tabs print their own.
    void print_from_every_tab() {
        Printed p = print_from(tab_main);
        QVERIFY(!p.modal);
        QVERIFY(!p.report);
        QCOMPARE(p.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(p.messages[0]), w().lang_text(text_nothing_to_print));

        grid()->BL_corr1Click(1); // a pair looked at
        QCOMPARE(w().current_work_page(), int(page_correlation));
        for (int tab : {int(tab_analysis), int(tab_main), int(tab_options)}) {
            if (tab == tab_analysis)
                w().show_analysis_tab();
            p = print_from(tab);
            QVERIFY2(!p.modal && p.report && p.correlation && p.pages == 1,
                     qPrintable(QString("tab %1").arg(tab)));
            QVERIFY(p.messages.empty());
        }

        for (int tab : {int(tab_map), int(tab_main), int(tab_options)}) {
            p = print_from(tab); // the map looked at last
            QVERIFY2(!p.modal && p.report && !p.correlation && p.pages == 1,
                     qPrintable(QString("tab %1").arg(tab)));
        }
        w().ribbon()->set_current_index(tab_main);
        no_errors();
    }

    // After Correlate the results stand where the archive was; a button on
    // them leads back to it.
    void archive_from_the_results() {
        w().ribbon()->set_current_index(tab_main);
        w().bsSkinButtonLabel67Click();
        QWidget* results = widget("GB_correlations");
        QWidget* tree = widget("GB_tree");
        QVERIFY(results && tree);
        QVERIFY(results->isVisible());
        QVERIFY(!tree->isVisible());
        auto* back = w().findChild<QAbstractButton*>("BL_archive");
        QVERIFY2(back, "a way back to the archive");
        QVERIFY(results->isAncestorOf(back));
        QVERIFY(back->isVisible());
        QVERIFY(!back->text().isEmpty());
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(tree->isVisible());
        QVERIFY(!results->isVisible());
        no_errors();
    }

    // A double click on a row's text opens that row's pair, as its small
    // icon does; a single click does not.
    void double_click_on_a_result_opens_its_pair() {
        w().ribbon()->set_current_index(tab_main);
        w().bsSkinButtonLabel67Click();
        page()->close_pair();
        const GroupState& g = w().state().group;
        for (int row : {3, 1}) {
            auto* text = w().findChild<QLabel*>(QString("SL_%1").arg(row));
            auto* icon = w().findChild<QAbstractButton*>(QString("BL_corr%1").arg(row));
            QVERIFY(text && icon && text->isVisible());
            const int result = icon->property("tag").toInt();
            QVERIFY(result >= 1);
            QTest::mouseClick(text, Qt::LeftButton);
            QCOMPARE(w().current_work_page(), int(page_group));
            QTest::mouseDClick(text, Qt::LeftButton);
            QCOMPARE(w().current_work_page(), int(page_correlation));
            const Tcorr_comb& c = g.corr_comb[static_cast<size_t>(result)];
            QCOMPARE(page()->open_a() + page()->open_b(), c.lo1_index + c.lo2_index);
            QCOMPARE(page()->open_a() * page()->open_b(), c.lo1_index * c.lo2_index);
            w().ribbon()->set_current_index(tab_main);
        }
        no_errors();
    }
};

QTEST_MAIN(WindowCommands)
#include "window_commands.moc"
