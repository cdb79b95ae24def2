// TrevoHID's hidraw backend against the radio interface as the kernel shows
// it (umockdev): enumeration, identity, the open lock, refusals and their
// reasons, numbered reports, time limits, unplugging and plugging in again.
#include "emulated_hidraw.h"

#include "trevohid.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps one HID_Device for the tests. read_timeout is set before HID_Init runs, and the destructor
// closes the device only when is_open is 1, so a failed or already-closed open is never closed
// twice.
struct Record {
    HID_Device dev{};
    explicit Record(uint32_t read_timeout = 1000) {
        dev.read_timeout = read_timeout;
        HID_Init(&dev);
    }
    ~Record() {
        if (dev.is_open == 1)
            HID_Close(&dev);
    }
    int32_t open(uint16_t vid = 0x2047, uint16_t pid = 0xffeb, uint32_t index = 0) {
        // HID_Init runs again before every HID_Open, so one Record can be opened, refused, closed
        // and opened again, as the lock and unplug tests do.
        HID_Init(&dev);
        return HID_Open(&dev, vid, pid, index);
    }
    int32_t why(int32_t* os_error = nullptr) { return HID_GetOpenFailure(&dev, os_error); }
    // The buffer holds 40 UTF-16 units, but sizeof passes 80, its size in bytes. Each unit is cut
    // to one char, and the copy stops at the first zero unit. "<failed>" can never equal an
    // expected serial, so a failed call shows up as a mismatch.
    std::string serial() {
        uint16_t buf[40] = {};
        if (HID_GetSerialNumber(&dev, buf, sizeof buf) != HID_OK)
            return "<failed>";
        std::string s;
        for (int i = 0; i < 40 && buf[i] != 0; ++i)
            s += static_cast<char>(buf[i]);
        return s;
    }
    uint16_t version() {
        // 0xFFFF marks a failed call. It cannot be mistaken for the 0 expected from the device
        // that is not on USB.
        uint16_t v = 0xFFFF;
        return HID_GetVersionNumber(&dev, &v) == HID_OK ? v : 0xFFFF;
    }
    int32_t write(const Bytes& m, uint32_t* written = nullptr) {
        uint32_t w = 0;
        int32_t r = HID_WriteFile(&dev, m.data(), static_cast<uint32_t>(m.size()), &w);
        if (written)
            *written = w;
        return r;
    }
    // out is first sized to room, then shrunk to the count the backend reports. The bytes
    // delivered are kept even when the call fails, which the timeout and unplug tests check.
    int32_t read(Bytes& out, size_t room = 2048) {
        out.assign(room, 0);
        uint32_t got = 0;
        int32_t r = HID_ReadFile(&dev, out.data(), static_cast<uint32_t>(room), &got);
        out.resize(got);
        return r;
    }
};

// A device that answers every message with the message of n bytes built
// from its first byte.
Hidraw::Responder answering(size_t n) {
    // An empty message seeds the pattern with 0, so m[0] is never read out of range.
    return [n](const Bytes& m) { return packets_of(pattern(n, m.empty() ? 0 : m[0])); };
}

TEST(HidrawDevice, EnumerationFindsTheInterfaceByIdentityInOrder) {
    DeviceBus bus;
    bus.plug({0x046d, 0xc31c, 0x6400, "KB", true});      // a keyboard
    bus.plug({0x1e84, 0x3006, 0x0203, "TS0042", true});  // two interfaces of one identity
    bus.plug({0x1e84, 0x3006, 0x0207, "TS0043", true});  //
    // false means not on USB. Its open below expects version 0, where the USB entries report the
    // version they were plugged with.
    bus.plug({0x2047, 0xffeb, 0x0154, "BT0007", false}); // not on USB: HID_ID and HID_UNIQ
    struct Count {
        uint16_t vid, pid;
        int32_t n;
    } counts[] = {{0x2047, 0xffeb, 1},
                  {0x1e84, 0x3002, 0},
                  {0x1e84, 0x3006, 2},
                  {0x1e84, 0x3008, 0},
                  {0x046d, 0xc31c, 1}};
    // 0x3002 and 0x3008 were never plugged, so they count 0. The two interfaces with identity
    // 0x1e84:0x3006 count 2.
    for (const auto& c : counts)
        EXPECT_EQ(HID_GetNumOfDevices(c.vid, c.pid), c.n) << std::hex << c.vid << ":" << c.pid;

    struct Open {
        uint16_t vid, pid;
        uint32_t index;
        std::string serial;
        uint16_t version;
    } opens[] = {{0x1e84, 0x3006, 0, "TS0042", 0x0203},
                 {0x1e84, 0x3006, 1, "TS0043", 0x0207},
                 {0x2047, 0xffeb, 0, "BT0007", 0}};
    for (const auto& o : opens) {
        Record r;
        ASSERT_EQ(r.open(o.vid, o.pid, o.index), HID_OK) << o.serial;
        EXPECT_EQ(r.serial(), o.serial);
        EXPECT_EQ(r.version(), o.version) << o.serial;
        EXPECT_EQ(r.dev.input_report_length, 64) << "63 data bytes and the report id";
        EXPECT_EQ(r.dev.output_report_length, 64);
        EXPECT_EQ(HID_IsDeviceAffected(&r.dev), 0);
    }
    Record none;
    // 0x3006 has only indexes 0 and 1, so index 2 is reported absent, the same as an identity that
    // is not there at all.
    EXPECT_EQ(none.open(0x1e84, 0x3006, 2), HID_ERR_NO_DEVICE);
    EXPECT_EQ(none.why(), HID_OPEN_ABSENT);
    EXPECT_EQ(none.open(0x1e84, 0x3008, 0), HID_ERR_NO_DEVICE);
    EXPECT_EQ(none.why(), HID_OPEN_ABSENT);
}

TEST(HidrawDevice, TheOpenLockKeepsOtherHoldersOut) {
    DeviceBus bus;
    Hidraw& radio = bus.plug();
    Record first, second;
    ASSERT_EQ(first.open(), HID_OK);
    EXPECT_EQ(second.open(), HID_ERR_BUSY);
    int32_t os_error = 0;
    EXPECT_EQ(second.why(&os_error), HID_OPEN_HELD);
    // The refusal carries the errno of the non-blocking lock attempt, EWOULDBLOCK.
    EXPECT_EQ(os_error, EWOULDBLOCK);
    EXPECT_EQ(HID_GetNumOfDevices(0x2047, 0xffeb), 1) << "a held device is counted";
    HID_Close(&first.dev);
    ASSERT_EQ(second.open(), HID_OK) << "free again once closed";
    HID_Close(&second.dev);

    // Another program holding the node the same way.
    int other = ::open(radio.node().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // An exclusive non-blocking flock on a separate descriptor is what the backend must see as
    // another holder.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(first.open(), HID_ERR_BUSY);
    EXPECT_EQ(first.why(), HID_OPEN_HELD);
    ::close(other);
    EXPECT_EQ(first.open(), HID_OK);
}

TEST(HidrawDevice, RefusedOpensSayWhy) {
    struct Case {
        const char* what;
        std::function<void(DeviceBus&, Hidraw&)> make;
        int32_t reason, os_error;
    } cases[] = {
        {"unplugged", [](DeviceBus& b, Hidraw& d) { b.unplug(d); }, HID_OPEN_ABSENT, 0},
        {"descriptor cannot be read", [](DeviceBus&, Hidraw& d) { d.fail_descriptor(EIO); },
         HID_OPEN_DESCRIPTOR, EIO},
        {"descriptor without reports", nullptr, HID_OPEN_DESCRIPTOR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBus bus;
        Hidraw& radio = bus.plug({}, c.make ? radio_descriptor() : descriptor_without_reports());
        if (c.make)
            c.make(bus, radio);
        Record r;
        EXPECT_EQ(r.open(), HID_ERR_NO_DEVICE);
        // -1 is set first so that why() must actively write 0 when no OS error lies behind the
        // refusal.
        int32_t os_error = -1;
        EXPECT_EQ(r.why(&os_error), c.reason);
        EXPECT_EQ(os_error, c.os_error);
        EXPECT_EQ(r.dev.is_open, 0u);
        EXPECT_EQ(HID_GetNumOfDevices(0x2047, 0xffeb), 0) << "what cannot be opened is not counted";
    }
}

TEST(HidrawDevice, ANodeTheUserMayNotOpenIsPermissionDenied) {
    DeviceBus bus;
    Hidraw& radio = bus.plug();
    // The node as the kernel leaves it without the package's udev rule: root's only.
    struct stat st {};
    // The mode is saved here so it can be restored below. Masking with 07777 drops the file-type
    // bits and keeps only permission bits for chmod.
    ASSERT_EQ(::stat(radio.node().c_str(), &st), 0);
    ASSERT_EQ(::chmod(radio.node().c_str(), 0), 0);
    {
        // The override is held only inside this block, so the restore and the open after it run
        // outside it.
        WithoutDacOverride user;
        ASSERT_TRUE(user.ok()) << "cannot drop CAP_DAC_OVERRIDE here";
        Record r;
        EXPECT_EQ(r.open(), HID_ERR_NO_DEVICE);
        int32_t os_error = 0;
        EXPECT_EQ(r.why(&os_error), HID_OPEN_DENIED);
        EXPECT_EQ(os_error, EACCES);
        EXPECT_EQ(HID_GetNumOfDevices(0x2047, 0xffeb), 0);
    }
    ASSERT_EQ(::chmod(radio.node().c_str(), st.st_mode & 07777), 0);
    Record r;
    EXPECT_EQ(r.open(), HID_OK);
}

TEST(HidrawDevice, MessagesTravelAsNumberedReports) {
    DeviceBus bus;
    Hidraw& radio = bus.plug();
    radio.respond(answering(150));
    Record r;
    ASSERT_EQ(r.open(), HID_OK);
    // 61 bytes are more than the 60 data bytes one packet carries, so the write must go out as 60
    // + 1 in two reports.
    const Bytes request = pattern(61, 9);
    uint32_t written = 0;
    ASSERT_EQ(r.write(request, &written), HID_OK);
    EXPECT_EQ(written, 61u);
    auto reports = radio.written();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], packets_of(request)[0]) << "report id 0x54 first, then the packet";
    EXPECT_EQ(reports[1], packets_of(request)[1]);

    // 150 bytes in three packets into a buffer of 100: the rest on the next read.
    Bytes got;
    // 150 bytes cannot fit in 100. The first read reports that the buffer is full, and the second
    // hands over the rest as still pending. Together the two reads must give all 150 bytes in
    // order.
    EXPECT_EQ(r.read(got, 100), HID_ERR_BUFFER_FULL);
    Bytes rest;
    EXPECT_EQ(r.read(rest, 100), HID_OK_PENDING);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, pattern(150, 9));

    // Whole messages back to back.
    for (uint8_t first : {1, 2, 3}) {
        // The responder answers with pattern(150, first), so each read must return a whole message
        // seeded by the byte just written. This shows nothing is left over from the split read.
        ASSERT_EQ(r.write({first, 0xAA}), HID_OK);
        ASSERT_EQ(r.read(got), HID_OK);
        EXPECT_EQ(got, pattern(150, first));
    }
}

TEST(HidrawDevice, SilenceRunsOutTheReadLimit) {
    DeviceBus bus;
    Hidraw& radio = bus.plug();
    // A 150 ms read limit, so the silent read ends quickly.
    Record r(150);
    ASSERT_EQ(r.open(), HID_OK);
    Bytes got;
    EXPECT_EQ(r.read(got), HID_ERR_TIMEOUT);
    EXPECT_TRUE(got.empty());
    // Part of a message, then silence: the part is the answer.
    const Bytes message = pattern(100);
    // Only the first packet goes out, carrying 60 of the 100 bytes. The other 40 never arrive, so
    // the read must end at the limit and return the 60 with HID_OK.
    radio.send({packets_of(message)[0]});
    EXPECT_EQ(r.read(got), HID_OK);
    EXPECT_EQ(got, Bytes(message.begin(), message.begin() + 60));
    EXPECT_EQ(HID_IsDeviceAffected(&r.dev), 0) << "a silent device is still there";
}

TEST(HidrawDevice, UnplugMidReadFailsAtOnceAndReplugOpensAgain) {
    DeviceBus bus;
    Hidraw& radio = bus.plug();
    // Two packets of three come, then the interface is pulled out.
    const Bytes message = pattern(150);
    // Only packets 0 and 1 of three are sent: 120 of 150 bytes.
    radio.respond([&](const Bytes&) {
        auto p = packets_of(message);
        return std::vector<Bytes>{p[0], p[1]};
    });
    Record r(60000); // the read limit must not be what ends the read
    ASSERT_EQ(r.open(), HID_OK);
    ASSERT_EQ(r.write({0x01}), HID_OK);
    radio.leave_when_read();
    Bytes got;
    EXPECT_EQ(r.read(got), HID_ERR_IO);
    // The 120 bytes that arrived before the interface left are still handed over alongside
    // HID_ERR_IO.
    EXPECT_EQ(got, Bytes(message.begin(), message.begin() + 120));
    EXPECT_EQ(HID_IsDeviceAffected(&r.dev), 1);
    uint32_t written = 7;
    EXPECT_EQ(r.write(pattern(10), &written), HID_ERR_IO) << "every later transfer fails";
    EXPECT_EQ(written, 0u);
    bus.unplug(radio);
    // Closing must still succeed after the node is gone.
    EXPECT_EQ(HID_Close(&r.dev), HID_OK);

    Record again;
    EXPECT_EQ(again.open(), HID_ERR_NO_DEVICE);
    EXPECT_EQ(again.why(), HID_OPEN_ABSENT);
    EXPECT_EQ(HID_GetNumOfDevices(0x2047, 0xffeb), 0);

    // A plain plug() gets the default identity, whose serial the test expects to be TR0001.
    Hidraw& replugged = bus.plug();
    replugged.respond(answering(20));
    EXPECT_NE(replugged.node(), radio.node()) << "the kernel gives a new node";
    ASSERT_EQ(again.open(), HID_OK);
    EXPECT_EQ(again.serial(), "TR0001");
    ASSERT_EQ(again.write({5}), HID_OK);
    ASSERT_EQ(again.read(got), HID_OK);
    EXPECT_EQ(got, pattern(20, 5));
}

TEST(HidrawDevice, UnplugMidWriteCountsThePacketsThatWentOut) {
    DeviceBus bus;
    Hidraw& radio = bus.plug();
    Record r;
    // Set directly on dev so the write limit cannot be what ends the write.
    r.dev.write_timeout = 60000;
    ASSERT_EQ(r.open(), HID_OK);
    // 200 bytes make four packets of 60, 60, 60 and 20. Only two go out before the interface
    // leaves, so 120 bytes are reported written.
    radio.leave_after_writes(2);
    uint32_t written = 0;
    EXPECT_EQ(r.write(pattern(200), &written), HID_ERR_IO);
    EXPECT_EQ(written, 120u) << "two whole packets of 60 bytes";
    EXPECT_EQ(radio.written().size(), 2u);
    EXPECT_EQ(HID_IsDeviceAffected(&r.dev), 1);
    Bytes got;
    EXPECT_EQ(r.read(got), HID_ERR_IO);
}

TEST(HidrawDevice, ArrivalAndRemovalWakeTheNotification) {
    DeviceBus bus;
    int32_t reg = -1;
    // reg is used directly as a socket descriptor by poll and recv.
    ASSERT_EQ(HID_RegisterForDeviceNotification(nullptr, &reg), HID_OK);
    // Waits up to 5 s for the descriptor to become readable. It then drains every pending message
    // without blocking, so the next call waits for a new event instead of seeing leftovers from
    // this one.
    auto woken = [&] {
        pollfd p{reg, POLLIN, 0};
        bool ready = ::poll(&p, 1, 5000) == 1;
        char buf[4096];
        while (::recv(reg, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
        return ready;
    };
    Hidraw& radio = bus.plug();
    EXPECT_TRUE(woken()) << "arrival";
    bus.unplug(radio);
    EXPECT_TRUE(woken()) << "removal";
    EXPECT_EQ(HID_UnRegisterForDeviceNotification(reg), HID_OK);
}

} // namespace
