// pelquor-cli radio commands: program, reset, read, status, pinpoint, detect,
// firmware, and demo (the whole measurement on the simulated interface). They
// run the program's own radio operations; the progress texts of its pop-up
// go to standard error, one per line.
#include "analysis/all_pairs.h"
#include "analysis/levels.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/language.h"
#include "base/settings.h"
#include "cli/cli.h"
#include "cli/json_out.h"
#include "groups/group_file.h"
#include "radio/download.h"
#include "radio/firmware.h"
#include "radio/logger_ops.h"
#include "radio/pinpoint.h"
#include "recordings/measurement.h"
#include "sim/site.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

namespace pelquor::cli {

namespace {

using json = nlohmann::ordered_json;

// Dialogs of a command: messages and errors to standard error, the command
// itself stands for the OK of its confirmation, questions get the policy.
class CliDialogs : public Dialogs {
  public:
    // Off by default; read sets it from --remove-empty.
    bool answer_questions = false;
    // Every message and error text, in order; the logger firmware command reports the last one.
    std::vector<std::string> messages;
    void message(const std::string& text) override {
        messages.push_back(text);
        std::cerr << text << "\n";
    }
    void error(const std::string& text) override {
        messages.push_back(text);
        std::cerr << text << "\n";
    }
    bool question(const std::string& text) override {
        std::cerr << text << " " << (answer_questions ? "yes" : "no") << "\n";
        return answer_questions;
    }
    bool confirm(const std::string&) override { return true; }
    // Text input and file choice never return a value.
    std::optional<std::string> input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> open_file(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
};

// The state objects the program owns, for one radio command.
struct RadioSession {
    Settings settings;
    LangTexts texts;
    GroupState g;
    std::unique_ptr<RadioState> radio = std::make_unique<RadioState>();
    CliDialogs dialogs;
    TextProgress progress;
    SystemClock clock;
    std::string data_folder, tree_path;
    std::unique_ptr<RadioContext> ctx;

    // The settings and language are loaded before ctx is built. ctx refers to radio, g, texts,
    // dialogs, progress and clock, which are declared before it and so outlive it. Its data folder
    // stays empty until use_group_folder.
    explicit RadioSession(const Args& a) {
        Folders f = make_folders(a.home, a.shipped_config);
        load_ini(settings, f);
        std::string language = settings.language;
        load_language(texts, a.config, language);
        progress.echo_stderr = true;
        ctx.reset(new RadioContext{*radio, g, texts, dialogs, progress, clock, "", {}});
    }

    // The group of folder dir, loaded as the program does, saved write-through.
    bool open_group(const std::string& dir) {
        // A missing group file prints the message and leaves the hooks unset.
        split_group_dir(dir, data_folder, tree_path);
        if (load_logger_set(g, data_folder, tree_path) != LoadResult::loaded) {
            std::cerr << "No group file " << group_folder(data_folder, tree_path) + group_file_name
                      << "\n";
            return false;
        }
        use_group_folder();
        return true;
    }

    void use_group_folder() {
        // The save hook writes the group at once. Here only SaveResult::failed counts as an error;
        // any other result is taken as saved.
        ctx->data_folder = data_folder;
        ctx->hooks.save_group = [this] {
            std::string error;
            if (corr_log_set_save_ini(g, data_folder, &error) == SaveResult::failed) {
                std::cerr << error << "\n";
                return false;
            }
            return true;
        };
        // The reload hook reads the group back from disk and ignores the load result.
        ctx->hooks.reload_group = [this] { load_logger_set(g, data_folder, tree_path); };
    }
};

json loggers_json(const GroupState& g) {
    json out = json::array();
    const auto& s = g.corr_log_set;
    // Slots stop at max_loggers even if count is larger.
    for (int n = 1; n <= s.count && n <= max_loggers; ++n) {
        json o;
        o["slot"] = n;
        o["ID"] = s.corr_log[n].ID;
        o["timer"] = s.corr_log[n].timer;
        o["read_time"] = s.corr_log[n].read_time;
        out.push_back(o);
    }
    return out;
}

json program_json(const RadioSession& s, bool ok) {
    json j;
    j["ok"] = ok;
    j["failure"] = s.radio->failure;
    j["prog_failed"] = s.radio->prog_failed;
    j["meas_mode"] = s.g.corr_log_set.meas_mode;
    j["radio_days"] = s.g.corr_log_set.radio_days;
    j["sync_time"] = s.g.corr_log_set.sync_time;
    j["loggers"] = loggers_json(s.g);
    return j;
}

// program and reset: one operation on the group's loggers, the group saved.
int group_operation(const Args& a, bool (*op)(RadioContext&), const char* failure) {
    const std::string dir = a.arg(0, "DIR");
    return guarded([&] {
        RadioSession s(a);
        if (!s.open_group(dir))
            return exit_failed;
        bool ok = op(*s.ctx);
        std::cout << program_json(s, ok).dump(2) << "\n";
        if (!ok)
            std::cerr << failure << "\n";
        return ok ? exit_ok : exit_failed;
    });
}

int program_cmd(const Args& a) {
    return group_operation(a, logger_programmieren, "programming failed");
}
int reset_cmd(const Args& a) {
    return group_operation(a, reset_loggers, "reset failed");
}

// Recordings of each logger on disk.
json recordings_json(const RadioSession& s, int& found, int& total) {
    const auto& set = s.g.corr_log_set;
    std::string folder = group_folder(s.data_folder, s.tree_path);
    json out = json::array();
    found = 0;
    // total is count times max_blocks; with 3 loggers that is 3 * max_blocks.
    total = set.count * max_blocks;
    for (int n = 1; n <= set.count && n <= max_loggers; ++n) {
        json blocks = json::array();
        for (int j = 1; j <= max_blocks; ++j) {
            // The block position j is mapped to the block number used in the file name by the
            // group's measuring mode. Only complete recordings count towards found.
            int b = block_number_of(set.meas_mode, j);
            if (recording_is_complete(folder + recording_file_name(set.corr_log[n].ID, b))) {
                blocks.push_back(b);
                ++found;
            }
        }
        json o;
        o["slot"] = n;
        o["ID"] = set.corr_log[n].ID;
        o["blocks"] = blocks;
        out.push_back(o);
    }
    return out;
}

int read_cmd(const Args& a) {
    const std::string dir = a.arg(0, "DIR");
    return guarded([&] {
        RadioSession s(a);
        // This is set before anything runs, so every question asked during the read gets the
        // flag's answer.
        s.dialogs.answer_questions = a.flag("--remove-empty");
        if (!s.open_group(dir))
            return exit_failed;
        bool ok = read_group(*s.ctx);
        int found = 0, total = 0;
        json j;
        // read_group holds the verdict: the interface stayed, nine in ten
        // recordings came and the group was saved.
        j["ok"] = ok;
        j["failure"] = s.radio->failure;
        j["read_time"] = s.g.corr_log_set.read_time;
        j["sample_rate"] = s.g.sample_rate;
        j["recordings"] = recordings_json(s, found, total);
        j["found"] = found;
        j["total"] = total;
        j["loggers"] = loggers_json(s.g);
        std::cout << j.dump(2) << "\n";
        // With no failure text, the only reason left is missing recordings, so the count is
        // printed.
        if (!ok && s.radio->failure.empty())
            std::cerr << "only " << found << " of " << total << " recordings\n";
        return ok ? exit_ok : exit_failed;
    });
}

bool family_option(const Args& a) {
    auto f = a.option("--family");
    // --family is required; "corr" gives true and "vellmar" gives false.
    if (!f)
        throw UsageError{"--family corr|vellmar is needed"};
    if (*f == "corr")
        return true;
    if (*f == "vellmar")
        return false;
    throw UsageError{"--family is corr or vellmar, not '" + *f + "'"};
}

int status_cmd(const Args& a) {
    const std::string id = a.arg(0, "ID");
    bool corr = family_option(a);
    long long n = 0;
    // The ID must parse as 1 to 65535; the original text is what gets passed on.
    if (!parse_int(id, n) || n < 1 || n > 0xFFFF)
        throw UsageError{"ID is a logger ID 1..65535, not '" + id + "'"};
    RadioSession s(a);
    // A non-zero result means no usable interface, so nothing is sent.
    if (check_radio_interface(*s.ctx) != 0) {
        std::cerr << interface_problem_text(*s.radio, s.texts) << "\n";
        std::cerr << "no radio interface\n";
        return exit_failed;
    }
    auto lines = read_logger_config(*s.ctx, corr, id);
    std::cout << json(lines).dump(2) << "\n";
    // Success needs the last line to read exactly "Communication finished!"; no lines at all also
    // fails.
    if (lines.empty() || lines.back() != "Communication finished!") {
        std::cerr << "No communication to ID " << n << "\n";
        return exit_failed;
    }
    return exit_ok;
}

int positive_option(const Args& a, const char* name, int def, int max) {
    // An absent option gives def; a present one must lie in 1..max, so "--ticks 0" is a usage
    // error.
    auto v = a.option(name);
    if (!v)
        return def;
    long long n = 0;
    if (!parse_int(*v, n) || n < 1 || n > max)
        throw UsageError{std::string(name) + " is a whole number 1.." + std::to_string(max)};
    return static_cast<int>(n);
}

int pinpoint_cmd(const Args& a) {
    const std::string dir = a.arg(0, "DIR");
    int ticks = positive_option(a, "--ticks", 90, 100000);
    return guarded([&] {
        RadioSession s(a);
        if (!s.open_group(dir))
            return exit_failed;
        PinpointState ps;
        // If pinpointing cannot start, nothing is printed.
        if (!start_pinpoint(*s.ctx, ps, ticks))
            return exit_failed;
        // The loop polls every 700 ms until pinpoint_tick returns false, and stop_pinpoint always
        // runs after it.
        while (pinpoint_tick(*s.ctx, ps))
            s.progress.wait_ms(700);
        stop_pinpoint(*s.ctx, ps);
        json out;
        json loggers = json::array();
        const auto& set = s.g.corr_log_set;
        for (int n = 1; n <= set.count && n <= max_loggers; ++n) {
            const auto& l = set.corr_log[n];
            json o;
            o["slot"] = n;
            o["ID"] = l.ID;
            o["level"] = l.level;
            o["frequency"] = l.frequency;
            o["esa"] = l.esa;
            o["color"] = l.color;
            o["min_level"] = l.min_level;
            o["min_frequency"] = l.min_frequency;
            o["min_esa"] = l.min_esa;
            o["min_color"] = l.min_color;
            loggers.push_back(o);
        }
        out["loggers"] = loggers;
        out["marked_slot"] = ps.marker_slot;
        // marker_slot indexes the logger array directly to give the marked ID.
        out["marked_ID"] = set.corr_log[ps.marker_slot].ID;
        std::cout << out.dump(2) << "\n";
        return exit_ok;
    });
}

int detect_cmd(const Args& a) {
    int seconds = positive_option(a, "--seconds", 10, 3600);
    RadioSession s(a);
    if (check_radio_interface(*s.ctx) != 0) {
        std::cerr << interface_problem_text(*s.radio, s.texts) << "\n";
        return exit_failed;
    }
    start_logger_listening(*s.ctx);
    std::vector<uint32_t> heard;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The loop polls without a pause until the deadline. An address of 0 means nothing was heard;
    // repeats are dropped and the first-heard order is kept.
    while (std::chrono::steady_clock::now() < end) {
        uint32_t address = read_logger_announcement(*s.ctx);
        if (address > 0 && std::find(heard.begin(), heard.end(), address) == heard.end()) {
            heard.push_back(address);
            std::cerr << "heard " << address << "\n";
        }
    }
    stop_logger_listening(*s.ctx);
    json out = json::array();
    for (uint32_t address : heard) {
        json o;
        o["address"] = address;
        // The high 16 bits give the family and the low 16 bits the ID; 131095 (2 << 16 | 23) gives
        // family 2, ID 23.
        o["family"] = address >> 16;
        o["ID"] = address & 0xFFFF;
        out.push_back(o);
    }
    std::cout << out.dump(2) << "\n";
    return exit_ok;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>& out) {
    std::string content, error;
    if (!read_file(path, content, &error)) {
        std::cerr << path << ": " << error << "\n";
        return false;
    }
    // The file's bytes are copied unchanged into the byte vector.
    out.assign(content.begin(), content.end());
    return true;
}

int firmware_logger_cmd(const Args& a) {
    const std::string id = a.arg(0, "ID");
    const std::string file = a.arg(1, "FILE");
    bool corr = family_option(a);
    RadioSession s(a);
    std::vector<uint8_t> data;
    if (!read_bytes(file, data))
        return exit_failed;
    // The identity of the interface, as the start-up screen finds it.
    check_radio_interface(*s.ctx);
    // The --family flag picks the device family before the update starts.
    s.radio->single_dev_type = corr ? family_corr : family_vellmar;
    FirmwareWait fw;
    if (!update_logger_firmware(*s.ctx, fw, id, data))
        return exit_failed;
    FirmwareTick t = FirmwareTick::waiting;
    // The loop polls every 500 ms while the tick says waiting; any other value ends it, and only
    // finished counts as success.
    while (t == FirmwareTick::waiting) {
        t = fw_update_check_timer(*s.ctx, fw);
        if (t == FirmwareTick::waiting)
            s.progress.wait_ms(500);
    }
    json out;
    // The page count is worked out again from the file size for the report.
    out["pages"] = firmware_pages(data.size()).pages();
    out["failed_tries"] = fw.page_failures;
    out["result"] = t == FirmwareTick::finished ? "finished" : "failed";
    out["message"] = s.dialogs.messages.empty() ? "" : s.dialogs.messages.back();
    std::cout << out.dump(2) << "\n";
    return t == FirmwareTick::finished ? exit_ok : exit_failed;
}

int firmware_interface_cmd(const Args& a) {
    const std::string file = a.arg(0, "FILE");
    RadioSession s(a);
    std::vector<uint8_t> data;
    if (!read_bytes(file, data))
        return exit_failed;
    check_radio_interface(*s.ctx);
    bool complete = false;
    // The return value is the number of pages sent; whether the update completed comes back
    // through the pointer.
    int pages = update_interface_firmware(*s.ctx, data, &complete);
    json out;
    out["pages"] = pages;
    out["ok"] = complete;
    std::cout << out.dump(2) << "\n";
    return complete ? exit_ok : exit_failed;
}

// --- demo -------------------------------------------------------------------

// trevo-radiosim on a socket in folder, stopped again on destruction.
class Simulator {
  public:
    // Starts the simulator as a child process that listens on a socket inside folder, and waits
    // until that socket exists.
    Simulator(const std::string& exe, const std::string& site, const std::string& folder) {
        socket_ = folder + "radio.sock";
        std::vector<std::string> args{exe, "--socket", socket_, "--site", site};
        // If fork fails, pid_ is -1, the wait below skips the process check, and ok_ ends up
        // false.
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            // argv points into the strings of args, which stay alive until execv replaces the
            // child.
            for (auto& x : args)
                argv.push_back(x.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        struct stat st {};
        // The parent waits up to 250 × 20 ms = 5 s for the socket. A child that has already exited
        // sets pid_ to -1 and ends the wait.
        for (int i = 0; i < 250 && ::stat(socket_.c_str(), &st) != 0; ++i) {
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // ok_ needs both a running child and an existing socket.
        ok_ = pid_ > 0 && ::stat(socket_.c_str(), &st) == 0;
    }
    ~Simulator() {
        // SIGTERM is followed by waitpid, so the child is reaped before the folder can be deleted.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }
    const std::string& socket() const { return socket_; }

  private:
    int pid_ = -1;
    bool ok_ = false;
    std::string socket_;
};

// The demo group: the site's loggers in order, its pipes with their sections,
// instant measuring.
void make_demo_group(GroupState& g, const radiosim::Site& site, const std::string& tree_path) {
    // The site's loggers fill slots 1 to n in site order, and the pipe ends are turned into those
    // slots with slot_of. The group's family comes from the first logger, so the site needs at
    // least one.
    corr_log_set_init(g);
    auto& s = g.corr_log_set;
    s.tree_path = tree_path;
    s.comment = site.name;
    s.dev_type = site.loggers.front().family;
    s.range_mode = site.range_mode;
    // The range item is range_mode halved with integer division: range_mode 5 gives item 2.
    g.rg_range_item = s.range_mode / 2;
    g.sample_rate = sample_rate_of_range(s.range_mode);
    s.meas_mode = 2;
    s.meas_delta = 60;
    s.interval = 30;
    s.blocks = 10;
    s.count = static_cast<int32_t>(site.loggers.size());
    for (int n = 1; n <= s.count; ++n) {
        s.corr_log[n].ID = site.loggers[static_cast<size_t>(n - 1)].id;
        s.corr_log[n].comment = site.loggers[static_cast<size_t>(n - 1)].comment;
    }
    s.pipes_count = static_cast<int32_t>(site.pipes.size());
    for (int i = 1; i <= s.pipes_count; ++i) {
        const auto& sp = site.pipes[static_cast<size_t>(i - 1)];
        auto& p = s.pipes[i];
        p.log1 = site.slot_of(sp.from);
        p.log2 = site.slot_of(sp.to);
        p.sections = static_cast<int32_t>(sp.sections.size());
        p.length = static_cast<float>(sp.length());
        for (int k = 1; k <= p.sections; ++k) {
            const auto& ss = sp.sections[static_cast<size_t>(k - 1)];
            auto& sec = p.pipe[k];
            sec.length = static_cast<float>(ss.length);
            sec.material = ss.material;
            sec.diameter = ss.diameter;
            // Velocities are rounded to the nearest whole number: 1234.6 becomes 1235.
            sec.vel = static_cast<int32_t>(std::lround(ss.velocity));
            sec.man = true;
        }
    }
    // The group is marked as loaded, so later code treats it as an open group.
    g.group_not_loaded = false;
}

int run_demo(const Args& a, const radiosim::Site& site, const std::string& root);

std::string step_line(const char* step, bool ok) {
    // For example, ("read", true) gives "demo: read ok".
    return std::string("demo: ") + step + (ok ? " ok" : " failed");
}

int demo_cmd(const Args& a) {
    // Without --site, the demo site from the shipped sites folder is used.
    std::string site_path = a.option("--site").value_or(a.sites + "demo.site");
    radiosim::Site site;
    std::string error;
    if (!radiosim::load_site(site_path, site, error)) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    // A demo home of its own: the real archive is never touched.
    std::string root;
    bool keep = false;
    if (auto k = a.option("--keep")) {
        root = with_separator(*k);
        keep = true;
        if (!create_folder(root, &error)) {
            std::cerr << root << ": " << error << "\n";
            return exit_failed;
        }
    } else {
        // mkdtemp fills in the XXXXXX part of tmpl and returns the folder it created.
        char tmpl[] = "/tmp/pelquor-demo-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) {
            std::cerr << "cannot make a temporary folder\n";
            return exit_failed;
        }
        root = with_separator(made);
    }
    // result stays exit_failed if the simulator never starts.
    int result = exit_failed;
    {
        // The inner scope ends the Simulator, stopping the child, before the folder that holds its
        // socket is deleted.
        Simulator sim(a.exe_dir + "trevo-radiosim", site_path, root);
        if (!sim.ok()) {
            std::cerr << "trevo-radiosim did not start\n";
        } else {
            // The environment entry carries the simulator's socket path after a fixed prefix. It
            // is set only around run_demo and removed afterwards.
            std::string entry = "2047:ffeb:TRDEMO:0154@" + sim.socket();
            ::setenv("TREVOHID_SIM", entry.c_str(), 1);
            result = guarded([&] { return run_demo(a, site, root); });
            ::unsetenv("TREVOHID_SIM");
        }
    }
    if (!keep)
        delete_folder(root.substr(0, root.size() - 1));
    return result;
}

// The measurement itself, once the simulator runs.
int run_demo(const Args& a, const radiosim::Site& site, const std::string& root) {
    // The copied arguments point home into the demo root. The config comes from the new home when
    // it has one, and otherwise from the caller's.
    Args home_args = a;
    home_args.home = root + "home";
    Folders folders = make_folders(home_args.home, a.shipped_config);
    std::string error;
    if (!setup_folders(folders, &error)) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    home_args.config = folder_exists(folders.config) ? folders.config : a.config;
    RadioSession s(home_args);
    s.data_folder = folders.default_data;
    s.tree_path = "Pelquor/Demo";
    make_demo_group(s.g, site, s.tree_path);
    if (!create_folder(group_folder(s.data_folder, s.tree_path), &error)) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    // The save hooks must point at the demo folder before the group is first saved and before
    // programming saves it again.
    s.use_group_folder();
    if (corr_log_set_save_ini(s.g, s.data_folder, &error) != SaveResult::written) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    json out;
    out["site"] = site.name;
    out["group"] = group_folder(s.data_folder, s.tree_path);

    // The steps run in order: program, read, correlate. A failed step prints the JSON gathered so
    // far and stops.
    bool programmed = logger_programmieren(*s.ctx);
    std::cerr << step_line("program and synchronise", programmed) << "\n";
    out["programmed"] = programmed;
    if (!programmed) {
        std::cout << out.dump(2) << "\n";
        return exit_failed;
    }
    bool read = read_group(*s.ctx);
    int found = 0, total = 0;
    recordings_json(s, found, total);
    // The read line says ok only when every recording arrived, but correlation still goes on with
    // at least one.
    std::cerr << step_line("read", read && found == total) << "\n";
    out["recordings"] = found;
    out["recordings_expected"] = total;
    if (!read || found == 0) {
        std::cout << out.dump(2) << "\n";
        return exit_failed;
    }

    // Correlate as the program does: load with the level analysis, run all pairs.
    GroupState g;
    auto cs = std::make_unique<CorrelationState>();
    PipeState p;
    AllPairsState run;
    UnitState units;
    apply_unit_texts(units, s.settings.m_unit);
    p.tolerance = s.settings.tolerance;
    const std::string folder = group_folder(s.data_folder, s.tree_path);
    LoadHooks hooks;
    hooks.level_analysis = [&](const std::string& f) {
        audio_analysis(*cs, g, f);
        for (int n = 1; n <= g.corr_log_set.count; ++n)
            display_wave(*cs, g, f, n);
    };
    // The load result is not checked; a group that did not load gives no pairs.
    load_logger_set(g, s.data_folder, s.tree_path, hooks);
    RunEnv env{g, *cs, p, run, units, s.texts, folder, s.settings.m_unit == 1, {}};
    std::string message = correlate_all(env);
    if (!message.empty())
        std::cerr << message << "\n";
    std::cerr << "demo: correlate ok\n";

    json pairs = json::array();
    const auto& set = g.corr_log_set;
    // site.leak.pipe is 1-based, hence the minus one.
    const auto& leak_pipe = site.pipes[static_cast<size_t>(site.leak.pipe - 1)];
    for (int r = 1; r < run.corr_index; ++r) {
        const Tcorr_comb& c = g.corr_comb[r];
        const PairRun& pr = run.runs[r];
        // Pairs with no pipe between their loggers are left out of the comparison.
        if (pr.pipe == PipeKind::none)
            continue;
        int32_t ida = set.corr_log[c.lo1_index].ID, idb = set.corr_log[c.lo2_index].ID;
        radiosim::TruePosition truth = radiosim::true_leak_position(site, ida, idb);
        json o;
        o["id_a"] = ida;
        o["id_b"] = idb;
        o["pipe"] = pr.pipe == PipeKind::direct ? "direct" : "chain";
        o["total_distance"] = single_json(c.total_distance);
        o["located"] = single_json(c.distance_a);
        o["located_string"] = c.distance_a_string;
        o["pos_status"] = pr.pos_status;
        o["qf"] = c.qf;
        o["q"] = single_json(pr.q);
        o["true_distance"] = std::round(truth.distance * 100) / 100;
        o["leak_between"] = truth.on_path;
        double err = std::fabs(c.distance_a - truth.distance);
        o["error"] = std::round(err * 100) / 100;
        // The error is given as a percent with two decimals: located 42.5, true 40 and total 100
        // give an error of 2.5 and 2.5 percent. A zero total gives 0.
        o["error_percent"] = truth.total > 0 ? std::round(err / truth.total * 10000) / 100 : 0.0;
        pairs.push_back(o);
        std::cerr << "demo: " << ida << "-" << idb << " located " << c.distance_a_string << " true "
                  << truth.distance << (truth.on_path ? "" : " (leak not between)") << "\n";
    }
    json leak;
    leak["pipe"] = site.leak.pipe;
    leak["from"] = leak_pipe.from;
    leak["to"] = leak_pipe.to;
    leak["distance"] = site.leak.distance;
    out["true_leak"] = leak;
    out["sample_rate"] = g.sample_rate;
    out["pairs"] = pairs;
    std::cout << out.dump(2) << "\n";
    return exit_ok;
}

// A documents folder for the program's demo: the site's group, not yet
// measured, as the group opened at start; a folder that holds one stays.
int demo_home_cmd(const Args& a) {
    const std::string home = a.arg(0, "HOME");
    std::string site_path = a.option("--site").value_or(a.sites + "demo.site");
    radiosim::Site site;
    std::string error;
    if (!radiosim::load_site(site_path, site, error)) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    Folders folders = make_folders(home, a.shipped_config);
    if (!setup_folders(folders, &error)) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    Settings settings;
    // A settings file that fails conversion stops the command with its message.
    try {
        load_ini(settings, folders);
    } catch (const ConversionError& e) {
        std::cerr << e.message << "\n";
        return exit_failed;
    }
    const std::string tree_path = "Pelquor/Demo";
    const std::string folder = group_folder(settings.data_dir, tree_path);
    // An existing group file is left untouched; only a missing one is created.
    if (!file_exists(folder + group_file_name)) {
        GroupState g;
        make_demo_group(g, site, tree_path);
        // Loggers in a ring on the map, as a crew would place them.
        for (int n = 1; n <= g.corr_log_set.count; ++n) {
            // Loggers step 90 units to the right from x 190 and alternate between y 120 (odd
            // slots) and y 260 (even slots).
            g.corr_log_set.corr_log[n].x_c = 100 + 90 * n;
            g.corr_log_set.corr_log[n].y_c = n % 2 ? 120 : 260;
        }
        g.notes = "Demo site: " + site.name;
        if (!create_folder(folder, &error) ||
            corr_log_set_save_ini(g, settings.data_dir, &error) != SaveResult::written) {
            std::cerr << error << "\n";
            return exit_failed;
        }
    }
    // These settings are written to the home's settings file even when the group already existed.
    settings.last_node = "Demo";
    settings.version = program_version;
    if (!save_ini(settings, folders, &error)) {
        std::cerr << error << "\n";
        return exit_failed;
    }
    json out;
    out["home"] = folders.documents;
    out["group"] = folder;
    std::cout << out.dump(2) << "\n";
    return exit_ok;
}

// Each registrar's usage string and value options are what the command table holds for parsing
// that command's arguments.
CommandRegistrar program_reg("program", {"DIR", {}, program_cmd});
CommandRegistrar reset_reg("reset", {"DIR", {}, reset_cmd});
CommandRegistrar read_reg("read", {"DIR [--remove-empty]", {}, read_cmd});
CommandRegistrar status_reg("status", {"ID --family corr|vellmar", {"--family"}, status_cmd});
CommandRegistrar pinpoint_reg("pinpoint", {"DIR [--ticks N]", {"--ticks"}, pinpoint_cmd});
CommandRegistrar detect_reg("detect", {"[--seconds N]", {"--seconds"}, detect_cmd});
CommandRegistrar fw_logger_reg("firmware logger", {"ID FILE --family corr|vellmar",
                                                   {"--family"},
                                                   firmware_logger_cmd});
CommandRegistrar fw_iface_reg("firmware interface", {"FILE", {}, firmware_interface_cmd});
CommandRegistrar demo_reg("demo", {"[--site FILE] [--keep DIR]", {"--site", "--keep"}, demo_cmd});
CommandRegistrar demo_home_reg("demo-home", {"HOME [--site FILE]", {"--site"}, demo_home_cmd});

} // namespace
} // namespace pelquor::cli
