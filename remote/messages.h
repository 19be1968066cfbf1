// Messages of the remote development protocol: typed field records, the direct JSON writer,
// the namespace route through the JSON export, the parser of incoming texts, the send function
// and I-beams 3550-3552.
//
// A message is one UTF-8 JSON text: ["Name",{"field":value,...}]. The direct writer appends
// straight into a MessageBuffer on the C heap and never touches the workspace; a FIELD_ARRAY
// record whose array it cannot express sends the whole message through a namespace written by
// the JSON export. Incoming texts are read by the JSON import into a command name (a static
// buffer) and a namespace of fields, from which handlers read typed records again.
//
// UTF-8 on the link stops at U+10FFFF and has no surrogates: a sequence outside that is DOMAIN
// ERROR on input (source "tavo_message", line 711) and status -5 on output.
//
// Statuses: 0 good, -1 out of memory, -2 malformed message, -3 field absent, -4 type outside
// 1..8, -5 value of the wrong kind (a caught DOMAIN ERROR is -5), 99 a type the direct writer
// cannot write, else the number of the APL error caught.
//
// Ownership: records filled by field_from_apl own their texts and item arrays (free them with
// field_record_free); records a sender fills point at the sender's own data. Texts answered
// by remote_build_message and apl_chars_to_utf8 are malloc'd and the caller's to free.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

enum FieldType : int32_t {
    FIELD_INT = 1, FIELD_INTS = 2, FIELD_NUMBER = 3, FIELD_NUMBERS = 4, FIELD_STRING = 5,
    FIELD_STRINGS = 6, FIELD_WIDE = 7, FIELD_ARRAY = 8,
};

enum FieldStatus : int32_t {
    FS_GOOD = 0, FS_MEMORY = -1, FS_MALFORMED = -2, FS_ABSENT = -3, FS_BAD_TYPE = -4,
    FS_WRONG_KIND = -5, FS_NOT_WRITABLE = 99,
};

// The value word: which member holds depends on the type.
union FieldValue {
    int32_t i;          // FIELD_INT
    double d;           // FIELD_NUMBER
    const char *s;      // FIELD_STRING: NUL-terminated UTF-8
    int64_t count;      // FIELD_INTS, FIELD_NUMBERS, FIELD_STRINGS, FIELD_WIDE
    Word *slot;         // FIELD_ARRAY: the slot that holds or receives the array (a root)
};

struct FieldRecord {
    const char *name;   // NUL-terminated UTF-8
    int32_t type;       // FieldType
    FieldValue value;
    const void *data;   // int32_t, double, const char * or char16_t items
    int32_t status;
};

struct MessageBuffer {
    char *data;
    size_t capacity;
    size_t length;
    int failed;
    int bad_char;  // the namespace route met a code point without a UTF-8 form on the link
};

struct ParseContext {
    const char *text;
    size_t position;
    size_t length;
};

// The link's state (set by the transport): 0 down, 1 up, 2 identified.
enum LinkStateValue { LINK_DOWN = 0, LINK_UP = 1, LINK_IDENTIFIED = 2 };
extern std::atomic<int> LinkState;

// Where every outgoing text goes: name, text, length. By default remote_transport_send.
typedef int (*RemoteSendFn)(const char *name, const char *text, int64_t length);
extern RemoteSendFn send_function;
// The transport's sender; answers 0 while no transport library is loaded.
extern int (*transport_send)(const char *text, int32_t length);
int remote_transport_send(const char *name, const char *text, int64_t length);

// The allocator of message buffers (realloc; tests replace it to make growth fail).
extern void *(*msgbuf_realloc)(void *, size_t);

// ---- Buffers ----
void msgbuf_append(MessageBuffer *b, const char *bytes, size_t n);
void msgbuf_append_json_string(MessageBuffer *b, const char *text);
// n bytes of UTF-8 text as a JSON string: a NUL among them is escaped, not the end.
void msgbuf_append_json_text(MessageBuffer *b, const char *text, size_t n);
// The JSON escape of one byte of UTF-8 text into out (JSON_ESCAPE_MAX bytes): its length, 0 when
// the byte stands as it is. The double quote, the backslash and the control characters escape.
const int JSON_ESCAPE_MAX = 6;
int json_escape_byte(uint8_t c, char *out);
// UTF-16 units as a JSON string (a surrogate pair is one code point, a NUL is escaped); 0, -1
// (memory) or -5 (a lone surrogate), nothing appended on failure.
int msgbuf_append_json_wide(MessageBuffer *b, const char16_t *units, int64_t n);
void msgbuf_free(MessageBuffer *b);
// The JSON export's output: one code point as UTF-8; non-zero when it could not be put.
int json_put_char(void *context, char32_t c);
int json_put_chars(void *context, const char32_t *c, size_t n);  // json_put_char of each, up to a failure

// ---- Building and sending ----
// The direct writer over a null-terminated list of records; 0 or the first failing status.
int json_write_message(const char *name, MessageBuffer *b, FieldRecord *const *records);
// The text of a message (malloc'd, NUL-terminated) or null with *status set.
char *remote_build_message_list(const char *name, int *status, int64_t *length,
                                FieldRecord *const *records);
char *remote_build_message(const char *name, int *status, int64_t *length, ...);
// Builds and sends; 0 sent, else the build status (nothing sent). Records end with nullptr.
int remote_send_list(const char *name, FieldRecord *const *records);
int remote_send(const char *name, ...);
// Formats into 2048 bytes and sends the text as it is: 1 sent, 0 not (too long or failed).
int remote_send_formatted(const char *name, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// ---- Parsing and reading ----
// Parses an incoming text (up to length or its first NUL). Answers the command name (a static
// buffer, valid until the next parse) with *fields a counted namespace reference, or null with
// *fields 0 and *status set.
const char *remote_parse(const char *text, size_t length, Word *fields, int *status);
// Reads the named fields from the namespace in *fields into the records; answers how many were
// read with status 0.
int remote_read_fields(Word *fields, FieldRecord *const *records);
int remote_get_fields(Word *fields, ...);
// The next code point: 1, 0 at the end (length or NUL), -1 for a sequence outside the link's
// UTF-8.
int utf8_next_char(ParseContext *ctx, uint32_t *out);
// One code point as the link's UTF-8 into out (4 bytes): the bytes written, or -1 for a
// surrogate or a code point above U+10FFFF.
int utf8_put_char(uint32_t c, char *out);

// ---- Conversions ----
// Fills the record from the array in *slot by the record's type; answers the status (also in
// the record). Raises nothing.
int field_from_apl(FieldRecord *r, Word *slot);
// The APL value of a record (counted), or null with the status -4. May raise WS FULL.
Word *field_to_apl(FieldRecord *r);
int field_record_free(FieldRecord *r);
// Records of the senders' own data (name and value are not copied).
FieldRecord field_int(const char *name, int32_t v);
FieldRecord field_string(const char *name, const char *s);
FieldRecord field_wide(const char *name, const char16_t *units, int64_t n);
FieldRecord field_strings(const char *name, const char *const *texts, int64_t n);
// An array read into, or sent from, the slot (a root).
FieldRecord field_array(const char *name, Word *slot);
// A simple character array of rank 0 or 1 as malloc'd UTF-8; null with -5 (not characters, or
// a code point without a UTF-8 form on the link) or -1.
char *apl_chars_to_utf8(const Word *array, int *status);
// A 32-bit character vector of a UTF-8 text. With a status pointer an error gives null and
// status 1 (WS FULL); without one it is signalled.
Word *utf8_to_apl_chars(const char *text, int *status);
// A 16-bit character vector of count units.
Word *wide_to_apl_chars(const char16_t *units, int64_t count, int *status);

// ---- I-beams ----
void remote_parse_ibeam();  // 3550
void remote_field_ibeam();  // 3551
void remote_build_ibeam();  // 3552

// Runs body under a recovery point of its own: answers 0 or the APL error number caught, with
// the heap that was current put back. Frames the body pushed are cut back to a mark.
uint32_t remote_guarded_run(void (*body)(void *), void *context);
// Unwinds the frames above depth (a count of frames), through every mark frame among them.
void remote_pop_marks(Word depth);
template <class Body> uint32_t remote_guarded(Body body) {
    return remote_guarded_run([](void *c) { (*static_cast<Body *>(c))(); }, &body);
}
// remote_guarded with registers first .. first + n - 1 saved around body and given back as they
// were (what body left in them released); the save is guarded too, since a pending interrupt
// may strike its frame's allocation. The error number, 0 when none.
template <class Body> uint32_t remote_guarded_saving(int first, int n, Body body) {
    uint32_t inner = 0;
    uint32_t outer = remote_guarded([&] {
        reg_save(first, n);
        inner = remote_guarded(body);
        reg_clear_range(first, first + n - 1);
        reg_restore(first, n);
    });
    return inner ? inner : outer;
}
