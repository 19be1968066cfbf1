// Services of subsystems not built yet (see standins.h): mapped files, partners, GUI, the object
// layer, the state indicator and the editor's script positions.
#include "core/standins.h"

#include "char_macros.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"

// ---- Services that namespaces use ----

