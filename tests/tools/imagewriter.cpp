// The test writer of workspace images of other versions (see imagewriter.h).
#include "imagewriter.h"

#include <cstring>
#include <set>

#include "core/dfn/dfn.h"
#include "core/si.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"
#include "wsimage/image.h"
#include "wsimage/upgrade.h"

namespace {

const size_t REGFILE_AT = WS_HEADER_BYTES, HEAP_AT = WS_HEADER_BYTES + WS_REGFILE_BYTES;

uint64_t le(const std::string &b, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint64_t)(uint8_t)b[at + i] << (8 * i);
    return v;
}

void put_le(std::string &b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; i++) b[at + i] = (char)(v >> (8 * i));
}

// An 8-byte word of the heap or register file in the image's byte order.
uint64_t image_word(const std::string &b, size_t at, bool swapped) {
    uint64_t v = le(b, at);
    return swapped ? __builtin_bswap64(v) : v;
}

void put_image_word(std::string &b, size_t at, uint64_t v, bool swapped) {
    put_le(b, at, swapped ? __builtin_bswap64(v) : v);
}

// The 32-bit type word of a symbol entry in this layout, whatever the image's order: the other
// order holds its fields from the top of F (stored high byte first) down, bit k of ours in
// bit 31 - k of F for the bits from 27 up.
uint32_t symbol_flags(const std::string &b, size_t at, bool swapped) {
    if (!swapped) return (uint32_t)le(b, at);
    uint32_t f = (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 |
                 (uint32_t)(uint8_t)b[at + 2] << 8 | (uint8_t)b[at + 3];
    uint32_t t = f >> 28;
    for (int k = 27; k < 32; k++) t |= ((f >> (31 - k)) & 1) << k;
    return t;
}

// Bit 30 of the named symbol entries but the unbound table heads, as the 0x0B0C step takes it.
void invert_symbol_bit30(std::string &b, bool swapped) {
    size_t end = HEAP_AT + le(b, 16) - 8;
    for (size_t at = HEAP_AT; at < end;) {
        int64_t s = (int64_t)image_word(b, at, swapped);
        size_t words = (size_t)(s < 0 ? -s : s);
        if (words == 0) break;
        uint32_t type = symbol_flags(b, at + 16, swapped);
        if (s < 0 && (type & 15) == BK_SYMBOL && words > 6) {
            size_t name = at + 8 * ((type & SYMF_OWNED) ? 7 : 6);
            bool head = le(b, at + 8 * SYM_RIGHT) == 0 && (type & SYMF_WIDE) && (uint8_t)b[name] == 0xFF &&
                        (uint8_t)b[name + 1] == 0xFF;
            if (!head && swapped) b[at + 19] = (char)((uint8_t)b[at + 19] ^ (1 << (31 - 30)));
            else if (!head) put_le(b, at + 16, le(b, at + 16) ^ SYMF_ATTR30);
        }
        at += 8 * words;
    }
}

uint32_t narrow_word(uint32_t v, bool swapped) { return swapped ? __builtin_bswap32(v) : v; }

// A narrow image (image_narrow's) with the short header: 4-byte base, -T and R in 4-byte words,
// in the image's byte order.
std::string narrow_of_version(const std::string &b, bool swapped) {
    const size_t narrow_heap_at = WS_HEADER_BYTES + WS_NARROW_REGFILE_BYTES;
    uint64_t base = le(b, 8), heap = le(b, 16), regfile = le(b, 24);
    std::string regs = b.substr(REGFILE_AT, regfile);
    uint32_t r = (uint32_t)(regfile / 4), minus_t = (uint32_t)-(r + heap / 4), slot16;
    uint32_t base32 = narrow_word((uint32_t)base, swapped);
    minus_t = narrow_word(minus_t, swapped);
    r = narrow_word(r, swapped);
    memcpy(&regs[0], &minus_t, 4);
    memcpy(&regs[4], &r, 4);
    memcpy(&slot16, &regs[4 * (47 + 16)], 4);
    std::string out = b.substr(0, 8) + std::string(reinterpret_cast<const char *>(&base32), 4) + regs +
                      b.substr(narrow_heap_at, heap);
    if (slot16) out += std::string(4, '\0');
    return out + b.substr(narrow_heap_at + heap);
}

}  // namespace

std::string image_of_version(const std::string &image, uint16_t version) {
    std::string b = image;
    b[2] = (char)(version >> 8);
    b[3] = (char)version;
    bool narrow = (((uint8_t)b[7] ^ 0xA4) & 0x20) != 0, swapped = (((uint8_t)b[7] ^ 0xA4) & 0x80) != 0;
    if (narrow) {
        // The symbol bit of 0x0B0C is not rewritten in 4-byte words: those versions are not made.
        if (ws_upgrade_runs_step(version, 0x0B0C)) return std::string();
        return version >= WS_VERSION_LONG_HEADER ? b : narrow_of_version(b, swapped);
    }
    if (ws_upgrade_runs_step(version, 0x0B0C)) invert_symbol_bit30(b, swapped);
    if (version >= WS_VERSION_LONG_HEADER) return b;
    uint64_t base = le(b, 8), heap = le(b, 16), regfile = le(b, 24);
    std::string regs = b.substr(REGFILE_AT, regfile);
    uint64_t r = regfile / 8, t = r + heap / 8;
    put_image_word(regs, 0, (uint64_t) - (int64_t)t, swapped);
    put_image_word(regs, 8, r, swapped);
    std::string out = b.substr(0, 8) + std::string(8, '\0') + regs + b.substr(HEAP_AT, heap);
    put_image_word(out, 8, base, swapped);
    if (le(regs, 8 * (47 + 16)) != 0) out += std::string(8, '\0');
    return out + b.substr(HEAP_AT + heap);
}

int heap_plain_trap_levels() {
    Word trap = ws_ptr(root_slot(RT_SYSNAMES))[3 + SVN_TRAP];
    int n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD || frame_class(p) != FC_LOCALS) continue;
        for (Word i = 0; i < p[4]; i++) {
            Word *t = p + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL] != trap || (uint64_t)t[LOCT_VALUE] < (uint64_t)SMALL_CODE_LIMIT) continue;
            Word *rec = ws_ptr(t[LOCT_VALUE]);
            if (ws_kind(rec) != BK_NESTED || ws_rank(rec) != 2) continue;
            Word table = ws_array_data(rec)[0];
            ws_add_ref(table);
            slot_release(&t[LOCT_VALUE]);
            t[LOCT_VALUE] = table;
            n++;
        }
    }
    return n;
}

int heap_old_dfn_blocks() {
    int n = 0;
    for (;;) {
        Word *cur = ws_walk_blocks_until([](Word *p, void *) -> Word * {
            bool hit = ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == DFN_TYPE &&
                       p[DFN_COUNT] == DFN_COUNT_WORD && ws_block_words(p) == DFN_WORDS && p[19] == 0;
            return hit ? nullptr : p;
        }, nullptr);
        if (!cur) return n;
        LocalRoot hold;
        ws_add_ref(ws_word(cur));
        roots_link(&hold, ws_word(cur));
        Word *old = ws_alloc_words(DFN_WORDS - 1);
        cur = ws_ptr(hold.value);
        roots_unlink(&hold);
        cur[1]--;
        memcpy(old + 1, cur + 1, 18 * 8);
        memcpy(old + 19, cur + 20, 10 * 8);
        old[DFN_COUNT] = DFN_COUNT_WORD - 1;
        ws_redirect_slots(ws_word(cur), ws_word(old));
        memset(cur + 3, 0, (DFN_WORDS - 3) * 8);
        ws_free_block(cur);
        n++;
    }
}

namespace {

// The classic position of code point c, or -1.
int classic_position(uint32_t c) {
    int p = avu_position_of(c);
    return AvuTable[p] == c ? p : -1;
}

uint32_t char_at(Word *p, Word i) {
    switch (ws_elem_type(p)) {
    case ET_CHAR8: return reinterpret_cast<uint8_t *>(ws_array_data(p))[i];
    case ET_CHAR16: return reinterpret_cast<char16_t *>(ws_array_data(p))[i];
    default: return reinterpret_cast<char32_t *>(ws_array_data(p))[i];
    }
}

bool is_token_line(Word v) {
    return (uint64_t)v >= (uint64_t)SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SIMPLE &&
           ws_elem_type(ws_ptr(v)) == ET_CHAR8;
}

void set_type(Word *p, int type) { p[2] = (p[2] & ~((Word)15 << 8)) | (Word)type << 8; }

const char *const Hidden[] = {" NetUsingHandle", " NetSavedType", " FULLNAME"};

}  // namespace

void heap_classic() {
    std::set<Word *> lines;
    if (is_token_line(reg_ctx.regs[REG_LINE].value)) lines.insert(ws_ptr(reg_ctx.regs[REG_LINE].value));
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD) continue;
        if ((p[2] & 0xFFFF) == DFN_TYPE && is_token_line(p[5])) lines.insert(ws_ptr(p[5]));
        if (frame_class(p) == FC_FN && ws_block_words(p) > 7 && is_token_line(p[7])) lines.insert(ws_ptr(p[7]));
    }
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        if (lines.count(p)) {
            set_type(p, ET_CHARAV);
            continue;
        }
        if (ws_kind(p) == BK_SIMPLE && (p[2] & TF_KEEP_TYPE) == 0 &&
            (ws_elem_type(p) == ET_CHAR8 || ws_elem_type(p) == ET_CHAR16 || ws_elem_type(p) == ET_CHAR32)) {
            Word n = ws_array_count(p);
            bool all = true;
            for (Word i = 0; i < n && all; i++) all = classic_position(char_at(p, i)) >= 0;
            if (!all) continue;
            std::string bytes;
            for (Word i = 0; i < n; i++) bytes += (char)classic_position(char_at(p, i));
            memcpy(ws_array_data(p), bytes.data(), bytes.size());
            set_type(p, ET_CHARAV);
            p[2] &= ~TF_SQUEEZED;
            ws_trim_array(p);
            continue;
        }
        if (ws_kind(p) != BK_SYMBOL || ws_block_words(p) == 6 || !(p[2] & SYMF_WIDE)) continue;
        char16_t *w = static_cast<char16_t *>(sym_name(p));
        uint8_t *b = static_cast<uint8_t *>(sym_name(p));
        if (w[0] == 0xFFFF) {
            b[0] = 0xFF;
            b[1] = 0;
            p[2] &= ~SYMF_WIDE;
            continue;
        }
        std::u16string name(w);
        std::string out;
        for (const char *h : Hidden)
            if (name == std::u16string(h, h + strlen(h))) out = h;
        if (out.empty()) {
            bool all = true;
            for (char16_t c : name) {
                int pos = classic_position(c);
                if (pos <= 0) all = false;
                out += (char)pos;
            }
            if (!all) continue;
        }
        memcpy(b, out.c_str(), out.size() + 1);
        p[2] &= ~SYMF_WIDE;
    }
}

std::string image_classic(const std::string &image) {
    std::string b = image;
    b[7] = (char)((uint8_t)b[7] ^ 0x04);
    return b;
}

// The workspace of the round trips: every element type, namespaces, a dfn, defined functions
// and a suspended one.
const std::vector<std::u16string> ImageRoundTripSetup = {
    u"b←1 0 1 1 0 1",
    u"i←¯5 1000 100000 4000000000",
    u"d←1.5 ¯2.25",
    u"z←0J1 2J¯3",
    u"c←'abc' '⍺⍵' (⎕UCS 128512 65)",
    u"n←(1 2)'ab'(⊂3 4)",
    u"⎕FR←1287",
    u"dec←1.1 2.2",
    u"⎕FR←645",
    u"⎕FX 'r←f x' 'r←x+1'",
    u"g←{⍵×2}",
    u"ns←⎕NS ''",
    u"ns.⎕IO←0",
    u"ns.v←⍳3",
    u"ns.ns2←⎕NS ''",
    u"ns.ns2.w←'deep'",
    u"⎕FX 'h' 'x←1' '1÷0' 'x←x+1'",
    u"h",
};
const std::vector<std::u16string> ImageRoundTripProbe = {
    u"b", u"i", u"d", u"z", u"⎕UCS¨c", u"n", u"dec", u"f 3", u"g 4", u"ns.⎕IO", u"ns.v",
    u"ns.ns2.w", u"⎕IO", u"⎕FR", u"⎕LC", u"⎕NL 9",
};

const std::vector<std::u16string> ClassicRoundTripSetup = {
    u"apple←'hello'", u"m←2 3⍴'abcdef'", u"s←'x'", u"e←''", u"ns←⎕NS ''",
    u"ns.v←'in ns'", u"g←{⍵,⍵}", u"⎕FX 'r←f x' 'r←x' 'r←x÷0'", u"f 1",
};
const std::vector<std::u16string> ClassicRoundTripProbe = {
    u"apple", u"m", u"⍴m", u"s", u"⍴s", u"⍴e", u"ns.v", u"g 'x'", u"⎕LC", u"⎕NL 2 3 9",
};
