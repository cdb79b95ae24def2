// The main window: captions by tag, page switching, clock buttons, countdown.
#include "app/main_window.h"
#include "base/files.h"
#include "base/ui/input_dialog.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace pelquor;

namespace {

// Appends "/config" to the folder named by PELQUOR_SOURCE_DIR; the fixture reads this shipped
// config when a test passes no config files of its own.
std::string source_config() {
    return qEnvironmentVariable("PELQUOR_SOURCE_DIR").toStdString() + "/config";
}

// A window on a fresh documents folder whose config holds the given files.
struct Fixture {
    // Serves as TREVOPELQUOR_HOME, so each test starts on an empty documents folder that is
    // removed again when the fixture goes out of scope.
    QTemporaryDir home;
    // Takes the place of real message boxes: tests preset its answers and read its log of shown
    // messages.
    ScriptedDialogs dialogs;
    // Declared after home and dialogs, so it is destroyed first (members go in reverse order) and
    // never outlives the dialogs object it was given.
    std::unique_ptr<TForm1> w;
    // Counts calls of the save_group hook; tests reset it to 0 right before the action whose saves
    // they count.
    int saves = 0;

    // The order matters: home is set in the environment, the config files are written, and only
    // then is the window built, given its dialogs and started, so start-up sees the files.
    explicit Fixture(const std::map<std::string, std::string>& config_files = {}) {
        // Set before the window exists, so its documents and config folders resolve under the
        // temporary home.
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        const std::string cfg = home.path().toStdString() + "/Trevolant/TrevoPelquor/config/";
        // With no files given, nothing is created here and start-up reads the shipped config
        // instead.
        if (!config_files.empty()) {
            // Each level of the path is created in turn, parent first, before the files go into
            // the deepest one.
            create_folder(home.path().toStdString() + "/Trevolant/");
            create_folder(home.path().toStdString() + "/Trevolant/TrevoPelquor/");
            create_folder(cfg);
            for (const auto& [name, text] : config_files)
                write_file_atomic(cfg + name, text);
        }
        w = std::make_unique<TForm1>();
        w->set_dialogs(&dialogs);
        // Stopped so this timer cannot fire in the middle of a test.
        w->timer3()->stop();
        // The lambda holds this fixture's address, so saves are counted on this fixture object for
        // as long as the window lives.
        w->hooks().save_group = [this] { ++saves; };
        // An empty shipped folder keeps the files written above.
        w->FormCreate(config_files.empty() ? source_config() : home.path().toStdString() + "/none");
        // Messages shown during start-up are dropped so each test's checks see only its own
        // messages.
        dialogs.log.clear();
    }
    // Looks a control up by object name and type; a missing or renamed control aborts the run with
    // its name instead of returning null.
    template <class T> T* find(const char* name) const {
        T* c = w->findChild<T*>(name);
        if (!c)
            qFatal("control %s missing", name);
        return c;
    }
};

// Minimal settings: the language names the testlang table, and the version 1.54 is the one the
// window title shows after start.
const std::string settings_154 = "[user]\nlanguage=testlang\n[system]\nversion=1.54\n";

} // namespace

// QTest runs each private slot as one test; every slot builds its own Fixture, so no state carries
// over between them.
class ShellMain : public QObject {
    Q_OBJECT
  private slots:
    // With the shipped config the window opens on the group page under the main tab, with the page
    // control's tab bar and the analysis tab hidden.
    void caption_after_start() {
        Fixture f;
        QCOMPARE(f.w->windowTitle(), QString("TrevoPelquor, 1.54"));
        QCOMPARE(f.w->current_work_page(), int(page_group));
        QCOMPARE(f.w->ribbon()->current_index(), int(tab_main));
        QVERIFY(f.w->page_control()->tabBar()->isHidden());
        QVERIFY(!f.w->ribbon()->is_tab_visible(tab_analysis));
    }

    // Each line of the table is "tag;text"; a control whose tag appears in the file shows that
    // text in place of its built-in caption, whether it is a button, a menu action, a ribbon tab
    // or a group box title.
    void captions_by_tag() {
        Fixture f({{"trevo_pelquor.ini", settings_154},
                   {"testlang.csv", "226;KORR\n463;ENDE\n465;HAUPT\n480;FW\n472;LOGO-HINT\n"
                                    "49;J\n50;N\n45;O\n57;A\n64;EINHEIT\n110;KLICK\n"}});
        // The language is read from the user section of the ini and selects testlang.csv.
        QCOMPARE(f.w->state().settings.language, std::string("testlang"));
        QCOMPARE(f.find<QToolButton>("bsSkinButtonLabel67")->text(), QString("KORR"));
        QCOMPARE(f.find<QAction>("quit1")->text(), QString("ENDE"));
        QCOMPARE(f.w->ribbon()->tab_text(tab_main), QString("HAUPT"));
        QCOMPARE(f.find<QGroupBox>("GB_config")->title(), QString("FW"));
        QCOMPARE(f.find<QGroupBox>("bsSkinRadioGroup1")->title(), QString("EINHEIT"));
        QCOMPARE(f.find<QGroupBox>("bsSkinRadioGroup2")->title(), QString("KLICK"));
        // A picture takes its text as hint, not as caption.
        auto* logo = f.find<QLabel>("Image19");
        QCOMPARE(logo->toolTip(), QString("LOGO-HINT"));
        QVERIFY(logo->text().isEmpty());
        // Tag 0 keeps the built-in caption; texts missing from the file too.
        QCOMPARE(f.find<QToolButton>("bsSkinButtonLabel25")->text(), QString("GPS"));
        QCOMPARE(f.find<QToolButton>("bsSkinButtonLabel69")->text(), QString("program"));
        // The other windows: yes/no form, input dialog, pop-up.
        QCOMPARE(f.w->yes_no_form()->yes->text() + f.w->yes_no_form()->no->text(), QString("JN"));
        QCOMPARE(f.w->input_form()->ok->text() + f.w->input_form()->cancel->text(), QString("OA"));
        // Dialog buttons.
        const auto& b = f.w->qt_dialogs().buttons;
        // The four dialog button texts are tags 49, 50, 45 and 57, taken in the order yes, no, ok,
        // cancel.
        QCOMPARE(b.yes + b.no + b.ok + b.cancel, QString("JNOA"));
    }

    // For every ribbon command the table gives its object name, the ribbon page it must sit on and
    // its tag; the loop checks all three against the shipped texts.
    void every_ribbon_command_with_its_tag() {
        struct Command {
            const char* name;
            int tab;
            int tag;
        };
        // The two zooms carry texts of their own (989 free, 990 pipe): both
        // captioned "Zoom", the crew could not tell them apart.
        const Command commands[] = {
            {"bsSkinButtonLabel67", tab_main, 226},     {"bsSkinButtonLabel68", tab_main, 212},
            {"bsSkinButtonLabel69", tab_main, 211},     {"bsSkinButtonLabel70", tab_main, 210},
            {"bsSkinButtonLabel46", tab_main, 228},     {"bsSkinButtonLabel43", tab_main, 214},
            {"bsSkinButtonLabel54", tab_main, 69},      {"bsSkinRadioGroup2", tab_main, 110},
            {"bsSkinRadioGroup3", tab_main, 111},       {"bsSkinButtonLabel26", tab_map, 2},
            {"bsSkinButtonLabel22", tab_map, 316},      {"bsSkinButtonLabel23", tab_map, 202},
            {"bsSkinButtonLabel25", tab_map, 0},        {"bsSkinButtonLabel4", tab_map, 447},
            {"bsSkinButtonLabel76", tab_map, 257},      {"bsSkinButtonLabel13", tab_map, 407},
            {"bsSkinButtonLabel27", tab_map, 421},      {"bsSkinButtonLabel5", tab_map, 430},
            {"bsSkinButtonLabel34", tab_map, 431},      {"bsSkinButtonLabel8", tab_analysis, 85},
            {"bsSkinButtonLabel10", tab_analysis, 51},  {"bsSkinButtonLabel9", tab_analysis, 989},
            {"bsSkinButtonLabel12", tab_analysis, 990}, {"bsSkinButtonLabel21", tab_analysis, 42},
        };
        Fixture f;
        // The fixture got no files, so these are the texts of the shipped config.
        const LangTexts& t = f.w->state().texts;
        for (const auto& c : commands) {
            QWidget* w = f.find<QWidget>(c.name);
            QCOMPARE(tag_of(w), c.tag);
            QVERIFY2(f.w->ribbon()->page(c.tab)->isAncestorOf(w), c.name);
            // Tag 0 has no text to compare; such a command keeps its built-in caption.
            if (c.tag != 0) {
                QVERIFY2(!t(c.tag).empty(), c.name);
                // Radio groups are group boxes and show their text as the title; the other
                // commands in the table are buttons and show it as their text.
                const QString shown = qobject_cast<QGroupBox*>(w)
                                          ? qobject_cast<QGroupBox*>(w)->title()
                                          : qobject_cast<QAbstractButton*>(w)->text();
                QCOMPARE(shown, qtext(t, c.tag));
            }
        }
        // Collects the object names of the application menu in order, leaving out separators.
        QStringList menu;
        for (QAction* a : f.w->ribbon()->app_menu()->actions())
            if (!a->isSeparator())
                menu << a->objectName();
        QCOMPARE(menu, (QStringList{"print1", "help1", "shutofftimer1", "quit1"}));
        // Ribbon pages 0 to 3 must carry these object names in this order.
        const char* pages[] = {"bsRibbonPage6", "bsRibbonPage4", "bsRibbonPage5", "bsRibbonPage1"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.w->ribbon()->page(i)->objectName(), QString(pages[i]));
    }

    void edit_fields_keep_their_text() {
        Fixture f({{"trevo_pelquor.ini", settings_154}, {"testlang.csv", "300;hint\n"}});
        // Parented to the options page so that apply_language reaches it; tag 300 has a text in
        // the table, yet typed input must survive.
        auto* e = new QLineEdit("typed", f.w->work_page(page_options));
        set_tag(e, 300);
        f.w->apply_language();
        QCOMPARE(e->text(), QString("typed"));
    }

    // set_work_page gives the hosted content the current language texts and parents it under the
    // work page container, where findChild can reach it.
    void hosted_page_gets_texts() {
        Fixture f({{"trevo_pelquor.ini", settings_154}, {"testlang.csv", "42;TABELLE\n"}});
        auto* page = new QWidget;
        auto* b = new QToolButton(page);
        b->setObjectName("hosted");
        set_tag(b, 42);
        f.w->set_work_page(page_pipe, page);
        QCOMPARE(b->text(), QString("TABELLE"));
        QCOMPARE(f.w->work_page(page_pipe)->findChild<QToolButton*>("hosted"), b);
        QCOMPARE(page->parentWidget(), f.w->work_page(page_pipe));
    }

    void replaced_page_is_hidden_at_once_and_kept_when_set_again() {
        Fixture f({{"trevo_pelquor.ini", settings_154}});
        f.w->show();
        auto* first = new QWidget;
        f.w->set_work_page(page_pipe, first);
        // A QPointer turns null once its widget is deleted, which lets the test see when the
        // replaced content is gone.
        QPointer<QWidget> old = first;
        auto* second = new QWidget;
        f.w->set_work_page(page_pipe, second);
        // Without the event loop turning, the old content must not be drawn.
        QVERIFY(old && old->isHidden());
        QPointer<QWidget> kept = second;
        f.w->set_work_page(page_pipe, second);
        // Delivers the pending deferred deletions without running the event loop: the replaced
        // content is deleted by now, while setting the same widget again must neither delete nor
        // hide it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QVERIFY(kept && !kept->isHidden());
        QCOMPARE(kept->parentWidget(), f.w->work_page(page_pipe));
    }

    // An unknown language switches the setting to english and loads english.csv in its place.
    void missing_language_falls_back_to_english() {
        Fixture f({{"trevo_pelquor.ini", "[user]\nlanguage=klingon\n[system]\nversion=1.54\n"},
                   {"english.csv", "226;Correlate!\n"}});
        QCOMPARE(f.w->state().settings.language, std::string("english"));
        QCOMPARE(f.find<QToolButton>("bsSkinButtonLabel67")->text(), QString("Correlate!"));
    }

    // The radio groups take their item texts from the shipped table; the method group starts on
    // item 1.
    void set_text_items() {
        Fixture f;
        auto* rg = f.find<RadioGroup>("bsSkinRadioGroup2");
        QCOMPARE(rg->item_text(0), QString("main window"));
        QCOMPARE(rg->item_text(1), QString("single block"));
        auto* method = f.find<RadioGroup>("bsSkinRadioGroup3");
        QCOMPARE(method->item_text(0), QString("MBC"));
        QCOMPARE(method->item_index(), 1);
    }

    void my_dialog_result() {
        Fixture f;
        // The scripted answers are used one per call, in order; the two checks show that my_dialog
        // returns the opposite of the answer given.
        f.dialogs.answers = {true, false};
        QVERIFY(!f.w->my_dialog("Corr", "Vellmar", "")); // first button
        QVERIFY(f.w->my_dialog("Corr", "Vellmar", ""));  // second button
    }

    void page_switching() {
        struct Step {
            int tab;
            int page;
        };
        Fixture f;
        // Each ribbon tab brings up its own work page; the pairs are walked in an order that
        // leaves and re-enters tabs.
        const Step steps[] = {{tab_map, page_map},
                              {tab_options, page_options},
                              {tab_main, page_group},
                              {tab_analysis, page_correlation}};
        for (const auto& s : steps) {
            f.w->bsRibbon1ChangePage(s.tab);
            QCOMPARE(f.w->current_work_page(), s.page);
        }
        QCOMPARE(f.saves, 0); // leaving pages other than the pipe page does not save

        // Leaving the pipe page for any other page saves the group once.
        for (int tab : {tab_main, tab_map, tab_options, tab_analysis}) {
            f.saves = 0;
            f.w->show_work_page(page_pipe);
            f.w->bsRibbon1ChangePage(tab);
            QCOMPARE(f.saves, 1);
        }
    }

    void main_page_correlates_again_when_results_shown() {
        Fixture f;
        int runs = 0;
        // set_command replaces what the correlate button runs, so the test only counts the runs.
        f.w->set_command("bsSkinButtonLabel67", [&] { ++runs; });
        auto* page = new QWidget;
        auto* results = new QGroupBox(page);
        results->setObjectName("GB_correlations");
        f.w->set_work_page(page_group, page);
        // Shown so that isVisible of the results box can be true; in a window that was never shown
        // it is always false.
        f.w->show();
        // Going to the map and back to main with the results box visible runs correlate once.
        f.w->bsRibbon1ChangePage(tab_map);
        f.w->bsRibbon1ChangePage(tab_main);
        QCOMPARE(runs, 1);
        results->hide();
        // With the results box hidden, selecting main again runs nothing and the count stays at 1.
        f.w->bsRibbon1ChangePage(tab_main);
        QCOMPARE(runs, 1);
    }

    void splitter_counts_every_second_move() {
        Fixture f;
        // The first move, to 150, leaves coh_height at 120; the second, to 160, is stored, so only
        // every second move takes effect.
        f.w->bsSkinSplitter2Moved(150);
        QCOMPARE(f.w->state().settings.coh_height, 120);
        f.w->bsSkinSplitter2Moved(160);
        QCOMPARE(f.w->state().settings.coh_height, 160);
    }

    // show_analysis_tab reveals the tab and the correlation page; going to the map tab hides the
    // tab again and shows the map page.
    void analysis_tab_hidden_again() {
        Fixture f;
        f.w->show_analysis_tab();
        QVERIFY(f.w->ribbon()->is_tab_visible(tab_analysis));
        QCOMPARE(f.w->current_work_page(), int(page_correlation));
        f.w->ribbon()->set_current_index(tab_map);
        QVERIFY(!f.w->ribbon()->is_tab_visible(tab_analysis));
        QCOMPARE(f.w->current_work_page(), int(page_map));
    }

    void pipe_table_button_hidden_for_composite_pipe() {
        Fixture f;
        // Marks pipe 29 as the current pipe; its multi_sec value decides whether the table button
        // shows.
        auto& s = f.w->state().group.corr_log_set;
        s.actual_pipe = 29;
        s.pipes[29].multi_sec = 1;
        // Visibility is decided when the analysis tab is entered, so the tab is entered again
        // after each change.
        f.w->bsRibbon1ChangePage(tab_analysis);
        QVERIFY(f.find<QToolButton>("bsSkinButtonLabel21")->isHidden());
        s.pipes[29].multi_sec = 0;
        f.w->bsRibbon1ChangePage(tab_analysis);
        QVERIFY(!f.find<QToolButton>("bsSkinButtonLabel21")->isHidden());
    }

    void meas_delta_limits() {
        struct Case {
            int before;
            bool plus;
            int after;
        };
        // Plus adds 300 and minus takes off 60, but only when the result stays within 60 to 3600:
        // 3300 plus gives 3600, 3600 plus stays 3600, 90 minus stays 90 because 30 would fall
        // below 60.
        const Case cases[] = {{3300, true, 3600}, {3600, true, 3600}, {60, true, 360},
                              {120, false, 60},   {60, false, 60},    {90, false, 90},
                              {3600, false, 3540}};
        Fixture f;
        for (const auto& c : cases) {
            f.w->state().group.corr_log_set.meas_delta = c.before;
            f.saves = 0;
            QToolButton* b =
                f.find<QToolButton>(c.plus ? "bsSkinButtonLabel38" : "bsSkinButtonLabel42");
            b->click();
            QCOMPARE(f.w->state().group.corr_log_set.meas_delta, c.after);
            // Each click saves once, even when the value stays the same.
            QCOMPARE(f.saves, 1);
        }
    }

    void clock_states() {
        Fixture f;
        // The clock stands at 12:30:00, which is 45000 seconds.
        FixedClock clock(12 * 3600 + 30 * 60);
        f.w->set_clock(&clock);
        // With meas_delta at 600 seconds the next measurement falls at 12:40, and 10 minutes
        // remain.
        f.w->state().group.corr_log_set.meas_delta = 600;
        f.w->state().group.corr_log_set.meas_mode = 2;
        f.w->show();
        // prog_state 1 shows the plus button and label 30; 2 hides the plus button and the
        // remaining time and colours the time of the next measurement as a warning; 0 hides label
        // 30.
        f.w->state().group.prog_state = 1;
        f.w->set_clock_running(true);
        QVERIFY(f.w->clock_timer()->isActive());
        QVERIFY(f.find<QWidget>("RG_clock")->isVisible());
        QCOMPARE(f.find<QLabel>("SL_time")->text().left(5), QString("12:30"));
        QVERIFY(f.find<QLabel>("SL_at")->text().startsWith("12:40"));
        QCOMPARE(f.find<QLabel>("SL_in")->text(), QString("10 min"));
        QVERIFY(f.find<QToolButton>("bsSkinButtonLabel38")->isVisible());
        QVERIFY(f.find<QLabel>("bsSkinStdLabel30")->isVisible());
        f.w->state().group.prog_state = 2;
        // Called by hand to redraw the clock display after each state change.
        f.w->clockTimer();
        QVERIFY(!f.find<QToolButton>("bsSkinButtonLabel38")->isVisible());
        QVERIFY(!f.find<QLabel>("SL_in")->isVisible());
        const QColor warn = f.find<QLabel>("SL_at")->palette().color(QPalette::WindowText);
        // Checks for a red-dominant warning colour without pinning its exact value.
        QVERIFY(warn.red() > 2 * warn.green());
        f.w->state().group.prog_state = 0;
        f.w->clockTimer();
        QVERIFY(!f.find<QLabel>("bsSkinStdLabel30")->isVisible());
        f.w->set_clock_running(false);
        QVERIFY(!f.w->clock_timer()->isActive());
        QVERIFY(!f.find<QWidget>("RG_clock")->isVisible());
    }

    // Phase 1 counts down the given 120 seconds, then phase 2 runs for 360 seconds, then the
    // countdown ends.
    void countdown_after_programming() {
        Fixture f;
        f.w->show();
        auto* time = f.find<QLabel>("SL_count_down2");
        auto* phase = f.find<QLabel>("label_shutoff3");
        const QString t437 = f.w->lang_text(437), t438 = f.w->lang_text(438);
        QVERIFY(!t437.isEmpty() && !t438.isEmpty());
        // An interval of one hour keeps the real timer from firing during the test while isActive
        // still reports it running.
        f.w->sec_timer()->setInterval(3600 * 1000); // ticks are driven by hand
        f.w->start_countdown(1, 120);
        QVERIFY(f.w->sec_timer()->isActive());
        QStringList shown;
        for (int i = 0; i < 120; ++i) {
            // Each tick takes a second off before showing the time, so the first tick shows 01:59
            // and the 120th shows 00:00.
            f.w->sec_timerTimer();
            QCOMPARE(phase->text(), t437);
            shown << time->text();
        }
        QCOMPARE(shown.front(), QString("01:59"));
        QCOMPARE(shown.back(), QString("00:00"));
        QVERIFY(f.find<QFrame>("panel_countdown")->isVisible());
        // The 121st tick finds no time left, so it switches to phase 2 and sets 360 seconds.
        f.w->sec_timerTimer(); // time is up: recording phase of 6 minutes
        QCOMPARE(f.w->countdown_phase(), 2);
        QCOMPARE(f.w->countdown_remaining(), 360);
        f.w->sec_timerTimer();
        QCOMPARE(phase->text(), t438);
        QCOMPARE(time->text(), QString("05:59"));
        for (int i = 0; i < 359; ++i)
            f.w->sec_timerTimer();
        QCOMPARE(time->text(), QString("00:00"));
        QVERIFY(f.w->sec_timer()->isActive());
        // The tick after 00:00 stops the timer, hides the panel and resets the phase to 0.
        f.w->sec_timerTimer();
        QVERIFY(!f.w->sec_timer()->isActive());
        // No "00:00" stays behind once the recording time is over.
        QVERIFY(!f.find<QFrame>("panel_countdown")->isVisible());
        QCOMPARE(f.w->countdown_phase(), 0);
    }

    void shutoff_timer() {
        Fixture f;
        f.w->show();
        f.w->sec_timer()->setInterval(3600 * 1000); // ticks are driven by hand
        // Starts phase 3; its first tick shows 02:59, so it counts down 180 seconds, and its phase
        // label stays empty.
        f.w->shutoff_counter();
        QVERIFY(f.w->sec_timer()->isActive());
        QCOMPARE(f.w->countdown_phase(), 3);
        f.w->sec_timerTimer();
        QCOMPARE(f.find<QLabel>("SL_count_down")->text(), QString("02:59"));
        QCOMPARE(f.find<QLabel>("label_shutoff")->text(), QString());
        // Running: the command only hides the panels, the next tick shows them.
        f.w->shutoff_counter();
        QVERIFY(!f.find<QFrame>("panel_countdown")->isVisible());
        QVERIFY(f.w->sec_timer()->isActive());
        f.w->sec_timerTimer();
        QVERIFY(f.find<QFrame>("panel_countdown")->isVisible());
        // A click on the remaining time stops it.
        QTest::mouseClick(f.find<QLabel>("SL_count_down"), Qt::LeftButton);
        QVERIFY(!f.w->sec_timer()->isActive());
        QCOMPARE(f.w->countdown_phase(), 0);
        QVERIFY(!f.find<QFrame>("panel_countdown")->isVisible());
    }

    void commands_not_built_say_not_available() {
        Fixture f;
        // Text 499 is the message every command without an operation shows.
        const std::string t499 = f.w->state().texts(499);
        QVERIFY(!t499.empty());
        // Radio commands too: an unbuilt command never blames the hardware.
        for (const char* name :
             {"bsSkinButtonLabel69", "bsSkinButtonLabel68", "bsSkinButtonLabel43",
              "bsSkinButtonLabel46", "bsSkinButtonLabel26", "bsSkinButtonLabel4"}) {
            f.dialogs.log.clear();
            f.find<QToolButton>(name)->click();
            // Comparing the whole list checks that exactly one message was shown, and that it was
            // text 499.
            QCOMPARE(f.dialogs.texts("message"), std::vector<std::string>{t499});
        }
        // A command pointed at an operation runs it instead.
        int runs = 0;
        f.w->set_command("bsSkinButtonLabel69", [&] { ++runs; });
        f.dialogs.log.clear();
        f.find<QToolButton>("bsSkinButtonLabel69")->click();
        QCOMPARE(runs, 1);
        QVERIFY(f.dialogs.log.empty());
    }

    // Alt+F2 turns on developer mode, which reveals the hidden import button on the group page and
    // the CB_10audio control.
    void developer_mode() {
        Fixture f;
        auto* page = new QWidget;
        auto* import1 = new QToolButton(page);
        import1->setObjectName("bsSkinButtonLabel36");
        import1->hide();
        f.w->set_work_page(page_group, page);
        f.w->show();
        f.w->show_work_page(page_group);
        QTest::keyClick(f.w.get(), Qt::Key_F2, Qt::AltModifier);
        QVERIFY(f.w->dev_mode());
        QVERIFY(import1->isVisible());
        QVERIFY(!f.find<QWidget>("CB_10audio")->isHidden());
    }

    void help_file_falls_back_to_english() {
        Fixture f;
        f.w->state().settings.language = "klingon";
        // An unknown language gives the path of the english manual.
        QVERIFY(f.w->help_file().endsWith("/manuals/english.pdf"));
    }

    // Colours are passed as Tcolor; as the last check shows, red sits in the low byte, so 255 is
    // QColor(255, 0, 0).
    void status_line() {
        Fixture f;
        f.w->show();
        auto* s = f.find<QLabel>("StaticText1");
        f.w->set_status_bar(255, 0xFFFFFF, "warn");
        QVERIFY(s->isVisible());
        QCOMPARE(s->font().pointSize(), 10);
        QCOMPARE(s->palette().color(QPalette::Window), QColor(255, 0, 0));
        f.w->set_status_bar(0x00FF00, 0, "ok");
        QCOMPARE(s->font().pointSize(), 8);
        // Resetting hides the line and puts back the panels' background colour.
        f.w->reset_status_bar();
        QVERIFY(!s->isVisible());
        // Unpacks the bytes low to high as red, green and blue to build the expected QColor.
        const Tcolor back = f.w->state().colors.panels_back;
        QCOMPARE(s->palette().color(QPalette::Window),
                 QColor(back & 0xff, (back >> 8) & 0xff, (back >> 16) & 0xff));
    }

    // Controls on the options page write into the settings as soon as they change, without any
    // save step.
    void options_page_settings() {
        Fixture f;
        auto& s = f.w->state().settings;
        auto* edit = f.find<QLineEdit>("bsSkinEdit2");
        QCOMPARE(edit->text(), QString("Trevolant"));
        edit->clear();
        QTest::keyClicks(edit, "Stadtwerke");
        QCOMPARE(s.label, std::string("Stadtwerke"));
        f.find<RadioGroup>("bsSkinRadioGroup1")->set_item_index(1);
        QCOMPARE(int(s.m_unit), 1);
        f.find<RadioGroup>("RG_maptype")->set_item_index(0);
        QCOMPARE(s.map_type, 0);
        auto* looks = f.find<QComboBox>("bsSkinComboBox7");
        QVERIFY(looks->count() >= 3);
        looks->setCurrentIndex(2);
        QCOMPARE(s.skin_index, 2);
    }

    void close_saves_settings_only_on_same_version() {
        Fixture f({{"trevo_pelquor.ini", "[user]\nlabel=old\n[system]\nversion=1.53\n"},
                   {"english.csv", "45;OK\n"}});
        // Older version: update message shown at start, settings written then.
        f.w->state().settings.label = "changed";
        f.w->close();
        std::string text;
        // Reads the ini back to see what closing the window wrote.
        read_file(f.w->state().folders.config + "trevo_pelquor.ini", text);
        // The version in the file was older, so closing does not write the settings; the version
        // line shows that the file was already written at start.
        QVERIFY(text.find("label=changed") == std::string::npos);
        QVERIFY(text.find("version=1.54") != std::string::npos);
    }
};

// QTEST_MAIN creates the application object and runs every test slot of ShellMain.
QTEST_MAIN(ShellMain)
#include "app_main.moc"
