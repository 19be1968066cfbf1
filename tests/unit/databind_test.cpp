// Data binding through a fake bridge: the creation request of slot 94, the change notices of
// slot 95, and the messages .NET sends (statuses, bounds, appends, removal, replacement).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dotnet/bridge.h"
#include "dotnet/databind.h"
#include "err.h"
#include "harness.h"
#include "netfake.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "names/symtab.h"
#include "names/trigger.h"

namespace {

BridgeFn db_fake_table[BRIDGE_SLOTS];
FakeRef db_objects[64], db_value_ref;
int db_made;

struct Notice {
    int32_t count;
    std::vector<int32_t> indices;
    std::u16string name;
    int append;
};
std::vector<Notice> notices;
std::vector<DataBindingMessage> requests;
int64_t carried_value, converted_value;
bool convert_fails;

std::vector<std::u16string> field_names;
int create_status = -1;  // >= 0: the creation answers this and makes no object
int fake_create(const BridgeFn *, void *, DataBindingMessage *m) {
    if (create_status >= 0) return create_status;
    field_names.clear();
    for (uint64_t i = 0; i < m->field_count; i++) field_names.push_back(m->fields[i].name);
    FakeRef &r = db_objects[db_made++ % 64];
    r = {1, 1, 0, db_fake_table, 0};
    m->answer = ref_of(r);
    requests.push_back(*m);
    return 0;
}
int fake_notify(const BridgeFn *, void *, uint64_t, ChangeNotice *n) {
    notices.push_back({n->count, std::vector<int32_t>(n->indices, n->indices + n->index_count), n->name, n->append});
    return 0;
}
uint64_t fake_further(const BridgeFn *, void *, uint64_t ref) { return ref; }
Word fake_to_apl(const BridgeFn *, void *, uint64_t, int) { return ws_word(pk_new_int_scalar((int32_t)carried_value)); }
uint64_t fake_from_apl(const BridgeFn *, void *, Word *slot, uint64_t, uint64_t) {
    if (convert_fails) return 0;
    converted_value = pk_item_as_int(ws_ptr(*slot), 0, -999);
    return ref_of(db_value_ref);
}

struct Databind : ::testing::Test {
    void SetUp() override {
        harness_begin();
        notices.clear();
        requests.clear();
        convert_fails = false;
        create_status = -1;
        db_value_ref = {1, 1, 0, db_fake_table, 0};
        db_fake_table[0] = bridge_fn(fake_release);
        db_fake_table[BRIDGE_RELEASE] = bridge_fn(fake_release);
        db_fake_table[BRIDGE_DB_CREATE] = bridge_fn(fake_create);
        db_fake_table[BRIDGE_DB_NOTIFY] = bridge_fn(fake_notify);
        db_fake_table[BRIDGE_FURTHER_REF] = bridge_fn(fake_further);
        db_fake_table[BRIDGE_TO_APL] = bridge_fn(fake_to_apl);
        db_fake_table[BRIDGE_FROM_APL] = bridge_fn(fake_from_apl);
        bridge_test_install(db_fake_table);
    }
    void TearDown() override {
        harness_run({u"2014⌶0"});
        bridge_test_install(nullptr);
        harness_end();
    }
    static void expect_error(const std::u16string &line, uint32_t en, int32_t detail) {
        HarnessError e = harness_error(line);
        EXPECT_EQ(e.number, en) << std::string(line.begin(), line.end());
        if (detail) {
            EXPECT_EQ(e.detail, detail);
        }
    }
    // A message to the source last made.
    static DataBindingMessage message(int op, int32_t index) {
        DataBindingMessage m = {};
        m.size = sizeof m;
        m.number = requests.back().number;
        m.id = requests.back().id;
        m.op = op;
        m.index = index;
        return m;
    }
};

TEST_F(Databind, KindsAndErrorsOfCreation) {
    harness_run({u"m←2 3 4⍴0"});
    expect_error(u"2015⌶'m'", EN_DOMAIN, DBD_RANK);
    harness_run({u"c←'abc' ⋄ n←1 2 3 ⋄ t←2 2⍴⍳4", u"oc←2015⌶'c'", u"on←2015⌶'n'", u"ot←2015⌶'t'"});
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, DS_VALUE);
    EXPECT_EQ(requests[1].kind, DS_LIST);
    EXPECT_EQ(requests[1].count, 3);
    EXPECT_EQ(requests[2].kind, DS_TABLE);
    EXPECT_EQ(requests[2].count, 2);
    EXPECT_EQ(requests[2].columns, 2);
    EXPECT_EQ(std::u16string(requests[1].name), u"n");
    EXPECT_EQ(requests[1].size, 672u);
    EXPECT_EQ(requests[1].notice_size, 608u);
    EXPECT_LT(requests[1].id, 0);
    // Bound again: the same object, no new request; a left argument then is refused.
    harness_run({u"on2←2015⌶'n'"});
    EXPECT_EQ(requests.size(), 3u);
    expect_error(u"1 2(2015⌶)'n'", EN_DOMAIN, DBD_REDEFINED);
    EXPECT_EQ(harness_shown({u"n", u"2012⌶0"}), "1 2 3\n abc  1 2 3  1 2 \n             3 4 \n");
    expect_error(u"1(2014⌶)'n'", EN_SYNTAX, 0);
}

// A creation that fails, or makes no object, leaves nothing bound and no source in the table.
TEST_F(Databind, FailedCreationLeavesNoSource) {
    harness_run({u"v←1 2 3", u"ns←⎕NS ''", u"ns.A←1"});
    create_status = 0;
    expect_error(u"2015⌶'v'", EN_DOMAIN, 0);
    expect_error(u"2015⌶'ns'", EN_DOMAIN, 0);
    create_status = EN_NONCE;
    expect_error(u"2015⌶'v'", EN_NONCE, 0);
    EXPECT_EQ(harness_shown({u"⍴2012⌶0", u"v", u"ns.A"}), "0\n1 2 3\n1\n");
    create_status = -1;
    harness_run({u"o←2015⌶'v'"});
    EXPECT_EQ(harness_shown({u"≢2012⌶0"}), "1\n");
    EXPECT_EQ(requests.back().number, 1) << "the failed requests' numbers are free again";
}

TEST_F(Databind, AssignmentsSendNotices) {
    harness_run({u"v←1 2 3", u"o←2015⌶'v'"});
    harness_run({u"v,←10 20"});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].count, 5);
    EXPECT_EQ(notices[0].indices, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(notices[0].append, 1);
    EXPECT_EQ(notices[0].name, u"v");
    EXPECT_EQ(harness_shown({u"v", u"+/v"}), "1 2 3 10 20\n36\n");
    harness_run({u"v[2 4]←7 8"});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].indices, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(notices[1].append, 0);
    EXPECT_EQ(notices[1].count, 5);
    EXPECT_EQ(harness_shown({u"v"}), "1 7 3 8 20\n");
    // A bound matrix keeps its column count and its rank.
    harness_run({u"t←2 3⍴⍳6", u"ot←2015⌶'t'"});
    expect_error(u"t←2 4⍴0", EN_DOMAIN, DBD_COLUMNS_CHANGED);
    expect_error(u"t←1 2 3", EN_DOMAIN, DBD_RANK_CHANGED);
    EXPECT_EQ(harness_shown({u"t"}), "1 2 3\n4 5 6\n");
    harness_run({u"t←3 3⍴0"});
    EXPECT_EQ(notices.back().count, 3);
}

TEST_F(Databind, MessagesReadAndChangeTheBoundValue) {
    harness_run({u"v←1 2 3", u"o←2015⌶'v'"});
    uint32_t t = thread_current_tid();
    DataBindingMessage m = message(DB_GET_ITEM, 1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(converted_value, 2);
    EXPECT_EQ(m.answer_flag, 1);
    // Outside the value: nothing read.
    converted_value = -1;
    for (int32_t i : {3, -2, 1000}) {
        m = message(DB_GET_ITEM, i);
        databind_service((int32_t)t, &m);
        EXPECT_EQ(m.status, DBS_UNKNOWN) << i;
    }
    EXPECT_EQ(converted_value, -1);
    convert_fails = true;
    m = message(DB_GET_ITEM, 0);
    databind_service((int32_t)t, &m);
    EXPECT_EQ(m.status, DBS_NOT_CONVERTIBLE);
    convert_fails = false;
    // A wrong id is refused and changes nothing; unknown operations answer 0.
    m = message(DB_ADD_ITEM, -1);
    m.id += 1;
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(m.status, DBS_UNKNOWN);
    for (int op : {7, 14}) {
        m = message(op, 0);
        EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    }
    // Add, index of, remove by value, set beyond the end, set the whole value.
    carried_value = 9;
    m = message(DB_ADD_ITEM, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 3);
    EXPECT_EQ(harness_shown({u"v"}), "1 2 3 9\n");
    m = message(DB_INDEX_OF, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 3);
    carried_value = 2;
    m = message(DB_REMOVE_ITEM, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(harness_shown({u"v"}), "1 3 9\n");
    carried_value = 77;
    m = message(DB_REMOVE_ITEM, -1);
    m.value = ref_of(db_value_ref);
    databind_service((int32_t)t, &m);
    EXPECT_EQ(harness_shown({u"v"}), "1 3 9\n");
    m = message(DB_SET_ITEM, 3);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    m = message(DB_SET_ITEM, 1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(harness_shown({u"v"}), "1 77 9\n");
    m = message(DB_SET_ITEM, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(harness_shown({u"v"}), "77\n");
    EXPECT_TRUE(notices.empty());  // changes from .NET send no notice back
}

// Binding by name works without a valid number; an APL error inside is status -5 and leaves
// the registers as they were.
TEST_F(Databind, BindNameFromTheBridge) {
    harness_run({u"w←4 5 6", u"cube←2 2 2⍴0"});
    uint32_t t = thread_current_tid();
    DataBindingMessage m = {};
    m.size = sizeof m;
    m.op = DB_BIND_NAME;
    m.number = 99;
    std::u16string name = u"w";
    std::copy(name.begin(), name.end(), m.name);
    LocalRoot keep;
    roots_link(&keep, 0);
    Rarg() = ws_word(pk_new_int_scalar(5));
    keep.value = ws_counted(Rarg());
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(m.status, 0);
    EXPECT_NE(m.answer, 0u);
    EXPECT_EQ(m.answer_flag, 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, DS_LIST);
    EXPECT_EQ(harness_shown({u"≢2012⌶0"}), "1\n");
    name = u"cube";
    std::copy(name.begin(), name.end(), m.name);
    Rarg() = keep.value;
    ws_add_ref(keep.value);
    err_main_started = 1;  // the error of a direct call reaches the service's guard
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    err_main_started = 0;
    EXPECT_EQ(m.status, DBS_APL_ERROR);
    EXPECT_EQ(Rarg(), keep.value);
    slot_release(&Rarg());
    slot_release(&keep.value);
    roots_unlink(&keep);
    m.op = DB_WRAP_OBJECT;
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
}

// A namespace is a record source: its names are the fields, a field is read and set by name,
// and a numeric vector member becomes a list source of its own, reached through its parent.
TEST_F(Databind, NamespaceRecordSources) {
    harness_run({u"ns←⎕NS ''", u"ns.Name←'Ann' ⋄ ns.Age←40 ⋄ ns.Marks←3 4 5", u"o←2015⌶'ns'"});
    ASSERT_EQ(requests.size(), 1u);
    DataBindingMessage r = requests[0];
    EXPECT_EQ(r.kind, DS_OBJECT);
    EXPECT_EQ(r.field_count, 3u);
    EXPECT_EQ(field_names, (std::vector<std::u16string>{u"Age", u"Marks", u"Name"}));
    uint32_t t = thread_current_tid();
    DataBindingMessage m = message(DB_GET_ITEM, -1);
    std::u16string age = u"Age";
    std::copy(age.begin(), age.end(), m.name);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(converted_value, 40);
    carried_value = 41;
    m = message(DB_SET_ITEM, -1);
    std::copy(age.begin(), age.end(), m.name);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(harness_shown({u"ns.Age"}), "41\n");
    m = message(DB_GET_ITEM, -1);
    std::u16string marks = u"Marks";
    std::copy(marks.begin(), marks.end(), m.name);
    databind_service((int32_t)t, &m);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, DS_LIST);
    EXPECT_EQ(requests[1].parent, r.answer);
    EXPECT_NE(m.answer, 0u);
    m = message(DB_GET_ITEM, -1);
    m.number = r.number;
    m.id = r.id;
    std::u16string none = u"Nope";
    std::copy(none.begin(), none.end(), m.name);
    databind_service((int32_t)t, &m);
    EXPECT_EQ(m.status, DBS_UNKNOWN);
    // Bound again: the same object; unbound, a new one.
    harness_run({u"o2←2015⌶'ns'"});
    EXPECT_EQ(requests.size(), 2u);
    // The member's list source was reached through the record: it goes with it.
    EXPECT_EQ(harness_shown({u"≢2012⌶0", u"2014⌶'ns'", u"≢2012⌶0", u"ns.Marks"}), "2\n1\n0\n3 4 5\n");
    harness_run({u"o3←2015⌶'ns'"});
    EXPECT_EQ(requests.size(), 3u);
}

// Paths through nested matrices: a cell read (each step checked), a matrix cell as a table
// object of its own, and the dfns that set a cell, delete a row and insert one.
TEST_F(Databind, TablePaths) {
    harness_run({u"t←2 2⍴(2 2⍴1 2 3 4) 7 5 6", u"o←2015⌶'t'"});
    DataBindingMessage source = requests.back();
    uint32_t t = thread_current_tid();
    auto at = [&](int op, std::vector<int32_t> path, int32_t index) {
        static std::vector<int32_t> held;
        held = path;
        DataBindingMessage m = message(op, index);
        m.number = source.number;
        m.id = source.id;
        m.path = held.data();
        m.path_count = (int32_t)held.size();
        m.value = ref_of(db_value_ref);
        return m;
    };
    err_main_started = 1;
    DataBindingMessage m = at(DB_GET_AT_PATH, {0, 1}, -1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(converted_value, 7);
    EXPECT_EQ(m.answer_flag, 1);
    m = at(DB_GET_AT_PATH, {0, 0, 1, 1}, -1);
    databind_service((int32_t)t, &m);
    EXPECT_EQ(converted_value, 4);
    converted_value = -1;
    for (std::vector<int32_t> bad : {std::vector<int32_t>{2, 0}, {0, 2}, {-1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}}) {
        m = at(DB_GET_AT_PATH, bad, -1);
        databind_service((int32_t)t, &m);
        EXPECT_EQ(m.status, DBS_UNKNOWN) << bad.size();
    }
    EXPECT_EQ(converted_value, -1);
    size_t made = requests.size();
    m = at(DB_GET_AT_PATH, {0, 0}, -1);
    databind_service((int32_t)t, &m);
    ASSERT_EQ(requests.size(), made + 1);
    EXPECT_EQ(requests.back().kind, DS_TABLE);
    EXPECT_EQ(requests.back().number, 0);
    EXPECT_EQ(requests.back().count, 2);
    EXPECT_EQ(requests.back().parent, source.answer);
    EXPECT_EQ(m.answer, requests.back().answer);
    carried_value = 9;
    // A pending interrupt does not break into the dfn; it stays pending for the interpreter.
    intr_weak = 1;
    m = at(DB_SET_AT_PATH, {0, 0, 1, 1}, -1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(intr_weak, 1);
    intr_weak = 0;
    EXPECT_FALSE(thread_holds_interrupts(t));
    EXPECT_EQ(harness_shown({u"⊃t"}), "1 2\n3 9\n");
    m = at(DB_DELETE_ROW_AT_PATH, {0, 0}, 0);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(harness_shown({u"⊃t"}), "3 9\n");
    carried_value = 8;
    m = at(DB_INSERT_ROW_AT_PATH, {}, 1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(harness_shown({u"⍴t", u"t[2;]"}), "3 2\n8 8\n");  // the new row, 1 from 0
    err_main_started = 0;
    EXPECT_TRUE(notices.empty());
    // binding_of: a bound matrix stands for the space its variable lives in.
    const ServiceObject *interp = xthread_service_block()->objects[SB_INTERPRETER];
    typedef Word (*BindingOfFn)(const ServiceObject *, int32_t, int32_t);
    BindingOfFn binding_of = reinterpret_cast<BindingOfFn>(interp->table[SB_BINDING_OF]);
    EXPECT_EQ(binding_of(interp, source.number, source.id), ws_word(ns_current()));
    EXPECT_EQ(binding_of(interp, source.number, source.id + 1), 0);
}

// A list of namespaces: the fields are the column list's rows (checked); an item read
// becomes a record source of its own once.
TEST_F(Databind, ListsOfRecords) {
    harness_run({u"a←⎕NS ''", u"a.Name←'A'", u"a.Age←1", u"b←⎕NS ''", u"b.Name←'B'", u"b.Age←2", u"p←b a"});
    expect_error(u"(1 3⍴'Name' 0 0)(2015⌶)'p'", EN_LENGTH, 0);
    expect_error(u"('Name' 0)(2015⌶)'p'", EN_RANK, 0);
    expect_error(u"(1 2⍴5 0)(2015⌶)'p'", EN_DOMAIN, 0);
    expect_error(u"(1 2⍴(2 2⍴'ab') 0)(2015⌶)'p'", EN_RANK, 0);
    expect_error(u"(1 2⍴(256⍴'a') 0)(2015⌶)'p'", EN_LENGTH, 0);
    EXPECT_EQ(harness_shown({u"⍴2012⌶0"}), "0\n") << "a refused column list makes nothing";
    harness_run({u"(1 2⍴'Name' 0)(2015⌶)'p'"});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(field_names, (std::vector<std::u16string>{u"Name"}));
    EXPECT_EQ(harness_shown({u"2014⌶0", u"o←2015⌶'p'"}), "1\n");
    ASSERT_EQ(requests.size(), 2u);
    DataBindingMessage list = requests.back();
    EXPECT_EQ(list.kind, DS_LIST);
    EXPECT_EQ(field_names, (std::vector<std::u16string>{u"Age", u"Name"})) << "the first record's names";
    uint32_t t = thread_current_tid();
    DataBindingMessage m = message(DB_GET_ITEM, 1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().kind, DS_OBJECT);
    EXPECT_EQ(field_names, (std::vector<std::u16string>{u"Age", u"Name"}));
    EXPECT_EQ(requests.back().parent, list.answer);
    EXPECT_EQ(m.answer, requests.back().answer);
    m = message(DB_GET_ITEM, 1);
    m.number = list.number;
    m.id = list.id;
    databind_service((int32_t)t, &m);
    EXPECT_EQ(requests.size(), 3u) << "the record's object is made once";
    EXPECT_EQ(m.answer, requests.back().answer);
}

TEST_F(Databind, UnbindingAndTheGrowingTable) {
    harness_run({u"v←1 2 3", u"w←4 5", u"o←2015⌶'v'", u"p←2015⌶'w'"});
    EXPECT_EQ(harness_shown({u"2014⌶'v'", u"v", u"2012⌶0"}), "1\n1 2 3\n 4 5 \n");
    EXPECT_EQ(harness_shown({u"2014⌶0", u"⍴2012⌶0", u"w"}), "1\n0\n4 5\n");
    harness_run({u"⍎¨{'x',(⍕⍵),'←',(⍕⍵),' 0'}¨⍳21", u"os←2015⌶¨{'x',⍕⍵}¨⍳21"});
    ASSERT_TRUE(root_slot(RT_DATA_SOURCES));
    EXPECT_EQ(ws_array_count(ws_ptr(root_slot(RT_DATA_SOURCES))), 40);
    EXPECT_EQ(harness_shown({u"≢2012⌶0"}), "21\n");
    // Assigning to a bound variable keeps its binding.
    harness_run({u"x3←0"});
    EXPECT_EQ(harness_shown({u"≢2012⌶0"}), "21\n");
}

}  // namespace

namespace {

std::vector<int64_t> row_items;
uint64_t fake_row(const BridgeFn *, void *, Word *slot, uint64_t) {
    row_items.clear();
    Word *a = ws_ptr(*slot);
    for (Word i = 0; i < ws_array_count(a); i++) {
        Word item = ws_kind(a) == BK_NESTED ? ws_array_data(a)[i] : 0;
        row_items.push_back(item ? pk_item_as_int(ws_ptr(item), 0, -1) : pk_item_as_int(a, i, -1));
    }
    return ref_of(db_value_ref);
}
int fake_wrap(const BridgeFn *, void *, uint64_t, Word *, int) { return 1; }  // refused

// Matrix rows: removed by index, read as a .NET array through slot 70; a new record shaped like
// a record source; slot 93 refusing leaves no answer.
TEST_F(Databind, RowsRecordsAndWrapping) {
    db_fake_table[BRIDGE_DB_ARRAY] = bridge_fn(fake_row);
    db_fake_table[BRIDGE_DB_WRAP] = bridge_fn(fake_wrap);
    harness_run({u"t←3 2⍴⍳6", u"o←2015⌶'t'"});
    uint32_t t = thread_current_tid();
    DataBindingMessage m = message(DB_GET_ROW, 1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(m.answer_flag, 1);
    EXPECT_EQ(row_items, (std::vector<int64_t>{3, 4}));
    m = message(DB_GET_ROW, 3);
    databind_service((int32_t)t, &m);
    EXPECT_EQ(m.status, DBS_UNKNOWN);
    m = message(DB_REMOVE_ITEM, 1);
    EXPECT_EQ(databind_service((int32_t)t, &m), 1);
    EXPECT_EQ(harness_shown({u"t"}), "1 2\n5 6\n");
    m = message(DB_REMOVE_ITEM, 2);
    databind_service((int32_t)t, &m);
    EXPECT_EQ(harness_shown({u"⍴t"}), "2 2\n") << "beyond the rows: nothing removed";
    // A new record: a space beside the source's, its variables copied, bound to the object.
    harness_run({u"ns←⎕NS ''", u"ns.Name←'Ann' ⋄ ns.Age←40", u"r←2015⌶'ns'"});
    DataBindingMessage rec = requests.back();
    m = message(DB_NEW_ROW_SPACE, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(m.status, 0);
    EXPECT_NE(m.number, rec.number);
    EXPECT_LT(m.id, rec.id);
    EXPECT_EQ(harness_shown({u"≢2012⌶0", u"n←⊃⌽2012⌶0", u"n.(Name Age)", u"n≡ns"}), "3\n Ann  40\n0\n");
    const ServiceObject *interp = xthread_service_block()->objects[SB_INTERPRETER];
    typedef Word (*BindingOfFn)(const ServiceObject *, int32_t, int32_t);
    BindingOfFn binding_of = reinterpret_cast<BindingOfFn>(interp->table[SB_BINDING_OF]);
    EXPECT_TRUE(ns_space_of(binding_of(interp, m.number, m.id)));
    // Slot 93 refusing: no answer, no error.
    m = {};
    m.size = sizeof m;
    m.op = DB_WRAP_OBJECT;
    m.handle = ref_of(db_value_ref);
    std::u16string name = u"obj";
    std::copy(name.begin(), name.end(), m.name);
    EXPECT_EQ(databind_service((int32_t)t, &m), 0);
    EXPECT_EQ(m.answer, 0u);
    EXPECT_EQ(m.status, 0);
}

// Unbinding a namespace unbinds the spaces within it; a change notice waits on the pending list
// until the assignment is over.
TEST_F(Databind, NestedSpacesAndQueuedNotices) {
    harness_run({u"ns←⎕NS ''", u"ns.A←1", u"ns.(kid←⎕NS '')", u"ns.kid.B←2", u"o←2015⌶'ns'", u"k←2015⌶'ns.kid'"});
    EXPECT_EQ(harness_shown({u"≢2012⌶0", u"2014⌶'ns'", u"≢2012⌶0"}), "2\n1\n0\n");
    harness_run({u"v←1 2 3", u"o←2015⌶'v'"});
    notices.clear();
    harness_run({u"f←{v,←⍵ ⋄ ≢v}"});
    EXPECT_EQ(harness_shown({u"f 4 5"}), "5\n");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].indices, (std::vector<int32_t>{4, 5}));
    EXPECT_FALSE(root_slot(RT_PENDING_TRIGGERS)) << "drained";
    // The record itself: class 5, subtype 0xC4, nine words; the next line's drain sends it.
    Word *symbol = sym_lookup(u"v", 1, ET_CHAR16, sym_probe, 0);
    ASSERT_TRUE(symbol);
    Word *ix = ws_alloc_array(ET_INT32, 1, 1);
    ix[3] = 1;
    *reinterpret_cast<int32_t *>(ws_array_data(ix)) = 2;
    pending_queue_databind(symbol, ws_word(ix), 0, ws_ptr(symbol[SYM_VALUE])[DSR_OBJECT]);
    Word head = root_slot(RT_PENDING_TRIGGERS);
    ASSERT_TRUE(head);
    EXPECT_EQ(ws_ptr(head)[2] & 0xFFFF, 0x5C45);
    EXPECT_EQ(ws_block_words(ws_ptr(head)), PNW_WORDS);
    EXPECT_TRUE(trig_pending_sound());
    EXPECT_EQ(notices.size(), 1u);
    harness_run({u"0"});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].indices, (std::vector<int32_t>{2}));
    EXPECT_EQ(notices[1].count, 5);
}

// Sources made, bound again, assigned and unbound while the heap moves at every allocation: the
// space's handle is looked up with a frame pushed, which moves the name and its space.
TEST_F(Databind, SourcesAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"ns←⎕NS ''", u"ns.Name←'Ann' ⋄ ns.Age←40", u"o←2015⌶'ns'", u"o2←2015⌶'ns'",
                                        u"v←1 2 3", u"ov←2015⌶'v'", u"v[2]←5", u"v,←7", u"v", u"2014⌶'ns'",
                                        u"o3←2015⌶'ns'", u"≢2012⌶0", u"2014⌶0", u"≢2012⌶0"}, &moves);
    for (const HarnessError &e : r.errors) ADD_FAILURE() << "input " << e.input << ": error " << e.number << " " << e.source << "[" << e.line << "]";
    EXPECT_EQ(r.output, "1 5 3 7\n1\n2\n1\n0\n");
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_GT(moves, 20u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The positions of an indexed assignment to a bound variable, reported while the heap moves at
// every allocation: the queued notice's list of positions is squeezed by a compaction while it
// waits, and was read as 4-byte integers ({1026, 0} for 2 4).
TEST_F(Databind, IndexedAssignmentNoticesAcrossAMovingHeap) {
    harness_run({u"v←1 2 3 4 5", u"o←2015⌶'v'"});
    uint64_t moves = 0;
    HarnessRun r = harness_run_shifted({u"v[2 4]←7 8", u"v[,5]←9"}, &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(moves, 0u);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].indices, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(notices[1].indices, (std::vector<int32_t>{5}));
    EXPECT_EQ(harness_shown({u"v"}), "1 7 3 8 9\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Messages from .NET served while the heap moves at every allocation: reading, adding,
// finding, removing and setting items of a bound list.
TEST_F(Databind, MessagesAcrossAMovingHeap) {
    harness_run({u"v←1 2 3", u"o←2015⌶'v'"});
    int32_t t = (int32_t)thread_current_tid();
    DataBindingMessage m = message(DB_GET_ITEM, 1);
    int32_t answer = -1;
    EXPECT_EQ(harness_call_shifted([&] { answer = databind_service(t, &m); }), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(converted_value, 2);
    EXPECT_EQ(ws_check_guarded(), 0);
    carried_value = 9;
    m = message(DB_ADD_ITEM, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(harness_call_shifted([&] { answer = databind_service(t, &m); }), 0);
    EXPECT_EQ(answer, 3);
    m = message(DB_INDEX_OF, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(harness_call_shifted([&] { answer = databind_service(t, &m); }), 0);
    EXPECT_EQ(answer, 3);
    carried_value = 77;
    m = message(DB_SET_ITEM, 1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(harness_call_shifted([&] { answer = databind_service(t, &m); }), 0);
    carried_value = 1;
    m = message(DB_REMOVE_ITEM, -1);
    m.value = ref_of(db_value_ref);
    EXPECT_EQ(harness_call_shifted([&] { answer = databind_service(t, &m); }), 0);
    EXPECT_EQ(harness_shown({u"v"}), "77 3 9\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
