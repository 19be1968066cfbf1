// The exchange-format table: its rows in order of preference, the interpreter's own transfer
// format with and without its architecture prefix at the byte level, and XML Spreadsheet data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "harness.h"
#include "host/clipboard.h"
#include "display/locale.h"
#include "interchange/xml.h"
#include "memory/pockutil.h"
#include "partners/exchange.h"
#include "testheap.h"

namespace {

class XFormats : public ::testing::Test {
protected:
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// The bytes of the value in slot written in a row's format.
std::vector<uint8_t> xformats_render(int row, Word *slot) {
    const ExchangeFormat *f = exchange_format(row);
    std::vector<uint8_t> out((size_t)f->size(slot));
    f->render(slot, out.data(), out.size());
    return out;
}

// The value a row builds from bytes, or the error number it raised.
uint32_t xformats_build(int row, const std::vector<uint8_t> &bytes, Held *into) {
    const ExchangeFormat *f = exchange_format(row);
    MeasureResult m{};
    f->measure(bytes.data(), bytes.size(), &m);
    if (!m.words) return 0;
    AplErr e = apl_catch([&] { f->build(bytes.data(), bytes.size(), &m, into->slot()); });
    return e.raised ? e.number : 0;
}

Word *xformats_value(const std::u16string &expr) {
    harness_run({u"XFV←" + expr});
    Word v = harness_value(u"XFV");
    ws_add_ref(v);
    return ws_ptr(v);
}

TEST_F(XFormats, RowsInOrderOfPreference) {
    const char16_t *names[] = {u"Quorva2011", u"Quorva", u"Xml Spreadsheet"};
    EXPECT_TRUE(exchange_formats_register());
    int rows = 0;
    for (; const ExchangeFormat *f = exchange_format(rows); rows++) {
        ASSERT_LT(rows, 5);
        if (rows >= 3) {
            // The predefined text formats: Unicode, then 8-bit.
            EXPECT_EQ(f->format_kind, 2);
            EXPECT_EQ(f->format_name, nullptr);
            EXPECT_EQ(f->format_id, rows == 3 ? CF_UNICODETEXT : CF_TEXT);
            EXPECT_EQ(exchange_format_row(f->format_id), rows);
            continue;
        }
        EXPECT_EQ(std::u16string(f->format_name), names[rows]);
        EXPECT_EQ(f->format_kind, 1);
        EXPECT_NE(f->format_id, 0u);
        // The same name registered twice gets the same identifier.
        uint32_t id = qw_register_clipboard_format(names[rows]);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(qw_register_clipboard_format(names[rows]), id);
        EXPECT_EQ(exchange_format_row(f->format_id), rows);
        EXPECT_EQ(f->size == nullptr, rows == 2);
        EXPECT_EQ(f->render == nullptr, rows == 2);
    }
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(exchange_format(-1), nullptr);
    EXPECT_EQ(exchange_format_row(0), -1);
}

TEST_F(XFormats, OwnFormatsWithAndWithoutPrefix) {
    for (const char16_t *expr : {u"1 2 3", u"2 3⍴⍳6", u"'ab' (1 2) 3.5", u"'x'", u"⍬", u"1J2 3"}) {
        Held v(xformats_value(expr));
        std::vector<uint8_t> prefixed = xformats_render(0, v.slot()), plain = xformats_render(1, v.slot());
        const uint8_t head[8] = {0, 0, 0, 0, 0, 0, 0, 0xA4};
        ASSERT_EQ(prefixed.size(), plain.size() + 8);
        EXPECT_EQ(memcmp(prefixed.data(), head, 8), 0);
        EXPECT_EQ(memcmp(prefixed.data() + 8, plain.data(), plain.size()), 0);
        // Both read back as the same value: written again, the same bytes.
        for (int row : {0, 1}) {
            Held back;
            ASSERT_EQ(xformats_build(row, row ? plain : prefixed, &back), 0u);
            EXPECT_EQ(xformats_render(1, back.slot()), plain) << row;
        }
    }
}

TEST_F(XFormats, DamagedOwnDataIsDomainError) {
    Held v(xformats_value(u"⍳5"));
    std::vector<uint8_t> prefixed = xformats_render(0, v.slot()), plain = xformats_render(1, v.slot());
    std::vector<uint8_t> bad_head = prefixed;
    bad_head[2] = 1;
    std::vector<uint8_t> cut(plain.begin(), plain.begin() + (long)plain.size() / 2);
    std::vector<uint8_t> junk(24, 0xEE);
    struct Case {
        int row;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, bad_head}, {1, cut}, {1, junk}, {0, std::vector<uint8_t>(prefixed.begin(), prefixed.begin() + 9)}};
    for (const Case &c : cases) {
        Held back;
        EXPECT_EQ(xformats_build(c.row, c.bytes, &back), (uint32_t)EN_DOMAIN);
    }
    // Nothing beyond the prefix: nothing to build.
    MeasureResult m{};
    exchange_format(0)->measure(prefixed.data(), 8, &m);
    EXPECT_EQ(m.words, 0u);
}

TEST_F(XFormats, XmlSpreadsheetReadsAsItsMatrix) {
    std::string doc =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
        "<Worksheet ss:Name=\"Sheet1\"><Table ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"2\">"
        "<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell><Cell><Data ss:Type=\"String\">ab</Data></Cell></Row>"
        "<Row><Cell><Data ss:Type=\"Number\">3</Data></Cell><Cell><Data ss:Type=\"Number\">4.5</Data></Cell></Row>"
        "</Table></Worksheet></Workbook>";
    Held want(xmlss_import(doc.c_str()));
    // Clipboard data need not end in a NUL; what follows a NUL is not read.
    std::vector<uint8_t> bytes(doc.begin(), doc.end()), with_tail = bytes;
    with_tail.push_back(0);
    with_tail.push_back('<');
    for (const std::vector<uint8_t> &b : {bytes, with_tail}) {
        Held got;
        ASSERT_EQ(xformats_build(2, b, &got), 0u);
        EXPECT_EQ(xformats_render(1, got.slot()), xformats_render(1, want.slot()));
    }
    Held bad;
    std::string junk = "<Workbook><Worksheet>";
    EXPECT_NE(xformats_build(2, std::vector<uint8_t>(junk.begin(), junk.end()), &bad), 0u);
}

// ---- Text ----

const int XFORMATS_UNICODE = 3, XFORMATS_ANSI = 4;

std::vector<uint8_t> xformats_bytes8(const std::string &t) { return std::vector<uint8_t>(t.begin(), t.end()); }

std::vector<uint8_t> xformats_bytes16(const std::u16string &t) {
    std::vector<uint8_t> b(t.size() * 2);
    memcpy(b.data(), t.data(), b.size());
    return b;
}

// The text a row writes for an expression's value, as characters (the NUL kept).
std::u16string xformats_text(int row, const std::u16string &expr) {
    Held v(xformats_value(expr));
    std::vector<uint8_t> b = xformats_render(row, v.slot());
    std::u16string t;
    if (row == XFORMATS_ANSI) {
        for (uint8_t c : b) t.push_back(c);
    } else {
        t.resize(b.size() / 2);
        memcpy(t.data(), b.data(), t.size() * 2);
    }
    return t;
}

TEST_F(XFormats, TextReadsCellsAsNumbersAndText) {
    std::string digits300(300, '7');
    struct Case {
        std::string text;
        const char16_t *want;
    } cases[] = {
        {"1\t2\r\n3\t4\r\n", u"2 2⍴1 2 3 4"},
        {"a\tb", u"1 2⍴(,'a')(,'b')"},
        {"12", u"12"},
        {"x", u",'x'"},
        {" 12", u"' 12'"},
        {digits300, u"300⍴'7'"},
        {"1\t2\t3\r\nab\r\n", u"2 3⍴1 2 3 'ab' '' ''"},
        {"1\t2\t3\r\n4\r\n", u"2 3⍴1 2 3 4 0 0"},
        {"a\nb", u"'a',(⎕UCS 10),'b'"},
        {"1\r\n2\r\n3", u"1 2 3"},
        {"1.5\r\n-2\r\n", u"1.5 ¯2"},
        {"2J3\tx", u"1 2⍴2J3 (,'x')"},
        {"", u"⊂''"},
        {"5\r\n", u"5"},
        {"1e400", u"⍎'1E400'"},
    };
    harness_run({u"⎕FR←1287"});
    Held big(xformats_value(u"1E400"));
    harness_run({u"⎕FR←645"});
    for (const Case &c : cases) {
        Held want(c.text == "1e400" ? (ws_add_ref(*big.slot()), ws_ptr(*big.slot())) : xformats_value(c.want));
        Held got;
        ASSERT_EQ(xformats_build(XFORMATS_ANSI, xformats_bytes8(c.text), &got), 0u) << c.text;
        EXPECT_EQ(xformats_render(1, got.slot()), xformats_render(1, want.slot())) << c.text;
    }
}

TEST_F(XFormats, UnicodeTextKeepsWideCharactersAndCombinesPairs) {
    Held want(xformats_value(u"1 2⍴(⎕UCS 9045 128512) 3"));
    Held got;
    std::u16string t = u"\u2355\U0001F600\t3\r\n";
    t.push_back(0);
    t += u"ignored";
    ASSERT_EQ(xformats_build(XFORMATS_UNICODE, xformats_bytes16(t), &got), 0u);
    EXPECT_EQ(xformats_render(1, got.slot()), xformats_render(1, want.slot()));
}

TEST_F(XFormats, TextWritesByClassAndSizesExactly) {
    struct Case {
        const char16_t *expr;
        std::u16string text;
    } cases[] = {
        {u"'abc'", u"abc\r\n"},
        {u"1.25", u"1.25\r\n"},
        {u"'ab' 'c'", u"ab\r\nc\r\n"},
        {u"1 2 3", u"1\r\n2\r\n3\r\n"},
        {u"2 2⍴1 ¯2 3 4", u"1\t-2\r\n3\t4\r\n"},
        {u"2 2⍴'a' 1 'bc' 2.5", u"a\t1\r\nbc\t2.5\r\n"},
        {u"2 3⍴'abcdef'", u"abc\r\ndef\r\n"},
        {u"0J1 2", u"0J1\r\n2\r\n"},
        {u"⍬", u""},
    };
    for (const Case &c : cases)
        for (int row : {XFORMATS_UNICODE, XFORMATS_ANSI}) {
            std::u16string want = c.text;
            want.push_back(0);
            EXPECT_EQ(xformats_text(row, c.expr), want) << (row == XFORMATS_ANSI ? "8-bit" : "16-bit");
        }
    // A 64-bit integer keeps all its digits.
    Held big(pk_int64_scalar(9007199254740993));
    std::vector<uint8_t> digits = xformats_render(XFORMATS_ANSI, big.slot());
    EXPECT_EQ(std::string(digits.begin(), digits.end()), std::string("9007199254740993\r\n") + '\0');
    // The writer's text reads back as the value.
    Held v(xformats_value(u"2 2⍴1 2 3 4"));
    std::vector<uint8_t> b = xformats_render(XFORMATS_ANSI, v.slot());
    Held back;
    ASSERT_EQ(xformats_build(XFORMATS_ANSI, b, &back), 0u);
    EXPECT_EQ(xformats_render(1, back.slot()), xformats_render(1, v.slot()));
}

TEST_F(XFormats, TextUnderACommaDecimalLocale) {
    LocaleSeparators comma{u'.', u',', u'/', u':'};
    locale_separators_set(&comma);
    EXPECT_EQ(xformats_text(XFORMATS_ANSI, u"1.5"), std::u16string(u"1,5\r\n") + u'\0');
    Held got, want(xformats_value(u"1.5 1234.5"));
    EXPECT_EQ(xformats_build(XFORMATS_ANSI, xformats_bytes8("1,5\r\n1.234,5"), &got), 0u);
    EXPECT_EQ(xformats_render(1, got.slot()), xformats_render(1, want.slot()));
    locale_separators_set(nullptr);
}

TEST_F(XFormats, TextCharactersBeyondTheRowAreDomainError) {
    for (auto [row, expr] : {std::pair{XFORMATS_ANSI, u"⎕UCS 256"}, std::pair{XFORMATS_UNICODE, u"⎕UCS 65536"},
                             std::pair{XFORMATS_ANSI, u"'a' (⎕UCS 300)"}}) {
        Held v(xformats_value(expr));
        const ExchangeFormat *f = exchange_format(row);
        AplErr e = apl_catch([&] { f->size(v.slot()); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    }
}

}  // namespace
