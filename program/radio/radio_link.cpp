/*
 * Wraps the HID calls into the radio steps the rest of the program uses: find and open the
 * interface, send a frame, read a reply, retry until answered, and listen for logger
 * announcements. All of these work on the one radio_device and the tx_frame and rx_frame buffers
 * in ctx.radio, so only one operation can use the interface at a time. fresh_device ends listening
 * and resets the device before each new operation. check_radio_interface has to run first: it
 * picks the radio_vid and radio_pid that radio_open and listening use, and it records why no
 * identity opened, for interface_problem_text.
 */
#include "radio/radio_link.h"

#include "groups/group_file.h"

#include <cstring>

namespace pelquor {

std::string RadioContext::group_folder() const {
    return pelquor::group_folder(data_folder, group.corr_log_set.tree_path);
}

namespace {
// Ends announcement listening, closes the device and gives a fresh record, so
// two operations never fight over the device.
HID_Device& fresh_device(RadioContext& ctx) {
    // Listening keeps the device open and would take the next operation's replies; the hook lets
    // the panel show that listening has stopped.
    if (ctx.radio.listening) {
        stop_logger_listening(ctx);
        if (ctx.hooks.listening_ended)
            ctx.hooks.listening_ended();
    }
    auto& dev = ctx.radio.radio_device;
    if (dev.is_open == 1)
        HID_Close(&dev);
    // The record is reset even when it was not open, so every caller starts from a fresh one.
    HID_Init(&dev);
    return dev;
}
} // namespace

int32_t radio_open(RadioContext& ctx) {
    auto& dev = fresh_device(ctx);
    // Uses the identity that check_radio_interface left in radio_vid/radio_pid; 0 means opened, as
    // the check reads HID_Open's result.
    return HID_Open(&dev, ctx.radio.radio_vid, ctx.radio.radio_pid, 0);
}

bool interface_gone(RadioContext& ctx) {
    auto& dev = ctx.radio.radio_device;
    return dev.is_open == 1 && HID_IsDeviceAffected(&dev) == 1;
}

void radio_close(RadioContext& ctx) {
    auto& dev = ctx.radio.radio_device;
    if (dev.is_open == 1)
        HID_Close(&dev);
}

int32_t radio_send(RadioContext& ctx, const Frame& frame) {
    auto& tx = ctx.radio.tx_frame;
    // Frames longer than tx_frame are cut to its size; the written count is dropped, and only
    // HID_WriteFile's result is returned.
    size_t n = frame.size() < tx.size() ? frame.size() : tx.size();
    std::memcpy(tx.data(), frame.data(), n);
    uint32_t written = 0;
    return HID_WriteFile(&ctx.radio.radio_device, tx.data(), static_cast<uint32_t>(n), &written);
}

uint32_t radio_read(RadioContext& ctx, uint32_t timeout_ms, size_t clear_bytes) {
    auto& rx = ctx.radio.rx_frame;
    // Clearing comes first because answered() looks at rx_frame[0]: a length byte left over from
    // an earlier reply would otherwise count as an answer.
    std::memset(rx.data(), 0, clear_bytes < rx.size() ? clear_bytes : rx.size());
    auto& dev = ctx.radio.radio_device;
    dev.read_timeout = timeout_ms;
    uint32_t received = 0;
    int32_t r = HID_ReadFile(&dev, rx.data(), static_cast<uint32_t>(rx.size()), &received);
    // Drains at most 16 more 2048-byte reads, so a device that keeps the buffer full cannot hold
    // the call without end.
    if (r == HID_ERR_BUFFER_FULL) {
        // No reply is this long: drop the rest so the next read starts clean.
        uint8_t scratch[2048];
        uint32_t more = 0;
        for (int i = 0;
             i < 16 && HID_ReadFile(&dev, scratch, sizeof scratch, &more) == HID_ERR_BUFFER_FULL;
             ++i) {
        }
    }
    // received is clamped so that callers can index rx_frame with it.
    if (received > rx.size())
        received = static_cast<uint32_t>(rx.size());
    return received;
}

bool answered(const RadioContext& ctx, uint32_t received) {
    // Zero bytes, or a zero length byte, count as no answer.
    return received > 0 && ctx.radio.rx_frame[0] != 0;
}

bool send_until_answered(RadioContext& ctx, const Frame& frame, uint32_t timeout_ms, int tries,
                         size_t clear_bytes, int* failures, uint32_t* received_out) {
    // Each try resends the same frame; failures counts every unanswered try, and received_out
    // holds the byte count of the last read, answered or not.
    for (int t = 0; t < tries; ++t) {
        radio_send(ctx, frame);
        uint32_t received = radio_read(ctx, timeout_ms, clear_bytes);
        if (received_out)
            *received_out = received;
        if (answered(ctx, received))
            return true;
        if (failures)
            ++*failures;
    }
    return false;
}

namespace {
// Which reason tells the crew most when no identity opened.
int problem_rank(int32_t reason) {
    // A device held by another program ranks highest, then denied, descriptor and failed; absent
    // and unknown reasons rank 0, so they never replace another reason.
    switch (reason) {
    case HID_OPEN_HELD:
        return 4;
    case HID_OPEN_DENIED:
        return 3;
    case HID_OPEN_DESCRIPTOR:
        return 2;
    case HID_OPEN_FAILED:
        return 1;
    default:
        return 0;
    }
}
} // namespace

int32_t check_radio_interface(RadioContext& ctx) {
    auto& dev = fresh_device(ctx);
    int32_t result = -1;
    bool held = false;
    InterfaceProblem problem{HID_OPEN_ABSENT, 0};
    // Identities are tried in order and the first that opens wins; radio_vid/radio_pid stay at
    // that identity, or at the last one tried when none opens.
    for (const auto& id : radio_identities) {
        ctx.radio.radio_vid = id.vid;
        ctx.radio.radio_pid = id.pid;
        result = HID_Open(&dev, id.vid, id.pid, 0);
        if (result == 0) {
            problem = {};
            break;
        }
        held = held || result == HID_ERR_BUSY;
        InterfaceProblem p;
        p.reason = HID_GetOpenFailure(&dev, &p.os_error);
        // Strict > keeps the earlier identity's reason on a tie.
        if (problem_rank(p.reason) > problem_rank(problem.reason))
            problem = p;
    }
    // This is only a check: the device is closed again in every case, and operations reopen it
    // with radio_open.
    radio_close(ctx);
    ctx.radio.interface_problem = problem;
    // An interface another program holds is there: not "missing".
    if (result != 0 && held)
        result = HID_ERR_BUSY;
    return result;
}

std::string interface_problem_text(const RadioState& radio, const LangTexts& texts) {
    const InterfaceProblem& p = radio.interface_problem;
    switch (p.reason) {
    case HID_OPEN_DENIED:
        return fill_text(texts, 970, {radio_udev_rule},
                         "The radio interface is attached, but this user may not open it. The "
                         "udev rule %1, which the package installs, lets whoever is logged in at "
                         "the desktop use it: install the package (or copy the rule there and run "
                         "\"udevadm control --reload\"), then unplug the interface and plug it in "
                         "again.");
    case HID_OPEN_HELD:
        return fill_text(texts, 971, {},
                         "The radio interface is in use by another program. Close the other "
                         "program, then try again.");
    case HID_OPEN_DESCRIPTOR:
        return fill_text(texts, 972, {},
                         "The radio interface answers, but its report description cannot be "
                         "read. Unplug it and plug it in again. If this stays, the interface "
                         "needs repair.");
    case HID_OPEN_FAILED:
        return fill_text(texts, 973, {std::strerror(p.os_error)},
                         "The radio interface could not be opened: %1. Unplug it and plug it in "
                         "again.");
    default:
        // Absent, and any reason not listed, falls back to language text 247.
        return texts(247);
    }
}

void close_radio_interface(RadioContext& ctx) {
    // Unlike stop_logger_listening, it sends no stop message; it closes the device and clears both
    // listening flags.
    HID_Close(&ctx.radio.radio_device);
    ctx.radio.listening = false;
    ctx.radio.listening_lost = false;
}

void start_logger_listening(RadioContext& ctx) {
    if (ctx.radio.listening)
        stop_logger_listening(ctx);
    // The group buttons stay disabled for as long as listening holds the device;
    // stop_logger_listening enables them again.
    if (ctx.hooks.group_buttons_enabled)
        ctx.hooks.group_buttons_enabled(false);
    // Clears the same 101 bytes that read_logger_announcement clears and reads into.
    std::memset(ctx.radio.rx_frame.data(), 0, 101);
    auto& dev = ctx.radio.radio_device;
    if (dev.is_open == 1)
        HID_Close(&dev);
    HID_Init(&dev);
    HID_Open(&dev, ctx.radio.radio_vid, ctx.radio.radio_pid, 0);
    radio_send(ctx, interface_message(kind_iface_start, iface_listen));
    ctx.radio.listening = true;
}

void stop_logger_listening(RadioContext& ctx) {
    if (ctx.hooks.group_buttons_enabled)
        ctx.hooks.group_buttons_enabled(true);
    // The interface is told to stop listening before the device is closed.
    radio_send(ctx, interface_message(kind_iface_stop, iface_listen));
    radio_close(ctx);
    ctx.radio.listening = false;
    ctx.radio.listening_lost = false;
}

uint32_t read_logger_announcement(RadioContext& ctx) {
    if (!ctx.radio.listening)
        return 0;
    auto& dev = ctx.radio.radio_device;
    if (dev.is_open != 1 || HID_IsDeviceAffected(&dev) == 1) {
        // The interface was pulled out: listen again once it is back.
        if (dev.is_open == 1)
            HID_Close(&dev);
        HID_Init(&dev);
        // listening_lost stays true while reopening fails, and each later call tries again;
        // listening itself stays true.
        ctx.radio.listening_lost = HID_Open(&dev, ctx.radio.radio_vid, ctx.radio.radio_pid, 0) != 0;
        if (ctx.radio.listening_lost)
            return 0;
        std::memset(ctx.radio.rx_frame.data(), 0, 101);
        radio_send(ctx, interface_message(kind_iface_start, iface_listen));
    }
    // Returns the announcing logger's 24-bit address, or 0 after a timeout, a short frame or
    // another reply code; shown_id turns the address into an ID.
    uint32_t received = radio_read(ctx, ctx.radio.limits.announce_ms, 101);
    const auto& rx = ctx.radio.rx_frame;
    // Needs bytes 0..5 so that reply_address can read bytes 3..5.
    if (received >= 6 && rx[0] >= 5 && rx[1] == reply_announce)
        return reply_address(rx.data());
    return 0;
}

void show_radio_interface_info(RadioContext& ctx) {
    // Overwrites the identity chosen by check_radio_interface with one fixed pair.
    ctx.radio.radio_vid = 0x1E84;
    ctx.radio.radio_pid = 0x3006;
    auto& dev = ctx.radio.radio_device;
    if (ctx.radio.listening)
        stop_logger_listening(ctx);
    HID_Init(&dev);
    ctx.dialogs.message("number of devices:" + std::to_string(HID_GetNumOfDevices(
                                                   ctx.radio.radio_vid, ctx.radio.radio_pid)));
    ctx.dialogs.message(
        "HID Open:" + std::to_string(HID_Open(&dev, ctx.radio.radio_vid, ctx.radio.radio_pid, 0)));
    uint16_t serial[20] = {};
    int32_t rs = HID_GetSerialNumber(&dev, serial, sizeof serial);
    ctx.dialogs.message("serial:" + std::to_string(rs));
    std::string text;
    // The serial is in 16-bit units: at most 18 are taken, stopping at a 0, and any unit of 128 or
    // more shows as '?'.
    for (int i = 0; i < 18 && serial[i] != 0; ++i)
        text += serial[i] < 128 ? static_cast<char>(serial[i]) : '?';
    uint16_t version = 0;
    int32_t rv = HID_GetVersionNumber(&dev, &version);
    // A version of 0 is taken as no device found; both messages append the result code of the
    // version call.
    if (version != 0)
        ctx.dialogs.message("# " + text + ", HID-V:" + std::to_string(version) +
                            std::to_string(rv));
    else
        ctx.dialogs.message("No Trevo HID device found!" + std::to_string(rv));
    radio_close(ctx);
}

} // namespace pelquor
