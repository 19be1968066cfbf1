// The JSON reader and the member-name mangling (see json.h).
//
// One loop reads values: a scalar value (string, number, literal, empty container) completes at
// once; an opening bracket pushes a JsonFrame and goes round for the first item. After a value
// the containers on top of the frame list take it in turn, and either ask for another value or
// close. The value being passed up lives in a local root; form 0 builds arrays and namespaces
// in the frames, forms 1 and 2 collect rows (4-item vectors: depth, name, value, type) in a
// nested vector of their own.
//
// Routines: json_read (iterative: containers are JsonFrames, objects in form 0 SpaceFrames with a
// namespace under #; forms 1 and 2 collect rows and build the four-column matrix or the tree of
// three-column matrices), the offset suffix of its errors, numbers through strtod_l in the "C"
// locale, \u escapes with surrogate pairs, json_name_to_apl and json_name_from_apl, json_make_true,
// json_make_false, json_make_null.
#include "core/parseint.h"
#include "interchange/json.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "core/tokens/scan.h"
#include "err.h"
#include "interchange/json_internal.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"

namespace {

const char JSON_READ_SOURCE[] = "json";
const char16_t OBJECT_NAME[] = u"[JSON object]";
const int NUMBER_BUFFER = 1024;
const Word FIRST_ROOM = 32;
const Word NAME_CACHE = 8;

enum JsonReadLine : int32_t {
    LINE_END = 10, LINE_AFTER = 11, LINE_CHARACTER = 12, LINE_LITERAL = 13, LINE_NUMBER = 14,
    JSON_READ_LINE_RANGE = 15, LINE_STRING = 16, JSON_READ_LINE_HEX = 17, LINE_UTF16 = 18, LINE_ARRAY = 19,
    LINE_OBJECT = 20, LINE_NAME = 21,
};

bool top_is_json() {
    Word *f = pi_top_frame();
    return f && (f[2] & 0xFFFF) == JSON_FRAME_TYPE;
}

struct Reader {
    JsonCharSource src;
    int form;
    int keep_wide;
    int depth;
    Word rows_used;
    LocalRoot reps[3];  // true, false, null
    LocalRoot rows;     // forms 1 and 2: the rows so far
    LocalRoot value;    // the value just read (forms 1 and 2: its row)
    LocalRoot text;     // the string being read
    LocalRoot names;    // form 0: the member names kept (member_name), a vector of NAME_CACHE
    int names_next;     // the slot of names the next name made takes
};

// ---- Characters ----

__attribute__((noinline)) void refill(JsonCharSource &s) {
    s.before += s.length;
    s.next = 0;
    s.length = s.fill(s.context, s.buf, JSON_SOURCE_ROOM);
    if (s.length == 0) s.ended = 1;
}
// Every character is looked at through these, several times over: inline, with the refill of
// the buffer out of line.
inline __attribute__((always_inline)) char32_t peek(Reader &r) {
    JsonCharSource &s = r.src;
    if (s.next == s.length && !s.ended) refill(s);
    s.held = 1;
    return s.ended ? 0 : s.buf[s.next];
}
inline __attribute__((always_inline)) bool at_end(Reader &r) {
    peek(r);
    return r.src.ended != 0;
}
inline __attribute__((always_inline)) void consume(Reader &r) {
    if (!r.src.ended) r.src.next++;
    r.src.held = 0;
}

// Characters read so far: those taken, and the one looked at.
uint64_t chars_read(const JsonCharSource &s) {
    return s.before + s.next + (s.held && !s.ended ? 1 : 0);
}

bool json_read_is_space(char32_t c) { return c == 32 || c == 9 || c == 10 || c == 13; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Reads the buffer directly: between tokens is where most calls find nothing to skip. Ends as a
// peek would, the character after the spaces looked at.
void skip_space(Reader &r) {
    JsonCharSource &s = r.src;
    for (;;) {
        while (s.next < s.length && json_read_is_space(s.buf[s.next])) s.next++;
        if (s.next < s.length || s.ended) break;
        refill(s);
    }
    s.held = 1;
}

[[noreturn]] void json_read_fail(Reader &r, int32_t detail, int32_t line) {
    if (detail == JD_END_UNEXPECTED) err_raise(EN_DOMAIN, detail, 0, JSON_READ_SOURCE, line);
    char16_t suffix[80];
    json_offset_suffix(suffix, chars_read(r.src));
    err_raise(EN_DOMAIN, detail, 0, JSON_READ_SOURCE, line, (const char16_t *)suffix);
}

void put_value(Reader &r, Word v) {
    Word old = r.value.value;
    r.value.value = v;
    slot_release(&old);
}

// ---- Rows (forms 1 and 2) ----

// A row at the current depth with the empty name; it becomes the value just read. v counted.
void add_row(Reader &r, Word v, int type) {
    LocalRoot hold;
    roots_link(&hold, v);
    if (r.rows_used == ws_ptr(r.rows.value)[3]) pk_extend_vector(&r.rows.value, r.rows_used);
    Word *row = ws_alloc_array(ET_POINTER, 1, 4);
    Word *d = ws_array_data(row);
    d[2] = hold.value;
    hold.value = 0;
    roots_unlink(&hold);
    ws_array_data(ws_ptr(r.rows.value))[r.rows_used++] = ws_word(row);
    ws_add_ref(ws_word(row));
    put_value(r, ws_word(row));
    Word depth = ws_word(pk_int_scalar(r.depth));
    ws_array_data(ws_ptr(r.value.value))[0] = depth;
    Word code = ws_word(pk_int_scalar(type));
    d = ws_array_data(ws_ptr(r.value.value));
    d[1] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    d[3] = code;
}

Word empty_numeric() { return ws_counted(reg_ctx.shared_scalars[2]); }

// ---- Scalars ----

void read_literal(Reader &r, const char *word, int rep) {
    for (const char *p = word; *p; p++) {
        if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_LITERAL);
        if (peek(r) != (char32_t)*p) json_read_fail(r, JD_CHARACTER, LINE_LITERAL);
        consume(r);
    }
    Word v = ws_counted(r.reps[rep].value);
    if (r.form == JF_NAMESPACES) put_value(r, v);
    else add_row(r, v, rep == 2 ? JT_NULL : JT_BOOL);
}

locale_t json_read_c_locale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

// A number of at most 19 digits whose digits make an integer below 2^53 and whose power of ten
// is within 22 of 0: both exact as doubles, so one multiplication or division rounds as
// strtod does (its fast path). *x gets it; false for any other number.
bool exact_number(const char *s, double *x) {
    static const double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = *s == '-';
    s += negative;
    uint64_t m = 0;
    int digits = 0, scale = 0;
    for (; is_digit((unsigned char)*s); s++, digits++) m = m * 10 + (uint64_t)(*s - '0');
    if (*s == '.')
        for (s++; is_digit((unsigned char)*s); s++, digits++, scale--) m = m * 10 + (uint64_t)(*s - '0');
    if (digits > 19 || m >= (uint64_t)1 << 53) return false;
    if (*s == 'E') {
        s++;
        bool down = *s == '-';
        s += *s == '-' || *s == '+';
        int e = 0;
        for (; is_digit((unsigned char)*s); s++)
            if ((e = e * 10 + (*s - '0')) > 1000) return false;
        scale += down ? -e : e;
    }
    if (*s || scale < -22 || scale > 22) return false;
    double v = (double)m;
    v = scale < 0 ? v / POWERS[-scale] : v * POWERS[scale];
    *x = negative ? -v : v;
    return true;
}

void json_read_read_number(Reader &r) {
    char buf[NUMBER_BUFFER];
    int n = 0;
    auto add = [&](char c) {
        if (n == NUMBER_BUFFER - 1) json_read_fail(r, JD_NUMBER, LINE_NUMBER);
        buf[n++] = c;
        consume(r);
    };
    auto digits = [&] {
        if (!is_digit(peek(r))) json_read_fail(r, JD_NUMBER, LINE_NUMBER);
        while (is_digit(peek(r))) add((char)peek(r));
    };
    if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_NUMBER);
    if (peek(r) == '-') {
        add('-');
        if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_NUMBER);
        if (!is_digit(peek(r))) json_read_fail(r, JD_NUMBER, LINE_NUMBER);
    } else if (!is_digit(peek(r))) {
        json_read_fail(r, JD_CHARACTER, LINE_CHARACTER);
    }
    if (peek(r) == '0') {
        add('0');
        if (is_digit(peek(r))) json_read_fail(r, JD_NUMBER, LINE_NUMBER);
    } else {
        digits();
    }
    if (peek(r) == '.') {
        add('.');
        digits();
    }
    if (peek(r) == 'e' || peek(r) == 'E') {
        add('E');
        if (peek(r) == '+' || peek(r) == '-') add((char)peek(r));
        digits();
    }
    buf[n] = 0;
    double x;
    if (!exact_number(buf, &x)) {
        errno = 0;
        x = strtod_l(buf, nullptr, json_read_c_locale());
        if (errno == ERANGE || !std::isfinite(x)) json_read_fail(r, JD_RANGE, JSON_READ_LINE_RANGE);
    }
    Word *s = pk_float_scalar(x);
    pk_squeeze(s);
    if (r.form == JF_NAMESPACES) put_value(r, ws_word(s));
    else add_row(r, ws_word(s), JT_NUMBER);
}

int json_read_hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return (int)(c - '0');
    if (c >= 'a' && c <= 'f') return (int)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (int)(c - 'A' + 10);
    return -1;
}

uint32_t read_hex4(Reader &r) {
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) {
        if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_STRING);
        int h = json_read_hex_value(peek(r));
        if (h < 0) json_read_fail(r, JD_HEX, JSON_READ_LINE_HEX);
        consume(r);
        u = u * 16 + (uint32_t)h;
    }
    return u;
}

// The characters of the string being read, kept from string to string so that a string costs
// one allocation, its value's (an error leaves them for the next string to clear).
std::vector<char32_t> &string_chars() {
    static thread_local std::vector<char32_t> chars;
    return chars;
}

// A string's characters: in the source's buffer, or in string_chars.
struct StringChars {
    const char32_t *data;
    Word count;
    char32_t widest;
};

// The end of the plain characters from the buffer's next one: up to the next quote, escape or
// control character, or the end of the buffer; widest takes in theirs.
size_t plain_run(const JsonCharSource &s, char32_t &widest) {
    size_t to = s.next;
    while (to < s.length) {
        char32_t c = s.buf[to];
        if (c < 32 || c == '"' || c == '\\') break;
        if (c > widest) widest = c;
        to++;
    }
    return to;
}

// Reads a string (the opening quote held); answers its characters, good until the next read.
StringChars read_string_chars(Reader &r) {
    consume(r);
    char32_t widest = 0;
    JsonCharSource &s = r.src;
    // Most strings are plain characters that the buffer holds to their closing quote: they are
    // given where they lie. The others are copied into string_chars from their start.
    size_t from = s.next, to = plain_run(s, widest);
    if (to < s.length && s.buf[to] == '"') {
        s.next = to + 1;
        s.held = 0;
        return {s.buf + from, (Word)(to - from), widest};
    }
    widest = 0;
    std::vector<char32_t> &chars = string_chars();
    chars.clear();
    for (;;) {
        // A run of plain characters goes in at once; the others go one by one as below.
        from = s.next;
        to = plain_run(s, widest);
        if (to > from) {
            chars.insert(chars.end(), s.buf + from, s.buf + to);
            s.next = to;
            s.held = 0;
        }
        if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_STRING);
        char32_t c = peek(r);
        if (c < 32) json_read_fail(r, JD_STRING, LINE_STRING);
        consume(r);
        if (c == '"') break;
        if (c == '\\') {
            if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_STRING);
            char32_t e = peek(r);
            switch (e) {
            case '"': case '\\': case '/': c = e; break;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            case 'u': break;
            default: json_read_fail(r, JD_STRING, LINE_STRING);
            }
            consume(r);
            if (e == 'u') {
                uint32_t u = read_hex4(r);
                if (u >= 0xDC00 && u <= 0xDFFF) json_read_fail(r, JD_UTF16, LINE_UTF16);
                if (u >= 0xD800 && u <= 0xDBFF) {
                    if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_UTF16);
                    if (peek(r) != '\\') json_read_fail(r, JD_UTF16, LINE_UTF16);
                    consume(r);
                    if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_UTF16);
                    if (peek(r) != 'u') json_read_fail(r, JD_UTF16, LINE_UTF16);
                    consume(r);
                    uint32_t low = read_hex4(r);
                    if (low < 0xDC00 || low > 0xDFFF) json_read_fail(r, JD_UTF16, LINE_UTF16);
                    u = 0x10000 + (u - 0xD800) * 1024 + (low - 0xDC00);
                }
                c = u;
            }
        }
        if (c > widest) widest = c;
        chars.push_back(c);
    }
    return {chars.data(), (Word)chars.size(), widest};
}

// The characters n at s as a new vector: 32-bit when keep-wide, else squeezed.
Word *chars_value(const char32_t *s, Word n, char32_t widest, int keep_wide) {
    Word *v = json_chars_vector(keep_wide ? 0x10000 : widest, n);
    json_chars_put(v, 0, s, n);
    if (keep_wide) v[2] &= ~TF_SQUEEZED;
    return v;
}

// Reads a string (the opening quote held) into r.text, 32-bit or (unless keep-wide) squeezed.
void read_string(Reader &r) {
    StringChars chars = read_string_chars(r);
    slot_release(&r.text.value);
    r.text.value = ws_word(chars_value(chars.data, chars.count, chars.widest, r.keep_wide));
}

Word take_text(Reader &r) {
    Word v = r.text.value;
    r.text.value = 0;
    return v;
}

// ---- Containers ----

Word *push_json_frame(int kind, Word container) {
    LocalRoot hold;
    roots_link(&hold, container);
    Word *f = frame_push(JSON_FRAME_SUBTYPE, 4, 2);
    f[JFW_CONTAINER] = hold.value;
    hold.value = 0;
    roots_unlink(&hold);
    f[JFW_KIND] = kind;
    return f;
}

// The APL name of a member of n characters, counted. The objects of a text mostly have the same
// members: the last NAME_CACHE names made that need no mangling are kept and given again.
Word member_name(Reader &r, const char32_t *chars, Word n) {
    if (!r.names.value) r.names.value = ws_word(ws_alloc_array(ET_POINTER, 1, NAME_CACHE));
    const Word *kept = ws_array_data(ws_ptr(r.names.value));
    for (Word i = 0; i < NAME_CACHE && kept[i]; i++) {
        Word *p = ws_ptr(kept[i]);
        // (a compaction may have squeezed a kept name: then it is passed over)
        if (ws_elem_type(p) == ET_CHAR32 && ws_array_count(p) == n &&
            memcmp(ws_array_data(p), chars, (size_t)n * 4) == 0)
            return ws_counted(kept[i]);
    }
    Word *v = json_chars_to_apl_name(chars, n);
    if (ws_elem_type(v) != ET_CHAR32 || ws_array_count(v) != n) return ws_word(v);  // mangled
    Word *slots = ws_array_data(ws_ptr(r.names.value));
    Word old = slots[r.names_next];
    slots[r.names_next] = ws_counted(ws_word(v));
    slot_release(&old);
    r.names_next = (r.names_next + 1) % NAME_CACHE;
    return ws_word(v);
}

// A member name and its colon; the value follows.
void read_member_name(Reader &r) {
    skip_space(r);
    if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_NAME);
    if (peek(r) != '"') json_read_fail(r, JD_STRING, LINE_NAME);
    if (r.form == JF_NAMESPACES) {
        StringChars chars = read_string_chars(r);
        slot_release(&r.text.value);
        r.text.value = member_name(r, chars.data, chars.count);
    } else {
        read_string(r);
    }
    Word name = take_text(r);
    Word old = pi_top_frame()[JFW_NAME];
    pi_top_frame()[JFW_NAME] = name;
    slot_release(&old);
    skip_space(r);
    if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_OBJECT);
    if (peek(r) != ':') json_read_fail(r, JD_OBJECT, LINE_OBJECT);
    consume(r);
}

// Opens an object; answers 1 when a member follows, 0 when it was empty (the value is then
// read).
int open_object(Reader &r) {
    consume(r);
    if (r.form == JF_NAMESPACES) {
        ns_push_frame();
        LocalRoot space;
        roots_link(&space, ws_word(ns_create(nullptr)));
        ns_set_current(space.value);
        Word *e = sym_lookup(OBJECT_NAME, 13, ET_CHAR16, sym_insert, 0);
        e[1]++;
        Word *rec = ws_ptr(space.value);
        Word old = rec[NS_NAME];
        rec[NS_NAME] = ws_word(e);
        slot_release(&old);
        put_value(r, ws_counted(rec[NS_OWN_REF]));
        slot_release(&space.value);
        roots_unlink(&space);
    } else {
        add_row(r, empty_numeric(), JT_OBJECT);
    }
    r.depth++;
    skip_space(r);
    if (!at_end(r) && peek(r) == '}') {
        consume(r);
        if (r.form == JF_NAMESPACES) ns_pop_frame();
        r.depth--;
        return 0;
    }
    push_json_frame('{', ws_counted(r.value.value));
    read_member_name(r);
    return 1;
}

// Opens an array; answers 1 when an item follows, 0 when it was empty.
int open_array(Reader &r) {
    consume(r);
    skip_space(r);
    if (!at_end(r) && peek(r) == ']') {
        consume(r);
        if (r.form == JF_NAMESPACES) put_value(r, empty_numeric());
        else add_row(r, empty_numeric(), JT_ARRAY);
        return 0;
    }
    if (r.form == JF_NAMESPACES) {
        push_json_frame('[', ws_word(ws_alloc_array(ET_POINTER, 1, FIRST_ROOM)));
    } else {
        add_row(r, empty_numeric(), JT_ARRAY);
        push_json_frame('[', ws_counted(r.value.value));
    }
    r.depth++;
    return 1;
}

// The value just read goes into the container on top.
void json_read_store_item(Reader &r) {
    if (r.form != JF_NAMESPACES) return;
    Word n = pi_top_frame()[JFW_COUNT];
    if (n == ws_ptr(pi_top_frame()[JFW_CONTAINER])[3]) {
        LocalRoot grown;
        roots_link(&grown, ws_word(ws_alloc_array(ET_POINTER, 1, 2 * n)));
        Word *old = ws_ptr(pi_top_frame()[JFW_CONTAINER]);
        memcpy(ws_array_data(ws_ptr(grown.value)), ws_array_data(old), (size_t)n * 8);
        memset(ws_array_data(old), 0, (size_t)n * 8);
        Word was = pi_top_frame()[JFW_CONTAINER];
        pi_top_frame()[JFW_CONTAINER] = grown.value;
        grown.value = 0;
        roots_unlink(&grown);
        slot_release(&was);
    }
    ws_array_data(ws_ptr(pi_top_frame()[JFW_CONTAINER]))[n] = r.value.value;
    r.value.value = 0;
    pi_top_frame()[JFW_COUNT] = n + 1;
}

void json_read_store_member(Reader &r) {
    Word *name = ws_ptr(pi_top_frame()[JFW_NAME]);
    if (r.form != JF_NAMESPACES) {
        Word *d = ws_array_data(ws_ptr(r.value.value));
        Word old = d[1];
        d[1] = ws_counted(ws_word(name));
        slot_release(&old);
        return;
    }
    Word *e = sym_lookup(ws_array_data(name), (size_t)ws_array_count(name), ws_elem_type(name),
                         sym_insert, ws_word(name));
    Word old = e[SYM_VALUE];
    e[SYM_VALUE] = r.value.value;
    r.value.value = 0;
    slot_release(&old);
    sym_set_class(e, is_ns_ref(e[SYM_VALUE]) ? NC_NAMESPACE : NC_VARIABLE);
}

// Pops the container on top (its name slot already emptied); the container becomes the value
// just read.
void close_container(Reader &r) {
    Word name = pi_top_frame()[JFW_NAME];
    pi_top_frame()[JFW_NAME] = 0;
    slot_release(&name);
    Word v = 0;
    frame_pop_value(&v);
    put_value(r, v);
    r.depth--;
}

void finish_array(Reader &r) {
    Word n = pi_top_frame()[JFW_COUNT];
    close_container(r);
    if (r.form != JF_NAMESPACES) return;
    vector_truncate(ws_ptr(r.value.value), n);
    pk_simplify(&r.value.value);
}

void finish_object(Reader &r) {
    close_container(r);
    if (r.form != JF_NAMESPACES) return;
    // The space stops being current while the value just read holds its reference.
    LocalRoot space;
    roots_link(&space, ws_counted(root_slot(RT_CURRENT_SPACE)));
    ns_pop_frame();
    roots_unlink(&space);
    ns_drop_held(&space.value, r.value.value);
}

// Reads one value with everything nested in it.
void json_read_read_value(Reader &r) {
    for (;;) {
        skip_space(r);
        char32_t c = peek(r);
        bool more = false;
        if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_END);
        switch (c) {
        case '"':
            read_string(r);
            if (r.form == JF_NAMESPACES) put_value(r, take_text(r));
            else add_row(r, take_text(r), JT_STRING);
            break;
        case '[': more = open_array(r) != 0; break;
        case '{': more = open_object(r) != 0; break;
        case 't': read_literal(r, "true", 0); break;
        case 'f': read_literal(r, "false", 1); break;
        case 'n': read_literal(r, "null", 2); break;
        default: json_read_read_number(r); break;
        }
        if (more) continue;
        // The value is complete: the containers on top take it.
        while (top_is_json()) {
            bool object = pi_top_frame()[JFW_KIND] == '{';
            if (object) json_read_store_member(r);
            else json_read_store_item(r);
            skip_space(r);
            if (at_end(r)) json_read_fail(r, JD_END_UNEXPECTED, LINE_END);
            char32_t d = peek(r);
            if (d == ',') {
                consume(r);
                if (object) read_member_name(r);
                more = true;
                break;
            }
            if (d == (object ? '}' : ']')) {
                consume(r);
                if (object) finish_object(r);
                else finish_array(r);
                continue;
            }
            json_read_fail(r, object ? JD_OBJECT : JD_ARRAY, object ? LINE_OBJECT : LINE_ARRAY);
        }
        if (!more) return;
    }
}

// ---- Results of forms 1 and 2 ----

Word json_read_row_cell(Word row, int i) { return ws_counted(ws_array_data(ws_ptr(row))[i]); }

// Rows first..last of the list (by index) as an n-by-k matrix of the columns from column c0.
Word rows_matrix(Reader &r, const Word *index, Word n, int c0) {
    int k = 4 - c0;
    Word *m = pk_alloc_matrix(ET_POINTER, n, k);
    if (n == 0) {
        // The prototype of an empty member matrix: ⍬.
        ws_array_data(m)[0] = empty_numeric();
        return ws_word(m);
    }
    LocalRoot hold;
    roots_link(&hold, ws_word(m));
    for (Word i = 0; i < n; i++) {
        Word row = ws_array_data(ws_ptr(r.rows.value))[index[i]];
        for (int j = 0; j < k; j++)
            ws_array_data(ws_ptr(hold.value))[i * k + j] = json_read_row_cell(row, c0 + j);
    }
    Word v = hold.value;
    roots_unlink(&hold);
    return v;
}

int64_t row_int(Word row, int i) { return pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(row))[i]), 0, 0); }

void matrix_result(Reader &r, Word *result) {
    std::vector<Word> all((size_t)r.rows_used);
    for (Word i = 0; i < r.rows_used; i++) all[(size_t)i] = i;
    Word m = rows_matrix(r, all.data(), r.rows_used, 0);
    slot_release(result);
    *result = m;
}

// The tree: one pass in document order with a stack of open containers; a container's direct
// members gather in members from the container's mark, and close into its member matrix.
void tree_result(Reader &r, Word *result) {
    std::vector<Word> members;
    struct Open {
        Word row;
        size_t mark;
        int64_t depth;
    };
    std::vector<Open> open;
    auto close_top = [&] {
        Open o = open.back();
        open.pop_back();
        Word m = rows_matrix(r, members.data() + o.mark, (Word)(members.size() - o.mark), 1);
        members.resize(o.mark);
        Word *d = ws_array_data(ws_ptr(ws_array_data(ws_ptr(r.rows.value))[o.row]));
        Word old = d[2];
        d[2] = m;
        slot_release(&old);
    };
    for (Word i = 0; i < r.rows_used; i++) {
        // Read both cells before closing: a close allocates and moves the rows.
        Word row = ws_array_data(ws_ptr(r.rows.value))[i];
        int64_t depth = row_int(row, 0);
        int64_t type = row_int(row, 3);
        while (!open.empty() && open.back().depth >= depth) close_top();
        members.push_back(i);
        if (type == JT_OBJECT || type == JT_ARRAY) open.push_back({i, members.size(), depth});
    }
    while (!open.empty()) close_top();
    Word m = rows_matrix(r, members.data(), (Word)members.size(), 1);
    slot_release(result);
    *result = m;
}

}  // namespace

void json_offset_suffix(char16_t *out, uint64_t count) {
    if (count == 0) {
        out[0] = 0;
        return;
    }
    char buf[64];
    snprintf(buf, sizeof buf, " at offset %llu (\x01IO=%d)", (unsigned long long)count, quad_io());
    int i = 0;
    for (; buf[i]; i++) out[i] = buf[i] == 1 ? u'⎕' : (char16_t)buf[i];
    out[i] = 0;
}

Word *json_make_string(const char *text) {
    Word n = (Word)strlen(text);
    Word *v = ws_alloc_array(ET_CHAR32, 1, n);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(v));
    for (Word i = 0; i < n; i++) d[i] = (unsigned char)text[i];
    return v;
}

static Word *make_enclosed(const char *text) {
    LocalRoot s;
    roots_link(&s, ws_word(json_make_string(text)));
    Word *e = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(e)[0] = s.value;
    roots_unlink(&s);
    return e;
}

Word *json_make_true() { return make_enclosed("true"); }
Word *json_make_false() { return make_enclosed("false"); }
Word *json_make_null() { return make_enclosed("null"); }

void json_make_reps(LocalRoot reps[3], Word null) {
    // The given null first: the other stand-ins' allocations can move it.
    reps[2].value = null ? ws_counted(null) : ws_word(json_make_null());
    reps[0].value = ws_word(json_make_true());
    reps[1].value = ws_word(json_make_false());
}

void json_read(int form, Word *result, Word null, int keep_wide, JsonFillFn fill, void *context) {
    Reader r{};
    r.src.fill = fill;
    r.src.context = context;
    r.form = form;
    r.keep_wide = keep_wide;
    for (LocalRoot &rep : r.reps) roots_link(&rep);
    roots_link(&r.rows);
    roots_link(&r.value);
    roots_link(&r.text);
    roots_link(&r.names);
    json_make_reps(r.reps, null);
    if (form != JF_NAMESPACES) r.rows.value = ws_word(ws_alloc_array(ET_POINTER, 1, FIRST_ROOM));
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    json_read_read_value(r);
    if (form == JF_MATRIX) matrix_result(r, &r.value.value);
    else if (form == JF_TREE) tree_result(r, &r.value.value);
    skip_space(r);
    if (!at_end(r)) json_read_fail(r, JD_END_EXPECTED, LINE_AFTER);
    ns_pop_frame();
    slot_release(result);
    *result = r.value.value;
    r.value.value = 0;
    roots_unlink(&r.names);
    roots_unlink(&r.text);
    roots_unlink(&r.value);
    roots_unlink(&r.rows);
    for (int i = 2; i >= 0; i--) roots_unlink(&r.reps[i]);
    slot_release(&r.names.value);
    slot_release(&r.rows.value);
    for (LocalRoot &rep : r.reps) slot_release(&rep.value);
}

// ---- Member names ----

namespace {

bool json_read_name_char(char32_t c) {
    if (c == U'⍙') return false;
    uint8_t k = scan_char_class(c);
    return k == SC_NAME || k == SC_DIGIT;
}

}  // namespace

Word *json_name_to_apl(Word *slot) {
    Word *p = ws_ptr(*slot);
    Word n = ws_array_count(p);
    std::vector<char32_t> in((size_t)n);
    for (Word i = 0; i < n; i++) in[(size_t)i] = json_char_at(p, i);
    return json_chars_to_apl_name(in.data(), n);
}

Word *json_chars_to_apl_name(const char32_t *in, Word n) {
    bool plain = n > 0 && in[0] != U'⍙' && scan_name_length(in, ET_CHAR32, n) == n;
    if (plain) return pk_vector_from_str32n(in, (size_t)n);
    std::u32string out = U"⍙";
    for (const char32_t *c = in; c < in + n; c++) {
        char32_t ch = *c;
        if (json_read_name_char(ch)) {
            out += ch;
            continue;
        }
        out += U'⍙';
        for (char d : std::to_string((uint32_t)ch)) out += (char32_t)d;
        out += U'⍙';
    }
    Word *v = pk_vector_from_str32n(out.data(), out.size());
    pk_squeeze(v);
    return v;
}

Word *json_name_from_apl(Word *slot) {
    Word *p = ws_ptr(*slot);
    Word n = ws_array_count(p);
    std::vector<char32_t> in((size_t)n);
    for (Word i = 0; i < n; i++) in[(size_t)i] = json_char_at(p, i);
    std::u32string out;
    bool ok = n > 0 && in[0] == U'⍙';
    bool in_code = false;
    uint32_t code = 0;
    for (Word i = 1; ok && i < n; i++) {
        char32_t c = in[(size_t)i];
        if (!in_code) {
            if (c == U'⍙') in_code = true, code = 0;
            else out += c;
        } else if (c == U'⍙') {
            out += (char32_t)code;
            in_code = false;
        } else if (is_digit(c) && code <= 0x10FFFF) {
            code = code * 10 + (uint32_t)(c - '0');
        } else {
            ok = false;
        }
    }
    if (in_code) ok = false;
    Word *v = ok ? pk_vector_from_str32n(out.data(), out.size())
                 : pk_vector_from_str32n(in.data(), (size_t)n);
    pk_squeeze(v);
    return v;
}

Word *json_chars_vector(char32_t widest, Word n) {
    int type = widest > 0xFFFF ? ET_CHAR32 : widest > 0xFF ? ET_CHAR16 : ET_CHAR8;
    Word *v = ws_alloc_array(type, 1, n);
    v[2] |= TF_SQUEEZED;
    return v;
}

void json_chars_put(Word *v, Word at, const char32_t *s, Word n) {
    void *d = ws_array_data(v);
    switch (ws_elem_type(v)) {
    case ET_CHAR8:
        for (Word i = 0; i < n; i++) static_cast<uint8_t *>(d)[at + i] = (uint8_t)s[i];
        break;
    case ET_CHAR16:
        for (Word i = 0; i < n; i++) static_cast<char16_t *>(d)[at + i] = (char16_t)s[i];
        break;
    default:
        if (n) memcpy(static_cast<char32_t *>(d) + at, s, (size_t)n * 4);
    }
}
