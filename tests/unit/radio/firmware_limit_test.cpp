// Limits the device cannot express: a firmware file whose page numbers would
// pass 65535, and pinpoint levels above the 60 dB that fill a bar.
#include "radio/firmware.h"
#include "radio/pinpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace pelquor;

namespace {

// Bundles the state objects a RadioContext refers to; ctx is declared last so every member it
// binds is constructed before it.
struct Fixture {
    RadioState radio;
    GroupState group;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    FixedClock clock;
    RadioContext ctx{radio, group, texts, dialogs, progress, clock, "", {}};
};

// Short name for the firmware page size used in the size table below.
constexpr size_t page = firmware_page_size;

// A radio interface on the simulated transport that takes every report and
// answers none.
class SilentInterface {
  public:
    // Opens a Unix SEQPACKET socket in a fresh temporary directory, so each packet a client sends
    // arrives as one report, and points TREVOHID_SIM at it before the serving thread starts.
    SilentInterface() {
        char tmpl[] = "/tmp/silent-radio-XXXXXX";
        dir_ = ::mkdtemp(tmpl) ? tmpl : "";
        path_ = dir_ + "/radio.sock";
        listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 8) != 0)
            ADD_FAILURE() << "cannot listen on " << path_;
        ::setenv("TREVOHID_SIM", ("2047:ffeb:TR0001:0154@" + path_).c_str(), 1);
        thread_ = std::thread([this] { serve(); });
    }
    // shutdown wakes the blocked accept so serve returns and the join can finish; only then is the
    // socket closed, the variable removed for later tests and the directory deleted.
    ~SilentInterface() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
        ::unsetenv("TREVOHID_SIM");
        std::filesystem::remove_all(dir_);
    }
    int received() const { return received_; }

  private:
    // Each accepted connection first gets the single byte 0x01, then every packet read is counted
    // until the peer closes; a failing accept, as after shutdown, ends the loop.
    void serve() {
        for (;;) {
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0)
                return;
            const uint8_t granted = 0x01;
            ::send(c, &granted, 1, MSG_NOSIGNAL);
            uint8_t report[64];
            while (::recv(c, report, sizeof report, 0) > 0)
                ++received_;
            ::close(c);
        }
    }
    std::string dir_, path_;
    int listen_ = -1;
    // Atomic because serve writes it on its own thread while the test reads it.
    std::atomic<int> received_{0};
    std::thread thread_;
};

} // namespace

// A file needs at least 64 bytes, and its last page number, bytes / page, must fit 16 bits. A size
// that is an exact multiple of page still ends with an empty page, so page * 65536 bytes would
// need page number 65536, which wraps to 0.
TEST(FirmwareLimit, LastPageNumberMustFitSixteenBits) {
    struct Case {
        size_t bytes;
        bool allowed;
    } cases[] = {
        {0, false},                  // an empty file is no firmware
        {1, false},                  // nor is a stray byte
        {63, false},                 //
        {64, true},                  // firmware_min_bytes
        {page * 65535, true},        // pages 0..65534 full, an empty page 65535
        {page * 65535 + 207, true},  // the largest file: last page 65535
        {page * 65536, false},       // the empty last page would be number 65536 = 0
        {page * 65536 + 100, false}, //
        {page * 70000, false},       //
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(firmware_size_allowed(f.ctx, c.bytes), c.allowed) << c.bytes;
        EXPECT_EQ(f.dialogs.texts("error").size(), c.allowed ? 0u : 1u) << c.bytes;
        // Empty files get their own wording, so only other refused sizes are checked for the size
        // in the message.
        if (!c.allowed && c.bytes > 0) {
            EXPECT_NE(f.dialogs.texts("error")[0].find(std::to_string(c.bytes)), std::string::npos)
                << "the message names the file's size";
        }
    }
}

TEST(FirmwareLimit, OversizedFilesAreRefusedBeforeAnythingIsSent) {
    // The size check comes before anything else: no progress line, no listening, no device opened.
    const std::vector<uint8_t> big(page * 65536, 0x11);
    {
        Fixture f;
        FirmwareWait fw;
        EXPECT_FALSE(update_logger_firmware(f.ctx, fw, "4101", big));
        EXPECT_FALSE(fw.waiting);
        EXPECT_FALSE(f.radio.listening);
        EXPECT_TRUE(f.progress.lines.empty()) << "no progress: nothing started";
        EXPECT_EQ(f.dialogs.texts("error").size(), 1u);
        EXPECT_EQ(f.radio.radio_device.is_open, 0u);
    }
    {
        Fixture f;
        // The interface update returns 0 here and shows no finishing message.
        EXPECT_EQ(update_interface_firmware(f.ctx, big), 0);
        EXPECT_TRUE(f.progress.lines.empty());
        EXPECT_TRUE(f.dialogs.texts("message").empty()) << "no \"finished: \" box";
        EXPECT_EQ(f.dialogs.texts("error").size(), 1u);
    }
}

TEST(FirmwareLimit, EmptyFileIsRefusedBeforeAnythingIsSent) {
    Fixture f;
    FirmwareWait fw;
    EXPECT_FALSE(update_logger_firmware(f.ctx, fw, "4101", {}));
    EXPECT_FALSE(fw.waiting);
    EXPECT_TRUE(f.progress.lines.empty());
    EXPECT_EQ(update_interface_firmware(f.ctx, {}), 0);
    EXPECT_EQ(f.dialogs.texts("error"),
              std::vector<std::string>(2, "Firmware update: the file is empty; nothing was sent."));
    EXPECT_TRUE(f.dialogs.texts("message").empty());
}

TEST(FirmwareLimit, PagesThatFailedAllTriesAreNamed) {
    // The interface is there but answers nothing: every page fails its three tries.
    SilentInterface silent;
    Fixture f;
    // Sets the text that heads the list of failed pages.
    f.texts.set(884, "incomplete:");
    // One-millisecond waits let every try time out quickly.
    f.radio.limits.reply_ms = 1;
    f.radio.limits.announce_ms = 1;
    // 500 bytes make pages 0 to 2; the return value is the number of failed pages, which the
    // message lists with their count in brackets.
    EXPECT_EQ(update_interface_firmware(f.ctx, std::vector<uint8_t>(500, 0x5a)), 3);
    EXPECT_EQ(f.dialogs.texts("message"), std::vector<std::string>{"incomplete: 0, 1, 2 (3)"});

    FirmwareWait fw;
    // The logger update still starts and records the pages that failed.
    EXPECT_TRUE(update_logger_firmware(f.ctx, fw, "4101", std::vector<uint8_t>(416, 0x5a)));
    EXPECT_EQ(fw.failed_pages, (std::vector<int>{0, 1, 2}));
    // Driving the timer until the wait ends produces the final message with the ID and the page
    // list.
    while (fw.waiting)
        fw_update_check_timer(f.ctx, fw);
    EXPECT_EQ(f.dialogs.texts("message").back(), "Update failed ID 4101\nincomplete: 0, 1, 2");
}

TEST(FirmwareLimit, WithoutInterfaceNothingIsSentAndTheReasonShown) {
    ::setenv("TREVOHID_SIM", "", 1); // no interface, whatever is plugged in
    Fixture f;
    f.texts.set(247, "missing");
    f.texts.set(884, "incomplete:");
    // With TREVOHID_SIM empty no interface is found, so both updates stop before sending and show
    // the text set as 247.
    EXPECT_EQ(update_interface_firmware(f.ctx, std::vector<uint8_t>(500, 0x5a)), 0);
    FirmwareWait fw;
    EXPECT_FALSE(update_logger_firmware(f.ctx, fw, "4101", std::vector<uint8_t>(416, 0x5a)));
    EXPECT_FALSE(fw.waiting) << "no wait for an announcement that cannot come";
    EXPECT_FALSE(f.radio.listening);
    EXPECT_TRUE(fw.failed_pages.empty());
    EXPECT_EQ(f.dialogs.texts("error"), std::vector<std::string>(2, "missing"));
    EXPECT_TRUE(f.dialogs.texts("message").empty()) << "no \"finished\", no page list";
    for (const auto& line : f.progress.lines)
        EXPECT_EQ(line.find("Firmware update ..."), std::string::npos) << line;
    ::unsetenv("TREVOHID_SIM");
}

TEST(FirmwareLimit, AStrayByteIsNoFirmware) {
    SilentInterface silent;
    Fixture f;
    FirmwareWait fw;
    // A single byte is refused before any connection is made, so the silent interface counts no
    // report.
    EXPECT_FALSE(update_logger_firmware(f.ctx, fw, "4101", {0x5a}));
    EXPECT_EQ(update_interface_firmware(f.ctx, {0x5a}), 0);
    EXPECT_EQ(f.dialogs.texts("error"),
              std::vector<std::string>(2, "The file has 1 bytes, too few for a firmware (at "
                                          "least 64). Nothing was sent."));
    EXPECT_TRUE(f.dialogs.texts("message").empty()) << "never \"Update finished\"";
    EXPECT_TRUE(silent.received() == 0) << "nothing went out";
}

// A full bar is 184 pixels at level 60; the table fits level * 184 / 60 truncated (59 gives 180.9,
// so 180), and every level above 60 stays at 184.
TEST(PinpointBars, LoudLevelsStayInTheBarArea) {
    struct Case {
        int level, height;
    } cases[] = {{0, 0}, {30, 92}, {59, 180}, {60, 184}, {61, 184}, {255, 184}};
    for (const auto& c : cases)
        EXPECT_EQ(pinpoint_bar_height(c.level), c.height) << c.level;
}
