// Class-record and reference-object upgrades of the load ladder, and prototype instances in a
// value (see classupgrade.h).
#include "editor/classupgrade.h"

#include <cstring>

#include "memory/intern.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "wsimage/upgrade.h"

// ---- Class records ----

// A class record of the older layout: the NsRecord's type, fewer than 8 slots, and all of
// them inside the block.
static bool is_old_class_record(const Word *p) {
    return p[0] < 0 && ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == CLASS_RECORD_TYPE &&
           ws_block_words(p) >= 5 && p[4] >= 0 && p[4] < NS_RECORD_SLOTS && 5 + p[4] <= ws_block_words(p);
}

static Word *next_old_class_record() {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p))
        if (is_old_class_record(p)) return p;
    return nullptr;
}

// The references the new record holds in words 10-12 move into the items 0-2 of an 11-item
// vector stored in word 10 (the ClassInfo's place).
static void gather_class_words(Word *fresh) {
    if (!fresh[NS_CLASS] && !fresh[NS_DISPLAY] && !fresh[NS_QUEUE]) return;
    LocalRoot hold;
    ws_add_ref(ws_word(fresh));
    roots_link(&hold, ws_word(fresh));
    Word *v = ws_alloc_array(ET_POINTER, 1, OO_INFO_ITEMS);
    memset(ws_array_data(v), 0, OO_INFO_ITEMS * sizeof(Word));
    fresh = ws_ptr(hold.value);
    roots_unlink(&hold);
    fresh[1]--;
    for (int i = 0; i < 3; i++) {
        ws_array_data(v)[i] = fresh[NS_CLASS + i];
        fresh[NS_CLASS + i] = 0;
    }
    v[1] = 1;
    fresh[NS_CLASS] = ws_word(v);
}

Word ws_upgrade_class_records() {
    Word made = 0;
    while (Word *old = next_old_class_record()) {
        Word *fresh = ws_remake_block(&old, NS_RECORD_WORDS);
        Word n = old[4], words = ws_block_words(old);
        memset(fresh + 1, 0, (NS_RECORD_WORDS - 1) * sizeof(Word));
        fresh[1] = old[1];
        fresh[2] = old[2];
        fresh[3] = old[3];
        fresh[4] = NS_RECORD_SLOTS;
        for (Word i = 0; i < n; i++) fresh[5 + i] = old[5 + i];
        if (5 + n < words) fresh[NS_FLAGS] = old[5 + n];
        // The old block keeps nothing a walker would follow: its children and its count now
        // belong to the new record.
        old[2] = BK_RECORD;
        memset(old + 3, 0, (size_t)(words - 3) * sizeof(Word));
        ws_redirect_slots(ws_word(old), ws_word(fresh));
        ws_free_block(old);
        gather_class_words(fresh);
        made++;
    }
    if (made && ws_is_block(root_slot(INTERN_TABLE_SLOT))) intern_rebuild();
    return made;
}

// ---- Reference objects ----

static bool is_reference_object(const Word *p) {
    return ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == (Word)REF_OBJECT_SUBTYPE &&
           ws_block_words(p) >= REF_OBJECT_WORDS;
}

bool ws_upgrade_reference_target(Word *slot) {
    if (!ws_is_block(*slot)) return false;
    Word *p = ws_ptr(*slot);
    if (!is_reference_object(p) || !p[5] || p[5] == p[3]) return false;
    Word target = ws_is_block(p[3]) ? ws_counted(p[3]) : p[3];
    slot_release(&p[5]);
    ws_ptr(*slot)[5] = target;  // the release frees, never moves
    return true;
}

static Word reference_targets_changed;

Word ws_upgrade_reference_targets() {
    reference_targets_changed = 0;
    ws_walk_blocks([](Word *p) -> Word * {
        Word held = ws_word(p);
        reference_targets_changed += ws_upgrade_reference_target(&held);
        return p;
    });
    return reference_targets_changed;
}

// A reference object of the layout before the symbol link.
static bool is_old_reference_object(const Word *p) {
    return p[0] < 0 && is_reference_object(p) && ws_block_words(p) == REF_OBJECT_WORDS;
}

// The first named symbol entry of the heap whose value is v, or null.
static Word *symbol_holding(Word v) {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p))
        if (p[0] < 0 && ws_kind(p) == BK_SYMBOL && ws_block_words(p) > 6 && p[SYM_VALUE] == v) return p;
    return nullptr;
}

Word ws_upgrade_reference_objects() {
    Word made = 0;
    for (;;) {
        Word *old = nullptr;
        for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p))
            if (is_old_reference_object(p)) {
                old = p;
                break;
            }
        if (!old) return made;
        Word *fresh = ws_remake_block(&old, REF_OBJECT_LINKED_WORDS);
        memcpy(fresh + 1, old + 1, (REF_OBJECT_WORDS - 1) * sizeof(Word));
        Word *sym = symbol_holding(ws_word(old));
        fresh[REF_OBJECT_SYMBOL] = sym ? ws_counted(ws_word(sym)) : 0;
        // The references and the count move to the new object; the old one holds nothing.
        old[2] = BK_RECORD;
        memset(old + 3, 0, (REF_OBJECT_WORDS - 3) * sizeof(Word));
        ws_redirect_slots(ws_word(old), ws_word(fresh));
        ws_free_block(old);
        made++;
    }
}

// ---- Prototype instances ----

void value_instances_to_prototypes(int reg, int action) {
    if (oo_is_class_proto(reg_ctx.regs[reg].value)) return instance_prototype(0, reg, action);
    if (reg == REG_RSLT) oo_fill_instances(0, action);
}
