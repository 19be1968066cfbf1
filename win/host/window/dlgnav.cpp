// qwin's dialog keyboard navigation.
#include "host/window/dlgnav.h"

#include <vector>

#include "host/window/dialogs.h"

namespace {

const int32_t DLGNAV_VK_SHIFT = 16;

void dlgnav_collect(QwHwnd h, std::vector<QwHwnd> &out) {
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        uint32_t style = (uint32_t)qw_get_window_long(c, GWL_STYLE);
        if ((style & WS_TABSTOP) && qw_is_window_visible(c) && qw_is_window_enabled(c)) out.push_back(c);
        dlgnav_collect(c, out);
    }
}

void dlgnav_tab(QwHwnd dialog, bool back) {
    std::vector<QwHwnd> stops;
    dlgnav_collect(dialog, stops);
    if (stops.empty()) return;
    QwHwnd focus = qw_get_focus();
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); i++)
        if (stops[i] == focus || qw_is_child(stops[i], focus)) at = i;
    size_t n = stops.size();
    size_t next = at == n ? (back ? n - 1 : 0) : back ? (at + n - 1) % n : (at + 1) % n;
    qw_set_focus(stops[next]);
}

uint64_t dlgnav_default_id(QwHwnd dialog) {
    for (QwHwnd c = qw_get_window(dialog, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        char16_t cls[16];
        qw_get_class_name(c, cls, 16);
        if (qw_names_equal(cls, u"Button") && ((uint32_t)qw_get_window_long(c, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
            return (uint64_t)qw_get_window_long(c, GWL_ID);
    }
    return IDOK;
}

}  // namespace

bool qw_is_dialog_message(QwHwnd dialog, const QwMsg *m) {
    if (!qw_is_window(dialog) || !m->hwnd || (m->hwnd != dialog && !qw_is_child(dialog, m->hwnd))) return false;
    if (m->message == WM_KEYDOWN) {
        switch ((int32_t)m->wparam) {
        case VK_TAB: dlgnav_tab(dialog, qw_get_key_state(DLGNAV_VK_SHIFT) < 0); return true;
        case VK_RETURN: qw_send(dialog, WM_COMMAND, dlgnav_default_id(dialog), 0); return true;
        case VK_ESCAPE: qw_send(dialog, WM_COMMAND, IDCANCEL, 0); return true;
        default: break;
        }
    }
    qw_dispatch(m);
    return true;
}
