// Set-up of a set primitive: the tolerance read once per call, the pair of arguments checked,
// squeezed and classified, the accessors opened, the index result allocated, a hashed argument
// unwrapped and rewrapped, and the abandon of a strategy.
//
// Plan: the comparison type of a pair comes from CompareTypeTable (numbers meet in the wider
// numeric type, characters in the wider character type, everything else in the pointer type,
// where arrays_match decides). An argument holding non-integral numbers is squeezed first, so
// that integral doubles take the exact integer road. Classic characters hold ⎕AVU positions,
// which the accessors read neither as Unicode nor as scalars: against any other type the classic
// argument is replaced, for this call, by its ET_CHAR16 translation.
//
// Routines: CompareTypeTable, set_tolerance_prepare, set_prepare_pair (squeezing, classic
// characters against Unicode ones), set_hashed_begin and set_hashed_end, set_index_result_init,
// set_abandon, set_table_fill, set_acc_seek.
#include <cstring>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "sets/sets.h"
#include "sysfns/sysvar.h"

double set_ct;
decQuad set_ct_dec;
int32_t set_exact, set_need_tolerance, set_cmp_type, set_other_type;
int32_t set_allow_sort, set_allow_range, set_cell_mode, set_index_origin, set_table_translated;
int64_t set_cell_items, set_cell_bytes;
Accessor TableAcc, ProbeAcc, ResultAcc;

// ---- The comparison type of a pair ----

static constexpr int compare_type(int a, int b) {
    constexpr int numeric_order[ET_COUNT] = {-1, 0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1};
    constexpr int char_width[ET_COUNT] = {1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0};
    bool na = numeric_order[a] >= 0, nb = numeric_order[b] >= 0;
    if (na && nb) return numeric_order[a] > numeric_order[b] ? a : b;
    bool za = a == ET_COMPLEX, zb = b == ET_COMPLEX, da = a == ET_DEC128, db = b == ET_DEC128;
    if ((za && (nb || zb || db)) || (zb && (na || da))) return ET_COMPLEX;
    if ((da && (nb || db)) || (db && na)) return ET_DEC128;
    if (char_width[a] && char_width[b]) {
        if (a == ET_CHARAV && b == ET_CHARAV) return ET_CHARAV;
        int w = char_width[a] > char_width[b] ? char_width[a] : char_width[b];
        return w == 1 ? ET_CHAR8 : w == 2 ? ET_CHAR16 : ET_CHAR32;
    }
    return ET_POINTER;
}

static constexpr std::array<uint8_t, 256> build_compare_types() {
    std::array<uint8_t, 256> t{};
    for (int r = 0; r < 16; r++)
        for (int l = 0; l < 16; l++)
            t[r * 16 + l] = (uint8_t)(r < ET_COUNT && l < ET_COUNT ? compare_type(r, l) : ET_POINTER);
    return t;
}
constinit const std::array<uint8_t, 256> CompareTypeTable = build_compare_types();

static bool non_integral(int type) { return ElementTypeInfoTable[type].flags & ETF_NONINTEGER; }

// ---- Tolerance ----

void set_tolerance_prepare(int type) {
    int32_t fr = quad_fr();
    if (fr == 645) {
        Word ct = *sysvar_cell(SVN_CT);
        set_ct = pi_is_block(ct) ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
        set_exact = set_ct == 0;
        if (type == ET_POINTER || type == ET_DEC128) {
            if (set_exact) decQuadZero(&set_ct_dec);
            else dec_from_double(&set_ct_dec, set_ct);
        }
    } else if (fr == 1287) {
        quad_dct(&set_ct_dec);
        set_exact = decQuadIsZero(&set_ct_dec) != 0;
        set_ct = set_exact ? 0.0 : dec_to_double_unchecked(&set_ct_dec);
    }
}

// ---- The pair ----

// A classic character array in the register becomes an ET_CHAR16 array of its code points.
static void classic_to_unicode(int reg) {
    Word *a = ws_ptr(reg_ctx.regs[reg].value);
    Word n = ws_array_count(a);
    int rank = ws_rank(a);
    Word *z = ws_alloc_array(ET_CHAR16, rank, n);
    a = ws_ptr(reg_ctx.regs[reg].value);
    for (int k = 0; k < rank; k++) z[3 + k] = a[3 + k];
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(z));
    for (Word i = 0; i < n; i++) d[i] = AvuTable[s[i]];
    reg_ctx.regs[reg].acc = nullptr;
    slot_release(&reg_ctx.regs[reg].value);
    reg_ctx.regs[reg].value = ws_word(z);
}

void set_prepare_pair() {
    if (!pi_is_array(Larg()) || !pi_is_array(Rarg()))
        err_raise(EN_DOMAIN, 0, 0, SET_SOURCE, SET_LINE_NOT_ARRAY);
    int tl = ws_elem_type(ws_ptr(Larg())), tr = ws_elem_type(ws_ptr(Rarg()));
    set_table_translated = tl == ET_CHARAV && tr != ET_CHARAV;
    if (set_table_translated) classic_to_unicode(REG_LARG);
    if (tr == ET_CHARAV && tl != ET_CHARAV) classic_to_unicode(REG_RARG);
    int c, e;
    for (;;) {
        set_exact = 1;
        tl = ws_elem_type(ws_ptr(Larg()));
        tr = ws_elem_type(ws_ptr(Rarg()));
        c = CompareTypeTable[tr * 16 + tl];
        e = c == tr ? tl : tr;
        if (non_integral(c) || non_integral(e)) {
            if (non_integral(tr) && pk_squeeze(ws_ptr(Rarg()))) continue;
            if (non_integral(tl) && pk_squeeze(ws_ptr(Larg()))) continue;
            set_tolerance_prepare(c);
            set_need_tolerance = !set_exact;
        } else {
            set_need_tolerance = 0;
        }
        break;
    }
    if (c == ET_POINTER) set_tolerance_prepare(ET_POINTER);
    set_allow_sort = !(c == ET_BOOL || c == ET_POINTER || c == ET_COMPLEX || e == ET_COMPLEX ||
                       set_cell_mode);
    set_allow_range = !(ElementTypeInfoTable[tl].flags & (ETF_POINTER | ETF_NONINTEGER)) && !set_cell_mode;
    acc_open(&TableAcc, &Larg(), 0);
    acc_set_target(&TableAcc, &Larg(), c, 0);
    acc_open(&ProbeAcc, &Rarg(), 0);
    acc_set_target(&ProbeAcc, &Rarg(), c, 0);
    ResultAcc.elem_type = ResultAcc.target_type = c;
    set_cmp_type = c;
    set_other_type = e;
}

// ---- Hashed arguments ----

const Word HASHED_ARRAY_SUBTYPE = 0x1C;

void set_hashed_begin(int code, Word *slot, SetHashedRoots *roots) {
    roots_link(&roots->hashed);
    roots_link(&roots->function);
    Word v = *slot;
    if (pi_kind(v) != BK_INDIRECT || ((ws_ptr(v)[2] >> 4) & 0xFFF) != HASHED_ARRAY_SUBTYPE) return;
    roots->hashed.value = v;  // the slot's reference moves here
    *slot = ws_ptr(v)[3];
    ws_add_ref(*slot);
    Word *node = ws_alloc_words(6);
    Word *h = ws_ptr(roots->hashed.value);
    node[1] = 1;
    node[2] = BK_FNNODE | ((h[5] & 0xFF) << 8) | (Word)5 << 24;
    node[3] = 0;
    node[4] = code;
    node[5] = h[4];
    ws_add_ref(node[5]);
    roots->function.value = PFUNCTION();
    PFUNCTION() = ws_word(node);
}

void set_hashed_end(SetHashedRoots *roots) {
    if (roots->hashed.value) {
        Word *node = ws_ptr(PFUNCTION());
        Word table = node[5];
        ws_add_ref(table);
        Word *h = ws_ptr(roots->hashed.value);
        slot_release(&h[4]);
        h = ws_ptr(roots->hashed.value);
        h[4] = table;
        h[5] = (node[2] >> 8) & 0xFF;
        slot_release(&PFUNCTION());
        PFUNCTION() = roots->function.value;
        roots->function.value = 0;
        slot_release(&roots->hashed.value);
    }
    roots_unlink(&roots->function);
    roots_unlink(&roots->hashed);
}

// ---- Results, tables, abandoning ----

void set_index_result_init() {
    Word *r = ws_ptr(Rarg());
    if (set_cell_mode) {
        ResultAcc.rank = 1;
        ResultAcc.count = ResultAcc.shape[0] = ProbeAcc.shape[0];
    } else {
        ResultAcc.rank = ws_rank(r);
        for (int k = 0; k < ResultAcc.rank; k++) ResultAcc.shape[k] = r[3 + k];
        ResultAcc.count = ProbeAcc.count;
    }
    int type = ResultAcc.elem_type;
    acc_new_result(&ResultAcc, &Rslt());
    Word *z = ws_ptr(Rslt());
    // The writers of Boolean items set single bits: the rest must start clear.
    if (type == ET_BOOL)
        memset(ws_array_data(z), 0, (size_t)(ws_block_words(z) - 3 - ws_rank(z)) * 8);
}

int64_t *set_table_data() {
    return reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[SET_TABLE_REG].value)));
}

void set_table_fill(int64_t n) {
    Word *t = ws_alloc_array(ET_INT64, 1, n);
    t[2] |= TF_KEEP_TYPE;
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{ws_word(t), 0, nullptr};
    memset(ws_array_data(t), 0xFF, (size_t)n * 8);
}

static void acc_rewind(Accessor *acc) {
    acc->cursor = acc->data;
    acc->bit_mask = 0x80;
}

void set_abandon() {
    acc_rewind(&ProbeAcc);
    acc_rewind(&TableAcc);
    reg_ctx.regs[SET_TABLE_REG].acc = nullptr;
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
    ctx_longjmp(&set_recovery, 1);
}

void set_acc_seek(Accessor *acc, int64_t i) {
    if (acc->elem_type == ET_BOOL) {
        acc->cursor = acc->data + (i >> 3);
        acc->bit_mask = (uint8_t)(0x80 >> (i & 7));
    } else {
        acc->cursor = acc->data + i * (int64_t)ElementTypeInfoTable[acc->elem_type].size;
    }
    acc_next(acc);
}
