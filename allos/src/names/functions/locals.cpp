// Localisation: the scanner's name list LocalNames and its shadow records.
#include "names/functions/locals.h"

#include <cstring>

#include "core/si.h"
#include "core/trap.h"
#include "display/dmx.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sm/sm.h"
#include "sysfns/sysvar.h"

static const Word SHADOW_TYPE = BK_INDIRECT | (Word)SHADOW_SUBTYPE << 4;
static const Word LOCALS_COUNT_BITS = 0xFFF0;

// The shadow record in a value word, or null.
static Word *shadow_of(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return nullptr;
    Word *p = ws_ptr(v);
    return (p[2] & 0xFFFF) == SHADOW_TYPE ? p : nullptr;
}

Word *locals_new(int room) {
    Word *l = ws_alloc_words(3 + room);
    l[1] = 1;
    l[2] = BK_PTRLIST;
    memset(l + 3, 0, (size_t)room * 8);
    return l;
}

// Room for one more entry: 144 -> 1023, then 1024 more each time, never beyond 4095.
static void locals_grow(int count) {
    int room = count < LOCALS_SECOND_ROOM ? LOCALS_SECOND_ROOM : count + LOCALS_GROWTH;
    if (room > LOCALS_MAX) room = LOCALS_MAX;
    ws_resize_block(&reg_ctx.local_names, room - locals_room(ws_ptr(reg_ctx.local_names)));
}

int locals_append(Word *slot) {
    Word *list = ws_ptr(reg_ctx.local_names);
    int n = locals_count(list);
    // Met before in this line: the shadow record knows its index. The slot at that index must
    // hold this very entry, so that a shadow left by another list is never taken for ours.
    if (Word *rec = shadow_of(ws_ptr(*slot)[SYM_VALUE])) {
        Word i = rec[SHADOW_INDEX];
        if (i >= 0 && i < n && list[3 + i] == *slot) return (int)i;
    }
    if (n >= LOCALS_MAX) return -2;
    if (n >= locals_room(list)) locals_grow(n);
    Word *rec = ws_alloc_words(SHADOW_WORDS);
    list = ws_ptr(reg_ctx.local_names);  // allocations may move blocks
    Word *e = ws_ptr(*slot);
    rec[1] = 1;
    rec[2] = SHADOW_TYPE;
    rec[SHADOW_OUTER] = e[SYM_VALUE];  // the entry's reference moves into the record
    rec[SHADOW_INDEX] = n;
    e[SYM_VALUE] = ws_word(rec);
    list[3 + n] = *slot;
    e[1]++;
    list[2] = (list[2] & ~LOCALS_COUNT_BITS) | (Word)(n + 1) << 4;
    return n;
}

void locals_pop_shadows() {
    Word lv = reg_ctx.local_names;
    if ((uint64_t)lv < SMALL_CODE_LIMIT) return;
    Word *list = ws_ptr(lv);
    if (ws_kind(list) != BK_PTRLIST) return;
    int n = locals_count(list);
    for (int i = 0; i < n; i++) {
        Word ev = list[3 + i];
        if ((uint64_t)ev < SMALL_CODE_LIMIT || ws_kind(ws_ptr(ev)) != BK_SYMBOL) continue;
        Word *e = ws_ptr(ev);
        Word *rec = shadow_of(e[SYM_VALUE]);
        // Only this list's own record for this slot: popping twice restores nothing twice.
        if (!rec || rec[SHADOW_INDEX] != i) continue;
        e[SYM_VALUE] = rec[SHADOW_OUTER];
        rec[SHADOW_OUTER] = 0;
        ws_free_block(rec);
    }
}

void locals_release() {
    locals_pop_shadows();
    slot_release(&reg_ctx.local_names);
}

void locals_trim_pop() {
    Word lv = reg_ctx.local_names;
    if ((uint64_t)lv >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(lv)) == BK_PTRLIST) {
        Word *list = ws_ptr(lv);
        Word need = 3 + locals_count(list);
        Word n = ws_block_words(list);
        if (need < n) {
            list[0] = -need;
            list[need] = -(n - need);
            ws_free_block(list + need);
        }
    }
    locals_pop_shadows();
}

void locals_sysvar(int code) {
    LocalRoot value;
    roots_link(&value, 0);
    if (code == SVN_TRAP) {
        value.value = ws_word(trap_table_new());
        trap_level_push();
    } else if (code == SVN_DMX) {
        value.value = dmx_hold_thread();
    } else if (code == SVN_SM) {
        value.value = sm_state_push();
    } else {
        value.value = *sysvar_cell(code);
        ws_add_ref(value.value);
    }
    roots_unlink(&value);
    si_localise_symbol(ws_ptr(ws_ptr(root_slot(RT_SYSNAMES))[3 + code]), value.value, NC_SYSTEM);
}
