// The correlation page and its report on the demo group, driven through the
// window: Program, Read, Correlate, then pair 4101-4102 opened from the
// results. A second run, a mask, a pair without recordings and the printed
// page in both units and both orientations. With PELQUOR_SHOTS=<folder> the
// page is saved there at 1280x800; with PELQUOR_SCREENSHOT_DIR the report's
// pages rendered by pdftoppm are kept there.
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "analysis/ui/plot_image.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/ui/radio_group.h"
#include "groups/group_file.h"
#include "report/report_layout.h"
#include "report/ui/tf_printer.h"
#include "ui/support/pdf_page.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace pelquor;

using namespace pelquor::test;

class CorrelationDemo : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QProcess sim_;
    QString bin_, pdftoppm_, pdftotext_;
    ScriptedDialogs dialogs_;
    TextProgress progress_;
    std::unique_ptr<TForm1> w_;
    std::unique_ptr<ProgramWiring> wiring_;

    CorrelationPage* page() const { return wiring_->correlation()->page(); }
    PairGrid* grid() const { return wiring_->correlation()->grid(); }
    QLabel* label(const char* name) const { return w_->findChild<QLabel*>(name); }
    const GroupState& group() { return w_->state().group; }

    // The result of the pair of slots a, b; 0 when the run has none.
    int result_of(int a, int b) {
        const GroupState& g = group();
        for (int r = 1; r <= max_pairs; ++r) {
            const Tcorr_comb& c = g.corr_comb[static_cast<size_t>(r)];
            if ((c.lo1_index == a && c.lo2_index == b) || (c.lo1_index == b && c.lo2_index == a))
                return r;
        }
        return 0;
    }
    void open_pair(int a, int b) {
        const int r = result_of(a, b);
        QVERIFY(r >= 1);
        grid()->BL_corr1Click(r);
        QCOMPARE(w_->current_work_page(), int(page_correlation));
        QCOMPARE(page()->open_a() + page()->open_b(), a + b);
    }
    void shot(const char* name) {
        const QString shots = qEnvironmentVariable("PELQUOR_SHOTS");
        if (shots.isEmpty())
            return;
        QTest::qWait(100);
        QVERIFY(w_->grab().save(shots + "/" + name));
    }
    void no_errors() {
        for (const auto& e : dialogs_.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
    }

    // The report written as PDF and rendered; its text beside it.
    struct Printed {
        QImage page;
        QString text;
        ReportData data;
    };
    Printed print(QPageLayout::Orientation o, const QString& name) {
        Printed out;
        auto* report = w_->findChild<ReportWiring*>();
        out.data = report->collect();
        w_->show_work_page(page_correlation);
        w_->hooks().print_corr();
        TF_printer* printer = report->window();
        printer->printer().setPageOrientation(o);
        const QString dir = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR", home_.path());
        const QString pdf = home_.path() + "/" + name + ".pdf";
        QFile::remove(pdf);
        dialogs_.inputs.push_back(pdf.toStdString());
        printer->findChild<QPushButton*>("B_pdf")->click();
        printer->printer().setPageOrientation(QPageLayout::Portrait);
        printer->close();
        if (!QFile::exists(pdf))
            return out;
        QProcess::execute(pdftoppm_, {"-png", "-r", QString::number(pdf_dpi), "-singlefile", pdf,
                                      dir + "/" + name});
        out.page = QImage(dir + "/" + name + ".png");
        QProcess t;
        t.start(pdftotext_, {"-layout", pdf, "-"});
        t.waitForFinished();
        out.text = QString::fromUtf8(t.readAllStandardOutput());
        return out;
    }

  private slots:
    void initTestCase() {
        pdftoppm_ = QStandardPaths::findExecutable("pdftoppm");
        pdftotext_ = QStandardPaths::findExecutable("pdftotext");
        bin_ = qEnvironmentVariable("PELQUOR_BIN_DIR");
        const QString sock = home_.path() + "/radio.sock";
        sim_.start(bin_ + "/trevo-radiosim",
                   {"--socket", sock, "--site", bin_ + "/sites/demo.site"});
        QVERIFY(sim_.waitForStarted());
        QTRY_VERIFY(QFile::exists(sock));
        QCOMPARE(QProcess::execute(bin_ + "/pelquor-cli", {"demo-home", home_.path()}), 0);
        qputenv("TREVOPELQUOR_HOME", home_.path().toUtf8());
        qputenv("TREVOHID_SIM", ("2047:ffeb:TRTEST:0154@" + sock).toUtf8());
        dialogs_.default_answer = true;
        progress_.real_sleep = false;
        w_ = std::make_unique<TForm1>();
        w_->set_dialogs(&dialogs_);
        w_->set_progress(&progress_);
        w_->timer3()->stop();
        w_->FormCreate((bin_ + "/config/").toStdString());
        wiring_ = std::make_unique<ProgramWiring>(*w_);
        w_->start_form_ok();
        w_->resize(1280, 800);
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        w_->bsSkinButtonLabel69Click(); // program
        w_->bsSkinButtonLabel68Click(); // read
        w_->bsSkinButtonLabel67Click(); // correlate
        sim_.kill();
        sim_.waitForFinished();
        no_errors();
        shot("correlation_results.png");
    }

    void cleanupTestCase() {
        wiring_.reset();
        w_.reset();
    }

    // At the full axis the peak is about one column wide and the marker
    // lies on it: it still shows, on the page and on the pair images.
    void peak_visible_under_the_marker() {
        open_pair(1, 2);
        QCOMPARE(page()->view().left, 1);
        QCOMPARE(page()->view().right, 16383);
        PlotImage* img = page()->image5();
        const QImage base = img->image(), shown = img->composed();
        const int peak_x = img->marker();
        QVERIFY(peak_x > 0);
        const QRgb back = base.pixel(peak_x, base.height() / 2);
        // The top of the peak: the highest pixel of the curve at the marker.
        int top = -1, col = peak_x;
        for (int y = 0; y < base.height() && top < 0; ++y)
            for (int c = peak_x - 1; c <= peak_x + 1; ++c)
                if (base.pixel(c, y) != back) {
                    top = y;
                    col = c;
                    break;
                }
        QVERIFY2(top >= 0 && top < base.height() / 4, "the peak reaches the top quarter");
        QVERIFY2(shown.pixel(col, top) != shown.pixel(peak_x, base.height() / 2),
                 "the peak shows through the marker");
        QVERIFY2(shown.pixel(col, top) != back, "the peak is not background");
        shot("correlation_page.png");

        // The pair images: the marker of each is drawn over its curve.
        const int r = result_of(1, 2);
        const QImage small = grid()->small_image(r)->image();
        const ViewWindow whole = make_view(1, 16383);
        const int sx = get_abs_pos(whole,
                                   8192 + std::lround(group().corr_comb[static_cast<size_t>(r)].dt *
                                                      group().sample_rate / 1000.0),
                                   small.width());
        bool curve_under_marker = false;
        for (int c = sx - 2; c <= sx + 2; ++c)
            for (int y = small.height() / 4; y < small.height() - 2; ++y)
                // Marker over the background is full red, the curve beside it
                // has none: the curve under the translucent marker has some.
                curve_under_marker |= qRed(small.pixel(c, y)) > 0 && qRed(small.pixel(c, y)) < 200;
        QVERIFY2(curve_under_marker, "the small curve shows through its marker");

        w_->bsSkinButtonLabel12Click(); // zoomed to the pipe
        QVERIFY(page()->pipe_zoomed());
        shot("correlation_page_pipe_zoom.png");
        page()->RadioGroup1Click(0);
        shot("correlation_coherence.png");
        w_->bsSkinButtonLabel12Click(); // the whole axis again
        no_errors();
    }

    // Correlate again with 4101-4102 open: the page, a click on its plot and
    // the report stay with 4101-4102, its two-section pipe and its marker.
    void rerun_keeps_the_open_pair() {
        open_pair(1, 2);
        const QString la = label("L_a")->text(), delay = label("L_delay")->text();
        const QString total = label("L_total")->text();
        w_->bsSkinButtonLabel67Click(); // correlate: the run ends with another pair
        QCOMPARE(page()->open_a() + page()->open_b(), 3);
        QCOMPARE(label("L_a")->text(), la);
        QCOMPARE(label("L_delay")->text(), delay);
        const ReportData d = w_->findChild<ReportWiring*>()->collect();
        QCOMPARE(d.dist_a, la);
        QCOMPARE(d.delay_text, delay);
        QVERIFY(d.la.startsWith("4101"));
        QVERIFY(d.lb.startsWith("4102"));
        QVERIFY(d.pipe.has_value());
        QCOMPARE(d.pipe->sections, 2);
        // A click: distances on the open pair's 180 m.
        QTest::mouseClick(page()->image5(), Qt::LeftButton, {},
                          QPoint(page()->image5()->marker() + 3, 30));
        QCOMPARE(label("L_total")->text(), total);
        // The labels may carry a German decimal comma.
        const double a = label("L_a")->text().chopped(1).replace(",", ".").toDouble();
        const double b = label("L_b")->text().chopped(1).replace(",", ".").toDouble();
        QVERIFY2(std::abs(a + b - 180.0) < 0.2, qPrintable(label("L_a")->text()));
        no_errors();
    }

    // A mask drawn on 4101-4102: the page says so, a run under it marks its
    // results, and opening another pair drops it.
    void mask_goes_with_its_pair() {
        open_pair(1, 2);
        QLabel* says = label("L_mask");
        QVERIFY(!says->isVisibleTo(page()));
        PlotImage* img = page()->image5();
        const int m = img->marker();
        QTest::mousePress(img, Qt::RightButton, {}, QPoint(m - 20, 30));
        QTest::mouseRelease(img, Qt::RightButton, {}, QPoint(m + 20, 30));
        QVERIFY(says->isVisible());
        w_->bsSkinButtonLabel67Click();
        auto* row = w_->findChild<QLabel*>("SL_1");
        const QString mark = "[" + w_->lang_text(text_masked) + "]";
        QVERIFY2(row->text().contains(mark), qPrintable(row->text()));
        QVERIFY(says->isVisibleTo(page())); // the open pair keeps its mask
        open_pair(2, 3);
        QVERIFY(!says->isVisibleTo(page()));
        w_->bsSkinButtonLabel67Click();
        QVERIFY(!w_->findChild<QLabel*>("SL_1")->text().contains(mark));
        no_errors();
    }

    // The printed correlation: over the pipe's span at the full axis, the
    // peak in sight beside the marker, a scale under it, the strip with its
    // LED in line with the curve, the table and the notes on the paper;
    // metric and imperial, portrait and landscape.
    void report_in_both_units_and_orientations() {
        if (pdftoppm_.isEmpty() || pdftotext_.isEmpty())
            QSKIP("pdftoppm and pdftotext (poppler-utils) are not installed");
        struct Case {
            const char* name;
            bool imperial;
            QPageLayout::Orientation o;
        };
        const Case cases[] = {
            {"report_correlation", false, QPageLayout::Portrait},
            {"report_correlation_landscape", false, QPageLayout::Landscape},
            {"report_correlation_imperial", true, QPageLayout::Portrait},
            {"report_correlation_imperial_landscape", true, QPageLayout::Landscape},
        };
        auto* units = w_->findChild<RadioGroup*>("bsSkinRadioGroup1");
        QVERIFY(units);
        for (const Case& c : cases) {
            units->set_item_index(c.imperial ? 1 : 0);
            open_pair(1, 2);
            const Printed out = print(c.o, c.name);
            QVERIFY2(!out.page.isNull(), c.name);
            const ReportData& d = out.data;
            // The pipe's span, not the whole axis.
            QVERIFY(d.view.right - d.view.left < 4000);
            const PageRect bounds = c.o == QPageLayout::Portrait ? PageRect{0, 0, 2000, 2870}
                                                                 : PageRect{0, 0, 2870, 2000};
            const PageRect p = get_page_rect(bounds);
            const PageRect k = correlation_box(p);
            const int32_t mx = k.left + get_abs_pos(d.view, d.marker_index, k.width());
            // The peak reaches a quarter of the box: curve pixels high up, at the marker.
            const PageRect peak{mx - 15, k.bottom - 5 - k.height() / 4 - 10, mx + 15,
                                k.bottom - 5 - k.height() / 8};
            QVERIFY2(count_if(out.page, peak, bluish) > 3, c.name);
            const PageRect scale{k.left, k.bottom + scale_top, k.right, k.bottom + scale_bottom};
            QVERIFY2(count_if(out.page, scale, dark) > 100, c.name);
            // The strip's pipe starts and ends where the curve has ends A and B.
            int32_t span = 0;
            for (int s = 1; s <= d.pipe->sections; ++s)
                span += d.pipe->pipe[s].len;
            const int32_t xa = k.left + get_abs_pos(d.view, d.pipe_lo, k.width());
            const int32_t xb = k.left + get_abs_pos(d.view, d.pipe_lo + span, k.width());
            auto strip = [&](int32_t x0, int32_t x1) {
                return count_if(out.page,
                                {x0, k.bottom + strip_top + 5, x1, k.bottom + strip_bottom - 5},
                                [](QRgb v) { return qGray(v) < 235; });
            };
            QVERIFY2(strip(xa + 10, xa + 50) > 50 && strip(xb - 50, xb - 10) > 50, c.name);
            QVERIFY2(strip(k.left + 5, xa - 10) < 5 && strip(xb + 10, k.right - 5) < 5, c.name);
            for (int s = 1; s <= d.pipe->sections; ++s) {
                const PageRect head{k.left + grid_column_width * (s - 1) + 10,
                                    k.bottom + grid_top + 45, k.left + grid_column_width * s - 10,
                                    k.bottom + grid_top + 75};
                QVERIFY2(count_if(out.page, head,
                                  [&](QRgb v) { return near(v, d.section_colors[s], 30); }) > 50,
                         c.name);
            }
            QVERIFY2(out.text.contains(w_->lang_text(72)), c.name); // the notes' title
            const QString vel = c.imperial ? "1270ft/s" : "1270m/s";
            QVERIFY2(out.text.contains(vel), qPrintable(out.text));
            QCOMPARE(out.text.contains("m/s"), !c.imperial);
        }
        units->set_item_index(0);
        no_errors();
    }

    // A pair whose logger has no recordings: the page and the report say
    // it is not correlated, with no marker, distances or spectrum.
    void pair_without_recordings_prints_not_correlated() {
        open_pair(1, 2);
        QVERIFY(page()->snapshot().correlated);
        const GroupState& g = group();
        const std::string folder =
            group_folder(w_->state().settings.data_dir, g.corr_log_set.tree_path);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("L4105_", 0) == 0)
                std::filesystem::remove(e.path());
        int slot = 0;
        for (int k = 1; k <= g.corr_log_set.count; ++k)
            if (g.corr_log_set.corr_log[static_cast<size_t>(k)].ID == 4105)
                slot = k;
        QVERIFY(slot > 0);
        page()->open_pair(1, slot);
        QCOMPARE(label("L_delay")->text(), w_->lang_text(text_no_common_block));
        QCOMPARE(page()->image5()->marker(), -1);
        QVERIFY(!label("L_a")->isVisible());
        if (pdftoppm_.isEmpty() || pdftotext_.isEmpty())
            QSKIP("pdftoppm and pdftotext (poppler-utils) are not installed");
        const Printed out = print(QPageLayout::Portrait, "report_not_correlated");
        QVERIFY(out.data.corr_norm.empty());
        QVERIFY(out.data.dist_a.isEmpty());
        QVERIFY(out.text.contains(w_->lang_text(text_no_common_block)));
        const PageRect p = get_page_rect({0, 0, 2000, 2870});
        const PageRect q = coherence_box(p);
        QCOMPARE(count_if(out.page, {q.left + 5, q.top + 5, q.right - 5, q.bottom - 10},
                          [](QRgb v) { return bluish(v) || qGreen(v) - qBlue(v) > 60; }),
                 0);
    }
};

QTEST_MAIN(CorrelationDemo)
#include "correlation_demo.moc"
