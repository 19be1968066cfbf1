// Terminal set-up, the console descriptor and the block dump.
//
// The terminal: a description of 16 capabilities (TermDescriptionTable) from which term_init
// fills the eleven active ones; only ce, cl and cm are required. A capability's value names a
// description row by its first byte ('A' the first row); sending it runs that row's routine.
// The built-in description's routines write ANSI sequences to the terminal of host/terminal.h.
// term_init answers 1 when the console is a terminal and TERM names a family that speaks
// them (xterm…, screen…, tmux…, vt100, vt220, linux, ansi), else -1 (after it has read the
// geometry either way).
//
// The console: console_select takes the first of descriptors 0, 2 and 1 that is a terminal,
// a character device or of unknown type, and saves its terminal modes (win/host/console.h).
//
// Errors: block_hex_dump raises LENGTH, DOMAIN and NONCE ERROR from "hex_pocket".
//
// Routines: term_init (1 on a terminal of a known family, term_family_known), the built-in ANSI
// description TermDescriptionTable (its routines write to the terminal), term_caps_fill, cursor,
// scroll region and cursor mode, term_reset; console_select, console_is_tty; block_hex_dump.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void (*TermCapFn)();

// A row of the description: two letters, the value text, the routine.
struct TermCap {
    char name[3];
    const char *value;
    TermCapFn send;
};
const int TERM_DESCRIPTION_ROWS = 16;
extern const TermCap TermDescriptionTable[TERM_DESCRIPTION_ROWS];

// The active capabilities in order ce cl cm ks sr ti vi ve vs cs te; value null when missing.
struct TermActive {
    const char *name;
    const char *value;
};
const int TERM_ACTIVE = 11;
enum TermActiveIndex { TA_CE, TA_CL, TA_CM, TA_KS, TA_SR, TA_TI, TA_VI, TA_VE, TA_VS, TA_CS, TA_TE };
extern TermActive TermActiveTable[TERM_ACTIVE];

struct TermGeometry {
    int32_t session_rows, session_cols, sm_rows, sm_cols;
    int32_t session_rows1, session_cols1, sm_rows1, sm_cols1;  // each less one
};
extern TermGeometry term_geometry;
extern int term_status;         // 0 not set up, 1 set up, -1 failed
extern int32_t term_cursor_mode;
extern int32_t term_cursor_row, term_cursor_col;
extern int term_has_sr, term_has_cs;

// One-time set-up from TERM; answers 1 or -1 (the remembered status on later calls).
int term_init();
// Fills the active capabilities from description (rows of it); -1 when ce, cl or cm is missing.
int term_caps_fill(const TermCap *description, int rows);
// Runs the capability whose value is given (nothing for null or empty).
void term_send(const char *value);
// Moves the cursor (cm) and records the position; answers 1 when it changed, else 0.
int term_set_cursor(int32_t row, int32_t col);
// Sets the scroll region to rows top to bottom (cs); the cursor position is then unknown.
void term_scroll_region(int32_t top, int32_t bottom);
// Whether TERM's value names a terminal family the built-in description serves.
bool term_family_known(const char *name);
// -1 and 1 normal (ve), 2 very visible (vs), 0 invisible (vi, or the last session row's first
// column without vi); answers the previous mode.
int32_t term_set_cursor_mode(int32_t mode);
// The error trap's step: te when the terminal was set up and the console is standard input.
void term_reset();
// Forgets the set-up (tests).
void term_forget();

extern int console_fd;                 // -1 when there is none
extern char console_device[32];        // "/dev/console" when the console is a terminal
extern int console_force_tty[3];       // descriptors that count as terminals
extern int console_mode_unavailable;   // the console has no terminal modes
// Chooses the console among descriptors 0, 2, 1 and saves its modes.
void console_select();
// 1 when fd is a character device or of unknown type, flagged or a terminal, and the console
// is a terminal.
int console_is_tty(int fd);

// I-beam service: Larg (optional) options 0-7, Rarg any value; Rslt a nested vector with one
// text per block visited: 16 hex digits a word, most significant first, blank-separated.
// Option bit 0 descends nested arrays and function bodies; bit 2 makes a frame or record a
// NONCE ERROR.
void block_hex_dump();
