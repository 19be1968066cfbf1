// The exchange-format table: its rows in order of preference, the interpreter's own transfer
// format with and without its architecture prefix at the byte level, and XML Spreadsheet data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "err.h"
#include "harness.h"
#include "host/window/clipboard.h"
#include "display/locale.h"
#include "interchange/xml.h"
#include "memory/pockutil.h"
#include "partners/exchange.h"
#include "partners/sheetfmt.h"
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
    AplErr e = apl_catch([&] {
        f->measure(bytes.data(), bytes.size(), &m);
        if (m.words) f->build(bytes.data(), bytes.size(), &m, into->slot());
    });
    return e.raised ? e.number : 0;
}

Word *xformats_value(const std::u16string &expr) {
    harness_run({u"XFV←" + expr});
    Word v = harness_value(u"XFV");
    ws_add_ref(v);
    return ws_ptr(v);
}

TEST_F(XFormats, RowsInOrderOfPreference) {
    const char16_t *names[] = {u"Quorva2011", u"Quorva", u"Wk3", u"XlTable", u"Xml Spreadsheet"};
    EXPECT_TRUE(exchange_formats_register());
    int rows = 0;
    for (; const ExchangeFormat *f = exchange_format(rows); rows++) {
        ASSERT_LT(rows, 7);
        if (rows >= 5) {
            // The predefined text formats: Unicode, then 8-bit.
            EXPECT_EQ(f->format_kind, 2);
            EXPECT_EQ(f->format_name, nullptr);
            EXPECT_EQ(f->format_id, rows == 5 ? CF_UNICODETEXT : CF_TEXT);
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
        EXPECT_EQ(f->size == nullptr, rows == 4);
        EXPECT_EQ(f->render == nullptr, rows == 4);
    }
    EXPECT_EQ(rows, 7);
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

// The writer's architecture code sets the reader's options from d = code XOR 164: bits of d
// that choose no option (6, 4, 3 and 0) read as ours, and bytes 4-6 of the code are not read;
// bit 7 (the byte order) changes how the same stream reads.
TEST_F(XFormats, ArchitectureCodeChoosesTheReadersOptions) {
    Held v(xformats_value(u"1000×⍳5"));
    std::vector<uint8_t> prefixed = xformats_render(0, v.slot()), plain = xformats_render(1, v.slot());
    for (uint8_t code : {0xA4, 0xE4, 0xB5, 0xA5}) {
        std::vector<uint8_t> bytes = prefixed;
        bytes[4] = 0x12;
        bytes[6] = 0x56;
        bytes[7] = code;
        Held back;
        ASSERT_EQ(xformats_build(0, bytes, &back), 0u) << (int)code;
        EXPECT_EQ(xformats_render(1, back.slot()), plain) << (int)code;
    }
    std::vector<uint8_t> swapped = prefixed;
    swapped[7] = 0x24;
    Held other;
    if (xformats_build(0, swapped, &other) == 0) {
        EXPECT_NE(xformats_render(1, other.slot()), plain);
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
        ASSERT_EQ(xformats_build(4, b, &got), 0u);
        EXPECT_EQ(xformats_render(1, got.slot()), xformats_render(1, want.slot()));
    }
    Held bad;
    std::string junk = "<Workbook><Worksheet>";
    EXPECT_NE(xformats_build(4, std::vector<uint8_t>(junk.begin(), junk.end()), &bad), 0u);
}

// ---- Text ----

const int XFORMATS_UNICODE = 5, XFORMATS_ANSI = 6;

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

// ---- XlTable and Wk3 ----

const int XFORMATS_WK3 = 2, XFORMATS_XLTABLE = 3;

// Little-endian 16-bit numbers, then a record of a type with its byte count and body.
void xformats_put16(std::vector<uint8_t> *b, unsigned v) {
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
}

void xformats_record(std::vector<uint8_t> *b, unsigned type, const std::vector<uint8_t> &body) {
    xformats_put16(b, type);
    xformats_put16(b, (unsigned)body.size());
    b->insert(b->end(), body.begin(), body.end());
}

std::vector<uint8_t> xformats_u16s(std::initializer_list<unsigned> values) {
    std::vector<uint8_t> b;
    for (unsigned v : values) xformats_put16(&b, v);
    return b;
}

std::vector<uint8_t> xformats_doubles(std::initializer_list<double> values) {
    std::vector<uint8_t> b(values.size() * 8);
    memcpy(b.data(), values.begin(), b.size());
    return b;
}

// The error a row's size routine raises for an expression's value (0 for none).
uint32_t xformats_size_error(int row, const char16_t *expr) {
    Held v(xformats_value(expr));
    AplErr e = apl_catch([&] { exchange_format(row)->size(v.slot()); });
    return e.raised ? e.number : 0;
}

// The data read as the expected value: the same kind and shape, and the same items (through
// their text, so that a double 5 matches the literal 5).
void xformats_expect_reads(int row, const std::vector<uint8_t> &bytes, const char16_t *want) {
    Held got, w(xformats_value(want));
    ASSERT_EQ(xformats_build(row, bytes, &got), 0u);
    Word *g = ws_ptr(*got.slot()), *x = ws_ptr(*w.slot());
    ASSERT_EQ(ws_kind(g), ws_kind(x));
    ASSERT_EQ(ws_rank(g), ws_rank(x));
    for (int r = 0; r < ws_rank(g); r++) EXPECT_EQ(g[3 + r], x[3 + r]);
    EXPECT_EQ(xformats_render(XFORMATS_ANSI, got.slot()), xformats_render(XFORMATS_ANSI, w.slot()));
}

// Values written in a row read back as expected; other values are refused by the size routine.
struct XformatsReads {
    const char16_t *value, *reads;
};
struct XformatsRefused {
    const char16_t *value;
    uint32_t error;
};
void xformats_check_writes(int row, std::initializer_list<XformatsReads> reads,
                           std::initializer_list<XformatsRefused> refused) {
    for (const XformatsReads &c : reads) {
        Held w(xformats_value(c.value));
        xformats_expect_reads(row, xformats_render(row, w.slot()), c.reads);
    }
    for (const XformatsRefused &c : refused) EXPECT_EQ(xformats_size_error(row, c.value), c.error) << (int)(&c - refused.begin());
}

TEST_F(XFormats, XlTableReadsRecordsIntoAMatrix) {
    std::vector<uint8_t> floats, mixed, ints;
    xformats_record(&floats, 0x10, xformats_u16s({2, 2}));
    // A fifth value is beyond the table's cells: ignored.
    xformats_record(&floats, 1, xformats_doubles({1, 2, 3, 4.5, 99}));
    xformats_record(&mixed, 0x10, xformats_u16s({1, 3}));
    xformats_record(&mixed, 2, {1, 'a'});
    xformats_record(&mixed, 3, xformats_u16s({7}));
    xformats_record(&mixed, 5, xformats_u16s({1}));
    xformats_record(&ints, 0x10, xformats_u16s({1, 3}));
    xformats_record(&ints, 0x99, {1, 2, 3});  // records without cells are passed over
    xformats_record(&ints, 6, xformats_u16s({7, 65535}));
    xformats_record(&ints, 3, xformats_u16s({2}));
    xformats_expect_reads(XFORMATS_XLTABLE, floats, u"2 2⍴1 2 3 4.5");
    xformats_expect_reads(XFORMATS_XLTABLE, mixed, u"1 3⍴(,'a') 1 ''");
    xformats_expect_reads(XFORMATS_XLTABLE, ints, u"1 3⍴7 65535 2");
    for (const std::vector<uint8_t> *b : {&floats, &ints}) {
        Held simple;
        ASSERT_EQ(xformats_build(XFORMATS_XLTABLE, *b, &simple), 0u);
        EXPECT_EQ(ws_elem_type(ws_ptr(*simple.slot())), ET_DOUBLE);
    }
    // Cells of one error code share one 1-row matrix of its text.
    std::vector<uint8_t> errors;
    xformats_record(&errors, 0x10, xformats_u16s({1, 3}));
    xformats_record(&errors, 4, xformats_u16s({42, 7, 42}));
    xformats_expect_reads(XFORMATS_XLTABLE, errors, u"1 3⍴(1 4⍴'#N/A') (1 6⍴'#DIV/0') (1 4⍴'#N/A')");
    Held e;
    ASSERT_EQ(xformats_build(XFORMATS_XLTABLE, errors, &e), 0u);
    Word *items = ws_array_data(ws_ptr(*e.slot()));
    EXPECT_EQ(items[0], items[2]);
}

TEST_F(XFormats, XlTableRefusesBadData) {
    auto with_table = [](std::initializer_list<std::pair<unsigned, std::vector<uint8_t>>> records) {
        std::vector<uint8_t> b;
        xformats_record(&b, 0x10, xformats_u16s({1, 2}));
        for (const auto &r : records) xformats_record(&b, r.first, r.second);
        return b;
    };
    std::vector<uint8_t> no_table, short_table, past_end = with_table({{1, xformats_doubles({1})}});
    xformats_record(&no_table, 1, xformats_doubles({1}));
    xformats_record(&short_table, 0x10, xformats_u16s({1}));
    past_end[past_end.size() - 10] = 24;  // the count says three doubles; one is there
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t error;
    } cases[] = {
        {no_table, EN_NONCE},
        {with_table({{4, xformats_u16s({42, 99})}}), EN_NONCE},
        {with_table({{7, xformats_u16s({2})}}), EN_NONCE},
        {short_table, EN_DOMAIN},
        {past_end, EN_DOMAIN},
        {with_table({{2, {5, 'a'}}}), EN_DOMAIN},      // a string running past its record
        {with_table({{1, xformats_doubles({1})}}), EN_DOMAIN},  // the data end before the cells
        {with_table({{5, {}}}), EN_DOMAIN},            // a blank run without its count
        {{}, EN_NONCE},
    };
    for (const Case &c : cases) {
        Held got;
        EXPECT_EQ(xformats_build(XFORMATS_XLTABLE, c.bytes, &got), c.error);
    }
}

TEST_F(XFormats, XlTableWritesRecords) {
    Held v(xformats_value(u"1 2 3"));
    std::vector<uint8_t> want;
    xformats_record(&want, 0x10, xformats_u16s({1, 3}));
    xformats_record(&want, 1, xformats_doubles({1, 2, 3}));
    EXPECT_EQ(want.size(), 36u);
    EXPECT_EQ(xformats_render(XFORMATS_XLTABLE, v.slot()), want);
    // 10,000 numbers: records of 8191 and 1809 doubles.
    Held many(xformats_value(u"⍳10000"));
    std::vector<uint8_t> b = xformats_render(XFORMATS_XLTABLE, many.slot());
    ASSERT_EQ(b.size(), 8 + 4 + 8191 * 8 + 4 + 1809 * 8u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), xformats_u16s({1, 8191 * 8}));
    size_t second = 12 + 8191 * 8;
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + (long)second, b.begin() + (long)second + 4), xformats_u16s({1, 1809 * 8}));
    // Written values read back (characters as one-character strings, ⍬ as an empty string,
    // a complex item as its real part); and the values refused.
    xformats_check_writes(XFORMATS_XLTABLE,
                          {
                              {u"2 2⍴0.5 1.5 ¯2.5 1E300", u"2 2⍴0.5 1.5 ¯2.5 1E300"},
                              {u"'ab'", u"1 2⍴,¨'ab'"},
                              {u"2 2⍴'xy' 1.5 ⍬ 'z'", u"2 2⍴'xy' 1.5 '' (,'z')"},
                              {u"'a' 2.5J3", u"1 2⍴(,'a') 2.5"},
                              {u"7.5", u"1 1⍴7.5"},
                          },
                          {
                              {u"'a' (300⍴'x')", EN_LENGTH}, {u"'a' (1 2)", EN_LENGTH},
                              {u"2 2 2⍴1", EN_RANK},         {u"'a' (2 2⍴'ab')", EN_RANK},
                              {u"1 65536⍴0", EN_LIMIT},      {u"⎕UCS 300", EN_DOMAIN},
                              {u"'a' (⎕UCS 300)", EN_DOMAIN}, {u"'a' (⊂'bc')", EN_DOMAIN},
                              {u"1J2 3", EN_DOMAIN},         {u"⎕NS ''", EN_DOMAIN},
                          });
    // No value: an empty table, 12 bytes.
    Word none = 0;
    EXPECT_EQ(exchange_format(XFORMATS_XLTABLE)->size(&none), 12u);
}

// A worksheet's beginning of file with its used range (row, sheet, column each).
std::vector<uint8_t> xformats_wk3_begin(unsigned row0, unsigned sheet0, unsigned col0, unsigned row1,
                                        unsigned sheet1, unsigned col1) {
    std::vector<uint8_t> body = xformats_u16s({0x1000, 4, row0});
    body.push_back((uint8_t)sheet0);
    body.push_back((uint8_t)col0);
    xformats_put16(&body, row1);
    body.push_back((uint8_t)sheet1);
    body.push_back((uint8_t)col1);
    body.resize(26);
    std::vector<uint8_t> b;
    xformats_record(&b, 0, body);
    return b;
}

// A cell record: its address then the rest of its body.
void xformats_wk3_cell(std::vector<uint8_t> *b, unsigned type, unsigned row, unsigned sheet, unsigned col,
                       const std::vector<uint8_t> &rest) {
    std::vector<uint8_t> body = xformats_u16s({row});
    body.push_back((uint8_t)sheet);
    body.push_back((uint8_t)col);
    body.insert(body.end(), rest.begin(), rest.end());
    xformats_record(b, type, body);
}

std::vector<uint8_t> xformats_wk3_number(double x) {
    std::vector<uint8_t> e(10);
    wk3_extended_from_double(x, e.data());
    return e;
}

std::vector<uint8_t> xformats_wk3_label(const std::string &text) {
    // Built item by item: g++ 12 at -O2 -g sees an insert into a one-byte vector as a copy out
    // of bounds (-Warray-bounds).
    std::vector<uint8_t> b;
    b.reserve(text.size() + 2);
    b.push_back('\'');
    for (char c : text) b.push_back((uint8_t)c);
    b.push_back(0);
    return b;
}

TEST_F(XFormats, Wk3ReadsAWorksheet) {
    // Rows 0-1, columns 0-2 of one sheet, then of two sheets.
    for (unsigned sheets : {1u, 2u}) {
        std::vector<uint8_t> b = xformats_wk3_begin(0, 0, 0, 1, sheets - 1, 2);
        double x = 1.5;
        for (unsigned s = 0; s < sheets; s++)
            for (unsigned r = 0; r < 2; r++)
                for (unsigned c = 0; c < 3; c++, x++) xformats_wk3_cell(&b, 23, r, s, c, xformats_wk3_number(x));
        xformats_record(&b, 1, {});
        xformats_expect_reads(XFORMATS_WK3, b, sheets == 1 ? u"2 3⍴0.5+⍳6" : u"2 2 3⍴0.5+⍳12");
    }
    // Small numbers, labels, error and not-available cells, an unfilled cell; a range not
    // starting at 0; cells outside it ignored; a record longer than its buffer cut.
    std::vector<uint8_t> b = xformats_wk3_begin(3, 1, 2, 4, 1, 5);
    xformats_wk3_cell(&b, 24, 3, 1, 2, xformats_u16s({10}));
    xformats_wk3_cell(&b, 24, 3, 1, 3, xformats_u16s({37}));
    xformats_wk3_cell(&b, 22, 3, 1, 4, xformats_wk3_label("\x01" "A\x05\x10Xb\x01"));
    xformats_wk3_cell(&b, 20, 3, 1, 5, {});
    xformats_wk3_cell(&b, 21, 4, 1, 2, {});
    std::vector<uint8_t> inf(10, 0xFF);
    inf[9] = 0x7F;
    xformats_wk3_cell(&b, 23, 4, 1, 3, inf);
    xformats_wk3_cell(&b, 22, 4, 1, 4, xformats_wk3_label(std::string(600, 'q')));
    xformats_wk3_cell(&b, 23, 9, 1, 2, xformats_wk3_number(1));
    xformats_wk3_cell(&b, 24, 4, 0, 2, xformats_u16s({2}));
    xformats_record(&b, 99, {1, 2, 3});
    xformats_record(&b, 1, {});
    xformats_record(&b, 24, {});  // after the end of file: not read
    xformats_expect_reads(XFORMATS_WK3, b,
                          u"2 4⍴5 0.1 ('A',(⎕UCS 127 127),'b') '#ERR!' '#NA!' '#NA!' (522⍴'q') ⍬");
    Held got;
    ASSERT_EQ(xformats_build(XFORMATS_WK3, b, &got), 0u);
    Word *items = ws_array_data(ws_ptr(*got.slot()));
    EXPECT_EQ(items[4], items[5]);
    // Small numbers alone: a simple matrix.
    std::vector<uint8_t> small = xformats_wk3_begin(0, 0, 0, 0, 0, 1);
    xformats_wk3_cell(&small, 24, 0, 0, 0, xformats_u16s({10}));
    xformats_wk3_cell(&small, 24, 0, 0, 1, xformats_u16s({0xFFF7}));  // -9: -1 × 0.005
    xformats_expect_reads(XFORMATS_WK3, small, u"1 2⍴5 ¯0.005");
}

TEST_F(XFormats, Wk3RefusesBadData) {
    std::vector<uint8_t> wrong_type, short_begin = xformats_wk3_begin(0, 0, 0, 0, 0, 0), past_end, backwards;
    xformats_record(&wrong_type, 1, std::vector<uint8_t>(26));
    short_begin[2] = 20;
    past_end = xformats_wk3_begin(0, 0, 0, 0, 0, 0);
    xformats_wk3_cell(&past_end, 23, 0, 0, 0, xformats_wk3_number(1));
    past_end.pop_back();
    backwards = xformats_wk3_begin(2, 0, 0, 1, 0, 0);
    std::vector<uint8_t> cut = xformats_wk3_begin(0, 0, 0, 0, 0, 0);
    cut.resize(12);
    std::vector<uint8_t> partial = xformats_wk3_begin(0, 0, 0, 0, 0, 0);
    partial.push_back(1);
    std::vector<uint8_t> short_number = xformats_wk3_begin(0, 0, 0, 0, 0, 0);
    xformats_wk3_cell(&short_number, 23, 0, 0, 0, {1, 2});
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t error;
    } cases[] = {
        {wrong_type, EN_NONCE}, {short_begin, EN_NONCE}, {{}, EN_NONCE},          {cut, EN_DOMAIN},
        {past_end, EN_DOMAIN},  {backwards, EN_DOMAIN},  {short_number, EN_DOMAIN}, {partial, EN_DOMAIN},
    };
    for (const Case &c : cases) {
        Held got;
        EXPECT_EQ(xformats_build(XFORMATS_WK3, c.bytes, &got), c.error);
    }
}

TEST_F(XFormats, Wk3WritesRecords) {
    Held v(xformats_value(u"'ab'"));
    std::vector<uint8_t> want = xformats_wk3_begin(0, 0, 0, 0, 0, 1);
    want[4 + 16] = 1;
    want[4 + 17] = 2;
    xformats_wk3_cell(&want, 22, 0, 0, 0, xformats_wk3_label("a"));
    xformats_wk3_cell(&want, 22, 0, 0, 1, xformats_wk3_label("b"));
    xformats_record(&want, 1, {});
    EXPECT_EQ(want.size(), 56u);
    EXPECT_EQ(xformats_render(XFORMATS_WK3, v.slot()), want);
    xformats_check_writes(XFORMATS_WK3,
                          {
                              {u"2 2 3⍴0.5+⍳12", u"2 2 3⍴0.5+⍳12"},
                              {u"2 2⍴'ab' 1.5 (,'c') ⍬", u"2 2⍴'ab' 1.5 (,'c') ''"},
                              {u"2.5", u"1 1⍴2.5"},
                          },
                          {
                              {u"3 300⍴0", EN_LIMIT},       {u"256 1 1⍴0", EN_LIMIT},    {u"2 2 2 2⍴0", EN_RANK},
                              {u"'a' (600⍴'x')", EN_LENGTH}, {u"'a' (1 2)", EN_LENGTH},   {u"'a' (2 2⍴1)", EN_RANK},
                              {u"⎕UCS 300", EN_DOMAIN},      {u"'a' (⊂'bc')", EN_DOMAIN}, {u"⎕NS ''", EN_DOMAIN},
                          });
    Word none = 0;
    EXPECT_EQ(exchange_format(XFORMATS_WK3)->size(&none), 34u);
}

TEST_F(XFormats, Wk3ExtendedFloatsRoundTripEveryFiniteDouble) {
    uint8_t one[10];
    wk3_extended_from_double(1.0, one);
    const uint8_t want_one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(memcmp(one, want_one, 10), 0);
    std::vector<double> values = {0.0, -0.0, 1, -1.5, 0.1, 3.141592653589793, 1e300, -1e-310,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::max()};
    uint64_t bits = 0x9E3779B97F4A7C15;
    for (int i = 0; i < 20000; i++) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double x;
        memcpy(&x, &bits, 8);
        if (std::isfinite(x)) values.push_back(x);
    }
    for (double x : values) {
        uint8_t e[10];
        wk3_extended_from_double(x, e);
        double y = wk3_extended_to_double(e);
        EXPECT_EQ(memcmp(&x, &y, 8), 0) << x;
    }
    // An unnormalised mantissa (leading bit clear) and values beyond the double range.
    const uint8_t half_unnormal[10] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
    EXPECT_EQ(wk3_extended_to_double(half_unnormal), 0.5);
    const uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F - 0x10};
    EXPECT_FALSE(std::isfinite(wk3_extended_to_double(huge)));
}

}  // namespace
