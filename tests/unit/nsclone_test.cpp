// Detached copies of spaces (ns_clone): what refuses to be copied, and what an error leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "census_test.h"
#include "harness.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"

namespace {

struct CloneOutcome {
    uint32_t number;
    int32_t detail;
};

// ns_clone of the value of name under a guard of the test's own; the frame list must be as
// it was whatever happens, and an error is signalled again at the copy's own line.
CloneOutcome clone_named(const std::u16string &name) {
    Word v = harness_symbol(name)[SYM_VALUE];
    Word frames = reg_ctx.frame_list;
    err_main_started = 1;  // errors go to the guard's hook, as in a session
    uint32_t en = err_guarded([&] {
        Word c = ns_clone(v, 0);
        slot_release(&c);
    });
    err_main_started = 0;
    EXPECT_EQ(reg_ctx.frame_list, frames) << "a frame of the copy was left";
    if (!en) return {0, 0};
    EXPECT_STREQ(err_last_record().source, "qsys");
    EXPECT_EQ(err_last_record().line, 3028);
    return {en, err_last_record().detail};
}

TEST(NsClone, SpacesThatCannotBeCopied) {
    harness_begin();
    sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
    harness_run({u"s←⎕NS ''", u"s.in←s.⎕NS ''", u"s.in.v←1", u"r←#", u"se←⎕SE", u"in←s.in"});
    LocalRoot in;  // the copies may move the space
    roots_link(&in, harness_symbol(u"in")[SYM_VALUE]);
    ws_add_ref(in.value);
    struct {
        Word flag;
        const char16_t *name;
        CloneOutcome want;
    } cases[] = {
        {NSF_INTERFACE, u"s", {EN_NONCE, 54}},  // a space inside is an interface
        {NSF_INSTANCE, u"s", {EN_NONCE, 55}},   // ... or an instance
        {0, u"se", {EN_DOMAIN, 56}},
        {0, u"r", {EN_DOMAIN, 57}},
        {0, u"s", {0, 0}},
    };
    for (auto &c : cases) {
        ns_space_of(in.value)[NS_FLAGS] |= c.flag;
        CloneOutcome got = clone_named(c.name);
        ns_space_of(in.value)[NS_FLAGS] &= ~c.flag;
        EXPECT_EQ(got.number, c.want.number) << (int)c.want.detail;
        EXPECT_EQ(got.detail, c.want.detail);
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
    slot_release(&in.value);
    roots_unlink(&in);
    harness_end();
}

TEST(NsClone, AForeignIndirectValueInsideIsNotSelfContained) {
    harness_begin();
    harness_run({u"s←⎕NS ''", u"s.in←s.⎕NS ''", u"s.in.x←0", u"⎕CS 's.in'"});
    // An indirect value of a subtype the self-contained test refuses (as a shared variable).
    Word *p = ws_alloc_words(13);
    memset(p + 1, 0, 12 * 8);
    p[1] = 1;
    p[2] = BK_INDIRECT | (Word)4 << 4;
    Word *x = harness_symbol(u"x");
    Word was = x[SYM_VALUE];
    x[SYM_VALUE] = ws_word(p);  // the count moves to the name
    slot_release(&was);
    harness_run({u"⎕CS '#'"});
    CloneOutcome got = clone_named(u"s");
    EXPECT_EQ(got.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(got.detail, 430);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_run({u"s.in.x←0"});
    harness_end();
}

// ⎕NS and ⎕CS of a space read its flags before pushing their frame, which can move it: read
// after, they came from its old place, where the frame could lie (DOMAIN ERROR).
TEST(NsClone, CopiedAndEnteredUnderAShiftedHeap) {
    harness_begin();
    census_expect_same_when_shifted({u"src←⎕NS ''", u"src.v←1", u"z←src.⎕DF 'Src'", u"{⎕NS ⍵}src",
                                     u"⎕NS¨src src src", u"⎕FX 'r←t s' '⎕CS s' 'r←⎕THIS≡#.src'", u"t src", u"⎕EX 'src' 'z' 't'"});
    harness_end();
}

// ⎕NS with a path on the left reads the source space from its root after the path's
// allocations: a word read before them pointed at the space's old place (a crash).
TEST(NsClone, CopiesToAPathAcrossAMovingHeap) {
    harness_begin();
    census_expect_same_when_shifted({u"'Src'⎕NS''", u"Src.v←42", u"'Y'⎕NS Src", u"Y.v", u"'A.B.C'⎕NS Src",
                                     u"A.B.C.v", u"'Y'⎕NS Src", u"Y.v", u"'Y.w'⎕NS Src", u"Y.w.v"});
    EXPECT_EQ(census_faults(), 0);
    harness_end();
}

}  // namespace
