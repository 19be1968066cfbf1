// The exchange-format table: its rows in order of preference, the interpreter's own transfer
// format with and without its architecture prefix at the byte level, and XML Spreadsheet data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "harness.h"
#include "host/clipboard.h"
#include "interchange/xml.h"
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
        ASSERT_LT(rows, 3);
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
    EXPECT_EQ(rows, 3);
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

}  // namespace
