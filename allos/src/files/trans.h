// The terminal layer: output translate tables, terminal output through them, input codes and
// key names, the input log, the screen format file and the layer's start-up and exit.
//
// Table files (trans.cpp). Each output stream (descriptors 1, 2 and 5 to 31) may name a table
// file: a text that says, per character and per terminal mode, which bytes show it, how to
// switch modes and which bytes are the named control items. A file may be compiled on top of a
// base file (its first line "MOD: name"). Lines are visited from the last to the first and a
// definition is kept the first time it is met, so a later line wins over an earlier one and a
// file over its base. No table file ships: a stream whose file cannot be opened takes one of
// the two built-in tables (one mode, no characters, kind 8, the sixteen-colour palette), which
// write every character as UTF-8.
//
// A compiled TransTable is one C-heap block of exactly its used size; its arrays lie behind
// the record at the offsets it holds. Streams writing to one file share a TransStream record;
// streams whose settings name one table file share one TransTable (counted).
//
// Faults of a table file are numbered as TtMessageTable. Compiling answers the fault; the
// stream layer hands it to the installed reporter: tt_parse_error (standard error under the
// title, exit code 1) for output tables, fmt_fault (a status for the screen functions, nothing
// shown) for the format file.
//
// Output (transout.cpp). Writers put text on the current stream. Only a translating writer
// (the capturing writer of the first-byte table, a test's) makes tt_put_char look characters
// up in the table; every other writer takes the character as a code point and encodes it
// itself (the session's writers write UTF-8).
//
// Input (transin.cpp). Input codes: a character (>= 0) or a command (< 0). Until the session
// has a keyboard queue, every stream is read as redirected input is: one UTF-8 character at a
// time, control bytes through a small table. With the debug letter K every delivered code is
// logged to "apllog" in the current directory (mode 0600): it records every key, passwords
// included.
//
// Format file (fmtfile.cpp): the byte sequences and labels of the character-mode screen
// functions, compiled at start-up into a FormatTable; its status (0, 70, 71) is kept for them.
//
// Routines of trans.cpp (tt_): TransTable, TransStream, TtMessageTable; the finder (tt_find_file,
// tt_path_search along APLTRANS); tt_open_file with its notice; the reader (tt_read_files, base
// files by "MOD"); the line walker tt_for_each_line; tt_compile; the built-in tables;
// tt_resolve_stream, tt_load, tt_init_streams, tt_parse_error; the colour and first-byte tables
// (tt_colour_tables, tt_first_byte_permutation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Tables ----

const int TT_STREAMS = 32;            // descriptors 0 to 31
const int TT_SLOTS = 256;             // character slots: items 0 to 255
const int TT_ITEM_CC = 257;           // the "CC" sequence
const int TT_ITEM_MODE = 258;         // 258 + m switches the terminal into mode m
const size_t TT_TABLE_BYTES = 131072; // the compiler's working block
const size_t TT_TEXT_BYTES = 32768;   // a table file with its base files
const size_t TT_POOL_MAX = 65536;     // pool offsets are 16-bit
const int TT_LINE_SHOWN = 80;         // characters of a faulty line in the report

// Key-entry codes of the named control items.
const int32_t TT_KEY_INIT = -1, TT_KEY_RESET = -2;
const int32_t TT_KEY_V = -768, TT_KEY_C = -1024, TT_KEY_B = -1280;  // minus n

// Faults of table files (and of key names): indexes into TtMessageTable.
enum TtFault {
    TTF_EMPTY = 0, TTF_DIGIT = 1, TTF_NUMBER = 2, TTF_DASH = 3, TTF_LINE_CODE = 4, TTF_TOO_BIG = 5,
    TTF_CANT_READ = 7, TTF_NOT_TEXT = 8, TTF_SYNTAX = 9, TTF_COLON = 13, TTF_UTF = 16,
    TTF_MEMORY = 21, TTF_MOD_NAME = 22, TTF_TOO_MANY_CHARS = 23,
};
const int TT_MESSAGES = 25;                       // 24 is "unknown error"
extern const char *const TtMessageTable[TT_MESSAGES];
const char *tt_message(int index);                // any index above 23 is "unknown error"

// Identity of a file: st_dev and st_ino; all zero when unknown.
struct TtIdentity {
    uint64_t dev, ino;
};
bool tt_same_identity(const TtIdentity &a, const TtIdentity &b);  // both known and equal

struct TtKeyEntry {
    int16_t code;
    uint16_t offset;  // into the pool
    uint16_t length;
};

struct TransTable {
    int32_t refs;
    TtIdentity identity;
    int32_t modes;            // at least 1
    int32_t chars;            // code points defined, at most 256
    uint32_t codes[TT_SLOTS]; // a code point's position is its character slot
    int32_t kind;             // 8, 16, or 0 without a UTF line
    int32_t key_count;
    uint32_t lengths_at;      // (258 + modes) x modes bytes: an item's length in each mode
    uint32_t pool_at;
    uint32_t keys_at;
    uint32_t size;            // bytes of the whole block
    int32_t builtin;          // a built-in table: never freed
    // (258 + modes) 16-bit pool offsets follow the record.
};
inline uint16_t *tt_offsets(TransTable *t) { return reinterpret_cast<uint16_t *>(t + 1); }
inline uint8_t *tt_lengths(TransTable *t) { return reinterpret_cast<uint8_t *>(t) + t->lengths_at; }
inline uint8_t *tt_pool(TransTable *t) { return reinterpret_cast<uint8_t *>(t) + t->pool_at; }
inline TtKeyEntry *tt_keys(TransTable *t) {
    return reinterpret_cast<TtKeyEntry *>(reinterpret_cast<uint8_t *>(t) + t->keys_at);
}
inline int tt_items(const TransTable *t) { return TT_ITEM_MODE + t->modes; }
// The key entry with the code, or null.
const TtKeyEntry *tt_find_key(TransTable *t, int32_t code);

// The built-in tables: for terminals and for everything else.
extern TransTable *tt_builtin_terminal, *tt_builtin_other;
void tt_builtin_init();

// One file of the collected text: [start, end) of the text buffer, its path.
struct TtTextFile {
    size_t start, end;
    char path[1024];
};
const int TT_FILES_MAX = 16;

// A table file's text, its base files below it, each preceded by a form feed.
struct TtText {
    char bytes[TT_TEXT_BYTES];
    size_t start;  // the text is bytes[start, TT_TEXT_BYTES)
    int files;     // files[0] the top file, then its bases
    TtTextFile file[TT_FILES_MAX];
    // Where a fault was met: the line's start (SIZE_MAX when none).
    size_t fault_line;
};

// Finds a base file by name for tt_read_files: the path into out, or an empty string.
typedef void (*TtBaseFinder)(const char *name, char *out, size_t capacity);

// Reads the file at path (descriptor fd, open for reading; closed here) and its base files into
// text; answers -1 or the fault. A base that cannot be opened is fault 0 after the notice.
int tt_read_files(TtText *text, int fd, const char *path, TtBaseFinder finder);
// Compiles the collected text: a new C-heap TransTable (reference count 1) into *out, and -1;
// or the fault, with text->fault_line set.
int tt_compile(TtText *text, TransTable **out);
// Lines from the last to the first, each without its leading blanks (tab, line feed, carriage
// return, space); the handler answers -1 to go on, else a fault, which ends the walk.
typedef int (*TtLineHandler)(void *state, const char *line, const char *end, TtText *text);
int tt_for_each_line(TtText *text, TtLineHandler handler, void *state);

// A decimal or "0x" hexadecimal number at *p (advanced): -1, or fault 1 (none) or 2 (past
// 0x1FFFFF).
int tt_number(const char **p, const char *end, uint32_t *out);
const char *tt_skip_blanks(const char *p, const char *end);  // spaces and tabs

// ---- Streams ----

struct TransStream {
    TransTable *table;
    TtIdentity identity;
    uint16_t column;
    uint8_t active;  // opened for output
    uint8_t used;    // the record is taken
};
extern TransStream *TransStreams[TT_STREAMS];

// Reports a fault of a stream's table file; does not return for output tables.
typedef void (*TtFaultReporter)(int index);
extern TtFaultReporter tt_fault_reporter;
extern int tt_quiet;  // no "Can't access" notices (quiet runtime, terminal session)

// At start-up: every stream settled, tables compiled, colour and first-byte tables derived.
void tt_init_streams();
// The stream's table file path into out: the stream's setting, the terminal name, the
// "APLTRANS" folders or the product folder's "apltrans". find: do not skip the file opened last.
void tt_find_file(const char *name, int stream, char *out, size_t capacity, int find);
// The search along a list of folders (the setting list_setting, ';' between them) from *index,
// where it stops; a file with the identity *skip is passed over (and *skip becomes the one
// found). Without the setting: the product folder (QUORVA) / folder_name / name.
void tt_path_search(const char *name, const char *list_setting, const char *folder_name, char *out,
                    size_t capacity, int *index, TtIdentity *skip);
// A setting's value as UTF-8: false when absent or empty.
bool tt_setting(const char *name, char *out, size_t capacity);
bool tt_has_separator(const char *name);  // '/', '\\' or ':'
// ".ext" appended unless the name's last part has an extension.
void tt_with_extension(char *name, size_t capacity, const char *ext);
// Opens a table file for reading: the descriptor, or -1 (notice unless quiet or silent).
int tt_open_file(const char *path, int stream, const char *suffix);
// Settles stream n: 1 when its table file is open and must be compiled.
int tt_resolve_stream(int n);
// The fatal reporter: the fault, the file and the line on standard error under the title;
// exit code 1.
[[noreturn]] void tt_parse_error(int index);
// Compiles the open table file of stream n (fd, path): the table, or the reporter is called.
TransTable *tt_load(int n, int fd, const char *path);
// Back to the state before tt_init_streams (tests).
void tt_streams_forget();

// The colour tables of the character-mode session (red, green, blue), and their copies.
struct TtColourTables {
    uint8_t fg[256][3], bg[256][3];
    uint8_t fg_copy[256][3], bg_copy[256][3];
};
extern TtColourTables tt_colours;
// The first byte written for each character through the chosen stream's table.
extern uint8_t tt_first_bytes[256];
extern int tt_first_bytes_made;
// Derives both from stream s's table (or the built-in terminal table when s is -1).
void tt_colour_tables_from(int s);
void tt_colour_tables();
// The first-byte table when it is a permutation of 0 to 255, else null.
const uint8_t *tt_first_byte_permutation();

// ---- Output ----

// A writer: bytes (the count written); a character, encoded by the writer (1, or -1);
// translating writers get the table's sequences from tt_put_char instead of characters.
struct TtWriter {
    int (*bytes)(const uint8_t *p, int n);
    int (*chars)(char32_t c);
    int translating;
};
extern const TtWriter tt_descriptor_writer, tt_stream_writer, tt_capturing_writer,
    tt_length_probe;
extern int tt_probe_length;  // what the length probe was given last

typedef void (*TtFailFn)();
// Selects the current stream: a descriptor (0 to 32) with the descriptor writer, or a C stream
// with the stream writer. No TransStream for it: the failure handler is called at once.
void tt_open_output(int fd, TtFailFn fail);
void tt_open_output_stream(FILE *f, TtFailFn fail);
// Makes w the current writer (the colour pass, tests).
void tt_set_writer(const TtWriter *w);
const TtWriter *tt_current_writer();
TransStream *tt_current_stream();
int tt_current_mode();
void tt_put_char(char32_t c);
void tt_put_reset();
void tt_put_key(int32_t code);
// Appends item i's sequence in the current mode at *out (advanced); answers its length.
int tt_emit_item(TransTable *t, int item, uint8_t **out);
// At exit: RESET to every active stream, tables released.
void tt_release_streams();
// The capturing writer's current entry.
void tt_capture_into(uint8_t *entry);
// The current stream: its record, descriptor, C stream, writer, failure handler and mode;
// saved while a pass writes through s with the capturing writer.
struct TtOutputState {
    TransStream *stream;
    int fd;
    FILE *file;
    const TtWriter *writer;
    TtFailFn fail;
    uint8_t mode;
};
void tt_capture_begin(TtOutputState *saved, TransStream *s);
void tt_capture_end(const TtOutputState *saved);

// ---- Input ----

const int32_t TT_CODE_NOTHING = -87024, TT_CODE_LITERAL = -87022, TT_CODE_AS_IS = -87026;
const int32_t TT_CODE_ER = -4, TT_CODE_NO_KEY = 32767;
const int32_t TT_CODE_NONE = -87023;  // a raw source that has no key now ("Flag for no key")
const int TT_KEY_NAMES = 115;

int32_t tt_input_code(int stream);
// One key of the stream through the input table. Its characters come from the raw source:
// standard input as UTF-8, any other descriptor through its text record; a source may answer
// TT_CODE_NONE, which is answered as it is. A terminal's own key decoder, while it decodes,
// comes first. While tt_queue_input is set, stream 0's keys come from the keyboard queue instead (the terminal session pushes them there): TT_CODE_AS_IS x is
// x, TT_CODE_LITERAL c the character c (a blank the destructive space -26, a private-use
// character its command), a window's key is skipped, a negative code is itself, and a key
// pushed by its virtual-key code (behind a state entry of its modifiers) is the keyboard command
// table's code for it (TT_CODE_NOTHING for none). When the queue is empty tt_queue_wait waits:
// 1 when a key came, else the code to answer (0 at the end of input).
int32_t tt_read_key(int stream);
extern int tt_queue_input;
extern int32_t (*tt_queue_wait)();
typedef int32_t (*TtRawSource)(int stream);
extern TtRawSource tt_raw_source;
// A terminal's own key decoder, while it decodes (full-screen mode): a key code (negative),
// a character, or TT_CODE_AS_IS for a stream that is not its own.
typedef int32_t (*TtKeyDecoder)(int stream);
extern TtKeyDecoder tt_key_decoder;
int32_t tt_single_key();
const char32_t *tt_mode_label(const char32_t *name);
void tt_release_inputs();
void tt_log_open();
void tt_log_close();
void tt_log_code(int32_t code);
extern int tt_log_fd;
// A key name at text (n characters): -1 with *code and *used (characters read), or the fault.
int tt_key_code(const char32_t *text, size_t n, int32_t *code, size_t *used);
// The key name of a code, in a static buffer (empty when there is none).
const char32_t *tt_key_name(int32_t code);
// n (0 to 999) in decimal at out; answers the digits written.
int tt_key_digits(int n, char32_t *out);
// The screen functions' conversion: KEY CODE UNRECOGNISED (61) for a bad name.
int32_t tt_key_code_checked(const char32_t *text, size_t n);
[[noreturn]] void tt_key_fault(int index);

// ---- Format file ----

const int FMT_DISPLAYS = 7, FMT_MODES = 12, FMT_KEYS_MAX = 10;
const int32_t FMT_CODE_D = -134, FMT_CODE_M = -267, FMT_CODE_F = -512, FMT_CODE_LABEL = -768;
const int FMT_TEXT_MAX = 16;
enum FmtStatus { FMT_LOADED = 0, FMT_ACCESS_ERROR = 70, FMT_FILE_ERROR = 71 };

struct FormatTable {
    TtIdentity identity;
    int32_t displays, modes, keys, labels;
    int32_t entry_count;
    uint32_t entries_at;  // TtKeyEntry records
    uint32_t pool_at;
    uint32_t size;
};
extern FormatTable *fmt_table;
extern int fmt_status;

void fmt_init();
void fmt_find_file(char *out, size_t capacity);
// Compiles the collected text of a format file: -1 and the table, or a fault (70 for a full
// pool).
int fmt_compile(TtText *text, FormatTable **out);
// Loads the format file at path: sets fmt_table and fmt_status.
void fmt_load(const char *path);
void fmt_release();
// The entry's text as 32-bit characters (static buffer), or null; NONCE ERROR past 16.
const char32_t *fmt_entry_text(int32_t code);
int fmt_entry_length(int32_t code);
void fmt_fault(int index);

// The layer's life-cycle handler: start-up (0) and exit (1).
void term_lifecycle(int event);
