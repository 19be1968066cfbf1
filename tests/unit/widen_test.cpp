// Images of 4-byte words: the widening rules block by block, the reader's refusals, round
// trips of a workspace through the test writer's narrow image, and damaged narrow images.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "err.h"
#include "harness.h"
#include "imagewriter.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"
#include "wsimage/widen.h"
#include "xfer/xfer.h"

namespace {

const Word BASE = 512;

// A heap image of 4-byte words: blocks as given, the zero end word appended.
struct Narrow {
    std::vector<uint32_t> w;
    Word add(std::vector<uint32_t> block) {
        Word at = (Word)w.size();
        w.insert(w.end(), block.begin(), block.end());
        return at;
    }
};

// Room for the widened blocks, 16-byte aligned plus skew words.
struct Room {
    std::vector<Word> mem;
    Word *at;
    Room(Word words, int skew) : mem((size_t)words + 4) {
        uintptr_t a = (reinterpret_cast<uintptr_t>(mem.data()) + 15) & ~(uintptr_t)15;
        at = reinterpret_cast<Word *>(a) + skew;
    }
};

// Widens the image; the room's words used, or -1.
Word widen(Narrow n, Room &room, Word flags = 0) {
    Word words = (Word)n.w.size();
    n.w.push_back(0);
    n.w.push_back(0);
    Word size = ws_widen_size(reinterpret_cast<uint8_t *>(n.w.data()), words, flags);
    if (size < 0) return -1;
    std::vector<uint64_t> starts((size_t)words / 64 + 1);
    if (ws_widen_image(reinterpret_cast<uint8_t *>(n.w.data()), words, BASE, flags, room.at, size, starts.data()))
        return -1;
    return ws_widen_used(room.at);
}

uint32_t type_of(int kind, uint32_t rest = 0) { return (uint32_t)kind | rest; }

struct Widen : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("widen_test_");
    }
    void TearDown() override { harness_end(); }
    std::string show(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    std::string saved() {
        std::string path = dir + "/w.qws";
        EXPECT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0), 0);
        return read_file(path);
    }
};

TEST_F(Widen, WordsInEitherByteOrder) {
    uint32_t ones = 0xFFFFFFFF;
    Word w = 0;
    ws_widen_word(&w, &ones, 0);
    EXPECT_EQ(w, (Word)4294967295LL);
    ws_widen_word(&w, &ones, XF_SWAPPED);
    EXPECT_EQ(w, (Word)-1);
    // A heap of free blocks only needs no room and leaves nothing.
    Narrow free_only;
    free_only.add({3, 0, 0});
    free_only.add({2, 0});
    Room room(8, 0);
    EXPECT_EQ(widen(free_only, room), 0);
}

// Half-word fields (the type word, a dfn frame's flag word 26) keep their four value bytes
// first and zeros after in either byte order; a plain word of the other order is sign-extended
// with its bytes last.
TEST_F(Widen, HalfWordFieldsKeepTheirBytesFirst) {
    for (Word flags : {(Word)0, (Word)XF_SWAPPED}) {
        // A pointer list of one slot; the other order holds its type word's fields from the
        // top of F, F high byte first.
        uint32_t size = (uint32_t)-4, one = 1, word = 0x80000001;
        uint32_t type = flags ? __builtin_bswap32(0x20010000) : (uint32_t)(BK_PTRLIST | 0x10);
        if (flags) size = __builtin_bswap32(size), one = __builtin_bswap32(one), word = __builtin_bswap32(word);
        Narrow n;
        n.add({size, one, type, word});
        Room room(8, 0);
        ASSERT_EQ(widen(n, room, flags), 4) << flags;
        uint8_t want[8] = {};
        memcpy(want, &type, 4);
        EXPECT_EQ(memcmp(room.at + 2, want, 8), 0) << flags;
        const uint8_t *w3 = reinterpret_cast<const uint8_t *>(room.at + 3);
        if (flags) {
            EXPECT_EQ(w3[0], 0xFF) << "sign-extended";
            EXPECT_EQ(memcmp(w3 + 4, &word, 4), 0);
        } else {
            EXPECT_EQ(room.at[3], (Word)0x80000001);
        }
    }
}

TEST_F(Widen, SymbolNames) {
    struct Case {
        const char *what;
        uint32_t flags;
        std::vector<uint32_t> name;  // the name's 4-byte words
        Word words;                  // of the widened block, the cut-off tail not counted
        std::vector<uint8_t> bytes;  // its first name bytes
    } cases[] = {
        {"0xFF with bit 27", (uint32_t)SYMF_WIDE, {0x000000FF}, 7, {0xFF, 0}},
        {"fills its last word", 0, {0x00636261}, 7, {'a', 'b', 'c', 0}},
        {"shorter than its words", 0, {0x64636261, 0x00676665}, 7, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}},
        {"16-bit", (uint32_t)SYMF_WIDE, {0x00620061, 0}, 7, {'a', 0, 'b', 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Narrow n;
        std::vector<uint32_t> b = {(uint32_t)-(int32_t)(6 + c.name.size()), 1, type_of(BK_SYMBOL, c.flags), 0, 0, 0};
        b.insert(b.end(), c.name.begin(), c.name.end());
        n.add(b);
        Room room(16, 0);
        Word used = widen(n, room);
        ASSERT_EQ(used, (Word)(6 + c.name.size())) << c.what;
        EXPECT_EQ(room.at[0], -c.words) << c.what;
        if (c.words < used) {
            EXPECT_EQ(room.at[c.words], used - c.words) << c.what;
        }
        EXPECT_EQ(memcmp(room.at + 6, c.bytes.data(), c.bytes.size()), 0) << c.what;
        EXPECT_EQ(room.at[2], (Word)type_of(BK_SYMBOL, c.flags)) << c.what;
    }
}

TEST_F(Widen, FunctionFramesGetTheirFlagBytesAsThreeWords) {
    for (int words : {26, 25}) {
        std::vector<uint32_t> b((size_t)words);
        b[0] = (uint32_t)-words;
        b[1] = 1;
        b[2] = type_of(BK_RECORD, 3u << 12);
        for (int i = 3; i < words; i++) b[(size_t)i] = 0xA0000000u + (uint32_t)i;
        Narrow n;
        n.add(b);
        Room room(32, 0);
        ASSERT_EQ(widen(n, room), words - 2);
        EXPECT_EQ(room.at[0], -(words - 2));
        for (int i = 3; i < 20; i++) EXPECT_EQ(room.at[i], (Word)(0xA0000000u + (uint32_t)i));
        EXPECT_EQ(memcmp(room.at + 20, b.data() + 20, 20), 0);
        uint32_t high;
        memcpy(&high, reinterpret_cast<uint8_t *>(room.at + 22) + 4, 4);
        EXPECT_EQ(high, 0u);
        if (words == 26) {
            EXPECT_EQ(room.at[23], (Word)0xA0000019u);
        }
    }
    // Too short to hold the flag bytes where they belong: refused, nothing read past it.
    Narrow shorter;
    std::vector<uint32_t> b(20, 0);
    b[0] = (uint32_t)-20;
    b[2] = type_of(BK_RECORD, 3u << 12);
    shorter.add(b);
    Room room(32, 0);
    EXPECT_EQ(widen(shorter, room), -1);
}

TEST_F(Widen, TablesTokenBlocksAndDecimalArrays) {
    // A subtype-3 table with no entries matches both entry lengths and has none.
    Narrow table;
    table.add({(uint32_t)-4, 1, type_of(BK_TAGGED, 3u << 12), 0});
    Room room(16, 0);
    ASSERT_EQ(widen(table, room), 4);
    EXPECT_EQ(room.at[3] & 0xFFFF, 0);
    // A table whose length fits no entry count is refused.
    Narrow bad_table;
    bad_table.add({(uint32_t)-6, 1, type_of(BK_TAGGED, 1u << 12), 1, 0, 0});
    EXPECT_EQ(widen(bad_table, room), -1);

    // Token blocks: a last offset of 65 523 becomes 65 535; one more fails.
    for (uint32_t last : {65523u, 65524u}) {
        Narrow tokens;
        std::vector<uint32_t> b(16400, 0);
        b[0] = (uint32_t)-16400;
        b[1] = 1;
        b[2] = type_of(BK_RAW, 1u << 4);
        b[3] = last << 16;
        tokens.add(b);
        Room big(8300, 0);
        Word used = widen(tokens, big);
        if (last == 65523u) {
            ASSERT_GT(used, 0);
            uint32_t entry;
            memcpy(&entry, big.at + 3, 4);
            EXPECT_EQ(entry >> 16, 65535u);
            EXPECT_EQ(-big.at[0], 65535 / 8 + 1);
        } else {
            EXPECT_EQ(used, -1);
        }
    }

    // A decimal scalar: its data on a 16-byte boundary, the spare word before or after.
    for (int skew : {0, 1}) {
        Narrow dec;
        dec.add({(uint32_t)-7, 1, type_of(BK_SIMPLE, (uint32_t)ET_DEC128 << 8), 1, 2, 3, 4});
        Room r(16, skew);
        ASSERT_EQ(widen(dec, r), 6);
        Word *array = skew == 0 ? r.at + 1 : r.at;
        EXPECT_EQ(skew == 0 ? r.at[0] : r.at[5], 1) << skew;
        EXPECT_EQ(array[0], -5);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array + 3) % 16, 0u);
        EXPECT_EQ(array[3], (Word)0x0000000200000001);
    }
    // Kinds without a rule, and records of classes above 9, are refused.
    for (uint32_t type : {type_of(BK_FOURSLOT), type_of(BK_PLAIN), type_of(BK_RECORD, 12u << 12)}) {
        Narrow n;
        n.add({(uint32_t)-8, 1, type, 0, 0, 0, 0, 0});
        EXPECT_EQ(widen(n, room), -1) << type;
    }
}

TEST_F(Widen, WorkspaceRoundTrip) {
    harness_run(ImageRoundTripSetup);
    std::string before = show(ImageRoundTripProbe);
    ASSERT_EQ(before.find("error"), std::string::npos) << before;
    std::string narrow = image_narrow(saved());
    ASSERT_FALSE(narrow.empty()) << narrow_writer_fault;
    ws_make_clear();
    ASSERT_EQ(load_bytes(narrow), 0);
    ws_check(2);
    EXPECT_EQ(show(ImageRoundTripProbe), before);
    // The suspended function goes on from the same token.
    EXPECT_EQ(show({u"→3", u"x", u"⍴⎕LC"}), "2\n0\n");
    ws_check(2);
}

// The same workspace from images of the other byte order, of 4-byte and of 8-byte words: the
// same values, a clean heap, and the suspended function goes on from the same token.
TEST_F(Widen, OtherByteOrderRoundTrips) {
    harness_run(ImageRoundTripSetup);
    std::string before = show(ImageRoundTripProbe);
    std::string native = saved();
    struct Case {
        const char *what;
        std::string image;
        const std::string &fault;
    } cases[] = {
        {"4-byte words", image_narrow(native, true), narrow_writer_fault},
        {"8-byte words", image_foreign(native), foreign_writer_fault},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.image.empty()) << c.what << ": " << c.fault;
        ws_make_clear();
        ASSERT_EQ(load_bytes(c.image), 0) << c.what;
        ws_check(2);
        EXPECT_EQ(show(ImageRoundTripProbe), before) << c.what;
        EXPECT_EQ(show({u"→3", u"x", u"⍴⎕LC"}), "2\n0\n") << c.what;
        ws_check(2);
    }
}

// Images of older versions, the short header (base, -T and R) below 0x0F02 among them, in
// 4-byte words of either byte order and in 8-byte words of the other order: read, widened
// where narrow, reversed where foreign, and brought through the upgrade ladder.
TEST_F(Widen, OlderImagesRoundTrip) {
    harness_run(ImageRoundTripSetup);
    std::string before = show(ImageRoundTripProbe);
    std::string native = saved();
    std::string narrow = image_narrow(native), foreign_narrow = image_narrow(native, true);
    ASSERT_FALSE(narrow.empty() || foreign_narrow.empty()) << narrow_writer_fault;
    std::string foreign = image_foreign(native);
    ASSERT_FALSE(foreign.empty()) << foreign_writer_fault;
    struct Case {
        const char *what;
        const std::string &image;
        std::vector<uint16_t> versions;
    } cases[] = {
        {"4-byte words", narrow, {0x0C03, 0x0E04, 0x0F01, 0x1001}},
        {"4-byte words, other order", foreign_narrow, {0x0C03, 0x0E04, 0x0F01, 0x1001}},
        {"8-byte words, other order", foreign, {0x0B00, 0x0B0C, 0x0C03, 0x0E04, 0x0F01, 0x1001}},
    };
    for (const Case &c : cases) {
        for (uint16_t v : c.versions) {
            std::string older = image_of_version(c.image, v);
            ASSERT_FALSE(older.empty()) << c.what << " " << std::hex << v;
            ws_make_clear();
            ASSERT_EQ(load_bytes(older), 0) << c.what << " " << std::hex << v;
            ws_check(2);
            EXPECT_EQ(show(ImageRoundTripProbe), before) << c.what << " " << std::hex << v;
        }
        EXPECT_EQ(show({u"→3", u"x", u"⍴⎕LC"}), "2\n0\n") << c.what;
        ws_check(2);
    }
    // A short header whose -T does not exceed R is no image, in either order.
    for (const std::string *image : {&narrow, &foreign_narrow}) {
        std::string bad = image_of_version(*image, 0x0F01);
        uint32_t r;
        memcpy(&r, &bad[WS_NARROW_SHORT_HEADER_BYTES + 4], 4);
        uint32_t minus_t = image == &narrow ? (uint32_t)-r : __builtin_bswap32(-__builtin_bswap32(r));
        memcpy(&bad[WS_NARROW_SHORT_HEADER_BYTES], &minus_t, 4);
        EXPECT_EQ(load_bytes(bad), -LC_NOT_WORKSPACE);
    }
}

// A workspace the classic edition of the other byte order saved, in 8-byte and in 4-byte
// words, of this version and of older ones: reversed, widened where narrow, translated and
// brought through the ladder, the suspended function going on.
TEST_F(Widen, ClassicImagesOfTheOtherByteOrder) {
    harness_run(ClassicRoundTripSetup);
    std::string before = show(ClassicRoundTripProbe);
    heap_classic();
    std::string path = dir + "/c.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, WS_SAVE_UNCHECKED), 0);
    std::string native = read_file(path);
    struct Case {
        const char *what;
        std::string image;
    } cases[] = {
        {"8-byte words", image_foreign(native)},
        {"4-byte words", image_narrow(native, true)},
        {"8-byte words, version 0x0B00", image_of_version(image_foreign(native), 0x0B00)},
        {"4-byte words, version 0x0C03", image_of_version(image_narrow(native, true), 0x0C03)},
    };
    for (Case &c : cases) {
        ASSERT_FALSE(c.image.empty()) << c.what << ": " << foreign_writer_fault << narrow_writer_fault;
        std::string image = image_classic(c.image);
        ws_make_clear();
        ASSERT_EQ(load_bytes(image), 0) << c.what;
        ws_check(2);
        EXPECT_EQ(show(ClassicRoundTripProbe), before) << c.what;
        EXPECT_EQ(show({u"→3", u"⍴⎕LC"}), "1\n0\n") << c.what;
        ws_check(2);
    }
}

// An image of a workspace saved here in the forms of the test writers: 4-byte words in either
// byte order, 8-byte words in the other order.
struct ImageForm {
    const char *what;
    std::string image;
};

std::vector<ImageForm> other_forms(const std::string &native) {
    return {{"4-byte words", image_narrow(native)},
            {"4-byte words, other order", image_narrow(native, true)},
            {"8-byte words, other order", image_foreign(native)}};
}

// The form loaded in place of a clear workspace, and the heap checked: whether it loaded.
bool load_form(const ImageForm &f) {
    EXPECT_FALSE(f.image.empty()) << f.what << ": " << narrow_writer_fault << foreign_writer_fault;
    if (f.image.empty()) return false;
    ws_make_clear();
    int code = load_bytes(f.image);
    EXPECT_EQ(code, 0) << f.what;
    if (code) return false;
    ws_check(2);
    return true;
}

// The count and statement offsets of every statement-list frame on the stack, top first.
std::vector<std::vector<int32_t>> statement_frames() {
    std::vector<std::vector<int32_t>> all;
    for (Word f = reg_ctx.frame_list; (uint64_t)f >= (uint64_t)SMALL_CODE_LIMIT; f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (((p[2] >> 12) & 15) != 6) continue;
        const int32_t *w = reinterpret_cast<const int32_t *>(p + 4);
        all.emplace_back(w, w + 1 + w[0]);
    }
    return all;
}

// A function that saves the workspace in the middle statement of a line of three: the image holds
// its statement-list frame, which comes back from the narrow image with the same offsets into the
// widened line as from the native one.
TEST_F(Widen, StatementFramesKeepTheirOffsets) {
    std::string path = dir + "/s.qws";
    std::u16string line = u"⎕FX 'k' 'y←1 ⋄ ⎕SAVE ''" + std::u16string(path.begin(), path.end()) + u"'' ⋄ y←2'";
    harness_run({line, u"k"});
    std::string native = read_file(path);
    ASSERT_FALSE(native.empty());
    ws_make_clear();
    ASSERT_EQ(load_bytes(native), 0);
    std::vector<std::vector<int32_t>> before = statement_frames();
    ASSERT_FALSE(before.empty());
    // In the other byte order each 32-bit number turns in its own width, the pairs that share
    // a word keeping their places.
    for (const ImageForm &c : other_forms(native)) {
        ASSERT_TRUE(load_form(c));
        EXPECT_EQ(statement_frames(), before) << c.what;
    }
}

// A dfn suspended inside a dfn that called it: its frame (the caller's flag bytes, the depth
// from which its call hid the caller's names) comes back from every image form, and it resumes.
TEST_F(Widen, SuspendedDfnRoundTrips) {
    harness_run({u"⎕FX 'q←{' 'a←⍵' 'b←÷⍵' 'a+b' '}'", u"⎕FX 'p←{' 'c←⍵' 'q c' '}'", u"p 0"});
    const std::vector<std::u16string> probe = {u"⍴⎕LC", u"⎕LC", u"a", u"⎕NC 'c'", u"⎕NC 'b'"};
    std::string before = show(probe);
    std::string native = saved();
    std::vector<ImageForm> forms = other_forms(native);
    forms.push_back({"8-byte words", native});
    for (const ImageForm &c : forms) {
        ASSERT_TRUE(load_form(c));
        EXPECT_EQ(show(probe), before) << c.what;
        EXPECT_EQ(show({u"b←10", u"→3", u"⍴⎕LC", u"⎕NC 'c'"}), "10\n0\n0\n") << c.what;
        ws_check(2);
    }
}

TEST_F(Widen, ReaderRefusals) {
    harness_run({u"kept←'here'"});
    std::string narrow = image_narrow(saved());
    ASSERT_FALSE(narrow.empty()) << narrow_writer_fault;
    // 2^32 words or more: LIMIT ERROR before anything is read, the workspace as it was.
    std::string huge = narrow;
    uint64_t bytes = ((uint64_t)1 << 34) + 4;
    memcpy(&huge[16], &bytes, 8);
    int code = 0, started = err_main_started;
    err_main_started = 1;  // the guard catches what the main loop would otherwise get
    EXPECT_EQ(err_guarded([&] { code = load_bytes(huge); }), (uint32_t)EN_LIMIT);
    err_main_started = started;
    EXPECT_EQ(show({u"kept"}), "here\n");
    // Root slot 16 set in a narrow image of the other byte order.
    std::string foreign = narrow;
    foreign[7] = (char)((uint8_t)foreign[7] ^ 0x80);
    foreign[WS_HEADER_BYTES + 4 * (47 + 16)] = 1;
    EXPECT_EQ(load_bytes(foreign), -LC_ARCHITECTURE);
    EXPECT_EQ(show({u"kept"}), "here\n");
    // Extra areas come only with images of this edition's byte order and characters.
    harness_run({u"h←8674⌶⍳10"});
    std::string areas = saved();
    for (uint8_t mark : {0x04, 0x80}) {  // classic, the other byte order
        std::string other = areas;
        other[7] = (char)((uint8_t)other[7] ^ mark);
        EXPECT_EQ(load_bytes(other), -LC_NOT_WORKSPACE) << (int)mark;
        EXPECT_EQ(show({u"kept"}), "here\n");
    }
    // The old-style architecture code 12 is narrow and classic together.
    ImageArchDiff diff = {};
    ASSERT_TRUE(arch_decode(12, &diff));
    EXPECT_TRUE(diff.narrow);
    EXPECT_TRUE(diff.classic);
}

// Bytes of the narrow image (and of the images of the other byte order) flipped or cut: every
// load ends in 0 or a load code, never in a crash. (A reference count raised by a flip passes the load, as in any image: the block is
// only kept longer, so the census of ws_check is not asked for here.)
TEST_F(Widen, DamagedNarrowImages) {
    harness_run(ImageRoundTripSetup);
    std::string native = saved();
    std::string narrow = image_narrow(native);
    ASSERT_FALSE(narrow.empty()) << narrow_writer_fault;
    // The same over the images of the other byte order, 4-byte and 8-byte words.
    std::string foreign_narrow = image_narrow(native, true), foreign = image_foreign(native);
    ASSERT_FALSE(foreign_narrow.empty()) << narrow_writer_fault;
    ASSERT_FALSE(foreign.empty()) << foreign_writer_fault;
    std::mt19937 rng(1234);
    for (int round = 0; round < 450; round++) {
        const std::string &image = round < 150 ? narrow : round < 300 ? foreign_narrow : foreign;
        std::string bad = image;
        if (round % 10 == 9) {
            bad.resize(rng() % bad.size());
        } else {
            size_t at = WS_HEADER_BYTES + rng() % (bad.size() - WS_HEADER_BYTES);
            bad[at] = (char)((uint8_t)bad[at] ^ (1u << (rng() % 8)));
        }
        int code = 1;
        err_guarded([&] { code = load_bytes(bad); });
        EXPECT_LE(code, 0) << round;
        ws_make_clear();
    }
}

}  // namespace
