// The demo group measured through the window, then its report written as PDF
// and rendered with pdftoppm: the page shows the curve, the band and the
// section table where the painter put them, the site verdict in full and a
// peak off the pipe as the page shows it. With PELQUOR_SCREENSHOT_DIR set
// the rendered pages are kept there (docs/report_*.png are made this way).
#include "analysis/ui/pair_grid.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "pipes/leak_position.h"
#include "report/report_layout.h"
#include "report/ui/tf_printer.h"
#include "ui/support/demo_window.h"
#include "ui/support/pdf_page.h"

#include <QDir>
#include <QImage>
#include <QLabel>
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
    test::DemoWindow demo_;
    QString pdftoppm_;

    TForm1& w() { return demo_.window(); }
    ReportWiring* report() { return w().findChild<ReportWiring*>(); }
    void no_errors() {
        for (const auto& e : demo_.dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
    }
    // The result of the pair of slots a, b; 0 when the run has none.
    int result_of(int a, int b) {
        const GroupState& g = w().state().group;
        for (int r = 1; r <= max_pairs; ++r) {
            const Tcorr_comb& c = g.corr_comb[static_cast<size_t>(r)];
            if ((c.lo1_index == a && c.lo2_index == b) || (c.lo1_index == b && c.lo2_index == a))
                return r;
        }
        return 0;
    }
    // The correlation page printed to a PDF on the paper given; its path.
    QString print_pdf(const QString& name, QPageLayout::Orientation o) {
        w().show_work_page(page_correlation);
        w().hooks().print_corr();
        TF_printer* printer = report()->window();
        printer->printer().setPageOrientation(o);
        const QString pdf = demo_.home() + "/" + name + ".pdf";
        QFile::remove(pdf);
        demo_.dialogs.inputs.push_back(pdf.toStdString());
        printer->findChild<QPushButton*>("B_pdf")->click();
        printer->printer().setPageOrientation(QPageLayout::Portrait);
        printer->close();
        return pdf;
    }
    QImage render(const QString& pdf, const QString& name) {
        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR", demo_.home());
        if (QProcess::execute(pdftoppm_, {"-png", "-r", QString::number(pdf_dpi), "-singlefile",
                                          pdf, out + "/" + name}) != 0)
            return {};
        return QImage(out + "/" + name + ".png");
    }

  private slots:
    void initTestCase() {
        pdftoppm_ = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm_.isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftoppm and pdftotext (poppler-utils) are not installed");
        QVERIFY2(demo_.start(), qPrintable(demo_.error()));
        demo_.program_read_correlate();
        demo_.stop_sim();
        no_errors();
    }

    void demo_report_as_pdf() {
        TForm1& w = this->w();
        ProgramWiring& wiring = demo_.wiring();
        wiring.correlation()->grid()->BL_corr1Click(1); // the best pair in the main plots
        w.bsSkinButtonLabel12Click();                   // zoomed to its pipe

        const ReportData d = report()->collect();
        QVERIFY2(d.pipe.has_value(), "the best pair lies on a pipe of the demo site");
        const QString pdf = print_pdf("report", QPageLayout::Portrait);
        no_errors();
        QVERIFY(QFile::exists(pdf));
        const QImage page = render(pdf, "report_correlation");
        QVERIFY(!page.isNull());

        // Printable area of A4 with 5 mm margins.
        const PageRect p = get_page_rect({0, 0, 2000, 2870});
        const PageRect q = coherence_box(p), k = correlation_box(p);
        // The curve runs across the box (its peak lies under the delay marker).
        const PageRect inner{k.left + 10, k.bottom - k.height() / 2, k.right - 10, k.bottom};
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
        w.bsSkinButtonLabel12Click(); // the whole axis again
    }

    // The demo's verdict with every pair that agrees, whole on either paper,
    // between the coherence axis and the correlation's title.
    void verdict_in_full_on_either_paper() {
        demo_.wiring().correlation()->grid()->BL_corr1Click(1);
        const ReportData d = report()->collect();
        QVERIFY2(!d.verdict.isEmpty(), "the demo run has a site verdict");
        QVERIFY(!d.verdict_pairs.isEmpty());
        const struct {
            const char* name;
            QPageLayout::Orientation o;
            double width; // points
        } papers[] = {{"verdict_portrait", QPageLayout::Portrait, 595.3},
                      {"verdict_landscape", QPageLayout::Landscape, 841.9}};
        for (const auto& paper : papers) {
            const QString pdf = print_pdf(paper.name, paper.o);
            QVERIFY(QFile::exists(pdf));
            QVERIFY(!render(pdf, QString("report_") + paper.name).isNull());
            const QString fault = block_fault(
                pdf_words(pdf), QStringList{d.verdict_title + ": " + d.verdict} + d.verdict_pairs,
                "0Hz", d.correlation_title, paper.width);
            QVERIFY2(fault.isEmpty(), qPrintable(QString(paper.name) + ": " + fault));
        }
        no_errors();
    }

    // Pipe 4101-4102 a tenth of its length: the leak's delay lies beyond it
    // and the page says "Clear peak outside the pipe ...". The report prints
    // that line, the curve with its peak and the marker on it, not an empty
    // box zoomed to a pipe the peak is not on.
    void peak_outside_the_pipe_printed_as_shown() {
        Tcorr_log_set& set = w().state().group.corr_log_set;
        int pipe = 0;
        for (int i = 1; i <= set.pipes_count; ++i)
            if (std::min(set.pipes[i].log1, set.pipes[i].log2) == 1 &&
                std::max(set.pipes[i].log1, set.pipes[i].log2) == 2)
                pipe = i;
        QVERIFY(pipe > 0);
        const Ttotal_pipe kept = set.pipes[pipe];
        for (int s = 1; s <= set.pipes[pipe].sections; ++s)
            set.pipes[pipe].pipe[s].length /= 10;
        set.pipes[pipe].length /= 10;
        w().hooks().save_group();
        w().bsSkinButtonLabel67Click(); // correlate
        const int r = result_of(1, 2);
        QVERIFY(r > 0);
        demo_.wiring().correlation()->grid()->BL_corr1Click(r);
        const QString outside = w().lang_text(text_outside_pipe);
        auto* status = w().findChild<QLabel*>("StaticText1");
        QVERIFY(status);
        QCOMPARE(status->text(), outside);

        const ReportData d = report()->collect();
        const QString pdf = print_pdf("report_outside", QPageLayout::Portrait);
        QVERIFY(QFile::exists(pdf));
        QStringList words;
        for (const PdfWord& word : pdf_words(pdf))
            words << word.text;
        QVERIFY2(words.join(' ').contains(outside), qPrintable(words.join(' ')));
        const QImage page = render(pdf, "report_outside");
        QVERIFY(!page.isNull());
        const PageRect k = correlation_box(get_page_rect({0, 0, 2000, 2870}));
        QVERIFY2(d.marker_index >= d.view.left && d.marker_index <= d.view.right,
                 "the marker is in the printed window");
        const int32_t mx = k.left + get_abs_pos(d.view, d.marker_index, k.width());
        // The translucent marker over white, and the peak's curve high up beside it.
        const PageRect marker{mx - 10, k.top + k.height() / 2, mx + 10, k.bottom - 20};
        QVERIFY2(count(page, marker, QColor(255, 145, 145), 50) > 20, "the marker");
        const PageRect peak{mx - 15, k.bottom - 5 - k.height() / 4 - 10, mx + 15,
                            k.bottom - 5 - k.height() / 8};
        QVERIFY2(count_if(page, peak, bluish) > 3, "the peak");

        set.pipes[pipe] = kept;
        w().hooks().save_group();
        w().bsSkinButtonLabel67Click();
        no_errors();
    }
};

QTEST_MAIN(ReportDemo)
#include "report_demo.moc"
