// The system commands' option parser and integer reader, and I-beams 2329 and 2330 that run
// them on any text.
//
// Options are words that begin with "-": a flag ("-force"), an integer ("-tid=3") or a text
// ("-str=abc", "-str="a b""). The name compares without regard to case. Every fault is a
// message on the session, never an APL error; the parse goes on after a repeated option and
// stops at an unknown one.
//
// Routines: opt_parse (SysCmdOption), syscmd_int_param, opt_parse_test and int_param_test (I-beams
// 2329 and 2330).
#include <cstdlib>
#include <cstring>

#include "char_macros.h"
#include "decimal/numtext.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/host.h"
#include "sysfns/syscmds/syscoms.h"

static const char SYSCOMS_OPTIONS_SOURCE[] = "ibeam";
const int32_t IBL_OPT_TEST_DOMAIN = 2329, IBL_INT_TEST_DOMAIN = 2330;

void syscmd_say(const char *text) { host_put_text8(text); }

void syscmd_say32(const char32_t *text, size_t n) {
    char32_t one[2] = {0, 0};
    for (size_t i = 0; i < n; i++) {
        one[0] = text[i] ? text[i] : 127;
        host_put_text(one, ET_CHAR32);
    }
}

// "<message><name>" and a new line.
static void report(const char *message, const char *name) {
    syscmd_say(message);
    syscmd_say(name);
    syscmd_say("\n");
}

static bool blank(char32_t c) { return c == U' '; }

// The end of a word or value from p: the next blank outside double quotes, or the end; sets
// *unclosed when a quote is still open there.
static char32_t *word_end(char32_t *p, bool *unclosed) {
    bool quoted = false;
    for (; *p && (quoted || !blank(*p)); p++)
        if (*p == U'"') quoted = !quoted;
    if (unclosed) *unclosed = quoted;
    return p;
}

// Whether the option's name matches the text after a dash: without regard to case, and the
// text then ends or goes on with a blank or "=".
static bool name_matches(const char *name, const char32_t *p) {
    size_t i = 0;
    for (; name[i]; i++)
        if (!p[i] || cm_fold(p[i]) != cm_fold((unsigned char)name[i])) return false;
    return !p[i] || blank(p[i]) || p[i] == U'=';
}

// An integer value from p to the next blank or the end: *ok when it is one.
static int32_t read_int_value(const char32_t *p, const char32_t **after, bool *ok) {
    char16_t digits[64];
    size_t n = 0;
    while (p[n] && !blank(p[n]) && n < 63) digits[n] = (char16_t)p[n], n++;
    NumValue v{};
    size_t used = 0;
    int e = n ? num_parse_text(&v, &NumCharsApl, digits, n, &used, NUM_MODE_DOUBLE) : EINVAL;
    *after = p + used;
    *ok = !e && used > 0 && v.kind == NUM_DOUBLE && v.re == (double)(int64_t)v.re &&
          (!p[used] || blank(p[used]));
    return *ok ? (int32_t)(int64_t)v.re : 0;
}

// A text value from p: quoted (the quotes dropped, blanks kept) or up to the next blank.
// Null when it holds a "-" unquoted, a quote stays open, or no blank or end follows it.
static char32_t *read_text_value(char32_t *p, char32_t **after) {
    bool unclosed;
    char32_t *end = word_end(p, &unclosed);
    *after = end;
    if (unclosed) return nullptr;
    char32_t *out = static_cast<char32_t *>(malloc(((size_t)(end - p) + 1) * sizeof(char32_t)));
    if (!out) return nullptr;
    size_t n = 0;
    if (*p == U'"') {
        // The quoted run must close the value.
        char32_t *close = p + 1;
        while (*close != U'"') close++;
        if (close + 1 != end) {
            free(out);
            return nullptr;
        }
        for (char32_t *c = p + 1; c < close; c++) out[n++] = *c;
    } else {
        for (char32_t *c = p; c < end; c++) {
            if (*c == U'-' || *c == U'"') {
                free(out);
                return nullptr;
            }
            out[n++] = *c;
        }
    }
    out[n] = 0;
    return out;
}

char32_t *opt_parse(char32_t *text, SysCmdOption *options) {
    bool reported = false;
    char32_t *p = text;
    while (*p) {
        if (blank(*p)) {
            p++;
            continue;
        }
        if (*p != U'-') {
            p = word_end(p, nullptr);
            continue;
        }
        SysCmdOption *o = options;
        while (o->name && !name_matches(o->name, p + 1)) o++;
        if (!o->name) {
            syscmd_say("invalid option: -");
            size_t n = 0;
            while (p[1 + n] && !blank(p[1 + n])) n++;
            syscmd_say32(p + 1, n);
            syscmd_say("\n");
            return nullptr;
        }
        char32_t *start = p;
        p += 1 + strlen(o->name);
        if (o->seen) {
            report("option has already been specified: ", o->name);
            reported = true;
        }
        o->seen = 1;
        bool has_value = *p == U'=';
        if (has_value) p++;
        switch (o->kind) {
        case OPT_FLAG:
            if (has_value) {
                report("option does not take a parameter: ", o->name);
                reported = true;
                p = word_end(p, nullptr);
            }
            o->value = 1;
            break;
        case OPT_INT: {
            if (!has_value) {
                report("option requires a parameter: ", o->name);
                reported = true;
                break;
            }
            bool ok;
            const char32_t *after;
            int32_t v = read_int_value(p, &after, &ok);
            p = word_end(p, nullptr);
            if (!ok) {
                report("invalid value for option: ", o->name);
                reported = true;
                break;
            }
            o->value = v;
            break;
        }
        default: {
            if (!has_value) {
                report("option requires a parameter: ", o->name);
                reported = true;
                break;
            }
            char32_t *after;
            char32_t *v = read_text_value(p, &after);
            p = after;
            if (!v) {
                report("invalid value for option: ", o->name);
                reported = true;
                break;
            }
            free(o->text);
            o->text = v;
            break;
        }
        }
        for (char32_t *c = start; c < p; c++) *c = U' ';
    }
    if (reported) return nullptr;
    while (blank(*text)) text++;
    return text;
}

void opt_free(SysCmdOption *options) {
    for (SysCmdOption *o = options; o->name; o++) {
        free(o->text);
        o->text = nullptr;
    }
}

int syscmd_int_param(const char32_t *text, const char32_t *end, int32_t *out) {
    while (end > text && blank(end[-1])) end--;
    while (text < end && blank(*text)) text++;
    bool negative = false, digits = false, gap = false;
    uint32_t acc = 0;
    for (const char32_t *c = text; c < end && *c != U'⍝'; c++) {
        if (blank(*c)) {
            gap = digits;
            continue;
        }
        if (*c == U'¯' && !digits && !negative && !gap) {
            negative = true;
            continue;
        }
        if (*c < U'0' || *c > U'9' || gap) {
            syscmd_say("invalid parameter\n");
            return 0;
        }
        digits = true;
        acc = acc * 10 + (uint32_t)(*c - U'0');
        *out = (int32_t)(negative ? 0u - acc : acc);
    }
    return digits ? 1 : 2;
}

// ---- I-beams 2329 and 2330 ----

// The right argument, a simple character array, as a new NUL-terminated 32-bit text (free it).
static char32_t *rarg_text(int32_t line, Word *count) {
    Word r = Rarg();
    Word *a = (uint64_t)r >= SMALL_CODE_LIMIT ? ws_ptr(r) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE ||
        (ws_array_count(a) && !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR)))
        err_raise(EN_DOMAIN, 0, 0, SYSCOMS_OPTIONS_SOURCE, line);
    *count = ws_array_count(a);
    char32_t *t = static_cast<char32_t *>(malloc(((size_t)*count + 1) * sizeof(char32_t)));
    if (!t) err_raise(EN_WS_FULL, 0, 0, SYSCOMS_OPTIONS_SOURCE, line);
    pk_chars_to_str32(a, t, *count);
    return t;
}

// Stores item i of the nested vector in the root, consuming v.
static void syscoms_options_put_item(LocalRoot *r, Word i, Word *v) { ws_array_data(ws_ptr(r->value))[i] = ws_word(v); }

void opt_parse_test() {
    Word n;
    char32_t *text = rarg_text(IBL_OPT_TEST_DOMAIN, &n);
    SysCmdOption options[] = {{"null", OPT_FLAG, 0, 0, nullptr},
                              {"int", OPT_INT, 0, 0, nullptr},
                              {"str", OPT_TEXT, 0, 0, nullptr},
                              {nullptr, 0, 0, 0, nullptr}};
    bool ok = opt_parse(text, options) != nullptr;
    // The texts live outside the heap: an allocation failing here must not lose them.
    LocalRoot r;
    roots_link(&r, 0);
    uint32_t en = err_guarded([&] {
        r.value = ws_word(ws_alloc_array(ET_POINTER, 1, 5));
        syscoms_options_put_item(&r, 0, pk_int_scalar(ok));
        syscoms_options_put_item(&r, 1, pk_vector_from_str32n(text, (size_t)n));
        syscoms_options_put_item(&r, 2, pk_int_scalar(options[0].value));
        syscoms_options_put_item(&r, 3, pk_int_scalar(options[1].value));
        syscoms_options_put_item(&r, 4, pk_vector_from_str32(options[2].text));
    });
    free(text);
    opt_free(options);
    if (en) {
        slot_release(&r.value);
        roots_unlink(&r);
        err_raise(en, 0, 0, SYSCOMS_OPTIONS_SOURCE, IBL_OPT_TEST_DOMAIN);
    }
    slot_release(&Rslt());
    Rslt() = r.value;
    roots_unlink(&r);
}

void int_param_test() {
    Word n;
    char32_t *text = rarg_text(IBL_INT_TEST_DOMAIN, &n);
    Word i = 0;
    while (i < n && !blank(text[i])) i++;
    int32_t number = 0;
    int code = syscmd_int_param(text + i, text + n, &number);
    free(text);
    Word *r = ws_alloc_array(ET_INT32, 1, 2);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
    d[0] = code;
    d[1] = number;
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}
