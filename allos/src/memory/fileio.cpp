// Chunked and buffered file I/O, descriptor sizes and kinds, file identity.
#include "memory/fileio.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cmdline.h"
#include "err.h"
#include "memory/unicode.h"
#include "memory/util.h"

// A console has no status rectangle for a progress bar.
static ProgressBar *progress_none(int64_t) { return nullptr; }
static void progress_idle(ProgressBar *) {}

FileIoHooks fileio_hooks = {chan_read, chan_write, progress_none, progress_idle, progress_idle};

void fileio_hooks_reset() {
    fileio_hooks = {chan_read, chan_write, progress_none, progress_idle, progress_idle};
}

static bool retry_errno() { return errno == EINTR || errno == EAGAIN; }

// A bar with one step per piece, for a transfer of at least one piece.
static ProgressBar *bar_open(int64_t n, int show) {
    if (!show || n < (int64_t)FILEIO_PIECE) return nullptr;
    return fileio_hooks.progress_open(n / (int64_t)FILEIO_PIECE);
}

static void bar_step(ProgressBar *bar) {
    if (bar) fileio_hooks.progress_step(bar);
}

static void bar_close(ProgressBar *bar) {
    if (bar) fileio_hooks.progress_close(bar);
}

// ---- Chunked transfers ----

int64_t file_write_chunked(int d, const void *p, int64_t n, int show) {
    ProgressBar *bar = bar_open(n, show);
    const uint8_t *src = static_cast<const uint8_t *>(p);
    size_t piece = FILEIO_PIECE;
    int64_t done = 0;
    while (done < n) {
        size_t ask = (size_t)(n - done) < piece ? (size_t)(n - done) : piece;
        int64_t k = fileio_hooks.write(d, src + done, ask);
        bar_step(bar);
        if (k < 0) {
            if (retry_errno()) continue;
            // A hard failure (a full disk) may still leave room for smaller pieces.
            if (piece <= FILEIO_SMALL_PIECE) {
                bar_close(bar);
                return -1;
            }
            piece = FILEIO_SMALL_PIECE;
            continue;
        }
        if (k == 0) {
            bar_close(bar);
            return done;
        }
        done += k;
    }
    bar_close(bar);
    return n;
}

int64_t file_read_chunked(int d, void *p, int64_t n, int show) {
    ProgressBar *bar = bar_open(n, show);
    uint8_t *dst = static_cast<uint8_t *>(p);
    int64_t done = 0;
    while (done < n) {
        size_t ask = (size_t)(n - done) < FILEIO_PIECE ? (size_t)(n - done) : FILEIO_PIECE;
        int64_t k = fileio_hooks.read(d, dst + done, ask);
        bar_step(bar);
        if (k > 0) done += k;
        if (k < (int64_t)ask) break;
    }
    bar_close(bar);
    return done;
}

int64_t file_read_progress(int d, void *p, int64_t n) { return file_read_chunked(d, p, n, 1); }

// ---- Whole buffers ----

// Pieces of INT_MAX bytes, since one C-library call takes a 32-bit count; a short piece ends
// the transfer with the sum so far.
template <class Move> static int64_t whole_transfer(int64_t n, Move move) {
    if (n <= FILEIO_WHOLE_PIECE) return move(0, (size_t)n);
    int64_t sum = 0;
    while (n - sum > FILEIO_WHOLE_PIECE) {
        int64_t k = move(sum, (size_t)FILEIO_WHOLE_PIECE);
        if (k < FILEIO_WHOLE_PIECE) return k < 0 && sum == 0 ? k : sum + (k > 0 ? k : 0);
        sum += k;
    }
    int64_t k = move(sum, (size_t)(n - sum));
    return k < 0 ? sum : sum + k;
}

int64_t file_read_all(int d, void *p, int64_t n) {
    uint8_t *dst = static_cast<uint8_t *>(p);
    return whole_transfer(n, [&](int64_t at, size_t k) { return fileio_hooks.read(d, dst + at, k); });
}

int64_t file_write_all(int d, const void *p, int64_t n) {
    const uint8_t *src = static_cast<const uint8_t *>(p);
    return whole_transfer(n, [&](int64_t at, size_t k) -> int64_t {
        if (k == 0) return 0;
        if (d >= 0 && d <= CHAN_FD_MAX) fd_mark_written(d);
        return fileio_hooks.write(d, src + at, k);
    });
}

// ---- Sizes ----

int64_t file_size_of(int d) {
    struct stat st;
    if (fstat(d, &st) != 0) return -1;
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? (int64_t)st.st_size : 0;
}

int64_t file_size_or_available(int d) {
    struct stat st;
    if (fstat(d, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return st.st_size;
    int waiting = 0;
    if (ioctl(d, FIONREAD, &waiting) == 0) return waiting;
    return 0;
}

int file_set_size(int d, int64_t size) {
    off_t here = lseek(d, 0, SEEK_CUR);
    if (here < 0) return -1;
    if (ftruncate(d, size) == 0 && lseek(d, here, SEEK_SET) == here) return 0;
    if (lseek(d, here, SEEK_SET) != here) sys_error(115);
    return -1;
}

// ---- The channel buffer ----

ChannelBuffer channel_buffer = {0, BUFIO_NONE, channel_buffer.data, channel_buffer.data, {}};

static void buffer_empty() {
    channel_buffer.read = channel_buffer.end = channel_buffer.data;
}

static int64_t buffered() { return channel_buffer.end - channel_buffer.read; }

int bufio_flush() {
    ChannelBuffer &b = channel_buffer;
    if (b.mode == BUFIO_READING && buffered() > 0) sys_error(28);
    int result = 0;
    if (b.mode == BUFIO_WRITING && buffered() > 0 && b.d != 0) {
        int64_t k = file_write_all(b.d, b.read, buffered());
        if (k < 0) {
            result = -1;
        } else if (k < buffered()) {
            errno = ENOSPC;
            result = -1;
        }
    }
    buffer_empty();
    return result;
}

int bufio_discard() {
    int held = buffered() > 0;
    buffer_empty();
    return held;
}

// The buffer follows the last descriptor used: another descriptor flushes it first, and so
// does a turn from reading to writing or back (written bytes must never be read back).
static void buffer_take(int d, int mode) {
    bool change = channel_buffer.d != d || (channel_buffer.mode != mode && buffered() > 0);
    if (change && bufio_flush() != 0) raise_os_error();
    channel_buffer.d = d;
    channel_buffer.mode = mode;
}

// One whole transfer, again while it fails with EINTR or EAGAIN.
template <class Move> static int64_t retried(Move move) {
    for (;;) {
        int64_t k = move();
        if (k >= 0 || !retry_errno()) return k;
    }
}

int64_t bufio_write(int d, const void *p, int64_t n) {
    buffer_take(d, BUFIO_WRITING);
    ChannelBuffer &b = channel_buffer;
    if (buffered() + n > (int64_t)CHANNEL_BUFFER_BYTES && bufio_flush() != 0) return -1;
    const uint8_t *src = static_cast<const uint8_t *>(p);
    if (n > (int64_t)CHANNEL_BUFFER_BYTES) {
        for (int64_t done = 0; done < n;) {
            int64_t piece = n - done < (int64_t)CHANNEL_BUFFER_BYTES ? n - done
                                                                     : (int64_t)CHANNEL_BUFFER_BYTES;
            int64_t k = retried([&] { return file_write_all(d, src + done, piece); });
            if (k <= 0) return -1;
            done += k;
        }
        return n;
    }
    memcpy(b.end, src, (size_t)n);
    b.end += n;
    return n;
}

// The fill of a buffered read of r bytes: to the next 1024-byte boundary of a seekable file
// (further boundaries while r needs them), else what is waiting; -1 for an unseekable
// descriptor whose waiting bytes do not cover r.
static int64_t fill_size(int d, int64_t r) {
    off_t q = lseek(d, 0, SEEK_CUR);
    if (q >= 0) {
        int64_t g = (int64_t)BUFIO_FILL_UNIT - q % (int64_t)BUFIO_FILL_UNIT;
        while (g < r) g += (int64_t)BUFIO_FILL_UNIT;
        return g;
    }
    int64_t waiting = fd_bytes_available(d);
    return r >= waiting ? -1 : waiting;
}

int64_t bufio_read(int d, void *p, int64_t n) {
    buffer_take(d, BUFIO_READING);
    ChannelBuffer &b = channel_buffer;
    uint8_t *dst = static_cast<uint8_t *>(p);
    int64_t done = buffered() < n ? buffered() : n;
    memcpy(dst, b.read, (size_t)done);
    b.read += done;
    if (buffered() == 0) buffer_empty();
    while (n - done >= (int64_t)CHANNEL_BUFFER_BYTES) {
        int64_t k = retried([&] { return file_read_all(d, dst + done, n - done); });
        if (k <= 0) return done;
        done += k;
    }
    int64_t r = n - done;
    if (r == 0) return done;
    int64_t fill = fill_size(d, r);
    if (fill < 0) {
        int64_t k = retried([&] { return file_read_all(d, dst + done, r); });
        return k > 0 ? done + k : done;
    }
    if (fill > (int64_t)CHANNEL_BUFFER_BYTES) fill = CHANNEL_BUFFER_BYTES;
    int64_t k = file_read_all(d, b.data, fill);
    if (k <= 0) return done;
    int64_t give = k < r ? k : r;
    memcpy(dst + done, b.data, (size_t)give);
    b.read = b.data + give;
    b.end = b.data + k;
    if (buffered() == 0) buffer_empty();
    return done + give;
}

void bufio_drain_input(int d) {
    for (;;) {
        buffer_empty();
        int32_t waiting = fd_bytes_available(d);
        if (waiting <= 0) return;
        for (int32_t i = 0; i < waiting; i++) {
            uint8_t byte;
            if (bufio_read(d, &byte, 1) != 1) return;
        }
    }
}

// ---- Kinds ----

int32_t fd_bytes_available(int d) {
    if (d > CHAN_FD_MAX) {
        int64_t unread = chan_unread(d);
        if (unread >= 0) return unread > INT32_MAX ? INT32_MAX : (int32_t)unread;
    }
    struct stat st;
    if (fstat(d, &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
    int waiting = 0;
    return ioctl(d, FIONREAD, &waiting) == 0 ? waiting : 0;
}

int fd_kind(int d) {
    struct stat st;
    if (fstat(d, &st) != 0) return FD_CONSOLE;  // an unknown type counts as a console
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return FD_DISK;
    if (S_ISCHR(st.st_mode)) return FD_CONSOLE;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FD_PIPE;
    return FD_OTHER;
}

int stdio_is_console(int n, int mode) {
    if (mode > 2) return isatty(n) ? 1 : 0;
    if (n >= 0 && n < 3 && std_handles_nul[n]) return 1;
    return isatty(n) || fd_kind(n) == FD_CONSOLE ? 1 : 0;
}

// ---- Identity ----

// st_dev in the kernel's 32-bit encoding: minor low byte, major, then the minor's high bits.
static uint32_t volume_word(dev_t dev) {
    uint32_t ma = major(dev), mi = minor(dev);
    return (mi & 0xff) | (ma << 8) | ((mi & ~0xffu) << 12);
}

static void identity_size(const struct stat *st, FileIdentity *out) {
    out->volume = volume_word(st->st_dev);
    out->size_high = (uint32_t)((uint64_t)st->st_size >> 32);
    out->size_low = (uint32_t)st->st_size;
}

int identity_by_index(const struct stat *st, FileIdentity *out) {
    identity_size(st, out);
    out->id_high = (uint32_t)((uint64_t)st->st_ino >> 32);
    out->id_low = (uint32_t)st->st_ino;
    return FID_BY_INDEX;
}

int identity_by_time(const struct stat *st, FileIdentity *out) {
    identity_size(st, out);
    uint64_t t = (uint64_t)st->st_mtim.tv_sec * 1000000000u + (uint64_t)st->st_mtim.tv_nsec;
    out->id_high = (uint32_t)(t >> 32);
    out->id_low = (uint32_t)t;
    return FID_BY_TIME;
}

// The record of a file whose status was read (or not: err is its errno).
static int identity_from_status(const struct stat *st, int err, FileIdentity *out,
                                IdentityFiller filler) {
    *out = {};
    if (err) {
        out->volume = (uint32_t)err;
        return err;
    }
    if (S_ISREG(st->st_mode) || S_ISBLK(st->st_mode)) {
        out->kind = (uint32_t)filler(st, out);
        return (int)out->kind;
    }
    if (S_ISCHR(st->st_mode)) out->kind = FID_CONSOLE;
    else if (S_ISFIFO(st->st_mode) || S_ISSOCK(st->st_mode)) out->kind = FID_PIPE;
    else out->kind = FID_FAILED;  // folders and other types
    return 0;
}

int file_identity(int d, FileIdentity *out, IdentityFiller filler) {
    struct stat st;
    int err = fstat(d, &st) == 0 ? 0 : errno;
    return identity_from_status(&st, err, out, filler);
}

FileIdentity file_identity_by_name(const char16_t *name) {
    FileIdentity out = {};
    char path[PATH_MAX];
    size_t n = 0;
    while (name[n]) n++;
    struct stat st;
    int err = 0;
    if (utf8_from_utf16(path, sizeof path, name, n) < 0) err = ENAMETOOLONG;
    else if (stat(path, &st) != 0) err = errno;
    identity_from_status(&st, err, &out, identity_by_time);
    return out;
}
