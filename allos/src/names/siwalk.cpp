// State-indicator walks and the system functions that report the state indicator.
//
// Plan: every report walks the FrameList twice, once to count and once to fill a result
// allocated in between, so that a WS FULL comes before anything is filled and the walks stay
// linear in the depth. Frames are raw pointers between allocations only: a walk that calls a
// routine which may allocate holds the frame in a local root and reads it back afterwards.
// ⎕NSI and ⎕RSI follow the spaces down the list without making them current (a space frame
// gives the space its caller ran in); ⎕STACK builds its matrix directly rather than joining two
// columns.
#include "names/siwalk.h"

#include <cstring>

#include "bytecode/bc.h"
#include "char_macros.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/symtab.h"
#include "sm/sm.h"
#include "sysfns/sysvar.h"

Word *si_cursor;

// Code bytes of the niladic names answered here.
enum SiNiladicCode {
    SIN_EN = 0x15, SIN_LC = 0x16, SIN_SI = 0x24, SIN_STACK = 0x25, SIN_NSI = 0x28,
    SIN_XSI = 0x2B, SIN_RSI = 0x34,
};

// ---- Frames ----

int si_frame_kind(const Word *f) {
    int cls = frame_class(f), sub = frame_subtype(f);
    if (cls == FC_FN) return sub == FNF_RUNNING || sub == FNF_SUSPENDED ? SIK_FN : SIK_OTHER;
    if (cls != FC_SERVICE) return SIK_OTHER;
    if (pi_is_dfn_frame(f)) {
        if (f[DFN_FLAGS] & DFNF_MODEL) return SIK_HIDE;
        return f[DFN_FLAGS] & DFNF_DROP ? SIK_DROPPED : SIK_DFN;
    }
    if (sub == SI_SUB_ONBEHALF) return SIK_ONBEHALF;
    if (sub == SI_SUB_THREAD) return SIK_THREAD;
    return SIK_OTHER;
}

// Whether frame f is reported, given whether a hidden range was open above it; updates that.
static bool si_visible(const Word *f, bool *hidden) {
    if (f[2] & SI_REOPEN) *hidden = false;
    if (si_frame_kind(f) == SIK_HIDE) *hidden = true;
    return !*hidden;
}

// Level frames: defined functions, dfn levels and 0xCB frames.
static bool si_is_level(int kind) { return kind == SIK_FN || kind == SIK_DFN || kind == SIK_ONBEHALF; }

Word si_level_function(Word *f) {
    if (frame_class(f) == FC_FN) return f[FNW_FUNCTION];
    if (frame_subtype(f) == SI_SUB_ONBEHALF) return f[9];
    return ws_word(f);
}

Word si_line_of_offset(Word table, Word offset) {
    if (pi_kind(table) != BK_RAW) return 0;
    return fn_line_of_offset(ws_ptr(table), offset);
}

Word si_level_line(SiLevel *level) {
    Word *f = ws_ptr(*level->frame);
    // The evaluator keeps the line of a defined function in its frame; a suspended one has
    // given its body back, so the token position would not find it.
    if (frame_class(f) == FC_FN) return f[FNW_LINE_NO];
    if (pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_SUSPENDED)) return si_frame_line(f);
    if (si_frame_kind(f) == SIK_ONBEHALF) return bc_position_line(f[9], *level->line, level->position);
    return si_line_of_offset(*level->line, level->position);
}

// A counted reference to v into the slot, whose old value is released.
static void slot_set(Word *slot, Word v) {
    ws_add_ref(v);
    slot_release(slot);
    *slot = v;
}

Word si_space_under(const Word *f, Word space) {
    if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) return f[FN_FRAME_SPACE];
    if (pi_tag(f) == SPACE_FRAME_TYPE) return f[SPACE_FRAME_SPACE];
    return space;
}

// After frame f: the level below sees what f saved of its caller.
static void take_caller(SiLevel *level, Word *f) {
    slot_set(level->space, si_space_under(f, *level->space));
    if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) {
        slot_set(level->line, f[FNW_LINE]);
        slot_set(level->names, f[FNW_NAMES]);
        level->position = f[FNW_CURSOR];
    } else if (pi_is_dfn_frame(f)) {
        slot_set(level->line, f[DFN_CALLER_LINE]);
        slot_set(level->names, f[DFN_CALLER_NAMES]);
        level->position = f[DFN_RETURN];
    } else if (bc_frame_is(f)) {
        Word line, cursor, names, pending;
        bc_frame_caller_view(f, &line, &cursor, &names, &pending);
        slot_set(level->line, line);
        slot_set(level->names, names);
        level->position = cursor - line;
    }
}

int si_walk(SiLevelFn fn, SiLevelFn dfn, SiLevelFn thread, void *user) {
    LocalRoot frame, space, line, names;
    roots_link(&space);
    roots_link(&line);
    roots_link(&names);
    roots_link(&frame);
    slot_set(&space.value, root_slot(RT_CURRENT_SPACE));
    slot_set(&line.value, pi_line());
    slot_set(&names.value, reg_ctx.local_names);
    Word position = pi_is_block(pi_line()) && pi_cursor()
                        ? reinterpret_cast<Word>(pi_cursor()) - pi_line() : 0;
    SiLevel level{&frame.value, &space.value, &line.value, &names.value, position, 0};
    int stopped = 0;
    bool hidden = false;
    for (Word *f = pi_top_frame(); f && frame_class(f) != FC_BASE;) {
        int kind = si_frame_kind(f);
        SiLevelFn r = !si_visible(f, &hidden)                 ? nullptr
                      : kind == SIK_FN                        ? fn
                      : kind == SIK_DFN || kind == SIK_ONBEHALF ? dfn
                      : kind == SIK_THREAD                    ? thread
                                                              : nullptr;
        if (r) {
            slot_set(&frame.value, ws_word(f));
            level.suspended = frame_is_suspended(f);
            if (!r(&level, user)) {
                stopped = 1;
                break;
            }
            f = ws_ptr(frame.value);
        }
        take_caller(&level, f);
        f = ws_ptr(f[3]);
    }
    for (LocalRoot *r : {&frame, &names, &line, &space}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
    return stopped;
}

void si_each_frame(SiFrameFn fn, void *user) {
    si_cursor = pi_top_frame();
    if (!si_cursor) return;
    for (;;) {
        fn(user);
        if (!si_cursor || frame_class(si_cursor) == FC_BASE || !si_cursor[3]) break;
        si_cursor = ws_ptr(si_cursor[3]);
    }
    si_cursor = nullptr;
}

// ---- Results ----

// A new nested vector of n items, zeroed, in the root; an empty one takes the prototype that
// prototype answers (counted here), asked for after the allocation, which can move it.
static void siwalk_nested_vector(LocalRoot *root, Word n, Word (*prototype)()) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, (size_t)(n ? n : 1) * sizeof(Word));
    root->value = ws_word(v);
    if (!n && prototype) slot_set(ws_array_data(v), prototype());
}

// The shared empty character vector, uncounted (the workspace's reference holds it).
static Word empty_chars() {
    Word *e = pk_vector_from_wstr(u"");
    Word v = ws_word(e);
    e[1]--;
    return v;
}

// Moves the root's value into Rslt.
static void result_from(LocalRoot *root) {
    Word v = root->value;
    roots_unlink(root);
    pi_reg_set(REG_RSLT, v);
}

// ---- ⎕LC ----

struct LcWalk {
    Word limit;  // levels wanted (0: all)
    Word count;
    Word *out;   // the result's slot, or null while counting
};

static int lc_level(SiLevel *level, void *user) {
    LcWalk *w = static_cast<LcWalk *>(user);
    if (w->out) {
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*w->out)));
        d[w->count] = (int32_t)si_level_line(level);
    }
    w->count++;
    return !w->limit || w->count < w->limit;
}

void si_lines(Word limit) {
    LcWalk w{limit, 0, nullptr};
    si_walk(lc_level, lc_level, nullptr, &w);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_INT32, 1, w.count)));
    memset(ws_array_data(ws_ptr(out.value)), 0, (size_t)w.count * 4);
    // The second walk stops at the same count: a level cannot appear in between.
    w = LcWalk{w.count, 0, &out.value};
    if (w.limit) si_walk(lc_level, lc_level, nullptr, &w);
    result_from(&out);
}

void quad_lc() { si_lines(0); }

// ---- ⎕SI and ⎕XSI ----

struct NameWalk {
    Word count;
    Word limit;  // the items of the result
    Word *out;   // the result's slot, or null while counting
    bool full;
    Word *last_entry;         // the name entry of the item before, while no compaction
    uint64_t last_compactions;  // has moved it
};

// The name of the function the level in the slot runs, as a counted 16-bit vector: the empty
// one when it has no name; with full, the owning space's full name and "." in front.
static Word level_name(Word *frame_slot, bool full) {
    Word *e = fn_name_entry(si_level_function(ws_ptr(*frame_slot)));
    if (!e) return ws_word(pk_vector_from_wstr(u""));
    if (!full) return ws_word(pk_symbol_name_vector(e));
    size_t n = sym_full_name(e, nullptr, 0);
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    Word words = ws_array_words(ET_CHAR16, 1, (Word)n) - 4;
    memset(ws_array_data(v), 0, (size_t)words * sizeof(Word));
    e = fn_name_entry(si_level_function(ws_ptr(*frame_slot)));  // after the allocation
    sym_full_name(e, reinterpret_cast<char16_t *>(ws_array_data(v)), n);
    return ws_word(v);
}

static int name_level(SiLevel *level, void *user) {
    NameWalk *w = static_cast<NameWalk *>(user);
    if (w->out) {
        if (w->count >= w->limit) return 0;
        // A level running the function of the level before shares its name: a deep
        // recursion costs a word a level, so the state indicator can be read when it has
        // filled the workspace.
        Word *e = fn_name_entry(si_level_function(ws_ptr(*level->frame)));
        Word v;
        if (w->count && e == w->last_entry && ws_compactions == w->last_compactions) {
            v = ws_array_data(ws_ptr(*w->out))[w->count - 1];
            ws_add_ref(v);
        } else {
            v = level_name(level->frame, w->full);
            w->last_entry = fn_name_entry(si_level_function(ws_ptr(*level->frame)));
            w->last_compactions = ws_compactions;
        }
        ws_array_data(ws_ptr(*w->out))[w->count] = v;  // read after the allocation
    }
    w->count++;
    return 1;
}

static void si_names(bool full) {
    NameWalk w{0, 0, nullptr, full, nullptr, 0};
    si_walk(name_level, name_level, nullptr, &w);
    LocalRoot out;
    roots_link(&out);
    siwalk_nested_vector(&out, w.count, empty_chars);
    w = NameWalk{0, w.count, &out.value, full, nullptr, 0};
    si_walk(name_level, name_level, nullptr, &w);
    result_from(&out);
}

void quad_si() { si_names(false); }
void quad_xsi() { si_names(true); }

// ---- ⎕NSI and ⎕RSI ----

// Walks from the top to the base noting the space current at every level frame and at the
// base; the first noted space is dropped and the others, as counted NsRefs, fill the items of
// out (null: only counted). Answers the number of items.
static Word si_spaces(Word *out) {
    Word space = root_slot(RT_CURRENT_SPACE), count = -1;
    bool hidden = false;
    Word *f = pi_top_frame();
    for (; f && frame_class(f) != FC_BASE; f = ws_ptr(f[3])) {
        int sub = frame_subtype(f);
        if (pi_tag(f) == SPACE_FRAME_TYPE) {
            space = f[SPACE_FRAME_SPACE];
        } else if (frame_class(f) == FC_SERVICE && sub == SI_SUB_EVENT) {
            space = f[7];
        } else if (frame_class(f) == FC_SERVICE && sub == SI_SUB_EXTERNAL) {
            // An external call's frames run in no space of ours: on to its space frame.
            while (f[3] && pi_tag(ws_ptr(f[3])) != SPACE_FRAME_TYPE) f = ws_ptr(f[3]);
            continue;
        }
        if (!si_visible(f, &hidden) || !si_is_level(si_frame_kind(f))) continue;
        if (out && count >= 0) {
            Word *s = ns_space_of(space);
            if (!s) s = ns_space_of(root_slot(RT_ROOT_SPACE));
            slot_set(ws_array_data(ws_ptr(*out)) + count, s ? s[NS_OWN_REF] : 0);
        }
        count++;
    }
    // The base notes the space the outermost level was called from.
    if (count >= 0 && out) {
        Word *s = ns_space_of(space);
        if (!s) s = ns_space_of(root_slot(RT_ROOT_SPACE));
        slot_set(ws_array_data(ws_ptr(*out)) + count, s ? s[NS_OWN_REF] : 0);
    }
    return count + 1;
}

static void si_space_list(bool names) {
    LocalRoot out;
    roots_link(&out);
    Word n = si_spaces(nullptr);
    siwalk_nested_vector(&out, n, empty_chars);
    si_spaces(&out.value);
    Word last_space = 0;
    uint64_t last_compactions = 0;
    for (Word i = 0; names && i < n; i++) {
        Word space = ws_array_data(ws_ptr(out.value))[i];
        // Levels in the space of the level before share its name, as in ⎕SI.
        if (i && space == last_space && ws_compactions == last_compactions) {
            Word *item = ws_array_data(ws_ptr(out.value)) + i;
            Word v = item[-1];
            ws_add_ref(v);
            slot_release(item);
            *item = v;
            continue;
        }
        size_t k = ns_name_length(space);
        Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)k);
        memset(ws_array_data(v), 0, (size_t)(ws_array_words(ET_CHAR16, 1, (Word)k) - 4) * sizeof(Word));
        Word *item = ws_array_data(ws_ptr(out.value)) + i;  // after the allocation
        ns_name_write(*item, reinterpret_cast<char16_t *>(ws_array_data(v)) + k);
        last_space = *item;
        last_compactions = ws_compactions;
        slot_release(item);
        *item = ws_word(v);
    }
    result_from(&out);
}

void quad_nsi() { si_space_list(true); }
void quad_rsi() { si_space_list(false); }

// ---- ⎕STACK ----

// One row: column 1 (a function, or 0 for the blank) and a mark entry.
struct StackFill {
    Word rows;
    Word *out;    // the matrix's slot, or null while counting
    Word *marks;  // the mark texts' slot
};

static void stack_row(StackFill *s, Word fn, int entry) {
    if (s->out) {
        Word *d = ws_array_data(ws_ptr(*s->out)) + 2 * s->rows;
        Word blank = acc_blank_scalar();
        slot_set(d, fn ? fn : blank);
        slot_set(d + 1, ws_array_data(ws_ptr(*s->marks))[entry]);
    }
    s->rows++;
}

// The rows of the frames from the top to the base.
static void stack_walk(StackFill *s) {
    bool hidden = false;
    int blank_entry = si_mark_entry(SIM_FN, FNF_RUNNING), star = si_mark_entry(SIM_FN, FNF_SUSPENDED);
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (!si_visible(f, &hidden)) continue;
        int cls = frame_class(f), sub = frame_subtype(f), kind = si_frame_kind(f), e;
        if (cls == FC_BASE) {
            if ((e = si_mark_entry(SIM_BASE, sub)) >= 0) stack_row(s, 0, e);
            break;
        }
        if (cls == FC_FN) {
            if ((e = si_mark_entry(SIM_FN, sub)) < 0) continue;
            if (sub == FNF_SUSPENDED) stack_row(s, 0, star);
            if (kind == SIK_FN) stack_row(s, f[FNW_FUNCTION], blank_entry);
            else stack_row(s, 0, e);
        } else if (kind == SIK_DFN) {
            if (f[DFN_FLAGS] & DFNF_SUSPENDED) stack_row(s, 0, star);
            stack_row(s, ws_word(f), blank_entry);
        } else if (cls == FC_SERVICE && kind != SIK_DROPPED && kind != SIK_HIDE) {
            if (sub == SI_SUB_EXTERNAL) e = si_mark_entry(SIM_EXTERNAL, (int)(f[6] & 0xFF));
            else if (sub == SI_SUB_EVENT && f[3] && frame_subtype(ws_ptr(f[3])) == SI_SUB_SR &&
                     frame_class(ws_ptr(f[3])) == FC_SERVICE)
                e = si_mark_entry(SIM_SERVICE, SI_SUB_SR);
            else e = si_mark_entry(SIM_SERVICE, sub);
            if (e >= 0) stack_row(s, sub == SI_SUB_ONBEHALF ? f[9] : 0, e);
        }
    }
}

// The mark texts of every entry as a nested vector (a one-character mark as a scalar).
static void stack_marks(LocalRoot *root) {
    Word n = si_mark_entries();
    siwalk_nested_vector(root, n, nullptr);
    for (Word i = 0; i < n; i++) {
        const char16_t *m = si_mark_text((int)i);
        Word *v;
        if (m[0] && !m[1]) {
            v = ws_alloc_array(ET_CHAR16, 0, 1);
            ws_array_data(v)[0] = 0;
            *reinterpret_cast<char16_t *>(ws_array_data(v)) = m[0];
        } else {
            v = pk_vector_from_wstr(m);
        }
        ws_array_data(ws_ptr(root->value))[i] = ws_word(v);
    }
}

void quad_stack() {
    LocalRoot marks, out;
    roots_link(&marks);
    stack_marks(&marks);
    roots_link(&out);
    StackFill s{0, nullptr, &marks.value};
    stack_walk(&s);
    Word *m = pk_alloc_matrix(ET_POINTER, s.rows, 2);
    memset(ws_array_data(m), 0, (size_t)(s.rows ? 2 * s.rows : 1) * sizeof(Word));
    out.value = ws_word(m);
    if (!s.rows) slot_set(ws_array_data(m), acc_blank_scalar());
    s = StackFill{0, &out.value, &marks.value};
    stack_walk(&s);
    pk_simplify(&out.value);
    Word v = out.value;
    roots_unlink(&out);
    slot_release(&marks.value);
    roots_unlink(&marks);
    pi_reg_set(REG_RSLT, v);
}

// ---- ⎕STATE ----

// 2 when a defined-function frame running value (subtype 9) or an unsuspended dfn frame of it
// lies from f down, 1 when only a suspended one does, else 0.
static int value_state(Word *f, Word value) {
    int state = 0;
    if (!pi_is_block(value)) return 0;
    for (; f; f = ws_ptr(f[3])) {
        int kind = si_frame_kind(f);
        if (kind == SIK_FN && f[FNW_FUNCTION] == value) {
            if (frame_subtype(f) == FNF_RUNNING) return 2;
            state = 1;
        } else if (pi_is_dfn_frame(f) && ws_word(f) == value) {
            if (!(f[DFN_FLAGS] & DFNF_SUSPENDED)) return 2;
            state = 1;
        }
    }
    return state;
}

// The value a name had before a triple localised it, as ⎕STATE shows it.
static Word saved_value(Word *symbol, Word value, int cls) {
    if (cls == NC_NAMESPACE) return reg_ctx.shared_scalars[2];  // shown as the empty vector
    Word list = root_slot(RT_SYSNAMES);
    if (pi_is_block(list) && pi_is_block(value) && ws_kind(ws_ptr(value)) == BK_RECORD) {
        // ⎕TRAP keeps a holder record in its triple, ⎕SM the pair of its value and screen.
        Word *l = ws_ptr(list);
        if (ws_word(symbol) == l[3 + SVN_TRAP] && ws_block_words(ws_ptr(value)) > 5) return ws_ptr(value)[5];
    }
    if (pi_is_block(list) && ws_word(symbol) == ws_ptr(list)[3 + SVN_SM]) return sm_saved_value(value);
    return value;
}

// The current value of a symbol (a system variable's from its cell), uncounted; 0 for none.
static Word siwalk_current_value(Word *symbol) {
    if (!symbol) return 0;
    if (sym_class(symbol) != NC_SYSTEM) return symbol[SYM_VALUE];
    int n = (int)((symbol[2] & SYMF_SYSCODE) >> 4);
    if (n == SVN_QUAD || n == SVN_QUOTE_QUAD) return 0;
    return *sysvar_cell(n);
}

struct StateWalk {
    Word levels, shadowed, valued;  // L, S, V
    Word *out;                      // the result's slot, or null while counting
};

// One pass of ⎕STATE over the frames (a triple found before the first level is reported with
// the next entry, as one found under a level is).
static void state_walk(StateWalk *w, Word *symbol) {
    Word seen = siwalk_current_value(symbol);
    bool recorded = false, first = true;
    int cls = 0;
    Word i = 0, si = 0, vi = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        int kind = si_frame_kind(f), fc = frame_class(f);
        bool level = kind == SIK_FN || pi_is_dfn_frame(f);
        if (fc == FC_LOCALS && symbol) {
            Word n = f[4];
            for (Word t = n - 1; t >= 0; t--) {
                Word *tr = f + LOCALS_FIRST_TRIPLE + 3 * t;
                if (tr[LOCT_SYMBOL] != ws_word(symbol)) continue;
                recorded = true;
                cls = (int)(tr[LOCT_STATE] & LOCS_CLASS);
                seen = saved_value(symbol, tr[LOCT_VALUE], cls);
            }
            continue;
        }
        bool entry = (level && !first) || (fc == FC_BASE && !first);
        if (level) first = false;
        if (entry) {
            if (recorded) {
                if (w->out) {
                    Word *items = ws_array_data(ws_ptr(*w->out));
                    reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(items[0])))[i] = 1;
                    reinterpret_cast<int16_t *>(ws_array_data(ws_ptr(items[2])))[si] =
                        (int16_t)(cls == NC_SYSTEM ? -1 : cls);
                    if (cls) slot_set(ws_array_data(ws_ptr(items[3])) + vi, seen);
                }
                si++;
                if (cls) vi++;
                recorded = false;
            }
            if (w->out) {
                Word *items = ws_array_data(ws_ptr(*w->out));
                reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(items[1])))[i] = (int8_t)value_state(f, seen);
            }
            i++;
        }
        if (fc == FC_BASE) break;
    }
    w->levels = i;
    w->shadowed = si;
    w->valued = vi;
}

// A new simple vector of n items of the type, zeroed, counted into item i of the slot's array.
// It keeps its type until state_items_settle: a compaction would squeeze the zeros to bits
// under the bytes the walk writes later.
static void state_item(Word *slot, int i, int type, Word n) {
    Word *v = ws_alloc_array(type, 1, n);
    memset(ws_array_data(v), 0, (size_t)(ws_array_words(type, 1, n) - 4) * sizeof(Word));
    v[2] |= TF_KEEP_TYPE;
    ws_array_data(ws_ptr(*slot))[i] = ws_word(v);
}

// Lets the filled simple items be squeezed again.
static void state_items_settle(Word *out) {
    for (int i = 0; i < 4; i++) {
        Word *item = ws_ptr(ws_array_data(out)[i]);
        if (ws_kind(item) == BK_SIMPLE) item[2] &= ~TF_KEEP_TYPE;
    }
}

void quad_state() {
    chars_convert_type(&Rarg(), ET_CHAR16, 0);
    Word a = Rarg();
    if (!pi_is_array(a) || ws_kind(ws_ptr(a)) != BK_SIMPLE || ws_elem_type(ws_ptr(a)) != ET_CHAR16)
        err_raise(EN_DOMAIN, 0, 0, SIWALK_SOURCE, SIWALK_LINE_STATE_CHARS);
    if (ws_rank(ws_ptr(a)) > 1) err_raise(EN_RANK, 0, 0, SIWALK_SOURCE, SIWALK_LINE_STATE_RANK);
    Word *s = sym_lookup_trimmed(reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(a))),
                                 (size_t)ws_array_count(ws_ptr(a)));
    LocalRoot symbol, out;
    roots_link(&symbol);
    slot_set(&symbol.value, ws_word(s));
    StateWalk w{0, 0, 0, nullptr};
    state_walk(&w, s);
    // Every item is made before any is filled, so WS FULL leaves nothing half done.
    roots_link(&out);
    siwalk_nested_vector(&out, 4, nullptr);
    state_item(&out.value, 0, ET_INT8, w.levels);
    state_item(&out.value, 1, ET_INT8, w.levels);
    state_item(&out.value, 2, ET_INT16, w.shadowed);
    if (w.valued) {
        Word *v = ws_alloc_array(ET_POINTER, 1, w.valued);
        memset(ws_array_data(v), 0, (size_t)w.valued * sizeof(Word));
        ws_array_data(ws_ptr(out.value))[3] = ws_word(v);
    } else {
        state_item(&out.value, 3, ET_INT8, 0);
    }
    StateWalk fill{0, 0, 0, &out.value};
    state_walk(&fill, ws_ptr(symbol.value));
    state_items_settle(ws_ptr(out.value));
    if (w.valued) {
        // Simplified in a root of its own: the result may move while it is.
        LocalRoot item;
        Word *slot = ws_array_data(ws_ptr(out.value)) + 3;
        roots_link(&item, *slot);
        *slot = 0;
        pk_simplify(&item.value);
        ws_array_data(ws_ptr(out.value))[3] = item.value;
        roots_unlink(&item);
    }
    Word v = out.value;
    roots_unlink(&out);
    slot_release(&symbol.value);
    roots_unlink(&symbol);
    pi_reg_set(REG_RSLT, v);
}

// ---- Niladic names ----

int si_niladic_value(int code) {
    switch (code) {
    case SIN_EN: pi_reg_set(REG_RSLT, ws_word(pk_uint64_scalar(err_number))); return 1;
    case SIN_LC: quad_lc(); return 1;
    case SIN_SI: quad_si(); return 1;
    case SIN_XSI: quad_xsi(); return 1;
    case SIN_STACK: quad_stack(); return 1;
    case SIN_NSI: quad_nsi(); return 1;
    case SIN_RSI: quad_rsi(); return 1;
    default: return 0;
    }
}
