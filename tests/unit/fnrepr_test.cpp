// Representations of functions: a locked function has none unless its lock lets it show.
#include <gtest/gtest.h>

#include "census_test.h"
#include "core/defn.h"
#include "harness.h"
#include "names/symtab.h"

namespace {

TEST(FnRepr, LockedFunctionHasNoRepresentation) {
    harness_begin();
    harness_run({u"⎕FX 'r←foo x' 'r←x+1'"});
    Word *fn = ws_ptr(harness_symbol(u"foo")[SYM_VALUE]);
    fn[2] |= FNT_LOCKED;
    EXPECT_EQ(harness_run({u"⍴⎕CR 'foo'", u"⍴⎕NR 'foo'", u"⍴⎕VR 'foo'"}).output, "0 0\n0\n0\n");
    fn[2] |= (Word)1 << 24;  // the lock lets the source show
    EXPECT_EQ(harness_run({u"⍴⎕CR 'foo'"}).output, "2 7\n");
    harness_end();
}

struct FnReprLines : CensusLines {};

// The source lines are made wide, and a compaction before they are copied into the matrix or the
// listing may narrow them (they showed as the bytes of their narrow form).
TEST_F(FnReprLines, RepresentationsAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕FX 'r←foo x' 'r←x+1' 'r←r×2'", u"f←{⍵+1}", u"g←{⍺⍺ ⍵⍵ ⍵}", u"⎕CR 'foo'",
                                     u"⎕VR 'foo'", u"⎕CR 'f'", u"⎕VR 'f'", u"⎕CR 'g'", u"⎕CR '+/'"});
}

}  // namespace
