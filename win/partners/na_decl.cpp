// ⎕NA declarations: the parser with its diagnostics, the binding of a name to a NaDecl, the
// library records with their list, and I-beam 950.
//
// Plan: na_parse reads the whole declaration into na_parse_state (specs on the C heap, chained
// so that na_parse_free frees them whatever happened); quad_na then opens the library, finds
// the entry, compiles the program and only at the end makes the NaDecl and binds the name, so a
// failure at any step leaves the name as it was. While ⎕NA runs, its error hook frees the parse.
//
// Holds: the declaration parser and its diagnostics (DOMAIN ERROR 389), binding a name (quad_na),
// library records in RootTable slot 3 (load, share, release, handles cleared at load;
// QuorvaGetInterpreterFunctions called at load), I-beam 950.
#include "partners/na.h"

#include <cstdlib>
#include <cstring>

#include "com/ole/oleclient.h"
#include "core/aplmain.h"
#include "core/tokens/scan.h"
#include "err.h"
#include "host/system/native.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/extcall.h"
#include "names/symtab.h"
#include "partners/na_services.h"

const char NA_SOURCE[] = "dll";
const char NA_WS_SOURCE[] = "dll_ws";

NaParse na_parse_state;

enum NaDeclLine {
    NDL_SPEC = 120, NDL_NEST = 140, NDL_WIDTH_SUM = 150, NDL_RIGHT = 200, NDL_LEFT = 210,
    NDL_ORDINAL_NAME = 220, NDL_LOAD = 300, NDL_ENTRY = 310, NDL_CLASS = 320, NDL_MEMORY = 330,
    NDL_PP = 340, NDL_IBEAM = 400,
};

const int RT_NA_LIBRARIES = 3;  // RootTable slot of the library records
enum NaLibWord { NAL_NEXT = 3, NAL_NAME = 4, NAL_HANDLE = 5 };
const int NA_LIB_WORDS = 6;
const Word NA_LIB_TYPE = BK_EXTOBJ | 1 << 4;

// Outside the heap: the user count and the module's words.
struct NaModule {
    void *handle;
    void *reserved;
    void *free_result;   // FreeUsedQuorvaResult
    void *services;      // QuorvaGetInterpreterFunctions
    bool aware;          // the services were handed over
};
struct NaHandle {
    uint32_t users;
    NaModule *module;
};

// ---- The parser ----

static const char16_t *nd_decl_text;
static size_t nd_decl_length;

static char16_t nd_at(size_t i) { return i < nd_decl_length ? nd_decl_text[i] : 0; }
static bool nd_is_bar(char16_t c) { return c == u'|' || c == u'\u2223'; }
static bool nd_is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
static char16_t nd_upper(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; }
static size_t nd_skip_blanks(size_t i) {
    while (i < nd_decl_length && nd_decl_text[i] == u' ') i++;
    return i;
}

// DOMAIN ERROR 389: "⎕NA errored at ", the text from `from` (cut to 237 − the message's
// length), " - " and the message. Text that is empty gives the plain error.
[[noreturn]] static void nd_diag_at(const char16_t *message, size_t from) {
    if (from >= nd_decl_length) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_SPEC);
    static char16_t text[600];
    size_t m = 0;
    while (message[m]) m++;
    size_t k = 0;
    for (const char16_t *p = u"⎕NA errored at "; *p;) text[k++] = *p++;
    size_t take = nd_decl_length - from, most = m < 237 ? 237 - m : 0;
    if (take > most) take = most;
    for (size_t j = 0; j < take; j++) text[k++] = nd_decl_text[from + j];
    for (const char16_t *p = u" - "; *p;) text[k++] = *p++;
    for (size_t j = 0; j < m; j++) text[k++] = message[j];
    text[k] = 0;
    err_raise(EN_DOMAIN, NA_DETAIL_SPEC, 0, NA_SOURCE, NDL_SPEC, (const char16_t *)text);
}
[[noreturn]] static void nd_diag(const char16_t *message) { nd_diag_at(message, 0); }

static NaArgSpec *nd_spec_new() {
    NaArgSpec *s = static_cast<NaArgSpec *>(calloc(1, sizeof(NaArgSpec)));
    if (!s) err_raise(EN_LIMIT, 0, (uint64_t)ENOMEM << 32 | 1, NA_SOURCE, NDL_MEMORY);
    s->chain = na_parse_state.chain;
    na_parse_state.chain = s;
    return s;
}

void na_parse_free() {
    for (NaArgSpec *s = na_parse_state.chain; s;) {
        NaArgSpec *next = s->chain;
        free(s);
        s = next;
    }
    na_parse_state.chain = nullptr;
    na_parse_state.result = na_parse_state.args = nullptr;
}

// Whether text [from, to) is an option group: C, then 16, 32 or 64, each optional.
static bool nd_option_group(size_t from, size_t to) {
    size_t i = nd_skip_blanks(from);
    if (i < to && nd_upper(nd_at(i)) == u'C') i = nd_skip_blanks(i + 1);
    if (i + 2 <= to) {
        char16_t a = nd_at(i), b = nd_at(i + 1);
        if ((a == u'1' && b == u'6') || (a == u'3' && b == u'2') || (a == u'6' && b == u'4'))
            i = nd_skip_blanks(i + 2);
    }
    return i >= to;
}

static bool nd_width_allowed(char16_t type, uint64_t w) {
    switch (type) {
    case u'C': case u'T': return w == 1 || w == 2 || w == 4;
    case u'I': case u'U': return w == 1 || w == 2 || w == 4 || w == 8;
    case u'F': return w == 4 || w == 8;
    case u'D': case u'J': return w == 16;
    case u'u': return w == 8 || w == 16;
    default: return false;
    }
}

static uint32_t nd_default_width(char16_t type) {
    switch (type) {
    case u'C': return 1;
    case u'T': return 2;
    case u'I': case u'U': return 4;
    case u'F': case u'P': return 8;
    case u'D': case u'J': return 16;
    default: return 0;
    }
}

static bool nd_refuses_width(char16_t type) {
    return type == u'A' || type == u'P' || type == u'Z' || type == u'p';
}

// Reads a decimal number at i (saturating); answers whether there were digits.
static bool nd_read_number(size_t *i, uint64_t *value) {
    size_t j = *i;
    uint64_t v = 0;
    while (nd_is_digit(nd_at(j))) {
        uint64_t d = (uint64_t)(nd_at(j) - u'0');
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
        j++;
    }
    *value = v;
    bool any = j > *i;
    *i = j;
    return any;
}

static NaArgSpec *nd_parse_arg(size_t *pos, int depth, bool member);

static void nd_parse_structure(NaArgSpec *s, size_t *pos, int depth) {
    if (depth + 1 > 64) err_raise(EN_LIMIT, 0, 0, NA_SOURCE, NDL_NEST);
    size_t open = *pos, close = open;
    int level = 0;
    for (size_t j = open; j < nd_decl_length; j++) {
        if (nd_decl_text[j] == u'{') level++;
        else if (nd_decl_text[j] == u'}' && --level == 0) {
            close = j;
            break;
        }
    }
    if (close == open) nd_diag(u"mismatched {}");
    size_t i = open + 1;
    NaArgSpec **tail = &s->members;
    uint64_t width = 0;
    for (;;) {
        i = nd_skip_blanks(i);
        if (i >= close) break;
        NaArgSpec *m = nd_parse_arg(&i, depth + 1, true);
        *tail = m;
        tail = &m->next;
        uint64_t items = m->array ? m->count : 1;
        if (items && m->width > (UINT32_MAX - width) / items)
            err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_WIDTH_SUM);
        width += items * m->width;
    }
    if (i != close) nd_diag(u"mismatched {}");
    if (width == 0) nd_diag(u"Empty structure");
    s->width = (uint32_t)width;
    *pos = close + 1;
}

static void nd_parse_callback(NaArgSpec *s, size_t *pos) {
    NaParse &ps = na_parse_state;
    if (s->direction) nd_diag(u"∇ cannot use <=>");
    if (s->marker) nd_diag(u"∇ cannot use 0 or #");
    if (ps.async) nd_diag(u"∇ cannot be asyncronous");
    size_t i = *pos + 1;
    if (nd_at(i) != u'(') nd_diag_at(u"Callback with no (", i);
    if (ps.callbacks == NA_MAX_CALLBACKS) nd_diag_at(u"Too many callbacks", i);
    int level = 0;
    size_t close = i;
    for (size_t j = i; j < nd_decl_length; j++) {
        if (nd_decl_text[j] == u'(') level++;
        else if (nd_decl_text[j] == u')' && --level == 0) {
            close = j;
            break;
        }
    }
    if (close == i) nd_diag_at(u"Callback with no )", i);
    ps.callback[ps.callbacks].start = (uint32_t)i;
    ps.callback[ps.callbacks].end = (uint32_t)close;
    ps.callbacks++;
    *pos = close + 1;
}

// One argument (or result, or member) specification from *pos; *pos ends after it.
static NaArgSpec *nd_parse_arg(size_t *pos, int depth, bool member) {
    NaArgSpec *s = nd_spec_new();
    size_t i = *pos;
    char16_t c = nd_at(i);
    if (c == u'<' || c == u'=' || c == u'>') {
        if (member) nd_diag(u"<=> inside of a structure specification");
        s->direction = (char)c;
        c = nd_at(++i);
        if (c == u'0' || c == u'#') {
            s->marker = c;
            c = nd_at(++i);
        }
    } else if (c == u'0' || c == u'#') {
        if (member) nd_diag(u"0 0r # inside of a structure specification");
        nd_diag(u"0 or # must be preceded by one of <=>");
    }
    char16_t u = nd_upper(c);
    bool exempt = false;
    if (c == u'{') {
        s->type = u'{';
        nd_parse_structure(s, &i, depth);
        exempt = true;
    } else if (c == NA_CALLBACK) {
        s->type = NA_CALLBACK;
        nd_parse_callback(s, &i);
    } else if (u == u'U' && nd_upper(nd_at(i + 1)) == u'T' && nd_upper(nd_at(i + 2)) == u'F') {
        s->type = u'u';
        i += 3;
    } else if (u == u'P' && nd_upper(nd_at(i + 1)) == u'P') {
        s->type = u'p';
        i += 2;
    } else if (u == u'D' && nd_upper(nd_at(i + 1)) == u'D') {
        s->type = u'D';
        i += 2;
    } else if (c < 128 && u && strchr("ACDFIJPTUZ", (char)u)) {
        s->type = u;
        i++;
    } else {
        nd_diag(u"invalid type letter");
    }
    char16_t t = s->type;
    bool whole = t == u'A' || t == u'Z' || t == u'p';
    if (t == u'u' && member) nd_diag(u"UTF type inside of a structure specification");
    if (whole && !s->direction) nd_diag(u"A or Z or PP needs <=>");
    if (whole && s->marker) nd_diag(u"A or Z or PP can't use 0 or #");
    if (t == u'u' && !s->direction) nd_diag(u"UTF needs <=>");
    if (nd_is_digit(nd_at(i))) {
        size_t j = i;
        uint64_t w;
        nd_read_number(&j, &w);
        if (nd_width_allowed(t, w)) {
            s->width = (uint32_t)w;
            i = j;
        } else if (nd_at(i) == u'1' || nd_at(i) == u'2' || nd_at(i) == u'4' || nd_at(i) == u'8') {
            nd_diag(nd_refuses_width(t) ? u"A or P or Z or PP must not specify a width" : u"invalid width");
        }
    }
    // The count marker may also follow the type and width: <C1# is <#C1.
    if (nd_at(i) == u'#' && s->direction && !s->marker && !whole && t != NA_CALLBACK && t != u'{') {
        s->marker = u'#';
        i++;
    }
    if (t == u'u' && !s->width) nd_diag(u"UTF must specify a width");
    if (!s->width && t != u'{') s->width = nd_default_width(t);
    if (nd_at(i) == u'[') {
        if (whole) nd_diag(u"A or Z or PP can't take []");
        if (t == NA_CALLBACK) nd_diag(u"∇ can't take []");
        size_t j = nd_skip_blanks(i + 1);
        uint64_t n;
        bool any = nd_read_number(&j, &n);
        j = nd_skip_blanks(j);
        if (j >= nd_decl_length) nd_diag(u"mismatched []");
        if (nd_at(j) != u']') nd_diag(u"too much between []");
        if (any && n == 0) nd_diag(u"zero dimensioned array invalid");
        if (!any && member) nd_diag(u"[] inside of a structure specification");
        s->array = '[';
        s->count = any ? n : 0;
        i = j + 1;
    }
    if (!exempt && i < nd_decl_length && nd_at(i) != u' ' && nd_at(i) != u'}') nd_diag(u"invalid specification");
    *pos = i;
    return s;
}

// A callback's parameter list: exactly "<PP >PP" (answers 0), or 1 to 16 plain P (their count).
static uint32_t nd_check_callback(uint32_t start, uint32_t end) {
    if (nd_at(start) != u'(' || nd_at(end) != u')') nd_diag_at(u"invalid callback", start);
    char16_t words[18][4];
    int n = 0;
    size_t i = start + 1;
    for (;;) {
        while (i < end && nd_at(i) == u' ') i++;
        if (i >= end) break;
        size_t k = 0;
        while (i < end && nd_at(i) != u' ') {
            if (k < 3 && n < 18) words[n][k] = nd_upper(nd_at(i));
            k++;
            i++;
        }
        if (n >= 18 || k > 3) nd_diag_at(u"unsupported callback syntax", start);
        words[n][k] = 0;
        n++;
    }
    auto is = [&](int w, const char16_t *text) {
        for (int k = 0;; k++) {
            if (words[w][k] != text[k]) return false;
            if (!text[k]) return true;
        }
    };
    if (n == 2 && is(0, u"<PP") && is(1, u">PP")) return 0;
    if (n < 1 || n > 16) nd_diag_at(u"unsupported callback syntax", start);
    for (int w = 0; w < n; w++)
        if (!is(w, u"P")) nd_diag_at(u"unsupported callback syntax", start);
    return (uint32_t)n;
}

static void nd_store_library(size_t from, size_t to) {
    NaParse &ps = na_parse_state;
    while (to > from && nd_at(to - 1) == u' ') to--;
    size_t n = to - from, last_dot = SIZE_MAX;
    if (n + 4 >= sizeof ps.library / sizeof ps.library[0]) nd_diag(u"no dll name");
    for (size_t j = 0; j < n; j++) {
        char16_t c = nd_decl_text[from + j];
        // A NUL would end the name early and another library would be loaded.
        if (!c) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_SPEC);
        ps.library[j] = c;
        if (c == u'/') last_dot = SIZE_MAX;
        else if (c == u'.') last_dot = j;
    }
    if (last_dot == SIZE_MAX) {
        for (const char16_t *p = u".so"; *p;) ps.library[n++] = *p++;
    }
    ps.library[n] = 0;
}

void na_parse(const char16_t *text, size_t length) {
    na_parse_free();
    NaParse &ps = na_parse_state;
    memset(&ps, 0, sizeof ps);
    ps.reg_width = 8;
    nd_decl_text = text;
    nd_decl_length = length;
    size_t i = nd_skip_blanks(0);
    // The result: the text before the first blank, unless the library starts there.
    size_t blank = i;
    while (blank < length && text[blank] != u' ') blank++;
    if (blank < length) {
        size_t c = i;
        while (c < length && text[c] != u'"' && !nd_is_bar(text[c]) && text[c] != u'.') c++;
        if (c == length) nd_diag(u"the | is absent");
        size_t after = nd_skip_blanks(blank);
        if (!(blank > c) && !(after == c && nd_is_bar(text[c]))) {
            size_t j = i;
            NaArgSpec *r = nd_parse_arg(&j, 0, false);
            if (j != blank) nd_diag(u"invalid result specification");
            if (r->direction) nd_diag(u"result specification can't use <=>");
            if (r->marker) nd_diag(u"result specification can't use 0 or #");
            if (r->array) nd_diag(u"result specification can't use []");
            if (r->type == u'u') nd_diag(u"result specification can't use UTF");
            if ((r->type == u'I' || r->type == u'U') && r->width > 8)
                nd_diag(u"result specification too wide for this version of APL");
            r->direction = '>';
            ps.result = r;
            i = after;
        }
    }
    // The library, up to the last bar.
    size_t bar = SIZE_MAX;
    for (size_t j = 0; j < length; j++)
        if (nd_is_bar(text[j])) bar = j;
    if (bar == SIZE_MAX) nd_diag(u"no |");
    i = nd_skip_blanks(i);
    if (i >= bar) nd_diag(u"no dll name");
    if (text[i] == u'"') {
        size_t close = i + 1;
        while (close < length && text[close] != u'"') close++;
        if (close >= length) nd_diag(u"mismatched \"\"");
        size_t from = nd_skip_blanks(i + 1);
        nd_store_library(from, close);
        i = close + 1;
        if (nd_at(i) == u'.') i++;
        if (i > bar) nd_diag(u"| expected sooner");
        if (!nd_option_group(i, bar)) nd_diag(u"| expected sooner");
    } else {
        size_t dot = SIZE_MAX;
        for (size_t j = i; j < bar; j++)
            if (text[j] == u'.') dot = j;
        size_t end = dot != SIZE_MAX && nd_option_group(dot + 1, bar) ? dot : bar;
        nd_store_library(i, end);
    }
    if (!ps.library[0]) nd_diag(u"no dll name");
    // The function: an ordinal or a name, with * for W.
    i = nd_skip_blanks(bar + 1);
    if (i >= length) nd_diag(u"no function name");
    if (nd_is_digit(text[i])) {
        size_t from = i;
        uint64_t n;
        nd_read_number(&i, &n);
        if (n == 0 || n > UINT32_MAX || (i < length && text[i] != u' ' && text[i] != u'&'))
            nd_diag_at(u"invalid ordinal number", from);
        ps.ordinal = (uint32_t)n;
    } else {
        size_t k = 0;
        while (i < length && k + 2 < sizeof ps.function) {
            char16_t c = text[i];
            bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || nd_is_digit(c) ||
                      c == u'.' || c == u'/' || c == u':' || c == u'@' || c == u'\\' || c == u'_';
            if (!ok) break;
            ps.function[k++] = (char)(c & 0xFF);
            i++;
        }
        if (k == 0) nd_diag(u"invalid function name");
        if (nd_at(i) == u'*') {
            ps.function[k++] = 'W';
            ps.w_suffix = true;
            i++;
        }
        ps.function[k] = 0;
    }
    i = nd_skip_blanks(i);
    if (nd_at(i) == u'&') {
        ps.async = true;
        i++;
    }
    // The arguments.
    NaArgSpec **tail = &ps.args;
    for (;;) {
        i = nd_skip_blanks(i);
        if (i >= length) break;
        NaArgSpec *a = nd_parse_arg(&i, 0, false);
        *tail = a;
        tail = &a->next;
        if (a->type == u'p') {
            ps.pp = true;
            if (ps.async) nd_diag(u"PP cannot be asynchronous");
        }
    }
    for (int k = 0; k < ps.callbacks; k++)
        ps.callback[k].params = nd_check_callback(ps.callback[k].start, ps.callback[k].end);
    for (NaArgSpec *a = ps.result; a; a = nullptr)
        ps.extra_slots += a->width == 8 ? 1 : a->width == 16 ? 3 : 0;
    for (NaArgSpec *a = ps.args; a; a = a->next)
        ps.extra_slots += a->width == 8 ? 1 : a->width == 16 ? 3 : 0;
}

// ---- Library records ----

static NaHandle *nd_record_handle(const Word *record) {
    return reinterpret_cast<NaHandle *>(record[NAL_HANDLE]);
}

static bool nd_name_is(const Word *record, const char16_t *name, size_t n) {
    Word *v = ws_ptr(record[NAL_NAME]);
    if (ws_elem_type(v) != ET_CHAR16 || ws_array_count(v) != (Word)n) return false;
    return memcmp(ws_array_data(v), name, n * sizeof(char16_t)) == 0;
}

// Loads the library of the name into a new NaHandle; FILE ERROR 102 (detail 388) with the
// loader's text on standard error when it will not load.
static void nd_handle_drop(NaHandle *handle);

static NaHandle *nd_library_load(const char16_t *name) {
    char path[4096];
    size_t k = 0;
    for (size_t j = 0; name[j]; j++) {
        char32_t c = name[j];
        if (c >= 0xD800 && c < 0xDC00 && name[j + 1] >= 0xDC00 && name[j + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++j] - 0xDC00);
        char u[4];
        int m = c < 0x80 ? (u[0] = (char)c, 1)
                : c < 0x800 ? (u[0] = (char)(0xC0 | c >> 6), u[1] = (char)(0x80 | (c & 0x3F)), 2)
                : c < 0x10000 ? (u[0] = (char)(0xE0 | c >> 12), u[1] = (char)(0x80 | ((c >> 6) & 0x3F)),
                                 u[2] = (char)(0x80 | (c & 0x3F)), 3)
                              : (u[0] = (char)(0xF0 | c >> 18), u[1] = (char)(0x80 | ((c >> 12) & 0x3F)),
                                 u[2] = (char)(0x80 | ((c >> 6) & 0x3F)), u[3] = (char)(0x80 | (c & 0x3F)), 4);
        if (k + (size_t)m + 1 >= sizeof path) err_raise(EN_LIMIT, 0, 0, NA_WS_SOURCE, NDL_LOAD);
        for (int q = 0; q < m; q++) path[k++] = u[q];
    }
    path[k] = 0;
    char text[512];
    void *h = native_open(path, text, sizeof text);
    if (!h) {
        fprintf(stderr, "%s\n", text[0] ? text : path);
        err_raise(100 + ENOENT, NA_DETAIL_LOAD, (uint64_t)ENOENT << 32 | 1, NA_WS_SOURCE, NDL_LOAD,
                  u"", u"");
    }
    NaModule *m = static_cast<NaModule *>(calloc(1, sizeof(NaModule)));
    NaHandle *handle = static_cast<NaHandle *>(calloc(1, sizeof(NaHandle)));
    if (!m || !handle) {
        free(m);
        free(handle);
        native_close(h);
        err_raise(EN_LIMIT, 0, (uint64_t)ENOMEM << 32 | 1, NA_WS_SOURCE, NDL_MEMORY);
    }
    m->handle = h;
    m->free_result = native_symbol(h, "FreeUsedQuorvaResult");
    m->services = native_symbol(h, "QuorvaGetInterpreterFunctions");
    handle->users = 1;
    handle->module = m;
    // An interpreter-aware library gets the services once; its answer is an APL error or 0.
    if (m->services) {
        typedef int32_t (*ServicesEntry)(const InterpreterServices *);
        int32_t en = reinterpret_cast<ServicesEntry>(m->services)(&NaInterpreterServices);
        if (en) {
            nd_handle_drop(handle);
            err_raise((uint32_t)en, 0, 0, NA_WS_SOURCE, NDL_LOAD);
        }
        m->aware = true;
    }
    return handle;
}

static void nd_handle_drop(NaHandle *handle) {
    if (!handle || --handle->users > 0) return;
    native_close(handle->module->handle);
    free(handle->module);
    free(handle);
}

// Whether the library takes array references: once its services entry took the services.
static bool nd_library_aware(const Word *record) {
    NaHandle *h = nd_record_handle(record);
    return h && h->module->aware;
}

// Finds the loaded library of the normalised name or loads it; answers the record, counted.
static Word nd_library_open(const char16_t *name) {
    size_t n = 0;
    while (name[n]) n++;
    for (Word v = root_slot(RT_NA_LIBRARIES); ws_is_block(v); v = ws_ptr(v)[NAL_NEXT]) {
        Word *r = ws_ptr(v);
        if (!nd_name_is(r, name, n)) continue;
        // A record that came with a workspace loads its library again.
        if (!r[NAL_HANDLE]) r[NAL_HANDLE] = reinterpret_cast<Word>(nd_library_load(name));
        na_parse_state.aware = nd_library_aware(r);
        ws_add_ref(v);
        return v;
    }
    LocalRoot text;
    Word *t = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    t[2] |= TF_KEEP_TYPE;
    memcpy(ws_array_data(t), name, n * sizeof(char16_t));
    roots_link(&text, ws_word(t));
    Word *r = ws_alloc_words(NA_LIB_WORDS);
    r[1] = 2;  // the list's reference and the caller's
    r[2] = NA_LIB_TYPE;
    r[NAL_NEXT] = 0;
    r[NAL_NAME] = text.value;
    r[NAL_HANDLE] = 0;
    text.value = 0;
    roots_unlink(&text);
    LocalRoot record;
    roots_link(&record, ws_word(r));
    NaHandle *handle = nullptr;
    uint32_t en = err_guarded([&] { handle = nd_library_load(name); });
    r = ws_ptr(record.value);
    if (en) {
        r[1] = 1;
        slot_release(&record.value);
        roots_unlink(&record);
        err_raise_if(en);
    }
    r[NAL_HANDLE] = reinterpret_cast<Word>(handle);
    r[NAL_NEXT] = root_slot(RT_NA_LIBRARIES);
    root_slot(RT_NA_LIBRARIES) = record.value;
    na_parse_state.aware = nd_library_aware(r);
    Word v = record.value;
    roots_unlink(&record);
    return v;
}

Word na_library_adopt(const Word *source) {
    Word *name = ws_ptr(source[NAL_NAME]);
    if (!ws_is_block(source[NAL_NAME]) || ws_elem_type(name) != ET_CHAR16 || ws_rank(name) != 1)
        err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NDL_LOAD);
    size_t n = (size_t)ws_array_count(name);
    const char16_t *text = reinterpret_cast<const char16_t *>(ws_array_data(name));
    for (Word v = root_slot(RT_NA_LIBRARIES); ws_is_block(v); v = ws_ptr(v)[NAL_NEXT])
        if (nd_name_is(ws_ptr(v), text, n)) return ws_counted(v);
    Word *t = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    t[2] |= TF_KEEP_TYPE;
    memcpy(ws_array_data(t), ws_array_data(ws_ptr(source[NAL_NAME])), n * sizeof(char16_t));
    LocalRoot held;
    roots_link(&held, ws_word(t));
    Word *r = ws_alloc_words(NA_LIB_WORDS);
    r[1] = 2;  // the list's reference and the caller's
    r[2] = NA_LIB_TYPE;
    r[NAL_NAME] = held.value;
    r[NAL_HANDLE] = 0;
    r[NAL_NEXT] = root_slot(RT_NA_LIBRARIES);
    root_slot(RT_NA_LIBRARIES) = ws_word(r);
    roots_unlink(&held);
    return ws_word(r);
}

ReleaseAnswer na_library_release(Word *p) {
    Word subtype = (p[2] >> 4) & 15;
    if (subtype == OLE_HANDLE_INTERFACES || subtype == OLE_HANDLE_RECORD) return ole_handle_release(p) ? RELEASE_KEEP : RELEASE_FREE;
    if (subtype != 1) return ap_record_release(p);
    if ((uint64_t)p[1] > 1) return RELEASE_KEEP;
    nd_handle_drop(nd_record_handle(p));
    p[NAL_HANDLE] = 0;
    // Unlink from the list: the list's reference is the last one.
    Word me = ws_word(p);
    Word *link = &root_slot(RT_NA_LIBRARIES);
    while (ws_is_block(*link) && *link != me) link = &ws_ptr(*link)[NAL_NEXT];
    if (*link == me) {
        *link = p[NAL_NEXT];
        p[NAL_NEXT] = 0;
    }
    p[1] = 0;
    return RELEASE_FREE;
}

void na_lifecycle(int event) {
    if (event != 1 && event != 8) return;
    // At the end the libraries are unloaded; the handles of a loaded workspace belonged to
    // another process: forgotten, never freed.
    for (Word v = root_slot(RT_NA_LIBRARIES); ws_is_block(v); v = ws_ptr(v)[NAL_NEXT]) {
        if (event == 1) nd_handle_drop(nd_record_handle(ws_ptr(v)));
        ws_ptr(v)[NAL_HANDLE] = 0;
    }
    if (event == 8) ole_handles_forget();  // the OLE handles' shared records too
}

void *na_library_free_result(const Word *record) {
    NaHandle *h = nd_record_handle(record);
    return h ? h->module->free_result : nullptr;
}

void na_list_libraries() {
    if (Larg()) err_raise(EN_SYNTAX, 0, 0, NA_WS_SOURCE, NDL_IBEAM);
    Word *a = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!a || (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED) || ws_rank(a) != 1)
        err_raise(EN_RANK, 0, 0, NA_WS_SOURCE, NDL_IBEAM);
    if (ws_array_count(a) != 0) err_raise(EN_LENGTH, 0, 0, NA_WS_SOURCE, NDL_IBEAM);
    Word n = 0;
    for (Word v = root_slot(RT_NA_LIBRARIES); ws_is_block(v); v = ws_ptr(v)[NAL_NEXT]) n++;
    slot_release(&Rslt());
    if (n == 0) {
        Rslt() = ws_word(ws_alloc_array(ET_CHAR8, 1, 0));
        return;
    }
    Rslt() = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    // Oldest first: the list is newest first.
    Word i = n;
    for (Word v = root_slot(RT_NA_LIBRARIES); ws_is_block(v); v = ws_ptr(v)[NAL_NEXT]) {
        Word name = ws_ptr(v)[NAL_NAME];
        ws_add_ref(name);
        ws_array_data(ws_ptr(Rslt()))[--i] = name;
    }
}

// ---- Binding ----

// ⎕NA's error hook: the parse goes with the error.
static void na_error_hook(uint32_t) { na_parse_free(); }

static char32_t nd_char_item(Word *a, Word j) {
    switch (ws_elem_type(a)) {
    case ET_CHAR8: return reinterpret_cast<uint8_t *>(ws_array_data(a))[j];
    case ET_CHAR16: return reinterpret_cast<char16_t *>(ws_array_data(a))[j];
    default: return reinterpret_cast<char32_t *>(ws_array_data(a))[j];
    }
}

static bool nd_is_chars(Word *a) {
    int t = ws_elem_type(a);
    return ws_kind(a) == BK_SIMPLE && (t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32);
}

static char16_t nd_decl_buffer[65536];

void quad_na() {
    Word *r = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!r || ws_kind(r) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_RIGHT);
    bool empty = ws_array_count(r) == 0;
    if (!nd_is_chars(r) && !empty) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_RIGHT);
    if (ws_rank(r) != 1) err_raise(EN_RANK, 0, 0, NA_SOURCE, NDL_RIGHT);
    Word n = ws_array_count(r);
    if (n >= (Word)(sizeof nd_decl_buffer / sizeof nd_decl_buffer[0])) err_raise(EN_LIMIT, 0, 0, NA_SOURCE, NDL_RIGHT);
    for (Word j = 0; j < n; j++) {
        char32_t c = nd_char_item(r, j);
        if (c > 0xFFFF) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_RIGHT);
        nd_decl_buffer[j] = (char16_t)c;
    }
    // Left argument: one valid name.
    char32_t name[1024];
    Word name_length = 0;
    if (Larg()) {
        Word *l = ws_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
        if (!l || !nd_is_chars(l)) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_LEFT);
        if (ws_rank(l) > 1) err_raise(EN_RANK, 0, 0, NA_SOURCE, NDL_LEFT);
        name_length = ws_array_count(l);
        if (name_length == 0 || name_length >= 1024) err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_LEFT);
        for (Word j = 0; j < name_length; j++) name[j] = nd_char_item(l, j);
    }
    ErrHook saved_hook = err_hook;
    err_hook = na_error_hook;
    na_parse(nd_decl_buffer, (size_t)n);
    NaParse &ps = na_parse_state;
    if (!Larg()) {
        if (!ps.function[0]) err_raise(EN_VALUE, 0, 0, NA_SOURCE, NDL_ORDINAL_NAME);
        size_t k = strlen(ps.function) - (ps.w_suffix ? 1 : 0);
        for (size_t j = 0; j < k; j++) name[j] = (uint8_t)ps.function[j];
        name_length = (Word)k;
    }
    if (scan_name_length(name, ET_CHAR32, name_length) != name_length)
        err_raise(EN_DOMAIN, 0, 0, NA_SOURCE, NDL_LEFT);
    static uint8_t program[NA_PROGRAM_MAX];
    size_t length = na_compile(ps, program, sizeof program);
    LocalRoot library;
    roots_link(&library, nd_library_open(ps.library));
    if (ps.pp && !ps.aware) nd_diag(u"PP: shared library must supply QuorvaGetInterpreterFunctions()");
    NaHandle *handle = nd_record_handle(ws_ptr(library.value));
    void *entry = ps.function[0] ? native_symbol(handle->module->handle, ps.function)
                                 : native_ordinal(handle->module->handle, ps.ordinal);
    if (!entry) err_raise(EN_VALUE, NA_DETAIL_ENTRY, 0, NA_SOURCE, NDL_ENTRY);
    na_plan_make(ps, program, length, entry);
    // The name's class: undefined, a function or an operator may take the function.
    Word *sym = sym_lookup(name, (size_t)name_length, ET_CHAR32, sym_insert, 0);
    int cls = sym_class(sym);
    if (cls != NC_UNDEFINED && cls != NC_FUNCTION && cls != NC_OPERATOR)
        err_raise(EN_SYNTAX, 0, 0, NA_SOURCE, NDL_CLASS);
    LocalRoot symbol;
    roots_link(&symbol, ws_counted(ws_word(sym)));
    LocalRoot text;
    Word *t = ws_alloc_array(ET_CHAR16, 1, n);
    t[2] |= TF_KEEP_TYPE;
    memcpy(ws_array_data(t), nd_decl_buffer, (size_t)n * sizeof(char16_t));
    roots_link(&text, ws_word(t));
    LocalRoot code;
    Word *c = ws_alloc_array(ET_INT8, 1, (Word)length);
    memcpy(ws_array_data(c), program, length);
    roots_link(&code, ws_word(c));
    LocalRoot callbacks[NA_MAX_CALLBACKS];
    for (int k = 0; k < ps.callbacks; k++) roots_link(&callbacks[k], na_parse_callback(ps.callback[k].params));
    Word *d = ws_alloc_words(9 + ps.callbacks);
    d[1] = 1;
    d[2] = NA_DECL_TYPE | (ps.args ? 0x40 : 0) | (ps.result ? 0x200 : 0);
    d[3] = symbol.value;
    d[4] = library.value;
    d[5] = text.value;
    d[6] = code.value;
    d[7] = reinterpret_cast<Word>(entry);
    d[8] = (Word)ps.callbacks;
    for (int k = ps.callbacks - 1; k >= 0; k--) {
        d[9 + k] = callbacks[k].value;
        callbacks[k].value = 0;
        roots_unlink(&callbacks[k]);
    }
    symbol.value = library.value = text.value = code.value = 0;
    roots_unlink(&code);
    roots_unlink(&text);
    roots_unlink(&symbol);
    roots_unlink(&library);
    sym = ws_ptr(d[3]);
    slot_release(&sym[SYM_VALUE]);
    sym_set_class(sym, NC_FUNCTION);
    sym[SYM_VALUE] = ws_word(d);
    na_parse_free();
    err_hook = saved_hook;
    if (!interp_flags[IFB_RESULT_WANTED]) return;
    slot_release(&Rslt());
    Rslt() = ws_word(pk_vector_from_str32n(name, (size_t)name_length));
}
