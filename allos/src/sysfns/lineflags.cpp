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
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "editor/marks.h"
#include "editor/nameedit_cursor.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "sysfns/lineflags.h"
#include "threads/thread_debug.h"

static const char LINEFLAGS_SOURCE[] = "quadsym";

enum LineFlagLine {
    LFL_NOT_CHARS = 301, LFL_RANK = 302, LFL_NOT_FN = 303, LFL_LOCK_LENGTH = 304,
    LFL_LOCK_DOMAIN = 305,
};

const int32_t DFN_STOP_LINE = 577;  // the evaluator's line that a dfn's stop names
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

// The word of an eligible value that holds its token block, or 0 when the value is not eligible.
static Word body_word(Word v, int index) {
    if (fn_visible(v)) return FNH_BODY;
    if (index == 0 && lineflags_is_dfn(v) && pi_kind(ws_ptr(v)[DFN_LINE]) == BK_RAW) return DFN_LINE;
    return 0;
}

// The slot of the token block of an eligible value, or null.
static Word *body_slot(Word v, int index) {
    Word at = body_word(v, index);
    return at ? &ws_ptr(v)[at] : nullptr;
}

// Makes the value in word at of the block that owner holds private. The copy may move the heap,
// the owner's block with it: the value is copied in a root of its own and stored back through
// the owner's root (a value nobody else holds is copied too, and the old one freed).
static void unshare_member(LocalRoot *owner, Word at) {
    LocalRoot v;
    roots_link(&v, ws_ptr(owner->value)[at]);
    ws_add_ref(v.value);
    ws_unshare(&v.value);
    Word *p = ws_ptr(owner->value);
    Word old = p[at];
    p[at] = v.value;
    roots_unlink(&v);
    slot_release(&old);
}

// The symbol of the function named by Rarg, held (counted) by the root.
static void hold_symbol(LocalRoot *held) {
    Word *sym = line_flags_symbol(Rarg());
    ws_add_ref(ws_word(sym));
    roots_link(held, ws_word(sym));
}

static void drop_symbol(LocalRoot *held) {
    slot_release(&held->value);
    roots_unlink(held);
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

// Sets the flag on the lines named by the items of Larg (without named: on none), clearing it
// first on every line; the function in the held symbol and its token block are made private
// first.
static void set_flags(LocalRoot *sym, int index, bool named) {
    unshare_member(sym, SYM_VALUE);
    LocalRoot fn;
    roots_link(&fn, ws_ptr(sym->value)[SYM_VALUE]);
    ws_add_ref(fn.value);
    unshare_member(&fn, body_word(fn.value, index));
    slot_release(&fn.value);
    roots_unlink(&fn);
    Word v = ws_ptr(sym->value)[SYM_VALUE], lines = named ? Larg() : 0;
    Word *body = ws_ptr(*body_slot(v, index));
    uint32_t bit = FlagBits[index];
    Word n = fn_line_count(body);
    for (Word i = n; i-- > 0;) fn_set_line_entry(body, i, fn_line_entry(body, i) & ~bit);
    Word *l = pi_is_block(lines) ? ws_ptr(lines) : nullptr;
    Word items = l ? pk_item_count(l) : 0;
    if (lineflags_is_dfn(v)) {
        Word *d = ws_ptr(v);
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
    LocalRoot sym;
    hold_symbol(&sym);
    Word l = Larg();
    if (l) check_lines(l);
    if (!body_slot(ws_ptr(sym.value)[SYM_VALUE], index)) {
        drop_symbol(&sym);
        empty_result();
        return;
    }
    if (l) {
        set_flags(&sym, index, true);
        jedit_refresh_marks_of(ws_ptr(sym.value));
    }
    // The result of a setting is shy.
    if (!l || interp_flags[IFB_RESULT_WANTED])
        flag_result(ws_ptr(*body_slot(ws_ptr(sym.value)[SYM_VALUE], index)), FlagBits[index]);
    drop_symbol(&sym);
}

void dfn_stop_check(Word *d) {
    if (!(d[DFN_FLAGS] & DFNF_STOPS) || pi_kind(d[DFN_LINE]) != BK_RAW) return;
    Word *body = ws_ptr(d[DFN_LINE]);
    Word line = si_frame_line(d);
    if (line >= fn_line_count(body) || !(fn_line_entry(body, line) & LINE_STOP)) return;
    if (dfn_line_breaks(d) > 0) pi_error(EN_STOP, DFN_STOP_LINE);
}

void quad_stop() { line_flags_by_name(0); }
void quad_trace() { line_flags_by_name(1); }

void stop_reapply() {
    Word v = root_slot(RT_NAME_AT_CURSOR_SLOT);
    Word *r = pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED && ws_array_count(ws_ptr(v)) == 3 ? ws_ptr(v) : nullptr;
    Word name = r ? ws_array_data(r)[NAC_TEXT] : 0, line = r ? ws_array_data(r)[NAC_LINE] : 0;
    if (!pi_is_block(name) || ws_kind(ws_ptr(name)) != BK_SIMPLE || !ws_array_count(ws_ptr(name))) return;
    bool has_line = pi_is_block(line) && ws_kind(ws_ptr(line)) == BK_SIMPLE && ws_array_count(ws_ptr(line)) == 1;
    // The registers come back as they were; the record is held while ⎕STOP runs.
    LocalRoot saved[3];
    Word *regs[3] = {&Larg(), &Rarg(), &Rslt()};
    for (int i = 0; i < 3; i++) {
        roots_link(&saved[i], *regs[i]);
        *regs[i] = 0;
    }
    Larg() = has_line ? ws_counted(line) : ws_word(pk_int_scalar(1));
    Rarg() = ws_counted(name);
    err_guarded([] { quad_stop(); });
    for (int i = 2; i >= 0; i--) {
        slot_release(regs[i]);
        *regs[i] = saved[i].value;
        roots_unlink(&saved[i]);
    }
}

void quad_monitor() {
    LocalRoot sym;
    hold_symbol(&sym);
    Word v = ws_ptr(sym.value)[SYM_VALUE];
    if (Larg()) {
        line_flags_by_name(2);
        v = ws_ptr(sym.value)[SYM_VALUE];
        // Fresh counters: the line stepper makes them again on the first monitored line.
        if (fn_visible(v) && pi_kind(ws_ptr(v)[FNH_CACHE]) == BK_RAW) slot_release(&ws_ptr(v)[FNH_CACHE]);
        drop_symbol(&sym);
        return;
    }
    if (!fn_visible(v)) {
        drop_symbol(&sym);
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
    v = ws_ptr(sym.value)[SYM_VALUE];
    drop_symbol(&sym);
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
    LocalRoot sym;
    hold_symbol(&sym);
    if (!how || pi_kind(ws_ptr(sym.value)[SYM_VALUE]) != BK_FNBODY) {
        drop_symbol(&sym);
        return;
    }
    unshare_member(&sym, SYM_VALUE);
    if (fn_visible(ws_ptr(sym.value)[SYM_VALUE])) {
        for (int index = 0; index < 3; index++) set_flags(&sym, index, false);
        jedit_refresh_marks_of(ws_ptr(sym.value));
    }
    Word *fn = ws_ptr(ws_ptr(sym.value)[SYM_VALUE]);
    drop_symbol(&sym);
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

// ---- The editor's marks ----

uint32_t line_mark_of_entry(uint32_t e) {
    return ((e & LINE_STOP) ? LINE_MARK_STOP : 0) | ((e & LINE_TRACE) ? LINE_MARK_TRACE : 0) |
           ((e & LINE_MONITOR) ? LINE_MARK_MONITOR : 0);
}

uint32_t line_entry_settings_of_mark(uint32_t m) {
    return ((m & LINE_MARK_STOP) ? LINE_STOP : 0) | ((m & LINE_MARK_TRACE) ? LINE_TRACE : 0) |
           ((m & LINE_MARK_MONITOR) ? LINE_MONITOR : 0);
}

Word *fn_marks_body(Word v) {
    Word *slot = body_slot(v, 0);
    return slot && pi_kind(*slot) == BK_RAW ? ws_ptr(*slot) : nullptr;
}

Word *frame_marks_body(Word *f) {
    if (!f) return nullptr;
    if (pi_is_dfn_frame(f)) return pi_kind(f[DFN_LINE]) == BK_RAW ? ws_ptr(f[DFN_LINE]) : nullptr;
    if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS &&
        (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING))
        return fn_marks_body(f[FNW_FUNCTION]);
    return nullptr;
}

// A line whose tokens are more than its start byte (and prefix): one that can stop. The header
// line can too (a stop there is taken on the way out).
static bool lineflags_line_runs(const Word *body, Word i) {
    if (i == 0) return true;
    Word end = fn_line_end(body, i), span = end - fn_line_end(body, i - 1);
    Word base = (body[2] & FNB_PREFIX) ? 2u : 1u;
    // Nothing but the start byte, or only a comment token [hi][lo][13] after it.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(body);
    return span > base && !(span == base + 3 && bytes[end] == TK_COMMENT);
}

Word *fn_line_marks(Word *entry) {
    Word *body = fn_marks_body(entry[SYM_VALUE]);
    if (!body) return nullptr;
    Word n = fn_line_count(body);
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(body)));
    Word *r = ws_alloc_array(ET_INT32, 1, n);
    body = ws_ptr(hold.value);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
    // A line that runs takes a stop; a defined function's takes a trace and a monitor too.
    uint32_t runs = lineflags_is_dfn(entry[SYM_VALUE]) ? LINE_MARK_STOP_OK : LINE_MARK_STOP_OK | LINE_MARK_ANY;
    for (Word i = 0; i < n; i++)
        d[i] = (int32_t)(line_mark_of_entry(fn_line_entry(body, i)) | (lineflags_line_runs(body, i) ? runs : 0));
    slot_release(&hold.value);
    roots_unlink(&hold);
    return r;
}

// The token block of the function in the held symbol, made private with its function; null when
// it shows no lines. Each copy may move the heap: the symbol and the function are reached again
// from roots after it.
static Word *lineflags_private_body(LocalRoot *sym) {
    if (!fn_marks_body(ws_ptr(sym->value)[SYM_VALUE])) return nullptr;
    unshare_member(sym, SYM_VALUE);
    LocalRoot fn;
    roots_link(&fn, ws_counted(ws_ptr(sym->value)[SYM_VALUE]));
    unshare_member(&fn, body_word(fn.value, 0));
    slot_release(&fn.value);
    roots_unlink(&fn);
    return fn_marks_body(ws_ptr(sym->value)[SYM_VALUE]);
}

// Sets the settings of line i of the entry's private body; a dfn keeps stops only.
static void lineflags_put(Word *entry, Word *body, Word i, uint32_t mark, bool *monitor_changed) {
    uint32_t bits = line_entry_settings_of_mark(mark);
    if (!fn_visible(entry[SYM_VALUE])) bits &= LINE_STOP;
    uint32_t e = fn_line_entry(body, i);
    if ((e ^ bits) & LINE_MONITOR) *monitor_changed = true;
    fn_set_line_entry(body, i, (e & ~LINE_SETTINGS) | bits);
}

// After a change: a dfn's stop flag follows its lines; monitor counters start again.
static void lineflags_settle(Word *entry, bool monitor_changed) {
    Word v = entry[SYM_VALUE];
    if (lineflags_is_dfn(v)) {
        Word *body = fn_marks_body(v);
        bool any = false;
        for (Word i = 0, n = fn_line_count(body); i < n; i++) any |= (fn_line_entry(body, i) & LINE_STOP) != 0;
        Word *d = ws_ptr(v);
        d[DFN_FLAGS] = any ? d[DFN_FLAGS] | DFNF_STOPS : d[DFN_FLAGS] & ~DFNF_STOPS;
    } else if (monitor_changed && pi_kind(ws_ptr(v)[FNH_CACHE]) == BK_RAW) {
        slot_release(&ws_ptr(v)[FNH_CACHE]);
    }
}

void fn_set_line_marks(Word *entry, const int32_t *marks, Word n) {
    LocalRoot sym;
    roots_link(&sym, ws_counted(ws_word(entry)));
    if (Word *body = lineflags_private_body(&sym)) {
        entry = ws_ptr(sym.value);
        bool monitor_changed = false;
        for (Word i = 0, k = fn_line_count(body); i < k; i++)
            lineflags_put(entry, body, i, i < n ? (uint32_t)marks[i] : 0, &monitor_changed);
        lineflags_settle(entry, monitor_changed);
    }
    drop_symbol(&sym);
}

void fn_set_line_mark(Word *entry, Word line, uint32_t mark) {
    Word *body = fn_marks_body(entry[SYM_VALUE]);
    if (!body || line >= fn_line_count(body)) return;
    LocalRoot sym;
    roots_link(&sym, ws_counted(ws_word(entry)));
    body = lineflags_private_body(&sym);
    entry = ws_ptr(sym.value);
    bool monitor_changed = false;
    lineflags_put(entry, body, line, mark, &monitor_changed);
    lineflags_settle(entry, monitor_changed);
    drop_symbol(&sym);
}

void frame_set_line_mark(int window, Word line, uint32_t mark) {
    Word *f = threads_find_traced(window);
    Word *body = frame_marks_body(f);
    if (!body || line >= fn_line_count(body)) return;
    // The window's name sharing the frame's function takes its own copy.
    int row = jwm_table() ? jwm_row_of_id(window) : -1;
    Word rec = row >= 0 ? jwm_record_word(row) : 0;
    Word name = rec ? ws_ptr(rec)[ER_NAME] : 0;
    if (ws_is_block(name) && fn_marks_body(ws_ptr(name)[SYM_VALUE]) == body) {
        LocalRoot keep;
        roots_link(&keep, ws_counted(ws_word(f)));
        LocalRoot sym;
        roots_link(&sym, ws_counted(name));
        lineflags_private_body(&sym);
        drop_symbol(&sym);
        f = ws_ptr(keep.value);
        slot_release(&keep.value);
        roots_unlink(&keep);
        body = frame_marks_body(f);
    }
    uint32_t e = fn_line_entry(body, line);
    fn_set_line_entry(body, line, (e & ~LINE_SETTINGS) | line_entry_settings_of_mark(mark));
    if (pi_is_dfn_frame(f) && (mark & LINE_MARK_STOP)) f[DFN_FLAGS] |= DFNF_STOPS;
}

// ---- Monitoring every line ----

// A defined function that can be monitored: its lines shown and not locked.
static bool monitor_fn_open(Word *entry) {
    Word v = entry[SYM_VALUE];
    return fn_visible(v) && !lineflags_is_dfn(v) && !(ws_ptr(v)[2] & FNT_LOCKED);
}

// Every line that takes a monitor gets (on) or loses it; the counters are dropped either way.
static void monitor_set_every_line(Word *entry, bool on) {
    LocalRoot sym, marks;
    roots_link(&sym, ws_counted(ws_word(entry)));
    roots_link(&marks, ws_word(fn_line_marks(entry)));
    Word *m = ws_ptr(marks.value);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(m));
    Word n = ws_array_count(m);
    for (Word i = 0; i < n; i++) {
        if (on && (d[i] & LINE_MARK_ANY)) d[i] |= LINE_MARK_MONITOR;
        if (!on) d[i] &= ~(int32_t)LINE_MARK_MONITOR;
    }
    fn_set_line_marks(ws_ptr(sym.value), d, n);
    monitor_reset(ws_ptr(sym.value));
    slot_release(&marks.value);
    roots_unlink(&marks);
    drop_symbol(&sym);
}

bool monitor_reset(Word *entry) {
    if (!monitor_fn_open(entry)) return false;
    Word v = entry[SYM_VALUE];
    // The line stepper makes fresh counters on the next monitored line.
    if (pi_kind(ws_ptr(v)[FNH_CACHE]) == BK_RAW) slot_release(&ws_ptr(v)[FNH_CACHE]);
    return true;
}

void monitor_set_all(Word *entry) {
    if (monitor_fn_open(entry)) monitor_set_every_line(entry, true);
}

void monitor_clear_all(Word *entry) {
    if (monitor_fn_open(entry)) monitor_set_every_line(entry, false);
}
