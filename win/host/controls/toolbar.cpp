// The tool bar ("ToolbarWindow32"): buttons laid out in one fixed pass, painted as flat or
// raised faces with their images and captions, pressed and clicked by the pointer and keys
// (toolbar.h says what the model does). Every message is also kept for the tests (the
// recording shell of classes.h).
//
// Holds: the tool bar model (qw_toolbar_proc): buttons, the string pool, image lists, the layout
// (toolbar_layout), its tooltip control's tools (toolbar_sync_tips), hit tests, the hot item,
// pressing and clicking, painting; toolbar_reset.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/toolbar.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"

namespace {

struct TbItem {
    QwTbButton b;
    std::u16string own_text;  // given with TBIF_TEXT, in place of the pool's string
    bool has_own_text = false;
    int32_t cx = 0;           // given with TBIF_SIZE; 0: by the layout
    QwRect rect{};
};
struct ToolbarModel {
    uint32_t ex_style = 0;
    std::vector<TbItem> items;
    std::vector<std::u16string> strings;
    QwImageList lists[4] = {0, 0, 0, 0};  // normal, hot, disabled, pressed
    int32_t bitmap_w = 16, bitmap_h = 16;
    int32_t hot = -1, down = -1;  // the hot button; the button the pointer pressed
    uint32_t draw_flags = 0;
    QwGdiObj font = 0;
    bool dirty = true;
    QwHwnd tips = 0;                // TBSTYLE_TOOLTIPS's tooltip control
    std::vector<uint64_t> tip_ids;  // the tools given it: the buttons' commands
};
std::unordered_map<QwHwnd, ToolbarModel> toolbar_models;

const char16_t *toolbar_text(const ToolbarModel &m, const TbItem &it, int32_t *n) {
    if (it.has_own_text) {
        *n = (int32_t)it.own_text.size();
        return it.own_text.c_str();
    }
    if (it.b.string >= 0 && it.b.string < (int64_t)m.strings.size()) {
        const std::u16string &s = m.strings[(size_t)it.b.string];
        *n = (int32_t)s.size();
        return s.c_str();
    }
    *n = 0;
    return u"";
}

// The text as shown: "&&" one "&", a lone "&" left out.
std::u16string toolbar_shown(const char16_t *s, int32_t n) {
    std::u16string out;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] == u'&' && i + 1 < n) i++;
        else if (s[i] == u'&') continue;
        out.push_back(s[i]);
    }
    return out;
}

// A button's room kept for a child control: it has no face, and no tip, of its own.
bool toolbar_holds_child(const TbItem &it) { return it.cx && it.b.bitmap == 999; }

// The tooltip control's tools follow the buttons: one a shown button, its command and place.
void toolbar_sync_tips(QwHwnd h, ToolbarModel &m) {
    if (!((uint32_t)qw_get_window_long(h, GWL_STYLE) & TBSTYLE_TOOLTIPS)) return;
    if (!qw_is_window(m.tips)) {
        m.tip_ids.clear();
        m.tips = qw_create_window(0, u"tooltips_class32", u"", WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0, h, 0, 0);
        if (!m.tips) return;
    }
    for (uint64_t id : m.tip_ids) {
        QwToolInfo gone{sizeof(QwToolInfo), 0, h, id, {}, 0, nullptr, 0};
        qw_send(m.tips, TTM_DELTOOLW, 0, (int64_t)(intptr_t)&gone);
    }
    m.tip_ids.clear();
    for (const TbItem &it : m.items) {
        if ((it.b.style & BTNS_SEP) || (it.b.state & TBSTATE_HIDDEN) || toolbar_holds_child(it)) continue;
        QwToolInfo tool{sizeof(QwToolInfo), 0, h, (uint64_t)(uint32_t)it.b.command, it.rect, 0, LPSTR_TEXTCALLBACKW, 0};
        if (qw_send(m.tips, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&tool)) m.tip_ids.push_back(tool.id);
    }
}

// Lays every button out in one pass (toolbar.h gives the sizes).
void toolbar_layout(QwHwnd h, ToolbarModel &m) {
    if (!m.dirty) return;
    m.dirty = false;
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    bool list = style & TBSTYLE_LIST, vertical = style & CCS_VERT, wrap = style & TBSTYLE_WRAPABLE;
    bool arrows = m.ex_style & TBSTYLE_EX_DRAWDDARROWS;
    QwHdc dc = qw_get_dc(h);
    QwGdiObj old = m.font ? qw_select_object(dc, m.font) : 0;
    QwSize line{0, 0};
    qw_get_text_extent_point32(dc, u"Ag", 2, &line);
    int32_t base_w = m.bitmap_w + 7, base_h = m.bitmap_h + 6;
    std::vector<int32_t> text_w(m.items.size(), 0);
    bool any_text = false;
    for (size_t i = 0; i < m.items.size(); i++) {
        int32_t n;
        const char16_t *s = toolbar_text(m, m.items[i], &n);
        if (!n || (m.items[i].b.style & BTNS_SEP)) continue;
        std::u16string shown = toolbar_shown(s, n);
        QwSize sz{0, 0};
        qw_get_text_extent_point32(dc, shown.c_str(), (int32_t)shown.size(), &sz);
        text_w[i] = sz.cx;
        any_text = true;
    }
    if (old) qw_select_object(dc, old);
    qw_release_dc(h, dc);
    int32_t button_h = list ? std::max(base_h, any_text ? line.cy + 6 : 0) : base_h + (any_text ? line.cy + 2 : 0);
    QwRect client{};
    qw_get_client_rect(h, &client);
    int32_t x = 0, y = QW_TB_TOP, row_h = 0;
    for (size_t i = 0; i < m.items.size(); i++) {
        TbItem &it = m.items[i];
        if (it.b.state & TBSTATE_HIDDEN) {
            it.rect = QwRect{x, y, x, y};
            continue;
        }
        int32_t w, ht = button_h;
        if (it.b.style & BTNS_SEP) w = QW_TB_SEPARATOR_WIDTH;
        else if (it.cx) w = it.cx;
        else if (list) w = base_w + (text_w[i] ? text_w[i] + 6 : 0);
        else w = std::max(base_w, text_w[i] ? text_w[i] + 8 : 0);
        if (!(it.b.style & BTNS_SEP) && (it.b.style & BTNS_DROPDOWN) && arrows) w += QW_TB_ARROW_WIDTH;
        if (vertical) {
            it.rect = QwRect{0, y, w, y + ht};
            y += ht;
            continue;
        }
        if (wrap && x > 0 && client.right > 0 && x + w > client.right) {
            x = 0;
            y += row_h;
            row_h = 0;
        }
        it.rect = QwRect{x, y, x + w, y + ht};
        x += w;
        row_h = std::max(row_h, ht);
    }
    toolbar_sync_tips(h, m);
}

int32_t toolbar_index_of(const ToolbarModel &m, int64_t command) {
    for (size_t i = 0; i < m.items.size(); i++)
        if (m.items[i].b.command == (int32_t)command) return (int32_t)i;
    return -1;
}

// The button under a point: its position, or -1 (a separator's -(position) - 1).
int32_t toolbar_hit(QwHwnd h, ToolbarModel &m, int32_t x, int32_t y) {
    toolbar_layout(h, m);
    for (size_t i = 0; i < m.items.size(); i++) {
        const TbItem &it = m.items[i];
        if ((it.b.state & TBSTATE_HIDDEN) || x < it.rect.left || x >= it.rect.right || y < it.rect.top ||
            y >= it.rect.bottom)
            continue;
        return it.b.style & BTNS_SEP ? -(int32_t)i - 1 : (int32_t)i;
    }
    return -1;
}

void toolbar_changed(QwHwnd h, ToolbarModel &m) {
    m.dirty = true;
    qw_invalidate_rect(h, nullptr, true);
}

bool toolbar_can_click(const TbItem &it) {
    return !(it.b.style & BTNS_SEP) && (it.b.state & TBSTATE_ENABLED) && !(it.b.state & TBSTATE_HIDDEN);
}

// The hot item moved (TBN_HOTITEMCHANGE first: a nonzero answer keeps the old one).
void toolbar_set_hot(QwHwnd h, ToolbarModel &m, int32_t i, uint32_t flags) {
    if (i >= (int32_t)m.items.size()) i = -1;
    if (i == m.hot) return;
    QwNmTbHotItem nm{};
    nm.old_id = m.hot >= 0 ? m.items[(size_t)m.hot].b.command : 0;
    nm.new_id = i >= 0 ? m.items[(size_t)i].b.command : 0;
    nm.flags = flags | (m.hot < 0 ? HICF_ENTERING : 0) | (i < 0 ? HICF_LEAVING : 0);
    if (comctl_notify(h, &nm.hdr, TBN_HOTITEMCHANGE)) return;
    ToolbarModel *again = qw_window(h) ? &toolbar_models[h] : nullptr;
    if (!again) return;
    again->hot = i;
    qw_invalidate_rect(h, nullptr, true);
}

// A drop-down button asks its parent to drop its menu; the answer is the parent's.
int64_t toolbar_drop_down(QwHwnd h, ToolbarModel &m, int32_t i) {
    QwNmToolbar nm{};
    nm.item = m.items[(size_t)i].b.command;
    nm.button = m.items[(size_t)i].b;
    nm.rect = m.items[(size_t)i].rect;
    return comctl_notify(h, &nm.hdr, TBN_DROPDOWN);
}

// The click of an enabled button: a check button toggles, a check-group button is checked and
// its group's others cleared; the parent hears WM_COMMAND.
void toolbar_click(QwHwnd h, ToolbarModel &m, int32_t i) {
    TbItem &it = m.items[(size_t)i];
    int32_t command = it.b.command;
    if ((it.b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
        for (int32_t step : {-1, 1})
            for (int32_t k = i + step; k >= 0 && k < (int32_t)m.items.size(); k += step) {
                TbItem &o = m.items[(size_t)k];
                if ((o.b.style & BTNS_CHECKGROUP) != BTNS_CHECKGROUP) break;
                o.b.state &= (uint8_t)~TBSTATE_CHECKED;
            }
        it.b.state |= TBSTATE_CHECKED;
    } else if (it.b.style & BTNS_CHECK) {
        it.b.state ^= TBSTATE_CHECKED;
    }
    qw_invalidate_rect(h, nullptr, true);
    QwHwnd parent = qw_get_parent(h);
    if (parent) qw_send(parent, WM_COMMAND, (uint64_t)(uint32_t)command & 0xFFFF, (int64_t)h);
}

void toolbar_press(QwHwnd h, ToolbarModel &m, int32_t x, int32_t y) {
    int32_t i = toolbar_hit(h, m, x, y);
    if (i < 0 || !toolbar_can_click(m.items[(size_t)i])) return;
    TbItem &it = m.items[(size_t)i];
    bool arrows = m.ex_style & TBSTYLE_EX_DRAWDDARROWS;
    if ((it.b.style & BTNS_DROPDOWN) && (!arrows || x >= it.rect.right - QW_TB_ARROW_WIDTH)) {
        toolbar_drop_down(h, m, i);
        return;
    }
    it.b.state |= TBSTATE_PRESSED;
    m.down = i;
    qw_set_capture(h);
    qw_invalidate_rect(h, nullptr, true);
}

void toolbar_release(QwHwnd h, ToolbarModel &m, int32_t x, int32_t y) {
    int32_t i = m.down;
    m.down = -1;
    if (qw_get_capture() == h) qw_release_capture();
    if (i < 0 || i >= (int32_t)m.items.size()) return;
    m.items[(size_t)i].b.state &= (uint8_t)~TBSTATE_PRESSED;
    qw_invalidate_rect(h, nullptr, true);
    if (toolbar_hit(h, m, x, y) == i && toolbar_can_click(m.items[(size_t)i])) toolbar_click(h, m, i);
}

// Left and Right step the hot item over the buttons that can be clicked; Enter and Space click
// it (a drop-down button drops).
void toolbar_key(QwHwnd h, ToolbarModel &m, uint64_t key) {
    int32_t n = (int32_t)m.items.size();
    if (key == VK_LEFT || key == VK_RIGHT) {
        int32_t step = key == VK_RIGHT ? 1 : -1;
        for (int32_t k = 1; k <= n; k++) {
            int32_t i = ((m.hot < 0 ? (step > 0 ? -1 : 0) : m.hot) + step * k + n * (k + 1)) % n;
            if (toolbar_can_click(m.items[(size_t)i])) {
                toolbar_set_hot(h, m, i, HICF_ARROWKEYS);
                return;
            }
        }
        return;
    }
    if ((key == VK_RETURN || key == VK_SPACE) && m.hot >= 0 && m.hot < n && toolbar_can_click(m.items[(size_t)m.hot])) {
        if (m.items[(size_t)m.hot].b.style & BTNS_DROPDOWN) toolbar_drop_down(h, m, m.hot);
        else toolbar_click(h, m, m.hot);
    }
}

void toolbar_paint(QwHwnd h, ToolbarModel &m) {
    toolbar_layout(h, m);
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect client{};
    qw_get_client_rect(h, &client);
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    if (!(style & TBSTYLE_TRANSPARENT)) qw_fill_rect(dc, &client, qw_get_sys_color_brush(COLOR_BTNFACE));
    if (!(style & CCS_NODIVIDER)) {
        QwRect top{client.left, client.top, client.right, client.top + 2};
        qw_draw_edge(dc, &top, EDGE_ETCHED, BF_TOP);
    }
    QwGdiObj old_font = m.font ? qw_select_object(dc, m.font) : 0;
    qw_set_bk_mode(dc, TRANSPARENT);
    bool flat = style & TBSTYLE_FLAT, list = style & TBSTYLE_LIST;
    for (size_t i = 0; i < m.items.size(); i++) {
        TbItem &it = m.items[i];
        if (it.b.state & TBSTATE_HIDDEN) continue;
        QwRect r = it.rect;
        if (it.b.style & BTNS_SEP) {
            QwRect line{r.left + r.right / 2 - r.left / 2 - 1, r.top, r.left + (r.right - r.left) / 2 + 1, r.bottom};
            qw_draw_edge(dc, &line, EDGE_ETCHED, BF_LEFT);
            continue;
        }
        if (toolbar_holds_child(it)) continue;
        bool down = it.b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED);
        if (down) qw_draw_edge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (!flat || (int32_t)i == m.hot) qw_draw_edge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        bool enabled = it.b.state & TBSTATE_ENABLED;
        QwImageList images = !enabled && m.lists[2] ? m.lists[2]
                             : (int32_t)i == m.hot && m.lists[1] ? m.lists[1]
                             : down && m.lists[3] ? m.lists[3]
                                                  : m.lists[0];
        int32_t off = down ? 1 : 0, text_left = r.left + 3;
        if (images && it.b.bitmap >= 0) {
            int32_t ix = list ? r.left + 3 : r.left + (r.right - r.left - m.bitmap_w) / 2;
            qw_image_list_draw(images, it.b.bitmap, dc, ix + off, r.top + 3 + off, ILD_TRANSPARENT);
            text_left = ix + m.bitmap_w + 3;
        }
        int32_t n;
        const char16_t *s = toolbar_text(m, it, &n);
        if (!n) continue;
        qw_set_text_color(dc, qw_get_sys_color(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        QwRect tr = list ? QwRect{text_left + off, r.top + off, r.right, r.bottom + off}
                         : QwRect{r.left + off, r.top + m.bitmap_h + 4 + off, r.right + off, r.bottom + off};
        uint32_t format = DT_SINGLELINE | (list ? DT_VCENTER : DT_CENTER);
        if (m.draw_flags & DT_HIDEPREFIX) {
            std::u16string shown = toolbar_shown(s, n);
            qw_draw_text(dc, shown.c_str(), (int32_t)shown.size(), &tr, format | DT_NOPREFIX);
        } else {
            qw_draw_text(dc, s, n, &tr, format);
        }
    }
    if (old_font) qw_select_object(dc, old_font);
    qw_end_paint(h, &ps);
}

void toolbar_store_info(ToolbarModel &m, TbItem &it, const QwTbButtonInfo *info) {
    if (info->mask & TBIF_IMAGE) it.b.bitmap = info->image;
    if (info->mask & TBIF_STATE) it.b.state = info->state;
    if (info->mask & TBIF_STYLE) it.b.style = info->style;
    if (info->mask & TBIF_LPARAM) it.b.data = info->param;
    if (info->mask & TBIF_COMMAND) it.b.command = info->command;
    if (info->mask & TBIF_SIZE) it.cx = info->cx;
    if (info->mask & TBIF_TEXT) {
        it.has_own_text = info->text != nullptr;
        it.own_text = info->text ? std::u16string(info->text) : std::u16string();
    }
    m.dirty = true;
}

void toolbar_read_info(const ToolbarModel &m, const TbItem &it, QwTbButtonInfo *info) {
    if (info->mask & TBIF_IMAGE) info->image = it.b.bitmap;
    if (info->mask & TBIF_STATE) info->state = it.b.state;
    if (info->mask & TBIF_STYLE) info->style = it.b.style;
    if (info->mask & TBIF_LPARAM) info->param = it.b.data;
    if (info->mask & TBIF_COMMAND) info->command = it.b.command;
    if (info->mask & TBIF_SIZE) info->cx = (uint16_t)(it.rect.right - it.rect.left);
    if ((info->mask & TBIF_TEXT) && info->text) {
        int32_t n;
        const char16_t *s = toolbar_text(m, it, &n);
        comctl_copy_text(s, info->text, info->text_max);
    }
}

// The button a state message names by its command; null when none.
TbItem *toolbar_by_command(ToolbarModel &m, uint64_t command) {
    int32_t i = toolbar_index_of(m, (int64_t)command);
    return i < 0 ? nullptr : &m.items[(size_t)i];
}

int64_t toolbar_set_state_bit(QwHwnd h, ToolbarModel &m, uint64_t command, uint8_t bit, bool on) {
    TbItem *it = toolbar_by_command(m, command);
    if (!it) return 0;
    uint8_t before = it->b.state;
    it->b.state = on ? (uint8_t)(before | bit) : (uint8_t)(before & ~bit);
    if (bit == TBSTATE_HIDDEN && before != it->b.state) m.dirty = true;
    if (before != it->b.state) qw_invalidate_rect(h, nullptr, true);
    return 1;
}

}  // namespace

int64_t qw_toolbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t recorded = qw_shell_proc(h, msg, wp, lp);
    ToolbarModel *mp = qw_window(h) ? sysclass_model(toolbar_models, h, msg) : nullptr;
    if (!mp) return recorded;
    ToolbarModel &m = *mp;
    int32_t i = (int32_t)wp;
    bool in_range = i >= 0 && i < (int32_t)m.items.size();
    if ((msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONDOWN) &&
        qw_is_window(m.tips)) {
        QwMsg mouse{h, msg, wp, lp, 0};
        qw_send(m.tips, TTM_RELAYEVENT, 0, (int64_t)(intptr_t)&mouse);
    }
    switch (msg) {
    case WM_NCCREATE: return 1;
    case TB_SETEXTENDEDSTYLE: {
        int64_t old = comctl_set_ex_style(&m.ex_style, 0, lp);
        toolbar_changed(h, m);
        return old;
    }
    case TB_GETEXTENDEDSTYLE: return m.ex_style;
    case TB_BUTTONSTRUCTSIZE: case TB_SETBUTTONSIZE: return 1;
    case TB_SETBITMAPSIZE:
        m.bitmap_w = (int32_t)(lp & 0xFFFF);
        m.bitmap_h = (int32_t)(lp >> 16 & 0xFFFF);
        toolbar_changed(h, m);
        return 1;
    case TB_GETBUTTONSIZE: {
        toolbar_layout(h, m);
        int32_t w = m.bitmap_w + 7, ht = m.bitmap_h + 6;
        for (const TbItem &it : m.items)
            if (!(it.b.style & BTNS_SEP) && !(it.b.state & TBSTATE_HIDDEN)) ht = it.rect.bottom - it.rect.top;
        return (int64_t)(uint32_t)w | (int64_t)(uint32_t)ht << 16;
    }
    case TB_ADDSTRINGW: {
        if (wp || !lp) return -1;
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        int64_t first = (int64_t)m.strings.size();
        while (*s) {
            std::u16string one(s);
            s += one.size() + 1;
            m.strings.push_back(std::move(one));
        }
        m.dirty = true;
        return first;
    }
    case TB_GETSTRINGW: {
        int32_t max = (int32_t)(wp & 0xFFFF), at = (int32_t)(wp >> 16 & 0xFFFF);
        if (at >= (int32_t)m.strings.size()) return -1;
        const std::u16string &s = m.strings[(size_t)at];
        if (lp && max > 0) comctl_copy_text(s.c_str(), (char16_t *)(intptr_t)lp, max);
        return (int64_t)s.size();
    }
    case TB_ADDBUTTONSW: case TB_INSERTBUTTONW: {
        const QwTbButton *b = (const QwTbButton *)(intptr_t)lp;
        if (!b) return 0;
        size_t count = msg == TB_ADDBUTTONSW ? (size_t)wp : 1;
        size_t at = msg == TB_ADDBUTTONSW || i < 0 ? m.items.size() : std::min((size_t)i, m.items.size());
        std::vector<TbItem> added(count);
        for (size_t k = 0; k < count; k++) added[k].b = b[k];
        m.items.insert(m.items.begin() + (ptrdiff_t)at, added.begin(), added.end());
        if (m.hot >= (int32_t)at) m.hot += (int32_t)count;
        toolbar_changed(h, m);
        return 1;
    }
    case TB_DELETEBUTTON:
        if (!in_range) return 0;
        m.items.erase(m.items.begin() + i);
        if (m.hot == i) m.hot = -1;
        else if (m.hot > i) m.hot--;
        if (m.down >= i) m.down = -1;
        toolbar_changed(h, m);
        return 1;
    case TB_GETBUTTON:
        if (!in_range || !lp) return 0;
        *(QwTbButton *)(intptr_t)lp = m.items[(size_t)i].b;
        return 1;
    case TB_BUTTONCOUNT: return (int64_t)m.items.size();
    case TB_COMMANDTOINDEX: return toolbar_index_of(m, (int64_t)(int32_t)wp);
    case TB_SETCMDID:
        if (!in_range) return 0;
        m.items[(size_t)i].b.command = (int32_t)lp;
        return 1;
    case TB_GETBUTTONINFOW: case TB_SETBUTTONINFOW: {
        QwTbButtonInfo *info = (QwTbButtonInfo *)(intptr_t)lp;
        if (!info) return -1;
        int32_t at = (info->mask & TBIF_BYINDEX) ? (in_range ? i : -1) : toolbar_index_of(m, (int64_t)(int32_t)wp);
        if (at < 0) return msg == TB_GETBUTTONINFOW ? -1 : 0;
        if (msg == TB_GETBUTTONINFOW) {
            toolbar_layout(h, m);
            toolbar_read_info(m, m.items[(size_t)at], info);
            return at;
        }
        toolbar_store_info(m, m.items[(size_t)at], info);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case TB_GETITEMRECT: case TB_GETRECT: {
        int32_t at = msg == TB_GETRECT ? toolbar_index_of(m, (int64_t)(int32_t)wp) : (in_range ? i : -1);
        if (at < 0 || !lp) return 0;
        toolbar_layout(h, m);
        const TbItem &it = m.items[(size_t)at];
        if (it.b.state & TBSTATE_HIDDEN) return 0;
        *(QwRect *)(intptr_t)lp = it.rect;
        return 1;
    }
    case TB_HITTEST: {
        const QwPoint *pt = (const QwPoint *)(intptr_t)lp;
        return pt ? toolbar_hit(h, m, pt->x, pt->y) : -1;
    }
    case TB_AUTOSIZE: toolbar_layout(h, m); return 0;
    case TB_GETTOOLTIPS: toolbar_layout(h, m); return qw_is_window(m.tips) ? (int64_t)m.tips : 0;
    case TB_GETHOTITEM: return m.hot;
    case TB_SETHOTITEM: {
        int32_t old = m.hot;
        toolbar_set_hot(h, m, in_range ? i : -1, 0);
        return old;
    }
    case TB_PRESSBUTTON: return toolbar_set_state_bit(h, m, wp, TBSTATE_PRESSED, lp & 0xFFFF);
    case TB_CHECKBUTTON: return toolbar_set_state_bit(h, m, wp, TBSTATE_CHECKED, lp & 0xFFFF);
    case TB_HIDEBUTTON: return toolbar_set_state_bit(h, m, wp, TBSTATE_HIDDEN, lp & 0xFFFF);
    case TB_ENABLEBUTTON: return toolbar_set_state_bit(h, m, wp, TBSTATE_ENABLED, lp & 0xFFFF);
    case TB_ISBUTTONENABLED: case TB_ISBUTTONCHECKED: case TB_ISBUTTONPRESSED: case TB_ISBUTTONHIDDEN: {
        const TbItem *it = toolbar_by_command(m, wp);
        uint8_t bit = msg == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                      : msg == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                      : msg == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                                  : TBSTATE_HIDDEN;
        return it && (it->b.state & bit) ? 1 : 0;
    }
    case TB_GETSTATE: {
        const TbItem *it = toolbar_by_command(m, wp);
        return it ? it->b.state : -1;
    }
    case TB_SETSTATE: {
        TbItem *it = toolbar_by_command(m, wp);
        if (!it) return 0;
        it->b.state = (uint8_t)lp;
        toolbar_changed(h, m);
        return 1;
    }
    case TB_SETIMAGELIST: case TB_SETHOTIMAGELIST: case TB_SETDISABLEDIMAGELIST: case TB_SETPRESSEDIMAGELIST: {
        int slot = msg == TB_SETIMAGELIST ? 0 : msg == TB_SETHOTIMAGELIST ? 1 : msg == TB_SETDISABLEDIMAGELIST ? 2 : 3;
        int64_t old = comctl_swap_image_list(&m.lists[slot], lp);
        if (slot == 0 && m.lists[0]) qw_image_list_get_icon_size(m.lists[0], &m.bitmap_w, &m.bitmap_h);
        toolbar_changed(h, m);
        return old;
    }
    case TB_GETIMAGELIST: return m.lists[0];
    case TB_GETHOTIMAGELIST: return m.lists[1];
    case TB_GETDISABLEDIMAGELIST: return m.lists[2];
    case TB_GETPRESSEDIMAGELIST: return m.lists[3];
    case TB_SETDRAWTEXTFLAGS: {
        uint32_t old = m.draw_flags;
        m.draw_flags = (old & ~(uint32_t)wp) | ((uint32_t)lp & (uint32_t)wp);
        if (old != m.draw_flags) qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case TB_SETSTYLE:
        qw_set_window_long(h, GWL_STYLE, lp);
        toolbar_changed(h, m);
        return 0;
    case TB_GETSTYLE: return (uint32_t)qw_get_window_long(h, GWL_STYLE);
    case TB_GETTEXTROWS: return 1;
    case WM_SETFONT:
        m.font = (QwGdiObj)wp;
        toolbar_changed(h, m);
        return 0;
    case WM_GETFONT: return (int64_t)m.font;
    case WM_STYLECHANGED: case WM_SIZE: toolbar_changed(h, m); return 0;
    case WM_PAINT: toolbar_paint(h, m); return 0;
    case WM_LBUTTONDOWN: toolbar_press(h, m, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)); return 0;
    case WM_LBUTTONUP: toolbar_release(h, m, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)); return 0;
    case WM_CAPTURECHANGED:  // a press whose capture is taken (by a menu) ends without a click
        m.down = -1;
        return 0;
    case WM_MOUSEMOVE:
        if ((uint32_t)qw_get_window_long(h, GWL_STYLE) & TBSTYLE_FLAT) {
            int32_t at = toolbar_hit(h, m, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF));
            if (at >= 0 && toolbar_can_click(m.items[(size_t)at])) toolbar_set_hot(h, m, at, HICF_MOUSE);
        }
        return 0;
    case WM_KEYDOWN: toolbar_key(h, m, wp); return 0;
    case WM_GETDLGCODE: return 0;
    case WM_DESTROY:
        if (qw_is_window(m.tips)) qw_destroy_window(m.tips);
        m.tips = 0;
        return qw_def_window_proc(h, msg, wp, lp);
    default: return msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH ? recorded
                                                                                       : qw_def_window_proc(h, msg, wp, lp);
    }
}

void toolbar_reset() { toolbar_models.clear(); }
