// Shadow frames (see shadow.h).
#include "gui/shadow.h"

#include "core/si.h"
#include "err.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "threads/thread_table.h"

int32_t com_server_count;

static const int SHADOW_OWN_SPACE = 17;  // the block word holding a served object's own namespace
static const Word SHADOW_SESSION_CODE = 0x0D;

static bool shadow_is_session_symbol(const Word *sym) {
    return sym_class(sym) == NC_SYSTEM && ((sym[2] & SYMF_SYSCODE) >> 4) == SHADOW_SESSION_CODE;
}

Word *gui_object_symbol(Word *block, int add) {
    Word index = gui_block_index(block);
    Word *space = index ? ns_space_of(block[GOB_SPACE]) : nullptr;
    Word *sym = space ? ns_naming_symbol(ws_word(space)) : nullptr;
    if (!sym) return nullptr;
    if (shadow_is_session_symbol(sym)) return sym;
    char16_t name[256];
    size_t n = gui_object_name(index, name, 256);
    if (!n || !ns_space_of(space[NS_PARENT])) return nullptr;
    ns_push_frame();
    ns_set_current(space[NS_PARENT]);
    Word *e = sym_lookup(name, n, ET_CHAR16, add ? sym_insert : sym_probe, 0);
    ns_pop_frame();
    return e;
}

int gui_object_name_shadowed(Word *block) {
    Word *sym = gui_object_symbol(block, 0);
    if (!sym) return 0;
    int c = sym_class(sym);
    Word *space = c == NC_NAMESPACE || c == NC_UNDEFINED ? ns_space_of(sym[SYM_VALUE]) : nullptr;
    if (space) return ws_is_block(space[NS_GUI]) && ws_ptr(space[NS_GUI]) != block;
    return shadow_is_session_symbol(sym) ? 0 : 1;
}

// A served object: an OLEServer, or an ActiveXControl window, whose server runs.
static bool shadow_served(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && gui_server_running(r);
}

static Word *shadow_own_space(Word *b) {
    return b[GOB_SLOTS] + 5 > (Word)SHADOW_OWN_SPACE ? ns_space_of(b[SHADOW_OWN_SPACE]) : nullptr;
}

int frame_push_shadow(Word index) {
    if (!com_server_count) return 0;
    Word stop = gui_current_object_index();
    Word count = 0;
    for (Word i = index; i && i != GUI_ROOT && i != stop; i = gui_parent_index(i)) count += shadow_served(i);
    Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * count, FC_LOCALS, SHADOW_FRAME_SUBTYPE);
    f[4] = count;
    Word filled = 0;
    for (Word i = index; i && i != GUI_ROOT && filled < count; i = gui_parent_index(i)) {
        if (i == gui_current_object_index()) break;
        if (!shadow_served(i)) continue;
        Word *sym = gui_object_symbol(gui_object_block(i), 1);
        if (!sym) continue;
        Word *t = ws_ptr(reg_ctx.frame_list) + LOCALS_FIRST_TRIPLE + 3 * filled++;
        t[LOCT_SYMBOL] = ws_counted(ws_word(sym));
        t[LOCT_VALUE] = sym[SYM_VALUE];
        t[LOCT_STATE] = (Word)sym_class(sym);
        sym[SYM_VALUE] = 0;
        Word *own = shadow_own_space(gui_object_block(i));
        if (own) {
            sym[SYM_VALUE] = ws_counted(ws_word(own));
            sym_set_class(sym, NC_NAMESPACE);
        } else {
            sym_set_class(sym, NC_UNDEFINED);
        }
    }
    return com_server_count;
}

void frame_pop_shadow() {
    Word *f = ws_is_block(reg_ctx.frame_list) ? ws_ptr(reg_ctx.frame_list) : nullptr;
    if (!f || frame_class(f) != FC_LOCALS || frame_subtype(f) != SHADOW_FRAME_SUBTYPE) sys_error(162);
    for (Word i = f[4]; i-- > 0;) {
        Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
        if (!t[LOCT_SYMBOL]) continue;
        Word *sym = ws_ptr(t[LOCT_SYMBOL]);
        Word old = sym[SYM_VALUE];
        sym[SYM_VALUE] = t[LOCT_VALUE];
        t[LOCT_VALUE] = 0;
        sym_set_class(sym, (int)(t[LOCT_STATE] & LOCS_CLASS));
        t[LOCT_STATE] = 0;
        slot_release(&old);
        slot_release(&t[LOCT_SYMBOL]);
    }
    // Every entry is empty now: the frame goes like any frame of the list.
    f[4] = 0;
    frame_pop();
}

Word gui_value_to_object(Word index, Word value) {
    if (!value) return 0;
    if (ns_space_of(value)) return gui_index_of_ref(value);
    if (index == 0) return gui_index_of_value(value);
    LocalRoot hold;
    roots_link(&hold, value);
    Word *running = thread_running();
    uint32_t owner = (uint32_t)gui_object_thread(index);
    uint32_t previous = running && running[TR_NUMBER] != owner ? thread_activate(owner) : 0xFFFFFFFFu;
    Word depth = frame_list_depth();
    int pushed = 0;
    Word result = 0;
    uint32_t en = err_guarded([&] {
        pushed = frame_push_shadow(index);
        result = gui_index_of_value(hold.value);
    });
    if (en) result = 0;
    if (pushed && frame_list_depth() > depth) frame_pop_shadow();
    if (previous != 0xFFFFFFFFu) thread_activate(previous);
    roots_unlink(&hold);
    return result;
}
