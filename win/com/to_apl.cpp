// VARIANT to APL: one VARIANT becomes one APL value by its VARTYPE, through VariantToAplTable
// (searched from the top). Arrays go to the SAFEARRAY conversion. The readings are kept as
// callers expect them: VT_I1 reads unsigned, VT_UI2, VT_UI4 and VT_UINT signed.
//
// Routines: VariantToAplTable (50 rows, with vconv_currency, vconv_unknown, vconv_dispatch,
// vconv_coclass), variant_to_apl, dispatch_to_apl, unknown_to_object, date_variant_to_vector,
// decimal_variant_to_dec, vconv_text (UTF-16 with surrogate pairs combined), the settings of I-beam
// 2041 (vconv_setting).
#include <cmath>
#include <cstring>

#include "com/ocx/ocxsite.h"
#include "com/comobject.h"
#include "com/currency.h"
#include "com/idn.h"
#include "com/ocx/ocxprops.h"
#include "com/server/server.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "com/vtnames.h"
#include "decimal/decimal.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/nsfns.h"
#include "sysfns/ibeam/ibeam.h"

namespace {

const char *const V2P_SOURCE = "v_to_p";
enum V2pLine : int32_t {
    V2P_UNKNOWN_TYPE = 1, V2P_UNCONVERTIBLE = 2, V2P_NONFINITE = 3, V2P_NO_OBJECT = 4,
    V2P_NULL_VARIANT = 5, V2P_PICTURE = 6, V2P_DATE = 7, V2P_DEPTH = 8,
};
const int V2P_MAX_DEPTH = 8;  // VT_BYREF|VT_VARIANT chains deeper than this are malformed

int v2p_wrap_none(Word *, ComObject *, const ParamNode *, uint32_t) { return 0; }
ComObject *v2p_live_none(uint64_t) { return nullptr; }

// What a converter is given: the value's address (through the pointer when by reference), and
// the call's context.
struct V2pCall {
    Word *slot;
    const void *value;
    const ParamNode *node;
    uint32_t locale;
    int mode, net, depth;
};
typedef void (*V2pFn)(const V2pCall &c);

[[noreturn]] void v2p_domain(int32_t line) { err_raise(EN_DOMAIN, 0, 0, V2P_SOURCE, line); }

template <class T> T v2p_read(const V2pCall &c) {
    T v;
    memcpy(&v, c.value, sizeof v);
    return v;
}

void v2p_set(const V2pCall &c, Word *z) { *c.slot = ws_word(z); }

void v2p_empty(const V2pCall &c) {
    Word s = vconv_setting(1);
    *c.slot = ws_counted(s ? s : ns_null_object());
}
void v2p_null(const V2pCall &c) { *c.slot = ws_counted(ns_null_object()); }
void v2p_bool(const V2pCall &c) { v2p_set(c, pk_int_scalar(v2p_read<int16_t>(c) != 0)); }
void v2p_byte(const V2pCall &c) { v2p_set(c, pk_int_scalar(v2p_read<uint8_t>(c))); }
void v2p_short(const V2pCall &c) { v2p_set(c, pk_int_scalar(v2p_read<int16_t>(c))); }
void v2p_long(const V2pCall &c) { v2p_set(c, pk_int_scalar(v2p_read<int32_t>(c))); }

void v2p_i8(const V2pCall &c) {
    decQuad d;
    dec_from_int64(&d, v2p_read<int64_t>(c));
    v2p_set(c, vconv_dec_scalar(&d));
}

void v2p_real(double x, const V2pCall &c) {
    if (!std::isfinite(x)) v2p_domain(V2P_NONFINITE);
    v2p_set(c, pk_float_scalar(x));
}
void v2p_r4(const V2pCall &c) { v2p_real(v2p_read<float>(c), c); }
void v2p_r8(const V2pCall &c) { v2p_real(v2p_read<double>(c), c); }

void v2p_decimal(const V2pCall &c) {
    DECIMAL d;
    memcpy(&d, c.value, sizeof d);
    decimal_variant_to_dec(c.slot, &d);
}

void v2p_date(const V2pCall &c) { date_variant_to_vector(c.slot, v2p_read<double>(c)); }

}  // namespace

void vconv_text(Word *slot, const char16_t *s, uint64_t n) {
    if (!s || !n) {
        *slot = ws_word(pk_vector_from_str8(""));
        return;
    }
    uint64_t pairs = 0;
    for (uint64_t i = 0; i + 1 < n; i++)
        if (s[i] >= 0xD800 && s[i] < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) pairs++, i++;
    Word *z = ws_alloc_array(pairs ? ET_CHAR32 : ET_CHAR16, 1, (Word)(n - pairs));
    if (!pairs) {
        memcpy(ws_array_data(z), s, n * 2);
    } else {
        char32_t *out = (char32_t *)ws_array_data(z);
        for (uint64_t i = 0; i < n; i++) {
            char32_t u = s[i];
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                u = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
            *out++ = u;
        }
    }
    *slot = ws_word(z);
}

namespace {

void v2p_bstr(const V2pCall &c) {
    BSTR s = v2p_read<BSTR>(c);
    vconv_text(c.slot, s, SysStringLen(s));
}

void v2p_lpwstr(const V2pCall &c) {
    const char16_t *s = v2p_read<const char16_t *>(c);
    uint64_t n = 0;
    if (s)
        while (s[n]) n++;
    vconv_text(c.slot, s, n);
}

void v2p_lpstr(const V2pCall &c) {
    const char *s = v2p_read<const char *>(c);
    v2p_set(c, pk_vector_from_str8(s));
}

void v2p_istr(const V2pCall &c) {
    BSTR s = v2p_read<BSTR>(c);
    uint32_t n = SysStringLen(s);
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    int32_t *out = (int32_t *)ws_array_data(z);
    for (uint32_t i = 0; i < n; i++) out[i] = s[i];
    v2p_set(c, z);
}

void v2p_color(const V2pCall &c) {
    uint32_t v = v2p_read<uint32_t>(c);
    Word *z = ws_alloc_array(ET_INT32, 1, 3);
    int32_t *out = (int32_t *)ws_array_data(z);
    for (int k = 0; k < 3; k++) out[k] = (int32_t)(v >> (8 * k) & 0xFF);
    v2p_set(c, z);
}

void v2p_dispatch(const V2pCall &c) { dispatch_to_apl(c.slot, v2p_read<ComObject *>(c), c.node, c.locale); }
void v2p_unknown(const V2pCall &c) { unknown_to_object(c.slot, v2p_read<ComObject *>(c), c.node, c.locale); }
void v2p_currency(const V2pCall &c) { currency_to_decimal(c.slot, v2p_read<int64_t>(c)); }

void v2p_convert(Word *slot, const VARIANT *v, const ParamNode *node, uint32_t locale, int mode,
                 int net, int depth);

void v2p_variant(const V2pCall &c) {
    const VARIANT *inner = (const VARIANT *)c.value;  // the VARIANT the pointer refers to
    if (c.depth >= V2P_MAX_DEPTH) v2p_domain(V2P_DEPTH);
    v2p_convert(c.slot, inner, c.node, c.locale, c.mode, c.net, c.depth + 1);
}

void v2p_font(const V2pCall &c) {
    ComObject *font = v2p_read<ComObject *>(c);
    Word *z = font ? vconv_hooks.font_value(font) : nullptr;
    if (!z) {
        z = ws_ptr(reg_ctx.shared_scalars[2]);  // the empty numeric vector
        ws_add_ref(ws_word(z));
    }
    v2p_set(c, z);
}

void v2p_picture(const V2pCall &) { v2p_domain(V2P_PICTURE); }

void v2p_unconvertible(const V2pCall &c) {
    Word s = vconv_setting(2);
    if (!s) v2p_domain(V2P_UNCONVERTIBLE);
    *c.slot = ws_counted(s);
}

struct VariantToAplRow {
    uint32_t vartype;
    V2pFn convert;
};

// The converters of the rows that the currency module and the OLE client name.
void vconv_currency(const V2pCall &c) { v2p_currency(c); }
void vconv_unknown(const V2pCall &c) { v2p_unknown(c); }
void vconv_dispatch(const V2pCall &c) { v2p_dispatch(c); }
void vconv_coclass(const V2pCall &c) { v2p_dispatch(c); }

const VariantToAplRow VariantToAplTable[50] = {
    {VT_EMPTY, v2p_empty},       {VT_NULL, v2p_null},
    {VT_BOOL, v2p_bool},         {VT_I1, v2p_byte},
    {VT_UI1, v2p_byte},          {VT_BYTE, v2p_byte},
    {VT_I2, v2p_short},
    {VT_UI2, v2p_short},         {VT_I4, v2p_long},
    {VT_UI4, v2p_long},          {VT_INT, v2p_long},
    {VT_UINT, v2p_long},         {VT_HANDLE, v2p_long},
    {VT_COORD, v2p_long},        {VT_USERDEFINED, v2p_long},
    {VT_I8, v2p_i8},             {VT_R4, v2p_r4},
    {VT_R8, v2p_r8},             {VT_CY, vconv_currency},
    {VT_DECIMAL, v2p_decimal},   {VT_DATE, v2p_date},
    {VT_BSTR, v2p_bstr},         {VT_LPWSTR, v2p_lpwstr},
    {VT_LPSTR, v2p_lpstr},       {VT_ISTR, v2p_istr},
    {VT_COLOR, v2p_color},       {VT_DISPATCH, vconv_dispatch},
    {VT_COCLASS, vconv_coclass}, {VT_UNKNOWN, vconv_unknown},
    {VT_VARIANT, v2p_variant},   {VT_FONT, v2p_font},
    {VT_PICTURE, v2p_picture},   {VT_UI8, v2p_unconvertible},
    {VT_ERROR, v2p_unconvertible}, {VT_VOID, v2p_unconvertible},
    {VT_HRESULT, v2p_unconvertible}, {VT_PNTR, v2p_unconvertible},
    {VT_SAFEARRAY, v2p_unconvertible}, {VT_CARRAY, v2p_unconvertible},
    {VT_FILETIME, v2p_unconvertible}, {VT_BLOB, v2p_unconvertible},
    {VT_STREAM, v2p_unconvertible}, {VT_STORAGE, v2p_unconvertible},
    {VT_STREAMED_OBJECT, v2p_unconvertible}, {VT_STORED_OBJECT, v2p_unconvertible},
    {VT_BLOB_OBJECT, v2p_unconvertible}, {VT_CF, v2p_unconvertible},
    {VT_CLSID, v2p_unconvertible}, {VT_UNSUPPORTED, v2p_unconvertible},
    {VT_STRUCTURE, v2p_unconvertible},
};

void v2p_convert(Word *slot, const VARIANT *v, const ParamNode *node, uint32_t locale, int mode,
                 int net, int depth) {
    bool byref = (v->vt & VT_BYREF) != 0;
    uint32_t t = v->vt & ~VT_BYREF;
    if (t & VT_ARRAY) {
        SAFEARRAY *sa = byref ? (v->byref ? *(SAFEARRAY *const *)v->byref : nullptr) : v->parray;
        sa_to_apl(slot, sa, (VARTYPE)(t & ~VT_ARRAY), net);
        return;
    }
    if (node && vconv_hooks.enum_vartype(node) == (int32_t)t) t = VT_USERDEFINED;
    for (const VariantToAplRow &row : VariantToAplTable) {
        if (row.vartype != t) continue;
        V2pCall c{slot, nullptr, node, locale, mode, net, depth};
        c.value = byref || t == VT_VARIANT ? v->byref
                  : t == VT_DECIMAL        ? (const void *)&v->decVal
                                           : (const void *)&v->llVal;
        if (!c.value) v2p_domain(V2P_NULL_VARIANT);
        row.convert(c);
        return;
    }
    vt_report_unconvertible(u"Cannot convert argument of type: ", t);
    v2p_domain(V2P_UNKNOWN_TYPE);
}

}  // namespace

VconvHooks vconv_hooks = {v2p_wrap_none, font_value_from_ifont, olesrv_space_dispatch, gui_object_dispatch_counted,
                          v2p_live_none, tlib_enum_vartype, tlib_enum_member};

void variant_to_apl(Word *slot, const VARIANT *v, const ParamNode *node, uint32_t locale, int mode,
                    int net) {
    v2p_convert(slot, v, node, locale, mode, net, 0);
}

void dispatch_to_apl(Word *slot, ComObject *disp, const ParamNode *node, uint32_t locale) {
    if (!disp) {
        *slot = ws_word(pk_int_scalar(0));
        return;
    }
    com_add_ref(disp);  // the object's own reference
    if (!vconv_hooks.wrap_dispatch(slot, disp, node, locale)) {
        com_release(disp);
        v2p_domain(V2P_NO_OBJECT);
    }
}

void unknown_to_object(Word *slot, ComObject *unk, const ParamNode *node, uint32_t locale) {
    ComObject *disp = nullptr;
    if (!unk || com_query(unk, &IID_IDispatch, &disp) != COM_S_OK || !disp) {
        *slot = ws_word(pk_int_scalar(0));
        return;
    }
    if (!vconv_hooks.wrap_dispatch(slot, disp, node, locale)) {  // the reference QueryInterface gave
        com_release(disp);
        v2p_domain(V2P_NO_OBJECT);
    }
}

void date_variant_to_vector(Word *slot, double date) {
    // A date whose day number leaves the 32-bit range (or no number at all) has no calendar date.
    if (!(date > -2147483648.0 && date < 2147483648.0)) v2p_domain(V2P_DATE);
    int32_t d = (int32_t)date;
    int32_t s = (int32_t)((date - d) * 86400 + 0.5);
    int32_t item[7] = {0, 0, 0, s / 3600, s % 3600 / 60, s % 60, 0};
    int64_t n = (int64_t)d + IDN_DAY1600_SHIFT - 1;
    if (n >= 0) {
        int year, month, day;
        day1600_to_date((int32_t)n, &year, &month, &day);
        item[0] = year, item[1] = month + 1, item[2] = day;
    }
    Word *z = ws_alloc_array(ET_INT32, 1, 7);
    memcpy(ws_array_data(z), item, sizeof item);
    *slot = ws_word(z);
}

void decimal_variant_to_dec(Word *slot, const DECIMAL *d) {
    decQuad r;
    vconv_decimal_value(d, &r);
    *slot = ws_word(vconv_dec_scalar(&r));
}

void vconv_decimal_value(const DECIMAL *d, decQuad *out) {
    decContext *set = dec_context();
    decQuad lo, hi, two32, r;
    dec_from_uint64(&lo, d->Lo64);
    dec_from_uint64(&hi, d->Hi32);
    dec_from_uint64(&two32, (uint64_t)1 << 32);
    decQuadMultiply(&hi, &hi, &two32, set);
    decQuadMultiply(&hi, &hi, &two32, set);  // Hi32 × 2^64: at most 29 digits, exact
    decQuadAdd(&r, &hi, &lo, set);
    if (d->scale) {
        decQuad s;
        decQuadFromInt32(&s, -(int32_t)d->scale);
        decQuadScaleB(&r, &r, &s, set);
    }
    if (d->sign && !decQuadIsZero(&r)) r.hi ^= DECQ_SIGN_BIT;
    *out = r;
}

Word vconv_setting(int k) {
    Word s = root_slot(RT_COM_OPTIONS);
    if (!ws_is_block(s)) return 0;
    Word v = ws_array_data(ws_ptr(s))[k - 1];
    return ws_is_block(v) ? v : 0;
}

Word *vconv_dec_scalar(const decQuad *d) {
    Word *z = ws_alloc_array(ET_DEC128, 0, 1);
    memcpy(ws_array_data(z), d, sizeof *d);
    return z;
}
