// Externalised arrays: their areas across releases and collections, and workspace images that
// carry them as extra areas (written, read, validated, attached again, and refused damaged).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "testfiles.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "wsimage/image.h"
#include "wsimage/xarr.h"

namespace {

// The segments of the extra areas of an image: header offset, kind, data size and base each.
struct Segment {
    size_t at;
    uint64_t kind, bytes, base;
};

std::vector<Segment> segments(const std::string &image) {
    std::vector<Segment> r;
    size_t at = HEAP_AT + bytes_le(image, 16);
    for (uint64_t i = 1; i < bytes_le(image, 32, 4); i++) {
        Segment s{at, (uint64_t)(uint8_t)image[at + 6], bytes_le(image, at + 16), bytes_le(image, at + 24)};
        r.push_back(s);
        at += 32 + s.bytes;
    }
    return r;
}

// The holders of a heap image, by their offsets in it.
std::vector<size_t> image_holders(const std::string &image) {
    std::vector<size_t> r;
    for (size_t a = HEAP_AT; a < HEAP_AT + bytes_le(image, 16) - 8;) {
        int64_t size = (int64_t)bytes_le(image, a);
        if (size < 0 && (bytes_le(image, a + 16) & 0xFFFF) == (XH_TYPE & 0xFFFF)) r.push_back(a);
        a += (size_t)(size < 0 ? -size : size) * 8;
    }
    return r;
}

// The holder a variable holds, its array's address (word 6) and that array's area.
Word *holder_of(const std::u16string &name) {
    Word *sym = harness_symbol(name);
    if (!sym || (uint64_t)sym[5] < (uint64_t)SMALL_CODE_LIMIT) return nullptr;
    Word *h = ws_ptr(sym[5]);
    return ws_kind(h) == BK_INDIRECT && ((h[2] >> 4) & 0xFFF) == XARR_SUBTYPE ? h : nullptr;
}

struct Xarr : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("xarr_test_");
    }
    void TearDown() override { harness_end(); }
    std::string at(const std::string &name) { return dir + "/" + name; }
    std::string show(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    // The image of the workspace saved as name.
    std::string saved(const std::string &name) {
        EXPECT_EQ(save(name), 0);
        return read_file(at(name));
    }
    int save(const std::string &name) {
        std::u32string p;
        for (char ch : at(name)) p += (char32_t)ch;
        return ws_save_file(p.c_str(), WSF_WORKSPACE, 0, 0);
    }
};

const std::vector<std::u16string> PROBE = {
    u"h", u"+/h", u"k", u"≢k", u"⎕DR e", u"e≡÷3 7", u"w", u"d",
};

// A workspace of three externalised arrays (a simple vector in process memory, a nested array
// and a decimal vector in reserved address space) saves with three extra areas and loads with
// each holder attached to a new area of its own, the arrays unchanged.
TEST_F(Xarr, ImageRoundTripWithAreas) {
    harness_run({u"h←8674⌶⍳10", u"k←8674⌶(1 2)('ab'(3 4⍴⍳12))", u"⎕FR←1287", u"e←8674⌶÷3 7",
                 u"⎕FR←645", u"w←2⊃k", u"d←8674⌶1.5 2.5"});
    std::string before = show(PROBE);
    ASSERT_EQ(before.find("error"), std::string::npos) << before;
    ASSERT_NE(holder_of(u"k"), nullptr);
    ws_check(2);
    ASSERT_EQ(save("x.qws"), 0);
    std::string image = read_file(at("x.qws"));
    EXPECT_EQ(bytes_le(image, 32, 4), 5u);  // the heap and four areas
    EXPECT_EQ(bytes_le(image, 8), (uint64_t)ws_word(ws_heap.start));  // written at its real addresses
    std::vector<Segment> segs = segments(image);
    ASSERT_EQ(segs.size(), 4u);
    std::vector<uint64_t> kinds;
    for (const Segment &s : segs) kinds.push_back(s.kind);
    // Newest first: d and h are simple (process memory), e decimal and k nested (reserved).
    EXPECT_EQ(kinds, (std::vector<uint64_t>{AREA_ALLOC, AREA_VIRTUAL, AREA_VIRTUAL, AREA_ALLOC}));
    EXPECT_EQ(bytes_le(image, segs[0].at, 4), 0x01080102u);  // descriptor 02 01 08 01
    EXPECT_EQ(bytes_le(image, segs[0].at + 4, 2), (uint64_t)WSA_EXTRA);

    ws_make_clear();
    ASSERT_EQ(load_bytes(image), 0);
    ws_check(2);
    EXPECT_EQ(show(PROBE), before);
    for (const char16_t *name : {u"h", u"k", u"e", u"d"}) {
        Word *h = holder_of(name);
        ASSERT_NE(h, nullptr) << (char)name[0];
        Word *array = ws_ptr(h[XH_ADDRESS]);
        EXPECT_FALSE(ws_in_heap(array));
        HeapState *area = xarr_area_of(array);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(reinterpret_cast<HeapState *>(h[XH_AREA]), area);
        EXPECT_EQ(ws_heap_of(array), HEAP_WS);
    }
    Word *e = ws_ptr(holder_of(u"e")[XH_ADDRESS]);
    EXPECT_EQ((uintptr_t)ws_array_data(e) % 16, 0u);
    // Saved again and loaded again: the same image layout, the same values.
    ASSERT_EQ(save("y.qws"), 0);
    ASSERT_EQ(load_bytes(read_file(at("y.qws"))), 0);
    EXPECT_EQ(show(PROBE), before);
    ws_check(2);
}

// Damaged areas are refused as "Not a workspace" (a clear workspace left), each by the check
// that names it; the undamaged image still loads.
TEST_F(Xarr, DamagedAreasAreRefused) {
    harness_run({u"h←8674⌶⍳10", u"k←8674⌶(1 2)(3 4)"});
    ASSERT_EQ(save("v.qws"), 0);
    std::string good = read_file(at("v.qws"));
    std::vector<Segment> segs = segments(good);
    ASSERT_EQ(segs.size(), 2u);
    const Segment &nested = segs[0], &simple = segs[1];
    ASSERT_EQ(nested.kind, (uint64_t)AREA_VIRTUAL);
    size_t top = nested.at + 32;  // the nested array: size, count, type, shape, two items
    ASSERT_EQ(bytes_le(good, top + 24), 2u);
    uint64_t heap_base = bytes_le(good, 8);

    std::vector<std::pair<const char *, std::string>> damaged;
    auto with = [&](size_t at, uint64_t v, int width = 8) {
        std::string b = good;
        bytes_put_le(b, at, v, width);
        return b;
    };
    damaged.push_back({"area number 49", with(nested.at + 4, 49, 2)});
    damaged.push_back({"area kind 2", with(nested.at + 6, 2, 1)});
    damaged.push_back({"reserved field set", with(nested.at + 7, 1, 1)});
    damaged.push_back({"a register file with the area", with(nested.at + 8, 1032)});
    damaged.push_back({"data size not whole words", with(nested.at + 16, nested.bytes - 4)});
    damaged.push_back({"area over the heap's range", with(nested.at + 24, heap_base)});
    damaged.push_back({"areas over each other", with(simple.at + 24, nested.base + 16)});
    damaged.push_back({"area not closed by a zero word", with(nested.at + 32 + nested.bytes - 8, 3)});
    damaged.push_back({"item leading out of its area", with(top + 32, heap_base + 8 * 4)});
    damaged.push_back({"item into the middle of a block", with(top + 32, bytes_le(good, top + 32) + 8)});
    damaged.push_back({"count below its references", with(top + 32 + (bytes_le(good, top + 32) - nested.base) + 8, 0)});
    damaged.push_back({"a block that is no array", with(top + 16, (bytes_le(good, top + 16) & ~(uint64_t)15) | BK_RAW)});
    damaged.push_back({"an area more than counted", with(32, 4, 4)});
    damaged.push_back({"an area fewer than written", with(32, 2, 4)});
    damaged.push_back({"cut inside an area", good.substr(0, simple.at + 40)});
    for (const auto &d : damaged) {
        harness_run({u"y←1"});
        EXPECT_EQ(load_bytes(d.second), -533) << d.first;
        EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE) << d.first;
        EXPECT_EQ(holder_of(u"h"), nullptr) << d.first;
    }
    ws_check(2);
    ASSERT_EQ(load_bytes(good), 0);
    EXPECT_EQ(show({u"h", u"k"}), "1 2 3 4 5 6 7 8 9 10\n 1 2  3 4 \n");
    ws_check(2);
}

// Seeded damage of the areas and of the holders: each load ends in 0 or a load code, never a
// crash, and what a successful load shows can be read.
TEST_F(Xarr, AreasUnderMutation) {
    harness_run({u"h←8674⌶⍳10", u"k←8674⌶(1 2)('ab'(2 2⍴⍳4))", u"w←2⊃k"});
    ASSERT_EQ(save("m.qws"), 0);
    std::string good = read_file(at("m.qws"));
    std::vector<Segment> segs = segments(good);
    ASSERT_EQ(segs.size(), 2u);
    // Pointer-like values: starts of the blocks of each area, and words beside them.
    std::vector<uint64_t> targets;
    for (const Segment &s : segs)
        for (size_t at = s.at + 32; at < s.at + 32 + s.bytes - 8;) {
            int64_t size = (int64_t)bytes_le(good, at);
            if (size < 0) targets.push_back(s.base + (at - s.at - 32));
            at += (size_t)(size < 0 ? -size : size) * 8;
        }
    std::vector<size_t> holders = image_holders(good);
    ASSERT_EQ(holders.size(), 2u);
    size_t areas_at = segs[0].at, areas_end = segs[1].at + 32 + segs[1].bytes;
    uint32_t seed = 62;
    auto rng = [&] { return seed = seed * 1103515245u + 12345u, (uint64_t)(seed >> 8); };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 160; round++) {
        std::string b = good;
        switch (round % 4) {
        case 0:  // bit flips in the segments
            for (int k = 0; k < 1 + (int)(rng() % 3); k++) {
                size_t at = areas_at + rng() % (areas_end - areas_at);
                b[at] = (char)(b[at] ^ (1 << (rng() % 8)));
            }
            break;
        case 1: {  // a word of an area set to a pointer-like value
            const Segment &s = segs[rng() % 2];
            size_t at = s.at + 32 + 8 * (rng() % (s.bytes / 8));
            bytes_put_le(b, at, targets[rng() % targets.size()] + 8 * (rng() % 3));
            break;
        }
        case 2: {  // a holder's array or address moved
            size_t at = holders[rng() % 2] + 8 * (rng() % 2 ? XH_ARRAY : XH_ADDRESS);
            bytes_put_le(b, at, targets[rng() % targets.size()] + 8 * (rng() % 2));
            break;
        }
        default:  // truncation inside the segments
            b.resize(areas_at + rng() % (areas_end - areas_at));
            break;
        }
        int code = load_bytes(b);
        // A size flipped beyond the reservation is "Workspace too large" (-534).
        EXPECT_TRUE(code == 0 || code == -533 || code == -534) << round << " " << code;
        if (code == 0) {
            loaded++;
            harness_shown({u"h", u"k", u"w", u"+/h"});
        } else {
            refused++;
        }
        ws_clear(0, 0);
    }
    EXPECT_GT(refused, 40);
    EXPECT_GT(loaded, 0);
    ASSERT_EQ(load_bytes(good), 0);
    ws_check(2);
}

// A test workspace taken down with areas loaded leaves none behind for the next one: a save
// there checks only its own (the round trip and the damaged images in one process).
TEST_F(Xarr, AreasEndWithTheirWorkspace) {
    harness_run({u"h←8674⌶⍳10", u"k←8674⌶(1 2)(3 4)"});
    ASSERT_EQ(save("a.qws"), 0);
    ASSERT_EQ(load_bytes(read_file(at("a.qws"))), 0);
    Word *loaded = ws_ptr(holder_of(u"k")[XH_ADDRESS]);
    ASSERT_NE(xarr_area_of(loaded), nullptr);
    harness_end();
    harness_begin();
    EXPECT_EQ(xarr_area_of(loaded), nullptr);
    harness_run({u"h←8674⌶⍳10"});
    EXPECT_EQ(save("b.qws"), 0);
    ws_check(2);
}

// An aplcore carries the areas after the heap (count A) and, last of count B, the addresses
// of the mapped arrays.
TEST_F(Xarr, AplcoreCarriesAreasAndMappedArrays) {
    std::string bytes = at("bytes");
    write_file(bytes, "abcdefgh");
    harness_run({u"h←8674⌶⍳10", u"k←8674⌶(1 2)(3 4)", u"m←80 ¯1 ⎕MAP '" + std::u16string(bytes.begin(), bytes.end()) + u"'"});
    ASSERT_EQ(show({u"⍴m"}), "8\n");
    std::u32string path;
    for (char ch : at("core")) path += (char32_t)ch;
    ASSERT_EQ(core_write_file(path.c_str(), 999, 2, 0), 1);
    std::string core = read_file(at("core"));
    ASSERT_EQ(bytes_le(core, 32, 4), 3u);
    std::vector<Segment> segs = segments(core);
    ASSERT_EQ(segs.size(), 2u);
    for (const char16_t *name : {u"k", u"h"}) {
        const Segment &s = segs[name[0] == u'k' ? 0 : 1];
        const HeapState *area = reinterpret_cast<const HeapState *>(holder_of(name)[XH_AREA]);
        EXPECT_EQ(bytes_le(core, s.at + 4, 2), (uint64_t)WSA_EXTRA);
        EXPECT_EQ(s.base, (uint64_t)(uintptr_t)area->start);
        EXPECT_EQ(core.substr(s.at + 32, s.bytes), std::string(reinterpret_cast<const char *>(area->start), s.bytes));
    }
    // Count B: the later segments, the mapped list last: its block's fourth word counts one view
    // and the array's address follows.
    size_t at = segs[1].at + 32 + segs[1].bytes, last = 0;
    uint64_t count_b = bytes_le(core, 36, 4);
    for (uint64_t i = 0; i < count_b; i++) {
        last = at;
        at += 32 + bytes_le(core, at + 8) + bytes_le(core, at + 16);
    }
    EXPECT_EQ(bytes_le(core, last + 4, 2), (uint64_t)WSA_MAPPED);
    EXPECT_EQ(bytes_le(core, last + 32 + 16), 0x5FE5u);
    EXPECT_EQ(bytes_le(core, last + 32 + 32), 1u);
    EXPECT_EQ(bytes_le(core, last + 32 + 40), (uint64_t)harness_symbol(u"m")[5]);
    harness_run({u"⎕EX 'm'"});
}

// A holder whose array nobody else refers to frees a process-memory area at once; one whose
// array is still referenced keeps its area until the next collection, after which that
// reference leads to a private copy in the heap.
TEST_F(Xarr, AreasAcrossReleases) {
    harness_run({u"h←8674⌶⍳10"});
    Word *array = ws_ptr(holder_of(u"h")[XH_ADDRESS]);
    ASSERT_NE(xarr_area_of(array), nullptr);
    harness_run({u"h←0"});
    EXPECT_EQ(xarr_area_of(array), nullptr);

    struct Case {
        const char16_t *make, *keep;
        const char *shown;
    };
    const Case cases[] = {
        {u"h←8674⌶⍳10", u"v←h", "1 2 3 4 5 6 7 8 9 10\n"},
        {u"h←8674⌶(1 2)('ab'(3 4))", u"v←2⊃h", " ab  3 4 \n"},
        {u"h←8674⌶(⍳3)(⍳3)", u"v←h", " 1 2 3  1 2 3 \n"},
    };
    for (const Case &c : cases) {
        harness_run({c.make, c.keep});
        Word held = harness_symbol(u"h")[5];
        Word *address = ws_ptr(ws_ptr(held)[XH_ADDRESS]);
        ws_add_ref(held);
        harness_run({u"⎕EX 'h'"});
        ASSERT_NE(xarr_area_of(address), nullptr);
        slot_release(&held);  // the last reference but the list's: deferred
        EXPECT_NE(xarr_area_of(address), nullptr);
        EXPECT_FALSE(ws_in_heap(ws_ptr(harness_symbol(u"v")[5])));
        ws_check(2);
        evt_broadcast(EVT_READY);
        EXPECT_EQ(xarr_area_of(address), nullptr);
        EXPECT_TRUE(ws_in_heap(ws_ptr(harness_symbol(u"v")[5])));
        EXPECT_EQ(root_slot(RT_XARR_DEFERRED), 0);
        EXPECT_EQ(show({u"v"}), c.shown);
        ws_check(2);
        harness_run({u"⎕EX 'v'"});
    }
    // Discarding the workspace frees every area.
    harness_run({u"a←8674⌶⍳10", u"b←8674⌶(1 2)(3 4)"});
    Word *a = ws_ptr(holder_of(u"a")[XH_ADDRESS]), *b = ws_ptr(holder_of(u"b")[XH_ADDRESS]);
    ws_clear(0, 0);
    EXPECT_EQ(xarr_area_of(a), nullptr);
    EXPECT_EQ(xarr_area_of(b), nullptr);
}

// Items of an array that are ⎕NULL refer, from the area, to the heap's own null object: it
// stays ⎕NULL by identity, its count holds those references, and the pointers follow it when
// compaction or the debug block shift moves it. Freeing the area gives its references back.
TEST_F(Xarr, NullItemsReferToTheHeapsNull) {
    Word base = ws_ptr(ns_null_object())[1];
    harness_run({u"h←8674⌶1 ⎕NULL 'a' ⎕NULL"});
    Word *array = ws_ptr(holder_of(u"h")[XH_ADDRESS]);
    ASSERT_NE(xarr_area_of(array), nullptr);
    Word *items = ws_array_data(array);
    EXPECT_EQ(ws_ptr(ns_null_object())[1], base + 2);
    std::vector<Word> at{ns_null_object()};
    for (int round = 0; round < 3; round++) {
        if (round == 1) ws_debug_shift();  // two words up
        if (round == 2) ws_compact(0, -1);  // down again
        EXPECT_EQ(items[1], ns_null_object()) << round;
        EXPECT_EQ(items[3], ns_null_object()) << round;
        at.push_back(ns_null_object());
        ws_check(2);
    }
    EXPECT_EQ(at[2], at[1] + 16);
    EXPECT_EQ(at[3], at[1]);
    EXPECT_EQ(show({u"(⎕NULL≡2⊃h) (h≡1 ⎕NULL 'a' ⎕NULL)", u"h"}), "1 1\n1  [Null] a [Null] \n");

    // Released with its array kept elsewhere: the heap copy refers to the null object too.
    harness_run({u"v←h", u"⎕EX 'h'"});
    evt_broadcast(EVT_READY);
    EXPECT_EQ(xarr_area_of(array), nullptr);
    EXPECT_TRUE(ws_in_heap(ws_ptr(harness_symbol(u"v")[5])));
    EXPECT_EQ(ws_ptr(ns_null_object())[1], base + 2);
    EXPECT_EQ(show({u"⎕NULL≡4⊃v"}), "1\n");
    ws_check(2);
    harness_run({u"⎕EX 'v'"});
    EXPECT_EQ(ws_ptr(ns_null_object())[1], base);

    // Released with nothing else holding it, nested deeper.
    harness_run({u"g←8674⌶(1 2)(⎕NULL (⎕NULL 3))", u"w←2⊃g", u"g←0"});
    evt_broadcast(EVT_READY);
    EXPECT_EQ(show({u"w≡⎕NULL (⎕NULL 3)", u"⎕NULL≡⊃w"}), "1\n1\n");
    EXPECT_EQ(ws_ptr(ns_null_object())[1], base + 2);
    harness_run({u"⎕EX 'w'"});
    EXPECT_EQ(ws_ptr(ns_null_object())[1], base);
    ws_check(2);
}

// A saved workspace carries those references into the heap; a load gives them the heap's new
// address. An area slot may lead into the heap only to a space flagged as the null object,
// and counts there must cover it: anything else is refused.
TEST_F(Xarr, NullItemsInImages) {
    harness_run({u"k←8674⌶1 ⎕NULL (2 3)"});
    std::string good = saved("n.qws");
    std::vector<Segment> segs = segments(good);
    ASSERT_EQ(segs.size(), 1u);
    uint64_t heap_base = bytes_le(good, 8), heap_bytes = bytes_le(good, 16);
    size_t item = segs[0].at + 32 + 8 * (3 + 1 + 1);  // the top array's second item
    uint64_t null_at = bytes_le(good, item);
    ASSERT_GE(null_at, heap_base);
    ASSERT_LT(null_at, heap_base + heap_bytes);
    size_t null_block = HEAP_AT + (null_at - heap_base);
    ASSERT_EQ(bytes_le(good, null_block + 16) & 0xFFFF, (uint64_t)NS_RECORD_TYPE);

    ws_clear(0, 0);
    ASSERT_EQ(load_bytes(good), 0);
    ws_check(2);
    Word *array = ws_ptr(holder_of(u"k")[XH_ADDRESS]);
    EXPECT_EQ(ws_array_data(array)[1], ns_null_object());
    EXPECT_EQ(show({u"⎕NULL≡2⊃k", u"k≡1 ⎕NULL (2 3)"}), "1\n1\n");
    ws_compact(0, -1);
    EXPECT_EQ(ws_array_data(array)[1], ns_null_object());
    ws_check(2);

    // The holder of the heap image, whose block is a used block that is no space.
    ASSERT_EQ(image_holders(good).size(), 1u);
    size_t holder = image_holders(good)[0];
    auto with = [&](size_t at, uint64_t v) {
        std::string b = good;
        bytes_put_le(b, at, v);
        return b;
    };
    const std::pair<const char *, std::string> damaged[] = {
        {"item leading to a heap block that is no space", with(item, heap_base + (holder - HEAP_AT))},
        {"item into the middle of the null object", with(item, null_at + 8)},
        {"null object without its flag", with(null_block + 8 * NS_FLAGS, bytes_le(good, null_block + 8 * NS_FLAGS) & ~(uint64_t)NSF_NULL)},
        {"null object counted too low", with(null_block + 8, 0)},
    };
    for (const auto &d : damaged) {
        EXPECT_EQ(load_bytes(d.second), -533) << d.first;
        EXPECT_EQ(holder_of(u"k"), nullptr) << d.first;
    }
    ASSERT_EQ(load_bytes(good), 0);
    EXPECT_EQ(show({u"k≡1 ⎕NULL (2 3)"}), "1\n");
    ws_check(2);
}

// A clean save (the workspace copied into the session heap first) writes the arrays the holders
// hold, as arrays: no holder and no area goes to the file, and the workspace's own holders and
// areas are as before.
TEST_F(Xarr, CleanSaveCarriesTheArrays) {
    harness_run({u"h←8674⌶⍳10", u"k←8674⌶1 ⎕NULL (2 3)", u"v←k"});
    Word *ha = ws_ptr(holder_of(u"h")[XH_ADDRESS]), *ka = ws_ptr(holder_of(u"k")[XH_ADDRESS]);
    std::u16string path;
    for (char ch : at("c")) path += (char16_t)ch;
    EXPECT_EQ(show({u"0 ⎕SAVE '" + path + u"'"}), "1\n");
    EXPECT_EQ(xarr_area_of(ha), reinterpret_cast<HeapState *>(holder_of(u"h")[XH_AREA]));
    EXPECT_EQ(xarr_area_of(ka), reinterpret_cast<HeapState *>(holder_of(u"k")[XH_AREA]));
    EXPECT_EQ(show({u"+/h", u"k≡1 ⎕NULL (2 3)"}), "55\n1\n");
    ws_check(2);
    std::string image = read_file(at("c.qws"));
    EXPECT_EQ(bytes_le(image, 32, 4), 1u);  // the heap alone
    EXPECT_TRUE(image_holders(image).empty());
    ASSERT_EQ(load_bytes(image), 0);
    ws_check(2);
    EXPECT_EQ(holder_of(u"h"), nullptr);
    EXPECT_EQ(show({u"+/h", u"k≡1 ⎕NULL (2 3)", u"⎕NULL≡2⊃k", u"v≡k"}), "55\n1\n1\n1\n");
    EXPECT_TRUE(ws_in_heap(ws_ptr(harness_symbol(u"k")[5])));
}

// Read without extra areas, an image may hold no holder that claims an area or an array, nor
// any on the lists: it is refused, never followed.
TEST_F(Xarr, HoldersWithoutAreasAreRefused) {
    harness_run({u"k←8674⌶(1 2)(3 4)"});
    std::string good = saved("a.qws");
    std::vector<Segment> segs = segments(good);
    ASSERT_EQ(segs.size(), 1u);
    std::vector<size_t> holders = image_holders(good);
    ASSERT_EQ(holders.size(), 1u);
    // The heap alone: count A 1 and the segment cut off.
    std::string alone = good.substr(0, segs[0].at);
    bytes_put_le(alone, 32, 1, 4);
    EXPECT_EQ(load_bytes(alone), -533);  // its array is gone
    harness_run({u"y←1"});
    std::string empty_holder = alone;
    // Every word of the holder but its header cleared: no area, no array, no link; still
    // listed in RootTable slot 65.
    for (int w = XH_ARRAY; w < XH_WORDS; w++) bytes_put_le(empty_holder, holders[0] + 8 * w, 0);
    EXPECT_EQ(load_bytes(empty_holder), -533);
    EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE);
    ASSERT_EQ(load_bytes(good), 0);
    EXPECT_EQ(show({u"k"}), " 1 2  3 4 \n");
    ws_check(2);
}

}  // namespace
