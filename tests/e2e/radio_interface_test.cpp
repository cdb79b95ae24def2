// What the crew is told when the radio interface cannot be used, and that
// nothing waits or reports success then: held by another program, missing,
// a firmware update without interface, a firmware file too short to be one.
#include "base/files.h"
#include "base/language.h"
#include "e2e/sim_process.h"
#include "radio/firmware.h"
#include "radio/radio_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace pelquor;
using e2e::SimProcess;

namespace {

// Uses the real system clock and English texts from PELQUOR_SOURCE_DIR/config, so the tests can
// compare messages against the texts the program shows.
struct Radio {
    std::string home = e2e::make_temp_folder();
    RadioState radio;
    GroupState group;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    SystemClock clock;
    std::unique_ptr<RadioContext> ctx;

    Radio() {
        progress.real_sleep = false;
        const char* src = std::getenv("PELQUOR_SOURCE_DIR");
        std::string language = "english";
        // EXPECT, not ASSERT: without the variable the test is marked failed, but construction
        // goes on with empty texts.
        EXPECT_TRUE(src && load_language(texts, std::string(src) + "/config/", language, nullptr));
        ctx.reset(new RadioContext{radio, group, texts, dialogs, progress, clock, home + "/", {}});
    }
    ~Radio() { e2e::remove_folder(home); }
    // Writes a file of the given number of 'x' bytes into the home folder and returns its path.
    std::string write(const std::string& name, size_t bytes) {
        std::string path = home + "/" + name;
        EXPECT_TRUE(write_file_atomic(path, std::string(bytes, 'x')));
        return path;
    }
};

// Another program holding the interface open.
struct Holder {
    HID_Device dev{};
    // Opens the interface with the given identity and keeps it open until the destructor, so
    // anything opened meanwhile finds it held.
    Holder() {
        HID_Init(&dev);
        EXPECT_EQ(HID_Open(&dev, 0x2047, 0xffeb, 0), HID_OK);
    }
    ~Holder() { HID_Close(&dev); }
};

} // namespace

TEST(RadioInterface, HeldByAnotherProgramIsNotMissing) {
    SimProcess sim;
    ASSERT_TRUE(sim.running());
    Radio r;
    Holder other;
    // Three identities are absent, the first one is held: held wins.
    EXPECT_EQ(check_radio_interface(*r.ctx), HID_ERR_BUSY);
    EXPECT_EQ(r.radio.interface_problem.reason, HID_OPEN_HELD);
    EXPECT_EQ(interface_problem_text(r.radio, r.texts), r.texts(971));
    EXPECT_EQ(r.radio.radio_vid, 0x1E84) << "the identity last tried, as before";
    EXPECT_EQ(r.radio.radio_pid, 0x3008);

    // The CLI runs while Holder still holds the interface, so it must report the held text 971 and
    // not the missing text 247.
    e2e::CliRun status = e2e::run_cli(r.home, "status 4101 --family corr");
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.err.find(r.texts(971)), std::string::npos) << status.err;
    EXPECT_EQ(status.err.find(r.texts(247)), std::string::npos) << "not \"missing\"";
}

TEST(RadioInterface, MissingIsTextTwoFortySeven) {
    ::setenv("TREVOHID_SIM", "", 1);
    Radio r;
    EXPECT_EQ(check_radio_interface(*r.ctx), HID_ERR_NO_DEVICE);
    EXPECT_EQ(r.radio.interface_problem.reason, HID_OPEN_ABSENT);
    EXPECT_EQ(interface_problem_text(r.radio, r.texts), r.texts(247));
    ::unsetenv("TREVOHID_SIM");
}

TEST(RadioInterface, FirmwareUpdatesWithoutInterfaceFailAtOnce) {
    ::setenv("TREVOHID_SIM", "", 1);
    Radio r;
    const std::string logger = r.write("new.pqf", 500);
    const std::string iface = r.write("new.ri", 500);
    // Both kinds of update must fail at once with text 247: no failed-page list (text 884) and no
    // "finished" on stdout.
    for (const std::string& words : {"firmware logger 4102 '" + logger + "' --family corr",
                                     "firmware interface '" + iface + "'"}) {
        SCOPED_TRACE(words);
        e2e::CliRun run = e2e::run_cli(r.home, words);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(r.texts(247)), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(r.texts(884)), std::string::npos) << "no list of failed pages";
        EXPECT_EQ(run.out.find("finished"), std::string::npos) << run.out;
    }
    ::unsetenv("TREVOHID_SIM");
}

TEST(RadioInterface, AOneByteFirmwareIsRefused) {
    SimProcess sim;
    ASSERT_TRUE(sim.running());
    Radio r;
    // A single byte is fewer than a firmware needs, so both commands must stop before sending
    // anything.
    const std::string file = r.write("stray.ri", 1);
    for (const std::string& words : {"firmware interface '" + file + "'",
                                     "firmware logger 4102 '" + file + "' --family corr"}) {
        SCOPED_TRACE(words);
        e2e::CliRun run = e2e::run_cli(r.home, words);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("too few for a firmware"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("finished"), std::string::npos) << run.out;
    }
    EXPECT_TRUE(sim.received_code(0xFE).empty()) << "no logger page went out";
    // Stronger than the check above: not a single message of any kind reached the simulator.
    EXPECT_TRUE(sim.received().empty()) << "nothing went out";
}
