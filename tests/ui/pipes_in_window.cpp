// The pipe page and the velocity assistant hosted by the main window: a pipe
// entered in the editor is stored and locates the leak of a correlation; the
// assistant is driven without the map. With PELQUOR_SCREENSHOT_DIR set, the
// pipe page and the assistant are saved there in English and German
// (docs/pipe_page_*.png and docs/velocity_assistant_*.png are made this way).
#include "analysis/ui/correlation_page.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/pipe_wiring.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/ui/ribbon.h"
#include "pipes/ui/assistant_picks.h"
#include "pipes/ui/pipe_page.h"
#include "pipes/ui/velocity_panel.h"
#include "unit/allpairs/synthetic_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

// A window on a temporary home with the group folder "PipeTest" opened.
struct Window {
    // Exported as TREVOPELQUOR_HOME in the constructor, before FormCreate runs, so the window's
    // home is this directory; QTemporaryDir removes it when the Window is destroyed.
    QTemporaryDir home;
    // Input boxes take their answers from inputs in queue order, and log records each dialog
    // shown; the tests read log to prove that no message or error came up.
    ScriptedDialogs dialogs;
    TextProgress progress;
    TForm1 w;
    // Declared after w, so it is destroyed before the window it was built on; it is created only
    // after the language is loaded and before start_form_ok.
    std::unique_ptr<ProgramWiring> wiring;

    explicit Window(const synth::Group& group, const std::string& language = "english") {
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        progress.real_sleep = false;
        w.set_dialogs(&dialogs);
        w.set_progress(&progress);
        w.timer3()->stop();
        w.FormCreate(qEnvironmentVariable("PELQUOR_SOURCE_DIR").toStdString() + "/config/");
        auto& st = w.state();
        // The group goes into the data folder before last_node names it and before start_form_ok
        // runs, so start-up finds and opens "PipeTest" with its loggers and pipes.
        synth::write_group(fs::path(st.settings.data_dir) / "Pelquor/Town/PipeTest", group);
        st.settings.language = language;
        st.settings.last_node = "PipeTest";
        w.load_language();
        wiring = std::make_unique<ProgramWiring>(w);
        w.start_form_ok();
        w.resize(1280, 800);
        // Start-up dialogs are dropped, so each test's log holds only what its own steps showed.
        dialogs.log.clear();
    }
    GroupState& g() { return w.state().group; }
    PipeWiring* pipes() { return w.findChild<PipeWiring*>("pipe_wiring"); }
    // Looks a control up by object name anywhere under the window; a missing one stops the whole
    // run with qFatal instead of handing back null.
    template <class T> T* get(const QString& name) {
        T* c = w.findChild<T*>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    // The answer is queued first, because the click on the field opens the input box that consumes
    // it.
    void type(const QString& field, const std::string& answer) {
        dialogs.inputs.push_back(answer);
        QTest::mouseClick(get<QLineEdit>(field), Qt::LeftButton);
    }
    void click(const QString& name) { QTest::mouseClick(get<QWidget>(name), Qt::LeftButton); }
};

// No pipes are given, so the group starts with pipes_count 0 and the first pipe comes from the
// editor.
synth::Group two_loggers() {
    synth::Group sg;
    sg.blocks = 2;
    // Logger 1 hears the leak 200 samples before logger 2.
    sg.loggers = {{11, "a", 100}, {12, "b", 300}};
    return sg;
}

} // namespace

class PipesInWindow : public QObject {
    Q_OBJECT
  private slots:
    void new_pipe_locates_the_leak() {
        Window win(two_loggers());
        QCOMPARE(win.g().corr_log_set.count, 2);
        QCOMPARE(win.g().corr_log_set.pipes_count, 0);
        QVERIFY(win.w.work_page(page_pipe)->findChild<PipePage*>("pipe_page"));
        // The pair shown last, as the correlation page leaves it.
        win.wiring->correlation()->page()->open_pair(1, 2, false);

        // Opens the pipe page for the pair the correlation page holds; the ribbon stays disabled
        // until the page is left.
        win.w.bsSkinButtonLabel21Click();
        QCOMPARE(win.w.current_work_page(), int(page_pipe));
        QVERIFY(!win.w.ribbon()->isEnabled());
        win.type("E_l1", "100");
        // Ticking CB_1 makes the velocity a hand value, so vel_1 accepts the typed 1000.
        QTest::mouseClick(win.get<QCheckBox>("CB_1"), Qt::LeftButton, {}, QPoint(5, 5));
        win.type("vel_1", "1000");
        win.click("B_pipe_ok");
        QVERIFY(win.w.ribbon()->isEnabled());
        QCOMPARE(win.w.current_work_page(), int(page_correlation));
        // The plot shows the new pipe with its margin: 100 m at 1000 m/s.
        const CorrelationPage* plot = win.wiring->correlation()->page();
        QVERIFY(plot->pipe_zoomed());
        // The same view window the page-level OK test expects for a 100 m pipe at 1000 m/s.
        QCOMPARE(plot->view().left, 7536 - 131);
        QCOMPARE(plot->view().right, 7536 + 1311 + 131);
        // Every dialog was an input box, so entering the pipe raised no message or error.
        for (const auto& e : win.dialogs.log)
            QVERIFY2(e.kind == "input", e.text.c_str());

        // Stored with the group: the correlation reloads it from its file.
        win.w.bsSkinButtonLabel67Click();
        const auto& set = win.g().corr_log_set;
        QCOMPARE(set.pipes_count, 1);
        QCOMPARE(set.pipes[1].pipe[1].vel, 1000);
        const Tcorr_comb& pair = win.g().corr_comb[1];
        QCOMPARE(pair.total_distance, 100.0f);
        // Leak at d from logger 1: (100 - 1000 m/s * 200 samples / 6554 Hz) / 2.
        const double d = (100 - 1000.0 * 200 / 6554) / 2;
        // Worked: 1000 * 200 / 6554 is about 30.5 m, so d is (100 - 30.5) / 2, about 34.7 m; the
        // check allows 0.5 m.
        QVERIFY2(std::fabs(pair.distance_a - d) < 0.5,
                 qPrintable(QString::number(pair.distance_a)));
    }

    void assistant_is_driven_without_the_map() {
        synth::Group sg;
        sg.blocks = 2;
        // Ref, A and B 100 m and 80 m apart at 1000 m/s, the noise 60 m from
        // Ref: it travels 60, 40 and 120 ms, 393, 262 and 786 samples at 6554 Hz.
        sg.loggers = {{21, "ref", 393}, {22, "a", 262}, {23, "b", 786}};
        // One pipe from logger 2 to logger 1 with a single 100 m section at 1300 m/s; its length
        // later fills V_ref_1.
        sg.pipes = {{2, 1, {{100, 1300}}}}; // stored A -> Ref
        Window win(sg);
        // Switches to the map page with the velocity assistant waiting for logger picks.
        win.w.bsSkinButtonLabel13Click();
        QCOMPARE(win.w.current_work_page(), int(page_map));
        AssistantPicks* picks = find_assistant_picks(win.get<QWidget>("B_pipe_ok"));
        QVERIFY(picks);
        QVERIFY(picks->assistant_active());
        for (int slot : {1, 1, 2, 3})
            picks->pick_logger(slot); // the second 1 is ignored
        // Three distinct picks, Ref, A and B, end the picking phase.
        QVERIFY(!picks->assistant_active());
        QCOMPARE(win.get<QLabel>("LB_ref")->text(), QString("ID21"));
        QCOMPARE(win.get<QLabel>("LB_2")->text(), QString("ID23"));
        QCOMPARE(win.get<QLineEdit>("V_ref_1")->text(), QString("100.0")); // from the pipe
        QVERIFY(win.get<QLineEdit>("V_1_2")->text().isEmpty());
        win.get<QLineEdit>("V_1_2")->setText("80");
        win.click("B_v_calc");
        VelocityPanel* panel = win.pipes()->assistant();
        const VelocityAssistant& va = panel->values();
        // dt2 = 524 samples = 79.95 ms: 80 m / 79.95 ms.
        QCOMPARE(va.assi_vel, static_cast<int32_t>(80 / (524 * 1000.0f / 6554) * 1000));
        QVERIFY2(std::fabs(va.assi_pos - 60) < 1, qPrintable(QString::number(va.assi_pos)));
        QVERIFY(win.get<QPushButton>("B_v_adopt")->isEnabled());
        QCOMPARE(win.get<QTableWidget>("V_assi_SG")->item(2, 2)->text(), QString("180.0"));
        // Adopting writes the velocity into the stored pipe and adds pipe 2 from B (slot 3) to A
        // (slot 2) with the 80 m entered, then hides the panel.
        win.click("B_v_adopt");
        QVERIFY(panel->isHidden());
        const auto& set = win.g().corr_log_set;
        QCOMPARE(set.pipes_count, 2);
        QCOMPARE(set.pipes[1].pipe[1].vel, va.assi_vel);
        QCOMPARE(set.pipes[2].log1, 3);
        QCOMPARE(set.pipes[2].log2, 2);
        QCOMPARE(set.pipes[2].length, 80.0f);
    }

    // Skipped unless PELQUOR_SCREENSHOT_DIR is set; for each language it fills a three-section
    // pipe and saves the page, then places the loggers and saves the assistant after a
    // calculation.
    void screenshots() {
        const QString dir = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("PELQUOR_SCREENSHOT_DIR not set");
        for (const char* language : {"english", "deutsch"}) {
            synth::Group sg;
            sg.blocks = 1;
            // All three loggers start at offset 0; the assistant's times come from the stubbed
            // correlation below.
            sg.loggers = {{4101, "Hydrant", 0}, {4102, "Valve", 0}, {4103, "Meter", 0}};
            Window win(sg, language);
            win.w.showNormal();
            win.w.resize(1280, 800);
            QVERIFY(QTest::qWaitForWindowExposed(&win.w));
            win.wiring->correlation()->page()->open_pair(1, 2, false);
            win.w.bsSkinButtonLabel21Click();
            win.click("B_add_section");
            win.click("B_add_section");
            // Each entry is a section's length text and the material list index chosen for it.
            const std::pair<const char*, int> sections[] = {{"120.5", 0}, {"84", 2}, {"42.7", 4}};
            for (int k = 1; k <= 3; ++k) {
                win.type(QString("E_l%1").arg(k), sections[k - 1].first);
                // activated is emitted rather than setCurrentIndex, because the page writes only
                // on a user's activation and ignores list changes made from code.
                emit win.get<QComboBox>(QString("CB_m%1").arg(k))
                    ->activated(sections[k - 1].second);
            }
            QTest::qWait(50);
            // The short wait lets the page repaint before the window is grabbed.
            win.w.grab().save(dir + "/pipe_page_" + language + ".png");
            win.click("B_pipe_ok");

            // Positions are set after OK so the assistant has coordinates; all three loggers share
            // one longitude.
            auto& log = win.g().corr_log_set.corr_log;
            log[1].latitude = "51.0";
            log[1].longitude = "7.0";
            log[2].latitude = "51.0009";
            log[2].longitude = "7.0";
            log[3].latitude = "51.00162";
            log[3].longitude = "7.0";
            win.w.ribbon()->set_current_index(tab_map);
            win.w.bsSkinButtonLabel13Click();
            VelocityPanel* panel = win.pipes()->assistant();
            // The stub returns 20.0 when the first slot is 1 and 80.5 otherwise, so B_v_calc needs
            // no real correlation.
            panel->hooks.correlate = [](int a, int) { return a == 1 ? 20.0 : 80.5; };
            for (int slot : {1, 2, 3})
                panel->pick_logger(slot);
            win.click("B_v_calc");
            QTest::qWait(50);
            win.w.grab().save(dir + "/velocity_assistant_" + language + ".png");
        }
    }
};

QTEST_MAIN(PipesInWindow)
#include "pipes_in_window.moc"
