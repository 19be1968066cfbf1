// The screen manager's data side: the ⎕SM form, its compiled field table, the screen image
// composed from it, the screen state kept in the workspace, and ⎕KL.
//
// Where things live. ⎕SM's value is WsVarBlock item 2; item 1 is the SmScreenState of the form
// on display (a 9-item nested vector: item 0 the SmCellBuffer, item 1 the SmFieldTable, items
// 2-8 kept for the screen read), or 0 when no form is shown.
//
// ⎕SM rows (positions count from 1 whatever ⎕IO): 1 contents, 2 top, 3 left, 4 height, 5 width,
// 6 type, 7 behaviour, 8 attributes, 9 active attributes, 10 and 11 scroll, 12 and 13 scroll
// groups. Columns 4-13 may be left off.
//
// SmFieldTable: a kind-13 block (type word BK_TAGGED | 0x4000, 0x100 when the rows are in
// (top, left) order, the number of sub-form tables in bits 16-31), word 3 the field count in
// bits 0-15 and the column count in bits 16-31, then one 48-byte SmFieldEntry per row from
// word 4. A sub-form's entry has element type ET_POINTER in its kind and its own table's
// pointer in its format bytes: the heap's walkers of kind 13 release and move those.
//
// Composition writes only the workspace image. Output (smoutput.cpp) shows the image of the
// screen state on the terminal when term_init answers 1: every change of the screen state
// draws what changed since the last draw (sm_screen_sync); a form puts the terminal into
// full-screen mode and an empty ⎕SM takes it out. Nothing here allocates while it composes
// or draws, so raw pointers into the image, the form and its tables stay valid throughout.
//
// Upkeep (smupkeep.cpp): the images follow the geometry (the terminal's size, a loaded
// workspace's recorded rows), and loaded or copied forms are composed again.
//
// Errors: 52-59 (SM_EN_…) from source "quadsm" (assignment) and "quadsd" (composition and
// formats); RANK, LENGTH, LIMIT, DOMAIN and NONCE ERROR; 70 and 71 when a date field needs the
// format file and it failed to load.
//
// Also here: sm_attr_bits, SmNumFormat (with SmFieldEntry the 48-byte entries of the field table).
#pragma once

#include <cstdint>

#include "memory/ws.h"

enum SmError : uint32_t {
    SM_EN_CONTENTS_RANK = 52,       // contents of rank above 2
    SM_EN_TOO_MANY_COLUMNS = 53,    // numeric or date contents with more than one column
    SM_EN_POSITION = 54,            // outside the screen
    SM_EN_SIZE = 55,                // a digit-by-digit field too narrow for its decimals
    SM_EN_TYPE_MISMATCH = 56,       // contents that do not suit the type
    SM_EN_UNRECOGNISED = 57,        // type or behaviour unknown
    SM_EN_ATTR_RANK = 58,           // attributes of another rank than the contents
    SM_EN_ATTR_LENGTH = 59,         // attributes of another shape
};

const int SM_MAX_ROWS = 65534;       // rows of a ⎕SM matrix
const int SM_MIN_COLS = 3, SM_MAX_COLS = 13;
const int SM_MAX_DEPTH = 64;         // sub-form levels
// The screen model's range: a field's last row and column and its scrolled origin lie within
// this many rows and columns (either way for the origin), so that the positions of every level
// of sub-forms add up in 32 bits; a field beyond it is DOMAIN ERROR.
const int32_t SM_POSITION_MAX = (1 << 24) - 1;
const int32_t SM_BEHAVIOUR_MAX = 0x3FFFF;
const int32_t SM_DIGIT_ENTRY = 8192;  // behaviour: numbers typed digit by digit
const int32_t SM_DAY_MAX = 2958464;   // 31 December 9999

// ---- SmCell ----

// One screen position: the character in bits 0-31, attribute byte 0 in 32-39, byte 2 in
// 40-47, byte 1 in 48-55.
typedef uint64_t SmCell;
// The upper half of a cell from an attribute value read as unsigned.
inline uint64_t sm_attr_bits(uint32_t a) {
    return (uint64_t)(a & 0xFF) << 32 | (uint64_t)((a >> 16) & 0xFF) << 40 | (uint64_t)((a >> 8) & 0xFF) << 48;
}
const SmCell SM_BLANK = 32;

// ---- SmFieldTable ----

struct SmNumFormat {
    int32_t width;      // display width in characters
    uint32_t layout;    // bits 16-21 integer digits, 22-27 decimals, 28-31 mode
    int32_t value;      // the measuring's own value (bytes 8-11)
    uint8_t int_width;  // entry byte 44: integer width of the widest item
    uint8_t places;     // entry byte 45: the point and the decimals, 0 when none
    uint8_t spare[2];
};

struct SmFieldEntry {
    int32_t origin_row, origin_col;  // screen position of the contents' first cell
    int32_t top, left, bottom, right;  // the window, from 0
    uint32_t kind;  // bits 0-3 element type (9 nested numbers), 4-13 type, 14-31 behaviour
    uint32_t unused;
    union {
        SmNumFormat num;
        Word subform;  // the sub-form's SmFieldTable
        uint8_t bytes[16];
    } format;
};
static_assert(sizeof(SmFieldEntry) == 48, "an SmFieldEntry is 48 bytes");

const Word SM_TABLE_TYPE = BK_TAGGED | 0x4000;
const Word SM_TABLE_ORDERED = 0x100;
const int SM_TABLE_HEADER = 4;  // words before the first entry

inline int sm_kind_elem(uint32_t kind) { return (int)(kind & 15); }
inline int sm_kind_type(uint32_t kind) { return (int)((kind >> 4) & 0x3FF); }
inline int32_t sm_kind_behaviour(uint32_t kind) { return (int32_t)(kind >> 14); }
// The class of a field type: the type below 10, else its first digit.
inline int sm_type_class(int type) { return type < 10 ? type : type / 10; }

inline int sm_table_fields(const Word *t) { return (int)(t[3] & 0xFFFF); }
inline int sm_table_columns(const Word *t) { return (int)((t[3] >> 16) & 0xFFFF); }
inline int sm_table_subforms(const Word *t) { return (int)((t[2] >> 16) & 0xFFFF); }
inline bool sm_table_ordered(const Word *t) { return (t[2] & SM_TABLE_ORDERED) != 0; }
inline SmFieldEntry *sm_table_entry(Word *t, int i) {
    return reinterpret_cast<SmFieldEntry *>(t + SM_TABLE_HEADER) + i;
}

// ---- SmScreenState ----

// Item 9 records sm_rows when the image was built; a state of 9 items (an older workspace)
// or with 0 there has none, and its image counts as 80 columns wide.
// While a screen read is suspended for a callback, item 2 holds the result of its interrupted
// pass (the next pass's context) and item 8 its right argument.
enum SmStateItem {
    SMS_IMAGE = 0, SMS_TABLE = 1, SMS_PARK_CONTEXT = 2, SMS_PARK_RARG = 8, SMS_ITEMS = 9, SMS_ROWS = 9,
    SMS_STORED = 10,
};

// The screen on display (WsVarBlock item 1), uncounted, or 0.
Word sm_screen_state();
// The geometry: term_init's sm_rows and sm_cols.
int32_t sm_rows();
int32_t sm_cols();
// The rows recorded with a screen state, 0 when none were.
int32_t sm_state_rows(Word state);

// ---- ⎕SM assignment (smassign.cpp) ----

// Item i of a simple numeric array as a double; false for any other array.
bool sm_num_at(const Word *p, Word i, double *x);
// Whether p is a simple character array.
bool sm_is_chars(const Word *p);

// The system-variable builder of ⎕SM: with given, Rarg (left alone) is validated and compiled,
// the screen is rebuilt and the matrix to store is left in the work register; without, the
// clear-workspace default (0 13 matrix, prototype 1) and no screen is touched. Always answers
// true (something to store).
bool sm_make_value(int n, bool given);
// Validates the matrix held in *form (replaced by the matrix to store: made a matrix, made
// nested, unshared where contents changed) and answers the new SmFieldTable, counted. full: ⎕SM
// itself (the vector form and the screen bounds apply); depth counts sub-form levels.
// out_height and out_width, when not null and 0, receive one more than the greatest bottom row
// and right column.
Word sm_validate(Word *form, int32_t *out_height, int32_t *out_width, bool full, int depth);
// The ⎕PP numbers are measured with, recorded by the assignment.
extern int32_t sm_precision;

// ---- Screen state and localisation (smmodel.cpp) ----

// A new field table of n rows and c columns, entries zero, counted.
Word *sm_table_new(int rows, int cols);
// Replaces the screen state by one holding image and table (both counted here), or drops it
// when image is 0.
void sm_state_set(Word image, Word table);
// The window program's character window for a form set into ⎕SM: opened, or drawn again, and
// shown without taking the focus (none in the console program, where the terminal shows it).
extern void (*sm_window_show_hook)();
// Localisation of ⎕SM: the cell takes the pair (value, screen state or 0) and the former value
// is answered, counted; the localisation then puts it back in the cell.
Word sm_state_push();
// Ends a localisation: the slot holds the pair of sm_state_push; the value and screen it saved
// come back. The slot is released and cleared.
void sm_state_pop(Word *slot);
// A thread switch: the form and screen saved in the pair are exchanged with the current ones.
void sm_state_swap(Word *slot);
// The screen state saved by the nearest localisation of ⎕SM on the frame list, uncounted, or 0;
// 0 at once when no screen is on display.
Word sm_saved_screen_find();
// While the saved screens are rebuilt: the pair (from the newest, 0) whose screen
// sm_saved_screen_find answers whether a screen is on display or not; -1 otherwise.
extern int sm_saved_from;
// The state indicator is being reset: the screen on display is dropped.
void sm_si_reset();
// The value a ⎕SM localisation triple shows: the saved ⎕SM of a pair, else v itself.
Word sm_saved_value(Word v);
// The k-th pair of sm_state_push on the frame list, newest first (0 the newest), uncounted;
// 0 when there are not that many.
Word sm_saved_pair_at(int k);

// ---- Composition (smcompose.cpp, smformat.cpp) ----

// Composes the form (matrix and its table) into a new image of sm_rows × sm_cols cells
// over background (an image of the same size, or 0 for blanks); answers it, counted.
Word sm_screen_compose(Word form, Word table, Word background);

// The area being drawn into: the image, its row length, the clip.
struct SmCanvas {
    SmCell *cells;
    int32_t cols;
};
// Draws field i of the form (matrix form, table t) with its level's origin, clipped to the
// rectangle.
void sm_compose_field(SmCanvas *c, Word *form, Word *t, int i, int32_t orow, int32_t ocol,
                      int32_t top, int32_t left, int32_t bottom, int32_t right);
// The active attribute of row of a form of columns columns: its column 9 (0 without that column,
// -1 for none).
int64_t sm_active_attr(Word *form, int columns, int row);
// Draws every field of the table that meets the rectangle.
void sm_compose(SmCanvas *c, Word *form, Word *t, int32_t orow, int32_t ocol, int32_t top,
                int32_t left, int32_t bottom, int32_t right);

// Numeric fields: checks and measures the contents of a numeric field of the given type,
// filling the entry's SmNumFormat; answers the measured width. width is the requested width
// (0 for none).
int32_t sm_measure_numbers(Word *contents, int type, int32_t behaviour, int32_t width, SmFieldEntry *e);
// Date fields: the width of the contents of a date field (checks every day number).
int32_t sm_date_width(Word *contents, int type);
// The text of day number d in the date picture of type (90-99) into out (at most cap
// characters); answers its length.
int sm_format_date(int32_t d, int type, char32_t *out, int cap);
// Writes the contents of a numeric or date field into the window row by row; the window is
// already blank.
struct SmWindow {
    SmCanvas *canvas;
    int32_t row0, col0;          // screen position of the contents' first cell
    int32_t top, left, bottom, right;  // the clipped window
    int32_t win_left, win_right;  // the unclipped window's columns
    uint64_t attr;
};
void sm_draw_numbers(SmWindow *w, Word *contents, const SmFieldEntry *e);
void sm_draw_dates(SmWindow *w, Word *contents, const SmFieldEntry *e);
// Puts n characters of row text from contents column first_col of the window's row r.
void sm_put_text(SmWindow *w, int32_t r, const char32_t *text, int32_t n, bool right_align);

// ---- ⎕KL (quadkl.cpp) ----

// The monadic handler: Rslt := empty key labels of Rarg's structure.
void quad_kl();
// ---- ⎕SR (srread.cpp) ----
// The handler: Larg (when given) the exit keys and context, Rarg the fields; Rslt the result.
void quad_sr();

// ---- Output (smoutput.cpp) ----

// The session display's rolling state: how far it rolled since its image was in order, and
// a one-line scroll waiting for the next difference.
struct SmTermState {
    int32_t roll;            // rows the session display rolled since its image was in order
    int32_t scroll_pending;  // one line to scroll before the next difference
};
extern SmTermState sm_term;

// Draws every row of the image (rows × sm_cols) after clearing the screen.
void screen_draw_full(Word image, int32_t rows);
// Draws what differs between two images of one size (either may be 0); system error 99 when
// their sizes differ.
void screen_draw_diff(Word new_image, Word old_image);
// Sends count cells of one row from col.
void screen_row_put(int32_t count, const SmCell *cells, int32_t row, int32_t col);
// Another full-screen user of the terminal (the editor) draws its own image of rows × cols
// cells over what the terminal shows (in full when nothing of that size is shown) and ends in
// plain attributes; screen_shown_forget makes the next draw a full one (the terminal was
// written behind the image's back, or another image takes the screen).
void screen_show_cells(const SmCell *cells, int32_t rows, int32_t cols);
void screen_shown_forget();
// Whether the cell's attributes have an output sequence.
bool cell_needs_output(SmCell cell);
// Rotates the first rows - 2 rows of the image so that row roll comes first; clears the roll.
void term_unroll(Word image, int32_t rows, int32_t cols);
// Attribute probes made so far (each value of a byte is probed once per table).
extern uint64_t sm_attr_probes;

// The screen window's painting record: the colour triples of the run's attributes (C entry
// of byte 2 at 0, B entry of byte 1 at 3), the characters, their count.
struct SmTextRun {
    uint8_t colour[16];
    char32_t chars[4095];
    int32_t length;
};
// The run of cells from (row, col) of the displayed image that share the first cell's
// attributes, at most count (blanks beyond the last row); system error 299 past 4095.
void sm_text_run(int32_t col, int32_t row, int32_t count, SmTextRun *out);
// Puts the two characters into the last row's first two cells (the former two into saved
// when given) and shows them.
void sm_indicator_show(const char32_t pair[2], char32_t saved[2]);
// Draws the image of the screen state over what the terminal shows: full-screen mode comes
// with the first form and goes with the last; nothing without a terminal.
void sm_screen_sync();
// Draws what changed in the displayed image and flushes the terminal.
void sm_screen_flush();
// Draws the displayed image in full.
void sm_screen_redraw();
// Nothing is drawn while this is set (the rebuild of loaded screens).
extern int sm_output_held;
// Leaves full-screen mode and forgets what the terminal showed.
void sm_screen_close();

// ---- Upkeep (smupkeep.cpp) ----

// The screen as the character window sees it, recorded when the development environment's
// main window is made (zero without one): the full-screen work area and the window font's cell
// in pixels.
struct SmScreenMetrics {
    int32_t full_width, full_height, cell_width, cell_height;
};
extern SmScreenMetrics sm_screen_metrics;
// Reduces sm_rows and sm_cols to what the display shows, resizing the stored images: with the
// screen metrics recorded, the whole cells of the full-screen work area; else the terminal's
// size.
void sm_fit_to_display();
// The terminal became rows × cols: the geometry follows, the screen is redrawn and the event
// 1007 left for the session; a size out of range leaves 55 (FIELD SIZE ERROR) instead.
void sm_window_resized(int32_t rows, int32_t cols);
// The code the last resize left for the session (0 none); taking it clears it.
int32_t sm_pending_event_take();
// Every stored image becomes ,(new_rows new_cols)↑(old_rows old_cols)⍴image.
void sm_images_resize(int32_t old_rows, int32_t old_cols, int32_t new_rows, int32_t new_cols);
// Assigns ⎕SM to itself when it holds a form with a row.
void sm_reapply();
// After a load or a copy: the images carried to the current geometry, the form re-applied.
void sm_geometry_sync();
// After a workspace image was read: every screen saved by a localisation of ⎕SM on the frame
// list is composed again, outermost first, then the current one; LIMIT ERROR past 64.
const int SM_REBUILD_MAX = 64;
void sm_loaded_screens_rebuild();
// Releases and clears RootTable slots 24 and 25 (the screen read's current field).
void sm_read_slots_release();
// The life-cycle handler: a loaded workspace's screens rebuilt.
void sm_lifecycle(int event);

// ---- Text readers' line endings (smupkeep.cpp) ----

// A character reader: next answers the next character or -1 at the end; push_back holds one
// character given back (-1 when empty); ending records the first line ending met.
enum TextReaderEnding { TRE_NONE = 0, TRE_LF = 1, TRE_CR = 2, TRE_NEL = 3 };
struct TextCharReader {
    int32_t (*next)(void *ctx);
    void *ctx;
    int32_t push_back;
    int32_t ending;
};
// The next character with line endings folded to 10: LF, CR (a CR LF pair is one), VT, FF,
// NEL, U+2028 and U+2029; -1 at the end. The push-back slot is read first; a character read
// after a CR that is not LF waits there.
int32_t text_next_char(TextCharReader *r);
