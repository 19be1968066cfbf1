// The line scanner: the character classifier, the name routines and scan_line.
//
// How a line is scanned: the source in Rarg is read as char32 by index (never past its last
// item); every token is written at once into the char8 vector in the current-line register,
// which doubles when a token does not fit. Names go to the symbol table, texts and numeric
// literals to the interned-array tree, and either becomes an entry of LocalNames that the token
// refers to by index. Anything that allocates may move the source, the line and the entries,
// so positions are kept as indices and pointers are fetched again after every such call.
#include "core/tokens/scan.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bytecode/idioms.h"
#include "char_macros.h"
#include "core/tokens/keywords.h"
#include "core/tokens/tokens.h"
#include "decimal/numtext.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"

// ---- Character classes ----

struct ScanGlyph {
    char16_t c;
    uint8_t cls;
};

// The characters that are not names, digits or invalid.
static const ScanGlyph ScanGlyphTable[] = {
    {u'+', 2}, {u'-', 3}, {u'×', 4}, {u'÷', 5}, {u'⌈', 6}, {u'⌊', 7}, {u'*', 8}, {u'⍟', 9},
    {u'|', 10}, {u'∣', 10}, {u'!', 11}, {u'○', 12}, {u'~', 14}, {u'∨', 15}, {u'^', 16},
    {u'∧', 16}, {u'⍱', 17}, {u'⍲', 18}, {u'<', 19}, {u'≤', 20}, {u'=', 21}, {u'≥', 22},
    {u'>', 23}, {u'≠', 24}, {u'≡', 30}, {u'≢', 31}, {u'⍴', 32}, {u',', 33}, {u'⍪', 34},
    {u'⍳', 35}, {u'↑', 36}, {u'↓', 37}, {u'?', 38}, {u'⍒', 39}, {u'⍋', 40}, {u'⍉', 41},
    {u'⌽', 42}, {u'⊖', 43}, {u'∊', 44}, {u'⊥', 45}, {u'⊤', 46}, {u'⍎', 47}, {u'⍕', 48},
    {u'⌹', 49}, {u'⊂', 50}, {u'⊃', 51}, {u'∪', 52}, {u'∩', 53}, {u'⍷', 54}, {u'⌷', 55},
    {u'∘', 56}, {u'→', 57}, {u'⍞', 60}, {u'/', 64}, {u'⌿', 65}, {u'\\', 66}, {u'⍀', 67},
    {u'¨', 71}, {u'⍣', 72}, {u'&', 73}, {u'⍨', 74}, {u'⌶', 75}, {u'⊆', 79}, {u'⊣', 82},
    {u'⊢', 83}, {u'⍠', 84}, {u'⍤', 85}, {u'⌸', 89}, {u'⌺', 91}, {u'⍸', 92}, {u'@', 93},
    {u';', 100}, {u'⍬', 107},
    {u'\'', SC_QUOTE}, {u'⎕', SC_QUAD}, {u'_', SC_NAME}, {u'∆', SC_NAME}, {u'⍙', SC_NAME},
    {u'þ', SC_NAME}, {u':', SC_COLON}, {u'¯', SC_HIGH_MINUS}, {u'∇', SC_SELF}, {u'⍺', SC_SELF},
    {u'⍵', SC_SELF}, {u'⍝', SC_LAMP}, {u'⋄', SC_DIAMOND}, {u'.', SC_DOT}, {u'#', SC_HASH},
    {u'←', SC_ASSIGN}, {u'{', SC_LBRACE}, {u'}', SC_RBRACE}, {u'(', SC_BRACKET},
    {u')', SC_BRACKET}, {u'[', SC_BRACKET}, {u']', SC_BRACKET},
};

// One byte per code point of the basic plane, built on first use.
struct ScanClassMap {
    uint8_t cls[0x10000];
};

static ScanClassMap scan_class_build() {
    ScanClassMap m;
    memset(m.cls, SC_INVALID, sizeof m.cls);
    for (unsigned c = '0'; c <= '9'; c++) m.cls[c] = SC_DIGIT;
    for (unsigned c = 'A'; c <= 'Z'; c++) m.cls[c] = m.cls[c + 32] = SC_NAME;
    for (unsigned c = 0x24B6; c <= 0x24CF; c++) m.cls[c] = SC_NAME;  // circled letters
    for (unsigned c = 0xC0; c <= 0xFC; c++)
        if (c != 0xD7 && c != 0xF7 && c != 0xDE) m.cls[c] = SC_NAME;
    for (const ScanGlyph &g : ScanGlyphTable) m.cls[g.c] = g.cls;
    return m;
}

static const ScanClassMap &scan_class_map() {
    static const ScanClassMap map = scan_class_build();
    return map;
}

uint8_t scan_char_class(uint32_t c) {
    return c < 0x10000 ? scan_class_map().cls[c] : (uint8_t)SC_INVALID;
}

int scan_blanks_before;

static bool scan_is_blank(uint32_t c) { return c == ' ' || c == '\t'; }

int scan_count_blanks(const char32_t *text) {
    int n = 0;
    while (scan_is_blank(text[n])) n++;
    scan_blanks_before = n;
    return n;
}

template <class C> static Word name_length(const C *s, Word limit) {
    const ScanClassMap &m = scan_class_map();
    Word n = 0;
    for (; limit < 0 || n < limit; n++) {
        uint32_t c = s[n];
        uint8_t k = c < 0x10000 ? m.cls[c] : (uint8_t)SC_INVALID;
        if (k != SC_NAME && (n == 0 || k != SC_DIGIT)) break;
    }
    return n;
}

Word scan_name_length(const void *chars, int type, Word limit) {
    switch (type) {
    case ET_CHARAV:
    case ET_CHAR8: return name_length(static_cast<const uint8_t *>(chars), limit);
    case ET_CHAR16: return name_length(static_cast<const char16_t *>(chars), limit);
    case ET_CHAR32: return name_length(static_cast<const char32_t *>(chars), limit);
    default: return 0;
    }
}

// The code point at index i of a text of 1-, 2- or 4-byte characters.
static uint32_t char_of(const void *chars, int type, Word i) {
    switch (type) {
    case ET_CHAR16: return static_cast<const char16_t *>(chars)[i];
    case ET_CHAR32: return static_cast<const char32_t *>(chars)[i];
    default: return static_cast<const uint8_t *>(chars)[i];
    }
}

static const void *char_ptr(const void *chars, int type, Word i) {
    int size = type == ET_CHAR32 ? 4 : type == ET_CHAR16 ? 2 : 1;
    return static_cast<const uint8_t *>(chars) + i * size;
}

Word scan_dotted_name(const void *chars, Word count, int type, ScanDottedFn fn, void *user) {
    if (type != ET_CHARAV && type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32) return 0;
    const void *base = chars;
    Word left = count;
    Word total = 0;
    for (;;) {
        Word len;
        int kind;
        uint32_t c0 = left > 0 ? char_of(base, type, 0) : 0;
        if (c0 == '#') {
            bool parent = left > 1 && char_of(base, type, 1) == '#';
            len = parent ? 2 : 1;
            kind = parent ? SDN_PARENT : SDN_ROOT;
        } else if (c0 == U'⎕') {
            len = 1 + scan_name_length(char_ptr(base, type, 1), type, left - 1);
            static const char32_t se[] = {U'⎕', 'S', 'E'};
            bool is_se = len == 3;
            for (Word i = 0; is_se && i < 3; i++) is_se = char_of(base, type, i) == se[i];
            if (!is_se) return 0;
            kind = SDN_SESSION;
        } else {
            len = scan_name_length(base, type, left);
            if (len == 0) return 0;
            kind = SDN_INNER;
        }
        bool dot = len < left && char_of(base, type, len) == '.';
        if (!dot) {
            // #, ## and ⎕SE must be followed by a dot and more.
            if (kind != SDN_INNER) return 0;
            fn(base, len, type, SDN_LAST, user);
            return total + len;
        }
        if (len + 1 >= left) return 0;  // a dot with nothing after it
        const void *next = fn(base, len, type, kind, user);
        const void *after = char_ptr(base, type, len + 1);
        if (!next) next = after;
        Word used = ((const uint8_t *)next - (const uint8_t *)base) /
                    (type == ET_CHAR32 ? 4 : type == ET_CHAR16 ? 2 : 1);
        if (used <= 0 || used > left) return 0;
        total += used;
        left -= used;
        base = next;
    }
}

// ---- Scanner state ----

const int SCAN_FIRST_ITEMS = 128;  // items of a new line: header and 112 token bytes
const int SCAN_MAX_PARENS = 256;
const Word SCAN_U16_MAX = 65535;
const int SCAN_NAME_MAX = SYSNAME_MAX_LENGTH + 1;  // system names and keywords are shorter

// One open parenthesis: what a namespace dot after its ) must know and what it restores.
struct ScanParen {
    Word at;            // token offset of the (
    Word group_start;   // start of the dotted name in progress outside
    Word component;     // start of its current component
    bool pending_dot;
};

struct ScanState {
    Word n;              // source characters
    Word i;              // index of the next source character
    const char32_t *src; // the source: fetched again after every allocation
    Word pos;            // token bytes written (the token offset of the next byte)
    Word cap;            // token bytes the line block holds
    TokenLineHeader hdr;
    uint32_t *usage;     // brace-usage words by depth
    Word stmt_start;     // token offset of the current statement
    Word tok_start;      // token offset of the token being written
    Word left_start;     // start of what a namespace dot here would take as its left operand
    Word group_start;    // start of the dotted name in progress
    Word component;      // start of its current component (after the last 28)
    bool pending_dot;
    bool any_diamond;    // a statement separator at depth 0 was written
    int parens, brackets;
    bool stray_paren;    // a ) closed no ( of the line
    int saved_check;     // the interrupt-check flag when the scan began
    IdiomCursor idiom;
    ScanParen paren[SCAN_MAX_PARENS];
    int braces;          // braces opened on this line and not yet closed
    ScanParen brace[256];
    Word bracket_left[SCAN_MAX_PARENS];  // per open [: what it indexes (a name or a (...)), or 0
};
static ScanState S;
static uint32_t scan_own_usage[256];

// Handler results beyond SCAN_OK and the negative scan results.
static Word *scan_line_block() { return ws_ptr(reg_ctx.regs[REG_LINE].value); }
static uint8_t *scan_out() { return tok_bytes(scan_line_block()); }
static void scan_refresh() {
    S.src = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg())));
}
static uint32_t scan_char(Word i) { return i < S.n ? S.src[i] : 0; }

// Frees the half-built line and gives the interrupt-check flag back.
static void scan_abandon() {
    slot_release(&reg_ctx.regs[REG_LINE].value);
    reg_ctx.regs[REG_LINE].pos = 0;
    intr_check = S.saved_check;
    intr_check_held = 0;
}

[[noreturn]] static void scan_limit(int32_t line) {
    scan_abandon();
    err_raise(EN_LIMIT, 0, 0, "scan", line);
}

// An interrupt that came while the scan held interrupts off.
static void scan_interrupt_test(int32_t line) {
    if (S.saved_check && intr_pending) {
        scan_abandon();
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, "scan", line);
    }
}

// ---- Writing tokens ----

// Doubles the line block until k more bytes fit; header and bytes are copied, the old block
// goes.
static void scan_grow(Word k) {
    scan_interrupt_test(SCAN_LINE_GROW_INTERRUPT);
    Word items = S.cap + TOKEN_HEADER_BYTES;
    while (items - TOKEN_HEADER_BYTES < S.pos + k) items *= 2;
    Word *nl = ws_alloc_array(ET_CHAR8, 1, items);
    Word *ol = scan_line_block();
    memcpy(ws_array_data(nl), ws_array_data(ol), (size_t)(TOKEN_HEADER_BYTES + S.pos));
    slot_release(&reg_ctx.regs[REG_LINE].value);
    reg_ctx.regs[REG_LINE].value = ws_word(nl);
    S.cap = items - TOKEN_HEADER_BYTES;
    scan_refresh();
}

static inline void scan_room(Word k) {
    if (S.pos + k > S.cap) scan_grow(k);
}

static inline void scanner_put(uint8_t b) { scan_out()[S.pos++] = b; }
static inline uint8_t last_byte() { return scan_out()[S.pos - 1]; }
static void put_u16_hilo(Word v, int32_t line) {
    if (v > SCAN_U16_MAX) scan_limit(line);
    scanner_put((uint8_t)(v >> 8));
    scanner_put((uint8_t)v);
}

// [hi][lo][code]: a bad token, a comment, a declarative text, a dotted-name mark.
static void put_indexed(Word index, uint8_t code) {
    scan_room(3);
    put_u16_hilo(index, SCAN_LINE_OPERAND);
    scanner_put(code);
}

static void scanner_put_name(int index) {
    scan_room(TOKEN_ESCAPE_BYTES);
    if (index < TOKEN_SHORT_NAMES) {
        scanner_put((uint8_t)(TOKEN_FIRST_NAME + index));
        return;
    }
    scanner_put(TOKEN_ESC_NAME);
    put_u16_hilo(index, SCAN_LINE_OPERAND);
    scanner_put(TK_ESCAPE);
}

// [i][letter], or [i&255][letter][hi][lo][95] from 256 on: a constant or a blank run.
static void put_counted(Word index, uint8_t letter) {
    scan_room(TOKEN_ESCAPE_BYTES + 1);
    scanner_put((uint8_t)index);
    scanner_put(letter);
    if (index < 256) return;
    put_u16_hilo(index, SCAN_LINE_OPERAND);
    scanner_put(TK_ESCAPE);
}

// [0][hi][lo][code][111], linked to the previous record; it becomes the chain's head.
static void put_control(uint8_t code) {
    scan_room(TOKEN_CONTROL_BYTES);
    Word at = TOKEN_LINE_START_OFFSET + S.pos + 3;  // block offset of the code byte
    if (at > SCAN_U16_MAX) scan_limit(SCAN_LINE_CONTROL_LINK);
    scanner_put(0);
    scanner_put((uint8_t)(S.hdr.last_control >> 8));
    scanner_put((uint8_t)S.hdr.last_control);
    scanner_put(code);
    scanner_put(TK_CONTROL);
    S.hdr.last_control = (uint16_t)at;
}

// ---- Interning ----

// A new char32 array of n items (rank 0 or 1) in a local root the caller links and unlinks.
static Word *scan_new_chars(LocalRoot *r, Word n, int rank) {
    roots_link(r, ws_word(ws_alloc_array(ET_CHAR32, rank, n)));
    scan_refresh();
    return ws_ptr(r->value);
}

static char32_t *scanner_chars_of(LocalRoot *r) {
    return reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(r->value)));
}

// Appends the entry in a local root (which keeps its own count) to LocalNames.
static int scan_append(LocalRoot *entry) {
    int index = locals_append(&entry->value);
    slot_release(&entry->value);
    roots_unlink(entry);
    scan_refresh();
    return index;
}

// Interns the array in r (consumed, r unlinked): the index of its node in LocalNames, or -2.
static int scan_intern(LocalRoot *r) {
    Word *node = array_tree_lookup(INTERN_INSERT, ws_ptr(r->value));
    if (!node) {
        roots_unlink(r);
        slot_release(&r->value);
        scan_limit(SCAN_LINE_CONST_MEMORY);  // no tree to keep constants in
    }
    node[1]++;
    slot_release(&r->value);
    r->value = ws_word(node);
    return scan_append(r);
}

// Interns source characters [a, b) as a char32 vector.
static int scan_intern_source(Word a, Word b) {
    LocalRoot r;
    scan_new_chars(&r, b - a, 1);
    memcpy(scanner_chars_of(&r), S.src + a, (size_t)(b - a) * 4);
    return scan_intern(&r);
}

// The token [hi][lo][code] for source characters [a, b).
static int scan_text_token(Word a, Word b, uint8_t code) {
    int index = scan_intern_source(a, b);
    if (index < 0) return index;
    put_indexed(index, code);
    return SCAN_OK;
}

static int scan_bad(Word a, Word b) { return scan_text_token(a, b, TK_BAD); }

// The name at source characters [a, a + len): its symbol's index in LocalNames, or -2.
static int scan_intern_name(Word a, Word len) {
    Word *e = sym_lookup(S.src + a, (size_t)len, ET_CHAR32, sym_insert, Rarg());
    if (!e) scan_limit(SCAN_LINE_CONST_MEMORY);  // no symbol table
    LocalRoot r;
    e[1]++;
    roots_link(&r, ws_word(e));
    return scan_append(&r);
}

// ---- Handlers by class ----

typedef int (*ScanHandler)();

// Name (class "s").
static int scan_name() {
    Word len = scan_name_length(S.src + S.i, ET_CHAR32, S.n - S.i);
    int index = scan_intern_name(S.i, len);
    if (index < 0) return index;
    scanner_put_name(index);
    S.i += len;
    idiom_reset(&S.idiom);
    return SCAN_OK;
}

// The characters a number may hold: a strand's numbers are read from runs of these.
static bool num_char(uint32_t c) {
    return (c >= '0' && c <= '9') || c == U'¯' || c == '.' || c == 'E' || c == 'e' ||
           c == 'J' || c == 'j';
}

// Reads the number at source index at in the representation mode: the parser's result, the
// value and the characters used; run gets the length of the run of number characters there.
static char16_t *scan_numbuf;
static Word scan_numbuf_size;
static int scan_parse_number(Word at, int mode, NumValue *v, Word *used, Word *run) {
    Word k = 0;
    while (at + k < S.n && num_char(S.src[at + k])) k++;
    *run = k;
    if (k + 1 > scan_numbuf_size) {
        void *b = realloc(scan_numbuf, (size_t)(k + 1) * sizeof(char16_t));
        if (!b) scan_limit(SCAN_LINE_NUMBERS_MEMORY);
        scan_numbuf = static_cast<char16_t *>(b);
        scan_numbuf_size = k + 1;
    }
    for (Word j = 0; j < k; j++) scan_numbuf[j] = (char16_t)S.src[at + j];
    size_t u = 0;
    int e = num_parse_text(v, &NumCharsApl, scan_numbuf, (size_t)k, &u, mode);
    if (e == ENOMEM) scan_limit(SCAN_LINE_NUMBERS_MEMORY);
    *used = (Word)u;
    return u == 0 && e == 0 ? EINVAL : e;
}

// The start of the next number of a strand after the one ending at end, or -1.
static Word strand_next(Word end) {
    if (end >= S.n || !scan_is_blank(S.src[end])) return -1;
    while (end < S.n && scan_is_blank(S.src[end])) end++;
    return end < S.n ? end : -1;
}

// The idiom glyph of a literal of one number: 0, 1 and 0.5 have their own.
static char32_t number_glyph(const NumValue &v) {
    double x;
    if (v.kind == NUM_COMPLEX) return 0;
    if (v.kind == NUM_DECIMAL) {
        x = dec_to_double_unchecked(&v.dec);
        std::feclearexcept(FE_OVERFLOW);
    } else {
        x = v.re;
    }
    return x == 0 ? U'0' : x == 1 ? U'1' : x == 0.5 ? U'Á' : 0;
}

// Stores number v as item k of the literal of type type; false when it is not finite there.
static bool scanner_store_number(Word *a, int type, Word k, const NumValue &v) {
    void *d = ws_array_data(a);
    if (type == ET_DEC128) {
        if (!decQuadIsFinite(&v.dec)) return false;
        static_cast<decQuad *>(d)[k] = v.dec;
        return true;
    }
    double re = v.re, im = v.kind == NUM_COMPLEX ? v.im : 0;
    if (v.kind == NUM_DECIMAL) {
        re = dec_to_double_unchecked(&v.dec);
        std::feclearexcept(FE_OVERFLOW);
    }
    if (!std::isfinite(re) || !std::isfinite(im)) return false;
    if (type == ET_COMPLEX) {
        static_cast<double *>(d)[2 * k] = re;
        static_cast<double *>(d)[2 * k + 1] = im;
    } else {
        static_cast<double *>(d)[k] = re;
    }
    return true;
}

// Numeric literal (classes "p" and "u", and a dot before a digit): a strand of numbers.
static int scan_number() {
    Word start = S.i;
    int mode = quad_fr() == NUM_MODE_DECIMAL ? NUM_MODE_DECIMAL : NUM_MODE_DOUBLE;
    // First pass: count the numbers and learn the literal's type.
    Word count = 0, end = start, at = start, used = 0, run = 0;
    bool complex = false, overflow = false;
    NumValue v{};
    for (;;) {
        int e = scan_parse_number(at, mode, &v, &used, &run);
        if (e == ERANGE) {
            if (v.kind != NUM_COMPLEX && !complex && mode == NUM_MODE_DOUBLE) {
                mode = NUM_MODE_DECIMAL;  // the whole literal again, in decimal
                count = 0;
                end = at = start;
                continue;
            }
            overflow = true;
            end = at + run;
            break;
        }
        if (e) break;
        count++;
        complex |= v.kind == NUM_COMPLEX;
        end = at + used;
        at = strand_next(end);
        if (at < 0) break;
    }
    if (count == 0 || overflow) {
        Word stop = count == 0 ? start + (run > 0 ? run : 1) : end;
        S.i = stop;
        idiom_reset(&S.idiom);
        return scan_bad(start, stop);
    }
    // Second pass: the numbers into an array of the literal's type.
    int type = complex ? ET_COMPLEX : mode == NUM_MODE_DECIMAL ? ET_DEC128 : ET_DOUBLE;
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(type, count == 1 ? 0 : 1, count)));
    scan_refresh();
    char32_t glyph = 0;
    at = start;
    for (Word k = 0; k < count; k++) {
        scan_parse_number(at, mode, &v, &used, &run);
        if (!scanner_store_number(ws_ptr(r.value), type, k, v)) {
            slot_release(&r.value);
            roots_unlink(&r);
            S.i = end;
            idiom_reset(&S.idiom);
            return scan_bad(start, end);
        }
        if (count == 1) glyph = number_glyph(v);
        at = strand_next(at + used);
    }
    // A literal 0 or 1 is the shared Boolean scalar itself (2 and the other small integers
    // meet their cached scalars in the tree): services that take only those very blocks
    // accept what a line writes.
    if (count == 1 && type == ET_DOUBLE) {
        double x = *reinterpret_cast<double *>(ws_array_data(ws_ptr(r.value)));
        if (x == 0 || x == 1) {
            slot_release(&r.value);
            r.value = ws_word(pk_int_scalar((int32_t)x));
        }
    }
    int index = scan_intern(&r);
    if (index < 0) return index;
    put_counted(index, count == 1 ? TK_CONST : TK_CONST_STRAND);
    S.i = end;
    if (glyph) idiom_feed(&S.idiom, glyph, S.tok_start);
    else idiom_reset(&S.idiom);
    return SCAN_OK;
}

// Quoted string (class "q"); doubled quotes stand for one.
static int scan_string() {
    Word j = S.i + 1, k = 0;
    bool closed = false;
    while (j < S.n) {
        if (S.src[j] == '\'') {
            if (j + 1 < S.n && S.src[j + 1] == '\'') {
                j += 2;
                k++;
                continue;
            }
            closed = true;
            break;
        }
        j++;
        k++;
    }
    if (!closed) {
        idiom_reset(&S.idiom);
        Word from = S.i;
        S.i = S.n;
        return scan_bad(from, S.n);
    }
    LocalRoot r;
    scan_new_chars(&r, k, k == 1 ? 0 : 1);
    char32_t *d = scanner_chars_of(&r);
    for (Word s = S.i + 1, t = 0; t < k; t++) {
        d[t] = S.src[s];
        s += S.src[s] == '\'' ? 2 : 1;
    }
    bool blank = k == 1 && d[0] == ' ';
    int index = scan_intern(&r);
    if (index < 0) return index;
    put_counted(index, TK_CONST);
    S.i = j + 1;
    if (k == 0) idiom_feed_text(&S.idiom, U"''", 2, S.tok_start);
    else if (blank) idiom_feed_text(&S.idiom, U"' '", 3, S.tok_start);
    else idiom_reset(&S.idiom);  // only '' and ' ' take part in idioms
    return SCAN_OK;
}

// Token markers of the system-name classes 0-3.
static const uint8_t SysClassToken[4] = {TK_SYS_FN, TK_SYS_VAR, TK_SYS_NILADIC, TK_SYS_OP};

// A system name (class "r"): ⎕ and a name, or the ⎕ alone.
static int scan_quad() {
    Word len = scan_name_length(S.src + S.i + 1, ET_CHAR32, S.n - S.i - 1);
    if (len == 0) {
        scan_room(1);
        scanner_put(TK_QUAD);
        idiom_feed(&S.idiom, U'⎕', S.tok_start);
        S.i++;
        return SCAN_OK;
    }
    Word from = S.i, to = S.i + 1 + len;
    char16_t key[SCAN_NAME_MAX + 1];
    SysNameEntry e{};
    bool found = false;
    if (len < SCAN_NAME_MAX) {
        for (Word k = 0; k < len; k++) key[k] = (char16_t)S.src[from + 1 + k];
        key[len] = 0;
        e.name = key;
        found = sysname_lookup(&e);
        if (!found) {
            for (Word k = 0; k < len; k++) key[k] = (char16_t)cm_fold(key[k]);
            e = SysNameEntry{};
            e.name = key;
            found = sysname_lookup(&e);
        }
    }
    uint8_t code = (uint8_t)e.code;
    // ⎕ and ⍞ as assignment targets (and code 40) have variable rows but are no names.
    if (found && e.cls == SYSNAME_VAR && (code == 11 || code == 12 || code == 40)) found = false;
    if (!found || e.cls < SYSNAME_FN || e.cls > SYSNAME_OP) {
        S.i = to;
        idiom_reset(&S.idiom);
        return scan_bad(from, to);
    }
    scan_room(2);
    scanner_put(code);
    scanner_put(SysClassToken[e.cls]);
    char32_t glyphs[SCAN_NAME_MAX + 1];
    glyphs[0] = U'⎕';
    for (Word k = 0; k < len; k++) glyphs[1 + k] = key[k];
    idiom_feed_text(&S.idiom, glyphs, (size_t)len + 1, S.tok_start);
    S.i = to;
    return SCAN_OK;
}

// Whether only blanks stand between source index j and the end of the line, ⋄ or ⍝.
static bool only_blanks_to_end(Word j) {
    while (j < S.n && scan_is_blank(S.src[j])) j++;
    return j >= S.n || S.src[j] == U'⋄' || S.src[j] == U'⍝';
}

// Looks a keyword up as written, then upper-cased.
static bool keyword_find(Word at, Word len, KwLookup *k) {
    if (len >= SCAN_NAME_MAX) return false;
    char16_t key[SCAN_NAME_MAX];
    for (Word j = 0; j < len; j++) key[j] = (char16_t)S.src[at + j];
    key[len] = 0;
    *k = KwLookup{};
    k->name = key;
    if (kw_lookup(k)) return true;
    for (Word j = 0; j < len; j++) key[j] = (char16_t)cm_fold(key[j]);
    *k = KwLookup{};
    k->name = key;
    return kw_lookup(k);
}

// The class-script checker: whether a keyword may stand here. Answers what a system without
// classes would: every keyword may.
static bool class_script_accepts(int) { return true; }

// The name-list index of a name token that stands alone right after the 103 byte, or -1.
static int label_candidate() {
    const uint8_t *t = scan_out();
    if (S.pos == 2 && t[1] >= TOKEN_FIRST_NAME) return t[1] - TOKEN_FIRST_NAME;
    if (S.pos == 5 && t[1] == TOKEN_ESC_NAME && t[4] == TK_ESCAPE) return t[2] << 8 | t[3];
    return -1;
}

// Colon (class "t"): a label, a keyword, a guard, or a bad token.
static int scan_colon() {
    int depth = (int)S.hdr.brace_depth;
    int label = depth == 0 && S.hdr.last_control == 0 ? label_candidate() : -1;
    if (label >= 0) {
        S.hdr.label = (int16_t)label;
        scan_room(1);
        scanner_put(TK_LABEL_COLON);
        S.i++;
        idiom_reset(&S.idiom);
        return SCAN_OK;
    }
    Word at = S.i + 1;
    Word len = scan_char(at) == ':' ? 1 : scan_name_length(S.src + at, ET_CHAR32, S.n - at);
    KwLookup k;
    bool ok = keyword_find(at, len, &k);
    if (ok) {
        int c = k.code;
        // Outside braces no dfn code may be typed (:: among them); inside, nothing else.
        ok = depth == 0 ? c < CTL_GUARD || c > CTL_DFN_LAST : c >= CTL_DFN_FIRST && c <= CTL_DFN_LAST;
        uint8_t prev = last_byte();
        if (k.attr.flags & KW_BEGINS_STATEMENT)
            ok = ok && (prev == TK_DIAMOND || prev == TK_LINE_START || prev == TK_LABEL_COLON);
        if (k.attr.flags & KW_NO_ARGUMENT) ok = ok && only_blanks_to_end(at + len);
    }
    idiom_reset(&S.idiom);
    if (!ok) {
        if (depth == 0) {
            S.i = at + len;
            return scan_bad(S.i - len - 1, S.i);
        }
        put_control(CTL_GUARD);  // the name after it is scanned as usual
        S.i = at;
        return SCAN_OK;
    }
    if (S.hdr.class_script && !class_script_accepts(k.code)) return SCAN_KEYWORD_REFUSED;
    put_control(k.code);
    if (depth == 0 && (k.code == 3 || k.code == 15 || k.code == 16)) S.hdr.pending_cond = 1;
    S.i = at + len;
    if (k.code >= CTL_DECLARATIVE_FIRST && k.code <= CTL_DECLARATIVE_LAST) {
        Word end = S.n;
        while (end > S.i && scan_is_blank(S.src[end - 1])) end--;
        int r = scan_text_token(S.i, end, TK_DECL_TEXT);
        S.i = S.n;
        return r;
    }
    return SCAN_OK;
}

// ⍺ ⍵ ∇ and their doubled forms (class "v").
static int scan_self() {
    char32_t c = S.src[S.i];
    bool twice = scan_char(S.i + 1) == c;
    int k = (c == U'⍺' ? TK_SELF_ALPHA : c == U'⍵' ? TK_SELF_OMEGA : TK_SELF_DEL) + (twice ? 3 : 0);
    static const uint32_t Usage[6] = {8, 4, 0, 0x80, 0x100, 0};
    S.usage[S.hdr.brace_depth] |= Usage[k];
    scan_room(2);
    scanner_put((uint8_t)k);
    scanner_put(TK_SELF);
    char32_t text[2] = {c, c};
    idiom_feed_text(&S.idiom, text, twice ? 2 : 1, S.tok_start);
    S.i += twice ? 2 : 1;
    return SCAN_OK;
}

// Comment (class "w"): the blank run before it, then its text; the scan ends.
static int scan_comment() {
    if (S.pos == 1) S.hdr.leading_blanks = 0;  // the comment is the first token
    if (scan_blanks_before > 0) {
        Word n = scan_blanks_before > SCAN_U16_MAX ? SCAN_U16_MAX : scan_blanks_before;
        put_counted(n, TK_BLANKS);
    }
    Word end = S.n;
    while (end > S.i + 1 && scan_is_blank(S.src[end - 1])) end--;
    idiom_reset(&S.idiom);
    int r = scan_text_token(S.i + 1, end, TK_COMMENT);
    S.i = S.n;
    return r;
}

// Ends a condition of :ElseIf, :Case or :CaseList at depth 0.
static void close_condition() {
    if (S.hdr.pending_cond && S.hdr.brace_depth == 0) {
        put_control(CTL_COND_END);
        S.hdr.pending_cond = 0;
    }
}

// [lo][hi][102]: the statement that ends here.
static void put_statement_end() {
    Word len = S.pos - S.stmt_start;
    if (len > SCAN_U16_MAX) scan_limit(SCAN_LINE_OPERAND);
    scan_room(3);
    scanner_put((uint8_t)len);
    scanner_put((uint8_t)(len >> 8));
    scanner_put(TK_DIAMOND);
    S.stmt_start = S.pos;
    S.any_diamond = true;
}

// Diamond (class "x").
static int scan_diamond() {
    close_condition();
    S.i++;
    if (S.hdr.brace_depth != 0) {
        put_control(CTL_DFN_DIAMOND);
        idiom_feed(&S.idiom, U'⋄', S.tok_start);
        return SCAN_OK;
    }
    put_statement_end();
    idiom_reset(&S.idiom);
    return SCAN_OK;
}

// Whether a token code takes a following dot as the product operator.
static bool takes_product(uint8_t t) {
    return (t >= 2 && t <= 12) || (t >= 14 && t <= 24) || (t >= 30 && t <= 60) || t == 61 ||
           t == 69 || (t >= 64 && t <= 67) || t == 71 || t == 74 || t == 75 || t == 82 ||
           t == 83 || t == 84 || t == 85 || t == 92 || t == 93;
}

// Whether the last record closes a dfn or a dfn operator (also one that ends a dotted name,
// as in ns.{⍵}): a dot after it is the product operator, since a function is never a space a
// namespace dot could look into.
static bool after_closing_brace() {
    Word at = S.pos;
    if (last_byte() == TK_DOTTED_END && at >= 4) at -= 3;
    if (scan_out()[at - 1] != TK_CONTROL) return false;
    uint8_t code = scan_out()[at - 2];
    return code == CTL_RBRACE_DFN || code == CTL_RBRACE_MONADIC_OP || code == CTL_RBRACE_DYADIC_OP;
}

// Dot (class "y"): a number, the product operator or a namespace dot.
static int scan_dot() {
    uint32_t c1 = scan_char(S.i + 1);
    if ((c1 >= '0' && c1 <= '9') || (c1 == '.' && scan_char(S.i + 2) - '0' < 10u))
        return scan_number();
    S.i++;
    uint8_t prev = last_byte();
    if (prev != TK_LINE_START && (takes_product(prev) || after_closing_brace())) {
        scan_room(1);
        scanner_put(TK_DOT);
        idiom_feed(&S.idiom, U'.', S.tok_start);
        return SCAN_OK;
    }
    idiom_reset(&S.idiom);
    Word left;
    if (prev == TK_DOTTED_END) {
        // A further component: the 29 closing the name so far goes, the group goes on.
        S.pos -= 3;
        left = S.component;
    } else {
        left = S.left_start;
        S.group_start = left;
    }
    put_indexed(S.pos - left, TK_NS_DOT);
    S.tok_start = left;
    S.component = S.pos;
    S.pending_dot = true;
    return SCAN_OK;
}

// # and ## (class "z").
static int scan_hash() {
    bool twice = scan_char(S.i + 1) == '#';
    scan_room(1);
    scanner_put(twice ? TK_PARENT_SPACE : TK_ROOT_SPACE);
    S.i += twice ? 2 : 1;
    idiom_reset(&S.idiom);
    return SCAN_OK;
}

// Assignment arrow: after ⍺ it makes the default-left-argument record.
static int scan_assign() {
    if (S.pos >= 3 && last_byte() == TK_SELF && scan_out()[S.pos - 2] == TK_SELF_ALPHA) {
        S.pos -= 2;
        put_control(CTL_DEFAULT_ALPHA);
        S.usage[S.hdr.brace_depth] |= 0x10;
    } else {
        scan_room(1);
        scanner_put(TK_ASSIGN);
    }
    idiom_feed(&S.idiom, U'←', S.tok_start);
    S.i++;
    return SCAN_OK;
}

// Braces: control records; the depth's usage decides the kind of a closing brace.
static int scan_brace() {
    char32_t c = S.src[S.i++];
    uint32_t &depth = S.hdr.brace_depth;
    if (c == '{') {
        put_control(CTL_LBRACE);
        depth = (depth + 1) & 255;
        S.usage[depth] = 0;
        // A dfn after a namespace dot is the last part of the dotted name: the name ends after
        // the matching brace (ns.{⍵×2}), as after the matching parenthesis.
        if (S.braces < 256) S.brace[S.braces] = {S.pos, S.group_start, S.component, S.pending_dot};
        S.braces++;
        S.pending_dot = false;
    } else {
        uint32_t u = S.usage[depth];
        put_control(u & 0x100 ? CTL_RBRACE_DYADIC_OP
                    : u & 0x80 ? CTL_RBRACE_MONADIC_OP
                               : CTL_RBRACE_DFN);
        if (depth > 0) depth--;
        if (S.braces > 0 && --S.braces < 256) {
            const ScanParen &p = S.brace[S.braces];
            S.group_start = p.group_start;
            S.component = p.component;
            S.pending_dot = p.pending_dot;
        }
    }
    idiom_feed(&S.idiom, c, S.tok_start);
    return SCAN_OK;
}

// Where what a [ written now indexes starts, when a namespace dot after its ] may take it
// with its index as a left operand; 0 otherwise.
static Word indexed_start() {
    uint8_t prev = last_byte();
    if (prev >= TOKEN_FIRST_NAME || prev == TK_RPAREN) return S.left_start;
    if (prev == TK_ESCAPE && S.pos >= TOKEN_ESCAPE_BYTES + 1 &&
        scan_out()[S.pos - TOKEN_ESCAPE_BYTES] == TOKEN_ESC_NAME)
        return S.left_start;
    if (prev == TK_SELF) {
        uint8_t k = scan_out()[S.pos - 2];
        bool array = k == TK_SELF_ALPHA || k == TK_SELF_OMEGA || k == TK_SELF_ALPHA_ALPHA ||
                     k == TK_SELF_OMEGA_OMEGA;
        return array ? S.left_start : 0;
    }
    if (prev == TK_DOTTED_END && S.pos >= 4) {
        // [hi][lo][29]: the length back from the record to the dotted name's start
        Word len = (Word)scan_out()[S.pos - 3] << 8 | scan_out()[S.pos - 2];
        return S.pos - 3 - len;
    }
    return 0;
}

// Parentheses and brackets.
static int scan_bracket() {
    char32_t c = S.src[S.i++];
    idiom_feed(&S.idiom, c, S.tok_start);
    if (c == '(') {
        if (S.parens >= SCAN_MAX_PARENS) scan_limit(SCAN_LINE_PARENS);
        S.paren[S.parens++] = {S.pos, S.group_start, S.component, S.pending_dot};
        S.pending_dot = false;
        scan_room(1);
        scanner_put(TK_LPAREN);
        return SCAN_OK;
    }
    if (c == ')') {
        if (last_byte() == TK_LPAREN) {
            // An empty () holds nothing to run: its ( becomes a bad token.
            S.pos--;
            LocalRoot r;
            scan_new_chars(&r, 1, 1);
            scanner_chars_of(&r)[0] = '(';
            int index = scan_intern(&r);
            if (index < 0) return index;
            put_indexed(index, TK_BAD);
        }
        scan_room(1);
        scanner_put(TK_RPAREN);
        if (S.parens > 0) {
            const ScanParen &p = S.paren[--S.parens];
            S.tok_start = p.at;  // the whole group is the left operand of a dot after it
            S.group_start = p.group_start;
            S.component = p.component;
            S.pending_dot = p.pending_dot;
        } else {
            S.tok_start = 1;
            S.pending_dot = false;
            S.stray_paren = true;
        }
        return SCAN_OK;
    }
    scan_room(1);
    if (c == '[') {
        // An indexed name, argument or parenthesised group: the whole of it, with its index, is
        // the left operand of a namespace dot after the ] (a[2].z, ⍵[2].z); after a dotted name
        // the whole dotted name is (b.c[2].z takes b.c[2] as its first part).
        if (S.brackets >= 0 && S.brackets < SCAN_MAX_PARENS) S.bracket_left[S.brackets] = indexed_start();
        S.brackets++;
        scanner_put(TK_LBRACKET);
    } else {
        S.brackets--;
        scanner_put(TK_RBRACKET);
        if (S.brackets >= 0 && S.brackets < SCAN_MAX_PARENS && S.bracket_left[S.brackets])
            S.tok_start = S.bracket_left[S.brackets];
    }
    return SCAN_OK;
}

static const ScanHandler ScanHandlerTable[15] = {
    scan_number, scan_string, scan_quad,    scan_name,  scan_colon,
    scan_number, scan_self,   scan_comment, scan_diamond, scan_dot,
    scan_hash,   scan_assign, scan_brace,   scan_brace, scan_bracket,
};

// Skips blanks and tabs from S.i; answers how many.
static Word scanner_skip_blanks() {
    Word k = 0;
    while (S.i + k < S.n && scan_is_blank(S.src[S.i + k])) k++;
    S.i += k;
    return k;
}

// After a token: close a dotted name, mark a recognised idiom.
static void put_idiom_mark(int idiom) {
    Word span = S.pos - S.idiom.start;
    if (span > TOKEN_IDIOM_SPAN_MAX) scan_limit(SCAN_LINE_IDIOM_SPAN);
    scan_room(3);
    scanner_put((uint8_t)span);
    scanner_put((uint8_t)idiom);
    scanner_put(TK_IDIOM);
}

static void after_token() {
    int idiom = idiom_number(&S.idiom);
    bool marked = idiom >= 0 && idiom <= 255;
    if (S.pending_dot && last_byte() != TK_NS_DOT) {
        // An idiom that is the last part of the dotted name (ns.{⍵}) is marked inside it.
        if (marked && S.idiom.start >= S.component) {
            put_idiom_mark(idiom);
            marked = false;
        }
        put_indexed(S.pos - S.group_start, TK_DOTTED_END);
        S.pending_dot = false;
    }
    if (marked) put_idiom_mark(idiom);
}

// The end of the scan on every path: the interrupt-check flag back, and an interrupt that
// came meanwhile raised.
static int scan_finish(int result) {
    if (result < 0) {
        scan_abandon();
        return result;
    }
    Word *line = scan_line_block();
    line[3] = TOKEN_HEADER_BYTES + S.pos;
    memcpy(ws_array_data(line), &S.hdr, sizeof S.hdr);
    ws_trim_array(line);
    reg_ctx.regs[REG_LINE].pos = ws_word(line) + TOKEN_LINE_START_OFFSET + S.pos - 1;
    intr_check = S.saved_check;
    intr_check_held = 0;
    if (S.saved_check && intr_pending) {
        scan_abandon();
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, "scan", SCAN_LINE_INTERRUPT);
    }
    return SCAN_OK;
}

// Whether the character at i ends a pending namespace dot that has no right part.
static bool ends_dot(uint32_t c, Word i) {
    return i >= S.n || c == ')' || c == ':' || c == ']' || c == '}' || c == U'→' ||
           c == U'⋄' || c == U'⍝';
}

static int scan_tokens() {
    const ScanClassMap &map = scan_class_map();
    while (S.i < S.n) {
        uint32_t c = S.src[S.i];
        if (S.pending_dot && last_byte() == TK_NS_DOT && ends_dot(c, S.i)) S.pending_dot = false;
        uint8_t k = c < 0x10000 ? map.cls[c] : (uint8_t)SC_INVALID;
        if (k < SC_DIGIT && k != SC_INVALID) {
            scan_room(1);
            scanner_put(k);
            idiom_feed(&S.idiom, c, S.tok_start);
            S.i++;
        } else {
            int r;
            if (k == SC_INVALID) {
                idiom_reset(&S.idiom);
                S.i++;
                r = scan_bad(S.i - 1, S.i);
            } else {
                r = ScanHandlerTable[k - SC_DIGIT]();
            }
            if (r < 0) return r;
        }
        after_token();
        S.left_start = S.tok_start;
        scan_blanks_before = (int)scanner_skip_blanks();
        S.tok_start = S.pos;
    }
    if (S.pending_dot && last_byte() == TK_NS_DOT) S.pending_dot = false;
    close_condition();
    if (S.hdr.brace_depth != 0) {
        scan_room(2);
        scanner_put(0);
        scanner_put(0);
        put_control(CTL_DFN_LINE_END);
    }
    if (S.any_diamond) put_statement_end();
    return SCAN_OK;
}

int scan_unmatched() {
    return (S.parens || S.stray_paren ? SCAN_UNMATCHED_PARENS : 0) |
           (S.brackets ? SCAN_UNMATCHED_BRACKETS : 0);
}

int scan_line(uint8_t *continuation, uint32_t *brace_usage) {
    if ((uint64_t)Rarg() < SMALL_CODE_LIMIT) sys_error(41);
    chars_convert_type(&Rarg(), ET_CHAR32, 0);
    Word *src = ws_ptr(Rarg());
    Word n = ws_array_count(src);
    if (n > 0 && (ws_kind(src) != BK_SIMPLE || ws_elem_type(src) != ET_CHAR32))
        err_raise(EN_DOMAIN, 0, 0, "scan", SCAN_LINE_NOT_CHARS);
    if (n > (Word)UINT32_MAX) err_raise(EN_LIMIT, 0, 0, "scan", SCAN_LINE_TOO_LONG);

    S.n = n;
    S.i = 0;
    S.saved_check = intr_check;
    intr_check_held = S.saved_check;
    intr_check = 0;
    S.parens = S.brackets = S.braces = 0;
    S.pending_dot = S.any_diamond = S.stray_paren = false;
    S.stmt_start = 1;
    S.usage = brace_usage ? brace_usage : scan_own_usage;
    if (!brace_usage) memset(scan_own_usage, 0, sizeof scan_own_usage);

    // A caller without a name list gets a fresh one rather than a crash.
    Word names = reg_ctx.local_names;
    if ((uint64_t)names < SMALL_CODE_LIMIT || ws_kind(ws_ptr(names)) != BK_PTRLIST) {
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    }
    slot_release(&reg_ctx.regs[REG_LINE].value);
    reg_ctx.regs[REG_LINE].value = ws_word(ws_alloc_array(ET_CHAR8, 1, SCAN_FIRST_ITEMS));
    S.cap = SCAN_FIRST_ITEMS - TOKEN_HEADER_BYTES;
    S.pos = 0;
    scan_refresh();
    scanner_put(TK_LINE_START);

    uint64_t cont = 0;
    if (continuation) memcpy(&cont, continuation, sizeof cont);
    tok_header_init(&S.hdr, cont);
    if (S.hdr.brace_depth >= 256) S.hdr.brace_depth = 0;
    Word blanks = scanner_skip_blanks();
    S.hdr.leading_blanks = blanks < 256 ? (int32_t)blanks : 0;
    scan_blanks_before = (int)blanks;
    S.left_start = S.group_start = S.component = S.tok_start = 1;
    idiom_reset(&S.idiom);

    int r = scan_finish(scan_tokens());
    if (r == SCAN_OK && continuation) {
        uint64_t w = tok_continuation(tok_header(scan_line_block()));
        memcpy(continuation, &w, sizeof w);
    }
    return r;
}
