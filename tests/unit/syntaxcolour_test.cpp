// Syntax colouring and the outline over edit records made here (no window handle: repaints are
// watched through newcol_repaint_hook): the class table, keyword matching and its rematch,
// header locals in scripts, the brace depth carried to later lines, JSON and XML modes, row
// classes, and the outline's nodes, paths, folding and unmatched closers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/colour.h"
#include "editor/editkind.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/outline.h"
#include "editsession.h"
#include "err.h"
#include "ide/ideoptions.h"
#include "interchange/colour.h"
#include "memory/pockutil.h"

namespace {

struct Repaint {
    int line;
    int64_t column;
};
std::vector<Repaint> repaints;
void colour_test_repaint(const Word *, int line, int64_t column) { repaints.push_back({line, column}); }

struct SyntaxColour : ::testing::Test {
    EditWindowRef session;
    EditWindowRef ref;
    decltype(newcol_repaint_hook) saved_hook = newcol_repaint_hook;
    int32_t saved_headers = 0;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        saved_headers = ide_options.add_class_headers;
        roots_link(&ref.root, ws_word(editrec_new()));
        newcol_repaint_hook = colour_test_repaint;
        repaints.clear();
    }
    void TearDown() override {
        newcol_repaint_hook = saved_hook;
        ide_options.add_class_headers = saved_headers;
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        editsession_end(&session);
    }
    Word *rec() { return editref_record(&ref); }
    static Word texts(const std::vector<std::u32string> &lines) {
        LocalRoot v;
        roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
        for (size_t i = 0; i < lines.size(); i++)
            ws_array_data(ws_ptr(v.value))[i] = ws_word(pk_vector_from_str32n(lines[i].data(), lines[i].size()));
        Word w = v.value;
        roots_unlink(&v);
        return w;
    }
    // The record shows the lines as an object of the kind, coloured at the level (4: loaded).
    void show(const std::vector<std::u32string> &lines, int32_t kind, int mode = 1) {
        Word t = texts(lines);
        LocalRoot held;
        roots_link(&held, t);
        jedit_set_text(&ref, held.value);
        slot_release(&held.value);
        roots_unlink(&held);
        editrec_set_int(rec(), ER_KIND_FLAGS, kind);
        editrec_set_int(rec(), ER_COLOURING, mode);
        editrec_set_int(rec(), ER_VIS_ROWS, 40);
        refresh(4);
    }
    void refresh(int level, int cursor = 0) {
        editrec_set_int(rec(), ER_REFRESH, level);
        editrec_set_int(rec(), ER_CURSOR_LINE, cursor);
        EXPECT_EQ(err_guarded([&] { newcol_refresh(&ref); }), 0u);
    }
    // A line's text replaced, as the open line leaves it when closed.
    void retype(int line, const std::u32string &text) {
        Word *v = pk_vector_from_str32n(text.data(), text.size());
        Word *lr = jedit_line_record(rec(), line);
        slot_release(&lr[LR_TEXT]);
        lr[LR_TEXT] = ws_word(v);
    }
    Word codes_block(int line) { return jedit_line_record(rec(), line)[LR_COLOURS]; }
    std::vector<int> codes(int line) {
        Word v = codes_block(line);
        if (!ws_is_block(v)) return {};
        const uint8_t *c = (const uint8_t *)ws_array_data(ws_ptr(v));
        return std::vector<int>(c, c + ws_array_count(ws_ptr(v)));
    }
    int depth(int line) { return (int)(jedit_line_flags(rec(), line) >> NCL_DEPTH_SHIFT); }
    Word outline() { return rec()[ER_OUTLINE]; }
    std::vector<std::vector<int>> nodes() {
        std::vector<std::vector<int>> out;
        for (Word v = outline(); v; v = ws_ptr(v)[ON_NEXT]) {
            Word *n = ws_ptr(v);
            out.push_back({outline_int(n, ON_KIND), outline_int(n, ON_FIRST), outline_int(n, ON_LAST)});
        }
        return out;
    }
};

TEST_F(SyntaxColour, ClassTable) {
    newcol_init();
    const int cases[][2] = {{1, 137}, {3, 254}, {7, 135}, {34, 134}, {41, 140}, {59, 134}, {65, 149},
                            {84, 146}, {119, 138}, {186, 138}, {146, 132}, {149, 132}, {187, 129},
                            {254, 129}, {255, 129}, {0, 129}, {2, 129}, {85, 129}, {118, 129}};
    for (const auto &c : cases) EXPECT_EQ(ColourClassTable[c[0]], c[1]) << c[0];
    uint8_t before[256];
    memcpy(before, ColourClassTable, sizeof before);
    ColourClassTable[1] = 0;
    newcol_init();  // built once per process: not rebuilt
    EXPECT_EQ(ColourClassTable[1], 0);
    memcpy(ColourClassTable, before, sizeof before);
}

TEST_F(SyntaxColour, IfWithoutEndIfIsAnErrorUntilTheEndIfComes) {
    show({U"f", U":If x", U"y"}, EK_FUNCTION);
    EXPECT_EQ(codes(1)[0], 187);  // :If, id 0, unmatched
    EXPECT_EQ(ColourClassTable[codes(1)[0]], 129);
    retype(1, U":If xy");  // typing on its line leaves it unmatched
    refresh(1, 1);
    EXPECT_EQ(codes(1)[0], 187);
    retype(2, U":EndIf");
    refresh(1, 2);  // the cursor line gained a keyword: every keyword is matched again
    EXPECT_EQ(codes(1)[0], 119);
    EXPECT_EQ(codes(2), std::vector<int>(6, 124));
    EXPECT_EQ(ColourClassTable[codes(1)[0]], 138);
}

TEST_F(SyntaxColour, HeaderLocalsBelongToTheirFunction) {
    show({U":Class C", U"∇r←f y;a", U"a←y+b", U"∇", U"∇r←g", U"r←y+a", U"∇", U":EndClass"}, EK_CLASS);
    EXPECT_EQ(codes(2), (std::vector<int>{34, 19, 34, 19, 7}));
    EXPECT_EQ(codes(5), (std::vector<int>{34, 19, 7, 19, 7}));
    // In a function's window the header is line 0: retyping it recolours the body.
    show({U"r←f y", U"r←y+a"}, EK_FUNCTION);
    EXPECT_EQ(codes(1), (std::vector<int>{34, 19, 34, 19, 7}));
    retype(0, U"r←f y;a");
    refresh(1, 0);
    EXPECT_EQ(codes(1), (std::vector<int>{34, 19, 34, 19, 34}));
    show({U":Class C", U"∇r←f y;a", U"a←y+b", U"∇", U"∇r←g", U"r←y+a", U"∇", U":EndClass"}, EK_CLASS);
    EXPECT_EQ(codes(1)[2], 19);
    EXPECT_EQ(codes(1)[3], 21);  // f names the function: no local
    // A line alone recoloured finds the table of its header again.
    retype(2, U"a←y+b+a");
    refresh(1, 2);
    EXPECT_EQ(codes(2), (std::vector<int>{34, 19, 34, 19, 7, 19, 34}));
}

TEST_F(SyntaxColour, BraceDepthDecidesWhatIsRecoloured) {
    show({U"f", U"a←1", U"b←⍵", U"c←3"}, EK_FUNCTION);
    EXPECT_EQ(codes(2), (std::vector<int>{7, 19, 11}));
    Word before = codes_block(3);
    repaints.clear();
    retype(1, U"a←{1");  // depth 0 → 1: every line again
    refresh(1, 1);
    EXPECT_EQ(depth(1), 1);
    EXPECT_EQ(codes(2), (std::vector<int>{7, 19, 10}));
    EXPECT_NE(codes_block(3), before);
    // A change that keeps the depth and the flags: that line alone, repainted from the change.
    Word line1 = codes_block(1), line3 = codes_block(3);
    repaints.clear();
    retype(2, U"b←⍵+2");
    refresh(1, 2);
    EXPECT_EQ(codes_block(1), line1);
    EXPECT_EQ(codes_block(3), line3);
    ASSERT_EQ(repaints.size(), 1u);
    EXPECT_EQ(repaints[0].line, 2);
    EXPECT_EQ(repaints[0].column, 3);
    repaints.clear();
    retype(2, U"b←⍵+3");  // the same codes: nothing repainted
    refresh(1, 2);
    EXPECT_TRUE(repaints.empty());
}

TEST_F(SyntaxColour, JsonAndXmlLinesTakeTheirRoutinesCodes) {
    const std::vector<std::u32string> json = {U"{\"a\": 1,", U" \"b\": [true]}"};
    const std::vector<std::u32string> xml = {U"<a x=\"1\">", U"text</a>"};
    for (int mode : {2, 3}) {
        const auto &lines = mode == 2 ? json : xml;
        show(lines, EK_CHAR_VECTOR, mode);
        LocalRoot t, c;
        roots_link(&t, texts(lines));
        roots_link(&c, mode == 2 ? json_colour(t.value) : xml_colour(t.value));
        ASSERT_NE(c.value, 0u);
        const uint8_t *all = (const uint8_t *)ws_array_data(ws_ptr(c.value));
        std::vector<int> first(all, all + lines[0].size()), second(all + lines[0].size(), all + lines[0].size() + lines[1].size());
        EXPECT_EQ(codes(0), first) << mode;
        EXPECT_EQ(codes(1), second) << mode;
        slot_release(&c.value);
        slot_release(&t.value);
        roots_unlink(&c);
        roots_unlink(&t);
    }
}

TEST_F(SyntaxColour, RowClassesContinueATrailingComment) {
    newcol_init();
    const uint8_t comment[] = {7, 3, 65, 1, 1};
    const uint8_t plain[] = {7, 19, 5};
    const uint8_t extra[] = {0, 0x08, 0, 0, 0};
    uint8_t classes[8], styles[8];
    newcol_row_classes(classes, comment, 5, styles, extra, 1, 7, 254);
    EXPECT_EQ(std::vector<int>(classes, classes + 7), (std::vector<int>{254, 149, 137, 137, 137, 137, 137}));
    EXPECT_EQ(std::vector<int>(styles, styles + 7), (std::vector<int>{0x08, 0, 0, 0, 0, 0, 0}));
    newcol_row_classes(classes, plain, 3, nullptr, nullptr, 0, 5, 254);
    EXPECT_EQ(std::vector<int>(classes, classes + 5), (std::vector<int>{135, 132, 136, 254, 254}));
}

TEST_F(SyntaxColour, LongHeadersStopAtTheLocalNameLimit) {
    std::u32string header = U"r←f";
    for (int i = 0; i < NEWCOL_LOCALS_MAX + 100; i++) header += U" a";
    show({header, U"a"}, EK_FUNCTION);
    Word table = jedit_line_record(rec(), 0)[LR_LOCAL_NAMES];
    ASSERT_TRUE(ws_is_block(table));
    EXPECT_EQ(ws_array_count(ws_ptr(table)), (Word)(4 * NEWCOL_LOCALS_MAX));
    EXPECT_EQ(codes(1), std::vector<int>{34});
}

TEST_F(SyntaxColour, LoadingDropsCompileMessages) {
    show({U"f", U"x←1"}, EK_FUNCTION);
    Word *lr = jedit_line_record(rec(), 1);
    lr[LR_MESSAGES] = ws_word(pk_vector_from_str32(U"old"));
    lr[LR_FLAGS] |= LINE_COMPILED;
    refresh(2);  // a recolour keeps them
    EXPECT_TRUE(ws_is_block(jedit_line_record(rec(), 1)[LR_MESSAGES]));
    refresh(4);
    EXPECT_FALSE(ws_is_block(jedit_line_record(rec(), 1)[LR_MESSAGES]));
    EXPECT_EQ(jedit_line_flags(rec(), 1) & LINE_COMPILED, 0u);
}

// ---- The outline ----

TEST_F(SyntaxColour, OutlineOfAClassScript) {
    const std::vector<std::u32string> script = {U":Class C", U"∇f", U"x←{⍵}1", U"∇", U"∇r←g", U"r←1", U"∇", U":EndClass"};
    show(script, EK_CLASS);
    // The class statement at level 0 is no node; the one-line dfn in a function is none.
    EXPECT_EQ(nodes(), (std::vector<std::vector<int>>{{61, 1, 3}, {61, 4, 6}}));
    Word *g = outline_find_path(outline(), OK_FUNCTION, U"g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(outline_int(g, ON_FIRST), 4);
    show(script, OUTLINE_MULTIPLE);
    EXPECT_EQ(nodes(), (std::vector<std::vector<int>>{{50, 0, 7}, {61, 1, 3}, {61, 4, 6}}));
}

TEST_F(SyntaxColour, OutlinePathsThroughNestedSpaces) {
    show({U":Namespace A", U":Class B", U"∇f", U"x", U"∇", U":EndClass", U":EndNamespace"}, OUTLINE_MULTIPLE);
    EXPECT_EQ(nodes(), (std::vector<std::vector<int>>{{54, 0, 6}, {50, 1, 5}, {61, 2, 4}}));
    EXPECT_EQ(outline_class_path(outline(), 3), U"A.B");
    Word *inner = nullptr;
    EXPECT_EQ(outline_path(outline(), 3, &inner), U"A.B.f");
    EXPECT_EQ(outline_int(inner, ON_KIND), OK_FUNCTION);
    Word *f = outline_find_path(outline(), OK_FUNCTION, U"A.B.f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(outline_int(f, ON_FIRST), 2);
    EXPECT_EQ(outline_find_path(outline(), OK_FUNCTION, U"B.f"), nullptr);   // B is inside A
    EXPECT_EQ(outline_find_path(outline(), OK_FUNCTION, U"A.B.g"), nullptr);
    EXPECT_EQ(outline_find_kind(outline(), 3, OK_ANY_CLASS), ws_ptr(ws_ptr(outline())[ON_NEXT]));
    // Inside the nested class, a class of its own is a node there too.
    show({U":Class C", U":Class D", U"∇f", U"∇", U":EndClass", U":EndClass"}, EK_CLASS);
    EXPECT_EQ(nodes(), (std::vector<std::vector<int>>{{50, 1, 4}, {61, 2, 3}}));
}

TEST_F(SyntaxColour, ClassHeadersFoldAroundTheShownFunction) {
    ide_options.add_class_headers = 1;
    show({U":Class C", U"a←1", U"∇f", U"x", U"∇", U"∇g", U"∇", U":EndClass"}, EK_CLASS);
    editrec_set_int(rec(), ER_HEADER_OFFSET, 2);
    editrec_set_int(rec(), ER_BLOCK_LENGTH, 3);
    outline_fold_sections(&ref);
    refresh(4);
    std::vector<int> folds;
    for (int l = 0; l < 8; l++) folds.push_back((int)(jedit_line_flags(rec(), l) & LINE_FOLD_MASK));
    EXPECT_EQ(folds, (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(nodes(), (std::vector<std::vector<int>>{{64, 0, 1}, {61, 2, 4}, {64, 5, 7}, {61, 5, 6}}));
}

TEST_F(SyntaxColour, UnmatchedClosersAreErrorsAndNoNodes) {
    show({U"f", U"x", U":EndIf"}, EK_FUNCTION);
    EXPECT_EQ(codes(2), std::vector<int>(6, 187 + 5));
    EXPECT_TRUE(nodes().empty());
    show({U"f", U":If x", U"y", U":EndIf"}, EK_FUNCTION);
    EXPECT_EQ(nodes(), (std::vector<std::vector<int>>{{0, 1, 3}}));
    // Its keywords under a column: ":If" covers columns 0-2, ":EndIf" 0-5.
    Word *at = outline_node_at_col(outline(), 1, 2);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(outline_int(at, ON_KIND), 0);
    EXPECT_EQ(outline_node_at_col(outline(), 1, 3), nullptr);
    EXPECT_EQ(outline_node_end_at_col(outline(), 3, 5), at);
    EXPECT_EQ(outline_node_end_at_col(outline(), 3, 6), nullptr);
}

}  // namespace
