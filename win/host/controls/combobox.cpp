// The COMBOBOX class: a selection field over a list child ("ComboLBox", id 1000) that holds
// the items. CBS_SIMPLE and CBS_DROPDOWN have an edit child (id 1001) as the field,
// CBS_DROPDOWNLIST shows the chosen item as the combo's own text. The list of a drop-down
// combo is hidden until CB_SHOWDROPDOWN or a click opens it. The item messages are passed to
// the list as their LB_ twins; the children's notices come back here and go on to the parent
// as CBN_SELCHANGE (a user's choice in the list) and CBN_EDITCHANGE (typing in the field).
#include "host/window/classes.h"

#include <unordered_map>

#include "host/draw/gdi.h"
#include "host/draw/text.h"

namespace {

const uint64_t COMBO_LIST_ID = 1000;

struct ComboModel {
    QwHwnd edit = 0, list = 0;
    bool dropped = false, setting = false;
    int32_t field_height = 20;
};
std::unordered_map<QwHwnd, ComboModel> combobox_models;

uint32_t combobox_type(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE) & CBS_TYPEMASK; }

// The field's text: the edit child's, or the combo's own for CBS_DROPDOWNLIST.
void combobox_set_field(QwHwnd h, ComboModel &m, const char16_t *text) {
    m.setting = true;
    if (m.edit) qw_send(m.edit, WM_SETTEXT, 0, (int64_t)(intptr_t)text);
    qw_set_window_text(h, text);
    m.setting = false;
    qw_invalidate_rect(h, nullptr, true);
}

void combobox_select(QwHwnd h, ComboModel &m, int32_t i) {
    int64_t n = qw_send(m.list, LB_GETTEXTLEN, (uint64_t)i, 0);
    std::u16string t(n > 0 ? (size_t)n + 1 : 1, u'\0');
    if (n > 0) qw_send(m.list, LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)t.data());
    combobox_set_field(h, m, t.c_str());
}

void combobox_drop(QwHwnd h, ComboModel &m, bool open) {
    if (combobox_type(h) == CBS_SIMPLE || open == m.dropped) return;
    if (open) sysclass_notify(h, CBN_DROPDOWN);
    m.dropped = open;
    qw_show_window(m.list, open ? SW_SHOWNA : SW_HIDE);
    if (!open) sysclass_notify(h, CBN_CLOSEUP);
}

void combobox_create(QwHwnd h, ComboModel &m) {
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    QwRect r;
    qw_get_client_rect(h, &r);
    bool simple = (style & CBS_TYPEMASK) == CBS_SIMPLE;
    if ((style & CBS_TYPEMASK) != CBS_DROPDOWNLIST)
        m.edit = qw_create_window(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, r.right, m.field_height, h,
                                  QW_COMBO_EDIT_ID, 0);
    uint32_t list_style = WS_CHILD | LBS_NOTIFY | (style & CBS_SORT ? LBS_SORT : 0) | (simple ? WS_VISIBLE : 0);
    m.list = qw_create_window(0, u"ComboLBox", u"", list_style, 0, m.field_height, r.right,
                              r.bottom - m.field_height, h, COMBO_LIST_ID, 0);
}

}  // namespace

int64_t qw_combobox_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ComboModel *mp = qw_window(h) ? sysclass_model(combobox_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    ComboModel &m = *mp;
    if (msg == WM_CREATE) {
        combobox_create(h, m);
        return m.list ? 0 : -1;
    }
    if (!m.list) return qw_def_window_proc(h, msg, wp, lp);
    int32_t i = (int32_t)wp;
    switch (msg) {
    case CB_ADDSTRING: return qw_send(m.list, LB_ADDSTRING, 0, lp);
    case CB_INSERTSTRING: return qw_send(m.list, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: return qw_send(m.list, LB_DELETESTRING, wp, 0);
    case CB_RESETCONTENT:
        qw_send(m.list, LB_RESETCONTENT, 0, 0);
        combobox_set_field(h, m, u"");
        return CB_OKAY;
    case CB_GETCOUNT: return qw_send(m.list, LB_GETCOUNT, 0, 0);
    case CB_GETLBTEXT: return qw_send(m.list, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return qw_send(m.list, LB_GETTEXTLEN, wp, 0);
    case CB_GETITEMDATA: return qw_send(m.list, LB_GETITEMDATA, wp, 0);
    case CB_SETITEMDATA: return qw_send(m.list, LB_SETITEMDATA, wp, lp);
    case CB_FINDSTRING: return qw_send(m.list, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return qw_send(m.list, LB_FINDSTRINGEXACT, wp, lp);
    case CB_GETCURSEL: return qw_send(m.list, LB_GETCURSEL, 0, 0);
    case CB_SELECTSTRING: {  // the first item from after wParam that begins with the text
        int64_t found = qw_send(m.list, LB_FINDSTRING, wp, lp);
        return found == LB_ERR ? CB_ERR : qw_send(h, CB_SETCURSEL, (uint64_t)found, 0);
    }
    case CB_SETCURSEL:
        if (i == -1) {
            qw_send(m.list, LB_SETCURSEL, (uint64_t)-1, 0);
            combobox_set_field(h, m, u"");
            return CB_ERR;
        }
        if (qw_send(m.list, LB_SETCURSEL, wp, 0) == LB_ERR) return CB_ERR;
        combobox_select(h, m, i);
        return i;
    case CB_GETEDITSEL: return m.edit ? qw_send(m.edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETEDITSEL:
        if (!m.edit) return CB_ERR;
        qw_send(m.edit, EM_SETSEL, (uint64_t)(int64_t)(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF));
        return 1;
    case CB_LIMITTEXT:
        if (!m.edit) return CB_ERR;
        qw_send(m.edit, EM_LIMITTEXT, wp, 0);
        return 1;
    case CB_SETITEMHEIGHT:
        if (i != -1) return qw_send(m.list, LB_SETITEMHEIGHT, 0, lp);
        if (lp <= 0 || lp > 255) return CB_ERR;
        m.field_height = (int32_t)lp;
        if (m.edit) qw_move_window(m.edit, 0, 0, qw_rect_width(qw_window(h)->rect), m.field_height, true);
        return 0;
    case CB_GETITEMHEIGHT: return i == -1 ? m.field_height : qw_send(m.list, LB_GETITEMHEIGHT, 0, 0);
    case CB_SHOWDROPDOWN: combobox_drop(h, m, wp != 0); return 1;
    case CB_GETDROPPEDSTATE: return m.dropped;
    case CB_GETDROPPEDCONTROLRECT:
        if (!lp) return CB_ERR;
        qw_get_window_rect(h, (QwRect *)(intptr_t)lp);
        return 1;
    case WM_SETTEXT: {
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        combobox_set_field(h, m, s ? s : u"");
        return 1;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return m.edit ? qw_send(m.edit, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    case WM_COMMAND: {
        uint32_t id = (uint32_t)(wp & 0xFFFF), code = (uint32_t)(wp >> 16 & 0xFFFF);
        if (id == COMBO_LIST_ID && code == LBN_SELCHANGE) {
            int32_t at = (int32_t)qw_send(m.list, LB_GETCURSEL, 0, 0);
            if (at >= 0) combobox_select(h, m, at);
            sysclass_notify(h, CBN_SELCHANGE);
            combobox_drop(h, m, false);
        } else if (id == QW_COMBO_EDIT_ID && code == EN_CHANGE && !m.setting) {
            sysclass_notify(h, CBN_EDITCHANGE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: combobox_drop(h, m, !m.dropped); return 0;
    case WM_SETFOCUS:
        if (m.edit) qw_set_focus(m.edit);
        return 0;
    case WM_CHAR:
    case WM_KEYDOWN:
        if (m.edit) return qw_send(m.edit, msg, wp, lp);
        return 0;
    case WM_PAINT:
        sysclass_paint(h, m.edit ? std::u16string() : qw_window(h)->text, false, DT_SINGLELINE | DT_VCENTER);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
