// Widening of a heap image of 4-byte words into the 8-byte heap.
//
// The image lies in a temporary area as read. A first pass walks its blocks and adds up the
// words their widened forms need; the heap is then grown to hold them and a second pass builds
// each used block at a bump cursor, leaving the forwarding address (the new block, machine
// order) in the old block's first 8 bytes. Spare words and cut-off tails become free blocks.
// The widened blocks keep the image's byte order (their size words included), so that an image
// of the opposite order is reversed afterwards by the reader like any foreign image.
//
// The image is outside input: every size word must stay inside the image and the walk must end
// exactly on its zero word; the fields a block's widening reads are checked against its size
// first; a pointer is forwarded only when it is the start of a used block of the image (a
// bitmap of block starts), anything else fails the load.
//
// Routines: ws_widen_size, ws_widen_image (rules by kind in WidenSizeTable and WidenConvertTable),
// ws_widen_register_file, ws_widen_relocate (pointers forwarded only to starts of used blocks),
// ws_frame_fixup_narrow (statement-list frames included), ws_narrow_short_header_decode (the short
// header of older narrow images).
#include <cstring>

#include "core/defn.h"
#include "core/tokens/tokens.h"
#include "memory/byteorder.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "wsimage/image.h"
#include "wsimage/widen.h"
#include "xfer/xfer.h"

namespace {

struct WidenRun {
    const uint8_t *img;  // the 4-byte-word heap image
    Word words;          // its words before the end word
    Word base;           // the address its pointers are relative to
    Word flags;          // XF_SWAPPED: the opposite byte order
    uint64_t *starts;    // bit i: a used block starts at image word i
    Word *cursor;        // where the next widened block goes
    Word *limit;         // the end of the room reserved for them
};

WidenRun run;

// A block that cannot be widened ends the widening (caught in ws_widen_image); no APL error is
// raised, since the reader may run with another heap current.
struct WidenFailure {};
[[noreturn]] void widen_fail() { throw WidenFailure{}; }

bool opposite() { return (run.flags & XF_SWAPPED) != 0; }

uint32_t raw32(Word i) {
    uint32_t v;
    memcpy(&v, run.img + 4 * i, 4);
    return v;
}
uint32_t val32(Word i) { return opposite() ? __builtin_bswap32(raw32(i)) : raw32(i); }
uint16_t val16_at(const uint8_t *b) {
    uint16_t v;
    memcpy(&v, b, 2);
    return opposite() ? __builtin_bswap16(v) : v;
}
void put16_at(uint8_t *b, uint16_t v) {
    if (opposite()) v = __builtin_bswap16(v);
    memcpy(b, &v, 2);
}

// A size word (or any count the allocator wrote) stored in the image's byte order.
Word image_order(Word v) { return opposite() ? (Word)__builtin_bswap64((uint64_t)v) : v; }

// The block header in machine order: the native type word (0 when it has no rule).
bool native_type(Word at, Word n, Word *type) {
    if (!opposite()) {
        *type = (Word)val32(at + 2);
        return true;
    }
    Word stored = 0;
    memcpy(&stored, run.img + 4 * (at + 2), 4);
    int status = 0;
    *type = swap_type_word(&stored, n, &status);
    return status == SWAP_OK;
}

struct Widening {
    Word at;    // the old block's first word in the image
    Word n;     // its 4-byte words
    Word type;  // its type word, native
};

Word ceil_half(Word k) { return (k + 1) / 2; }

// ---- Sizes (first pass) ----

typedef Word (*WidenSizeFn)(const Widening &b);

Word size_same(const Widening &b) { return b.n; }
Word size_bad(const Widening &) { return -1; }

Word size_table(const Widening &b) {
    if (b.n < 4) return -1;
    Word c = val16_at(run.img + 4 * (b.at + 3));
    if (((b.type >> 12) & 15) == 3 && c != 0 && (b.n - 4) / c == 9) return b.n + c;
    return b.n;
}

Word size_tokens(const Widening &b) { return 3 + ceil_half(b.n - 3); }

Word size_array(const Widening &b) {
    int rank = (int)((b.type >> 4) & 15), et = (int)((b.type >> 8) & 15);
    if (3 + rank > b.n || et >= ET_COUNT) return -1;
    Word words = 3 + rank + ceil_half(b.n - 3 - rank);
    if (et == ET_CHARAV) words *= 3;
    return words + ElementTypeInfoTable[et].size / 8 + 1;
}

const WidenSizeFn WidenSizeTable[16] = {
    size_bad,  size_same, size_same, size_same, size_bad, size_same, size_same,  size_same,
    size_same, size_same, size_same, size_bad,  size_bad, size_table, size_tokens, size_array,
};

// ---- Building (second pass) ----

// Room for k words at the cursor, zeroed, its size word in the image's byte order.
Word *take(Word k) {
    if (k < 1 || k > run.limit - run.cursor) widen_fail();
    Word *p = run.cursor;
    memset(p, 0, (size_t)k * 8);
    p[0] = image_order(-k);
    run.cursor += k;
    return p;
}

// Gives back the words of block p beyond its first keep words as a free block.
void cut(Word *p, Word total, Word keep) {
    if (keep >= total) return;
    p[0] = image_order(-keep);
    p[keep] = image_order(total - keep);
}

void widen_at(Word *dst, Word src) { ws_widen_word(dst, run.img + 4 * src, run.flags); }
void widen_half_at(Word *dst, Word src) {
    ws_widen_word(dst, run.img + 4 * src, run.flags);
    ws_widen_half_field(dst, run.flags);
}
void copy_bytes(void *dst, Word src_byte, Word bytes) { memcpy(dst, run.img + src_byte, (size_t)bytes); }

// Reference count and type word; the caller widens the rest.
void widen_head(Word *p, const Widening &b) {
    widen_at(p + 1, b.at + 1);
    widen_half_at(p + 2, b.at + 2);
}

typedef Word *(*WidenConvertFn)(const Widening &b, Word words);

Word *widen_plain(const Widening &b, Word words) {
    Word *p = take(words);
    widen_head(p, b);
    for (Word i = 3; i < b.n; i++) widen_at(p + i, b.at + i);
    return p;
}

// Kind 3 is widened plainly; its type word's top field is brought to 2 once the heap is in
// machine order (ws_frame_fixup_narrow), where both byte orders read it alike.
Word *widen_kind3(const Widening &b, Word words) { return widen_plain(b, words); }

Word *widen_symbol(const Widening &b, Word words) {
    Word first = (b.type & SYMF_OWNED) ? 7 : 6;
    if (b.n < 6 || first > b.n) widen_fail();
    Word *p = take(words);
    widen_head(p, b);
    Word last = b.n == 6 ? 6 : first;  // an interned-tree node has no name
    for (Word i = 3; i < last; i++) widen_at(p + i, b.at + i);
    if (last >= b.n) return p;
    const uint8_t *name = run.img + 4 * (b.at + last);
    Word room = (b.n - last) * 4, bytes = -1;
    bool wide = (b.type & SYMF_WIDE) && !(name[0] == 0xFF && room > 1 && name[1] == 0);
    if (wide) {
        for (Word i = 0; i + 1 < room; i += 2)
            if (!name[i] && !name[i + 1]) {
                bytes = i + 2;
                break;
            }
    } else {
        const void *z = memchr(name, 0, (size_t)room);
        if (z) bytes = static_cast<const uint8_t *>(z) - name + 1;
    }
    if (bytes < 0) widen_fail();
    memcpy(p + last, name, (size_t)bytes);
    cut(p, words, last + (bytes + 7) / 8);
    return p;
}

// A frame whose 20 interpreter flag bytes become 24: after 17 widened words (class 3) or at
// the end.
Word *widen_split(const Widening &b, Word, bool after17) {
    if (b.n < (after17 ? 25 : 8)) widen_fail();
    Word words = b.n - 2;
    Word *p = take(words);
    widen_head(p, b);
    Word group = after17 ? 20 : b.n - 5;
    for (Word i = 3; i < group; i++) widen_at(p + i, b.at + i);
    copy_bytes(p + group, 4 * (b.at + group), 20);
    for (Word i = group + 5; i < b.n; i++) widen_at(p + i - 2, b.at + i);
    return p;
}

// A statement-list frame (class 6): after its link, a 32-bit count of the statements left and
// their 32-bit offsets, which the 8-byte heap packs as 32-bit values too (two to a word). Widened
// word by word they would come apart, so they are copied as they are (in the opposite order the
// reversal turns each value in its own width).
Word *widen_statements(const Widening &b, Word words) {
    const Word FIRST = 4;
    if (b.n < FIRST + 1) widen_fail();
    Word *p = take(words);
    widen_head(p, b);
    widen_at(p + 3, b.at + 3);
    Word ints = b.n - FIRST;
    copy_bytes(p + FIRST, 4 * (b.at + FIRST), 4 * ints);
    cut(p, words, FIRST + ceil_half(ints));
    return p;
}

Word *widen_record(const Widening &b, Word words) {
    int cls = (int)((b.type >> 12) & 15), sub = (int)((b.type >> 4) & 0xFF);
    switch (cls) {
    case 0: case 1: case 4: case 7: case 8: case 9: return widen_plain(b, words);
    case 6: return widen_statements(b, words);
    case 2: return widen_split(b, words, false);
    case 3: return widen_split(b, words, true);
    case 5: {
        if (sub != 0x14) return widen_plain(b, words);
        Word *p = widen_split(b, words, false);
        if (words - 2 > 26) ws_widen_half_field(p + 26, run.flags);
        return p;
    }
    default: widen_fail();
    }
}

Word *widen_tokens(const Widening &b, Word words) {
    Word *p = take(words);
    widen_head(p, b);
    Word body = (b.n - 3) * 4;
    copy_bytes(p + 3, 4 * (b.at + 3), body);
    Word entries = (b.type >> 4) & 0xFFF;
    if (entries * 4 > body) widen_fail();
    uint8_t *q = reinterpret_cast<uint8_t *>(p + 3);
    for (Word e = 0; e < entries; e++) {
        Word off = (Word)val16_at(q + 4 * e + 2) + 12;
        if (off > 65535) widen_fail();
        put16_at(q + 4 * e + 2, (uint16_t)off);
    }
    if (entries == 0) return p;
    // The whole words after the last entry's byte go back to the heap.
    Word last = val16_at(q + 4 * (entries - 1) + 2);
    if (last >= words * 8) widen_fail();
    cut(p, words, last / 8 + 1);
    return p;
}

// Bytes 12 and 14 (count c and the second field) keep their place; entries by subtype.
Word *widen_table(const Widening &b, Word words) {
    int sub = (int)((b.type >> 12) & 15);
    Word c = val16_at(run.img + 4 * (b.at + 3)), a = b.n - 4;
    Word old_words, new_bytes;
    bool skip = false;
    switch (sub) {
    case 0: old_words = 6; new_bytes = 40; break;
    case 1: case 2: old_words = 9; new_bytes = 48; break;
    case 3:
        skip = a == 10 * c;
        old_words = skip ? 10 : 9;
        new_bytes = 40;
        break;
    case 4: old_words = 12; new_bytes = 48; break;
    default: widen_fail();
    }
    if (a != old_words * c) widen_fail();
    Word *p = take(words);
    widen_head(p, b);
    copy_bytes(p + 3, 4 * (b.at + 3), 4);
    uint8_t *q = reinterpret_cast<uint8_t *>(p + 4);
    for (Word e = 0; e < c; e++) {
        Word from = b.at + 4 + old_words * e;
        uint8_t *to = q + new_bytes * e;
        Word field_bytes = sub == 0 ? 12 : 24;
        copy_bytes(to, 4 * from, field_bytes);
        Word fields = sub == 0 ? 3 : 6, at = sub == 0 ? 16 : 24;
        widen_half_at(reinterpret_cast<Word *>(to + at), from + fields);
        widen_at(reinterpret_cast<Word *>(to + at + 8), from + fields + 1 + (skip ? 1 : 0));
    }
    Word used = 4 + (new_bytes * c + 7) / 8;
    if (used < 3) used = 3;
    cut(p, words, used);
    return p;
}

// The spare word of a decimal array goes before it when its data would start 8 bytes short of
// a 16-byte boundary, else after it.
Word *widen_array(const Widening &b, Word) {
    int rank = (int)((b.type >> 4) & 15), et = (int)((b.type >> 8) & 15);
    Word words = 3 + rank + ceil_half(b.n - 3 - rank);
    bool spare = ElementTypeInfoTable[et].align == 2;
    if (spare && (((uintptr_t)(run.cursor + 3 + rank)) & 15) != 0) {
        Word *one = take(1);
        one[0] = image_order(1);
        spare = false;
    }
    Word *p = take(words);
    widen_head(p, b);
    for (int i = 0; i < rank; i++) widen_at(p + 3 + i, b.at + 3 + i);
    copy_bytes(p + 3 + rank, 4 * (b.at + 3 + rank), (b.n - 3 - rank) * 4);
    if (spare) {
        Word *one = take(1);
        one[0] = image_order(1);
    }
    return p;
}

Word *widen_bad(const Widening &, Word) { widen_fail(); }

const WidenConvertFn WidenConvertTable[16] = {
    widen_bad,   widen_symbol, widen_plain, widen_kind3, widen_bad,  widen_record,
    widen_plain, widen_plain, widen_plain, widen_plain, widen_plain, widen_bad,
    widen_bad,   widen_table, widen_tokens, widen_array,
};

// One pass over the image's blocks; fn(block) for each used one. false when the sizes do not
// tile the image up to its zero word.
template <typename Fn> bool walk_image(Fn fn) {
    Word i = 0;
    while (i < run.words) {
        int32_t s = (int32_t)val32(i);
        if (s == 0 || s == INT32_MIN) return false;
        Word n = s < 0 ? -(Word)s : s;
        if (n > run.words - i) return false;
        if (s < 0) {
            if (n < 3) return false;
            Widening b{i, n, 0};
            if (!native_type(i, n, &b.type) || !fn(b)) return false;
        }
        i += n;
    }
    return i == run.words && val32(run.words) == 0;
}

bool is_start(Word i) { return (run.starts[i / 64] >> (i % 64)) & 1; }

}  // namespace

Word ws_widen_size(const uint8_t *image, Word words, Word flags) {
    run = WidenRun{image, words, 0, flags, nullptr, nullptr, nullptr};
    Word sum = 0;
    bool ok = walk_image([&](const Widening &b) {
        Word k = WidenSizeTable[b.type & 15](b);
        if (k < 0) return false;
        sum += k;
        return true;
    });
    return ok ? sum : -1;
}

int ws_widen_image(const uint8_t *image, Word words, Word base, Word flags, Word *room, Word room_words,
                   uint64_t *starts) {
    run = WidenRun{image, words, base, flags, starts, room, room + room_words};
    bool ok = walk_image([&](const Widening &b) {
        run.starts[b.at / 64] |= 1ull << (b.at % 64);
        Word k = WidenSizeTable[b.type & 15](b);
        return k >= 0;
    });
    if (!ok) return -1;
    try {
        walk_image([&](const Widening &b) {
            Word *p = WidenConvertTable[b.type & 15](b, WidenSizeTable[b.type & 15](b));
            Word address = ws_word(p);
            // The forwarding address: the image is ours to overwrite now.
            memcpy(const_cast<uint8_t *>(run.img) + 4 * b.at, &address, 8);
            return true;
        });
    } catch (WidenFailure &) {
        return -1;
    }
    return 0;
}

Word ws_widen_used(Word *room) { return run.cursor - room; }

void ws_widen_register_file(Word *context, const uint8_t *image, Word flags) {
    context[0] = -128;
    for (int i = 1; i < 128; i++) ws_widen_word(context + i, image + 4 * i, flags);
    for (int i : {2, 45}) ws_widen_half_field(context + i, flags);
}

// ---- Relocation ----

namespace {

struct Forward {
    const Word *lo, *hi;  // where the slots of the block being walked may lie
    int ok;
};

// A slot's old address becomes the forwarding address found at the old block.
Word forward_value(Word v, int *ok) {
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT) return v;
    uint64_t off = (uint64_t)v - (uint64_t)run.base;
    if ((uint64_t)v < (uint64_t)run.base || off % 4 || off / 4 >= (uint64_t)run.words || !is_start((Word)(off / 4))) {
        *ok = 0;
        return 0;
    }
    Word to;
    memcpy(&to, run.img + off, 8);
    return to;
}

void forward_slot(Word *slot, void *ctx) {
    Forward *f = static_cast<Forward *>(ctx);
    if (f->lo && (slot < f->lo || slot >= f->hi)) {
        f->ok = 0;
        return;
    }
    *slot = forward_value(*slot, &f->ok);
}

}  // namespace

int ws_widen_relocate(Word *start, Word words) {
    Forward f{nullptr, nullptr, 1};
    // The registers' positions move with their values.
    Accessor *acc[REG_ALL];
    Word old_values[REG_ALL];
    for (int i = 0; i < REG_ALL; i++) {
        acc[i] = reg_slot(i).acc;
        reg_slot(i).acc = nullptr;
        old_values[i] = reg_slot(i).value;
    }
    LocalRoot *head = roots_head;
    roots_head = nullptr;
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](forward_slot, &holder, 0, &f);
    roots_head = head;
    for (int i = 0; i < REG_ALL; i++) {
        RegSlot &r = reg_slot(i);
        r.acc = acc[i];
        if ((uint64_t)old_values[i] >= (uint64_t)SMALL_CODE_LIMIT && (uint64_t)r.pos >= (uint64_t)SMALL_CODE_LIMIT)
            r.pos += r.value - old_values[i];
    }
    for (Word *p = start; f.ok && p < start + words; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        Word n = -p[0];
        if (!ws_image_layout_ok(p, n)) return -1;
        f.lo = p + 3;
        f.hi = p + n;
        Word h = ws_word(p);
        KindWalkers[ws_kind(p)](forward_slot, &h, 0, &f);
    }
    return f.ok ? 0 : -1;
}

// ---- Execution positions after the widening ----

namespace {

// How far the start of a code block's data moved: 12 bytes for a token block, 16 for a token
// vector (marked the first time, so that its tokens move once).
Word code_delta(Word v, bool mark) {
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT) return 0;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_RAW) return 12;
    if (ws_kind(p) == BK_SIMPLE) {
        if (mark) p[2] |= TF_HELD;
        return 16;
    }
    return 0;
}

}  // namespace

int ws_narrow_short_header_decode(const uint8_t *b, int swapped, WsHeader *out) {
    auto word = [&](int at) {
        uint32_t v;
        memcpy(&v, b + at, 4);
        return swapped ? __builtin_bswap32(v) : v;
    };
    out->base = word(8);
    uint32_t minus_t = word(WS_NARROW_SHORT_HEADER_BYTES), r = word(WS_NARROW_SHORT_HEADER_BYTES + 4);
    int64_t t = minus_t ? ((int64_t)1 << 32) - minus_t : 0;
    out->count_a = 1;
    out->count_b = 0;
    if (r == 0 || r > WS_REGFILE_BUFFER / 4 || t <= (int64_t)r) return 0;
    out->regfile_bytes = (uint64_t)r * 4;
    out->heap_bytes = (uint64_t)(t - r) * 4;
    return 1;
}

void ws_frame_fixup_narrow(Word *start, Word words) {
    // Token blocks: the links of their streams move with the 12 bytes their header grew.
    for (Word *p = start; p < start + words; p += ws_block_words(p)) {
        if (p[0] < 0 && ws_kind(p) == BK_FNBODY && ((p[2] >> 28) & 15) < 2 && -p[0] > 9)
            p[2] = (p[2] & ~((Word)15 << 28)) | ((Word)2 << 28);
        if (p[0] >= 0 || ws_kind(p) != BK_RAW) continue;
        Word lines = fn_line_count(p);
        if (lines == 0) continue;
        uint8_t *b = fn_body_bytes(p);
        tokens_relocate(b + FN_BODY_TABLE_BYTE + 4 * lines, b + fn_line_end(p, lines - 1), 12,
                        (p[2] & FNB_PREFIX) ? 1 : 0);
    }
    RegSlot &r0 = reg_ctx.regs[0];
    if ((uint64_t)r0.pos >= (uint64_t)SMALL_CODE_LIMIT) r0.pos += code_delta(r0.value, true);
    for (Word *p = start; p < start + words; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD) continue;
        int cls = (int)((p[2] >> 12) & 15), sub = (int)((p[2] >> 4) & 0xFF);
        Word n = -p[0];
        if (cls == 3 && n > 8) p[8] += code_delta(p[7], true);
        if (cls == 5 && sub == 0x14 && n > 6) {
            Word k = p[4];
            if (k >= 0 && 6 + k < n) {
                p[5 + k] += code_delta(p[5], true);
                p[6 + k] += code_delta(p[6], true);
            }
        }
    }
    // Statement-list frames: their offsets into the line they run in (register 0's, then the
    // line each function or dfn frame passed on the way down saved) move with its header.
    Word current = reg_ctx.regs[0].value, steps = 0;
    for (Word f = reg_ctx.frame_list; (uint64_t)f >= (uint64_t)SMALL_CODE_LIMIT && steps < words;
         f = ws_ptr(f)[3], steps++) {
        Word *p = ws_ptr(f);
        int cls = (int)((p[2] >> 12) & 15), sub = (int)((p[2] >> 4) & 0xFF);
        Word n = -p[0];
        if (cls == 3 && n > 7) current = p[7];
        if (cls == 5 && sub == 0x14 && n > 6) current = p[6];
        if (cls != 6 || n < 5) continue;
        int32_t *w = reinterpret_cast<int32_t *>(p + 4);
        Word delta = code_delta(current, false), count = w[0], room = 2 * (n - 4) - 1;
        for (Word i = 1; i <= count && i <= room; i++) w[i] += (int32_t)delta;
    }
    // Token vectors met above: their links move by 16 bytes, once.
    for (Word *p = start; p < start + words; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_SIMPLE || !(p[2] & TF_HELD)) continue;
        p[2] &= ~TF_HELD;
        if (ws_elem_type(p) != ET_CHAR8 || ws_rank(p) != 1) continue;
        Word count = ws_array_count(p);
        if (count <= 0) continue;
        uint8_t *b = reinterpret_cast<uint8_t *>(p);
        tokens_relocate(b + TOKEN_LINE_START_OFFSET, b + TOKEN_VECTOR_BLOCK_BYTES + count - 1, 16, 0);
    }
}
