// The header, footer and separator texts of printing on a page of the spooler's printer: the
// fields and their names, doubled braces, line breaks and rules with the lines they use, right
// justification, a line filled by a value, the fix date, time and author of the function
// printed, and the separator an object gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "com/idn.h"
#include "config.h"
#include "configsandbox.h"
#include "editor/editkind.h"
#include "editor/printname.h"
#include "editor/wintable.h"
#include "gui/props/fieldtypes.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/printdoc.h"
#include "host/system/spooler.h"
#include "ide/print.h"
#include "ide/printtext.h"
#include "ideharness.h"
#include "testfiles.h"

namespace {

const int32_t CPL = 40, CW = 7, LH = 15;

struct Drawn {
    std::vector<std::pair<int32_t, std::u16string>> lines;  // line number and text
    std::vector<QwDraw> rules;
};

struct PrintText : ::testing::Test {
    ConfigSandbox sandbox;
    QwHdc dc = 0;
    std::string spool;
    void SetUp() override {
        ideharness_begin();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "printtext", nullptr));
        spool = sandbox.root + "/spool";
        setenv("SpoolFolder", spool.c_str(), 1);
        QwDevMode small{};
        small.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        small.dmPrintQuality = small.dmYResolution = 72;
        dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, &small);
        ASSERT_NE(dc, 0u);
        ASSERT_GT(qw_start_doc(dc, u"texts"), 0);
        ASSERT_GT(qw_start_page(dc), 0);
        print_job = PrintJobState{};
        print_job.mode = PRINT_MODE_LIST;
        roots_link(&print_job.window.root);
    }
    void TearDown() override {
        slot_release(&print_job.window.root.value);
        roots_unlink(&print_job.window.root);
        jwm_print_close(print_job.object);
        print_job = PrintJobState{};
        qw_abort_doc(dc);
        qw_delete_dc(dc);
        unsetenv("SpoolFolder");
        config_sandbox_end(&sandbox);
        ideharness_end();
    }
    // Renders a template as the block type on page 2 of 5 from line 0: the lines it used and
    // what it drew.
    int32_t render(const char16_t *tmpl, Drawn *out, int32_t block = PRINT_BLOCK_HEADER, int32_t page = 2,
                   int32_t total = 5) {
        config_write_string(u"Printing\\HeaderText", tmpl);
        size_t before = qw_dc_display_list(dc).size();
        int32_t counter = 0;
        int32_t used = print_text_block(dc, &counter, CPL, CW, LH, page, total, block, print_job.mode);
        EXPECT_EQ(counter, used);
        const std::vector<QwDraw> &list = qw_dc_display_list(dc);
        for (size_t i = before; i < list.size(); i++) {
            if (list[i].kind == QW_DRAW_TEXT) out->lines.push_back({list[i].points[0].y / LH, list[i].text});
            if (list[i].kind == QW_DRAW_SHAPE) out->rules.push_back(list[i]);
        }
        return used;
    }
    // Opens an editor on the name for printing, as an object list does.
    void print_named(const std::u16string &name) {
        print_job.object = jwm_print_open(name.data(), (int64_t)name.size());
        ASSERT_TRUE(print_job.object);
        if (print_job.object->window_id) jwm_bind_record(&print_job.window, jwm_row_of_id(print_job.object->window_id));
    }
    std::u16string field(const char16_t *tmpl) {
        Drawn d;
        render(tmpl, &d);
        return d.lines.empty() ? u"" : d.lines[0].second;
    }
};

TEST_F(PrintText, FieldsBracesBreaksAndRules) {
    struct Case {
        const char16_t *tmpl;
        int32_t used;
        std::vector<std::pair<int32_t, std::u16string>> lines;
        int32_t rule_line;  // -1: none
    } cases[] = {
        {u"{{PD}", 1, {{0, u"{PD}"}}, -1},
        {u"Page {CP} of {TP}", 1, {{0, u"Page 2 of 5"}}, -1},
        {u"{cp}", 1, {{0, u"2"}}, -1},
        {u"{ CP }", 1, {{0, u"2"}}, -1},
        {u"{CURR}", 1, {{0, u"2"}}, -1},
        {u"{C}", 0, {}, -1},
        {u"{XYZ}", 0, {}, -1},
        {u"{ABC", 1, {{0, u"ABC"}}, -1},
        {u"ABC{CR}", 2, {{0, u"ABC"}}, -1},
        {u"ABC", 1, {{0, u"ABC"}}, -1},
        {u"{CR}", 1, {}, -1},
        {u"A{CR}B", 2, {{0, u"A"}, {1, u"B"}}, -1},
        {u"{HL}", 1, {}, 0},
        {u"Title{HL}", 2, {{0, u"Title"}}, 1},
        {u"", 0, {}, -1},
        {u"a}b", 1, {{0, u"a}b"}}, -1},
    };
    for (const Case &c : cases) {
        Drawn d;
        EXPECT_EQ(render(c.tmpl, &d), c.used) << std::string(c.tmpl, c.tmpl + std::char_traits<char16_t>::length(c.tmpl));
        EXPECT_EQ(d.lines, c.lines);
        if (c.rule_line < 0) {
            EXPECT_TRUE(d.rules.empty());
            continue;
        }
        ASSERT_EQ(d.rules.size(), 1u);
        const QwDraw &r = d.rules[0];
        EXPECT_EQ(r.pen_width, PRINT_RULE_WIDTH);
        ASSERT_EQ(r.points.size(), 2u);
        EXPECT_EQ(r.points[0].x, 0);
        EXPECT_EQ(r.points[1].x, CPL * CW - 1);
        EXPECT_EQ(r.points[0].y, c.rule_line * LH + LH / 2);
    }
    // A missing setting and another block type use no line; the counting pass counts the same
    // lines and draws nothing.
    Drawn d;
    EXPECT_EQ(render(u"ABC", &d, PRINT_BLOCK_FOOTER), 0);
    EXPECT_EQ(render(u"ABC", &d, 7), 0);
    print_job.pass = PRINT_PASS_COUNT;
    EXPECT_EQ(render(u"Title{HL}x{CR}", &d), 4);
    EXPECT_TRUE(d.lines.empty() && d.rules.empty());
}

TEST_F(PrintText, RightJustifiedAndFullLines) {
    ideharness_run({u"⎕WSID←'MYWS'"});
    char16_t today[64];
    time_t now = time(nullptr);
    ASSERT_TRUE(field_format_date(idn_from_time((int64_t)now), field_locale().long_date, today, 64));
    // The workspace name as it is stored.
    std::u16string date = today, ws = u"MYWS.qws", line = field(u"{WSNAME}{RJ}{PD}");
    ASSERT_EQ(line.size(), (size_t)CPL);
    EXPECT_EQ(line.substr(0, ws.size()), ws);
    EXPECT_EQ(line.substr(CPL - date.size()), date) << "the date ends in the last column";
    EXPECT_EQ(line.substr(ws.size(), CPL - ws.size() - date.size()), std::u16string(CPL - ws.size() - date.size(), u' '));
    EXPECT_EQ(field(u"{WS}{RJ}"), ws) << "a mark after the text moves nothing";
    EXPECT_EQ(field(u"{wsn}"), ws);
    // A value that fills the 2049-character line ends it; the walk goes on after the next line
    // break.
    std::u16string filler(2000, u'x'), fields;
    while ((2000 + fields.size() / 4 * date.size()) < 2049) fields += u"{PD}";
    Drawn d;
    EXPECT_EQ(render((filler + fields + u"lost{CR}after").c_str(), &d), 2);
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0].second, filler.substr(0, CPL));
    EXPECT_EQ(d.lines[1], (std::pair<int32_t, std::u16string>{1, u"after"}));
    char16_t buffer[PRINT_LINE_CHARS] = {};
    int32_t added = 0, resume = 0;
    const char16_t tmpl[] = u"{PD}";
    int32_t current = 2048 - (int32_t)date.size() + 4;  // a date does not fit
    EXPECT_EQ(print_expand_field(tmpl, 1, 4, buffer, current, PRINT_LINE_CHARS, &added, 1, 1, 10, &resume),
              PRINT_FIELD_FULL);
    EXPECT_EQ(added, 2048 - current) << "filled to 2048 characters";
    EXPECT_EQ(resume, 4);
    int32_t pos = 0;
    EXPECT_EQ(print_skip_to_cr(u"{{CR}{ carriage }z", &pos, 18), 1);
    EXPECT_EQ(pos, 17) << "a doubled brace is no field";
}

TEST_F(PrintText, FixDateTimeAndAuthorOfTheFunctionPrinted) {
    ideharness_run({u"⎕FX 'r←f' 'r←1'", u"v←'text'", u"ns←⎕NS ''"});
    HarnessRun at = ideharness_run({u"a←,⎕AT 'f' ⋄ (⍕6↑2⊃a),'/',4⊃a"});
    // The function: its fix date, time and author as ⎕AT gives them.
    print_named(u"f");
    int y = 0, mo = 0, da = 0, h = 0, mi = 0, s = 0;
    std::string text = at.output;
    ASSERT_EQ(sscanf(text.c_str(), "%d %d %d %d %d %d/", &y, &mo, &da, &h, &mi, &s), 6) << text;
    std::string author = text.substr(text.rfind('/') + 1);
    while (!author.empty() && (author.back() == '\n' || author.back() == ' ')) author.pop_back();
    int32_t idn = 0;
    ASSERT_TRUE(idn_from_date(&idn, y, mo, da));
    char16_t date[64], clock[32];
    ASSERT_TRUE(field_format_date(idn, field_locale().long_date, date, 64));
    ASSERT_TRUE(field_format_time(h * 3600 + mi * 60 + s, clock, 32));
    EXPECT_EQ(field(u"{FIXDATE}"), date);
    EXPECT_EQ(field(u"{FT}"), clock);
    EXPECT_EQ(field(u"{AUTHOR}"), std::u16string(author.begin(), author.end()));
    EXPECT_EQ(field(u"{OBJNAME}"), u"f");
    EXPECT_EQ(field(u"{NS}"), u"#");
    jwm_print_close(print_job.object);
    print_job.object = nullptr;
    slot_release(&print_job.window.root.value);
    // A variable, an object the editor cannot show and the session: nothing.
    for (const char16_t *name : {u"v", u"ns"}) {
        print_named(name);
        for (const char16_t *f : {u"{FIXDATE}", u"{FIXTIME}", u"{AUTHOR}"}) EXPECT_EQ(field(f), u"") << (int)*name;
        jwm_print_close(print_job.object);
        print_job.object = nullptr;
        slot_release(&print_job.window.root.value);
    }
    print_job.mode = PRINT_MODE_SESSION;
    EXPECT_EQ(field(u"{FD}{FT}"), u"");
    EXPECT_EQ(field(u"{OB}"), u"Session Log");
    EXPECT_NE(field(u"{AU}"), u"") << "the session's author is the user";
}

TEST_F(PrintText, SeparatorsByObjectReadAtThePageStart) {
    ideharness_run({u"⎕FX 'f' '1'", u"⎕FX 'g' '2'", u"v←1 2 3", u"ns←⎕NS ''"});
    for (const char16_t *s : {u"Printing\\DoSepFn", u"Printing\\DoSepVar", u"Printing\\DoSepOther"})
        config_write_string(s, u"1");
    struct Case {
        const char16_t *name;
        bool read_only;
        int32_t kind;
    } cases[] = {{u"f", false, PRINT_BLOCK_SEP_FN}, {u"g", true, PRINT_BLOCK_SEP_OTHER},
                 {u"v", false, PRINT_BLOCK_SEP_VAR}, {u"ns", false, PRINT_BLOCK_SEP_OTHER}};
    for (const Case &c : cases) {
        print_named(c.name);
        if (c.read_only) editrec_set_int(print_window_record(), ER_READ_ONLY, 1);
        EXPECT_EQ(print_separator_kind(1), c.kind) << (int)*c.name;
        if (c.read_only) editrec_set_int(print_window_record(), ER_READ_ONLY, 0);
        jwm_print_close(print_job.object);
        print_job.object = nullptr;
        slot_release(&print_job.window.root.value);
    }
    print_named(u"f");
    config_write_string(u"Printing\\DoSepFn", u"0");
    EXPECT_EQ(print_separator_kind(0), PRINT_BLOCK_SEP_FN) << "kept from the page's start";
    EXPECT_EQ(print_separator_kind(1), 0);
    EXPECT_EQ(print_separator_kind(0), 0);
    int32_t id = print_job.object->window_id;
    print_job.object->window_id = 0;  // as if it could not be opened
    EXPECT_EQ(print_separator_kind(0), PRINT_BLOCK_SEP_OTHER);
    print_job.object->window_id = id;
}

}  // namespace
