// The caption bar of a docked window and the subclass of dockable windows (see dockcaption.h).
//
// Plan: dock_pane_proc handles the docking protocol for every window that has a node under
// property 14 and passes the rest to the procedure kept under property 81. The caption bar is a
// strip of the non-client area on the node's side (WM_NCCALCSIZE takes it), laid out by
// dock_caption_rect and dock_caption_buttons, which hit tests and painting share. The docker
// menu and commands are dockmenu.cpp's, the drag loop dockdrag.cpp's.
#include "ide/dockcaption.h"
#include "ide/idefonts.h"

#include <algorithm>
#include <cstring>

#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "controls/splittree.h"
#include "gui/dialogs/docking.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "ide/dockdrag.h"
#include "ide/dockhost.h"
#include "ide/dockmenu.h"
#include "ide/dpi.h"

const char16_t DOCK_PRODUCT_TITLE[] = u"Quorva Marlix-64";

namespace {


// The caption fonts: [vertical][bold]; the base font's face and height.
QwGdiObj caption_fonts[2][2];
// While set, WM_NCCALCSIZE reserves no caption (the caption rectangle's measure without it).
bool caption_measuring = false;
// Set while the floating caption rule sets a text, so that it is not applied twice.
bool caption_being_set = false;
// The gripper's pattern brush (rows 0x88, 0x00, 0x22, 0x00), made once.
QwGdiObj gripper_brush = 0;

QwWndProc dock_previous(QwHwnd h) { return reinterpret_cast<QwWndProc>(wprop_get(h, DOCK_PROP_PREVIOUS_PROC)); }

int64_t dock_call_previous(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = dock_previous(h);
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

bool dock_docked(QwHwnd h) { return is_child_window(h); }

bool dock_has_bar(QwHwnd h, const DockNode *node) { return dock_docked(h) && !(node->flags & DF_NO_CAPTION_BAR); }

QwPoint dock_point_of(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }

int32_t button_width() { return dpi_scale(qw_is_themed() ? 14 : 13); }
int32_t button_height() { return dpi_scale(qw_is_themed() ? 14 : 12); }

// The style's client rectangle in window coordinates, as the window's procedures leave it
// without the caption.
QwRect dock_client_without_caption(QwHwnd h) {
    QwWindow *w = qw_window(h);
    QwRect r{0, 0, 0, 0};
    if (!w) return r;
    QwRect ins = qw_nc_insets(w), extra = w->nc_extra;
    r = {ins.left - extra.left, ins.top - extra.top, qw_rect_width(w->rect) - (ins.right - extra.right),
         qw_rect_height(w->rect) - (ins.bottom - extra.bottom)};
    caption_measuring = true;
    qw_send(h, WM_NCCALCSIZE, 0, (int64_t)(intptr_t)&r);
    caption_measuring = false;
    return r;
}

// The pane state from the site (3063), kept in the node.
uint32_t dock_refresh_state(QwHwnd h, DockNode *node) {
    bool found = false;
    uint32_t state = dock_pane_state(h, &found);
    if (found) node->site_state = state;
    return node->site_state;
}

bool dock_focus_inside(QwHwnd h) {
    QwHwnd f = qw_get_focus();
    return f && (f == h || qw_is_child(h, f));
}

}  // namespace

QwGdiObj dock_pattern_brush(const uint8_t rows[8], QwColor fore, QwColor back) {
    // A packed 1-bit DIB of 8×8: header, two palette entries, eight rows padded to 4 bytes.
    uint8_t dib[40 + 8 + 32] = {};
    int32_t v;
    v = 40, memcpy(dib, &v, 4);
    v = 8, memcpy(dib + 4, &v, 4);
    v = 8, memcpy(dib + 8, &v, 4);
    uint16_t planes = 1, bits = 1;
    memcpy(dib + 12, &planes, 2);
    memcpy(dib + 14, &bits, 2);
    QwColor pal[2] = {back, fore};
    for (int i = 0; i < 2; i++) {
        dib[40 + i * 4] = (uint8_t)(pal[i] >> 16 & 0xFF);
        dib[40 + i * 4 + 1] = (uint8_t)(pal[i] >> 8 & 0xFF);
        dib[40 + i * 4 + 2] = (uint8_t)(pal[i] & 0xFF);
    }
    for (int y = 0; y < 8; y++) dib[48 + (7 - y) * 4] = rows[y];  // bottom-up
    return qw_create_dib_pattern_brush_pt(dib, 0);
}

// ---- Fonts ----

void dock_caption_fonts() {
    for (auto &pair : caption_fonts)
        for (QwGdiObj &f : pair)
            if (qw_get_object_type(f) == OBJ_FONT) qw_delete_object(f), f = 0;
    for (int vertical = 0; vertical < 2; vertical++)
        for (int bold = 0; bold < 2; bold++) {
            // From the IDE's caption font (its face and height).
            QwLogFont lf{};
            qw_get_object_font(ide_caption_font(), (int32_t)sizeof lf, &lf);
            lf.lfEscapement = lf.lfOrientation = vertical ? 900 : 0;
            lf.lfWeight = bold ? 700 : 400;
            caption_fonts[vertical][bold] = qw_create_font_indirect(&lf);
            qw_mark_process_object(caption_fonts[vertical][bold]);
        }
}

QwGdiObj dock_caption_font(bool vertical, bool bold) {
    // Made again when gone (the window layer's reset frees every drawing object).
    if (qw_get_object_type(caption_fonts[vertical][bold]) != OBJ_FONT) dock_caption_fonts();
    return caption_fonts[vertical][bold];
}

void dock_caption_init() {
    dock_caption_fonts();
    dock_hooks_install();
}

void dock_caption_done() {
    dock_hooks_remove();
    for (auto &pair : caption_fonts)
        for (QwGdiObj &f : pair)
            if (qw_get_object_type(f) == OBJ_FONT) qw_delete_object(f), f = 0;
    if (qw_get_object_type(gripper_brush) == OBJ_BRUSH) qw_delete_object(gripper_brush);
    gripper_brush = 0;
}

// ---- Layout ----

int32_t dock_caption_thickness(const DockNode *node) {
    if (node->flags & (DF_CAPTION_HIDDEN | DF_NO_CAPTION_BAR)) return 0;
    return node->caption_size < 0 ? qw_get_system_metrics(-node->caption_size) : node->caption_size;
}

QwRect dock_caption_rect(QwHwnd h, const DockNode *node) {
    QwRect c{0, 0, 0, 0};
    if (!node || !dock_has_bar(h, node)) return c;
    int32_t t = dock_caption_thickness(node);
    if (!t) return c;
    QwRect r0 = dock_client_without_caption(h);
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    c = r0;
    if (node->flags & DF_VERTICAL) {
        if (style & WS_HSCROLL) c.bottom += qw_get_system_metrics(SM_CYHSCROLL);
        if (node->flags & DF_FAR_SIDE) c.left = r0.right - t;
        else c.right = r0.left + t;
    } else {
        if (style & WS_VSCROLL) c.right += qw_get_system_metrics(SM_CXVSCROLL);
        if (node->flags & DF_FAR_SIDE) c.top = r0.bottom - t;
        else c.bottom = r0.top + t;
    }
    return c;
}

int64_t dock_caption_buttons(QwHwnd h, const DockNode *node, int64_t (*fn)(int kind, QwRect r, int64_t user),
                             int64_t user, QwRect *rest) {
    QwRect c = dock_caption_rect(h, node);
    if (rest) *rest = c;
    if (c.right <= c.left || c.bottom <= c.top) return 0;
    const int kinds[3] = {DOCK_BUTTON_CLOSE, DOCK_BUTTON_MAXIMIZE, DOCK_BUTTON_MINIMIZE};
    const uint32_t wanted[3] = {DF_CLOSE_BUTTON, DF_MAXIMIZE_BUTTON, DF_MINIMIZE_BUTTON};
    int32_t bw = button_width(), bh = button_height();
    bool vertical = node->flags & DF_VERTICAL;
    // The caption gives up 2 pixels at its top (vertical) or right end (horizontal).
    int32_t at = vertical ? c.top + 2 : c.right - 2;
    for (int i = 0; i < 3; i++) {
        if (!(node->flags & wanted[i])) continue;
        QwRect b;
        if (vertical) {
            b.left = c.left + (qw_rect_width(c) - bw) / 2, b.right = b.left + bw;
            b.top = at, b.bottom = at + bh;
            at = b.bottom + 2;
        } else {
            b.top = c.top + (qw_rect_height(c) - bh) / 2, b.bottom = b.top + bh;
            b.right = at, b.left = at - bw;
            at = b.left - 2;
        }
        if (int64_t v = fn(kinds[i], b, user)) return v;
    }
    if (rest) {
        if (vertical) rest->top = at;
        else rest->right = at;
    }
    return 0;
}

int64_t dock_caption_hit(QwHwnd h, const DockNode *node, QwPoint screen) {
    if (!node || !dock_has_bar(h, node)) return 0;
    QwRect wr;
    qw_get_window_rect(h, &wr);
    QwPoint p{screen.x - wr.left, screen.y - wr.top};
    QwRect c = dock_caption_rect(h, node);
    if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return 0;
    int64_t packed = ((int64_t)(uint32_t)p.y << 32) | (uint32_t)p.x;
    int64_t kind = dock_caption_buttons(
        h, node,
        [](int kind, QwRect r, int64_t user) -> int64_t {
            int32_t x = (int32_t)(uint32_t)user, y = (int32_t)(user >> 32);
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? kind : 0;
        },
        packed);
    switch (kind) {
    case DOCK_BUTTON_MINIMIZE: return HTMINBUTTON;
    case DOCK_BUTTON_MAXIMIZE: return HTMAXBUTTON;
    case DOCK_BUTTON_CLOSE: return HTCLOSE;
    default: return HTCAPTION;
    }
}

// ---- Buttons and glyphs ----

// Whether the pane is minimised or maximised in its site: the bits' roles depend on which pane
// of its split it is.
static bool dock_pane_minimised(uint32_t state) {
    return state & SPLIT_SECOND_PANE ? (state & SPLIT_PIN_FAR) != 0 : (state & SPLIT_PIN_NEAR) != 0;
}
static bool dock_pane_maximised(uint32_t state) {
    return state & SPLIT_SECOND_PANE ? (state & SPLIT_PIN_NEAR) != 0 : (state & SPLIT_PIN_FAR) != 0;
}

int dock_button_shown(int kind, uint32_t state) {
    if (kind == DOCK_BUTTON_MAXIMIZE && dock_pane_maximised(state)) return DOCK_BUTTON_RESTORE;
    if (kind == DOCK_BUTTON_MINIMIZE && dock_pane_minimised(state)) return DOCK_BUTTON_RESTORE;
    return kind;
}

int dock_glyph_index(int kind, uint32_t state) {
    return kind - 1 + (state & SPLIT_SECOND_PANE ? 0 : 4) + (state & 0x1 ? 8 : 0);
}

namespace {
QwGdiObj dock_strip = 0;  // the glyph strip as loaded last (in the system colours of then)
bool dock_strip_themed = false;
}  // namespace

void dock_glyph_strip_reload() {
    if (dock_strip && qw_get_object_type(dock_strip) == OBJ_BITMAP) qw_delete_object(dock_strip);
    dock_strip = 0;
}

QwGdiObj dock_glyph_strip() {
    QwGdiObj &strip = dock_strip;
    bool &themed = dock_strip_themed;
    if (strip && themed == qw_is_themed() && qw_get_object_type(strip) == OBJ_BITMAP) return strip;
    if (qw_get_object_type(strip) == OBJ_BITMAP) qw_delete_object(strip);
    strip = 0;
    themed = qw_is_themed();
    const char16_t *name = themed ? u"BM_SYSCTLTHEME" : u"BM_SYSCTL";
    QwGlobal dib = res_load_image(RES_PROGRAM, name, 1, false);
    if (!dib) dib = res_load_image(RES_LIBRARY, name, 1, false);
    if (dib) {
        strip = dib_colour_bitmap(dib);
        qw_global_free(dib);
    }
    if (strip) qw_mark_process_object(strip);
    return strip;
}

struct ButtonPaint {
    QwHdc dc;
    uint32_t state;
    QwPoint cursor;  // window coordinates
    bool pressed;
};

static void dock_draw_button(const ButtonPaint *p, int kind, QwRect r) {
    bool over = p->cursor.x >= r.left && p->cursor.x < r.right && p->cursor.y >= r.top && p->cursor.y < r.bottom;
    int shown = dock_button_shown(kind, p->state);
    int glyph = dock_glyph_index(shown, p->state);
    qw_fill_rect(p->dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
    QwGdiObj strip = dock_glyph_strip();
    if (!strip) return;
    QwHdc mem = qw_create_compatible_dc(p->dc);
    QwGdiObj old = qw_select_object(mem, strip);
    if (qw_is_themed()) {
        if (over) {
            QwRect edge = r;
            qw_draw_edge(p->dc, &edge, p->pressed ? 0x000A : 0x0005, 0x000F);
        }
        qw_transparent_blt(p->dc, r.left, r.top, qw_rect_width(r), qw_rect_height(r), mem, glyph * 14, 0, 14, 14,
                           QW_RGB(255, 0, 0));
    } else {
        int row = over && p->pressed ? 0 : 1;
        qw_stretch_blt(p->dc, r.left, r.top, qw_rect_width(r), qw_rect_height(r), mem, glyph * 13, row * 12, 13, 12,
                       SRCCOPY);
    }
    qw_select_object(mem, old);
    qw_delete_dc(mem);
}

// ---- Text ----

std::u16string dock_caption_fit(QwHdc dc, const std::u16string &text, int32_t width) {
    QwSize s{0, 0};
    qw_get_text_extent_point32(dc, text.data(), (int32_t)text.size(), &s);
    if (s.cx <= width) return text;
    for (size_t n = text.size(); n-- > 1;) {
        std::u16string t = text.substr(0, n) + u"...";
        qw_get_text_extent_point32(dc, t.data(), (int32_t)t.size(), &s);
        if (s.cx <= width) return t;
    }
    return u"";
}

// ---- Painting ----

static void dock_gripper(QwHdc dc, QwRect area, bool vertical) {
    int32_t length = vertical ? qw_rect_height(area) : qw_rect_width(area);
    int32_t across = vertical ? qw_rect_width(area) : qw_rect_height(area);
    if (length <= 20 || across <= 0) return;
    int32_t start = (vertical ? area.top : area.left) + 10, end = (vertical ? area.bottom : area.right) - 10;
    if (qw_is_themed()) {
        int32_t t = dpi_scale(5), o = (vertical ? area.left : area.top) + (across - t) / 2;
        if (qw_get_object_type(gripper_brush) != OBJ_BRUSH) {
            const uint8_t rows[8] = {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00};
            gripper_brush = dock_pattern_brush(rows, qw_get_sys_color(COLOR_BTNFACE), qw_get_sys_color(COLOR_BTNSHADOW));
            qw_mark_process_object(gripper_brush);
        }
        QwRect s = vertical ? QwRect{o, start, o + t, end} : QwRect{start, o, end, o + t};
        qw_set_brush_org_ex(dc, s.left, s.top, nullptr);
        qw_fill_rect(dc, &s, gripper_brush);
        return;
    }
    int32_t band = dpi_scale(8), o = (vertical ? area.left : area.top) + (across - band) / 2;
    const struct {
        int32_t offset;
        int32_t colour;
    } lines[4] = {{0, COLOR_BTNHIGHLIGHT}, {1, COLOR_BTNSHADOW}, {5, COLOR_BTNHIGHLIGHT}, {6, COLOR_BTNSHADOW}};
    for (const auto &l : lines) {
        QwRect s = vertical ? QwRect{o + l.offset, start, o + l.offset + 1, end}
                            : QwRect{start, o + l.offset, end, o + l.offset + 1};
        qw_fill_rect(dc, &s, qw_get_sys_color_brush(l.colour));
    }
}

static void dock_caption_paint(QwHwnd h, DockNode *node) {
    if (!dock_has_bar(h, node)) return;
    QwRect c = dock_caption_rect(h, node);
    bool vertical = node->flags & DF_VERTICAL, title = node->flags & DF_TITLE_STYLE;
    bool active = dock_focus_inside(h);
    QwHdc dc = qw_get_window_dc(h);
    if (!dc) return;
    if (c.right > c.left && c.bottom > c.top) {
        qw_fill_rect(dc, &c,
                     qw_get_sys_color_brush(title ? (active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION) : COLOR_BTNFACE));
        int32_t in = node->flags & DF_CLIENT_EDGE ? 3 : 1;
        if (title) {
            QwRect line = vertical ? QwRect{c.right - in, c.top, c.right - in + 1, c.bottom}
                                   : QwRect{c.left, c.bottom - in, c.right, c.bottom - in + 1};
            qw_fill_rect(dc, &line, qw_get_sys_color_brush(COLOR_BTNFACE));
        }
        QwRect area = c;
        if (!title && !(node->flags & (DF_CAPTION_HIDDEN | DF_NO_EDGE_LINE))) {
            // The edge line: shadow then highlight, along the left (vertical) or top edge.
            for (int32_t colour : {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}) {
                QwRect line = vertical ? QwRect{area.left, area.top, area.left + 1, area.bottom}
                                       : QwRect{area.left, area.top, area.right, area.top + 1};
                qw_fill_rect(dc, &line, qw_get_sys_color_brush(colour));
                if (vertical) area.left++;
                else area.top++;
            }
        }
        uint32_t state = dock_refresh_state(h, node);
        QwPoint cursor{0, 0};
        qw_get_cursor_pos(&cursor);
        QwRect wr;
        qw_get_window_rect(h, &wr);
        ButtonPaint bp{dc, state, {cursor.x - wr.left, cursor.y - wr.top}, (qw_get_key_state(VK_LBUTTON) & 0x8000) != 0};
        QwRect rest;
        dock_caption_buttons(
            h, node,
            [](int kind, QwRect r, int64_t user) -> int64_t {
                dock_draw_button(reinterpret_cast<const ButtonPaint *>(user), kind, r);
                return 0;
            },
            (int64_t)(intptr_t)&bp, &rest);
        if (vertical) area.top = rest.top;
        else area.right = rest.right;
        char16_t buf[256];
        int n = qw_get_window_text(h, buf, 256);
        int32_t extent = 0;
        if (n > 0) {
            QwGdiObj font = (QwGdiObj)qw_send(h, DOCK_MSG_CAPTION_FONT, node->flags, active);
            if (!font) font = dock_caption_font(vertical, active);
            QwGdiObj old = qw_select_object(dc, font);
            int32_t room = (vertical ? qw_rect_height(area) : qw_rect_width(area)) - 20;
            std::u16string shown = room > 0 ? dock_caption_fit(dc, std::u16string(buf, n), room) : u"";
            if (!shown.empty()) {
                QwSize s{0, 0};
                qw_get_text_extent_point32(dc, shown.data(), (int32_t)shown.size(), &s);
                qw_set_text_color(dc, qw_get_sys_color(title ? COLOR_CAPTIONTEXT : COLOR_BTNTEXT));
                int32_t old_mode = qw_set_bk_mode(dc, TRANSPARENT);
                if (vertical) {
                    qw_text_out(dc, area.left + (qw_rect_width(area) - s.cy) / 2, area.bottom - 10, shown.data(),
                                (int32_t)shown.size());
                    extent = s.cx + 14;
                } else {
                    qw_text_out(dc, area.left + 10, area.top + (qw_rect_height(area) - s.cy) / 2, shown.data(),
                                (int32_t)shown.size());
                    extent = s.cx + 10;
                }
                qw_set_bk_mode(dc, old_mode);
            }
            qw_select_object(dc, old);
        }
        if (vertical) area.bottom -= extent;
        else area.left += extent;
        if (!title) dock_gripper(dc, area, vertical);
    }
    if (node->flags & DF_CLIENT_EDGE) {
        // The corner between the scroll bars in the face; round the client area a sunken edge
        // one pixel wide, one pixel out, and inside it the frame's dark top and left.
        QwNcLayout nc = qw_nc_layout(h);
        if (nc.corner.right > nc.corner.left && nc.corner.bottom > nc.corner.top)
            qw_fill_rect(dc, &nc.corner, qw_get_sys_color_brush(COLOR_BTNFACE));
        QwRect full{0, 0, 0, 0};
        qw_get_client_rect(h, &full);
        QwPoint o = qw_client_origin(h);
        QwRect in{o.x, o.y, o.x + full.right, o.y + full.bottom};
        if (in.right > in.left && in.bottom > in.top) {
            QwRect edge{in.left - 2, in.top - 2, in.right + 2, in.bottom + 2};
            qw_draw_edge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
            QwRect l{in.left - 1, in.top - 1, in.left, in.bottom}, t{in.left - 1, in.top - 1, in.right, in.top};
            QwRect r{in.right, in.top - 1, in.right + 1, in.bottom + 1}, b{in.left - 1, in.bottom, in.right + 1, in.bottom + 1};
            qw_fill_rect(dc, &l, qw_get_sys_color_brush(COLOR_WINDOWFRAME));
            qw_fill_rect(dc, &t, qw_get_sys_color_brush(COLOR_WINDOWFRAME));
            qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
            qw_fill_rect(dc, &b, qw_get_sys_color_brush(COLOR_BTNFACE));
        }
    }
    qw_release_dc(h, dc);
}

// ---- Tooltips ----

std::u16string dock_tooltip_text(QwHwnd h, int kind) {
    DockNode *node = dock_node_of(h);
    uint32_t state = node ? node->site_state : 0;
    std::u16string text;
    switch (dock_button_shown(kind, state)) {
    case DOCK_BUTTON_MINIMIZE: text = u"Minimize"; break;
    case DOCK_BUTTON_MAXIMIZE: text = u"Maximize"; break;
    case DOCK_BUTTON_CLOSE: text = u"Close"; break;
    default: text = u"Restore"; break;
    }
    text += u' ';
    char16_t name[80] = {};
    int32_t room = 79 - (int32_t)text.size();
    qw_send(h, DOCK_MSG_NAME, (uint64_t)room, (int64_t)(intptr_t)name);
    return text + name;
}

// The caption's tooltip window (property 56) goes.
static void dock_tips_forget(QwHwnd h) {
    QwHwnd tip = (QwHwnd)wprop_get(h, DOCK_PROP_TOOLTIP);
    if (tip && qw_is_window(tip)) qw_destroy_window(tip);
    wprop_remove(h, DOCK_PROP_TOOLTIP);
}

// One tool per caption button (client coordinates, the text asked for when shown): the rectangle
// brought up to date, the tool added unless the caption is hidden (then it has none).
static void dock_tips_register(QwHwnd h, const DockNode *node) {
    QwHwnd tip = (QwHwnd)wprop_get(h, DOCK_PROP_TOOLTIP);
    if (!tip || !qw_is_window(tip)) return;
    if (node->flags & DF_CAPTION_HIDDEN) {
        for (uint64_t kind = DOCK_BUTTON_MINIMIZE; kind <= DOCK_BUTTON_CLOSE; kind++) {
            QwToolInfo ti{sizeof(QwToolInfo), TTF_SUBCLASS, h, kind, {0, 0, 0, 0}, 0, nullptr, 0};
            qw_send(tip, TTM_DELTOOLW, 0, (int64_t)(intptr_t)&ti);
        }
        return;
    }
    struct Walk {
        QwHwnd window, tip;
    } walk{h, tip};
    dock_caption_buttons(
        h, node,
        [](int kind, QwRect r, int64_t user) -> int64_t {
            const Walk *w = reinterpret_cast<const Walk *>(user);
            QwPoint o = qw_client_origin(w->window);
            QwToolInfo ti{sizeof(QwToolInfo), TTF_SUBCLASS, w->window, (uint64_t)kind,
                          {r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}, 0, LPSTR_TEXTCALLBACKW, 0};
            qw_send(w->tip, TTM_NEWTOOLRECTW, 0, (int64_t)(intptr_t)&ti);
            qw_send(w->tip, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&ti);
            return 0;
        },
        (int64_t)(intptr_t)&walk);
}

// A new tooltip window owned by the window, replacing the one it had.
static void dock_tips_make(QwHwnd h, const DockNode *node) {
    dock_tips_forget(h);
    QwHwnd tip = qw_create_window(0, u"tooltips_class32", u"", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, h, 0, 0);
    if (!tip) return;
    wprop_set(h, DOCK_PROP_TOOLTIP, tip);
    dock_tips_register(h, node);
}

std::vector<DockTip> dock_caption_tips(QwHwnd h) {
    std::vector<DockTip> out;
    QwHwnd tip = (QwHwnd)wprop_get(h, DOCK_PROP_TOOLTIP);
    if (!tip || !qw_is_window(tip)) return out;
    int64_t n = qw_send(tip, TTM_GETTOOLCOUNT, 0, 0);
    for (int64_t i = 0; i < n; i++) {
        QwToolInfo ti{sizeof(QwToolInfo), 0, 0, 0, {0, 0, 0, 0}, 0, nullptr, 0};
        if (qw_send(tip, TTM_ENUMTOOLSW, (uint64_t)i, (int64_t)(intptr_t)&ti)) out.push_back({ti.hwnd, (int)ti.id, ti.rect});
    }
    return out;
}

// ---- Size limits ----

struct DockLimit {
    uint32_t flags;
    int32_t cx, cy;
};

void dock_report_limits(QwHwnd h, const DockNode *node) {
    QwHwnd site = dock_docked(h) ? qw_get_parent(h) : 0;
    if (!site) return;
    QwRect wr, cr;
    qw_get_window_rect(h, &wr);
    qw_get_client_rect(h, &cr);
    int32_t ncx = qw_rect_width(wr) - cr.right, ncy = qw_rect_height(wr) - cr.bottom;
    bool vertical = node->flags & DF_VERTICAL;
    for (uint32_t msg : {DOCK_MSG_MIN_SIZE, DOCK_MSG_MAX_SIZE}) {
        DockLimit l{node->flags, 0, 0};
        if (!qw_send(h, msg, 0, (int64_t)(intptr_t)&l)) continue;
        l.cx += ncx, l.cy += ncy;
        if (msg == DOCK_MSG_MIN_SIZE && (node->flags & DF_CLIENT_EDGE)) l.cx -= 4, l.cy -= 4;
        qw_send(site, msg == DOCK_MSG_MIN_SIZE ? SPLIT_MSG_PANE_MIN : SPLIT_MSG_PANE_MAX, (uint64_t)h,
                vertical ? l.cx : l.cy);
    }
}

void dock_caption_set_shown(QwHwnd h, DockNode *node, bool shown) {
    if (shown) node->flags &= ~DF_CAPTION_HIDDEN;
    else node->flags |= DF_CAPTION_HIDDEN;
    if (dock_docked(h)) dock_report_limits(h, node);
    qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    dock_tips_register(h, node);
}

// ---- The subclass ----

// The floating caption rule's text.
static std::u16string dock_floating_caption(const char16_t *text) {
    std::u16string t(text);
    if ((int)t.size() < DOCK_CAPTION_KEEP) return t;
    return t.substr(0, DOCK_CAPTION_KEEP) + u" - " + DOCK_PRODUCT_TITLE;
}

// Whether a window between from (inclusive) and h (exclusive) has a node of its own.
static bool dock_nearer_node(QwHwnd from, QwHwnd h) {
    for (QwHwnd w = from; w && w != h; w = qw_get_parent(w))
        if (dock_node_of(w)) return true;
    return false;
}

static void dock_open_menu_at_cursor(QwHwnd h, DockNode *node) {
    int32_t token = -1;
    QwPoint at{0, 0};
    qw_get_cursor_pos(&at);
    qw_send(h, DOCK_MSG_DRAG_TOKEN, (uint64_t)(intptr_t)&token, ((int64_t)(uint16_t)at.y << 16) | (uint16_t)at.x);
    DockMenuRequest q{0, node->flags, token};
    qw_send(h, DOCK_MSG_OPEN_MENU, 0, (int64_t)(intptr_t)&q);
}

// The press on the caption (hit code 2): the drag, when the window may be dragged.
static int64_t dock_caption_press(QwHwnd h, DockNode *node, uint64_t wp, int64_t lp) {
    uint32_t state = dock_refresh_state(h, node);
    bool docked = dock_docked(h);
    bool zoomed = docked ? (dock_pane_minimised(state) || dock_pane_maximised(state)) : (qw_is_iconic(h) || qw_is_zoomed(h));
    if (zoomed || !(node->flags & DF_DOCKABLE)) return dock_call_previous(h, WM_NCLBUTTONDOWN, wp, lp);
    node->drag_token = -1;
    qw_send(h, DOCK_MSG_DRAG_TOKEN, (uint64_t)(intptr_t)&node->drag_token, lp);
    if (node->drag_token == -1) return docked ? 0 : dock_call_previous(h, WM_NCLBUTTONDOWN, wp, lp);
    bool ran = qw_send(h, DOCK_MSG_DRAG_START, (uint64_t)(int64_t)node->drag_token, lp) != 0;
    if (ran || (docked && !(node->flags & DF_MDI_CHILD))) return 0;
    return qw_is_window(h) ? dock_call_previous(h, WM_NCLBUTTONDOWN, wp, lp) : 0;
}

static void dock_remove_subclass(QwHwnd h) {
    QwWndProc previous = dock_previous(h);
    if (previous && qw_get_window_long(h, GWL_WNDPROC) == reinterpret_cast<int64_t>(&dock_pane_proc))
        qw_set_window_long(h, GWL_WNDPROC, reinterpret_cast<int64_t>(previous));
    dock_tips_forget(h);
    dock_remove_temporary(h);
    wprop_remove(h, DOCK_PROP_NODE);
}

int64_t dock_pane_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    DockNode *node = dock_node_of(h);
    if (!node) return dock_call_previous(h, msg, wp, lp);
    switch (msg) {
    case WM_DESTROY: {
        if (*node->window_slot == h) *node->window_slot = 0;
        if (node->own_window == h) node->own_window = 0;
        QwHwnd parent = dock_docked(h) ? qw_get_parent(h) : 0;
        if (parent && split_host_of(parent)) qw_send(parent, SPLIT_MSG_REMOVE_PANE, 0, (int64_t)h);
        if (parent) qw_send(parent, DOCK_MSG_RELAYOUT_CLIENT, 0, 0);
        dock_tips_forget(h);
        QwWndProc previous = dock_previous(h);
        qw_send(h, DOCK_MSG_UNREGISTER, 0, 0);
        return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_MOVE: dock_save_placement(h, node); break;
    case WM_SIZE:
    case DOCK_MSG_RELAYOUT_CLIENT: {
        if (msg == WM_SIZE) dock_save_placement(h, node);
        int64_t v = dock_call_previous(h, msg, wp, lp);
        if (msg == WM_SIZE) dock_tips_register(h, node);
        // The client child covers the whole client area.
        if (node->client && qw_is_window(node->client)) {
            QwRect r;
            qw_get_client_rect(h, &r);
            qw_move_window(node->client, 0, 0, r.right, r.bottom, true);
        }
        return v;
    }
    case WM_SETTEXT: {
        const char16_t *text = lp ? (const char16_t *)(intptr_t)lp : u"";
        bool docked = dock_docked(h);
        std::u16string wanted = text;
        bool rule = !docked && !(node->flags & DF_KEEP_CAPTION) && *text && !caption_being_set;
        if (rule) wanted = dock_floating_caption(text);
        char16_t now[512];
        int n = qw_get_window_text(h, now, 512);
        if (std::u16string(now, n) == wanted) return 0;
        if (rule) {
            caption_being_set = true;
            dock_call_previous(h, msg, wp, (int64_t)(intptr_t)wanted.c_str());
            caption_being_set = false;
            return 0;
        }
        int64_t v = dock_call_previous(h, msg, wp, lp);
        if (docked) qw_nc_invalidate(h);
        return v;
    }
    case WM_MOUSEACTIVATE: dock_focus_notice(qw_get_focus(), h); break;
    case WM_CONTEXTMENU: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        if (v) return v;
        if (!dock_nearer_node((QwHwnd)wp, h)) dock_open_menu_at_cursor(h, node);
        return 0;
    }
    case DOCK_MSG_CONTEXT:
    case DOCK_MSG_CONTEXT_2:
        if (!dock_nearer_node((QwHwnd)wp, h)) dock_open_menu_at_cursor(h, node);
        return 0;
    case WM_NCCALCSIZE: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        if (caption_measuring || !lp || !dock_docked(h)) return v;
        QwRect *r = (QwRect *)(intptr_t)lp;
        int32_t t = dock_caption_thickness(node);
        switch (node->flags & (DF_VERTICAL | DF_FAR_SIDE)) {
        case 0: r->top += t; break;
        case DF_VERTICAL: r->left += t; break;
        case DF_FAR_SIDE: r->bottom -= t; break;
        default: r->right -= t; break;
        }
        if (node->flags & DF_CLIENT_EDGE) r->left += 2, r->top += 2, r->right -= 2, r->bottom -= 2;
        return v;
    }
    case WM_NCHITTEST:
        if (int64_t code = dock_caption_hit(h, node, dock_point_of(lp))) return code;
        break;
    case WM_NCPAINT:
    case DOCK_MSG_REPAINT: {
        int64_t v = msg == WM_NCPAINT ? dock_call_previous(h, msg, wp, lp) : 0;
        dock_caption_paint(h, node);
        return v;
    }
    case WM_NCMOUSEMOVE:
    case DOCK_MSG_HOT:
    case SPLIT_NOTE_PINS:
        if (dock_docked(h) && !(node->flags & DF_CAPTION_HIDDEN)) dock_caption_paint(h, node);
        if (msg == SPLIT_NOTE_PINS) return 1;
        break;
    case WM_NCLBUTTONDOWN:
        if ((wp == (uint64_t)HTMINBUTTON || wp == (uint64_t)HTMAXBUTTON || wp == (uint64_t)HTCLOSE) &&
            dock_has_bar(h, node)) {
            dock_caption_paint(h, node);
            return 0;
        }
        if (wp == (uint64_t)HTCAPTION) return dock_caption_press(h, node, wp, lp);
        break;
    case WM_NCLBUTTONUP:
        if (dock_has_bar(h, node)) {
            dock_caption_paint(h, node);
            uint32_t state = dock_refresh_state(h, node);
            if (wp == (uint64_t)HTMINBUTTON)
                qw_send(h, WM_SYSCOMMAND, dock_pane_minimised(state) ? SC_RESTORE : SC_MINIMIZE, 0);
            else if (wp == (uint64_t)HTMAXBUTTON)
                qw_send(h, WM_SYSCOMMAND, dock_pane_maximised(state) ? SC_RESTORE : SC_MAXIMIZE, 0);
            else if (wp == (uint64_t)HTCLOSE) {
                // The keys go on to the window it is docked in, as a minimised pane's do.
                if (dock_docked(h) && dock_focus_inside(h)) qw_set_focus(qw_get_parent(h));
                qw_send(h, WM_CLOSE, 0, 0);
            }
            else break;
            return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK:
        if (wp == (uint64_t)HTCAPTION && dock_has_bar(h, node)) {
            uint32_t state = dock_refresh_state(h, node);
            if (qw_is_iconic(h)) break;
            qw_send(h, WM_SYSCOMMAND, state & SPLIT_PINS ? SC_RESTORE : SC_MAXIMIZE, 0);
            return 0;
        }
        break;
    case WM_NCRBUTTONDOWN: dock_open_menu_at_cursor(h, node); return 0;
    case WM_COMMAND:
        if (dock_menu_command(h, node, (uint32_t)(wp & 0xFFFF), true)) return 0;
        break;
    case WM_SYSCOMMAND:
        if (dock_menu_command(h, node, (uint32_t)(wp & 0xFFF0), false)) {
            qw_send(h, DOCK_MSG_SYSCOMMAND_DONE, wp & 0xFFF0, 0);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        if (dock_menu_prepare(h, (QwMenu)wp, (lp >> 16) & 1)) return 0;
        break;
    case DOCK_MSG_APPEND_ITEMS: return dock_menu_append(h, node, (QwMenu)wp);
    case DOCK_MSG_REMOVE_ITEMS: dock_menu_remove((QwMenu)wp, (int)lp); return 0;
    case WM_LBUTTONDOWN:
        if (node->flags & DF_CAPTION_HIDDEN) {
            QwPoint p = dock_point_of(lp);
            qw_client_to_screen(h, &p);
            int64_t at = ((int64_t)(uint16_t)p.y << 16) | (uint16_t)p.x;
            node->drag_token = -1;
            qw_send(h, DOCK_MSG_DRAG_TOKEN, (uint64_t)(intptr_t)&node->drag_token, at);
            if (node->drag_token != -1 && (node->flags & DF_DOCKABLE) &&
                qw_send(h, DOCK_MSG_DRAG_START, (uint64_t)(int64_t)node->drag_token, at))
                return 0;
        }
        break;
    case DOCK_MSG_MENU: node->menu = (QwMenu)wp; break;
    case DOCK_MSG_CAPTION_ADD: {
        bool docked = dock_docked(h);
        if (docked && lp) {
            QwRect *r = (QwRect *)(intptr_t)lp;
            int32_t t = dock_caption_thickness(node);
            if (node->flags & DF_VERTICAL) r->right += t;
            else r->bottom += t;
        }
        return docked;
    }
    case DOCK_MSG_IS_DOCKED: return dock_docked(h);
    case SPLIT_NOTE_CHANGED: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        uint32_t state = dock_refresh_state(h, node);
        node->flags = (node->flags & ~DF_VERTICAL) | (state & 0x1 ? DF_VERTICAL : 0);
        qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        dock_report_limits(h, node);
        return v;
    }
    case DOCK_MSG_DROP: return dock_drop(h, node, (QwHwnd)wp, (DockRequest *)(intptr_t)lp);
    case DOCK_MSG_MOVED: {
        const QwRect *r = (const QwRect *)(intptr_t)lp;
        if (!r) return 0;
        if (node->flags & DF_MDI_CHILD) {
            QwHwnd parent = qw_get_parent(h);
            QwPoint a{r->left, r->top}, b{r->right, r->bottom};
            qw_screen_to_client(parent, &a);
            qw_screen_to_client(parent, &b);
            qw_move_window(h, a.x, a.y, b.x - a.x, b.y - a.y, true);
        } else if (!dock_docked(h)) {
            qw_move_window(h, r->left, r->top, r->right - r->left, r->bottom - r->top, true);
        }
        break;
    }
    case DOCK_MSG_SHOWN: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        uint32_t ex = (uint32_t)qw_get_window_long(h, GWL_EXSTYLE);
        if (dock_docked(h) && (ex & WS_EX_CLIENTEDGE)) {
            qw_set_window_long(h, GWL_EXSTYLE, ex & ~WS_EX_CLIENTEDGE);
            node->flags |= DF_CLIENT_EDGE;
        }
        if (QwMenu sys = qw_get_system_menu(h, false)) dock_menu_append(h, node, sys);
        dock_report_limits(h, node);
        dock_tips_make(h, node);
        return v;
    }
    case WM_NOTIFY: {
        QwNmTtDispInfo *d = (QwNmTtDispInfo *)(intptr_t)lp;
        if (d && d->hdr.code == TTN_GETDISPINFOW && d->hdr.from == (QwHwnd)wprop_get(h, DOCK_PROP_TOOLTIP)) {
            std::u16string t = dock_tooltip_text(h, (int)d->hdr.id);
            size_t n = std::min(t.size(), (size_t)QW_TT_TEXT_BUFFER - 1);
            memcpy(d->buffer, t.data(), n * sizeof(char16_t));
            d->buffer[n] = 0;
            d->text = d->buffer;
            return 0;
        }
        break;
    }
    case SPLIT_MSG_IDENTITY: return (int64_t)node->dock_id;
    case DOCK_MSG_SAVE_STATE:
    case DOCK_MSG_SAVE_PLACEMENT: {
        dock_save_placement(h, node);
        if (msg == DOCK_MSG_SAVE_STATE) dock_save_flags(node);
        int64_t v = dock_call_previous(h, msg, wp, lp);
        return msg == DOCK_MSG_SAVE_PLACEMENT ? 1 : v;
    }
    case DOCK_MSG_STORE_FLAGS:
    case DOCK_MSG_STORE_FLAGS_2: {
        // The flags in wParam for the dock id in lParam (0 the session form's own), keeping the
        // record's bit 0x10000000.
        Word index = dock_placement_object(0);
        int32_t key = (int32_t)lp;
        PlacementRecord saved;
        int32_t keep = index && placement_find(index, key, &saved) && saved.dock_flags != -1 ? saved.dock_flags & 0x10000000 : 0;
        if (index) placement_set_flags(index, key, (int32_t)(((uint32_t)wp & ~0x10000000u) | (uint32_t)keep));
        break;
    }
    case DOCK_MSG_ACTIVATION: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        // Activated and floating: its own menu on its own bar, as a host does.
        if (wp && !dock_docked(h) && node->menu) qw_send(h, DOCK_MSG_INSTALL_MENU, 0, (int64_t)node->menu);
        qw_post(h, DOCK_MSG_REPAINT, 0, 0);
        return v;
    }
    case DOCK_MSG_INSTALL_MENU: {
        if (dock_call_previous(h, msg, wp, lp) || dock_docked(h)) return 1;
        if (qw_get_menu(h) != (QwMenu)lp) {
            qw_set_menu(h, (QwMenu)lp);
            qw_draw_menu_bar(h);
        }
        return 1;
    }
    case DOCK_MSG_MENU_OWNER:
        if ((QwMenu)wp == node->menu && lp) *(QwHwnd *)(intptr_t)lp = h;
        break;
    case DOCK_MSG_PANE_SIZE: {
        QwHwnd parent = dock_docked(h) ? qw_get_parent(h) : 0;
        return parent ? qw_send(parent, SPLIT_MSG_PANE_SIZE, (uint64_t)h, lp) : 0;
    }
    case DOCK_MSG_PARENT: return (int64_t)qw_get_parent(h);
    case DOCK_MSG_RECREATE: {
        QwHwnd parent = qw_get_parent(h);
        QwRect wr;
        qw_get_window_rect(h, &wr);
        QwPoint a{wr.left, wr.top};
        if (dock_docked(h)) qw_screen_to_client(parent, &a);
        DockCreate c{};
        c.left = a.x, c.top = a.y, c.width = qw_rect_width(wr), c.height = qw_rect_height(wr);
        c.parent = dock_docked(h) ? parent : 0;
        c.style = (uint32_t)qw_get_window_long(h, GWL_STYLE) & ~(WS_MINIMIZE | WS_VISIBLE);
        c.drag_token = node->drag_token;
        c.menu = node->menu;
        QwHwnd made = dock_create_window(h, node, &c);
        if (!made || made == DOCK_REFUSED) return 0;
        if (c.parent && split_host_of(c.parent)) qw_send(c.parent, SPLIT_MSG_REPLACE, (uint64_t)h, (int64_t)made);
        dock_attach(made, node);
        DockRequest r{0, wr.left, wr.top, wr.right, wr.bottom, 0};
        dock_show_window(made, node, &r);
        *node->window_slot = made;
        if (node->window_slot != &node->own_window) node->own_window = made;
        qw_destroy_window(h);
        return (int64_t)made;
    }
    case DOCK_MSG_MIN_SIZE: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        if (!v && lp) {
            DockLimit *l = (DockLimit *)(intptr_t)lp;
            l->cx = l->cy = 0;
            return 1;
        }
        return v;
    }
    case DOCK_MSG_RESTORE_FOCUS:
    case DOCK_MSG_RESTORE_AND_FOCUS: {
        uint32_t state = dock_refresh_state(h, node);
        if (dock_docked(h) && (state & SPLIT_PINS) && !(node->flags & DF_MDI_CHILD))
            dock_pane_command(h, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_RESTORE);
        else if ((node->flags & DF_MDI_CHILD) && qw_is_iconic(h))
            qw_send(qw_get_parent(h), WM_MDIRESTORE, (uint64_t)h, 0);
        else if (dock_docked(h) && qw_is_iconic(h))
            qw_show_window(h, SW_RESTORE);  // minimised in its place (an emptied editor frame)
        if (msg == DOCK_MSG_RESTORE_AND_FOCUS && qw_window_thread(h) == qw_thread_id()) qw_set_focus(h);
        break;
    }
    case DOCK_MSG_OPEN_MENU: {
        if (node->flags & DF_NO_MENU) return 0;
        if (dock_call_previous(h, msg, wp, lp) == -1) return 0;
        return dock_menu_open(h, node, (const DockMenuRequest *)(intptr_t)lp);
    }
    case DOCK_MSG_DRAG_START: {
        dock_call_previous(h, msg, wp, lp);
        QwPoint at = dock_point_of(lp);
        if (qw_drag_detect(h, at)) {
            dock_drag_loop(h, node->dock_id, (int32_t)(int64_t)wp);
            return 1;
        }
        if (qw_is_window(h) && !dock_focus_inside(h) && qw_window_thread(h) == qw_thread_id()) qw_set_focus(h);
        return 0;
    }
    case DOCK_MSG_SET_CLIENT: {
        node->client = (QwHwnd)wp;
        if (lp) qw_send(h, DOCK_MSG_RELAYOUT_CLIENT, 0, 0);
        break;
    }
    case DOCK_MSG_FLOATING_PLACE: {
        if (int64_t v = dock_call_previous(h, msg, wp, lp)) return v;
        if (!lp) return 0;
        QwRect *r = (QwRect *)(intptr_t)lp;
        if (!dock_docked(h)) qw_get_window_rect(h, r);
        else *r = dock_floating_default();
        return 1;
    }
    case DOCK_MSG_GET_MENU: {
        if (int64_t v = dock_call_previous(h, msg, wp, lp)) return v;
        return (int64_t)node->menu;
    }
    case DOCK_MSG_CLIENT_EDGE: {
        int64_t v = dock_call_previous(h, msg, wp, lp);
        return v ? v : (node->flags & DF_CLIENT_EDGE ? 2048 : 0);
    }
    case DOCK_MSG_NAME: {
        char16_t *out = (char16_t *)(intptr_t)lp;
        if (!out || !wp) return 0;
        size_t n = 0;
        if (node->name)
            for (; node->name[n] && n + 1 < wp; n++) out[n] = node->name[n];
        out[n] = 0;
        return (int64_t)n;
    }
    case DOCK_MSG_SHOW_CAPTION:
        if (dock_call_previous(h, msg, wp, lp)) return 1;
        dock_caption_set_shown(h, node, lp != 0);
        return 0;
    case DOCK_MSG_UNREGISTER: {
        dock_remove_subclass(h);
        return dock_call_previous(h, msg, wp, lp);
    }
    case DOCK_MSG_SET_DOCKABLE:
        if (lp) node->flags |= DF_DOCKABLE;
        else node->flags &= ~DF_DOCKABLE;
        break;
    case DOCK_MSG_LIMITS: dock_report_limits(h, node); return 0;
    default: break;
    }
    return dock_call_previous(h, msg, wp, lp);
}
