// ⎕ED with the development environment: windows opened from immediate execution, the order of
// the names of a matrix, the kind a type character asks for and the ReadOnly option.
#include <gtest/gtest.h>

#include <string>

#include "editor/editrec.h"
#include "editor/load.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/symtab.h"

struct QuadEd : ::testing::Test {
    EditWindowRef session;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        jedit_ide_mode = 1;
    }
    void TearDown() override {
        jedit_ide_mode = 0;
        editsession_end(&session);
    }
    // The edited names of the windows, newest first.
    static std::u16string names() {
        std::u16string out;
        for (int row = 1; row < jwm_state.count; row++) {
            Word *rec = ws_ptr(jwm_record_word(row));
            Word e = rec[ER_NAME];
            Word v = ws_is_block(e) ? ws_word(pk_symbol_name_vector(ws_ptr(e))) : 0;
            if (v) {
                const char16_t *c = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(v)));
                out.append(c, (size_t)ws_array_count(ws_ptr(v)));
                ws_release(&v);
            }
            out += u' ';
        }
        return out;
    }
    static Word *newest() { return ws_ptr(jwm_record_word(1)); }
};

TEST_F(QuadEd, ImmediateCallReturnsAtOnceWithTheWindowOpen) {
    EXPECT_EQ(harness_shown({u"v←⍳3", u"r←⎕ED 'v'", u"⍴r", u"≡r", u"⍴⊃r"}), "0\n2\n0\n");
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(names(), u"v ");
    EXPECT_EQ(harness_shown({u"⍴⎕SI"}), "0\n");
    EXPECT_EQ(harness_shown({u"w←1", u"⎕ED 'w'"}), "");  // an unused result is dropped
    EXPECT_EQ(jwm_state.count, 3);
}

TEST_F(QuadEd, MatrixNamesOpenLastFirstWithoutBlanks) {
    harness_run({u"XY←1", u"Z←2", u"⎕ED 2 2⍴'XYZ '"});
    EXPECT_EQ(names(), u"XY Z ");  // Z opened first, so XY is the newest
}

TEST_F(QuadEd, TypeCharacterAndReadOnly) {
    // A new name takes the kind the type character asks for.
    harness_run({u"'∇' ⎕ED 'nf'"});
    EXPECT_EQ(editrec_int(newest(), ER_KIND_FLAGS), 1);
    harness_run({u"'→' ⎕ED 'nv'"});
    EXPECT_EQ(editrec_int(newest(), ER_KIND_FLAGS), 128);
    harness_run({u"w←'abc'", u"(⎕ED⍠'ReadOnly' 1)'w'"});
    EXPECT_NE(editrec_int(newest(), ER_READ_ONLY) & RO_OPENED, 0);
    harness_run({u"u←'abc'", u"⎕ED 'u'"});
    EXPECT_EQ(editrec_int(newest(), ER_READ_ONLY) & RO_OPENED, 0);
}

// ⊂ of a simple scalar is the scalar itself: 1 1⍴⊂'g' is a simple one-row character matrix, its
// row the name g (a nested matrix would be RANK ERROR, as the console transcript shows).
TEST_F(QuadEd, EnclosedScalarMatrixIsOneName) {
    harness_run({u"g←1", u"⎕ED 1 1⍴⊂'g'"});
    EXPECT_EQ(names(), u"g ");
    EXPECT_EQ(harness_error(u"⎕ED 1 1⍴⊂,'g'").number, (uint32_t)EN_RANK);
    EXPECT_EQ(names(), u"g ");
}

// '∇' asks for a function; the opener takes a kind asked for only for a name without a value, so
// a variable is shown as what it holds.
TEST_F(QuadEd, FunctionKindAskedOfAVariable) {
    harness_run({u"v←'abc'", u"'∇' ⎕ED 'v'", u"'∇' ⎕ED 'nf'"});
    EXPECT_EQ(names(), u"nf v ");
    EXPECT_EQ(editrec_int(newest(), ER_KIND_FLAGS), 1);
    EXPECT_EQ(editrec_int(ws_ptr(jwm_record_word(2)), ER_KIND_FLAGS), 128);
}

// Names go through the session's edit routine: a new name is made in the space its path leads
// to, and a path that leads to no space opens nothing and makes nothing.
TEST_F(QuadEd, NamesResolveAsTheEditRoutineResolvesThem) {
    harness_run({u"'ns' ⎕NS ''", u"⎕ED 'ns.nv' 'nosuch.x'"});
    EXPECT_EQ(names(), u"nv ");
    EXPECT_EQ(ws_ptr(ws_ptr(jwm_record_word(1))[ER_SPACE]), ns_space_of(harness_value(u"ns")));
    EXPECT_EQ(harness_shown({u"⎕NC 'nosuch'", u"⎕NC 'nv'"}), "0\n0\n");
}
