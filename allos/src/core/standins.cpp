#include "core/standins.h"

#include "char_macros.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"

// ---- Services that namespaces use ----

int is_typelib_object(Word *) { return 0; }

