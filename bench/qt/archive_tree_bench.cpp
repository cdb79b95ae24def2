// The group page with an archive of 60 projects of 50 groups and the open
// group (3,001 groups): how long the archive takes at start (tree built and
// the last group loaded), how much memory it adds, and how long "Folder"
// (show_tree) takes, against the same page on an archive of one group.
// Memory is what the process holds after the start beyond what it held
// before the page was made. Runs under QT_QPA_PLATFORM=offscreen; built in a
// build with the UI (cmake --build build --target bench_archive_tree).
#include "base/files.h"
#include "groups/ui/group_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

std::string group_text(const std::string& comment) {
    std::string t = "[comm]\r\ncomment=" + comment +
                    "\r\nmeas_mode=1\r\ncount=5\r\nstart=22\r\nstop=23\r\nrange_mode=0\r\n"
                    "c_mode=1\r\npipes_count=4\r\nsync_time=1765650000\r\n";
    for (int n = 1; n <= 5; ++n)
        t += "[log" + std::to_string(n) + "]\r\nID=" + std::to_string(4100 + n) + "\r\ncomment=L" +
             std::to_string(n) + "\r\nx_c=" + std::to_string(60 * n) +
             "\r\ny_c=90\r\nlongitude=8.5\r\nlatitude=47.3\r\nfile_name=\r\ntimer=0\r\n"
             "min_level=0\r\nmin_frequency=0\r\n";
    for (int p = 1; p <= 4; ++p)
        t += "[pipe" + std::to_string(p) + "]\r\nlo1=" + std::to_string(p) +
             "\r\nlo2=" + std::to_string(p + 1) +
             "\r\nsections=1\r\nlength1=120\r\nmaterial1=Cast iron\r\ndiameter1=150\r\n"
             "velocity1=1200\r\n";
    return t;
}

void write(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    std::ofstream(folder / "corr_grp.ini", std::ios::binary) << group_text(name);
}

long rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct Figures {
    double start_ms = 0, folder_ms = 0, search_ms = 0;
    long kib = 0;
    int rows = 0;
};

Figures measure(const fs::path& home, int projects, int per_project) {
    fs::remove_all(home);
    const fs::path data = home / "data";
    for (int p = 1; p <= projects; ++p)
        for (int k = 1; k <= per_project; ++k) {
            char project[32], name[32];
            std::snprintf(project, sizeof project, "Town %02d", p);
            std::snprintf(name, sizeof name, "Street %02d-%02d", p, k);
            write(data / "Pelquor" / project / name, name);
        }
    write(data / "Pelquor" / "Town 30" / "Mill Lane", "Mill Lane");

    GroupState g;
    Settings settings;
    settings.data_dir = with_separator(data.string());
    LangTexts texts;
    ScriptedDialogs dialogs;
    Figures f;
    const long before = rss_kib();
    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<GroupPage>(g, settings, texts, dialogs, nullptr);
    page->resize(1280, 760);
    page->show();
    page->setup_tree_structure();
    page->recall_last_node("Mill Lane");
    QApplication::processEvents();
    f.start_ms = t.nsecsElapsed() / 1e6;
    f.kib = rss_kib() - before;
    const int runs = 5;
    t.restart();
    for (int i = 0; i < runs; ++i) {
        page->show_tree();
        QApplication::processEvents();
    }
    f.folder_ms = t.nsecsElapsed() / 1e6 / runs;
    auto* view = page->findChild<QTreeWidget*>("bsSkinTreeView1");
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        bool shown = true;
        for (QTreeWidgetItem* p = (*it)->parent(); p && shown; p = p->parent())
            shown = p->isExpanded();
        f.rows += shown;
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const fs::path home = fs::temp_directory_path() / "pelquor_archive_tree_bench";
    // Each archive in a process of its own, so that memory one run freed
    // does not hide what the other takes.
    if (argc > 1) {
        const bool large = std::string(argv[1]) == "large";
        const Figures f = measure(home, large ? 60 : 0, large ? 50 : 0);
        if (!std::getenv("KEEP"))
            fs::remove_all(home);
        std::printf("%6d  %8.1f  %10ld  %9.1f  %10d\n", large ? 3001 : 1, f.start_ms, f.kib,
                    f.folder_ms, f.rows);
        return 0;
    }
    std::printf("archive              groups  start ms  memory KiB  Folder ms  rows shown\n");
    for (const char* which : {"one", "large"}) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {which});
        p.waitForFinished(-1);
        std::printf("%-20s %s", which == std::string("one") ? "one group" : "60 projects x 50",
                    p.readAllStandardOutput().constData());
    }
    return 0;
}
