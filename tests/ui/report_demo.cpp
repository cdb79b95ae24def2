// The demo group measured through the window, then its report written as PDF
// and rendered with pdftoppm: the page shows the curve, the band and the
// section table where the painter put them. With PELQUOR_SCREENSHOT_DIR set
// the rendered pages are kept there (docs/report_*.png are made this way).
#include "analysis/ui/pair_grid.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "report/report_layout.h"
#include "report/ui/tf_printer.h"
#include "ui/support/demo_window.h"
#include "ui/support/pdf_page.h"

#include <QDir>
#include <QImage>

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace pelquor;

using namespace pelquor::test;

class ReportDemo : public QObject {
    Q_OBJECT
  private slots:
    void demo_report_as_pdf() {
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        const QString bin = demo.bin();
        TForm1& w = demo.window();
        ProgramWiring& wiring = demo.wiring();
        ScriptedDialogs& dialogs = demo.dialogs;
        w.bsSkinButtonLabel69Click(); // program
        w.bsSkinButtonLabel68Click(); // read
        w.bsSkinButtonLabel67Click(); // correlate
        demo.stop_sim();
        wiring.correlation()->grid()->BL_corr1Click(1); // the best pair in the main plots
        w.bsSkinButtonLabel12Click();                   // zoomed to its pipe

        auto* report = w.findChild<ReportWiring*>();
        QVERIFY(report);
        const ReportData d = report->collect();
        QVERIFY2(d.pipe.has_value(), "the best pair lies on a pipe of the demo site");
        w.show_work_page(page_correlation);
        QVERIFY(w.hooks().print_corr);
        w.hooks().print_corr();
        TF_printer* printer = report->window();
        QCOMPARE(printer->page_count(), 1);

        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR", demo.home());
        const QString pdf = demo.home() + "/report.pdf";
        dialogs.inputs.push_back(pdf.toStdString());
        printer->findChild<QPushButton*>("B_pdf")->click();
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(QProcess::execute(pdftoppm, {"-png", "-r", QString::number(pdf_dpi), "-singlefile",
                                              pdf, out + "/report_correlation"}),
                 0);
        const QImage page(out + "/report_correlation.png");
        QVERIFY(!page.isNull());

        // Printable area of A4 with 5 mm margins.
        const PageRect p = get_page_rect({0, 0, 2000, 2870});
        const PageRect q = coherence_box(p), k = correlation_box(p);
        // The curve runs across the box (its peak lies under the delay marker).
        const PageRect inner{k.left + 10, k.top + 10, k.right - 10, k.bottom};
        QVERIFY2(count_if(page, inner, bluish) > px(k.width()) / 2, "the correlation curve");
        const int xl = band_x(d.filter1_li, q.width(), d.sample_rate);
        const int xr = band_x(d.filter1_re, q.width(), d.sample_rate);
        const PageRect band{q.left + xl + 5, q.top + 10, q.left + xr - 5, q.bottom - 10};
        // Above the coherence line at 0.5 and its label, whose grey edges would
        // pass for silver.
        const PageRect outside{q.left + 2, q.top + 10, q.left + std::max(3, xl - 3),
                               q.top + q.height() / 2 - 40};
        QVERIFY2(count(page, band, QColor(192, 192, 192), 6) > 100, "the band in silver");
        if (!d.notch)
            QCOMPARE(count(page, outside, QColor(192, 192, 192), 6), 0);
        if (d.pipe) {
            for (int s = 1; s <= d.pipe->sections; ++s) {
                const PageRect head{k.left + grid_column_width * (s - 1) + 10,
                                    k.bottom + grid_top + 45, k.left + grid_column_width * s - 10,
                                    k.bottom + grid_top + 75};
                QVERIFY2(count(page, head, d.section_colors[s], 30) > 50, "the section column");
            }
        }
        printer->close();
    }
};

QTEST_MAIN(ReportDemo)
#include "report_demo.moc"
