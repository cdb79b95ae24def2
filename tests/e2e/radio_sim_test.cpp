// The radio operations against trevo-radiosim through TrevoHID's simulated
// transport: presence, programming, synchronisation, timers, download cases,
// pinpoint, status and firmware.
#include "base/files.h"
#include "e2e/sim_process.h"
#include "groups/group_file.h"
#include "radio/download.h"
#include "radio/firmware.h"
#include "radio/logger_ops.h"
#include "radio/pinpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace pelquor;
using e2e::byte_at;
using e2e::SimProcess;

namespace {

// The demo site's loggers, in site order.
constexpr int32_t demo_ids[] = {4101, 4102, 4103, 4104, 4105};

// Progress texts with the gauge position each was shown at.
struct PosProgress : TextProgress {
    // The firmware progress test reads positions[i] beside progress.lines[i], so it relies on each
    // show_easy_guide call adding exactly one line.
    std::vector<int> positions;
    void show_easy_guide(int pos, const std::string& text) override {
        positions.push_back(pos);
        // The base class still runs, so progress.lines keeps every text as well.
        TextProgress::show_easy_guide(pos, text);
    }
};

// A group of the first n demo loggers in a temporary data folder, and a
// radio context around it with recording seams.
struct Bench {
    std::string home = e2e::make_temp_folder();
    RadioState radio;
    GroupState group;
    LangTexts texts;
    ScriptedDialogs dialogs;
    PosProgress progress;
    SystemClock clock;
    std::unique_ptr<RadioContext> ctx;
    int saves = 0;

    // n runs from 1 to 5, since demo_ids has five entries and slot k takes demo_ids[k - 1].
    explicit Bench(int n) {
        progress.real_sleep = false;
        // Fixed texts let the tests compare whole lines such as "Synchronising #3" or "4102: 2/3
        // failed".
        texts.set(45, "OK");
        texts.set(114, "No recordings, remove ");
        texts.set(219, "read again");
        texts.set(244, "Reading");
        texts.set(247, "Interface missing");
        texts.set(416, "Pinpoint done");
        texts.set(423, "Program?");
        texts.set(424, "Synchronised");
        texts.set(426, "failed");
        texts.set(427, "Synchronising");
        texts.set(439, "Clocks");
        auto& s = group.corr_log_set;
        s.tree_path = "Pelquor/test";
        s.count = n;
        s.dev_type = family_corr;
        for (int k = 1; k <= n; ++k)
            s.corr_log[k].ID = demo_ids[k - 1];
        group.group_not_loaded = false;
        std::string data = home + "/data/";
        create_folder(group_folder(data, s.tree_path));
        ctx.reset(new RadioContext{radio, group, texts, dialogs, progress, clock, data, {}});
        // Counts every save and writes the group file for real, so tests can reread it or check
        // that nothing was saved.
        ctx->hooks.save_group = [this] {
            ++saves;
            return corr_log_set_save_ini(group, ctx->data_folder) == SaveResult::written;
        };
        // Any question without a scripted answer is answered yes.
        dialogs.default_answer = true;
        // The result is ignored here; the presence tests call the check again and test its result.
        check_radio_interface(*ctx);
    }
    ~Bench() { e2e::remove_folder(home); }

    std::string folder() const { return ctx->group_folder(); }
    bool has_recording(int32_t id, int block) const {
        // recording_file_name gives names such as "L4101_B0.wav", as read back in the gap test.
        return file_exists(folder() + recording_file_name(id, block));
    }
    // A line counts only when it matches a progress line exactly, not as a part of one.
    bool saw(const std::string& line) const {
        return std::find(progress.lines.begin(), progress.lines.end(), line) !=
               progress.lines.end();
    }
    // Read limits short enough for the silent cases.
    void quick_limits() {
        // Short waits in milliseconds, so a silent logger fails within a fraction of a second
        // instead of after the default limits.
        radio.limits.reply_ms = 150;
        radio.limits.resend_ms = 200;
        radio.limits.announce_ms = 50;
    }
};

int address_id(const std::string& msg) {
    // byte_at reads from hex text, so for 4101 = 0x1005 byte 12 is 0x10 and byte 13 is 0x05.
    return (byte_at(msg, 12) << 8) | byte_at(msg, 13);
}
int wake(const std::string& msg) {
    // Bytes 2 and 3 form the wake field: 2500 for a first request and 16 for the ones after it, in
    // these tests.
    return (byte_at(msg, 2) << 8) | byte_at(msg, 3);
}

} // namespace

TEST(RadioPresence, LeavesTheIdentityFound) {
    // The second argument sets the identity the simulated interface presents, here 1e84:3006.
    SimProcess sim({}, "1e84:3006");
    ASSERT_TRUE(sim.running());
    Bench b(1);
    EXPECT_EQ(check_radio_interface(*b.ctx), 0);
    EXPECT_EQ(b.radio.radio_vid, 0x1E84);
    EXPECT_EQ(b.radio.radio_pid, 0x3006);
    // Later opens use it: a status readout goes through.
    auto lines = read_logger_config(*b.ctx, true, "4101");
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[1], "LOG 4101");
    EXPECT_EQ(lines[5], "Firmware: 2.15");
}

TEST(RadioPresence, MissingInterfaceLeavesTheLastIdentity) {
    // The socket named in TREVOHID_SIM below lies in this empty folder and is never created, so no
    // interface answers.
    std::string dir = e2e::make_temp_folder();
    ::setenv("TREVOHID_SIM", ("2047:ffeb:TR0001:0154@" + dir + "/none.sock").c_str(), 1);
    {
        Bench b(2);
        EXPECT_NE(check_radio_interface(*b.ctx), 0);
        // After failing, the radio state keeps the identity tried last, 0x1E84:0x3008.
        EXPECT_EQ(b.radio.radio_vid, 0x1E84);
        EXPECT_EQ(b.radio.radio_pid, 0x3008);
        EXPECT_FALSE(read_group(*b.ctx));
        // read_group stops with exactly one message box, the missing-interface text.
        EXPECT_EQ(b.dialogs.texts("message"), std::vector<std::string>{"Interface missing"});
    }
    ::unsetenv("TREVOHID_SIM");
    e2e::remove_folder(dir);
}

TEST(RadioStatus, SilentLoggerAndListeningEndedFirst) {
    SimProcess sim({"--silent", "4102"});
    Bench b(2);
    b.quick_limits();
    int ended = 0;
    // Counts the hook calls, so the test can tell that the readout ended the listening exactly
    // once.
    b.ctx->hooks.listening_ended = [&] { ++ended; };
    start_logger_listening(*b.ctx);
    ASSERT_TRUE(b.radio.listening);
    // A status readout while listening ends the listening first.
    auto lines = read_logger_status(*b.ctx, 4102);
    EXPECT_FALSE(b.radio.listening);
    EXPECT_EQ(ended, 1);
    // The silent logger yields only these two lines, in contrast to the 22 lines of an answered
    // readout.
    EXPECT_EQ(lines, (std::vector<std::string>{"Communication in progress...",
                                               "No communication to ID 4102"}));
    auto stops = sim.received();
    bool stop_sent = std::any_of(stops.begin(), stops.end(),
                                 [](const std::string& m) { return m == "2005000006060000"; });
    EXPECT_TRUE(stop_sent);
}

TEST(RadioDetect, AnnouncementsWhileListening) {
    SimProcess sim({"--announce", "4101,4102"});
    Bench b(1);
    start_logger_listening(*b.ctx);
    std::vector<uint32_t> heard;
    // At most 12 reads, stopping at three announcements; since two loggers announce, the third is
    // a repeat.
    for (int i = 0; i < 12 && heard.size() < 3; ++i) {
        uint32_t a = read_logger_announcement(*b.ctx);
        if (a)
            heard.push_back(a);
    }
    stop_logger_listening(*b.ctx);
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0], logger_address(family_corr, 4101));
    EXPECT_EQ(heard[1], logger_address(family_corr, 4102));
    // Once listening has stopped, reading an announcement gives 0.
    EXPECT_EQ(read_logger_announcement(*b.ctx), 0u) << "not listening any more";
}

TEST(RadioProgram, SilentLoggerStopsTheLoop) {
    SimProcess sim({"--silent", "4102"});
    Bench b(3);
    b.quick_limits();
    b.group.corr_log_set.meas_mode = 2;
    EXPECT_FALSE(logger_programmieren(*b.ctx));
    EXPECT_TRUE(b.radio.prog_failed);
    auto prog = sim.received_code(0x78);
    // Programming stops at the first logger that fails its three tries, so 4103 is never
    // addressed.
    ASSERT_EQ(prog.size(), 4u) << "one for 4101, three tries for 4102, none for 4103";
    EXPECT_EQ(address_id(prog[0]), 4101);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(address_id(prog[static_cast<size_t>(i)]), 4102);
    EXPECT_TRUE(sim.received_code(0x76).empty()) << "no synchronisation follows";
    EXPECT_TRUE(b.saw("4101: 1/3 OK"));
    // The failing logger's line is the last one, with text 426 after its count.
    EXPECT_EQ(b.progress.lines.back(), "4102: 2/3 failed");
    EXPECT_EQ(b.progress.positions.back(), 0) << "the failure hides the gauge";
}

TEST(RadioProgram, ProgramsAndSynchronisesTheGroup) {
    SimProcess sim;
    Bench b(3);
    auto& s = b.group.corr_log_set;
    s.meas_mode = 2;
    s.interval = 600;
    s.meas_delta = 300;
    int countdown = -1;
    // Only phase 1 is kept; the test expects it to report the 300 s of meas_delta.
    b.ctx->hooks.countdown = [&](int phase, int seconds) {
        if (phase == 1)
            countdown = seconds;
    };
    EXPECT_TRUE(logger_programmieren(*b.ctx));
    auto prog = sim.received_code(0x78);
    ASSERT_EQ(prog.size(), 3u);
    // Byte 25 is the logger's position in the group, so the third message carries 3.
    EXPECT_EQ(byte_at(prog[2], 25), 3) << "position in the group";
    // Byte 17 holds the mask of today's weekday from the same clock.
    EXPECT_EQ(byte_at(prog[2], 17), day_mask(day_of_week(b.clock.local_now())));
    auto sync = sim.received_code(0x76);
    ASSERT_EQ(sync.size(), 1u);
    // Messages are kept as hex text, two characters a byte.
    EXPECT_EQ(sync[0].size(), 94u) << "47 bytes";
    EXPECT_NE(s.sync_time, 0u);
    EXPECT_EQ(countdown, 300);
    EXPECT_TRUE(b.saw("Synchronised"));
    // The group file holds the synchronisation time.
    GroupState back;
    // Rereads the group file from disk to prove the time was saved, not only kept in memory.
    parse_corr_grp_ini(back, b.folder() + group_file_name);
    EXPECT_EQ(back.corr_log_set.sync_time, s.sync_time);
}

TEST(RadioSync, ThreeAttemptsThenTheMissingIds) {
    SimProcess sim({"--silent", "4103"});
    Bench b(3);
    b.quick_limits();
    // Exactly three synchronisation attempts, then the function gives up.
    EXPECT_FALSE(sync_corr_log_set(*b.ctx));
    EXPECT_EQ(sim.received_code(0x76).size(), 3u);
    EXPECT_TRUE(b.saw("Synchronising #3"));
    // The failure line lists the IDs that never answered, here only 4103.
    EXPECT_EQ(b.progress.lines.back(), "failed:  ID4103");
}

TEST(RadioSync, AFailedSynchronisationWritesNoTime) {
    SimProcess sim({"--silent", "4103"});
    Bench b(3);
    b.quick_limits();
    auto& s = b.group.corr_log_set;
    s.sync_time = 1000; // an earlier measurement's
    std::vector<uint32_t> saved;
    // Records sync_time at every save to prove no save ever wrote the old 1000.
    b.ctx->hooks.save_group = [&] {
        saved.push_back(s.sync_time);
        return corr_log_set_save_ini(b.group, b.ctx->data_folder) == SaveResult::written;
    };
    EXPECT_FALSE(sync_corr_log_set(*b.ctx));
    EXPECT_EQ(s.sync_time, 0u) << "not synchronised";
    // If no save took place the loop checks nothing; the file reread below still requires 0.
    for (uint32_t t : saved)
        EXPECT_EQ(t, 0u) << "only the cleared time is written";
    GroupState back;
    parse_corr_grp_ini(back, b.folder() + group_file_name);
    EXPECT_EQ(back.corr_log_set.sync_time, 0u);
}

// The cleared time cannot be saved: the file still says synchronised, so the
// failure names the missing logger and the save that failed.
TEST(RadioSync, AFailedSynchronisationWhoseClearingSaveFailsSaysBoth) {
    SimProcess sim({"--silent", "4103"});
    Bench b(3);
    b.quick_limits();
    b.group.corr_log_set.sync_time = 1000;
    // Every save fails, so the cleared time never reaches the file.
    b.ctx->hooks.save_group = [] { return false; };
    EXPECT_FALSE(sync_corr_log_set(*b.ctx));
    const std::string& failure = b.ctx->radio.failure;
    EXPECT_NE(failure.find("ID4103"), std::string::npos) << failure;
    EXPECT_NE(failure.find("could not be saved"), std::string::npos) << failure;
}

TEST(RadioReset, SavesOnceItsFinalState) {
    SimProcess sim;
    Bench b(2);
    auto& s = b.group.corr_log_set;
    s.meas_mode = 2;
    s.sync_time = 1000;
    std::vector<std::pair<int32_t, uint32_t>> saved; // meas_mode, sync_time
    // Records the state at every save; the test expects exactly one save, after the reset is done.
    b.ctx->hooks.save_group = [&] {
        saved.push_back({s.meas_mode, s.sync_time});
        return true;
    };
    EXPECT_TRUE(reset_loggers(*b.ctx));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, 2) << "the group keeps its mode; only the loggers get 0";
    EXPECT_EQ(saved[0].second, 0u);
    EXPECT_EQ(byte_at(sim.received_code(0x78).back(), 26), 0);
}

// A save that fails fails the operation, whatever the radio did.
TEST(RadioProgram, ASaveThatFailsFailsTheOperation) {
    // Each operation runs with a save hook that always fails; each must return false and leave a
    // failure text.
    struct Case {
        const char* name;
        bool (*op)(RadioContext&);
    } cases[] = {{"program", logger_programmieren}, {"reset", reset_loggers}, {"read", read_group}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator and bench for each case, so one case's messages and files do not
        // affect the next.
        SimProcess sim({"--ready"});
        Bench b(2);
        b.group.corr_log_set.meas_mode = 2;
        b.ctx->hooks.save_group = [] { return false; };
        EXPECT_FALSE(c.op(*b.ctx));
        EXPECT_FALSE(b.radio.failure.empty());
        EXPECT_FALSE(b.saw("Synchronised")) << "no success shown for what was not kept";
    }
}

TEST(RadioTimers, ReadTimersAndClocks) {
    SimProcess sim;
    Bench b(2);
    b.group.corr_log_set.meas_mode = 1;
    ASSERT_TRUE(sync_corr_log_set(*b.ctx));
    ASSERT_TRUE(read_timer_corr_log_set(*b.ctx));
    auto& s = b.group.corr_log_set;
    uint32_t now = b.clock.local_now();
    // The group's read time is within 5 s of the clock; each logger's own clock reading may differ
    // by up to 60 s.
    EXPECT_NEAR(static_cast<double>(s.read_time), now, 5);
    for (int k = 1; k <= 2; ++k)
        EXPECT_NEAR(static_cast<double>(s.corr_log[k].read_time), now, 60) << k;
    // 6554 is the rate for range 0; range 1 gives half of it, 3277, as a later test shows.
    EXPECT_EQ(b.group.sample_rate, 6554);
    EXPECT_TRUE(b.saw("Clocks ok"));
}

TEST(RadioDownload, GapsResendsAndFailures) {
    // Block 0: the stream stops after 158; block 1: 15 gaps; block 2: 16 gaps.
    SimProcess sim({"--ready", "--drop", "4101:0:159-160", "--drop", "4101:1:20-34", "--drop",
                    "4101:2:20-35"});
    Bench b(1);
    init_requests(*b.ctx);
    // block_requests is indexed by logger slot, so slot 1 is where this download's counts land.
    b.radio.current_logger = 1;
    // The block numbers to fetch; their counts land in block_requests[1][1..3], one entry per list
    // position.
    int list[] = {0, 1, 2};
    std::string result = download_audio_blocks(*b.ctx, 4101, 3, list);
    // "xxx" is the result when a block in the list failed, here the last one.
    EXPECT_EQ(result, "xxx") << "the last block failed";
    const auto& req = b.radio.block_requests[1];
    // The counts match the drops: 2 and 15 are resent and the blocks saved, but 16 gaps are not
    // resent and block 2 fails.
    EXPECT_EQ(req[1], 2);
    EXPECT_EQ(req[2], 15);
    EXPECT_EQ(req[3], 16);
    EXPECT_TRUE(b.has_recording(4101, 0));
    EXPECT_TRUE(b.has_recording(4101, 1));
    EXPECT_FALSE(b.has_recording(4101, 2));
    EXPECT_TRUE(b.radio.download_error);
    std::string content;
    ASSERT_TRUE(read_file(b.folder() + "L4101_B0.wav", content));
    // A 44-byte WAV header plus 20480 two-byte samples, so the two resent packets made the block
    // complete.
    EXPECT_EQ(content.size(), 44u + 2 * 20480);
    // Resends: the last listed first, 160 then 159; 15 for block 1; none for block 2.
    auto resends = sim.received_code(0xCA);
    // 2 resends for block 0 plus 15 for block 1 make 17; block 2 gets none.
    ASSERT_EQ(resends.size(), 17u);
    // Byte 20 is the packet number asked for again; the last gap comes first, 160 before 159.
    EXPECT_EQ(byte_at(resends[0], 20), 160);
    EXPECT_EQ(byte_at(resends[1], 20), 159);
    EXPECT_EQ(byte_at(resends[2], 20), 34);
    // Block requests: the long wake field only for the first list entry.
    auto requests = sim.received_code(0xCB);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(wake(requests[0]), 2500);
    EXPECT_EQ(wake(requests[1]), 16);
}

TEST(RadioDownload, SecondPassFetchesOnlyTheFailedBlock) {
    // Block 9 (list entry 10) loses 16 packets on its first request only.
    SimProcess sim({"--ready", "--drop", "4101:9:20-35:1"});
    Bench b(1);
    init_requests(*b.ctx);
    EXPECT_EQ(read_audioblocks(*b.ctx), 10);
    auto requests = sim.received_code(0xCB);
    // Ten first requests plus one more for block 9, the only block that failed on the first pass.
    ASSERT_EQ(requests.size(), 11u);
    // Byte 19 carries the block number, 9 for the repeated request, sent with the short wake value
    // 16.
    EXPECT_EQ(byte_at(requests[10], 19), 9);
    EXPECT_EQ(wake(requests[10]), 16);
    for (int block = 0; block <= 9; ++block)
        EXPECT_TRUE(b.has_recording(4101, block)) << block;
    EXPECT_TRUE(b.saw("4101 ok"));
    // All ten blocks of the one logger end as "10/10 OK" despite the first pass's failure.
    EXPECT_EQ(b.progress.lines.back(), "10/10 OK");
}

TEST(RadioDownload, SixteenPacketsResentAtTheEndCountAsDone) {
    // The stream stops after packet 144: 16 packets listed after it, all resent.
    SimProcess sim({"--ready", "--drop", "4101:0:145-160"});
    Bench b(1);
    init_requests(*b.ctx);
    b.radio.current_logger = 1;
    int list[] = {0};
    EXPECT_NE(download_audio_blocks(*b.ctx, 4101, 1, list), "xxx");
    EXPECT_TRUE(b.has_recording(4101, 0));
    EXPECT_EQ(sim.received_code(0xCA).size(), 16u);
    // A block that was saved is left with at most 15 in its count, so a second pass skips it.
    EXPECT_LE(b.radio.block_requests[1][1], 15) << "the saved block is done";
    EXPECT_FALSE(b.radio.download_error);
    // A second pass has nothing left to fetch.
    download_audio_blocks(*b.ctx, 4101, 1, list);
    // Still a single block request after the second pass.
    EXPECT_EQ(sim.received_code(0xCB).size(), 1u);
}

TEST(RadioDownload, OversizedBlocksAreRefused) {
    // 201 announced packets, and a packet numbered 205 in a block of 200:
    // both are refused without touching memory past the 200 slots.
    SimProcess sim({"--ready", "--packets", "4101:0:201", "--packets", "4101:1:200", "--renumber",
                    "4101:1:199:205"});
    Bench b(1);
    init_requests(*b.ctx);
    b.radio.current_logger = 1;
    int list[] = {0, 1, 2};
    std::string result = download_audio_blocks(*b.ctx, 4101, 3, list);
    const auto& req = b.radio.block_requests[1];
    // A refused block gets the count 16, as a block that could not be completed does.
    EXPECT_EQ(req[1], 16);
    EXPECT_EQ(req[2], 16);
    EXPECT_EQ(req[3], 0) << "the next block still comes in";
    EXPECT_TRUE(b.has_recording(4101, 2));
    EXPECT_NE(result, "xxx");
}

TEST(RadioDownload, ShowRequestsOffersToRemoveOnlyALoggerThatSaidItIsEmpty) {
    struct Case {
        std::vector<std::string> sim;
        std::vector<std::string> questions;
        int count_after;
    };
    // First case: 4102 reports no packets for every block; second: 4102 never answers, so nothing
    // is known about it.
    const Case cases[] = {
        {{"--ready", "--packets", "4102:*:0"}, {"No recordings, remove 4102?"}, 1},
        {{"--ready", "--silent", "4102"}, {}, 2}, // never reached: nothing is known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sim[2]);
        SimProcess sim(c.sim);
        Bench b(2);
        b.quick_limits();
        // The one scripted answer says yes to removing the empty logger, dropping the count to 1.
        b.dialogs.answers = {true};
        init_requests(*b.ctx);
        EXPECT_EQ(read_audioblocks(*b.ctx), 10);
        EXPECT_EQ(b.dialogs.texts("question"), c.questions);
        EXPECT_EQ(b.group.corr_log_set.count, c.count_after);
        // With two loggers, ten blocks each: the silent one leaves 10 of 20 read and the line asks
        // to read again.
        EXPECT_EQ(b.progress.lines.back(), c.count_after == 1 ? "10/10 OK" : "10/20 read again?");
    }
}

TEST(RadioReadGroup, NightModeReadsTimersThenBlocks) {
    SimProcess sim;
    Bench b(2);
    auto& s = b.group.corr_log_set;
    s.meas_mode = 1;
    int reloads = 0;
    // Counts reloads; reading the group must reload it exactly once.
    b.ctx->hooks.reload_group = [&] { ++reloads; };
    ASSERT_TRUE(logger_programmieren(*b.ctx));
    ASSERT_TRUE(read_group(*b.ctx));
    EXPECT_EQ(reloads, 1);
    // Exactly one 0x74 message for the whole group.
    EXPECT_EQ(sim.received_code(0x74).size(), 1u);
    for (int block : {0, 11, 99})
        EXPECT_TRUE(b.has_recording(4102, block)) << block;
    EXPECT_EQ(b.progress.lines.back(), "20/20 OK");
}

TEST(RadioPinpoint, OrderWakeFieldsAndMarker) {
    SimProcess sim;
    Bench b(3);
    PinpointState ps;
    // Six asks make up the run; the gauge step 16 is 100 / 6 rounded down.
    ASSERT_TRUE(start_pinpoint(*b.ctx, ps, 6));
    EXPECT_EQ(ps.pinpoint_gauge_step, 16);
    ASSERT_TRUE(pinpoint_tick(*b.ctx, ps));
    // After asking logger 1 the display shows logger 2, still unanswered.
    EXPECT_EQ(ps.pinpoint_pos, 2);
    EXPECT_EQ(ps.view[2].text, "100 ESA\n60 dB\n2500 Hz");
    // Ticks until pinpoint_tick returns false, which marks the end of the run.
    while (pinpoint_tick(*b.ctx, ps)) {
    }
    auto asks = sim.received_code(0xCE);
    ASSERT_EQ(asks.size(), 6u);
    int order[] = {4101, 4102, 4103, 4101, 4102, 4103};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(address_id(asks[i]), order[i]) << i;
        // The first round of three asks uses the long wake value 2500; the second round uses 16.
        EXPECT_EQ(wake(asks[i]), i < 3 ? 2500 : 16) << i;
    }
    auto& s = b.group.corr_log_set;
    int best = 1;
    for (int k = 1; k <= 3; ++k) {
        const auto& l = s.corr_log[k];
        EXPECT_LT(l.min_level, 60) << k;
        EXPECT_EQ(l.min_esa, calc_esa(l.min_level, l.min_frequency)) << k;
        // Strict > keeps the lower slot when two loggers have the same ESA.
        if (l.min_esa > s.corr_log[best].min_esa)
            best = k;
    }
    EXPECT_EQ(ps.marker_slot, best);
    EXPECT_LE(best, 2) << "the loggers beside the leak hear it best";
    // Slot 1's bar is hidden once the run is over.
    EXPECT_FALSE(ps.view[1].bar_visible);
    EXPECT_EQ(b.progress.lines.back(), "Pinpoint done");
}

TEST(RadioFirmware, LoggerUpdateEndsWithItsAnnouncement) {
    SimProcess sim;
    Bench b(1);
    b.radio.single_dev_type = family_corr;
    FirmwareWait fw;
    // The sizes fit 16 bytes plus up to 208 of the file per page: 500 = 208 + 208 + 84, giving
    // pages of 224, 224 and 100 bytes.
    std::vector<uint8_t> file(500, 0x5A);
    ASSERT_TRUE(update_logger_firmware(*b.ctx, fw, "4101", file));
    FirmwareTick t = FirmwareTick::waiting;
    // At most 60 checks; the loop stops as soon as the state leaves waiting.
    for (int i = 0; i < 60 && t == FirmwareTick::waiting; ++i)
        t = fw_update_check_timer(*b.ctx, fw);
    EXPECT_EQ(t, FirmwareTick::finished);
    EXPECT_EQ(b.dialogs.texts("message"), std::vector<std::string>{"Update finished ID 4101"});
    auto pages = sim.received_code(0xFE);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), 2u * 224);
    EXPECT_EQ(pages[2].size(), 2u * 100);
    EXPECT_EQ(wake(pages[0]), 2500);
    EXPECT_EQ(wake(pages[1]), 16);
    // The update ends with listening switched off.
    EXPECT_FALSE(b.radio.listening);
}

TEST(RadioFirmware, RefusesAnIdThatIsNoNumber) {
    SimProcess sim;
    Bench b(1);
    FirmwareWait fw;
    // "41x" is not a number: one error box and no page sent.
    EXPECT_FALSE(update_logger_firmware(*b.ctx, fw, "41x", std::vector<uint8_t>(300, 1)));
    EXPECT_TRUE(sim.received_code(0xFE).empty());
    EXPECT_EQ(b.dialogs.texts("error").size(), 1u);
}

TEST(RadioFirmware, FailureNamesTheUpdatedLogger) {
    SimProcess sim({"--silent", "4101"});
    Bench b(1);
    b.quick_limits();
    FirmwareWait fw;
    // 100 bytes fit in one page, which the silent logger never answers.
    ASSERT_TRUE(update_logger_firmware(*b.ctx, fw, "4101", std::vector<uint8_t>(100, 1)));
    int ticks = 0;
    FirmwareTick t = FirmwareTick::waiting;
    while (t == FirmwareTick::waiting && ticks < 100) {
        t = fw_update_check_timer(*b.ctx, fw);
        ++ticks;
    }
    EXPECT_EQ(t, FirmwareTick::failed);
    // The number of checks until failure is fixed under quick_limits; a change in the retry timing
    // changes it.
    EXPECT_EQ(ticks, 39);
    // The silent logger answered its one page neither.
    EXPECT_EQ(
        b.dialogs.texts("message"),
        std::vector<std::string>{"Update failed ID 4101\n" + b.ctx->texts.lang_text(884) + " 0"});
}

TEST(RadioFirmware, ALoggerOutOfReachCostsOnlyItsFirstPage) {
    SimProcess sim({"--silent", "4101"});
    Bench b(1);
    b.quick_limits();
    FirmwareWait fw;
    ASSERT_TRUE(update_logger_firmware(*b.ctx, fw, "4101", std::vector<uint8_t>(416, 1)));
    EXPECT_EQ(sim.received_code(0xFE).size(), 3u) << "three tries of the first page, no more";
    // Only the first page was sent, but all three pages of the 416 bytes are listed as failed.
    EXPECT_EQ(fw.failed_pages, (std::vector<int>{0, 1, 2}));
}

TEST(RadioFirmware, ProgressCountsThePagesOfTheFile) {
    struct Case {
        size_t size;
        std::vector<int> positions; // of the "update ..." lines
    };
    // File size and the gauge positions expected for its "Firmware update ..." lines, the same for
    // logger and interface.
    const Case cases[] = {
        {416, {50, 100}},
        {500, {33, 66}},
        {208, {100}},
        {100, {}},
    };
    // One simulator serves all eight runs, so each logger run waits for its announcement before
    // the next starts.
    SimProcess sim;
    for (const auto& c : cases) {
        for (bool logger : {true, false}) {
            Bench b(1);
            b.radio.single_dev_type = family_corr;
            FirmwareWait fw;
            std::vector<uint8_t> file(c.size, 0x33);
            if (logger)
                ASSERT_TRUE(update_logger_firmware(*b.ctx, fw, "4101", file));
            else
                update_interface_firmware(*b.ctx, file);
            std::vector<int> positions;
            for (size_t i = 0; i < b.progress.lines.size(); ++i)
                if (b.progress.lines[i].find("Firmware update ...") != std::string::npos)
                    positions.push_back(b.progress.positions[i]);
            EXPECT_EQ(positions, c.positions) << c.size << (logger ? " logger" : " interface");
            if (logger) {
                // Let the restarted logger's announcement pass before the next case.
                for (int i = 0;
                     i < 60 && fw_update_check_timer(*b.ctx, fw) == FirmwareTick::waiting; ++i) {
                }
            }
        }
    }
}

TEST(RadioFirmware, InterfacePagesCountTheLastOne) {
    SimProcess sim;
    Bench b(1);
    // 416 = 2 × 208, so the two full pages are followed by a third, empty page of only 16 bytes,
    // and the count is 3.
    EXPECT_EQ(update_interface_firmware(*b.ctx, std::vector<uint8_t>(416, 7)), 3);
    EXPECT_EQ(b.dialogs.texts("message"), std::vector<std::string>{"finished: 3"});
    auto all = sim.received();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.back().size(), 2u * 16) << "an empty last page";
    EXPECT_TRUE(b.saw("Tessrin Firmware verification ..."));
}

TEST(RadioDownload, ShortBlocksAndLostResends) {
    // Block 0 announces 150 packets; block 1 loses packet 50 for good.
    SimProcess sim(
        {"--ready", "--packets", "4101:0:150", "--drop", "4101:1:50", "--no-resend", "4101:1:50"});
    Bench b(1);
    b.quick_limits();
    init_requests(*b.ctx);
    b.radio.current_logger = 1;
    int list[] = {0, 1};
    // Both blocks fail, so the result is "xxx" and neither block is saved.
    EXPECT_EQ(download_audio_blocks(*b.ctx, 4101, 2, list), "xxx");
    EXPECT_EQ(b.radio.block_requests[1][1], 16);
    EXPECT_EQ(b.radio.block_requests[1][2], 16);
    EXPECT_FALSE(b.has_recording(4101, 0));
    EXPECT_FALSE(b.has_recording(4101, 1));
    // Three resend requests for packet 50, then block 1 is given up with the count 16.
    EXPECT_EQ(sim.received_code(0xCA).size(), 3u) << "three tries for the lost packet";
}

TEST(RadioTimers, RangeOfTheReplyAndTheSelector) {
    SimProcess sim;
    Bench b(1);
    auto& s = b.group.corr_log_set;
    s.meas_mode = 1;
    s.range_mode = 1;
    // Programmed with range 1, which the loggers then report back in the timer reply.
    ASSERT_TRUE(logger_programmieren(*b.ctx));
    // The selector shows "Corr": range 1 stays, at half the rate.
    s.range_mode = 0;
    ASSERT_TRUE(read_timer_corr_log_set(*b.ctx));
    EXPECT_EQ(s.range_mode, 1);
    // The reply's range 1 is kept, and the rate is halved: 6554 / 2 = 3277.
    EXPECT_EQ(b.group.sample_rate, 3277);
    // The selector shows "Vellmar": switching it back acts like a click.
    int clicked = -1;
    b.ctx->hooks.range_selector_changed = [&](int item) { clicked = item; };
    // The selector now shows item 1 while the group holds range 1; the readout should act as a
    // click on item 0.
    b.group.rg_range_item = 1;
    s.dev_type = family_corr;
    ASSERT_TRUE(read_timer_corr_log_set(*b.ctx));
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(s.range_mode, 0);
    EXPECT_EQ(b.group.sample_rate, 6554);
    // The click must not change the family set just before it.
    EXPECT_EQ(s.dev_type, family_corr);
}

TEST(RadioTimers, RangeOutsideTheChoicesIsRefused) {
    SimProcess sim;
    Bench b(2);
    auto& s = b.group.corr_log_set;
    s.meas_mode = 1;
    // Logger 4102 is left programmed with a range no logger has.
    s.count = 1;
    s.corr_log[1].ID = 4102;
    s.range_mode = 13;
    ASSERT_TRUE(logger_programmieren(*b.ctx));
    s.count = 2;
    s.corr_log[1].ID = 4101;
    s.corr_log[2].ID = 4102;
    s.range_mode = 0;
    b.texts.set(780, "Range not known, logger");
    // Takes the save count before the readout, so any save it makes would show.
    int saves = b.saves;
    EXPECT_FALSE(read_timer_corr_log_set(*b.ctx));
    EXPECT_EQ(s.range_mode, 0);
    EXPECT_EQ(b.group.sample_rate, 6554);
    EXPECT_TRUE(b.saw("Range not known, logger 4102: 13"));
    // The group keeps range 0 and rate 6554; the refused readout leaves both unchanged.
    EXPECT_EQ(b.saves, saves) << "nothing of the refused reply is stored";
    // Reading the group stops with the reason.
    b.dialogs.default_answer = true;
    EXPECT_FALSE(read_group(*b.ctx));
    auto messages = b.dialogs.texts("message");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("Range not known, logger 4102: 13"), std::string::npos)
        << messages.back();
    // The refused timer readout stops read_group before any 0xCB block request is sent.
    EXPECT_TRUE(sim.received_code(0xCB).empty()) << "no download after the refused readout";
}

TEST(RadioPresence, InterfaceInfoBoxes) {
    SimProcess sim({}, "1e84:3006");
    Bench b(1);
    show_radio_interface_info(*b.ctx);
    // Four message boxes in this order: device count, open result, serial result, then serial and
    // HID version.
    EXPECT_EQ(b.dialogs.texts("message"),
              (std::vector<std::string>{"number of devices:1", "HID Open:0", "serial:0",
                                        "# TR0001, HID-V:3400"}));
}

TEST(RadioStatus, LateRepliesMissTheReadLimit) {
    // Every reply comes 400 ms late, more than the 150 ms limit set below.
    SimProcess sim({"--late", "400"});
    Bench b(1);
    b.radio.limits.reply_ms = 150;
    auto late = read_logger_status(*b.ctx, 4101);
    EXPECT_EQ(late.back(), "No communication to ID 4101");
    // Back to the default limits, under which the same late reply is accepted.
    b.radio.limits = RadioLimits{};
    auto lines = read_logger_status(*b.ctx, 4101);
    EXPECT_EQ(lines.back(), "Communication finished!") << "within the radio's own 4 s";
}
