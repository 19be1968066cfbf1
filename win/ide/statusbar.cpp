// The status bar of edit and trace forms (see statusbar.h).
#include "ide/statusbar.h"

#include "editor/editkind.h"
#include "editor/editrec.h"
#include "editor/editstatus.h"
#include "editor/wintable.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "ide/dblbuffer.h"
#include "ide/traceform.h"
#include "ide/traceform/formopen.h"
#include "names/symtab.h"

namespace {

const int32_t STATUSBAR_Y = 32, STATUSBAR_HEIGHT = 32, STATUSBAR_FIRST = 400;
const uint64_t STATUSBAR_CONTAINER_ID = 99, STATUSBAR_TEXT_ID = 1;
const int STATUSBAR_SAVED_FORMS[4] = {7, 6, 2, 0}, STATUSBAR_SHAPE_FORMS[4] = {15, 7, 5, 1};

QwHwnd statusbar_child(QwHwnd parent, uint64_t id) {
    for (QwHwnd c = parent ? qw_get_window(parent, GW_CHILD) : 0; c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

// The window of an edit window id, 0 for none.
QwHwnd statusbar_window_of_id(int id) {
    int row = id > 0 ? jwm_row_of_id(id) : -1;
    return row < 0 ? 0 : (QwHwnd)(uintptr_t)(uint32_t)jwm_row_values(row)[WR_HWND];
}

// The first text of the forms whose width fits the room, else the last form's.
template <typename Text>
std::u16string statusbar_fitting(QwHdc dc, int32_t room, const int (&forms)[4], Text text) {
    std::u16string t;
    for (int form : forms) {
        t = text(form);
        QwSize size{};
        if (qw_get_text_extent_point32(dc, t.c_str(), (int32_t)t.size(), &size) && size.cx <= room) return t;
    }
    return t;
}

}  // namespace

QwHwnd statusbar_create(QwHwnd form) {
    QwRect client{};
    qw_get_client_rect(form, &client);
    QwHwnd bar = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE, 0, STATUSBAR_Y, client.right,
                                  STATUSBAR_HEIGHT, form, STATUSBAR_ID, 0);
    if (!bar) return 0;
    subclass_double_buffer(bar);
    statusbar_layout(bar);
    return bar;
}

void statusbar_layout(QwHwnd bar) {
    QwHwnd form = qw_get_parent(bar);
    QwRect client{};
    qw_get_client_rect(bar, &client);
    bool popup = form && (qw_get_window_long(form, GWL_STYLE) & WS_POPUP);
    int32_t three[3] = {STATUSBAR_FIRST, client.right - STATUSBAR_FIRST, -1}, two[2] = {STATUSBAR_FIRST, -1};
    uint64_t n = popup ? 2 : 3;
    qw_send(bar, SB_SETPARTS, n, (int64_t)(intptr_t)(popup ? two : three));
    for (uint64_t i = 0; i < n; i++) qw_send(bar, SB_SETTEXTW, i | SBT_OWNERDRAW, 0);
}

void statusbar_invalidate_parts(QwHwnd bar, int64_t mask) {
    if (!bar || bar == (QwHwnd)-1 || !qw_is_window(bar)) return;
    for (uint64_t i = 0; i < 3; i++) {
        if (!(mask & (int64_t)(1u << i))) continue;
        QwRect r{};
        if (qw_send(bar, SB_GETRECT, i, (int64_t)(intptr_t)&r)) qw_invalidate_rect(bar, &r, true);
    }
}

QwHwnd statusbar_text_window(QwHwnd form) {
    if (QwHwnd text = statusbar_child(statusbar_child(form, STATUSBAR_CONTAINER_ID), STATUSBAR_TEXT_ID)) return text;
    return form;
}

void statusbar_draw_part(QwHwnd form, const QwDrawItem *d) {
    if (!d || !d->dc) return;
    int32_t hwnd = (int32_t)statusbar_text_window(form);
    QwRect room = d->rect;
    std::u16string text;
    if (d->item_id == 0) {
        text = jedit_status_caption(hwnd);
    } else if (d->item_id == 2) {
        text = jedit_pos_text(hwnd);
    } else {
        int row = jwm_index_of_hwnd(hwnd);
        const Word *rec = row < 0 ? nullptr : ws_ptr(jwm_record_word(row));
        if (rec && (editrec_int(rec, ER_KIND_FLAGS) & EK_FUNCTION)) {
            Word entry = rec[ER_NAME];
            Word fn = ws_is_block(entry) ? ws_ptr(entry)[SYM_VALUE] : 0;
            text = statusbar_fitting(d->dc, room.right - room.left, STATUSBAR_SAVED_FORMS, [&](int form_no) {
                char16_t buf[STATUS_TEXT_MAX];
                return std::u16string(saved_by_text(fn, buf, STATUS_TEXT_MAX, form_no));
            });
        } else {
            text = statusbar_fitting(d->dc, room.right - room.left, STATUSBAR_SHAPE_FORMS,
                                     [&](int form_no) { return std::u16string(jedit_shape_text(hwnd, form_no)); });
        }
    }
    if (text.empty()) return;
    int32_t mode = qw_set_bk_mode(d->dc, TRANSPARENT);
    QwColor colour = qw_set_text_color(d->dc, qw_get_sys_color(COLOR_BTNTEXT));
    qw_draw_text(d->dc, text.c_str(), (int32_t)text.size(), &room, DT_SINGLELINE | DT_END_ELLIPSIS);
    qw_set_text_color(d->dc, colour);
    qw_set_bk_mode(d->dc, mode);
}

QwHwnd ide_window_show_status(int id, int request) {
    QwHwnd window = statusbar_window_of_id(id);
    QwHwnd form = window ? trace_text_window_form(window) : 0;
    if (!form && window) form = qw_get_ancestor_root(window);
    if (!form) return 0;
    QwHwnd bar = statusbar_child(form, STATUSBAR_ID);
    if (request && !bar) {
        bar = statusbar_create(form);
        ide_window_refresh_status(id);
    } else if (!request && bar) {
        qw_destroy_window(bar);
        bar = 0;
    }
    if (trace_is_form(form)) {
        trace_form_layout(form);
    } else {  // a window of its own lays itself out on its size
        QwRect client{};
        qw_get_client_rect(form, &client);
        qw_send(form, WM_SIZE, 0, (int64_t)((uint32_t)client.right | (uint32_t)client.bottom << 16));
    }
    return request ? bar : 0;
}

void ide_window_refresh_status(int id) {
    if (QwHwnd window = statusbar_window_of_id(id)) qw_send(window, STATUSBAR_MSG_REFRESH, (uint64_t)-1, 0);
}
