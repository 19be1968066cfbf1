// Status fields, the row paint descriptor and the screen manager's hooks.
#include "editor/status.h"

#include <cstdio>
#include <cstring>

#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "editor/cursor.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/render.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "files/trans.h"
#include "gui/windows/statusfield.h"
#include "memory/pockutil.h"
#include "names/external/term.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "syserr.h"
#include "threads/thread_debug.h"

uint8_t jwm_colour_table[2][256 * 3];

// ---- The row paint descriptor ----

static RowPaintInfo row_paint_info;

static uint32_t status_colour(int table, uint8_t cls) {
    const uint8_t *e = &jwm_colour_table[table][cls * 3];
    return (uint32_t)e[0] | (uint32_t)e[1] << 8 | (uint32_t)e[2] << 16;
}

RowPaintInfo *jwm_row_paint_info(int32_t hwnd, int row, int first_column, int width) {
    int wrow = jwm_index_of_hwnd(hwnd);
    int kind = jwm_window_kind(wrow);
    RowPaintInfo *p = &row_paint_info;
    memset(p, 0, offsetof(RowPaintInfo, text));
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, wrow);
    const Word *rec = editref_record(&ref);
    if (width > ROW_TEXT_MAX) width = ROW_TEXT_MAX;
    if (width < 0) width = 0;
    if (first_column < 0) first_column = 0;
    int want = first_column + width < RENDER_CELLS ? first_column + width : RENDER_CELLS;
    RenderBlock *b = jedit_render_row(&ref, row, kind == WINDOW_KIND_TRACER ? 1 : 2, want);
    for (int i = 0; i < width; i++) {
        int at = first_column + i;
        p->text[i] = at < b->width ? b->cells[at] : U' ';
    }
    p->width = width;
    p->line = b->line;
    // The gutter's row painters draw in the row's band of the window (its marks on their line).
    p->height = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    p->top = row * p->height;
    uint8_t cls = b->row_class;
    p->table1 = jwm_colour_table[0];
    p->table2 = jwm_colour_table[1];
    p->colour_a = status_colour(0, cls);
    p->colour_b = status_colour(1, cls);
    uint32_t flags = 0;
    if (b->line >= 0) {
        int line = b->line;
        flags = (jedit_line_flags(rec, line) >> 8) & 0xFFFF;
        if (line + 1 < editrec_int(rec, ER_LINE_COUNT) && views_fold_depth(rec, line + 1) > views_fold_depth(rec, line))
            flags |= RPI_FOLD_HEAD;
        if (b->text_length >= editrec_int(rec, ER_VIS_COLS) - jedit_gutter_width(rec)) flags |= RPI_LONG_LINE;
    }
    if (editrec_int(rec, ER_LEFT_COL) > 0) flags |= RPI_SCROLLED;
    if (cls == ROW_HIGHLIGHT) {
        int id = jwm_row_values(wrow)[WR_ID];
        Word *f = kind == WINDOW_KIND_TRACER ? threads_find_traced(id) : nullptr;
        flags |= (f && frame_is_suspended(f)) ? RPI_EXEC_LINE : RPI_EXEC_RUNNING;
    }
    if (cls == ROW_TRACE_RUNNING) flags |= RPI_CLASS_253;
    if (kind == WINDOW_KIND_TRACER) flags |= RPI_TRACER;
    p->flags = flags;
    if (jwm_colouring_on(jwm_row_values(wrow)[WR_ID]) && first_column < RENDER_CELLS) {
        p->classes = b->classes + first_column;
        p->second = b->second + first_column;
    }
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return p;
}

// ---- Status fields ----

int32_t jwm_status_suppressed;
void (*session_update_caption_hook)();

void jwm_status_text(int type, const char32_t *text, int64_t count) {
    switch (type) {
    case 4:
        if (count > 0) msg_box_utf32(text, count);
        break;
    case 5:
        if (count > 0 && session_update_caption_hook) session_update_caption_hook();
        break;
    case 6:
    case 7:
        if (!jwm_status_suppressed) gui_publish_status_text(type == 6 ? SF_SESSION_TEXT : SF_INSERT, text, (size_t)count);
        break;
    default: break;
    }
}

static int status_insert_shown = -1, status_key_shown = -1;

void jwm_show_insert_mode(int mode) {
    if (mode == -1) {
        status_insert_shown = -1;
        return;
    }
    if (mode != status_insert_shown) jwm_status_text(7, mode ? U"Ins" : U"Rep", 3);
    status_insert_shown = mode;
    jwm_state.insert_mode = mode;
}

std::u32string jwm_key_mode_text(int mode) {
    const char32_t *name = tt_key_name(-512 - mode);
    if (name && *name) return name;
    char32_t m[3] = {U'M', (char32_t)(U'0' + (mode < 3 ? (mode < 0 ? 0 : mode) : 3)), 0};
    return m;
}

void jwm_show_key_mode(int mode, int place) {
    if (mode == -1) {
        status_key_shown = -1;
        return;
    }
    if (mode != status_key_shown) {
        std::u32string t = jwm_key_mode_text(mode);
        jwm_status_text(6, t.c_str(), (int64_t)t.size());
        status_key_shown = mode;
    }
    if (place) fflush(stderr);
}

void jwm_status_update(int force) {
    if (!jedit_ide_mode) return;
    if (force) {
        jwm_show_insert_mode(-1);
        jwm_show_key_mode(-1, 0);
    }
    jwm_show_insert_mode(jwm_state.insert_mode);
    jwm_show_key_mode(tt_current_mode(), 0);
}

void jwm_wsid_changed() {
    if (session_update_caption_hook) session_update_caption_hook();
}

// ---- Screen-manager hooks ----

QwHwnd sm_char_window, sm_main_window;
int32_t sm_refresh_pending;
static QwHwnd sm_focus_before;
int32_t (*sm_read_code)() = [] { return tt_read_key(0); };

void sm_enter_hook() {
    if (!sm_char_window) return;
    QwHwnd focus = qw_get_focus();
    if (focus != sm_char_window) sm_focus_before = focus;
    qw_show_window(sm_char_window, SW_SHOWNORMAL);
    qw_set_focus(sm_char_window);
}

void sm_show_pending() {
    if (!sm_refresh_pending) return;
    sm_refresh_pending = 0;
    if (sm_char_window) {
        sm_enter_hook();
    } else {
        QwHwnd h = sm_focus_before && qw_is_window(sm_focus_before) ? sm_focus_before : sm_main_window;
        if (h) qw_set_focus(h);
    }
}

void sm_hotkey_wait(int enter) {
    const int32_t HK = -50, EP = -7, QT = -3;
    if (term_status == 1 && term_cursor_mode != 0) term_set_cursor_mode(term_cursor_mode);
    fflush(stderr);
    for (;;) {
        int32_t code = sm_read_code();
        if (code == HK || code == EP || code == QT || code == TT_CODE_NONE) break;
    }
    if (enter) sm_enter_hook();
    else sm_show_pending();
    if (term_status == 1 && term_cursor_mode != 0) term_set_cursor_mode(0);
}

void sm_reset_terminal() {
    if (!jedit_ide_mode) return;
    sm_refresh_pending = 1;
    if (term_status == 1) term_reset();
    fflush(stderr);
}

void jwm_resize_screen_image(int rows, int cols, int new_rows, int new_cols) {
    Word v = Rarg();
    if (!pi_is_block(v)) return;
    Word *a = ws_ptr(v);
    if (a[1] > 1) sys_error(98);
    size_t size = ElementTypeInfoTable[ws_elem_type(a)].size;
    if (ws_kind(a) != BK_SIMPLE || size == 0 || new_rows < 0 || new_cols < 0 || rows < 0 || cols < 0) return;
    bool vector = ws_rank(a) == 1;
    int type = ws_elem_type(a);
    Word n = ws_array_count(a), count = (Word)new_rows * (Word)new_cols;
    int old_cols = vector ? cols : (int)a[4], old_rows = vector ? rows : (int)a[3];
    Word *r = ws_alloc_array(type, vector ? 1 : 2, count);
    if (vector) {
        r[3] = count;
    } else {
        r[3] = (Word)new_rows;
        r[4] = (Word)new_cols;
    }
    a = ws_ptr(Rarg());
    uint8_t *to = (uint8_t *)ws_array_data(r);
    const uint8_t *from = (const uint8_t *)ws_array_data(a);
    // The fill: a blank in the array's own character width, else zero.
    uint8_t fill[8] = {};
    if (ws_is_char_type(type)) fill[0] = ' ';
    for (int i = 0; i < new_rows; i++)
        for (int j = 0; j < new_cols; j++) {
            uint8_t *cell = to + ((size_t)i * (size_t)new_cols + (size_t)j) * size;
            Word at = (Word)i * (Word)old_cols + (Word)j;
            if (i < old_rows && j < old_cols && at < n) memcpy(cell, from + at * size, size);
            else memcpy(cell, fill, size);
        }
    slot_release(&Rarg());
    Rarg() = ws_word(r);
}

// ---- Key debugging ----

int32_t jwm_key_debug;
void (*jwm_debug_out)(const std::string &line) = [](const std::string &line) { fprintf(stderr, "%s\n", line.c_str()); };

std::u32string jwm_command_name(int32_t code) {
    if (code >= 0 || code < -511 || code == -46 || code == -45 || code == -27 || code == -26) return U"";
    if (code <= -256 && code >= -265) return std::u32string(U"F") + (char32_t)(U'0' + (-256 - code));
    const char32_t *name = tt_key_name(code);
    if (name && name[0] && name[1] && !name[2]) return name;
    return U"??";
}

static void jwm_echo(int32_t code) {
    if (!jwm_key_debug) return;
    std::u32string name = jwm_command_name(code);
    if (name.empty()) return;
    std::string line = "jwm_debug/full screen QAs? ";
    for (char32_t c : name) line += (char)c;
    jwm_debug_out(line);
}

void jwm_key_echo(int32_t code) { jwm_echo(code); }
void jwm_sm_key_echo(int32_t code) { jwm_echo(code); }
