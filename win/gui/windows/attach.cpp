// Attach anchoring (see attach.h). Offsets are measured when a child is made, moved or
// re-anchored, and applied when its parent is resized: an edge of code 1 keeps its distance to
// the parent's right (left and right edges) or bottom (top and bottom edges), one of code 255
// its coordinate.
#include "gui/windows/attach.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "gui/props/coords.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"

void *(*gui_attach_alloc)(size_t count, size_t bytes) = calloc;

static uint32_t attach_codes(const AttachRecord *a) {
    uint32_t word;
    memcpy(&word, &a->top_code, sizeof word);
    return word;
}

// An edge's offset for its code: the distance to the far edge (extent) or the coordinate.
static void attach_measure(uint8_t code, int32_t *offset, int32_t coordinate, int32_t extent) {
    if (code == ATTACH_FAR) *offset = extent - coordinate;
    else if (code == ATTACH_FIXED) *offset = coordinate;
}

static void attach_place(uint8_t code, int32_t offset, int32_t *coordinate, int32_t extent) {
    if (code == ATTACH_FAR) *coordinate = extent - offset;
    else if (code == ATTACH_FIXED) *coordinate = offset;
}

AttachRecord *gui_attach_record(uint64_t window) {
    return reinterpret_cast<AttachRecord *>((uintptr_t)wprop_get(window, WPROP_ATTACH));
}

// The size the offsets are measured against.
static void attach_reference(QwHwnd w, bool child, int32_t *width, int32_t *height) {
    Word index = (Word)wprop_get(w, WPROP_OBJECT);
    uint8_t *parent = index ? gui_object_find(gui_parent_index(index)) : nullptr;
    QwRect r{0, 0, 0, 0};
    if (parent && gui_kind_is_window(parent[GREC_KIND])) r = gui_pixel_extent(parent);
    else qw_get_client_rect(child ? qw_get_parent(w) : qw_desktop(), &r);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

bool gui_record_attach(uint64_t window, int64_t codes) {
    AttachRecord *a = gui_attach_record(window);
    if (!a) {
        a = static_cast<AttachRecord *>(gui_attach_alloc(1, sizeof(AttachRecord)));
        if (!a) return false;
        wprop_set_owned(window, WPROP_ATTACH, a);
    }
    if (codes != ATTACH_NO_CODES) {
        uint32_t word = (uint32_t)codes;
        memcpy(&a->top_code, &word, sizeof word);
    }
    if (!attach_codes(a)) return true;
    QwHwnd w = (QwHwnd)window;
    bool child = qw_get_window_long(w, GWL_STYLE) & WS_CHILD;
    int32_t width, height;
    attach_reference(w, child, &width, &height);
    QwRect r;  // the hidden owner window's children keep screen coordinates
    wnd_rect_in_parent(w, &r);
    attach_measure(a->left_code, &a->left, r.left, width);
    attach_measure(a->right_code, &a->right, r.right, width);
    attach_measure(a->top_code, &a->top, r.top, height);
    attach_measure(a->bottom_code, &a->bottom, r.bottom, height);
    return true;
}

bool gui_attach_children(QwHwnd window, int64_t depth) {
    if (depth > 0) qw_enum_child_windows(window, gui_attach_children, depth - 1);
    gui_record_attach(window, ATTACH_NO_CODES);
    return true;
}

void attach_mirror_undo(const uint8_t *r, QwRect *rect) {
    uint32_t f = gui_rec_flags(r);
    if (f & GF_MIRROR_X) std::swap(rect->left, rect->right);
    if (f & GF_MIRROR_Y) std::swap(rect->top, rect->bottom);
}

void attach_mirror_mark(uint8_t *r, QwRect *rect) {
    uint32_t f = gui_rec_flags(r) & ~(GF_MIRROR_X | GF_MIRROR_Y);
    if (rect->right < rect->left) std::swap(rect->left, rect->right), f |= GF_MIRROR_X;
    if (rect->bottom < rect->top) std::swap(rect->top, rect->bottom), f |= GF_MIRROR_Y;
    gui_rec_set_u32(r, GREC_FLAGS, f);
}

bool gui_attach_apply(uint64_t window, QwRect *rect, int32_t width, int32_t height) {
    const AttachRecord *a = gui_attach_record(window);
    if (!a) return false;
    attach_place(a->left_code, a->left, &rect->left, width);
    attach_place(a->right_code, a->right, &rect->right, width);
    attach_place(a->top_code, a->top, &rect->top, height);
    attach_place(a->bottom_code, a->bottom, &rect->bottom, height);
    return true;
}
