/* The exported calls: device search, open and close, and the packet layer
 * that cuts messages into numbered reports and joins them again. */
#include "hid_internal.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

/* Callers share the record by address, so its layout is fixed: 4 words of 4 bytes, two wait blocks
   of 20, two lengths of 2, 8192 buffer bytes and two 2-byte counts give 8256. */
_Static_assert(sizeof(HID_Device) == 8256, "the device record has a fixed layout");
/* 56 = 16 bytes of words plus 40 bytes of wait blocks; rx_buffer follows the two lengths at 60,
   and rx_packets_left sits after the buffer and rx_pending at 60 + 8192 + 2. */
_Static_assert(offsetof(HID_Device, input_report_length) == 56, "fields in their order");
_Static_assert(offsetof(HID_Device, rx_buffer) == 60, "fields in their order");
_Static_assert(offsetof(HID_Device, rx_packets_left) == 8254, "fields in their order");

/* Longest wait for a simulated device to say whether it is free. */
#define OPEN_ANSWER_MS 2000

/* The environment is checked on each listing, so TREVOHID_SIM has to be set before HID_Open or
   HID_GetNumOfDevices is called. */
static const hid_backend* platform_backend(void) {
    return getenv("TREVOHID_SIM") != NULL ? &hid_sim_backend : &hid_hidraw_backend;
}

/* An open record keeps its backend in read_wait (written by HID_Open), so later calls keep using
   it even if the environment changes; a cleared block gives NULL. */
static const hid_backend* backend_of(const HID_Device* dev) {
    switch (dev->read_wait[HID_WAIT_KIND]) {
    case HID_KIND_HIDRAW:
        return &hid_hidraw_backend;
    case HID_KIND_SIM:
        return &hid_sim_backend;
    default:
        return NULL;
    }
}

/* 0 is the value HID_Init leaves and -1 the value HID_Close leaves; neither names a device. */
static int handle_valid(const HID_Device* dev) {
    return dev->handle != 0 && dev->handle != -1;
}

/* The record's open device, or NULL when it is not open with a usable handle. */
static const hid_backend* open_backend(const HID_Device* dev) {
    if (dev->is_open != 1 || !handle_valid(dev))
        return NULL;
    return backend_of(dev);
}

/* rx_buffer is left as it is. Timeouts the caller set beforehand survive, and clearing write_wait
   erases any noted open failure. */
int32_t HID_Init(HID_Device* dev) {
    if (dev == NULL)
        return HID_ERR_INVALID;
    dev->handle = 0;
    dev->is_open = 0;
    dev->rx_pending = 0;
    dev->rx_packets_left = 0;
    dev->input_report_length = 0;
    dev->output_report_length = 0;
    memset(dev->read_wait, 0, sizeof dev->read_wait);
    memset(dev->write_wait, 0, sizeof dev->write_wait);
    if (dev->read_timeout == 0)
        dev->read_timeout = HID_DEFAULT_READ_TIMEOUT;
    if (dev->write_timeout == 0)
        dev->write_timeout = HID_DEFAULT_WRITE_TIMEOUT;
    return HID_OK;
}

/* Lists the present devices into a list that lives for this call only. */
static int32_t list_devices(const hid_backend* b, hid_entry** list, size_t* count) {
    *list = calloc(HID_MAX_INTERFACES, sizeof **list);
    *count = 0;
    if (*list == NULL)
        return HID_ERR_PLATFORM;
    int32_t r = b->enumerate(*list, HID_MAX_INTERFACES, count);
    /* On failure the list is freed here, so callers free it only after HID_OK. */
    if (r != HID_OK) {
        free(*list);
        *list = NULL;
    }
    return r;
}

/* Notes why an open failed in the record's write wait block. */
static void note_failure(HID_Device* dev, int32_t reason, int os_error) {
    /* The block is cleared first so that no stale words remain beside the reason; HID_Open clears
       it again when an open succeeds. */
    memset(dev->write_wait, 0, sizeof dev->write_wait);
    dev->write_wait[HID_FAIL_REASON] = (uint32_t)reason;
    dev->write_wait[HID_FAIL_ERRNO] = (uint32_t)os_error;
}

/* Opens a listed device and reads its report lengths: HID_OPEN_SUCCEEDED with
 * the descriptor open, or why not. A device whose descriptor cannot be read,
 * or that has no input or no output report to carry a packet, is not opened:
 * every transfer on it would fail. */
static int32_t open_entry(const hid_backend* b, const hid_entry* entry, int* fd, uint32_t* flags,
                          uint16_t* in_len, uint16_t* out_len, int* os_error) {
    *flags = 0;
    /* flags start at 0 so the backend and then capabilities can add bits to them. */
    int32_t r = b->open(entry, OPEN_ANSWER_MS, fd, flags, os_error);
    if (r != HID_OPEN_SUCCEEDED)
        return r;
    *in_len = 0;
    *out_len = 0;
    /* Each report must exceed the 4-byte header: an input length of 4 would leave no room for a
       single payload byte. The descriptor is released so it is not kept. */
    if (b->capabilities(*fd, in_len, out_len, flags, os_error) != HID_OK ||
        *in_len <= HID_PACKET_HEADER || *out_len <= HID_PACKET_HEADER) {
        b->release(*fd);
        *fd = -1;
        return HID_OPEN_DESCRIPTOR;
    }
    return HID_OPEN_SUCCEEDED;
}

int32_t HID_Open(HID_Device* dev, uint16_t vendor_id, uint16_t product_id, uint32_t index) {
    if (dev == NULL)
        return HID_ERR_INVALID;
    /* This is checked before anything is listed, so the open record's handle is never overwritten. */
    if (dev->is_open == 1)
        return HID_ERR_BUSY;
    const hid_backend* b = platform_backend();
    hid_entry* list;
    size_t count, pos;
    /* errno is cleared so that a listing failure which sets no errno notes 0. */
    errno = 0;
    if (list_devices(b, &list, &count) != HID_OK) {
        note_failure(dev, HID_OPEN_FAILED, errno);
        return HID_ERR_NO_DEVICE;
    }
    /* The chosen entry is copied out before the list is freed, because the list lives only for
       this call. */
    int32_t r = hid_select(list, count, vendor_id, product_id, index, b->paths_carry_ids, &pos);
    hid_entry entry;
    if (r == HID_OK)
        entry = list[pos];
    free(list);
    if (r != HID_OK) {
        note_failure(dev, HID_OPEN_ABSENT, 0);
        return HID_ERR_NO_DEVICE;
    }

    int fd = -1, os_error = 0;
    uint32_t flags = 0;
    uint16_t in_len = 0, out_len = 0;
    r = open_entry(b, &entry, &fd, &flags, &in_len, &out_len, &os_error);
    if (r != HID_OPEN_SUCCEEDED) {
        note_failure(dev, r, os_error);
        /* Only HID_OPEN_HELD maps to -3; absent, denied, descriptor and other failures all return
           -1, and HID_GetOpenFailure tells them apart. */
        return r == HID_OPEN_HELD ? HID_ERR_BUSY : HID_ERR_NO_DEVICE;
    }

    dev->handle = fd;
    dev->is_open = 1;
    /* Clearing drops the failure note of an earlier attempt; read_wait then remembers the backend,
       position, release, ids and flags for later calls. */
    memset(dev->read_wait, 0, sizeof dev->read_wait);
    memset(dev->write_wait, 0, sizeof dev->write_wait);
    dev->read_wait[HID_WAIT_KIND] = b->kind;
    dev->read_wait[HID_WAIT_POSITION] = entry.position;
    dev->read_wait[HID_WAIT_RELEASE] = entry.release;
    /* Vendor 0x1234 and product 0x5678 are stored as 0x12345678. */
    dev->read_wait[HID_WAIT_IDS] = (uint32_t)entry.vendor << 16 | entry.product;
    dev->read_wait[HID_WAIT_FLAGS] = flags;
    dev->input_report_length = in_len;
    dev->output_report_length = out_len;
    /* Reports queued before the open are discarded, so the first read sees only replies to
       requests sent after it; the flush result is not checked. */
    HID_FlushBuffer(dev);
    return HID_OK;
}

int32_t HID_GetOpenFailure(const HID_Device* dev, int32_t* os_error) {
    if (dev == NULL)
        return HID_ERR_INVALID;
    /* An open record, or one whose words were never ours, tells nothing. */
    uint32_t reason = dev->is_open == 1 ? HID_OPEN_SUCCEEDED : dev->write_wait[HID_FAIL_REASON];
    /* A reason word above HID_OPEN_FAILED, as in a record never passed to HID_Init, is reported as
       success. */
    if (reason > HID_OPEN_FAILED)
        reason = HID_OPEN_SUCCEEDED;
    if (os_error != NULL)
        *os_error = reason == HID_OPEN_SUCCEEDED ? 0 : (int32_t)dev->write_wait[HID_FAIL_ERRNO];
    return (int32_t)reason;
}

int32_t HID_Close(HID_Device* dev) {
    if (dev == NULL)
        return HID_ERR_INVALID;
    if (dev->is_open != 1)
        return HID_ERR_NOT_OPEN;
    if (!handle_valid(dev))
        return HID_ERR_INVALID;
    /* If read_wait was overwritten there is no backend and nothing is released, but the record is
       still marked closed. */
    const hid_backend* b = backend_of(dev);
    if (b != NULL)
        b->release(dev->handle);
    memset(dev->read_wait, 0, sizeof dev->read_wait);
    memset(dev->write_wait, 0, sizeof dev->write_wait);
    dev->is_open = 0;
    /* After this, a second HID_Close returns -2, because is_open is 0. */
    dev->handle = -1;
    return HID_OK;
}

int32_t HID_WriteFile(HID_Device* dev, const void* data, uint32_t length, uint32_t* written) {
    if (dev == NULL || (data == NULL && length > 0))
        return HID_ERR_INVALID;
    if (length > HID_MAX_MESSAGE)
        return HID_ERR_TOO_LONG;
    const uint8_t* p = data;
    uint32_t remaining = length;
    uint32_t number = 1;
    /* Ceiling division: 130 bytes make 3 packets of 60, 60 and 10. A length of 0 makes none, so
       the loop is skipped and 0 is returned with written 0. */
    uint32_t packets = (length + HID_PACKET_PAYLOAD - 1) / HID_PACKET_PAYLOAD;
    int32_t result = HID_OK;
    uint8_t report[HID_RX_BUFFER_SIZE];

    while (result == HID_OK && remaining > 0) {
        uint32_t n = remaining < HID_PACKET_PAYLOAD ? remaining : HID_PACKET_PAYLOAD;
        /* The backend is looked up for each packet; an open record with a bad handle gives -5, a
           closed one -2. */
        const hid_backend* b = open_backend(dev);
        if (b == NULL) {
            result = dev->is_open == 1 ? HID_ERR_IO : HID_ERR_NOT_OPEN;
            break;
        }
        /* A report too short for the packet, or longer than we can build, cannot go out. */
        size_t len = dev->output_report_length;
        /* With an output length of 64, any packet fits (4 + 60). A length of 10 fails on a 60-byte
           packet but would carry a final packet of 6 bytes. */
        if (len < HID_PACKET_HEADER + n || len > sizeof report) {
            result = HID_ERR_IO;
            break;
        }
        /* Bytes after the payload are zeroed so the padding of the report is defined. */
        memset(report, 0, len);
        report[0] = HID_REPORT_ID;
        report[1] = (uint8_t)number;
        /* Number and count are single bytes; the 15300 cap keeps the count at 255 or less, so
           neither wraps. */
        report[2] = (uint8_t)packets;
        report[3] = (uint8_t)n;
        memcpy(report + HID_PACKET_HEADER, p, n);
        size_t sent = 0;
        int32_t r = b->write_report(dev, report, len, dev->write_timeout, &sent);
        if (r != HID_OK) {
            result = r;
            break;
        }
        /* A report sent with the wrong length returns at once, leaving written untouched as the
           header says. */
        if (sent != len)
            return HID_ERR_IO;
        remaining -= n;
        p += n;
        ++number;
    }
    if (written != NULL)
        *written = length - remaining;
    return result;
}

int32_t HID_ReadFile(HID_Device* dev, void* buffer, uint32_t length, uint32_t* received) {
    uint32_t dummy;
    if (received == NULL)
        received = &dummy;
    if (dev == NULL || (buffer == NULL && length > 0))
        return HID_ERR_INVALID;
    uint8_t none = 0;
    uint8_t* out = buffer != NULL ? buffer : &none; /* length is 0 then */
    uint8_t* rx = dev->rx_buffer;
    /* A damaged count must not make us copy from beyond the buffer. */
    if (dev->rx_pending > sizeof dev->rx_buffer)
        dev->rx_pending = 0;

    /* Leftover bytes that still do not fit are handed out in pieces: with 50 pending and length
       20, 20 are returned, the other 30 move to the front, and the result is -7 again. */
    if (dev->rx_pending > length) {
        memcpy(out, rx, length);
        memmove(rx, rx + length, dev->rx_pending - length);
        dev->rx_pending = (uint16_t)(dev->rx_pending - length);
        *received = length;
        return HID_ERR_BUFFER_FULL;
    }
    uint32_t total = 0;
    int32_t result = HID_OK;
    /* Leftover bytes that fit go first and make the result 1, unless a later error replaces it;
       total counts them either way. */
    if (dev->rx_pending > 0) {
        memcpy(out, rx, dev->rx_pending);
        total = dev->rx_pending;
        dev->rx_pending = 0;
        result = HID_OK_PENDING;
    }
    /* A message cut by -7 goes on with whatever packet number comes next. */
    int resync = dev->rx_packets_left != 0;
    /* expected is incremented before each comparison, so a fresh message has to begin with packet
       number 1. */
    uint32_t expected = 0;
    int more = 1;
    /* The wait restarts only when a packet is taken, not when a report is ignored. */
    int64_t deadline = hid_now_ms() + dev->read_timeout;
    uint32_t ignored = 0; /* reports ignored since the last packet taken */

    while (more) {
        /* An error set by the previous pass ends the loop here. */
        if (result < 0)
            break;
        const hid_backend* b = open_backend(dev);
        if (b == NULL) {
            result = dev->is_open == 1 ? HID_ERR_IO : HID_ERR_NOT_OPEN;
            break;
        }
        size_t cap = dev->input_report_length;
        if (cap > sizeof dev->rx_buffer)
            cap = sizeof dev->rx_buffer;
        /* A report must hold the header plus at least one payload byte. */
        if (cap < HID_PACKET_HEADER + 1) {
            result = HID_ERR_IO;
            break;
        }
        /* Ignored reports do not restart the wait: a device streaming noise
         * must not keep the caller waiting for ever. */
        int64_t left = deadline - hid_now_ms();
        if (left < 0)
            left = 0;
        size_t got = 0;
        /* Once the deadline has passed after ignored reports, the read ends without another
           backend call; with none ignored, the backend still gets one call with a zero wait. */
        int32_t r = left == 0 && ignored > 0 ? HID_ERR_TIMEOUT
                                             : b->read_report(dev, rx, cap, (uint32_t)left, &got);
        if (r == HID_ERR_TIMEOUT) {
            /* A partial message counts as an answer; rx_packets_left still shows how many packets
               were missing. */
            if (total > 0)
                break; /* the bytes so far are the answer */
            result = HID_ERR_TIMEOUT;
            continue;
        }
        if (r != HID_OK) {
            result = HID_ERR_IO;
            continue;
        }
        if (got < HID_PACKET_HEADER || rx[0] != HID_REPORT_ID) {
            ++ignored;
            continue;
        }
        uint32_t n = rx[3];
        /* A payload length beyond 60 or beyond the report is malformed: ignore it. */
        if (n > HID_PACKET_PAYLOAD || n > got - HID_PACKET_HEADER) {
            ++ignored;
            continue;
        }
        uint32_t number = rx[1];
        uint32_t packets = rx[2];
        /* For packet 2 of 3 this leaves 1. A nonzero value after a -7 makes the next call
           resynchronise. */
        dev->rx_packets_left = (int16_t)((int)packets - (int)number);
        /* After a -7 cut, the next packet number cannot be known here, so the first one that
           arrives is accepted and counting continues from it. */
        if (resync) {
            expected = number;
            resync = 0;
        } else {
            ++expected;
        }
        /* If packet 3 arrives after packet 1, expected is 2 and the result is -6; the bytes of
           packet 1 stay in buffer and are counted in received. */
        if (number != expected) {
            dev->rx_packets_left = 0;
            result = HID_ERR_SEQUENCE;
            break;
        }
        if (packets == expected)
            more = 0;
        uint32_t room = length - total;
        /* With room 10 and a 60-byte payload, 10 bytes are copied and the other 50 wait in
           rx_buffer as rx_pending for the next call, which returns them with result 1. */
        if (n > room) {
            memcpy(out + total, rx + HID_PACKET_HEADER, room);
            memmove(rx, rx + HID_PACKET_HEADER + room, n - room);
            dev->rx_pending = (uint16_t)(n - room);
            *received = total + room;
            return HID_ERR_BUFFER_FULL;
        }
        memcpy(out + total, rx + HID_PACKET_HEADER, n);
        total += n;
        dev->rx_pending = 0;
        /* Each packet taken restarts the wait for the next one. */
        deadline = hid_now_ms() + dev->read_timeout;
        ignored = 0;
    }
    *received = total;
    return result;
}

/* Each matching device is opened and released at once to prove it usable; a device held elsewhere
   is counted without being opened. */
int32_t HID_GetNumOfDevices(uint16_t vendor_id, uint16_t product_id) {
    const hid_backend* b = platform_backend();
    hid_entry* list;
    size_t count;
    if (list_devices(b, &list, &count) != HID_OK)
        return HID_ERR_PLATFORM;
    int32_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!hid_entry_matches(&list[i], vendor_id, product_id, b->paths_carry_ids))
            continue;
        int fd = -1, os_error = 0;
        uint32_t flags = 0;
        uint16_t in_len, out_len;
        int32_t r = open_entry(b, &list[i], &fd, &flags, &in_len, &out_len, &os_error);
        if (r == HID_OPEN_SUCCEEDED) {
            b->release(fd);
            ++found;
        } else if (r == HID_OPEN_HELD) {
            ++found;
        }
    }
    free(list);
    return found;
}

int32_t HID_GetSerialNumber(HID_Device* dev, uint16_t* buffer, uint32_t buffer_bytes) {
    if (dev == NULL || buffer == NULL || buffer_bytes < sizeof(uint16_t))
        return HID_ERR_INVALID;
    const hid_backend* b = open_backend(dev);
    char text[HID_SERIAL_MAX + 1];
    if (b == NULL || b->serial(dev, text, sizeof text) != HID_OK)
        return HID_ERR_INVALID;
    /* Room is counted in whole 16-bit units: a 9-byte buffer gives 4 units, including the
       terminating 0. */
    hid_utf8_to_utf16(text, buffer, buffer_bytes / sizeof(uint16_t));
    return HID_OK;
}

int32_t HID_GetVersionNumber(HID_Device* dev, uint16_t* version) {
    if (dev == NULL || version == NULL || open_backend(dev) == NULL)
        return HID_ERR_INVALID;
    *version = (uint16_t)dev->read_wait[HID_WAIT_RELEASE];
    return HID_OK;
}

int32_t HID_FlushBuffer(HID_Device* dev) {
    if (dev == NULL)
        return HID_ERR_INVALID;
    /* rx_pending is cleared even on a record that is not open, before the check; rx_packets_left
       is left unchanged. */
    dev->rx_pending = 0;
    const hid_backend* b = open_backend(dev);
    if (b == NULL)
        return HID_ERR_INVALID;
    return b->flush(dev);
}

int32_t HID_RegisterForDeviceNotification(void* window, int32_t* registration) {
    (void)window;
    if (registration == NULL)
        return HID_ERR_INVALID;
    return hid_notify_register(registration);
}

int32_t HID_UnRegisterForDeviceNotification(int32_t registration) {
    return hid_notify_unregister(registration);
}

int32_t HID_IsDeviceAffected(HID_Device* dev) {
    /* A null record counts as unreachable, like one that is not open. */
    if (dev == NULL)
        return 1;
    const hid_backend* b = open_backend(dev);
    return b == NULL ? 1 : b->gone(dev);
}
