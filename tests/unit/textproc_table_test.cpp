// The textproc handler table: rows by class, a class without a row, a window refusing a text or
// items (the old value back in the object and the window, LIMIT ERROR), the SelItems read back
// after new items, a Combo's edit selection, ReadOnly and the Cue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/textconv.h"
#include "err.h"
#include "guitest.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

struct TextprocTable : ::testing::Test {
    TextprocHandler saved[TEXTPROC_ROWS][TEXTPROC_OPERATIONS];
    void SetUp() override {
        guitest_begin();
        std::copy(&TextprocHandlerTable[0][0], &TextprocHandlerTable[0][0] + TEXTPROC_ROWS * TEXTPROC_OPERATIONS, &saved[0][0]);
        run(u"'f'⎕WC'Form'('Coord' 'Pixel')('Caption' 'old')");
    }
    void TearDown() override {
        std::copy(&saved[0][0], &saved[0][0] + TEXTPROC_ROWS * TEXTPROC_OPERATIONS, &TextprocHandlerTable[0][0]);
        guitest_end();
    }
    static void run(const std::u16string &line) {
        HarnessRun r = harness_run({line});
        EXPECT_TRUE(r.errors.empty()) << std::string(line.begin(), line.end());
    }
    static Word index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
};

// What the test cells saw: the calls, and the held text or items at each call.
int textproc_calls;
int textproc_refusals;  // calls that answer 0 before the cell answers 1 again
std::vector<std::u32string> textproc_seen;

std::u32string textproc_held_text(Word index, int slot) {
    Word v = gui_held_value(index, slot);
    if (!ws_is_block(v)) return U"-";
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_NESTED) return testheap_text(a);
    std::u32string s;
    for (Word i = 0; i < ws_array_count(a); i++) s += testheap_text(ws_ptr(ws_array_data(a)[i])) + U"|";
    return s;
}
int textproc_count(Word) {
    textproc_calls++;
    return 1;
}
int textproc_text_cell(Word index) {
    textproc_calls++;
    textproc_seen.push_back(textproc_held_text(index, GS_TEXT));
    return textproc_refusals-- > 0 ? 0 : 1;
}
int textproc_items_cell(Word index) {
    textproc_calls++;
    textproc_seen.push_back(textproc_held_text(index, GS_ITEMS));
    return textproc_refusals-- > 0 ? 0 : 1;
}
void textproc_cells_reset(int refusals) {
    textproc_calls = 0;
    textproc_refusals = refusals;
    textproc_seen.clear();
}

TEST_F(TextprocTable, RowsByClass) {
    const struct {
        int cls, row;
    } rows[] = {{0, 8},   {1, 8},   {42, 8},  {44, 8},  {55, 8},  {2, 4},   {4, 17},  {89, 17}, {5, 10},
                {7, 5},   {8, 9},   {10, 12}, {48, 12}, {11, 14}, {13, 18}, {79, 18}, {38, 19}, {40, 19},
                {43, 11}, {47, 16}, {50, 15}, {51, 0},  {56, 6},  {57, 2},  {68, 1},  {71, 7},  {76, 3},
                {85, 13}, {3, -1},  {12, -1}, {46, -1}, {90, -1}, {-1, -1}};
    for (const auto &r : rows) EXPECT_EQ(textproc_row_of_class(r.cls), r.row) << r.cls;
    // Every cell counting: a Form runs its row's six, a TrackBar has no row and runs none.
    for (auto &row : TextprocHandlerTable)
        for (auto &cell : row) cell = textproc_count;
    run(u"'f.t'⎕WC'TrackBar'");
    textproc_cells_reset(0);
    for (int op = 0; op < TEXTPROC_OPERATIONS; op++) EXPECT_EQ(textproc_dispatch(op, index(u"f.t")), 1);
    EXPECT_EQ(textproc_calls, 0);
    for (int op = 0; op < TEXTPROC_OPERATIONS; op++) EXPECT_EQ(textproc_dispatch(op, index(u"f")), 1);
    EXPECT_EQ(textproc_calls, 6);
}

// A refused caption: the old one held again and pushed again, LIMIT ERROR from "textproc", and
// ⎕WG still shows it; accepted, the new one stays.
TEST_F(TextprocTable, RefusedText) {
    TextprocHandlerTable[8][1] = textproc_text_cell;
    Word f = index(u"f");
    textproc_cells_reset(1);
    Held title(pk_vector_from_wstr(u"new"));
    AplErr e = apl_catch([&] { textproc_set_text(f, title.root.value); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.source, TEXTPROC_SOURCE);
    EXPECT_EQ(textproc_seen, (std::vector<std::u32string>{U"new", U"old"}));
    EXPECT_EQ(textproc_held_text(f, GS_TEXT), U"old");
    EXPECT_EQ(harness_shown({u"'f'⎕WG'Caption'"}), "old\n");
    textproc_cells_reset(1);
    HarnessError refused = harness_error(u"'f'⎕WS'Caption' 'newer'");
    EXPECT_EQ(refused.number, (uint32_t)EN_LIMIT);
    textproc_cells_reset(0);
    run(u"'f'⎕WS'Caption' 'newer'");
    EXPECT_EQ(textproc_seen, (std::vector<std::u32string>{U"newer"}));
    EXPECT_EQ(textproc_held_text(f, GS_TEXT), U"newer");
}

// An object's caption as a fresh vector in GuiValueReg; no caption gives a lone NUL.
TEST_F(TextprocTable, CaptionWide) {
    run(u"'f.b'⎕WC'Button'");
    run(u"'f.m'⎕WC'Edit'('Style' 'Multi')('Text'(2 2⍴'abcd'))");
    struct Case { const char16_t *name; std::u16string units; } cases[] = {
        {u"f", std::u16string(u"old") + u'\0'},
        {u"f.b", std::u16string(1, u'\0')},
        {u"f.m", std::u16string(u"ab\r\ncd") + u'\0'},
    };
    for (const Case &c : cases) {
        const char16_t *w = gui_caption_wide(index(c.name));
        Word *v = ws_ptr(GuiValueReg());
        EXPECT_EQ(w, reinterpret_cast<const char16_t *>(ws_array_data(v)));
        EXPECT_EQ(std::u16string(w, (size_t)ws_array_count(v)), c.units) << std::string(c.name, c.name + 3);
        EXPECT_EQ(GuiTextReg(), 0);
    }
    reg_clear_range(REG_GUI_VALUE, REG_GUI_VALUE);
}

// Refused items: the old items back in the object and pushed again; after new items are taken
// the SelItems of a List are read back, a TreeView's are not.
TEST_F(TextprocTable, RefusedItems) {
    run(u"'f.l'⎕WC'List'('Items'('ab' 'cd'))");
    run(u"'f.v'⎕WC'TreeView'('Items'('ab' 'cd'))");
    TextprocHandlerTable[12][5] = textproc_items_cell;
    TextprocHandlerTable[12][2] = textproc_count;
    TextprocHandlerTable[15][2] = textproc_count;
    Word l = index(u"f.l");
    textproc_cells_reset(1);
    HarnessError e = harness_error(u"'f.l'⎕WS'Items'('xx' 'yy' 'zz')");
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.source, TEXTPROC_SOURCE);
    EXPECT_EQ(textproc_seen, (std::vector<std::u32string>{U"xx|yy|zz|", U"ab|cd|"}));
    EXPECT_EQ(textproc_calls, 2);  // no SelItems read after a refusal
    EXPECT_EQ(textproc_held_text(l, GS_ITEMS), U"ab|cd|");
    EXPECT_EQ(harness_shown({u"⍴'f.l'⎕WG'Items'"}), "2\n");
    textproc_cells_reset(0);
    run(u"'f.l'⎕WS'Items'('xx' 'yy' 'zz')");
    EXPECT_EQ(textproc_calls, 2);  // the push and the SelItems read
    EXPECT_EQ(textproc_held_text(l, GS_ITEMS), U"xx|yy|zz|");
    textproc_cells_reset(0);
    run(u"'f.v'⎕WS'Items'('p' 'q')");
    EXPECT_EQ(textproc_calls, 0);
}

// A Combo's edit selection from characters 2 to 5: 3 6 under either ⎕IO.
TEST_F(TextprocTable, ComboSelection) {
    run(u"'f.c'⎕WC'Combo'('Style' 'DropEdit')('Text' 'abcdefgh')");
    Word c = index(u"f.c");
    qw_send(guitest_hwnd(c), WM_SETTEXT, 0, (int64_t)(intptr_t)u"abcdefgh");
    qw_send(guitest_hwnd(c), CB_SETEDITSEL, 0, (int64_t)(2 | 5 << 16));
    for (const char16_t *io : {u"⎕IO←0", u"⎕IO←1"}) {
        run(io);
        Held sel(textproc_read_seltext(c));
        ASSERT_NE(sel.root.value, 0);
        EXPECT_EQ(ws_elem_type(sel.array()), ET_INT32);
        const int32_t *d = reinterpret_cast<const int32_t *>(ws_array_data(sel.array()));
        EXPECT_EQ(ws_array_count(sel.array()), 2);
        EXPECT_EQ(d[0], 3);
        EXPECT_EQ(d[1], 6);
    }
    EXPECT_EQ(textproc_read_seltext(index(u"f")), nullptr);
    run(u"'f.d'⎕WC'Combo'('Style' 'Drop')");  // no edit field, no selection
    EXPECT_EQ(textproc_read_seltext(index(u"f.d")), nullptr);
}

// ReadOnly: an Edit told with EM_SETREADONLY, a Spinner with Items always read-only.
TEST_F(TextprocTable, ReadOnlyAndCue) {
    run(u"'f.e'⎕WC'Edit'('Cue' 'type here')");
    run(u"'f.n'⎕WC'Edit'");
    run(u"'f.s'⎕WC'Spinner'('Items'('one' 'two'))");
    Word e = index(u"f.e"), s = index(u"f.s");
    gui_set_readonly(e, 1);
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(e), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(gui_rec_u32(guitest_rec(e), GREC_OPTIONS) & 1, 1u);
    gui_set_readonly(e, 0);
    EXPECT_FALSE(qw_get_window_long(guitest_hwnd(e), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(gui_rec_u32(guitest_rec(e), GREC_OPTIONS) & 1, 0u);
    gui_set_readonly(s, 0);
    EXPECT_EQ(gui_rec_u32(guitest_rec(s), GREC_OPTIONS) & 1, 1u);
    // A Button is drawn by the program: its window is invalidated.
    run(u"'f.b'⎕WC'Button'('Caption' 'ok')('Size' 20 40)");
    Word b = index(u"f.b");
    QwRect box{};
    qw_validate_rect(guitest_hwnd(b), nullptr);
    ASSERT_FALSE(qw_get_update_rect(guitest_hwnd(b), &box));
    gui_set_readonly(b, 1);
    EXPECT_TRUE(qw_get_update_rect(guitest_hwnd(b), &box));
    // The Cue reaches the edit; nothing is sent without one.
    EXPECT_EQ(textproc_set_cue(e), 1);
    char16_t cue[64] = {};
    qw_send(guitest_hwnd(e), EM_GETCUEBANNER, (uint64_t)(uintptr_t)cue, 64);
    EXPECT_EQ(std::u16string(cue), u"type here");
    Word n = index(u"f.n");
    EXPECT_EQ(textproc_set_cue(n), 0);
    qw_send(guitest_hwnd(n), EM_GETCUEBANNER, (uint64_t)(uintptr_t)cue, 64);
    EXPECT_EQ(std::u16string(cue), u"");
}

}  // namespace
