// The IDE's fonts and character cell, the helpers that show IDE windows, and the trace forms:
// their creation, placement, layout, window procedures and closing, on qwin with its test font
// (a fixed-pitch cell of 7 by 16 pixels at the APL font's height).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "config.h"
#include "configsandbox.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"
#include "host/window/sizeloop.h"
#include "host/window/user.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "ide/fonts.h"
#include "ide/smwindow.h"
#include "editor/status.h"
#include "ide/docknode.h"
#include "ide/dockcaption.h"
#include "ide/edframe.h"
#include "ide/ideoptions.h"
#include "ide/prompts.h"
#include "ide/traceform/formopen.h"
#include "ide/traceform/ruler.h"
#include "ide/traceform/textproc.h"
#include "editor/gutter.h"
#include "editor/render.h"
#include "editor/tsmcolumn.h"
#include "editor/editrec.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wstree.h"
#include "ide/oview.h"
#include "host/window/popupmenu.h"
#include "editor/lines.h"
#include "editor/outline.h"
#include "controls/promptdlg.h"
#include "host/system/resource.h"
#include "testpaths.h"
#include "err.h"
#include "host/controls/comctl.h"
#include "host/window/dialogbox.h"
#include "host/window/monitor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "ide/traceform.h"
#include "ide/popups/acowner.h"
#include "host/window/caret.h"
#include "session/winhelp.h"
#include "ideharness.h"

namespace {

std::u16string face_of(QwGdiObj font) {
    QwLogFont lf{};
    qw_get_object_font(font, sizeof lf, &lf);
    return lf.lfFaceName;
}
QwLogFont logfont_of(QwGdiObj font) {
    QwLogFont lf{};
    qw_get_object_font(font, sizeof lf, &lf);
    return lf;
}

struct IdeFonts : ::testing::Test {
    TextCellMetrics kept = text_cell_metrics;
    void SetUp() override { qwt_reset(); }
    void TearDown() override {
        unsetenv("apl_font");
        unsetenv("LoadFontFrom");
        ide_fonts_at_exit();
        text_cell_metrics = kept;
        qwt_reset();
    }
};

// The cell from the APL font (tmHeight + tmExternalLeading by the widest printable character);
// the family made from its description; the UI fonts in its face; the caption font.
TEST_F(IdeFonts, TheCellTheFamilyAndTheCaptionFont) {
    text_cell_metrics = TextCellMetrics{1, 1};
    ide_fonts_init(1);
    EXPECT_EQ(text_cell_metrics.line_height, 16);
    EXPECT_EQ(text_cell_metrics.cell_width, 7);
    const struct {
        int slot, italic, weight;
    } family[] = {{0, 0, FW_NORMAL}, {1, 1, FW_NORMAL}, {2, 0, FW_BOLD}, {3, 1, FW_BOLD}};
    for (const auto &f : family) {
        QwLogFont lf = logfont_of(ide_apl_font_style(f.slot));
        EXPECT_EQ(lf.lfItalic, f.italic) << f.slot;
        EXPECT_EQ(lf.lfWeight, f.weight) << f.slot;
        EXPECT_EQ(lf.lfHeight, IDE_APL_FONT_HEIGHT) << f.slot;
        EXPECT_EQ(std::u16string(lf.lfFaceName), IDE_APL_FACE_DEFAULT) << f.slot;
    }
    const struct {
        int which, escapement, weight;
    } ui[] = {{0, 0, FW_NORMAL}, {1, 900, FW_NORMAL}, {2, 0, FW_BOLD}, {3, 900, FW_BOLD}};
    for (const auto &u : ui) {
        QwLogFont lf = logfont_of(ide_ui_font(u.which));
        EXPECT_EQ(lf.lfEscapement, u.escapement) << u.which;
        EXPECT_EQ(lf.lfWeight, u.weight) << u.which;
        EXPECT_EQ(std::u16string(lf.lfFaceName), IDE_APL_FACE_DEFAULT) << u.which;
    }
    EXPECT_EQ(ide_ui_metrics.tmHeight + ide_ui_metrics.tmExternalLeading > 0, true);
    QwLogFont caption = logfont_of(ide_caption_font());
    EXPECT_EQ(std::u16string(caption.lfFaceName), u"Segoe UI");
    EXPECT_EQ(caption.lfHeight, -IDE_CAPTION_HEIGHT);
    // A new APL font replaces the family: the face follows it everywhere.
    setenv("apl_font", "Quorva Test", 1);
    QwGdiObj old_bold = ide_apl_font_style(2);
    ide_fonts_init(1);
    EXPECT_NE(ide_apl_font_style(2), old_bold);
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(face_of(ide_apl_font_style(slot)), u"Quorva Test");
    EXPECT_EQ(face_of(ide_font()), u"Quorva Test");
}

// apl_font absent gives the default face, set to the empty text an empty face (the system's
// choice); a LoadFontFrom path that is no font file adds nothing.
TEST_F(IdeFonts, TheFaceSettingAndAFontFileThatIsNone) {
    EXPECT_EQ(face_of(ide_font_create_apl(16)), IDE_APL_FACE_DEFAULT);
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "idefonts", nullptr));
    config_store_reset();
    ASSERT_TRUE(config_write_string(u"apl_font", u""));
    EXPECT_EQ(face_of(ide_font_create_apl(16)), u"");
    config_store_reset();
    config_sandbox_end(&sandbox);
    setenv("LoadFontFrom", "/nonexistent/none.ttf", 1);
    ide_fonts_at_exit();
    ide_fonts_init(1);
    EXPECT_EQ(std::u16string(ide_private_font_file()), u"");
    EXPECT_EQ(face_of(ide_apl_font()), IDE_APL_FACE_DEFAULT);
    EXPECT_EQ(text_cell_metrics.cell_width, 7);
}

// The widest printable character sets the cell, not one outside 32-127 and 160-255.
TEST_F(IdeFonts, TheWidestPrintableCharacter) {
    QwLogFont lf{};
    lf.lfHeight = 16;  // proportional: W M m w are 11 wide, the widest
    QwGdiObj f = qw_create_font_indirect(&lf);
    QwHdc dc = qw_get_dc(0);
    QwGdiObj old = qw_select_object(dc, f);
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    EXPECT_EQ(ide_font_max_char_width(dc, &tm), 11);
    EXPECT_EQ(tm.tmMaxCharWidth, 11);
    qw_select_object(dc, old);
    qw_release_dc(0, dc);
    qw_delete_object(f);
}

struct ShowHelpers : ::testing::Test {
    void SetUp() override { qwt_reset(); }
    void TearDown() override { qwt_reset(); }
};

// Shown for a while: a visible normal form is left alone and shown normally afterwards; a
// minimised one shown without activation and minimised again.
TEST_F(ShowHelpers, AFormShownTemporarily) {
    QwHwnd form = qw_create_window(0, trace_form_class(), u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, 0, 0, -1);
    ASSERT_TRUE(form);
    ide_show_form_temporarily(form, 1);
    EXPECT_EQ(wprop_get((uint64_t)form, WPROP_SHOW_STATE), 0u);
    ide_show_form_temporarily(form, 0);
    EXPECT_TRUE(qw_is_window_visible(form));
    EXPECT_FALSE(qw_is_iconic(form));
    qw_show_window(form, SW_MINIMIZE);
    ide_show_form_temporarily(form, 1);
    EXPECT_EQ(wprop_get((uint64_t)form, WPROP_SHOW_STATE), (uint64_t)IDE_SHOWN_MINIMISED);
    EXPECT_FALSE(qw_is_iconic(form));
    EXPECT_EQ(trace_last_active, form);
    ide_show_form_temporarily(form, 0);
    EXPECT_TRUE(qw_is_iconic(form));
    qw_show_window(form, SW_HIDE);
    ide_show_form_temporarily(form, 1);
    EXPECT_TRUE(qw_is_window_visible(form));
    ide_show_form_temporarily(form, 0);
    EXPECT_FALSE(qw_is_window_visible(form));
    qw_destroy_window(form);
}

}  // namespace

// ---- Trace forms ----

namespace {

struct TraceForms : ::testing::Test {
    IdeOptions kept_options = ide_options;
    void SetUp() override {
        ideharness_begin();
        ide_fonts_init(1);  // the test font's cell: 7 by 16
    }
    void TearDown() override {
        ide_options = kept_options;
        ideharness_end();
    }
    // An editor on a new function: its window id.
    int edit(const std::u16string &name, QwHwnd focus = 0) {
        EXPECT_TRUE(ideharness_run({u"⎕FX 'r←" + name + u"' 'r←1'"}).errors.empty());
        if (focus) qw_set_focus(focus);
        Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
        int id = 0;
        EXPECT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
        return id;
    }
    static QwHwnd text_of(int id) { return (QwHwnd)(uint32_t)jwm_row_values(jwm_row_of_id(id))[WR_HWND]; }
    static QwHwnd form_of(int id) { return trace_text_window_form(text_of(id)); }
    static QwRect client(QwHwnd h) {
        QwRect r{};
        qw_get_client_rect(h, &r);
        return r;
    }
    static QwRect rect(QwHwnd h) {
        QwRect r{};
        qw_get_window_rect(h, &r);
        return r;
    }
};

// An edit form's children: the container (99, client edge) holding the text window (1, the
// row's window and the record's), the tool bar (5), the status bar (4), the ruler (9) only with
// RulersOnEdit; without ClassicMode an MDI child of the editor frame, with it a top-level form.
TEST_F(TraceForms, AnEditFormsChildrenAndParent) {
    ide_options.rulers_on_edit = 1;
    int id = edit(u"tfa");
    ASSERT_GT(id, 0);
    QwHwnd text = text_of(id), form = form_of(id);
    ASSERT_TRUE(form);
    QwHwnd container = qw_get_dlg_item(form, TRACE_CONTAINER_ID);
    ASSERT_TRUE(container);
    EXPECT_EQ(qw_get_dlg_item(container, TRACE_TEXT_ID), text);
    EXPECT_TRUE(qw_get_window_long(container, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(editrec_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_HWND), (int32_t)text);
    EXPECT_TRUE(qw_get_dlg_item(form, TRACE_TOOLBAR_ID));
    EXPECT_TRUE(qw_get_dlg_item(form, TRACE_STATUS_ID));
    EXPECT_TRUE(qw_get_dlg_item(container, TRACE_RULER_ID));
    EXPECT_FALSE(qw_get_dlg_item(form, TRACE_TREE_ID));
    EXPECT_TRUE(edframe_client && qw_get_parent(form) == edframe_client) << "an MDI child of the editor frame";
    EXPECT_TRUE(trace_is_trace_class(text) && trace_is_trace_class(form) && !trace_is_trace_class(container));
    // The layout: the tool bar at the top, the status bar at the bottom, the container between.
    QwRect c = client(form), bar = rect(qw_get_dlg_item(form, TRACE_TOOLBAR_ID)),
           status = rect(qw_get_dlg_item(form, TRACE_STATUS_ID)), box = rect(container);
    EXPECT_EQ(box.top, bar.bottom);
    EXPECT_EQ(box.bottom, status.top);
    EXPECT_EQ(status.bottom - status.top + (bar.bottom - bar.top) + (box.bottom - box.top), c.bottom - c.top);
    QwRect band{0, 0, 0, 0};
    EXPECT_EQ(qw_send(form, TRACE_BARS_RECT, 0, (int64_t)(intptr_t)&band), 1);
    EXPECT_EQ(band.bottom - band.top, box.bottom - box.top);
    // The ruler above the text, one row and two pixels high.
    QwRect ruler = rect(qw_get_dlg_item(container, TRACE_RULER_ID)), t = rect(text);
    EXPECT_EQ(ruler.bottom - ruler.top, 16 + 2);
    EXPECT_EQ(t.top, ruler.bottom);
    jwm_close_by_id(id, 0);
    EXPECT_FALSE(qw_is_window(form)) << "closing the row destroys the form";
    // Classic: a top-level form (no session form here to own it) and no tool bar with 0x200.
    ide_options.classic_mode = 1;
    ide_options.rulers_on_edit = 0;
    id = edit(u"tfb");
    form = form_of(id);
    ASSERT_TRUE(form);
    EXPECT_FALSE(qw_get_window_long(form, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(qw_get_dlg_item(qw_get_dlg_item(form, TRACE_CONTAINER_ID), TRACE_RULER_ID));
    jwm_close_by_id(id, 0);
}

// An editor's autocomplete: the word before the cursor completes from the names used in its
// text, a control word after ":" from the keywords; the list goes below the caret's line.
TEST_F(TraceForms, AnEditorCompletesFromItsTextAndTheKeywords) {
    auto saved_context = ac_window_context;
    AcOptions saved_options = ac_options;
    ac_window_context = jwm_kind_flags;
    ac_options = {1, 1, 0, 0, 3, 32, 0, 0};
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←acf;counter' 'counter←1' 'r←cou ⍝ :En'"}).errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"acf"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    QwHwnd text = text_of(id);
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    qw_set_focus(text);
    qw_create_caret(text, 2, 16);
    qw_set_caret_pos(40, 32);
    auto offered = [&](int32_t column) {
        editrec_set_int(rec, ER_CURSOR_LINE, 2);
        editrec_set_int(rec, ER_CURSOR_COL, column);
        EXPECT_TRUE(acpopup_attach(text));
        qw_send(text, ACPOPUP_PLACE, 1, 0);
        std::vector<std::u16string> items;
        QwHwnd list = acpopup_list(text);
        for (int64_t i = 0, n = qw_send(list, LB_GETCOUNT, 0, 0); i < n; i++) {
            char16_t t[64] = {};
            qw_send(list, LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)t);
            items.push_back(t);
        }
        return items;
    };
    EXPECT_EQ(offered(5), std::vector<std::u16string>{u"counter"});
    QwHwnd popup = acpopup_record(text)->popup;
    EXPECT_TRUE(qw_is_window_visible(popup));
    QwRect pr{}, tr{};
    qw_get_window_rect(popup, &pr);
    qw_get_window_rect(text, &tr);
    EXPECT_EQ(pr.left, tr.left + 40);
    EXPECT_EQ(pr.top, tr.top + 32 + 16);
    std::vector<std::u16string> words = offered(11);
    EXPECT_NE(std::find(words.begin(), words.end(), u":EndIf"), words.end());
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](const std::u16string &w) { return w.rfind(u":End", 0) == 0; }));
    // Inside a word nothing completes and the list goes.
    EXPECT_TRUE(offered(3).empty());
    EXPECT_FALSE(qw_is_window_visible(popup));
    qw_destroy_caret();
    jwm_close_by_id(id, 0);
    ac_options = saved_options;
    ac_window_context = saved_context;
}

// A class script's edit form shows the class outline beside its text: the script's top item with
// [Fields] and [Methods]; opening [Methods] lists the methods, choosing one while the tree has the
// focus moves the editor to its lines; a method renamed by typing is renamed in the open heading
// after the keystroke, the heading kept in place.
TEST_F(TraceForms, AClassScriptShowsItsOutlineBesideTheText) {
    ASSERT_TRUE(ideharness_run({u"⎕FIX ':Class Cq' ':Field Public f←1' '∇r←b' 'r←1' '∇' '∇r←a' 'r←2' '∇' ':EndClass'"})
                    .errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"Cq"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    QwHwnd pane = qw_get_dlg_item(form_of(id), TRACE_TREE_ID);
    ASSERT_TRUE(pane && wstree_ctx(pane));
    QwHwnd tree = wstree_ctx(pane)->control;
    auto next = [&](QwTreeItem item, uint32_t how) { return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, how, (int64_t)item); };
    auto labels = [&](QwTreeItem item) {
        std::vector<std::u16string> out;
        for (QwTreeItem c = next(item, TVGN_CHILD); c; c = next(c, TVGN_NEXT)) out.push_back(treeview_item_text(tree, c));
        return out;
    };
    QwTreeItem top = next(0, TVGN_ROOT);
    ASSERT_TRUE(top);
    EXPECT_EQ(std::u16string(treeview_item_text(tree, top)), u"Cq");
    EXPECT_EQ(labels(top), (std::vector<std::u16string>{u"[Fields]", u"[Methods]"}));
    QwTreeItem methods = treeview_find_child(tree, top, u"[Methods]");
    qw_send(tree, TVM_EXPAND, TVE_EXPAND, (int64_t)methods);
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"a", u"b"}));
    qw_set_focus(tree);
    qw_send(tree, TVM_SELECTITEM, TVGN_CARET, (int64_t)treeview_find_child(tree, methods, u"b"));
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    EXPECT_EQ(editrec_int(rec, ER_CURSOR_LINE), 2) << "b's header line";
    // Typed into a's header after "∇r←": the method is now za.
    editrec_set_int(rec, ER_CURSOR_LINE, 5);
    editrec_set_int(rec, ER_CURSOR_COL, 3);
    jwm_run_command(jwm_row_of_id(id), 'z');
    EXPECT_EQ(treeview_find_child(tree, top, u"[Methods]"), methods) << "updated in place";
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"b", u"za"}));
    // The pane's context menu (the resource library's OOViewPopup): a method typed into Insert
    // Item goes into the script, and the tree has it after the next keystroke.
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t { return OVIEW_COMMAND_BASE + OK_FUNCTION; };
    qwt_dialog_driver = [](QwHwnd prompt) {
        qw_set_dlg_item_text(prompt, PROMPT_TEXT_FIELD, u"r←Twice x");
        qw_post(prompt, WM_COMMAND, IDOK, 0);
    };
    qw_send(pane, WM_CONTEXTMENU, (uint64_t)tree, (int64_t)(10 | 10 << 16));
    qwt_menu_driver = nullptr;
    resource_open("/proc/self/exe");
    int lines = editrec_int(rec, ER_LINE_COUNT), found = -1;
    for (int i = 0; i < lines; i++) {
        Word *t = jedit_line_text(rec, i);
        if (std::u32string((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t)) == U"∇ r←Twice x") found = i;
    }
    EXPECT_GE(found, 0) << "the new method's header";
    editrec_set_int(rec, ER_CURSOR_LINE, 0);
    editrec_set_int(rec, ER_CURSOR_COL, 0);
    jwm_run_command(jwm_row_of_id(id), ' ');
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"Twice", u"b", u"za"}));
    jwm_close_by_id(id, 0);
}

// A GUI menu's owner-drawn items on an edit form are measured and drawn by the GUI's menu
// painter (an item of no object is 20 by 16); other items are the form's default's.
TEST_F(TraceForms, OwnerDrawnMenuItemsOfTheForm) {
    int id = edit(u"odm");
    ASSERT_GT(id, 0);
    QwHwnd form = form_of(id);
    QwMeasureItem none{ODT_MENU, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(form, WM_MEASUREITEM, 0, (int64_t)(intptr_t)&none), 1);
    EXPECT_EQ(none.item_width, 20u);
    EXPECT_EQ(none.item_height, 16u);
    QwDrawItem d{};
    d.ctl_type = ODT_MENU;
    d.dc = qw_get_dc(form);
    d.rect = {0, 0, 20, 16};
    EXPECT_EQ(qw_send(form, WM_DRAWITEM, 0, (int64_t)(intptr_t)&d), 1);
    qw_release_dc(form, d.dc);
    jwm_close_by_id(id, 0);
}

// The ruler: one cell and 2 pixels high, white, with a tick at the right of every cell from 2
// pixels above its bottom up to a quarter of the cell; dragging along it lines the function's
// comments up at each new column, and again where it is released; left of its origin nothing
// moves.
TEST_F(TraceForms, TheRulerTicksAndDragsTheCommentColumn) {
    ide_options.rulers_on_edit = 1;
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←tfr' 'r←1 ⍝ one' 'r←22 ⍝ two'"}).errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"tfr"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    QwHwnd text = text_of(id), form = form_of(id);
    ASSERT_TRUE(form);
    QwHwnd ruler = qw_get_dlg_item(qw_get_dlg_item(form, TRACE_CONTAINER_ID), TRACE_RULER_ID);
    ASSERT_TRUE(ruler);
    EXPECT_EQ((QwWndProc)qw_get_window_long(ruler, GWL_WNDPROC), ruler_wnd_proc);
    EXPECT_EQ(client(ruler).bottom, 16 + 2);
    qw_invalidate_rect(ruler, nullptr, true);
    qw_update_window(ruler);
    QwHdc dc = qw_get_dc(ruler);
    struct { int x, y; QwColor c; } pixels[] = {
        {6, 14, 0}, {6, 11, 0}, {6, 10, 0xFFFFFF}, {6, 15, 0xFFFFFF}, {7, 14, 0xFFFFFF}, {13, 14, 0}, {20, 11, 0}, {3, 3, 0xFFFFFF},
    };
    for (auto &p : pixels) EXPECT_EQ(qwt_dc_pixel(dc, p.x, p.y), p.c) << p.x << "," << p.y;
    qw_release_dc(ruler, dc);

    auto comment_at = [&](int line) {
        char32_t buf[200];
        int n = jwm_line_text_by_hwnd((int32_t)(uintptr_t)text, line, buf, 200);
        return (int)std::u32string(buf, n > 0 ? n : 0).find(U'⍝');
    };
    int gutter = jwm_gutter_of_hwnd(text);
    auto at = [&](int x) { return (int64_t)(uint16_t)x | (int64_t)4 << 16; };
    // A move to a new column aligns there; the release outside the ruler does nothing more.
    qw_post(ruler, WM_MOUSEMOVE, MK_LBUTTON, at((gutter + 12) * 7 + 3));
    qw_post(ruler, WM_LBUTTONUP, 0, at(-20));
    qw_send(ruler, WM_LBUTTONDOWN, MK_LBUTTON, at(3));
    EXPECT_EQ(comment_at(1), 12);
    EXPECT_EQ(comment_at(2), 12);
    // Left of the origin nothing moves; the release aligns where it is.
    qw_post(ruler, WM_MOUSEMOVE, MK_LBUTTON, at(-30));
    qw_post(ruler, WM_LBUTTONUP, 0, at((gutter + 15) * 7 + 1));
    qw_send(ruler, WM_LBUTTONDOWN, MK_LBUTTON, at((gutter + 12) * 7 + 3));
    EXPECT_EQ(comment_at(1), 15);
    EXPECT_FALSE(tsm_track_running());
    EXPECT_EQ((QwWndProc)qw_get_window_long(ruler, GWL_WNDPROC), ruler_wnd_proc) << "its own procedure back";
    jwm_close_by_id(id, 0);
}

// Sized by cells: the text window's client area is exactly cols × 7 by rows × 16; cols or rows
// 0 keep the size; a second form cascades 3 cells from its reference unless that is maximised.
TEST_F(TraceForms, PlacedAndSizedInCells) {
    ide_options.classic_mode = 1;
    int a = edit(u"tpa"), b = edit(u"tpb");
    QwHwnd fa = form_of(a), fb = form_of(b);
    ASSERT_TRUE(fa && fb);
    QwRect before = rect(fa);
    trace_form_place(fa, 0, WINDOW_KIND_EDITOR, 0, 10, 0, 0);
    QwRect same = rect(fa);
    EXPECT_TRUE(same.right - same.left == before.right - before.left && same.bottom - same.top == before.bottom - before.top);
    const struct {
        int cols, rows;
    } sizes[] = {{40, 10}, {81, 3}, {1, 1}};
    for (const auto &s : sizes) {
        trace_form_place(fa, 0, WINDOW_KIND_EDITOR, s.cols, s.rows, 0, 0);
        QwRect c = client(text_of(a));
        EXPECT_EQ(c.right - c.left, s.cols * 7) << s.cols;
        EXPECT_EQ(c.bottom - c.top, s.rows * 16) << s.rows;
    }
    EXPECT_EQ(rect(fa).left, 0);  // edit_first_x 0
    trace_form_place(fb, fa, WINDOW_KIND_EDITOR, 20, 5, 0, 0);
    EXPECT_EQ(rect(fb).left, rect(fa).left + 3 * 7);
    EXPECT_EQ(rect(fb).top, rect(fa).top + 3 * 16);
    qw_show_window(fa, SW_SHOWMAXIMIZED);
    trace_form_place(fb, fa, WINDOW_KIND_EDITOR, 20, 5, 0, 0);
    EXPECT_EQ(rect(fb).left, 0) << "a maximised reference: the first position";
    // Wider than the virtual screen: it stops growing there.
    qw_show_window(fa, SW_RESTORE);
    trace_form_place(fa, 0, WINDOW_KIND_EDITOR, 1000, 2, 0, 0);
    EXPECT_LE(rect(fa).right - rect(fa).left, qw_get_system_metrics(SM_CXVIRTUALSCREEN) + 7);
    // Classic mode with saved positions: the kind's saved rectangle (never for a popup).
    ide_options.classic_mode_save_position = 1;
    trace_saved_rects[0] = QwRect{100, 120, 500, 420};
    trace_form_place(fb, 0, WINDOW_KIND_EDITOR, 20, 5, 0, 0);
    EXPECT_EQ(rect(fb).left, 100);
    EXPECT_EQ(rect(fb).top, 120);
    trace_form_place(fb, 0, WINDOW_KIND_EDITOR, 20, 5, 0, TF_POPUP);
    EXPECT_EQ(rect(fb).left, 0);
    trace_saved_rects[0] = QwRect{};
    jwm_close_by_id(a, 0);
    jwm_close_by_id(b, 0);
}

// The form's procedure: 0x9000 selects the session's row; docking asks whether the form may dock
// and where it goes undocked; a closed editor's WM_CLOSE answers 0 and the form is destroyed
// with the focus back on the window that had it.
TEST_F(TraceForms, CommandsDockingAndClosing) {
    QwHwnd before = qw_create_window(0, trace_form_class(), u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, 0, 0, -1);
    int id = edit(u"tfc", before);
    QwHwnd form = form_of(id), text = text_of(id);
    ASSERT_TRUE(form);
    EXPECT_EQ((QwHwnd)wprop_get((uint64_t)text, WPROP_FOCUS_BACK), before);
    jwm_state.current = jwm_row_of_id(id);
    qw_send(form, WM_COMMAND, TRACE_WINDOW_LIST_FIRST, 0);
    EXPECT_EQ(jwm_state.current, 0);
    EXPECT_EQ(qw_send(form, DOCK_MSG_MAY_DRAG, 0, 0), 1);
    ide_options.dockable_edit_windows = 0;
    EXPECT_EQ(qw_send(form, DOCK_MSG_MAY_DRAG, 0, 0), -1);
    QwRect r{10, 10, 0, 0};
    EXPECT_EQ(qw_send(form, DOCK_MSG_FLOATING_PLACE, 0, (int64_t)(intptr_t)&r), 1);
    EXPECT_EQ(r.right - r.left, rect(form).right - rect(form).left) << "outside the Debugger: its own rectangle";
    qw_set_focus(text);
    EXPECT_EQ(qw_send(form, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(jwm_row_of_id(id), -1);
    EXPECT_FALSE(qw_is_window(form));
    EXPECT_EQ(qw_get_focus(), before);
    qw_destroy_window(before);
}

// A form may be dragged down to nothing: its smallest tracking size is 0 by 0, where other
// windows stop at the system's.
TEST_F(TraceForms, AFormIsDraggedSmallerThanOtherWindowsMayBe) {
    int id = edit(u"tmm");
    QwHwnd form = form_of(id);
    ASSERT_TRUE(form);
    QwMinMaxInfo m = qw_min_max_info(form);
    EXPECT_EQ(m.min_track_size.x, 0);
    EXPECT_EQ(m.min_track_size.y, 0);
    EXPECT_EQ(m.max_track_size.x, qw_min_max_info(0).max_track_size.x) << "the rest as the default gives it";
    QwRect before = rect(form);
    qw_send(form, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, 0);
    ASSERT_TRUE(qwt_size_drag(20 - (before.right - before.left), 10 - (before.bottom - before.top)));
    EXPECT_EQ(rect(form).right - rect(form).left, 20);
    EXPECT_EQ(rect(form).bottom - rect(form).top, 10);
    jwm_close_by_id(id, 0);
}

// Docking asks the form for a new one under another parent: the new form shows the same row,
// its text window is the row's, its rows are painted from the window's lines, and a class
// script's form has its outline pane again.
TEST_F(TraceForms, ReCreatedByDockingTheFormShowsTheSameText) {
    EXPECT_TRUE(ideharness_run({u"⎕FX 'r←trd' 'r←1' 'r←2' 'r←3' 'r←4'"}).errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"trd"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 3, 0, nullptr, 0, 0, 0); }), 0u);
    QwHwnd old_form = form_of(id);
    ASSERT_TRUE(old_form);
    DockCreate c{40, 50, 300, 200, 0, 0};
    QwHwnd form = (QwHwnd)qw_send(old_form, DOCK_MSG_CREATE, 0, (int64_t)(intptr_t)&c);
    ASSERT_TRUE(form);
    EXPECT_NE(form, old_form);
    QwHwnd text = trace_form_text_window(form);
    EXPECT_EQ(text_of(id), text) << "the row's window";
    qw_show_window(form, SW_SHOW);
    qw_destroy_window(old_form);
    qw_update_window(text);
    bool header = false, line3 = false;
    for (const QwDraw &d : qw_display_list(text)) {
        if (d.kind != QW_DRAW_TEXT) continue;
        header |= d.text.find(u"r\u2190trd") != std::u16string::npos;
        line3 |= d.text.find(u"r\u21903") != std::u16string::npos;
    }
    EXPECT_TRUE(header && line3) << "the lines painted in the new window";
    jwm_close_by_id(id, 0);
    // A class script's new form has its outline again.
    ASSERT_TRUE(ideharness_run({u"⎕FIX ':Class Cr' '∇r←b' 'r←1' '∇' ':EndClass'"}).errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"Cr"));
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    old_form = form_of(id);
    form = (QwHwnd)qw_send(old_form, DOCK_MSG_CREATE, 0, (int64_t)(intptr_t)&c);
    ASSERT_TRUE(form);
    qw_destroy_window(old_form);
    QwHwnd pane = qw_get_dlg_item(form, TRACE_TREE_ID);
    ASSERT_TRUE(pane && wstree_ctx(pane));
    QwHwnd tree = wstree_ctx(pane)->control;
    QwTreeItem top = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_TRUE(top) << "the outline";
    EXPECT_EQ(std::u16string(treeview_item_text(tree, top)), u"Cr");
    jwm_close_by_id(id, 0);
}

// A new APL font: the cell follows it, every view is sized again from its client area.
TEST_F(TraceForms, ANewFontResizesTheViews) {
    ide_options.classic_mode = 1;
    int id = edit(u"tff");
    QwHwnd form = form_of(id), text = text_of(id);
    ASSERT_TRUE(form);
    qw_move_window(form, 0, 0, 500, 400, true);
    ide_font_changed(ide_font_create_apl(32));
    EXPECT_EQ(text_cell_metrics.line_height, 32);
    EXPECT_EQ(text_cell_metrics.cell_width, 14);
    QwRect c = client(text);
    Word *r = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    EXPECT_EQ(editrec_int(r, ER_VIS_COLS), (c.right - c.left) / 14);
    EXPECT_EQ(editrec_int(r, ER_VIS_ROWS), (c.bottom - c.top) / 32);
    QwLogFont lf{};
    qw_get_object_font(ide_apl_font_style(3), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, 32) << "the family follows";
    jwm_close_by_id(id, 0);
}

// The questions answer without a box while boxes are suppressed: Yes, or No for the one whose
// default is No.
TEST_F(TraceForms, QuestionsWithBoxesSuppressed) {
    setenv("QUORVA_NOPOPUPS", "1", 1);
    EXPECT_TRUE(ide_confirm(0, u"Go on?"));
    EXPECT_FALSE(ide_confirm_default_no(0, u"Go on?"));
    unsetenv("QUORVA_NOPOPUPS");
}

// The session text window that cannot be made ten times: the start-up message and exit 8.
TEST_F(TraceForms, TheSessionTextWindowThatCannotBeMade) {
    static int code;
    code = -1;
    void (*kept)(int) = ide_exit;
    ide_exit = [](int c) { code = c; };
    QwClassInfo session_class{instance_class_name(u"QuorvaSession"), nullptr, 0, 0};
    if (!qw_class_exists(session_class.name)) qw_register_class(&session_class);
    QwHwnd parent = qw_create_window(0, trace_form_class(), u"", WS_OVERLAPPED, 0, 0, 300, 300, 0, 0, -1);
    session_text_refusals = 10;
    EXPECT_EQ(session_create_text_window(parent), 0u);
    EXPECT_EQ(code, 8);
    session_text_refusals = 9;
    code = -1;
    QwHwnd text = session_create_text_window(parent);
    EXPECT_TRUE(text);
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(qw_get_window_long(text, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    QwPoint at{0, 0};
    qw_client_to_screen(parent, &at);
    EXPECT_EQ(rect(text).top - at.y, 30);
    EXPECT_EQ(rect(text).bottom - rect(text).top, client(parent).bottom - 54);
    session_text_refusals = 0;
    ide_exit = kept;
    dock_session_form = 0;
    qw_destroy_window(parent);
}

}  // namespace

// ---- The screen manager's window ----

namespace {

struct SmWindow : IdeFonts {};

// Resized to less than one cell, the window snaps to one cell of the UI font; to a size between
// cells, down to whole cells.
TEST_F(SmWindow, SnappedToWholeCells) {
    ide_fonts_init(1);
    QwHwnd h = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 300, 300, 0, 0, 0);
    QwHwnd kept = sm_char_window;
    sm_char_window = h;
    int32_t cw = ide_ui_metrics.tmMaxCharWidth, ch = ide_ui_metrics.tmHeight + ide_ui_metrics.tmExternalLeading;
    ASSERT_GT(cw, 0);
    const struct {
        int32_t w, h, cols, rows;
    } cases[] = {{1, 1, 1, 1}, {3 * cw + 1, 2 * ch + ch - 1, 3, 2}, {0, 0, 1, 1}};
    for (const auto &c : cases) {
        sm_window_snap_size(h, (int64_t)((uint32_t)c.h << 16 | (uint16_t)c.w));
        QwRect r;
        qw_get_client_rect(h, &r);
        EXPECT_EQ(r.right - r.left, c.cols * cw) << c.w;
        EXPECT_EQ(r.bottom - r.top, c.rows * ch) << c.h;
    }
    sm_char_window = kept;
    qw_destroy_window(h);
}

// A window that cannot be made is system error 905.
TEST_F(SmWindow, ACreationFailureIsSystemError905) {
    QwHwnd kept = sm_char_window;
    sm_char_window = 0;
    sm_window_refused = true;
    EXPECT_EXIT(sm_window_open(), ::testing::ExitedWithCode(3), "905");
    sm_window_refused = false;
    sm_char_window = kept;
}

}  // namespace
