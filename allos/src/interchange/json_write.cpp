// The JSON writer (see json.h).
//
// The value writer is the pair of trav_walk callbacks json_write_enter and json_write_leave
// (below); the walker's TravFrames hold the open containers, so nothing recurses. The matrix
// writer reads the rows of forms 1 and 2 in order, with one JsonFrame per open container.
// Every value in hand sits in a local root or a frame: the sink allocates, and any allocation
// may move blocks.
//
// Routines: json_write; the value writer (the trav_walk callbacks json_write_enter and
// json_write_leave over nested vectors and namespaces in name order; json_walk_open and
// json_walk_close for callers with a writer of their own; the value classes; "%.16g" in the "C"
// locale; escapes; formatted output broken by ⎕AVU's position 3 and indented at most 40; the item
// path from trav_item_path and the circular-reference check); the matrix writer of forms 1 and 2
// with its row checks and " in row …" suffixes.
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "core/parseint.h"
#include "decimal/dtoa.h"
#include "err.h"
#include "core/nested/trav.h"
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

const char JSON_WRITE_SOURCE[] = "json";
const int MAX_INDENT = 40;

enum JsonWriteLine : int32_t {
    JSON_WRITE_LINE_OUTPUT = 30, LINE_CONVERT = 31, LINE_CIRCULAR = 32, LINE_STRICT = 33, LINE_MATRIX = 34,
    LINE_ROW = 35,
};

locale_t json_write_c_locale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

struct Writer {
    JsonWriter &w;
    JsonSink &sink;
    int form;
    Word open;  // JsonFrames of the matrix writer on the frame list
};

void json_sink_flush(JsonSink &sink) {
    size_t n = sink.used;
    sink.used = 0;
    if (n && sink.put(sink.context, sink.buf, n))
        err_raise(EN_LIMIT, JD_OUTPUT, 0, JSON_WRITE_SOURCE, JSON_WRITE_LINE_OUTPUT);
}

void json_write_put(Writer &wr, char32_t c) {
    if (wr.sink.used == JSON_SINK_ROOM) json_sink_flush(wr.sink);
    wr.sink.buf[wr.sink.used++] = c;
}
void put_ascii(Writer &wr, const char *s) {
    while (*s) json_write_put(wr, (unsigned char)*s++);
}

void put_line_break(Writer &wr, int depth) {
    json_write_put(wr, wr.w.line_break);
    int n = 2 * depth;
    if (n > MAX_INDENT) n = MAX_INDENT;
    for (int i = 0; i < n; i++) json_write_put(wr, ' ');
}

inline void line_break(Writer &wr, int depth) {
    if (wr.w.line_break) put_line_break(wr, depth);
}

void json_write_put_escaped(Writer &wr, char32_t c) {
    if (c >= 32 && c != '"' && c != '\\') {
        json_write_put(wr, c);
        return;
    }
    json_write_put(wr, '\\');
    switch (c) {
    case 8: json_write_put(wr, 'b'); return;
    case 9: json_write_put(wr, 't'); return;
    case 10: json_write_put(wr, 'n'); return;
    case 12: json_write_put(wr, 'f'); return;
    case 13: json_write_put(wr, 'r'); return;
    case '"': case '\\': json_write_put(wr, c); return;
    default: {
        char buf[8];
        snprintf(buf, sizeof buf, "u%04X", (unsigned)c);
        put_ascii(wr, buf);
    }
    }
}

// The longest escape: \u and four digits.
const size_t LONGEST_ESCAPE = 6;

// Whether a character is written as it stands (no escape): a table for the first 128.
struct PlainChars {
    bool plain[128];
    constexpr PlainChars() : plain() {
        for (int c = 32; c < 128; c++) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainChars PLAIN_CHARS;
inline bool is_plain(char32_t c) { return c >= 128 || PLAIN_CHARS.plain[c]; }

// The k characters at s escaped into the sink's buffer, which has room for each escaped.
template <typename T> inline __attribute__((always_inline)) void put_run(Writer &wr, const T *s, size_t k) {
    JsonSink &sink = wr.sink;
    size_t used = sink.used;
    for (size_t i = 0; i < k; i++) {
        char32_t c = s[i];
        if (is_plain(c)) {
            sink.buf[used++] = c;
            continue;
        }
        sink.used = used;
        json_write_put_escaped(wr, c);
        used = sink.used;
    }
    sink.used = used;
}

// The n characters (of type T) of the array in *slot, escaped, straight into the sink's buffer
// as many at a time as it has room for escaped; a flush may move the array, so it is found
// again.
template <typename T> void put_units(Writer &wr, const Word *slot, Word n) {
    Word i = 0;
    while (i < n) {
        if (wr.sink.used + LONGEST_ESCAPE > JSON_SINK_ROOM) json_sink_flush(wr.sink);
        const Word *p = ws_ptr(*slot);
        const T *d = reinterpret_cast<const T *>(p + 3 + ws_rank(p));
        Word k = (Word)((JSON_SINK_ROOM - wr.sink.used) / LONGEST_ESCAPE);
        if (k > n - i) k = n - i;
        put_run(wr, d + i, (size_t)k);
        i += k;
    }
}

// The characters of the simple character array in *slot (a root), escaped, with or without
// quotes.
void put_chars(Writer &wr, Word *slot, bool quoted) {
    if (quoted) json_write_put(wr, '"');
    Word n = ws_array_count(ws_ptr(*slot));
    switch (ws_elem_type(ws_ptr(*slot))) {
    case ET_CHAR8: put_units<uint8_t>(wr, slot, n); break;
    case ET_CHAR16: put_units<uint16_t>(wr, slot, n); break;
    case ET_CHAR32: put_units<uint32_t>(wr, slot, n); break;
    default:
        for (Word i = 0; i < n; i++) json_write_put_escaped(wr, json_char_at(ws_ptr(*slot), i));
    }
    if (quoted) json_write_put(wr, '"');
}

// The n characters of a number's text at once.
void put_number_text(Writer &wr, const char *s, size_t n) {
    if (wr.sink.used + n > JSON_SINK_ROOM) json_sink_flush(wr.sink);
    for (size_t i = 0; i < n; i++) wr.sink.buf[wr.sink.used + i] = (unsigned char)s[i];
    wr.sink.used += n;
}

void put_double(Writer &wr, double x) {
    char buf[32];
    if (int n = fp_format_g16(x, buf)) {
        put_number_text(wr, buf, (size_t)n);
        return;
    }
    locale_t old = uselocale(json_write_c_locale());
    snprintf(buf, sizeof buf, "%.16g", x);
    uselocale(old);
    put_ascii(wr, buf);
}

// An integer of at most 32 bits: its digits, as "%.16g" writes it.
void put_small_integer(Writer &wr, int32_t v) {
    char buf[16];
    char *end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    put_number_text(wr, buf, (size_t)(end - buf));
}

bool json_write_is_numeric_type(int t) { return ElementTypeInfoTable[t].flags & ETF_NUMERIC; }

// Item i of the simple numeric array in *slot as a double (a complex or decimal item through
// the conversion rules).
double number_at(Word *slot, Word i) {
    Word *p = ws_ptr(*slot);
    int t = ws_elem_type(p);
    if (t == ET_DOUBLE) return reinterpret_cast<const double *>(ws_array_data(p))[i];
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

// Item i of the simple numeric array in *slot, written.
void put_number(Writer &wr, Word *slot, Word i) {
    Word *p = ws_ptr(*slot);
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_INT8: return put_small_integer(wr, static_cast<const int8_t *>(d)[i]);
    case ET_INT16: return put_small_integer(wr, static_cast<const int16_t *>(d)[i]);
    case ET_INT32: return put_small_integer(wr, static_cast<const int32_t *>(d)[i]);
    default: return put_double(wr, number_at(slot, i));
    }
}

// ---- Classes of values ----

enum ValueClass { VC_NULL, VC_NUMBER, VC_STRING, VC_TRUE, VC_FALSE, VC_LITERAL, VC_LIST,
                  VC_ARRAY, VC_OBJECT, VC_OTHER };

bool simple_chars(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) <= 1 && ws_is_char_type(ws_elem_type(p));
}

// Matching pushes frames, which can move the value: it is read from its slot after each match.
ValueClass classify(Writer &wr, const Word *slot) {
    if (ws_is_block(*slot) && arrays_match(*slot, wr.w.reps[2].value)) return VC_NULL;
    Word v = *slot;
    if (!ws_is_block(v)) return VC_OTHER;
    Word *p = ws_ptr(v);
    int k = ws_kind(p);
    if (k == BK_SIMPLE) {
        int t = ws_elem_type(p);
        if (ws_rank(p) > 1) return VC_OTHER;
        if (ws_is_char_type(t)) return VC_STRING;
        if (!json_write_is_numeric_type(t)) return VC_OTHER;
        return ws_rank(p) == 0 ? VC_NUMBER : VC_LIST;
    }
    if (k == BK_NESTED) {
        if (ws_rank(p) == 1) return VC_ARRAY;
        if (ws_rank(p) == 0 && simple_chars(ws_array_data(p)[0])) {
            if (arrays_match(v, wr.w.reps[0].value)) return VC_TRUE;
            if (arrays_match(*slot, wr.w.reps[1].value)) return VC_FALSE;
            return VC_LITERAL;
        }
        return VC_OTHER;
    }
    if (ns_space_of(v) && !ns_flag_bit8(v)) return VC_OBJECT;
    return VC_OTHER;
}

// ---- The value writer: the callbacks of trav_walk ----
//
// trav_walk holds every open array in its TravFrames. An object's namespace is walked through
// its NsRecord: json_write_enter keeps the value that stands for it (an NsRef) in a JsonFrame,
// pushes a SpaceFrame unless the space is a plain one (an instance, a class or a GUI object is
// current while it is written) and puts the NsRecord into the slot; the walker then reads the
// table in ascending name order (TRAV_IN_ORDER) and visits each entry's value.
// json_write_leave puts the original value back, so the walker stores into the parent exactly
// what was there. The words of an NsRecord other than its table, unnamed entries and the
// prototype of an empty array are passed over.

// The flags of the writer in the walk's: a value in an array or object, and (the flags the
// children of an array are given, and the array's leave) an array opened.
const Word IN_ARRAY = 0x20000, IN_OBJECT = 0x40000, OPENED_ARRAY = 0x80000;

enum Visit { V_VALUE, V_PASS, V_SKIP };

void append_name(std::u16string &out, Word *e) {
    if (sym_name_wide(e)) {
        for (const char16_t *s = static_cast<const char16_t *>(sym_name(e)); *s; s++) out += *s;
    } else {
        for (const unsigned char *s = static_cast<const unsigned char *>(sym_name(e)); *s; s++)
            out += (char16_t)*s;
    }
}

// A member the object shows: named, with a value, not hidden.
inline bool member_shown(Word *e) {
    int c = sym_class(e);
    if (c == NC_UNDEFINED || c == NC_HIDDEN || c == NC_ALIAS || !ws_is_block(e[SYM_VALUE])) return false;
    return !(sym_name_wide(e) && static_cast<const char16_t *>(sym_name(e))[0] == 0xFFFF);
}

// What the walk visits, from the frame of the block whose child it is (on top while a child is
// visited or left): a value to write (V_VALUE), a step the walker must take (the table word of
// an NsRecord, an entry of its chain: V_PASS), or nothing of the value (V_SKIP).
inline __attribute__((always_inline)) Visit visit_of(Word depth) {
    if (depth == 0) return V_VALUE;
    Word *f = pi_top_frame();
    Word *b = ws_ptr(f[TRF_BLOCK]);
    switch (ws_kind(b)) {
    case BK_RECORD: return f[TRF_POSITION] == 8 * NS_TABLE ? V_PASS : V_SKIP;
    case BK_SYMBOL:
        if (f[TRF_POSITION] != 8 * SYM_VALUE) return V_PASS;
        return member_shown(b) ? V_VALUE : V_SKIP;
    case BK_NESTED: return ws_array_count(b) ? V_VALUE : V_SKIP;
    default: return V_VALUE;
    }
}

// The errors of the writer hand over the characters gathered first: a sink that cannot take
// them reports its own error, as it would have when they were written.
[[noreturn]] void fail_convert(Writer &wr, Word depth) {
    json_sink_flush(wr.sink);
    std::u16string what = u"The right argument";
    if (depth) {
        const char16_t *path = trav_item_path(wr.w.origin);
        if (*path == u'.') path++;
        what = u"Item " + std::u16string(path) + u" of the right argument";
    }
    err_raise(EN_DOMAIN, JD_NOT_CONVERTIBLE, 0, JSON_WRITE_SOURCE, LINE_CONVERT, what.c_str(), wr.w.origin);
}

// A namespace met again inside itself: one of this write's JsonFrames (the topmost
// walk.objects of them) holds it.
void check_circular(JsonWalk &walk, Word v) {
    Word *space = ns_space_of(v);
    Word left = walk.objects;
    for (Word f = reg_ctx.frame_list; f && left > 0; f = ws_ptr(f)[3]) {
        Word *g = ws_ptr(f);
        if ((g[2] & 0xFFFF) != JSON_FRAME_TYPE) continue;
        left--;
        if (ns_space_of(g[JFW_CONTAINER]) == space) {
            json_sink_flush(walk.sink);
            err_raise(EN_DOMAIN, JD_CIRCULAR, 0, JSON_WRITE_SOURCE, LINE_CIRCULAR);
        }
    }
}

// Writes the simple value in *slot (a root); arrays and objects are opened by the caller.
void write_simple(Writer &wr, Word *slot, ValueClass vc, Word depth) {
    switch (vc) {
    case VC_NULL: put_ascii(wr, "null"); return;
    case VC_TRUE: put_ascii(wr, "true"); return;
    case VC_FALSE: put_ascii(wr, "false"); return;
    case VC_NUMBER: put_number(wr, slot, 0); return;
    case VC_STRING: put_chars(wr, slot, true); return;
    case VC_LITERAL: {
        LocalRoot item;
        roots_link(&item, ws_counted(ws_array_data(ws_ptr(*slot))[0]));
        put_chars(wr, &item.value, false);
        roots_unlink(&item);
        slot_release(&item.value);
        return;
    }
    case VC_LIST: {
        json_write_put(wr, '[');
        wr.w.depth++;
        Word n = ws_array_count(ws_ptr(*slot));
        for (Word i = 0; i < n; i++) {
            if (i) json_write_put(wr, ',');
            line_break(wr, wr.w.depth);
            put_number(wr, slot, i);
        }
        wr.w.depth--;
        line_break(wr, wr.w.depth);
        json_write_put(wr, ']');
        return;
    }
    default:
        if (wr.w.strict) fail_convert(wr, depth);
        json_write_put(wr, '*');
        return;
    }
}

// The length of a symbol's name of units T, or SIZE_MAX when it is too long to go straight
// into the buffer (with room for every character escaped) or is mangled (starts with ⍙).
template <typename T> size_t plain_name_length(const T *s) {
    size_t n = 0;
    while (s[n]) {
        if (++n > JSON_SINK_ROOM / LONGEST_ESCAPE - 2) return SIZE_MAX;
    }
    return n && s[0] == u'⍙' ? SIZE_MAX : n;
}

template <typename T> void put_plain_name(Writer &wr, size_t n) {
    // A flush may move the symbol: room is made first and the symbol found again.
    if (wr.sink.used + (n + 2) * LONGEST_ESCAPE > JSON_SINK_ROOM) json_sink_flush(wr.sink);
    const T *s = static_cast<const T *>(sym_name(ws_ptr(pi_top_frame()[TRF_BLOCK])));
    wr.sink.buf[wr.sink.used++] = '"';
    put_run(wr, s, n);
    wr.sink.buf[wr.sink.used++] = '"';
    wr.sink.buf[wr.sink.used++] = ':';
    if (wr.w.line_break) wr.sink.buf[wr.sink.used++] = ' ';
}

// The name of the member being visited (its symbol is the block of the walk's top frame).
void write_name(Writer &wr) {
    Word *e = ws_ptr(pi_top_frame()[TRF_BLOCK]);
    if (sym_name_wide(e)) {
        size_t n = plain_name_length(static_cast<const char16_t *>(sym_name(e)));
        if (n != SIZE_MAX) return put_plain_name<char16_t>(wr, n);
    } else {
        size_t n = plain_name_length(static_cast<const unsigned char *>(sym_name(e)));
        if (n != SIZE_MAX) return put_plain_name<unsigned char>(wr, n);
    }
    std::u16string name;
    append_name(name, e);
    if (name.empty() || name[0] != u'⍙') {  // no mangled characters: the name is its own
        json_write_put(wr, '"');
        for (char16_t c : name) json_write_put_escaped(wr, c);
        json_write_put(wr, '"');
    } else {
        LocalRoot text;
        roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
        Word *j = json_name_from_apl(&text.value);
        slot_release(&text.value);
        text.value = ws_word(j);
        put_chars(wr, &text.value, true);
        roots_unlink(&text);
        slot_release(&text.value);
    }
    json_write_put(wr, ':');
    if (wr.w.line_break) json_write_put(wr, ' ');
}

bool json_write_is_space_frame(Word f) { return f && (ws_ptr(f)[2] & 0xFFFF) == SPACE_FRAME_TYPE; }
bool json_write_is_json_frame(Word f) { return f && (ws_ptr(f)[2] & 0xFFFF) == JSON_FRAME_TYPE; }

// The JsonFrame of the object being opened: on top, or under the SpaceFrame.
Word *json_frame() {
    Word *f = pi_top_frame();
    return json_write_is_space_frame(ws_word(f)) ? ws_ptr(f[3]) : f;
}

// A space of none of the object or GUI layers: no class, no GUI object, no flag but those of
// its release.
bool plain_space(const Word *ns) {
    return !ws_is_block(ns[NS_GUI]) && !ws_is_block(ns[NS_CLASS]) &&
           (ns[NS_FLAGS] & ~(NSF_WEAK | NSF_QUEUED_BELOW)) == 0;
}

}  // namespace

namespace {

// json_write_enter of a value to write.
__attribute__((noinline)) Word write_value(Word *slot, Word depth, Word flags, Word context) {
    JsonWalk &walk = *reinterpret_cast<JsonWalk *>(context);
    Writer wr{walk.writer, walk.sink, JF_NAMESPACES, 0};
    Word kept = flags & (IN_ARRAY | IN_OBJECT);
    Word *p = ws_is_block(*slot) ? ws_ptr(*slot) : nullptr;
    if (p && ws_kind(p) == BK_INDIRECT && !ns_space_of(*slot)) fsup_resolve(slot, 0, 0);
    if (kept) {
        if (!wr.w.first) json_write_put(wr, ',');
        wr.w.first = 0;
        line_break(wr, wr.w.depth);
        if (flags & IN_OBJECT) write_name(wr);
    }
    ValueClass vc = classify(wr, slot);
    Word plain = flags & ~(IN_ARRAY | IN_OBJECT | OPENED_ARRAY | TRAV_SYMBOLS);
    if (vc == VC_ARRAY) {
        json_write_put(wr, '[');
        wr.w.depth++;
        wr.w.first = 1;
        return plain | IN_ARRAY | OPENED_ARRAY;
    }
    if (vc == VC_OBJECT) {
        check_circular(walk, *slot);
        Word *f = frame_push(JSON_FRAME_SUBTYPE, 4, 2);
        f[JFW_CONTAINER] = ws_counted(*slot);
        f[JFW_KIND] = '{';
        // A plain space is only read; an instance, a class or a GUI object is current while its
        // members are written, as when its own code reads them.
        if (!plain_space(ns_space_of(*slot))) {
            ns_push_frame();
            ns_set_current(*slot);
        }
        walk.objects++;
        json_write_put(wr, '{');
        wr.w.depth++;
        wr.w.first = 1;
        // The JsonFrame holds the reference too: the slot's count on it goes without a release
        // check.
        Word record = ws_word(ns_space_of(*slot));
        if (record != *slot) {
            ws_add_ref(record);
            ns_drop_walked(slot, json_frame()[JFW_CONTAINER]);
            *slot = record;
        }
        return plain | IN_OBJECT;
    }
    write_simple(wr, slot, vc, depth);
    return kept;
}

}  // namespace

// The steps and the words passed over return at once, without the writer's state.
Word json_write_enter(Word *slot, Word depth, Word flags, Word context) {
    Visit visit = visit_of(depth);
    if (visit == V_PASS) return flags;
    if (visit == V_SKIP || !*slot) return flags & (IN_ARRAY | IN_OBJECT);
    return write_value(slot, depth, flags, context);
}

Word json_write_leave(Word *slot, Word depth, Word flags, Word context) {
    JsonWalk &walk = *reinterpret_cast<JsonWalk *>(context);
    Writer wr{walk.writer, walk.sink, JF_NAMESPACES, 0};
    int bracket;
    // Counted, not compared with the frame list as it was: the caller's own SpaceFrame may be on
    // top when the walk started, and a compaction moves the frames.
    Word top = reg_ctx.frame_list;
    if (walk.objects > 0 && (json_write_is_space_frame(top) || json_write_is_json_frame(top))) {
        // An object: its JsonFrame is on top (under the SpaceFrame of a space made current); the
        // original value goes back.
        walk.objects--;
        if (json_write_is_space_frame(top)) ns_pop_frame();
        Word *f = pi_top_frame();
        ns_drop_walked(slot, f[JFW_CONTAINER]);
        *slot = f[JFW_CONTAINER];
        f[JFW_CONTAINER] = 0;
        frame_pop();
        ws_reuse_freed(f);  // (it holds nothing now: its words serve the next object's frames)
        bracket = '}';
    } else {
        if (!(flags & OPENED_ARRAY) || !*slot || visit_of(depth) != V_VALUE) return flags;
        bracket = ']';
    }
    wr.w.depth--;
    line_break(wr, wr.w.depth);
    json_write_put(wr, bracket);
    wr.w.first = 0;
    return flags;
}

namespace {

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
        Word *f = pi_top_frame();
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
    json_sink_flush(wr.sink);
    std::u16string suffix = row_suffix(wr, row);
    err_raise(number, detail, 0, JSON_WRITE_SOURCE, LINE_ROW, suffix.c_str());
}

// The checks of a whole matrix or sub-matrix (the row path only in form 2).
[[noreturn]] void fail_matrix(Writer &wr, uint32_t number) {
    json_sink_flush(wr.sink);
    std::u16string suffix = wr.form == JF_MATRIX ? u"" : row_suffix(wr, 0);
    err_raise(number, JD_MATRIX, 0, JSON_WRITE_SOURCE, LINE_MATRIX, suffix.c_str());
}

void check_matrix(Writer &wr, Word v) {
    int columns = wr.form == JF_MATRIX ? 4 : 3;
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    bool array = p && (ws_kind(p) == BK_SIMPLE || ws_kind(p) == BK_NESTED);
    if (!array || ws_rank(p) != 2) fail_matrix(wr, array ? EN_RANK : EN_DOMAIN);
    if (ws_kind(p) != BK_NESTED) fail_matrix(wr, EN_DOMAIN);
    if (p[4] != columns) fail_matrix(wr, EN_LENGTH);
}

// An integer scalar cell, or -1.
int64_t cell_int(Word v) {
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0 || !json_write_is_numeric_type(ws_elem_type(p)))
        return -1;
    int t = ws_elem_type(p);
    if (t == ET_INT64) return *reinterpret_cast<int64_t *>(ws_array_data(p));
    if (t < ET_BOOL || t > ET_DOUBLE) return -1;
    double x = pk_item_as_double(p, 0, -1);
    return x >= 0 && x == (double)(int64_t)x ? (int64_t)x : -1;
}

Word json_write_cell(Word matrix, Word row, int column) {
    Word *p = ws_ptr(matrix);
    return ws_array_data(p)[row * p[4] + column];
}

void json_write_close_to(Writer &wr, int64_t depth) {
    while (wr.open && pi_top_frame()[JFW_COUNT] >= depth) {
        int kind = (int)pi_top_frame()[JFW_KIND];
        line_break(wr, (int)pi_top_frame()[JFW_COUNT]);
        json_write_put(wr, kind == '[' ? ']' : '}');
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
    roots_link(&hold, ws_counted(json_write_cell(*slot, row, c0)));
    if (in_object) {
        if (!simple_chars(hold.value)) fail_row(wr, EN_DOMAIN, JD_NAME, row);
        Word *j = json_name_from_apl(&hold.value);
        slot_release(&hold.value);
        hold.value = ws_word(j);
        put_chars(wr, &hold.value, true);
        json_write_put(wr, ':');
        if (wr.w.line_break) json_write_put(wr, ' ');
    } else if (!simple_chars(hold.value) || ws_array_count(ws_ptr(hold.value)) != 0 ||
               ws_rank(ws_ptr(hold.value)) != 1) {
        fail_row(wr, EN_DOMAIN, JD_NAME_UNEXPECTED, row);
    }
    int64_t type = cell_int(json_write_cell(*slot, row, c0 + 2));
    if (type < 0) fail_row(wr, EN_DOMAIN, JD_TYPE_INT, row);
    if (type < JT_OBJECT || type > JT_LITERAL) fail_row(wr, EN_DOMAIN, JD_TYPE, row);
    Word old = hold.value;
    hold.value = ws_counted(json_write_cell(*slot, row, c0 + 1));
    slot_release(&old);
    Word v = hold.value;
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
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
        fits = simple && ws_rank(p) == 0 && json_write_is_numeric_type(ws_elem_type(p));
        if (fits) put_number(wr, &hold.value, 0);
        break;
    case JT_STRING:
        fits = simple_chars(v);
        if (fits) put_chars(wr, &hold.value, true);
        break;
    case JT_NULL:
        fits = ws_is_block(v) && arrays_match(v, wr.w.reps[2].value);
        if (fits) put_ascii(wr, "null");
        break;
    case JT_BOOL: {
        bool t = ws_is_block(v) && arrays_match(v, wr.w.reps[0].value);
        bool f = !t && ws_is_block(v) && arrays_match(hold.value, wr.w.reps[1].value);  // moved by the first
        fits = t || f;
        if (fits) put_ascii(wr, t ? "true" : "false");
        break;
    }
    default:
        fits = p && ws_kind(p) == BK_NESTED && ws_rank(p) == 0 && simple_chars(ws_array_data(p)[0]);
        if (fits) {
            Word item = ws_counted(ws_array_data(p)[0]);
            slot_release(&hold.value);
            hold.value = item;
            put_chars(wr, &hold.value, false);
        }
        break;
    }
    if (!fits) fail_row(wr, EN_DOMAIN, JD_TYPE_MISMATCH, row);
    if (bracket) json_write_put(wr, bracket);
    roots_unlink(&hold);
    slot_release(&hold.value);
    return bracket;
}

void write_rows(Writer &wr, Word *value) {
    Word rows = ws_ptr(*value)[3];
    int64_t previous = -1;
    bool after_container = false;
    for (Word i = 0; i < rows; i++) {
        int64_t depth = cell_int(json_write_cell(*value, i, 0));
        if (depth < 0) fail_row(wr, EN_DOMAIN, JD_LEVEL, i);
        if (i == 0 && depth != 0) fail_row(wr, EN_DOMAIN, JD_LEVEL_ZERO, i);
        if (i > 0 && depth == 0) fail_row(wr, EN_DOMAIN, JD_LEVEL_NONZERO, i);
        if (i > 0 && depth > previous + 1) fail_row(wr, EN_DOMAIN, JD_LEVEL_STEP, i);
        json_write_close_to(wr, depth);
        if (i > 0 && depth > previous && !after_container) fail_row(wr, EN_DOMAIN, JD_LEVEL_INCREMENT, i);
        int in_object = wr.open && pi_top_frame()[JFW_KIND] == '{';
        if (wr.open) {
            if (!wr.w.first) json_write_put(wr, ',');
            wr.w.first = 0;
            line_break(wr, (int)depth);
        }
        int bracket = write_row(wr, value, i, in_object);
        if (bracket) {
            frame_push(JSON_FRAME_SUBTYPE, 4, 2);
            pi_top_frame()[JFW_KIND] = bracket;
            pi_top_frame()[JFW_COUNT] = depth;
            wr.open++;
            wr.w.first = 1;
        }
        previous = depth;
        after_container = bracket != 0;
    }
    json_write_close_to(wr, 0);
}

void write_tree(Writer &wr, Word *value) {
    frame_push(JSON_FRAME_SUBTYPE, 4, 2);
    pi_top_frame()[JFW_CONTAINER] = ws_counted(*value);
    wr.open++;
    LocalRoot level;
    roots_link(&level);
    while (wr.open) {
        Word *f = pi_top_frame();
        Word i = f[JFW_COUNT];
        int kind = (int)f[JFW_KIND];
        if (i >= ws_ptr(f[JFW_CONTAINER])[3]) {
            frame_pop();
            wr.open--;
            if (kind) {
                wr.w.depth--;
                line_break(wr, wr.w.depth);
                json_write_put(wr, kind == '[' ? ']' : '}');
                wr.w.first = 0;
            }
            continue;
        }
        f[JFW_COUNT] = i + 1;
        if (kind) {
            if (!wr.w.first) json_write_put(wr, ',');
            wr.w.first = 0;
            line_break(wr, wr.w.depth);
        }
        slot_release(&level.value);
        level.value = ws_counted(pi_top_frame()[JFW_CONTAINER]);
        int bracket = write_row(wr, &level.value, i, kind == '{');
        if (bracket) {
            frame_push(JSON_FRAME_SUBTYPE, 4, 2);
            pi_top_frame()[JFW_CONTAINER] = ws_counted(json_write_cell(level.value, i, 1));
            pi_top_frame()[JFW_KIND] = bracket;
            wr.open++;
            wr.w.depth++;
            wr.w.first = 1;
        }
    }
    roots_unlink(&level);
    slot_release(&level.value);
}

void write_matrix(Writer &wr, Word *value) {
    if (!wr.w.strict) err_raise(EN_DOMAIN, JD_STRICT, 0, JSON_WRITE_SOURCE, LINE_STRICT);
    check_matrix(wr, *value);
    if (wr.form == JF_MATRIX) write_rows(wr, value);
    else write_tree(wr, value);
}

}  // namespace

void json_walk_open(JsonWalk *walk, LocalRoot reps[3], Word null, int formatted, int strict,
                    JsonPutFn put_fn, void *context) {
    *walk = JsonWalk{};
    walk->sink.put = put_fn;
    walk->sink.context = context;
    walk->writer.strict = strict;
    walk->writer.origin = quad_io();
    walk->writer.line_break = formatted ? (char32_t)avu_code_at(3) : 0;
    for (int i = 0; i < 3; i++) roots_link(&reps[i]);
    walk->writer.reps = reps;
    json_make_reps(reps, null);
}

void json_walk_close(JsonWalk *walk) {
    json_sink_flush(walk->sink);
    LocalRoot *reps = walk->writer.reps;
    for (int i = 2; i >= 0; i--) roots_unlink(&reps[i]);
    for (int i = 0; i < 3; i++) slot_release(&reps[i].value);
}

void json_write(int form, Word *value, Word null, int formatted, int strict, JsonPutFn put_fn,
                void *context) {
    JsonWalk walk;
    LocalRoot reps[3];
    json_walk_open(&walk, reps, null, formatted, strict, put_fn, context);
    if (form == JF_NAMESPACES) {
        LocalRoot hold;
        roots_link(&hold, ws_counted(*value));
        trav_walk(json_write_enter, json_write_leave, &hold.value, JSON_WALK_KINDS,
                  reinterpret_cast<Word>(&walk));
        roots_unlink(&hold);
        slot_release(&hold.value);
    } else {
        Writer wr{walk.writer, walk.sink, form, 0};
        write_matrix(wr, value);
    }
    json_walk_close(&walk);
}
