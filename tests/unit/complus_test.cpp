// Members of .NET objects through a fake bridge table: the names bound by the lookup slot, the
// call record handed to slot 35, the floating-point and decimal flags a call leaves, and the
// indexing routine that calls back once per combination of indices.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <thread>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "com/ole/olewrap.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/datatables.h"
#include "dotnet/members.h"
#include "dotnet/netobjects.h"
#include "gui/guiobj.h"
#include "harness.h"
#include "files/trans.h"
#include "host/system/sync.h"
#include "host/system/terminal.h"
#include "host/window/msgloop.h"
#include "session/pump.h"
#include "netfake.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "names/ns.h"
#include "structural/struct.h"
#include "testheap.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"

namespace {

BridgeFn complus_table[BRIDGE_SLOTS];
FakeRef complus_object, complus_prop, complus_field, complus_method, complus_type, complus_item;

// What the fake slots saw.
struct Seen {
    uint64_t record[18];
    bool root_linked;
    int argument_kind;
    std::vector<uint64_t> overloads;
    Word assigned;
} seen;

int64_t scalar_int(Word v) { return pk_item_as_int(ws_ptr(v), 0, -1); }

// A call leaves the flags an APL caller must never see.
void dirty_flags() {
    feraiseexcept(FE_DIVBYZERO | FE_INVALID);
    dec_context()->status |= 0x1A;
}

int fake_find(const BridgeFn *, void *, uint64_t, uint64_t, const char16_t *name, int32_t *kind,
              uint64_t *member, int) {
    std::u16string n = name;
    if (n == u"Item") {  // a property usable only through an index
        *kind = NMK_PROPERTY | NET_LOOKUP_INDEXED << 16;
        if (member) *member = ref_of(complus_item);
        return NMK_PROPERTY;
    }
    int k = n == u"Prop" ? NMK_PROPERTY : n == u"Fld" ? NMK_FIELD : n == u"Go" ? NMK_METHOD : NMK_NONE;
    *kind = k;
    if (member) *member = k == NMK_PROPERTY ? ref_of(complus_prop) : k == NMK_FIELD ? ref_of(complus_field)
                        : k == NMK_METHOD ? ref_of(complus_method) : 0;
    return k;
}

int fake_get(const BridgeFn *, void *, uint64_t object, uint64_t member, Word *slot) {
    EXPECT_EQ(object, ref_of(complus_object));
    EXPECT_EQ(member, ref_of(complus_prop));
    *slot = ws_word(pk_new_int_scalar(42));
    dirty_flags();
    return 0;
}

int fake_set(const BridgeFn *, void *, uint64_t, uint64_t member, Word *slot, int call) {
    EXPECT_EQ(member, ref_of(complus_prop));
    EXPECT_EQ(call, 0);
    seen.assigned = scalar_int(*slot);
    dirty_flags();
    return 0;
}

int fake_field_get(const BridgeFn *, void *, uint64_t, uint64_t member, Word *slot) {
    EXPECT_EQ(member, ref_of(complus_field));
    *slot = ws_word(pk_new_int_scalar(7));
    return 0;
}

// The call record: copied as it came; the result is the argument's first item plus 100.
int fake_record(const BridgeFn *, void *, NetCallRecord *r) {
    memcpy(seen.record, r, sizeof seen.record);
    seen.root_linked = roots_head == &r->value;
    seen.argument_kind = ws_kind(ws_ptr(r->value.value));
    seen.overloads.clear();
    for (const uint64_t *t = r->overload_types; t && *t; t++) seen.overloads.push_back(*t);
    int64_t first = pk_item_as_int(ws_ptr(r->value.value), 0, 0);
    slot_release(&r->value.value);
    r->value.value = ws_word(pk_new_int_scalar((int32_t)(first + 100)));
    dirty_flags();
    return 0;
}

std::u16string raised_name;
int64_t raised_count;
int fake_raise(const BridgeFn *, void *, uint64_t object, const char16_t *name, Word *slot) {
    EXPECT_EQ(object, ref_of(complus_object));
    raised_name = name;
    raised_count = ws_array_count(ws_ptr(*slot));
    return 0;
}

// The indexer: a read answers 10 × the first index + the second (when given); an assignment
// records its indices and value.
std::vector<std::vector<int64_t>> indexer_stores;
int fake_indexer(const BridgeFn *, void *, uint64_t object, uint64_t member, Word *slot, int call) {
    EXPECT_EQ(object, ref_of(complus_object));
    EXPECT_EQ(member, ref_of(complus_item));
    Word *a = ws_ptr(*slot);
    std::vector<int64_t> items;
    for (Word i = 0; i < ws_array_count(a); i++) items.push_back(scalar_int(ws_array_data(ws_ptr(*slot))[i]));
    dirty_flags();
    if (!call) {
        indexer_stores.push_back(items);
        return 0;
    }
    slot_release(slot);
    *slot = ws_word(pk_new_int_scalar((int32_t)(10 * items[0] + (items.size() > 1 ? items[1] : 0))));
    return 0;
}

uint64_t fake_default(const BridgeFn *, void *, uint64_t *object, uint64_t, int32_t *flags) {
    EXPECT_EQ(*object, ref_of(complus_object));
    *flags = NET_LOOKUP_INDEXED;
    return ref_of(complus_item);
}


struct Complus : ::testing::Test {
    void SetUp() override {
        harness_begin();
        seen = {};
        indexer_stores.clear();
        for (FakeRef *r : {&complus_object, &complus_prop, &complus_field, &complus_method, &complus_type, &complus_item})
            *r = {1, 1, 0, complus_table, 0};
        complus_table[0] = bridge_fn(fake_release);  // usable
        complus_table[BRIDGE_FIND_MEMBER] = bridge_fn(fake_find);
        complus_table[BRIDGE_GET_MEMBER] = bridge_fn(fake_get);
        complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_set);
        complus_table[BRIDGE_FIELD_GET] = bridge_fn(fake_field_get);
        complus_table[BRIDGE_CALL_RECORD] = bridge_fn(fake_record);
        complus_table[BRIDGE_RELEASE] = bridge_fn(fake_release);
        complus_table[BRIDGE_RAISE_EVENT] = bridge_fn(fake_raise);
        bridge_test_install(complus_table);
        harness_run({u"⎕WX←1", u"o←⎕NS ''", u"T←⎕NS ''"});
        bridge_test_bind(harness_value(u"o"), ref_of(complus_object));
        Word t = harness_value(u"T");
        bridge_test_bind(t, ref_of(complus_type));
        ns_set_net_type_handle(harness_value(u"T"), ref_of(complus_type));
    }
    void TearDown() override {
        bridge_test_bind(harness_value(u"o"), 0);
        bridge_test_bind(harness_value(u"T"), 0);
        bridge_test_install(nullptr);
        harness_end();
    }
    static bool flags_clear() {
        return !fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW) && !(dec_context()->status & 0x1A);
    }
};

TEST_F(Complus, DataMembersAreBoundReadAndAssigned) {
    EXPECT_EQ(harness_shown({u"o.Prop"}), "42\n");
    EXPECT_TRUE(flags_clear());
    EXPECT_EQ(harness_shown({u"o.Prop←5"}), "");
    EXPECT_EQ(seen.assigned, 5);
    EXPECT_TRUE(flags_clear());
    EXPECT_EQ(harness_shown({u"o.Fld"}), "7\n");
    // No member of that name: nothing is bound.
    EXPECT_EQ(harness_shown({u"o.Nope", u"o.⎕NC 'Nope'"}), "0\nerror 6\n");
}

// An indexer is called once per combination of the bracket's indices (the results in their
// shape), its element assignments give each combination its item of the value, and an object
// with a default member is indexed through it.
TEST_F(Complus, IndexersAreCalledPerCombination) {
    complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_indexer);
    complus_table[BRIDGE_DEFAULT_MEMBER] = bridge_fn(fake_default);
    EXPECT_EQ(harness_shown({u"o.Item[2]"}), "20\n");
    EXPECT_EQ(ws_check_guarded(), 0) << "read";
    EXPECT_TRUE(flags_clear());
    EXPECT_EQ(harness_shown({u"⍴o.Item[1 2;3 4 5]", u"o.Item[2;3 4 5]"}), "2 3\n23 24 25\n");
    EXPECT_EQ(ws_check_guarded(), 0) << "read 2";
    EXPECT_EQ(harness_shown({u"o[2 2⍴1 2 3 4]"}), "10 20\n30 40\n");
    EXPECT_EQ(ws_check_guarded(), 0) << "default";
    EXPECT_EQ(harness_shown({u"o.Item[4]←9", u"o.Item[1 2]←5 6", u"o[7;8]←0"}), "");
    EXPECT_TRUE(flags_clear());
    EXPECT_EQ(ws_check_guarded(), 0) << "stores";
    EXPECT_EQ(indexer_stores, (std::vector<std::vector<int64_t>>{{4, 9}, {1, 5}, {2, 6}, {7, 8, 0}}));
    // A value of another length, the indexer assigned whole, an elided index.
    EXPECT_EQ(harness_shown({u"o.Item[1 2]←1 2 3"}), "error 5\n");
    EXPECT_EQ(harness_shown({u"o.Item←1"}), "error 11\n");
    EXPECT_EQ(harness_shown({u"o.Item[;1]"}), "error 11\n");
    EXPECT_EQ(indexer_stores.size(), 4u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// An indexer call that leaves a frame of its own on the list (APL run for .NET that never
// came back into it) is SYNTAX ERROR: the indexing would go on reading the wrong frame.
int fake_indexer_leaving_a_frame(const BridgeFn *t, void *c, uint64_t object, uint64_t member, Word *slot, int call) {
    frame_push_mark();
    return fake_indexer(t, c, object, member, slot, call);
}

int fake_indexer_no_value(const BridgeFn *, void *, uint64_t, uint64_t, Word *slot, int) {
    slot_release(slot);
    return 0;
}

TEST_F(Complus, AnIndexerReadWithoutAValueIsValueError) {
    complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_indexer_no_value);
    EXPECT_EQ(harness_shown({u"o.Item[2]"}), "error 6\n");
    EXPECT_EQ(err_last_record().line, 4152);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(Complus, AnIndexerCallThatLeavesAFrameIsSyntaxError) {
    complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_indexer_leaving_a_frame);
    Word depth = frame_list_depth();
    for (const char16_t *line : {u"o.Item[2]", u"o.Item[2]←5"}) {
        EXPECT_EQ(harness_shown({line}), "error 2\n") << std::u16string(line).size();
        EXPECT_EQ(err_last_record().line, 4159);
        EXPECT_STREQ(err_last_record().source, "complus");
        EXPECT_EQ(frame_list_depth(), depth) << "the error unwinds the frame left";
    }
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Indexed and selective assignment give a property its whole new value (slot 13, flag 0),
// read first through slot 12; the flags the calls leave are cleared.
std::vector<int64_t> whole_stored;
int fake_get_vector(const BridgeFn *, void *, uint64_t, uint64_t, Word *slot) {
    *slot = ws_word(testheap_int_array(ET_INT32, {1, 2, 3}));
    dirty_flags();
    return 0;
}
int fake_set_whole(const BridgeFn *, void *, uint64_t, uint64_t member, Word *slot, int call) {
    EXPECT_EQ(member, ref_of(complus_prop));
    EXPECT_EQ(call, 0);
    whole_stored.clear();
    for (Word i = 0; i < ws_array_count(ws_ptr(*slot)); i++)
        whole_stored.push_back(pk_item_as_int(ws_ptr(*slot), i, -1));
    dirty_flags();
    return 0;
}

TEST_F(Complus, IndexedAndSelectiveAssignmentStoreThePropertyWhole) {
    complus_table[BRIDGE_GET_MEMBER] = bridge_fn(fake_get_vector);
    complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_set_whole);
    struct Case {
        const char16_t *line;
        std::vector<int64_t> whole;
        const char *shown;  // a parenthesised assignment shows its value
    } cases[] = {{u"o.Prop[2]←9", {1, 9, 3}, ""}, {u"o.(1↑Prop)←7", {7, 2, 3}, ""},
                 {u"(¯2↑o.Prop)←5 6", {1, 5, 6}, ""}, {u"o.(Prop[3 1]←0)", {0, 2, 0}, "0\n"}};
    for (const Case &c : cases) {
        whole_stored.clear();
        EXPECT_EQ(harness_shown({c.line}), c.shown);
        EXPECT_EQ(whole_stored, c.whole) << std::u16string(c.line).size();
        EXPECT_TRUE(flags_clear());
    }
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Element assignments through an indexer under a heap moved at every allocation: each
// combination still gets its indices and its item.
TEST_F(Complus, IndexerStoresAcrossAMovingHeap) {
    complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_indexer);
    uint64_t moves = 0;
    HarnessRun shifted = harness_run_shifted({u"o.Item[1 2;3]←7 8"}, &moves);
    EXPECT_GT(moves, 0u);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_EQ(indexer_stores, (std::vector<std::vector<int64_t>>{{1, 3, 7}, {2, 3, 8}}));
    // The default property of the object, read.
    complus_table[BRIDGE_DEFAULT_MEMBER] = bridge_fn(fake_default);
    shifted = harness_run_shifted({u"r←o[1 2]"}, &moves);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_EQ(harness_shown({u"r"}), "10 20\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(Complus, MethodCallsHandTheRecordToTheBridge) {
    EXPECT_EQ(harness_shown({u"o.Go 5 6"}), "105\n");
    EXPECT_EQ(seen.record[0], 144u);
    EXPECT_EQ(seen.record[1], ref_of(complus_object));
    EXPECT_EQ(seen.record[2], 0u);
    EXPECT_EQ(seen.record[3], ref_of(complus_method));
    EXPECT_EQ(seen.record[4], 0u);  // no option lists
    EXPECT_EQ(seen.record[6], 0u);
    for (int w : {5, 7, 13, 14, 15, 16, 17}) EXPECT_EQ(seen.record[w], 0u) << w;
    EXPECT_TRUE(seen.root_linked);  // words 8 to 12 are a local root, linked for the call
    EXPECT_TRUE(flags_clear());
    // The option types, one per argument, in order.
    EXPECT_EQ(harness_shown({u"(o.Go⍠'OverloadTypes'(T T)) 1 2"}), "101\n");
    EXPECT_NE(seen.record[4], 0u);
    EXPECT_EQ(seen.overloads, (std::vector<uint64_t>{ref_of(complus_type), ref_of(complus_type)}));
    // A character vector is one argument while bit 1 of ⎕WX is clear.
    harness_run({u"o.Go 'ab'"});
    EXPECT_EQ(seen.argument_kind, BK_NESTED);
}

// A thread that has lost its table (its domain unloaded, a failed initialisation) must not
// take the silent neutral answer for a result: the argument coming back as the method's value.
TEST_F(Complus, MethodCallWithoutATableIsDomainErrorAndLeavesTheResult) {
    EXPECT_EQ(harness_shown({u"o.Go 3 4"}), "103\n");  // binds Go in o
    Word *go = ns_symbol_in(harness_value(u"o"), u"Go", 2, false);
    ASSERT_TRUE(go && go[SYM_VALUE]);
    LocalRoot method;
    roots_link(&method, ws_counted(go[SYM_VALUE]));
    uint32_t tid = thread_current_tid();
    Word table = thread_swap_ext(tid, 0);
    ASSERT_EQ(table, (Word)complus_table);
    seen = {};
    reg_release_all();
    Rarg() = ws_word(testheap_int_array(ET_INT32, {3, 4}));
    Word before = ws_word(pk_new_int_scalar(9));
    Rslt() = before;
    AplErr e = apl_catch([&] { net_method_call(ws_ptr(method.value)); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(err_last_record().number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(Rslt(), before);
    EXPECT_EQ(seen.record[0], 0u);  // the bridge was never reached
    reg_release_all();
    // The same through the session: the error, and the target keeps its value.
    EXPECT_EQ(harness_shown({u"r←1", u"r←o.Go 3 4", u"r"}), "1\nerror 11\n");
    // With the table back the call is made again.
    thread_swap_ext(tid, table);
    Rarg() = ws_word(testheap_int_array(ET_INT32, {3, 4}));
    net_method_call(ws_ptr(method.value));
    EXPECT_EQ(scalar_int(Rslt()), 103);
    EXPECT_EQ(seen.record[0], 144u);
    reg_release_all();
    roots_unlink(&method);
    slot_release(&method.value);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// Reading, assigning and raising through a thread that has no table did nothing: DOMAIN ERROR,
// never an empty value read back, an assignment taken as done or an event taken as raised.
TEST_F(Complus, MembersAndEventsWithoutATableAreDomainErrors) {
    EXPECT_EQ(harness_shown({u"o.Prop", u"o.Fld"}), "42\n7\n");  // binds both
    uint32_t tid = thread_current_tid();
    Word table = thread_swap_ext(tid, 0);
    ASSERT_EQ(table, (Word)complus_table);
    // Neither the thread nor the references name a table (a domain that went away).
    for (FakeRef *r : {&complus_object, &complus_prop, &complus_field}) r->table = nullptr;
    EXPECT_EQ(harness_shown({u"o.Prop", u"o.Fld", u"o.Prop←5", u"o.Fld←6"}),
              "error 11\nerror 11\nerror 11\nerror 11\n");
    EXPECT_EQ(seen.assigned, 0);
    harness_run({u"v←o 'Changed' 1"});
    Rarg() = ws_counted(harness_value(u"v"));
    raised_name.clear();
    AplErr e = apl_catch([] { net_raise_event(ref_of(complus_object)); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(err_last_record().number, (uint32_t)EN_DOMAIN);
    EXPECT_TRUE(raised_name.empty());
    reg_release_all();
    thread_swap_ext(tid, table);
    for (FakeRef *r : {&complus_object, &complus_prop, &complus_field}) r->table = complus_table;
    EXPECT_EQ(harness_shown({u"o.Prop←5", u"o.Prop"}), "42\n");
    EXPECT_EQ(seen.assigned, 5);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Complus, StaticMembersOfATypeSpaceHaveNoObject) {
    EXPECT_EQ(harness_shown({u"T.Go 1"}), "101\n");
    EXPECT_EQ(seen.record[1], 0u);
}

// While a class is fixed, the base type's methods are bound by name alone: the member is looked
// up at the first call. Names of other members bind nothing.
TEST_F(Complus, BaseTypeMethodsAreBoundWithoutTheirMember) {
    harness_run({u"⎕CS T"});
    for (auto [name, answer] : {std::pair{u"Go", (int)NMK_METHOD}, {u"Prop", 0}, {u"Nope", 0}}) {
        std::u16string n = name;
        Word *e = sym_lookup(n.data(), n.size(), ET_CHAR16, sym_insert, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(bind_net_this_method(e), answer) << n.size();
        EXPECT_EQ(sym_class(e), answer ? NC_FUNCTION : NC_UNDEFINED) << n.size();
        if (answer) {
            EXPECT_EQ(net_member_ref(ws_ptr(e[SYM_VALUE])), 0u) << "found at the first call";
            EXPECT_EQ(std::u16string(member_kind_text(e)), u"");
        }
    }
    EXPECT_EQ(harness_shown({u"Go 1", u"⎕CS #"}), "101\n");
}

// A member whose object no space stands for (held by a HandleScalar of the value) is read and
// assigned with the owning instance current: from a type space inside an instance the call
// sees the instance, and the type space is current again afterwards.
Word *space_at_call;
int get_seeing_space(const BridgeFn *t, void *sb, uint64_t object, uint64_t member, Word *slot) {
    space_at_call = ns_current();
    return fake_get(t, sb, object, member, slot);
}
int set_seeing_space(const BridgeFn *t, void *sb, uint64_t object, uint64_t member, Word *slot, int call) {
    space_at_call = ns_current();
    return fake_set(t, sb, object, member, slot, call);
}

TEST_F(Complus, AMemberWithoutASpaceIsUsedFromTheOwningInstance) {
    complus_table[BRIDGE_GET_MEMBER] = bridge_fn(get_seeing_space);
    complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(set_seeing_space);
    harness_run({u"⎕FIX ':Class C' ':EndClass'", u"i←⎕NEW C", u"i.(T←⎕NS '')", u"t←i.T"});
    Word *inst = ns_space_of(harness_value(u"i"));
    ASSERT_NE(inst, nullptr);
    Word *type_space = ns_space_of(harness_value(u"t"));
    ASSERT_NE(type_space, nullptr);
    type_space[NS_FLAGS] |= NSF_CLASS10;
    LocalRoot m;
    roots_link(&m, make_net_data_member(NET_SUBTYPE_PROPERTY, 0, ref_of(complus_object), ref_of(complus_prop)));
    ns_push_frame();
    ns_enter_value(type_space[NS_OWN_REF]);
    for (int assign : {0, 1}) {
        space_at_call = nullptr;
        if (assign) {
            slot_release(&Rarg());
            Rarg() = ws_word(pk_new_int_scalar(9));
            net_member_assign(ws_ptr(m.value), 0);
            slot_release(&Rarg());
            EXPECT_EQ(seen.assigned, 9);
        } else {
            net_member_read(ws_ptr(m.value), 0);
            EXPECT_EQ(scalar_int(ws_ptr(m.value)[3]), 42);
        }
        EXPECT_EQ(space_at_call, inst) << assign;
        EXPECT_EQ(ns_current(), type_space) << assign;
    }
    ns_pop_frame();
    type_space[NS_FLAGS] &= ~NSF_CLASS10;
    roots_unlink(&m);
    slot_release(&m.value);
    // A member whose object a space stands for is used where it is.
    space_at_call = nullptr;
    Word *here = ns_current();
    EXPECT_EQ(harness_shown({u"o.Prop"}), "42\n");
    EXPECT_EQ(space_at_call, ns_space_of(harness_value(u"o")));
    EXPECT_EQ(ns_current(), here);
}

// On a NetControl "Size" and "Posn" are never looked up in .NET (the fake lookup would find
// them): they stay the control's GUI properties; its other names are looked up. The record's class is set by hand: no NetControl can be made here.
int lookups;
int counting_find(const BridgeFn *t, void *sb, uint64_t o, uint64_t ty, const char16_t *name, int32_t *kind,
                  uint64_t *member, int options) {
    lookups++;
    std::u16string n = name;
    if (n == u"Size" || n == u"Posn") name = u"Prop";
    return fake_find(t, sb, o, ty, name, kind, member, options);
}

TEST_F(Complus, ANetControlKeepsSizeAndPosn) {
    complus_table[BRIDGE_FIND_MEMBER] = bridge_fn(counting_find);
    lookups = 0;
    uint8_t *r = gui_object_get(gui_space_object(ns_space_of(harness_value(u"o"))));
    uint8_t cls = r[GREC_CLASS];
    r[GREC_CLASS] = GC_NETCONTROL;
    // They are the control's GUI properties (no error), and .NET is not asked.
    EXPECT_EQ(harness_shown({u"o.Size", u"o.Posn"}).find("error"), std::string::npos);
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(harness_shown({u"o.Prop"}), "42\n");
    EXPECT_EQ(lookups, 1);
    r = gui_object_get(gui_space_object(ns_space_of(harness_value(u"o"))));
    r[GREC_CLASS] = cls;
}

// BaseConstructor (801) on an instance of an exported type: slot 33 gets the instance's .NET
// object, the exported type of its class and the message's parameters as arguments, one each.
FakeRef complus_exported;
int base_record(const BridgeFn *, void *, NetCallRecord *r) {
    memcpy(seen.record, r, sizeof seen.record);
    seen.argument_kind = ws_kind(ws_ptr(r->value.value));
    seen.assigned = (Word)ws_array_count(ws_ptr(r->value.value));
    slot_release(&r->value.value);
    dirty_flags();
    return 0;
}

TEST_F(Complus, BaseConstructorRunsTheRecordOnTheObject) {
    complus_table[BRIDGE_RUN_RECORD] = bridge_fn(base_record);
    complus_exported = {1, 1, 0, complus_table, 0};
    harness_run({u"⎕FIX ':Class X' ':EndClass'", u"i←⎕NEW X"});
    Word cls_index = net_new_type_object(harness_value(u"X"), ref_of(complus_type));
    ASSERT_NE(cls_index, 0);
    gui_set_net_ref2(cls_index, ref_of(complus_exported));
    ASSERT_NE(net_new_type_object(harness_value(u"i"), ref_of(complus_item)), 0);
    EXPECT_EQ(harness_shown({u"2 ⎕NQ i 'BaseConstructor' 5 'ab'"}), "1\n");
    EXPECT_EQ(seen.record[1], ref_of(complus_item));
    EXPECT_EQ(seen.record[2], ref_of(complus_exported));
    EXPECT_EQ(seen.record[3], 0u);
    EXPECT_EQ(seen.argument_kind, BK_NESTED);
    EXPECT_EQ(seen.assigned, 2) << "one argument each";
    EXPECT_TRUE(flags_clear());
    // An instance whose class has no exported type: DOMAIN ERROR, nothing called.
    seen = {};
    harness_run({u"⎕FIX ':Class Y' ':EndClass'", u"j←⎕NEW Y"});
    ASSERT_NE(net_new_type_object(harness_value(u"Y"), ref_of(complus_method)), 0);
    ASSERT_NE(net_new_type_object(harness_value(u"j"), ref_of(complus_field)), 0);
    EXPECT_EQ(harness_shown({u"2 ⎕NQ j 'BaseConstructor' 5"}), "error 11\n");
    EXPECT_EQ(seen.record[0], 0u);
}

// A cast of a NetType's object gives a NetType view; of a NetClient's, a NetClient view.
uint64_t fake_cast_view(const BridgeFn *, void *, int32_t, uint64_t, uint64_t object, Word *slot) {
    slot_release(slot);
    *slot = net_object_space(object);
    return ref_of(complus_method);
}

TEST_F(Complus, ACastViewKeepsTheKindOfItsObject) {
    complus_table[BRIDGE_CAST] = bridge_fn(fake_cast_view);
    harness_run({u"⎕FIX ':Class X' ':EndClass'", u"i←⎕NEW X"});
    ASSERT_NE(net_new_type_object(harness_value(u"i"), ref_of(complus_item)), 0);
    harness_run({u"vi←(T)⎕CLASS i", u"vo←(T)⎕CLASS o"});
    Word vi = gui_space_object(ns_space_of(harness_value(u"vi")));
    Word vo = gui_space_object(ns_space_of(harness_value(u"vo")));
    EXPECT_EQ(gui_object_class(vi), GC_NETTYPE);
    EXPECT_EQ(gui_object_class(vo), GC_NETCLIENT);
    EXPECT_EQ(gui_net_ref2(vi), ref_of(complus_method)) << "the view's reference";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The type code of a cast to a code: the one item of the left argument, 0 for none or several;
// a cast the library answers with nothing is DOMAIN ERROR (cast line 71).
std::vector<int32_t> cast_codes;
uint64_t fake_cast_code(const BridgeFn *, void *, int32_t code, uint64_t type, uint64_t object, Word *) {
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(object, ref_of(complus_object));
    cast_codes.push_back(code);
    return 0;
}
uint64_t fake_cast_nothing(const BridgeFn *, void *, int32_t, uint64_t, uint64_t, Word *slot) {
    slot_release(slot);
    return 0;
}

TEST_F(Complus, CastsSendTheTypeCodeOrZero) {
    complus_table[BRIDGE_CAST] = bridge_fn(fake_cast_code);
    cast_codes.clear();
    EXPECT_EQ(harness_shown({u"r←7 ⎕DR o", u"r←(,9)⎕DR o", u"r←⍬ ⎕DR o", u"r←1 2 ⎕DR o", u"r←(1 1⍴3)⎕DR o"}), "");
    EXPECT_EQ(cast_codes, (std::vector<int32_t>{7, 9, 0, 0, 3}));
    complus_table[BRIDGE_CAST] = bridge_fn(fake_cast_nothing);
    EXPECT_EQ(harness_shown({u"r←7 ⎕DR o"}), "error 11\n");
    EXPECT_EQ(err_last_record().line, 71);
    EXPECT_STREQ(err_last_record().source, "cast");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A class derived from a .NET class holds its base's constructor set as a reference of the
// workspace: forgotten when an image from a file is read (or its domain goes), after which ⎕NEW
// of the class is DOMAIN ERROR instead of a call through an address of another process.
TEST_F(Complus, AClassHoldsItsConstructorSet) {
    harness_run({u"⎕FIX ':Class X' ':EndClass'"});
    Word x = harness_value(u"X");
    EXPECT_FALSE(net_class_derived(x));
    net_set_class_constructors(x, ref_of(complus_method));
    EXPECT_TRUE(net_class_derived(x));
    EXPECT_EQ(net_class_constructors(x), ref_of(complus_method));
    bridge_forget_all(-1);
    EXPECT_TRUE(net_class_derived(harness_value(u"X")));
    EXPECT_EQ(net_class_constructors(harness_value(u"X")), 0u);
    seen = {};
    EXPECT_EQ(harness_shown({u"⎕NEW X"}), "error 11\n");
    EXPECT_EQ(err_last_record().line, 391);
    EXPECT_EQ(err_last_record().detail, 111);
    EXPECT_EQ(seen.record[0], 0u) << "nothing called";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The constructor set is kept under a heap moved at every allocation: the class is held counted
// while the set's handle is made (an uncounted hold was a second holder on one count).
TEST_F(Complus, TheConstructorSetIsKeptAcrossAMovingHeap) {
    harness_run({u"⎕FIX ':Class X' ':EndClass'"});
    EXPECT_EQ(harness_call_shifted([] { net_set_class_constructors(harness_value(u"X"), ref_of(complus_method)); }), 0);
    EXPECT_EQ(net_class_constructors(harness_value(u"X")), ref_of(complus_method));
    EXPECT_EQ(ws_check_guarded(), 0);
}

// ⎕NEW of a .NET type space under a heap moved at every allocation: the type's handle is looked
// up in the space (a frame pushed), after which the class is read again from the argument.
TEST_F(Complus, NewOfATypeSpaceRereadsTheClassAcrossAMovingHeap) {
    harness_run({u"⎕FIX ':Class X' ':EndClass'", u"t←⎕NEW X"});
    ASSERT_NE(net_new_type_object(harness_value(u"t"), ref_of(complus_item)), 0);
    ns_set_net_type_handle(harness_value(u"t"), ref_of(complus_item));
    net_set_class_constructors(harness_value(u"t"), ref_of(complus_method));
    HarnessRun plain = harness_run({u"⎕NEW t (1 2)"});
    uint64_t moves = 0;
    HarnessRun shifted = harness_run_shifted({u"⎕NEW t (1 2)"}, &moves);
    EXPECT_GT(moves, 0u);
    ASSERT_EQ(shifted.errors.size(), plain.errors.size());
    for (size_t i = 0; i < plain.errors.size(); i++) EXPECT_EQ(shifted.errors[i].number, plain.errors[i].number);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Members bound by name under a heap moved at every allocation: looking up the space's type
// handle pushes a frame, after which the name's symbol and the space are read again.
TEST_F(Complus, MembersAreBoundByNameAcrossAMovingHeap) {
    uint64_t moves = 0;
    HarnessRun shifted = harness_run_shifted({u"a←o.Prop", u"b←T.Go 1", u"c←o.Fld"}, &moves);
    EXPECT_GT(moves, 0u);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_EQ(harness_shown({u"a b c"}), "42 101 7\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A member list the bridge answers is held while the registers are saved (a frame pushed):
// under a heap moved at every allocation its unique items are still the list's.
Word fake_member_list(const BridgeFn *, void *, uint64_t, uint64_t, int, int, uint64_t) {
    return ws_word(pk_vector_from_wstr(u"abca"));
}

TEST_F(Complus, AMemberListIsHeldAcrossAMovingHeap) {
    complus_table[BRIDGE_MEMBER_LIST] = bridge_fn(fake_member_list);
    LocalRoot list;
    roots_link(&list, 0);
    EXPECT_EQ(harness_call_shifted([&] { list.value = net_member_list(0, ref_of(complus_object), 0, 1, 0, 0); }), 0);
    std::u16string names;
    ASSERT_TRUE(net_text_of(list.value, &names, 16, true));
    EXPECT_EQ(names, u"abc");
    roots_unlink(&list);
    slot_release(&list.value);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A member value whose reference was forgotten is looked up again by the name the space gives
// it, in the space's .NET type, and keeps what it found (one lookup for every later use).
void bind_unresolved(Word value, const char16_t *name, int cls) {
    LocalRoot v;
    roots_link(&v, value);
    Word *e = ns_symbol_in(harness_value(u"T"), name, std::char_traits<char16_t>::length(name), true);
    ASSERT_NE(e, nullptr);
    e[SYM_VALUE] = v.value;  // the name takes the root's count
    sym_set_class(e, cls);
    roots_unlink(&v);
}

TEST_F(Complus, AForgottenMemberIsLookedUpAgain) {
    complus_table[BRIDGE_FIND_MEMBER] = bridge_fn(counting_find);
    lookups = 0;
    bind_unresolved(make_net_data_member(NET_SUBTYPE_FIELD, harness_value(u"T"), 0, 0), u"Fld", NC_PROPERTY);
    bind_unresolved(make_net_method(harness_value(u"T"), 0), u"Go", NC_FUNCTION);
    EXPECT_EQ(harness_shown({u"T.Fld", u"T.Fld"}), "7\n7\n");
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(harness_shown({u"T.Go 1", u"T.Go 2"}), "101\n102\n");
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(seen.record[3], ref_of(complus_method));
    // A name the type has no member of, or of another sort, stays without one.
    bind_unresolved(make_net_method(harness_value(u"T"), 0), u"Nope", NC_FUNCTION);
    bind_unresolved(make_net_method(harness_value(u"T"), 0), u"Prop", NC_FUNCTION);
    EXPECT_EQ(harness_shown({u"T.Nope 1", u"T.Prop 1"}), "error 6\nerror 6\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A method with an overload of no parameters (the lookup's flag) runs through slot 12 when it
// is named with nothing to its right; one whose overloads all take none runs before a function
// too; with an argument the call record is made as before.
std::vector<uint64_t> niladic_calls;
int niladic_find(const BridgeFn *t, void *sb, uint64_t o, uint64_t ty, const char16_t *name, int32_t *kind,
                 uint64_t *member, int options) {
    std::u16string n = name;
    if (n != u"Now" && n != u"Only") return fake_find(t, sb, o, ty, name, kind, member, options);
    int flags = n == u"Now" ? NET_LOOKUP_NILADIC : NET_LOOKUP_NILADIC | NET_LOOKUP_NILADIC_ONLY;
    *kind = NMK_METHOD | flags << 16;
    if (member) *member = ref_of(complus_method);
    return NMK_METHOD;
}
int niladic_get(const BridgeFn *, void *, uint64_t object, uint64_t member, Word *slot) {
    EXPECT_EQ(object, ref_of(complus_object));
    niladic_calls.push_back(member);
    *slot = ws_word(pk_new_int_scalar(9));
    dirty_flags();
    return 0;
}

TEST_F(Complus, AMethodOfNoParametersRunsWhenNamedAlone) {
    complus_table[BRIDGE_FIND_MEMBER] = bridge_fn(niladic_find);
    complus_table[BRIDGE_GET_MEMBER] = bridge_fn(niladic_get);
    niladic_calls.clear();
    const struct {
        const char16_t *line;
        const char *shown;
        size_t calls;  // slot 12 calls by then
    } cases[] = {
        {u"o.Now", "9\n", 1},         {u"x←o.Now ⋄ x+1", "10\n", 2}, {u"(o.Now),1", "9 1\n", 3},
        {u"{o.Now}⍬", "9\n", 4},      {u"o.Now 5", "105\n", 4},      {u"o.Now ⍬", "100\n", 4},
        {u"o.Now,1", "101\n", 4},     {u"o.Only,1", "9 1\n", 5},     {u"o.Only 2", "102\n", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.shown));
        EXPECT_EQ(harness_shown({c.line}), c.shown);
        EXPECT_EQ(niladic_calls.size(), c.calls);
    }
    EXPECT_EQ(niladic_calls.back(), ref_of(complus_method));
    EXPECT_TRUE(flags_clear());
    // The same under a heap moved at every allocation.
    uint64_t moves = 0;
    HarnessRun shifted = harness_run_shifted({u"r←(o.Now),o.Now"}, &moves);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(harness_shown({u"r"}), "9 9\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A space whose .NET object went (released with its workspace: here unbound) gives error 90
// with the released object's message for a name never used before and for one bound while the
// object lived whose reference was forgotten; its reference is not reached.
TEST_F(Complus, ASpaceWhoseObjectWentIsTheReleasedObjectsError) {
    harness_run({u"k←⎕NS ''"});
    bridge_test_bind(harness_value(u"k"), ref_of(complus_object));
    EXPECT_EQ(harness_shown({u"k.Prop"}), "42\n");
    bridge_test_bind(harness_value(u"k"), 0);
    EXPECT_TRUE(ns_space_of(harness_value(u"k"))[NS_FLAGS] & NSF_NET_OBJECT);
    bridge_forget_all(-1);
    for (const char16_t *line : {u"k.Fld", u"k.Prop", u"k.Prop←1", u"k.Go 1"}) {
        HarnessRun r = harness_run({line});
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].number, 90u);
    }
    EXPECT_EQ(harness_shown({u"⎕DMX.Message"}), "The .NET object this namespace stood for has been released\n");
    // A plain space is no released object.
    HarnessRun plain = harness_run({u"j←⎕NS ''", u"j.Fld"});
    ASSERT_EQ(plain.errors.size(), 1u);
    EXPECT_EQ(plain.errors[0].number, 6u);
    harness_run({u"⎕EX 'k' 'j'"});
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A property value evaluated into a slot: read from the current space's object.
TEST_F(Complus, APropertyIsEvaluatedIntoASlot) {
    Word slot = make_net_data_member(NET_SUBTYPE_PROPERTY, harness_value(u"o"), 0, ref_of(complus_prop));
    ns_push_frame();
    ns_enter_value(harness_value(u"o"));
    net_member_eval(&slot);
    ns_pop_frame();
    ASSERT_TRUE(ws_is_block(slot));
    EXPECT_EQ(scalar_int(slot), 42);
    EXPECT_TRUE(flags_clear());
    slot_release(&slot);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(Complus, RaisingEventsChecksTheArgument) {
    struct Case {
        const char16_t *arg;
        uint32_t en;
        int line;
    } cases[] = {{u"'ab'", EN_DOMAIN, 4034}, {u",⊂o", EN_LENGTH, 4036}, {u"2 2⍴o 'x' 1 2", EN_RANK, 4038},
                 {u"o 5", EN_DOMAIN, 4043}};
    for (const Case &c : cases) {
        harness_run({std::u16string(u"v←") + c.arg});
        Rarg() = ws_counted(harness_value(u"v"));
        AplErr e = apl_catch([] { net_raise_event(ref_of(complus_object)); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(err_last_record().number, c.en);
        EXPECT_EQ(err_last_record().line, c.line);
        reg_release_all();
    }
    harness_run({u"v←o 'Changed' 1 (2 3)"});
    Rarg() = ws_counted(harness_value(u"v"));
    net_raise_event(ref_of(complus_object));
    EXPECT_EQ(raised_name, u"Changed");
    EXPECT_EQ(raised_count, 2);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// Events bound by name: "on" and an event the object has (slot 5) binds; assigning a callback
// hands slot 14 the object's data slot, the object, the callback's object index and its name
// (relative to that object's space), the event's name; a single other item detaches (no
// callback name); what slot 14 answers is kept in the data slot; a zero answer is DOMAIN ERROR.
FakeRef complus_events;
struct BindSeen {
    uint64_t data, object;
    int32_t index, callback_index, operand;
    std::u16string event, callback;
    int calls;
} bind_seen;
int fake_has_event(const BridgeFn *, void *, uint64_t object, uint64_t, const char16_t *name) {
    EXPECT_EQ(object, ref_of(complus_object));
    return std::u16string(name) == u"Changed";
}
uint64_t fake_bind_event(const BridgeFn *, void *, uint64_t data, int32_t index, uint64_t object, int32_t callback_index,
                         int32_t operand, const char16_t *event, const char16_t *callback, int32_t) {
    bind_seen = {data, object, index, callback_index, operand, event, callback ? callback : u"(none)", bind_seen.calls + 1};
    return callback && std::u16string(callback) == u"refuse" ? 0 : ref_of(complus_events);
}

TEST_F(Complus, EventsAreBoundByNameAndHandedTheirCallbacks) {
    complus_events = {1, 1, 0, complus_table, 0};
    complus_table[BRIDGE_HAS_EVENT] = bridge_fn(fake_has_event);
    complus_table[BRIDGE_BIND_EVENT] = bridge_fn(fake_bind_event);
    bind_seen = {};
    Word index = gui_space_object(ns_space_of(harness_value(u"o")));
    harness_run({u"0⊣⎕FX 'cb a' 'a'", u"'ns'⎕NS ''", u"ns.⎕FX 'h a' 'a'", u"ns.⎕FX 'bind' '#.o.onChanged←h'"});
    EXPECT_EQ(harness_shown({u"o.onChanged←'cb'", u"o.onChanged"}), "cb\n");
    EXPECT_EQ(bind_seen.event, u"Changed");
    EXPECT_EQ(bind_seen.callback, u"cb");
    EXPECT_EQ(bind_seen.callback_index, 1) << "the Root's";
    EXPECT_EQ(bind_seen.operand, 0);
    EXPECT_EQ(bind_seen.object, ref_of(complus_object));
    EXPECT_EQ(bind_seen.index, (int32_t)index);
    EXPECT_EQ(bind_seen.data, 0u);
    EXPECT_EQ(gui_net_data(index), ref_of(complus_events)) << "the answer kept";
    // A function, of this space and of another, called by its name from the Root.
    EXPECT_EQ(harness_shown({u"o.onChanged←cb", u"ns.bind"}), "");
    EXPECT_EQ(bind_seen.callback, u"ns.h");
    EXPECT_EQ(bind_seen.data, ref_of(complus_events));
    // Detached by a single item; more items, or a refusal, are errors and change nothing.
    EXPECT_EQ(harness_shown({u"o.onChanged←0"}), "");
    EXPECT_EQ(bind_seen.callback, u"(none)");
    int calls = bind_seen.calls;
    EXPECT_EQ(harness_shown({u"o.onChanged←1 2", u"o.onChanged←'refuse'", u"o.onChanged"}), "0\nerror 5\nerror 11\n");
    EXPECT_EQ(bind_seen.calls, calls + 1) << "the longer value never reached the bridge";
    // No event of the name, or no "on": nothing is bound.
    EXPECT_EQ(harness_shown({u"o.onNope", u"o.Changed"}), "error 6\nerror 6\n");
    EXPECT_EQ(ws_check_guarded(), 0);
    // The kind texts: an event bound through "on" is an event handler; the .NET data members
    // and methods have none.
    harness_run({u"o.Prop", u"o.Fld", u"o.Go 1"});
    for (auto [name, text] : {std::pair{u"onChanged", u"Event Handler"}, {u"Prop", u""}, {u"Fld", u""}, {u"Go", u""}}) {
        Word *e = sym_lookup_in(ws_ptr(ns_space_of(harness_value(u"o"))[NS_TABLE]), name,
                                std::char_traits<char16_t>::length(name), ET_CHAR16, 1);
        ASSERT_TRUE(e && sym_class(e) != NC_UNDEFINED) << (char)name[0];
        EXPECT_EQ(std::u16string(member_kind_text(e)), text) << (char)name[0];
    }
    gui_set_net_data(index, 0);
    complus_table[BRIDGE_HAS_EVENT] = nullptr;
    complus_table[BRIDGE_BIND_EVENT] = nullptr;
}

// 4 ⎕NQ on an object's space, the end of a :Disposable of a list of spaces and a list of
// overload types, under a heap moved at every allocation: whether a space is a type's is looked
// up with a frame pushed, which moves the space and the list holding it (the event was not
// raised, and the lists' later items were read at their old places: a crash for the types).
std::vector<uint64_t> disposed;
void fake_dispose(const BridgeFn *, void *, const uint64_t *refs, int64_t n) { disposed.assign(refs, refs + n); }

TEST_F(Complus, EventsAndDisposalsAcrossAMovingHeap) {
    complus_table[BRIDGE_DISPOSE] = bridge_fn(fake_dispose);
    raised_name.clear();
    raised_count = 0;
    uint64_t moves = 0;
    HarnessRun shifted = harness_run_shifted({u"4 ⎕NQ o 'Changed' 1 (2 3)"}, &moves);
    EXPECT_GT(moves, 0u);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_EQ(raised_name, u"Changed");
    EXPECT_EQ(raised_count, 2);
    harness_run({u"p←⎕NS ''", u"0⊣⎕FX 'use' ':Disposable o T p' ':EndDisposable'"});
    bridge_test_bind(harness_value(u"p"), ref_of(complus_item));
    disposed.clear();
    shifted = harness_run_shifted({u"use"}, &moves);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_EQ(disposed, (std::vector<uint64_t>{ref_of(complus_object), ref_of(complus_item)})) << "a type's space is left out";
    seen.overloads.clear();
    shifted = harness_run_shifted({u"r←(o.Go⍠'OverloadTypes'(T T o)) 1 2 3"}, &moves);
    EXPECT_TRUE(shifted.errors.empty());
    EXPECT_EQ(seen.overloads, (std::vector<uint64_t>{ref_of(complus_type), ref_of(complus_type), ref_of(complus_object)}));
    bridge_test_bind(harness_value(u"p"), 0);
    complus_table[BRIDGE_DISPOSE] = nullptr;
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The null mask of DataTable rows made under a heap moved at every allocation: the rows' root
// counts its own reference beside the caller's (one count for two holders: system error 4).
TEST_F(Complus, ANullMaskIsMadeAcrossAMovingHeap) {
    harness_run({u"rows←2 2⍴1 'x' 0 'y'", u"nulls←0 'y'"});
    LocalRoot rows, mask;
    roots_link(&rows, ws_counted(harness_value(u"rows")));
    roots_link(&mask, 0);
    EXPECT_EQ(harness_call_shifted([&] {
                  Word nulls = harness_value(u"nulls");
                  mask.value = ws_word(datatable_null_mask(rows.value, nulls));
              }), 0);
    ASSERT_TRUE(ws_is_block(mask.value));
    std::vector<int64_t> bits;
    for (Word i = 0; i < 4; i++) bits.push_back(pk_item_as_int(ws_ptr(mask.value), i, -1));
    EXPECT_EQ(bits, (std::vector<int64_t>{0, 0, 1, 1}));
    roots_unlink(&mask);
    roots_unlink(&rows);
    slot_release(&mask.value);
    slot_release(&rows.value);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The index lists the callback saw, as text.
std::vector<std::string> combos;
Word combo_record(Word *list, int count, void *) {
    std::string s;
    for (int k = 0; k < count; k++) {
        Word item = ws_array_data(ws_ptr(*list))[k];
        s += (k ? " " : "") + (item ? std::to_string(pk_item_as_int(ws_ptr(item), 0, -1)) : std::string("null"));
    }
    combos.push_back(s);
    return ws_word(pk_new_int_scalar((int32_t)combos.size()));
}
Word combo_index[2];
Word combo_fetch(int k) { return combo_index[k]; }

TEST_F(Complus, IndexingByARoutineVisitsEveryCombination) {
    combos.clear();
    LocalRoot a, b;
    roots_link(&a, ws_word(testheap_int_array(ET_INT32, {2, 1})));
    roots_link(&b, ws_word(testheap_int_array(ET_INT32, {3, 4, 5})));
    combo_index[0] = a.value;
    combo_index[1] = b.value;
    LocalRoot z;
    roots_link(&z, index_for_each_combination(combo_record, nullptr, 0, 2, combo_fetch));
    EXPECT_EQ(combos, (std::vector<std::string>{"2 3", "2 4", "2 5", "1 3", "1 4", "1 5"}));
    Word *zp = ws_ptr(z.value);
    ASSERT_EQ(ws_rank(zp), 2);
    EXPECT_EQ(zp[3], 2);
    EXPECT_EQ(zp[4], 3);
    EXPECT_EQ(ws_kind(zp), BK_SIMPLE);  // simplified: every result is a simple scalar
    EXPECT_EQ(pk_item_as_int(zp, 5, 0), 6);
    slot_release(&z.value);
    // An omitted index: a null item with the flag, an error without it.
    combos.clear();
    combo_index[1] = 0;
    z.value = index_for_each_combination(combo_record, nullptr, 1, 2, combo_fetch);
    EXPECT_EQ(combos, (std::vector<std::string>{"2 null", "1 null"}));
    EXPECT_EQ(ws_rank(ws_ptr(z.value)), 1);
    slot_release(&z.value);
    AplErr e = apl_catch([] { index_for_each_combination(combo_record, nullptr, 0, 2, combo_fetch); });
    EXPECT_TRUE(e.raised);
    roots_unlink(&z);
    roots_unlink(&b);
    roots_unlink(&a);
    slot_release(&b.value);
    slot_release(&a.value);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}


// A .NET thread that calls back into APL while ⎕DL waits gets its turn at once, not when the
// delay is over: a timer 100 ms into the delay (virtual clock) starts the thread, which waits
// for the turn and notes the clock when it has it.
std::thread delay_caller;
std::atomic<uint64_t> delay_turn_at{0};
int line_pipe[2] = {-1, -1};
// The timer's thread: it waits for the turn, notes the clock and, during a line's wait, writes
// the line's byte; the timer returns once the thread counts itself waiting.
void start_caller(bool line) {
    delay_caller = std::thread([line] {
        InterpTurn turn(interp_lock());
        delay_turn_at = qw_now_ms();
        if (line) {
            EXPECT_EQ(write(line_pipe[1], "y", 1), 1);
        }
    });
    // (A guard of a minute against a hang, not a timing.)
    for (int i = 0; i < 60000 && !__atomic_load_n(&interp_lock()->waiting, __ATOMIC_ACQUIRE); i++) usleep(1000);
}
void start_delay_caller(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    start_caller(false);
}

TEST_F(Complus, ACallbackDuringADelayRunsAtOnce) {
    interp_lock_hold();  // this thread runs APL and holds the turn
    qw_clock_set_virtual(true, 0);
    delay_turn_at = 0;
    ASSERT_NE(qw_set_timer(0, 0, 100, start_delay_caller), 0u);
    HarnessRun run = harness_run({u"⎕DL 1"});
    if (delay_caller.joinable()) delay_caller.join();
    uint64_t end = qw_now_ms();
    qw_clock_set_virtual(false);
    EXPECT_EQ(run.output, "1\n");
    EXPECT_EQ(delay_turn_at, 100u) << "the delay ended at " << end;
}

// The same while the session waits for a line: a callback that comes 100 ms into the wait
// runs then (it writes the line's byte itself); a timer at 1000 ms writes it otherwise.
void write_line_byte(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    EXPECT_EQ(write(line_pipe[1], "x", 1), 1);
}
void start_line_caller(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    start_caller(true);
}

TEST_F(Complus, ACallbackDuringTheSessionsWaitForALineRunsAtOnce) {
    interp_lock_hold();
    ASSERT_EQ(pipe(line_pipe), 0);
    qw_clock_set_virtual(true, 0);
    delay_turn_at = 0;
    ASSERT_NE(qw_set_timer(0, 0, 100, start_line_caller), 0u);
    uint64_t late = qw_set_timer(0, 0, 1000, write_line_byte);
    volatile int stop = 0;
    EXPECT_EQ(msg_pump_wait_readable(line_pipe[0], &stop, 1), 1);
    interp_lock_yield();  // (a caller still waiting has its turn now)
    if (delay_caller.joinable()) delay_caller.join();
    qw_kill_timer(0, late);
    qw_clock_set_virtual(false);
    close(line_pipe[0]);
    close(line_pipe[1]);
    EXPECT_EQ(delay_turn_at, 100u);
}

// The same while the full-screen key decoder waits for a key on the terminal (a
// pseudo-terminal here): the callback comes 100 ms into the wait and types the key itself.
TEST_F(Complus, ACallbackDuringTheKeyReadersWaitRunsAtOnce) {
    int master = -1, slave = -1;
    termios raw{};
    cfmakeraw(&raw);  // keys as they are typed, as in full-screen mode
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    int old_fd = terminal_fd, old_stream = terminal_key_stream;
    ASSERT_EQ(terminal_open(slave), 0);
    terminal_key_stream = slave;
    terminal_keys(true);
    interp_lock_hold();
    line_pipe[1] = master;  // the caller types into the terminal
    qw_clock_set_virtual(true, 0);
    delay_turn_at = 0;
    ASSERT_NE(qw_set_timer(0, 0, 100, start_line_caller), 0u);
    uint64_t late = qw_set_timer(0, 0, 1000, write_line_byte);
    int32_t key = tt_input_code(slave);
    interp_lock_yield();
    if (delay_caller.joinable()) delay_caller.join();
    qw_kill_timer(0, late);
    qw_clock_set_virtual(false);
    terminal_keys(false);
    terminal_fd = old_fd;
    terminal_key_stream = old_stream;
    line_pipe[1] = -1;
    close(slave);
    close(master);
    EXPECT_EQ(key, U'y');
    EXPECT_EQ(delay_turn_at, 100u);
}

// ---- Calls on the bridge's own thread ----

// A library that asks for its own thread (BridgeMode bit 0): method calls and property access
// are offloaded to the thread it starts for APL thread 0's record. The thread is the test's: it
// waits and answers only through the service block's thread-request entries, as a library
// must, and answers a method call with 100 + its argument's first item and a property read
// with 43 (the direct slot answers 42).
struct OffloadSeen {
    std::atomic<bool> stop{false}, timed_out{false}, turn_free_in_request{false};
    std::atomic<int> calls{0}, reads{0}, sets{0}, events{0};
    uint64_t call_object = 0, call_member = 0;
    // What slot 68 took on the interpreter thread: the access flags and the argument's items.
    int32_t access_flags = 0;
    std::vector<int64_t> items;
    std::vector<int32_t> flags_seen;
    // What slot 28 took: the event's name and its argument count.
    std::u16string event_name;
    int64_t event_count = -1;
} offload_seen;
std::thread offload_thread;

Word offload_to_apl(const BridgeFn *, void *, uint64_t value, int) {
    return ws_word(pk_new_int_scalar((int32_t)value));
}

// Slot 68, on the interpreter thread: a set takes its argument now (the root goes after).
int offload_property_start(const BridgeFn *, void *, void *offload) {
    XOffload *x = static_cast<XOffload *>(offload);
    offload_seen.access_flags = x->access_flags;
    offload_seen.flags_seen.push_back(x->access_flags);
    offload_seen.items.clear();
    if (Word v = x->root.value) {
        Word *a = ws_ptr(v);
        for (Word i = 0; i < ws_array_count(a); i++)
            offload_seen.items.push_back(ws_kind(a) == BK_NESTED ? scalar_int(ws_array_data(a)[i])
                                                                 : pk_item_as_int(a, (int64_t)i, -1));
    }
    if (x->is_set && !(x->access_flags & XOA_INDEXER)) seen.assigned = scalar_int(x->root.value);
    return 0;
}

// Slot 28, on the interpreter thread: the event starts with its name and arguments.
int offload_event_start(const BridgeFn *, void *, uint64_t object, uint64_t data, LocalRoot *argument, void *,
                        void *) {
    EXPECT_EQ(object, ref_of(complus_object));
    offload_seen.event_name = reinterpret_cast<const char16_t *>(data);
    offload_seen.event_count = (int64_t)ws_array_count(ws_ptr(argument->value));
    return 0;
}

// Slot 54: the constructor set of a type.
uint64_t fake_constructors(const BridgeFn *, void *, uint64_t type, void *) {
    EXPECT_EQ(type, ref_of(complus_type));
    lookups++;
    return ref_of(complus_method);
}

void offload_serve(XThreadReq *r) {
    const ServiceObject *o = xthread_service_block()->objects[SB_THREAD_REQUESTS];
    auto wait = reinterpret_cast<ServiceWaitFn>(o->table[SB_WAIT]);
    auto reply = reinterpret_cast<ServiceReplyFn>(o->table[SB_REPLY]);
    while (!offload_seen.stop) {
        if (!wait(o, r, 5000)) {
            offload_seen.timed_out = true;
            return;
        }
        XOffload *x = static_cast<XOffload *>(r->offload);
        switch (xthread_state(r)) {
        case XS_START_CALL: {
            // A callback may take the turn while the interpreter waits for this answer.
            InterpLock *l = interp_lock();
            bool free = pthread_mutex_trylock(&l->turn) == 0;
            if (free) pthread_mutex_unlock(&l->turn);
            offload_seen.turn_free_in_request = free;
            NetCallRecord rec;
            memcpy(&rec, x->call_block, sizeof rec);
            offload_seen.call_object = rec.object;
            offload_seen.call_member = rec.member;
            x->call_result = (uint64_t)(100 + pk_item_as_int(ws_ptr(x->call_root.value), 0, 0));
            x->rc = 0;
            reply(o, r, 68);
            break;
        }
        case XS_OFFLOAD_CALL:
            offload_seen.calls++;
            __atomic_store_n(&x->done, 1, __ATOMIC_RELEASE);
            reply(o, r, -1);
            break;
        case XS_OFFLOAD_GET: {
            // A property read answers 43, a field read 8, an indexer read 10 × its first index
            // + its second.
            const std::vector<int64_t> &ix = offload_seen.items;
            if (x->is_set) offload_seen.sets++;
            else if (x->access_flags & XOA_INDEXER) offload_seen.reads++, x->result = (uint64_t)(10 * ix[0] + (ix.size() > 1 ? ix[1] : 0));
            else offload_seen.reads++, x->result = x->access_flags & XOA_FIELD ? 8 : 43;
            __atomic_store_n(&x->done, 1, __ATOMIC_RELEASE);
            reply(o, r, -1);
            break;
        }
        case XS_OFFLOAD_EVENT:
            offload_seen.events++;
            __atomic_store_n(&x->done, 1, __ATOMIC_RELEASE);
            reply(o, r, -1);
            break;
        default: break;
        }
    }
}

int offload_new_thread(const BridgeFn *, void *, XThreadReq *record) {
    offload_thread = std::thread([record] {
        record->os_thread = xthread_self();
        __atomic_store_n(&record->thread_bridge, (uint64_t)(uintptr_t)complus_table, __ATOMIC_RELEASE);
        offload_serve(record);
    });
    return 0;
}

struct ComplusOffload : Complus {
    void SetUp() override {
        Complus::SetUp();
        offload_seen.stop = offload_seen.timed_out = offload_seen.turn_free_in_request = false;
        offload_seen.calls = offload_seen.reads = offload_seen.sets = offload_seen.events = 0;
        offload_seen.flags_seen.clear();
        offload_seen.event_name.clear();
        offload_seen.event_count = -1;
        complus_table[BRIDGE_NEW_THREAD] = bridge_fn(offload_new_thread);
        complus_table[BRIDGE_PROPERTY] = bridge_fn(offload_property_start);
        complus_table[BRIDGE_TO_APL] = bridge_fn(offload_to_apl);
        bridge_flags = BRIDGE_MODE_OWN_THREAD;
        interp_lock_hold();  // this thread runs APL and holds the turn
        // As the bridge's start leaves it: the interpreter's own record is thread 0's.
        xthread_register_self((uint64_t)(uintptr_t)complus_table);
    }
    void TearDown() override {
        bridge_flags = 0;
        XThreadReq *r = xthread_find_by_tid(0);
        offload_seen.stop = true;
        if (r) hub_sem_release(r->own_sem);
        if (offload_thread.joinable()) offload_thread.join();
        while (XThreadReq *x = xthread_list()) xthread_free(x, 0);
        complus_table[BRIDGE_NEW_THREAD] = nullptr;
        complus_table[BRIDGE_PROPERTY] = nullptr;
        complus_table[BRIDGE_TO_APL] = nullptr;
        complus_table[BRIDGE_EVENT] = nullptr;
        complus_table[BRIDGE_CONSTRUCTORS] = nullptr;
        complus_table[BRIDGE_DEFAULT_MEMBER] = nullptr;
        complus_table[BRIDGE_CALL_MEMBER] = bridge_fn(fake_set);
        Complus::TearDown();
    }
};

TEST_F(ComplusOffload, MethodCallsAndPropertiesRunOnTheBridgesThread) {
    EXPECT_EQ(harness_shown({u"o.Go 5 6"}), "105\n");
    EXPECT_EQ(offload_seen.calls, 1);
    EXPECT_EQ(offload_seen.call_object, ref_of(complus_object));
    EXPECT_EQ(offload_seen.call_member, ref_of(complus_method));
    EXPECT_TRUE(offload_seen.turn_free_in_request) << "the request gave the turn up while it waited";
    EXPECT_EQ(seen.record[0], 0u) << "slot 35 was not called on the interpreter thread";
    // The call ends as any external call: in expressions, dfns and functions, its result
    // wanted or not.
    EXPECT_EQ(harness_shown({u"1+o.Go 7", u"{o.Go ⍵}3", u"r←o.Go 2 ⋄ r"}), "108\n103\n102\n");
    harness_run({u"0⊣⎕FX 'z←f x' 'z←10×o.Go x' 'o.Go x'"});
    EXPECT_EQ(harness_shown({u"f 1", u"⍴⎕SI"}), "101\n1010\n0\n");
    EXPECT_EQ(offload_seen.calls, 6);
    XThreadReq *r = xthread_find_by_tid(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->own_thread, 0) << "the calls went to a thread of the library's, not the interpreter's own";
    EXPECT_EQ(xthread_state(r), XS_ATTACHED);
    EXPECT_EQ(r->offload, nullptr);
    EXPECT_EQ(xthread_offload_orphans(), 0);

    EXPECT_EQ(harness_shown({u"o.Prop", u"o.Prop←5"}), "43\n");
    EXPECT_EQ(offload_seen.reads, 1);
    EXPECT_EQ(offload_seen.sets, 1);
    EXPECT_EQ(seen.assigned, 5);
    EXPECT_EQ(xthread_state(r), XS_ATTACHED);
    EXPECT_FALSE(offload_seen.timed_out);
    EXPECT_EQ(ws_check_guarded(), 0);
}


// Fields, indexers, events and ⎕NEW of a .NET type go to the bridge's thread as well: a field
// and an indexer through slot 68 with their access flags (the interpreter waiting), an event
// through slot 28, a constructor as a method call is (its set asked for once and kept).
TEST_F(ComplusOffload, FieldsIndexersEventsAndConstructorsRunOnTheBridgesThread) {
    complus_table[BRIDGE_EVENT] = bridge_fn(offload_event_start);
    complus_table[BRIDGE_CONSTRUCTORS] = bridge_fn(fake_constructors);
    complus_table[BRIDGE_DEFAULT_MEMBER] = bridge_fn(fake_default);
    complus_table[BRIDGE_CALL_MEMBER] = nullptr;  // no direct calls are wanted
    complus_table[BRIDGE_FIELD_GET] = nullptr;
    EXPECT_EQ(harness_shown({u"o.Fld", u"o.Fld←6", u"1+o.Fld"}), "8\n9\n");
    EXPECT_EQ(offload_seen.flags_seen, (std::vector<int32_t>{XOA_FIELD, XOA_FIELD, XOA_FIELD}));
    EXPECT_EQ(seen.assigned, 6);
    // Indexer reads, one call a combination, and stores with the value last.
    offload_seen.flags_seen.clear();
    EXPECT_EQ(harness_shown({u"o.Item[2]", u"o.Item[1 2;3 4]", u"o[3]"}), "20\n13 14\n23 24\n30\n");
    EXPECT_EQ(offload_seen.flags_seen, std::vector<int32_t>(6, XOA_INDEXER));
    EXPECT_EQ(harness_shown({u"o.Item[4]←9"}), "");
    EXPECT_EQ(offload_seen.items, (std::vector<int64_t>{4, 9}));
    EXPECT_EQ(offload_seen.sets, 2);
    EXPECT_EQ(ws_check_guarded(), 0) << "members";
    // An event: its name and arguments reach slot 28, the thread finishes it.
    EXPECT_EQ(harness_shown({u"4 ⎕NQ o 'Changed' 1 (2 3)", u"⍴⎕SI"}), "0\n");
    EXPECT_EQ(offload_seen.event_name, u"Changed");
    EXPECT_EQ(offload_seen.event_count, 2);
    EXPECT_EQ(offload_seen.events, 1);
    harness_run({u"0⊣⎕FX 'z←e x' '4 ⎕NQ o ''Moved'' x' 'z←x+1'"});
    EXPECT_EQ(harness_shown({u"e 5", u"{4 ⎕NQ o 'Moved' ⍵ ⍵}7", u"⍴⎕SI"}), "6\n0\n");
    EXPECT_EQ(offload_seen.event_name, u"Moved");
    EXPECT_EQ(offload_seen.event_count, 2);
    EXPECT_EQ(offload_seen.events, 3);
    // ⎕NEW of the type: in expressions, dfns and functions; the set asked for once.
    lookups = 0;
    offload_seen.calls = 0;
    EXPECT_EQ(harness_shown({u"⎕NEW T 5", u"1+⎕NEW T 7", u"{⎕NEW T ⍵}3", u"r←⎕NEW T 2 ⋄ r"}), "105\n108\n103\n102\n");
    harness_run({u"0⊣⎕FX 'z←g x' 'z←10×⎕NEW T x'"});
    EXPECT_EQ(harness_shown({u"g 1", u"⍴⎕SI"}), "1010\n0\n");
    EXPECT_EQ(offload_seen.calls, 5);
    EXPECT_EQ(offload_seen.call_member, ref_of(complus_method)) << "the constructor set";
    EXPECT_EQ(offload_seen.call_object, 0u);
    EXPECT_EQ(lookups, 1);
    XThreadReq *r = xthread_find_by_tid(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(xthread_state(r), XS_ATTACHED);
    EXPECT_EQ(r->offload, nullptr);
    EXPECT_EQ(xthread_offload_orphans(), 0);
    EXPECT_FALSE(offload_seen.timed_out);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A library that asks for its own thread but starts none for the record: the calls handed
// over are DOMAIN ERROR at once instead of waiting for ever.
int offload_no_thread(const BridgeFn *, void *, XThreadReq *record) {
    __atomic_store_n(&record->thread_bridge, (uint64_t)(uintptr_t)complus_table, __ATOMIC_RELEASE);
    return BRIDGE_THREAD_NONE;
}

TEST_F(ComplusOffload, ACallNoThreadWouldServeIsRefused) {
    complus_table[BRIDGE_NEW_THREAD] = bridge_fn(offload_no_thread);
    complus_table[BRIDGE_CONSTRUCTORS] = bridge_fn(fake_constructors);
    EXPECT_EQ(harness_shown({u"o.Go 5", u"o.Prop", u"o.Prop←1", u"o.Fld", u"⎕NEW T 5", u"{⎕NEW T ⍵}5"}),
              "error 11\nerror 11\nerror 11\nerror 11\nerror 11\nerror 11\n");
    EXPECT_EQ(offload_seen.calls + offload_seen.reads + offload_seen.sets, 0);
    EXPECT_EQ(harness_shown({u"⍴⎕SI"}), "0\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace

// I-beam 2455 hands slot 15 the object, the weak-reference numbers of the current space and
// instance and the two texts; its arguments are checked first, each with its own line.
namespace {
struct WeakLinkSeen {
    uint64_t object, data, space_ref, instance_ref;
    int32_t index;
    std::u16string first, second;
    int calls;
} weak_seen;
int fake_weak_link(const BridgeFn *, void *, uint64_t object, int32_t index, uint64_t data, uint64_t space_ref,
                   uint64_t instance_ref, const char16_t *first, const char16_t *second) {
    weak_seen = {object, data, space_ref, instance_ref, index, first, second, weak_seen.calls + 1};
    return 1;
}

TEST_F(Complus, WeakLinksAreCheckedThenHandedToTheBridge) {
    weak_seen = {};
    EXPECT_EQ(harness_shown({u"o (2455⌶) 'ab' 'cd'"}), "error 11\n") << "no slot: refused";
    EXPECT_EQ(err_last_record().line, 385);
    complus_table[BRIDGE_WEAK_LINK] = bridge_fn(fake_weak_link);
    EXPECT_EQ(harness_shown({u"o (2455⌶) 'ab' 'cd'"}), "");
    EXPECT_EQ(weak_seen.calls, 1);
    EXPECT_EQ(weak_seen.object, ref_of(complus_object));
    EXPECT_EQ(weak_seen.index, (int32_t)gui_space_object(ns_space_of(harness_value(u"o"))));
    EXPECT_NE(weak_seen.space_ref, 0u);
    EXPECT_NE(weak_seen.instance_ref, 0u);
    EXPECT_EQ(weak_seen.first, u"ab");
    EXPECT_EQ(weak_seen.second, u"cd");
    const struct {
        const char16_t *line;
        int error, at;
    } cases[] = {
        {u"o (2455⌶) ,⊂'ab'", EN_LENGTH, 371},         {u"o (2455⌶) ⊂'ab'", EN_RANK, 370},
        {u"o (2455⌶) 'ab'", EN_DOMAIN, 369},            {u"o (2455⌶) 'ab' 'cd' 'ef'", EN_LENGTH, 371},
        {u"o (2455⌶) 2 1⍴'ab' 'cd'", EN_RANK, 370},     {u"o (2455⌶) 'ab' 1", EN_DOMAIN, 352},
        {u"o (2455⌶) 'ab' (2 2⍴'a')", EN_RANK, 353},    {u"(⎕NS'') (2455⌶) 'ab' 'cd'", EN_DOMAIN, 375},
        {u"1 (2455⌶) 'ab' 'cd'", EN_DOMAIN, 368},       {u"(2455⌶) 'ab' 'cd'", EN_DOMAIN, 368},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(harness_shown({c.line}), "error " + std::to_string(c.error) + "\n") << std::u16string(c.line).size();
        EXPECT_EQ(err_last_record().line, c.at) << std::u16string(c.line).size();
        EXPECT_STREQ(err_last_record().source, "guiprops.c");
    }
    EXPECT_EQ(weak_seen.calls, 1) << "no refused call reached the bridge";
    complus_table[BRIDGE_WEAK_LINK] = nullptr;
}

// OLEQueryInterface on a .NET object gives only its IDispatch: another interface is DOMAIN
// ERROR 108; an empty text, a name no interface has, or an object without a reference, 0.
TEST_F(Complus, OnlyIDispatchIsQueriedOfANetObject) {
    harness_run({u"⎕FIX ':Class X' ':EndClass'", u"i←⎕NEW X"});
    Word index = net_new_type_object(harness_value(u"i"), ref_of(complus_item));
    ASSERT_NE(index, 0);
    EXPECT_EQ(harness_shown({u"2 ⎕NQ i 'OLEQueryInterface' '{00020401-0000-0000-C000-000000000046}'"}), "error 11\n");
    EXPECT_EQ(harness_shown({u"⎕DMX.Message"}), "Only IDispatch can be obtained from a .NET object\n");
    LocalRoot slot;
    roots_link(&slot, 0);
    EXPECT_EQ(ole_net_query_interface(index, u"", &slot.value), 0);
    EXPECT_EQ(ole_net_query_interface(index, u"INoSuchInterface", &slot.value), 0);
    EXPECT_EQ(ole_net_query_interface(GUI_ROOT, u"{00020400-0000-0000-C000-000000000046}", &slot.value), 0);
    // No external thread here makes the object: nothing, and no error.
    EXPECT_EQ(ole_net_query_interface(index, u"{00020400-0000-0000-C000-000000000046}", &slot.value), 0);
    EXPECT_EQ(slot.value, 0);
    roots_unlink(&slot);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
