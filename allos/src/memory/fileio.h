// Byte movers under workspace files, component files and auxiliary-processor channels: chunked
// transfers with retries and an optional progress bar, whole-buffer transfers in pieces of
// INT_MAX bytes, the one 4096-byte channel buffer, the size and kind of a descriptor, and the
// identity of a file (to tell a console from a file, and to notice that a file changed).
//
// Descriptors from -1 to 512 are C descriptors, those above 512 auxiliary-processor channels;
// every transfer goes through the channel layer (win/apchan.h), reached through FileIoHooks so
// that tests can put their own reads and writes in its place.
//
// Failures: transfers answer -1 or a short count with errno set, and the caller raises the
// error; only EINTR and EAGAIN are retried. bufio_flush with unread input is system error 28,
// file_set_size that cannot put the file position back system error 115. The identity routines
// never raise: the record carries the errno.
//
// Routines: chunked transfers (file_write_chunked, file_read_chunked, file_read_progress); whole
// buffers (file_read_all, file_write_all); file_size_or_available, file_set_size; the ChannelBuffer
// (bufio_read, bufio_write, bufio_flush, bufio_discard, bufio_drain_input); fd_bytes_available,
// fd_kind, stdio_is_console; file identity (FileIdentity, file_identity, file_identity_by_name).
#pragma once

#include <cstddef>
#include <cstdint>

#include "apchan.h"

const size_t FILEIO_PIECE = 131072;          // a piece of the chunked transfers
const size_t FILEIO_SMALL_PIECE = 4096;      // the piece after a hard write failure
const int64_t FILEIO_WHOLE_PIECE = 2147483647;  // a piece of the whole-buffer transfers
const size_t CHANNEL_BUFFER_BYTES = 4096;
const size_t BUFIO_FILL_UNIT = 1024;         // buffered fills end on these file boundaries

// The progress bar of a long transfer; a console has none, so progress_open answers null.
struct ProgressBar;
typedef ProgressBar *(*ProgressOpenFn)(int64_t steps);

// The calls the byte movers make; tests replace them.
struct FileIoHooks {
    ChanReadFn read;
    ChanWriteFn write;
    ProgressOpenFn progress_open;
    void (*progress_step)(ProgressBar *bar);
    void (*progress_close)(ProgressBar *bar);
};
extern FileIoHooks fileio_hooks;
void fileio_hooks_reset();  // back to the channel layer and the console's progress bar

// Chunked transfers in 128 KB pieces; show asks for a progress bar (none below 128 KB).
int64_t file_write_chunked(int d, const void *p, int64_t n, int show);  // n, a short count or -1
int64_t file_read_chunked(int d, void *p, int64_t n, int show);         // bytes read
int64_t file_read_progress(int d, void *p, int64_t n);                  // with the bar
// Whole buffers in INT_MAX pieces: the sum of what the pieces answered.
int64_t file_read_all(int d, void *p, int64_t n);
int64_t file_write_all(int d, const void *p, int64_t n);

// The size of the open file behind d (0 for a pipe, socket or terminal), or -1 with errno.
int64_t file_size_of(int d);
// The file's size, else the bytes waiting on a pipe or socket, else 0.
int64_t file_size_or_available(int d);
// Truncates or extends the file, keeping the position: 0, or -1.
int file_set_size(int d, int64_t size);

// The channel buffer: one per process, following the last descriptor used.
enum BufioMode { BUFIO_NONE = 0, BUFIO_READING = 1, BUFIO_WRITING = 2 };
struct ChannelBuffer {
    int32_t d;      // its descriptor, 0 when none
    int32_t mode;   // BufioMode
    uint8_t *read;  // next byte to deliver
    uint8_t *end;   // end of the valid bytes
    uint8_t data[CHANNEL_BUFFER_BYTES];
};
extern ChannelBuffer channel_buffer;

int64_t bufio_read(int d, void *p, int64_t n);         // bytes delivered
int64_t bufio_write(int d, const void *p, int64_t n);  // n, or -1
int bufio_flush();                                      // 0, or -1 (ENOSPC for a short write)
int bufio_discard();                                    // 1 when it held data; empties it
void bufio_drain_input(int d);                          // reads and drops what is waiting

// The bytes waiting on d: an auxiliary-processor channel's unread bytes, else what the file
// status reports (a file's size, the bytes in a pipe or socket).
int32_t fd_bytes_available(int d);
// 0 disk, 3 console or unknown, 15 pipe or socket, -1 other.
enum FdKind { FD_DISK = 0, FD_CONSOLE = 3, FD_PIPE = 15, FD_OTHER = -1 };
int fd_kind(int d);
// Whether standard stream n is a console: a terminal, or (mode 0 to 2) also opened on "NUL"
// at start-up (std_handles_nul, win/cmdline.h) or of kind 3.
int stdio_is_console(int n, int mode);

// ---- File identity ----

enum FileIdentityKind {
    FID_FAILED = 0, FID_BY_INDEX = 1, FID_BY_TIME = 2, FID_CONSOLE = 3, FID_PIPE = 4,
    FID_REMOTE = 5, FID_UNKNOWN = 6,
};
// kind; the volume (st_dev in the kernel's 32-bit encoding) or the errno of a failed query;
// the file index (st_ino) or the last-write time (nanoseconds since 1970) as high and low
// words; the size as high and low words.
struct FileIdentity {
    uint32_t kind;
    uint32_t volume;
    uint32_t id_high, id_low;
    uint32_t size_high, size_low;
};
struct stat;
// A filler writes words 2 to 6 from the file's status and answers its kind.
typedef int (*IdentityFiller)(const struct stat *status, FileIdentity *out);
int identity_by_index(const struct stat *status, FileIdentity *out);  // kind 1
int identity_by_time(const struct stat *status, FileIdentity *out);   // kind 2
// The identity of an open descriptor: answers the kind for a disk file, 0 for a console or
// pipe, the errno when the query failed.
int file_identity(int d, FileIdentity *out, IdentityFiller filler);
// The identity of a named file (16-bit text) by its last-write time.
FileIdentity file_identity_by_name(const char16_t *name);
