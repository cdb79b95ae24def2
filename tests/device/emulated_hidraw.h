// The radio interface as the kernel shows it, emulated with umockdev: a USB
// device with its interface, HID device and hidraw node in sysfs, a /dev node
// whose ioctls, reads and writes a handler answers as the hidraw driver does.
// The test program runs under umockdev-wrapper, so libudev and the device
// calls of the code under test see only this bus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// What a device shows of itself in sysfs.
struct Identity {
    uint16_t vendor = 0x2047;
    uint16_t product = 0xffeb;
    uint16_t release = 0x0154;
    std::string serial = "TR0001";
    bool usb = true; // false: a HID device on another bus (HID_ID, HID_UNIQ only)
};

// The report descriptor of the radio interface: report 0x54, 63 data bytes in
// and out (64 with the report id).
Bytes radio_descriptor();
// A descriptor with a collection but no input or output report.
Bytes descriptor_without_reports();

class Hidraw;

// One test bed: the sysfs tree and /dev nodes of the devices plugged in.
class DeviceBus {
  public:
    DeviceBus();
    ~DeviceBus();
    DeviceBus(const DeviceBus&) = delete;
    DeviceBus& operator=(const DeviceBus&) = delete;

    // Plugs a device in; the kernel gives it the next hidraw number.
    Hidraw& plug(const Identity& id = {}, const Bytes& descriptor = radio_descriptor());
    // Pulls it out: the open handles fail from now on (after the reports
    // already queued), its sysfs entries and node go, a "remove" uevent is sent.
    void unplug(Hidraw& device);
    // Sends a uevent for the device, as udev does on arrival and removal.
    void uevent(Hidraw& device, const char* action);
    const std::string& root() const { return root_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string root_;
    int next_number_ = 0;
    int next_usb_ = 2;
};

// The device side of one hidraw node.
class Hidraw {
  public:
    // Replies to a whole output message (its packets joined): the input
    // reports to queue, each a complete report (id byte first).
    using Responder = std::function<std::vector<Bytes>(const Bytes& message)>;

    const std::string& node() const { return node_; } // /dev/hidrawN
    const std::string& syspath() const { return hidraw_path_; }
    const std::string& usb_path() const { return usb_path_; }

    void respond(Responder r);
    // Hands every output report on as it comes (a device behind the device),
    // instead of joining messages for a responder.
    using Forward = std::function<void(const Bytes& report)>;
    void forward(Forward f);
    // Queues input reports at once.
    void send(const std::vector<Bytes>& reports);
    // Output reports received so far (id byte first).
    std::vector<Bytes> written();
    // The next HIDIOCGRDESC fails with this errno (0: answers again).
    void fail_descriptor(int err);
    // The device goes away once the input reports queued now are read.
    void leave_when_read();
    // The device goes away at the output report after the next n.
    void leave_after_writes(size_t n);
    bool gone();

    // Called on the test bed's thread.
    int on_ioctl(unsigned long request, void* client);
    int on_read(void* client);
    int on_write(void* client);

  private:
    friend class DeviceBus;
    void arm_locked(); // the node polls readable
    void disarm_locked();
    void vanish_locked();

    std::mutex mutex_;
    Identity id_;
    Bytes descriptor_;
    int descriptor_errno_ = 0;
    std::vector<Bytes> queue_;
    std::vector<Bytes> written_;
    Bytes incoming_; // payload of the output message being joined
    Responder responder_;
    Forward forward_;
    bool gone_ = false;
    bool leave_when_read_ = false;
    long writes_left_ = -1; // -1: no limit
    bool armed_ = false;
    int master_fd_ = -1; // the test bed's side of the terminal behind the node
    int drain_fd_ = -1;  // the node's side, to take the readiness byte back
    std::string node_, pts_, hidraw_path_, hid_path_, intf_path_, usb_path_;
};

// The USB side of an interface whose radio is a peer on the simulated
// transport (trevo-radiosim's socket): one connection, held while plugged,
// that the device passes every report through both ways. When the peer pulls
// the interface out (closes), the device leaves once its reports are read.
class SocketBridge {
  public:
    explicit SocketBridge(const std::string& socket_path);
    ~SocketBridge();
    SocketBridge(const SocketBridge&) = delete;
    SocketBridge& operator=(const SocketBridge&) = delete;
    bool connected() const { return fd_ >= 0; }
    void serve(Hidraw& device);
    bool pulled_out() const;

  private:
    int fd_ = -1;
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

// Whole-message helpers of the packet format.
std::vector<Bytes> packets_of(const Bytes& message);
Bytes pattern(size_t n, uint8_t seed = 0);

// Without CAP_DAC_OVERRIDE in this thread: root then obeys file modes too.
class WithoutDacOverride {
  public:
    WithoutDacOverride();
    ~WithoutDacOverride();
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    bool changed_ = false;
    uint32_t saved_[2] = {0, 0};
};
