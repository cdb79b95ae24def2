/* Waiting and draining on file descriptors, shared by both backends. */
#define _GNU_SOURCE
#include "hid_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* A flood of reports must not keep a flush busy for ever. */
#define DRAIN_LIMIT 4096

/* Descriptors 0 to 2 are replaced by a close-on-exec duplicate numbered 3 or higher, and the low
   one is closed even when the duplicate fails. Negative and already high descriptors come back
   unchanged, so a failed open passes through as -1. */
int hid_fd_above_stdio(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

int64_t hid_now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int hid_fd_wait(int fd, short events, uint32_t timeout_ms, short* revents) {
    /* The deadline is fixed once, so each retry after EINTR or an early zero return polls only for
       the time still left. */
    int64_t deadline = hid_now_ms() + timeout_ms;
    for (;;) {
        int64_t left = deadline - hid_now_ms();
        if (left < 0)
            left = 0;
        struct pollfd p = {fd, events, 0};
        /* poll takes an int timeout, so a longer remainder is clamped to INT_MAX. */
        int r = poll(&p, 1, left > INT_MAX ? INT_MAX : (int)left);
        if (r > 0) {
            *revents = p.revents;
            return 1;
        }
        if (r == 0) {
            /* A zero return before the deadline loops again instead of reporting a timeout. */
            if (hid_now_ms() >= deadline)
                return 0;
            continue;
        }
        if (errno != EINTR)
            return -1;
    }
}

int hid_fd_drain(int fd, int is_socket) {
    uint8_t scratch[HID_RX_BUFFER_SIZE];
    for (int i = 0; i < DRAIN_LIMIT; ++i) {
        /* A plain read needs a nonblocking descriptor, or the loop blocks once the queue is empty. */
        ssize_t n = is_socket ? recv(fd, scratch, sizeof scratch, MSG_DONTWAIT)
                              : read(fd, scratch, sizeof scratch);
        /* Each successful read discards one report. After DRAIN_LIMIT reads the loop stops and
           returns 0, even if input keeps coming. */
        if (n > 0)
            continue;
        if (n == 0)
            return is_socket ? -1 : 0; /* a closed peer cannot be flushed */
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return errno == EBADF ? -2 : -1;
    }
    return 0;
}

/* Any error number not listed, 0 included, gives HID_OPEN_FAILED. */
int32_t hid_open_reason(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ECONNREFUSED: /* a simulated device whose server has gone */
        return HID_OPEN_ABSENT;
    case EACCES:
    case EPERM:
        return HID_OPEN_DENIED;
    case EBUSY:
    case EWOULDBLOCK:
        return HID_OPEN_HELD;
    default:
        return HID_OPEN_FAILED;
    }
}
