// The cursor over GUI objects and the cursors of a drag (see draghandles.h).
#include "ide/draghandles.h"

#include "controls/statusbar.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "ide/drag.h"
#include "ide/locator.h"

#include <string>

#include "config.h"
#include "gui/create/create.h"
#include "gui/geometry/rects.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "session/winhelp.h"

DragState drag_state;

const DragHandleRow DragHandleTable[8] = {
    {DRAG_EDGE_TOP | DRAG_EDGE_LEFT, IDC_SIZENWSE},     {DRAG_EDGE_TOP, IDC_SIZENS},
    {DRAG_EDGE_TOP | DRAG_EDGE_RIGHT, IDC_SIZENESW},    {DRAG_EDGE_RIGHT, IDC_SIZEWE},
    {DRAG_EDGE_BOTTOM | DRAG_EDGE_RIGHT, IDC_SIZENWSE}, {DRAG_EDGE_BOTTOM, IDC_SIZENS},
    {DRAG_EDGE_BOTTOM | DRAG_EDGE_LEFT, IDC_SIZENESW},  {DRAG_EDGE_LEFT, IDC_SIZEWE},
};

int gui_set_cursor(Word index, QwHwnd window, int code) {
    if (drag_state.in_progress && drag_state.cursor) {
        qw_set_cursor(drag_state.cursor);
        return 1;
    }
    if (locator_tracking()) {
        qw_set_cursor(locator_cursor());
        return 1;
    }
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    if (r[GREC_CLASS] == GC_STATUSBAR && code == HTCLIENT) {
        QwPoint p{};
        if (qw_get_cursor_pos(&p) && qw_screen_to_client(window, &p) && sbar_grip_area(index, nullptr) &&
            sbar_on_grip(index, p.x, p.y)) {
            qw_set_cursor(qw_load_cursor(IDC_SIZENWSE));
            return 1;
        }
    }
    if (QwCursor c = (QwCursor)gui_cursor_icon(index, code)) {
        qw_set_cursor(c);
        return 1;
    }
    return 0;
}

QwCursor draghandle_cursor(Word index) {
    if (QwCursor own = (QwCursor)gui_cursor_icon(index, 0)) return own;
    if (drag_state.edges)
        for (const DragHandleRow &row : DragHandleTable)
            if (row.edges == drag_state.edges) return qw_load_cursor(row.cursor_id);
    uint8_t *r = gui_object_find(index);
    if (r && (gui_rec_flags(r) & DRAG_F_MOVEABLE) && qw_get_key_state(VK_LBUTTON) < 0) return qw_load_cursor(IDC_SIZE);
    return 0;
}

// ---- Drag handles ----

DragHandles drag_handles;

namespace {

const char16_t DRAG_HANDLE_CLASS[] = u"QuorvaDragHandle";

// The handle (0-7) a handle window is; -1 for none.
int draghandles_which(QwHwnd h) {
    for (int i = 0; i < 8; i++)
        if (drag_handles.handle[i] == h) return i;
    return -1;
}

QwHwnd draghandles_parent() { return drag_handles.window ? qw_get_parent(drag_handles.window) : 0; }

}  // namespace

QwHwnd design_window_of(Word index) {
    for (Word p = gui_parent_index(index); p; p = p == GUI_ROOT ? 0 : gui_parent_index(p)) {
        uint8_t *r = gui_object_find(p);
        if (r && r[GREC_KIND] == GK_WINDOW) return (QwHwnd)gui_object_hwnd(p);
    }
    return 0;
}

void design_rect_to_client(QwHwnd window, QwRect *r) {
    if (!window || (uint64_t)window == hidden_parent_window()) return;
    QwPoint a{r->left, r->top}, b{r->right, r->bottom};
    qw_screen_to_client(window, &a);
    qw_screen_to_client(window, &b);
    *r = QwRect{a.x, a.y, b.x, b.y};
}

bool draghandles_remove(Word index) {
    DragHandles &d = drag_handles;
    if (!index || index != d.selection) return false;
    QwHwnd w = d.window;
    if (gui_object_find(index) && qw_is_window(w))
        if (uint64_t previous = wprop_get((uint64_t)w, WPROP_DESIGN_SELECTION))
            qw_set_window_long(w, GWL_WNDPROC, (int64_t)previous);
    if (w) wprop_remove((uint64_t)w, WPROP_DESIGN_SELECTION);
    for (QwHwnd &h : d.handle) {
        if (h) qw_destroy_window(h);
        h = 0;
    }
    d.selection = 0;
    d.window = 0;
    return true;
}

void draghandles_create(QwHwnd parent) {
    DragHandles &d = drag_handles;
    const std::u16string name = instance_class_name(DRAG_HANDLE_CLASS);
    if (!qw_class_exists(name.c_str())) {
        QwClassInfo info{name.c_str(), draghandle_proc, 0, qw_get_stock_object(BLACK_BRUSH)};
        gui_register_own_class(info);
        d.size = config_value_int(u"DragHandleSize", DRAG_HANDLE_SIZE_DEFAULT);
    }
    if (d.size <= 0) d.size = DRAG_HANDLE_SIZE_DEFAULT;
    for (QwHwnd &h : d.handle) h = qw_create_window(WS_EX_TOPMOST, name.c_str(), u"", WS_CHILD, 0, 0, 0, 0, parent, 0, 0);
}

void draghandles_place(Word index) {
    DragHandles &d = drag_handles;
    if (!index || index != d.selection || !d.handle[0]) return;
    QwRect r{};
    gui_object_screen_rect(index, &r);
    design_rect_to_client(draghandles_parent(), &r);
    int32_t mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2, s = d.size;
    const QwPoint centre[8] = {{r.left, r.top}, {mx, r.top},      {r.right, r.top},   {r.right, my},
                               {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
    QwHdwp batch = qw_begin_defer_window_pos(8);
    for (int i = 0; i < 8; i++)
        batch = qw_defer_window_pos(batch, d.handle[i], 0, centre[i].x - s / 2, centre[i].y - s / 2, s, s,
                                    SWP_NOACTIVATE | SWP_NOZORDER);
    qw_end_defer_window_pos(batch);
}

void draghandles_show(Word index) {
    DragHandles &d = drag_handles;
    if (!index || index != d.selection || d.showing) return;
    d.showing = true;
    if (!d.handle[0]) draghandles_create(draghandles_parent());
    draghandles_place(index);
    for (QwHwnd h : d.handle)
        if (h) qw_show_window(h, SW_SHOWNA);
    d.showing = false;
}

int draghandles_attach(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    if (r[GREC_KIND] == GK_GRAPHIC && gui_object_class(gui_parent_index(index)) == GC_GRID) {
        index = gui_parent_index(index);
        r = gui_object_find(index);
    }
    if (index == drag_handles.selection) return 1;
    draghandles_remove(drag_handles.selection);
    int cls = r[GREC_CLASS], kind = r[GREC_KIND];
    if (kind == GK_WINDOW && (cls == GC_FORM || cls == GC_TOOLBAR || cls == GC_STATUSBAR || cls == GC_SUBFORM)) return 0;
    if (cls == GC_ACTIVEXCONTROL && gui_parent_index(index) == GUI_ROOT) return 0;
    if (!(gui_rec_flags(r) & DRAG_F_SIZEABLE)) return 0;
    QwHwnd w = kind == GK_WINDOW || kind == GK_OCXCONTROL ? (QwHwnd)gui_object_hwnd(index) : design_window_of(index);
    if (!w) return 0;
    drag_handles.selection = index;
    drag_handles.window = w;
    int64_t previous = qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)draghandle_owner_proc);
    wprop_set((uint64_t)w, WPROP_DESIGN_SELECTION, (uint64_t)previous);
    draghandles_show(index);
    return 1;
}

int64_t draghandle_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)(intptr_t)wprop_get((uint64_t)h, WPROP_DESIGN_SELECTION);
    auto pass = [&] { return qw_call_window_proc(previous ? previous : qw_def_window_proc, h, msg, wp, lp); };
    Word sel = drag_handles.selection;
    switch (msg) {
    case WM_KILLFOCUS: {
        QwHwnd to = (QwHwnd)wp;
        bool own_part = gui_object_class(sel) == GC_COMBO && to && qw_is_child(h, to);
        int64_t answer = pass();
        if (to && gui_find_window_object((uint64_t)to) && !own_part && draghandles_which(to) < 0) draghandles_remove(sel);
        return answer;
    }
    case WM_DESTROY:
        draghandles_remove(sel);
        return qw_call_window_proc(previous ? previous : qw_def_window_proc, h, msg, wp, lp);
    case WM_PAINT: case CTL_MSG_PUSHED: {
        int64_t answer = pass();
        draghandles_show(sel);
        return answer;
    }
    case WM_WINDOWPOSCHANGED: {
        int64_t answer = pass();
        draghandles_place(sel);
        if (gui_object_class(sel) == GC_GROUP) {
            qw_invalidate_rect(h, nullptr, true);
            qw_update_window(h);
            draghandles_show(sel);
        }
        return answer;
    }
    default: return pass();
    }
}

int64_t draghandle_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int which = draghandles_which(h);
    if (which >= 0) switch (msg) {
        case WM_SETCURSOR: qw_set_cursor(qw_load_cursor(DragHandleTable[which].cursor_id)); return 1;
        case WM_LBUTTONDOWN: drag_start_from_handle(drag_handles.selection, DragHandleTable[which].edges); return 0;
        default: break;
        }
    return qw_def_window_proc(h, msg, wp, lp);
}
