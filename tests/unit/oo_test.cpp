// The object layer's run time: ClassInfo and class levels, the this level, ⎕NEW and the choice
// of constructors, member lookup with its access rules, and fields. Until scripts can define
// classes, a class here is a space made by ⎕NS, flagged as a class, given a ClassInfo and its
// own level, with functions fixed by ⎕FX and moved into that level with their member flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/aplmain.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "census_test.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "memory/walks/wscheck.h"
#include "testheap.h"
#include "oo/classes.h"
#include "oo_fixture.h"

namespace {

struct Oo : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// The objects of an instance's levels, in chain order.
std::vector<Word *> oo_test_levels(Word instance) {
    std::vector<Word *> out;
    for (Word l = oo_info_item(instance, CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT])
        out.push_back(ns_space_of(ws_ptr(l)[CL_OBJECT]));
    return out;
}

// Each line run alone: its output, and its error (number and detail) or none. A method that
// failed stays suspended and is cleared.
struct OoCase {
    const char16_t *line;
    const char *shown;
    uint32_t error;
    int32_t detail;
};
template <size_t N> void oo_test_run_cases(const OoCase (&cases)[N]) {
    for (const OoCase &c : cases) {
        std::string line(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        HarnessRun r = harness_run({c.line});
        EXPECT_EQ(r.output, c.shown) << line;
        if (c.error) {
            harness_run({u"→"});
            ASSERT_EQ(r.errors.size(), 1u) << line;
            EXPECT_EQ(r.errors[0].number, c.error) << line;
            EXPECT_EQ(r.errors[0].detail, c.detail) << line;
        } else {
            EXPECT_TRUE(r.errors.empty()) << line << " " << (r.errors.empty() ? std::string() : r.errors[0].source + ":" + std::to_string(r.errors[0].line));
        }
    }
}

// A ClassInfo of fewer items is widened to 11 on first use, its items kept.
TEST_F(Oo, ClassInfoWidens) {
    harness_run({u"s←⎕NS ''", u"t←⎕NS ''"});
    Word *s = oo_test_space(u"s");
    Word *old = ws_alloc_array(ET_POINTER, 1, 5);
    ws_array_data(old)[1] = ws_counted(oo_ref_of(harness_value(u"t")));
    s = oo_test_space(u"s");
    s[NS_CLASS] = ws_word(old);
    Word *info = oo_info(ws_word(s));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ws_array_count(info), OO_INFO_ITEMS);
    EXPECT_EQ(oo_base_of(ws_word(oo_test_space(u"s"))), oo_test_space(u"t"));
    EXPECT_EQ(ws_array_data(info)[CI_LEVELS], 0);
}

// The levels of an instance of C (implements I) derived from B (implements J) are I C J B; an
// interface level copies only its non-shared fields and properties; the rest are references to
// the class's.
TEST_F(Oo, LevelsOfAnInstance) {
    oo_test_class(u"J", u"", {}, NSF_INTERFACE);
    oo_test_class(u"I", u"", {}, NSF_INTERFACE);
    oo_test_field(u"I", u"fi", MF_PUBLIC | MF_INSTANCE);
    oo_test_field(u"I", u"fs", MF_PUBLIC | MF_SHARED);
    oo_test_property(u"I", u"pi", u"");
    oo_test_property(u"I", u"ps", u"", MF_PUBLIC | MF_SHARED);
    oo_test_class(u"B", u"", {u"J"});
    oo_test_class(u"C", u"B", {u"I"});
    oo_test_fn(u"C", u"f", u"'r←f x' 'r←x'");
    Word *inst = oo_new_instance(harness_value(u"C"));
    Word iv = ws_word(inst);
    std::vector<Word *> want = {oo_test_space(u"I"), oo_test_space(u"C"), oo_test_space(u"J"),
                                oo_test_space(u"B")};
    EXPECT_EQ(oo_test_levels(iv), want);
    EXPECT_NE(inst[NS_FLAGS] & NSF_INSTANCE, 0);
    EXPECT_EQ(oo_class_of(iv), oo_test_space(u"C"));

    // I's level: a new field for fi, the class's own record for fs.
    Word *li = oo_level_in(iv, harness_value(u"I"));
    Word *ci = ws_ptr(oo_level_symtab(harness_value(u"I")));
    for (const char16_t *n : {u"fi", u"fs"}) {
        Word *mine = sym_lookup_in(ws_ptr(li[CL_TABLE]), n, 2, ET_CHAR16, 1);
        Word *theirs = sym_lookup_in(ci, n, 2, ET_CHAR16, 1);
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(mine[SYM_VALUE] == theirs[SYM_VALUE], n[1] == u's') << "field " << (char)n[1];
        EXPECT_NE(mine[2] & SYMF_PUBLIC, 0u) << "an interface's members are public";
    }
    // A new property member for pi, with the flags and the entry of the instance's level.
    for (const char16_t *n : {u"pi", u"ps"}) {
        Word *mine = sym_lookup_in(ws_ptr(li[CL_TABLE]), n, 2, ET_CHAR16, 1);
        Word *theirs = sym_lookup_in(ci, n, 2, ET_CHAR16, 1);
        ASSERT_TRUE(mine && theirs);
        bool shared = n[1] == u's';
        EXPECT_EQ(mine[SYM_VALUE] == theirs[SYM_VALUE], shared) << "property " << (char)n[1];
        Word *p = ws_ptr(mine[SYM_VALUE]);
        ASSERT_TRUE(oo_is_property(ws_word(p)));
        EXPECT_EQ(p[PM_FLAGS], ws_ptr(theirs[SYM_VALUE])[PM_FLAGS]);
        EXPECT_EQ(p[PM_SYMBOL], shared ? ws_word(theirs) : ws_word(mine));
    }
    // C's level: the function is the class's own value.
    Word *lc = oo_level_in(iv, harness_value(u"C"));
    Word *f = sym_lookup_in(ws_ptr(lc[CL_TABLE]), u"f", 1, ET_CHAR16, 1);
    Word *cf = sym_lookup_in(ws_ptr(oo_level_symtab(harness_value(u"C"))), u"f", 1, ET_CHAR16, 1);
    ASSERT_TRUE(f && cf);
    EXPECT_EQ(f[SYM_VALUE], cf[SYM_VALUE]);
    EXPECT_EQ(sym_owner_space(f), inst) << "the level's entries belong to the instance";
    slot_release(&iv);
}

// The record of a level is allocated after its table and the other values it will hold: when
// that allocation moves the heap, each level still holds its own table. The allocator's
// countdown moves the heap on every allocation of ⎕NEW.
// A class fixed again over one with instances merges each instance's level: the instance and the
// new class are held by counted roots while the level's new table is made, so that the heap
// moved at every allocation keeps them current and the workspace check sound (system error 4).
TEST_F(Oo, RefixMergesLevelsAcrossAMovingHeap) {
    harness_run({u"c←⎕FIX ':Class KR' ':Field Public x←1' ':EndClass'", u"k←⎕NEW¨2⍴KR", u"k[1].x←5"});
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"c←⎕FIX ':Class KR' ':Field Public x←2' ':Field Public y←3' ':EndClass'"}, &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(moves, 20u) << "the heap moved while the levels merged";
    EXPECT_EQ(harness_run({u"k.x", u"k.y"}).output, "5 1\n3 3\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A class fixed again over one with a nested class: the pairs to replace (old and new nested
// class) are found again after their vector's allocation, which moves the heap (held as found
// before it, the words stood for moved blocks: a crash releasing them).
TEST_F(Oo, RefixNestedClassAcrossAMovingHeap) {
    const std::u16string src = u"':Class RO' ':Class Pub' ':Access Public' ':Field Public w←7' ':EndClass' ':EndClass'";
    census_expect_same_when_shifted({u"r←⎕FIX " + src, u"p←⎕NEW RO.Pub", u"r←⎕FIX " + src + u" ⋄ p.w ⋄ (⎕NEW RO.Pub).w"});
}

// A class fixed again while one of its methods is suspended: the suspended call goes on with the
// new method. The pairs of old and new method are found again after their vector's allocation,
// from the classes' roots (read before it, the classes were stale and no pair was found: the old
// method ran again).
TEST_F(Oo, RefixSuspendedMethodAcrossAMovingHeap) {
    harness_run({u"r←⎕FIX ':Class SR' '∇ r←n' ':Access Public' 'r←1' 'r←''old''÷0' '∇' ':EndClass'",
                 u"s←⎕NEW SR ⋄ s.n"});
    uint64_t moves;
    HarnessRun r = harness_run_shifted(
        {u"r←#.⎕FIX ':Class SR' '∇ r←n' ':Access Public' 'r←1' 'r←''new''' '∇' ':EndClass'", u"→⎕LC"}, &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size() << " errors";
    EXPECT_EQ(r.output, "new\n");
    EXPECT_GT(moves, 20u);
    EXPECT_EQ(harness_run({u"⍴⎕SI"}).output, "0\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A class nested in a class is private to it unless its head says :Access Public: its depth is
// read from the fix frame after the space push that can move the frame (read before, a moved
// frame gave depth 0 and the nested class was public, listed by ⎕NL 9 and usable from outside).
TEST_F(Oo, NestedClassStaysPrivateAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"r←⎕FIX ':Class NO' ':Class In' ':EndClass' ':Class Pub' ':Access Public' ':EndClass' ':EndClass'",
        u"NO.⎕NL 9"};
    EXPECT_EQ(harness_run(lines).output, "Pub\n");
    census_expect_same_when_shifted(lines);
}

// A class's interfaces, first in its base list or after a base, fixed while the heap moves:
// the class and the interface are held while the list's node is made (held as words, the node
// took a moved interface and ⎕NEW of the class crashed).
TEST_F(Oo, InterfaceListAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"r←⎕FIX ':Interface IL' ':EndInterface'", u"r←⎕FIX ':Class DL' ':EndClass'",
                                     u"r←⎕FIX ':Class EL: DL, IL' ':EndClass'", u"r←⎕FIX ':Class FL: IL' ':EndClass'",
                                     u"⎕CLASS ⎕NEW EL", u"⎕CLASS ⎕NEW FL"});
}

TEST_F(Oo, LevelsSurviveAMovingHeap) {
    oo_test_class(u"I", u"", {}, NSF_INTERFACE);
    oo_test_field(u"I", u"fi", MF_PUBLIC | MF_INSTANCE);
    oo_test_class(u"C", u"", {u"I"});
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    HarnessRun r = harness_run({u"i←⎕NEW C"});
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(ws_compactions, compactions + 3) << "the heap moved while the levels were made";
    Word iv = harness_value(u"i");
    for (const char16_t *c : {u"I", u"C"}) {
        Word *l = oo_level_in(iv, harness_value(c));
        ASSERT_NE(l, nullptr);
        Word *t = ws_ptr(l[CL_TABLE]);
        EXPECT_TRUE(ws_kind(t) == BK_SYMBOL && sym_is_root(t)) << "level of " << (char)c[0];
        EXPECT_EQ(ws_ptr(t[SYM_OWNER]), ws_ptr(ns_space_of(iv)[NS_OWN_REF]));
    }
    EXPECT_EQ(ws_check_guarded(), 0);
}

// ⎕NEW's argument: the class alone or in a 1-item vector makes an instance without argument;
// 3 items, a simple non-class array and a matrix fail.
TEST_F(Oo, NewArguments) {
    oo_test_class(u"C");
    const OoCase cases[] = {
        {u"i←⎕NEW C ⋄ (⎕NC'i'),i≡i.⎕THIS", "9 1\n", 0, 0},
        {u"i←⎕NEW ,⊂C ⋄ ⎕NC'i'", "9\n", 0, 0},
        {u"⎕NEW C 1 2", "", EN_LENGTH, 0},
        {u"⎕NEW 1 2 3", "", EN_DOMAIN, 0},
        {u"⎕NEW 2 1⍴C C", "", EN_RANK, 0},
        {u"⎕NEW (⎕NS '') 1", "", EN_DOMAIN, 0},
        {u"⎕NEW 'Form'", "", EN_DOMAIN, 0},
    };
    oo_test_run_cases(cases);
    // A class whose script was not fixed cannot be instantiated (the message goes to the
    // status output).
    oo_test_space(u"C")[NS_FLAGS] |= NSF_UNFIXED;
    EXPECT_EQ(harness_error(u"⎕NEW C").number, (uint32_t)EN_DOMAIN);
    oo_test_space(u"C")[NS_FLAGS] &= ~NSF_UNFIXED;
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Constructor choice: a list of two names and a single name; a list of one name; only a
// niladic constructor; none at all (and a base class with a niladic one). Each constructor
// records its name and argument in #.log.
TEST_F(Oo, ConstructorChoice) {
    const Word ctor = MF_PUBLIC | MF_INSTANCE | MF_CONSTRUCTOR;
    harness_run({u"log←⍬"});
    oo_test_class(u"Two");
    oo_test_fn(u"Two", u"pair", u"'pair (a b)' '#.log,←⊂''pair''a b'", ctor);
    oo_test_fn(u"Two", u"one", u"'one x' '#.log,←⊂''one''x'", ctor);
    oo_test_class(u"List1");
    oo_test_fn(u"List1", u"l1", u"'l1 (a)' '#.log,←⊂''l1''a'", ctor);
    oo_test_class(u"Nil");
    oo_test_fn(u"Nil", u"nil", u"'nil' '#.log,←⊂''nil''⎕THIS'", ctor);
    oo_test_class(u"None");
    oo_test_class(u"Derived", u"Nil");
    struct Case {
        const char16_t *line;
        const char *log;  // the constructor that ran, or the error
    };
    const Case cases[] = {
        {u"⎕NEW Two (1 2)", "pair"},
        {u"⎕NEW Two (1 2 3)", "one"},
        {u"⎕NEW Two 5", "one"},
        {u"⎕NEW List1 (,5)", "l1"},
        {u"⎕NEW List1 5", "LENGTH ERROR"},
        {u"⎕NEW Nil", "nil"},
        {u"⎕NEW Nil 5", "LENGTH ERROR"},
        {u"⎕NEW None 5", "LENGTH ERROR"},
        {u"⎕NEW None", ""},
        {u"⎕NEW Derived", "nil"},
    };
    for (const Case &c : cases) {
        std::string line(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        harness_run({u"log←⍬"});
        HarnessRun r = harness_run({u"i←" + std::u16string(c.line)});
        std::string got;
        if (!r.errors.empty()) {
            harness_run({u"→"});
            got = r.errors[0].number == EN_LENGTH ? "LENGTH ERROR" : "error";
            EXPECT_EQ(r.errors[0].detail, OO_MSG_NO_CONSTRUCTOR) << line;
        } else {
            got = harness_run({u"{0=≢⍵:'' ⋄ ⊃⊃⍵}log"}).output;
            if (!got.empty()) got.pop_back();
        }
        EXPECT_EQ(got, c.log) << line;
    }
    // The constructors saw their arguments, the niladic base constructor the instance.
    harness_run({u"log←⍬", u"i←⎕NEW Two (1 2)"});
    EXPECT_EQ(harness_run({u"(1⊃log)≡'pair' 1 2"}).output, "1\n");
    harness_run({u"log←⍬", u"i←⎕NEW Derived"});
    EXPECT_EQ(harness_run({u"(2⊃⊃log)≡i"}).output, "1\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Classes B and C (derived from B) for the lookup tests: who in both; private secret and
// public callsecret in B; in C: tryb (calls B's private), viabase (⎕BASE.who), add (reads the
// field x), the fields x (public instance), ro (Readonly, 7), a Shared method sf reading x and
// a constructor make.
void oo_test_lookup_classes() {
    const Word pub = MF_PUBLIC | MF_INSTANCE;
    oo_test_class(u"B");
    oo_test_fn(u"B", u"who", u"'r←who' 'r←''B'''");
    oo_test_fn(u"B", u"secret", u"'r←secret' 'r←''secret'''", MF_PRIVATE | MF_INSTANCE);
    oo_test_fn(u"B", u"callsecret", u"'r←callsecret' 'r←secret'");
    oo_test_fn(u"B", u"setio", u"'r←setio' '⎕IO←0' 'r←⎕IO'");
    oo_test_field(u"B", u"bx", MF_PUBLIC | MF_INSTANCE, u"3");
    oo_test_class(u"C", u"B");
    oo_test_fn(u"C", u"who", u"'r←who' 'r←''C'''");
    oo_test_fn(u"C", u"tryb", u"'r←tryb' 'r←secret'");
    oo_test_fn(u"C", u"viabase", u"'r←viabase' 'r←⎕BASE.who'");
    oo_test_fn(u"C", u"add", u"'r←add y' 'r←x+y'");
    oo_test_fn(u"C", u"sf", u"'r←sf' 'r←x'", MF_PUBLIC | MF_SHARED);
    oo_test_fn(u"C", u"make", u"'make' 'x←1'", pub | MF_CONSTRUCTOR);
    oo_test_field(u"C", u"x", pub);
    oo_test_field(u"C", u"ro", pub | MF_READONLY, u"7");
    oo_test_fn(u"C", u"ncs", u"'r←ncs' 'r←⎕NC ''x'' ''bx'' ''who'' ''nothing'''");
    oo_test_fn(u"C", u"exbx", u"'r←exbx' 'r←⎕EX ''bx'''");
}

// Names found along the levels: C's before B's, ⎕BASE's in B; B's private method is found by
// B's code only; the access errors of fields and methods.
TEST_F(Oo, LookupAndAccess) {
    oo_test_lookup_classes();
    harness_run({u"i←⎕NEW C"});
    const OoCase cases[] = {
        {u"i.who", "C\n", 0, 0},
        {u"i.viabase", "B\n", 0, 0},
        {u"i.callsecret", "secret\n", 0, 0},
        {u"i.secret", "", EN_VALUE, 0},
        {u"i.tryb", "", EN_VALUE, 0},
        {u"i.x", "1\n", 0, 0},
        {u"i.x←5 ⋄ i.add 2", "7\n", 0, 0},
        {u"i.ro", "7\n", 0, 0},
        {u"i.ro←1", "", EN_SYNTAX, 0},
        {u"C.x", "", EN_SYNTAX, OO_MSG_ACCESS},
        {u"C.bx", "", EN_VALUE, OO_MSG_ACCESS},
        {u"C.sf", "", EN_SYNTAX, OO_MSG_ACCESS},
        {u"C.who", "", EN_VALUE, 0},
        {u"i.make", "", EN_SYNTAX, 0},
        {u"i.ncs", "2.2 ¯2.2 3.1 0\n", 0, 0},
        {u"i.exbx ⋄ i.bx", "1\n", EN_VALUE, 0},
        {u"⎕BASE", "", EN_SYNTAX, 0},
        {u"⎕BASE.who", "", EN_DOMAIN, 0},
    };
    oo_test_run_cases(cases);
    // An unset field of a new instance.
    HarnessRun r = harness_run({u"j←⎕NEW ,⊂B", u"k←⎕NEW C", u"k.x←⍬ ⋄ ⍴k.x"});
    EXPECT_TRUE(r.errors.empty()) << r.errors[0].source << r.errors[0].line;
    oo_test_field(u"B", u"u", MF_PUBLIC | MF_INSTANCE);
    EXPECT_EQ(harness_error(u"(⎕NEW B).u").number, (uint32_t)EN_VALUE);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0) << "no level is left selected";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// oo_set_this installs the level's table and block; a change of space empties slot 49 and a
// space frame restores it. ⎕IO set by a method of B goes into B's level block only.
TEST_F(Oo, ThisLevelSelection) {
    oo_test_lookup_classes();
    harness_run({u"i←⎕NEW C"});
    Word iv = harness_value(u"i"), bv = harness_value(u"B"), cv = harness_value(u"C");
    Word *bs = oo_test_space(u"B");
    ns_push_frame();
    ns_set_current(iv);
    Word *inst = ns_current();
    EXPECT_EQ(root_slot(RT_SYMTAB), inst[NS_TABLE]);
    oo_set_this(bv);
    Word *lb = oo_level_in(iv, bv);
    EXPECT_EQ(ns_space_of(root_slot(RT_THIS_LEVEL)), bs);
    EXPECT_EQ(root_slot(RT_SYMTAB), lb[CL_TABLE]);
    EXPECT_EQ(root_slot(RT_SYSVARS), lb[CL_SYSVARS]);
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    ns_pop_frame();
    EXPECT_EQ(ns_space_of(root_slot(RT_THIS_LEVEL)), bs);
    EXPECT_EQ(root_slot(RT_SYMTAB), oo_level_in(iv, bv)[CL_TABLE]);
    ns_pop_frame();
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);

    HarnessRun r = harness_run({u"z←i.setio", u"z", u"⎕IO", u"i.(⎕IO)"});
    EXPECT_TRUE(r.errors.empty()) << r.errors[0].source << r.errors[0].line << " in line " << r.errors[0].input;
    EXPECT_EQ(r.output, "0\n1\n1\n");
    Word b_io = ws_array_data(ws_ptr(oo_level_in(iv, bv)[CL_SYSVARS]))[SVB_IO];
    Word c_io = ws_array_data(ws_ptr(oo_level_in(iv, cv)[CL_SYSVARS]))[SVB_IO];
    Word own_io = ws_array_data(ws_ptr(ns_space_of(iv)[NS_SYSVARS]))[SVB_IO];
    auto int_of = [](Word v) { return ws_is_block(v) ? pk_item_as_int(ws_ptr(v), 0, -1) : -1; };
    EXPECT_EQ(int_of(b_io), 0);
    EXPECT_EQ(int_of(c_io), 1);
    EXPECT_EQ(int_of(own_io), 1);

    // A space that is no object takes no this level.
    harness_run({u"plain←⎕NS ''"});
    ns_push_frame();
    ns_set_current(harness_value(u"plain"));
    Word root = root_slot(RT_ROOT_SPACE);
    EXPECT_EQ(apl_catch([&] { oo_set_this(root); }).number, (uint32_t)EN_NONCE);
    ns_pop_frame();
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Assigning a field that holds a trigger function queues a kind-0 record; the trigger runs at
// the next drain with the field's name, old and new value.
TEST_F(Oo, FieldTrigger) {
    oo_test_class(u"T");
    oo_test_field(u"T", u"v", MF_PUBLIC | MF_INSTANCE, u"1");
    harness_run({u"log←⍬", u"⎕FX 'tf a' '#.log,←⊂a.Name a.OldValue a.NewValue'"});
    Word *f = ws_ptr(sym_lookup_in(ws_ptr(oo_level_symtab(harness_value(u"T"))), u"v", 1, ET_CHAR16, 1)[SYM_VALUE]);
    f[FM_TRIGGER] = ws_counted(harness_value(u"tf"));
    HarnessRun r = harness_run({u"t←⎕NEW T", u"t.v←2", u"⍴log", u"(⊃log)≡(,'v') 1 2"});
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? 0 : r.errors[0].number);
    EXPECT_EQ(r.output, "1\n1\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// An unnamed instance shows as [Unnamed]; a named one as its name in brackets, cut at 253
// characters.
TEST_F(Oo, InstanceDisplay) {
    oo_test_class(u"C");
    EXPECT_EQ(harness_run({u"⎕NEW C"}).output, "[Unnamed]\n");
    harness_run({u"i←⎕NEW C"});
    std::u16string longname(300, u'n');
    ns_bind_name(harness_value(u"i"), harness_insert_symbol(u"ab"), 0);
    EXPECT_EQ(harness_run({u"i", u"≢⍕i"}).output, "[ab]\n4\n");
    ns_bind_name(harness_value(u"i"), harness_insert_symbol(longname), 0);
    EXPECT_EQ(harness_run({u"≢⍕i"}).output, "255\n");
}

// A constructor whose :Base text is "1 2" runs the base constructor that takes a 2-item
// vector first, then its own lines.
TEST_F(Oo, BaseConstructorArguments) {
    const Word ctor = MF_PUBLIC | MF_INSTANCE | MF_CONSTRUCTOR;
    harness_run({u"log←⍬"});
    oo_test_class(u"B");
    oo_test_fn(u"B", u"bone", u"'bone x' '#.log,←⊂''bone''x'", ctor);
    oo_test_fn(u"B", u"bpair", u"'bpair (a b)' '#.log,←⊂''bpair''a b'", ctor);
    oo_test_class(u"C", u"B");
    oo_test_fn(u"C", u"make", u"'make' ':Implements Constructor :Base 1 2' '#.log,←⊂''make'''", ctor);
    Word *make = ws_ptr(sym_lookup_in(ws_ptr(oo_level_symtab(harness_value(u"C"))), u"make", 4, ET_CHAR16, 1)[SYM_VALUE]);
    Word *attr = ws_ptr(make[FNH_ATTR]);
    harness_run({u"oo_test_text←'1 2'"});
    attr[MI_BASE_TEXT] = ws_counted(harness_value(u"oo_test_text"));
    HarnessRun r = harness_run({u"i←⎕NEW C", u"∊(⊃1⊃log)' '(2⊃log)", u"2⊃⊃log"});
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? std::string() : r.errors[0].source + std::to_string(r.errors[0].line));
    EXPECT_EQ(r.output, "bpair make\n1\n");
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A numbered property read whole across a moving heap: the element count goes into the shape
// frame found again after the values' array is made (written to the frame's old place, no
// element was read: a null item in the display, NONCE ERROR); the values are made simple in a
// root (in a plain word the moved block was read at its old place: system error 4).
TEST_F(Oo, NumberedPropertyReadWholeAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"c←⎕FIX ':Class NW' ':Field Public f←1 2 3' ':Property Numbered Item' ':Access Public' "
         u"'∇ r←Get a' 'r←f[⊃a.Indexers]' '∇' '∇ r←Shape' 'r←⍴f' '∇' ':EndProperty' "
         u"':Property Numbered Grid' ':Access Public' '∇ r←Get a' 'r←a.Indexers' '∇' '∇ r←Shape' 'r←2 2' '∇' "
         u"':EndProperty' ':EndClass'",
         u"o←⎕NEW NW", u"o.Item", u"o.Item+1", u"o.Grid", u"o.f←'abc' ⋄ o.Item"});
}

// A simple property is read at once through its get accessor, which sees only Name in its
// argument space, runs with the level of the class that defines it, and must be public.
TEST_F(Oo, SimplePropertyRead) {
    const Word getter = MF_PUBLIC | MF_INSTANCE | MF_PROPERTY_GET;
    oo_test_lookup_classes();
    oo_test_fn(u"B", u"getname", u"'r←getname a' 'r←a.Name (a.⎕NL ⍳9)'", getter);
    oo_test_fn(u"B", u"getsecret", u"'r←getsecret' 'r←secret'", getter);
    oo_test_fn(u"B", u"hidden", u"'r←hidden' 'r←1'", MF_PRIVATE | MF_INSTANCE | MF_PROPERTY_GET);
    oo_test_property(u"B", u"pn", u"getname");
    oo_test_property(u"B", u"ps", u"getsecret");
    oo_test_property(u"B", u"ph", u"hidden");
    harness_run({u"i←⎕NEW C"});
    HarnessRun r = harness_run({u"i.pn", u"i.ps", u"1+⍴i.ps"});
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? std::string() : r.errors[0].source + std::to_string(r.errors[0].line));
    EXPECT_EQ(r.output, " pn  Name \nsecret\n7\n");
    HarnessError e = harness_error(u"i.ph");
    harness_run({u"→"});
    EXPECT_EQ(e.number, (uint32_t)EN_VALUE);
    EXPECT_EQ(e.detail, OO_MSG_ACCESS);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    EXPECT_EQ(apl_catch([] { prop_kind_flags(0); }).number, 99u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace

namespace {

// A simple property is assigned through its set accessor, which gets Name and NewValue in its
// argument space; the assignment gives back the value assigned, also when made by the class's
// own code through the bare name. Without a set accessor SYNTAX ERROR, a private one VALUE ERROR;
// an accessor that fails leaves no frame behind once cleared.
TEST_F(Oo, SimplePropertyAssign) {
    const Word pub = MF_PUBLIC | MF_INSTANCE;
    harness_run({u"log←⍬"});
    oo_test_class(u"P");
    oo_test_field(u"P", u"store", pub, u"0");
    oo_test_fn(u"P", u"getv", u"'r←getv' 'r←store'", pub | MF_PROPERTY_GET);
    oo_test_fn(u"P", u"setv", u"'setv a' 'store←a.NewValue' '#.log,←⊂a.Name a.NewValue'", pub | MF_PROPERTY_SET);
    oo_test_fn(u"P", u"hideset", u"'hideset a' 'store←a.NewValue'", MF_PRIVATE | MF_INSTANCE | MF_PROPERTY_SET);
    oo_test_fn(u"P", u"setin", u"'r←setin' 'pv←8' 'r←pv←9'");
    oo_test_fn(u"P", u"setbad", u"'setbad a' '÷0'", pub | MF_PROPERTY_SET);
    oo_test_property(u"P", u"pv", u"getv", pub, u"setv");
    oo_test_property(u"P", u"pr", u"getv");
    oo_test_property(u"P", u"ph", u"getv", pub, u"hideset");
    oo_test_property(u"P", u"pb", u"getv", pub, u"setbad");
    harness_run({u"i←⎕NEW P"});
    Word *frames = pi_top_frame();
    const OoCase cases[] = {
        {u"i.pv←5", "", 0, 0},
        {u"i.pv", "5\n", 0, 0},
        {u"x←i.pv←6 ⋄ x,i.store", "6 6\n", 0, 0},
        {u"1+i.pv←7", "8\n", 0, 0},
        {u"(⊃⌽log)≡'pv' 7", "1\n", 0, 0},
        {u"i.setin", "9\n", 0, 0},
        {u"i.pv", "9\n", 0, 0},
        {u"i.pr←1", "", EN_SYNTAX, 0},
        {u"i.ph←1", "", EN_VALUE, OO_MSG_ACCESS},
        {u"1+i.pb←1", "", EN_DOMAIN, 1},  // the accessor's divide by zero
        {u"i.store", "9\n", 0, 0},
    };
    oo_test_run_cases(cases);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    EXPECT_EQ(pi_top_frame(), frames) << "no frame is left on the list";
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
