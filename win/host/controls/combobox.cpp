// The COMBOBOX class: a selection field over a list child ("ComboLBox", id 1000) that holds
// the items. CBS_SIMPLE and CBS_DROPDOWN have an edit child (id 1001) as the field,
// CBS_DROPDOWNLIST shows the chosen item as the combo's own text. The item messages are passed
// to the list as their LB_ twins; the children's notices come back here and go on to the parent
// as CBN_SELCHANGE (a user's choice in the list) and CBN_EDITCHANGE (typing in the field).
//
// A drop-down combo's window is as high as its field, as the platform makes it: the height it
// is given (at creation or by a move) less the field's is the list's. Its dropped list is as
// wide as the combo, or as the least width CB_SETDROPPEDWIDTH gave when wider. The combo draws its own
// edges: its border and scroll bar styles go to its list. Its face is a sunken
// field with the drop-down button at the right; the list is hidden until CB_SHOWDROPDOWN, a
// click on the field or button, F4 or Alt+Down opens it, and then shows below the field over
// everything of its top-level window (a floating child, user.h), the combo holding the pointer.
// A choice in the list, a press anywhere else, Return, Escape or the focus or the pointer going
// elsewhere closes it. An owner-drawn combo
// (CBS_OWNERDRAWFIXED) has its items and field drawn by its parent (WM_DRAWITEM).
//
// Holds: the COMBOBOX model (qw_combobox_proc): edit child 1001 and list child, the CB_ messages
// over the list, a drop-down combo as high as its field (the rest its list's), the sunken field
// with the drop-down button (combobox_paint), the dropped list floating below it (combobox_drop),
// the keys and clicks that open and close it, owner-drawn items passed to the parent, CBN_ notices.
#include "host/window/classes.h"

#include <algorithm>
#include <unordered_map>

#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"

namespace {

const uint64_t COMBO_LIST_ID = 1000;
const int32_t COMBO_EDGE = 2, COMBO_FIELD_HEIGHT = 20;

// The field fits a line of the font inside its edges, and is at least the default height.
int32_t combobox_field_height(QwHwnd h) { return std::max(COMBO_FIELD_HEIGHT, ctlface_line_height(h) + 2 * COMBO_EDGE); }

struct ComboModel {
    QwHwnd edit = 0, list = 0;
    bool dropped = false, setting = false, list_scroll = true, height_given = false;
    int32_t field_height = COMBO_FIELD_HEIGHT, drop_height = 100;
    int32_t dropped_width = 0;  // the least width of a dropped list (0: the combo's)
};
std::unordered_map<QwHwnd, ComboModel> combobox_models;

uint32_t combobox_type(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE) & CBS_TYPEMASK; }

// The drop-down button at the right of the field, inside the sunken edge.
QwRect combobox_button(QwHwnd h, const ComboModel &m) {
    QwRect r;
    qw_get_client_rect(h, &r);
    int32_t w = std::min(qw_get_system_metrics(SM_CXVSCROLL), std::max(0, r.right - 2 * COMBO_EDGE));
    return {r.right - COMBO_EDGE - w, COMBO_EDGE, r.right - COMBO_EDGE, std::max(COMBO_EDGE, m.field_height - COMBO_EDGE)};
}

// The children's places: the edit field inside the edge and left of the button; the list below
// the field (a simple combo's fills the rest of the window).
void combobox_layout(QwHwnd h, ComboModel &m) {
    QwRect r;
    qw_get_client_rect(h, &r);
    bool simple = combobox_type(h) == CBS_SIMPLE;
    if (m.edit) {
        int32_t right = simple ? r.right - COMBO_EDGE : combobox_button(h, m).left;
        qw_move_window(m.edit, COMBO_EDGE, COMBO_EDGE, std::max(0, right - COMBO_EDGE),
                       std::max(0, m.field_height - 2 * COMBO_EDGE), true);
    }
    if (m.list) {
        int32_t height = simple ? r.bottom - m.field_height : m.drop_height;
        int32_t width = simple ? r.right : std::max(r.right, m.dropped_width);
        qw_move_window(m.list, 0, m.field_height, width, std::max(0, height), true);
    }
}

// A new height of the field: a drop-down combo's window follows it, the parts are placed again.
void combobox_set_field_height(QwHwnd h, ComboModel &m, int32_t height) {
    m.field_height = height;
    if (combobox_type(h) != CBS_SIMPLE)
        qw_set_window_pos(h, 0, 0, 0, qw_rect_width(qw_window(h)->rect), m.field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    combobox_layout(h, m);
    qw_invalidate_rect(h, nullptr, true);
}

// The field's text: the edit child's, or the combo's own for CBS_DROPDOWNLIST.
void combobox_set_field(QwHwnd h, ComboModel &m, const char16_t *text) {
    m.setting = true;
    if (m.edit) qw_send(m.edit, WM_SETTEXT, 0, (int64_t)(intptr_t)text);
    qw_def_window_proc(h, WM_SETTEXT, 0, (int64_t)(intptr_t)text);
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
    if (!qw_window(h)) return;
    m.dropped = open;
    if (open) {
        combobox_layout(h, m);
        // The current item shows in the list as it opens.
        qw_send(m.list, LB_SETCURSEL, (uint64_t)qw_send(m.list, LB_GETCURSEL, 0, 0), 0);
    }
    qw_set_floating(m.list, open);
    qw_show_window(m.list, open ? SW_SHOWNA : SW_HIDE);
    qw_invalidate_rect(h, nullptr, true);
    // While open the combo holds the pointer: a press in the list goes there, one elsewhere
    // closes it.
    if (open) qw_set_capture(h);
    else if (qw_get_capture() == h) qw_release_capture();
    if (!open) sysclass_notify(h, CBN_CLOSEUP);
}

// A press while the list is open and the combo holds the pointer: in the list it is the list's;
// anywhere else it closes the list.
void combobox_press_open(QwHwnd h, ComboModel &m, uint64_t wp, int64_t lp) {
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
    qw_client_to_screen(h, &p);
    QwRect list;
    qw_get_window_rect(m.list, &list);
    if (p.x >= list.left && p.x < list.right && p.y >= list.top && p.y < list.bottom) {
        qw_screen_to_client(m.list, &p);
        qw_send(m.list, WM_LBUTTONDOWN, wp, (int64_t)(uint16_t)p.x | (int64_t)(uint16_t)p.y << 16);
        return;
    }
    combobox_drop(h, m, false);
}

// A user's step through the items of a drop-down list from the keyboard.
void combobox_step(QwHwnd h, ComboModel &m, int32_t by) {
    int32_t n = (int32_t)qw_send(m.list, LB_GETCOUNT, 0, 0);
    if (!n) return;
    int32_t at = std::clamp((int32_t)qw_send(m.list, LB_GETCURSEL, 0, 0) + by, 0, n - 1);
    if (at == qw_send(m.list, LB_GETCURSEL, 0, 0)) return;
    qw_send(m.list, LB_SETCURSEL, (uint64_t)at, 0);
    combobox_select(h, m, at);
    sysclass_notify(h, CBN_SELCHANGE);
}

void combobox_create(QwHwnd h, ComboModel &m) {
    m.field_height = combobox_field_height(h);
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    QwRect r;
    qw_get_client_rect(h, &r);
    bool simple = (style & CBS_TYPEMASK) == CBS_SIMPLE;
    if ((style & CBS_TYPEMASK) != CBS_DROPDOWNLIST)
        m.edit = qw_create_window(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, r.right, m.field_height, h,
                                  QW_COMBO_EDIT_ID, 0);
    uint32_t list_style = WS_CHILD | LBS_NOTIFY | (style & CBS_SORT ? LBS_SORT : 0) | (simple ? WS_VISIBLE : WS_BORDER) |
                          (style & CBS_OWNERDRAWFIXED ? LBS_OWNERDRAWFIXED : 0) | (m.list_scroll || !simple ? WS_VSCROLL : 0);
    if (!simple) m.drop_height = std::max(r.bottom - m.field_height, QW_LIST_ITEM_HEIGHT + 2);
    m.list = qw_create_window(0, u"ComboLBox", u"", list_style, 0, m.field_height, r.right,
                              simple ? r.bottom - m.field_height : m.drop_height, h, COMBO_LIST_ID, 0);
    if (!simple && qw_window(h))
        qw_set_window_pos(h, 0, 0, 0, qw_rect_width(qw_window(h)->rect), m.field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    combobox_layout(h, m);
}

void combobox_paint(QwHwnd h, ComboModel &m) {
    bool enabled = qw_is_window_enabled(h), focused = qw_get_focus() == h;
    uint32_t type = combobox_type(h);
    QwPaint ps;
    QwRect r;
    QwGdiObj back;
    QwHdc dc = ctlface_begin(h, &ps, &r, type == CBS_DROPDOWNLIST || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, &back);
    if (!dc) return;
    QwRect field{0, 0, r.right, std::min(r.bottom, m.field_height)};
    QwRect edge = field;
    qw_draw_edge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    QwRect button = combobox_button(h, m);
    if (type != CBS_SIMPLE) {
        qw_fill_rect(dc, &edge, back);
        ctlface_arrow_button(dc, button, 1, m.dropped, enabled);
    }
    if (type == CBS_DROPDOWNLIST) {
        QwRect text{edge.left, edge.top, button.left, edge.bottom};
        int32_t at = (int32_t)qw_send(m.list, LB_GETCURSEL, 0, 0);
        if (qw_get_window_long(h, GWL_STYLE) & CBS_OWNERDRAWFIXED) {
            QwDrawItem d{ODT_COMBOBOX, (uint32_t)qw_get_window_long(h, GWL_ID), (uint32_t)at, ODA_DRAWENTIRE, ODS_COMBOBOXEDIT,
                         h, dc, text, (uint64_t)qw_send(m.list, LB_GETITEMDATA, (uint64_t)at, 0)};
            if (focused) d.state |= ODS_SELECTED | ODS_FOCUS;
            if (!enabled) d.state |= ODS_DISABLED;
            if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_DRAWITEM, d.ctl_id, (int64_t)(intptr_t)&d);
        } else {
            if (focused && !m.dropped) {
                QwRect lit{text.left + 1, text.top + 1, text.right - 1, text.bottom - 1};
                qw_fill_rect(dc, &lit, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
                qw_set_text_color(dc, qw_get_sys_color(COLOR_HIGHLIGHTTEXT));
                qw_draw_focus_rect(dc, &lit);
            }
            const std::u16string &t = qw_window(h)->text;
            QwRect place{text.left + 2, text.top, text.right - 2, text.bottom};
            ctlface_text(dc, t, place, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, enabled);
        }
    }
    qw_end_paint(h, &ps);
}

bool combobox_in(const QwRect &r, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)(lp >> 16 & 0xFFFF);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

QwHwnd qw_dropped_combo() {
    QwHwnd h = qw_get_capture();
    auto it = h ? combobox_models.find(h) : combobox_models.end();
    return it != combobox_models.end() && it->second.dropped ? h : 0;
}

QwHwnd qw_combo_of_field(QwHwnd h) {
    QwHwnd parent = h ? qw_get_parent(h) : 0;
    auto it = parent ? combobox_models.find(parent) : combobox_models.end();
    return it != combobox_models.end() && it->second.edit == h ? parent : 0;
}

int64_t qw_combobox_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ComboModel *mp = qw_window(h) ? sysclass_model(combobox_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    ComboModel &m = *mp;
    if (msg == WM_NCCREATE) {
        // The combo draws its own sunken field; its scroll bar styles are its list's.
        uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
        m.list_scroll = (style & WS_VSCROLL) != 0;
        qw_set_window_long(h, GWL_STYLE, style & ~(WS_BORDER | WS_VSCROLL | WS_HSCROLL));
        qw_set_window_long(h, GWL_EXSTYLE, qw_get_window_long(h, GWL_EXSTYLE) & ~(int64_t)WS_EX_CLIENTEDGE);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    if (msg == WM_CREATE) {
        combobox_create(h, m);
        return m.list ? 0 : -1;
    }
    if (msg == WM_WINDOWPOSCHANGING && m.list && combobox_type(h) != CBS_SIMPLE) {
        // A drop-down combo keeps the height of its field; the rest goes to its list.
        QwWindowPos *p = (QwWindowPos *)(intptr_t)lp;
        if (p && !(p->flags & SWP_NOSIZE) && p->cy != m.field_height) {
            if (p->cy > m.field_height) m.drop_height = p->cy - m.field_height;
            p->cy = m.field_height;
        }
        return 0;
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
    case CB_SETITEMHEIGHT: {
        if (i != -1) return qw_send(m.list, LB_SETITEMHEIGHT, 0, lp);
        if (lp <= 0 || lp > 255) return CB_ERR;
        m.height_given = true;
        combobox_set_field_height(h, m, (int32_t)lp);
        return 0;
    }
    case CB_GETITEMHEIGHT: return i == -1 ? m.field_height : qw_send(m.list, LB_GETITEMHEIGHT, 0, 0);
    case CB_SHOWDROPDOWN: combobox_drop(h, m, wp != 0); return 1;
    case CB_GETDROPPEDSTATE: return m.dropped;
    case CB_GETDROPPEDCONTROLRECT:
        if (!lp) return CB_ERR;
        if (combobox_type(h) == CBS_SIMPLE) {
            qw_get_window_rect(h, (QwRect *)(intptr_t)lp);
        } else {
            QwRect *out = (QwRect *)(intptr_t)lp;
            qw_get_window_rect(h, out);
            out->bottom = out->top + m.field_height + m.drop_height;
            out->right = out->left + std::max(out->right - out->left, m.dropped_width);
        }
        return 1;
    case CB_SETDROPPEDWIDTH:
        if ((int64_t)wp < 0 || (int64_t)wp > 0x7FFF) return CB_ERR;
        m.dropped_width = (int32_t)wp;
        if (m.dropped) combobox_layout(h, m);
        return std::max<int64_t>((int64_t)wp, qw_rect_width(qw_window(h)->rect));
    case CB_GETDROPPEDWIDTH: return std::max(m.dropped_width, qw_rect_width(qw_window(h)->rect));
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
            if (qw_window(h)) combobox_drop(h, m, false);
        } else if (id == QW_COMBO_EDIT_ID && code == EN_CHANGE && !m.setting) {
            sysclass_notify(h, CBN_EDITCHANGE);
        } else if (id == QW_COMBO_EDIT_ID && code == EN_KILLFOCUS && qw_get_focus() != h && qw_get_focus() != m.list) {
            combobox_drop(h, m, false);
        }
        return 0;
    }
    case WM_DRAWITEM: {
        // An owner-drawn list's item goes to the parent as the combo's.
        QwDrawItem *d = (QwDrawItem *)(intptr_t)lp;
        if (!d) return 0;
        QwDrawItem mine = *d;
        mine.ctl_type = ODT_COMBOBOX;
        mine.ctl_id = (uint32_t)qw_get_window_long(h, GWL_ID);
        mine.item = h;
        QwHwnd parent = qw_get_parent(h);
        return parent ? qw_send(parent, WM_DRAWITEM, mine.ctl_id, (int64_t)(intptr_t)&mine) : 0;
    }
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORSTATIC:
        // The parts are coloured as the combo is.
        return ctlface_colours(h, (QwHdc)wp, msg);
    case WM_LBUTTONDOWN:
        if (m.dropped && qw_get_capture() == h) {
            combobox_press_open(h, m, wp, lp);
            return 0;
        }
        if (m.edit && !combobox_in(combobox_button(h, m), lp)) return 0;
        if (!m.edit) qw_set_focus(h);
        combobox_drop(h, m, !m.dropped);
        return 0;
    case WM_SETFOCUS:
        if (m.edit) qw_set_focus(m.edit);
        else qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_KILLFOCUS:
        if ((QwHwnd)wp != m.edit && (QwHwnd)wp != m.list) combobox_drop(h, m, false);
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_ENABLE:
        qw_invalidate_rect(h, nullptr, true);
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_SETFONT: {
        // The parts take the font; the field follows its height unless given one.
        qw_def_window_proc(h, msg, wp, lp);
        if (m.edit) qw_send(m.edit, WM_SETFONT, wp, lp);
        qw_send(m.list, WM_SETFONT, wp, lp);
        if (!m.height_given) combobox_set_field_height(h, m, combobox_field_height(h));
        else qw_invalidate_rect(h, nullptr, true);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (m.dropped && (QwHwnd)lp != h) combobox_drop(h, m, false);  // the pointer went elsewhere
        return 0;
    case WM_SIZE: combobox_layout(h, m); return 0;
    case WM_SYSKEYDOWN:
        if (wp == (uint64_t)VK_DOWN || wp == (uint64_t)VK_UP) {
            combobox_drop(h, m, !m.dropped);
            return 0;
        }
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_KEYDOWN:
        if (wp == (uint64_t)VK_F4) {
            combobox_drop(h, m, !m.dropped);
            return 0;
        }
        if ((wp == (uint64_t)VK_RETURN || wp == (uint64_t)VK_ESCAPE) && m.dropped) {
            combobox_drop(h, m, false);
            return 0;
        }
        // Also from the field, which hands these keys on: they choose the item before or after.
        if (wp == (uint64_t)VK_UP || wp == (uint64_t)VK_DOWN) {
            combobox_step(h, m, wp == (uint64_t)VK_UP ? -1 : 1);
            return 0;
        }
        if (m.edit) return qw_send(m.edit, msg, wp, lp);
        return 0;
    case WM_CHAR:
        if (m.edit) return qw_send(m.edit, msg, wp, lp);
        return 0;
    case WM_PAINT: combobox_paint(h, m); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
