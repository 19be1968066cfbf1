// Compression services over LZ4 and zlib, and I-beams 219 and 220 (see compress.h).
//
// Heap blocks move whenever something is allocated, so the codecs take their payload as a slot
// and an offset, allocate their output first and only then take the data pointers; the library
// calls allocate nothing in the workspace. The transfer writer and reader reach the buffer they
// fill or read through ZipBuffer, a local root with a position, set for one call.
#include "interchange/compress.h"

#include <cstring>
#include <lz4.h>
#include <zlib.h>

#include "core/parseint.h"
#include "decimal/localtrap.h"
#include "display/display.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "wsimage/image.h"

namespace {

const char COMPRESS_SOURCE[] = "zip";
const Word LIMIT_BYTES = 2147483647;
const Word LZ4_SMALL_INPUT = 65546;
const uint8_t ENCODED_LEAD = 164, TRANSFER_LEAD = 223;

enum CompressLine : int32_t {
    LINE_LEFT = 10, LINE_LIBRARY = 11, LINE_NO_LEVEL = 12, LINE_LEVEL = 13, LINE_TOO_LONG = 14,
    LINE_RIGHT = 15, LINE_DATA = 16, LINE_HEADER = 17, LINE_UNEXPECTED = 18, COMPRESS_LINE_MEMORY = 19,
    LINE_FIT = 20, LINE_INCOMING = 21, LINE_CONVERSION = 22, LINE_READ = 23,
};

[[noreturn]] void fail(uint32_t number, int32_t detail, int32_t line) {
    err_raise(number, detail, 0, COMPRESS_SOURCE, line);
}


bool is_int8_vector(const Word *p) {
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) == 1 && ws_elem_type(p) == ET_INT8;
}

uint8_t *bytes_of(Word v) { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(v))); }

// A new int8 vector of n items that keeps its type.
Word new_bytes(Word n) {
    Word *p = ws_alloc_array(ET_INT8, 1, n);
    p[2] |= TF_KEEP_TYPE;
    return ws_word(p);
}

// ---- The buffer the transfer writer fills and the reader reads ----

struct ZipBuffer {
    LocalRoot *root;  // an int8 vector
    Word position;
    Word high;        // the furthest the writer reached
};
ZipBuffer zbuf;

// The buffer of one call; cleared when the call ends, also by an error.
struct BufferUse {
    BufferUse(LocalRoot *root, Word position) { zbuf = {root, position, position}; }
    ~BufferUse() { zbuf = {}; }
};

Word buffer_room(int64_t n) {
    Word left = ws_array_count(ws_ptr(zbuf.root->value)) - zbuf.position;
    if (n > left) n = left;
    return n < 0 ? 0 : n;
}

int64_t buffer_write(int, const void *source, int64_t n) {
    n = buffer_room(n);
    if (n) memcpy(bytes_of(zbuf.root->value) + zbuf.position, source, (size_t)n);
    zbuf.position += n;
    if (zbuf.position > zbuf.high) zbuf.high = zbuf.position;
    return n;
}

int64_t buffer_read(int, void *destination, int64_t n) {
    n = buffer_room(n);
    if (n) memcpy(destination, bytes_of(zbuf.root->value) + zbuf.position, (size_t)n);
    zbuf.position += n;
    return n;
}

int64_t buffer_seek(int, int64_t offset, int mode) {
    Word to = mode == 0 ? offset : mode == 1 ? zbuf.position + offset : -1;
    if (to < 0 || to > ws_array_count(ws_ptr(zbuf.root->value))) return -1;
    zbuf.position = to;
    return to;
}

// The reader's error routines: the services report a stream they cannot read with their own
// messages.
[[noreturn]] void read_fail_compressed(uint32_t, int32_t) { fail(EN_DOMAIN, ZD_DATA, LINE_READ); }
[[noreturn]] void read_fail_transfer(uint32_t, int32_t) { fail(EN_INTERNAL, ZD_INCOMING, LINE_READ); }

// Reads the value in the int8 vector in root from byte start (the source-description byte
// before it) into result; answers whether the whole vector was read.
bool read_value(LocalRoot *root, Word start, Word *result, XferErrorFn error) {
    uint8_t code = bytes_of(root->value)[start - 1];
    BufferUse use(root, start);
    zip_read_transfer(buffer_read, code, result, error);
    return zbuf.position == ws_array_count(ws_ptr(root->value));
}

// ---- Results of compression ----

// whole is what the caller gets; the codec fills the data vector (whole itself, or its second
// item in the two-item form) from offset on.
struct ZipOut {
    LocalRoot whole;
    Word offset;
};

Word *out_data(ZipOut &o, const ZipHeader &h) {
    Word *w = ws_ptr(o.whole.value);
    return h.two_items ? ws_ptr(ws_array_data(w)[1]) : w;
}

void compress_put_header(uint8_t *d, const ZipHeader &h, Word length) {
    d[0] = ZIP_HEADER_BYTES;
    d[1] = ZIP_MAGIC;
    d[2] = (uint8_t)h.method;
    d[3] = (uint8_t)h.encoded;
    for (int i = 0; i < 4; i++) d[4 + i] = (uint8_t)((uint64_t)length >> (24 - 8 * i));
}

// Allocates the result for at most bound compressed bytes and writes its header.
void out_alloc(ZipOut &o, const ZipHeader &h, Word bound, Word length) {
    roots_link(&o.whole, 0);
    if (h.two_items) {
        LocalRoot data, header;
        roots_link(&data, new_bytes(bound));
        roots_link(&header, ws_word(ws_alloc_array(ET_INT8, 1, ZIP_HEADER_BYTES)));
        compress_put_header(bytes_of(header.value), h, length);
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = header.value;
        ws_array_data(pair)[1] = data.value;
        roots_unlink(&header);
        roots_unlink(&data);
        o.whole.value = ws_word(pair);
        o.offset = 0;
    } else {
        o.whole.value = new_bytes(h.length + bound);
        if (h.length) compress_put_header(bytes_of(o.whole.value), h, length);
        o.offset = h.length;
    }
}

// Shrinks the data to its n bytes and hands the result over. The rest of the last word is
// cleared: the codec may have left bytes there, which would travel into files and differ from
// run to run.
void out_finish(ZipOut &o, const ZipHeader &h, Word n, Word *result) {
    Word *data = out_data(o, h), length = o.offset + n;
    vector_truncate(data, length);
    Word room = 8 * (ws_array_words(ET_INT8, 1, length) - 4);
    memset(reinterpret_cast<char *>(ws_array_data(data)) + length, 0, (size_t)(room - length));
    roots_unlink(&o.whole);
    slot_release(result);
    *result = o.whole.value;
}

[[noreturn]] void zlib_fail(int rc) {
    if (rc == Z_MEM_ERROR) fail(EN_WS_FULL, ZD_MEMORY, COMPRESS_LINE_MEMORY);
    fail(EN_INTERNAL, ZD_UNEXPECTED, LINE_UNEXPECTED);
}

// ---- Expanding ----

// A codec's answer: the bytes written, or DOES_NOT_FIT.
const int64_t DOES_NOT_FIT = -1;

int64_t lz4_expand(const uint8_t *src, Word n, uint8_t *dst, Word cap, bool, int) {
    int r = LZ4_decompress_safe(reinterpret_cast<const char *>(src), reinterpret_cast<char *>(dst),
                                (int)n, (int)cap);
    return r < 0 ? DOES_NOT_FIT : r;
}

int64_t inflate_expand(const uint8_t *src, Word n, uint8_t *dst, Word cap, bool raw, int method) {
    z_stream zs = {};
    int rc = inflateInit2(&zs, method == 3 ? 31 : 15);
    if (rc != Z_OK) zlib_fail(rc);
    zs.next_in = const_cast<Bytef *>(src);
    zs.avail_in = (uInt)n;
    zs.next_out = dst;
    zs.avail_out = (uInt)cap;
    rc = inflate(&zs, Z_FINISH);
    int64_t total = (int64_t)zs.total_out;
    bool input_used = zs.avail_in == 0, output_full = zs.avail_out == 0;
    inflateEnd(&zs);
    if (rc == Z_STREAM_END) return total;
    if (rc == Z_BUF_ERROR && output_full) return DOES_NOT_FIT;
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || (rc == Z_BUF_ERROR && input_used))
        fail(EN_DOMAIN, raw ? ZD_DATA_OR_LEFT : ZD_DATA, LINE_DATA);
    zlib_fail(rc);
}

typedef int64_t (*ExpandFn)(const uint8_t *src, Word n, uint8_t *dst, Word cap, bool raw, int method);

// Expands n bytes from offset start of the vector in data into out: exactly exact bytes, or
// (ZIP_NONE) guessing from twice n and doubling while the output does not fit.
void compress_expand(ExpandFn codec, int method, Word *data, Word start, Word n, int64_t exact, bool raw,
            LocalRoot *out) {
    if (n > LIMIT_BYTES) fail(EN_LIMIT, ZD_TOO_LONG, LINE_TOO_LONG);
    int32_t bad = raw ? ZD_DATA_OR_LEFT : ZD_DATA;
    Word cap = exact != ZIP_NONE ? exact : n ? 2 * n : 1;
    if (cap > LIMIT_BYTES) cap = LIMIT_BYTES;
    for (;;) {
        slot_release(&out->value);
        out->value = new_bytes(cap);
        int64_t got = codec(bytes_of(*data) + start, n, bytes_of(out->value), cap, raw, method);
        if (got != DOES_NOT_FIT) {
            if (exact != ZIP_NONE && got != exact) fail(EN_DOMAIN, bad, LINE_FIT);
            if (got < cap) vector_truncate(ws_ptr(out->value), got);
            return;
        }
        if (exact != ZIP_NONE) fail(EN_DOMAIN, bad, LINE_FIT);
        if (cap >= LIMIT_BYTES) fail(EN_DOMAIN, ZD_DATA_OR_LEFT, LINE_FIT);
        cap = cap < 1073741824 ? 2 * cap : LIMIT_BYTES;
    }
}

// A simple int8 vector, or the error of the kind that fails.
void check_bytes(Word v, int32_t detail) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) fail(EN_DOMAIN, detail, LINE_DATA);
    if (ws_rank(ws_ptr(v)) != 1) fail(EN_RANK, detail, LINE_DATA);
    if (ws_elem_type(ws_ptr(v)) != ET_INT8) fail(EN_DOMAIN, detail, LINE_DATA);
}

}  // namespace

// ---- Codecs ----

void zip_lz4_compress(Word *payload, Word start, Word n, Word *result, const ZipHeader &h) {
    if (n > LIMIT_BYTES) fail(EN_LIMIT, ZD_TOO_LONG, LINE_TOO_LONG);
    Word bound = n + n / 255 + 16;
    ZipOut o;
    out_alloc(o, h, bound, n);
    const char *src = reinterpret_cast<const char *>(bytes_of(*payload) + start);
    char *dst = reinterpret_cast<char *>(ws_array_data(out_data(o, h))) + o.offset;
    int len = n <= LZ4_SMALL_INPUT ? LZ4_compress_fast(src, dst, (int)n, (int)bound, 1)
                                   : LZ4_compress_default(src, dst, (int)n, (int)bound);
    if (len <= 0) fail(EN_INTERNAL, ZD_UNEXPECTED, LINE_UNEXPECTED);
    out_finish(o, h, len, result);
}

void zip_deflate(Word *payload, Word start, Word n, Word *result, const ZipHeader &h, int level) {
    Word bound = n + n / 16384 + n / 33554432 + n / 4096 + 13 + (h.method == 3 ? 24 : 0);
    if (n > LIMIT_BYTES || bound > LIMIT_BYTES) fail(EN_LIMIT, ZD_TOO_LONG, LINE_TOO_LONG);
    ZipOut o;
    out_alloc(o, h, bound, n);
    z_stream zs = {};
    int rc = deflateInit2(&zs, level < 0 ? 6 : level, Z_DEFLATED, h.method == 3 ? 31 : 15, 8,
                          Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) zlib_fail(rc);
    zs.next_in = bytes_of(*payload) + start;
    zs.avail_in = (uInt)n;
    zs.next_out = reinterpret_cast<Bytef *>(ws_array_data(out_data(o, h))) + o.offset;
    zs.avail_out = (uInt)bound;
    rc = deflate(&zs, Z_FINISH);
    Word len = (Word)zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) zlib_fail(rc == Z_OK ? Z_BUF_ERROR : rc);
    out_finish(o, h, len, result);
}

// ---- Arrays ----

void zip_read_transfer(XferReadFn read, uint8_t code, Word *result, XferErrorFn error) {
    XferOptions options;
    if (!xfer_options_from_byte(code, &options)) error(EN_DOMAIN, XD_INVALID);
    LocalRoot value;
    roots_link(&value, 0);
    if (xfer_read(&value.value, 0, read, error, options) != 0 || !ws_is_block(value.value))
        error(EN_DOMAIN, XD_INVALID);
    roots_unlink(&value);
    slot_release(result);
    *result = value.value;
}

int xfer_options_from_byte(uint8_t byte, XferOptions *out) {
    ImageArchDiff d;
    memset(out, 0, sizeof *out);
    if (!arch_decode(byte, &d)) return 0;
    out->byte[0] = d.swapped;
    out->byte[2] = d.narrow;
    out->byte[4] = d.classic;
    out->byte[5] = d.gui_incompatible;
    return 1;
}

void zip_encode_value(Word *slot, Word *result, const uint8_t *lead, int lead_count) {
    XferSizeInfo info = xfer_size(slot);
    XferVersion version = xfer_version_block(info);
    Word start = lead_count + version.length, total = start + (Word)info.bytes;
    LocalRoot buf;
    roots_link(&buf, new_bytes(total));
    memcpy(bytes_of(buf.value), lead, (size_t)lead_count);
    memcpy(bytes_of(buf.value) + lead_count, version.bytes, (size_t)version.length);
    {
        BufferUse use(&buf, start);
        xfer_write(slot, 0, buffer_write, buffer_seek, xfer_error_raise);
        if (zbuf.high != total) fail(EN_INTERNAL, ZD_CONVERSION, LINE_CONVERSION);
    }
    roots_unlink(&buf);
    slot_release(result);
    *result = buf.value;
}

void zip_compress_array(Word *source, Word *result, int method, int form, int64_t level) {
    if (method <= 0) {
        zip_decompress_array(source, result, -method, form, level);
        return;
    }
    ZipHeader h = {form == ZIP_RAW ? 0 : ZIP_HEADER_BYTES, method, 0, form == ZIP_TWO_ITEMS};
    LocalRoot payload;
    Word v = *source;
    if (ws_is_block(v) && is_int8_vector(ws_ptr(v))) {
        ws_add_ref(v);
        roots_link(&payload, v);
    } else {
        if (form == ZIP_RAW) fail(EN_DOMAIN, ZD_RIGHT, LINE_RIGHT);
        roots_link(&payload, 0);
        zip_encode_value(source, &payload.value, &ENCODED_LEAD, 1);
        h.encoded = 1;
    }
    Word n = ws_array_count(ws_ptr(payload.value));
    if (method == 1) {
        if (level != ZIP_NONE) fail(EN_DOMAIN, ZD_NO_LEVEL, LINE_NO_LEVEL);
        zip_lz4_compress(&payload.value, 0, n, result, h);
    } else if (method == 2 || method == 3) {
        if (level != ZIP_NONE && level != -1 && (level < 0 || level > 9))
            fail(EN_DOMAIN, ZD_LEVEL, LINE_LEVEL);
        zip_deflate(&payload.value, 0, n, result, h, level == ZIP_NONE ? -1 : (int)level);
    } else {
        fail(EN_DOMAIN, ZD_LIBRARY, LINE_LIBRARY);
    }
    roots_unlink(&payload);
    slot_release(&payload.value);
}

void zip_decompress_array(Word *source, Word *result, int method, int form, int64_t expected) {
    bool raw = method != 0;
    LocalRoot data, header, out;
    roots_link(&data, 0);
    roots_link(&header, 0);
    roots_link(&out, 0);
    Word v = *source;
    if (form == ZIP_TWO_ITEMS) {
        if (!ws_is_block(v)) fail(EN_DOMAIN, ZD_DATA, LINE_DATA);
        Word *p = ws_ptr(v);
        if (ws_rank(p) != 1) fail(EN_RANK, ZD_DATA, LINE_DATA);
        if (ws_array_count(p) != 2) fail(EN_LENGTH, ZD_DATA, LINE_DATA);
        if (ws_kind(p) != BK_NESTED) fail(EN_DOMAIN, ZD_DATA, LINE_DATA);
        for (int i = 0; i < 2; i++) check_bytes(ws_array_data(p)[i], ZD_DATA);
        header.value = ws_array_data(p)[0];
        data.value = ws_array_data(p)[1];
    } else {
        check_bytes(v, ZD_DATA);
        header.value = v;
        data.value = v;
    }
    ws_add_ref(header.value);
    ws_add_ref(data.value);
    Word start = 0;
    int encoded = 0;
    int64_t exact = raw ? expected : ZIP_NONE;
    if (!raw) {
        const uint8_t *hb = bytes_of(header.value);
        Word hn = ws_array_count(ws_ptr(header.value));
        if (hn < 4 || hb[0] < 4 || hb[1] != ZIP_MAGIC || hb[3] > 1) fail(EN_DOMAIN, ZD_DATA, LINE_HEADER);
        if (hb[0] != ZIP_HEADER_BYTES) fail(EN_DOMAIN, ZD_RIGHT, LINE_HEADER);
        if (hn < ZIP_HEADER_BYTES) fail(EN_DOMAIN, ZD_DATA, LINE_HEADER);
        method = hb[2];
        encoded = hb[3];
        exact = 0;
        for (int i = 4; i < 8; i++) exact = exact << 8 | hb[i];
        if (form != ZIP_TWO_ITEMS) start = ZIP_HEADER_BYTES;
    }
    if (exact != ZIP_NONE && exact > LIMIT_BYTES) fail(EN_LIMIT, ZD_TOO_LONG, LINE_TOO_LONG);
    ExpandFn codec = method == 1 ? lz4_expand : method == 2 || method == 3 ? inflate_expand : nullptr;
    if (!codec) fail(EN_DOMAIN, raw ? ZD_LIBRARY : ZD_DATA, LINE_LIBRARY);
    Word n = ws_array_count(ws_ptr(data.value)) - start;
    compress_expand(codec, method, &data.value, start, n, exact, raw, &out);
    if (encoded) {
        if (ws_array_count(ws_ptr(out.value)) == 0) fail(EN_DOMAIN, ZD_INCOMING, LINE_INCOMING);
        read_value(&out, 1, result, read_fail_compressed);
    } else {
        slot_release(result);
        *result = out.value;
        out.value = 0;
    }
    roots_unlink(&out);
    roots_unlink(&header);
    roots_unlink(&data);
    slot_release(&out.value);
    slot_release(&header.value);
    slot_release(&data.value);
}

int zip_array_trapped(Word *source, Word *result, int method) {
    LocalTrap trap;
    LocalRoot made;
    roots_link(&made, 0);
    int en = local_trap_run(&trap, [&] {
        zip_compress_array(source, &made.value, method, ZIP_ONE_VECTOR, ZIP_NONE);
        return 0;
    });
    roots_unlink(&made);
    if (en) {
        slot_release(&made.value);
        return en;
    }
    slot_release(result);
    *result = made.value;
    return 0;
}

// ---- I-beams ----

namespace {

// Item i of the simple numeric left argument as a whole number, or the error given.
int64_t left_whole(const Word *p, Word i, uint32_t number, int32_t detail) {
    int type = ws_elem_type(p);
    if (ws_kind(p) != BK_SIMPLE || !(type == ET_BOOL || type == ET_INT8 || type == ET_INT16 ||
                                     type == ET_INT32 || type == ET_INT64 || type == ET_DOUBLE))
        fail(number, detail, LINE_LEFT);
    double x = pk_item_as_double(p, i, 0.5);
    if (x != (double)(int64_t)x || x < -LIMIT_BYTES || x > LIMIT_BYTES) fail(number, detail, LINE_LEFT);
    return (int64_t)x;
}

// A vector of bytes for 219 in slot: squeezed, simple, int8 or (when allowed) Boolean, which
// is made int8.
void bytes_argument(Word *slot, bool booleans) {
    if (!ws_is_block(*slot)) fail(EN_DOMAIN, ZD_RIGHT, LINE_RIGHT);
    if (ws_rank(ws_ptr(*slot)) != 1) fail(EN_RANK, ZD_RIGHT, LINE_RIGHT);
    pk_squeeze(ws_ptr(*slot));
    const Word *p = ws_ptr(*slot);
    if (ws_kind(p) != BK_SIMPLE) fail(EN_DOMAIN, ZD_RIGHT, LINE_RIGHT);
    if (ws_elem_type(p) == ET_INT8) return;
    if (ws_elem_type(p) != ET_BOOL || !booleans) fail(EN_DOMAIN, ZD_RIGHT, LINE_RIGHT);
    Word n = ws_array_count(p);
    Word made = new_bytes(n);
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(*slot)));
    uint8_t *d = bytes_of(made);
    for (Word i = 0; i < n; i++) d[i] = (bits[i >> 3] >> (7 - (i & 7))) & 1;
    slot_release(slot);
    *slot = made;
}

}  // namespace

void ibeam_compress() {
    Word l = Larg();
    if (!ws_is_block(l)) fail(EN_DOMAIN, ZD_LIBRARY, LINE_LEFT);
    const Word *lp = ws_ptr(l);
    if (ws_rank(lp) > 1) fail(EN_RANK, ZD_LEFT, LINE_LEFT);
    Word count = ws_array_count(lp);
    if (count < 1 || count > 2) fail(EN_LENGTH, ZD_LEFT, LINE_LEFT);
    int64_t m = left_whole(lp, 0, EN_DOMAIN, ZD_LIBRARY);
    if (m < -3 || m > 3) fail(EN_DOMAIN, ZD_LIBRARY, LINE_LIBRARY);
    int64_t second = ZIP_NONE;
    if (count == 2) {
        second = left_whole(lp, 1, EN_DOMAIN, ZD_LEVEL);
        if (second < 0) fail(EN_DOMAIN, ZD_LEVEL, LINE_LEVEL);
        if (m == 0) fail(EN_LENGTH, ZD_LEFT, LINE_LEFT);
        if (m == 1) fail(EN_LENGTH, ZD_NO_LEVEL, LINE_NO_LEVEL);
    }
    LocalRoot source;
    roots_link(&source, 0);
    if (m != 0) {
        source.value = Rarg();
        ws_add_ref(source.value);
        bytes_argument(&source.value, true);
    } else {
        Word r = Rarg();
        if (!ws_is_block(r)) fail(EN_DOMAIN, ZD_RIGHT, LINE_RIGHT);
        if (ws_rank(ws_ptr(r)) != 1) fail(EN_RANK, ZD_RIGHT, LINE_RIGHT);
        if (ws_array_count(ws_ptr(r)) != 2) fail(EN_LENGTH, ZD_RIGHT, LINE_RIGHT);
        if (ws_kind(ws_ptr(r)) != BK_NESTED) fail(EN_DOMAIN, ZD_RIGHT, LINE_RIGHT);
        source.value = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
        for (int i = 0; i < 2; i++) {
            Word item = ws_array_data(ws_ptr(Rarg()))[i];
            ws_add_ref(item);
            ws_array_data(ws_ptr(source.value))[i] = item;
            bytes_argument(&ws_array_data(ws_ptr(source.value))[i], i == 1);
        }
    }
    zip_compress_array(&source.value, &Rslt(), (int)m, m >= 0 ? ZIP_TWO_ITEMS : ZIP_RAW, second);
    roots_unlink(&source);
    slot_release(&source.value);
}

void ibeam_transfer() {
    Word l = Larg();
    if (!ws_is_block(l)) fail(EN_DOMAIN, ZD_LEFT, LINE_LEFT);
    const Word *lp = ws_ptr(l);
    if (ws_rank(lp) > 1) fail(EN_RANK, ZD_LEFT, LINE_LEFT);
    if (ws_array_count(lp) != 1) fail(EN_LENGTH, ZD_LEFT, LINE_LEFT);
    int64_t encode = left_whole(lp, 0, EN_DOMAIN, ZD_LEFT);
    if (encode != 0 && encode != 1) fail(EN_DOMAIN, ZD_LEFT, LINE_LEFT);
    if (encode) {
        const uint8_t lead[2] = {TRANSFER_LEAD, ENCODED_LEAD};
        zip_encode_value(&Rarg(), &Rslt(), lead, 2);
        return;
    }
    LocalRoot in;
    roots_link(&in, Rarg());
    ws_add_ref(in.value);
    if (!ws_is_block(in.value) || ws_kind(ws_ptr(in.value)) != BK_SIMPLE)
        fail(EN_DOMAIN, ZD_INCOMING, LINE_INCOMING);
    if (!is_int8_vector(ws_ptr(in.value))) {
        if (ws_ptr(in.value)[2] & TF_KEEP_TYPE) {
            ws_unshare(&in.value);
            ws_ptr(in.value)[2] &= ~TF_KEEP_TYPE;
        }
        pk_squeeze(ws_ptr(in.value));
    }
    Word *p = ws_ptr(in.value);
    if (ws_rank(p) != 1) fail(EN_RANK, ZD_INCOMING, LINE_INCOMING);
    if (ws_elem_type(p) != ET_INT8) fail(EN_DOMAIN, ZD_INCOMING, LINE_INCOMING);
    if (ws_array_count(p) < 2 || bytes_of(in.value)[0] != TRANSFER_LEAD)
        fail(EN_DOMAIN, ZD_INCOMING, LINE_INCOMING);
    if (!read_value(&in, 2, &Rslt(), read_fail_transfer)) fail(EN_INTERNAL, ZD_INCOMING, LINE_INCOMING);
    roots_unlink(&in);
    slot_release(&in.value);
}
