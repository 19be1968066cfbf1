// Making GUI objects from the staging record and realising them: the class's creator, the
// Create event, the texts, items and states pushed to the new window.
#include <climits>
#include <cstring>

#include "err.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/repaint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "partners/tcp.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

GuiPropStaging gui_staging;
Word gui_building_index, gui_creating_index;
int gui_creating_wire;
void (*gui_create_event_hook)(Word index);
int gui_failing_class = -1, gui_failing_mode;
int32_t gui_high_accessibility = -1;

// Words of a Form's block: its default and cancel buttons (counted).
const int GOB_FORM_DEFAULT = 13, GOB_FORM_CANCEL = 14;
// The property block's word of the held values.
const int GCB_HELD = GCB_PROPERTIES + 1;

// ---- The staging record ----

Word *gui_table_cell(int item) { return &ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[item]; }
Word *gui_staged_values() { return gui_table_cell(GUI_TABLE_STAGED_VALUES); }

void gui_props_reset_defaults(int cls, int kind, Word parent) {
    slot_release(gui_staged_values());
    tcp_staging_clear(&tcp_staging);  // a TCPSocket's staged tail, with its look-up names
    gui_staging = GuiPropStaging{};
    gui_staging.cls = cls;
    gui_staging.kind = kind;
    gui_staging.parent = parent;
    auto edge = (uint32_t)gui_default_edge_style(kind == GK_OCXCONTROL ? GC_OCXCONTROL : cls, parent);
    gui_staging.flags = GF_VISIBLE | GF_ACTIVE | (edge << GF_EDGE_SHIFT);
    gui_staging.inherited = 2;
    gui_staging.flags |= (uint32_t)gui_staging.inherited << GF_TRANSLATE_SHIFT;
    gui_staging.posn[0] = gui_staging.posn[1] = GUI_NOT_GIVEN;
    gui_staging.size[0] = gui_staging.size[1] = GUI_NOT_GIVEN;
    gui_staging.vscroll = gui_staging.hscroll = GUI_NO_SCROLL;
    gui_staging.index_position = GUI_APPEND;
    gui_staging.interval = 1000;
}

Word *gui_stage_slot(int slot) {
    if (!ws_is_block(*gui_staged_values())) {
        Word *v = ws_alloc_array(ET_POINTER, 1, GUI_STAGE_SLOTS);
        memset(ws_array_data(v), 0, GUI_STAGE_SLOTS * sizeof(Word));
        *gui_staged_values() = ws_word(v);
    }
    return &ws_array_data(ws_ptr(*gui_staged_values()))[slot];
}

// ---- Held values ----

static Word *held_vector(Word index) {
    Word *b = gui_object_block(index);
    if (!b || !ws_is_block(b[GOB_CLASS_BLOCK])) return nullptr;
    Word v = ws_ptr(b[GOB_CLASS_BLOCK])[GCB_HELD];
    return ws_is_block(v) ? ws_ptr(v) : nullptr;
}

Word gui_held_value(Word index, int slot) {
    Word *v = held_vector(index);
    return v ? ws_array_data(v)[slot] : 0;
}

void gui_held_set(Word index, int slot, Word value) {
    LocalRoot hold;
    roots_link(&hold, value);
    if (!held_vector(index)) {
        Word *v = ws_alloc_array(ET_POINTER, 1, GUI_STAGE_SLOTS);
        memset(ws_array_data(v), 0, GUI_STAGE_SLOTS * sizeof(Word));
        Word *pb = ws_ptr(gui_object_block(index)[GOB_CLASS_BLOCK]);
        slot_release(&pb[GCB_HELD]);
        pb[GCB_HELD] = ws_word(v);
    }
    Word *cell = &ws_array_data(held_vector(index))[slot];
    Word old = *cell;
    *cell = hold.value;
    roots_unlink(&hold);
    slot_release(&old);
}

// ---- Forms' buttons ----

static Word *form_word(Word form, int word) {
    uint8_t *r = gui_object_find(form);
    if (!r || r[GREC_KIND] != GK_WINDOW ||
        (r[GREC_CLASS] != GC_FORM && r[GREC_CLASS] != GC_SUBFORM && r[GREC_CLASS] != GC_PROPERTYSHEET))
        return nullptr;
    return &gui_object_block(form)[word];
}

Word gui_form_default_button(Word form) {
    Word *w = form_word(form, GOB_FORM_DEFAULT);
    return w && ws_is_block(*w) ? gui_block_index(ws_ptr(*w)) : 0;
}

Word gui_form_cancel_button(Word form) {
    Word *w = form_word(form, GOB_FORM_CANCEL);
    return w && ws_is_block(*w) ? gui_block_index(ws_ptr(*w)) : 0;
}

void gui_form_set_button(Word form, int cancel, Word button) {
    Word *w = form_word(form, cancel ? GOB_FORM_CANCEL : GOB_FORM_DEFAULT);
    if (!w) return;
    Word *b = gui_object_block(button);
    Word v = b ? ws_counted(ws_word(b)) : 0;
    Word old = *w;
    *w = v;
    slot_release(&old);
}

static int uncheck_radio(Word child, void *self, Word *) {
    uint8_t *r = gui_object_find(child);
    if (r && child != *(Word *)self && r[GREC_CLASS] == GC_MENUITEM && r[GREC_STYLE] == GUI_STYLE_RADIO)
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_CHECKED);
    return 1;
}

void gui_menu_radio_update(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] != GC_MENUITEM || r[GREC_STYLE] != GUI_STYLE_RADIO ||
        !(gui_rec_flags(r) & GF_CHECKED))
        return;
    gui_for_each_child(gui_parent_index(index), uncheck_radio, &index);
}

// ---- Linking ----

void gui_link_child_at(Word index, Word position) {
    Word parent = gui_parent_index(index);
    if (!gui_object_find(index) || !gui_object_find(parent) || parent == index) return;
    gui_link_last_child(index, parent);  // unlinks it first
    if (position == GUI_APPEND) return;
    // Walk at most position children from the head; the object goes after the one reached.
    Word *p = gui_object_block(parent), *b = gui_object_block(index);
    Word *after = nullptr;
    Word *c = ws_is_block(p[GOB_FIRST_CHILD]) ? ws_ptr(p[GOB_FIRST_CHILD]) : nullptr;
    for (Word i = 0; i < position && c && c != b; i++) {
        after = c;
        c = ws_is_block(c[GOB_NEXT]) ? ws_ptr(c[GOB_NEXT]) : nullptr;
    }
    if (c == b) return;  // reached the object itself: it is last already, and in place
    gui_unlink_object(index);
    b = gui_object_block(index);
    p = gui_object_block(parent);
    Word *next = after ? (ws_is_block(after[GOB_NEXT]) ? ws_ptr(after[GOB_NEXT]) : nullptr)
                       : (ws_is_block(p[GOB_FIRST_CHILD]) ? ws_ptr(p[GOB_FIRST_CHILD]) : nullptr);
    auto store = [](Word *word, Word *target) {
        Word v = target ? ws_counted(ws_word(target)) : 0;
        Word old = *word;
        *word = v;
        slot_release(&old);
    };
    if (after) store(&after[GOB_NEXT], b);
    else store(&p[GOB_FIRST_CHILD], b);
    store(&b[GOB_PREV], after);
    store(&b[GOB_NEXT], next);
    if (next) store(&next[GOB_PREV], b);
    store(&b[GOB_PARENT], p);
}

void gui_link_first_child(Word index) { gui_link_child_at(index, 0); }

// ---- Making ----

static bool has_range_record(int cls) { return cls == GC_SPINNER || cls == 52; }

Word gui_new_object() {
    GuiPropStaging &s = gui_staging;
    int kind = s.kind, cls = s.cls;
    Word parent = s.parent ? s.parent : GUI_ROOT;
    Word index = gui_object_create(s.name[0] ? s.name : nullptr, kind, cls, parent);
    Word *thread = thread_running();
    gui_set_object_thread(index, thread ? (int32_t)thread[TR_NUMBER] : 0);
    uint8_t *r = gui_object_get(index);
    cls = r[GREC_CLASS];
    gui_rec_set_u32(r, GREC_INDEX, (uint32_t)index);
    gui_rec_set_u32(r, GREC_FLAGS, s.flags);
    r[GREC_STYLE] = s.style;
    int parent_class = gui_object_find(parent) ? gui_object_find(parent)[GREC_CLASS] : -1;
    if (gui_kind_is_window(kind)) {
        r[GREC_COORD] = s.coord;
        gui_rec_set_float(r, GREC_POSN, s.posn[0]);
        gui_rec_set_float(r, GREC_POSN + 4, s.posn[1]);
        gui_rec_set_float(r, GREC_SIZE, s.size[0]);
        gui_rec_set_float(r, GREC_SIZE + 4, s.size[1]);
        memcpy(r + GREC_ATTACH, s.attach, 4);
        gui_rec_set_u32(r, GREC_VSCROLL, (uint32_t)s.vscroll);
        gui_rec_set_u32(r, GREC_HSCROLL, (uint32_t)s.hscroll);
        r[GREC_JUSTIFY] = s.justify;
        r[GREC_ALIGN] = s.align;
        gui_rec_set_u64(r, GREC_AUX, 0);
        gui_rec_set_u64(r, GREC_HWND, 0);
        gui_rec_set_u32(r, GREC_BCOL, s.bcol);
        gui_rec_set_u32(r, GREC_FCOL, s.fcol);
        gui_rec_set_u32(r, GREC_OPTIONS, s.options);
        if (parent_class == GC_GRID) gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_VISIBLE);
    }
    if (cls == GC_TIMER) gui_rec_set_u32(r, GREC_TIMER_INTERVAL, (uint32_t)s.interval);
    // The staged arrays move into the object (a Clipboard takes none), the staging slots empty.
    if (cls != GC_CLIPBOARD && ws_is_block(*gui_staged_values())) {
        Word *pb = ws_ptr(gui_object_block(index)[GOB_CLASS_BLOCK]);
        slot_release(&pb[GCB_HELD]);
        pb[GCB_HELD] = *gui_staged_values();
        *gui_staged_values() = 0;
    }
    if (cls == GC_BUTTON) {
        r = gui_object_get(index);
        bool drawn = gui_held_value(index, GS_PICTURE) || parent_class == GC_GRID ||
                     parent_class == GC_TOOLBAR || (r[GREC_STYLE] == 0 && s.fcol != 0);
        uint32_t f = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, drawn ? f | GF_OWNER_DRAWN : f & ~GF_OWNER_DRAWN);
    }
    if (has_range_record(cls) && !gui_held_value(index, GS_RANGE)) {
        Word *range = ws_alloc_array(ET_INT32, 1, 3);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(range));
        d[0] = 1;
        d[1] = 100;
        d[2] = GUI_APPEND;
        gui_held_set(index, GS_RANGE, ws_word(range));
    }
    // The staged event bindings move into the object.
    Word staged = *gui_table_cell(GUI_TABLE_STAGED);
    *gui_table_cell(GUI_TABLE_STAGED) = 0;
    Word *b = gui_object_block(index);
    Word old = b[GOB_BINDINGS];
    b[GOB_BINDINGS] = staged;
    slot_release(&old);
    return index;
}

// ---- Realising ----

bool gui_text_set_at_creation(Word index, int cls) {
    if (cls == 5) {  // Label
        if (gui_high_accessibility < 0)
            gui_high_accessibility = config_int_bounded(u"QuorvaHighAccessibility", 0, INT32_MIN, INT32_MAX);
        return gui_high_accessibility != 0;
    }
    if (cls == GC_COMBO) return false;
    if (!gui_class_has_property(GP_CAPTION, cls) && !gui_class_has_property(GP_TEXT, cls)) return true;
    Word text = gui_held_value(index, GS_TEXT);
    if (!ws_is_block(text)) return true;
    Word *a = ws_ptr(text);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return false;
    if (ws_rank(a) == 0) return true;
    return ws_rank(a) == 1 && ws_array_count(a) < 256;
}

[[noreturn]] static void refused_push() { err_raise(EN_LIMIT, 0, 0, "objects", 0); }

Word gui_realize_object(Word index, int wire, int notify) {
    (void)notify;  // no resource users to tell yet
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    gui_creating_index = index;
    gui_creating_wire = wire;
    int made;
    if (gui_failing_mode == 1 && cls == gui_failing_class) made = 0;
    else if (kind == GK_OCXCONTROL) made = GuiClassCreateTable[GC_OCXCONTROL](index);
    else made = cls < GUI_CLASSES ? GuiClassCreateTable[cls](index) : 0;
    gui_creating_index = 0;
    if (!gui_object_find(index)) return 0;
    if (wire && kind != GK_GRAPHIC && index != GUI_ROOT) gui_link_child_at(index, (Word)gui_staging.index_position);
    gui_event_fix_spaces(index);
    if (!made) return 0;
    if (cls == GC_ACTIVEXCONTROL && gui_kind_is_window(kind)) {
        if (!xthread_hosted) {
            qdq_signal_event(EV_PRECREATE, index, 0, (Word)wire);
            qdq_signal_event(EV_CREATE, index, 0, (Word)wire);
        }
    } else {
        qdq_signal_event(EV_CREATE, index, 0, (Word)wire);
    }
    if (gui_create_event_hook) gui_create_event_hook(index);
    if (!gui_object_find(index)) return 0;
    if (kind == GK_GRAPHIC) return index;
    // Texts, items and ranges.
    if (!gui_text_set_at_creation(index, cls) && !textproc_dispatch(1, index)) refused_push();
    bool items = gui_class_has_property(GP_ITEMS, cls) && ws_is_block(gui_held_value(index, GS_ITEMS));
    if (items && !textproc_dispatch(5, index)) refused_push();
    if (has_range_record(cls) && !items) {
        Word range = gui_held_value(index, GS_RANGE);
        if (ws_is_block(range) && ws_array_count(ws_ptr(range)) >= 3 &&
            pk_item_as_int(ws_ptr(range), 2, 0) == GUI_APPEND) {
            ws_unshare(&ws_array_data(held_vector(index))[GS_RANGE]);
            Word *a = ws_ptr(gui_held_value(index, GS_RANGE));
            if (ws_elem_type(a) == ET_INT32) reinterpret_cast<int32_t *>(ws_array_data(a))[2] = 100;
        }
    }
    if (ws_is_block(gui_held_value(index, GS_SELITEMS)) && !textproc_dispatch(3, index)) refused_push();
    // Buttons: default and cancel.
    r = gui_object_get(index);
    if (cls == GC_BUTTON) {
        uint32_t f = gui_rec_flags(r);
        int style = r[GREC_STYLE];
        if (style != 0 && style != 57 && style != 58) {
            f &= ~(GF_DEFAULT | GF_CANCEL);
            gui_rec_set_u32(r, GREC_FLAGS, f);
        }
        Word form = gui_enclosing_form(index);
        if (f & GF_DEFAULT) gui_form_set_button(form, 0, index);
        if (f & GF_CANCEL) gui_form_set_button(form, 1, index);
    }
    if (cls == GC_MENUITEM) gui_menu_radio_update(index);
    return index;
}

// ---- Whole creations ----

// Deletes the object being built with its name after an error or a failed realisation.
static void drop_built() {
    Word index = gui_building_index;
    gui_building_index = 0;
    gui_delete_object(index, 1);
}

Word gui_create_object(int bind) {
    (void)bind;  // the object and its namespace were bound when it was made
    Word index = gui_new_object();
    gui_building_index = index;
    Word result = 0;
    uint32_t en = err_guarded([&] { result = gui_realize_object(index, 1, 1); });
    if (en) {
        ErrRecord e = err_last_record();
        drop_built();
        err_raise(en, e.detail, e.os, e.source, e.line);
    }
    if (!result) drop_built();
    gui_building_index = 0;
    return result;
}

Word gui_trial_create(int mode, int bind) {
    if (mode) return gui_create_object(bind);
    // Nothing of the trial stays: the staging record, its value vector and the staged bindings
    // are kept aside and come back; the object gets a copy of the vector (its arrays shared).
    GuiPropStaging saved = gui_staging;
    LocalRoot values, staged;
    roots_link(&values, *gui_staged_values());
    roots_link(&staged, ws_counted(*gui_table_cell(GUI_TABLE_STAGED)));
    *gui_staged_values() = 0;
    if (ws_is_block(values.value)) {
        Word *copy = ws_alloc_array(ET_POINTER, 1, GUI_STAGE_SLOTS);
        Word *from = ws_array_data(ws_ptr(values.value));
        for (int i = 0; i < GUI_STAGE_SLOTS; i++) ws_array_data(copy)[i] = ws_counted(from[i]);
        *gui_staged_values() = ws_word(copy);
    }
    gui_staging.name[0] = 0;  // a trial binds no name
    Word index = gui_new_object();
    gui_building_index = index;
    Word result = 0;
    uint32_t en = err_guarded([&] { result = gui_realize_object(index, 0, 0); });
    gui_abandon_build();
    gui_staging = saved;
    slot_release(gui_staged_values());
    *gui_staged_values() = values.value;
    Word old = *gui_table_cell(GUI_TABLE_STAGED);
    *gui_table_cell(GUI_TABLE_STAGED) = staged.value;
    slot_release(&old);
    roots_unlink(&staged);
    roots_unlink(&values);
    if (en) {
        ErrRecord e = err_last_record();
        err_raise(en, e.detail, e.os, e.source, e.line);
    }
    return result;
}

void gui_abandon_build() {
    Word index = gui_building_index;
    gui_building_index = 0;
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_CHECKED);
    gui_delete_object(index, 1);
}
