// Grade by a collating sequence: dyadic ⍋ and ⍒ (A⍋B, A⍒B) and the bound form A∘⍋ that
// rewrites itself to carry a rank table.
//
// Plan:
// - General path: every character of B becomes its collation key, one unsigned 32-bit rank per
//   axis of A (its smallest position along that axis; characters absent from A rank after all
//   others, equal among themselves). The keys are laid out per cell last axis first, so a plain
//   grade_monadic of the key matrix orders the cells by the last axis of A, then the one before,
//   and so on. The characters of A are found through an open-addressing hash table (fewer than
//   nine entries in eight in use), the keys through a matrix with one row per hash slot.
// - Table path: a one-row char16 collating sequence bound by compose (A∘⍋, A∘⍒) is turned, on
//   its first application, into a table of 65536 16-bit ranks that the derived function keeps
//   (its operator code becomes 305 or 306 and its right operand the table). Later applications
//   to char8 or char16 text sort the cell indices with the library sort through the table; the
//   comparator breaks ties by index, so any library sort gives the stable grade.
// - A sequence of 65535 or more distinct characters leaves an unusable table (first entry all
//   ones): the derived function stays on the general path, with A still its collating sequence.
//
// Routines: prim_grade_up_collated, grade_collated, collate_transform, grade_bound_table (operator
// codes 305 and 306).
#include <algorithm>
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "operators/op.h"
#include "search/grade.h"

const uint32_t EMPTY_SLOT = 0xFFFFFFFFu;
const uint16_t NO_RANK = 0xFFFF;
const int RANK_TABLE_SIZE = 65536;

[[noreturn]] static void collate_error(uint32_t number, int line, int detail = 0) {
    err_raise(number, detail, 0, GRADE_SOURCE, line);
}

// Accessors on A and B: file-level records, so that a register's accessor word never points
// into a dead stack frame.
static Accessor collate_acc;
static int collate_bits;  // L: the hash table has 2^L entries

// ---- The hash table of A's characters (in Rwork) ----

// Sizes and clears the table for a items.
static void collate_hash_init(int64_t a) {
    uint64_t v = (uint64_t)a + (uint64_t)a / 8 + 3;
    int bits = 64 - __builtin_clzll(v);
    if (bits > 63) collate_error(EN_LIMIT, COLLATE_LINE_HASH);
    collate_bits = bits;
    Word *h = ws_alloc_array(ET_CHAR32, 1, (Word)1 << bits);
    memset(ws_array_data(h), 0xFF, ((size_t)1 << bits) * 4);
    reg_ctx.regs[REG_WORK].value = ws_word(h);
}

static uint32_t *hash_data() { return reinterpret_cast<uint32_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))); }

// The slot of code x: its own, or the first empty one on its probe path (insert says whether
// an absent code takes it; when not, the answer for an absent code is 2^L, the keys' last row).
static uint64_t collate_slot(uint32_t *table, uint32_t x, bool insert) {
    uint64_t mask = ((uint64_t)1 << collate_bits) - 1;
    uint32_t sum = 0;
    for (uint64_t y = x; y; y >>= collate_bits) sum += (uint32_t)y;
    uint64_t s = sum & mask;
    for (uint64_t step = 0;; step++) {
        s = (s + step) & mask;
        if (table[s] == x) return s;
        if (table[s] == EMPTY_SLOT) {
            if (!insert) return mask + 1;
            table[s] = x;
            return s;
        }
    }
}

// ---- The transformed argument ----

void collate_transform() {
    acc_open(&collate_acc, &Larg(), 0);
    acc_set_target(&collate_acc, &Larg(), ET_CHAR32, 0);
    int r = collate_acc.rank;
    int64_t a = collate_acc.count;
    int64_t axes[15];
    for (int i = 0; i < r; i++) axes[i] = collate_acc.shape[i];
    collate_hash_init(a);
    uint64_t rows = ((uint64_t)1 << collate_bits) + 1;
    LocalRoot keys;
    roots_link(&keys, ws_word(pk_alloc_matrix(ET_CHAR32, (Word)rows, r)));
    uint32_t *k = reinterpret_cast<uint32_t *>(ws_array_data(ws_ptr(keys.value)));
    memset(k, 0xFF, (size_t)(rows - 1) * r * 4);
    for (int j = 0; j < r; j++) {
        int64_t len = axes[r - 1 - j];
        if ((uint64_t)len >> 32) collate_error(EN_LIMIT, COLLATE_LINE_AXIS);
        k[(rows - 1) * r + j] = (uint32_t)len;
    }
    // Every character of A, in ravel order with an odometer over its axes.
    uint32_t *table = hash_data();
    int64_t pos[15] = {};
    for (int64_t i = 0; i < a; i++) {
        acc_next(&collate_acc);
        uint32_t x;
        memcpy(&x, collate_acc.item, 4);
        uint32_t *row = k + collate_slot(table, x, true) * r;
        for (int j = 0; j < r; j++)
            if ((uint32_t)pos[r - 1 - j] < row[j]) row[j] = (uint32_t)pos[r - 1 - j];
        for (int ax = r - 1; ax >= 0 && ++pos[ax] == axes[ax]; ax--) pos[ax] = 0;
    }
    // The keys replace A; B is read as char32.
    slot_release(&Larg());
    reg_ctx.regs[REG_LARG].acc = nullptr;
    Larg() = keys.value;
    keys.value = 0;
    roots_pop_to(&keys);
    acc_open(&collate_acc, &Rarg(), 0);
    acc_set_target(&collate_acc, &Rarg(), ET_CHAR32, 0);
    int64_t count = collate_acc.count;
    int64_t n = collate_acc.shape[0];
    int64_t e = n ? count / n : 0;
    uint64_t width = mul_checked((uint64_t)e, (uint64_t)r);
    mul_checked((uint64_t)count, (uint64_t)r);
    Word *z = pk_alloc_matrix(ET_CHAR32, n, (Word)width);
    slot_release(&Rslt());
    Rslt() = ws_word(z);  // held while B's items are read (a reader may raise)
    uint32_t *t = reinterpret_cast<uint32_t *>(ws_array_data(z));
    table = hash_data();
    k = reinterpret_cast<uint32_t *>(ws_array_data(ws_ptr(Larg())));
    for (int64_t i = 0; i < n; i++) {
        uint32_t *cell = t + i * (int64_t)width;
        for (int64_t c = 0; c < e; c++) {
            acc_next(&collate_acc);
            uint32_t x;
            memcpy(&x, collate_acc.item, 4);
            const uint32_t *row = k + collate_slot(table, x, false) * r;
            for (int j = 0; j < r; j++) cell[j * e + c] = row[j];
        }
    }
    reg_result_to_right();
    slot_release(&Larg());
    reg_ctx.regs[REG_LARG].acc = nullptr;
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

// ---- The rank table ----

// The compose frame on top whose node binds A (the block in Larg) to this grade, or null.
static Word *grade_collate_bound_compose_node() {
    Word *f = pi_top_frame();
    if (!f || pi_tag(f) != OP_TAG_COMPOSE) return nullptr;
    Word node = f[OPF_NODE];
    if (!pi_is_node(node)) return nullptr;
    Word *p = ws_ptr(node);
    Word code = grade_direction == 1 ? TK_GRADE_UP : TK_GRADE_DOWN;
    return p[FNN_RIGHT] == code && p[FNN_LEFT] == Larg() ? p : nullptr;
}

// Builds the rank table of A (in Larg) and makes the derived function of the compose frame on
// top carry it. Answers the table (held by the node).
static Word *collate_rank_table() {
    Word *tbl = ws_alloc_array(ET_INT16, 1, RANK_TABLE_SIZE);
    uint16_t *t = reinterpret_cast<uint16_t *>(ws_array_data(tbl));
    memset(t, 0xFF, RANK_TABLE_SIZE * 2);
    Word *node = ws_ptr(pi_top_frame()[OPF_NODE]);  // read after the allocation
    node[FNN_CODE] = grade_direction == 1 ? OPC_GRADE_UP_TABLE : OPC_GRADE_DOWN_TABLE;
    node[FNN_RIGHT] = ws_word(tbl);  // the primitive's code held no reference
    Word *a = ws_ptr(Larg());
    int64_t m = ws_rank(a) ? a[3 + ws_rank(a) - 1] : 1;
    if (m >= ((int64_t)1 << 31)) collate_error(EN_LIMIT, COLLATE_LINE_TABLE);
    const uint16_t *chars = reinterpret_cast<const uint16_t *>(ws_array_data(a));
    uint32_t next = 0;
    for (int64_t i = 0; i < m; i++) {
        uint16_t x = chars[i];
        if (t[x] != NO_RANK) continue;
        // The absent characters' rank (the count of distinct ones) must stay below 0xFFFF.
        if (next + 1 >= NO_RANK) {
            memset(t, 0xFF, RANK_TABLE_SIZE * 2);
            return tbl;
        }
        t[x] = (uint16_t)next++;
    }
    for (int c = 0; c < RANK_TABLE_SIZE; c++)
        if (t[c] == NO_RANK) t[c] = (uint16_t)next;
    return tbl;
}

static bool table_usable(const Word *tbl) {
    return pi_is_block(ws_word(tbl)) && ws_kind(tbl) == BK_SIMPLE && ws_elem_type(tbl) == ET_INT16 &&
           reinterpret_cast<const uint16_t *>(ws_array_data(const_cast<Word *>(tbl)))[0] != NO_RANK;
}

// Cells of e characters compared through the table; the first differing rank decides, then
// the index (never equal: any library sort gives one permutation).
template <class C, bool Up> static void sort_by_table(int64_t *s, int64_t n, const C *d, int64_t e, const uint16_t *t) {
    std::sort(s, s + n, [=](int64_t a, int64_t b) {
        const C *x = d + a * e, *y = d + b * e;
        for (int64_t i = 0; i < e; i++) {
            uint16_t u = t[x[i]], v = t[y[i]];
            if (u != v) return Up ? u < v : u > v;
        }
        return a < b;
    });
}

static void grade_by_rank_table(int direction, Word *tbl) {
    LocalRoot hold;
    roots_link(&hold, ws_word(tbl));
    ws_add_ref(hold.value);
    Word *b = ws_ptr(Rarg());
    int64_t n = ws_rank(b) ? b[3] : 1, count = ws_array_count(b);
    int64_t e = n ? count / n : 0;
    Word *z = ws_alloc_array(ET_INT64, 1, n);
    Rslt() = ws_word(z);
    int64_t *s = reinterpret_cast<int64_t *>(ws_array_data(z));
    for (int64_t i = 0; i < n; i++) s[i] = i;
    b = ws_ptr(Rarg());
    const uint16_t *t = reinterpret_cast<const uint16_t *>(ws_array_data(ws_ptr(hold.value)));
    if (n && e) {
        const void *d = ws_array_data(b);
        bool up = direction == 1;
        if (ws_elem_type(b) == ET_CHAR16) {
            if (up) sort_by_table<uint16_t, true>(s, n, (const uint16_t *)d, e, t);
            else sort_by_table<uint16_t, false>(s, n, (const uint16_t *)d, e, t);
        } else {
            if (up) sort_by_table<uint8_t, true>(s, n, (const uint8_t *)d, e, t);
            else sort_by_table<uint8_t, false>(s, n, (const uint8_t *)d, e, t);
        }
    }
    if (quad_io())
        for (int64_t i = 0; i < n; i++) s[i] += 1;
    roots_pop_to(&hold);
}

static bool is_text16(const Word *b) { return ws_elem_type(b) == ET_CHAR8 || ws_elem_type(b) == ET_CHAR16; }

// ---- Entries ----

void grade_collated() {
    if (pi_kind(Larg()) != BK_SIMPLE || pi_kind(Rarg()) != BK_SIMPLE) collate_error(EN_DOMAIN, COLLATE_LINE_SIMPLE);
    Word *a = ws_ptr(Larg()), *b = ws_ptr(Rarg());
    if (ws_rank(a) == 0 || ws_rank(b) == 0) collate_error(EN_RANK, COLLATE_LINE_RANK);
    if (grade_collate_bound_compose_node()) {
        pk_squeeze(a);
        bool row = ws_rank(a) == 1 || (ws_rank(a) == 2 && a[3] == 1);
        if (ws_elem_type(a) == ET_CHAR16 && row && is_text16(b)) {
            Word *tbl = collate_rank_table();
            if (table_usable(tbl)) {
                grade_by_rank_table(grade_direction, tbl);
                grade_finish();
                return;
            }
        }
    }
    collate_transform();
    grade_monadic();
    grade_finish();
}

void prim_grade_up_collated() {
    grade_direction = 1;
    grade_collated();
}

void prim_grade_down_collated() {
    grade_direction = -1;
    grade_collated();
}

void grade_bound_table(int direction) {
    if (Larg()) collate_error(EN_SYNTAX, BOUND_LINE_LEFT, GRADE_DETAIL_NO_LEFT);
    if (pi_kind(Rarg()) != BK_SIMPLE) collate_error(EN_DOMAIN, BOUND_LINE_SIMPLE);
    if (ws_rank(ws_ptr(Rarg())) == 0) collate_error(EN_RANK, BOUND_LINE_RANK);
    Word *node = ws_ptr(PFUNCTION());
    Word *tbl = ws_ptr(node[FNN_RIGHT]);
    if (is_text16(ws_ptr(Rarg())) && table_usable(tbl)) {
        grade_by_rank_table(direction, tbl);
    } else {
        Word a = node[FNN_LEFT];
        ws_add_ref(a);
        Larg() = a;
        grade_direction = direction;
        collate_transform();
        grade_monadic();
        slot_release(&Larg());
    }
    grade_finish();
    slot_release(&PFUNCTION());
    slot_release(&Rarg());
    reg_ctx.regs[REG_RARG].acc = nullptr;
}
