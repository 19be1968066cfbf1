// JSON reader and writer: deep documents without machine-stack growth, a failing sink, the
// reader with keep-wide left to the caller, the writer's walk callbacks driven from outside,
// and nothing left behind by errors (WS FULL included).
#include <algorithm>
#include <gtest/gtest.h>

#include <pthread.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "census.h"
#include "census_test.h"
#include "core/nested/trav.h"
#include "harness.h"
#include "interchange/json.h"
#include "interchange/json_internal.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Json : CensusLines {};

// Runs body on a thread of its own whose stack is 8 MB.
template <class Body> void on_small_stack(Body body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t t;
    auto run = [](void *p) -> void * {
        (*static_cast<Body *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, run, &body), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

struct TextSource {
    std::u32string text;
    size_t next = 0;
};

size_t read_text(void *context, char32_t *out, size_t room) {
    TextSource *s = static_cast<TextSource *>(context);
    size_t n = std::min(room, s->text.size() - s->next);
    std::copy_n(s->text.data() + s->next, n, out);
    s->next += n;
    return n;
}

struct TextSink {
    std::u32string text;
    size_t limit = SIZE_MAX;
};

int put_text(void *context, const char32_t *c, size_t n) {
    TextSink *s = static_cast<TextSink *>(context);
    if (s->text.size() + n > s->limit) return 1;
    s->text.append(c, n);
    return 0;
}

// [[[…]]] n deep, as text.
std::u32string nested_text(size_t n) { return std::u32string(n, U'[') + std::u32string(n, U']'); }

// A value of n nested one-item vectors around ⍬, built directly.
void build_nested(Word *slot, size_t n) {
    *slot = ws_word(pk_vector_from_wstr(u""));
    for (size_t i = 0; i < n; i++) {
        Word *a = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(a)[0] = *slot;
        *slot = ws_word(a);
    }
}

struct JsonHuge : ::testing::Test {
    void SetUp() override { harness_begin((uint64_t)1 << 30); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// A million levels (a tenth under the sanitizers), far beyond the 8 MB machine stack of the
// thread, in and out again.
// Reads [[[…]]] depth deep and writes it back on the 8 MB thread: the same text, no frame left.
void round_trip_deep(size_t depth) {
    std::u32string text = nested_text(depth);
    TextSink out;
    Word frames = reg_ctx.frame_list;
    on_small_stack([&] {
        Held value;
        TextSource in{text};
        AplErr e = apl_catch([&] {
            json_read(JF_NAMESPACES, value.slot(), 0, 0, read_text, &in);
            json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &out);
        });
        EXPECT_FALSE(e.raised) << e.number << " " << e.detail;
    });
    EXPECT_TRUE(out.text == text);
    EXPECT_EQ(reg_ctx.frame_list, frames);
}

TEST_F(JsonHuge, MillionDeepDocumentUsesNoMachineStack) { round_trip_deep(SANITIZED ? 100000 : 1000000); }

// WS FULL in the middle of a deep import or export: the frames and partial values go, every
// count is right and the heap is whole; the workspace works afterwards.
TEST_F(Json, WsFullInDeepDocumentsUnwindsCleanly) {
    const size_t depth = 1000000;  // about 40 MB as a value, several times that while read
    Word frames = reg_ctx.frame_list;
    on_small_stack([&] {
        Held value;
        TextSource in{nested_text(depth)};
        AplErr e = apl_catch([&] { json_read(JF_NAMESPACES, value.slot(), 0, 0, read_text, &in); });
        EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
        EXPECT_EQ(value.root.value, 0);
    });
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_TRUE(testheap_walk_ok());
    {
        Held value;
        build_nested(value.slot(), depth);  // fits; the walk's frames of every level do not
        on_small_stack([&] {
            TextSink out;
            AplErr e = apl_catch([&] { json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &out); });
            EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
        });
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        EXPECT_EQ(reg_ctx.frame_list, frames);
        EXPECT_EQ(value.array()[1], 1) << "the walk gave back every count it took";
    }
    EXPECT_TRUE(testheap_walk_ok());
    Held small;
    TextSource in{U"[[1,{\"a\":2}]]"};
    json_read(JF_NAMESPACES, small.slot(), 0, 0, read_text, &in);
    TextSink out;
    json_write(JF_NAMESPACES, small.slot(), 0, 0, 1, put_text, &out);
    EXPECT_TRUE(out.text == U"[[1,{\"a\":2}]]");
}

// The value of an APL character vector as 32-bit text.
std::u32string text_of(Word v) {
    std::u32string t;
    Word *p = ws_ptr(v);
    for (Word i = 0; i < ws_array_count(p); i++) t += json_char_at(p, i);
    return t;
}

// The walk callbacks with a writer of the caller's own (compact, strict) write what ⎕JSON
// writes, and leave the value as it was.
TEST_F(Json, WalkCallbacksWriteWhatQuadJsonWrites) {
    harness_run({u"n←⎕NS'' ⋄ n.z←'pq' ⋄ n.m←7 ⋄ n.(k←⎕NS'') ⋄ n.k.t←⊂'true' ⋄ n.k.e←⍬",
                 u"v←1 'abc' n (0⍴⊂'') (⊂'[1]') (,⊂n.k) 2.5 ¯3",
                 u"w←v", u"t←⎕JSON v"});
    const char16_t *cases[] = {u"v", u"n", u"n.k"};
    for (const char16_t *name : cases) {
        harness_run({std::u16string(u"t←⎕JSON ") + name, std::u16string(u"x←") + name});
        Word v = harness_symbol(u"x")[SYM_VALUE];
        ws_add_ref(v);
        Held value(ws_ptr(v));
        TextSink out;
        JsonWalk walk;
        LocalRoot reps[3];
        json_walk_open(&walk, reps, 0, 0, 1, put_text, &out);
        trav_walk(json_write_enter, json_write_leave, value.slot(), JSON_WALK_KINDS,
                  reinterpret_cast<Word>(&walk));
        json_walk_close(&walk);
        EXPECT_TRUE(out.text == text_of(harness_symbol(u"t")[SYM_VALUE])) << (int)out.text.size();
    }
    HarnessRun r = harness_run({u"v≡w", u"(⎕JSON v)≡⎕JSON w", u"n.⎕NL 2 9"});
    EXPECT_EQ(r.output, "1\n1\nk\nm\nz\n");
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// Deeper than any machine stack allows for a recursive reader or writer on the 8 MB thread (the
// 64 MB test workspace bounds the depth).
TEST_F(Json, DeepDocumentsUseNoMachineStack) { round_trip_deep(40000); }

TEST_F(Json, DeepErrorsUnwindEverything) {
    const size_t depth = 30000;
    std::u32string text = std::u32string(depth, U'[') + U"{\"a\":[1,{\"b\":2}" + std::u32string(depth, U']');
    on_small_stack([&] {
        for (int form : {JF_NAMESPACES, JF_MATRIX, JF_TREE}) {
            Held value;
            TextSource in{text};
            AplErr e = apl_catch([&] { json_read(form, value.slot(), 0, 0, read_text, &in); });
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << form;
            EXPECT_EQ(e.detail, JD_OBJECT) << form;
            EXPECT_EQ(value.root.value, 0) << form;
        }
    });
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Json, FailingSinkIsOutputFailure) {
    harness_run({u"v←1 'abc' (⎕JSON'{\"a\":[true,null]}')"});
    Word v = harness_symbol(u"v")[SYM_VALUE];
    ws_add_ref(v);
    Held value(ws_ptr(v));
    TextSink whole;
    json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &whole);
    EXPECT_TRUE(whole.text == U"[1,\"abc\",{\"a\":[true,null]}]");
    for (size_t limit : {0, 3, 12}) {
        TextSink cut;
        cut.limit = limit;
        AplErr e = apl_catch([&] { json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &cut); });
        EXPECT_EQ(e.number, (uint32_t)EN_LIMIT) << limit;
        EXPECT_EQ(e.detail, JD_OUTPUT) << limit;
    }
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Json, KeepWideLeavesStringsWide) {
    Held value;
    TextSource in{U"[\"ab\",{\"c\":\"d\"}]"};
    json_read(JF_NAMESPACES, value.slot(), 0, 1, read_text, &in);
    Word *p = value.array();
    ASSERT_EQ(ws_kind(p), BK_NESTED);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(p)[0])), ET_CHAR32);
    Held narrow;
    TextSource again{U"[\"ab\"]"};
    json_read(JF_NAMESPACES, narrow.slot(), 0, 0, read_text, &again);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(narrow.array())[0])), ET_CHAR8);
}

// Numbers whose digits and power of ten are exact as doubles are read by one multiplication or
// division; the rest by strtod. Both must give strtod's double, bit for bit, at the edges of the
// short way (2^53, 19 digits, powers 22 and 23) and beyond them.
double scalar_number(Word *p) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL: return (double)(*static_cast<const uint8_t *>(d) >> 7);
    case ET_INT8: return *static_cast<const int8_t *>(d);
    case ET_INT16: return *static_cast<const int16_t *>(d);
    case ET_INT32: return *static_cast<const int32_t *>(d);
    default: return *static_cast<const double *>(d);
    }
}

TEST_F(Json, NumbersReadAsStrtodReadsThem) {
    const char *texts[] = {"0", "-0", "0.1", "-0.1", "0.30000000000000004", "123.456", "1.25E3",
                           "1e+5", "7E-3", "1E22", "1E23", "1E-22", "1E-23", "123.456E-20",
                           "9007199254740991", "9007199254740992", "9007199254740993",
                           "1234567890123456789", "12345678901234567890", "0.000000000000000000001",
                           "4.35E-20", "8.589973e9", "4.9E-300", "2.2250738585072014E-308",
                           "1.7976931348623157E308", "3.0517578125E-5", "99999999999999999E5",
                           "1.00000000000000011102230246251565404236316680908203125"};
    for (const char *t : texts) {
        Held value;
        std::u32string text(t, t + strlen(t));
        TextSource in{text};
        AplErr e = apl_catch([&] { json_read(JF_NAMESPACES, value.slot(), 0, 0, read_text, &in); });
        ASSERT_FALSE(e.raised) << t << " " << e.number;
        double want = strtod(t, nullptr), got = scalar_number(value.array());
        EXPECT_EQ(memcmp(&want, &got, 8) == 0 || (want == 0 && got == 0), true) << t << " " << got;
    }
}

// The I-beams read and write with ⎕NULL for null: the reader and the writer take it before their
// other stand-ins are made, which can move it (they took the old place: a dangling slot).
TEST_F(Json, IbeamsAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"7159⌶'[1,null]'", u"t←2(7159⌶)'{\"a\":[1,{\"b\":null}]}'",
                                     u"t", u"(7159⌶'null')≡⎕NULL", u"1(7159⌶)'[true,false]'",
                                     u"2(7160⌶)t", u"7160⌶1 ⎕NULL"});
}

// The tree form closes a container when a later row comes back to its depth: the member matrix
// it allocates moves the rows, and the row being placed was then read at its old place for its
// type (a crash).
TEST_F(Json, TreeClosesContainersAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"2(7159⌶)'{\"a\":[1,2],\"b\":{},\"c\":[[3],{\"d\":4}],\"e\":5}'",
                                     u"2(7160⌶)2(7159⌶)'[[1,[2]],{\"x\":[]},3]'"});
}

// A value is matched with the stand-ins for true, false and null before it is classed; the
// match pushes frames, which move it (an enclosed literal was read at its old place: DOMAIN ERROR).
TEST_F(Json, LiteralsAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕JSON ⊂'[1,2]'", u"⎕JSON (⊂⊂'true'),(⊂⊂'false'),(⊂⊂'[1,2]'),1",
                                     u"⎕JSON ⎕JSON'{\"d\":[true,null,\"x\"],\"e\":{}}'",
                                     u"1(7160⌶)1(7159⌶)'[true,false,null]'"});
}

// The caller's null (⎕NULL for the I-beams) is counted into its root before the other
// representations are made: read after, it stood for a moved block (system error 63).
TEST_F(Json, NullGivenAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"(7159⌶'[null,true,{\"a\":null}]')≡⎕NULL(⊂'true')",
                                     u"(7159⌶'[null,1]')≡⎕NULL 1", u"7160⌶⎕NULL 1 (⊂'false')"},
                                    10);
}

// A namespace written while the caller has a SpaceFrame of its own on top (the IDE messages
// built through a namespace do): the walk counts the objects it opened rather than comparing the
// frame list with its head as the write began, which a compaction moves (the caller's frame was
// taken for an object's: a crash).
TEST_F(Json, ObjectsUnderACallersSpaceFrameAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"('m' 8 (1.5 2))(3552⌶)'X'", u"('m' 8 ((1 2)'ab') 'n' 8 (⊂2.5 3))(3552⌶)'Y'",
                                     u"s←⎕NS'' ⋄ s.t←⎕NS'' ⋄ s.t.u←1 ⋄ ⎕JSON s"},
                                    10);
}

}  // namespace
