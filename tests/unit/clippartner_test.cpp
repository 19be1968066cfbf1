// The clipboard partner against a qwin window playing another program: offers rendered on
// demand, the offered value released when another owner empties the clipboard, reading through
// the first exchange format present, errors kept inside, rendering everything, the messages
// of opening; and the window-less Timer made with no timer running.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gui/glue.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/clipboard.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "interchange/xml.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "partners/dde.h"
#include "partners/exchange.h"
#include "partners/na_services.h"
#include "partners/winless.h"
#include "testheap.h"

namespace {

const int CLIPT_QUORVA2011 = 0, CLIPT_QUORVA = 1, CLIPT_XLTABLE = 3, CLIPT_XMLSS = 4;

int64_t clipt_other_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_def_window_proc(h, msg, wp, lp);
}

class ClipPartner : public ::testing::Test {
protected:
    QwHwnd other = 0;
    void SetUp() override {
        harness_begin();
        err_main_started = 1;  // errors of direct calls reach the guards
        qwt_reset();
        dde_reset();
        ASSERT_TRUE(exchange_formats_register());
        QwClassInfo c{u"ClipOtherProgram", clipt_other_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        other = qw_create_window(0, u"ClipOtherProgram", u"", 0, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_NE(other, 0u);
    }
    void TearDown() override {
        slot_release(&root_slot(RT_CLIP_OFFER));
        slot_release(&root_slot(RT_NAME_AT_CURSOR));
        dde_reset();
        qwt_reset();
        err_main_started = 0;
        harness_end();
    }
    static Word value(const std::u16string &expr) {
        harness_run({u"CLIPTV←" + expr});
        return harness_value(u"CLIPTV");
    }
    static void offer(const std::u16string &expr) {
        slot_release(&root_slot(RT_CLIP_OFFER));
        root_slot(RT_CLIP_OFFER) = ws_counted(value(expr));
        clip_offer_value();
    }
    // What the other program reads in a format (empty when nothing).
    std::vector<uint8_t> other_reads(uint32_t format) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(qw_open_clipboard(other));
        if (QwGlobal h = qw_get_clipboard_data(format)) {
            const uint8_t *p = static_cast<const uint8_t *>(global_lock_pointer(h));
            out.assign(p, p + qw_global_size(h));
        }
        qw_close_clipboard();
        return out;
    }
    // The other program puts data in formats on an emptied clipboard.
    void other_puts(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &data) {
        ASSERT_TRUE(qw_open_clipboard(other));
        qw_empty_clipboard();
        for (const auto &d : data) {
            QwGlobal h = qw_global_alloc(GMEM_MOVEABLE, d.second.size());
            memcpy(qw_global_lock(h), d.second.data(), d.second.size());
            qw_global_unlock(h);
            qw_set_clipboard_data(d.first, h);
        }
        qw_close_clipboard();
    }
    // The bytes a row writes for the value of an expression.
    static std::vector<uint8_t> written(int row, const std::u16string &expr) {
        Held v(ws_ptr(ws_counted(value(expr))));
        const ExchangeFormat *f = exchange_format(row);
        std::vector<uint8_t> out((size_t)f->size(v.slot()));
        f->render(v.slot(), out.data(), out.size());
        return out;
    }
    static std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }
    // The value read formatted by ⍕ with its shape, "none" when nothing came back.
    static std::u16string shown(Word v) {
        if (!v) return u"none";
        util_define_variable(u"CLIPTR", v, 2);  // the variable takes the reference
        return described(u"CLIPTR");
    }
    // A variable's shape, ':' and its formatted rows joined by new lines.
    static std::u16string described(const std::u16string &name) {
        harness_run({u"CLIPTS←(⍕⍴" + name + u"),':',1↓∊(⎕UCS 10),¨↓⍕" + name});
        Word *s = ws_ptr(harness_value(u"CLIPTS"));
        std::u16string out;
        for (Word i = 0; i < ws_array_count(s); i++) out.push_back((char16_t)char_at(s, i));
        return out;
    }
    static uint32_t id(int row) { return exchange_format(row)->format_id; }
};

// An offer promises every row with a writer; a reader's request renders that row.
TEST_F(ClipPartner, OfferRendersOnDemand) {
    offer(u"2 3⍴⍳6");
    EXPECT_EQ(qw_get_clipboard_owner(), clip_comm_window());
    EXPECT_EQ(qw_count_clipboard_formats(), 6);  // not the XML Spreadsheet row
    EXPECT_FALSE(qw_is_clipboard_format_available(id(CLIPT_XMLSS)));
    std::vector<uint8_t> text = other_reads(CF_TEXT);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("1\t2\t3\r\n4\t5\t6\r\n", 14) + '\0');
    EXPECT_EQ(other_reads(id(CLIPT_QUORVA2011)), written(CLIPT_QUORVA2011, u"2 3⍴⍳6"));
    EXPECT_EQ(other_reads(id(CLIPT_XLTABLE)), written(CLIPT_XLTABLE, u"2 3⍴⍳6"));
    // Read back here: the first row, the transfer format, gives the value itself.
    EXPECT_EQ(shown(clip_read_value()), u"2 3:1 2 3\n4 5 6");
}

TEST_F(ClipPartner, OfferedValueLivesUntilAnotherOwnerEmpties) {
    offer(u"'first'");
    offer(u"'second'");
    std::vector<uint8_t> text = other_reads(CF_TEXT);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("second\r\n", 9));
    ASSERT_TRUE(ws_is_block(root_slot(RT_CLIP_OFFER)));
    // Our own emptying (a new offer) keeps the value; another program's releases it.
    Word held = root_slot(RT_CLIP_OFFER);
    clip_offer_value();
    EXPECT_EQ(root_slot(RT_CLIP_OFFER), held);
    ASSERT_TRUE(qw_open_clipboard(other));
    qw_empty_clipboard();
    qw_close_clipboard();
    EXPECT_EQ(root_slot(RT_CLIP_OFFER), 0u);
}

// After a clear the slot is empty: a later request answers no data, not a freed value.
TEST_F(ClipPartner, ClearDropsTheOffer) {
    offer(u"⍳3");
    sv_lifecycle_handler(EVT_DISCARD);
    EXPECT_EQ(root_slot(RT_CLIP_OFFER), 0u);
    EXPECT_TRUE(other_reads(CF_TEXT).empty());
    EXPECT_TRUE(other_reads(id(CLIPT_QUORVA)).empty());
}

TEST_F(ClipPartner, ReadsTheFirstFormatPresent) {
    // Unicode text and XlTable data: XlTable comes first in the table.
    other_puts({{CF_UNICODETEXT, {'9', 0, 0, 0}}, {id(CLIPT_XLTABLE), written(CLIPT_XLTABLE, u"1 2 3")}});
    EXPECT_EQ(shown(clip_read_value()), u"1 3:1 2 3");
    EXPECT_EQ(clip_has_exchange_format(), 1);
    // 8-bit text alone.
    other_puts({{CF_TEXT, bytes(std::string("1\t2\r\n3\t4\r\n", 10))}});
    EXPECT_EQ(shown(clip_read_value()), u"2 2:1 2\n3 4");
    // A 2×2 XML Spreadsheet table alone reads as the reader's matrix.
    std::string doc =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
        "<Worksheet ss:Name=\"S\"><Table ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"2\">"
        "<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell><Cell><Data ss:Type=\"Number\">2</Data></Cell></Row>"
        "<Row><Cell><Data ss:Type=\"Number\">3</Data></Cell><Cell><Data ss:Type=\"String\">x</Data></Cell></Row>"
        "</Table></Worksheet></Workbook>";
    other_puts({{id(CLIPT_XMLSS), bytes(doc)}});
    Word got = clip_read_value();
    ASSERT_NE(got, 0u);
    Held want(xmlss_import(doc.c_str()));
    Held have(ws_ptr(got));
    const ExchangeFormat *own = exchange_format(CLIPT_QUORVA);
    std::vector<uint8_t> a((size_t)own->size(want.slot())), b((size_t)own->size(have.slot()));
    own->render(want.slot(), a.data(), a.size());
    own->render(have.slot(), b.data(), b.size());
    EXPECT_EQ(a, b);
    // No known format, or nothing at all: none.
    other_puts({{qw_register_clipboard_format(u"ClipTestUnknown"), {1, 2, 3}}});
    EXPECT_EQ(clip_read_value(), 0u);
    EXPECT_EQ(clip_has_exchange_format(), 0);
    other_puts({});
    EXPECT_EQ(clip_read_value(), 0u);
    Word slot = 0;
    EXPECT_EQ(clip_read_guarded(&slot), 16u);
}

TEST_F(ClipPartner, OwnFormatTestAsksForTheUnprefixedRow) {
    other_puts({{id(CLIPT_QUORVA2011), written(CLIPT_QUORVA2011, u"1 2")}});
    EXPECT_FALSE(clip_has_own_format());
    other_puts({{id(CLIPT_QUORVA), written(CLIPT_QUORVA, u"1 2")}});
    EXPECT_TRUE(clip_has_own_format());
}

// Damaged data: no error escapes, the clipboard is closed, the caller's registers stay.
TEST_F(ClipPartner, ReadingErrorsStayInside) {
    LocalRoot mine;
    roots_link(&mine, ws_counted(value(u"⍳4")));
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    Rarg() = ws_counted(mine.value);
    Word depth = frame_list_depth();
    other_puts({{id(CLIPT_QUORVA), std::vector<uint8_t>(24, 0xEE)}});
    EXPECT_EQ(clip_read_value(), 0u);
    Word slot = 0;
    EXPECT_EQ(clip_read_guarded(&slot), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(qw_get_open_clipboard_window(), 0u);
    EXPECT_EQ(Rarg(), mine.value);
    EXPECT_EQ(frame_list_depth(), depth);
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    roots_unlink(&mine);
    slot_release(&mine.value);
    // A cut XlTable record the same.
    std::vector<uint8_t> cut = written(CLIPT_XLTABLE, u"1 2 3");
    cut.resize(cut.size() - 5);
    other_puts({{id(CLIPT_XLTABLE), cut}});
    EXPECT_EQ(clip_read_guarded(&slot), (uint32_t)EN_DOMAIN);
    EXPECT_TRUE(qw_open_clipboard(other));
    qw_close_clipboard();
}

TEST_F(ClipPartner, RenderAllFormatsFillsEveryWriter) {
    offer(u"1 2 3");
    QwHwnd own = clip_comm_window();
    ASSERT_NE(own, 0u);
    qw_send(own, WM_RENDERALLFORMATS, 0, 0);
    EXPECT_EQ(root_slot(RT_CLIP_OFFER) != 0, true);  // its own emptying keeps the value
    // Every promised row now holds data: the owner goes and the data stay.
    qw_destroy_window(own);
    for (int row : {0, 1, 2, 3, 5, 6}) EXPECT_FALSE(other_reads(id(row)).empty()) << row;
    EXPECT_EQ(other_reads(CF_TEXT), written(6, u"1 2 3"));
}

// Rows that fail are passed over: a namespace renders only as text, without a message.
TEST_F(ClipPartner, RenderAllFormatsKeepsWhatCouldBeRendered) {
    offer(u"⎕NS ''");
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(err_guarded([&] { qw_send(clip_comm_window(), WM_RENDERALLFORMATS, 0, 0); }), 0u);
    EXPECT_EQ(qw_last_box.count, boxes);
    qw_destroy_window(clip_comm_window());
    EXPECT_FALSE(other_reads(CF_TEXT).empty());
    EXPECT_FALSE(other_reads(CF_UNICODETEXT).empty());
    EXPECT_FALSE(qw_is_clipboard_format_available(id(CLIPT_QUORVA)));
}

// A namespace fails the transfer and sheet rows (DOMAIN ERROR, the first); with no memory for
// any rendering the text rows fail too (LIMIT ERROR). The first error is signalled after the
// message.
TEST_F(ClipPartner, RenderAllFormatsReportsWhenNothingRendered) {
    offer(u"⎕NS ''");
    uint64_t boxes = qw_last_box.count;
    uint64_t limit = clip_render_limit;
    clip_render_limit = 4;
    // A reader's request gets the error, and the clipboard closed.
    EXPECT_EQ(err_guarded([&] { other_reads(CF_TEXT); }), (uint32_t)EN_LIMIT);
    EXPECT_EQ(qw_get_open_clipboard_window(), 0u);
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE, 4);  // the rendering state ended with the error
    EXPECT_EQ(qw_set_clipboard_data(CF_TEXT, block), 0u);
    qw_global_free(block);
    qwt_answer(IDOK);
    uint32_t en = err_guarded([&] { qw_send(clip_comm_window(), WM_RENDERALLFORMATS, 0, 0); });
    clip_render_limit = limit;
    EXPECT_EQ(en, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"could not render the clipboard data in any format");
    EXPECT_EQ(qw_get_open_clipboard_window(), 0u);
}

TEST_F(ClipPartner, OpeningReportsAHeldClipboardWhenAsked) {
    ASSERT_TRUE(qwt_clipboard_hold(true));
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(clip_open_with_comm_window(0x100), 0);  // only the low byte asks
    EXPECT_EQ(qw_last_box.count, boxes);
    qwt_answer(IDOK);
    EXPECT_EQ(clip_open_with_comm_window(1), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Another task is holding the clipboard");
    EXPECT_EQ(qw_last_box.type & MB_ICONERROR, (uint32_t)MB_ICONERROR);
    // An offer then stops after its message; the value stays offered.
    qwt_answer(IDOK);
    offer(u"1");
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    EXPECT_NE(root_slot(RT_CLIP_OFFER), 0u);
    ASSERT_TRUE(qwt_clipboard_hold(false));
    // A window of this program holding it open the same; reading then answers none.
    ASSERT_TRUE(qw_open_clipboard(other));
    qwt_answer(IDOK);
    EXPECT_EQ(clip_open_with_comm_window(1), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 3);
    EXPECT_EQ(clip_read_value(), 0u);
    EXPECT_EQ(qw_get_open_clipboard_window(), other);
    qw_close_clipboard();
    EXPECT_EQ(clip_open_with_comm_window(0), 1);
    qw_close_clipboard();
}

// The native libraries' clipboard entries: put offers, available asks, get reads.
TEST_F(ClipPartner, ServicesTableReachesThePartner) {
    const ServicesClipboard *t = NaInterpreterServices.clipboard;
    auto put = reinterpret_cast<int32_t (*)(Word *)>(t->entry[0]);
    auto get = reinterpret_cast<int32_t (*)(Word *)>(t->entry[1]);
    auto available = reinterpret_cast<int32_t (*)()>(t->entry[2]);
    other_puts({});
    EXPECT_EQ(available(), 0);
    Word cell[3] = {};
    EXPECT_EQ(get(cell), 16);
    cell[0] = value(u"2 2⍴⍳4");
    EXPECT_EQ(put(cell), 0);
    EXPECT_EQ(root_slot(RT_CLIP_OFFER), cell[0]);
    EXPECT_EQ(available(), 1);
    Word back[3] = {};
    EXPECT_EQ(get(back), 0);
    EXPECT_EQ(shown(back[0]), u"2 2:1 2\n3 4");
}

// A Timer made with Interval 0 exists and runs no timer.
class ClipWindowless : public ::testing::Test {
protected:
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

TEST_F(ClipWindowless, TimerWithIntervalZeroRunsNoTimer) {
    gui_props_reset_defaults(GC_TIMER, GuiClassTable[GC_TIMER].kind);
    gui_staging.interval = 0;
    Word t = gui_create_object(1);
    ASSERT_NE(t, 0u);
    EXPECT_NE(gui_object_find(t), nullptr);
    EXPECT_FALSE(qw_kill_timer((QwHwnd)gui_object_hwnd(GUI_ROOT), t));
}

}  // namespace
