// The key operator ⌸: argument checks, the tolerant grouping of floating keys, operand
// recognition, the model texts, group numbering, and the fast paths that need no operand call
// (group sizes, unique keys with their sizes, index groups).
//
// Plan:
//  - key_apply checks the arguments, squeezes the keys, and when the keys are floating under a
//    nonzero tolerance replaces every key cell by the first cell of its group, so that the
//    models, the index-of inside them and every fast path see the same groups even where
//    tolerant equality is not transitive.
//  - The operand is read once: a primitive's code, ⊢∘h, or the tokens of a one-statement dfn;
//    nothing runs. The selector picks a fast path; a fast path that declines, or an operand not
//    recognised, takes the general model of the call's valence and ⎕ML.
//  - Group codes: a key cell of 1 or 2 bytes is its own code (direct tables of 256 or 65536);
//    any other key is numbered by index-of of the keys in themselves (key_group_ids), double
//    vectors under a nonzero ⎕CT by a grade walk.
//  - Group sizes come from one counting pass; Boolean vectors from one population count.
//  - Index groups are a stable counting sort of the positions by code, cut into enclosed int32
//    vectors.
//  - Distinct counts (key_distinct.cpp) and grouped reductions (key_reduce.cpp) are the other
//    fast paths.
//  - Not done here: idiom codes 261 ({⍺}) and 263 ({⍺⍵}) are recognised but the parser does not
//    make them yet; counts and indices past 2147483647 keys decline to the general model.
#include "operators/key/key.h"

#include <cmath>
#include <cstring>

#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "decimal/decquad.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/functions/rundfn.h"
#include "operators/key/key_internal.h"
#include "operators/op.h"
#include "operators/operand_tokens.h"
#include "search/grade.h"
#include "sets/sets.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"

// ---- Model texts ----

const char KEY_GENERAL_M[] = "{  ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍵](i=⍳≢⍵)⌿⍵) ⍺⍺¨ (2≠/¯1,i[j])⊂         j←⍋i⊣⎕dr i←⍳⍨⍵        }⍵}";
const char KEY_GENERAL_M_ML[] = "{  ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍵](i=⍳≢⍵)⌿⍵) ⍺⍺¨ (2≠/¯1,i[j])⊂         j←⍋i⊣⎕dr i←⍳⍨⍵ ⊣ ⎕ml←1}⍵}";
const char KEY_GENERAL_D[] = "{⍺ ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍺](i=⍳≢⍺)⌿⍺) ⍺⍺¨ (2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺        }⍵}";
const char KEY_GENERAL_D_ML[] = "{⍺ ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍺](i=⍳≢⍺)⌿⍺) ⍺⍺¨ (2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺ ⊣ ⎕ml←1}⍵}";
const char KEY_ENCLOSE_D[] = "{(2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺        }";
const char KEY_ENCLOSE_D_ML[] = "{(2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺ ⊣ ⎕ml←1}";
const char KEY_UNIQUE_M[] = "{∪⍵}";
const char KEY_UNIQUE_D[] = "{∪⍺}";
const char KEY_UNIQUE_CELLS_M[] = "{⍵⌿⍨(⍳≢⍵)=⍵⍳⍵}";
const char KEY_UNIQUE_CELLS_D[] = "{⍺⌿⍨(⍳≢⍺)=⍺⍳⍺}";
const char KEY_PAIRS_M[] = "{(∪⍵),⍪ {⊂⍵}⌸⍵}";
const char KEY_PAIRS_D[] = "{(∪⍺),⍪⍺{⊂⍵}⌸⍵}";
const char KEY_PAIRS_CELLS_M[] = "{(⊂[1↓⍳⍴⍴⍵]⍵⌿⍨(⍳≢⍵)=⍵⍳⍵),⍪ {⊂⍵}⌸⍵}";
const char KEY_PAIRS_CELLS_D[] = "{(⊂[1↓⍳⍴⍴⍺]⍺⌿⍨(⍳≢⍺)=⍺⍳⍺),⍪⍺{⊂⍵}⌸⍵}";
const char KEY_COUNT_VECTOR[] = "{(∪⍺),⍪⍺{≢⍵}⌸⍵}";
const char KEY_COUNT_CAT_CELLS[] = "{( ⍺⌿⍨(⍳≢⍺)=⍺⍳⍺),⍪⍺{≢⍵}⌸⍵}";
const char KEY_COUNT_PAIR_CELLS[] = "{(⊂[1↓⍳⍴⍴⍺]⍺⌿⍨(⍳≢⍺)=⍺⍳⍺),⍪⍺{≢⍵}⌸⍵}";

int key_force_model = 0;

// The call's valence, set on entry to key_apply (a fast path's model keeps Larg only when the
// call was dyadic or the path placed the keys there on purpose).
static bool key_monadic;

// ---- Helpers ----

Word key_cell_width(const Word *a) {
    int rank = ws_rank(a);
    Word s = rank ? pk_shape_product(rank - 1, a + 4) : 1;
    int type = ws_elem_type(a);
    if (ws_kind(a) == BK_NESTED) return s * 8;
    if (type == ET_BOOL) return s % 8 == 0 ? s / 8 : 0;
    return s * ElementTypeInfoTable[type].size;
}

KeyShape key_shape(Word v) {
    Word *a = ws_ptr(v);
    KeyShape k;
    k.rank = ws_rank(a);
    k.n = k.rank ? a[3] : 1;
    k.s = k.rank ? pk_shape_product(k.rank - 1, a + 4) : 1;
    k.type = ws_kind(a) == BK_NESTED ? ET_POINTER : ws_elem_type(a);
    k.width = key_cell_width(a);
    return k;
}

uint64_t key_count_bits(const uint8_t *bits, uint64_t n) {
    const uint64_t *words = reinterpret_cast<const uint64_t *>(bits);
    if (cpu_features().leaf1_ecx & CPU1C_POPCNT) return bitcount_range_popcnt(words, 0, n);
    return bitcount_range_swar(words, 0, n);
}

uint32_t key_code(const uint8_t *data, Word i, Word width) {
    if (width == 1) return data[i];
    uint16_t c;
    memcpy(&c, data + 2 * i, 2);
    return c;
}

int64_t key_code_value(int type, uint32_t code) {
    if (type == ET_INT8) return (int8_t)code;
    if (type == ET_INT16) return (int16_t)code;
    return code;
}

Word *key_work_alloc(int type, Word count) {
    Word *w = ws_alloc_array(type, 1, count);
    pi_reg_set(REG_WORK, ws_word(w));
    return w;
}

void key_work_drop() { sf_reg_drop(REG_WORK); }

void key_set_result(Word *z) { pi_reg_set(REG_RSLT, ws_word(z)); }

void key_empty_result() {
    Word e = reg_ctx.shared_scalars[2];
    ws_add_ref(e);
    pi_reg_set(REG_RSLT, e);
}

void key_keys_to_larg() {
    if (Larg()) return;
    ws_add_ref(Rarg());
    Larg() = Rarg();
    reg_ctx.regs[REG_LARG].acc = nullptr;
}

[[noreturn]] void key_model(const char *text) {
    if (key_monadic) sf_reg_drop(REG_LARG);
    run_dfn_text(RUN_DFN_APPLY, text);
}

[[noreturn]] void key_model_dyadic(const char *text) { run_dfn_text(RUN_DFN_APPLY, text); }

bool key_is_monadic() { return key_monadic; }

double key_ct() {
    Word v = *sysvar_cell(SVN_CT);
    return pi_is_block(v) ? pk_item_as_double(ws_ptr(v), 0, 1e-14) : 1e-14;
}

// Whether keys of the type compare tolerantly now: doubles and complex numbers under a
// nonzero ⎕CT (a NaN counts as nonzero), decimals under a nonzero ⎕DCT.
bool key_tolerant(int type) {
    if (type == ET_DOUBLE || type == ET_COMPLEX) return !(key_ct() == 0);
    if (type != ET_DEC128) return false;
    Word v = *sysvar_cell(SVN_DCT);
    if (!pi_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return true;
    Word *p = ws_ptr(v);
    if (ws_elem_type(p) == ET_DEC128) return !decQuadIsZero(reinterpret_cast<const decQuad *>(ws_array_data(p)));
    return !(pk_item_as_double(p, 0, 1) == 0);
}

// ---- Group numbering ----

// An item of an integer or double index vector.
static int64_t index_item(const Word *v, Word i) {
    const void *d = ws_array_data(const_cast<Word *>(v));
    switch (ws_elem_type(v)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i / 8] >> (7 - i % 8)) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    case ET_INT32: return static_cast<const int32_t *>(d)[i];
    case ET_INT64: return static_cast<const int64_t *>(d)[i];
    default: return (int64_t)static_cast<const double *>(d)[i];
    }
}

// Runs a handler with the keys in both argument registers; the registers' own values wait in
// local roots and come back afterwards, whatever the handler did with its arguments.
static void on_keys_twice(void (*handler)()) {
    LocalRoot left, right;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    ws_add_ref(left.value);
    ws_add_ref(left.value);
    Larg() = left.value;
    Rarg() = left.value;
    handler();
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Larg() = left.value;
    Rarg() = right.value;
    roots_unlink(&right);
    roots_unlink(&left);
}

uint64_t key_group_ids() {
    KeyShape k = key_shape(Larg());
    if (k.n == 0) {
        key_empty_result();
        return 0;
    }
    if (k.type == ET_DOUBLE && k.s == 1 && key_tolerant(ET_DOUBLE)) return key_group_ids_tolerant(ET_INT64);
    on_keys_twice(prim_index_of);
    Word *x = ws_ptr(Rslt());
    if (ws_elem_type(x) == ET_DOUBLE) pk_squeeze(x);
    bool wide = ws_elem_type(ws_ptr(Rslt())) == ET_DOUBLE;
    Word n = k.n;
    Word *z = ws_alloc_array(wide ? ET_INT64 : ET_INT32, 1, n);
    z[3] = n;
    x = ws_ptr(Rslt());
    int64_t io = quad_io();
    uint64_t g = 0;
    if (wide) {
        int64_t *ids = reinterpret_cast<int64_t *>(ws_array_data(z));
        for (Word p = 0; p < n; p++) {
            int64_t v = index_item(x, p) - io;
            ids[p] = v == (int64_t)p ? (int64_t)g++ : ids[v];
        }
    } else {
        int32_t *ids = reinterpret_cast<int32_t *>(ws_array_data(z));
        for (Word p = 0; p < n; p++) {
            int64_t v = index_item(x, p) - io;
            ids[p] = v == (int64_t)p ? (int32_t)g++ : ids[v];
        }
    }
    key_set_result(z);
    return g;
}

uint64_t key_group_ids_tolerant(int) {
    Word n = ws_ptr(Larg())[3];
    double ct = key_ct();
    // The grade of the keys, ascending.
    LocalRoot right;
    roots_link(&right, reg_take(REG_RARG));
    ws_add_ref(Larg());
    Rarg() = Larg();
    int32_t saved = grade_direction;
    grade_direction = 1;
    grade_monadic();
    grade_direction = saved;
    sf_reg_drop(REG_RARG);
    Rarg() = right.value;
    roots_unlink(&right);
    // Work: the ids (int64) and the place of each key in sorted order.
    key_work_alloc(ET_INT64, 2 * n);
    Word *z = ws_alloc_array(ET_INT64, 1, n);
    z[3] = n;
    Word *w = ws_ptr(reg_ctx.regs[REG_WORK].value), *gr = ws_ptr(Rslt());
    int64_t *ids = reinterpret_cast<int64_t *>(ws_array_data(z));
    int64_t *sorted = reinterpret_cast<int64_t *>(ws_array_data(w)), *place = sorted + n;
    int64_t io = quad_io();
    for (Word k = 0; k < n; k++) {
        sorted[k] = index_item(gr, k) - io;
        place[sorted[k]] = k;
    }
    const double *d = reinterpret_cast<const double *>(ws_array_data(ws_ptr(Larg())));
    for (Word i = 0; i < n; i++) ids[i] = -1;
    int64_t g = 0;
    for (Word i = 0; i < n; i++) {
        if (ids[i] >= 0) continue;
        ids[i] = g;
        double first = d[i];
        // Neighbours in sorted order, first forwards then backwards: keys already in a group
        // are passed over; the walk ends at the first key not equal to this group's first.
        for (int64_t k = place[i] + 1; k < (int64_t)n; k++) {
            int64_t j = sorted[k];
            if (!dbl_tolerant_eq(first, d[j], ct)) break;
            if (ids[j] < 0) ids[j] = g;
        }
        for (int64_t k = place[i] - 1; k >= 0; k--) {
            int64_t j = sorted[k];
            if (!dbl_tolerant_eq(first, d[j], ct)) break;
            if (ids[j] < 0) ids[j] = g;
        }
        g++;
    }
    key_work_drop();
    key_set_result(z);
    return (uint64_t)g;
}

// The id of key i from an id vector of int32 or int64.
int64_t key_id_at(const Word *ids, Word i) {
    const void *d = ws_array_data(const_cast<Word *>(ids));
    return ws_elem_type(ids) == ET_INT32 ? static_cast<const int32_t *>(d)[i] : static_cast<const int64_t *>(d)[i];
}

KeyCodes key_codes_prepare(const KeyShape &k, bool ids_to_work) {
    KeyCodes c{0, 0, 0};
    if (k.type == ET_BOOL && k.s == 1) {
        c.kind = KEY_CODE_BIT;
        c.t = 2;
    } else if (k.width == 1 || k.width == 2) {
        c.kind = KEY_CODE_DIRECT;
        c.width = k.width;
        c.t = k.width == 1 ? 256 : 65536;
    } else {
        c.kind = KEY_CODE_ID;
        c.t = (Word)key_group_ids();
        int to = ids_to_work ? REG_WORK : REG_LARG;
        sf_reg_drop(to);
        reg_ctx.regs[to].value = reg_take(REG_RSLT);  // the ids replace the keys, or wait
    }
    return c;
}

// Floating keys under a nonzero tolerance: every key cell replaced by the first cell of its
// group (a new array in the keys' register), so that whatever groups them afterwards (a fast
// path, the index-of of a model) meets pairwise distinct representatives.
static void tolerant_representatives() {
    int reg = Larg() ? REG_LARG : REG_RARG;
    KeyShape k = key_shape(reg_ctx.regs[reg].value);
    if (k.n < 2 || !key_tolerant(k.type) || ws_kind(ws_ptr(reg_ctx.regs[reg].value)) != BK_SIMPLE) return;
    bool placed = reg == REG_RARG;
    if (placed) key_keys_to_larg();
    uint64_t g = key_group_ids();
    if (g < (uint64_t)k.n) {
        // first[g]: the first position of each group, in the work register.
        key_work_alloc(ET_INT64, g);
        Word *src = ws_ptr(Larg());
        int rank = ws_rank(src);
        Word *z = ws_alloc_array(k.type, rank, ws_array_count(src));
        src = ws_ptr(Larg());
        memcpy(z + 3, src + 3, (size_t)rank * 8);
        int64_t *first = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
        Word *ids = ws_ptr(Rslt());
        uint64_t seen = 0;
        size_t cell = (size_t)(k.s * ElementTypeInfoTable[k.type].size);
        const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(src));
        uint8_t *to = reinterpret_cast<uint8_t *>(ws_array_data(z));
        for (Word i = 0; i < k.n; i++) {
            int64_t id = key_id_at(ids, i);
            if ((uint64_t)id == seen) first[seen++] = i;
            memcpy(to + i * cell, from + first[id] * cell, cell);
        }
        key_work_drop();
        sf_reg_drop(REG_LARG);
        Larg() = ws_word(z);
    }
    sf_reg_drop(REG_RSLT);
    if (placed) {
        // The representatives become ⍵ itself.
        sf_reg_drop(REG_RARG);
        Rarg() = reg_take(REG_LARG);
    }
}

// ---- Operand recognition ----

namespace {

const int KEY_MAX_TOKENS = 8;

// The tokens of the dfn's body when it is one statement, left to right, into t; answers their
// number, or -1 when the body is anything else (several statements, guards, names, constants).
int dfn_statement_tokens(const Word *d, int *t) {
    OperandToken rev[KEY_MAX_TOKENS];
    int m = dfn_body_tokens(d, rev, KEY_MAX_TOKENS);
    for (int i = 0; i < m; i++)
        if (rev[i].code == OT_NAME || rev[i].code == OT_CONST) return -1;
    for (int i = 0; i < m; i++) t[i] = rev[m - 1 - i].code;
    return m;
}

// A selector and its function token from the core of a statement: ≢⍵, ⊂⍵, u/⍵, u⌿⍵, u∪⍵.
bool read_core(const int *t, int m, KeyOperand *op, bool plain_only_enclose) {
    if (m == 2 && t[1] == OT_OMEGA && (t[0] == TK_TALLY || (t[0] == TK_ENCLOSE && plain_only_enclose))) {
        op->selector = t[0];
        op->fn = 0;
        return true;
    }
    if (m == 3 && t[2] == OT_OMEGA && t[0] < 256 &&
        (t[1] == TK_SLASH || t[1] == TK_SLASH_BAR || t[1] == TK_UNION)) {
        op->selector = t[1];
        op->fn = t[0];
        return true;
    }
    return false;
}

KeyOperand key_read_dfn(const Word *d) {
    KeyOperand op{0, 0, KEY_PLAIN};
    int t[KEY_MAX_TOKENS];
    int m = dfn_statement_tokens(d, t);
    if (m < 2) return op;
    if (read_core(t, m, &op, true)) return op;
    if (m >= 4 && t[0] == OT_ALPHA && t[1] == TK_COMMA && read_core(t + 2, m - 2, &op, false)) {
        op.form = KEY_CATENATED;
        return op;
    }
    if (m >= 5 && t[0] == OT_ALPHA && t[1] == TK_LPAREN && t[m - 1] == TK_RPAREN &&
        read_core(t + 2, m - 3, &op, false)) {
        op.form = KEY_PAIRED;
        return op;
    }
    op.selector = 0;
    return op;
}

}  // namespace

KeyOperand key_recognise(Word f) {
    KeyOperand op{0, 0, KEY_PLAIN};
    if (!pi_is_block(f)) {
        // Only ⊣ and the idioms {⍺} and {⍺⍵} mean something here; any other primitive is
        // applied to ⍺ and ⍵ by the general model.
        if (f == TK_LEFT || f == KEY_IDIOM_ALPHA || f == KEY_IDIOM_ALPHA_OMEGA) op.selector = (int)f;
        return op;
    }
    Word *p = ws_ptr(f);
    if (ws_kind(p) == BK_FNNODE) {
        if (p[FNN_CODE] == DFN_CLOSURE_CODE && pi_is_block(p[FNN_LEFT])) return key_recognise(p[FNN_LEFT]);
        if (p[FNN_CODE] == TK_JOT && p[FNN_LEFT] == TK_RIGHT) {
            Word h = p[FNN_RIGHT];
            if (!pi_is_block(h)) {
                op.selector = h < 256 && h != TK_LEFT ? (int)h : 0;  // ⊢∘⊣ is no fast path
            } else if (pi_is_node(h) && ws_ptr(h)[FNN_CODE] < 256) {
                op.selector = (int)ws_ptr(h)[FNN_CODE];
                Word u = ws_ptr(h)[FNN_LEFT];
                op.fn = !pi_is_block(u) && u < 256 ? (int)u : -1;
            }
        }
        return op;
    }
    if (ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == DFN_TYPE) return key_read_dfn(p);
    return op;
}

// ---- Group sizes ----

// Counts the keys (Larg) by code into the work register: t int64 counters, then the h codes
// met, in order of first appearance. Answers h.
static Word count_codes(const KeyCodes &codes, Word n) {
    Word t = codes.t;
    Word *w = key_work_alloc(ET_INT64, 2 * t);
    int64_t *count = reinterpret_cast<int64_t *>(ws_array_data(w)), *order = count + t;
    memset(count, 0, (size_t)t * 8);
    const Word *keys = ws_ptr(Larg());
    Word h = 0;
    for (Word i = 0; i < n; i++) {
        int64_t c = key_code_at(codes, keys, i);
        if (count[c]++ == 0) order[h++] = c;
    }
    return h;
}

// The counters and codes of count_codes.
static const int64_t *key_counted() { return reinterpret_cast<const int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))); }

int key_count_groups(int form) {
    if (form != KEY_PLAIN) return key_key_count(form);
    key_keys_to_larg();
    KeyShape k = key_shape(Larg());
    if (k.n == 0) {
        key_empty_result();
        return 1;
    }
    if (k.s == 0) {
        Word *z = ws_alloc_array(ET_INT32, 1, 1);
        z[3] = 1;
        *reinterpret_cast<int32_t *>(ws_array_data(z)) = (int32_t)k.n;
        key_set_result(z);
        return 1;
    }
    KeyCodes codes = key_codes_prepare(k);
    Word h = count_codes(codes, k.n);
    Word *z = ws_alloc_array(ET_INT32, 1, h);
    z[3] = h;
    const int64_t *count = key_counted(), *order = count + codes.t;
    int32_t *r = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word j = 0; j < h; j++) r[j] = (int32_t)count[order[j]];
    key_work_drop();
    key_set_result(z);
    return 1;
}

int key_key_count(int form) {
    key_keys_to_larg();
    KeyShape k = key_shape(Larg());
    if (k.n == 0) return 0;  // the general model applies the operand to the prototypes
    if (k.rank >= 2 || k.type == ET_POINTER)
        key_model_dyadic(form == KEY_CATENATED ? KEY_COUNT_CAT_CELLS : KEY_COUNT_PAIR_CELLS);
    if (k.type != ET_BOOL && k.type != ET_INT8 && k.type != ET_INT16) key_model_dyadic(KEY_COUNT_VECTOR);
    KeyCodes codes = key_codes_prepare(k);
    Word h = count_codes(codes, k.n);
    Word *z = pk_alloc_matrix(ET_INT32, h, 2);
    const int64_t *count = key_counted(), *order = count + codes.t;
    int32_t *r = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word j = 0; j < h; j++) {
        r[2 * j] = (int32_t)key_code_value(k.type, (uint32_t)order[j]);
        r[2 * j + 1] = (int32_t)count[order[j]];
    }
    key_work_drop();
    key_set_result(z);
    return 1;
}

// ---- Index groups ----

int key_index_groups() {
    KeyShape k = key_shape(Rarg());
    if (k.rank >= 2 && (k.type == ET_DOUBLE || k.type == ET_COMPLEX || k.type == ET_DEC128)) return 0;
    int64_t io = quad_io();
    if (k.n == 0 || k.n + io > INT32_MAX) return 0;
    key_keys_to_larg();
    KeyCodes codes = key_codes_prepare(k);
    Word t = codes.t;
    // Work: n output positions, t counters, then t starts.
    Word *w = key_work_alloc(ET_INT64, k.n + 2 * t);
    int64_t *out = reinterpret_cast<int64_t *>(ws_array_data(w)), *count = out + k.n, *start = count + t;
    memset(count, 0, (size_t)t * 8);
    const Word *keys = ws_ptr(Larg());
    for (Word i = 0; i < k.n; i++) count[key_code_at(codes, keys, i)]++;
    // A stable counting sort: groups in order of first appearance, positions ascending.
    Word groups = 0, total = 0;
    for (Word i = 0; i < t; i++) start[i] = -1;
    for (Word i = 0; i < k.n; i++) {
        int64_t c = key_code_at(codes, keys, i);
        if (start[c] < 0) {
            start[c] = total;
            total += count[c];
            groups++;
        }
        out[start[c]++] = i;
    }
    // Cut the positions into enclosed int32 vectors, group by group; a group's size is the
    // counter of its first member's code.
    Word *z = ws_alloc_array(ET_POINTER, 1, groups);
    z[3] = groups;
    key_set_result(z);
    Word at = 0;
    for (Word g = 0; g < groups; g++) {
        w = ws_ptr(reg_ctx.regs[REG_WORK].value);
        out = reinterpret_cast<int64_t *>(ws_array_data(w));
        Word size = out[k.n + key_code_at(codes, ws_ptr(Larg()), out[at])];
        Word *v = ws_alloc_array(ET_INT32, 1, size);
        v[3] = size;
        out = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
        for (Word j = 0; j < size; j++) d[j] = (int32_t)(out[at + j] + io);
        at += size;
        ws_array_data(ws_ptr(Rslt()))[g] = ws_word(v);
    }
    key_work_drop();
    return 1;
}

// ---- Unique keys and key–group pairs ----

int key_unique_keys() {
    bool cells = ws_rank(ws_ptr(Larg() ? Larg() : Rarg())) >= 2;
    if (key_monadic) key_model(cells ? KEY_UNIQUE_CELLS_M : KEY_UNIQUE_M);
    key_model(cells ? KEY_UNIQUE_CELLS_D : KEY_UNIQUE_D);
}

int key_pair_groups() {
    bool cells = ws_rank(ws_ptr(Larg() ? Larg() : Rarg())) >= 2;
    if (key_monadic) key_model(cells ? KEY_PAIRS_CELLS_M : KEY_PAIRS_M);
    key_model(cells ? KEY_PAIRS_CELLS_D : KEY_PAIRS_D);
}

// ---- The entry ----

// The fast path for the recognised operand; 0 when none applies or it declines.
static int key_fast_path(const KeyOperand &op) {
    bool dyadic = !key_monadic;
    switch (op.selector) {
    case TK_LEFT: case KEY_IDIOM_ALPHA: return key_unique_keys();
    case KEY_IDIOM_ALPHA_OMEGA: return key_pair_groups();
    case TK_TALLY:
        return op.fn == 0 ? key_count_groups(op.form) : 0;
    case TK_ENCLOSE:
        if (op.fn != 0 || op.form != KEY_PLAIN) return 0;
        if (dyadic) key_model(quad_ml() <= 2 ? KEY_ENCLOSE_D : KEY_ENCLOSE_D_ML);
        return key_index_groups();
    case TK_UNION:
        return op.fn == TK_TALLY ? key_count_distinct(op.form) : 0;
    case TK_SLASH:
        return dyadic && ws_rank(ws_ptr(Rarg())) == 1 && op.fn > 0 ? key_reduce_groups(op.form, op.fn) : 0;
    case TK_SLASH_BAR:
        return dyadic && op.fn > 0 ? key_reduce_groups(op.form, op.fn) : 0;
    default: return 0;
    }
}

void key_apply() {
    if (pi_kind(Larg()) == BK_INDIRECT) fsup_resolve(&Larg(), 0, 1);
    if (pi_kind(Rarg()) == BK_INDIRECT) fsup_resolve(&Rarg(), 0, 1);
    if (!pi_is_array(Rarg()) || ws_rank(ws_ptr(Rarg())) == 0)
        err_raise(EN_RANK, 0, 0, KEY_SOURCE, KEYL_RIGHT_RANK);
    key_monadic = Larg() == 0;
    if (!key_monadic) {
        if (!pi_is_array(Larg()) || ws_rank(ws_ptr(Larg())) == 0)
            err_raise(EN_RANK, 0, 0, KEY_SOURCE, KEYL_LEFT_RANK);
        if (ws_ptr(Larg())[3] != ws_ptr(Rarg())[3]) err_raise(EN_LENGTH, 0, 0, KEY_SOURCE, KEYL_LENGTH);
    }
    Word *keys = ws_ptr(key_monadic ? Rarg() : Larg());
    if (ws_kind(keys) == BK_SIMPLE) pk_squeeze(keys);
    Word f = ws_ptr(PFUNCTION())[FNN_LEFT];
    if (pi_is_block(f) && operand_is_array(f, 0)) err_raise(EN_SYNTAX, 0, 0, KEY_SOURCE, KEYL_OPERAND);
    tolerant_representatives();
    if (!key_force_model && ws_ptr(key_monadic ? Rarg() : Larg())[3] <= INT32_MAX) {
        KeyOperand op = key_recognise(ws_ptr(PFUNCTION())[FNN_LEFT]);
        if (key_fast_path(op)) {
            sf_reg_drop(REG_LARG);
            sf_reg_drop(REG_RARG);
            slot_release(&PFUNCTION());
            return;
        }
        if (key_monadic) sf_reg_drop(REG_LARG);
    }
    bool ml = quad_ml() > 1;
    if (key_monadic) run_dfn_text(RUN_DFN_APPLY, ml ? KEY_GENERAL_M_ML : KEY_GENERAL_M);
    run_dfn_text(RUN_DFN_APPLY, ml ? KEY_GENERAL_D_ML : KEY_GENERAL_D);
}
