// The measurement a group folder's recordings belong to: which files are
// recordings, which recordings are whole, and what starting a new
// measurement does with the recordings of the one before.
#include "base/files.h"
#include "base/seams.h"
#include "recordings/measurement.h"
#include "recordings/recording.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

// This is the only size recording_is_complete accepts below: wav_header's output followed by two
// bytes for each of samples_per_block samples.
std::string whole_block() {
    return wav_header(6554, samples_per_block) + std::string(2 * samples_per_block, '\x11');
}

// A temporary root holding one group folder whose name contains a space; the whole root is deleted
// on destruction.
struct Folder {
    std::string root;
    std::string group; // ends with '/'
    Folder() {
        char tmpl[] = "/tmp/pelquor-measurement-XXXXXX";
        root = ::mkdtemp(tmpl);
        group = root + "/Mill Lane/";
        create_folder(group);
    }
    ~Folder() { fs::remove_all(root); }
    void put(const std::string& name, const std::string& content) {
        std::ofstream(group + name, std::ios::binary) << content;
    }
    std::vector<std::string> names(const std::string& folder) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        // Sorted, so comparisons do not depend on directory order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

constexpr uint32_t night1 = 1765580400; // a December night, local seconds
// The next night, one day of seconds later.
constexpr uint32_t night2 = night1 + 86400;

} // namespace

TEST(Recordings, NamesAndWholeBlocks) {
    // A recording name is L, digits, _B, digits and a lower-case .wav with nothing after it.
    for (const char* yes : {"L4101_B0.wav", "L12345_B99.wav"})
        EXPECT_TRUE(is_recording_name(yes)) << yes;
    for (const char* no : {"L4101_B.wav", "L_B0.wav", "4101g3.wav", "L4101_B0.wav.tmp77",
                           "corr_grp.ini", "LX_B1.wav", "L4101_B0.WAV"})
        EXPECT_FALSE(is_recording_name(no)) << no;

    Folder f;
    const std::string block = whole_block();
    struct Case {
        const char* what;
        std::string content;
        bool complete;
    } cases[] = {
        {"whole", block, true},
        {"two bytes short", block.substr(0, block.size() - 2), false},
        {"header only", block.substr(0, 44), false},
        {"longer", block + "xx", false},
        {"not a wave", std::string(block.size(), 'x'), false},
    };
    // Completeness is exact: a shorter, header-only or longer file fails, and so does a file of
    // the right size without a wave header.
    for (const auto& c : cases) {
        f.put("L1_B0.wav", c.content);
        EXPECT_EQ(recording_is_complete(f.group + "L1_B0.wav"), c.complete) << c.what;
    }
    EXPECT_FALSE(recording_is_complete(f.group + "L1_B1.wav")) << "missing";
}

TEST(Recordings, ANewMeasurementSetsTheEarlierOneApart) {
    Folder f;
    f.put("corr_grp.ini", "[comm]\r\nsync_time=1\r\n");
    f.put("corr_grp.txt", "notes");
    std::string kept;
    // With no recordings in the folder nothing is set apart, and kept stays empty.
    ASSERT_TRUE(start_measurement(f.group, night1, 0, &kept));
    EXPECT_TRUE(kept.empty()) << "the first measurement in a folder without recordings";
    // The first night's recordings came in since.
    f.put("L4101_B0.wav", whole_block());
    f.put("L4102_B0.wav", whole_block().substr(0, 100)); // cut short: kept all the same
    // The second start moves both recordings, the cut-short one too, into a folder named after the
    // group and the local start minute of the previous measurement.
    ASSERT_TRUE(start_measurement(f.group, night2, 0, &kept));
    const std::string apart = f.group + "Mill Lane " + [] {
        LocalTime t = split_local(night1);
        char b[32];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d-%02d", t.year, t.month, t.day, t.hour,
                      t.minute);
        return std::string(b);
    }() + "/";
    ASSERT_EQ(kept, apart);
    // The group files and measurement.ini are copied there as well, and corr_grp.ini also stays in
    // the group folder.
    EXPECT_EQ(f.names(apart),
              (std::vector<std::string>{"L4101_B0.wav", "L4102_B0.wav", "corr_grp.ini",
                                        "corr_grp.txt", "measurement.ini"}));
    EXPECT_EQ(measurement_started(apart), night1);
    // Each folder now records its own start: night1 for the set-apart folder and night2 for the
    // group.
    EXPECT_EQ(measurement_started(f.group), night2);
    EXPECT_FALSE(file_exists(f.group + "L4101_B0.wav"));
    EXPECT_TRUE(file_exists(f.group + "corr_grp.ini")) << "the group stays where it is";
    EXPECT_TRUE(recording_is_complete(apart + "L4101_B0.wav"));
}

TEST(Recordings, AFolderFromBeforeTakesItsNameFromTheSynchronisation) {
    Folder f;
    f.put("corr_grp.ini", "[comm]\r\n");
    f.put("L4101_B0.wav", whole_block());
    std::string kept;
    // With no measurement file yet, the set-apart folder takes its name and start from night1,
    // passed as the third argument.
    ASSERT_TRUE(start_measurement(f.group, night2, night1, &kept));
    EXPECT_EQ(measurement_started(kept), night1);
    // A move that was cut short is finished into the same folder.
    f.put("L4102_B0.wav", whole_block());
    // Removing the measurement file makes the next start behave as after an interrupted move, so
    // the same folder is reused and the new recording lands in it.
    fs::remove(f.group + measurement_file_name);
    std::string again;
    ASSERT_TRUE(start_measurement(f.group, night2, night1, &again));
    EXPECT_EQ(again, kept);
    EXPECT_TRUE(file_exists(kept + "L4102_B0.wav"));
}

TEST(Recordings, LeftoverTemporariesOfEndedProcesses) {
    // The child exits at once and is reaped, so its pid names a process that has ended.
    pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const int own = static_cast<int>(::getpid());
    const std::string e = std::to_string(ended);
    struct Case {
        std::string name;
        bool leftover;
    } cases[] = {
        {"corr_grp.ini.tmp" + e, true},
        {"L4101_B0.wav.tmp" + e, true},
        {"corr_grp.ini.tmp" + std::to_string(own), false}, // being written right now
        {"corr_grp.ini.tmp1", false},                      // a process that runs
        {"corr_grp.ini.tmp", false},
        {"notes.tmpx" + e, false},
        {".tmp" + e, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_leftover_temporary(c.name, own), c.leftover) << c.name;

    Folder f;
    f.put("corr_grp.ini.tmp" + e, "half");
    f.put("L4101_B0.wav.tmp" + e, "half");
    // write_file_atomic clears the leftovers in the folder it writes to, so only the new file
    // remains.
    ASSERT_TRUE(write_file_atomic(f.group + "corr_grp.ini", "[comm]\r\n"));
    EXPECT_EQ(f.names(f.group), std::vector<std::string>{"corr_grp.ini"});
}
