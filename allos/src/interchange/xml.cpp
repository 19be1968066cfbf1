// ⎕XML's call sequence: the per-call state and its reset, the options of ⍠ and of the left
// argument, the character source over the right argument, the positions of the error messages,
// the clean-up hook, the Name production and the character vectors of the results (see xml.h).
//
// Routines: quad_xml (options of ⍠ and of the left argument, the state's reset), xml_read_char,
// xml_error_at, xml_error_in_row, the clean-up hook, the Name production (xml_name_start_char,
// xml_name_char), xml_text_vector.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "err.h"
#include "interchange/xml.h"
#include "interchange/xml_internal.h"
#include "char_macros.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "operators/variant.h"
#include "sysfns/avu.h"

const char XML_SOURCE[] = "xml";
XmlState xml_state;

namespace {


bool xml_is_simple_chars(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
}

// ---- The Name production ----

struct CharRange {
    char32_t low, high;
};
// NameStartChar of XML 1.0 (Fifth Edition), in ascending order.
const CharRange NameStartRanges[] = {
    {':', ':'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2FF},
    {0x370, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
    {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
};
// What NameChar adds to them.
const CharRange NameMoreRanges[] = {
    {'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040},
};

template <size_t N> bool in_ranges(const CharRange (&ranges)[N], char32_t c) {
    for (const CharRange &r : ranges)
        if (c >= r.low && c <= r.high) return true;
    return false;
}

// ---- Options ----

struct OptionName {
    const char32_t *name;
    int accepted;  // bit 0 preserve, 1 strip, 2 trim, 3 replace
};
const OptionName LeftNames[] = {
    {U"whitespace", 7}, {U"markup", 3}, {U"unknown-entity", 9},
};
const char32_t *const LeftValues[] = {U"preserve", U"strip", U"trim", U"replace"};

bool chars_equal(const Word *p, const char32_t *s) { return pk_chars_cmp_str(p, s, ET_CHAR32) == 0; }

// A simple character scalar or vector.
bool xml_is_char_text(Word v) { return xml_is_simple_chars(v) && ws_rank(ws_ptr(v)) <= 1; }

// Sets the option to the value of one left-argument pair.
void take_left_pair(Word name, Word value) {
    if (!xml_is_char_text(name) || !xml_is_char_text(value)) xml_error_plain(XD_LEFT, __LINE__);
    int which = -1;
    for (int i = 0; i < 3; i++)
        if (chars_equal(ws_ptr(name), LeftNames[i].name)) which = i;
    if (which < 0) xml_error_plain(XD_OPTION_NAME, __LINE__);
    int code = -1;
    for (int i = 0; i < 4; i++)
        if ((LeftNames[which].accepted >> i & 1) && chars_equal(ws_ptr(value), LeftValues[i])) code = i;
    if (code < 0) xml_error_plain(XD_OPTION_VALUE, __LINE__);
    XmlOptions &o = xml_state.options;
    if (which == 0) o.whitespace = code;                    // preserve, strip, trim
    else if (which == 1) o.markup = code;                   // preserve, strip
    else o.unknown_entity = code == 0 ? 0 : 1;              // preserve, replace
}

bool is_nested_vector(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED && ws_rank(ws_ptr(v)) == 1;
}

void take_left() {
    Word l = Larg();
    if (!is_nested_vector(l)) xml_error_plain(XD_LEFT, __LINE__);
    Word n = ws_array_count(ws_ptr(l));
    if (n == 0) return;
    Word *d = ws_array_data(ws_ptr(l));
    if (ws_is_block(d[0]) && ws_kind(ws_ptr(d[0])) == BK_SIMPLE) {
        if (n != 2) xml_error_plain(XD_LEFT, __LINE__);
        take_left_pair(d[0], d[1]);
        return;
    }
    for (Word i = 0; i < n; i++) {
        Word pair = ws_array_data(ws_ptr(Larg()))[i];
        if (!is_nested_vector(pair) || ws_array_count(ws_ptr(pair)) != 2)
            xml_error_plain(XD_LEFT, __LINE__);
        Word *p = ws_array_data(ws_ptr(pair));
        take_left_pair(p[0], p[1]);
    }
}

void take_variant(int code, Word *value, void *, int) {
    XmlOptions &o = xml_state.options;
    if (code == 1) o.whitespace = variant_value_code(XmlWhitespaceValueTable, value) - 1;
    else if (code == 2) o.markup = variant_value_code(XmlMarkupValueTable, value) - 1;
    else if (code == 3) o.unknown_entity = variant_value_code(XmlUnknownEntityValueTable, value) == 1 ? 0 : 1;
}

// ---- State, clean-up ----

ErrHook xml_saved_hook;
int32_t xml_saved_pp;

void free_buffers() {
    pm_free(xml_state.tokens.data);
    pm_free(xml_state.elements.data);
    pm_free(xml_state.rows.data);
    pm_free(xml_state.names.data);
    xml_state.tokens = {};
    xml_state.elements = {};
    xml_state.rows = {};
    xml_state.names = {};
    xml_state.result = nullptr;
    disp_pp_forced = xml_saved_pp;
}

// An error unwinds out of ⎕XML: the half-built import result is made whole, so that it can be
// released like any matrix, and the buffers are freed; then the previous hook has its turn.
void xml_error_hook(uint32_t en) {
    if (xml_state.result && ws_is_block(xml_state.result->value)) {
        Word *p = ws_ptr(xml_state.result->value);
        Word *d = ws_array_data(p);
        for (Word i = 0, n = ws_array_count(p); i < n; i++)
            if (!d[i]) {
                d[i] = root_slot(INTERN_EMPTY_CHAR_SLOT);
                ws_add_ref(d[i]);
            }
    }
    free_buffers();
    ErrHook previous = xml_saved_hook;
    xml_saved_hook = nullptr;
    err_hook = nullptr;
    if (previous) previous(en);
}

void suffix_text(char16_t *out, size_t room, const char *text) {
    size_t i = 0;
    for (; text[i] && i + 1 < room; i++) out[i] = (char16_t)(unsigned char)text[i];
    out[i] = 0;
}

}  // namespace

// ---- Shared services ----

bool xml_name_start_char(char32_t c) { return in_ranges(NameStartRanges, c); }
bool xml_name_char(char32_t c) { return in_ranges(NameStartRanges, c) || in_ranges(NameMoreRanges, c); }

bool xml_char_allowed(uint32_t c) {
    if (c < 32) return c == 9 || c == 10 || c == 13 || (c == 27 && xml_state.options.unknown_entity == 0);
    return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void *xml_stack_grow(void **data, size_t *room, size_t size, size_t first) {
    size_t n = *room ? *room * 2 : first;
    if (n > SIZE_MAX / 2 / size) err_raise(EN_LIMIT, 3, 0, XML_SOURCE, __LINE__);
    void *p = realloc(*data, n * size);
    // The old buffer stays with the state, which the clean-up hook frees.
    if (!p) err_raise(EN_LIMIT, 3, ((uint64_t)errno << 32) | 1, XML_SOURCE, __LINE__);
    *data = p;
    *room = n;
    return p;
}

char32_t xml_read_char() {
    XmlState &s = xml_state;
    if (s.left == 0) return 0;
    Word i = s.total - s.left;
    char32_t c = s.width == 1 ? static_cast<const uint8_t *>(s.text)[i]
                 : s.width == 2 ? static_cast<const uint16_t *>(s.text)[i]
                                : static_cast<const uint32_t *>(s.text)[i];
    if (c == 13) {
        s.line++;
        s.column = 0;
        s.cr = 1;
    } else if (c == 10) {
        if (!s.cr) {
            s.line++;
            s.column = 0;
        }
        s.cr = 0;
    } else {
        s.column++;
        s.cr = 0;
    }
    if (!xml_char_allowed(c)) {
        // The position names the offending character, which is not yet taken off the count.
        char text[96];
        if (i == 0) snprintf(text, sizeof text, " at start of text");
        else snprintf(text, sizeof text, " at character %lld (line %lld, column %lld)",
                      (long long)(i + 1), (long long)s.line, (long long)s.column);
        char16_t suffix[96];
        suffix_text(suffix, 96, text);
        err_raise(EN_DOMAIN, XD_CHARACTER, 0, XML_SOURCE, __LINE__, (const char16_t *)suffix);
    }
    s.left--;
    return c;
}

void xml_error_at(int32_t detail, int32_t line) {
    XmlState &s = xml_state;
    char text[96];
    Word read = s.total - s.left;
    if (s.left == 0) snprintf(text, sizeof text, " at end of text");
    else if (read <= 1) snprintf(text, sizeof text, " at start of text");
    else snprintf(text, sizeof text, " at character %lld (line %lld, column %lld)", (long long)read,
                  (long long)s.line, (long long)s.column);
    char16_t suffix[96];
    suffix_text(suffix, 96, text);
    err_raise(EN_DOMAIN, detail, 0, XML_SOURCE, line, (const char16_t *)suffix);
}

void xml_error_plain(int32_t detail, int32_t line) {
    err_raise(EN_DOMAIN, detail, 0, XML_SOURCE, line, u"");
}

void xml_error_in_row(int32_t detail, int32_t line) {
    char text[64];
    snprintf(text, sizeof text, " in row %lld", (long long)(xml_state.row + quad_io()));
    char16_t suffix[64];
    suffix_text(suffix, 64, text);
    err_raise(EN_DOMAIN, detail, 0, XML_SOURCE, line, (const char16_t *)suffix);
}

Word *xml_text_vector(const uint32_t *s, size_t n) {
    if (n == 0) {
        Word e = root_slot(INTERN_EMPTY_CHAR_SLOT);
        ws_add_ref(e);
        return ws_ptr(e);
    }
    uint32_t any = 0;
    for (size_t i = 0; i < n; i++) any |= s[i];
    int type = any >= 65536 ? ET_CHAR32 : any >= 256 ? ET_CHAR16 : ET_CHAR8;
    Word *v = ws_alloc_array(type, 1, (Word)n);
    void *d = ws_array_data(v);
    if (type == ET_CHAR32) memcpy(d, s, n * 4);
    else if (type == ET_CHAR16) for (size_t i = 0; i < n; i++) static_cast<uint16_t *>(d)[i] = (uint16_t)s[i];
    else for (size_t i = 0; i < n; i++) static_cast<uint8_t *>(d)[i] = (uint8_t)s[i];
    return v;
}

// ---- ⎕XML ----

void quad_xml() {
    XmlState &s = xml_state;
    // Buffers a previous call could not free (none: every exit frees them) are freed here.
    xml_saved_pp = disp_pp_forced;
    free_buffers();
    s = {};
    s.options = {XS_STRIP, 1, 1};
    s.line = 1;
    s.line_break = (char32_t)avu_code_at(3);
    // An error that ended a call before the main loop ran (start-up, tests) left the hook in
    // place: it is not its own predecessor.
    xml_saved_hook = err_hook == xml_error_hook ? nullptr : err_hook;
    err_hook = xml_error_hook;
    variant_for_each_option(reg_ctx.frame_list, XmlOptionTable, 0, take_variant, nullptr);
    if (ws_is_block(Larg())) take_left();
    Word r = Rarg();
    if (xml_is_simple_chars(r) && ws_rank(ws_ptr(r)) == 1) xml_read();
    else xml_write();
    err_hook = xml_saved_hook;
    xml_saved_hook = nullptr;
    free_buffers();
}
