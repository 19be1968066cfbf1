// The compilation driver, its arena and diagnostics, and the front end: a tradfn's lines or a
// dfn's statements read from the function's own tokens into a list of nodes in execution order.
//
// Everything a compilation builds lives in the arena (a chain of malloc blocks freed as a
// whole) or in plain records; abandoning is a ctx_longjmp to the point armed in bc_compile_fn,
// so nothing here has a destructor. Heap values are reached through the function (a local
// root) by name-list index, never held in C++ locals across an allocation.
//
// Routines: bc_compile_fn with its arena (bc_arena_alloc, a malloc chain freed as a whole),
// diagnostics (bc_diag, bc_diag_fatal, the matrix of number, line, 0, message), bc_code_check,
// bc_discard, bc_mode; bc_error_unwound (the error trap's tidying of a compilation an APL error
// left).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bytecode/bc.h"
#include "bytecode/bc_internal.h"
#include "core/ctxjmp.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "memory/intern.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "names/runnow.h"
#include "names/ns.h"
#include "operators/op.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysnames.h"

static const char *const BC_COMPILE_SOURCE = "bytecode";

bool bc_busy = false;
BcState bc;

// ---- Arena ----

struct ArenaBlock {
    ArenaBlock *next;
    size_t size, used;
};
static ArenaBlock *arena_head;
const size_t ARENA_EXTRA = 16032;

void *bc_arena_alloc(size_t bytes) {
    bytes = (bytes + 7) & ~(size_t)7;
    ArenaBlock *b = arena_head;
    if (!b || b->size - b->used < bytes) {
        size_t size = bytes + ARENA_EXTRA;
        b = static_cast<ArenaBlock *>(malloc(sizeof(ArenaBlock) + size));
        if (!b) bc_diag_fatal(EN_LIMIT, 0, u"Function too big");
        b->next = arena_head;
        b->size = size;
        b->used = 0;
        arena_head = b;
    }
    void *p = reinterpret_cast<uint8_t *>(b + 1) + b->used;
    b->used += bytes;
    memset(p, 0, bytes);
    return p;
}

// The diagnostics list lives in the arena: it goes with it, so that a later refusal answers
// no rows instead of reading freed records.
static void arena_free() {
    while (ArenaBlock *b = arena_head) {
        arena_head = b->next;
        free(b);
    }
    bc.diags = nullptr;
}

int bc_arena_blocks() {
    int n = 0;
    for (ArenaBlock *b = arena_head; b; b = b->next) n++;
    return n;
}

// ---- Diagnostics ----

static CtxJmpBuf abandon_point;

// The line of a token position: the first line whose end is at or after it (tradfns only).
static int diag_line(Word pos) {
    Word *fn = ws_ptr(bc.fn.value);
    if (ws_kind(fn) != BK_FNBODY) return 0;
    return (int)fn_line_of_offset(ws_ptr(fn[FNH_BODY]), pos);
}

static void diag_record(uint32_t en, Word pos, const char16_t *text) {
    if (!bc.collect) return;
    BcDiag *d = static_cast<BcDiag *>(bc_arena_alloc(sizeof(BcDiag)));
    d->en = en;
    d->line = diag_line(pos);
    size_t n = 0;
    while (text[n] && n < BC_DIAG_TEXT) n++;
    memcpy(d->text, text, n * sizeof(char16_t));
    d->length = (int)n;
    BcDiag **tail = &bc.diags;
    while (*tail) tail = &(*tail)->next;
    *tail = d;
    bc.last_error = en;
}

[[noreturn]] void bc_abandon(uint32_t en) { ctx_longjmp(&abandon_point, (int)(en ? en : 1)); }

void bc_diag_fatal(uint32_t en, Word pos, const char16_t *text) {
    diag_record(en, pos, text);
    bc_abandon(en);
}

void bc_diag(uint32_t en, Word pos, const char16_t *text) {
    if (!bc.collect) bc_abandon(en);
    diag_record(en, pos, text);
}

// A message with one text insert, cut to the diagnostic width.
void bc_diag_name(uint32_t en, bool fatal, Word pos, const char16_t *fmt, const char16_t *name) {
    char16_t buf[BC_DIAG_TEXT + 1];
    wfmt_snprintf(buf, BC_DIAG_TEXT + 1, fmt, name);
    if (fatal) bc_diag_fatal(en, pos, buf);
    bc_diag(en, pos, buf);
}

// ---- Values of the function ----

Word *bc_names() {
    Word *fn = ws_ptr(bc.fn.value);
    return ws_ptr(fn[ws_kind(fn) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES]);
}

Word bc_name_entry(int i) { return bc_names()[3 + i]; }

// The name of name-list entry i (a symbol) into buf, at most cap - 1 characters.
void bc_entry_name(int i, char16_t *buf, size_t cap) {
    bc_symbol_name(ws_ptr(bc_name_entry(i)), buf, cap);
}

// Whether entry i is a name (a symbol entry with a name) rather than a literal's holder.
bool bc_entry_is_name(int i) {
    Word *s = ws_ptr(bc_name_entry(i));
    return s && ws_kind(s) == BK_SYMBOL && ws_block_words(s) > 6;
}

// ---- Units and nodes ----

BcNode *bc_node(BcUnit *u, int kind) {
    BcNode *n = static_cast<BcNode *>(bc_arena_alloc(sizeof(BcNode)));
    n->kind = kind;
    n->slot = -1;
    n->rank = -1;
    n->index = -1;
    if (u->tail) u->tail->next = n;
    else u->head = n;
    u->tail = n;
    return n;
}

// ---- Constants made at compile time ----

// Puts v at item at of the vector in r, growing it (room: its items) when full. v is held in a
// root across the growth, which can move it.
static void vector_put(LocalRoot *r, int *room, int at, Word v) {
    LocalRoot held;
    roots_link(&held, v);
    if (at >= *room) {
        int more = *room ? *room * 2 : 16;
        Word *x = ws_alloc_array(ET_POINTER, 1, (Word)more);
        x[3] = (Word)more;
        memset(ws_array_data(x), 0, (size_t)more * sizeof(Word));
        if (r->value) {
            Word *old = ws_array_data(ws_ptr(r->value));
            memcpy(ws_array_data(x), old, (size_t)*room * sizeof(Word));
            memset(old, 0, (size_t)*room * sizeof(Word));
            slot_release(&r->value);
        }
        r->value = ws_word(x);
        *room = more;
    }
    ws_array_data(ws_ptr(r->value))[at] = held.value;
    roots_unlink(&held);
}

int bc_pool_add(Word v) {
    int room = bc.room;
    vector_put(&bc.pool, &room, bc.pooled, v);
    if (room != bc.room) {
        int *e = static_cast<int *>(bc_arena_alloc(sizeof(int) * (size_t)room));
        for (int i = 0; i < room; i++) e[i] = i < bc.room ? bc.pool_entry[i] : -1;
        bc.pool_entry = e;
        bc.room = room;
    }
    return ++bc.pooled;
}

Word bc_pool_value(int k) { return ws_array_data(ws_ptr(bc.pool.value))[k - 1]; }

bool bc_pool_raw(int k) { return pi_kind(bc_pool_value(k)) != BK_SIMPLE; }

int bc_pool_find_node(Word code, Word left, Word right) {
    for (int k = bc.pooled; k > 0; k--) {
        Word v = bc_pool_value(k);
        if (pi_kind(v) != BK_FNNODE) continue;
        Word *p = ws_ptr(v);
        if (p[FNN_CODE] == code && p[FNN_LEFT] == left && p[FNN_RIGHT] == right) return k;
    }
    return 0;
}

int bc_pool_entry(int k) {
    if (bc.pool_entry[k - 1] >= 0) return bc.pool_entry[k - 1];
    // Equal simple constants share one interned node, and one entry; any other value (a
    // function node is made once) is an entry of its own.
    Word entry = bc_pool_value(k);
    if (!bc_pool_raw(k)) entry = ws_word(array_tree_lookup(INTERN_INSERT, ws_ptr(entry)));
    int names = (int)((bc_names()[2] >> 4) & 0xFFF);
    int at = 0;
    while (at < bc.appended_count && ws_array_data(ws_ptr(bc.appended.value))[at] != entry) at++;
    if (at == bc.appended_count) {
        if (names + at >= 4095) bc_diag_fatal(EN_LIMIT, 0, u"Too many constants");
        ws_add_ref(entry);
        int room = bc.appended_count ? (int)ws_array_count(ws_ptr(bc.appended.value)) : 0;
        vector_put(&bc.appended, &room, at, entry);
        bc.appended_count++;
    }
    return bc.pool_entry[k - 1] = names + at;
}

void bc_pool_install() {
    if (!bc.appended_count) return;
    Word *fn = ws_ptr(bc.fn.value);
    int slot = ws_kind(fn) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES;
    int names = (int)((ws_ptr(fn[slot])[2] >> 4) & 0xFFF), total = names + bc.appended_count;
    Word *list = locals_new(total);
    Word *old = ws_ptr(ws_ptr(bc.fn.value)[slot]);
    list[2] = (old[2] & ~(Word)0xFFFFFF0) | (Word)total << 4 | (Word)bc.appended_count << 16;
    for (int i = 0; i < names; i++) {
        list[3 + i] = old[3 + i];
        ws_add_ref(list[3 + i]);
    }
    Word *added = ws_array_data(ws_ptr(bc.appended.value));
    for (int i = 0; i < bc.appended_count; i++) {
        list[3 + names + i] = added[i];
        added[i] = 0;
    }
    fn = ws_ptr(bc.fn.value);
    slot_release(&fn[slot]);
    ws_ptr(bc.fn.value)[slot] = ws_word(list);
}

// One more use of a value reference (small codes are not counted).
BcRef bc_use(BcRef r) {
    if (bc_is_node(r)) bc_as_node(r)->uses++;
    return r;
}

// ---- Hooks of a namespace ----
//
// A namespace given as the hooks answers for the global names the compiler meets: quadNC
// with the enclosed name as ⎕NC answers, quadAT as ⎕AT answers (the valence of a function or
// operator), getValue with the name the value of an array, when it knows one. They run as
// I-beam 800 runs a function, labelled 400⌶ on the state indicator; a compilation asked for
// meanwhile is refused (bc_busy). An error in a hook, or an answer of another form, means
// nothing is known.

enum { HOOK_NC = 0, HOOK_AT = 1, HOOK_VALUE = 2 };
static const char16_t *const HookNames[3] = {u"quadNC", u"quadAT", u"getValue"};

// The hook functions of the space (a function node wrapping a function alone counts as that
// function), rooted in bc.hook_fn; answers whether quadNC is among them.
static bool hooks_of_space(Word space) {
    for (int k = 0; k < 3; k++) {
        Word v = 0;
        if (Word *ns = ns_space_of(space)) {
            const char16_t *name = HookNames[k];
            size_t n = 0;
            while (name[n]) n++;
            Word *e = sym_lookup_in(ws_ptr(ns[NS_TABLE]), name, n, ET_CHAR16, 1);
            v = e ? e[SYM_VALUE] : 0;
        }
        if (pi_kind(v) == BK_FNNODE && fn_node_is_wrapper(ws_ptr(v)))
            v = ws_ptr(v)[FNN_LEFT];
        if (value_name_class(v) != NC_FUNCTION) v = 0;
        ws_add_ref(v);
        roots_link(&bc.hook_fn[k], v);
    }
    return bc.hook_fn[HOOK_NC].value != 0;
}

// Runs hook k on arg (taken); its result (counted), or 0 after an error or without the hook.
// The state of the statement that asked for the compilation (its pending function, its
// assignment and strand flags, the offset of its function) waits aside: an error in the hook
// cuts back the hook's frames and would leave that statement without them.
static Word hook_run(int k, Word arg) {
    LocalRoot a, r, pending;
    roots_link(&a, arg);
    roots_link(&r, 0);
    roots_link(&pending, root_slot(RT_PENDING_FN));
    root_slot(RT_PENDING_FN) = 0;
    uint8_t target = interp_flags[IFB_TARGET], item = interp_flags[IFB_ITEM],
            item_old = interp_flags[IFB_ITEM_OLD];
    Word fn_offset = parse_fn_offset;
    if (bc.hook_fn[k].value &&
        run_now_named(u"400⌶", nullptr, &a.value, &bc.hook_fn[k].value, &r.value))
        slot_release(&r.value);
    interp_flags[IFB_TARGET] = target;
    interp_flags[IFB_ITEM] = item;
    interp_flags[IFB_ITEM_OLD] = item_old;
    parse_fn_offset = fn_offset;
    slot_release(&root_slot(RT_PENDING_FN));
    root_slot(RT_PENDING_FN) = pending.value;
    roots_unlink(&pending);
    Word v = r.value;
    roots_unlink(&r);
    slot_release(&a.value);
    roots_unlink(&a);
    return v;
}

// Name i as a character vector, enclosed when asked.
static Word name_value(int i, bool enclose) {
    char16_t name[256];
    bc_entry_name(i, name, sizeof name / sizeof name[0]);
    Word v = ws_word(pk_vector_from_wstr(name));
    if (!enclose) return v;
    LocalRoot held;
    roots_link(&held, v);
    Word *e = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(e)[0] = held.value;
    roots_unlink(&held);
    return ws_word(e);
}

// The first item of a hook's answer as a number ×10 rounded (2.1 is 21); -1 for none.
static int first_number(Word v) {
    if (pi_kind(v) != BK_SIMPLE || !ws_array_count(ws_ptr(v))) return -1;
    double x = pk_item_as_double(ws_ptr(v), 0, -1);
    return x < 0 ? -1 : (int)(x * 10 + 0.5);
}

// The value getValue gives name i: a simple scalar, or the simple array in a nested scalar;
// its pool number, or 0.
static int hook_value(int i) {
    LocalRoot answer;
    roots_link(&answer, hook_run(HOOK_VALUE, name_value(i, false)));
    Word v = answer.value;
    if (pi_kind(v) == BK_NESTED && ws_rank(ws_ptr(v)) == 0) v = ws_array_data(ws_ptr(v))[0];
    int k = 0;
    if (pi_kind(v) == BK_SIMPLE && (v == answer.value ? ws_rank(ws_ptr(v)) == 0 : true)) {
        ws_add_ref(v);
        k = bc_pool_add(v);
    }
    slot_release(&answer.value);
    roots_unlink(&answer);
    return k;
}

static int hook_ask(int i) {
    LocalRoot answer;
    roots_link(&answer, hook_run(HOOK_NC, name_value(i, true)));
    int nc = first_number(answer.value);
    slot_release(&answer.value);
    if (nc == 21 || nc == 91) {
        roots_unlink(&answer);
        bc.hook_value[i] = hook_value(i);
        return BNK_ARRAY;
    }
    int kind = 0;
    if (nc == 31 || nc == 32 || nc == 41 || nc == 42) {
        answer.value = hook_run(HOOK_AT, name_value(i, true));
        Word *a = pi_is_block(answer.value) ? ws_ptr(answer.value) : nullptr;
        if (a && ws_rank(a) == 1 && ws_array_count(a) == 4) {
            Word first = ws_kind(a) == BK_NESTED ? ws_array_data(a)[0] : answer.value;
            int valence = first_number(first);
            if (nc < 40) kind = valence == 0 ? BNK_NILADIC : valence > 0 ? BNK_FN : 0;
            else kind = valence == 10 ? BNK_MONOP : valence == 20 ? BNK_DYOP : 0;
        }
        slot_release(&answer.value);
    }
    roots_unlink(&answer);
    return kind;
}

int bc_hook_kind(int i) {
    if (!bc.hook_kind[i]) bc.hook_kind[i] = hook_ask(i) + 1;
    return bc.hook_kind[i] - 1;
}

// ---- The driver ----

int bc_mode() { return (int)((root_slot(RT_OPTION_WORD) >> 1) & 7); }

Word bc_code_of(Word fn) {
    if (!pi_is_block(fn)) return 0;
    Word *p = ws_ptr(fn);
    if (ws_kind(p) == BK_FNBODY) return p[FNH_COMPILED];
    if (ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE) return p[DFN_CODE];
    return 0;
}

static Word *code_slot(Word fn) {
    Word *p = ws_ptr(fn);
    return ws_kind(p) == BK_FNBODY ? p + FNH_COMPILED : p + DFN_CODE;
}

void bc_code_check(Word fn) {
    Word code = bc_code_of(fn);
    if (!code) return;
    Word *c = ws_ptr(code);
    if (ws_array_count(c) > 0 && static_cast<int32_t *>(static_cast<void *>(ws_array_data(c)))[0] == BC_VERSION)
        return;
    bc_discard(fn);
}

static std::vector<Word> stale_holders;

void bc_code_upgrade() {
    ws_walk_blocks([](Word *p) -> Word * {
        bool dfn = ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE && ws_block_words(p) >= DFN_WORDS;
        if (dfn) {
            Word old = p[DFN_CODE_BEFORE];
            // A source link is a record; code is a squeezed int32 vector.
            if (pi_kind(old) == BK_SIMPLE && ws_elem_type(ws_ptr(old)) == ET_INT32 &&
                (ws_ptr(old)[2] & BC_SQUEEZED)) {
                p[DFN_CODE_BEFORE] = 0;
                if (p[DFN_CODE]) slot_release(&old);
                else p[DFN_CODE] = old;
            }
        }
        // Code of another version goes; the functions are collected first, as discarding
        // frees blocks.
        if ((dfn || ws_kind(p) == BK_FNBODY) && bc_code_of(ws_word(p)) && !bc_is_code_array(bc_code_of(ws_word(p)))) {
            ws_add_ref(ws_word(p));
            stale_holders.push_back(ws_word(p));
        }
        return p;
    });
    for (Word &fn : stale_holders) {
        bc_discard(fn);
        ws_release(&fn);
    }
    stale_holders.clear();
}

void bc_code_from_image() {
    // Code of a frame still pendent is held by the frame; then the code stays as it is.
    if (bc_frames_pendent()) return;
    ws_walk_blocks([](Word *p) -> Word * {
        bool dfn = ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE && ws_block_words(p) >= DFN_WORDS;
        if ((dfn || ws_kind(p) == BK_FNBODY) && bc_code_of(ws_word(p))) {
            ws_add_ref(ws_word(p));
            stale_holders.push_back(ws_word(p));
        }
        return p;
    });
    for (Word &fn : stale_holders) {
        bc_discard(fn);
        bc_compile_fn(fn, 0, 0, 0, 0);
        ws_release(&fn);
    }
    stale_holders.clear();
}

void bc_discard(Word fn) {
    if (!bc_code_of(fn)) return;
    Word *p = ws_ptr(fn);
    slot_release(code_slot(fn));
    if (ws_kind(p) == BK_RECORD) p[DFN_CODE_BODY] = 0;
    // The constants appended to the name list: bits 16-27 of its type word count them. While
    // compiled code is pendent they stay: a frame may still name them (its code array it holds
    // itself).
    Word *names = ws_ptr(p[ws_kind(p) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES]);
    if (!names || bc_frames_pendent()) return;
    int extra = (int)((names[2] >> 16) & 0xFFF);
    if (!extra) return;
    int total = (int)((names[2] >> 4) & 0xFFF);
    for (int i = total - extra; i < total; i++) slot_release(names + 3 + i);
    names[2] = (names[2] & ~(Word)0xFFFFFF0) | (Word)(total - extra) << 4;
}

static bool is_function_value(Word fn) {
    if (!pi_is_block(fn)) return false;
    Word *p = ws_ptr(fn);
    return ws_kind(p) == BK_FNBODY || (ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE);
}

// The diagnostics matrix into Rslt: rows of number, line, 0, message.
static void diags_to_result() {
    int rows = 0;
    for (BcDiag *d = bc.diags; d; d = d->next) rows++;
    if (!rows) {
        Word *m = pk_alloc_matrix(ET_BOOL, 0, 4);
        slot_release(&Rslt());
        Rslt() = ws_word(m);
        return;
    }
    Word *m = pk_alloc_matrix(ET_POINTER, rows, 4);
    slot_release(&Rslt());
    Rslt() = ws_word(m);
    int r = 0;
    for (BcDiag *d = bc.diags; d; d = d->next, r++) {
        Word *text = ws_alloc_array(ET_CHAR16, 1, d->length);
        text[3] = d->length;
        memcpy(ws_array_data(text), d->text, (size_t)d->length * sizeof(char16_t));
        Word *row = ws_array_data(ws_ptr(Rslt())) + 4 * r;
        row[3] = ws_word(text);
        Word *a = pk_int_scalar((int32_t)d->en);
        ws_array_data(ws_ptr(Rslt()))[4 * r] = ws_word(a);
        Word *l = pk_int_scalar(d->line);
        ws_array_data(ws_ptr(Rslt()))[4 * r + 1] = ws_word(l);
        Word *z = pk_int_scalar(0);
        ws_array_data(ws_ptr(Rslt()))[4 * r + 2] = ws_word(z);
    }
}

// Front end and generator for every unit, under the recovery point of abandoning: 0, or the
// error number that stopped the compilation.
static int compile_units(uint32_t cw, int left_kind, int right_kind) {
    static uint32_t class_word;
    static int kinds[2];
    class_word = cw;
    kinds[0] = left_kind;
    kinds[1] = right_kind;
    int en = ctx_setjmp(&abandon_point);
    if (en) return en;
    int names = (int)((bc_names()[2] >> 4) & 0xFFF);
    bc.hook_kind = static_cast<int *>(bc_arena_alloc(sizeof(int) * (size_t)names));
    bc.hook_value = static_cast<int *>(bc_arena_alloc(sizeof(int) * (size_t)names));
    int units = 0;
    for (BcUnit *u = bc_unit_new(class_word, kinds[0], kinds[1]); u; u = u->next) {
        units++;
        if ((u->class_word & FCW_LEFT_OPERAND) && !u->left_kind)
            bc_diag(EN_NONCE, 0, u"Unknown operands to defined operator");
        else
            bc_front_end(u);
    }
    if (bc.diags) bc_abandon(bc.last_error);
    // Where each unit's names live: an inline dfn's unit (after the unit it is written in)
    // first, as calling it calls what it calls.
    BcUnit **ring = static_cast<BcUnit **>(bc_arena_alloc(sizeof(BcUnit *) * (size_t)units));
    int k = 0;
    for (BcUnit *u = bc.units; u; u = u->next) ring[k++] = u;
    while (k > 0) bc_front_scope(ring[--k]);
    for (BcUnit *u = bc.units; u; u = u->next) bc_passes(u);
    if (bc.diags) bc_abandon(bc.last_error);
    bc_generate();
    return 0;
}

// An APL error (WS FULL while the code array grows, an interrupt) leaves a compilation by the
// throw to a recovery point, past the tidying at the end of bc_compile_fn. The compilation is
// dead once the unwinding popped its root; one whose root is still on the chain (a recovery
// point armed inside it caught the error) goes on and keeps its arena.
void bc_error_unwound() {
    if (!bc_busy) return;
    for (LocalRoot *r = roots_head; r; r = r->next)
        if (r == &bc.fn) return;
    arena_free();
    bc_busy = false;
}

// The kind of an operand as the compiler takes it: 3 a function, 1 an array.
static int operand_kind(Word v) {
    int nc = value_name_class(v);
    return nc == NC_FUNCTION || nc == NC_OPERATOR ? 3 : 1;
}

void bc_compile_operator() {
    Word *node = ws_ptr(PFUNCTION());
    Word dop = node[FNN_CODE];
    Word *d = ws_ptr(dop);
    if (!(bc_mode() & 2) || bc_busy || d[DFN_CODE] || (d[DFN_FLAGS] & DFNF_NO_COMPILE)) return;
    int left = operand_kind(node[FNN_LEFT]);
    int right = (d[DFN_FLAGS] & DFNF_KIND) == DFN_KIND_DYADIC_OP ? operand_kind(node[FNN_RIGHT]) : 0;
    LocalRoot held;
    ws_add_ref(dop);
    roots_link(&held, dop);
    bc_compile_fn(held.value, left, right, 0, 0);
    if (!bc_code_of(held.value)) ws_ptr(held.value)[DFN_FLAGS] |= DFNF_NO_COMPILE;
    slot_release(&held.value);
    roots_unlink(&held);
}

int bc_compile_fn(Word fn, int left_kind, int right_kind, int diagnostics, Word hooks) {
    // A guard that caught an error out of an earlier compilation did not tidy it.
    bc_error_unwound();
    if (bc_busy || !is_function_value(fn) || bc_code_of(fn)) {
        if (diagnostics && !bc_busy) diags_to_result();
        return 0;
    }
    uint32_t cw = fn_class_word(fn);
    if (cw & FCW_LEFT_OPERAND) {
        if (!left_kind && !diagnostics) return 0;
    } else {
        left_kind = 0;
    }
    if (cw & FCW_RIGHT_OPERAND) {
        if (!right_kind && !diagnostics) return 0;
    } else {
        right_kind = 0;
    }
    bc_busy = true;
    memset(&bc, 0, sizeof bc);
    bc.collect = diagnostics != 0;
    ws_add_ref(fn);
    roots_link(&bc.fn, fn);
    if (hooks == 1) {
        for (int k = 0; k < 3; k++) roots_link(&bc.hook_fn[k], 0);
        bc.hooks = 1;
    } else {
        bc.hooks = hooks_of_space(hooks) ? 2 : 0;
    }
    // The registers are parked while the compiler runs.
    roots_link(&bc.saved[0], reg_take(REG_LARG));
    roots_link(&bc.saved[1], reg_take(REG_RARG));
    roots_link(&bc.saved[2], reg_take(REG_RSLT));
    roots_link(&bc.saved[3], PFUNCTION());
    PFUNCTION() = 0;
    roots_link(&bc.pool, 0);
    roots_link(&bc.appended, 0);
    LocalRoot *mark = roots_head;
    int en = compile_units(cw, left_kind, right_kind);
    roots_pop_until(mark);
    slot_release(&Rslt());
    if (diagnostics) diags_to_result();
    Word saved_rslt = bc.saved[2].value;
    bc.saved[2].value = 0;
    if (!diagnostics) Rslt() = saved_rslt;
    else slot_release(&saved_rslt);
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    Larg() = bc.saved[0].value;
    Rarg() = bc.saved[1].value;
    PFUNCTION() = bc.saved[3].value;
    slot_release(&bc.appended.value);
    roots_unlink(&bc.appended);
    slot_release(&bc.pool.value);
    roots_unlink(&bc.pool);
    roots_unlink(&bc.saved[3]);
    roots_unlink(&bc.saved[2]);
    roots_unlink(&bc.saved[1]);
    roots_unlink(&bc.saved[0]);
    for (int k = 2; k >= 0; k--) {
        slot_release(&bc.hook_fn[k].value);
        roots_unlink(&bc.hook_fn[k]);
    }
    slot_release(&bc.fn.value);
    roots_unlink(&bc.fn);
    arena_free();
    bc_busy = false;
    return en == 1 ? 1 : 0;
}
