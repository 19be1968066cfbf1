// Calls of OLE objects' members: the form table over a handle of our own, the partner's
// calculator hosted on a Form with its type information (typed calls from APL lines, the
// DISPPARAMS it was given read back through its LastCall), Invoke and the vtable fallback over
// an object of the test's own, the arguments freed on every path, and the default value.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfenv>
#include <string>

#include "com/enumerate.h"
#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/olecall.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "comreg.h"
#include "configsandbox.h"
#include "decimal/decimal.h"
#include "guitest.h"
#include "harness.h"
#include "host/com/comruntime.h"
#include "host/com/typelib.h"
#include "memory/pockutil.h"
#include "statuscapture.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

// ---- An object of the test's own: Invoke records what it was given ----

struct OleFakeCall {
    int32_t dispid;
    uint16_t kind;
    uint32_t args, named;
    DISPID first_named;
    bool result_asked;
    HResult answer;           // what Invoke answers
    VARIANT value;            // the result it gives
    int32_t twice_args[3];    // what the vtable slot 7 was called with
    int twice_calls;
};
OleFakeCall ole_fake;

HResult ole_fake_query(ComObject *self, const ComGuid *, ComObject **out) {
    *out = self;
    return COM_S_OK;
}
uint32_t ole_fake_count(ComObject *) { return 1; }
HResult ole_fake_invoke(ComObject *, int32_t id, const ComGuid *, uint32_t, uint16_t kind, DISPPARAMS *p, VARIANT *r,
                    EXCEPINFO *, uint32_t *) {
    ole_fake.dispid = id;
    ole_fake.kind = kind;
    ole_fake.args = p ? p->cArgs : 0;
    ole_fake.named = p ? p->cNamedArgs : 0;
    ole_fake.first_named = p && p->cNamedArgs ? p->rgdispidNamedArgs[0] : 99;
    ole_fake.result_asked = r != nullptr;
    if (r) *r = ole_fake.value;
    return ole_fake.answer;
}
// Slot 7 of the plain object: three integers, their sum.
int32_t ole_plain_sum(ComObject *, int64_t a, int64_t b, int64_t c) {
    ole_fake.twice_calls++;
    ole_fake.twice_args[0] = (int32_t)a, ole_fake.twice_args[1] = (int32_t)b, ole_fake.twice_args[2] = (int32_t)c;
    return (int32_t)(a + b + c);
}

struct OleFakeObject {
    const void *vtable;
};
const void *OleFakeDispatchTable[] = {(void *)ole_fake_query, (void *)ole_fake_count, (void *)ole_fake_count, nullptr, nullptr,
                                   nullptr, (void *)ole_fake_invoke};
const void *OleFakePlainTable[] = {(void *)ole_fake_query, (void *)ole_fake_count, (void *)ole_fake_count, nullptr, nullptr,
                            nullptr, nullptr, (void *)ole_plain_sum};
OleFakeObject ole_fake_dispatch{OleFakeDispatchTable}, ole_fake_plain{OleFakePlainTable};
ComObject *ole_as_com(OleFakeObject *o) { return reinterpret_cast<ComObject *>(o); }

MemberCall *ole_call_of(int32_t kind, VARTYPE result, int32_t function_index = 5) {
    auto *c = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
    c->dispid = 7;
    c->invoke_kind = kind;
    c->function_index = function_index;
    if (result != 0xFFFF) c->result = param_node_new(nullptr, result);
    return c;
}

}  // namespace

// The forms each use takes, over a handle with the forms asked for.
struct OleForms : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
    // A handle with the given forms (bit k: form k), each the one member of a table of its own;
    // as_method marks the get form "call as method".
    Word handle_of(unsigned forms, bool as_method) {
        MemberLookup lk;
        tlib_lookup_init(&lk);
        for (int k = 0; k < 5; k++) {
            if (!(forms & (1u << k))) continue;
            Word t = tlib_new_member_table(1);
            if (as_method && k == OF_GET) tlib_member_info(t, 0)->flags |= MF_CUSTOM_INVKIND;
            lk.slot[k].value = t;
            lk.index[k] = 0;
        }
        Word h = tlib_handle_pack(&lk);
        tlib_lookup_release(&lk);
        return h;
    }
};

TEST_F(OleForms, TheFirstFormOfEachUse) {
    const unsigned M = 1 << OF_METHOD, P = 1 << OF_PROPERTY, G = 1 << OF_GET, U = 1 << OF_PUT, R = 1 << OF_PUTREF;
    const struct {
        int use;
        unsigned forms;
        bool as_method;
        int form;
        int32_t kind;
    } cases[] = {
        {OU_CALL, M | G | U, false, OF_METHOD, OLE_METHOD},
        {OU_CALL, G | U, false, OF_GET, OLE_GET},
        {OU_CALL, G | U, true, OF_GET, OLE_METHOD},
        {OU_CALL, U | R, false, OF_PUT, OLE_PUT},
        {OU_CALL, R, false, OF_PUTREF, OLE_PUTREF},
        {OU_CALL_LEFT, G | U | R, false, OF_PUT, OLE_PUT},
        {OU_CALL_LEFT, G | R, false, OF_PUTREF, OLE_PUTREF},
        {OU_CALL_LEFT, G, false, OF_GET, OLE_GET},
        {OU_READ, P | G, false, OF_PROPERTY, OLE_GET},
        {OU_READ, G | M, false, OF_GET, OLE_GET},
        {OU_READ, M, false, OF_NONE, 0},
        {OU_ASSIGN, P | U, false, OF_PROPERTY, OLE_PUT},
        {OU_ASSIGN, U | R, false, OF_PUTREF, OLE_PUTREF},
        {OU_BRACKET_READ, M | G, false, OF_GET, OLE_GET},
        {OU_BRACKET_READ, M, false, OF_METHOD, OLE_METHOD},
        {OU_BRACKET_ASSIGN, G | R, false, OF_NONE, 0},
        {OU_BRACKET_ASSIGN, U, false, OF_PUT, OLE_PUT},
        {OU_NQ, G | U, false, OF_GET, OLE_GET},
        {OU_NQ, M | G, false, OF_METHOD, OLE_METHOD},
    };
    for (const auto &c : cases) {
        LocalRoot h;
        roots_link(&h, handle_of(c.forms, c.as_method));
        Word table = 0, entry = 0;
        int32_t kind = 0;
        int form = ole_choose_form(h.value, c.use, &table, &entry, &kind);
        EXPECT_EQ(form, c.form) << "use " << c.use << " forms " << c.forms;
        if (form != OF_NONE) {
            EXPECT_EQ(kind, c.kind) << "use " << c.use << " forms " << c.forms;
        }
        roots_unlink(&h);
        slot_release(&h.value);
    }
}

// Invoke: the put kinds name their value DISPID_PROPERTYPUT and ask for no result; a declared
// VT_EMPTY result is asked for only under the empty-VARIANT setting; E_NOTIMPL falls back to
// the vtable, which takes up to three integer arguments.
TEST_F(OleForms, InvokeAndTheVtableFallback) {
    VARIANT args[2];
    memset(args, 0, sizeof args);
    args[0].vt = VT_I4, args[0].lVal = 3;
    args[1].vt = VT_I4, args[1].lVal = 4;
    DISPPARAMS dp{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    ole_fake = OleFakeCall{};
    for (int32_t kind : {OLE_PUT, OLE_PUTREF}) {
        MemberCall *c = ole_call_of(kind, VT_I4);
        EXPECT_EQ(ole_invoke(ole_as_com(&ole_fake_dispatch), c, &dp, &result, &excep), COM_S_OK);
        EXPECT_EQ(ole_fake.kind, kind);
        EXPECT_EQ(ole_fake.named, 1u);
        EXPECT_EQ(ole_fake.first_named, DISPID_PROPERTYPUT);
        EXPECT_FALSE(ole_fake.result_asked);
        EXPECT_EQ(dp.cNamedArgs, 0u) << "the substitute names are taken out again";
        EXPECT_EQ(dp.rgdispidNamedArgs, nullptr);
        member_call_free(c);
    }
    MemberCall *c = ole_call_of(OLE_METHOD, VT_EMPTY);
    ole_invoke(ole_as_com(&ole_fake_dispatch), c, &dp, &result, &excep);
    EXPECT_FALSE(ole_fake.result_asked) << "VT_EMPTY without the setting";
    harness_run({u"2041⌶1"});
    if (vconv_setting(1)) {
        ole_invoke(ole_as_com(&ole_fake_dispatch), c, &dp, &result, &excep);
        EXPECT_TRUE(ole_fake.result_asked) << "VT_EMPTY with the empty VARIANT's value set";
    }
    member_call_free(c);
    c = ole_call_of(OLE_METHOD, VT_VOID);
    ole_invoke(ole_as_com(&ole_fake_dispatch), c, &dp, &result, &excep);
    EXPECT_FALSE(ole_fake.result_asked);
    member_call_free(c);

    // The fallback: through an FDISPATCH wrapper to the wrapped object's slot.
    ComObject *wrapper = com_new_fdispatch(0);
    ASSERT_NE(wrapper, nullptr);
    com_add_ref(wrapper);
    com_fdispatch_wrapped(wrapper) = ole_as_com(&ole_fake_plain);
    c = ole_call_of(OLE_METHOD, VT_R8, 7);
    VARIANT three[3];
    memset(three, 0, sizeof three);
    for (int k = 0; k < 3; k++) three[k].vt = VT_I4, three[k].lVal = 10 * (k + 1);
    DISPPARAMS dp3{three, nullptr, 3, 0};
    EXPECT_EQ(ole_invoke(wrapper, c, &dp3, &result, &excep), COM_S_OK);
    EXPECT_EQ(ole_fake.twice_calls, 1);
    EXPECT_EQ(ole_fake.twice_args[0], 30) << "parameter order: the last slot first";
    EXPECT_EQ(ole_fake.twice_args[2], 10);
    EXPECT_EQ(result.vt, VT_R8) << "a declared VT_R8 result";
    EXPECT_EQ(result.dblVal, 60.0);
    VARIANT four[4];
    memset(four, 0, sizeof four);
    DISPPARAMS dp4{four, nullptr, 4, 0};
    EXPECT_EQ(ole_vtable_call(wrapper, c, &dp4, &result), COM_E_FAIL) << "four arguments";
    three[1].vt = VT_R8;
    EXPECT_EQ(ole_vtable_call(wrapper, c, &dp3, &result), COM_E_FAIL) << "a VT_R8 argument";
    EXPECT_EQ(ole_fake.twice_calls, 1);
    member_call_free(c);
    com_fdispatch_wrapped(wrapper) = nullptr;
    com_release(wrapper);
}

// Builds under a guard of its own, as a call in the interpreter's loop does (an error inside
// the building comes back here); answers the error number.
static uint32_t guarded_build(MemberCall *c, DISPPARAMS **dp) {
    int started = err_main_started;
    err_main_started = 1;
    uint32_t en = err_guarded([&] { *dp = ole_build_args(c, 0, 0); });
    err_main_started = started;
    return en;
}

// The arguments are freed with all they own: after a complete build, and when the conversion of
// the third of five fails (ASan sees any leak).
TEST_F(OleForms, ArgumentsFreedOnEveryPath) {
    auto five_strings = [] {
        auto *c = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
        c->invoke_kind = OLE_METHOD;
        c->param_count = 5;
        c->names = static_cast<char16_t *>(calloc(8, sizeof(char16_t)));
        ParamNode **tail = &c->params;
        for (int k = 0; k < 5; k++) {
            *tail = param_node_new(nullptr, k == 4 ? (uint16_t)(VT_BYREF | VT_VARIANT) : (uint16_t)VT_BSTR);
            tail = &(*tail)->next;
        }
        return c;
    };
    MemberCall *c = five_strings();
    Word *v = ws_alloc_array(ET_POINTER, 1, 5);
    for (int k = 0; k < 5; k++) ws_array_data(v)[k] = ws_word(pk_vector_from_wstr(k == 2 ? u"" : u"text"));
    pi_reg_set(REG_RARG, ws_word(v));
    DISPPARAMS *dp = nullptr;
    EXPECT_EQ(guarded_build(c, &dp), 0u);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->cArgs, 5u);
    EXPECT_EQ(dp->rgvarg[4].vt, VT_BSTR) << "the first argument in the last slot";
    EXPECT_EQ(dp->rgvarg[0].vt, VT_BYREF | VT_VARIANT) << "a cell of its own";
    EXPECT_NE(dp->rgvarg[0].byref, (void *)&ConvScratchVariant);
    ole_free_args(dp);
    // The third one a namespace: no text.
    v = ws_alloc_array(ET_POINTER, 1, 5);
    for (int k = 0; k < 5; k++) ws_array_data(v)[k] = ws_word(pk_vector_from_wstr(u"text"));
    Word *third = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(third)[0] = ws_word(pk_int_scalar(1));
    ws_array_data(third)[1] = ws_word(pk_vector_from_wstr(u"x"));
    slot_release(&ws_array_data(v)[2]);
    ws_array_data(v)[2] = ws_word(third);
    pi_reg_set(REG_RARG, ws_word(v));
    dp = nullptr;
    EXPECT_EQ(guarded_build(c, &dp), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(dp, nullptr);
    slot_release(&Rarg());
    member_call_free(c);
}

// Omitted trailing parameters: without names each gets a slot that says it is missing (none
// when no argument is given at all); with names they get none.
TEST_F(OleForms, OmittedArgumentsByTheirNames) {
    for (bool named : {false, true}) {
        auto *c = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
        c->invoke_kind = OLE_METHOD;
        c->param_count = 3;
        c->optional_count = 3;
        const char16_t names[] = u"M\0a\0b\0c\0";
        const char16_t bare[] = u"M\0\0\0\0";
        c->names = static_cast<char16_t *>(calloc(12, sizeof(char16_t)));
        memcpy(c->names, named ? names : bare, (named ? sizeof names : sizeof bare));
        ParamNode **tail = &c->params;
        for (int k = 0; k < 3; k++) {
            *tail = param_node_new(nullptr, VT_VARIANT);
            tail = &(*tail)->next;
        }
        pi_reg_set(REG_RARG, ws_word(pk_int_scalar(7)));
        DISPPARAMS *dp = ole_build_args(c, 0, 0);
        ASSERT_EQ(dp->cArgs, named ? 1u : 3u) << named;
        EXPECT_EQ(dp->rgvarg[dp->cArgs - 1].lVal, 7);
        if (!named) {
            EXPECT_EQ(dp->rgvarg[0].vt, VT_ERROR);
            EXPECT_EQ(dp->rgvarg[0].scode, DISP_E_PARAMNOTFOUND);
            EXPECT_EQ(dp->rgvarg[1].scode, DISP_E_PARAMNOTFOUND);
        }
        ole_free_args(dp);
        pi_reg_set(REG_RARG, ws_word(ws_alloc_array(ET_INT32, 1, 0)));
        dp = ole_build_args(c, 0, 0);
        EXPECT_EQ(dp->cArgs, 0u) << "no argument at all: nothing passed";
        ole_free_args(dp);
        slot_release(&Rarg());
        member_call_free(c);
    }
}

// The default value: put with one slot per item of a nested value (none for an empty one), got
// back converted; an unconvertible type is DOMAIN ERROR; an object without IDispatch nothing.
TEST_F(OleForms, DefaultValueOfAnObject) {
    uint32_t n = 9;
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_INT32, 1, 0)));
    EXPECT_EQ(ole_variants_from_array(&v.value, &n), nullptr);
    EXPECT_EQ(n, 0u);
    slot_release(&v.value);
    Word *nested = ws_alloc_array(ET_POINTER, 1, 3);
    for (int k = 0; k < 3; k++) ws_array_data(nested)[k] = ws_word(pk_int_scalar(k + 1));
    v.value = ws_word(nested);
    VARIANT *slots = ole_variants_from_array(&v.value, &n);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(slots[0].lVal, 3) << "reverse order";
    free(slots);
    slot_release(&v.value);
    v.value = ws_word(pk_vector_from_wstr(u"abc"));
    slots = ole_variants_from_array(&v.value, &n);
    EXPECT_EQ(n, 1u) << "a simple array is one slot";
    variant_clear_arg(&slots[0], 1);
    free(slots);
    roots_unlink(&v);
    slot_release(&v.value);
    EXPECT_EQ(ole_get_value(1), 0u) << "the Root has no IDispatch";
    EXPECT_EQ(ole_put_value(1, ws_word(pk_int_scalar(1))), 0);
}

// ---- Typed calls of the partner's calculator, from APL ----

struct OleTyped : ::testing::Test {
    static inline ConfigSandbox sandbox;
    void *lib = nullptr;
    void (*set_loader)(void *) = nullptr;
    static void SetUpTestSuite() {
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "olecall", nullptr));
        ASSERT_EQ(comreg_write(COMTEST_SO, COMTEST_TLB), 0);
    }
    static void TearDownTestSuite() {
        com_runtime_reset();
        config_sandbox_end(&sandbox);
    }
    void SetUp() override {
        guitest_begin();
        com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
        gui_ole_site = ocx_hosted_site;
        typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
        lib = dlopen(COMTEST_SO, RTLD_NOW);
        ASSERT_NE(lib, nullptr);
        set_loader = reinterpret_cast<void (*)(void *)>(dlsym(lib, "comtest_set_typelib_loader"));
        ASSERT_NE(set_loader, nullptr);
        set_loader(reinterpret_cast<void *>(&LoadTypeLib));
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)",
                     u"'F.K'⎕WC'OCXClass' ('ClassName' 'Quorva.TestCalc')", u"'F.H'⎕WC'F.K'"});
        ASSERT_NE(tlib_object_interface_of(guitest_index(u"F.H")), 0u);
    }
    void TearDown() override {
        guitest_run({u"⎕EX'F'"});
        set_loader(nullptr);
        tlib_unload_all();
        guitest_end();
        dlclose(lib);
    }
    // What a line shows, or "E<n>" for the error it raised.
    std::string run(const std::u16string &line) {
        HarnessRun r = harness_run({line});
        if (!r.errors.empty()) return "E" + std::to_string(r.errors[0].number);
        std::string s = r.output;
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    std::string last_call() { return run(u"F.H.LastCall ⍬"); }
};

TEST_F(OleTyped, ArgumentsByTheParameters) {
    const struct {
        const char16_t *line;
        const char *shows;
        const char *passed;  // the partner's record: kind, count, named count: types (=DISPID)
    } cases[] = {
        {u"F.H.Add 2 3", "5", "1 2 0: 5 5"},
        // One required parameter: the text is one BSTR; with two, its characters are three.
        {u"F.H.Echo 'abc'", "abc", "1 1 0: 8"},
        {u"F.H.Pair 'abc'", "E11", "1 1 0: 8"},  // too many: no call made
        {u"F.H.Echo 1 2 3", "E11", "1 1 0: 8"},
        {u"F.H.Echo ⊂1 2 3", "3", "1 1 0: 2002"},  // the partner counts the elements
        // Named arguments, any case; the one after a named one named by position.
        {u"F.H.Scale 2 ('Count' 5)", "10", "1 2 1: 5 3=1"},
        {u"F.H.Scale 2 ('count' 5) 1", "11", "1 3 2: 5 3=1 3=2"},
        {u"F.H.Scale 2 ('Offset' 1)", "3", "1 2 1: 5 3=2"},
        // Trailing optional parameters with names are left out.
        {u"F.H.Join 'a' 'b'", "a b", "1 2 0: 8 8"},
        // Outputs: one out parameter alone; a result and an output, result first.
        {u"F.H.Answer 0", "42", "1 1 0: 4003"},
        {u"F.H.Divide 7 2 0", "3 1", "1 3 0: 3 3 4003"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), c.shows) << c.passed;
        EXPECT_EQ(last_call(), c.passed) << c.shows;
    }
    // A void method without outputs gives no result.
    EXPECT_EQ(run(u"r←F.H.Nothing"), "E6");
}

TEST_F(OleTyped, PropertiesAndBrackets) {
    EXPECT_EQ(run(u"F.H.Prop←1 2 3"), "");
    EXPECT_EQ(last_call(), "4 1 1: 2002=-3") << "the vector is one argument, named as the put's value";
    EXPECT_EQ(run(u"F.H.Prop"), "3") << "the partner keeps an array's element count";
    EXPECT_EQ(last_call(), "2 0 0:");
    EXPECT_EQ(run(u"F.H.Item[2 3]"), "20 30");
    EXPECT_EQ(last_call(), "2 1 0: 3");
    EXPECT_EQ(run(u"F.H.Item[2]←7"), "");
    EXPECT_EQ(last_call(), "4 2 1: 3 3=-3");
    EXPECT_EQ(run(u"F.H.Item[1 2]"), "10 7");
    // A putref first: Other takes an object.
    guitest_run({u"'F.J'⎕WC'F.K'"});
    EXPECT_EQ(run(u"F.H.Other←F.J"), "");
    EXPECT_EQ(last_call(), "8 1 1: 9=-3");
    EXPECT_EQ(run(u"F.H.Value←2.5"), "");
    EXPECT_EQ(run(u"F.H.Value"), "2.5");
    // ⎕NQ calls a member by name; a name that is none answers 0.
    EXPECT_EQ(run(u"3 ⎕NQ'F.H' 'Add' 2 3"), "5");
    EXPECT_EQ(run(u"3 ⎕NQ'F.H' 'NoSuchMember'"), "0");
}

TEST_F(OleTyped, FailuresAndTheStatusFlags) {
    EXPECT_EQ(run(u"F.H.Fail 'The partner refused'"), "E11");
    EXPECT_EQ(run(u"⎕DMX.Message"), "The partner refused");
    EXPECT_EQ(ole_last_error_hresult(), OLE_DISP_E_EXCEPTION);
    // A failure before the call (too many arguments) does not keep the earlier description.
    EXPECT_EQ(run(u"F.H.Echo 1 2 3"), "E11");
    EXPECT_EQ(run(u"⍴⎕DMX.Message"), "0");
    EXPECT_EQ(ole_last_error_hresult(), COM_E_FAIL);
    // The floating-point flags the partner leaves are cleared, and so is the decimal status.
    feclearexcept(FE_ALL_EXCEPT);
    dec_context()->status |= 0x1A;
    EXPECT_EQ(run(u"F.H.Nothing"), "") << "a member without parameters is niladic";
    EXPECT_EQ(fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    EXPECT_EQ(dec_context()->status & 0x1A, 0u);
    // The default value of an object that has none: nothing, the failure recorded.
    EXPECT_EQ(ole_get_value(guitest_index(u"F.H")), 0u);
    EXPECT_EQ(ole_last_error_hresult(), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(ole_put_value(guitest_index(u"F.H"), ws_word(pk_int_scalar(1))), 0);
    // A default value of a type without a conversion: one Status line, DOMAIN ERROR.
    auto default_vartype = reinterpret_cast<void (*)(uint16_t)>(dlsym(lib, "comtest_default_vartype"));
    ASSERT_NE(default_vartype, nullptr);
    default_vartype(VT_RECORD);
    int started = err_main_started;
    err_main_started = 1;  // the conversion's errors are caught as in the interpreter
    status_capture_begin();
    EXPECT_EQ(err_guarded([&] { ole_get_value(guitest_index(u"F.H")); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(status_capture_end(), "Cannot convert argument of type: VT_UNSUPPORTED\n");
    err_main_started = started;
    default_vartype(VT_I4);
    Word got = ole_get_value(guitest_index(u"F.H"));
    ASSERT_NE(got, 0u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(got), 0, -1), 0);
    slot_release(&got);
    default_vartype(0);
}

// ---- Enumerators: an IEnumVARIANT of the test's own over a list of items ----

namespace {

struct OleFakeEnum {
    const void *vtable;
    std::vector<VARIANT> items;
    size_t at;
    int references, releases;
};
HResult ole_enum_fake_query(ComObject *self, const ComGuid *, ComObject **out) {
    *out = self;
    return COM_S_OK;
}
OleFakeEnum *ole_fake_enum_of(ComObject *o) { return reinterpret_cast<OleFakeEnum *>(o); }
uint32_t ole_enum_fake_add_ref(ComObject *self) { return (uint32_t)++ole_fake_enum_of(self)->references; }
uint32_t ole_enum_fake_release(ComObject *self) {
    ole_fake_enum_of(self)->releases++;
    return (uint32_t)--ole_fake_enum_of(self)->references;
}
HResult ole_enum_fake_next(ComObject *self, uint32_t n, VARIANT *out, uint32_t *fetched) {
    OleFakeEnum *e = ole_fake_enum_of(self);
    *fetched = 0;
    if (n != 1 || e->at >= e->items.size()) return 1;  // S_FALSE
    *out = e->items[e->at++];
    *fetched = 1;
    return COM_S_OK;
}
const void *OleFakeEnumTable[] = {(void *)ole_enum_fake_query, (void *)ole_enum_fake_add_ref,
                                  (void *)ole_enum_fake_release, (void *)ole_enum_fake_next};

VARIANT ole_long(int32_t v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

}  // namespace

// The enumerator's value holds one reference to the interface, given back when the value goes;
// a workspace copy's detach leaves the copy holding none.
TEST_F(OleForms, AnEnumeratorHoldsItsInterfaceUntilItsValueGoes) {
    OleFakeEnum e{OleFakeEnumTable, {}, 0, 1, 0};
    ComObject *com = reinterpret_cast<ComObject *>(&e);
    LocalRoot v;
    roots_link(&v, ws_word(ole_enum_handle_new(com)));
    EXPECT_EQ(e.releases, 0);
    slot_release(&v.value);
    EXPECT_EQ(e.releases, 1);
    EXPECT_EQ(e.references, 0);
    e.references = 1;
    v.value = ws_word(ole_enum_handle_new(com));
    res_guard_detach(ws_ptr(v.value));
    slot_release(&v.value);
    EXPECT_EQ(e.releases, 1) << "a detached copy releases nothing";
    roots_unlink(&v);
}

// Items one at a time and the rest at once: in order, squeezed, the numbers simplified; an
// item of a type no conversion takes writes the Status line and is DOMAIN ERROR; with a left
// argument, NONCE ERROR.
TEST_F(OleForms, TheItemsOfAnEnumerator) {
    int started = err_main_started;
    err_main_started = 1;  // the conversion's errors are caught as in the interpreter
    OleFakeEnum e{OleFakeEnumTable, {ole_long(5), ole_long(300), ole_long(7)}, 0, 1, 0};
    ComObject *com = reinterpret_cast<ComObject *>(&e);
    LocalRoot item, all;
    roots_link(&item, 0);
    roots_link(&all, ws_word(ole_enum_handle_new(com)));
    e.references++;
    ASSERT_EQ(ole_enum_next(&item.value, all.value, 0, 0), 1);
    EXPECT_EQ(ws_elem_type(ws_ptr(item.value)), ET_INT8) << "squeezed";
    ole_enum_expand(&all.value);
    Word *v = ws_ptr(all.value);
    EXPECT_EQ(ws_kind(v), BK_SIMPLE);
    ASSERT_EQ(ws_array_count(v), 2u);
    EXPECT_EQ(pk_item_as_int(v, 0, -1), 300);
    EXPECT_EQ(pk_item_as_int(v, 1, -1), 7);
    EXPECT_EQ(ole_enum_next(&item.value, ws_word(pk_int_scalar(1)), 0, 0), 0) << "no enumerator";
    slot_release(&all.value);
    EXPECT_EQ(e.references, 1);

    // None left: the empty numeric vector.
    all.value = ws_word(ole_enum_handle_new(com));
    e.references++;
    ole_enum_expand(&all.value);
    EXPECT_EQ(ws_array_count(ws_ptr(all.value)), 0u);
    EXPECT_EQ(ws_elem_type(ws_ptr(all.value)), ws_elem_type(ws_ptr(reg_ctx.shared_scalars[2])));
    slot_release(&all.value);

    VARIANT record;
    VariantInit(&record);
    record.vt = VT_RECORD;
    e.items = {ole_long(1), record};
    e.at = 0;
    all.value = ws_word(ole_enum_handle_new(com));
    e.references++;
    status_capture_begin();
    EXPECT_EQ(err_guarded([&] { ole_enum_expand(&all.value); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(status_capture_end(), "Cannot convert argument of type: VT_UNSUPPORTED\n");
    pi_reg_set(REG_LARG, ws_word(pk_int_scalar(1)));
    EXPECT_EQ(err_guarded([&] { ole_enum_expand(&all.value); }), (uint32_t)EN_NONCE);
    slot_release(&Larg());
    slot_release(&all.value);
    roots_unlink(&all);
    roots_unlink(&item);
    EXPECT_EQ(e.references, 1) << "every handle's reference given back";
    err_main_started = started;
}
