// I-beam 10001 with the test program as the embedding host: the call the host gets and the
// answer that comes back.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

#include "harness.h"
#include "sysfns/themedfile.h"
#include "testheap.h"

namespace {

struct ThemedCall {
    int32_t open, zero, size, zero2;
    std::u16string initial;
};
std::vector<ThemedCall> themed_test_seen;

}  // namespace

// The host's export, found by name in the test program.
extern "C" int32_t Themed_SelectFile(int32_t open, int32_t zero, char16_t *buffer, int32_t size, int32_t zero2) {
    themed_test_seen.push_back({open, zero, size, zero2, buffer});
    std::u16string chosen = u"/home/u/chosen ⍳.txt";
    for (size_t i = 0; i <= chosen.size(); i++) buffer[i] = i < chosen.size() ? chosen[i] : 0;
    return 7;
}

namespace {

TEST(ThemedFile, CallsTheHostsExport) {
    harness_begin();
    themed_test_seen.clear();
    harness_run({u"a←10001⌶'data.txt'"});
    EXPECT_TRUE(themed_test_seen.empty()) << "no host: nothing called";
    void *self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    themed_set_host_module(self);
    harness_run({u"b←10001⌶'data.txt'", u"c←'save'(10001⌶)''", u"ok←(a≡0 'data.txt'),(b≡7 '/home/u/chosen ⍳.txt'),c≡7 '/home/u/chosen ⍳.txt'"});
    themed_set_host_module(nullptr);
    dlclose(self);
    Word *ok = ws_ptr(harness_value(u"ok"));
    ASSERT_EQ(ws_array_count(ok), 3u);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(testheap_bit(reinterpret_cast<uint8_t *>(ws_array_data(ok)), i)) << i;
    ASSERT_EQ(themed_test_seen.size(), 2u);
    struct Expected {
        int32_t open;
        std::u16string initial;
    } expected[] = {{1, u"data.txt"}, {0, u""}};
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(themed_test_seen[i].open, expected[i].open) << i;
        EXPECT_EQ(themed_test_seen[i].initial, expected[i].initial) << i;
        EXPECT_EQ(themed_test_seen[i].zero, 0);
        EXPECT_EQ(themed_test_seen[i].size, THEMED_BUFFER);
        EXPECT_EQ(themed_test_seen[i].zero2, 0);
    }
    harness_end();
}

}  // namespace
