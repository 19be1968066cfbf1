// Deferred input messages both ways, the message a ⎕NQ or native key or mouse event stands
// for, pending input taken over by a control that tracks the mouse, qwin's file drops and the
// DropFiles and DropObjects events they raise.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "syserr.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "guitest.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/system/shell.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

struct EvInput : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        guitest_current_event_end();
        qwt_set_key_state(VK_SHIFT, 0);
        guitest_end();
    }
    static Word num(int32_t v) { return ws_word(pk_int_scalar(v)); }
    static void current_native(int event, int64_t msg, int64_t shift, int64_t y, int64_t x) {
        guitest_current_native(event, {msg, shift, y, x});
    }
    // Binds the event to action 1 so that it is queued.
    static void bind1(Word index, int64_t event) { guitest_bind1(index, event); }
    static void drain() {
        while (Word *r = qdq_next_event(0)) {
            Word w = ws_word(r);
            slot_release(&w);
        }
    }
    // The names of a record's Data.
    static std::vector<std::u16string> names(Word *r) {
        std::vector<std::u16string> out;
        Word *d = ws_ptr(r[GER_DATA]);
        for (Word i = 0; i < ws_array_count(d); i++) {
            Word *v = ws_ptr(ws_array_data(d)[i]);
            std::u32string s(ws_array_count(v) + 1, U'\0');
            int64_t n = pk_chars_to_str32(v, s.data(), (int64_t)ws_array_count(v));
            out.push_back(std::u16string(s.begin(), s.begin() + n));
        }
        return out;
    }
};

TEST_F(EvInput, DeferredTableBothWays) {
    const int32_t rows[][2] = {{256, 2148}, {257, 2150}, {258, 2144}, {260, 2160}, {261, 2199}, {262, 2146},
                               {512, 2137}, {513, 2138}, {514, 2141}, {515, 2172}, {516, 2139}, {517, 2142},
                               {518, 2173}, {519, 2140}, {520, 2143}, {521, 2174}, {522, 2228}};
    for (const auto &r : rows) {
        EXPECT_EQ(qdq_map_deferred_message(r[0]), r[1]) << r[0];
        EXPECT_EQ(qdq_map_deferred_message(r[1]), r[0]) << r[1];
    }
    EXPECT_EQ(qdq_map_deferred_message(2254), 256);
    EXPECT_EQ(qdq_map_deferred_message(2255), 258);
    EXPECT_EQ(qdq_map_deferred_message(2256), 257);
    for (int32_t other : {523, 2159, 0, 1024}) {
        errno = 0;
        EXPECT_EQ(qdq_map_deferred_message(other), 0) << other;
        EXPECT_EQ(errno, other);
    }
}

TEST_F(EvInput, MessageForAQueuedMouseEvent) {
    Word form = guitest_create(GC_FORM, GUI_ROOT, 0, COORD_PIXEL);
    struct Case {
        int event;
        int32_t button, shift;
        uint32_t msg;
        uint64_t wp;
    } cases[] = {
        {EV_MOUSEDOWN, 2, 0, 2139, 0}, {EV_MOUSEDOWN, 1, 1, 2138, MK_SHIFT}, {EV_MOUSEDOWN, 4, 3, 2140, MK_SHIFT | MK_CONTROL},
        {2, 2, 2, 2142, MK_CONTROL},   {5, 1, 0, 2172, 0},                   {EV_MOUSEMOVE, 0, 0, 2159, 0},
        {EV_MOUSEDOWN, 3, 0, 0, 0},    {EV_MOUSEDOWN, 1, 4, 0, 0},           {EV_MOUSEDOWN, 2, 7, 0, 0},
        {EV_MOUSEMOVE, 0, 5, 0, 0},
    };
    for (const Case &c : cases) {
        guitest_current_message(c.event, {num(10), num(20), num(c.button), num(c.shift)});
        uint64_t wp = 99;
        int64_t lp = 99;
        EXPECT_EQ(qdq_input_message_for_event(form, c.event, 1, &wp, &lp), c.msg) << c.event << " " << c.button << " " << c.shift;
        if (c.msg) {
            EXPECT_EQ(wp, c.wp);
            EXPECT_EQ(lp, (10 << 16) | 20);
        }
    }
    // Native records: their own message mapped, the point from Param3 (y) and Param4 (x).
    uint64_t wp = 0;
    int64_t lp = 0;
    current_native(EV_MOUSEDOWN, 516, 2, 7, 9);
    EXPECT_EQ(qdq_input_message_for_event(form, EV_MOUSEDOWN, 0, &wp, &lp), 2139u);
    EXPECT_EQ(wp, (uint64_t)MK_CONTROL);
    EXPECT_EQ(lp, (7 << 16) | 9);
    current_native(EV_MOUSEDOWN, 516, 4, 7, 9);
    EXPECT_EQ(qdq_input_message_for_event(form, EV_MOUSEDOWN, 0, &wp, &lp), 0u) << "Alt";
}

TEST_F(EvInput, PendingInputTakenOver) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    auto post = [&](int event, int64_t p1, std::vector<Word> nq) {
        Word *r = qdq_post_event(event, form, GuiEventArgs{0, {p1, 0, 0, 0}, 0}, 0);
        if (!nq.empty()) {
            r[GER_FLAGS] |= EVF_APLMSG;
            r[GER_MESSAGE] = guitest_nq_message(event, nq);
        }
        return r;
    };
    for (int32_t vk : {16, 17, 18, 20, 37, 38, 39, 40, 144, 145}) post(EV_KEYPRESS, vk, {});
    post(EV_KEYPRESS, 0, {num(37), num(0), num(0), num(0)});   // an arrow from ⎕NQ
    post(2, 0, {num(1), num(1), num(3), num(0)});              // ⎕NQ MouseUp, button 3
    post(EV_MOUSEDOWN, 513, {});
    Word *up = post(2, 0, {num(1), num(1), num(2), num(0)});   // ⎕NQ MouseUp, right button
    Word *key = post(EV_KEYPRESS, 0, {num(65), num(0), num(0), num(0)});
    Word *native = post(2, 514, {});
    EXPECT_EQ(qdq_take_pending_input(), 516);
    EXPECT_FALSE(up[GER_FLAGS] & EVF_LIVE);
    EXPECT_EQ(qdq_take_pending_input(), 65);
    EXPECT_FALSE(key[GER_FLAGS] & EVF_LIVE);
    EXPECT_EQ(key[GER_PARAMS], 65u) << "the key code kept in Param1";
    EXPECT_EQ(qdq_take_pending_input(), 514);
    EXPECT_FALSE(native[GER_FLAGS] & EVF_LIVE);
    EXPECT_EQ(qdq_take_pending_input(), 0);
    drain();
}

TEST_F(EvInput, QwinFileDrops) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(guitest_create(GC_FORM, GUI_ROOT));
    EXPECT_FALSE(qwt_drop_files(w, 1, 2, {u"a"})) << "not accepting files";
    qw_drag_accept_files(w, true);
    EXPECT_TRUE(qw_get_window_long(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    ASSERT_TRUE(qwt_drop_files(w, 3, 4, {u"/tmp/one", u""}));
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, w, WM_DROPFILES, WM_DROPFILES, 1));
    QwHdrop d = m.wparam;
    EXPECT_EQ(qw_drag_query_file(d, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(qw_drag_query_file(d, 0, nullptr, 0), 8u);
    char16_t buf[5];
    EXPECT_EQ(qw_drag_query_file(d, 0, buf, 5), 4u);
    EXPECT_EQ(std::u16string(buf), u"/tmp");
    EXPECT_EQ(qw_drag_query_file(d, 1, buf, 5), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(qw_drag_query_file(d, 2, buf, 5), 0u);
    QwPoint p;
    ASSERT_TRUE(qw_drag_query_point(d, &p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(qw_drop_count(), 1u);
    qw_drag_finish(d);
    EXPECT_EQ(qw_drop_count(), 0u);
    EXPECT_FALSE(qw_drag_query_point(d, &p)) << "freed";
    EXPECT_EQ(qw_drag_query_file(d, 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST_F(EvInput, FilesDroppedOnAListView) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word lv = guitest_create(GC_LISTVIEW, form);
    QwHwnd w = (QwHwnd)gui_object_hwnd(lv);
    ASSERT_TRUE(w);
    qw_drag_accept_files(w, true);
    bind1(lv, EV_DROPFILES);
    std::u16string long_name(300, u'x');
    long_name[0] = u'/';
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    ASSERT_TRUE(qwt_drop_files(w, 5, 60, {u"/a", u"/b/c", long_name}));
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, w, WM_DROPFILES, WM_DROPFILES, 1));
    EXPECT_EQ(qdq_drop_files(lv, m.wparam), 3);
    qw_drag_finish(m.wparam);
    Word *r = ws_ptr(*gui_running_queue());
    EXPECT_EQ(r[GER_EVENT], (Word)EV_DROPFILES);
    EXPECT_EQ((int64_t)r[GER_PARAMS], -1) << "outside any item";
    EXPECT_EQ(r[GER_PARAMS + 1], 1u) << "Shift";
    EXPECT_EQ(names(r), (std::vector<std::u16string>{u"/a", u"/b/c", long_name})) << "the long name whole";
    drain();
    // On the first row of a list with an item.
    QwLvItem it{LVIF_TEXT, 0, 0, 0, 0, (char16_t *)u"i", 0, 0, 0, 0};
    qw_send(w, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&it);
    QwLvHitTestInfo hit{{5, 1 + QW_LIST_ITEM_HEIGHT / 2}, 0, 0, 0};
    int64_t expect = qw_send(w, LVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    EXPECT_EQ(expect, 0) << "first row (no header)";
    qwt_drop_files(w, 5, 1 + QW_LIST_ITEM_HEIGHT / 2, {u"/a"});
    ASSERT_TRUE(qw_peek(&m, w, WM_DROPFILES, WM_DROPFILES, 1));
    EXPECT_EQ(qdq_drop_files(lv, m.wparam), 1);
    EXPECT_EQ((int64_t)ws_ptr(*gui_running_queue())[GER_PARAMS], 0);
    drain();
    // The object gone: system error 123.
    qwt_drop_files(w, 5, 5, {u"/a"});
    ASSERT_TRUE(qw_peek(&m, w, WM_DROPFILES, WM_DROPFILES, 1));
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [&] { qdq_drop_files(987654, m.wparam); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 123);
    EXPECT_FALSE(ws_is_block(*gui_running_queue()));
    qw_drag_finish(m.wparam);
}

// A block another drag wrote: names at an offset counted in 16-bit units, the point in screen
// coordinates at bytes 12 to 19.
std::vector<uint8_t> drop_block(uint32_t offset, int32_t x, int32_t y, const std::u16string &list) {
    std::vector<uint8_t> b(2 * offset + 2 * list.size());
    memcpy(b.data(), &offset, 4);
    memcpy(b.data() + 12, &x, 4);
    memcpy(b.data() + 16, &y, 4);
    memcpy(b.data() + 2 * offset, list.data(), 2 * list.size());
    return b;
}

TEST_F(EvInput, ObjectsDroppedAndMalformedBlocks) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word lv = guitest_create(GC_LISTVIEW, form);
    QwHwnd w = (QwHwnd)gui_object_hwnd(lv);
    QwPoint p{5, 60};
    qw_client_to_screen(w, &p);
    std::u16string list(u"F.a\0F.bc\0\0", 10);
    std::vector<uint8_t> good = drop_block(12, p.x, p.y, list);
    bind1(lv, EV_DROPOBJECTS);
    EXPECT_EQ(qdq_drop_objects(lv, good.data(), good.size()), 1);
    Word *r = ws_ptr(*gui_running_queue());
    EXPECT_EQ(r[GER_EVENT], (Word)EV_DROPOBJECTS);
    EXPECT_EQ((int64_t)r[GER_PARAMS], -1);
    EXPECT_EQ(r[GER_PARAMS + 1], 0u);
    EXPECT_EQ(names(r), (std::vector<std::u16string>{u"F.a", u"F.bc"}));
    drain();
    // Malformed: no empty name before the end, the list beyond the block, a short block.
    std::vector<std::vector<uint8_t>> bad = {
        drop_block(12, 0, 0, std::u16string(u"F.a\0F.b", 7)),
        drop_block(12, 0, 0, std::u16string(u"F.a", 3)),
        drop_block(10, 0, 0, u""),
    };
    std::vector<uint8_t> beyond = good;
    uint32_t far = 1u << 30;
    memcpy(beyond.data(), &far, 4);
    bad.push_back(beyond);
    for (const auto &b : bad) EXPECT_EQ(qdq_drop_objects(lv, b.data(), b.size()), 0);
    EXPECT_EQ(qdq_drop_objects(lv, good.data(), 16), 0);
    EXPECT_FALSE(ws_is_block(*gui_running_queue())) << "nothing raised";
}

}  // namespace

namespace {

struct EvSync : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        slot_release(&Rslt());
        harness_end();
    }
};

TEST_F(EvSync, TrapDepthTestRecoversEveryLevel) {
    int started = err_main_started;
    err_main_started = 1;  // errors take the hooks, as in a running session
    ErrHook hook = err_hook;
    LocalRoot *roots = roots_head;
    for (int32_t depth : {0, 1, 3, 20}) {
        EXPECT_EQ(qdq_trap_depth_test(depth), -1) << depth;
        EXPECT_EQ(err_hook, hook) << "no hook left installed";
        EXPECT_EQ(roots_head, roots);
    }
    err_main_started = started;
}

TEST_F(EvSync, IntegerResultOfACallback) {
    struct Case {
        Word *value;
        int32_t answer;
    } cases[] = {
        {nullptr, 1},
        {pk_int_scalar(0), 0},
        {pk_int_scalar(-3), -3},
        {pk_int_scalar(70000), 70000},
        {pk_vector_from_wstr(u"x"), 1},
        {pk_vector_from_wstr(u"ab"), 1},
    };
    for (const Case &c : cases) {
        slot_release(&Rslt());
        Rslt() = c.value ? ws_word(c.value) : 0;
        EXPECT_EQ(qdq_callback_int_result(), c.answer);
    }
    slot_release(&Rslt());
    Word *two = ws_alloc_array(ET_INT32, 1, 2);
    reinterpret_cast<int32_t *>(ws_array_data(two))[0] = 5;
    reinterpret_cast<int32_t *>(ws_array_data(two))[1] = 6;
    Rslt() = ws_word(two);
    EXPECT_EQ(qdq_callback_int_result(), 1) << "two items";
}

}  // namespace
