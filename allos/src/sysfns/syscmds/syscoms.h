// System commands: the command table and its dispatch, the option parser and integer reader the
// commands share, the name listings and )ERASE (syscoms.cpp, syscoms_options.cpp).
//
// A command line's text is 32-bit, NUL-terminated and writable: the option parser blanks the
// options it consumed in place, so a later scan of the same text sees only the rest. Commands
// never signal APL errors: every failure is a message on the session, and the workspace stays
// as it was.
//
// Routines: SysCmdNameTable, SysCmdHandlerTable, syscmd_index, syscmd_dispatch (the runner: ⎕WSID
// resolved first, the open listing line ended and the command line syscmd_line reset after the
// handler), syscmd_run_line (the session's command step), the name listings ()FNS )OPS )VARS
// )OBJECTS )OBS )CLASSES )PROPS )METHODS )EVENTS, listing_names_of_class), )ERASE,
// ns_current_name_buf.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// ---- The command table ----

// A handler takes the text after the command word (NUL-terminated, writable) and its length.
typedef void (*SysCmdHandler)(char32_t *text, long n);

struct SysCmdNameRow {
    const char16_t *name;   // upper case, without the ")"
    SysCmdHandler session;  // the session's own handler, or null
};
const int SYSCMD_ROWS = 32;
extern const SysCmdNameRow SysCmdNameTable[SYSCMD_ROWS];
extern const SysCmdHandler SysCmdHandlerTable[SYSCMD_ROWS];

// Rows the callers name.
enum SysCmdRow { SCR_CLEAR = 0, SCR_LOAD = 11, SCR_OFF = 16, SCR_SAVE = 21, SCR_XLOAD = 29 };

// RootTable slot 50: the space the last )CS left (counted), for ")CS -".
const int RT_PREVIOUS_SPACE = 50;

// The row of a command word of n characters (whole word, case-insensitive), or -1.
int syscmd_index(const char32_t *word, long n);
// The command line the handlers read their argument from: SYSCMD_LINE_MAX columns, then the
// mark U+2337 in cell SYSCMD_LINE_MAX and blanks to the end. syscmd_line_length counts the
// characters of the line; the handler's text is NUL-terminated there.
const long SYSCMD_LINE_MAX = 2048;
const long SYSCMD_LINE_CELLS = 2065;
extern char32_t syscmd_line[SYSCMD_LINE_CELLS];
extern int64_t syscmd_line_column, syscmd_line_length;
// All cells blank, the mark in cell SYSCMD_LINE_MAX, both counters 0.
void syscmd_line_reset();
// Runs row's interpreter handler on the line's text from position: the pending listing line is
// forgotten first and ⎕WSID's cell made an ordinary value (an error there runs nothing); after
// the handler returns, a line it left open is ended and the line reset. A row outside the table,
// a position past syscmd_line_length or a length past SYSCMD_LINE_MAX runs nothing: answers 0,
// else 1.
int syscmd_dispatch(uint32_t row, uint32_t position);
// The session's command step for a line whose first non-blank character is ")": upper-cases
// the word, finds its row ("Incorrect command" when none), runs the session handler or
// syscmd_dispatch.
void syscmd_run_line(const char32_t *line, long n);

// RootTable slot 56: the permitted commands, a simple integer vector of rows, set by the
// program that embeds the interpreter (absent: every command is permitted).
const int RT_PERMITTED_COMMANDS = 56;
// Whether the command of row may run now.
int syscmd_permitted(int row);

// Runs a command given as text, as the IDE's menus do: six blanks, the command, and with an
// argument a blank and the argument (in double quotes with quoted) make the line, which runs
// under a recovery point of its own: an error inside ends the command and 0 is answered, never
// raised (only the restart of a )LOAD goes on to the main loop). Answers 1 for an argument given
// but empty, 2 for a line of SYSCMD_TEXT_LINE characters or more or a quoted argument holding a
// double quote (nothing runs then), else 0.
const size_t SYSCMD_TEXT_LINE = 2065;
int syscmd_run_text(const char32_t *command, const char32_t *argument, int quoted = 0);
int syscmd_run_with_file(const char32_t *command, const char32_t *path);
// The last line syscmd_run_text ran (NUL-terminated), else null.
extern const char32_t *syscmd_text_line;

// The file-name argument of a command (trimmed; a quoted name unquoted) NUL-terminated in out
// (room for PATH_MAX characters); null after "unacceptable char" (a ⌷ or a name the parser
// refuses) or "name too long". An empty argument gives an empty out.
char32_t *syscmd_file_arg(const char32_t *text, char32_t *out);

// ---- Options and parameters ----

enum SysCmdOptionKind : uint32_t { OPT_FLAG = 0, OPT_INT = 1, OPT_TEXT = 2 };

// One option a command accepts; a list ends with a record whose name is null.
struct SysCmdOption {
    const char *name;   // without the leading "-"
    uint32_t kind;      // SysCmdOptionKind
    int32_t seen;       // set when the option occurs
    int32_t value;      // kind 0: 1 when given; kind 1: the integer
    char32_t *text;     // kind 2: a NUL-terminated text the caller frees (free), or null
};

// Scans text for the options, blanking each one consumed; reports faults on the session.
// Answers the text that remains (leading blanks skipped), or null when anything was reported.
char32_t *opt_parse(char32_t *text, SysCmdOption *options);
// Frees the texts of kind-2 options.
void opt_free(SysCmdOption *options);
// The optional integer in [text, end): 1 read into *out, 2 none, 0 invalid (after reporting
// "invalid parameter").
int syscmd_int_param(const char32_t *text, const char32_t *end, int32_t *out);

// I-beams 2329 and 2330: the option parser and the integer reader on any text.
void opt_parse_test();
void int_param_test();

// ---- Listings ----

// Lists the names of the current space of name class cls whose first character code is at
// least first (each as one listing item, padded to the next tab stop).
void listing_names_of_class(int cls, char32_t first);

// The full dotted name of the current space into buffer (capacity characters, NUL-terminated);
// with drop_root a leading "#." is dropped ("#" alone gives ""). A name too long keeps its
// trailing part. Answers the characters written.
long ns_current_name_buf(char16_t *buffer, long capacity, int drop_root);

// Writes a NUL-terminated ASCII message to the session; n characters of 32-bit text.
void syscmd_say(const char *text);
void syscmd_say32(const char32_t *text, size_t n);
