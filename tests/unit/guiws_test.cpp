// ⎕WS and the applier on live objects in qwin windows: the batch, the old values through a
// stand-in reader, the refusals, and the branches whose effect shows in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/props/apply.h"
#include "gui/windows/clipobj.h"
#include "gui/props/fieldvalue.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "gui/wg.h"
#include "gui/ws.h"
#include "guitest.h"
#include "host/window/classes.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "ide/docknode.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "testheap.h"

namespace {

Word guiws_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }

Word guiws_ints(std::initializer_list<int32_t> v) {
    Word *a = ws_alloc_array(ET_INT32, 1, (Word)v.size());
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    for (int32_t x : v) *d++ = x;
    return ws_word(a);
}

Word guiws_list(std::initializer_list<Word> items) {
    Word *a = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    Word *d = ws_array_data(a);
    for (Word w : items) *d++ = w;
    return ws_word(a);
}

Word guiws_pair(const char16_t *name, Word value) { return guiws_list({guiws_text(name), value}); }

AplErr guiws_call(void (*fn)(), const char16_t *name, Word list, bool want = false) {
    Larg() = guiws_text(name);
    Rarg() = list;
    interp_flags[IFB_RESULT_WANTED] = want;
    AplErr e = apl_catch([fn] { fn(); });
    interp_flags[IFB_RESULT_WANTED] = 0;
    slot_release(&Larg());
    slot_release(&Rarg());
    return e;
}

Word guiws_make(const char16_t *name, Word list) {
    EXPECT_FALSE(guiws_call(quad_wc, name, list).raised);
    return gui_index_of_name(name, std::char_traits<char16_t>::length(name));
}

std::u16string guiws_held_text(Word index, int slot) {
    Word v = gui_held_value(index, slot);
    if (!ws_is_block(v)) return u"";
    Word *a = ws_ptr(v);
    std::u16string s;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) s.push_back((char16_t)char_at(a, (int64_t)i));
    return s;
}

// The area inside the object's frame, where its Posn and Size put it.
QwRect guiws_rect(Word index) {
    QwRect r{0, 0, 0, 0};
    qw_get_window_rect((QwHwnd)gui_object_hwnd(index), &r);
    return gui_frame_inner_rect(gui_object_find(index), gui_object_hwnd(index), r);
}

// The stand-in reader answers the names themselves, so the shaping of the result shows.
int guiws_reads;
void guiws_reader(bool simplify) {
    EXPECT_FALSE(simplify);
    guiws_reads++;
    pi_reg_set(REG_RSLT, ws_counted(Rarg()));
}
void guiws_refusing_reader(bool) { err_raise(EN_DOMAIN, 0, 0, "qwind1", 1); }

int guiws_moves;
int64_t guiws_button_style = -1;
bool guiws_raise;
std::vector<std::pair<uint32_t, uint64_t>> guiws_sent;
QwWndProc guiws_previous;
int64_t guiws_counting_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_WINDOWPOSCHANGED) guiws_moves++;
    if (msg == BM_SETSTYLE) guiws_button_style = (int64_t)wp;
    if (msg >= EM_REPLACESEL && msg <= EM_SETCUEBANNER) guiws_sent.push_back({msg, wp});
    if ((msg >= 5189 && msg <= 5191) || msg == 2243) guiws_sent.push_back({msg, (uint64_t)lp});  // docking: the value in lParam
    if (msg == 0x1609) guiws_sent.push_back({msg, std::char_traits<char16_t>::length((const char16_t *)(intptr_t)lp)});
    if (msg == BM_SETSTYLE && guiws_raise) std::feraiseexcept(FE_DIVBYZERO);
    return qw_call_window_proc(guiws_previous, h, msg, wp, lp);
}

}  // namespace

TEST(GuiWs, PosnAndSizeMoveTheWindowOnceAndKeepWhatIsNotGiven) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form"), guiws_pair(u"Coord", guiws_text(u"Pixel")),
                                          guiws_pair(u"Posn", guiws_ints({5, 6})), guiws_pair(u"Size", guiws_ints({50, 60}))}));
    QwHwnd w = (QwHwnd)gui_object_hwnd(f);
    guiws_previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    guiws_moves = 0;
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_list({guiws_pair(u"Posn", guiws_ints({10, 20})),
                                                        guiws_pair(u"Size", guiws_ints({30, 40}))})).raised);
    EXPECT_EQ(guiws_moves, 1);
    QwRect r = guiws_rect(f);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(qw_rect_height(r), 30);
    EXPECT_EQ(qw_rect_width(r), 40);
    // Size alone keeps the position; an empty height (32765) keeps the stored one.
    Word *empty = ws_alloc_array(ET_INT32, 1, 0);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Size", guiws_list({ws_word(empty), guiws_ints({70})}))).raised);
    r = guiws_rect(f);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(qw_rect_height(r), 30);
    EXPECT_EQ(qw_rect_width(r), 70);
    EXPECT_EQ(gui_rec_float(gui_object_find(f), GREC_SIZE + 4), 70.0f);
    guitest_end();
}

TEST(GuiWs, OldValuesAreReadBeforeAnythingChanges) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form"), guiws_text(u"Old")}));
    guiws_reads = 0;
    void (*installed)(bool) = ws_property_reader;
    ws_property_reader = nullptr;
    // Without a reader no old value can be given.
    AplErr e = guiws_call(quad_ws, u"W", guiws_pair(u"Caption", guiws_text(u"New")), true);
    EXPECT_EQ(e.number, EN_NONCE);
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"Old");
    ws_property_reader = guiws_reader;
    // A single pair answers its own old value; two pairs a vector of them.
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Caption", guiws_text(u"New")), true).raised);
    ASSERT_TRUE(ws_is_block(Rslt()));
    EXPECT_EQ(ws_kind(ws_ptr(Rslt())), BK_SIMPLE);
    slot_release(&Rslt());
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"New");
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_list({guiws_pair(u"Caption", guiws_text(u"A")),
                                                        guiws_pair(u"Active", guiws_ints({1}))}), true).raised);
    ASSERT_TRUE(ws_is_block(Rslt()));
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 2);
    slot_release(&Rslt());
    // A positional item has no name: DOMAIN ERROR before the caption changes.
    e = guiws_call(quad_ws, u"W", guiws_list({guiws_ints({5}), guiws_pair(u"Caption", guiws_text(u"C"))}), true);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"A");
    // A reader's refusal leaves the object as it was; without a result the same call writes.
    ws_property_reader = guiws_refusing_reader;
    e = guiws_call(quad_ws, u"W", guiws_pair(u"Caption", guiws_text(u"D")), true);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"A");
    EXPECT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Caption", guiws_text(u"D"))).raised);
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"D");
    EXPECT_EQ(guiws_reads, 2);
    ws_property_reader = installed;
    guitest_end();
}

TEST(GuiWs, AFailingPairLeavesTheLowerNumberedOnesApplied) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form"), guiws_text(u"Old")}));
    AplErr e = guiws_call(quad_ws, u"W", guiws_list({guiws_pair(u"OnTop", guiws_ints({2})),
                                                     guiws_pair(u"Caption", guiws_text(u"New"))}));
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"New");
    char16_t buf[8] = {};
    qw_get_window_text((QwHwnd)gui_object_hwnd(f), buf, 8);
    EXPECT_EQ(std::u16string(buf), u"New");
    // The staged value vector the failed call left is released by the next batch.
    EXPECT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"OnTop", guiws_ints({1}))).raised);
    EXPECT_EQ(*gui_staged_values(), 0u);
    // Raised above the other windows and marked in the record.
    QwHwnd w = (QwHwnd)gui_object_hwnd(f);
    EXPECT_EQ(qw_get_window(w, GW_HWNDFIRST), w);
    EXPECT_TRUE(gui_rec_u32(gui_object_find(f), GREC_OPTIONS) & 0x40);
    guitest_end();
}

TEST(GuiWs, RefusalsOfLiveObjects) {
    guitest_begin();
    guiws_make(u"W", guiws_text(u"Form"));
    guiws_make(u"W.L", guiws_text(u"List"));
    guiws_make(u"W.E", guiws_text(u"Edit"));
    guiws_make(u"W.D", guiws_list({guiws_text(u"DateTimePicker"), guiws_pair(u"DateTime", guiws_ints({36525}))}));
    guiws_make(u"W.C", guiws_list({guiws_text(u"Combo"), guiws_pair(u"Style", guiws_text(u"Simple"))}));
    struct {
        const char16_t *name;
        Word list;
        uint32_t error;
    } cases[] = {
        {u"W", guiws_list({guiws_text(u"Form")}), EN_NONCE},  // positional: Type
        {u"W.L", guiws_pair(u"VScroll", guiws_ints({1})), EN_NONCE},
        {u"W.E", guiws_pair(u"Style", guiws_text(u"Multi")), EN_NONCE},
        {u"W.D", guiws_pair(u"HasCheckBox", guiws_ints({1})), EN_DOMAIN},
        {u"W", guiws_pair(u"Docked", guiws_ints({1})), EN_DOMAIN},
        {u"W", guiws_pair(u"Justify", guiws_text(u"Left")), EN_NONCE},
        {u"W.C", guiws_pair(u"Rows", guiws_ints({3})), EN_NONCE},
        {u"#", guiws_pair(u"Translate", guiws_text(u"Inherit")), EN_DOMAIN},
        {u"W.Q", guiws_pair(u"Caption", guiws_text(u"x")), EN_VALUE},
    };
    for (auto &c : cases) {
        AplErr e = guiws_call(quad_ws, c.name, c.list);
        EXPECT_EQ(e.number, c.error) << (const char *)std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str();
    }
    // Root properties not marked changeable for the Root.
    gui_props_reset_defaults(0, 0);
    EXPECT_EQ(apl_catch([] { gui_apply_properties(GUI_ROOT, 2); }).number, EN_DOMAIN);
    slot_release(gui_staged_values());
    guitest_end();
}

TEST(GuiWs, StateStylesAndFlags) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_text(u"Form"));
    Word b = guiws_make(u"W.B", guiws_text(u"Button"));
    Word d = guiws_make(u"W.D", guiws_list({guiws_text(u"DateTimePicker"), guiws_pair(u"DateTime", guiws_ints({36525}))}));
    QwHwnd bw = (QwHwnd)gui_object_hwnd(b);
    guiws_previous = (QwWndProc)qw_set_window_long(bw, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.B", guiws_pair(u"Style", guiws_text(u"Check"))).raised);
    EXPECT_EQ(guiws_button_style, (int64_t)BS_AUTOCHECKBOX);
    qw_set_window_long(bw, GWL_WNDPROC, (int64_t)(intptr_t)guiws_previous);
    EXPECT_EQ(gui_object_find(b)[GREC_STYLE], 2);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Translate", guiws_text(u"Inherit"))).raised);
    EXPECT_EQ((gui_rec_flags(gui_object_find(f)) & GF_TRANSLATE) >> GF_TRANSLATE_SHIFT, 2u);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.D", guiws_pair(u"Align", guiws_text(u"Right"))).raised);
    EXPECT_TRUE(qw_get_window_long((QwHwnd)gui_object_hwnd(d), GWL_STYLE) & 0x20);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.D", guiws_pair(u"Align", guiws_text(u"Left"))).raised);
    EXPECT_FALSE(qw_get_window_long((QwHwnd)gui_object_hwnd(d), GWL_STYLE) & 0x20);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.B", guiws_pair(u"Active", guiws_ints({0}))).raised);
    EXPECT_FALSE(qw_is_window_enabled((QwHwnd)gui_object_hwnd(b)));
    EXPECT_FALSE(gui_rec_flags(gui_object_find(b)) & GF_ACTIVE);
    guitest_end();
}

TEST(GuiWs, TreeViewLinesRewriteTheStyleOnce) {
    guitest_begin();
    guiws_make(u"W", guiws_text(u"Form"));
    Word t = guiws_make(u"W.T", guiws_text(u"TreeView"));
    QwHwnd w = (QwHwnd)gui_object_hwnd(t);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.T", guiws_list({guiws_pair(u"HasLines", guiws_ints({2})),
                                                          guiws_pair(u"HasButtons", guiws_ints({1})),
                                                          guiws_pair(u"EditLabels", guiws_ints({1}))})).raised);
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & 0xF, 0xF);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.T", guiws_pair(u"HasLines", guiws_ints({1}))).raised);
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & 0xF, 0xB);
    guitest_end();
}

TEST(GuiWs, ColoursRepaintTheDescendantsWithDefaultColours) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form"), guiws_pair(u"Coord", guiws_text(u"Pixel")),
                                          guiws_pair(u"Size", guiws_ints({50, 50}))}));
    Word plain = guiws_make(u"W.A", guiws_list({guiws_text(u"Button"), guiws_pair(u"Coord", guiws_text(u"Pixel")), guiws_pair(u"Size", guiws_ints({10, 10}))}));
    Word own = guiws_make(u"W.B", guiws_list({guiws_text(u"Button"), guiws_pair(u"Coord", guiws_text(u"Pixel")), guiws_pair(u"Size", guiws_ints({10, 10})),
                                               guiws_pair(u"FCol", guiws_ints({1, 2, 3})),
                                               guiws_pair(u"BCol", guiws_ints({4, 5, 6}))}));
    // The stand-in windows are made empty: ⎕WS sizes them.
    for (const char16_t *n : {u"W", u"W.A", u"W.B"})
        ASSERT_FALSE(guiws_call(quad_ws, n, guiws_pair(u"Size", guiws_ints({20, 20}))).raised);
    for (QwHwnd h = (QwHwnd)gui_object_hwnd(f); h; h = qw_get_parent(h)) qw_show_window(h, SW_SHOW);
    for (Word i : {plain, own}) qw_show_window((QwHwnd)gui_object_hwnd(i), SW_SHOW);
    for (Word i : {f, plain, own}) qw_validate_rect((QwHwnd)gui_object_hwnd(i), nullptr);
    gui_props_reset_defaults(GC_FORM, GK_WINDOW, GUI_ROOT);
    gui_staging.fcol = 0x00FF0001u;
    ASSERT_FALSE(apl_catch([f] { gui_apply_properties(f, 165); }).raised);
    slot_release(gui_staged_values());
    QwRect r;
    EXPECT_EQ(gui_rec_u32(gui_object_find(f), GREC_FCOL), 0x00FF0001u);
    EXPECT_TRUE(qw_get_update_rect((QwHwnd)gui_object_hwnd(plain), &r));
    guitest_end();
}

TEST(GuiWs, ExceptionsOfABranchAreDomainErrorsAfterItRan) {
    guitest_begin();
    guiws_make(u"W", guiws_text(u"Form"));
    Word b = guiws_make(u"W.B", guiws_text(u"Button"));
    QwHwnd w = (QwHwnd)gui_object_hwnd(b);
    guiws_previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    guiws_raise = true;
    AplErr e = guiws_call(quad_ws, u"W.B", guiws_pair(u"Style", guiws_text(u"Radio")));
    guiws_raise = false;
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(gui_object_find(b)[GREC_STYLE], GUI_STYLE_RADIO);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)guiws_previous);
    guitest_end();
}

// Assigning Event through the namespace adds to the object's bindings (they are loaded first);
// a member property has no partner to take it here.
TEST(GuiWs, OnePropertyEventAddsToTheBindings) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form"), guiws_pair(u"Event", guiws_list({guiws_text(u"Close"), guiws_text(u"cb1")}))}));
    auto bindings = [] {
        EXPECT_FALSE(guiws_call(quad_wg, u"W", guiws_text(u"Event"), true).raised);
        Word n = ws_is_block(Rslt()) ? ws_array_count(ws_ptr(Rslt())) : 0;
        slot_release(&Rslt());
        return n;
    };
    EXPECT_EQ(bindings(), 1u);
    Rarg() = guiws_list({guiws_text(u"MouseDown"), guiws_text(u"cb2")});
    ASSERT_FALSE(apl_catch([f] { gui_set_one_property(f, 77); }).raised);
    EXPECT_EQ(bindings(), 2u);
    Rarg() = guiws_list({guiws_text(u"Close"), guiws_text(u"cb3")});  // changes the Close binding
    ASSERT_FALSE(apl_catch([f] { gui_set_one_property(f, 77); }).raised);
    EXPECT_EQ(bindings(), 2u);
    Rarg() = guiws_ints({1});
    EXPECT_EQ(apl_catch([f] { gui_set_one_property(f, 4096); }).number, (uint32_t)EN_NONCE);
    slot_release(&Rarg());
    guitest_end();
}

TEST(GuiWs, OnePropertyAndTheFinishingStep) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form"), guiws_text(u"Old")}));
    Rarg() = guiws_text(u"Assigned");
    ASSERT_FALSE(apl_catch([f] { gui_set_one_property(f, 1); }).raised);
    EXPECT_EQ(Rarg(), 0u);
    EXPECT_EQ(guiws_held_text(f, GS_TEXT), u"Assigned");
    EXPECT_EQ(*gui_staged_values(), 0u);
    // A value the setter refuses is an error, and is let go at once.
    Rarg() = guiws_text(u"high");
    EXPECT_TRUE(apl_catch([f] { gui_set_one_property(f, 169); }).raised);
    EXPECT_EQ(gui_property_value(), 0u);
    Rarg() = guiws_ints({1});
    ASSERT_FALSE(apl_catch([f] { gui_set_one_property(f, 169); }).raised);
    EXPECT_EQ(gui_property_value(), 0u);
    // Kept as staged: Data and Hint.
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_list({guiws_pair(u"Data", guiws_text(u"kept")),
                                                        guiws_pair(u"Hint", guiws_text(u"tip"))})).raised);
    EXPECT_EQ(guiws_held_text(f, GS_DATA), u"kept");
    EXPECT_EQ(guiws_held_text(f, GS_HINT), u"tip");
    // The staged vector goes also when the object has gone.
    gui_stage_slot(0);
    gui_finish_properties(9999, GUI_APPLIED_SHAPE, true);
    EXPECT_EQ(*gui_staged_values(), 0u);
    // A Timer stopped by Interval 0 and started again.
    Word t = guiws_make(u"T", guiws_list({guiws_text(u"Timer"), guiws_pair(u"Interval", guiws_ints({100}))}));
    ASSERT_FALSE(guiws_call(quad_ws, u"T", guiws_pair(u"Interval", guiws_ints({0}))).raised);
    EXPECT_EQ(gui_rec_u32(gui_object_find(t), GREC_HEAD + 8), 0u);
    ASSERT_FALSE(guiws_call(quad_ws, u"T", guiws_pair(u"Interval", guiws_ints({40}))).raised);
    EXPECT_EQ(gui_rec_u32(gui_object_find(t), GREC_HEAD + 8), 40u);
    guitest_end();
}

TEST(GuiWs, EditMessagesInPropertyOrderAndTabIndex) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_text(u"Form"));
    Word e = guiws_make(u"W.E", guiws_text(u"Edit"));
    Word b = guiws_make(u"W.B", guiws_text(u"Button"));
    QwHwnd w = (QwHwnd)gui_object_hwnd(e);
    guiws_previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    guiws_sent.clear();
    ASSERT_FALSE(guiws_call(quad_ws, u"W.E", guiws_list({guiws_pair(u"ReadOnly", guiws_ints({1})),
                                                          guiws_pair(u"Password", guiws_text(u"*")),
                                                          guiws_pair(u"MaxLength", guiws_ints({10}))})).raised);
    std::vector<std::pair<uint32_t, uint64_t>> want = {{EM_LIMITTEXT, 10}, {EM_SETPASSWORDCHAR, u'*'}, {EM_SETREADONLY, 1}};
    EXPECT_EQ(guiws_sent, want);
    EXPECT_TRUE(gui_rec_u32(gui_object_find(e), GREC_OPTIONS) & 1);
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)guiws_previous);
    // TabIndex 1 (index origin 1) makes the Button the first child.
    ASSERT_FALSE(guiws_call(quad_ws, u"W.B", guiws_pair(u"TabIndex", guiws_ints({1}))).raised);
    EXPECT_EQ(ws_ptr(gui_object_block(f)[GOB_FIRST_CHILD]), gui_object_block(b));
    guitest_end();
}

TEST(GuiWs, RangesGivenTogetherAreAppliedOnce) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_text(u"Form"));
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_list({guiws_pair(u"YRange", guiws_ints({10, 20})),
                                                        guiws_pair(u"XRange", guiws_ints({30, 40}))})).raised);
    double ranges[4];
    gui_object_ranges(f, ranges);
    EXPECT_EQ(ranges[0], 30);
    EXPECT_EQ(ranges[1], 40);
    EXPECT_EQ(ranges[2], 10);
    EXPECT_EQ(ranges[3], 20);
    EXPECT_EQ(GivenPropertyFlags[178], 0);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"YRange", guiws_ints({0, 5}))).raised);
    gui_object_ranges(f, ranges);
    EXPECT_EQ(ranges[0], 30);
    EXPECT_EQ(ranges[3], 5);
    guitest_end();
}

TEST(GuiWs, FormThumbAfterItsRange) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_text(u"Form"));
    QwHwnd w = (QwHwnd)gui_object_hwnd(f);
    // Thumb is applied before Range by number, but Range goes first.
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_list({guiws_pair(u"Thumb", guiws_ints({30, 40})),
                                                        guiws_pair(u"Range", guiws_ints({50, 60}))})).raised);
    EXPECT_EQ(qw_get_scroll_pos(w, SB_VERT), 30);
    EXPECT_EQ(qw_get_scroll_pos(w, SB_HORZ), 40);
    QwScrollInfo si{SIF_RANGE, 0, 0, 0, 0, 0};
    qw_get_scroll_info(w, SB_HORZ, &si);
    EXPECT_EQ(si.max, 60);
    EXPECT_EQ(guiws_call(quad_ws, u"W", guiws_pair(u"Thumb", guiws_ints({51, 1}))).number, EN_DOMAIN);
    EXPECT_EQ(qw_get_scroll_pos(w, SB_VERT), 30);
    guitest_end();
}

TEST(GuiWs, ListViewViewsAndTheProgressMarquee) {
    guitest_begin();
    guiws_make(u"W", guiws_text(u"Form"));
    Word l = guiws_make(u"W.L", guiws_text(u"ListView"));
    Word p = guiws_make(u"W.P", guiws_text(u"ProgressBar"));
    QwHwnd lw = (QwHwnd)gui_object_hwnd(l), pw = (QwHwnd)gui_object_hwnd(p);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.L", guiws_pair(u"View", guiws_text(u"Report"))).raised);
    EXPECT_EQ(qw_get_window_long(lw, GWL_STYLE) & 3, 1);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.L", guiws_pair(u"View", guiws_text(u"List"))).raised);
    EXPECT_EQ(qw_get_window_long(lw, GWL_STYLE) & 3, 3);
    EXPECT_EQ((gui_rec_u32(gui_object_find(l), GREC_OPTIONS) >> 14) & 0xF, 2u);
    ASSERT_FALSE(guiws_call(quad_ws, u"W.L", guiws_pair(u"AutoArrange", guiws_ints({1}))).raised);
    EXPECT_TRUE(qw_get_window_long(lw, GWL_STYLE) & 0x100);
    guiws_previous = (QwWndProc)qw_set_window_long(pw, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    guiws_sent.clear();
    ASSERT_FALSE(guiws_call(quad_ws, u"W.P", guiws_pair(u"Interval", guiws_ints({-1}))).raised);
    std::vector<std::pair<uint32_t, uint64_t>> want = {{WM_USER + 10, 0}};
    EXPECT_EQ(guiws_sent, want);
    qw_set_window_long(pw, GWL_WNDPROC, (int64_t)(intptr_t)guiws_previous);
    guitest_end();
}

// The Clipboard's formats: the first one opens and empties the clipboard, the others follow on it,
// the finishing step closes it; a clipboard held by another window is a DOMAIN ERROR with nothing
// changed; an error unwinding through an open batch closes it.
TEST(GuiWs, ClipboardFormatsShareOneOpening) {
    guitest_begin();
    QwHwnd other = qw_create_window(0, u"STATIC", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(qw_open_clipboard(other));
    qw_empty_clipboard();
    QwGlobal old = qw_global_alloc(GMEM_MOVEABLE, 4);
    qw_set_clipboard_data(CF_TEXT, old);
    guiws_make(u"B", guiws_list({guiws_text(u"Bitmap")}));
    guiws_make(u"C", guiws_list({guiws_text(u"Clipboard")}));
    // Held open elsewhere: refused before anything is written.
    AplErr e = guiws_call(quad_ws, u"C", guiws_pair(u"Text", guiws_text(u"x")));
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(err_last_record().number, (uint32_t)EN_DOMAIN);
    EXPECT_TRUE(qw_is_clipboard_format_available(CF_TEXT));
    ASSERT_TRUE(qw_close_clipboard());
    // Text, then the Picture on the same opening (a Bitmap without a picture adds nothing).
    ASSERT_FALSE(guiws_call(quad_ws, u"C", guiws_list({guiws_pair(u"Text", guiws_text(u"a\U0001D49Cb")),
                                                        guiws_pair(u"Picture", guiws_text(u"B"))})).raised);
    EXPECT_FALSE(clip_batch_is_open());
    EXPECT_EQ(qw_get_open_clipboard_window(), (QwHwnd)0);
    EXPECT_EQ(qw_count_clipboard_formats(), 1);
    ASSERT_TRUE(qw_open_clipboard(other));
    EXPECT_EQ(qw_enum_clipboard_formats(0), CF_UNICODETEXT);
    QwGlobal h = qw_get_clipboard_data(CF_UNICODETEXT);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t *>(qw_global_lock(h))), u"a\U0001D49Cb");
    qw_global_unlock(h);
    qw_close_clipboard();
    // Read back with the pair combined: three characters.
    Word text = clip_read_text();
    EXPECT_EQ(ws_array_count(ws_ptr(text)), 3u);
    EXPECT_EQ(char_at(ws_ptr(text), 1), 0x1D49Cu);
    slot_release(&text);
    // An error while the batch holds the clipboard: closed on the way out.
    e = apl_catch([] {
        ClipBatchGuard guard;
        clip_batch_open();
        err_raise(EN_DOMAIN, 0, 0, "qwind1", 1);
    });
    EXPECT_TRUE(e.raised);
    EXPECT_FALSE(clip_batch_is_open());
    EXPECT_EQ(qw_get_open_clipboard_window(), (QwHwnd)0);
    guitest_end();
}

// The empty DateTime is refused unless the picker's window can show no date.
TEST(GuiWs, EmptyDateTimeNeedsShowNone) {
    guitest_begin();
    guiws_make(u"W", guiws_list({guiws_text(u"Form")}));
    Word p = guiws_make(u"W.P", guiws_list({guiws_text(u"DateTimePicker"), guiws_pair(u"DateTime", guiws_ints({36525}))}));
    Word empty = ws_counted(reg_ctx.shared_scalars[2]);
    EXPECT_TRUE(guiws_call(quad_ws, u"W.P", guiws_pair(u"DateTime", empty)).raised);
    QwHwnd w = (QwHwnd)gui_object_hwnd(p);
    qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) | 0x2);  // DTS_SHOWNONE
    empty = ws_counted(reg_ctx.shared_scalars[2]);
    EXPECT_FALSE(guiws_call(quad_ws, u"W.P", guiws_pair(u"DateTime", empty)).raised);
    EXPECT_FALSE(guiws_call(quad_ws, u"W.P", guiws_pair(u"DateTime", guiws_ints({40000}))).raised);
    guitest_end();
}

// A frame's docking mode: switched on from off it is told twice, switched off once, the caption
// switch once; a command-link Button is sent its Note.
TEST(GuiWs, DockingModesAndNotesReachTheWindow) {
    guitest_begin();
    Word f = guiws_make(u"W", guiws_list({guiws_text(u"Form")}));
    QwHwnd w = (QwHwnd)gui_object_hwnd(f);
    guiws_previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    guiws_sent.clear();
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Dockable", guiws_text(u"Disabled"))).raised);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Dockable", guiws_text(u"Always"))).raised);
    // Dockable: the Form's window is a dockable kind under the object's index; Never takes it
    // off the list (a refused value keeps it: gui_ws.aplt).
    DockNode *node = dock_node_of(w);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->dock_id, (uint32_t)f);
    EXPECT_EQ(node->flags, DOCK_FORM_FLAGS | DF_TEMPORARY);
    EXPECT_EQ(dock_find((uint32_t)f), node);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Dockable", guiws_text(u"Always"))).raised);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"Dockable", guiws_text(u"Never"))).raised);
    EXPECT_EQ(dock_node_of(w), nullptr);
    EXPECT_EQ(dock_find((uint32_t)f), nullptr);
    ASSERT_FALSE(guiws_call(quad_ws, u"W", guiws_pair(u"DockShowCaption", guiws_ints({0}))).raised);
    std::vector<std::pair<uint32_t, uint64_t>> want = {{2243, 0}, {5191, 0}, {5191, 1}, {5190, 0}, {5189, 0}};
    // A Form's window passes what it does not handle along its procedure chain, through this
    // procedure a second time: each message shows twice in a row.
    guiws_sent.erase(std::unique(guiws_sent.begin(), guiws_sent.end()), guiws_sent.end());
    EXPECT_EQ(guiws_sent, want);
    Word b = guiws_make(u"W.B", guiws_list({guiws_text(u"Button"), guiws_pair(u"Style", guiws_text(u"CommandLink"))}));
    QwHwnd bw = (QwHwnd)gui_object_hwnd(b);
    guiws_previous = (QwWndProc)qw_set_window_long(bw, GWL_WNDPROC, (int64_t)(intptr_t)guiws_counting_proc);
    guiws_sent.clear();
    ASSERT_FALSE(guiws_call(quad_ws, u"W.B", guiws_pair(u"Note", guiws_text(u"see"))).raised);
    // (the button's own painting aside)
    guiws_sent.erase(std::remove_if(guiws_sent.begin(), guiws_sent.end(), [](const auto &m) { return m.first < WM_USER; }),
                     guiws_sent.end());
    want = {{0x1609, 3}};
    EXPECT_EQ(guiws_sent, want);
    guitest_end();
}

// A numeric field shows a new Value with its Decimals, and shows it again when they change.
TEST(GuiWs, NumericFieldValueAndDecimals) {
    guitest_begin();
    guiws_make(u"W", guiws_list({guiws_text(u"Form")}));
    Word e = guiws_make(u"W.E", guiws_list({guiws_text(u"Edit")}));
    gui_rec_set_u32(gui_object_get(e), GREC_FIELD_TYPE, 1);  // Numeric
    Word *half = ws_alloc_array(ET_DOUBLE, 0, 1);
    *reinterpret_cast<double *>(ws_array_data(half)) = 2.5;
    ASSERT_FALSE(guiws_call(quad_ws, u"W.E", guiws_list({guiws_pair(u"Decimals", guiws_ints({2})),
                                                          guiws_pair(u"Value", ws_word(half))})).raised);
    QwHwnd w = (QwHwnd)gui_object_hwnd(e);
    char16_t text[32] = {};
    qw_get_window_text(w, text, 32);
    EXPECT_EQ(std::u16string(text), u"2.50");
    ASSERT_FALSE(guiws_call(quad_ws, u"W.E", guiws_pair(u"Decimals", guiws_ints({0}))).raised);
    qw_get_window_text(w, text, 32);
    EXPECT_NE(std::u16string(text), u"2.50");
    EXPECT_EQ(gui_rec_u32(gui_object_find(e), GREC_DECIMALS), 0u);
    guitest_end();
}
