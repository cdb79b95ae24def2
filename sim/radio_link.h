// The simulated radio interface: the loggers of a site behind an AF_UNIX
// SOCK_SEQPACKET socket in the form TrevoHID's simulated transport speaks
// (64-byte reports carrying numbered packets of one message).
#pragma once

#include "sim/clocks.h"
#include "sim/site.h"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace radiosim {

using Bytes = std::vector<uint8_t>;

// Asks a running Simulator::run to return (safe from a signal handler).
void request_stop();

// Milliseconds of a steady clock.
uint64_t now_ms();
// Local time with the fraction of the second.
double local_now_exact();

// A fault aimed at one logger and one block number (-1: every block).
struct Fault {
    int32_t id = 0;
    int block = -1;
    std::set<int> packets;
    int times = -1; // requests affected; -1 every one
    int value = 0;  // announced count, or the new packet number
    int target = 0; // renumber: the packet that gets the new number
    bool matches(int32_t i, int b) const { return id == i && (block < 0 || block == b); }
};

struct LoggerState {
    int mode = 0;
    int range_mode = 0;
    int interval = 30;
    int blocks = 10;
    int meas_delta = 60;
    int start = 0, stop = 0; // hours of the night measurement
    bool synced = false;
    uint32_t sync_time = 0;
    uint64_t sync_real_ms = 0;
    int32_t programmings = 0, synchronisations = 0, audio_blocks = 0, audio_packets = 0;
    std::map<int, int> block_requests; // block number -> requests so far
    int cached_block = -1;
    int cached_range = -1;
    double cached_lead = 0;
    std::vector<std::array<uint8_t, 192>> packets;
    uint32_t block_time = 0;
    bool announce_pending = false;
    uint64_t announce_due = 0;
};

struct Options {
    std::string socket_path;
    std::string site_path;
    std::string log_path;
    bool ready = false;
    int late_ms = 0;
    std::set<int32_t> silent;
    std::set<int32_t> announce; // loggers that announce themselves while listening
    std::vector<Fault> drops, no_resend, packet_counts, renumbers;
    // The interface is pulled out after this many block streams (0: never).
    int unplug_after = 0;
};

class Simulator {
  public:
    Simulator(Site site, Options opt) : site_(std::move(site)), opt_(std::move(opt)) {
        state_.resize(site_.loggers.size());
        start_ms_ = now_ms();
        if (!opt_.log_path.empty())
            log_.open(opt_.log_path, std::ios::app);
    }

    int run();

  private:
    Site site_;
    Options opt_;
    std::vector<LoggerState> state_;
    std::ofstream log_;
    uint64_t start_ms_ = 0;
    int client_ = -1;
    Bytes incoming_;
    bool listening_ = false;
    uint64_t next_announce_ = 0;
    size_t announce_rr_ = 0;
    uint32_t pinpoint_reading_ = 0;
    // The block whose stream the next "start of stream" sends.
    int stream_slot_ = 0;
    int stream_block_ = -1;
    int stream_packets_ = 0;
    std::set<int> stream_drop_;
    int stream_renumber_from_ = 0, stream_renumber_to_ = 0;
    int streams_sent_ = 0;
    bool unplugged_ = false;

    void note(const std::string& line) {
        if (log_) {
            log_ << line << '\n';
            log_.flush();
        }
    }
    static std::string hex(const Bytes& m) {
        std::string s;
        char buf[4];
        for (uint8_t b : m) {
            std::snprintf(buf, sizeof buf, "%02x", b);
            s += buf;
        }
        return s;
    }

    bool send_message(const Bytes& m);
    // Reads one report (or, draining, all waiting ones) of the client.
    void read_client(bool drain);
    void handle_message(const Bytes& m);
    void handle_report(const uint8_t* r, ssize_t n);
    void reply(const Bytes& m) {
        if (opt_.late_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(opt_.late_ms));
        note("tx " + hex(m));
        send_message(m);
    }
    int slot_of_address(uint32_t address) const {
        int32_t id = static_cast<int32_t>(address & 0xFFFF);
        int family = static_cast<int>(address >> 16);
        for (size_t i = 0; i < site_.loggers.size(); ++i)
            if (site_.loggers[i].id == id && site_.loggers[i].family == family)
                return static_cast<int>(i) + 1;
        return 0;
    }
    bool silent(int slot) const { return opt_.silent.count(site_.loggers[slot - 1].id) > 0; }
    uint32_t address_of(int slot) const {
        const auto& l = site_.loggers[static_cast<size_t>(slot - 1)];
        return static_cast<uint32_t>(l.family) * 65536u + static_cast<uint32_t>(l.id);
    }
    // Simulated seconds since the logger's synchronisation (or since start).
    double elapsed(int slot) const {
        const auto& s = state_[static_cast<size_t>(slot - 1)];
        uint64_t from = s.synced ? s.sync_real_ms : start_ms_;
        return static_cast<double>(now_ms() - from) / 1000.0 * site_.time_scale;
    }
    // The logger's clock now, seconds. With read_after the readout comes
    // that long after the synchronisation; otherwise the clock runs with
    // the real time, drifting over the compressed time since then.
    double logger_clock(int slot) const {
        const auto& l = site_.loggers[static_cast<size_t>(slot - 1)];
        const auto& s = state_[static_cast<size_t>(slot - 1)];
        if (s.synced && site_.read_after > 0)
            return s.sync_time + site_.read_after + clock_lead(l, site_.read_after);
        return local_now_exact() + clock_lead(l, elapsed(slot));
    }
    uint32_t logger_seconds(int slot) const { return clock_reading(logger_clock(slot)).seconds; }
    // When the logger records block number (its schedule after the
    // synchronisation), and how far its clock is ahead by then.
    uint32_t block_time_of(int slot, int number) const;
    double block_lead(int slot) const;
    void status_reply(int slot, uint32_t address);
    void block_request(int slot, uint32_t address, const Bytes& m);
    void stream();
    void resend(int slot, uint32_t address, const Bytes& m);
    void group_command(const Bytes& m, uint8_t code);
    void announce();
    void ensure_block(int slot, int block);
    Bytes audio_packet(int slot, int k, int number) const;
};

} // namespace radiosim
