// The columns, rows, status fields and marks of edit and trace windows, over windows opened
// through jedit_open_window on headless qwin windows (8 by 16 pixel cells).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "configsandbox.h"
#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "resstub.h"
#include "host/controls/comctl.h"
#include "core/defn.h"
#include "core/si.h"
#include "editcmd_fixture.h"
#include "editor/command.h"
#include "editor/editkind.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/open.h"
#include "ide/colours.h"
#include "editor/outline.h"
#include "editor/outlinecol.h"
#include "editor/outlinenav.h"
#include "editor/views.h"
#include "editor/render.h"
#include "editor/status.h"
#include "editor/tsmcolumn.h"
#include "editor/wintable.h"
#include "files/trans.h"
#include "editsession.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/objservices.h"
#include "gui/windows/statusfield.h"
#include "guitest.h"
#include "harness.h"
#include "memory/unicode.h"
#include "host/draw/dc.h"
#include "host/window/dialogs.h"
#include "host/draw/gdiobj.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/dblbuffer.h"
#include "ide/idecommand.h"
#include "ide/statusbar.h"
#include "ide/textpaint.h"
#include "host/draw/icon.h"
#include "ide/traceform/formopen.h"
#include "host/window/dialogbox.h"
#include "editor/cursor.h"
#include "host/draw/text.h"
#include "editor/editstatus.h"
#include "qwtest.h"
#include "ide/ideoptions.h"
#include "session/winhelp.h"
#include "host/draw/shapes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "syserr.h"
#include "sysfns/lineflags.h"
#include "threads/thread_debug.h"

namespace {

int32_t gutter_colours_all() { return 7; }
int32_t gutter_colours_none() { return 0; }

struct Gutter : ::testing::Test {
    EditWindowRef session;
    decltype(jwm_colour_settings_hook) saved_colours = jwm_colour_settings_hook;
    int saved_runtime = app_runtime;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        jedit_gutter_masks_reset();
        // The marks column shows stops (the default 7 shows no kind, and no column).
        setenv("TraceStopMonitor", "71", 1);
        tsm_load();
        jwm_colour_settings_hook = gutter_colours_all;
    }
    void TearDown() override {
        unsetenv("TraceStopMonitor");
        tsm_load();
        jedit_gutter_masks_reset();
        jwm_colour_settings_hook = saved_colours;
        app_edit_only = app_preview = 0;
        app_runtime = saved_runtime;
        editsession_end(&session);
    }
    void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        ASSERT_TRUE(r.errors.empty()) << "error " << r.errors[0].number << " in line " << r.errors[0].input;
    }
    std::string shown(const std::u16string &expr) { return harness_shown({expr}); }
    int open(const std::u16string &name, int kind = WINDOW_KIND_EDITOR) {
        int id = 0;
        uint32_t e = err_guarded([&] {
            slot_release(&Rarg());
            Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
            id = jedit_open_window(kind, 0, 0, nullptr, 0, 0, 0);
        });
        EXPECT_EQ(e, 0u);
        if (id > 0) editcmd_size_window(rec(id));
        return id;
    }
    Word *rec(int id) { return ws_ptr(jwm_record_word(jwm_row_of_id(id))); }
    int row(int id) { return jwm_row_of_id(id); }
    QwHwnd hwnd(int id) { return (QwHwnd)jwm_row_values(row(id))[WR_HWND]; }
    void hold(int id, EditWindowRef *ref) { roots_link(&ref->root, ws_counted(jwm_record_word(row(id)))); }
    static void drop(EditWindowRef *ref) {
        slot_release(&ref->root.value);
        roots_unlink(&ref->root);
    }
    int key(int id, int code) { return jwm_run_command(row(id), code); }
    uint32_t marks(int id, int line) { return (jedit_line_flags(rec(id), line) >> 8) & 0xFF; }
    std::u32string cells(const RenderBlock *b, int from, int n) { return std::u32string(b->cells + from, (size_t)n); }
    RenderBlock *render(int id, int visible_row) {
        EditWindowRef ref;
        hold(id, &ref);
        RenderBlock *b = jedit_render_row(&ref, visible_row, jwm_kind_of_id(id), 0);
        drop(&ref);
        return b;
    }
    // The frame of the innermost suspended function, tied to the window.
    Word *tie_top_frame(int id) {
        Word *f = jedit_innermost_traced_frame();
        if (f) f[FNW_TRACER] = (Word)id;
        return f;
    }
    // The function frame below top, tied to window id; null when there is none.
    static Word *tie_caller_frame(Word *top, int id) {
        Word *caller = ws_ptr(top[3]);
        while (caller && !(ws_kind(caller) == BK_RECORD && frame_class(caller) == FC_FN && ws_block_words(caller) == FN_FRAME_WORDS))
            caller = ws_ptr(caller[3]);
        if (caller) caller[FNW_TRACER] = (Word)id;
        return caller;
    }
};

const int BP = -83, CB = -88;  // the stop and clear-marks commands

// ---- Columns ----

TEST_F(Gutter, LineNumbersAndTheirWidth) {
    run({u"⎕FX'r←f10' 'a' 'b' 'c' 'd' 'e' 'f' 'g' 'h' 'i'",
         u"⎕FX'r←f12' 'a' 'b' 'c' 'd' 'e' 'f' 'g' 'h' 'i' 'j' 'k'"});
    int ten = open(u"f10"), twelve = open(u"f12");
    jedit_column_toggle(COL_LINE_NUMBERS, row(ten), 1);
    EditWindowRef ref;
    hold(ten, &ref);
    EXPECT_EQ(jedit_line_number_cols(&ref), 4);
    EXPECT_EQ(jedit_column_enabled(&ref, COL_LINE_NUMBERS), 4);
    drop(&ref);
    EXPECT_EQ(cells(render(ten, 0), 0, 4), U"[0] ");
    EXPECT_EQ(cells(render(ten, 9), 0, 4), U"[9] ");
    hold(twelve, &ref);
    EXPECT_EQ(jedit_column_enabled(&ref, COL_LINE_NUMBERS), 5);
    drop(&ref);
    RenderBlock *b = render(twelve, 11);
    EXPECT_EQ(cells(b, 0, 5), U"[11] ");
    EXPECT_EQ(b->classes[0], GUTTER_CLASS);
}

TEST_F(Gutter, DefaultMasksAndTheModesWithoutMarks) {
    EXPECT_EQ(jedit_kind_mask(EK_FUNCTION), 0x3Au);
    EXPECT_EQ(jedit_kind_mask(EK_SESSION), 0x3Au);
    EXPECT_EQ(jedit_kind_mask(EK_CHAR_MATRIX), 0x10u);
    EXPECT_EQ(jedit_kind_mask(EK_CLASS), 0x17Au);
    EXPECT_TRUE(jedit_kind_mask(EK_CLASS) & GUTTER_TREE_PANE);
    run({u"⎕FX'r←mf' 'r←1'"});
    int id = open(u"mf");
    jedit_column_toggle(COL_COMPILE, row(id), 1);
    EditWindowRef ref;
    hold(id, &ref);
    EXPECT_EQ(jedit_column_enabled(&ref, COL_MARKS), 2);
    EXPECT_EQ(jedit_column_enabled(&ref, COL_COMPILE), 1);
    for (int *mode : {&app_edit_only, &app_preview}) {
        *mode = 1;
        EXPECT_EQ(jedit_column_enabled(&ref, COL_MARKS), 0);
        EXPECT_EQ(jedit_column_enabled(&ref, COL_COMPILE), 0);
        EXPECT_EQ(jedit_column_enabled(&ref, COL_OUTLINE), 2);
        *mode = 0;
    }
    drop(&ref);
    int left = -1;
    EXPECT_EQ(jedit_column_at(hwnd(id), 100000, &left), COL_STRIP);
    QwRect strip;
    jedit_text_rect(hwnd(id), COL_STRIP, &strip);
    EXPECT_EQ(left, strip.left);
}

TEST_F(Gutter, SwitchingAColumnForAKind) {
    // The settings go to a store of the test's own.
    char tmpl[] = "/tmp/quorva-gutter-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const char *old_home = getenv("XDG_CONFIG_HOME");
    std::string saved_home = old_home ? old_home : "";
    setenv("XDG_CONFIG_HOME", tmpl, 1);
    app_runtime = 0;
    config_store_reset();
    run({u"⎕FX'r←sa' 'r←1'", u"⎕FX'r←sb' 'r←1'"});
    int a = open(u"sa"), b = open(u"sb");
    qw_validate_rect(hwnd(a), nullptr);
    qw_validate_rect(hwnd(b), nullptr);
    jedit_column_toggle(COL_LINE_NUMBERS, row(a), -1);
    EXPECT_FALSE(jedit_column_hidden(COL_LINE_NUMBERS, hwnd(b)));
    EXPECT_EQ(jedit_kind_mask(EK_FUNCTION), 0x3Eu);
    char16_t stored[32];
    EXPECT_EQ(std::u16string(config_read_string(u"Editor\\Columns\\Function", stored, 32)), u"62");
    QwRect r;
    EXPECT_TRUE(qw_get_update_rect(hwnd(a), &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_FALSE(qw_get_update_rect(hwnd(b), &r));
    // A quiet runtime stores nothing; a stored 0 still shows the text.
    app_runtime = 1;
    jedit_column_toggle(COL_LINE_NUMBERS, row(a), -1);
    EXPECT_EQ(std::u16string(config_read_string(u"Editor\\Columns\\Function", stored, 32)), u"62");
    app_runtime = 0;
    config_write_string(u"Editor\\Columns\\Function", u"0");
    EXPECT_EQ(jedit_column_mask_read(EK_FUNCTION), 0x10u);
    // At start-up every kind is read; the session's setting goes to the function row.
    config_write_string(u"Editor\\Columns\\Session", u"6");
    jedit_gutter_mask_init();
    EXPECT_EQ(jedit_kind_mask(EK_FUNCTION), 0x16u);
    EXPECT_EQ(jedit_kind_mask(EK_CLASS), 0x17Au);
    if (old_home) setenv("XDG_CONFIG_HOME", saved_home.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    config_store_reset();
    std::filesystem::remove_all(tmpl);
}

TEST_F(Gutter, RectanglesAndHitsAgree) {
    run({u"⎕FIX':Class Cg' '∇r←m' 'r←1' '∇' ':EndClass'"});
    int id = open(u"Cg");
    ASSERT_EQ(editrec_int(rec(id), ER_KIND_FLAGS), EK_CLASS);
    jedit_column_toggle(COL_LINE_NUMBERS, row(id), 1);
    jedit_column_toggle(COL_COMPILE, row(id), 1);
    editrec_set_int(rec(id), ER_VIS_COLS, 60);
    int expected_left = 0, seen = 0;
    for (const GutterColumn *c = GutterColumnTable; c->id; c++) {
        QwRect r;
        jedit_text_rect(hwnd(id), c->id, &r);
        int px = jedit_column_px(hwnd(id), c->id);
        EXPECT_EQ(r.left, expected_left) << c->id;
        EXPECT_EQ(r.right - r.left, px) << c->id;
        if (px > 0) {
            int left = -1;
            EXPECT_EQ(jedit_column_at(hwnd(id), r.left, &left), c->id);
            EXPECT_EQ(left, r.left);
            EXPECT_EQ(jedit_column_at(hwnd(id), r.right - 1, nullptr), c->id);
            seen++;
        }
        expected_left += px;
    }
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(expected_left, 60 * 8);
    // The tools of a tooltip control follow the same strips; a second call replaces them.
    QwHwnd tip = qw_create_window(0, u"tooltips_class32", u"", WS_POPUP, 0, 0, 0, 0, hwnd(id), 0, 0);
    jedit_column_tools(hwnd(id), tip);
    jedit_column_tools(hwnd(id), tip);
    ASSERT_EQ(qw_send(tip, TTM_GETTOOLCOUNT, 0, 0), 7);
    QwRect text;
    jedit_text_rect(hwnd(id), COL_TEXT, &text);
    QwToolInfo t{sizeof(QwToolInfo), 0, 0, 0, {}, 0, nullptr, 0};
    ASSERT_EQ(qw_send(tip, TTM_ENUMTOOLSW, 5, (int64_t)(intptr_t)&t), 1);
    EXPECT_EQ(t.id, (uint64_t)COL_TEXT);
    EXPECT_EQ(t.rect.left, text.left);
    EXPECT_EQ(t.text, LPSTR_TEXTCALLBACKW);
    EXPECT_EQ(t.flags, TTF_SUBCLASS);
    qw_destroy_window(tip);
}

TEST_F(Gutter, MouseRouting) {
    run({u"⎕FX'r←mr' 'r←1' 'r←2' 'r←3'"});
    int id = open(u"mr");
    QwRect text, mk, outline;
    jedit_text_rect(hwnd(id), COL_TEXT, &text);
    jedit_text_rect(hwnd(id), COL_MARKS, &mk);
    jedit_text_rect(hwnd(id), COL_OUTLINE, &outline);
    // A click in the text puts the cursor on the cell.
    EXPECT_EQ(jedit_column_click(hwnd(id), text.left + 2 * 8 + 1, 2 * 16 + 3, -1), COL_TEXT);
    EXPECT_EQ(editrec_int(rec(id), ER_CURSOR_LINE), 2);
    EXPECT_EQ(editrec_int(rec(id), ER_CURSOR_COL), 2);
    EXPECT_EQ(jedit_column_click(hwnd(id), outline.left, 0, -1), COL_OUTLINE);
    EXPECT_EQ(jedit_column_click(hwnd(id), text.left, 0, COL_MARKS), 0);
    // A click in the marks column sets the line's stop.
    EXPECT_EQ(jedit_column_click(hwnd(id), mk.left, 16 + 1, -1), COL_MARKS);
    EXPECT_EQ(marks(id, 1) & MARK_STOP, MARK_STOP);
    EXPECT_EQ(jedit_column_tooltip(hwnd(id), mk.left, 0), u"");
}

// ---- The outline column ----

// A script's nodes in the outline column: boxes and lines drawn, the highlight following the
// pointer, a click folding a node (a plus and no line) and unfolding it again.
TEST_F(Gutter, OutlineColumn) {
    run({u"⎕FIX':Namespace Oc' '∇r←one' 'r←1' '∇' 'd←{' '⍵+1' '}' ':EndNamespace'"});
    int id = open(u"Oc");
    QwHwnd h = hwnd(id);
    QwRect col, text;
    jedit_text_rect(h, COL_OUTLINE, &col);
    jedit_text_rect(h, COL_TEXT, &text);
    int x = col.left + 7;
    // The vertical strokes down the column's middle, as (top, bottom), of one painting (the
    // window's records keep earlier ones).
    auto strokes = [&] {
        std::vector<std::pair<int, int>> out;
        QwHdc dc = qw_get_dc(h);
        size_t before = qwt_dc_records(dc).size();
        jedit_paint_gutter(h, dc);
        const auto &records = qwt_dc_records(dc);
        for (size_t i = before; i < records.size(); i++)
            if (const QwDraw &d = records[i]; d.kind == QW_DRAW_SHAPE && d.points.size() == 2 && d.points[0].x == x && d.points[1].x == x)
                out.push_back({d.points[0].y, d.points[1].y});
        qw_release_dc(h, dc);
        return out;
    };
    auto has = [](const std::vector<std::pair<int, int>> &v, int top, int bottom) {
        for (auto &p : v)
            if (p.first == top && p.second == bottom) return true;
        return false;
    };
    auto lit = [&] {
        std::vector<int> firsts;
        for (Word *n = ws_ptr(jedit_outline_hwnd((int32_t)h)); n; n = ws_ptr(n[ON_NEXT]))
            if (outline_int(n, ON_FLAGS) & OUTLINE_HIGHLIGHT) firsts.push_back(outline_int(n, ON_FIRST));
        return firsts;
    };
    // one spans lines 1 to 3: its box on row 1 (top 18, bottom 28), its line down to row 3.
    auto s = strokes();
    EXPECT_TRUE(has(s, 28, 4 * 16 - 2));
    EXPECT_FALSE(has(s, 20, 26));
    jedit_column_hover(h, col.left + 2, 16 + 3);
    EXPECT_EQ(lit(), (std::vector<int>{1}));
    // Highlighted: two more lines beside it.
    int beside = 0;
    QwHdc dc = qw_get_dc(h);
    jedit_paint_gutter(h, dc);
    for (const QwDraw &d : qwt_dc_records(dc))
        if (d.kind == QW_DRAW_SHAPE && d.points.size() == 2 && d.points[0].y == 28 &&
            (d.points[0].x == x - 1 || d.points[0].x == x + 1))
            beside++;
    qw_release_dc(h, dc);
    EXPECT_EQ(beside, 2);
    jedit_column_hover(h, col.left + 2, 4 * 16 + 3);
    EXPECT_EQ(lit(), (std::vector<int>{4}));
    jedit_column_hover(h, col.left + 2, 2 * 16 + 3);  // no node starts on line 2
    EXPECT_EQ(lit(), (std::vector<int>{}));
    jedit_column_hover(h, col.left + 2, 4 * 16 + 3);
    jedit_column_hover(h, text.left + 8, 4 * 16 + 3);  // leaving the column
    EXPECT_EQ(lit(), (std::vector<int>{}));
    // A click folds one: its lines hidden, a plus's stroke and no line.
    EXPECT_EQ(jedit_column_click(h, col.left + 2, 16 + 3, -1), COL_OUTLINE);
    EXPECT_GT(views_fold_depth(rec(id), 2), 0);
    s = strokes();
    EXPECT_TRUE(has(s, 20, 26));
    EXPECT_FALSE(has(s, 28, 4 * 16 - 2));
    // d now starts on row 2.
    EXPECT_TRUE(has(s, 2 * 16 + 12, 5 * 16 - 2));
    jedit_column_click(h, col.left + 2, 16 + 3, -1);
    EXPECT_EQ(views_fold_depth(rec(id), 2), 0);
    EXPECT_TRUE(has(strokes(), 28, 4 * 16 - 2));
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);
}

// Binds a stub program whose resources add() writes, read as the program's own until the
// returned folder is let go (gutter_resources_end).
std::string gutter_resources_begin(bool (*add)(ResourceUpdate *u)) {
    char tmpl[] = "/tmp/quorva-outline-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    std::string dir = tmpl;
    ResourceUpdate *u = resstub_begin(dir);
    bool ok = u && add(u) && resource_write(u) && resource_open(resstub_bound(dir).c_str()) == RES_BOUND;
    EXPECT_TRUE(ok);
    return dir;
}
void gutter_resources_end(const std::string &dir) {
    resource_open("/proc/self/exe");
    if (!dir.empty()) std::filesystem::remove_all(dir);
}

// The column's popup: its first command folds or unfolds the node under the pointer, its second
// shows every line inside it; the menu comes from the resource library.
TEST_F(Gutter, OutlinePopup) {
    std::string dir = gutter_resources_begin(reslib_add);
    run({u"⎕FIX':Namespace Op' '∇r←one' 'r←1' '∇' ':Namespace In' 'x←1' 'y←2' ':EndNamespace' ':EndNamespace'"});
    int id = open(u"Op");
    QwHwnd h = hwnd(id);
    QwRect col;
    jedit_text_rect(h, COL_OUTLINE, &col);
    static std::vector<int64_t> commands, offered;
    commands.clear();
    offered.clear();
    qwt_menu_driver = [](QwMenu m, QwHwnd) -> int64_t {
        offered.push_back(qw_get_menu_item_id(m, 0));
        offered.push_back(qw_get_menu_item_id(m, 1));
        int64_t c = commands.empty() ? 0 : commands.front();
        if (!commands.empty()) commands.erase(commands.begin());
        return c;
    };
    commands = {OUTLINE_CMD_TOGGLE};
    jedit_column_context_menu(h, col.left + 2, 16 + 3);  // on one (lines 1 to 3)
    EXPECT_EQ(offered, (std::vector<int64_t>{OUTLINE_CMD_TOGGLE, OUTLINE_CMD_EXPAND}));
    EXPECT_GT(views_fold_depth(rec(id), 2), 0) << "folded";
    commands = {OUTLINE_CMD_TOGGLE};
    jedit_column_context_menu(h, col.left + 2, 16 + 3);
    EXPECT_EQ(views_fold_depth(rec(id), 2), 0) << "unfolded";
    // In folded by the click, then expanded from the popup.
    jedit_column_click(h, col.left + 2, 4 * 16 + 3, -1);
    EXPECT_GT(views_fold_depth(rec(id), 5), 0);
    commands = {OUTLINE_CMD_EXPAND};
    jedit_column_context_menu(h, col.left + 2, 4 * 16 + 3);
    EXPECT_EQ(views_fold_depth(rec(id), 5), 0) << "expanded";
    // Dismissed, or on a line where no node starts: nothing changes.
    commands = {0, OUTLINE_CMD_TOGGLE};
    jedit_column_context_menu(h, col.left + 2, 16 + 3);
    jedit_column_context_menu(h, col.left + 2, 2 * 16 + 3);
    EXPECT_EQ(views_fold_depth(rec(id), 2), 0);
    EXPECT_EQ(offered.size(), 10u);
    qwt_menu_driver = nullptr;
    gutter_resources_end(dir);
}

// A node of one line shows its kind's icon: "BM_LAYOUT" bound as the program's picture, its
// three cells red, green and blue; a field's is the first.
TEST_F(Gutter, OutlineIconsOfOneLineNodes) {
    std::string dir = gutter_resources_begin([](ResourceUpdate *u) {
        const int32_t W = 39, H = 13, STRIDE = (W * 3 + 3) / 4 * 4;
        std::vector<uint8_t> dib(40 + (size_t)(STRIDE * H), 0);
        int32_t header[10] = {40, W, H, 1 | 24 << 16, 0, STRIDE * H, 0, 0, 0, 0};
        memcpy(dib.data(), header, 40);
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++) dib[40 + (size_t)(y * STRIDE + x * 3 + 2 - x / 13)] = 255;  // B, G, R
        const char names[] = "2\tBM_LAYOUT\t40\n";
        return resource_update_add(u, RES_NAMES, names, sizeof names - 1) && resource_update_add(u, 40, dib.data(), dib.size());
    });
    run({u"⎕FIX':Class Ic' ':Field Public f←1' '∇r←m' 'r←1' '∇' ':EndClass'"});
    int id = open(u"Ic");
    QwHwnd h = hwnd(id);
    // Wide enough for the gutter beside the class's outline pane.
    qw_move_window(qw_get_ancestor_root(h), 0, 0, 800, 400, true);
    QwRect col;
    jedit_text_rect(h, COL_OUTLINE, &col);
    QwHdc dc = qw_get_dc(h);
    jedit_paint_gutter(h, dc);
    int32_t mid = 16 + 8;  // row 1, the field
    EXPECT_EQ(qwt_dc_pixel(dc, col.left + 1 + 6, mid), (QwColor)0x0000FF) << "the field's icon: cell 0, red";
    EXPECT_NE(qwt_dc_pixel(dc, col.left + 1 + 6, 2 * 16 + 8), (QwColor)0x0000FF) << "a node of three lines: its box";
    qw_release_dc(h, dc);
    gutter_resources_end(dir);
}

// ---- The compile column ----

TEST_F(Gutter, CompileColumn) {
    run({u"⎕FX'r←cc x' 'r←x+1' 'r←r×2'", u"⎕FX'r←cu' 'r←1' 'r←zzundefined_name'"});
    jedit_column_toggle(COL_COMPILE, 0, 1);
    int good = open(u"cc"), bad = open(u"cu");
    EditWindowRef ref;
    hold(good, &ref);
    EXPECT_EQ(jedit_compile_check(&ref), 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(jedit_line_flags(rec(good), i) & LINE_COMPILED) << i;
        EXPECT_EQ(compile_column_tip_text(rec(good), i), u"");
    }
    // A text that does not fix clears every compiled bit.
    jedit_set_line_flags(rec(good), 0, jedit_line_flags(rec(good), 0));
    Word *t = jedit_line_text(rec(good), 0);
    ((char32_t *)ws_array_data(t))[0] = U'(';
    EXPECT_EQ(jedit_compile_check(&ref), 0);
    for (int i = 0; i < 3; i++) EXPECT_FALSE(jedit_line_flags(rec(good), i) & LINE_COMPILED) << i;
    drop(&ref);
    hold(bad, &ref);
    EXPECT_EQ(jedit_compile_check(&ref), 0);
    EXPECT_TRUE(jedit_line_flags(rec(bad), 1) & LINE_COMPILED);
    EXPECT_FALSE(jedit_line_flags(rec(bad), 2) & LINE_COMPILED);
    std::u16string tip = compile_column_tip_text(rec(bad), 2);
    EXPECT_EQ(tip.substr(0, 22), u"Optimisation failed:\n\t");
    EXPECT_NE(tip.find(u"zzundefined_name"), std::u16string::npos) << std::string(tip.begin(), tip.end());
    EXPECT_LE(tip.size(), 256u);
    QwRect r;
    jedit_text_rect(hwnd(bad), COL_COMPILE, &r);
    EXPECT_EQ(jedit_column_tooltip(hwnd(bad), r.left, 2 * 16), tip);
    // Painted: a red two-pixel line on the refused line only.
    QwHdc dc = qw_get_dc(hwnd(bad));
    for (int row = 1; row <= 2; row++) {
        RowPaintInfo *info = jwm_row_paint_info((int32_t)hwnd(bad), row, 0, 40);
        info->top = row * 16;
        info->height = 16;
        jedit_paint_gutter_row(hwnd(bad), dc, row, info);
    }
    int red = 0;
    for (const QwDraw &d : qwt_dc_records(dc))
        if (d.kind == QW_DRAW_SHAPE && d.pen_width == 2 && d.colors[0] == QW_RGB(255, 0, 0)) {
            red++;
            EXPECT_GE(d.box.top, 2 * 16 - 1);
        }
    EXPECT_EQ(red, 1);
    qw_release_dc(hwnd(bad), dc);
    app_edit_only = 1;
    EXPECT_EQ(jedit_column_enabled(&ref, COL_COMPILE), 0);
    drop(&ref);
}

// A script opened with the compile column shown has every function and dfn block checked.
TEST_F(Gutter, ScriptsCheckEveryBlockWhenOpened) {
    run({u"⎕FIX':Namespace Nc' '∇r←good' 'r←1' '∇' '∇r←bad' 'r←zzundefined_name' '∇' 'd←{' '⍵+1' '}' ':EndNamespace'"});
    int id = open(u"Nc");
    jedit_column_toggle(COL_COMPILE, jwm_row_of_id(id), 1);
    jwm_close_by_id(id, 0);
    id = open(u"Nc");
    EXPECT_TRUE(jedit_line_flags(rec(id), 2) & LINE_COMPILED);
    EXPECT_FALSE(jedit_line_flags(rec(id), 5) & LINE_COMPILED);
    EXPECT_NE(compile_column_tip_text(rec(id), 5).find(u"zzundefined_name"), std::u16string::npos);
    EXPECT_TRUE(jedit_line_flags(rec(id), 8) & LINE_COMPILED);
    jedit_column_toggle(COL_COMPILE, jwm_row_of_id(id), 0);
}

TEST_F(Gutter, SeparatorsOfTheMarksColumn) {
    run({u"⎕FX'r←sp' 'r←1'"});
    int id = open(u"sp");
    QwRect marks;
    jedit_text_rect(hwnd(id), COL_MARKS, &marks);
    QwHdc dc = qw_get_dc(hwnd(id));
    jedit_paint_gutter(hwnd(id), dc);
    std::vector<int> xs;
    for (const QwDraw &d : qwt_dc_records(dc))
        if (d.kind == QW_DRAW_SHAPE && (d.pen_style & PS_STYLE_MASK) == (int32_t)PS_ALTERNATE && d.points.size() >= 2) {
            EXPECT_EQ(d.points[0].x, d.points[1].x);
            xs.push_back(d.points[0].x);
        }
    qw_release_dc(hwnd(id), dc);
    EXPECT_EQ(xs, (std::vector<int>{marks.right - 2, marks.left - 1}));
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);
}

// ---- Rows ----

TEST_F(Gutter, RowsBeyondTheTextScrolledAndHighlighted) {
    run({u"⎕FX'r←rw' 'r←1'", u"cv←'abc'"});
    int id = open(u"rw");
    RenderBlock *b = render(id, 5);
    EXPECT_EQ(b->row_class, ROW_BLANK);
    for (int i = 0; i < b->width; i++) {
        EXPECT_EQ(b->cells[i], U' ');
        EXPECT_EQ(b->classes[i], ROW_BLANK);
    }
    EditWindowRef ref;
    hold(id, &ref);
    int left = jedit_gutter_cols(&ref), text = jedit_text_cols(&ref);
    drop(&ref);
    b = render(id, 1);
    EXPECT_EQ(cells(b, left, 3), U"r←1");
    EXPECT_EQ(b->row_class, 254);
    editrec_set_int(rec(id), ER_LEFT_COL, 40);
    b = render(id, 1);
    EXPECT_EQ(cells(b, left, text), std::u32string((size_t)text, U' '));
    editrec_set_int(rec(id), ER_LEFT_COL, 0);
    editrec_set_int(rec(id), ER_HILITE_START, 1);
    editrec_set_int(rec(id), ER_HILITE_LEN, 1);
    EXPECT_EQ(render(id, 1)->row_class, ROW_HIGHLIGHT);
    EXPECT_EQ(render(id, 0)->row_class, 254);
    // Window class bytes by kind and read-only state.
    editrec_set_int(rec(id), ER_READ_ONLY, 2);
    EXPECT_EQ(render(id, 0)->row_class, 248);
    int cv = open(u"cv");
    EXPECT_EQ(render(cv, 0)->row_class, 232);
    editrec_set_int(rec(cv), ER_READ_ONLY, 1);
    EXPECT_EQ(render(cv, 0)->row_class, 233);
}

TEST_F(Gutter, TracerRows) {
    run({u"⎕FX'r←tg' 'r←1' 'r←÷0'", u"⎕FX'r←tf' 'r←tg'"});
    harness_run({u"tf"});
    int tg = open(u"tg", WINDOW_KIND_TRACER), tf = open(u"tf", WINDOW_KIND_TRACER);
    Word *top = tie_top_frame(tg);
    ASSERT_NE(top, nullptr);
    Word *caller = ws_ptr(top[3]);
    while (caller && !(ws_kind(caller) == BK_RECORD && frame_class(caller) == FC_FN)) caller = ws_ptr(caller[3]);
    ASSERT_NE(caller, nullptr);
    caller[FNW_TRACER] = (Word)tf;
    EXPECT_EQ(render(tg, 1)->row_class, ROW_TRACE_SUSPENDED);
    EXPECT_EQ(render(tf, 1)->row_class, ROW_TRACE_RUNNING);
    // In a script, lines outside the traced function's block are 253.
    editrec_set_int(rec(tg), ER_KIND_FLAGS, EK_CLASS);
    editrec_set_int(rec(tg), ER_HEADER_OFFSET, 1);
    editrec_set_int(rec(tg), ER_BLOCK_LENGTH, 1);
    EXPECT_EQ(render(tg, 0)->row_class, ROW_TRACE_RUNNING);
    EXPECT_EQ(render(tg, 1)->row_class, ROW_TRACE_SUSPENDED);
    EXPECT_EQ(render(tg, 2)->row_class, ROW_TRACE_RUNNING);
    editrec_set_int(rec(tg), ER_KIND_FLAGS, EK_FUNCTION);
    editrec_set_int(rec(tg), ER_HEADER_OFFSET, 0);
    editrec_set_int(rec(tg), ER_BLOCK_LENGTH, 0);
    // Paint flags: a tracer, the execution line (running or suspended), a long line, scrolled.
    editrec_set_int(rec(tg), ER_HILITE_START, 2);
    editrec_set_int(rec(tg), ER_HILITE_LEN, 1);
    editrec_set_int(rec(tf), ER_HILITE_START, 1);
    editrec_set_int(rec(tf), ER_HILITE_LEN, 1);
    RowPaintInfo *p = jwm_row_paint_info((int32_t)hwnd(tg), 2, 0, 30);
    EXPECT_EQ(p->flags & 0xF00000, RPI_TRACER | RPI_EXEC_LINE);
    p = jwm_row_paint_info((int32_t)hwnd(tf), 1, 0, 30);
    EXPECT_EQ(p->flags & 0xF00000, RPI_TRACER | RPI_EXEC_RUNNING);
    p = jwm_row_paint_info((int32_t)hwnd(tg), 0, 0, 30);
    EXPECT_EQ(p->flags & (RPI_LONG_LINE | RPI_SCROLLED), 0u);
    EXPECT_NE(p->classes, nullptr);
    EditWindowRef ref;
    hold(tg, &ref);
    editrec_set_int(rec(tg), ER_VIS_COLS, jedit_gutter_cols(&ref) + jedit_gutter_right_cols(&ref) + 4);
    drop(&ref);
    EXPECT_TRUE(jwm_row_paint_info((int32_t)hwnd(tg), 0, 0, 30)->flags & RPI_LONG_LINE);
    editrec_set_int(rec(tg), ER_LEFT_COL, 1);
    EXPECT_TRUE(jwm_row_paint_info((int32_t)hwnd(tg), 0, 0, 30)->flags & RPI_SCROLLED);
    jwm_colour_settings_hook = gutter_colours_none;
    EXPECT_EQ(jwm_row_paint_info((int32_t)hwnd(tg), 0, 0, 30)->classes, nullptr);
    top[FNW_TRACER] = 0;
    caller[FNW_TRACER] = 0;
    harness_run({u")RESET"});
}

TEST_F(Gutter, RowText) {
    run({u"⎕FX'r←rt' 'r←1'"});
    int id = open(u"rt");
    EditWindowRef ref;
    hold(id, &ref);
    Word *lr = jedit_line_record(rec(id), 1);
    Word *cv = ws_alloc_array(ET_CHAR8, 1, 3);
    uint8_t *c = (uint8_t *)ws_array_data(cv);
    c[0] = 140, c[1] = 141, c[2] = 142;
    lr = jedit_line_record(rec(id), 1);
    lr[LR_COLOURS] = ws_word(cv);
    char32_t text[8];
    uint8_t colours[8];
    EXPECT_EQ(jedit_row_text(&ref, 1, text, colours, 1, 10), 2);
    EXPECT_EQ(std::u32string(text, 2), U"←1");
    EXPECT_EQ(colours[0], 141);
    jwm_colour_settings_hook = gutter_colours_none;
    EXPECT_EQ(jedit_row_text(&ref, 1, text, colours, 0, 10), 3);
    EXPECT_EQ(colours[0], CLASS_PLAIN);
    EXPECT_EQ(jedit_row_text(&ref, 2, text, colours, 0, 10), 0);
    drop(&ref);
    char32_t buf[2];
    EXPECT_EQ(jwm_line_text_by_hwnd((int32_t)hwnd(id), 1, buf, 2), 3);
    EXPECT_EQ(std::u32string(buf, 2), U"r←");
}

// ---- Status fields and the screen manager ----

TEST_F(Gutter, StatusFields) {
    std::vector<std::string> published;
    static std::vector<std::string> *sink;
    sink = &published;
    decltype(jwm_debug_out) saved_out = jwm_debug_out;
    jwm_debug_out = [](const std::string &line) { sink->push_back(line); };
    jwm_show_insert_mode(-1);
    jwm_show_key_mode(-1, 0);
    // The translate table's name of -512 - mode, else M0 to M3.
    for (int mode : {0, 2, 7}) {
        const char32_t *name = tt_key_name(-512 - mode);
        std::u32string expected = name && *name ? name : mode < 3 ? U"M" + std::u32string(1, U'0' + mode) : U"M3";
        EXPECT_EQ(jwm_key_mode_text(mode), expected);
    }
    // Type 4: a box for a non-empty text only.
    qw_last_box.text.clear();
    jwm_status_text(4, U"", 0);
    EXPECT_EQ(qw_last_box.text, u"");
    jwm_status_text(4, U"Hello", 5);
    EXPECT_EQ(qw_last_box.text, u"Hello");
    // The key echo names command codes.
    jwm_key_debug = 1;
    jwm_key_echo(-4);
    jwm_sm_key_echo(-259);
    jwm_key_echo(-400);
    jwm_key_echo(-46);
    jwm_key_debug = 0;
    jwm_key_echo(-4);
    EXPECT_EQ(published, (std::vector<std::string>{"jwm_debug/full screen QAs? ER", "jwm_debug/full screen QAs? F3",
                                                   "jwm_debug/full screen QAs? ??"}));
    jwm_debug_out = saved_out;
    // Nothing pending: nothing shown.
    sm_refresh_pending = 0;
    QwHwnd focus = qw_get_focus();
    sm_show_pending();
    EXPECT_EQ(qw_get_focus(), focus);
}

// The insert-mode and key-mode fields are StatusFields of styles 34 and 35 of the GUI.
struct GutterFields : ::testing::Test {
    Word form = 0, bar = 0, ins = 0, keyf = 0;
    int32_t saved_mode = 0;
    void SetUp() override {
        saved_mode = jedit_ide_mode;
        guitest_begin();
        form = guitest_create(GC_FORM, GUI_ROOT, 0, 1);
        bar = guitest_create(GC_STATUSBAR, form, 0, 1);
        ins = guitest_create(GC_STATUSFIELD, bar, SF_INSERT, 1);
        keyf = guitest_create(GC_STATUSFIELD, bar, SF_SESSION_TEXT, 1);
        jwm_show_insert_mode(-1);
        jwm_show_key_mode(-1, 0);
        jedit_ide_mode = 1;
    }
    void TearDown() override {
        guitest_end();
        jedit_ide_mode = saved_mode;  // the later tests' clears build no window table
    }
    static std::u32string text(Word index) {
        Word v = gui_held_value(index, GS_TEXT);
        std::u32string s;
        if (!ws_is_block(v)) return s;
        for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) s.push_back(char_at(ws_ptr(v), i));
        return s;
    }
    static void set(Word index, const char32_t *t) { gui_status_field_set_text(index, t, std::char_traits<char32_t>::length(t)); }
};

TEST_F(GutterFields, InsertAndKeyMode) {
    jwm_show_insert_mode(1);
    EXPECT_EQ(text(ins), U"Ins");
    set(ins, U"x");
    jwm_show_insert_mode(1);  // unchanged: not shown again
    EXPECT_EQ(text(ins), U"x");
    jwm_show_insert_mode(0);
    EXPECT_EQ(text(ins), U"Rep");
    EXPECT_EQ(jwm_state.insert_mode, 0);
    jwm_show_key_mode(1, 0);
    EXPECT_EQ(text(keyf), jwm_key_mode_text(1));
    set(ins, U"x");
    set(keyf, U"y");
    jwm_status_update(0);
    EXPECT_EQ(text(ins), U"x");
    jwm_status_update(1);  // forced: both shown again
    EXPECT_EQ(text(ins), U"Rep");
    EXPECT_EQ(text(keyf), jwm_key_mode_text(tt_current_mode()));
    jwm_status_suppressed = 1;
    jwm_show_insert_mode(1);
    jwm_status_suppressed = 0;
    EXPECT_EQ(text(ins), U"Rep");
}

TEST_F(Gutter, ResizingTheScreenImage) {
    struct Case {
        std::u16string value;
        int rows, cols, new_rows, new_cols;
        int rank;
        std::u32string text;
    } cases[] = {
        {u"matrix", 2, 3, 3, 2, 2, U"abde  "},
        {u"matrix", 2, 3, 1, 4, 2, U"abc "},
        {u"vector", 2, 3, 3, 2, 1, U"abde  "},
    };
    for (const Case &c : cases) {
        // 'abcdef' as a 2 by 3 matrix or a vector, held by the register alone.
        Word *image = ws_alloc_array(ET_CHAR8, c.value == u"matrix" ? 2 : 1, 6);
        if (c.value == u"matrix") {
            image[3] = 2;
            image[4] = 3;
        }
        memcpy(ws_array_data(image), "abcdef", 6);
        slot_release(&Rarg());
        Rarg() = ws_word(image);
        jwm_resize_screen_image(c.rows, c.cols, c.new_rows, c.new_cols);
        Word *a = ws_ptr(Rarg());
        ASSERT_EQ((int)ws_rank(a), c.rank);
        if (c.rank == 2) {
            EXPECT_EQ((int)a[3], c.new_rows);
            EXPECT_EQ((int)a[4], c.new_cols);
        }
        std::u32string got;
        for (Word i = 0; i < ws_array_count(a); i++) got.push_back(char_at(a, i));
        EXPECT_EQ(got, c.text);
        slot_release(&Rarg());
    }
    // A shared image is system error 98.
    run({u"v←'abcdef'"});
    slot_release(&Rarg());
    Rarg() = ws_counted(harness_symbol(u"v")[SYM_VALUE]);
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [&] { jwm_resize_screen_image(2, 3, 3, 3); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 98);
    slot_release(&Rarg());
}

// ---- Marks ----

TEST_F(Gutter, StopsOnlyOnLinesThatRun) {
    run({u"⎕FX'r←bp' '⍝ note' 'r←1'"});
    int id = open(u"bp");
    editrec_set_int(rec(id), ER_CURSOR_LINE, 1);
    key(id, BP);
    EXPECT_EQ(marks(id, 1) & MARKS_SETTABLE, 0u);
    EXPECT_EQ(marks(id, 1) & MARK_STOP_OK, 0u);
    uint32_t before = marks(id, 2);
    EXPECT_TRUE(before & MARK_STOP_OK);
    editrec_set_int(rec(id), ER_CURSOR_LINE, 2);
    key(id, BP);
    EXPECT_EQ(marks(id, 2), before | MARK_STOP);
    key(id, BP);
    EXPECT_EQ(marks(id, 2), before);
}

TEST_F(Gutter, EditorMarksReachTheFunctionWhenFixed) {
    run({u"⎕FX'r←ef' 'r←1' 'r←2'", u"1 ⎕TRACE'ef'"});
    int id = open(u"ef");
    EXPECT_EQ(marks(id, 1) & MARKS_SETTABLE, MARK_TRACE);
    editrec_set_int(rec(id), ER_CURSOR_LINE, 2);
    key(id, BP);
    EXPECT_EQ(marks(id, 2) & MARK_STOP, MARK_STOP);
    EXPECT_EQ(shown(u"⎕STOP'ef'"), "\n");
    key(id, -7);  // EP: the text is unchanged, the marks are written
    EXPECT_LT(row(id), 0);
    EXPECT_EQ(shown(u"⎕STOP'ef'"), "2\n");
    EXPECT_EQ(shown(u"⎕TRACE'ef'"), "1\n");
    // A changed text keeps the window's marks too.
    id = open(u"ef");
    EXPECT_EQ(marks(id, 2) & MARK_STOP, MARK_STOP);
    editrec_set_int(rec(id), ER_CURSOR_LINE, 1);
    key(id, U'x');
    key(id, -7);
    EXPECT_EQ(shown(u"⎕STOP'ef'"), "2\n");
}

TEST_F(Gutter, TracerMarksReachTheFunctionAndTheFrame) {
    run({u"⎕FX'r←ts' 'r←1' 'r←÷0'"});
    harness_run({u"ts"});
    int id = open(u"ts", WINDOW_KIND_TRACER);
    Word *top = tie_top_frame(id);
    ASSERT_NE(top, nullptr);
    // BP through the tracer's own commands.
    editrec_set_int(rec(id), ER_CURSOR_LINE, 1);
    key(id, BP);
    EXPECT_EQ(shown(u"⎕STOP'ts'"), "1\n");
    top = jedit_innermost_traced_frame();
    EXPECT_TRUE(fn_line_entry(frame_marks_body(top), 1) & LINE_STOP);
    // ⎕STOP reaches the window and the frame.
    run({u"2 ⎕STOP'ts'"});
    EXPECT_EQ(marks(id, 1) & MARK_STOP, 0u);
    EXPECT_EQ(marks(id, 2) & MARK_STOP, MARK_STOP);
    top = jedit_innermost_traced_frame();
    EXPECT_TRUE(fn_line_entry(frame_marks_body(top), 2) & LINE_STOP);
    top[FNW_TRACER] = 0;
    harness_run({u")RESET"});
}

TEST_F(Gutter, StopUpdatesEveryTracerOfTheFunction) {
    run({u"⎕FX'r←rc n' '→(n=0)/L' 'r←rc n-1' '→0' 'L:r←÷0'"});
    harness_run({u"rc 1"});
    int inner = open(u"rc", WINDOW_KIND_TRACER), outer = open(u"rc", WINDOW_KIND_TRACER);
    ASSERT_NE(inner, outer);
    Word *top = tie_top_frame(inner);
    ASSERT_NE(top, nullptr);
    Word *caller = tie_caller_frame(top, outer);
    ASSERT_NE(caller, nullptr);
    run({u"3 ⎕STOP'rc'"});
    EXPECT_EQ(marks(inner, 3) & MARK_STOP, MARK_STOP);
    EXPECT_EQ(marks(outer, 3) & MARK_STOP, MARK_STOP);
    run({u"⍬ ⎕STOP'rc'"});
    EXPECT_EQ(marks(inner, 3) & MARK_STOP, 0u);
    EXPECT_EQ(marks(outer, 3) & MARK_STOP, 0u);
    jedit_innermost_traced_frame()[FNW_TRACER] = 0;
    caller[FNW_TRACER] = 0;
    harness_run({u")RESET"});
}

// Of two tracers of a recursive function, the one the name records shows a frame below the top:
// editing the name does not switch it, a new editor opens.
TEST_F(Gutter, EditingSwitchesNoTracerBelowTheTop) {
    run({u"⎕FX'r←rt n' '→(n=0)/L' 'r←rt n-1' '→0' 'L:r←÷0'"});
    harness_run({u"rt 1"});
    int inner = open(u"rt", WINDOW_KIND_TRACER), outer = open(u"rt", WINDOW_KIND_TRACER);
    Word *top = tie_top_frame(inner);
    ASSERT_NE(top, nullptr);
    Word *caller = tie_caller_frame(top, outer);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ((int)((harness_symbol(u"rt")[2] & SYMF_EDIT) >> 16), outer);
    int editor = open(u"rt");
    EXPECT_NE(editor, inner);
    EXPECT_NE(editor, outer);
    EXPECT_EQ(jwm_kind_of_id(editor), WINDOW_KIND_EDITOR);
    EXPECT_EQ(jwm_kind_of_id(outer), WINDOW_KIND_TRACER);
    jedit_innermost_traced_frame()[FNW_TRACER] = 0;
    caller[FNW_TRACER] = 0;
    harness_run({u")RESET"});
}

TEST_F(Gutter, ClearingMarks) {
    run({u"⎕FX'r←cb' 'r←1'", u"⎕FX'r←cn' 'r←1'", u"1 ⎕STOP'cb'", u"1 ⎕MONITOR'cb'"});
    int none = open(u"cn");
    uint32_t before = marks(none, 1);
    qw_validate_rect(hwnd(none), nullptr);
    key(none, CB);
    EXPECT_EQ(marks(none, 1), before);
    QwRect r, m;
    ASSERT_TRUE(qw_get_update_rect(hwnd(none), &r));
    jedit_text_rect(hwnd(none), COL_MARKS, &m);
    EXPECT_EQ(r.left, m.left >= 2 ? m.left - 2 : 0);
    int id = open(u"cb");
    EXPECT_EQ(marks(id, 1) & MARKS_SETTABLE, MARK_STOP | MARK_MONITOR);
    key(id, CB);
    EXPECT_EQ(marks(id, 1) & MARKS_SETTABLE, 0u);
    key(id, -7);
    EXPECT_EQ(shown(u"⎕STOP'cb'"), "\n");
    EXPECT_EQ(shown(u"⍴⎕MONITOR'cb'"), "0 5\n");
}

TEST_F(Gutter, ClassScriptMarksByBlock) {
    run({u"⎕FIX':Class Cs' '∇r←one' ':Access Public' 'r←1' '∇' '∇r←two' ':Access Public' 'r←2' 'r←3' '∇' ':EndClass'",
         u"2 ⎕STOP'Cs.two'"});
    int id = open(u"Cs");
    ASSERT_EQ(editrec_int(rec(id), ER_KIND_FLAGS), EK_CLASS);
    // two starts on line 5: its line 2 is the script's line 7.
    EXPECT_EQ(marks(id, 7) & MARK_STOP, MARK_STOP);
    EXPECT_EQ(marks(id, 3) & MARK_STOP, 0u);
    EditWindowRef ref;
    hold(id, &ref);
    jedit_store_mark_in_script(&ref, 8, MARK_STOP);
    drop(&ref);
    EXPECT_EQ(shown(u"⎕STOP'Cs.two'"), "2 3\n");
    // Block line numbers count from each block's header.
    RenderBlock *b = render(id, 8);
    EXPECT_EQ(cells(b, 0, 3), U"[3]");
}

// The blocks come from the outline: a dfn of the script and a function of a nested class carry
// their marks too.
TEST_F(Gutter, ScriptMarksOfDfnsAndNestedClasses) {
    run({u"⎕FIX':Namespace Nd' '∇r←one' 'r←1' '∇' 'd←{' '⍵+1' '}' ':EndNamespace'", u"1 ⎕STOP'Nd.d'",
         u"⎕FIX':Class Co' ':Class In' '∇r←f' ':Access Public Shared' 'r←1' '∇' ':EndClass' ':EndClass'",
         u"2 ⎕STOP'Co.In.f'"});
    int id = open(u"Nd");
    EXPECT_EQ(marks(id, 5) & MARK_STOP, MARK_STOP);
    EXPECT_EQ(marks(id, 2) & MARK_STOP, 0u);
    EditWindowRef ref;
    hold(id, &ref);
    jedit_store_mark_in_script(&ref, 5, 0);
    jedit_store_mark_in_script(&ref, 2, MARK_STOP);
    drop(&ref);
    EXPECT_EQ(shown(u"⎕STOP'Nd.d'"), "\n");
    EXPECT_EQ(shown(u"⎕STOP'Nd.one'"), "1\n");
    int co = open(u"Co");
    EXPECT_NE(co, id);
    EXPECT_EQ(editrec_int(rec(co), ER_KIND_FLAGS), EK_CLASS);
    EXPECT_EQ(marks(co, 4) & MARK_STOP, MARK_STOP);
    EXPECT_EQ(marks(co, 3) & MARK_STOP, 0u);
}

// A row's comment cells are of class 137, which a loaded scheme colours: after loading one with
// "Comment" green on white the row's comment shows green on white.
TEST_F(Gutter, RowClassesTakeTheLoadedSchemesColours) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "gutterscheme", nullptr));
    config_store_reset();
    ColourSet saved = colours_main;
    uint8_t data[4 + 2 * 5] = {2, 0, 0, 0, 137, 0, 0, 128, 0, 137, 1, 255, 255, 255};
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    ASSERT_NE(reg_write_binary(u"Colours\\Schemes\\Green\\Data", data, sizeof data, root, base), 0);
    ASSERT_NE(config_write_string(u"Colours\\SchemeName", u"Green"), 0);
    colours_load_all();
    run({u"⎕FX'r←pc' 'r←1 ⍝ note'"});
    RenderBlock *b = render(open(u"pc"), 1);
    int comment = -1;
    for (int k = 0; k < b->width && comment < 0; k++)
        if (b->cells[k] == U'n') comment = k;  // in "note"
    ASSERT_GE(comment, 0);
    EXPECT_EQ(b->classes[comment], COLOUR_CLASS_COMMENT);
    const uint8_t *fg = colours_main.foreground[b->classes[comment]], *bg = colours_main.background[b->classes[comment]];
    EXPECT_EQ(fg[0] << 16 | fg[1] << 8 | fg[2], 0x008000);
    EXPECT_EQ(bg[0] << 16 | bg[1] << 8 | bg[2], 0xFFFFFF);
    colours_main = saved;
    colours_hot_key_free();
    config_store_reset();
    config_sandbox_end(&sandbox);
}

}  // namespace

// ---- The Trace/Stop/Monitor column ----

namespace {

struct TsmColumn : Gutter {
    // Shows the kinds of the mask (as a stored setting would).
    static void show(uint32_t mask) {
        setenv("TraceStopMonitor", std::to_string(mask).c_str(), 1);
        tsm_load();
    }
    // The ellipses and lines the column draws for the line's row (the records it adds).
    static std::vector<QwDraw> painted(QwHwnd h, int line, int *hands = nullptr) {
        QwHdc dc = qw_get_dc(h);
        size_t before = qwt_dc_records(dc).size();
        RowPaintInfo info{};
        info.line = line, info.top = line * 16, info.height = 16;
        tsm_paint_line(h, dc, line, &info);
        std::vector<QwDraw> out;
        const std::vector<QwDraw> &records = qwt_dc_records(dc);
        if (hands) *hands = 0;
        for (size_t k = before; k < records.size(); k++) {
            const QwDraw &d = records[k];
            if (d.kind != QW_DRAW_SHAPE) continue;
            if (d.shape == QW_SHAPE_ELLIPSE) out.push_back(d);
            if (d.shape == QW_SHAPE_LINE && hands) (*hands)++;
        }
        qw_release_dc(h, dc);
        return out;
    }
};

// Without a setting the column shows no kind and takes no room; View Trace stores 39 and the
// column is one kind wide; each kind adds cw + 2 pixels; nothing in preview or editor-only mode.
// A stored mask that is no number reads as 7; a runtime shows the change but stores nothing.
TEST_F(TsmColumn, KindsWidthsAndTheSetting) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "tsmcolumn", nullptr));
    unsetenv("TraceStopMonitor");
    tsm_load();
    run({u"⎕FX'r←tw' 'r←1'"});
    int id = open(u"tw");
    EditWindowRef ref;
    hold(id, &ref);
    EXPECT_EQ(tsm_kinds(), TSM_DEFAULT);
    EXPECT_EQ(jedit_column_enabled(&ref, COL_MARKS), 0);
    EXPECT_EQ(tsm_toggle_kind(TSM_CMD_TRACE), 1);
    EXPECT_EQ(tsm_kinds(), 39u);
    EXPECT_EQ(config_read_int(u"TraceStopMonitor", -1), 39);
    unsetenv("TraceStopMonitor");
    tsm_load();
    EXPECT_EQ(tsm_kinds(), 39u) << "read back from the store";
    EXPECT_EQ(jedit_column_enabled(&ref, COL_MARKS), (1 * (8 + 2) + 8 - 1) / 8);
    tsm_toggle_kind(TSM_CMD_STOP);
    tsm_toggle_kind(TSM_CMD_MONITOR);
    EXPECT_EQ(jedit_column_enabled(&ref, COL_MARKS), (3 * (8 + 2) + 8 - 1) / 8);
    for (int *mode : {&app_edit_only, &app_preview}) {
        *mode = 1;
        EXPECT_EQ(jedit_column_enabled(&ref, COL_MARKS), 0);
        *mode = 0;
    }
    // The menu's items are checked by the mask.
    QwMenu menu = qw_create_menu();
    for (int32_t c : {TSM_CMD_TRACE, TSM_CMD_STOP, TSM_CMD_MONITOR}) qw_append_menu(menu, MF_STRING, (uint64_t)c, u"k");
    tsm_toggle_kind(TSM_CMD_STOP);
    tsm_check_menu(menu);
    EXPECT_TRUE(qw_get_menu_state(menu, TSM_CMD_TRACE, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(qw_get_menu_state(menu, TSM_CMD_STOP, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(qw_get_menu_state(menu, TSM_CMD_MONITOR, MF_BYCOMMAND) & MF_CHECKED);
    qw_destroy_menu(menu);
    app_runtime = 1;
    EXPECT_EQ(tsm_toggle_kind(TSM_CMD_STOP), 0);
    app_runtime = 0;
    EXPECT_EQ(tsm_kinds(), 7u | 32u | 64u | 128u);
    EXPECT_EQ(config_read_int(u"TraceStopMonitor", -1), 7 | 32 | 128) << "not stored by a runtime";
    setenv("TraceStopMonitor", "abc", 1);
    tsm_load();
    EXPECT_EQ(tsm_kinds(), TSM_DEFAULT);
    drop(&ref);
    config_sandbox_end(&sandbox);
}

// Markers in the sub-cells trace, stop, monitor of the kinds shown: a stop's red ellipse in a
// square of side cw + 1 centred in its cell, a monitor's white one with its clock hand; with
// stop hidden, monitor takes the second cell; cells 1 pixel wide draw nothing. Cursors by the
// cell, the arrow on a line that allows only a stop, whose other cells ignore clicks.
TEST_F(TsmColumn, MarkersCursorsAndStopOnlyLines) {
    show(7 | 32 | 64 | 128);
    run({u"⎕FX'r←tm' 'r←1' 'r←2' 'r←3'"});
    int id = open(u"tm");
    QwHwnd h = hwnd(id);
    EditWindowRef ref;
    hold(id, &ref);
    uint32_t base = marks(id, 1);
    jedit_set_line_marks(&ref, 1, base | TSM_STOP);
    jedit_set_line_marks(&ref, 2, marks(id, 2) | TSM_MONITOR);
    int sub = 0;
    EXPECT_EQ(tsm_cell_metrics(h, &sub), 16);
    EXPECT_EQ(sub, (jedit_column_px(h, COL_MARKS) - 1) / 3);
    std::vector<QwDraw> stop = painted(h, 1);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].colors[1], QW_RGB(255, 0, 0));
    int left = sub + (sub - 8) / 2, top = 16 + (16 - 8) / 2;
    EXPECT_EQ(stop[0].points[0].x, left);
    EXPECT_EQ(stop[0].points[0].y, top);
    EXPECT_EQ(stop[0].points[1].x - stop[0].points[0].x, 8 + 1);
    int hands = 0;
    std::vector<QwDraw> monitor = painted(h, 2, &hands);
    ASSERT_EQ(monitor.size(), 1u);
    EXPECT_EQ(monitor[0].colors[1], QW_RGB(255, 255, 255));
    EXPECT_EQ(monitor[0].points[0].x, 2 * sub + (sub - 8) / 2);
    EXPECT_GE(hands, 1) << "the clock's hand";
    EXPECT_TRUE(painted(h, 0).empty()) << "no mark, nothing drawn";
    show(7 | 32 | 128);  // stop hidden
    std::vector<QwDraw> second = painted(h, 2);
    ASSERT_EQ(second.size(), 1u);
    tsm_cell_metrics(h, &sub);
    EXPECT_EQ(second[0].points[0].x, sub + (sub - 8) / 2) << "monitor in the second cell";
    EXPECT_TRUE(painted(h, 1).empty()) << "the stop does not show";
    int saved = text_cell_metrics.cell_width;
    text_cell_metrics.cell_width = 1;
    EXPECT_TRUE(painted(h, 2).empty()) << "too narrow for a marker";
    text_cell_metrics.cell_width = saved;

    show(7 | 32 | 64 | 128);
    tsm_cell_metrics(h, &sub);
    auto cursor_at = [&](int cell, int line) {
        tsm_set_cursor(h, 0, line * 16 + 3, cell * sub + 1);
        return qw_get_cursor();
    };
    // The cursors are the resource library's, with their hot spot at the top left.
    std::string dir = gutter_resources_begin(reslib_add);
    for (uint32_t kind : {TSM_TRACE, TSM_STOP, TSM_MONITOR}) {
        QwIconInfo info{};
        ASSERT_TRUE(qw_get_icon_info(tsm_kind_cursor(kind), &info)) << kind;
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot + info.yHotspot, 0u);
        QwHdc mem = qw_create_compatible_dc(0);
        QwGdiObj was = qw_select_object(mem, info.hbmColor);
        QwColor disc = kind == TSM_STOP ? QW_RGB(255, 0, 0) : kind == TSM_TRACE ? QW_RGB(255, 255, 0) : QW_RGB(255, 255, 255);
        EXPECT_EQ(qw_get_pixel(mem, 24, 25), disc) << "the kind's disc below the arrow";
        EXPECT_EQ(qw_get_pixel(mem, 0, 8) & 0xFFFFFF, 0u) << "the arrow's outline";
        qw_select_object(mem, was);
        qw_delete_dc(mem);
        qw_delete_object(info.hbmMask);
        if (info.hbmColor) qw_delete_object(info.hbmColor);
    }
    EXPECT_NE(tsm_kind_cursor(TSM_TRACE), tsm_kind_cursor(TSM_STOP));
    EXPECT_EQ(cursor_at(0, 1), tsm_kind_cursor(TSM_TRACE));
    EXPECT_EQ(cursor_at(1, 1), tsm_kind_cursor(TSM_STOP));
    EXPECT_EQ(cursor_at(2, 1), tsm_kind_cursor(TSM_MONITOR));
    gutter_resources_end(dir);
    // A line that allows only a stop.
    Word *r = rec(id);
    jedit_set_line_flags(r, 3, (jedit_line_flags(r, 3) & ~(0x0Cu << 8)) | (0x04u << 8));
    EXPECT_EQ(cursor_at(0, 3), qw_load_cursor(IDC_ARROW));
    EXPECT_EQ(cursor_at(1, 3), tsm_kind_cursor(TSM_STOP));
    EXPECT_EQ(cursor_at(2, 3), qw_load_cursor(IDC_ARROW));
    // An unfilled marker on a pendent function's line: the background dimmed.
    QwtestCanvas canvas = qwtest_memdc(40, 40);
    QwRect cell{0, 0, 20, 20};
    QwColor fore = 0, back = 0;
    jedit_class_colours(h, gutter_column(COL_OUTLINE)->colour_class, &fore, &back);
    tsm_draw_mark(h, canvas.dc, &cell, false, ROW_PENDENT, TSM_STOP);
    EXPECT_EQ(qwt_dc_pixel(canvas.dc, 10, 10), text_dim_colour((uint8_t)back, (uint8_t)(back >> 8), (uint8_t)(back >> 16), ROW_PENDENT));
    EXPECT_NE(text_dim_colour((uint8_t)back, (uint8_t)(back >> 8), (uint8_t)(back >> 16), ROW_PENDENT), back);
    qwtest_memdc_end(canvas);
    QwRect col;
    jedit_text_rect(h, COL_MARKS, &col);
    uint32_t before = marks(id, 3);
    jedit_column_click(h, col.left + 1, 3 * 16 + 3, -1);
    EXPECT_EQ(marks(id, 3), before) << "the trace cell of a stop-only line ignores the click";
    drop(&ref);
}

// A press toggles the mark only when it is released over the cell it was pressed on: moving
// off and releasing changes nothing, moving back on before the release toggles it.
TEST_F(TsmColumn, PressMoveAndRelease) {
    show(7 | 64);
    run({u"⎕FX'r←tp' 'r←1' 'r←2'"});
    int id = open(u"tp");
    QwHwnd h = hwnd(id);
    QwRect col;
    jedit_text_rect(h, COL_MARKS, &col);
    int x = col.left + 2, y = 16 + 4;
    auto press = [&](std::vector<QwPoint> moves) {
        for (QwPoint p : moves) qw_input_mouse(h, WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
        qw_input_mouse(h, WM_LBUTTONUP, 0, moves.back().x, moves.back().y);
        QwPoint at{x, y};
        qw_client_to_screen(h, &at);
        qw_set_cursor_pos(at.x, at.y);
        jedit_column_click(h, x, y, COL_MARKS);
    };
    press({{x, y + 40}});
    EXPECT_EQ(marks(id, 1) & TSM_STOP, 0u) << "released off the cell";
    EXPECT_NE((QwWndProc)qw_get_window_long(h, GWL_WNDPROC), tsm_track_proc) << "the window's own procedure back";
    EXPECT_EQ(qw_get_capture(), 0u);
    press({{x, y + 40}, {x + 1, y}});
    EXPECT_EQ(marks(id, 1) & TSM_STOP, TSM_STOP) << "back on the cell before the release";
    press({{x, y}});
    EXPECT_EQ(marks(id, 1) & TSM_STOP, 0u) << "pressed again: cleared";
    // While another press is tracked (one that does not wait), a click toggles at once.
    QwHwnd other = qw_create_window(0, u"Static", u"", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0);
    TsmTrack t{};
    t.rect = QwRect{0, 0, 50, 50};
    t.options = TSM_TRACK_NO_WAIT;
    tsm_track_start(other, t);
    ASSERT_TRUE(tsm_track_running());
    jedit_column_click(h, x, y, COL_MARKS);
    EXPECT_EQ(marks(id, 1) & TSM_STOP, TSM_STOP);
    qw_send(other, TSM_TRACK_END, 0, 0);
    EXPECT_FALSE(tsm_track_running());
    EXPECT_NE((QwWndProc)qw_get_window_long(other, GWL_WNDPROC), tsm_track_proc);
    qw_destroy_window(other);
}

// The context menu from the resource library: All Lines and Clear set and clear every line's
// monitor bit of a function window and mark it changed; Results asks for the properties tool;
// the view items switch the kinds.
TEST_F(TsmColumn, TheContextMenu) {
    std::string dir = gutter_resources_begin(reslib_add);
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "tsmmenu", nullptr));
    show(7 | 64);
    run({u"⎕FX'r←tc' 'r←1' 'r←2'"});
    int id = open(u"tc");
    QwHwnd h = hwnd(id);
    static int64_t choice;
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t { return choice; };
    QwRect col;
    jedit_text_rect(h, COL_MARKS, &col);
    choice = TSM_CMD_ALL_LINES;
    jedit_column_context_menu(h, col.left + 1, 3);
    for (int line = 0; line < editrec_int(rec(id), ER_LINE_COUNT); line++)
        EXPECT_EQ(marks(id, line) & TSM_MONITOR, TSM_MONITOR) << line;
    EXPECT_EQ(editrec_int(rec(id), ER_CHANGED), 1);
    choice = TSM_CMD_CLEAR;
    jedit_column_context_menu(h, col.left + 1, 3);
    EXPECT_EQ(marks(id, 1) & TSM_MONITOR, 0u);
    ide_command_requests.clear();
    choice = TSM_CMD_RESULTS;
    jedit_column_context_menu(h, col.left + 1, 3);
    EXPECT_EQ(ide_command_requests, std::vector<int32_t>{TSM_CMD_RESULTS});
    ide_command_requests.clear();
    choice = TSM_CMD_TRACE;
    jedit_column_context_menu(h, col.left + 1, 3);
    EXPECT_EQ(tsm_kinds(), 7u | 32u | 64u);
    qwt_menu_driver = nullptr;
    config_sandbox_end(&sandbox);
    gutter_resources_end(dir);
}

}  // namespace

// ---- The status bar of edit and trace forms ----

namespace {

struct EditStatusBar : Gutter {
    // The texts a part's drawing put on the DC's records.
    static std::vector<std::u16string> texts_drawn(QwHwnd form, uint32_t part, int32_t width) {
        QwtestCanvas c = qwtest_memdc(600, 40);
        QwDrawItem d{ODT_STATIC, 4, part, ODA_DRAWENTIRE, 0, 0, c.dc, QwRect{0, 0, width, 20}, 0};
        size_t before = qwt_dc_records(c.dc).size();
        statusbar_draw_part(form, &d);
        std::vector<std::u16string> out;
        const std::vector<QwDraw> &records = qwt_dc_records(c.dc);
        for (size_t k = before; k < records.size(); k++)
            if (records[k].kind == QW_DRAW_TEXT) out.push_back(records[k].text);
        qwtest_memdc_end(c);
        return out;
    }
};

// A popup form gets two parts (400 and the end), another three (400, the width less 400, the
// end), painted through an off-screen bitmap; a mask redraws exactly its parts; the window's
// switch adds and removes the bar.
TEST_F(EditStatusBar, PartsAndSwitches) {
    QwHwnd popup = qw_create_window(0, u"Static", u"", WS_POPUP, 0, 0, 900, 300, 0, 0, 0);
    QwHwnd owner = qw_create_window(0, u"Static", u"", WS_OVERLAPPED, 0, 0, 900, 300, 0, 0, 0);
    QwHwnd child = qw_create_window(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 900, 300, owner, 7, 0);
    QwHwnd two = statusbar_create(popup), three = statusbar_create(child);
    ASSERT_NE(two, 0u);
    ASSERT_NE(three, 0u);
    EXPECT_EQ(qw_get_window_long(two, GWL_ID), 4);
    int32_t parts[3] = {0, 0, 0};
    EXPECT_EQ(qw_send(two, SB_GETPARTS, 3, (int64_t)(intptr_t)parts), 2);
    EXPECT_EQ(parts[0], 400);
    EXPECT_EQ(parts[1], -1);
    QwRect bc{};
    qw_get_client_rect(three, &bc);
    EXPECT_EQ(qw_send(three, SB_GETPARTS, 3, (int64_t)(intptr_t)parts), 3);
    EXPECT_EQ(parts[1], bc.right - 400);
    EXPECT_EQ(parts[2], -1);
    EXPECT_EQ((QwWndProc)qw_get_window_long(three, GWL_WNDPROC), double_buffer_proc) << "double-buffered";
    // The mask: part 1 alone.
    qw_validate_rect(three, nullptr);
    statusbar_invalidate_parts(three, 2);
    QwRect dirty{}, p1{};
    ASSERT_TRUE(qw_get_update_rect(three, &dirty));
    qw_send(three, SB_GETRECT, 1, (int64_t)(intptr_t)&p1);
    EXPECT_EQ(dirty.left, p1.left);
    EXPECT_EQ(dirty.right, p1.right);
    statusbar_invalidate_parts((QwHwnd)-1, -1);  // ignored
    statusbar_invalidate_parts(0, -1);
    qw_destroy_window(popup);
    qw_destroy_window(owner);
    // The window's switch, by its id: the bar goes from its form and comes back, the form laid
    // out around it each time (its container down to the bar, or to the bottom).
    run({u"⎕FX'r←sw' 'r←1'"});
    int id = open(u"sw");
    QwHwnd form = trace_text_window_form(hwnd(id)), container = qw_get_dlg_item(form, TRACE_CONTAINER_ID);
    ASSERT_TRUE(form && container);
    auto bottom_of = [&](QwHwnd h) {
        QwRect r{};
        qw_get_window_rect(h, &r);
        QwPoint p{r.left, r.bottom};
        qw_screen_to_client(form, &p);
        return p.y;
    };
    QwRect fc{};
    qw_get_client_rect(form, &fc);
    EXPECT_EQ(ide_window_show_status(id, 0), 0u);
    EXPECT_FALSE(qw_get_dlg_item(form, TRACE_STATUS_ID));
    EXPECT_EQ(bottom_of(container), fc.bottom);
    QwHwnd added = ide_window_show_status(id, 1);
    ASSERT_NE(added, 0u);
    EXPECT_EQ(qw_get_parent(added), form);
    EXPECT_EQ(ide_window_show_status(id, 1), added) << "one bar";
    QwRect bar{};
    qw_get_window_rect(added, &bar);
    EXPECT_EQ(bottom_of(container), fc.bottom - (bar.bottom - bar.top));
    EXPECT_EQ(ide_window_show_status(99999, 1), 0u) << "no such window";
    // The text window's status message redraws the parts of its mask; the refresh all of them.
    QwRect box{}, q0{}, q1{}, now{};
    qw_get_window_rect(form, &box);
    qw_move_window(form, 0, 0, 1000, box.bottom - box.top, true);  // room for all three parts
    qw_send(added, SB_GETRECT, 0, (int64_t)(intptr_t)&q0);
    qw_send(added, SB_GETRECT, 1, (int64_t)(intptr_t)&q1);
    qw_validate_rect(added, nullptr);
    qw_send(hwnd(id), EDIT_STATUS_MESSAGE, 2, 0);
    ASSERT_TRUE(qw_get_update_rect(added, &now));
    EXPECT_EQ(now.left, q1.left) << "part 1 alone";
    EXPECT_EQ(now.right, q1.right);
    EXPECT_GT(q1.right, q1.left);
    qw_validate_rect(added, nullptr);
    ide_window_refresh_status(id);
    ASSERT_TRUE(qw_get_update_rect(added, &now));
    EXPECT_EQ(now.left, q0.left);
    EXPECT_GE(now.right, q1.right);
}

// Part 0 the status caption, part 2 the position; part 1 of a function the longest
// last-saved-by form that fits (down to form 0), of a variable the longest shape form that fits.
TEST_F(EditStatusBar, WhatThePartsShow) {
    run({u"⎕FX'r←sb' 'r←1'", u"vv←2 3⍴⍳6"});
    int f = open(u"sb"), v = open(u"vv");
    QwHwnd fw = hwnd(f), vw = hwnd(v);
    EXPECT_EQ(texts_drawn(fw, 0, 500), std::vector<std::u16string>{jedit_status_caption((int32_t)fw)});
    EXPECT_EQ(texts_drawn(fw, 2, 500), std::vector<std::u16string>{jedit_pos_text((int32_t)fw)});
    std::vector<std::u16string> wide = texts_drawn(vw, 1, 500);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0], jedit_shape_text((int32_t)vw, 15));
    // Room for the shortest form only.
    std::u16string shortest = jedit_shape_text((int32_t)vw, 1), longer = jedit_shape_text((int32_t)vw, 5);
    QwtestCanvas c = qwtest_memdc(10, 10);
    QwSize s1{}, s5{};
    qw_get_text_extent_point32(c.dc, shortest.c_str(), (int32_t)shortest.size(), &s1);
    qw_get_text_extent_point32(c.dc, longer.c_str(), (int32_t)longer.size(), &s5);
    qwtest_memdc_end(c);
    ASSERT_LT(s1.cx, s5.cx);
    EXPECT_EQ(texts_drawn(vw, 1, s1.cx), std::vector<std::u16string>{shortest}) << "the form that fits";
    EXPECT_EQ(texts_drawn(vw, 1, 1), std::vector<std::u16string>{u"..."}) << "nothing fits: the last, cut";
    // A function that keeps no saver shows nothing there.
    char16_t buf[STATUS_TEXT_MAX];
    Word entry = rec(f)[ER_NAME];
    std::u16string saved = saved_by_text(ws_ptr(entry)[SYM_VALUE], buf, STATUS_TEXT_MAX, 7);
    std::vector<std::u16string> got = texts_drawn(fw, 1, 500);
    if (saved.empty()) EXPECT_TRUE(got.empty());
    else EXPECT_EQ(got, std::vector<std::u16string>{saved});
}

}  // namespace
