#include "ui/support/demo_window.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace pelquor::test {

DemoWindow::~DemoWindow() {
    // The window goes before the simulator it may still be talking to.
    wiring_.reset();
    w_.reset();
    stop_sim();
}

bool DemoWindow::fail(const QString& why) {
    error_ = why;
    return false;
}

bool DemoWindow::start(const Options& o) {
    bin_ = qEnvironmentVariable("PELQUOR_BIN_DIR");
    if (!home_.isValid())
        return fail("no temporary folder");
    const QString sock = home_.path() + "/radio.sock";
    QStringList args{"--socket", sock, "--site", bin_ + "/sites/demo.site"};
    for (QString a : o.sim_options)
        args << a.replace("%HOME%", home_.path());
    sim_.start(bin_ + "/trevo-radiosim", args);
    if (!sim_.waitForStarted())
        return fail("trevo-radiosim did not start: " + sim_.errorString());
    QElapsedTimer t;
    t.start();
    auto all_lines_seen = [&] {
        for (const QString& p : o.sim_lines)
            if (!lines_.contains(p))
                return false;
        return true;
    };
    while (t.elapsed() < 10000 && (!QFile::exists(sock) || !all_lines_seen())) {
        sim_.waitForReadyRead(50);
        while (sim_.canReadLine()) {
            const QString line = QString::fromUtf8(sim_.readLine()).trimmed();
            for (const QString& p : o.sim_lines)
                if (line.startsWith(p))
                    lines_[p] = line.mid(p.size());
        }
    }
    if (!QFile::exists(sock) || !all_lines_seen())
        return fail("trevo-radiosim did not come up on " + sock);
    if (QProcess::execute(bin_ + "/pelquor-cli", {"demo-home", home_.path()}) != 0)
        return fail("pelquor-cli demo-home failed");
    qputenv("TREVOPELQUOR_HOME", home_.path().toUtf8());
    qputenv("TREVOHID_SIM", ("2047:ffeb:TRTEST:0154@" + sock).toUtf8());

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

QString DemoWindow::sim_line(const QString& prefix) const {
    return lines_.value(prefix);
}

void DemoWindow::stop_sim() {
    if (sim_.state() == QProcess::NotRunning)
        return;
    sim_.terminate();
    if (!sim_.waitForFinished(3000)) {
        sim_.kill();
        sim_.waitForFinished();
    }
}

} // namespace pelquor::test
