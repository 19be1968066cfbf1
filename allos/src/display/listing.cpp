// Listings of defined functions, dfns and named idioms through a LineWriter.
#include "display/listing.h"

#include <string>
#include <vector>

#include "bytecode/idioms.h"
#include "core/defn.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "display/detok.h"
#include "display/display.h"
#include "err.h"
#include "names/symtab.h"


const Word LISTING_DFN_TYPE = 0x5145;
const int DFN_WORD_LINE = 5, DFN_WORD_NAMES = 7, DFN_WORD_START = 20;
const int LINE_NUMBER_WIDTH = 4;  // "[", the digits and blanks up to four characters

// Writes n characters of s through the writer.
static void put_listing(LineWriter w, const char32_t *s, int64_t n) {
    line_writer_chars = s;
    if (n) w(n, 0);
}
static void listing_put_text(LineWriter w, const char32_t *s) {
    int64_t n = 0;
    while (s[n]) n++;
    put_listing(w, s, n);
}
static void end_line(LineWriter w) { put_listing(w, U"\r", 1); }

const char32_t *disp_line_number_text(uint64_t n) {
    static char32_t buffer[24];
    char32_t *q = buffer + 23;
    *q = 0;
    do {
        *--q = U'0' + (char32_t)(n % 10);
        n /= 10;
    } while (n);
    return q;
}

// "[i]", blanks to four characters after the "[", and the margin blank unless the line starts
// with a label.
static void put_line_number(LineWriter w, uint64_t i, bool margin) {
    const char32_t *digits = disp_line_number_text(i);
    int64_t n = 0;
    while (digits[n]) n++;
    put_listing(w, U"[", 1);
    put_listing(w, digits, n);
    put_listing(w, U"]", 1);
    for (int64_t k = n; k < LINE_NUMBER_WIDTH; k++) put_listing(w, U" ", 1);
    if (margin) put_listing(w, U" ", 1);
}

// A symbol's name through the writer.
// The name of a symbol followed by "←", as a named dfn or idiom begins its listing.
static void disp_list_name(LineWriter w, Word *symbol) {
    std::u32string s;
    if (sym_name_wide(symbol))
        for (const char16_t *p = static_cast<const char16_t *>(sym_name(symbol)); *p; p++) s += *p;
    else
        for (const uint8_t *p = static_cast<const uint8_t *>(sym_name(symbol)); *p; p++) s += *p;
    s += U'←';
    put_listing(w, s.data(), (int64_t)s.size());
}

// The token lines and name list being listed, held while the writer allocates; detok_listing
// names them.
struct Listed {
    LocalRoot line;
    LocalRoot names;
};

static void listed_open(Listed *l, Word line, Word names) {
    roots_link(&l->line, line);
    ws_add_ref(line);
    roots_link(&l->names, names);
    ws_add_ref(names);
    detok_listing = DetokListing{&l->line.value, &l->names.value, 0, nullptr};
}

static void listed_close(Listed *l) {
    slot_release(&l->names.value);
    roots_unlink(&l->names);
    slot_release(&l->line.value);
    roots_unlink(&l->line);
}

// ---- Defined functions ----

void disp_body_line(Word *body, Word i, Word *start, Word *last) {
    if (ws_kind(body) != BK_RAW) {
        if (i > 0) sys_error(LISTING_SECOND_LINE);
        *start = 0;
        *last = tok_byte_count(body) - 1;
        return;
    }
    Word prefix = (body[2] & FNB_PREFIX) ? 1 : 0;
    Word from = i == 0 ? FN_BODY_TABLE_BYTE + 4 * fn_line_count(body) : fn_line_end(body, i - 1) + 1;
    *start = from + prefix;
    *last = fn_line_end(body, i);
    // An empty line is its 103 byte alone: it starts and ends on the same byte.
    if (*last < *start || fn_body_bytes(body)[*start] != TK_LINE_START) sys_error(LISTING_BAD_BODY);
}

Word fn_line_cursor(Word i) {
    Word *b = ws_ptr(*detok_listing.line_slot);
    if (!b || (ws_kind(b) != BK_RAW && !(ws_kind(b) == BK_SIMPLE && ws_elem_type(b) == ET_CHAR8)))
        sys_error(LISTING_BAD_BODY);
    Word start;
    disp_body_line(b, i, &start, &detok_listing.last);
    return start;
}

void disp_list_defined(LineWriter w) {
    Word *f = ws_ptr(Rarg());
    Listed body;
    listed_open(&body, f[FNH_BODY], f[FNH_NAMES]);
    fn_line_cursor(0);  // refuses a body that is no token block
    Word *b = ws_ptr(body.line.value);
    Word count = ws_kind(b) == BK_RAW ? fn_line_count(b) : 1;
    int stored = (b[2] & FNB_PREFIX) && ws_kind(b) == BK_RAW ? 1 : 0;
    int level = 0;
    listing_put_text(w, U"     ∇ ");
    for (Word i = 0; i < count; i++) {
        b = ws_ptr(body.line.value);
        Word start = fn_line_cursor(i);
        if (i > 0) {
            bool label = ws_kind(b) == BK_RAW && ((fn_line_entry(b, i) >> 4) & 0xFFF) != 0;
            put_line_number(w, (uint64_t)i, !label);
        }
        detok_line_out(0, w, &level, stored, start);
        end_line(w);
    }
    listing_put_text(w, U"     ∇");
    listed_close(&body);
}

// ---- Dfns ----

// The token index of a block offset in the dfn's line.
static Word index_of_offset(Word *line, Word offset) {
    return ws_kind(line) == BK_RAW ? offset : offset - TOKEN_LINE_START_OFFSET;
}

void disp_list_dfn(LineWriter w) {
    Word *d = ws_ptr(Rarg());
    Listed line;
    listed_open(&line, d[DFN_WORD_LINE], d[DFN_WORD_NAMES]);
    Word *l = ws_ptr(line.line.value);
    if (!l) sys_error(LISTING_BAD_BODY);
    // From the record the opening brace links to, along the links to the closing brace, whose
    // link leads back to the opening one.
    Word bytes = ws_block_words(l) * 8, at = d[DFN_WORD_START], close = 0;
    for (Word steps = 0; at > 2 && at < bytes && steps < bytes; steps++) {
        uint8_t code = *tok_at_offset(l, at);
        if (code >= CTL_RBRACE_DFN && code <= CTL_RBRACE_DYADIC_OP) {
            close = at;
            break;
        }
        at = tok_u16_hilo(tok_at_offset(l, at) - 2);
    }
    if (!close) sys_error(LISTING_BAD_BODY);
    Word open = tok_u16_hilo(tok_at_offset(l, close) - 2);
    if (open < 3 || open >= close || *tok_at_offset(l, open) != CTL_LBRACE) sys_error(LISTING_BAD_BODY);
    Word first = index_of_offset(l, open) - 4, end = index_of_offset(l, close) + 1;
    // The line ends inside the braces, from the last back (records of 7 bytes ending in 35 111).
    std::vector<Word> breaks;
    const uint8_t *tk = detok_line_bytes(l);
    for (Word b = end; b > first;) {
        if (tk[b] == TK_CONTROL && tk[b - 1] == CTL_DFN_LINE_END) breaks.push_back(b);
        b -= detok_token_length(tk, b);
    }
    int level = 0;
    listing_put_text(w, U"     ∇ ");
    if (Word *symbol = dfn_naming_symbol(ws_ptr(Rarg()))) disp_list_name(w, symbol);
    Word from = first;
    for (size_t k = breaks.size() + 1, i = 0; k-- > 0; i++) {
        if (i > 0) {
            end_line(w);
            put_line_number(w, i, true);
        }
        Word upto = k > 0 ? breaks[k - 1] : end;
        detok_listing.last = k > 0 ? upto - TOKEN_DFN_LINE_END_BYTES : upto;
        detok_line_out(0, w, &level, 0, from);
        from = upto;
    }
    end_line(w);
    listing_put_text(w, U"     ∇");
    listed_close(&line);
}

// ---- Named idioms ----

void disp_list_idiom(LineWriter w) {
    Word *n = ws_ptr(Rarg());
    char16_t text[IDIOM_TEXT_UNITS];
    int len = idiom_text((int)(n[FNN_LEFT] - 256), text);
    listing_put_text(w, U"     ∇ ");
    disp_list_name(w, ws_ptr(n[FNN_RIGHT]));
    std::u32string s(text, text + len);
    put_listing(w, s.data(), len);
    end_line(w);
    listing_put_text(w, U"     ∇");
}

// ---- Drivers ----

// The listing of the value in Rarg through the writer, by its kind.
static void list_value(LineWriter w) {
    Word v = Rarg();
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (p && ws_kind(p) == BK_FNBODY) return disp_list_defined(w);
    if (p && ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == LISTING_DFN_TYPE) return disp_list_dfn(w);
    if (p && ws_kind(p) == BK_FNNODE && p[FNN_CODE] == 0 && p[FNN_LEFT] >= 256 &&
        p[FNN_LEFT] < 256 + IDIOM_COUNT && ws_is_block(p[FNN_RIGHT]))
        return disp_list_idiom(w);
    err_raise(EN_NONCE, 0, 0, LISTING_SOURCE, LISTING_LINE_KIND);
}

void disp_listing_to_text(Word *slot) {
    // The value takes Rarg's place for the listing; Rarg's own value waits in a root.
    Word v = *slot;
    *slot = 0;
    LocalRoot saved, text;
    roots_link(&saved, Rarg());
    Rarg() = v;
    roots_link(&text, 0);
    outbuf_open(&text.value);
    list_value(outbuf_reserve);
    outbuf_close();
    ws_ptr(text.value)[2] &= ~TF_KEEP_TYPE;
    slot_release(&Rarg());
    Rarg() = saved.value;
    *slot = text.value;
    roots_unlink(&text);
    roots_unlink(&saved);
}

void fn_listing_text() {
    LocalRoot v;
    roots_link(&v, Rarg());
    ws_add_ref(v.value);
    disp_listing_to_text(&v.value);
    slot_release(&Rslt());
    Rslt() = v.value;
    roots_unlink(&v);
}

void disp_listing(int mode) {
    if (mode == DM_RESULT || mode == DM_MATRIX || mode == DM_EDITOR) {
        fn_listing_text();
        if (mode != DM_RESULT) disp_apply_controls(&Rslt());
        return;
    }
    line_writer_chars = nullptr;
    tty_put_run(0, 0);  // a new line when the session's is not empty
    list_value(tty_put_run);
    if (mode != DM_QUOTE_QUAD) end_line(tty_put_run);
    stream_flush(mode == DM_ERROR ? stderr : channel_result_stream());
}
