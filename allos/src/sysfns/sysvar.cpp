// System variables: cells, scopes, validated assignment, reported values and the configured
// clear-workspace defaults. ⎕WSID's forms and the extension lists are in wsid.cpp.
#include "sysfns/sysvar.h"

#include <cstring>

#include "config.h"
#include "core/trap.h"
#include "decimal/decimal.h"
#include "display/dmx.h"
#include "dotnet/members.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "names/external/using.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "structural/random.h"
#include "remote/identify.h"
#include "sysfns/avu.h"
#include "sysfns/sysnames.h"
#include "wsimage/copy.h"
#include "threads/thread_table.h"

static const char SYSVAR_SOURCE[] = "quadvar";

static Word &sysvar_work() { return reg_ctx.regs[REG_WORK].value; }

// ---- Cells ----

// Where number n lives: the RootTable slot of its block (0: no cell), the item, the scope.
struct SysVarCellRow {
    int8_t slot;
    int8_t item;
    int8_t scope;
};
static const SysVarCellRow SysVarCellTable[SVN_COUNT] = {
    {RT_SYSVARS, SVB_CT, 2},       {RT_SYSVARS, SVB_DIV, 2},      {RT_SYSVARS, SVB_IO, 2},
    {RT_WSVARS, WSV_LX, 1},        {RT_SYSVARS, SVB_PP, 2},       {RT_SESSION, SSV_PW, 0},
    {RT_SYSVARS, SVB_RL, 2},       {RT_SYSVARS, SVB_RTL, 2},      {RT_WSVARS, WSV_TRAP, 1},
    {RT_WSVARS, WSV_SM, 1},        {RT_WSVARS, WSV_WSID, 1},      {0, 0, 2},
    {0, 0, 2},                     {RT_SESSION, SSV_SE, 0},       {RT_SYSVARS, SVB_FR, 2},
    {RT_SYSVARS, SVB_ML, 2},       {RT_SESSION, SSV_PATH, 0},     {RT_SYSVARS, SVB_WX, 2},
    {RT_SYSVARS, SVB_USING, 2},    {RT_SYSVARS, SVB_AVU, 2},      {RT_WSVARS, WSV_TNAME, 1},
    {RT_SYSVARS, SVB_FR, 2},       {RT_SYSVARS, SVB_DCT, 2},      {RT_WSVARS, WSV_DMX, 2},
    {RT_WSVARS, WSV_WS_DCT, 1},    {RT_WSVARS, WSV_WS_FR, 1},
};

// Numbers outside 0-25 share ⎕FR's cell.
static const SysVarCellRow &cell_row(int n) {
    return SysVarCellTable[(unsigned)n < (unsigned)SVN_COUNT ? n : SVN_FR];
}

// The row's cell in block b, or null when the block is missing or too short.
static Word *row_cell_in(const SysVarCellRow &r, Word b) {
    if (!ws_is_block(b)) return nullptr;
    Word *p = ws_ptr(b);
    if (ws_kind(p) != BK_NESTED || ws_array_count(p) <= r.item) return nullptr;
    return ws_array_data(p) + r.item;
}

static Word *row_cell(const SysVarCellRow &r) {
    // ⎕TNAME and ⎕DMX are the running thread's once the thread table exists.
    if (r.slot == RT_WSVARS && (r.item == WSV_TNAME || r.item == WSV_DMX))
        if (Word *cell = thread_current_cell(r.item == WSV_TNAME ? TR_NAME : TR_DMX)) return cell;
    return row_cell_in(r, root_slot(r.slot));
}

Word *sysvar_cell_in(int n, Word block) {
    const SysVarCellRow &r = cell_row(n);
    return r.slot ? row_cell_in(r, block) : nullptr;
}

Word *sysvar_cell(int n) {
    const SysVarCellRow &r = cell_row(n);
    if (!r.slot) err_raise(EN_SYNTAX, 0, 0, SYSVAR_SOURCE, SVL_NO_CELL);
    Word *cell = row_cell(r);
    if (!cell) err_raise(EN_VALUE, 0, 0, SYSVAR_SOURCE, SVL_NO_BLOCK);
    return cell;
}

int sysvar_scope(int n) { return cell_row(n).scope; }

// ---- Defaults ----

const SysVarDefault SysVarDefaults[SYSVAR_DEFAULT_ROWS] = {
    {SVN_DIV, u"DEFAULT_DIV", 0, 1, 0, 0},      {SVN_IO, u"DEFAULT_IO", 0, 1, 1, 0},
    {SVN_PP, u"DEFAULT_PP", 1, 34, 10, 0},      {SVN_PW, u"SESSION_COLS", 42, 32767, 76, 1},
    {SVN_RTL, u"DEFAULT_RTL", 0, 32767, 0, 0},  {SVN_ML, u"DEFAULT_ML", 0, 3, 1, 0},
    {SVN_WX, u"DEFAULT_WX", 0, 3, 3, 0},        {SVN_FR, u"DEFAULT_FR", 645, 1287, 645, 0},
};

static int32_t default_values[SVN_COUNT];
static bool defaults_read;

static const SysVarDefault *default_row(int n) {
    for (const SysVarDefault &d : SysVarDefaults)
        if (d.number == n) return &d;
    return nullptr;
}

// Read once per process: later changes of the settings do not apply. A ⎕FR that is neither
// 645 nor 1287 and a ⎕WX of 2 lie within their bounds but are no values: the built-in stays.
static void defaults_read_once() {
    if (defaults_read) return;
    for (const SysVarDefault &d : SysVarDefaults) {
        int32_t v = config_int_bounded(d.setting, d.builtin + d.offset, d.min + d.offset,
                                       d.max + d.offset) - d.offset;
        if ((d.number == SVN_FR && v != 645 && v != 1287) || (d.number == SVN_WX && v == 2))
            v = d.builtin;
        default_values[d.number] = v;
    }
    default_values[SVN_WS_FR] = default_values[SVN_FR];
    defaults_read = true;
}

int32_t sysvar_default(int n) {
    defaults_read_once();
    return (unsigned)n < (unsigned)SVN_COUNT ? default_values[n] : 0;
}

void sysvar_defaults_reset() { defaults_read = false; }

// ---- Reading the new value ----

// Rarg held in a local root of its own while an accessor reads it, so that an error unwinding
// out of the conversion takes the accessor with the record.
static void hold_rarg(LocalRoot *h) {
    ws_add_ref(Rarg());
    roots_link(h, Rarg());
}

static void unhold(LocalRoot *h) {
    h->acc = nullptr;
    slot_release(&h->value);
    roots_unlink(h);
}

[[noreturn]] static void sysvar_fail(uint32_t en, int line) { err_raise(en, 0, 0, SYSVAR_SOURCE, line); }

// The single item of Rarg as target into out: LENGTH ERROR unless Rarg has exactly one item;
// the accessor's DOMAIN ERROR when it does not convert.
static void one_item(int target, void *out, size_t bytes) {
    LocalRoot h;
    hold_rarg(&h);
    Accessor acc;
    acc_open(&acc, &h.value, 0);
    if (acc.count != 1) sysvar_fail(EN_LENGTH, SVL_LENGTH);
    acc_set_target(&acc, &h.value, target, 0);
    memcpy(out, acc.item, bytes);
    unhold(&h);
}

// Whether Rarg is a simple character array.
static bool rarg_is_chars() {
    Word *p = ws_ptr(Rarg());
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
}


// Rarg must be a simple character array (DOMAIN ERROR) of rank 0 or 1 (RANK ERROR).
static void rarg_char_text() {
    if (!ws_is_block(Rarg()) || !rarg_is_chars()) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    if (ws_rank(ws_ptr(Rarg())) > 1) sysvar_fail(EN_RANK, SVL_RANK);
}

// A new scalar of the type that keeps its type.
static Word *kept_scalar(int type, const void *v, size_t bytes) {
    Word *p = ws_alloc_array(type, 0, 1);
    p[2] |= TF_KEEP_TYPE;
    memcpy(ws_array_data(p), v, bytes);
    return p;
}

static void work_take(Word v) {
    ws_add_ref(v);
    sysvar_work() = v;
}

// The work register := the shared empty character vector.
static void work_empty_chars() { work_take(root_slot(INTERN_EMPTY_CHAR_SLOT)); }

// ---- Builders: each validates Rarg (given) or takes the default, and leaves the value to
// store in the work register, answering true; false when nothing is to be stored. ----

typedef bool (*SysVarBuild)(int n, bool given);

static bool make_nothing(int, bool) { return false; }
static bool make_nonce(int, bool given) {
    if (given) sysvar_fail(EN_NONCE, SVL_NONCE);
    return false;
}

const double CT_MAX = 0x1p-32;

// ⎕RL: the new generator state, checked before anything changes.
static bool make_rl(int, bool given) {
    sysvar_work() = rl_set(given);
    return true;
}

static bool make_ct(int, bool given) {
    double v = 1e-14;
    if (given) {
        one_item(ET_DOUBLE, &v, sizeof v);
        if (!(v >= 0 && v <= CT_MAX)) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    }
    sysvar_work() = ws_word(kept_scalar(ET_DOUBLE, &v, sizeof v));
    return true;
}

// ⎕DIV and ⎕IO hold the shared Boolean scalars.
static bool make_bool(int n, bool given) {
    int v = default_values[n];
    if (given) {
        if (Rarg() == reg_ctx.shared_scalars[0] || Rarg() == reg_ctx.shared_scalars[1]) {
            v = Rarg() == reg_ctx.shared_scalars[1];
        } else {
            uint8_t b;
            one_item(ET_BOOL, &b, 1);
            v = b;
        }
    }
    sysvar_work() = ws_word(acc_bool_scalar(v));
    return true;
}

static bool make_bounded(int n, bool given) {
    int32_t v = default_values[n];
    if (given) {
        one_item(ET_INT32, &v, sizeof v);
        const SysVarDefault *d = default_row(n);
        if (v < d->min || v > d->max) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    }
    sysvar_work() = ws_word(kept_scalar(ET_INT32, &v, sizeof v));
    return true;
}

// Only 0, 1 and 3 are values of ⎕WX; the shared Boolean scalars are kept as they are.
static bool make_wx(int, bool given) {
    int32_t v = default_values[SVN_WX];
    if (given) {
        if (Rarg() == reg_ctx.shared_scalars[0] || Rarg() == reg_ctx.shared_scalars[1]) {
            work_take(Rarg());
            return true;
        }
        one_item(ET_INT32, &v, sizeof v);
        if (v < 0 || v > 3 || v == 2) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    }
    sysvar_work() = ws_word(kept_scalar(ET_INT32, &v, sizeof v));
    return true;
}

static bool make_fr(int, bool given) {
    int32_t v = default_values[SVN_FR];
    if (given) {
        one_item(ET_INT32, &v, sizeof v);
        if (v != 645 && v != 1287) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    }
    sysvar_work() = ws_word(kept_scalar(ET_INT32, &v, sizeof v));
    return true;
}

static bool make_dct(int, bool given) {
    decQuad v = decq_make(false, -28, 1);
    if (given) {
        one_item(ET_DEC128, &v, sizeof v);
        decQuad max, r;
        dec_from_wstring(&max, u"23283064365386962890625E-32");  // 2*¯32 exactly
        decQuadCompare(&r, &v, &max, dec_context());
        if (decQuadIsNegative(&v) || decQuadIsNaN(&v) || decQuadIsPositive(&r))
            sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    }
    sysvar_work() = ws_word(kept_scalar(ET_DEC128, &v, sizeof v));
    return true;
}

// Rank above 1: RANK ERROR. A new 32-bit character vector in the work register holding Rarg's
// characters (the accessor's DOMAIN ERROR for other items); answers their number.
static Word rarg_chars32_into_work() {
    Word *r = ws_ptr(Rarg());
    if (!ws_is_block(Rarg()) || (ws_kind(r) != BK_SIMPLE && ws_kind(r) != BK_NESTED))
        sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    if (ws_rank(r) > 1) sysvar_fail(EN_RANK, SVL_RANK);
    Word n = ws_array_count(r);
    Word *v = ws_alloc_array(ET_CHAR32, 1, n);
    v[2] |= TF_KEEP_TYPE;
    sysvar_work() = ws_word(v);
    LocalRoot h;
    hold_rarg(&h);
    Accessor acc;
    acc_open_as(&acc, &h.value, ET_CHAR32);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(sysvar_work())));
    for (Word i = 0; i < n; i++) {
        acc_next(&acc);
        memcpy(&d[i], acc.item, sizeof(char32_t));
    }
    unhold(&h);
    return n;
}

static bool make_lx(int, bool given) {
    if (!given) {
        Word *v = ws_alloc_array(ET_CHAR32, 1, 0);
        v[2] |= TF_KEEP_TYPE;
        sysvar_work() = ws_word(v);
        return true;
    }
    rarg_chars32_into_work();
    return true;
}

// ⎕TRAP: a table checked and copied by the trap service; the default an empty table.
static bool make_trap(int, bool given) {
    if (given) trap_validate();
    else sysvar_work() = ws_word(trap_table_new());
    return true;
}

const int SVL_WSID_NUL = 112;  // a NUL in ⎕WSID

// ⎕WSID: the name with the workspace extension appended when its last component has none;
// a name given with its own extension is kept enclosed, so that it shows as given.
static bool make_wsid(int, bool given) {
    if (!given) {
        sysvar_work() = ws_word(pk_vector_from_str32(U"CLEAR WS"));
        ws_ptr(sysvar_work())[2] |= TF_KEEP_TYPE;
        return true;
    }
    Word n = rarg_chars32_into_work();
    if (n > WSID_MAX) err_raise(EN_LENGTH, 53, 0, SYSVAR_SOURCE, SVL_WSID_LENGTH);
    // The name is a file name, which a NUL would cut short.
    const char32_t *chars = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(sysvar_work())));
    for (Word i = 0; i < n; i++)
        if (!chars[i]) err_raise(EN_DOMAIN, 0, 0, SYSVAR_SOURCE, SVL_WSID_NUL);
    const char16_t *ext = ext_to_append(
        reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(sysvar_work()))), (size_t)n,
        ws_ext_default(0));
    Word elen = (Word)pk_str16_len_fwd(ext);
    if (n + elen > WSID_MAX) err_raise(EN_LENGTH, 53, 0, SYSVAR_SOURCE, SVL_WSID_LENGTH);
    if (elen) {
        Word *v = ws_alloc_array(ET_CHAR32, 1, n + elen);
        v[2] |= TF_KEEP_TYPE;
        char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(v));
        memcpy(d, ws_array_data(ws_ptr(sysvar_work())), (size_t)n * 4);
        for (Word i = 0; i < elen; i++) d[n + i] = ext[i];
        slot_release(&sysvar_work());
        sysvar_work() = ws_word(v);
    } else {
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = sysvar_work();  // the register's reference moves into the enclosure
        sysvar_work() = ws_word(e);
    }
    return true;
}

// ⎕SE is reset by making a fresh session space, which binds itself to the session block's
// cell; nothing is stored here.
static bool make_se(int, bool given) {
    if (given) sysvar_fail(EN_SYNTAX, SVL_SYNTAX);
    Word *sym = ws_ptr(ws_ptr(root_slot(RT_SYSNAMES))[3 + SVN_SE]);
    LocalRoot ns;
    roots_link(&ns, ws_word(ns_create(sym)));
    Word *rec = ws_ptr(ns.value);
    rec[NS_FLAGS] |= NSF_TOP;
    slot_release(&rec[NS_PARENT]);
    slot_release(&ns.value);
    roots_unlink(&ns);
    return false;
}

static bool make_path(int, bool given) {
    if (!given) {
        work_empty_chars();
        return true;
    }
    rarg_char_text();
    Word *r = ws_ptr(Rarg());
    if (ws_rank(r) == 0) {
        uint32_t c = char_at(r, 0);
        if (c > 0xFFFF) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
        Word *v = ws_alloc_array(ET_CHAR16, 1, 1);
        v[2] |= TF_KEEP_TYPE;
        *reinterpret_cast<char16_t *>(ws_array_data(v)) = (char16_t)c;
        sysvar_work() = ws_word(v);
        return true;
    }
    work_take(Rarg());
    chars_convert_type(&sysvar_work(), ET_CHAR16, 1);
    return true;
}

// The system-name symbols (RootTable slot 6) that ⎕USING needs: all 26.
static void using_check() {
    Word l = root_slot(RT_SYSNAMES);
    if (!ws_is_block(l) || ((ws_ptr(l)[2] >> 4) & 0xFFF) < SVN_COUNT) sysvar_fail(EN_NONCE, SVL_NONCE);
}

// Validation, and the cached assembly-list handle of the old value dropped (names/using).
static bool make_using(int, bool given) {
    using_check();
    if (!given) {
        using_forget_current();
        sysvar_work() = ws_word(pk_empty_text_list());
        return true;
    }
    if (!ws_is_block(Rarg())) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
    Word *r = ws_ptr(Rarg());
    int kind = ws_kind(r);
    if ((kind != BK_SIMPLE && kind != BK_NESTED) || ws_rank(r) != 1) sysvar_fail(EN_RANK, SVL_RANK);
    if (kind == BK_SIMPLE) {
        if (!rarg_is_chars()) sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
        using_forget_current();
        Word *e = ws_alloc_array(ET_POINTER, 1, 1);
        sysvar_work() = ws_word(e);
        ws_add_ref(Rarg());
        ws_array_data(e)[0] = Rarg();
        return true;
    }
    Word n = ws_array_count(r);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(r)[i];
        Word *p = ws_ptr(item);
        if (!ws_is_block(item) || ws_kind(p) != BK_SIMPLE ||
            !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR))
            sysvar_fail(EN_DOMAIN, SVL_DOMAIN);
        if (ws_rank(p) != 1) sysvar_fail(EN_RANK, SVL_RANK);
    }
    using_forget_current();
    work_take(Rarg());
    return true;
}

static bool make_avu(int, bool) {
    avu_assign();
    return true;
}

static bool make_tname(int, bool given) {
    if (!given) {
        work_empty_chars();
        return true;
    }
    rarg_char_text();
    work_take(Rarg());
    return true;
}

static const SysVarBuild SysVarBuildTable[SVN_COUNT] = {
    make_ct,      make_bool,  make_bool,  make_lx,   make_bounded, make_bounded, make_rl,
    make_bounded, make_trap,  sm_make_value, make_wsid, make_nothing, make_nothing, make_se,
    make_nothing, make_bounded, make_path, make_wx,  make_using,   make_avu,     make_tname,
    make_fr,      make_dct,   make_nonce, make_dct,  make_fr,
};

// The work register's value into the cell of n, the space's block made private first.
static void store_work(int n) {
    if (sysvar_scope(n) == SVS_SPACE) ns_sysvars_unshare();
    Word *cell = sysvar_cell(n);  // after the unsharing, which may have moved blocks
    slot_release(cell);
    *cell = sysvar_work();
    sysvar_work() = 0;
    if (n == SVN_WSID) wsid_changed();
    // Names bound through the old ⎕USING (and members) are bound afresh when next used.
    if (n == SVN_USING) drop_external_bindings();
    if ((n == SVN_FR || n == SVN_WS_FR) && ws_current_heap() == 4) sf_select_float_rep(quad_fr());
}

void sysvar_make_value(int n) {
    defaults_read_once();
    if ((unsigned)n >= (unsigned)SVN_COUNT) return;
    if (SysVarBuildTable[n](n, ws_is_block(Rarg()))) store_work(n);
}

bool sysvar_cells_sound() {
    for (int n : {SVN_FR, SVN_WS_FR}) {
        Word *cell = row_cell(cell_row(n));
        int32_t fr;
        if (cell && !quad_fr_value(*cell, &fr)) return false;
    }
    return true;
}

// ---- Values ----

Word sysvar_value(int n) {
    switch (n) {
    case SVN_RL: return rl_value();
    case SVN_DMX: return dmx_current();
    case SVN_TRAP: return trap_table_view(*sysvar_cell(SVN_TRAP));
    case SVN_WSID: return wsid_display();
    case SVN_AVU: {
        Word code_points = ws_array_data(avu_current())[0];
        ws_add_ref(code_points);
        return code_points;
    }
    case SVN_TNAME: {
        Word *cell = sysvar_cell(n);
        if (!ws_is_block(*cell)) {
            *cell = root_slot(INTERN_EMPTY_CHAR_SLOT);
            ws_add_ref(*cell);
        }
        break;
    }
    default: break;
    }
    Word v = *sysvar_cell(n);
    if (!ws_is_block(v)) return 0;
    ws_add_ref(v);
    return v;
}

void sysvar_value_for_update(Word *symbol, Word *out) {
    int n = (int)((symbol[2] & SYMF_SYSCODE) >> 4);
    if (n == SVN_RL) err_raise(EN_SYNTAX, 67, 0, SYSVAR_SOURCE, SVL_RL_UPDATE);
    Word v;
    if (n == SVN_WSID) {
        v = wsid_value();
    } else if (n == SVN_TRAP) {
        v = trap_current_table();
    } else {
        v = *sysvar_cell(n);
        if (n == SVN_AVU && ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED)
            v = ws_array_data(ws_ptr(v))[0];
    }
    ws_add_ref(v);
    *out = v;
}

void wx_set(int flag) {
    LocalRoot saved;
    roots_link(&saved, Rarg());
    saved.acc = reg_ctx.regs[REG_RARG].acc;
    reg_ctx.regs[REG_RARG].acc = nullptr;
    Rarg() = ws_word(acc_bool_scalar(flag != 0));
    sysvar_make_value(SVN_WX);
    slot_release(&Rarg());
    Rarg() = saved.value;
    reg_ctx.regs[REG_RARG].acc = saved.acc;
    roots_unlink(&saved);
}

// ---- Listing (I-beam 2031 with 4) ----

// The name of item i of the block in the RootTable slot: the first number with a name whose
// cell it is; the thread record's two cells by their own names.
static const char16_t *item_name(int slot, int i) {
    if (slot == RT_WSVARS && i == WSV_TNAME) return u"⎕TNAME";
    if (slot == RT_WSVARS && i == WSV_DMX) return u"⎕DMX";
    for (int n = 0; n < SVN_COUNT; n++) {
        const SysVarCellRow &r = SysVarCellTable[n];
        if (r.slot == slot && r.item == i && sysvar_name_by_number(n)) return sysname_text(n, 1);
    }
    return nullptr;
}

// A new nested vector of n items (an empty one with the empty character vector as prototype).
static Word *new_names_vector(Word n) {
    return n ? ws_alloc_array(ET_POINTER, 1, n) : pk_empty_text_list();
}

void sysvar_names_listing() {
    static const int slots[3] = {RT_SESSION, RT_WSVARS, RT_SYSVARS};
    LocalRoot res;
    roots_link(&res, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    for (int b = 0; b < 3; b++) {
        Word block = root_slot(slots[b]);
        int items = ws_is_block(block) && ws_kind(ws_ptr(block)) == BK_NESTED
                        ? (int)ws_array_count(ws_ptr(block)) : 0;
        Word named = 0;
        for (int i = 0; i < items; i++) named += item_name(slots[b], i) != nullptr;
        Word *group = new_names_vector(named);
        ws_array_data(ws_ptr(res.value))[b] = ws_word(group);
        Word k = 0;
        for (int i = 0; i < items; i++) {
            const char16_t *name = item_name(slots[b], i);
            if (!name) continue;
            Word *v = pk_vector_from_wstr(name);
            group = ws_ptr(ws_array_data(ws_ptr(res.value))[b]);  // the allocation may move it
            ws_array_data(group)[k++] = ws_word(v);
        }
    }
    slot_release(&Rslt());
    Rslt() = res.value;
    roots_unlink(&res);
}
