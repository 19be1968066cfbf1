// Printing from the development environment: an editor or tracer window, the session log, the
// object under the cursor, the functions of the current namespace and the objects of a list,
// page by page in the print font, in the print scheme's colours when Printing\InColour is on,
// with line numbers, long lines wrapped at a blank, "(" or "⋄" in the second half of the line
// (continuations led by blanks or a lead text), and the header, footer and separator texts of
// printtext.h. Every job shows the print dialog (the configuration sheet in a print mode), then
// runs a counting pass, which draws nothing and starts no page, and the printing pass, which
// knows the page total. Pages go to a printer DC of the spooler. One job at a time; while it
// runs the IDE windows are disabled, and an APL error inside it ends at the job's recovery
// point with a message box.
//
// Routines: the commands print_current_window, print_object_at_cursor, print_space_functions,
// print_space_has_functions, print_object_list; inside a job print_begin, print_open_printer,
// print_window_job, print_object_list_pages, print_start_doc, print_window_pages,
// print_window_line, print_next_segment, print_find_break, print_draw_segment,
// print_line_number, print_object_fits, print_object_kind_line, print_progress,
// print_pump_messages, print_end; the run painter ide_paint_run; the printer list of the print
// dialog print_fill_printer_list; print_enable_windows.
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "editor/printname.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

// The print modes (the print dialog's): a list of objects, an editor or tracer window, the
// session.
enum PrintMode : int32_t { PRINT_MODE_LIST = 10, PRINT_MODE_WINDOW = 11, PRINT_MODE_SESSION = 12 };
// Passes: printing, counting (nothing drawn, no document or page), measuring (as counting, and
// no header, footer or colour).
enum PrintPass : int32_t { PRINT_PASS_PRINT = 0, PRINT_PASS_COUNT = 1, PRINT_PASS_MEASURE = 2 };
// Job states: running, stop the current object, stop the job.
enum PrintJobStatus : int32_t { PRINT_RUNNING = 0, PRINT_STOP_OBJECT = 1, PRINT_STOP_JOB = 2 };

const int32_t PRINT_SEGMENT_CHARS = 4096;
// Colour classes: line numbers, the plain text of a window that is neither editor nor tracer.
const int32_t PRINT_CLASS_LINE_NUMBER = 130, PRINT_CLASS_PLAIN = 250;

// A run of characters for the run painter: base colours, the text, its colour classes (null:
// every character in the base text colour) and the tables the classes index.
struct LinePaintRecord {
    uint8_t text_rgb[3], back_rgb[3];
    const char32_t *text;
    int32_t length;
    const uint8_t *classes;
    const uint8_t (*foreground)[3];
    const uint8_t (*background)[3];
    const uint8_t *attributes;
};
// Flags of the run painter: keep the DC's font; draw runs opaque.
const int32_t PAINT_KEEP_FONT = 1, PAINT_OPAQUE = 2;
// Characters first … first + count - 1 of the record at (x, y), one character width apart, in
// runs of one colour class (its foreground colour from the record's table).
void ide_paint_run(QwHdc dc, const LinePaintRecord *record, int32_t x, int32_t y, int32_t first, int32_t count,
                   int32_t char_width, int32_t line_height, int32_t flags, int32_t highlight);

// The job (process-wide; one at a time).
struct PrintJobState {
    int32_t printing;
    QwHwnd focus;
    int32_t state;  // PrintJobStatus
    int32_t pass;   // PrintPass
    int32_t mode;   // PrintMode of the job
    QwHwnd progress;
    PrintObject *object;    // the object printed by name, null when none
    const char16_t *cursor; // the next name of the object list
    EditWindowRef window;   // the edit record printed (a local root while the job runs)
};
extern PrintJobState print_job;
// The edit record the job prints, null when none is bound.
Word *print_window_record();

// Commands.
void print_current_window(QwHwnd window, int32_t mode);
void print_object_at_cursor(QwHwnd window);
void print_space_functions(QwHwnd window);
int32_t print_space_has_functions();
// The list: names, each followed by a NUL, and one more NUL at the end.
void print_object_list(QwHwnd window, const char16_t *list);

// Inside a job (exported for tests). A window's lines (or the session's) page by page: the
// pages, 0 when there was nothing to print or the document could not start; *measured (when
// given) the segments printed. An object list's pages.
int32_t print_window_job(QwHwnd window, int32_t lines, int32_t mode, int32_t check_selection);
int32_t print_window_pages(QwHdc dc, QwHwnd window, int32_t lines, int32_t total, int32_t selection_only,
                           int32_t mode, int32_t *measured);
int32_t print_object_list_pages(QwHdc dc, QwHwnd window, int32_t total);
// Where the segment that starts at start of a line of n characters (raw colour classes or null)
// ends: the next segment's start. line0: the line is a function's header.
int32_t print_find_break(int32_t start, const char32_t *text, int32_t n, const uint8_t *raw, int32_t width, bool line0);
// A segment of a line: its record (text and classes in the static buffers), null when it cannot
// be built; *continuation the start of the next segment (0 when the line is done).
struct TextSelection;
const LinePaintRecord *print_next_segment(int32_t line, int32_t *continuation, int32_t width,
                                          const TextSelection *selection, int32_t mode, int32_t colour);

// Every IDE window enabled or disabled; with tools the workspace explorer and Find Objects too.
void print_enable_windows(bool enable, bool tools);

// The printer list of the print dialog: every printer into the combo box, the chosen one (or
// the default) selected and its port put into the port control; -1 when it is not listed.
int32_t print_fill_printer_list(QwHwnd combo, QwHwnd port);

// The message pump a job runs between lines (msg_pump_pending; tests put their own).
extern int32_t (*print_pump_hook)(int quiet);
// Called before each EndPage of the printing pass with the page's DC (tests read the page).
extern void (*print_page_hook)(QwHdc dc, int32_t page);
