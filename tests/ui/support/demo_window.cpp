/*
 * Runs a demo site for the window tests. start() launches trevo-radiosim on a socket inside a
 * temporary home folder and polls its output until the socket exists and every wanted line prefix
 * has been printed. It then has pelquor-cli fill that folder as a documents home, points
 * TREVOPELQUOR_HOME and TREVOHID_SIM at the folder and socket, and builds the main window, its
 * wiring and the start form's OK in that order. The destructor tears down in the reverse order.
 * count_red is a separate pixel counter used on map and window images.
 */
#include "ui/support/demo_window.h"

#include "app/map_wiring.h"
#include "base/ui/ribbon.h"
#include "map/ui/map_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace pelquor::test {

// Clamps r to the image and walks it inclusively, as QRect's bottom and right are inclusive. A
// QRect(at - (4,4), at + (4,4)) wholly inside the image tests 9 × 9 = 81 pixels. A pixel counts
// when it is mostly opaque (alpha above 60), strongly red (above 150) and weak in green and blue
// (both below 90).
int count_red(const QImage& img, QRect r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p.alpha() > 60 && p.red() > 150 && p.green() < 90 && p.blue() < 90)
                ++n;
        }
    return n;
}

DemoWindow::~DemoWindow() {
    // The window goes before the simulator it may still be talking to.
    wiring_.reset();
    w_.reset();
    stop_sim();
}

// Keeps the reason for error() and returns false, so each failing step of start can end with a
// single return fail(...).
bool DemoWindow::fail(const QString& why) {
    error_ = why;
    return false;
}

// Any failure returns at once through fail. A simulator that did start stays running until
// stop_sim or the destructor ends it.
bool DemoWindow::start(const Options& o) {
    bin_ = qEnvironmentVariable("PELQUOR_BIN_DIR");
    if (!home_.isValid())
        return fail("no temporary folder");
    const QString sock = home_.path() + "/radio.sock";
    QStringList args{"--socket", sock, "--site", bin_ + "/sites/demo.site"};
    // The copy of a is what replace() edits, so the caller's options keep their %HOME%
    // placeholders.
    for (QString a : o.sim_options)
        args << a.replace("%HOME%", home_.path());
    sim_.start(bin_ + "/trevo-radiosim", args);
    if (!sim_.waitForStarted())
        return fail("trevo-radiosim did not start: " + sim_.errorString());
    QElapsedTimer t;
    t.start();
    // True when every prefix in sim_lines has an entry in lines_. With no prefixes asked for, it
    // is true at once, and only the socket file is waited for.
    auto all_lines_seen = [&] {
        for (const QString& p : o.sim_lines)
            if (!lines_.contains(p))
                return false;
        return true;
    };
    // Polls in 50 ms read waits for at most 10 s. The loop stops early once the socket file exists
    // and all prefixes have been seen.
    while (t.elapsed() < 10000 && (!QFile::exists(sock) || !all_lines_seen())) {
        sim_.waitForReadyRead(50);
        while (sim_.canReadLine()) {
            const QString line = QString::fromUtf8(sim_.readLine()).trimmed();
            for (const QString& p : o.sim_lines)
                if (line.startsWith(p))
                    lines_[p] = line.mid(p.size());
        }
    }
    // Checked again because the loop also ends on the 10 s timeout.
    if (!QFile::exists(sock) || !all_lines_seen())
        return fail("trevo-radiosim did not come up on " + sock);
    // Any non-zero result fails here, including QProcess::execute's negative results when the tool
    // cannot be started or crashes.
    if (QProcess::execute(bin_ + "/pelquor-cli", {"demo-home", home_.path()}) != 0)
        return fail("pelquor-cli demo-home failed");
    // Both variables are set before TForm1 is built, so the window reads the prepared home folder
    // and reaches the simulator through its socket.
    qputenv("TREVOPELQUOR_HOME", home_.path().toUtf8());
    qputenv("TREVOHID_SIM", ("2047:ffeb:TRTEST:0154@" + sock).toUtf8());

    // Unscripted questions are answered yes, and progress waits do not really sleep.
    dialogs.default_answer = true;
    progress.real_sleep = false;
    w_ = std::make_unique<TForm1>();
    w_->set_dialogs(&dialogs);
    w_->set_progress(&progress);
    w_->timer3()->stop();
    w_->FormCreate((bin_ + "/config/").toStdString());
    if (o.configure)
        o.configure(*this);
    wiring_ = std::make_unique<ProgramWiring>(*w_);
    if (o.before_ok)
        o.before_ok(*this);
    w_->start_form_ok();
    if (o.show) {
        w_->resize(o.size);
        w_->show();
    }
    return true;
}

void DemoWindow::program_read_correlate() {
    w_->bsSkinButtonLabel69Click(); // program
    w_->bsSkinButtonLabel68Click(); // read
    w_->bsSkinButtonLabel67Click(); // correlate
}

MapPage* DemoWindow::open_blank_map() {
    static const char* const positions[][2] = {
        {"10.00000", "50.00000"}, // 4101 hydrant Mill Lane 3
        {"10.00252", "50.00000"}, // 4102 valve Mill Lane 21, 180 m east
        {"10.00252", "50.00126"}, // 4103 hydrant Church Road 2, 140 m north of 4102
        {"10.00252", "49.99924"}, // 4104 meter Orchard Way 7, 85 m south of 4102
        {"10.00483", "50.00126"}, // 4105 hydrant Church Road 40, 165 m east of 4103
    };
    Tcorr_log_set& s = w_->state().group.corr_log_set;
    for (int i = 1; i <= 5; ++i) {
        // positions[i - 1] goes to logger slot i, so slots 1 to 5 get longitude and latitude as
        // text, and slot 0 is left as it was.
        s.corr_log[i].longitude = positions[i - 1][0];
        s.corr_log[i].latitude = positions[i - 1][1];
    }
    w_->ribbon()->set_current_index(tab_map);
    // Queued before the click so that the question the GPS button asks takes this answer and
    // declines the web map.
    dialogs.answers.push_back(false); // no web map
    if (auto* gps = w_->findChild<QToolButton*>("bsSkinButtonLabel25"))
        gps->click();
    // Null when no map wiring object exists in the window. open_blank_map then returns null, as
    // its callers expect.
    auto* mw = w_->findChild<MapWiring*>("map_wiring");
    return mw ? mw->page() : nullptr;
}

QString DemoWindow::sim_line(const QString& prefix) const {
    // An empty QString when the simulator never printed a line with this prefix.
    return lines_.value(prefix);
}

void DemoWindow::stop_sim() {
    if (sim_.state() == QProcess::NotRunning)
        return;
    // Asks the process to end and gives it 3 s. After that it is killed and waited for without a
    // time limit.
    sim_.terminate();
    if (!sim_.waitForFinished(3000)) {
        sim_.kill();
        sim_.waitForFinished();
    }
}

} // namespace pelquor::test
