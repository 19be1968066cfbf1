// NDISPATCH's hand-overs, the runtime versions and configuration text over qwin's combo box and
// edit, and NetControl creations that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dotnet/bridge.h"
#include "dotnet/netcontrol.h"
#include "dotnet/netobjects.h"
#include "guitest.h"
#include "harness.h"
#include "host/system/registry.h"
#include "host/window/classes.h"
#include "testfiles.h"

namespace {

// ---- NDISPATCH ----

// The requests handed over, and a wrapped interface that records its own calls.
std::vector<std::vector<uint64_t>> posted;
int32_t record_post(uint64_t *record) {
    posted.emplace_back(record, record + NET_DISPATCH_WORDS);
    return 7;
}

struct Wrapped {
    const ComFn *vtable;
    int queries = 0, add_refs = 0, releases = 0;
};
HResult wrapped_query(Wrapped *w, const ComGuid *, ComObject **out) {
    w->queries++;
    *out = nullptr;
    return COM_S_OK;
}
uint32_t wrapped_add_ref(Wrapped *w) { return (uint32_t)++w->add_refs; }
uint32_t wrapped_release(Wrapped *w) { return (uint32_t)++w->releases; }
const ComFn WrappedVtable[] = {com_fn(wrapped_query), com_fn(wrapped_add_ref), com_fn(wrapped_release)};

struct Ndispatch : ::testing::Test {
    Wrapped inner{WrappedVtable};
    ComObject *entry = nullptr;  // the OLE client object's IDispatch word of the test
    int32_t (*saved_post)(uint64_t *) = ndispatch_post;
    ComObject **(*saved_word)(Word *) = ndispatch_dispatch_word;
    void SetUp() override {
        posted.clear();
        ndispatch_post = record_post;
    }
    void TearDown() override {
        ndispatch_post = saved_post;
        ndispatch_dispatch_word = saved_word;
    }
    ComObject *inner_object() { return reinterpret_cast<ComObject *>(&inner); }
};

ComObject **test_word = nullptr;
ComObject **give_word(Word *) { return test_word; }

TEST_F(Ndispatch, QueryInterfaceIsHandedOverOnlyFromTheInterpreterThread) {
    ComObject *d = ndispatch_new();
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->name, "NDISPATCH");
    ndispatch_wrapped(d) = inner_object();
    ComObject *out = nullptr;
    ASSERT_TRUE(ndispatch_on_interpreter_thread());
    EXPECT_EQ(com_query(d, &IID_IDispatch, &out), 7);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0][0], (uint64_t)NDR_QUERY_INTERFACE);
    EXPECT_EQ(posted[0][3], (uint64_t)(uintptr_t)&inner);
    EXPECT_EQ(posted[0][4], (uint64_t)(uintptr_t)&IID_IDispatch);
    EXPECT_EQ(posted[0][5], (uint64_t)(uintptr_t)&out);
    std::thread([&] { EXPECT_EQ(com_query(d, &IID_IDispatch, &out), COM_S_OK); }).join();
    EXPECT_EQ(posted.size(), 1u) << "another thread calls the wrapped interface itself";
    EXPECT_EQ(inner.queries, 1);
    // The automation methods are always handed over, as requests 4 to 7.
    uint32_t count = 0;
    com_call<HResult>(d, 3, &count);
    com_call<HResult>(d, 4, 2u, 9u, &out);
    char16_t *names[1] = {nullptr};
    int32_t ids[1] = {};
    com_call<HResult>(d, 5, &IID_IUnknown, names, 1u, 9u, ids);
    std::thread([&] {
        com_call<HResult>(d, 6, (int32_t)12, &IID_IUnknown, 9u, (uint16_t)1, (void *)nullptr, (void *)nullptr,
                          (void *)nullptr, (uint32_t *)nullptr);
    }).join();
    ASSERT_EQ(posted.size(), 5u);
    for (int i = 1; i <= 4; i++) {
        EXPECT_EQ(posted[(size_t)i][0], (uint64_t)(NDR_TYPE_INFO_COUNT + i - 1));
        EXPECT_EQ(posted[(size_t)i][3], (uint64_t)(uintptr_t)&inner);
    }
    EXPECT_EQ(posted[1][4], (uint64_t)(uintptr_t)&count);
    EXPECT_EQ(posted[2][4], 2u | (9ull << 32)) << "index and locale in one word";
    EXPECT_EQ(posted[4][4], 12u);
    // Releasing at count 0 hands over request 3, answers 0 and frees the wrapper.
    EXPECT_EQ(com_release(d), 0u);
    EXPECT_EQ(posted.back()[0], (uint64_t)NDR_RELEASE);
}

TEST_F(Ndispatch, WrapPutsTheWrapperInTheObjectsDispatchWord) {
    Word slot = 0;
    EXPECT_EQ(ndispatch_wrap(&slot), nullptr) << "no OLE client layer: nothing is wrapped";
    entry = inner_object();
    test_word = &entry;
    ndispatch_dispatch_word = give_word;
    ComObject *d = ndispatch_wrap(&slot);
    ASSERT_TRUE(d);
    EXPECT_EQ(entry, d);
    EXPECT_EQ(ndispatch_wrapped(d), inner_object());
    EXPECT_EQ(d->count, 1);
    EXPECT_EQ(inner.add_refs, 1);
    EXPECT_EQ(com_release(d), 0u);
    test_word = nullptr;
}

// ---- Runtime configuration ----

struct RuntimeConfig : ::testing::Test {
    std::string dir;
    void SetUp() override {
        guitest_begin();
        dir = test_temp_dir("netcontrol_test_");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
        guitest_end();
    }
    static QwHwnd window(const char16_t *cls) {
        return qw_create_window(0, cls, u"", WS_VISIBLE | (cls[0] == u'C' ? CBS_DROPDOWNLIST : 0), 0, 0, 50, 20, 0, 0, 0);
    }
    static std::u16string text_of(QwHwnd h) {
        char16_t buf[4096] = {};
        qw_get_window_text(h, buf, 4096);
        return buf;
    }
};

TEST_F(RuntimeConfig, OnlyV4NamesOtherThanV40AreListedAndV4IsWrittenAsV40) {
    QwHwnd combo = window(u"COMBOBOX"), edit = window(u"EDIT");
    net_framework_versions(0, combo);
    EXPECT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 0) << "no NDP key: nothing";
    RegistryKey *key = nullptr;
    RegistryKey *root = registry_root(u"HKEY_LOCAL_MACHINE");
    for (const char16_t *v : {u"v2.0.50727", u"v3.5", u"v4", u"v4.0"}) {
        std::u16string path = std::u16string(NET_NDP_KEY) + u"\\" + v;
        ASSERT_EQ(registry_create(root, path.c_str(), &key), 0);
        registry_close(key);
    }
    qw_set_window_text(edit, u"old");
    EXPECT_FALSE(net_config_text(combo, edit));
    EXPECT_EQ(text_of(edit), u"") << "no selection empties the text box";
    net_framework_versions(0, combo);
    ASSERT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 1);
    qw_send(combo, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(net_config_text(combo, edit));
    std::u16string text = text_of(edit);
    EXPECT_EQ(text, net_config_format(u"v4.0"));
    EXPECT_NE(text.find(u"\t\t<supportedRuntime version=\"v4.0\"/>\r\n"), std::u16string::npos);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find(u"\r\n", at)) != std::u16string::npos; at += 2) lines++;
    EXPECT_EQ(lines, 8u);
}

// ---- NetControl ----

TEST(NetControl, CreationFailsWithoutAClassNameOrWhenUsingDoesNotResolveIt) {
    guitest_begin();
    bridge_reset_for_tests();
    HarnessRun r = harness_run({u"'f'⎕WC'Form'", u"'f.c'⎕WC'NetControl'"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].source + std::to_string(r.errors[0].line), "wc14") << "the failed creation's error";
    EXPECT_FALSE(bridge_in_use()) << "no class name: the bridge is not loaded";
    r = harness_run({u"⎕USING←,⊂'System'", u"'f.c'⎕WC'NetControl'('ClassName' 'NoSuchControl')"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].source + std::to_string(r.errors[0].line), "wc14");
    EXPECT_EQ(net_control_count, 0);
    guitest_end();
}

}  // namespace
