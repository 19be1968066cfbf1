// The command line: parameters, redirections and plain words; the argument list and the
// start-up switches read from it.
//
// The command line is the bound one (resource 4) or the process's arguments joined by blanks
// (cmdline_join). cmdline_tokenise splits it at blanks and tabs: NAME=value parameters stay in
// app_cmdline for the settings chain; redirections (N<file, N>file, N>>file, N>&M, N>&-) are
// carried out at once; every other word is appended to the argument list, whose elements 0
// and 1 are "apl" and "-C". switches_parse reads the argument list into the switch flags.
//
// Routines: cmdline_join (argv joining), cmdline_tokenise and cmdline_redirect (the tokeniser with
// its redirections), std_handles_fix, cmdline_argv (the argument list), and the switches
// (switches_parse, debug_flags_parse, script_open).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The argument list ----

extern int cmdline_argc;
extern char16_t **cmdline_argv;  // malloc'd NUL-terminated words
// Empties the list and appends "apl" and "-C" (the program is always a console program).
void cmdline_args_reset();
// Appends n characters of text as a new word.
void cmdline_arg_append(const char16_t *text, size_t n);

// The process arguments argv[1..argc-1] (UTF-8) as one command line, malloc'd: a word holding
// a blank or tab becomes name="value" when a '=' precedes the first blank, else "word"; an
// empty word becomes "". The caller frees it.
char16_t *cmdline_join(int argc, char **argv);

// Splits line as above, carrying out redirections. Answers 0, or 1 (the exit code) for an
// unmatched quote, a missing redirection target or a redirection that failed (after writing
// "Quorva APL redirection failure" and the file's name on standard error).
int cmdline_tokenise(const char16_t *line);

// Modes of cmdline_redirect.
enum RedirectMode { REDIR_INPUT = 0, REDIR_OUTPUT = 1, REDIR_APPEND = 9 };
// One redirection of descriptor fd: text is what follows the operator ("&M", "&-", ">name",
// "name"), next the following word for an empty name (null when there is none). Answers 0,
// 2 when next was consumed, or -1 on failure (message written).
int cmdline_redirect(const char16_t *text, const char16_t *next, int fd, int mode);

// Descriptors 0, 1 and 2 that are not open are opened on /dev/null.
void std_handles_fix();
extern int std_handles_nul[3];  // 1 for a descriptor opened on /dev/null ("NUL") at start-up

// ---- Switches ----

extern int session_mode;        // 0 console (always, here); 2 before parsing
extern int switch_quiet;        // 1 +q, 0 -q; start value 2 counts as off
extern int switch_no_latent;    // -x or -Navigate: ⎕LX is not run
extern int switch_navigate;     // -Navigate
extern int switch_a;            // -a: 1 (start 0)
extern int switch_b;            // -b or script mode: 0 (start 1)
extern int switch_embedding;    // -E, -e, -Embedding, -EDITONLY
extern int switch_kbd_debug;    // -D with K
extern int script_mode;         // -script: no prompt, end of input ends the program
extern uint8_t script_bytes[4];
extern const char16_t *switch_ws_name;  // the last plain word: the workspace to load, or null

// Start values of the switches (app_main step 7).
void switches_reset();
// Reads the switches of list[1..count-1].
void switches_parse(int count, char16_t **list);
// Debug flags from the letters after "-D" into ws_debug_flags; an unknown letter clears the
// word and ends the switch. Answers the letters used.
size_t debug_flags_parse(const char16_t *letters);
// Script mode with one word after the switch: a seekable file of more than 3 bytes that
// begins with "#!" becomes standard input, its first line skipped. Answers whether it did.
bool script_open(int count, char16_t **list);
// Script mode with a file named that cannot be read (missing, a directory, a FIFO or other
// special file): the reason on standard error and exit code 1. Returns for a regular file.
void script_refuse_file(const char16_t *name);
