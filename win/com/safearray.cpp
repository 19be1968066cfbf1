// SAFEARRAYs both ways, driven by SafeArrayTypeTable (one row per element VARTYPE: the element
// size, the APL element type that reading makes, the reading and the filling routine).
//
// Plan: a SAFEARRAY keeps dimension 1 varying fastest, an APL array its last axis. Both
// directions walk the elements in memory order with an odometer (SaOrder) that gives each
// element's row-major APL index, so the transposition is made while copying and no second
// array is made. Where an element's bytes are the item's own (the row's copy flags and a
// matching APL type) the units are copied: one memcpy for a vector, unit by unit along the
// odometer otherwise. Other simple element types go item by item through the row's routine
// without allocating; nested ones convert each item through the VARIANT conversions, the item
// held in a local root meanwhile.
// Reading and filling run under a guard so that an error unlocks the array (and, when filling,
// destroys it) before it goes on.
//
// Routines: SafeArrayTypeTable (22 rows), sa_to_apl and apl_to_sa, sa_choose_type,
// sa_fix_nonfinite.
#include <cmath>
#include <cstring>

#include "com/comobject.h"
#include "com/currency.h"
#include "com/vconv.h"
#include "com/vtnames.h"
#include "decimal/decimal.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "scalar/sf.h"

namespace {

const char *const SA_SOURCE = "sarray";
enum SaLine : int32_t { SA_UNKNOWN_TYPE = 1, SA_NO_ARRAY = 2, SA_RANK = 3, SA_ITEM = 4, SA_NO_ROW = 5 };
const int SA_MAX_RANK = 15;

[[noreturn]] void sa_fail(uint32_t en, int32_t line) { err_raise(en, 0, 0, SA_SOURCE, line); }

// The row-major APL index of each element in a SAFEARRAY's memory order.
struct SaOrder {
    int rank;
    Word extent[SA_MAX_RANK], stride[SA_MAX_RANK], index[SA_MAX_RANK];
    Word at;
};

void sa_order_init(SaOrder *o, int rank, const Word *extent) {
    o->rank = rank;
    o->at = 0;
    Word s = 1;
    for (int d = rank - 1; d >= 0; d--) {
        o->extent[d] = extent[d];
        o->stride[d] = s;
        o->index[d] = 0;
        s *= extent[d];
    }
}

// The APL index of the current element; then steps to the next one.
Word sa_order_next(SaOrder *o) {
    Word at = o->at;
    for (int d = 0; d < o->rank; d++) {
        o->at += o->stride[d];
        if (++o->index[d] < o->extent[d]) break;
        o->index[d] = 0;
        o->at -= o->extent[d] * o->stride[d];
    }
    return at;
}

// ---- Reading: element (memory) → item at APL index k of the array in the slot

struct SaRead {
    Word *slot;
    int net;
};
typedef void (*SaReadFn)(const SaRead &c, const uint8_t *e, Word k);

template <class T> T sa_get(const uint8_t *e) {
    T v;
    memcpy(&v, e, sizeof v);
    return v;
}
template <class T> T *sa_items(const SaRead &c) { return (T *)ws_array_data(ws_ptr(*c.slot)); }

void sa_read_char8(const SaRead &c, const uint8_t *e, Word k) { sa_items<uint8_t>(c)[k] = *e; }
void sa_read_i1(const SaRead &c, const uint8_t *e, Word k) { sa_items<int8_t>(c)[k] = (int8_t)*e; }
void sa_read_byte(const SaRead &c, const uint8_t *e, Word k) { sa_items<int16_t>(c)[k] = *e; }
void sa_read_i2(const SaRead &c, const uint8_t *e, Word k) { sa_items<int16_t>(c)[k] = sa_get<int16_t>(e); }
void sa_read_i4(const SaRead &c, const uint8_t *e, Word k) { sa_items<int32_t>(c)[k] = sa_get<int32_t>(e); }
void sa_read_r4(const SaRead &c, const uint8_t *e, Word k) { sa_items<double>(c)[k] = sa_get<float>(e); }
void sa_read_r8(const SaRead &c, const uint8_t *e, Word k) { sa_items<double>(c)[k] = sa_get<double>(e); }
void sa_read_bool(const SaRead &c, const uint8_t *e, Word k) { sa_items<int8_t>(c)[k] = sa_get<int16_t>(e) != 0; }
void sa_read_i8(const SaRead &c, const uint8_t *e, Word k) { dec_from_int64(&sa_items<decQuad>(c)[k], sa_get<int64_t>(e)); }
void sa_read_decimal(const SaRead &c, const uint8_t *e, Word k) {
    DECIMAL d;
    memcpy(&d, e, sizeof d);
    vconv_decimal_value(&d, &sa_items<decQuad>(c)[k]);
}

// Nested items: made in a local root, then stored.
template <class Make> void sa_nested_item(const SaRead &c, Word k, Make make) {
    LocalRoot item;
    roots_link(&item);
    make(&item.value);
    sa_items<Word>(c)[k] = item.value;
    roots_unlink(&item);
}

void sa_read_bstr(const SaRead &c, const uint8_t *e, Word k) {
    BSTR s = sa_get<BSTR>(e);
    sa_nested_item(c, k, [&](Word *slot) { vconv_text(slot, s, SysStringLen(s)); });
}
void sa_read_istr(const SaRead &c, const uint8_t *e, Word k) {
    BSTR s = sa_get<BSTR>(e);
    uint32_t n = s && s[0] ? SysStringLen(s) : 0;
    sa_nested_item(c, k, [&](Word *slot) {
        Word *z = ws_alloc_array(ET_INT32, 1, n);
        int32_t *out = (int32_t *)ws_array_data(z);
        for (uint32_t i = 0; i < n; i++) out[i] = s[i];
        *slot = ws_word(z);
    });
}
void sa_read_variant(const SaRead &c, const uint8_t *e, Word k) {
    sa_nested_item(c, k, [&](Word *slot) {
        variant_to_apl(slot, (const VARIANT *)e, nullptr, LOCALE_SYSTEM_DEFAULT, 1, c.net);
    });
}
void sa_read_date(const SaRead &c, const uint8_t *e, Word k) {
    sa_nested_item(c, k, [&](Word *slot) { date_variant_to_vector(slot, sa_get<double>(e)); });
}
void sa_read_cy(const SaRead &c, const uint8_t *e, Word k) {
    sa_nested_item(c, k, [&](Word *slot) { currency_to_decimal(slot, sa_get<int64_t>(e)); });
}
void sa_read_dispatch(const SaRead &c, const uint8_t *e, Word k) {
    sa_nested_item(c, k, [&](Word *slot) {
        dispatch_to_apl(slot, sa_get<ComObject *>(e), nullptr, LOCALE_SYSTEM_DEFAULT);
    });
}
void sa_read_unknown(const SaRead &c, const uint8_t *e, Word k) {
    sa_nested_item(c, k, [&](Word *slot) {
        unknown_to_object(slot, sa_get<ComObject *>(e), nullptr, LOCALE_SYSTEM_DEFAULT);
    });
}

// ---- Filling: item i of the source array → element (memory)

struct SaFill {
    Word *slot;  // the source array
    VARTYPE elem;
};
typedef void (*SaFillFn)(const SaFill &c, uint8_t *e, Word i);

[[noreturn]] void sa_item_fail() { sa_fail(EN_DOMAIN, SA_ITEM); }

Word *sa_source(const SaFill &c) { return ws_ptr(*c.slot); }

// The integers of a range: Boolean, int8 and int16 items as they are, int32 items and whole
// doubles within the range; everything else DOMAIN ERROR.
int64_t sa_ranged_item(const SaFill &c, Word i, int64_t lo, int64_t hi) {
    Word *a = sa_source(c);
    int64_t v;
    if (ws_kind(a) != BK_SIMPLE) sa_item_fail();
    if (!vconv_item_int(a, i, &v)) {
        if (ws_elem_type(a) != ET_DOUBLE) sa_item_fail();
        double x = ((const double *)ws_array_data(a))[i];
        if (!(x >= (double)lo && x <= (double)hi) || x != std::floor(x)) sa_item_fail();
        v = (int64_t)x;
    }
    if (v < lo || v > hi) sa_item_fail();
    return v;
}

void sa_fill_bytes(const SaFill &c, uint8_t *e, Word i) {
    Word *a = sa_source(c);
    const uint8_t *p = (const uint8_t *)ws_array_data(a);
    switch (ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : ET_POINTER) {
    case ET_INT8:
        if ((int8_t)p[i] < 0) sa_item_fail();
        *e = p[i];
        return;
    case ET_INT16: {
        int16_t v = ((const int16_t *)p)[i];
        if (v < 0 || v > 255) sa_item_fail();
        *e = (uint8_t)v;
        return;
    }
    case ET_CHAR8: case ET_CHARAV: *e = p[i]; return;
    default: sa_item_fail();
    }
}
void sa_fill_i2(const SaFill &c, uint8_t *e, Word i) {
    int16_t v = (int16_t)sa_ranged_item(c, i, INT16_MIN, INT16_MAX);
    memcpy(e, &v, sizeof v);
}
void sa_fill_i4(const SaFill &c, uint8_t *e, Word i) {
    int32_t v = (int32_t)sa_ranged_item(c, i, INT32_MIN, INT32_MAX);
    memcpy(e, &v, sizeof v);
}
void sa_fill_bool(const SaFill &c, uint8_t *e, Word i) {
    int16_t v = sa_ranged_item(c, i, 0, 1) ? -1 : 0;
    memcpy(e, &v, sizeof v);
}
// The double of a Boolean, integer or double item; DOMAIN ERROR for any other.
double sa_real_item(const SaFill &c, Word i) {
    Word *a = sa_source(c);
    int64_t v;
    if (ws_kind(a) != BK_SIMPLE) sa_item_fail();
    if (vconv_item_int(a, i, &v)) return (double)v;
    if (ws_elem_type(a) != ET_DOUBLE) sa_item_fail();
    return ((const double *)ws_array_data(a))[i];
}
void sa_fill_r4(const SaFill &c, uint8_t *e, Word i) {
    double x = sa_real_item(c, i);
    float f = (float)x;
    if (ws_elem_type(sa_source(c)) == ET_DOUBLE && (double)f != x) sa_item_fail();
    memcpy(e, &f, sizeof f);
}
void sa_fill_r8(const SaFill &c, uint8_t *e, Word i) {
    double x = sa_real_item(c, i);
    memcpy(e, &x, sizeof x);
}
decQuad sa_dec_item(const SaFill &c, Word i) {
    decQuad d;
    if (!vconv_item_dec(sa_source(c), i, &d)) sa_item_fail();
    return d;
}
void sa_fill_i8(const SaFill &c, uint8_t *e, Word i) {
    decQuad d = sa_dec_item(c, i);
    int64_t v;
    if (!vconv_dec_int64(&d, &v)) sa_item_fail();
    memcpy(e, &v, sizeof v);
}
void sa_fill_decimal(const SaFill &c, uint8_t *e, Word i) {
    decQuad d = sa_dec_item(c, i);
    DECIMAL x;
    if (!dec_to_decimal_variant(&x, &d)) sa_item_fail();
    memcpy(e, &x, sizeof x);
}

// Item i of a nested source through apl_to_variant with the element type, the item held in a
// local root while it converts; the whole VARIANT for VT_VARIANT, else its 8-byte value.
void sa_items_by_variant(const SaFill &c, uint8_t *e, Word i, VARTYPE vt) {
    LocalRoot item;
    roots_link(&item, ws_counted(ws_array_data(sa_source(c))[i]));
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    apl_to_variant(&item.value, &v, nullptr, 0);
    if (vt == VT_VARIANT) memcpy(e, &v, sizeof v);
    else memcpy(e, &v.llVal, 8);
    slot_release(&item.value);
    roots_unlink(&item);
}

bool sa_nested(const SaFill &c) { return ws_kind(sa_source(c)) == BK_NESTED; }

void sa_fill_cy(const SaFill &c, uint8_t *e, Word i) {
    if (sa_nested(c)) return sa_items_by_variant(c, e, i, VT_CY);
    decQuad d = sa_dec_item(c, i);
    CY x;
    if (!dec_to_currency(&x, &d)) sa_item_fail();
    memcpy(e, &x, sizeof x);
}
void sa_fill_bstr(const SaFill &c, uint8_t *e, Word i) {
    if (!sa_nested(c)) sa_item_fail();
    BSTR s = bstr_from_array(ws_array_data(sa_source(c))[i]);
    memcpy(e, &s, sizeof s);
}
void sa_fill_by_variant(const SaFill &c, uint8_t *e, Word i) {
    if (!sa_nested(c)) sa_item_fail();
    sa_items_by_variant(c, e, i, c.elem);
}

// VT_VARIANT elements by the source's element type; characters become one-character texts.
void sa_fill_variant(const SaFill &c, uint8_t *e, Word i) {
    Word *a = sa_source(c);
    if (ws_kind(a) == BK_NESTED) return sa_items_by_variant(c, e, i, VT_VARIANT);
    VARIANT v;
    VariantInit(&v);
    int type = ws_elem_type(a);
    const uint8_t *p = (const uint8_t *)ws_array_data(a);
    int64_t n;
    switch (type) {
    case ET_BOOL:
        vconv_item_int(a, i, &n);
        v.vt = VT_BOOL, v.boolVal = n ? -1 : 0;
        break;
    case ET_INT8: case ET_INT16:
        vconv_item_int(a, i, &n);
        v.vt = VT_I2, v.iVal = (int16_t)n;
        break;
    case ET_INT32: v.vt = VT_I4, v.lVal = ((const int32_t *)p)[i]; break;
    case ET_DOUBLE: v.vt = VT_R8, v.dblVal = ((const double *)p)[i]; break;
    case ET_INT64: v.vt = VT_I8, v.llVal = ((const int64_t *)p)[i]; break;
    case ET_DEC128: {
        decQuad d = sa_dec_item(c, i);
        if (!dec_to_decimal_variant(&v.decVal, &d)) sa_item_fail();
        v.vt = VT_DECIMAL;
        break;
    }
    case ET_CHARAV: case ET_CHAR8: case ET_CHAR16: case ET_CHAR32: {
        int size = ElementTypeInfoTable[type].size;
        v.bstrVal = bstr_from_items(p + size * i, type, 1);
        v.vt = VT_BSTR;
        break;
    }
    default: sa_item_fail();
    }
    memcpy(e, &v, sizeof v);
}

// Copy flags: the elements' bytes are the items' own, read (SA_COPY_OUT) or filled from an array
// of the row's APL type (SA_COPY_IN) without a routine per element.
const uint8_t SA_COPY_OUT = 1, SA_COPY_IN = 2, SA_COPY = 3;

struct SafeArrayTypeRow {
    VARTYPE vartype;
    uint8_t size;      // bytes of an element
    uint8_t apl_type;  // the element type reading makes
    SaReadFn read;
    SaFillFn fill;
    uint8_t copy;
};

const SafeArrayTypeRow SafeArrayTypeTable[22] = {
    {VT_UI1, 1, ET_CHAR8, sa_read_char8, sa_fill_bytes, SA_COPY},
    {VT_I1, 1, ET_INT8, sa_read_i1, sa_fill_bytes, SA_COPY_OUT},  // negative items are refused
    {VT_BYTE, 1, ET_INT16, sa_read_byte, sa_fill_bytes, 0},
    {VT_I2, 2, ET_INT16, sa_read_i2, sa_fill_i2, SA_COPY},
    {VT_UI2, 2, ET_INT16, sa_read_i2, sa_fill_i2, SA_COPY},
    {VT_I4, 4, ET_INT32, sa_read_i4, sa_fill_i4, SA_COPY},
    {VT_UI4, 4, ET_INT32, sa_read_i4, sa_fill_i4, SA_COPY},
    {VT_INT, 4, ET_INT32, sa_read_i4, sa_fill_i4, SA_COPY},
    {VT_UINT, 4, ET_INT32, sa_read_i4, sa_fill_i4, SA_COPY},
    {VT_ERROR, 4, ET_INT32, sa_read_i4, sa_fill_i4, SA_COPY},
    {VT_R4, 4, ET_DOUBLE, sa_read_r4, sa_fill_r4, 0},
    {VT_R8, 8, ET_DOUBLE, sa_read_r8, sa_fill_r8, SA_COPY},
    {VT_BSTR, 8, ET_POINTER, sa_read_bstr, sa_fill_bstr, 0},
    {VT_ISTR, 8, ET_POINTER, sa_read_istr, sa_fill_bstr, 0},
    {VT_BOOL, 2, ET_INT8, sa_read_bool, sa_fill_bool, 0},
    {VT_VARIANT, sizeof(VARIANT), ET_POINTER, sa_read_variant, sa_fill_variant, 0},
    {VT_DATE, 8, ET_POINTER, sa_read_date, sa_fill_by_variant, 0},
    {VT_CY, 8, ET_POINTER, sa_read_cy, sa_fill_cy, 0},
    {VT_DISPATCH, 8, ET_POINTER, sa_read_dispatch, sa_fill_by_variant, 0},
    {VT_UNKNOWN, 8, ET_POINTER, sa_read_unknown, sa_fill_by_variant, 0},
    {VT_DECIMAL, sizeof(DECIMAL), ET_DEC128, sa_read_decimal, sa_fill_decimal, 0},
    {VT_I8, 8, ET_DEC128, sa_read_i8, sa_fill_i8, 0},
};

const SafeArrayTypeRow *sa_row_of(VARTYPE vt) {
    for (const SafeArrayTypeRow &row : SafeArrayTypeTable)
        if (row.vartype == vt) return &row;
    return nullptr;
}

// Copies count units between a SAFEARRAY's memory order and an array's row-major order.
template <int U> void sa_copy_units(uint8_t *sa_data, uint8_t *items, Word count, int rank, const Word *extent, bool in) {
    if (rank <= 1) {
        if (in) memcpy(sa_data, items, (size_t)(count * U));
        else memcpy(items, sa_data, (size_t)(count * U));
        return;
    }
    // A run along dimension 1 at a time: its items lie a stride apart in the array.
    SaOrder order;
    sa_order_init(&order, rank, extent);
    Word run = extent[0], step = order.stride[0];
    for (Word i = 0; i < count; i += run) {
        Word k = order.at;
        if (in)
            for (Word j = 0; j < run; j++) memcpy(sa_data + (i + j) * U, items + (k + j * step) * U, U);
        else
            for (Word j = 0; j < run; j++) memcpy(items + (k + j * step) * U, sa_data + (i + j) * U, U);
        order.index[0] = run - 1;  // on to the next run
        order.at = k + (run - 1) * step;
        sa_order_next(&order);
    }
}

void sa_copy(int unit, uint8_t *sa_data, uint8_t *items, Word count, int rank, const Word *extent, bool in) {
    switch (unit) {
    case 1: return sa_copy_units<1>(sa_data, items, count, rank, extent, in);
    case 2: return sa_copy_units<2>(sa_data, items, count, rank, extent, in);
    case 4: return sa_copy_units<4>(sa_data, items, count, rank, extent, in);
    default: return sa_copy_units<8>(sa_data, items, count, rank, extent, in);
    }
}

bool sa_is_array(Word v) {
    return ws_is_block(v) && (ws_kind(ws_ptr(v)) == BK_SIMPLE || ws_kind(ws_ptr(v)) == BK_NESTED);
}

// An instance of a class, or ⎕NULL: a plain namespace is no object.
bool sa_is_object(Word v) {
    Word *space = ws_is_block(v) ? ns_space_of(v) : nullptr;
    return space && (space[NS_FLAGS] & (NSF_INSTANCE | NSF_NULL));
}

}  // namespace

void sa_to_apl(Word *slot, SAFEARRAY *sa, VARTYPE elem, int net) {
    const SafeArrayTypeRow *row = sa_row_of(elem);
    if (!row) {
        vt_report_unconvertible(u"Cannot convert SafeArray of type: ", elem);
        sa_fail(EN_DOMAIN, SA_UNKNOWN_TYPE);
    }
    // An array whose elements are not of the row's size would be read past its end.
    if (!sa || SafeArrayGetDim(sa) < 1 || SafeArrayGetElemsize(sa) != row->size) sa_fail(EN_DOMAIN, SA_NO_ARRAY);
    int rank = (int)SafeArrayGetDim(sa);
    if (rank > SA_MAX_RANK) sa_fail(EN_LIMIT, SA_RANK);
    Word extent[SA_MAX_RANK];
    for (int d = 0; d < rank; d++) {
        int32_t lo, hi;
        SafeArrayGetLBound(sa, (uint32_t)d + 1, &lo);
        SafeArrayGetUBound(sa, (uint32_t)d + 1, &hi);
        extent[d] = (Word)hi - lo + 1;
    }
    Word count = pk_shape_product(rank, extent);
    Word *z = ws_alloc_array(row->apl_type, rank, count);
    for (int d = 0; d < rank; d++) z[3 + d] = extent[d];
    *slot = ws_word(z);
    if (row->apl_type == ET_POINTER && count == 0)
        ws_array_data(z)[0] = ws_counted(reg_ctx.shared_scalars[2]);  // prototype: the empty numeric vector
    void *data = nullptr;
    if (count && SafeArrayAccessData(sa, &data) != COM_S_OK) sa_fail(EN_DOMAIN, SA_NO_ARRAY);
    SaRead c{slot, net};
    uint32_t en = err_guarded([&] {
        if (row->copy & SA_COPY_OUT) {
            sa_copy(row->size, (uint8_t *)data, (uint8_t *)ws_array_data(ws_ptr(*slot)), count, rank, extent, false);
            return;
        }
        SaOrder order;
        sa_order_init(&order, rank, extent);
        const uint8_t *e = (const uint8_t *)data;
        for (Word i = 0; i < count; i++, e += row->size) row->read(c, e, sa_order_next(&order));
    });
    if (count) SafeArrayUnaccessData(sa);
    if (!en) {
        en = err_guarded([&] {
            if (row->apl_type == ET_DOUBLE) sa_fix_nonfinite(slot, count);
            if (row->apl_type == ET_POINTER && count) pk_simplify(slot);
        });
    }
    if (en) {
        slot_release(slot);  // no half-made array stays behind
        vconv_raise_again(en);
    }
}

void sa_fix_nonfinite(Word *slot, int64_t count) {
    Word setting = vconv_setting(2);
    if (!setting) {
        array_check_finite(ws_ptr(*slot), count);
        return;
    }
    const double *x = (const double *)ws_array_data(ws_ptr(*slot));
    int64_t bad = 0;
    for (int64_t i = 0; i < count; i++) bad += !std::isfinite(x[i]);
    if (!bad) return;
    Word *s = ws_ptr(setting);
    int st = ws_elem_type(s);
    if (ws_kind(s) == BK_SIMPLE && ws_rank(s) == 0 && st >= ET_BOOL && st <= ET_DOUBLE) {
        double r;
        vconv_item_double(s, 0, &r);
        double *y = (double *)ws_array_data(ws_ptr(*slot));
        for (int64_t i = 0; i < count; i++)
            if (!std::isfinite(y[i])) y[i] = r;
        return;
    }
    pk_make_nested(slot);
    for (int64_t i = 0; i < count; i++) {
        Word *items = ws_array_data(ws_ptr(*slot));
        Word *item = ws_ptr(items[i]);
        if (ws_elem_type(item) != ET_DOUBLE || std::isfinite(*(const double *)ws_array_data(item))) continue;
        slot_release(&items[i]);
        items[i] = ws_counted(setting);
    }
}

int sa_choose_type(Word value, VARTYPE *out) {
    if (!sa_is_array(value)) return 0;
    Word *a = ws_ptr(value);
    if (ws_kind(a) == BK_NESTED) {
        bool all_text = true;
        Word n = ws_array_count(a);
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(a)[i];
            VARTYPE t;
            if (sa_is_array(item) && ws_kind(ws_ptr(item)) == BK_SIMPLE) {
                if (!ws_is_char_type(ws_elem_type(ws_ptr(item)))) all_text = false;
            } else if (sa_is_array(item) ? sa_choose_type(item, &t) : sa_is_object(item)) {
                all_text = false;  // a nested array with a choice, or an object
            } else {
                return 0;
            }
        }
        *out = all_text ? VT_BSTR : VT_VARIANT;
        return 1;
    }
    int type = ws_elem_type(a);
    if (type == ET_CHAR16 || type == ET_CHAR32) {
        pk_squeeze(a);
        type = ws_elem_type(a);
    }
    switch (type) {
    case ET_BOOL: case ET_INT8: case ET_INT16: *out = VT_I2; return 1;
    case ET_INT32: *out = VT_I4; return 1;
    case ET_DOUBLE: *out = VT_R8; return 1;
    case ET_CHARAV: case ET_CHAR8: *out = VT_UI1; return 1;
    case ET_DEC128: *out = VT_VARIANT; return 1;
    default: return 0;
    }
}

SAFEARRAY *apl_to_sa(Word *slot, VARTYPE *elem, uint32_t *err) {
    if (!sa_is_array(*slot)) {
        *err = EN_DOMAIN;
        return nullptr;
    }
    VARTYPE t = *elem;
    if (t == VT_CHOOSE) {
        if (!sa_choose_type(*slot, &t)) t = 0;  // no type: the creation below fails
        *elem = t;
    }
    Word *a = ws_ptr(*slot);
    int rank = ws_rank(a);
    SAFEARRAYBOUND bound[SA_MAX_RANK];
    Word extent[SA_MAX_RANK];
    for (int d = 0; d < rank; d++) {
        extent[d] = a[3 + d];
        if ((uint64_t)extent[d] > UINT32_MAX) {
            *err = EN_LIMIT;
            return nullptr;
        }
        bound[d] = {(uint32_t)extent[d], 0};
    }
    if (rank == 0) bound[0] = {1, 0}, extent[0] = 1;
    int dims = rank ? rank : 1;
    VARTYPE made = t == VT_BYTE ? (VARTYPE)VT_UI1 : t == VT_ISTR ? (VARTYPE)VT_BSTR : t;
    SAFEARRAY *sa = SafeArrayCreate(made, (uint32_t)dims, bound);
    if (!sa) {
        *err = EN_LIMIT;
        return nullptr;
    }
    const SafeArrayTypeRow *row = sa_row_of(t);
    Word count = ws_array_count(a);
    void *data = nullptr;
    SafeArrayAccessData(sa, &data);
    SaFill c{slot, t};
    uint32_t en = err_guarded([&] {
        if (!row || row->size != sa->cbElements) sa_fail(EN_DOMAIN, SA_NO_ROW);
        if ((row->copy & SA_COPY_IN) && ws_kind(a) == BK_SIMPLE && ws_elem_type(a) == row->apl_type) {
            sa_copy(row->size, (uint8_t *)data, (uint8_t *)ws_array_data(a), count, dims, extent, true);
            return;
        }
        SaOrder order;
        sa_order_init(&order, dims, extent);
        uint8_t *e = (uint8_t *)data;
        for (Word i = 0; i < count; i++, e += row->size) row->fill(c, e, sa_order_next(&order));
    });
    SafeArrayUnaccessData(sa);
    if (en) {
        SafeArrayDestroy(sa);
        *err = en;
        return nullptr;
    }
    return sa;
}
