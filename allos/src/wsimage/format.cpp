// The image format's pieces: load-code texts (the diagnostic rows 514-556), the byte sources and sinks of the reader and the
// writers, headers and segment headers written and read byte by byte, the architecture byte,
// and the information text that ends every image.
//
// Routines: ws_load_code_text; the byte sources and sinks (ws_write_bytes over file_write_chunked,
// mem_close; the memory cursor is xfer/memio.cpp's); headers and segment headers (ws_write_header,
// ws_write_segment_header, ws_header_decode, the short header of older images
// ws_short_header_decode, ws_read_uint, ws_read_segment_fields); arch_decode; ws_write_info_text,
// the information text.
#include <cstdio>
#include <cstring>

#include "config.h"
#include "err.h"
#include "memory/memarea.h"
#include "sysfns/errtext.h"
#include "wsimage/image.h"

#ifndef QUORVA_GIT_REVISION
#define QUORVA_GIT_REVISION 0
#endif

static const char SOURCE_WS[] = "ws";
static const int LINE_FIELD_TOO_WIDE = 94;

// ---- Load codes ----

// The texts are the diagnostic rows of the same numbers.
const char16_t *ws_load_code_text(int code) {
    if (code < 0) code = -code;
    if (code < LOAD_CODE_FIRST || code > LOAD_CODE_LAST) return nullptr;
    return dmx_message_format((uint32_t)code);
}

// ---- Byte sources and sinks ----

int ws_write_bytes(int fd, const void *buffer, int64_t n) {
    return file_write_chunked(fd, buffer, n, 1) == n;
}

// mem_read_set and mem_read live with the transfer format's memory cursor (xfer/memio.cpp).

int mem_close(int) { return 0; }

// ---- Headers ----

static void put_le(uint8_t *out, uint64_t v, int width) {
    for (int i = 0; i < width; i++) out[i] = (uint8_t)(v >> (8 * i));
}

static uint64_t get_le(const uint8_t *in, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width && i < 8; i++) v |= (uint64_t)in[i] << (8 * i);
    return v;
}

[[noreturn]] static void field_too_wide() { err_raise(EN_LIMIT, 0, 0, SOURCE_WS, LINE_FIELD_TOO_WIDE); }

int ws_write_header(int fd, const HeapState *heap, uint64_t count_a, uint64_t count_b,
                    int format) {
    if (count_a > UINT32_MAX || count_b > UINT32_MAX) field_too_wide();
    static const uint8_t TEMPLATE[8] = {WS_MAGIC, 3, 0x10, 0x03, WS_WRITER_MAJOR,
                                        WS_WRITER_MINOR, 0, WS_ARCH_BYTE};
    uint8_t h[WS_HEADER_BYTES];
    memcpy(h, TEMPLATE, 8);
    h[1] = (uint8_t)format;
    h[6] = WS_WRITER_MARK;
    uintptr_t start = (uintptr_t)heap->start, end = (uintptr_t)heap->end;
    put_le(h + 8, start, 8);
    put_le(h + 16, end - start, 8);
    put_le(h + 24, WS_REGFILE_BYTES, 8);
    put_le(h + 32, count_a, 4);
    put_le(h + 36, count_b, 4);
    return !ws_write_bytes(fd, h, sizeof h);
}

// The widths of number, kind, the three sizes and addresses, and the reserved field.
static const uint8_t SEGMENT_DESCRIPTOR[4] = {2, 1, 8, 1};

int ws_write_segment_header(int fd, uint64_t number, const HeapState *area) {
    uint64_t kind = (uint64_t)(int64_t)area->kind;
    if (number >= 65536 || kind >= 256) field_too_wide();
    uint8_t h[WS_SEGMENT_HEADER_BYTES];
    memcpy(h, SEGMENT_DESCRIPTOR, 4);
    put_le(h + 4, number, 2);
    h[6] = (uint8_t)kind;
    h[7] = 0;
    uintptr_t start = (uintptr_t)area->start, end = (uintptr_t)area->end;
    put_le(h + 8, area->state ? WS_REGFILE_BYTES : 0, 8);
    put_le(h + 16, (end - start) & ~(uintptr_t)7, 8);
    put_le(h + 24, start, 8);
    return !ws_write_bytes(fd, h, sizeof h);
}

int ws_header_decode(const uint8_t *b, WsHeader *out) {
    out->magic = b[0];
    out->format = b[1];
    out->version = (uint16_t)(b[2] << 8 | b[3]);
    out->writer_minor = b[5];
    out->arch = b[7];
    out->base = get_le(b + 8, 8);
    out->heap_bytes = get_le(b + 16, 8);
    out->regfile_bytes = get_le(b + 24, 8);
    out->count_a = get_le(b + 32, 4);
    out->count_b = get_le(b + 36, 4);
    return (int64_t)out->heap_bytes >= 0 && (int64_t)out->regfile_bytes >= 0;
}

// An 8-byte word of an image's heap or register file in the image's byte order.
static uint64_t image_word(const uint8_t *b, int swapped) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = v << 8 | b[swapped ? i : 7 - i];
    return v;
}

int ws_short_header_decode(const uint8_t *b, int swapped, WsHeader *out) {
    out->base = image_word(b + 8, swapped);
    // Register-file words 0 and 1: -T (register file and heap together) and R (register file).
    int64_t t = -(int64_t)image_word(b + WS_SHORT_HEADER_BYTES, swapped);
    int64_t r = (int64_t)image_word(b + WS_SHORT_HEADER_BYTES + 8, swapped);
    out->count_a = 1;
    out->count_b = 0;
    if (r <= 0 || r > WS_REGFILE_BUFFER / 8 || t <= r || t - r > INT64_MAX / 8) return 0;
    out->regfile_bytes = (uint64_t)r * 8;
    out->heap_bytes = (uint64_t)(t - r) * 8;
    return 1;
}

int ws_read_uint(int fd, WsReadFn read, uint64_t *out, int width) {
    uint8_t b[255];
    if (width < 1 || width > 255 || read(fd, b, width) != width) return 0;
    *out = get_le(b, width);
    return 1;
}

int ws_read_segment_fields(int fd, WsReadFn read, WsSegmentFields *out) {
    uint8_t d[4];
    if (read(fd, d, 4) != 4) return 0;
    for (uint8_t w : d)
        if (w == 0 || w > 8) return 0;
    uint64_t *sized[3] = {&out->regfile_bytes, &out->data_bytes, &out->base};
    if (!ws_read_uint(fd, read, &out->number, d[0]) || !ws_read_uint(fd, read, &out->kind, d[1]) ||
        !ws_read_uint(fd, read, &out->reserved, d[3]))
        return 0;
    for (uint64_t *f : sized)
        if (!ws_read_uint(fd, read, f, d[2])) return 0;
    return out->reserved == 0 && out->number <= INT32_MAX && out->kind <= INT32_MAX;
}

// Old-style architecture codes (bit 3 set) by value.
static const uint8_t OldArchTable[16] = {0x02, 0x12, 0x02, 0x12, 0x82, 0x92, 0x82, 0x92,
                                         0x02, 0x12, 0x02, 0x12, 0x80, 0x90, 0x82, 0x92};

int arch_decode(uint8_t byte, ImageArchDiff *out) {
    memset(out, 0, sizeof *out);
    if (byte & 0x08) {
        if (byte >= 16) return 0;
        byte = OldArchTable[byte];
    }
    uint8_t x = byte ^ WS_ARCH_BYTE;
    out->swapped = (x & 0x80) != 0;
    out->narrow = (x & 0x20) != 0;
    out->classic = (x & 0x04) != 0;
    out->gui_incompatible = (x & 0xA2) != 0;
    return 1;
}

// ---- The information text ----

struct InfoValue {
    const char *label;
    uint64_t value;
};

static int put_line(int fd, const char *text, int n) {
    if (n < 0) return 1;
    if (n > 255) n = 255;
    return !ws_write_bytes(fd, text, n);
}

int ws_write_info_text(int fd) {
    char line[256];
    int failed = put_line(fd, line,
                          snprintf(line, sizeof line,
                                   "!\n!========================== Interesting Information\n"));
    // The start-up options of these names do not exist in this build: they read 0.
    const InfoValue hex[] = {
        {"DFLAGS:", ws_debug_flags}, {"MAXWS:", startup_maxws}, {"MAXWP:", mem_maxwp},
        {"FXQLX:", 0}, {"SESSION:", 0}, {"INASCII:", 0}, {"QUIT:", 0}, {"PBANNER:", 0},
        {"EXITCODE:", 0}, {"LOAD_EVENT:", 0}, {"DEFAULT_QFILE:", 0}, {"FAST_FCHK:", 0},
    };
    for (const InfoValue &v : hex)
        failed |= put_line(fd, line,
                           snprintf(line, sizeof line, "!%-32s 0x%016llx\n", v.label,
                                    (unsigned long long)v.value));
    const InfoValue dec[] = {
        {"MAJOR_VERSION:", WS_WRITER_MAJOR}, {"MINOR_VERSION:", WS_WRITER_MINOR},
        {"GIT_REVISION:", QUORVA_GIT_REVISION}, {"BITS:", 64},
    };
    for (const InfoValue &v : dec)
        failed |= put_line(fd, line,
                           snprintf(line, sizeof line, "!%-32s %10llu\n", v.label,
                                    (unsigned long long)v.value));
    failed |= put_line(fd, line, snprintf(line, sizeof line, "!EDITION:Unicode\n"));
    failed |= put_line(fd, line, snprintf(line, sizeof line, "!%-32s %10d\n", "DEBUG:", 0));
    failed |= put_line(fd, line, snprintf(line, sizeof line, "!ENDIAN:LITTLE\n"));
    failed |= put_line(fd, line, snprintf(line, sizeof line, "!EXECUTION:Linux x86-64\n"));
    failed |= put_line(fd, line,
                       snprintf(line, sizeof line, "!Created: %s at %s\n!\n", __DATE__, __TIME__));
    return failed;
}

// Macros end with the file: a unity batch compiles the next files after it.
#undef QUORVA_GIT_REVISION
