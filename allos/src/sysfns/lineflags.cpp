// Line flags (⎕STOP ⎕TRACE ⎕MONITOR) and ⎕LOCK.
//
// The flags are bits 0-2 of the line entries of a function's token block (defn.h); the line
// stepper reads them. ⎕MONITOR's counters live in the raw block of the function's cache word,
// four per monitored line (branch.cpp). A flag never changes a function shared with another
// name: the function and its token block are made private first, and the copy is stored in
// the symbol; frames already running keep the function they run.
//
// Eligible for flags: a visible defined function (not locked, or locked with bit 24 kept); for
// stops also a dfn fixed with a token block. Anything else gives the empty result and changes
// nothing.
#include <cstring>
#include <vector>

#include "core/aplmain.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "sysfns/lineflags.h"

static const char LINEFLAGS_SOURCE[] = "quadsym";

enum LineFlagLine {
    LFL_NOT_CHARS = 301, LFL_RANK = 302, LFL_NOT_FN = 303, LFL_LOCK_LENGTH = 304,
    LFL_LOCK_DOMAIN = 305,
};

const Word FNT_LOCK_PERM2 = (Word)1 << 25;
static const uint32_t FlagBits[3] = {LINE_STOP, LINE_TRACE, LINE_MONITOR};

Word *line_flags_symbol(Word slot) {
    Word *a = pi_is_block(slot) ? ws_ptr(slot) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE ||
        (ws_array_count(a) && !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR)))
        err_raise(EN_DOMAIN, 0, 0, LINEFLAGS_SOURCE, LFL_NOT_CHARS);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, LINEFLAGS_SOURCE, LFL_RANK);
    Word *e = sym_resolve_path(ws_array_data(a), ws_array_count(a), ws_elem_type(a), nullptr);
    int cls = e ? sym_class(e) : -1;
    if (cls != NC_FUNCTION && cls != NC_OPERATOR) err_raise(EN_DOMAIN, 0, 0, LINEFLAGS_SOURCE, LFL_NOT_FN);
    return e;
}

static bool lineflags_is_dfn(Word v) { return pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE; }

bool fn_visible(Word v) {
    if (pi_kind(v) != BK_FNBODY) return false;
    Word t = ws_ptr(v)[2];
    return !(t & FNT_LOCKED) || (t & FNT_LOCK_SHOWS);
}

// The slot of the token block of an eligible value, or null.
static Word *body_slot(Word v, int index) {
    if (fn_visible(v)) return &ws_ptr(v)[FNH_BODY];
    if (index == 0 && lineflags_is_dfn(v) && pi_kind(ws_ptr(v)[DFN_LINE]) == BK_RAW) return &ws_ptr(v)[DFN_LINE];
    return nullptr;
}

static void empty_result() {
    Word *r = ws_alloc_array(ET_INT32, 1, 0);
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// Rslt: the lines of the body whose flag is set, ascending.
static void flag_result(Word *body, uint32_t bit) {
    Word n = fn_line_count(body), k = 0;
    for (Word i = 0; i < n; i++) k += (fn_line_entry(body, i) & bit) != 0;
    LocalRoot hold;
    roots_link(&hold, ws_word(body));
    ws_add_ref(hold.value);
    Word *r = ws_alloc_array(ET_INT32, 1, k);
    body = ws_ptr(hold.value);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
    for (Word i = 0, j = 0; i < n; i++)
        if (fn_line_entry(body, i) & bit) d[j++] = (int32_t)i;
    slot_release(&hold.value);
    roots_unlink(&hold);
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// Sets the flag on the lines named by the items of lines (null: none), clearing it first on
// every line; the function in the symbol and its token block are made private first.
static void set_flags(Word *sym, int index, Word lines) {
    ws_unshare(&sym[SYM_VALUE]);
    Word v = sym[SYM_VALUE];
    Word *slot = body_slot(v, index);
    ws_unshare(slot);
    slot = body_slot(sym[SYM_VALUE], index);
    Word *body = ws_ptr(*slot);
    uint32_t bit = FlagBits[index];
    Word n = fn_line_count(body);
    for (Word i = n; i-- > 0;) fn_set_line_entry(body, i, fn_line_entry(body, i) & ~bit);
    Word *l = pi_is_block(lines) ? ws_ptr(lines) : nullptr;
    Word items = l ? pk_item_count(l) : 0;
    if (lineflags_is_dfn(v)) {
        Word *d = ws_ptr(sym[SYM_VALUE]);
        d[DFN_FLAGS] = items ? d[DFN_FLAGS] | DFNF_STOPS : d[DFN_FLAGS] & ~DFNF_STOPS;
    }
    for (Word i = 0; i < items; i++) {
        int32_t line = (int16_t)pk_item_as_int(l, i, -1);
        if (line >= 0 && line < n) fn_set_line_entry(body, line, fn_line_entry(body, line) | bit);
    }
}

// The left argument of the flag functions: a simple numeric array (an empty one of any type).
static void check_lines(Word l) {
    Word *a = pi_is_block(l) ? ws_ptr(l) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE) err_raise(EN_DOMAIN, 41, 0, LINEFLAGS_SOURCE, LFL_NOT_CHARS);
    if (ws_array_count(a) && !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 41, 0, LINEFLAGS_SOURCE, LFL_NOT_CHARS);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 41, 0, LINEFLAGS_SOURCE, LFL_RANK);
}

// ⎕STOP, ⎕TRACE and ⎕MONITOR's common part: the flags set from Larg when there is one, and the
// lines with the flag in Rslt.
static void line_flags_by_name(int index) {
    Word *sym = line_flags_symbol(Rarg());
    Word l = Larg();
    if (l) check_lines(l);
    Word *slot = body_slot(sym[SYM_VALUE], index);
    if (!slot) {
        empty_result();
        return;
    }
    if (l) set_flags(sym, index, l);
    // The result of a setting is shy.
    if (l && !interp_flags[IFB_RESULT_WANTED]) return;
    flag_result(ws_ptr(*body_slot(sym[SYM_VALUE], index)), FlagBits[index]);
}

void quad_stop() { line_flags_by_name(0); }
void quad_trace() { line_flags_by_name(1); }

void quad_monitor() {
    Word *sym = line_flags_symbol(Rarg());
    Word v = sym[SYM_VALUE];
    if (Larg()) {
        line_flags_by_name(2);
        v = sym[SYM_VALUE];
        // Fresh counters: the line stepper makes them again on the first monitored line.
        if (fn_visible(v) && pi_kind(ws_ptr(v)[FNH_CACHE]) == BK_RAW) slot_release(&ws_ptr(v)[FNH_CACHE]);
        return;
    }
    if (!fn_visible(v)) {
        Word shape[2] = {0, 5};
        Word *r = ws_alloc_array(ET_BOOL, 2, 0);
        memcpy(r + 3, shape, sizeof shape);
        slot_release(&Rslt());
        Rslt() = ws_word(r);
        return;
    }
    Word *body = ws_ptr(ws_ptr(v)[FNH_BODY]);
    Word n = fn_line_count(body), k = 0;
    for (Word i = 0; i < n; i++) k += (fn_line_entry(body, i) & LINE_MONITOR) != 0;
    Word *r = ws_alloc_array(ET_INT32, 2, k * 5);
    r[3] = k;
    r[4] = 5;
    v = sym[SYM_VALUE];
    body = ws_ptr(ws_ptr(v)[FNH_BODY]);
    Word cache = ws_ptr(v)[FNH_CACHE];
    const uint32_t *counters = pi_kind(cache) == BK_RAW ? reinterpret_cast<const uint32_t *>(ws_ptr(cache) + 3) : nullptr;
    Word have = counters ? (ws_block_words(ws_ptr(cache)) - 3) * 2 / 4 : 0;
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
    for (Word i = 0, j = 0; i < n; i++) {
        if (!(fn_line_entry(body, i) & LINE_MONITOR)) continue;
        d[5 * j] = (int32_t)i;
        for (int c = 0; c < 4; c++) d[5 * j + 1 + c] = j < have ? (int32_t)counters[4 * j + c] : 0;
        j++;
    }
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

void quad_lock() {
    int32_t how = 3;
    if (Word l = Larg()) {
        Word *a = pi_is_block(l) ? ws_ptr(l) : nullptr;
        if (!a || pk_item_count(a) != 1) err_raise(EN_LENGTH, 41, 0, LINEFLAGS_SOURCE, LFL_LOCK_LENGTH);
        int type = ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
        double x = type >= 0 && (ElementTypeInfoTable[type].flags & ETF_NUMERIC) ? pk_item_as_double(a, 0, -1) : -1;
        if (x != (double)(int32_t)x || x < 0 || x > 3) err_raise(EN_DOMAIN, 41, 0, LINEFLAGS_SOURCE, LFL_LOCK_DOMAIN);
        how = (int32_t)x;
    }
    Word *sym = line_flags_symbol(Rarg());
    if (!how || pi_kind(sym[SYM_VALUE]) != BK_FNBODY) return;
    ws_unshare(&sym[SYM_VALUE]);
    Word *fn = ws_ptr(sym[SYM_VALUE]);
    if (fn_visible(sym[SYM_VALUE])) {
        for (int index = 0; index < 3; index++) set_flags(sym, index, 0);
        fn = ws_ptr(sym[SYM_VALUE]);
    }
    if (pi_kind(fn[FNH_CACHE]) == BK_RAW) slot_release(&fn[FNH_CACHE]);
    Word perms = (fn[2] & FNT_LOCKED) ? fn[2] & (FNT_LOCK_SHOWS | FNT_LOCK_PERM2) : FNT_LOCK_SHOWS | FNT_LOCK_PERM2;
    if (how & 1) perms &= ~FNT_LOCK_SHOWS;
    if (how & 2) perms &= ~FNT_LOCK_PERM2;
    fn[2] = (fn[2] & ~(FNT_LOCK_SHOWS | FNT_LOCK_PERM2)) | FNT_LOCKED | perms;
}

// ---- Clearing every setting ----

// The walk allocates and frees nothing: the counters' blocks are gathered and released after.
struct ClearAllWalk {
    LineFlagCounts counts;
    std::vector<Word> released;
};

static void clear_body(Word slot, LineFlagCounts *c) {
    if (pi_kind(slot) != BK_RAW) return;
    Word *body = ws_ptr(slot);
    for (Word i = 0, n = fn_line_count(body); i < n; i++) {
        uint32_t e = fn_line_entry(body, i);
        if (!(e & LINE_SETTINGS)) continue;
        c->stops += (e & LINE_STOP) != 0;
        c->traces += (e & LINE_TRACE) != 0;
        c->monitors += (e & LINE_MONITOR) != 0;
        fn_set_line_entry(body, i, e & ~LINE_SETTINGS);
    }
}

static Word *clear_block(Word *p, void *data) {
    ClearAllWalk *w = static_cast<ClearAllWalk *>(data);
    int kind = ws_kind(p);
    if (kind == BK_FNBODY) {
        clear_body(p[FNH_BODY], &w->counts);
        if (pi_kind(p[FNH_CACHE]) == BK_RAW) {
            w->released.push_back(p[FNH_CACHE]);
            p[FNH_CACHE] = 0;
            w->counts.monitor_data++;
        }
    } else if (kind == BK_RECORD && pi_tag(p) == DFN_TYPE) {
        clear_body(p[DFN_LINE], &w->counts);
        p[DFN_FLAGS] &= ~DFNF_STOPS;
    }
    return p;
}

LineFlagCounts line_flags_clear_all() {
    ClearAllWalk w{};
    ws_walk_blocks_until(clear_block, &w);
    for (Word &v : w.released) slot_release(&v);
    return w.counts;
}
