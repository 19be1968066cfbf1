// VARTYPE names, their parser and lists, interface names, GUID texts and list results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>

#include "com/vtnames.h"
#include "host/com/guid.h"
#include "host/system/registry.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "testheap.h"
#include "statuscapture.h"

namespace {

std::u16string vtnames_text(const Word *v) {
    char32_t buf[128];
    int64_t n = pk_chars_to_str32(v, buf, 127);
    return std::u16string(buf, buf + n);
}

int vtnames_remove(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

}  // namespace

struct VtNames : ::testing::Test {
    void SetUp() override {
        testheap_init();
        reg_ctx_clear();
        testheap_make_constants(false);
    }
    void TearDown() override {
        slot_release(&reg_ctx.scratch);
        testheap_free();
    }
};

TEST(VtNamesPlain, NamesOfTypesWithFlags) {
    struct {
        uint32_t vt;
        const char16_t *name;
    } rows[] = {
        {VT_BYREF | VT_VARIANT, u"VT_PTR to VT_VARIANT"},
        {VT_BYREF | VT_ARRAY | VT_UNKNOWN, u"VT_PTR to VT_ARRAY of VT_UNKNOWN"},
        {VT_VECTOR | VT_I4, u"VT_VECTOR of VT_I4"},
        {262, u"VT_UNSUPPORTED"},
        {26, u"VT_PNTR"},
        {0, u"VT_EMPTY"},
        {265, u"VT_BYTE"},
        {VT_BYREF | VT_ARRAY | VT_VECTOR | 0xFFF, u"VT_PTR to VT_ARRAY of VT_VECTOR of VT_UNSUPPORTED"},
    };
    for (auto &r : rows) EXPECT_EQ(std::u16string(vt_name(r.vt)), r.name) << r.vt;
}

TEST(VtNamesPlain, NamesReadBack) {
    EXPECT_EQ(vt_from_name(u"vt_i4"), 3);
    EXPECT_EQ(vt_from_name(u"to"), 0);
    EXPECT_EQ(vt_from_name(u"of"), 0);
    EXPECT_EQ(vt_from_name(u"VT_I"), -1);
    EXPECT_EQ(vt_from_name(u"VT_I44"), -1);
    EXPECT_EQ(vt_from_name(u"Nonsense"), -1);
    void *record = &record;
    EXPECT_EQ(vt_parse_type(0, u"VT_PTR to VT_I4", &record), 0x4003);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(vt_parse_type(0, u"VT_ARRAY of VT_BSTR", nullptr), 0x2008);
    EXPECT_EQ(vt_parse_type(0, u"  vt_ptr  to vt_array of vt_unknown ", nullptr), 0x600D);
    EXPECT_EQ(vt_parse_type(0, u"VT_I4 Nonsense", nullptr), -1);  // no library yet
    for (const VarTypeNameRow &r : VarTypeNameTable)  // what vt_name writes parses back
        if (r.vartype) {
            EXPECT_EQ(vt_parse_type(0, vt_name(r.vartype | VT_BYREF), nullptr),
                      (int32_t)(r.vartype | VT_BYREF)) << r.vartype;
        }
}

TEST(VtNamesPlain, OwnTypesMapByDeclaredType) {
    static uint32_t declared = 0;
    VtDeclaredType ask = [](const void *, int32_t) { return declared; };
    struct {
        uint16_t in;
        uint32_t declared;
        uint16_t out;
    } rows[] = {
        {VT_BYTE, 0, VT_UI1},
        {VT_BYREF | VT_ISTR, 0, VT_BYREF | VT_BSTR},
        {VT_UI1, VT_I4, VT_UI1},
        {VT_ARRAY | VT_UI1, VT_ARRAY | VT_BYTE, VT_ARRAY | VT_BYTE},
        {VT_BSTR, VT_BSTR, VT_BSTR},
        {VT_BYREF | VT_BSTR, VT_ISTR, VT_BYREF | VT_ISTR},
        {VT_I4, VT_BYTE, VT_I4},
    };
    for (auto &r : rows) {
        declared = r.declared;
        uint16_t vt = r.in;
        vt_map_own_types(&vt, ask, nullptr, 1);
        EXPECT_EQ(vt, r.out) << r.in;
    }
}

TEST(VtNamesPlain, ReportsUnconvertibleToStatus) {
    status_capture_begin();
    vt_report_unconvertible(u"Cannot convert argument of type: ", 36);
    EXPECT_EQ(status_capture_end(), "Cannot convert argument of type: VT_UNSUPPORTED\n");
}

TEST(VtNamesPlain, InterfaceNamesFromRegistry) {
    char tmpl[] = "/tmp/quorva-vtnames-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("XDG_CONFIG_HOME", tmpl, 1);
    ComGuid known = IID_IConnectionPoint, other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    RegistryKey *key = nullptr;
    ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"),
                              u"Interface\\{B196B286-BAB4-101A-B69C-00AA00341D07}", &key), 0);
    const char16_t name[] = u"IConnectionPoint";
    ASSERT_EQ(registry_set(key, u"", REGISTRY_STRING, name, sizeof name), 0);
    registry_close(key);
    EXPECT_EQ(std::u16string(interface_display_name(known)), u"IConnectionPoint");
    EXPECT_EQ(std::u16string(interface_display_name(other)), u"{00000001-0002-0003-0405-060708090A0B}");
    nftw(tmpl, vtnames_remove, 16, FTW_DEPTH | FTW_PHYS);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(wstr_total_length(3, u"ab", (const char16_t *)nullptr, u"cde"), 5u);
    ole_no_op(nullptr, nullptr);
}

TEST_F(VtNames, NameListsByMask) {
    Word *v = vt_name_list(VTL_TYPE);
    reg_ctx.scratch = ws_word(v);
    ASSERT_EQ(ws_array_count(v), 19);
    std::u16string first = vtnames_text(ws_ptr(ws_array_data(v)[0]));
    std::u16string last = vtnames_text(ws_ptr(ws_array_data(v)[18]));
    EXPECT_EQ(first, u"VT_BOOL");
    EXPECT_EQ(last, u"VT_ISTR");
    slot_release(&reg_ctx.scratch);
    v = vt_name_list(VTL_ARRAY | VTL_POINTER);
    reg_ctx.scratch = ws_word(v);
    ASSERT_EQ(ws_array_count(v), 3);
    EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(v)[0])), 0);
    EXPECT_EQ(vtnames_text(ws_ptr(ws_array_data(v)[1])), u"VT_PTR");
    EXPECT_EQ(vtnames_text(ws_ptr(ws_array_data(v)[2])), u"VT_ARRAY");
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = ws_word(guid_to_text(IID_IConnectionPoint));
    Word *t = ws_ptr(reg_ctx.scratch);
    EXPECT_EQ(ws_elem_type(t), ET_CHAR8);
    EXPECT_EQ(vtnames_text(t), u"{B196B286-BAB4-101A-B69C-00AA00341D07}");
}

TEST_F(VtNames, ListFinishCutsBackOrLeavesPrototype) {
    Word free_before = testheap_free_words();
    Word *v = ws_alloc_array(ET_POINTER, 1, 10);
    memset(ws_array_data(v), 0, 10 * sizeof(Word));
    reg_ctx.scratch = ws_word(v);
    for (int i = 0; i < 3; i++) {
        Word e = ws_word(pk_vector_from_wstr(u"abc"));
        ws_array_data(ws_ptr(reg_ctx.scratch))[i] = e;
    }
    ole_list_finish(3);
    v = ws_ptr(reg_ctx.scratch);
    EXPECT_EQ(ws_array_count(v), 3);
    EXPECT_EQ(ws_block_words(v), ws_array_words(ET_POINTER, 1, 3));
    EXPECT_EQ(vtnames_text(ws_ptr(ws_array_data(v)[2])), u"abc");
    EXPECT_TRUE(testheap_walk_ok());
    slot_release(&reg_ctx.scratch);

    v = ws_alloc_array(ET_POINTER, 1, 10);
    memset(ws_array_data(v), 0, 10 * sizeof(Word));
    reg_ctx.scratch = ws_word(v);
    ole_list_finish(0);
    v = ws_ptr(reg_ctx.scratch);
    EXPECT_EQ(ws_array_count(v), 0);
    Word *proto = ws_ptr(ws_array_data(v)[0]);
    ASSERT_EQ(ws_array_count(proto), 2);
    for (int i = 0; i < 2; i++) {
        Word *e = ws_ptr(ws_array_data(proto)[i]);
        EXPECT_TRUE(ws_is_char_type(ws_elem_type(e)));
        EXPECT_EQ(ws_array_count(e), 0);
    }
    slot_release(&reg_ctx.scratch);
    EXPECT_TRUE(testheap_walk_ok());
    EXPECT_EQ(testheap_free_words(), free_before);
}
