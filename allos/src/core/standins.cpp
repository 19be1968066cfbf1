#include "core/standins.h"

#include "char_macros.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"

ReleaseAnswer binding_release(Word *) { return RELEASE_FREE; }

// ---- Services that namespaces use ----

Word *fn_script_position(Word *, uint32_t *first, uint32_t *count) {
    *first = *count = 0;
    return nullptr;
}

int is_typelib_object(Word *) { return 0; }

