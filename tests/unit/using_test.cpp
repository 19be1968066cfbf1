// The assembly search list of ⎕USING with a fake bridge, the cached handle dropped when ⎕USING
// changes, and the one-character UTF-8 codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dotnet/bridge.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/external/using.h"
#include "scalar/sf.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

std::vector<std::u16string> loaded;
uint64_t fake_load(const BridgeFn *, void *, int64_t, uint64_t, const char16_t *text) {
    loaded.push_back(text);
    return 0x1000 + loaded.size();
}
BridgeFn using_table[BRIDGE_SLOTS];

Word *char8_vector(const std::u32string &s) {
    return testheap_int_array(ET_CHAR8, std::vector<int64_t>(s.begin(), s.end()));
}

struct Using : ::testing::Test {
    void SetUp() override {
        testheap_real_init(16 << 20);
        sf_tables_init();
        ws_make_clear();
        loaded.clear();
        using_table[BRIDGE_ASSEMBLY_LIST] = bridge_fn(fake_load);
        bridge_test_install(using_table);
    }
    void TearDown() override {
        bridge_test_install(nullptr);
        reg_release_all();
        testheap_real_free();
    }
    // ⎕USING←value through the system-variable setter.
    void set_using(Word *value) {
        Rarg() = ws_word(value);
        AplErr e = apl_catch([] { sysvar_make_value(SVN_USING); });
        EXPECT_FALSE(e.raised);
        reg_release_all();
    }
};

TEST_F(Using, AssemblyListNamespacesAndTheCachedHandle) {
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = ws_array_data(v)[1] = 0;
    Held held(v);
    ws_array_data(held.array())[0] = ws_word(char8_vector(U"System"));
    ws_array_data(held.array())[1] = ws_word(char8_vector(U"System.IO,io.dll"));
    ws_add_ref(held.root.value);
    set_using(held.array());
    char16_t text[64];
    EXPECT_EQ(using_assembly_text(*sysvar_cell(SVN_USING), text, 64), 19u);
    EXPECT_EQ(std::u16string(text), u"mscorlib.dll,io.dll");
    EXPECT_EQ(using_namespaces_text(text, 64), 16u);
    EXPECT_EQ(std::u16string(text), u"System,System.IO");
    EXPECT_EQ(using_namespaces_text(text, 10), 6u);  // the second field does not fit
    int shortest;
    EXPECT_EQ(using_name_lengths(*sysvar_cell(SVN_USING), &shortest), 9);
    EXPECT_EQ(shortest, 6);
    // The handle is made once and kept, until ⎕USING changes.
    void *h = using_handle();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(using_handle(), h);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], u"mscorlib.dll,io.dll");
    set_using(char8_vector(U"System.Text"));
    EXPECT_NE(using_handle(), h);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1], u"mscorlib.dll");
    // Without a bridge there is no list to load and nothing is cached.
    bridge_test_install(nullptr);
    set_using(char8_vector(U"System"));
    EXPECT_EQ(using_handle(), nullptr);
}

// Every space's cached handle goes: the next use in either space loads its list again.
TEST_F(Using, ForgetHandlesClearsEverySpace) {
    set_using(char8_vector(U"System,a.dll"));
    void *root_handle = using_handle();
    LocalRoot child;
    roots_link(&child, ws_word(ns_create(nullptr)));
    ns_set_current(child.value);
    void *child_handle = using_handle();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(using_handle(), root_handle) << "kept until forgotten";
    ASSERT_EQ(loaded.size(), 2u);
    using_forget_handles();
    EXPECT_NE(using_handle(), root_handle);
    EXPECT_EQ(loaded.size(), 3u);
    ns_set_current(child.value);
    EXPECT_NE(using_handle(), child_handle);
    ns_set_current(root_slot(RT_ROOT_SPACE));
    EXPECT_EQ(loaded.size(), 4u);
    slot_release(&child.value);
    roots_unlink(&child);
}

TEST(Utf8Char, ThirtyOneBitFormAndOverlongRefusal) {
    uint8_t b[8] = {};
    EXPECT_EQ(utf8_encode_char(0x7FFFFFFF, b), 6);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}));
    uint32_t cp = 0;
    EXPECT_EQ(utf8_decode_char(&cp, b), 6);
    EXPECT_EQ(cp, 0x7FFFFFFFu);
    EXPECT_EQ(utf8_encode_char(0x80000000u, b), -1);
    struct { std::vector<uint8_t> bytes; int n; uint32_t cp; } cases[] = {
        {{0x41, 0}, 1, 0x41},
        {{0xC3, 0xA9, 0}, 2, 0xE9},
        {{0xE2, 0x8D, 0xB3, 0}, 3, 0x2373},
        {{0xF0, 0x9F, 0x98, 0x80, 0}, 4, 0x1F600},
        {{0xC1, 0x81, 0}, -1, 0},        // overlong two-byte form of 0x41
        {{0xE0, 0x81, 0x81, 0}, -1, 0},  // overlong three-byte form
        {{0xC3, 0x41, 0}, -1, 0},        // not a continuation byte
        {{0xFF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0}, -1, 0},
    };
    for (auto &c : cases) {
        uint32_t got = 0;
        EXPECT_EQ(utf8_decode_char(&got, c.bytes.data()), c.n);
        if (c.n > 0) {
            EXPECT_EQ(got, c.cp);
            uint8_t out[8];
            EXPECT_EQ(utf8_encode_char(c.cp, out), c.n);
            EXPECT_EQ(std::vector<uint8_t>(out, out + c.n), std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + c.n));
        }
    }
}

}  // namespace
