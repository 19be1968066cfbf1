// The object-reference table, member names by number and the pending member-property chain
// (see objrefs.h).
#include "gui/objrefs.h"

#include <cstring>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/shadow.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "syserr.h"

char16_t gui_member_name[256];
const int OBJREFS_BAD_SLOT = 124;
const int GREC_CLASS_SLOT = GREC_TAIL;  // an instance's class slot: where a control keeps its asked class

static Word *objrefs_cell() { return gui_table_cell(GUI_TABLE_REFS); }

// A new table of n slots holding the old table's references (moved, not counted again).
static void objrefs_resize(Word n) {
    Word *fresh = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(fresh), 0, n * sizeof(Word));
    Word *cell = objrefs_cell();
    if (ws_is_block(*cell)) {
        Word *old = ws_ptr(*cell);
        Word k = ws_array_count(old);
        memcpy(ws_array_data(fresh), ws_array_data(old), k * sizeof(Word));
        memset(ws_array_data(old), 0, k * sizeof(Word));
    }
    Word old = *cell;
    *cell = ws_word(fresh);
    slot_release(&old);
}

int gui_object_ref_add(Word index) {
    if (!gui_object_block(index)) return 0;
    if (!ws_is_block(*objrefs_cell())) objrefs_resize(GUI_REFS_FIRST);
    for (;;) {
        Word block = ws_word(gui_object_block(index));  // again after every allocation
        Word *table = ws_ptr(*objrefs_cell());
        Word n = ws_array_count(table), *slots = ws_array_data(table);
        for (Word i = 0; i < n; i++)
            if (slots[i] == block) return (int)i + 1;
        for (Word i = 0; i < n; i++)
            if (!slots[i]) {
                slots[i] = ws_counted(block);
                return (int)i + 1;
            }
        if (n >= GUI_REFS_MAX) return 0;
        objrefs_resize(n + GUI_REFS_GROW);
    }
}

// The block in a slot, or null (slot out of range, empty, or no table).
static Word *objrefs_slot(int slot) {
    Word cell = *objrefs_cell();
    if (!ws_is_block(cell) || slot < 1 || (Word)slot > ws_array_count(ws_ptr(cell))) return nullptr;
    Word w = ws_array_data(ws_ptr(cell))[slot - 1];
    return ws_is_block(w) ? ws_ptr(w) : nullptr;
}

int gui_object_ref_release(int slot) {
    if (!objrefs_slot(slot)) return 0;
    slot_release(&ws_array_data(ws_ptr(*objrefs_cell()))[slot - 1]);
    return 1;
}

Word gui_object_ref_index(int slot) {
    Word *b = objrefs_slot(slot);
    if (!b) sys_error(OBJREFS_BAD_SLOT);
    return gui_block_index(b);
}

static int objrefs_kind(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? r[GREC_KIND] : -1;
}

int gui_type_object_ref(Word value, int *kind) {
    *kind = 0;
    Word index = gui_value_to_object(0, value);
    int k = objrefs_kind(index);
    if (index <= GUI_ROOT || (k != GK_OCXCLASS && k != GK_CLASS_OBJECT)) return 0;
    *kind = k == GK_OCXCLASS ? GK_OCXCONTROL : GK_CLASS_INSTANCE;
    return gui_object_ref_add(index);
}

Word gui_ocx_class_of(Word index) {
    int kind = objrefs_kind(index);
    if (kind == GK_OCXCLASS || kind == GK_OLECLIENT) return index;
    if (kind != GK_OCXCONTROL && kind != GK_CLASS_INSTANCE) return 0;
    Word *b = objrefs_slot((int)gui_rec_u32(gui_object_find(index), GREC_CLASS_SLOT));
    return b ? gui_block_index(b) : 0;
}

// ---- The cycle collector's walks ----

void gui_keep_used_classes(bool (*marked)(const Word *), void (*keep)(Word *)) {
    Word *v = gui_object_vector();
    Word n = v ? ws_array_count(v) : 0;
    // A class kept may keep instances of other classes in turn: round again until none is.
    for (bool kept = true; kept;) {
        kept = false;
        for (Word i = 1; i <= n; i++) {
            Word w = ws_array_data(v)[i - 1];
            Word *b = ws_is_block(w) ? ws_ptr(w) : nullptr;
            if (!b || marked(b)) continue;
            uint8_t *r = gui_record_of(b);
            if (r[GREC_KIND] != GK_OCXCONTROL && r[GREC_KIND] != GK_CLASS_INSTANCE) continue;
            Word *c = objrefs_slot((int)gui_rec_u32(r, GREC_CLASS_SLOT));
            if (c && marked(c)) {
                keep(c);
                kept = true;
            }
        }
    }
}

void gui_object_refs_drop_unreached(bool (*marked)(const Word *)) {
    Word cell = *objrefs_cell();
    if (!ws_is_block(cell)) return;
    Word *slots = ws_array_data(ws_ptr(cell));
    for (Word i = 0; i < ws_array_count(ws_ptr(cell)); i++) {
        Word *b = ws_is_block(slots[i]) ? ws_ptr(slots[i]) : nullptr;
        if (!b || !marked(b)) continue;
        b[1]--;  // the sweep frees it
        slots[i] = 0;
    }
}

Word gui_ocx_class_or_self(Word index) {
    int kind = objrefs_kind(index);
    if (kind != GK_OCXCONTROL && kind != GK_CLASS_INSTANCE) return index;
    return gui_object_ref_index((int)gui_rec_u32(gui_object_find(index), GREC_CLASS_SLOT));
}

int gui_ocx_member_name(Word index, int member) {
    gui_member_name[0] = 0;
    int kind = objrefs_kind(index);
    if ((kind == GK_OCXCLASS || kind == GK_OCXCONTROL || kind == GK_OLECLIENT) && gui_member_hooks.tlib_event_name) {
        gui_member_hooks.tlib_event_name(index, member, gui_member_name, 255);
        gui_member_name[254] = 0;
    }
    return 1;
}

// ---- Member properties ----

static void objrefs_store(Word *word, Word value) {
    Word old = *word;
    *word = ws_counted(value);
    slot_release(&old);
}

void gui_store_member_property(int property, Word name, Word value) {
    LocalRoot n, v;
    roots_link(&n, name);
    roots_link(&v, value);
    int32_t member = property - GUI_MEMBER_FIRST;
    Word *record = nullptr;
    for (Word w = *gui_stage_slot(GS_MEMBERS); ws_is_block(w); w = ws_array_data(ws_ptr(w))[GMR_NEXT])
        if (pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(w))[GMR_MEMBER]), 0, -1) == member) {
            record = ws_ptr(w);
            break;
        }
    if (!record) {
        Word *number = pk_int_scalar(member);
        LocalRoot hold;
        roots_link(&hold, ws_word(number));
        record = ws_alloc_array(ET_POINTER, 1, GMR_WORDS);
        memset(ws_array_data(record), 0, GMR_WORDS * sizeof(Word));
        ws_array_data(record)[GMR_MEMBER] = hold.value;
        roots_unlink(&hold);
        // The new record heads the chain and takes over the old head's reference.
        Word *head = gui_stage_slot(GS_MEMBERS);
        ws_array_data(record)[GMR_NEXT] = *head;
        *head = ws_word(record);
    }
    objrefs_store(&ws_array_data(record)[GMR_NAME], n.value);
    objrefs_store(&ws_array_data(record)[GMR_VALUE], v.value);
    roots_unlink(&v);
    roots_unlink(&n);
}

void (*gui_member_properties_apply)(Word index) = nullptr;

int gui_attach_member_properties(Word index) {
    Word *values = gui_staged_values();
    Word chain = ws_is_block(*values) ? ws_array_data(ws_ptr(*values))[GS_MEMBERS] : 0;
    int kind = objrefs_kind(index);
    bool members = kind == GK_OCXCLASS || kind == GK_OCXCONTROL || kind == GK_OLECLIENT;
    if (!members) return 1;
    Word *word = gui_class_word(index, GUI_MEMBER_WORD);
    if (!word) return 1;
    Word old = *word;
    *word = ws_is_block(chain) ? ws_counted(chain) : 0;
    slot_release(&old);
    if (ws_is_block(chain) && (kind == GK_OCXCONTROL || kind == GK_OLECLIENT) && gui_member_properties_apply)
        gui_member_properties_apply(index);
    return 1;
}

// ---- References given as values ----

static const char OBJREFS_SOURCE[] = "qwind1";

void gui_ref_normalise(Word index, Word *slot, bool leave_others) {
    Word v = *slot;
    Word found = 0;
    if (ws_is_block(v) && ns_space_of(v)) {
        found = gui_index_of_ref(v);
        if (found < 2 && !gui_object_find(found)) found = 0;
    } else if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v)))) {
        if (ws_rank(ws_ptr(v)) > 1) err_raise(EN_RANK, 0, 0, OBJREFS_SOURCE, 0);
        if (ws_array_count(ws_ptr(v)) == 0) {
            slot_release(slot);
            return;
        }
        found = gui_value_to_object(index, v);
    } else {
        if (leave_others) return;
        err_raise(EN_DOMAIN, 0, 0, OBJREFS_SOURCE, 0);
    }
    Word *block = found ? gui_object_block(found) : nullptr;
    if (!block || !ws_is_block(block[GOB_SPACE])) {
        if (leave_others && !ws_is_char_type(ws_elem_type(ws_ptr(v)))) return;
        err_raise(EN_DOMAIN, 0, 0, OBJREFS_SOURCE, 0);
    }
    Word ref = ws_counted(block[GOB_SPACE]);
    slot_release(slot);
    *slot = ref;
}

void gui_refs_normalise(Word index, Word *slot) {
    Word v = *slot;
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_NESTED || ns_space_of(v)) {
        gui_ref_normalise(index, slot, true);
        return;
    }
    Word n = ws_array_count(ws_ptr(v));
    int rank = ws_rank(ws_ptr(v));
    LocalRoot copy;
    roots_link(&copy, ws_word(ws_alloc_array(ET_POINTER, rank, n)));
    Word *from = ws_ptr(*slot), *to = ws_ptr(copy.value);
    for (int r = 0; r < rank; r++) to[3 + r] = from[3 + r];
    for (Word i = 0; i < n; i++) ws_array_data(to)[i] = ws_counted(ws_array_data(from)[i]);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(copy.value))[i];
        bool chars = ws_is_block(item) && ws_kind(ws_ptr(item)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(item)));
        if (!chars && !(ws_is_block(item) && ns_space_of(item))) continue;
        LocalRoot one;
        roots_link(&one, ws_counted(item));
        gui_ref_normalise(index, &one.value, false);
        Word *cell = &ws_array_data(ws_ptr(copy.value))[i];
        Word old = *cell;
        *cell = one.value;
        one.value = 0;
        roots_unlink(&one);
        slot_release(&old);
    }
    roots_unlink(&copy);
    slot_release(slot);
    *slot = copy.value;
}

Word gui_imagelist_ref(Word index, Word value, Word i) {
    if (!ws_is_block(value)) return 0;
    Word *a = ws_ptr(value);
    bool many = !ns_space_of(value) && ws_kind(a) == BK_NESTED;
    if (many ? i >= ws_array_count(a) : i != 0) return 0;
    Word list = gui_value_to_object(index, many ? ws_array_data(a)[i] : value);
    uint8_t *r = list ? gui_object_find(list) : nullptr;
    return r && r[GREC_CLASS] == GC_IMAGELIST ? list : 0;
}
