// The exit of a local error trap.
#include "decimal/localtrap.h"

#include "memory/memarea.h"

LocalTrap *local_trap_current;

// This is a console program (session mode 0): there is no window search prompt to end and no
// session input line to commit before the jump.
void zip_trap_exit(uint32_t en) {
    LocalTrap *trap = local_trap_current;
    ws_select_heap(HEAP_WS);
    ws_select_heap(trap->heap);
    roots_pop_until(&trap->mark);  // the mark itself stays for local_trap_run to unlink
    err_jump(&trap->jump, (int)en);
}
