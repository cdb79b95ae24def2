/*
 * Runs the built programs for end-to-end tests. SimProcess forks the simulator with its socket and
 * log in a fresh temporary folder, waits for the socket to appear, then sets TREVOHID_SIM to
 * identity and socket; its destructor stops the child, unsets the variable and deletes the folder.
 * received() reads the simulator's log, and received_code() filters that by byte 0 and byte 9
 * using byte_at. run_cli runs pelquor-cli through the shell and returns its status, output and
 * error text.
 */
#include "e2e/sim_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace e2e {

std::string bin_dir() {
    const char* d = std::getenv("PELQUOR_BIN_DIR");
    return d ? std::string(d) + "/" : std::string("./");
}

std::string make_temp_folder() {
    char tmpl[] = "/tmp/pelquor-e2e-XXXXXX";
    const char* p = ::mkdtemp(tmpl);
    // An empty string means mkdtemp failed; remove_folder ignores an empty path.
    return p ? std::string(p) : std::string();
}

void remove_folder(const std::string& path) {
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

CliRun run_cli(const std::string& home, const std::string& words) {
    std::string err_file = home + "/stderr.txt";
    // Only home and the error file are quoted here, so words must arrive already shell-quoted.
    std::string cmd =
        bin_dir() + "pelquor-cli --home '" + home + "' " + words + " 2>'" + err_file + "'";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = ::pclose(p);
    // A child ended by a signal gives -1, the same status as a failed popen.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(err_file, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

int byte_at(const std::string& hex, size_t i) {
    // Byte i is the two hex digits at 2i; for example, i = 9 reads characters 18 and 19, and a
    // shorter string gives -1.
    if (2 * i + 2 > hex.size())
        return -1;
    return std::stoi(hex.substr(2 * i, 2), nullptr, 16);
}

SimProcess::SimProcess(std::vector<std::string> options, std::string identity) {
    folder_ = make_temp_folder();
    socket_ = folder_ + "/radio.sock";
    log_ = folder_ + "/sim.log";
    std::vector<std::string> args{bin_dir() + "trevo-radiosim", "--socket", socket_, "--log", log_};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    struct stat st {};
    // Polls up to 200 times at 20 ms, about four seconds in all.
    for (int i = 0; i < 200 && ::stat(socket_.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::stat(socket_.c_str(), &st) != 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Setting -1 makes running() false and keeps the destructor from signalling the reaped
        // pid.
        pid_ = -1;
    }
    std::string entry = identity + ":TR0001:0154@" + socket_;
    ::setenv("TREVOHID_SIM", entry.c_str(), 1);
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("TREVOHID_SIM");
    remove_folder(folder_);
}

std::vector<std::string> SimProcess::received() const {
    std::vector<std::string> out;
    std::ifstream f(log_);
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("rx ", 0) == 0)
            out.push_back(line.substr(3));
    return out;
}

std::vector<std::string> SimProcess::received_code(int code) const {
    std::vector<std::string> out;
    for (const auto& m : received())
        if (m.size() >= 28 && byte_at(m, 0) == 0x20 && byte_at(m, 9) == code)
            out.push_back(m);
    return out;
}

} // namespace e2e
