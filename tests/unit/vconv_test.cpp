// Values across COM: VARIANTs and SAFEARRAYs built with the automation data layer, converted to
// APL values and back, read as text (element type, shape, items) or checked in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "com/comobject.h"
#include "com/vconv.h"
#include "host/com/olefont.h"
#include "host/com/olepicture.h"
#include "host/draw/font.h"
#include "decimal/decimal.h"
#include "guitest.h"
#include "harness.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "statuscapture.h"
#include "testheap.h"

namespace {

struct Vconv : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

std::string vconv_utf8(const std::u32string &t) {
    std::string s;
    for (char32_t c : t) {
        if (c < 0x80) s += (char)c;
        else if (c < 0x800) s += (char)(0xC0 | c >> 6), s += (char)(0x80 | (c & 63));
        else if (c < 0x10000) s += (char)(0xE0 | c >> 12), s += (char)(0x80 | (c >> 6 & 63)), s += (char)(0x80 | (c & 63));
        else s += (char)(0xF0 | c >> 18), s += (char)(0x80 | (c >> 12 & 63)), s += (char)(0x80 | (c >> 6 & 63)), s += (char)(0x80 | (c & 63));
    }
    return s;
}

// An APL value as text: the element type, the shape in brackets, the items.
std::string vconv_show(Word v) {
    if (!ws_is_block(v)) return "code " + std::to_string(v);
    Word *a = ws_ptr(v);
    int kind = ws_kind(a);
    if (kind != BK_SIMPLE && kind != BK_NESTED) {
        Word *space = ns_space_of(v);
        return space && (space[NS_FLAGS] & NSF_NULL) ? "null" : "ref";
    }
    static const char *const tags[] = {"cav", "b", "i8", "i16", "i32", "f", "nest", "c8", "c16", "c32",
                                       "z", "q", "dec", "i64"};
    int type = ws_elem_type(a);
    std::string s = std::string(kind == BK_NESTED ? "nest" : tags[type]) + "[";
    for (int d = 0; d < ws_rank(a); d++) s += (d ? "," : "") + std::to_string(a[3 + d]);
    s += "]";
    Word n = ws_array_count(a);
    if (kind == BK_NESTED) {  // an empty one shows its prototype
        s += " (";
        for (Word i = 0; i < (n ? n : 1); i++) s += (i ? " " : "") + vconv_show(ws_array_data(a)[i]);
        return s + ")";
    }
    if (ws_is_char_type(type)) return s + " '" + vconv_utf8(testheap_text(a)) + "'";
    for (Word i = 0; i < n; i++) {
        s += " ";
        TestItem x = testheap_item(a, i);
        if (type == ET_DEC128) {
            char t[DECQUAD_String];
            decQuadToString((const decQuad *)x.b, t);
            s += t;
        } else if (type == ET_DOUBLE) {
            char t[32];
            double d;
            memcpy(&d, x.b, 8);
            snprintf(t, sizeof t, "%.17g", d);
            s += t;
        } else {
            s += ti_text(type, x);
        }
    }
    return s;
}

// The value of an APL expression (uncounted; the harness's name holds it).
Word vconv_eval(const std::u16string &expr) {
    harness_run({u"vconv_x←" + expr});
    return harness_value(u"vconv_x");
}

// Runs body as inside the main loop (the conversions' own guards catch and raise again),
// catching the error that leaves it.
template <class Body> AplErr vconv_catch(Body body) {
    int saved = err_main_started;
    err_main_started = 1;
    uint32_t en = err_guarded(body);
    err_main_started = saved;
    AplErr e;
    if (en) {
        const ErrRecord &last = err_last_record();
        e.raised = true, e.number = en, e.source = last.source, e.line = last.line;
    }
    return e;
}

std::string vconv_error(const AplErr &e) { return "error " + std::to_string(e.number); }

// variant_to_apl of v, shown, or "error N".
std::string vconv_read(const VARIANT &v) {
    Held r;
    AplErr e = vconv_catch([&] { variant_to_apl(r.slot(), &v, nullptr, LOCALE_SYSTEM_DEFAULT, 0, 0); });
    return e.raised ? vconv_error(e) : vconv_show(*r.slot());
}

VARIANT vconv_variant(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// apl_to_variant of an expression's value into *out with the requested type; "" or "error N".
std::string vconv_write(const std::u16string &expr, VARTYPE vt, VARIANT *out) {
    Held x(ws_ptr(ws_counted(vconv_eval(expr))));
    *out = vconv_variant(vt);
    AplErr e = vconv_catch([&] { apl_to_variant(x.slot(), out, nullptr, 0); });
    return e.raised ? vconv_error(e) : "";
}

// A partner object that counts its references and may answer for IDispatch.
struct VconvPartner {
    ComObject base;
    int releases;
    bool dispatch;
};
HResult vconv_partner_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    VconvPartner *p = (VconvPartner *)self;
    if (com_guid_equal(*iid, IID_IUnknown) || (p->dispatch && com_guid_equal(*iid, IID_IDispatch))) {
        p->base.count++;
        *out = self;
        return COM_S_OK;
    }
    *out = nullptr;
    return COM_E_NOINTERFACE;
}
uint32_t vconv_partner_add_ref(ComObject *self) { return (uint32_t)++self->count; }
uint32_t vconv_partner_release(ComObject *self) {
    ((VconvPartner *)self)->releases++;
    return (uint32_t)--self->count;
}
const ComFn VCONV_PARTNER_METHODS[] = {com_fn(vconv_partner_query), com_fn(vconv_partner_add_ref),
                                       com_fn(vconv_partner_release)};
VconvPartner vconv_partner(bool dispatch) {
    VconvPartner p;
    memset(&p, 0, sizeof p);
    p.base.vtable = VCONV_PARTNER_METHODS;
    p.base.count = 1;
    p.dispatch = dispatch;
    return p;
}

// A SAFEARRAY of the element type and bounds (dimension order) with its elements set by fill
// in memory order.
template <class T, class Fill>
SAFEARRAY *vconv_sa(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds, Fill fill) {
    SAFEARRAY *sa = SafeArrayCreate(vt, (uint32_t)bounds.size(), bounds.begin());
    uint64_t n = 1;
    for (const SAFEARRAYBOUND &b : bounds) n *= b.cElements;
    T *e = (T *)sa->pvData;
    for (uint64_t i = 0; i < n; i++) fill(&e[i], i);
    return sa;
}

// sa_to_apl shown, or "error N".
std::string vconv_read_sa(SAFEARRAY *sa, VARTYPE vt) {
    Held r;
    AplErr e = vconv_catch([&] { sa_to_apl(r.slot(), sa, vt, 0); });
    return e.raised ? vconv_error(e) : vconv_show(*r.slot());
}

// ---- VARIANT to APL

TEST_F(Vconv, VariantToAplByType) {
    struct Case {
        VARTYPE vt;
        int64_t bits;  // the value's 8 bytes
        const char *shown;
    } cases[] = {
        {VT_NULL, 0, "null"},
        {VT_BOOL, 1, "b[] 1"},  // not VARIANT_TRUE, still true
        {VT_BOOL, 0, "b[] 0"},
        {VT_UI2, 65535, "i8[] -1"},  // read signed
        {VT_I1, 0xFF, "i16[] 255"},  // read unsigned
        {VT_I2, 0x8000, "i16[] -32768"},
        {VT_UI4, 0xFFFFFFFF, "i8[] -1"},
        {VT_I8, (1ll << 53) + 1, "dec[] 9007199254740993"},
        {VT_I8, INT64_MIN, "dec[] -9223372036854775808"},
        {VT_CY, 12345, "dec[] 1.2345"},
        {VT_COLOR, 255, "i32[3] 255 0 0"},
        {VT_COLOR, 0x80000005, "i32[3] 5 0 0"},  // a system colour: its low three bytes
        {VT_HANDLE, 7, "i8[] 7"},
        {VT_DISPATCH, 0, "b[] 0"},
        {VT_UNKNOWN, 0, "b[] 0"},
        {VT_FONT, 0, "i8[0]"},  // no font: the empty numeric vector
        {VT_UI8, 5, "error 11"},
        {VT_PICTURE, 0, "error 11"},
        {VT_ERROR, 0, "error 11"},
    };
    for (const Case &c : cases) {
        VARIANT v = vconv_variant(c.vt);
        v.llVal = c.bits;
        EXPECT_EQ(vconv_read(v), c.shown) << c.vt;
    }
    double reals[][2] = {{1.5, 0}, {NAN, 1}, {INFINITY, 1}};
    for (auto &r : reals) {
        VARIANT v = vconv_variant(VT_R8);
        v.dblVal = r[0];
        EXPECT_EQ(vconv_read(v), r[1] ? "error 11" : "f[] 1.5");
        v = vconv_variant(VT_R4);
        v.fltVal = (float)r[0];
        EXPECT_EQ(vconv_read(v), r[1] ? "error 11" : "f[] 1.5");
    }
    VARIANT d = vconv_variant(VT_DECIMAL);
    d.decVal.scale = 2, d.decVal.sign = DECIMAL_NEG, d.decVal.Lo64 = 12345;
    d.vt = VT_DECIMAL;
    EXPECT_EQ(vconv_read(d), "dec[] -123.45");
    d.decVal.scale = 0, d.decVal.sign = 0, d.decVal.Hi32 = 0xFFFFFFFF, d.decVal.Lo64 = UINT64_MAX;
    EXPECT_EQ(vconv_read(d), "dec[] 79228162514264337593543950335");  // 2^96 − 1, every digit
}

TEST_F(Vconv, EmptyAndUnconvertibleFollowTheSettings) {
    VARIANT empty = vconv_variant(VT_EMPTY), ui8 = vconv_variant(VT_UI8);
    EXPECT_EQ(vconv_read(empty), "null");
    EXPECT_EQ(vconv_read(ui8), "error 11");
    harness_run({u"0(2041⌶)1", u"¯1(2041⌶)2"});
    EXPECT_EQ(vconv_read(empty), "b[] 0");
    EXPECT_EQ(vconv_read(ui8), "i8[] -1");
    // The unconvertible kinds only: an unknown type stays an error.
    status_capture_begin();
    EXPECT_EQ(vconv_read(vconv_variant(VT_RECORD)), "error 11");
    EXPECT_EQ(status_capture_end(), "Cannot convert argument of type: VT_UNSUPPORTED\n");
}

TEST_F(Vconv, DatesAsSevenItems) {
    struct Case {
        double date;
        const char *shown;
    } cases[] = {
        {0, "i32[7] 1899 12 30 0 0 0 0"},
        {36526.5, "i32[7] 2000 1 1 12 0 0 0"},
        {61, "i32[7] 1900 3 1 0 0 0 0"},
        {0.999999, "i32[7] 1899 12 30 24 0 0 0"},  // no roll-over into the next day
        {-1.25, "i32[7] 1899 12 29 -5 -59 -59 0"},
        {-109511, "i32[7] 1600 3 1 0 0 0 0"},
        {-109512, "i32[7] 0 0 0 0 0 0 0"},  // before 1 March 1600
        {NAN, "error 11"},
        {1e12, "error 11"},
    };
    for (const Case &c : cases) {
        VARIANT v = vconv_variant(VT_DATE);
        v.date = c.date;
        EXPECT_EQ(vconv_read(v), c.shown) << c.date;
    }
}

TEST_F(Vconv, TextsAndByReference) {
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
    using namespace std::string_literals;
    struct Case {
        VARTYPE vt;
        BSTR text;
        std::string shown;
    } cases[] = {
        {VT_BSTR, SysAllocString(u"x"), "c16[1] 'x'"},
        {VT_BSTR, SysAllocString(u""), "c8[0] ''"},
        {VT_BSTR, nullptr, "c8[0] ''"},
        {VT_BSTR, SysAllocString(pair), "c32[2] 'a\xF0\x9F\x98\x80'"},
        {VT_BSTR, SysAllocStringLen(u"a\0b", 3), "c16[3] 'a\0b'"s},
        {VT_LPWSTR, SysAllocStringLen(u"a\0b", 3), "c16[1] 'a'"},
        {VT_ISTR, SysAllocString(u"a"), "i32[1] 97"},
        {VT_ISTR, SysAllocString(pair), "i32[3] 97 55357 56832"},
    };
    for (Case &c : cases) {
        VARIANT v = vconv_variant(c.vt);
        v.bstrVal = c.text;
        EXPECT_EQ(vconv_read(v), c.shown);
        SysFreeString(c.text);
    }
    VARIANT lp = vconv_variant(VT_LPSTR);
    lp.byref = (void *)"h\xE9";
    EXPECT_EQ(vconv_read(lp), "c8[2] 'h\xC3\xA9'");
    int32_t cell = 70000;
    VARIANT byref = vconv_variant(VT_BYREF | VT_I4);
    byref.byref = &cell;
    EXPECT_EQ(vconv_read(byref), "i32[] 70000");
    VARIANT inner = vconv_variant(VT_BYREF | VT_I4);
    inner.byref = &cell;
    VARIANT outer = vconv_variant(VT_BYREF | VT_VARIANT);
    outer.pvarVal = &inner;
    EXPECT_EQ(vconv_read(outer), "i32[] 70000");
    outer.pvarVal = nullptr;
    EXPECT_EQ(vconv_read(outer), "error 11");
    outer.pvarVal = &outer;  // a malformed chain ends in an error, not a crash
    EXPECT_EQ(vconv_read(outer), "error 11");
}

// An interface that no object can be made for: DOMAIN ERROR, and the references are as they
// were (the VARIANT keeps its own); one without IDispatch gives 0.
TEST_F(Vconv, InterfacesWithoutObjects) {
    VconvPartner disp = vconv_partner(true), plain = vconv_partner(false);
    VARIANT v = vconv_variant(VT_DISPATCH);
    v.pdispVal = &disp.base;
    EXPECT_EQ(vconv_read(v), "error 11");
    EXPECT_EQ(disp.base.count, 1);
    v.vt = VT_UNKNOWN;
    EXPECT_EQ(vconv_read(v), "error 11");
    EXPECT_EQ(disp.base.count, 1);
    v.punkVal = &plain.base;
    EXPECT_EQ(vconv_read(v), "b[] 0");
    EXPECT_EQ(plain.base.count, 1);
}

// The currency, IUnknown and coclass rows: by value and by reference alike; a coclass is read
// as IDispatch is; a null reference is DOMAIN ERROR.
TEST_F(Vconv, CurrencyUnknownAndCoclassRows) {
    for (int64_t cy : {(int64_t)12345, (int64_t)-1, (int64_t)0, INT64_MAX, INT64_MIN}) {
        VARIANT v = vconv_variant(VT_CY);
        v.llVal = cy;
        VARIANT r = vconv_variant(VT_BYREF | VT_CY);
        r.byref = &cy;
        EXPECT_EQ(vconv_read(r), vconv_read(v)) << cy;
    }
    VARIANT cy0 = vconv_variant(VT_CY);
    EXPECT_EQ(vconv_read(cy0), "dec[] 0.0000");
    VconvPartner disp = vconv_partner(true), plain = vconv_partner(false);
    ComObject *none = nullptr, *unknown = &plain.base;
    struct Case {
        VARTYPE vt;
        void *value;
        const char *shown;
    } cases[] = {
        {VT_BYREF | VT_CY, nullptr, "error 11"},
        {VT_BYREF | VT_UNKNOWN, nullptr, "error 11"},
        {VT_BYREF | VT_UNKNOWN, &none, "b[] 0"},
        {VT_BYREF | VT_UNKNOWN, &unknown, "b[] 0"},  // no IDispatch
        {VT_COCLASS, nullptr, "b[] 0"},
        {VT_COCLASS, &disp.base, "error 11"},  // as VT_DISPATCH: no object can be made here
    };
    for (const Case &c : cases) {
        VARIANT v = vconv_variant(c.vt);
        v.byref = c.value;
        EXPECT_EQ(vconv_read(v), c.shown) << c.vt;
        if (c.vt == VT_COCLASS) {
            VARIANT d = vconv_variant(VT_DISPATCH);
            d.byref = c.value;
            EXPECT_EQ(vconv_read(d), vconv_read(v));
        }
    }
    EXPECT_EQ(disp.base.count, 1);
    EXPECT_EQ(plain.base.count, 1);
}

// ---- APL to VARIANT

TEST_F(Vconv, AplToVariantNumbers) {
    struct Case {
        const char16_t *expr;
        VARTYPE vt;
        const char *result;  // "" for success
        VARTYPE got;
        int64_t bits;
    } cases[] = {
        {u"32767", VT_I2, "", VT_I2, 32767},
        {u"32768", VT_I2, "error 11", 0, 0},
        {u"3.7", VT_I2, "", VT_I2, 3},
        {u"'A'", VT_UI1, "", VT_UI1, 65},
        {u"¯1", VT_UI1, "error 11", 0, 0},
        {u"¯128", VT_I1, "", VT_I1, 0x80},
        {u"65535", VT_UI2, "", VT_UI2, 65535},
        {u"2", VT_BOOL, "error 11", 0, 0},
        {u"1 1⍴1", VT_BOOL, "", VT_BOOL, 0xFFFF},
        {u"1 2", VT_I4, "error 5", 0, 0},
        {u"⍬", VT_I4, "error 5", 0, 0},
        {u"10", VT_COORD, "", VT_I4, 10},
        {u"200", VT_BYTE, "", VT_UI1, 200},
        {u"255 0 0", VT_COLOR, "", VT_I4, 255},
        {u"2*40", VT_I8, "", VT_I8, 1ll << 40},
        {u"⍬", VT_I8, "error 5", 0, 0},
        {u"'a'", VT_I8, "error 11", 0, 0},
        {u"1.5", VT_CY, "", VT_CY, 15000},
        {u"0 16", VT_CY, "", VT_CY, 16},
        {u"¯1 4294967295", VT_CY, "", VT_CY, -1},
        {u"1 2 3", VT_CY, "error 11", 0, 0},
        {u"'ab'", VT_CY, "error 11", 0, 0},
        {u"1E20", VT_CY, "error 11", 0, 0},
        {u"⍬", VT_NULL, "", VT_NULL, 0},
        {u"0", VT_NULL, "error 11", 0, 0},
        {u"⎕NULL", VT_NULL, "", VT_NULL, 0},
        {u"'x'", VT_EMPTY, "", VT_EMPTY, 0},
        {u"0", VT_UI8, "error 11", 0, 0},
        {u"0", VT_STRUCTURE, "error 11", 0, 0},
        {u"0", VT_PICTURE, "error 11", 0, 0},
        {u"0", VT_DISPATCH, "", VT_DISPATCH, 0},
        {u"511", VT_DISPATCH, "error 11", 0, 0},
        {u"123456789", VT_DISPATCH, "error 11", 0, 0},  // never an address taken on trust
        {u"'nosuch'", VT_DISPATCH, "error 11", 0, 0},  // no GUI object of that name
        {u"2 2⍴'ab'", VT_DISPATCH, "error 4", 0, 0},
        {u"⊂1 2", VT_UNKNOWN, "", VT_UNKNOWN, 0},
        {u"2000 1 1 12 0 0 0", VT_DATE, "", VT_DATE, 0},
        {u"2000 1 1 12 0 0", VT_DATE, "error 5", 0, 0},
        {u"1 7⍴2000 1 1 12 0 0 0", VT_DATE, "error 4", 0, 0},
        {u"1500 1 1 0 0 0 0", VT_DATE, "error 11", 0, 0},
        {u"2000 13 1 0 0 0 0", VT_DATE, "error 11", 0, 0},
        {u"2000 1 1 24 0 0 0", VT_DATE, "error 11", 0, 0},
    };
    for (const Case &c : cases) {
        VARIANT v;
        std::string r = vconv_write(c.expr, c.vt, &v);
        EXPECT_EQ(r, c.result) << std::u16string(c.expr).size() << " " << c.vt;
        if (!r.empty()) continue;
        EXPECT_EQ(v.vt, c.got) << c.vt;
        if (c.vt != VT_DATE) {
            int64_t mask = c.vt == VT_I2 || c.vt == VT_UI2 || c.vt == VT_BOOL ? 0xFFFF
                           : c.vt == VT_UI1 || c.vt == VT_I1 || c.vt == VT_BYTE ? 0xFF
                           : c.vt == VT_I8 || c.vt == VT_CY ? -1 : 0xFFFFFFFF;
            EXPECT_EQ(v.llVal & mask, c.bits & mask) << c.vt;
        }
    }
    VARIANT v;
    EXPECT_EQ(vconv_write(u"2000 1 1 12 0 0 0", VT_DATE, &v), "");
    EXPECT_EQ(v.date, 36526.5);
    EXPECT_EQ(vconv_write(u"2000 2 30 0 0 0 0", VT_DATE, &v), "");  // 1 March 2000
    EXPECT_EQ(v.date, 36586);
    // Decimals through their plain digits, whatever their exponent.
    struct Dec {
        const char16_t *expr;
        uint8_t scale, sign;
        uint64_t lo;
    } decs[] = {
        {u"¯123.45", 2, DECIMAL_NEG, 12345},
        {u"1E3", 0, 0, 1000},
        {u"1E¯10", 10, 0, 1},
        {u"0", 0, 0, 0},
    };
    for (const Dec &d : decs) {
        ASSERT_EQ(vconv_write(d.expr, VT_DECIMAL, &v), "");
        EXPECT_EQ(v.vt, VT_DECIMAL);
        EXPECT_EQ(v.decVal.scale, d.scale);
        EXPECT_EQ(v.decVal.sign, d.sign);
        EXPECT_EQ(v.decVal.Lo64, d.lo);
    }
    EXPECT_EQ(vconv_write(u"1E30", VT_DECIMAL, &v), "error 11");
    ASSERT_EQ(vconv_write(u"1E3", VT_CY, &v), "");
    EXPECT_EQ(v.cyVal.int64, 10000000);
}

// Fonts: a font description or a Font object becomes an IFontDisp of that font; an IFontDisp
// comes back as the description of the font it makes.
TEST_F(Vconv, FontsBothWays) {
    bool was_test = font_test_source();
    font_set_test_source(true);
    VARIANT v;
    ASSERT_EQ(vconv_write(u"'Serif' 12 0 1 0 700", VT_FONT, &v), "");
    ASSERT_EQ(v.vt, VT_DISPATCH);
    ComObject *ifont = nullptr;
    ASSERT_EQ(com_query(v.pdispVal, &IID_IFont, &ifont), COM_S_OK);
    CY size{};
    int16_t weight = 0;
    int32_t italic = 0;
    com_call<HResult>(ifont, IFONT_GET_SIZE, &size);
    com_call<HResult>(ifont, IFONT_GET_WEIGHT, &weight);
    com_call<HResult>(ifont, IFONT_GET_ITALIC, &italic);
    EXPECT_EQ(size.int64, 120000);
    EXPECT_EQ(weight, 700);
    EXPECT_EQ(italic, 1);
    com_release(ifont);
    VARIANT back = v;
    back.vt = VT_FONT;
    // The test font's face; 12 points are 16 pixels of character height, a cell of 20.
    EXPECT_EQ(vconv_read(back), "nest[8] (c16[11] 'Quorva Test' i8[] 20 b[] 0 b[] 1 b[] 0 i16[] 700 b[] 0 b[] 1)");
    VariantClear(&v);
    EXPECT_EQ(vconv_write(u"1 2 3", VT_FONT, &v), "error 11") << "no font description";
    font_set_test_source(was_test);
}
TEST(VconvFonts, AFontObjectGivesItsFont) {
    guitest_begin();
    guitest_run({u"'FNT'⎕WC'Font' 'Mono' 20"});
    VARIANT v;
    ASSERT_EQ(vconv_write(u"FNT", VT_FONT, &v), "");
    ComObject *ifont = nullptr;
    ASSERT_EQ(com_query(v.pdispVal, &IID_IFont, &ifont), COM_S_OK);
    CY size{};
    BSTR name = nullptr;
    com_call<HResult>(ifont, IFONT_GET_SIZE, &size);
    com_call<HResult>(ifont, IFONT_GET_NAME, &name);
    EXPECT_EQ(size.int64, 200000) << "the Font object's size";
    EXPECT_EQ(std::u16string(name), u"Quorva Test") << "the face the Font object holds (the test font's)";
    SysFreeString(name);
    com_release(ifont);
    VariantClear(&v);
    guitest_end();
}
// A Bitmap, Icon or Metafile becomes an IPictureDisp owning a copy of its picture; anything
// else is DOMAIN ERROR.
TEST(VconvFonts, PicturesOfBitmapsAndIcons) {
    guitest_begin();
    guitest_run({u"'BM'⎕WC'Bitmap'('CBits'(2 3⍴255))", u"'IC'⎕WC'Icon'('Bits'(32 32⍴1))('CMap'(2 3⍴0 0 0 255 255 255))",
                 u"'FNT'⎕WC'Font' 'Mono' 20"});
    struct Case {
        const char16_t *name;
        int16_t type;
        int32_t width;
    } cases[] = {{u"BM", PICTYPE_BITMAP, 79}, {u"IC", PICTYPE_ICON, 847}};
    for (const Case &c : cases) {
        VARIANT v;
        ASSERT_EQ(vconv_write(c.name, VT_PICTURE, &v), "") << std::u16string(c.name).size();
        ASSERT_EQ(v.vt, VT_DISPATCH);
        ComObject *pic = nullptr;
        ASSERT_EQ(com_query(v.pdispVal, &IID_IPicture, &pic), COM_S_OK);
        int16_t type = 0;
        int32_t w = 0;
        com_call<HResult>(pic, IPICTURE_GET_TYPE, &type);
        com_call<HResult>(pic, IPICTURE_GET_WIDTH, &w);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(w, c.width) << "HIMETRIC";
        com_release(pic);
        VariantClear(&v);
    }
    VARIANT v;
    EXPECT_EQ(vconv_write(u"FNT", VT_PICTURE, &v), "error 11");
    EXPECT_EQ(vconv_write(u"42", VT_PICTURE, &v), "error 11");
    guitest_end();
}

TEST_F(Vconv, AplToVariantTexts) {
    struct Case {
        const char16_t *expr;
        VARTYPE vt;
        const char *result;
        const char16_t *text;
    } cases[] = {
        {u"2 3⍴'abcdef'", VT_BSTR, "", u"abcdef"},
        {u"2 2 2⍴'a'", VT_BSTR, "error 4", nullptr},
        {u"65 66 67", VT_BSTR, "", u"ABC"},
        {u"0 1", VT_BSTR, "error 11", nullptr},
        {u"72.5", VT_BSTR, "error 11", nullptr},
        {u"65536", VT_BSTR, "error 11", nullptr},
        {u"¯1", VT_BSTR, "error 11", nullptr},
        {u"⊂'ab'", VT_BSTR, "error 11", nullptr},
        {u"''", VT_BSTR, "", u""},
        {u"'x'", VT_ISTR, "", u"x"},
        {u"'é'", VT_LPWSTR, "", u"é"},
    };
    for (const Case &c : cases) {
        VARIANT v;
        std::string r = vconv_write(c.expr, c.vt, &v);
        EXPECT_EQ(r, c.result) << c.vt;
        if (!r.empty()) continue;
        EXPECT_EQ(v.vt, c.vt == VT_ISTR ? (VARTYPE)VT_BSTR : c.vt);
        EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), c.text);
        variant_clear_arg(&v, 0);
    }
    // The BSTR makers' own errors, with the lines ActiveX property values share.
    struct Err {
        const char16_t *expr;
        int line;
    } errs[] = {{u"2 2 2⍴'a'", 451}, {u"⊂'ab'", 462}, {u"¯1", 409}, {u"¯200", 421}, {u"65536", 433}, {u"0 1", 439}};
    for (const Err &e : errs) {
        Held x(ws_ptr(ws_counted(vconv_eval(e.expr))));
        AplErr got = vconv_catch([&] { SysFreeString(bstr_from_array(*x.slot())); });
        EXPECT_EQ(got.source, "ocxprops");
        EXPECT_EQ(got.line, e.line);
    }
    VARIANT v;
    ASSERT_EQ(vconv_write(u"'héllo'", VT_LPSTR, &v), "");
    EXPECT_STREQ((const char *)v.byref, "h\xE9llo");
    variant_clear_arg(&v, 1);
    EXPECT_EQ(vconv_write(u"2 2⍴'ab'", VT_LPSTR, &v), "error 4");
    EXPECT_EQ(vconv_write(u"65 66", VT_LPSTR, &v), "error 11");
    EXPECT_EQ(vconv_write(u"'€'", VT_LPSTR, &v), "error 11");
    status_capture_begin();
    EXPECT_EQ(vconv_write(u"0", VT_RECORD, &v), "error 11");
    EXPECT_EQ(vconv_write(u"0", VT_UI8, &v), "error 11");
    EXPECT_EQ(status_capture_end(), "Cannot convert argument to type: VT_UNSUPPORTED\n");
}

TEST_F(Vconv, AplToVariantChoosesATypeForVariant) {
    struct Case {
        const char16_t *expr;
        const char *result;
        VARTYPE got;
    } cases[] = {
        {u"42", "", VT_I4},
        {u"1.5", "", VT_R8},
        {u"'abc'", "", VT_BSTR},
        {u"''", "", VT_BSTR},
        {u"'a'", "", VT_BSTR},
        {u"1 2 3", "", VT_ARRAY | VT_I2},
        {u"¯1 0 1", "", VT_ARRAY | VT_I2},
        {u"70000 1", "", VT_ARRAY | VT_I4},
        {u"2 2⍴'abcd'", "", VT_ARRAY | VT_UI1},
        {u"'ab' 'cd'", "", VT_ARRAY | VT_BSTR},
        {u"'a' 1", "", VT_ARRAY | VT_VARIANT},
        {u"0J1 2", "error 10", 0},
        {u"⎕NULL", "", VT_NULL},
        {u"⊂⍬", "", VT_ARRAY | VT_VARIANT},
        {u"(⎕NS'') 1", "error 10", 0},
    };
    for (const Case &c : cases) {
        VARIANT v;
        std::string r = vconv_write(c.expr, VT_VARIANT, &v);
        EXPECT_EQ(r, c.result) << c.got;
        if (!r.empty()) continue;
        EXPECT_EQ(v.vt, c.got) << c.got;
        variant_clear_arg(&v, 0);
    }
    VARIANT v;
    ASSERT_EQ(vconv_write(u"42", VT_VARIANT, &v), "");
    EXPECT_EQ(v.lVal, 42);
    ASSERT_EQ(vconv_write(u"''", VT_VARIANT, &v), "");
    ASSERT_NE(v.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
    variant_clear_arg(&v, 0);
    // A namespace that is no object hands out no interface.
    ASSERT_EQ(vconv_write(u"⎕NS''", VT_VARIANT, &v), "");
    EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(v.pdispVal, nullptr);
}

TEST_F(Vconv, ByReferencePointsIntoTheScratchVariant) {
    VARIANT a, b;
    ASSERT_EQ(vconv_write(u"7", VT_BYREF | VT_I4, &a), "");
    EXPECT_EQ(a.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(a.byref, &ConvScratchVariant.llVal);
    EXPECT_EQ(*(int32_t *)a.byref, 7);
    ASSERT_EQ(vconv_write(u"9", VT_BYREF | VT_I4, &b), "");
    EXPECT_EQ(*(int32_t *)a.byref, 9);  // the second conversion overwrote the cell
    ASSERT_EQ(vconv_write(u"1.25", VT_BYREF | VT_DECIMAL, &a), "");
    EXPECT_EQ(a.byref, &ConvScratchVariant);  // a DECIMAL fills the whole VARIANT
    EXPECT_EQ(((DECIMAL *)a.byref)->Lo64, 125u);
    ASSERT_EQ(vconv_write(u"1 2", VT_BYREF | VT_ARRAY | VT_I4, &a), "");
    EXPECT_EQ(a.vt, VT_BYREF | VT_ARRAY | VT_I4);
    variant_clear_arg(&a, 0);  // destroys the array through the pointer
}

TEST_F(Vconv, ClearArgFreesWhatTheArgumentOwns) {
    VconvPartner p = vconv_partner(true);
    p.base.count = 3;
    VARIANT v[6];
    for (VARIANT &x : v) VariantInit(&x);
    v[0].vt = VT_BSTR, v[0].bstrVal = SysAllocString(u"abc");
    v[1].vt = VT_DISPATCH, v[1].pdispVal = &p.base;
    v[2].vt = VT_BYREF | VT_UNKNOWN;
    ComObject *cell = &p.base;
    v[2].byref = &cell;
    SAFEARRAYBOUND b = {2, 0};
    v[3].vt = VT_ARRAY | VT_BSTR, v[3].parray = SafeArrayCreate(VT_BSTR, 1, &b);
    ((BSTR *)v[3].parray->pvData)[0] = SysAllocString(u"x");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_BSTR, inner.bstrVal = SysAllocString(u"in");
    v[4].vt = VT_BYREF | VT_VARIANT, v[4].pvarVal = &inner;
    v[5].vt = VT_BYREF | VT_BSTR, v[5].byref = nullptr;  // skipped
    for (VARIANT &x : v) variant_clear_arg(&x, 0);
    EXPECT_EQ(p.releases, 2);
    EXPECT_EQ(p.base.count, 1);
    EXPECT_EQ(v[0].vt, VT_BSTR);  // the VARIANT itself is not reset
    VARIANT lp;
    VariantInit(&lp);
    lp.vt = VT_LPSTR;
    lp.byref = malloc(4);
    variant_clear_arg(&lp, 0);  // kept without the flag
    variant_clear_arg(&lp, 1);
}

// ---- SAFEARRAYs

TEST_F(Vconv, SafeArraysToApl) {
    // Element (i, j) = 10 × i + j with lower bounds 1 and 0; memory order has i fastest.
    SAFEARRAY *m = vconv_sa<int32_t>(VT_I4, {{2, 1}, {3, 0}}, [](int32_t *e, uint64_t k) {
        *e = (int32_t)(10 * (k % 2 + 1) + k / 2);
    });
    EXPECT_EQ(vconv_read_sa(m, VT_I4), "i32[2,3] 10 11 12 20 21 22");
    SAFEARRAY *cube = vconv_sa<int16_t>(VT_I2, {{2, 0}, {1, 0}, {3, 5}}, [](int16_t *e, uint64_t k) {
        *e = (int16_t)(100 * (k % 2) + k / 2);  // (i, 0, k) = 100 i + k
    });
    EXPECT_EQ(vconv_read_sa(cube, VT_I2), "i16[2,1,3] 0 1 2 100 101 102");
    const char16_t *texts[] = {u"a", u"bc"};
    SAFEARRAY *s = vconv_sa<BSTR>(VT_BSTR, {{2, 0}}, [&](BSTR *e, uint64_t k) { *e = SysAllocString(texts[k]); });
    EXPECT_EQ(vconv_read_sa(s, VT_BSTR), "nest[2] (c16[1] 'a' c16[2] 'bc')");
    EXPECT_EQ(vconv_read_sa(s, VT_ISTR), "nest[2] (i32[1] 97 i32[2] 98 99)");
    SAFEARRAY *var = vconv_sa<VARIANT>(VT_VARIANT, {{3, 0}}, [](VARIANT *e, uint64_t k) {
        e->vt = VT_I4, e->lVal = (int32_t)k + 1;
    });
    EXPECT_EQ(vconv_read_sa(var, VT_VARIANT), "i8[3] 1 2 3");
    SAFEARRAY *none = SafeArrayCreate(VT_VARIANT, 1, std::initializer_list<SAFEARRAYBOUND>{{0, 0}}.begin());
    EXPECT_EQ(vconv_read_sa(none, VT_VARIANT), "nest[0] (i8[0])");  // the prototype item: ⍬
    SAFEARRAY *u2 = vconv_sa<uint16_t>(VT_UI2, {{1, 0}}, [](uint16_t *e, uint64_t) { *e = 65535; });
    EXPECT_EQ(vconv_read_sa(u2, VT_UI2), "i16[1] -1");
    SAFEARRAY *bools = vconv_sa<int16_t>(VT_BOOL, {{2, 0}}, [](int16_t *e, uint64_t k) { *e = k ? 0 : -1; });
    EXPECT_EQ(vconv_read_sa(bools, VT_BOOL), "i8[2] 1 0");
    SAFEARRAY *bytes = vconv_sa<uint8_t>(VT_UI1, {{2, 0}}, [](uint8_t *e, uint64_t k) { *e = k ? 200 : 65; });
    EXPECT_EQ(vconv_read_sa(bytes, VT_UI1), "c8[2] 'A\xC3\x88'");
    EXPECT_EQ(vconv_read_sa(bytes, VT_I1), "i8[2] 65 -56");
    EXPECT_EQ(vconv_read_sa(bytes, VT_BYTE), "i16[2] 65 200");
    EXPECT_EQ(vconv_read_sa(bytes, VT_I4), "error 11");  // elements of another size
    status_capture_begin();
    EXPECT_EQ(vconv_read_sa(bytes, VT_RECORD), "error 11");
    EXPECT_EQ(status_capture_end(), "Cannot convert SafeArray of type: VT_UNSUPPORTED\n");
    for (SAFEARRAY *a : {m, cube, s, var, none, u2, bools, bytes}) SafeArrayDestroy(a);
    // An array inside a VARIANT, also by reference.
    SAFEARRAY *in = vconv_sa<double>(VT_R8, {{2, 0}}, [](double *e, uint64_t k) { *e = k + 0.5; });
    VARIANT v = vconv_variant(VT_BYREF | VT_ARRAY | VT_R8);
    v.byref = &in;
    EXPECT_EQ(vconv_read(v), "f[2] 0.5 1.5");
    SafeArrayDestroy(in);
}

TEST_F(Vconv, NonFiniteElementsFollowTheSetting) {
    SAFEARRAY *r8 = vconv_sa<double>(VT_R8, {{3, 0}}, [](double *e, uint64_t k) { *e = k == 1 ? NAN : (double)k; });
    EXPECT_EQ(vconv_read_sa(r8, VT_R8), "error 11");
    harness_run({u"0(2041⌶)2"});
    EXPECT_EQ(vconv_read_sa(r8, VT_R8), "f[3] 0 0 2");
    harness_run({u"'none'(2041⌶)2"});
    EXPECT_EQ(vconv_read_sa(r8, VT_R8), "nest[3] (f[] 0 c8[4] 'none' f[] 2)");
    SafeArrayDestroy(r8);
}

// apl_to_sa of an expression's value; the error number, or 0 with the array in *out.
uint32_t vconv_make_sa(const std::u16string &expr, VARTYPE *vt, SAFEARRAY **out) {
    Held x(ws_ptr(ws_counted(vconv_eval(expr))));
    uint32_t en = 0;
    vconv_catch([&] { *out = apl_to_sa(x.slot(), vt, &en); });
    return en;
}

TEST_F(Vconv, AplToSafeArrays) {
    struct Case {
        const char16_t *expr;
        VARTYPE vt;
        uint32_t en;
        VARTYPE chosen;
        const char *back;  // read back as the chosen type
    } cases[] = {
        {u"2 3⍴10 11 12 20 21 22", VT_I4, 0, VT_I4, "i32[2,3] 10 11 12 20 21 22"},
        {u"2 1 3⍴⍳6", VT_I2, 0, VT_I2, "i16[2,1,3] 1 2 3 4 5 6"},
        {u"¯1 0 1", VT_CHOOSE, 0, VT_I2, "i16[3] -1 0 1"},
        {u"¯1", VT_I4, 0, VT_I4, "i32[1] -1"},
        {u"5", VT_I4, 0, VT_I4, "i32[1] 5"},
        {u"¯1", VT_R8, 0, VT_R8, "f[1] -1"},
        {u"¯1", VT_UI1, 11, 0, nullptr},
        {u"200", VT_UI1, 0, VT_UI1, "c8[1] '\xC3\x88'"},
        {u"200", VT_I1, 0, VT_I1, "i8[1] -56"},
        {u"0.1", VT_R4, 11, 0, nullptr},
        {u"0.5 70000", VT_R4, 0, VT_R4, "f[2] 0.5 70000"},
        {u"1.5", VT_I4, 11, 0, nullptr},
        {u"2 2⍴'abcd'", VT_CHOOSE, 0, VT_UI1, "c8[2,2] 'abcd'"},
        {u"'ab' 'cde'", VT_CHOOSE, 0, VT_BSTR, "nest[2] (c16[2] 'ab' c16[3] 'cde')"},
        {u"'a' 1", VT_CHOOSE, 0, VT_VARIANT, "nest[2] (c16[1] 'a' b[] 1)"},
        {u"0J1 2", VT_CHOOSE, 10, 0, nullptr},
        {u"1 0 1", VT_BOOL, 0, VT_BOOL, "i8[3] 1 0 1"},
        {u"2", VT_BOOL, 11, 0, nullptr},
        {u"2*40", VT_I8, 0, VT_I8, "dec[1] 1099511627776"},
        {u"1.25 2", VT_CY, 0, VT_CY, "dec[2] 1.2500 2.0000"},  // decimal scalars made simple
        {u"(1.25)(0 16)", VT_CY, 0, VT_CY, "dec[2] 1.2500 0.0016"},
        {u"'ab' 'c'", VT_ISTR, 0, VT_ISTR, "nest[2] (i32[2] 97 98 i32[1] 99)"},
        {u"1 2", VT_BSTR, 11, 0, nullptr},
        {u"⊂2000 1 1 12 0 0 0", VT_DATE, 0, VT_DATE, "nest[1] (i32[7] 2000 1 1 12 0 0 0)"},
        {u"1.5", VT_DATE, 11, 0, nullptr},
        {u"(2000 1 1 0 0 0 0) 1.5", VT_DATE, 4, 0, nullptr},
        {u"'ab' 'cd' 2.5", VT_BSTR, 11, 0, nullptr},  // the two texts made go with the array
        {u"1 2", VT_RECORD, 10, 0, nullptr},
    };
    for (const Case &c : cases) {
        VARTYPE vt = c.vt;
        SAFEARRAY *sa = nullptr;
        uint32_t en = vconv_make_sa(c.expr, &vt, &sa);
        EXPECT_EQ(en, c.en) << c.vt << " " << (c.back ? c.back : "");
        if (en) {
            EXPECT_EQ(sa, nullptr);
            continue;
        }
        ASSERT_NE(sa, nullptr);
        EXPECT_EQ(vt, c.chosen);
        int32_t lb = -1;
        for (uint32_t d = 1; d <= SafeArrayGetDim(sa); d++) {
            SafeArrayGetLBound(sa, d, &lb);
            EXPECT_EQ(lb, 0);
        }
        EXPECT_EQ(vconv_read_sa(sa, vt), c.back);
        SafeArrayDestroy(sa);
    }
    // The matrix's bounds and its elements in memory order (dimension 1 fastest).
    VARTYPE vt = VT_I4;
    SAFEARRAY *sa;
    ASSERT_EQ(vconv_make_sa(u"2 3⍴10 11 12 20 21 22", &vt, &sa), 0u);
    int32_t ub;
    SafeArrayGetUBound(sa, 1, &ub);
    EXPECT_EQ(ub, 1);
    SafeArrayGetUBound(sa, 2, &ub);
    EXPECT_EQ(ub, 2);
    const int32_t *e = (const int32_t *)sa->pvData;
    EXPECT_EQ(std::vector<int32_t>(e, e + 6), (std::vector<int32_t>{10, 20, 11, 21, 12, 22}));
    SafeArrayDestroy(sa);
    // Elements of VARIANTs by the array's type: characters one-character texts each.
    vt = VT_VARIANT;
    ASSERT_EQ(vconv_make_sa(u"'ab'", &vt, &sa), 0u);
    EXPECT_EQ(vconv_read_sa(sa, VT_VARIANT), "nest[2] (c16[1] 'a' c16[1] 'b')");
    SafeArrayDestroy(sa);
    vt = VT_VARIANT;
    ASSERT_EQ(vconv_make_sa(u"0J1 2", &vt, &sa), 11u);
    // Through apl_to_variant: the error of the array is raised.
    VARIANT v;
    EXPECT_EQ(vconv_write(u"1.5", VT_ARRAY | VT_DATE, &v), "error 11");
    EXPECT_EQ(vconv_write(u"0J1 2", VT_VARIANT, &v), "error 10");
}

}  // namespace
