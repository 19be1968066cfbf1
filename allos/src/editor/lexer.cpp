// The editor's lexical scanner (see lexer.h).
//
// Plan: tok_next classifies the character at the position with the interpreter's character
// classes and runs the step of its class, which gives the token's kind and its after-state;
// then the follow-up step of the kind feeds the token's glyphs into the idiom window (or empties
// it). tok_for_each calls the routine with every token and, after it, with the first pending
// idiom match that has reached an idiom and was not reported yet.
#include "editor/lexer.h"

#include <cerrno>
#include <cstring>

#include "bytecode/idioms.h"
#include "core/tokens/keywords.h"
#include "core/tokens/scan.h"
#include "decimal/numtext.h"
#include "err.h"
#include "memory/ws.h"
#include "sysfns/sysnames.h"

const int LEX_FOLLOW_INVALID = 450;  // system error: a kind that no step produces
const int LEX_NAME_MAX = 31;         // longer system names and keywords are not looked up

LexState lex_state_new(const char32_t *text, int64_t n, void *user) {
    LexState s;
    memset(&s, 0, sizeof s);
    s.text = text;
    s.end = n;
    s.user = user;
    return s;
}

LexState lex_state_next_line(const LexState &s, const char32_t *text, int64_t n) {
    LexState t = s;
    t.text = text;
    t.position = 0;
    t.end = n;
    return t;
}

static bool lex_blank(char32_t c) { return c == U' ' || c == U'\t'; }

static char32_t lex_at(const LexState &s, int64_t i) { return i < s.end ? s.text[i] : 0; }

static Word lex_name_length(const LexState &s, int64_t from) {
    if (from >= s.end) return 0;
    return scan_name_length(s.text + from, ET_CHAR32, (Word)(s.end - from));
}

LexState tok_line_start(LexState s) {
    s.previous_kind = 0;  // a line starts a statement
    if (s.brace_depth || s.paren_depth || s.bracket_depth || s.spare) return s;
    int64_t i = s.position;
    while (i < s.end && lex_blank(s.text[i])) i++;
    s.indent = (int32_t)(i - s.position);
    Word n = lex_name_length(s, i);
    if (n == 0) return s;
    i += n;
    while (i < s.end && lex_blank(s.text[i])) i++;
    if (lex_at(s, i) == U':') s.flags |= LEX_LABEL_LINE;
    return s;
}

// ---- The idiom window ----

void lex_window_reset(LexState *s) {
    s->pending = 0;
    memset(s->window, 0, sizeof s->window);
}

// The child of node with glyph c, or -1.
static int lex_trie_child(int node, char16_t c) {
    const IdiomNode &n = idiom_trie.nodes[node];
    for (int i = 0; i < n.child_count; i++)
        if (idiom_trie.nodes[n.first_child + i].glyph == c) return n.first_child + i;
    return -1;
}

void lex_idiom_feed(LexState *s, char32_t c, int64_t at) {
    if (idiom_trie.nodes == nullptr) return;
    if (c == U'^') c = U'∧';
    if (c == U'∣') c = U'|';
    if (c > 0xFFFF) {
        lex_window_reset(s);
        return;
    }
    if (s->pending < LEX_IDIOM_PENDING) s->window[s->pending++] = LexIdiomMatch{0, 0, at};
    for (uint32_t i = 0; i < s->pending;) {
        LexIdiomMatch &m = s->window[i];
        int child = lex_trie_child(m.node, (char16_t)c);
        if (child < 0) {  // this match is over: the later ones move down
            memmove(&s->window[i], &s->window[i + 1], (s->pending - i - 1) * sizeof(LexIdiomMatch));
            s->pending--;
            memset(&s->window[s->pending], 0, sizeof(LexIdiomMatch));
            continue;
        }
        if (m.node == 0) m.start = at;
        m.node = child;
        m.reported = 0;
        if (idiom_trie.nodes[child].idiom >= 0) break;  // an idiom: the later matches wait
        i++;
    }
}

// ---- The token steps ----

static LexToken lex_token(const LexState &s, int kind, int64_t length, int code = 0) {
    LexToken t;
    t.kind = kind;
    t.before = s;
    t.before.code = code;
    t.after = t.before;
    t.after.position = s.position + length;
    return t;
}

static LexToken lex_glyph(const LexState &s) {
    char32_t c = s.text[s.position];
    int kind = LK_GLYPH;
    if (c == U':') kind = s.previous_kind == LK_LABEL ? LK_LABEL_COLON : LK_GLYPH;
    else if (c == U'⍞') kind = LK_SYS_VAR;
    else if (c == U'⋄')
        kind = s.brace_depth != 0 || (s.paren_depth == 0 && s.bracket_depth == 0) ? LK_DIAMOND : LK_ILLEGAL;
    return lex_token(s, kind, 1);
}

static bool lex_number_start(const LexState &s, int64_t i) {
    char32_t c = lex_at(s, i);
    if ((c >= U'0' && c <= U'9') || c == U'¯') return true;
    char32_t d = lex_at(s, i + 1);
    return c == U'.' && d >= U'0' && d <= U'9';
}

// The characters a number may hold, copied for the number parser.
static bool lex_number_char(char32_t c) {
    return (c >= U'0' && c <= U'9') || c == U'¯' || c == U'.' || c == U'E' || c == U'e' ||
           c == U'J' || c == U'j';
}

// Parses one number at i; answers the characters read (0 when none).
static size_t lex_parse_one(const LexState &s, int64_t i, NumValue *v) {
    char16_t buf[256];
    size_t n = 0;
    while (n < 256 && i + (int64_t)n < s.end && lex_number_char(s.text[i + n]))
        buf[n] = (char16_t)s.text[i + n], n++;
    size_t used = 0;
    int rc = num_parse_text(v, &NumCharsApl, buf, n, &used, NUM_MODE_DOUBLE);
    if (rc != 0 && rc != ERANGE) return 0;
    return used;
}

static LexToken lex_number(const LexState &s) {
    NumValue v;
    size_t used = lex_parse_one(s, s.position, &v);
    if (used == 0) return lex_glyph(s);  // a lone ¯ or a dot that reads as no number
    int64_t last = s.position + (int64_t)used;
    int count = 1;
    for (;;) {
        int64_t i = last;
        while (i < s.end && lex_blank(s.text[i])) i++;
        if (i >= s.end || i == last || !lex_number_start(s, i)) break;
        NumValue w;
        size_t u = lex_parse_one(s, i, &w);
        if (u == 0) break;
        last = i + (int64_t)u;
        count++;
    }
    int code = 0;
    if (count == 1 && v.kind == NUM_DOUBLE) {
        if (v.re == -1) code = LEX_NUM_MINUS_ONE;
        else if (v.re == 0) code = LEX_NUM_ZERO;
        else if (v.re == 0.5) code = LEX_NUM_HALF;
        else if (v.re == 1) code = LEX_NUM_ONE;
    }
    return lex_token(s, LK_NUMBER, last - s.position, code);
}

static LexToken lex_string(const LexState &s) {
    int64_t i = s.position + 1;
    for (;;) {
        while (i < s.end && s.text[i] != U'\'') i++;
        if (i >= s.end) return lex_token(s, LK_OPEN_STRING, s.end - s.position);
        if (lex_at(s, i + 1) == U'\'') {
            i += 2;  // a doubled quote
            continue;
        }
        return lex_token(s, LK_STRING, i + 1 - s.position);
    }
}

// Looks a name of 16-bit characters up in the system-name index, as written and upper-cased.
static bool lex_sysname_find(char16_t *name, SysNameEntry *found) {
    sysname_index_init();
    for (int pass = 0; pass < 2; pass++) {
        SysNameEntry key = {name, 0, 0};
        if (sysname_lookup(&key) && key.name == name) {
            *found = key;
            return true;
        }
        for (char16_t *p = name; *p; p++)
            if (*p >= u'a' && *p <= u'z') *p = (char16_t)(*p - 32);
    }
    return false;
}

static LexToken lex_system_name(const LexState &s) {
    Word n = lex_name_length(s, s.position + 1);
    if (n == 0) return lex_token(s, LK_SYS_VAR, 1, LEX_CODE_BARE_QUAD);
    int64_t length = 1 + n;
    if (n > LEX_NAME_MAX) return lex_token(s, LK_SYS_UNKNOWN, length);
    char16_t name[LEX_NAME_MAX + 1];
    for (Word i = 0; i < n; i++) {
        char32_t c = s.text[s.position + 1 + i];
        if (c > 0xFFFF) return lex_token(s, LK_SYS_UNKNOWN, length);
        name[i] = (char16_t)c;
    }
    name[n] = 0;
    SysNameEntry e;
    if (!lex_sysname_find(name, &e)) return lex_token(s, LK_SYS_UNKNOWN, length);
    int code = (int)(e.code & 0xFF);
    if (!(e.code & 0x100) || (e.cls == SYSNAME_VAR && (code == 11 || code == 12 || code == 40)))
        return lex_token(s, LK_SYS_UNKNOWN, length);
    static const int kinds[4] = {LK_SYS_FN, LK_SYS_VAR, LK_SYS_NILADIC, LK_SYS_OP};
    return lex_token(s, kinds[e.cls & 3], length, code);
}

static LexToken lex_name(const LexState &s) {
    Word n = lex_name_length(s, s.position);
    if (n == 0) n = 1;
    if (s.flags & LEX_LABEL_LINE) {
        LexToken t = lex_token(s, LK_LABEL, n);
        t.after.flags = (t.after.flags & ~LEX_LABEL_LINE) | LEX_LABEL_COLON;
        return t;
    }
    return lex_token(s, LK_NAME, n);
}

static LexToken lex_special_run(const LexState &s) {
    char32_t c = s.text[s.position];
    int64_t n = 1;
    while (lex_at(s, s.position + n) == c) n++;
    if (s.brace_depth != 0) return lex_token(s, n <= 2 ? LK_DFN_SELF : LK_BAD_SELF, n);
    if (n == 1 && c == U'∇') return lex_token(s, LK_STRUCTURE, 1, LEX_CODE_DEL);
    return lex_token(s, LK_BAD_SELF, n);
}

static LexToken lex_comment(const LexState &s) { return lex_token(s, LK_COMMENT, s.end - s.position); }

static LexToken lex_bracket(const LexState &s) {
    LexToken t = lex_glyph(s);
    int16_t *depth = nullptr;
    char32_t c = s.text[s.position];
    if (c == U'(' || c == U')') depth = &t.after.paren_depth;
    else depth = &t.after.bracket_depth;
    if (c == U'(' || c == U'[') (*depth)++;
    else if (*depth == 0) *depth = LEX_UNMATCHED;
    else if (*depth != LEX_UNMATCHED) (*depth)--;
    return t;
}

static LexToken lex_brace(const LexState &s) {
    if (s.flags & LEX_BRACES_GLYPHS) return lex_glyph(s);
    bool open = s.text[s.position] == U'{';
    LexToken t = lex_token(s, LK_STRUCTURE, 1, open ? LEX_CODE_DFN_OPEN : LEX_CODE_DFN_CLOSE);
    if (open) t.after.brace_depth++;
    else if (t.after.brace_depth > 0) t.after.brace_depth--;
    return t;
}

static LexToken lex_blanks(const LexState &s) {
    int64_t n = 1;
    while (s.position + n < s.end && lex_blank(s.text[s.position + n])) n++;
    return lex_token(s, LK_BLANKS, n);
}

static LexToken lex_dot(const LexState &s) {
    if (s.position + 1 >= s.end) return lex_token(s, LK_ILLEGAL, 1);
    int64_t i = s.position + 1;
    if (s.text[i] == U'.') i++;
    char32_t d = lex_at(s, i);
    if (d >= U'0' && d <= U'9') return lex_number(s);
    return lex_glyph(s);
}

static LexToken lex_hash_run(const LexState &s) {
    int64_t n = 1;
    while (lex_at(s, s.position + n) == U'#') n++;
    return lex_token(s, n <= 2 ? LK_ROOT : LK_HASHES, n);
}

static LexToken lex_keyword(const LexState &s) {
    bool in_dfn = s.brace_depth != 0;
    int64_t from = s.position + 1;
    int64_t n = 0;
    if (in_dfn && lex_at(s, from) == U':') n = 1;
    n += lex_name_length(s, from + n);
    KwLookup k = {};
    bool found = false;
    char16_t name[LEX_NAME_MAX + 1];
    if (n >= 1 && n <= LEX_NAME_MAX) {
        bool wide = false;
        for (int64_t i = 0; i < n; i++) {
            char32_t c = s.text[from + i];
            wide |= c > 0xFFFF;
            name[i] = (char16_t)c;
        }
        name[n] = 0;
        if (!wide) {
            k.name = name;
            found = kw_lookup(&k);
            if (!found) {
                for (int64_t i = 0; i < n; i++)
                    if (name[i] >= u'a' && name[i] <= u'z') name[i] = (char16_t)(name[i] - 32);
                found = kw_lookup(&k);
            }
        }
    }
    bool taken = found && (!in_dfn || (k.code >= 27 && k.code <= 35)) &&
                 (!(k.attr.flags & KW_BEGINS_STATEMENT) || s.previous_kind == 0 ||
                  s.previous_kind == LK_DIAMOND || s.previous_kind == LK_LABEL_COLON);
    if (taken && (k.attr.flags & KW_NO_ARGUMENT)) {
        int64_t i = from + n;
        while (i < s.end && lex_blank(s.text[i])) i++;
        taken = i >= s.end || s.text[i] == U'⋄' || s.text[i] == U'⍝';
    }
    if (taken) return lex_token(s, LK_STRUCTURE, 1 + n, k.code);
    if (in_dfn) return lex_token(s, LK_STRUCTURE, 1, LEX_CODE_GUARD);
    return lex_token(s, LK_BAD_KEYWORD, 1 + n);
}

static LexToken lex_colon(const LexState &s) {
    if (s.brace_depth == 0 && (s.flags & LEX_LABEL_COLON)) {
        LexState t = s;
        t.flags &= ~LEX_LABEL_COLON;
        return lex_glyph(t);
    }
    return lex_keyword(s);
}

typedef LexToken (*LexStep)(const LexState &);

// The steps of the classes from "p" (112) on.
static const LexStep LexClassSteps[] = {
    lex_number,       // p digit
    lex_string,       // q quote
    lex_system_name,  // r quad
    lex_name,         // s name character
    lex_colon,        // t colon
    lex_number,       // u high minus
    lex_special_run,  // v ⍺ ⍵ ∇
    lex_comment,      // w lamp
    lex_glyph,        // x diamond
    lex_dot,          // y dot
    lex_hash_run,     // z number sign
    lex_glyph,        // { left arrow
    lex_brace,        // | left brace
    lex_brace,        // } right brace
    lex_bracket,      // ~ ( ) [ ]
};

// ---- The follow-up steps ----

static void lex_follow_invalid(LexToken *) { sys_error(LEX_FOLLOW_INVALID); }
static void lex_follow_blanks(LexToken *) {}
static void lex_follow_reset(LexToken *t) { lex_window_reset(&t->after); }

static int64_t lex_length(const LexToken *t) { return t->after.position - t->before.position; }
static char32_t lex_first(const LexToken *t) { return t->before.text[t->before.position]; }

static void lex_follow_string(LexToken *t) {
    int64_t at = t->before.position;
    if (lex_length(t) == 2) {
        lex_idiom_feed(&t->after, U'\'', at);
        lex_idiom_feed(&t->after, U'\'', at);
    } else if (lex_length(t) == 3 && t->before.text[at + 1] == U' ') {
        lex_idiom_feed(&t->after, U'\'', at);
        lex_idiom_feed(&t->after, U' ', at);
        lex_idiom_feed(&t->after, U'\'', at);
    } else {
        lex_window_reset(&t->after);
    }
}

static void lex_follow_number(LexToken *t) {
    static const char32_t fed[5] = {0, 0, U'0', IDIOM_HALF, U'1'};
    int code = t->before.code;
    if (code >= LEX_NUM_ZERO && code <= LEX_NUM_ONE) lex_idiom_feed(&t->after, fed[code], t->before.position);
    else lex_window_reset(&t->after);
}

static void lex_follow_special(LexToken *t) {
    int64_t n = lex_length(t);
    if (n > 2) {
        lex_window_reset(&t->after);
        return;
    }
    for (int64_t i = 0; i < n; i++) lex_idiom_feed(&t->after, lex_first(t), t->before.position);
}

static void lex_follow_niladic(LexToken *t) {
    if (t->before.code != 18) {  // ⎕AV
        lex_window_reset(&t->after);
        return;
    }
    for (char32_t c : {U'⎕', U'A', U'V'}) lex_idiom_feed(&t->after, c, t->before.position);
}

static void lex_follow_brace(LexToken *t) {
    char32_t c = lex_first(t);
    if (c == U'{' || c == U'}') lex_idiom_feed(&t->after, c, t->before.position);
    else lex_window_reset(&t->after);
}

static void lex_follow_glyph(LexToken *t) {
    lex_idiom_feed(&t->after, t->before.text[t->after.position - 1], t->before.position);
}

typedef void (*LexFollow)(LexToken *);
static const LexFollow LexFollowSteps[LK_LABEL_COLON + 1] = {
    lex_follow_invalid,  // 0
    lex_follow_reset,    // 1
    lex_follow_reset,    // 2
    lex_follow_blanks,   // 3
    lex_follow_string,   // 4
    lex_follow_number,   // 5
    lex_follow_reset,    // 6
    lex_follow_reset,    // 7
    lex_follow_reset,    // 8
    lex_follow_reset,    // 9
    lex_follow_special,  // 10
    lex_follow_reset,    // 11
    lex_follow_niladic,  // 12
    lex_follow_reset,    // 13
    lex_follow_reset,    // 14
    lex_follow_reset,    // 15
    lex_follow_brace,    // 16
    lex_follow_reset,    // 17
    lex_follow_reset,    // 18
    lex_follow_glyph,    // 19
    lex_follow_reset,    // 20
    lex_follow_reset,    // 21
    lex_follow_reset,    // 22
    lex_follow_invalid,  // 23
    lex_follow_reset,    // 24
    lex_follow_glyph,    // 25
    lex_follow_reset,    // 26
};

LexToken tok_next(const LexState &s) {
    char32_t c = s.text[s.position];
    uint8_t cls = scan_char_class(c);
    LexToken t;
    if (lex_blank(c)) t = lex_blanks(s);
    else if (cls == SC_INVALID) t = lex_token(s, LK_ILLEGAL, 1);
    else if (cls >= SC_DIGIT && cls <= SC_BRACKET) t = LexClassSteps[cls - SC_DIGIT](s);
    else t = lex_glyph(s);
    if (t.kind != LK_BLANKS) t.after.previous_kind = t.kind;
    LexFollowSteps[t.kind](&t);
    return t;
}

LexState tok_for_each(LexState s, LexRoutine routine) {
    s = tok_line_start(s);
    lex_window_reset(&s);
    while (s.position < s.end) {
        LexToken t = tok_next(s);
        s = routine(t.kind, t.after.position - t.before.position, t.before, t.after);
        for (uint32_t i = 0; i < s.pending; i++) {
            LexIdiomMatch &m = s.window[i];
            if (m.reported || m.node <= 0 || idiom_trie.nodes[m.node].idiom < 0) continue;
            m.reported = 1;
            LexState before = s;
            before.position = m.start;
            before.code = idiom_trie.nodes[m.node].idiom;
            s = routine(LK_IDIOM, s.position - m.start, before, s);
            break;
        }
    }
    return s;
}

// ---- The header matcher ----

// A header pattern: its codes as characters (N a name, < the arrow, { } ( ) themselves, a
// parenthesised group written "()"), which group's name count the row asks for and that count,
// the defined name's index among the saved names (plus the first group's names when plus_g1),
// and the header flags. Rows that share a pattern differ in the group's name count.
struct HeaderPattern {
    const char *pattern;
    uint8_t group, group_size, base, plus_g1;
    uint16_t flags;
};

static const HeaderPattern HeaderPatterns[] = {
    {"N", 0, 0, 0, 0, 0x401},  // 0
    {"N<N", 0, 0, 1, 0, 0x421},  // 1
    {"()<N", 0, 0, 0, 1, 0x1421},  // 2
    {"{N}<N", 0, 0, 1, 0, 0x461},  // 3
    {"{()}<N", 0, 0, 0, 1, 0x1461},  // 4
    {"NN", 0, 0, 0, 0, 0x405},  // 5
    {"N()", 0, 0, 0, 0, 0xC05},  // 6
    {"N<NN", 0, 0, 1, 0, 0x425},  // 7
    {"()<NN", 0, 0, 0, 1, 0x1425},  // 8
    {"()<N()", 0, 0, 0, 1, 0x1C25},  // 9
    {"N<N()", 0, 0, 1, 0, 0xC25},  // 10
    {"{N}<NN", 0, 0, 1, 0, 0x465},  // 11
    {"{()}<NN", 0, 0, 0, 1, 0x1465},  // 12
    {"{()}<N()", 0, 0, 0, 1, 0x1C65},  // 13
    {"{N}<N()", 0, 0, 1, 0, 0xC65},  // 14
    {"NNN", 0, 0, 1, 0, 0x40D},  // 15
    {"NN()", 0, 0, 1, 0, 0xC0D},  // 16
    {"N<NNN", 0, 0, 2, 0, 0x42D},  // 17
    {"()<NNN", 0, 0, 1, 1, 0x142D},  // 18
    {"()<NN()", 0, 0, 1, 1, 0x1C2D},  // 19
    {"N<NN()", 0, 0, 2, 0, 0xC2D},  // 20
    {"{N}<NNN", 0, 0, 2, 0, 0x46D},  // 21
    {"{()}<NNN", 0, 0, 1, 1, 0x146D},  // 22
    {"{()}<NN()", 0, 0, 1, 1, 0x1C6D},  // 23
    {"{N}<NN()", 0, 0, 2, 0, 0xC6D},  // 24
    {"{N}NN", 0, 0, 1, 0, 0x41D},  // 25
    {"{N}N()", 0, 0, 1, 0, 0xC1D},  // 26
    {"N<{N}NN", 0, 0, 2, 0, 0x43D},  // 27
    {"()<{N}NN", 0, 0, 1, 1, 0x143D},  // 28
    {"()<{N}N()", 0, 0, 1, 1, 0x1C3D},  // 29
    {"N<{N}N()", 0, 0, 2, 0, 0xC3D},  // 30
    {"{N}<{N}NN", 0, 0, 2, 0, 0x47D},  // 31
    {"{()}<{N}NN", 0, 0, 1, 1, 0x147D},  // 32
    {"{()}<{N}N()", 0, 0, 1, 1, 0x1C7D},  // 33
    {"{N}<{N}N()", 0, 0, 2, 0, 0xC7D},  // 34
    {"()N", 1, 2, 1, 0, 0x485},  // 35
    {"()N", 1, 3, 1, 0, 0x585},  // 36
    {"()()", 1, 2, 1, 0, 0xC85},  // 37
    {"()()", 1, 3, 1, 0, 0xD85},  // 38
    {"N<()N", 1, 2, 2, 0, 0x4A5},  // 39
    {"N<()N", 1, 3, 2, 0, 0x5A5},  // 40
    {"()<()N", 2, 2, 1, 1, 0x14A5},  // 41
    {"()<()N", 2, 3, 1, 1, 0x15A5},  // 42
    {"()<()()", 2, 2, 1, 1, 0x1CA5},  // 43
    {"()<()()", 2, 3, 1, 1, 0x1DA5},  // 44
    {"N<()()", 1, 2, 2, 0, 0xCA5},  // 45
    {"N<()()", 1, 3, 2, 0, 0xDA5},  // 46
    {"{N}<()N", 1, 2, 2, 0, 0x4E5},  // 47
    {"{N}<()N", 1, 3, 2, 0, 0x5E5},  // 48
    {"{()}<()N", 2, 2, 1, 1, 0x14E5},  // 49
    {"{()}<()N", 2, 3, 1, 1, 0x15E5},  // 50
    {"{()}<()()", 2, 2, 1, 1, 0x1CE5},  // 51
    {"{()}<()()", 2, 3, 1, 1, 0x1DE5},  // 52
    {"{N}<()()", 2, 2, 2, 0, 0xCE5},  // 53
    {"{N}<()()", 2, 3, 2, 0, 0xDE5},  // 54
    {"N()N", 1, 2, 2, 0, 0xC8D},  // 55
    {"N()N", 1, 3, 2, 0, 0xD8D},  // 56
    {"N()()", 1, 2, 2, 0, 0x48D},  // 57
    {"N()()", 1, 3, 2, 0, 0x58D},  // 58
    {"N<N()N", 1, 2, 3, 0, 0x4AD},  // 59
    {"N<N()N", 1, 3, 3, 0, 0x5AD},  // 60
    {"()<N()N", 2, 2, 2, 1, 0x14AD},  // 61
    {"()<N()N", 2, 3, 2, 1, 0x15AD},  // 62
    {"()<N()()", 2, 2, 2, 1, 0x1CAD},  // 63
    {"()<N()()", 2, 3, 2, 1, 0x1DAD},  // 64
    {"N<N()()", 1, 2, 3, 0, 0xCAD},  // 65
    {"N<N()()", 1, 3, 3, 0, 0x9AD},  // 66
    {"{N}<N()N", 1, 2, 3, 0, 0xED},  // 67
    {"{N}<N()N", 1, 3, 3, 0, 0x1ED},  // 68
    {"{()}<N()N", 2, 2, 2, 1, 0x10ED},  // 69
    {"{()}<N()N", 2, 3, 2, 1, 0x11ED},  // 70
    {"{()}<N()()", 2, 2, 2, 1, 0x18ED},  // 71
    {"{()}<N()()", 2, 3, 2, 1, 0x19ED},  // 72
    {"{N}<N()()", 1, 2, 3, 0, 0x8ED},  // 73
    {"{N}<N()()", 1, 3, 3, 0, 0x9ED},  // 74
    {"{N}()N", 1, 2, 2, 0, 0x9D},  // 75
    {"{N}()N", 1, 3, 2, 0, 0x19D},  // 76
    {"{N}()()", 1, 2, 2, 0, 0x89D},  // 77
    {"{N}()()", 1, 3, 2, 0, 0x99D},  // 78
    {"N<{N}()N", 1, 2, 3, 0, 0xBD},  // 79
    {"N<{N}()N", 1, 3, 3, 0, 0x1BD},  // 80
    {"()<{N}()N", 2, 2, 2, 1, 0x10BD},  // 81
    {"()<{N}()N", 2, 3, 2, 1, 0x11BD},  // 82
    {"()<{N}()()", 2, 2, 2, 1, 0x18BD},  // 83
    {"()<{N}()()", 2, 3, 2, 1, 0x19BD},  // 84
    {"N<{N}()()", 1, 2, 3, 0, 0x8BD},  // 85
    {"N<{N}()()", 1, 3, 3, 0, 0x9BD},  // 86
    {"{N}<{N}()N", 1, 2, 3, 0, 0xFD},  // 87
    {"{N}<{N}()N", 1, 3, 3, 0, 0x1FD},  // 88
    {"{()}<{N}()N", 2, 2, 2, 1, 0x10FD},  // 89
    {"{()}<{N}()N", 2, 3, 2, 1, 0x11FD},  // 90
    {"{()}<{N}()()", 2, 2, 2, 1, 0x18FD},  // 91
    {"{()}<{N}()()", 2, 3, 2, 1, 0x19FD},  // 92
    {"{N}<{N}()()", 1, 2, 3, 0, 0x8FD},  // 93
    {"{N}<{N}()()", 1, 3, 3, 0, 0x9FD},  // 94

};
const int HEADER_PATTERN_ROWS = (int)(sizeof HeaderPatterns / sizeof HeaderPatterns[0]);
static_assert(sizeof HeaderPatterns / sizeof HeaderPatterns[0] == 95);

const int HEADER_CODES_MAX = 14;
const int HEADER_NAMES_MAX = 4096;
const int HEADER_GROUPS_MAX = 3;
const uint16_t HEADER_DFN_FLAGS = 0x63D;

// The saved states of the names of the line being matched (not reentrant).
static LexState header_names[HEADER_NAMES_MAX];

uint16_t tok_match_idiom(LexState s, LexRoutine routine) {
    s.flags |= LEX_BRACES_GLYPHS;
    char codes[HEADER_CODES_MAX + 1];
    int ncodes = 0, nnames = 0, ngroups = 0;
    int group_names[HEADER_GROUPS_MAX] = {0, 0, 0};
    bool in_group = false;
    while (s.position < s.end) {
        LexToken t = tok_next(s);
        char c = 0;
        if (t.kind == LK_BLANKS) {
            s = t.after;
            continue;
        }
        if (t.kind == LK_NAME) {
            if (nnames == HEADER_NAMES_MAX) return 0;
            header_names[nnames++] = t.before;
            if (in_group) {
                group_names[ngroups - 1]++;
                s = t.after;
                continue;
            }
            c = 'N';
        } else if (t.kind == LK_GLYPH) {
            switch (s.text[s.position]) {
            case U'(':
                if (in_group || ngroups == HEADER_GROUPS_MAX) c = 0;
                else c = '(', in_group = true, ngroups++;
                break;
            case U')':
                if (in_group && group_names[ngroups - 1] > 0) c = ')', in_group = false;
                break;
            case U'{': c = '{'; break;
            case U'}': c = '}'; break;
            case U'←': c = '<'; break;
            default: break;
            }
        }
        if (c == 0) break;  // the sequence ends before this token
        if (ncodes == HEADER_CODES_MAX) return 0;
        codes[ncodes++] = c;
        s = t.after;
    }
    codes[ncodes] = 0;
    if (in_group) return 0;
    int found = -1;
    for (int i = 0; i < HEADER_PATTERN_ROWS && found < 0; i++) {
        const HeaderPattern &p = HeaderPatterns[i];
        if (strcmp(p.pattern, codes) != 0) continue;
        if (p.group && group_names[p.group - 1] != p.group_size) continue;
        found = i;
    }
    int which;
    int kind = LK_HEADER_NAME;
    uint16_t flags;
    if (found >= 0) {
        const HeaderPattern &p = HeaderPatterns[found];
        which = p.base + (p.plus_g1 ? group_names[0] : 0);
        flags = p.flags;
    } else if (strcmp(codes, "N<{") == 0) {
        which = 0;
        kind = LK_DFN_NAME;
        flags = HEADER_DFN_FLAGS;
    } else {
        return 0;
    }
    if (which >= nnames) return 0;
    LexToken t = tok_next(header_names[which]);
    routine(kind, t.after.position - t.before.position, t.before, t.after);
    return flags;
}
