// A RichEdit's contents beyond plain text: its target device and line width (PageWidth), its
// RTF (RTFText), RTF files (FileRead, FileWrite), and the text and line arithmetic the selection
// properties use. Everything goes through the control's stream messages with a StreamCookie:
// the data still to transfer and its count (bytes for 8-bit streams, characters for 16-bit ones).
//
// Routines: re_set_target_device, re_apply_rows, re_getter_rows, re_show_created, re_get_rtf, re_set_rtf, re_stream_in,
// re_get_text16, re_text_vector, re_crs_before, re_position_after_lines, re_line_length_at,
// re_load_rtf_file, re_save_rtf_file, re_read_print_record, re_print_dialog, re_print,
// re_page_count, re_render_into, re_print_setup_method, re_print_method.
#pragma once

#include <cstdint>
#include <string>

#include "gui/guiobj.h"
#include "gui/props/apply.h"
#include "gui/props/getter.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// Where a RichEdit's record keeps its PageWidth (twips; 0 wraps at the window).
const int GREC_PAGE_WIDTH = GREC_TAIL;
// The window property key of the device context a RichEdit lays its lines out for.
const int32_t RE_TARGET_DC_KEY = 39;

// EM_SETTARGETDEVICE with the window's key-39 device context (taken with GetDC once and kept)
// and the width; the width is kept as PageWidth.
void re_set_target_device(Word index, int32_t width);
// The PageWidth rows of the property tables: ⎕WS pushes the staged width to the control, ⎕WG
// reads the record's.
void re_apply_rows(GuiApplyBranch *table);
void re_getter_rows(GetterBranch *table);
// What a new RichEdit is given after its Text: the target device with its PageWidth, then its
// RTFText, or the RTF file its File names when it has no RTFText.
void re_show_created(Word index);
// The contents as RTF: a new 8-bit character vector (empty for an empty control or when the
// stream fails).
Word re_get_rtf(Word index);
// The held RTFText streamed in as RTF; 1 when all of it was taken.
int re_set_rtf(Word index);
// EM_STREAMIN of a NUL-terminated string: 8-bit bytes with format SF_RTF (or SF_TEXT), else
// 16-bit characters. WS_CLIPCHILDREN of the parent is off meanwhile. 1 when all was taken.
int re_stream_in(QwHwnd w, const void *data, uint32_t format);
// The text (CR LF line breaks) into buffer of n characters, the last one NUL; answers the
// characters written.
int32_t re_get_text16(QwHwnd w, char16_t *buffer, int32_t n);
// The text as min(max, length) characters (max < 0: all), by stream or by GetWindowTextW.
std::u16string re_text_vector(QwHwnd w, bool stream, int64_t max);
// Line arithmetic on that text, whose line breaks are CR LF; a position p counts a line break
// as one character when flag is 0, as two when it is 1.
int64_t re_crs_before(const std::u16string &t, int flag, int64_t p);
int64_t re_position_after_lines(const std::u16string &t, int flag, int64_t k);
int64_t re_line_length_at(const std::u16string &t, int64_t p);
// The object's File (default extension ".RTF") read in or written as RTF: 1, or 0 when the
// file cannot be opened or the stream failed.
int re_load_rtf_file(Word index);
int re_save_rtf_file(Word index);

// The print record the print methods read from their message: the device context (the Printer
// object's, with its document and a page started; null for the default printer), the range
// (1 selection, 2 page numbers, else all), from, to and max page, copies and collate.
struct RePrintRecord {
    QwHdc dc;
    int range;
    int32_t from, to, max, copies;
    bool collate;
};
// Reads (object 'method' [printer [range [copies [collate]]]]): the printer a Printer object (on
// a Printer the object itself), the range as a Printer's PrintRange. A RichEdit's page count is
// the max page; false when it cannot be counted (no printer).
bool re_read_print_record(Word index, Word *printer, RePrintRecord *rec);
// The print dialog over the printer's names and device mode: '' when cancelled, else (the device,
// driver and port joined by commas) (the range) copies collate.
Word re_print_dialog(Word index, Word printer, RePrintRecord *rec);
// Prints the selection, the pages or all of it; without a Printer object the default printer's
// job is ended, with one its document stays open.
void re_print(Word index, Word printer, RePrintRecord *rec);
// Pages of the text on the device context (null: the default printer's, made and deleted here);
// 0 for an empty control, 0xFFFF after "No printers installed." when there is no printer.
int32_t re_page_count(Word index, QwHdc dc);
// Renders all text into a pixel rectangle of the device context; answers the rectangle used.
QwRect re_render_into(QwHdc dc, QwHwnd w, const QwRect &pixels);
// RTFPrintSetup (on a RichEdit or a Printer) and RTFPrint: the status.
int re_print_setup_method(Word index);
int re_print_method(Word index);
