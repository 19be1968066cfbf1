// The JSON writer (see json.h).
//
// The value writer visits the value depth first without recursion: an open array or namespace
// is a JsonFrame (word 5 the container, word 6 the member entry being written, word 8 the next
// item), and the loop takes the next item or member of the frame on top until the frames it
// pushed are gone. The matrix writer reads the rows of forms 1 and 2 in order, with one
// JsonFrame per open container. Every value in hand sits in a local root: the sink allocates,
// and any allocation may move blocks.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "err.h"
#include "interchange/json.h"
#include "interchange/json_internal.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "search/match.h"
#include "sysfns/avu.h"

namespace {

const char SOURCE[] = "json";
const int MAX_INDENT = 40;
const int NC_HIDDEN = 14;

enum Line : int32_t {
    LINE_OUTPUT = 30, LINE_CONVERT = 31, LINE_CIRCULAR = 32, LINE_STRICT = 33, LINE_MATRIX = 34,
    LINE_ROW = 35,
};

bool is_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }
Word *top() { return ws_ptr(reg_ctx.frame_list); }

Word counted(Word v) {
    ws_add_ref(v);
    return v;
}

locale_t c_locale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

struct Writer {
    JsonWriter w;
    JsonSink sink;
    int form;
    Word open;  // JsonFrames of this write on the frame list
};

void put(Writer &wr, char32_t c) {
    if (wr.sink.put(wr.sink.context, c)) err_raise(EN_LIMIT, JD_OUTPUT, 0, SOURCE, LINE_OUTPUT);
}
void put_ascii(Writer &wr, const char *s) {
    while (*s) put(wr, (unsigned char)*s++);
}

void line_break(Writer &wr, int depth) {
    if (!wr.w.line_break) return;
    put(wr, wr.w.line_break);
    int n = 2 * depth;
    if (n > MAX_INDENT) n = MAX_INDENT;
    for (int i = 0; i < n; i++) put(wr, ' ');
}

void put_escaped(Writer &wr, char32_t c) {
    if (c >= 32 && c != '"' && c != '\\') {
        put(wr, c);
        return;
    }
    put(wr, '\\');
    switch (c) {
    case 8: put(wr, 'b'); return;
    case 9: put(wr, 't'); return;
    case 10: put(wr, 'n'); return;
    case 12: put(wr, 'f'); return;
    case 13: put(wr, 'r'); return;
    case '"': case '\\': put(wr, c); return;
    default: {
        char buf[8];
        snprintf(buf, sizeof buf, "u%04X", (unsigned)c);
        put_ascii(wr, buf);
    }
    }
}

// The characters of the simple character array in *slot (a root), escaped, with or without
// quotes.
void put_chars(Writer &wr, Word *slot, bool quoted) {
    if (quoted) put(wr, '"');
    Word n = ws_array_count(ws_ptr(*slot));
    for (Word i = 0; i < n; i++) put_escaped(wr, json_char_at(ws_ptr(*slot), i));
    if (quoted) put(wr, '"');
}

void put_double(Writer &wr, double x) {
    char buf[32];
    locale_t old = uselocale(c_locale());
    snprintf(buf, sizeof buf, "%.16g", x);
    uselocale(old);
    put_ascii(wr, buf);
}

bool is_char_type(int t) { return ElementTypeInfoTable[t].flags & ETF_CHAR; }
bool is_numeric_type(int t) { return ElementTypeInfoTable[t].flags & ETF_NUMERIC; }

// Item i of the simple numeric array in *slot as a double (a complex or decimal item through
// the conversion rules).
double number_at(Word *slot, Word i) {
    Word *p = ws_ptr(*slot);
    int t = ws_elem_type(p);
    if (t >= ET_BOOL && t <= ET_DOUBLE) return pk_item_as_double(p, i, 0);
    if (t == ET_INT64) return (double)reinterpret_cast<int64_t *>(ws_array_data(p))[i];
    LocalRoot item;
    roots_link(&item);
    pk_item_scalar(&item.value, ws_ptr(*slot), i);
    Accessor acc;
    acc_open_as_detail(&acc, &item.value, ET_DOUBLE, 0);
    double x;
    memcpy(&x, acc.item, sizeof x);
    roots_unlink(&item);
    slot_release(&item.value);
    return x;
}

// ---- Classes of values ----

enum ValueClass { VC_NULL, VC_NUMBER, VC_STRING, VC_TRUE, VC_FALSE, VC_LITERAL, VC_LIST,
                  VC_ARRAY, VC_OBJECT, VC_OTHER };

bool simple_chars(Word v) {
    if (!is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) <= 1 && is_char_type(ws_elem_type(p));
}

ValueClass classify(Writer &wr, Word v) {
    if (is_block(v) && arrays_match(v, wr.w.reps[2].value)) return VC_NULL;
    if (!is_block(v)) return VC_OTHER;
    Word *p = ws_ptr(v);
    int k = ws_kind(p);
    if (k == BK_SIMPLE) {
        int t = ws_elem_type(p);
        if (ws_rank(p) > 1) return VC_OTHER;
        if (is_char_type(t)) return VC_STRING;
        if (!is_numeric_type(t)) return VC_OTHER;
        return ws_rank(p) == 0 ? VC_NUMBER : VC_LIST;
    }
    if (k == BK_NESTED) {
        if (ws_rank(p) == 1) return VC_ARRAY;
        if (ws_rank(p) == 0 && simple_chars(ws_array_data(p)[0])) {
            if (arrays_match(v, wr.w.reps[0].value)) return VC_TRUE;
            if (arrays_match(v, wr.w.reps[1].value)) return VC_FALSE;
            return VC_LITERAL;
        }
        return VC_OTHER;
    }
    if (ns_space_of(v) && !ns_flag_bit8(v)) return VC_OBJECT;
    return VC_OTHER;
}

// ---- The item path of a failing value ----

void append_name(std::u16string &out, Word *e) {
    if (sym_name_wide(e)) {
        for (const char16_t *s = static_cast<const char16_t *>(sym_name(e)); *s; s++) out += *s;
    } else {
        for (const unsigned char *s = static_cast<const unsigned char *>(sym_name(e)); *s; s++)
            out += (char16_t)*s;
    }
}

std::u16string item_path(Writer &wr) {
    std::vector<Word *> frames;
    Word *f = top();
    for (Word i = 0; i < wr.open; i++, f = ws_ptr(f[3])) frames.push_back(f);
    std::u16string out;
    for (size_t i = frames.size(); i-- > 0;) {
        Word *g = frames[i];
        if (g[JFW_KIND] == '[') {
            out += u'[';
            for (char c : std::to_string((long long)g[JFW_COUNT] - 1 + wr.w.origin)) out += (char16_t)c;
            out += u']';
        } else if (is_block(g[JFW_NAME])) {
            out += u'.';
            append_name(out, ws_ptr(g[JFW_NAME]));
        }
    }
    if (!out.empty() && out[0] == u'.') out.erase(0, 1);
    return out;
}

[[noreturn]] void fail_convert(Writer &wr) {
    std::u16string what = u"The right argument";
    if (wr.open) what = u"Item " + item_path(wr) + u" of the right argument";
    err_raise(EN_DOMAIN, JD_NOT_CONVERTIBLE, 0, SOURCE, LINE_CONVERT, what.c_str(), wr.w.origin);
}

// ---- The value writer ----

// Opens a container: its frame holds v (counted).
void open_frame(Writer &wr, Word *slot, int kind) {
    frame_push(JSON_FRAME_SUBTYPE, 4, 2);
    top()[JFW_CONTAINER] = counted(*slot);
    top()[JFW_KIND] = kind;
    wr.open++;
    put(wr, kind);
    wr.w.depth++;
    wr.w.first = 1;
}

void check_circular(Writer &wr, Word v) {
    Word *space = ns_space_of(v);
    Word *f = top();
    for (Word i = 0; i < wr.open; i++, f = ws_ptr(f[3]))
        if (f[JFW_KIND] == '{' && ns_space_of(f[JFW_CONTAINER]) == space)
            err_raise(EN_DOMAIN, JD_CIRCULAR, 0, SOURCE, LINE_CIRCULAR);
}

// Writes the value in *slot (a root); containers are opened and left for the loop.
void write_value(Writer &wr, Word *slot) {
    ValueClass vc = classify(wr, *slot);
    switch (vc) {
    case VC_NULL: put_ascii(wr, "null"); return;
    case VC_TRUE: put_ascii(wr, "true"); return;
    case VC_FALSE: put_ascii(wr, "false"); return;
    case VC_NUMBER: put_double(wr, number_at(slot, 0)); return;
    case VC_STRING: put_chars(wr, slot, true); return;
    case VC_LITERAL: {
        LocalRoot item;
        roots_link(&item, counted(ws_array_data(ws_ptr(*slot))[0]));
        put_chars(wr, &item.value, false);
        roots_unlink(&item);
        slot_release(&item.value);
        return;
    }
    case VC_LIST: {
        put(wr, '[');
        wr.w.depth++;
        Word n = ws_array_count(ws_ptr(*slot));
        for (Word i = 0; i < n; i++) {
            if (i) put(wr, ',');
            line_break(wr, wr.w.depth);
            put_double(wr, number_at(slot, i));
        }
        wr.w.depth--;
        line_break(wr, wr.w.depth);
        put(wr, ']');
        return;
    }
    case VC_ARRAY: open_frame(wr, slot, '['); return;
    case VC_OBJECT:
        check_circular(wr, *slot);
        open_frame(wr, slot, '{');
        return;
    case VC_OTHER:
        if (wr.w.strict) fail_convert(wr);
        put(wr, '*');
        return;
    }
}

void separator(Writer &wr) {
    if (!wr.w.first) put(wr, ',');
    wr.w.first = 0;
    line_break(wr, wr.w.depth);
}

void close_frame(Writer &wr) {
    int kind = (int)top()[JFW_KIND];
    frame_pop();
    wr.open--;
    wr.w.depth--;
    line_break(wr, wr.w.depth);
    put(wr, kind == '[' ? ']' : '}');
    wr.w.first = 0;
}

// The next member of the namespace on top that has a value: its entry (uncounted), or null.
Word *next_member() {
    Word *space = ns_space_of(top()[JFW_CONTAINER]);
    if (!space || !is_block(space[NS_TABLE])) return nullptr;
    Word *root = ws_ptr(space[NS_TABLE]);
    Word *e = is_block(top()[JFW_NAME]) ? ws_ptr(top()[JFW_NAME]) : nullptr;
    for (;;) {
        e = symtab_next(root, e);
        if (!e) return nullptr;
        int c = sym_class(e);
        if (c == NC_UNDEFINED || c == NC_HIDDEN || !is_block(e[SYM_VALUE])) continue;
        if (c == NC_ALIAS) continue;
        return e;
    }
}

void write_name(Writer &wr, Word *e) {
    std::u16string name;
    append_name(name, e);
    LocalRoot text;
    roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
    Word *j = json_name_from_apl(&text.value);
    slot_release(&text.value);
    text.value = ws_word(j);
    put_chars(wr, &text.value, true);
    roots_unlink(&text);
    slot_release(&text.value);
    put(wr, ':');
    if (wr.w.line_break) put(wr, ' ');
}

void write_values(Writer &wr, Word *value) {
    LocalRoot item;
    roots_link(&item, counted(*value));
    write_value(wr, &item.value);
    while (wr.open) {
        Word *f = top();
        if (f[JFW_KIND] == '[') {
            Word *a = ws_ptr(f[JFW_CONTAINER]);
            Word i = f[JFW_COUNT];
            if (i >= ws_array_count(a)) {
                close_frame(wr);
                continue;
            }
            f[JFW_COUNT] = i + 1;
            Word old = item.value;
            item.value = counted(ws_array_data(a)[i]);
            slot_release(&old);
        } else {
            Word *e = next_member();
            if (!e) {
                close_frame(wr);
                continue;
            }
            Word was = top()[JFW_NAME];
            top()[JFW_NAME] = counted(ws_word(e));
            slot_release(&was);
            Word old = item.value;
            item.value = counted(e[SYM_VALUE]);
            slot_release(&old);
        }
        Word *p = is_block(item.value) ? ws_ptr(item.value) : nullptr;
        if (p && ws_kind(p) == BK_INDIRECT && !ns_space_of(item.value)) fsup_resolve(&item.value, 0, 0);
        separator(wr);
        if (top()[JFW_KIND] == '{') write_name(wr, ws_ptr(top()[JFW_NAME]));
        write_value(wr, &item.value);
    }
    roots_unlink(&item);
    slot_release(&item.value);
}

// ---- The matrix writer (forms 1 and 2) ----

// Frames of the matrix writer: word 5 the matrix of the level (form 2), word 7 the bracket,
// word 8 the container row's depth (form 1) or the next row (form 2). Form 2 keeps a level of
// bracket 0 for the top-level matrix.

// " in row …": form 1 the row; form 2 the rows of every level from the outermost down.
std::u16string row_suffix(Writer &wr, Word row) {
    std::vector<Word> rows;
    if (wr.form == JF_MATRIX) {
        rows.push_back(row);
    } else {
        Word *f = top();
        for (Word i = 0; i < wr.open; i++, f = ws_ptr(f[3])) rows.insert(rows.begin(), f[JFW_COUNT] - 1);
    }
    if (rows.empty()) return u"";
    std::string text = " in row ";
    if (rows.size() > 31) {
        text += std::to_string((long long)(rows.back() + wr.w.origin)) + " at depth " +
                std::to_string((unsigned long long)rows.size());
    } else {
        for (size_t i = 0; i < rows.size(); i++) {
            if (i) text += ',';
            text += std::to_string((long long)(rows[i] + wr.w.origin));
        }
    }
    return std::u16string(text.begin(), text.end());
}

[[noreturn]] void fail_row(Writer &wr, uint32_t number, int32_t detail, Word row) {
    std::u16string suffix = row_suffix(wr, row);
    err_raise(number, detail, 0, SOURCE, LINE_ROW, suffix.c_str());
}

// The checks of a whole matrix or sub-matrix (the row path only in form 2).
[[noreturn]] void fail_matrix(Writer &wr, uint32_t number) {
    std::u16string suffix = wr.form == JF_MATRIX ? u"" : row_suffix(wr, 0);
    err_raise(number, JD_MATRIX, 0, SOURCE, LINE_MATRIX, suffix.c_str());
}

void check_matrix(Writer &wr, Word v) {
    int columns = wr.form == JF_MATRIX ? 4 : 3;
    Word *p = is_block(v) ? ws_ptr(v) : nullptr;
    bool array = p && (ws_kind(p) == BK_SIMPLE || ws_kind(p) == BK_NESTED);
    if (!array || ws_rank(p) != 2) fail_matrix(wr, array ? EN_RANK : EN_DOMAIN);
    if (ws_kind(p) != BK_NESTED) fail_matrix(wr, EN_DOMAIN);
    if (p[4] != columns) fail_matrix(wr, EN_LENGTH);
}

// An integer scalar cell, or -1.
int64_t cell_int(Word v) {
    Word *p = is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0 || !is_numeric_type(ws_elem_type(p)))
        return -1;
    int t = ws_elem_type(p);
    if (t == ET_INT64) return *reinterpret_cast<int64_t *>(ws_array_data(p));
    if (t < ET_BOOL || t > ET_DOUBLE) return -1;
    double x = pk_item_as_double(p, 0, -1);
    return x >= 0 && x == (double)(int64_t)x ? (int64_t)x : -1;
}

Word cell(Word matrix, Word row, int column) {
    Word *p = ws_ptr(matrix);
    return ws_array_data(p)[row * p[4] + column];
}

void close_to(Writer &wr, int64_t depth) {
    while (wr.open && top()[JFW_COUNT] >= depth) {
        int kind = (int)top()[JFW_KIND];
        line_break(wr, (int)top()[JFW_COUNT]);
        put(wr, kind == '[' ? ']' : '}');
        frame_pop();
        wr.open--;
        wr.w.first = 0;
    }
}

// Writes the name, the value and (for a container) the opening bracket of one row; answers the
// bracket of a container row, else 0. slot: a root holding the matrix.
int write_row(Writer &wr, Word *slot, Word row, int in_object) {
    int c0 = wr.form == JF_MATRIX ? 1 : 0;
    LocalRoot hold;
    roots_link(&hold, counted(cell(*slot, row, c0)));
    if (in_object) {
        if (!simple_chars(hold.value)) fail_row(wr, EN_DOMAIN, JD_NAME, row);
        Word *j = json_name_from_apl(&hold.value);
        slot_release(&hold.value);
        hold.value = ws_word(j);
        put_chars(wr, &hold.value, true);
        put(wr, ':');
        if (wr.w.line_break) put(wr, ' ');
    } else if (!simple_chars(hold.value) || ws_array_count(ws_ptr(hold.value)) != 0 ||
               ws_rank(ws_ptr(hold.value)) != 1) {
        fail_row(wr, EN_DOMAIN, JD_NAME_UNEXPECTED, row);
    }
    int64_t type = cell_int(cell(*slot, row, c0 + 2));
    if (type < 0) fail_row(wr, EN_DOMAIN, JD_TYPE_INT, row);
    if (type < JT_OBJECT || type > JT_LITERAL) fail_row(wr, EN_DOMAIN, JD_TYPE, row);
    Word old = hold.value;
    hold.value = counted(cell(*slot, row, c0 + 1));
    slot_release(&old);
    Word v = hold.value;
    Word *p = is_block(v) ? ws_ptr(v) : nullptr;
    bool simple = p && ws_kind(p) == BK_SIMPLE;
    int bracket = 0;
    bool fits = true;
    switch (type) {
    case JT_OBJECT:
    case JT_ARRAY:
        bracket = type == JT_OBJECT ? '{' : '[';
        if (wr.form == JF_MATRIX) fits = p && (ws_kind(p) == BK_SIMPLE || ws_kind(p) == BK_NESTED) &&
                                         ws_array_count(p) == 0;
        else check_matrix(wr, v);
        break;
    case JT_NUMBER:
        fits = simple && ws_rank(p) == 0 && is_numeric_type(ws_elem_type(p));
        if (fits) put_double(wr, number_at(&hold.value, 0));
        break;
    case JT_STRING:
        fits = simple_chars(v);
        if (fits) put_chars(wr, &hold.value, true);
        break;
    case JT_NULL:
        fits = is_block(v) && arrays_match(v, wr.w.reps[2].value);
        if (fits) put_ascii(wr, "null");
        break;
    case JT_BOOL: {
        bool t = is_block(v) && arrays_match(v, wr.w.reps[0].value);
        bool f = !t && is_block(v) && arrays_match(v, wr.w.reps[1].value);
        fits = t || f;
        if (fits) put_ascii(wr, t ? "true" : "false");
        break;
    }
    default:
        fits = p && ws_kind(p) == BK_NESTED && ws_rank(p) == 0 && simple_chars(ws_array_data(p)[0]);
        if (fits) {
            Word item = counted(ws_array_data(p)[0]);
            slot_release(&hold.value);
            hold.value = item;
            put_chars(wr, &hold.value, false);
        }
        break;
    }
    if (!fits) fail_row(wr, EN_DOMAIN, JD_TYPE_MISMATCH, row);
    if (bracket) put(wr, bracket);
    roots_unlink(&hold);
    slot_release(&hold.value);
    return bracket;
}

void write_rows(Writer &wr, Word *value) {
    Word rows = ws_ptr(*value)[3];
    int64_t previous = -1;
    bool after_container = false;
    for (Word i = 0; i < rows; i++) {
        int64_t depth = cell_int(cell(*value, i, 0));
        if (depth < 0) fail_row(wr, EN_DOMAIN, JD_LEVEL, i);
        if (i == 0 && depth != 0) fail_row(wr, EN_DOMAIN, JD_LEVEL_ZERO, i);
        if (i > 0 && depth == 0) fail_row(wr, EN_DOMAIN, JD_LEVEL_NONZERO, i);
        if (i > 0 && depth > previous + 1) fail_row(wr, EN_DOMAIN, JD_LEVEL_STEP, i);
        close_to(wr, depth);
        if (i > 0 && depth > previous && !after_container) fail_row(wr, EN_DOMAIN, JD_LEVEL_INCREMENT, i);
        int in_object = wr.open && top()[JFW_KIND] == '{';
        if (wr.open) {
            if (!wr.w.first) put(wr, ',');
            wr.w.first = 0;
            line_break(wr, (int)depth);
        }
        int bracket = write_row(wr, value, i, in_object);
        if (bracket) {
            frame_push(JSON_FRAME_SUBTYPE, 4, 2);
            top()[JFW_KIND] = bracket;
            top()[JFW_COUNT] = depth;
            wr.open++;
            wr.w.first = 1;
        }
        previous = depth;
        after_container = bracket != 0;
    }
    close_to(wr, 0);
}

void write_tree(Writer &wr, Word *value) {
    frame_push(JSON_FRAME_SUBTYPE, 4, 2);
    top()[JFW_CONTAINER] = counted(*value);
    wr.open++;
    LocalRoot level;
    roots_link(&level);
    while (wr.open) {
        Word *f = top();
        Word i = f[JFW_COUNT];
        int kind = (int)f[JFW_KIND];
        if (i >= ws_ptr(f[JFW_CONTAINER])[3]) {
            frame_pop();
            wr.open--;
            if (kind) {
                wr.w.depth--;
                line_break(wr, wr.w.depth);
                put(wr, kind == '[' ? ']' : '}');
                wr.w.first = 0;
            }
            continue;
        }
        f[JFW_COUNT] = i + 1;
        if (kind) {
            if (!wr.w.first) put(wr, ',');
            wr.w.first = 0;
            line_break(wr, wr.w.depth);
        }
        slot_release(&level.value);
        level.value = counted(top()[JFW_CONTAINER]);
        int bracket = write_row(wr, &level.value, i, kind == '{');
        if (bracket) {
            frame_push(JSON_FRAME_SUBTYPE, 4, 2);
            top()[JFW_CONTAINER] = counted(cell(level.value, i, 1));
            top()[JFW_KIND] = bracket;
            wr.open++;
            wr.w.depth++;
            wr.w.first = 1;
        }
    }
    roots_unlink(&level);
    slot_release(&level.value);
}

void write_matrix(Writer &wr, Word *value) {
    if (!wr.w.strict) err_raise(EN_DOMAIN, JD_STRICT, 0, SOURCE, LINE_STRICT);
    check_matrix(wr, *value);
    if (wr.form == JF_MATRIX) write_rows(wr, value);
    else write_tree(wr, value);
}

}  // namespace

void json_write(int form, Word *value, Word null, int formatted, int strict, JsonPutFn put_fn,
                void *context) {
    Writer wr{};
    wr.sink = {put_fn, context};
    wr.form = form;
    wr.w.strict = strict;
    wr.w.origin = quad_io();
    wr.w.line_break = formatted ? (char32_t)avu_code_at(3) : 0;
    LocalRoot reps[3];
    for (LocalRoot &r : reps) roots_link(&r);
    wr.w.reps = reps;
    reps[0].value = ws_word(json_make_true());
    reps[1].value = ws_word(json_make_false());
    reps[2].value = null ? counted(null) : ws_word(json_make_null());
    if (form == JF_NAMESPACES) write_values(wr, value);
    else write_matrix(wr, value);
    for (int i = 2; i >= 0; i--) roots_unlink(&reps[i]);
    for (LocalRoot &r : reps) slot_release(&r.value);
}
