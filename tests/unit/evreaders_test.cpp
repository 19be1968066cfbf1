// The readers of the current message, print ranges, cell indices, and a method called as a
// function of its object against the same method run as ⎕NQ's mode 2 does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "dotnet/databind.h"
#include "dotnet/guiprops.h"
#include "dotnet/members.h"
#include "err.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evreaders.h"
#include "gui/events/nq.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "names/extvalue.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "testheap.h"

namespace {

struct EvReaders : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        slot_release(&qdq_method_result);
        guitest_current_event_end();
        guitest_end();
    }
    // The current record with the message ('' event items…) as ⎕NQ makes it.
    static void message(int event, std::vector<Word> items) { guitest_current_message(event, items); }
    static Word num(int32_t v) { return ws_word(pk_int_scalar(v)); }
    static Word text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
    static Word list(std::vector<Word> items) {
        Word *v = ws_alloc_array(ET_POINTER, 1, items.size());
        for (size_t i = 0; i < items.size(); i++) ws_array_data(v)[i] = items[i];
        return ws_word(v);
    }
};

TEST_F(EvReaders, ItemsOfTheCurrentMessage) {
    message(146, {num(7)});
    EXPECT_EQ(qdq_msg_count(), 3u);
    EXPECT_EQ(qdq_msg_int(2, 0, 1), 7);
    EXPECT_EQ(qdq_msg_int(5, 42, 0), 42) << "beyond the message: the default";
    EXPECT_EQ(qdq_msg_text(5, 1), nullptr);
    AplErr e = apl_catch([] { qdq_msg_text(2, 1); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 87);
    message(146, {text(u"abc"), list({num(3), num(4)})});
    EXPECT_EQ(std::u16string(qdq_msg_text(2, 1)), u"abc");
    int32_t a = 0, b = 0;
    EXPECT_EQ(qdq_msg_int_pair(3, &a, &b), 0) << "a nested pair is no integer vector";
    Word held = 0;
    qdq_msg_item(9, &held);
    EXPECT_EQ(held, 0u) << "the slot is left alone past the end";
}

TEST_F(EvReaders, IntSingletonAndCellIndices) {
    Held matrix(ws_alloc_array(ET_INT32, 2, 1));
    EXPECT_EQ(apl_catch([&] { qdq_int_singleton(matrix.root.value); }).number, (uint32_t)EN_RANK);
    Held chars(pk_vector_from_wstr(u"a"));
    EXPECT_EQ(apl_catch([&] { qdq_int_singleton(chars.root.value); }).number, (uint32_t)EN_DOMAIN);
    Held two(ws_alloc_array(ET_INT32, 1, 2));
    EXPECT_EQ(apl_catch([&] { qdq_int_singleton(two.root.value); }).number, (uint32_t)EN_LENGTH);
    Held one(pk_new_int_scalar(5));
    EXPECT_EQ(qdq_int_singleton(one.root.value), 5);

    struct Case { int64_t index, count, event, answer; };
    for (const Case &c : {Case{-1, 3, 1, -1}, Case{-2, 3, 221, -2}, Case{-2, 3, 224, -2}, Case{1, 3, 1, 0},
                          Case{3, 3, 1, 2}})
        EXPECT_EQ(qdq_cell_index_check(c.index, c.count, c.event), c.answer) << c.index << " " << c.event;
    for (const Case &c : {Case{-2, 3, 1, 0}, Case{4, 3, 1, 0}, Case{0, 3, 1, 0}, Case{-3, 3, 221, 0}})
        EXPECT_EQ(apl_catch([&] { qdq_cell_index_check(c.index, c.count, c.event); }).number, (uint32_t)EN_DOMAIN)
            << c.index << " " << c.event;
}

TEST_F(EvReaders, PrintRanges) {
    int32_t from = 0, to = 0, maximum = 0;
    Word object = 0;
    message(1, {list({text(u"Pages"), num(5), num(3)})});
    EXPECT_EQ(apl_catch([&] { qdq_msg_print_range(GUI_ROOT, 2, &from, &to, &maximum, &object); }).number,
              (uint32_t)EN_DOMAIN);
    message(1, {text(u"selection")});
    EXPECT_EQ(qdq_msg_print_range(GUI_ROOT, 2, &from, &to, &maximum, &object), PR_SELECTION);
    EXPECT_EQ(qdq_msg_print_range(GUI_ROOT, 3, &from, &to, &maximum, &object), PR_PAGES) << "absent";
    Held all(ws_ptr(print_range_value(0, 0, 1, 2, 3)));
    EXPECT_EQ(testheap_text(ws_ptr(all.root.value)), U"All");
    Held pages(ws_ptr(print_range_value(0, 1, 2, 4, 9)));
    ASSERT_EQ(ws_array_count(ws_ptr(pages.root.value)), 4u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(pages.root.value))[3]), 0, 0), 9);
}

TEST_F(EvReaders, MethodAsFunctionAnswersAsNqMode2) {
    Word form = guitest_named(GC_FORM, GUI_ROOT, u"F");
    message(146, {text(u"Some text")});
    qdq_default_action(form, 146, 1, 1);
    Held expected(ws_ptr(qdq_method_result));
    qdq_method_result = 0;
    guitest_current_event_end();

    interp_flags[IFB_RESULT_WANTED] = 1;
    pi_reg_set(REG_RARG, text(u"Some text"));
    nq_call_method(form, 146, nullptr);
    ASSERT_TRUE(ws_is_block(Rslt()));
    Held answer(ws_ptr(reg_take(REG_RSLT)));
    slot_release(&Rarg());
    EXPECT_EQ(ws_array_count(ws_ptr(answer.root.value)), 2u);
    for (Word i = 0; i < 2; i++)
        EXPECT_EQ(pk_item_as_double(ws_ptr(answer.root.value), (int64_t)i, -1),
                  pk_item_as_double(ws_ptr(expected.root.value), (int64_t)i, -2));
    EXPECT_EQ(qdq_event_frame(), nullptr) << "the ⎕NQ frame is gone";
}

// Wait called as a function of a Timer waits as ⎕DQ on it does: one tick of the virtual clock,
// the event bound to 1 as the answer, and no frame left behind.
TEST_F(EvReaders, WaitAsAFunctionAnswersAsDqDoes) {
    harness_run({u"'T'⎕WC'Timer' ('Interval' 50) ('Event' 'Timer' 1)"});
    Word timer = gui_index_of_name(u"T", 1);
    ASSERT_NE(timer, 0u);
    uint64_t before = qw_now_ms();
    interp_flags[IFB_RESULT_WANTED] = 1;
    nq_call_method(timer, 147, nullptr);
    ASSERT_TRUE(ws_is_block(Rslt()));
    Held answer(ws_ptr(reg_take(REG_RSLT)));
    EXPECT_EQ(qw_now_ms() - before, 50u);
    EXPECT_EQ(qdq_event_frame(), nullptr);
    Word *a = ws_ptr(answer.root.value);
    ASSERT_EQ(ws_array_count(a), 2u);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(a)[1])), U"Timer");
    HarnessRun run = harness_run({u"r←⎕DQ'T'", u"⍴r", u"2⊃r"});
    EXPECT_EQ(run.output, "2\nTimer\n") << "⎕DQ answers the same";
}

}  // namespace

// ---- A KeyPress callback's result and the key ----

namespace {

std::vector<uint32_t> evr_keys;
QwWndProc evr_old_proc;
int64_t evr_key_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == 2144 || msg == 2148) evr_keys.push_back(msg);
    return qw_call_window_proc(evr_old_proc, h, msg, wp, lp);
}

struct KeyPressCallback : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

// The key reaches the window (its deferred key-down and character) unless the callback's
// result suppresses it; a ⍎ binding lets it through before the expression runs.
TEST_F(KeyPressCallback, ResultDecidesWhetherTheKeyGoesThrough) {
    harness_run({u"'F'⎕WC'Form' ('Event' 'KeyPress' 'kp')"});
    QwHwnd h = (QwHwnd)gui_object_hwnd(gui_index_of_name(u"F", 1));
    ASSERT_TRUE(h);
    evr_old_proc = (QwWndProc)qw_set_window_long(h, GWL_WNDPROC, (int64_t)evr_key_proc);
    struct Case { const char16_t *callback; bool through; };
    for (const Case &c : {Case{u"kp←{0}", false}, Case{u"kp←{1}", true}, Case{u"kp←{⍬}", false},
                          Case{u"kp←{⍵}", true}, Case{u"kp←{''}", false}, Case{u"kp←{_←⍵}", true}}) {
        evr_keys.clear();
        HarnessRun run = harness_run({c.callback, u"r←1⎕NQ'F' 'KeyPress' 'a'"});
        EXPECT_TRUE(run.errors.empty()) << std::string(c.callback, c.callback + 1);
        EXPECT_EQ(!evr_keys.empty(), c.through) << (int)(c.callback[4]);
    }
    evr_keys.clear();
    HarnessRun run = harness_run({u"'F'⎕WS'Event' 'KeyPress' '⍎keys←≢⎕←''seen'''", u"r←⎕NQ'F' 'KeyPress' 'b'",
                                  u"r←⎕DQ'F'"});
    EXPECT_FALSE(evr_keys.empty());
    EXPECT_NE(run.output.find("seen"), std::string::npos);
    qw_set_window_long(h, GWL_WNDPROC, (int64_t)evr_old_proc);
}

}  // namespace

namespace {

struct SelectEvent : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

// A chosen object raises Select by its binding; unbound, the Form takes the focus itself.
TEST_F(SelectEvent, BoundSelectIsQueuedUnboundFormTakesTheFocus) {
    harness_run({u"'F'⎕WC'Form' ('Event' 'Select' 1)", u"'G'⎕WC'Form'"});
    Word f = gui_index_of_name(u"F", 1), g = gui_index_of_name(u"G", 1);
    qdq_select_event(0, f);
    Word *record = qdq_next_event(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[GER_EVENT], 30u);
    EXPECT_EQ(record[GER_INDEX], f);
    Word held = ws_word(record);
    slot_release(&held);
    qdq_select_event(0, g);
    EXPECT_EQ(qdq_next_event(0), nullptr);
    EXPECT_EQ(qw_get_focus(), (QwHwnd)gui_object_hwnd(g));
}

// A Select bound to a development command runs it through the command handler (from ⎕NQ with
// the enclosing Form's window) and queues nothing; an error the handler raises is signalled
// again.
struct IdeCall {
    uint64_t window;
    int32_t command;
    int session;
};
std::vector<IdeCall> ide_calls;
TEST_F(SelectEvent, BoundCommandRunsThroughTheCommandHandler) {
    HarnessRun run = harness_run({u"'F'⎕WC'Form'", u"'F.B'⎕WC'Button' ('Event' 'Select' '[Copy]')"});
    EXPECT_EQ(run.output, "");
    ide_calls.clear();
    gui_ide_command = [](uint64_t window, int32_t command, int session) {
        ide_calls.push_back({window, command, session});
        return 1;
    };
    HarnessRun nq = harness_run({u"r←1⎕NQ'F.B' 'Select'"});
    EXPECT_EQ(nq.output, "");
    ASSERT_EQ(ide_calls.size(), 1u);
    EXPECT_EQ(ide_calls[0].window, gui_object_hwnd(gui_index_of_name(u"F", 1))) << "the enclosing Form's";
    EXPECT_EQ(ide_calls[0].command, 16408) << "[Copy]";
    EXPECT_EQ(ide_calls[0].session, 0) << "a Form encloses it";
    // Chosen in its window: the command runs and nothing is queued.
    qdq_select_event(7, gui_index_of_name(u"F.B", 3));
    ASSERT_EQ(ide_calls.size(), 2u);
    EXPECT_EQ(ide_calls[1].window, 7u);
    EXPECT_EQ(qdq_next_event(0), nullptr);
    gui_ide_command = [](uint64_t, int32_t, int) -> int { err_raise(EN_DOMAIN, 0, 0, "test", 1); };
    HarnessError e = harness_error(u"1⎕NQ'F.B' 'Select'");
    gui_ide_command = nullptr;
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
}

}  // namespace

// ---- Names of a GUI object's space bound to its members ----

namespace {

struct ObjectMembers : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        harness_run({u"'F'⎕WC'Form' ('Caption' 'Hello')", u"F.Caption", u"F.onClose←'cb'",
                     u"x←F.GetTextSize 'a'"});
    }
    void TearDown() override { guitest_end(); }
    // The entry of a name in a space's table, or null.
    static Word *entry(Word space, const std::u16string &name) {
        Word *s = ns_space_of(space);
        if (!s || !ws_is_block(s[NS_TABLE])) return nullptr;
        Word *root = ws_ptr(s[NS_TABLE]);
        for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e))
            if (sym_name_u16(e) == name) return e;
        return nullptr;
    }
    static std::u16string kind(Word space, const std::u16string &name) {
        Word *e = entry(space, name);
        return e ? member_kind_text(e) : u"(none)";
    }
};

TEST_F(ObjectMembers, KindTextsTellTheMember) {
    Word f = harness_value(u"F");
    EXPECT_EQ(kind(f, u"Caption"), u"Internal Property");
    EXPECT_EQ(kind(f, u"GetTextSize"), u"Internal Method");
    EXPECT_EQ(kind(f, u"onClose"), u"Event Handler");
    EXPECT_EQ(std::u16string(name_class_text(entry(f, u"Caption"))), u"Internal Property");
    // The object's own name: its class and short description (the caption).
    EXPECT_EQ(kind(root_slot(RT_ROOT_SPACE), u"F"), u"Form: Hello");
    harness_run({u"N←⎕NS''", u"v←1"});
    EXPECT_EQ(kind(root_slot(RT_ROOT_SPACE), u"N"), u"Namespace");
    EXPECT_EQ(kind(root_slot(RT_ROOT_SPACE), u"v"), u"");
}

// Without the interpreter's flag an event's own name binds as its handler; with it, as a
// method raising the event. A name no rule knows stays undefined.
TEST_F(ObjectMembers, AnEventNameIsTheHandlerWithoutTheFlag) {
    harness_run({u"⎕CS F"});
    const struct {
        const char16_t *name;
        int flags, answer;
        const char16_t *kind;
    } cases[] = {
        {u"Configure", 0, NC_PROPERTY, u"Event Handler"},
        {u"Close", SBE_EVENT_NAMES, NC_FUNCTION, u"Internal Method"},
        {u"onExpose", 0, 0, u""},
        {u"onExpose", SBE_EVENT_NAMES, NC_PROPERTY, u"Event Handler"},
        {u"Resize", SBE_EVENT_NAMES, 0, u""},
        {u"Nosuch", SBE_EVENT_NAMES, 0, u""},
    };
    for (const auto &c : cases) {
        std::u16string name = c.name;
        Word *e = sym_lookup(name.data(), name.size(), ET_CHAR16, sym_insert, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(sym_bind_external(0, &e, c.flags), c.answer) << name.size();
        EXPECT_EQ(std::u16string(member_kind_text(e)), c.kind) << name.size();
        name_expunge(e);
    }
    harness_run({u"⎕CS #"});
}

// A member of an object that has gone is VALUE ERROR with the line of what was asked.
TEST_F(ObjectMembers, AGoneObjectsMembersNameTheirLines) {
    harness_run({u"s←F", u"⎕EX'F'"});
    const struct {
        const char16_t *line;
        int error_line;
    } cases[] = {
        {u"s.Caption", 259}, {u"s.Caption←'x'", 441}, {u"s.GetTextSize 'a'", 580},
        {u"s.onClose", 412}, {u"s.onClose←'y'", 284},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(harness_shown({c.line}), "error 6\n") << std::u16string(c.line).size();
        EXPECT_STREQ(err_last_record().source, "guiprops.c");
        EXPECT_EQ(err_last_record().line, c.error_line);
    }
}

// Dropping the bindings erases the members bound; the space's own names and the class layer's
// members (a class property here) stay.
TEST_F(ObjectMembers, DroppingTheBindingsKeepsOtherNames) {
    harness_run({u"F.v←1", u"F.p←0"});
    Word f = harness_value(u"F");
    Word *p = entry(f, u"p");
    ASSERT_NE(p, nullptr);
    Word *prop = indirect_alloc(13, 12);  // the words a class property's value has, empty
    Word old = p[SYM_VALUE];
    p[SYM_VALUE] = ws_word(prop);
    sym_set_class(p, NC_PROPERTY);
    slot_release(&old);
    harness_run({u"⎕CS F"});
    drop_external_bindings();
    harness_run({u"⎕CS #"});
    for (const char16_t *name : {u"Caption", u"GetTextSize", u"onClose"}) {
        Word *e = entry(f, name);
        EXPECT_TRUE(!e || sym_class(e) == NC_UNDEFINED) << (char)name[0];
    }
    ASSERT_NE(entry(f, u"v"), nullptr);
    EXPECT_EQ(sym_class(entry(f, u"v")), NC_VARIABLE);
    ASSERT_NE(entry(f, u"p"), nullptr);
    EXPECT_EQ(sym_class(entry(f, u"p")), NC_PROPERTY);
    // Used again, a member binds afresh.
    EXPECT_EQ(harness_run({u"F.Caption"}).output, "Hello\n");
    harness_run({u"⎕EX'F.p'"});
}

TEST_F(ObjectMembers, ObjectNumbersOfSpaces) {
    EXPECT_EQ(ns_object_number(0), (Word)GUI_ROOT);
    harness_run({u"N←⎕NS''"});
    EXPECT_EQ(ns_object_number(harness_value(u"N")), 0u);
    Word form = gui_index_of_name(u"F", 1);
    EXPECT_EQ(ns_object_number(harness_value(u"F")), form);
    // A data-bound variable's record is followed to the namespace it holds; another indirect
    // value stands for the Root.
    Held record(indirect_alloc(DSR_WORDS, DATABIND_SUBTYPE));
    ws_ptr(record.root.value)[3] = ws_counted(harness_value(u"F"));
    EXPECT_EQ(ns_object_number(record.root.value), form);
    // The record goes as a plain indirect value (no data source stands behind it).
    Word *r = ws_ptr(record.root.value);
    r[2] = (r[2] & ~(Word)0xFFF0) | (Word)GUI_MEMBER_PROP_SUBTYPE << 4;
    EXPECT_EQ(ns_object_number(record.root.value), (Word)GUI_ROOT);
    slot_release(&r[3]);
}

TEST(MemberDescriptions, PartsAndSeparatorsOnlyWhenPresent) {
    const struct {
        const char16_t *type, *name, *iface;
        size_t size;
        const char16_t *text;
    } cases[] = {
        {u"VT_I4", u"Count", u"ICalc", 64, u"VT_I4:Count|ICalc"},
        {u"", u"Count", u"ICalc", 64, u"Count|ICalc"},
        {u"VT_I4", u"", u"", 64, u"VT_I4"},
        {nullptr, nullptr, u"ICalc", 64, u"ICalc"},
        {u"VT_I4", u"Count", nullptr, 64, u"VT_I4:Count"},
        {u"VT_I4", u"Count", u"ICalc", 8, u"VT_I4:C"},
        {u"", u"", u"", 4, u""},
    };
    for (const auto &c : cases) {
        char16_t buffer[64];
        size_t n = member_description_write(c.type, c.name, c.iface, buffer, c.size);
        EXPECT_EQ(std::u16string(buffer), c.text);
        EXPECT_EQ(n, std::u16string(c.text).size());
    }
}

}  // namespace
