// Edge styles and repainting: which EdgeStyle is drawn and the border it reserves, the cached
// paint record of a window, repainting an object's edge on its parent and painting a window
// that holds graphical children.
#include "gui/windows/repaint.h"

#include "controls/fonts.h"

#include "gui/grafx/measure.h"
#include "gui/grafx/paint.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/props/objref.h"
#include "gui/props/proprules.h"
#include "gui/windows/winprops.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "names/ns.h"

// Border widths in pixels by EdgeStyle: None, Plinth, Recess, Groove, Ridge, Shadow, Default,
// Dialog, and the sunken client edge of a 3-D frame.
const int8_t EdgeWidthTable[EDGE_STYLES] = {0, 1, 1, 2, 2, 1, 0, 0, 2};

// Default EdgeStyles by class number (the classes not listed get None). A Button and the
// edit-like fields get None inside a Grid, which draws their cells itself.
static const struct {
    uint8_t cls, edge;
    bool grid_none;
} EdgeDefaultTable[] = {
    {GC_FORM, EDGE_DEFAULT, false},           {GC_METAFILE, EDGE_DEFAULT, false},
    {GC_MDICLIENT, EDGE_DEFAULT, false},      {GC_STATUSBAR, EDGE_DEFAULT, false},
    {GC_TABBTN, EDGE_DEFAULT, false},         {GC_TABBAR, EDGE_DEFAULT, false},
    {GC_SESSION, EDGE_DEFAULT, false},        {GC_GRID, EDGE_DEFAULT, false},
    {GC_PROPERTYSHEET, EDGE_DEFAULT, false},  {GC_PROPERTYPAGE, EDGE_DEFAULT, false},
    {GC_COOLBAR, EDGE_DEFAULT, false},        {GC_TOOLCONTROL, EDGE_DEFAULT, false},
    {GC_TABCONTROL, EDGE_DEFAULT, false},     {GC_ACTIVEXCONTROL, EDGE_DEFAULT, false},
    {GC_COOLBAND, EDGE_DEFAULT, false},       {GC_BUTTON, EDGE_DEFAULT, true},
    {GC_LIST, EDGE_RECESS, false},            {GC_SM, EDGE_RECESS, false},
    {GC_STATUSFIELD, EDGE_RECESS, false},     {GC_DRAGLIST, EDGE_RECESS, false},
    {GC_EDIT, EDGE_RECESS, true},             {GC_COMBO, EDGE_RECESS, true},
    {GC_RICHEDIT, EDGE_RECESS, true},         {GC_SPINNER, EDGE_RECESS, true},
    {GC_DATETIMEPICKER, EDGE_RECESS, true},   {GC_COMBOEX, EDGE_RECESS, true},
    {GC_BUTTONEDIT, EDGE_RECESS, true},       {GC_GROUP, EDGE_GROOVE, false},
    {GC_MSGBOX, EDGE_PLINTH, false},          {GC_FILEBOX, EDGE_PLINTH, false},
    {GC_PRINTER, EDGE_PLINTH, false},         {GC_TOOLBAR, EDGE_PLINTH, false},
};

int gui_default_edge_style(int cls, Word parent) {
    for (const auto &row : EdgeDefaultTable)
        if (row.cls == cls) return row.grid_none && gui_object_class(parent) == GC_GRID ? (int)EDGE_NONE : (int)row.edge;
    return EDGE_NONE;
}

void gui_paint_cache_drop(uint64_t window) {
    if (!window) return;
    uint64_t held = wprop_get(window, WPROP_PAINT_CACHE);
    if (held == GUI_PAINT_CACHE_MARK) return;  // no record: nothing to release
    GuiPaintCache *c = reinterpret_cast<GuiPaintCache *>(held);
    if (!c) return;
    if (c->release && c->arg) c->release(c->arg);
    c->release = nullptr;
    c->valid = 0;
    c->dirty = 1;
}

int gui_edge_style(Word index) {
    int e = gui_edge_style_raw(index);
    if (e == EDGE_DEFAULT || (e == EDGE_RECESS && gui_object_class(index) != GC_GROUP)) return EDGE_NONE;
    return e;
}

int gui_edge_border_width(int style) {
    return style >= 0 && style < EDGE_STYLES ? EdgeWidthTable[style] : 0;
}

void gui_paint_cache_mark(uint64_t window) {
    if (!window) return;
    uint64_t held = wprop_get(window, WPROP_PAINT_CACHE);
    if (held && held != GUI_PAINT_CACHE_MARK) reinterpret_cast<GuiPaintCache *>(held)->dirty = 1;
    else wprop_set(window, WPROP_PAINT_CACHE, GUI_PAINT_CACHE_MARK);
}

QwRect gui_object_parent_rect(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return QwRect{0, 0, 0, 0};
    uint64_t w = gui_kind_is_window(r[GREC_KIND]) ? gui_rec_u64(r, GREC_HWND) : 0;
    if (!w) return gui_pixel_extent(r);
    bool child = qw_get_window_long((QwHwnd)w, GWL_STYLE) & WS_CHILD;
    return gui_window_rect_in(child ? qw_get_parent((QwHwnd)w) : 0, (QwHwnd)w);
}

// Invalidates the object's extent grown by grow pixels on every side on its parent's window,
// dropping the parent's cache when erasing; nothing when the parent has no window.
static void repaint_on_parent(Word index, int grow, bool erase, bool update) {
    uint8_t *r = gui_object_find(index);
    uint64_t parent = r ? gui_parent_window(r) : 0;
    if (!parent) return;
    QwRect box = gui_object_parent_rect(index);
    box = QwRect{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
    if (erase) gui_paint_cache_drop(parent);
    qw_invalidate_rect((QwHwnd)parent, &box, erase);
    if (update) qw_update_window((QwHwnd)parent);
}

void gui_repaint_edge(Word index) {
    repaint_on_parent(index, gui_edge_border_width(gui_edge_style(index)), true, false);
}

void gui_repaint_window(Word index, bool update, bool erase) { repaint_on_parent(index, 0, erase, update); }

bool gui_paint_window(Word index, QwRect *out) {
    uint8_t *r = gui_object_find(index);
    uint64_t w = r && r[GREC_KIND] == GK_WINDOW ? gui_rec_u64(r, GREC_HWND) : 0;
    if (!w) return false;
    QwHwnd h = (QwHwnd)w;
    QwPaint ps{};
    if (gui_first_child(index)) {
        int64_t style = qw_get_window_long(h, GWL_STYLE);
        bool clipped = style & WS_CLIPCHILDREN;
        if (!clipped) qw_set_window_long(h, GWL_STYLE, style | WS_CLIPCHILDREN);
        QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0);
        qw_get_update_rgn(h, rgn);
        gui_paint_cache_drop(w);
        QwHdc dc = qw_begin_paint(h, &ps);
        grafx_paint_children(index, dc, &ps.paint, rgn, -1, nullptr, nullptr);
        qw_end_paint(h, &ps);
        if (!clipped) qw_set_window_long(h, GWL_STYLE, qw_get_window_long(h, GWL_STYLE) & ~(int64_t)WS_CLIPCHILDREN);
        qw_delete_object(rgn);
    } else {
        gui_paint_cache_drop(w);
        qw_begin_paint(h, &ps);
        qw_end_paint(h, &ps);
    }
    if (out) *out = ps.paint;
    return true;
}

const int REPAINT_EV_EXPOSE = 32;
int gui_expose_suppressed = 0;

void gui_expose_event(Word index, const QwRect &box) {
    if (gui_expose_suppressed || box.right <= box.left || box.bottom <= box.top) return;
    qdq_signal_event(REPAINT_EV_EXPOSE, index, 0, box.top, box.left, box.bottom - box.top, box.right - box.left);
}

void gui_set_accept_files(Word index, bool on) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    uint64_t w = gui_object_hwnd(gui_window_ancestor(index));
    if (w) qw_drag_accept_files((QwHwnd)w, on);
    uint32_t flags = gui_rec_flags(r) & ~GF_ACCEPT_FILES;
    gui_rec_set_u32(r, GREC_FLAGS, on ? flags | GF_ACCEPT_FILES : flags);
}

int gui_session_bar_in_frame(const uint8_t *record, int cls) {
    if (!record || record[GREC_CLASS] != cls || !(gui_rec_flags(record) & 0x2)) return 0;
    if (gui_parent_class(const_cast<uint8_t *>(record)) != GC_SESSION) return 0;
    int align = record[GREC_ALIGN];
    return (cls == GC_TOOLBAR && align == 1) || (cls == GC_STATUSBAR && align == 4);
}

// ---- Users of fonts, pictures, icons and image lists ----

const int REPAINT_CLASS_IMAGE = 28, REPAINT_P_PICTURE = 168;

struct ResourceWalk {
    Word resource;
    int slot;        // the held slot that names the resource in its users
    uint64_t handle; // the resource's handle, 0 while it goes
};

// Whether one value names the resource, read in the user's parent space.
static bool resource_value_names(Word value, Word resource) {
    if (!ws_is_block(value)) return false;
    Word *v = ws_ptr(value);
    if (ws_kind(v) == BK_NESTED) {
        for (Word i = 0, n = ws_array_count(v); i < n; i++)
            if (resource_value_names(ws_array_data(ws_ptr(value))[i], resource)) return true;
        return false;
    }
    if (gui_is_object_ref(value)) return gui_object_ref_resolve(value) == resource;
    return gui_index_of_value(value) == resource;
}

// An Image keeps its pictures with its other drawing values, not in the picture slot of windows.
static int resource_slot_of(Word user, int slot) {
    return slot == GS_PICTURE && gui_object_class(user) == REPAINT_CLASS_IMAGE ? graphic_stored_slot(REPAINT_P_PICTURE) : slot;
}

static bool resource_used_by(Word user, const ResourceWalk *walk) {
    // A Font's users show it through their own FontObj or an ancestor's.
    if (walk->slot == GS_FONT) return gui_fontobj_index(user) == walk->resource;
    Word value = gui_held_value(user, resource_slot_of(user, walk->slot));
    if (!ws_is_block(value)) return false;
    ns_push_frame();
    gui_enter_object_space(gui_parent_index(user));
    bool named = resource_value_names(value, walk->resource);
    ns_pop_frame();
    return named;
}

static int resource_user(Word user, void *arg) {
    const ResourceWalk *walk = static_cast<const ResourceWalk *>(arg);
    uint8_t *r = gui_object_find(user);
    if (!r || user == walk->resource) return 0;
    if (walk->slot == GS_FONT && !gui_class_has_property(GP_FONT, r[GREC_CLASS])) return 0;
    if (!resource_used_by(user, walk)) return 0;
    r = gui_object_get(user);
    if (r[GREC_KIND] == GK_GRAPHIC) {
        bool visible = (gui_rec_flags(r) & GF_VISIBLE) != 0;
        if (visible) gui_repaint_window(user, false, true);
        // A drawn object takes the picture's new size: measured again, its new area repainted.
        if (grafx_is_drawn_class(r[GREC_CLASS]) && grafx_measure_object(user, nullptr, 1) && visible)
            gui_repaint_window(user, false, true);
        return 0;
    }
    QwHwnd w = gui_kind_is_window(r[GREC_KIND]) ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!w) return 0;
    if (walk->slot == GS_FONT) qw_send(w, WM_SETFONT, walk->handle, 1);
    if (walk->slot == GS_ICON) {
        qw_send(w, WM_SETICON, ICON_BIG, (int64_t)walk->handle);
        qw_send(w, WM_SETICON, ICON_SMALL, (int64_t)walk->handle);
    }
    if (walk->slot == GS_PICTURE && r[GREC_CLASS] == GC_FORM && qw_is_iconic(w)) return 0;
    qw_invalidate_rect(w, nullptr, true);
    return 0;
}

void gui_notify_resource_users(Word index, bool going) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] == GK_OCXCONTROL) return;
    ResourceWalk walk{index, 0, going ? 0 : gui_rec_u64(r, GREC_OS_HANDLE)};
    switch (r[GREC_CLASS]) {
    case GC_FONT: walk.slot = GS_FONT; break;
    case GC_ICON: walk.slot = GS_ICON; break;
    case GC_IMAGELIST: walk.slot = GS_IMAGELIST; break;
    case GC_BITMAP: case GC_METAFILE: walk.slot = GS_PICTURE; break;
    default: return;
    }
    gui_find_object(resource_user, &walk);  // every user: the callback answers 0
}

// ---- Refreshing edges ----

static const int REFRESH_CURSOR_CLASS = 27;
static const uint32_t REFRESH_FRAME_FLAGS = SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

static int refresh_child(Word child, void *, Word *) {
    gui_refresh_edges(child);
    return 1;
}

void gui_refresh_edges(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (kind == GK_STATUSFIELD || kind == GK_TABBTN) {
        gui_repaint_edge(index);
        return;
    }
    if (kind == GK_GRAPHIC) {
        if (cls != GC_BITMAP && cls != GC_ICON && cls != REFRESH_CURSOR_CLASS && cls != GC_IMAGELIST)
            gui_repaint_window(index, false, true);
        return;
    }
    if (kind != GK_ROOT && gui_kind_is_window(kind)) {
        QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
        if (!w) return;
        if (gui_parent_index(index) == GUI_ROOT) {
            qw_set_window_pos(w, 0, 0, 0, 0, 0, REFRESH_FRAME_FLAGS);
            qw_invalidate_rect(w, nullptr, true);
        } else {
            if (cls == GC_BUTTON && r[GREC_STYLE] != 0)
                qw_send(w, BM_SETCHECK, (gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT, 0);
            if (!(cls == GC_BUTTON && r[GREC_STYLE] == 0)) {
                QwRect box = gui_object_parent_rect(index);
                box = QwRect{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2};
                if (QwHwnd parent = qw_get_parent(w)) qw_invalidate_rect(parent, &box, true);
            }
            qw_set_window_pos(w, 0, 0, 0, 0, 0, REFRESH_FRAME_FLAGS);
        }
    } else if (kind != GK_ROOT) {
        return;
    }
    gui_for_each_child(index, refresh_child, nullptr);
}

static int refresh_image_list(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_CLASS] == GC_IMAGELIST && r[GREC_KIND] != GK_OCXCONTROL) gui_notify_resource_users(index, false);
    return 1;
}

void gui_refresh_image_list_users() { gui_for_each_object(refresh_image_list, nullptr); }
