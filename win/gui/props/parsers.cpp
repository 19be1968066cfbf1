// Keyword parsers, readers and array checkers of the property setter (see parsers.h).
//
// Plan: every keyword vocabulary is one GuiKeywordList row of data, read by one matcher
// (gui_parse_keyword); the readers share one item reader (parsers_number) that opens simple and
// nested numeric values alike, so a coordinate given as ⍬ inside (⍬ 10) reads the same way as
// a plain number.
#include "gui/props/parsers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "err.h"
#include "gui/props/colours.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

const char GUI_SETTER_SOURCE[] = "qwind1";
enum ParsersLine {
    PARSERS_L_VALUE = 1, PARSERS_L_KEYWORD = 2, PARSERS_L_RANK = 3, PARSERS_L_LENGTH = 4, PARSERS_L_RANGE = 5, PARSERS_L_TYPE = 6, PARSERS_L_DEPTH = 7,
};

[[noreturn]] static void parsers_fail(uint32_t number, int line) {
    err_raise(number, 0, 0, GUI_SETTER_SOURCE, line);
}

static bool parsers_is_chars(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
}
static bool parsers_is_numbers(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}

// The text of a character value, cut to 255 characters; empty for any other value.
static size_t parsers_text(Word value, char16_t *text) {
    text[0] = 0;
    if (!ws_is_block(value) || !parsers_is_chars(ws_ptr(value))) return 0;
    char32_t wide[256];
    int64_t n = pk_chars_to_str32(ws_ptr(value), wide, 255);
    for (int64_t i = 0; i < n; i++) text[i] = wide[i] > 0xFFFF ? u'\xFFFD' : (char16_t)wide[i];
    text[n] = 0;
    return (size_t)n;
}

bool gui_is_array(Word value) {
    if (!ws_is_block(value)) return false;
    int kind = ws_kind(ws_ptr(value));
    return kind == BK_SIMPLE || kind == BK_NESTED;
}

Word *gui_value_array(Word value) {
    if (!gui_is_array(value)) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    return ws_ptr(value);
}

void gui_raise_value_error(const char16_t *prefix, Word value) {
    char16_t text[256];
    parsers_text(value, text);
    err_raise(EN_DOMAIN, 81, 0, GUI_SETTER_SOURCE, PARSERS_L_VALUE, prefix, text);
}

// ---- Keyword parsers ----

int32_t gui_parse_keyword(const GuiKeywordList &list, Word value) {
    bool empty = !ws_is_block(value) || (gui_is_array(value) && ws_array_count(ws_ptr(value)) == 0);
    if (empty && list.empty_code != GUI_KW_NO_EMPTY) return list.empty_code;
    char16_t text[256];
    parsers_text(value, text);
    if (ws_is_block(value) && parsers_is_chars(ws_ptr(value)))
        for (int i = 0; i < list.count; i++)
            if (!gui_name_cmp(list.names[i], text)) return list.codes ? list.codes[i] : i;
    if (!list.message) parsers_fail(EN_DOMAIN, PARSERS_L_KEYWORD);
    gui_raise_value_error(list.message, value);
}

const char16_t *gui_keyword_name(const GuiKeywordList &list, int32_t code) {
    for (int i = 0; i < list.count; i++)
        if ((list.codes ? list.codes[i] : i) == code) return list.names[i];
    return nullptr;
}

#define PARSERS_LIST(fn, empty, message, ...)                                                   \
    static const char16_t *const fn##_names[] = {__VA_ARGS__};                                 \
    const GuiKeywordList fn##_keywords = {fn##_names, nullptr,                                  \
                                          (int)(sizeof fn##_names / sizeof fn##_names[0]), empty, message}; \
    int32_t fn(Word value) { return gui_parse_keyword(fn##_keywords, value); }
#define PARSERS_CODED(fn, empty, message, codes, ...)                                           \
    static const char16_t *const fn##_names[] = {__VA_ARGS__};                                 \
    static const int32_t fn##_codes[] = codes;                                                 \
    static_assert(sizeof fn##_names / sizeof fn##_names[0] == sizeof fn##_codes / sizeof fn##_codes[0]); \
    const GuiKeywordList fn##_keywords = {fn##_names, fn##_codes,                               \
                                          (int)(sizeof fn##_names / sizeof fn##_names[0]), empty, message}; \
    int32_t fn(Word value) { return gui_parse_keyword(fn##_keywords, value); }
#define PARSERS_CODES(...) {__VA_ARGS__}

PARSERS_LIST(gui_parse_file_mode_list, GUI_KW_NO_EMPTY, u"Bad file mode: ", u"Write", u"Read")
int32_t gui_parse_file_mode(Word value) {
    return ws_is_block(value) && (!gui_is_array(value) || ws_array_count(ws_ptr(value))) ? gui_parse_file_mode_list(value) : 1;
}
PARSERS_LIST(gui_parse_field_type_list, GUI_KW_NO_EMPTY, u"Bad field type: ", u"", u"Numeric",
             u"LongNumeric", u"Date", u"LongDate", u"Currency", u"Password", u"Time", u"Char")
int32_t gui_parse_field_type(Word value) { return value ? gui_parse_field_type_list(value) : 0; }
PARSERS_LIST(gui_parse_dtp_field_type, INT32_MIN, u"Bad field type: ", u"", u"Date", u"LongDate",
             u"DateCentury", u"Time", u"Custom")
PARSERS_LIST(gui_parse_view, GUI_KW_NO_EMPTY, u"Invalid value: ", u"Icon", u"SmallIcon", u"List",
             u"Report", u"Tile")
PARSERS_LIST(gui_parse_coord, GUI_KW_NO_EMPTY, u"Invalid Coord Type: ", u"Prop", u"Pixel",
             u"Inherit", u"User", u"Cell", u"ScaledPixel", u"RealPixel")
PARSERS_LIST(gui_parse_align, 0, u"Invalid align type: ", u"None", u"Top", u"Left", u"Right",
             u"Bottom", u"Center", u"Centre", u"TopLeft", u"TopRight", u"BottomLeft",
             u"BottomRight", u"Both")
PARSERS_LIST(gui_parse_translate_list, GUI_KW_NO_EMPTY, u"Invalid translation type: ", u"None",
             u"Translate", u"Inherit", u"ANSI")
int32_t gui_parse_translate(Word value) { return value ? gui_parse_translate_list(value) : 2; }
PARSERS_LIST(gui_parse_justify, 0, u"Invalid justification type: ", u"None", u"Left", u"Right",
             u"Center", u"Centre")
PARSERS_CODED(gui_parse_tree_style_list, GUI_KW_NO_EMPTY, u"Invalid Tree Style: ",
              PARSERS_CODES(1, 2, 3, 6, 7), u"LinesOnly", u"ImagesOnly", u"ImagesAndLines",
              u"AllImagesOnly", u"AllImagesAndLines")
int32_t gui_parse_tree_style(Word value) {
    if (!ws_is_block(value) || !parsers_is_chars(ws_ptr(value))) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    if (ws_rank(ws_ptr(value)) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    return gui_parse_tree_style_list(value);
}
PARSERS_CODED(gui_parse_cell_select_name, GUI_KW_NO_EMPTY, u"Invalid grid selection type: ",
              PARSERS_CODES(1, 256, 4, 1024, 8, 2048, 2, 16, 4096, 0), u"Any", u"Multi", u"Rows",
              u"MultiRows", u"Columns", u"MultiColumns", u"Whole", u"Partial", u"MultiPartial",
              u"None")
// A value given as one name or as a vector of names: answers the count of names, -1 for one name
// (the value itself). RANK ERROR above rank 1; DOMAIN ERROR for a value of neither form.
static int64_t parsers_names(Word value) {
    Word *a = gui_value_array(value);
    if (ws_rank(a) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    if (parsers_is_chars(a)) return -1;
    if (ws_kind(a) != BK_NESTED) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    int64_t n = (int64_t)ws_array_count(a);
    for (int64_t i = 0; i < n; i++) {
        Word w = ws_array_data(a)[i];
        if (!ws_is_block(w) || !parsers_is_chars(ws_ptr(w)) || ws_rank(ws_ptr(w)) > 1) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    }
    return n;
}

int32_t gui_parse_cell_select(Word value) {
    int64_t n = parsers_names(value);
    if (n < 0) return gui_parse_cell_select_name(value);
    int32_t bits = 0;
    for (int64_t i = 0; i < n; i++) bits |= gui_parse_cell_select_name(ws_array_data(ws_ptr(value))[i]);
    return bits;
}

Word *gui_parse_title_align(Word value) {
    int64_t n = parsers_names(value);
    // The codes are read before the result is made: nothing allocates while the value is read.
    int16_t one = 0;
    if (n < 0) one = (int16_t)gui_parse_align(value);
    for (int64_t i = 0; i < n; i++) gui_parse_align(ws_array_data(ws_ptr(value))[i]);
    Word *codes = ws_alloc_array(ET_INT16, n < 0 ? 0 : 1, n < 0 ? 1 : (Word)n);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(codes));
    if (n < 0) d[0] = one;
    for (int64_t i = 0; i < n; i++) d[i] = (int16_t)gui_parse_align(ws_array_data(ws_ptr(value))[i]);
    return codes;
}

// A nested vector of n names, filled by name(i); made whole before it is handed out.
template <typename F> static Word *parsers_name_vector(int64_t n, F name) {
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n)));
    memset(ws_array_data(ws_ptr(hold.value)), 0, (size_t)n * sizeof(Word));
    for (int64_t i = 0; i < n; i++) {
        Word item = ws_word(pk_vector_from_wstr(name(i)));
        ws_array_data(ws_ptr(hold.value))[i] = item;
    }
    roots_unlink(&hold);
    return ws_ptr(hold.value);
}

Word *gui_cell_select_value(int32_t bits) {
    const int32_t ANY = 1, MULTI = 256;
    const GuiKeywordList &list = gui_parse_cell_select_name_keywords;
    int32_t counted = bits;
    if (counted & ANY) counted &= ANY | ~(MULTI - 1);
    if (counted & MULTI) counted &= (MULTI << 1) - 1;
    std::vector<const char16_t *> names;
    for (int i = 0; i < list.count; i++)
        if (list.codes[i] && (counted & list.codes[i])) names.push_back(list.names[i]);
    if (names.empty()) return pk_vector_from_wstr(u"None");
    if (names.size() == 1) return pk_vector_from_wstr(names[0]);
    return parsers_name_vector((int64_t)names.size(), [&](int64_t i) { return names[i]; });
}

Word *gui_title_align_value(Word codes) {
    auto name = [](int64_t code) {
        const char16_t *n = gui_keyword_name(gui_parse_align_keywords, (int32_t)code);
        return n ? n : u"";
    };
    if (!ws_is_block(codes)) return pk_vector_from_wstr(u"");
    std::vector<int64_t> items;
    for (Word i = 0; i < ws_array_count(ws_ptr(codes)); i++) items.push_back(pk_item_as_int(ws_ptr(codes), (int64_t)i, -1));
    if (ws_rank(ws_ptr(codes)) == 0) return pk_vector_from_wstr(name(items.empty() ? -1 : items[0]));
    return parsers_name_vector((int64_t)items.size(), [&](int64_t i) { return name(items[i]); });
}

PARSERS_LIST(gui_parse_instance_mode, GUI_KW_NO_EMPTY, u"Invalid Instance Mode: ",
             u"ExistingFirst", u"ExistingOnly", u"New")
PARSERS_LIST(gui_parse_edge_style, 0, u"Invalid 3D type: ", u"None", u"Plinth", u"Recess",
             u"Groove", u"Ridge", u"Shadow", u"Default", u"Dialog")
PARSERS_LIST(gui_parse_input_mode, 0, u"Invalid Input Mode: ", u"Scroll", u"InCell",
             u"AlwaysScroll", u"AlwaysInCell", u"AutoEdit")
PARSERS_CODED(gui_parse_attach, 0, u"Invalid Attachment: ", PARSERS_CODES(0, 255, 1, 255, 1),
              u"None", u"Top", u"Bottom", u"Left", u"Right")
PARSERS_CODED(gui_parse_para_align, GUI_KW_NO_EMPTY, nullptr, PARSERS_CODES(1, 2, 3, 3), u"Left",
              u"Right", u"Centre", u"Center")
PARSERS_CODED(gui_parse_char_effect, GUI_KW_NO_EMPTY, nullptr,
              PARSERS_CODES(0x40000000, 1, 2, 8, 4, 16), u"AutoColour", u"Bold", u"Italic",
              u"Strikeout", u"Underline", u"Protected")

int gui_coord_from_name(const char16_t *name) {
    static const char16_t *const names[] = {u"Prop", u"Pixel", u"Inherit", u"User", u"Cell",
                                            u"ScaledPixel", u"RealPixel"};
    if (!name || !name[0]) return -1;
    for (int i = 0; i < (int)(sizeof names / sizeof names[0]); i++) {
        const char16_t *a = names[i], *b = name;
        while (*a && *a == *b) a++, b++;
        if (!*a && !*b) return i;
    }
    return -1;
}

// ---- Readers ----

// Item i of a numeric value, simple or nested with one-item numeric items; *empty is set for a
// nested item with no items. DOMAIN ERROR for anything else.
static double parsers_number(Word *a, int64_t i, bool *empty) {
    *empty = false;
    if (parsers_is_numbers(a)) {
        double d = pk_item_as_double(a, i, NAN);
        if (std::isnan(d)) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
        return d;
    }
    if (ws_kind(a) == BK_NESTED) {
        Word w = ws_array_data(a)[i];
        if (gui_is_array(w)) {
            Word *item = ws_ptr(w);
            if (ws_array_count(item) == 0 && ws_kind(item) == BK_SIMPLE) {
                *empty = true;
                return 0;
            }
            if (ws_array_count(item) == 1 && parsers_is_numbers(item)) return parsers_number(item, 0, empty);
        }
    }
    parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
}

// The value's block after the count check: at most max items (LENGTH ERROR beyond).
static Word *parsers_open(Word value, Word max) {
    Word *a = gui_value_array(value);
    if (ws_array_count(a) > max) parsers_fail(EN_LENGTH, PARSERS_L_LENGTH);
    return a;
}

static int32_t parsers_whole(double d, double lo, double hi) {
    if (d != std::floor(d) || d < lo || d > hi) parsers_fail(EN_DOMAIN, PARSERS_L_RANGE);
    return (int32_t)d;
}

int gui_read_bool(Word value) {
    if (value == reg_ctx.shared_scalars[0]) return 0;
    if (value == reg_ctx.shared_scalars[1]) return 1;
    Word *a = parsers_open(value, 1);
    if (ws_array_count(a) != 1) parsers_fail(EN_LENGTH, PARSERS_L_LENGTH);
    bool empty;
    double d = parsers_number(a, 0, &empty);
    if (empty || (d != 0 && d != 1)) parsers_fail(EN_DOMAIN, PARSERS_L_RANGE);
    return (int)d;
}

static int32_t parsers_int(Word value, double lo, double hi) {
    Word *a = parsers_open(value, 1);
    if (ws_array_count(a) == 0) return 0;
    bool empty;
    double d = parsers_number(a, 0, &empty);
    return empty ? 0 : parsers_whole(d, lo, hi);
}

int32_t gui_read_int16(Word value) { return parsers_int(value, -32768, 32767); }
int32_t gui_read_int32(Word value) { return parsers_int(value, INT32_MIN, INT32_MAX); }

double gui_read_double(Word value) {
    Word *a = parsers_open(value, 1);
    if (ws_array_count(a) != 1) parsers_fail(EN_LENGTH, PARSERS_L_LENGTH);
    bool empty;
    double d = parsers_number(a, 0, &empty);
    return empty ? 0 : d;
}

size_t gui_read_word(Word value, char16_t *word) {
    word[0] = 0;
    if (!ws_is_block(value) || !parsers_is_chars(ws_ptr(value))) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    if (ws_rank(ws_ptr(value)) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    char32_t wide[1024];
    int64_t n = pk_chars_to_str32(ws_ptr(value), wide, 1023), i = 0;
    while (i < n && wide[i] == U' ') i++;
    size_t k = 0;
    for (; i < n && wide[i] != U' ' && k < 255; i++) word[k++] = wide[i] > 0xFFFF ? u'\xFFFD' : (char16_t)wide[i];
    word[k] = 0;
    return k;
}

uint16_t gui_read_char(Word value) {
    if (!ws_is_block(value) || !parsers_is_chars(ws_ptr(value)) || !ws_array_count(ws_ptr(value)))
        parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    char32_t c[2];
    pk_chars_to_str32(ws_ptr(value), c, 1);
    if (c[0] > 0xFFFF) parsers_fail(EN_DOMAIN, PARSERS_L_RANGE);
    return (uint16_t)c[0];
}

int gui_read_pair(Word value, int32_t *first, int32_t *second, bool exact) {
    Word *a = gui_value_array(value);
    if (ws_rank(a) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    Word n = ws_array_count(a);
    if (n > 2 || (exact && n != 2)) parsers_fail(EN_LENGTH, PARSERS_L_LENGTH);
    bool empty;
    if (n >= 1) *first = parsers_whole(parsers_number(a, 0, &empty), INT32_MIN, INT32_MAX);
    if (n == 2) *second = parsers_whole(parsers_number(a, 1, &empty), INT32_MIN, INT32_MAX);
    return (int)n;
}

int gui_read_real_pair(Word value, double *first, double *second, bool limited) {
    Word *a = parsers_open(value, 2);
    Word n = ws_array_count(a);
    if (n == 0) *first = 0;
    for (Word i = 0; i < n; i++) {
        bool empty;
        double d = parsers_number(a, (int64_t)i, &empty);
        if (limited && (d < -32767 || d > 32767)) parsers_fail(EN_LIMIT, PARSERS_L_RANGE);
        *(i ? second : first) = d;
    }
    return (int)n;
}

int gui_read_point(Word value, float *first, float *second) {
    Word *a = parsers_open(value, 2);
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) {
        bool empty;
        double d = parsers_number(a, (int64_t)i, &empty);
        if (empty) d = GUI_NOT_GIVEN;
        else if (d > GUI_NOT_GIVEN) parsers_fail(EN_DOMAIN, PARSERS_L_RANGE);
        else if (d < -32767) parsers_fail(EN_LIMIT, PARSERS_L_RANGE);
        *(i ? second : first) = (float)d;
    }
    return (int)n;
}

// ---- Array checkers ----

// The value's items as int32 within lo..hi (DOMAIN ERROR otherwise); rank above 1 RANK ERROR.
static Word *parsers_ints(Word value, double lo, double hi, void (*each)(int64_t i, int32_t v, void *),
                        void *arg) {
    Word *a = gui_value_array(value);
    if (ws_rank(a) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) {
        bool empty;
        double d = parsers_number(a, (int64_t)i, &empty);
        if (empty) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
        int32_t v = parsers_whole(d, lo, hi);
        if (each) each((int64_t)i, v, arg);
    }
    return a;
}

Word *gui_parse_title_depth(Word value) {
    bool bad = false;
    Word *a = parsers_ints(value, INT32_MIN, INT32_MAX, [](int64_t i, int32_t v, void *arg) {
        if ((i == 0 && v != 0) || v > 255 || v < -32768) *static_cast<bool *>(arg) = true;
    }, &bad);
    Word n = ws_array_count(a);
    if (bad || n == 0)
        err_raise(EN_DOMAIN, 81, 0, GUI_SETTER_SOURCE, PARSERS_L_DEPTH,
                  u"Title Depths must begin with a 0, and has a depth limit of", u" 255");
    LocalRoot hold;  // the allocation may move the value
    roots_link(&hold, value);
    Word *out = ws_alloc_array(ET_INT16, 1, n);
    a = ws_ptr(hold.value);
    roots_unlink(&hold);
    for (Word i = 0; i < n; i++) {
        bool empty;
        reinterpret_cast<int16_t *>(ws_array_data(out))[i] = (int16_t)parsers_number(a, (int64_t)i, &empty);
    }
    return out;
}

void gui_check_depth(Word value) {
    struct Walk {
        int32_t last;
        bool bad;
    } walk = {-1, false};
    parsers_ints(value, -32768, 32767, [](int64_t i, int32_t v, void *arg) {
        auto *w = static_cast<Walk *>(arg);
        if ((i == 0 && v != 0) || (i > 0 && v > w->last + 1)) w->bad = true;
        w->last = v;
    }, &walk);
    if (walk.bad) parsers_fail(EN_DOMAIN, PARSERS_L_DEPTH);
}

void gui_check_indents(Word value) { parsers_ints(value, 0, 32767, nullptr, nullptr); }
void gui_check_nonneg_ints(Word value) { parsers_ints(value, 0, INT32_MAX, nullptr, nullptr); }

void gui_check_cell_fonts(Word value) {
    if (ws_is_block(value) && ns_space_of(value)) return;
    Word *a = gui_value_array(value);
    bool numbers = ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
    if (numbers || ws_rank(a) != 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    if (ws_kind(a) == BK_SIMPLE) return;  // a name
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        Word item = ws_array_data(a)[i];
        bool number = !ws_is_block(item) || (!ns_space_of(item) && ws_kind(ws_ptr(item)) == BK_SIMPLE &&
                                            (ElementTypeInfoTable[ws_elem_type(ws_ptr(item))].flags & ETF_NUMERIC));
        if (number) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    }
}

size_t gui_check_text_list(Word value, bool nesting) {
    Word *a = gui_value_array(value);
    if (ws_rank(a) != 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    if (parsers_is_chars(a)) return 1;
    if (!nesting || ws_kind(a) != BK_NESTED) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) gui_check_text_list(ws_array_data(a)[i], false);
    return (size_t)n;
}

// ---- The help order ----

// Runs (first, last) of property numbers, each of the 450 once, then 0 again.
static const int16_t HelpOrderRuns[][2] = {
    {0, 5}, {7, 8}, {10, 10}, {13, 20}, {22, 22}, {27, 42}, {47, 77}, {79, 88}, {90, 93},
    {95, 98}, {104, 107}, {117, 130}, {132, 147}, {151, 153}, {155, 162}, {165, 171}, {173, 173},
    {175, 188}, {191, 194}, {196, 200}, {212, 212}, {214, 267}, {278, 290}, {292, 333},
    {335, 343}, {345, 379}, {446, 449}, {44, 44}, {43, 43}, {46, 46}, {89, 89}, {113, 114},
    {116, 116}, {381, 381}, {383, 384}, {109, 110}, {112, 112}, {390, 392}, {111, 111},
    {115, 115}, {131, 131}, {201, 204}, {206, 206}, {208, 209}, {211, 211}, {387, 387},
    {385, 386}, {393, 394}, {388, 388}, {205, 205}, {210, 210}, {396, 417}, {395, 395},
    {380, 380}, {94, 94}, {174, 174}, {172, 172}, {154, 154}, {45, 45}, {195, 195}, {382, 382},
    {78, 78}, {419, 419}, {189, 190}, {207, 207}, {420, 421}, {9, 9}, {11, 11}, {334, 334},
    {418, 418}, {12, 12}, {149, 150}, {148, 148}, {389, 389}, {23, 26}, {422, 422}, {268, 269},
    {291, 291}, {163, 163}, {270, 273}, {423, 431}, {433, 435}, {213, 213}, {108, 108},
    {432, 432}, {344, 344}, {442, 442}, {436, 441}, {99, 103}, {274, 277}, {443, 443},
    {164, 164}, {444, 444}, {21, 21}, {6, 6}, {445, 445}, {0, 0},
};

int gui_prop_help_position(int property) {
    int position = 0;
    for (const auto &run : HelpOrderRuns) {
        if (property >= run[0] && property <= run[1]) return position + property - run[0];
        position += run[1] - run[0] + 1;
    }
    return -1;
}

int gui_prop_ordinal(const char16_t *name, int match) {
    if (!name || !name[0]) return -1;
    int found = -1;
    for (int p = 0; p < GUI_PROPERTIES && found < 0; p++) {
        const char16_t *t = GuiPropertyNameTable[p];
        if (!t || !t[0] || gui_name_cmp(t, name)) continue;
        if (match == 2) {
            const char16_t *a = t, *b = name;
            while (*a && *a == *b) a++, b++;
            if (*a || *b) continue;
        }
        found = p;
    }
    if (found < 0) return -1;
    bool held = false;
    for (int c = 0; c < GUI_CLASSES && !held; c++) {
        uint8_t f = gui_prop_flags(found, c);
        held = (f & ~GPF_WINDOW_STYLE) != 0;
    }
    return held ? gui_prop_help_position(found) : -1;
}

#undef PARSERS_LIST
#undef PARSERS_CODED
#undef PARSERS_CODES

// ---- Rich-edit formats ----

// The items of a format value: a simple character vector is the first item alone, else a
// nested vector of at most max items. Answers the count.
static Word parsers_format_count(Word value, Word max) {
    Word *a = gui_value_array(value);
    if (parsers_is_chars(a)) {
        if (ws_rank(a) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
        return 1;
    }
    if (ws_kind(a) != BK_NESTED) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    if (ws_rank(a) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
    Word n = ws_array_count(a);
    if (n > max) parsers_fail(EN_LENGTH, PARSERS_L_LENGTH);
    return n;
}
// Item i of a format value (uncounted: read it again after anything that allocates).
static Word parsers_format_item(Word value, Word i) {
    Word *a = ws_ptr(value);
    return parsers_is_chars(a) ? value : ws_array_data(a)[i];
}
static bool parsers_empty_item(Word item) { return gui_is_array(item) && ws_array_count(ws_ptr(item)) == 0; }

// One effect name: leading blanks skipped, "~" clears, at most 15 characters compared.
static void parsers_char_effect(Word name, GuiCharFormat *out) {
    if (!ws_is_block(name) || !parsers_is_chars(ws_ptr(name))) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
    char16_t text[256];
    size_t n = parsers_text(name, text), i = 0;
    while (i < n && text[i] == u' ') i++;
    bool clear = i < n && text[i] == u'~';
    if (clear)
        for (i++; i < n && text[i] == u' '; i++) {
        }
    text[std::min(n, i + 15)] = 0;
    LocalRoot hold;
    roots_link(&hold, ws_word(pk_vector_from_wstr(text + i)));
    uint32_t code = (uint32_t)gui_parse_char_effect(hold.value);
    roots_unlink(&hold);
    slot_release(&hold.value);
    out->mask |= code;
    out->effects = clear ? out->effects & ~code : out->effects | code;
}

void gui_parse_char_format(Word value, GuiCharFormat *out) {
    LocalRoot held;
    roots_link(&held, ws_counted(value));
    Word n = parsers_format_count(value, 5);
    *out = GuiCharFormat{};
    for (Word i = 0; i < n; i++) {
        Word item = parsers_format_item(held.value, i);
        if (parsers_empty_item(item)) continue;
        switch (i) {
        case 0:
            if (ws_kind(ws_ptr(item)) == BK_NESTED) {
                for (Word k = 0, m = ws_array_count(ws_ptr(item)); k < m; k++)
                    parsers_char_effect(ws_array_data(ws_ptr(parsers_format_item(held.value, 0)))[k], out);
            } else {
                parsers_char_effect(item, out);
            }
            break;
        case 1: {
            char16_t word[256];
            gui_read_word(item, word);
            std::copy(word, word + 31, out->face);
            out->face[31] = 0;
            out->mask |= GUI_CFM_FACE;
            break;
        }
        case 2:
            out->height = gui_read_int16(item);
            out->mask |= GUI_CFM_SIZE;
            break;
        case 3: {
            ResolvedColor rc{};
            rc.options = RC_DEFAULT_OK;
            gui_parse_color(item, &rc);
            if (rc.mode == COLOR_MODE_DEFAULT) {
                out->effects |= GUI_CFE_AUTOCOLOR;
            } else {
                out->effects &= ~GUI_CFE_AUTOCOLOR;
                out->colour = rc.colour;
            }
            out->mask |= GUI_CFM_COLOR;
            break;
        }
        default:
            out->offset = gui_read_int16(item);
            out->mask |= GUI_CFM_OFFSET;
        }
    }
    roots_unlink(&held);
    slot_release(&held.value);
}

void gui_parse_para_format(Word value, GuiParaFormat *out) {
    Word n = parsers_format_count(value, 6);
    *out = GuiParaFormat{};
    static const uint32_t masks[] = {GUI_PFM_ALIGNMENT, GUI_PFM_STARTINDENT, GUI_PFM_OFFSET, GUI_PFM_RIGHTINDENT,
                                     GUI_PFM_NUMBERING, GUI_PFM_TABSTOPS};
    int32_t *fields[] = {&out->align, &out->start_indent, &out->offset, &out->right_indent, &out->numbering};
    for (Word i = 0; i < n; i++) {
        Word item = parsers_format_item(value, i);
        if (parsers_empty_item(item)) continue;
        out->mask |= masks[i];
        if (i == 0) {
            out->align = gui_parse_para_align(item);
        } else if (i < 5) {
            *fields[i] = gui_read_int32(item);
        } else {
            Word *a = ws_ptr(item);
            if (!parsers_is_numbers(a)) parsers_fail(EN_DOMAIN, PARSERS_L_TYPE);
            if (ws_rank(a) > 1) parsers_fail(EN_RANK, PARSERS_L_RANK);
            Word count = ws_array_count(a);
            if (count > 32) parsers_fail(EN_LIMIT, PARSERS_L_RANGE);
            for (Word k = 0; k < count; k++) {
                double d = pk_item_as_double(a, (int64_t)k, NAN);
                if (d != std::floor(d) || d < 0) parsers_fail(EN_DOMAIN, PARSERS_L_RANGE);
                if (d > 32767) parsers_fail(EN_LIMIT, PARSERS_L_RANGE);
                out->tabs[k] = (int32_t)d;
            }
            out->tab_count = (int32_t)count;
        }
    }
}
