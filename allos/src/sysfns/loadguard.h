// The guards of the operations that discard, replace or write the whole workspace ()LOAD,
// )CLEAR, )SAVE, session files, the image reader): each row refuses the operation while the
// interpreter holds state that cannot survive it, and names the message code of the refusal.
//
// Rows whose subsystem does not exist here yet (windows, external workspaces, shared
// variables, OLE clients, threads, mapped files, external calls, compiled functions) allow
// the operation, as do the walks of the session namespace's references (rows 3, 9, 10, 11)
// until the reference walk of the workspace commands fills them.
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
