// Messages of the remote development protocol (see messages.h): field records and their
// conversions, the direct writer, the namespace route, the parser, reading fields, sending and
// I-beams 3550-3552.
#include "remote/messages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "interchange/json.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"

std::atomic<int> LinkState{LINK_DOWN};
int (*transport_send)(const char *text, int32_t length) = nullptr;
RemoteSendFn send_function = remote_transport_send;
void *(*msgbuf_realloc)(void *, size_t) = realloc;

namespace {

const char *const MESSAGE_SOURCE = "tavo_message";
enum MsgLine : int32_t {
    ML_BAD_UTF8 = 711, ML_CHARS = 1375, ML_WIDE = 1425, ML_FIELD_RANK = 1488,
    ML_FIELD_LENGTH = 1490, ML_FIELD_NAME = 1494, ML_BUILD_NAME = 1536, ML_BUILD_RANK = 1541,
    ML_BUILD_MANY = 1544, ML_BUILD_TRIPLES = 1545, ML_BUILD_FIELD_NAME = 1580,
    ML_BUILD_VALUE = 1586, ML_BUILD_AGAIN = 1618, ML_BUILD_RESULT = 1626,
};
const int32_t MSG_DETAIL_LEFT = 41, MSG_DETAIL_RIGHT = 42;
const size_t MSG_COMMAND_NAME_ROOM = 1024;
const char16_t MESSAGE_SPACE_NAME[] = u"[TAVO msg]";

bool msg_is_chars(const Word *p) {
    int t = ws_elem_type(p);
    return ws_kind(p) == BK_SIMPLE && (t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32 || t == ET_CHARAV);
}

bool msg_is_int_type(int t) {
    return t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || t == ET_INT64;
}

Word *msg_block_of(Word v) { return ws_is_block(v) ? ws_ptr(v) : nullptr; }

// Item i of a simple numeric array as a double; false for a type that is not plain numeric.
bool msg_simple_item(const Word *p, Word i, double *out, int64_t *whole, bool *is_whole) {
    const void *d = p + 3 + ws_rank(p);
    *is_whole = true;
    switch (ws_elem_type(p)) {
    case ET_BOOL: *whole = (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1; break;
    case ET_INT8: *whole = static_cast<const int8_t *>(d)[i]; break;
    case ET_INT16: *whole = static_cast<const int16_t *>(d)[i]; break;
    case ET_INT32: *whole = static_cast<const int32_t *>(d)[i]; break;
    case ET_INT64: *whole = static_cast<const int64_t *>(d)[i]; break;
    case ET_DOUBLE:
        *out = static_cast<const double *>(d)[i];
        *is_whole = false;
        return true;
    default: return false;
    }
    *out = (double)*whole;
    return true;
}

// Item i of a vector (simple numeric, or nested with simple numeric scalars) as a number.
bool msg_vector_item(const Word *p, Word i, double *out, int64_t *whole, bool *is_whole) {
    if (ws_kind(p) == BK_SIMPLE) return msg_simple_item(p, i, out, whole, is_whole);
    if (ws_kind(p) != BK_NESTED) return false;
    const Word *item = msg_block_of(ws_array_data(const_cast<Word *>(p))[i]);
    if (!item || ws_kind(item) != BK_SIMPLE || ws_rank(item) != 0) return false;
    return msg_simple_item(item, 0, out, whole, is_whole);
}

bool msg_to_int32(double x, int64_t whole, bool is_whole, int32_t *out) {
    if (is_whole) {
        if (whole < INT32_MIN || whole > INT32_MAX) return false;
        *out = (int32_t)whole;
        return true;
    }
    if (!(x >= INT32_MIN && x <= INT32_MAX) || x != std::floor(x)) return false;
    *out = (int32_t)x;
    return true;
}

int msg_set_status(FieldRecord *r, int status) {
    r->status = status;
    return status;
}

// ---- Field conversions by type ----

int msg_from_int(FieldRecord *r, const Word *p) {
    int t = p ? ws_elem_type(p) : -1;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0 || !msg_is_int_type(t) || t == ET_INT64)
        return FS_WRONG_KIND;
    double x;
    int64_t w;
    bool whole;
    msg_simple_item(p, 0, &x, &w, &whole);
    r->value.i = (int32_t)w;
    return FS_GOOD;
}

int msg_from_number(FieldRecord *r, const Word *p) {
    int t = p ? ws_elem_type(p) : -1;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0 || t == ET_INT64) return FS_WRONG_KIND;
    int64_t w;
    bool whole;
    if (!msg_simple_item(p, 0, &r->value.d, &w, &whole)) return FS_WRONG_KIND;
    return FS_GOOD;
}

// Item i of a numeric vector into item i of out: int32 (whole numbers in range) or double.
bool msg_put_item(const Word *p, Word i, int32_t *out) {
    double x;
    int64_t w;
    bool whole;
    return msg_vector_item(p, i, &x, &w, &whole) && msg_to_int32(x, w, whole, &out[i]);
}
bool msg_put_item(const Word *p, Word i, double *out) {
    int64_t w;
    bool whole;
    return msg_vector_item(p, i, &out[i], &w, &whole);
}

// FIELD_INTS and FIELD_NUMBERS: a vector whose every item converts to T.
template <class T> int msg_from_vector(FieldRecord *r, const Word *p) {
    if (!p || ws_rank(p) != 1 || (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED)) return FS_WRONG_KIND;
    Word n = ws_array_count(p);
    T *items = static_cast<T *>(malloc(n ? (size_t)n * sizeof(T) : 1));
    if (!items) return FS_MEMORY;
    for (Word i = 0; i < n; i++) {
        if (!msg_put_item(p, i, items)) {
            free(items);
            return FS_WRONG_KIND;
        }
    }
    r->value.count = n;
    r->data = items;
    return FS_GOOD;
}

int msg_from_string(FieldRecord *r, const Word *p) {
    if (!p || !msg_is_chars(p) || ws_rank(p) != 1) return FS_WRONG_KIND;
    int status = 0;
    r->value.s = apl_chars_to_utf8(p, &status);
    return status;
}

int msg_from_strings(FieldRecord *r, const Word *p) {
    if (!p || ws_rank(p) != 1 || ws_kind(p) != BK_NESTED) {
        if (p && ws_rank(p) == 1 && ws_array_count(p) == 0) {  // an empty simple vector: no texts
            r->value.count = 0;
            r->data = malloc(1);
            return r->data ? FS_GOOD : FS_MEMORY;
        }
        return FS_WRONG_KIND;
    }
    Word n = ws_array_count(p);
    char **texts = static_cast<char **>(malloc(n ? (size_t)n * sizeof(char *) : 1));
    if (!texts) return FS_MEMORY;
    for (Word i = 0; i < n; i++) {
        FieldRecord item{};
        int status = msg_from_string(&item, msg_block_of(ws_array_data(const_cast<Word *>(p))[i]));
        if (status) {
            while (i > 0) free(texts[--i]);
            free(texts);
            return status;
        }
        texts[i] = const_cast<char *>(item.value.s);
    }
    r->value.count = n;
    r->data = texts;
    return FS_GOOD;
}

int msg_from_wide(FieldRecord *r, const Word *p) {
    if (!p || !msg_is_chars(p) || ws_rank(p) != 1) return FS_WRONG_KIND;
    Word n = ws_array_count(p);
    char16_t *units = static_cast<char16_t *>(malloc(n ? (size_t)n * 2 : 1));
    if (!units) return FS_MEMORY;
    for (Word i = 0; i < n; i++) {
        uint32_t c = char_at(p, i);
        if (c > 0xFFFF) {  // one unit per character: no surrogate pairs are made here
            free(units);
            return FS_WRONG_KIND;
        }
        units[i] = (char16_t)c;
    }
    r->value.count = n;
    r->data = units;
    return FS_GOOD;
}

// ---- Writing values ----

void msg_append_text(MessageBuffer *b, const char *s) { msgbuf_append(b, s, strlen(s)); }

void msg_append_int(MessageBuffer *b, int32_t v) {
    char t[16];
    msgbuf_append(b, t, (size_t)snprintf(t, sizeof t, "%d", v));
}

// "%.16g"; NaN and the infinities have no JSON form and are written null.
void msg_append_number(MessageBuffer *b, double x) {
    if (!std::isfinite(x)) {
        msg_append_text(b, "null");
        return;
    }
    char t[32];
    msgbuf_append(b, t, (size_t)snprintf(t, sizeof t, "%.16g", x));
}

// UTF-16 units as a JSON string: a surrogate pair is one code point, a lone surrogate -5.
int msg_append_wide(MessageBuffer *b, const char16_t *units, int64_t n) {
    char *text = static_cast<char *>(malloc((size_t)n * 6 + 1));
    if (!text) return FS_MEMORY;
    size_t used = 0;
    for (int64_t i = 0; i < n; i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        int k = utf8_put_char(c, text + used);
        if (k < 0) {
            free(text);
            return FS_WRONG_KIND;
        }
        used += (size_t)k;
    }
    msgbuf_append_json_text(b, text, used);
    free(text);
    return FS_GOOD;
}

// The value of one record by its type; answers its status.
int msg_append_value(MessageBuffer *b, const FieldRecord *r) {
    int64_t n = r->value.count;
    switch (r->type) {
    case FIELD_INT: msg_append_int(b, r->value.i); return FS_GOOD;
    case FIELD_NUMBER: msg_append_number(b, r->value.d); return FS_GOOD;
    case FIELD_STRING: msgbuf_append_json_string(b, r->value.s ? r->value.s : ""); return FS_GOOD;
    case FIELD_WIDE: return msg_append_wide(b, static_cast<const char16_t *>(r->data), n);
    case FIELD_INTS:
    case FIELD_NUMBERS:
    case FIELD_STRINGS:
        msgbuf_append(b, "[", 1);
        for (int64_t i = 0; i < n; i++) {
            if (i) msgbuf_append(b, ",", 1);
            if (r->type == FIELD_INTS) msg_append_int(b, static_cast<const int32_t *>(r->data)[i]);
            else if (r->type == FIELD_NUMBERS) msg_append_number(b, static_cast<const double *>(r->data)[i]);
            else msgbuf_append_json_string(b, static_cast<const char *const *>(r->data)[i]);
        }
        msgbuf_append(b, "]", 1);
        return FS_GOOD;
    default: return FS_NOT_WRITABLE;
    }
}

// Whether the direct writer can write a FIELD_ARRAY's array: an integer scalar or vector, or a
// character vector.
bool msg_direct_array(Word v) {
    const Word *p = msg_block_of(v);
    if (!p || ws_kind(p) != BK_SIMPLE) return false;
    if (msg_is_int_type(ws_elem_type(p))) return ws_rank(p) <= 1;
    return msg_is_chars(p) && ws_rank(p) == 1;
}

bool msg_all_direct(FieldRecord *const *records) {
    for (FieldRecord *const *r = records; *r; r++) {
        if ((*r)->type >= FIELD_INT && (*r)->type <= FIELD_WIDE) continue;
        if ((*r)->type != FIELD_ARRAY || !(*r)->value.slot || !msg_direct_array(*(*r)->value.slot)) return false;
    }
    return true;
}

// ---- The namespace route ----

struct MsgNamespaceBuild {
    const char *name;
    FieldRecord *const *records;
    MessageBuffer *buffer;
    LocalRoot *message;
};

// Stores one field into the current space; a field whose value does not convert is skipped.
void msg_store_field(FieldRecord *r) {
    LocalRoot name, value;
    roots_link(&name, ws_word(utf8_to_apl_chars(r->name, nullptr)));
    roots_link(&value);
    Word *v = field_to_apl(r);
    if (v) {
        value.value = ws_word(v);
        Word *key = ws_ptr(name.value);
        Word *e = sym_lookup(ws_array_data(key), (size_t)ws_array_count(key), ET_CHAR32, sym_insert,
                             name.value);
        Word old = e[SYM_VALUE];
        e[SYM_VALUE] = value.value;
        value.value = 0;
        slot_release(&old);
        sym_set_class(e, is_ns_ref(e[SYM_VALUE]) ? NC_NAMESPACE : NC_VARIABLE);
    }
    roots_unlink(&value);
    roots_unlink(&name);
    slot_release(&name.value);
}

void msg_build_namespace(void *context) {
    MsgNamespaceBuild &nb = *static_cast<MsgNamespaceBuild *>(context);
    LocalRoot &msg = *nb.message;
    msg.value = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    Word *first = utf8_to_apl_chars(nb.name, nullptr);
    ws_array_data(ws_ptr(msg.value))[0] = ws_word(first);
    ns_push_frame();
    LocalRoot space;
    roots_link(&space, ws_word(ns_create(nullptr)));
    ns_set_current(space.value);
    Word *e = sym_lookup(MESSAGE_SPACE_NAME, sizeof MESSAGE_SPACE_NAME / 2 - 1, ET_CHAR16, sym_insert, 0);
    e[1]++;
    Word *rec = ws_ptr(space.value);
    Word old = rec[NS_NAME];
    rec[NS_NAME] = ws_word(e);
    slot_release(&old);
    ws_array_data(ws_ptr(msg.value))[1] = ws_counted(rec[NS_OWN_REF]);
    roots_unlink(&space);
    slot_release(&space.value);
    for (FieldRecord *const *r = nb.records; *r; r++) msg_store_field(*r);
    json_write(JF_NAMESPACES, &msg.value, 0, 0, 1, json_put_chars, nb.buffer);
    ns_pop_frame();
}

int msg_write_by_namespace(const char *name, MessageBuffer *b, FieldRecord *const *records) {
    LocalRoot message;
    roots_link(&message);
    MsgNamespaceBuild nb{name, records, b, &message};
    uint32_t en = remote_guarded_run(msg_build_namespace, &nb);
    roots_unlink(&message);
    slot_release(&message.value);
    if (b->failed) return FS_MEMORY;
    if (b->bad_char) return FS_WRONG_KIND;
    if (en) return en == EN_DOMAIN ? FS_WRONG_KIND : (int)en;
    msgbuf_append(b, "", 1);
    return b->failed ? FS_MEMORY : FS_GOOD;
}

// ---- Parsing ----

char msg_command_name[MSG_COMMAND_NAME_ROOM];

size_t msg_parse_fill(void *context, char32_t *out, size_t room) {
    ParseContext *ctx = static_cast<ParseContext *>(context);
    size_t n = 0;
    uint32_t c;
    while (n < room) {
        int got = utf8_next_char(ctx, &c);
        if (got < 0) err_raise(EN_DOMAIN, 0, 0, MESSAGE_SOURCE, ML_BAD_UTF8);
        if (got == 0) break;
        out[n++] = c;
    }
    return n;
}

struct MsgParseRun {
    ParseContext ctx;
    LocalRoot *value;
};

void msg_parse_body(void *context) {
    MsgParseRun &run = *static_cast<MsgParseRun *>(context);
    json_read(JF_NAMESPACES, &run.value->value, ns_null_object(), 0, msg_parse_fill, &run.ctx);
}

// ---- I-beam helpers ----

void msg_set_result_word(Word v) { pi_reg_set(REG_RSLT, v); }
void msg_set_result_int(int32_t v) { msg_set_result_word(ws_word(pk_int_scalar(v))); }

// The single integer of a simple numeric array, or false.
bool msg_single_int(const Word *p, int32_t *out) {
    if (!p || ws_kind(p) != BK_SIMPLE || ws_array_count(p) != 1) return false;
    double x;
    int64_t w;
    bool whole;
    return msg_simple_item(p, 0, &x, &w, &whole) && msg_to_int32(x, w, whole, out);
}

struct MsgBuildRun {
    Word n;             // items of the left argument (read through the register: it may move)
    FieldRecord records[3];
    FieldRecord *list[4];
    char *names[3];
};

void msg_build_convert(void *context) {
    MsgBuildRun &run = *static_cast<MsgBuildRun *>(context);
    for (Word k = 0; k < run.n / 3; k++) {
        Word *items = ws_array_data(ws_ptr(Larg()));
        int status = 0;
        run.names[k] = apl_chars_to_utf8(msg_block_of(items[3 * k]), &status);
        if (!run.names[k]) err_raise(EN_DOMAIN, 0, 0, MESSAGE_SOURCE, ML_BUILD_FIELD_NAME);
        FieldRecord &r = run.records[k];
        r.name = run.names[k];
        if (field_from_apl(&r, &items[3 * k + 2])) err_raise(EN_DOMAIN, 0, 0, MESSAGE_SOURCE, ML_BUILD_VALUE);
    }
}

}  // namespace

int utf8_put_char(uint32_t c, char *out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    if (c < 0x80) { out[0] = (char)c; return 1; }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (c >> 18));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

int msgbuf_append_json_wide(MessageBuffer *b, const char16_t *units, int64_t n) {
    return msg_append_wide(b, units, n);
}

// ---- Guarded sections ----

uint32_t remote_guarded_run(void (*body)(void *), void *context) {
    int heap = ws_current_heap();
    Word depth = frame_list_depth();
    uint32_t en = err_guarded([&] {
        frame_push_mark();
        body(context);
    });
    if (en) ws_select_heap(heap);
    remote_pop_marks(depth);
    return en;
}

void remote_pop_marks(Word depth) {
    // The body may have left marks of its own above ours: unwind through each.
    for (Word now = frame_list_depth(); now > depth;) {
        frame_pop_mark();
        Word after = frame_list_depth();
        if (after >= now) break;  // no mark left above depth: nothing of ours to unwind
        now = after;
    }
}

// ---- Buffers ----

void msgbuf_append(MessageBuffer *b, const char *bytes, size_t n) {
    if (b->failed) return;
    if (b->length + n >= b->capacity) {
        size_t capacity = b->capacity + (n & ~(size_t)1023) + 1024;
        char *data = static_cast<char *>(msgbuf_realloc(b->data, capacity));
        if (!data) {
            b->failed = 1;
            return;
        }
        b->data = data;
        b->capacity = capacity;
    }
    if (n) memcpy(b->data + b->length, bytes, n);
    b->length += n;
}

int json_escape_byte(uint8_t c, char *out) {
    static const char ESCAPES[32] = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r'};
    if (c >= 0x20 && c != '"' && c != '\\') return 0;
    out[0] = '\\';
    if (c == '"' || c == '\\') {
        out[1] = (char)c;
        return 2;
    }
    if (ESCAPES[c]) {
        out[1] = ESCAPES[c];
        return 2;
    }
    static const char HEX[] = "0123456789ABCDEF";
    memcpy(out + 1, "u00", 3);
    out[4] = HEX[c >> 4];
    out[5] = HEX[c & 15];
    return 6;
}

void msgbuf_append_json_text(MessageBuffer *b, const char *text, size_t n) {
    msgbuf_append(b, "\"", 1);
    const char *run = text, *end = text + n;
    for (const char *s = text; s < end; s++) {
        char esc[JSON_ESCAPE_MAX];
        int k = json_escape_byte((uint8_t)*s, esc);
        if (!k) continue;
        msgbuf_append(b, run, (size_t)(s - run));
        run = s + 1;
        msgbuf_append(b, esc, (size_t)k);
    }
    msgbuf_append(b, run, (size_t)(end - run));
    msgbuf_append(b, "\"", 1);
}

void msgbuf_append_json_string(MessageBuffer *b, const char *text) { msgbuf_append_json_text(b, text, strlen(text)); }

void msgbuf_free(MessageBuffer *b) {
    free(b->data);
    *b = MessageBuffer{};
}

int json_put_chars(void *context, const char32_t *c, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (int r = json_put_char(context, c[i])) return r;
    return 0;
}

int json_put_char(void *context, char32_t c) {
    MessageBuffer *b = static_cast<MessageBuffer *>(context);
    char bytes[4];
    int n = utf8_put_char(c, bytes);
    if (n < 0) {
        b->bad_char = 1;
        return -1;
    }
    msgbuf_append(b, bytes, (size_t)n);
    return b->failed ? -1 : 0;
}

// ---- Building and sending ----

int json_write_message(const char *name, MessageBuffer *b, FieldRecord *const *records) {
    int status = FS_GOOD;
    msgbuf_append(b, "[", 1);
    msgbuf_append_json_string(b, name);
    msgbuf_append(b, ",{", 2);
    int written = 0;
    for (FieldRecord *const *rp = records; *rp; rp++) {
        const FieldRecord *r = *rp;
        FieldRecord temp{};
        if (r->type == FIELD_ARRAY) {
            if (!r->value.slot || !msg_direct_array(*r->value.slot)) {
                if (!status) status = FS_NOT_WRITABLE;
                continue;
            }
            const Word *p = msg_block_of(*r->value.slot);
            temp.name = r->name;
            temp.type = msg_is_chars(p) ? FIELD_STRING : ws_rank(p) == 0 ? FIELD_INT : FIELD_INTS;
            if (field_from_apl(&temp, r->value.slot)) continue;  // left out of the message
            r = &temp;
        }
        if (written++) msgbuf_append(b, ",", 1);
        msgbuf_append_json_string(b, r->name);
        msgbuf_append(b, ":", 1);
        int s = msg_append_value(b, r);
        if (r == &temp) field_record_free(&temp);
        if (s && !status) status = s;
    }
    msgbuf_append(b, "}]", 3);  // the NUL too
    if (b->failed) return FS_MEMORY;
    if (status) return status;
    b->length--;
    return FS_GOOD;
}

char *remote_build_message_list(const char *name, int *status, int64_t *length,
                                FieldRecord *const *records) {
    MessageBuffer b{};
    int s;
    if (msg_all_direct(records)) {
        s = json_write_message(name, &b, records);
    } else {
        s = msg_write_by_namespace(name, &b, records);
        if (!s) b.length--;
    }
    if (status) *status = s;
    if (s) {
        msgbuf_free(&b);
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = (int64_t)b.length;
    return b.data;
}

// The records of a variable argument list in a malloc'd null-terminated list, or null.
static FieldRecord **msg_gather_records(va_list args) {
    va_list count;
    va_copy(count, args);
    size_t n = 0;
    while (va_arg(count, FieldRecord *)) n++;
    va_end(count);
    FieldRecord **list = static_cast<FieldRecord **>(malloc((n + 1) * sizeof(FieldRecord *)));
    if (!list) return nullptr;
    for (size_t i = 0; i <= n; i++) list[i] = i < n ? va_arg(args, FieldRecord *) : nullptr;
    return list;
}

char *remote_build_message(const char *name, int *status, int64_t *length, ...) {
    va_list args;
    va_start(args, length);
    FieldRecord **list = msg_gather_records(args);
    va_end(args);
    if (!list) {
        if (status) *status = FS_MEMORY;
        return nullptr;
    }
    char *text = remote_build_message_list(name, status, length, list);
    free(list);
    return text;
}

int remote_send_list(const char *name, FieldRecord *const *records) {
    int status = 0;
    int64_t length = 0;
    char *text = remote_build_message_list(name, &status, &length, records);
    if (!text) return status;
    send_function(name, text, length);
    free(text);
    return 0;
}

int remote_send(const char *name, ...) {
    va_list args;
    va_start(args, name);
    FieldRecord **list = msg_gather_records(args);
    va_end(args);
    if (!list) return FS_MEMORY;
    int status = remote_send_list(name, list);
    free(list);
    return status;
}

int remote_send_formatted(const char *name, const char *format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0 || n >= (int)sizeof text) return 0;
    send_function(name, text, n);
    return 1;
}

int remote_transport_send(const char *, const char *text, int64_t length) {
    if (!transport_send || length > INT32_MAX) return 0;
    return transport_send(text, (int32_t)length);
}

// ---- Parsing and reading ----

int utf8_next_char(ParseContext *ctx, uint32_t *out) {
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ctx->text);
    size_t i = ctx->position;
    if (i >= ctx->length || s[i] == 0) return 0;
    uint32_t c = s[i];
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return -1;
    static const uint32_t LOWEST[4] = {0, 0x80, 0x800, 0x10000};
    c &= more ? 0x3F >> more : 0x7F;
    if (ctx->length - i <= (size_t)more) return -1;
    for (int k = 1; k <= more; k++) {
        if ((s[i + k] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (c < LOWEST[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    ctx->position = i + 1 + (size_t)more;
    *out = c;
    return 1;
}

const char *remote_parse(const char *text, size_t length, Word *fields, int *status) {
    slot_release(fields);
    LocalRoot value;
    roots_link(&value);
    MsgParseRun run{{text, 0, length}, &value};
    uint32_t en = remote_guarded_run(msg_parse_body, &run);
    int s = en ? (int)en : FS_MALFORMED;
    const Word *p = msg_block_of(value.value);
    if (!en && p && ws_kind(p) == BK_NESTED && ws_rank(p) == 1 && ws_array_count(p) == 2) {
        Word *items = ws_array_data(ws_ptr(value.value));
        const Word *first = msg_block_of(items[0]);
        int cs = 0;
        char *name = first && msg_is_chars(first) ? apl_chars_to_utf8(first, &cs) : nullptr;
        if (name && strlen(name) < MSG_COMMAND_NAME_ROOM && items[1] != ns_null_object() &&
            ns_space_of(items[1])) {
            memcpy(msg_command_name, name, strlen(name) + 1);
            *fields = ws_counted(items[1]);
            s = FS_GOOD;
        }
        free(name);
    }
    roots_unlink(&value);
    slot_release(&value.value);
    if (status) *status = s;
    return s ? nullptr : msg_command_name;
}

int remote_read_fields(Word *fields, FieldRecord *const *records) {
    if (!ws_is_block(*fields) || *fields == ns_null_object() || !ns_space_of(*fields)) {
        for (FieldRecord *const *r = records; *r; r++) (*r)->status = FS_ABSENT;
        return 0;
    }
    ns_push_frame();
    ns_set_current(*fields);
    int count = 0;
    for (FieldRecord *const *rp = records; *rp; rp++) {
        FieldRecord *r = *rp;
        size_t bytes = strlen(r->name);
        char32_t *key = static_cast<char32_t *>(malloc((bytes + 1) * sizeof(char32_t)));
        if (!key) {
            msg_set_status(r, FS_MEMORY);
            continue;
        }
        ParseContext ctx{r->name, 0, bytes};
        size_t n = 0;
        uint32_t c;
        int got;
        while ((got = utf8_next_char(&ctx, &c)) > 0) key[n++] = c;
        Word *e = got < 0 ? nullptr : sym_lookup(key, n, ET_CHAR32, sym_probe, 0);
        free(key);
        if (got < 0) msg_set_status(r, FS_WRONG_KIND);
        else if (!e || !e[SYM_VALUE]) msg_set_status(r, FS_ABSENT);
        else if (r->type < FIELD_INT || r->type > FIELD_ARRAY) msg_set_status(r, FS_BAD_TYPE);
        else if (field_from_apl(r, &e[SYM_VALUE]) == FS_GOOD) count++;
    }
    ns_pop_frame();
    return count;
}

int remote_get_fields(Word *fields, ...) {
    va_list args;
    va_start(args, fields);
    FieldRecord **list = msg_gather_records(args);
    va_end(args);
    if (!list) return 0;
    int count = remote_read_fields(fields, list);
    free(list);
    return count;
}

// ---- Conversions ----

int field_from_apl(FieldRecord *r, Word *slot) {
    const Word *p = msg_block_of(*slot);
    switch (r->type) {
    case FIELD_INT: return msg_set_status(r, msg_from_int(r, p));
    case FIELD_INTS: return msg_set_status(r, msg_from_vector<int32_t>(r, p));
    case FIELD_NUMBER: return msg_set_status(r, msg_from_number(r, p));
    case FIELD_NUMBERS: return msg_set_status(r, msg_from_vector<double>(r, p));
    case FIELD_STRING: return msg_set_status(r, msg_from_string(r, p));
    case FIELD_STRINGS: return msg_set_status(r, msg_from_strings(r, p));
    case FIELD_WIDE: return msg_set_status(r, msg_from_wide(r, p));
    case FIELD_ARRAY:
        if (!r->value.slot) return msg_set_status(r, FS_WRONG_KIND);
        slot_release(r->value.slot);
        *r->value.slot = ws_counted(*slot);
        return msg_set_status(r, FS_GOOD);
    default: return msg_set_status(r, FS_BAD_TYPE);
    }
}

Word *field_to_apl(FieldRecord *r) {
    int64_t n = r->value.count;
    Word *z;
    switch (r->type) {
    case FIELD_INT: return pk_int_scalar(r->value.i);
    case FIELD_NUMBER: return pk_float_scalar(r->value.d);
    case FIELD_STRING: return utf8_to_apl_chars(r->value.s ? r->value.s : "", nullptr);
    case FIELD_WIDE: return wide_to_apl_chars(static_cast<const char16_t *>(r->data), n, nullptr);
    case FIELD_ARRAY: return ws_ptr(ws_counted(*r->value.slot));
    case FIELD_INTS:
        z = ws_alloc_array(ET_INT32, 1, n);
        if (n) memcpy(ws_array_data(z), r->data, (size_t)n * 4);
        return z;
    case FIELD_NUMBERS:
        z = ws_alloc_array(ET_DOUBLE, 1, n);
        if (n) memcpy(ws_array_data(z), r->data, (size_t)n * 8);
        return z;
    case FIELD_STRINGS: {
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        if (n == 0) ws_array_data(ws_ptr(out.value))[0] = ws_word(pk_vector_from_wstr(u""));
        for (int64_t i = 0; i < n; i++) {
            Word v = ws_word(utf8_to_apl_chars(static_cast<const char *const *>(r->data)[i], nullptr));
            ws_array_data(ws_ptr(out.value))[i] = v;  // the vector may have moved
        }
        roots_unlink(&out);
        return ws_ptr(out.value);
    }
    default: msg_set_status(r, FS_BAD_TYPE); return nullptr;
    }
}

int field_record_free(FieldRecord *r) {
    switch (r->type) {
    case FIELD_INTS:
    case FIELD_NUMBERS:
    case FIELD_WIDE: free(const_cast<void *>(r->data)); break;
    case FIELD_STRING: free(const_cast<char *>(r->value.s)); break;
    case FIELD_STRINGS: {
        char **texts = static_cast<char **>(const_cast<void *>(r->data));
        for (int64_t i = r->value.count; i > 0; i--) free(texts[i - 1]);
        free(texts);
        break;
    }
    case FIELD_INT:
    case FIELD_NUMBER:
    case FIELD_ARRAY: break;
    default: return FS_BAD_TYPE;
    }
    r->data = nullptr;
    r->value.count = 0;
    return FS_GOOD;
}

char *apl_chars_to_utf8(const Word *array, int *status) {
    int dummy;
    int &s = status ? *status : dummy;
    if (!array || !msg_is_chars(array) || ws_rank(array) > 1) {
        s = FS_WRONG_KIND;
        return nullptr;
    }
    Word n = ws_array_count(array);
    char *text = static_cast<char *>(malloc((size_t)n * 6 + 1));
    if (!text) {
        s = FS_MEMORY;
        return nullptr;
    }
    size_t used = 0;
    for (Word i = 0; i < n; i++) {
        int k = utf8_put_char(char_at(array, i), text + used);
        if (k < 0) {
            free(text);
            s = FS_WRONG_KIND;
            return nullptr;
        }
        used += (size_t)k;
    }
    text[used] = 0;
    s = FS_GOOD;
    return text;
}

Word *utf8_to_apl_chars(const char *text, int *status) {
    Word *z = nullptr;
    int heap = ws_current_heap();
    uint32_t en = err_guarded([&] { z = utf8_to_chars(text); });
    if (en) {
        ws_select_heap(heap);
        if (!status) err_raise(EN_WS_FULL, 0, 0, MESSAGE_SOURCE, ML_CHARS);
        *status = EN_WS_FULL;
        return nullptr;
    }
    if (status) *status = FS_GOOD;
    return z;
}

Word *wide_to_apl_chars(const char16_t *units, int64_t count, int *status) {
    Word *z = nullptr;
    int heap = ws_current_heap();
    uint32_t en = err_guarded([&] { z = ws_alloc_array(ET_CHAR16, 1, count); });
    if (en) {
        ws_select_heap(heap);
        if (!status) err_raise(EN_WS_FULL, 0, 0, MESSAGE_SOURCE, ML_WIDE);
        *status = EN_WS_FULL;
        return nullptr;
    }
    if (count) memcpy(ws_array_data(z), units, (size_t)count * 2);
    if (status) *status = FS_GOOD;
    return z;
}

// ---- I-beams ----

void remote_parse_ibeam() {
    int status = 0;
    char *text = apl_chars_to_utf8(msg_block_of(Rarg()), &status);
    if (!text) {
        msg_set_result_int(status);
        return;
    }
    LocalRoot fields;
    roots_link(&fields);
    const char *name = remote_parse(text, strlen(text), &fields.value, &status);
    free(text);
    if (!name) {
        roots_unlink(&fields);
        msg_set_result_int(status);
        return;
    }
    LocalRoot result;
    roots_link(&result, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    Word *z = utf8_to_chars(name);
    Word *items = ws_array_data(ws_ptr(result.value));
    items[0] = ws_word(z);
    items[1] = fields.value;
    fields.value = 0;
    roots_unlink(&result);
    roots_unlink(&fields);
    msg_set_result_word(result.value);
}

void remote_field_ibeam() {
    const Word *l = msg_block_of(Larg());
    if (!l || ws_rank(l) != 1) err_raise(EN_RANK, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_FIELD_RANK);
    if (ws_array_count(l) != 2) err_raise(EN_LENGTH, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_FIELD_LENGTH);
    int32_t type = 0;
    const Word *name = ws_kind(l) == BK_NESTED ? msg_block_of(ws_array_data(const_cast<Word *>(l))[0]) : nullptr;
    const Word *t = ws_kind(l) == BK_NESTED ? msg_block_of(ws_array_data(const_cast<Word *>(l))[1]) : nullptr;
    int status = 0;
    char *utf8 = apl_chars_to_utf8(name, &status);
    if (!utf8 || !msg_single_int(t, &type)) {
        free(utf8);
        err_raise(EN_DOMAIN, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_FIELD_NAME);
    }
    LocalRoot array;
    roots_link(&array);
    FieldRecord r{};
    r.name = utf8;
    r.type = type;
    if (type == FIELD_ARRAY) r.value.slot = &array.value;
    FieldRecord *list[2] = {&r, nullptr};
    remote_read_fields(&Rarg(), list);
    free(utf8);
    if (r.status) {
        roots_unlink(&array);
        slot_release(&array.value);
        msg_set_result_int(r.status);
        return;
    }
    Word *z = nullptr;
    uint32_t en = err_guarded([&] { z = field_to_apl(&r); });
    field_record_free(&r);
    roots_unlink(&array);
    slot_release(&array.value);
    if (en) err_raise(en, 0, 0, MESSAGE_SOURCE, ML_CHARS);
    msg_set_result_word(ws_word(z));
}

void remote_build_ibeam() {
    const Word *name = msg_block_of(Rarg());
    if (!name || !msg_is_chars(name) || ws_rank(name) > 1)
        err_raise(EN_DOMAIN, MSG_DETAIL_RIGHT, 0, MESSAGE_SOURCE, ML_BUILD_NAME);
    MsgBuildRun run{};
    if (ws_is_block(Larg())) {
        const Word *l = ws_ptr(Larg());
        if (ws_rank(l) != 1) err_raise(EN_RANK, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_BUILD_RANK);
        run.n = ws_array_count(l);
        if (run.n > 9) err_raise(EN_LENGTH, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_BUILD_MANY);
        if (run.n % 3) err_raise(EN_LENGTH, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_BUILD_TRIPLES);
        if (run.n && ws_kind(l) != BK_NESTED) err_raise(EN_DOMAIN, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_BUILD_VALUE);
        for (Word k = 0; k < run.n / 3; k++) {
            int32_t type;
            if (!msg_single_int(msg_block_of(ws_array_data(const_cast<Word *>(l))[3 * k + 1]), &type))
                err_raise(EN_DOMAIN, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_BUILD_VALUE);
            run.records[k].type = type;
            run.list[k] = &run.records[k];
        }
    }
    int name_status = 0;
    char *command = apl_chars_to_utf8(name, &name_status);  // before anything can move it
    if (!command) err_raise(EN_DOMAIN, MSG_DETAIL_RIGHT, 0, MESSAGE_SOURCE, ML_BUILD_NAME);
    LocalRoot arrays[3];
    for (Word k = 0; k < 3; k++) {
        roots_link(&arrays[k]);
        if (run.records[k].type == FIELD_ARRAY) run.records[k].value.slot = &arrays[k].value;
    }
    uint32_t en = remote_guarded_run(msg_build_convert, &run);
    int status = 0;
    int64_t length = 0;
    char *text = nullptr;
    if (!en) text = remote_build_message_list(command, &status, &length, run.list);
    free(command);
    for (Word k = 0; k < run.n / 3; k++) {
        if (run.names[k]) field_record_free(&run.records[k]);
        free(run.names[k]);
    }
    for (int k = 2; k >= 0; k--) {
        roots_unlink(&arrays[k]);
        slot_release(&arrays[k].value);
    }
    if (en) err_raise(en, MSG_DETAIL_LEFT, 0, MESSAGE_SOURCE, ML_BUILD_AGAIN);
    if (!text) {
        msg_set_result_int(status);
        return;
    }
    Word *z = nullptr;
    uint32_t full = err_guarded([&] { z = utf8_to_chars(text); });
    free(text);
    if (full) err_raise(EN_WS_FULL, 0, 0, MESSAGE_SOURCE, ML_BUILD_RESULT);
    msg_set_result_word(ws_word(z));
}

FieldRecord field_int(const char *name, int32_t v) {
    FieldRecord r{};
    r.name = name;
    r.type = FIELD_INT;
    r.value.i = v;
    return r;
}

FieldRecord field_string(const char *name, const char *s) {
    FieldRecord r{};
    r.name = name;
    r.type = FIELD_STRING;
    r.value.s = s;
    return r;
}

FieldRecord field_wide(const char *name, const char16_t *units, int64_t n) {
    FieldRecord r{};
    r.name = name;
    r.type = FIELD_WIDE;
    r.value.count = n;
    r.data = units;
    return r;
}

FieldRecord field_strings(const char *name, const char *const *texts, int64_t n) {
    FieldRecord r{};
    r.name = name;
    r.type = FIELD_STRINGS;
    r.value.count = n;
    r.data = texts;
    return r;
}

FieldRecord field_array(const char *name, Word *slot) {
    FieldRecord r{};
    r.name = name;
    r.type = FIELD_ARRAY;
    r.value.slot = slot;
    return r;
}
