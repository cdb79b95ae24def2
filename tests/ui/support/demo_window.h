// The demo site in the window as a crew meets it: trevo-radiosim playing the
// radio interface and the loggers of the shipped demo site, a documents
// folder made by `pelquor-cli demo-home`, and the main window with all its
// wiring, started as the start form's OK starts it, with scripted dialogs.
#pragma once

#include "app/main_window.h"
#include "app/wiring.h"
#include "base/seams.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace pelquor {
class MapPage;
}

namespace pelquor::test {

// Red pixels (the drop, an arrow) within r of img.
int count_red(const QImage& img, QRect r);

class DemoWindow {
  public:
    struct Options {
        QStringList sim_options; // beyond --socket and --site; %HOME% is the home folder
        QStringList sim_lines;   // prefixes of lines to wait for ("gps ")
        std::function<void(DemoWindow&)> configure; // after FormCreate, before the wiring
        std::function<void(DemoWindow&)> before_ok; // after the wiring, before the start form's OK
        QSize size{1280, 800};
        bool show = true;
    };

    DemoWindow() = default;
    ~DemoWindow();
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;

    // Starts it all; false with error() when a step failed.
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    const QString& error() const { return error_; }

    // Program, Read and Correlate from the ribbon, as the crew does.
    void program_read_correlate();
    // The rest of the line the simulator printed after prefix ("" if none).
    QString sim_line(const QString& prefix) const;
    void stop_sim();
    // The loggers at their places as a GPS receiver gives them (Mill Lane
    // runs east), the map tab, and GPS without the web map: the blank sheet
    // around them. The map page, or null when it is missing.
    MapPage* open_blank_map();

    TForm1& window() { return *w_; }
    ProgramWiring& wiring() { return *wiring_; }
    QString home() const { return home_.path(); }
    QString bin() const { return bin_; }

    ScriptedDialogs dialogs;
    TextProgress progress;

  private:
    QString bin_, error_;
    QTemporaryDir home_;
    QProcess sim_;
    QMap<QString, QString> lines_;
    std::unique_ptr<TForm1> w_;
    std::unique_ptr<ProgramWiring> wiring_;
    bool fail(const QString& why);
};

} // namespace pelquor::test
