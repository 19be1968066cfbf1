// The C-descriptor half of the channel layer and the written-descriptors bitmap.
#include "apchan.h"

#include <cerrno>
#include <unistd.h>

ChanHooks chan_hooks;
uint32_t FdWrittenBits[FD_WRITTEN_WORDS];
int fd_written_any;

static bool is_c_descriptor(int d) { return d >= -1 && d <= CHAN_FD_MAX; }

int64_t chan_read(int d, void *buffer, size_t n) {
    if (n == 0) return 0;
    if (is_c_descriptor(d)) return read(d, buffer, n);
    if (!chan_hooks.read) {
        errno = EBADF;
        return -1;
    }
    return chan_hooks.read(d, buffer, n);
}

int64_t chan_write(int d, const void *buffer, size_t n) {
    if (is_c_descriptor(d)) {
        if (d >= 0) fd_mark_written(d);
        return write(d, buffer, n);
    }
    if (!chan_hooks.write) {
        errno = EBADF;
        return -1;
    }
    return chan_hooks.write(d, buffer, n);
}

int64_t chan_unread(int d) { return chan_hooks.count ? chan_hooks.count(d) : -1; }

static bool in_bitmap(int d) { return d >= 0 && d < FD_WRITTEN_WORDS * 32; }

void fd_mark_written(int d) {
    if (!in_bitmap(d)) return;
    FdWrittenBits[d / 32] |= 0x80000000u >> (d % 32);
    fd_written_any = 1;
}

int fd_is_written(int d) {
    return in_bitmap(d) && (FdWrittenBits[d / 32] & (0x80000000u >> (d % 32))) != 0;
}

int fd_close(int d) {
    if (d < 0) {
        errno = EBADF;
        return -1;
    }
    if (in_bitmap(d)) FdWrittenBits[d / 32] &= ~(0x80000000u >> (d % 32));
    return close(d);
}
