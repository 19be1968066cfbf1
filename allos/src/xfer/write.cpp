// The writers of the transfer format, their size passes and the version block.
//
// One walk (trav_walk) over the value calls the layout's block writer before each block's
// children; the walk then descends into nested arrays and function nodes, whose children
// follow their parent in the stream. Simple arrays are squeezed in place first, then written
// whole; with classic translation their characters go out as ⎕AVU positions through a
// temporary array, and under the external rule (APL_EXTERN_DECF = "0" while the external
// switch is on) decimals go out as doubles. Every byte goes through one routine, the caller's
// write routine or, in a size pass, a counter.
//
// Not written yet (DOMAIN ERROR 428, direct): symbol entries, pointer lists, defined functions,
// records (namespaces, dfns), code blocks; raw data in the 32-bit layout.
#include <cmath>
#include <cstring>

#include "decimal/decquad.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "wsimage/image.h"
#include "xfer/state.h"

namespace {

const int32_t LINE_REFUSED = 428, LINE_LIMIT = 95, LINE_NARROW = 121, LINE_DECF = 432, LINE_COMPLEX = 431;
const Word ARRAY_TYPE_BITS = 0x3FFF;  // kind, rank, element type, keep-type and squeezed

bool is_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }

[[noreturn]] void by_routine(uint32_t number, int32_t detail) {
    xfer_state.error(number, detail);
    xfer_error_raise(number, detail);  // an error routine that returned
}

[[noreturn]] void direct(uint32_t number, int32_t detail, int32_t line) {
    err_raise(number, detail, 0, XFER_SOURCE, line);
}

// ---- Bytes out ----

void put_bytes(const void *p, int64_t n) {
    int64_t r = xfer_state.write(xfer_state.handle, p, n);
    if (r == n) return;
    by_routine(EN_DOMAIN, r == -1 ? XD_WRITE_FAILED : XD_WRITE_SHORT);
}

void put_words(const Word *p, Word count) {
    Word bytes;
    if (__builtin_mul_overflow(count, (Word)8, &bytes)) by_routine(EN_DOMAIN, XD_OVERFLOW);
    put_bytes(p, bytes);
}

void put_word(Word w) { put_words(&w, 1); }

void put_u32(Word w) {
    uint32_t v = (uint32_t)w;
    put_bytes(&v, 4);
}

// The size pass's write routine.
int64_t count_bytes(int, const void *, int64_t n) {
    if (__builtin_add_overflow(xfer_state.info.bytes, (uint64_t)n, &xfer_state.info.bytes))
        direct(EN_LIMIT, XD_TOO_LARGE, LINE_LIMIT);
    return n;
}

// ---- Translation and the decimal rule ----

// The array to write instead of the simple array p, or null: classic positions for characters
// under flag bit 25, doubles for decimals under the external rule. The new array is held by
// the local root, so that a failure part-way releases it.
Word *translate_array(Word *slot, Word flags, LocalRoot *hold) {
    Word *p = ws_ptr(*slot);
    int type = ws_elem_type(p);
    bool chars = type == ET_CHAR8 || type == ET_CHAR16 || type == ET_CHAR32;
    int to;
    if ((flags & XF_CLASSIC) && chars) to = ET_CHARAV;
    else if ((type == ET_DEC128 || type == ET_COMPLEX) && xfer_decf_to_double()) to = ET_DOUBLE;
    else return nullptr;
    if (type == ET_COMPLEX) direct(EN_DOMAIN, XD_COMPLEX, LINE_COMPLEX);
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    hold->value = ws_word(ws_alloc_array(to, rank, n));
    p = ws_ptr(*slot);  // the allocation may have moved it
    Word *q = ws_ptr(hold->value);
    memcpy(q + 3, p + 3, (size_t)rank * 8);
    const void *src = ws_array_data(p);
    if (to == ET_CHARAV) {
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(q));
        const AvuStackEntry *table = xfer_state.table;
        for (Word i = 0; i < n; i++) {
            uint32_t c = type == ET_CHAR8    ? static_cast<const uint8_t *>(src)[i]
                         : type == ET_CHAR16 ? static_cast<const char16_t *>(src)[i]
                                             : static_cast<const uint32_t *>(src)[i];
            d[i] = type == ET_CHAR8 && (flags & XF_DFN_TOKENS) ? (uint8_t)c : (uint8_t)avu_to_classic(table, c);
        }
        return q;
    }
    double *d = reinterpret_cast<double *>(ws_array_data(q));
    fp_take_exceptions();
    bool fits = true;
    for (Word i = 0; i < n && fits; i++) {
        d[i] = dec_to_double_unchecked(static_cast<const decQuad *>(src) + i);
        fits = std::isfinite(d[i]);
    }
    if (fp_take_exceptions() & (FPX_INVALID | FPX_DIVBYZERO | FPX_OVERFLOW)) fits = false;
    if (!fits) direct(EN_DOMAIN, XD_DECF_RANGE, LINE_DECF);
    return q;
}

// The simple array in the slot, translated or squeezed in place: the array to write.
Word *array_to_write(Word *slot, Word flags, LocalRoot *hold) {
    roots_link(hold);
    Word *q = translate_array(slot, flags, hold);
    if (!q) q = ws_ptr(*slot);
    pk_squeeze(q);
    return q;
}

void drop_translated(LocalRoot *hold) {
    roots_unlink(hold);
    slot_release(&hold->value);
}

// ---- One block, 64-bit layout ----

// Resolves indirect values in place and applies the checks every layout makes first. Answers
// the block, or null for an empty slot.
Word *block_to_write(Word *slot) {
    if (ws_post_mortem > 0) by_routine(EN_DOMAIN, XD_POST_MORTEM);
    while (is_block(*slot) && ws_kind(ws_ptr(*slot)) == BK_INDIRECT) fsup_resolve(slot, 0, 1);
    if (*slot == 0) return nullptr;
    if (!is_block(*slot)) direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    Word *p = ws_ptr(*slot);
    int kind = ws_kind(p);
    if (xfer_state.error == ap_raise_error && kind != BK_NESTED && kind != BK_SIMPLE)
        direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    xfer_state.info.kinds |= 1u << kind;
    return p;
}

Word put_block64(Word *slot, Word, Word flags, Word) {
    Word *p = block_to_write(slot);
    if (!p) {
        put_word(0);
        return flags;
    }
    switch (ws_kind(p)) {
    case BK_SIMPLE: {
        LocalRoot hold;
        Word *q = array_to_write(slot, flags, &hold);
        Word head[2] = {ws_array_words(ws_elem_type(q), ws_rank(q), ws_array_count(q)), q[2] & ARRAY_TYPE_BITS};
        put_words(head, 2);
        put_words(q + 3, head[0] - 3);
        drop_translated(&hold);
        return flags;
    }
    case BK_NESTED: {
        Word head[2] = {ws_array_words(ET_POINTER, ws_rank(p), ws_array_count(p)), p[2] & ARRAY_TYPE_BITS};
        put_words(head, 2);
        put_words(p + 3, ws_rank(p));
        return flags;
    }
    case BK_FNNODE: {
        Word head[2] = {ws_block_words(p), p[2]};
        put_words(head, 2);
        put_words(p + 3, 3);
        return flags;
    }
    case BK_RAW: {
        Word head[2] = {ws_block_words(p), p[2]};
        put_words(head, 2);
        put_words(p + 3, head[0] - 3);
        return flags;
    }
    default:
        direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    }
}

// ---- One block, 32-bit layout ----

void put_shape32(const Word *p) {
    for (int i = 0; i < ws_rank(p); i++) {
        if ((uint64_t)p[3 + i] > UINT32_MAX) direct(EN_LIMIT, 0, LINE_NARROW);
        put_u32(p[3 + i]);
    }
}

Word put_block32(Word *slot, Word, Word flags, Word) {
    Word *p = block_to_write(slot);
    if (!p) {
        put_u32(0);
        return flags;
    }
    xfer_state.info.narrow = 1;
    switch (ws_kind(p)) {
    case BK_SIMPLE: {
        LocalRoot hold;
        Word *q = array_to_write(slot, flags, &hold);
        Word l32 = xfer_narrow_length(ws_elem_type(q), ws_rank(q), ws_array_count(q));
        put_u32(l32);
        put_u32(q[2] & ARRAY_TYPE_BITS);
        put_shape32(q);
        put_bytes(ws_array_data(q), (l32 - 3 - ws_rank(q)) * 4);
        drop_translated(&hold);
        return flags;
    }
    case BK_NESTED:
        put_u32(xfer_narrow_length(ET_POINTER, ws_rank(p), ws_array_count(p)));
        put_u32(p[2] & ARRAY_TYPE_BITS);
        put_shape32(p);
        return flags;
    case BK_FNNODE:
        // The operand slots go as 0 (their values follow); small codes stay.
        put_u32(ws_block_words(p));
        put_u32(p[2]);
        for (int w = 3; w <= 5; w++) put_u32(is_block(p[w]) ? 0 : p[w]);
        return flags;
    default:
        direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    }
}

// ---- Entry points ----

const Word FLAGS_PLAIN = XF_BASE, FLAGS_CLASSIC = XF_BASE | XF_CLASSIC;

void write_value(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error, Word flags,
                 TravFn put, XferSizeInfo *info) {
    XferSaved saved;
    xfer_enter(saved);
    xfer_state.write = write;
    xfer_state.seek = seek;
    xfer_state.error = error;
    xfer_state.handle = handle;
    xfer_state.put_block = put;
    xfer_state.flags = flags;
    if (flags & XF_CLASSIC) xfer_state.table = avu_stack(AVU_PUSH);
    trav_walk(put, nullptr, slot, flags, 0);
    if (xfer_state.table) avu_stack(AVU_POP);
    if (info) *info = xfer_state.info;
    xfer_leave(saved);
}

XferSizeInfo size_pass(Word *slot, Word flags, TravFn put) {
    XferSizeInfo info;
    write_value(slot, 0, count_bytes, nullptr, xfer_error_raise, flags, put, &info);
    return info;
}

}  // namespace

void xfer_write(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error) {
    write_value(slot, handle, write, seek, error, FLAGS_PLAIN, put_block64, nullptr);
}

void xfer_write_classic(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error) {
    write_value(slot, handle, write, seek, error, FLAGS_CLASSIC, put_block64, nullptr);
}

void xfer_write_narrow(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error) {
    write_value(slot, handle, write, seek, error, FLAGS_CLASSIC, put_block32, nullptr);
}

XferSizeInfo xfer_size(Word *slot) { return size_pass(slot, FLAGS_PLAIN, put_block64); }
XferSizeInfo xfer_size_classic(Word *slot) { return size_pass(slot, FLAGS_CLASSIC, put_block64); }
XferSizeInfo xfer_size_narrow(Word *slot) { return size_pass(slot, FLAGS_CLASSIC, put_block32); }

Word xfer_narrow_length(int type, int rank, Word count) {
    if (count < 0 || (uint64_t)count > UINT32_MAX) direct(EN_LIMIT, 0, LINE_NARROW);
    int s = ElementTypeInfoTable[type].log2_bits - (type == ET_POINTER) - 5;
    Word data;
    if (s < 0) data = (count + ((Word)1 << -s) - 1) >> -s;
    else data = count << s;  // count < 2^32 and s ≤ 2: no bits shifted out
    Word l32 = data + rank + 3 + (type == ET_POINTER && count == 0);
    if (l32 > INT32_MAX) direct(EN_LIMIT, 0, LINE_NARROW);
    return l32;
}

// ---- The version block ----

namespace {
XferVersion version_of(uint32_t kinds, uint32_t ns_flags, bool narrow) {
    XferVersion v = {};
    const Word words[6] = {7, 0, 3, 0x10031000, (Word)kinds, (Word)ns_flags};
    if (narrow) {
        for (int i = 0; i < 6; i++) {
            uint32_t w = (uint32_t)words[i];
            memcpy(v.bytes + 4 * i, &w, 4);
        }
        v.length = 24;
    } else {
        memcpy(v.bytes, words, 48);
        v.length = 48;
    }
    return v;
}
}  // namespace

XferVersion xfer_version_block(const XferSizeInfo &info) {
    if (!(info.kinds & 0xFFFF7F7F)) return XferVersion{};
    return version_of(info.kinds, info.ns_flags, info.narrow != 0);
}

XferVersion xfer_version_marker() { return version_of(0x80008000, 0, false); }
