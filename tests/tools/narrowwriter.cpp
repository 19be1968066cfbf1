// The test writer of narrow images (see imagewriter.h): the inverse of the widening, block by
// block, from an image this build saved.
#include <cstring>
#include <set>
#include <vector>

#include "core/defn.h"
#include "core/tokens/tokens.h"
#include "imagewriter.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "wsimage/image.h"

std::string narrow_writer_fault;

namespace {

const size_t REGFILE_AT = WS_HEADER_BYTES, HEAP_AT = WS_HEADER_BYTES + WS_REGFILE_BYTES;
const Word LEAD_FREE = 2;  // a free block the narrow heap begins with

struct Narrowing {
    std::vector<Word> heap;        // the 64-bit heap, its pointers relative to base
    Word base;
    std::vector<Word> at32;        // by 64-bit word: the 32-bit word its block starts at, or -1
    std::vector<uint32_t> out;     // the 32-bit heap
    bool ok = true;
    bool foreign = false;          // the image is written in the other byte order
};

void fault(Narrowing &z, const std::string &what) {
    if (z.ok) narrow_writer_fault = what;
    z.ok = false;
}

// The 32-bit address of the block that 64-bit address v starts.
Word narrow_address(Narrowing &z, Word v) {
    uint64_t off = (uint64_t)v - (uint64_t)z.base;
    if ((uint64_t)v < (uint64_t)z.base || off % 8 || off / 8 >= z.at32.size() || z.at32[off / 8] < 0) {
        fault(z, "pointer to no block");
        return 0;
    }
    return z.base + 4 * z.at32[off / 8];
}

Word *block_at(Narrowing &z, Word v) { return z.heap.data() + ((uint64_t)v - (uint64_t)z.base) / 8; }

// How far the start of a code block's data moves when widened.
Word code_delta(Narrowing &z, Word v) {
    if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT) return 0;
    Word *p = block_at(z, v);
    return ws_kind(p) == BK_RAW ? 12 : ws_kind(p) == BK_SIMPLE ? 16 : 0;
}

uint32_t fit(Narrowing &z, Word v, const char *what) {
    if ((uint64_t)v >> 32) fault(z, std::string("a word does not fit 32 bits: ") + what);
    return (uint32_t)v;
}

// A word of the block being emitted as its 32-bit word. In the other order the block is already
// in that order (8-byte words high byte first): the number must fit 32 bits with its sign,
// since the widening sign-extends there.
uint32_t word32(Narrowing &z, Word stored, const char *what) {
    if (!z.foreign) return fit(z, stored, what);
    Word v = (Word)__builtin_bswap64((uint64_t)stored);
    if (v != (Word)(int32_t)v) fault(z, std::string("a word does not fit 32 bits: ") + what);
    return __builtin_bswap32((uint32_t)v);
}

// A field of the first four bytes (type and bit-field words): in the other order those bytes
// as they are, which the widening keeps in front.
uint32_t half32(Narrowing &z, Word stored, const char *what) {
    if (!z.foreign) return fit(z, stored, what);
    uint32_t v;
    memcpy(&v, &stored, 4);
    return v;
}

uint32_t sized32(Narrowing &z, int32_t size) { return z.foreign ? __builtin_bswap32((uint32_t)size) : (uint32_t)size; }

void put_raw(std::vector<uint32_t> &o, const void *bytes, size_t n) {
    size_t at = o.size();
    o.resize(at + (n + 3) / 4, 0);
    memcpy(o.data() + at, bytes, n);
}

Word name_bytes(const Word *p, Word n, Word first) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(p + first);
    Word room = (n - first) * 8;
    if (p[2] & SYMF_WIDE)
        for (Word i = 0; i + 1 < room; i += 2)
            if (!b[i] && !b[i + 1]) return i + 2;
    const void *e = memchr(b, 0, (size_t)room);
    return e ? static_cast<const uint8_t *>(e) - b + 1 : room;
}

// A token block's lines made those of the narrow block: its token links and line-table
// offsets 12 bytes back; in the other order p then becomes q in that order (each line's end
// lies 12 bytes after its new offset here). Answers the bytes of the block that are kept.
Word narrow_lines(Narrowing &z, Word *q, Word *p) {
    Word n = -q[0], lines = fn_line_count(q);
    uint8_t *b = fn_body_bytes(q);
    Word end = n * 8;
    if (lines) {
        end = fn_line_end(q, lines - 1) + 1;
        tokens_relocate(b + FN_BODY_TABLE_BYTE + 4 * lines, b + end - 1, -12, (q[2] & FNB_PREFIX) ? 1 : 0);
        for (Word i = 0; i < lines; i++) fn_set_line_entry(q, i, fn_line_entry(q, i) - (12 << 16));
    }
    if (p != q) memcpy(p, q, (size_t)n * 8);
    if (z.foreign) {
        std::string f = foreign_block(p, false, 12);
        if (!f.empty()) fault(z, f);
    }
    return end;
}

// The 32-bit words of the block q (its pointers already narrowed), after the size word. Their
// values come from p: q itself, or in the other order q converted to it (foreign_block), q
// telling the layout.
void narrow_block(Narrowing &z, Word *q, Word *p, std::vector<uint32_t> &o) {
    Word n = -q[0];
    Word raw_end = ws_kind(q) == BK_RAW ? narrow_lines(z, q, p) : 0;
    if (!z.ok) return;
    o.push_back(word32(z, p[1], "count"));
    o.push_back(half32(z, p[2], "type"));
    int kind = ws_kind(q), cls = (int)((q[2] >> 12) & 15), sub = (int)((q[2] >> 4) & 0xFF);
    // A service frame's bit-field word (after its s slots: s + 11 of a dfn frame, s + 6 and
    // s + 5 of subtypes 6 and 9) holds its fields in its first four bytes, as a type word does.
    Word field = -1;
    if (kind == BK_RECORD && cls == 5 && n > 4)
        field = q[4] + (sub == 0x14 ? 11 : sub == 6 ? 6 : sub == 9 ? 5 : -q[4] - 1);
    auto words = [&](Word from, Word to) {
        for (Word i = from; i < to; i++) {
            std::string what = "word " + std::to_string(i) + " of a block of type " + std::to_string(q[2]);
            o.push_back(i == field ? half32(z, p[i], what.c_str()) : word32(z, p[i], what.c_str()));
        }
    };
    switch (kind) {
    case BK_SYMBOL: {
        Word first = (q[2] & SYMF_OWNED) ? 7 : 6;
        if (n == 6) return words(3, 6);
        words(3, first);
        put_raw(o, p + first, (size_t)name_bytes(q, n, first));
        return;
    }
    case BK_RECORD:
        if (cls == 3) {
            if (n < 23) return fault(z, "short function frame");
            // The time stamps (words 13 to 16, relative since the save) keep their low halves.
            words(3, 13);
            for (Word i = 13; i <= 16; i++)
                o.push_back(z.foreign ? __builtin_bswap32((uint32_t)__builtin_bswap64((uint64_t)p[i])) : (uint32_t)p[i]);
            words(17, 20);
            put_raw(o, p + 20, 20);
            return words(23, n);
        }
        if (cls == 6) {
            // The count and offsets stay 32-bit values, two to a word in the 8-byte heap.
            words(3, 4);
            return put_raw(o, p + 4, (size_t)(n - 4) * 8);
        }
        if (cls == 2 || (cls == 5 && sub == 0x14)) {
            words(3, n - 3);
            return put_raw(o, p + n - 3, 20);
        }
        if (cls > 9) return fault(z, "record class");
        return words(3, n);
    case BK_RAW:
        return put_raw(o, fn_body_bytes(p) + 24, (size_t)(raw_end - 24));
    case BK_TAGGED: {
        int st = (int)((q[2] >> 12) & 15);
        Word c = q[3] & 0xFFFF, old_words = st == 0 ? 6 : st == 4 ? 12 : 9, new_bytes = (st == 0 || st == 3) ? 40 : 48;
        if (st > 4) return fault(z, "table subtype");
        put_raw(o, p + 3, 4);
        const uint8_t *e0 = reinterpret_cast<const uint8_t *>(p + 4);
        for (Word e = 0; e < c; e++) {
            const uint8_t *e1 = e0 + new_bytes * e;
            Word at = st == 0 ? 16 : 24;
            Word a, bv;
            memcpy(&a, e1 + at, 8);
            memcpy(&bv, e1 + at + 8, 8);
            put_raw(o, e1, st == 0 ? 12 : 24);
            o.push_back(half32(z, a, "entry"));
            o.push_back(word32(z, bv, "entry"));
            for (Word k = (st == 0 ? 3 : 6) + 2; k < old_words; k++) o.push_back(0);
        }
        return;
    }
    case BK_SIMPLE: {
        int rank = ws_rank(q);
        words(3, 3 + rank);
        return put_raw(o, p + 3 + rank, (size_t)(n - 3 - rank) * 8);
    }
    case BK_FOURSLOT: case BK_PLAIN: case BK_PAIRS: case BK_REGCTX:
        return fault(z, "a kind without a narrow layout");
    default:
        return words(3, n);
    }
}

void narrow_slot(Word *slot, void *ctx) {
    Narrowing &z = *static_cast<Narrowing *>(ctx);
    if ((uint64_t)*slot >= (uint64_t)SMALL_CODE_LIMIT) *slot = narrow_address(z, *slot);
}

uint64_t le(const std::string &b, size_t at) {
    uint64_t v = 0;
    memcpy(&v, b.data() + at, 8);
    return v;
}

}  // namespace

std::string image_narrow(const std::string &image, bool foreign) {
    narrow_writer_fault.clear();
    Narrowing z;
    z.foreign = foreign;
    z.base = (Word)le(image, 8);
    Word words = (Word)((le(image, 16) - 8) / 8);
    z.heap.resize((size_t)words + 64);
    memcpy(z.heap.data(), image.data() + HEAP_AT, (size_t)words * 8);
    Word *h = z.heap.data();

    // Positions into code blocks move back by the growth of their headers; token links too.
    std::vector<Word> regs(WS_REGFILE_BYTES / 8);
    memcpy(regs.data(), image.data() + REGFILE_AT, WS_REGFILE_BYTES);
    for (Word i = 0; i < words; i += ws_block_words(h + i)) {
        Word *p = h + i;
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD) continue;
        int cls = (int)((p[2] >> 12) & 15), sub = (int)((p[2] >> 4) & 0xFF);
        if (cls == 3 && -p[0] > 8) p[8] -= code_delta(z, p[7]);
        if (cls == 5 && sub == 0x14) {
            Word k = p[4];
            p[5 + k] -= code_delta(z, p[5]);
            p[6 + k] -= code_delta(z, p[6]);
        }
    }
    // Statement-list frames: their offsets into the line they run in (register 0's, then the
    // line each function or dfn frame passed on the way down saved) move back likewise.
    Word current = regs[3], steps = 0;
    for (Word f = regs[37]; (uint64_t)f >= (uint64_t)SMALL_CODE_LIMIT && steps < words; steps++) {
        Word *p = block_at(z, f);
        int cls = (int)((p[2] >> 12) & 15), sub = (int)((p[2] >> 4) & 0xFF);
        if (cls == 3) current = p[7];
        if (cls == 5 && sub == 0x14) current = p[6];
        if (cls == 6) {
            int32_t *w = reinterpret_cast<int32_t *>(p + 4);
            for (int32_t i = 1; i <= w[0]; i++) w[i] -= (int32_t)code_delta(z, current);
        }
        f = p[3];
    }

    // Addresses: the 32-bit size of every used block.
    z.at32.assign((size_t)words, -1);
    Word next = LEAD_FREE;
    std::vector<std::vector<uint32_t>> bodies;
    for (Word i = 0; i < words; i += ws_block_words(h + i)) {
        if (h[i] >= 0) continue;
        z.at32[(size_t)i] = next;
        std::vector<Word> copy(h + i, h + i - h[i] + 1);
        // Only the sizes count here: the words are read as the machine's.
        std::vector<uint32_t> o;
        z.foreign = false;
        narrow_block(z, copy.data(), copy.data(), o);
        z.foreign = foreign;
        if (!z.ok) return std::string();
        next += (Word)o.size() + 1;
    }
    // The register context's pointer slots, by word.
    std::vector<bool> regslot(WS_REGFILE_BYTES / 8, false);
    {
        struct Seen { std::vector<bool> *v; } seen{&regslot};
        Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
        KindWalkers[BK_REGCTX](
            [](Word *slot, void *ctx) {
                Word i = slot - reinterpret_cast<Word *>(&reg_ctx);
                if (i >= 0 && i < WS_REGFILE_BYTES / 8) (*static_cast<Seen *>(ctx)->v)[(size_t)i] = true;
            },
            &holder, 1, &seen);
    }
    // Token vectors that lines run in: their links move back by 16 bytes.
    std::vector<bool> vector_line((size_t)words, false);
    auto note_line = [&](Word v) {
        if ((uint64_t)v < (uint64_t)SMALL_CODE_LIMIT) return;
        Word *p = block_at(z, v);
        if (ws_kind(p) == BK_SIMPLE) vector_line[(size_t)(p - h)] = true;
    };
    note_line(regs[3]);
    for (Word i = 0; i < words; i += ws_block_words(h + i)) {
        Word *p = h + i;
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD) continue;
        int cls = (int)((p[2] >> 12) & 15), sub = (int)((p[2] >> 4) & 0xFF);
        if (cls == 3) note_line(p[7]);
        if (cls == 5 && sub == 0x14) note_line(p[5]), note_line(p[6]);
    }

    // The register file: positions move with their values, register 0's by its line's growth.
    std::vector<uint32_t> regs32(WS_NARROW_REGFILE_BYTES / 4, 0);
    for (int r = 0; r < REG_COUNT; r++) {
        Word &value = regs[3 + 3 * r], &pos = regs[4 + 3 * r];
        if ((uint64_t)value >= (uint64_t)SMALL_CODE_LIMIT && (uint64_t)pos >= (uint64_t)SMALL_CODE_LIMIT) {
            Word offset = pos - value - (r == 0 ? code_delta(z, value) : 0);
            pos = narrow_address(z, value) + offset;
        } else if ((uint64_t)value < (uint64_t)SMALL_CODE_LIMIT) {
            pos = 0;  // a position without a line means nothing
        }
        regs[5 + 3 * r] = 0;
    }
    for (size_t i = 0; i < regs.size() - 1; i++)
        if (regslot[i] && (uint64_t)regs[i] >= (uint64_t)SMALL_CODE_LIMIT) regs[i] = narrow_address(z, regs[i]);
    std::vector<Word> stored = regs;
    if (foreign) foreign_register_file(stored.data());
    for (size_t i = 1; i < regs.size() - 1; i++) {
        std::string what = "register word " + std::to_string(i);
        regs32[i] = i == 2 || i == 45 ? half32(z, stored[i], what.c_str()) : word32(z, stored[i], what.c_str());
    }
    regs32[0] = sized32(z, -128);

    // The heap: pointers narrowed, then each block (in the other order, lines that function
    // frames saved with their token tails turned).
    std::set<Word> lines = foreign_frame_lines(h, words);
    std::vector<uint32_t> out;
    out.push_back(sized32(z, (int32_t)LEAD_FREE));
    out.push_back(0);
    for (Word i = 0; i < words && z.ok; i += ws_block_words(h + i)) {
        if (h[i] >= 0) continue;
        std::vector<Word> copy(h + i, h + i - h[i] + 3);
        Word holder = ws_word(copy.data());
        KindWalkers[ws_kind(copy.data())](narrow_slot, &holder, 0, &z);
        if (vector_line[(size_t)i] && ws_elem_type(copy.data()) == ET_CHAR8) {
            uint8_t *b = reinterpret_cast<uint8_t *>(copy.data());
            Word count = ws_array_count(copy.data());
            tokens_relocate(b + TOKEN_LINE_START_OFFSET, b + TOKEN_VECTOR_BLOCK_BYTES + count - 1, -16, 0);
        }
        std::vector<Word> stored = copy;
        if (foreign && ws_kind(copy.data()) != BK_RAW) {
            std::string f = foreign_block(stored.data(), lines.count(z.base + 8 * i) != 0, 0);
            if (!f.empty()) fault(z, f);
        }
        std::vector<uint32_t> o;
        narrow_block(z, copy.data(), stored.data(), o);
        out.push_back(sized32(z, -(int32_t)(o.size() + 1)));
        out.insert(out.end(), o.begin(), o.end());
    }
    if (!z.ok) return std::string();
    out.push_back(0);

    std::string b = image.substr(0, WS_HEADER_BYTES);
    b[7] = (char)((uint8_t)b[7] ^ (foreign ? 0xA0 : 0x20));
    uint64_t heap_bytes = out.size() * 4, regfile = WS_NARROW_REGFILE_BYTES;
    memcpy(&b[16], &heap_bytes, 8);
    memcpy(&b[24], &regfile, 8);
    b.append(reinterpret_cast<const char *>(regs32.data()), regs32.size() * 4);
    b.append(reinterpret_cast<const char *>(out.data()), out.size() * 4);
    return b;
}
