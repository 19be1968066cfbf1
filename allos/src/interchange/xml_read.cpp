// The XML reader: XML text in Rarg to the five-column matrix in Rslt (see xml.h).
//
// Three passes over one token buffer of 32-bit entries (characters as themselves, markers as 0
// followed by their code, XmlMarker):
//  1. the tokenizer reads the characters once through xml_read_char, checks well-formedness and
//     writes character data, names and values with markers; its open elements are a C-heap
//     stack of (name position, length, whitespace mode), so nesting costs no machine stack;
//  2. the white-space pass rewrites the buffer in place (the output never overtakes the input)
//     by the mode in force at each point, announced by the markers 11-13;
//  3. the rows are counted, the matrix allocated once, and the buffer walked again to fill it.
// Every workspace allocation happens in pass 3, where the matrix lives in a local root and is
// found again after each allocation (compaction may move it).
//
// Routines: xml_read (the tokenizer: references, markup, tags; open elements on a C-heap stack),
// the white-space pass xml_space_pass, the row count xml_row_count and the row pass.
#include <cstring>

#include "err.h"
#include "interchange/xml.h"
#include "interchange/xml_internal.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/avu.h"

namespace {

const size_t TOKENS_FIRST = 1024, STACK_FIRST = 16;
const Word XML_READ_MAX_DEPTH = 2147483647;

// ---- Tokenizer ----

struct Tokenizer {
    char32_t c;     // the character read last (0: the end)
    int announced;  // the mode of the last mode marker written
};

void xml_read_put(uint32_t c) { *xml_push(xml_state.tokens, TOKENS_FIRST) = c; }
void mark(uint32_t code) {
    xml_read_put(0);
    xml_read_put(code);
}
void next(Tokenizer &t) { t.c = xml_read_char(); }
void xml_read_skip_space(Tokenizer &t) {
    while (xml_is_space(t.c)) next(t);
}
// The mode of the innermost open element, or the option's at top level.
int mode_in_force() {
    XmlStack<XmlElement> &e = xml_state.elements;
    return e.count ? e.data[e.count - 1].mode : xml_state.options.whitespace;
}
void announce(Tokenizer &t, int mode) {
    if (mode == t.announced) return;
    mark(XM_PRESERVE + (uint32_t)mode);
    t.announced = mode;
}

bool tokens_equal(size_t at, size_t n, const char32_t *s) {
    if (std::char_traits<char32_t>::length(s) != n) return false;
    for (size_t i = 0; i < n; i++)
        if (xml_state.tokens.data[at + i] != (uint32_t)s[i]) return false;
    return true;
}

int digit_value(char32_t c) {
    if (c >= '0' && c <= '9') return (int)(c - '0');
    if (c >= 'A' && c <= 'Z') return (int)(c - 'A') + 10;
    if (c >= 'a' && c <= 'z') return (int)(c - 'a') + 10;
    return 99;
}

struct Entity {
    const char32_t *name;
    char32_t c;
};
const Entity Predefined[] = {{U"quot", 34}, {U"amp", 38}, {U"apos", 39}, {U"lt", 60}, {U"gt", 62}};

// After '&': appends what the reference stands for; t.c ends after its ';'.
void reference(Tokenizer &t) {
    next(t);
    if (t.c == '#') {
        next(t);
        uint64_t base = 10, value = 0;
        if (t.c == 'x') {
            base = 16;
            next(t);
        }
        int digits = 0;
        for (; t.c != ';'; next(t)) {
            uint64_t d = (uint64_t)digit_value(t.c);
            if (d >= base) xml_error_at(XD_CHARREF_END, __LINE__);
            value = value * base + d;
            if (value > 0xFFFFFFFFu) xml_error_at(XD_CHARREF, __LINE__);
            digits++;
        }
        if (!digits) xml_error_at(XD_CHARREF, __LINE__);
        if (!xml_char_allowed((uint32_t)value)) xml_error_at(XD_CHARREF_CHAR, __LINE__);
        xml_read_put((uint32_t)value);
        next(t);
        return;
    }
    // The escape character stands for the '&' of a reference kept as it is.
    size_t at = xml_state.tokens.count;
    xml_read_put(27);
    if (!xml_name_start_char(t.c)) xml_error_at(XD_ENTITY, __LINE__);
    for (; t.c != ';'; next(t)) {
        if (!xml_name_char(t.c)) xml_error_at(XD_ENTITY, __LINE__);
        xml_read_put(t.c);
    }
    next(t);
    size_t n = xml_state.tokens.count - at - 1;
    for (const Entity &e : Predefined)
        if (tokens_equal(at + 1, n, e.name)) {
            xml_state.tokens.count = at;
            xml_read_put(e.c);
            return;
        }
    if (xml_state.options.unknown_entity) {
        xml_state.tokens.count = at;
        xml_read_put('?');
        return;
    }
    xml_read_put(';');
}

void char_data(Tokenizer &t) {
    if (!xml_state.elements.count) xml_error_at(XD_ORPHAN, __LINE__);
    int brackets = 0;
    while (t.c && t.c != '<') {
        if (t.c == '&') {
            reference(t);
            brackets = 0;
            continue;
        }
        if (t.c == '>' && brackets >= 2) xml_error_at(XD_CDATA_CLOSE, __LINE__);
        brackets = t.c == ']' ? brackets + 1 : 0;
        xml_read_put(t.c);
        next(t);
    }
}

// After "</".
void end_tag(Tokenizer &t) {
    next(t);
    if (!xml_name_start_char(t.c)) xml_error_at(XD_TAG_NAME, __LINE__);
    XmlStack<uint32_t> &b = xml_state.tokens;
    size_t at = b.count;
    while (xml_name_char(t.c)) {
        xml_read_put(t.c);
        next(t);
    }
    size_t n = b.count - at;
    XmlStack<XmlElement> &e = xml_state.elements;
    bool same = e.count && e.data[e.count - 1].length == n &&
                !memcmp(b.data + e.data[e.count - 1].name, b.data + at, n * 4);
    b.count = at;
    if (!same) xml_error_at(XD_TAG_MISMATCH, __LINE__);
    xml_read_skip_space(t);
    if (t.c != '>') xml_error_at(XD_GT, __LINE__);
    e.count--;
    mark(XM_ELEMENT_END);
    announce(t, mode_in_force());
    next(t);
}

// Where a processing instruction or a declaration ends: at a '>' outside quotes and outside
// nested '<' ... '>' pairs, once `ready` (a processing instruction's '>' must follow '?').
struct MarkupScan {
    char32_t quote;
    int depth;
};
bool markup_ends(MarkupScan &s, char32_t c, bool ready) {
    if (s.quote) {
        if (c == s.quote) s.quote = 0;
    } else if (c == '\'' || c == '"') {
        s.quote = c;
    } else if (c == '<') {
        s.depth++;
    } else if (c == '>') {
        if (s.depth) s.depth--;
        else if (ready) return true;
    }
    return false;
}

// After "<?".
void processing_instruction(Tokenizer &t) {
    bool keep = xml_state.options.markup == 0;
    if (keep) mark(XM_PI);
    next(t);
    MarkupScan scan{0, 0};
    char32_t previous = 0;
    for (;; next(t)) {
        if (!t.c) xml_error_at(XD_PI_END, __LINE__);
        if (markup_ends(scan, t.c, previous == '?')) break;
        if (keep) xml_read_put(t.c);
        previous = t.c;
    }
    if (keep) {
        xml_state.tokens.count--;  // the closing '?'
        mark(XM_PI_END);
    }
    next(t);
}

// After "<!--".
void comment(Tokenizer &t) {
    bool keep = xml_state.options.markup == 0;
    if (keep) mark(XM_COMMENT);
    next(t);
    for (;;) {
        if (!t.c) xml_error_plain(XD_COMMENT_END, __LINE__);
        if (t.c == '-') {
            next(t);
            if (t.c == '-') {
                next(t);
                if (!t.c) xml_error_plain(XD_COMMENT_END, __LINE__);
                if (t.c != '>') xml_error_at(XD_COMMENT_DASHES, __LINE__);
                break;
            }
            if (keep) xml_read_put('-');
            continue;
        }
        if (keep) xml_read_put(t.c);
        next(t);
    }
    if (keep) mark(XM_COMMENT_END);
    next(t);
}

// After "<![CDATA[": plain character data up to "]]>".
void cdata(Tokenizer &t) {
    if (!xml_state.elements.count) xml_error_at(XD_ORPHAN, __LINE__);
    next(t);
    int brackets = 0;
    for (;;) {
        if (!t.c) xml_error_plain(XD_CDATA_END, __LINE__);
        if (t.c == '>' && brackets >= 2) break;
        brackets = t.c == ']' ? brackets + 1 : 0;
        xml_read_put(t.c);
        next(t);
    }
    xml_state.tokens.count -= 2;  // the "]]"
    next(t);
}

// The rest of a declaration whose first characters (read while comparing) are given.
void declaration(Tokenizer &t, const char32_t *read, size_t n) {
    bool keep = xml_state.options.markup == 0;
    if (keep) {
        mark(XM_DECL);
        for (size_t i = 0; i < n; i++) xml_read_put(read[i]);
    }
    MarkupScan scan{0, 0};
    for (;; next(t)) {
        if (!t.c) xml_error_at(XD_MARKUP_END, __LINE__);
        if (markup_ends(scan, t.c, true)) break;
        if (keep) xml_read_put(t.c);
    }
    if (keep) mark(XM_DECL_END);
    next(t);
}

// After "<!": a comment, a CDATA section or a declaration, told apart as the characters come.
void bang(Tokenizer &t) {
    static const char32_t CDATA[] = U"[CDATA[";
    char32_t read[8];
    size_t n = 0;
    next(t);
    if (t.c == '-') {
        read[n++] = t.c;
        next(t);
        if (t.c == '-') return comment(t);
    } else if (t.c == '[') {
        while (n < 7 && t.c == CDATA[n]) {
            read[n++] = t.c;
            if (n == 7) return cdata(t);
            next(t);
        }
    }
    declaration(t, read, n);
}

// After '<', at the first character of the element's name.
void start_tag(Tokenizer &t) {
    XmlStack<uint32_t> &b = xml_state.tokens;
    mark(XM_START);
    if (!xml_name_start_char(t.c)) xml_error_at(XD_TAG_NAME, __LINE__);
    size_t name = b.count;
    while (xml_name_char(t.c)) {
        xml_read_put(t.c);
        next(t);
    }
    size_t length = b.count - name;
    int space = -1;
    for (;;) {
        xml_read_skip_space(t);
        if (t.c == '/' || t.c == '>') break;
        mark(XM_ATTRIBUTE);
        if (!xml_name_start_char(t.c)) xml_error_at(XD_ATTRIBUTE, __LINE__);
        size_t at = b.count;
        while (xml_name_char(t.c)) {
            xml_read_put(t.c);
            next(t);
        }
        bool is_space_attribute = tokens_equal(at, b.count - at, U"xml:space");
        xml_read_skip_space(t);
        if (t.c != '=') xml_error_at(XD_EQUALS, __LINE__);
        next(t);
        xml_read_skip_space(t);
        mark(XM_ATTRIBUTE);
        if (t.c != '"' && t.c != '\'') xml_error_at(XD_QUOTE, __LINE__);
        char32_t quote = t.c;
        next(t);
        size_t value = b.count;
        while (t.c != quote) {
            if (!t.c) xml_error_at(XD_VALUE_END, __LINE__);
            if (t.c == '<') xml_error_at(XD_VALUE_LT, __LINE__);
            if (t.c == '&') {
                reference(t);
                continue;
            }
            xml_read_put(t.c);
            next(t);
        }
        next(t);
        if (is_space_attribute) {
            size_t n = b.count - value;
            if (tokens_equal(value, n, U"default")) space = xml_state.options.whitespace;
            else if (tokens_equal(value, n, U"preserve")) space = XS_PRESERVE;
            else xml_error_at(XD_SPACE_VALUE, __LINE__);
        }
    }
    if (t.c == '/') {
        next(t);
        if (t.c != '>') xml_error_at(XD_GT, __LINE__);
        mark(XM_START_END);
        mark(XM_ELEMENT_END);
        next(t);
        return;
    }
    int mode = space >= 0 ? space : mode_in_force();
    *xml_push(xml_state.elements, STACK_FIRST) = {name, length, mode};
    announce(t, mode);
    mark(XM_START_END);
    next(t);
}

void tokenize() {
    Tokenizer t{0, XS_STRIP};
    next(t);
    for (;;) {
        if (!xml_state.elements.count) xml_read_skip_space(t);
        if (!t.c) break;
        if (t.c != '<') {
            char_data(t);
            continue;
        }
        next(t);
        if (t.c == '/') end_tag(t);
        else if (t.c == '?') processing_instruction(t);
        else if (t.c == '!') bang(t);
        else start_tag(t);
    }
    mark(XM_END);
    if (xml_state.elements.count) xml_error_at(XD_TAG_IMBALANCE, __LINE__);
}

// ---- Rows ----

struct RowBuilder {
    LocalRoot *result;
    LocalRoot *no_attributes;  // the shared 0×2 matrix
    Word next;                 // the next row
};

Word *cells(RowBuilder &r) { return ws_array_data(ws_ptr(r.result->value)); }

// Stores the counted v in a cell (the matrix found again: v's allocation may have moved it).
void set_cell(RowBuilder &r, Word row, int column, Word *v) { cells(r)[row * 5 + column] = ws_word(v); }

Word xml_read_add_row(RowBuilder &r, Word level, Word type) {
    Word row = r.next++;
    set_cell(r, row, 0, pk_int_scalar((int32_t)level));
    if (type) set_cell(r, row, 4, pk_int_scalar((int32_t)type));
    ws_add_ref(r.no_attributes->value);
    cells(r)[row * 5 + 3] = r.no_attributes->value;
    return row;
}

// The characters from b[i] up to the next marker; answers where the marker is.
size_t run_end(const uint32_t *b, size_t i) {
    while (b[i]) i++;
    return i;
}

// The text of the innermost element's own row goes to a row of its own, before what follows.
void move_text_out(RowBuilder &r, Word depth) {
    XmlRowEntry &top = xml_state.rows.data[xml_state.rows.count - 1];
    Word element = top.row;
    Word row = xml_read_add_row(r, depth, XT_TEXT);
    Word *d = cells(r);
    d[row * 5 + 2] = d[element * 5 + 2];
    d[element * 5 + 2] = 0;
}

void mark_innermost(Word flag) {
    if (xml_state.rows.count) xml_state.rows.data[xml_state.rows.count - 1].flags |= flag;
}

// The markup row of a processing instruction, comment or declaration whose text starts at i;
// answers the position after its end marker.
size_t markup_row(RowBuilder &r, size_t i, uint32_t marker, Word depth) {
    static const char32_t *const Before[] = {U"?", U"!--", U"!"}, *const After[] = {U"?", U"--", U""};
    static const Word Types[] = {XT_PI, XT_COMMENT, XT_DECL};
    int k = (int)(marker - XM_PI) / 2;
    const uint32_t *b = xml_state.tokens.data;
    size_t end = run_end(b, i);
    XmlStack<uint32_t> &s = xml_state.names;
    s.count = 0;
    for (const char32_t *p = Before[k]; *p; p++) *xml_push(s, 128) = *p;
    for (size_t j = i; j < end; j++) *xml_push(s, 128) = xml_state.tokens.data[j];
    for (const char32_t *p = After[k]; *p; p++) *xml_push(s, 128) = *p;
    mark_innermost(Types[k]);
    Word row = xml_read_add_row(r, depth, Types[k]);
    set_cell(r, row, 1, xml_text_vector(s.data, s.count));
    return end + 2;
}

// The element row of the start tag whose name starts at i; answers the position after its
// marker 8.
size_t element_row(RowBuilder &r, size_t i, Word depth) {
    size_t name_end = run_end(xml_state.tokens.data, i);
    Word pairs = 0;
    size_t j = name_end;
    while (xml_state.tokens.data[j + 1] == XM_ATTRIBUTE) {
        pairs++;
        j = run_end(xml_state.tokens.data, j + 2);      // the name
        j = run_end(xml_state.tokens.data, j + 2);      // the value
    }
    mark_innermost(XT_CHILD);
    Word row = xml_read_add_row(r, depth, 0);
    set_cell(r, row, 1, xml_text_vector(xml_state.tokens.data + i, name_end - i));
    if (pairs) {
        LocalRoot list;
        roots_link(&list, ws_word(pk_alloc_matrix(ET_POINTER, pairs, 2)));
        j = name_end;
        for (Word k = 0; k < pairs * 2; k++) {
            size_t end = run_end(xml_state.tokens.data, j + 2);
            Word *v = xml_text_vector(xml_state.tokens.data + j + 2, end - j - 2);
            ws_array_data(ws_ptr(list.value))[k] = ws_word(v);
            j = end;
        }
        Word *old = &cells(r)[row * 5 + 3];
        slot_release(old);
        cells(r)[row * 5 + 3] = list.value;
        list.value = 0;
        roots_unlink(&list);
    }
    *xml_push(xml_state.rows, STACK_FIRST) = {row, XT_ELEMENT};
    return j + 2;  // past the marker 8
}

void build_rows(LocalRoot *result) {
    const uint32_t *b;
    size_t n = xml_row_count(xml_state.tokens.data);
    if (n == 0) {
        Word *m = pk_alloc_matrix(ET_POINTER, 0, 5);
        ws_array_data(m)[0] = reg_ctx.shared_scalars[2];  // the prototype: ⍬
        ws_add_ref(reg_ctx.shared_scalars[2]);
        result->value = ws_word(m);
        return;
    }
    LocalRoot none;
    roots_link(&none, ws_word(pk_alloc_matrix(ET_POINTER, 0, 2)));
    ws_array_data(ws_ptr(none.value))[0] = root_slot(INTERN_EMPTY_CHAR_SLOT);
    ws_add_ref(root_slot(INTERN_EMPTY_CHAR_SLOT));
    result->value = ws_word(pk_alloc_matrix(ET_POINTER, (Word)n, 5));
    RowBuilder r{result, &none, 0};
    Word depth = 0;
    int state = 1;  // 0 right after a start tag, 1 after other markup, 2 text in the element's row
    size_t i = 0;
    for (;;) {
        b = xml_state.tokens.data;
        if (b[i]) {
            size_t end = run_end(b, i);
            mark_innermost(XT_TEXT);
            Word *text = xml_text_vector(b + i, end - i);
            if (state == 0) {
                set_cell(r, xml_state.rows.data[xml_state.rows.count - 1].row, 2, text);
                state = 2;
            } else {
                LocalRoot hold;
                roots_link(&hold, ws_word(text));
                Word row = xml_read_add_row(r, depth, XT_TEXT);
                cells(r)[row * 5 + 2] = hold.value;
                hold.value = 0;
                roots_unlink(&hold);
            }
            i = end;
            continue;
        }
        uint32_t m = b[i + 1];
        i += 2;
        if (m == XM_END) break;
        if (m == XM_PI || m == XM_COMMENT || m == XM_DECL) {
            if (state == 2) move_text_out(r, depth);
            i = markup_row(r, i, m, depth);
            state = 1;
        } else if (m == XM_START) {
            if (depth >= XML_READ_MAX_DEPTH) xml_error_plain(XD_NESTING, __LINE__);
            if (state == 2) move_text_out(r, depth);
            i = element_row(r, i, depth);
            depth++;
            state = 0;
        } else if (m == XM_ELEMENT_END) {
            XmlRowEntry top = xml_state.rows.data[--xml_state.rows.count];
            set_cell(r, top.row, 4, pk_int_scalar((int32_t)top.flags));
            depth--;
            state = 1;
        }
    }
    // Cells no run filled: the data of elements without text of their own, and tags of text.
    Word *d = cells(r);
    Word e = root_slot(INTERN_EMPTY_CHAR_SLOT);
    for (size_t k = 0; k < n * 5; k++)
        if (!d[k]) {
            d[k] = e;
            ws_add_ref(e);
        }
    slot_release(&none.value);
    roots_unlink(&none);
}

// The right argument as 8-, 16- or 32-bit characters; classic characters are translated
// through ⎕AVU into a 32-bit copy first.
void open_text() {
    Word *p = ws_ptr(Rarg());
    if (ws_elem_type(p) == ET_CHARAV) {
        Word n = ws_array_count(p);
        Word *q = ws_alloc_array(ET_CHAR32, 1, n);
        p = ws_ptr(Rarg());
        AvuStackEntry *avu = avu_stack(AVU_PUSH);
        const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(p));
        uint32_t *to = reinterpret_cast<uint32_t *>(ws_array_data(q));
        for (Word i = 0; i < n; i++) to[i] = avu->codes[from[i]];
        avu_stack(AVU_POP);
        slot_release(&Rarg());
        Rarg() = ws_word(q);
        p = q;
    }
    int type = ws_elem_type(p);
    xml_state.width = type == ET_CHAR8 ? 1 : type == ET_CHAR16 ? 2 : 4;
    xml_state.text = ws_array_data(p);
    xml_state.total = xml_state.left = ws_array_count(p);
}

}  // namespace

size_t xml_space_pass(uint32_t *b, int mode, char32_t line_break) {
    const size_t NONE = SIZE_MAX;
    size_t r = 0, w = 0, last = NONE;
    int working = mode, announced = mode, pending = 2;
    for (;;) {
        uint32_t c = b[r];
        if (c == 0) {
            uint32_t m = b[r + 1];
            r += 2;
            if (m >= XM_PRESERVE && m <= XM_TRIM) {
                announced = (int)(m - XM_PRESERVE);
                continue;
            }
            if ((m == XM_START || m == XM_ELEMENT_END) && announced == XS_TRIM && last != NONE) w = last;
            b[w++] = 0;
            b[w++] = m;
            if (m == XM_END) return w;
            if (m == XM_PI || m == XM_COMMENT || m == XM_DECL || m == XM_START) {
                working = XS_PRESERVE;
                pending = 2;
            } else if (m != XM_ATTRIBUTE) {
                working = announced;
                pending = 2;
            }
            last = NONE;
            continue;
        }
        r++;
        if (c == 13 || c == line_break) {
            if (b[r] == 10) r++;
            c = line_break;
        } else if (c == 10) {
            c = line_break;
        }
        bool white = c == 32 || c == 9 || c == 10 || c == 13 || c == line_break;
        if (working != XS_PRESERVE && white) {
            if (pending == 0) pending = 1;
            continue;
        }
        if (pending == 1) b[w++] = ' ';
        b[w++] = c;
        if (working == XS_TRIM) working = XS_PRESERVE;
        pending = 0;
        if (!white) last = w;
    }
}

size_t xml_row_count(const uint32_t *b) {
    size_t n = 0, i = 0;
    uint32_t previous = XM_END;
    for (;;) {
        if (b[i]) {
            size_t end = run_end(b, i);
            bool after_markup = previous == XM_PI_END || previous == XM_COMMENT_END ||
                                previous == XM_DECL_END || previous == XM_START_END ||
                                previous == XM_ELEMENT_END;
            if (after_markup && !(previous == XM_START_END && b[end + 1] == XM_ELEMENT_END)) n++;
            i = end;
            continue;
        }
        uint32_t m = b[i + 1];
        i += 2;
        if (m == XM_END) return n;
        if (m == XM_PI || m == XM_COMMENT || m == XM_DECL || m == XM_START) n++;
        previous = m;
    }
}

void xml_read() {
    open_text();
    tokenize();
    xml_space_pass(xml_state.tokens.data, xml_state.options.whitespace, xml_state.line_break);
    LocalRoot result;
    roots_link(&result);
    xml_state.result = &result;
    build_rows(&result);
    xml_state.result = nullptr;
    slot_release(&Rslt());
    Rslt() = result.value;
    result.value = 0;
    roots_unlink(&result);
}
