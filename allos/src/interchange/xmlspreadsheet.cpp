// XML Spreadsheet import: the clipboard and DDE data format "Xml Spreadsheet" to an APL matrix
// (see xml.h). The document goes through ⎕XML with white space preserved; the rows of its matrix
// are then read twice: once for the Table's size, once to place the Data of each Cell.
//
// Every cell written lies inside the R×C matrix the Table declares: a Data element placed
// outside it (or before any Row or Cell), and a count that is missing, empty or negative, are
// DOMAIN ERROR, as are a second Workbook, Worksheet or Table, a Data without ss:Type, a Number
// or DateTime text that is not a number, and bytes that are not UTF-8. A DateTime of more than
// seven fields keeps the first seven.
//
// Routines: xmlss_import, xmlss_text, xmlss_to_matrix, xmlss_attribute.
#include <cstring>

#include "char_macros.h"
#include "decimal/numtext.h"
#include "err.h"
#include "interchange/json_internal.h"
#include "interchange/xml.h"
#include "interchange/xml_internal.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/nsfns.h"
#include "structural/struct.h"

namespace {

const char XMLSPREADSHEET_SOURCE[] = "xmlss";
const int DATETIME_ITEMS = 7;

[[noreturn]] void xmlspreadsheet_fail(int32_t line) { err_raise(EN_DOMAIN, 0, 0, XMLSPREADSHEET_SOURCE, line); }


// The minus signs a spreadsheet writes beside APL's own.
const NumCharSets SheetNumberChars = {u"-\u00AF", u".", u"Ee", u"Jj", nullptr};

Word cell_of(const Word *m, Word row, int column) { return ws_array_data(const_cast<Word *>(m))[row * 5 + column]; }

bool tag_is(const Word *m, Word row, const char32_t *name) {
    return pk_chars_cmp_str(ws_ptr(cell_of(m, row, 1)), name, ET_CHAR32) == 0;
}

bool text_is(Word v, const char32_t *s) { return ws_is_block(v) && pk_chars_cmp_str(ws_ptr(v), s, ET_CHAR32) == 0; }

// A count attribute: the decimal integer of its leading digits, −1 when it is empty.
int64_t count_of(Word v) {
    const Word *p = ws_ptr(v);
    Word n = ws_array_count(p);
    if (n == 0) return -1;
    int64_t x = 0;
    for (Word i = 0; i < n; i++) {
        char32_t c = json_char_at(p, i);
        if (c < '0' || c > '9') break;
        if (x > (INT64_MAX - 9) / 10) xmlspreadsheet_fail(__LINE__);
        x = x * 10 + (c - '0');
    }
    return x;
}

// The number in characters [from, to) of the text p: a double, the real part of a complex.
double number_of(const Word *p, Word from, Word to, bool drop_plus) {
    char16_t buffer[128];
    size_t n = 0;
    for (Word i = from; i < to; i++) {
        char32_t c = json_char_at(p, i);
        if (drop_plus && c == '+') continue;
        if (c > 0xFFFF || n == 127) xmlspreadsheet_fail(__LINE__);
        buffer[n++] = (char16_t)c;
    }
    NumValue v{};
    size_t used = 0;
    if (n == 0 || num_parse_text(&v, &SheetNumberChars, buffer, n, &used, NUM_MODE_DOUBLE) || used != n)
        xmlspreadsheet_fail(__LINE__);
    return v.re;
}

Word *datetime_of(const Word *p) {
    double items[DATETIME_ITEMS] = {};
    int k = 0;
    Word n = ws_array_count(p), start = 0;
    for (Word i = 0; i <= n; i++) {
        char32_t c = i < n ? json_char_at(p, i) : '-';
        if (c != '-' && c != 'T' && c != ':' && c != '.') continue;
        if (i > start && k < DATETIME_ITEMS) items[k++] = number_of(p, start, i, false);
        start = i + 1;
    }
    Word *v = ws_alloc_array(ET_DOUBLE, 1, DATETIME_ITEMS);
    memcpy(ws_array_data(v), items, sizeof items);
    return v;
}

// The value of a Data row's cell by its ss:Type.
Word *data_value(const Word *m, Word row, Word type) {
    Word data = cell_of(m, row, 2);
    const Word *d = ws_ptr(data);
    if (text_is(type, U"Number")) return pk_float_scalar(number_of(d, 0, ws_array_count(d), true));
    if (text_is(type, U"DateTime")) return datetime_of(d);
    if (text_is(type, U"Boolean")) return pk_int_scalar(text_is(data, U"1") ? 1 : 0);
    if (text_is(type, U"String") || text_is(type, U"Error")) {
        ws_add_ref(data);
        return ws_ptr(data);
    }
    Word null = ns_null_object();
    ws_add_ref(null);
    return ws_ptr(null);
}

struct Sheet {
    LocalRoot *result;
    int64_t rows, columns;
};

// The slot of cell (r, c), 1-based; DOMAIN ERROR outside the matrix.
Word *xmlspreadsheet_slot_of(Sheet &s, int64_t r, int64_t c, int32_t line) {
    if (r < 1 || c < 1 || r > s.rows || c > s.columns) xmlspreadsheet_fail(line);
    return &ws_array_data(ws_ptr(s.result->value))[(r - 1) * s.columns + (c - 1)];
}

void xmlspreadsheet_store(Sheet &s, int64_t r, int64_t c, Word *v, int32_t line) {
    LocalRoot hold;
    roots_link(&hold, ws_word(v));
    Word *slot = xmlspreadsheet_slot_of(s, r, c, line);
    Word old = *slot;
    *slot = hold.value;
    hold.value = 0;
    roots_unlink(&hold);
    slot_release(&old);
}

}  // namespace

Word xmlss_attribute(const Word *m, Word row, const char32_t *name) {
    Word a = cell_of(m, row, 3);
    if (!ws_is_block(a) || ws_kind(ws_ptr(a)) != BK_NESTED || ws_rank(ws_ptr(a)) != 2) return 0;
    const Word *p = ws_ptr(a);
    const Word *d = ws_array_data(const_cast<Word *>(p));
    for (Word i = 0; i < p[3]; i++)
        if (text_is(d[2 * i], name)) return d[2 * i + 1];
    return 0;
}

void xmlss_text(const char *bytes) {
    size_t n = strlen(bytes);
    Word count = utf8_to_units(bytes, (Word)n, nullptr, 4, 0);
    if (count < 0) xmlspreadsheet_fail(__LINE__);
    Word *v;
    if ((size_t)count == n) {
        v = ws_alloc_array(ET_CHAR8, 1, (Word)n);
        memcpy(ws_array_data(v), bytes, n);
    } else {
        v = ws_alloc_array(ET_CHAR32, 1, count);
        utf8_to_units(bytes, (Word)n, ws_array_data(v), 4, count);
    }
    slot_release(&Rarg());
    Rarg() = ws_word(v);
}

Word *xmlss_to_matrix() {
    // The XML matrix leaves the registers, which catenation needs.
    LocalRoot xml, result;
    roots_link(&xml, reg_take(REG_RARG));
    roots_link(&result);
    Word rows = ws_ptr(xml.value)[3];
    Sheet s{&result, 0, 0};
    int workbooks = 0, worksheets = 0, tables = 0;
    for (Word i = 0; i < rows; i++) {
        const Word *m = ws_ptr(xml.value);
        if (tag_is(m, i, U"Workbook") && ++workbooks > 1) xmlspreadsheet_fail(__LINE__);
        if (tag_is(m, i, U"Worksheet") && ++worksheets > 1) xmlspreadsheet_fail(__LINE__);
        if (!tag_is(m, i, U"Table")) continue;
        if (++tables > 1) xmlspreadsheet_fail(__LINE__);
        Word c = xmlss_attribute(m, i, U"ss:ExpandedColumnCount");
        Word r = xmlss_attribute(m, i, U"ss:ExpandedRowCount");
        if (!c || !r) xmlspreadsheet_fail(__LINE__);
        s.columns = count_of(c);
        s.rows = count_of(r);
        if (s.columns < 0 || s.rows < 0) xmlspreadsheet_fail(__LINE__);
    }
    result.value = ws_word(pk_alloc_matrix(ET_POINTER, s.rows, s.columns));
    if (s.rows == 0 || s.columns == 0) {
        Word null = ns_null_object();
        ws_add_ref(null);
        ws_array_data(ws_ptr(result.value))[0] = null;
    }
    int64_t r = 0, c = 0;
    for (Word i = 0; i < rows; i++) {
        const Word *m = ws_ptr(xml.value);
        if (tag_is(m, i, U"Row")) {
            Word at = xmlss_attribute(m, i, U"ss:Index");
            r = at ? count_of(at) : r + 1;
            c = 0;
        } else if (tag_is(m, i, U"Cell")) {
            Word at = xmlss_attribute(m, i, U"ss:Index");
            c = at ? count_of(at) : c + 1;
        } else if (tag_is(m, i, U"Data")) {
            Word type = xmlss_attribute(m, i, U"ss:Type");
            if (!type) xmlspreadsheet_fail(__LINE__);
            xmlspreadsheet_slot_of(s, r, c, __LINE__);
            xmlspreadsheet_store(s, r, c, data_value(m, i, type), __LINE__);
        } else if (tag_is(m, i, U"ss:Data")) {
            if (text_is(xmlss_attribute(m, i, U"ss:Type"), U"String")) {
                Word e = root_slot(INTERN_EMPTY_CHAR_SLOT);
                ws_add_ref(e);
                xmlspreadsheet_store(s, r, c, ws_ptr(e), __LINE__);
            }
        } else if (tag_is(m, i, U"Font")) {
            // Rich text: the runs of a cell's fonts joined after its value.
            bool placed = r >= 1 && c >= 1 && r <= s.rows && c <= s.columns;
            if (!placed || !*xmlspreadsheet_slot_of(s, r, c, __LINE__) || !ws_array_count(ws_ptr(cell_of(m, i, 2)))) continue;
            Larg() = *xmlspreadsheet_slot_of(s, r, c, __LINE__);
            ws_add_ref(Larg());
            Rarg() = cell_of(m, i, 2);
            ws_add_ref(Rarg());
            prim_catenate();
            Word joined = reg_take(REG_RSLT);
            slot_release(&Larg());
            slot_release(&Rarg());
            xmlspreadsheet_store(s, r, c, ws_ptr(joined), __LINE__);
        }
    }
    Word *d = ws_array_data(ws_ptr(result.value));
    for (Word k = 0, n = s.rows * s.columns; k < n; k++)
        if (!d[k]) {
            d[k] = ns_null_object();
            ws_add_ref(d[k]);
        }
    pk_simplify(&result.value);
    Word *v = ws_ptr(result.value);
    result.value = 0;
    roots_unlink(&result);
    slot_release(&xml.value);
    roots_unlink(&xml);
    return v;
}

Word *xmlss_import(const char *bytes) {
    int saved = reg_save_args_if_any();
    xmlss_text(bytes);
    Larg() = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    Word *name = pk_vector_from_str8("whitespace");
    ws_array_data(ws_ptr(Larg()))[0] = ws_word(name);
    Word *value = pk_vector_from_str8("preserve");
    ws_array_data(ws_ptr(Larg()))[1] = ws_word(value);
    quad_xml();
    slot_release(&Larg());
    slot_release(&Rarg());
    Rarg() = reg_take(REG_RSLT);
    LocalRoot m;
    roots_link(&m, ws_word(xmlss_to_matrix()));
    if (saved) reg_restore(REG_LARG, 3);
    Word *v = ws_ptr(m.value);
    roots_unlink(&m);
    return v;
}
