// JSON and XML colouring for the editor: the codes per character, the structure check of the
// JSON dfn, failures that stay silent, and the state a colouring run leaves as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "core/parseint.h"
#include "harness.h"
#include "interchange/colour.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/symtab.h"
#include "threads/thread_table.h"

namespace {

struct Colour : ::testing::Test {
    LocalRoot lines;
    void SetUp() override {
        harness_begin();
        roots_link(&lines);
    }
    void TearDown() override {
        colour_json_dfn = default_json;
        colour_xml_dfn = default_xml;
        slot_release(&lines.value);
        roots_unlink(&lines);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    // The lines as the editor keeps them: a nested vector of 32-bit character vectors.
    Word make_lines(const std::vector<std::u32string> &texts) {
        std::u16string expr = u"L←";
        for (const std::u32string &t : texts) {
            expr += u"(,⎕UCS";
            for (char32_t c : t) expr += u" " + to_u16(std::to_string((uint32_t)c));
            expr += t.empty() ? u" ⍬)" : u")";
        }
        if (texts.size() == 1) expr.insert(2, u"⊂");
        EXPECT_TRUE(harness_run({expr}).errors.empty());
        slot_release(&lines.value);
        lines.value = harness_symbol(u"L")[SYM_VALUE];
        ws_add_ref(lines.value);
        chars_convert_deep(&lines.value, ET_CHAR32, 0);
        return lines.value;
    }
    static std::u16string to_u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
    // A colouring's codes as a string; "none" for no result.
    static std::string codes(Word v) {
        if (!v) return "none";
        std::string s;
        const Word *p = ws_ptr(v);
        for (Word i = 0, n = ws_array_count(p); i < n; i++)
            s += (char)(ws_elem_type(p) == ET_INT8 ? pk_item_as_int(p, (int64_t)i, 0) : (int32_t)char_at(p, i));
        slot_release(&v);
        return s;
    }
    const char *default_json = colour_json_dfn;
    const char *default_xml = colour_xml_dfn;
};

TEST_F(Colour, JsonCodesPerCharacter) {
    struct Case {
        std::vector<std::u32string> lines;
        const char *codes;
    } cases[] = {
        {{U"{\"a\": 1}"}, "DEEEEDHD"},           // member name with its colon, blank, number, braces
        {{U"{", U"\"a\"", U":2}"}, "DEEEEHD"},    // lines are joined end to end
        {{U"[1,]"}, "KKKK"},                      // a trailing comma spoils the whole array
        {{U"1 2"}, "HDK"},                        // a second top-level value
        {{U"\"abc 12"}, "KKKKDKK"},               // an unterminated string
        {{U"[true,false,null,\"s\",-1.5e3]"}, "DGGGGDGGGGGDJJJJDFFFDHHHHHHD"},
        {{U"{\"k\" : \"a\\\"b\"}"}, "DEEEEEDFFFFFFD"},  // white space before the colon, an escape
        {{U"[[1,2],{\"x\":[]},{}]"}, "DDHDHDDDEEEEDDDDDDD"},
        {{U"é"}, "K"},
        {{U""}, ""},
    };
    for (const Case &c : cases) {
        Word v = json_colour(make_lines(c.lines));
        ASSERT_NE(v, 0) << c.codes;
        EXPECT_EQ(ws_elem_type(ws_ptr(v)), ET_INT8);
        EXPECT_EQ(codes(v), c.codes) << c.codes;
    }
}

TEST_F(Colour, XmlCodesPerCharacter) {
    struct Case {
        std::vector<std::u32string> lines;
        const char *codes;
    } cases[] = {
        // tag names N, b= M, a number with an exponent P, text S, the comment L
        {{U"<a b=\"1e5\">x</a><!--c-->"}, "MNQMMPPPPPMSMMNMLLLLLLLL"},
        // a string with an escaped quote O, a dotted name N, the empty-element end M
        {{U"<a c=\"q\\\"r\" d.e=1/>t"}, "MNQMMOOOOOOQNNNMNMMS"},
        {{U"<x", U">y</x>"}, "MNMSMMNM"},
        {{U"plain"}, "SSSSS"},
        {{U""}, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(codes(xml_colour(make_lines(c.lines))), c.codes) << c.codes;
}

// A dfn that fails leaves JSON uncoloured and XML all S; nothing reaches the session, and the
// error number, ⎕IO and the time slice are as they were.
TEST_F(Colour, FailuresAreSilent) {
    harness_run({u"⎕IO←1"});
    uint32_t en = err_number;
    uint64_t slice = thread_timeslice;
    thread_timeslice = 123;
    harness_capture_channel();
    colour_json_dfn = "{⎕IO←0 ⋄ 1÷0}";
    colour_xml_dfn = "{(⍳3)[9]}";
    EXPECT_EQ(codes(json_colour(make_lines({U"[1]"}))), "none");
    EXPECT_EQ(codes(xml_colour(make_lines({U"<a>"}))), "SSS");
    colour_json_dfn = "{⍵+";  // not even a function
    EXPECT_EQ(codes(json_colour(make_lines({U"1"}))), "none");
    colour_json_dfn = default_json;
    EXPECT_EQ(codes(json_colour(make_lines({U"[1]"}))), "DHD");
    EXPECT_EQ(harness_channel_text, U"");
    harness_release_channel();
    EXPECT_EQ(err_number, en);
    EXPECT_EQ(thread_timeslice, 123u);
    thread_timeslice = slice;
    EXPECT_EQ(harness_run({u"⎕IO"}).output, "1\n");
}

// The run itself: a result on success, none and non-zero on failure.
TEST_F(Colour, RunAnswers) {
    Word arg = ws_word(pk_int_scalar(4)), out = 7;
    EXPECT_EQ(colour_run("{⍵×⍵}", &out, &arg), 0);
    ASSERT_NE(out, 0);
    EXPECT_EQ(pk_item_as_int(ws_ptr(out), 0, -1), 16);
    slot_release(&out);
    EXPECT_NE(colour_run("{⍵÷0}", &out, &arg), 0);
    EXPECT_EQ(out, 0);
    slot_release(&arg);
}

}  // namespace
