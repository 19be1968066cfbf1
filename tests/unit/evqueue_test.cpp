// The event engine's producer side: records and queues, the signalling rules, cancelling when
// objects go, the Event property's pending bindings and the event viewer's rows, on qwin-backed
// objects in a clear workspace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "session/pump.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

namespace {

std::vector<GuiSpyRow> evqueue_rows;
int evqueue_watch_mode;  // the mode watched (0: none)
int evqueue_watches(Word, int, int mode) { return mode == evqueue_watch_mode; }
void evqueue_add_row(const GuiSpyRow &row) { evqueue_rows.push_back(row); }

struct EvQueue : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        pending_change_index = 0;
        qdq_spy_watches = nullptr;
        qdq_spy_add_row = nullptr;
        qdq_screen_read_waits = nullptr;
        evqueue_rows.clear();
        evqueue_watch_mode = 0;
        guitest_end();
    }
    static Word *queue() { return gui_running_queue(); }
    // The (object, event) pairs of a queue's records, dead ones marked by a negative event.
    static std::vector<std::pair<Word, int64_t>> contents(Word head) {
        std::vector<std::pair<Word, int64_t>> out;
        for (Word e = head; ws_is_block(e); e = ws_ptr(e)[GER_NEXT]) {
            Word *r = ws_ptr(e);
            int64_t ev = (int64_t)r[GER_EVENT];
            out.push_back({r[GER_INDEX], (r[GER_FLAGS] & EVF_LIVE) ? ev : -ev});
        }
        return out;
    }
    static void bind(Word index, int64_t event, Word value) {
        LocalRoot hold;
        roots_link(&hold, value);
        gui_event_set(index, event, hold.value);
        roots_unlink(&hold);
        slot_release(&hold.value);
    }
    static void bind1(Word index, int64_t event) { bind(index, event, ws_word(pk_int_scalar(1))); }
    static Word take() {
        Word *r = qdq_next_event(0);
        if (!r) return 0;
        Word index = r[GER_INDEX];
        Word w = ws_word(r);
        slot_release(&w);
        return index;
    }
    static void drain() {
        while (Word *r = qdq_next_event(0)) {
            Word w = ws_word(r);
            slot_release(&w);
        }
    }
    static void set_flag(Word index, uint32_t bit, bool on) {
        uint8_t *r = gui_object_find(index);
        uint32_t f = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, on ? f | bit : f & ~bit);
    }
};

// ---- Records and queues ----

TEST_F(EvQueue, RecordsAndTheirOrder) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    int32_t seq = gui_event_sequence;
    Word *a = qdq_post_event(31, form, GuiEventArgs{0, {1, 2, 3, 4}, 0}, 0);
    EXPECT_EQ(a[2] & 0xFFFF, GUI_CLASS_BLOCK_TYPE);
    EXPECT_EQ(a[4], 3u);
    EXPECT_EQ(a[GER_FLAGS], EVF_LIVE | EVF_READY);
    EXPECT_EQ((int32_t)a[GER_SEQUENCE], seq);
    EXPECT_EQ(a[GER_PARAMS + 3], 4u);
    Word *b = qdq_post_event(32, form, GuiEventArgs{}, 0);
    EXPECT_EQ((int32_t)b[GER_SEQUENCE], seq + 1);
    qdq_post_event(33, form, GuiEventArgs{}, 1);
    std::vector<int64_t> order;
    while (Word *r = qdq_next_event(0)) {
        order.push_back((int64_t)r[GER_EVENT]);
        Word w = ws_word(r);
        slot_release(&w);
    }
    EXPECT_EQ(order, (std::vector<int64_t>{33, 31, 32}));
    // An Idle record when nothing waits and the Root wants Idle.
    bind1(GUI_ROOT, EV_IDLE);
    Word *idle = qdq_next_event(0);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle[GER_INDEX], (Word)GUI_ROOT);
    EXPECT_EQ(idle[GER_FLAGS], EVF_LIVE | EVF_READY);
    Word w = ws_word(idle);
    slot_release(&w);
    bind(GUI_ROOT, EV_IDLE, ws_word(pk_int_scalar(0)));
    ws_check(2);
}

TEST_F(EvQueue, AnotherThreadsObject) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    bind1(form, 31);
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = 1;
    t[TR_WAIT] = WC_PARKED;
    thread_insert_record(t);
    gui_set_object_thread(form, 1);
    EXPECT_EQ(qdq_signal_event(31, form), 1);
    Word position = 0;
    Word *rec = thread_by_number(1, &position);
    EXPECT_TRUE(gui_queue_holds(rec[TR_EVENTS], form, 31));
    EXPECT_FALSE(ws_is_block(*queue()));
    EXPECT_EQ(rec[TR_WAIT], (Word)WC_SESSION);
    int32_t seq = (int32_t)ws_ptr(rec[TR_EVENTS])[GER_SEQUENCE];
    EXPECT_EQ(qdq_find_event(seq), ws_ptr(rec[TR_EVENTS]));
    EXPECT_EQ(qdq_find_event(seq + 100), nullptr);
    slot_release(&rec[TR_EVENTS]);
    thread_remove(position);
    ws_check(2);
}

TEST_F(EvQueue, KeyPressGoesToTheFocusWhenTaken) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form), edit = guitest_create(GC_EDIT, form);
    EXPECT_EQ(qdq_signal_event(EV_KEYPRESS, button, 0, 65), 1) << "queued whatever the bindings";
    EXPECT_EQ(ws_ptr(*queue())[GER_INDEX], GER_KEYPRESS_OBJECT);
    qw_set_focus((QwHwnd)gui_object_hwnd(edit));
    EXPECT_EQ(take(), edit);
    qdq_signal_event(EV_KEYPRESS, button, 0, 65);
    set_flag(edit, GF_DISABLED, true);
    EXPECT_EQ(take(), 0u) << "an inactive target drops it";
    EXPECT_FALSE(ws_is_block(*queue()));
}

TEST_F(EvQueue, PendingChangeGoesFirst) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form), edit = guitest_create(GC_EDIT, form);
    bind1(edit, EV_CHANGE);
    for (int e : {EV_MOUSEDOWN, EV_MOUSEMOVE, EV_TIMER, 370}) bind1(button, e);
    for (int e : {EV_MOUSEMOVE, EV_TIMER}) {
        pending_change_index = edit;
        qdq_signal_event(e, button);
        EXPECT_EQ(pending_change_index, edit) << e;
    }
    qdq_spy_watches = evqueue_watches;
    qdq_spy_add_row = evqueue_add_row;
    evqueue_watch_mode = 2;
    qdq_signal_event(370, button);
    ASSERT_EQ(evqueue_rows.size(), 2u);
    EXPECT_EQ(evqueue_rows[1].number, EV_CHANGE) << "a socket event only tells the viewer";
    for (auto &e : contents(*queue())) EXPECT_NE(e.second, EV_CHANGE);
    EXPECT_EQ(pending_change_index, edit);
    drain();
    qdq_spy_watches = nullptr;
    // The edit's text changed (its changed mark): its Change goes first.
    gui_rec_set_u32(guitest_rec(edit), GREC_FLAGS, gui_rec_flags(guitest_rec(edit)) | (uint32_t)GUI_CHANGED_BIT);
    qdq_signal_event(EV_MOUSEDOWN, button);
    auto q = contents(*queue());
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], (std::pair<Word, int64_t>{edit, EV_CHANGE}));
    EXPECT_EQ(q[1], (std::pair<Word, int64_t>{button, EV_MOUSEDOWN}));
    EXPECT_EQ(pending_change_index, 0u);
}

TEST_F(EvQueue, IndexChangedCoalesces) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word list = guitest_create(GC_LIST, form);
    bind1(list, EV_INDEXCHANGED);
    for (int i = 0; i < 10; i++) qdq_signal_index_changed(list, i, i + 1);
    auto q = contents(*queue());
    ASSERT_EQ(q.size(), 1u);
    Word *r = ws_ptr(*queue());
    EXPECT_EQ(r[GER_PARAMS], 9u);
    EXPECT_EQ(r[GER_PARAMS + 1], 10u);
}

TEST_F(EvQueue, DeletingCancels) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form), other = guitest_create(GC_BUTTON, form);
    qdq_post_event(EV_GOTFOCUS, form, GuiEventArgs{(int64_t)button, {}, 0}, 0);
    qdq_post_event(EV_LOSTFOCUS, other, GuiEventArgs{(int64_t)button, {}, 0}, 0);
    qdq_post_event(31, button, GuiEventArgs{}, 0);
    qdq_post_event(EV_DRAGDROP, other, GuiEventArgs{}, 0);
    Word *current = gui_event_record_new();  // taken off the queue, being processed by a ⎕DQ
    current[GER_INDEX] = button;
    current[GER_FLAGS] = EVF_LIVE | EVF_READY;
    Word cw = ws_word(current);
    Word *f = frame_push(6, DQF_OWN_SLOTS + 1, DQF_OWN_SLOTS);
    f[6] = cw;
    gui_destroy_object(button);
    EXPECT_EQ(ws_ptr(ws_ptr(reg_ctx.frame_list)[6])[GER_FLAGS], EVF_READY) << "the current event is cancelled too";
    Word fw = reg_ctx.frame_list;
    frame_pop();
    slot_release(&fw);
    auto q = contents(*queue());
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].second, EV_GOTFOCUS);
    EXPECT_EQ(q[1].second, EV_LOSTFOCUS);
    EXPECT_EQ(q[2].second, -31);
    EXPECT_EQ(q[3].second, -EV_DRAGDROP) << "every DragDrop goes";
    Word *head = ws_ptr(*queue());
    EXPECT_EQ(head[GER_RELATED], 0u);
    EXPECT_EQ(ws_ptr(head[GER_NEXT])[GER_RELATED], 0u);
    EXPECT_EQ(take(), form);
    EXPECT_EQ(take(), other);
    EXPECT_EQ(take(), 0u);
    EXPECT_FALSE(ws_is_block(*queue())) << "the dead records were unlinked by the walk";
    ws_check(2);
}

TEST_F(EvQueue, InactiveObjectsAndActions) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form);
    bind1(button, 31);
    bind(button, 32, ws_word(pk_int_scalar(-1)));
    bind(button, 33, ws_word(pk_vector_from_wstr(u"⍎1")));
    EXPECT_EQ(qdq_signal_event(32, button), 1) << "¯1: suppressed, not queued";
    EXPECT_EQ(qdq_signal_event(33, button), 0) << "⍎: queued, default kept";
    EXPECT_EQ(contents(*queue()), (std::vector<std::pair<Word, int64_t>>{{button, 33}}));
    drain();
    set_flag(form, GF_REACHABLE, false);
    EXPECT_EQ(qdq_object_inactive(button), 1);
    EXPECT_EQ(qdq_signal_event(31, button), 0);
    EXPECT_FALSE(ws_is_block(*queue()));
    EXPECT_EQ(qdq_subtree_unhandled(form, 31), 1);
    set_flag(form, GF_REACHABLE, true);
    EXPECT_EQ(qdq_subtree_unhandled(form, 31), 0);
    EXPECT_EQ(qdq_object_inactive(GUI_ROOT), 0);
    ws_check(2);
}

TEST_F(EvQueue, CellMovePending) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    qdq_post_event(EV_CELLMOVE, form, GuiEventArgs{0, {2, 3, 0, 0}, 0}, 0);
    EXPECT_EQ(qdq_cell_move_pending(form, 2, 3), 1);
    EXPECT_EQ(qdq_cell_move_pending(form, 2, 4), 0);
    ws_ptr(*queue())[GER_FLAGS] |= EVF_APLMSG;
    EXPECT_EQ(qdq_cell_move_pending(form, 2, 3), 0) << "made by APL";
}

TEST_F(EvQueue, ScreenReadWakeCode) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    bind1(form, 31);
    qdq_screen_read_waits = [] { return 1; };
    kbd_queue_flush();
    qdq_screen_read_event = 0;
    qdq_signal_event(31, form);
    qdq_signal_event(31, form);
    EXPECT_EQ(kbd_queue_ready(), 1) << "one wake code";
    EXPECT_EQ(kbd_queue_peek_code(), -91);
    EXPECT_EQ(qdq_screen_read_event, 1);
    // A flush keeps wake codes: emptied outright, so no later test finds this one queued.
    KeyQueue.count = 0;
}

// ---- The Event property ----

TEST_F(EvQueue, EventPropertyBindings) {
    struct Case { const char16_t *value; std::vector<std::pair<int, int>> bound; } cases[] = {
        {u"'Select' 'cb'", {{30, 100}}},
        {u"'onSelect' 'cb'", {{30, 100}}},
        {u"('Select' 'Close') 'cb'", {{30, 100}, {33, 100}}},
        {u"'Select' 'cb&'", {{30, 104}}},
        {u"'Select' ¯1", {{30, 103}}},
        {u"('Select' 'cb') ('Close' 1)", {{30, 100}, {33, 1}}},
        {u"30 1", {{30, 1}}},
        {u"(30 33) 'cb' (⊂,42)", {{30, 100}, {33, 100}}},
    };
    for (const Case &c : cases) {
        slot_release(gui_table_cell(GUI_TABLE_STAGED));
        harness_run({u"V←" + std::u16string(c.value)});
        gui_set_event_property(0, harness_value(u"V"));
        Word chain = *gui_table_cell(GUI_TABLE_STAGED);
        std::vector<std::pair<int, int>> got;
        for (Word e = chain; ws_is_block(e); e = ws_ptr(e)[GEB_NEXT])
            got.push_back({(int)ws_ptr(e)[GEB_EVENT], (int)(int32_t)(uint32_t)ws_ptr(e)[GEB_ACTION]});
        EXPECT_EQ(got, c.bound) << std::string(c.value, c.value + std::u16string(c.value).size());
    }
    Word *e = ws_ptr(*gui_table_cell(GUI_TABLE_STAGED));
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(e[GEB_EXTRA]))[0]), 0, 0), 42);
    EXPECT_EQ(e[GEB_ACTION] >> 62 & 3, 0u) << "numbers, not names";
    // The "&" is not stored, and event 0 with action 0 clears everything.
    slot_release(gui_table_cell(GUI_TABLE_STAGED));
    harness_run({u"V←'Select' 'cb&'"});
    gui_set_event_property(0, harness_value(u"V"));
    Word cb = ws_ptr(*gui_table_cell(GUI_TABLE_STAGED))[GEB_CALLBACK];
    EXPECT_EQ(ws_array_count(ws_ptr(cb)), 4u) << "#.cb";
    EXPECT_EQ(ws_ptr(*gui_table_cell(GUI_TABLE_STAGED))[GEB_ACTION] >> 62 & 3, 2u) << "a name";
    harness_run({u"V←0 0"});
    gui_set_event_property(0, harness_value(u"V"));
    EXPECT_FALSE(ws_is_block(*gui_table_cell(GUI_TABLE_STAGED)));
}

Word evqueue_value;
void evqueue_set_property() { gui_set_event_property(0, evqueue_value); }

TEST_F(EvQueue, EventPropertyErrors) {
    struct Case { const char16_t *value; uint32_t en; } cases[] = {
        {u"'Select' 2", EN_DOMAIN}, {u"'Select' 'cb' 1", EN_NONCE}, {u"'Select'", EN_LENGTH},
        {u"'Select' (2 2⍴'cb')", EN_RANK}, {u"(2 2⍴'ab') 'cb'", EN_RANK}, {u"'Select' '[Bogus]'", EN_DOMAIN},
        {u"'Bogus' 'cb'", EN_DOMAIN}, {u"'Select' 'cb' 1 2", EN_NONCE}, {u"'Select' ('ab' 'cd')", EN_DOMAIN},
    };
    int saved = err_main_started;
    err_main_started = 1;
    for (const Case &c : cases) {
        harness_run({u"V←" + std::u16string(c.value)});
        evqueue_value = harness_value(u"V");
        EXPECT_EQ(err_guarded(evqueue_set_property), c.en) << std::string(c.value, c.value + std::u16string(c.value).size());
        EXPECT_STREQ(err_last_record().source, "pock_opt");
        EXPECT_FALSE(ws_is_block(*gui_table_cell(GUI_TABLE_STAGED)));
        ws_check(2);
    }
    // The first of two specifications stays pending: the failing batch drops it.
    harness_run({u"V←('Select' 'cb') ('Close' 2)"});
    evqueue_value = harness_value(u"V");
    EXPECT_EQ(err_guarded(evqueue_set_property), EN_DOMAIN);
    err_main_started = saved;
    EXPECT_EQ(gui_event_chain_action(*gui_table_cell(GUI_TABLE_STAGED), 30), EA_CALLBACK);
    slot_release(gui_table_cell(GUI_TABLE_STAGED));
    ws_check(2);
}

// ---- The viewer's rows ----

TEST_F(EvQueue, ViewerRows) {
    Word form = guitest_named(GC_FORM, GUI_ROOT, u"F");
    bind(form, 31, ws_word(pk_vector_from_wstr(u"cb&")));
    bind(form, 32, ws_word(pk_vector_from_wstr(u"⍎2+2")));
    qdq_spy_watches = evqueue_watches;
    qdq_spy_add_row = evqueue_add_row;
    evqueue_watch_mode = 2;
    qdq_signal_event(31, form);
    qdq_signal_event(32, form);
    ASSERT_EQ(evqueue_rows.size(), 2u);
    EXPECT_EQ(evqueue_rows[0].callback, u"#.cb &");
    EXPECT_EQ(evqueue_rows[0].object, u"#.F");
    EXPECT_EQ(evqueue_rows[0].type, u"Form");
    EXPECT_EQ(evqueue_rows[0].event, u"Configure");
    EXPECT_EQ(evqueue_rows[1].callback, std::u16string(1, u'\u00CE') + u"2+2");
    auto q = contents(*queue());
    ASSERT_EQ(q.size(), 4u) << "the report's record and the real one";
    EXPECT_EQ(q[0].second, -31);
    EXPECT_EQ(q[1].second, 31);
    EXPECT_EQ(take(), form);
    EXPECT_EQ(take(), form);
    EXPECT_EQ(take(), 0u) << "each listed event is processed once";
    // A deleted object adds nothing.
    Word *r = qdq_post_event(31, form, GuiEventArgs{}, 0);
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(r)));
    gui_destroy_object(form);
    evqueue_rows.clear();
    qdq_spy_report(ws_ptr(hold.value));
    EXPECT_TRUE(evqueue_rows.empty());
    roots_unlink(&hold);
    slot_release(&hold.value);
    // A report that fails gives the "N/A" row, and the producer never sees the error.
    Word other = guitest_create(GC_FORM, GUI_ROOT);
    qdq_spy_add_row = [](const GuiSpyRow &row) {
        if (evqueue_rows.empty() && row.object != u"N/A") {
            evqueue_rows.push_back(row);
            err_raise(EN_DOMAIN, 0, 0, "test", 0);
        }
        evqueue_rows.push_back(row);
    };
    evqueue_rows.clear();  // without the row of other's Create
    int saved = err_main_started;
    err_main_started = 1;
    EXPECT_EQ(qdq_signal_event(31, other), 0);
    err_main_started = saved;
    ASSERT_EQ(evqueue_rows.size(), 2u);
    EXPECT_EQ(evqueue_rows[1].object, u"N/A");
    EXPECT_EQ(evqueue_rows[1].number, 31);
    EXPECT_EQ(evqueue_rows[1].sequence, 0);
    drain();
    const int32_t ts[7] = {2026, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(qdq_spy_time_stamp(ts), u"2026  1  2  3  4  5   6");
    ws_check(2);
}

}  // namespace
