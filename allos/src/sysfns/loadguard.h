// The guards of the operations that discard, replace or write the whole workspace ()LOAD,
// )CLEAR, )SAVE, session files, the image reader): each row refuses the operation while the
// interpreter holds state that cannot survive it, and names the message code of the refusal.
//
// Rows whose subsystem does not exist here yet (windows, external workspaces, shared
// variables, OLE clients, external calls, compiled functions) allow the operation (row 8
// refuses while any mapped file view is left), as do rows 3 (connections to external objects: none exist on this host) and
// 11 (⎕DM referring into the session namespace). Rows 9 and 10 walk the names of one space,
// the spaces they refer to and the items of nested values, looking for the other space.
//
// Routines: LoadGuardTable (32 rows of check and load code; rows 0-14 filled: the session namespace
// as the current space (517) or held by a frame (518), the reference walks between # and the
// session namespace (522, 523) with their chain; the rows of subsystems not built here allow),
// load_guard_check, ws_guard_check, the reference chain record GuardRefPath and its printer
// guard_ref_path_print.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The chain of names a reference walk collects (rows 9 and 10): up to 1024 symbol entries and
// the namespace where the chain starts. Cleared before each guarded operation.
const int GUARD_PATH_MAX = 1024;
struct GuardRefPath {
    int count;
    Word names[GUARD_PATH_MAX];
    Word start;
};

// A check answers non-zero when the operation must be refused; the path may be null.
typedef int (*LoadGuardFn)(GuardRefPath *path);
struct LoadGuardRow {
    LoadGuardFn check;
    uint32_t code;  // the load code of the refusal (514-556)
};
const int LOAD_GUARD_ROWS = 32;  // rows 0-14 are filled; the rest never hold
extern const LoadGuardRow LoadGuardTable[LOAD_GUARD_ROWS];

// Row numbers the callers name.
enum LoadGuardRowNumber {
    LG_WINDOWS = 0, LG_EXTERNAL_WS = 1, LG_SHARED = 2, LG_SE_EXTERNAL = 3, LG_SE_CURRENT = 4,
    LG_SE_IN_SI = 5, LG_OLE = 6, LG_THREADS = 7, LG_MAPPED = 8, LG_SE_TO_ROOT = 9,
    LG_ROOT_TO_SE = 10, LG_DM_SE = 11, LG_EXTERNAL_CALLS = 12, LG_COMPILED = 13, LG_NEVER = 14,
};

// The row's code when its check holds, else 0 (also for an empty row or one out of range).
uint32_t load_guard_check(int row, GuardRefPath *path);

// Runs the cycle collector, then the rows whose bit in skip_mask is clear, in row order: the code
// of the first that holds (its text in *message_out when given), else 0. The path is cleared
// first and keeps the chain of the row that held.
uint32_t ws_guard_check(uint32_t skip_mask, const char16_t **message_out, GuardRefPath *path);
// Writes the chain of a path on the session: the name of the space where it starts, then its
// names outermost first, each after "." when it is a member of the space the name before it
// denotes and "..." otherwise; then a new line. Nothing for an empty path.
void guard_ref_path_print(const GuardRefPath *path);
