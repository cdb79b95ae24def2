// The group page under Qt Test: archive tree, context menu, search, logger
// boxes, collection panel and detection, on a temporary documents folder.
#include "groups/ui/group_page.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/radio_group.h"
#include "groups/std_group.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>

using namespace pelquor;

namespace {

// Creates the parent folders first, since groups are written into folders that do not exist yet in
// the fresh temporary home. A failed write is recorded by QVERIFY but only returns from this
// helper, so the calling test carries on.
void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QVERIFY(write_file_atomic(path, text));
}

// Builds group INI text with CRLF line endings: a [comm] section with fixed start 22 and stop 23,
// then one [logN] section per logger with ID 4100+n and comment "L"+n. For example, count 3 gives
// IDs 4101, 4102 and 4103 with comments L1 to L3, which click_loads_group_into_the_page reads back
// as LID_2 = 4102 and LC_3 = L3.
std::string group_text(int mode, int count, const std::string& comment = "G") {
    std::string t = "[comm]\r\ncomment=" + comment + "\r\nmeas_mode=" + std::to_string(mode) +
                    "\r\ncount=" + std::to_string(count) + "\r\nstart=22\r\nstop=23\r\n";
    // With count 0 the loop adds nothing, so the text holds only the [comm] section.
    for (int n = 1; n <= count; ++n)
        t += "[log" + std::to_string(n) + "]\r\nID=" + std::to_string(4100 + n) + "\r\ncomment=L" +
             std::to_string(n) +
             "\r\nx_c=7\r\ny_c=9\r\nlongitude=8.5\r\n"
             "latitude=47.3\r\n";
    return t;
}

std::string key(const std::string& file, const std::string& sec, const std::string& k) {
    IniFile ini;
    ini.load(file);
    return ini.read_string(sec, k, "<none>");
}

// Scripted AnnouncementSource. present() reports is_present, start() sets listening and returns
// true, and stop() clears listening. read() hands out the queued announcements one per call and
// returns 0 once the queue is empty. Tests read listening to see whether the page started or
// stopped the source.
struct FakeRadio : AnnouncementSource {
    bool is_present = true;
    std::deque<uint32_t> heard;
    bool listening = false;
    bool present() override { return is_present; }
    bool start() override { return listening = true; }
    uint32_t read() override {
        if (heard.empty())
            return 0;
        uint32_t a = heard.front();
        heard.pop_front();
        return a;
    }
    void stop() override { listening = false; }
};

} // namespace

// Qt Test runs every private slot on this one object, so init rebuilds all the state for each
// test. The page is given g, settings, texts, dialogs and the radio, and tests check those members
// after acting on the page.
class GroupsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    // Test paths are appended to this by plain string concatenation.
    std::string data;
    GroupState g;
    Settings settings;
    LangTexts texts;
    // Tests queue inputs and answers before an action, then read what the page showed through log
    // and texts("message"), texts("confirm") and texts("question").
    ScriptedDialogs dialogs;
    FakeRadio radio;
    std::unique_ptr<GroupPage> page;
    // Set by the page's show_ribbon hook installed in init. Tests expect false while the
    // collection panel is open and true again after OK.
    bool ribbon = true;

    // Finds a page child by type and object name. It aborts the whole run with qFatal when there
    // is none, so a renamed control fails loudly instead of dereferencing null.
    template <class T> T* find(const char* name) const {
        T* w = page->findChild<T*>(name);
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QTreeWidget* tree() const { return find<QTreeWidget>("bsSkinTreeView1"); }
    // Walks a slash-separated path from the top level down, matching each part exactly and
    // case-sensitively against column 0. The first sibling that matches wins, and a part with no
    // match returns nullptr. That null result is how tests assert that a deleted node has gone.
    // For example, "Pelquor/Town 33/Street 33-5" goes from the top item to its child "Town 33" and
    // then to "Street 33-5".
    QTreeWidgetItem* item(const QString& path) const {
        const QStringList parts = path.split('/');
        QTreeWidgetItem* it = nullptr;
        for (const QString& p : parts) {
            QTreeWidgetItem* next = nullptr;
            const int n = it ? it->childCount() : tree()->topLevelItemCount();
            for (int i = 0; i < n && !next; ++i) {
                QTreeWidgetItem* c = it ? it->child(i) : tree()->topLevelItem(i);
                if (c->text(0) == p)
                    next = c;
            }
            if (!next)
                return nullptr;
            it = next;
        }
        return it;
    }
    // Lists the direct children in tree order, or nothing for a missing path. Comparing against a
    // sorted list therefore checks both presence and order.
    QStringList children(const QString& path) const {
        QStringList out;
        if (QTreeWidgetItem* it = item(path))
            for (int i = 0; i < it->childCount(); ++i)
                out << it->child(i)->text(0);
        return out;
    }
    // A left click on the node: selects it and, on release, loads its group.
    void click(const QString& path) {
        // A real mouse click on the viewport, so the page's own selection and loading code runs.
        QTreeWidgetItem* it = item(path);
        QVERIFY2(it, qPrintable(path));
        // Scrolls first because an item that is scrolled out has its rect outside the viewport,
        // and the click would miss it.
        tree()->scrollToItem(it);
        QRect r = tree()->visualItemRect(it);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, r.center());
    }
    void group(const std::string& path, int mode, int count = 0) {
        // The group comment written is file_name_of(path).
        // tree_opens_collapsed_but_for_the_open_groups_project expects it to read "B2" for
        // Pelquor/B/B2.
        write(data + path + "/corr_grp.ini", group_text(mode, count, file_name_of(path)));
    }
    // The path is relative to the data folder; exists("") checks the data folder itself, as the
    // first-start test does.
    bool exists(const std::string& path) const { return std::filesystem::exists(data + path); }

    // Shown: the item lies whole inside the tree's viewport.
    bool in_view(QTreeWidgetItem* it) const {
        // Items inside a collapsed parent get an invalid rect, so they count as not shown.
        // contains() requires the whole rect, so a half-visible row also fails.
        const QRect r = tree()->visualItemRect(it);
        return r.isValid() && tree()->viewport()->rect().contains(r);
    }

    // 40 towns of 6 streets make 240 groups, which is far more rows than the 760-pixel page shows,
    // so scrolling decisions are exercised. Zero padding keeps "Town 02" before "Town 10" in
    // sorted order.
    void towns_of_streets() {
        char name[48];
        for (int p = 1; p <= 40; ++p)
            for (int k = 1; k <= 6; ++k) {
                std::snprintf(name, sizeof name, "Pelquor/Town %02d/Street %02d-%d", p, p, k);
                group(name, 1);
            }
    }
    // In view with the row below it, as the start shows the group used last.
    bool in_view_not_last(QTreeWidgetItem* it) const {
        // Also requires room for one more row below the item. For example, a row with bottom 700
        // and height 20 passes when the viewport bottom is 730 (720 ≤ 730) and fails when it is
        // 715.
        const QRect r = tree()->visualItemRect(it);
        return in_view(it) && r.bottom() + r.height() <= tree()->viewport()->rect().bottom();
    }

  private slots:
    // Runs before each test with a new temporary folder. The environment variable points the
    // documents folder at it.
    void init() {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("TREVOPELQUOR_HOME", home->path().toUtf8());
        Folders f = make_folders(documents_folder(), "");
        // An rfind at position 0 is a prefix test: the data folder must lie inside the temporary
        // home, so no test writes elsewhere.
        QVERIFY(f.default_data.rfind(home->path().toStdString(), 0) == 0);
        data = f.default_data;
        // Each test changes these members, and the same object serves every test, so they are
        // reset here.
        g = GroupState{};
        settings = Settings{};
        settings.data_dir = data;
        dialogs = ScriptedDialogs{};
        radio = FakeRadio{};
        // Each listed text number reads "T"+n. Expected strings such as "T441" or "T452" then show
        // which text the page chose, without depending on real wording.
        for (int n : {72, 106, 201, 202, 218, 238, 239, 240, 241, 246, 249, 250, 252, 441, 452})
            texts.set(n, "T" + std::to_string(n));
        // Built after the members are reset, so the page is given the fresh ones.
        page = std::make_unique<GroupPage>(g, settings, texts, dialogs, &radio);
        page->page_hooks.show_ribbon = [this](bool v) { ribbon = v; };
        page->resize(1200, 760);
        page->show();
        // Waiting for exposure gives real geometry to visualItemRect and to the mouse clicks.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    void cleanup() {
        // The page is destroyed before the temporary folder, which QTemporaryDir deletes when it
        // is destroyed.
        page.reset();
        home.reset();
    }

    // Expected pictures in Qt::UserRole + 1: 2 for a meas_mode 1 group, 1 for a mode 2 group and 0
    // for a plain folder. The ".old" folder and the group inside it must not appear.
    void tree_shows_group_pictures_and_hides_dot_folders() {
        group("Pelquor/A", 1);
        group("Pelquor/B", 2);
        group("Pelquor/.old/C", 1);
        std::filesystem::create_directories(data + "Pelquor/E");
        page->show_tree();
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QCOMPARE(children("Pelquor"), QStringList({"A", "B", "E"}));
        QCOMPARE(item("Pelquor/A")->data(0, Qt::UserRole + 1).toInt(), 2);
        QCOMPARE(item("Pelquor/B")->data(0, Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(item("Pelquor/E")->data(0, Qt::UserRole + 1).toInt(), 0);
        QVERIFY(find<QGroupBox>("GB_tree")->isVisible());
        QVERIFY(item("Pelquor")->isExpanded());
    }

    // Clicking B2 makes it the open group. A redraw then expands only its ancestors and the
    // folders the user opened; other folders stay collapsed.
    void tree_opens_collapsed_but_for_the_open_groups_project() {
        for (const std::string p : {"A", "B", "C"})
            for (const std::string k : {"1", "2"})
                group("Pelquor/" + p + "/" + p + k, 1);
        page->show_tree();
        click("Pelquor/B/B2");
        QCOMPARE(g.corr_log_set.comment, std::string("B2"));
        page->show_tree(); // "Folder"
        QVERIFY(item("Pelquor")->isExpanded());
        QVERIFY(item("Pelquor/B")->isExpanded());
        QVERIFY(!item("Pelquor/A")->isExpanded());
        QVERIFY(!item("Pelquor/C")->isExpanded());
        QCOMPARE(tree()->currentItem(), item("Pelquor/B/B2"));
        QVERIFY(in_view(item("Pelquor/B/B2")));
        // A folder the crew opens stays open when the tree is redrawn.
        tree()->expandItem(item("Pelquor/C"));
        QTreeWidgetItem* it = item("Pelquor/A");
        const QPoint at = tree()->visualItemRect(it).center();
        // The context menu event is sent to the viewport, as a right click would send it, so the
        // page itself picks the item under the point.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &e);
        auto* menu = find<QMenu>("PopupMenu1");
        // QTRY_VERIFY polls, because the menu may appear only after the event loop runs.
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        QCOMPARE(tree()->currentItem(), item("Pelquor/A"));
        QVERIFY(item("Pelquor/C")->isExpanded());
        QVERIFY(item("Pelquor/B")->isExpanded());
        QVERIFY(!item("Pelquor/A")->isExpanded());
    }

    // The last group is found by name alone among 240 groups. Its folder is opened and shown,
    // while neighbouring folders stay collapsed.
    void start_shows_the_last_group_among_its_project() {
        towns_of_streets();
        page->setup_tree_structure();
        page->recall_last_node("Street 33-5");
        QTreeWidgetItem* hit = item("Pelquor/Town 33/Street 33-5");
        QCOMPARE(tree()->currentItem(), hit);
        QVERIFY(in_view_not_last(hit));
        QVERIFY(in_view(item("Pelquor/Town 33")));
        QVERIFY(!item("Pelquor/Town 32")->isExpanded());
    }

    // The three cases cover a folder hit, a group deep in the list and a folder near the top. Each
    // needs the folder and all six of its streets in view.
    void search_shows_the_hit_with_its_groups_in_view() {
        towns_of_streets();
        page->show_tree();
        auto* edit = find<QLineEdit>("Edit2");
        struct Case {
            const char* typed;
            const char* hit;
            const char* folder; // shown with all it holds
        };
        for (const Case& c : {Case{"town 30", "Pelquor/Town 30", "Pelquor/Town 30"},
                              Case{"STREET 38-6", "Pelquor/Town 38/Street 38-6", "Pelquor/Town 38"},
                              Case{"town 02", "Pelquor/Town 02", "Pelquor/Town 02"}}) {
            edit->setText(c.typed);
            QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel28"), Qt::LeftButton);
            QTreeWidgetItem* hit = item(c.hit);
            QCOMPARE(tree()->currentItem(), hit);
            QVERIFY2(in_view(hit), c.typed);
            QTreeWidgetItem* folder = item(c.folder);
            QVERIFY2(folder->isExpanded(), c.typed);
            QVERIFY2(in_view(folder), c.typed);
            for (int i = 0; i < folder->childCount(); ++i)
                QVERIFY2(in_view(folder->child(i)), c.typed);
            // Never on the last row: the row below the hit is in sight too.
            const QRect r = tree()->visualItemRect(hit);
            QVERIFY2(r.bottom() + r.height() <= tree()->viewport()->rect().bottom(), c.typed);
        }
        // No message at all means every search found its hit.
        QVERIFY(dialogs.log.empty());
    }

    // The four names queued are taken in order: "M" and "A" are created, while "../../evil" and
    // "a/b" are each refused with a message, which makes two messages in all.
    void add_inserts_sorted_and_refuses_unsafe_names() {
        std::filesystem::create_directories(data + "Pelquor/B");
        std::filesystem::create_directories(data + "Pelquor/Z");
        page->show_tree();
        click("Pelquor");
        dialogs.inputs = {"M", "A", "../../evil", "a/b"};
        for (int i = 0; i < 4; ++i) {
            // Re-selects Pelquor before each add, so every insert goes under it whichever node the
            // previous add left current.
            click("Pelquor");
            page->add1Click();
        }
        QCOMPARE(children("Pelquor"), QStringList({"A", "B", "M", "Z"}));
        QCOMPARE(dialogs.texts("message").size(), size_t(2));
        QVERIFY(!std::filesystem::exists(home->path().toStdString() + "/Trevolant/evil"));
        QVERIFY(exists("Pelquor/M") && exists("Pelquor/A"));
        // Adding under Z gives Z a child and leaves the sorted list of Pelquor unchanged.
        click("Pelquor/Z");
        dialogs.inputs = {"Y"};
        page->add1Click();
        QCOMPARE(children("Pelquor/Z"), QStringList({"Y"}));
        QCOMPARE(children("Pelquor"), QStringList({"A", "B", "M", "Z"}));
    }

    void context_menu_enabling_and_add_under_groups() {
        group("Pelquor/Town/G", 1);
        page->show_tree();
        auto* menu = find<QMenu>("PopupMenu1");
        auto action = [&](const char* name) { return menu->findChild<QAction*>(name); };
        click("Pelquor/Town/G");
        // Calls the popup handler directly, which runs the menu's enabling logic without showing
        // the menu.
        page->PopupMenu1Popup();
        QVERIFY(action("Delete1")->isEnabled());
        QVERIFY(action("newmeasurement1")->isEnabled());
        QVERIFY(!action("add1")->isEnabled() && !action("set1")->isEnabled());
        click("Pelquor/Town");
        page->PopupMenu1Popup();
        QVERIFY(!action("newmeasurement1")->isEnabled());
        QVERIFY(action("add1")->isEnabled() && action("set1")->isEnabled());
        // A folder whose first child is a group gets no sub-folder.
        action("add1")->trigger();
        QVERIFY(dialogs.log.empty());
        QCOMPARE(children("Pelquor/Town"), QStringList({"G"}));
    }

    // Town is selected first, so the check proves that the right button moves both the tree's
    // current item and the model's selection to G before the menu is enabled.
    void right_button_selects_the_node_before_the_menu() {
        group("Pelquor/Town/G", 1);
        page->show_tree();
        click("Pelquor/Town");
        tree()->expandItem(item("Pelquor/Town"));
        QTreeWidgetItem* it = item("Pelquor/Town/G");
        const QPoint at = tree()->visualItemRect(it).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &e);
        auto* menu = find<QMenu>("PopupMenu1");
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(tree()->currentItem(), item("Pelquor/Town/G"));
        QCOMPARE(page->tree_model().selected, page->tree_model().node_by_path("Pelquor/Town/G"));
        QVERIFY(menu->findChild<QAction*>("newmeasurement1")->isEnabled());
        QVERIFY(!menu->findChild<QAction*>("set1")->isEnabled());
        menu->hide();
    }

    // Two groups match "main" without regard to case; North comes first in tree order and is
    // chosen.
    void search_is_case_blind_first_in_tree_order() {
        group("Pelquor/North/Main", 1);
        group("Pelquor/South/MAIN", 2);
        page->show_tree();
        auto* edit = find<QLineEdit>("Edit2");
        edit->setText("main");
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel28"), Qt::LeftButton);
        QCOMPARE(tree()->currentItem(), item("Pelquor/North/Main"));
        edit->setText("nowhere");
        // Return in the edit also searches. The not-found message is the typed text, a space and
        // text 441.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dialogs.texts("message"), std::vector<std::string>({"nowhere T441"}));
    }

    // The top folder is refused without any dialog. A lower node asks for confirmation, and true
    // deletes both the folder and the tree node.
    void delete_refuses_top_silently_and_asks_below() {
        group("Pelquor/A", 1);
        page->show_tree();
        click("Pelquor");
        page->Delete1Click();
        QVERIFY(dialogs.log.empty());
        QVERIFY(exists("Pelquor"));
        click("Pelquor/A");
        dialogs.answers = {true};
        page->Delete1Click();
        // The question names what it deletes.
        QCOMPARE(dialogs.texts("confirm"),
                 std::vector<std::string>(
                     {"Delete \"Pelquor/A\" with all its folders and recordings?"}));
        QVERIFY(!exists("Pelquor/A"));
        QVERIFY(item("Pelquor/A") == nullptr);
    }

    void click_loads_group_into_the_page() {
        group("Pelquor/A", 1, 3);
        write(data + "Pelquor/A/corr_grp.txt", "first\r\nsecond\r\n");
        page->show_tree();
        QStringList captions;
        // The caption hook is installed after show_tree, so captions holds only what the click
        // sets.
        page->page_hooks.window_caption = [&](const QString& c) { captions << c; };
        click("Pelquor/A");
        // With three loggers, boxes 1 to 3 are shown and GB_4 is hidden. Notes lose the CRLF
        // endings and the final line break in the memo. Start 22 is shown as "22:00". Mode 1 shows
        // GB_night, and the range selector stays locked for an existing group.
        QCOMPARE(find<QLineEdit>("LID_2")->text(), QString("4102"));
        QCOMPARE(find<QLineEdit>("LC_3")->text(), QString("L3"));
        QVERIFY(find<QGroupBox>("GB_3")->isVisible());
        QVERIFY(!find<QGroupBox>("GB_4")->isVisible());
        QCOMPARE(find<QGroupBox>("GB_loggers")->title(), QString("A"));
        QCOMPARE(captions.last(), QString("TrevoPelquor, 1.54, A"));
        QCOMPARE(find<QPlainTextEdit>("Memo3")->toPlainText(), QString("first\nsecond"));
        QCOMPARE(find<QComboBox>("CB_start")->currentText(), QString("22:00"));
        QVERIFY(find<QGroupBox>("GB_night")->isVisible());
        QVERIFY(!find<QGroupBox>("GB_inst")->isVisible());
        QVERIFY(!find<RadioGroup>("RG_range")->isEnabled());
        QCOMPARE(settings.last_node, std::string("A"));
    }

    void edits_save_at_each_key_press() {
        group("Pelquor/A", 1, 2);
        page->show_tree();
        click("Pelquor/A");
        const std::string file = data + "Pelquor/A/corr_grp.ini";
        auto* lc = find<QLineEdit>("LC_2");
        // selectAll makes the typed text replace "L2". Each key press rewrites the file, so even
        // the backspace is saved at once.
        lc->selectAll();
        QTest::keyClicks(lc, "Pump");
        QCOMPARE(key(file, "log2", "comment"), std::string("Pump"));
        QTest::keyClick(lc, Qt::Key_Backspace);
        QCOMPARE(key(file, "log2", "comment"), std::string("Pum"));

        auto* memo = find<QPlainTextEdit>("Memo3");
        QTest::keyClicks(memo, "leak?");
        std::string notes;
        QVERIFY(read_file(data + "Pelquor/A/corr_grp.txt", notes));
        // Notes are saved with a CRLF after each line.
        QCOMPARE(notes, std::string("leak?\r\n"));
    }

    void start_hour_takes_the_next_hour_and_23_wraps() {
        group("Pelquor/A", 1, 1);
        page->show_tree();
        click("Pelquor/A");
        const std::string file = data + "Pelquor/A/corr_grp.ini";
        auto* start = find<QComboBox>("CB_start");
        auto* stop = find<QComboBox>("CB_stop");
        // setCurrentIndex by itself does not emit activated, which Qt sends only for user choices,
        // so the signal is emitted by hand. Index 5 gives stop 06:00, saved as 6.
        start->setCurrentIndex(5);
        emit start->activated(5);
        QCOMPARE(stop->currentText(), QString("06:00"));
        QCOMPARE(key(file, "comm", "stop"), std::string("6"));
        // Index 23 gives a next hour of 24, which wraps to stop 00:00, saved as 0.
        start->setCurrentIndex(23);
        emit start->activated(23);
        QCOMPARE(stop->currentText(), QString("00:00"));
        QCOMPARE(key(file, "comm", "start"), std::string("23"));
        QCOMPARE(key(file, "comm", "stop"), std::string("0"));
    }

    // The old group holds eight loggers. Answering no gives logger n the position n*50 on both
    // axes, for example 150,150 for log3, with no longitude and no pipes.
    void new_measurement_answered_no() {
        group("Pelquor/T/Old", 2, 8);
        page->show_tree();
        click("Pelquor/T/Old");
        dialogs.inputs = {"Old1"};
        dialogs.answers = {false}; // the second answer: start without them
        page->newmeasurement1Click();
        // One question whose two answers say what they do (keep / start without).
        QCOMPARE(dialogs.texts("confirm"), std::vector<std::string>({"T452"}));
        QVERIFY(dialogs.texts("question").empty());
        const std::string file = data + "Pelquor/T/Old1/corr_grp.ini";
        QVERIFY(std::filesystem::exists(file));
        for (int n = 1; n <= 8; ++n) {
            const std::string sec = "log" + std::to_string(n);
            QCOMPARE(key(file, sec, "x_c"), std::to_string(n * 50));
            QCOMPARE(key(file, sec, "y_c"), std::to_string(n * 50));
            QCOMPARE(key(file, sec, "longitude"), std::string(""));
        }
        QCOMPARE(key(file, "comm", "pipes_count"), std::string("0"));
        QCOMPARE(tree()->currentItem(), item("Pelquor/T/Old1"));
        // Picture 1, because the new group keeps mode 2 from Old.
        QCOMPARE(item("Pelquor/T/Old1")->data(0, Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(find<QGroupBox>("GB_loggers")->title(), QString("Old1"));
    }

    // There is no std_grp.ini, so the panel opens with an empty list under the typed name, and the
    // family defaults to family_corr. Detection can be switched on because the radio is present,
    // but it starts unchecked.
    void collection_from_a_missing_standard_group() {
        std::filesystem::create_directories(data + "Pelquor");
        page->show_tree();
        click("Pelquor");
        dialogs.inputs = {"Mill Lane"};
        page->set1Click();
        auto* panel = find<QGroupBox>("GB_logger_add");
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->title(), QString("Mill Lane"));
        QCOMPARE(find<QListWidget>("bsSkinListBox1")->count(), 0);
        QCOMPARE(g.corr_std_grp.dev_type, family_corr);
        QVERIFY(!ribbon);
        QVERIFY(find<QCheckBox>("CB_autodetect")->isEnabled());
        QVERIFY(!find<QCheckBox>("CB_autodetect")->isChecked());
    }

    void section_without_comment_lists_x() {
        // An entry with no comment is listed with "x".
        write(data + "std_grp.ini", "[total]\r\ncount=1\r\ncomment=S\r\n[1]\r\nID=77\r\n");
        std::filesystem::create_directories(data + "Pelquor");
        page->show_tree();
        click("Pelquor");
        dialogs.inputs = {"S"};
        page->set1Click();
        auto* list = find<QListWidget>("bsSkinListBox1");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("LOG1: ID=77, x"));
        // Typed additions, then removal of the selected row.
        dialogs.inputs = {"4660", "valve"};
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel71"), Qt::LeftButton);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QString("LOG2: ID=4660, valve"));
        list->setCurrentRow(0);
        dialogs.answers = {true};
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel72"), Qt::LeftButton);
        QCOMPARE(dialogs.texts("question"),
                 std::vector<std::string>({"Remove logger 77 (x) from the list?"}));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("LOG1: ID=4660, valve"));
    }

    void ok_makes_the_group() {
        write(data + "std_grp.ini", "[total]\r\ncount=2\r\n[1]\r\nID=4101\r\ncomment=a\r\n"
                                    "[2]\r\nID=4102\r\ncomment=b\r\n");
        std::filesystem::create_directories(data + "Pelquor/Town");
        page->show_tree();
        click("Pelquor/Town");
        dialogs.inputs = {"Mill Lane"};
        page->set1Click();
        // Answering yes chooses night mode, which writes the fixed values checked below: start 2,
        // stop 4, meas_delta 60, blocks 10 and interval 30.
        dialogs.answers = {true}; // night
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel73"), Qt::LeftButton);
        const std::string file = data + "Pelquor/Town/Mill Lane/corr_grp.ini";
        QVERIFY(std::filesystem::exists(file));
        QCOMPARE(key(file, "comm", "start"), std::string("2"));
        QCOMPARE(key(file, "comm", "stop"), std::string("4"));
        QCOMPARE(key(file, "comm", "meas_delta"), std::string("60"));
        QCOMPARE(key(file, "comm", "blocks"), std::string("10"));
        QCOMPARE(key(file, "comm", "interval"), std::string("30"));
        QCOMPARE(key(file, "log2", "ID"), std::string("4102"));
        QVERIFY(!find<QGroupBox>("GB_logger_add")->isVisible());
        QVERIFY(ribbon);
        QCOMPARE(tree()->currentItem(), item("Pelquor/Town/Mill Lane"));
        QCOMPARE(item("Pelquor/Town/Mill Lane")->data(0, Qt::UserRole + 1).toInt(), 2);
        QCOMPARE(find<QComboBox>("CB_start")->currentText(), QString("02:00"));
        QCOMPARE(find<QLineEdit>("LC_1")->text(), QString("a"));
        // The range selector is open for the new group; a click switches family.
        auto* range = find<RadioGroup>("RG_range");
        QVERIFY(range->isEnabled());
        QCOMPARE(range->item_index(), 0);
        // Button 1 of the range selector rewrites range_mode and dev_type in the file and changes
        // the sample rate in the shared state.
        QTest::mouseClick(range->button(1), Qt::LeftButton);
        QCOMPARE(key(file, "comm", "range_mode"), std::string("2"));
        QCOMPARE(key(file, "comm", "dev_type"), std::string("112"));
        QCOMPARE(g.sample_rate, 1638);
    }

    void a_new_group_starts_with_empty_notes() {
        group("Pelquor/Town/Old", 1, 1);
        write(data + "Pelquor/Town/Old/corr_grp.txt", "old notes\r\n");
        write(data + "std_grp.ini", "[total]\r\ncount=1\r\n[1]\r\nID=4101\r\ncomment=a\r\n");
        page->show_tree();
        // Opening Old first puts its notes in the memo, so the check below proves a new group does
        // not inherit them.
        click("Pelquor/Town/Old");
        QCOMPARE(find<QPlainTextEdit>("Memo3")->toPlainText(), QString("old notes"));
        click("Pelquor/Town");
        dialogs.inputs = {"Fresh"};
        page->set1Click();
        dialogs.answers = {true};
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel73"), Qt::LeftButton);
        QVERIFY(exists("Pelquor/Town/Fresh/corr_grp.ini"));
        std::string notes;
        read_file(data + "Pelquor/Town/Fresh/corr_grp.txt", notes);
        QCOMPARE(notes, std::string());
        QCOMPARE(find<QPlainTextEdit>("Memo3")->toPlainText(), QString());
        // The old group keeps its own.
        QVERIFY(read_file(data + "Pelquor/Town/Old/corr_grp.txt", notes));
        QCOMPARE(notes, std::string("old notes\r\n"));
    }

    void removal_questions_name_their_object() {
        write(data + "std_grp.ini", "[total]\r\ncount=2\r\n[1]\r\nID=4101\r\ncomment=a\r\n"
                                    "[2]\r\nID=4102\r\ncomment=b\r\n");
        group("Pelquor/T/G", 2, 3);
        page->show_tree();
        click("Pelquor/T/G");
        // Every answer is no, so nothing is removed and each later question still sees the
        // original data. Confirms are gathered before questions, so asked is ordered by kind: the
        // one confirm comes from the group, the two questions from the list.
        dialogs.answers = {false};
        QTest::mouseClick(find<QToolButton>("n3_del_2"), Qt::LeftButton);
        click("Pelquor/T");
        dialogs.inputs = {"List"};
        page->set1Click();
        find<QListWidget>("bsSkinListBox1")->setCurrentRow(1);
        dialogs.answers = {false, false};
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel72"), Qt::LeftButton);
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel2"), Qt::LeftButton);
        std::vector<std::string> asked = dialogs.texts("confirm");
        for (const auto& q : dialogs.texts("question"))
            asked.push_back(q);
        QCOMPARE(asked, std::vector<std::string>(
                            {"Remove logger 4102 (L2) with its recordings from the group G?",
                             "Remove logger 4102 (b) from the list?",
                             "Remove all 2 loggers from the list of List?"}));
    }

    void slot_buttons_not_built_say_what_they_will_do() {
        struct Case {
            const char* name;
            int text;
        };
        const Case cases[] = {{"gps_1", 622}, {"bsSkinButtonLabel11", 623}};
        // Texts 622 and 623 are not set by init, so they are added here.
        texts.set(622, "T622");
        texts.set(623, "T623");
        group("Pelquor/A", 2, 1);
        page->show_tree();
        click("Pelquor/A");
        for (const auto& c : cases) {
            dialogs.log.clear();
            QTest::mouseClick(find<QToolButton>(c.name), Qt::LeftButton);
            QCOMPARE(dialogs.texts("message"), std::vector<std::string>{texts(c.text)});
        }
        // Once the position operations are wired, the button runs them.
        int runs = 0;
        // With the hook set, gps_1 calls it with slot 1 instead of showing a message.
        page->page_hooks.position_clicked = [&](int slot) { runs += slot; };
        dialogs.log.clear();
        QTest::mouseClick(find<QToolButton>("gps_1"), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(dialogs.log.empty());
    }

    void ok_on_a_group_node_creates_nothing() {
        group("Pelquor/A", 1, 1);
        page->show_tree();
        click("Pelquor/A");
        // A standard-group comment is set while a group, not a folder, is selected. OK must only
        // show T252 and leave the group unchanged.
        g.corr_std_grp.comment = "New";
        dialogs.answers = {true};
        page->bsSkinButtonLabel73Click();
        QVERIFY(!exists("Pelquor/A/New"));
        QCOMPARE(dialogs.texts("confirm"), std::vector<std::string>({"T252"}));
        QCOMPARE(key(data + "Pelquor/A/corr_grp.ini", "comm", "count"), std::string("1"));
    }

    void removing_logger_two_of_four_keeps_pipe_two_three() {
        std::string t = group_text(1, 4);
        // Replacing the 7 characters of "count=4" with themselves plus a new line inserts
        // pipes_count into [comm]. The pipes chain loggers 1-2, 2-3 and 3-4, with lengths 10, 20
        // and 30.
        t.replace(t.find("count=4"), 7, "count=4\r\npipes_count=3");
        for (auto [i, a, b] :
             std::initializer_list<std::tuple<int, int, int>>{{1, 1, 2}, {2, 2, 3}, {3, 3, 4}})
            t += "[pipe_" + std::to_string(i) + "]\r\nlength=" + std::to_string(10 * i) +
                 "\r\nlog1=" + std::to_string(a) + "\r\nlog2=" + std::to_string(b) +
                 "\r\nsections=0\r\n";
        write(data + "Pelquor/T/G/corr_grp.ini", t);
        page->show_tree();
        click("Pelquor/T/G");
        dialogs.answers = {true};
        // Removing logger 2 renumbers loggers 3 and 4 as 2 and 3. The two pipes that touched
        // logger 2 are dropped, and the 3-4 pipe of length 30 becomes pipe_1 between the new 2 and
        // 3.
        QTest::mouseClick(find<QToolButton>("n3_del_2"), Qt::LeftButton);
        const std::string file = data + "Pelquor/T/G/corr_grp.ini";
        QCOMPARE(key(file, "comm", "count"), std::string("3"));
        QCOMPARE(key(file, "log2", "ID"), std::string("4103"));
        QCOMPARE(key(file, "comm", "pipes_count"), std::string("1"));
        QCOMPARE(key(file, "pipe_1", "log1"), std::string("2"));
        QCOMPARE(key(file, "pipe_1", "log2"), std::string("3"));
        QCOMPARE(key(file, "pipe_1", "length"), std::string("30"));
        QCOMPARE(find<QLineEdit>("LID_2")->text(), QString("4103"));
        QVERIFY(!find<QGroupBox>("GB_4")->isVisible());
    }

    // Removing the last logger deletes the group folder and its node, but keeps the parent folder
    // T.
    void removing_the_only_logger_deletes_folder_and_node() {
        group("Pelquor/T/G", 2, 1);
        page->show_tree();
        click("Pelquor/T/G");
        dialogs.answers = {true};
        QTest::mouseClick(find<QToolButton>("n3_del_1"), Qt::LeftButton);
        QVERIFY(!exists("Pelquor/T/G"));
        QVERIFY(exists("Pelquor/T"));
        QVERIFY(item("Pelquor/T/G") == nullptr);
        QVERIFY(item("Pelquor/T") != nullptr);
    }

    void first_start_with_detection_to_a_saved_first_group() {
        // The data folder does not exist yet. setup_tree_structure asks for a folder and a group
        // name, shows two messages and opens the collection panel for the first group.
        QVERIFY(!exists(""));
        dialogs.inputs = {"Town", "First"};
        page->setup_tree_structure();
        QVERIFY(exists("Pelquor/Town"));
        QCOMPARE(dialogs.texts("message"), std::vector<std::string>({"T240", "T241"}));
        QVERIFY(find<QGroupBox>("GB_logger_add")->isVisible());
        QVERIFY(!ribbon);

        // Detection: two loggers of the family Corr, one hydrophone between.
        radio.heard = {0, (104u << 16) | 4101u, (112u << 16) | 9u, (112u << 16) | 9u,
                       (104u << 16) | 4102u};
        dialogs.answers = {true, true};
        auto* cb = find<QCheckBox>("CB_autodetect");
        QTest::mouseClick(cb, Qt::LeftButton);
        QVERIFY(radio.listening);
        QVERIFY(!find<QPushButton>("bsSkinButtonLabel71")->isEnabled());
        auto* timer = page->findChild<QTimer*>("timer_autodetect");
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 500);
        bool blinked = false;
        // Five ticks are run by hand, as many as there are queued announcements, instead of
        // waiting on the 500 ms timer.
        for (int i = 0; i < 5; ++i) {
            page->timer_autodetectTimer();
            blinked = blinked || find<QLabel>("Image7")->isVisible();
        }
        QVERIFY(blinked);
        QCOMPARE(find<QListWidget>("bsSkinListBox1")->count(), 2);
        QCOMPARE(dialogs.texts("message").back(),
                 std::string("corr and hydro not allowed in one group"));
        QCOMPARE(dialogs.texts("message").size(), size_t(3));

        // Instant mode stops the source and the timer, saves meas_mode 2 and locks the start hour.
        dialogs.answers = {false}; // second button: instant
        QTest::mouseClick(find<QPushButton>("bsSkinButtonLabel73"), Qt::LeftButton);
        QVERIFY(!radio.listening);
        QVERIFY(!timer->isActive());
        const std::string file = data + "Pelquor/Town/First/corr_grp.ini";
        QVERIFY(std::filesystem::exists(file));
        QCOMPARE(key(file, "comm", "count"), std::string("2"));
        QCOMPARE(key(file, "comm", "meas_mode"), std::string("2"));
        QCOMPARE(key(file, "log1", "ID"), std::string("4101"));
        QVERIFY(!g.first_group_pending);
        QVERIFY(ribbon);
        QVERIFY(find<QGroupBox>("GB_inst")->isVisible());
        QVERIFY(!find<QComboBox>("CB_start")->isEnabled());
        QCOMPARE(tree()->currentItem(), item("Pelquor/Town/First"));
    }

    void detection_disabled_without_interface() {
        radio.is_present = false;
        std::filesystem::create_directories(data + "Pelquor");
        page->show_tree();
        click("Pelquor");
        dialogs.inputs = {"S"};
        page->set1Click();
        QVERIFY(!find<QCheckBox>("CB_autodetect")->isEnabled());
    }

    void method_selector_follows_the_group_without_a_click() {
        RadioGroup method("bsSkinRadioGroup3", "", {"MBC", "ABC"});
        int clicks = 0;
        // Counts itemClicked, so the check proves that loading a group moves the selector without
        // sending a click.
        connect(&method, &RadioGroup::itemClicked, [&](int) { ++clicks; });
        page->attach_method_selector(&method);
        group("Pelquor/A", 1, 1); // c_mode defaults to 1
        page->show_tree();
        click("Pelquor/A");
        QCOMPARE(method.item_index(), 1);
        QCOMPARE(clicks, 0);
        // Writing c_mode 0 confirms that the method choice is saved into the open group's file.
        page->correlation_method_click(0);
        QCOMPARE(key(data + "Pelquor/A/corr_grp.ini", "comm", "c_mode"), std::string("0"));
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot, calling init and cleanup around
// every one. The moc include is needed because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(GroupsPageTest)
#include "groups_page.moc"
