// Translation of classic workspaces: names and character arrays through a ⎕AVU table, the
// bridge's hidden names widened as they are, token lines retyped, every holder of a replaced
// block moved to its replacement; classic images made by the test writer load, with their
// symbol tables re-sorted, and ⎕CY brings their data in.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/si.h"
#include "harness.h"
#include "imagewriter.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"
#include "wsimage/translate.h"
#include "wsimage/upgrade.h"

namespace {

struct Translate : ::testing::Test {
    std::string dir;
    uint32_t codes[256];
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("translate_test_");
        // Identity, but F reads as capital phi, whatever the built-in table says.
        for (int i = 0; i < 256; i++) codes[i] = (uint32_t)i;
        codes[(int)'F'] = 0x3A6;
    }
    void TearDown() override { harness_end(); }
    std::string show(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
};

Word *classic_symbol(const char *name) {
    Word bytes = (Word)strlen(name) + 1;
    Word *e = ws_alloc_words(6 + (bytes + 7) / 8);
    memset(e + 1, 0, (size_t)(ws_block_words(e) - 1) * 8);
    e[1] = 1;
    e[2] = BK_SYMBOL | (Word)NC_VARIABLE << 12;
    memcpy(e + 6, name, (size_t)bytes);
    return e;
}

Word *classic_array(int rank, std::vector<Word> shape, const char *chars) {
    Word n = 1;
    for (Word s : shape) n *= s;
    Word *p = ws_alloc_array(ET_CHARAV, rank, n);
    for (int i = 0; i < rank; i++) p[3 + i] = shape[i];
    memcpy(ws_array_data(p), chars, (size_t)n);
    return p;
}

std::u16string wide_name(Word *e) { return std::u16string(static_cast<char16_t *>(sym_name(e))); }

TEST_F(Translate, NamesArraysAndTheirHolders) {
    // The holders: a pointer list in the scratch root, a nested vector in it, the left register.
    // Every new block is stored at once: an allocation may compact.
    Word *list = ws_alloc_words(3 + 8);
    list[1] = 1;
    list[2] = BK_PTRLIST | (Word)8 << 4;
    memset(list + 3, 0, 8 * 8);
    reg_ctx.scratch = ws_word(list);
    auto slot = [](int i) -> Word & { return ws_ptr(reg_ctx.scratch)[3 + i]; };
    slot(0) = ws_word(classic_symbol(" FULLNAME"));
    slot(1) = ws_word(classic_symbol("FULLNAME"));
    slot(2) = ws_word(classic_array(1, {0}, ""));
    slot(3) = ws_word(classic_array(0, {}, "A"));
    slot(4) = ws_word(classic_array(0, {}, "F"));
    slot(5) = ws_word(classic_array(2, {2, 3}, "ABCDEF"));
    slot(6) = ws_word(ws_alloc_array(ET_POINTER, 1, 1));
    ws_array_data(ws_ptr(slot(6)))[0] = slot(5);
    Larg() = slot(5);
    ws_ptr(slot(5))[1] = 3;
    // A function frame whose saved line is a classic token line: retyped, never translated.
    Word *frame = ws_alloc_words(16);
    memset(frame + 1, 0, 15 * 8);
    frame[1] = 1;
    frame[2] = BK_RECORD | (Word)FC_FN << 12;
    slot(7) = ws_word(frame);
    ws_ptr(slot(7))[7] = ws_word(classic_array(1, {2}, "AF"));
    ws_compacted = 0;
    Word empty = slot(2), m = slot(5);

    ASSERT_EQ(ws_load_translate(0x1003, codes), 0);
    bool moved = ws_compacted;
    Word *hidden = ws_ptr(slot(0)), *plain = ws_ptr(slot(1));
    EXPECT_EQ(wide_name(hidden), u" FULLNAME");
    EXPECT_EQ(wide_name(plain), u"\u03A6ULLNAME");
    for (Word *e : {hidden, plain}) {
        EXPECT_TRUE(e[2] & SYMF_WIDE);
        EXPECT_EQ(e[1], 1);
        EXPECT_EQ(sym_class(e), NC_VARIABLE);
    }
    // The empty vector is the same block, now char8.
    if (!moved) {
        EXPECT_EQ(slot(2), empty);
    }
    EXPECT_EQ(ws_elem_type(ws_ptr(slot(2))), ET_CHAR8);
    // The scalars are translated in place and squeezed.
    Word *a = ws_ptr(slot(3)), *f = ws_ptr(slot(4));
    EXPECT_EQ(ws_elem_type(a), ET_CHAR8);
    EXPECT_EQ(*reinterpret_cast<uint8_t *>(ws_array_data(a)), 'A');
    EXPECT_EQ(ws_elem_type(f), ET_CHAR16);
    EXPECT_EQ(*reinterpret_cast<char16_t *>(ws_array_data(f)), 0x3A6);
    // The matrix: a char16 matrix of its shape, every holder moved to it.
    Word *fresh = ws_ptr(slot(5));
    if (!moved) {
        EXPECT_NE(ws_word(fresh), m);
    }
    EXPECT_EQ(ws_elem_type(fresh), ET_CHAR16);
    EXPECT_EQ(ws_rank(fresh), 2);
    EXPECT_EQ(fresh[3], 2);
    EXPECT_EQ(fresh[4], 3);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(ws_array_data(fresh)), 6), u"ABCDE\u03A6");
    EXPECT_EQ(ws_array_data(ws_ptr(slot(6)))[0], ws_word(fresh));
    EXPECT_EQ(Larg(), ws_word(fresh));
    EXPECT_EQ(fresh[1], 3);
    // The token line keeps its bytes.
    Word *line = ws_ptr(ws_ptr(slot(7))[7]);
    EXPECT_EQ(ws_elem_type(line), ET_CHAR8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ws_array_data(line)), 2), "AF");
    slot_release(&Larg());
    slot_release(&reg_ctx.scratch);
    ws_check(2);
}

TEST_F(Translate, DamagedNamesAreRefusedBeforeAnyChange) {
    Word *e = ws_alloc_words(7);
    memset(e + 1, 0, 6 * 8);
    e[1] = 1;
    e[2] = BK_SYMBOL;
    memset(e + 6, 'A', 8);  // no terminator inside the entry
    reg_ctx.scratch = ws_word(e);
    Word *a = classic_array(1, {2}, "AB");
    Larg() = ws_word(a);
    EXPECT_EQ(ws_load_translate(0x1003, codes), -1);
    EXPECT_EQ(ws_elem_type(ws_ptr(Larg())), ET_CHARAV);
    slot_release(&Larg());
    ws_ptr(reg_ctx.scratch)[6] = 0;
    slot_release(&reg_ctx.scratch);
}

TEST_F(Translate, ClassicImagesLoad) {
    const std::vector<std::u16string> &probe = ClassicRoundTripProbe;
    harness_run(ClassicRoundTripSetup);
    std::string before = show(probe);
    ASSERT_EQ(before.find("error 11\nerror"), std::string::npos) << before;
    heap_classic();
    std::string path = dir + "/c.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, WS_SAVE_UNCHECKED), 0);
    std::string image = image_classic(read_file(path));
    ws_make_clear();
    mem_read_set(image.data(), image.size());
    ASSERT_EQ(ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0), 0);
    ws_check(2);
    EXPECT_EQ(show(probe), before);
    EXPECT_EQ(show({u"→3", u"⍴⎕LC"}), "1\n0\n");  // the suspended f goes on and returns

    // Under a ⎕AVU with a and z exchanged the names and data read with z for a: the symbol
    // tables are in the order of the new names.
    write_file(path, image);
    ws_make_clear();
    harness_run({u"t←⎕AVU", u"i←⎕AVU⍳⎕UCS 'az'", u"t[i]←t[⌽i]", u"⎕AVU←t"});
    mem_read_set(image.data(), image.size());
    ASSERT_EQ(ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0), 0);
    ws_check(2);
    EXPECT_EQ(show({u"zpple", u"m", u"⎕NC 'zpple'", u"⎕NC 'apple'", u"ns.v"}), "hello\nzbc\ndef\n2\n0\nin ns\n");
    // ⎕CY brings character data and names in translated.
    ws_make_clear();
    harness_run({u"t←⎕AVU", u"i←⎕AVU⍳⎕UCS 'az'", u"t[i]←t[⌽i]", u"⎕AVU←t"});
    std::u16string cy = u"(↑'zpple' 'm') ⎕CY '";  // a vector would be one name
    for (char c : path) cy += (char16_t)c;
    cy += u"'";
    EXPECT_EQ(show({cy, u"zpple", u"m", u"⎕DR m"}), "hello\nzbc\ndef\n80\n");
    ws_check(2);
}

// Damaged classic images and images of older versions: every load answers 0 or a load code.
TEST_F(Translate, DamagedImagesAreRefusedOrLoad) {
    harness_run({u"a←(⍳3)'xyz'(2 2⍴'abcd')", u"⎕FX 'r←f x' 'r←x'", u"ns←⎕NS ''", u"ns.q←⊂'q'",
                 u"g←{⍵}"});
    heap_classic();
    std::string path = dir + "/m.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, WS_SAVE_UNCHECKED), 0);
    std::string native = read_file(path);
    const std::string images[] = {image_classic(native), image_of_version(native, 0x0C03),
                                  image_classic(image_of_version(native, 0x0B00))};
    std::mt19937_64 rng(63);
    int loaded = 0;
    for (const std::string &good : images) {
        size_t heap_end = good.size() - 1;
        while (heap_end > 0 && good[heap_end] != '\0') heap_end--;  // before the information text
        for (int round = 0; round < 150; round++) {
            std::string b = good;
            if (round % 3 == 2) {
                b.resize(rng() % good.size());
            } else {
                for (int k = 0; k < 1 + (int)(rng() % 4); k++) {
                    size_t at = 40 + rng() % (heap_end - 40);
                    b[at] = (char)(b[at] ^ (1 << (rng() % 8)));
                }
            }
            mem_read_set(b.data(), b.size());
            int code = ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0);
            EXPECT_TRUE(code == 0 || (code <= -514 && code >= -556)) << round << " " << code;
            if (code == 0) loaded++;
            ws_make_clear();
        }
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
