// The radio side of trevo-radiosim: replies, audio streams and announcements.
#include "sim/radio_link.h"

#include "sim/clocks.h"
#include "sim/synth.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <thread>

namespace radiosim {

namespace {

// Set only by request_stop. Because it is a sig_atomic_t, a signal handler may write it. The run
// loop checks it once per poll round, so a stop takes effect within the poll timeout: 500 ms, or
// the time left until the next announcement.
volatile std::sig_atomic_t stop_requested = 0;

// Writes big-endian, so put32(p, 0x01020304) stores the bytes 01 02 03 04.
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// Reads three bytes big-endian. It is used for logger addresses, which slot_of_address splits into
// the family above the low 16 bits and the id in those bits.
uint32_t get24(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
// Builds on get24, so bytes 01 02 03 04 give 0x010203 << 8 | 0x04 = 0x01020304.
uint32_t get32(const uint8_t* p) {
    return (get24(p) << 8) | p[3];
}

} // namespace

// Uses a steady clock, so announcement timing and elapsed simulated time are unaffected by
// wall-clock changes. Its epoch is unspecified, so only differences between readings mean
// anything.
uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Takes wall-clock seconds with a microsecond fraction and shifts them by the local UTC offset
// from tm_gmtoff. The result counts local time as if it were UTC: at UTC+2 it is 7200 s larger
// than the Unix time.
double local_now_exact() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const double t = static_cast<double>(duration_cast<microseconds>(since).count()) / 1e6;
    std::time_t whole = static_cast<std::time_t>(t);
    std::tm lt{};
    localtime_r(&whole, &lt);
    return t + static_cast<double>(lt.tm_gmtoff);
}

void request_stop() {
    stop_requested = 1;
}

// Splits a message into 64-byte reports. Each holds 0x54, the part number from 1, the part count,
// the payload length and up to 60 payload bytes, with the rest zero. A 130-byte message goes out
// as three reports carrying 60, 60 and 10 bytes.
bool Simulator::send_message(const Bytes& m) {
    if (client_ < 0)
        return false;
    size_t count = (m.size() + 59) / 60;
    // An empty message still goes out as one report with length 0.
    if (count == 0)
        count = 1;
    for (size_t p = 0; p < count; ++p) {
        uint8_t r[64] = {};
        size_t n = std::min<size_t>(60, m.size() - p * 60);
        r[0] = 0x54;
        r[1] = static_cast<uint8_t>(p + 1);
        r[2] = static_cast<uint8_t>(count);
        r[3] = static_cast<uint8_t>(n);
        std::memcpy(r + 4, m.data() + p * 60, n);
        // A short or failed send drops the client and ends listening, so run waits for a new
        // connection. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        if (::send(client_, r, sizeof r, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof r)) {
            ::close(client_);
            client_ = -1;
            listening_ = false;
            return false;
        }
    }
    return true;
}

// Collects report payloads into incoming_. It ignores reports that are too short, lack the 0x54
// mark, or claim more than 60 bytes or more than were received.
void Simulator::handle_report(const uint8_t* r, ssize_t n) {
    if (n < 4 || r[0] != 0x54 || r[3] > 60 || r[3] + 4 > n)
        return;
    // Part 1 starts a new message and throws away any unfinished one.
    if (r[1] == 1)
        incoming_.clear();
    incoming_.insert(incoming_.end(), r + 4, r + 4 + r[3]);
    // A report whose part number equals the part count completes the message. The swap leaves
    // incoming_ empty for the next message.
    if (r[1] == r[2]) {
        Bytes m;
        m.swap(incoming_);
        handle_message(m);
    }
}

// Dispatches one reassembled message. A message starting 0x01 0x51 gets a 0x52 reply that echoes
// bytes 14 and 15. Messages starting 0x20 are radio commands, with their kind in byte 1. Each
// reply's first byte counts the bytes after it, so {5, 0x52, ...} has five more.
void Simulator::handle_message(const Bytes& m) {
    note("rx " + hex(m));
    if (m.size() >= 14 && m[0] == 0x01 && m[1] == 0x51) {
        reply({5, 0x52, 0, 0, m[14], m[15]});
        return;
    }
    if (m.size() < 8 || m[0] != 0x20)
        return;
    uint8_t kind = m[1];
    // Eight-byte kind 4 and 5 messages carry a parameter in byte 4. 4/6 starts listening, with the
    // first announcement due 300 ms later. 5/6 stops listening. 4/11 sends the stream prepared by
    // the last block request.
    if ((kind == 4 || kind == 5) && m.size() == 8) {
        uint8_t p = m[4];
        if (kind == 4 && p == 6) {
            listening_ = true;
            next_announce_ = now_ms() + 300;
        } else if (kind == 5 && p == 6) {
            listening_ = false;
        } else if (kind == 4 && p == 11) {
            stream();
        }
        return;
    }
    // Byte 7 gives a length, and the message must hold at least that plus 8 bytes. Byte 9 is the
    // command code.
    if (m.size() < 14 || m.size() < static_cast<size_t>(m[7]) + 8)
        return;
    uint8_t code = m[9];
    if (kind == 3) {
        group_command(m, code);
        return;
    }
    if (kind != 2)
        return;
    // Kind 2 commands address one logger by the 24-bit address in bytes 11 to 13. Unknown or
    // silent loggers get no reply at all.
    uint32_t address = get24(&m[11]);
    int slot = slot_of_address(address);
    if (slot == 0 || silent(slot))
        return;
    auto& st = state_[static_cast<size_t>(slot - 1)];
    switch (code) {
    case 0xD2:
        status_reply(slot, address);
        break;
    // Programming takes the mode from byte 26 and the night hours from bytes 19 and 20. Mode 1
    // also takes the range. Mode 2 adds the interval, block count and first-block delay, read
    // big-endian. Any other mode clears the synchronisation.
    case 0x78:
        if (m.size() < 38)
            return;
        st.mode = m[26];
        st.start = m[19];
        st.stop = m[20];
        if (st.mode == 1) {
            st.range_mode = m[30];
        } else if (st.mode == 2) {
            st.interval = (m[27] << 8) | m[28];
            st.blocks = m[29];
            st.range_mode = m[30];
            st.meas_delta = (m[32] << 8) | m[33];
        } else {
            st.synced = false;
        }
        ++st.programmings;
        reply({6, 0x79, 0, m[11], m[12], m[13], 1});
        break;
    case 0xCB:
        if (m.size() >= 20)
            block_request(slot, address, m);
        break;
    case 0xCA:
        if (m.size() >= 21)
            resend(slot, address, m);
        break;
    // Each reading advances pinpoint_reading_, so successive readings differ. The frequency goes
    // out in tens, capped at 255, so 1234 is sent as 123.
    case 0xCE: {
        LiveLevel lv = live_level(site_, slot, ++pinpoint_reading_);
        reply({7, 0xCC, 0, m[11], m[12], m[13], static_cast<uint8_t>(lv.level),
               static_cast<uint8_t>(std::min(255, lv.frequency / 10))});
        break;
    }
    case 0xFE: {
        // n is the payload length past the 8-byte header given in byte 7. Every chunk is
        // acknowledged by echoing bytes 14 and 15. A chunk shorter than 208 bytes is taken as the
        // last one.
        size_t n = m[7] >= 8 ? m[7] - 8u : 0;
        reply({7, 0xFD, 0, m[11], m[12], m[13], m[14], m[15]});
        if (n < 208) {
            // The logger restarts with its new firmware and announces itself.
            st.announce_pending = true;
            st.announce_due = now_ms() + 1500;
            auto& lg = site_.loggers[static_cast<size_t>(slot - 1)];
            // The minor version rises by one and wraps from 255 to 0, so status replies after the
            // restart show the change. announce() sends the announcement 1.5 s later.
            lg.firmware_minor = (lg.firmware_minor + 1) % 256;
        }
        break;
    }
    default:
        break;
    }
}

// Builds the 0xD1 status reply: 110 bytes after the length byte, with the address in bytes 3 to 5
// and the mode in byte 6.
void Simulator::status_reply(int slot, uint32_t address) {
    const auto& lg = site_.loggers[static_cast<size_t>(slot - 1)];
    const auto& st = state_[static_cast<size_t>(slot - 1)];
    Bytes r(111, 0);
    r[0] = 110;
    r[1] = 0xD1;
    r[3] = static_cast<uint8_t>(address >> 16);
    r[4] = static_cast<uint8_t>(address >> 8);
    r[5] = static_cast<uint8_t>(address);
    r[6] = static_cast<uint8_t>(st.mode);
    r[7] = 6;
    r[8] = 20;
    // Hours recorded since the synchronisation, and hours with the radio on.
    double hours = elapsed(slot) / 3600;
    // Recorded hours count only once the logger is synchronised and programmed. Radio-on hours use
    // simulated time, so with time_scale 60 one real minute counts as one hour. Both hour bytes
    // cap at 255.
    r[11] = static_cast<uint8_t>(st.synced && st.mode > 0 ? std::min(255.0, hours) : 0);
    r[12] = static_cast<uint8_t>(std::min(255.0, static_cast<double>(now_ms() - start_ms_) /
                                                     1000.0 * site_.time_scale / 3600));
    put32(&r[19], logger_seconds(slot));
    r[26] = static_cast<uint8_t>(lg.firmware_major);
    r[27] = static_cast<uint8_t>(lg.firmware_minor);
    // Nine 32-bit counters fill bytes 44 to 79. Programmings are placed in the mode-2 or mode-1
    // entry by the current mode alone.
    int32_t counters[9] = {static_cast<int32_t>(elapsed(slot) / 3600),
                           st.audio_blocks,
                           0,
                           st.mode == 2 ? st.programmings : 0,
                           st.mode == 1 ? st.programmings : 0,
                           0,
                           st.programmings,
                           st.synchronisations,
                           st.audio_packets};
    for (int k = 0; k < 9; ++k)
        put32(&r[static_cast<size_t>(44 + 4 * k)], static_cast<uint32_t>(counters[k]));
    r[100] = static_cast<uint8_t>(slot);
    r[101] = static_cast<uint8_t>(st.mode);
    // Bytes 107 and 108 carry the measurement delay only in mode 2.
    int start_in = st.mode == 2 ? st.meas_delta : 0;
    r[107] = static_cast<uint8_t>(start_in >> 8);
    r[108] = static_cast<uint8_t>(start_in);
    reply(r);
}

// Synthesises packets only when the block, range or clock lead differs from the cached ones. The
// lead depends on block_time, so block_request sets block_time before calling this. resend relies
// on cached_block to refuse packets of other blocks.
void Simulator::ensure_block(int slot, int block) {
    auto& st = state_[static_cast<size_t>(slot - 1)];
    int range = st.mode > 0 ? st.range_mode : site_.range_mode;
    const double lead = block_lead(slot);
    if (st.cached_block == block && st.cached_range == range && st.cached_lead == lead)
        return;
    // The rate halves with each range step: range 0 gives 6554, range 1 gives 3277, range 2 gives
    // 1638.
    int rate = 6554 >> range;
    st.packets = pack_block(synth_block(site_, slot, block, rate, lead));
    st.cached_block = block;
    st.cached_range = range;
    st.cached_lead = lead;
}

// In mode 2, block n falls at sync_time + meas_delta + n * interval. With a delay of 60 and an
// interval of 30, block 3 falls at sync + 150 s.
uint32_t Simulator::block_time_of(int slot, int number) const {
    const auto& st = state_[static_cast<size_t>(slot - 1)];
    if (st.mode == 2)
        return st.sync_time + static_cast<uint32_t>(st.meas_delta + number * st.interval);
    // Night measurement: blocks 0, 11 .. 99 are blocks 1 .. 10 of the night.
    if (st.mode == 1 && number % 11 == 0 && number <= 99)
        return night_block_time(st.sync_time, st.start, st.stop, number / 11 + 1);
    // Every other case starts one hour after the synchronisation and steps 360 s per block, so
    // block 2 falls at sync + 4320 s.
    return st.sync_time + 3600u + static_cast<uint32_t>(number) * 360u;
}

double Simulator::block_lead(int slot) const {
    const auto& st = state_[static_cast<size_t>(slot - 1)];
    // Only the night measurement lasts long enough for drift to tell, and
    // only there the program corrects it; the blocks of mode 2 follow within
    // minutes of the synchronisation and stay on time.
    if (!st.synced || st.mode != 1)
        return 0;
    const auto& lg = site_.loggers[static_cast<size_t>(slot - 1)];
    // The lead comes from clock_lead over the seconds between the synchronisation and the block's
    // time.
    return clock_lead(lg, static_cast<double>(st.block_time) - static_cast<double>(st.sync_time));
}

// Builds a 0xC9 packet: 195 bytes after the length byte. Byte 3 holds the number the client sees,
// which renumbering can change, followed by 192 cached audio bytes. k counts from 1.
Bytes Simulator::audio_packet(int slot, int k, int number) const {
    const auto& st = state_[static_cast<size_t>(slot - 1)];
    Bytes p(196, 0);
    p[0] = 195;
    p[1] = 0xC9;
    p[3] = static_cast<uint8_t>(number);
    // Packets past the synthesised 160 repeat the last one.
    size_t idx = static_cast<size_t>(std::min<int>(k, static_cast<int>(st.packets.size())) - 1);
    std::memcpy(&p[4], st.packets[idx].data(), 192);
    return p;
}

// Answers a block request with 0xC0, giving the packet count and block time. It also arms the
// stream state, so a later 4/11 sends that block. Requests are counted per block, so a drop fault
// with a times limit hits only the first requests.
void Simulator::block_request(int slot, uint32_t address, const Bytes& m) {
    auto& st = state_[static_cast<size_t>(slot - 1)];
    int32_t id = site_.loggers[static_cast<size_t>(slot - 1)].id;
    int block = m[19];
    int nth = ++st.block_requests[block];
    // Unless the ready option is set, a logger that is not synchronised and programmed reports 0
    // packets. Among the packet_counts faults, the last matching one wins.
    bool ready = opt_.ready || (st.synced && st.mode > 0);
    int P = ready ? block_packets : 0;
    for (const auto& f : opt_.packet_counts)
        if (f.matches(id, block))
            P = f.value;
    stream_slot_ = slot;
    stream_block_ = block;
    stream_packets_ = P;
    stream_drop_.clear();
    stream_renumber_from_ = stream_renumber_to_ = 0;
    for (const auto& f : opt_.drops)
        if (f.matches(id, block) && (f.times < 0 || nth <= f.times))
            stream_drop_.insert(f.packets.begin(), f.packets.end());
    // Only one packet per stream is renumbered, and the last matching fault wins.
    for (const auto& f : opt_.renumbers)
        if (f.matches(id, block)) {
            stream_renumber_from_ = f.target;
            stream_renumber_to_ = f.value;
        }
    st.block_time = block_time_of(slot, block);
    // With zero packets nothing is synthesised, and stream() then sends nothing.
    if (P > 0)
        ensure_block(slot, block);
    Bytes r(14, 0);
    r[0] = 13;
    r[1] = 0xC0;
    r[3] = static_cast<uint8_t>(address >> 16);
    r[4] = static_cast<uint8_t>(address >> 8);
    r[5] = static_cast<uint8_t>(address);
    r[6] = static_cast<uint8_t>(block);
    r[8] = static_cast<uint8_t>(P);
    put32(&r[9], st.block_time);
    r[13] = 0;
    reply(r);
}

// Sends packets 1 to stream_packets_, skipping dropped ones and giving one packet a new number.
// The stream state is not cleared afterwards, so another start-of-stream sends the same block
// again. A failed send returns before the counters are updated.
void Simulator::stream() {
    if (stream_slot_ == 0 || stream_packets_ == 0)
        return;
    auto& st = state_[static_cast<size_t>(stream_slot_ - 1)];
    int sent = 0;
    for (int k = 1; k <= stream_packets_; ++k) {
        if (stream_drop_.count(k))
            continue;
        int number = k == stream_renumber_from_ ? stream_renumber_to_ : k;
        if (!send_message(audio_packet(stream_slot_, k, number)))
            return;
        ++sent;
    }
    st.audio_packets += sent;
    ++st.audio_blocks;
    // After unplug_after streams, unplugged_ ends run's loop, as if the interface were pulled out.
    if (opt_.unplug_after > 0 && ++streams_sent_ >= opt_.unplug_after)
        unplugged_ = true;
    note("stream " + std::to_string(site_.loggers[static_cast<size_t>(stream_slot_ - 1)].id) +
         " block " + std::to_string(stream_block_) + " sent " + std::to_string(sent));
}

// A resend request gives the block in byte 19 and the packet in byte 20. The packet is resent
// under its own number even if the stream renumbered it. Only no_resend faults apply here, not
// drop faults, and only the last cached block is served.
void Simulator::resend(int slot, uint32_t, const Bytes& m) {
    int32_t id = site_.loggers[static_cast<size_t>(slot - 1)].id;
    int block = m[19];
    int k = m[20];
    for (const auto& f : opt_.no_resend)
        if (f.matches(id, block) && f.packets.count(k))
            return;
    auto& st = state_[static_cast<size_t>(slot - 1)];
    if (k < 1 || k > 255 || st.cached_block != block)
        return;
    Bytes p = audio_packet(slot, k, k);
    ++st.audio_packets;
    reply(p);
}

// Synchronise (0x76) and clock read (0x74) address up to eight loggers, with addresses every 4
// bytes from byte 11 to byte 39. Each known, non-silent logger gets its own reply. Entries whose
// low 16 bits are zero are skipped.
void Simulator::group_command(const Bytes& m, uint8_t code) {
    if (code != 0x76 && code != 0x74)
        return;
    if ((code == 0x76 && m.size() < 47) || (code == 0x74 && m.size() < 43))
        return;
    // The synchronisation time sits in bytes 43 to 46.
    uint32_t time = code == 0x76 ? get32(&m[43]) : 0;
    for (int k = 1; k <= 8; ++k) {
        uint32_t address = get24(&m[static_cast<size_t>(11 + 4 * (k - 1))]);
        if ((address & 0xFFFF) == 0)
            continue;
        int slot = slot_of_address(address);
        if (slot == 0 || silent(slot))
            continue;
        auto& st = state_[static_cast<size_t>(slot - 1)];
        Bytes r(13, 0);
        r[0] = 12;
        r[1] = code == 0x76 ? 0x77 : 0x73;
        r[3] = static_cast<uint8_t>(address >> 16);
        r[4] = static_cast<uint8_t>(address >> 8);
        r[5] = static_cast<uint8_t>(address);
        if (code == 0x76) {
            // The reply carries the logger's clock from before the synchronisation. The state then
            // records the sync time and real milliseconds, from which elapsed and logger_clock
            // count afterwards.
            put32(&r[6], logger_seconds(slot));
            st.synced = true;
            st.sync_time = time;
            st.sync_real_ms = now_ms();
            ++st.synchronisations;
        } else {
            // The clock: its seconds, and the timer's 1/32768 s within them.
            const ClockReading c = clock_reading(logger_clock(slot));
            r[6] = static_cast<uint8_t>(c.timer >> 8);
            r[7] = static_cast<uint8_t>(c.timer);
            r[8] = static_cast<uint8_t>(st.mode > 0 ? st.range_mode : site_.range_mode);
            put32(&r[9], c.seconds);
        }
        reply(r);
    }
}

// Runs when an announcement is due while listening. While any restart announcement is pending,
// only due ones are sent and the next check comes 100 ms later. Otherwise the loggers marked as
// announcing, by the site or the announce option, take turns every 600 ms.
void Simulator::announce() {
    uint64_t now = now_ms();
    int slot = 0;
    bool pending = false;
    for (size_t i = 0; i < state_.size(); ++i) {
        if (state_[i].announce_pending) {
            pending = true;
            if (state_[i].announce_due <= now && !silent(static_cast<int>(i) + 1)) {
                slot = static_cast<int>(i) + 1;
                state_[i].announce_pending = false;
                break;
            }
        }
    }
    if (!pending) {
        // tries limits the search to one pass over the loggers. announce_rr_ carries on where the
        // last call stopped, so each announcing logger gets its turn.
        for (size_t tries = 0; tries < site_.loggers.size() && slot == 0; ++tries) {
            size_t i = announce_rr_++ % site_.loggers.size();
            const auto& lg = site_.loggers[i];
            if ((lg.announces || opt_.announce.count(lg.id)) && !silent(static_cast<int>(i) + 1))
                slot = static_cast<int>(i) + 1;
        }
    }
    next_announce_ = now + (pending ? 100 : 600);
    if (slot == 0)
        return;
    uint32_t a = address_of(slot);
    reply({5, 0x29, 0, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
           static_cast<uint8_t>(a)});
}

// Receives without blocking. EAGAIN or EINTR means nothing more is waiting now. A return of 0,
// meaning the peer closed, or any other error drops the client and ends listening.
void Simulator::read_client(bool drain) {
    while (client_ >= 0) {
        uint8_t buf[256];
        ssize_t n = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0) {
            ::close(client_);
            client_ = -1;
            listening_ = false;
            return;
        }
        handle_report(buf, n);
        if (!drain)
            return;
    }
}

// Serves one client at a time; each SOCK_SEQPACKET recv returns one report. Returns 1 when the
// socket cannot be set up, and 0 after a stop or an unplug.
int Simulator::run() {
    int listen_fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Bound and listening under a temporary name first: whoever waits for the
    // socket to appear can connect at once (between bind and listen a
    // connect is refused).
    const std::string bound = opt_.socket_path + ".new";
    // sun_path must hold the ".new" name plus its terminating NUL.
    if (listen_fd < 0 || bound.size() >= sizeof addr.sun_path) {
        std::cerr << "trevo-radiosim: cannot create socket " << opt_.socket_path << "\n";
        return 1;
    }
    std::strncpy(addr.sun_path, bound.c_str(), sizeof addr.sun_path - 1);
    ::unlink(bound.c_str());
    ::unlink(opt_.socket_path.c_str());
    // rename replaces the path in one step, so the socket appears already listening.
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd, 4) != 0 || ::rename(bound.c_str(), opt_.socket_path.c_str()) != 0) {
        std::cerr << "trevo-radiosim: cannot listen on " << opt_.socket_path << ": "
                  << std::strerror(errno) << "\n";
        ::unlink(bound.c_str());
        return 1;
    }
    std::cerr << "trevo-radiosim: site \"" << site_.name << "\" with " << site_.loggers.size()
              << " loggers on " << opt_.socket_path << std::endl;
    while (!stop_requested && !unplugged_) {
        // Without a client, client_ is -1 and only the first pollfd is passed to poll.
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {client_, POLLIN, 0}};
        int timeout = 500;
        // While listening, poll wakes in time for the next announcement; otherwise it wakes every
        // 500 ms to check the stop flag.
        if (client_ >= 0 && listening_) {
            uint64_t now = now_ms();
            timeout = next_announce_ > now ? static_cast<int>(next_announce_ - now) : 0;
        }
        int r = ::poll(fds, client_ >= 0 ? 2 : 1, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (client_ >= 0 && r > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            read_client(false);
        if (r > 0 && (fds[0].revents & POLLIN)) {
            // A client that closed just before the next one connected is gone:
            // collect what it left and its hang-up before answering "busy".
            if (client_ >= 0)
                read_client(true);
            int c = ::accept(listen_fd, nullptr, nullptr);
            if (c >= 0) {
                // Each new connection receives one byte: 0x01 when accepted, or 0x02 for busy,
                // after which it is closed.
                uint8_t answer = client_ < 0 ? 0x01 : 0x02;
                ::send(c, &answer, 1, MSG_NOSIGNAL);
                if (client_ < 0) {
                    client_ = c;
                    incoming_.clear();
                    listening_ = false;
                } else {
                    ::close(c);
                }
            }
        }
        if (client_ >= 0 && listening_ && now_ms() >= next_announce_)
            announce();
    }
    if (unplugged_)
        note("unplugged after " + std::to_string(streams_sent_) + " blocks");
    if (client_ >= 0)
        ::close(client_);
    ::close(listen_fd);
    ::unlink(opt_.socket_path.c_str());
    return 0;
}

} // namespace radiosim
