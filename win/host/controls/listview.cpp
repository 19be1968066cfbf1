// The list view ("SysListView32"): report columns (format, width, header text, sub-item) and
// items, each with a label and sub-item texts, an image, an indent, a state and an lParam. A
// text set to LPSTR_TEXTCALLBACKW (and an image of I_IMAGECALLBACK) is asked of the parent
// with LVN_GETDISPINFOW (item, sub-item, lParam) whenever it is read or painted. Painting
// draws a row per item in the text colour (LVM_SETTEXTCOLOR; the window-text system colour
// until one is set): in report view (LVS_REPORT) under the column headers, one cell per column;
// in the other views the labels alone, each at its position (LVM_SETITEMPOSITION32; until one
// is set, its row's), where LVM_HITTEST finds it too (the last one drawn first).
//
// Holds: the list view model (qw_listview_proc): report columns, items with labels and sub-item
// texts, LVN_GETDISPINFOW for callback texts and images, painting headers (in report view) and
// rows, LVM_HITTEST over the painted rows, its own extended style kept
// (LVM_SET/GETEXTENDEDLISTVIEWSTYLE); the driver's qwt_listview_capacity.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

struct ListViewText {
    std::u16string text;
    bool callback = false;
};
struct ListViewItem {
    ListViewText label;
    std::vector<ListViewText> subs;  // [k - 1] sub-item k (grown on demand)
    int32_t image, indent;
    uint32_t state;
    int64_t param;
    bool placed;  // at pos, not at its row
    QwPoint pos;
};
struct ListViewColumn {
    int32_t fmt, cx, sub_item;
    std::u16string text;
};
struct ListViewModel {
    std::vector<ListViewColumn> columns;
    std::vector<ListViewItem> items;
    QwImageList images[3] = {0, 0, 0};  // normal, small, state (LVSIL_)
    bool text_colour_set = false;
    QwColor text_colour = 0;
    uint32_t ex_style = 0;  // LVM_SETEXTENDEDLISTVIEWSTYLE's word, kept
};
std::unordered_map<QwHwnd, ListViewModel> listview_models;
size_t listview_capacity;  // 0: no limit

void listview_set_text(ListViewItem &it, int32_t sub, const char16_t *text) {
    if (sub && it.subs.size() < (size_t)sub) it.subs.resize((size_t)sub);
    ListViewText &t = sub ? it.subs[(size_t)sub - 1] : it.label;
    t.callback = text == LPSTR_TEXTCALLBACKW;
    t.text = t.callback || !text ? u"" : text;
}

// Stores the fields of rec's mask into item rec->item (its sub-item for the text).
bool listview_set(ListViewModel &m, const QwLvItem *rec) {
    if (!rec || rec->item < 0 || rec->item >= (int32_t)m.items.size() || rec->sub_item < 0) return false;
    ListViewItem &it = m.items[(size_t)rec->item];
    if (rec->mask & LVIF_TEXT) listview_set_text(it, rec->sub_item, rec->text);
    if (rec->sub_item) return true;
    if (rec->mask & LVIF_IMAGE) it.image = rec->image;
    if (rec->mask & LVIF_INDENT) it.indent = rec->indent;
    if (rec->mask & LVIF_STATE) it.state = (it.state & ~rec->state_mask) | (rec->state & rec->state_mask);
    if (rec->mask & LVIF_PARAM) it.param = rec->param;
    return true;
}

int64_t listview_insert(QwHwnd h, ListViewModel &m, const QwLvItem *rec) {
    if (!rec || rec->sub_item != 0 || rec->item < 0) return -1;
    if (listview_capacity && m.items.size() >= listview_capacity) return -1;
    size_t at = std::min((size_t)rec->item, m.items.size());
    m.items.insert(m.items.begin() + (ptrdiff_t)at, ListViewItem{{}, {}, 0, 0, 0, 0, false, {0, 0}});
    QwLvItem put = *rec;
    put.item = (int32_t)at;
    listview_set(m, &put);
    qw_invalidate_rect(h, nullptr, true);
    return (int64_t)at;
}

// Fills rec (item, sub-item and mask given) with the item's fields, asking the parent for the
// callback ones; the text goes into rec's own buffer.
bool listview_get(QwHwnd h, ListViewModel &m, QwLvItem *rec) {
    if (!rec || rec->item < 0 || rec->item >= (int32_t)m.items.size() || rec->sub_item < 0) return false;
    const ListViewItem &it = m.items[(size_t)rec->item];
    static const ListViewText none;
    const ListViewText &t = rec->sub_item == 0                          ? it.label
                            : (size_t)rec->sub_item <= it.subs.size() ? it.subs[(size_t)rec->sub_item - 1]
                                                                       : none;
    rec->image = it.image;
    rec->indent = it.indent;
    rec->param = it.param;
    rec->state = it.state & (rec->mask & LVIF_STATE ? rec->state_mask : ~0u);
    uint32_t ask = 0;
    if ((rec->mask & LVIF_TEXT) && t.callback) ask |= LVIF_TEXT;
    if ((rec->mask & LVIF_IMAGE) && it.image == I_IMAGECALLBACK && rec->sub_item == 0) ask |= LVIF_IMAGE;
    if ((rec->mask & LVIF_TEXT) && !t.callback) comctl_copy_text(t.text.c_str(), rec->text, rec->text_max);
    if (!ask) return true;
    char16_t buf[COMCTL_TEXT_BUFFER] = {0};
    QwNmLvDispInfo nm{};
    nm.item = QwLvItem{ask, rec->item, rec->sub_item, it.state, 0, buf, COMCTL_TEXT_BUFFER, it.image, it.param, it.indent};
    comctl_notify(h, &nm.hdr, LVN_GETDISPINFOW);
    if (ask & LVIF_TEXT) comctl_copy_text(nm.item.text ? nm.item.text : buf, rec->text, rec->text_max);
    if (ask & LVIF_IMAGE) rec->image = nm.item.image;
    return true;
}

void listview_column_store(ListViewColumn &c, const QwLvColumn *rec) {
    if (rec->mask & LVCF_FMT) c.fmt = rec->fmt;
    if (rec->mask & LVCF_WIDTH) c.cx = rec->cx;
    if (rec->mask & LVCF_TEXT) c.text = rec->text && rec->text != LPSTR_TEXTCALLBACKW ? rec->text : u"";
    if (rec->mask & LVCF_SUBITEM) c.sub_item = rec->sub_item;
}

// The columns shown: every one in report view, none in the others.
bool listview_report(QwHwnd h, const ListViewModel &m) {
    return !m.columns.empty() && (qw_get_window_long(h, GWL_STYLE) & 3) == LVS_REPORT;
}

// The top of the first row: below the headers in report view.
int32_t listview_top(QwHwnd h, const ListViewModel &m) { return 1 + (listview_report(h, m) ? QW_LIST_ITEM_HEIGHT : 0); }

// Where item i is drawn: its row in report view, else its position once one is set.
QwPoint listview_position(QwHwnd h, const ListViewModel &m, int32_t i) {
    const ListViewItem &it = m.items[(size_t)i];
    if (it.placed && !listview_report(h, m)) return it.pos;
    return QwPoint{1, listview_top(h, m) + i * QW_LIST_ITEM_HEIGHT};
}

// The item under a client point: an item moved to a position of its own (not in report view)
// by its box there (as wide as the client, one item high; the one drawn last first), else the
// row under the point, right of the left edge. -1 for none.
int32_t listview_hit(QwHwnd h, const ListViewModel &m, QwPoint p) {
    bool report = listview_report(h, m);
    if (!report) {
        QwRect client;
        qw_get_client_rect(h, &client);
        for (int32_t i = (int32_t)m.items.size() - 1; i >= 0; i--) {
            const ListViewItem &it = m.items[(size_t)i];
            if (it.placed && p.x >= it.pos.x && p.x < it.pos.x + client.right - 2 && p.y >= it.pos.y &&
                p.y < it.pos.y + QW_LIST_ITEM_HEIGHT)
                return i;
        }
    }
    int32_t dy = p.y - listview_top(h, m), row = dy >= 0 && p.x >= 0 ? dy / QW_LIST_ITEM_HEIGHT : -1;
    return row >= 0 && row < (int32_t)m.items.size() && (report || !m.items[(size_t)row].placed) ? row : -1;
}

void listview_paint(QwHwnd h, ListViewModel &m) {
    QwPaint ps;
    QwRect client;
    QwHdc dc = sysclass_paint_box(h, &ps, &client);
    if (!dc) return;
    static const uint32_t align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    static const std::vector<ListViewColumn> none;
    const std::vector<ListViewColumn> &columns = listview_report(h, m) ? m.columns : none;
    int32_t x = 1;
    for (const ListViewColumn &c : columns) {
        QwRect r{x, 1, x + c.cx, 1 + QW_LIST_ITEM_HEIGHT};
        qw_frame_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNSHADOW));
        qw_draw_text(dc, c.text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | align[(c.fmt & 3) % 3]);
        x += c.cx;
    }
    qw_set_text_color(dc, m.text_colour_set ? m.text_colour : qw_get_sys_color(COLOR_WINDOWTEXT));
    for (int32_t i = 0; i < (int32_t)m.items.size(); i++) {
        QwPoint at = listview_position(h, m, i);
        if (at.y >= client.bottom) {
            if (columns.empty()) continue;
            break;
        }
        int32_t y = at.y;
        size_t ncols = columns.empty() ? 1 : columns.size();
        x = at.x;
        for (size_t k = 0; k < ncols && (columns.empty() || k < columns.size()); k++) {
            char16_t buf[COMCTL_TEXT_BUFFER];
            int32_t sub = columns.empty() ? 0 : columns[k].sub_item;
            QwLvItem rec{LVIF_TEXT, i, sub, 0, 0, buf, COMCTL_TEXT_BUFFER, 0, 0, 0};
            if (!listview_get(h, m, &rec) || !qw_window(h) || i >= (int32_t)m.items.size()) break;
            int32_t w = columns.empty() ? client.right - 2 : columns[k].cx;
            QwRect r{x + 2, y, x + w - 2, y + QW_LIST_ITEM_HEIGHT};
            qw_draw_text(dc, buf, -1, &r, DT_SINGLELINE | DT_VCENTER);
            x += w;
        }
    }
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_listview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ListViewModel *mp = qw_window(h) ? sysclass_model(listview_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    ListViewModel &m = *mp;
    int32_t i = (int32_t)wp;
    bool item_in = i >= 0 && i < (int32_t)m.items.size(), col_in = i >= 0 && i < (int32_t)m.columns.size();
    switch (msg) {
    case LVM_INSERTCOLUMNW: {
        const QwLvColumn *rec = (const QwLvColumn *)(intptr_t)lp;
        if (!rec || i < 0) return -1;
        size_t at = std::min((size_t)i, m.columns.size());
        ListViewColumn c{LVCFMT_LEFT, 0, (int32_t)at, u""};
        listview_column_store(c, rec);
        m.columns.insert(m.columns.begin() + (ptrdiff_t)at, std::move(c));
        qw_invalidate_rect(h, nullptr, true);
        return (int64_t)at;
    }
    case LVM_SETCOLUMNW: {
        const QwLvColumn *rec = (const QwLvColumn *)(intptr_t)lp;
        if (!rec || !col_in) return 0;
        listview_column_store(m.columns[(size_t)i], rec);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case LVM_GETCOLUMNW: {
        QwLvColumn *rec = (QwLvColumn *)(intptr_t)lp;
        if (!rec || !col_in) return 0;
        const ListViewColumn &c = m.columns[(size_t)i];
        if (rec->mask & LVCF_FMT) rec->fmt = c.fmt;
        if (rec->mask & LVCF_WIDTH) rec->cx = c.cx;
        if (rec->mask & LVCF_SUBITEM) rec->sub_item = c.sub_item;
        if (rec->mask & LVCF_TEXT) comctl_copy_text(c.text.c_str(), rec->text, rec->text_max);
        return 1;
    }
    case LVM_DELETECOLUMN:
        if (!col_in) return 0;
        m.columns.erase(m.columns.begin() + i);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_GETCOLUMNWIDTH: return col_in ? m.columns[(size_t)i].cx : 0;
    case LVM_SETCOLUMNWIDTH:
        if (!col_in) return 0;
        m.columns[(size_t)i].cx = (int32_t)lp;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_INSERTITEMW: return listview_insert(h, m, (const QwLvItem *)(intptr_t)lp);
    case LVM_SETITEMW:
        if (!listview_set(m, (const QwLvItem *)(intptr_t)lp)) return 0;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_GETITEMW: return listview_get(h, m, (QwLvItem *)(intptr_t)lp);
    case LVM_SETITEMTEXTW: {
        const QwLvItem *rec = (const QwLvItem *)(intptr_t)lp;
        if (!rec) return 0;
        QwLvItem put = *rec;
        put.item = i;
        put.mask = LVIF_TEXT;
        if (!listview_set(m, &put)) return 0;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case LVM_GETITEMTEXTW: {
        QwLvItem *rec = (QwLvItem *)(intptr_t)lp;
        if (!rec || !rec->text || rec->text_max <= 0) return 0;
        QwLvItem get = *rec;
        get.item = i;
        get.mask = LVIF_TEXT;
        if (!listview_get(h, m, &get)) return 0;
        return std::char_traits<char16_t>::length(rec->text);
    }
    case LVM_GETITEMCOUNT: return (int64_t)m.items.size();
    case LVM_HITTEST: {
        QwLvHitTestInfo *hit = (QwLvHitTestInfo *)(intptr_t)lp;
        if (!hit) return -1;
        hit->item = listview_hit(h, m, hit->pt);
        hit->sub_item = 0;
        hit->flags = hit->item < 0 ? LVHT_NOWHERE : LVHT_ONITEM;
        return hit->item;
    }
    case LVM_GETITEMPOSITION: {
        QwPoint *at = (QwPoint *)(intptr_t)lp;
        if (!at || !item_in) return 0;
        *at = listview_position(h, m, i);
        return 1;
    }
    case LVM_SETITEMPOSITION32: {
        const QwPoint *at = (const QwPoint *)(intptr_t)lp;
        if (!at || !item_in) return 0;
        m.items[(size_t)i].placed = true;
        m.items[(size_t)i].pos = *at;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case LVM_DELETEITEM:
        if (!item_in) return 0;
        m.items.erase(m.items.begin() + i);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_DELETEALLITEMS:
        m.items.clear();
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_SETIMAGELIST: return wp < 3 ? comctl_swap_image_list(&m.images[wp], lp) : 0;
    case LVM_GETIMAGELIST: return wp < 3 ? m.images[wp] : 0;
    case LVM_UPDATE: qw_invalidate_rect(h, nullptr, false); return 1;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return comctl_set_ex_style(&m.ex_style, wp, lp);
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return m.ex_style;
    case LVM_SETTEXTCOLOR:
        m.text_colour_set = true;
        m.text_colour = (QwColor)lp;
        return 1;
    case LVM_GETTEXTCOLOR: return m.text_colour_set ? m.text_colour : qw_get_sys_color(COLOR_WINDOWTEXT);
    case WM_PAINT: listview_paint(h, m); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

void qwt_listview_capacity(size_t items) { listview_capacity = items; }
