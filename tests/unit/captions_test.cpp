// Captions and texts of windows, buttons, labels, group boxes, edits, combos, property pages and
// menus: the textproc rows' text cells, what each push gives its window (read from qwin's
// windows, menus and display lists) and what ⎕WG reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/captions.h"
#include "controls/fonts.h"
#include "controls/listitems.h"
#include "controls/tabcontrol.h"
#include "controls/textconv.h"
#include "gui/create/ctlservices.h"
#include "gui/destroy/destroy.h"
#include "gui/events/evmessage.h"
#include "gui/lists/selection.h"
#include "gui/props/styletable.h"
#include "gui/windows/repaint.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "statuswin.h"
#include "testheap.h"

namespace {

struct GuiCaptions : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Texts' (10 10) (300 400) ('Coord' 'Pixel')"});
    }
    void TearDown() override {
        qwt_edit_room(0);
        unsetenv("QuorvaHighAccessibility");
        gui_high_accessibility = -1;
        guitest_end();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static Word index(const char16_t *name) { return guitest_index(name); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(index(name)); }
    static std::u16string text_of(QwHwnd w) {
        int n = qw_get_window_text_length(w);
        std::u16string s((size_t)std::max(n, 0) + 1, u'\0');
        s.resize((size_t)std::max(qw_get_window_text(w, s.data(), n + 1), 0));
        return s;
    }
    // What operation 0 of the object's row left in GuiValueReg, as text (rows joined by '|').
    static std::u32string read_cell(Word i) {
        slot_release(&GuiValueReg());
        textproc_dispatch(0, i);
        std::u32string s = GuiValueReg() ? testheap_text(ws_ptr(GuiValueReg())) : U"-";
        slot_release(&GuiValueReg());
        return s;
    }
};

// Every text, item and selection cell of the rows of windows, buttons, labels, groups, edits,
// combos, pages, menus, bars and lists is its class's handler; ⎕WG reads Text and Items through
// operations 0 and 4.
TEST_F(GuiCaptions, TheRowsHoldTheClassHandlers) {
    const TextprocHandler none = TextprocHandlerTable[1][2];
    const struct {
        int row;
        TextprocHandler cells[TEXTPROC_OPERATIONS];
    } rows[] = {
        {1, {textproc_get_stored_caption, textproc_set_toolbutton_caption, none, none, none, none}},
        {2, {textproc_get_edit_text, textproc_set_edit_text, selection_get_edit, selection_set_edit, none, textproc_set_spinner_items}},
        {3, {textproc_get_stored_caption, textproc_set_band_caption, none, none, none, none}},
        {4, {textproc_get_button_caption, textproc_set_button_caption, none, none, none, none}},
        {5, {textproc_get_menu_caption, textproc_set_menu_caption, none, none, none, none}},
        {6, {textproc_get_page_caption, textproc_set_page_caption, none, none, none, none}},
        {7, {textproc_get_stored_caption, textproc_set_tabbutton_caption, none, none, none, none}},
        {8, {textproc_get_window_text, textproc_set_window_text, none, none, none, none}},
        {9, {textproc_get_menuitem_caption, textproc_set_menuitem_caption, none, none, none, none}},
        {10, {textproc_get_stored_caption, textproc_set_label_caption, none, none, none, none}},
        {12, {none, none, selection_get_list, selection_set_list, textproc_get_list_items, textproc_set_list_items}},
        {13, {textproc_get_session_status_text, none, none, none, none, none}},
        {14, {textproc_get_window_text, textproc_set_group_caption, none, none, none, none}},
        {18, {textproc_get_combo_text, textproc_set_window_text, selection_get_combo, selection_set_combo,
              textproc_get_list_items, textproc_set_list_items}},
        {19, {none, textproc_repaint_caption, none, none, none, none}},
    };
    for (const auto &r : rows)
        for (int op = 0; op < TEXTPROC_OPERATIONS; op++) EXPECT_EQ(TextprocHandlerTable[r.row][op], r.cells[op]) << r.row << " " << op;
    for (int row : {16, 17}) {
        EXPECT_EQ(TextprocHandlerTable[row][0], row == 16 ? textproc_get_richedit_text : textproc_get_edit_text);
        EXPECT_EQ(TextprocHandlerTable[row][1], row == 16 ? textproc_set_richedit_text : textproc_set_edit_text);
    }
    // ⎕WG asks the cells: an Edit's Text through operation 0, a List's Items through 4.
    run({u"'F.E'⎕WC'Edit'('Text' 'abc')", u"'F.L'⎕WC'List'('Items'('p' 'q'))"});
    TextprocHandler saved_text = TextprocHandlerTable[17][0], saved_items = TextprocHandlerTable[12][4];
    TextprocHandlerTable[17][0] = [](Word) {
        slot_release(&GuiValueReg());
        GuiValueReg() = ws_word(pk_vector_from_wstr(u"from the cell"));
        return 1;
    };
    TextprocHandlerTable[12][4] = [](Word) {
        slot_release(&GuiValueReg());
        GuiValueReg() = ws_word(pk_vector_from_wstr(u"items"));
        return 1;
    };
    EXPECT_EQ(run({u"'F.E'⎕WG'Text'", u"'F.L'⎕WG'Items'"}), "from the cell\nitems\n");
    TextprocHandlerTable[17][0] = saved_text;
    TextprocHandlerTable[12][4] = saved_items;
    EXPECT_EQ(run({u"'F.E'⎕WG'Text'"}), "abc\n") << "the window's text read back";
}

// A Button's caption: BS_MULTILINE follows a line feed, written only when it changes; a long
// caption is held whole and the window gets its first 1023 units.
TEST_F(GuiCaptions, AButtonsCaptionSetsItsLineStyle) {
    run({u"'F.B'⎕WC'Button'('Caption' 'Save')"});
    QwHwnd b = window(u"F.B");
    auto multiline = [&] { return (qw_get_window_long(b, GWL_STYLE) & BS_MULTILINE) != 0; };
    uint32_t writes = qwt_style_writes(b);
    EXPECT_FALSE(multiline());
    const struct {
        const char16_t *line;
        bool multi;
        uint32_t writes;
        std::u16string shown;
    } steps[] = {
        {u"'F.B'⎕WS'Caption'('two',(⎕UCS 10),'lines')", true, 1, u"two\nlines"},
        {u"'F.B'⎕WS'Caption'('still',(⎕UCS 10),'two')", true, 1, u"still\ntwo"},
        {u"'F.B'⎕WS'Caption' 'one'", false, 2, u"one"},
        {u"'F.B'⎕WS'Caption' 'same'", false, 2, u"same"},
    };
    for (const auto &s : steps) {
        run({s.line});
        EXPECT_EQ(multiline(), s.multi) << std::string(s.line, s.line + 20);
        EXPECT_EQ(qwt_style_writes(b) - writes, s.writes);
        EXPECT_EQ(text_of(b), s.shown);
    }
    run({u"'F.B'⎕WS'Caption'(1500⍴'abc')"});
    EXPECT_EQ(text_of(b).size(), 1023u);
    EXPECT_EQ(run({u"⍴'F.B'⎕WG'Caption'"}), "1500\n");
}

// A Label paints its caption itself: its window text stays empty unless screen readers are to
// see it; either way the paint cache is kept and the window repainted with its background.
TEST_F(GuiCaptions, ALabelPaintsItsOwnCaption) {
    for (const char *setting : {"", "1"}) {
        if (*setting) setenv("QuorvaHighAccessibility", setting, 1);
        else unsetenv("QuorvaHighAccessibility");
        gui_high_accessibility = -1;
        run({u"'F.L'⎕WC'Label'('Caption' 'Hello')('Posn' 10 10)('Size' 20 100)"});
        QwHwnd l = window(u"F.L");
        qwt_pump();
        Held goodbye(pk_vector_from_wstr(u"Goodbye"));
        textproc_set_text(index(u"F.L"), goodbye.root.value);
        EXPECT_EQ(text_of(l), *setting ? u"Goodbye" : u"") << setting;
        EXPECT_EQ(wprop_get((uint64_t)l, WPROP_PAINT_CACHE), 1u);
        QwRect pending;
        EXPECT_TRUE(qw_get_update_rect(l, &pending));
        EXPECT_TRUE(qw_window(l)->erase);
        qwt_pump();
        std::vector<std::u16string> drawn;
        for (const QwDraw &d : qw_display_list(l))
            if (d.kind == QW_DRAW_TEXT) drawn.push_back(d.text);
        EXPECT_EQ(drawn, std::vector<std::u16string>{u"Goodbye"}) << setting;
        EXPECT_EQ(run({u"'F.L'⎕WG'Caption'"}), "Goodbye\n");
    }
}

std::vector<std::u16string> captions_set_texts;
QwWndProc captions_group_proc;
int64_t captions_spy(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETTEXT) captions_set_texts.push_back(lp ? (const char16_t *)(intptr_t)lp : u"");
    return qw_call_window_proc(captions_group_proc, h, msg, wp, lp);
}

// A Group's frame does not erase a longer old caption: blanks as wide as the old caption go
// first, then the new caption.
TEST_F(GuiCaptions, AGroupCoversItsOldCaptionWithBlanks) {
    run({u"'F.G'⎕WC'Group'('Caption' 'A much longer caption')('Posn' 10 10)('Size' 100 200)"});
    Word g = index(u"F.G");
    QwHwnd w = window(u"F.G");
    QwHdc dc = qw_get_dc(w);
    QwGdiObj old = qw_select_object(dc, gui_font_handle(g));
    QwSize blank, text;
    qw_get_text_extent_point32(dc, u" ", 1, &blank);
    qw_get_text_extent_point32(dc, u"A much longer caption", 21, &text);
    qw_select_object(dc, old);
    qw_release_dc(w, dc);
    ASSERT_GT(blank.cx, 0);
    captions_set_texts.clear();
    captions_group_proc = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)captions_spy);
    run({u"'F.G'⎕WS'Caption' 'B'"});
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)captions_group_proc);
    EXPECT_EQ(captions_set_texts, (std::vector<std::u16string>{std::u16string((size_t)(text.cx / blank.cx + 1), u' '), u"B"}));
    EXPECT_EQ(run({u"'F.G'⎕WG'Caption'"}), "B\n");
}

// The program's own text raises no Change: the push clears the changed mark and the pending
// change that names the edit. A Multi edit without room for the text keeps the old one (LIMIT
// ERROR); a Single edit's push reports success whatever happened.
TEST_F(GuiCaptions, AnEditsTextFromTheProgram) {
    run({u"'F.E'⎕WC'Edit'('Text' 'old')('Style' 'Multi')('Event' 'Change' 1)", u"'F.S'⎕WC'Edit'('Text' 'one')",
         u"'F.K'⎕WC'Button'('Event' 'MouseDown' 1)"});
    Word e = index(u"F.E"), s = index(u"F.S"), k = index(u"F.K");
    // The live Change events queued (the next event queues a pending change first).
    auto changes = [] {
        int n = 0;
        for (Word q = *gui_running_queue(); ws_is_block(q); q = ws_ptr(q)[GER_NEXT])
            n += (int64_t)ws_ptr(q)[GER_EVENT] == EV_CHANGE && (ws_ptr(q)[GER_FLAGS] & EVF_LIVE);
        return n;
    };
    pending_change_index = e;
    gui_rec_set_u32(guitest_rec(e), GREC_FLAGS, gui_rec_flags(guitest_rec(e)) | GUI_CHANGED_BIT);
    run({u"'F.E'⎕WS'Text' 'new'"});
    EXPECT_EQ(pending_change_index, (Word)0);
    EXPECT_FALSE(gui_rec_flags(guitest_rec(e)) & GUI_CHANGED_BIT);
    qdq_signal_event(EV_MOUSEDOWN, k);
    EXPECT_EQ(changes(), 0);
    pending_change_index = e;  // a change the user made (its mark set), not yet signalled
    gui_rec_set_u32(guitest_rec(e), GREC_FLAGS, gui_rec_flags(guitest_rec(e)) | GUI_CHANGED_BIT);
    qdq_signal_event(EV_MOUSEDOWN, k);
    EXPECT_EQ(changes(), 1);
    // Another edit's pending change is left for it.
    pending_change_index = s;
    run({u"'F.E'⎕WS'Text' 'newer'"});
    EXPECT_EQ(pending_change_index, s);
    pending_change_index = 0;
    qwt_edit_room(4);
    HarnessError refused = harness_error(u"'F.E'⎕WS'Text' 'too long'");
    EXPECT_EQ(refused.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(refused.source, TEXTPROC_SOURCE);
    EXPECT_EQ(text_of(window(u"F.E")), u"newer");
    EXPECT_EQ(run({u"'F.E'⎕WG'Text'"}), " newer \n");
    EXPECT_EQ(harness_error(u"'F.S'⎕WS'Text' 'too long'").number, 0u);
    EXPECT_EQ(text_of(window(u"F.S")), u"one");
}

// What a combo's Text reads: a Drop ComboEx its selected item (empty with none), a Simple
// ComboEx its edit field (one character a scalar), a Combo its window text.
TEST_F(GuiCaptions, ACombosTextIsWhatItShows) {
    run({u"'F.X'⎕WC'ComboEx'('Items'('north' 'south' 'east'))('Style' 'Drop')",
         u"'F.Y'⎕WC'ComboEx'('Items'('a' 'b'))('Style' 'Simple')('Text' 'q')",
         u"'F.C'⎕WC'Combo'('Items'('red' 'green'))('Style' 'Drop')('SelItems'(0 1))"});
    EXPECT_EQ(read_cell(index(u"F.X")), U"");
    run({u"'F.X'⎕WS'SelItems'(0 1 0)"});
    EXPECT_EQ(read_cell(index(u"F.X")), U"south");
    QwHwnd edit = combo_edit_control(window(u"F.Y"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(text_of(edit), u"q") << "the Simple ComboEx's text goes to its inner combo's field";
    EXPECT_EQ(run({u"⍴⍴'F.Y'⎕WG'Text'", u"'F.C'⎕WG'Text'"}), "0\ngreen\n");
}

// A PropertyPage's caption is its tab's text, at its rank among the sheet's pages.
TEST_F(GuiCaptions, APagesCaptionIsItsTab) {
    run({u"'F.P'⎕WC'PropertySheet'", u"'F.P.one'⎕WC'PropertyPage' 'One'", u"'F.P.two'⎕WC'PropertyPage' 'Two'"});
    QwHwnd tab = (QwHwnd)qw_send(window(u"F.P"), PSM_GETTABCONTROL, 0, 0);
    ASSERT_TRUE(tab);
    auto tab_text = [&](int i) {
        char16_t buf[64] = {0};
        QwTcItem item{TCIF_TEXT, 0, 0, buf, 64, 0, 0};
        qw_send(tab, TCM_GETITEMW, (uint64_t)i, (int64_t)(intptr_t)&item);
        return std::u16string(buf);
    };
    run({u"'F.P.two'⎕WS'Caption' 'Zwei'"});
    EXPECT_EQ(tab_text(0), u"One");
    EXPECT_EQ(tab_text(1), u"Zwei");
    EXPECT_EQ(read_cell(index(u"F.P.two")), U"Zwei");
    EXPECT_EQ(read_cell(index(u"F.P.one")), U"One");
}

// Menus and items are modified at their positions in the parent's menu: a Menu keeps its
// submenu, a MenuItem its command id; one owner-drawn sibling makes a changed item owner-drawn
// with its object index as item data; a visible parent is marked for a menu-bar redraw.
TEST_F(GuiCaptions, AMenusCaptionIsModifiedInItsParent) {
    run({u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' 'File'", u"'F.MB.M.O'⎕WC'MenuItem' 'Open'",
         u"'F.MB.M.S'⎕WC'MenuItem' 'Save'"});
    Word mb = index(u"F.MB"), m = index(u"F.MB.M"), o = index(u"F.MB.M.O"), s = index(u"F.MB.M.S");
    // The menus as the menu layer makes them.
    QwMenu bar = qw_create_menu(), file = qw_create_menu();
    qw_append_menu(file, MF_STRING, (uint64_t)o, u"Open");
    qw_append_menu(file, MF_STRING, (uint64_t)s, u"Save");
    qw_append_menu(bar, MF_POPUP, (uint64_t)file, u"File");
    gui_rec_set_u64(guitest_rec(mb), GREC_OS_HANDLE, (uint64_t)bar);
    gui_rec_set_u64(guitest_rec(m), GREC_OS_HANDLE, (uint64_t)file);
    gui_menu_set_position(guitest_rec(m), 1);
    gui_menu_set_position(guitest_rec(o), 1);
    gui_menu_set_position(guitest_rec(s), 2);
    auto clear_redraw = [&] { gui_rec_set_u32(guitest_rec(mb), GREC_FLAGS, gui_rec_flags(guitest_rec(mb)) & ~GF_MENU_REDRAW); };
    gui_rec_set_u32(guitest_rec(mb), GREC_FLAGS, gui_rec_flags(guitest_rec(mb)) | GF_VISIBLE);
    clear_redraw();
    run({u"'F.MB.M'⎕WS'Caption' 'Files'"});
    char16_t buf[64];
    qw_get_menu_string(bar, 0, buf, 64, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(buf), u"Files");
    EXPECT_EQ(qw_get_sub_menu(bar, 0), file);
    EXPECT_TRUE(gui_rec_flags(guitest_rec(mb)) & GF_MENU_REDRAW);
    EXPECT_EQ(read_cell(m), U"Files");
    run({u"'F.MB.M.S'⎕WS'Caption' 'Save as'"});
    EXPECT_EQ(qw_get_menu_item_id(file, 1), (int64_t)s);
    EXPECT_FALSE(qw_get_menu_state(file, 1, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_EQ(read_cell(s), U"Save as");
    EXPECT_EQ(read_cell(o), U"Open");
    // A third item with a font of its own is drawn by the program: Save follows when its
    // caption changes.
    run({u"'F.FNT'⎕WC'Font' 'Quorva Test' 20", u"'F.MB.M.Q'⎕WC'MenuItem' 'Quit' ('FontObj' 'F.FNT')"});
    Word q = index(u"F.MB.M.Q");
    qw_append_menu(file, MF_OWNERDRAW, (uint64_t)q, nullptr);
    gui_menu_set_position(guitest_rec(q), 3);
    run({u"'F.MB.M.S'⎕WS'Caption' 'Keep'"});
    EXPECT_TRUE(qw_get_menu_state(file, 1, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_EQ(qw_get_menu_item_data(file, 1), (uint64_t)s);
    EXPECT_EQ(qw_get_menu_item_id(file, 1), (int64_t)s);
    EXPECT_EQ(run({u"'F.MB.M.S'⎕WG'Caption'"}), "Keep\n");
    // A parent that is not shown is not marked.
    gui_rec_set_u32(guitest_rec(m), GREC_FLAGS, gui_rec_flags(guitest_rec(m)) & ~(GF_VISIBLE | GF_MENU_REDRAW));
    run({u"'F.MB.M.O'⎕WS'Caption' 'Open…'"});
    EXPECT_FALSE(gui_rec_flags(guitest_rec(m)) & GF_MENU_REDRAW);
    // A Menu that is not on a menu bar or menu reads an empty caption.
    run({u"'F.PM'⎕WC'Menu' 'Popup'"});
    EXPECT_EQ(read_cell(index(u"F.PM")), U"");
    gui_rec_set_u64(guitest_rec(m), GREC_OS_HANDLE, 0);
    gui_rec_set_u64(guitest_rec(mb), GREC_OS_HANDLE, 0);
    qw_destroy_menu(bar);
}

// The accelerator column of an owner-drawn menu: half the menu-arrow width, the arrow, and the
// widest text after a tab, less 1; -1 when no item has such a text.
TEST_F(GuiCaptions, TheAcceleratorColumnFitsTheWidestKeyText) {
    run({u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' 'File'", u"'F.MB.M.O'⎕WC'MenuItem'('Caption' ('Open',(⎕UCS 9),'Ctrl+O'))",
         u"'F.MB.M.S'⎕WC'MenuItem' 'Save'", u"'F.MB.N'⎕WC'Menu' 'Edit'", u"'F.MB.N.C'⎕WC'MenuItem' 'Copy'"});
    QwHwnd f = window(u"F");
    QwHdc dc = qw_get_dc(f);
    const int32_t w = 16;  // the menu-arrow bitmap's width
    int32_t key = (int32_t)(qw_get_tabbed_text_extent(dc, u"Ctrl+O", 6, 0, nullptr) & 0xFFFF);
    EXPECT_GT(key, 0);
    EXPECT_EQ(menu_accel_text_width(dc, index(u"F.MB.M")), w / 2 + w + key - 1);
    EXPECT_EQ(menu_accel_text_width(dc, index(u"F.MB.N")), -1);
    qw_release_dc(f, dc);
}

}  // namespace

namespace {

// The SessionStatus's Text is the Status window's pane as lines; an empty pane an empty list of
// texts; no Status window, no value.
TEST_F(GuiCaptions, TheStatusTextIsThePanesLines) {
    QwHwnd host = qw_create_window(0, u"Static", u"", 0, 0, 0, 200, 100, 0, 0, 0);
    QwHwnd pane = qw_create_window(0, u"Edit", u"one\r\ntwo", WS_CHILD, 0, 0, 100, 50, host, (uint64_t)STATUS_PANE_ID, 0);
    ASSERT_TRUE(pane);
    QwHwnd saved = status_window;
    status_window = host;
    auto lines = [] {
        slot_release(&GuiValueReg());
        textproc_get_session_status_text(0);
        std::vector<std::u32string> out;
        if (!GuiValueReg()) return std::vector<std::u32string>{U"-"};
        Word *v = ws_ptr(GuiValueReg());
        EXPECT_EQ(ws_kind(v), BK_NESTED);
        for (Word i = 0; i < ws_array_count(v); i++) out.push_back(testheap_text(ws_ptr(ws_array_data(v)[i])));
        if (!ws_array_count(v)) {
            EXPECT_TRUE(ws_is_block(ws_array_data(v)[0])) << "the prototype is the empty text";
        }
        slot_release(&GuiValueReg());
        return out;
    };
    EXPECT_EQ(lines(), (std::vector<std::u32string>{U"one", U"two"}));
    qw_set_window_text(pane, u"");
    EXPECT_EQ(lines(), std::vector<std::u32string>{});
    status_window = 0;
    EXPECT_EQ(lines(), std::vector<std::u32string>{U"-"});
    status_window = saved;
    qw_destroy_window(host);
}

}  // namespace

namespace {

// A ToolButton's caption goes to its button in the bar (the bar laid out again), a CoolBand's to
// its band, a TabButton's to its tab; each reads back the caption it was given.
TEST_F(GuiCaptions, BarsAndTabsShowTheirItemsCaptions) {
    run({u"'F.TC'⎕WC'ToolControl'", u"'F.TC.B'⎕WC'ToolButton' 'Cut'", u"'F.CB'⎕WC'CoolBar'", u"'F.CB.C'⎕WC'CoolBand' 'Band'",
         u"'F.T'⎕WC'TabControl'", u"'F.T.one'⎕WC'TabButton' 'One'"});
    QwHwnd bar = window(u"F.TC"), cool = window(u"F.CB"), tabs = window(u"F.T");
    ASSERT_TRUE(bar && cool && tabs);
    size_t bar_seen = qwt_shell_messages(bar).size(), cool_seen = qwt_shell_messages(cool).size();
    run({u"'F.TC.B'⎕WS'Caption' 'Copy'", u"'F.CB.C'⎕WS'Caption' 'Strip'", u"'F.T.one'⎕WS'Caption' 'Uno'"});
    std::vector<QwShellMsg> to_bar = qwt_shell_messages(bar), to_cool = qwt_shell_messages(cool);
    // The button is rebuilt in its place (found by its command) with its caption in the pool.
    std::vector<uint32_t> bar_msgs;
    for (size_t i = bar_seen; i < to_bar.size(); i++) bar_msgs.push_back(to_bar[i].msg);
    ASSERT_GE(bar_msgs.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(bar_msgs.begin(), bar_msgs.begin() + 5),
              (std::vector<uint32_t>{TB_COMMANDTOINDEX, TB_GETBUTTON, TB_DELETEBUTTON, TB_ADDSTRINGW, TB_INSERTBUTTONW}));
    EXPECT_EQ(to_bar[bar_seen].wp, (uint64_t)index(u"F.TC.B")) << "the button by its command";
    std::vector<uint32_t> cool_msgs;  // the band's commands (the shown bar is also painted)
    for (size_t i = cool_seen; i < to_cool.size(); i++)
        if (to_cool[i].msg >= WM_USER) cool_msgs.push_back(to_cool[i].msg);
    EXPECT_EQ(cool_msgs, (std::vector<uint32_t>{RB_IDTOINDEX, RB_SETBANDINFOW}));
    char16_t buf[64] = {0};
    QwTcItem got{TCIF_TEXT, 0, 0, buf, 64, 0, 0};
    ASSERT_EQ(qw_send(tabs, TCM_GETITEMW, (uint64_t)tab_item_of_button(tabs, index(u"F.T.one")), (int64_t)(intptr_t)&got), 1);
    EXPECT_EQ(std::u16string(buf), u"Uno");
    EXPECT_EQ(run({u"'F.TC.B'⎕WG'Caption'", u"'F.CB.C'⎕WG'Caption'", u"'F.T.one'⎕WG'Caption'"}), "Copy\nStrip\nUno\n");
}

}  // namespace
