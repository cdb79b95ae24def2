// The wired main window as a user meets it: unique control names, captions
// in the chosen language, clock texts that follow the open group, readable
// looks, commands that say what they will do.
#include "app/archive_lock.h"
#include "app/main_window.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/ui/looks.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"
#include "groups/ui/group_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <map>

using namespace pelquor;

namespace {

// A failed write is recorded by QVERIFY, which returns only from write. The calling test goes on
// with the file missing.
void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QVERIFY(write_file_atomic(path, text));
}

// A group file: instant (2) or night (1), with a synchronisation time or none.
std::string group_text(const std::string& name, int mode, uint32_t sync, int delta) {
    // Builds an INI text with CRLF line ends: one [comm] section with the given mode, sync time
    // and delay, and two loggers, 4101 (A) and 4102 (B), so every test group has exactly one pair.
    return "[comm]\r\ncomment=" + name + "\r\nmeas_mode=" + std::to_string(mode) +
           "\r\ncount=2\r\nsync_time=" + std::to_string(sync) +
           "\r\nmeas_delta=" + std::to_string(delta) +
           "\r\n[log1]\r\nID=4101\r\ncomment=A\r\n[log2]\r\nID=4102\r\ncomment=B\r\n";
}

// The window wired as the program wires it, on a fresh documents folder,
// in the given language.
struct Window {
    // Each Window gets its own home, so files written by one test never reach another.
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    // Fixed at 12:00 local, 12 × 3600 s. Unsynchronised groups therefore show 12:00 plus their
    // delay, e.g. 12:05 with a 300 s delay.
    FixedClock clock{12 * 3600};
    std::unique_ptr<TForm1> w;
    std::unique_ptr<ProgramWiring> wiring;
    std::string data;

    // Points TREVOPELQUOR_HOME at the temporary folder and clears TREVOHID_SIM, so no simulated
    // radio is used. The language is written into the program's INI before the window reads it in
    // FormCreate.
    explicit Window(const std::string& language = "english") {
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        qunsetenv("TREVOHID_SIM");
        const std::string root = home.path().toStdString() + "/Trevolant/TrevoPelquor/";
        write(root + "config/trevo_pelquor.ini",
              "[user]\nlanguage=" + language + "\n[system]\nversion=1.54\n");
        w = std::make_unique<TForm1>();
        w->set_dialogs(&dialogs);
        w->set_clock(&clock);
        w->timer3()->stop();
        w->FormCreate(qEnvironmentVariable("PELQUOR_SOURCE_DIR").toStdString() + "/config/");
        // The shipped language files, whatever the first start copied.
        LangTexts& t = w->state().texts;
        std::string lang = language;
        // Reloads the language from the source tree's config, so captions come from the shipped
        // files and not from copies the first start left in the home folder.
        QVERIFY(load_language(
            t, qEnvironmentVariable("PELQUOR_SOURCE_DIR").toStdString() + "/config/", lang));
        w->apply_language();
        // Read after FormCreate, which is where settings.data_dir is filled. group() writes its
        // files under this folder.
        data = w->state().settings.data_dir;
        wiring = std::make_unique<ProgramWiring>(*w);
        // Applied a second time because the wiring adds controls after the first pass, and those
        // need their captions too.
        w->apply_language();
        w->resize(1280, 800);
        w->show();
        // Cleared so each test's dialog checks see only what the test itself caused.
        dialogs.log.clear();
    }
    // Drops the wiring before the window it holds a reference to.
    ~Window() {
        wiring.reset();
        w.reset();
    }
    GroupPage* page() const { return wiring->group_page(); }
    template <class T> T* find(const char* name) const {
        T* c = w->findChild<T*>(name);
        // qFatal ends the whole test run, not only the current test, when a named control is
        // missing.
        if (!c)
            qFatal("control %s missing", name);
        return c;
    }
    void group(const std::string& path, int mode, uint32_t sync, int delta = 600) {
        // The group's comment is the last path component, so "Pelquor/T/Synced" is written as a
        // group named "Synced".
        write(data + path + "/corr_grp.ini",
              group_text(std::filesystem::path(path).filename().string(), mode, sync, delta));
    }
    // Selects the node of path in the tree and loads its group, as a click does.
    void open(const std::string& path) {
        // Follows the same order as a click in the tree: show the tree, select the node, report
        // the selection change, then the mouse-up that loads the group.
        page()->show_tree();
        TreeNode* n = page()->tree_model().node_by_path(path);
        QVERIFY2(n, path.c_str());
        page()->tree_model().selected = n;
        page()->tree_changed();
        page()->bsSkinTreeView1MouseUp();
    }
    QString at() const { return find<QLabel>("SL_at")->text(); }
};

} // namespace

class WindowCorrections : public QObject {
    Q_OBJECT
  private slots:
    void documents_folder_as_the_desktop_names_it() {
        // Builds a fake HOME whose user-dirs file names the documents folder "$HOME/Dokumente".
        QTemporaryDir home;
        write(home.path().toStdString() + "/.config/user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        const QByteArray saved_home = qgetenv("HOME"), saved = qgetenv("TREVOPELQUOR_HOME");
        const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
        // With TREVOPELQUOR_HOME and XDG_CONFIG_HOME unset, documents_location has only the fake
        // HOME's .config to go by.
        qunsetenv("TREVOPELQUOR_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        const std::string found = TForm1::documents_location();
        // The environment is restored before the comparison, so a failing QCOMPARE, which returns
        // at once, does not leave HOME pointing at the temporary folder. XDG_CONFIG_HOME is put
        // back only when it had a non-empty value.
        qputenv("HOME", saved_home);
        qputenv("TREVOPELQUOR_HOME", saved);
        if (!saved_config.isEmpty())
            qputenv("XDG_CONFIG_HOME", saved_config);
        QCOMPARE(QString::fromStdString(found), home.path() + "/Dokumente");
    }

    void a_second_start_on_the_archive_ends() {
        QTemporaryDir home;
        const std::string program = home.path().toStdString() + "/Trevolant/TrevoPelquor/";
        ScriptedDialogs first_dialogs, second_dialogs;
        LangTexts texts;
        // The first claim must succeed without showing anything. The second, on the same program
        // folder, must fail and show exactly one message that contains "already running" and the
        // folder's path.
        auto first = claim_archive(program, first_dialogs, texts);
        QVERIFY(first);
        QVERIFY(first_dialogs.log.empty());
        auto second = claim_archive(program, second_dialogs, texts);
        QVERIFY(!second);
        const auto said = second_dialogs.texts("message");
        QCOMPARE(int(said.size()), 1);
        QVERIFY2(said[0].find("already running") != std::string::npos &&
                     said[0].find(home.path().toStdString()) != std::string::npos,
                 said[0].c_str());
        // Once the first program ends, the archive is free again.
        first.reset();
        QVERIFY(claim_archive(program, second_dialogs, texts));
    }

    void a_narrow_window_still_reads() {
        // Every check below runs in German and in English, because caption lengths differ between
        // the languages.
        for (const char* language : {"deutsch", "english"}) {
            Window f(language);
            f.w->resize(1024, 700);
            QTest::qWait(50);
            // The layouts adapt: the window really is that narrow.
            QVERIFY2(f.w->width() <= 1024 && f.w->height() <= 700,
                     qPrintable(QString("%1x%2").arg(f.w->width()).arg(f.w->height())));
            // The layouts adapt: the window really is that narrow.
            QVERIFY2(f.w->width() <= 1024 && f.w->height() <= 700,
                     qPrintable(QString("%1x%2").arg(f.w->width()).arg(f.w->height())));
            // With DBG17 set, logs the minimum size hints of work pages 0 to 4 and of their direct
            // children, to show which one keeps the window wide.
            if (qEnvironmentVariableIsSet("DBG17"))
                for (int i = 0; i < 5; ++i) {
                    QWidget* p = f.w->work_page(i);
                    qDebug() << i << p->minimumSizeHint();
                    for (QWidget* c : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                        qDebug() << "   " << c->objectName() << c->minimumSizeHint();
                }
            auto* ribbon = f.w->ribbon();
            for (int tab = 0; tab < ribbon->count(); ++tab) {
                ribbon->set_current_index(tab);
                QTest::qWait(20);
                // Every command shows its whole caption: none is squeezed.
                for (QToolButton* b : ribbon->page(tab)->findChildren<QToolButton*>()) {
                    // Only buttons visible on their own tab and carrying a caption are measured. A
                    // visible one narrower than its size hint has a cut-off caption.
                    if (!b->isVisibleTo(ribbon->page(tab)) || b->text().isEmpty())
                        continue;
                    QVERIFY2(b->width() >= b->sizeHint().width(),
                             qPrintable(QString("%1 %2 \"%3\": %4 < %5")
                                            .arg(language, b->objectName(), b->text())
                                            .arg(b->width())
                                            .arg(b->sizeHint().width())));
                }
            }
            // The options page scrolls to what does not fit.
            ribbon->set_current_index(tab_options);
            QTest::qWait(20);
            auto* area = f.find<QScrollArea>("options_page_scroll");
            auto* config = f.find<QWidget>("GB_config");
            // The right edge of GB_config in the scroll area's content coordinates. The check
            // passes when it fits in the viewport or the horizontal scroll range covers the
            // overflow. Example: right at 1100 and a 900-pixel viewport need a scroll maximum of
            // at least 200.
            const int right = config->mapTo(area->widget(), QPoint(config->width(), 0)).x();
            QVERIFY2(right <= area->viewport()->width() || area->horizontalScrollBar()->maximum() >=
                                                               right - area->viewport()->width(),
                     language);
            // With PELQUOR_SHOTS=<folder> the window is saved at both sizes.
            const QString shots = qEnvironmentVariable("PELQUOR_SHOTS");
            if (!shots.isEmpty()) {
                // An instant group with a 300 s delay is opened first, so the pictures show a
                // loaded group and not an empty page.
                f.group("Pelquor/Town/Mill Lane", 2, 0, 300);
                f.open("Pelquor/Town/Mill Lane");
                for (QSize size : {QSize(1024, 700), QSize(1280, 800)}) {
                    f.w->resize(size);
                    for (int tab : {tab_main, tab_options}) {
                        ribbon->set_current_index(tab);
                        QTest::qWait(100);
                        const QString name = QString("%1/window_%2_%3x%4_%5.png")
                                                 .arg(shots, tab == tab_main ? "group" : "options")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(language);
                        // Writes one picture per size, tab and language: 2 × 2 × 2 = 8 files over
                        // both passes of the language loop.
                        QVERIFY(f.w->grab().save(name));
                    }
                }
            }
        }
    }

    void no_two_controls_share_a_name() {
        Window f;
        QMap<QString, int> seen;
        const QList<QWidget*> all = f.w->findChildren<QWidget*>();
        // The window's own controls; the dialogs it owns are windows of their
        // own, and tab bars name their scroll buttons themselves.
        for (QWidget* c : all)
            if (c->window() == f.w.get() && !c->objectName().isEmpty() &&
                !c->objectName().startsWith("qt_") && !qobject_cast<QTabBar*>(c->parentWidget()))
                ++seen[c->objectName()];
        QStringList twice;
        for (auto it = seen.begin(); it != seen.end(); ++it)
            if (it.value() > 1)
                twice << it.key();
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join(", ")));
        // Two known names must be among those counted, so a filter that dropped everything could
        // not pass as no duplicates.
        QVERIFY(seen.contains("EP_corr_results") && seen.contains("GB_logger_add"));
    }

    void measurement_time_follows_the_open_group() {
        Window f;
        // 33300 s after midnight. With the 600 s delay, the expected start is 09:25, 10 minutes
        // away.
        const uint32_t sync = 9 * 3600 + 15 * 60; // 09:15 local
        f.group("Pelquor/T/Synced", 2, sync, 600);
        f.group("Pelquor/T/Fresh", 2, 0, 300);
        f.group("Pelquor/T/Night", 1, sync, 600);
        struct Step {
            const char* path;
            const char* at; // start of SL_at
            const char* in;
        };
        // Going back to Synced after Fresh and Night checks that the time is worked out again for
        // each opened group, not carried over from the one before.
        const Step steps[] = {
            {"Pelquor/T/Synced", "09:25", "10 min"}, // opened first: its own time
            {"Pelquor/T/Fresh", "12:05", "5 min"},   // not synchronised: now + delay
            {"Pelquor/T/Synced", "09:25", "10 min"}, // back: not the previous group's
            {"Pelquor/T/Night", "", ""},             // night mode shows no time
            {"Pelquor/T/Synced", "09:25", "10 min"},
        };
        for (const auto& s : steps) {
            f.open(s.path);
            QCOMPARE(f.w->state().group.corr_log_set.tree_path, std::string(s.path));
            // A step with an empty at expects SL_at to be empty altogether. Otherwise only the
            // start of the text is compared, so any text after the time does not matter.
            auto shows = [&] { return s.at[0] ? f.at().startsWith(s.at) : f.at().isEmpty(); };
            QVERIFY2(shows(), qPrintable(QString(s.path) + ": " + f.at()));
            QCOMPARE(f.find<QLabel>("SL_in")->text(), QString(s.in));
            // The same check is repeated after one clock tick, so a timer refresh must produce the
            // same text that opening the group did.
            f.w->clockTimer(); // a tick keeps it
            QVERIFY2(shows(), qPrintable(QString(s.path) + ": " + f.at()));
        }
    }

    void instant_box_follows_the_delay_buttons() {
        Window f;
        // A 60 s delay, so L_inst starts at "+1 min". The test expects button 38 to raise it to +6
        // and SL_in to 6 min, then button 42 to bring it down to +5.
        f.group("Pelquor/T/Fresh", 2, 0, 60);
        f.open("Pelquor/T/Fresh");
        auto* inst = f.find<QLabel>("L_inst");
        QVERIFY(inst->text().startsWith("+1 min"));
        f.find<QToolButton>("bsSkinButtonLabel38")->click();
        QVERIFY2(inst->text().startsWith("+6 min"), qPrintable(inst->text()));
        QCOMPARE(f.find<QLabel>("SL_in")->text(), QString("6 min"));
        f.find<QToolButton>("bsSkinButtonLabel42")->click();
        QVERIFY2(inst->text().startsWith("+5 min"), qPrintable(inst->text()));
    }

    void captions_come_from_the_language_files() {
        struct Caption {
            const char* name;
            int tag;
        };
        const Caption captions[] = {
            {"bsSkinButtonLabel71", 600},
            {"bsSkinButtonLabel72", 601},
            {"bsSkinButtonLabel2", 602},
            {"bsSkinButtonLabel74", 218},
            {"bsSkinButtonLabel73", 45},
            {"CB_autodetect", 603},
            {"GB_tree", 604},
            {"bsSkinButtonLabel28", 605},
            {"GB_night", 249},
            {"GB_inst", 250},
            {"L_start", 618},
            {"L_stop", 619},
            {"RG_range", 620},
            {"GB_notes", 72},
        };
        for (const char* language : {"english", "deutsch"}) {
            Window f(language);
            const LangTexts& t = f.w->state().texts;
            for (const auto& c : captions) {
                QWidget* w = f.find<QWidget>(c.name);
                // Each control must carry the expected language tag, that tag must have a
                // non-empty text in the loaded language, and the control must show exactly qtext
                // of that tag.
                QCOMPARE(tag_of(w), c.tag);
                QVERIFY2(!t(c.tag).empty(), c.name);
                QString shown;
                // Only group boxes, buttons and labels are read. Any other widget type leaves
                // shown empty, and the comparison then fails for a non-empty text.
                if (auto* g = qobject_cast<QGroupBox*>(w))
                    shown = g->title();
                else if (auto* b = qobject_cast<QAbstractButton*>(w))
                    shown = b->text();
                else if (auto* l = qobject_cast<QLabel*>(w))
                    shown = l->text();
                QVERIFY2(shown == qtext(t, c.tag),
                         qPrintable(QString(language) + " " + c.name + ": " + shown));
            }
            // The search field's hint text comes from tag 621 in both languages.
            QCOMPARE(f.find<QLineEdit>("Edit2")->placeholderText(), qtext(t, 621));
        }
    }

    void dates_follow_the_language() {
        Window f("deutsch");
        // 2026-12-13 09:15 local
        f.group("Pelquor/T/Synced", 2, 1797153300u - 600u, 600);
        f.open("Pelquor/T/Synced");
        const QString title = f.find<QGroupBox>("GB_loggers")->title();
        QVERIFY2(title.contains("13.12.26") && !title.contains("Dec"), qPrintable(title));
    }

    void looks_pass_the_contrast_check() {
        struct Pair {
            QPalette::ColorRole text, back;
        };
        // Each text role is checked against the background it is drawn on, at the 4.5:1 ratio that
        // WCAG sets for normal text.
        const Pair pairs[] = {{QPalette::WindowText, QPalette::Window},
                              {QPalette::Text, QPalette::Base},
                              {QPalette::ButtonText, QPalette::Button},
                              {QPalette::HighlightedText, QPalette::Highlight},
                              {QPalette::ToolTipText, QPalette::ToolTipBase}};
        for (int look = 0; look < look_names().size(); ++look) {
            const QPalette p = look_palette(look);
            for (const auto& pr : pairs) {
                const double r = contrast_ratio(p.color(pr.text), p.color(pr.back));
                QVERIFY2(r >= 4.5, qPrintable(QString("%1: role %2 on %3: %4")
                                                  .arg(look_names()[look])
                                                  .arg(pr.text)
                                                  .arg(pr.back)
                                                  .arg(r)));
            }
            // The warning colour is checked against the window background, since it is not a
            // palette role and the pair list does not cover it.
            const double warn = contrast_ratio(warning_text_color(p), p.color(QPalette::Window));
            QVERIFY2(warn >= 4.5, qPrintable(look_names()[look]));
        }
    }

    void recording_time_readable_in_every_look() {
        Window f;
        f.group("Pelquor/T/Synced", 2, 9 * 3600, 600);
        f.open("Pelquor/T/Synced");
        for (int look = 0; look < look_names().size(); ++look) {
            apply_look(look);
            for (int state : {0, 1, 2}) {
                // Each of the program states 0, 1 and 2 is set, then a clock tick recolours SL_at.
                // The label's own colour is measured against the application's window background.
                f.w->state().group.prog_state = state;
                f.w->clockTimer();
                auto* at = f.find<QLabel>("SL_at");
                const QColor text = at->palette().color(QPalette::WindowText);
                const QColor back = QApplication::palette().color(QPalette::Window);
                QVERIFY2(contrast_ratio(text, back) >= 4.5,
                         qPrintable(QString("look %1 state %2").arg(look).arg(state)));
            }
        }
        // Puts the first look back, since apply_look changes the whole application and later tests
        // in this run would otherwise see the last look.
        apply_look(0);
    }

    void help_without_viewer_says_where_the_manual_is() {
        Window f;
        QString opened;
        // The replacement viewer records the file and reports failure, so show_help must fall back
        // to one message that names the manual's path.
        f.w->open_url = [&](const QUrl& u) {
            opened = u.toLocalFile();
            return false;
        };
        f.w->show_help();
        const auto msgs = f.dialogs.texts("message");
        QCOMPARE(int(msgs.size()), 1);
        QVERIFY2(QString::fromStdString(msgs[0]).contains(f.w->help_file()), msgs[0].c_str());
    }

    void right_click_does_not_change_the_open_group() {
        Window f;
        f.group("Pelquor/T/Open", 2, 0);
        f.group("Pelquor/T/Other", 1, 0);
        f.open("Pelquor/T/Open");
        auto* tree = f.find<QTreeWidget>("bsSkinTreeView1");
        QTreeWidgetItem* other = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == "Other")
                other = *it;
        QVERIFY(other);
        // The context menu is sent to the viewport at the centre of the "Other" row, as a right
        // click there would.
        const QPoint at = tree->visualItemRect(other).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &e);
        auto* menu = f.find<QMenu>("PopupMenu1");
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        // Any question that Correlate asks is answered no, so it cannot load another group. After
        // that, the open group must still be "Open" in the state and in the loggers' title, which
        // is the last path component written by group().
        f.dialogs.default_answer = false;
        f.w->bsSkinButtonLabel67Click(); // correlate
        QCOMPARE(f.w->state().group.corr_log_set.tree_path, std::string("Pelquor/T/Open"));
        QCOMPARE(f.find<QGroupBox>("GB_loggers")->title(), QString("Open"));
    }
};

QTEST_MAIN(WindowCorrections)
#include "window_corrections.moc"
