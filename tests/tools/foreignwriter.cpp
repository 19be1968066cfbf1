// The test writer of images of the other byte order (see imagewriter.h): what an interpreter
// that writes the most significant byte first, and allocates bit fields from the most
// significant bit, holds for the same heap.
//
// The rules are the tool's own statement of that layout, block kind by block kind, so that a
// fault in the reader's reversal shows as a failed round trip rather than being restated here:
// numbers are stored high byte first in their own width (8-byte words, 4-byte statement
// offsets, 2-byte characters and token-tail lengths, array items by element type); type words
// and the other bit-field words hold their fields from the top of the first four bytes down;
// flag bytes keep their order with the bits of each byte reversed; words the reader takes as
// they are stored are written as they are. Each block is then read back with the reader's own
// conversion and must come out as it went in: a block the other order cannot hold (a word the
// reader clears, a type word without a rule) is a fault of the writer, named in
// foreign_writer_fault, rather than an image that silently differs.
#include <cstring>
#include <set>
#include <vector>

#include "core/defn.h"
#include "imagewriter.h"
#include "memory/byteorder.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "wsimage/image.h"

std::string foreign_writer_fault;

namespace {

const size_t REGFILE_AT = WS_HEADER_BYTES, HEAP_AT = WS_HEADER_BYTES + WS_REGFILE_BYTES;

// Field widths of the first 32-bit half of a type word, by kind, from bit 0 up; negative
// widths are unused bits; kinds 4, 11 and 12 have no foreign form.
struct Fields {
    int8_t w[16];
};
const Fields TypeFields[16] = {
    {{4, 4, 8, 16}},
    {{4, 6, 1, 1, 4, 8, 1, 2, 1, 1, 1, 1, 1}},
    {{4, 12, 12, 4}},
    {{4, 16, 1, 1, 2, 2, 1, 1, 4}},
    {{}},
    {{4, 8, 4, 1, 1, -10, 4}},
    {{4, 16, 4, 4, 4}},
    {{4, 4, 4, 1, 1, 1, 1, -16}},
    {{4, 4, -24}},
    {{4, -3, 1, -16, 4, 4}},
    {{4, 12, 8, -8}},
    {{}},
    {{}},
    {{4, 4, 1, 1, -2, 4, 16}},
    {{4, 12, 1, 7, -8}},
    {{4, 4, 4, 1, 1, 1, 1, -16}},
};
const Fields LineEntryFields = {{1, 1, 1, 1, 4, 8, 16}};
const Fields TableEntryFields = {{4, 10, 18}};
const Fields DfnFlagFields = {{8, 8, 2, 2, 1, 1, 1, 1, 1, 1, -2, 1, 1, 1, -1}};

// The native fields (from bit 0 up) placed from the top of F down.
uint32_t foreign_fields(uint64_t native, const Fields &list) {
    uint32_t f = 0;
    int top = 32, bottom = 0;
    for (int8_t w : list.w) {
        if (w == 0) break;
        int n = w < 0 ? -w : w;
        top -= n;
        if (w > 0) f |= (uint32_t)((native >> bottom) & ((1ull << n) - 1)) << top;
        bottom += n;
    }
    return f;
}

// F in the first four bytes, most significant first; the rest of the word zero.
Word stored_fields(uint32_t f) {
    uint8_t b[8] = {(uint8_t)(f >> 24), (uint8_t)(f >> 16), (uint8_t)(f >> 8), (uint8_t)f, 0, 0, 0, 0};
    Word w;
    memcpy(&w, b, 8);
    return w;
}

void put_fields(uint8_t *at, uint32_t f) {
    uint8_t b[4] = {(uint8_t)(f >> 24), (uint8_t)(f >> 16), (uint8_t)(f >> 8), (uint8_t)f};
    memcpy(at, b, 4);
}

Word rev(Word v) { return (Word)__builtin_bswap64((uint64_t)v); }
Word bits_of_bytes(Word v) { return (Word)__builtin_bswap64(bits_reverse64((uint64_t)v)); }

uint16_t get16(const uint8_t *b) {
    uint16_t v;
    memcpy(&v, b, 2);
    return v;
}

// The trailing records of a tokenised line ending at byte last: each 16-bit length before a
// 102 goes high byte first. The length is read before it is turned.
void foreign_tails(uint8_t *b, Word first, Word end, Word last) {
    while (last >= first + 2 && last < end && b[last] == 102) {
        uint16_t length = get16(b + last - 2);
        swap_bytes16(b + last - 2);
        last -= (Word)length + 3;
    }
}

// The line of a frame-saved line block: its last byte, or -1 when it is no token line.
Word line_last_byte(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE || ws_elem_type(p) != ET_CHAR8 || ws_rank(p) != 1 || p[3] <= 0) return -1;
    return 8 * 4 + p[3] - 1;
}

void collect_slot(Word *slot, void *ctx) {
    auto *c = static_cast<std::pair<const Word *, std::vector<Word> *> *>(ctx);
    c->second->push_back(slot - c->first);
}

struct Writer {
    Word *p;             // the block being converted
    std::vector<Word> q; // its native words
    Word n;
    std::string fault;
    void fail(const std::string &what) {
        if (fault.empty()) fault = what;
    }
    void words(Word from, Word to) {
        for (Word i = from; i < to && i < n; i++) p[i] = rev(q[(size_t)i]);
    }
    // A word the reader clears: only a zero comes back.
    void cleared(Word i) {
        if (i < n && q[(size_t)i] != 0) fail("word " + std::to_string(i) + " the reader clears");
    }
};

void foreign_symbol(Writer &w) {
    // A name of 16-bit characters from word 7 on goes high byte first, up to its zero.
    if (w.n == 6 || !(w.q[2] & SYMF_WIDE)) return;
    uint8_t *name = reinterpret_cast<uint8_t *>(w.p + 7);
    for (Word i = 0; i < (w.n - 7) * 4; i++) {
        uint16_t c = get16(name + 2 * i);
        swap_bytes16(name + 2 * i);
        if (c == 0) break;
    }
}

void foreign_array(Writer &w) {
    // Items reversed in their own width (the same in both directions), read by the native shape.
    swap_array_data(w.p);
    w.words(3, 3 + ws_rank(w.q.data()));
}

// Records after their value slots, by subtype: flag words and the dfn frame's bit fields.
void foreign_frame_tail(Writer &w, Word slots) {
    int sub = (int)((w.q[2] >> 4) & 0xFF);
    if (sub == 8) return;
    w.words(5 + slots, w.n);
    auto flag_word = [&](Word i) {
        if (i >= w.n) return;
        if (w.q[(size_t)i] & ~(Word)1) w.fail("a flag word holding more than its flag");
        w.p[i] = stored_fields((uint32_t)(w.q[(size_t)i] & 1) << 31);
    };
    if (sub == 6) flag_word(slots + 6);
    if (sub == 9) flag_word(slots + 5);
    if (sub == 0x14) {
        // A dfn frame: numbers up to its flags word s + 11, then the caller's 24 flag bytes.
        Word w11 = slots + 11;
        if (w11 < w.n) w.p[w11] = stored_fields(foreign_fields((uint64_t)w.q[(size_t)w11], DfnFlagFields));
        for (Word i = w11 + 1; i < w11 + 4 && i < w.n; i++) w.p[i] = bits_of_bytes(w.q[(size_t)i]);
    }
}

void foreign_record(Writer &w) {
    int cls = (int)((w.q[2] >> 12) & 15);
    switch (cls) {
    case 0: case 1: case 4: case 7:
        return w.words(3, w.n);
    case 6: {
        // The link, then 32-bit numbers: the count of statements left and their offsets.
        w.words(3, 4);
        uint8_t *b = reinterpret_cast<uint8_t *>(w.p + 4);
        for (Word i = 0; i < 2 * (w.n - 4); i++) swap_bytes32(b + 4 * i);
        return;
    }
    case 2: case 3: {
        // The caller's 24 flag bytes (words 9-11, or 20-22 of a function frame) as bytes.
        Word flags = cls == 2 ? 9 : 20;
        w.words(3, w.n);
        for (Word i = flags; i < flags + 3 && i < w.n; i++) w.p[i] = bits_of_bytes(w.q[(size_t)i]);
        return;
    }
    case 5: case 9: {
        Word slots = w.q[4];
        if (slots < 0 || 5 + slots > w.n) return w.fail("record slots");
        w.words(3, 5 + slots);
        if (cls == 5) foreign_frame_tail(w, slots);
        return;
    }
    default:
        return w.fail("record class " + std::to_string(cls));
    }
}

void foreign_indirect(Writer &w) {
    int sub = (int)((w.q[2] >> 4) & 0xFFF);
    auto word = [&](Word i) { w.words(i, i + 1); };
    switch (sub) {
    case 2: for (Word i = 7; i < w.n; i++) w.cleared(i); break;
    case 3: for (Word i = 4; i < w.n; i++) w.cleared(i); break;
    case 4: case 5: case 6: case 7: case 8: case 13: case 18: case 27: word(6); break;
    case 9: case 10: case 14: case 16: case 19: break;
    case 11: case 12: case 15: case 17: word(7); break;
    case 22: word(4); break;
    case 26: for (Word i : {4, 5, 6, 7, 13}) word(i); break;
    default: w.fail("indirect subtype " + std::to_string(sub));
    }
}

void foreign_table(Writer &w) {
    if (w.n < 4) return w.fail("short table");
    uint8_t *w3 = reinterpret_cast<uint8_t *>(w.p + 3);
    uint16_t records = get16(w3);
    swap_bytes16(w3);
    swap_bytes16(w3 + 2);
    int sub = (int)((w.q[2] >> 12) & 15);
    int size = sub == 1 || sub == 2 || sub == 4 ? 48 : sub == 0 || sub == 3 ? 40 : 0;
    if (!size) return;
    if (32 + (Word)records * size > w.n * 8) return w.fail("table records");
    uint8_t *r = reinterpret_cast<uint8_t *>(w.p + 4);
    for (uint16_t i = 0; i < records; i++, r += size) {
        size_t at = 0;
        if (sub == 0) {
            for (; at < 12; at += 2) swap_bytes16(r + at);
            at += 4;
        } else {
            for (; at < 24; at += 4) swap_bytes32(r + at);
        }
        uint64_t fields;
        memcpy(&fields, r + at, 8);
        if (fields >> 32) w.fail("table entry bits the reader clears");
        put_fields(r + at, foreign_fields(fields, TableEntryFields));
    }
}

// A function's line table, each line's tails found delta bytes after its entry's offset.
void foreign_lines(Writer &w, Word delta) {
    Word entries = (w.q[2] >> 4) & 0xFFF;
    if (24 + entries * 4 > w.n * 8) return w.fail("line table");
    uint8_t *b = reinterpret_cast<uint8_t *>(w.p);
    for (Word i = 0; i < entries; i++) {
        uint32_t native;
        memcpy(&native, b + 24 + 4 * i, 4);
        foreign_tails(b, 24, w.n * 8, (Word)(native >> 16) + delta);
        put_fields(b + 24 + 4 * i, foreign_fields(native, LineEntryFields));
    }
}

// The foreign type word of block q, or a fault.
Word foreign_type(Writer &w) {
    int kind = ws_kind(w.q.data());
    if (!TypeFields[kind].w[0]) {
        w.fail("kind " + std::to_string(kind));
        return 0;
    }
    uint64_t native = (uint64_t)w.q[2];
    if (kind == BK_FNBODY && ((native >> 28) & 15) == 2 && w.n == 10)
        native = (native & 0x0FFFFFFF) | (1ull << 28);  // read back as 2 in a block of 10 words
    return stored_fields(foreign_fields(native, TypeFields[kind]));
}

// A symbol entry that the reader takes for a short one (word 4 zero; a 6-word one with word 5
// zero, or a 16-bit 255 stored high byte first in word 5, or 7 of an 8-word one; never a table
// head of 8 words with a 16-bit name U+FFFF and an owner word): of its type word only the kind
// comes back, and bit 31 in an 8-word one.
bool read_as_short(const Word *stored, Word n, Word type) {
    const uint16_t head[2] = {0xFFFF, 0};
    if (n == 8 && (type & SYMF_WIDE) && (type & SYMF_OWNED) && memcmp(stored + 7, head, 4) == 0) return false;
    if (n < 6 || n > 8 || stored[4] != 0) return false;
    auto has_255 = [&](Word i) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(stored + i);
        for (int k = 0; k < 8; k += 2)
            if (b[k] == 0 && b[k + 1] == 255) return true;
        return false;
    };
    return n == 6 ? stored[5] == 0 : has_255(5) || (n == 8 && has_255(7));
}

}  // namespace

std::string foreign_block(int64_t *p, bool frame_line, int64_t line_delta) {
    Writer w;
    w.p = p;
    w.n = -p[0];
    w.q.assign(p, p + w.n);
    int kind = ws_kind(p);
    std::vector<Word> slots;
    if (kind != BK_RECORD) {
        std::pair<const Word *, std::vector<Word> *> ctx(w.q.data(), &slots);
        Word handle = ws_word(w.q.data());
        KindWalkers[kind](collect_slot, &handle, 1, &ctx);
    }
    switch (kind) {
    case BK_SYMBOL: foreign_symbol(w); break;
    case BK_FNBODY:
        if (w.q[2] & (1 << 21)) w.words(7, 8);
        break;
    case BK_RECORD: foreign_record(w); break;
    case BK_CODE:
        if (((w.q[2] >> 20) & 15) == 1 && ((w.q[2] >> 24) & 15) == 1) w.words(8, 9);
        break;
    case BK_NESTED: case BK_SIMPLE: foreign_array(w); break;
    case BK_INDIRECT: foreign_indirect(w); break;
    case BK_TAGGED: foreign_table(w); break;
    case BK_RAW: foreign_lines(w, line_delta); break;
    default: break;
    }
    for (Word i : slots) p[i] = rev(w.q[(size_t)i]);
    p[0] = rev(w.q[0]);
    p[1] = rev(w.q[1]);
    p[2] = foreign_type(w);
    Word last = frame_line ? line_last_byte(w.q.data()) : -1;
    if (last >= 0) foreign_tails(reinterpret_cast<uint8_t *>(p), 24, w.n * 8, last);
    std::string block = "block of type " + std::to_string(w.q[2]) + ", " + std::to_string(w.n) + " words";
    if (!w.fault.empty()) return block + ": " + w.fault;
    if (line_delta) return std::string();  // offsets not yet those of this block: checked by the load
    // Read back with the reader's conversion: the native block again.
    std::vector<Word> expected = w.q;
    if (kind == BK_SYMBOL && read_as_short(p, w.n, w.q[2])) expected[2] &= BK_SYMBOL | (w.n == 8 ? SYMF_OWNED : 0);
    std::vector<Word> back(p, p + w.n);
    if (swap_image_block(back.data(), w.n) != SWAP_OK) return block + ": refused";
    if (last >= 0) swap_token_tails(back.data(), w.n, last);
    for (Word i = 0; i < w.n; i++)
        if (back[(size_t)i] != expected[(size_t)i])
            return block + ": word " + std::to_string(i) + " does not come back";
    return std::string();
}

void foreign_register_file(int64_t *r) {
    const Word root = offsetof(RegContext, root_table) / 8;
    // The walker names the pointer slots of the live context; their places are the same here.
    std::vector<Word> slots;
    std::pair<const Word *, std::vector<Word> *> ctx(reinterpret_cast<Word *>(&reg_ctx), &slots);
    LocalRoot *head = roots_head;
    roots_head = nullptr;
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](collect_slot, &holder, 1, &ctx);
    roots_head = head;
    for (Word i : slots)
        if (i >= 0 && i < WS_REGFILE_BYTES / 8) r[i] = rev(r[i]);
    for (int k = 0; k < REG_COUNT; k++) r[4 + 3 * k] = rev(r[4 + 3 * k]);
    for (Word i : {(Word)41, root + 35, root + 36}) r[i] = rev(r[i]);
    r[45] = bits_of_bytes(r[45]);
}

std::set<int64_t> foreign_frame_lines(const int64_t *h, int64_t words) {
    std::set<Word> lines;
    for (Word i = 0; i < words; i += ws_block_words(h + i)) {
        const Word *p = h + i;
        if (p[0] < 0 && -p[0] > 7 && ws_kind(p) == BK_RECORD && ((p[2] >> 12) & 15) == 3 &&
            (uint64_t)p[7] >= (uint64_t)SMALL_CODE_LIMIT)
            lines.insert(p[7]);
    }
    return lines;
}

std::string image_foreign(const std::string &image) {
    foreign_writer_fault.clear();
    uint64_t base, heap_bytes;
    memcpy(&base, &image[8], 8);
    memcpy(&heap_bytes, &image[16], 8);
    Word words = (Word)((heap_bytes - 8) / 8);
    std::vector<Word> h((size_t)words);
    memcpy(h.data(), image.data() + HEAP_AT, (size_t)words * 8);
    std::set<Word> lines = foreign_frame_lines(h.data(), words);
    std::string b = image;
    b[7] = (char)((uint8_t)b[7] ^ 0x80);
    std::vector<Word> regs(WS_REGFILE_BYTES / 8);
    memcpy(regs.data(), image.data() + REGFILE_AT, WS_REGFILE_BYTES);
    foreign_register_file(regs.data());
    memcpy(&b[REGFILE_AT], regs.data(), WS_REGFILE_BYTES);
    for (Word i = 0; i < words;) {
        Word *p = h.data() + i;
        Word n = p[0] < 0 ? -p[0] : p[0];
        if (n == 0) break;
        if (p[0] > 0) {
            p[0] = rev(p[0]);
        } else {
            std::string fault = foreign_block(p, lines.count((Word)base + 8 * i) != 0, 0);
            if (!fault.empty()) {
                foreign_writer_fault = fault;
                return std::string();
            }
        }
        i += n;
    }
    memcpy(&b[HEAP_AT], h.data(), (size_t)words * 8);
    return b;
}
