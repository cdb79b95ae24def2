// trevo-radiosim: the USB radio interface and the loggers of a site, served on
// an AF_UNIX SOCK_SEQPACKET socket in the form TrevoHID's simulated transport
// speaks, with the GPS receiver and the position server beside it.
#include "program/base/shipped.h"
#include "sim/positions.h"
#include "sim/radio_link.h"
#include "sim/site.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace radiosim;

namespace {

// Installed for SIGTERM and SIGINT, which includes the SIGTERM that end_with_parent asks the
// kernel to send; it only calls request_stop.
void on_signal(int) {
    request_stop();
}

// Packet numbers given as "5,7,20-34".
bool parse_ranges(const std::string& text, std::set<int>& out) {
    // Each comma-separated part is one number or a low-high range within 1..255, so "5,7,20-34"
    // inserts 5, 7 and 20 to 34. An empty text, an empty part from a doubled or trailing comma, or
    // a non-number makes stoi throw and returns false. Numbers inserted from earlier parts stay in
    // out.
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t dash = part.find('-');
        try {
            int a = std::stoi(part.substr(0, dash));
            int b = dash == std::string::npos ? a : std::stoi(part.substr(dash + 1));
            if (a < 1 || b < a || b > 255)
                return false;
            for (int k = a; k <= b; ++k)
                out.insert(k);
        } catch (...) {
            return false;
        }
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return true;
}

// Always returns at least one field and keeps empty ones: "1,,2" gives "1", "" and "2", and ""
// gives one empty field.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        size_t c = s.find(sep, pos);
        out.push_back(s.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
        if (c == std::string::npos)
            return out;
        pos = c + 1;
    }
}

// Returns 2 as the exit status for bad arguments; --help subtracts 2 from it to exit with 0.
int usage() {
    std::cerr
        << "usage: trevo-radiosim --socket PATH [--site FILE] [--log FILE] [--ready] [--late MS]\n"
           "       [--silent ID] [--announce ID,ID..] [--drop ID:BLOCK:PACKETS[:TIMES]] "
           "[--no-resend ID:BLOCK:PACKETS]\n"
           "       [--packets ID:BLOCK:COUNT] [--renumber ID:BLOCK:PACKET:NUMBER]\n"
           "       [--unplug-after BLOCKS]\n"
        << radiosim::position_usage
        << "BLOCK is a block number or *; PACKETS a list like 5,7,20-34.\n";
    return 2;
}

// ID:BLOCK:REST...
bool parse_fault(const std::string& text, size_t fields, Fault& f, std::vector<std::string>& rest) {
    // fields is the least number of colon-separated fields, counting ID and BLOCK, and rest gets
    // every field after those two. For example "4:*:5,7:3" gives id 4, block -1 for any block, and
    // rest {"5,7", "3"}.
    auto parts = split(text, ':');
    if (parts.size() < fields)
        return false;
    try {
        f.id = std::stoi(parts[0]);
        f.block = parts[1] == "*" ? -1 : std::stoi(parts[1]);
    } catch (...) {
        return false;
    }
    rest.assign(parts.begin() + 2, parts.end());
    return true;
}

bool start_positions(const Site& site, const std::string& site_path, radiosim::PositionOptions& o,
                     radiosim::PositionServices& services) {
    if (o.site_name.empty()) {
        // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is
        // used; "sites/demo.site" gives the name "demo".
        std::string stem = site_path.substr(site_path.find_last_of('/') + 1);
        o.site_name = stem.substr(0, stem.find('.'));
    }
    std::string error;
    if (!services.start(site, o, error)) {
        std::cerr << "trevo-radiosim: " << error << "\n";
        return false;
    }
    return true;
}

} // namespace

// The simulator ends with the process that started it, however that ends (a
// demo killed by SIGPIPE, a crashed test): no simulator is left listening.
// False when that process is gone already.
static bool end_with_parent() {
    // If the parent died before prctl, this process was already reparented and no death signal
    // will come; a changed getppid is how that case shows up.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    return ::getppid() == parent;
}

int main(int argc, char** argv) {
    Options opt;
    radiosim::PositionOptions positions;
    std::vector<std::string> a(argv + 1, argv + argc);
    for (size_t i = 0; i < a.size(); ++i) {
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= a.size())
                throw std::runtime_error(a[i] + " needs a value");
            return a[++i];
        };
        // Any throw from value, stoi or the checks below prints its message and exits with usage's
        // status 2.
        try {
            const std::string& w = a[i];
            std::vector<std::string> rest;
            Fault f;
            if (w == "--socket")
                opt.socket_path = value();
            else if (w == "--site")
                opt.site_path = value();
            else if (w == "--log")
                opt.log_path = value();
            else if (w == "--ready")
                opt.ready = true;
            else if (w == "--late")
                opt.late_ms = std::stoi(value());
            else if (w == "--silent")
                opt.silent.insert(std::stoi(value()));
            else if (w == "--announce") {
                for (const auto& id : split(value(), ','))
                    opt.announce.insert(std::stoi(id));
            } else if (w == "--drop" || w == "--no-resend") {
                // Needs at least ID:BLOCK:PACKETS. An optional fourth field sets times, and any
                // further fields are ignored.
                if (!parse_fault(value(), 3, f, rest) || !parse_ranges(rest[0], f.packets))
                    throw std::runtime_error("bad " + w + " " + a[i]);
                if (rest.size() > 1)
                    f.times = std::stoi(rest[1]);
                (w == "--drop" ? opt.drops : opt.no_resend).push_back(f);
            } else if (w == "--packets") {
                if (!parse_fault(value(), 3, f, rest))
                    throw std::runtime_error("bad --packets " + a[i]);
                f.value = std::stoi(rest[0]);
                if (f.value < 0 || f.value > 255)
                    throw std::runtime_error("--packets count is 0..255");
                opt.packet_counts.push_back(f);
            } else if (w == "--renumber") {
                // Takes the form ID:BLOCK:PACKET:NUMBER, where rest[0] is the packet to renumber
                // and rest[1] its new number.
                if (!parse_fault(value(), 4, f, rest))
                    throw std::runtime_error("bad --renumber " + a[i]);
                f.target = std::stoi(rest[0]);
                f.value = std::stoi(rest[1]);
                if (f.value < 0 || f.value > 255)
                    throw std::runtime_error("--renumber number is 0..255");
                opt.renumbers.push_back(f);
            } else if (w == "--unplug-after") {
                opt.unplug_after = std::stoi(value());
                if (opt.unplug_after < 1)
                    throw std::runtime_error("--unplug-after is 1 or more blocks");
            } else if (radiosim::take_position_option(a, i, positions)) {
            } else if (w == "--help" || w == "-h") {
                return usage() - 2;
            } else {
                std::cerr << "trevo-radiosim: unknown option " << w << "\n";
                return usage();
            }
        } catch (const std::exception& e) {
            std::cerr << "trevo-radiosim: " << e.what() << "\n";
            return usage();
        }
    }
    if (opt.socket_path.empty())
        return usage();
    if (opt.site_path.empty())
        opt.site_path =
            pelquor::shipped_folder(pelquor::executable_folder(), "sites") + "sites/demo.site";
    Site site;
    std::string error;
    if (!load_site(opt.site_path, site, error)) {
        std::cerr << "trevo-radiosim: " << error << "\n";
        return 1;
    }
    // The handlers are in place before end_with_parent, so the parent-death SIGTERM also reaches
    // on_signal. SIGPIPE is ignored so that a write to a closed peer fails with an error instead
    // of ending the process.
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    // The parent is gone already: exit with 0 before serving anything.
    if (!end_with_parent())
        return 0;
    // Declared before sim, so it is destroyed after sim. Its destructor stops the GPS and HTTP
    // threads once sim.run has returned.
    radiosim::PositionServices position_services;
    if (!start_positions(site, opt.site_path, positions, position_services))
        return 1;
    // site and opt are moved in and not used after this.
    Simulator sim(std::move(site), std::move(opt));
    return sim.run();
}
