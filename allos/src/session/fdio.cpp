// Descriptor text records: encodings, byte-order marks and line ends (see fdio.h).
#include "session/fdio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static FdIoRecord FdIoTable[FD_IO_RECORDS];
static FdIoRecord fd_io_scratch;  // the record of a descriptor above 9, made anew each time

// ---- Bytes ----

// The next byte of input (-1 at end or on error), without taking it when peek is set.
static int fd_io_byte(FdIoRecord *r, bool peek = false) {
    if (r->in_at >= r->in_length) {
        ssize_t n;
        // A record that is not kept reads one byte at a time: what it read ahead would be lost.
        size_t want = r == &fd_io_scratch ? 1 : sizeof r->in;
        do n = read(r->fd, r->in, want);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return -1;
        r->in_at = 0;
        r->in_length = (int32_t)n;
    }
    return peek ? r->in[r->in_at] : r->in[r->in_at++];
}

int fd_io_flush_record(FdIoRecord *r) {
    int32_t done = 0;
    while (done < r->out_length) {
        ssize_t n = write(r->fd, r->out + done, (size_t)(r->out_length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            r->out_length = 0;
            return -1;
        }
        done += (int32_t)n;
    }
    r->out_length = 0;
    return 0;
}

// Appends n bytes; the buffer is written at a line end, when full, and always for a record
// that is not kept.
static int fd_io_emit(FdIoRecord *r, const uint8_t *bytes, int n, char32_t code) {
    if (r->out_length + n > FD_IO_BUFFER && fd_io_flush_record(r) < 0) return -1;
    memcpy(r->out + r->out_length, bytes, (size_t)n);
    r->out_length += n;
    if (code == 10 || code == 133 || r == &fd_io_scratch) return fd_io_flush_record(r) < 0 ? -1 : 1;
    return 1;
}

// ---- UTF-8 and ASCII ----

int fd_io_utf8_encode(char32_t c, uint8_t *b) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        b[0] = (uint8_t)c;
        return 1;
    }
    int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static const uint8_t LEAD[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    b[0] = (uint8_t)(LEAD[n] | (c >> (6 * (n - 1))));
    for (int k = 1; k < n; k++) b[k] = (uint8_t)(0x80 | ((c >> (6 * (n - 1 - k))) & 0x3F));
    return n;
}

static int32_t fd_io_read_utf8(FdIoRecord *r) {
    int b = fd_io_byte(r);
    if (b < 0x80) return b;
    int n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (!n) return 0xFFFD;
    uint32_t c = (uint32_t)b & (0x7F >> n);
    for (int k = 1; k < n; k++) {
        int d = fd_io_byte(r, true);
        if (d < 0x80 || d > 0xBF) return 0xFFFD;  // the byte stays for the next read
        fd_io_byte(r);
        c = c << 6 | (uint32_t)(d & 0x3F);
    }
    static const uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SMALLEST[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return (int32_t)c;
}

static int fd_io_write_utf8(FdIoRecord *r, char32_t c) {
    uint8_t b[4];
    return fd_io_emit(r, b, fd_io_utf8_encode(c, b), c);
}

static int32_t fd_io_read_ascii(FdIoRecord *r) {
    int b = fd_io_byte(r);
    return b > 127 ? 0xFFFD : b;
}

static int fd_io_write_ascii(FdIoRecord *r, char32_t c) {
    uint8_t b = c > 127 ? '?' : (uint8_t)c;
    return fd_io_emit(r, &b, 1, c);
}

// ---- UTF-16 and UTF-32 ----

// The next unit of width bytes in the record's byte order, -1 at the end (a partial unit
// at the end is dropped).
static int64_t fd_io_unit(FdIoRecord *r, int width, bool big) {
    uint32_t u = 0;
    for (int k = 0; k < width; k++) {
        int b = fd_io_byte(r);
        if (b < 0) return -1;
        u = big ? u << 8 | (uint32_t)b : u | (uint32_t)b << (8 * k);
    }
    return u;
}

static int32_t fd_io_read_utf16(FdIoRecord *r) {
    bool big = r->encoding == FD_ENC_UTF16BE;
    int64_t u = fd_io_unit(r, 2, big);
    if (u < 0xD800 || u > 0xDFFF) return (int32_t)u;
    if (u > 0xDBFF) return 0xFFFD;
    // A high surrogate: the next unit completes it, or stays for the next read.
    if (r->in_length - r->in_at < 2) {
        int keep = r->in_length - r->in_at;
        if (keep) r->in[0] = r->in[r->in_at];
        ssize_t n;
        do n = read(r->fd, r->in + keep, sizeof r->in - (size_t)keep);
        while (n < 0 && errno == EINTR);
        r->in_at = 0;
        r->in_length = keep + (n > 0 ? (int32_t)n : 0);
        if (r->in_length < 2) return 0xFFFD;
    }
    const uint8_t *p = r->in + r->in_at;
    uint32_t low = big ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
    if (low < 0xDC00 || low > 0xDFFF) return 0xFFFD;
    r->in_at += 2;
    return (int32_t)((((uint32_t)u & 0x3FF) << 10 | (low & 0x3FF)) + 0x10000);
}

static int fd_io_write_utf16(FdIoRecord *r, char32_t c) {
    bool big = r->encoding == FD_ENC_UTF16BE;
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    uint16_t units[2] = {(uint16_t)c, 0};
    int n = 1;
    if (c > 0xFFFF) {
        units[0] = (uint16_t)(0xD800 | ((c - 0x10000) >> 10));
        units[1] = (uint16_t)(0xDC00 | ((c - 0x10000) & 0x3FF));
        n = 2;
    }
    uint8_t b[4];
    for (int k = 0; k < n; k++) {
        b[2 * k + (big ? 0 : 1)] = (uint8_t)(units[k] >> 8);
        b[2 * k + (big ? 1 : 0)] = (uint8_t)units[k];
    }
    return fd_io_emit(r, b, 2 * n, c);
}

static int32_t fd_io_read_utf32(FdIoRecord *r) {
    int64_t u = fd_io_unit(r, 4, r->encoding == FD_ENC_UTF32BE);
    if (u < 0) return -1;
    return u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : (int32_t)u;
}

static int fd_io_write_utf32(FdIoRecord *r, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    bool big = r->encoding == FD_ENC_UTF32BE;
    uint8_t b[4];
    for (int k = 0; k < 4; k++) b[big ? 3 - k : k] = (uint8_t)(c >> (8 * k));
    return fd_io_emit(r, b, 4, c);
}

// Reader and writer by encoding.
struct FdIoCodec {
    FdIoReader reader;
    FdIoWriter writer;
};
static const FdIoCodec FdIoCodecTable[7] = {
    {fd_io_read_utf8, fd_io_write_utf8},   {fd_io_read_ascii, fd_io_write_ascii},
    {fd_io_read_utf8, fd_io_write_utf8},   {fd_io_read_utf16, fd_io_write_utf16},
    {fd_io_read_utf16, fd_io_write_utf16}, {fd_io_read_utf32, fd_io_write_utf32},
    {fd_io_read_utf32, fd_io_write_utf32},
};

// ---- Byte-order marks ----

// The encoding a mark at the descriptor's position names, the position left after it; 0 (and
// the position as it was) without one, and for a descriptor that cannot seek.
static int fd_io_detect_mark(int fd) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return FD_ENC_UNKNOWN;
    uint8_t b[4] = {1, 1, 1, 1};
    ssize_t n = pread(fd, b, sizeof b, at);
    if (n < 2) return FD_ENC_UNKNOWN;
    int encoding = FD_ENC_UNKNOWN, length = 0;
    if (b[0] == 0xEF && b[1] == 0xBB && n >= 3 && b[2] == 0xBF) encoding = FD_ENC_UTF8, length = 3;
    else if (b[0] == 0xFE && b[1] == 0xFF) encoding = FD_ENC_UTF16BE, length = 2;
    else if (b[0] == 0xFF && b[1] == 0xFE)
        n == 4 && b[2] == 0 && b[3] == 0 ? (encoding = FD_ENC_UTF32LE, length = 4)
                                         : (encoding = FD_ENC_UTF16LE, length = 2);
    else if (n == 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        encoding = FD_ENC_UTF32BE, length = 4;
    if (encoding) lseek(fd, at + length, SEEK_SET);
    return encoding;
}

// ---- Records ----

static void fd_io_make_ready(FdIoRecord *r, int fd) {
    r->fd = fd;
    r->in_at = r->in_length = r->out_length = 0;
    r->terminal = isatty(fd);
    if (r->terminal) r->encoding = FD_ENC_UTF8;
    else if (r->encoding == FD_ENC_UNKNOWN) r->encoding = fd_io_detect_mark(fd);
    if (r->encoding == FD_ENC_UNKNOWN) r->encoding = FD_ENC_UTF8;
    r->reader = FdIoCodecTable[r->encoding].reader;
    r->writer = FdIoCodecTable[r->encoding].writer;
}

FdIoRecord *fd_io_record(int fd) {
    if (fd >= 0 && fd < FD_IO_RECORDS) {
        FdIoRecord *r = &FdIoTable[fd];
        if (!r->reader) fd_io_make_ready(r, fd);
        return r;
    }
    FdIoRecord *r = &fd_io_scratch;
    if (r->reader && r->fd == fd) return r;  // the same descriptor again: a byte it holds stays
    r->encoding = FD_ENC_UTF8;
    r->eol = 0;
    r->fd = fd;
    r->terminal = 0;
    r->in_at = r->in_length = r->out_length = 0;
    r->reader = fd_io_read_utf8;
    r->writer = fd_io_write_utf8;
    return r;
}

void fd_io_set_format(int fd, int encoding, int eol) {
    for (int i = fd < 0 ? 0 : fd; i < (fd < 0 ? FD_IO_RECORDS : fd + 1); i++) {
        // A record in use keeps its reader and writer, and the encoding they speak.
        if (!FdIoTable[i].reader) FdIoTable[i].encoding = encoding;
        FdIoTable[i].eol = eol;
    }
}

int fd_io_set_encoding(const char *name, int fd, int eol) {
    static const char *const NAMES[7] = {"UNKNOWN",  "ASCII",    "UTF-8",   "UTF-16LE",
                                         "UTF-16BE", "UTF-32LE", "UTF-32BE"};
    if (eol < 0 || eol > 4 || fd < -1 || fd >= FD_IO_RECORDS) return -1;
    for (int e = 0; e < 7; e++)
        if (strcmp(name, NAMES[e]) == 0) {
            fd_io_set_format(fd, e, eol);
            return e;
        }
    return -1;
}

int fd_io_put_char(FdIoRecord *r, char32_t code) {
    if (code != 13) return r->writer(r, code);
    switch (r->eol) {
    case 0:
    case 2: return r->writer(r, 13) < 0 ? -1 : r->writer(r, 10);
    case 1: return r->writer(r, 10);
    case 3: return r->writer(r, 133);
    default: return -1;
    }
}

int fd_io_put(int fd, char32_t code) { return fd_io_put_char(fd_io_record(fd), code) < 0 ? -1 : 4; }

int32_t fd_io_get(int fd) {
    FdIoRecord *r = fd_io_record(fd);
    if (r->out_length) fd_io_flush_record(r);
    return r->reader(r);
}

void fd_io_flush(int fd) {
    if (fd >= 0 && fd < FD_IO_RECORDS && FdIoTable[fd].out_length) fd_io_flush_record(&FdIoTable[fd]);
}

void fd_io_reset() {
    fd_io_scratch.reader = nullptr;
    for (FdIoRecord &r : FdIoTable) {
        r.encoding = r.eol = 0;
        r.fd = -1;
        r.terminal = 0;
        r.reader = nullptr;
        r.writer = nullptr;
        r.in_at = r.in_length = r.out_length = 0;
    }
}

// ---- Standard input in another encoding ----

// The C stream over record 0: its code points handed over as UTF-8, which every reader of the
// session's standard input takes.
static ssize_t fd_io_stdin_read(void *cookie, char *buf, size_t size) {
    FdIoRecord *r = static_cast<FdIoRecord *>(cookie);
    static uint8_t pending[4];
    static int pending_at, pending_length;
    size_t n = 0;
    while (n < size) {
        if (pending_at == pending_length) {
            int32_t c = r->reader(r);
            if (c < 0) break;
            pending_at = 0;
            pending_length = fd_io_utf8_encode((char32_t)c, pending);
        }
        while (n < size && pending_at < pending_length) buf[n++] = (char)pending[pending_at++];
        if (pending_at == pending_length && (buf[n - 1] == 10 || buf[n - 1] == 13)) break;
    }
    return (ssize_t)n;
}

void fd_io_attach_stdin() {
    if (isatty(0)) return;
    FdIoRecord *r = fd_io_record(0);
    if (r->encoding == FD_ENC_UTF8) return;  // the C stream reads it as it is (after any mark)
    cookie_io_functions_t io = {fd_io_stdin_read, nullptr, nullptr, nullptr};
    if (FILE *f = fopencookie(r, "r", io)) stdin = f;
}
