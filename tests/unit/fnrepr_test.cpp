// Representations of functions: a locked function has none unless its lock lets it show.
#include <gtest/gtest.h>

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

}  // namespace
