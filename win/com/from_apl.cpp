// APL to VARIANT: the caller asks for a type and the value is made to fit it. AplToVariantTable
// has a row for each published type below 32 (VT_ARRAY requests take row VT_SAFEARRAY) and the
// program's own types after them, searched. Each converter builds its result in a VARIANT of
// its own (an array's items convert through this routine again), which becomes the scratch
// VARIANT only when the whole conversion has succeeded.
//
// Routines: AplToVariantTable (41 rows), apl_to_variant (by value or into the scratch VARIANT by
// reference), variant_clear_arg, bstr_from_array and bstr_from_items (source "ocxprops"),
// dec_to_decimal_variant and dec_to_currency (through the decimal's plain digits and
// VariantChangeType), date_vector_to_variant. An interface address given as a number is taken only
// through the live-address hook.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "com/comobject.h"
#include "com/idn.h"
#include "com/ocx/ocxprops.h"
#include "com/vconv.h"
#include "com/vtnames.h"
#include "decimal/decimal.h"
#include "err.h"
#include "gui/props/colours.h"
#include "gui/shadow.h"
#include "host/draw/gdihandles.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "sysfns/errtext.h"

VARIANT ConvScratchVariant;

namespace {

const char *const P2V_SOURCE = "p_to_v";
const int32_t P2V_YEAR_MAX = 5000000;  // later years' day numbers leave the 32-bit range
const char *const OCXPROPS_SOURCE = "ocxprops";
enum P2vLine : int32_t {
    P2V_UNKNOWN_TYPE = 1, P2V_UNSUPPORTED = 2, P2V_SINGLE = 3, P2V_RANGE = 4, P2V_NULL = 5,
    P2V_NUMBER = 6, P2V_CURRENCY = 7, P2V_DATE_RANK = 8, P2V_DATE_LENGTH = 9, P2V_DATE_RANGE = 10,
    P2V_LPSTR_TYPE = 11, P2V_LPSTR_RANK = 12, P2V_LPSTR_MEMORY = 13, P2V_DISPATCH = 14,
    P2V_NAME_RANK = 15, P2V_ADDRESS = 16, P2V_ENUM = 17, P2V_TEXT_MEMORY = 18, P2V_REFERENCE = 19,
    P2V_COLOR = 20, P2V_ARRAY = 21,
};
// The lines of the BSTR makers, which ActiveX property values share.
enum OcxpropsLine : int32_t {
    OCX_BSTR_COUNT = 334, OCX_BSTR_MEMORY = 349, OCX_BSTR_INT8 = 409, OCX_BSTR_INT16 = 421,
    OCX_BSTR_INT32 = 433, OCX_BSTR_TYPE = 439, OCX_BSTR_RANK = 451, OCX_BSTR_NESTED = 462,
};

[[noreturn]] void p2v_fail(uint32_t en, int32_t line) { err_raise(en, 0, 0, P2V_SOURCE, line); }

bool p2v_is_array(Word v) {
    if (!ws_is_block(v)) return false;
    int k = ws_kind(ws_ptr(v));
    return k == BK_SIMPLE || k == BK_NESTED;
}

// The value as a single item: a scalar, a one-item array or a reference; LENGTH ERROR else.
Word p2v_single(Word *slot) {
    Word v = *slot;
    if (!ws_is_block(v) || (p2v_is_array(v) && ws_array_count(ws_ptr(v)) != 1))
        p2v_fail(EN_LENGTH, P2V_SINGLE);
    return v;
}

// Item i of an array as a 32-bit integer: a character its code point, else pk_item_as_int.
int32_t p2v_item_int(Word v, int64_t i) {
    if (!p2v_is_array(v)) return 0;
    Word *a = ws_ptr(v);
    const uint8_t *data = (const uint8_t *)ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_CHARAV: case ET_CHAR8: return data[i];
    case ET_CHAR16: return ((const uint16_t *)data)[i];
    case ET_CHAR32: return (int32_t)((const uint32_t *)data)[i];
    default: return pk_item_as_int(a, i, 0);
    }
}

int32_t p2v_single_int(Word *slot) { return p2v_item_int(p2v_single(slot), 0); }

// The first item as decimal128: LENGTH ERROR for none, DOMAIN ERROR for one that is no number.
void p2v_first_dec(Word *slot, decQuad *d) {
    Word v = *slot;
    if (!p2v_is_array(v)) p2v_fail(EN_DOMAIN, P2V_NUMBER);
    if (ws_array_count(ws_ptr(v)) == 0) p2v_fail(EN_LENGTH, P2V_SINGLE);
    if (!vconv_item_dec(ws_ptr(v), 0, d)) p2v_fail(EN_DOMAIN, P2V_NUMBER);
}


bool p2v_is_whole(const decQuad *d) {
    if (!decQuadIsFinite(d)) return false;
    decQuad whole, cmp;
    decQuadToIntegralValue(&whole, d, dec_context(), DEC_ROUND_DOWN);
    decQuadCompare(&cmp, &whole, d, dec_context());
    return decQuadIsZero(&cmp);
}

// ⎕NULL (any value that stands for the null object).
bool p2v_is_null(Word v) {
    Word *space = ws_is_block(v) && !p2v_is_array(v) ? ns_space_of(v) : nullptr;
    return space && (space[NS_FLAGS] & NSF_NULL);
}

typedef void (*P2vFn)(Word *slot, VARIANT *r, const ParamNode *node);

void p2v_run(int row, Word *slot, VARIANT *r, const ParamNode *node);

void p2v_empty(Word *, VARIANT *r, const ParamNode *) { r->vt = VT_EMPTY; }

void p2v_null(Word *slot, VARIANT *r, const ParamNode *) {
    Word v = *slot;
    bool empty = p2v_is_array(v) && ws_rank(ws_ptr(v)) >= 1 && ws_array_count(ws_ptr(v)) == 0;
    if (!empty && !p2v_is_null(v)) p2v_fail(EN_DOMAIN, P2V_NULL);
    r->vt = VT_NULL;
}

void p2v_bool(Word *slot, VARIANT *r, const ParamNode *) {
    Word v = p2v_single(slot);
    int32_t b = p2v_is_array(v) ? pk_item_as_int(ws_ptr(v), 0, 0) : 0;
    if (b != 0 && b != 1) p2v_fail(EN_DOMAIN, P2V_RANGE);
    r->boolVal = b ? -1 : 0;
    r->vt = VT_BOOL;
}

// The integer types: a single item within the range, stored in the width of the result type.
template <VARTYPE OUT, int64_t LO, int64_t HI>
void p2v_ranged(Word *slot, VARIANT *r, const ParamNode *) {
    int64_t v = p2v_single_int(slot);
    if (v < LO || v > HI) p2v_fail(EN_DOMAIN, P2V_RANGE);
    r->llVal = 0;
    if (HI <= 255) r->bVal = (uint8_t)v;
    else if (HI <= 65535) r->uiVal = (uint16_t)v;
    else r->lVal = (int32_t)v;
    if (OUT) r->vt = OUT;
}
const int64_t P2V_I32_LO = INT32_MIN, P2V_I32_HI = INT32_MAX;

void p2v_i8(Word *slot, VARIANT *r, const ParamNode *) {
    decQuad d;
    p2v_first_dec(slot, &d);
    if (!vconv_dec_int64(&d, &r->llVal)) p2v_fail(EN_DOMAIN, P2V_RANGE);
}

double p2v_single_double(Word *slot) {
    Word v = p2v_single(slot);
    double x;
    if (!p2v_is_array(v) || !vconv_item_double(ws_ptr(v), 0, &x)) p2v_fail(EN_DOMAIN, P2V_NUMBER);
    return x;
}
void p2v_r8(Word *slot, VARIANT *r, const ParamNode *) { r->dblVal = p2v_single_double(slot); }
void p2v_r4(Word *slot, VARIANT *r, const ParamNode *) {
    double x = p2v_single_double(slot);
    r->llVal = 0;
    r->fltVal = (float)x;
}

void p2v_decimal(Word *slot, VARIANT *r, const ParamNode *) {
    decQuad d;
    p2v_first_dec(slot, &d);
    if (!dec_to_decimal_variant(&r->decVal, &d)) p2v_fail(EN_DOMAIN, P2V_RANGE);
    r->vt = VT_DECIMAL;
}

void p2v_currency(Word *slot, VARIANT *r, const ParamNode *) {
    Word v = *slot;
    if (!p2v_is_array(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_NUMERIC))
        p2v_fail(EN_DOMAIN, P2V_CURRENCY);
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    decQuad d[2];
    for (Word i = 0; i < n && i < 2; i++)
        if (!vconv_item_dec(a, i, &d[i])) p2v_fail(EN_DOMAIN, P2V_CURRENCY);
    if (n == 1) {
        if (!dec_to_currency(&r->cyVal, &d[0])) p2v_fail(EN_DOMAIN, P2V_CURRENCY);
        return;
    }
    int64_t hi, lo;
    if (n != 2 || !p2v_is_whole(&d[0]) || !p2v_is_whole(&d[1]) || !vconv_dec_int64(&d[0], &hi) ||
        !vconv_dec_int64(&d[1], &lo) || hi < INT32_MIN || hi > INT32_MAX || lo < 0 || lo > UINT32_MAX)
        p2v_fail(EN_DOMAIN, P2V_CURRENCY);
    r->cyVal.int64 = (int64_t)(((uint64_t)(uint32_t)hi << 32) | (uint64_t)lo);
}

void p2v_date(Word *slot, VARIANT *r, const ParamNode *) { r->date = date_vector_to_variant(*slot); }

void p2v_bstr(Word *slot, VARIANT *r, const ParamNode *) {
    r->bstrVal = bstr_from_array(*slot);
    if (r->vt == VT_ISTR) r->vt = VT_BSTR;
}

void p2v_lpstr(Word *slot, VARIANT *r, const ParamNode *) {
    Word v = *slot;
    if (!p2v_is_array(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) p2v_fail(EN_DOMAIN, P2V_LPSTR_TYPE);
    Word *a = ws_ptr(v);
    pk_squeeze(a);
    if (ws_elem_type(a) != ET_CHAR8 && ws_elem_type(a) != ET_CHARAV) p2v_fail(EN_DOMAIN, P2V_LPSTR_TYPE);
    if (ws_rank(a) > 1) p2v_fail(EN_RANK, P2V_LPSTR_RANK);
    Word n = ws_array_count(a);
    char *s = (char *)malloc((size_t)n + 1);
    if (!s) err_raise(EN_LIMIT, 0, ((uint64_t)ENOMEM << 32) | 1, P2V_SOURCE, P2V_LPSTR_MEMORY);
    memcpy(s, ws_array_data(a), (size_t)n);
    s[n] = 0;
    r->byref = s;
}

// The IDispatch a value stands for (the caller owns the reference), or null.
ComObject *p2v_dispatch_of(Word *slot) {
    Word v = *slot;
    if (!p2v_is_array(v)) {
        Word *space = ws_is_block(v) ? ns_space_of(v) : nullptr;
        if (!space) p2v_fail(EN_DOMAIN, P2V_REFERENCE);
        return vconv_hooks.space_dispatch(space);
    }
    Word *a = ws_ptr(v);
    if (ws_kind(a) == BK_NESTED) return nullptr;
    if (ws_is_char_type(ws_elem_type(a))) {
        if (ws_rank(a) > 1) p2v_fail(EN_RANK, P2V_NAME_RANK);
        Word index = gui_value_to_object(0, v);
        ComObject *disp = index ? vconv_hooks.object_dispatch(index) : nullptr;
        if (!disp) p2v_fail(EN_DOMAIN, P2V_DISPATCH);
        return disp;
    }
    p2v_single(slot);
    decQuad d;
    int64_t address;
    if (!vconv_item_dec(a, 0, &d) || !vconv_dec_int64(&d, &address)) p2v_fail(EN_DOMAIN, P2V_ADDRESS);
    if (address == 0) return nullptr;
    // A number is an interface address only when it is one this workspace handed out.
    ComObject *disp = address >= SMALL_CODE_LIMIT ? vconv_hooks.live_dispatch((uint64_t)address) : nullptr;
    if (!disp) p2v_fail(EN_DOMAIN, P2V_ADDRESS);
    return disp;
}

void p2v_dispatch(Word *slot, VARIANT *r, const ParamNode *) {
    r->pdispVal = p2v_dispatch_of(slot);
    r->vt = VT_DISPATCH;
}

// A picture: an IPictureDisp owning a copy of the picture of the Bitmap, Icon or Metafile the
// value names.
void p2v_picture(Word *slot, VARIANT *r, const ParamNode *) {
    PICTDESC desc;
    Word index = gui_value_to_object(0, *slot);
    if (!index || !pict_desc_of_object(index, &desc)) p2v_fail(EN_DOMAIN, P2V_UNSUPPORTED);
    ComObject *disp = nullptr;
    if (OleCreatePictureIndirect(&desc, &IID_IPictureDisp, 1, &disp) < 0) {
        // No object took the copies: they go here.
        if (desc.picType == (uint32_t)PICTYPE_ICON) qw_destroy_icon((QwGdiObj)desc.icon.hicon);
        else if (desc.picType == (uint32_t)PICTYPE_METAFILE) qw_delete_meta_file((QwGdiObj)desc.wmf.hmeta);
        else qw_delete_object((QwGdiObj)desc.bmp.hbitmap), qw_delete_object((QwGdiObj)desc.bmp.hpal);
        p2v_fail(EN_DOMAIN, P2V_UNSUPPORTED);
    }
    r->pdispVal = disp;
    r->vt = VT_DISPATCH;
}

// A font: an IFontDisp of the Font object or font description.
void p2v_font(Word *slot, VARIANT *r, const ParamNode *) {
    ComObject *disp = nullptr;
    font_disp_from_value(*slot, &disp);
    r->pdispVal = disp;
    r->vt = VT_DISPATCH;
}

void p2v_unknown(Word *slot, VARIANT *r, const ParamNode *) {
    ComObject *disp = p2v_dispatch_of(slot), *unk = nullptr;
    if (disp) {
        com_query(disp, &IID_IUnknown, &unk);
        com_release(disp);
    }
    r->punkVal = unk;
    r->vt = VT_UNKNOWN;
}

void p2v_color(Word *slot, VARIANT *r, const ParamNode *) {
    ResolvedColor rc;
    memset(&rc, 0, sizeof rc);
    rc.options = RC_DEFAULT_OK;
    gui_parse_color(*slot, &rc);
    r->llVal = 0;
    r->lVal = (int32_t)rc.colour;
    r->vt = VT_I4;
}

void p2v_domain(Word *, VARIANT *, const ParamNode *) { p2v_fail(EN_DOMAIN, P2V_UNSUPPORTED); }

void p2v_array(Word *slot, VARIANT *r, const ParamNode *node) {
    VARTYPE elem = r->vt;
    if (elem == VT_USERDEFINED) {
        int32_t t = node ? vconv_hooks.enum_vartype(node) : -1;
        if (t < 0) p2v_fail(EN_DOMAIN, P2V_ENUM);
        elem = (VARTYPE)t;
    }
    uint32_t en = 0;
    SAFEARRAY *sa = apl_to_sa(slot, &elem, &en);
    if (!sa) vconv_raise_again(en);
    r->parray = sa;
    VARTYPE made = elem == VT_BYTE ? (VARTYPE)VT_UI1 : elem == VT_ISTR ? (VARTYPE)VT_BSTR : elem;
    r->vt = (VARTYPE)(VT_ARRAY | made);
}

void p2v_userdefined(Word *slot, VARIANT *r, const ParamNode *node) {
    Word v = *slot;
    VARTYPE t = VT_R8;
    if (p2v_is_array(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v)))) {
        int32_t et = node ? vconv_hooks.enum_vartype(node) : -1;
        if (ws_rank(ws_ptr(v)) > 1 || et < 0 || !vconv_hooks.enum_member(node, slot))
            p2v_fail(EN_DOMAIN, P2V_ENUM);
        t = (VARTYPE)et;
    }
    r->vt = t;
    p2v_run(t, slot, r, node);
}

void p2v_variant(Word *slot, VARIANT *r, const ParamNode *) {
    Word v = *slot;
    if (!p2v_is_array(v)) {
        if (!ws_is_block(v) || !ns_space_of(v)) p2v_fail(EN_DOMAIN, P2V_REFERENCE);
        if (p2v_is_null(v)) {
            r->vt = VT_NULL;
            return;
        }
        r->pdispVal = p2v_dispatch_of(slot);
        r->vt = VT_DISPATCH;
        return;
    }
    Word *a = ws_ptr(v);
    int type = ws_elem_type(a);
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(type) && ws_rank(a) <= 1) {
        r->bstrVal = bstr_from_array(v);
        r->vt = VT_BSTR;
        return;
    }
    if (ws_kind(a) == BK_SIMPLE && ws_rank(a) == 0) {
        if (type == ET_DOUBLE) {
            r->dblVal = *(const double *)ws_array_data(a);
            r->vt = VT_R8;
        } else if (type == ET_DEC128) {
            r->vt = VT_DECIMAL;
            p2v_decimal(slot, r, nullptr);
        } else {
            r->lVal = p2v_item_int(v, 0);
            r->vt = VT_I4;
        }
        return;
    }
    r->vt = VT_CHOOSE;
    p2v_array(slot, r, nullptr);
}

struct AplToVariantRow {
    VARTYPE vartype;
    P2vFn convert;
};

const AplToVariantRow AplToVariantTable[41] = {
    {VT_EMPTY, p2v_empty},
    {VT_NULL, p2v_null},
    {VT_I2, p2v_ranged<0, -32768, 32767>},
    {VT_I4, p2v_ranged<0, P2V_I32_LO, P2V_I32_HI>},
    {VT_R4, p2v_r4},
    {VT_R8, p2v_r8},
    {VT_CY, p2v_currency},
    {VT_DATE, p2v_date},
    {VT_BSTR, p2v_bstr},
    {VT_DISPATCH, p2v_dispatch},
    {VT_ERROR, p2v_domain},
    {VT_BOOL, p2v_bool},
    {VT_VARIANT, p2v_variant},
    {VT_UNKNOWN, p2v_unknown},
    {VT_DECIMAL, p2v_decimal},
    {15, p2v_domain},
    {VT_I1, p2v_ranged<0, -128, 127>},
    {VT_UI1, p2v_ranged<0, 0, 255>},
    {VT_UI2, p2v_ranged<0, 0, 65535>},
    {VT_UI4, p2v_ranged<0, P2V_I32_LO, P2V_I32_HI>},
    {VT_I8, p2v_i8},
    {VT_UI8, p2v_domain},
    {VT_INT, p2v_ranged<0, P2V_I32_LO, P2V_I32_HI>},
    {VT_UINT, p2v_ranged<0, P2V_I32_LO, P2V_I32_HI>},
    {VT_VOID, p2v_domain},
    {VT_HRESULT, p2v_domain},
    {VT_PNTR, p2v_domain},
    {VT_SAFEARRAY, p2v_array},
    {VT_CARRAY, p2v_domain},
    {VT_USERDEFINED, p2v_userdefined},
    {VT_LPSTR, p2v_lpstr},
    {VT_LPWSTR, p2v_bstr},
    // The program's own types, searched.
    {VT_COORD, p2v_ranged<VT_I4, P2V_I32_LO, P2V_I32_HI>},
    {VT_COLOR, p2v_color},
    {VT_HANDLE, p2v_ranged<VT_I4, P2V_I32_LO, P2V_I32_HI>},
    {VT_PICTURE, p2v_picture},
    {VT_FONT, p2v_font},
    {VT_BYTE, p2v_ranged<VT_UI1, 0, 255>},
    {VT_STRUCTURE, p2v_domain},  // no converter: never a stale scratch value
    {VT_COCLASS, p2v_dispatch},
    {VT_ISTR, p2v_bstr},
};
const int P2V_DIRECT_ROWS = 32;

// The row of a requested base type, or −1.
int p2v_row_of(uint32_t base) {
    if (base < P2V_DIRECT_ROWS) return (int)base;
    for (int k = P2V_DIRECT_ROWS; k < 41; k++)
        if (AplToVariantTable[k].vartype == base) return k;
    return -1;
}

void p2v_run(int base, Word *slot, VARIANT *r, const ParamNode *node) {
    int row = p2v_row_of((uint32_t)base);
    if (row < 0) {
        vt_report_unconvertible(u"Cannot convert argument to type: ", (uint32_t)base);
        p2v_fail(EN_DOMAIN, P2V_UNKNOWN_TYPE);
    }
    AplToVariantTable[row].convert(slot, r, node);
}

// Plain digits of a finite decimal (no exponent), or 0 when it is too large for any VARIANT
// number; values below 10^−30 round to 0 at every scale a VARIANT has.
int p2v_dec_text(const decQuad *d, char16_t *out) {
    if (!decQuadIsFinite(d)) return 0;
    uint8_t bcd[DECQUAD_Pmax];
    int32_t e;
    bool negative = decQuadToBCD(d, &e, bcd) != 0;
    int first = 0;
    while (first < DECQUAD_Pmax - 1 && bcd[first] == 0) first++;
    int nd = DECQUAD_Pmax - first, k = 0;
    if (e > 30) return 0;
    if ((nd == 1 && bcd[first] == 0) || e + nd < -30) {
        out[0] = u'0', out[1] = 0;
        return 1;
    }
    if (negative) out[k++] = u'-';
    int point = nd + e;  // digits before the point
    if (point <= 0) {
        out[k++] = u'0', out[k++] = u'.';
        for (int z = 0; z < -point; z++) out[k++] = u'0';
    }
    for (int i = 0; i < nd; i++) {
        if (i == point && point > 0) out[k++] = u'.';
        out[k++] = (char16_t)(u'0' + bcd[first + i]);
    }
    for (int z = 0; z < e; z++) out[k++] = u'0';
    out[k] = 0;
    return 1;
}

// The decimal through its text into a VARIANT of type vt (VT_DECIMAL or VT_CY).
int p2v_dec_change(VARIANT *dest, const decQuad *d, VARTYPE vt) {
    char16_t text[96];
    if (!p2v_dec_text(d, text)) return 0;
    VARIANT src;
    VariantInit(&src);
    src.vt = VT_BSTR;
    src.bstrVal = SysAllocString(text);
    if (!src.bstrVal) p2v_fail(EN_LIMIT, P2V_TEXT_MEMORY);
    HResult hr = VariantChangeType(dest, &src, 0, vt);
    SysFreeString(src.bstrVal);
    return hr == COM_S_OK;
}

[[noreturn]] void p2v_bstr_fail(BSTR s, uint32_t en, int32_t line) {
    SysFreeString(s);
    err_raise(en, 0, 0, OCXPROPS_SOURCE, line);
}

}  // namespace

void apl_to_variant(Word *slot, VARIANT *v, const ParamNode *node, int) {
    VARTYPE requested = v->vt;
    VariantInit(v);
    v->vt = requested;
    VARIANT r;
    VariantInit(&r);
    uint32_t base = requested & VT_TYPEMASK;
    r.vt = (VARTYPE)base;
    p2v_run(requested & VT_ARRAY ? VT_SAFEARRAY : (int)base, slot, &r, node);
    ConvScratchVariant = r;
    VARTYPE flags = requested & (VT_BYREF | VT_ARRAY | VT_VECTOR);
    if (requested & VT_BYREF) {
        bool whole = r.vt == VT_DECIMAL;  // a DECIMAL fills the whole VARIANT
        v->byref = whole ? (void *)&ConvScratchVariant : (void *)&ConvScratchVariant.llVal;
        v->vt = (VARTYPE)(flags | r.vt);
    } else {
        *v = r;
        v->vt = (VARTYPE)(flags | r.vt);
    }
}

void variant_clear_arg(VARIANT *v, int free_lpstr) {
    bool byref = (v->vt & VT_BYREF) != 0;
    VARTYPE base = v->vt & VT_TYPEMASK;
    void *cell = byref ? v->byref : (void *)&v->llVal;
    if (!cell) return;
    if (v->vt & VT_ARRAY) {
        SAFEARRAY *sa = *(SAFEARRAY **)cell;
        if (sa) SafeArrayDestroy(sa);
    } else if (base == VT_BSTR || base == VT_LPWSTR) {
        SysFreeString(*(BSTR *)cell);
    } else if (base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_COCLASS) {
        ComObject *o = *(ComObject **)cell;
        if (o) com_release(o);
    } else if (base == VT_VARIANT && byref) {
        variant_clear_arg((VARIANT *)cell, free_lpstr);
    } else if (base == VT_LPSTR && free_lpstr) {
        free(*(char **)cell);
    }
}

BSTR bstr_from_array(Word value) {
    if (!ws_is_block(value)) err_raise(EN_DOMAIN, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_NESTED);
    if (!p2v_is_array(value)) {
        // A namespace reference is one item that is no character.
        err_raise(EN_DOMAIN, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_TYPE);
    }
    Word *a = ws_ptr(value);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_RANK);
    if (ws_kind(a) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_NESTED);
    if (!ws_is_char_type(ws_elem_type(a))) pk_squeeze(a);
    return bstr_from_items(ws_array_data(a), ws_elem_type(a), ws_array_count(a));
}

BSTR bstr_from_items(const void *data, int type, int64_t count) {
    if (count < 0 || count > (int64_t)UINT32_MAX) err_raise(EN_LIMIT, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_COUNT);
    if (type == ET_BOOL || type == ET_DOUBLE || type == ET_POINTER || type > ET_CHAR32)
        err_raise(EN_DOMAIN, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_TYPE);
    BSTR s = SysAllocStringLen(nullptr, (uint32_t)count);
    if (!s) err_raise(EN_LIMIT, 0, 0, OCXPROPS_SOURCE, OCX_BSTR_MEMORY);
    for (int64_t i = 0; i < count; i++) {
        int64_t c;
        switch (type) {
        case ET_CHARAV: case ET_CHAR8: c = ((const uint8_t *)data)[i]; break;
        case ET_CHAR16: c = ((const uint16_t *)data)[i]; break;
        case ET_CHAR32: c = ((const uint32_t *)data)[i] & 0xFFFF; break;
        case ET_INT8:
            c = ((const int8_t *)data)[i];
            if (c < 0) p2v_bstr_fail(s, EN_DOMAIN, OCX_BSTR_INT8);
            break;
        case ET_INT16:
            c = ((const int16_t *)data)[i];
            if (c < 0) p2v_bstr_fail(s, EN_DOMAIN, OCX_BSTR_INT16);
            break;
        default:  // ET_INT32
            c = ((const int32_t *)data)[i];
            if (c < 0 || c > 65535) p2v_bstr_fail(s, EN_DOMAIN, OCX_BSTR_INT32);
            break;
        }
        s[i] = (char16_t)c;
    }
    return s;
}

int dec_to_decimal_variant(DECIMAL *dest, const decQuad *d) {
    VARIANT r;
    VariantInit(&r);
    if (!p2v_dec_change(&r, d, VT_DECIMAL)) return 0;
    *dest = r.decVal;
    return 1;
}

int dec_to_currency(CY *dest, const decQuad *d) {
    VARIANT r;
    VariantInit(&r);
    if (!p2v_dec_change(&r, d, VT_CY)) return 0;
    *dest = r.cyVal;
    return 1;
}

double date_vector_to_variant(Word value) {
    if (!p2v_is_array(value) || ws_rank(ws_ptr(value)) != 1) p2v_fail(EN_RANK, P2V_DATE_RANK);
    if (ws_array_count(ws_ptr(value)) != 7) p2v_fail(EN_LENGTH, P2V_DATE_LENGTH);
    int32_t item[6];
    for (int k = 0; k < 6; k++) item[k] = p2v_item_int(value, k);
    const int32_t lo[6] = {INT32_MIN, 1, 1, 0, 0, 0}, hi[6] = {P2V_YEAR_MAX, 12, 31, 23, 59, 59};
    for (int k = 0; k < 6; k++)
        if (item[k] < lo[k] || item[k] > hi[k]) p2v_fail(EN_DOMAIN, P2V_DATE_RANGE);
    int32_t idn;
    if (!idn_from_date(&idn, item[0], item[1], item[2])) p2v_fail(EN_DOMAIN, P2V_DATE_RANGE);
    return (item[3] * 3600 + item[4] * 60 + item[5]) / 86400.0 + ((double)idn + 1);
}

bool vconv_item_int(Word *a, int64_t i, int64_t *out) {
    const uint8_t *p = (const uint8_t *)ws_array_data(a);
    switch (ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : ET_POINTER) {
    case ET_BOOL: *out = (p[i >> 3] >> (7 - (i & 7))) & 1; return true;
    case ET_INT8: *out = ((const int8_t *)p)[i]; return true;
    case ET_INT16: *out = ((const int16_t *)p)[i]; return true;
    case ET_INT32: *out = ((const int32_t *)p)[i]; return true;
    default: return false;
    }
}

bool vconv_item_dec(Word *a, int64_t i, decQuad *out) {
    int64_t n;
    if (vconv_item_int(a, i, &n)) {
        dec_from_int64(out, n);
        return true;
    }
    if (ws_kind(a) != BK_SIMPLE) return false;
    const uint8_t *p = (const uint8_t *)ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_INT64: dec_from_int64(out, ((const int64_t *)p)[i]); return true;
    case ET_DOUBLE: {
        double x = ((const double *)p)[i];
        if (!std::isfinite(x)) return false;
        dec_from_double(out, x);
        return true;
    }
    case ET_DEC128: memcpy(out, p + 16 * i, sizeof *out); return true;
    default: return false;
    }
}

bool vconv_item_double(Word *a, int64_t i, double *out) {
    int64_t n;
    if (vconv_item_int(a, i, &n)) {
        *out = (double)n;
        return true;
    }
    decQuad d;
    if (ws_kind(a) == BK_SIMPLE && ws_elem_type(a) == ET_DOUBLE) {
        *out = ((const double *)ws_array_data(a))[i];
        return true;
    }
    if (!vconv_item_dec(a, i, &d)) return false;  // int64 and decimal items
    *out = dec_to_double_unchecked(&d);
    return std::isfinite(*out);
}

void vconv_raise_again(uint32_t en) {
    if (err_last_record().number != en) err_raise(en, 0, 0, P2V_SOURCE, P2V_ARRAY);
    err_raise_again(en);
}

bool vconv_dec_int64(const decQuad *d, int64_t *out) {
    if (!decQuadIsFinite(d)) return false;
    decQuad whole;
    decQuadToIntegralValue(&whole, d, dec_context(), DEC_ROUND_DOWN);
    dec_take_status();
    int64_t v = dec_to_int64(&whole);
    if (dec_take_status()) return false;
    *out = v;
    return true;
}
