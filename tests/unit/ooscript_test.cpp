// Class scripts: the AC message table, the record line of a diagnostic and its counting, the
// member statements read into a MemberInfo, the classification of texts, the FixFrame across a
// compaction, and the cut-back through the class-fixing frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ctxjmp.h"
#include "core/cutback.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/walks/wscheck.h"
#include "oo/classes.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "structural/srclink.h"
#include "statuscapture.h"

namespace {

struct OoScript : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// A FixFrame on top holding the lines, line `line` loaded and the cursor at pos.
void ooscript_frame(const std::vector<std::u16string> &lines, Word line = 0, Word pos = 0, Word flags = 0) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, lines.size())));
    for (size_t i = 0; i < lines.size(); i++) {
        Word *t = pk_vector_from_wstr(lines[i].c_str());
        ws_array_data(ws_ptr(v.value))[i] = ws_word(t);
    }
    Word *ff = oo_fix_frame_push();
    ff[FF_LINES] = v.value;
    ff[FF_FLAGS] = flags;
    roots_unlink(&v);
    oo_load_line(line);
    oo_fix_frame()[FF_POS] = pos;
}

void ooscript_pop() {
    ASSERT_TRUE(oo_fix_frame_on_top());
    frame_pop();
}

// The AC codes that the status output shows in text.
std::vector<int> ooscript_codes(const std::string &text) {
    std::vector<int> out;
    for (size_t at = text.find(" AC"); at != std::string::npos; at = text.find(" AC", at + 1))
        out.push_back(std::stoi(text.substr(at + 3, 4)));
    return out;
}

TEST_F(OoScript, MessageTable) {
    int rows = 0;
    for (const AcMessage *m = AcMessageTable; m->code; m++, rows++) EXPECT_EQ(m->code, 501 + rows);
    EXPECT_EQ(rows, 119);
    const struct {
        int code;
        const char16_t *text;
    } cases[] = {
        {504, u"attibute Type must be specified"},
        {604, u"too many Implements keywords detectd"},
        {618, u"assigment is not permitted outside of a :Class or :Namespace"},
        {580, u"namespace,class, or interface not terminated"},
        {539, u"function not terminated"},
        {582, u"function not terminated"},
        {620, u"Unknown Error"},
        {500, u"Unknown Error"},
    };
    for (const auto &c : cases) EXPECT_EQ(std::u16string(diag_message_text(c.code)), c.text) << c.code;
}

TEST_F(OoScript, RecordLine) {
    char16_t buf[DIAG_LINE_MAX + 4];
    int start;
    // Without a FixFrame on top: the short form.
    diag_format(u"msg", buf, &start, 512, DIAG_ERROR);
    EXPECT_EQ(std::u16string(buf), u"error AC0512: msg");
    EXPECT_EQ(start, -1);
    // A tab shows a blank, a carriage return "?", trailing blanks go.
    ooscript_frame({u"a", u"x\ty\rz  "}, 1, 3);
    diag_format(u"msg", buf, &start, 557, DIAG_WARNING);
    EXPECT_EQ(std::u16string(buf), u"line(1,3) : warning AC0557: msg \"x y?z\" ");
    EXPECT_EQ(start, (int)std::u16string(u"line(1,3) : warning AC0557: msg \"").size());
    ooscript_pop();
    // A long line is cut so that the closing quote stands at column 1021.
    ooscript_frame({std::u16string(2000, u'q')});
    int n = diag_format(u"m", buf, &start, 501, DIAG_ERROR);
    EXPECT_EQ(n, DIAG_QUOTE_MAX + 2);
    EXPECT_EQ(buf[DIAG_QUOTE_MAX], u'"');
    EXPECT_EQ(buf[DIAG_QUOTE_MAX - 1], u'q');
    ooscript_pop();
    // Past the last line nothing is quoted.
    ooscript_frame({u"a"}, 1);
    diag_format(u"m", buf, &start, 580, DIAG_ERROR);
    EXPECT_EQ(std::u16string(buf), u"line(1,0) : error AC0580: m");
    ooscript_pop();
}

// Errors count, warnings do not; the quiet flag writes nothing and still counts; the caret
// line stands at column 0; inserts fill the message.
TEST_F(OoScript, Counting) {
    ooscript_frame({u"abc"});
    status_capture_begin();
    diag_error(518, u"Public", u"Private");
    diag_warning(557, u"x");
    std::string shown = status_capture_end();
    EXPECT_EQ(shown,
              "line(0,0) : error AC0518: conflicting attributes given, cannot specify Public with Private \"abc\" \n^\n"
              "line(0,0) : warning AC0557: include overwrites existing name \"x\". \"abc\" \n^\n");
    EXPECT_EQ(oo_fix_frame()[FF_ERRORS], 1);
    oo_fix_frame()[FF_FLAGS] |= FIX_QUIET;
    status_capture_begin();
    diag_error(600);
    diag_warning(608, u"f");
    EXPECT_EQ(status_capture_end(), "");
    EXPECT_EQ(oo_fix_frame()[FF_ERRORS], 2);
    ooscript_pop();
}

// Member statements, each read on its own line after the keyword: the flags and the codes
// reported.
TEST_F(OoScript, MemberStatements) {
    const Word PI = MF_PUBLIC | MF_INSTANCE;
    const struct {
        int code;
        const char16_t *text;
        Word flags;
        std::vector<int> reports;
    } cases[] = {
        {MS_ACCESS, u"Public Shared", MF_PUBLIC | MF_SHARED, {}},
        {MS_ACCESS, u"", MF_PRIVATE | MF_INSTANCE, {}},
        {MS_ACCESS, u"WebMethod", PI | MF_WEBMETHOD, {}},
        {MS_ACCESS, u"public", PI, {}},
        {MS_ACCESS, u"Public Private", MF_PUBLIC | MF_PRIVATE | MF_INSTANCE, {518, 518}},
        {MS_ACCESS, u"Public Public", PI, {578}},
        {MS_ACCESS, u"Public Frob", PI, {512}},
        {MS_ACCESS, u"Public Shared Instance", MF_PUBLIC | MF_SHARED | MF_INSTANCE, {518, 518}},
        {MS_IMPLEMENTS, u"Constructor :Base 1 2", MF_CONSTRUCTOR, {}},
        {MS_IMPLEMENTS, u"Constructor Base", MF_CONSTRUCTOR, {517}},
        {MS_IMPLEMENTS, u"Trigger *", MF_TRIGGER, {}},
        {MS_IMPLEMENTS, u"Trigger * x", MF_TRIGGER, {519}},
        {MS_IMPLEMENTS, u"Trigger a, b", MF_TRIGGER, {}},
        {MS_IMPLEMENTS, u"Destructor x", MF_DESTRUCTOR, {583}},
        {MS_IMPLEMENTS, u"Frob", 0, {513}},
        {MS_IMPLEMENTS, u"PropertyGet", MF_PROPERTY_GET, {514}},
        {MS_IMPLEMENTS, u"Method Nowhere.f", MF_METHOD, {520}},
        {MS_SIGNATURE, u"Int32←∇ Int32 a, String b", 0, {}},
        {MS_SIGNATURE, u"←∇", 0, {511}},
        {MS_SIGNATURE, u"Int32 f Int32 a; x", 0, {509}},
        {MS_ATTRIBUTE, u"<x> Obsolete 1+1", 0, {}},
        {MS_ATTRIBUTE, u"<x Obsolete", 0, {501}},
        {MS_ATTRIBUTE, u"<> Obsolete", 0, {502}},
        {MS_ATTRIBUTE, u"<x y> Obsolete", 0, {503}},
        {MS_ATTRIBUTE, u"", 0, {508}},
        {MS_ATTRIBUTE, u"T 1÷0", 0, {505}},
    };
    for (const auto &c : cases) {
        std::string label(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        ooscript_frame({c.text});
        LocalRoot info;
        roots_link(&info);
        status_capture_begin();
        oo_member_statement(c.code, &info.value);
        std::string shown = status_capture_end();
        ASSERT_TRUE(pi_is_block(info.value)) << label;
        if (c.code == MS_ACCESS || c.code == MS_IMPLEMENTS) {
            EXPECT_EQ(ws_ptr(info.value)[MI_FLAGS], c.flags) << label;
        }
        EXPECT_EQ(ooscript_codes(shown), c.reports) << label << "\n" << shown;
        if (c.code == MS_IMPLEMENTS && c.reports.empty() && c.flags == MF_CONSTRUCTOR) {
            Word base = ws_ptr(info.value)[MI_BASE_TEXT];
            ASSERT_TRUE(pi_is_block(base));
            std::u32string got(reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(base))), ws_array_count(ws_ptr(base)));
            EXPECT_EQ(got, U"1 2");
        }
        if (c.code == MS_ATTRIBUTE && c.reports.empty()) {
            Word rec = ws_ptr(info.value)[MI_ATTRIBUTES];
            ASSERT_TRUE(pi_is_block(rec));
            EXPECT_TRUE(pi_is_block(ws_ptr(rec)[6])) << "the argument's value";
        }
        slot_release(&info.value);
        roots_unlink(&info);
        ooscript_pop();
    }
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Trigger * marks every name of the current table.
TEST_F(OoScript, TriggerEveryName) {
    harness_run({u"a←1", u"b←2"});
    ooscript_frame({u"Trigger *"});
    LocalRoot info;
    roots_link(&info);
    oo_member_statement(MS_IMPLEMENTS, &info.value);
    for (const char16_t *n : {u"a", u"b"}) {
        EXPECT_NE(harness_symbol(n)[2] & 0x400, 0u);
    }
    slot_release(&info.value);
    roots_unlink(&info);
    ooscript_pop();
}

TEST_F(OoScript, Classification) {
    const struct {
        std::vector<std::u16string> lines;
        int object, content;
    } cases[] = {
        {{u"r←f x", u"r←x"}, 1, 1},
        {{u"f←{", u"⍵}"}, 1, 1},
        {{u"⍝ c", u"", u":Class C", u":EndClass"}, 256, 1},
        {{u":namespace N", u":EndNamespace"}, 256, 1},
        {{u":Classic", u":EndClass"}, 256, 1},
        {{u":Interface I", u":EndInterface"}, 1024, 1},
        {{u":Namespace A", u":EndNamespace", u":Namespace B", u":EndNamespace"}, 0x4000, 1},
        {{u"∇ f", u"∇", u":Namespace B", u":EndNamespace"}, 0x4000, 1},
        {{u"hello world."}, 16, 0},
        {{u"x←1"}, 16, 0},
        {{u"[1 2", u"3 4]"}, 16, 2},
        {{u"<a/>"}, 128, 3},
        {{u"", u"  "}, 16, 0},
    };
    for (const auto &c : cases) {
        LocalRoot v;
        roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, c.lines.size())));
        for (size_t i = 0; i < c.lines.size(); i++) {
            Word *t = pk_vector_from_wstr(c.lines[i].c_str());
            ws_array_data(ws_ptr(v.value))[i] = ws_word(t);
        }
        ScriptKinds k = oo_classify_lines(v.value);
        std::string label(c.lines[0].begin(), c.lines[0].end());
        EXPECT_EQ(k.object, c.object) << label;
        EXPECT_EQ(k.content, c.content) << label;
        slot_release(&v.value);
        roots_unlink(&v);
    }
}

// The FixFrame's slots and raw words stay right across a compaction during a fix.
TEST_F(OoScript, FixFrameSurvivesCompaction) {
    ooscript_frame({u"first", u"second line"}, 1, 3);
    Word *ff = oo_fix_frame();
    ff[FF_ERRORS] = 4;
    ff[FF_FLAGS] = FIX_SEVERAL;
    // Garbage below the frame's blocks, so that compaction moves them.
    Word junk = ws_word(ws_alloc_array(ET_INT32, 1, 1000));
    ooscript_pop();
    slot_release(&junk);
    ooscript_frame({u"first", u"second line"}, 1, 3);
    ff = oo_fix_frame();
    ff[FF_ERRORS] = 4;
    ff[FF_FLAGS] = FIX_SEVERAL;
    junk = ws_word(ws_alloc_array(ET_INT32, 1, 1000));
    slot_release(&junk);
    Word *before = oo_fix_frame();
    {
        Word n0;
        const char32_t *t0 = oo_line_chars(before, &n0);
        EXPECT_EQ(std::u32string(t0, n0), U"second line") << "before";
        EXPECT_EQ(ws_check_guarded(), 0) << "before";
    }
    ws_compact(0, -1);
    EXPECT_NE(oo_fix_frame(), before) << "the frame moved";
    EXPECT_EQ(ws_check_guarded(), 0) << "after";
    {
        Word *it = ws_ptr(ws_array_data(ws_ptr(oo_fix_frame()[FF_LINES]))[1]);
        EXPECT_EQ(ws_elem_type(it), ET_CHAR8) << "item";
        EXPECT_NE(ws_ptr(oo_fix_frame()[FF_LINE]), it);
    }
    ff = oo_fix_frame();
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(ff[FF_INDEX], 1);
    EXPECT_EQ(ff[FF_POS], 3);
    EXPECT_EQ(ff[FF_ERRORS], 4);
    EXPECT_EQ(ff[FF_FLAGS], FIX_SEVERAL);
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    EXPECT_EQ(ws_elem_type(ws_ptr(ff[FF_LINE])), ET_CHAR32);
    EXPECT_EQ(std::u32string(t, n), U"second line");
    EXPECT_EQ(ws_array_count(ws_ptr(ff[FF_LINES])), 2);
    EXPECT_EQ(ws_check_guarded(), 0);
    ooscript_pop();
}

// The diagnostic offered to the application while the heap moves at every allocation: the line
// index, the position and the line's text are the frame's (read through the frame word taken
// before the allocations, they came from wherever the frame had been).
TEST_F(OoScript, ScriptErrorInfoAcrossAMovingHeap) {
    // Garbage below the frame, so that each compaction moves it.
    Word junk = ws_word(ws_alloc_array(ET_INT32, 1, 1000));
    ooscript_frame({u"first", u"second line"}, 1, 3);
    slot_release(&junk);
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    LocalRoot info;
    roots_link(&info, oo_script_error_info(u"bad", 3));
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_GT(ws_compactions, compactions + 1) << "the heap moved while the record was made";
    Word *items = ws_array_data(ws_ptr(info.value));
    EXPECT_EQ(pk_item_as_int(ws_ptr(items[0]), 0, 0), 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(items[1]), 0, 0), 3);
    Word *line = ws_ptr(items[3]);
    ASSERT_EQ(ws_array_count(line), 11);
    std::u32string text;
    for (Word k = 0; k < 11; k++) text += (char32_t)char_at(line, k);
    EXPECT_EQ(text, U"second line");
    slot_release(&info.value);
    roots_unlink(&info);
    EXPECT_EQ(ws_check_guarded(), 0);
    ooscript_pop();
}

// A cut-back that passes the class-fixing frame resumes its pusher with -1, the local roots
// back at the frame's mark.
TEST_F(OoScript, ClassFixCutBack) {
    LocalRoot below;
    roots_link(&below, reg_ctx.frame_list);
    ws_add_ref(below.value);
    LocalRoot *mark = roots_head;
    CtxJmpBuf back;
    volatile int landed = 0;
    int value = ctx_setjmp(&back);
    if (value == 0) {
        Word *f = frame_push(CLASS_FIX_FRAME_SUBTYPE, 2, 0);
        f[5] = reinterpret_cast<Word>(&back);
        f[6] = reinterpret_cast<Word>(roots_head);
        static LocalRoot extra;
        roots_link(&extra, 0);
        frame_push_mark();
        si_cut_back_to(ws_ptr(below.value));
        landed = 1;  // never reached
    }
    EXPECT_EQ(value, -1);
    EXPECT_EQ(landed, 0);
    EXPECT_EQ(roots_head, mark);
    EXPECT_EQ(reg_ctx.frame_list, below.value);
    slot_release(&below.value);
    roots_unlink(&below);
}

// A function fixed from a script is linked to it with its own first line and count.
TEST_F(OoScript, FunctionsAreLinked) {
    HarnessRun r = harness_run({u"z←⎕FIX ':Namespace N' '∇ r←f x' 'r←x' '∇' 'g←{⍵}' ':EndNamespace'"});
    ASSERT_TRUE(r.errors.empty());
    Word *slot = src_slot(harness_value(u"N"));
    ASSERT_TRUE(slot && *slot);
    EXPECT_EQ(ws_ptr(*slot)[SRC_FIRST], 0u);
    EXPECT_EQ(ws_ptr(*slot)[SRC_COUNT], 0u);
    Word script = ws_ptr(*slot)[SRC_SCRIPT];
    harness_run({u"⎕CS N"});
    const struct {
        const char16_t *name;
        Word first, count;
    } cases[] = {{u"f", 1, 2}, {u"g", 4, 1}};
    for (const auto &c : cases) {
        Word v = harness_symbol(c.name)[SYM_VALUE];
        ASSERT_TRUE(src_has_link(v));
        Word *ref = ws_ptr(*src_slot(v));
        EXPECT_EQ(ref[SRC_FIRST], c.first);
        EXPECT_EQ(ref[SRC_COUNT], c.count);
        EXPECT_EQ(ref[SRC_SCRIPT], script) << "one SourceInfo for the script";
    }
    harness_run({u"⎕CS #"});
}

}  // namespace
