// Printing from the development environment (see print.h).
#include "ide/print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "controls/pictures/resources.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/render.h"
#include "editor/colour.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/printer.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/printdoc.h"
#include "host/draw/text.h"
#include "host/system/spooler.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "ide/colours.h"
#include "ide/configdlg.h"
#include "ide/explorer/explguard.h"
#include "ide/idecommand.h"
#include "ide/idefonts.h"
#include "ide/printfont.h"
#include "ide/printtext.h"
#include "kernels/fpx.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "session/dlgsub.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/streams.h"
#include "session/winhelp.h"
#include "status.h"
#include "sysfns/syscmds/syscoms.h"

PrintJobState print_job;
int32_t (*print_pump_hook)(int quiet) = msg_pump_pending;
void (*print_page_hook)(QwHdc dc, int32_t page);

Word *print_window_record() { return print_job.window.root.value ? editref_record(&print_job.window) : nullptr; }

namespace {

const char16_t PRINT_ERROR_TITLE[] = u"Quorva APL Printing Error";
const char16_t PRINT_WS_FULL_TEXT[] =
    u"There is not enough free workspace to complete this operation.\nPlease free some workspace and retry";
const char16_t PRINT_UNEXPECTED_TEXT[] = u"An unexpected error occurred during this operation.";
const char16_t PRINT_CANNOT_TEXT[] = u"Cannot print object.";
const int32_t PRINT_NUMBER_CELLS = 6;
const int32_t PRINT_PROGRESS_TEXT = 1;

// Segment buffers.
char32_t print_seg_text[PRINT_SEGMENT_CHARS];
uint8_t print_seg_classes[PRINT_SEGMENT_CHARS];
int32_t print_seg_lead;  // characters of the wrap lead at the start of the segment
bool print_seg_syntax;   // the segment is of a syntax-coloured window
LinePaintRecord print_seg;

// The page layout, computed on the first page of a job.
struct PrintGeometry {
    int32_t use_margins;
    double left, right, top, bottom;
    int32_t dpi_x, dpi_y;
    int32_t char_width, line_height, width, height, lines_per_page, chars_per_line;
    QwGdiObj font, old_font;
};
PrintGeometry print_geom;

// The settings a page loop reads.
struct PrintFlags {
    int32_t colour, numbers_vars, numbers_fns, header, footer, margins, this_log;
};

int32_t print_flag(const char16_t *name) { return config_value_int(name, 0) != 0; }

PrintFlags print_read_flags() {
    PrintFlags f;
    f.colour = print_flag(u"Printing\\InColour");
    f.numbers_vars = print_flag(u"Printing\\LineNumsVars");
    f.numbers_fns = print_flag(u"Printing\\LineNumsFns");
    f.header = print_flag(u"Printing\\DoHeader");
    f.footer = print_flag(u"Printing\\DoFooter");
    f.margins = print_flag(u"Printing\\UseMargins");
    f.this_log = print_flag(u"Printing\\PrintThisLog");
    if (print_job.pass != PRINT_PASS_PRINT) f.colour = 0;
    if (print_job.pass == PRINT_PASS_MEASURE) f.header = f.footer = 0;
    return f;
}

double print_number_setting(const char16_t *name) {
    const char16_t *v = config_value(name);
    std::string s;
    for (int i = 0; v && v[i] && i < 256; i++) s += v[i] < 128 ? (char)v[i] : '?';
    return s.empty() ? 0 : strtod(s.c_str(), nullptr);
}

void print_read_margins(QwHdc dc) {
    double scale = print_flag(u"Printing\\MarginCM") ? 2.54 : 1;
    print_geom.left = print_number_setting(u"Printing\\MarginLeft") / scale;
    print_geom.right = print_number_setting(u"Printing\\MarginRight") / scale;
    print_geom.top = print_number_setting(u"Printing\\MarginTop") / scale;
    print_geom.bottom = print_number_setting(u"Printing\\MarginBottom") / scale;
    print_geom.dpi_x = qw_get_device_caps(dc, LOGPIXELSX);
    print_geom.dpi_y = qw_get_device_caps(dc, LOGPIXELSY);
}

// The font, the viewport and (on the first page) the layout of a page.
void print_page_begin(QwHdc dc, bool first, int32_t margins) {
    print_geom.use_margins = margins;
    if (first) {
        print_geom.dpi_x = qw_get_device_caps(dc, LOGPIXELSX);
        print_geom.dpi_y = qw_get_device_caps(dc, LOGPIXELSY);
        if (margins) print_read_margins(dc);
    }
    QwLogFont lf;
    int32_t points = print_font_load(&lf);
    lf.lfHeight = -qw_mul_div(points, print_geom.dpi_y, 72);
    print_geom.font = qw_create_font_indirect(&lf);
    print_geom.old_font = qw_select_object(dc, print_geom.font);
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    if (margins)
        qw_set_viewport_org_ex(dc, (int32_t)(print_geom.left * print_geom.dpi_x),
                               (int32_t)(print_geom.top * print_geom.dpi_y), nullptr);
    if (first) {
        print_geom.char_width = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
        print_geom.line_height = tm.tmHeight > 0 ? tm.tmHeight : 1;
        print_geom.width = qw_get_device_caps(dc, HORZRES);
        print_geom.height = qw_get_device_caps(dc, VERTRES);
        if (margins) {
            print_geom.width -= (int32_t)((print_geom.left + print_geom.right) * print_geom.dpi_x);
            print_geom.height -= (int32_t)((print_geom.top + print_geom.bottom) * print_geom.dpi_y);
        }
        print_geom.lines_per_page = print_geom.height / print_geom.line_height;
    }
    print_geom.chars_per_line = print_geom.width > 0 ? print_geom.width / print_geom.char_width : 0;
}

void print_page_end(QwHdc dc, int32_t page) {
    if (print_job.pass == PRINT_PASS_PRINT && print_page_hook) print_page_hook(dc, page);
    qw_select_object(dc, print_geom.old_font);
    qw_delete_object(print_geom.font);
    print_geom.font = 0;
    if (print_geom.use_margins) qw_set_viewport_org_ex(dc, 0, 0, nullptr);
    if (print_job.pass == PRINT_PASS_PRINT) qw_end_page(dc);
}

// The header and footer of a page; the first line after the body (the body's limit), below 1
// when no body line is left. *footer_lines carries the footer's line count from page to page.
int32_t print_header_footer(QwHdc dc, const PrintFlags &f, int32_t *counter, int32_t page, int32_t total,
                            int32_t *footer_lines) {
    const PrintGeometry &g = print_geom;
    *counter = 0;
    if (f.header)
        print_text_block(dc, counter, g.chars_per_line, g.char_width, g.line_height, page, total, PRINT_BLOCK_HEADER,
                         print_job.mode);
    int32_t limit = g.lines_per_page;
    if (f.footer) {
        int32_t pass = print_job.pass;
        print_job.pass = PRINT_PASS_COUNT;
        int32_t at = g.lines_per_page - *footer_lines;
        int32_t n = print_text_block(dc, &at, g.chars_per_line, g.char_width, g.line_height, page, total,
                                     PRINT_BLOCK_FOOTER, print_job.mode);
        print_job.pass = pass;
        at = g.lines_per_page - n;
        print_text_block(dc, &at, g.chars_per_line, g.char_width, g.line_height, page, total, PRINT_BLOCK_FOOTER,
                         print_job.mode);
        *footer_lines = n;
        limit = g.lines_per_page - n;
    }
    return *counter < limit ? limit : 0;
}

// The start of a page in both page loops: the page (printing pass), its font and layout, the
// progress text, the header and footer; the body's limit as print_header_footer answers it.
void print_progress(int32_t page, int32_t total, int32_t mode);
int32_t print_page_start(QwHdc dc, const PrintFlags &f, int32_t page, int32_t total, int32_t mode, int32_t *counter,
                         int32_t *footer_lines) {
    if (print_job.pass == PRINT_PASS_PRINT) qw_start_page(dc);
    print_page_begin(dc, page == 1, f.margins);
    print_progress(page, total, mode);
    int32_t limit = print_header_footer(dc, f, counter, page, total, footer_lines);
    if (limit < 1) print_page_end(dc, page);  // no body line: the page, and the job, end
    return limit;
}

void print_pump_messages() {
    int32_t pass = print_job.pass;
    uint32_t en = err_guarded([] { print_pump_hook(1); });
    print_job.pass = pass;
    if (en) err_guard_hook(en);  // on to the job's recovery point
}

// The progress dialog.
int64_t print_progress_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t) {
    switch (msg) {
    case WM_INITDIALOG:
        dlg_attach(h, u"PRINTINGMESG", 47, 0);
        return 1;
    case WM_COMMAND:
        if ((wp & 0xFFFF) == (uint64_t)IDCANCEL) {
            print_job.state = PRINT_STOP_JOB;
            print_job.progress = 0;
            qw_destroy_window(h);
        }
        return 1;
    default: return 0;
    }
}

void print_progress_dialog(QwHwnd owner) {
    if (print_job.pass != PRINT_PASS_PRINT || print_job.progress) return;
    size_t n = 0;
    uint8_t *t = res_find(RES_LIBRARY, RES_T_DIALOG, u"PRINTINGMESG", &n);
    if (!t) return;
    print_job.progress = qw_create_dialog_indirect(t, owner, print_progress_proc, 0);
    free(t);
    if (!print_job.progress) return;
    if (QwHwnd text = qw_get_dlg_item(print_job.progress, PRINT_PROGRESS_TEXT))
        qw_send(text, WM_SETFONT, (uint64_t)ide_apl_font(), 0);
    focus_if_same_thread(print_job.progress);
}

void print_progress_close() {
    if (print_job.progress) qw_destroy_window(print_job.progress);
    print_job.progress = 0;
}

void print_progress(int32_t page, int32_t total, int32_t mode) {
    if (print_job.pass != PRINT_PASS_PRINT || !print_job.progress) return;
    char16_t name[900];
    print_object_name(name, 900, mode);
    std::u16string text;
    auto number = [](int32_t v) {
        std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    if (total > 0) text = u"Printing " + std::u16string(name) + u"\nPage " + number(page) + u" of " + number(total) + u"\n";
    else text = u"Printing objects:  Page " + number(page) + u"\nCurrent object is " + std::u16string(name) + u"\n";
    if (text.size() > 1023) text.resize(1023);
    qw_set_window_text(qw_get_dlg_item(print_job.progress, PRINT_PROGRESS_TEXT), text.c_str());
}

// ---- Colours ----

void print_rgb_copy(uint8_t *to, const uint8_t *from) { memcpy(to, from, 3); }
QwColor print_rgb(const uint8_t *c) { return QW_RGB(c[0], c[1], c[2]); }

// The DC's colours for a class: the print scheme's for a syntax-coloured window, else the
// screen scheme's.
void print_set_class_colours(QwHdc dc, int32_t cls, bool syntax, int32_t mode) {
    const ColourSet &set = syntax ? colours_printing : mode == PRINT_MODE_SESSION ? colours_session : colours_main;
    qw_set_text_color(dc, print_rgb(set.foreground[cls & 255]));
    qw_set_bk_color(dc, print_rgb(set.background[cls & 255]));
}

void print_draw_blanks(QwHdc dc, int32_t x, int32_t y, int32_t count, int32_t char_width, int32_t line_height) {
    if (print_job.pass != PRINT_PASS_PRINT || count <= 0) return;
    static char16_t blanks[PRINT_SEGMENT_CHARS];
    if (blanks[0] != u' ')
        for (char16_t &b : blanks) b = u' ';
    if (count > PRINT_SEGMENT_CHARS) count = PRINT_SEGMENT_CHARS;
    QwRect r{x, y, x + count * char_width, y + line_height};
    qw_ext_text_out(dc, x, y, ETO_OPAQUE, &r, blanks, count, nullptr);
}

// The plain-text class of the window that shows the record (the session's 250).
int32_t print_base_class(const Word *rec, int32_t mode) {
    if (mode == PRINT_MODE_SESSION || !rec) return PRINT_CLASS_PLAIN;
    int row = jwm_row_of_record(rec);
    int kind = row >= 0 ? jwm_window_kind(row) : WINDOW_KIND_EDITOR;
    if (kind == WINDOW_KIND_TRACER) {
        int32_t cls = ROW_TRACE_RUNNING;
        if (row >= 0)
            cls = jwm_with_ref(row, [](EditWindowRef *r) { return jedit_frame_suspended(r) ? 1 : 0; })
                      ? ROW_TRACE_SUSPENDED
                      : ROW_TRACE_RUNNING;
        return cls;
    }
    if (kind == WINDOW_KIND_EDITOR) return jedit_status_class(rec);
    return PRINT_CLASS_PLAIN;
}

bool print_record_syntax(const Word *rec, int32_t mode) {
    return mode != PRINT_MODE_SESSION && rec && editrec_int(rec, ER_COLOURING) &&
           (editrec_int(rec, ER_KIND_FLAGS) & 0x4701);
}

void print_set_pad_colours(QwHdc dc, const LinePaintRecord *r, int32_t length, int32_t colour, int32_t mode) {
    if (!colour) {
        qw_set_text_color(dc, QW_RGB(0, 0, 0));
        qw_set_bk_color(dc, QW_RGB(255, 255, 255));
        return;
    }
    const Word *rec = mode == PRINT_MODE_SESSION ? nullptr : print_window_record();
    if (print_seg_syntax && r->classes && length > 0) print_set_class_colours(dc, r->classes[length - 1], true, mode);
    else print_set_class_colours(dc, print_base_class(rec, mode), false, mode);
}

}  // namespace

// ---- The run painter ----

void ide_paint_run(QwHdc dc, const LinePaintRecord *r, int32_t x, int32_t y, int32_t first, int32_t count,
                   int32_t char_width, int32_t line_height, int32_t flags, int32_t) {
    if (!r || count <= 0 || first < 0 || first + count > r->length) return;
    // A run is drawn from static buffers, at most PRINT_SEGMENT_CHARS characters at a time.
    static char16_t units[2 * PRINT_SEGMENT_CHARS];
    static int32_t dx[2 * PRINT_SEGMENT_CHARS];
    for (int32_t i = first; i < first + count;) {
        int32_t j = i + 1;
        while (j < first + count && j - i < PRINT_SEGMENT_CHARS && (!r->classes || r->classes[j] == r->classes[i])) j++;
        const uint8_t *fg = r->classes && r->foreground ? r->foreground[r->classes[i]] : r->text_rgb;
        qw_set_text_color(dc, print_rgb(fg));
        int32_t n = 0;
        for (int32_t k = i; k < j; k++) {
            char32_t c = r->text[k];
            if (c >= 0x10000) {
                units[n] = (char16_t)(0xD800 + ((c - 0x10000) >> 10)), dx[n++] = char_width;
                units[n] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)), dx[n++] = 0;
            } else {
                units[n] = (char16_t)c, dx[n++] = char_width;
            }
        }
        int32_t left = x + (i - first) * char_width;
        QwRect box{left, y, left + (j - i) * char_width, y + line_height};
        qw_ext_text_out(dc, left, y, (flags & PAINT_OPAQUE) ? ETO_OPAQUE : 0, &box, units, n, dx);
        i = j;
    }
}

// ---- Segments ----

int32_t print_find_break(int32_t start, const char32_t *text, int32_t n, const uint8_t *raw, int32_t width, bool line0) {
    int32_t half = (width - 1) / 2;
    for (int32_t p = width; p > half; p--) {
        if (start + p >= n) continue;
        char32_t c = text[start + p];
        if (c == U' ' || (line0 && c == U';')) return p == width ? start + width : start + p + 1;
        if (c == U'(' || c == U'⋄') return start + p;
    }
    if (raw) {
        for (int32_t p = width; p > half; p--) {
            if (start + p >= n) continue;
            uint8_t k = raw[start + p];
            if (k != 19 && k != 20 && k != 26) continue;
            // A run that ends here breaks after it; one that goes on, or that the first character
            // past the width ends, moves whole to the next segment.
            if (p < width && (start + p + 1 >= n || raw[start + p + 1] != k)) return start + p + 1;
            int32_t q = p;
            while (q > half && raw[start + q - 1] == k) q--;
            return q > half ? start + q : start + width;  // the run moves whole to the next segment
        }
    }
    return start + width;
}

const LinePaintRecord *print_next_segment(int32_t line, int32_t *continuation, int32_t width,
                                          const TextSelection *selection, int32_t mode, int32_t colour) {
    Word *session = mode == PRINT_MODE_SESSION ? session_record() : nullptr;
    Word *rec = mode == PRINT_MODE_SESSION ? nullptr : print_window_record();
    if (mode == PRINT_MODE_SESSION ? !session : (!rec || line >= editrec_int(rec, ER_LINE_COUNT))) return nullptr;
    LinePaintRecord &s = print_seg;
    s = LinePaintRecord{};
    print_seg_syntax = print_record_syntax(rec, mode);
    if (print_seg_syntax) {
        s.foreground = colours_printing.foreground;
        s.background = colours_printing.background;
        s.attributes = colours_printing.style;
        static const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
        print_rgb_copy(s.text_rgb, black);
        print_rgb_copy(s.back_rgb, white);
    } else {
        const ColourSet &screen = mode == PRINT_MODE_SESSION ? colours_session : colours_main;
        int32_t cls = print_base_class(rec, mode);
        print_rgb_copy(s.text_rgb, screen.foreground[cls]);
        print_rgb_copy(s.back_rgb, screen.background[cls]);
        if (colour) s.foreground = screen.foreground, s.background = screen.background;
        s.attributes = screen.style;
        if (!colour) {  // a printout without colour is black on white
            s.text_rgb[0] = s.text_rgb[1] = s.text_rgb[2] = 0;
            s.back_rgb[0] = s.back_rgb[1] = s.back_rgb[2] = 255;
        }
    }
    for (int32_t i = 0; i < PRINT_SEGMENT_CHARS; i++) print_seg_text[i] = U' ';
    s.text = print_seg_text;
    print_seg_lead = 0;
    // The line's text and its raw colour codes.
    const char32_t *text = nullptr;
    const uint8_t *raw = nullptr;
    int32_t n = 0, raw_n = 0;
    int32_t row = line;
    if (session) {
        int64_t count = srec_int(session, SR_LINE_COUNT);
        row = (int32_t)(count - 1 - line);
        if (Word *t = session_line_text(session, row)) {
            if (ws_elem_type(t) == ET_CHAR32) text = (const char32_t *)ws_array_data(t), n = (int32_t)ws_array_count(t);
            else {
                static std::u32string converted;
                converted.clear();
                for (Word i = 0; i < ws_array_count(t); i++) converted += session_char_at(t, i);
                text = converted.data(), n = (int32_t)converted.size();
            }
        }
    } else {
        Word *t = jedit_line_text(rec, line);
        text = (const char32_t *)ws_array_data(t);
        n = (int32_t)ws_array_count(t);
        Word cv = jedit_line_record(rec, line)[LR_COLOURS];
        if (print_seg_syntax && ws_is_block(cv) && ElementTypeInfoTable[ws_elem_type(ws_ptr(cv))].size == 1) {
            raw = (const uint8_t *)ws_array_data(ws_ptr(cv));
            raw_n = (int32_t)ws_array_count(ws_ptr(cv));
        }
    }
    // The columns the selection leaves of the line.
    int32_t c = *continuation, lo = 0, hi = n;
    if (selection) {
        if (selection->block) {
            lo = selection->start_col;
            hi = selection->end_col < n ? selection->end_col : n;
        } else {
            if (row == selection->start_line) lo = selection->start_col;
            if (row == selection->end_line) hi = selection->end_col < n ? selection->end_col : n;
        }
        if (c == 0 && (row == selection->start_line || selection->block)) c = lo;
        if (c < lo) c = lo;
        if (lo >= hi) {
            s.length = width < PRINT_SEGMENT_CHARS ? (width > 0 ? width : 0) : PRINT_SEGMENT_CHARS;
            *continuation = 0;
            return &s;
        }
    }
    // The wrap lead of a continuation.
    int32_t lead = 0;
    if (c > lo) {
        if (print_flag(u"Printing\\WrapWithText")) {
            const char16_t *t = config_value(u"Printing\\WrapLeadText");
            for (int32_t i = 0; t && t[i] && lead < width / 2 && lead < PRINT_SEGMENT_CHARS; i++)
                print_seg_text[lead++] = t[i];
        } else if (print_flag(u"Printing\\WrapWithSpaces")) {
            int32_t k = config_value_int(u"Printing\\WrapLeadSpaces", 0);
            lead = k > width ? width / 2 : (k > 0 ? k : 0);
        }
        width -= lead;
    }
    if (width <= 0) {
        status_error(u"Unable to print using the current print settings.");
        return nullptr;
    }
    int32_t end = hi - c > width ? print_find_break(c, text, hi, raw && raw_n >= hi ? raw : nullptr, width, line == 0)
                                 : hi;
    *continuation = end < hi ? end : 0;
    int32_t chars = end - c;
    if (lead + chars > PRINT_SEGMENT_CHARS) chars = PRINT_SEGMENT_CHARS - lead;
    for (int32_t i = 0; i < chars; i++) print_seg_text[lead + i] = text[c + i];
    print_seg_lead = lead;
    s.length = lead + chars;
    if (print_seg_syntax) {
        for (int32_t i = 0; i < lead; i++) print_seg_classes[i] = 0;
        uint8_t tail = 0;
        if (raw_n > 0) {
            uint8_t last = raw[raw_n - 1];
            if (last == 1 || last == 2 || last == NEWCOL_SYSCMD) tail = ColourClassTable[last];
        }
        for (int32_t i = 0; i < chars; i++)
            print_seg_classes[lead + i] = c + i < raw_n ? ColourClassTable[raw[c + i]] : tail;
        s.classes = print_seg_classes;
    } else if (colour) {
        memset(print_seg_classes, 0, (size_t)s.length);
        s.classes = print_seg_classes;
    }
    return &s;
}

namespace {

void print_draw_segment(QwHdc dc, LinePaintRecord *r, int32_t x, int32_t y, int32_t length, int32_t width,
                        int32_t char_width, int32_t line_height, int32_t colour) {
    if (!colour) r->classes = nullptr;
    if (print_job.pass == PRINT_PASS_PRINT && length > 0) {
        qw_set_bk_color(dc, QW_RGB(r->back_rgb[0], r->back_rgb[1], r->back_rgb[2]));
        // The lead takes the base text colour; the line's characters their classes.
        int32_t lead = print_seg_lead < length ? print_seg_lead : length;
        if (lead > 0) {
            LinePaintRecord plain = *r;
            plain.classes = nullptr;
            ide_paint_run(dc, &plain, x, y, 0, lead, char_width, line_height, PAINT_KEEP_FONT | PAINT_OPAQUE, 0);
        }
        ide_paint_run(dc, r, x + lead * char_width, y, lead, length - lead, char_width, line_height,
                      PAINT_KEEP_FONT | PAINT_OPAQUE, 0);
    }
    if (length < width && print_job.pass == PRINT_PASS_PRINT) {
        print_set_pad_colours(dc, r, length, colour, print_job.mode);
        print_draw_blanks(dc, x + length * char_width, y, width - length, char_width, line_height);
    }
}

int32_t print_line_number(QwHdc dc, const Word *rec, int32_t line, int32_t y, int32_t char_width, int32_t line_height) {
    int32_t number = editrec_int(rec, ER_KIND_FLAGS) == EK_FUNCTION ? line : line + quad_io();
    char cells[16];
    int k = snprintf(cells, 11, "[%d", number);
    if (k > 9) k = 9;
    cells[k] = ']';
    for (int i = k + 1; i < 10; i++) cells[i] = ' ';
    if (print_job.pass == PRINT_PASS_PRINT) {
        char16_t text[PRINT_NUMBER_CELLS];
        for (int i = 0; i < PRINT_NUMBER_CELLS; i++) text[i] = (char16_t)cells[i];
        print_set_class_colours(dc, PRINT_CLASS_LINE_NUMBER, print_record_syntax(rec, print_job.mode), print_job.mode);
        int32_t dx[PRINT_NUMBER_CELLS];
        for (int32_t &d : dx) d = char_width;
        QwRect r{0, y, PRINT_NUMBER_CELLS * char_width, y + line_height};
        qw_ext_text_out(dc, 0, y, ETO_OPAQUE, &r, text, PRINT_NUMBER_CELLS, dx);
    }
    return PRINT_NUMBER_CELLS;
}

// A line of the window from its continuation: its segments while the body has room.
int32_t print_window_line(QwHdc dc, int32_t line, int32_t *counter, int32_t *y, int32_t width,
                          const PrintFlags &f, int32_t limit, int32_t *continuation, const TextSelection *selection,
                          int32_t *measured, int32_t mode) {
    const PrintGeometry &g = print_geom;
    int32_t avail = width / g.char_width, x = 0;
    Word *rec = mode == PRINT_MODE_SESSION ? nullptr : print_window_record();
    if (rec && *continuation == 0 &&
        (editrec_int(rec, ER_KIND_FLAGS) == EK_FUNCTION ? f.numbers_fns : f.numbers_vars)) {
        int32_t cells = print_line_number(dc, rec, line, *y, g.char_width, g.line_height);
        x = cells * g.char_width;
        avail -= cells;
    }
    const LinePaintRecord *seg = print_next_segment(line, continuation, avail, selection, mode, f.colour);
    while (seg) {
        print_draw_segment(dc, const_cast<LinePaintRecord *>(seg), x, *y, seg->length, avail, g.char_width,
                           g.line_height, f.colour);
        *y += g.line_height;
        (*counter)++;
        if (measured) (*measured)++;
        if (*continuation == 0 || *counter >= limit) return *counter;
        x = 0;
        avail = width / g.char_width;
        seg = print_next_segment(line, continuation, avail, selection, mode, f.colour);
    }
    print_job.state = PRINT_STOP_OBJECT;
    return 0;
}

int32_t print_start_doc(QwHdc dc, int32_t mode) {
    if (print_job.pass != PRINT_PASS_PRINT) return 1;
    char16_t name[81];
    print_object_name(name, 81, mode);
    if (qw_start_doc(dc, name) <= 0) return 0;
    const char16_t *scheme = config_value(u"Printing\\SchemeName");
    if (scheme && *scheme) {
        std::u16string n(scheme);
        if (n.size() > COLOUR_PRINT_NAME_MAX) n.resize(COLOUR_PRINT_NAME_MAX);
        colours_load_set(n.c_str(), &colours_printing);  // the tables stay as they are for an empty name
    }
    return 1;
}

void print_end_doc(QwHdc dc) {
    if (print_job.pass != PRINT_PASS_PRINT) return;
    qw_end_doc(dc);
    print_progress_close();
}

// The selection of the window when it has one that is not empty; for the session converted
// to log rows (its lines count from the top of the log).
bool print_window_selection(QwHwnd window, TextSelection *out) {
    TextSelection *sel = window ? sel_get(window) : nullptr;
    if (!sel || sel_empty(sel) || (sel->block && sel->start_col == sel->end_col)) return false;
    *out = *sel;
    out->next = nullptr;
    sel_normalise(out);
    return true;
}

}  // namespace

int32_t print_window_pages(QwHdc dc, QwHwnd window, int32_t lines, int32_t total, int32_t selection_only,
                           int32_t mode, int32_t *measured_out) {
    if (lines < 1) return 0;
    PrintFlags f = print_read_flags();
    if (!print_start_doc(dc, mode)) return 0;
    // The lines and their direction.
    int32_t first = 0, last = lines - 1, step = 1;
    if (mode == PRINT_MODE_SESSION) {
        first = lines - 1, last = 0, step = -1;
        if (f.this_log) {
            int64_t newer = session_lines_this_run();
            if (newer < first) first = (int32_t)newer;
        }
    }
    TextSelection sel{};
    bool has_selection = selection_only && print_window_selection(window, &sel);
    if (has_selection) {
        if (mode == PRINT_MODE_SESSION) first = lines - 1 - sel.start_line, last = lines - 1 - sel.end_line;
        else first = sel.start_line, last = sel.end_line < lines - 1 ? sel.end_line : lines - 1;
    }
    print_job.state = PRINT_RUNNING;
    print_progress_dialog(window);
    int32_t pages = 0, measured = 0, footer_lines = 0, line = first, continuation = 0;
    bool more = step > 0 ? line <= last : line >= last;
    for (int32_t page = 1; more && print_job.state == PRINT_RUNNING; page++) {
        print_pump_messages();
        if (print_job.state != PRINT_RUNNING) break;
        int32_t counter = 0;
        int32_t limit = print_page_start(dc, f, page, total, mode, &counter, &footer_lines);
        pages++;
        if (limit < 1) break;
        int32_t y = counter * print_geom.line_height;
        while (print_job.state == PRINT_RUNNING && counter < limit && more) {
            print_pump_messages();
            if (print_job.state != PRINT_RUNNING) break;
            print_window_line(dc, line, &counter, &y, print_geom.width, f, limit, &continuation,
                              has_selection ? &sel : nullptr, &measured, mode);
            if (print_job.state == PRINT_RUNNING && continuation == 0) {
                line += step;
                more = step > 0 ? line <= last : line >= last;
            }
        }
        print_page_end(dc, page);
    }
    print_end_doc(dc);
    if (measured_out) *measured_out = measured;
    return pages;
}

namespace {

// ---- Objects of a list ----

int32_t print_object_lines() {
    Word *rec = print_window_record();
    return print_job.object && print_job.object->window_id && rec ? editrec_int(rec, ER_LINE_COUNT) : 1;
}

void print_release_window() {
    slot_release(&print_job.window.root.value);
}

void print_close_object() {
    print_release_window();
    jwm_print_close(print_job.object);
    print_job.object = nullptr;
}

// The next name of the list made the current object; false when none is left.
bool print_open_next_object() {
    while (print_job.cursor && *print_job.cursor) {
        const char16_t *name = print_job.cursor;
        size_t n = std::char_traits<char16_t>::length(name);
        print_job.cursor += n + 1;
        PrintObject *object = jwm_print_open(name, (int64_t)n);
        if (!object) continue;  // no APL name: passed over
        size_t dot = std::u16string_view(name, n).rfind(u'.');
        if (dot != std::u16string_view::npos) {
            object->ns_part = static_cast<char16_t *>(calloc(dot + 1, sizeof(char16_t)));
            if (object->ns_part) memcpy(object->ns_part, name, dot * sizeof(char16_t));
        }
        print_job.object = object;
        if (!object->window_requested) return true;
        int row = object->window_id ? jwm_row_of_id(object->window_id) : -1;
        if (row < 0) {
            print_close_object();
            return false;
        }
        jwm_bind_record(&print_job.window, row);
        return true;
    }
    return false;
}

void print_object_kind_line(QwHdc dc, int32_t *counter, int32_t *y, int32_t width) {
    const PrintGeometry &g = print_geom;
    if (print_job.pass == PRINT_PASS_PRINT) {
        const PrintObject *o = print_job.object;
        std::u16string kind = o && o->kind_code != -1 && o->kind_text && *o->kind_text ? o->kind_text : u"Unknown";
        std::u16string text = u"  (" + kind + u")  ";
        size_t room = (size_t)(width / g.char_width);
        if (text.size() > room) text.resize(room);
        qw_set_text_color(dc, QW_RGB(0, 0, 0));
        qw_set_bk_color(dc, QW_RGB(255, 255, 255));
        qw_text_out(dc, 0, *y, text.data(), (int32_t)text.size());
    }
    (*counter)++;
    *y += g.line_height;
}

bool print_object_fits(QwHdc dc, int32_t counter, int32_t limit) {
    if (!print_job.object || !print_job.object->window_id) return counter < limit;
    int32_t pass = print_job.pass, mode = print_job.mode;
    PrintGeometry kept = print_geom;
    print_job.pass = PRINT_PASS_MEASURE;
    int32_t measured = 0;
    print_window_pages(dc, 0, print_object_lines(), 0, 0, PRINT_MODE_LIST, &measured);
    print_job.pass = pass;
    print_job.mode = mode;
    print_geom = kept;
    if (kept.use_margins)
        qw_set_viewport_org_ex(dc, (int32_t)(kept.left * kept.dpi_x), (int32_t)(kept.top * kept.dpi_y), nullptr);
    print_job.state = PRINT_RUNNING;
    return limit - counter >= measured;
}

// The lines a separator of kind k takes, counted.
int32_t print_separator_lines(QwHdc dc, int32_t kind, int32_t page, int32_t total) {
    if (!kind) return 0;
    int32_t pass = print_job.pass, at = 0;
    print_job.pass = PRINT_PASS_COUNT;
    int32_t n = print_text_block(dc, &at, print_geom.chars_per_line, print_geom.char_width, print_geom.line_height,
                                 page, total, kind, PRINT_MODE_LIST);
    print_job.pass = pass;
    return n;
}

}  // namespace

int32_t print_object_list_pages(QwHdc dc, QwHwnd window, int32_t total) {
    if (!print_open_next_object()) return 0;
    if (!print_start_doc(dc, PRINT_MODE_LIST)) return 0;
    PrintFlags f = print_read_flags();
    print_job.state = PRINT_RUNNING;
    print_progress_dialog(window);
    print_progress(0, total, PRINT_MODE_LIST);
    int32_t pages = 0, footer_lines = 0, line = 0, continuation = 0, lines = print_object_lines();
    bool separated = false, done = false;
    for (int32_t page = 1; !done && print_job.state != PRINT_STOP_JOB; page++) {
        print_pump_messages();
        if (print_job.state == PRINT_STOP_JOB) break;
        if (!print_job.object) {
            print_release_window();
            if (!print_open_next_object()) break;
            line = 0, continuation = 0, lines = print_object_lines(), separated = false;
            print_job.state = PRINT_RUNNING;
        }
        int32_t counter = 0;
        int32_t limit = print_page_start(dc, f, page, total, PRINT_MODE_LIST, &counter, &footer_lines);
        pages++;
        if (limit < 1) break;
        const PrintGeometry &g = print_geom;
        int32_t kind = print_separator_kind(1);
        if (!separated && kind)
            print_text_block(dc, &counter, g.chars_per_line, g.char_width, g.line_height, page, total, kind,
                             PRINT_MODE_LIST);
        separated = true;
        int32_t y = counter * g.line_height;
        while (counter < limit && print_job.state != PRINT_STOP_JOB) {
            print_pump_messages();
            if (print_job.state == PRINT_STOP_JOB) break;
            if (print_job.state == PRINT_RUNNING && line < lines) {
                if (print_job.object && print_job.object->window_id) {
                    print_window_line(dc, line, &counter, &y, g.width, f, limit, &continuation, nullptr, nullptr,
                                      PRINT_MODE_LIST);
                    if (continuation == 0) line++;
                } else {
                    print_object_kind_line(dc, &counter, &y, g.width);
                    line = lines;
                }
            }
            if (print_job.state == PRINT_STOP_JOB) break;
            if (line < lines && print_job.state == PRINT_RUNNING) continue;
            // The object is done (or stopped): on to the next, kept together below the counter.
            print_close_object();
            if (!print_open_next_object()) {
                done = true;
                break;
            }
            print_progress(page, total, PRINT_MODE_LIST);
            print_job.state = PRINT_RUNNING;
            line = 0, continuation = 0, lines = print_object_lines(), separated = false;
            kind = print_separator_kind(0);
            int32_t sep = print_separator_lines(dc, kind, page, total);
            if (!print_object_fits(dc, counter + sep, limit)) break;
            if (kind)
                print_text_block(dc, &counter, g.chars_per_line, g.char_width, g.line_height, page, total, kind,
                                 PRINT_MODE_LIST);
            separated = true;
            y = counter * g.line_height;
        }
        print_page_end(dc, page);
        if (print_job.object && (line >= lines || print_job.state == PRINT_STOP_OBJECT)) print_close_object();
    }
    if (print_job.pass == PRINT_PASS_PRINT) {
        qw_end_doc(dc);
        print_progress_close();
    }
    return pages;
}

void print_enable_windows(bool enable, bool tools) {
    for (int row = 0; jwm_table() && row < jwm_state.count; row++)
        if (QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND]) qw_enable_window(h, enable);
    if (!tools) return;
    if (jwm_explorer_hwnd) qw_enable_window((QwHwnd)jwm_explorer_hwnd, enable);
    if (jwm_find_objects_hwnd) qw_enable_window((QwHwnd)jwm_find_objects_hwnd, enable);
}

namespace {

// ---- Jobs ----


void print_enable_all(bool enable) { print_enable_windows(enable, true); }

void print_begin() {
    print_job.focus = qw_get_focus();
    print_job.printing = 1;
    ide_printing = 1;
    print_enable_all(false);
}

void print_end() {
    print_enable_all(true);
    print_job.printing = 0;
    ide_printing = 0;
    if (print_job.focus && qw_is_window(print_job.focus)) focus_if_same_thread(print_job.focus);
    print_progress_close();
}

// Runs a job: the frame of begin and end around it, its recovery point, the message box of an
// APL error inside it.
template <class Body> void print_run_job(QwHwnd window, Body body) {
    print_job.object = nullptr;
    print_job.window.root.value = 0;
    Word depth = frame_list_depth();
    roots_link(&print_job.window.root);
    uint32_t en = err_guarded([&] {
        print_begin();
        body();
    });
    if (en) {
        print_job.state = PRINT_STOP_JOB;
        print_progress_close();
        explorer_trap_pop_frames(depth);
        reg_release_all();
    }
    print_close_object();
    print_end();
    roots_unlink(&print_job.window.root);
    if (en) qw_message_box(window, en == 1 ? PRINT_WS_FULL_TEXT : PRINT_UNEXPECTED_TEXT, PRINT_ERROR_TITLE, MB_OK);
}

QwHdc print_create_dc(const char16_t *name) {
    const QwDevMode *dm = printer_kept_mode(name);
    x87_save_state();
    QwHdc dc = qw_create_dc(nullptr, name, nullptr, dm);
    x87_restore_state();
    return dc;
}

QwHdc print_open_printer(QwHwnd window, int32_t mode, int32_t has_selection, int32_t *selection_only) {
    if (config_dialog_show(mode, window, has_selection) < 1) return 0;
    *selection_only = print_flag(u"Printing\\PrintSelText");
    std::u16string name;
    if (const char16_t *v = config_value(u"Printing\\PrinterField")) name = v;
    if (name.size() > 256) name.resize(256);
    QwHdc dc = name.empty() ? 0 : print_create_dc(name.c_str());
    if (!dc) {
        std::u16string driver, port;
        if (!printer_default_name(&name, &driver, &port)) return 0;
        if (name.size() > 256) name.resize(256);
        dc = print_create_dc(name.c_str());
    }
    return dc;
}

void print_cannot(QwHwnd window, const char16_t *title) {
    qw_message_box(window, PRINT_CANNOT_TEXT, title, MB_ICONERROR);
}

}  // namespace

int32_t print_window_job(QwHwnd window, int32_t lines, int32_t mode, int32_t check_selection) {
    TextSelection sel;
    int32_t has_selection = check_selection && print_window_selection(window, &sel) ? 1 : 0;
    int32_t selection_only = 0;
    QwHdc dc = print_open_printer(window, mode, has_selection, &selection_only);
    if (!dc) return 1;
    print_job.mode = mode;
    print_job.pass = PRINT_PASS_COUNT;
    print_job.state = PRINT_RUNNING;
    int32_t pages = print_window_pages(dc, window, lines, 0, selection_only, mode, nullptr);
    int32_t result = 1;
    if (print_job.state != PRINT_STOP_JOB) {
        print_job.pass = PRINT_PASS_PRINT;
        result = print_window_pages(dc, window, lines, pages, selection_only, mode, nullptr);
    }
    print_job.pass = PRINT_PASS_PRINT;
    qw_delete_dc(dc);
    return result;
}

void print_current_window(QwHwnd window, int32_t mode) {
    if (print_job.printing) {
        msg_box_fmt("Quorva APL is already printing");
        return;
    }
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)window) : -1;
    if (row < 0) return;
    print_run_job(window, [&] {
        int id = jwm_row_values(row)[WR_ID];
        jwm_bind_record(&print_job.window, jwm_row_of_id(id));
        int32_t lines = 0;
        if (mode == PRINT_MODE_SESSION) lines = session_record() ? srec_int(session_record(), SR_LINE_COUNT) : 0;
        else if (Word *rec = print_window_record()) lines = editrec_int(rec, ER_LINE_COUNT);
        if (!print_window_job(window, lines, mode, 1)) print_cannot(window, u"Printer Error");
    });
}

void print_object_at_cursor(QwHwnd window) {
    if (print_job.printing) {
        msg_box_fmt("Quorva APL is already printing");
        return;
    }
    jwm_name_at_cursor();
    Word *symbol = clip_name_symbol();
    if (!symbol) {
        msg_box_fmt("Cursor does not select an object");
        return;
    }
    Word slot = ws_counted(ws_word(symbol));
    sym_qualified_name(&slot, 0);
    std::u16string name;
    if (ws_is_block(slot))
        for (Word i = 0; i < ws_array_count(ws_ptr(slot)); i++) name += (char16_t)session_char_at(ws_ptr(slot), i);
    slot_release(&slot);
    print_run_job(window, [&] {
        print_job.object = jwm_print_open(name.data(), (int64_t)name.size());
        PrintObject *o = print_job.object;
        int row = o && o->window_id ? jwm_row_of_id(o->window_id) : -1;
        if (row >= 0) {
            size_t dot = name.rfind(u'.');
            if (dot != std::u16string::npos) {
                o->ns_part = static_cast<char16_t *>(calloc(dot + 1, sizeof(char16_t)));
                if (o->ns_part) memcpy(o->ns_part, name.data(), dot * sizeof(char16_t));
            }
            jwm_bind_record(&print_job.window, row);
            if (!print_window_job(window, editrec_int(print_window_record(), ER_LINE_COUNT), PRINT_MODE_WINDOW, 0))
                print_cannot(window, u"Printer Error");
            return;
        }
        std::u16string text = PRINT_CANNOT_TEXT;
        if (o && !o->window_requested && o->kind_text && *o->kind_text)
            text = u"Cannot print object " + name + u" (" + o->kind_text + u").";
        qw_message_box(window, text.c_str(), u"Invalid object", MB_ICONERROR);
    });
}

void print_object_list(QwHwnd window, const char16_t *list) {
    print_run_job(window, [&] {
        int32_t selection_only = 0;
        QwHdc dc = print_open_printer(window, PRINT_MODE_LIST, 0, &selection_only);
        if (!dc) return;
        print_job.mode = PRINT_MODE_LIST;
        print_job.pass = PRINT_PASS_COUNT;
        print_job.state = PRINT_RUNNING;
        print_job.cursor = list;
        int32_t pages = print_object_list_pages(dc, window, 0);
        print_close_object();
        if (print_job.state != PRINT_STOP_JOB) {
            print_job.pass = PRINT_PASS_PRINT;
            print_job.cursor = list;
            print_object_list_pages(dc, window, pages);
        }
        print_job.pass = PRINT_PASS_PRINT;
        print_job.cursor = nullptr;
        qw_delete_dc(dc);
    });
}

namespace {

// Calls fn with each function or operator of the current namespace; stops when fn answers true.
template <class Fn> void print_each_function(Fn fn) {
    Word table = root_slot(RT_SYMTAB);
    if (!ws_is_block(table)) return;
    for (Word *s = symtab_next(ws_ptr(table), nullptr); s; s = symtab_next(ws_ptr(table), s)) {
        int cls = sym_class(s);
        if ((cls == NC_FUNCTION || cls == NC_OPERATOR) && fn(s)) return;
    }
}

}  // namespace

int32_t print_space_has_functions() {
    bool found = false;
    print_each_function([&](Word *) { return found = true; });
    return found ? 1 : 0;
}

void print_space_functions(QwHwnd window) {
    char16_t space[2048];
    ns_current_name_buf(space, 2048, 0);
    std::u16string list;
    print_each_function([&](Word *s) {
        list += space;
        list += u'.';
        list += sym_name_u16(s);
        list += u'\0';
        return false;
    });
    if (list.empty()) return;
    list += u'\0';
    print_object_list(window, list.data());
}

int32_t print_fill_printer_list(QwHwnd combo, QwHwnd port) {
    for (const QwPrinter &p : spooler_printers()) qw_send(combo, CB_ADDSTRING, 0, (int64_t)(intptr_t)p.device.c_str());
    std::u16string name;
    if (const char16_t *v = config_value(u"Printing\\PrinterField")) name = v;
    if (name.empty()) {
        std::u16string driver, port_name;
        printer_default_name(&name, &driver, &port_name);
    }
    int64_t at = qw_send(combo, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)name.c_str());
    qw_send(combo, CB_SETCURSEL, (uint64_t)at, 0);
    if (at < 0) return -1;
    std::u16string driver, port_name;
    if (!name.empty() && port && printer_port_name(name.c_str(), &driver, &port_name)) {
        if (port_name.size() > 256) port_name.resize(256);
        qw_set_window_text(port, port_name.c_str());
    }
    return (int32_t)at;
}
