// The screen manager's character window (see smwindow.h).
#include "ide/smwindow.h"

#include <string>
#include <vector>

#include "editor/status.h"
#include "err.h"
#include "host/draw/font.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "ide/charwnd.h"
#include "ide/classes.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "ide/mainframe.h"
#include "ide/prompts.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "sm/sm.h"

bool sm_window_refused;

namespace {

const char16_t SM_CAPTION[] = u"Quorva QuadSM";
QwHwnd sm_focus_kept;

bool sm_is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) != 0; }

const char16_t *sm_class() {
    const char16_t *name = instance_class_name(u"QuorvaSM");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, char_wnd_proc, CS_DBLCLKS, 0};
        qw_register_class(&info);
    }
    return name;
}

}  // namespace

void sm_window_open() {
    if (sm_char_window && qw_is_window(sm_char_window)) {
        if (sm_is_child(sm_char_window) && qw_get_parent(sm_char_window)) {
            sm_screen_sync();
            qw_invalidate_rect(sm_char_window, nullptr, false);
            qw_update_window(sm_char_window);
        }
        return;
    }
    sm_screen_sync();
    int32_t cw, ch;
    char_cell(&cw, &ch);
    QwRect r{0, 0, sm_cols() * cw, sm_rows() * ch};
    qw_adjust_window_rect_ex(&r, IDE_OVERLAPPED_WINDOW, false, 0);
    QwHwnd h = sm_window_refused ? 0
                                 : qw_create_window(0, sm_class(), SM_CAPTION, IDE_OVERLAPPED_WINDOW, 0, 0,
                                                    r.right - r.left, r.bottom - r.top, 0, 0, 0);
    if (!h) sys_error(905);
    sm_char_window = h;
    qw_update_window(h);
}

void sm_window_show() {
    sm_window_open();
    QwHwnd h = sm_char_window;
    if (!h || !qw_is_window(h)) return;
    qw_invalidate_rect(h, nullptr, false);
    if (!qw_is_iconic(h)) qw_show_window(h, SW_SHOWNA);
}

void screen_window_close() {
    QwHwnd h = sm_char_window;
    if (!h || !qw_is_window(h)) {
        sm_char_window = 0;
        return;
    }
    if (sm_is_child(h) && qw_get_parent(h)) {
        qw_send(qw_get_parent(h), WM_USER + 1, 0, 0);
        return;
    }
    sm_char_window = 0;
    qw_destroy_window(h);
}

void sm_window_focus() {
    if (sm_char_window && qw_is_window(sm_char_window)) {
        QwHwnd focus = qw_get_focus();
        if (focus != sm_char_window) sm_focus_kept = focus;
        ide_show_window((uint32_t)sm_char_window);
        return;
    }
    QwHwnd back = sm_focus_kept && qw_is_window(sm_focus_kept) ? sm_focus_kept : session_text_window();
    if (back) ide_show_window((uint32_t)back);
}

void sm_window_snap_size(QwHwnd window, int64_t packed) {
    int32_t w = (int32_t)(packed & 0xFFFF), h = (int32_t)((packed >> 16) & 0xFFFF);
    bool sm = window == sm_char_window;
    int32_t cw = text_cell_metrics.cell_width, ch = text_cell_metrics.line_height;
    if (sm) char_cell(&cw, &ch);
    if (cw <= 0 || ch <= 0) return;
    int32_t cols = w / cw < 1 ? 1 : w / cw, rows = h / ch < 1 ? 1 : h / ch;
    int32_t want_w = cols * cw, want_h = rows * ch;
    if (want_w == w && want_h == h) return;
    QwRect outer, inner;
    qw_get_window_rect(window, &outer);
    qw_get_client_rect(window, &inner);
    int32_t frame_w = (outer.right - outer.left) - (inner.right - inner.left);
    int32_t frame_h = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    qw_set_window_pos(window, 0, 0, 0, want_w + frame_w, want_h + frame_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void sm_window_paint(QwHdc dc, const QwRect *area) {
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    int32_t cw = tm.tmMaxCharWidth, ch = tm.tmHeight + tm.tmExternalLeading;
    if (cw == 0 || ch == 0) {
        message_box_report("There is a problem with the installed fonts. %s cannot start.\r\nYou may need to reboot your "
                           "system if you have just installed %s.",
                           "Quorva Marlix-64", "Quorva Marlix-64");
        ide_exit(1);
        return;
    }
    int32_t left = area->left / cw, top = area->top / ch;
    int32_t right = (area->right + cw - 1) / cw, bottom = (area->bottom + ch - 1) / ch;
    if (right > sm_cols()) right = sm_cols();
    if (bottom > sm_rows()) bottom = sm_rows();
    SmTextRun run;
    std::u16string text;
    std::vector<int32_t> dx;
    for (int32_t row = top; row < bottom; row++) {
        for (int32_t col = left; col < right;) {
            sm_text_run(col, row, right - col, &run);
            if (run.length <= 0) break;
            qw_set_text_color(dc, QW_RGB(run.colour[0], run.colour[1], run.colour[2]));
            qw_set_bk_color(dc, QW_RGB(run.colour[3], run.colour[4], run.colour[5]));
            text.clear();
            dx.clear();
            for (int32_t i = 0; i < run.length; i++) {
                char32_t c = run.chars[i];
                if (c >= 0x10000) {
                    text += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
                    text += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
                    dx.push_back(cw);
                    dx.push_back(0);
                } else {
                    text += (char16_t)c;
                    dx.push_back(cw);
                }
            }
            QwRect cell{col * cw, row * ch, (col + run.length) * cw, (row + 1) * ch};
            qw_ext_text_out(dc, cell.left, cell.top, ETO_OPAQUE, &cell, text.data(), (int32_t)text.size(), dx.data());
            col += run.length;
        }
    }
}
