// Event messages built from hand-made records made the current event, and the default actions
// and common window methods on objects whose windows record the private messages they get.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "core/parseint.h"
#include "gui/props/coords.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/keytable.h"
#include "testheap.h"

namespace {

const int GUIEVM_RECT = 22;

// The test's text form of a value: integers as they are, floats with a trailing "f", characters
// quoted (a scalar with a leading "c"), nested vectors in parentheses, a matrix's shape first.
std::string guievm_show(Word v) {
    if (!ws_is_block(v)) return "<none>";
    Word *a = ws_ptr(v);
    std::string out;
    if (ws_rank(a) == 2) out += "[" + std::to_string(a[3]) + "x" + std::to_string(a[4]) + "]";
    int t = ws_elem_type(a);
    Word n = ws_array_count(a);
    if (t == ET_POINTER) {
        out += "(";
        for (Word i = 0; i < n; i++) out += (i ? " " : "") + guievm_show(ws_array_data(a)[i]);
        if (ws_kind(a) != BK_NESTED && n == 0) out += "";
        return out + ")";
    }
    if (ws_is_char_type(t)) {
        char32_t buf[300];
        int64_t k = pk_chars_to_str32(a, buf, 299);
        out += ws_rank(a) == 0 ? "c'" : "'";
        for (int64_t i = 0; i < k; i++) out += (char)buf[i];
        return out + "'";
    }
    if (n == 0) return out + "⍬";
    for (Word i = 0; i < n; i++) {
        if (i) out += " ";
        if (t == ET_DOUBLE) {
            char b[40];
            snprintf(b, sizeof b, "%gf", pk_item_as_double(a, (int64_t)i, 0));
            out += b;
        } else if (t == ET_INT64) {
            out += std::to_string(reinterpret_cast<int64_t *>(ws_array_data(a))[i]);
        } else {
            out += std::to_string(pk_item_as_int(a, (int64_t)i, 0));
        }
    }
    return ws_rank(a) == 1 && n == 1 ? "," + out : out;
}

std::vector<std::pair<uint32_t, std::pair<uint64_t, int64_t>>> guievm_log;
QwWndProc guievm_old_proc;
int64_t guievm_record_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= 2135 && msg <= 2260) guievm_log.push_back({msg, {wp, lp}});
    return qw_call_window_proc(guievm_old_proc, h, msg, wp, lp);
}

struct GuiEvMessage : ::testing::Test {
    static Word &current() { return guitest_current_event(); }
    Word pixel = 0, prop = 0;
    QdqMessageHooks hooks;  // the program's own, put back afterwards (later tests use them)
    void SetUp() override {
        hooks = qdq_message_hooks;
        guitest_begin();
        pixel = guitest_named(GC_FORM, GUI_ROOT, u"F", COORD_PIXEL);
        prop = guitest_named(GC_FORM, GUI_ROOT, u"P", COORD_PROP);
        guievm_log.clear();
    }
    void TearDown() override {
        qdq_message_hooks = hooks;
        slot_release(&qdq_method_result);
        guitest_current_event_end();
        kbd_reset_bindings();
        guitest_end();
    }
    // A live record made the current event.
    Word *make(Word index, int event, std::vector<int64_t> p = {}, int64_t related = 0, Word data = 0) {
        slot_release(&current());
        LocalRoot d;
        roots_link(&d, data);
        Word *r = gui_event_record_new();
        current() = ws_word(r);
        r[GER_EVENT] = (Word)event;
        for (size_t i = 0; i < 4; i++) r[GER_PARAMS + i] = i < p.size() ? (Word)p[i] : 0;
        r[GER_RELATED] = (Word)related;
        r[GER_INDEX] = index;
        r[GER_FLAGS] = EVF_LIVE | EVF_READY;
        r[GER_DATA] = ws_counted(d.value);
        roots_unlink(&d);
        return r;
    }
    std::string build(Word index) {
        qdq_build_message(index);
        return guievm_show(ws_ptr(current())[GER_MESSAGE]);
    }
    std::string message(Word index, int event, std::vector<int64_t> p = {}, int64_t related = 0, Word data = 0) {
        make(index, event, p, related, data);
        return build(index);
    }
    // An APL-made record whose message is the given items after object and event.
    void from_apl(Word index, int event, std::vector<Word> items) {
        Word *r = make(index, event);
        r[GER_FLAGS] |= EVF_APLMSG;
        Word *m = ws_alloc_array(ET_POINTER, 1, items.size() + 2);
        ws_array_data(m)[0] = ws_word(pk_vector_from_wstr(u"x"));
        ws_array_data(m)[1] = ws_word(pk_int_scalar(event));
        for (size_t i = 0; i < items.size(); i++) ws_array_data(m)[2 + i] = items[i];
        ws_ptr(current())[GER_MESSAGE] = ws_word(m);
    }
    static void set_options(Word index, int64_t event, Word bits) {
        LocalRoot v;
        roots_link(&v, ws_word(pk_int_scalar(1)));
        gui_event_set(index, event, v.value);
        roots_unlink(&v);
        slot_release(&v.value);
        for (Word e = gui_object_block(index)[GOB_BINDINGS]; ws_is_block(e); e = ws_ptr(e)[GEB_NEXT])
            if ((int64_t)ws_ptr(e)[GEB_EVENT] == event)
                ws_ptr(e)[GEB_ACTION] = (ws_ptr(e)[GEB_ACTION] & ~(EVT_FLAG_NAME | EVT_FLAG_ON)) | bits;
    }
    void record_window(Word index) {
        QwHwnd h = (QwHwnd)gui_object_hwnd(index);
        guievm_old_proc = (QwWndProc)qw_set_window_long(h, GWL_WNDPROC, (int64_t)guievm_record_proc);
    }
};

Word *guievm_int64s(std::vector<int64_t> v) {
    Word *a = ws_alloc_array(ET_INT64, 1, v.size());
    memcpy(ws_array_data(a), v.data(), v.size() * 8);
    return a;
}
Word guievm_nested(std::vector<Word> items) {
    Word *a = ws_alloc_array(ET_POINTER, 1, items.size());
    for (size_t i = 0; i < items.size(); i++) ws_array_data(a)[i] = items[i];
    return ws_word(a);
}

// ---- Messages ----

TEST_F(GuiEvMessage, FamiliesFromRecordFields) {
    struct Case {
        int event;
        std::vector<int64_t> p;
        int64_t related;
        const char *expected;
    } cases[] = {
        // Mouse: message, shift, y, x in P1..P4, key flags in R; Pixel gives integers.
        {1, {513, 7, 10, 20}, 1, "('F' 1 10 20 1 7)"},
        {3, {512, 0, 5, 6}, 0x0011, "('F' 3 5 6 5 0)"},
        {1, {516, 2, 0, 0}, 2, "('F' 1 0 0 2 2)"},
        {2, {600, 0, 0, 0}, 0, "('F' 2 0 0 0 0)"},
        {8, {1, 0x0002, 3, 4}, 120, "('F' 8 3 4 2 1 120 3 120)"},
        // Related objects, keys, geometry, simple parameters.
        {40, {}, 0, "('F' 40 '')"},
        {36, {}, 2, "('F' 36 'F')"},
        {150, {1, 2, -1, 3}, 0, "('F' 150 2 3 '' '' 0 4)"},
        {151, {1, 2, 0x30001, 9}, 0, "('F' 151 2 3 1 9 3)"},
        {267, {-1, -1, 5, 6}, 0, "('F' 267 ⍬)"},
        {267, {-1, 0, 5, 6}, 0, "('F' 267 -1 0 5 6)"},
        {430, {0x00FF8040}, 0, "('F' 430 64 128 255)"},
        {31, {1, 2, -3, 4}, 0, "('F' 31 1 2 0 4)"},
        {32, {1, 2, -3, 4}, 0, "('F' 32 1 2 -3 4)"},
        {95, {0xFFFFFFFF, 7}, 0, "('F' 95 4.29497e+09f 7f)"},
        {72, {}, 0, "('F' 72 '')"},
        {175, {4, 20, 1}, 0, "('F' 175 5 20 0)"},
        {371, {1ll << 40}, 0, "('F' 371 1.09951e+12f)"},
        {999, {1, 2}, 0, "('F' 999)"},
    };
    for (const Case &c : cases) EXPECT_EQ(message(pixel, c.event, c.p, c.related), c.expected) << c.event;
    // Dock edges: -1, 3, 6, 9, 12 and any other.
    const char *edges[] = {"'None'", "'Top'", "'Left'", "'Bottom'", "'Right'", "''"};
    int64_t codes[] = {-1, 3, 6, 9, 12, 5};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(message(pixel, 482, {codes[i], 1, 2}, 0), std::string("('F' 482 '' ") + edges[i] + " 2f 1f '')");
}

TEST_F(GuiEvMessage, CoordinatesFollowTheObjectsSystem) {
    make(prop, 1, {513, 0, 30, 40}, 1);
    qdq_build_message(prop);
    Word *m = ws_ptr(ws_ptr(current())[GER_MESSAGE]);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(m)[2])), ET_DOUBLE);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(m)[3])), ET_DOUBLE);
    int32_t sw = qw_get_system_metrics(SM_CXSCREEN), sh = qw_get_system_metrics(SM_CYSCREEN);
    EXPECT_FLOAT_EQ((float)pk_item_as_double(ws_ptr(ws_array_data(m)[2]), 0, 0), 30.0f * 100 / sh);
    EXPECT_FLOAT_EQ((float)pk_item_as_double(ws_ptr(ws_array_data(m)[3]), 0, 0), 40.0f * 100 / sw);
    // A graphical object measures from its box's corner, in its parent's system under User.
    Word rect = guitest_create(GUIEVM_RECT, pixel, 0, COORD_PIXEL);
    *gui_coord_field(rect) = COORD_PIXEL;
    EXPECT_EQ(message(rect, 1, {513, 0, 30, 40}, 1), "('' 1 0 0 1 0)");  // no box known: 0 0
    auto measured = qdq_message_hooks.graphic_box;
    qdq_message_hooks.graphic_box = [](Word, QwRect *box) {
        *box = QwRect{10, 5, 50, 50};
        return 1;
    };
    EXPECT_EQ(message(rect, 1, {513, 0, 30, 40}, 1), "('' 1 25 30 1 0)");
    *gui_coord_field(rect) = COORD_USER;
    EXPECT_EQ(message(rect, 1, {513, 0, 30, 40}, 1), "('' 1 25 30 1 0)");  // the Pixel parent's
    Word bitmap = guitest_bitmap(u"B");
    EXPECT_EQ(message(bitmap, 1, {513, 0, 30, 40}, 1), "('B' 1 0f 0f 1 0)");
    qdq_message_hooks.graphic_box = measured;
}

TEST_F(GuiEvMessage, LocatorReportsTheDraggedRectangle) {
    Word loc = guitest_create(GC_LOCATOR, pixel, 27, COORD_PIXEL);  // Style Rect
    *gui_coord_field(loc) = COORD_PIXEL;
    // Ended by a left button up with Shift: y1 x1 y2 x2 = 10 20 30 60.
    EXPECT_EQ(message(loc, 80, {10, 20, 30, 60}, (1 << 16) | 514), "('' 80 10 20 20 40 1 '' 1)");
}

TEST_F(GuiEvMessage, InputCodes) {
    EXPECT_EQ(message(pixel, 22, {0, 27, 27, 0}), "('F' 22 'EP' 27 27 0)");
    EXPECT_EQ(message(pixel, 22, {0, 9, 9, 0}), "('F' 22 'HT' 9 9 0)");
    // The keyboard table mapping Escape to another command changes nothing.
    int32_t other = kbd_key_to_code(9, 0);
    kbd_set_configured_key(other, 27, 0);
    EXPECT_EQ(message(pixel, 22, {0, 27, 27, 0}), "('F' 22 'EP' 27 27 0)");
    EXPECT_EQ(message(pixel, 22, {0, 1, 0x41, 0}), "('F' 22 '' 1 65 0)");
    EXPECT_EQ(message(pixel, 22, {0, 97, 0x41, 0}), "('F' 22 c'a' 97 65 0)");
    EXPECT_EQ(message(pixel, 24, {0, 97, 0x41, 0}, 2), "('F' 24 c'a' 97 65 0 'F')");
}

TEST_F(GuiEvMessage, AttachedArrays) {
    // GridSelect and GridCopy: index items with ⎕IO added; the copy's last two items paired.
    LocalRoot d;
    roots_link(&d, guievm_nested({ws_word(guievm_int64s({0, 1})), ws_word(guievm_int64s({2, 3})),
                                  ws_word(pk_vector_from_wstr(u"ab")), ws_word(pk_int_scalar(7))}));
    LocalRoot sel;
    roots_link(&sel, guievm_nested({ws_word(guievm_int64s({0, 1})), ws_word(pk_int_scalar(6))}));
    EXPECT_EQ(message(pixel, 165, {}, 0, sel.value), "('F' 165 1 2 7)");
    roots_unlink(&sel);
    slot_release(&sel.value);
    EXPECT_EQ(message(pixel, 191, {}, 0, d.value), "('F' 191 1 2 3 4 ('ab' 7))");
    EXPECT_EQ(message(pixel, 193, {}, 0, d.value), "('F' 193 1 2 3 4)");
    EXPECT_EQ(message(pixel, 192, {}, 0, d.value), "('F' 192 'ab' 7 1 2 3 4)");
    EXPECT_EQ(message(pixel, 192), "('F' 192 [0x0]⍬ [0x0]⍬ 0 0 0 0)");
    // An index item of rank 3: RANK ERROR from the object code.
    Word *cube = ws_alloc_array(ET_INT32, 3, 1);
    cube[3] = cube[4] = cube[5] = 1;
    slot_release(&d.value);
    d.value = guievm_nested({ws_word(cube)});
    make(pixel, 165, {}, 0, d.value);
    AplErr e = apl_catch([&] { qdq_build_message(pixel); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 4u);
    EXPECT_EQ(e.source, "qwind1.c");
    // GridCopyError: two unsigned 64-bit values as floats, refused when not exact.
    slot_release(&d.value);
    d.value = guievm_nested({ws_word(guievm_int64s({5, (int64_t)1 << 53}))});
    EXPECT_EQ(message(pixel, 196, {1, 2, 3, 4}, 0x00050006, d.value),
              "('F' 196 4 5 5f 9.0072e+15f 2 3 6 5 (5 9007199254740992))");
    slot_release(&d.value);
    d.value = guievm_nested({ws_word(guievm_int64s({5, ((int64_t)1 << 53) + 1}))});
    make(pixel, 196, {}, 0, d.value);
    e = apl_catch([&] { qdq_build_message(pixel); });
    EXPECT_EQ(e.number, 11u);
    roots_unlink(&d);
    slot_release(&d.value);
    // Spin: each float from its two 32-bit halves.
    double x = 2.5, y = -0.125;
    uint64_t bx, by;
    memcpy(&bx, &x, 8), memcpy(&by, &y, 8);
    EXPECT_EQ(message(pixel, 420, {(int64_t)(bx & 0xFFFFFFFF), (int64_t)(bx >> 32), (int64_t)(by & 0xFFFFFFFF), (int64_t)(by >> 32)}),
              "('F' 420 2.5f -0.125f)");
}

TEST_F(GuiEvMessage, GesturesNeedTheirInformation) {
    EXPECT_EQ(message(pixel, 494, {77}), "('F' 494)");
    qdq_message_hooks.gesture_info = [](Word, int64_t, QdqGesture *g) {
        *g = QdqGesture{3, 20, 10, 0x0000000500040002ull};
        return 1;
    };
    EXPECT_EQ(message(pixel, 494, {77}), "('F' 494 3 10f 20f 2f 4f)");
    EXPECT_EQ(message(pixel, 497, {77}), "('F' 497 3 10f 20f 5f 4f 2f)");
}

TEST_F(GuiEvMessage, OptionsAndSuppliedMessages) {
    // An All binding with option 63 names an unbound event; option 62 gives the reference.
    set_options(pixel, EV_ALL, EVT_FLAG_NAME);
    EXPECT_EQ(message(pixel, 7, {}, 0), "('F' 'MouseLeave' '')");
    set_options(pixel, 40, EVT_FLAG_ON);
    make(pixel, 40, {}, pixel);
    qdq_build_message(pixel);
    Word *m = ws_ptr(ws_ptr(current())[GER_MESSAGE]);
    EXPECT_EQ(ws_array_data(m)[0], gui_object_block(pixel)[GOB_SPACE]);
    EXPECT_EQ(ws_array_data(m)[2], gui_object_block(pixel)[GOB_SPACE]);
    EXPECT_EQ(guievm_show(ws_array_data(m)[1]), "40");
    // A shared ⎕NQ message is copied; only item 1 changes.
    LocalRoot nq;
    roots_link(&nq, guievm_nested({ws_word(pk_vector_from_wstr(u"whatever")), ws_word(pk_vector_from_wstr(u"MouseUp")),
                                   ws_word(pk_int_scalar(9))}));
    Word *r = make(pixel, 2);
    r[GER_MESSAGE] = ws_counted(nq.value);
    EXPECT_EQ(build(pixel), "('F' 'MouseUp' 9)");
    EXPECT_EQ(guievm_show(nq.value), "('whatever' 'MouseUp' 9)");
    roots_unlink(&nq);
    slot_release(&nq.value);
    // Built once: a second build reuses the message.
    make(pixel, 3, {512, 0, 1, 1});
    qdq_build_message(pixel);
    Word first = ws_ptr(current())[GER_MESSAGE];
    qdq_build_message(pixel);
    EXPECT_EQ(ws_ptr(current())[GER_MESSAGE], first);
    // The result register is as it was.
    Rslt() = ws_word(pk_int_scalar(42));
    message(pixel, 1, {513, 0, 1, 1});
    EXPECT_EQ(guievm_show(Rslt()), "42");
    slot_release(&Rslt());
}

// A message that finds no room: WS FULL, the record keeps no message and nothing is left
// behind (the workspace check at the end); with room again it is built.
TEST_F(GuiEvMessage, NoRoomForTheMessageIsWsFull) {
    make(pixel, 3, {512, 0, 5000, 6000});
    // The workspace filled with arrays of halving sizes until not even a few words are free.
    const int SLOTS = 48;
    LocalRoot fill[SLOTS];
    int used = 0;
    for (Word words = (Word)1 << 22; words >= 1 && used < SLOTS;) {
        Word *a = nullptr;
        if (apl_catch([&] { a = ws_alloc_array(ET_DOUBLE, 1, words); }).raised) {
            words /= 2;
            continue;
        }
        roots_link(&fill[used++], ws_word(a));
    }
    AplErr e = apl_catch([&] { qdq_build_message(pixel); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
    EXPECT_FALSE(ws_is_block(ws_ptr(current())[GER_MESSAGE]));
    while (used > 0) {
        roots_unlink(&fill[--used]);
        slot_release(&fill[used].value);
    }
    EXPECT_EQ(build(pixel), "('F' 3 5000 6000 0 0)");
}

// ---- Defaults and methods ----

TEST_F(GuiEvMessage, MouseDefaultsReachTheWindow) {
    record_window(pixel);
    make(pixel, 1, {513, 0, 3, 4}, 1);
    EXPECT_EQ(qdq_default_action(pixel, 1, 0, 0), 1);
    ASSERT_EQ(guievm_log.size(), 1u);
    EXPECT_EQ(guievm_log[0].first, 2147u);
    guievm_log.clear();
    qdq_default_action(pixel, 1, 1, 0);
    ASSERT_EQ(guievm_log.size(), 1u);
    EXPECT_EQ(guievm_log[0].first, 2138u);
    EXPECT_EQ(guievm_log[0].second.second, (3 << 16) | 4);
    // From APL: button 2 with Ctrl gives 2139 with MK_CONTROL; MouseMove always 2159.
    guievm_log.clear();
    from_apl(pixel, 1, {ws_word(pk_int_scalar(7)), ws_word(pk_int_scalar(8)), ws_word(pk_int_scalar(2)), ws_word(pk_int_scalar(2))});
    qdq_default_action(pixel, 1, 1, 1);
    from_apl(pixel, 3, {ws_word(pk_int_scalar(7)), ws_word(pk_int_scalar(8)), ws_word(pk_int_scalar(0)), ws_word(pk_int_scalar(0))});
    qdq_default_action(pixel, 3, 0, 1);
    ASSERT_EQ(guievm_log.size(), 2u);
    EXPECT_EQ(guievm_log[0].first, 2139u);
    EXPECT_EQ(guievm_log[0].second.first, 8u);
    EXPECT_EQ(guievm_log[0].second.second, (7 << 16) | 8);
    EXPECT_EQ(guievm_log[1].first, 2159u);
}

TEST_F(GuiEvMessage, ComboExGetsTheClickOnItsEdit) {
    Word combo = guitest_create(GC_COMBOEX, pixel, 7, COORD_PIXEL);  // style DropEdit
    QwHwnd edit = (QwHwnd)qw_send((QwHwnd)gui_object_hwnd(combo), CBEM_GETEDITCONTROL, 0, 0);
    ASSERT_TRUE(edit);
    guievm_old_proc = (QwWndProc)qw_set_window_long(edit, GWL_WNDPROC, (int64_t)guievm_record_proc);
    from_apl(combo, 1, {ws_word(pk_int_scalar(1)), ws_word(pk_int_scalar(2)), ws_word(pk_int_scalar(1)), ws_word(pk_int_scalar(0))});
    qdq_default_action(combo, 1, 1, 1);
    ASSERT_EQ(guievm_log.size(), 1u);
    EXPECT_EQ(guievm_log[0].first, 2138u);
}

TEST_F(GuiEvMessage, OtherDefaultsSendTheirPrivateMessages) {
    record_window(pixel);
    make(pixel, 8, {4, 0x0002, 3, 5}, 120);  // wheel: shift, key flags, y, x; delta in R
    qdq_default_action(pixel, 8, 1, 0);
    make(pixel, 35, {2, 9});
    qdq_default_action(pixel, 35, 1, 0);
    from_apl(pixel, 410, {ws_word(pk_float_scalar(6)), ws_word(pk_float_scalar(7))});
    qdq_default_action(pixel, 410, 1, 1);
    make(pixel, 22, {0, 97, 0x41, 0});
    qdq_default_action(pixel, 22, 1, 0);
    qdq_default_action(pixel, 22, 0, 0);  // vetoed: nothing
    qdq_default_action(pixel, 8, 0, 0);
    std::vector<uint32_t> msgs;
    for (auto &m : guievm_log) msgs.push_back(m.first);
    // A key that types a character goes as that character alone.
    EXPECT_EQ(msgs, (std::vector<uint32_t>{2228, 2135, 2241, 2144}));
    ASSERT_EQ(guievm_log.size(), 4u);
    EXPECT_EQ(guievm_log[0].second.first, (120u << 16) | 2);
    EXPECT_EQ(guievm_log[0].second.second, (3 << 16) | 5);
    EXPECT_EQ(guievm_log[1].second, std::make_pair((uint64_t)2, (int64_t)9));
    EXPECT_EQ(guievm_log[3].second.first, 97u);
    // Spin: the float the spinner is given comes from the record's halves.
    static double spun = 0;
    guievm_log.clear();
    QwHwnd h = (QwHwnd)gui_object_hwnd(pixel);
    qw_set_window_long(h, GWL_WNDPROC, (int64_t)(QwWndProc)[](QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        if (msg == WM_GUI_SPIN) spun = *reinterpret_cast<double *>(lp);
        return guievm_record_proc(w, msg, wp, lp);
    });
    double v = 1.75;
    uint64_t bits;
    memcpy(&bits, &v, 8);
    make(pixel, 420, {(int64_t)(bits & 0xFFFFFFFF), (int64_t)(bits >> 32)});
    qdq_default_action(pixel, 420, 1, 0);
    EXPECT_EQ(spun, 1.75);
}

TEST_F(GuiEvMessage, DroppedChildMovesAndConfigurePlaces) {
    Word child = guitest_create(GC_BUTTON, pixel, 0, COORD_PIXEL);
    make(pixel, 11, {(40 << 16) | 30, (60 << 16) | 20}, (int64_t)child);
    qdq_default_action(pixel, 11, 0, 0);  // vetoed: stays
    QwRect before, after;
    wnd_rect_in_parent((QwHwnd)gui_object_hwnd(child), &before);
    qdq_default_action(pixel, 11, 1, 0);
    wnd_rect_in_parent((QwHwnd)gui_object_hwnd(child), &after);
    EXPECT_NE(before.left, 40);
    EXPECT_EQ(after.left, 40);
    EXPECT_EQ(after.top, 30);
    EXPECT_EQ(qw_rect_width(after), 60);
    EXPECT_EQ(qw_rect_height(after), 20);
    from_apl(child, 31, {ws_word(pk_int_scalar(5)), ws_word(pk_int_scalar(6)), ws_word(pk_int_scalar(7)), ws_word(pk_int_scalar(8))});
    qdq_default_action(child, 31, 1, 1);
    wnd_rect_in_parent((QwHwnd)gui_object_hwnd(child), &after);
    EXPECT_EQ(after.top, 5);
    EXPECT_EQ(after.left, 6);
    EXPECT_EQ(qw_rect_height(after), 7);
    EXPECT_EQ(qw_rect_width(after), 8);
}

TEST_F(GuiEvMessage, FocusCloseAndChange) {
    QwHwnd f = (QwHwnd)gui_object_hwnd(pixel), p = (QwHwnd)gui_object_hwnd(prop);
    qw_show_window(f, SW_SHOW);
    qw_show_window(p, SW_SHOW);
    qw_set_focus(f);
    make(pixel, 40, {(int64_t)p}, 0);
    qdq_default_action(pixel, 40, 0, 0);
    EXPECT_EQ(qw_get_focus(), p);
    make(pixel, 41, {}, 0);
    qdq_default_action(pixel, 41, 0, 0);
    EXPECT_EQ(qw_get_focus(), f);
    // Change: bit 15 set when vetoed, the veto under window property 11.
    make(pixel, 36);
    qdq_default_action(pixel, 36, 0, 0);
    EXPECT_TRUE(gui_rec_flags(gui_object_find(pixel)) & GUI_CHANGED_BIT);
    EXPECT_EQ(wprop_get((uint64_t)f, WPROP_CHANGE_VETO), 1u);
    qdq_default_action(pixel, 36, 1, 0);
    EXPECT_FALSE(gui_rec_flags(gui_object_find(pixel)) & GUI_CHANGED_BIT);
    // Close: the Root and the Session never go; a Form goes unless vetoed.
    EXPECT_EQ(qdq_default_action(GUI_ROOT, 33, 1, 0), 1);
    EXPECT_TRUE(gui_object_find(GUI_ROOT));
    Word session = guitest_create(GC_SESSION, GUI_ROOT, 0, 1);
    ASSERT_TRUE(session);
    qdq_default_action(session, 33, 1, 0);
    EXPECT_TRUE(gui_object_find(session));
    qdq_default_action(prop, 33, 0, 0);
    EXPECT_TRUE(gui_object_find(prop));
    qdq_default_action(prop, 33, 1, 0);
    EXPECT_FALSE(gui_object_find(prop));
}

TEST_F(GuiEvMessage, CommonMethods) {
    make(pixel, 25);
    EXPECT_EQ(qdq_default_action(pixel, 25, 1, 1), 0);
    EXPECT_EQ(guievm_show(qdq_method_result), "0");
    EXPECT_EQ(qdq_default_action(GUI_ROOT, 25, 1, 1), 0);
    // GetTextSize: 0 0 without text, non-negative height and width with it.
    from_apl(pixel, 146, {});
    EXPECT_EQ(qdq_default_action(pixel, 146, 1, 1), 1);
    EXPECT_EQ(guievm_show(qdq_method_result), "0f 0f");
    from_apl(pixel, 146, {ws_word(pk_vector_from_wstr(u"Hello"))});
    qdq_default_action(pixel, 146, 1, 1);
    Word *hw = ws_ptr(qdq_method_result);
    EXPECT_GT(pk_item_as_double(hw, 0, 0), 0);
    EXPECT_GT(pk_item_as_double(hw, 1, 0), 0);
    from_apl(pixel, 146, {ws_word(pk_int_scalar(5))});
    AplErr e = apl_catch([&] { qdq_default_action(pixel, 146, 1, 1); });
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.detail, 87);
    // GetFocus and GetFocusObj with and without a focused object.
    qw_set_focus(0);
    EXPECT_EQ(qdq_default_action(pixel, 511, 1, 1), 0);
    EXPECT_EQ(guievm_show(qdq_method_result), "''");
    EXPECT_EQ(qdq_default_action(pixel, 509, 1, 1), 0);
    EXPECT_EQ(qdq_method_result, reg_ctx.shared_scalars[2]);
    QwHwnd f = (QwHwnd)gui_object_hwnd(pixel);
    qw_show_window(f, SW_SHOW);
    qw_set_focus(f);
    EXPECT_EQ(qdq_default_action(pixel, 511, 1, 1), 1);
    EXPECT_EQ(guievm_show(qdq_method_result), "'F'");
    EXPECT_EQ(qdq_default_action(pixel, 509, 1, 1), 1);
    EXPECT_EQ(qdq_method_result, gui_object_block(pixel)[GOB_SPACE]);
    // Animate: hide with AW_HIDE, show without; the visible bit follows.
    from_apl(pixel, 29, {ws_word(pk_int_scalar(AW_HIDE)), ws_word(pk_int_scalar(0)), ws_word(pk_int_scalar(0))});
    qdq_default_action(pixel, 29, 1, 1);
    EXPECT_FALSE(qw_get_window_long(f, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(gui_rec_flags(gui_object_find(pixel)) & GF_VISIBLE);
    from_apl(pixel, 29, {ws_word(pk_int_scalar(AW_HIDE))});
    qdq_default_action(pixel, 29, 1, 1);
    EXPECT_TRUE(qw_get_window_long(f, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(gui_rec_flags(gui_object_find(pixel)) & GF_VISIBLE);
    // Status: none for a number without a row, 1 for the rows that do nothing.
    EXPECT_EQ(qdq_default_action(pixel, 400, 1, 0), 0);
    for (int ev : {23, 43, 139, 570}) EXPECT_EQ(qdq_default_action(pixel, ev, 1, 0), 1) << ev;
    // Detach: refused for the Root; a Form lets its namespace go.
    e = apl_catch([&] { qdq_default_action(GUI_ROOT, 270, 1, 1); });
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(qdq_default_action(prop, 270, 1, 1), 1);
    EXPECT_FALSE(ws_is_block(gui_object_block(prop)[GOB_SPACE]));
}

}  // namespace
