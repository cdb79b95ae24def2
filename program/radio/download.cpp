/*
 * Fetches the audio blocks of the group's loggers over the radio, and keeps a per-logger,
 * per-block request table that decides what is still to fetch. read_audioblocks runs
 * download_audio_blocks for each logger slot. download_audio_blocks opens the radio for each block
 * and calls fetch_block, which asks for the block's info, takes the packet stream, lists the gaps
 * and then asks for each gap again. In block_requests, 16 marks a block still to fetch, and 0..15
 * a block that is in: the number of packets it needed resent, or 0 when its recording was already
 * complete. init_requests has to run before skip_complete_recordings and the reads. When the reads
 * end, show_requests counts the complete recordings and offers to remove loggers that said they
 * hold nothing, moving the tables along with the slots.
 */
#include "radio/download.h"

#include "base/files.h"
#include "recordings/measurement.h"

#include <cstring>

namespace pelquor {

namespace {

std::string str(long long v) {
    return std::to_string(v);
}

// Adds packet number to the gap list; false when the list is full.
bool list_missing(RadioState& r, int packet) {
    // Capacity is the size of missing_packets; the caller turns a false into too_many_gaps.
    if (r.missing_count >= static_cast<int>(r.missing_packets.size()))
        return false;
    r.missing_packets[static_cast<size_t>(r.missing_count++)] = packet;
    return true;
}

bool listed(const RadioState& r, int packet) {
    for (int i = 0; i < r.missing_count; ++i)
        if (r.missing_packets[static_cast<size_t>(i)] == packet)
            return true;
    return false;
}

void store_packet(RadioState& r, int k) {
    auto& slot = r.blocks.block_packets[static_cast<size_t>(k)];
    // rx_frame[0] is the length L of what follows, so L + 1 bytes copy the length byte and the
    // whole packet into slot k.
    size_t n = static_cast<size_t>(r.rx_frame[0]) + 1;
    std::memcpy(slot.data(), r.rx_frame.data(), n);
}

// An audio packet that came in whole: code 0xC9, a packet number, all L bytes.
bool whole_audio_packet(const RadioState& r, uint32_t received) {
    const auto& rx = r.rx_frame;
    // received >= L + 1 ensures that every byte the length promises has arrived; callers read the
    // packet number from byte 3.
    return received >= 4 && rx[0] >= 3 && rx[1] == reply_audio &&
           received >= static_cast<uint32_t>(rx[0]) + 1;
}

// Every slot 1..P holds an audio packet under its own number.
bool packets_in_place(const RadioState& r, int P) {
    for (int k = 1; k <= P; ++k) {
        const auto& slot = r.blocks.block_packets[static_cast<size_t>(k)];
        // A slot not filled during this block still has the zeroed header and fails slot[0] < 3.
        if (slot[0] < 3 || slot[1] != reply_audio || slot[3] != k)
            return false;
    }
    return true;
}

// One block, steps as the radio does them. Returns the status.
BlockStatus fetch_block(RadioContext& ctx, uint32_t address, int j, int block, int& P) {
    auto& r = ctx.radio;
    auto& rx = r.rx_frame;
    const auto pos = static_cast<size_t>(r.current_logger);
    // The first request of a read wakes the logger; it stays awake for the next.
    uint16_t wake = r.logger_answered[pos] ? wake_next : wake_first;
    // Clearing the headers of all slots keeps packets of an earlier block from passing
    // packets_in_place.
    for (auto& slot : r.blocks.block_packets)
        std::memset(slot.data(), 0, 4);
    Frame request =
        block_request(address, wake, ctx.clock.local_now(), static_cast<uint8_t>(block));
    uint32_t received = 0;
    if (!send_until_answered(ctx, request, r.limits.reply_ms, 3, rx.size(), nullptr, &received))
        return BlockStatus::no_info;
    BlockInfo info;
    if (!parse_block_info(rx.data(), received, address, info))
        return BlockStatus::no_info;
    // A logger counts as answered only once its block info has parsed; download_audio_blocks stops
    // at a logger that never answered.
    r.logger_answered[pos] = true;
    P = info.packets;
    // A packet count of 0 marks the logger as empty, which later lets show_requests offer its
    // removal.
    if (P == 0)
        r.logger_said_empty[pos] = true;
    r.blocks.gain_shift = info.gain_shift;
    r.blocks.block_time = info.block_time;
    // block_packets has 200 slots: a longer block is refused before any packet.
    if (P > block_packet_slots)
        return BlockStatus::no_info;

    radio_send(ctx, interface_message(kind_iface_start, iface_stream));
    // next is the packet number expected next; errors counts failed or misnumbered reads, and ten
    // of them end the stream.
    int next = 1;
    int errors = 0;
    r.missing_count = 0;
    BlockStatus status = BlockStatus::good;
    while (next <= P && errors < 10) {
        uint32_t received = radio_read(ctx, r.limits.packet_ms, 260);
        if (!whole_audio_packet(r, received)) {
            ++errors;
            continue;
        }
        int k = rx[3];
        // block_packets has 200 slots: a higher number refuses the block.
        if (k > block_packet_slots) {
            status = BlockStatus::no_info;
            break;
        }
        // A number that does not fit: neither this packet nor the one stored
        // under that number can be trusted; the logger sends it again.
        if (k < next || k > P) {
            ++errors;
            if (k >= 1 && k < next && !listed(r, k) && !list_missing(r, k))
                status = BlockStatus::too_many_gaps;
            continue;
        }
        // Example: with next 3 and k 7, packets 3, 4, 5 and 6 are listed as missing, 7 is stored
        // and next becomes 8; listing stops at 16 gaps.
        while (k > next && r.missing_count < 16) {
            list_missing(r, next);
            ++next;
        }
        // Once the gaps are too many, next no longer moves, so the loop runs on until ten reads
        // fail and the rest of the stream goes by.
        if (r.missing_count >= 16 || status != BlockStatus::good) {
            status = BlockStatus::too_many_gaps;
            continue;
        }
        store_packet(r, k);
        next = k + 1;
    }
    std::memset(rx.data(), 0, rx.size());
    radio_send(ctx, interface_message(kind_iface_stop, iface_end));

    if (status == BlockStatus::good) {
        // Packets after the last one received are gaps too: with P 20 and a stream that ended at
        // 18, packets 19 and 20 are listed.
        for (int m = next; m <= P; ++m) {
            if (!list_missing(r, m)) {
                status = BlockStatus::too_many_gaps;
                break;
            }
        }
    }
    if (status == BlockStatus::good) {
        // The number of packets to resend is kept for this logger and block before the resends use
        // up the list.
        r.block_requests[static_cast<size_t>(r.current_logger)][static_cast<size_t>(j)] =
            r.missing_count;
        while (r.missing_count > 0 && status == BlockStatus::good) {
            // Gaps are asked for again from the last listed backwards, with up to three tries
            // each; only a whole audio packet with the asked number counts.
            int packet = r.missing_packets[static_cast<size_t>(r.missing_count - 1)];
            Frame resend = resend_request(address, r.blocks.block_time, static_cast<uint8_t>(block),
                                          static_cast<uint8_t>(packet));
            bool got = false;
            for (int t = 0; t < 3 && !got; ++t) {
                radio_send(ctx, resend);
                uint32_t received = radio_read(ctx, r.limits.resend_ms, 260);
                got = whole_audio_packet(r, received) && rx[3] == packet;
            }
            if (!got) {
                status = BlockStatus::resend_failed;
                break;
            }
            store_packet(r, packet);
            --r.missing_count;
        }
        // A block with fewer than full_block_packets packets is refused even when every packet
        // arrived.
        if (P < full_block_packets && status == BlockStatus::good)
            status = BlockStatus::no_info;
        // A block counts only with every packet under its own number.
        if (status == BlockStatus::good && !packets_in_place(r, P))
            status = BlockStatus::no_info;
    }
    return status;
}

} // namespace

void init_requests(RadioContext& ctx) {
    auto& r = ctx.radio;
    int count = ctx.group.corr_log_set.count;
    for (int i = 1; i <= count && i <= max_loggers; ++i)
        for (int j = 1; j <= max_blocks; ++j)
            r.block_requests[static_cast<size_t>(i)][static_cast<size_t>(j)] = 16;
    r.logger_answered.fill(false);
    r.logger_said_empty.fill(false);
    r.interface_lost = false;
    r.cancelled = false;
}

int skip_complete_recordings(RadioContext& ctx) {
    auto& r = ctx.radio;
    const auto& s = ctx.group.corr_log_set;
    const std::string folder = ctx.group_folder();
    int kept = 0;
    for (int i = 1; i <= s.count && i <= max_loggers; ++i)
        for (int j = 1; j <= max_blocks; ++j)
            if (recording_is_complete(
                    folder +
                    recording_file_name(s.corr_log[i].ID, block_number_of(s.meas_mode, j)))) {
                // A recording already complete on disk gets 0, so that block is not asked for.
                r.block_requests[static_cast<size_t>(i)][static_cast<size_t>(j)] = 0;
                ++kept;
            }
    return kept;
}

std::string download_audio_blocks(RadioContext& ctx, int32_t id, int n, const int* block_list) {
    auto& r = ctx.radio;
    auto& s = ctx.group.corr_log_set;
    // A current_logger outside 1..max_loggers gives an empty result with nothing fetched; so does
    // a table in which every block is at 15 or less.
    if (r.current_logger < 1 || r.current_logger > max_loggers)
        return "";
    if (n > max_blocks)
        n = max_blocks;
    const auto pos = static_cast<size_t>(r.current_logger);
    auto& requests = r.block_requests[pos];
    uint32_t address = logger_address(s.dev_type, id);
    std::string result;
    // The radio is closed and listening is stopped first, because each block below opens and
    // closes the radio itself.
    radio_close(ctx);
    if (r.listening)
        stop_logger_listening(ctx);
    for (int j = 1; j <= n && !r.interface_lost && !r.cancelled; ++j) {
        if (requests[static_cast<size_t>(j)] <= 15)
            continue;
        if (cancel_requested(ctx)) {
            r.cancelled = true;
            break;
        }
        int block = block_list[j - 1];
        // The progress value rises by 10 per block, so block 3 shows 30.
        ctx.progress.show_easy_guide(10 * j, ctx.text(244) + " " + str(id) + ": " +
                                                 str(r.current_logger) + "/" + str(s.count) +
                                                 "...");
        // A radio that will not open counts as a lost interface, which stops this loop and the
        // logger loop of read_audioblocks.
        if (radio_open(ctx) != 0) {
            r.interface_lost = true;
            r.download_error = true;
            result = "xxx";
            break;
        }
        std::memset(r.rx_frame.data(), 0, r.rx_frame.size());
        int P = 0;
        BlockStatus status = fetch_block(ctx, address, j, block, P);
        if (interface_gone(ctx))
            r.interface_lost = true;
        radio_close(ctx);
        // result holds only the outcome of the last block tried: its file path or "xxx".
        if (status == BlockStatus::good) {
            std::string path =
                save_block_recording(ctx.group, r.blocks, ctx.group_folder(), id, block, P);
            // A block of another length passes the radio but is no recording.
            result = path.empty() ? "xxx" : path;
            // Sixteen packets resent after the stream: the block is in, not still to fetch.
            if (!path.empty() && requests[static_cast<size_t>(j)] > 15)
                requests[static_cast<size_t>(j)] = 15;
        } else {
            result = "xxx";
            // A failed block goes back to 16, so the retry in read_audioblocks or a later Read
            // asks for it again.
            requests[static_cast<size_t>(j)] = 16;
            r.download_error = true;
            // A logger that never answered is out of reach: its other blocks
            // would cost the same three tries each.
            if (!r.logger_answered[pos])
                break;
        }
    }
    return result;
}

namespace {

// Complete recordings of logger slot i in the group folder.
int recordings_of(const RadioContext& ctx, int i) {
    const auto& s = ctx.group.corr_log_set;
    const std::string folder = ctx.group_folder();
    int hits = 0;
    for (int j = 1; j <= max_blocks; ++j)
        if (recording_is_complete(
                folder + recording_file_name(s.corr_log[i].ID, block_number_of(s.meas_mode, j))))
            ++hits;
    return hits;
}

} // namespace

std::string interface_lost_text(const RadioContext& ctx) {
    const auto& s = ctx.group.corr_log_set;
    int count = s.count < max_loggers ? s.count : max_loggers;
    int found = 0;
    std::string ids;
    for (int i = 1; i <= count; ++i) {
        int hits = recordings_of(ctx, i);
        found += hits;
        // Only loggers still short of a block are named, comma-separated and in slot order.
        if (hits < max_blocks)
            ids += (ids.empty() ? "" : ", ") + str(s.corr_log[i].ID);
    }
    int total = count * max_blocks;
    int missing = total - found;
    // Example: with a total of 30 and 29 found, the one-block text is used; 25 found give the text
    // for 5 missing blocks.
    if (missing == 1)
        return fill_text(ctx.texts, text_interface_lost_one, {str(found), str(total), ids},
                         "The radio interface was disconnected after %1 of %2 blocks; 1 block of "
                         "%3 is missing. Plug it in and press Read to fetch it.");
    return fill_text(ctx.texts, text_interface_lost, {str(found), str(total), str(missing), ids},
                     "The radio interface was disconnected after %1 of %2 blocks; %3 blocks of "
                     "%4 are missing. Plug it in and press Read to fetch them.");
}

int read_audioblocks(RadioContext& ctx) {
    auto& r = ctx.radio;
    auto& s = ctx.group.corr_log_set;
    int list[max_blocks];
    for (int j = 1; j <= max_blocks; ++j)
        list[j - 1] = block_number_of(s.meas_mode, j);
    int count = s.count < max_loggers ? s.count : max_loggers;
    for (int pos = 1; pos <= count && !r.interface_lost && !r.cancelled; ++pos) {
        r.current_logger = pos;
        int32_t id = s.corr_log[pos].ID;
        ctx.progress.show_easy_guide(1, ctx.text(244) + " " + str(id) + ": " + str(pos) + "/" +
                                            str(count) + "...");
        r.download_error = false;
        // download_error is cleared first, so the retry test below sees only this logger's
        // failures.
        std::string res = download_audio_blocks(ctx, id, max_blocks, list);
        const bool reached = r.logger_answered[static_cast<size_t>(pos)];
        // Each logger gets at most one retry, and only when it answered and the read is still
        // running; the retry asks only for blocks left at 16.
        if (r.download_error && reached && !r.interface_lost && !r.cancelled) {
            r.download_error = false;
            res = download_audio_blocks(ctx, id, max_blocks, list);
        }
        if (r.interface_lost || r.cancelled)
            break;
        // Example: with 4 loggers and the third done, 100.0 / 4 * 3 gives 75.
        int progress = static_cast<int>(100.0 / count * pos);
        // A logger that never answered gets the text saying it did not answer; an empty result,
        // with nothing fetched, shows as ok.
        if (!reached && res == "xxx")
            ctx.progress.show_easy_guide(
                progress, fill_text(ctx.texts, text_logger_silent, {str(id)},
                                    "%1 did not answer. Check that it is switched on and within "
                                    "reach of the radio, then press Read again."));
        else
            ctx.progress.show_easy_guide(progress, str(id) + (res == "xxx" ? " error" : " ok"));
    }
    // A lost interface or a cancel skips show_requests and returns the recordings found so far;
    // only a lost interface raises an error dialog.
    if (r.interface_lost || r.cancelled) {
        int found = 0;
        for (int i = 1; i <= count; ++i)
            found += recordings_of(ctx, i);
        if (r.interface_lost) {
            r.failure = interface_lost_text(ctx);
            ctx.dialogs.error(r.failure);
        } else {
            r.failure =
                fill_text(ctx.texts, text_read_cancelled, {str(found), str(count * max_blocks)},
                          "Read cancelled after %1 of %2 blocks. Press Read to fetch the "
                          "rest.");
        }
        ctx.progress.show_easy_guide(0, r.failure);
        return found;
    }
    return show_requests(ctx);
}

void remove_logger_slot(GroupState& g, int k) {
    auto& s = g.corr_log_set;
    if (k < 1 || k > s.count || k > max_loggers)
        return;
    // Slots above k move down one place, the last used slot is reset, and count drops by one.
    for (int i = k; i < s.count && i < max_loggers; ++i)
        s.corr_log[i] = s.corr_log[i + 1];
    s.corr_log[s.count] = Tcorr_log{};
    --s.count;
    int p = 1;
    while (p <= s.pipes_count && p <= max_pipes) {
        // p is not advanced after a removal, because the next pipe has moved into place p.
        if (s.pipes[p].log1 == k || s.pipes[p].log2 == k) {
            for (int q = p; q < s.pipes_count && q < max_pipes; ++q)
                s.pipes[q] = s.pipes[q + 1];
            s.pipes[s.pipes_count] = Ttotal_pipe{};
            --s.pipes_count;
        } else {
            ++p;
        }
    }
    // Example: removing slot 2 of 4 turns a pipe between loggers 3 and 4 into one between loggers
    // 2 and 3.
    for (int q = 1; q <= s.pipes_count && q <= max_pipes; ++q) {
        if (s.pipes[q].log1 > k)
            --s.pipes[q].log1;
        if (s.pipes[q].log2 > k)
            --s.pipes[q].log2;
    }
}

int show_requests(RadioContext& ctx) {
    auto& r = ctx.radio;
    auto& s = ctx.group.corr_log_set;
    int found = 0;
    int i = 1;
    while (i <= s.count && i <= max_loggers) {
        int32_t id = s.corr_log[i].ID;
        int hits = recordings_of(ctx, i);
        found += hits;
        // Only a logger that said it holds nothing is offered for removal, never
        // one that was not reached.
        if (hits == 0 && r.logger_said_empty[static_cast<size_t>(i)] &&
            ctx.dialogs.question(ctx.text(114) + str(id) + "?")) {
            int before = s.count;
            // When set, the hook does the removal itself; otherwise the slot is removed here and
            // the save hook is called.
            if (ctx.hooks.remove_logger) {
                ctx.hooks.remove_logger(i);
            } else {
                remove_logger_slot(ctx.group, i);
                if (ctx.hooks.save_group)
                    ctx.hooks.save_group();
            }
            // Comparing s.count shows whether a slot was actually removed, whichever way the
            // removal ran.
            if (s.count < before) {
                // Keep the per-logger tables in line with the slots that moved up.
                for (int k = i; k < max_loggers; ++k) {
                    const auto a = static_cast<size_t>(k), b = a + 1;
                    r.block_requests[a] = r.block_requests[b];
                    r.logger_answered[a] = r.logger_answered[b];
                    r.logger_said_empty[a] = r.logger_said_empty[b];
                }
                // Slot i now holds the next logger, so i is not advanced.
                continue;
            }
        }
        ++i;
    }
    int total = s.count * 10;
    std::string head = str(found) + "/" + str(total) + " ";
    // Example: 3 loggers give a total of 30; 27 found is 270 against 270, not below, so text 45 is
    // shown, while 26 found gives text 219 with "?". An empty group always gets text 219.
    if (total == 0 || found * 10 < total * 9)
        ctx.progress.show_easy_guide(0, head + ctx.text(219) + "?");
    else
        ctx.progress.show_easy_guide(0, head + ctx.text(45));
    return found;
}

} // namespace pelquor
