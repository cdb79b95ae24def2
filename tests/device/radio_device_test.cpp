// The program's radio link over the hidraw backend and an emulated radio
// interface (umockdev): what the crew is told when the interface cannot be
// used, and detection that goes on after the interface was pulled out.
#include "emulated_hidraw.h"

#include "base/language.h"
#include "radio/firmware.h"
#include "radio/radio_link.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelquor;

namespace {

// Builds a RadioContext from its own members for tests of the radio link over hidraw. ctx is
// declared last, so it is destroyed before the members it was built from.
struct Radio {
    RadioState radio;
    GroupState group;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    SystemClock clock;
    std::unique_ptr<RadioContext> ctx;

    Radio() {
        ::unsetenv("TREVOHID_SIM"); // the hidraw backend
        // Keeps progress from really sleeping.
        progress.real_sleep = false;
        const char* src = std::getenv("PELQUOR_SOURCE_DIR");
        std::string language = "english";
        // The expectation fails when PELQUOR_SOURCE_DIR is unset or the english texts cannot be
        // loaded from its config folder.
        EXPECT_TRUE(src && load_language(texts, std::string(src) + "/config/", language, nullptr));
        ctx.reset(
            new RadioContext{radio, group, texts, dialogs, progress, clock, "/nonexistent/", {}});
        radio.limits.announce_ms = 100;
        radio.limits.reply_ms = 200;
    }
    std::string problem() { return interface_problem_text(radio, texts); }
};

// The reply of the interface to "start listening": a logger announcing itself.
Hidraw::Responder announcing(uint32_t address) {
    // Only an 8-byte message with 0x20 first, kind_iface_start second and iface_listen at byte 4
    // gets a reply. The reply carries the address in its last three bytes, high first. For
    // example, family_corr * 65536 + 4101 ends in 0x10, 0x05.
    return [address](const Bytes& m) -> std::vector<Bytes> {
        if (m.size() != 8 || m[0] != 0x20 || m[1] != kind_iface_start || m[4] != iface_listen)
            return {};
        return packets_of({5, reply_announce, 0, uint8_t(address >> 16), uint8_t(address >> 8),
                           uint8_t(address)});
    };
}

} // namespace

TEST(RadioDevice, ThePresenceCheckSaysWhyTheInterfaceCannotBeUsed) {
    struct Case {
        const char* what;
        // make receives the holder and the descriptor, so a dropped override or a held lock stays
        // in force through the check and the update. Both are released only at the end of the
        // case.
        std::function<void(DeviceBus&, Hidraw&, std::unique_ptr<WithoutDacOverride>&, int&)> make;
        int32_t result, reason;
        int text;
    } cases[] = {
        {"pulled out", [](DeviceBus& b, Hidraw& d, auto&, int&) { b.unplug(d); }, HID_ERR_NO_DEVICE,
         HID_OPEN_ABSENT, 247},
        {"root's node, no udev rule",
         [](DeviceBus&, Hidraw& d, auto& user, int&) {
             ASSERT_EQ(::chmod(d.node().c_str(), 0), 0);
             user = std::make_unique<WithoutDacOverride>();
             ASSERT_TRUE(user->ok());
         },
         HID_ERR_NO_DEVICE, HID_OPEN_DENIED, 970},
        {"held by another program",
         [](DeviceBus&, Hidraw& d, auto&, int& other) {
             other = ::open(d.node().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
         },
         HID_ERR_BUSY, HID_OPEN_HELD, 971},
        {"report descriptor unreadable",
         [](DeviceBus&, Hidraw& d, auto&, int&) { d.fail_descriptor(EIO); }, HID_ERR_NO_DEVICE,
         HID_OPEN_DESCRIPTOR, 972},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBus bus;
        Hidraw& radio = bus.plug(); // the first identity; the other three are absent
        std::unique_ptr<WithoutDacOverride> user;
        int other = -1;
        c.make(bus, radio, user, other);
        Radio r;
        EXPECT_EQ(check_radio_interface(*r.ctx), c.result);
        EXPECT_EQ(r.radio.interface_problem.reason, c.reason);
        // The expected text is the numbered text filled with radio_udev_rule, so one comparison
        // checks both the wording and the rule path.
        EXPECT_EQ(r.problem(), fill_text(r.texts, c.text, {radio_udev_rule}, ""));
        if (c.text == 970) {
            EXPECT_NE(r.problem().find("/usr/lib/udev/rules.d/70-trevopelquor.rules"),
                      std::string::npos);
        }
        // A firmware update stops at once with the same words; nothing goes out.
        const size_t reports = radio.written().size();
        // A return of 0 and one error dialog carrying exactly the problem text. The report count
        // is taken before the call, so any report sent during the update would show as a change.
        EXPECT_EQ(update_interface_firmware(*r.ctx, Bytes(500, 0x5a)), 0);
        EXPECT_EQ(r.dialogs.texts("error"), std::vector<std::string>{r.problem()});
        EXPECT_EQ(radio.written().size(), reports);
        user.reset();
        if (other >= 0)
            ::close(other);
    }
}

TEST(RadioDevice, DetectionListensAgainAfterTheInterfaceWasPulledOut) {
    DeviceBus bus;
    Hidraw& first = bus.plug();
    const uint32_t logger = family_corr * 65536u + 4101;
    first.respond(announcing(logger));
    Radio r;
    ASSERT_EQ(check_radio_interface(*r.ctx), 0);
    start_logger_listening(*r.ctx);
    ASSERT_EQ(r.radio.radio_device.is_open, 1u);
    EXPECT_EQ(read_logger_announcement(*r.ctx), logger);

    bus.unplug(first);
    // Each tick after the unplug returns 0. Listening stays on and is only marked as lost, so
    // later ticks keep trying.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(read_logger_announcement(*r.ctx), 0u);
    EXPECT_TRUE(r.radio.listening_lost);
    EXPECT_TRUE(r.radio.listening);

    Hidraw& again = bus.plug();
    const uint32_t next = family_corr * 65536u + 4102;
    again.respond(announcing(next));
    uint32_t heard = 0;
    // Up to five ticks are allowed for the new node to be found and the next announcement heard.
    // The loop ends at the first nonzero address.
    for (int tick = 0; tick < 5 && heard == 0; ++tick)
        heard = read_logger_announcement(*r.ctx);
    EXPECT_EQ(heard, next);
    EXPECT_FALSE(r.radio.listening_lost);
    stop_logger_listening(*r.ctx);
    // Stopping must close the device that was reopened after the replug.
    EXPECT_EQ(r.radio.radio_device.is_open, 0u);
}
