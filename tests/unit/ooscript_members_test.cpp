// Members of class scripts as a fix reports them: the AC codes of fields, properties, triggers,
// :Include, interfaces and line pragmas, each script fixed through ⎕FIX with the status
// output captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parseint.h"
#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "oo/script.h"
#include "statuscapture.h"
#include "structural/srclink.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

struct OoScriptMembers : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

std::vector<int> members_codes(const std::string &text) {
    std::vector<int> out;
    for (size_t at = text.find(" AC"); at != std::string::npos; at = text.find(" AC", at + 1))
        out.push_back(std::stoi(text.substr(at + 3, 4)));
    return out;
}

struct MemberCase {
    std::u16string script;  // the argument of ⎕FIX as APL text
    std::vector<int> codes;
};

TEST_F(OoScriptMembers, ReportsOfTheFix) {
    harness_run({u"r←⎕FIX ':Namespace N' '∇ r←f' 'r←1' '∇' ':EndNamespace'",
                 u"r←⎕FIX ':Interface I' '∇ r←m' '∇' '∇ r←k' '∇' ':EndInterface'"});
    const MemberCase cases[] = {
        {u"':Class F1' ':Field Public Shared x←3' ':Field y' ':EndClass'", {}},
        {u"':Class F2' ':Field x 5' ':EndClass'", {542}},
        {u"':Class F3' ':Field x←' ':EndClass'", {586}},
        {u"':Class F4' ':Field Int32 n' ':EndClass'", {}},
        {u"':Class F5' ':Field Public q←÷0' ':Field Public w←{}0' ':EndClass'", {540, 540}},
        {u"':Class P1' ':Property Numbered Default Item' '∇ r←Get a' '∇' '∇ Set a' '∇' '∇ r←Shape' '∇' "
         u"':EndProperty' ':EndClass'",
         {}},
        {u"':Class P2' ':Property Numbered Default Item' '∇ r←Get a' '∇' '∇ Set a' '∇' ':EndProperty' ':EndClass'",
         {596}},
        {u"':Class P3' ':Property x' ':Access Public' ':EndProperty' ':EndClass'", {545}},
        {u"':Class P4' ':Property x' '∇ r←Fetch' '∇' ':EndProperty' ':EndClass'", {544}},
        {u"':Class P5' ':Property x' '∇ r←Get' '∇' '∇ Set a' '∇' '∇ r←Init' '∇' '∇ Changed a' '∇' "
         u"'∇ r←Validate' '∇' ':EndProperty' ':EndClass'",
         {546, 534}},  // the fifth is no accessor: the block ends there, its :EndProperty stands alone
        {u"':Class P6' ':Property Simple Keyed x' '∇ r←Get a' '∇' ':EndProperty' ':EndClass'", {548}},
        {u"':Class I3 : I' '∇ r←mm' ':Implements Method I.m' 'r←1' '∇' '∇ r←k' ':Implements Method I.k' 'r←2' '∇' ':EndClass'", {}},
        {u"':Class I4 : I' '∇ r←mm' ':Implements Method I.m' 'r←1' '∇' ':EndClass'", {608}},
        {u"':Class T1' '∇ x t arg' ':Implements Trigger a' '∇' ':Field a' ':EndClass'", {}},
        {u"':Class N1' '∇ r←f' 'r←2' '∇' ':Include N' ':EndClass'", {557}},
        {u"':Class N2' ':Include F1' ':EndClass'", {556}},
        {u"':Class N3' ':Include' ':EndClass'", {558}},
        {u"':Pragma LINE 1 \"f.apl\"' ':Class L1' ':Pragma LINE 9 \"g.apl\"' ':EndClass'", {584}},
        {u"':Pragma LINE 1 \"f.apl\"' ':Class L2' ':Pragma LINE 9 \"f.apl\"' ':EndClass'", {}},
    };
    for (const MemberCase &c : cases) {
        std::string label(c.script.begin(), c.script.end());
        status_capture_begin();
        harness_run({u"r←⎕FIX " + c.script});
        std::string shown = status_capture_end();
        EXPECT_EQ(members_codes(shown), c.codes) << label << "\n" << shown;
    }
}

// Properties fixed while the heap moves at every allocation: each accessor is stored in the
// property of every name of its block, and a refused block or a name taken twice (reported while
// the script's line can move) leaves the heap sound.
TEST_F(OoScriptMembers, PropertiesFixedAcrossAMovingHeap) {
    census_expect_same_when_shifted({
        u"⎕EX¨'C' 'o'",
        u"c←⎕FIX ':Class C' ':Field Public fld←1 2 3' ':Property P,Q' ':Access Public' '∇ r←Get' 'r←fld' '∇' "
        u"'∇ Set a' 'fld←a.NewValue' '∇' ':EndProperty' ':Property Numbered Item' ':Access Public' '∇ r←Get a' "
        u"'r←fld[⊃a.Indexers]' '∇' '∇ r←Shape' 'r←⍴fld' '∇' ':EndProperty' ':EndClass'",
        u"C.⎕NL ¯2 ¯3", u"o←⎕NEW C", u"o.P", u"o.Q←4 5", u"o.P", u"o.Item[2]",
        u"{11::⎕EN ⋄ ⎕FIX ⍵}':Class D' ':Property Keyed K' ':Access Public' '∇ r←Get' 'r←1' '∇' ':EndProperty' ':EndClass'",
        u"{11::⎕EN ⋄ ⎕FIX ⍵}':Class E' ':Field Public x' ':Property x' '∇ r←Get' 'r←1' '∇' ':EndProperty' ':EndClass'",
    });
}

// The trigger refusal is a status line, not an AC report.
TEST_F(OoScriptMembers, TriggerWithTwoArguments) {
    status_capture_begin();
    harness_run({u"r←⎕FIX ':Class T' ':Field Public a←0' '∇ x t arg' ':Implements Trigger a' '∇' ':EndClass'"});
    std::string shown = status_capture_end();
    EXPECT_NE(shown.find("A trigger function can only take a single argument"), std::string::npos) << shown;
}

// Three pragmas pushed out of order are kept sorted by value; a fourth naming another file is
// AC584 and still kept.
TEST_F(OoScriptMembers, LinePragmasSortedByValue) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 1)));
    ws_array_data(ws_ptr(v.value))[0] = ws_word(pk_vector_from_wstr(u"\"f.apl\" \"g.apl\""));
    Word *ff = oo_fix_frame_push();
    ff[FF_LINES] = v.value;
    roots_unlink(&v);
    oo_load_line(0);
    for (Word value : {9, 1, 5}) {
        oo_line_pragma_push(0, value, 1, 5);
        oo_sort_line_pragmas();
    }
    std::vector<int64_t> values;
    for (Word r = oo_fix_frame()[FF_PRAGMAS]; r; r = ws_ptr(r)[LP_NEXT]) values.push_back((int64_t)ws_ptr(r)[LP_VALUE]);
    EXPECT_EQ(values, (std::vector<int64_t>{1, 5, 9}));
    Word first = oo_fix_frame()[FF_PRAGMAS];
    EXPECT_EQ(ws_array_count(ws_ptr(ws_ptr(first)[LP_FILE])), 5u);
    EXPECT_EQ(ws_ptr(first)[LP_MINUS], (Word)-1);
    status_capture_begin();
    oo_line_pragma_push(0, 3, 9, 5);
    oo_sort_line_pragmas();
    EXPECT_EQ(members_codes(status_capture_end()), std::vector<int>{584});
    values.clear();
    for (Word r = oo_fix_frame()[FF_PRAGMAS]; r; r = ws_ptr(r)[LP_NEXT]) values.push_back((int64_t)ws_ptr(r)[LP_VALUE]);
    EXPECT_EQ(values, (std::vector<int64_t>{1, 3, 5, 9}));
    frame_pop();
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Events 547 and 548: an event without attributes lists only the empty first pair; pairs are
// listed after it; a bad table is refused and the event stays declared without attributes.
// ns_bind_include_link: a class's name reaches the namespace's function through the link and
// follows it when it is fixed again; erased in the namespace, the name answers VALUE ERROR, the
// link still holding the namespace's entry (no freed block). The link keeps its own counts:
// the census finds none left over when the space goes.
TEST_F(OoScriptMembers, IncludeLinkFollowsTheNamespace) {
    EXPECT_EQ(harness_shown({u"_←⎕FIX ':Namespace N' '∇ r←f' 'r←1' '∇' ':EndNamespace'",
                             u"_←⎕FIX ':Class C' '∇ r←g' ':Access Public Shared' 'r←f' '∇' ':EndClass'"}),
              "");
    Word n = harness_value(u"N"), c = harness_value(u"C");
    ns_push_frame();
    ns_set_current(n);
    Word *target = harness_symbol(u"f");
    ns_set_current(c);
    oo_select_level(c);
    Word *member = harness_insert_symbol(u"f");
    ns_pop_frame();
    ASSERT_NE(target, nullptr);
    LocalRoot link;
    roots_link(&link, ws_word(sym_alias_record_new()));
    ns_bind_include_link(ws_ptr(link.value), member, target, ns_space_of(n));
    EXPECT_EQ(sym_class(member), NC_ALIAS);
    EXPECT_EQ(sym_follow_alias(member), target);
    slot_release(&link.value);
    roots_unlink(&link);
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(harness_shown({u"C.g", u"_←N.⎕FX 'r←f' 'r←2'", u"C.g"}), "1\n2\n");
    EXPECT_EQ(harness_shown({u"N.⎕EX 'f'"}), "");
    HarnessError e = harness_error(u"{C.g}0");
    EXPECT_EQ(e.number, (uint32_t)EN_VALUE);
    ns_push_frame();
    ns_set_current(c);
    oo_select_level(c);
    Word *still = harness_symbol(u"f");
    ns_pop_frame();
    ASSERT_NE(still, nullptr);
    Word *led = sym_follow_alias(still);
    EXPECT_EQ(led, target);
    EXPECT_GT(led[1], 0);
    EXPECT_EQ(sym_class(led), NC_UNDEFINED);
    EXPECT_EQ(harness_shown({u"⎕EX 2 1⍴'CN'"}), "");
    EXPECT_EQ(census_faults(), 0);
}

TEST_F(OoScriptMembers, EventsDeclaredAndListed) {
    harness_run({u"q0←'' 547 'Clicked'", u"q1←'' 547 'Moved' (('ab' 'cd') ('cc' 'dd'))", u"q2←'' 547 'Bad' (1 2)",
                 u"q3←'' 547 'Bad2' (,⊂'ab' 'cd' 'ef')", u"q4←'' 547 (2 2⍴'ab')", u"q5←'' 547 'Bad3' (,⊂(2 1⍴'a') 'b')"});
    // No event yet: one row with an empty name and the empty pair.
    harness_run({u"e←⍬"});
    {
        LocalRoot l;
        roots_link(&l, ws_word(nq_list_events()));
        harness_insert_symbol(u"e");
        Word *e = harness_symbol(u"e");
        slot_release(&e[SYM_VALUE]);
        e[SYM_VALUE] = l.value;
        roots_unlink(&l);
    }
    EXPECT_EQ(harness_shown({u"⍴e", u"⍴¨⊃e", u"⍴¨⊃2⊃⊃e"}), "1\n 0  1 \n 0  0 \n");
    for (const char16_t *q : {u"q0", u"q1"}) {
        Word v = harness_value(q);
        EXPECT_FALSE(apl_catch([v] { nq_declare_event(v); }).raised);
    }
    const struct {
        const char16_t *request;
        uint32_t error;
    } bad[] = {{u"q2", EN_DOMAIN}, {u"q3", EN_LENGTH}, {u"q4", EN_RANK}, {u"q5", EN_RANK}};
    for (const auto &b : bad) {
        Word v = harness_value(b.request);
        EXPECT_EQ(apl_catch([v] { nq_declare_event(v); }).number, b.error);
    }
    harness_drop_direct_calls();
    {
        LocalRoot l;
        roots_link(&l, ws_word(nq_list_events()));
        Word *e = harness_symbol(u"e");
        slot_release(&e[SYM_VALUE]);
        e[SYM_VALUE] = l.value;
        roots_unlink(&l);
    }
    EXPECT_EQ(harness_shown({u"⊃¨e", u"≢¨2⊃¨e", u"(2⊃2⊃5⊃e)≡'ab' 'cd'"}), " Bad  Bad2  Bad3  Clicked  Moved \n1 1 1 1 3\n1\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The events of a namespace listed with the heap moving: each row's local roots go in the
// order they came (unlinked out of turn, the second row's roots ran in a loop and every later
// walk of them hung; the check of the roots' chain now stops it as a system error).
TEST_F(OoScriptMembers, EventsListedAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕EX 'N'", u"N←⎕NS''", u"⎕CS N", u"2⎕NQ'' 'SetEventInfo' 'Ev' (,⊂'aa' 'bb')",
                                     u"2⎕NQ'' 'SetEventInfo' 'Fv'", u"e←2⎕NQ'' 'GetAllEvents'", u"⊃¨e",
                                     u"≢¨2⊃¨e", u"⎕CS #"});
}

// :Include finds the namespace from the class's parent, read after the space frame's push that
// can move it: read before, the parent was a stale block and the namespace was not found.
TEST_F(OoScriptMembers, IncludeAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕EX¨'C' 'N'",
                                     u"r←⎕FIX ':Namespace N' '∇ r←f' ':Access Public' 'r←''N.f''' '∇' ':EndNamespace'",
                                     u"r←⎕FIX ':Class C' ':Include N' ':EndClass'", u"(⎕NEW C).f"},
                                    10);
}

// Fixing the included namespace again refreshes the including class: the class is entered
// after the space push that can move it (entered before, its stale word found no include
// record and the class kept the old function), and the walk over the names given holds a
// count for each pair it stands on (uncounted, the heap check stopped with system error 4).
TEST_F(OoScriptMembers, IncludersRefreshedAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"⎕EX¨'IC' 'IN'", u"r←⎕FIX ':Namespace IN' '∇ r←f' ':Access Public' 'r←''IN.f''' '∇' '∇ r←g' 'r←1' '∇' ':EndNamespace'",
         u"r←⎕FIX ':Class IC' ':Include IN' ':EndClass'",
         u"r←⎕FIX ':Namespace IN' '∇ r←f' ':Access Public' 'r←''IN.f2''' '∇' ':EndNamespace'", u"(⎕NEW IC).f"});
    EXPECT_EQ(harness_run({u"(⎕NEW IC).f"}).output, "IN.f2\n");
}

// A function fixed in a class by ⎕FX under an included name reaches the instances made before:
// the symbol is held while the member statements are bound (its word went stale, and the
// instance kept calling the namespace's function).
TEST_F(OoScriptMembers, ClassFxReachesInstancesAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"⎕EX¨'FC' 'FN' 'k'", u"r←⎕FIX ':Namespace FN' '∇ r←p' ':Access Public' 'r←''FN.p''' '∇' ':EndNamespace'",
         u"r←⎕FIX ':Class FC' ':Include FN' ':EndClass'", u"k←⎕NEW FC",
         u"FC.⎕FX 'r←p' ':Access Public' 'r←''FC.p'''", u"k.p ⋄ FN.p"});
    EXPECT_EQ(harness_run({u"k.p"}).output, "FC.p\n");
}

// Each function of a class gets its MemberInfo, whose allocation can move the function's symbol:
// the marks go to the symbol read again from its root (written through the word taken before,
// they went into whatever lay there, and the heap check stopped with system error 5).
TEST_F(OoScriptMembers, MemberMarksAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕EX 'P5'", u"{11::⎕EN ⋄ ⎕FIX ⍵}':Class P5' ':Property x' '∇ r←Get' '∇' '∇ Set a' '∇' "
                                                  u"'∇ r←Init' '∇' '∇ Changed a' '∇' '∇ r←Validate' '∇' ':EndProperty' ':EndClass'"});
}

// A numbered property read whole and modified whole while the heap moves: the element count
// goes into the frame read again after the shape was taken (written through the old frame
// word, it damaged the heap: error 16 from the display), and the values read are held in a root
// while they are simplified (held in a local, the heap check stopped with system error 4).
TEST_F(OoScriptMembers, NumberedPropertyWholeAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"s←':Class NW' ':Field Public v←5' ':Property Numbered Default Item' ':Access Public' '∇ r←Get a' "
         u"'r←v×a.Indexers' '∇' '∇ Set a' 'v←a.NewValue' '∇' '∇ r←Shape' 'r←3' '∇' ':EndProperty' ':EndClass'",
         u"r←⎕FIX s ⋄ i←⎕NEW NW", u"i.Item", u"i.Item+←1 ⋄ i.v"});
    EXPECT_EQ(harness_run({u"i←⎕NEW NW ⋄ i.Item"}).output, "5 10 15\n");
}

// A method without :Access gets its MemberInfo made at the fix, which moves the heap under the
// function's symbol: its marks were written through its old place (system error 5 at the next
// check). With a trigger serving a name that is no field yet, and methods calling each other.
TEST_F(OoScriptMembers, MethodMarksAndTriggersAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"⎕EX¨'C' 'o'",
         u"c←⎕FIX ':Class C' ':Field Public a←0' '∇ r←F' 'r←G+1' '∇' '∇ r←G' 'r←a' '∇' "
         u"'∇ T arg' ':Implements Trigger a,b' '⎕←arg.Name' '∇' '∇ r←H' ':Access Public' 'r←F' '∇' ':EndClass'",
         u"o←⎕NEW C", u"o.a←4", u"o.H", u"o.b←1", u"C.⎕NL ¯2 ¯3"},
        10);
}

// A class naming an interface as its base: the class and the interface were read before the
// base's lookup and the list's node allocated, and the class was held at its old place (system
// error 63). The :Implements Method text is read as char32 when the interface member is called.
TEST_F(OoScriptMembers, InterfaceBaseAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"⎕EX¨'IShape' 'Sq' 'o'", u"r←⎕FIX ':Interface IShape' '∇ r←Area' '∇' ':EndInterface'",
         u"r←⎕FIX ':Class Sq : IShape' ':Field Public s←3' '∇ r←SquareArea' ':Implements Method IShape.Area' "
         u"'r←s×s' '∇' ':EndClass'",
         u"o←⎕NEW Sq", u"(IShape ⎕CLASS o).Area"},
        10);
}

// A trigger function serving named fields, fixed while the heap moves at every allocation: the
// served names keep their char32 text through the tidy before a compaction (squeezed to 8 bits,
// no name was read and no field triggered), and each field made for a name takes the function
// held in a root (through the symbol's word, stale once a field was made, a later name's trigger
// was garbage and its :Field line AC0536).
TEST_F(OoScriptMembers, TriggerFieldsFixedAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"r←⎕FIX ':Class TF' ':Field Public a←0' '∇ t arg' ':Implements Trigger a, b' "
                                        u"'⎕←arg.Name' '∇' ':Field Public b←0' ':EndClass'"},
                                       &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(moves, 20u);
    EXPECT_EQ(harness_run({u"i←⎕NEW TF ⋄ i.a←1 ⋄ i.b←2 ⋄ i.a←3"}).output, "a\nb\na\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A property's flags and accessors go into its member after the fix has gone back to the
// property's line: the member is found again across that line's loading, which can move it.
TEST_F(OoScriptMembers, PropertyMembersAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"c←⎕FIX ':Class PM' ':Field Public f←1 2' ':Property P,Q' ':Access Public' '∇ r←Get' 'r←f' '∇' "
         u"'∇ Set a' 'f←a.NewValue' '∇' ':EndProperty' ':EndClass'",
         u"PM.⎕NC 2 1⍴'PQ'", u"o←⎕NEW PM", u"o.P[2]←5", u"o.Q←o.f,7", u"o.f"});
}

// Fix-only-functions over an existing class C (D derives from it): a changed function (a dfn
// too) is refixed, an unchanged one is left (the same definition) with the new source link, a new one
// reaches the live instances of C and of D; C itself, its fields and its instances stay.
struct OoRefixFunctions : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// The value of a member of a class (uncounted), 0 when it has none.
Word refix_member(const char16_t *cls, const char16_t *name) {
    Word c = harness_value(cls), own = oo_level_symtab(c);
    Word *t = ws_ptr(ws_is_block(own) ? own : ns_space_of(c)[NS_TABLE]);
    std::u16string n = name;
    Word *e = sym_lookup_in(t, n.data(), n.size(), ET_CHAR16, 1);
    return e ? e[SYM_VALUE] : 0;
}

TEST_F(OoRefixFunctions, OnlyTheFunctionsOfTheClassChange) {
    harness_run({u"r←⎕FIX ':Class C' ':Field Public a←1' '∇ r←m' ':Access Public' 'r←''old'',d 0' '∇' "
                 u"'∇ r←u' ':Access Public' 'r←''u''' '∇' 'd←{''1''}' ':EndClass'",
                 u"r←⎕FIX ':Class D : C' ':EndClass'", u"i←⎕NEW C ⋄ i.a←5 ⋄ j←⎕NEW D ⋄ v←C",
                 u"s←':Class C' ':Field Public a←9' '∇ r←m' ':Access Public' 'r←''new'',d 0' '∇' "
                 u"'∇ r←u' ':Access Public' 'r←''u''' '∇' '∇ r←k' ':Access Public' 'r←''k''' '∇' 'd←{''2''}' "
                 u"':EndClass'"});
    auto member = [](const char16_t *name) { return refix_member(u"C", name); };
    Word u_before = member(u"u");
    Word m_before = member(u"m");
    pi_reg_set(REG_RARG, ws_counted(harness_value(u"s")));
    EXPECT_FALSE(apl_catch([] { oo_fix_run(0, 256, 1, FIX_FUNCTIONS_ONLY); }).raised);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    EXPECT_EQ(harness_shown({u"i.m ⋄ i.u ⋄ i.k ⋄ j.k ⋄ j.m ⋄ i.a ⋄ v≡C ⋄ (⎕NEW C).a"}),
              "new2\nu\nk\nk\nnew2\n5\n1\n1\n");
    EXPECT_EQ(member(u"u"), u_before);
    EXPECT_NE(member(u"m"), m_before);
    // Class and functions, changed or not, share the new definition's source.
    Word script = ws_ptr(*src_slot(harness_value(u"C")))[SRC_SCRIPT];
    for (const char16_t *f : {u"u", u"m", u"k", u"d"})
        EXPECT_EQ(ws_ptr(*src_slot(member(f)))[SRC_SCRIPT], script);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A class read from a script file: its functions are refixed even when their text is the same
// (the file may say more than the text compared).
TEST_F(OoRefixFunctions, FileLinkedFunctionsAreRefixedEvenWhenUnchanged) {
    std::string path = test_temp_dir("oorefix_") + "/f.aplc";
    FILE *f = fopen(path.c_str(), "wb");
    fputs(":Class FC\n:Field Public Shared s\u21901\n\u2207 r\u2190m\n:Access Public Shared\nr\u21901\n\u2207\n:EndClass\n", f);
    fclose(f);
    std::u16string name(path.begin(), path.end());
    EXPECT_EQ(harness_shown({u"c\u2190\u2395FIX 'file://" + name + u"'", u"FC.m", u"FC.s\u21905"}), "1\n");
    Word before = refix_member(u"FC", u"m");
    std::u32string arg = U"file://" + std::u32string(path.begin(), path.end());
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32(arg.c_str())));
    EXPECT_FALSE(apl_catch([] { EXPECT_EQ(oo_fix_file(FIX_FUNCTIONS_ONLY), 0u); }).raised);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    EXPECT_NE(refix_member(u"FC", u"m"), before);
    EXPECT_EQ(harness_shown({u"FC.m", u"FC.s"}), "1\n5\n");  // the class itself stays
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
