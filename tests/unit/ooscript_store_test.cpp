// Script source storage: lines compressed with their character set and expanded again, the
// 257-code limit of the set, an expansion that fails raising the service's error, and the
// lines a fix keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "oo/script.h"
#include "search/match.h"
#include "structural/srclink.h"

namespace {

struct OoScriptStore : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// A nested vector of character lines (count 1).
Word store_lines(const std::vector<std::u16string> &lines) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, lines.size())));
    for (size_t i = 0; i < lines.size(); i++) {
        Word *t = pk_vector_from_wstr(lines[i].c_str());
        ws_array_data(ws_ptr(v.value))[i] = ws_word(t);
    }
    roots_unlink(&v);
    return v.value;
}

std::vector<int64_t> store_codes(Word set) {
    std::vector<int64_t> out;
    for (Word i = 0; i < ws_array_count(ws_ptr(set)); i++) out.push_back(pk_item_as_int(ws_ptr(set), (int64_t)i, -1));
    return out;
}

// The compressed copy expands to the lines; both roots are let go.
void store_expand_matches(LocalRoot *copy, LocalRoot *lines) {
    LocalRoot *head = roots_head;
    oo_expand_source(&copy->value);
    EXPECT_EQ(roots_head, head) << "the roots as they were";
    EXPECT_EQ(arrays_match(copy->value, lines->value), 1);
    slot_release(&copy->value);
    slot_release(&lines->value);
    roots_unlink(copy);
    roots_unlink(lines);
}

TEST_F(OoScriptStore, AsciiLinesCompressAndExpand) {
    LocalRoot lines, copy;
    roots_link(&lines, store_lines({u":Class C", u"  ∇ r←m", u"r←'cab'", u"∇", u":EndClass"}));
    roots_link(&copy, ws_counted(lines.value));
    oo_compress_source(&copy.value);
    ASSERT_TRUE(oo_is_compressed_source(copy.value));
    Word set = ws_ptr(copy.value)[CS_CHARSET];
    std::u16string all = u":Class C  ∇ r←mr←'cab'∇:EndClass";
    std::vector<int64_t> want(all.begin(), all.end());
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(store_codes(set), want);
    EXPECT_EQ(ws_elem_type(ws_ptr(set)), ET_INT16);  // squeezed: ∇ and ← need 16 bits
    store_expand_matches(&copy, &lines);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(OoScriptStore, TheSetStopsAt257Codes) {
    std::u16string a, b;
    for (int i = 0; i < 200; i++) a += (char16_t)(0x100 + i);
    for (int i = 200; i < 300; i++) b += (char16_t)(0x100 + i);
    LocalRoot lines, copy;
    roots_link(&lines, store_lines({a, b}));
    roots_link(&copy, ws_counted(lines.value));
    oo_compress_source(&copy.value);
    ASSERT_TRUE(oo_is_compressed_source(copy.value));
    std::vector<int64_t> codes = store_codes(ws_ptr(copy.value)[CS_CHARSET]);
    ASSERT_EQ(codes.size(), (size_t)SOURCE_CHARSET_MAX);
    EXPECT_EQ(codes.front(), 0x100);
    EXPECT_EQ(codes.back(), 0x100 + 256);
    store_expand_matches(&copy, &lines);
}

// Stored data that are no compressed array: ⎕SRC raises the compression service's error.
TEST_F(OoScriptStore, AFailedExpansionRaisesTheServiceError) {
    harness_run({u"r←⎕FIX ':Class C' '∇ r←m' ':Access Public' 'r←1' '∇' ':EndClass'"});
    Word info = ws_ptr(*src_slot(harness_value(u"C")))[SRC_SCRIPT];
    Word rec = ws_array_data(ws_ptr(info))[0];
    ASSERT_TRUE(oo_is_compressed_source(rec));
    Word *v = ws_alloc_array(ET_INT8, 1, 12);
    for (int i = 0; i < 12; i++) reinterpret_cast<int8_t *>(ws_array_data(v))[i] = (int8_t)(i * 7 + 1);
    info = ws_ptr(*src_slot(harness_value(u"C")))[SRC_SCRIPT];
    rec = ws_array_data(ws_ptr(info))[0];
    Word old = ws_ptr(rec)[CS_DATA];
    ws_ptr(rec)[CS_DATA] = ws_word(v);
    slot_release(&old);
    std::string shown = harness_shown({u"⎕SRC C"});
    EXPECT_NE(shown.find("error 11"), std::string::npos) << shown;
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A fix keeps its lines compressed; ⎕SRC gives them back as written.
TEST_F(OoScriptStore, AFixKeepsItsLinesCompressed) {
    harness_run({u"r←⎕FIX ':Class C' '∇ r←m' ':Access Public' 'r←1' '∇' ':EndClass'", u"s←⎕SRC C"});
    Word *slot = src_slot(harness_value(u"C"));
    ASSERT_TRUE(slot && pi_is_block(*slot));
    Word info = ws_ptr(*slot)[SRC_SCRIPT];
    ASSERT_EQ(pi_kind(info), BK_NESTED);
    EXPECT_TRUE(oo_is_compressed_source(ws_array_data(ws_ptr(info))[0]));
    EXPECT_EQ(ws_array_count(ws_ptr(harness_value(u"s"))), 6);
}

// Lines too large for the compression service to copy in a small workspace (WS FULL inside it):
// the plain lines stay, the same array, and the workspace is sound.
TEST_F(OoScriptStore, ACompressionFailureKeepsThePlainLines) {
    harness_end();
    harness_begin(16 << 20);
    LocalRoot lines;
    roots_link(&lines, store_lines({u":Class C", u"", u":EndClass"}));
    Word *big = ws_alloc_array(ET_CHAR8, 1, 8 << 20);
    memset(ws_array_data(big), 'a', 8 << 20);
    Word *slot = &ws_array_data(ws_ptr(lines.value))[1];
    slot_release(slot);
    *slot = ws_word(big);
    Word before = lines.value;
    err_main_started = 1;  // errors reach the local trap, as in a running session
    oo_compress_source(&lines.value);
    err_main_started = 0;
    EXPECT_EQ(lines.value, before);
    EXPECT_FALSE(oo_is_compressed_source(lines.value));
    slot_release(&lines.value);
    roots_unlink(&lines);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
