// A new APL font or cell applied to the IDE windows (see fonts.h).
#include "ide/fonts.h"

#include "editor/editrec.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "editor/status.h"
#include "editor/findrepdlg.h"
#include "ide/classes.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "session/keycmds.h"
#include "session/winhelp.h"

namespace {

struct FontNotice {
    uint64_t apl, ui;
};

bool ide_font_notice(QwHwnd h, int64_t param) {
    const FontNotice *n = (const FontNotice *)(intptr_t)param;
    if (is_own_window_class((uint64_t)h) || h == findrep_dialog())
        send_message_tree((uint64_t)h, IDE_FONT_CHANGED, n->apl, (int64_t)n->ui);
    return true;
}

// The cell's conversions of a window: the screen-manager window has its own cells.
void ide_cell_of(QwHwnd window, int32_t *width, int32_t *height) {
    if (window && window == sm_char_window) {
        *width = ide_ui_metrics.tmMaxCharWidth;
        *height = ide_ui_metrics.tmHeight + ide_ui_metrics.tmExternalLeading;
    } else {
        *width = text_cell_metrics.cell_width;
        *height = text_cell_metrics.line_height;
    }
}

void ide_font_spread() {
    ide_window_font_refresh();
    QwHwnd focus = qw_get_focus();
    int row = focus && jwm_table() ? jwm_index_of_hwnd((int32_t)focus) : -1;
    if (focus && (focus == sm_char_window || row >= 0)) {
        caret_create((uint64_t)focus);
        caret_update((uint64_t)focus);
        caret_show_at((uint64_t)focus, true);
    }
    FontNotice n{(uint64_t)ide_apl_font(), (uint64_t)ide_font()};
    qw_enum_thread_windows(0, ide_font_notice, (int64_t)(intptr_t)&n);
}

}  // namespace

void ide_view_size_from_client(QwHwnd text_window) {
    QwRect c;
    if (!qw_get_client_rect(text_window, &c)) return;
    int32_t w, h;
    ide_cell_of(text_window, &w, &h);
    if (w <= 0 || h <= 0) return;
    int cols = (c.right - c.left) / w, rows = (c.bottom - c.top) / h;
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)text_window) : -1;
    if (!cols || !rows || row <= 0) return;
    // The view measured, not asked for: its size and the requested one both follow.
    Word *rec = ws_ptr(jwm_record_word(row));
    for (int word : {ER_VIS_ROWS, ER_REQ_ROWS}) editrec_set_int(rec, word, rows);
    for (int word : {ER_VIS_COLS, ER_REQ_COLS}) editrec_set_int(rec, word, cols);
}

void session_resize_to_client() {
    QwHwnd text = session_text_window();
    if (!text || (sm_main_window && qw_is_iconic(sm_main_window))) return;
    QwRect c;
    if (!qw_get_client_rect(text, &c)) return;
    int32_t w = text_cell_metrics.cell_width, h = text_cell_metrics.line_height;
    if (w <= 0 || h <= 0) return;
    int cols = (c.right - c.left) / w, rows = (c.bottom - c.top) / h;
    if (cols && rows) session_resize(rows, cols);
}

void ide_window_font_refresh() {
    for (int row = 0; jwm_table() && row < jwm_state.count; row++) {
        QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND];
        if (!h || !qw_is_window(h)) continue;
        if (jwm_window_kind(row) == WINDOW_KIND_SESSION) {
            if (sm_main_window && qw_is_iconic(sm_main_window)) continue;
            session_resize_to_client();
        } else {
            ide_view_size_from_client(h);
        }
        qw_invalidate_rect(h, nullptr, false);
    }
}

void ide_invalidate_from_column(QwHwnd window, int32_t column) {
    int32_t w, h;
    ide_cell_of(window, &w, &h);
    QwRect c;
    if (!qw_get_client_rect(window, &c)) return;
    c.left = column * w - 1;
    qw_invalidate_rect(window, &c, false);
}

void ide_font_changed(QwGdiObj font) {
    if (font) {
        ide_font_adopt(font);
        ide_fonts_init(0);
    }
    ide_font_spread();
}

void ide_cell_size_changed(int32_t row_height, int32_t char_width) {
    text_cell_metrics.line_height = row_height;
    text_cell_metrics.cell_width = char_width;
    ide_font_spread();
}
