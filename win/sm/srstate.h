// The screen read's state: the field the cursor is in, the cursor, the modes, the cut buffer
// kept between fields, the beep, and the exit codes the moves and the read answer.
//
// The editing keys (smedit.cpp) work on SrState and on the current field's contents in ⎕SM in
// place: the matrix and the contents are unshared before a change, and the contents of a text
// field become 32-bit characters. A key that cannot be carried out beeps and changes nothing;
// the beep sounds (and is counted) only once the read has started.
//
// Also here: the field list sr_fields and its changed bits, SrPath, SrLocation, the exit-code bits
// (SR_EXIT_…), behaviour bits and key codes used by the keys, the cut buffer SmCutBuffer, the
// number entry SmNumberEdit, a date field's compiled picture, the saved field SrSavedField, the
// read's wait flags (sr_wait_stop, sr_reading, sr_resized), the beep (sr_beep, counted in sr_beeps,
// sounded through sr_bell once the read has started).
#pragma once

#include <cstdint>
#include <vector>

#include "memory/ws.h"

// Exit-code bits of a screen read.
enum SrExit : uint32_t {
    SR_EXIT_LEAVE = 1,          // the field left has behaviour 1
    SR_EXIT_CHANGED = 2,        // behaviour 2 and changed
    SR_EXIT_INVALID = 4,        // behaviour 4 and not valid
    SR_EXIT_NO_PLACE = 8,       // behaviour 8 and no place to go
    SR_EXIT_ENTER = 0x10,       // the field entered has behaviour 16
    SR_EXIT_TIMEOUT = 0x20,     // ⎕RTL ran out
    SR_EXIT_MOUSE = 0x40,       // a button went down on a field with behaviour 64
    SR_EXIT_EVENT = 0x20000,    // an event of a dequeued object
    SR_EXIT_NO_KEY = 1u << 29,  // ended without a key
    SR_EXIT_KEY = 1u << 31,     // an exit key and no other bit
};

// Behaviour bits the editing keys and moves read.
enum SrBehaviour : int32_t {
    SRB_PROTECTED = 512,
    SRB_ROW_WISE = 4096,
    SRB_DIGITS = 8192,
    SRB_AUTO_TAB = 16384,
    SRB_PUSH_OFF = 32768,
    SRB_CLEAR_FIRST = 65536,
};

// Screen-manager key codes: a positive code is a typed character.
enum SrKey : int32_t {
    SRK_ER = -4, SRK_TB = -5, SRK_BT = -6, SRK_UC = -8, SRK_DC = -9, SRK_RC = -10, SRK_LC = -11,
    SRK_US = -12, SRK_DS = -13, SRK_RS = -14, SRK_LS = -15, SRK_UL = -16, SRK_DL = -17,
    SRK_RL = -18, SRK_LL = -19, SRK_HO = -20,
    SRK_CT = -21, SRK_PT = -22, SRK_IN = -23, SRK_II = -24, SRK_DI = -25, SRK_DP = -26,
    SRK_DB = -27, SRK_NONE = 0x7FFF,
};
const char32_t SR_HIGH_MINUS = 175;

// A field's path: its row of ⎕SM and the rows of the sub-forms it lies in, from 0.
const int SR_PATH_MAX = 3;
struct SrPath {
    int32_t depth;
    int32_t rows[SR_PATH_MAX];
};
// The read's field list and the changed bits of each of its fields.
extern std::vector<SrPath> sr_fields;
extern std::vector<uint8_t> sr_changed_fields;
const int32_t SR_NO_FIELD = 0x7FFFFFFF;  // a transition from no field (the read's start)
const int32_t SR_UNSPECIFIED = 1 << 29;  // no row or column given

struct SrState {
    int32_t field;       // position in the read's field list
    SrPath path;         // the current field's path
    int32_t row_index;   // the field's row in its innermost matrix, from 0
    int32_t top, left;   // the contents' origin on the screen
    int32_t vis_top, vis_left, vis_bottom, vis_right;  // the visible window
    int32_t type, behaviour;
    int32_t row, col;    // the cursor, on the screen
    int32_t insert, changed, fresh, started, timeout;
    char32_t point, separator;  // the field's numeric punctuation
    int32_t pp;          // ⎕PP when the read started
    int32_t from_keyboard;  // the key being acted on was read from the keyboard
    int32_t mouse_field, mouse_row, mouse_col;  // the mouse target (row and column from 1)
    // A date field's picture, one cell per column of its window: 0 where a date part is typed,
    // else the literal standing there; fixed_picture is 0 for a picture of variable width.
    char32_t picture[80];
    int32_t fixed_picture;
};
extern SrState sr;

// While a screen read runs (sr_reading): a resize of the terminal sets sr_resized and the flag
// that ends the read's wait for a key; the read then ends and reports it.
extern volatile int sr_wait_stop;
extern int sr_reading, sr_resized;

// The cut buffer: characters, their count, and a number taken from them.
const int SM_CUT_MAX = 256;
struct SmCutBuffer {
    char32_t chars[SM_CUT_MAX];
    int32_t count;
    double number;
    bool has_number;
};
extern SmCutBuffer sm_cut_buffer;

// The digit-by-digit entry of a number (behaviour 8192) while it runs.
struct SmNumberEdit {
    bool active, minus, point;
    int32_t int_digits, dec_digits;
    double value;
    int32_t item;
};
extern SmNumberEdit sm_number_edit;

// The field a read left without a key (time-out, resize): its position in the list (-1 none),
// the cursor relative to its origin, its behaviour, the modes and a number entry under way.
// A read whose context code has the time-out bit (0x20) takes them up when it starts on the
// same field, place and behaviour.
struct SrSavedField {
    int32_t field, row, col, behaviour, insert, fresh;
    SmNumberEdit number;
    int32_t screen_row, screen_col;  // the cursor on the screen
};
extern SrSavedField sr_saved_field;
void sr_save_field();
void sr_restore_field();
// The state-indicator reset forgets it.
inline void sr_drop_saved_field() { sr_saved_field.field = -1; }
// While no read runs, a field composed again keeps the active look the saved field had: when
// the saved cursor lies in the rectangle, its cells take the attribute (the cursor's row only
// in a row-wise field). attribute -1: none.
struct SmCanvas;
void sr_saved_attr(SmCanvas *c, int32_t top, int32_t left, int32_t bottom, int32_t right, int64_t attribute);

// Beeps heard so far, and the bell itself (BEL on the terminal; tests may replace it).
extern uint64_t sr_beeps;
extern void (*sr_bell)();
// A refused key: counted and sounded once the read has started.
void sr_beep();

// The numeric punctuation of a field type: the class's decimal point and thousands separator
// (0 when it has none).
void sm_num_punct(int type, char32_t *point, char32_t *separator);
// Makes the field of the path current: origin, window (clipped to every enclosing window),
// type, behaviour, punctuation; the cursor at its origin, fresh, unchanged.
void sr_select_path(const SrPath &path);
inline void sr_select_field(int32_t row_index) { sr_select_path(SrPath{1, {row_index, 0, 0}}); }

// Where a path leads: the innermost level's matrix and table (valid until the next
// allocation), the field's row there, the level's origin, the field's origin and window.
struct SrLocation {
    Word *form, *table;
    int32_t row;
    int32_t level_row, level_col;
    int32_t top, left, vis_top, vis_left, vis_bottom, vis_right;
    int32_t type, behaviour;
};
// Follows the path, depth levels short of its end; the window is clipped to every enclosing
// one when clip is set. Answers the field's row in its innermost matrix.
int32_t sr_locate_path(const SrPath &path, int depth, SrLocation *out, bool clip);
int32_t sr_locate_field(int32_t position, int depth, SrLocation *out, bool clip);
// Makes field position of the list current (sr_select_path), the cursor left alone.
void sr_locate_current(int32_t position);
// The slot of the current field's contents, ⎕SM and the sub-form matrices on the way made
// private first.
Word *sr_contents_slot();
// Composes the current field again into the image on display and shows it.
void sm_field_refresh();

// The editing keys; each answers the changed bits (1 changed, 0 refused or nothing to do).
int sm_type_over(int32_t key);    // a typed character in overtype mode
int sm_type_insert(int32_t key);  // in insert mode
int sm_delete_item();             // DI
int sm_insert_item();             // II
int sm_backspace();               // DB
int sm_blank_key();               // DP
int sm_cut();                     // CT
int sm_paste();                   // PT
// Enter's move to the next contents row of the field, at the window's first column; false
// when there is none.
bool sm_next_line();
// One key of the digit-by-digit entry of a number: digits, the point, the minus sign (the high
// minus taken as it) and DB; next becomes TB when behaviour 16384 is set and the key filled
// the field, else SRK_NONE.
int sm_type_number(int32_t key, int32_t *next);
// Ends the digit-by-digit entry (the cursor left the item or the read ended).
void sm_number_edit_end();

// ---- Movement (srmove.cpp); each move answers the read's exit code, 0 to go on ----

// The contents' extent of the located field: rows and columns (numbers and dates one per row,
// as wide as the window).
void sr_extent(const SrLocation &loc, int32_t *rows, int32_t *cols);
// The allowed place one step (dy, dx) from (row, col) in the located simple field: -1 fails
// before the start and clamps past the end, +1 the other way, 0 requires the place to lie in
// the contents (clipped to the window when clip is set).
bool sc_find_in_field(const SrLocation &loc, int32_t row, int32_t col, int dy, int dx, int32_t *row_out,
                      int32_t *col_out, bool clip);
// The transition from field from (SR_NO_FIELD at the start) to field to, at (row, col) or,
// unspecified, at its first allowed place; wrap 1 past the end of the list, 2 past the start.
// NONCE ERROR when the field has no allowed place.
uint32_t sc_goto_field(int32_t from, int32_t to, int32_t row, int32_t col, int wrap, int dy, int dx);
// The sub-field origin of a sub-form field nearest (row, col) beyond it in the direction (dy,
// dx): by distance (|rows| + |columns|), or the nearest row that way (dy 0: the same row) and
// on it the nearest column that way; only visible sub-fields with clip. sc_find_in_field asks
// it for a sub-form field (by distance when no direction is given).
bool sc_find_in_subform(const SrLocation &loc, int32_t row, int32_t col, int dy, int dx, int32_t *row_out,
                        int32_t *col_out, bool by_distance, bool clip);
// TB and BT: the next or previous field of the list without behaviour 64, round the list.
uint32_t sc_tab(int32_t key);
// UC, DC, RC, LC inside the field, else (may_leave) into the nearest field that way. Answers
// 1 moved, 0 refused (beeped unless the read ends); *code receives the exit code.
int sc_move_cursor(int32_t key, bool may_leave, uint32_t *code);
bool sc_next_field_dir(int dy, int dx, uint32_t *code);
// HO, LL/RL/UL/DL and LS/RS/US/DS in a simple field.
uint32_t sc_home();
uint32_t sc_limit_field(int32_t key);
uint32_t sc_page_field(int32_t key);
// DL, UL, DS and US first ask whether the cursor may leave its row in direction dy: a numeric or
// date field is checked (with commit): invalid, it beeps, or with behaviour 4 ends the read
// (*code: bits 1, 2, 4 as the field asks, 8 with behaviour 8 when no row lies that way); a
// row-wise field ends the read with bits 1 and 2 as it asks once the read has started.
bool sr_vertical_check(int dy, uint32_t *code);
// The field of the list under a screen cell, searched from after the current one: its position
// and the cell's row and column relative to its origin, from 1.
bool sc_hit_test(int32_t row, int32_t col, int32_t *position, int32_t *frow, int32_t *fcol);
// The mouse target recorded from a cell (left unchanged when no field lies under it), and the
// move there.
bool sc_mouse_locate(int32_t row, int32_t col);
uint32_t sc_mouse_goto();
// Numeric (without behaviour 8192) and date fields are edited as texts: the contents made
// nested and the cursor's item a text of the window's width (what the window showed of it);
// answers it, or null when the cursor is on no item.
Word *sm_item_text();
// The number a text holds with the current field's punctuation: a minus sign, digits with
// thousands separators, one point. False when the text is not one number.
bool sm_parse_number_text(const char32_t *t, int32_t n, double *out);
// ---- Field checks (srinput.cpp) ----
// The current field's text checked: types 0-49 always valid; numeric fields (types 5-8 and
// 50-89) valid with behaviour 8192 or when the cursor's item is one number within ⎕PP digits
// (types 50-89: integer digits within ⎕PP less the decimals; a number with too many digits is
// rewritten with "_" where it overflows); date fields (types 90-99) valid when the item reads as
// a date of the field's picture. With commit a valid text is stored back as the number or day
// number. Valid while the read has not started. DOMAIN ERROR for a two-digit year the year
// window cannot expand.
bool sr_field_valid(bool commit);
bool sr_num_check(bool commit);
bool sr_date_check(bool commit);
// A typed character: refused (beep) when the field does not take it, else typed in the mode;
// answers the changed bits; *next becomes TB when behaviour 16384 is set and the key filled the
// field (a text field: the cursor could not advance), else SRK_NONE.
int sr_type_char(int32_t key, int32_t *next);
// A date field (types 90-99), and one whose picture is fixed.
inline bool sr_is_date_type(int type) { return type >= 90 && type <= 99; }
inline bool sr_fixed_date() { return sr_is_date_type(sr.type) && sr.fixed_picture; }
// Compiles the current date field's picture into sr.picture and sr.fixed_picture.
void sr_date_picture();
// Writes the picture's literal at screen column col into the cursor's item text (once the read
// has started and the contents are being edited); false when that column takes a date part.
bool sr_picture_char(int32_t col);
// Rewrites the over-long numeric text t of length n: digits past ⎕PP become "_", a two-digit
// type gets its point, and "0"s then "_"s for its decimals.
void sr_num_mark(char32_t *t, int32_t n);
// Stores a day number as the cursor's item of a date field.
void sm_set_date_item(double day);
