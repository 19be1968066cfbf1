// The options of ⎕R and ⎕S (through ⍠) and the compile cache of their patterns.
//
// Options: rx_parse_options sets the defaults, walks the ⍠ frames below the call's own frame
// with SearchOptionTable (principal option IC) and checks DotAll against line mode at the end,
// so the order of Mode and DotAll does not matter.
//
// The compile cache: 16 entries in process memory, most recently used first, keyed by the
// pattern's UTF-8 text and the compile options, with a one-byte key (options and text folded
// by exclusive-or) that passes over most other entries without comparing texts. Compiled code
// is never written into the workspace: a saved workspace carries no cache, and nothing read
// from a file is ever handed to the library as compiled code. Each new entry is JIT-compiled
// once (the interpreter serves when JIT is not available). A running call holds a reference to
// each entry it uses, so an entry pushed out by a later compile stays usable until released.
//
// Routines: rx_parse_options; rx_compile_cached (16 entries in process memory, each pattern with a
// callout at its start that polls the interrupt flag, JIT-compiled once), rx_cache_count,
// rx_cache_entry, rx_cache_clear.
#include <cstdlib>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "interchange/pcre.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "operators/variant.h"

namespace {

enum PcreOptionsLine : int32_t { LINE_OPTION = 301, LINE_COMPILE = 302, PCRE_OPTIONS_LINE_MEMORY = 303 };

enum OptionCode {
    OPT_PRINCIPAL = 0, OPT_MODE = 1, OPT_DOTALL, OPT_EOL, OPT_NEOL, OPT_ML, OPT_GREEDY, OPT_IC,
    OPT_OM, OPT_INENC, OPT_OUTENC, OPT_ENC, OPT_RESULTTEXT, OPT_OPTIMISE, OPT_UCP,
};
// Names for the messages, by option code.
const char16_t *const OptionNames[] = {
    u"IC (implied)", u"Mode", u"DotAll", u"EOL", u"NEOL", u"ML", u"Greedy", u"IC", u"OM",
    u"InEnc", u"OutEnc", u"Enc", u"ResultText", u"Optimise", u"UCP",
};

// A text value's list: names with their values.
struct EnumRow {
    const char32_t *name;
    int value;
};
const EnumRow ModeList[] = {{U"L", 0}, {U"D", 1}, {U"M", 2}, {nullptr, -1}};
const EnumRow EolList[] = {
    {U"CR", RLE_CR}, {U"LF", RLE_LF}, {U"CRLF", RLE_CRLF}, {U"VT", RLE_VT}, {U"NEL", RLE_NEL},
    {U"FF", RLE_FF}, {U"LS", RLE_LS}, {U"PS", RLE_PS}, {nullptr, -1},
};
const EnumRow ResultTextList[] = {{U"Simple", 0}, {U"Nested", 1}, {U"Implied", 2}, {nullptr, -1}};

struct OptionContext {
    RegexOptions *o;
    int replace;
    int mode;
};

[[noreturn]] void invalid(int code) {
    err_raise(EN_DOMAIN, RXD_OPTION_VALUE, 0, RX_SOURCE, LINE_OPTION, OptionNames[code]);
}

// The value of a text in a list, or -1 (also for a value that is not text).
int rx_enum_lookup(const EnumRow *list, Word v) {
    if (!pi_is_block(v)) return -1;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR) ||
        ws_rank(p) > 1)
        return -1;
    Word n = ws_array_count(p);
    for (const EnumRow *r = list; r->name; r++) {
        Word k = 0;
        while (r->name[k] && k < n && char_at(p, k) == (uint32_t)r->name[k]) k++;
        if (k == n && !r->name[k]) return r->value;
    }
    return -1;
}

// A simple numeric scalar as an integer: true with *out set.
bool number_value(Word v, int32_t *out) {
    if (!pi_is_block(v)) return false;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0 ||
        (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR))
        return false;
    double d = pk_item_as_double(p, 0, 0.5);
    if (d != (double)(int32_t)d || d < -2147483647.0 || d > 2147483647.0) return false;
    *out = (int32_t)d;
    return true;
}

// A Boolean option: 0 or 1.
int flag_value(int code, Word v) {
    int32_t n;
    if (!number_value(v, &n) || (n != 0 && n != 1)) invalid(code);
    return n;
}

void set_bit(uint32_t *word, uint32_t bit, int on) { *word = on ? *word | bit : *word & ~bit; }

// Applies one option.
void rx_option_handler(int code, Word *value, void *context, int) {
    OptionContext *c = static_cast<OptionContext *>(context);
    RegexOptions *o = c->o;
    Word v = *value;
    int32_t n;
    switch (code) {
    case OPT_PRINCIPAL:
        if (!number_value(v, &n) || (n != 0 && n != 1)) invalid(OPT_PRINCIPAL);
        set_bit(&o->compile, PCRE2_CASELESS, n);
        return;
    case OPT_MODE:
        c->mode = rx_enum_lookup(ModeList, v);
        if (c->mode < 0) invalid(code);
        o->line_mode = c->mode == 0;
        set_bit(&o->compile, PCRE2_MULTILINE, c->mode == 2);
        return;
    case OPT_DOTALL: set_bit(&o->compile, PCRE2_DOTALL, flag_value(code, v)); return;
    case OPT_EOL:
        o->eol = rx_enum_lookup(EolList, v);
        if (o->eol < 0) invalid(code);
        return;
    case OPT_NEOL: o->neol = flag_value(code, v); return;
    case OPT_ML:
        if (!number_value(v, &n)) invalid(code);
        o->ml_limit = n >= 0 ? n : 0;
        o->ml_nth = n >= 0 ? 0 : -n;
        return;
    case OPT_GREEDY: set_bit(&o->compile, PCRE2_UNGREEDY, !flag_value(code, v)); return;
    case OPT_IC: set_bit(&o->compile, PCRE2_CASELESS, flag_value(code, v)); return;
    case OPT_OM:
        if (c->replace)
            err_raise(EN_DOMAIN, RXD_OPTION_SEARCH, 0, RX_SOURCE, LINE_OPTION, OptionNames[code]);
        o->om = flag_value(code, v);
        return;
    case OPT_INENC:
    case OPT_OUTENC:
    case OPT_ENC: {
        int enc = variant_value_code(EncodingValueTable, value);
        if (code != OPT_OUTENC && enc == 0) invalid(code);
        if (code != OPT_INENC) o->out_enc = enc;
        if (code != OPT_OUTENC) o->in_enc = enc & 15;
        return;
    }
    case OPT_RESULTTEXT:
        if (!c->replace)
            err_raise(EN_DOMAIN, RXD_OPTION_REPLACE, 0, RX_SOURCE, LINE_OPTION, OptionNames[code]);
        o->result_text = rx_enum_lookup(ResultTextList, v);
        if (o->result_text < 0) invalid(code);
        return;
    case OPT_OPTIMISE:
        if (!number_value(v, &n) || n < 0 || n > 2) invalid(code);
        o->optimise = n;
        return;
    case OPT_UCP: set_bit(&o->compile, PCRE2_UCP, flag_value(code, v)); return;
    default: invalid(OPT_PRINCIPAL);
    }
}

// ---- The cache ----

RegexCacheEntry *RegexCache[REGEX_CACHE_SIZE];
int regex_cache_used;

uint8_t key_byte(uint32_t options, const uint8_t *text, int64_t n) {
    uint8_t key = 0;
    for (uint32_t v = options; v; v >>= 8) key ^= (uint8_t)v;
    for (int64_t i = 0; i < n; i++) key ^= text[i];
    return key;
}

void entry_free(RegexCacheEntry *e) {
    pcre2_code_free(e->code);
    free(e->text);
    free(e);
}

// Takes e from slot s to the front.
void move_to_front(int s) {
    RegexCacheEntry *e = RegexCache[s];
    memmove(RegexCache + 1, RegexCache, (size_t)s * sizeof RegexCache[0]);
    RegexCache[0] = e;
}

// Characters before byte offset in the pattern's UTF-8 text.
int64_t char_offset(const uint8_t *text, int64_t length, PCRE2_SIZE offset) {
    return utf8_span_chars(text, (int64_t)offset < length ? (int64_t)offset : length);
}

}  // namespace

void rx_parse_options(RegexOptions *o, int replace) {
    *o = RegexOptions{PCRE2_UTF, RLE_CRLF, 0, 1, 0, 0, 0, 3, 0, 2, 1};
    OptionContext c{o, replace, 0};
    // The ⍠ frames lie below the call's own frame.
    Word below = pi_top_frame()[3];
    if (pi_is_block(below)) variant_for_each_option(below, SearchOptionTable, 1, rx_option_handler, &c);
    if (o->line_mode && (o->compile & PCRE2_DOTALL))
        err_raise(EN_DOMAIN, RXD_OPTION_LINE_MODE, 0, RX_SOURCE, LINE_OPTION, OptionNames[OPT_DOTALL]);
}

// The pattern with a callout at its start (after the options of its start, "(*UTF)" and the
// like, which must lead): every attempt at a start position calls rx_watch_callout, which
// polls the interrupt flag. The library's match limit counts afresh at each start position, so
// a pattern that backtracks at every one of them (`(?:a|b)*\d` over many a's) runs for as
// long as the text is long squared; the callout lets an interrupt end it. Null when the
// pattern does not compile.
static pcre2_code *compile_watched(const uint8_t *text, int64_t length, uint32_t options) {
    int64_t lead = 0;
    while (lead + 2 < length && text[lead] == '(' && text[lead + 1] == '*') {
        const void *close = memchr(text + lead, ')', (size_t)(length - lead));
        if (!close) break;
        lead = static_cast<const uint8_t *>(close) - text + 1;
    }
    static const uint8_t CALLOUT[] = "(?C)";
    const int64_t c = (int64_t)sizeof CALLOUT - 1;
    uint8_t *watched = static_cast<uint8_t *>(malloc((size_t)(length + c + 1)));
    if (!watched) err_raise(EN_LIMIT, 3, 0, RX_SOURCE, PCRE_OPTIONS_LINE_MEMORY);
    memcpy(watched, text, (size_t)lead);
    memcpy(watched + lead, CALLOUT, (size_t)c);
    memcpy(watched + lead + c, text + lead, (size_t)(length - lead));
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *code = pcre2_compile(watched, (PCRE2_SIZE)(length + c), options, &error, &offset, nullptr);
    free(watched);
    return code;
}

RegexCacheEntry *rx_compile_cached(const RegexBuffer *pattern, int n, uint32_t options) {
    const uint8_t *text = pattern->data;
    int64_t length = pattern->length;
    uint8_t key = key_byte(options, text, length);
    for (int s = 0; s < regex_cache_used; s++) {
        RegexCacheEntry *e = RegexCache[s];
        if (e->key != key || e->options != options || e->length != length ||
            memcmp(e->text, text, (size_t)length) != 0)
            continue;
        move_to_front(s);
        e->refs++;
        return e;
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *code = compile_watched(text, length, options);
    // A pattern that does not compile is compiled as it stands for the library's own report.
    if (!code)
        code = pcre2_compile(length ? text : reinterpret_cast<const uint8_t *>(""), (PCRE2_SIZE)length, options,
                             &error, &offset, nullptr);
    if (!code) {
        uint8_t message[256];
        char16_t wide[256];
        if (pcre2_get_error_message(error, message, sizeof message) < 0) message[0] = 0;
        utf16_from_utf8(wide, 256, reinterpret_cast<const char *>(message),
                        strlen(reinterpret_cast<const char *>(message)));
        err_raise(EN_DOMAIN, RXD_COMPILE, 0, RX_SOURCE, LINE_COMPILE, n,
                  char_offset(text, length, offset), (const char16_t *)wide);
    }
    RegexCacheEntry *e = static_cast<RegexCacheEntry *>(calloc(1, sizeof(RegexCacheEntry)));
    uint8_t *copy = static_cast<uint8_t *>(malloc((size_t)length + 1));
    if (!e || !copy) {
        pcre2_code_free(code);
        free(e);
        free(copy);
        err_raise(EN_LIMIT, 3, 0, RX_SOURCE, PCRE_OPTIONS_LINE_MEMORY);
    }
    memcpy(copy, text, (size_t)length);
    *e = RegexCacheEntry{key, options, copy, length, code, 1, 2, 0};
    // JIT once; a failure leaves the interpreter to match, which is always available.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_pattern_info(code, PCRE2_INFO_NEWLINE, &e->newline);
    if (regex_cache_used == REGEX_CACHE_SIZE) rx_cache_release(RegexCache[--regex_cache_used]);
    memmove(RegexCache + 1, RegexCache, (size_t)regex_cache_used * sizeof RegexCache[0]);
    RegexCache[0] = e;
    regex_cache_used++;
    return e;
}

void rx_cache_release(RegexCacheEntry *e) {
    if (e && --e->refs == 0) entry_free(e);
}

int rx_cache_count() { return regex_cache_used; }
const RegexCacheEntry *rx_cache_entry(int i) {
    return i >= 0 && i < regex_cache_used ? RegexCache[i] : nullptr;
}

void rx_cache_clear() {
    while (regex_cache_used) rx_cache_release(RegexCache[--regex_cache_used]);
}
