// The search state in the window table: the compiled pattern, refused patterns, the copies
// kept in step with the process-wide record, and the flags sent to the IDE's windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/links.h"
#include "editor/views.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/wintable.h"
#include "err.h"
#include "harness.h"
#include "host/window/clipboard.h"
#include "host/window/cursor.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "wintabletest.h"

namespace {

std::vector<QwHwnd> search_told;
int64_t search_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == SEARCH_FLAGS_CHANGED) search_told.push_back(h);
    return qw_def_window_proc(h, msg, wp, lp);
}


}  // namespace

struct WinSearch : ::testing::Test {
    void SetUp() override {
        harness_begin();
        qwt_reset();
        jwm_set_search_flags(0);
        search_told.clear();
    }
    void TearDown() override {
        jwm_release_table();
        jwm_set_search_flags(0);
        jwm_set_search_str32(U"", 0);
        harness_end();
    }
    // A table with the session and an editor holding the lines, shown in a window of its own.
    static QwHwnd editor_window(const std::vector<std::u32string> &lines) {
        QwClassInfo info{u"SearchRecorder", search_recorder, 0, 0};
        qw_register_class(&info);
        QwHwnd w = qw_create_window(0, u"SearchRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
        jwm_create_table();
        wintest_open(WINDOW_KIND_SESSION, 1);
        wintest_editor(lines, {}, (int32_t)w);
        return w;
    }
    static int set(const std::u32string &s, int32_t flags, int report = 0) {
        jwm_set_search_flags(flags, -1);
        return jwm_set_search_str32(s.c_str(), report);
    }
    // Whether the table's pattern finds a match in text.
    static bool finds(const std::u32string &text) {
        const SearchPattern *p = jwm_search_pattern();
        size_t length = 0;
        return p && search_text_utf32(p, text.data(), text.size(), &length, 1, nullptr, 0);
    }
};

TEST_F(WinSearch, PatternsLiteralRegularAndWholeWord) {
    EXPECT_EQ(jwm_set_search_str32(U"x", 0), 1);  // no table
    jwm_create_table();
    struct Case {
        const char32_t *pattern;
        int32_t flags;
        const char32_t *text;
        bool found;
    } cases[] = {
        {U"a.b", 0, U"xa.by", true},  {U"a.b", 0, U"axb", false},   {U"a.b", 4, U"axb", true},
        {U"ab", 2, U"x abc y", false}, {U"ab", 2, U"x ab y", true},  {U"ab", 0, U"x abc y", true},
        {U"AB", 0, U"ab", true},       {U"AB", 1, U"ab", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char32_t>::length(c.pattern)));
        ASSERT_EQ(set(c.pattern, c.flags), 0);
        EXPECT_EQ(finds(c.text), c.found) << c.flags;
    }
    const char32_t *text = nullptr;
    EXPECT_EQ(jwm_get_search_text(&text), 2);
    EXPECT_EQ(std::u32string(text, 2), U"AB");
    EXPECT_EQ(jwm_table()[WT_SEARCH_FLAGS], 1u);
    harness_run({u"('xyz' 'rep')(4454⌶)1"});  // a set through the I-beam reaches the table
    EXPECT_EQ(jwm_get_replace_text(&text), 3);
    EXPECT_EQ(jwm_get_search_text(&text), 3);
    // An empty text is stored with nothing compiled.
    EXPECT_EQ(set(U"", 4), 0);
    EXPECT_EQ(jwm_search_pattern(), nullptr);
    // A table built later starts from the record and compiles it.
    set(U"q+", 4);
    jwm_create_table();
    EXPECT_TRUE(finds(U"qqq"));
}

TEST_F(WinSearch, RefusedPatternClearsBothAndReports) {
    jwm_create_table();
    ASSERT_EQ(set(U"abc", 4), 0);
    EXPECT_EQ(set(U"a(", 4), SEARCH_BAD_PATTERN);  // no report: nothing shown
    const char32_t *text = nullptr;
    EXPECT_EQ(jwm_get_search_text(&text), 0);
    EXPECT_EQ(jwm_search_pattern(), nullptr);
    EXPECT_EQ(WindowSearchState.text[0].bytes, nullptr);
    qwt_answer(1);
    EXPECT_EQ(set(U"[", 4, 1), SEARCH_BAD_PATTERN);
    EXPECT_EQ(qwt_answers_left(), 0u);  // the "Search Error" box took the answer
    // The same text is no regular expression when searched literally.
    EXPECT_EQ(set(U"[", 0), 0);
    EXPECT_TRUE(finds(U"a[b"));
}

TEST_F(WinSearch, FlagsReachTheIdeWindowsAndTheirChildren) {
    QwClassInfo info{u"SearchRecorder", search_recorder, 0, 0};
    qw_register_class(&info);
    QwHwnd frame = qw_create_window(0, u"SearchRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    QwHwnd text = qw_create_window(0, u"SearchRecorder", u"", WS_CHILD, 0, 0, 0, 0, frame, 0, 0);
    QwHwnd other = qw_create_window(0, u"SearchRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    jwm_create_table();
    wintest_open(WINDOW_KIND_SESSION, (int32_t)text);
    jwm_set_search_flags(1, 0);
    jwm_set_search_flags(4, 1);
    EXPECT_EQ(jwm_search_flags(), 4);
    EXPECT_EQ(search_told, (std::vector<QwHwnd>{frame, text, frame, text}));
    qw_destroy_window(frame);
    qw_destroy_window(other);
}

// The chain in slot 23 as texts, each checked to have one class byte per character.
static std::vector<std::u32string> winsearch_selected() {
    std::vector<std::u32string> out;
    for (Word v = root_slot(RT_SELECTED_TEXT); v; v = ws_ptr(v)[LR_NEXT]) {
        Word *rec = ws_ptr(v), *text = ws_ptr(rec[LR_TEXT]);
        const char32_t *c = (const char32_t *)ws_array_data(text);
        out.emplace_back(c, c + ws_array_count(text));
        EXPECT_EQ(ws_array_count(ws_ptr(rec[SEL_TEXT_CLASSES])), ws_array_count(text));
    }
    return out;
}

TEST_F(WinSearch, SelectedTextByLine) {
    QwHwnd w = editor_window({U"abcdef", U"ghij", U"klmnop", U"qr"});
    sel_attach(w);
    EXPECT_EQ(sel_get_text((int32_t)w), 0);  // no selection
    EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);
    struct Case {
        int sl, sc, el, ec, block;
        std::vector<std::u32string> want;
    } cases[] = {
        {1, 2, 3, 1, 0, {U"ij", U"klmnop", U"q"}},      // stream: first to its end, middle whole
        {0, 1, 0, 4, 0, {U"bcd"}},                      // one line
        {0, 1, 2, 2, 1, {U"bc", U"hi", U"lm"}},         // block: columns 1 to 2 on every line
        {0, 4, 1, 1, 1, {U"bcde", U"hij"}},             // right to left: the same columns
        {1, 3, 2, 9, 0, {U"j", U"klmnop"}},             // clamped to the line
    };
    for (const Case &c : cases) {
        sel_set(w, c.sl, c.sc, c.el, c.ec, c.block, false);
        EXPECT_EQ(sel_get_text((int32_t)w), 1);
        EXPECT_EQ(winsearch_selected(), c.want) << c.sl << "," << c.sc << " " << c.el << "," << c.ec;
    }
    sel_set(w, 2, 3, 2, 3, 0, false);  // empty
    EXPECT_EQ(sel_get_text((int32_t)w), 0);
    EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);
    sel_detach(w);
    qw_destroy_window(w);
}

TEST_F(WinSearch, LinkUnderThePointer) {
    jwm_create_table();
    wintest_open(WINDOW_KIND_SESSION, 1);
    wintest_editor({U"first", U"see www.x.org now"}, {}, 21);
    int row = jwm_index_of_hwnd(21);
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    int gutter = jedit_gutter_width(editref_record(&ref));
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    int width = text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8;
    int height = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    int start = -1, end = -1;
    link_buffer[0] = 0;
    EXPECT_EQ(link_at_point(row, (gutter + 6) * width + 1, height + 2, &start, &end), 9);
    EXPECT_EQ(std::u32string(link_buffer), U"www.x.org");
    EXPECT_EQ(start, gutter + 4);
    EXPECT_EQ(end, gutter + 13);
    EXPECT_EQ(link_at_point(row, (gutter + 1) * width, 2, &start, &end), 0);  // "first"
}

// Copy of an editor's selection: its lines joined by CR LF on the clipboard, the wait cursor
// only while copying; nothing copied without a selection.
TEST_F(WinSearch, CopyPutsTheSelectedLinesOnTheClipboard) {
    QwHwnd w = editor_window({U"abcdef", U"ghij", U"klmnop"});
    sel_attach(w);
    qw_open_clipboard(0);
    qw_empty_clipboard();
    qw_close_clipboard();
    qw_set_cursor(qw_load_cursor(IDC_IBEAM));
    EXPECT_EQ(sel_copy_to_clipboard(w), 0);
    EXPECT_EQ(qw_cursor_id(qw_get_cursor()), IDC_ARROW);
    sel_set(w, 0, 4, 1, 2, 0, false);
    EXPECT_EQ(sel_copy_to_clipboard(w), 1);
    EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);
    qw_open_clipboard(0);
    QwGlobal g = qw_get_clipboard_data(CF_UNICODETEXT);
    std::u16string got = g ? (const char16_t *)qw_global_lock(g) : u"";
    if (g) qw_global_unlock(g);
    qw_close_clipboard();
    EXPECT_EQ(got, u"ef\r\ngh");
    sel_detach(w);
    qw_destroy_window(w);
}

// Selected text carries the colour classes an editor's line was coloured with; a line not yet
// coloured gives classes 0.
TEST_F(WinSearch, SelectedTextKeepsTheColourClasses) {
    QwHwnd w = editor_window({U"abcd", U"efgh"});
    Word *codes = ws_alloc_array(ET_CHAR8, 1, 4);
    memcpy(ws_array_data(codes), "\x01\x02\x03\x04", 4);
    Word *rec = ws_ptr(jwm_record_word(jwm_index_of_hwnd((int32_t)w)));
    jedit_line_record(rec, 0)[LR_COLOURS] = ws_word(codes);
    sel_attach(w);
    sel_set(w, 0, 1, 1, 2, 0, false);
    ASSERT_EQ(sel_get_text((int32_t)w), 1);
    std::vector<std::vector<uint8_t>> got;
    for (Word v = root_slot(RT_SELECTED_TEXT); v; v = ws_ptr(v)[LR_NEXT]) {
        Word *c = ws_ptr(ws_ptr(v)[SEL_TEXT_CLASSES]);
        const uint8_t *b = (const uint8_t *)ws_array_data(c);
        got.push_back(std::vector<uint8_t>(b, b + ws_array_count(c)));
    }
    EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{2, 3, 4}, {0, 0}}));
    slot_release(&root_slot(RT_SELECTED_TEXT));
    sel_detach(w);
    qw_destroy_window(w);
}
