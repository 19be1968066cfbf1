// The bytecode word format and the function-code map; the compilation driver's tidying after
// an APL error out of a compilation, its constants and its arena; operators compiled at their
// first application; strand limits; stale code and a bad resume.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytecode/bc.h"
#include "bytecode/bc_internal.h"
#include "bytecode_fixture.h"
#include "census.h"
#include "census_test.h"
#include "core/aplmain.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "structural/srclink.h"
#include "testfiles.h"
#include "testheap.h"
#include "wsimage/image.h"

TEST(BytecodeWord, OperandWordsRoundTrip) {
    for (uint32_t op : {(uint32_t)BC_LOAD, (uint32_t)BC_STORE, (uint32_t)BC_ARGUMENT})
        for (uint32_t reg = 0; reg < 8; reg++)
            for (uint32_t kind = 0; kind < 16; kind++)
                for (uint32_t index : {0u, 1u, 4095u, BC_OPERAND_INDEX_MAX}) {
                    uint32_t w = bc_word_operand(op, reg, kind & 1, kind, index);
                    EXPECT_EQ(bc_op(w), op);
                    EXPECT_EQ(bc_reg(w), reg);
                    EXPECT_EQ(bc_copy(w), kind & 1);
                    EXPECT_EQ(bc_kind(w), kind);
                    EXPECT_EQ(bc_index(w), index);
                }
}

TEST(BytecodeWord, FieldWords) {
    for (uint32_t op = 0; op < 30; op++) {
        uint32_t w = bc_word(op, 0xABCDEF);
        EXPECT_EQ(bc_op(w), op);
        EXPECT_EQ(bc_field(w), 0xABCDEFu);
    }
    uint32_t v = bc_word_velt(4095, 4095);
    EXPECT_EQ(bc_op(v), (uint32_t)BC_VELT);
    EXPECT_EQ(bc_field(v) & 0xFFF, 4095u);
    EXPECT_EQ(bc_field(v) >> 12, 4095u);
    EXPECT_EQ(BC_VERSION, 18);
}

TEST(BytecodeWord, FunctionCodes) {
    EXPECT_EQ(bc_function_code(2), 2u);            // +
    EXPECT_EQ(bc_function_code(98), 98u);          // bracket indexing
    EXPECT_EQ(bc_function_code(111), 111u);
    for (int special : {77, 78, 88, 90, 107, 110}) EXPECT_EQ(bc_function_code(special), 0u);
    EXPECT_EQ(bc_function_code(150), 0u);          // a name-list entry is an operand
    EXPECT_EQ(bc_function_code(256), 256u);        // idioms as they are
    EXPECT_EQ(bc_function_code(316), 316u);
    EXPECT_EQ(bc_function_code(BC_SMALL_SYSFN + 0x20), (uint32_t)(607 - BC_SMALL_SYSFN - 0x20));
    EXPECT_EQ(bc_function_code(BC_SMALL_SYSFN + 0x20), 239u - 0x20);
    EXPECT_EQ(bc_function_code(BC_SMALL_SYSOP + 3), 243u);  // 240 + the code byte
    EXPECT_TRUE(bc_sysfn_supported(24));
    EXPECT_TRUE(bc_sysfn_supported(127));
    EXPECT_FALSE(bc_sysfn_supported(35));
    EXPECT_FALSE(bc_sysfn_supported(128));
}

namespace {

struct BytecodeDriver : CensusLines {};

// WS FULL while a compilation makes its code array goes to the session's error point, past the
// driver's own tidying: the error trap frees the arena and clears the busy flag, so the next
// compilation runs. The workspace is filled (each step takes half of what lies above the room
// wanted) to leave a table of room sizes, some below the code array of a 2000-line function
// (about 40 KB) and some above it; on the way, lines that find no room fail with WS FULL too.
TEST_F(BytecodeDriver, WsFullOutOfACompilationLeavesNothingBusy) {
    HarnessRun made = harness_run({u"⎕FX (⊂'r←f'),(⊂'r←0'),2000⍴⊂'r←r+1'", u"f"});
    ASSERT_TRUE(made.errors.empty());
    ASSERT_EQ(made.output, "f\n2000\n");
    int full = 0, compiled = 0;
    for (int room : {4000, 8000, 16000, 32000, 64000, 128000}) {
        std::string digits = std::to_string(room);
        std::vector<std::u16string> lines{u"X←⍬"};
        for (int step = 0; step < 24; step++) {
            lines.push_back(u"n←⌊0⌈(⎕WA-" + std::u16string(digits.begin(), digits.end()) + u")÷16");
            lines.push_back(u"X,←⊂n⍴0.5");
        }
        HarnessRun fill = harness_run(lines);
        for (const HarnessError &e : fill.errors) EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL) << room;
        HarnessRun r = harness_run({u"⍴2(400⌶)'f'", u"1(400⌶)'f'"});
        for (const HarnessError &e : r.errors) {
            EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL) << room;
            full++;
        }
        EXPECT_FALSE(bc_busy) << room;
        EXPECT_EQ(bc_arena_blocks(), 0) << room;
        if (r.errors.empty()) {
            EXPECT_EQ(r.output, "0 4\n1\n") << room;
            compiled++;
        }
        harness_run({u"X←0", u"3(400⌶)'f'"});
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(compiled, 0);
    // With the room back, the function compiles and runs compiled.
    HarnessRun r = harness_run({u"X←0", u"⍴2(400⌶)'f'", u"1(400⌶)'f'", u"f"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 4\n1\n2000\n");
}

// Constants folded while compiling go into the pool and the list of appended constants, each a
// vector grown as it fills: the constant is held across the growth (it was written where it lay
// before). The lines make the functions again so that the shifted run compiles them afresh.
TEST_F(BytecodeDriver, FoldedConstantsAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕FX 'r←t6 n' 'r←2 2⍴0' 'r⍪←n' 'r⍪←3 2⍴7'", u"⍴2(400⌶)'t6'", u"t6 1 2",
                                     u"u←{a←0 ⋄ a←a++/1⍴1 ⋄ a←a++/2⍴2 ⋄ a←a++/3⍴3 ⋄ a←a++/4⍴4 ⋄ a←a++/5⍴5 ⋄ a←a++/6⍴6 ⋄ a←a++/7⍴7 ⋄ a←a++/8⍴8 ⋄ a←a++/9⍴9 ⋄ a←a++/10⍴10 ⋄ a←a++/11⍴11 ⋄ a←a++/12⍴12 ⋄ a←a++/13⍴13 ⋄ a←a++/14⍴14 ⋄ a←a++/15⍴15 ⋄ a←a++/16⍴16 ⋄ a←a++/17⍴17 ⋄ a←a++/18⍴18 ⋄ a}", u"⍴2(400⌶)'u'", u"u 0"});
    EXPECT_EQ(harness_run({u"t6 1 2", u"u 0"}).output, "0 0\n0 0\n1 2\n7 7\n7 7\n7 7\n2109\n");
}

// An item of a known value assigned to a name of a strand goes into the pool: its root lets it
// go first (one reference in two roots failed the workspace check while the pool grew).
TEST_F(BytecodeDriver, StrandItemsPooledAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕FX 'r←sw x;a;b' 'a b←x' 'a b←b a' 'r←a b'", u"⎕FX 'r←sk;a;b' 'a b←3 4' 'r←b a'",
                                     u"2(400⌶)¨'sw' 'sk'", u"(sw 1 2)(sk)"});
}

}  // namespace

namespace {

struct Bytecode : BytecodeFixture {};

// The value of a name; a dfn operator's node is looked through to its dfn.
Word value_of(const std::u16string &name) {
    Word *s = harness_symbol(name);
    if (!s) return 0;
    Word v = s[SYM_VALUE];
    while (pi_is_node(v) && pi_is_block(ws_ptr(v)[FNN_CODE])) v = ws_ptr(v)[FNN_CODE];
    return v;
}

int name_count(Word fn) { return (int)((fn_name_list(fn)[2] >> 4) & 0xFFF); }
int appended_count(Word fn) { return (int)((fn_name_list(fn)[2] >> 16) & 0xFFF); }

// A compilation that succeeds appends its folded constants to the name list (counted in bits
// 16-27) and frees its arena; discarding takes them off again. One that is abandoned after
// folding leaves the function and its name list as they were.
TEST_F(Bytecode, CompilingAppendsConstantsAbandoningLeavesAllAlone) {
    HarnessRun r = harness_run({u"h←{⎕IO←0 ⋄ 2 3⍴⍳6}", u"g←{⎕IO←0 ⋄ x←2 3⍴⍳6 ⋄ ⍎⍵}"});
    ASSERT_TRUE(r.errors.empty());
    Word h = value_of(u"h"), g = value_of(u"g");
    int hn = name_count(h), gn = name_count(g);
    EXPECT_EQ(appended_count(h), 0);
    r = harness_run({u"⍴2(400⌶)'h'", u"⍴2(400⌶)'g'", u"h 0"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 4\n1 4\n0 1 2\n3 4 5\n");
    h = value_of(u"h");
    g = value_of(u"g");
    EXPECT_EQ(appended_count(h), 1);
    EXPECT_EQ(name_count(h), hn + 1);
    EXPECT_EQ(bc_code_of(g), 0);
    EXPECT_EQ(name_count(g), gn);
    EXPECT_EQ(appended_count(g), 0);
    r = harness_run({u"3(400⌶)'h'", u"h 0"});
    EXPECT_EQ(r.output, "0\n0 1 2\n3 4 5\n");
    h = value_of(u"h");
    EXPECT_EQ(name_count(h), hn);
    EXPECT_EQ(appended_count(h), 0);
}

// Asking again for a function that has code answers 0 and keeps that very code.
TEST_F(Bytecode, AskingAgainKeepsTheCode) {
    harness_run({u"f←{⍵×2}", u"2(400⌶)'f'"});
    Word f = value_of(u"f");
    Word code = bc_code_of(f);
    ASSERT_NE(code, 0);
    EXPECT_EQ(bc_compile_fn(f, 0, 0, 0, 0), 0);
    EXPECT_EQ(bc_code_of(value_of(u"f")), code);
    HarnessRun r = harness_run({u"⍴2(400⌶)'f'", u"f 4"});
    EXPECT_EQ(r.output, "0 4\n8\n");
    EXPECT_EQ(bc_code_of(value_of(u"f")), code);
}

// A tradfn keeps its names in the symbol table (where the functions it calls see them)
// exactly when it may call something other than primitives; otherwise in value slots. A local
// function in such a tradfn leaves it interpreted.
TEST_F(Bytecode, NamesLiveInTheSymbolTableWhereCalleesMaySeeThem) {
    harness_run({u"⎕FX 'r←g x' 'r←x'", u"d←{⍵}"});
    enum { SLOTS, NAMED, INTERPRETED };
    const struct {
        const char16_t *fx;
        int where;
    } cases[] = {
        {u"⎕FX 'r←t x;a' 'a←x' 'r←a+1'", SLOTS},
        {u"⎕FX 'r←t x;a' 'a←+/x' 'r←⌽a'", SLOTS},
        {u"⎕FX 'r←t x;f' 'f←+/' 'r←f x'", SLOTS},
        {u"⎕FX 'r←t x' 'r←{⍵×2}x'", SLOTS},
        {u"⎕FX 'r←t x' 'r←x∘.{⍺+⍵}x'", SLOTS},
        {u"⎕FX 'r←t x' 'r←+/¨x'", SLOTS},
        {u"⎕FX 'r←t x' 'r←x[⍋x]'", SLOTS},
        {u"⎕FX 'r←t x' 'r←g x'", NAMED},
        {u"⎕FX 'r←t x' 'r←d x'", NAMED},
        {u"⎕FX 'r←t x' 'r←g¨x'", NAMED},
        {u"⎕FX 'r←t x' 'r←{g ⍵}x'", NAMED},
        {u"⎕FX 'r←t x' 'r←x∘.{⍺ g ⍵}x'", NAMED},
        {u"⎕FX 'r←t x' 'r←⎕DL 0'", NAMED},
        {u"⎕FX 'r←t x;f' 'f←g¨' 'r←f x'", INTERPRETED},
        {u"⎕FX 'r←t x;f' 'f←+/' 'r←g f x'", INTERPRETED},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const auto &c = cases[k];
        SCOPED_TRACE(k);
        HarnessRun r = harness_run({c.fx, u"z←⍴2(400⌶)'t'"});
        ASSERT_TRUE(r.errors.empty());
        Word code = bc_code_of(value_of(u"t"));
        if (c.where == INTERPRETED) {
            EXPECT_EQ(code, 0);
            continue;
        }
        ASSERT_NE(code, 0);
        const int32_t *w = static_cast<const int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))));
        EXPECT_EQ(((uint32_t)w[2] & BC_SLOTS_NAMED) != 0, c.where == NAMED);
        harness_run({u"z←⎕EX 't'"});
    }
}

// Under mode value 2 an operator whose compilation fails is marked, so that its next
// application does not try again; one that compiles runs its code.
TEST_F(Bytecode, FailedOperatorIsNotTriedAgain) {
    HarnessRun r = harness_run({u"400⌶2", u"bad←{⍎⍺⍺}", u"good←{⍺⍺/⍵}", u"'2×3' bad 0",
                                u"+good 1 2 3"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0\n6\n6\n");
    Word bad = value_of(u"bad"), good = value_of(u"good");
    EXPECT_EQ(bc_code_of(bad), 0);
    EXPECT_NE(ws_ptr(bad)[DFN_FLAGS] & DFNF_NO_COMPILE, 0u);
    EXPECT_NE(bc_code_of(good), 0);
    EXPECT_EQ(ws_ptr(good)[DFN_FLAGS] & DFNF_NO_COMPILE, 0u);
    r = harness_run({u"'3×3' bad 0", u"1(400⌶)'bad'", u"400⌶0"});
    EXPECT_EQ(r.output, "9\n0\n2\n");
}

// A strand of 4096 names compiles; picking 4096 items for as many names does not: LIMIT
// ERROR "Too many items in strand" among the diagnostics, and no code.
TEST_F(Bytecode, StrandsAndPicksOf4096Items) {
    HarnessRun r = harness_run({u"⎕FX 'r←s x' ('r←',∊4096⍴⊂'x ')",
                                u"⎕FX 'r←p x;a' ((∊4096⍴⊂'a '),'←x') 'r←a'", u"⍴2(400⌶)'s'",
                                u"≢s 1", u"d←2(400⌶)'p'", u"d[;⍳3]", u"1(400⌶)'p'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "s\np\n0 4\n4096\n10 1 0\n0\n");
    r = harness_run({u"(⊃d[1;4])≡'Too many items in strand'"});
    EXPECT_EQ(r.output, "1\n");
}

// Code whose version word is not 18 is never run: a tradfn's goes when it is called, a dfn is
// interpreted; entering it directly is error 99 (detail 513).
TEST_F(Bytecode, StaleCodeIsNeverRun) {
    harness_run({u"⎕FX 'r←t x' 'r←x+1'", u"d←{⍵×10}", u"2(400⌶)¨'t' 'd'"});
    for (const char16_t *name : {u"t", u"d"}) {
        Word code = bc_code_of(value_of(name));
        ASSERT_NE(code, 0);
        static_cast<int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))))[0] = 17;
    }
    HarnessRun r = harness_run({u"t 1", u"d 1", u"1(400⌶)¨'t' 'd'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "2\n10\n0 1\n");
    Word d = value_of(u"d");
    ws_add_ref(d);
    PFUNCTION() = d;
    Rarg() = ws_word(pk_int_scalar(1));
    r = harness_enter(LA_BYTECODE);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 99u);
    EXPECT_EQ(r.errors[0].detail, 513);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// A dfn's code and its source link have words of their own: setting a link leaves the code
// running, discarding the code leaves the link.
TEST_F(Bytecode, CodeAndSourceLinkKeepTheirOwnWords) {
    harness_run({u"d←{⍵×10}", u"z←2(400⌶)'d'"});
    Word code = bc_code_of(value_of(u"d"));
    ASSERT_NE(code, 0);
    {
        Held script(testheap_int_array(ET_CHAR8, {'d', '{', '}'}));
        Word e = ws_word(harness_symbol(u"d"));
        ws_add_ref(e);
        Held holder(ws_ptr(e));
        src_link_set(holder.slot(), script.root.value, 1, 1);
    }
    ASSERT_TRUE(src_has_link(value_of(u"d")));
    EXPECT_EQ(bc_code_of(value_of(u"d")), code);
    HarnessRun r = harness_run({u"d 4", u"1(400⌶)'d'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "40\n1\n");
    bc_discard(value_of(u"d"));
    EXPECT_EQ(bc_code_of(value_of(u"d")), 0);
    EXPECT_TRUE(src_has_link(value_of(u"d")));
    src_drop_link(value_of(u"d"));
    ws_check(2);
}

// A workspace saved in a temporary folder (gone at the end) and read back as a whole.
struct SavedWs {
    std::string dir = test_temp_dir("bytecode_test_");
    std::string file = dir + "/w.qws";
    std::u16string path() const { return std::u16string(file.begin(), file.end()); }
    std::string save() const {
        HarnessRun r = harness_run({u"z←⎕SAVE '" + path() + u"'"});
        EXPECT_TRUE(r.errors.empty());
        return read_file(file);
    }
    static void load(const std::string &image) {
        ws_make_clear();
        mem_read_set(image.data(), image.size());
        ASSERT_EQ(ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0), 0);
    }
    ~SavedWs() {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
};

// Images saved while a dfn's code sat in the word the source link has now: loading moves the
// code to its own word, for a whole workspace and for ⎕CY, and the dfn runs it.
TEST_F(Bytecode, CodeInTheOldWordMovesOnLoading) {
    SavedWs ws;
    harness_run({u"d←{⍵×10}", u"e←{⍺+⍵}", u"z←2(400⌶)¨'d' 'e'"});
    for (const char16_t *name : {u"d", u"e"}) {
        Word *p = ws_ptr(value_of(name));
        ASSERT_NE(p[DFN_CODE], 0);
        p[DFN_CODE_BEFORE] = p[DFN_CODE];
        p[DFN_CODE] = 0;
    }
    std::string image = ws.save();
    auto moved = [] {
        for (const char16_t *name : {u"d", u"e"}) {
            Word *p = ws_ptr(value_of(name));
            EXPECT_EQ(p[DFN_CODE_BEFORE], 0) << "no code taken for a source link";
            EXPECT_NE(bc_code_of(value_of(name)), 0);
        }
        HarnessRun r = harness_run({u"d 4", u"2 e 3", u"1(400⌶)¨'d' 'e'"});
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, "40\n5\n1 1\n");
        ws_check(2);
    };
    SavedWs::load(image);
    moved();
    ws_clear(0, 0);
    HarnessRun r = harness_run({u"⎕CY '" + ws.path() + u"'"});
    ASSERT_TRUE(r.errors.empty());
    moved();
}

// An error in compiled code under a primitive's model leaves the model's frames with the
// compiled frame: nothing of them stays on the state indicator or in the workspace.
TEST_F(Bytecode, ErrorsUnderAModelLeaveItsFrames) {
    HarnessRun r = harness_run({u"f←{⍵÷0}", u"z←2(400⌶)'f'", u"(2 3⍴⍳6)+.f 3 2⍴⍳6",
                                u"⍴⎕SI", u"(2 3⍴⍳6)+.f 3 2⍴⍳6", u"⍴⎕SI"});
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].number, 11u);
    EXPECT_EQ(r.output, "0\n0\n");
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3]))
        EXPECT_FALSE(pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_MODEL)) << "a model's frame stayed";
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    ws_check(2);
}

// Code of another version is discarded when a workspace is read, with the constants it added
// to the function's name list.
TEST_F(Bytecode, StaleCodeGoesOnLoading) {
    SavedWs ws;
    harness_run({u"⎕FX 'r←t x' 'r←+/x'", u"d←{+/⍵×10}", u"z←2(400⌶)¨'t' 'd'"});
    for (const char16_t *name : {u"t", u"d"}) {
        Word code = bc_code_of(value_of(name));
        ASSERT_NE(code, 0);
        static_cast<int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))))[0] = 17;
        Word *p = ws_ptr(value_of(name));
        Word names = p[ws_kind(p) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES];
        EXPECT_NE((ws_ptr(names)[2] >> 16) & 0xFFF, 0) << "the pooled +/ was appended";
    }
    SavedWs::load(ws.save());
    for (const char16_t *name : {u"t", u"d"}) {
        Word *p = ws_ptr(value_of(name));
        EXPECT_EQ(bc_code_of(value_of(name)), 0);
        Word names = p[ws_kind(p) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES];
        EXPECT_EQ((ws_ptr(names)[2] >> 16) & 0xFFF, 0) << "no appended constants left";
    }
    HarnessRun r = harness_run({u"t 1 2", u"d 1 2", u"1(400⌶)¨'t' 'd'", u"z←2(400⌶)¨'t' 'd'", u"t 1 2",
                     u"d 1 2", u"1(400⌶)¨'t' 'd'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "3\n30\n0 0\n3\n30\n1 1\n");
    ws_check(2);
}

std::u16string digits(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The words of a function's code array.
std::vector<uint32_t> code_words(Word fn) {
    Word code = bc_code_of(fn);
    if (!code) return {};
    Word *c = ws_ptr(code);
    const uint32_t *d = static_cast<const uint32_t *>(static_cast<void *>(ws_array_data(c)));
    return std::vector<uint32_t>(d, d + ws_array_count(c));
}

// A computed branch jumps through the branch target table at the end of the body: one target
// word per line, line 0 the exit; every branch of the function names the same table, the lines
// follow one another and the exit comes after them. Each call gives the interpreted result.
TEST_F(Bytecode, BranchesShareOneTargetTableOfEveryLine) {
    harness_run({u"⎕FX 'r←sel x' '→(x=1)/L1' '→(x=2)/L2' 'r←0 ⋄ →0' 'L1:r←1 ⋄ →0' 'L2:r←2'"});
    HarnessRun interpreted = harness_run({u"sel¨0 1 2 3 99"});
    HarnessRun r = harness_run({u"⍴2(400⌶)'sel'", u"sel¨0 1 2 3 99"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 4\n" + interpreted.output);
    EXPECT_EQ(interpreted.output, "0 1 2 0 0\n");
    std::vector<uint32_t> w = code_words(value_of(u"sel"));
    ASSERT_FALSE(w.empty());
    const size_t lines = 6;
    std::vector<size_t> branches;
    for (size_t k = 4; k < w.size(); k++)
        if (bc_op(w[k]) == BC_BRANCH) branches.push_back(k);
    ASSERT_EQ(branches.size(), 2u);
    size_t table = bc_field(w[branches[0]]);
    EXPECT_EQ(bc_field(w[branches[1]]), table);
    ASSERT_EQ(table + lines, w.size());
    for (size_t l = 0; l < lines; l++) {
        SCOPED_TRACE(l);
        EXPECT_EQ(bc_op(w[table + l]), (uint32_t)BC_TARGET);
        size_t to = bc_field(w[table + l]);
        EXPECT_GT(to, 3u);
        EXPECT_LT(to, table);
        if (l > 1) {
            EXPECT_GT(to, (size_t)bc_field(w[table + l - 1]));
        }
    }
    // The exit: after the last line, and what it runs ends in the return.
    size_t exit = bc_field(w[table]);
    EXPECT_GT(exit, (size_t)bc_field(w[table + lines - 1]));
    size_t k = exit;
    while (k < table && bc_op(w[k]) != BC_RET) k++;
    EXPECT_LT(k, table);
}

// A loop's comparison tested by its jump and its step stored into a slot are fused groups: the
// first load of each carries BC_FUSED_TEST or BC_FUSED_STEP, its other bits those of the load,
// and the dump lists it as that load. A comparison whose value is kept, a division and a
// minimum are not fused.
TEST_F(Bytecode, LoopGroupsAreFusedAtTheirFirstLoad) {
    harness_run({u"⎕FX 'r←w n;i;b;q;m' 'i←0' ':While i<n' 'b←i<n' 'q←i÷2' 'm←i⌈2' 'i←i+1' ':EndWhile' 'r←b q m'"});
    HarnessRun r = harness_run({u"⍴2(400⌶)'w'", u"w 5"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 4\n1 2 4\n");
    std::vector<uint32_t> w = code_words(value_of(u"w"));
    ASSERT_FALSE(w.empty());
    std::vector<size_t> tests, steps;
    for (size_t k = 4; k < w.size(); k++) {
        if (bc_op(w[k]) == BC_FUSED_TEST) tests.push_back(k);
        if (bc_op(w[k]) == BC_FUSED_STEP) steps.push_back(k);
    }
    ASSERT_EQ(tests.size(), 1u);
    ASSERT_EQ(steps.size(), 1u);
    for (size_t k : {tests[0], steps[0]}) {
        SCOPED_TRACE(k);
        uint32_t load = bc_unfused(w[k]);
        EXPECT_EQ(bc_op(load), (uint32_t)BC_LOAD);
        EXPECT_EQ(load & ~31u, w[k] & ~31u);
        EXPECT_TRUE(bc_reg(load) == BC_LARG || bc_reg(load) == BC_RARG);
        EXPECT_EQ(bc_op(w[k + 2]), (uint32_t)BC_EVAL);
        EXPECT_EQ(bc_op(w[k + 3]), (uint32_t)BC_TOKOFF);
    }
    EXPECT_EQ(bc_field(w[tests[0] + 2]), (uint32_t)TK_LESS);
    EXPECT_EQ(bc_op(w[tests[0] + 5]), (uint32_t)BC_JUMPFALSE);
    EXPECT_EQ(bc_field(w[steps[0] + 2]), (uint32_t)TK_PLUS);
    EXPECT_EQ(w[steps[0] + 5], bc_word_operand(BC_STORE, BC_RSLT, 0, BCK_SLOT, bc_index(w[steps[0] + 4])));
    // The dump shows each as its load.
    std::string dump = harness_run({u"4(400⌶)'w'"}).output;
    for (size_t k : {tests[0], steps[0]}) {
        char fused[16], load[16];
        snprintf(fused, sizeof fused, "%08X", w[k]);
        snprintf(load, sizeof load, "%08X", bc_unfused(w[k]));
        EXPECT_EQ(dump.find(fused), std::string::npos) << dump;
        EXPECT_NE(dump.find(load), std::string::npos) << dump;
    }
}

// A loop of fused groups and a :For round over slots and constants is a typed loop: its
// backward jump carries the mark, which the dump does not show; a loop with anything else in
// it (a call, an :If, x−x of one slot, a step's value stored twice) is not.
TEST_F(Bytecode, TypedLoopsAreMarkedAtTheirJump) {
    struct Case {
        const char16_t *fix, *name;
        bool typed;
    } cases[] = {
        {u"⎕FX 'r←w n;i' 'i←0' ':While i<n' 'i←i+1' ':EndWhile' 'r←i'", u"w", true},
        {u"⎕FX 'r←f n;i;s' 's←0' ':For i :In ⍳n' 's←s+i' ':EndFor' 'r←s'", u"f", true},
        {u"⎕FX 'r←m n;i;s;t' 's←t←i←0' ':While i<n' 'i←i+1' 's←s+i' 't←t×3' ':EndWhile' 'r←s t'", u"m", true},
        {u"⎕FX 'r←c n;i' 'i←0' ':While i<n' 'i←i+1' ':If i=3' 'i←i+1' ':EndIf' ':EndWhile' 'r←i'", u"c", false},
        {u"⎕FX 'r←d n;i;e' 'i←0' ':While i<n' 'i←i+1' 'e←i-i' ':EndWhile' 'r←e'", u"d", false},
        {u"⎕FX 'r←q n;i;j' 'i←0' ':While i<n' 'j←i←i+1' ':EndWhile' 'r←j'", u"q", false},
        {u"⎕FX 'r←v n;i;s' 's←0' ':For i :In ⍳n' 's←s+i' ':EndFor' 'r←s i'", u"v", false},
    };
    for (const Case &c : cases) {
        harness_run({c.fix});
        std::u16string name(c.name);
        HarnessRun r = harness_run({u"⍴2(400⌶)'" + name + u"'"});
        EXPECT_EQ(r.output, "0 4\n");
        std::vector<uint32_t> w = code_words(value_of(c.name));
        ASSERT_FALSE(w.empty());
        int marked = 0;
        for (size_t k = 4; k < w.size(); k++)
            if (bc_op(w[k]) == BC_JUMP && (w[k] & BC_JUMP_TYPED)) {
                marked++;
                EXPECT_LT(bc_field(w[k]), k);
                std::string dump = harness_run({u"4(400⌶)'" + name + u"'"}).output;
                char plain[16];
                snprintf(plain, sizeof plain, "%08X", bc_unfused(w[k]));
                EXPECT_NE(dump.find(plain), std::string::npos) << dump;
            }
        EXPECT_EQ(marked, c.typed ? 1 : 0) << "function " << (char)c.name[0];
    }
}

// The matcher on its own: the six words of each group and the changes that stop it.
TEST(BytecodeWord, FusedGroupKinds) {
    const uint32_t mov_rarg_rslt = bc_word_operand(BC_LOAD, BC_RARG, 0, BCK_REG, BC_RSLT);
    uint32_t test[6] = {bc_word_operand(BC_LOAD, BC_RARG, 1, BCK_SLOT, 0),
                        bc_word_operand(BC_LOAD, BC_LARG, 1, BCK_SLOT, 1),
                        bc_word(BC_EVAL, TK_LESS), bc_word(BC_TOKOFF, 9), mov_rarg_rslt,
                        bc_word(BC_JUMPFALSE, 40)};
    EXPECT_EQ(bc_fused_kind(test), (uint32_t)BC_FUSED_TEST);
    test[5] = bc_word(BC_JUMPTRUE, 40);
    EXPECT_EQ(bc_fused_kind(test), (uint32_t)BC_FUSED_TEST);
    test[5] = bc_word(BC_JUMP, 40);
    EXPECT_EQ(bc_fused_kind(test), 0u);  // not a test
    test[5] = bc_word(BC_JUMPFALSE, 40);
    uint32_t step[6] = {bc_word_operand(BC_LOAD, BC_LARG, 1, BCK_SLOT, 1),
                        bc_word_operand(BC_LOAD, BC_RARG, 1, BCK_LST, 5),
                        bc_word(BC_EVAL, TK_PLUS), bc_word(BC_TOKOFF, 9),
                        bc_word_operand(BC_LOAD, BC_NOREG, 0, BCK_SLOT, 1),
                        bc_word_operand(BC_STORE, BC_RSLT, 0, BCK_SLOT, 1)};
    EXPECT_EQ(bc_fused_kind(step), (uint32_t)BC_FUSED_STEP);
    step[1] = mov_rarg_rslt;  // Rslt as the second argument (a :For item)
    EXPECT_EQ(bc_fused_kind(step), (uint32_t)BC_FUSED_STEP);
    uint32_t changed[6];
    auto without = [&](const uint32_t *g, int k, uint32_t w) {
        memcpy(changed, g, sizeof changed);
        changed[k] = w;
        return bc_fused_kind(changed);
    };
    EXPECT_EQ(without(step, 0, mov_rarg_rslt), 0u);                                               // Rslt first
    EXPECT_EQ(without(step, 1, bc_word_operand(BC_LOAD, BC_LARG, 1, BCK_LST, 5)), 0u);           // one register twice
    EXPECT_EQ(without(step, 2, bc_word(BC_EVAL, TK_DIVIDE)), 0u);                                // not a step
    EXPECT_EQ(without(step, 2, bc_word(BC_EVAL, TK_PLUS) | 1u << 7), 0u);                        // a dfn's result
    EXPECT_EQ(without(step, 2, bc_word(BC_EVAL, TK_PLUS) | 1u << 6), 0u);                        // niladic
    EXPECT_EQ(without(step, 5, bc_word_operand(BC_STORE, BC_RSLT, 0, BCK_SLOT, 2)), 0u);         // another slot
    EXPECT_EQ(without(step, 5, bc_word_operand(BC_STORE, BC_RSLT, 1, BCK_SLOT, 1)),             // a copy
              (uint32_t)BC_FUSED_STEP);
    EXPECT_EQ(without(step, 5, bc_word_operand(BC_STORE, BC_LARG, 0, BCK_SLOT, 1)), 0u);         // not Rslt
    EXPECT_EQ(without(step, 4, bc_word_operand(BC_LOAD, BC_NOREG, 0, BCK_SLOT, 2)), 0u);         // another slot released
    EXPECT_EQ(without(step, 2, bc_word(BC_EVAL, TK_LESS)), 0u);                                  // a comparison kept
    EXPECT_EQ(without(test, 2, bc_word(BC_EVAL, TK_PLUS)), 0u);                                  // a sum tested
    EXPECT_EQ(without(test, 0, bc_word_operand(BC_LOAD, BC_RARG, 1, BCK_SYM_ARRAY, 0)), 0u);     // a global
    uint32_t code[14] = {bc_word(BC_JUMP, 1)};
    memcpy(code + 1, test, sizeof test);
    memcpy(code + 7, step, sizeof step);
    code[13] = bc_word(BC_RET, 0);
    bc_fuse_groups(code, 0, 14);
    EXPECT_EQ(bc_op(code[1]), (uint32_t)BC_FUSED_TEST);
    EXPECT_EQ(bc_op(code[7]), (uint32_t)BC_FUSED_STEP);
    EXPECT_EQ(bc_unfused(code[1]), test[0]);
    EXPECT_EQ(bc_unfused(code[7]), step[0]);
    for (int k = 2; k < 7; k++) EXPECT_EQ(code[k], test[k - 1]) << k;
    for (int k = 8; k < 13; k++) EXPECT_EQ(code[k], step[k - 7]) << k;
    EXPECT_EQ(code[0], bc_word(BC_JUMP, 1));
    EXPECT_EQ(code[13], bc_word(BC_RET, 0));
}

// A value read from a slot straight into the register that uses it: the load into Rslt that
// the next word would move on is retargeted, so no word moves Rslt anywhere.
TEST_F(Bytecode, ALoadMovedOnAtOnceIsRetargeted) {
    harness_run({u"⎕FX 'r←t x;a' ':If x' 'a←10' ':Else' 'a←20' ':EndIf' 'r←2×a'"});
    HarnessRun r = harness_run({u"t¨0 1", u"⍴2(400⌶)'t'", u"t¨0 1"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "40 20\n0 4\n40 20\n");
    std::vector<uint32_t> w = code_words(value_of(u"t"));
    ASSERT_FALSE(w.empty());
    int slot_to_rarg = 0;
    for (size_t k = 4; k < w.size(); k++) {
        if (bc_op(w[k]) != BC_LOAD || bc_reg(w[k]) == BC_NOREG) continue;
        EXPECT_FALSE(bc_kind(w[k]) == BCK_REG && bc_index(w[k]) == BC_RSLT) << k;
        if (bc_reg(w[k]) == BC_RARG && bc_kind(w[k]) == BCK_SLOT) slot_to_rarg++;
    }
    EXPECT_EQ(slot_to_rarg, 1);
}

// A name list holds at most 4095 entries, names and constants together: constants that fit
// exactly are appended; one more and the compilation stops with LIMIT ERROR "Too many
// constants", leaving the function and its name list as they were. Each line r←r+⌽j folds
// one new constant; unused locals z1, z2 ... set the count of names.
TEST_F(Bytecode, TooManyConstants) {
    const int k = 2000;
    auto fix = [&](int pad) {
        std::u16string locals = pad ? u"∊(⊂';z'),¨⍕¨⍳" + digits(pad) : u"''";
        HarnessRun r = harness_run({u"z←⎕FX (⊂'r←big'," + locals + u"),(⊂'r←0'),{'r←r+⌽',⍕⍵}¨⍳" +
                                    digits(k)});
        EXPECT_TRUE(r.errors.empty());
        return value_of(u"big");
    };
    int base = name_count(fix(0));
    int pad = 4095 - k - base;
    ASSERT_GT(pad, 0);
    Word fits = fix(pad);
    ASSERT_EQ(name_count(fits), base + pad);
    HarnessRun r = harness_run({u"⍴2(400⌶)'big'", u"big"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 4\n" + std::to_string(k * (k + 1) / 2) + "\n");
    EXPECT_EQ(name_count(value_of(u"big")), 4095);
    EXPECT_EQ(appended_count(value_of(u"big")), k);
    Word over = fix(pad + 1);
    Word names = ws_ptr(over)[FNH_NAMES];
    r = harness_run({u"d←2(400⌶)'big'", u"⍴d", u"d[;1]", u"(⊃d[1;4])≡'Too many constants'",
                     u"1(400⌶)'big'", u"big"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1 4\n10\n1\n0\n" + std::to_string(k * (k + 1) / 2) + "\n");
    EXPECT_EQ(bc_code_of(value_of(u"big")), 0);
    EXPECT_EQ(ws_ptr(value_of(u"big"))[FNH_NAMES], names);
    EXPECT_EQ(name_count(value_of(u"big")), base + pad + 1);
    EXPECT_EQ(appended_count(value_of(u"big")), 0);
}

// Resuming compiled code when the frame on top is not a running bytecode frame.
TEST_F(Bytecode, ResumingAFrameThatIsNotRunningIsSystemError490) {
    EXPECT_EXIT(bc_execute(1), ::testing::ExitedWithCode(3), "490");
}

}  // namespace
