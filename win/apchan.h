// Channel reads and writes: C descriptors (-1 to 512) go to the C library, anything above 512
// is an auxiliary processor's channel and goes to the channel hook. The bitmap of written
// descriptors tells the flushing code which descriptors have been written to.
//
// Routines: chan_read and chan_write (descriptors -1 to 512; above 512 the auxiliary processors'
// ChanHooks, EBADF until they arrive); the written-descriptors bitmap and its flag
// (fd_mark_written, fd_is_written, fd_written_any, fd_close).
#pragma once

#include <cstddef>
#include <cstdint>

const int CHAN_FD_MAX = 512;  // descriptors above it are auxiliary-processor channels
const int FD_WRITTEN_WORDS = 128;  // one bit per descriptor 0 to 4095

typedef int64_t (*ChanReadFn)(int d, void *buffer, size_t n);
typedef int64_t (*ChanWriteFn)(int d, const void *buffer, size_t n);

// The auxiliary-processor side, filled when the processors arrive. A null entry fails the call
// with EBADF; count answers the unread bytes of a channel, -1 when it cannot tell.
struct ChanHooks {
    ChanReadFn read;
    ChanWriteFn write;
    int64_t (*count)(int d);
};
extern ChanHooks chan_hooks;

// Bytes read or written (0 for n = 0), or -1 with errno.
int64_t chan_read(int d, void *buffer, size_t n);
// A C descriptor's bit in the bitmap is set before the write.
int64_t chan_write(int d, const void *buffer, size_t n);
// The unread bytes of an auxiliary-processor channel, -1 when the channel layer cannot tell.
int64_t chan_unread(int d);

// The written-descriptors bitmap: descriptor n is bit 0x80000000 >> (n % 32) of word n / 32.
extern uint32_t FdWrittenBits[FD_WRITTEN_WORDS];
extern int fd_written_any;  // set with any bit, cleared by fd_flush_all
void fd_mark_written(int d);
int fd_is_written(int d);
// Clears the descriptor's bit and closes it: the close result; a negative descriptor is -1
// with EBADF.
int fd_close(int d);
