// The group page hosted as work page 4 of the main window, wired as the
// window wires it: names stay unique, the ribbon and caption follow the page.
#include "groups/ui/group_page.h"

#include "app/main_window.h"
#include "base/files.h"
#include "base/ui/ribbon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

using namespace pelquor;

// Holds a single test: a first start with no data folder, where the group setup is driven through
// the hosted page until it writes its group file.
class GroupsInWindow : public QObject {
    Q_OBJECT
  private slots:
    void hosted_first_start() {
        QTemporaryDir home;
        // The home is pointed at an empty temporary folder before FormCreate, so the settings
        // start with no data on disk.
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        ScriptedDialogs dialogs;
        TForm1 w;
        w.set_dialogs(&dialogs);
        w.timer3()->stop();
        w.FormCreate(qEnvironmentVariable("PELQUOR_SOURCE_DIR").toStdString() + "/config/");
        // Dialogs raised during start-up are dropped so the log holds only what the page does.
        dialogs.log.clear();

        auto& st = w.state();
        // The hooks hand the page the window's ribbon and caption, which it hides, shows and
        // retitles during setup.
        auto* page = new GroupPage(st.group, st.settings, st.texts, w.dialogs(), nullptr);
        page->page_hooks.show_ribbon = [&](bool v) { w.ribbon()->setVisible(v); };
        page->page_hooks.window_caption = [&](const QString& c) { w.setWindowTitle(c); };
        w.set_work_page(page_group, page);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Each name must match exactly one object under the window; a clash between the page's
        // children and the window's own would fail here.
        for (const char* name : {"GB_tree",
                                 "bsSkinTreeView1",
                                 "Edit2",
                                 "bsSkinButtonLabel28",
                                 "GB_loggers",
                                 "GB_1",
                                 "LC_8",
                                 "n3_del_3",
                                 "bsSkinButtonLabel37",
                                 "bsSkinButtonLabel11",
                                 "Memo3",
                                 "GB_night",
                                 "GB_inst",
                                 "CB_start",
                                 "CB_stop",
                                 "RG_range",
                                 "GB_logger_add",
                                 "bsSkinListBox1",
                                 "bsSkinButtonLabel2",
                                 "bsSkinButtonLabel71",
                                 "bsSkinButtonLabel73",
                                 "CB_autodetect",
                                 "Image7",
                                 "timer_autodetect",
                                 "PopupMenu1"})
            QVERIFY2(w.findChildren<QObject*>(name).size() == 1, name);

        const std::string data = st.settings.data_dir;
        QVERIFY(!data.empty());
        // The data folder must not exist yet, so the setup below starts from nothing.
        QVERIFY(!std::filesystem::exists(data));
        // The prompts of the setup take these in order: "Town" and "First" become the folders of
        // the group file, and "4101" becomes the first logger's ID.
        dialogs.inputs = {"Town", "First", "4101", "hydrant"};
        page->setup_tree_structure();
        QVERIFY(!w.ribbon()->isVisible());
        QVERIFY(w.findChild<QGroupBox*>("GB_logger_add")->isVisible());
        QTest::mouseClick(w.findChild<QPushButton*>("bsSkinButtonLabel71"), Qt::LeftButton);
        // The click on bsSkinButtonLabel73 asks one question, answered yes.
        dialogs.answers = {true};
        QTest::mouseClick(w.findChild<QPushButton*>("bsSkinButtonLabel73"), Qt::LeftButton);
        // Finishing the setup brings the ribbon back and puts the group's name "First" at the end
        // of the caption.
        QVERIFY(w.ribbon()->isVisible());
        QVERIFY(std::filesystem::exists(data + "Pelquor/Town/First/corr_grp.ini"));
        QCOMPARE(w.windowTitle(), QString("TrevoPelquor, 1.54, First"));
        QCOMPARE(w.findChild<QLineEdit*>("LID_1")->text(), QString("4101"));
    }
};

QTEST_MAIN(GroupsInWindow)
#include "groups_in_window.moc"
