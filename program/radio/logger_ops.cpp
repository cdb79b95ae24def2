/*
 * Programs, synchronises and reads the loggers of the current group over the radio interface, and
 * stores the results in the group through the save hook. The first failure text goes into
 * ctx.radio.failure and stays there until an operation clears it at its start. Programming and
 * reset share program_after: confirm, check the interface, set apart the earlier measurement,
 * program each logger, then, when measuring, synchronise the clocks. read_group prepares the block
 * requests and skips recordings already complete. In measurement mode 1 it first reads the
 * loggers' timers. Then it downloads the audio blocks and saves.
 */
#include "radio/logger_ops.h"

#include "base/ini_file.h"
#include "groups/group_file.h"
#include "radio/download.h"
#include "recordings/measurement.h"

#include <cstring>

namespace pelquor {

namespace {

std::string str(long long v) {
    return std::to_string(v);
}

// Ends the operation as failed with text, shown where its progress goes.
bool fail(RadioContext& ctx, const std::string& text) {
    // The first failure text is kept; later failures only change what the progress line shows.
    if (ctx.radio.failure.empty())
        ctx.radio.failure = text;
    ctx.progress.show_easy_guide(0, text);
    return false;
}

// Write-through save; a failure fails the operation (the hook has named the
// file and the reason).
std::string not_saved_text(const RadioContext& ctx) {
    return fill_text(ctx.texts, text_not_saved, {},
                     "The group file could not be saved. Make room on the disk or check the "
                     "folder, then repeat this step.");
}

bool save(RadioContext& ctx) {
    // Without a save hook, saving counts as done.
    if (!ctx.hooks.save_group || ctx.hooks.save_group())
        return true;
    return fail(ctx, not_saved_text(ctx));
}

void close_single(RadioContext& ctx) {
    if (ctx.hooks.close_single_panel)
        ctx.hooks.close_single_panel();
}

bool interface_present(RadioContext& ctx) {
    if (check_radio_interface(ctx) == 0)
        return true;
    ctx.dialogs.message(interface_problem_text(ctx.radio, ctx.texts));
    return false;
}

} // namespace

std::array<int32_t, 8> group_id_slots(const GroupState& g) {
    std::array<int32_t, 8> ids{};
    const auto& s = g.corr_log_set;
    // Slots are 1-based in corr_log and 0-based here; slots past count stay 0. Example: count 3
    // gives {ID1, ID2, ID3, 0, 0, 0, 0, 0}.
    for (int k = 1; k <= 8; ++k)
        ids[static_cast<size_t>(k - 1)] = k <= s.count ? s.corr_log[k].ID : 0;
    return ids;
}

std::vector<std::string> read_logger_config(RadioContext& ctx, bool family_corr_chosen,
                                            const std::string& id_text) {
    if (check_radio_interface(ctx) != 0)
        return {};
    // The family and the cleared status panel stay even when the ID text below is refused with an
    // empty result.
    ctx.radio.single_dev_type = family_corr_chosen ? family_corr : family_vellmar;
    if (ctx.hooks.status_clear)
        ctx.hooks.status_clear();
    long long id = 0;
    if (!parse_int(id_text, id) || id < 0 || id > 0xFFFF)
        return {};
    return read_logger_status(ctx, static_cast<int32_t>(id));
}

std::vector<std::string> read_logger_status(RadioContext& ctx, int32_t id) {
    std::vector<std::string> lines;
    // Each line goes both into the returned list and, when a hook exists, straight to the status
    // panel, so the panel shows progress before the read ends.
    auto emit = [&](const std::string& l) {
        lines.push_back(l);
        if (ctx.hooks.status_line)
            ctx.hooks.status_line(l);
    };
    radio_open(ctx);
    uint32_t address = logger_address(ctx.radio.single_dev_type, id);
    emit("Communication in progress...");
    radio_send(ctx, status_request(address));
    uint32_t received = radio_read(ctx, ctx.radio.limits.reply_ms);
    auto status = status_lines(ctx.radio.rx_frame.data(), received, address, id, ctx.texts);
    // An empty status stands for a missing or unusable reply, shown as one "No communication"
    // line.
    if (status.empty())
        emit("No communication to ID " + str(id));
    for (const auto& l : status)
        emit(l);
    radio_close(ctx);
    return lines;
}

bool program_logger(RadioContext& ctx, int32_t id, const ProgramParams& params) {
    radio_open(ctx);
    // Uses the group's dev_type, not single_dev_type, which the single-logger panel sets.
    Frame f = program_command(logger_address(ctx.group.corr_log_set.dev_type, id), params);
    bool ok = send_until_answered(ctx, f, ctx.radio.limits.reply_ms, 3, 61);
    radio_close(ctx);
    return ok;
}

void prog_corr_log_set(RadioContext& ctx) {
    // The no-argument form sends the group's own meas_mode and saves the group afterwards.
    prog_corr_log_set(ctx, ctx.group.corr_log_set.meas_mode, true);
}

void prog_corr_log_set(RadioContext& ctx, int32_t meas_mode, bool save_group) {
    auto& s = ctx.group.corr_log_set;
    ctx.progress.show_easy_guide(8, ctx.text(211) + "...");
    int count = s.count;
    // Loggers 1..count are programmed in order, never past max_loggers.
    for (int n = 1; n <= count && n <= max_loggers; ++n) {
        // The cancel text counts n - 1 loggers as done, since logger n was not yet sent.
        if (cancel_requested(ctx)) {
            ctx.radio.cancelled = true;
            ctx.radio.prog_failed = true;
            fail(ctx, fill_text(ctx.texts, text_program_cancelled, {str(n - 1), str(count)},
                                "Programming cancelled after %1 of %2 loggers. Press Program to "
                                "program the group again."));
            break;
        }
        // Day mask and time are taken again for each logger, so a run across midnight gives later
        // loggers the new day.
        s.radio_days = day_mask(day_of_week(ctx.clock.local_now()));
        ProgramParams p;
        p.radio_on = s.radio_on;
        p.radio_off = s.radio_off;
        p.day_mask = s.radio_days;
        p.start = s.start;
        p.stop = s.stop;
        p.position = n;
        p.meas_mode = meas_mode;
        p.blocks = s.blocks;
        p.interval = s.interval;
        p.time = ctx.clock.local_now();
        p.meas_delta = s.meas_delta;
        p.range_mode = s.range_mode;
        int32_t id = s.corr_log[n].ID;
        std::string head = str(id) + ": " + str(n) + "/" + str(count) + " ";
        if (program_logger(ctx, id, p)) {
            // Example: count 4, n 2 gives 100.0 / 4 * 2 - 5 = 45.
            int pos = static_cast<int>(100.0 / count * n) - 5;
            ctx.progress.show_easy_guide(pos, head + ctx.text(45));
        } else {
            // The first logger that does not answer ends the run; the loggers after it are not
            // programmed.
            ctx.progress.show_easy_guide(0, head + ctx.text(426));
            ctx.radio.prog_failed = true;
            break;
        }
    }
    // The day mask is part of the group.
    if (save_group && !save(ctx))
        ctx.radio.prog_failed = true;
}

bool sync_loggers(RadioContext& ctx, int count, const std::array<int32_t, 8>& ids, uint32_t time) {
    auto& r = ctx.radio;
    if (count > max_loggers)
        count = max_loggers;
    // Replies are cleared first, so a logger that stays silent leaves zeros in its slot instead of
    // a reply from an earlier call.
    for (auto& rep : r.sync_replies)
        rep.fill(0);
    r.sync_ids.fill(0);
    std::memset(r.rx_frame.data(), 0, 61);
    radio_open(ctx);
    int prefix = ctx.group.corr_log_set.dev_type;
    radio_send(ctx, sync_command(prefix, ids, count, time));
    std::memset(r.rx_frame.data(), 0, 51);
    // Replies are stored in the order they arrive, slot k for the k-th, not matched by ID. The
    // check below compares slot k with ids[k - 1], so a right reply arriving out of order also
    // fails the sync.
    for (int k = 1; k <= count; ++k) {
        uint32_t received = radio_read(ctx, r.limits.reply_ms, 16);
        if (received > 0)
            std::memcpy(r.sync_replies[k].data(), &r.rx_frame[1], 12);
    }
    // The interface is told to stop even when replies are missing.
    radio_send(ctx, interface_message(kind_iface_stop, iface_end));
    bool ok = true;
    for (int k = 1; k <= count; ++k) {
        // Bytes 3..5 of the reply are bytes 2..4 of the stored copy.
        uint32_t address = get_u24(&r.sync_replies[k][2]);
        if (address != logger_address(prefix, ids[static_cast<size_t>(k - 1)]))
            ok = false;
        // Only the low 19 bits of each address are kept as the heard ID.
        r.sync_ids[k] = static_cast<int32_t>(address & 0x7FFFF);
    }
    radio_close(ctx);
    return ok;
}

bool sync_corr_log_set(RadioContext& ctx) {
    auto& s = ctx.group.corr_log_set;
    auto ids = group_id_slots(ctx.group);
    // One time for all three tries: a retry sends the same clock value, not a later one.
    uint32_t time = ctx.clock.local_now();
    for (int a = 1; a <= 3; ++a) {
        ctx.progress.show_easy_guide(0, ctx.text(427) + " #" + str(a));
        if (sync_loggers(ctx, s.count, ids, time)) {
            // The time goes into the group only once the loggers took it.
            s.sync_time = time;
            if (!save(ctx))
                return false;
            ctx.progress.show_easy_guide(100, ctx.text(424));
            return true;
        }
    }
    // Not synchronised: no time of an earlier synchronisation may stand for
    // it. When even that cannot be saved, the file still holds the old time,
    // and the crew is told so beside the missing loggers.
    bool cleared = true;
    if (s.sync_time != 0) {
        s.sync_time = 0;
        // Without a save hook, clearing counts as saved.
        cleared = ctx.hooks.save_group ? ctx.hooks.save_group() : true;
    }
    // Only the group's own loggers can be missing: empty slots carry no ID.
    std::string list;
    int count = s.count < max_loggers ? s.count : max_loggers;
    // A group ID is listed as missing only when no slot of sync_ids holds it. Loggers that
    // answered out of order therefore count as heard here, even though the sync failed.
    for (int k = 1; k <= count; ++k) {
        bool heard = false;
        for (int j = 1; j <= count; ++j)
            heard |= ctx.radio.sync_ids[j] == ids[static_cast<size_t>(k - 1)];
        if (!heard)
            list += " ID" + str(ids[static_cast<size_t>(k - 1)]);
    }
    ctx.progress.show_easy_guide(0, ctx.text(426) + ": " + list);
    // The failure is set only when nothing earlier failed, so a failed save inside a try stays the
    // reported reason.
    if (ctx.radio.failure.empty())
        ctx.radio.failure = ctx.text(427) + " " + ctx.text(426) + ":" + list;
    if (!cleared) {
        ctx.radio.failure += "\n" + not_saved_text(ctx);
        ctx.progress.show_easy_guide(0, not_saved_text(ctx));
    }
    return false;
}

bool read_logger_timers(RadioContext& ctx, int count, const std::array<int32_t, 8>& ids) {
    auto& r = ctx.radio;
    auto& g = ctx.group;
    auto& s = g.corr_log_set;
    if (count > max_loggers)
        count = max_loggers;
    std::memset(r.rx_frame.data(), 0, 61);
    radio_open(ctx);
    int prefix = s.dev_type;
    radio_send(ctx, timer_command(prefix, ids, count));
    r.timer_fault.clear();
    bool ok = true;
    // The first bad reply ends the loop; replies are expected in slot order, and ids[k - 1] gives
    // the address each must carry.
    for (int k = 1; k <= count && ok; ++k) {
        uint32_t received = radio_read(ctx, r.limits.reply_ms, 51);
        TimerReply t;
        uint32_t address = logger_address(prefix, ids[static_cast<size_t>(k - 1)]);
        if (!parse_timer_reply(r.rx_frame.data(), received, address, t)) {
            ok = false;
            break;
        }
        // A range the loggers do not have would give rate 0 recordings.
        if (t.range_mode > max_range_mode) {
            r.timer_fault = ctx.text(text_timer_range) + " " +
                            str(ids[static_cast<size_t>(k - 1)]) + ": " + str(t.range_mode);
            ctx.progress.show_easy_guide(101, r.timer_fault);
            ok = false;
            break;
        }
        s.corr_log[k].timer = t.timer;
        // Each logger's range overwrites the group's, so the last logger read decides it.
        s.range_mode = t.range_mode;
        g.sample_rate = sample_rate_of_range(s.range_mode);
        // Example: range_mode 3 gives item 1; range_mode becomes 2 and the family becomes vellmar.
        // The selector and the save follow only when item differs from the selector's item.
        int item = s.range_mode / 2;
        if (item != g.rg_range_item) {
            // The selector's click handler runs as a user's click would.
            g.rg_range_item = item;
            s.range_mode = item * 2;
            g.sample_rate = sample_rate_of_range(s.range_mode);
            s.dev_type = item == 1 ? family_vellmar : family_corr;
            if (ctx.hooks.range_selector_changed)
                ctx.hooks.range_selector_changed(item);
            // A failed save sets ctx.radio.failure, which stops the retries in
            // read_timer_corr_log_set.
            if (!save(ctx)) {
                ok = false;
                break;
            }
        }
        // Stored only after the range checks, so a logger refused for its range keeps its old
        // read_time.
        s.corr_log[k].read_time = t.clock;
    }
    // Sent after a break too, so the interface always gets its end message.
    radio_send(ctx, interface_message(kind_iface_stop, iface_end));
    radio_close(ctx);
    return ok;
}

bool read_timer_corr_log_set(RadioContext& ctx) {
    auto& s = ctx.group.corr_log_set;
    auto ids = group_id_slots(ctx.group);
    ctx.progress.show_easy_guide(0, ctx.text(221) + "...");
    // Stamped once before the tries; a retry does not move it.
    s.read_time = ctx.clock.local_now();
    for (int a = 1; a <= 3; ++a) {
        ctx.progress.show_easy_guide(101, ctx.text(439) + " #" + str(a));
        if (read_logger_timers(ctx, s.count, ids)) {
            ctx.progress.show_easy_guide(101, ctx.text(439) + " ok");
            return save(ctx);
        }
        // A bad reply or an out-of-range timer leaves ctx.radio.failure untouched and is tried
        // again, up to three times; only a failure with a text (a failed save) stops at once.
        if (!ctx.radio.failure.empty())
            return false;
    }
    ctx.progress.hide_easy_guide();
    return false;
}

namespace {

// Programming with the question that names what it will do: programming
// asks 423, a reset asks whether the loggers may stop recording. meas_mode is
// what the loggers receive; a reset sends 0 and saves once, at its end.
bool program_after(RadioContext& ctx, const std::string& question, int32_t meas_mode, bool reset) {
    auto& g = ctx.group;
    auto& s = g.corr_log_set;
    close_single(ctx);
    // Cleared so that a failure or cancel from an earlier run cannot stand for this one.
    ctx.radio.failure.clear();
    ctx.radio.cancelled = false;
    if (!ctx.dialogs.confirm(question))
        return false;
    if (!interface_present(ctx))
        return fail(ctx, interface_problem_text(ctx.radio, ctx.texts));
    ctx.progress.hide_easy_guide();
    // Only a real measurement sets apart the earlier recordings; a reset sends 0 and leaves them
    // where they are.
    if (meas_mode > 0 && !start_new_measurement(ctx))
        return false;
    g.prog_state = 2;
    ctx.radio.prog_failed = false;
    // A reset passes false, so the group is saved once, by reset_loggers, instead of twice.
    prog_corr_log_set(ctx, meas_mode, !reset);
    if (ctx.hooks.countdown)
        ctx.hooks.countdown(0, 0);
    if (ctx.hooks.range_selector_enabled)
        ctx.hooks.range_selector_enabled(false);
    bool ok = !ctx.radio.prog_failed;
    // Synchronisation follows only successful programming of a measurement, after a one-second
    // pause; the countdown starts only in mode 2 with a positive meas_delta.
    if (meas_mode > 0 && !ctx.radio.prog_failed) {
        ctx.progress.show_easy_guide(105, ctx.text(427));
        ctx.progress.wait_ms(1000);
        ok = sync_corr_log_set(ctx);
        if (ok && s.meas_delta > 0 && meas_mode == 2 && ctx.hooks.countdown)
            ctx.hooks.countdown(1, s.meas_delta);
    }
    return ok;
}

} // namespace

bool start_new_measurement(RadioContext& ctx) {
    auto& s = ctx.group.corr_log_set;
    std::string kept, error;
    // On success, kept holds where the earlier recordings went, or is empty when none were moved;
    // the group is reloaded only when some were moved.
    if (!start_measurement(ctx.group_folder(), ctx.clock.local_now(), s.sync_time, &kept, &error)) {
        ctx.dialogs.error(error);
        return fail(ctx, fill_text(ctx.texts, text_not_set_apart, {},
                                   "Nothing was programmed: the recordings of the earlier "
                                   "measurement could not be set apart."));
    }
    if (!kept.empty()) {
        ctx.progress.show_easy_guide(101, fill_text(ctx.texts, text_kept_apart, {kept},
                                                    "The recordings of the earlier measurement "
                                                    "are kept in %1"));
        if (ctx.hooks.reload_group)
            ctx.hooks.reload_group();
    }
    return true;
}

bool logger_programmieren(RadioContext& ctx) {
    return program_after(ctx, ctx.text(423), ctx.group.corr_log_set.meas_mode, false);
}

bool reset_loggers(RadioContext& ctx) {
    auto& g = ctx.group;
    auto& s = g.corr_log_set;
    close_single(ctx);
    bool ok = program_after(ctx,
                            fill_text(ctx.texts, 627, {s.comment},
                                      "Reset the loggers of the group %1 now? They stop "
                                      "recording."),
                            0, true);
    if (ctx.hooks.countdown)
        ctx.hooks.countdown(0, 0);
    // These run whatever program_after returned, even when the question was declined, so the group
    // always ends unsynchronised in state 1.
    s.sync_time = 0;
    g.prog_state = 1;
    // The final state in one save: the day mask, no synchronisation.
    return save(ctx) && ok;
}

bool read_group(RadioContext& ctx) {
    auto& s = ctx.group.corr_log_set;
    close_single(ctx);
    ctx.radio.failure.clear();
    if (!interface_present(ctx))
        return fail(ctx, interface_problem_text(ctx.radio, ctx.texts));
    // The requests are reset before the complete recordings are marked, so the skip is not undone.
    init_requests(ctx);
    // Blocks of this measurement already in: a read after an interruption resumes.
    skip_complete_recordings(ctx);
    // Only mode 1 reads the timers first; any failure there ends the read before a single block is
    // asked for.
    if (s.meas_mode == 1) {
        if (!read_timer_corr_log_set(ctx)) {
            std::string reason = ctx.radio.timer_fault.empty() ? "" : "\n" + ctx.radio.timer_fault;
            ctx.dialogs.message(ctx.text(439) + " " + ctx.text(426) + "!" + reason);
            if (ctx.radio.failure.empty())
                ctx.radio.failure = ctx.text(439) + " " + ctx.text(426) + "!" + reason;
            return false;
        }
        ctx.progress.wait_ms(1000);
    }
    int found = read_audioblocks(ctx);
    // The save and the reload run before the cancel check, so blocks fetched before a cancel are
    // kept.
    bool saved = save(ctx);
    if (ctx.hooks.reload_group)
        ctx.hooks.reload_group();
    if (ctx.radio.cancelled)
        return false;
    int total = (s.count < max_loggers ? s.count : max_loggers) * max_blocks;
    // The verdict the recordings check showed: nine in ten are a read.
    bool enough = total > 0 && found * 10 >= total * 9;
    return saved && !ctx.radio.interface_lost && enough;
}

} // namespace pelquor
