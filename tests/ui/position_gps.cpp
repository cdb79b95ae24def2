// The GPS receiver's window half on a pseudo-terminal: port search, a
// reading after the search, the live marker, bounds checks, the manual
// position panel and the serial setup dialog.
#include "app/main_window.h"
#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "position/ui/gps_edit_panel.h"
#include "position/ui/gps_receiver.h"
#include "ui/support/demo_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

using namespace pelquor;

namespace {

// The receiver's end of a pseudo-terminal. The slave stays open here, as a
// receiver's device stays present while the program closes and reopens it.
struct FakeReceiver {
    // Both descriptors stay -1 until openpty succeeds; the destructor closes both, and the slave
    // is held open here for the whole life of the object.
    int master = -1, slave = -1;
    std::string path;
    // Repeats the text held in sentences on each timeout; it runs on the test's thread, so sends
    // happen only while QTRY and qWait pump the event loop.
    QTimer timer;
    std::string sentences;

    // Raw mode on the slave hands the bytes over as written, with no CR to NL translation, echo or
    // line buffering for the program reading the device. A nonblocking master makes a write with
    // no reader fail instead of hanging the GUI thread.
    FakeReceiver() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        // The slave's device path, such as a /dev/pts entry, is what the tests store in
        // settings.com_port.
        path = ::ttyname(slave);
        // The lambda captures this; the timer is a member, so it cannot fire after the object is
        // gone.
        QObject::connect(&timer, &QTimer::timeout, [this] { send(sentences); });
    }
    ~FakeReceiver() {
        ::close(master);
        ::close(slave);
    }
    // The write result is ignored on purpose: when the buffer is full or the write is short, the
    // rest is lost, as on a line nobody reads. The (void)! form silences the unused-result
    // warning.
    void send(const std::string& text) { (void)!::write(master, text.data(), text.size()); }
    // Sends text every ms milliseconds, like a receiver's stream of sentences.
    void stream(const std::string& text, int ms = 100) {
        // A new stream replaces the old text at once, and restarting the timer restarts the
        // period. The first send comes after ms milliseconds, not immediately.
        sentences = text;
        timer.start(ms);
    }
};

// "$", body, "*", checksum and CR LF, as a receiver sends a sentence.
std::string sent(const std::string& body) {
    // The checksum is the XOR of every character of the body, between "$" and "*". For the body
    // "A" it is 0x41, which gives "$A*41\r\n".
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // The buffer needs "*", two hex digits, CR, LF and the terminating NUL, which is 6 bytes. An
    // XOR of bytes stays below 256, so two digits always suffice.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// A single RMC with a fixed time and date and zero speed and course. Status "A" marks a valid
// position and "V" none. Latitude is ddmm.mmm, so "5106.000" N means 51 + 6/60 = 51.1 degrees.
std::string rmc_only(const char* lat, const char* ns, const char* lon, const char* ew,
                     const char* status = "A") {
    return sent(std::string("GPRMC,120000.00,") + status + "," + lat + "," + ns + "," + lon + "," +
                ew + ",0.0,0.0,131226,,,A");
}

// A GSA comes first, so each burst holds two sentences and the RMC is not at the start of the
// text.
std::string rmc(const char* lat, const char* ns, const char* lon, const char* ew,
                const char* status = "A") {
    return sent("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,1.0,1.5") +
           rmc_only(lat, ns, lon, ew, status);
}

// A receiver that sends one burst of sentences a second on a
// pseudo-terminal, character by character at its baud rate (ten bits a
// character), each burst starting phase_ms after a whole second of the
// monotonic clock, which the window's timers also run on.
struct PacedReceiver {
    int master = -1, slave = -1;
    std::string path;
    // Used only to time the characters: ten bits each, so 10/baud seconds per character.
    int baud;
    // The offset of each burst's first character from a whole second of steady_clock.
    std::chrono::milliseconds phase;
    // Guards next_burst, which the test thread replaces while the writer thread copies it.
    std::mutex mutex;
    std::string next_burst;
    // Checked by every wait loop in run(), so the destructor's join returns within about 20 ms.
    std::atomic<bool> stop{false};
    std::thread thread;

    // Sets up the pseudo-terminal exactly as FakeReceiver does: raw slave and nonblocking master.
    PacedReceiver(int baud_rate, int phase_ms, std::string burst)
        : baud(baud_rate), phase(phase_ms), next_burst(std::move(burst)) {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = ::ttyname(slave);
        // The thread starts last, after every field it reads has been set.
        thread = std::thread([this] { run(); });
    }
    // The thread is stopped and joined before the descriptors are closed, so it never writes to a
    // closed descriptor.
    ~PacedReceiver() {
        stop = true;
        thread.join();
        ::close(master);
        ::close(slave);
    }
    // The new burst takes effect from the next second: run() copies next_burst only at the start
    // of each burst.
    void set_burst(std::string burst) {
        std::lock_guard<std::mutex> lock(mutex);
        next_burst = std::move(burst);
    }
    void run() {
        using namespace std::chrono;
        // At 4800 baud this is about 2.083 ms per character; at 9600 baud it is about 1.042 ms.
        const auto per_char = duration<double>(10.0 / baud);
        // The first burst starts at the next whole second plus phase. For example, with now at
        // 12.345 s and a phase of 300 ms, the start is 13.300 s.
        auto start = steady_clock::time_point(
            duration_cast<seconds>(steady_clock::now().time_since_epoch()) + seconds(1) + phase);
        while (!stop) {
            std::string burst;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A copy taken under the lock, so a set_burst during sending cannot change a burst
                // that is half sent.
                burst = next_burst;
            }
            std::size_t sent = 0;
            while (!stop && sent < burst.size()) {
                // Character n is due when it would have finished on the line: start plus (n + 1)
                // character times.
                const auto due = start + duration_cast<steady_clock::duration>(
                                             per_char * static_cast<double>(sent + 1));
                // The sleep is capped at 20 ms so stop is seen promptly even while the first start
                // is up to two seconds away.
                std::this_thread::sleep_until(
                    std::min(due, steady_clock::now() + milliseconds(20)));
                // Woken by the cap before the character is due, so the loop sleeps again.
                if (steady_clock::now() < due)
                    continue;
                // Nobody reading: the terminal drops what does not fit, as a line would.
                (void)!::write(master, burst.data() + sent, 1);
                ++sent;
            }
            // Bursts start a whole second apart, however long each one took to send.
            start += seconds(1);
            // Sleeps in 10 ms steps so that stop can end the wait.
            while (!stop && steady_clock::now() < start)
                std::this_thread::sleep_for(milliseconds(10));
        }
    }
    // Milliseconds into the second at which the sentence beginning with head
    // is half sent.
    int middle_of(const std::string& head) {
        // The head must occur in the burst; the result is taken from the burst as set now.
        std::lock_guard<std::mutex> lock(mutex);
        const std::size_t at = next_burst.find(head);
        const std::size_t end = next_burst.find('\n', at);
        // Character index times 10000/baud gives milliseconds, because 10 bits times 1000 ms
        // divided by baud is the time per character. Example: if the RMC spans characters 350 to
        // 424 at 4800 baud, its middle is character 387, which is 806 ms after the burst starts;
        // phase is then added and the sum taken modulo 1000.
        return static_cast<int>((phase.count() + (at + end) / 2.0 * 10000.0 / baud)) % 1000;
    }
};

// Waits until the monotonic clock is ms into a second.
void wait_for_phase(int ms) {
    using namespace std::chrono;
    // Polls with QTest::qWait so the window's timers and serial reads keep running during the
    // wait.
    for (;;) {
        // Milliseconds into the current second of steady_clock, the clock PacedReceiver schedules
        // its bursts on.
        const auto in_second =
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 1000;
        // A 5 ms window, since the polling steps can skip the exact millisecond. ms must be below
        // 1000 for this to return.
        if (std::abs(in_second - ms) < 5)
            return;
        QTest::qWait(2);
    }
}

// What receivers send each second. A SiRF-style chip at 4800 baud under an
// open sky (twelve satellites): GGA, GSA, three GSV and RMC last, 425
// characters.
std::string sirf_burst(const char* time) {
    // The same time string goes into both GGA and RMC.
    const std::string t = time;
    return sent("GPGGA," + t + ",5106.0000,N,00712.0000,E,1,08,1.0,95.3,M,47.6,M,,0000") +
           sent("GPGSA,A,3,04,05,09,12,24,25,29,31,02,10,14,26,1.8,1.0,1.5") +
           sent("GPGSV,3,1,12,04,41,104,44,05,22,057,38,09,65,280,46,12,13,318,33") +
           sent("GPGSV,3,2,12,24,30,201,40,25,54,145,45,29,08,045,30,31,17,262,36") +
           sent("GPGSV,3,3,12,02,05,330,21,10,12,170,25,14,03,010,18,26,45,095,41") +
           sent("GPRMC," + t + ",A,5106.0000,N,00712.0000,E,0.13,309.62,131226,,,A");
}

// A u-blox M8 at 9600 baud with GPS and GLONASS (NMEA 4.10): RMC first, then
// VTG, GGA, two GSA, GSV of both systems and GLL.
std::string ublox_burst() {
    // The RMC comes first here, unlike the SiRF burst, so the tests cover the position sentence at
    // both ends of a burst.
    return sent("GNRMC,120000.00,A,5106.00000,N,00712.00000,E,0.012,,131226,,,A,V") +
           sent("GNVTG,,T,,M,0.012,N,0.022,K,A") +
           sent("GNGGA,120000.00,5106.00000,N,00712.00000,E,1,12,0.85,95.3,M,47.6,M,,") +
           sent("GNGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.52,0.85,1.26,1") +
           sent("GNGSA,A,3,65,66,72,81,82,88,,,,,,,1.52,0.85,1.26,2") +
           sent("GPGSV,3,1,12,04,41,104,44,05,22,057,38,09,65,280,46,12,13,318,33,1") +
           sent("GPGSV,3,2,12,24,30,201,40,25,54,145,45,29,08,045,30,31,17,262,36,1") +
           sent("GPGSV,3,3,12,02,05,330,,10,12,170,,14,03,010,,26,45,095,41,1") +
           sent("GLGSV,3,1,09,65,33,047,36,66,71,325,40,72,27,269,31,81,18,035,28,1") +
           sent("GLGSV,3,2,09,82,52,084,42,88,40,300,38,87,11,251,,80,04,162,,1") +
           sent("GLGSV,3,3,09,73,02,330,,1") +
           sent("GNGLL,5106.00000,N,00712.00000,E,120000.00,A,A");
}

// The same receiver while it searches: status V, the position fields empty.
std::string ublox_searching_burst() {
    // Every sentence is well formed with a valid checksum, but none of them carries a position.
    return sent("GNRMC,120005.00,V,,,,,,,131226,,,N,V") + sent("GNVTG,,,,,,,,,N") +
           sent("GNGGA,120005.00,,,,,0,00,99.99,,,,,,") +
           sent("GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,1") +
           sent("GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,2") + sent("GPGSV,1,1,00,1") +
           sent("GLGSV,1,1,00,1") + sent("GNGLL,,,,,120005.00,V,N");
}

// Members are initialised in declaration order, so gps is built from g, settings, texts, dialogs
// and progress after they exist. receiver comes later, which is why com_port is set in the
// constructor body.
struct Fixture {
    GroupState g;
    Settings settings;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    GpsReceiver gps{g, settings, texts, dialogs, progress};
    FakeReceiver receiver;
    int saves = 0;

    Fixture() {
        // Each text is its own number prefixed with "t", so the tests can recognise messages such
        // as "t445 " followed by the port path.
        for (int n : {3, 443, 444, 445, 446, 740, 750, 882, 883})
            texts.set(n, "t" + std::to_string(n));
        // Two loggers in slots 1 and 2; the slots are indexed from 1.
        g.corr_log_set.count = 2;
        g.corr_log_set.corr_log[1].ID = 4101;
        g.corr_log_set.corr_log[2].ID = 4102;
        settings.com_port = receiver.path;
        // Counts the times the receiver asks for the group to be saved.
        gps.hooks.save = [this] { ++saves; };
    }
    // The texts of every "message" dialog shown so far, in order.
    std::vector<std::string> messages() const { return dialogs.texts("message"); }
};

} // namespace

class PositionGps : public QObject {
    Q_OBJECT
  private slots:
    void portSearchFindsTheNmeaPort() {
        Fixture f;
        // The configured name is searched although it is not enumerated.
        f.settings.com_port = f.receiver.path;
        // The path is checked before any data is streamed; a pseudo-terminal does not show up in
        // the system's port list.
        QVERIFY(f.gps.search_names().contains(QString::fromStdString(f.receiver.path)));
        // Two GSA and RMC pairs every 100 ms, so the port sees plenty of text during the search.
        f.receiver.stream(rmc("5100.000", "N", "00700.000", "E") +
                          rmc("5100.000", "N", "00700.000", "E"));
        f.gps.check_gps_port();
        // The search checks port after port, hence the long bound; it has finished when Tgps_check
        // stops.
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.Tgps_check->isActive(), 60000);
        QVERIFY(f.gps.gps.gps_found);
        // t445 followed by the found port's path is the "found" message.
        QCOMPARE(f.messages().back(), "t445 " + f.receiver.path);
        QCOMPARE(f.settings.com_port, f.receiver.path);
    }

    // No receiver is ever opened here; the click fails at open.
    void portThatCannotOpenSaysWhy() {
        Fixture f;
        f.settings.com_port = "/nonexistent/gps";
        f.gps.gps_click(1);
        // Exactly one message, and no reading is started afterwards.
        QCOMPARE(f.messages().size(), size_t(1));
        // The port's own error text, not "no position received".
        const std::string m = f.messages()[0];
        QVERIFY2(m.rfind("t750 /nonexistent/gps: ", 0) == 0, m.c_str());
        QVERIFY(m.size() > std::string("t750 /nonexistent/gps: ").size());
        // No reading timer runs and any busy cursor has been restored after the failure.
        QVERIFY(!f.gps.SP_timer->isActive());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void receiverThatSendsOnlyRmcOnceASecond() {
        Fixture f;
        // Only one short sentence a second, the sparsest stream in these tests.
        f.receiver.stream(rmc_only("5106.000", "N", "00712.000", "E"), 1000);
        // Found by the search, whose 2.5 s per port never see 400 characters.
        f.gps.check_gps_port();
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.Tgps_check->isActive(), 60000);
        // The found message is the only message the search produces.
        QCOMPARE(f.messages(), std::vector<std::string>{"t445 " + f.receiver.path});
        f.dialogs.log.clear();
        // Answers yes to the question that asks whether to store the position.
        f.dialogs.answers = {true};
        f.gps.gps_click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 10000);
        QVERIFY(f.messages().empty());
        // 51 + 6/60 = 51.1, stored as the text of the single-precision value nearest 51.1, printed
        // to 15 significant digits.
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.1000022888184"));
        // Storing a position triggers exactly one save.
        QCOMPARE(f.saves, 1);
    }

    void garbledSentenceIsDropped() {
        Fixture f;
        // A marker value that must survive the refused reading.
        f.g.corr_log_set.corr_log[1].latitude = "1";
        // One digit of the longitude changed on the line; the checksum is the sender's.
        std::string garbled = rmc("5106.000", "N", "00712.000", "E");
        // Replaces the nine characters "00712.000" in place, so the length is unchanged and only
        // the checksum gives the change away.
        garbled.replace(garbled.find("00712.000"), 9, "00812.000");
        f.receiver.stream(garbled);
        f.dialogs.answers = {true};
        f.gps.gps_click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 10000);
        // t446 is the "no position received" message. No question is asked, nothing is stored and
        // nothing is saved.
        QCOMPARE(f.messages(), std::vector<std::string>{"t446"});
        QVERIFY(f.dialogs.texts("question").empty());
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("1"));
        QCOMPARE(f.saves, 0);
    }

    void readingAfterSearchUsesFreshText() {
        Fixture f;
        f.receiver.stream(rmc("5100.000", "N", "00700.000", "E"));
        f.gps.check_gps_port();
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.Tgps_check->isActive(), 60000);
        QVERIFY(f.gps.gps.gps_found);
        // The port stayed open: old positions pile up until the next reading.
        QTest::qWait(600);
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E"));
        f.dialogs.answers = {true};
        f.gps.gps_click(1);
        // A second click while the reading runs is ignored.
        f.gps.gps_click(2);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 10000);
        // The question shows the coordinates it will store.
        QCOMPARE(f.dialogs.texts("question"),
                 std::vector<std::string>{"LOG4101: GPS 51.1000022888184, 7.19999980926514 t3"});
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.1000022888184"));
        QCOMPARE(f.g.corr_log_set.corr_log[1].longitude, std::string("7.19999980926514"));
        QVERIFY(f.g.corr_log_set.corr_log[2].latitude.empty());
        QCOMPARE(f.saves, 1);
        // The reading closes the port it used.
        QVERIFY(!f.gps.ComPort1->isOpen());
    }

    void readingWithoutFixIsRefused() {
        Fixture f;
        f.g.corr_log_set.corr_log[1].latitude = "1";
        // Status V: the fields are present, but the receiver says the position is not valid.
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E", "V"));
        f.gps.gps_click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 10000);
        QCOMPARE(f.messages(), std::vector<std::string>{"t446"});
        QVERIFY(f.dialogs.texts("question").empty());
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("1"));
        QCOMPARE(f.saves, 0);
    }

    void liveMarkerGoesOffTheMap() {
        Fixture f;
        auto& s = f.g.corr_log_set;
        // The bounds span 0.2 degrees north to south and 0.4 degrees west to east, and the layer
        // below is 800 by 600 pixels.
        s.map_north = "51.2";
        s.map_south = "51";
        s.map_west = "7";
        s.map_east = "7.4";
        QWidget layer;
        layer.resize(800, 600);
        QString shown;
        f.gps.hooks.map_layer = [&] { return &layer; };
        f.gps.hooks.show_position = [&](const QString& t) { shown = t; };
        // toggle_live returns the new state.
        QVERIFY(f.gps.toggle_live());
        QVERIFY(f.gps.live());
        QLabel* marker = f.gps.marker();
        // The marker is a child of the widget the map_layer hook returns.
        QVERIFY(marker && marker->parentWidget() == &layer);

        // The dot's centre is the position, within a pixel: the
        // single-precision positions truncate either way.
        auto near = [&](QPoint p) {
            // The marker's centre in layer coordinates, compared with the expected point within a
            // Manhattan distance of 2 pixels.
            const QPoint centre = marker->pos() + QPoint(marker->width() / 2, marker->height() / 2);
            return (centre - p).manhattanLength() <= 2;
        };
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E"));
        // x = 800 * (7.2 - 7) / 0.4 = 400 and y = 600 * (51.2 - 51.1) / 0.2 = 300.
        QTRY_VERIFY_WITH_TIMEOUT(near(QPoint(400, 300)), 8000);
        // The position text puts longitude first, then latitude.
        QCOMPARE(shown, QString("7.19999980926514,51.1000022888184"));
        // West of W: left of the map, not mirrored into it.
        f.receiver.stream(rmc("5106.000", "N", "00654.000", "E"));
        // 6.9 E would give x = 800 * (6.9 - 7) / 0.4 = -200. The test expects the marker held 10
        // pixels past the left edge instead.
        QTRY_VERIFY_WITH_TIMEOUT(near(QPoint(-10, 300)), 8000);
        // South of S: below the map.
        f.receiver.stream(rmc("5054.000", "N", "00712.000", "E"));
        // 50.9 N would give y = 900; the expected 610 is 10 pixels below the bottom edge.
        QTRY_VERIFY_WITH_TIMEOUT(near(QPoint(400, 610)), 8000);
        // A position off the map still counts as valid, so the marker stays enabled.
        QVERIFY(marker->isEnabled());
        // The fix is lost: the marker says so instead of keeping the old place silently.
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E", "V"));
        // With status V the marker is disabled, and both the shown text and the tooltip become
        // t882.
        QTRY_VERIFY_WITH_TIMEOUT(!marker->isEnabled(), 8000);
        QCOMPARE(shown, QString("t882"));
        QCOMPARE(marker->toolTip(), QString("t882"));
        // Valid sentences again bring the marker back to the centre, enabled.
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E"));
        QTRY_VERIFY_WITH_TIMEOUT(marker->isEnabled() && near(QPoint(400, 300)), 8000);
        // A receiver that falls silent: no fix after 5 s.
        f.receiver.timer.stop();
        // At 3 s of silence the marker is still enabled; it must be disabled within the next 6 s.
        QTest::qWait(3000);
        QVERIFY(marker->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!marker->isEnabled(), 6000);
        QCOMPARE(shown, QString("t882"));
        // Silence greys the marker without ending live mode or showing a message.
        QVERIFY(f.gps.live());
        QVERIFY(f.messages().empty());

        // Turning live mode off hides the marker and closes the port.
        QVERIFY(!f.gps.toggle_live());
        QVERIFY(!f.gps.live());
        QVERIFY(!marker->isVisible());
        QVERIFY(!f.gps.ComPort1->isOpen());
    }

    void emptyBoundsGiveOneMessage() {
        Fixture f;
        QWidget layer;
        f.gps.hooks.map_layer = [&] { return &layer; };
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E"));
        // Empty bounds refuse live mode before the timer starts, with one t740.
        QVERIFY(!f.gps.toggle_live());
        QVERIFY(!f.gps.gps_timer->isActive());
        QCOMPARE(f.messages(), std::vector<std::string>{"t740"});

        // Bounds that vanish while live: the timer stops before the one box.
        auto& s = f.g.corr_log_set;
        s.map_north = "51.2";
        s.map_south = "51";
        s.map_west = "7";
        s.map_east = "7.4";
        QVERIFY(f.gps.toggle_live());
        // With east equal to west the map has zero width; live mode ends on its own.
        s.map_east = "7";
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.live(), 8000);
        // Waiting past more tick times shows the second t740 is not repeated.
        QTest::qWait(2500);
        QCOMPARE(f.messages(), (std::vector<std::string>{"t740", "t740"}));
    }

    void editPanelTakesTypedAndPastedText() {
        GroupState g;
        g.corr_log_set.corr_log[3].ID = 4103;
        g.corr_log_set.corr_log[3].comment = "Hydrant";
        g.corr_log_set.corr_log[3].latitude = "-33.5";
        g.corr_log_set.corr_log[3].longitude = "151.2";
        LangTexts texts;
        texts.set(743, "invalid");
        ScriptedDialogs dialogs;
        QWidget host;
        // The panel works directly on the logger set and shows its messages through dialogs.
        GpsEditPanel panel(g.corr_log_set, texts, dialogs, &host);
        int saves = 0;
        panel.hooks.save = [&] { ++saves; };
        host.show();
        panel.edit(3);
        QVERIFY(panel.isVisible());
        // The caption is "ID", the logger's ID, a comma and its comment.
        QCOMPARE(panel.caption->text(), QString("ID 4103, Hydrant"));
        // Values from the logger are shown as they are.
        QCOMPARE(panel.gps_lat->text(), QString("-33.5"));

        // bsSkinButton7 empties both fields.
        panel.findChild<QPushButton*>("bsSkinButton7")->click();
        QVERIFY(panel.gps_lat->text().isEmpty() && panel.gps_lon->text().isEmpty());
        // A stray letter is not dropped silently: the text is refused as typed.
        QTest::keyClicks(panel.gps_lat, "5a1.-2 ");
        // The text stays exactly as typed, letter and trailing space included; it is checked only
        // when stored.
        QCOMPARE(panel.gps_lat->text(), QString("5a1.-2 "));
        // A comma is a decimal separator, pasted or typed.
        QApplication::clipboard()->setText("-7,4");
        panel.gps_lon->setFocus();
        panel.gps_lon->paste();
        // The pasted text is kept as it was, comma included.
        QCOMPARE(panel.gps_lon->text(), QString("-7,4"));
        // bsSkinButton9 stores. Only the latitude is named in the message, the stored value is
        // unchanged and the panel stays open.
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(dialogs.texts("message"), std::vector<std::string>{"5a1.-2 invalid"});
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.5"));
        QVERIFY(panel.isVisible());

        panel.gps_lat->setText("51.2");
        panel.gps_lon->setText("1.2.3");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        // Two decimal points are refused as well.
        QCOMPARE(dialogs.texts("message").back(), std::string("1.2.3 invalid"));
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.5"));
        QVERIFY(panel.isVisible());

        panel.gps_lon->clear();
        // "7,45" is stored as "7.45", together with latitude "51.2"; after one save the panel
        // closes.
        QTest::keyClicks(panel.gps_lon, "7,45");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("51.2"));
        QCOMPARE(g.corr_log_set.corr_log[3].longitude, std::string("7.45"));
        QCOMPARE(saves, 1);
        QVERIFY(!panel.isVisible());

        // South and west are typed with a leading minus.
        panel.edit(3);
        panel.gps_lat->clear();
        panel.gps_lon->clear();
        QTest::keyClicks(panel.gps_lat, "-33.86");
        QTest::keyClicks(panel.gps_lon, "-70.6");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.86"));
        QCOMPARE(g.corr_log_set.corr_log[3].longitude, std::string("-70.6"));
        QCOMPARE(saves, 2);

        panel.edit(3);
        // A minus sign alone is not a number and is refused.
        panel.gps_lat->setText("-");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(dialogs.texts("message").back(), std::string("- invalid"));
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.86"));

        panel.edit(3);
        panel.gps_lat->setText("9");
        // bsSkinButton10 closes the panel without storing or saving.
        panel.findChild<QPushButton*>("bsSkinButton10")->click();
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.86"));
        QCOMPARE(saves, 2);
    }

    // Coordinates as map apps and pages give them, pasted or typed; a
    // hemisphere letter sets the sign, anything but one coordinate is refused.
    void editPanelReadsHemispheres_data() {
        // Each row enters both fields either by pasting or by typing, then stores.
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("paste");
        // An empty stored_lat marks a refused row. The expected message is the refused text
        // followed by " invalid".
        QTest::addColumn<QString>("stored_lat"); // empty: refused
        QTest::addColumn<QString>("stored_lon");
        QTest::addColumn<QString>("message");
        QTest::newRow("map app, south and east")
            << QString::fromUtf8("33.8688° S") << QString::fromUtf8("151.2093° E") << true
            << "-33.8688"
            << "151.2093"
            << "";
        QTest::newRow("map app, south and west")
            << QString::fromUtf8("22.9068° S") << QString::fromUtf8("43.1729° W") << true
            << "-22.9068"
            << "-43.1729"
            << "";
        QTest::newRow("hemisphere typed first") << "S 33.8688"
                                                << "W 43.1729" << false << "-33.8688"
                                                << "-43.1729"
                                                << "";
        // 33 + 52/60 + 8/3600 = 33.8688889 and 151 + 12/60 + 26/3600 = 151.2072222, both kept to
        // seven decimals.
        QTest::newRow("encyclopaedia page")
            << QString::fromUtf8("33°52′08″S") << QString::fromUtf8("151°12′26″E") << true
            << "-33.8688889"
            << "151.2072222"
            << "";
        // Degrees then decimal minutes: 52.128/60 = 0.8688 and 12.558/60 = 0.2093.
        QTest::newRow("handheld, degrees and minutes") << "S33 52.128"
                                                       << "E151 12.558" << false << "-33.8688"
                                                       << "151.2093"
                                                       << "";
        // The longitude field stays empty; the message names only the latitude field's text.
        QTest::newRow("both numbers in one field") << "-33.8688, 151.2093"
                                                   << "" << true << ""
                                                   << ""
                                                   << "-33.8688, 151.2093 invalid";
        QTest::newRow("a latitude's letter on the longitude")
            << "51.2" << QString::fromUtf8("43.1729° S") << true << ""
            << "" << QString::fromUtf8("43.1729° S invalid");
        QTest::newRow("sign and hemisphere") << "-33.8688 S"
                                             << "151.2" << false << ""
                                             << ""
                                             << "-33.8688 S invalid";
    }
    void editPanelReadsHemispheres() {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, paste);
        QFETCH(QString, stored_lat);
        QFETCH(QString, stored_lon);
        QFETCH(QString, message);
        GroupState g;
        g.corr_log_set.corr_log[2].ID = 4102;
        g.corr_log_set.corr_log[2].latitude = "51.05";
        g.corr_log_set.corr_log[2].longitude = "7.0";
        LangTexts texts;
        texts.set(743, "invalid");
        ScriptedDialogs dialogs;
        QWidget host;
        GpsEditPanel panel(g.corr_log_set, texts, dialogs, &host);
        int saves = 0;
        panel.hooks.save = [&] { ++saves; };
        host.show();
        panel.edit(2);
        // Each field is cleared and focused first, so that paste goes into that field.
        auto enter = [&](QLineEdit* field, const QString& text) {
            field->clear();
            field->setFocus();
            if (paste) {
                QApplication::clipboard()->setText(text);
                field->paste();
            } else {
                QTest::keyClicks(field, text);
            }
        };
        enter(panel.gps_lat, latitude);
        enter(panel.gps_lon, longitude);
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        const auto& log = g.corr_log_set.corr_log[2];
        // Refused rows must leave slot 2 as it was, show exactly one message and keep the panel
        // open.
        if (stored_lat.isEmpty()) {
            QCOMPARE(dialogs.texts("message"), std::vector<std::string>{message.toStdString()});
            QCOMPARE(log.latitude, std::string("51.05"));
            QCOMPARE(log.longitude, std::string("7.0"));
            QCOMPARE(saves, 0);
            QVERIFY(panel.isVisible());
        } else {
            QVERIFY(dialogs.texts("message").empty());
            QCOMPARE(QString::fromStdString(log.latitude), stored_lat);
            QCOMPARE(QString::fromStdString(log.longitude), stored_lon);
            QCOMPARE(saves, 1);
            QVERIFY(!panel.isVisible());
        }
    }

    void serialSetupDialogSetsThePort() {
        LangTexts texts;
        QSerialPort port;
        Settings settings;
        settings.com_port = "ttyS9";
        SerialSetupDialog d(port, settings, texts);
        // The port name comes from settings even though the list of present ports would not
        // contain ttyS9; the defaults are 4800 baud and 8 data bits.
        QCOMPARE(d.port_name->currentText(), QString("ttyS9"));
        QCOMPARE(d.baud->currentText(), QString("4800"));
        QCOMPARE(d.data_bits->currentText(), QString("8"));
        d.port_name->setCurrentText("/dev/pts/42");
        d.baud->setCurrentText("9600");
        // Parity index 1 is even, which gives the frame "8E1".
        d.parity->setCurrentIndex(1);
        // apply writes the choices into settings and onto the QSerialPort.
        d.apply(settings);
        QCOMPARE(settings.com_port, std::string("/dev/pts/42"));
        QCOMPARE(settings.com_baud, 9600);
        QCOMPARE(settings.com_frame, std::string("8E1"));
        QCOMPARE(port.baudRate(), 9600);
        QCOMPARE(port.parity(), QSerialPort::EvenParity);
        // Opened again, the dialog shows what was chosen.
        SerialSetupDialog again(port, settings, texts);
        QCOMPARE(again.baud->currentText(), QString("9600"));
        QCOMPARE(again.parity->currentText(), QString("even"));
    }

    // Receivers at their real pace send more than 400 characters a second;
    // the window's ticks fall on whole and half seconds, often while the RMC
    // is still arriving.
    void pacedBurstsKeepTheirRmc_data() {
        // rmc_at places the RMC's middle in the second; live chooses between live mode and a
        // single reading.
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<int>("rmc_at"); // ms into the second where the RMC is half sent
        QTest::addColumn<bool>("live");
        QTest::newRow("SiRF 4800, reading, RMC over the whole second") << "sirf" << 0 << false;
        QTest::newRow("SiRF 4800, reading, RMC over the half second") << "sirf" << 500 << false;
        QTest::newRow("u-blox M8 9600, reading") << "ublox" << 0 << false;
        QTest::newRow("SiRF 4800, live") << "sirf" << 0 << true;
        QTest::newRow("u-blox M8 9600, live") << "ublox" << 0 << true;
        QTest::newRow("u-blox M8 9600, live, RMC over the half second") << "ublox" << 500 << true;
    }
    void pacedBurstsKeepTheirRmc() {
        QFETCH(QString, receiver);
        QFETCH(int, rmc_at);
        QFETCH(bool, live);
        const bool sirf = receiver == "sirf";
        const int baud = sirf ? 4800 : 9600;
        const std::string burst = sirf ? sirf_burst("120000.000") : ublox_burst();
        const std::string rmc_head = sirf ? "$GPRMC" : "$GNRMC";
        // The burst's phase that puts the RMC's middle at rmc_at.
        const std::size_t at = burst.find(rmc_head), end = burst.find('\n', at);
        // The RMC's middle in milliseconds from the start of the burst.
        const int middle = static_cast<int>((at + end) / 2.0 * 10000.0 / baud);
        // In C++ the remainder keeps the sign of the dividend, so 1000 is added and the remainder
        // taken again. For example, rmc_at 0 and middle 806 give -806, then 194, a phase that puts
        // the middle at (194 + 806) mod 1000 = 0.
        PacedReceiver paced(baud, ((rmc_at - middle) % 1000 + 1000) % 1000, burst);
        // Checks the phase against PacedReceiver's own calculation before the test goes on.
        QCOMPARE(paced.middle_of(rmc_head), rmc_at);
        Fixture f;
        f.settings.com_port = paced.path;
        auto& s = f.g.corr_log_set;
        s.map_north = "51.2";
        s.map_south = "51";
        s.map_west = "7";
        s.map_east = "7.4";
        QWidget layer;
        layer.resize(800, 600);
        f.gps.hooks.map_layer = [&] { return &layer; };
        // Started just after the RMC's middle: the ticks fall on it from the first.
        wait_for_phase(rmc_at + 10);
        // A single reading must store the burst's position without any message.
        if (!live) {
            f.dialogs.answers = {true};
            f.gps.gps_click(1);
            QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 8000);
            QCOMPARE(f.messages(), std::vector<std::string>{});
            QCOMPARE(s.corr_log[1].latitude, std::string("51.1000022888184"));
            QCOMPARE(s.corr_log[1].longitude, std::string("7.19999980926514"));
            return;
        }
        int ticks = 0, fixes = 0;
        // t882 is the no-position text, so only valid positions are counted.
        f.gps.hooks.show_position = [&](const QString& t) { fixes += t != "t882"; };
        QVERIFY(f.gps.toggle_live());
        // Connected after toggle_live, so only ticks of live mode are counted.
        QObject::connect(f.gps.gps_timer, &QTimer::timeout, [&] { ++ticks; });
        QLabel* marker = f.gps.marker();
        // The top-left corner the marker needs for its centre to sit at (400, 300), the middle of
        // the bounds.
        const QPoint centre(400 - marker->width() / 2, 300 - marker->height() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(fixes > 0, 4000);
        QVERIFY(marker->isEnabled());
        QVERIFY((marker->pos() - centre).manhattanLength() <= 2);
        // And a position at every tick, not one now and then.
        const int ticks0 = ticks, fixes0 = fixes;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticks0 + 5, 8000);
        // Equal counts mean every tick since the first position yielded a position.
        QCOMPARE(fixes - fixes0, ticks - ticks0);
        QVERIFY(marker->isEnabled());
        QVERIFY(f.messages().empty());
        // f is destroyed before paced, in reverse order of declaration, so the port closes before
        // the pseudo-terminal does.
        f.gps.toggle_live();
    }

    // A u-blox receiver that loses the sky sends status V with the position
    // fields empty: the marker greys at the next tick, not after 5 s.
    void searchingReceiverGreysTheMarkerAtOnce() {
        // The writer thread starts before the window opens the port; what arrives earlier is
        // dropped by the terminal.
        PacedReceiver paced(9600, 300, ublox_burst());
        Fixture f;
        f.settings.com_port = paced.path;
        auto& s = f.g.corr_log_set;
        s.map_north = "51.2";
        s.map_south = "51";
        s.map_west = "7";
        s.map_east = "7.4";
        QWidget layer;
        layer.resize(800, 600);
        QString shown;
        f.gps.hooks.map_layer = [&] { return &layer; };
        f.gps.hooks.show_position = [&](const QString& t) { shown = t; };
        QVERIFY(f.gps.toggle_live());
        QLabel* marker = f.gps.marker();
        QTRY_VERIFY_WITH_TIMEOUT(marker->isEnabled(), 4000);
        // Takes effect at the next burst, which can be up to a second away.
        paced.set_burst(ublox_searching_burst());
        // One burst to come (up to 1 s) and one tick after it (up to 1 s).
        QTRY_VERIFY_WITH_TIMEOUT(!marker->isEnabled(), 2500);
        QCOMPARE(shown, QString("t882"));
        paced.set_burst(ublox_burst());
        QTRY_VERIFY_WITH_TIMEOUT(marker->isEnabled(), 2500);
        // Ends live mode and closes the port before the reading.
        f.gps.toggle_live();

        // A reading while it searches: no position, said at once.
        paced.set_burst(ublox_searching_burst());
        // Over a second, so the writer is sending the searching burst before the reading starts.
        QTest::qWait(1100);
        f.gps.gps_click(1);
        // The 2.5 s bound requires the reading to end soon after one searching burst.
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 2500);
        QCOMPARE(f.messages(), std::vector<std::string>{"t446"});
        // Slot 1 started empty in the fixture and stays empty.
        QVERIFY(s.corr_log[1].latitude.empty());
    }

    // Receivers that use one satellite system name it as their talker.
    void singleSystemReceivers_data() {
        // The system column gives the ID appended to GSA and GSV; RMC, VTG, GGA and GLL carry only
        // the talker.
        QTest::addColumn<QString>("talker");
        QTest::addColumn<QString>("system"); // NMEA 4.10 system ID of GSA/GSV
        QTest::newRow("GLONASS") << "GL"
                                 << "2";
        QTest::newRow("Galileo") << "GA"
                                 << "3";
        QTest::newRow("BeiDou") << "BD"
                                << "4";
        QTest::newRow("BeiDou, NMEA 4.11") << "GB"
                                           << "4";
    }
    void singleSystemReceivers() {
        QFETCH(QString, talker);
        QFETCH(QString, system);
        const std::string t = talker.toStdString(), id = system.toStdString();
        // Every sentence of the burst carries the row's talker in place of "GP" or "GN".
        const std::string burst =
            sent(t + "RMC,120000.00,A,5106.00000,N,00712.00000,E,0.011,,131226,,,A,V") +
            sent(t + "VTG,,T,,M,0.011,N,0.020,K,A") +
            sent(t + "GGA,120000.00,5106.00000,N,00712.00000,E,1,07,1.10,95.3,M,47.6,M,,") +
            sent(t + "GSA,A,3,05,07,12,19,21,26,33,,,,,,1.95,1.10,1.61," + id) +
            sent(t + "GSV,2,1,08,05,33,047,36,07,71,325,40,12,27,269,31,19,18,035,28," + id) +
            sent(t + "GSV,2,2,08,21,52,084,42,26,11,251,30,33,40,300,38,36,04,162,," + id) +
            sent(t + "GLL,5106.00000,N,00712.00000,E,120000.00,A,A");
        PacedReceiver paced(9600, 100, burst);
        Fixture f;
        f.settings.com_port = paced.path;
        // The port must be recognised by the search from these talkers alone, then give a stored
        // reading.
        f.gps.check_gps_port();
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.Tgps_check->isActive(), 60000);
        QCOMPARE(f.messages(), std::vector<std::string>{"t445 " + paced.path});
        f.dialogs.log.clear();
        f.dialogs.answers = {true};
        f.gps.gps_click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 8000);
        QVERIFY(f.messages().empty());
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.1000022888184"));
        QCOMPARE(f.g.corr_log_set.corr_log[1].longitude, std::string("7.19999980926514"));
    }

    // The setup dialog's baud rate and frame, chosen in the window, are in the
    // settings file after the window closes, and the port opens with them.
    void chosenBaudRateIsKept() {
        test::DemoWindow demo;
        test::DemoWindow::Options options;
        // The window is not shown; the dialog and its buttons are still created and clicked.
        options.show = false;
        PacedReceiver paced(9600, 100, ublox_burst());
        QVERIFY2(demo.start(options), qPrintable(demo.error()));
        TForm1& w = demo.window();
        // Runs when the event loop next runs; it expects the dialog opened by the click below to
        // exist then, picks the values and accepts.
        QTimer::singleShot(0, [&] {
            auto* d = w.findChild<QDialog*>("serial_setup");
            QVERIFY(d);
            d->findChild<QComboBox*>("CB_port_name")
                ->setCurrentText(QString::fromStdString(paced.path));
            d->findChild<QComboBox*>("CB_baud")->setCurrentText("9600");
            // Two stop bits with the default 8 data bits and no parity give the frame "8N2".
            d->findChild<QComboBox*>("CB_stop_bits")->setCurrentText("2");
            d->accept();
        });
        auto* konf = w.findChild<QPushButton*>("bsSkinButton8");
        QVERIFY(konf);
        konf->click();
        // A copy taken before the close, so the settings file can be found afterwards.
        const Folders folders = w.state().folders;
        w.close();

        Settings again;
        // A fresh Settings read back from the file, not the window's in-memory copy.
        load_ini(again, folders);
        QCOMPARE(again.com_port, paced.path);
        QCOMPARE(again.com_baud, 9600);
        QCOMPARE(again.com_frame, std::string("8N2"));
        // The next start's receiver opens the port at that speed.
        Fixture f;
        f.settings = again;
        // A receiver built from the reloaded settings, as on the next start; the fixture's own gps
        // is not used here.
        GpsReceiver next(f.g, f.settings, f.texts, f.dialogs, f.progress);
        f.dialogs.answers = {true};
        next.gps_click(1);
        // gps_click opens the port before it returns.
        QVERIFY(next.ComPort1->isOpen());
        termios tio{};
        // Reading the slave's attributes shows what the program set through its end: 9600 baud,
        // and CSTOPB for two stop bits.
        QCOMPARE(::tcgetattr(paced.slave, &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
        QVERIFY(tio.c_cflag & CSTOPB);
        QTRY_VERIFY_WITH_TIMEOUT(!next.SP_timer->isActive(), 8000);
        // The reading at the saved speed ends with the burst's position stored.
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.1000022888184"));
    }
};

// The test classes create widgets, so the entry point runs them under a QApplication.
QTEST_MAIN(PositionGps)
#include "position_gps.moc"
