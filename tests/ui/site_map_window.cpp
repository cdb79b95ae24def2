// The pipe page and the map inside the main window on the demo group, as a
// crew uses them: a section's "by hand" box toggled, the page opened on a
// diameter the table does not list, the panels beside the map at two window
// sizes, and Highlight after another group is opened. With
// PELQUOR_SCREENSHOT_DIR set the pictures are kept there
// (docs/velocity_assistant_english.png and the panel views).
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/pipe_wiring.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "groups/ui/group_page.h"
#include "map/map_geometry.h"
#include "map/ui/map_page.h"
#include "pipes/ui/velocity_panel.h"
#include "ui/support/demo_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace pelquor;

namespace {

// Returns an empty array when the file cannot be opened, so two failed reads compare equal; the
// callers below guard against that where it matters.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One demo window is shared by every test slot. Qt Test runs the private slots in declaration
// order, so each test starts from the group, tab and panel state the previous one left behind.
class SiteMapWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<test::DemoWindow> demo_;
    // The window, wiring, dialogs and map page pointers are non-owning and point into demo_; they
    // stay valid until cleanupTestCase resets it.
    TForm1* w_ = nullptr;
    ProgramWiring* wiring_ = nullptr;
    ScriptedDialogs* dialogs_ = nullptr;
    MapPage* page_ = nullptr;

    // A reference to the live group state, so edits made through it are what the window and
    // save_group see.
    Tcorr_log_set& set() { return w_->state().group.corr_log_set; }
    // Built from the current tree_path on each call, so once another group is opened it names that
    // group's file.
    QString group_file() const {
        const auto& st = w_->state();
        return QString::fromStdString(
                   group_folder(st.settings.data_dir, st.group.corr_log_set.tree_path)) +
               "corr_grp.ini";
    }
    // qFatal ends the run at once, so a renamed control reports its name here instead of crashing
    // on a null pointer later.
    template <class T> T* find(const QString& name) const {
        T* c = w_->findChild<T*>(name);
        if (!c)
            qFatal("control %s missing", qPrintable(name));
        return c;
    }
    // Clicks at (5, 5) inside the marker label, not at its centre.
    void click_marker(int slot) {
        QTest::mouseClick(page_->marker(slot), Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The pipe of two loggers on the pipe page, picked on the map.
    void open_pipe(int a, int b) {
        // Starting on the map tab puts the "new pipe" button in reach; the two marker clicks then
        // choose the pipe's loggers, and the pipe page must follow.
        w_->ribbon()->set_current_index(tab_map);
        find<QToolButton>("bsSkinButtonLabel76")->click(); // new pipe
        click_marker(a);
        click_marker(b);
        QCOMPARE(w_->current_work_page(), int(page_pipe));
    }
    // Deferred deletes are flushed first, then events and layout activation are repeated, so size
    // changes posted by one layout pass are applied before geometry and childAt are checked.
    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (QLayout* l = w_->layout())
                l->activate();
        }
    }
    // Counts only visible buttons named with the result prefix; hidden result buttons left in the
    // panel are not counted.
    int shown_results() const {
        int n = 0;
        for (auto* b : page_->results_panel()->findChildren<QToolButton*>())
            if (!b->isHidden() && b->objectName().startsWith("BL_map_result"))
                ++n;
        return n;
    }

  private slots:
    // Starts the demo, reads and correlates, then stops the simulation so the data stays fixed. It
    // expects five loggers and a blank 1024 x 768 map, and fails on any error dialog.
    void initTestCase() {
        demo_ = std::make_unique<test::DemoWindow>();
        QVERIFY2(demo_->start(), qPrintable(demo_->error()));
        w_ = &demo_->window();
        wiring_ = &demo_->wiring();
        dialogs_ = &demo_->dialogs;
        // Every scripted question is answered yes, so no dialog blocks a test.
        dialogs_->default_answer = true;
        page_ = w_->findChild<MapWiring*>("map_wiring")->page();
        demo_->program_read_correlate();
        demo_->stop_sim();
        QCOMPARE(set().count, 5);
        QCOMPARE(demo_->open_blank_map(), page_);
        QCOMPARE(page_->map_size(), QSize(1024, 768));
        for (const auto& e : dialogs_->log)
            QVERIFY2(e.kind != "error", e.text.c_str());
        // Cleared so the checks of later tests see only their own dialogs.
        dialogs_->log.clear();
    }

    // Section 2 of Mill Lane has a measured hand velocity of 1242 m/s:
    // unchecking and checking the box again is no edit.
    void hand_velocity_toggle_keeps_the_measured_velocity() {
        // Section 2 of pipe 1 is the one whose controls carry the suffix "_2" (CB_2, vel_2).
        const Tsection before = set().pipes[1].pipe[2];
        QVERIFY(before.man);
        QCOMPARE(before.vel, 1242);
        open_pipe(1, 2);
        // The file bytes are taken before toggling; comparing them after each click shows that the
        // toggle saved nothing.
        const QByteArray stored = read_all(group_file());
        auto* hand = find<QCheckBox>("CB_2");
        QVERIFY(hand->isChecked());
        QTest::mouseClick(hand, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!hand->isChecked());
        QCOMPARE(read_all(group_file()), stored);
        QCOMPARE(set().pipes[1].pipe[2].vel, 1242);
        QTest::mouseClick(hand, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(hand->isChecked());
        QCOMPARE(find<QLineEdit>("vel_2")->text(), QString("1242"));
        QCOMPARE(read_all(group_file()), stored);
        // OK takes the page values back into the set, and the section must still be manual at
        // 1242.
        find<QPushButton>("B_pipe_ok")->click();
        const Tsection after = set().pipes[1].pipe[2];
        QVERIFY(after.man);
        QCOMPARE(after.vel, 1242);
        QVERIFY(dialogs_->texts("message").empty());
    }

    // A Steel section of DN 125 (not in the table): opening the page stores
    // nothing and shows the diameter as it is.
    void opening_the_pipe_page_keeps_an_unlisted_diameter() {
        // The section is edited in memory and then written with save_group, so the page opens on
        // data already on disk.
        Tsection& sec = set().pipes[1].pipe[2];
        sec.man = false;
        sec.material = "Steel";
        sec.diameter = "125";
        sec.vel = 1255;
        w_->hooks().save_group();
        const QByteArray stored = read_all(group_file());
        // Guards against read_all returning empty on failure, which would let the later equality
        // pass trivially.
        QVERIFY(stored.contains("diameter=125"));
        open_pipe(1, 2);
        QCOMPARE(read_all(group_file()), stored);
        QVERIFY(dialogs_->texts("message").empty());
        QCOMPARE(find<QComboBox>("CB_m2")->currentText(), QString("Steel"));
        QCOMPARE(find<QComboBox>("CB_d2")->currentText(), QString("125"));
        QCOMPARE(find<QLineEdit>("vel_2")->text(), QString("1255"));
        find<QPushButton>("B_pipe_ok")->click();
        QCOMPARE(set().pipes[1].pipe[2].diameter, std::string("125"));
        QCOMPARE(set().pipes[1].pipe[2].vel, 1255);
        QVERIFY(dialogs_->texts("message").empty());
    }

    // Either panel open, at 1280 x 800 and at 1024 x 700: every logger marker
    // and every pipe label can be scrolled to and is what a click there hits.
    void panels_leave_every_logger_and_pipe_reachable_data() {
        // Two sizes times two panels give four rows, named like "1280x800 results".
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("panel");
        for (QSize s : {QSize(1280, 800), QSize(1024, 700)})
            for (const char* p : {"results", "assistant"})
                QTest::addRow("%dx%d %s", s.width(), s.height(), p) << s << QString(p);
    }
    void panels_leave_every_logger_and_pipe_reachable() {
        QFETCH(QSize, size);
        QFETCH(QString, panel);
        // The window is shown normal before resizing, so the requested size is the one that
        // applies.
        w_->showNormal();
        w_->resize(size);
        w_->ribbon()->set_current_index(tab_map);
        auto* pw = w_->findChild<PipeWiring*>("pipe_wiring");
        if (panel == "results") {
            find<QToolButton>("bsSkinButtonLabel5")->click();
            QVERIFY(page_->results_panel()->isVisible());
        } else {
            find<QToolButton>("bsSkinButtonLabel13")->click();
            QVERIFY(pw->assistant()->isVisible());
        }
        settle();
        // The window may not get below the tallest page's minimum height.
        QCOMPARE(w_->width(), size.width());
        // For example, at 1024 x 700 the height is 700 unless the minimum size hint is taller, in
        // which case it is that hint.
        QCOMPARE(w_->height(), std::max(size.height(), w_->minimumSizeHint().height()));
        QScrollArea* scroll = page_->scroll_area();
        // Markers are 1-based, from 1 to count.
        for (int i = 1; i <= set().count; ++i) {
            QLabel* m = page_->marker(i);
            scroll->ensureWidgetVisible(m, 10, 10);
            settle();
            // childAt returns the topmost widget at that point, so a side panel covering the
            // marker would be returned instead and fail the check.
            const QPoint at = m->mapTo(w_, m->rect().center());
            QVERIFY2(w_->childAt(at) == m, qPrintable(QString("logger %1").arg(i)));
        }
        for (int k = 1; k <= set().pipes_count; ++k) {
            // Pipes that are not drawn have no label to reach.
            if (!pipe_drawn(set(), k))
                continue;
            const Tactive_pair p = set().pipes[k].active_area;
            // The label point is offset (5, 5) from the active area's x_c, y_c in map layer
            // coordinates. A hit there must be the map layer itself.
            scroll->ensureVisible(p.x_c + 5, p.y_c + 5, 30, 30);
            settle();
            const QPoint at = page_->map_layer()->mapTo(w_, QPoint(p.x_c + 5, p.y_c + 5));
            QWidget* hit = w_->childAt(at);
            QVERIFY2(hit == page_->map_layer(), qPrintable(QString("pipe %1").arg(k)));
        }
        // With the assistant open each logger can be chosen: Ref, A and B.
        if (panel == "assistant") {
            // The clicks go in the order Ref, A, B, so clicking 5, 3, 2 must give assi_ref 5,
            // assi_a 3 and assi_b 2.
            for (int slot : {5, 3, 2}) {
                QLabel* m = page_->marker(slot);
                scroll->ensureWidgetVisible(m, 10, 10);
                settle();
                QWidget* hit = w_->childAt(m->mapTo(w_, QPoint(5, 5)));
                QCOMPARE(hit, static_cast<QWidget*>(m));
                QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(5, 5));
            }
            const VelocityAssistant& v = pw->assistant()->values();
            QCOMPARE(v.assi_ref, 5);
            QCOMPARE(v.assi_a, 3);
            QCOMPARE(v.assi_b, 2);
        }
        // Screenshots are only saved when the directory variable is set and not empty.
        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR");
        if (!out.isEmpty()) {
            scroll->ensureVisible(0, 0);
            settle();
            QVERIFY(w_->grab().save(QString("%1/map_%2_%3x%4.png")
                                        .arg(out, panel)
                                        .arg(size.width())
                                        .arg(size.height())));
        }
        // A second click on the same button hides the results panel, while the assistant is closed
        // through close_panel. Either way the side area must end up hidden, so the next row starts
        // with no panel open.
        if (panel == "results")
            find<QToolButton>("bsSkinButtonLabel5")->click();
        else
            pw->assistant()->close_panel();
        settle();
        QVERIFY(!page_->side_area()->isVisible());
    }

    // The assistant on the demo: Ref 4101, A 4102 (the leak lies between
    // them on Mill Lane), B 4103 on Church Road.
    void velocity_assistant_on_the_demo() {
        w_->resize(1280, 800);
        w_->ribbon()->set_current_index(tab_map);
        find<QToolButton>("bsSkinButtonLabel13")->click();
        auto* panel = w_->findChild<PipeWiring*>("pipe_wiring")->assistant();
        // Markers 1, 2 and 3 fill Ref, A and B in that order, which fills the velocity fields
        // checked next.
        for (int slot : {1, 2, 3})
            click_marker(slot);
        QVERIFY(!find<QLineEdit>("V_ref_1")->text().isEmpty());
        QVERIFY(!find<QLineEdit>("V_1_2")->text().isEmpty());
        find<QPushButton>("B_v_calc")->click();
        // After the calculation the map tab is selected again, and the assistant must still be
        // visible there.
        w_->ribbon()->set_current_index(tab_map);
        QVERIFY(panel->isVisible());
        QVERIFY2(find<QLabel>("LB_vel")->text().startsWith("v = "),
                 qPrintable(find<QLabel>("LB_vel")->text()));
        settle();
        // Scrolled to the origin so the saved picture shows the top left of the map.
        page_->scroll_area()->ensureVisible(0, 0);
        settle();
        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR");
        if (!out.isEmpty())
            QVERIFY(w_->grab().save(out + "/velocity_assistant_english.png"));
        panel->close_panel();
    }

    // Correlate the demo, then open another group from the archive: its map
    // must not show the demo's results; Highlight correlates it first.
    void highlight_shows_only_the_open_groups_results() {
        // With five loggers the run ends at corr_index 11.
        w_->bsSkinButtonLabel67Click(); // correlate the demo
        const AllPairsState& run = wiring_->correlation()->run();
        QCOMPARE(run.corr_index, 11);

        // A branch of three loggers beside the demo, with the same recordings.
        const auto& st = w_->state();
        const QString demo =
            QString::fromStdString(group_folder(st.settings.data_dir, set().tree_path));
        // The sibling folder sits next to the demo folder. QFile::copy does not overwrite existing
        // files, so a Branch folder left over from an earlier run makes the copy checks fail.
        const QString other = QDir(demo).absoluteFilePath("../Branch") + "/";
        QVERIFY(QDir().mkpath(other));
        for (const QString& f : QDir(demo).entryList(QDir::Files))
            QVERIFY(QFile::copy(demo + f, other + f));
        QString text = QString::fromUtf8(read_all(other + "corr_grp.ini"));
        // Anchored to a whole line, with an optional CR for CRLF files, so "count=5" cannot match
        // inside "pipes_count=...".
        text.replace(QRegularExpression("(?m)^count=5(?=\\r?$)"), "count=3");
        text.replace(QRegularExpression("(?m)^pipes_count=4(?=\\r?$)"), "pipes_count=2");
        text.replace("comment=Mill Lane demo", "comment=Church Road branch");
        {
            // The scope closes the file, so the new text is flushed before the tree reads the
            // folder.
            QFile f(other + "corr_grp.ini");
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        GroupPage* groups = wiring_->group_page();
        // The tree is rebuilt so the new folder appears; the loop keeps the last node named
        // "Branch".
        groups->setup_tree_structure();
        groups->show_tree();
        TreeNode* node = nullptr;
        for (TreeNode* n : groups->tree_model().in_order())
            if (n->text == "Branch")
                node = n;
        QVERIFY(node);
        groups->tree_model().selected = node;
        // Selecting the node and then the mouse-up handler opens the group. Afterwards count is 3
        // and corr_index is back to 1, meaning there are no combinations yet.
        groups->tree_changed();
        groups->bsSkinTreeView1MouseUp();
        QCOMPARE(set().count, 3);
        QCOMPARE(run.corr_index, 1);

        w_->ribbon()->set_current_index(tab_map);
        find<QToolButton>("bsSkinButtonLabel5")->click(); // Highlight
        QCOMPARE(w_->current_work_page(), int(page_map));
        QVERIFY(page_->results_panel()->isVisible());
        // Highlight correlates the open group first. corr_index 4 means combinations 1 to 3, which
        // the loop below checks, and each must pair loggers within 1 to 3 rather than the demo's
        // five.
        QCOMPARE(run.corr_index, 4);
        QCOMPARE(shown_results(), 3);
        for (int k = 1; k < run.corr_index; ++k) {
            const Tcorr_comb& c = w_->state().group.corr_comb[k];
            QVERIFY(c.lo1_index >= 1 && c.lo1_index <= 3);
            QVERIFY(c.lo2_index >= 1 && c.lo2_index <= 3);
        }
        for (const auto& e : dialogs_->log)
            QVERIFY2(e.kind != "error", e.text.c_str());
    }

    // The window is destroyed here, while the application object from QTEST_MAIN still exists.
    void cleanupTestCase() { demo_.reset(); }
};

QTEST_MAIN(SiteMapWindow)
#include "site_map_window.moc"
