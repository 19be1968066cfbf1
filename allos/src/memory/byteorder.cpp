// Byte-order swapping of stored blocks.
#include "memory/byteorder.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "err.h"
#include "memory/memarea.h"
#include "memory/regs.h"

// ---- Bytes and bits ----

void swap_bytes16(void *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    memcpy(p, &v, 2);
}

void swap_bytes32(void *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    memcpy(p, &v, 4);
}

void swap_bytes64(void *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    memcpy(p, &v, 8);
}

void swap_run(void *p, size_t n) {
    uint8_t *b = static_cast<uint8_t *>(p);
    for (; n >= 8; n -= 8, b += 8) swap_bytes64(b);
    if (n >= 4) {
        swap_bytes32(b);
        b += 4;
        n -= 4;
    }
    if (n >= 2) swap_bytes16(b);
}

uint64_t bits_reverse64(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return __builtin_bswap64(v);
}

// Each byte keeps its place and has its bits reversed: the flag bytes the other platform packs.
static void reverse_bits_of_bytes(Word *w) {
    *w = (Word)__builtin_bswap64(bits_reverse64((uint64_t)*w));
}

// ---- Type words ----

// A field list: widths from bit 0 upward, negative for unused bits; 0 ends it.
struct FieldList {
    int8_t widths[16];
};

// By kind; kinds 4, 11 and 12 have none.
static const FieldList FieldListTable[16] = {
    {{4, 4, 8, 16}},                            // 0 register context
    {{4, 6, 1, 1, 4, 8, 1, 2, 1, 1, 1, 1, 1}},  // 1 symbol entry
    {{4, 12, 12, 4}},                           // 2 name vector
    {{4, 16, 1, 1, 2, 2, 1, 1, 4}},             // 3 function body
    {{}},                                       // 4
    {{4, 8, 4, 1, 1, -10, 4}},                  // 5 record
    {{4, 16, 4, 4, 4}},                         // 6 external function or code
    {{4, 4, 4, 1, 1, 1, 1, -16}},               // 7 nested array
    {{4, 4, -24}},                              // 8 external object
    {{4, -3, 1, -16, 4, 4}},                    // 9 function node
    {{4, 12, 8, -8}},                           // 10 indirect value
    {{}},                                       // 11
    {{}},                                       // 12
    {{4, 4, 1, 1, -2, 4, 16}},                  // 13 table
    {{4, 12, 1, 7, -8}},                        // 14 raw data
    {{4, 4, 4, 1, 1, 1, 1, -16}},               // 15 simple array
};

// F's fields, taken from the top down, placed from bit 0 up.
static uint32_t rebuild_fields(uint32_t f, std::initializer_list<int> widths) {
    uint32_t native = 0;
    int top = 32, bottom = 0;
    for (int w : widths) {
        int n = w < 0 ? -w : w;
        top -= n;
        if (w > 0) native |= ((f >> top) & ((1u << n) - 1)) << bottom;
        bottom += n;
    }
    return native;
}

static uint32_t rebuild_list(uint32_t f, const FieldList &list) {
    uint32_t native = 0;
    int top = 32, bottom = 0;
    for (int8_t w : list.widths) {
        if (w == 0) break;
        int n = w < 0 ? -w : w;
        top -= n;
        if (w > 0) native |= ((f >> top) & (n == 32 ? ~0u : (1u << n) - 1)) << bottom;
        bottom += n;
    }
    return native;
}

static uint32_t stored_f(const void *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

static bool has_rule(int kind) { return FieldListTable[kind].widths[0] != 0; }

Word swap_type_word(const Word *stored, Word words, int *status) {
    *status = SWAP_OK;
    uint32_t f = stored_f(stored);
    int kind = (int)(f >> 28);
    if (!has_rule(kind)) {
        *status = SWAP_REFUSED;
        return 0;
    }
    uint32_t native = rebuild_list(f, FieldListTable[kind]);
    if (kind == BK_FNBODY) {
        uint32_t sub = f & 15;
        if (sub == 0) {
            // The older layout: kind, a, b (11 bits), c, d (2), e (2), f, 6 unused, sub-kind.
            uint32_t a = (f >> 27) & 1, b = (f >> 16) & 0x7FF, c = (f >> 15) & 1;
            uint32_t d = (f >> 13) & 3, e = (f >> 11) & 3, g = (f >> 10) & 1;
            native = (f >> 28) | b << 4 | a << 20 | c << 21 | d << 22 | e << 24 | g << 26 | 1u << 28;
        } else if (sub >= 5) {
            native = 0;
        } else if (sub == 1 && words == 10) {
            native = (native & 0x0FFFFFFF) | 2u << 28;
        }
    } else if (kind == BK_CODE) {
        uint32_t sub = native >> 28;
        if (sub == 0) *status = SWAP_REFUSED;  // the older layout has no rule
        else if (sub != 1) native = 0;
    }
    return (Word)native;
}

// ---- Arrays ----

static const int8_t ItemSwapTable[16] = {
    // by element type: the unit reversed (0: bytes left alone); decimals are 16
    0, 0, 0, 2, 4, 8, 0, 0, 2, 4, 8, 0, 16, 8, 0, 0,
};

void swap_array_data(Word *p) {
    int unit = ItemSwapTable[ws_elem_type(p)];
    if (!unit) return;
    Word n = ws_array_count(p);
    if (ws_elem_type(p) == ET_COMPLEX) n *= 2;  // two doubles each
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (Word i = 0; i < n; i++, d += unit) {
        switch (unit) {
        case 2: swap_bytes16(d); break;
        case 4: swap_bytes32(d); break;
        case 8: swap_bytes64(d); break;
        default: {  // a decimal's 16 bytes end for end
            uint64_t lo, hi;
            memcpy(&lo, d, 8);
            memcpy(&hi, d + 8, 8);
            lo = __builtin_bswap64(lo);
            hi = __builtin_bswap64(hi);
            memcpy(d, &hi, 8);
            memcpy(d + 8, &lo, 8);
        }
        }
    }
}

// The data bytes an array of count items of type occupies, or -1 beyond any block.
static Word data_bytes(int type, Word count) {
    if (count < 0 || count > ((Word)1 << 56)) return -1;
    return ((count << ElementTypeInfoTable[type].log2_bits) + 7) / 8;
}

int swap_array(Word *p, Word words) {
    int rank = ws_rank(p);
    if (3 + rank > words) return SWAP_REFUSED;
    Word count = 1;
    for (int i = 0; i < rank; i++) {
        swap_bytes64(p + 3 + i);
        Word s = p[3 + i];
        if (s < 0 || (s && count > ((Word)1 << 56) / s)) return SWAP_REFUSED;
        count *= s;
    }
    int type = ws_elem_type(p);
    if (type >= ET_COUNT) return SWAP_REFUSED;
    Word items = ws_kind(p) == BK_NESTED && count == 0 ? 1 : count;  // the prototype
    Word bytes = data_bytes(type, items);
    if (bytes < 0 || bytes > (words - 3 - rank) * 8) return SWAP_REFUSED;
    swap_array_data(p);
    return SWAP_OK;
}

// ---- Tokenised lines ----

const uint8_t TOKEN_TAIL = 102;

void swap_token_tails(Word *block, Word words, Word last) {
    uint8_t *b = reinterpret_cast<uint8_t *>(block);
    const Word first = 3 * 8, end = words * 8;
    while (last >= first + 2 && last < end && b[last] == TOKEN_TAIL) {
        swap_bytes16(b + last - 2);
        uint16_t length;
        memcpy(&length, b + last - 2, 2);
        last -= (Word)length + 3;
    }
}

// ---- Bodies by kind ----

struct SwapState {
    Word *block;
    Word words;
    int status;
};

static void reverse_words(SwapState &s, Word from, Word to) {
    for (Word w = from; w < to && w < s.words; w++) swap_bytes64(s.block + w);
}

// The words of a kind-5 record after its value slots, by subtype. A dfn frame of an image
// (subtype 20) is held in our layout: word s + 7 is a number (the depth from which its call hid
// names) and the three words after the flags word s + 11 are the caller's flag bytes.
static int swap_frame_tail(Word *p, Word words, bool image);

int swap_xfer_frame_tail(Word *p, Word words) { return swap_frame_tail(p, words, false); }

static int swap_frame_tail(Word *p, Word words, bool image) {
    Word slots = p[4];
    if (slots < 0 || 5 + slots > words) return SWAP_REFUSED;
    int subtype = (int)((p[2] >> 4) & 0xFF);
    Word after = 5 + slots;
    if (subtype == 8) return SWAP_OK;
    for (Word w = after; w < words; w++) swap_bytes64(p + w);
    // A flag word keeps one flag: the top bit of its F, now alone in bit 0.
    auto flag_word = [&](Word w) {
        if (w < words) {
            swap_bytes64(p + w);
            p[w] = (Word)(stored_f(p + w) >> 31);
        }
    };
    if (subtype == 6) flag_word(slots + 6);
    else if (subtype == 9) flag_word(slots + 5);
    else if (subtype == 20) {
        Word w7 = slots + 7, w11 = slots + 11;
        if (!image && w7 < words && p[w7]) {
            swap_bytes64(p + w7);
            reverse_bits_of_bytes(p + w7);
        }
        if (w11 < words) {
            swap_bytes64(p + w11);
            p[w11] = (Word)rebuild_fields(stored_f(p + w11),
                                          {8, 8, 2, 2, 1, 1, 1, 1, 1, 1, -2, 1, 1, 1, -1});
        }
        for (Word w = w11 + 1; image && w < w11 + 4 && w < words; w++) {
            swap_bytes64(p + w);
            reverse_bits_of_bytes(p + w);
        }
    }
    return SWAP_OK;
}

static void swap_record(SwapState &s) {
    Word *p = s.block;
    int cls = (int)((p[2] >> 12) & 15);
    switch (cls) {
    case 0: case 1: case 4: case 7:
        reverse_words(s, 3, s.words);
        break;
    case 6: {
        // A statement-list frame holds 32-bit numbers from word 4 on (the count, then the
        // offsets), two to a word: each turns in its own width, or the pairs would change places.
        reverse_words(s, 3, 4);
        uint8_t *b = reinterpret_cast<uint8_t *>(p + 4);
        for (Word i = 0; i < 2 * (s.words - 4); i++) swap_bytes32(b + 4 * i);
        break;
    }
    case 2:
    case 3: {
        // The caller's 24 interpreter flag bytes (a context frame's words 9-11, a function
        // frame's words 20-22) keep their order, the bits of each byte turned, as in the
        // register file's word 45; every other word is a number or a pointer.
        Word flags = cls == 2 ? 9 : 20;
        reverse_words(s, 3, s.words);
        for (Word w = flags; w < flags + 3 && w < s.words; w++) {
            swap_bytes64(p + w);
            reverse_bits_of_bytes(p + w);
        }
        break;
    }
    case 5:
    case 9: {
        if (s.words < 5) {
            s.status = SWAP_REFUSED;
            return;
        }
        reverse_words(s, 3, 5);
        Word slots = p[4];
        if (slots < 0 || 5 + slots > s.words) {
            s.status = SWAP_REFUSED;
            return;
        }
        reverse_words(s, 5, 5 + slots);
        if (cls == 5) s.status = swap_frame_tail(p, s.words, true);
        break;
    }
    default:  // classes 8 and 10-15 have no rule
        s.status = SWAP_REFUSED;
    }
}

static void swap_symbol(SwapState &s) {
    Word *p = s.block;
    if (s.words == 6 || !(p[2] & (1 << 27))) return;
    char16_t *name = reinterpret_cast<char16_t *>(p + 7);
    Word units = (s.words - 7) * 4;
    for (Word i = 0; i < units; i++) {
        swap_bytes16(name + i);
        if (name[i] == 0) break;
    }
}

// A table head of our layout: 8 words, flags for a 16-bit name and an owner word, the name
// U+FFFF at word 7 (the same in either byte order). Its word 5 is a value slot, never the name
// of a short entry, whatever its bytes.
static const Word SYM_WIDE_OWNED = 0x88000000;  // flag bits 27 and 31

static bool long_table_head(const Word *p, Word words, Word type) {
    const uint8_t name[4] = {0xFF, 0xFF, 0, 0};
    return words == 8 && (type & SYM_WIDE_OWNED) == SYM_WIDE_OWNED && memcmp(p + 7, name, 4) == 0;
}

// A short symbol entry with word 4 zero gets only its kind (and, 8 words long, bit 31 from bit
// 0 of F); answers whether it was one.
static bool short_symbol(Word *p, Word words, uint32_t f) {
    if (words < 6 || p[4] != 0 || long_table_head(p, words, p[2])) return false;
    auto has_255 = [&](Word w) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(p + w);
        for (int i = 0; i < 8; i += 2)
            if (b[i] == 0 && b[i + 1] == 255) return true;  // 255 stored high byte first
        return false;
    };
    bool is_short = (words == 6 && p[5] == 0) || (words == 7 && has_255(5)) ||
                    (words == 8 && (has_255(5) || has_255(7)));
    if (!is_short) return false;
    p[2] = (Word)(f >> 28) | (words == 8 ? (Word)(f & 1) << 31 : 0);
    return true;
}

static void swap_indirect(SwapState &s) {
    Word *p = s.block;
    int subtype = (int)((p[2] >> 4) & 0xFFF);
    auto word = [&](Word w) { reverse_words(s, w, w + 1); };
    auto zero_from = [&](Word w) {
        for (; w < s.words; w++) p[w] = 0;
    };
    switch (subtype) {
    case 2: zero_from(7); break;
    case 3: zero_from(4); break;
    case 4: case 5: case 6: case 7: case 8: case 13: case 18: case 27: word(6); break;
    case 9: case 10: case 14: case 16: case 19: break;
    case 11: case 12: case 15: case 17: word(7); break;
    case 22: word(4); break;
    case 26: for (Word w : {4, 5, 6, 7, 13}) word(w); break;
    default: s.status = SWAP_REFUSED;  // 0, 1, 20, 21, 23-25 and above 27: no rule
    }
}

static void swap_table(SwapState &s) {
    Word *p = s.block;
    if (s.words < 4) {
        s.status = SWAP_REFUSED;
        return;
    }
    uint8_t *w3 = reinterpret_cast<uint8_t *>(p + 3);
    swap_bytes16(w3);
    swap_bytes16(w3 + 2);
    uint16_t records;
    memcpy(&records, w3, 2);
    int sub = (int)((p[2] >> 12) & 15);
    int size = sub == 1 || sub == 2 || sub == 4 ? 48 : sub == 0 || sub == 3 ? 40 : 0;
    if (!size) return;
    if (4 * 8 + (Word)records * size > s.words * 8) {
        s.status = SWAP_REFUSED;
        return;
    }
    uint8_t *r = reinterpret_cast<uint8_t *>(p + 4);
    for (uint16_t i = 0; i < records; i++, r += size) {
        size_t at = 0;
        if (sub == 0) {
            for (; at < 12; at += 2) swap_bytes16(r + at);
            at += 4;  // unchanged
        } else {
            for (; at < 24; at += 4) swap_bytes32(r + at);
        }
        uint32_t native = rebuild_fields(stored_f(r + at), {4, 10, 18});
        memcpy(r + at, &native, 4);
        memset(r + at + 4, 0, 4);
    }
}

static void swap_line_entries(SwapState &s) { s.status = swap_xfer_line_table(s.block, s.words); }

int swap_xfer_line_table(Word *p, Word words) {
    Word entries = (p[2] >> 4) & 0xFFF;
    if (3 * 8 + entries * 4 > words * 8) return SWAP_REFUSED;
    uint8_t *table = reinterpret_cast<uint8_t *>(p + 3);
    for (Word i = entries - 1; i >= 0; i--) {
        uint8_t *e = table + 4 * i;
        uint32_t native = rebuild_fields(stored_f(e), {1, 1, 1, 1, 4, 8, 16});
        memcpy(e, &native, 4);
        swap_token_tails(p, words, (Word)(native >> 16));
    }
    return SWAP_OK;
}

// Word 41 and RootTable slots 35 and 36 are plain numbers; word 45 packs the flag bytes.
static void swap_regctx(SwapState &s) {
    const Word root_table = offsetof(RegContext, root_table) / 8;
    for (Word w : {(Word)41, root_table + 35, root_table + 36}) reverse_words(s, w, w + 1);
    if (45 < s.words) reverse_bits_of_bytes(s.block + 45);
}

static void swap_nothing(SwapState &) {}

// Nothing beyond the type word, but a code record of sub-kind 1 with a slot list counts its
// slots in word 8, which its walker reads: native first, and inside the block.
static void swap_code(SwapState &s) {
    Word *p = s.block;
    if (((p[2] >> 20) & 15) != 1 || ((p[2] >> 24) & 15) != 1) return;
    if (s.words < 9) {
        s.status = SWAP_REFUSED;
        return;
    }
    swap_bytes64(p + 8);
    if (p[8] < 0 || 9 + p[8] > s.words) s.status = SWAP_REFUSED;
}
static void swap_fnbody(SwapState &s) {
    if (s.block[2] & (1 << 21)) reverse_words(s, 7, 8);
}
static void swap_array_body(SwapState &s) { s.status = swap_array(s.block, s.words); }
static void swap_refused(SwapState &s) { s.status = SWAP_REFUSED; }

typedef void (*SwapBodyFn)(SwapState &s);
static const SwapBodyFn SwapBlockTable[16] = {
    swap_regctx, swap_symbol, swap_nothing, swap_fnbody,     swap_refused, swap_record,
    swap_code,    swap_array_body, swap_nothing, swap_nothing, swap_indirect, swap_refused,
    swap_refused, swap_table, swap_line_entries, swap_array_body,
};

// ---- Blocks of an image ----

struct SlotCheck {
    Word *block;
    Word words;
    bool outside;
};

static void reverse_slot(Word *slot, void *ctx) {
    SlotCheck *c = static_cast<SlotCheck *>(ctx);
    if (slot < c->block + 3 || slot >= c->block + c->words) c->outside = true;
    else swap_bytes64(slot);
}

int swap_image_block(Word *p, Word words_left) {
    if (words_left < 1) return SWAP_REFUSED;
    swap_bytes64(p);
    Word size = p[0];
    if (size >= 0) return size <= words_left ? SWAP_OK : SWAP_REFUSED;  // free, or the end
    Word words = -size;
    if (words < 3 || words > words_left) return SWAP_REFUSED;
    swap_bytes64(p + 1);
    uint32_t f = stored_f(p + 2);
    int kind = (int)(f >> 28);
    int status;
    Word type = swap_type_word(p + 2, words, &status);
    if (status) return status;
    p[2] = type;
    if (kind == BK_SYMBOL && short_symbol(p, words, f)) {
        status = SWAP_OK;
    } else {
        SwapState s = {p, words, SWAP_OK};
        SwapBlockTable[kind](s);
        if (s.status) return s.status;
    }
    // Kind 5 converted its own slots; the register context's walker works on the live one.
    if (kind == BK_RECORD || kind == BK_REGCTX) return SWAP_OK;
    SlotCheck check = {p, words, false};
    Word handle = ws_word(p);
    KindWalkers[kind](reverse_slot, &handle, 1, &check);
    return check.outside ? SWAP_REFUSED : SWAP_OK;
}

static void reverse_any_slot(Word *slot, void *) { swap_bytes64(slot); }

void swap_regctx_live() {
    SwapState s = {reinterpret_cast<Word *>(&reg_ctx), REG_CONTEXT_WORDS, SWAP_OK};
    swap_regctx(s);
    // Local roots belong to this process, not to the image.
    LocalRoot *head = roots_head;
    roots_head = nullptr;
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](reverse_any_slot, &holder, 1, nullptr);
    roots_head = head;
    for (RegSlot &r : reg_ctx.regs) swap_bytes64(&r.pos);
}

// A function frame is a record of class 3; word 7 holds the caller's line, a rank-1 vector of
// 8-bit characters whose last byte ends the token records.
static const int FRAME_CLASS_FN = 3;
static const Word FRAME_LINE_WORD = 7;

static bool holds_frame_line(const Word *p) {
    return p[0] < 0 && -p[0] > FRAME_LINE_WORD && ws_kind(p) == BK_RECORD &&
           ((p[2] >> 12) & 15) == FRAME_CLASS_FN && (uint64_t)p[FRAME_LINE_WORD] >= SMALL_CODE_LIMIT;
}

void swap_frame_lines(Word *start, Word words, Word base) {
    Word lines = 0;
    for (Word i = 0; i < words; i += start[i] < 0 ? -start[i] : start[i]) {
        if (holds_frame_line(start + i)) lines++;
    }
    if (lines == 0) return;
    Word *at = static_cast<Word *>(pm_alloc_zeroed((size_t)lines * 8));
    if (!at) return;
    Word k = 0;
    for (Word i = 0; i < words && k < lines; i += start[i] < 0 ? -start[i] : start[i]) {
        if (holds_frame_line(start + i)) at[k++] = (start[i + FRAME_LINE_WORD] - base) / 8;
    }
    std::sort(at, at + k);
    for (Word j = 0; j < k; j++) {
        if (j > 0 && at[j] == at[j - 1]) continue;
        Word *line = start + at[j];
        if (ws_kind(line) != BK_SIMPLE || ws_elem_type(line) != ET_CHAR8 || ws_rank(line) != 1) continue;
        Word data = reinterpret_cast<uint8_t *>(ws_array_data(line)) - reinterpret_cast<uint8_t *>(line);
        swap_token_tails(line, -line[0], data + line[3] - 1);
    }
    pm_free(at);
}

// ---- Transfer streams ----

void swap_xfer_words(Word *p, Word n) {
    for (Word i = 0; i < n; i++) swap_bytes64(p + i);
}

void swap_xfer_length(Word *p) { swap_bytes64(p); }

void swap_xfer_header(Word *p) {
    int status;
    Word type = swap_type_word(p + 2, 0, &status);
    if (status) err_raise(EN_DOMAIN, 0, 0, "swap", 1);
    p[2] = type;
}

void swap_xfer_char16(Word *p) {
    if (ws_kind(p) != BK_SIMPLE || ws_elem_type(p) != ET_CHAR16) return;
    swap_array_data(p);
}

void swap_xfer_array_data(Word *p) { swap_array_data(p); }
