// ⎕JSON and the JSON I-beams 7159 to 7162: the character sources over the right argument, the
// vector sink of the result, the options and the argument checks (see json.h).
//
// Routines: quad_json (import or export; options Format and Compact through
// variant_for_each_option), json_ibeam_import (7159), json_ibeam_export (7160), json_ibeam_bool
// (7161), json_ibeam_name (7162), json_char_at.
#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "err.h"
#include "interchange/json.h"
#include "interchange/json_internal.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/nsfns.h"
#include "operators/variant.h"
#include "sysfns/avu.h"

namespace {

const char QUADJSON_SOURCE[] = "json";
const int32_t DETAIL_LEFT = 41, DETAIL_RIGHT = 42;
const Word SINK_ROOM = 128, SINK_CHUNK = (Word)1 << 16;

enum Line : int32_t {
    QUADJSON_LINE_LEFT = 50, QUADJSON_LINE_RIGHT = 51, QUADJSON_LINE_OPTION = 52, LINE_SOURCE = 53,
};


bool is_simple_chars(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
}

// ---- Sources over the right argument ----

// Items in row-major order; with columns > 0 a carriage return after every row.
struct ArgSource {
    Word *slot;
    Word count;
    Word columns;
    Word next;
    int row_end;  // the carriage return after the row just ended has been given
};

// Copies n characters from item i on of the argument, checked to be simple characters still.
void arg_chars(ArgSource *s, Word i, size_t n, char32_t *out) {
    if (!is_simple_chars(*s->slot)) err_raise(EN_DOMAIN, DETAIL_RIGHT, 0, QUADJSON_SOURCE, LINE_SOURCE);
    Word *p = ws_ptr(*s->slot);
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_CHAR8: std::copy_n(static_cast<const uint8_t *>(d) + i, n, out); break;
    case ET_CHAR16: std::copy_n(static_cast<const uint16_t *>(d) + i, n, out); break;
    case ET_CHAR32: std::copy_n(static_cast<const uint32_t *>(d) + i, n, out); break;
    default:
        for (size_t k = 0; k < n; k++) out[k] = json_char_at(p, i + (Word)k);
    }
}

size_t src_vector(void *context, char32_t *out, size_t room) {
    ArgSource *s = static_cast<ArgSource *>(context);
    size_t n = (size_t)std::min<Word>((Word)room, s->count - s->next);
    arg_chars(s, s->next, n, out);
    s->next += (Word)n;
    return n;
}

// Rows, each followed by a carriage return.
size_t src_matrix(void *context, char32_t *out, size_t room) {
    ArgSource *s = static_cast<ArgSource *>(context);
    size_t used = 0;
    while (used < room) {
        if (s->next > 0 && s->next % s->columns == 0 && !s->row_end) {
            s->row_end = 1;
            out[used++] = 13;
            continue;
        }
        if (s->next >= s->count) break;
        Word in_row = s->columns - s->next % s->columns;
        size_t n = (size_t)std::min<Word>((Word)(room - used), in_row);
        arg_chars(s, s->next, n, out + used);
        s->next += (Word)n;
        used += n;
        s->row_end = 0;
    }
    return used;
}

// Imports the right argument in the form given into Rslt.
void import(int form, Word null) {
    Word r = Rarg();
    int rank = ws_is_block(r) ? ws_rank(ws_ptr(r)) : 0;
    if (rank > 2) err_raise(EN_RANK, DETAIL_RIGHT, 0, QUADJSON_SOURCE, QUADJSON_LINE_RIGHT);
    if (!ws_is_block(r) || (ws_kind(ws_ptr(r)) != BK_SIMPLE && ws_kind(ws_ptr(r)) != BK_NESTED))
        err_raise(EN_DOMAIN, DETAIL_RIGHT, 0, QUADJSON_SOURCE, QUADJSON_LINE_RIGHT);
    ArgSource s{&Rarg(), ws_array_count(ws_ptr(r)), 0, 0, 1};
    if (rank == 2) {
        s.columns = ws_ptr(r)[4];
        if (s.columns == 0) s.count = 0;
    }
    json_read(form, &Rslt(), null, 0, rank == 2 ? src_matrix : src_vector, &s);
}

// ---- The vector sink ----
//
// The text goes into chunks: the first grows from SINK_ROOM to SINK_CHUNK characters, and each
// full chunk of SINK_CHUNK joins a list while a new one is filled. A chunk holds the narrowest
// character type of what has been written so far, and is made wider (copied once) when a wider
// character comes; full chunks keep their own type. The result is made once, in the narrowest
// type that holds the widest character written: no large block is copied as the text grows.

struct VectorSink {
    LocalRoot text;    // the chunk being filled
    LocalRoot chunks;  // the full chunks, in order
    Word length;       // characters in the chunk being filled
    Word full;         // full chunks
    char32_t bits;     // every character written, or'ed: its type is the widest character's
};

int sink_type(char32_t bits) { return bits > 0xFFFF ? ET_CHAR32 : bits > 0xFF ? ET_CHAR16 : ET_CHAR8; }

// A chunk of n characters of the type given, kept in it while it is written (a compaction
// squeezes arrays).
Word new_chunk(int type, Word n) {
    Word *p = ws_alloc_array(type, 1, n);
    p[2] |= TF_KEEP_TYPE;
    return ws_word(p);
}

template <typename D, typename S> void sink_copy(void *to, const void *from, Word n) {
    D *d = static_cast<D *>(to);
    const S *s = static_cast<const S *>(from);
    for (Word i = 0; i < n; i++) d[i] = (D)s[i];
}

// Characters at from of the type given into to of the type given (no narrower than from's).
void sink_copy_typed(int to_type, void *to, int from_type, const void *from, Word n) {
    if (to_type == from_type) {
        memcpy(to, from, (size_t)n * ElementTypeInfoTable[to_type].size);
    } else if (to_type == ET_CHAR16) {
        sink_copy<char16_t, uint8_t>(to, from, n);
    } else if (from_type == ET_CHAR8) {
        sink_copy<char32_t, uint8_t>(to, from, n);
    } else {
        sink_copy<char32_t, char16_t>(to, from, n);
    }
}

// The chunk being filled, made of the wider type given: its characters copied.
void widen_chunk(VectorSink *s, int type) {
    Word w = new_chunk(type, ws_ptr(s->text.value)[3]);  // may move the chunk
    Word *old = ws_ptr(s->text.value);
    sink_copy_typed(type, ws_array_data(ws_ptr(w)), ws_elem_type(old), ws_array_data(old), s->length);
    slot_release(&s->text.value);
    s->text.value = w;
}

template <typename T> void chunk_put(Word *chunk, Word at, const char32_t *c, size_t k) {
    T *d = reinterpret_cast<T *>(ws_array_data(chunk)) + at;
    for (size_t i = 0; i < k; i++) d[i] = (T)c[i];
}

// The n characters or'ed together, four at a time.
char32_t chars_bits(const char32_t *c, size_t n) {
    __m128i acc = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i)));
    acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, 0x4E));
    acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, 0xB1));
    char32_t bits = (char32_t)_mm_cvtsi128_si32(acc);
    for (; i < n; i++) bits |= c[i];
    return bits;
}

// The n characters (each below 256) as bytes, sixteen at a time.
void chars_to_bytes(uint8_t *d, const char32_t *c, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i *q = reinterpret_cast<const __m128i *>(c + i);
        __m128i lo = _mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1));
        __m128i hi = _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; i++) d[i] = (uint8_t)c[i];
}

int sink_vector(void *context, const char32_t *c, size_t n) {
    VectorSink *s = static_cast<VectorSink *>(context);
    char32_t bits = s->bits | chars_bits(c, n);
    int type = sink_type(bits);
    s->bits = bits;
    if (ws_is_block(s->text.value) && ws_elem_type(ws_ptr(s->text.value)) != type) widen_chunk(s, type);
    while (n) {
        if (!ws_is_block(s->text.value)) {
            s->text.value = new_chunk(type, SINK_ROOM);
        } else if (s->length == ws_ptr(s->text.value)[3]) {
            if (s->length < SINK_CHUNK) {
                pk_extend_vector(&s->text.value, s->length);
            } else {
                if (!ws_is_block(s->chunks.value)) s->chunks.value = ws_word(ws_alloc_array(ET_POINTER, 1, 8));
                if (s->full == ws_ptr(s->chunks.value)[3]) pk_extend_vector(&s->chunks.value, s->full);
                ws_array_data(ws_ptr(s->chunks.value))[s->full++] = s->text.value;
                s->text.value = 0;
                s->text.value = new_chunk(type, SINK_CHUNK);
                s->length = 0;
            }
        }
        Word *chunk = ws_ptr(s->text.value);
        size_t k = (size_t)(chunk[3] - s->length);
        if (k > n) k = n;
        switch (type) {
        case ET_CHAR8: chars_to_bytes(reinterpret_cast<uint8_t *>(ws_array_data(chunk)) + s->length, c, k); break;
        case ET_CHAR16: chunk_put<char16_t>(chunk, s->length, c, k); break;
        default: chunk_put<char32_t>(chunk, s->length, c, k);
        }
        s->length += (Word)k;
        c += k;
        n -= k;
    }
    return 0;
}

// The sink's text as one squeezed vector.
Word sink_text(VectorSink &s) {
    if (!ws_is_block(s.text.value)) {
        ws_add_ref(root_slot(INTERN_EMPTY_CHAR_SLOT));
        return root_slot(INTERN_EMPTY_CHAR_SLOT);
    }
    if (!s.full) {
        Word v = s.text.value;
        s.text.value = 0;
        ws_ptr(v)[2] &= ~TF_KEEP_TYPE;
        vector_truncate(ws_ptr(v), s.length);
        pk_squeeze(ws_ptr(v));
        return v;
    }
    Word *v = json_chars_vector(s.bits, s.full * SINK_CHUNK + s.length);  // may move the chunks
    int type = ws_elem_type(v);
    size_t size = ElementTypeInfoTable[type].size;
    char *d = static_cast<char *>(static_cast<void *>(ws_array_data(v)));
    for (Word i = 0; i <= s.full; i++) {
        Word *chunk = ws_ptr(i < s.full ? ws_array_data(ws_ptr(s.chunks.value))[i] : s.text.value);
        Word n = i < s.full ? SINK_CHUNK : s.length;
        sink_copy_typed(type, d + (size_t)(i * SINK_CHUNK) * size, ws_elem_type(chunk), ws_array_data(chunk), n);
    }
    return ws_word(v);
}

// Exports the right argument into Rslt.
void export_value(int form, Word null, int formatted, int strict) {
    VectorSink s{};
    roots_link(&s.text);
    roots_link(&s.chunks);
    json_write(form, &Rarg(), null, formatted, strict, sink_vector, &s);
    Word v = sink_text(s);
    slot_release(&s.chunks.value);
    roots_unlink(&s.chunks);
    slot_release(&s.text.value);
    roots_unlink(&s.text);
    slot_release(&Rslt());
    Rslt() = v;
}

// ---- Options ----

struct JsonOptions {
    int form;
    int formatted;
};

void bad_option(uint32_t number) {
    err_raise(number, VARIANT_DETAIL_BAD_VALUE, 0, VARIANT_SOURCE, VL_BAD_VALUE);
}

void take_option(int code, Word *value, void *context, int is_ref) {
    JsonOptions *o = static_cast<JsonOptions *>(context);
    Word v = *value;
    if (code == 0 || code == 1) {
        if (is_ref || !is_simple_chars(v)) bad_option(EN_DOMAIN);
        if (ws_rank(ws_ptr(v)) > 0) bad_option(EN_RANK);
        char32_t c = json_char_at(ws_ptr(v), 0);
        if (c != 'D' && c != 'M') bad_option(EN_DOMAIN);
        o->form = c == 'M' ? JF_MATRIX : JF_NAMESPACES;
        return;
    }
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_array_count(p) != 1 ||
        !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
        bad_option(EN_DOMAIN);
    double x = pk_item_as_double(p, 0, -1);
    if (x != 0 && x != 1) bad_option(EN_DOMAIN);
    o->formatted = x == 0;
}

// A Boolean from a simple numeric singleton, else the error given.
int boolean_of(Word v, uint32_t number, int32_t detail) {
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_array_count(p) != 1 ||
        !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
        err_raise(number, detail, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
    double x = pk_item_as_double(p, 0, -1);
    if (x != 0 && x != 1) err_raise(number, detail, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
    return x == 1;
}

// The integer items of the I-beams' left argument into out (at most max), each within its
// range; answers how many there are.
int ibeam_ints(int *out, int max, const int *high) {
    Word l = Larg();
    if (!ws_is_block(l)) return 0;
    Word *p = ws_ptr(l);
    if (ws_rank(p) > 1) err_raise(EN_RANK, DETAIL_LEFT, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
    Word n = ws_array_count(p);
    if (n > max) err_raise(EN_LENGTH, DETAIL_LEFT, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
    if (n && (ws_kind(p) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC)))
        err_raise(EN_DOMAIN, DETAIL_LEFT, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
    for (Word i = 0; i < n; i++) {
        double x = pk_item_as_double(p, i, -1);
        if (x != (double)(int)x || x < 0 || x > high[i]) err_raise(EN_DOMAIN, DETAIL_LEFT, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
        out[i] = (int)x;
    }
    return (int)n;
}

}  // namespace

char32_t json_char_at(const Word *p, Word i) {
    const void *d = p + 3 + ws_rank(p);
    switch (ws_elem_type(p)) {
    case ET_CHAR8: return static_cast<const uint8_t *>(d)[i];
    case ET_CHAR16: return static_cast<const uint16_t *>(d)[i];
    case ET_CHAR32: return static_cast<const uint32_t *>(d)[i];
    case ET_CHARAV: return avu_code_at(static_cast<const uint8_t *>(d)[i]);
    default: return 0;
    }
}

void quad_json() {
    int export_ = 0;
    if (ws_is_block(Larg())) {
        if (ws_kind(ws_ptr(Larg())) <= BK_SIMPLE && ws_rank(ws_ptr(Larg())) != 0 &&
            (ws_kind(ws_ptr(Larg())) == BK_SIMPLE || ws_kind(ws_ptr(Larg())) == BK_NESTED))
            err_raise(EN_RANK, DETAIL_LEFT, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
        export_ = boolean_of(Larg(), EN_DOMAIN, JD_LEFT);
    } else {
        export_ = !is_simple_chars(Rarg());
    }
    JsonOptions o{JF_NAMESPACES, 0};
    variant_for_each_option(reg_ctx.frame_list, JsonOptionTable, 1, take_option, &o);
    if (export_) export_value(o.form, 0, o.formatted, 1);
    else import(o.form, 0);
}

void json_ibeam_import() {
    static const int high[1] = {2};
    int form = 0;
    ibeam_ints(&form, 1, high);
    import(form, ns_null_object());
}

void json_ibeam_export() {
    static const int high[3] = {2, 1, 1};
    int a[3] = {0, 0, 1};
    ibeam_ints(a, 3, high);
    export_value(a[0], ns_null_object(), a[1], a[2]);
}

void json_ibeam_bool() {
    Word r = Rarg();
    if (!ws_is_block(r) || ws_array_count(ws_ptr(r)) != 1) err_raise(EN_LENGTH, DETAIL_RIGHT, 0, QUADJSON_SOURCE, QUADJSON_LINE_RIGHT);
    int b = boolean_of(r, EN_DOMAIN, DETAIL_RIGHT);
    Word *v = b ? json_make_true() : json_make_false();
    slot_release(&Rslt());
    Rslt() = ws_word(v);
}

void json_ibeam_name() {
    Word l = Larg();
    if (!ws_is_block(l) || ws_array_count(ws_ptr(l)) != 1) err_raise(EN_LENGTH, DETAIL_LEFT, 0, QUADJSON_SOURCE, QUADJSON_LINE_LEFT);
    int back = boolean_of(l, EN_DOMAIN, DETAIL_LEFT);
    if (!is_simple_chars(Rarg())) err_raise(EN_DOMAIN, DETAIL_RIGHT, 0, QUADJSON_SOURCE, QUADJSON_LINE_RIGHT);
    Word *p = ws_ptr(Rarg());
    if (ws_rank(p) > 1) err_raise(EN_RANK, DETAIL_RIGHT, 0, QUADJSON_SOURCE, QUADJSON_LINE_RIGHT);
    Word *v;
    if (back && ws_array_count(p) == 0) {
        v = ws_alloc_array(ET_CHAR8, 1, 0);
    } else {
        v = back ? json_name_from_apl(&Rarg()) : json_name_to_apl(&Rarg());
    }
    slot_release(&Rslt());
    Rslt() = ws_word(v);
}
