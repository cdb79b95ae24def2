// The pipe page on the demo group, in English and in German: its pipes carry
// velocities by hand with their materials and diameters. Leaving the page
// without an edit stores every pipe as it was; unticking "by hand" and then
// an edit takes the velocity from the table, or says the table has none.
// The pipe strip under the correlation plot keeps the distances readable
// when the leak lies off the zoomed window.
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/plot_image.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/pipe_wiring.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/ui/qt_colors.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "pipes/pipe_editor.h"
#include "pipes/ui/pipe_page.h"
#include "pipes/ui/pipe_strip.h"
#include "ui/support/demo_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace pelquor;

namespace {

bool start(test::DemoWindow& demo, const char* language) {
    test::DemoWindow::Options o;
    o.configure = [language](test::DemoWindow& d) {
        d.window().state().settings.language = language;
        d.window().load_language();
    };
    return demo.start(o);
}

QString group_file(test::DemoWindow& demo) {
    const Tcorr_log_set& s = demo.window().state().group.corr_log_set;
    return QString::fromStdString(
        group_folder(demo.window().state().settings.data_dir, s.tree_path) + group_file_name);
}

// The pipe lines of the group file: [pipe_..] sections and their keys
// without the lag stretches li and len, which every refresh works out anew.
QStringList pipe_lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {"(no group file " + path + ")"};
    QStringList out;
    bool in_pipe = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith('['))
            in_pipe = line.startsWith("[pipe_");
        if (in_pipe && !line.startsWith("li=") && !line.startsWith("len="))
            out << line;
    }
    return out;
}

// The pipe of two slots through the map's new-pipe pick, as a crew opens it.
PipePage* open_pipe(test::DemoWindow& demo, int a, int b) {
    TForm1& w = demo.window();
    w.ribbon()->set_current_index(tab_map);
    auto* pick = w.findChild<QToolButton*>("bsSkinButtonLabel76");
    if (!pick)
        return nullptr;
    pick->click();
    auto* pw = w.findChild<PipeWiring*>("pipe_wiring");
    auto* map = w.findChild<QWidget*>("map_page");
    if (!pw || !map)
        return nullptr;
    for (int slot : {a, b}) {
        auto* m = map->findChild<QWidget*>(QString("L%1").arg(slot));
        if (!m)
            return nullptr;
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(5, 5));
    }
    return w.current_work_page() == int(page_pipe) ? pw->page() : nullptr;
}

} // namespace

class PipesDemo : public QObject {
    Q_OBJECT
  private slots:
    void ok_without_an_edit_keeps_every_pipe_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("materials");
        // The group file says "Cast iron": the lists show it as the table
        // names it in the display language.
        QTest::newRow("english") << "english"
                                 << QStringList{"Cast iron", "Ductile iron", "PVC", "Ductile iron"};
        QTest::newRow("deutsch") << "deutsch"
                                 << QStringList{"Grauguss", "Duktiles Gusseisen", "PVC",
                                                "Duktiles Gusseisen"};
    }
    void ok_without_an_edit_keeps_every_pipe() {
        QFETCH(QString, language);
        QFETCH(QStringList, materials);
        test::DemoWindow demo;
        QVERIFY2(start(demo, qPrintable(language)), qPrintable(demo.error()));
        const QStringList before = pipe_lines(group_file(demo));
        QVERIFY2(before.filter("material=Cast iron").size() == 1, qPrintable(before.join('\n')));
        const Tcorr_log_set& s = demo.window().state().group.corr_log_set;
        QStringList shown;
        for (int i = 1; i <= s.pipes_count; ++i) {
            PipePage* page = open_pipe(demo, s.pipes[i].log1, s.pipes[i].log2);
            QVERIFY(page);
            QVERIFY(page->findChild<QCheckBox*>("CB_1")->isChecked());
            shown << page->findChild<QComboBox*>("CB_m1")->currentText();
            page->findChild<QPushButton*>("B_pipe_ok")->click();
        }
        const QStringList after = pipe_lines(group_file(demo));
        QCOMPARE(after, before);
        // The hand velocity's material is shown, not a blank list.
        QCOMPARE(shown, materials);
        for (const auto& e : demo.dialogs.log)
            QVERIFY2(e.kind != "message" && e.kind != "error", e.text.c_str());
    }

    void unticking_by_hand_takes_the_table_velocity_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("vel");
        QTest::addColumn<bool>("message");
        // Cast iron DN150 lists 1270 m/s; the German table knows the English
        // name as the same material.
        QTest::newRow("english") << "english" << 1270 << false;
        QTest::newRow("deutsch") << "deutsch" << 1270 << false;
    }
    void unticking_by_hand_takes_the_table_velocity() {
        QFETCH(QString, language);
        QFETCH(int, vel);
        QFETCH(bool, message);
        test::DemoWindow demo;
        QVERIFY2(start(demo, qPrintable(language)), qPrintable(demo.error()));
        PipePage* page = open_pipe(demo, 1, 2);
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QCheckBox*>("CB_1"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!page->findChild<QCheckBox*>("CB_1")->isChecked());
        QVERIFY(page->findChild<QComboBox*>("CB_m1")->isEnabled());
        auto* up = page->findChild<QToolButton*>("PSB_ul1");
        QTest::mousePress(up, Qt::LeftButton);
        QTest::mouseRelease(up, Qt::LeftButton);
        const Tsection& sec = demo.window().state().group.corr_log_set.pipes[1].pipe[1];
        QVERIFY(!sec.man);
        QCOMPARE(QString::fromStdString(sec.material), QString("Cast iron"));
        QCOMPARE(QString::fromStdString(sec.diameter), QString("150"));
        QCOMPARE(sec.vel, vel);
        QCOMPARE(sec.length, 110.1f);
        int shown = 0;
        for (const auto& e : demo.dialogs.log)
            if (e.kind == "message")
                ++shown;
        QCOMPARE(shown, message ? 1 : 0);
        const QStringList lines = pipe_lines(group_file(demo));
        QVERIFY2(!lines.contains("material="), qPrintable(lines.join('\n')));
    }

    // The demo's pipes, written in English, in both languages: the section
    // table names each material in the display language and colours it.
    void section_table_names_and_colours_the_material_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("materials");
        QTest::newRow("english") << "english" << QStringList{"Cast iron", "Steel"};
        QTest::newRow("deutsch") << "deutsch" << QStringList{"Grauguss", "Stahl"};
    }
    void section_table_names_and_colours_the_material() {
        QFETCH(QString, language);
        QFETCH(QStringList, materials);
        test::DemoWindow demo;
        QVERIFY2(start(demo, qPrintable(language)), qPrintable(demo.error()));
        demo.program_read_correlate();
        demo.stop_sim();
        CorrelationPage* page = demo.wiring().correlation()->page();
        demo.window().show_work_page(page_correlation);
        page->open_pair(1, 2, false);
        auto* grid = page->findChild<QTableWidget*>("StringGrid1");
        QVERIFY(grid && grid->isVisible());
        QCOMPARE(grid->columnCount(), int(materials.size()));
        const auto& colors = demo.window().state().colors;
        for (int c = 0; c < grid->columnCount(); ++c) {
            QCOMPARE(grid->item(3, c)->text(), materials[c]);
            const QColor none = qcolor(colors.material(0));
            QVERIFY2(grid->item(0, c)->background().color() != none, qPrintable(materials[c]));
        }
        QVERIFY2(grid->item(0, 0)->background().color() != grid->item(0, 1)->background().color(),
                 "cast iron and steel in one colour");
    }

    // A window zoomed beside the leak of 4101 - 4102: the LED stays at the
    // strip's end with its arrow, and both distances stay in sight.
    void strip_arrows_leave_the_distances_readable() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        demo.program_read_correlate();
        demo.stop_sim();
        CorrelationPage* page = demo.wiring().correlation()->page();
        PipeStrip* strip = page->strip();
        demo.window().show_work_page(page_correlation);
        struct Case {
            const char* what;
            bool right; // the leak right of the window
        } cases[] = {{"leak right of the window", true}, {"leak left of the window", false}};
        for (const Case& c : cases) {
            page->reset_view();
            page->open_pair(1, 2, false);
            const int w = page->image5()->image().width();
            const int x = page->image5()->marker();
            QVERIFY(x > 60 && x < w - 60);
            page->zoom_frei();
            if (c.right) {
                page->image5_press(Qt::LeftButton, 10);
                page->image5_release(Qt::LeftButton, x - 40);
            } else {
                page->image5_press(Qt::LeftButton, x + 40);
                page->image5_release(Qt::LeftButton, w - 10);
            }
            QTest::qWait(20);
            QLabel* arrow = c.right ? strip->arrow_right() : strip->arrow_left();
            QVERIFY2(arrow->isVisible(), c.what);
            QVERIFY2(strip->leak_marker()->isVisible(), c.what);
            for (QLabel* l : {strip->label_a(), strip->label_b()}) {
                QVERIFY2(l->isVisible() && !l->text().isEmpty(), c.what);
                QVERIFY2(strip->rect().contains(l->geometry()), c.what);
                for (QWidget* over :
                     {static_cast<QWidget*>(strip->leak_marker()), static_cast<QWidget*>(arrow)})
                    QVERIFY2(!over->geometry().intersects(l->geometry()),
                             qPrintable(QString(c.what) + ": " + l->text() + " under " +
                                        over->objectName()));
            }
        }
    }
};

QTEST_MAIN(PipesDemo)
#include "pipes_demo.moc"
