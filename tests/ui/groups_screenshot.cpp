// The group page with the demo group loaded, as the user sees it. The demo
// group is measured by `pelquor-cli demo` on the simulated interface when the
// tools are built; with PELQUOR_SCREENSHOT=<file.png> the page is saved there
// (docs/group_page.png is made this way under xvfb-run).
#include "groups/ui/group_page.h"

#include "analysis/levels.h"
#include "base/files.h"
#include "base/language.h"
#include "base/ui/tags.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

// A simple time-signal and spectrum picture of the logger's quietest block,
// standing in for the level analysis views in this picture.
QPixmap wave_picture(const std::vector<float>& samples, QSize size, QColor colour) {
    // The page draws one vertical stroke per pixel column, spanning the lowest to highest sample
    // of that column's slice. At most 4096 samples are used.
    QPixmap pm(size);
    pm.fill(QColor(250, 250, 250));
    QPainter p(&pm);
    p.setPen(QColor(220, 220, 220));
    p.drawLine(0, size.height() / 2, size.width(), size.height() / 2);
    p.setPen(colour);
    const int n = std::min<int>(static_cast<int>(samples.size()), 4096);
    // The peak starts at 1, so a signal quieter than 1 is not stretched to fill the height.
    float peak = 1;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    for (int x = 0; x < size.width() && n > 0; ++x) {
        // Each column covers at least one sample. For a width of 240 and n of 4096, column 0 takes
        // samples 0 to 16, since b is 4096/240 = 17.
        int a = x * n / size.width(), b = std::max(a + 1, (x + 1) * n / size.width());
        // Both lo and hi start at 0, so every stroke reaches the centre line even when the slice
        // lies on one side of it.
        float lo = 0, hi = 0;
        for (int i = a; i < b && i < n; ++i) {
            lo = std::min(lo, samples[i]);
            hi = std::max(hi, samples[i]);
        }
        // This is the half height minus a 2 px margin: 33 px for a 70 px picture.
        const float h = size.height() / 2.0f - 2;
        p.drawLine(x, static_cast<int>(size.height() / 2 - hi / peak * h), x,
                   static_cast<int>(size.height() / 2 - lo / peak * h));
    }
    return pm;
}

// Bars rise from the bottom, one column per pixel, each as high as the largest bin in its slice.
// Bin 0 is skipped both here and when finding the top.
QPixmap spectrum_picture(const std::vector<float>& spec, QSize size, QColor colour) {
    QPixmap pm(size);
    pm.fill(QColor(250, 250, 250));
    QPainter p(&pm);
    const int bins = std::min<int>(static_cast<int>(spec.size()), 8192);
    // Starting at a tiny positive value keeps m / top defined when every bin is zero.
    float top = 1e-9f;
    for (int i = 1; i < bins; ++i)
        top = std::max(top, spec[i]);
    p.setPen(colour);
    for (int x = 0; x < size.width() && bins > 0; ++x) {
        int a = x * bins / size.width(), b = std::max(a + 1, (x + 1) * bins / size.width());
        float m = 0;
        for (int i = std::max(a, 1); i < b && i < bins; ++i)
            m = std::max(m, spec[i]);
        // The square root lifts weak bins. A bin at a quarter of the top, in a 70 px picture, gets
        // sqrt(0.25) * 68 = 34 px.
        int h = static_cast<int>(std::sqrt(m / top) * (size.height() - 2));
        p.drawLine(x, size.height() - 1, x, size.height() - 1 - h);
    }
    return pm;
}

// Tcolor holds red in the low byte, then green, then blue.
QColor colour_of(Tcolor c) {
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

} // namespace

class GroupsScreenshot : public QObject {
    Q_OBJECT

  private slots:
    void demo_group_page() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Every path below sits under a fresh temporary home, so no earlier run's groups show up.
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        const std::string bin = qEnvironmentVariable("PELQUOR_BIN_DIR").toStdString();
        const std::string src = qEnvironmentVariable("PELQUOR_SOURCE_DIR").toStdString();
        const std::string keep = home.path().toStdString() + "/keep";
        const std::string data_root = keep + "/home/Trevolant/TrevoPelquor/data/";
        const std::string data = home.path().toStdString() + "/Trevolant/TrevoPelquor/data/";

        // The measured demo group, or a stored one when the tools are missing.
        bool measured = false;
        // A measured group is used only when both tools are found. The demo may take up to 240 s,
        // and it counts as measured only with exit code 0 and a corr_grp.ini in the kept tree.
        if (!bin.empty() && fs::exists(bin + "/pelquor-cli") &&
            fs::exists(bin + "/trevo-radiosim")) {
            QProcess demo;
            demo.start(
                QString::fromStdString(bin + "/pelquor-cli"),
                {"--home", home.path() + "/cli", "demo", "--keep", QString::fromStdString(keep)});
            measured = demo.waitForFinished(240000) && demo.exitCode() == 0 &&
                       fs::exists(data_root + "Pelquor/Demo/corr_grp.ini");
        }
        fs::create_directories(data + "Pelquor/Mill Lane");
        if (measured)
            fs::copy(data_root + "Pelquor/Demo", data + "Pelquor/Mill Lane/Demo",
                     fs::copy_options::recursive);
        else
            fs::create_directories(data + "Pelquor/Mill Lane/Demo");
        // Without a measurement, a two-logger group with CRLF lines stands in. The note file below
        // is written in either case.
        if (!measured)
            QVERIFY(write_file_atomic(data + "Pelquor/Mill Lane/Demo/corr_grp.ini",
                                      "[comm]\r\ncomment=Mill Lane demo\r\ncount=2\r\n"
                                      "meas_mode=2\r\n[log1]\r\nID=4101\r\ncomment=Hydrant\r\n"
                                      "[log2]\r\nID=4102\r\ncomment=Valve\r\n"));
        QVERIFY(write_file_atomic(data + "Pelquor/Mill Lane/Demo/corr_grp.txt",
                                  "Leak suspected near the hydrant at number 3.\r\n"
                                  "Loggers set out 11 Dec, read the next morning.\r\n"));
        // A few more stored groups around it.
        for (auto [path, mode] : std::initializer_list<std::pair<const char*, int>>{
                 {"Pelquor/Mill Lane/Night 10 Dec", 1},
                 {"Pelquor/Church Road/Survey", 1},
                 {"Pelquor/Station Street/Main 1", 2}}) {
            // The other groups hold only their measuring mode. Harbour stays an empty folder.
            fs::create_directories(data + path);
            QVERIFY(write_file_atomic(data + path + "/corr_grp.ini",
                                      "[comm]\r\nmeas_mode=" + std::to_string(mode) + "\r\n"));
        }
        fs::create_directories(data + "Pelquor/Harbour");

        GroupState g;
        Settings settings;
        settings.data_dir = data;
        LangTexts texts;
        std::string language = "english";
        // The language texts are read from the binary folder's config directory.
        if (!src.empty())
            load_language(texts, bin + "/config/", language);
        ScriptedDialogs dialogs;
        GroupPage page(g, settings, texts, dialogs, nullptr);

        auto cs = std::make_unique<CorrelationState>();
        const std::string folder = data + "Pelquor/Mill Lane/Demo/";
        // Each analysis hook call fills cs for the chosen file, and the display_wave hook below
        // reads from it. Any exception is swallowed, so the page keeps going without the analysis.
        page.workflow().hooks.level_analysis = [&](const std::string& f) {
            try {
                audio_analysis(*cs, g, f);
            } catch (...) {
            }
        };
        // If display_wave throws or reports nothing shown, the hook returns early and the logger's
        // box keeps whatever it already had. Only a shown wave gets the pictures and the memo.
        page.page_hooks.display_wave = [&](int n) {
            try {
                WaveDisplay w = display_wave(*cs, g, folder, n);
                if (!w.shown)
                    return;
            } catch (...) {
                return;
            }
            // n is the logger index, used directly on corr_log and as the logger box's number.
            const auto& l = g.corr_log_set.corr_log[n];
            const LoggerBox& b = page.logger_box(n);
            b.image->setPixmap(wave_picture(cs->wave_samples, QSize(240, 70), QColor(30, 90, 170)));
            b.simage->setPixmap(
                spectrum_picture(cs->spec_a_abs, QSize(120, 70), colour_of(l.color)));
            b.memo->setPlainText(QString("%1 dB  %2 Hz\nESA %3  block %4")
                                     .arg(l.level)
                                     .arg(l.frequency)
                                     .arg(l.esa)
                                     .arg(l.lowest_block));
            QPalette pal = b.memo->palette();
            // The memo is tinted with a lightened shade of the logger's own colour.
            pal.setColor(QPalette::Base, colour_of(l.color).lighter(170));
            b.memo->setPalette(pal);
        };

        // The Fusion style and the fixed 1280x800 size keep the picture the same on every machine.
        QApplication::setStyle("Fusion");
        page.resize(1280, 800);
        apply_language_to(&page, texts);
        page.show();
        // The tree is filled only after the window is exposed. Recalling "Demo" must then select
        // the Mill Lane demo path.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.show_tree();
        page.recall_last_node("Demo");
        QCOMPARE(g.corr_log_set.tree_path, std::string("Pelquor/Mill Lane/Demo"));
        QVERIFY(page.findChild<QGroupBox*>("GB_1")->isVisible());
        QVERIFY(page.findChild<QGroupBox*>("GB_2")->isVisible());
        // Only the measured group is known to have 5 loggers, and box 1's picture comes from the
        // display_wave hook.
        if (measured) {
            QCOMPARE(g.corr_log_set.count, 5);
            QVERIFY(!page.logger_box(1).image->pixmap().isNull());
        }
        // The short wait lets pending paints finish before the page is grabbed.
        QTest::qWait(200);

        QImage shot = page.grab().toImage();
        QCOMPARE(shot.size(), QSize(1280, 800));
        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT");
        // The picture is saved only when PELQUOR_SCREENSHOT names a file.
        if (!out.isEmpty())
            QVERIFY(shot.save(out));
    }
};

QTEST_MAIN(GroupsScreenshot)
#include "groups_screenshot.moc"
