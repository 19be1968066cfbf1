// The guards of the operations on the whole workspace.
#include "sysfns/loadguard.h"

#include <string>
#include <unordered_set>

#include "bytecode/bc.h"
#include "char_macros.h"
#include "core/si.h"
#include "memory/walks/reach.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/dot.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "partners/sv.h"
#include "sysfns/syscmds/wscmds.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "wsimage/mapfile.h"
#include "wsimage/xws.h"

static int allows(GuardRefPath *) { return 0; }

// Row 2: a name is shared.
static int variables_shared(GuardRefPath *) { return sv_any_shared(); }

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

// Row 3: a connection to an external object is reachable from the session namespace.
static int se_external(GuardRefPath *) {
    Word *se = ns_session_space();
    if (!se) return 0;
    NsLoadMark mark{};
    mem_walk_reachable(se, ns_load_mark, &mark, REACH_RESTORE_62);
    return mark.found;
}

// Row 5: a frame of the state indicator holds the session namespace.
static int se_in_si(GuardRefPath *) { return si_refers_to_session_space(); }

// Row 7: another APL thread exists.
static int threads_running(GuardRefPath *) { return thread_count() > 1; }

// Row 11: the last error's record refers into the session namespace: the function it names
// lives there, or the diagnostic values signalled with it hold a space there.
static bool value_within(Word v, Word se, int depth) {
    if ((uint64_t)v < SMALL_CODE_LIMIT || depth > GUARD_PATH_MAX) return false;
    if (ns_space_of(v)) return ns_is_within(v, se);
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_NESTED) return false;
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++)
        if (value_within(ws_array_data(p)[i], se, depth + 1)) return true;
    return false;
}

static int error_refers_to_se(GuardRefPath *) {
    Word *se = ns_session_space();
    Word record = root_slot(RT_ERROR_LOCATION);
    if (!se || (uint64_t)record < SMALL_CODE_LIMIT) return 0;
    Word *r = ws_ptr(record);
    Word sym = r[ELW_SYMBOL];
    if ((uint64_t)sym >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(sym)) == BK_SYMBOL) {
        Word *owner = sym_owner_space(ws_ptr(sym));
        if (owner && ns_is_within(ws_word(owner), ws_word(se))) return 1;
    }
    return value_within(r[ELW_DIAGNOSTICS], ws_word(se), 0);
}

// Rows 9 and 10: a walk over the names of a space, the spaces they refer to and the items of
// nested values, looking for a reference to the target space. The path gets the entries of the
// chain, the innermost first, and the space the walk started in.
struct RefWalk {
    Word *target;
    GuardRefPath *path;
    std::unordered_set<Word *> seen;
};

static bool walk_space(Word *space, RefWalk *w, int depth);

static bool value_reaches(Word v, RefWalk *w, int depth) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    if (Word *s = ns_space_of(v)) {
        if (s == w->target) return true;
        return w->seen.insert(s).second && walk_space(s, w, depth + 1);
    }
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_NESTED) return false;
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++)
        if (value_reaches(ws_array_data(p)[i], w, depth)) return true;
    return false;
}

static bool walk_space(Word *space, RefWalk *w, int depth) {
    if (depth >= GUARD_PATH_MAX || (uint64_t)space[NS_TABLE] < SMALL_CODE_LIMIT) return false;
    Word *root = ws_ptr(space[NS_TABLE]);
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
        int cls = sym_class(e);
        if (cls == NC_UNDEFINED || cls == NC_SYSTEM || !value_reaches(e[SYM_VALUE], w, depth))
            continue;
        if (w->path && w->path->count < GUARD_PATH_MAX) w->path->names[w->path->count++] = ws_word(e);
        return true;
    }
    return false;
}

// Whether a walk from the space from reaches the space to.
static int space_reaches(Word *from, Word *to, GuardRefPath *path) {
    if (!from || !to) return 0;
    RefWalk w{to, path, {}};
    w.seen.insert(from);
    if (path) {
        path->count = 0;
        path->start = ws_word(from);
    }
    return walk_space(from, &w, 0);
}

static Word *root_space() { return ns_space_of(root_slot(RT_ROOT_SPACE)); }
static int se_to_root(GuardRefPath *path) { return space_reaches(ns_session_space(), root_space(), path); }
static int root_to_se(GuardRefPath *path) { return space_reaches(root_space(), ns_session_space(), path); }

static int views_mapped(GuardRefPath *) { return map_view_count() != 0; }

// Row 1: an external workspace is mapped.
static int xws_present(GuardRefPath *) { return xws_attached(); }

// Row 13: compiled code is pendent on the state indicator of some APL thread.
static int compiled_pendent(GuardRefPath *) { return bc_frames_pendent(); }

// Row 12: the interpreter is inside an external call, called out to the bridge or back into APL,
// or external threads are attached (asked without reporting).
static int external_context(GuardRefPath *) { return sync_check_cmd("", 0) != 0; }

// Row 14 never holds.
const LoadGuardRow LoadGuardTable[LOAD_GUARD_ROWS] = {
    {allows, 514}, {xws_present, 526}, {variables_shared, 515},   {se_external, 516}, {se_is_current, 517},
    {se_in_si, 518}, {allows, 519}, {threads_running, 520}, {views_mapped, 521}, {se_to_root, 522},
    {root_to_se, 523}, {error_refers_to_se, 543}, {external_context, 524},   {compiled_pendent, 525}, {allows, 555},
};

uint32_t load_guard_check(int row, GuardRefPath *path) {
    if (row < 0 || row >= LOAD_GUARD_ROWS || !LoadGuardTable[row].check) return 0;
    return LoadGuardTable[row].check(path) ? LoadGuardTable[row].code : 0;
}

uint32_t ws_guard_check(uint32_t skip_mask, const char16_t **message_out, GuardRefPath *path) {
    ws_collect_cycles();
    if (path) path->count = 0;
    for (int row = 0; row < LOAD_GUARD_ROWS; row++) {
        if (skip_mask & (1u << row)) continue;
        if (uint32_t code = load_guard_check(row, path)) {
            if (message_out) *message_out = ws_message_text((int)code);
            return code;
        }
        if (path) path->count = 0;
    }
    return 0;
}

// A 16-bit text on the session.
static void put_wide(const char16_t *s, size_t n) {
    char32_t wide[2] = {0, 0};
    for (size_t i = 0; i < n; i++) {
        wide[0] = s[i];
        host_put_text(wide, ET_CHAR32);
    }
}

void guard_ref_path_print(const GuardRefPath *path) {
    if (!path->count || (uint64_t)path->start < SMALL_CODE_LIMIT) return;
    size_t n = ns_name_length(path->start);
    std::u16string name(n, u' ');
    ns_name_write(path->start, name.data() + n);
    put_wide(name.data(), n);
    // "." for a name of the space the name before it denotes, "..." for one reached otherwise.
    Word *expected = ns_space_of(path->start);
    for (int i = path->count - 1; i >= 0; i--) {
        Word *e = ws_ptr(path->names[i]);
        host_put_text8(expected && sym_owner_space(e) == expected ? "." : "...");
        if (sym_name_wide(e)) {
            const char16_t *s = static_cast<const char16_t *>(sym_name(e));
            put_wide(s, str16_len(s));
        } else {
            host_put_text8(static_cast<const char *>(sym_name(e)));
        }
        expected = ns_space_of(e[SYM_VALUE]);
    }
    host_put_text8("\n");
}
