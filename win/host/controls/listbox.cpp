// The LISTBOX class (and the combo box's list, "ComboLBox"). Items are a vector kept in order
// by binary search when LBS_SORT asks (case ignored), so a sorted fill stays n log n
// comparisons. Single selection is one current index; LBS_MULTIPLESEL keeps a flag per item.
// LBN_SELCHANGE goes to the parent on a user's choice only, and only with LBS_NOTIFY. The list
// paints its items from the top one (the selected ones highlighted, the current one framed
// while focused; an owner-drawn one through its parent), keeps its window scroll bar in step
// (gone when everything shows) and scrolls by the bar, the wheel and the keys.
//
// Holds: the LISTBOX and ComboLBox model (qw_listbox_proc): items (sorted without case by binary
// search), single and multiple selection, LBN_SELCHANGE on user choices, top index, column width,
// item height, WM_SETREDRAW; painting (listbox_paint: highlighted selection, the focused current
// item framed, owner-drawn items through WM_DRAWITEM), the window scroll bar in step
// (listbox_sync_scroll), scrolling by the bar, the wheel and the keys (listbox_scroll); the
// driver's qwt_listbox_capacity.
#include "host/window/classes.h"

#include <algorithm>
#include <cwctype>
#include <unordered_map>

#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/nonclient.h"

namespace {

struct ListItem {
    std::u16string text;
    bool selected;
    int64_t data;  // the item's value (LB_SETITEMDATA), 0 when given none
};
struct ListModel {
    std::vector<ListItem> items;
    int32_t current = -1, top = 0, column_width = 0, item_height = QW_LIST_ITEM_HEIGHT;
    bool redraw = true, height_given = false;
    bool bar = false;  // made with a vertical bar: shown while the items do not all fit
    uint32_t paints = 0;
};
std::unordered_map<QwHwnd, ListModel> listbox_models;
size_t listbox_capacity;  // 0: no limit

// Compares two texts without case: below 0, 0 or above 0.
int listbox_compare(const std::u16string &a, const char16_t *b, bool prefix) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++) {
        wint_t x = std::towlower((wint_t)a[i]), y = std::towlower((wint_t)b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (!b[i]) return prefix || i == a.size() ? 0 : 1;
    return -1;
}

uint32_t listbox_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }
bool listbox_multi(QwHwnd h) { return (listbox_style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// The rows the client area shows whole (at least one).
int32_t listbox_rows(QwHwnd h, const ListModel &m) {
    QwRect r;
    qw_get_client_rect(h, &r);
    return std::max(1, r.bottom / std::max(1, m.item_height));
}

// The window's vertical scroll bar follows the items: a page of the rows shown, at the top
// item; with nothing to scroll it goes, unless LBS_DISABLENOSCROLL keeps it there disabled.
void listbox_sync_scroll(QwHwnd h, ListModel &m) {
    int32_t n = (int32_t)m.items.size(), rows = listbox_rows(h, m);
    m.top = std::clamp(m.top, 0, std::max(0, n - rows));
    if (!m.bar) return;
    qw_show_scroll_bar(h, SB_VERT, n > rows || (listbox_style(h) & LBS_DISABLENOSCROLL));
    QwScrollInfo si{SIF_ALL, 0, std::max(0, n - 1), (uint32_t)rows, m.top, 0};
    qw_set_scroll_info(h, SB_VERT, &si, m.redraw);
}

void listbox_dirty(QwHwnd h, ListModel &m) {
    listbox_sync_scroll(h, m);
    if (m.redraw) qw_invalidate_rect(h, nullptr, true);
}

// The current item brought into view.
void listbox_show_current(QwHwnd h, ListModel &m) {
    int32_t rows = listbox_rows(h, m);
    if (m.current < 0) return;
    if (m.current < m.top) m.top = m.current;
    else if (m.current >= m.top + rows) m.top = m.current - rows + 1;
}

// A scroll request of the bar (WM_VSCROLL) or the wheel: the top item moves.
void listbox_scroll(QwHwnd h, ListModel &m, uint32_t code, int32_t pos) {
    if (!ctlface_scroll_rows(code, pos, m.top, listbox_rows(h, m), (int32_t)m.items.size(), &m.top)) return;
    listbox_dirty(h, m);
}

int64_t listbox_insert(QwHwnd h, ListModel &m, int32_t at, const char16_t *text) {
    if (listbox_capacity && m.items.size() >= listbox_capacity) {
        sysclass_notify(h, LBN_ERRSPACE);
        return LB_ERRSPACE;
    }
    std::u16string s = text ? text : u"";
    if (at < 0) {
        if (listbox_style(h) & LBS_SORT) {
            auto it = std::upper_bound(m.items.begin(), m.items.end(), s, [](const std::u16string &v, const ListItem &e) {
                return listbox_compare(e.text, v.c_str(), false) > 0;
            });
            at = (int32_t)(it - m.items.begin());
        } else {
            at = (int32_t)m.items.size();
        }
    }
    if (at > (int32_t)m.items.size()) return LB_ERR;
    m.items.insert(m.items.begin() + at, ListItem{std::move(s), false, 0});
    if (m.current >= at) m.current++;
    listbox_dirty(h, m);
    return at;
}

// The first item after start (-1: from the first), going round, that begins with (or equals)
// text; LB_ERR when none does.
int64_t listbox_find(const ListModel &m, int32_t start, const char16_t *text, bool exact) {
    int32_t n = (int32_t)m.items.size();
    if (!text || n == 0) return LB_ERR;
    if (start < -1 || start >= n) start = -1;
    for (int32_t k = 1; k <= n; k++) {
        int32_t i = (start + k) % n;
        if (listbox_compare(m.items[(size_t)i].text, text, !exact) == 0) return i;
    }
    return LB_ERR;
}

void listbox_user_choice(QwHwnd h, ListModel &m, int32_t i) {
    if (i < 0 || i >= (int32_t)m.items.size()) return;
    if (listbox_multi(h)) m.items[(size_t)i].selected = !m.items[(size_t)i].selected;
    m.current = i;
    listbox_show_current(h, m);
    listbox_dirty(h, m);
    if (listbox_style(h) & LBS_NOTIFY) sysclass_notify(h, LBN_SELCHANGE);
}

// The items from the top one down: the selected ones highlighted, the current one framed while
// the list has the focus; an owner-drawn list asks its parent to draw each item (WM_DRAWITEM).
void listbox_paint(QwHwnd h, ListModel &m) {
    if (!m.redraw) {
        QwPaint ps;
        if (qw_begin_paint(h, &ps)) qw_end_paint(h, &ps);
        return;
    }
    QwPaint ps;
    QwRect r;
    QwHdc dc = ctlface_begin(h, &ps, &r, WM_CTLCOLORLISTBOX);
    if (!dc) return;
    m.paints++;
    bool multi = listbox_multi(h), focused = qw_get_focus() == h, enabled = qw_is_window_enabled(h);
    bool owner = (listbox_style(h) & LBS_OWNERDRAWFIXED) != 0;
    QwColor text = enabled ? qw_get_text_color(dc) : qw_get_sys_color(COLOR_GRAYTEXT);
    qw_set_bk_mode(dc, TRANSPARENT);
    for (int32_t i = m.top, y = 0; i < (int32_t)m.items.size() && y < r.bottom; i++, y += m.item_height) {
        QwRect line{0, y, r.right, y + m.item_height};
        bool selected = multi ? m.items[(size_t)i].selected : i == m.current;
        if (owner) {
            QwDrawItem d{ODT_LISTBOX, (uint32_t)qw_get_window_long(h, GWL_ID), (uint32_t)i, ODA_DRAWENTIRE, 0, h, dc, line,
                         (uint64_t)m.items[(size_t)i].data};
            if (selected) d.state |= ODS_SELECTED;
            if (focused && i == m.current) d.state |= ODS_FOCUS;
            if (!enabled) d.state |= ODS_DISABLED;
            if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_DRAWITEM, d.ctl_id, (int64_t)(intptr_t)&d);
            if (!qw_window(h)) return;
            continue;
        }
        if (selected) qw_fill_rect(dc, &line, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
        qw_set_text_color(dc, selected ? qw_get_sys_color(COLOR_HIGHLIGHTTEXT) : text);
        const std::u16string &t = m.items[(size_t)i].text;
        QwRect place{line.left + 2, line.top, line.right - 2, line.bottom};
        qw_draw_text(dc, t.data(), (int32_t)t.size(), &place,
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (listbox_style(h) & LBS_USETABSTOPS ? DT_EXPANDTABS : 0));
        if (focused && i == m.current) qw_draw_focus_rect(dc, &line);
    }
    qw_end_paint(h, &ps);
}

}  // namespace

void qwt_listbox_capacity(size_t items) { listbox_capacity = items; }

int32_t qwt_listbox_column_width(QwHwnd h) {
    auto it = listbox_models.find(h);
    return it == listbox_models.end() ? 0 : it->second.column_width;
}

uint32_t qwt_listbox_paints(QwHwnd h) {
    auto it = listbox_models.find(h);
    return it == listbox_models.end() ? 0 : it->second.paints;
}

int64_t qw_listbox_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ListModel *mp = qw_window(h) ? sysclass_model(listbox_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    ListModel &m = *mp;
    int32_t n = (int32_t)m.items.size(), i = (int32_t)wp;
    bool in = i >= 0 && i < n;
    const char16_t *text = (const char16_t *)(intptr_t)lp;
    switch (msg) {
    case LB_ADDSTRING: return listbox_insert(h, m, -1, text);
    case LB_INSERTSTRING: return listbox_insert(h, m, i < 0 ? n : i, text);
    case LB_DELETESTRING:
        if (!in) return LB_ERR;
        m.items.erase(m.items.begin() + i);
        if (m.current == i) m.current = -1;
        else if (m.current > i) m.current--;
        if (m.top >= n - 1) m.top = std::max(0, n - 2);
        listbox_dirty(h, m);
        return n - 1;
    case LB_RESETCONTENT:
        m.items.clear();
        m.current = -1;
        m.top = 0;
        listbox_dirty(h, m);
        return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT: {
        if (!in || !lp) return LB_ERR;
        const std::u16string &t = m.items[(size_t)i].text;
        char16_t *buf = (char16_t *)(intptr_t)lp;
        t.copy(buf, t.size());
        buf[t.size()] = 0;
        return (int64_t)t.size();
    }
    case LB_GETTEXTLEN: return in ? (int64_t)m.items[(size_t)i].text.size() : LB_ERR;
    case LB_GETITEMDATA: return in ? m.items[(size_t)i].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!in) return LB_ERR;
        m.items[(size_t)i].data = lp;
        return LB_OKAY;
    case LB_SETCURSEL:
        if (listbox_multi(h) || (i != -1 && !in)) return LB_ERR;
        m.current = i;
        listbox_show_current(h, m);
        listbox_dirty(h, m);
        return i == -1 ? LB_ERR : i;
    case LB_GETCURSEL: return m.current;
    case LB_SETSEL: {
        int32_t at = (int32_t)lp;
        if (!listbox_multi(h) || at < -1 || at >= n) return LB_ERR;
        for (int32_t k = at < 0 ? 0 : at; k < (at < 0 ? n : at + 1); k++) m.items[(size_t)k].selected = wp != 0;
        if (at >= 0) m.current = at;
        listbox_dirty(h, m);
        return 0;
    }
    case LB_GETSEL:
        if (!in) return LB_ERR;
        return listbox_multi(h) ? m.items[(size_t)i].selected : i == m.current;
    case LB_GETSELCOUNT:
        if (!listbox_multi(h)) return LB_ERR;
        return std::count_if(m.items.begin(), m.items.end(), [](const ListItem &e) { return e.selected; });
    case LB_GETSELITEMS: {  // at most wParam indices of selected items into lParam's int32 buffer
        if (!listbox_multi(h) || !lp) return LB_ERR;
        int32_t *out = (int32_t *)(intptr_t)lp, k = 0;
        for (int32_t j = 0; j < n && k < (int32_t)wp; j++)
            if (m.items[(size_t)j].selected) out[k++] = j;
        return k;
    }
    case LB_SETTOPINDEX:
        if (!in && !(i == 0 && n == 0)) return LB_ERR;
        m.top = i;
        listbox_dirty(h, m);
        return 0;
    case LB_GETTOPINDEX: return m.top;
    case LB_SETCOLUMNWIDTH: m.column_width = i; return 0;
    case LB_SETITEMHEIGHT:
        if (lp <= 0 || lp > 255) return LB_ERR;
        m.item_height = (int32_t)lp;
        m.height_given = true;
        listbox_dirty(h, m);
        return 0;
    case LB_GETITEMHEIGHT: return m.item_height;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: return listbox_find(m, i, text, msg == LB_FINDSTRINGEXACT);
    case WM_SETREDRAW:
        m.redraw = wp != 0;
        listbox_dirty(h, m);
        return 0;
    case WM_PAINT: listbox_paint(h, m); return 0;
    case WM_LBUTTONDOWN: {
        // A combo box's list leaves the focus with its combo.
        char16_t cls[16];
        if (!qw_names_equal(std::u16string(cls, (size_t)qw_get_class_name(h, cls, 16)), u"ComboLBox")) qw_set_focus(h);
        int32_t y = (int16_t)(lp >> 16 & 0xFFFF);
        if (y >= 0) listbox_user_choice(h, m, m.top + y / m.item_height);
        return 0;
    }
    case WM_KEYDOWN: {
        int32_t rows = listbox_rows(h, m), to = m.current;
        switch ((int32_t)wp) {
        case VK_UP: to--; break;
        case VK_DOWN: to++; break;
        case VK_PRIOR: to -= rows - 1; break;
        case VK_NEXT: to += rows - 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        default: return 0;
        }
        if (n) listbox_user_choice(h, m, std::clamp(to, 0, n - 1));
        return 0;
    }
    case WM_VSCROLL: listbox_scroll(h, m, (uint32_t)(wp & 0xFFFF), (int32_t)(int16_t)(wp >> 16 & 0xFFFF)); return 0;
    case WM_MOUSEWHEEL: {
        int32_t notches = (int16_t)(wp >> 16 & 0xFFFF) / WHEEL_DELTA;
        m.top -= 3 * notches;
        listbox_dirty(h, m);
        return 0;
    }
    case WM_CREATE:
        m.bar = (listbox_style(h) & WS_VSCROLL) != 0;
        [[fallthrough]];
    case WM_SETFONT:
        // Items as high as a line of the font (at least the default), unless given a height.
        if (msg == WM_SETFONT) qw_def_window_proc(h, msg, wp, lp);
        if (!m.height_given) m.item_height = std::max(QW_LIST_ITEM_HEIGHT, ctlface_line_height(h));
        listbox_dirty(h, m);
        return 0;
    case WM_SIZE: listbox_dirty(h, m); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        if (m.redraw) qw_invalidate_rect(h, nullptr, true);
        if (msg == WM_ENABLE) qw_nc_invalidate(h);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
