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
int gui_record_layout_code(const Word *) { return 0; }
void rtl_timer_stop() {}

// ---- Services that namespaces use ----

Word *fn_script_position(Word *, uint32_t *first, uint32_t *count) {
    *first = *count = 0;
    return nullptr;
}

void gui_detach_space(Word *) {}

size_t gui_class_name_of(Word *, char16_t *buffer, size_t capacity) {
    if (capacity) buffer[0] = 0;
    return 0;
}

int is_typelib_object(Word *) { return 0; }

void idiom_bound_apply() { err_raise(EN_NONCE, 0, 0, "idioms", 25); }
