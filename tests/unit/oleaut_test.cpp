// The automation data layer: BSTR, SAFEARRAY, VARIANT, the two text conversions and colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "host/com/comruntime.h"
#include "host/com/olefont.h"
#include "host/com/olepicture.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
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

// ---- Font objects ----

namespace {

struct OleFontTest : ::testing::Test {
    ComObject *font = nullptr;
    void SetUp() override {
        FONTDESC d{sizeof(FONTDESC), u"Serif", CY{120000}, 700, 1, 1, 0, 0};
        ASSERT_EQ(OleCreateFontIndirect(&d, &IID_IFont, &font), COM_S_OK);
    }
    void TearDown() override {
        if (font) {
            EXPECT_EQ(com_release(font), 0u) << "every reference given back";
        }
    }
    template <class T> T get(int slot) {
        T v{};
        EXPECT_EQ(com_call<HResult>(font, slot, &v), COM_S_OK) << slot;
        return v;
    }
    VARIANT disp_get(ComObject *disp, int32_t dispid) {
        VARIANT r{};
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        ComGuid null_iid{};
        EXPECT_EQ(com_call<HResult>(disp, 6, dispid, &null_iid, 2048u, (uint16_t)2, &none, &r, (void *)nullptr,
                                    (uint32_t *)nullptr), COM_S_OK);
        return r;
    }
};

TEST_F(OleFontTest, TheDescriptionAndItsHandle) {
    BSTR name = get<BSTR>(IFONT_GET_NAME);
    EXPECT_EQ(std::u16string(name, SysStringLen(name)), u"Serif");
    SysFreeString(name);
    EXPECT_EQ(get<CY>(IFONT_GET_SIZE).int64, 120000);
    EXPECT_EQ(get<int32_t>(IFONT_GET_BOLD), 1);
    EXPECT_EQ(get<int32_t>(IFONT_GET_ITALIC), 1);
    EXPECT_EQ(get<int16_t>(IFONT_GET_WEIGHT), 700);
    QwGdiObj h = get<QwGdiObj>(IFONT_GET_HFONT);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(get<QwGdiObj>(IFONT_GET_HFONT), h) << "kept while the description stays";
    QwLogFont lf{};
    ASSERT_TRUE(qw_get_object_font(h, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -16) << "12 points on the screen";
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Serif");
    // A change makes a new handle of the new description.
    EXPECT_EQ(com_call<HResult>(font, IFONT_GET_BOLD + 1, (int32_t)0), COM_S_OK);
    QwGdiObj h2 = get<QwGdiObj>(IFONT_GET_HFONT);
    ASSERT_TRUE(qw_get_object_font(h2, sizeof lf, &lf));
    EXPECT_EQ(lf.lfWeight, 400);
    // Clone is equal until one of them changes.
    ComObject *copy = nullptr;
    ASSERT_EQ(com_call<HResult>(font, IFONT_CLONE, &copy), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(font, IFONT_IS_EQUAL, copy), COM_S_OK);
    com_call<HResult>(copy, IFONT_GET_ITALIC + 1, (int32_t)0);
    EXPECT_EQ(com_call<HResult>(font, IFONT_IS_EQUAL, copy), COM_S_FALSE);
    EXPECT_EQ(com_release(copy), 0u);
}

TEST_F(OleFontTest, BothFacesAreOneObject) {
    ComObject *disp = nullptr, *back = nullptr, *unknown = nullptr;
    ASSERT_EQ(com_query(font, &IID_IFontDisp, &disp), COM_S_OK);
    ASSERT_EQ(com_query(disp, &IID_IUnknown, &unknown), COM_S_OK);
    EXPECT_EQ(unknown, font) << "one identity";
    ASSERT_EQ(com_query(disp, &IID_IFont, &back), COM_S_OK);
    EXPECT_EQ(back, font);
    com_release(back);
    com_release(unknown);
    ComObject *none = nullptr;
    EXPECT_EQ(com_query(font, &IID_IClassFactory, &none), COM_E_NOINTERFACE);
    // The automation face: names to DISPIDs without case, properties by DISPID.
    const char16_t *names[] = {u"size"};
    int32_t id = 0;
    EXPECT_EQ(com_call<HResult>(disp, 5, (const ComGuid *)nullptr, names, 1u, 2048u, &id), COM_S_OK);
    EXPECT_EQ(id, DISPID_FONT_SIZE);
    const char16_t *bad[] = {u"Colour"};
    EXPECT_EQ(com_call<HResult>(disp, 5, (const ComGuid *)nullptr, bad, 1u, 2048u, &id), DISP_E_UNKNOWNNAME);
    VARIANT v = disp_get(disp, DISPID_FONT_NAME);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Serif");
    VariantClear(&v);
    EXPECT_EQ(disp_get(disp, DISPID_FONT_BOLD).boolVal, -1);
    VARIANT ten{};
    ten.vt = VT_I4;
    ten.lVal = 10;
    DISPPARAMS one{&ten, nullptr, 1, 0};
    ComGuid null_iid{};
    EXPECT_EQ(com_call<HResult>(disp, 6, DISPID_FONT_SIZE, &null_iid, 2048u, (uint16_t)4, &one, (VARIANT *)nullptr,
                                (void *)nullptr, (uint32_t *)nullptr), COM_S_OK);
    EXPECT_EQ(get<CY>(IFONT_GET_SIZE).int64, 100000) << "10 points";
    EXPECT_EQ(disp_get(disp, DISPID_FONT_SIZE).cyVal.int64, 100000);
    com_release(disp);
    FONTDESC wrong{sizeof(FONTDESC) - 8, u"x", CY{0}, 400, 1, 0, 0, 0};
    ComObject *out = nullptr;
    EXPECT_EQ(OleCreateFontIndirect(&wrong, &IID_IFont, &out), COM_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
}

}  // namespace

// ---- Picture objects ----

namespace {

TEST(OlePictureTest, ABitmapPictureItsSizeAndOwnership) {
    for (int own : {1, 0}) {
        QwGdiObj bitmap = qw_create_bitmap(96, 48, 1, 32, nullptr);
        ASSERT_NE(bitmap, 0u);
        PICTDESC d{};
        d.cbSizeofstruct = PICTDESC_BYTES;
        d.picType = (uint32_t)PICTYPE_BITMAP;
        d.bmp.hbitmap = bitmap;
        ComObject *pic = nullptr;
        ASSERT_EQ(OleCreatePictureIndirect(&d, &IID_IPicture, own, &pic), COM_S_OK);
        int16_t type = 0;
        int32_t w = 0, h = 0;
        uint32_t handle = 0;
        com_call<HResult>(pic, IPICTURE_GET_TYPE, &type);
        com_call<HResult>(pic, IPICTURE_GET_WIDTH, &w);
        com_call<HResult>(pic, IPICTURE_GET_HEIGHT, &h);
        com_call<HResult>(pic, IPICTURE_GET_HANDLE, &handle);
        EXPECT_EQ(type, PICTYPE_BITMAP);
        EXPECT_EQ(w, 2540) << "96 pixels are an inch";
        EXPECT_EQ(h, 1270);
        EXPECT_EQ(handle, bitmap);
        ComObject *disp = nullptr;
        ASSERT_EQ(com_query(pic, &IID_IPictureDisp, &disp), COM_S_OK);
        VARIANT v{};
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        ComGuid null_iid{};
        EXPECT_EQ(com_call<HResult>(disp, 6, DISPID_PICT_WIDTH, &null_iid, 2048u, (uint16_t)2, &none, &v,
                                    (void *)nullptr, (uint32_t *)nullptr), COM_S_OK);
        EXPECT_EQ(v.lVal, 2540);
        // Drawn into a DC of the screen's kind.
        QwHdc dc = qw_create_compatible_dc(0);
        QwGdiObj target = qw_create_bitmap(96, 48, 1, 32, nullptr);
        QwGdiObj old = qw_select_object(dc, target);
        EXPECT_EQ(com_call<HResult>(pic, IPICTURE_RENDER, dc, 0, 0, 96, 48, 0, 1270, 2540, -1270, (const void *)nullptr),
                  COM_S_OK);
        qw_select_object(dc, old);
        qw_delete_object(target);
        qw_delete_dc(dc);
        com_release(disp);
        EXPECT_EQ(com_release(pic), 0u);
        QwBitmap bm{};
        EXPECT_EQ(qw_get_object(bitmap, sizeof bm, &bm) != 0, own == 0) << "an owning picture deletes its bitmap";
        if (!own) qw_delete_object(bitmap);
    }
    PICTDESC wrong{};
    wrong.cbSizeofstruct = 20;
    ComObject *none = nullptr;
    EXPECT_EQ(OleCreatePictureIndirect(&wrong, &IID_IPicture, 0, &none), COM_E_INVALIDARG);
    wrong.cbSizeofstruct = PICTDESC_BYTES;
    wrong.picType = 9;
    EXPECT_EQ(OleCreatePictureIndirect(&wrong, &IID_IPicture, 0, &none), COM_E_INVALIDARG);
}

}  // namespace
