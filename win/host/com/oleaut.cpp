// The automation data layer. BSTRs and SAFEARRAYs live on the C heap with the published
// prefixes (a BSTR's byte length before its text; an array's element VARTYPE in the 4 bytes
// before its header, whose block starts 16 bytes earlier so the header stays aligned).
#include "host/com/oleaut.h"

#include <cstdlib>
#include <cstring>

#include "com/comobject.h"
#include "host/draw/syscolor.h"

static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, llVal) == 8);
static_assert(sizeof(DECIMAL) == 16 && offsetof(VARIANT, decVal) == 0 &&
              offsetof(DECIMAL, scale) == 2 && offsetof(DECIMAL, sign) == 3 &&
              offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo64) == 8);
static_assert(sizeof(CY) == 8);
static_assert(offsetof(SAFEARRAY, cDims) == 0 && offsetof(SAFEARRAY, fFeatures) == 2 &&
              offsetof(SAFEARRAY, cbElements) == 4 && offsetof(SAFEARRAY, cLocks) == 8 &&
              offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24 &&
              sizeof(SAFEARRAYBOUND) == 8);
static_assert(offsetof(EXCEPINFO, bstrSource) == 8 && offsetof(EXCEPINFO, dwHelpContext) == 32 &&
              offsetof(EXCEPINFO, pvReserved) == 40 && offsetof(EXCEPINFO, scode) == 56 &&
              sizeof(EXCEPINFO) == 64);
static_assert(offsetof(DISPPARAMS, rgdispidNamedArgs) == 8 && offsetof(DISPPARAMS, cArgs) == 16 &&
              offsetof(DISPPARAMS, cNamedArgs) == 20 && sizeof(DISPPARAMS) == 24);

// ---- BSTR

BSTR SysAllocStringLen(const char16_t *text, uint32_t len) {
    if (len > (UINT32_MAX - 8) / 2) return nullptr;
    uint32_t bytes = len * 2;
    uint8_t *block = (uint8_t *)malloc((size_t)bytes + 6);
    if (!block) return nullptr;
    memcpy(block, &bytes, 4);
    BSTR s = (BSTR)(block + 4);
    if (text) memcpy(s, text, bytes);
    else memset(s, 0, bytes);
    s[len] = 0;
    return s;
}

BSTR SysAllocString(const char16_t *text) {
    if (!text) return nullptr;
    uint32_t n = 0;
    while (text[n]) n++;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    if (text) free((uint8_t *)text - 4);
}

uint32_t SysStringByteLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    memcpy(&bytes, (uint8_t *)text - 4, 4);
    return bytes;
}

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }

// ---- SAFEARRAY

namespace {

const size_t OA_SA_PREFIX = 16;  // bytes before the header; the VARTYPE is its last four

// The element size of a VARTYPE an array can hold, with the feature bit of what it owns; 0 for
// one it cannot.
uint32_t oa_element_size(VARTYPE vt, uint16_t *features) {
    *features = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_BSTR: *features |= FADF_BSTR; return sizeof(BSTR);
    case VT_UNKNOWN: *features |= FADF_UNKNOWN; return sizeof(ComObject *);
    case VT_DISPATCH: *features |= FADF_DISPATCH; return sizeof(ComObject *);
    case VT_VARIANT: *features |= FADF_VARIANT; return sizeof(VARIANT);
    default: return 0;
    }
}

uint64_t oa_element_count(const SAFEARRAY *sa) {
    uint64_t n = 1;
    for (uint32_t d = 0; d < sa->cDims; d++) n *= sa->rgsabound[d].cElements;
    return n;
}

// The stored bound of dimension dim (1 = first), or null when out of range.
const SAFEARRAYBOUND *oa_bound(const SAFEARRAY *sa, uint32_t dim) {
    if (!sa || dim < 1 || dim > sa->cDims) return nullptr;
    return &sa->rgsabound[sa->cDims - dim];
}

}  // namespace

SAFEARRAY *SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND *bounds) {
    uint16_t features;
    uint32_t size = oa_element_size(vt, &features);
    if (!size || dims < 1 || dims > 0xFFFF || !bounds) return nullptr;
    uint64_t count = 1;
    for (uint32_t d = 0; d < dims; d++) {
        count *= bounds[d].cElements;
        if (count > ((uint64_t)1 << 40)) return nullptr;  // beyond any heap
    }
    size_t header = offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
    uint8_t *block = (uint8_t *)calloc(1, OA_SA_PREFIX + header);
    if (!block) return nullptr;
    SAFEARRAY *sa = (SAFEARRAY *)(block + OA_SA_PREFIX);
    uint32_t vt32 = vt;
    memcpy(block + OA_SA_PREFIX - 4, &vt32, 4);
    sa->cDims = (uint16_t)dims;
    sa->fFeatures = features;
    sa->cbElements = size;
    for (uint32_t d = 0; d < dims; d++) sa->rgsabound[dims - 1 - d] = bounds[d];
    if (count) {
        sa->pvData = calloc(count, size);  // zero: null BSTRs and interfaces, empty VARIANTs
        if (!sa->pvData) {
            free(block);
            return nullptr;
        }
    }
    return sa;
}

HResult SafeArrayDestroy(SAFEARRAY *sa) {
    if (!sa) return COM_S_OK;
    if (sa->cLocks) return DISP_E_ARRAYISLOCKED;
    uint64_t n = sa->pvData ? oa_element_count(sa) : 0;
    if (sa->fFeatures & FADF_BSTR) {
        BSTR *e = (BSTR *)sa->pvData;
        for (uint64_t i = 0; i < n; i++) SysFreeString(e[i]);
    } else if (sa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        ComObject **e = (ComObject **)sa->pvData;
        for (uint64_t i = 0; i < n; i++)
            if (e[i]) com_release(e[i]);
    } else if (sa->fFeatures & FADF_VARIANT) {
        VARIANT *e = (VARIANT *)sa->pvData;
        for (uint64_t i = 0; i < n; i++) VariantClear(&e[i]);
    }
    free(sa->pvData);
    free((uint8_t *)sa - OA_SA_PREFIX);
    return COM_S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY *sa) { return sa ? sa->cDims : 0; }

uint32_t SafeArrayGetElemsize(const SAFEARRAY *sa) { return sa ? sa->cbElements : 0; }

HResult SafeArrayGetVartype(const SAFEARRAY *sa, VARTYPE *vt) {
    if (!sa || !vt) return E_INVALIDARG;
    uint32_t vt32;
    memcpy(&vt32, (const uint8_t *)sa - 4, 4);
    *vt = (VARTYPE)vt32;
    return COM_S_OK;
}

HResult SafeArrayGetLBound(const SAFEARRAY *sa, uint32_t dim, int32_t *bound) {
    if (!sa || !bound) return E_INVALIDARG;
    const SAFEARRAYBOUND *b = oa_bound(sa, dim);
    if (!b) return DISP_E_BADINDEX;
    *bound = b->lLbound;
    return COM_S_OK;
}

HResult SafeArrayGetUBound(const SAFEARRAY *sa, uint32_t dim, int32_t *bound) {
    if (!sa || !bound) return E_INVALIDARG;
    const SAFEARRAYBOUND *b = oa_bound(sa, dim);
    if (!b) return DISP_E_BADINDEX;
    *bound = (int32_t)((int64_t)b->lLbound + b->cElements - 1);
    return COM_S_OK;
}

HResult SafeArrayLock(SAFEARRAY *sa) {
    if (!sa) return E_INVALIDARG;
    if (sa->cLocks == UINT32_MAX) return E_INVALIDARG;
    sa->cLocks++;
    return COM_S_OK;
}

HResult SafeArrayUnlock(SAFEARRAY *sa) {
    if (!sa || !sa->cLocks) return E_INVALIDARG;
    sa->cLocks--;
    return COM_S_OK;
}

HResult SafeArrayAccessData(SAFEARRAY *sa, void **data) {
    if (!sa || !data) return E_INVALIDARG;
    HResult hr = SafeArrayLock(sa);
    if (hr == COM_S_OK) *data = sa->pvData;
    return hr;
}

HResult SafeArrayUnaccessData(SAFEARRAY *sa) { return SafeArrayUnlock(sa); }

// ---- VARIANT

void VariantInit(VARIANT *v) { memset(v, 0, sizeof *v); }

HResult VariantClear(VARIANT *v) {
    if (!v) return E_INVALIDARG;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            HResult hr = SafeArrayDestroy(v->parray);
            if (hr != COM_S_OK) return hr;  // a locked array stays where it is
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
            com_release(v->punkVal);
        }
    }
    v->vt = VT_EMPTY;
    v->llVal = 0;
    return COM_S_OK;
}

HResult VariantCopy(VARIANT *dest, const VARIANT *src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return COM_S_OK;
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) return DISP_E_BADVARTYPE;
        if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
            com_add_ref(src->punkVal);
        }
    }
    HResult hr = VariantClear(dest);
    if (hr != COM_S_OK) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return COM_S_OK;
}

namespace {

// A number read from text: the runs of digits before and after the point, and the sign.
struct OaDigits {
    const char16_t *digits[2];
    uint32_t count[2];
    bool negative;
};

bool oa_is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads [blanks][sign]digits[.digits][blanks], at least one digit, to the BSTR's end.
bool oa_read_number(BSTR text, OaDigits *out) {
    uint32_t n = SysStringLen(text), i = 0;
    while (i < n && text[i] == u' ') i++;
    out->negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) out->negative = text[i++] == u'-';
    for (int part = 0; part < 2; part++) {
        out->digits[part] = text + i;
        out->count[part] = 0;
        while (i < n && oa_is_digit(text[i])) i++, out->count[part]++;
        if (part == 0 && i < n && text[i] == u'.') i++;
        else if (part == 0) {
            out->digits[1] = text + i;
            out->count[1] = 0;
            break;
        }
    }
    while (i < n && text[i] == u' ') i++;
    return i == n && out->count[0] + out->count[1] > 0;
}

// The number × 10^scale rounded half to even, or false when it exceeds limit.
bool oa_scaled(const OaDigits &d, uint32_t scale, unsigned __int128 limit, unsigned __int128 *out) {
    unsigned __int128 v = 0;
    uint32_t total = d.count[0] + scale;
    int next = 0;        // the first digit dropped
    bool sticky = false;  // any nonzero digit after it
    for (uint32_t k = 0; k < d.count[0] + d.count[1] || k < total; k++) {
        int digit = 0;
        if (k < d.count[0]) digit = d.digits[0][k] - u'0';
        else if (k - d.count[0] < d.count[1]) digit = d.digits[1][k - d.count[0]] - u'0';
        if (k < total) {
            v = v * 10 + (unsigned)digit;
            if (v > limit) return false;
        } else if (k == total) {
            next = digit;
        } else if (digit) {
            sticky = true;
        }
    }
    if (next > 5 || (next == 5 && (sticky || (v & 1)))) v++;
    if (v > limit) return false;
    *out = v;
    return true;
}

const unsigned __int128 OA_DECIMAL_MAX = ((unsigned __int128)1 << 96) - 1;

// The text as a DECIMAL: as many fraction digits as the 96 bits and the scale limit hold.
HResult oa_decimal_from_text(BSTR text, DECIMAL *out) {
    OaDigits d;
    if (!oa_read_number(text, &d)) return DISP_E_TYPEMISMATCH;
    uint32_t scale = d.count[1] < DECIMAL_MAX_SCALE ? d.count[1] : DECIMAL_MAX_SCALE;
    unsigned __int128 v;
    while (!oa_scaled(d, scale, OA_DECIMAL_MAX, &v)) {
        if (scale == 0) return DISP_E_OVERFLOW;
        scale--;
    }
    memset(out, 0, sizeof *out);
    out->scale = (uint8_t)scale;
    out->sign = d.negative && v ? DECIMAL_NEG : 0;
    out->Hi32 = (uint32_t)(v >> 64);
    out->Lo64 = (uint64_t)v;
    return COM_S_OK;
}

// The text as a currency count of ten-thousandths.
HResult oa_currency_from_text(BSTR text, CY *out) {
    OaDigits d;
    if (!oa_read_number(text, &d)) return DISP_E_TYPEMISMATCH;
    unsigned __int128 limit = d.negative ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
    unsigned __int128 v;
    if (!oa_scaled(d, 4, limit, &v)) return DISP_E_OVERFLOW;
    out->int64 = d.negative ? (int64_t)(0 - (uint64_t)v) : (int64_t)(uint64_t)v;
    return COM_S_OK;
}

}  // namespace

HResult VariantChangeType(VARIANT *dest, const VARIANT *src, uint16_t, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (src->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    VARIANT result;
    VariantInit(&result);
    HResult hr = DISP_E_TYPEMISMATCH;
    if (vt == VT_DECIMAL) hr = oa_decimal_from_text(src->bstrVal, &result.decVal);
    else if (vt == VT_CY) hr = oa_currency_from_text(src->bstrVal, &result.cyVal);
    if (hr != COM_S_OK) return hr;
    result.vt = vt;  // over the DECIMAL's reserved word
    if (dest == src) SysFreeString(dest->bstrVal);
    else if ((hr = VariantClear(dest)) != COM_S_OK) return hr;  // a locked array: left as it was
    *dest = result;
    return COM_S_OK;
}

// ---- colours

HResult OleTranslateColor(uint32_t colour, void *, uint32_t *rgb) {
    uint32_t kind = colour >> 24, index = colour & 0xFFFFFF;
    if (kind == 0) {
        if (rgb) *rgb = colour;
        return COM_S_OK;
    }
    if (kind != 0x80 || index >= (uint32_t)QW_SYS_COLORS) return E_INVALIDARG;
    if (rgb) *rgb = qw_get_sys_color((int32_t)index);
    return COM_S_OK;
}
