// Values the compiler makes at compile time: derived functions of known operands made once and
// named from the function's name list, strands of known items joined into one constant. Each
// function gives the results it gives interpreted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/bc.h"
#include "bytecode_fixture.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "names/symtab.h"

namespace {

struct BytecodeFold : BytecodeFixture {};

// The entries compilation appended to fn's name list.
std::vector<Word> appended(Word fn) {
    Word *names = fn_name_list(fn);
    int total = (int)((names[2] >> 4) & 0xFFF), extra = (int)((names[2] >> 16) & 0xFFF);
    return std::vector<Word>(names + 3 + total - extra, names + 3 + total);
}

int words_of(Word fn, uint32_t op) {
    Word code = bc_code_of(fn);
    if (!code) return -1;
    Word *c = ws_ptr(code);
    const uint32_t *d = static_cast<const uint32_t *>(static_cast<void *>(ws_array_data(c)));
    int n = 0;
    for (Word k = 1; k < ws_array_count(c); k++) n += bc_op(d[k]) == op;
    return n;
}

bool is_fn_node(Word v, Word op, Word left) {
    return pi_kind(v) == BK_FNNODE && ws_ptr(v)[FNN_CODE] == op && ws_ptr(v)[FNN_LEFT] == left;
}

// A derived function whose operator is primitive and whose operands are known is one function
// node in the name list, made once however often the function uses it (the last equal node is
// reused), and no derv word runs; one with an operand known only at run time is made by derv.
TEST_F(BytecodeFold, AConstantOperandUsedTwiceGivesOnePooledNode) {
    const struct {
        const char16_t *define, *call;
        int nodes, dervs;
    } cases[] = {
        {u"f←{(+/⍵)++/⍵}", u"f 1 2 3", 1, 0},
        {u"⎕FX 'r←f x' 'r←+/x' 'r←r,+/x×2'", u"f 1 2 3", 1, 0},
        {u"f←{(+/⍵),(×/⍵),+/⍵}", u"f 1 2 3", 2, 0},
        {u"f←{(+/¨⍵),+/¨⍵}", u"f (1 2)(3 4 5)", 1, 0},
        {u"f←{+\\⍵-+/⍵}", u"f 1 2 3", 2, 0},
        {u"f←{(+.×/⍵),∘.×⍨⍵}", u"f 1 2", 2, 0},
        {u"f←{⍵⍴⍨⍣2⊢2}", u"f 2 2", 1, 0},
        {u"f←{(g/⍵),g¨⍵}", u"f 1 2", 0, 2},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const auto &c = cases[k];
        SCOPED_TRACE(k);
        harness_run({u"g←{⍵}", c.define});
        std::string interpreted = harness_shown({c.call});
        HarnessRun r = harness_run({u"⍴2(400⌶)'f'"});
        EXPECT_EQ(r.output, "0 4\n");
        Word f = harness_value(u"f");
        ASSERT_NE(bc_code_of(f), 0);
        int nodes = 0;
        for (Word e : appended(f)) nodes += pi_kind(e) == BK_FNNODE;
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(words_of(f, BC_DERV), c.dervs);
        EXPECT_EQ(harness_shown({c.call}), interpreted);
        harness_run({u"z←⎕EX 'f'"});
    }
    // +/ twice: the one node holds + under /, and both applications name it.
    harness_run({u"f←{(+/⍵)++/⍵}", u"z←2(400⌶)'f'"});
    std::vector<Word> e = appended(harness_value(u"f"));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(is_fn_node(e[0], TK_SLASH, TK_PLUS));
    // Discarding the code takes the node off the name list again.
    HarnessRun r = harness_run({u"3(400⌶)'f'", u"f 1 2"});
    EXPECT_EQ(r.output, "0\n6\n");
    EXPECT_TRUE(appended(harness_value(u"f")).empty());
}

}  // namespace
