// Random numbers: generators, draws, ⎕RL, roll and deal (see random.h for the ⎕RL vector).
//
// Plan:
// - Kind 0 is the multiplicative congruential generator: link ← 16807 × link mod 2147483647;
//   a draw below m is ⌊m × link ÷ 2147483647⌋, a number between 0 and 1 link ÷ 2147483647.
// - Kind 1 is MT19937-64, our own code so that its state can be kept in ⎕RL; seeded as
//   std::mt19937_64 seeds. Kind 2 reads 64-bit words from getrandom(2), 32 at a time. For both
//   a draw below m is x mod m after x ≥ 2⁶⁴ − (2⁶⁴ mod m) has been drawn again (no bias), a
//   number between 0 and 1 is (x ≫ 11) × 2⁻⁵³, drawn again when it is 0.
// - A series works on rand_state; the primitive stores it back only when it has succeeded.
// - Roll reads a simple argument twice: once to check it and find the largest m (which
//   chooses the result type: Boolean for m ≤ 2 under ⎕IO 0, then int8, int16, int32; double
//   beyond 32 bits or when an item is 0), once to draw, item by item in ravel order. A nested
//   argument is rolled item by item within the same series.
// - Deal checks its arguments; its kernel belongs to the set strategies and is not built.
#include "structural/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/nested/nested_map.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "scalar/sf.h"
#include "sets/sets.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"

RandState rand_state;
int rand_origin;

// ---- Kind 1: MT19937-64 ----

const int MT_MIDDLE = 156;
const uint64_t MT_MATRIX = 0xB5026F5AA96619E9ull, MT_UPPER = 0xFFFFFFFF80000000ull,
               MT_LOWER = 0x7FFFFFFFull;

void rand_mt_seed(RandState *s, uint64_t seed) {
    s->mt[0] = seed;
    for (int i = 1; i < RAND_MT_WORDS; i++)
        s->mt[i] = 6364136223846793005ull * (s->mt[i - 1] ^ (s->mt[i - 1] >> 62)) + (uint64_t)i;
    s->position = RAND_MT_WORDS;
}

static void mt_twist(RandState *s) {
    uint64_t *mt = s->mt;
    for (int i = 0; i < RAND_MT_WORDS; i++) {
        uint64_t x = (mt[i] & MT_UPPER) | (mt[(i + 1) % RAND_MT_WORDS] & MT_LOWER);
        mt[i] = mt[(i + MT_MIDDLE) % RAND_MT_WORDS] ^ (x >> 1) ^ ((x & 1) ? MT_MATRIX : 0);
    }
    s->position = 0;
}

uint64_t rand_mt_next(RandState *s) {
    if (s->position >= RAND_MT_WORDS) mt_twist(s);
    uint64_t x = s->mt[s->position++];
    x ^= (x >> 29) & 0x5555555555555555ull;
    x ^= (x << 17) & 0x71D67FFFEDA60000ull;
    x ^= (x << 37) & 0xFFF7EEE000000000ull;
    x ^= x >> 43;
    return x;
}

// ---- Kind 0 and kind 2 ----

int32_t rand_lehmer_next(RandState *s) {
    s->link = (int32_t)((int64_t)s->link * 16807 % RAND_LEHMER_MODULUS);
    return s->link;
}

// Words from the system's source, read ahead.
static uint64_t system_words[32];
static int system_left;

uint64_t rand_system_word() {
    if (system_left == 0) {
        size_t got = 0;
        while (got < sizeof system_words) {
            ssize_t n = getrandom(reinterpret_cast<uint8_t *>(system_words) + got,
                                  sizeof system_words - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                err_raise(EN_DOMAIN, RAND_DETAIL_SYSTEM, 0, RAND_SOURCE, RAND_LINE_SYSTEM);
            got += (size_t)n;
        }
        system_left = 32;
    }
    return system_words[--system_left];
}

// The next 64-bit word of kind 1 or 2.
static uint64_t next_word(RandState *s) {
    return s->kind == 1 ? rand_mt_next(s) : rand_system_word();
}

uint64_t rand_uniform(RandState *s, uint64_t m) {
    if (s->kind == 0) return m * (uint64_t)rand_lehmer_next(s) / RAND_LEHMER_MODULUS;
    uint64_t rest = (0 - m) % m;  // 2⁶⁴ mod m
    uint64_t x = next_word(s);
    if (rest)
        while (x >= 0 - rest) x = next_word(s);
    return x % m;
}

double rand_unit(RandState *s) {
    if (s->kind == 0) return (double)rand_lehmer_next(s) / (double)RAND_LEHMER_MODULUS;
    for (;;) {
        double u = (double)(next_word(s) >> 11) * 0x1p-53;
        if (u != 0) return u;
    }
}

// ---- The ⎕RL vector ----

// The cell's vector made private (copied when shared), its space's block too.
static Word *rl_private() {
    if (sysvar_scope(SVN_RL) == SVS_SPACE) ns_sysvars_unshare();
    Word *v = ws_ptr(*sysvar_cell(SVN_RL));
    if (v[1] == 1) return v;
    Word *n = ws_alloc_array(ET_POINTER, 1, 3);
    Word *cell = sysvar_cell(SVN_RL);  // the allocation may have moved blocks
    v = ws_ptr(*cell);
    for (int i = 0; i < 3; i++) {
        Word x = ws_array_data(v)[i];
        ws_add_ref(x);
        ws_array_data(n)[i] = x;
    }
    slot_release(cell);
    *cell = ws_word(n);
    return n;
}

// Item i of the ⎕RL vector ← the counted item.
static void rl_store_item(int i, Word *item) {
    LocalRoot r;
    roots_link(&r, ws_word(item));
    Word *v = rl_private();
    slot_release(&ws_array_data(v)[i]);
    ws_array_data(v)[i] = r.value;
    roots_unlink(&r);
}

void sysvar_store_int(int i, int64_t v) { rl_store_item(i, pk_int64_scalar(v)); }

// A new int32 vector of the 625 items of a kind-1 state.
static Word *state_vector(const RandState *s) {
    Word *p = ws_alloc_array(ET_INT32, 1, RAND_STATE_ITEMS);
    p[2] |= TF_KEEP_TYPE;
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(p));
    for (int i = 0; i < RAND_MT_WORDS; i++) {
        d[2 * i] = (int32_t)(uint32_t)(s->mt[i] >> 32);
        d[2 * i + 1] = (int32_t)(uint32_t)s->mt[i];
    }
    d[2 * RAND_MT_WORDS] = s->position;
    return p;
}

void rand_mt_save_state() { rl_store_item(2, state_vector(&rand_state)); }

// Reads a 625-item state from the simple array a into s; false when it is not one.
static bool state_read(const Word *a, RandState *s) {
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) > 1 || ws_array_count(a) != RAND_STATE_ITEMS)
        return false;
    uint64_t any = 0;
    for (int i = 0; i < RAND_MT_WORDS; i++) {
        double hi = pk_item_as_double(a, 2 * i, NAN), lo = pk_item_as_double(a, 2 * i + 1, NAN);
        if (!(hi >= INT32_MIN && hi <= INT32_MAX && lo >= INT32_MIN && lo <= INT32_MAX) ||
            hi != std::floor(hi) || lo != std::floor(lo))
            return false;
        s->mt[i] = (uint64_t)(uint32_t)(int32_t)hi << 32 | (uint32_t)(int32_t)lo;
        any |= s->mt[i];
    }
    double pos = pk_item_as_double(a, 2 * RAND_MT_WORDS, NAN);
    if (!(pos >= 0 && pos <= RAND_MT_WORDS) || pos != std::floor(pos) || !any) return false;
    s->position = (int)pos;
    return true;
}

// The current vector's state into s (a default state for an empty cell).
static void state_from_cell(RandState *s) {
    Word c = *sysvar_cell(SVN_RL);
    s->kind = 1;
    s->link = 16807;
    rand_mt_seed(s, 5489);
    if ((uint64_t)c < SMALL_CODE_LIMIT) return;
    Word *items = ws_array_data(ws_ptr(c));
    s->kind = pk_item_as_int(ws_ptr(items[0]), 0, 1);
    s->link = pk_item_as_int(ws_ptr(items[1]), 0, 16807);
    state_read(ws_ptr(items[2]), s);
}

// A seed from the system's source for the clear workspace, which must come up even where that
// source fails: the clock serves then.
static uint64_t clear_seed() {
    uint64_t x;
    if (getrandom(&x, sizeof x, GRND_NONBLOCK) == (ssize_t)sizeof x) return x;
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint64_t)t.tv_sec * 1000000007ull ^ (uint64_t)t.tv_nsec;
}

// A new 3-item ⎕RL vector of the state, counted.
static Word rl_vector(const RandState *s) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    // Each item is stored at once: the next allocation may move it.
    Word *item = pk_int_scalar(s->kind);
    ws_array_data(ws_ptr(v.value))[0] = ws_word(item);
    item = pk_int_scalar(s->link);
    ws_array_data(ws_ptr(v.value))[1] = ws_word(item);
    item = state_vector(s);
    ws_array_data(ws_ptr(v.value))[2] = ws_word(item);
    roots_unlink(&v);
    return v.value;
}

[[noreturn]] static void rl_fail(uint32_t en, int32_t detail, int line) {
    err_raise(en, detail, 0, RAND_SOURCE, line);
}

// The seed of an assignment: none (⍬ or 0), an integer, or a state.
enum SeedForm { SEED_RANDOM, SEED_INTEGER, SEED_STATE };

static SeedForm seed_read(const Word *a, double *seed, RandState *s) {
    if (ws_kind(a) != BK_SIMPLE) rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
    Word n = ws_array_count(a);
    if (n == 0) return SEED_RANDOM;
    if (n == RAND_STATE_ITEMS) {
        if (!state_read(a, s)) rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
        return SEED_STATE;
    }
    if (n != 1) rl_fail(EN_LENGTH, 0, RAND_LINE_SHAPE);
    *seed = pk_item_as_double(a, 0, NAN);
    if (!(*seed >= 0) || *seed != std::floor(*seed))
        rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
    return *seed == 0 ? SEED_RANDOM : SEED_INTEGER;
}

static int kind_read(const Word *a) {
    double k = NAN;
    if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1) k = pk_item_as_double(a, 0, NAN);
    if (!(k == 0 || k == 1 || k == 2)) rl_fail(EN_DOMAIN, RAND_DETAIL_KIND, RAND_LINE_KIND);
    return (int)k;
}

Word rl_set(bool given) {
    RandState s;
    state_from_cell(&s);
    if (!given) {
        s.kind = 1;
        rand_mt_seed(&s, clear_seed());
        return rl_vector(&s);
    }
    Word r = Rarg();
    if (!pi_is_array(r)) rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
    Word *a = ws_ptr(r);
    if (ws_rank(a) > 1) rl_fail(EN_RANK, 0, RAND_LINE_SHAPE);
    Word n = ws_array_count(a);
    double seed = 0;
    RandState given_state;
    SeedForm form;
    int kind = s.kind;
    if (ws_kind(a) == BK_NESTED) {
        if (n != 2) rl_fail(EN_LENGTH, 0, RAND_LINE_SHAPE);
        const Word *items = ws_array_data(a);
        if (!pi_is_array(items[0]) || !pi_is_array(items[1]))
            rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
        kind = kind_read(ws_ptr(items[1]));
        form = seed_read(ws_ptr(items[0]), &seed, &given_state);
    } else if (n == 0) {
        form = SEED_RANDOM;
    } else if (ws_kind(a) != BK_SIMPLE ||
               !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC)) {
        rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
    } else if (n == RAND_STATE_ITEMS) {
        form = seed_read(a, &seed, &given_state);
        kind = 1;
    } else if (n <= 2) {
        if (n == 2) {
            // seed kind: the kind is checked first.
            double k = pk_item_as_double(a, 1, NAN);
            if (!(k == 0 || k == 1 || k == 2))
                rl_fail(EN_DOMAIN, RAND_DETAIL_KIND, RAND_LINE_KIND);
            kind = (int)k;
            seed = pk_item_as_double(a, 0, NAN);
            if (!(seed >= 0) || seed != std::floor(seed))
                rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
            form = seed == 0 ? SEED_RANDOM : SEED_INTEGER;
        } else {
            form = seed_read(a, &seed, &given_state);
        }
    } else {
        rl_fail(EN_LENGTH, 0, RAND_LINE_SHAPE);
    }
    // The seed against the kind.
    bool ok = kind == 0   ? form != SEED_STATE && seed < RAND_LEHMER_MODULUS
              : kind == 1 ? seed <= 0x1p53
                          : form == SEED_RANDOM;
    if (!ok) rl_fail(EN_DOMAIN, RAND_DETAIL_SEED, RAND_LINE_SEED);
    s.kind = kind;
    if (kind == 0)
        s.link = form == SEED_RANDOM
                     ? (int32_t)(1 + rand_system_word() % (RAND_LEHMER_MODULUS - 1))
                     : (int32_t)seed;
    if (kind == 1) {
        if (form == SEED_STATE) {
            memcpy(s.mt, given_state.mt, sizeof s.mt);
            s.position = given_state.position;
        } else {
            rand_mt_seed(&s, form == SEED_RANDOM ? rand_system_word() : (uint64_t)seed);
        }
    }
    if (kind == 2) rand_system_word();  // the source must answer now
    return rl_vector(&s);
}

// The cell filled with the clear workspace's vector when it is empty.
static void rl_ensure() {
    if ((uint64_t)*sysvar_cell(SVN_RL) >= SMALL_CODE_LIMIT) return;
    LocalRoot v;
    roots_link(&v, rl_set(false));
    if (sysvar_scope(SVN_RL) == SVS_SPACE) ns_sysvars_unshare();
    Word *cell = sysvar_cell(SVN_RL);
    slot_release(cell);
    *cell = v.value;
    roots_unlink(&v);
}

Word rl_value() {
    rl_ensure();
    RandState s;
    state_from_cell(&s);
    if (s.kind == 1) {
        LocalRoot v;
        roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
        Word state = ws_array_data(ws_ptr(*sysvar_cell(SVN_RL)))[2];
        ws_add_ref(state);
        ws_array_data(ws_ptr(v.value))[0] = state;
        ws_array_data(ws_ptr(v.value))[1] = ws_word(pk_int_scalar(1));
        roots_unlink(&v);
        return v.value;
    }
    Word *p = ws_alloc_array(ET_INT32, 1, 2);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(p));
    d[0] = s.kind == 0 ? s.link : 0;
    d[1] = s.kind;
    pk_squeeze(p);
    return ws_word(p);
}

// ---- Series ----

void rand_state_load() { state_from_cell(&rand_state); }

void rand_prepare() {
    rl_ensure();
    rand_origin = quad_io();
    rand_state_load();
}

void rand_state_store() {
    if (rand_state.kind == 0) sysvar_store_int(1, rand_state.link);
    else if (rand_state.kind == 1) rand_mt_save_state();
}

int64_t rand_draw(int64_t m) {
    if (m < 1) err_raise(EN_DOMAIN, RAND_DETAIL_ROLL, 0, RAND_SOURCE, RAND_LINE_BELOW);
    if (rand_state.kind == 0 && m > RAND_LEHMER_MODULUS)
        err_raise(EN_DOMAIN, RAND_DETAIL_RANGE, 0, RAND_SOURCE, RAND_LINE_RANGE);
    return rand_origin + (int64_t)rand_uniform(&rand_state, (uint64_t)m);
}

int64_t rand_below(int64_t n) { return rand_draw(n); }

void rand_fill_bits(uint8_t *dst, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        uint8_t bit = (uint8_t)(0x80 >> (i % 8));
        if (rand_draw(2) - rand_origin) dst[i / 8] |= bit;
        else dst[i / 8] &= (uint8_t)~bit;
    }
}

int rand_link_flag() { return 1; }

// ---- Roll ----

static Accessor roll_acc;

// Stores the draw for m as item i of the result q of type type.
static void roll_put(Word *q, int type, Word i, uint64_t m) {
    void *d = ws_array_data(q);
    if (m == 0) {
        static_cast<double *>(d)[i] = rand_unit(&rand_state);
        return;
    }
    int64_t v = rand_draw((int64_t)m);
    switch (type) {
    case ET_BOOL: {
        uint8_t *b = static_cast<uint8_t *>(d), bit = (uint8_t)(0x80 >> (i % 8));
        if (v) b[i / 8] |= bit;
        else b[i / 8] &= (uint8_t)~bit;
        break;
    }
    case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)v; break;
    case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)v; break;
    case ET_INT32: static_cast<int32_t *>(d)[i] = (int32_t)v; break;
    default: static_cast<double *>(d)[i] = (double)v; break;
    }
}

// Opens Rarg for reading its items as non-negative integers (detail 17 for others).
static void roll_open() {
    acc_open(&roll_acc, &Rarg(), RAND_DETAIL_ROLL);
    acc_set_target(&roll_acc, &Rarg(), ACC_NONNEG64, RAND_DETAIL_ROLL);
}
static uint64_t roll_next() {
    acc_next(&roll_acc);
    uint64_t m;
    memcpy(&m, roll_acc.item, sizeof m);
    return m;
}

// Rslt ← the roll of the simple array in Rarg within the series under way (Rarg left); nested
// arrays come here item by item through nested_map.
static void roll_value() {
    Word r = Rarg();
    if (!pi_is_array(r)) err_raise(EN_DOMAIN, RAND_DETAIL_ROLL, 0, RAND_SOURCE, RAND_LINE_BELOW);
    Word *p = ws_ptr(r);
    Word n = ws_array_count(p);
    int rank = ws_rank(p);
    int type = ws_elem_type(p);
    if (n && (!(ElementTypeInfoTable[type].flags & ETF_NUMERIC) || type == ET_COMPLEX))
        err_raise(EN_DOMAIN, RAND_DETAIL_ROLL, 0, RAND_SOURCE, RAND_LINE_BELOW);
    uint64_t most = 0;
    bool zero = false;
    if (n) {
        roll_open();
        for (Word i = 0; i < n; i++) {
            uint64_t m = roll_next();
            if (m > most) most = m;
            zero |= m == 0;
        }
        reg_ctx.regs[REG_RARG].acc = nullptr;
    }
    int rt = zero || most > (uint64_t)INT32_MAX ? ET_DOUBLE
             : most <= 2 && rand_origin == 0    ? ET_BOOL
             : most <= INT8_MAX                 ? ET_INT8
             : most <= INT16_MAX                ? ET_INT16
                                                : ET_INT32;
    Word *q = ws_alloc_array(rt, rank, n);
    memcpy(q + 3, ws_ptr(Rarg()) + 3, (size_t)rank * 8);
    LocalRoot res;
    roots_link(&res, ws_word(q));
    if (n) {
        roll_open();
        for (Word i = 0; i < n; i++) roll_put(ws_ptr(res.value), rt, i, roll_next());
        reg_ctx.regs[REG_RARG].acc = nullptr;
    }
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

void prim_roll() {
    rand_prepare();
    nested_map(roll_value, false);  // each item drawn in ravel order, at any depth
    rand_state_store();
}

// ---- Deal ----

void prim_deal() {
    rand_prepare();
    set_deal();
    rand_state_store();
}
