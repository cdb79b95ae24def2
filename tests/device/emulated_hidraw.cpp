/*
 * Emulates hidraw devices on a umockdev test bed: DeviceBus writes each device's sysfs records,
 * binds its /dev node to a Hidraw and sends uevents, while Hidraw answers that node's ioctls,
 * reads and writes under its own mutex. Queued input reports make the node poll readable by
 * keeping one byte pending in the pseudo-terminal behind it; the byte is written when reports
 * arrive and drained when the queue empties. Output reports are recorded, then either handed to a
 * forward callback or joined from the packet format that packets_of builds (4-byte header, up to
 * 60 payload bytes) and given whole to a responder whose replies are queued. SocketBridge links a
 * device to a peer over a Unix seqpacket socket, and WithoutDacOverride drops the calling thread's
 * DAC override capabilities while it lives.
 */
#include "emulated_hidraw.h"

#include <umockdev.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <map>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Report id that the descriptor declares and that byte 0 of every packet carries; on_write ignores
// output reports starting with any other byte when joining messages.
constexpr uint8_t kReportId = 0x54;

// Always four hex digits, since any uint16_t fits in four; the upper-case form is used where the
// emulated HID name and HID_ID expect capitals.
std::string hex4(uint16_t v, bool upper = false) {
    char s[8];
    std::snprintf(s, sizeof s, upper ? "%04X" : "%04x", v);
    return s;
}

// These trampolines pass the Hidraw given at g_signal_connect and return TRUE so umockdev takes
// each request as handled; the Hidraw methods complete the client themselves.
extern "C" gboolean on_ioctl_cb(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<Hidraw*>(self)->on_ioctl(umockdev_ioctl_client_get_request(client), client);
    return TRUE;
}
extern "C" gboolean on_read_cb(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<Hidraw*>(self)->on_read(client);
    return TRUE;
}
extern "C" gboolean on_write_cb(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<Hidraw*>(self)->on_write(client);
    return TRUE;
}

UMockdevIoctlClient* as_client(void* c) {
    return static_cast<UMockdevIoctlClient*>(c);
}

// Copies value into the caller's structure behind an ioctl's pointer.
void answer_struct(void* client, size_t size, size_t offset, const void* value, size_t len) {
    // The caller's pointer is resolved to size bytes of its memory; if that fails, the ioctl
    // returns -1 with EFAULT instead of writing anything.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(as_client(client));
    g_autoptr(UMockdevIoctlData) data = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
    if (data == nullptr) {
        umockdev_ioctl_client_complete(as_client(client), -1, EFAULT);
        return;
    }
    umockdev_ioctl_data_update(data, offset, static_cast<guint8*>(const_cast<void*>(value)),
                               static_cast<gint>(len));
    umockdev_ioctl_client_complete(as_client(client), 0, 0);
}

} // namespace

// Each report is one id byte plus 63 data bytes, 64 in all, the same size as the packets
// packets_of builds.
Bytes radio_descriptor() {
    return {0x06, 0x00,      0xFF,       // usage page (vendor)
            0x09, 0x01,                  // usage
            0xA1, 0x01,                  // collection (application)
            0x85, kReportId,             // report id 0x54
            0x15, 0x00,                  // logical minimum 0
            0x26, 0xFF,      0x00,       // logical maximum 255
            0x75, 0x08,                  // report size 8
            0x95, 0x3F,                  // report count 63
            0x09, 0x01,      0x81, 0x02, // input (data, variable, absolute)
            0x09, 0x01,      0x91, 0x02, // output (data, variable, absolute)
            0xC0};
}

Bytes descriptor_without_reports() {
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
}

std::vector<Bytes> packets_of(const Bytes& message) {
    std::vector<Bytes> out;
    // Rounds up to whole packets: a 130-byte message gives (130 + 59) / 60 = 3 packets carrying
    // 60, 60 and 10 bytes, each with header {0x54, index from 1, 3, length}. An empty message
    // gives no packets. Index and count are single bytes, so only messages of up to 255 packets
    // fit.
    size_t count = (message.size() + 59) / 60;
    for (size_t i = 0; i < count; ++i) {
        size_t n = std::min<size_t>(60, message.size() - i * 60);
        Bytes r(64, 0);
        r[0] = kReportId;
        r[1] = static_cast<uint8_t>(i + 1);
        r[2] = static_cast<uint8_t>(count);
        r[3] = static_cast<uint8_t>(n);
        std::memcpy(r.data() + 4, message.data() + i * 60, n);
        out.push_back(r);
    }
    return out;
}

// Byte i is seed + 7i modulo 256; with seed 0, byte 37 is 259 - 256 = 3.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// ------------------------------------------------------------------ the bus

struct DeviceBus::Impl {
    UMockdevTestbed* testbed = nullptr;
    // Owns the Hidraw objects; each stays at one heap address for the bus's lifetime, which the
    // raw pointers held by the signal handlers and the handlers map rely on.
    std::vector<std::unique_ptr<Hidraw>> devices;
    std::map<Hidraw*, UMockdevIoctlBase*> handlers;
};

DeviceBus::DeviceBus() : impl_(std::make_unique<Impl>()) {
    impl_->testbed = umockdev_testbed_new();
    // The string belongs to the caller, so it is copied into root_ and freed.
    gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
    root_ = root;
    g_free(root);
}

DeviceBus::~DeviceBus() {
    // Handlers are detached before the test bed goes, so no callback can still reach a Hidraw; the
    // Hidraw objects themselves are destroyed only after this body, together with Impl.
    for (auto& [device, handler] : impl_->handlers) {
        umockdev_testbed_detach_ioctl(impl_->testbed, device->node_.c_str(), nullptr);
        g_object_unref(handler);
    }
    for (auto& d : impl_->devices)
        if (d->drain_fd_ >= 0)
            ::close(d->drain_fd_);
    g_object_unref(impl_->testbed);
}

Hidraw& DeviceBus::plug(const Identity& id, const Bytes& descriptor) {
    auto owned = std::make_unique<Hidraw>();
    Hidraw& d = *owned;
    d.id_ = id;
    d.descriptor_ = descriptor;
    // Numbers come from a counter and are never reused, even after unplug. For n = 0 on USB the
    // HID name is "0003:VVVV:PPPP.0001": bus prefix, upper-case vendor and product, then n + 1.
    const int n = next_number_++;
    const std::string number = std::to_string(n);
    const std::string v = hex4(id.vendor), p = hex4(id.product);
    const std::string hid_name = std::string(id.usb ? "0003:" : "0005:") + hex4(id.vendor, true) +
                                 ":" + hex4(id.product, true) + "." + hex4(uint16_t(n + 1), true);
    std::string record;
    if (id.usb) {
        const std::string port = "1-" + std::to_string(next_usb_++);
        d.usb_path_ = "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
        d.intf_path_ = d.usb_path_ + "/" + port + ":1.0";
        d.hid_path_ = d.intf_path_ + "/" + hid_name;
        record += "P: " + d.usb_path_ +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + v +
                  "\nA: idProduct=" + p + "\nA: bcdDevice=" + hex4(id.release) +
                  "\nA: manufacturer=Trevolant\nA: product=Radio interface\n";
        // Without a serial no serial attribute is written, but HID_UNIQ below is still present,
        // empty.
        if (!id.serial.empty())
            record += "A: serial=" + id.serial + "\n";
        record += "\nP: " + d.intf_path_ +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n\n";
    } else {
        // A non-USB device has no USB device or interface records; its usb_path_ and intf_path_
        // stay empty, and unplug skips them.
        d.hid_path_ = "/devices/virtual/misc/uhid/" + hid_name;
    }
    record += "P: " + d.hid_path_ +
              "\nE: SUBSYSTEM=hid\nE: HID_ID=" + std::string(id.usb ? "0003" : "0005") + ":0000" +
              hex4(id.vendor, true) + ":0000" + hex4(id.product, true) +
              "\nE: HID_NAME=Radio interface\nE: HID_UNIQ=" + id.serial + "\n\n";
    // The hidraw entry sits under the HID device; its N: and DEVNAME lines make the test bed
    // create /dev/hidrawN, and the number doubles as the minor.
    d.hidraw_path_ = d.hid_path_ + "/hidraw/hidraw" + number;
    record += "P: " + d.hidraw_path_ + "\nN: hidraw" + number +
              "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw" + number +
              "\nE: MAJOR=244\nE: MINOR=" + number + "\nA: dev=244:" + number + "\n\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
        std::string what = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: " + what);
    }
    d.node_ = "/dev/hidraw" + number;

    // The node is a pseudo-terminal: its readiness is the device's.
    char target[256] = {};
    // The node under the test bed root is a symlink to a pseudo-terminal; its target is the path
    // opened below as the drain side.
    ssize_t len = ::readlink((root_ + d.node_).c_str(), target, sizeof target - 1);
    if (len <= 0)
        throw std::runtime_error("umockdev: no terminal behind " + d.node_);
    d.pts_.assign(target, static_cast<size_t>(len));
    d.master_fd_ = umockdev_testbed_get_dev_fd(impl_->testbed, d.node_.c_str());
    // Opened non-blocking so disarm_locked can read until nothing is left without hanging.
    d.drain_fd_ = ::open(d.pts_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (d.master_fd_ < 0 || d.drain_fd_ < 0)
        throw std::runtime_error("umockdev: terminal of " + d.node_ + " unusable");

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    // &d stays valid because the Hidraw lives on the heap behind a unique_ptr that only the bus
    // releases.
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl_cb), &d);
    g_signal_connect(handler, "handle-read", G_CALLBACK(on_read_cb), &d);
    g_signal_connect(handler, "handle-write", G_CALLBACK(on_write_cb), &d);
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, d.node_.c_str(), handler, &error)) {
        std::string what = error ? error->message : "?";
        g_clear_error(&error);
        g_object_unref(handler);
        throw std::runtime_error("umockdev: " + what);
    }
    // The device is handed to the bus only after every step that can throw, so a failed plug
    // leaves no handler or half-built entry behind.
    impl_->handlers[&d] = handler;
    impl_->devices.push_back(std::move(owned));
    uevent(d, "add");
    return d;
}

void DeviceBus::uevent(Hidraw& device, const char* action) {
    // Outside umockdev-wrapper (the bridge tool) nobody could receive it.
    if (!umockdev_in_mock_environment())
        return;
    // Stored paths are relative to the sysfs root, hence the "/sys" prefix.
    umockdev_testbed_uevent(impl_->testbed, ("/sys" + device.hidraw_path_).c_str(), action);
}

void DeviceBus::unplug(Hidraw& d) {
    {
        // Under the lock so the test bed's thread sees gone_ and the readiness byte together;
        // reports already queued can still be read, because on_read looks at the queue before
        // gone_.
        std::lock_guard<std::mutex> lock(d.mutex_);
        if (!d.gone_)
            d.vanish_locked();
    }
    uevent(d, "remove");
    // Children go before parents: hidraw, HID device, interface, USB device.
    for (const std::string* path : {&d.hidraw_path_, &d.hid_path_, &d.intf_path_, &d.usb_path_})
        if (!path->empty())
            umockdev_testbed_remove_device(impl_->testbed, ("/sys" + *path).c_str());
}

// --------------------------------------------------------------- the device

void Hidraw::respond(Responder r) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(r);
}

void Hidraw::send(const std::vector<Bytes>& reports) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.insert(queue_.end(), reports.begin(), reports.end());
    // Sending an empty list to a device with an empty queue leaves the node unreadable.
    if (!queue_.empty())
        arm_locked();
}

void Hidraw::forward(Forward f) {
    std::lock_guard<std::mutex> lock(mutex_);
    forward_ = std::move(f);
}

std::vector<Bytes> Hidraw::written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void Hidraw::fail_descriptor(int err) {
    std::lock_guard<std::mutex> lock(mutex_);
    descriptor_errno_ = err;
}

void Hidraw::leave_when_read() {
    std::lock_guard<std::mutex> lock(mutex_);
    leave_when_read_ = true;
    // With nothing queued the device leaves now; otherwise on_read makes it leave after the last
    // queued report.
    if (queue_.empty())
        vanish_locked();
}

// Counts down in on_write: with n = 2, writes one and two are accepted (2, 1, 0), and the third
// finds 0, so the device vanishes and that write fails with ENODEV.
void Hidraw::leave_after_writes(size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_left_ = static_cast<long>(n);
}

bool Hidraw::gone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

// One byte written on the test bed's side makes the node poll readable; armed_ keeps it to one
// pending byte no matter how many reports are queued.
void Hidraw::arm_locked() {
    if (!armed_ && ::write(master_fd_, "r", 1) == 1)
        armed_ = true;
}

void Hidraw::disarm_locked() {
    char scratch[64];
    // Reads back every pending byte so poll stops reporting readable.
    while (armed_ && ::read(drain_fd_, scratch, sizeof scratch) > 0) {
    }
    armed_ = false;
}

// Leaves armed_ set, so a later poll keeps waking readers, who then get EIO from on_read.
void Hidraw::vanish_locked() {
    gone_ = true;
    // A reader waiting in poll() wakes and finds the device gone.
    arm_locked();
}

int Hidraw::on_ioctl(unsigned long request, void* client) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once gone, every ioctl fails with ENODEV, whatever the request.
    if (gone_) {
        umockdev_ioctl_client_complete(as_client(client), -1, ENODEV);
        return 0;
    }
    if (request == HIDIOCGRAWINFO) {
        hidraw_devinfo info{};
        info.bustype = id_.usb ? BUS_USB : BUS_BLUETOOTH;
        // The struct fields are signed, so values above 0x7FFF are stored by cast, keeping their
        // bits.
        info.vendor = static_cast<__s16>(id_.vendor);
        info.product = static_cast<__s16>(id_.product);
        answer_struct(client, sizeof info, 0, &info, sizeof info);
    } else if (request == HIDIOCGRDESCSIZE) {
        int size = static_cast<int>(descriptor_.size());
        answer_struct(client, sizeof size, 0, &size, sizeof size);
    } else if (request == HIDIOCGRDESC) {
        // fail_descriptor's errno applies to every descriptor request until it is set back to 0.
        if (descriptor_errno_ != 0) {
            umockdev_ioctl_client_complete(as_client(client), -1, descriptor_errno_);
            return 0;
        }
        // The kernel copies as much of the descriptor as the caller asks for.
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(as_client(client));
        g_autoptr(UMockdevIoctlData) data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
        if (data == nullptr) {
            umockdev_ioctl_client_complete(as_client(client), -1, EFAULT);
            return 0;
        }
        // The requested length is the struct's leading field; values above HID_MAX_DESCRIPTOR_SIZE
        // - 1 are refused with EINVAL.
        uint32_t asked = 0;
        std::memcpy(&asked, data->data, sizeof asked);
        if (asked > HID_MAX_DESCRIPTOR_SIZE - 1) {
            umockdev_ioctl_client_complete(as_client(client), -1, EINVAL);
            return 0;
        }
        // Copies the smaller of the two: asking for 10 bytes of a 30-byte descriptor gives 10;
        // asking for 100 gives all 30.
        size_t n = std::min<size_t>(asked, descriptor_.size());
        umockdev_ioctl_data_update(data, offsetof(hidraw_report_descriptor, value),
                                   descriptor_.data(), static_cast<gint>(n));
        umockdev_ioctl_client_complete(as_client(client), 0, 0);
    } else if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGRAWUNIQ(0))) {
        // The unique id (the USB serial number), cut to the caller's room.
        size_t room = _IOC_SIZE(request);
        // Room comes from the size encoded in the request. A six-character serial with 64 bytes of
        // room copies seven bytes, its terminator included, and returns 7; with 4 bytes of room
        // only four characters go, without a terminator.
        size_t n = std::min(id_.serial.size() + 1, room);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(as_client(client));
        g_autoptr(UMockdevIoctlData) data = umockdev_ioctl_data_resolve(arg, 0, room, nullptr);
        if (data == nullptr) {
            umockdev_ioctl_client_complete(as_client(client), -1, EFAULT);
            return 0;
        }
        umockdev_ioctl_data_update(data, 0,
                                   reinterpret_cast<guint8*>(const_cast<char*>(id_.serial.c_str())),
                                   static_cast<gint>(n));
        umockdev_ioctl_client_complete(as_client(client), static_cast<glong>(n), 0);
    } else {
        // Every other request fails with ENOTTY, like an ioctl the driver does not know.
        umockdev_ioctl_client_complete(as_client(client), -1, ENOTTY);
    }
    return 0;
}

int Hidraw::on_read(void* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(as_client(client));
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty queue yields EIO once gone; otherwise EAGAIN, and the readiness byte is drained so
    // poll blocks until send or a responder queues more.
    if (queue_.empty()) {
        if (gone_) {
            umockdev_ioctl_client_complete(as_client(client), -1, EIO);
        } else {
            disarm_locked();
            umockdev_ioctl_client_complete(as_client(client), -1, EAGAIN);
        }
        return 0;
    }
    Bytes report = std::move(queue_.front());
    queue_.erase(queue_.begin());
    // A buffer smaller than the report takes its first bytes only; the rest of that report is
    // dropped, not kept for the next read.
    size_t n = std::min<size_t>(report.size(), static_cast<size_t>(arg->data_len));
    umockdev_ioctl_data_update(arg, 0, report.data(), static_cast<gint>(n));
    // After the last queued report the device either leaves (leave_when_read) or stops polling
    // readable.
    if (queue_.empty()) {
        if (leave_when_read_)
            vanish_locked();
        else
            disarm_locked();
    }
    umockdev_ioctl_client_complete(as_client(client), static_cast<glong>(n), 0);
    return 0;
}

int Hidraw::on_write(void* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(as_client(client));
    std::lock_guard<std::mutex> lock(mutex_);
    // The limit is checked before the report is taken, so the write that finds writes_left_ at 0
    // is itself refused.
    if (writes_left_ == 0 && !gone_)
        vanish_locked();
    if (gone_) {
        umockdev_ioctl_client_complete(as_client(client), -1, ENODEV);
        return 0;
    }
    if (writes_left_ > 0)
        --writes_left_;
    // Every accepted report is recorded, including ones that are forwarded or that do not match
    // the packet format.
    Bytes report(arg->data, arg->data + arg->data_len);
    written_.push_back(report);
    // With a forwarder set, nothing is joined and the responder is never called.
    if (forward_) {
        forward_(report);
        umockdev_ioctl_client_complete(as_client(client), static_cast<glong>(report.size()), 0);
        return 0;
    }
    // Join the packets of a message; the whole one goes to the responder.
    if (report.size() >= 4 && report[0] == kReportId && report[3] <= 60 &&
        report.size() >= 4u + report[3]) {
        // Packet index 1 starts a new message, dropping any partial payload; a packet is used only
        // if its length byte is at most 60 and fits in the report.
        if (report[1] == 1)
            incoming_.clear();
        incoming_.insert(incoming_.end(), report.begin() + 4, report.begin() + 4 + report[3]);
        // The message is complete when index equals count; without a responder the payload stays
        // in incoming_ until the next first packet clears it.
        if (report[1] == report[2] && responder_) {
            auto replies = responder_(incoming_);
            incoming_.clear();
            queue_.insert(queue_.end(), replies.begin(), replies.end());
            if (!queue_.empty())
                arm_locked();
        }
    }
    umockdev_ioctl_client_complete(as_client(client), static_cast<glong>(report.size()), 0);
    return 0;
}

// ------------------------------------------------------- a device behind it

struct SocketBridge::Reader {
    std::thread thread;
    std::atomic<bool> pulled_out{false};
};

SocketBridge::SocketBridge(const std::string& socket_path) : reader_(std::make_unique<Reader>()) {
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Paths longer than sun_path are cut by snprintf.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    uint8_t granted = 0;
    // The peer must send one grant byte equal to 0x01 right after connecting; on any failure fd_
    // is set to -1, so connected() reports false.
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::recv(fd_, &granted, 1, 0) != 1 || granted != 0x01) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
}

SocketBridge::~SocketBridge() {
    // shutdown makes the reader's blocked recv return, so the join below can finish; the
    // descriptor is closed only after the join, while no thread still uses it.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (reader_->thread.joinable())
        reader_->thread.join();
    if (fd_ >= 0)
        ::close(fd_);
}

void SocketBridge::serve(Hidraw& device) {
    const int fd = fd_;
    device.forward(
        [fd](const Bytes& report) { ::send(fd, report.data(), report.size(), MSG_NOSIGNAL); });
    Reader* r = reader_.get();
    // Runs until the peer closes or the destructor shuts the socket down; device must outlive this
    // bridge, since the thread and the forwarder both use it.
    r->thread = std::thread([fd, r, &device] {
        uint8_t report[64];
        for (;;) {
            // Seqpacket keeps message boundaries, so each recv is one report of up to 64 bytes and
            // becomes one queued input report.
            ssize_t n = ::recv(fd, report, sizeof report, 0);
            if (n <= 0)
                break;
            device.send({Bytes(report, report + n)});
        }
        // Reports already received are still read before the device leaves; pulled_out becomes
        // true only after that has been arranged.
        device.leave_when_read();
        r->pulled_out = true;
    });
}

bool SocketBridge::pulled_out() const {
    return reader_->pulled_out;
}

// ------------------------------------------------------ file modes for root

WithoutDacOverride::WithoutDacOverride() {
    // Without root the file modes already apply, so nothing is changed and the destructor restores
    // nothing.
    if (::geteuid() != 0) {
        ok_ = true; // file modes apply anyway
        return;
    }
    // Pid 0 in the header addresses the calling thread, so only that thread's capabilities change.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    // Both capabilities have numbers below 32, so they live in the first data word; the saved
    // words let the destructor put the effective sets back.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, data) != 0)
        return;
    changed_ = true;
    ok_ = true;
}

WithoutDacOverride::~WithoutDacOverride() {
    if (!changed_)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // Only the effective sets are restored; the permitted and inheritable sets read back just now
    // are written back as they are.
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    ::syscall(SYS_capset, &header, data);
}
