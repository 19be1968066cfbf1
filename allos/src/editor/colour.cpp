// Syntax colouring (see colour.h).
//
// Plan: every run of the colourer works on a ColourScan held in C++ memory: the texts of the
// lines (pointers into the workspace, which nothing moves while the scan runs, since the scan
// allocates nothing there), one code buffer per line, the keyword occurrences and the local-name
// table in force. Per line: pass 1 runs the scanner with the main callback; a function's header
// line gets pass 2 (its names noted as local) and pass 3 (the header matcher names the defined
// function, which is then no local); then the brackets are paired. After the lines the keyword
// occurrences are linked by the interpreter's control-structure matcher and each keyword run is
// switched to its matched or unmatched range. Only then are the results written back into the
// workspace (windows) or into the I-beam's result.
#include "editor/colour.h"

#include <algorithm>
#include <cstring>

#include "core/defn.h"
#include "core/parseint.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/gutter.h"
#include "editor/lexer.h"
#include "editor/lines.h"
#include "editor/outline.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/user.h"
#include "interchange/colour.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "session/winhelp.h"

static const char COLOUR_SOURCE[] = "colour";
enum { COLOUR_LINE_ARGUMENT = 1, COLOUR_LINE_ITEM, COLOUR_LINE_KIND };

uint8_t ColourClassTable[256];
uint8_t ColourStyleTable[256];

void newcol_init() {
    static bool built;
    if (built) return;
    built = true;
    memset(ColourClassTable, 129, sizeof ColourClassTable);
    static const uint8_t pairs[][2] = {
        {1, 137},  {3, 254},  {4, 139},  {5, 136},  {6, 133},  {7, 135},  {8, 132},  {10, 142},
        {12, 141}, {13, 131}, {14, 141}, {16, 138}, {18, 132}, {19, 132}, {21, 135}, {22, 135},
        {23, 147}, {24, 131}, {25, 132}, {26, 132}, {34, 134}, {41, 140}, {54, 142}, {55, 145},
        {56, 145}, {57, 145}, {58, 131}, {59, 134}, {60, 132}, {61, 134}, {62, 143}, {63, 144},
        {64, 148}, {65, 149}, {66, 139}, {67, 254}, {68, 132}, {69, 134}, {70, 139}, {71, 136},
        {72, 136}, {73, 132}, {74, 132}, {76, 137}, {77, 132}, {78, 134}, {79, 139}, {80, 136},
        {81, 138}, {82, 138}, {83, 135}, {84, 146},
    };
    for (const auto &p : pairs) ColourClassTable[p[0]] = p[1];
    for (int c = NEWCOL_MATCHED; c < NEWCOL_UNMATCHED; c++) ColourClassTable[c] = 138;
    ColourClassTable[NEWCOL_MATCHED + LEX_CODE_DFN_OPEN] = 132;
    ColourClassTable[NEWCOL_MATCHED + LEX_CODE_DFN_CLOSE] = 132;
}

// ---- The scan ----

const int COLOUR_OCC_BYTES = CTRL_RECORD_ITEM_BYTES;
const int COLOUR_OCC_BASE = CTRL_RECORD_ITEM_BASE - 3;  // item k starts at 20k + 28; its code at + 3
const int COLOUR_KW_ELSEIF = 3, COLOUR_KW_CASE = 15, COLOUR_KW_CASELIST = 16, COLOUR_KW_CONDITION_END = 17;
const int COLOUR_KW_ACCESS = 43, COLOUR_KW_CLASS = 50, COLOUR_KW_FIELD = 60;

enum ColourDeclMachine { COLOUR_DECL_NONE, COLOUR_DECL_ACCESS, COLOUR_DECL_FIELD, COLOUR_DECL_CLASS, COLOUR_DECL_CLASS_BASES, COLOUR_DECL_DONE };

struct ColourScan {
    const std::vector<const char32_t *> *texts;
    const std::vector<int64_t> *lengths;
    int64_t first, last;
    uint32_t run_flags;
    int32_t kind_flags;
    bool session;
    // Results, per line from first.
    std::vector<std::vector<uint8_t>> codes;
    std::vector<uint32_t> flags;
    std::vector<int16_t> depth;
    std::vector<std::vector<NewcolLocal>> tables;  // stored with header and label lines
    std::vector<uint8_t> has_table;
    std::vector<uint8_t> occ;  // keyword occurrences, items from 1
    int occ_count;
    // The line being scanned.
    int64_t line;
    uint8_t *buf;
    uint32_t line_flags;
    std::vector<NewcolLocal> locals;
    bool locals_on;
    bool header_mode;      // pass 2: names are noted as local
    bool keywords_taken;   // pass 1 ran on the line: pass 2 records no keyword again
    int prev_kind;         // the last token that was not blanks, on this line
    int prev_code;         // its code
    bool after_dot;        // the last token was a "." after a name
    bool dot_local;        // and that name was local
    int decl;
    bool in_function;      // between a script's opening and closing ∇
};

static const char32_t *colour_text(const ColourScan *cs, int64_t line) { return (*cs->texts)[line]; }

static bool colour_same_name(const ColourScan *cs, const NewcolLocal &e, const char32_t *t, int64_t n) {
    return e.length == n && memcmp(colour_text(cs, e.line) + e.column, t, (size_t)n * sizeof(char32_t)) == 0;
}

// The local code of the name at t, or -1.
static int colour_local_code(const ColourScan *cs, const char32_t *t, int64_t n) {
    if (!cs->locals_on) return -1;
    for (const NewcolLocal &e : cs->locals)
        if (colour_same_name(cs, e, t, n)) return e.code;
    return -1;
}

// Adds a name to the table in force (never beyond its limit; a name too long or too far to the
// right for the 16-bit fields is left out).
static void colour_note_name(ColourScan *cs, int64_t at, int64_t n, int code) {
    if (cs->locals.size() >= (size_t)NEWCOL_LOCALS_MAX || n > 0xFFFF || at > 0xFFFF) return;
    cs->locals.push_back(NewcolLocal{(uint16_t)n, (uint16_t)at, (uint16_t)code, cs->line});
}

static void colour_fill(ColourScan *cs, int64_t at, int64_t n, int code) {
    memset(cs->buf + at, code, (size_t)n);
}

static void colour_add_occurrence(ColourScan *cs, int code, int64_t at, int64_t n) {
    int k = ++cs->occ_count;
    cs->occ.resize((size_t)(COLOUR_OCC_BASE + COLOUR_OCC_BYTES * (k + 1)), 0);
    uint8_t *b = cs->occ.data() + COLOUR_OCC_BASE + COLOUR_OCC_BYTES * k;
    b[3] = (uint8_t)code;
    int32_t v[3] = {(int32_t)cs->line, (int32_t)at, (int32_t)n};
    memcpy(b + 8, v, sizeof v);
}

static bool colour_modifier(const char32_t *t, int64_t n) {
    for (const AttrWord *w = MemberAccessWords; w->word; w++)
        if (oo_word_is(t, (Word)n, w->word)) return true;
    return false;
}

// A token of a declaration line's rest; answers whether the machine coded it.
static bool colour_declaration(ColourScan *cs, int kind, int64_t at, int64_t n) {
    const char32_t *t = colour_text(cs, cs->line) + at;
    if (kind == LK_BLANKS || kind == LK_COMMENT) return false;
    switch (cs->decl) {
    case COLOUR_DECL_ACCESS:
        if (kind == LK_NAME && colour_modifier(t, n)) {
            colour_fill(cs, at, n, NEWCOL_MODIFIER);
            return true;
        }
        break;
    case COLOUR_DECL_FIELD:
        if (kind == LK_NAME && colour_modifier(t, n)) {
            colour_fill(cs, at, n, NEWCOL_MODIFIER);
            return true;
        }
        if (kind == LK_NAME) {
            colour_fill(cs, at, n, NEWCOL_DECLARED);
            cs->decl = COLOUR_DECL_NONE;  // an initial value after the name is ordinary code
            return true;
        }
        break;
    case COLOUR_DECL_CLASS:
        if (kind == LK_NAME) {
            colour_fill(cs, at, n, NEWCOL_DECLARED);
            cs->decl = COLOUR_DECL_CLASS_BASES;
            return true;
        }
        break;
    case COLOUR_DECL_CLASS_BASES:
        if ((kind == LK_GLYPH || kind == LK_BAD_KEYWORD) && (*t == U':' || *t == U',')) {
            colour_fill(cs, at, 1, NEWCOL_MODIFIER);
            if (n > 1) colour_fill(cs, at + 1, n - 1, LK_NAME);  // ":Base" read as one word
            return true;
        }
        if (kind == LK_NAME || kind == LK_ROOT || (kind == LK_GLYPH && *t == U'.')) return false;
        break;
    default: return false;
    }
    cs->decl = COLOUR_DECL_DONE;
    return false;
}

// The code of a name token (kinds 7 and 14).
static int colour_name_code(ColourScan *cs, int kind, int64_t at, int64_t n) {
    if (cs->after_dot) return cs->dot_local ? kind + NEWCOL_LOCAL_SHIFT : kind;
    const char32_t *t = colour_text(cs, cs->line) + at;
    int local = colour_local_code(cs, t, n);
    if (local >= 0) return local;
    if (cs->session && kind == LK_NAME) {  // localised on the state indicator? (nothing is made)
        Word *e = sym_lookup(t, (size_t)n, ET_CHAR32, sym_probe, 0);
        if (e && (e[2] & SYMF_SHADOWED)) return kind + NEWCOL_LOCAL_SHIFT;
    }
    return kind;
}

static LexState colour_token(int kind, int64_t length, const LexState &before, const LexState &after) {
    ColourScan *cs = static_cast<ColourScan *>(before.user);
    int64_t at = before.position;
    const char32_t *t = colour_text(cs, cs->line) + at;
    int code = kind;
    bool was_dot = false;
    if (cs->decl != COLOUR_DECL_NONE && cs->decl != COLOUR_DECL_DONE && colour_declaration(cs, kind, at, length)) {
        cs->prev_kind = kind;
        cs->prev_code = cs->buf[at];
        return after;
    }
    if (cs->decl == COLOUR_DECL_DONE && kind != LK_BLANKS && kind != LK_COMMENT) {
        colour_fill(cs, at, length, NEWCOL_WRONG);
        return after;
    }
    switch (kind) {
    case LK_LABEL:
        if (!cs->session && !cs->header_mode) {
            colour_note_name(cs, at, length, NEWCOL_LABEL);
            cs->locals_on = true;
            cs->line_flags |= NCL_LOCALS_COPIED;
        }
        code = NEWCOL_LABEL;
        break;
    case LK_NAME:
    case LK_SYS_VAR:
        if (cs->header_mode) {
            code = kind + NEWCOL_LOCAL_SHIFT;
            colour_note_name(cs, at, length, code);
        } else {
            code = colour_name_code(cs, kind, at, length);
        }
        break;
    case LK_STRUCTURE: {
        int k = before.code;
        code = kind;
        if (k < NEWCOL_KEYWORDS) {
            code = k + NEWCOL_MATCHED;
            if (!(cs->header_mode && cs->keywords_taken)) {
                colour_add_occurrence(cs, k, at, length);
                if (k == COLOUR_KW_ELSEIF || k == COLOUR_KW_CASE || k == COLOUR_KW_CASELIST)
                    colour_add_occurrence(cs, COLOUR_KW_CONDITION_END, 0, 0);
                cs->line_flags |= NCL_KEYWORD;
                if (k == LEX_CODE_DEL && !cs->session) {
                    cs->in_function = !cs->in_function;
                    if (cs->in_function) cs->line_flags |= NCL_OPENS_FUNCTION;
                    else cs->locals_on = false, cs->locals.clear();
                }
                if (k == COLOUR_KW_ACCESS) cs->decl = COLOUR_DECL_ACCESS;
                if (k == COLOUR_KW_FIELD) cs->decl = COLOUR_DECL_FIELD;
                if (k == COLOUR_KW_CLASS) cs->decl = COLOUR_DECL_CLASS;
            }
        }
        break;
    }
    case LK_GLYPH:
    case LK_DIAMOND:
    case LK_LABEL_COLON:
        if (*t == U'.' && (cs->prev_kind == LK_NAME || cs->prev_kind == LK_SYS_VAR)) {
            code = cs->prev_code;
            was_dot = true;
            cs->dot_local = code == LK_NAME + NEWCOL_LOCAL_SHIFT || code == LK_SYS_VAR + NEWCOL_LOCAL_SHIFT;
        } else if (kind == LK_LABEL_COLON) {
            code = NEWCOL_LABEL;
        }
        break;
    default: break;
    }
    colour_fill(cs, at, length, code);
    if (kind == LK_COMMENT) cs->buf[at] = NEWCOL_COMMENT_START;
    if (kind == LK_IDIOM) cs->line_flags |= NCL_IDIOM;
    if (kind != LK_BLANKS) {
        cs->after_dot = was_dot;
        cs->prev_kind = kind;
        cs->prev_code = code;
    }
    return after;
}

// Pass 3: the header matcher's names over their characters; the defined name is no local.
static LexState colour_header_name(int kind, int64_t length, const LexState &before, const LexState &after) {
    ColourScan *cs = static_cast<ColourScan *>(before.user);
    colour_fill(cs, before.position, length, kind);
    if (kind == LK_HEADER_NAME)
        std::erase_if(cs->locals, [&](const NewcolLocal &e) { return e.line == cs->line && e.column == before.position; });
    return after;
}

// Unmatched parentheses and brackets (and braces in the session) become 255.
static void colour_pair_brackets(ColourScan *cs, const char32_t *t, int64_t n) {
    std::vector<int64_t> open;
    auto opener = [](char32_t c) -> char32_t { return c == U')' ? U'(' : c == U']' ? U'[' : U'{'; };
    for (int64_t i = 0; i < n; i++) {
        char32_t c = t[i];
        int code = cs->buf[i];
        bool bracket = code == LK_GLYPH && (c == U'(' || c == U')' || c == U'[' || c == U']');
        bool brace = cs->session && ((c == U'{' && code == NEWCOL_MATCHED + LEX_CODE_DFN_OPEN) ||
                                     (c == U'}' && code == NEWCOL_MATCHED + LEX_CODE_DFN_CLOSE));
        if (!bracket && !brace) continue;
        if (c == U'(' || c == U'[' || c == U'{') {
            open.push_back(i);
        } else if (!open.empty() && t[open.back()] == opener(c)) {
            open.pop_back();
        } else {
            cs->buf[i] = NEWCOL_WRONG;
        }
    }
    for (int64_t i : open) cs->buf[i] = NEWCOL_WRONG;
}

static bool colour_blank(char32_t c) { return c == U' ' || c == U'\t'; }

static void colour_scan_line(ColourScan *cs, LexState *state) {
    int64_t i = cs->line - cs->first;
    const char32_t *t = colour_text(cs, cs->line);
    int64_t n = (*cs->lengths)[cs->line];
    cs->codes[i].assign((size_t)n, 0);
    cs->buf = cs->codes[i].data();
    cs->line_flags = 0;
    cs->prev_kind = cs->prev_code = 0;
    cs->after_dot = false;
    cs->decl = COLOUR_DECL_NONE;
    cs->header_mode = false;
    LexState s = cs->session ? lex_state_new(t, n, cs) : lex_state_next_line(*state, t, n);
    s.user = cs;
    bool header = cs->line == 0 && (cs->kind_flags & EK_FUNCTION) && !cs->session;
    cs->keywords_taken = !header;
    if (!header) s = tok_for_each(s, colour_token);
    if (header || (cs->line_flags & NCL_OPENS_FUNCTION)) {
        int64_t from = 0;
        if (!header)
            while (from < n && (colour_blank(t[from]) || t[from] == U'∇')) from++;
        cs->locals.clear();
        cs->locals_on = true;
        cs->header_mode = true;
        cs->prev_kind = cs->prev_code = 0;
        cs->after_dot = false;
        cs->decl = COLOUR_DECL_NONE;
        LexState h = lex_state_new(t, n, cs);
        h.position = from;
        LexState end = tok_for_each(h, colour_token);
        if (header) s = end;
        cs->header_mode = false;
        if (tok_match_idiom(h, colour_header_name)) cs->line_flags |= NCL_IDIOM;
        cs->line_flags |= NCL_LOCALS;
    }
    colour_pair_brackets(cs, t, n);
    if (cs->session) {
        int64_t k = 0;
        while (k < n && colour_blank(t[k])) k++;
        if (k < n && (t[k] == U')' || t[k] == U']')) colour_fill(cs, 0, n, t[k] == U')' ? NEWCOL_SYSCMD : NEWCOL_USERCMD);
    }
    if (s.brace_depth) cs->line_flags |= NCL_IN_BRACES;
    cs->depth[i] = s.brace_depth;
    cs->flags[i] = cs->line_flags;
    if (cs->line_flags & (NCL_LOCALS | NCL_LOCALS_COPIED)) {
        cs->tables[i] = cs->locals;
        cs->has_table[i] = 1;
    }
    *state = s;
}

// Links the keyword occurrences and switches each keyword's run to its range.
static void colour_match_keywords(ColourScan *cs) {
    int n = cs->occ_count;
    if (n == 0) return;
    uint8_t *o = cs->occ.data();
    for (int k = 1; k <= n; k++) ctrl_set_link(o, COLOUR_OCC_BASE + COLOUR_OCC_BYTES * k + 3, k < n ? k + 1 : 0);
    ctrl_link_records(o, COLOUR_OCC_BASE + COLOUR_OCC_BYTES + 3);
    for (int k = 1; k <= n; k++) {
        const uint8_t *b = o + COLOUR_OCC_BASE + COLOUR_OCC_BYTES * k;
        int32_t v[3];
        memcpy(v, b + 8, sizeof v);
        if (v[0] < cs->first || v[0] > cs->last) continue;
        bool matched = ctrl_link(o, COLOUR_OCC_BASE + COLOUR_OCC_BYTES * k + 3) != 0;
        uint8_t *codes = cs->codes[v[0] - cs->first].data();
        for (int32_t j = v[1]; j < v[1] + v[2]; j++) {
            if (matched && codes[j] >= NEWCOL_UNMATCHED && codes[j] < NEWCOL_WRONG) codes[j] -= 68;
            if (!matched && codes[j] >= NEWCOL_MATCHED && codes[j] < NEWCOL_UNMATCHED) codes[j] += 68;
        }
    }
}

static void colour_scan_setup(ColourScan *cs, const std::vector<const char32_t *> &texts,
                              const std::vector<int64_t> &lengths, int64_t first, int64_t last,
                              int32_t kind_flags, uint32_t run_flags) {
    cs->texts = &texts;
    cs->lengths = &lengths;
    cs->first = first;
    cs->last = last;
    cs->run_flags = run_flags;
    cs->kind_flags = kind_flags;
    cs->session = kind_flags == NEWCOL_KIND_SESSION;
    size_t count = (size_t)(last - first + 1);
    cs->codes.assign(count, {});
    cs->flags.assign(count, 0);
    cs->depth.assign(count, 0);
    cs->tables.assign(count, {});
    cs->has_table.assign(count, 0);
    cs->occ.assign((size_t)(COLOUR_OCC_BASE + COLOUR_OCC_BYTES), 0);
    cs->occ_count = 0;
    cs->locals.clear();
    cs->locals_on = false;
    cs->in_function = false;
}

static void colour_scan_lines(ColourScan *cs, LexState state) {
    for (cs->line = cs->first; cs->line <= cs->last; cs->line++) colour_scan_line(cs, &state);
    if (!(cs->run_flags & NCR_NO_MATCHING)) colour_match_keywords(cs);
}

std::vector<std::vector<uint8_t>> newcol_codes_of(const std::vector<const char32_t *> &texts,
                                                  const std::vector<int64_t> &lengths, int32_t kind_flags,
                                                  uint32_t run_flags) {
    ColourScan cs;
    if (texts.empty()) return {};
    colour_scan_setup(&cs, texts, lengths, 0, (int64_t)texts.size() - 1, kind_flags, run_flags);
    colour_scan_lines(&cs, lex_state_new(nullptr, 0, &cs));
    return std::move(cs.codes);
}

// ---- Windows ----

static Word *colour_rec(EditWindowRef *ref) { return editref_record(ref); }

// Whether the line closes a function: blanks, "∇", blanks, then nothing or "⍝".
static bool colour_closes_function(const char32_t *t, int64_t n) {
    int64_t i = 0;
    while (i < n && colour_blank(t[i])) i++;
    if (i >= n || t[i] != U'∇') return false;
    i++;
    while (i < n && colour_blank(t[i])) i++;
    return i >= n || t[i] == U'⍝';
}

// The local-name table in force at line first: the nearest table stored above it, unless a line
// closing a function comes first.
static void colour_locals_before(ColourScan *cs, const Word *rec, int64_t first) {
    for (int64_t l = first - 1; l >= 0; l--) {
        if (colour_closes_function(colour_text(cs, l), (*cs->lengths)[l])) return;
        Word v = jedit_line_record(rec, (int)l)[LR_LOCAL_NAMES];
        if (!ws_is_block(v)) continue;
        Word *p = ws_ptr(v);
        const uint16_t *e = (const uint16_t *)ws_array_data(p);
        for (Word k = 0; k + 3 < ws_array_count(p); k += 4)
            cs->locals.push_back(NewcolLocal{e[k], e[k + 2], e[k + 3], l - (int64_t)e[k + 1]});
        cs->locals_on = true;
        return;
    }
}

// Repaints the row of a visible line from a column to the right edge.
static void colour_invalidate_from(const Word *rec, int line, int64_t column) {
    QwHwnd hwnd = (QwHwnd)editrec_int(rec, ER_HWND);
    if (!hwnd || !qw_is_window(hwnd)) return;
    int row = jedit_visible_offset(rec, line);
    if (row < 0 || row > editrec_int(rec, ER_VIS_ROWS)) return;
    int h = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    QwRect r, client;
    qw_get_client_rect(hwnd, &client);
    r = client;
    if (editrec_int(rec, ER_KIND_FLAGS) != EDIT_KIND_SESSION_LOG) jedit_text_rect(hwnd, COL_TEXT, &r);
    int64_t shown = column - editrec_int(rec, ER_LEFT_COL);
    if (shown > 0) r.left += (int)std::min<int64_t>(shown * jedit_char_width(hwnd), client.right);
    r.right = client.right;
    r.top = row * h;
    r.bottom = r.top + h;
    qw_invalidate_rect(hwnd, &r, false);
}

void (*newcol_repaint_hook)(const Word *rec, int line, int64_t column) = colour_invalidate_from;

// Lines first..last of the record coloured and stored (the record may move: it is read again
// after every allocation).
static void colour_window_lines(EditWindowRef *ref, int first, int last, uint32_t run_flags, bool keep_locals) {
    newcol_init();
    Word *rec = colour_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (count <= 0 || first > last || first >= count) return;
    last = std::min(last, count - 1);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    std::vector<const char32_t *> texts((size_t)count);
    std::vector<int64_t> lengths((size_t)count);
    for (int l = 0; l < count; l++) {
        Word *t = jedit_line_text(rec, l);
        texts[(size_t)l] = (const char32_t *)ws_array_data(t);
        lengths[(size_t)l] = (int64_t)ws_array_count(t);
    }
    ColourScan cs;
    colour_scan_setup(&cs, texts, lengths, first, last, kind, run_flags);
    bool session = cs.session;
    LexState start = lex_state_new(nullptr, 0, &cs);
    if (first > 0 && !session) start.brace_depth = (int16_t)(jedit_line_flags(rec, first - 1) >> NCL_DEPTH_SHIFT);
    if (keep_locals && !session) colour_locals_before(&cs, rec, first);
    if (!session) {  // a script's functions opened above the first line
        for (int l = 0; l < first; l++) {
            if (jedit_line_flags(rec, l) & NCL_RECORD_OPENS) cs.in_function = true;
            else if (colour_closes_function(texts[(size_t)l], lengths[(size_t)l])) cs.in_function = false;
        }
    }
    colour_scan_lines(&cs, start);
    // Nothing above allocated; from here the texts may move.
    int top = editrec_int(rec, ER_TOP_LINE), rows = editrec_int(rec, ER_VIS_ROWS);
    for (int l = first; l <= last; l++) {
        size_t i = (size_t)(l - first);
        const std::vector<uint8_t> &codes = cs.codes[i];
        Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)codes.size());
        if (!codes.empty()) memcpy(ws_array_data(v), codes.data(), codes.size());
        rec = colour_rec(ref);
        Word *lr = jedit_line_record(rec, l);
        Word old = lr[LR_COLOURS];
        if ((run_flags & NCR_REPAINT) && l >= top && l <= top + rows) {
            int64_t from = -1;
            if (!ws_is_block(old)) {
                from = 0;
            } else {
                Word *o = ws_ptr(old);
                int64_t on = (int64_t)ws_array_count(o), nn = (int64_t)codes.size();
                const uint8_t *oc = (const uint8_t *)ws_array_data(o);
                int64_t k = 0;
                while (k < on && k < nn && oc[k] == codes[k]) k++;
                if (k < on || k < nn) from = k;
            }
            if (from >= 0) newcol_repaint_hook(rec, l, from);
        }
        slot_release(&lr[LR_COLOURS]);
        lr[LR_COLOURS] = ws_word(v);
        if (run_flags == 0 && !session) {  // just loaded: the compile column starts again
            slot_release(&lr[LR_MESSAGES]);
            lr[LR_FLAGS] &= ~(Word)LINE_COMPILED;
        }
        Word table = 0;
        if (cs.has_table[i] && !session) {
            const std::vector<NewcolLocal> &locals = cs.tables[i];
            Word kept = 0;
            for (const NewcolLocal &x : locals) kept += l - x.line <= 0xFFFF;
            Word *tv = ws_alloc_array(ET_INT16, 1, 4 * kept);
            uint16_t *e = (uint16_t *)ws_array_data(tv);
            size_t k = 0;
            for (const NewcolLocal &x : locals) {
                if (l - x.line > 0xFFFF) continue;  // too far back for the stored form
                e[k++] = x.length, e[k++] = (uint16_t)(l - x.line), e[k++] = x.column, e[k++] = x.code;
            }
            table = ws_word(tv);
            rec = colour_rec(ref);
            lr = jedit_line_record(rec, l);
        }
        slot_release(&lr[LR_LOCAL_NAMES]);
        lr[LR_LOCAL_NAMES] = table;
        uint32_t f = (uint32_t)lr[LR_FLAGS];
        uint32_t sf = cs.flags[i];
        f &= ~(NCL_RECORD_KEYWORD | NCL_RECORD_OPENS | NCL_RECORD_COPIED | NCL_RECORD_IDIOM);
        f |= (sf & NCL_KEYWORD ? NCL_RECORD_KEYWORD : 0) | (sf & NCL_OPENS_FUNCTION ? NCL_RECORD_OPENS : 0) |
             (sf & NCL_LOCALS_COPIED ? NCL_RECORD_COPIED : 0) | (sf & NCL_IDIOM ? NCL_RECORD_IDIOM : 0) |
             NCL_RECORD_COLOURED;
        if (!session) f = (f & 0x00FFFFFFu) | (uint32_t)std::min<int>(cs.depth[i], 255) << NCL_DEPTH_SHIFT;
        lr[LR_FLAGS] = (Word)f;
    }
    // The outline needs every keyword of the text.
    if (!(run_flags & NCR_NO_MATCHING) && !session && first == 0 && last == count - 1)
        outline_build(ref, cs.occ.data(), cs.occ_count, run_flags);
}

void newcol_colour_lines(EditWindowRef *ref, int first, int last, uint32_t run_flags) {
    colour_window_lines(ref, first, last, run_flags, true);
}

void newcol_rematch(EditWindowRef *ref) {
    colour_window_lines(ref, 0, editrec_int(colour_rec(ref), ER_LINE_COUNT) - 1, NCR_REPAINT, false);
}

// JSON (mode 2) or XML (mode 3): the routine's codes of all lines together, split per line.
static void colour_interchange(EditWindowRef *ref, int mode) {
    Word *rec = colour_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    LocalRoot lines, codes;
    roots_link(&lines, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)count)));
    rec = colour_rec(ref);
    for (int l = 0; l < count; l++) ws_array_data(ws_ptr(lines.value))[l] = ws_counted(ws_word(jedit_line_text(rec, l)));
    roots_link(&codes, mode == 2 ? json_colour(lines.value) : xml_colour(lines.value));
    if (codes.value) {
        Word at = 0;
        for (int l = 0; l < count; l++) {
            rec = colour_rec(ref);
            Word n = (Word)jedit_line_length(rec, l);
            Word *v = ws_alloc_array(ET_CHAR8, 1, n);
            Word *c = ws_ptr(codes.value);
            Word have = ws_array_count(c);
            const uint8_t *src = (const uint8_t *)ws_array_data(c);
            uint8_t *dst = (uint8_t *)ws_array_data(v);
            for (Word k = 0; k < n; k++) dst[k] = at + k < have ? src[at + k] : (uint8_t)LK_BLANKS;
            at += n;
            Word *lr = jedit_line_record(colour_rec(ref), l);
            slot_release(&lr[LR_COLOURS]);
            lr[LR_COLOURS] = ws_word(v);
        }
        jedit_invalidate(colour_rec(ref));
    }
    slot_release(&codes.value);
    slot_release(&lines.value);
    roots_unlink(&codes);
    roots_unlink(&lines);
}

// The keywords of a line's stored codes, one per run, in the matched range, followed by 187 when
// any of them was unmatched (a line coloured alone shows every keyword matched).
static std::vector<int> colour_keywords_of(const Word *rec, int line) {
    std::vector<int> out;
    Word v = jedit_line_record(rec, line)[LR_COLOURS];
    if (!ws_is_block(v)) return out;
    Word *p = ws_ptr(v);
    const uint8_t *c = (const uint8_t *)ws_array_data(p);
    for (Word i = 0; i < ws_array_count(p); i++) {
        bool keyword = c[i] >= NEWCOL_MATCHED && c[i] < NEWCOL_WRONG;
        if (keyword && (i == 0 || c[i - 1] != c[i])) out.push_back(c[i]);
    }
    std::vector<int> matched = out;
    for (int &k : matched) k = k >= NEWCOL_UNMATCHED ? k - 68 : k;
    return out == matched ? out : (matched.push_back(NEWCOL_UNMATCHED), matched);
}

void newcol_refresh(EditWindowRef *ref) {
    Word *rec = colour_rec(ref);
    int level = editrec_int(rec, ER_REFRESH);
    int mode = editrec_int(rec, ER_COLOURING);
    int count = editrec_int(rec, ER_LINE_COUNT);
    editrec_set_int(rec, ER_REFRESH, 0);
    if (level == 0 || count <= 0) return;
    if (editrec_int(rec, ER_KIND_FLAGS) == EDIT_KIND_SESSION_LOG) {
        editrec_set_int(rec, ER_REFRESH, level);
        newcol_refresh_session(ref);
        return;
    }
    if (mode == 2 || mode == 3) {
        colour_interchange(ref, mode);
        return;
    }
    if (mode != 1) return;
    if (level == 1) {
        int line = editrec_int(rec, ER_CURSOR_LINE);
        if (line < 0 || line >= count) return;
        uint32_t before = jedit_line_flags(rec, line);
        std::vector<int> old_keywords = colour_keywords_of(rec, line);
        colour_window_lines(ref, line, line, NCR_REPAINT | NCR_NO_MATCHING, true);
        uint32_t after = jedit_line_flags(colour_rec(ref), line);
        // Keywords changed, or one was unmatched: the pairs of the whole text are read again.
        bool rematch = old_keywords != colour_keywords_of(colour_rec(ref), line);
        int d0 = (int)(before >> NCL_DEPTH_SHIFT), d1 = (int)(after >> NCL_DEPTH_SHIFT);
        uint32_t scope = NCL_RECORD_OPENS | NCL_RECORD_COPIED;
        bool header = line == 0 && (editrec_int(rec, ER_KIND_FLAGS) & EK_FUNCTION);  // the body's locals
        if (header || ((before | after) & scope) || (d0 == 0) != (d1 == 0)) colour_window_lines(ref, 0, count - 1, NCR_REPAINT, false);
        else if (rematch || ((before ^ after) & NCL_RECORD_KEYWORD)) newcol_rematch(ref);
        return;
    }
    if (level == 2) colour_window_lines(ref, 0, count - 1, NCR_REPAINT, false);
    else if (level == 4) colour_window_lines(ref, 0, count - 1, 0, false);
}

void newcol_refresh_session(EditWindowRef *ref) {
    Word *rec = colour_rec(ref);
    int level = editrec_int(rec, ER_REFRESH);
    editrec_set_int(rec, ER_REFRESH, 0);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (level == 0 || count <= 0) return;
    int first = level == 1 ? editrec_int(rec, ER_CURSOR_LINE) : editrec_int(rec, ER_TOP_LINE);
    int last = level == 1 ? first : std::min(count - 1, first + editrec_int(rec, ER_VIS_ROWS));
    colour_window_lines(ref, std::max(first, 0), last, NCR_REPAINT | NCR_NO_MATCHING, false);
}

// ---- Rows ----

void newcol_row_classes(uint8_t *classes, const uint8_t *codes, int64_t length, uint8_t *styles,
                        const uint8_t *extra, int64_t first, int64_t count, uint8_t fill) {
    newcol_init();
    uint8_t tail = fill;
    if (length > 0) {
        uint8_t last = codes[length - 1];
        if (last == LK_COMMENT || last == LK_OPEN_STRING || last == NEWCOL_SYSCMD) tail = ColourClassTable[last];
    }
    for (int64_t k = 0; k < count; k++) {
        int64_t i = first + k;
        if (i < length) {
            classes[k] = ColourClassTable[codes[i]];
            if (styles) styles[k] = (uint8_t)(ColourStyleTable[classes[k]] | (extra ? extra[i] : 0));
        } else {
            classes[k] = tail;
            if (styles) styles[k] = 0;
        }
    }
}

// ---- I-beam 200 ----

static bool colour_nested(const Word *p) {
    return ws_kind(p) == BK_NESTED || (ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_POINTER);
}

static bool colour_is_char(const Word *p) {
    int t = ws_elem_type(p);
    return ws_kind(p) == BK_SIMPLE && (t == ET_CHARAV || t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32);
}

static bool colour_is_number(const Word *p) {
    int t = ws_elem_type(p);
    return ws_kind(p) == BK_SIMPLE && (t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 ||
                                       t == ET_INT64 || t == ET_DOUBLE);
}

// The characters of a simple character array as UTF-32.
static void colour_chars(Word *p, std::u32string *out) {
    Word m = ws_array_count(p);
    out->resize((size_t)m);
    const void *d = ws_array_data(p);
    for (Word k = 0; k < m; k++) {
        switch (ws_elem_type(p)) {
        case ET_CHARAV: (*out)[k] = AvuTable[((const uint8_t *)d)[k]]; break;
        case ET_CHAR8: (*out)[k] = ((const uint8_t *)d)[k]; break;
        case ET_CHAR16: (*out)[k] = ((const char16_t *)d)[k]; break;
        default: (*out)[k] = ((const char32_t *)d)[k]; break;
        }
    }
}

// The argument: lines, or (lines, kind flags) when the second of two items is a number and the
// first is nested. Nothing is allocated before the result.
void newcol_ibeam() {
    newcol_init();
    Word *a = ws_ptr(Rarg());
    int32_t kind = NEWCOL_KIND_FUNCTION;
    if (!colour_nested(a)) err_raise(EN_DOMAIN, 0, 0, COLOUR_SOURCE, COLOUR_LINE_ARGUMENT);
    if (ws_rank(a) == 1 && ws_array_count(a) == 2) {
        Word *one = ws_ptr(ws_array_data(a)[0]), *two = ws_ptr(ws_array_data(a)[1]);
        if (colour_nested(one) && !colour_nested(two) && !colour_is_char(two)) {
            if (!colour_is_number(two) || ws_array_count(two) != 1)
                err_raise(EN_DOMAIN, 0, 0, COLOUR_SOURCE, COLOUR_LINE_KIND);
            double k = pk_item_as_double(two, 0, -1);
            if (!(k >= INT32_MIN && k <= INT32_MAX && k == (double)(int32_t)k))
                err_raise(EN_DOMAIN, 0, 0, COLOUR_SOURCE, COLOUR_LINE_KIND);
            kind = (int32_t)k;
            a = one;
        }
    }
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, COLOUR_SOURCE, COLOUR_LINE_ITEM);
    Word n = ws_array_count(a);
    std::vector<std::u32string> texts((size_t)n);
    for (Word i = 0; i < n; i++) {
        Word *item = ws_ptr(ws_array_data(a)[i]);
        if (colour_nested(item)) err_raise(EN_DOMAIN, 0, 0, COLOUR_SOURCE, COLOUR_LINE_ITEM);
        if (ws_rank(item) != 1) err_raise(EN_RANK, 0, 0, COLOUR_SOURCE, COLOUR_LINE_ITEM);
        if (ws_array_count(item) == 0) continue;
        if (!colour_is_char(item)) err_raise(EN_DOMAIN, 0, 0, COLOUR_SOURCE, COLOUR_LINE_ITEM);
        colour_chars(item, &texts[i]);
    }
    std::vector<const char32_t *> ptrs((size_t)n);
    std::vector<int64_t> lengths((size_t)n);
    for (Word i = 0; i < n; i++) ptrs[i] = texts[i].data(), lengths[i] = (int64_t)texts[i].size();
    uint32_t run = kind == NEWCOL_KIND_SESSION ? NCR_NO_MATCHING : 0;
    std::vector<std::vector<uint8_t>> codes = newcol_codes_of(ptrs, lengths, kind, run);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word i = 0; i < n; i++) {
        Word *v = ws_alloc_array(ET_INT16, 1, (Word)codes[i].size());
        v[2] |= TF_KEEP_TYPE;  // the codes stay 16-bit, as callers expect whatever their values
        int16_t *d = (int16_t *)ws_array_data(v);
        for (size_t k = 0; k < codes[i].size(); k++) d[k] = codes[i][k];
        ws_array_data(ws_ptr(out.value))[i] = ws_word(v);
    }
    pi_reg_set(REG_RSLT, out.value);
    roots_unlink(&out);
}
