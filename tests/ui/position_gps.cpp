// The GPS receiver's window half on a pseudo-terminal: port search, a
// reading after the search, the live marker, bounds checks, the manual
// position panel and the serial setup dialog.
#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "position/ui/gps_edit_panel.h"
#include "position/ui/gps_receiver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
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

#include <cstdio>
#include <string>

using namespace pelquor;

namespace {

// The receiver's end of a pseudo-terminal. The slave stays open here, as a
// receiver's device stays present while the program closes and reopens it.
struct FakeReceiver {
    int master = -1, slave = -1;
    std::string path;
    QTimer timer;
    std::string sentences;

    FakeReceiver() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = ::ttyname(slave);
        QObject::connect(&timer, &QTimer::timeout, [this] { send(sentences); });
    }
    ~FakeReceiver() {
        ::close(master);
        ::close(slave);
    }
    void send(const std::string& text) { (void)!::write(master, text.data(), text.size()); }
    // Sends text every ms milliseconds, like a receiver's stream of sentences.
    void stream(const std::string& text, int ms = 100) {
        sentences = text;
        timer.start(ms);
    }
};

// "$", body, "*", checksum and CR LF, as a receiver sends a sentence.
std::string sent(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

std::string rmc_only(const char* lat, const char* ns, const char* lon, const char* ew,
                     const char* status = "A") {
    return sent(std::string("GPRMC,120000.00,") + status + "," + lat + "," + ns + "," + lon + "," +
                ew + ",0.0,0.0,131226,,,A");
}

std::string rmc(const char* lat, const char* ns, const char* lon, const char* ew,
                const char* status = "A") {
    return sent("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,1.0,1.5") +
           rmc_only(lat, ns, lon, ew, status);
}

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
        for (int n : {3, 443, 444, 445, 446, 740, 750, 882, 883})
            texts.set(n, "t" + std::to_string(n));
        g.corr_log_set.count = 2;
        g.corr_log_set.corr_log[1].ID = 4101;
        g.corr_log_set.corr_log[2].ID = 4102;
        settings.com_port = receiver.path;
        gps.hooks.save = [this] { ++saves; };
    }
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
        QVERIFY(f.gps.search_names().contains(QString::fromStdString(f.receiver.path)));
        f.receiver.stream(rmc("5100.000", "N", "00700.000", "E") +
                          rmc("5100.000", "N", "00700.000", "E"));
        f.gps.check_gps_port();
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.Tgps_check->isActive(), 60000);
        QVERIFY(f.gps.gps.gps_found);
        QCOMPARE(f.messages().back(), "t445 " + f.receiver.path);
        QCOMPARE(f.settings.com_port, f.receiver.path);
    }

    void portThatCannotOpenSaysWhy() {
        Fixture f;
        f.settings.com_port = "/nonexistent/gps";
        f.gps.gps_click(1);
        QCOMPARE(f.messages().size(), size_t(1));
        // The port's own error text, not "no position received".
        const std::string m = f.messages()[0];
        QVERIFY2(m.rfind("t750 /nonexistent/gps: ", 0) == 0, m.c_str());
        QVERIFY(m.size() > std::string("t750 /nonexistent/gps: ").size());
        QVERIFY(!f.gps.SP_timer->isActive());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void receiverThatSendsOnlyRmcOnceASecond() {
        Fixture f;
        f.receiver.stream(rmc_only("5106.000", "N", "00712.000", "E"), 1000);
        // Found by the search, whose 2.5 s per port never see 400 characters.
        f.gps.check_gps_port();
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.Tgps_check->isActive(), 60000);
        QCOMPARE(f.messages(), std::vector<std::string>{"t445 " + f.receiver.path});
        f.dialogs.log.clear();
        f.dialogs.answers = {true};
        f.gps.gps_click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 10000);
        QVERIFY(f.messages().empty());
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.1000022888184"));
        QCOMPARE(f.saves, 1);
    }

    void garbledSentenceIsDropped() {
        Fixture f;
        f.g.corr_log_set.corr_log[1].latitude = "1";
        // One digit of the longitude changed on the line; the checksum is the sender's.
        std::string garbled = rmc("5106.000", "N", "00712.000", "E");
        garbled.replace(garbled.find("00712.000"), 9, "00812.000");
        f.receiver.stream(garbled);
        f.dialogs.answers = {true};
        f.gps.gps_click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.SP_timer->isActive(), 10000);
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
        QVERIFY(!f.gps.ComPort1->isOpen());
    }

    void readingWithoutFixIsRefused() {
        Fixture f;
        f.g.corr_log_set.corr_log[1].latitude = "1";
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
        QVERIFY(f.gps.live());
        QLabel* marker = f.gps.marker();
        QVERIFY(marker && marker->parentWidget() == &layer);

        // The dot's centre is the position, within a pixel: the
        // single-precision positions truncate either way.
        auto near = [&](QPoint p) {
            const QPoint centre = marker->pos() + QPoint(marker->width() / 2, marker->height() / 2);
            return (centre - p).manhattanLength() <= 2;
        };
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E"));
        QTRY_VERIFY_WITH_TIMEOUT(near(QPoint(400, 300)), 8000);
        QCOMPARE(shown, QString("7.19999980926514,51.1000022888184"));
        // West of W: left of the map, not mirrored into it.
        f.receiver.stream(rmc("5106.000", "N", "00654.000", "E"));
        QTRY_VERIFY_WITH_TIMEOUT(near(QPoint(-10, 300)), 8000);
        // South of S: below the map.
        f.receiver.stream(rmc("5054.000", "N", "00712.000", "E"));
        QTRY_VERIFY_WITH_TIMEOUT(near(QPoint(400, 610)), 8000);
        QVERIFY(marker->isEnabled());
        // The fix is lost: the marker says so instead of keeping the old place silently.
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E", "V"));
        QTRY_VERIFY_WITH_TIMEOUT(!marker->isEnabled(), 8000);
        QCOMPARE(shown, QString("t882"));
        QCOMPARE(marker->toolTip(), QString("t882"));
        f.receiver.stream(rmc("5106.000", "N", "00712.000", "E"));
        QTRY_VERIFY_WITH_TIMEOUT(marker->isEnabled() && near(QPoint(400, 300)), 8000);
        // A receiver that falls silent: no fix after 5 s.
        f.receiver.timer.stop();
        QTest::qWait(3000);
        QVERIFY(marker->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!marker->isEnabled(), 6000);
        QCOMPARE(shown, QString("t882"));
        QVERIFY(f.gps.live());
        QVERIFY(f.messages().empty());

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
        s.map_east = "7";
        QTRY_VERIFY_WITH_TIMEOUT(!f.gps.live(), 8000);
        QTest::qWait(2500);
        QCOMPARE(f.messages(), (std::vector<std::string>{"t740", "t740"}));
    }

    void editPanelFiltersTypedAndPastedText() {
        GroupState g;
        g.corr_log_set.corr_log[3].ID = 4103;
        g.corr_log_set.corr_log[3].comment = "Hydrant";
        g.corr_log_set.corr_log[3].latitude = "-33.5";
        g.corr_log_set.corr_log[3].longitude = "151.2";
        LangTexts texts;
        texts.set(743, "invalid");
        ScriptedDialogs dialogs;
        QWidget host;
        GpsEditPanel panel(g.corr_log_set, texts, dialogs, &host);
        int saves = 0;
        panel.hooks.save = [&] { ++saves; };
        host.show();
        panel.edit(3);
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.caption->text(), QString("ID 4103, Hydrant"));
        // Values from the logger are shown as they are.
        QCOMPARE(panel.gps_lat->text(), QString("-33.5"));

        panel.findChild<QPushButton*>("bsSkinButton7")->click();
        QVERIFY(panel.gps_lat->text().isEmpty() && panel.gps_lon->text().isEmpty());
        QTest::keyClicks(panel.gps_lat, "5a1.-2 ");
        QCOMPARE(panel.gps_lat->text(), QString("51.2"));
        // A comma is a decimal separator, pasted or typed.
        QApplication::clipboard()->setText("-7,4x");
        panel.gps_lon->setFocus();
        panel.gps_lon->paste();
        QCOMPARE(panel.gps_lon->text(), QString("-7.4"));
        panel.gps_lon->clear();
        QTest::keyClicks(panel.gps_lon, "7,45");
        QCOMPARE(panel.gps_lon->text(), QString("7.45"));

        panel.gps_lon->setText("1.2.3");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(dialogs.texts("message"), std::vector<std::string>{"1.2.3 invalid"});
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.5"));
        QVERIFY(panel.isVisible());

        panel.gps_lon->setText("7.4");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("51.2"));
        QCOMPARE(g.corr_log_set.corr_log[3].longitude, std::string("7.4"));
        QCOMPARE(saves, 1);
        QVERIFY(!panel.isVisible());

        // South and west are typed with a leading minus; a minus elsewhere is dropped.
        panel.edit(3);
        panel.gps_lat->clear();
        panel.gps_lon->clear();
        QTest::keyClicks(panel.gps_lat, "--33.8-6");
        QCOMPARE(panel.gps_lat->text(), QString("-33.86"));
        QTest::keyClicks(panel.gps_lon, "-70.6");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.86"));
        QCOMPARE(g.corr_log_set.corr_log[3].longitude, std::string("-70.6"));
        QCOMPARE(saves, 2);

        panel.edit(3);
        panel.gps_lat->setText("-");
        panel.findChild<QPushButton*>("bsSkinButton9")->click();
        QCOMPARE(dialogs.texts("message").back(), std::string("- invalid"));
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.86"));

        panel.edit(3);
        panel.gps_lat->setText("9");
        panel.findChild<QPushButton*>("bsSkinButton10")->click();
        QCOMPARE(g.corr_log_set.corr_log[3].latitude, std::string("-33.86"));
        QCOMPARE(saves, 2);
    }

    void serialSetupDialogSetsThePort() {
        LangTexts texts;
        QSerialPort port;
        port.setPortName("ttyS9");
        port.setBaudRate(4800);
        SerialSetupDialog d(port, texts);
        QCOMPARE(d.baud->currentText(), QString("4800"));
        QCOMPARE(d.data_bits->currentText(), QString("8"));
        d.port_name->setCurrentText("/dev/pts/42");
        d.baud->setCurrentText("9600");
        d.parity->setCurrentIndex(1);
        std::string com_port;
        d.apply(com_port);
        QCOMPARE(com_port, std::string("/dev/pts/42"));
        QCOMPARE(port.baudRate(), 9600);
        QCOMPARE(port.parity(), QSerialPort::EvenParity);
    }
};

QTEST_MAIN(PositionGps)
#include "position_gps.moc"
