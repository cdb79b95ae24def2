// The radio operations of the window against trevo-radiosim: one guard for
// every exchange, pinpoint, the status readout, firmware updates, CheckHID,
// and program/read with their pop-up, countdown and status line.
#include "app/radio_window.h"
#include "app/main_window.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/ui/popup.h"
#include "base/ui/ribbon.h"
#include "e2e/sim_process.h"
#include "groups/ui/group_page.h"
#include "radio/pinpoint.h"
#include "radio/ui/config_panel.h"
#include "radio/ui/pinpoint_panel.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <sstream>

using namespace pelquor;
using e2e::SimProcess;

namespace {

// The directory of the built programs; with the variable unset, every path built from it is
// relative.
QString bin() {
    return qEnvironmentVariable("PELQUOR_BIN_DIR");
}

// The demo site's group in a fresh home, the window and its wiring.
struct Window {
    // Each Window gets a fresh home filled by pelquor-cli demo-home. TREVOPELQUOR_HOME is set for
    // the whole process, so it points at the newest Window's home.
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<ProgramWiring> wiring;

    // The order matters: the home and environment exist before the form is created, the dialogs
    // are attached before FormCreate can show anything, and the wiring is built on the created
    // form before start_form_ok. Every test assumes the demo group's five loggers, so any other
    // count ends the run.
    Window() {
        if (QProcess::execute(bin() + "/pelquor-cli", {"demo-home", home.path()}) != 0)
            qFatal("demo-home failed");
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        dialogs.default_answer = true;
        w = std::make_unique<TForm1>();
        w->set_dialogs(&dialogs);
        w->timer3()->stop();
        w->FormCreate((bin() + "/config/").toStdString());
        wiring = std::make_unique<ProgramWiring>(*w);
        w->start_form_ok();
        if (set().count != 5)
            qFatal("the demo group has %d loggers", set().count);
    }
    // The wiring was built on *w and is released before the form.
    ~Window() {
        wiring.reset();
        w.reset();
    }

    // A missing control ends the run at once, so a renamed object name cannot let a test pass on a
    // null pointer.
    template <class T> T* find(const char* name) const {
        auto* c = w->findChild<T*>(name);
        if (!c)
            qFatal("control %s missing", name);
        return c;
    }
    Tcorr_log_set& set() { return w->state().group.corr_log_set; }
    RadioContext& radio() { return wiring->radio(); }
    RadioWindow& rw() { return *wiring->radio_window(); }
    PinpointPanel& pinpoint() { return *rw().pinpoint_panel(); }
    ConfigPanel& config() { return *rw().config_panel(); }
    // StaticText1 is the status line that the busy text and the end texts are compared against.
    QLabel* status_line() const { return find<QLabel>("StaticText1"); }
    // Looks only inside the group work page, so a control with the same name elsewhere is not
    // matched.
    QAbstractButton* group_button(const char* name) const {
        auto* b = w->work_page(page_group)->findChild<QAbstractButton*>(name);
        if (!b)
            qFatal("group page button %s missing", name);
        return b;
    }
    // Text 700 is what the status line shows whenever an action is refused because the radio is
    // held.
    QString busy_text() const { return w->lang_text(700); }
    // Silent cases without waiting 4 s per read.
    void quick_limits() {
        // This changes the limits of the wiring's radio, so it only takes effect when called after
        // the Window is built.
        radio().radio.limits.reply_ms = 150;
        radio().radio.limits.announce_ms = 50;
    }
    void click(const char* name) {
        if (auto* b = w->findChild<QAbstractButton*>(name))
            b->click();
        else
            qFatal("button %s missing", name);
    }
    // Tests then call pinpoint_timerTimer themselves, so the number of ticks and what each one
    // asks are exact.
    void start_pinpoint() {
        click("bsSkinButtonLabel46");
        // Ticks are driven by hand.
        pinpoint().timer()->stop();
    }
};

// A firmware file of n bytes.
QString firmware_file(const QTemporaryDir& dir, const char* name, size_t n) {
    // The file holds n copies of one byte value; only its size matters to the tests, which use it
    // against the page limit.
    const QString path = dir.filePath(name);
    std::ofstream f(path.toStdString(), std::ios::binary);
    const std::string data(n, '\x5a');
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path;
}

// With PELQUOR_SCREENSHOT_DIR set, the window is saved there as name.png
// (docs/options_status.png is made this way under xvfb-run).
void screenshot(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Pending layout and paint events are processed first, so the grabbed image shows the current
    // state.
    QApplication::processEvents();
    w->grab().save(dir + "/" + name + ".png");
}

} // namespace

class RadioWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // A Hold on radio_busy stands for an exchange in progress. Each of the nine actions must then
    // show no dialog and only put the busy text on the status line; a pinpoint tick is skipped
    // without changing state or showing anything. Announcement listening cannot start, and the
    // simulator receives nothing new.
    void commands_and_ticks_refused_while_the_radio_is_busy() {
        SimProcess sim;
        Window f;
        f.start_pinpoint();
        QVERIFY(f.pinpoint().running());
        const PinpointState before = f.pinpoint().state();
        // Baseline count of messages received by the simulator, checked again at the end to show
        // that nothing was sent.
        const size_t asked = sim.received().size();
        f.find<QLineEdit>("id_edit")->setText("4101");
        // With no inputs queued, any action that prompted anyway would show up in the dialog log.
        f.dialogs.inputs.clear();

        RadioGuard::Hold other(f.w->state().radio_busy); // an exchange in progress
        // acquired() is true only when the guard was free, which shows no other exchange held it.
        QVERIFY(other.acquired());
        struct Case {
            const char* what;
            std::function<void()> act;
        } cases[] = {
            {"program", [&] { f.click("bsSkinButtonLabel69"); }},
            {"read", [&] { f.click("bsSkinButtonLabel68"); }},
            {"reset", [&] { f.click("bsSkinButtonLabel43"); }},
            {"pinpoint", [&] { f.click("bsSkinButtonLabel46"); }},
            {"status readout", [&] { f.click("bsSkinSpeedButton1"); }},
            {"Enter in id_edit",
             [&] { QTest::keyClick(f.find<QLineEdit>("id_edit"), Qt::Key_Return); }},
            {"logger firmware", [&] { f.click("Button4"); }},
            {"interface firmware", [&] { f.click("Button5"); }},
            {"CheckHID", [&] { f.click("Button9"); }},
        };
        for (const auto& c : cases) {
            // The log and the status bar are reset per case, so a dialog or busy text can only
            // come from that case's action.
            f.dialogs.log.clear();
            f.w->reset_status_bar();
            c.act();
            QVERIFY2(f.dialogs.log.empty(), c.what);
            QVERIFY2(!f.status_line()->isHidden(), c.what);
            QCOMPARE(f.status_line()->text(), f.busy_text());
        }
        // Timers skip their tick without a word.
        f.w->reset_status_bar();
        f.pinpoint().pinpoint_timerTimer();
        QCOMPARE(f.pinpoint().state().pinpoint_ticks_left, before.pinpoint_ticks_left);
        QCOMPARE(f.pinpoint().state().pinpoint_pos, before.pinpoint_pos);
        QVERIFY(f.status_line()->isHidden());
        // Listening for announcements cannot take the device either.
        QVERIFY(!f.rw().announcements()->start());
        QCOMPARE(f.radio().radio.listening, false);
        QCOMPARE(sim.received().size(), asked);
    }

    // The simulator announces 4101. While listening, the radio is held, so Program is refused with
    // the busy text. Once listening stops, the radio is free and Program asks its confirm text
    // 423, which is then declined.
    void announcement_listening_holds_the_radio() {
        SimProcess sim({"--announce", "4101"});
        Window f;
        f.quick_limits();
        AnnouncementSource& a = *f.rw().announcements();
        QVERIFY(a.start());
        QVERIFY(f.w->state().radio_busy.busy());
        f.dialogs.log.clear();
        f.click("bsSkinButtonLabel69");
        QVERIFY(f.dialogs.log.empty());
        QCOMPARE(f.status_line()->text(), f.busy_text());
        uint32_t heard = 0;
        // With quick_limits a silent read returns 0 quickly, so up to 40 reads give the
        // announcement time to arrive.
        for (int i = 0; i < 40 && heard == 0; ++i)
            heard = a.read();
        // The heard value is the logger address built from the Corr family and ID 4101.
        QCOMPARE(heard, logger_address(family_corr, 4101));
        a.stop();
        QVERIFY(!f.w->state().radio_busy.busy());
        QVERIFY(!f.radio().radio.listening);
        f.dialogs.answers = {false}; // program now? cancel
        f.click("bsSkinButtonLabel69");
        QCOMPARE(f.dialogs.texts("confirm"), std::vector<std::string>{f.w->state().texts(423)});
    }

    void program_then_read_early() {
        SimProcess sim;
        Window f;
        QVERIFY(f.set().meas_mode == 2 && f.set().meas_delta > 0);
        // A second click while the first programming waits inside its pop-up.
        int confirms_inside = -1;
        QString status_inside;
        // The first click waits inside its pop-up in a nested event loop, so this zero-delay timer
        // fires during the first programming and the second click meets a held radio.
        QTimer::singleShot(0, f.w.get(), [&] {
            f.click("bsSkinButtonLabel69");
            confirms_inside = static_cast<int>(f.dialogs.texts("confirm").size());
            status_inside = f.status_line()->text();
        });
        f.click("bsSkinButtonLabel69");
        // One confirm means the second click asked nothing and was refused with the busy text.
        QCOMPARE(confirms_inside, 1);
        QCOMPARE(status_inside, f.busy_text());
        // Five messages with code 0x78, one per logger of the group, and one with 0x76 are sent by
        // a single programming run.
        QCOMPARE(sim.received_code(0x78).size(), size_t(5));
        QCOMPARE(sim.received_code(0x76).size(), size_t(1));
        QVERIFY(f.set().sync_time != 0);
        // Programming ends: the countdown runs, the pop-up is gone, its last
        // text stays on the status line.
        QCOMPARE(f.w->countdown_phase(), 1);
        QVERIFY(f.w->sec_timer()->isActive());
        QVERIFY(!f.w->popup()->isVisible());
        QCOMPARE(f.status_line()->text(), f.w->lang_text(424));

        // Reading before the countdown is over stops it.
        f.click("bsSkinButtonLabel68");
        QCOMPARE(f.w->countdown_phase(), 0);
        QVERIFY(!f.w->sec_timer()->isActive());
        QVERIFY(!f.w->popup()->isVisible());
        QVERIFY2(f.status_line()->text().startsWith("50/50 "), qPrintable(f.status_line()->text()));
        for (const auto& e : f.dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
        QVERIFY(!f.w->state().radio_busy.busy());
    }

    // A countdown and a sync time are set up first to show that the reset clears both. The reset
    // asks text 627 filled with the group's comment, sends five 0x78 messages and no 0x76, and
    // sets prog_state to 1. The status line then reports "4105: 5/5 ".
    void reset_programs_measuring_off() {
        SimProcess sim;
        Window f;
        f.w->start_countdown(1, 120);
        f.set().sync_time = 1234;
        auto* single = f.find<QWidget>("GB_single"); // a pair's single blocks
        single->show();
        f.click("bsSkinButtonLabel43");
        QVERIFY(single->isHidden());
        // The reset asks about a reset of this group, not about programming.
        QCOMPARE(f.dialogs.texts("confirm"),
                 std::vector<std::string>{fill_text(f.w->state().texts, 627, {f.set().comment})});
        QVERIFY(f.dialogs.texts("confirm")[0] != f.w->state().texts(423));
        const auto programs = sim.received_code(0x78);
        QCOMPARE(programs.size(), size_t(5));
        for (const auto& m : programs)
            QCOMPARE(e2e::byte_at(m, 26), 0); // measuring off
        QVERIFY(sim.received_code(0x76).empty());
        // meas_mode still reads 2 although the messages sent carried measuring off.
        QCOMPARE(f.set().meas_mode, 2); // the group keeps its own mode
        QCOMPARE(f.set().sync_time, 0u);
        QCOMPARE(f.w->state().group.prog_state, 1);
        QCOMPARE(f.w->countdown_phase(), 0);
        QVERIFY(!f.w->sec_timer()->isActive());
        QVERIFY(!f.w->popup()->isVisible());
        QVERIFY2(f.status_line()->text().startsWith("4105: 5/5 "),
                 qPrintable(f.status_line()->text()));
    }

    // Five loggers with 50 blocks in all is 10 blocks each; 4105 delivers none, so the status
    // shows 40/50 and one removal question names 4105.
    void read_offers_to_remove_a_logger_without_recordings() {
        // 4105 answers that it holds nothing.
        SimProcess sim({"--ready", "--packets", "4105:*:0"});
        Window f;
        f.quick_limits();
        // Answers are taken in order: true for removing 4105, false for deleting the entry. Only
        // the first question is shown, and the count stays 5.
        f.dialogs.answers = {true, false}; // remove 4105? yes; delete the entry? no
        f.click("bsSkinButtonLabel68");
        const auto questions = f.dialogs.texts("question");
        QCOMPARE(questions.size(), size_t(1));
        QCOMPARE(questions[0], f.w->state().texts(114) + "4105?");
        QCOMPARE(f.set().count, 5); // the removal itself was declined
        QVERIFY(!f.w->popup()->isVisible());
        QVERIFY2(f.status_line()->text().startsWith("40/50 "), qPrintable(f.status_line()->text()));
    }

    // The simulator disconnects the interface after 48 of 50 blocks. The two missing blocks belong
    // to 4105, and the same sentence appears as the error dialog and on the status line. No
    // removal question follows, because the blocks were not refused by the logger.
    void read_with_the_interface_pulled_out_says_what_to_do() {
        const std::string said =
            "The radio interface was disconnected after 48 of 50 blocks; 2 blocks of 4105 are "
            "missing. Plug it in and press Read to fetch them.";
        {
            SimProcess sim({"--ready", "--unplug-after", "48"});
            Window f;
            f.click("bsSkinButtonLabel68");
            QCOMPARE(f.dialogs.texts("error"), std::vector<std::string>{said});
            QVERIFY(f.dialogs.texts("question").empty()); // no logger offered for removal
            QCOMPARE(f.status_line()->text().toStdString(), said);
            QCOMPARE(f.set().count, 5);
        }
    }

    // A block file counts as complete only at 44 + 2 × 20480 = 41004 bytes, so a partly written
    // file is not counted.
    void read_can_be_cancelled() {
        SimProcess sim({"--ready"});
        Window f;
        const QString folder = QString::fromStdString(f.radio().group_folder());
        auto complete = [&] {
            int n = 0;
            for (const auto& e : QDir(folder).entryInfoList({"L*_B*.wav"}, QDir::Files))
                n += e.size() == 44 + 2 * 20480;
            return n;
        };
        // The crew presses Cancel once the first block is in.
        QTimer press;
        press.setInterval(0);
        bool pressed = false;
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* b = f.w->popup()->findChild<QPushButton*>("B_cancel");
            if (!pressed && b && b->isVisible() && complete() >= 1) {
                b->click();
                pressed = true;
            }
        });
        press.start();
        f.click("bsSkinButtonLabel68");
        press.stop();
        QVERIFY(pressed);
        // Fewer than 50 blocks arrived, and the status line names the exact count found on disk.
        const int got = complete();
        QVERIFY2(got < 50, qPrintable(QString::number(got)));
        QCOMPARE(f.status_line()->text(),
                 QString("Read cancelled after %1 of 50 blocks. Press Read to fetch the rest.")
                     .arg(got));
        QVERIFY(f.dialogs.texts("question").empty());
        QVERIFY(!f.w->popup()->findChild<QPushButton*>("B_cancel")->isVisible());
    }

    // The panel shows boxes GBL_1 to GBL_5 with the IDs and hides boxes 6 to 8. Ticks walk the
    // loggers in turn, and bars are drawn from each logger's last levels. The 90th tick ends
    // pinpoint, having sent one 0xCE message per tick.
    void pinpoint_bars_marker_and_end() {
        SimProcess sim;
        Window f;
        f.start_pinpoint();
        PinpointPanel& p = f.pinpoint();
        QVERIFY(p.isVisible());
        QCOMPARE(f.find<QProgressBar>("bsSkinGauge2")->format(), f.w->lang_text(237));
        QVERIFY(!f.find<QFrame>("Shape1")->isVisible());
        for (int n = 1; n <= 8; ++n) {
            auto* box = f.find<QGroupBox>(qPrintable(QString("GBL_%1").arg(n)));
            QCOMPARE(box->isVisible(), n <= 5);
            if (n <= 5) {
                const QString id = QString::number(f.set().corr_log[n].ID);
                QCOMPARE(box->title(), id);
                QCOMPARE(f.find<QLabel>(qPrintable(QString("IL_%1").arg(n)))->text(), id);
                // Laid out by the width the shown panel has.
                QVERIFY(box->geometry().right() < p.width() - 40);
            }
        }
        // Each tick shows the logger asked next, with its last reading.
        for (int t = 1; t <= 10; ++t) {
            p.pinpoint_timerTimer();
            const int n = p.state().pinpoint_pos;
            // The logger asked advances by one each tick and wraps: t = 1 gives 2, t = 4 gives 5,
            // t = 5 gives 1.
            QCOMPARE(n, t % 5 + 1);
            const Tcorr_log& l = f.set().corr_log[n];
            if (t >= 5)
                QVERIFY2(l.frequency != 2500, "answered in the round before");
            auto* sh = f.find<QFrame>(qPrintable(QString("SH_%1").arg(n)));
            auto* shmin = f.find<QFrame>(qPrintable(QString("SHmin_%1").arg(n)));
            QCOMPARE(sh->height(), pinpoint_bar_height(l.level));
            // The bars are anchored to a fixed bottom edge at y = 186, so a taller bar starts
            // higher.
            QCOMPARE(sh->y(), 186 - sh->height());
            QCOMPARE(shmin->height(), pinpoint_bar_height(l.min_level));
            QCOMPARE(f.find<QLabel>(qPrintable(QString("TL_%1").arg(n)))->text(),
                     QString("%1 ESA\n%2 dB\n%3 Hz")
                         .arg(l.min_esa)
                         .arg(l.min_level)
                         .arg(l.min_frequency));
        }
        // Ticks t = 10 to 88 are 79 more, which brings the total to 89, one short of the end.
        for (int t = 10; t < 89; ++t) {
            p.pinpoint_timerTimer();
            if (t == 60)
                screenshot(f.w.get(), "pinpoint_panel");
        }
        QVERIFY(p.running());
        // The marker points at the logger with the largest lowest-level ESA.
        int best = 1;
        // The strict > keeps the lower index on a tie in min_esa.
        for (int n = 2; n <= 5; ++n)
            if (f.set().corr_log[n].min_esa > f.set().corr_log[best].min_esa)
                best = n;
        QVERIFY2(best <= 2, "a logger beside the leak");
        auto* marker = f.find<QFrame>("Shape1");
        auto* best_box = f.find<QGroupBox>(qPrintable(QString("GBL_%1").arg(best)));
        // The marker's right edge must lie within 2 pixels of the chosen box's left edge.
        QVERIFY(std::abs(marker->geometry().right() - best_box->x()) <= 2);
        p.pinpoint_timerTimer(); // the 90th
        QVERIFY(!p.running());
        QVERIFY(!p.timer()->isActive());
        QCOMPARE(sim.received_code(0xCE).size(), size_t(90));
        for (int n = 1; n <= 5; ++n)
            QVERIFY(!f.find<QFrame>(qPrintable(QString("SH_%1").arg(n)))->isVisible());
        // The end is told in the pop-up and stays on the status line.
        QVERIFY(f.w->popup()->isVisible());
        QCOMPARE(f.w->popup()->label()->text(), f.w->lang_text(416));
        QCOMPARE(f.status_line()->text(), f.w->lang_text(416));
        // After the end a tick sends nothing, so the count of 0xCE messages stays at 90.
        p.pinpoint_timerTimer(); // nothing more is asked
        QCOMPARE(sim.received_code(0xCE).size(), size_t(90));
    }

    // Each case starts pinpoint with the button, so its real 700 ms timer runs, and then stops it
    // another way. Closing the window must stay last, since it closes the form the other cases
    // click on.
    void pinpoint_stops_on_close_new_group_and_window_close() {
        SimProcess sim;
        Window f;
        struct Case {
            const char* what;
            std::function<void()> stop;
        } cases[] = {
            {"close button", [&] { f.click("bsSkinButtonLabel3"); }},
            {"group loaded", [&] { f.wiring->group_page()->load_logger_set(); }},
            {"window closed", [&] { f.w->close(); }},
        };
        for (const auto& c : cases) {
            f.click("bsSkinButtonLabel46");
            QVERIFY2(f.pinpoint().timer()->isActive(), c.what);
            QCOMPARE(f.pinpoint().timer()->interval(), 700);
            c.stop();
            QVERIFY2(!f.pinpoint().timer()->isActive(), c.what);
            QVERIFY2(!f.pinpoint().isVisible(), c.what);
            QVERIFY2(!f.pinpoint().running(), c.what);
        }
    }

    // The first "noise = 28" line of a copy of the demo site is raised to 200000, and the
    // simulator runs on that copy. After five ticks the loud logger's bars must still fit in the
    // bar area.
    void pinpoint_loud_levels_stay_in_the_bar_area() {
        // Logger 4103 is as loud as a pump: its level is far above 60 dB.
        std::ifstream in((bin() + "/sites/demo.site").toStdString());
        std::stringstream site;
        site << in.rdbuf();
        std::string text = site.str();
        const std::string quiet = "noise = 28\n";
        const size_t at = text.find(quiet);
        QVERIFY(at != std::string::npos);
        text.replace(at, quiet.size(), "noise = 200000\n");
        QTemporaryDir dir;
        const std::string path = dir.filePath("loud.site").toStdString();
        QVERIFY(write_file_atomic(path, text));
        SimProcess sim({"--site", path});
        Window f;
        f.start_pinpoint();
        for (int t = 0; t < 5; ++t)
            f.pinpoint().pinpoint_timerTimer();
        QVERIFY2(f.set().corr_log[3].level > 60, "the loud logger");
        auto* bar = f.find<QFrame>("SH_3");
        // 184 is the largest bar height, so with the bottom edge at 186 the bar starts at y = 2.
        QCOMPARE(bar->height(), 184);
        QVERIFY(bar->y() >= 0);
        auto* low = f.find<QFrame>("SHmin_3");
        QVERIFY(low->y() >= 0 && low->height() <= 184);
    }

    // A tick fired inside the read's nested event loop must send no 0xCE message and leave the
    // ticks left unchanged.
    void pinpoint_tick_during_a_read_does_nothing() {
        SimProcess sim;
        Window f;
        f.start_pinpoint();
        f.pinpoint().pinpoint_timerTimer();
        const int left = f.pinpoint().state().pinpoint_ticks_left;
        size_t asks_inside = 0;
        int left_inside = -1;
        QTimer::singleShot(0, f.w.get(), [&] {
            const size_t before = sim.received_code(0xCE).size();
            f.pinpoint().pinpoint_timerTimer();
            asks_inside = sim.received_code(0xCE).size() - before;
            left_inside = f.pinpoint().state().pinpoint_ticks_left;
        });
        // A false default declines every removal question the read asks about loggers without
        // recordings.
        f.dialogs.default_answer = false; // keep the loggers without recordings
        f.click("bsSkinButtonLabel68");
        QCOMPARE(left_inside, left);
        QCOMPARE(asks_inside, size_t(0));
        // The read loaded the group again, which ends pinpoint.
        QVERIFY(!f.pinpoint().running());
        QVERIFY(!f.pinpoint().isVisible());
    }

    // Each case writes an ID, asks for the readout by Enter or by button, and answers the family
    // question with Corr or the other family. Every expected line is matched as a prefix of
    // Memo4's lines, and the line counts must be equal. Even for "41x" the family is asked, and
    // Memo4 ends with no lines.
    void status_readout_lines() {
        SimProcess sim;
        Window f;
        f.quick_limits();
        const auto& t = f.w->state().texts;
        const std::vector<std::string> answered = {"Communication in progress...",
                                                   "LOG 4102",
                                                   t(222) + ": ",
                                                   t(223) + ": ",
                                                   t(225) + ": ",
                                                   "Firmware: 2.15",
                                                   "Logger mode: ",
                                                   "Radio on: ",
                                                   "Radio off: ",
                                                   "Correlation-ID: ",
                                                   "Correlation-Mode: ",
                                                   "Measurement start in: ",
                                                   "Hours in config mode: ",
                                                   "Transmitted audioblocks: ",
                                                   "Realtime measurements: ",
                                                   "Inst. measurements: ",
                                                   "Night measurements: ",
                                                   "Direct recordings: ",
                                                   "Programmings: ",
                                                   "Synchronisations: ",
                                                   "Transmitted audio packets: ",
                                                   "Communication finished!"};
        struct Case {
            const char* id;
            bool by_enter;
            bool corr;
            std::vector<std::string> lines; // each line starts with its entry
        } cases[] = {
            {"4102", true, true, answered},
            {"4102", false, true, answered},
            {"9999", false, true, {"Communication in progress...", "No communication to ID 9999"}},
            // Logger 4102 is a Corr logger: asked as Vellmar it does not answer.
            {"4102", false, false, {"Communication in progress...", "No communication to ID 4102"}},
            {"41x", false, true, {}},
        };
        auto* memo = f.find<QPlainTextEdit>("Memo4");
        for (const auto& c : cases) {
            memo->setPlainText("old");
            f.dialogs.log.clear();
            // true picks the Corr family; false picks the other, to which 4102 does not answer.
            f.dialogs.answers = {c.corr};
            f.find<QLineEdit>("id_edit")->setText(c.id);
            if (c.by_enter)
                QTest::keyClick(f.find<QLineEdit>("id_edit"), Qt::Key_Return);
            else
                f.click("bsSkinSpeedButton1");
            // The family is asked with the two buttons and no text.
            QCOMPARE(f.dialogs.texts("confirm"), std::vector<std::string>{""});
            const QStringList got = memo->toPlainText().split('\n', Qt::SkipEmptyParts);
            QCOMPARE(got.size(), int(c.lines.size()));
            // The screenshot is taken only in the Enter case, with the options tab shown.
            if (c.by_enter) {
                f.w->ribbon()->set_current_index(tab_options);
                screenshot(f.w.get(), "options_status");
            }
            for (size_t i = 0; i < c.lines.size(); ++i)
                QVERIFY2(got[int(i)].startsWith(QString::fromStdString(c.lines[i])),
                         qPrintable(c.id + QString(": ") + got[int(i)]));
        }
        // The last case answered Corr, and the device type afterwards is the Corr family.
        QCOMPARE(f.radio().radio.single_dev_type, family_corr);
    }

    // Without a simulator no dialog opens and Memo4 keeps "old", unlike the "41x" case, which
    // emptied it.
    void status_readout_without_interface_does_nothing() {
        Window f; // no simulator
        f.find<QPlainTextEdit>("Memo4")->setPlainText("old");
        f.find<QLineEdit>("id_edit")->setText("4101");
        f.click("bsSkinSpeedButton1");
        QVERIFY(f.dialogs.log.empty());
        QCOMPARE(f.find<QPlainTextEdit>("Memo4")->toPlainText(), QString("old"));
    }

    void logger_firmware_update() {
        SimProcess sim;
        Window f;
        QTemporaryDir dir;
        const QString file = firmware_file(dir, "logger.pqf", 500);
        // The answer picks Corr; the inputs answer the ID prompt and then the file dialog, in that
        // order.
        f.dialogs.answers = {true}; // Corr
        f.dialogs.inputs = {std::string("4101"), file.toStdString()};
        f.click("Button4");
        QCOMPARE(f.dialogs.texts("input"), std::vector<std::string>{"Update Pelquor: ID?"});
        QCOMPARE(f.dialogs.texts("open_file"), std::vector<std::string>{"Update Pelquor"});
        QCOMPARE(sim.received_code(0xFE).size(), size_t(3));
        // After sending, the panel waits for the logger's answer, checking every 500 ms under a
        // pop-up.
        QVERIFY(f.config().waiting());
        QVERIFY(f.config().fw_timer()->isActive());
        QCOMPARE(f.config().fw_timer()->interval(), 500);
        QVERIFY(f.w->popup()->isVisible());
        QCOMPARE(f.w->popup()->label()->text(), QString("Pelquor Firmware verification ..."));
        // The group page's logger buttons stay disabled while the radio listens.
        const char* group_buttons[] = {"bsSkinButtonLabel2", "bsSkinButtonLabel71",
                                       "bsSkinButtonLabel72", "bsSkinButtonLabel74"};
        for (const char* name : group_buttons)
            QVERIFY2(!f.group_button(name)->isEnabled(), name);

        // The wait holds the radio: program and the interface update are
        // refused meanwhile.
        for (const char* name : {"bsSkinButtonLabel69", "Button5"}) {
            f.dialogs.log.clear();
            f.w->reset_status_bar();
            f.click(name);
            QVERIFY2(f.dialogs.log.empty(), name);
            QCOMPARE(f.status_line()->text(), f.busy_text());
        }
        QVERIFY(f.config().waiting());

        // The real timer is stopped and the check is called by hand, up to the 39 ticks after
        // which the update gives up.
        f.config().fw_timer()->stop();
        for (int i = 0; i < 39 && f.config().waiting(); ++i)
            f.config().fw_update_check_timerTimer();
        QVERIFY(!f.config().waiting());
        QCOMPARE(f.dialogs.texts("message"), std::vector<std::string>{"Update finished ID 4101"});
        for (const char* name : group_buttons)
            QVERIFY2(f.group_button(name)->isEnabled(), name);
        QVERIFY(!f.config().fw_timer()->isActive());
        QVERIFY(!f.w->popup()->isVisible());
        QVERIFY(!f.radio().radio.listening);
        QVERIFY(!f.w->state().radio_busy.busy());
    }

    // The logger 4101 never answers, so waiting ends after exactly 39 check ticks with a failure
    // message.
    void logger_firmware_update_gives_up_after_39_ticks() {
        SimProcess sim({"--silent", "4101"});
        Window f;
        f.quick_limits();
        QTemporaryDir dir;
        f.dialogs.answers = {true};
        f.dialogs.inputs = {std::string("4101"),
                            firmware_file(dir, "logger.pqf", 300).toStdString()};
        f.click("Button4");
        QVERIFY(f.config().waiting());
        f.config().fw_timer()->stop();
        int ticks = 0;
        while (f.config().waiting() && ticks < 100) {
            f.config().fw_update_check_timerTimer();
            ++ticks;
        }
        QCOMPARE(ticks, 39);
        // The silent logger answered no page either: both are named.
        QCOMPARE(f.dialogs.texts("message"),
                 std::vector<std::string>{"Update failed ID 4101\n" +
                                          f.w->lang_text(884).toStdString() + " 0, 1"});
        QVERIFY(!f.w->popup()->isVisible());
        QVERIFY(!f.radio().radio.listening);
        QVERIFY(!f.w->state().radio_busy.busy());
    }

    // The logger file at exactly 65536 × 208 = 13,631,488 bytes is already refused, like the
    // interface file one byte larger. Both show an error, nothing is sent, and the radio is never
    // held.
    void firmware_files_over_the_page_limit_are_refused() {
        SimProcess sim;
        Window f;
        QTemporaryDir dir;
        const QString logger = firmware_file(dir, "big.pqf", size_t{65536} * 208);
        const QString iface = firmware_file(dir, "big.ri", size_t{65536} * 208 + 1);
        f.dialogs.answers = {true};
        // The inputs are consumed in prompt order: the logger ID and its file for Button4, then
        // the interface file for Button5.
        f.dialogs.inputs = {std::string("4101"), logger.toStdString(), iface.toStdString()};
        f.click("Button4");
        f.click("Button5");
        QCOMPARE(f.dialogs.texts("error").size(), size_t(2));
        QVERIFY(f.dialogs.texts("message").empty());
        QVERIFY(sim.received().empty());
        QVERIFY(!f.config().waiting());
        QVERIFY(!f.w->state().radio_busy.busy());
    }

    // Only a file is asked for. The update ends with the message "finished: 3", and the status
    // line keeps the pop-up's last text.
    void interface_firmware_update() {
        SimProcess sim;
        Window f;
        QTemporaryDir dir;
        f.dialogs.inputs = {firmware_file(dir, "radio.ri", 416).toStdString()};
        f.click("Button5");
        QCOMPARE(f.dialogs.texts("message"), std::vector<std::string>{"finished: 3"});
        QVERIFY(!f.w->popup()->isVisible());
        QCOMPARE(f.status_line()->text(), QString("Tessrin Firmware verification ..."));
    }

    void check_hid_in_developer_mode() {
        SimProcess sim({}, "1e84:3006");
        Window f;
        auto* b9 = f.find<QPushButton>("Button9");
        // Button9 stays hidden until Alt+F2 is pressed on the shown window.
        QVERIFY(b9->isHidden());
        f.w->show();
        QTest::keyClick(f.w.get(), Qt::Key_F2, Qt::AltModifier);
        QVERIFY(!b9->isHidden());
        f.dialogs.log.clear();
        b9->click();
        const auto boxes = f.dialogs.texts("message");
        QCOMPARE(boxes.size(), size_t(4));
        QCOMPARE(boxes[0], std::string("number of devices:1"));
        QCOMPARE(boxes[1], std::string("HID Open:0"));
        // rfind with position 0 only matches at the start, so this checks the message's prefix.
        QVERIFY2(boxes[2].rfind("serial:", 0) == 0, boxes[2].c_str());
        QVERIFY2(boxes[3].rfind("# TR0001, HID-V:", 0) == 0, boxes[3].c_str());
    }
};

QTEST_MAIN(RadioWindowTest)
#include "radio_window.moc"
