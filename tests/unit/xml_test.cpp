// XML: the white-space pass and the row count on token buffers built here, the Name production
// at its range edges, character references the reader refuses, a deep document through both
// directions, and XML Spreadsheet import.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "interchange/xml.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/nsfns.h"
#include "testheap.h"

namespace {

struct Xml : CensusLines {};

// A token buffer: text as characters, markers as 0 and their code.
struct Tokens {
    std::vector<uint32_t> v;
    Tokens &t(const char32_t *s) {
        for (; *s; s++) v.push_back(*s);
        return *this;
    }
    Tokens &m(uint32_t code) {
        v.push_back(0);
        v.push_back(code);
        return *this;
    }
};

std::vector<uint32_t> space_pass(Tokens in, int mode, char32_t line_break = 13) {
    size_t n = xml_space_pass(in.v.data(), mode, line_break);
    in.v.resize(n);
    return in.v;
}

TEST_F(Xml, SpacePassByMode) {
    // An element a holding "\t two   words \n" in the mode its start tag announces.
    auto element = [](uint32_t mode_marker) {
        return Tokens().m(XM_START).t(U"a").m(mode_marker).m(XM_START_END).t(U"\t two   words \n").m(XM_ELEMENT_END).m(XM_END);
    };
    struct Case {
        uint32_t marker;
        const char32_t *kept;
    } cases[] = {
        {XM_STRIP, U"two words"},
        {XM_TRIM, U"two   words"},
        {XM_PRESERVE, U"\t two   words \r"},
    };
    for (const Case &c : cases) {
        Tokens want;
        want.m(XM_START).t(U"a").m(XM_START_END).t(c.kept).m(XM_ELEMENT_END).m(XM_END);
        EXPECT_EQ(space_pass(element(c.marker), XS_STRIP), want.v) << c.marker;
    }
}

TEST_F(Xml, TrimCutsTrailingSpaceOnlyBeforeTags) {
    // Trim: the space before the child's start tag and before the end tag goes; the text after
    // a comment keeps its trailing space until the next tag cuts it.
    Tokens in;
    in.m(XM_START).t(U"a").m(XM_TRIM).m(XM_START_END).t(U" x  ").m(XM_START).t(U"b").m(XM_START_END)
        .m(XM_ELEMENT_END).t(U" y ").m(XM_ELEMENT_END).m(XM_END);
    Tokens want;
    want.m(XM_START).t(U"a").m(XM_START_END).t(U"x").m(XM_START).t(U"b").m(XM_START_END)
        .m(XM_ELEMENT_END).t(U"y").m(XM_ELEMENT_END).m(XM_END);
    EXPECT_EQ(space_pass(in, XS_STRIP), want.v);
    // Names, values and markup text are never folded, only their line ends unified.
    Tokens markup;
    markup.m(XM_COMMENT).t(U"  c \n d ").m(XM_COMMENT_END).m(XM_START).t(U"e").m(XM_ATTRIBUTE).t(U"n")
        .m(XM_ATTRIBUTE).t(U" v  w ").m(XM_START_END).m(XM_ELEMENT_END).m(XM_END);
    Tokens kept;
    kept.m(XM_COMMENT).t(U"  c \r d ").m(XM_COMMENT_END).m(XM_START).t(U"e").m(XM_ATTRIBUTE).t(U"n")
        .m(XM_ATTRIBUTE).t(U" v  w ").m(XM_START_END).m(XM_ELEMENT_END).m(XM_END);
    EXPECT_EQ(space_pass(markup, XS_STRIP), kept.v);
}

TEST_F(Xml, LineEndsUnify) {
    // Line feed, carriage return, the pair, and the line-break character before a line feed.
    struct Case {
        char32_t line_break;
        const char32_t *in, *out;
    } cases[] = {
        {13, U"a\r\nb\rc\nd\n\re", U"a\rb\rc\rd\r\re"},
        {0x2028, U"a\r\nb\u2028\nc\nd\re", U"a\u2028b\u2028c\u2028d\u2028e"},
    };
    for (const Case &c : cases) {
        Tokens in, want;
        in.m(XM_START).t(U"p").m(XM_PRESERVE).m(XM_START_END).t(c.in).m(XM_ELEMENT_END).m(XM_END);
        want.m(XM_START).t(U"p").m(XM_START_END).t(c.out).m(XM_ELEMENT_END).m(XM_END);
        EXPECT_EQ(space_pass(in, XS_PRESERVE, c.line_break), want.v) << (uint32_t)c.line_break;
    }
}

TEST_F(Xml, RowCount) {
    struct Case {
        Tokens tokens;
        size_t rows;
    } cases[] = {
        // An element's only text joins its row.
        {Tokens().m(XM_START).t(U"a").m(XM_START_END).t(U"t").m(XM_ELEMENT_END).m(XM_END), 1},
        // Text, a child and more text: four rows.
        {Tokens().m(XM_START).t(U"a").m(XM_START_END).t(U"t").m(XM_START).t(U"b").m(XM_START_END)
             .m(XM_ELEMENT_END).t(U"u").m(XM_ELEMENT_END).m(XM_END), 4},
        // Text before a comment is a row of its own; attributes make none.
        {Tokens().m(XM_START).t(U"a").m(XM_ATTRIBUTE).t(U"n").m(XM_ATTRIBUTE).t(U"v").m(XM_START_END)
             .t(U"t").m(XM_COMMENT).t(U"c").m(XM_COMMENT_END).m(XM_ELEMENT_END).m(XM_END), 3},
        {Tokens().m(XM_PI).t(U"x").m(XM_PI_END).m(XM_DECL).t(U"D").m(XM_DECL_END).m(XM_START).t(U"a")
             .m(XM_START_END).m(XM_ELEMENT_END).m(XM_END), 3},
        {Tokens().m(XM_END), 0},
    };
    for (Case &c : cases) EXPECT_EQ(xml_row_count(c.tokens.v.data()), c.rows);
}

TEST_F(Xml, NameProductionAtRangeEdges) {
    struct Case {
        char32_t c;
        bool start, name;
    } cases[] = {
        {':', 1, 1}, {'A', 1, 1}, {'Z', 1, 1}, {'_', 1, 1}, {'a', 1, 1}, {'z', 1, 1},
        {'-', 0, 1}, {'.', 0, 1}, {'0', 0, 1}, {'9', 0, 1}, {'/', 0, 0}, {'@', 0, 0},
        {'[', 0, 0}, {'`', 0, 0}, {'{', 0, 0}, {0xB7, 0, 1}, {0xBF, 0, 0}, {0xC0, 1, 1},
        {0xD6, 1, 1}, {0xD7, 0, 0}, {0xD8, 1, 1}, {0xF6, 1, 1}, {0xF7, 0, 0}, {0xF8, 1, 1},
        {0x2FF, 1, 1}, {0x300, 0, 1}, {0x36F, 0, 1}, {0x370, 1, 1}, {0x37D, 1, 1},
        {0x37E, 0, 0}, {0x37F, 1, 1}, {0x1FFF, 1, 1}, {0x2000, 0, 0}, {0x200B, 0, 0},
        {0x200C, 1, 1}, {0x200D, 1, 1}, {0x200E, 0, 0}, {0x203E, 0, 0}, {0x203F, 0, 1},
        {0x2040, 0, 1}, {0x2041, 0, 0}, {0x206F, 0, 0}, {0x2070, 1, 1}, {0x218F, 1, 1},
        {0x2190, 0, 0}, {0x2BFF, 0, 0}, {0x2C00, 1, 1}, {0x2FEF, 1, 1}, {0x2FF0, 0, 0},
        {0x3000, 0, 0}, {0x3001, 1, 1}, {0xD7FF, 1, 1}, {0xD800, 0, 0}, {0xF8FF, 0, 0},
        {0xF900, 1, 1}, {0xFDCF, 1, 1}, {0xFDD0, 0, 0}, {0xFDEF, 0, 0}, {0xFDF0, 1, 1},
        {0xFFFD, 1, 1}, {0xFFFE, 0, 0}, {0xFFFF, 0, 0}, {0x10000, 1, 1}, {0xEFFFF, 1, 1},
        {0xF0000, 0, 0}, {0x10FFFF, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(xml_name_start_char(c.c), c.start) << std::hex << (uint32_t)c.c;
        EXPECT_EQ(xml_name_char(c.c), c.name) << std::hex << (uint32_t)c.c;
    }
}

TEST_F(Xml, CharacterReferencesRefused) {
    struct Case {
        const char16_t *reference;
        int32_t detail;  // 0: accepted
    } cases[] = {
        {u"&#65;", 0}, {u"&#x41;", 0}, {u"&#x10FFFF;", 0}, {u"&#9;", 0},
        {u"&#xD800;", XD_CHARREF_CHAR}, {u"&#xDFFF;", XD_CHARREF_CHAR}, {u"&#xFFFE;", XD_CHARREF_CHAR},
        {u"&#xFFFF;", XD_CHARREF_CHAR}, {u"&#x110000;", XD_CHARREF_CHAR},
        {u"&#xFFFFFFFF;", XD_CHARREF_CHAR}, {u"&#0;", XD_CHARREF_CHAR}, {u"&#27;", XD_CHARREF_CHAR},
        {u"&#x100000000;", XD_CHARREF}, {u"&#4294967296;", XD_CHARREF},
        {u"&#99999999999999999999999;", XD_CHARREF}, {u"&#;", XD_CHARREF}, {u"&#x;", XD_CHARREF},
        {u"&#X41;", XD_CHARREF_END}, {u"&#1a;", XD_CHARREF_END}, {u"&#65", XD_CHARREF_END},
    };
    for (const Case &c : cases) {
        std::u16string line = u"⎕XML'<a>" + std::u16string(c.reference) + u"</a>'";
        HarnessError e = harness_error(line);
        if (!c.detail) {
            EXPECT_EQ(e.number, 0u) << std::string(line.begin(), line.end());
            continue;
        }
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        EXPECT_EQ(e.detail, c.detail);
    }
}

// Runs ⎕XML on the value in Rarg; the result is left in Rslt.
void run_xml() {
    Larg() = 0;
    quad_xml();
}

TEST_F(Xml, DeepDocumentBothWays) {
    const Word depth = 100000;
    std::string text;
    for (Word i = 0; i < depth; i++) text += "<a>";
    text += "x";
    for (Word i = 0; i < depth; i++) text += "</a>";
    Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)text.size());
    memcpy(ws_array_data(v), text.data(), text.size());
    Rarg() = ws_word(v);
    AplErr e = apl_catch(run_xml);
    ASSERT_FALSE(e.raised) << e.number << " " << e.detail;
    Word *m = ws_ptr(Rslt());
    ASSERT_EQ(ws_rank(m), 2);
    EXPECT_EQ(m[3], depth);
    EXPECT_EQ(m[4], 5);
    Word *last = ws_array_data(m) + (depth - 1) * 5;
    EXPECT_EQ(pk_item_as_int(ws_ptr(last[0]), 0, -1), depth - 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(last[4]), 0, -1), XT_ELEMENT + XT_TEXT);
    slot_release(&Rarg());
    Rarg() = reg_take(REG_RSLT);
    // Back again, with white space preserved so that no indentation is written.
    Larg() = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    ws_array_data(ws_ptr(Larg()))[0] = ws_word(pk_vector_from_str8("whitespace"));
    ws_array_data(ws_ptr(Larg()))[1] = ws_word(pk_vector_from_str8("preserve"));
    e = apl_catch(quad_xml);
    ASSERT_FALSE(e.raised) << e.number << " " << e.detail;
    Word *out = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(out), (Word)text.size());
    EXPECT_EQ(memcmp(ws_array_data(out), text.data(), text.size()), 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// ---- XML Spreadsheet ----

std::string workbook(const std::string &rows, const std::string &table =
                         "ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"2\"") {
    return "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
           "<Worksheet ss:Name=\"Sheet1\"><Table " + table + ">" + rows +
           "</Table></Worksheet></Workbook>";
}
std::string xml_cell(const std::string &type, const std::string &data, const std::string &index = "") {
    std::string at = index.empty() ? "" : " ss:Index=\"" + index + "\"";
    return "<Cell" + at + "><Data ss:Type=\"" + type + "\">" + data + "</Data></Cell>";
}

struct Sheet {
    Held value;
    AplErr error;
    explicit Sheet(const std::string &doc) {
        error = apl_catch([&] { value.root.value = ws_word(xmlss_import(doc.c_str())); });
    }
    Word item(Word i) { return ws_array_data(value.array())[i]; }
    bool is_null(Word i) { return item(i) == ns_null_object(); }
};

TEST_F(Xml, SpreadsheetNumbersGiveSimpleFloats) {
    Sheet s(workbook("<Row>" + xml_cell("Number", "1") + xml_cell("Number", "2") + "</Row><Row>" +
                     xml_cell("Number", "3") + xml_cell("Number", "-1.5E+2") + "</Row>"));
    ASSERT_FALSE(s.error.raised) << s.error.number;
    Word *m = s.value.array();
    ASSERT_EQ(ws_kind(m), BK_SIMPLE);
    EXPECT_EQ(ws_elem_type(m), ET_DOUBLE);
    ASSERT_EQ(ws_rank(m), 2);
    EXPECT_EQ(m[3], 2);
    EXPECT_EQ(m[4], 2);
    const double want[] = {1, 2, 3, -150};
    for (int i = 0; i < 4; i++) EXPECT_EQ(pk_item_as_double(m, i, -1), want[i]);
}

TEST_F(Xml, SpreadsheetPlacesCells) {
    {
        // One string cell: the other three are ⎕NULL and the matrix stays nested.
        Sheet s(workbook("<Row>" + xml_cell("String", "a b") + "</Row>"));
        ASSERT_FALSE(s.error.raised);
        ASSERT_EQ(ws_kind(s.value.array()), BK_NESTED);
        EXPECT_EQ(ws_array_count(ws_ptr(s.item(0))), 3);
        for (Word i : {1, 2, 3}) EXPECT_TRUE(s.is_null(i)) << i;
    }
    {
        // Cell ss:Index 3 after column 1 leaves column 2 unset.
        Sheet s(workbook("<Row>" + xml_cell("Number", "1") + xml_cell("Number", "3", "3") + "</Row>",
                         "ss:ExpandedColumnCount=\"3\" ss:ExpandedRowCount=\"1\""));
        ASSERT_FALSE(s.error.raised);
        EXPECT_EQ(pk_item_as_double(ws_ptr(s.item(0)), 0, -1), 1);
        EXPECT_TRUE(s.is_null(1));
        EXPECT_EQ(pk_item_as_double(ws_ptr(s.item(2)), 0, -1), 3);
    }
    {
        // Row ss:Index 5 moves to row 5.
        Sheet s(workbook("<Row ss:Index=\"5\">" + xml_cell("Number", "7") + "</Row>",
                         "ss:ExpandedColumnCount=\"1\" ss:ExpandedRowCount=\"5\""));
        ASSERT_FALSE(s.error.raised);
        for (Word i : {0, 1, 2, 3}) EXPECT_TRUE(s.is_null(i)) << i;
        EXPECT_EQ(pk_item_as_double(ws_ptr(s.item(4)), 0, -1), 7);
    }
}

TEST_F(Xml, SpreadsheetKinds) {
    Sheet s(workbook("<Row>" + xml_cell("DateTime", "2016-05-12T13:45:30.000") + xml_cell("Boolean", "1") +
                         "</Row><Row>" + xml_cell("Boolean", "true") + xml_cell("Other", "x") + "</Row>"));
    ASSERT_FALSE(s.error.raised) << s.error.number;
    Word *date = ws_ptr(s.item(0));
    ASSERT_EQ(ws_array_count(date), 7);
    EXPECT_EQ(ws_elem_type(date), ET_DOUBLE);
    const double want[] = {2016, 5, 12, 13, 45, 30, 0};
    for (int i = 0; i < 7; i++) EXPECT_EQ(pk_item_as_double(date, i, -1), want[i]);
    EXPECT_EQ(pk_item_as_int(ws_ptr(s.item(1)), 0, -1), 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(s.item(2)), 0, -1), 0);
    EXPECT_TRUE(s.is_null(3));
}

TEST_F(Xml, SpreadsheetWithoutTableIsEmpty) {
    Sheet s("<Workbook><Worksheet/></Workbook>");
    ASSERT_FALSE(s.error.raised);
    Word *m = s.value.array();
    ASSERT_EQ(ws_rank(m), 2);
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[4], 0);
}

TEST_F(Xml, SpreadsheetRefusals) {
    const std::string two = "<Workbook><Worksheet><Table ss:ExpandedColumnCount=\"1\" ss:ExpandedRowCount=\"1\"/>"
                            "</Worksheet><Worksheet/></Workbook>";
    const std::string documents[] = {
        two,
        workbook("", "ss:ExpandedColumnCount=\"2\""),                        // a count missing
        workbook("", "ss:ExpandedColumnCount=\"\" ss:ExpandedRowCount=\"1\""),  // an empty count
        workbook("<Row><Cell><Data>1</Data></Cell></Row>"),                   // Data without ss:Type
        workbook("<Row>" + xml_cell("Number", "1", "3") + "</Row>"),              // outside the table
        workbook("<Row ss:Index=\"3\">" + xml_cell("Number", "1") + "</Row>"),
        workbook("<Row>" + xml_cell("Number", "one") + "</Row>"),                 // not a number
        workbook("<Row>" + xml_cell("String", "\xC0\x80") + "</Row>"),            // an overlong form
        workbook("<Row>" + xml_cell("String", "\xFF") + "</Row>"),
        workbook("<Row>" + xml_cell("String", "\xE2\x82") + "</Row>"),            // cut short
    };
    for (const std::string &doc : documents) {
        Sheet s(doc);
        EXPECT_EQ(s.error.number, (uint32_t)EN_DOMAIN) << doc;
        EXPECT_EQ(s.error.detail, 0) << doc;
    }
    // ⎕XML's own errors come through.
    Sheet s("<Workbook>");
    EXPECT_EQ(s.error.detail, XD_TAG_IMBALANCE);
    // Six-byte UTF-8 of the first definition is read, and refused by the character check.
    Sheet wide(workbook("<Row>" + xml_cell("String", "\xFC\x84\x80\x80\x80\x80") + "</Row>"));
    EXPECT_EQ(wide.error.detail, XD_CHARACTER);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

}  // namespace
