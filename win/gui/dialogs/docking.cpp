// Docking of GUI objects: the dock-state store and its placement records (see docking.h).
#include "gui/dialogs/docking.h"

#include <cstring>
#include <string>

#include <algorithm>

#include "controls/splittree.h"
#include "controls/tabcontrol.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/wc.h"
#include "gui/windows/repaint.h"
#include "ide/docknode.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/layouts.h"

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

// ---- Alternates ----
//
// An object and the alternates that stand for it in other classes form one family: a nested
// vector of their blocks at position 4 of the extra-value vector, which every member shares
// (each member's property block holds the same property-value vector), so the live member
// finds the others. Every member is registered in the table, so that no other object gets its
// index; the family's namespace is bound to the live member only. The live member's release
// ends the others (dock_release_alternates).

namespace {

Word *dock_family_of(Word index) {
    Word f = gui_object_extra_get(index, DOCK_EXTRA_FAMILY);
    return ws_is_block(f) && ws_kind(ws_ptr(f)) == BK_NESTED ? ws_ptr(f) : nullptr;
}

bool dock_family_holds(Word *family, Word *block) {
    for (Word i = 0, n = family ? ws_array_count(family) : 0; i < n; i++)
        if (ws_array_data(family)[i] == ws_word(block)) return true;
    return false;
}

// The family member of a class, 0 when none.
Word dock_family_member(Word index, int cls) {
    Word *family = dock_family_of(index);
    for (Word i = 0, n = family ? ws_array_count(family) : 0; i < n; i++) {
        Word m = ws_array_data(family)[i];
        if (!ws_is_block(m) || !gui_is_object_block(ws_ptr(m))) continue;
        if (gui_record_of(ws_ptr(m))[GREC_CLASS] == cls) return gui_block_index(ws_ptr(m));
    }
    return 0;
}

// Adds the blocks of a and b to the family they share (made when there is none).
void dock_family_join(Word a, Word b) {
    Word *family = dock_family_of(a);
    Word n = family ? ws_array_count(family) : 0;
    Word *blocks[2] = {gui_object_block(a), gui_object_block(b)};
    Word extra = (Word)!dock_family_holds(family, blocks[0]) + (Word)!dock_family_holds(family, blocks[1]);
    if (!extra) return;
    LocalRoot grown;
    roots_link(&grown, ws_word(ws_alloc_array(ET_POINTER, 1, n + extra)));
    family = dock_family_of(a);
    Word *items = ws_array_data(ws_ptr(grown.value));
    for (Word i = 0; i < n; i++) items[i] = ws_counted(ws_array_data(family)[i]);
    Word k = n;
    for (Word index : {a, b}) {
        Word *block = gui_object_block(index);
        if (!dock_family_holds(family, block)) items[k++] = ws_counted(ws_word(block));
    }
    gui_object_extra_set(a, DOCK_EXTRA_FAMILY, grown.value);
    roots_unlink(&grown);
    slot_release(&grown.value);
}

// Where a class stands in the conversion table: Form 0, SubForm 1, CoolBand 2; the other
// dockable classes (PropertyPage) convert as plain copies.
int dock_table_place(int cls) { return cls == GC_FORM ? 0 : cls == GC_SUBFORM ? 1 : cls == GC_COOLBAND ? 2 : -1; }

void dock_set_flags(uint8_t *r, uint32_t clear, uint32_t set) {
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~clear) | set);
}
void dock_conv_copy(uint8_t *) {}
void dock_conv_borderless(uint8_t *r) { dock_set_flags(r, GF_BORDER, 0); }
// A band floated: Border 3, Sizeable and the bit below it; the default background.
void dock_conv_band_to_form(uint8_t *r) {
    dock_set_flags(r, 0, 0xF);
    gui_rec_set_u32(r, GREC_BCOL, DOCK_DEFAULT_BCOL);
}
// A band docked as a SubForm: no Border, a recessed edge, the low flag bits; the default
// background.
void dock_conv_band_to_subform(uint8_t *r) {
    dock_set_flags(r, GF_BORDER | GF_EDGE, 0x3 | ((uint32_t)EDGE_RECESS << GF_EDGE_SHIFT));
    gui_rec_set_u32(r, GREC_BCOL, DOCK_DEFAULT_BCOL);
}
typedef void (*DockConvertFn)(uint8_t *record);
const DockConvertFn DockConvertTable[3][3] = {
    {dock_conv_copy, dock_conv_borderless, dock_conv_copy},
    {dock_conv_copy, dock_conv_copy, dock_conv_copy},
    {dock_conv_band_to_form, dock_conv_band_to_subform, dock_conv_copy},
};

// The state of the live object from is written into to: its value words (event bindings and the
// class's own words, as many as both have) and property words, the raw area of its property
// block and its record (but for kind, class, own index and window), then the conversion table's
// adjustment. Both property blocks then hold the same property values.
void dock_copy_state(Word from, Word to) {
    Word *a = gui_object_block(from), *b = gui_object_block(to);
    Word words = std::min(a[GOB_SLOTS], b[GOB_SLOTS]);
    for (Word w = GOB_BINDINGS; w < GOB_PREV + words; w++) {
        Word old = b[w];
        b[w] = ws_counted(a[w]);
        slot_release(&old);
    }
    Word *pa = ws_ptr(a[GOB_CLASS_BLOCK]), *pb = ws_ptr(b[GOB_CLASS_BLOCK]);
    for (Word w = GCB_PROPERTIES; w < GCB_PROPERTIES + GCB_SLOTS; w++) {
        Word old = pb[w];
        pb[w] = ws_counted(pa[w]);
        slot_release(&old);
    }
    Word raw = std::min(ws_block_words(pa), ws_block_words(pb));
    if (raw > GCB_RAW) memcpy(pb + GCB_RAW, pa + GCB_RAW, (size_t)(raw - GCB_RAW) * sizeof(Word));
    uint8_t *ra = gui_record_of(a), *rb = gui_record_of(b);
    uint8_t kind = rb[GREC_KIND], cls = rb[GREC_CLASS];
    uint32_t own = gui_rec_u32(rb, GREC_INDEX);
    memcpy(rb, ra, (size_t)std::min(gui_record_bytes(a), gui_record_bytes(b)));
    rb[GREC_KIND] = kind;
    rb[GREC_CLASS] = cls;
    gui_rec_set_u32(rb, GREC_INDEX, own);
    gui_rec_set_u64(rb, GREC_HWND, 0);
    int p = dock_table_place(ra[GREC_CLASS]), q = dock_table_place(cls);
    if (p >= 0 && q >= 0) DockConvertTable[p][q](rb);
}

// A new object of the class for the family of index: registered at a fresh index, no parent,
// no window; answers its index.
Word dock_make_alternate(Word index, int cls) {
    LocalRoot made;
    roots_link(&made, ws_word(gui_object_block_new(GuiClassTable[cls].kind, cls)));
    gui_attach_property_block(&made.value, cls);
    Word fresh = gui_object_register(&made.value);
    gui_rec_set_u32(gui_record_of(ws_ptr(made.value)), GREC_INDEX, (uint32_t)fresh);
    roots_unlink(&made);
    slot_release(&made.value);
    (void)index;
    return fresh;
}

}  // namespace

bool dock_is_alternate(Word *block) {
    if (!ws_is_block(block[GOB_SPACE])) return false;
    Word *space = ns_space_of(block[GOB_SPACE]);
    if (!space || !ws_is_block(space[NS_GUI]) || ws_ptr(space[NS_GUI]) == block) return false;
    // The live object's family, read through its blocks: a copy asks of blocks in no table.
    Word *live = ws_ptr(space[NS_GUI]);
    if (!gui_is_object_block(live) || !ws_is_block(live[GOB_CLASS_BLOCK])) return false;
    Word pv = ws_ptr(live[GOB_CLASS_BLOCK])[GCB_PROPERTIES];
    Word first = ws_is_block(pv) ? ws_array_data(ws_ptr(pv))[0] : 0;
    Word extra = ws_is_block(first) ? ws_array_data(ws_ptr(first))[0] : 0;
    Word family = ws_is_block(extra) ? ws_array_data(ws_ptr(extra))[DOCK_EXTRA_FAMILY] : 0;
    return ws_is_block(family) && ws_kind(ws_ptr(family)) == BK_NESTED && dock_family_holds(ws_ptr(family), block);
}

Word dock_convert_class(Word index, int cls) {
    gui_object_get(index);
    gui_unlink_object(index);
    if (gui_object_class(index) == cls) return index;
    Word to = dock_family_member(index, cls);
    if (!to) to = dock_make_alternate(index, cls);
    dock_copy_state(index, to);
    dock_family_join(index, to);
    while (Word child = gui_first_child(index)) {
        gui_unlink_object(child);
        gui_link_last_child(child, to);
    }
    Word *space = ns_space_of(gui_object_block(index)[GOB_SPACE]);
    if (space) gui_bind_space_object(space, gui_object_block(to));
    return to;
}

void dock_release_alternates(Word index) {
    Word *family = dock_family_of(index);
    Word *own = gui_object_block(index);
    if (!family || !own || dock_is_alternate(own)) return;
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(family)));
    for (Word i = 0, n = ws_array_count(ws_ptr(hold.value)); i < n; i++) {
        Word m = ws_array_data(ws_ptr(hold.value))[i];
        if (!ws_is_block(m) || ws_ptr(m) == gui_object_block(index)) continue;
        Word *block = ws_ptr(m);
        slot_release(&block[GOB_SPACE]);
        if (Word at = gui_block_index(block)) gui_object_clear_slot(at);
    }
    gui_object_extra_set(index, DOCK_EXTRA_FAMILY, 0);
    roots_unlink(&hold);
    slot_release(&hold.value);
}

void dock_reregister_alternates(Word index) {
    Word *family = dock_family_of(index);
    if (!family) return;
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(family)));
    for (Word i = 0, n = ws_array_count(ws_ptr(hold.value)); i < n; i++) {
        LocalRoot m;
        roots_link(&m, ws_counted(ws_array_data(ws_ptr(hold.value))[i]));
        if (ws_is_block(m.value) && ws_ptr(m.value) != gui_object_block(index) && gui_is_object_block(ws_ptr(m.value))) {
            Word at = gui_block_index(ws_ptr(m.value));
            if (!at) {
                gui_rec_set_u32(gui_record_of(ws_ptr(m.value)), GREC_INDEX, 0);
                at = gui_object_register(&m.value);
                gui_rec_set_u32(gui_record_of(ws_ptr(m.value)), GREC_INDEX, (uint32_t)at);
            }
            Word *block = ws_ptr(m.value);
            Word ref = gui_object_block(index)[GOB_SPACE];
            Word old = block[GOB_SPACE];
            block[GOB_SPACE] = ws_counted(ref);
            slot_release(&old);
            gui_clear_record_handles(at);
        }
        roots_unlink(&m);
        slot_release(&m.value);
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
}

// ---- The docking operation ----

namespace {

const char16_t *const DOCK_EDGE_NAMES[] = {u"Top", u"Left", u"Bottom", u"Right"};
const int32_t DOCK_EDGE_CODES[] = {3, 6, 9, 12};

// The Dockable mode in the docking word (0 Never, 1 Always, 2 Disabled) and the message that
// tells a window whether it may be dragged.
const uint32_t DOCK_MODE_BITS = 0xF00000, DOCK_MODE_DISABLED = 2, DOCK_MSG_ENABLE = 5191;
const int DOCK_MODE_SHIFT = 20;

// An edge given as a number, or as the name the event message shows; -2 for anything else.
int32_t dock_edge_of(Word *item) {
    if (ws_kind(item) != BK_SIMPLE) return -2;
    if (!ws_is_char_type(ws_elem_type(item))) return ws_array_count(item) == 1 ? pk_item_as_int(item, 0, -2) : -2;
    char16_t text[16] = {};
    Word n = ws_array_count(item);
    if (n >= 16) return -2;
    for (Word i = 0; i < n; i++) text[i] = (char16_t)pk_item_as_int(item, (int64_t)i, 0);
    if (std::u16string(text) == u"None") return -1;
    for (int k = 0; k < 4; k++)
        if (std::u16string(text) == DOCK_EDGE_NAMES[k]) return DOCK_EDGE_CODES[k];
    return -2;
}

// The screen rectangle as (y x height width) in the object's units within the host's client area.
void dock_rect_to_units(Word host, Word object, const QwRect &screen, float ps[4]) {
    QwRect r = screen;
    if (QwHwnd h = (QwHwnd)gui_object_hwnd(host); h && host != GUI_ROOT) {
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(h, &a);
        qw_screen_to_client(h, &b);
        r = QwRect{a.x, a.y, b.x, b.y};
    }
    uint8_t *rec = gui_object_get(object);
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(rec, GREC_POSN + 4 * i);
    pixels_to_coord_rect(rec, &r, ps, gui_object_get(host), gui_effective_coord(rec));
}

void dock_units_to_rect(Word host, Word object, const float ps[4], QwRect *screen) {
    QwRect r{0, 0, 0, 0};
    uint8_t *rec = gui_object_get(object);
    coord_rect_to_pixels(rec, &r, ps, gui_object_get(host), gui_effective_coord(rec));
    if (QwHwnd h = (QwHwnd)gui_object_hwnd(host); h && host != GUI_ROOT) {
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_client_to_screen(h, &a);
        qw_client_to_screen(h, &b);
        r = QwRect{a.x, a.y, b.x, b.y};
    }
    *screen = r;
}

// Closes the windows of the object and its subtree, children first.
int dock_close_child(Word child, void *, Word *) {
    gui_for_each_child(child, dock_close_child, nullptr);
    gui_close_os_side(child);
    return 1;
}

// Every Splitter below forgets where it was: it is placed afresh in its new parent.
int dock_forget_splitter(Word child, void *, Word *) {
    gui_for_each_child(child, dock_forget_splitter, nullptr);
    uint8_t *r = gui_object_find(child);
    if (r && r[GREC_CLASS] == GC_SPLITTER) {
        gui_rec_set_float(r, GREC_POSN, (float)GUI_NOT_GIVEN);
        gui_rec_set_float(r, GREC_POSN + 4, (float)GUI_NOT_GIVEN);
    }
    return 1;
}

// The nearest window of an object: its own, else its nearest ancestor's.
QwHwnd dock_nearest_window(Word index) {
    for (Word i = index; i && gui_object_find(i); i = gui_parent_index(i))
        if (QwHwnd h = (QwHwnd)gui_object_hwnd(i)) return h;
    return 0;
}

// The last part of the object's name (after its last dot).
std::u16string dock_leaf_name(Word index) {
    char16_t name[256];
    size_t n = gui_object_name(index, name, 256);
    std::u16string s(name, n);
    size_t dot = s.rfind(u'.');
    return dot == std::u16string::npos ? s : s.substr(dot + 1);
}

// A TabButton named leaf made in the TabControl with the caption, the page's tab from then on;
// the control shows the page.
void dock_tab_button_for_page(Word control, Word page, const std::u16string &leaf, const char16_t *caption) {
    SpaceSave save;
    ns_save_space(&save);
    gui_enter_object_space(control);
    uint32_t en = err_guarded([&] {
        LocalRoot cls, pair;
        roots_link(&cls, ws_word(pk_vector_from_wstr(u"TabButton")));
        roots_link(&pair, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
        Word name = ws_word(pk_vector_from_wstr(u"Caption"));
        ws_array_data(ws_ptr(pair.value))[0] = name;
        Word text = ws_word(pk_vector_from_wstr(caption));
        ws_array_data(ws_ptr(pair.value))[1] = text;
        Word *list = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(list)[0] = cls.value;
        ws_array_data(list)[1] = pair.value;
        roots_unlink(&pair);
        roots_unlink(&cls);
        pi_reg_set(REG_RARG, ws_word(list));
        pi_reg_set(REG_LARG, ws_word(pk_vector_from_wstr(leaf.c_str())));
        quad_wc();
    });
    ns_restore_saved(&save);
    if (en) return;
    Word tab = gui_index_of_name(leaf.c_str(), leaf.size());
    SpaceSave again;
    ns_save_space(&again);
    gui_enter_object_space(control);
    tab = gui_index_of_name(leaf.c_str(), leaf.size());
    ns_restore_saved(&again);
    if (!gui_object_find(tab) || gui_object_class(tab) != GC_TABBUTTON) return;
    gui_held_set(page, GS_TABOBJ, ws_counted(gui_object_block(tab)[GOB_SPACE]));
    tab_layout_pages(control);
    tab_select(control, tab);
}

}  // namespace

int dock_signal_event(Word host, Word object, int event, GuiDockRequest *request) {
    if (!gui_object_find(host) || !gui_object_find(object)) return -1;
    float ps[4];
    dock_rect_to_units(host, object, request->rect, ps);
    QwPoint at = request->mouse;
    if (QwHwnd h = (QwHwnd)gui_object_hwnd(host); h && host != GUI_ROOT) qw_screen_to_client(h, &at);
    if (gui_event_action(host, event) != EA_CALLBACK) {
        qdq_spy_event(event, host, GuiEventArgs{(int64_t)object, {request->edge, at.x, at.y, 0}, 0});
        return 1;
    }
    LocalRoot data;
    roots_link(&data, ws_word(ws_alloc_array(ET_DOUBLE, 1, 4)));
    for (int k = 0; k < 4; k++) reinterpret_cast<double *>(ws_array_data(ws_ptr(data.value)))[k] = ps[k];
    const int64_t p[4] = {request->edge, at.x, at.y, 0};
    int32_t ran = qdq_run_callback_now(event, host, (int64_t)object, p, data.value, 0);
    roots_unlink(&data);
    slot_release(&data.value);
    if (ran) return 1;  // the callback could not run: nothing refused it
    Word result = Rslt();
    Word *a = ws_is_block(result) ? ws_ptr(result) : nullptr;
    if (a && ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1 && !ws_is_char_type(ws_elem_type(a)) &&
        pk_item_as_double(a, 0, 1) == 0)
        return -1;
    if (!a || ws_kind(a) != BK_NESTED || ws_array_count(a) <= 6) return 1;
    Word edge_item = ws_array_data(a)[3];
    int32_t edge = ws_is_block(edge_item) ? dock_edge_of(ws_ptr(edge_item)) : -2;
    if (edge == -1) return -1;
    if (edge >= 0) request->edge = edge;
    Word rect_item = ws_array_data(a)[6];
    Word *r = ws_is_block(rect_item) ? ws_ptr(rect_item) : nullptr;
    if (r && ws_kind(r) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(r)) && ws_array_count(r) == 4) {
        float q[4];
        for (int k = 0; k < 4; k++) q[k] = (float)pk_item_as_double(r, k, 0);
        dock_units_to_rect(host, object, q, &request->rect);
    }
    return 1;
}

int dock_start_event(Word object) {
    if (!gui_object_find(object)) return -1;
    return qdq_call_event_now(EV_DOCKSTART, object) == 0 ? -1 : 1;
}

int64_t dock_object(Word object, GuiDockRequest *request) {
    Word target = request->target > 0 ? (Word)request->target : object;
    uint8_t *r = gui_object_find(target);
    if (!r) return -1;
    bool floating = request->host == 0;
    QwHwnd host_window = request->host;
    bool marked_floating = r[GREC_CLASS] == GC_FORM && !(gui_rec_u32(r, GREC_DOCK_FLAGS) & GDK_DOCKED);
    if (floating && !marked_floating) {
        QwHwnd own = (QwHwnd)gui_object_hwnd(target);
        host_window = own ? qw_get_parent(own) : 0;
        request->drag_state[0] = -1;
    }
    Word host = host_window ? gui_window_object_or(host_window, GUI_ROOT) : GUI_ROOT;
    if (floating) {
        // A floated object hangs under its old host's Form, or the current object's.
        host = gui_parent_index(target) ? gui_parent_index(target) : GUI_ROOT;
        if (host == GUI_ROOT || gui_object_class(host) == GC_TABCONTROL || gui_object_class(host) == GC_COOLBAR ||
            gui_object_class(host) == GC_PROPERTYSHEET) {
            Word form = gui_enclosing_form(host);
            host = form && form != target ? form : GUI_ROOT;
        }
    }
    if (host == GUI_ROOT && (gui_object_class(target) == GC_FORM) && gui_current_object_index())
        host = gui_current_object_index() != target ? gui_current_object_index() : GUI_ROOT;
    Word old_parent = gui_parent_index(target);
    if (dock_signal_event(host, target, EV_DOCKREQUEST, request) < 0) return -1;
    if (dock_signal_event(host, target, EV_DOCKACCEPT, request) < 0) return -1;
    if (gui_object_class(target) == GC_TOOLCONTROL) return (int64_t)host_window;
    int host_class = gui_object_class(host);
    int cls = floating ? GC_FORM
              : host_class == GC_PROPERTYSHEET ? GC_PROPERTYPAGE
              : host_class == GC_COOLBAR ? GC_COOLBAND
                                          : GC_SUBFORM;
    // The windows go, children first; a page of a TabControl loses its tab.
    char16_t caption[256] = {};
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(target)) qw_get_window_text(w, caption, 256);
    dock_close_child(target, nullptr, nullptr);
    if (gui_object_class(old_parent) == GC_TABCONTROL)
        if (Word tab = tab_of_page(target); tab && gui_object_find(tab)) gui_destroy_object(tab);
    Word fresh = dock_convert_class(target, cls);
    gui_link_last_child(fresh, host);
    uint8_t *nr = gui_object_get(fresh);
    uint32_t dock = gui_rec_u32(nr, GREC_DOCK_FLAGS) & ~GDK_DOCKED;
    gui_rec_set_u32(nr, GREC_DOCK_FLAGS, dock | (floating ? 0 : GDK_DOCKED));
    if (fresh != target) dock_layout_rename(fresh, target);
    if (request->rect.left != DOCK_NO_MOVE) {
        float ps[4];
        dock_rect_to_units(host, fresh, request->rect, ps);
        gui_store_given_posn(gui_object_get(fresh), ps);
    }
    gui_for_each_child(fresh, dock_forget_splitter, nullptr);
    if (!gui_recreate_object(fresh, nullptr, nullptr) || !gui_object_find(fresh)) return -1;
    // A dockable object stays dockable in its new window.
    uint32_t mode = (gui_rec_u32(gui_object_get(fresh), GREC_DOCK_FLAGS) & DOCK_MODE_BITS) >> DOCK_MODE_SHIFT;
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(fresh); w && mode) {
        qw_send(w, DOCK_MSG_REGISTER, 0, 0);
        qw_send(w, DOCK_MSG_ENABLE, 0, mode != DOCK_MODE_DISABLED);
    }
    if (host_class == GC_TABCONTROL && !floating) {
        // The new window's text, else the one the object showed before it moved.
        QwHwnd w = (QwHwnd)gui_object_hwnd(fresh);
        char16_t now[256] = {};
        if (w && qw_get_window_text(w, now, 256) > 0) memcpy(caption, now, sizeof now);
        std::u16string leaf = dock_leaf_name(fresh);
        if (!leaf.empty()) dock_tab_button_for_page(host, fresh, leaf, caption);
    }
    if (!(request->options & DOCK_OPT_KEEP_WINDOW) && request->rect.left != DOCK_NO_MOVE)
        if (QwHwnd w = dock_nearest_window(fresh)) {
            QwRect at = request->rect;
            if (QwHwnd parent = qw_get_parent(w); parent && (qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) {
                QwPoint a{at.left, at.top}, b{at.right, at.bottom};
                qw_screen_to_client(parent, &a);
                qw_screen_to_client(parent, &b);
                at = QwRect{a.x, a.y, b.x, b.y};
            }
            bool quiet = gui_quiet_change;
            gui_quiet_change = true;
            qw_set_window_pos(w, 0, at.left, at.top, at.right - at.left, at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
            gui_quiet_change = quiet;
        }
    qdq_call_event_now(EV_DOCKEND, host, (int64_t)old_parent, floating ? 0 : 1);
    return (int64_t)(host ? gui_object_hwnd(host) : 0);
}
