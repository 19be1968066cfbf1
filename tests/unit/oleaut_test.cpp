// The automation data layer: BSTR, SAFEARRAY, VARIANT, the two text conversions and colours.
#include <gtest/gtest.h>

#include <cstring>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "host/draw/syscolor.h"

namespace {

// A partner object that counts its releases.
struct OleautPartner {
    ComObject base;
    int releases;
};
uint32_t oleaut_partner_release(ComObject *self) {
    OleautPartner *p = (OleautPartner *)self;
    p->releases++;
    return (uint32_t)--p->base.count;
}
const ComFn OLEAUT_PARTNER_METHODS[] = {nullptr, nullptr, com_fn(oleaut_partner_release)};
OleautPartner oleaut_partner() {
    OleautPartner p;
    memset(&p, 0, sizeof p);
    p.base.vtable = OLEAUT_PARTNER_METHODS;
    p.base.count = 5;
    return p;
}

VARIANT oleaut_bstr_variant(const char16_t *text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

}  // namespace

TEST(Oleaut, BstrKeepsLengthPrefixNulAndEmbeddedNuls) {
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    uint32_t prefix;
    memcpy(&prefix, (uint8_t *)s - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR z = SysAllocStringLen(nullptr, 2);  // room only, zero-filled
    EXPECT_EQ(SysStringLen(z), 2u);
    EXPECT_EQ(z[0] | z[1] | z[2], 0);
    SysFreeString(z);
}

TEST(Oleaut, SafeArrayBoundsLayoutAndLocks) {
    SAFEARRAYBOUND b[2] = {{2, 1}, {3, 0}};
    SAFEARRAY *sa = SafeArrayCreate(VT_I4, 2, b);
    ASSERT_NE(sa, nullptr);
    int32_t lb, ub;
    EXPECT_EQ(SafeArrayGetDim(sa), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(sa), 4u);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(sa, &vt), COM_S_OK);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lb), COM_S_OK);
    EXPECT_EQ(SafeArrayGetUBound(sa, 1, &ub), COM_S_OK);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 2);
    EXPECT_EQ(SafeArrayGetLBound(sa, 2, &lb), COM_S_OK);
    EXPECT_EQ(SafeArrayGetUBound(sa, 2, &ub), COM_S_OK);
    EXPECT_EQ(lb, 0);
    EXPECT_EQ(ub, 2);
    EXPECT_EQ(SafeArrayGetLBound(sa, 3, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(sa, 0, &ub), DISP_E_BADINDEX);
    EXPECT_EQ(sa->rgsabound[0].cElements, 3u);  // last dimension first
    void *data;
    ASSERT_EQ(SafeArrayAccessData(sa, &data), COM_S_OK);
    EXPECT_EQ(sa->cLocks, 1u);
    int32_t *e = (int32_t *)data;
    for (int j = 0; j <= 2; j++)
        for (int i = 1; i <= 2; i++) e[((j - 0) * 2 * 4 + (i - 1) * 4) / 4] = 10 * i + j;
    EXPECT_EQ(e[0], 10);  // (1,0)
    EXPECT_EQ(e[1], 20);  // (2,0): dimension 1 fastest
    EXPECT_EQ(e[5], 22);  // (2,2)
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(sa), COM_S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(sa), E_INVALIDARG);  // not locked
    EXPECT_EQ(SafeArrayDestroy(sa), COM_S_OK);
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 2, b), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, b), nullptr);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &lb), E_INVALIDARG);
}

TEST(Oleaut, DestroyAndClearFreeWhatTheyOwn) {
    OleautPartner p = oleaut_partner(), q = oleaut_partner();
    SAFEARRAYBOUND b = {2, 0};
    SAFEARRAY *units = SafeArrayCreate(VT_UNKNOWN, 1, &b);
    SAFEARRAY *texts = SafeArrayCreate(VT_BSTR, 1, &b);
    SAFEARRAY *vars = SafeArrayCreate(VT_VARIANT, 1, &b);
    ASSERT_TRUE(units && texts && vars);
    ((ComObject **)units->pvData)[0] = &p.base;  // the other stays null
    ((BSTR *)texts->pvData)[1] = SysAllocString(u"x");  // freed: the sanitizer tree checks
    VARIANT *v = (VARIANT *)vars->pvData;
    v[0].vt = VT_DISPATCH;
    v[0].pdispVal = &q.base;
    v[1] = oleaut_bstr_variant(u"y");
    EXPECT_EQ(SafeArrayDestroy(units), COM_S_OK);
    EXPECT_EQ(SafeArrayDestroy(texts), COM_S_OK);
    EXPECT_EQ(SafeArrayDestroy(vars), COM_S_OK);
    EXPECT_EQ(p.releases, 1);
    EXPECT_EQ(q.releases, 1);

    VARIANT w;
    memset(&w, 0x55, sizeof w);
    VariantInit(&w);
    for (size_t i = 0; i < sizeof w; i++) EXPECT_EQ(((uint8_t *)&w)[i], 0);
    w.vt = VT_UNKNOWN;
    w.punkVal = &p.base;
    EXPECT_EQ(VariantClear(&w), COM_S_OK);
    EXPECT_EQ(w.vt, VT_EMPTY);
    EXPECT_EQ(p.releases, 2);
    w.vt = VT_BYREF | VT_UNKNOWN;  // a reference owns nothing
    ComObject *held = &p.base;
    w.byref = &held;
    EXPECT_EQ(VariantClear(&w), COM_S_OK);
    EXPECT_EQ(p.releases, 2);
    w.vt = VT_ARRAY | VT_I4;
    w.parray = SafeArrayCreate(VT_I4, 1, &b);
    void *data;
    SafeArrayAccessData(w.parray, &data);
    EXPECT_EQ(VariantClear(&w), DISP_E_ARRAYISLOCKED);  // kept, not leaked
    EXPECT_EQ(w.vt, VT_ARRAY | VT_I4);
    VARIANT text = oleaut_bstr_variant(u"1");
    EXPECT_EQ(VariantChangeType(&w, &text, 0, VT_CY), DISP_E_ARRAYISLOCKED);  // nothing lost
    EXPECT_EQ(w.vt, VT_ARRAY | VT_I4);
    VariantClear(&text);
    SafeArrayUnaccessData(w.parray);
    EXPECT_EQ(VariantClear(&w), COM_S_OK);
    w = oleaut_bstr_variant(u"z");
    EXPECT_EQ(VariantClear(&w), COM_S_OK);
}

TEST(Oleaut, TextToCurrencyAndDecimal) {
    struct Row {
        const char16_t *text;
        VARTYPE vt;
        HResult hr;
        int64_t cy;            // VT_CY
        uint32_t hi;           // VT_DECIMAL
        uint64_t lo;
        uint8_t scale, sign;
    } rows[] = {
        {u"1.5", VT_CY, COM_S_OK, 15000, 0, 0, 0, 0},
        {u"0.00025", VT_CY, COM_S_OK, 2, 0, 0, 0, 0},      // half to even
        {u"0.00035", VT_CY, COM_S_OK, 4, 0, 0, 0, 0},
        {u"0.000251", VT_CY, COM_S_OK, 3, 0, 0, 0, 0},
        {u" -2.5 ", VT_CY, COM_S_OK, -25000, 0, 0, 0, 0},
        {u"-922337203685477.5808", VT_CY, COM_S_OK, INT64_MIN, 0, 0, 0, 0},
        {u"922337203685477.5808", VT_CY, DISP_E_OVERFLOW, 0, 0, 0, 0, 0},
        {u"79228162514264337593543950335", VT_DECIMAL, COM_S_OK, 0, 0xFFFFFFFF, UINT64_MAX, 0, 0},
        {u"79228162514264337593543950336", VT_DECIMAL, DISP_E_OVERFLOW, 0, 0, 0, 0, 0},
        {u"-1.25", VT_DECIMAL, COM_S_OK, 0, 0, 125, 2, DECIMAL_NEG},
        {u"0.00000000000000000000000000015", VT_DECIMAL, COM_S_OK, 0, 0, 2, 28, 0},  // 1.5 → 2
        {u"7.9228162514264337593543950335", VT_DECIMAL, COM_S_OK, 0, 0xFFFFFFFF, UINT64_MAX, 28, 0},
        {u"abc", VT_DECIMAL, DISP_E_TYPEMISMATCH, 0, 0, 0, 0, 0},
        {u"1.2.3", VT_CY, DISP_E_TYPEMISMATCH, 0, 0, 0, 0, 0},
        {u".", VT_CY, DISP_E_TYPEMISMATCH, 0, 0, 0, 0, 0},
        {u"", VT_DECIMAL, DISP_E_TYPEMISMATCH, 0, 0, 0, 0, 0},
        {u"1", VT_I4, DISP_E_TYPEMISMATCH, 0, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        VARIANT src = oleaut_bstr_variant(r.text), dest;
        VariantInit(&dest);
        dest.vt = VT_I4;
        dest.lVal = 7;
        HResult hr = VariantChangeType(&dest, &src, 0, r.vt);
        EXPECT_EQ(hr, r.hr);
        if (hr != COM_S_OK) {
            EXPECT_EQ(dest.vt, VT_I4);
            EXPECT_EQ(dest.lVal, 7);
        } else if (r.vt == VT_CY) {
            EXPECT_EQ(dest.vt, VT_CY);
            EXPECT_EQ(dest.cyVal.int64, r.cy);
        } else {
            EXPECT_EQ(dest.vt, VT_DECIMAL);
            EXPECT_EQ(dest.decVal.Hi32, r.hi);
            EXPECT_EQ(dest.decVal.Lo64, r.lo);
            EXPECT_EQ(dest.decVal.scale, r.scale);
            EXPECT_EQ(dest.decVal.sign, r.sign);
        }
        VariantClear(&src);
    }
    VARIANT same = oleaut_bstr_variant(u"3");  // in place: the text is freed
    EXPECT_EQ(VariantChangeType(&same, &same, 0, VT_CY), COM_S_OK);
    EXPECT_EQ(same.cyVal.int64, 30000);
}

TEST(Oleaut, TranslateColour) {
    uint32_t rgb = 1;
    EXPECT_EQ(OleTranslateColor(0x00123456, nullptr, &rgb), COM_S_OK);
    EXPECT_EQ(rgb, 0x00123456u);
    EXPECT_EQ(OleTranslateColor(0x80000000u | COLOR_BTNFACE, nullptr, &rgb), COM_S_OK);
    EXPECT_EQ(rgb, qw_get_sys_color(COLOR_BTNFACE));
    EXPECT_EQ(OleTranslateColor(0x01000005, nullptr, &rgb), E_INVALIDARG);
    EXPECT_EQ(OleTranslateColor(0x80000000u | 200, nullptr, &rgb), E_INVALIDARG);
}
