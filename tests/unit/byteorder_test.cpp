// Byte-order swapping of stored blocks, on synthetic blocks as the other platform writes them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "memory/byteorder.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

// The stored type word of the other platform: fields from the top of F down (widths in
// declaration order, negative for unused bits), F written most significant byte first.
Word foreign_type(std::initializer_list<std::pair<int, uint32_t>> fields) {
    uint32_t f = 0;
    int top = 32;
    for (auto [width, value] : fields) {
        int n = width < 0 ? -width : width;
        top -= n;
        if (width > 0) f |= (value & ((1u << n) - 1)) << top;
    }
    uint8_t bytes[8] = {(uint8_t)(f >> 24), (uint8_t)(f >> 16), (uint8_t)(f >> 8), (uint8_t)f};
    Word w;
    memcpy(&w, bytes, 8);
    return w;
}

Word rev(Word v) { return (Word)__builtin_bswap64((uint64_t)v); }

// A foreign array block: size, count, type word, shape, then the data as given (raw words).
std::vector<Word> foreign_array(int kind, int type, std::vector<Word> shape, std::vector<Word> data) {
    std::vector<Word> b = {rev(-(Word)(3 + shape.size() + data.size())), rev(1),
                           foreign_type({{4, (uint32_t)kind}, {4, (uint32_t)shape.size()},
                                         {4, (uint32_t)type}, {1, 0}, {1, 1}})};
    for (Word s : shape) b.push_back(rev(s));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(ByteOrder, BytesAndBits) {
    EXPECT_EQ(bits_reverse64(1), 0x8000000000000000ull);
    EXPECT_EQ(bits_reverse64(0x00000000000000F0ull), 0x0F00000000000000ull);
    EXPECT_EQ(bits_reverse64(bits_reverse64(0x123456789abcdef0ull)), 0x123456789abcdef0ull);
    uint8_t run[15];
    for (int i = 0; i < 15; i++) run[i] = (uint8_t)i;
    swap_run(run, 15);
    const uint8_t want[15] = {7, 6, 5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 13, 12, 14};
    EXPECT_EQ(memcmp(run, want, 15), 0);
}

TEST(ByteOrder, FreeBlockChangesOnlyItsSize) {
    std::vector<Word> b = {rev(5), 0x1111, 0x2222, 0x3333, 0x4444};
    EXPECT_EQ(swap_image_block(b.data(), 5), SWAP_OK);
    EXPECT_EQ(b, (std::vector<Word>{5, 0x1111, 0x2222, 0x3333, 0x4444}));
}

TEST(ByteOrder, ArrayDataByElementType) {
    // Booleans and 8-bit characters are byte streams.
    for (int type : {ET_BOOL, ET_CHAR8}) {
        std::vector<Word> b = foreign_array(BK_SIMPLE, type, {8}, {0x0102030405060708});
        ASSERT_EQ(swap_image_block(b.data(), (Word)b.size()), SWAP_OK);
        EXPECT_EQ(b[0], -5);
        EXPECT_EQ(b[1], 1);
        EXPECT_EQ(ws_elem_type(b.data()), type);
        EXPECT_EQ(ws_rank(b.data()), 1);
        EXPECT_EQ(b[2] & 0x2000, 0x2000);  // the squeezed flag
        EXPECT_EQ(b[3], 8);
        EXPECT_EQ(b[4], 0x0102030405060708);
    }
    // Three int32 items, each reversed by 4 bytes.
    std::vector<Word> b = foreign_array(BK_SIMPLE, ET_INT32, {3}, {0, 0});
    const uint8_t items[12] = {0, 0, 0, 1, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE};
    memcpy(&b[4], items, 12);
    ASSERT_EQ(swap_image_block(b.data(), (Word)b.size()), SWAP_OK);
    int32_t got[3];
    memcpy(got, &b[4], 12);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 256);
    EXPECT_EQ(got[2], -2);
    // A decimal's 16 bytes end for end.
    std::vector<Word> d = foreign_array(BK_SIMPLE, ET_DEC128, {}, {0, 0});
    uint8_t dec[16];
    for (int i = 0; i < 16; i++) dec[i] = (uint8_t)i;
    memcpy(&d[3], dec, 16);
    ASSERT_EQ(swap_image_block(d.data(), (Word)d.size()), SWAP_OK);
    memcpy(dec, &d[3], 16);
    for (int i = 0; i < 16; i++) EXPECT_EQ(dec[i], 15 - i) << i;
}

TEST(ByteOrder, NestedItemsThroughTheWalker) {
    std::vector<Word> b = foreign_array(BK_NESTED, ET_POINTER, {2}, {rev(0x1000), rev(7)});
    ASSERT_EQ(swap_image_block(b.data(), (Word)b.size()), SWAP_OK);
    EXPECT_EQ(b[4], 0x1000);
    EXPECT_EQ(b[5], 7);
}

TEST(ByteOrder, SymbolNames) {
    // 9 words: links in 3-5, word 6, the name from word 7.
    auto symbol = [](bool characters) {
        std::vector<Word> b = {rev(-9), rev(1), 0, rev(0x100), rev(0x200), rev(0x300), 0, 0, 0};
        b[2] = foreign_type({{4, BK_SYMBOL}, {6, 0}, {1, 0}, {1, 0}, {4, 0}, {8, 0}, {1, 0},
                             {2, 0}, {1, (uint32_t)characters}});  // bit 27: characters
        const char16_t be[4] = {0x4100, 0x4200, 0, 0x4300};  // "AB", the end, then beyond it
        memcpy(&b[7], be, 8);
        return b;
    };
    std::vector<Word> plain = symbol(false);
    Word name = plain[7];
    ASSERT_EQ(swap_image_block(plain.data(), 9), SWAP_OK);
    EXPECT_EQ(plain[7], name);  // no character flag: the name words stay
    EXPECT_EQ(plain[3], 0x100);
    EXPECT_EQ(plain[5], 0x300);
    std::vector<Word> named = symbol(true);
    ASSERT_EQ(swap_image_block(named.data(), 9), SWAP_OK);
    EXPECT_EQ(named[2] & (1 << 27), 1 << 27);
    const char16_t *text = reinterpret_cast<const char16_t *>(&named[7]);
    EXPECT_EQ(text[0], u'A');
    EXPECT_EQ(text[1], u'B');
    EXPECT_EQ(text[3], 0x4300);  // after the end: untouched
}

// Symbol entries with word 4 zero: the short entries of the older layout get only their kind
// (and bit 31 when 8 words long); a table head of this layout (flags for a 16-bit name and an
// owner word, the name U+FFFF at word 7) keeps every flag whatever its word 5 holds, even a
// value whose bytes hold the 16-bit 255 that marks a short entry.
TEST(ByteOrder, ShortSymbolEntriesAndTableHeads) {
    const Word value = 0x00007F1200FF0010;  // bytes 4 and 5 of the stored word: 0, 255
    const uint8_t mark[2] = {0, 255};
    Word marked = 0;
    memcpy(&marked, mark, 2);
    const char16_t head_name[4] = {0xFFFF, 0, 0, 0};
    Word head = 0;
    memcpy(&head, head_name, 8);
    // words: 6, 7 or 8; flags: 16-bit name and owner; word 5 and word 7 as stored.
    struct Case {
        const char *what;
        Word words;
        bool flags;
        Word w5, w7;
        Word want;  // the rebuilt type word
    } cases[] = {
        {"6 words, word 5 zero", 6, true, 0, 0, BK_SYMBOL},
        {"7 words, 255 in word 5", 7, true, marked, 0, BK_SYMBOL},
        {"8 words, 255 in word 7", 8, false, 0, marked, BK_SYMBOL | SYMF_OWNED},
        {"8 words, 255 in word 5", 8, true, marked, 0, BK_SYMBOL | SYMF_OWNED},
        {"a table head with a value", 8, true, rev(value), head, BK_SYMBOL | SYMF_WIDE | SYMF_OWNED},
        {"a table head", 8, true, 0, head, BK_SYMBOL | SYMF_WIDE | SYMF_OWNED},
    };
    for (const Case &c : cases) {
        std::vector<Word> b((size_t)c.words, 0);
        b[0] = rev(-c.words);
        b[1] = rev(1);
        b[2] = foreign_type({{4, BK_SYMBOL}, {6, 0}, {1, 0}, {1, 0}, {4, 0}, {8, 0}, {1, 0}, {2, 0},
                             {1, (uint32_t)c.flags}, {1, 0}, {1, 0}, {1, 0}, {1, 1}});
        b[3] = rev(0x2000);
        b[5] = c.w5;
        if (c.words == 8) b[7] = c.w7;
        ASSERT_EQ(swap_image_block(b.data(), c.words), SWAP_OK) << c.what;
        EXPECT_EQ(b[2], c.want) << c.what;
        EXPECT_EQ(b[3], 0x2000) << c.what;
        if (c.w5 == rev(value)) {
            EXPECT_EQ(b[5], value) << c.what;
        }
    }
}

// Records as the other platform holds them: words after the type word high byte first, but a
// statement-list frame's 32-bit count and offsets (two to a word from word 4) each in its own
// width, so that the count stays in the first half of word 4, and a frame's saved flag bytes
// as bytes.
// A foreign record of the given words, class and subtype, linked to link, the rest zero.
std::vector<Word> foreign_record(Word words, int cls, int subtype, Word link) {
    std::vector<Word> b((size_t)words, 0);
    b[0] = rev(-words);
    b[1] = rev(1);
    b[2] = foreign_type({{4, BK_RECORD}, {8, (uint32_t)subtype}, {4, (uint32_t)cls}});
    b[3] = rev(link);
    return b;
}

TEST(ByteOrder, RecordWordsByClass) {
    std::vector<Word> list = foreign_record(7, 6, 0, 0x2000);
    const uint8_t ints[16] = {0, 0, 0, 3, 0, 0, 1, 2, 0, 0, 0, 40, 0xFF, 0xFF, 0xFF, 0xFE};
    memcpy(&list[4], ints, 16);
    ASSERT_EQ(swap_image_block(list.data(), 7), SWAP_OK);
    EXPECT_EQ((list[2] >> 12) & 15, 6);
    EXPECT_EQ(list[3], 0x2000);
    const int32_t *w = reinterpret_cast<const int32_t *>(&list[4]);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[1], 258);
    EXPECT_EQ(w[2], 40);
    EXPECT_EQ(w[3], -2);
    // A context frame: word 8 a number; its 24 flag bytes (words 9-11) keep their order, the
    // bits of each byte allocated from the top.
    std::vector<Word> context(12, 0);
    context[0] = rev(-12);
    context[1] = rev(1);
    context[2] = foreign_type({{4, BK_RECORD}, {8, 1}, {4, 2}});
    context[8] = rev(0x1234);
    uint8_t *flags = reinterpret_cast<uint8_t *>(&context[9]);
    flags[0] = 0x80;   // flag byte 0, bit 0
    flags[17] = 0x01;  // flag byte 17, bit 7
    flags[23] = 0xC0;  // flag byte 23, bits 0 and 1
    ASSERT_EQ(swap_image_block(context.data(), 12), SWAP_OK);
    EXPECT_EQ(context[8], 0x1234);
    uint8_t want[24] = {};
    want[0] = 0x01, want[17] = 0x80, want[23] = 0x03;
    EXPECT_EQ(memcmp(&context[9], want, 24), 0);
    // A localisation frame: every word a number or pointer of 8 bytes.
    std::vector<Word> locals = {rev(-8), rev(1), foreign_type({{4, BK_RECORD}, {8, 0}, {4, 4}}),
                                rev(0x2000), rev(1), rev(0x3000), rev(0x4000), rev(-5)};
    ASSERT_EQ(swap_image_block(locals.data(), 8), SWAP_OK);
    EXPECT_EQ(locals[4], 1);
    EXPECT_EQ(locals[6], 0x4000);
    EXPECT_EQ(locals[7], -5);
}

// A running dfn frame (30 words, 15 counted slots): words 20-25 are numbers (word 22 the depth
// from which its call hid names), word 26 the flags word in fields, words 27-29 the caller's 24
// flag bytes, kept in their order with the bits of each byte turned.
TEST(ByteOrder, DfnFrameWords) {
    std::vector<Word> d = foreign_record(30, 5, 0x14, 0x3000);
    d[4] = rev(15);
    for (Word w = 5; w < 20; w++) d[w] = rev(0x1000 + 8 * w);
    for (Word w = 20; w < 26; w++) d[w] = rev(100 + w);
    // Kind 2, window 3, made by the loop, suspended.
    d[26] = foreign_type({{8, 2}, {8, 3}, {2, 0}, {2, 1}, {1, 1}});
    uint8_t *flags = reinterpret_cast<uint8_t *>(&d[27]);
    flags[0] = 0x80;   // flag byte 0, bit 0
    flags[9] = 0x01;   // flag byte 9, bit 7
    flags[23] = 0xC0;  // flag byte 23, bits 0 and 1
    ASSERT_EQ(swap_image_block(d.data(), 30), SWAP_OK);
    EXPECT_EQ(d[2] & 0xFFFF, 0x5145);
    EXPECT_EQ(d[3], 0x3000);
    EXPECT_EQ(d[4], 15);
    for (Word w = 5; w < 20; w++) EXPECT_EQ(d[w], 0x1000 + 8 * w) << w;
    for (Word w = 20; w < 26; w++) EXPECT_EQ(d[w], 100 + w) << w;
    EXPECT_EQ(d[26], 2 | 3 << 8 | 0x40000 | 0x100000);
    uint8_t want[24] = {};
    want[0] = 0x01, want[9] = 0x80, want[23] = 0x03;
    EXPECT_EQ(memcmp(&d[27], want, 24), 0);
}

TEST(ByteOrder, TokenTails) {
    std::vector<Word> b(8, 0);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(b.data());
    // A line ending in two tail records at 60 and 54 (each: L big-endian, then 102).
    bytes[58] = 0, bytes[59] = 3, bytes[60] = 102;  // L = 3: back to 60 - 6 = 54
    bytes[52] = 1, bytes[53] = 0, bytes[54] = 102;  // L = 256: leaves the block, the walk stops
    swap_token_tails(b.data(), 8, 60);
    EXPECT_EQ(bytes[58], 3);
    EXPECT_EQ(bytes[59], 0);
    EXPECT_EQ(bytes[52], 0);
    EXPECT_EQ(bytes[53], 1);
    // A last byte other than 102: nothing.
    std::vector<Word> c(8, 0x0102030405060708);
    std::vector<Word> before = c;
    swap_token_tails(c.data(), 8, 60);
    EXPECT_EQ(c, before);
}

TEST(ByteOrder, TypeWordsAreRebuiltNotReversed) {
    std::vector<Word> b = foreign_array(BK_SIMPLE, ET_INT32, {1}, {rev(0x11223344) });
    std::vector<Word> once = b;
    ASSERT_EQ(swap_image_block(once.data(), (Word)once.size()), SWAP_OK);
    std::vector<Word> twice = once;
    swap_image_block(twice.data(), (Word)twice.size());
    EXPECT_NE(twice, b);

    // Kind 3, sub-kind 0: the older layout.
    Word stored = foreign_type({{4, BK_FNBODY}, {1, 1}, {11, 0x5A5}, {1, 1}, {2, 2}, {2, 3},
                                {1, 1}, {-6, 0}, {4, 0}});
    int status;
    Word native = swap_type_word(&stored, 8, &status);
    EXPECT_EQ(status, SWAP_OK);
    EXPECT_EQ(native, (Word)(BK_FNBODY | 0x5A5 << 4 | 1 << 20 | 1 << 21 | 2 << 22 | 3 << 24 |
                             1 << 26 | 1u << 28));
    // Sub-kind 1 in a 10-word block becomes 2; 5 and above leave nothing.
    stored = foreign_type({{4, BK_FNBODY}, {16, 7}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {1, 0},
                           {1, 0}, {4, 1}});
    EXPECT_EQ(swap_type_word(&stored, 10, &status), (Word)(BK_FNBODY | 7 << 4 | 2u << 28));
    EXPECT_EQ(swap_type_word(&stored, 9, &status), (Word)(BK_FNBODY | 7 << 4 | 1u << 28));
    stored = foreign_type({{4, BK_FNBODY}, {-24, 0}, {4, 6}});
    EXPECT_EQ(swap_type_word(&stored, 9, &status), 0);
}

TEST(ByteOrder, ForeignBlocksWithoutARuleAreRefused) {
    for (int kind : {4, 11, 12}) {
        std::vector<Word> b = {rev(-4), rev(1), foreign_type({{4, (uint32_t)kind}}), 0};
        EXPECT_EQ(swap_image_block(b.data(), 4), SWAP_REFUSED) << kind;
    }
    // An indirect value of a subtype without a rule.
    std::vector<Word> ind = {rev(-5), rev(1), foreign_type({{4, BK_INDIRECT}, {12, 21}}), 0, 0};
    EXPECT_EQ(swap_image_block(ind.data(), 5), SWAP_REFUSED);
    // Sizes and shapes that leave the block.
    std::vector<Word> big = {rev(-40), rev(1), foreign_type({{4, BK_PTRLIST}})};
    EXPECT_EQ(swap_image_block(big.data(), 3), SWAP_REFUSED);
    std::vector<Word> shape = foreign_array(BK_SIMPLE, ET_INT32, {1000}, {0});
    EXPECT_EQ(swap_image_block(shape.data(), (Word)shape.size()), SWAP_REFUSED);
    std::vector<Word> list = {rev(-4), rev(1), foreign_type({{4, BK_PTRLIST}, {12, 9}}), 0};
    EXPECT_EQ(swap_image_block(list.data(), 4), SWAP_REFUSED);
}

TEST(ByteOrder, TransferHeaders) {
    testheap_init();
    for (int kind : {4, 11, 12}) {
        std::vector<Word> b = {0, 0, foreign_type({{4, (uint32_t)kind}})};
        AplErr e = apl_catch([&] { swap_xfer_header(b.data()); });
        EXPECT_TRUE(e.raised) << kind;
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        EXPECT_EQ(e.source, "swap");
    }
    std::vector<Word> b = {0, 0, foreign_type({{4, BK_SIMPLE}, {4, 1}, {4, ET_CHAR16}}), rev(2), 0};
    swap_xfer_header(b.data());
    EXPECT_EQ(ws_elem_type(b.data()), ET_CHAR16);
    swap_xfer_length(&b[3]);
    const char16_t be[2] = {0x4100, 0x4200};
    memcpy(&b[4], be, 4);
    swap_xfer_char16(b.data());
    EXPECT_EQ(reinterpret_cast<const char16_t *>(&b[4])[1], u'B');
    testheap_free();
}

// An image as the other platform writes it, loaded into the copy heap: an int32 vector, a
// nested vector holding it, a saved line and the function frame that saved it. The register
// file holds the frame and the nested vector, a number in word 41 and flag bytes in word 45.
TEST(ByteOrder, ForeignImageLoads) {
    harness_begin();
    const Word BASE = 512;
    std::vector<Word> heap;
    auto at = [&]() { return BASE + (Word)heap.size() * 8; };
    Word ints = at();
    std::vector<Word> a = foreign_array(BK_SIMPLE, ET_INT32, {3}, {0, 0});
    const uint8_t items[12] = {0, 0, 0, 1, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE};
    memcpy(&a[4], items, 12);
    heap.insert(heap.end(), a.begin(), a.end());
    Word nested = at();
    std::vector<Word> n = foreign_array(BK_NESTED, ET_POINTER, {1}, {rev(ints)});
    heap.insert(heap.end(), n.begin(), n.end());
    // The line: 16 header bytes, then 103 and a tail record (L = 1, big-endian, then 102).
    Word line = at();
    std::vector<Word> l = foreign_array(BK_SIMPLE, ET_CHAR8, {22}, {0, 0, 0});
    const uint8_t tokens[6] = {103, 7, 9, 0, 1, 102};
    memcpy(reinterpret_cast<uint8_t *>(&l[4]) + 16, tokens, 6);
    heap.insert(heap.end(), l.begin(), l.end());
    Word frame = at();
    std::vector<Word> f(24, 0);
    f[0] = rev(-24);
    f[1] = rev(1);
    f[2] = foreign_type({{4, BK_RECORD}, {8, 9}, {4, 3}});
    f[7] = rev(line);
    heap.insert(heap.end(), f.begin(), f.end());
    heap.push_back(0);

    std::vector<Word> context(129, 0);
    context[0] = rev(-128);
    context[41] = rev(7);
    context[42] = rev(frame);   // the scratch root
    context[43] = rev(nested);  // the spare root
    context[45] = 0x01;         // flag byte 0, bit 0

    std::string image(40, '\0');
    const uint8_t head[8] = {0xAA, WSF_WORKSPACE, 0x10, 0x03, 0x10, 0x00, 0x58, 0x24};
    memcpy(&image[0], head, 8);
    auto put = [&](size_t where, uint64_t v, int width) {
        for (int i = 0; i < width; i++) image[where + i] = (char)(v >> (8 * i));
    };
    put(8, BASE, 8);
    put(16, heap.size() * 8, 8);
    put(24, 1032, 8);
    put(32, 1, 4);
    image.append(reinterpret_cast<const char *>(context.data()), context.size() * 8);
    image.append(reinterpret_cast<const char *>(heap.data()), heap.size() * 8);

    ws_select_heap(HEAP_COPY);
    mem_read_set(image.data(), image.size());
    ASSERT_EQ(ws_read_image(0, WS_MODE_INTO_HEAP, mem_read, mem_close, 0), 0);
    EXPECT_EQ(reg_ctx.reserved41, 7);
    EXPECT_EQ(reg_ctx.option_bits, 0x80);
    Word *nv = ws_ptr(reg_ctx.spare_root);
    ASSERT_EQ(ws_kind(nv), BK_NESTED);
    Word *iv = ws_ptr(ws_array_data(nv)[0]);
    ASSERT_EQ(ws_elem_type(iv), ET_INT32);
    const int32_t *got = reinterpret_cast<const int32_t *>(ws_array_data(iv));
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 256);
    EXPECT_EQ(got[2], -2);
    Word *fr = ws_ptr(reg_ctx.scratch);
    EXPECT_EQ((fr[2] >> 12) & 15, 3);
    const uint8_t *saved = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(fr[7]))) + 16;
    EXPECT_EQ(saved[3], 1);  // the tail's length, now little-endian
    EXPECT_EQ(saved[4], 0);
    EXPECT_EQ(saved[1], 7);

    // A block without a rule refuses the image.
    std::string bad = image;
    Word kind4 = foreign_type({{4, 4}});
    memcpy(&bad[40 + 1032 + 2 * 8], &kind4, 8);
    mem_read_set(bad.data(), bad.size());
    EXPECT_EQ(ws_read_image(0, WS_MODE_INTO_HEAP, mem_read, mem_close, 0), -533);
    // The copy heap goes as a copy's would, so later tests see only the workspace heap.
    cy_heap_forget(HEAP_COPY);
    harness_end();
}

}  // namespace
