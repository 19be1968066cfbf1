// The comment window (see commentwin.h).
#include "controls/commentwin.h"

#include <cstdlib>

#include "controls/gridcomments.h"
#include "controls/pictures/dropshadow.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/printwindow.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "session/pump.h"
#include "session/winhelp.h"

const int COMMENT_EDIT_ID = 1;
const int32_t COMMENT_CORNER = 20;  // the reach of a sizing corner along an edge
const int CWIN_CLICK = 225;
// EM_STREAMIN's and EM_STREAMOUT's numbers are the rich-edit control's; WM_GETTEXT and
// WM_SETTEXT are the window's own.
const uint32_t CWIN_WM_SETTEXT = 0x0C, CWIN_WM_GETTEXT = 0x0D, CWIN_WM_ERASEBKGND = 0x14, CWIN_WM_PRINTCLIENT = 0x318;

// The create parameters comment_window_create_for leaves for WM_CREATE.
static struct {
    Word grid;
    int32_t column, row;
} cwin_create;

static QwHwnd cwin_edit(QwHwnd h) { return qw_get_window(h, GW_CHILD); }
static bool cwin_edit_visible(QwHwnd h) {
    QwHwnd e = cwin_edit(h);
    return e && qw_is_window_visible(e);
}
static Word cwin_grid(QwHwnd h) { return gui_window_object(qw_get_parent(h)); }

bool is_comment_window(QwHwnd h) {
    if (!h) return false;
    char16_t buffer[128];
    int n = qw_get_class_name(h, buffer, 128);
    if (n <= 0) return false;
    return qw_names_equal(std::u16string(buffer, (size_t)n), instance_class_name(u"QuorvaComment"));
}

QwHwnd comment_window_create_for(QwHwnd grid_window, Word grid, int32_t column, int32_t row, const QwRect &place) {
    cwin_create = {grid, column, row};
    QwHwnd h = qw_create_window(WS_EX_NOPARENTNOTIFY, instance_class_name(u"QuorvaComment"), u"",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, place.left, place.top,
                                place.right - place.left, place.bottom - place.top, grid_window, 0,
                                (int64_t)grid_window);
    cwin_create = {};
    return h;
}

// The window's top-left in its Grid's client coordinates.
static QwPoint cwin_origin(QwHwnd h) {
    QwRect r;
    qw_get_window_rect(h, &r);
    QwPoint p{r.left, r.top};
    qw_screen_to_client(qw_get_parent(h), &p);
    return p;
}

static int64_t cwin_create_window(QwHwnd h) {
    qw_create_window(WS_EX_NOPARENTNOTIFY, u"RichEdit20W", u"", WS_CHILD | ES_MULTILINE, 0, 0, 0, 0, h,
                     COMMENT_EDIT_ID, 0);
    Word grid = cwin_create.grid;
    int32_t column = cwin_create.column, row = cwin_create.row;
    Word *c = comment_find(grid, column, row);
    if (!c) return 0;
    if ((uint32_t)c[CW_FLAGS] & CF_SHADOW) shadow_create(h, qw_get_parent(h));
    c[CW_WINDOW] = (Word)h;
    if ((uint32_t)c[CW_FLAGS] & CF_TRANSIENT) {
        QwRect cell;
        QwRect *hover = comment_cell_rect(grid, column, row, &cell) ? (QwRect *)malloc(sizeof(QwRect)) : nullptr;
        if (hover) {
            *hover = QwRect{cell.left, cell.top, cell.right + 1, cell.bottom + 1};
            wprop_set_owned(h, COMMENT_KEY_HOVER, hover);
            qw_set_capture(h);
        } else {
            c[CW_FLAGS] = (uint32_t)c[CW_FLAGS] & ~CF_TRANSIENT;
        }
    }
    comment_refresh_window(grid, column, row);
    comment_raise(grid, column, row, 0);
    qw_show_window(h, SW_SHOWNORMAL);
    qw_update_window(h);
    for (int key : {COMMENT_KEY_SHADOW_BOTTOM, COMMENT_KEY_SHADOW_RIGHT})
        if (QwHwnd s = (QwHwnd)wprop_get(h, key)) {
            qw_show_window(s, SW_SHOWNOACTIVATE);
            qw_update_window(s);
        }
    return 0;
}

static void cwin_destroy(QwHwnd h) {
    qw_show_window(h, SW_HIDE);
    shadow_destroy(h);
    Word grid = cwin_grid(h);
    if (Word *c = comment_of_window(grid, h)) {
        QwRect arrow;
        bool has_arrow = comment_arrow_rect(grid, c, &arrow);
        c[CW_WINDOW] = 0;
        if (has_arrow) comment_invalidate_arrow_everywhere(grid, arrow, h);
    }
    if (!comment_bulk_running())
        if (QwHwnd gw = qw_get_parent(h)) qw_update_window(gw);
    wprop_remove(h, COMMENT_KEY_HOVER);
    if (qw_get_capture() == h) qw_release_capture();
}

static void cwin_move(QwHwnd h, int64_t lp) {
    Word grid = cwin_grid(h);
    Word *c = comment_of_window(grid, h);
    if (!c) return;
    QwRect place;
    int side = comment_place(grid, c, &place);
    shadow_follow(h);
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)((lp >> 16) & 0xFFFF);
    if (side < 0 || (x == place.left && y == place.top)) return;
    QwRect arrow;
    if (comment_arrow_rect(grid, c, &arrow)) comment_invalidate_arrow_everywhere(grid, arrow, 0);
    c = comment_of_window(grid, h);
    if (c) comment_rederive(grid, (int32_t)c[CW_COLUMN], (int32_t)c[CW_ROW], x, y);
}

static void cwin_size(QwHwnd h, int64_t lp) {
    shadow_follow(h);
    int32_t width = (int32_t)(lp & 0xFFFF), height = (int32_t)((lp >> 16) & 0xFFFF);
    if (QwHwnd e = cwin_edit(h)) qw_move_window(e, 2, 2, width - 4, height - 4, true);
    qw_update_window(h);
    if (QwHwnd gw = qw_get_parent(h)) qw_update_window(gw);
    if (Word *c = comment_of_window(cwin_grid(h), h)) {
        c[CW_WIDTH] = width;
        c[CW_HEIGHT] = height;
    }
}

void comment_paint(const Word *c, QwHwnd h, QwHdc dc) {
    uint32_t spec = (uint32_t)c[CW_BACKGROUND];
    uint8_t bytes[4] = {(uint8_t)spec, (uint8_t)(spec >> 8), (uint8_t)(spec >> 16), (uint8_t)(spec >> 24)};
    QwColor colour = 0;
    bool edit = cwin_edit_visible(h);
    if (edit) colour = qw_get_sys_color(COLOR_WINDOW);
    else if (gui_color_spec_value(bytes, &colour) != 1) colour = 0;
    QwRect k;
    qw_get_client_rect(h, &k);
    QwGdiObj brush = qw_create_solid_brush(colour);
    QwGdiObj old_brush = qw_select_object(dc, brush), old_pen = qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    qw_rectangle(dc, k.left, k.top, k.right, k.bottom);
    qw_select_object(dc, old_pen);
    qw_select_object(dc, old_brush);
    qw_delete_object(brush);
    if (edit) return;
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwRect inner{k.left + 2, k.top + 2, k.right - 2, k.bottom - 2};
    Word display = c[CW_DISPLAY];
    if (ws_is_block(display) && ws_array_count(ws_ptr(display)) > 1) {
        // Rich text is drawn as its plain characters until a rich-text renderer exists.
        const char16_t *text = (const char16_t *)ws_array_data(ws_ptr(display));
        QwColor old_colour = qw_set_text_color(dc, qw_get_sys_color(COLOR_INFOTEXT));
        QwGdiObj old_font = qw_select_object(dc, qw_get_stock_object(DEFAULT_GUI_FONT));
        qw_draw_text(dc, text, (int32_t)ws_array_count(ws_ptr(display)) - 1, &inner, DT_EDITCONTROL | DT_WORDBREAK);
        qw_select_object(dc, old_font);
        qw_set_text_color(dc, old_colour);
    }
    qw_set_bk_mode(dc, mode);
}

static void cwin_paint(QwHwnd h) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    Word grid = cwin_grid(h);
    const Word *c = comment_of_window(grid, h);
    if (c) comment_paint(c, h, dc);
    qw_end_paint(h, &ps);
    if (!c) return;
    // The arrows that cross this window, drawn over it on the Grid.
    QwPoint o = cwin_origin(h);
    QwRect k;
    qw_get_client_rect(h, &k);
    QwRect mine{o.x + 1, o.y + 1, o.x + k.right - 1, o.y + k.bottom - 1};
    for (Word *each = comment_first_of(grid); each; each = comment_next_of(each)) {
        QwRect a;
        if (!each[CW_WINDOW] || !comment_arrow_rect(grid, each, &a)) continue;
        if (a.left < mine.right && mine.left < a.right && a.top < mine.bottom && mine.top < a.bottom)
            comment_draw_arrows(grid, (QwHwnd)each[CW_WINDOW], 0, 0, 0);
    }
}

static int64_t cwin_hit_test(QwHwnd h, int64_t lp) {
    if (!cwin_edit_visible(h)) return HTCLIENT;
    QwRect r;
    qw_get_window_rect(h, &r);
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)((lp >> 16) & 0xFFFF);
    int32_t fx = qw_get_system_metrics(SM_CXFRAME), fy = qw_get_system_metrics(SM_CYFRAME);
    bool left = x < r.left + fx, right = x >= r.right - fx, top = y < r.top + fy, bottom = y >= r.bottom - fy;
    bool near_left = x < r.left + COMMENT_CORNER, near_right = x >= r.right - COMMENT_CORNER;
    bool near_top = y < r.top + COMMENT_CORNER, near_bottom = y >= r.bottom - COMMENT_CORNER;
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTNOWHERE;
}

// A transient comment goes when the mouse leaves its cell (the comment window itself counts as
// outside when it lies off the cell).
static void cwin_hover_leave_check(QwHwnd h, int64_t lp) {
    const QwRect *hover = (const QwRect *)wprop_get(h, COMMENT_KEY_HOVER);
    if (!hover) return;
    QwPoint o = cwin_origin(h);
    int32_t x = o.x + (int16_t)(lp & 0xFFFF), y = o.y + (int16_t)((lp >> 16) & 0xFFFF);
    if (x >= hover->left && x < hover->right && y >= hover->top && y < hover->bottom) return;
    Word grid = cwin_grid(h);
    if (Word *c = comment_of_window(grid, h)) comment_request_hide(grid, (int32_t)c[CW_COLUMN], (int32_t)c[CW_ROW]);
}

static bool cwin_is_button(uint32_t msg) {
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return true;
    default: return false;
    }
}

static int64_t cwin_button(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    QwRect k;
    qw_get_client_rect(h, &k);
    bool inside = p.x >= k.left && p.x < k.right && p.y >= k.top && p.y < k.bottom;
    if (!inside) {
        // Outside (the window holds the capture): to the window under the mouse, in its coordinates.
        qw_client_to_screen(h, &p);
        QwHwnd under = qw_window_from_point(p);
        if (!under || under == h) return 0;
        qw_screen_to_client(under, &p);
        return qw_send(under, msg, wp, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    }
    int button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : msg == WM_MBUTTONDOWN ? 4 : 0;
    if (!button) return qw_def_window_proc(h, msg, wp, lp);
    Word grid = cwin_grid(h);
    Word *c = comment_of_window(grid, h);
    if (!c) return 0;
    int32_t column = (int32_t)c[CW_COLUMN], row = (int32_t)c[CW_ROW];
    int shift = ((wp & MK_SHIFT) ? 1 : 0) | ((wp & MK_CONTROL) ? 2 : 0) | ((qw_get_key_state(VK_MENU) & 0x8000) ? 4 : 0);
    if (!qdq_signal_event(CWIN_CLICK, grid, 0, row, column, button, shift)) comment_raise(grid, column, row, 1);
    return 0;
}

int64_t comment_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (cwin_is_button(msg)) return cwin_button(h, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: return cwin_create_window(h);
    case WM_DESTROY:
        cwin_destroy(h);
        return 0;
    case WM_NCDESTROY: wprop_remove_window(h); break;
    case WM_MOVE:
        cwin_move(h, lp);
        return 0;
    case WM_SIZE:
        cwin_size(h, lp);
        return 0;
    case WM_PAINT:
        cwin_paint(h);
        return 0;
    case WM_PRINT:
    case CWIN_WM_PRINTCLIENT: {
        Word grid = cwin_grid(h);
        if (const Word *c = comment_of_window(grid, h)) comment_paint(c, h, (QwHdc)wp);
        return 1;
    }
    case CWIN_WM_ERASEBKGND: return 0;
    case WM_NCHITTEST: return cwin_hit_test(h, lp);
    case WM_MOUSEMOVE:
        cwin_hover_leave_check(h, lp);
        return 0;
    case WM_CAPTURECHANGED: {
        Word grid = cwin_grid(h);
        if (Word *c = comment_of_window(grid, h)) comment_request_hide(grid, (int32_t)c[CW_COLUMN], (int32_t)c[CW_ROW]);
        return 0;
    }
    case CWIN_WM_SETTEXT:
    case EM_STREAMIN: {
        QwHwnd e = cwin_edit(h);
        int64_t answer = e ? qw_send(e, msg, wp, lp) : 0;
        invalidate_window(h, nullptr, true);
        return answer;
    }
    case CWIN_WM_GETTEXT:
    case WM_SETFONT:
    case WM_GETFONT:
    case EM_STREAMOUT: {
        QwHwnd e = cwin_edit(h);
        return e ? qw_send(e, msg, wp, lp) : 0;
    }
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

void comment_capture_hide() {
    QwHwnd h = qw_get_capture();
    if (!is_comment_window(h)) return;
    Word grid = cwin_grid(h);
    if (!grid || gui_object_class(grid) != GC_GRID) return;
    if (Word *c = comment_of_window(grid, h)) comment_hide(grid, (int32_t)c[CW_COLUMN], (int32_t)c[CW_ROW]);
}
