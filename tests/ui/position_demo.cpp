// The positions part of the demo through the window, with trevo-radiosim as
// the crew's GPS receiver, the position server and the map page: positions
// taken at two loggers, the others fetched from the server, the web map of
// the site with its bounds stored, the loggers placed from them and the live
// marker on the map. With PELQUOR_SCREENSHOT_DIR set the window is kept there
// as a picture (docs/web_map_demo.png is made this way).
#include "app/main_window.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "map/placement.h"
#include "position/ui/gps_receiver.h"
#include "position/ui/web_map_panel.h"
#include "ui/support/demo_window.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include <cmath>

using namespace pelquor;

namespace {

QString http_get(const QString& address) {
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(address)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QString::fromUtf8(reply->readAll());
}

double degrees(const std::string& t) {
    return isFloat(t) ? my_StrToFloat(t) : 1e9;
}

} // namespace

class PositionDemo : public QObject {
    Q_OBJECT
  private slots:
    void positions_and_web_map_of_the_demo_site() {
        test::DemoWindow demo;
        test::DemoWindow::Options options;
        options.sim_options = {"--gps", "%HOME%/gps", "--http", "0"};
        options.sim_lines = {"gps ", "http "};
        QString base;
        options.configure = [&](test::DemoWindow& d) {
            base = d.sim_line("http ");
            // The link the simulator made: a receiver's device as a user names it.
            Settings& settings = d.window().state().settings;
            settings.com_port = (d.home() + "/gps").toStdString();
            settings.position_server = base.toStdString();
            settings.script_prefix = (base + "map.html").toStdString();
            settings.map_type = 0; // road map
        };
        QVERIFY2(demo.start(options), qPrintable(demo.error()));
        QVERIFY2(!demo.sim_line("gps ").isEmpty() && !base.isEmpty(),
                 "the simulator names its receiver and server");
        TForm1& w = demo.window();
        ScriptedDialogs& dialogs = demo.dialogs;
        auto& set = w.state().group.corr_log_set;
        QCOMPARE(set.count, 5);

        // The crew walks to the first two loggers and takes their positions.
        auto* receiver = w.findChild<GpsReceiver*>();
        QVERIFY(receiver);
        const struct {
            int slot;
            int id;
            double lat, lon;
        } stops[] = {{1, 4101, 51.050000, 7.000000}, {2, 4102, 51.050000, 7.002571}};
        for (const auto& s : stops) {
            QVERIFY(http_get(base + "crew/" + QString::number(s.id)).startsWith("crew at"));
            auto* button = w.findChild<QToolButton*>("gps_" + QString::number(s.slot));
            QVERIFY(button);
            button->click();
            QVERIFY(receiver->SP_timer->isActive());
            QTRY_VERIFY_WITH_TIMEOUT(!receiver->SP_timer->isActive(), 10000);
            QVERIFY(std::abs(degrees(set.corr_log[s.slot].latitude) - s.lat) < 2e-5);
            QVERIFY(std::abs(degrees(set.corr_log[s.slot].longitude) - s.lon) < 2e-5);
        }
        QVERIFY(set.corr_log[3].latitude.empty());

        // The rest from the position server.
        dialogs.inputs.push_back(std::string("demo"));
        w.bsSkinButtonLabel4Click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.texts("message").empty(), 15000);
        QCOMPARE(dialogs.texts("message").back(), w.state().texts(449));
        QCOMPARE(set.corr_log[5].longitude, std::string("7.004927"));

        // The web map: bounds from the page, then the map itself.
        auto* web = w.findChild<WebMapPanel*>();
        QVERIFY(web);
        web->web_timer->setInterval(1000);
        w.ribbon()->set_current_index(tab_map);
        w.bsSkinButtonLabel25Click();
        QVERIFY(web->web_map_shown);
        // The address is shown on the map page, not in the input dialog's label
        // of the same name.
        auto* address = w.work_page(page_map)->findChild<QLabel*>("Label1");
        QVERIFY(address && address->text().startsWith("http"));
        auto* input = w.findChild<QDialog*>("F_input");
        QVERIFY(input && !input->findChild<QLabel*>("Label1")->text().startsWith("http"));
        QTRY_VERIFY_WITH_TIMEOUT(!web->web_timer->isActive(), 20000);
        LiveBounds b;
        QVERIFY(map_bounds_usable(set, b));
        QVERIFY(web->web_browser()->url().query().contains("type=Map"));
        QTRY_VERIFY_WITH_TIMEOUT(web->page_loaded(), 10000);

        QTest::qWait(1500); // the map drawn before the map page captures it
        // The second press places the loggers from the stored bounds.
        w.bsSkinButtonLabel25Click();
        QVERIFY(!web->web_map_shown);
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(set.corr_log[n].x_c > 0 && set.corr_log[n].x_c < blank_map_width);
            QVERIFY(set.corr_log[n].y_c > 0 && set.corr_log[n].y_c < blank_map_height);
        }
        // Placed in the whole view the bounds describe: a logger lands where
        // the page drew its position.
        const QSize view = web->web_browser()->size();
        for (int n = 1; n <= 5; ++n) {
            const double lon = typed_number(set.corr_log[n].longitude).value_or(0);
            const double lat = typed_number(set.corr_log[n].latitude).value_or(0);
            const int x = static_cast<int>(view.width() * (lon - b.west) / (b.east - b.west));
            const int y = static_cast<int>(view.height() * (b.north - lat) / (b.north - b.south));
            QVERIFY2(std::abs(set.corr_log[n].x_c - x) <= 1 &&
                         std::abs(set.corr_log[n].y_c - y) <= 1,
                     qPrintable(QString("logger %1 at %2,%3, expected %4,%5")
                                    .arg(n)
                                    .arg(set.corr_log[n].x_c)
                                    .arg(set.corr_log[n].y_c)
                                    .arg(x)
                                    .arg(y)));
        }
        // 4101 lies west of 4102 on Mill Lane, 4103 north of 4102.
        QVERIFY(set.corr_log[1].x_c < set.corr_log[2].x_c);
        QVERIFY(set.corr_log[3].y_c < set.corr_log[2].y_c);

        // The crew at 4103, shown live on the map.
        QVERIFY(http_get(base + "crew/4103").startsWith("crew at"));
        auto* results = w.work_page(page_map)->findChild<QWidget*>("GB_highlight");
        QVERIFY(results && results->isHidden());
        w.bsSkinButtonLabel34Click();
        QVERIFY(receiver->live());
        // No result row marked: the results list opens to pick the pair from.
        QVERIFY(!results->isHidden());
        QLabel* marker = receiver->marker();
        // The map page took the web map as its picture; the marker lies on it.
        QVERIFY(web->web_browser()->isHidden());
        auto* picture = w.findChild<QLabel*>("Image_map");
        QVERIFY(picture && marker == w.findChild<QLabel*>("pos_marker"));
        QCOMPARE(w.current_work_page(), int(page_map));
        auto centre = [&] {
            return picture->mapFromGlobal(
                marker->mapToGlobal(QPoint(marker->width() / 2, marker->height() / 2)));
        };
        QTRY_VERIFY_WITH_TIMEOUT(marker->isEnabled() && centre().x() > 0 && centre().y() > 0, 8000);
        // The dot's centre where the map page put the logger.
        QVERIFY(std::abs(centre().x() - set.corr_log[3].x_c) <= 3);
        QVERIFY(std::abs(centre().y() - set.corr_log[3].y_c) <= 3);
        const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR");
        if (!out.isEmpty()) {
            QTest::qWait(1500);
            QVERIFY(w.grab().save(out + "/web_map_demo.png"));
        }
        w.bsSkinButtonLabel34Click();
        QVERIFY(!receiver->live());
        for (const auto& e : dialogs.log)
            QVERIFY2(e.kind != "error", e.text.c_str());
        demo.stop_sim();
    }
};

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    PositionDemo test;
    return QTest::qExec(&test, argc, argv);
}
#include "position_demo.moc"
