// The recordings check after a download: counting files, the 0.9 rule, and
// the offer to remove a logger without any recording. No device is needed.
#include "base/files.h"
#include "radio/download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace pelquor;

namespace {

// Wires a RadioContext to a fresh temporary data folder and a group whose slot k holds logger ID
// 10*k; the directory is removed when the fixture is destroyed.
struct Fixture {
    std::string root;
    RadioState radio;
    GroupState group;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    FixedClock clock;
    RadioContext ctx{radio, group, texts, dialogs, progress, clock, "", {}};

    Fixture(int loggers, int meas_mode) {
        char tmpl[] = "/tmp/pelquor-radio-XXXXXX";
        root = ::mkdtemp(tmpl);
        ctx.data_folder = root + "/";
        texts.set(45, "OK");
        texts.set(114, "Remove ");
        texts.set(219, "read again");
        auto& s = group.corr_log_set;
        s.tree_path = "g";
        s.count = loggers;
        s.meas_mode = meas_mode;
        for (int k = 1; k <= loggers; ++k)
            s.corr_log[k].ID = 10 * k;
        create_folder(ctx.group_folder());
    }
    ~Fixture() { std::filesystem::remove_all(root); }
    // The first n recordings of logger slot k, each a whole block.
    void record(int k, int n) {
        // A whole block is the header plus two bytes per sample; the cut-short test below shows
        // that anything smaller is not counted.
        const std::string block =
            wav_header(6554, samples_per_block) + std::string(2 * samples_per_block, '\0');
        // Names come from block_number_of with the group's meas_mode, so the j-th recording can
        // carry a different block number from one mode to another.
        for (int j = 1; j <= n; ++j)
            write_file_atomic(
                ctx.group_folder() +
                    recording_file_name(group.corr_log_set.corr_log[k].ID,
                                        block_number_of(group.corr_log_set.meas_mode, j)),
                block);
    }
};

} // namespace

TEST(ShowRequests, TheNinetyPercentRule) {
    struct Case {
        int last_logger_files;
        const char* line;
    } cases[] = {{7, "27/30 OK"}, {6, "26/30 read again?"}};
    for (const auto& c : cases) {
        Fixture f(3, 2);
        f.record(1, 10);
        f.record(2, 10);
        f.record(3, c.last_logger_files);
        EXPECT_EQ(show_requests(f.ctx), 20 + c.last_logger_files);
        EXPECT_EQ(f.progress.lines.back(), c.line);
        // No dialog opens when no logger said it was empty.
        EXPECT_TRUE(f.dialogs.log.empty());
    }
}

TEST(ShowRequests, NightModeNamesAndRemovingAnEmptyLogger) {
    Fixture f(3, 1);
    f.record(1, 10);
    f.record(3, 10);
    // In meas_mode 1 the ten recordings of logger 10 include block 99.
    EXPECT_TRUE(file_exists(f.ctx.group_folder() + "L10_B99.wav"));
    f.radio.logger_said_empty[2] = true;
    f.dialogs.answers = {true};
    int saves = 0;
    // Counts the saves and reports success.
    f.ctx.hooks.save_group = [&] { return ++saves > 0; };
    // The queued yes removes ID 20, whose slot said empty. ID 30 moves down to slot 2, the group
    // is saved once, and the ratio counts only the two loggers left.
    EXPECT_EQ(show_requests(f.ctx), 20);
    EXPECT_EQ(f.dialogs.texts("question"), std::vector<std::string>{"Remove 20?"});
    EXPECT_EQ(f.group.corr_log_set.count, 2);
    EXPECT_EQ(f.group.corr_log_set.corr_log[2].ID, 30);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(f.progress.lines.back(), "20/20 OK");
}

TEST(ShowRequests, ALoggerNotHeardFromStays) {
    Fixture f(2, 2);
    f.record(1, 10);
    f.dialogs.answers = {true};
    // Logger 2 has no files but never said it was empty, so no question is asked even though a yes
    // is queued.
    EXPECT_EQ(show_requests(f.ctx), 10);
    EXPECT_TRUE(f.dialogs.texts("question").empty());
    EXPECT_EQ(f.group.corr_log_set.count, 2);
}

TEST(ShowRequests, ACutShortRecordingDoesNotCount) {
    Fixture f(1, 2);
    f.record(1, 10);
    const std::string last = f.ctx.group_folder() + recording_file_name(10, 9);
    std::string content;
    ASSERT_TRUE(read_file(last, content));
    // Cutting two bytes from the ninth recording leaves 9 counted.
    ASSERT_TRUE(write_file_atomic(last, content.substr(0, content.size() - 2)));
    EXPECT_EQ(show_requests(f.ctx), 9);
}

TEST(ShowRequests, AnEmptyGroupIsNoDivision) {
    Fixture f(1, 2);
    f.radio.logger_said_empty[1] = true;
    f.dialogs.answers = {true};
    // The only logger is removed, leaving 0 expected files; the line then reads 0/0 and asks to
    // read again without dividing by zero.
    EXPECT_EQ(show_requests(f.ctx), 0);
    EXPECT_EQ(f.group.corr_log_set.count, 0);
    EXPECT_EQ(f.progress.lines.back(), "0/0 read again?");
}
