// The GUI object table: object blocks and their property blocks, registration under object
// indices, growth and trimming of the object vector, lookups, the walks over all objects and
// over an object's children, linking and destroying objects, the reset of the whole table, and
// what the heap walks need of the tree (see guiobj.h).
//
// Routines: the table in RootTable slot 2 (gui_object_table_new, gui_object_vector,
// gui_object_slot, gui_object_block); blocks (gui_block_new, gui_object_block_new,
// gui_class_block_new, gui_attach_property_block, gui_block_move_slots, gui_class_word: a class
// word wherever it moved); registration from the hint (gui_object_register, gui_object_slot_claim,
// gui_object_vector_grow, gui_object_vector_reserve); gui_object_get (system error 123);
// gui_object_find; gui_object_create; linking and unlinking (gui_link_last_child,
// gui_unlink_object, gui_destroy_all_objects); the extra values; the walks (gui_find_child,
// gui_for_each_child, gui_find_object, gui_for_each_object); trimming (gui_object_table_reclaim);
// the heap walks' calls (gui_mark_object_links, gui_keep_unnamed, gui_finalise_unreached,
// gui_collect_unreached, gui_check_root_children).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "com/ole/oleclient.h"
#include "com/server/server.h"
#include "core/standins.h"
#include "err.h"
#include "gui/dialogs/docking.h"
#include "gui/events/deferred.h"
#include "gui/guiobj.h"
#include "gui/objrefs.h"
#include "memory/regs.h"
#include "names/ns.h"

// Registration starts its scan here: 1 after a new table and after trimming, then the index
// last handed out.
static Word alloc_hint = 1;
// Trimming runs when this is 1: it is 0 while it runs (an allocation inside does not nest).
static int reclaim_gate = 1;

// ---- Blocks ----

Word *gui_block_new(Word words, Word type, Word slots) {
    return frame_new((int)((type >> 4) & 0xFF), words - 5, slots);
}

Word *gui_object_block_new(int kind, int cls) {
    Word slots = GuiClassTable[cls].slots;
    Word *p = gui_block_new(5 + slots + gui_class_group(kind, cls), GUI_OBJECT_TYPE, slots);
    uint8_t *r = gui_record_of(p);
    r[GREC_KIND] = (uint8_t)kind;
    r[GREC_CLASS] = (uint8_t)cls;
    return p;
}

Word *gui_class_block_new(int cls) {
    return gui_block_new(GCB_RAW + GuiClassTable[cls].raw_words, GUI_CLASS_BLOCK_TYPE, GCB_SLOTS);
}

// The classes whose objects keep class values in the property-value vector, and the class words
// that move there (the class-specific slots after the seven common ones).
static bool keeps_class_values(int kind, int cls) {
    return cls == 61 || (kind == 1 && cls == 75) || kind == 58 || kind == 59 || kind == 62 ||
           kind == 83 || kind == 84 || kind == 88;
}
static const int MOVED_CLASS_WORDS[] = {11, 12, 13, 15, 16, 18, 19, 20};


static bool is_pointer_vector(Word v, Word items) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_NESTED && ws_rank(p) == 1 && ws_array_count(p) >= items;
}

void gui_block_move_slots(Word *slot) {
    Word *b = ws_ptr(*slot);
    uint8_t *r = gui_record_of(b);
    if (!keeps_class_values(r[GREC_KIND], r[GREC_CLASS])) return;
    Word sub = b[GOB_CLASS_BLOCK];
    if (!ws_is_block(sub) || ws_ptr(sub)[2] != GUI_CLASS_BLOCK_TYPE) return;
    Word props = ws_ptr(sub)[GCB_PROPERTIES];
    if (!is_pointer_vector(props, GUI_PROPERTY_ITEMS) || ws_array_data(ws_ptr(props))[5] != 0) return;
    Word *values = ws_alloc_array(ET_POINTER, 1, GUI_CLASS_VALUE_ITEMS);
    b = ws_ptr(*slot);
    Word *pv = ws_ptr(ws_ptr(b[GOB_CLASS_BLOCK])[GCB_PROPERTIES]);
    ws_array_data(pv)[5] = ws_word(values);
    Word *items = ws_array_data(values);
    int n = 0;
    for (int w : MOVED_CLASS_WORDS) {
        if (w >= 5 + b[GOB_SLOTS]) break;
        items[n++] = b[w];  // the reference moves with the word
        b[w] = 0;
    }
}

Word *gui_class_word(Word index, int word) {
    Word *b = gui_object_block(index);
    if (!b || word < GOB_BINDINGS + 1) return nullptr;
    uint8_t *r = gui_record_of(b);
    if (keeps_class_values(r[GREC_KIND], r[GREC_CLASS]) && ws_is_block(b[GOB_CLASS_BLOCK]) &&
        ws_ptr(b[GOB_CLASS_BLOCK])[2] == GUI_CLASS_BLOCK_TYPE) {
        Word props = ws_ptr(b[GOB_CLASS_BLOCK])[GCB_PROPERTIES];
        if (is_pointer_vector(props, GUI_PROPERTY_ITEMS) && is_pointer_vector(ws_array_data(ws_ptr(props))[5], GUI_CLASS_VALUE_ITEMS)) {
            Word *values = ws_array_data(ws_ptr(ws_array_data(ws_ptr(props))[5]));
            for (int i = 0; i < (int)std::size(MOVED_CLASS_WORDS); i++)
                if (MOVED_CLASS_WORDS[i] == word) return &values[i];
        }
    }
    return word < 5 + b[GOB_SLOTS] ? &b[word] : nullptr;
}

void gui_attach_property_block(Word *slot, int cls) {
    // Each piece is made before it is stored, so that a WS FULL leaves the block as it was.
    LocalRoot pb, pv;
    roots_link(&pb, ws_word(gui_class_block_new(cls)));
    roots_link(&pv, ws_word(ws_alloc_array(ET_POINTER, 1, GUI_PROPERTY_ITEMS)));
    Word *first = ws_alloc_array(ET_POINTER, 1, GUI_PROPERTY_FIRST_ITEMS);
    ws_array_data(ws_ptr(pv.value))[0] = ws_word(first);
    Word *p = ws_ptr(pb.value);
    p[GCB_PROPERTIES] = pv.value;  // the local root's count moves with it
    roots_unlink(&pv);
    Word *b = ws_ptr(*slot);
    Word old = b[GOB_CLASS_BLOCK];
    b[GOB_CLASS_BLOCK] = pb.value;
    roots_unlink(&pb);
    slot_release(&old);
}

bool gui_is_object_block(const Word *p) {
    if (p[0] >= 0 || (p[2] & 0xFFFF) != GUI_OBJECT_TYPE) return false;
    Word w = p[GOB_SLOTS];
    return w >= 0 && 5 + w + 2 <= ws_block_words(p);
}

Word *gui_block_of_record(uint8_t *record) {
    // The record fills the block's last words, whose first follows the block's slots; the
    // slot count sits GOB_SLOTS words from the block start.
    Word *w = reinterpret_cast<Word *>(record);
    for (Word n = 0; n < 256; n++)
        if (w[-5 - n + GOB_SLOTS] == n && (w[-5 - n + 2] & 0xFFFF) == GUI_OBJECT_TYPE) return w - 5 - n;
    return nullptr;
}

// ---- The vector ----

static Word *objtable_table() {
    Word t = root_slot(RT_GUI_OBJECTS);
    return is_pointer_vector(t, GUI_TABLE_ITEMS) ? ws_ptr(t) : nullptr;
}

Word *gui_object_vector() {
    Word *t = objtable_table();
    if (!t) return nullptr;
    Word v = ws_array_data(t)[GUI_TABLE_OBJECTS];
    return is_pointer_vector(v, 0) ? ws_ptr(v) : nullptr;
}

Word gui_object_vector_length() {
    Word *v = gui_object_vector();
    return v ? ws_array_count(v) : 0;
}

Word *gui_object_slot(Word index) {
    Word *v = gui_object_vector();
    if (!v || index <= 0 || index > ws_array_count(v)) return nullptr;
    return &ws_array_data(v)[index - 1];
}

Word *gui_object_block(Word index) {
    Word *s = gui_object_slot(index);
    return s && ws_is_block(*s) ? ws_ptr(*s) : nullptr;
}

// Objects held by code outside the workspace (gui_object_hold), by index.
static std::vector<Word> objtable_held;

void gui_object_table_new() {
    objtable_held.clear();
    Word *objects = ws_alloc_array(ET_POINTER, 1, GUI_VECTOR_START);
    LocalRoot hold;
    roots_link(&hold, ws_word(objects));
    Word *t = ws_alloc_array(ET_POINTER, 1, GUI_TABLE_ITEMS);
    ws_array_data(t)[GUI_TABLE_OBJECTS] = hold.value;
    roots_unlink(&hold);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    root_slot(RT_GUI_OBJECTS) = ws_word(t);
    alloc_hint = 1;
}

Word gui_object_hint() { return alloc_hint; }

Word gui_object_vector_grow(Word n) {
    Word old = gui_object_vector_length();
    Word *nv = ws_alloc_array(ET_POINTER, 1, old + n);  // before anything moves
    Word *v = gui_object_vector();
    old = ws_array_count(v);  // trimming under the allocation may have shortened it
    memcpy(ws_array_data(nv), ws_array_data(v), (size_t)old * 8);
    memset(ws_array_data(v), 0, (size_t)old * 8);  // the references moved
    Word *cell = &ws_array_data(objtable_table())[GUI_TABLE_OBJECTS];
    Word gone = *cell;
    *cell = ws_word(nv);
    slot_release(&gone);
    return old + 1;
}

// By 10 slots while the vector is short, by an eighth of its length (at least 10) above.
static Word growth_step(Word length) {
    if (length < 1000) return 10;
    Word n = length / 8;
    return n < 10 ? 10 : n;
}

void gui_object_vector_reserve(Word n) {
    Word length = gui_object_vector_length(), free_slots = 0;
    for (Word i = 1; i <= length; i++)
        if (!gui_object_block(i)) free_slots++;
    if (free_slots < n) gui_object_vector_grow(n - free_slots);
}

Word gui_object_slot_claim(Word *block, Word first, Word last) {
    Word *data = ws_array_data(gui_object_vector());
    for (Word i = first; i <= last; i++) {
        Word v = data[i - 1];
        if (v == ws_word(block)) {
            if (gui_rec_index(gui_record_of(block)) != (int32_t)i) sys_error(132);
            return i;
        }
        if (!ws_is_block(v)) {
            block[1]++;
            data[i - 1] = ws_word(block);
            return i;
        }
    }
    return 0;
}

Word gui_object_register(Word *slot) {
    Word length = gui_object_vector_length();
    Word own = gui_rec_index(gui_record_of(ws_ptr(*slot)));
    if (own > 0 && gui_object_block(own) == ws_ptr(*slot)) return alloc_hint = own;
    Word h = alloc_hint < 1 || alloc_hint > length ? 1 : alloc_hint;
    Word index = gui_object_slot_claim(ws_ptr(*slot), h, length);
    if (!index) index = gui_object_slot_claim(ws_ptr(*slot), 1, h);
    if (!index) {
        index = gui_object_vector_grow(growth_step(length));
        Word *b = ws_ptr(*slot);
        b[1]++;
        *gui_object_slot(index) = ws_word(b);
    }
    alloc_hint = index;
    return index;
}

void gui_object_clear_slot(Word index) {
    if (Word *s = gui_object_slot(index)) slot_release(s);
}

void gui_object_forget_block(Word *block) {
    for (Word i = 2; i <= gui_object_vector_length(); i++) {
        Word *s = gui_object_slot(i);
        if (*s == ws_word(block)) slot_release(s);
    }
}

uint8_t *gui_object_find(Word index) {
    Word *b = gui_object_block(index);
    return b ? gui_record_of(b) : nullptr;
}

uint8_t *gui_object_find_checked(Word index) { return objtable_table() ? gui_object_find(index) : nullptr; }

uint8_t *gui_object_get(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) {
        errno = (int)index;  // the process error number the report shows
        sys_error(123);
    }
    return r;
}

bool gui_record_is_live(uint8_t *record) {
    Word *b = gui_object_block(gui_rec_index(record));
    return b && gui_record_of(b) == record;
}

Word gui_block_index(Word *block) {
    if (!gui_is_object_block(block)) return 0;
    Word i = gui_rec_index(gui_record_of(block));
    return gui_object_block(i) == block ? i : 0;
}

// ---- Making, linking and destroying ----

// The block of a link word, or null.
static Word *linked(Word w) { return ws_is_block(w) ? ws_ptr(w) : nullptr; }

// Stores a counted reference to target (0: none) in a link word, releasing what it held.
static void link_store(Word *word, Word *target) {
    if (target) target[1]++;
    Word old = *word;
    *word = target ? ws_word(target) : 0;
    slot_release(&old);
}

Word gui_object_create(const char16_t *name, int kind, int cls, Word parent) {
    int asked = cls;
    if (kind == GK_OCXCONTROL || kind == GK_VBXCONTROL) cls = kind;
    // A class outside the table, or one without the common link words (NameSpace).
    if (cls < 0 || cls >= GUI_CLASSES || GuiClassTable[cls].slots < GOB_BINDINGS - 4)
        err_raise(EN_DOMAIN, 0, 0, "objects", 1);
    LocalRoot hold;
    roots_link(&hold, ws_word(gui_object_block_new(kind, cls)));
    if (kind == GK_OCXCONTROL) gui_rec_set_u32(gui_record_of(ws_ptr(hold.value)), GREC_TAIL, (uint32_t)asked);
    gui_attach_property_block(&hold.value, cls);
    gui_block_move_slots(&hold.value);
    roots_unlink(&hold);
    RegSlot &r4 = reg_ctx.regs[REG_WORK];
    slot_release(&r4.value);
    r4 = RegSlot{hold.value, 0, nullptr};
    if (parent == 0) return 0;
    Word index = gui_object_bind_name(name, parent);
    if (parent > 0) gui_link_last_child(index, parent);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    return index;
}

// The object linked last: objects are mostly made one after the other under one parent, so it
// is usually that parent's last child, found without walking the chain.
static Word last_linked;

void gui_link_last_child(Word index, Word parent) {
    Word *p = gui_object_block(parent);
    gui_object_get(index);
    Word *b = gui_object_block(index);
    if (!p || p == b) return;
    if (linked(b[GOB_PARENT]) == p && !linked(b[GOB_NEXT])) {  // already the last: relinking walks
        last_linked = index;
        return;
    }
    if (linked(b[GOB_PARENT])) gui_unlink_object(index);
    Word *last = gui_object_block(last_linked);
    if (!last || linked(last[GOB_PARENT]) != p || linked(last[GOB_NEXT])) {
        last = linked(p[GOB_FIRST_CHILD]);
        while (last && linked(last[GOB_NEXT])) last = linked(last[GOB_NEXT]);
    }
    last_linked = index;
    if (last) {
        link_store(&last[GOB_NEXT], b);
        link_store(&b[GOB_PREV], last);
    } else {
        link_store(&p[GOB_FIRST_CHILD], b);
    }
    link_store(&b[GOB_PARENT], p);
}

void gui_unlink_object(Word index) {
    Word *b = gui_object_block(index);
    if (!b) return;
    b[1]++;  // the block outlives its links meanwhile
    Word *prev = linked(b[GOB_PREV]), *next = linked(b[GOB_NEXT]), *p = linked(b[GOB_PARENT]);
    if (prev) link_store(&prev[GOB_NEXT], next);
    else if (p && linked(p[GOB_FIRST_CHILD]) == b) link_store(&p[GOB_FIRST_CHILD], next);
    if (next) link_store(&next[GOB_PREV], prev);
    link_store(&b[GOB_NEXT], nullptr);
    link_store(&b[GOB_PREV], nullptr);
    link_store(&b[GOB_PARENT], nullptr);
    Word self = ws_word(b);
    slot_release(&self);
}

// ---- The extra values ----

// The first item of the property-value vector (the 6-item vector): its cell, or null.
static Word *first_item_cell(Word index) {
    Word *b = gui_object_block(index);
    if (!b || !ws_is_block(b[GOB_CLASS_BLOCK])) return nullptr;
    Word pv = ws_ptr(b[GOB_CLASS_BLOCK])[GCB_PROPERTIES];
    return ws_is_block(pv) ? &ws_array_data(ws_ptr(pv))[0] : nullptr;
}

Word gui_object_extra_get(Word index, int position) {
    Word *cell = first_item_cell(index);
    if (!cell || !ws_is_block(*cell)) return 0;
    Word extra = ws_array_data(ws_ptr(*cell))[0];
    return ws_is_block(extra) ? ws_array_data(ws_ptr(extra))[position] : 0;
}

void gui_object_extra_ensure(Word index) {
    Word *cell = first_item_cell(index);
    if (!cell || ws_is_block(*cell)) return;
    Word *first = ws_alloc_array(ET_POINTER, 1, GUI_PROPERTY_FIRST_ITEMS);
    *first_item_cell(index) = ws_word(first);
}

Word gui_object_extra_set(Word index, int position, Word value) {
    gui_object_extra_ensure(index);
    Word *cell = first_item_cell(index);
    if (!cell) return value;
    Word *first = ws_ptr(*cell);
    if (!ws_is_block(ws_array_data(first)[0])) {
        LocalRoot v;
        ws_add_ref(value);
        roots_link(&v, value);
        Word *extra = ws_alloc_array(ET_POINTER, 1, GUI_EXTRA_ITEMS);
        first = ws_ptr(*first_item_cell(index));
        ws_array_data(first)[0] = ws_word(extra);
        roots_unlink(&v);
        value = v.value;
        slot_release(&v.value);
    }
    Word *item = &ws_array_data(ws_ptr(ws_array_data(first)[0]))[position];
    ws_add_ref(value);
    Word old = *item;
    *item = value;
    slot_release(&old);
    return value;
}

// ---- Walks ----

int gui_is_linked_child(Word index) {
    Word *b = gui_object_block(index);
    Word *p = b ? linked(b[GOB_PARENT]) : nullptr;
    if (!p) return 0;
    for (Word *c = linked(p[GOB_FIRST_CHILD]); c; c = linked(c[GOB_NEXT]))
        if (c == b) return 1;
    return 0;
}

Word gui_find_child(Word index, GuiChildFn fn, void *arg) {
    Word *b = gui_object_block(index);
    for (Word *c = b ? linked(b[GOB_FIRST_CHILD]) : nullptr; c; c = linked(c[GOB_NEXT]))
        if (Word v = fn(gui_rec_index(gui_record_of(c)), arg)) return v;
    return 0;
}

int gui_for_each_child(Word index, GuiChildVisitFn fn, void *arg) {
    Word *b = gui_object_block(index);
    if (!b) return 0;
    Word *c = linked(b[GOB_FIRST_CHILD]);
    Word child = c ? gui_rec_index(gui_record_of(c)) : 0;
    // The parent's block is held: a visit can move it (compared at its old place, the walk
    // stopped after the first child), or end the object.
    LocalRoot parent;
    roots_link(&parent, ws_counted(ws_word(b)));
    int all = 1;
    while (child) {
        Word *cb = gui_object_block(child);
        if (!cb) { all = 0; break; }  // past the vector or free
        Word *n = linked(cb[GOB_NEXT]);
        Word next = n ? gui_rec_index(gui_record_of(n)) : 0;
        if (!fn(child, arg, cb)) { all = 0; break; }
        if (gui_object_block(index) != ws_ptr(parent.value)) { all = 0; break; }  // the parent has gone
        child = next;
    }
    roots_unlink(&parent);
    slot_release(&parent.value);
    return all;
}

// A docked object's alternates hold their indices but are no live objects: walks pass them by.
static bool objtable_walked(Word index) {
    Word *b = gui_object_block(index);
    return b && !dock_is_alternate(b);
}

Word gui_find_object(GuiObjectFn fn, void *arg) {
    Word n = gui_object_vector_length();
    for (Word i = 1; i <= n; i++)
        if (objtable_walked(i) && fn(i, arg)) return i;
    return 0;
}

int gui_for_each_object(GuiObjectFn fn, void *arg) {
    Word i = 1;
    for (; i <= gui_object_vector_length(); i++)
        if (objtable_walked(i) && !fn(i, arg)) break;
    return i == gui_object_vector_length() ? 1 : 0;
}

// ---- Trimming, reset ----

Word gui_object_table_reclaim() {
    if (!reclaim_gate || ws_current_heap() != 4) return 0;
    reclaim_gate--;
    Word shortened = 0;
    Word *v = gui_object_vector();
    Word length = v ? ws_array_count(v) : 0;
    if (length > GUI_VECTOR_START) {
        Word top = length;
        while (top > GUI_VECTOR_START && !ws_is_block(ws_array_data(v)[top - 1])) top--;
        if (top < length) {
            vector_truncate(v, top);  // the cut-off words become a free block
            alloc_hint = 1;
            shortened = 1;
        }
    }
    // No .NET bridge or external threads to sweep here.
    Word ran = gui_run_deferred() ? 1 : 0;
    reclaim_gate++;
    return shortened + ran;
}

static int destroy_kind(Word index, void *kind) {
    uint8_t *r = gui_object_find(index);
    if (index >= 2 && r && r[GREC_KIND] == *static_cast<int *>(kind)) gui_destroy_object(index);
    return 1;
}

static int hide_top_form(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (index >= 2 && r && gui_parent_index(index) == GUI_ROOT && r[GREC_KIND] == GK_WINDOW &&
        r[GREC_CLASS] == GC_FORM && gui_window_hooks.hide && gui_rec_u64(r, GREC_HWND))
        gui_window_hooks.hide(gui_rec_u64(r, GREC_HWND));
    return 1;
}

static int destroy_top(Word index, void *) {
    if (index >= 2 && gui_parent_index(index) == GUI_ROOT) gui_destroy_object(index);
    return 1;
}

void gui_destroy_all_objects() {
    int ole_client = GC_OLECLIENT;
    gui_for_each_object(destroy_kind, &ole_client);
    olesrv_stop_all();
    gui_for_each_object(hide_top_form, nullptr);
    gui_for_each_object(destroy_top, nullptr);
    gui_object_clear_slot(GUI_ROOT);
}

// ---- The heap walks ----

static void mark_link(Word *word) {
    if (ws_is_block(*word)) *word |= 2;
}

void gui_mark_object_links(Word *b) {
    mark_link(&b[GOB_NEXT]);
    mark_link(&b[GOB_PREV]);
    mark_link(&b[GOB_PARENT]);
    mark_link(&b[GOB_FIRST_CHILD]);
}

Word gui_references_for_space(Word *b) {
    Word index = gui_block_index(b);
    if (index <= GUI_ROOT || gui_record_of(b)[GREC_CLASS] != GC_OLECLIENT) return 0;
    OleClientRecord *rec = ole_client_record(index);
    if (!rec || !rec->with_space) return 0;
    // The table's slot, then the tree's links to the block (link words are counted).
    Word held = 1;
    Word *w = nullptr;
    if ((w = linked(b[GOB_PREV] & ~(Word)2)) && linked(w[GOB_NEXT] & ~(Word)2) == b) held++;
    else if ((w = linked(b[GOB_PARENT] & ~(Word)2)) && linked(w[GOB_FIRST_CHILD] & ~(Word)2) == b) held++;
    if ((w = linked(b[GOB_NEXT] & ~(Word)2)) && linked(w[GOB_PREV] & ~(Word)2) == b) held++;
    for (Word *c = linked(b[GOB_FIRST_CHILD] & ~(Word)2); c; c = linked(c[GOB_NEXT] & ~(Word)2))
        if (linked(c[GOB_PARENT] & ~(Word)2) == b) held++;
    return held;
}

void gui_mark_object_links_all(Word *b) {
    gui_mark_object_links(b);
    mark_link(&b[GOB_SPACE]);
    if (gui_record_of(b)[GREC_CLASS] == GC_OLECLIENT) {
        mark_link(&b[14]);
        mark_link(&b[15]);
    }
}

// A link word of a live block that leads into garbage: moved on along follow (a link word of
// the garbage) to the first live block, or emptied. The count it held on the garbage is dropped
// without a release (the sweep frees the garbage).
static void objtable_relink(Word *word, int follow, bool (*marked)(const Word *)) {
    Word *t = linked(*word);
    if (!t || !marked(t)) return;
    Word *n = t;
    while (n && marked(n)) n = follow ? linked(n[follow]) : nullptr;
    t[1]--;
    *word = n ? ws_word(n) : 0;
    if (n) n[1]++;
}

void gui_object_hold(Word index) {
    if (index && std::find(objtable_held.begin(), objtable_held.end(), index) == objtable_held.end())
        objtable_held.push_back(index);
}

void gui_object_release(Word index) {
    auto at = std::find(objtable_held.begin(), objtable_held.end(), index);
    if (at != objtable_held.end()) objtable_held.erase(at);
}

bool gui_object_held(Word index) {
    return std::find(objtable_held.begin(), objtable_held.end(), index) != objtable_held.end();
}

void gui_keep_unnamed(bool (*marked)(const Word *), void (*keep)(Word *)) {
    Word *v = gui_object_vector();
    Word n = v ? ws_array_count(v) : 0;
    for (Word i = 1; i <= n; i++) {
        Word *b = linked(ws_array_data(v)[i - 1]);
        if (b && marked(b) && (i == GUI_ROOT || !ws_is_block(b[GOB_SPACE]) || gui_object_held(i))) keep(b);
    }
}

// What an OLE object holds lies outside the workspace: the partner's objects, the sinks, the
// sites.
static bool holds_ole_side(Word *b) {
    const uint8_t *r = gui_record_of(b);
    return r[GREC_KIND] == GK_OCXCONTROL || r[GREC_CLASS] == GC_OCXCLASS || r[GREC_CLASS] == GC_OLECLIENT;
}

static void keep_subtree(Word *b, bool (*marked)(const Word *), void (*keep)(Word *)) {
    if (marked(b)) keep(b);
    for (Word *c = linked(b[GOB_FIRST_CHILD] & ~(Word)2); c; c = linked(c[GOB_NEXT] & ~(Word)2))
        keep_subtree(c, marked, keep);
}

void gui_finalise_unreached(bool (*marked)(const Word *), void (*keep)(Word *)) {
    Word *v = gui_object_vector();
    Word n = v ? ws_array_count(v) : 0;
    for (Word i = 1; i <= n; i++) {
        Word *b = linked(ws_array_data(v)[i - 1]);
        if (!b || !marked(b) || !holds_ole_side(b)) continue;
        // The topmost object that goes with it: destroying that one destroys the whole subtree.
        Word *top = b;
        for (Word *p = linked(top[GOB_PARENT] & ~(Word)2); p && marked(p) && gui_block_index(p) > GUI_ROOT;
             p = linked(p[GOB_PARENT] & ~(Word)2))
            top = p;
        keep_subtree(top, marked, keep);
        gui_defer_destroy(top);
    }
}

Word gui_collect_unreached(bool (*marked)(const Word *)) {
    Word *v = gui_object_vector();
    if (!v) return 0;
    Word n = ws_array_count(v), released = 0;
    Word *data = ws_array_data(v);
    // Live blocks must not keep a link into garbage: each chain closes over it.
    for (Word i = 1; i <= n; i++) {
        Word *b = linked(data[i - 1]);
        if (!b || marked(b)) continue;
        objtable_relink(&b[GOB_NEXT], GOB_NEXT, marked);
        objtable_relink(&b[GOB_PREV], GOB_PREV, marked);
        objtable_relink(&b[GOB_FIRST_CHILD], GOB_NEXT, marked);
        objtable_relink(&b[GOB_PARENT], 0, marked);
    }
    for (Word i = 1; i <= n; i++) {
        Word *b = linked(data[i - 1]);
        if (!b || !marked(b)) continue;
        b[1]--;
        data[i - 1] = 0;
        released++;
    }
    gui_object_refs_drop_unreached(marked);
    return released;
}

Word *gui_check_root_children() {
    Word *root = gui_object_block(GUI_ROOT);
    Word steps = gui_object_vector_length();
    for (Word *c = root ? linked(root[GOB_FIRST_CHILD]) : nullptr; c; c = linked(c[GOB_NEXT])) {
        if (!gui_is_object_block(c) || gui_block_index(c) == 0) return c;
        if (steps-- == 0) return c;  // a chain longer than the table: a loop
    }
    return nullptr;
}

