/* Compiled as C11: the interface must be usable from plain C. */
#define _POSIX_C_SOURCE 200809L
#include "trevohid.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

/* Counts failed checks, so every check runs and the exit status reports them together. */
static int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond);                             \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

int main(void) {
    static HID_Device dev; /* 8 KiB: not on the stack */
    /* Preset to nonzero values so the checks show that the calls write them. */
    uint32_t written = 77;
    uint16_t serial[16];
    uint16_t version = 0;
    int32_t os_error = -1;
    unsigned char message[61] = {0};

    /* Pins the structure's size and field offsets. A change in the header's layout fails here
       before any call is made. */
    CHECK(sizeof(HID_Device) == 8256);
    CHECK(offsetof(HID_Device, read_wait) == 16);
    CHECK(offsetof(HID_Device, write_wait) == 36);
    CHECK(offsetof(HID_Device, output_report_length) == 58);
    CHECK(offsetof(HID_Device, rx_pending) == 8252);

    /* An empty simulated list: no device, whatever is plugged in. */
    CHECK(setenv("TREVOHID_SIM", "", 1) == 0);

    /* Set before HID_Init; the check below expects Init to keep it and to set the write timeout to
       500. */
    dev.read_timeout = 250;
    CHECK(HID_Init(&dev) == HID_OK);
    CHECK(dev.handle == 0 && dev.is_open == 0);
    CHECK(dev.read_timeout == 250 && dev.write_timeout == 500);

    /* A write on a record that was never opened must refuse and still zero the written count. */
    CHECK(HID_WriteFile(&dev, message, sizeof message, &written) == HID_ERR_NOT_OPEN);
    CHECK(written == 0);
    CHECK(HID_Close(&dev) == HID_ERR_NOT_OPEN);
    CHECK(HID_GetNumOfDevices(0x2047, 0xffeb) == 0);
    CHECK(HID_Open(&dev, 0x2047, 0xffeb, 0) == HID_ERR_NO_DEVICE);
    /* After a failed open, the failure reason must be ABSENT and the error number reset from -1 to
       0. */
    CHECK(HID_GetOpenFailure(&dev, &os_error) == HID_OPEN_ABSENT && os_error == 0);
    CHECK(HID_GetSerialNumber(&dev, serial, sizeof serial) == HID_ERR_INVALID);
    CHECK(HID_GetVersionNumber(&dev, &version) == HID_ERR_INVALID);
    /* A record that never opened a device is expected to report itself affected. */
    CHECK(HID_IsDeviceAffected(&dev) == 1);

    if (failures == 0)
        puts("trevohid C interface: ok");
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
