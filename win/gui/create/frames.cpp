// The creators of the frames: Form (top level, MDI child or docked), the bar hosts made the same
// way (SubForm, ToolBar, StatusBar, TabBar), the MDIClient and the Session object, with the
// scroll-bar set-up they share.
//
// Routines: gui_create_form (top-level "QuorvaForm" owned by the ancestor's window, WS_EX_APPWINDOW
// under the Root, MDI child by WM_MDICREATE with CW_USEDEFAULT and WM_MDIMAXIMIZE, docked form with
// message 3035 and the dock_frame_setup stand-in, translucency stored again, OnTop, icons through
// gui_set_window_icons), gui_create_bar_host, gui_create_status_bar, gui_create_tab_bar,
// gui_create_mdi_client, gui_create_session (gui_session_frame: none in a console program);
// gui_frame_adjust, gui_frame_outer_rect and gui_frame_inner_rect (a frame's Posn and Size are the
// area inside its frame), gui_set_scroll_info, gui_frame_scroll_state, gui_init_frame_scrollbars
// (keys 37 and 38 of the bars).
#include <cstring>
#include <string>

#include "gui/windows/attach.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/create/create.h"
#include "gui/geometry/initrect.h"
#include "gui/geometry/layout.h"
#include "gui/windows/formproc.h"
#include "gui/create/ctlservices.h"
#include "gui/grafx/pictures.h"
#include "gui/objlife.h"
#include "gui/windows/repaint.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "session/winhelp.h"

constexpr uint32_t WS_EX_CONTEXTHELP = 0x400, WS_EX_APPWINDOW = 0x40000;
constexpr uint32_t GDK_KEEP_EDGES = 0x8000, GDK_SIDE = 0xF;
constexpr uint32_t GDK_SIDE_TOP = 9, GDK_SIDE_LEFT = 12;  // the docking sides that make room for a caption
constexpr uint32_t GF_SESSION_BITS = 0x2 | 0x2000;
constexpr uint32_t MDI_FIRST_CHILD = 0x4000;
constexpr int FRAMES_STATE_MAX = 2;
// Where a frame keeps its scroll state: past the coordinate ranges in its property block.
const int FRAMES_SCROLL_BYTE = GCB_RANGES_BYTE + 64;

uint64_t gui_session_frame;

void (*gui_set_window_icons)(Word index) = grafx_set_window_icons;

QwRect gui_frame_adjust(QwRect rect, uint32_t style, uint32_t ex_style, bool menu) {
    QwWindow shape{};
    shape.style = style & ~(WS_VSCROLL | WS_HSCROLL);
    shape.ex_style = ex_style;
    shape.menu = menu ? 1 : 0;
    QwRect n = qw_nc_insets(&shape);
    return QwRect{rect.left - n.left, rect.top - n.top, rect.right + n.right, rect.bottom + n.bottom};
}

static bool frames_is_framed(const uint8_t *r) {
    int cls = r ? r[GREC_CLASS] : -1;
    return r && r[GREC_KIND] == GK_WINDOW &&
           (cls == GC_FORM || cls == GC_SUBFORM || cls == GC_SESSION || cls == GC_TOOLBAR || cls == GC_STATUSBAR ||
            cls == GC_TABBAR);
}

static QwRect frames_insets(uint64_t window) {
    QwWindow shape{};
    shape.style = (uint32_t)qw_get_window_long((QwHwnd)window, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL);
    shape.ex_style = (uint32_t)qw_get_window_long((QwHwnd)window, GWL_EXSTYLE);
    shape.menu = qw_get_menu((QwHwnd)window);
    qw_get_window_rect((QwHwnd)window, &shape.rect);  // a menu bar's rows are laid out at its width
    QwRect n = qw_nc_insets(&shape);
    // The object's own frame, which the window takes from its client area (WM_NCCALCSIZE).
    if (Word index = gui_window_object(window)) {
        QwRect frame{0, 0, 0, 0};
        gui_frame_insets(index, &frame, false);
        n = QwRect{n.left + frame.left, n.top + frame.top, n.right - frame.right, n.bottom - frame.bottom};
    }
    return n;
}

QwRect gui_frame_outer_rect(const uint8_t *r, uint64_t window, QwRect inner) {
    if (!frames_is_framed(r) || !window) return inner;
    QwRect n = frames_insets(window);
    return QwRect{inner.left - n.left, inner.top - n.top, inner.right + n.right, inner.bottom + n.bottom};
}

QwRect gui_frame_inner_rect(const uint8_t *r, uint64_t window, QwRect outer) {
    if (!frames_is_framed(r) || !window) return outer;
    QwRect n = frames_insets(window);
    return QwRect{outer.left + n.left, outer.top + n.top, outer.right - n.right, outer.bottom - n.bottom};
}

void gui_set_scroll_info(uint64_t window, int32_t bar, int32_t page, int32_t position, int32_t maximum) {
    QwScrollInfo si{SIF_RANGE | SIF_PAGE | SIF_POS, 1, maximum, (uint32_t)page, position, 0};
    qw_set_scroll_info((QwHwnd)window, bar, &si, false);
}

static bool frames_has_scroll_state(int cls) { return cls == GC_FORM || cls == GC_SUBFORM || cls == GC_MDICLIENT; }

static bool frames_is_bar(int cls) { return cls == GC_TOOLBAR || cls == GC_STATUSBAR || cls == GC_TABBAR; }

// The scroll area of the property block's raw words when the class keeps one there (n numbers).
static int32_t *frames_scroll_area(Word index, bool (*keeps)(int cls), size_t n) {
    uint8_t *r = gui_object_find(index);
    Word *b = gui_object_block(index);
    if (!r || !b || !keeps(r[GREC_CLASS]) || !ws_is_block(b[GOB_CLASS_BLOCK])) return nullptr;
    Word *props = ws_ptr(b[GOB_CLASS_BLOCK]);
    if (ws_block_words(props) * 8 < (Word)(FRAMES_SCROLL_BYTE + n * sizeof(int32_t))) return nullptr;
    return reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(props) + FRAMES_SCROLL_BYTE);
}

int32_t *gui_frame_scroll_state(Word index) { return frames_scroll_area(index, frames_has_scroll_state, 6); }

int32_t *gui_bar_strip_state(Word index) { return frames_scroll_area(index, frames_is_bar, 8); }

void gui_init_frame_scrollbars(uint8_t *r) {
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    if (!w) return;
    Word index = (Word)gui_rec_index(r);
    const struct {
        int field, key, bar, state;
    } bars[2] = {{GREC_HSCROLL, WPROP_HSCROLL_BAR, SB_HORZ, 0}, {GREC_VSCROLL, WPROP_VSCROLL_BAR, SB_VERT, 3}};
    for (const auto &b : bars) {
        if ((int32_t)gui_rec_u32(r, b.field) != -1) continue;
        if (frames_is_bar(r[GREC_CLASS])) {
            uint64_t before = wprop_get(w, b.key);
            wprop_set(w, b.key, 1);
            if (!before)
                qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else if (const int32_t *s = gui_frame_scroll_state(index)) {
            gui_set_scroll_info(w, b.bar, s[b.state], s[b.state + 1], s[b.state + 2]);
        }
        r = gui_object_get(index);
    }
}

// ---- Forms ----

static uint32_t frames_form_ex_style(Word index, const uint8_t *r) {
    uint32_t ex = 0;
    uint32_t border = (gui_rec_flags(r) & GF_BORDER) >> GF_BORDER_SHIFT;
    if (border == 3) ex |= WS_EX_TOOLWINDOW;
    else if (border == 2) ex |= WS_EX_DLGMODALFRAME;
    if (gui_rec_u32(r, GREC_OPTIONS) & GO_HELPBUTTON) ex |= WS_EX_CONTEXTHELP;
    if (gui_edge_style_raw(index) == EDGE_RECESS) ex |= WS_EX_CLIENTEDGE;
    return ex;
}

static bool frames_given(const uint8_t *r, int offset) { return gui_rec_float(r, offset) < (float)GUI_NOT_GIVEN; }

// An MDI child: x and y, width and height left to the client when Posn, Size were not given.
static QwHwnd frames_mdi_child(Word index, int fresh, QwHwnd client, const char16_t *cls, const std::u16string &caption,
                               uint32_t style, QwRect rect) {
    uint8_t *r = gui_object_get(index);
    bool posn = frames_given(r, GREC_POSN) && frames_given(r, GREC_POSN + 4);
    bool size = frames_given(r, GREC_SIZE) && frames_given(r, GREC_SIZE + 4);
    QwMdiCreate cs{cls, caption.c_str(), 0,
                   posn ? rect.left : CW_USEDEFAULT, posn ? rect.top : CW_USEDEFAULT,
                   size ? rect.right - rect.left : CW_USEDEFAULT, size ? rect.bottom - rect.top : CW_USEDEFAULT,
                   style | WS_CLIPSIBLINGS, 0};
    QwHwnd w = (QwHwnd)qw_send(client, WM_MDICREATE, 0, (int64_t)(intptr_t)&cs);
    if (!w) return 0;
    r = gui_object_get(index);
    if (((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) == 2) qw_send(client, WM_MDIMAXIMIZE, w, 0);
    if (fresh) qw_send(client, WM_MDIREFRESHMENU, 0, 0);
    return w;
}

// A docked form's parent takes it with message 3035; when the parent leaves it (answer 0) the
// docking frame is set up over its rectangle in the parent's client coordinates.
static void frames_dock(Word index, QwHwnd w, QwHwnd parent, bool parent_is_root) {
    if (qw_send(parent, GUI_MSG_DOCK_CHILD, w, 0)) return;
    QwRect rect;
    qw_get_window_rect(w, &rect);
    if (!parent_is_root) {
        QwPoint a{rect.left, rect.top}, b{rect.right, rect.bottom};
        qw_screen_to_client(parent, &a);
        qw_screen_to_client(parent, &b);
        rect = QwRect{a.x, a.y, b.x, b.y};
    }
    uint8_t *r = gui_object_find(index);
    dock_frame_setup(w, parent, index, r ? gui_rec_u32(r, GREC_DOCK_FLAGS) : 0, &rect);
}

int gui_create_form(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_CLASS];
    Word parent = gui_parent_index(index);
    Word ancestor = gui_window_ancestor(parent);
    QwHwnd parent_window = (QwHwnd)gui_host_window(ancestor);
    bool parent_is_root = parent_window && parent_window == (QwHwnd)gui_object_hwnd(GUI_ROOT);
    uint32_t dock = gui_rec_u32(r, GREC_DOCK_FLAGS);
    bool docked = (cls == GC_FORM || cls == GC_SUBFORM) && (dock & GDK_DOCKED);
    uint32_t ex = frames_form_ex_style(index, r);
    uint32_t style = gui_window_style(gui_object_find(parent), r) | gui_state_style_bits(r);
    QwRect rect = gui_initial_window_rect(index, style);
    CoordBox box{rect.left, rect.top, qw_rect_width(rect), qw_rect_height(rect)};
    window_box_for_client(r, &box, style, ex);
    rect = QwRect{box.left, box.top, box.left + box.width, box.top + box.height};
    r = gui_object_get(index);
    std::u16string caption = gui_creation_text(index, GUI_CREATION_TEXT_MAX);
    std::u16string class_name(instance_class_name(u"QuorvaForm"));
    if (!qw_class_exists(class_name.c_str())) gui_register_startup_classes();
    QwHwnd w;
    if (gui_object_class(parent) == GC_MDICLIENT && !docked) {
        w = frames_mdi_child(index, fresh, (QwHwnd)gui_object_hwnd(parent), class_name.c_str(), caption, style, rect);
    } else {
        if (parent_is_root) ex |= WS_EX_APPWINDOW;
        if (docked && !(dock & GDK_KEEP_EDGES)) {
            int32_t caption_height = qw_get_system_metrics(SM_CYCAPTION);
            if ((dock & GDK_SIDE) == GDK_SIDE_TOP) rect.top -= caption_height;
            if ((dock & GDK_SIDE) == GDK_SIDE_LEFT) rect.left -= caption_height;
        }
        w = qw_create_window(ex, class_name.c_str(), caption.c_str(), style, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent_window, 0, (int64_t)index);
    }
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_HWND, w);
    if (!w) return 0;
    gui_attach_hwnd(w, (int64_t)index);
    if (docked) frames_dock(index, w, parent_window, parent_is_root);
    uint32_t colour;
    if (gui_get_maskcol(index, &colour)) gui_set_maskcol(index, colour);  // both settings, to the new window
    r = gui_object_get(index);
    gui_init_frame_scrollbars(r);
    r = gui_object_get(index);
    if (cls != GC_FORM) gui_bring_to_top(w, 0);
    else if (gui_rec_u32(r, GREC_OPTIONS) & GO_ONTOP)
        qw_set_window_pos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if ((gui_rec_flags(r) & GF_BORDER) >> GF_BORDER_SHIFT <= 1) gui_set_window_icons(index);
    return (int)index;
}

int gui_create_bar_host(Word index, int fresh) { return gui_create_form(index, fresh); }

static int frames_window_made(Word index, int fresh) {
    gui_create_form(index, fresh);
    return gui_object_hwnd(index) ? 1 : 0;
}
int gui_create_status_bar(Word index, int fresh) { return frames_window_made(index, fresh); }
int gui_create_tab_bar(Word index, int fresh) { return frames_window_made(index, fresh); }

// ---- The MDIClient ----

int gui_create_mdi_client(Word index, int) {
    uint8_t *r = gui_object_get(index);
    Word parent = gui_parent_index(index);
    QwHwnd parent_window = (QwHwnd)gui_host_window(parent);
    uint32_t style = gui_window_style(gui_object_find(parent), r) | WS_VSCROLL | WS_HSCROLL | gui_state_style_bits(r);
    uint32_t ex = gui_edge_style_raw(index) == EDGE_RECESS ? WS_EX_CLIENTEDGE : 0;
    QwRect rect = gui_initial_window_rect(index, style);
    r = gui_object_get(index);
    QwClientCreate cc{0, MDI_FIRST_CHILD};
    QwHwnd w = qw_create_window(ex, u"MDICLIENT", u"", style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent_window, (style & WS_CHILD) ? (uint64_t)index : 0,
                                (int64_t)(intptr_t)&cc);
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_HWND, w);
    if (!w) return 0;
    gui_attach_hwnd(w, (int64_t)index);
    gui_rec_set_u64(r, GREC_BASE_PROC, (uint64_t)qw_set_window_long(w, GWL_WNDPROC, (int64_t)gui_form_wndproc));
    if (parent_window)
        qw_set_window_long(parent_window, GWL_STYLE, qw_get_window_long(parent_window, GWL_STYLE) | WS_CLIPCHILDREN);
    gui_init_frame_scrollbars(r);
    r = gui_object_get(index);
    gui_record_attach(w, gui_rec_u32(r, GREC_ATTACH));
    return 1;
}

// ---- The Session ----

static bool frames_has_menu_bar(Word index) {
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_MENUBAR) return true;
    return false;
}

int gui_create_session(Word index, int) {
    uint8_t *r = gui_object_get(index);
    QwRect rect = gui_pixel_extent(r);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_SESSION_BITS);
    QwHwnd frame = (QwHwnd)gui_session_frame;
    if (!frame || !qw_is_window(frame)) return 1;
    gui_rec_set_u64(r, GREC_HWND, frame);
    gui_attach_hwnd(frame, (int64_t)index);
    // The extent is the frame's client area, as it is read back (gui_frame_inner_rect): the frame
    // with the menu it has; one the object's menu bar has still to give it adds a line.
    bool menu = frames_has_menu_bar(index);
    if (qw_get_menu(frame)) {
        rect = gui_frame_outer_rect(gui_object_get(index), (uint64_t)frame, rect);
    } else {
        rect = gui_frame_adjust(rect, (uint32_t)qw_get_window_long(frame, GWL_STYLE),
                                (uint32_t)qw_get_window_long(frame, GWL_EXSTYLE), menu);
        if (menu) rect.top -= 1;
    }
    r = gui_object_get(index);
    uint32_t state = (gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT;
    bool visible = qw_is_window_visible(frame);
    if (state == 1 || state > FRAMES_STATE_MAX) return 1;
    if (state == 2 && visible && !qw_is_zoomed(frame)) {
        qw_show_window(frame, SW_SHOWMAXIMIZED);
        return 1;
    }
    if (state == 0 && visible && qw_is_zoomed(frame)) qw_show_window(frame, SW_SHOWNORMAL);
    // An object without an extent of its own (the default session object) leaves the frame as
    // it is: its client area is the session's size.
    QwRect given = gui_pixel_extent(gui_object_get(index));
    if (given.right <= given.left || given.bottom <= given.top) return 1;
    qw_move_window(frame, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
    return 1;
}
