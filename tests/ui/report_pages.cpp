// The report's pages painted into pictures and a PDF, and the report window's
// rules: one page per opening, no re-entrant rebuild, buttons, PDF output.
#include "report/report_layout.h"
#include "report/ui/report_painter.h"
#include "report/ui/tf_printer.h"
#include "ui/support/pdf_page.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace pelquor;

namespace {

// A4 at 300 dpi, where a pen of a tenth of a millimetre is a pixel wide.
constexpr double dpi = 300;
// Converts a length in tenths of a millimetre to whole pixels at 300 dpi, truncating: 254 tenths
// make an inch, so px(254) is 300 and px(2100), the A4 width, is 2480.
int px(int tenths) {
    return static_cast<int>(tenths / 254.0 * dpi);
}

// A painted page image together with the page bounds that set_tenths_of_mm returned; every check
// locates its boxes from these bounds, not from the image size.
struct Page {
    QImage img;
    PageRect bounds;
};

// Paints one report page, either the sketch page or the correlation page as sketch chooses, on a
// white A4 image of 2480 × 3507 pixels. The painter is set to tenths of a millimetre over 210 ×
// 297 mm before drawing, so every rectangle the checks use is given in those units and passed
// through px.
Page paint(const ReportData& d, bool sketch = false) {
    Page pg;
    pg.img = QImage(px(2100), px(2970), QImage::Format_RGB32);
    pg.img.fill(Qt::white);
    QPainter p(&pg.img);
    // The bounds kept here are what get_page_rect and boxes later start from, so the checks share
    // the painter's own layout.
    pg.bounds = set_tenths_of_mm(p, pg.img.rect(), QSizeF(210, 297));
    if (sketch)
        print_sketch(p, pg.bounds, d);
    else
        print_corr(p, pg.bounds, d);
    return pg;
}

// Compares red, green and blue separately and ignores alpha: two colours match when no channel
// differs by more than tol.
bool near(QRgb a, QRgb b, int tol) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
// The QColor form, with a default tolerance of 40 per channel.
bool near(QColor a, QColor b, int tol = 40) {
    return near(a.rgb(), b.rgb(), tol);
}

// Pixels of colour c inside a rectangle given in tenths of a millimetre.
int count(const QImage& img, const PageRect& r, QColor c, int tol = 40) {
    // The rectangle is converted to pixels and clipped to the image on every side, right and
    // bottom exclusive. For {0, 0, 2100, 2970} it covers x 0..2479 and y 0..3506, the whole image,
    // so a count with tolerance 0 of white can equal width × height.
    int n = 0;
    const QRgb want = c.rgb();
    for (int y = std::max(0, px(r.top)); y < std::min(img.height(), px(r.bottom)); ++y) {
        // Reads each scan line as QRgb words, which matches the 32-bit format that paint creates.
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = std::max(0, px(r.left)); x < std::min(img.width(), px(r.right)); ++x)
            if (near(line[x], want, tol))
                ++n;
    }
    return n;
}

// The reference colours the checks look for: the band or notch shading and the two spectrum
// curves.
const QColor silver(192, 192, 192), yellow(255, 255, 0), orange(255, 128, 0);

// A page's worth of data: three 16384-point spectra that are zero outside bins 100..7999 and rise
// in saw teeth inside them, and a correlation whose only nonzero value is at index 8192, with the
// marker on it.
ReportData sample() {
    ReportData d;
    d.coherence_title = "Coherence";
    d.correlation_title = "Correlation";
    d.sample_rate = 6554;
    d.filter1_li = 800;
    d.filter1_re = 2000;
    d.cross_abs.assign(16384, 0.0f);
    d.spec_a_abs.assign(16384, 0.0f);
    d.spec_b_abs.assign(16384, 0.0f);
    for (int k = 100; k < 8000; ++k) {
        d.cross_abs[k] = 1.0f + (k % 50);
        d.spec_a_abs[k] = 2.0f + (k % 30);
        d.spec_b_abs[k] = 1.0f + (k % 70);
    }
    d.corr_norm.assign(16384, 0.0f);
    d.corr_norm[8192] = 16384;
    d.marker_index = 8192;
    d.delay_text = "0.0ms";
    d.la = "4101";
    d.lb = "4102";
    d.dist_a = "73.0m";
    d.dist_b = "107.0m";
    return d;
}

// Coherence or correlation box, from the page rect of the painted bounds.
PageRect boxes(const Page& pg, bool coherence) {
    const PageRect p = get_page_rect(pg.bounds);
    return coherence ? coherence_box(p) : correlation_box(p);
}

} // namespace

class ReportPages : public QObject {
    Q_OBJECT
  private slots:
    // Runs once with notch off and once with it on: without the notch the silver shading lies only
    // inside the band 800..2000, with it only outside. The cross spectrum is cleared so that no
    // curve covers the probe points.
    void band_or_notch_in_silver() {
        for (bool notch : {false, true}) {
            ReportData d = sample();
            d.notch = notch;
            d.cross_abs.assign(16384, 0.0f); // no curve over the band
            const Page pg = paint(d);
            const PageRect q = boxes(pg, true);
            const int w = q.width();
            // Maps a frequency through band_x across the box width to a pixel 150 tenths (15 mm)
            // below the box top.
            auto probe = [&](int f) {
                return pg.img.pixelColor(px(q.left + band_x(f, w, 6554)), px(q.top + 150));
            };
            QCOMPARE(near(probe(1400), silver, 8), !notch); // inside the band
            QCOMPARE(near(probe(300), silver, 8), notch);   // left of it
            QCOMPARE(near(probe(3000), silver, 8), notch);  // right of it
        }
    }

    // Mode 1 must draw both curves, mode 2 only the orange and mode 3 only the yellow; more than
    // 20 matching pixels counts as a drawn curve, and no near-blue pixel may appear in any of
    // these modes.
    void spectrum_choices_draw_their_curves() {
        struct Case {
            int mode;
            bool orange_curve, yellow_curve;
        } cases[] = {{1, true, true}, {2, true, false}, {3, false, true}};
        for (const auto& c : cases) {
            ReportData d = sample();
            d.spectrum_mode = c.mode;
            const Page pg = paint(d);
            // With REPORT_DUMP set, each mode's page is also saved as a PNG to look at.
            if (qEnvironmentVariableIsSet("REPORT_DUMP"))
                pg.img.save(QString("/tmp/report_mode%1.png").arg(c.mode));
            const PageRect q = boxes(pg, true);
            QCOMPARE(count(pg.img, q, orange, 30) > 20, c.orange_curve);
            QCOMPARE(count(pg.img, q, yellow, 30) > 20, c.yellow_curve);
            QCOMPARE(count(pg.img, q, Qt::blue, 60), 0);
        }
        // The screen's arrays are painted from copies and stay as they were.
        ReportData d = sample();
        // One bin inside the nonzero range is read before and after painting, and it must not have
        // changed.
        const float before = d.spec_a_abs[120];
        paint(d);
        QCOMPARE(d.spec_a_abs[120], before);
    }

    // The coherence prints on 0 .. 1 over the box: 0.25 stays a quarter up,
    // never stretched to the top as a curve scaled to its own largest value.
    void coherence_on_a_fixed_scale() {
        // Mode 0 with a coherence of 8193 bins, 0.25 over bins 100..7999 and zero elsewhere.
        ReportData d = sample();
        d.spectrum_mode = 0;
        d.coherence.assign(8193, 0.0f);
        for (int k = 100; k < 8000; ++k)
            d.coherence[k] = 0.25f;
        const Page pg = paint(d);
        const PageRect q = boxes(pg, true);
        int top = -1;
        // Scans rows downward from 2 pixels below the top, starting 40 pixels in from the left;
        // break only ends the row, and the top < 0 condition ends the scan, so top is the highest
        // row with blue, or -1 if there is none.
        for (int y = px(q.top) + 2; y < px(q.bottom) && top < 0; ++y)
            for (int x = px(q.left) + 40; x < px(q.right) - 2; ++x)
                if (near(pg.img.pixelColor(x, y), Qt::blue, 80)) {
                    top = y;
                    break;
                }
        // The expected row is curve_y at a quarter of the box height, and the match may be off by
        // up to 2 pixels.
        const int expected = px(curve_y(q.height() * 0.25f, q));
        QVERIFY2(std::abs(top - expected) <= 2,
                 qPrintable(QString("%1 vs %2").arg(top).arg(expected)));
        // The grid line at 0.5.
        const int y = px(curve_y(q.height() * 0.5f, q));
        // More than a quarter of the pixels in the 0.5 row must be near the grey (110, 110, 110).
        int grey = 0;
        for (int x = px(q.left); x < px(q.right); ++x)
            grey += near(pg.img.pixelColor(x, y), QColor(110, 110, 110), 40);
        QVERIFY(grey > (px(q.right) - px(q.left)) / 4);
    }

    // With the marker moved to index 0, the first blue row in the correlation box must lie within
    // a pixel of a quarter of the box height above a base 5 tenths over the bottom; for a box 800
    // tenths tall that is 205 tenths above the bottom.
    void peak_a_quarter_above_the_base_line() {
        ReportData d = sample();
        d.marker_index = 0; // no red marker over the curve
        const Page pg = paint(d);
        const PageRect k = boxes(pg, false);
        int top = -1;
        for (int y = px(k.top) + 2; y < px(k.bottom) && top < 0; ++y)
            for (int x = px(k.left) + 2; x < px(k.right) - 2; ++x)
                if (near(pg.img.pixelColor(x, y), Qt::blue, 80)) {
                    top = y;
                    break;
                }
        // The expected row is worked out in tenths first and only then turned into pixels, as the
        // painter's coordinates are.
        const int expected = px(k.bottom - 5 - k.height() / 4);
        QVERIFY2(std::abs(top - expected) <= 1,
                 qPrintable(QString("%1 vs %2").arg(top).arg(expected)));
    }

    // Three sections, each with its own colour; index 0 of dia and of section_colors is not a
    // section. A pixel 170 tenths into each grid column, 60 below the grid top, must carry that
    // section's colour, and a fourth column must stay white.
    void three_sections_three_columns() {
        ReportData d = sample();
        Ttotal_pipe pipe;
        pipe.sections = 3;
        const char* dia[] = {"", "100", " ", "150"};
        for (int s = 1; s <= 3; ++s) {
            pipe.pipe[s].length = 10.0f * s;
            pipe.pipe[s].diameter = dia[s];
            pipe.pipe[s].material = "M";
            pipe.pipe[s].vel = 1000;
        }
        d.pipe = pipe;
        d.section_colors = {Qt::black, QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 200)};
        const Page pg = paint(d);
        const PageRect k = boxes(pg, false);
        const int y = px(k.bottom + grid_top + 60);
        for (int s = 1; s <= 3; ++s) {
            const int x = px(k.left + grid_column_width * (s - 1) + 170);
            QVERIFY2(near(pg.img.pixelColor(x, y), d.section_colors[s], 10),
                     qPrintable(QString::number(s)));
        }
        QVERIFY(near(pg.img.pixelColor(px(k.left + grid_column_width * 3 + 90), y), Qt::white, 10));
        // The blank diameter prints a blank: no ink in its row of column 2.
        const PageRect blank{k.left + 180, k.bottom + grid_top + 120, k.left + 355,
                             k.bottom + grid_top + 155};
        QCOMPARE(count(pg.img, blank, d.section_colors[2], 90), 0);
        // The same row of column 1 holds the "100" of section 1 and so must have some of its
        // colour.
        const PageRect dn{k.left, k.bottom + grid_top + 120, k.left + 175,
                          k.bottom + grid_top + 155};
        QVERIFY(count(pg.img, dn, d.section_colors[1], 90) > 0);
    }

    // With no pipe, the band 40..240 tenths below the grid top has no black at all. A view and a
    // mask beyond the data, then eleven sections and an empty view, must each paint without a
    // crash.
    void no_pipe_no_table_and_bounded_views() {
        ReportData d = sample();
        d.pipe.reset();
        d.view = {-500, 40000}; // a window from elsewhere is bounded again
        d.mask_on = true;
        d.mask_lo = -7;
        d.mask_hi = 90000;
        const Page pg = paint(d);
        const PageRect k = boxes(pg, false);
        QCOMPARE(count(pg.img,
                       {k.left, k.bottom + grid_top + 40, k.right, k.bottom + grid_top + 240},
                       Qt::black, 60),
                 0);
        Ttotal_pipe eleven;
        eleven.sections = 11;
        d.pipe = eleven;
        paint(d); // more sections than a pipe has: nothing, no crash
        d.view = {9000, 9000};
        paint(d);
    }

    // data_source counts its builds and asks for a rebuild from inside itself. Both print_corr and
    // print_map must leave exactly one page, and the print button follows printer_installed while
    // the PDF button stays enabled.
    void window_builds_one_page_per_opening() {
        ScriptedDialogs dialogs;
        TF_printer w(dialogs);
        int built = 0;
        w.data_source = [&] {
            ++built;
            w.CreatePages(); // a rebuild from inside the build does nothing
            ReportData d = sample();
            d.sketch = QImage(400, 300, QImage::Format_RGB32);
            d.sketch.fill(Qt::green);
            return d;
        };
        w.printer_installed = [] { return false; };
        w.print_corr();
        QCOMPARE(w.page_count(), 1);
        // Only at least one build is required; how many builds one opening makes is left open.
        QVERIFY(built >= 1);
        auto* print = w.findChild<QPushButton*>("bsSkinButtonLabel1");
        auto* pdf = w.findChild<QPushButton*>("B_pdf");
        QVERIFY(!print->isEnabled()); // no printer installed
        QVERIFY(pdf->isEnabled());    // a PDF needs none
        w.print_map();
        QCOMPARE(w.page_count(), 1);
        w.printer_installed = [] { return true; };
        // The print button is checked again only after the pages are rebuilt with the new
        // printer_installed.
        w.CreatePages();
        QVERIFY(print->isEnabled());

        // A cancelled printer setup prints nothing and leaves the window open.
        bool asked = false;
        // The comma expression records that setup was asked and then returns false, as a cancelled
        // setup would.
        w.printer_setup = [&](QPrinter&) { return asked = true, false; };
        print->click();
        QVERIFY(asked);
        QVERIFY(w.isVisible());
        w.close();
    }

    // A 1 × 1 sketch must leave the page exactly white (tolerance 0), while a 400 × 300 green
    // sketch must cover more than 100000 pixels of the area 10..205 by 30..290 mm.
    void sketch_page_empty_without_a_map() {
        ReportData d = sample();
        d.sketch = QImage(1, 1, QImage::Format_RGB32);
        const Page empty = paint(d, true);
        QCOMPARE(count(empty.img, {0, 0, 2100, 2970}, Qt::white, 0),
                 empty.img.width() * empty.img.height());
        d.sketch = QImage(400, 300, QImage::Format_RGB32);
        d.sketch.fill(Qt::green);
        const Page full = paint(d, true);
        QVERIFY(count(full.img, {100, 300, 2050, 2900}, Qt::green, 10) > 100000);
    }

    // A long site verdict prints in full on either paper: wrapped, in its own
    // space between the coherence axis and the correlation's title, over
    // nothing else.
    void verdict_in_full_in_its_own_space() {
        // Skipped when pdftotext is not on the path, since the check reads the PDF's words.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        TF_printer w(dialogs);
        QStringList agree, contra;
        // Builds all 28 pairs of loggers 01..08 as "4101–4102" and so on, zero-padded to two
        // digits; the first 20 go to agree and the other 8 to contradict.
        for (int a = 1; a <= 8; ++a)
            for (int b = a + 1; b <= 8; ++b)
                (agree.size() < 20 ? agree : contra)
                    << QString("41%1–41%2").arg(a, 2, 10, QChar('0')).arg(b, 2, 10, QChar('0'));
        ReportData d = sample();
        d.verdict_title = "Site verdict";
        d.verdict = QString::fromUtf8("Leak on 4101–4102, 73.0m from 4101, ±0.9m — 20 pairs agree, "
                                      "8 contradict; 4103–4105 and 4104–4105 peak 0.4 seconds "
                                      "apart from the rest");
        d.verdict_pairs = {"20 pairs agree: " + agree.join(", "),
                           "8 contradict: " + contra.join(", ")};
        w.data_source = [&] { return d; };
        // A4 width in points for each orientation, the unit the PDF's word positions are compared
        // in.
        const struct {
            QPageLayout::Orientation o;
            double width; // points
        } papers[] = {{QPageLayout::Portrait, 595.3}, {QPageLayout::Landscape, 841.9}};
        for (const auto& paper : papers) {
            w.printer().setPageOrientation(paper.o);
            w.print_corr();
            // The orientation's enum value goes into the name, so each paper writes its own file;
            // the name is queued as the file dialog's answer before B_pdf is clicked.
            const QString file = dir.path() + QString("/verdict%1.pdf").arg(int(paper.o));
            dialogs.inputs.push_back(file.toStdString());
            w.findChild<QPushButton*>("B_pdf")->click();
            QVERIFY(QFile::exists(file));
            // The verdict line and the two pair lines must be placed by block_fault's rule between
            // the words "0Hz" and the correlation title at this paper width; an empty string
            // passes, otherwise it is the failure message.
            const QString fault =
                test::block_fault(test::pdf_words(file),
                                  QStringList{d.verdict_title + ": " + d.verdict} + d.verdict_pairs,
                                  "0Hz", d.correlation_title, paper.width);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        w.close();
    }

    // Writes the page as a PDF through the window and renders it back at 300 dpi with pdftoppm, so
    // px applies directly to the PNG's pixels.
    void pdf_holds_the_page() {
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        TF_printer w(dialogs);
        ReportData d = sample();
        Ttotal_pipe pipe;
        pipe.sections = 2;
        pipe.pipe[1] = {50, "100", "A", 1200};
        pipe.pipe[2] = {50, "100", "B", 1200};
        d.pipe = pipe;
        d.section_colors = {Qt::black, QColor(200, 0, 0), QColor(0, 0, 200)};
        w.data_source = [&] { return d; };
        w.print_corr();
        const QString file = dir.path() + "/report.pdf";
        dialogs.inputs.push_back(file.toStdString());
        w.findChild<QPushButton*>("B_pdf")->click();
        QVERIFY(QFile::exists(file));
        // The folder holds exactly one file, hidden ones included: the PDF.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 1); // no temporary left
        // -singlefile makes pdftoppm write page.png with no page-number suffix.
        QCOMPARE(QProcess::execute(
                     pdftoppm, {"-png", "-r", "300", "-singlefile", file, dir.path() + "/page"}),
                 0);
        QImage img(dir.path() + "/page.png");
        QVERIFY(!img.isNull());
        // The paper's printable area starts at the 5 mm margins of the PDF page.
        const int off = px(50);
        auto at = [&](int x, int y) { return img.pixelColor(px(x) + off, px(y) + off); };
        // The layout is recomputed on 2000 × 2870 tenths, the A4 page less 5 mm on each side.
        const PageRect p = get_page_rect({0, 0, 2000, 2870});
        const PageRect q = coherence_box(p), k = correlation_box(p);
        // Silver is accepted at either 150 or 100 tenths below the box top, with tolerance 30 for
        // the rendering.
        QVERIFY(near(at(q.left + band_x(1400, q.width(), 6554), q.top + 150), silver, 30) ||
                near(at(q.left + band_x(1400, q.width(), 6554), q.top + 100), silver, 30));
        // The grid cells of sections 1 and 2, at 90 and 270 tenths across, must show red and blue.
        QVERIFY(near(at(k.left + 90, k.bottom + grid_top + 60), QColor(200, 0, 0), 40));
        QVERIFY(near(at(k.left + 270, k.bottom + grid_top + 60), QColor(0, 0, 200), 40));

        // A file that cannot be written is an error, and nothing is left behind.
        dialogs.inputs.push_back((dir.path() + "/missing/report.pdf").toStdString());
        w.findChild<QPushButton*>("B_pdf")->click();
        QCOMPARE(dialogs.texts("error").size(), size_t(1));
        w.close();
    }
};

QTEST_MAIN(ReportPages)
#include "report_pages.moc"
