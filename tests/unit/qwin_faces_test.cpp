// The faces of qwin's standard controls and the frames of windows as the user sees them: the
// surface a window starts with, push buttons, check boxes, radio buttons, group boxes, static
// texts, edit fields, list boxes, combo boxes and scroll bars in the classic look, the caption
// bar, and each repainted after a change at the next turn of the queue. Text is the test font's
// (fixed widths: 7 pixels for most characters, 16 high), so places are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/controls/ctlface.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/icon.h"
#include "host/draw/blit.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "pngread.h"
#include "qwtest.h"

namespace {

std::vector<uint32_t> faces_notices;

int64_t faces_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) faces_notices.push_back((uint32_t)(wp >> 16));
    return qw_def_window_proc(h, msg, wp, lp);
}

QwColor sys(int32_t i) { return qw_get_sys_color(i); }

class QwFaces : public ::testing::Test {
protected:
    QwHwnd parent = 0;
    void SetUp() override {
        faces_notices.clear();
        qwtest_begin(u"FacesParent", faces_parent_proc);
        parent = qw_create_window(0, u"FacesParent", u"", WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0);
        ASSERT_NE(parent, 0u);
        qwt_pump();
    }
    void TearDown() override { qwtest_end(); }
    QwHwnd make(const char16_t *cls, uint32_t style, const char16_t *text = u"", QwRect r = {10, 10, 110, 34}) {
        return qw_create_window(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                parent, 7, 0);
    }
    // What the window shows once the queue is pumped.
    static const std::vector<QwDraw> &shown(QwHwnd h) {
        qwt_pump();
        return qw_display_list(h);
    }
    static std::vector<QwDraw> of_kind(const std::vector<QwDraw> &list, QwDrawKind k) {
        std::vector<QwDraw> out;
        for (const QwDraw &d : list)
            if (d.kind == k) out.push_back(d);
        return out;
    }
    static std::vector<std::u16string> texts(QwHwnd h) {
        std::vector<std::u16string> out;
        for (const QwDraw &d : of_kind(shown(h), QW_DRAW_TEXT)) out.push_back(d.text);
        return out;
    }
    static bool has_shape(const std::vector<QwDraw> &list, uint32_t shape) {
        return std::any_of(list.begin(), list.end(), [&](const QwDraw &d) { return d.kind == QW_DRAW_SHAPE && d.shape == shape; });
    }
    // A pixel of the window's composed picture, window coordinates.
    static QwColor pixel(QwHwnd h, int32_t x, int32_t y) {
        QwSurface *s = qw_compose(h);
        QwColor c = qw_surface_pixel(s, x, y);
        qw_surface_free(s);
        return c;
    }
    static QwColor own_pixel(QwHwnd h, int32_t x, int32_t y) { return qw_surface_pixel(qw_window(h)->surface, x, y); }
    static int64_t at(int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; }
};

// ---- Surfaces ----

// Nothing of a surface is left uninitialised: a new window shows its class's background, one
// whose class has none the face colour, and so does the area a larger size adds. Sizes no
// surface can have leave the window without pixels, and a size that can brings them back.
TEST_F(QwFaces, SurfacesStartInTheirClassColourWhateverTheirSize) {
    QwClassInfo bare{u"FacesBare", nullptr, 0, 0};
    ASSERT_NE(qw_register_class(&bare), 0u);
    struct Case {
        const char16_t *cls;
        QwColor colour;
    } cases[] = {{u"Edit", sys(COLOR_WINDOW)}, {u"Button", sys(COLOR_BTNFACE)}, {u"FacesBare", sys(COLOR_BTNFACE)}};
    for (const Case &c : cases) {
        QwHwnd h = qw_create_window(0, c.cls, u"", WS_CHILD, 0, 0, 10, 10, parent, 1, 0);  // hidden: never painted
        EXPECT_EQ(own_pixel(h, 5, 5), c.colour) << (char)c.cls[0];
    }
    QwHwnd h = qw_create_window(0, u"FacesBare", u"", WS_CHILD, 0, 0, 10, 10, parent, 1, 0);
    qw_move_window(h, 0, 0, 40, 30, false);
    EXPECT_EQ(own_pixel(h, 35, 25), sys(COLOR_BTNFACE));
    for (int32_t side : {0, 32000}) {
        qw_move_window(h, 0, 0, side, side, false);
        QwHdc dc = qw_get_dc(h);
        QwRect r{0, 0, 5, 5};
        qw_fill_rect(dc, &r, qw_get_stock_object(BLACK_BRUSH));  // clipped to nothing, or no pixels to draw on
        qw_release_dc(h, dc);
        qwt_pump();
        QwSurface *s = qw_compose(parent);
        EXPECT_NE(s, nullptr) << side;
        qw_surface_free(s);
    }
    EXPECT_EQ(qw_window(h)->surface, nullptr) << "32000 pixels square is more than a surface holds";
    qw_move_window(h, 0, 0, 20, 20, false);
    ASSERT_NE(qw_window(h)->surface, nullptr);
    EXPECT_EQ(own_pixel(h, 10, 10), sys(COLOR_BTNFACE));
}

// ---- Buttons ----

// A push button in each state: raised edges (sunken while pushed), the default or focused
// button's frame, the focus frame, the caption centred in the button's text colour, embossed
// grey when disabled.
TEST_F(QwFaces, PushButtonFacesFollowTheirState) {
    struct Case {
        const char *what;
        uint32_t style;
        bool pushed, focused, disabled;
        uint32_t edge;
        bool framed;
    } cases[] = {
        {"plain", BS_PUSHBUTTON, false, false, false, EDGE_RAISED, false},
        {"pushed", BS_PUSHBUTTON, true, false, false, EDGE_SUNKEN, false},
        {"default", BS_DEFPUSHBUTTON, false, false, false, EDGE_RAISED, true},
        {"focused", BS_PUSHBUTTON, false, true, false, EDGE_RAISED, true},
        {"disabled", BS_PUSHBUTTON, false, false, true, EDGE_RAISED, false},
    };
    for (const Case &c : cases) {
        QwHwnd b = make(u"Button", c.style, u"Go");
        if (c.pushed) qw_send(b, BM_SETSTATE, 1, 0);
        if (c.focused) qw_set_focus(b);
        if (c.disabled) qw_enable_window(b, false);
        const std::vector<QwDraw> &list = shown(b);
        std::vector<QwDraw> edges = of_kind(list, QW_DRAW_EDGE), frames = of_kind(list, QW_DRAW_FRAME),
                            text = of_kind(list, QW_DRAW_TEXT);
        ASSERT_EQ(edges.size(), 1u) << c.what;
        EXPECT_EQ(edges[0].edge, c.edge) << c.what;
        EXPECT_EQ(frames.size() == 1 && frames[0].colors[0] == sys(COLOR_WINDOWFRAME), c.framed) << c.what;
        EXPECT_EQ(has_shape(list, QW_SHAPE_FOCUS), c.focused) << c.what;
        ASSERT_EQ(text.size(), c.disabled ? 2u : 1u) << c.what;
        EXPECT_EQ(text.back().text, u"Go");
        EXPECT_EQ(text.back().colors[0], sys(c.disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT)) << c.what;
        if (c.disabled) {
            EXPECT_EQ(text[0].colors[0], sys(COLOR_BTNHIGHLIGHT));
        }
        // Centred: 14 pixels of text in the 100-pixel button.
        EXPECT_EQ(text.back().box.left, (100 - 14) / 2 + (c.pushed ? 1 : 0)) << c.what;
        qw_destroy_window(b);
    }
}

// Pressing shows the sunken face until the release, which clicks.
TEST_F(QwFaces, APressSinksTheButtonUntilTheRelease) {
    QwHwnd b = make(u"Button", BS_PUSHBUTTON, u"Go");
    qw_input_mouse(b, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    EXPECT_EQ(of_kind(shown(b), QW_DRAW_EDGE)[0].edge, EDGE_SUNKEN);
    qw_input_mouse(b, WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ(of_kind(shown(b), QW_DRAW_EDGE)[0].edge, EDGE_RAISED);
    EXPECT_EQ(faces_notices, std::vector<uint32_t>{BN_CLICKED});
}

// Check boxes and radio buttons: the glyph at the left, vertically centred, its mark when
// checked (grey when indeterminate or disabled), the caption after it, a frame round the
// caption while focused.
TEST_F(QwFaces, CheckBoxesAndRadioButtonsShowTheirMarks) {
    struct Case {
        const char *what;
        uint32_t style;
        int32_t state;
        bool disabled;
        QwColor middle;  // the glyph's middle pixel
    } cases[] = {
        {"box off", BS_AUTOCHECKBOX, 0, false, sys(COLOR_WINDOW)},
        {"box on", BS_AUTOCHECKBOX, 1, false, sys(COLOR_WINDOWTEXT)},
        {"box grey", BS_3STATE, 2, false, sys(COLOR_GRAYTEXT)},
        {"box disabled", BS_AUTOCHECKBOX, 1, true, sys(COLOR_GRAYTEXT)},
        {"radio off", BS_AUTORADIOBUTTON, 0, false, sys(COLOR_WINDOW)},
        {"radio on", BS_AUTORADIOBUTTON, 1, false, sys(COLOR_WINDOWTEXT)},
    };
    for (const Case &c : cases) {
        QwHwnd b = make(u"Button", c.style, u"Check");
        qw_send(b, BM_SETCHECK, (uint64_t)c.state, 0);
        if (c.disabled) qw_enable_window(b, false);
        shown(b);
        // A 24-pixel button: the 13-pixel glyph from row 5; its middle at (6, 11).
        EXPECT_EQ(own_pixel(b, 6, 11), c.middle) << c.what;
        std::vector<QwDraw> text = of_kind(qw_display_list(b), QW_DRAW_TEXT);
        ASSERT_FALSE(text.empty()) << c.what;
        EXPECT_EQ(text.back().box.left, 17) << c.what;
        qw_destroy_window(b);
    }
    QwHwnd b = make(u"Button", BS_AUTOCHECKBOX | BS_LEFTTEXT, u"Check");
    qw_set_focus(b);
    shown(b);
    EXPECT_EQ(own_pixel(b, 100 - 13, 5), sys(COLOR_BTNSHADOW)) << "the glyph at the right";
    EXPECT_TRUE(has_shape(qw_display_list(b), QW_SHAPE_FOCUS));
    // A click checks an auto box and repaints it at the next turn.
    qwt_click(b, 50, 10);
    shown(b);
    EXPECT_EQ(own_pixel(b, 100 - 13 + 6, 11), sys(COLOR_WINDOWTEXT));
}

// A group box: an etched frame through the middle of its caption, the caption in a gap near
// the left.
TEST_F(QwFaces, AGroupBoxIsEtchedWithItsCaption) {
    QwHwnd g = make(u"Button", BS_GROUPBOX, u"Group", {10, 10, 210, 110});
    const std::vector<QwDraw> &list = shown(g);
    std::vector<QwDraw> edges = of_kind(list, QW_DRAW_EDGE), text = of_kind(list, QW_DRAW_TEXT);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].edge, EDGE_ETCHED);
    EXPECT_EQ(edges[0].box.top, 8);  // half the text's height
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, u"Group");
    EXPECT_EQ(text[0].box.left, 10);
    EXPECT_EQ(own_pixel(g, 30, 8), sys(COLOR_BTNFACE)) << "the frame is broken behind the caption";
    EXPECT_EQ(own_pixel(g, 100, 8), sys(COLOR_BTNSHADOW)) << "and whole after it";
    // What it groups is made after it, so drawn below it: its inside shows them (a dialog's
    // Direction group and its Up button), where a GUI Group, the parent of what it holds, keeps
    // its face.
    QwHwnd up = make(u"Button", BS_AUTORADIOBUTTON, u"Up", {20, 40, 120, 60});
    shown(up);
    shown(g);
    EXPECT_EQ(pixel(parent, 20 + 6, 40 + 10), own_pixel(up, 6, 10)) << "the button's glyph shows inside the frame";
    EXPECT_NE(own_pixel(up, 6, 10), sys(COLOR_BTNFACE));
    QwPoint at{20 + 6, 40 + 10};
    EXPECT_EQ(qw_input_window_at(parent, &at), up) << "and the pointer reaches them through it";
}

// ---- Static texts ----

TEST_F(QwFaces, StaticTextKeepsItsAlignment) {
    struct Case {
        uint32_t style;
        int32_t left;
    } cases[] = {{SS_LEFT, 0}, {SS_CENTER, (100 - 14) / 2}, {SS_RIGHT, 100 - 14}};
    for (const Case &c : cases) {
        QwHwnd s = make(u"Static", c.style, u"ab");
        std::vector<QwDraw> text = of_kind(shown(s), QW_DRAW_TEXT);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].box.left, c.left) << c.style;
        EXPECT_EQ(text[0].colors[0], sys(COLOR_WINDOWTEXT));
        qw_destroy_window(s);
    }
    // Its parent chooses the colours; a disabled one is greyed.
    QwHwnd s = make(u"Static", 0, u"ab");
    qw_enable_window(s, false);
    std::vector<QwDraw> text = of_kind(shown(s), QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[1].colors[0], sys(COLOR_GRAYTEXT));
    // A new text shows at the next turn, the old one gone from the list.
    qw_enable_window(s, true);
    qw_set_window_text(s, u"new");
    EXPECT_EQ(texts(s), std::vector<std::u16string>{u"new"});
}

// ---- Edit fields ----

// The text from the formatting rectangle's left; the password character in its place; the
// selection highlighted and the caret after it while the field has the focus.
TEST_F(QwFaces, AnEditShowsItsTextSelectionAndCaret) {
    QwHwnd e = make(u"Edit", ES_AUTOHSCROLL, u"abcde");
    std::vector<QwDraw> text = of_kind(shown(e), QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, u"abcde");
    EXPECT_EQ(text[0].box.left, 1);
    EXPECT_EQ(qw_caret()->window, 0u) << "no caret without the focus";
    qw_send(e, EM_SETPASSWORDCHAR, u'*', 0);
    EXPECT_EQ(texts(e), std::vector<std::u16string>{u"*****"});
    qw_send(e, EM_SETPASSWORDCHAR, 0, 0);
    qw_set_focus(e);
    qw_send(e, EM_SETSEL, 1, 3);
    const std::vector<QwDraw> &list = shown(e);
    text = of_kind(list, QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0].text, u"a");
    EXPECT_EQ(text[1].text, u"bc");
    EXPECT_EQ(text[1].colors[0], sys(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(text[1].from.left, 8);
    EXPECT_EQ(own_pixel(e, 9, 1), sys(COLOR_HIGHLIGHT)) << "behind the selection";
    EXPECT_EQ(text[2].text, u"de");
    // The caret: one pixel wide at the selection's end (after "abc": 1 + 21).
    EXPECT_EQ(qw_caret()->window, e);
    EXPECT_EQ(qw_caret()->x, 22);
    EXPECT_EQ(own_pixel(e, 22, 5), sys(COLOR_WINDOWTEXT));
    // A click places the caret between the characters nearest the pointer.
    qwt_click(e, 1 + 14 + 3, 5);
    qwt_pump();
    uint32_t lo = 9, hi = 9;
    qw_send(e, EM_GETSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi);
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(hi, 2u);
    // Leaving takes the caret away and keeps no highlight.
    qw_set_focus(0);
    EXPECT_EQ(texts(e), std::vector<std::u16string>{u"abcde"});
    EXPECT_EQ(qw_caret()->window, 0u);
}

// A text wider than the field scrolls so that the caret stays in view; a read-only or
// disabled field sits on the face colour, a disabled one in grey.
TEST_F(QwFaces, AnEditScrollsToItsCaretAndGreysWhenDisabled) {
    std::u16string long_text(40, u'x');  // 280 pixels in a 100-pixel field
    QwHwnd e = make(u"Edit", ES_AUTOHSCROLL, long_text.c_str());
    qw_set_focus(e);
    qw_send(e, EM_SETSEL, 40, 40);
    shown(e);
    EXPECT_GE(qw_caret()->x, 1);
    EXPECT_LT(qw_caret()->x, 99);
    std::vector<QwDraw> text = of_kind(qw_display_list(e), QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].points[0].x + 280, qw_caret()->x) << "the text's end at the caret";
    qw_send(e, EM_SETSEL, 0, 0);
    shown(e);
    EXPECT_EQ(qw_caret()->x, 1) << "back at the start";
    qw_set_focus(0);
    qw_send(e, EM_SETREADONLY, 1, 0);
    EXPECT_EQ(of_kind(shown(e), QW_DRAW_FILL)[0].colors[0], sys(COLOR_BTNFACE));
    qw_send(e, EM_SETREADONLY, 0, 0);
    qw_enable_window(e, false);
    text = of_kind(shown(e), QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].colors[0], sys(COLOR_GRAYTEXT));
}

// ---- Lists ----

// Items from the top one, the current one highlighted; the window's scroll bar in step with
// them, disabled while everything shows; the bar, the wheel and the keys scroll.
TEST_F(QwFaces, AListShowsItsItemsAndScrolls) {
    QwHwnd l = make(u"ListBox", WS_VSCROLL | LBS_NOTIFY, u"", {10, 10, 110, 90});  // 5 rows of 16
    for (int i = 0; i < 3; i++) qw_send(l, LB_ADDSTRING, 0, (int64_t)(intptr_t)(u"item" + std::u16string(1, (char16_t)(u'0' + i))).c_str());
    QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
    shown(l);
    CtlScrollLayout bar = ctlface_scroll_layout(qw_nc_layout(l).vscroll, true, qw_window(l)->scroll[SB_VERT]);
    EXPECT_FALSE(bar.enabled) << "three items in five rows";
    for (int i = 3; i < 12; i++)
        qw_send(l, LB_ADDSTRING, 0, (int64_t)(intptr_t)(u"item" + std::u16string(1, (char16_t)(u'a' + i - 3))).c_str());
    qw_send(l, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(texts(l), (std::vector<std::u16string>{u"item0", u"item1", u"item2", u"itema", u"itemb"}));
    ASSERT_TRUE(qw_get_scroll_info(l, SB_VERT, &si));
    EXPECT_EQ(si.max, 11);
    EXPECT_EQ(si.page, 5u);
    EXPECT_EQ(si.pos, 0);
    EXPECT_EQ(own_pixel(l, 40, 16 + 8), sys(COLOR_HIGHLIGHT)) << "the current item";
    // The bar is drawn in the frame with its thumb.
    bar = ctlface_scroll_layout(qw_nc_layout(l).vscroll, true, qw_window(l)->scroll[SB_VERT]);
    EXPECT_TRUE(bar.enabled);
    QwRect r;
    qw_get_client_rect(l, &r);
    struct Step {
        uint32_t msg;
        uint64_t wp;
        int32_t top;
    } steps[] = {
        {WM_VSCROLL, SB_PAGEDOWN, 5},
        {WM_VSCROLL, qw_make_wparam(SB_THUMBTRACK, 9), 7},  // no further than the last page
        {WM_VSCROLL, SB_LINEUP, 6},
        {WM_MOUSEWHEEL, (uint64_t)(uint16_t)(int16_t)(WHEEL_DELTA) << 16, 3},
        {WM_VSCROLL, SB_TOP, 0},
    };
    for (const Step &s : steps) {
        qw_send(l, s.msg, s.wp, 0);
        EXPECT_EQ(qw_send(l, LB_GETTOPINDEX, 0, 0), s.top);
        EXPECT_EQ(qw_get_scroll_pos(l, SB_VERT), s.top);
    }
    // The keys move the current item and keep it in view.
    qw_set_focus(l);
    qwt_key(l, VK_END, 0);
    qwt_pump();
    EXPECT_EQ(qw_send(l, LB_GETCURSEL, 0, 0), 11);
    EXPECT_EQ(qw_send(l, LB_GETTOPINDEX, 0, 0), 7);
    EXPECT_TRUE(has_shape(shown(l), QW_SHAPE_FOCUS)) << "the focused list frames its current item";
    // A press on the bar's upper arrow, in the frame, scrolls a line.
    QwNcLayout nc = qw_nc_layout(l);
    QwPoint o = qw_client_origin(l);
    qwt_click(l, nc.vscroll.left + 5 - o.x, nc.vscroll.top + 5 - o.y);
    qwt_pump();
    EXPECT_EQ(qw_send(l, LB_GETTOPINDEX, 0, 0), 6);
}

// A font given to a list or combo makes its items and field as high as a line of it (never
// below the default heights); a height given by message stays.
TEST_F(QwFaces, ListsAndCombosFollowTheirFont) {
    QwLogFont lf{};
    lf.lfHeight = 24;  // the test font's cell height
    QwGdiObj big = qw_create_font_indirect(&lf);
    QwHwnd l = make(u"ListBox", WS_VSCROLL, u"", {10, 10, 110, 110});
    QwHwnd c = make(u"ComboBox", CBS_DROPDOWNLIST, u"", {120, 10, 220, 130});
    qw_send(l, WM_SETFONT, big, 1);
    qw_send(c, WM_SETFONT, big, 1);
    EXPECT_EQ(qw_send(l, LB_GETITEMHEIGHT, 0, 0), 24);
    EXPECT_EQ(qw_send(c, CB_GETITEMHEIGHT, (uint64_t)-1, 0), 24 + 4);
    QwRect w;
    qw_get_window_rect(c, &w);
    EXPECT_EQ(w.bottom - w.top, 28);
    qw_send(l, LB_SETITEMHEIGHT, 0, 30);
    qw_send(l, WM_SETFONT, 0, 1);
    EXPECT_EQ(qw_send(l, LB_GETITEMHEIGHT, 0, 0), 30);
    qw_send(c, WM_SETFONT, 0, 1);
    EXPECT_EQ(qw_send(c, CB_GETITEMHEIGHT, (uint64_t)-1, 0), 20) << "the default field with the default font";
    qw_destroy_window(l);
    qw_destroy_window(c);
    qw_delete_object(big);
}

// ---- Combo boxes ----

// A drop-down list: as high as its field, the chosen text in the field and the button at the
// right; a click drops the list over what lies below, a choice in it closes it.
TEST_F(QwFaces, AComboShowsItsChoiceAndDropsItsList) {
    QwHwnd below = make(u"Button", BS_PUSHBUTTON, u"under", {10, 40, 110, 64});
    QwHwnd c = make(u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, u"", {10, 10, 110, 130});
    for (const char16_t *t : {u"alpha", u"beta"}) qw_send(c, CB_ADDSTRING, 0, (int64_t)(intptr_t)t);
    qw_send(c, CB_SETCURSEL, 1, 0);
    QwRect w;
    qw_get_window_rect(c, &w);
    EXPECT_EQ(w.bottom - w.top, 20);
    const std::vector<QwDraw> &list = shown(c);
    std::vector<QwDraw> text = of_kind(list, QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, u"beta");
    QwRect button{100 - 2 - qw_get_system_metrics(SM_CXVSCROLL), 2, 98, 18};
    bool raised = false;
    for (const QwDraw &d : of_kind(list, QW_DRAW_EDGE))
        raised |= d.edge == EDGE_RAISED && d.box.left == button.left && d.box.right == button.right;
    EXPECT_TRUE(raised) << "the drop-down button";
    EXPECT_EQ(pixel(parent, 15, 50), sys(COLOR_BTNFACE)) << "the button below shows";
    qwt_click(c, 30, 10);
    qwt_pump();
    ASSERT_EQ(qw_send(c, CB_GETDROPPEDSTATE, 0, 0), 1);
    EXPECT_EQ(faces_notices, std::vector<uint32_t>{CBN_DROPDOWN});
    // The list lies over the button below, in the parent's picture and under the pointer.
    EXPECT_EQ(pixel(parent, 60, 35), sys(COLOR_WINDOW)) << "the first item";
    EXPECT_EQ(pixel(parent, 60, 50), sys(COLOR_HIGHLIGHT)) << "the current one, over the button below";
    QwPoint p{60, 55};
    QwHwnd hit = qw_window_from_point(p);
    char16_t cls[16];
    EXPECT_EQ(std::u16string(cls, (size_t)qw_get_class_name(hit, cls, 16)), u"ComboLBox");
    // Its first item chosen: the list closes and the field shows it.
    qwt_click(hit, 5, 5);
    qwt_pump();
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(qw_send(c, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(texts(c)[0], u"alpha");
    EXPECT_EQ(pixel(parent, 60, 50), sys(COLOR_BTNFACE)) << "the button below shows again";
    // Open, the combo holds the pointer: a press outside the list closes it and reaches nothing
    // below.
    qwt_click(c, 30, 10);
    qwt_pump();
    ASSERT_EQ(qw_get_capture(), c);
    faces_notices.clear();
    qw_input_mouse(c, WM_LBUTTONDOWN, MK_LBUTTON, 30, 200);
    qw_input_mouse(c, WM_LBUTTONUP, 0, 30, 200);
    qwt_pump();
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(faces_notices, std::vector<uint32_t>{CBN_CLOSEUP});
    (void)below;
    // A drop-down combo with an edit field drops only from its button.
    QwHwnd d = make(u"ComboBox", CBS_DROPDOWN, u"", {120, 10, 220, 130});
    qwt_click(d, 10, 10);
    qwt_pump();
    EXPECT_EQ(qw_send(d, CB_GETDROPPEDSTATE, 0, 0), 0);
    qwt_click(d, 95, 10);
    qwt_pump();
    EXPECT_EQ(qw_send(d, CB_GETDROPPEDSTATE, 0, 0), 1);
}

// ---- Scroll bars ----

// Arrows at both ends, the thumb where the position says, nothing to drag when the range
// holds no more than a page; a drag of the thumb tells the parent where it goes.
TEST_F(QwFaces, AScrollBarShowsItsArrowsAndThumb) {
    QwHwnd s = make(u"ScrollBar", SBS_HORZ, u"", {10, 10, 110, 26});  // 100 by 16: 68 of track
    QwScrollInfo si{SIF_RANGE | SIF_POS | SIF_PAGE, 0, 9, 0, 0, 0};
    struct Case {
        int32_t pos, thumb_left;
    } cases[] = {{0, 16}, {9, 16 + 52}, {3, 16 + 52 * 3 / 9}};
    for (const Case &c : cases) {
        si.pos = c.pos;
        qw_send(s, SBM_SETSCROLLINFO, 1, (int64_t)(intptr_t)&si);
        std::vector<QwDraw> edges = of_kind(shown(s), QW_DRAW_EDGE);
        ASSERT_EQ(edges.size(), 3u) << "two arrows and the thumb";
        EXPECT_EQ(edges[0].box.right, 16);
        EXPECT_EQ(edges[1].box.left, 84);
        EXPECT_EQ(edges[2].box.left, c.thumb_left) << c.pos;
        EXPECT_EQ(edges[2].box.right, c.thumb_left + 16);
    }
    si = {SIF_RANGE, 0, 0, 0, 0, 0};
    qw_send(s, SBM_SETSCROLLINFO, 1, (int64_t)(intptr_t)&si);
    EXPECT_EQ(of_kind(shown(s), QW_DRAW_EDGE).size(), 2u) << "no thumb";
}

// ---- Frames ----

// The caption bar in the active or inactive colours with the window's text; a new text shows
// at the next turn with the old one gone.
TEST_F(QwFaces, TheCaptionBarShowsTheTextAndTheActiveWindow) {
    QwHwnd f = qw_create_window(0, u"FacesParent", u"Title", WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 20, 20, 200,
                                100, 0, 0, 0);
    qw_set_active_window(f);
    QwNcLayout nc = qw_nc_layout(f);
    shown(f);
    EXPECT_EQ(own_pixel(f, nc.caption.left + 1, nc.caption.top + 1), sys(COLOR_ACTIVECAPTION));
    auto captions = [&] {
        std::vector<std::u16string> out;
        for (const QwDraw &d : of_kind(qw_display_list(f), QW_DRAW_TEXT))
            if (d.box.top < nc.caption.bottom) out.push_back(d.text);
        return out;
    };
    EXPECT_EQ(captions(), std::vector<std::u16string>{u"Title"});
    qw_set_window_text(f, u"Other");
    qw_set_active_window(parent);
    shown(f);
    EXPECT_EQ(captions(), std::vector<std::u16string>{u"Other"});
    EXPECT_EQ(own_pixel(f, nc.caption.left + 1, nc.caption.top + 1), sys(COLOR_INACTIVECAPTION));
    EXPECT_EQ(own_pixel(f, 0, 50), sys(COLOR_3DLIGHT)) << "the raised frame";
}

// A 16 by 16 icon of one colour whose top-left 4 by 4 corner is transparent.
QwGdiObj faces_icon(uint32_t colour) {
    std::vector<uint32_t> px(16 * 16, colour);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) px[(size_t)(y * 16 + x)] = 0;  // black under the mask: the ground shows
    QwGdiObj bits = qw_create_bitmap(16, 16, 1, 32, px.data());
    std::vector<uint8_t> mask(2 * 16, 0);  // rows of 16 bits, word aligned
    for (int y = 0; y < 4; y++) mask[(size_t)y * 2] = 0xF0;
    QwGdiObj m = qw_create_bitmap(16, 16, 1, 1, mask.data());
    QwIconInfo info{true, 8, 8, m, bits};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(bits);
    qw_delete_object(m);
    return icon;
}

// WM_SETICON keeps a window's small and big icons (each answering the one it replaces) and
// WM_GETICON reads them; the caption bar shows the small one at its left with the text after it,
// the big one when there is no small one, the class's when the window has none, and its own
// colour again once the icons are taken away. The icons outlive the window.
TEST_F(QwFaces, TheCaptionBarShowsTheWindowsSmallIcon) {
    QwHwnd f = qw_create_window(0, u"FacesParent", u"Title", WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 20, 20, 200,
                                100, 0, 0, 0);
    QwGdiObj red = faces_icon(0xFFFF0000), blue = faces_icon(0xFF0000FF), green = faces_icon(0xFF00FF00);
    ASSERT_TRUE(red && blue && green);
    qw_set_active_window(f);
    QwNcLayout nc = qw_nc_layout(f);
    int32_t ix = nc.caption.left + 2, iy = nc.caption.top + (qw_rect_height(nc.caption) - 16) / 2;
    auto text_left = [&] {
        for (const QwDraw &d : of_kind(qw_display_list(f), QW_DRAW_TEXT))
            if (d.box.top < nc.caption.bottom) return d.box.left;
        return -1;
    };
    shown(f);
    int32_t plain_left = text_left();
    EXPECT_EQ(own_pixel(f, ix + 8, iy + 8), sys(COLOR_ACTIVECAPTION)) << "no icon yet";

    EXPECT_EQ(qw_send(f, WM_SETICON, ICON_SMALL, (int64_t)red), 0);
    EXPECT_EQ(qw_send(f, WM_SETICON, ICON_BIG, (int64_t)blue), 0);
    EXPECT_EQ(qw_send(f, WM_GETICON, ICON_SMALL, 0), (int64_t)red);
    EXPECT_EQ(qw_send(f, WM_GETICON, ICON_BIG, 0), (int64_t)blue);
    EXPECT_EQ(qw_window_icon(f, true), (uint64_t)blue);
    shown(f);
    EXPECT_EQ(own_pixel(f, ix + 8, iy + 8), QW_RGB(255, 0, 0)) << "the small icon";
    EXPECT_EQ(own_pixel(f, ix + 1, iy + 1), sys(COLOR_ACTIVECAPTION)) << "its transparent corner";
    EXPECT_EQ(text_left(), ix + 16 + 3) << "the text after the icon";
    EXPECT_GT(text_left(), plain_left);
    auto icons = of_kind(qw_display_list(f), QW_DRAW_IMAGE);
    EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [&](const QwDraw &d) { return d.rop == QW_IMAGE_ICON && d.source == red; }));

    EXPECT_EQ(qw_send(f, WM_SETICON, ICON_SMALL, 0), (int64_t)red) << "answers the icon it replaces";
    EXPECT_EQ(qw_send(f, WM_GETICON, ICON_SMALL2, 0), (int64_t)blue) << "the big one stands in";
    shown(f);
    EXPECT_EQ(own_pixel(f, ix + 8, iy + 8), QW_RGB(0, 0, 255)) << "the big icon drawn small";

    qw_send(f, WM_SETICON, ICON_BIG, 0);
    qw_set_class_long(f, GCLP_HICONSM, (int64_t)green);
    qw_nc_invalidate(f);
    shown(f);
    EXPECT_EQ(qw_send(f, WM_GETICON, ICON_SMALL2, 0), 0) << "the window's own only";
    EXPECT_EQ(own_pixel(f, ix + 8, iy + 8), QW_RGB(0, 255, 0)) << "the class's small icon";
    qw_set_class_long(f, GCLP_HICONSM, 0);
    qw_nc_invalidate(f);
    shown(f);
    EXPECT_EQ(own_pixel(f, ix + 8, iy + 8), sys(COLOR_ACTIVECAPTION));
    EXPECT_EQ(text_left(), plain_left);

    // A tool window's bar and a window without a system menu show none.
    QwHwnd tool = qw_create_window(WS_EX_TOOLWINDOW, u"FacesParent", u"T", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 20, 140, 200, 60,
                                   0, 0, 0);
    qw_send(tool, WM_SETICON, ICON_SMALL, (int64_t)red);
    shown(tool);
    QwNcLayout tnc = qw_nc_layout(tool);
    EXPECT_NE(own_pixel(tool, tnc.caption.left + 10, tnc.caption.top + qw_rect_height(tnc.caption) / 2), QW_RGB(255, 0, 0));

    qw_send(f, WM_SETICON, ICON_SMALL, (int64_t)red);
    qw_destroy_window(f);
    qw_destroy_window(tool);
    EXPECT_TRUE(qw_is_icon(red) && qw_is_icon(blue)) << "a window's icons are its owner's to free";
    QwHwnd again = qw_create_window(0, u"FacesParent", u"", WS_CAPTION | WS_SYSMENU, 0, 0, 50, 50, 0, 0, 0);
    EXPECT_EQ(qw_send(again, WM_GETICON, ICON_SMALL, 0), 0) << "a new window in the slot starts without";
    for (QwGdiObj i : {red, blue, green}) qw_delete_object(i);
}

// The menu bar lays its items out at the test font's widths (7 per character) after 6 pixels
// of padding, 12 between items, and wraps at the bar's width; the client area shrinks by the
// rows. Items added later count from the next DrawMenuBar.
TEST_F(QwFaces, TheMenuBarWrapsItsItemsAtTheWindowsWidth) {
    QwHwnd f = qw_create_window(0, u"FacesParent", u"", WS_VISIBLE | WS_BORDER, 20, 20, 200, 100, 0, 0, 0);
    QwMenu m = qw_create_menu();
    for (const char16_t *t : {u"&File", u"Edit", u"View"}) qw_append_menu(m, 0, 1, t);
    ASSERT_TRUE(qw_set_menu(f, m));
    int32_t row = qw_get_system_metrics(SM_CYMENU), border = qw_get_system_metrics(SM_CXBORDER);
    auto client_height = [&] {
        QwRect c;
        qw_get_client_rect(f, &c);
        return qw_rect_height(c);
    };
    EXPECT_EQ(qw_rect_height(qw_nc_layout(f).menu), row);
    EXPECT_EQ(client_height(), 100 - 2 * border - row);
    // A fourth item passes a bar of 118 but not one of 198.
    qw_append_menu(m, 0, 1, u"Help");
    EXPECT_EQ(qw_nc_menu_rows(qw_window(f)), 1);
    ASSERT_TRUE(qw_draw_menu_bar(f));
    EXPECT_EQ(qw_nc_menu_rows(qw_window(f)), 1);
    qw_move_window(f, 20, 20, 120, 100, true);
    EXPECT_EQ(qw_nc_menu_rows(qw_window(f)), 2);
    QwNcLayout nc = qw_nc_layout(f);
    EXPECT_EQ(qw_rect_height(nc.menu), 2 * row);
    EXPECT_EQ(client_height(), 100 - 2 * border - 2 * row);
    std::vector<QwDraw> items;
    qw_nc_paint(f);
    for (const QwDraw &d : of_kind(qw_display_list(f), QW_DRAW_TEXT))
        if (d.box.top >= nc.menu.top && d.box.bottom <= nc.menu.bottom) items.push_back(d);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].box.left, nc.menu.left + 6);
    EXPECT_EQ(items[3].box.left, items[0].box.left);
    EXPECT_EQ(items[3].box.top, items[0].box.top + row);
    // Wide again: one row.
    qw_move_window(f, 20, 20, 200, 100, true);
    EXPECT_EQ(qw_nc_menu_rows(qw_window(f)), 1);
    qw_set_menu(f, 0);
    qw_destroy_menu(m);
    qw_destroy_window(f);
}

// ---- Pixels against a picture of the test's own ----

// An edit field and a push button, each compared with the same face drawn by the test from
// its rectangles and text on a bitmap of its own, through the PNG the window gives.
TEST_F(QwFaces, FacesMatchAPictureOfKnownRectanglesAndText) {
    QwHwnd e = make(u"Edit", ES_AUTOHSCROLL, u"abc", {10, 10, 110, 34});
    QwHwnd b = make(u"Button", BS_PUSHBUTTON, u"OK", {10, 50, 110, 74});
    qwt_pump();
    auto reference = [](QwHwnd h, bool button) {
        QwHdc dc = qw_create_compatible_dc(0);
        QwGdiObj bm = qw_create_bitmap(100, 24, 1, 32, nullptr), old = qw_select_object(dc, bm);
        QwRect r{0, 0, 100, 24};
        qw_set_bk_mode(dc, TRANSPARENT);
        if (button) {
            qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
            qw_draw_edge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            qw_set_text_color(dc, sys(COLOR_BTNTEXT));
            qw_text_out(dc, (100 - 14) / 2, (24 - 16) / 2, u"OK", 2);
        } else {
            qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_WINDOW));
            qw_set_text_color(dc, sys(COLOR_WINDOWTEXT));
            qw_text_out(dc, 1, 0, u"abc", 3);
        }
        std::vector<QwColor> px;
        for (int32_t y = 0; y < 24; y++)
            for (int32_t x = 0; x < 100; x++) px.push_back(qw_get_pixel(dc, x, y));
        qw_select_object(dc, old);
        qw_delete_object(bm);
        qw_delete_dc(dc);
        (void)h;
        return px;
    };
    for (QwHwnd h : {e, b}) {
        std::vector<uint8_t> png;
        ASSERT_TRUE(qw_render_png(h, true, &png));
        int w = 0, ht = 0;
        std::vector<uint32_t> got = png_read_pixels(png, &w, &ht);
        ASSERT_EQ(w, 100);
        ASSERT_EQ(ht, 24);
        std::vector<QwColor> want = reference(h, h == b);
        int differ = 0;
        for (size_t i = 0; i < want.size(); i++) differ += qw_word_color(got[i]) != want[i];
        EXPECT_LE(differ, 24) << "at most one pixel a row may differ";
    }
}

}  // namespace
