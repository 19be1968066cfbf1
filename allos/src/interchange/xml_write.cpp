// The XML writer: the matrix in Rarg (rows of level, tag, data and optionally attributes and
// type) to XML text in Rslt (see xml.h).
//
// Two passes over the rows: the first only counts the characters and ORs them together, the
// second writes them into a character vector of exactly that length in the narrowest width
// that holds them, so the result is allocated once. The open elements are a C-heap stack whose
// names live in a C-heap name buffer; closing works by level, without recursion.
//
// Numbers in the data and attribute columns are formatted by the default display at ⎕PP 34,
// which allocates: the argument and the result are held in local roots and found again after
// every such call.
//
// Routine: xml_write (a measuring and a writing pass over the rows, cell checks, escapes, line
// breaks and indentation, numbers through the default display at ⎕PP 34).
#include <cstring>
#include <string>

#include "char_macros.h"
#include "display/display.h"
#include "err.h"
#include "interchange/json_internal.h"
#include "interchange/xml.h"
#include "interchange/xml_internal.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/avu.h"

namespace {

const size_t XML_WRITE_STACK_FIRST = 16, NAMES_FIRST = 128;
const Word XML_WRITE_MAX_INDENT = 60, WRAP_COLUMN = 70;
const int32_t EXPORT_PP = 34;


bool is_char_text(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR) &&
           ws_rank(p) <= 1;
}
bool is_numeric(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC);
}
bool is_numeric_scalar(Word v) { return is_numeric(v) && ws_rank(ws_ptr(v)) == 0; }
bool is_numeric_singleton(Word v) { return is_numeric(v) && ws_array_count(ws_ptr(v)) == 1; }

// Item i of a simple character array as a code point.
char32_t xml_char_at(const Word *p, Word i) { return json_char_at(p, i); }

bool text_equal(const Word *p, const char32_t *s) { return pk_chars_cmp_str(p, s, ET_CHAR32) == 0; }

struct XmlWriteWriter {
    LocalRoot *arg;
    Word rows, columns;
    LocalRoot *out;    // the result; its value is 0 in the measuring pass
    int width;         // bytes per character of the result
    Word length;
    Word column;
    uint32_t any;      // every character written, ORed
    Word last_indent;
    Word previous;     // the level of the last row that opened an element; -1 none
};

Word cell(XmlWriteWriter &w, Word row, int column) {
    return ws_array_data(ws_ptr(w.arg->value))[row * w.columns + column];
}

void xml_write_put(XmlWriteWriter &w, char32_t c) {
    if (w.out->value) {
        void *d = ws_array_data(ws_ptr(w.out->value));
        if (w.width == 1) static_cast<uint8_t *>(d)[w.length] = (uint8_t)c;
        else if (w.width == 2) static_cast<uint16_t *>(d)[w.length] = (uint16_t)c;
        else static_cast<uint32_t *>(d)[w.length] = (uint32_t)c;
    }
    w.length++;
    w.any |= c;
    w.column = c == xml_state.line_break ? 0 : w.column + 1;
}
void xml_write_put_text(XmlWriteWriter &w, const char *s) {
    while (*s) xml_write_put(w, (unsigned char)*s++);
}

int innermost_mode() {
    XmlStack<XmlElement> &e = xml_state.elements;
    return e.count ? e.data[e.count - 1].mode : xml_state.options.whitespace;
}

// A line break and the indentation, unless white space is preserved where we are. own: inside
// a row that opened the innermost element, which is then not counted.
void new_line(XmlWriteWriter &w, bool closing, bool own) {
    if (innermost_mode() == XS_PRESERVE) return;
    Word indent = 2 * ((Word)xml_state.elements.count - (own ? 1 : 0));
    if (closing && indent >= w.last_indent) return;
    w.last_indent = indent;
    if (w.length) xml_write_put(w, xml_state.line_break);
    for (Word i = 0; i < indent && i < XML_WRITE_MAX_INDENT; i++) xml_write_put(w, ' ');
}

void close_to(XmlWriteWriter &w, Word depth) {
    XmlStack<XmlElement> &e = xml_state.elements;
    while ((Word)e.count > depth) {
        XmlElement top = e.data[--e.count];
        new_line(w, true, false);
        xml_write_put(w, '<');
        xml_write_put(w, '/');
        for (size_t i = 0; i < top.length; i++) xml_write_put(w, xml_state.names.data[top.name + i]);
        xml_write_put(w, '>');
        xml_state.names.count = top.name;
    }
}

// The cell held in *slot made text: a numeric scalar formatted at ⎕PP 34 by the default display.
void number_to_text(Word *slot) {
    if (!is_numeric_scalar(*slot)) return;
    Word saved_rarg = reg_take(REG_RARG);
    Rarg() = *slot;
    ws_add_ref(*slot);
    int32_t pp = disp_pp_forced;
    disp_pp_forced = EXPORT_PP;
    disp_format_matrix(DM_RESULT);
    disp_pp_forced = pp;
    slot_release(&Rarg());
    Rarg() = saved_rarg;
    slot_release(slot);
    *slot = reg_take(REG_RSLT);
}

// Line ends and the escape character of data and attribute text: answers 0 when c is dropped.
char32_t line_end_rule(char32_t c, char32_t previous) {
    if (c == 10) return previous == 13 || previous == 10 ? 0 : 13;
    return c;
}

void put_escaped(XmlWriteWriter &w, char32_t c, bool attribute) {
    if (c == 27) xml_write_put(w, '&');
    else if (c == '&') xml_write_put_text(w, "&amp;");
    else if (c == '<') xml_write_put_text(w, "&lt;");
    else if (c == '>') xml_write_put_text(w, "&gt;");
    else if (c == '"' && attribute) xml_write_put_text(w, "&quot;");
    else xml_write_put(w, c);
}

void attributes(XmlWriteWriter &w, Word row, bool opened) {
    Word a = cell(w, row, 3);
    if (!ws_is_block(a) || ws_array_count(ws_ptr(a)) == 0) return;
    Word *p = ws_ptr(a);
    if (ws_kind(p) != BK_NESTED || ws_rank(p) < 1 || ws_rank(p) > 2) xml_error_in_row(XD_ATTR_ARRAY, __LINE__);
    Word pairs;
    if (ws_rank(p) == 1) {
        if (ws_array_count(p) != 2) xml_error_in_row(XD_ATTR_COLUMNS, __LINE__);
        pairs = 1;
    } else {
        if (p[4] != 2) xml_error_in_row(XD_ATTR_COLUMNS, __LINE__);
        pairs = p[3];
    }
    if (!opened) xml_error_in_row(XD_ATTR_NO_TAG, __LINE__);
    LocalRoot value;
    roots_link(&value);
    for (Word k = 0; k < pairs; k++) {
        Word name = ws_array_data(ws_ptr(cell(w, row, 3)))[2 * k];
        if (!is_char_text(name)) xml_error_in_row(XD_ATTR_NAME_CHARS, __LINE__);
        Word n = ws_array_count(ws_ptr(name));
        if (!n) xml_error_in_row(XD_ATTR_NAME_EMPTY, __LINE__);
        for (Word i = 0; i < n; i++) {
            char32_t c = xml_char_at(ws_ptr(name), i);
            if (!(i ? xml_name_char(c) : xml_name_start_char(c))) xml_error_in_row(XD_ATTR_NAME, __LINE__);
        }
        value.value = ws_array_data(ws_ptr(cell(w, row, 3)))[2 * k + 1];
        ws_add_ref(value.value);
        number_to_text(&value.value);
        if (!is_char_text(value.value)) xml_error_in_row(XD_ATTR_VALUE, __LINE__);
        // The name again: formatting may have moved it.
        name = ws_array_data(ws_ptr(cell(w, row, 3)))[2 * k];
        Word *v = ws_ptr(value.value);
        if (text_equal(ws_ptr(name), U"xml:space")) {
            int mode = XS_PRESERVE;
            if (text_equal(v, U"default")) mode = xml_state.options.whitespace;
            else if (text_equal(v, U"preserve")) mode = XS_PRESERVE;
            else xml_error_in_row(XD_SPACE_VALUE, __LINE__);
            xml_state.elements.data[xml_state.elements.count - 1].mode = mode;
        }
        xml_write_put(w, ' ');
        for (Word i = 0; i < n; i++) xml_write_put(w, xml_char_at(ws_ptr(name), i));
        xml_write_put(w, '=');
        xml_write_put(w, '"');
        char32_t previous = 0;
        for (Word i = 0, m = ws_array_count(v); i < m; i++) {
            char32_t c = xml_char_at(v, i);
            if (!xml_char_allowed(c)) xml_error_in_row(XD_ATTR_CHAR, __LINE__);
            char32_t out = line_end_rule(c, previous);
            previous = c;
            if (out) put_escaped(w, out, true);
        }
        xml_write_put(w, '"');
        slot_release(&value.value);
    }
    roots_unlink(&value);
}

void data(XmlWriteWriter &w, Word row, bool opened) {
    LocalRoot text;
    roots_link(&text, cell(w, row, 2));
    ws_add_ref(text.value);
    number_to_text(&text.value);
    if (!is_char_text(text.value)) xml_error_in_row(XD_DATA, __LINE__);
    Word *p = ws_ptr(text.value);
    Word n = ws_array_count(p);
    if (n && !xml_state.elements.count) xml_error_in_row(XD_ORPHAN, __LINE__);
    int mode = innermost_mode();
    Word start = 0, end = n;
    if (mode != XS_PRESERVE) {
        while (start < end && xml_is_space(xml_char_at(p, start))) start++;
        while (end > start && xml_is_space(xml_char_at(p, end - 1))) end--;
    }
    for (Word i = 0; i < start; i++)
        if (!xml_char_allowed(xml_char_at(p, i))) xml_error_in_row(XD_DATA_CHAR, __LINE__);
    for (Word i = end; i < n; i++)
        if (!xml_char_allowed(xml_char_at(p, i))) xml_error_in_row(XD_DATA_CHAR, __LINE__);
    if (start < end && !opened) new_line(w, false, false);
    char32_t previous = 0;
    for (Word i = start; i < end; i++) {
        char32_t c = xml_char_at(p, i);
        if (!xml_char_allowed(c)) xml_error_in_row(XD_DATA_CHAR, __LINE__);
        if (mode == XS_STRIP && xml_is_space(c)) {
            while (i + 1 < end && xml_is_space(xml_char_at(p, i + 1))) {
                if (!xml_char_allowed(xml_char_at(p, i + 1))) xml_error_in_row(XD_DATA_CHAR, __LINE__);
                i++;
            }
            if (w.column >= WRAP_COLUMN) new_line(w, false, opened);
            else xml_write_put(w, ' ');
            previous = c;
            continue;
        }
        char32_t out = line_end_rule(c, previous);
        previous = c;
        if (out) put_escaped(w, out, false);
    }
    slot_release(&text.value);
    roots_unlink(&text);
}

void one_row(XmlWriteWriter &w, Word row) {
    Word v = cell(w, row, 0);
    if (!is_numeric_singleton(v)) xml_error_in_row(XD_LEVEL_NUMERIC, __LINE__);
    double x = pk_item_as_double(ws_ptr(v), 0, -1);
    if (!(x > -1e18 && x < 1e18) || x != (double)(int64_t)x) xml_error_in_row(XD_LEVEL_NUMERIC, __LINE__);
    if (x < 0) xml_error_in_row(XD_LEVEL_NEGATIVE, __LINE__);
    Word level = (Word)x;
    if (w.previous < 0 && level != 0) xml_error_in_row(XD_LEVEL_OUTER, __LINE__);
    if (w.previous >= 0 && level > w.previous + 1) xml_error_in_row(XD_LEVEL_STEP, __LINE__);
    close_to(w, level);
    Word tag = cell(w, row, 1);
    if (!is_char_text(tag)) xml_error_in_row(XD_TAG_CHARS, __LINE__);
    Word *t = ws_ptr(tag);
    Word n = ws_array_count(t);
    bool opened = false;
    if (n) {
        new_line(w, false, false);
        xml_write_put(w, '<');
        char32_t first = xml_char_at(t, 0);
        if (first == '!' || first == '?') {
            for (Word i = 0; i < n; i++) xml_write_put(w, xml_char_at(t, i));
            xml_write_put(w, '>');
        } else {
            XmlElement e{xml_state.names.count, (size_t)n, innermost_mode()};
            for (Word i = 0; i < n; i++) {
                char32_t c = xml_char_at(t, i);
                if (!(i ? xml_name_char(c) : xml_name_start_char(c))) xml_error_in_row(XD_TAG_NAME, __LINE__);
                *xml_push(xml_state.names, NAMES_FIRST) = c;
                xml_write_put(w, c);
            }
            *xml_push(xml_state.elements, XML_WRITE_STACK_FIRST) = e;
            opened = true;
        }
    }
    if (w.columns >= 4) attributes(w, row, opened);
    if (opened) {
        xml_write_put(w, '>');
        w.previous = level;
    }
    data(w, row, opened);
    if (w.columns == 5 && !is_numeric_singleton(cell(w, row, 4))) xml_error_in_row(XD_TYPE, __LINE__);
}

void one_pass(XmlWriteWriter &w) {
    w.length = w.column = 0;
    w.any = 0;
    w.last_indent = 0;
    w.previous = -1;
    xml_state.elements.count = xml_state.names.count = 0;
    for (Word row = 0; row < w.rows; row++) {
        xml_state.row = row;
        one_row(w, row);
    }
    close_to(w, 0);
}

}  // namespace

void xml_write() {
    LocalRoot arg, out;
    roots_link(&arg, reg_take(REG_RARG));
    roots_link(&out);
    Word a = arg.value;
    Word *p = ws_is_block(a) ? ws_ptr(a) : nullptr;
    if (!p || (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) || ws_rank(p) < 1 || ws_rank(p) > 2)
        xml_error_plain(XD_RIGHT, __LINE__);
    XmlWriteWriter w{};
    w.arg = &arg;
    w.out = &out;
    w.rows = ws_rank(p) == 2 ? p[3] : 1;
    w.columns = ws_rank(p) == 2 ? p[4] : ws_array_count(p);
    if (w.columns < 3 || w.columns > 5) xml_error_plain(XD_COLUMNS, __LINE__);
    if (w.rows && ws_kind(p) != BK_NESTED) xml_error_plain(XD_RIGHT, __LINE__);
    one_pass(w);
    if (w.length) {
        int type = w.any >= 65536 ? ET_CHAR32 : w.any >= 256 ? ET_CHAR16 : ET_CHAR8;
        w.width = type == ET_CHAR32 ? 4 : type == ET_CHAR16 ? 2 : 1;
        out.value = ws_word(ws_alloc_array(type, 1, w.length));
        one_pass(w);
    } else {
        out.value = root_slot(INTERN_EMPTY_CHAR_SLOT);
        ws_add_ref(out.value);
    }
    slot_release(&Rslt());
    Rslt() = out.value;
    out.value = 0;
    Rarg() = arg.value;
    arg.value = 0;
    roots_unlink(&out);
    roots_unlink(&arg);
}
