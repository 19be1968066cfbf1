// The life of GUI objects: staging, making and realising, event bindings and queues,
// destroying, closing, re-creating and releasing, on qwin's windows in a clear workspace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gui/events/deferred.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/external/activex.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/actions.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

namespace {

std::vector<uint64_t> guilife_destroyed;  // windows in the order their objects' destroyers ran
void guilife_destroy(uint64_t w) {
    guilife_destroyed.push_back(w);
    qw_destroy_window((QwHwnd)w);
}
int guilife_raises;
void guilife_raise(Word) {
    if (guilife_raises) err_raise(EN_DOMAIN, 0, 0, "test", 0);
}
std::vector<Word> guilife_notified;
void guilife_notify(Word index) { guilife_notified.push_back(index); }
int guilife_action_id(const char32_t *s, size_t n) {
    return std::u32string(s, n) == U"[Op]" ? 7 : 0;
}

struct GuiLife : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        gui_window_hooks.destroy = guilife_destroy;
        gui_high_accessibility = -1;
    }
    void TearDown() override {
        guitest_end();
        activex_hooks = ActiveXHooks{};
        guilife_destroyed.clear();
        guilife_notified.clear();
        gui_failing_class = -1;
        gui_failing_mode = 0;
        guilife_raises = 0;
        gui_create_event_hook = nullptr;
        gui_session_action_id = session_action_id_chars;
    }

    static void stage(int cls, Word parent, const char16_t *name = nullptr) {
        gui_props_reset_defaults(cls, GuiClassTable[cls].kind);
        gui_staging.parent = parent;
        if (name) std::u16string(name).copy(gui_staging.name, 255);
    }
    static void stage_text(const std::u16string &t) {
        slot_release(gui_stage_slot(GS_TEXT));  // the vector is made first: v must not move
        Word v = ws_word(pk_vector_from_wstr(t.c_str()));
        *gui_stage_slot(GS_TEXT) = v;
    }
    // Made and realised in the parent's space (the Root: the root space).
    // Stages and makes an object; with all_bound, every event of it is bound to action 1.
    static Word create(int cls, Word parent, const char16_t *name = nullptr, bool all_bound = false) {
        stage(cls, parent, name);
        if (all_bound) evt_bind_event(0, 1, 0, 0, 0);
        ns_push_frame();
        if (parent > 1) gui_enter_object_space(parent);
        Word index = gui_create_object(1);
        ns_pop_frame();
        return index;
    }
    static Word *table_item(int i) { return &ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[i]; }
    static uint64_t hwnd(Word index) { return gui_object_hwnd(index); }
    static std::u16string window_text(Word index) {
        char16_t buf[600] = {};
        qw_get_window_text((QwHwnd)hwnd(index), buf, 600);
        return buf;
    }
    static bool name_is_space(const char16_t *name) {
        Word *e = sym_lookup(name, std::u16string(name).size(), ET_CHAR16, sym_probe, 0);
        return e && sym_class(e) == NC_NAMESPACE;
    }
    static Word chars(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
    static void set_event(Word index, int64_t event, Word value) {
        LocalRoot hold;
        roots_link(&hold, value);
        gui_event_set(index, event, hold.value);
        roots_unlink(&hold);
        slot_release(&hold.value);
    }
    static std::vector<int64_t> bound_events(Word index) {
        std::vector<int64_t> out;
        for (Word e = gui_object_block(index)[GOB_BINDINGS]; ws_is_block(e); e = ws_ptr(e)[GEB_NEXT])
            out.push_back((int64_t)ws_ptr(e)[GEB_EVENT]);
        return out;
    }
    // Errors come back to guards only once the main loop has started.
    static uint32_t guarded(void (*f)()) {
        int saved = err_main_started;
        err_main_started = 1;
        uint32_t en = err_guarded(f);
        err_main_started = saved;
        return en;
    }
};

// ---- Staging and making ----

TEST_F(GuiLife, DefaultsOfTheStagingRecord) {
    gui_props_reset_defaults(GC_BUTTON, GK_WINDOW);
    EXPECT_EQ(gui_staging.flags & (GF_VISIBLE | GF_ACTIVE), GF_VISIBLE | GF_ACTIVE);
    EXPECT_EQ(gui_staging.inherited, 2);
    EXPECT_EQ(gui_staging.index_position, 2147483647);
    EXPECT_EQ(gui_staging.interval, 1000);
    EXPECT_EQ(gui_staging.posn[0], 32765);
    EXPECT_EQ(gui_staging.size[1], 32765);
    EXPECT_EQ(gui_staging.vscroll, -99);
}

TEST_F(GuiLife, NewObjectTakesTheStagedArraysAndBindings) {
    stage(GC_FORM, GUI_ROOT, u"f");
    gui_staging.style = 3;
    stage_text(u"Hello");
    evt_bind_event(31, 1, 0, 0, 0);
    Word text = *gui_stage_slot(GS_TEXT);
    Word index = gui_new_object();
    uint8_t *r = gui_object_get(index);
    EXPECT_EQ(r[GREC_KIND], GK_WINDOW);
    EXPECT_EQ(r[GREC_CLASS], GC_FORM);
    EXPECT_EQ(r[GREC_STYLE], 3);
    EXPECT_EQ(gui_rec_index(r), (int32_t)index);
    EXPECT_EQ(gui_held_value(index, GS_TEXT), text);
    EXPECT_FALSE(ws_is_block(*gui_staged_values()));  // every staging slot is empty
    EXPECT_EQ(*table_item(GUI_TABLE_STAGED), 0);
    EXPECT_EQ(bound_events(index), std::vector<int64_t>{31});
    EXPECT_EQ(gui_object_thread(index), 0);
    Word *b = gui_object_block(index), *root = gui_object_block(GUI_ROOT);
    EXPECT_EQ(ws_ptr(b[GOB_PARENT]), root);
    EXPECT_EQ(gui_last_child(GUI_ROOT), index);
    EXPECT_TRUE(name_is_space(u"f"));
}

TEST_F(GuiLife, ButtonsDrawnByTheProgram) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word grid = create(GC_GRID, form);
    Word bar = create(GC_TOOLBAR, form);
    struct Case { Word parent; int style; uint32_t fcol; bool picture; bool drawn; } cases[] = {
        {form, 0, 0, false, false}, {form, 0, 0x01000000, false, true}, {form, 1, 0x01000000, false, false},
        {form, 1, 0, true, true},   {grid, 1, 0, false, true},          {bar, 1, 0, false, true},
    };
    for (const Case &c : cases) {
        stage(GC_BUTTON, c.parent);
        gui_staging.style = (uint8_t)c.style;
        gui_staging.fcol = c.fcol;
        if (c.picture) {
            gui_stage_slot(GS_PICTURE);
            Word one = ws_word(pk_int_scalar(1));
            *gui_stage_slot(GS_PICTURE) = one;
        }
        gui_staging.flags |= GF_OWNER_DRAWN;  // lost unless a rule gives it
        Word b = gui_new_object();
        EXPECT_EQ((gui_rec_flags(gui_object_get(b)) & GF_OWNER_DRAWN) != 0, c.drawn) << c.style;
        EXPECT_EQ((gui_rec_flags(gui_object_get(b)) & GF_VISIBLE) != 0, c.parent != grid);
        gui_destroy_object(b);
    }
}

TEST_F(GuiLife, TextsPushedAfterCreation) {
    Word form = create(GC_FORM, GUI_ROOT);
    stage(GC_BUTTON, form);
    stage_text(std::u16string(255, u'a'));
    Word b = gui_new_object();
    EXPECT_TRUE(gui_text_set_at_creation(b, GC_BUTTON));
    stage(GC_BUTTON, form);
    stage_text(std::u16string(256, u'b'));
    Word c = gui_new_object();
    EXPECT_FALSE(gui_text_set_at_creation(c, GC_BUTTON));
    EXPECT_EQ(gui_realize_object(c, 1, 1), c);
    EXPECT_EQ(window_text(c), std::u16string(256, u'b'));
    stage(5, form);  // Label
    stage_text(u"x");
    Word label = gui_new_object();
    gui_high_accessibility = 0;
    EXPECT_FALSE(gui_text_set_at_creation(label, 5));
    gui_high_accessibility = 1;
    EXPECT_TRUE(gui_text_set_at_creation(label, 5));
    EXPECT_FALSE(gui_text_set_at_creation(label, GC_COMBO));
}

TEST_F(GuiLife, SpinnersGetAThumbOf100) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word s = create(GC_SPINNER, form);
    EXPECT_EQ(pk_item_as_int(ws_ptr(gui_held_value(s, GS_RANGE)), 2, 0), 100);
    stage(52, form);  // UpDown with a Thumb
    gui_stage_slot(GS_RANGE);
    Word *range = ws_alloc_array(ET_INT32, 1, 3);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(range));
    d[0] = 1, d[1] = 10, d[2] = 7;
    *gui_stage_slot(GS_RANGE) = ws_word(range);
    ns_push_frame();
    Word u = gui_create_object(1);
    ns_pop_frame();
    EXPECT_EQ(pk_item_as_int(ws_ptr(gui_held_value(u, GS_RANGE)), 2, 0), 7);
}

TEST_F(GuiLife, TrialCreationLeavesEverythingAsItWas) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    stage(GC_BUTTON, form, u"b");
    stage_text(u"trial");
    evt_bind_event(31, 1, 0, 0, 0);
    Word values = *gui_staged_values(), text = *gui_stage_slot(GS_TEXT);
    Word values_count = ws_ptr(values)[1], text_count = ws_ptr(text)[1];
    Word staged = *table_item(GUI_TABLE_STAGED), staged_count = ws_ptr(staged)[1];
    Word length = gui_object_vector_length();
    size_t windows = qw_window_count();
    EXPECT_GT(gui_trial_create(0, 1), 0);
    EXPECT_EQ(*gui_staged_values(), values);
    EXPECT_EQ(ws_ptr(values)[1], values_count);
    EXPECT_EQ(*gui_stage_slot(GS_TEXT), text);
    EXPECT_EQ(ws_ptr(text)[1], text_count);
    EXPECT_EQ(*table_item(GUI_TABLE_STAGED), staged);
    EXPECT_EQ(ws_ptr(staged)[1], staged_count);
    EXPECT_EQ(gui_object_vector_length(), length);
    EXPECT_EQ(gui_first_child(form), 0);
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_FALSE(name_is_space(u"b"));
    slot_release(table_item(GUI_TABLE_STAGED));
    ws_check(2);
}

TEST_F(GuiLife, AFailingCreatorLeavesNoObject) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    gui_failing_class = GC_BUTTON;
    gui_failing_mode = 1;
    stage(GC_BUTTON, form);
    evt_bind_event(0, 1, 0, 0, 0);
    Word b = gui_new_object();
    EXPECT_EQ(gui_realize_object(b, 1, 1), 0);
    EXPECT_EQ(*table_item(GUI_TABLE_EVENTS), 0);  // no Create fired
    gui_destroy_object(b);
    ns_push_frame();
    gui_enter_object_space(form);
    EXPECT_EQ(create(GC_BUTTON, form, u"b"), 0);
    EXPECT_FALSE(name_is_space(u"b"));
    ns_pop_frame();
    EXPECT_EQ(gui_first_child(form), 0);
    EXPECT_EQ(gui_building_index, 0);
}

TEST_F(GuiLife, AnErrorInCreateDeletesTheHalfMadeObject) {
    Word form = create(GC_FORM, GUI_ROOT);
    gui_create_event_hook = guilife_raise;
    guilife_raises = 1;
    static Word parent;
    parent = form;
    uint32_t en = guarded([] { create(GC_BUTTON, parent, u"b"); });
    EXPECT_EQ(en, EN_DOMAIN);
    EXPECT_FALSE(name_is_space(u"b"));
    EXPECT_EQ(gui_first_child(form), 0);
    EXPECT_EQ(gui_building_index, 0);
    // A refused text push: LIMIT ERROR, and the object goes.
    gui_create_event_hook = nullptr;
    gui_failing_class = GC_BUTTON;
    gui_failing_mode = 2;
    en = guarded([] {
        stage(GC_BUTTON, parent, u"c");
        stage_text(std::u16string(300, u'x'));
        gui_create_object(1);
    });
    EXPECT_EQ(en, EN_LIMIT);
    EXPECT_STREQ(err_last_record().source, "objects");
    EXPECT_FALSE(name_is_space(u"c"));
    EXPECT_EQ(gui_first_child(form), 0);
}

TEST_F(GuiLife, CreateEventsQueued) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word b = create(GC_BUTTON, form, nullptr, true);
    Word *q = ws_ptr(*table_item(GUI_TABLE_EVENTS));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[GER_INDEX], b);
    EXPECT_EQ(q[GER_EVENT], (Word)EV_CREATE);
    EXPECT_EQ(q[GER_PARAMS], 1);  // the wire switch
    EXPECT_EQ(q[GER_NEXT], 0);
    slot_release(table_item(GUI_TABLE_EVENTS));
    for (int hosted : {0, 1}) {
        xthread_hosted = hosted;
        Word x = create(GC_ACTIVEXCONTROL, form, hosted ? u"X1" : u"X0", true);  // a control must have a name
        std::vector<Word> events;
        for (Word e = *table_item(GUI_TABLE_EVENTS); ws_is_block(e); e = ws_ptr(e)[GER_NEXT])
            if (ws_ptr(e)[GER_INDEX] == x) events.push_back(ws_ptr(e)[GER_EVENT]);
        std::vector<Word> expected;
        if (!hosted) expected = {534, 34};
        EXPECT_EQ(events, expected);
        slot_release(table_item(GUI_TABLE_EVENTS));
    }
    xthread_hosted = 0;
}

TEST_F(GuiLife, LinkingChildrenAtAPosition) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word a = create(GC_BUTTON, form), b = create(GC_BUTTON, form), c = create(GC_BUTTON, form);
    Word x = create(GC_BUTTON, form);
    auto order = [&] {
        std::vector<Word> out;
        for (Word i = gui_first_child(form); i; i = gui_next_sibling(i, 0)) out.push_back(i);
        std::vector<Word> back;
        for (Word i = gui_last_child(form); i; i = gui_prev_sibling(i, 0)) back.insert(back.begin(), i);
        EXPECT_EQ(out, back);  // the sibling words agree both ways
        return out;
    };
    gui_link_child_at(x, 0);
    EXPECT_EQ(order(), (std::vector<Word>{x, a, b, c}));
    gui_link_child_at(x, 2);
    EXPECT_EQ(order(), (std::vector<Word>{a, b, x, c}));
    gui_link_child_at(x, GUI_APPEND);
    EXPECT_EQ(order(), (std::vector<Word>{a, b, c, x}));
    ws_check(2);
}

// ---- Event bindings ----

TEST_F(GuiLife, EventZeroReplacesEveryBinding) {
    Word form = create(GC_FORM, GUI_ROOT);
    set_event(form, 40, chars(u"#.g"));
    set_event(form, 31, chars(u"#.h"));
    EXPECT_EQ(bound_events(form), (std::vector<int64_t>{31, 40}));
    set_event(form, 31, chars(u"#.k"));
    EXPECT_EQ(bound_events(form), (std::vector<int64_t>{31, 40}));
    set_event(form, 0, chars(u"#.f"));
    EXPECT_EQ(bound_events(form), std::vector<int64_t>{0});
    EXPECT_EQ(gui_event_action(form, 40), EA_CALLBACK);
    set_event(form, 0, ws_word(pk_int_scalar(0)));
    EXPECT_TRUE(bound_events(form).empty());
    EXPECT_EQ(gui_event_action(form, 40), 0);
    // A pair: the action from the first item, the second kept as the extra argument.
    LocalRoot pair;
    Word *p = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(p)[0] = ws_array_data(p)[1] = 0;
    roots_link(&pair, ws_word(p));
    Word cb = chars(u"#.f");
    ws_array_data(ws_ptr(pair.value))[0] = cb;
    Word five = ws_word(pk_int_scalar(5));
    ws_array_data(ws_ptr(pair.value))[1] = five;
    roots_unlink(&pair);
    set_event(form, 31, pair.value);
    Word e = gui_object_block(form)[GOB_BINDINGS];
    EXPECT_EQ(gui_event_action(form, 31), EA_CALLBACK);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_ptr(e)[GEB_EXTRA]), 0, 0), 5);
    ws_check(2);
}

TEST_F(GuiLife, ParsingEventValues) {
    gui_session_action_id = guilife_action_id;
    struct Case { const char16_t *text; int action; const char16_t *callback; } cases[] = {
        {u"cb&", EA_ASYNC, u"#.cb"}, {u"&", EA_CALLBACK, u"#.&"}, {u"#.a.##.f", EA_CALLBACK, u"#.f"},
    };
    for (const Case &c : cases) {
        LocalRoot v, cb;
        roots_link(&v, chars(c.text));
        roots_link(&cb);
        EXPECT_EQ(evt_parse_action(v.value, &cb.value), c.action);
        char32_t got[64] = {};
        pk_chars_to_str32(ws_ptr(cb.value), got, 63);
        std::u16string g;
        for (char32_t *p = got; *p; p++) g.push_back((char16_t)*p);
        EXPECT_EQ(g, c.callback);
        roots_unlink(&cb);
        roots_unlink(&v);
        slot_release(&cb.value);
        slot_release(&v.value);
    }
    LocalRoot v, cb;
    roots_link(&v, chars(u"⍎x+1"));
    roots_link(&cb);
    EXPECT_EQ(evt_parse_action(v.value, &cb.value), EA_EXPRESSION);
    EXPECT_EQ(ws_array_count(ws_ptr(cb.value)), 2);
    EXPECT_EQ(ns_space_of(ws_array_data(ws_ptr(cb.value))[1]), ns_current());
    slot_release(&cb.value);
    slot_release(&v.value);
    v.value = chars(u"[Op]");
    EXPECT_EQ(evt_parse_action(v.value, &cb.value), EA_OPERATION);
    EXPECT_EQ(pk_item_as_int(ws_ptr(cb.value), 0, 0), 7);
    for (int n : {-1, 0, 1}) {
        slot_release(&v.value);
        v.value = ws_word(pk_int_scalar(n));
        EXPECT_EQ(evt_parse_action(v.value, &cb.value), n);
    }
    roots_unlink(&cb);
    roots_unlink(&v);
    slot_release(&cb.value);
    slot_release(&v.value);
}

TEST_F(GuiLife, BadEventValues) {
    static Word form;
    form = create(GC_FORM, GUI_ROOT);
    struct Case { void (*f)(); uint32_t en; } cases[] = {
        {[] { set_event(form, 31, ws_word(pk_alloc_matrix(ET_CHAR16, 2, 2))); }, EN_RANK},
        {[] { set_event(form, 31, ws_word(pk_int_scalar(2))); }, EN_DOMAIN},
        {[] { set_event(form, 31, chars(u"[Nope]")); }, EN_DOMAIN},
        {[] { set_event(form, 31, chars(u"a b")); }, EN_DOMAIN},
        {[] { set_event(form, 31, ws_word(ws_alloc_array(ET_INT32, 1, 3))); }, EN_LENGTH},
        {[] { set_event(form, 31, ws_word(ws_alloc_array(ET_INT32, 1, 0))); }, EN_LENGTH},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(guarded(c.f), c.en);
        EXPECT_STREQ(err_last_record().source, "pock_opt");
    }
    EXPECT_TRUE(bound_events(form).empty());
    ws_check(2);
}

TEST_F(GuiLife, OnlyRunningActionsQueue) {
    Word form = create(GC_FORM, GUI_ROOT);
    struct Case { int action; bool queued; } cases[] = {
        {-1, false}, {0, false}, {102, false}, {103, false}, {1, true}, {100, true}, {101, true}, {104, true},
    };
    for (const Case &c : cases) {
        Word *e = gui_block_new(GEB_WORDS, GUI_CLASS_BLOCK_TYPE, 2);
        e[GEB_EVENT] = 40;
        e[GEB_ACTION] = (Word)(uint32_t)c.action;
        gui_event_insert(&gui_object_block(form)[GOB_BINDINGS], e);
        qdq_signal_event(40, form, 0, 0);
        EXPECT_EQ(gui_queue_holds(*table_item(GUI_TABLE_EVENTS), form, 40), c.queued) << c.action;
        slot_release(table_item(GUI_TABLE_EVENTS));
    }
    // At the end, or at the front when asked.
    qdq_signal_event(40, form, 0, 0);
    Word *r = gui_event_record_new();
    r[GER_EVENT] = 41;
    gui_event_enqueue(form, r, 1);
    EXPECT_EQ(ws_ptr(*table_item(GUI_TABLE_EVENTS))[GER_EVENT], 41);
    r = gui_event_record_new();
    r[GER_EVENT] = 42;
    gui_event_enqueue(form, r, 0);
    Word *head = ws_ptr(*table_item(GUI_TABLE_EVENTS));
    EXPECT_EQ(ws_ptr(ws_ptr(head[GER_NEXT])[GER_NEXT])[GER_EVENT], 42);
}

TEST_F(GuiLife, ExpressionSpacesAfterRecreation) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    Word other = create(GC_FORM, GUI_ROOT, u"g");
    ns_push_frame();
    gui_enter_object_space(form);
    set_event(form, 31, chars(u"⍎1"));
    ns_pop_frame();
    ns_push_frame();
    gui_enter_object_space(other);
    set_event(form, 32, chars(u"⍎2"));
    ns_pop_frame();
    gui_event_fix_spaces(form);
    Word e = gui_object_block(form)[GOB_BINDINGS];
    EXPECT_EQ(ws_array_data(ws_ptr(ws_ptr(e)[GEB_CALLBACK]))[1], 0);
    e = ws_ptr(e)[GEB_NEXT];
    Word name = ws_array_data(ws_ptr(ws_ptr(e)[GEB_CALLBACK]))[1];
    char32_t got[16] = {};
    pk_chars_to_str32(ws_ptr(name), got, 15);
    EXPECT_EQ(std::u32string(got), U"#.g");
}

TEST_F(GuiLife, FunctionsAndClassCallbacksFollowTheObjectSpace) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    Word other = create(GC_FORM, GUI_ROOT, u"g");
    Word *own = ns_space_of(gui_object_block(form)[GOB_SPACE]);
    // Event 31: a function value; event 32: a class callback naming the form's record and
    // another form's record.
    Word *fn = make_fn_node(5);
    Word *e = gui_block_new(GEB_WORDS, GUI_CLASS_BLOCK_TYPE, 2);
    e[GEB_EVENT] = 31;
    e[GEB_ACTION] = EA_CALLBACK;
    e[GEB_CALLBACK] = ws_word(fn);
    gui_event_insert(&gui_object_block(form)[GOB_BINDINGS], e);
    Word *t = ws_alloc_array(ET_POINTER, 1, 3);
    ws_array_data(t)[0] = chars(u"cb");
    ws_array_data(t)[1] = ws_counted(ws_word(ns_space_of(gui_object_block(form)[GOB_SPACE])));
    ws_array_data(t)[2] = ws_counted(ws_word(ns_space_of(gui_object_block(other)[GOB_SPACE])));
    e = gui_block_new(GEB_WORDS, GUI_CLASS_BLOCK_TYPE, 2);
    e[GEB_EVENT] = 32;
    e[GEB_ACTION] = EA_CALLBACK;
    e[GEB_CALLBACK] = ws_word(t);
    gui_event_insert(&gui_object_block(form)[GOB_BINDINGS], e);
    for (int pass = 0; pass < 2; pass++) {  // a second fix binds anew, never one node deeper
        gui_event_fix_spaces(form);
        own = ns_space_of(gui_object_block(form)[GOB_SPACE]);
        Word *node = ws_ptr(ws_ptr(gui_object_block(form)[GOB_BINDINGS])[GEB_CALLBACK]);
        EXPECT_EQ(ws_kind(node), BK_FNNODE);
        EXPECT_EQ(node[4], 69u);
        EXPECT_EQ(ns_space_of(node[5]), own);
        EXPECT_EQ(node[3], ws_word(fn));
    }
    Word *triple = ws_ptr(ws_ptr(ws_ptr(gui_object_block(form)[GOB_BINDINGS])[GEB_NEXT])[GEB_CALLBACK]);
    EXPECT_EQ(ws_array_data(triple)[1], own[NS_OWN_REF]) << "the own record: its reference";
    EXPECT_EQ(ws_ptr(ws_array_data(triple)[2]), ns_space_of(gui_object_block(other)[GOB_SPACE]))
        << "a space outside the object stays";
    ws_check(2);
}

TEST_F(GuiLife, LoadingABindingIntoTheRegisters) {
    Word form = create(GC_FORM, GUI_ROOT);
    set_event(form, 0, ws_word(pk_int_scalar(1)));
    Word pair = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    ws_array_data(ws_ptr(pair))[0] = chars(u"#.cb");
    ws_array_data(ws_ptr(pair))[1] = ws_word(pk_int_scalar(5));
    set_event(form, 40, pair);
    Word *work = &reg_ctx.regs[REG_WORK].value;
    EXPECT_EQ(gui_event_load(form, 40, 0), EA_CALLBACK);
    EXPECT_EQ(*work, 0u) << "mode 0 loads nothing";
    EXPECT_EQ(gui_event_load(form, 40, 1), EA_CALLBACK);
    char32_t got[8] = {};
    pk_chars_to_str32(ws_ptr(*work), got, 7);
    EXPECT_EQ(std::u32string(got), U"#.cb");
    EXPECT_EQ(pk_item_as_int(ws_ptr(Larg()), 0, 0), 5);
    // An event without its own binding takes the event-0 binding.
    EXPECT_EQ(gui_event_load(form, 41, 1), EA_RUN);
    EXPECT_EQ(*work, 0u);
    EXPECT_EQ(Larg(), 0u);
    EXPECT_EQ(gui_event_find_load(41, 0, 0), 0) << "no chain";
    // Mode 2 gives a class callback's name alone.
    Word *t = ws_alloc_array(ET_POINTER, 1, 3);
    memset(ws_array_data(t), 0, 3 * sizeof(Word));
    ws_array_data(t)[0] = chars(u"m");
    Word *e = gui_block_new(GEB_WORDS, GUI_CLASS_BLOCK_TYPE, 2);
    e[GEB_EVENT] = 50;
    e[GEB_ACTION] = EA_CALLBACK;
    e[GEB_CALLBACK] = ws_word(t);
    gui_event_insert(&gui_object_block(form)[GOB_BINDINGS], e);
    gui_event_load(form, 50, 2);
    EXPECT_EQ(*work, ws_array_data(t)[0]);
    gui_event_load(form, 50, 1);
    EXPECT_EQ(*work, ws_word(t));
    slot_release(work);
    slot_release(&Larg());
}

TEST_F(GuiLife, EventsGoToTheOwnerThreadAndWakeIt) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word b = create(GC_BUTTON, form);
    set_event(form, 0, ws_word(pk_int_scalar(1)));
    set_event(b, 0, ws_word(pk_int_scalar(1)));
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = 1;
    t[TR_WAIT] = WC_PARKED;
    thread_insert_record(t);
    gui_set_object_thread(form, 1);
    gui_set_object_thread(b, 1);
    qdq_signal_event(40, form, 0, 0);
    Word *r = gui_event_record_new();  // the form's GotFocus names the button it came from
    r[GER_EVENT] = 40;
    r[GER_RELATED] = b;
    gui_event_enqueue(form, r, 0);
    qdq_signal_event(41, b, 0, 0);
    Word position = 0;
    Word *rec = thread_by_number(1, &position);
    EXPECT_TRUE(gui_queue_holds(rec[TR_EVENTS], form, 40));
    EXPECT_TRUE(gui_queue_holds(rec[TR_EVENTS], b, 41));
    EXPECT_FALSE(ws_is_block(*table_item(GUI_TABLE_EVENTS))) << "not the running thread's queue";
    EXPECT_EQ(rec[TR_WAIT], (Word)WC_SESSION);
    // The button goes: dead in thread 1's queue, and no longer named by the form's event.
    gui_destroy_object(b);
    rec = thread_by_number(1, &position);
    EXPECT_FALSE(gui_queue_holds(rec[TR_EVENTS], b, 41));
    Word *head = ws_ptr(rec[TR_EVENTS]);
    EXPECT_EQ(ws_ptr(head[GER_NEXT])[GER_RELATED], 0u);
    // An owner the table no longer holds: thread 0's queue, and the owner becomes 0.
    gui_set_object_thread(form, 7);
    qdq_signal_event(42, form, 0, 0);
    EXPECT_TRUE(gui_queue_holds(*table_item(GUI_TABLE_EVENTS), form, 42));
    EXPECT_EQ(gui_object_thread(form), 0);
    thread_remove(position);
    ws_check(2);
}

int guilife_deferred_runs;
void guilife_deferred(Word, int32_t) { guilife_deferred_runs++; }

TEST_F(GuiLife, ADeferredCallForADestroyedObjectDoesNothing) {
    guilife_deferred_runs = 0;
    Word form = create(GC_FORM, GUI_ROOT);
    Word b = create(GC_BUTTON, form);
    gui_defer_call(gui_object_block(b), guilife_deferred, 0);
    gui_defer_call(gui_object_block(form), guilife_deferred, 0);
    gui_destroy_object(b);
    Word again = create(GC_BUTTON, form);  // may take the freed slot
    (void)again;
    EXPECT_EQ(gui_run_deferred(), 1);
    EXPECT_EQ(guilife_deferred_runs, 1) << "only the form's call ran";
}

void guilife_init(Word index, Word argument) {
    gui_object_get(index)[GREC_STYLE] = (uint8_t)argument;
    EXPECT_EQ(gui_building_index, index);
}

TEST_F(GuiLife, ObjectsMadeFromCode) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    ns_push_frame();
    gui_enter_object_space(form);
    Word b = gui_create_internal_object(form, GC_BUTTON, u"inner", guilife_init, 3);
    EXPECT_TRUE(name_is_space(u"inner"));
    ns_pop_frame();
    EXPECT_EQ(gui_building_index, 0u);
    uint8_t *r = gui_object_get(b);
    EXPECT_EQ(r[GREC_STYLE], 3);
    EXPECT_TRUE(gui_rec_u32(r, GREC_OPTIONS) & GUI_OPT_INTERNAL);
    EXPECT_EQ(hwnd(b), 0u) << "not realised";
    EXPECT_EQ(gui_last_child(form), b);
    EXPECT_FALSE(ws_is_block(*gui_staged_values()));
    EXPECT_EQ(gui_realize_object(b, 0, 0), b);
    EXPECT_NE(hwnd(b), 0u);
}

// ---- Destroying, closing, re-creating, releasing ----

TEST_F(GuiLife, DestroyingAFormWithAnMdiClient) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    Word button = create(GC_BUTTON, form);
    Word client = create(GC_MDICLIENT, form);
    Word child = create(GC_FORM, client);
    uint64_t wf = hwnd(form), wb = hwnd(button), wc = hwnd(client), wd = hwnd(child);
    gui_destroy_object(form);
    // The MDI child first, through WM_MDIDESTROY to its client rather than DestroyWindow.
    EXPECT_EQ(guilife_destroyed, (std::vector<uint64_t>{wc, wb, wf}));
    EXPECT_FALSE(qw_is_window((QwHwnd)wd));
    for (Word i : {form, button, client, child}) EXPECT_EQ(gui_object_block(i), nullptr);
    ws_check(2);
}

TEST_F(GuiLife, TheDefaultButtonGoesWithItsButton) {
    Word form = create(GC_FORM, GUI_ROOT);
    stage(GC_BUTTON, form);
    gui_staging.flags |= 0x80 | GF_CANCEL;
    ns_push_frame();
    Word b = gui_create_object(1);
    ns_pop_frame();
    EXPECT_EQ(gui_form_default_button(form), b);
    EXPECT_EQ(gui_form_cancel_button(form), b);
    gui_destroy_object(b);
    EXPECT_EQ(gui_form_default_button(form), 0);
    EXPECT_EQ(gui_object_block(form)[13], 0);
    EXPECT_EQ(gui_form_cancel_button(form), 0);
}

TEST_F(GuiLife, DestroyingForgetsQueuedEventsAndThePendingChange) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word b = create(GC_BUTTON, form);
    set_event(b, 0, ws_word(pk_int_scalar(1)));
    qdq_signal_event(40, form, 0, 0);
    qdq_signal_event(40, b, 0, 0);
    qdq_signal_event(41, b, 0, 0);
    pending_change_index = b;
    gui_destroy_object(b);
    Word q = *table_item(GUI_TABLE_EVENTS);
    EXPECT_FALSE(gui_queue_holds(q, b, 40));
    EXPECT_FALSE(gui_queue_holds(q, b, 41));
    EXPECT_EQ(pending_change_index, 0);
    ws_check(2);
}

TEST_F(GuiLife, ClosingAndRecreatingTheWindows) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    Word b = create(GC_BUTTON, form);
    stage_text(u"");
    EXPECT_EQ(gui_close_os_side(b), 1);
    EXPECT_EQ(gui_close_os_side(form), 1);
    EXPECT_EQ(hwnd(form), 0u);
    EXPECT_NE(gui_object_block(b), nullptr);
    EXPECT_EQ(gui_recreate_object(form, nullptr, nullptr), form);
    EXPECT_NE(hwnd(form), 0u);
    EXPECT_NE(hwnd(b), 0u);
    EXPECT_EQ(qw_get_parent((QwHwnd)hwnd(b)), (QwHwnd)hwnd(form));
    gui_close_os_side(b);
    gui_failing_class = GC_BUTTON;
    gui_failing_mode = 1;
    EXPECT_EQ(gui_recreate_object(b, nullptr, guilife_notify), (Word)-2);
    EXPECT_EQ(guilife_notified, std::vector<Word>{b});
    EXPECT_EQ(gui_object_block(b), nullptr);
    EXPECT_EQ(gui_first_child(form), 0);
    ws_check(2);
}

TEST_F(GuiLife, ReleasingTouchesNoWindow) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    Word b = create(GC_BUTTON, form, u"b");
    create(GC_BUTTON, b);
    size_t windows = qw_window_count();
    guilife_destroyed.clear();
    gui_release_subtree(gui_object_block(form));
    EXPECT_TRUE(guilife_destroyed.empty());
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_FALSE(name_is_space(u"f"));
    EXPECT_EQ(gui_first_child(GUI_ROOT), 0);
    EXPECT_EQ(gui_object_block(b), nullptr);
    ws_check(2);
}

TEST_F(GuiLife, ClosingTheThreadsObjects) {
    Word form = create(GC_FORM, GUI_ROOT, u"f");
    Word session = create(GC_SESSION, GUI_ROOT, u"s");
    gui_object_get(GUI_ROOT)[GREC_COORD] = 3;
    gui_close_thread_objects();
    EXPECT_EQ(gui_object_block(form), nullptr);
    EXPECT_FALSE(name_is_space(u"f"));
    EXPECT_NE(gui_object_block(session), nullptr);
    EXPECT_EQ(gui_object_get(GUI_ROOT)[GREC_COORD], 0);
    EXPECT_EQ(gui_object_hwnd(GUI_ROOT), hidden_parent_window());
}

}  // namespace

namespace {

TEST_F(GuiLife, TimersOnTheHiddenMainWindow) {
    QwHwnd main = (QwHwnd)hidden_parent_window();
    ASSERT_NE(main, 0u);
    EXPECT_EQ(timer_object_set(5, 100), 1);
    EXPECT_EQ(timer_object_set(6, 100), 1);
    EXPECT_EQ(timer_object_set(5, 0), 1);
    EXPECT_FALSE(qw_kill_timer(main, 5));  // killed already
    EXPECT_TRUE(qw_kill_timer(main, 6));
}

TEST_F(GuiLife, CheckingARadioItemUnchecksItsGroup) {
    Word form = create(GC_FORM, GUI_ROOT);
    Word menu = create(GC_MENU, form);
    Word items[3];
    for (Word &i : items) {
        stage(GC_MENUITEM, menu);
        gui_staging.style = GUI_STYLE_RADIO;
        gui_staging.flags |= GF_CHECKED;
        ns_push_frame();
        i = gui_create_object(1);
        ns_pop_frame();
    }
    for (int k = 0; k < 3; k++)
        EXPECT_EQ((gui_rec_flags(gui_object_get(items[k])) & GF_CHECKED) != 0, k == 2) << k;
}

// What a Label's window last drew: its texts.
std::vector<std::u16string> guilife_drawn_texts(Word index) {
    std::vector<std::u16string> drawn;
    for (const QwDraw &d : qw_display_list((QwHwnd)gui_object_hwnd(index)))
        if (d.kind == QW_DRAW_TEXT) drawn.push_back(d.text);
    return drawn;
}

// A Form given to ⎕WC as a namespace: a copy with windows of its own under the new name, its
// children and values its own, shown where the source was; a control copied into another Form.
TEST_F(GuiLife, AnObjectCopiedByReference) {
    guitest_run({u"'F'⎕WC'Form' 'Source' (10 10) (200 300) ('Coord' 'Pixel')",
                 u"'F.L'⎕WC'Label' ('Caption' 'Copied text') (10 10) (20 120)",
                 u"'F.K'⎕WC'Label' ('Caption' 'Second') (40 10) (20 120)", u"'G'⎕WC F",
                 u"'H'⎕WC'Form' 'Other' (50 50) (100 200) ('Coord' 'Pixel')", u"'H.M'⎕WC F.K"});
    qwt_pump();
    Word f = guitest_index(u"F"), g = guitest_index(u"G"), gl = guitest_index(u"G.L"), hm = guitest_index(u"H.M");
    ASSERT_TRUE(g && gl && hm);
    EXPECT_NE(g, f);
    EXPECT_EQ(gui_parent_index(gl), g);
    EXPECT_EQ(gui_parent_index(hm), guitest_index(u"H"));
    EXPECT_NE(guitest_hwnd(gl), guitest_hwnd(guitest_index(u"F.L")));
    EXPECT_EQ(qw_get_parent(guitest_hwnd(gl)), guitest_hwnd(g));
    EXPECT_EQ(qw_get_parent(guitest_hwnd(hm)), guitest_hwnd(guitest_index(u"H")));
    for (Word i : {g, gl, hm}) EXPECT_TRUE(qw_is_window_visible(guitest_hwnd(i))) << i;
    EXPECT_EQ(guilife_drawn_texts(gl), std::vector<std::u16string>{u"Copied text"});
    EXPECT_EQ(guilife_drawn_texts(hm), std::vector<std::u16string>{u"Second"});
    // The copy's values are its own: changing them leaves the source as it was.
    guitest_run({u"'G.L'⎕WS'Caption' 'Changed'", u"⎕EX'F'"});
    qwt_pump();
    EXPECT_EQ(guilife_drawn_texts(gl), std::vector<std::u16string>{u"Changed"});
    EXPECT_EQ(guitest_run({u"'G.L'⎕WG'Caption'", u"⎕WN'G'"}), "Changed\n G.L  G.K \n");
    EXPECT_TRUE(qw_is_window_visible(guitest_hwnd(gl)));
}

}  // namespace
