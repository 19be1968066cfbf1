// The guards of the operations on the whole workspace.
#include "sysfns/loadguard.h"

#include "names/ns.h"

static int allows(GuardRefPath *) { return 0; }

// Row 4: the current space is the session namespace or lies inside it.
static int se_is_current(GuardRefPath *) {
    Word *se = ns_session_space();
    if (!se) return 0;
    int depth = 0;
    for (Word *s = ns_current(); s && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if (s == se) return 1;
        s = ns_space_of(s[NS_PARENT]);
    }
    return 0;
}

// Row 5: a frame of the state indicator holds the session namespace.
static int se_in_si(GuardRefPath *) { return si_refers_to_session_space(); }

// Row 14 never holds.
const LoadGuardRow LoadGuardTable[LOAD_GUARD_ROWS] = {
    {allows, 514}, {allows, 526}, {allows, 515},   {allows, 516}, {se_is_current, 517},
    {se_in_si, 518}, {allows, 519}, {allows, 520}, {allows, 521}, {allows, 522},
    {allows, 523}, {allows, 543}, {allows, 524},   {allows, 525}, {allows, 555},
};

uint32_t load_guard_check(int row, GuardRefPath *path) {
    if (row < 0 || row >= LOAD_GUARD_ROWS || !LoadGuardTable[row].check) return 0;
    return LoadGuardTable[row].check(path) ? LoadGuardTable[row].code : 0;
}
