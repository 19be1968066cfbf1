// Docking of GUI objects: the dock-state store and its placement records (see docking.h).
#include "gui/dialogs/docking.h"

#include <cstring>
#include <string>

#include "controls/splittree.h"
#include "err.h"
#include "gui/guiobj.h"
#include "ide/docknode.h"
#include "memory/regs.h"

namespace {

// Items of a node, and of its head.
const int DN_HEAD = 0, DN_PLACEMENT = 1, DN_LAYOUT = 2, DN_ITEMS = 3;
const int PR_WORDS = 6;  // left, top, right, bottom, flags, state

int32_t *dock_int32s(Word *array) { return reinterpret_cast<int32_t *>(ws_array_data(array)); }

// The object's store (a nested vector), or null.
Word *dock_store_of(Word index) {
    Word s = gui_object_extra_get(index, DOCK_EXTRA_STORE);
    return ws_is_block(s) && ws_kind(ws_ptr(s)) == BK_NESTED ? ws_ptr(s) : nullptr;
}

// The node of a key in the object's store, or null. The pointer holds until the next allocation.
Word *dock_node_find(Word index, int32_t key) {
    Word *store = dock_store_of(index);
    if (!store) return nullptr;
    for (Word i = 0, n = ws_array_count(store); i < n; i++) {
        Word node = ws_array_data(store)[i];
        if (!ws_is_block(node)) continue;
        Word head = ws_array_data(ws_ptr(node))[DN_HEAD];
        if (ws_is_block(head) && dock_int32s(ws_ptr(head))[0] == key) return ws_ptr(node);
    }
    return nullptr;
}

// The node of a key, made (with no placement, no layout and no saved flags) when missing. May
// compact; under the caller's error guard.
Word *dock_node_make(Word index, int32_t key) {
    if (Word *found = dock_node_find(index, key)) return found;
    LocalRoot node;
    roots_link(&node, ws_word(ws_alloc_array(ET_POINTER, 1, DN_ITEMS)));
    memset(ws_array_data(ws_ptr(node.value)), 0, DN_ITEMS * sizeof(Word));
    Word *head = ws_alloc_array(ET_INT32, 1, 2);
    dock_int32s(head)[0] = key;
    dock_int32s(head)[1] = -1;
    ws_array_data(ws_ptr(node.value))[DN_HEAD] = ws_word(head);
    Word *old = dock_store_of(index);
    Word n = old ? ws_array_count(old) : 0;
    LocalRoot store;
    roots_link(&store, ws_word(ws_alloc_array(ET_POINTER, 1, n + 1)));
    old = dock_store_of(index);
    Word *items = ws_array_data(ws_ptr(store.value));
    for (Word i = 0; i < n; i++) items[i] = ws_counted(ws_array_data(old)[i]);
    items[n] = ws_counted(node.value);
    gui_object_extra_set(index, DOCK_EXTRA_STORE, store.value);
    roots_unlink(&store);
    slot_release(&store.value);
    roots_unlink(&node);
    slot_release(&node.value);
    return dock_node_find(index, key);
}

// Puts a fresh value (its one reference handed over) into an item of the key's node.
void dock_node_put(Word index, int32_t key, int item, Word value) {
    LocalRoot hold;
    roots_link(&hold, value);
    Word *node = dock_node_make(index, key);
    Word *cell = &ws_array_data(node)[item];
    Word old = *cell;
    *cell = hold.value;
    roots_unlink(&hold);
    slot_release(&old);
}

// Runs body under its own guard: an error while a record is built leaves it unbuilt.
template <class Body> void dock_guarded(Body body) { (void)err_guarded(body); }

}  // namespace

// ---- Placement records ----

int placement_save(Word index, QwHwnd window, int32_t key) {
    if (!window || !gui_object_find(index)) return 1;
    int64_t style = qw_get_window_long(window, GWL_STYLE);
    if (style & WS_CHILD) return 1;
    QwPlacement p{};
    if (!qw_get_window_placement(window, &p)) return 1;
    uint32_t state = (style & WS_MAXIMIZE ? PLACEMENT_MAXIMISED : 0) | (style & WS_MINIMIZE ? PLACEMENT_MINIMISED : 0);
    dock_guarded([&] {
        Word *rec = ws_alloc_array(ET_INT32, 1, PR_WORDS);
        int32_t *d = dock_int32s(rec);
        d[0] = p.normal.left, d[1] = p.normal.top, d[2] = p.normal.right, d[3] = p.normal.bottom;
        d[4] = (int32_t)(PLACEMENT_RECT_VALID | PLACEMENT_STATE_VALID);
        d[5] = (int32_t)state;
        dock_node_put(index, key, DN_PLACEMENT, ws_word(rec));
    });
    return 1;
}

bool placement_find(Word index, int32_t key, PlacementRecord *out) {
    *out = PlacementRecord{{PLACEMENT_DEFAULT_RECT[0], PLACEMENT_DEFAULT_RECT[1], PLACEMENT_DEFAULT_RECT[2],
                            PLACEMENT_DEFAULT_RECT[3]}, 0, 0, -1};
    Word *node = gui_object_find(index) ? dock_node_find(index, key) : nullptr;
    if (!node) return false;
    out->dock_flags = dock_int32s(ws_ptr(ws_array_data(node)[DN_HEAD]))[1];
    Word rec = ws_array_data(node)[DN_PLACEMENT];
    if (ws_is_block(rec) && ws_array_count(ws_ptr(rec)) == PR_WORDS) {
        const int32_t *d = dock_int32s(ws_ptr(rec));
        out->normal = QwRect{d[0], d[1], d[2], d[3]};
        out->flags = (uint32_t)d[4];
        out->state = (uint32_t)d[5];
    }
    return true;
}

int placement_load(Word index, int32_t key, QwRect *rect, uint32_t *style) {
    PlacementRecord r;
    bool found = placement_find(index, key, &r);
    *rect = QwRect{PLACEMENT_DEFAULT_RECT[0], PLACEMENT_DEFAULT_RECT[1], PLACEMENT_DEFAULT_RECT[2],
                   PLACEMENT_DEFAULT_RECT[3]};
    if (!found || !(r.flags & (PLACEMENT_RECT_VALID | PLACEMENT_STATE_VALID))) return 0;
    if (r.flags & PLACEMENT_RECT_VALID) *rect = r.normal;
    if (r.flags & PLACEMENT_STATE_VALID)
        *style = (r.state & PLACEMENT_MAXIMISED ? WS_MAXIMIZE : 0) | (r.state & PLACEMENT_MINIMISED ? WS_MINIMIZE : 0);
    return 1;
}

void placement_set_flags(Word index, int32_t key, int32_t flags) {
    if (!gui_object_find(index)) return;
    dock_guarded([&] {
        Word *node = dock_node_make(index, key);
        dock_int32s(ws_ptr(ws_array_data(node)[DN_HEAD]))[1] = flags;
    });
}

// ---- Splitter layouts ----

void dock_layout_save(Word index, QwHwnd window, int32_t key) {
    if (!window || !gui_object_find(index)) return;
    std::string layout = split_save(window);
    dock_guarded([&] {
        Word value = 0;
        if (!layout.empty()) {
            Word *v = ws_alloc_array(ET_INT8, 1, (Word)layout.size());
            memcpy(ws_array_data(v), layout.data(), layout.size());
            value = ws_word(v);
        }
        dock_node_put(index, key, DN_LAYOUT, value);
    });
}

int dock_layout_apply(Word index, QwHwnd window, int32_t key) {
    Word *node = window && gui_object_find(index) ? dock_node_find(index, key) : nullptr;
    Word layout = node ? ws_array_data(node)[DN_LAYOUT] : 0;
    if (!ws_is_block(layout)) return 0;
    Word *v = ws_ptr(layout);
    std::string s(reinterpret_cast<const char *>(ws_array_data(v)), (size_t)ws_array_count(v));
    return split_restore(window, s);
}

void dock_layout_rename(Word index, Word old_index) {
    Word parent = gui_parent_index(index);
    Word *store = parent ? dock_store_of(parent) : nullptr;
    if (!store || old_index == index) return;
    const size_t content = offsetof(SplitNode, content);
    for (Word i = 0, n = ws_array_count(store); i < n; i++) {
        Word node = ws_array_data(store)[i];
        Word layout = ws_is_block(node) ? ws_array_data(ws_ptr(node))[DN_LAYOUT] : 0;
        if (!ws_is_block(layout)) continue;
        auto *bytes = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(layout)));
        size_t size = (size_t)ws_array_count(ws_ptr(layout));
        if (size < 8) continue;
        int32_t count;
        memcpy(&count, bytes, 4);
        for (int32_t k = 0; k < count && 8 + (size_t)(k + 1) * SPLIT_RECORD_SIZE <= size; k++) {
            uint8_t *at = bytes + 8 + (size_t)k * SPLIT_RECORD_SIZE + content;
            uint64_t id;
            memcpy(&id, at, 8);
            if (id != (uint64_t)old_index) continue;
            id = (uint64_t)index;
            memcpy(at, &id, 8);
        }
    }
}

int dock_save_forms_layout(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_CLASS] == GC_FORM) dock_layout_save(index, (QwHwnd)gui_object_hwnd(index), 0);
    return 1;
}

void dock_clear_store(Word index) {
    if (gui_object_find(index) && dock_store_of(index)) gui_object_extra_set(index, DOCK_EXTRA_STORE, 0);
}

void dock_apply_all_saved() {
    Word index = gui_current_object_index();
    Word *store = index ? dock_store_of(index) : nullptr;
    for (Word i = 0, n = store ? ws_array_count(store) : 0; i < n; i++) {
        // The frame's window procedure may allocate: the store is looked up again each time.
        if (!(store = dock_store_of(index)) || i >= ws_array_count(store)) break;
        Word node = ws_array_data(store)[i];
        Word head = ws_is_block(node) ? ws_array_data(ws_ptr(node))[DN_HEAD] : 0;
        if (!ws_is_block(head)) continue;
        int32_t key = dock_int32s(ws_ptr(head))[0], flags = dock_int32s(ws_ptr(head))[1];
        DockNode *frame = key < 0 && flags != -1 ? dock_find((uint32_t)key) : nullptr;
        if (!frame) continue;
        frame->flags = (frame->flags & ~DOCK_SAVED_FLAG_MASK) | ((uint32_t)flags & DOCK_SAVED_FLAG_MASK);
        if (QwHwnd w = dock_window_of(frame))
            qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}
