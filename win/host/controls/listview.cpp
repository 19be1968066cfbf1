// The list view ("SysListView32"): report columns (format, width, header text, sub-item) and
// items, each with a label and sub-item texts, an image, an indent, a state and an lParam. A
// text set to LPSTR_TEXTCALLBACKW (and an image of I_IMAGECALLBACK) is asked of the parent
// with LVN_GETDISPINFOW (item, sub-item, lParam) whenever it is read or painted. Painting
// draws a row per item in the text colour (LVM_SETTEXTCOLOR; the window-text system colour
// until one is set) over the background colour (LVM_SETBKCOLOR; the window's until set): in report view (LVS_REPORT) under the column headers (each with its sort
// arrow or its image of the header's list, HDM_SETIMAGELIST), one cell per column;
// in the other views the labels alone (with LVS_EX_CHECKBOXES after a check box by the item's
// state image), each at its position (LVM_SETITEMPOSITION32; until one
// is set, its row's), where LVM_HITTEST finds it too (the last one drawn first).
//
// Holds: the list view model (qw_listview_proc): report columns, items with labels and sub-item
// texts, LVN_GETDISPINFOW for callback texts and images, painting headers (in report view) and
// rows, the group view (groups inserted, removed, their items and metrics; painted by groups),
// LVM_HITTEST over the painted rows, a report cell's rectangle (LVM_GETSUBITEMRECT), a column
// sized to its texts (LVM_SETCOLUMNWIDTH with LVSCW_AUTOSIZE, _USEHEADER), its own extended style kept
// (LVM_SET/GETEXTENDEDLISTVIEWSTYLE), an item's drag by either button told to the parent
// (LVN_BEGINDRAG, LVN_BEGINRDRAG); a label edited in place (LVM_EDITLABELW, comctl's label edit); the user's acts: a key told to the parent (LVN_KEYDOWN), a click selecting an item (told as NM_CLICK;
// on an item's check box it turns the box over), Up and Down moving
// the selection, a header clicked (LVN_COLUMNCLICK); states set with LVN_ITEMCHANGED told
// (LVM_SETITEMSTATE, and the user's selections), the items sorted (LVM_SORTITEMSEX, LVM_SORTITEMS), an item found
// by its label (LVM_FINDITEMW), the columns' order kept; rows scrolled (a first row shown, moved by
// LVM_ENSUREVISIBLE, LVM_SCROLL, the window's scroll bar, the wheel and Up and Down, the bar kept
// in step with WS_VSCROLL; LVM_GETTOPINDEX, LVM_GETCOUNTPERPAGE); the driver's qwt_listview_capacity.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/input.h"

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
    int32_t group = I_GROUPIDNONE;
};
struct ListViewGroup {
    int32_t id;
    std::u16string header, footer;
    uint32_t state, align;
};
struct ListViewColumn {
    int32_t fmt, cx, sub_item, image;
    std::u16string text;
};
struct ListViewModel {
    std::vector<ListViewColumn> columns;
    std::vector<ListViewItem> items;
    QwImageList images[3] = {0, 0, 0};  // normal, small, state (LVSIL_)
    QwImageList header_images = 0;       // HDM_SETIMAGELIST
    bool tile = false;                   // LVM_SETVIEW's tile view (not a style) …
    int64_t tile_type = 0;               // … while the style's view bits stay as they were then
    bool group_view = false;
    std::vector<ListViewGroup> groups;   // in their order
    QwLvGroupMetrics metrics{sizeof(QwLvGroupMetrics), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool text_colour_set = false;
    QwColor text_colour = 0;
    uint32_t bk_colour = CLR_DEFAULT, text_bk_colour = CLR_DEFAULT;  // LVM_SETBKCOLOR, LVM_SETTEXTBKCOLOR
    uint32_t ex_style = 0;  // LVM_SETEXTENDEDLISTVIEWSTYLE's word, kept
    std::vector<int32_t> order;  // LVM_SETCOLUMNORDERARRAY's order (empty: as inserted)
    int32_t top_row = 0;         // the first row shown (rows scroll; positioned items stay put)
    QwHwnd edit = 0;             // the label edit under way (LVM_EDITLABELW) and its item
    int32_t edit_item = -1;
};
std::unordered_map<QwHwnd, ListViewModel> listview_models;
const int32_t LISTVIEW_MARK = 9;  // the width of a header's sort arrow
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
    if (rec->mask & LVIF_GROUPID) it.group = rec->group_id;
    return true;
}

int64_t listview_insert(QwHwnd h, ListViewModel &m, const QwLvItem *rec) {
    if (!rec || rec->sub_item != 0 || rec->item < 0) return -1;
    if (listview_capacity && m.items.size() >= listview_capacity) return -1;
    size_t at = std::min((size_t)rec->item, m.items.size());
    m.items.insert(m.items.begin() + (ptrdiff_t)at, ListViewItem{{}, {}, 0, 0, 0, 0, false, {0, 0}, I_GROUPIDNONE});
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
    if (rec->mask & LVIF_GROUPID) rec->group_id = it.group;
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
    if (rec->mask & LVCF_IMAGE) c.image = rec->image;
}

// The tile view, which a change of the style's view bits ends (as the style changes the view).
bool listview_tile(QwHwnd h, ListViewModel &m) {
    if (m.tile && (qw_get_window_long(h, GWL_STYLE) & LVS_TYPEMASK) != m.tile_type) m.tile = false;
    return m.tile;
}

// The columns shown: every one in report view, none in the others.
bool listview_report(QwHwnd h, ListViewModel &m) {
    return !m.columns.empty() && !listview_tile(h, m) && (qw_get_window_long(h, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
}

int32_t listview_group_at(const ListViewModel &m, int32_t id) {
    for (size_t k = 0; k < m.groups.size(); k++)
        if (m.groups[k].id == id) return (int32_t)k;
    return -1;
}

// Whether the items are shown by groups: the view on and a group there.
bool listview_grouped(const ListViewModel &m) { return m.group_view && !m.groups.empty(); }

// The rows shown by groups, top to bottom: a group's header (-1 - its place) and then its
// items in their order.
std::vector<int32_t> listview_group_rows(const ListViewModel &m) {
    std::vector<int32_t> rows;
    for (size_t k = 0; k < m.groups.size(); k++) {
        rows.push_back(-1 - (int32_t)k);
        for (size_t i = 0; i < m.items.size(); i++)
            if (m.items[i].group == m.groups[k].id) rows.push_back((int32_t)i);
    }
    return rows;
}

int64_t listview_insert_group(QwHwnd h, ListViewModel &m, int64_t at, const QwLvGroup *g) {
    if (!g || !(g->mask & LVGF_GROUPID) || listview_group_at(m, g->group_id) >= 0) return -1;
    ListViewGroup n{g->group_id, u"", u"", 0, 0};
    if ((g->mask & LVGF_HEADER) && g->header) n.header = g->header;
    if ((g->mask & LVGF_FOOTER) && g->footer) n.footer = g->footer;
    if (g->mask & LVGF_STATE) n.state = g->state & g->state_mask;
    if (g->mask & LVGF_ALIGN) n.align = g->align;
    size_t place = at < 0 ? m.groups.size() : std::min((size_t)at, m.groups.size());
    m.groups.insert(m.groups.begin() + (ptrdiff_t)place, std::move(n));
    qw_invalidate_rect(h, nullptr, true);
    return (int64_t)place;
}

bool listview_group_info(ListViewModel &m, int32_t id, QwLvGroup *g) {
    int32_t k = listview_group_at(m, id);
    if (!g || k < 0) return false;
    const ListViewGroup &n = m.groups[(size_t)k];
    if (g->mask & LVGF_HEADER) comctl_copy_text(n.header.c_str(), g->header, g->header_max);
    if (g->mask & LVGF_FOOTER) comctl_copy_text(n.footer.c_str(), g->footer, g->footer_max);
    if (g->mask & LVGF_STATE) g->state = n.state & g->state_mask;
    if (g->mask & LVGF_ALIGN) g->align = n.align;
    if (g->mask & LVGF_GROUPID) g->group_id = n.id;
    return true;
}

// The metrics of mask's fields taken from rec (set) or given to it.
void listview_metrics(QwLvGroupMetrics &kept, QwLvGroupMetrics *rec, bool set) {
    QwLvGroupMetrics &to = set ? kept : *rec, &from = set ? *rec : kept;
    if (rec->mask & LVGMF_BORDERSIZE) {
        to.left = from.left, to.top = from.top, to.right = from.right, to.bottom = from.bottom;
    }
    if (rec->mask & LVGMF_BORDERCOLOR) {
        to.left_colour = from.left_colour, to.top_colour = from.top_colour;
        to.right_colour = from.right_colour, to.bottom_colour = from.bottom_colour;
    }
    if (rec->mask & LVGMF_TEXTCOLOR) to.header_colour = from.header_colour, to.footer_colour = from.footer_colour;
}

// The top of the first row: below the headers in report view.
int32_t listview_top(QwHwnd h, ListViewModel &m) { return 1 + (listview_report(h, m) ? QW_LIST_ITEM_HEIGHT : 0); }

// Where item i is drawn: its row in report view, else its position once one is set.
QwPoint listview_position(QwHwnd h, ListViewModel &m, int32_t i) {
    const ListViewItem &it = m.items[(size_t)i];
    if (listview_grouped(m)) {  // its row among the groups; an item in none is not shown
        std::vector<int32_t> rows = listview_group_rows(m);
        auto at = std::find(rows.begin(), rows.end(), i);
        int32_t row = at == rows.end() ? -1000 - m.top_row : (int32_t)(at - rows.begin());
        return QwPoint{1, listview_top(h, m) + (row - m.top_row) * QW_LIST_ITEM_HEIGHT};
    }
    if (it.placed && !listview_report(h, m)) return it.pos;
    return QwPoint{1, listview_top(h, m) + (i - m.top_row) * QW_LIST_ITEM_HEIGHT};
}

// The rows laid out: the groups' headers and items, else the items.
int32_t listview_row_count(const ListViewModel &m) {
    return listview_grouped(m) ? (int32_t)listview_group_rows(m).size() : (int32_t)m.items.size();
}

// The rows the client area shows whole below the headers (at least one).
int32_t listview_page_rows(QwHwnd h, ListViewModel &m) {
    QwRect r;
    qw_get_client_rect(h, &r);
    return std::max(1, (r.bottom - 1 - listview_top(h, m)) / QW_LIST_ITEM_HEIGHT);
}

// The first row shown kept within the rows, the window's vertical scroll bar (with WS_VSCROLL)
// in step: a page of the rows shown at the first; disabled when everything shows.
void listview_sync_scroll(QwHwnd h, ListViewModel &m) {
    int32_t n = listview_row_count(m), rows = listview_page_rows(h, m);
    m.top_row = std::clamp(m.top_row, 0, std::max(0, n - rows));
    if (!(qw_get_window_long(h, GWL_STYLE) & WS_VSCROLL)) return;
    QwScrollInfo si{SIF_ALL, 0, std::max(0, n - 1), (uint32_t)rows, m.top_row, 0};
    qw_set_scroll_info(h, SB_VERT, &si, true);
}

// The first row shown moves to row (kept within the rows); the list is painted again when it
// moved.
void listview_scroll_to(QwHwnd h, ListViewModel &m, int32_t row) {
    int32_t was = m.top_row;
    m.top_row = row;
    listview_sync_scroll(h, m);
    if (m.top_row != was) qw_invalidate_rect(h, nullptr, true);
}

// The row that shows item i (-1 for an item in no group while the items show by groups).
int32_t listview_row_of(const ListViewModel &m, int32_t i) {
    if (!listview_grouped(m)) return i;
    std::vector<int32_t> rows = listview_group_rows(m);
    auto at = std::find(rows.begin(), rows.end(), i);
    return at == rows.end() ? -1 : (int32_t)(at - rows.begin());
}

// Item i brought into view: the rows scroll the least that shows it whole.
void listview_ensure_visible(QwHwnd h, ListViewModel &m, int32_t i) {
    int32_t row = listview_row_of(m, i), rows = listview_page_rows(h, m);
    if (row < 0 || (m.items[(size_t)i].placed && !listview_report(h, m))) return;
    if (row < m.top_row) listview_scroll_to(h, m, row);
    else if (row >= m.top_row + rows) listview_scroll_to(h, m, row - rows + 1);
}

// A scroll request of the bar (WM_VSCROLL): the first row shown moves.
void listview_scroll_bar(QwHwnd h, ListViewModel &m, uint32_t code, int32_t pos) {
    int32_t to;
    if (ctlface_scroll_rows(code, pos, m.top_row, listview_page_rows(h, m), listview_row_count(m), &to))
        listview_scroll_to(h, m, to);
}

// The item under a client point: an item moved to a position of its own (not in report view)
// by its box there (as wide as the client, one item high; the one drawn last first), else the
// row under the point, right of the left edge. -1 for none.
int32_t listview_hit(QwHwnd h, ListViewModel &m, QwPoint p) {
    bool report = listview_report(h, m);
    if (listview_grouped(m)) {
        std::vector<int32_t> rows = listview_group_rows(m);
        int32_t dy = p.y - listview_top(h, m), row = dy >= 0 && p.x >= 0 ? dy / QW_LIST_ITEM_HEIGHT + m.top_row : -1;
        return row >= 0 && row < (int32_t)rows.size() ? std::max(rows[(size_t)row], -1) : -1;
    }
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
    int32_t dy = p.y - listview_top(h, m), row = dy >= 0 && p.x >= 0 ? dy / QW_LIST_ITEM_HEIGHT + m.top_row : -1;
    return row >= 0 && row < (int32_t)m.items.size() && (report || !m.items[(size_t)row].placed) ? row : -1;
}

void listview_paint(QwHwnd h, ListViewModel &m) {
    QwPaint ps;
    QwRect client;
    QwHdc dc = sysclass_paint_box(h, &ps, &client);
    if (!dc) return;
    if (m.bk_colour != CLR_DEFAULT && m.bk_colour != CLR_NONE) {
        QwRect inside{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
        QwGdiObj brush = qw_create_solid_brush((QwColor)m.bk_colour);
        qw_fill_rect(dc, &inside, brush);
        qw_delete_object(brush);
    }
    static const uint32_t align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    static const std::vector<ListViewColumn> none;
    const std::vector<ListViewColumn> &columns = listview_report(h, m) ? m.columns : none;
    int32_t x = 1;
    for (const ListViewColumn &c : columns) {
        QwRect r{x, 1, x + c.cx, 1 + QW_LIST_ITEM_HEIGHT};
        qw_frame_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNSHADOW));
        // A sort arrow or the column's image at the left, the title after it.
        QwRect title = r;
        if (c.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            ctlface_arrow(dc, QwRect{x + 2, 3, x + 2 + LISTVIEW_MARK, QW_LIST_ITEM_HEIGHT - 1}, c.fmt & HDF_SORTUP ? 0 : 1, true);
            title.left += LISTVIEW_MARK + 2;
        } else if ((c.fmt & LVCFMT_IMAGE) && m.header_images &&
                   qw_image_list_draw(m.header_images, c.image, dc, x + 2, 1, ILD_TRANSPARENT)) {
            int32_t iw = 0, ih = 0;
            qw_image_list_get_icon_size(m.header_images, &iw, &ih);
            title.left += iw + 2;
        }
        qw_draw_text(dc, c.text.c_str(), -1, &title, DT_SINGLELINE | DT_VCENTER | align[(c.fmt & 3) % 3]);
        x += c.cx;
    }
    qw_set_text_color(dc, m.text_colour_set ? m.text_colour : qw_get_sys_color(COLOR_WINDOWTEXT));
    // By groups: each row of listview_group_rows, a header's text and rule, or an item.
    bool grouped = listview_grouped(m);
    std::vector<int32_t> rows = grouped ? listview_group_rows(m) : std::vector<int32_t>{};
    int32_t entries = grouped ? (int32_t)rows.size() : (int32_t)m.items.size(), top = listview_top(h, m);
    for (int32_t e = 0; e < entries; e++) {
        int32_t i = grouped ? rows[(size_t)e] : e;
        QwPoint at = grouped ? QwPoint{1, top + (e - m.top_row) * QW_LIST_ITEM_HEIGHT} : listview_position(h, m, i);
        bool row_laid = grouped || listview_report(h, m) || !m.items[(size_t)i].placed;
        if (row_laid && e < m.top_row) continue;  // scrolled above the first row shown
        if (at.y >= client.bottom) {
            if (columns.empty() && !grouped) continue;
            break;
        }
        int32_t y = at.y;
        if (i < 0) {
            const ListViewGroup &g = m.groups[(size_t)(-1 - i)];
            QwRect r{x = at.x + 2, y, client.right - 2, y + QW_LIST_ITEM_HEIGHT};
            qw_draw_text(dc, g.header.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
            QwRect rule{r.left, y + QW_LIST_ITEM_HEIGHT - 2, r.right, y + QW_LIST_ITEM_HEIGHT - 1};
            qw_fill_rect(dc, &rule, qw_get_sys_color_brush(COLOR_BTNSHADOW));
            continue;
        }
        size_t ncols = columns.empty() ? 1 : columns.size();
        x = at.x;
        for (size_t k = 0; k < ncols && (columns.empty() || k < columns.size()); k++) {
            char16_t buf[COMCTL_TEXT_BUFFER];
            int32_t sub = columns.empty() ? 0 : columns[k].sub_item;
            QwLvItem rec{LVIF_TEXT, i, sub, 0, 0, buf, COMCTL_TEXT_BUFFER, 0, 0, 0};
            if (!listview_get(h, m, &rec) || !qw_window(h) || i >= (int32_t)m.items.size()) break;
            int32_t w = columns.empty() ? client.right - 2 : columns[k].cx;
            QwRect r{x + 2, y, x + w - 2, y + QW_LIST_ITEM_HEIGHT};
            // With check boxes, the label follows its item's box: state image 1 clear, 2 checked.
            uint32_t image = m.items[(size_t)i].state >> 12 & 0xF;
            if (sub == 0 && (m.ex_style & LVS_EX_CHECKBOXES) && (image == 1 || image == 2)) {
                ctlface_check_glyph(dc, r.left, y + (QW_LIST_ITEM_HEIGHT - CTLFACE_GLYPH) / 2, image == 2, false, false, true);
                r.left += CTLFACE_GLYPH + 2;
            }
            qw_draw_text(dc, buf, -1, &r, DT_SINGLELINE | DT_VCENTER);
            x += w;
        }
    }
    qw_end_paint(h, &ps);
}

// A report cell's rectangle (LVIR_LABEL: inset as its text is drawn); false outside the columns
// or items.
bool listview_subitem_rect(QwHwnd h, ListViewModel &m, int32_t i, int32_t column, int32_t part, QwRect *out) {
    if (i < 0 || i >= (int32_t)m.items.size() || column < 0 || column >= (int32_t)m.columns.size()) return false;
    QwPoint at = listview_position(h, m, i);
    int32_t x = at.x;
    for (int32_t k = 0; k < column; k++) x += m.columns[(size_t)k].cx;
    *out = QwRect{x, at.y, x + m.columns[(size_t)column].cx, at.y + QW_LIST_ITEM_HEIGHT};
    if (part == LVIR_LABEL) out->left += 2, out->right -= 2;
    return true;
}

// The width that shows a column's texts (and with the header, its title) whole.
int32_t listview_fit_width(QwHwnd h, ListViewModel &m, int32_t column, bool header) {
    QwHdc dc = qw_get_dc(h);
    auto width_of = [dc](const char16_t *text) {
        QwSize size{};
        qw_get_text_extent_point32(dc, text, (int32_t)std::char_traits<char16_t>::length(text), &size);
        return size.cx;
    };
    const ListViewColumn &c = m.columns[(size_t)column];
    int32_t widest = header ? width_of(c.text.c_str()) : 0;
    for (int32_t i = 0; i < (int32_t)m.items.size(); i++) {
        char16_t buf[COMCTL_TEXT_BUFFER];
        QwLvItem rec{LVIF_TEXT, i, c.sub_item, 0, 0, buf, COMCTL_TEXT_BUFFER, 0, 0, 0};
        if (listview_get(h, m, &rec)) widest = std::max(widest, width_of(buf));
    }
    qw_release_dc(h, dc);
    return widest + 12;
}

}  // namespace

// Sets the state bits under mask of item i, telling the parent when they changed. The model
// may be gone after the notice (the parent may destroy the list).
void listview_set_state(QwHwnd h, ListViewModel &m, int32_t i, uint32_t state, uint32_t mask) {
    ListViewItem &it = m.items[(size_t)i];
    uint32_t old = it.state, now = (old & ~mask) | (state & mask);
    if (old == now) return;
    it.state = now;
    qw_invalidate_rect(h, nullptr, true);
    QwNmListView nm{};
    nm.item = i;
    nm.new_state = now;
    nm.old_state = old;
    nm.changed = LVIF_STATE;
    nm.param = it.param;
    comctl_notify(h, &nm.hdr, LVN_ITEMCHANGED);
}

// The user selects item i alone: the others lose their selection first, then it gains it.
void listview_select_only(QwHwnd h, int32_t i) {
    for (int32_t k = 0;; k++) {
        ListViewModel *m = qw_window(h) ? &listview_models[h] : nullptr;
        if (!m || k >= (int32_t)m->items.size()) break;
        if (k != i) listview_set_state(h, *m, k, 0, LVIS_SELECTED);
    }
    ListViewModel *m = qw_window(h) ? &listview_models[h] : nullptr;
    if (m && i >= 0 && i < (int32_t)m->items.size()) listview_set_state(h, *m, i, LVIS_SELECTED, LVIS_SELECTED);
}

// The column whose header is under a client point of a report view, or -1.
int32_t listview_header_hit(QwHwnd h, ListViewModel &m, QwPoint p) {
    if (!listview_report(h, m) || p.y < 1 || p.y >= 1 + QW_LIST_ITEM_HEIGHT) return -1;
    int32_t x = 1;
    for (size_t k = 0; k < m.columns.size(); k++) {
        if (p.x >= x && p.x < x + m.columns[k].cx) return (int32_t)k;
        x += m.columns[k].cx;
    }
    return -1;
}

// Sorts the items by the caller's comparison of two item indexes; the items stay where they
// are while it compares (it may read them), then take their new order.
// The items in the order of compare, given two item indexes (by_param: the items' lParams).
void listview_sort(QwHwnd h, ListViewModel &m, QwLvCompare compare, int64_t datum, bool by_param) {
    std::vector<int32_t> order(m.items.size());
    for (size_t k = 0; k < order.size(); k++) order[k] = (int32_t)k;
    std::vector<int64_t> params;
    if (by_param)
        for (const ListViewItem &it : m.items) params.push_back(it.param);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return (by_param ? compare(params[(size_t)a], params[(size_t)b], datum) : compare(a, b, datum)) < 0;
    });
    ListViewModel *now = qw_window(h) ? &listview_models[h] : nullptr;
    if (!now || now->items.size() != order.size()) return;
    std::vector<ListViewItem> sorted;
    sorted.reserve(order.size());
    for (int32_t k : order) sorted.push_back(std::move(now->items[(size_t)k]));
    now->items = std::move(sorted);
    qw_invalidate_rect(h, nullptr, true);
}

// The first item after `after` whose label matches the record, or -1.
int64_t listview_find(ListViewModel &m, int64_t after, const QwLvFindInfo *f) {
    if (!f || !(f->flags & LVFI_STRING) || !f->text) return -1;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; };
    std::u16string want(f->text);
    for (int64_t k = after + 1; k >= 0 && k < (int64_t)m.items.size(); k++) {
        const ListViewText &t = m.items[(size_t)k].label;
        if (t.callback) continue;
        size_t n = f->flags & LVFI_PARTIAL ? want.size() : std::max(want.size(), t.text.size());
        if (t.text.size() < want.size() || (!(f->flags & LVFI_PARTIAL) && t.text.size() != want.size())) continue;
        bool same = true;
        for (size_t c = 0; c < n && same; c++) same = fold(t.text[c]) == fold(want[c]);
        if (same) return k;
    }
    return -1;
}

// ---- Label editing ----

namespace {

// The label edit of item i begins unless the parent refuses it; the edit window, 0 when none.
QwHwnd listview_edit_label(QwHwnd h, int32_t i);
// The label edit ends: the parent told the text (null when dropped), the label set when it agrees.
void listview_end_edit(QwHwnd h, bool keep) {
    auto at = listview_models.find(h);
    if (at == listview_models.end() || !at->second.edit) return;
    QwHwnd edit = at->second.edit;
    int32_t item = at->second.edit_item;
    at->second.edit = 0, at->second.edit_item = -1;
    std::u16string text = comctl_label_edit_take(h, edit);
    at = listview_models.find(h);
    if (at == listview_models.end() || item >= (int32_t)at->second.items.size()) return;
    QwNmLvDispInfo nm{};
    nm.item.mask = LVIF_TEXT | LVIF_PARAM;
    nm.item.item = item;
    nm.item.text = keep ? text.data() : nullptr;
    nm.item.param = at->second.items[(size_t)item].param;
    if (comctl_notify(h, &nm.hdr, LVN_ENDLABELEDITW) && keep && qw_window(h)) {
        QwLvItem set{};
        set.text = text.data();
        qw_send(h, LVM_SETITEMTEXTW, (uint64_t)item, (int64_t)(intptr_t)&set);
    }
}

QwHwnd listview_edit_label(QwHwnd h, int32_t i) {
    auto at = listview_models.find(h);
    if (at == listview_models.end() || i < 0 || i >= (int32_t)at->second.items.size() ||
        !(qw_get_window_long(h, GWL_STYLE) & LVS_EDITLABELS))
        return 0;
    if (at->second.edit) listview_end_edit(h, true);
    char16_t text[COMCTL_TEXT_BUFFER] = {};
    QwLvItem get{};
    get.text = text;
    get.text_max = COMCTL_TEXT_BUFFER;
    qw_send(h, LVM_GETITEMTEXTW, (uint64_t)i, (int64_t)(intptr_t)&get);
    at = listview_models.find(h);
    if (at == listview_models.end() || i >= (int32_t)at->second.items.size()) return 0;
    QwNmLvDispInfo nm{};
    nm.item.mask = LVIF_TEXT | LVIF_PARAM;
    nm.item.item = i;
    nm.item.text = text;
    nm.item.param = at->second.items[(size_t)i].param;
    if (comctl_notify(h, &nm.hdr, LVN_BEGINLABELEDITW) || !qw_window(h)) return 0;
    at = listview_models.find(h);
    if (at == listview_models.end() || i >= (int32_t)at->second.items.size() || at->second.edit) return 0;
    ListViewModel &m = at->second;
    // Over the label as it is painted: the first column's cell in report view, else the row.
    QwPoint p = listview_position(h, m, i);
    QwRect client;
    qw_get_client_rect(h, &client);
    int32_t right = listview_report(h, m) && !m.columns.empty() ? p.x + m.columns[0].cx - 2 : client.right - 2;
    QwRect r{p.x + 2, p.y, std::max(right, p.x + 3), p.y + QW_LIST_ITEM_HEIGHT};
    QwHwnd edit = comctl_label_edit_begin(h, r, text);
    at = listview_models.find(h);
    if (at == listview_models.end()) return 0;
    at->second.edit = edit, at->second.edit_item = i;
    return edit;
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
        ListViewColumn c{LVCFMT_LEFT, 0, (int32_t)at, 0, u""};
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
        if (rec->mask & LVCF_IMAGE) rec->image = c.image;
        if (rec->mask & LVCF_TEXT) comctl_copy_text(c.text.c_str(), rec->text, rec->text_max);
        return 1;
    }
    case LVM_DELETECOLUMN:
        if (!col_in) return 0;
        m.columns.erase(m.columns.begin() + i);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_GETCOLUMNWIDTH: return col_in ? m.columns[(size_t)i].cx : 0;
    case LVM_GETSUBITEMRECT: {
        QwRect *r = (QwRect *)(intptr_t)lp;
        return r && listview_subitem_rect(h, m, i, r->top, r->left, r) ? 1 : 0;
    }
    case LVM_SETCOLUMNWIDTH:
        if (!col_in) return 0;
        m.columns[(size_t)i].cx = lp == LVSCW_AUTOSIZE || lp == LVSCW_AUTOSIZE_USEHEADER
                                      ? listview_fit_width(h, m, i, lp == LVSCW_AUTOSIZE_USEHEADER)
                                      : (int32_t)lp;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_INSERTITEMW: {
        int64_t at = listview_insert(h, m, (const QwLvItem *)(intptr_t)lp);
        listview_sync_scroll(h, m);
        return at;
    }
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
    case LVM_ENSUREVISIBLE: {
        int32_t i = (int32_t)wp;
        if (i < 0 || i >= (int32_t)m.items.size()) return 0;
        listview_ensure_visible(h, m, i);
        return 1;
    }
    case LVM_GETTOPINDEX: return listview_grouped(m) ? 0 : m.top_row;
    case LVM_GETCOUNTPERPAGE: return listview_page_rows(h, m);
    case LVM_SCROLL:  // lParam pixels down (rounded to whole rows); the columns do not scroll sideways
        listview_scroll_to(h, m, m.top_row + (int32_t)lp / QW_LIST_ITEM_HEIGHT);
        return 1;
    case WM_VSCROLL: listview_scroll_bar(h, m, (uint32_t)(wp & 0xFFFF), (int32_t)(int16_t)(wp >> 16 & 0xFFFF)); return 0;
    case WM_MOUSEWHEEL:
        listview_scroll_to(h, m, m.top_row - 3 * ((int16_t)(wp >> 16 & 0xFFFF) / WHEEL_DELTA));
        return 0;
    case WM_SIZE:
        listview_sync_scroll(h, m);
        return qw_def_window_proc(h, msg, wp, lp);
    case LVM_GETNEXTITEM:  // the next item after wParam (-1: the first) with the states asked for
        for (int64_t k = (int64_t)(int32_t)wp + 1; k >= 0 && k < (int64_t)m.items.size(); k++)
            if (!(lp & LVNI_SELECTED) || (m.items[(size_t)k].state & LVIS_SELECTED)) return k;
        return -1;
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
    case LVM_CREATEDRAGIMAGE: {  // a list of the item's size; lParam its upper-left corner
        QwPoint *corner = (QwPoint *)(intptr_t)lp;
        if (!item_in) return 0;
        QwRect client;
        qw_get_client_rect(h, &client);
        if (corner) *corner = listview_position(h, m, i);
        return qw_image_list_create(std::max(client.right - 2, 1), QW_LIST_ITEM_HEIGHT, ILC_COLOR32, 1, 1);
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
        listview_sync_scroll(h, m);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_DELETEALLITEMS:
        m.items.clear();
        listview_sync_scroll(h, m);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_SETIMAGELIST: return wp < 3 ? comctl_swap_image_list(&m.images[wp], lp) : 0;
    case LVM_GETIMAGELIST: return wp < 3 ? m.images[wp] : 0;
    case LVM_UPDATE: qw_invalidate_rect(h, nullptr, false); return 1;
    case LVM_REDRAWITEMS: qw_invalidate_rect(h, nullptr, true); return 1;
    case LVM_GETHEADER: return (int64_t)h;
    case HDM_SETIMAGELIST: {
        int64_t old = comctl_swap_image_list(&m.header_images, lp);
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case HDM_GETIMAGELIST: return m.header_images;
    case LVM_ENABLEGROUPVIEW: {
        if (wp > 1) return -1;
        bool was = m.group_view;
        m.group_view = wp == 1;
        qw_invalidate_rect(h, nullptr, true);
        return was != m.group_view;
    }
    case LVM_ISGROUPVIEWENABLED: return m.group_view;
    case LVM_INSERTGROUP: return listview_insert_group(h, m, (int64_t)wp, (const QwLvGroup *)(intptr_t)lp);
    case LVM_GETGROUPINFO: return listview_group_info(m, i, (QwLvGroup *)(intptr_t)lp) ? i : -1;
    case LVM_GETGROUPCOUNT: return (int64_t)m.groups.size();
    case LVM_REMOVEGROUP: {  // its items are in no group then
        int32_t k = listview_group_at(m, i);
        if (k < 0) return -1;
        for (ListViewItem &it : m.items)
            if (it.group == i) it.group = I_GROUPIDNONE;
        m.groups.erase(m.groups.begin() + k);
        qw_invalidate_rect(h, nullptr, true);
        return k;
    }
    case LVM_REMOVEALLGROUPS:
        for (ListViewItem &it : m.items) it.group = I_GROUPIDNONE;
        m.groups.clear();
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_SETGROUPMETRICS:
    case LVM_GETGROUPMETRICS:
        if (!lp) return 0;
        listview_metrics(m.metrics, (QwLvGroupMetrics *)(intptr_t)lp, msg == LVM_SETGROUPMETRICS);
        if (msg == LVM_SETGROUPMETRICS) qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_ARRANGE: qw_invalidate_rect(h, nullptr, true); return 1;
    case LVM_SETVIEW:
        if (wp > LV_VIEW_TILE) return -1;
        m.tile = wp == LV_VIEW_TILE;
        m.tile_type = qw_get_window_long(h, GWL_STYLE) & LVS_TYPEMASK;
        if (!m.tile) qw_set_window_long(h, GWL_STYLE, (qw_get_window_long(h, GWL_STYLE) & ~(int64_t)LVS_TYPEMASK) | (int64_t)wp);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case LVM_GETVIEW: return listview_tile(h, m) ? LV_VIEW_TILE : qw_get_window_long(h, GWL_STYLE) & LVS_TYPEMASK;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return comctl_set_ex_style(&m.ex_style, wp, lp);
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return m.ex_style;
    case LVM_SETTEXTCOLOR:
        m.text_colour_set = true;
        m.text_colour = (QwColor)lp;
        return 1;
    case LVM_GETTEXTCOLOR: return m.text_colour_set ? m.text_colour : qw_get_sys_color(COLOR_WINDOWTEXT);
    case LVM_SETBKCOLOR: case LVM_SETTEXTBKCOLOR: {
        uint32_t &kept = msg == LVM_SETBKCOLOR ? m.bk_colour : m.text_bk_colour;
        kept = (uint32_t)lp;
        return 1;
    }
    case LVM_GETBKCOLOR: return m.bk_colour == CLR_DEFAULT ? qw_get_sys_color(COLOR_WINDOW) : m.bk_colour;
    case LVM_GETTEXTBKCOLOR: return m.text_bk_colour == CLR_DEFAULT ? qw_get_sys_color(COLOR_WINDOW) : m.text_bk_colour;
    case LVM_SETITEMSTATE: {
        const QwLvItem *rec = (const QwLvItem *)(intptr_t)lp;
        if (!rec || (!item_in && (int64_t)(int32_t)wp != -1)) return 0;
        for (int32_t k = item_in ? i : 0;; k++) {
            ListViewModel *now = qw_window(h) ? &listview_models[h] : nullptr;
            if (!now || k >= (int32_t)now->items.size()) break;
            listview_set_state(h, *now, k, rec->state, rec->state_mask);
            if (item_in) break;
        }
        return 1;
    }
    case LVM_SORTITEMSEX:
    case LVM_SORTITEMS:
        if (!lp) return 0;
        listview_sort(h, m, (QwLvCompare)(intptr_t)lp, (int64_t)wp, msg == LVM_SORTITEMS);
        return 1;
    case LVM_FINDITEMW: return listview_find(m, (int64_t)(int32_t)wp, (const QwLvFindInfo *)(intptr_t)lp);
    case LVM_SETCOLUMNORDERARRAY: {
        const int32_t *a = (const int32_t *)(intptr_t)lp;
        if (!a || wp != m.columns.size()) return 0;
        std::vector<int32_t> order(a, a + wp), check = order;
        std::sort(check.begin(), check.end());
        for (size_t k = 0; k < check.size(); k++)
            if (check[k] != (int32_t)k) return 0;  // not a permutation of the columns
        m.order = std::move(order);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case LVM_GETCOLUMNORDERARRAY: {
        int32_t *a = (int32_t *)(intptr_t)lp;
        if (!a || wp != m.columns.size()) return 0;
        for (size_t k = 0; k < wp; k++) a[k] = m.order.size() == wp ? m.order[k] : (int32_t)k;
        return 1;
    }
    case WM_KEYDOWN: {  // told to the parent; Up and Down move the selection by one item
        QwNmKeyDown kd{};
        kd.vk = (uint16_t)wp;
        comctl_notify(h, &kd.hdr, LVN_KEYDOWN);
        if (!qw_window(h)) return 0;
    }
        if (wp == VK_UP || wp == VK_DOWN) {
            int32_t at = -1;
            for (size_t k = 0; k < m.items.size() && at < 0; k++)
                if (m.items[k].state & LVIS_SELECTED) at = (int32_t)k;
            int32_t to = at < 0 ? 0 : at + (wp == VK_UP ? -1 : 1);
            if (to >= 0 && to < (int32_t)m.items.size() && to != at) {
                listview_select_only(h, to);
                if (qw_window(h)) listview_ensure_visible(h, listview_models[h], to);
            }
            return 0;
        }
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {  // a header click, an item selected; an item dragged is told to the parent
        QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
        int32_t column = msg == WM_LBUTTONDOWN ? listview_header_hit(h, m, p) : -1;
        if (column >= 0) {
            QwNmListView nm{};
            nm.item = -1;
            nm.sub_item = column;
            comctl_notify(h, &nm.hdr, LVN_COLUMNCLICK);
            return 0;
        }
        int32_t item = listview_hit(h, m, p);
        if (item >= 0 && msg == WM_LBUTTONDOWN) {
            listview_select_only(h, item);
            if (!qw_window(h)) return 0;
            // A click on an item's check box turns it over (state image 1 clear, 2 checked).
            ListViewModel &now = listview_models[h];
            uint32_t image = item < (int32_t)now.items.size() ? now.items[(size_t)item].state >> 12 & 0xF : 0;
            int32_t box = listview_position(h, now, item).x + 2;
            if ((now.ex_style & LVS_EX_CHECKBOXES) && (image == 1 || image == 2) && p.x >= box &&
                p.x < box + CTLFACE_GLYPH) {
                listview_set_state(h, now, item, (image == 1 ? 2u : 1u) << 12, LVIS_STATEIMAGEMASK);
                if (!qw_window(h)) return 0;
            }
            QwNmListView nm{};
            nm.item = item;
            nm.action = p;
            comctl_notify(h, &nm.hdr, NM_CLICK);
            if (!qw_window(h)) return 0;
        }
        if (item >= 0 && comctl_drag_begins(h, msg, lp)) {
            QwNmListView nm{};
            nm.item = item;
            nm.action = p;
            comctl_notify(h, &nm.hdr, msg == WM_LBUTTONDOWN ? LVN_BEGINDRAG : LVN_BEGINRDRAG);
        }
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_PAINT: listview_paint(h, m); return 0;
    case LVM_EDITLABELW: return (int64_t)listview_edit_label(h, i);
    case LVM_GETEDITCONTROL: return (int64_t)m.edit;
    case LVM_CANCELEDITLABEL: listview_end_edit(h, false); return 1;
    case QW_LABEL_EDIT_END:
        if ((QwHwnd)(uint64_t)lp == m.edit) listview_end_edit(h, wp != 0);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

void qwt_listview_capacity(size_t items) { listview_capacity = items; }
