// Match: ≡ and ≢ through the evaluator, the work list of MatchFrames (one per level entered,
// none left behind), deep nestings on a small stack, and the kinds match refuses.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "search/match.h"
#include "testheap.h"

namespace {

struct Match : CensusLines {};

TEST_F(Match, Transcripts) {
    struct {
        std::vector<std::u16string> lines;
        const char *shown;
    } cases[] = {
        {{u"(0⍴0)≡0⍴1.5"}, "1\n"},
        {{u"(0⍴0)≡''"}, "0\n"},
        {{u"0≡⍬"}, "0\n"},
        {{u"5≡,5"}, "0\n"},
        {{u"(0⍴⊂'abc')≡0⍴⊂'xyz'"}, "1\n"},
        {{u"(0⍴⊂1 2)≡0⍴⊂1 2 3"}, "0\n"},
        {{u"('ab' 'cd')≢'ab' 'ce'"}, "1\n"},
        {{u"('ab' 'cd')≡'ab' 'cd'"}, "1\n"},
        {{u"1J0 3≡1 3"}, "1\n"},
        {{u"1J1 3≡1 3"}, "0\n"},
        {{u"1 2 3≡1 2 3.0"}, "1\n"},
        {{u"(⍳3)≡1 2 3"}, "1\n"},
        {{u"'abc'≡'abc'"}, "1\n"},
        {{u"'abc'≡'abd'"}, "0\n"},
        {{u"(2 3⍴⍳6)≡3 2⍴⍳6"}, "0\n"},
        {{u"(1 0 1 1 0 1 0 1 1)≡1 0 1 1 0 1 0 1 1"}, "1\n"},
        {{u"(1 0 1 1 0 1 0 1 1)≡1 0 1 1 0 1 0 1 0"}, "0\n"},
        {{u"5≡5×1+1E¯15"}, "1\n"},
        {{u"⎕CT←0", u"5≡5×1+1E¯15"}, "0\n"},
        {{u"0≡1E¯20"}, "0\n"},
        {{u"((1 2)(3 4))≡(1 2)(3 5)"}, "0\n"},
        {{u"((1 2)(3 4))≢(1 2)(3 4)"}, "0\n"},
        {{u"(⊂⊂⊂1 2)≡⊂⊂⊂1 2"}, "1\n"},
        {{u"(⊂⊂⊂1 2)≡⊂⊂1 2"}, "0\n"},
        {{u"(1 'a')≡1 'a'"}, "1\n"},
        {{u"1≡⊂1"}, "1\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run(c.lines);
        EXPECT_EQ(r.output, c.shown) << std::string(c.lines.back().begin(), c.lines.back().end());
        EXPECT_TRUE(r.errors.empty());
    }
}

// A nested vector of two int vectors: (a b)(c d).
Word *pair_of_pairs(int a, int b, int c, int d) {
    Word *z = testheap_array(ET_POINTER, {2});
    ws_array_data(z)[0] = ws_word(testheap_int_array(ET_INT32, {a, b}));
    ws_array_data(z)[1] = ws_word(testheap_int_array(ET_INT32, {c, d}));
    return z;
}

// A difference one level down pushes one MatchFrame and takes it off again.
TEST_F(Match, OneFrameForOneLevel) {
    Held x(pair_of_pairs(1, 2, 3, 4)), y(pair_of_pairs(1, 2, 3, 5));
    Word before = reg_ctx.frame_list;
    Word free_before = testheap_free_words();
    EXPECT_EQ(arrays_match(x.root.value, y.root.value), 0);
    EXPECT_EQ(reg_ctx.frame_list, before);
    EXPECT_EQ(testheap_free_words(), free_before);
    // The same comparison stopped inside the level by a block match refuses: the one frame
    // is found on the list, holding the two vectors.
    Word *bad[2];
    for (Word *&p : bad) {
        p = ws_alloc_words(7);
        p[1] = 1;
        p[2] = BK_FOURSLOT;
        for (int w = 3; w < 7; w++) p[w] = 0;
    }
    Word *y1 = ws_ptr(ws_array_data(y.array())[1]);
    Held z(testheap_array(ET_POINTER, {2}));
    ws_array_data(z.array())[0] = ws_word(y1);
    ws_add_ref(ws_word(y1));
    ws_array_data(z.array())[1] = ws_word(bad[0]);
    Held u(testheap_array(ET_POINTER, {2}));
    ws_array_data(u.array())[0] = ws_word(y1);
    ws_add_ref(ws_word(y1));
    ws_array_data(u.array())[1] = ws_word(bad[1]);
    AplErr e = apl_catch([&] { arrays_match(z.root.value, u.root.value); });
    ASSERT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_NONCE);
    EXPECT_EQ(e.line, MATCH_LINE_KIND);
    int frames = 0;
    for (Word *f = pi_top_frame(); f && ws_word(f) != before; f = ws_ptr(f[3])) {
        frames++;
        EXPECT_EQ(pi_tag(f), 0x5005);
        EXPECT_EQ(f[4], 2);
        EXPECT_EQ(f[MFW_LEFT], z.root.value);
        EXPECT_EQ(f[MFW_INDEX], 2);  // rank 1, the second item
    }
    EXPECT_EQ(frames, 1);
    while (reg_ctx.frame_list != before) frame_pop();
}

// Block kinds match does not know: NONCE ERROR, line 82.
TEST_F(Match, UnknownKinds) {
    for (int kind : {BK_FOURSLOT, BK_PLAIN, BK_PAIRS, BK_TAGGED}) {
        Word *a = ws_alloc_words(8), *b = ws_alloc_words(8);
        for (Word *p : {a, b}) {
            p[1] = 1;
            p[2] = kind;
            for (int w = 3; w < 8; w++) p[w] = 0;
        }
        Held ha(a), hb(b);
        AplErr e = apl_catch([&] { arrays_match(ha.root.value, hb.root.value); });
        EXPECT_TRUE(e.raised) << kind;
        EXPECT_EQ(e.number, EN_NONCE) << kind;
        EXPECT_EQ(e.source, "match");
        EXPECT_EQ(e.line, MATCH_LINE_KIND) << kind;
        EXPECT_EQ(arrays_match(ha.root.value, ha.root.value), 1) << kind;  // identical
    }
}

// int64 items against doubles, complex numbers and decimals: tolerantly, exactly under ⎕CT 0,
// and in either order.
TEST_F(Match, Int64AgainstNonIntegralTypes) {
    const int64_t big = ((int64_t)1 << 53) + 1;
    struct Case {
        const char16_t *ct;
        int64_t v;
        int type;
        TestItem other;
        int same;
    } cases[] = {
        {u"⎕CT←1E¯14", 5, ET_DOUBLE, ti_double(5), 1},
        {u"⎕CT←1E¯14", 5, ET_DOUBLE, ti_double(5 + 1e-14), 1},
        {u"⎕CT←1E¯14", 5, ET_DOUBLE, ti_double(5.5), 0},
        {u"⎕CT←1E¯14", big, ET_DOUBLE, ti_double(9007199254740992.0), 1},
        {u"⎕CT←0", big, ET_DOUBLE, ti_double(9007199254740992.0), 0},
        {u"⎕CT←0", 5, ET_DOUBLE, ti_double(5), 1},
        {u"⎕CT←0", INT64_MAX, ET_DOUBLE, ti_double(9223372036854775808.0), 0},
        {u"⎕CT←1E¯14", -3, ET_COMPLEX, ti_complex(-3, 1e-20), 1},
        {u"⎕CT←1E¯14", -3, ET_COMPLEX, ti_complex(-3, 1), 0},
        {u"⎕CT←0", -3, ET_COMPLEX, ti_complex(-3, 1e-20), 0},
        {u"⎕CT←0", -3, ET_COMPLEX, ti_complex(-3, 0), 1},
        {u"⎕CT←1E¯14", big, ET_DEC128, ti_dec("9007199254740993"), 1},
        {u"⎕CT←1E¯14", 7, ET_DEC128, ti_dec("7.5"), 0},
    };
    for (auto &c : cases) {
        harness_run({c.ct});
        Held i(testheap_int_array(ET_INT64, {c.v, 2})), o(testheap_array(c.type, {2}, {c.other, ti_int(c.type, 2)}));
        EXPECT_EQ(arrays_match(i.root.value, o.root.value), c.same) << c.v << " " << c.type;
        EXPECT_EQ(arrays_match(o.root.value, i.root.value), c.same) << c.v << " " << c.type;
    }
    harness_run({u"⎕CT←1E¯14"});
}

// ⊂⊂…⊂ v, depth levels of enclosure around a new int vector (held in a root while it grows,
// since an allocation may compact the heap).
Word *deep_nesting(int depth, int last) {
    LocalRoot v;
    roots_link(&v, ws_word(testheap_int_array(ET_INT32, {1, 2, last})));
    for (int i = 0; i < depth; i++) {
        Word *s = testheap_array(ET_POINTER, {});
        ws_array_data(s)[0] = v.value;
        v.value = ws_word(s);
    }
    roots_unlink(&v);
    return ws_ptr(v.value);
}

struct DeepCase {
    Word left, right;
    int answer;
};

void *deep_compare(void *arg) {
    DeepCase *c = static_cast<DeepCase *>(arg);
    c->answer = arrays_match(c->left, c->right);
    return nullptr;
}

// Nestings 100000 deep compare on a thread whose stack is 256 KB.
TEST_F(Match, DeepNestingSmallStack) {
    const int depth = 100000;
    for (int last : {3, 4}) {
        Held x(deep_nesting(depth, 3)), y(deep_nesting(depth, last));
        Word before = reg_ctx.frame_list;
        DeepCase c{x.root.value, y.root.value, -1};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t t;
        ASSERT_EQ(pthread_create(&t, &attr, deep_compare, &c), 0);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(c.answer, last == 3 ? 1 : 0);
        EXPECT_EQ(reg_ctx.frame_list, before);
    }
}

}  // namespace
