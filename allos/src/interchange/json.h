// JSON: the reader (text to namespaces, a four-column matrix of rows, or a tree of three-column
// matrices), the writer (values and namespaces, or the row matrices, to text), the member-name
// mangling, ⎕JSON and I-beams 7159 to 7162.
//
// Both directions are iterative: the reader keeps an open object or array in a JsonFrame on the
// frame list (type 0x5445) and an open namespace in a SpaceFrame; the value writer runs on
// trav_walk, whose TravFrames hold the open containers. Nesting is limited by the workspace
// only, and an error unwinds whatever was half built with the frame list and the local roots.
//
// Characters come from a JsonCharSource (a buffer filled by the source, one character of
// look-ahead, a count of characters taken for the error offsets) and go to a JsonSink. Errors are DOMAIN ERROR with the rows
// 486-510 of the "JSON conversion" messages (LIMIT ERROR 496 for a failing sink), raised from
// source "json"; the reader's messages end with " at offset n (⎕IO=k)", n the 1-based count of
// characters read.
//
// Holds JsonFrame (type 0x5445), JsonCharSource, JsonSink, JsonWriter, JsonWalk, the detail rows
// 486-511, the row type codes and result forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/nested/trav.h"
#include "memory/regs.h"
#include "memory/ws.h"

enum JsonDetail : int32_t {
    JD_END_UNEXPECTED = 486, JD_END_EXPECTED = 487, JD_CHARACTER = 488, JD_NUMBER = 489,
    JD_RANGE = 490, JD_STRING = 491, JD_HEX = 492, JD_UTF16 = 493, JD_ARRAY = 494,
    JD_OBJECT = 495, JD_OUTPUT = 496, JD_NOT_CONVERTIBLE = 497, JD_MATRIX = 498,
    JD_LEVEL = 499, JD_LEVEL_ZERO = 500, JD_LEVEL_NONZERO = 501, JD_LEVEL_STEP = 502,
    JD_LEVEL_INCREMENT = 503, JD_NAME = 504, JD_NAME_UNEXPECTED = 505, JD_TYPE_INT = 506,
    JD_TYPE = 507, JD_TYPE_MISMATCH = 508, JD_STRICT = 509, JD_CIRCULAR = 510, JD_LEFT = 511,
};

// Row type codes of the matrix forms.
enum JsonType { JT_OBJECT = 1, JT_ARRAY = 2, JT_NUMBER = 3, JT_STRING = 4, JT_NULL = 5,
                JT_BOOL = 6, JT_LITERAL = 7 };

// Result forms: namespaces, the four-column matrix, the tree of three-column matrices.
enum JsonForm { JF_NAMESPACES = 0, JF_MATRIX = 1, JF_TREE = 2 };

// JsonFrame: kind 5, subtype 0x44; words 5 and 6 are slots, 7 and 8 plain words.
const int JSON_FRAME_SUBTYPE = 0x44;
const Word JSON_FRAME_TYPE = 0x5445;
enum JsonFrameWord {
    JFW_CONTAINER = 5,  // reader: the array or namespace being built, or the container's row
    JFW_NAME = 6,       // reader: the pending member name; writer: the value written
    JFW_KIND = 7,       // '{' or '['
    JFW_COUNT = 8,      // items stored so far, or (writer) the next item
};

// The fill routine of a source: stores up to room characters at out and answers how many, 0 at
// the end of the input. The reader takes characters from its buffer and calls the routine once
// per buffer, so a source is one copying loop, not a call per character.
typedef size_t (*JsonFillFn)(void *context, char32_t *out, size_t room);
const size_t JSON_SOURCE_ROOM = 4096;

struct JsonCharSource {
    JsonFillFn fill;
    void *context;
    size_t next;     // the next character in buf
    size_t length;   // characters in buf
    uint64_t before; // characters taken before buf
    int held;        // the character at next has been looked at
    int ended;
    char32_t buf[JSON_SOURCE_ROOM];
};

// Reads one JSON text in the form given into *result (a root). null: the value that JSON null
// gives (counted by the reader), or 0 for the enclosed vector 'null'. keep_wide leaves strings
// 32-bit.
void json_read(int form, Word *result, Word null, int keep_wide, JsonFillFn fill, void *context);

// Member names: JSON name to APL name and back; each answers a new character vector.
Word *json_name_to_apl(Word *name);
Word *json_chars_to_apl_name(const char32_t *chars, Word n);  // json_name_to_apl of n characters
Word *json_name_from_apl(Word *name);

// The enclosed 32-bit vectors 'true', 'false' and 'null'.
Word *json_make_true();
Word *json_make_false();
Word *json_make_null();
// The three stand-ins into linked roots: true, false, and null (the value given, else 'null').
void json_make_reps(LocalRoot reps[3], Word null);

// The sink of the writer: takes n characters, answers 0, or non-zero when they could not be put.
// The writer gathers characters in the sink's buffer and hands them over as it fills, and the
// rest when the write ends (json_walk_close).
typedef int (*JsonPutFn)(void *context, const char32_t *chars, size_t n);
const size_t JSON_SINK_ROOM = 256;
struct JsonSink {
    JsonPutFn put;
    void *context;
    size_t used;  // characters in buf
    char32_t buf[JSON_SINK_ROOM];
};

// The writer's state; the representations live in the three local roots.
struct JsonWriter {
    int depth;
    int strict;
    int origin;
    char32_t line_break;  // 0: compact
    int first;
    LocalRoot *reps;      // three local roots: true, false, null
};

// Writes the value in *value (a root) in the form given to the sink. null: the value written
// as null (0: the enclosed vector 'null').
void json_write(int form, Word *value, Word null, int formatted, int strict, JsonPutFn put,
                void *context);

// The value writer as trav_walk callbacks, for callers that walk a value themselves (the remote
// protocol's outgoing messages). The context word is the address of a JsonWalk; the walk's
// flags are JSON_WALK_KINDS (nested arrays and spaces, a space's record walked for its table
// alone, the table read in order as it stands), and json_write_leave answers the flags.
struct JsonWalk {
    JsonWriter writer;
    JsonSink sink;
    Word objects;  // objects open: each a JsonFrame on the frame list (under a SpaceFrame when
                   // its space is made current)
};
const Word JSON_WALK_KINDS =
    ((Word)1 << BK_NESTED) | ((Word)1 << BK_RECORD) | TRAV_TABLE_ONLY | TRAV_IN_ORDER;
Word json_write_enter(Word *slot, Word depth, Word flags, Word context);
Word json_write_leave(Word *slot, Word depth, Word flags, Word context);
// Prepares a JsonWalk: the three representations in reps (linked local roots; null as in
// json_write), the index origin, the line break when formatted, no object open.
// json_walk_close unlinks and releases the representations.
void json_walk_open(JsonWalk *walk, LocalRoot reps[3], Word null, int formatted, int strict,
                    JsonPutFn put, void *context);
void json_walk_close(JsonWalk *walk);

// ⎕JSON (system code 0x710) and the I-beams.
void quad_json();
void json_ibeam_import();  // 7159
void json_ibeam_export();  // 7160
void json_ibeam_bool();    // 7161
void json_ibeam_name();    // 7162
