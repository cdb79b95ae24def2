// The web view half: positions from the simulator's position server, the
// web map page's bounds, and the pages that must change nothing.
#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "e2e/sim_process.h"
#include "groups/group_file.h"
#include "position/ui/web_map_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace pelquor;

namespace {

// trevo-radiosim serving the demo site's positions file and map page.
struct SimServer {
    // The socket file radio.sock is created in this temporary directory, which lives as long as
    // the server object and so outlasts the simulator process.
    QTemporaryDir dir;
    QProcess process;
    QString base;

    // Starts the simulator and blocks until it prints a line beginning with "http "; the text
    // after those five characters becomes base, which the fixture uses for the positions server
    // and map page. The wait is bounded at 100 rounds of up to 100 ms, about 10 s, and an empty
    // base after that ends the test run with the simulator's stderr.
    SimServer() {
        process.setProgram(QString::fromStdString(e2e::bin_dir()) + "trevo-radiosim");
        process.setArguments({"--socket", dir.filePath("radio.sock"), "--http", "0"});
        // Keeping stderr apart means only stdout lines are scanned for the address, and stderr is
        // still whole for the fatal message below.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        for (int i = 0; i < 100 && base.isEmpty(); ++i) {
            process.waitForReadyRead(100);
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                // Only the first "http " line is taken, because the loop stops once base is no
                // longer empty.
                if (line.startsWith("http "))
                    base = line.mid(5);
            }
        }
        // qFatal aborts the whole test executable, not just the current test function.
        if (base.isEmpty())
            qFatal("trevo-radiosim gave no HTTP address: %s",
                   process.readAllStandardError().constData());
    }
    // The process is asked to end and given up to 5 s, so each test's simulator stops before the
    // next one starts its own.
    ~SimServer() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// Members are built in declaration order, so the server already has its base and every object the
// panel takes by reference exists before web is constructed; the destructor then removes web
// before host and the server last.
struct Fixture {
    SimServer server;
    GroupState g;
    Settings settings;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    QWidget host;
    WebMapPanel web{g, settings, texts, dialogs, progress, &host};
    // saves counts calls of the panel's save hook and bounds counts bounds_stored signals; the
    // tests use these counts to tell whether anything was stored.
    int saves = 0;
    int bounds = 0;

    Fixture() {
        // Each text id the panel shows is mapped to "t" followed by its number, for example 449 to
        // "t449", so messages can be compared without a language file.
        for (int n : {337, 408, 417, 447, 448, 449, 741, 742, 880, 881})
            texts.set(n, "t" + std::to_string(n));
        // The map page is taken from the same simulator, at base + "map.html", unless a test
        // overrides script_prefix.
        settings.position_server = server.base.toStdString();
        settings.script_prefix = (server.base + "map.html").toStdString();
        // count is 5, but entries 1 to 8 are filled with "old<k>", so a test can see that entries
        // past the count are never written and which entries a read changed.
        auto& s = g.corr_log_set;
        s.count = 5;
        for (int k = 1; k <= 8; ++k) {
            s.corr_log[k].ID = 4100 + k;
            s.corr_log[k].latitude = "old" + std::to_string(k);
            s.corr_log[k].longitude = "old";
        }
        // The hook only counts, so the number of saves can be checked without writing a group
        // file.
        web.hooks.save = [this] { ++saves; };
        QObject::connect(&web, &WebMapPanel::bounds_stored, [this] { ++bounds; });
        host.resize(900, 660);
        host.show();
    }
    // Only dialogs logged with the kind "message" are returned, in the order they were shown.
    std::vector<std::string> messages() const { return dialogs.texts("message"); }
    // Gives loggers 1 and 2 real coordinates a few hundred metres apart and leaves 3 to 5 as
    // "old", so map tests can check that the stored bounds enclose exactly these two points.
    void set_positions() {
        auto& s = g.corr_log_set;
        s.corr_log[1].latitude = "51.05";
        s.corr_log[1].longitude = "7.0";
        s.corr_log[2].latitude = "51.0513";
        s.corr_log[2].longitude = "7.0049";
    }
};

} // namespace

class PositionWeb : public QObject {
    Q_OBJECT
  private slots:
    // The name prompt is answered with "demo". The read runs asynchronously: the pending flag is
    // set right after the call, the message "t449" marks its end, and only then do the five
    // loggers hold positions.
    void positionsFromTheServer() {
        Fixture f;
        f.dialogs.inputs = {std::string("demo")};
        f.web.get_gps_from_server();
        QVERIFY(f.web.server_read_pending);
        QCOMPARE(f.dialogs.texts("input"), std::vector<std::string>{"t447: t448"});
        // QTRY keeps the event loop running for up to 15 s, which the asynchronous page load needs
        // before any message appears.
        QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), size_t(1), 15000);
        QCOMPARE(f.messages()[0], std::string("t449"));
        const auto& s = f.g.corr_log_set;
        auto q = [](const std::string& t) { return QString::fromStdString(t); };
        // Stored values always carry six decimals, so the page's 51.05 arrives as "51.050000".
        QCOMPARE(q(s.corr_log[1].latitude), QString("51.050000"));
        QCOMPARE(q(s.corr_log[1].longitude), QString("7.000000"));
        QCOMPARE(q(s.corr_log[4].latitude), QString("51.049237"));
        QCOMPARE(q(s.corr_log[5].latitude), QString("51.051258"));
        QCOMPARE(q(s.corr_log[5].longitude), QString("7.004927"));
        // Every digit of every longitude arrives.
        QCOMPARE(q(s.corr_log[2].longitude), QString("7.002571"));
        QCOMPARE(q(s.corr_log[4].longitude), QString("7.002571"));
        // Entry 6 lies past count 5 and keeps "old6", although entries 1 to 5 are written.
        QCOMPARE(s.corr_log[6].latitude, std::string("old6"));
        // Exactly one save follows a successful read, and the pending flag is cleared with it.
        QCOMPARE(f.saves, 1);
        QVERIFY(!f.web.server_read_pending);
        // The text the web view hands over for the CR LF file: the unit
        // tests of the reader start from exactly this.
        QString handed;
        // toPlainText hands its text to the callback later, so handed is polled until it is
        // filled. Each line "k:lat,lon" matches the values stored above for logger k.
        f.web.web_browser()->page()->toPlainText([&](const QString& t) { handed = t; });
        QTRY_VERIFY_WITH_TIMEOUT(!handed.isEmpty(), 5000);
        QCOMPARE(handed, QString("1:51.050000,7.000000\n"
                                 "2:51.050000,7.002571\n"
                                 "3:51.051258,7.002571\n"
                                 "4:51.049237,7.002571\n"
                                 "5:51.051258,7.004927\n"));
    }

    // A read is started and then map_button is pressed while it is still pending. The button
    // clears the pending flag at once, and the map page's bounds are stored later.
    void mapButtonCancelsAPendingPositionsRead() {
        Fixture f;
        f.set_positions();
        // A shorter poll interval makes the map page's bounds arrive sooner.
        f.web.web_timer->setInterval(500);
        f.dialogs.inputs = {std::string("demo")};
        f.web.get_gps_from_server();
        QVERIFY(f.web.server_read_pending);
        // This answer goes to the question that map_button asks before it shows the map.
        f.dialogs.answers = {true};
        f.web.map_button();
        QVERIFY(!f.web.server_read_pending);
        QTRY_COMPARE_WITH_TIMEOUT(f.bounds, 1, 20000);
        // The extra second leaves time for any late positions callback, so the checks below would
        // see it if it had run.
        QTest::qWait(1000);
        // The map page's "sw:" text was never read as positions.
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.05"));
        QCOMPARE(f.g.corr_log_set.corr_log[1].longitude, std::string("7.0"));
        QCOMPARE(f.g.corr_log_set.corr_log[3].latitude, std::string("old3"));
        QVERIFY(f.messages().empty());
        // The single save comes from the stored bounds, since the positions stayed as
        // set_positions left them.
        QCOMPARE(f.saves, 1);
    }

    void pageThatIsNoPositionsFileChangesNothing() {
        // Pages answered with success that hold something else.
        struct Case {
            const char* text;
            const char* message;
        };
        const Case cases[] = {
            {"Sign in\r\nUser name:\r\nPassword:\r\n30/2024\r\n", "t880 2: User name:"},
            {"1:51.1,7.1\r\n2:999,-999\r\n", "t880 2: 2:999,-999"},
        };
        // Each case gets its own fixture and directory, so the saves and entries of one case
        // cannot leak into the next.
        for (const auto& c : cases) {
            Fixture f;
            QTemporaryDir dir;
            QVERIFY(QDir(dir.path()).mkpath("gps2corr"));
            QFile page(dir.filePath("gps2corr/site.txt"));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(c.text);
            page.close();
            // A file URL of the directory with a trailing slash, so the name "site" given below
            // leads the panel to gps2corr/site.txt written above.
            f.settings.position_server =
                QUrl::fromLocalFile(dir.path() + "/").toString().toStdString();
            f.dialogs.inputs = {std::string("site")};
            f.web.get_gps_from_server();
            QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), size_t(1), 15000);
            QCOMPARE(f.messages()[0], std::string(c.message));
            // All eight entries keep their old text and nothing is saved. In the second case the
            // valid first line "1:51.1,7.1" is not applied either, so a bad line rejects the whole
            // file.
            for (int k = 1; k <= 8; ++k)
                QCOMPARE(f.g.corr_log_set.corr_log[k].latitude, "old" + std::to_string(k));
            QCOMPARE(f.saves, 0);
        }
    }

    // A name for which the simulator has no file gives the message t742 and leaves entries and
    // saves untouched.
    void notFoundPageKeepsThePositions() {
        Fixture f;
        f.dialogs.inputs = {std::string("no such site")};
        f.web.get_gps_from_server();
        QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), size_t(1), 15000);
        QCOMPARE(f.messages()[0], std::string("t742"));
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("old1"));
        QCOMPARE(f.saves, 0);
    }

    // The name prompt is cancelled (nullopt), so no read is pending and no timer runs. The map
    // then still works: it asks "t417?", stores bounds once and changes no position.
    void cancelledNameThenWebMapKeepsThePositions() {
        Fixture f;
        f.dialogs.inputs = {std::nullopt};
        f.web.get_gps_from_server();
        QVERIFY(!f.web.server_read_pending);
        QVERIFY(!f.web.web_timer->isActive());

        f.set_positions();
        f.web.web_timer->setInterval(500);
        f.dialogs.answers = {true};
        f.web.map_button();
        QVERIFY(f.web.web_map_shown);
        QCOMPARE(f.dialogs.texts("question"), std::vector<std::string>{"t417?"});
        // The simulator's page answers the bounds it shows, then draws the map.
        QTRY_COMPARE_WITH_TIMEOUT(f.bounds, 1, 20000);
        QCOMPARE(f.g.corr_log_set.corr_log[1].latitude, std::string("51.05"));
        QCOMPARE(f.g.corr_log_set.corr_log[3].latitude, std::string("old3"));
        const auto& s = f.g.corr_log_set;
        // All four bounds must parse as numbers before their values are compared.
        QVERIFY(isFloat(s.map_north) && isFloat(s.map_south) && isFloat(s.map_west) &&
                isFloat(s.map_east));
        // The bounds must enclose logger 1 at 51.05, 7.0 and logger 2 at 51.0513, 7.0049.
        QVERIFY(my_StrToFloat(s.map_north) > 51.0513f && my_StrToFloat(s.map_south) < 51.05f);
        QVERIFY(my_StrToFloat(s.map_east) > 7.0049f && my_StrToFloat(s.map_west) < 7.0f);
        QCOMPARE(f.saves, 1);
        QVERIFY(f.web.web_browser()->url().query().contains("type=Sat"));
        // The poll timer stops once bounds are stored, and no message is shown along the way.
        QVERIFY(!f.web.web_timer->isActive());
        QVERIFY(f.messages().empty());
    }

    // The page shows "sw:" with two numbers but "ne:" with only one. The panel polls, never
    // stores, and gives up. map_north is set to the sentinel "1" beforehand so that any store
    // would show.
    void boundsWithThreeNumbersAreIgnored() {
        Fixture f;
        QTemporaryDir dir;
        QFile page(dir.filePath("three.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>sw:51.0,7.0 ne:51.2</body></html>");
        page.close();
        f.settings.script_prefix = QUrl::fromLocalFile(page.fileName()).toString().toStdString();
        f.set_positions();
        f.g.corr_log_set.map_north = "1";
        // With 300 ms per poll, the five polls checked below take about 1.5 s.
        f.web.web_timer->setInterval(300);
        f.dialogs.answers = {true};
        f.web.map_button();
        QTRY_VERIFY_WITH_TIMEOUT(!f.web.web_timer->isActive(), 15000);
        // Exactly five polls are made before the timer stops.
        QCOMPARE(f.web.web_map_polls, 5);
        // A short wait afterwards shows that no late store or signal follows the stop.
        QTest::qWait(300);
        QCOMPARE(f.g.corr_log_set.map_north, std::string("1"));
        QCOMPARE(f.bounds, 0);
        QCOMPARE(f.saves, 0);
    }

    // Runs the shipped map page from the source tree and skips when the Leaflet script is not at
    // its system path. The page fits its view to the two loggers, so the bounds enclose them and
    // span less than 0.05 degrees of latitude.
    void leafletPageAnswersItsBounds() {
        const QString page = qEnvironmentVariable("PELQUOR_SOURCE_DIR") + "/config/web_map.html";
        if (!QFile::exists("/usr/share/javascript/leaflet/leaflet.js"))
            QSKIP("libjs-leaflet is not installed");
        Fixture f;
        f.settings.script_prefix = QUrl::fromLocalFile(page).toString().toStdString();
        f.set_positions();
        f.web.web_timer->setInterval(500);
        f.dialogs.answers = {true};
        f.web.map_button();
        QTRY_COMPARE_WITH_TIMEOUT(f.bounds, 1, 20000);
        const auto& s = f.g.corr_log_set;
        // The view around the two loggers, as the page fitted it.
        QVERIFY(my_StrToFloat(s.map_north) > 51.0513f && my_StrToFloat(s.map_south) < 51.05f);
        QVERIFY(my_StrToFloat(s.map_east) > 7.0049f && my_StrToFloat(s.map_west) < 7.0f);
        QVERIFY(my_StrToFloat(s.map_north) - my_StrToFloat(s.map_south) < 0.05f);
        QVERIFY(f.web.web_browser()->url().query().contains("type=Sat"));
    }

    // With script_prefix empty and no shipped page, map_button shows t881 and shows no map. Once
    // the hook returns the page path, the map opens from that local file, its query holds
    // "html=1", and the message count stays at one.
    void emptyScriptPrefixUsesTheShippedPage() {
        Fixture f;
        f.set_positions();
        f.settings.script_prefix.clear();
        f.dialogs.answers = {true};
        f.web.map_button();
        QCOMPARE(f.messages(), std::vector<std::string>{"t881"});
        QVERIFY(!f.web.web_timer->isActive());
        QVERIFY(!f.web.web_map_shown);

        const QString page = qEnvironmentVariable("PELQUOR_SOURCE_DIR") + "/config/web_map.html";
        f.web.hooks.shipped_map_page = [&] { return page.toStdString(); };
        f.dialogs.answers = {true};
        f.web.map_button();
        QVERIFY(f.web.web_map_shown);
        QCOMPARE(f.web.web_browser()->url().toLocalFile(), page);
        QVERIFY(f.web.web_browser()->url().query().contains("html=1"));
        QCOMPARE(f.messages().size(), size_t(1));
    }

    // With every entry still "old", map_button shows t337 and starts neither the timer nor the
    // map.
    void webMapWithoutPositions() {
        Fixture f;
        f.dialogs.answers = {true};
        f.web.map_button();
        QCOMPARE(f.messages(), std::vector<std::string>{"t337"});
        QVERIFY(!f.web.web_timer->isActive());
        QVERIFY(!f.web.web_map_shown);
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine needs this attribute set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    PositionWeb test;
    return QTest::qExec(&test, argc, argv);
}
#include "position_web.moc"
