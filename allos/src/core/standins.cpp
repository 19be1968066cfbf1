#include "core/standins.h"

#include "char_macros.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"

ReleaseAnswer sv_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer socket_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer binding_release(Word *) { return RELEASE_FREE; }
int gui_run_deferred() { return 0; }
void rtl_timer_stop() {}

// ---- Services that namespaces use ----

Word *fn_script_position(Word *, uint32_t *first, uint32_t *count) {
    *first = *count = 0;
    return nullptr;
}

void oo_select_this_level() {}
void oo_set_this(Word) { err_raise(EN_NONCE, 0, 0, "oo_core", 1); }
void ns_enter_value(Word value) { ns_set_current(value); }

void sysvars_store_block(Word block) {
    Word *ns = ns_current();
    if (!ns) return;
    ws_add_ref(block);
    Word old = ns[NS_SYSVARS];
    ns[NS_SYSVARS] = block;
    slot_release(&old);
}

int is_typelib_object(Word *) { return 0; }

