// The setter's family rules through gui_set_property: colours, fonts and pictures; texts, items
// and ranges; graphics, files and printers; class-specific and object-model properties. One
// table of cases per family; every failing case leaves the workspace sound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "err.h"
#include "gui/props/colours.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "statuscapture.h"
#include "sysfns/errtext.h"
#include "testheap.h"

namespace {

struct GuiRules : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        slot_release(&gui_property_value());
        guitest_end();
    }
};

Word *guirules_c(const char *s) { return pk_vector_from_str8(s); }
Word *guirules_i(std::vector<int64_t> v) { return testheap_int_array(ET_INT32, v); }
Word *guirules_s(int32_t v) { return testheap_int_scalar(v); }
Word *guirules_d(std::vector<double> v) {
    Word *a = ws_alloc_array(ET_DOUBLE, 1, v.size());
    for (size_t i = 0; i < v.size(); i++) reinterpret_cast<double *>(ws_array_data(a))[i] = v[i];
    return a;
}
Word *guirules_n(std::initializer_list<std::function<Word *()>> items) {
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, items.size())));
    Word i = 0;
    for (const auto &make : items) {
        Word *item = make();
        ws_array_data(ws_ptr(hold.value))[i++] = ws_word(item);
    }
    roots_unlink(&hold);
    return ws_ptr(hold.value);
}
Word *guirules_chars(const std::string &s, std::vector<Word> shape = {}) {
    std::vector<int64_t> codes(s.begin(), s.end());
    return testheap_int_array(ET_CHAR8, codes, shape);
}

// A rows × cols matrix of the colour (1 2 3).
Word *guirules_rgb_matrix(Word rows, Word cols) {
    LocalRoot m;
    roots_link(&m, ws_word(ws_alloc_array(ET_POINTER, 2, rows * cols)));
    ws_ptr(m.value)[3] = rows;
    ws_ptr(m.value)[4] = cols;
    for (Word i = 0; i < rows * cols; i++) ws_array_data(ws_ptr(m.value))[i] = ws_word(guirules_i({1, 2, 3}));
    roots_unlink(&m);
    return ws_ptr(m.value);
}

// A case: the class, the property, the value; the error expected (0: none) with its detail, and
// what the staging record holds after a success. A case marked same_batch keeps the batch of
// the case before it.
struct GuirulesCase {
    const char *what;
    int cls;
    int property;
    std::function<Word *()> value;
    uint32_t error;
    std::function<bool()> staged = nullptr;
    int32_t detail = 0;
    bool same_batch = false;
};

Word guirules_slot(int slot) { return ws_is_block(*gui_staged_values()) ? *gui_stage_slot(slot) : 0; }

void guirules_run(const std::vector<GuirulesCase> &cases, Word index = 0) {
    for (const GuirulesCase &c : cases) {
        if (!c.same_batch) gui_props_reset_defaults(c.cls, GuiClassTable[c.cls].kind, GUI_ROOT);
        slot_release(&gui_property_value());
        gui_property_value() = ws_word(c.value());
        AplErr e = apl_catch([&] { gui_set_property(c.property, index); });
        EXPECT_EQ(e.number, c.error) << c.what;
        if (c.detail) {
            EXPECT_EQ(e.detail, c.detail) << c.what;
        }
        if (!e.raised && c.staged) {
            EXPECT_TRUE(c.staged()) << c.what;
        }
        if (e.raised) {
            slot_release(&gui_property_value());
            EXPECT_EQ(ws_check_guarded(), 0) << c.what;
        }
    }
}

std::u16string guirules_message() { return std::u16string(dmx_last_message()); }

const int GUIRULES_IMAGE = 28, GUIRULES_TREEVIEW = 50, GUIRULES_UPDOWN = 52, GUIRULES_CALENDAR = 77,
          GUIRULES_DTP = 78, GUIRULES_TEXT = 21, GUIRULES_HTML = 90;

// ---- Colours, fonts, pictures ----

TEST_F(GuiRules, ColoursFontsPictures) {
    Word bm = guitest_bitmap(u"bm1");
    Word space = gui_object_block(bm)[GOB_SPACE];
    auto is_bm = [space](Word w) { return w == space; };
    std::vector<GuirulesCase> cases = {
        {"BCol empty: the default", GC_BUTTON, 166, [] { return guirules_i({}); }, 0, [] { return gui_staging.bcol == 0; }},
        {"BCol ¯16: system colour 15", GC_BUTTON, 166, [] { return guirules_s(-16); }, 0,
         [] { return (int8_t)(gui_staging.bcol & 0xFF) == -16; }},
        {"FCol RGB", GC_BUTTON, 165, [] { return guirules_i({255, 0, 0}); }, 0,
         [] { return gui_staging.fcol == (1u | 255u << 8); }},
        {"FCol two items", GC_BUTTON, 165, [] { return guirules_i({1, 2}); }, EN_LENGTH},
        {"CustomColors 1×17", GC_FORM, 25,
         [] { return guirules_rgb_matrix(1, 17); },
         EN_LENGTH},
        {"CustomColors 2×3", GC_FORM, 25,
         [] { return guirules_rgb_matrix(2, 3); },
         EN_RANK},
        {"DefaultColors simple matrix", GC_FORM, 24, [] { return testheap_int_array(ET_INT32, {1, 2, 3, 4}, {2, 2}); },
         EN_DOMAIN},
        {"Rotate ○0.5", 16, 162, [] { return guirules_d({M_PI / 2}); }, 0, [] { return gui_staging.rotate == 900; }},
        {"Cursor object then 0", GC_FORM, 173, [] { return guirules_c("bm1"); }, 0,
         [&] { return is_bm(guirules_slot(GS_CURSOR)); }},
        {"Cursor 0 clears", GC_FORM, 173, [] { return guirules_s(0); }, 0, [] { return guirules_slot(GS_CURSOR) == 0; },
         0, true},
        {"Cursor 1 2", GC_FORM, 173, [] { return guirules_i({1, 2}); }, EN_LENGTH},
        {"BtnPix 'bm1'", GC_BUTTON, 170, [] { return guirules_c("bm1"); }, 0,
         [&] {
             Word v = guirules_slot(14);
             if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) != 3) return false;
             for (int i = 0; i < 3; i++)
                 if (!is_bm(ws_array_data(ws_ptr(v))[i])) return false;
             return true;
         }},
        {"BtnPix four items", GC_BUTTON, 170,
         [] {
             return guirules_n({[] { return guirules_c("bm1"); }, [] { return guirules_c("bm1"); },
                                [] { return guirules_c("bm1"); }, [] { return guirules_c("bm1"); }});
         },
         EN_LENGTH},
        {"BtnPix no such object", GC_BUTTON, 170, [] { return guirules_c("nosuch"); }, EN_DOMAIN},
        {"SelectionColorAlpha 128", GC_GRID, 275, [] { return guirules_s(128); }, 0,
         [] { return guirules_slot(82) != 0; }},
        {"SelectionColorAlpha 256", GC_GRID, 275, [] { return guirules_s(256); }, EN_DOMAIN},
        {"SelectionColorAlpha three items", GC_GRID, 275, [] { return guirules_i({1, 2, 3}); }, EN_LENGTH},
        {"Picture mode 4", GC_FORM, 168,
         [] { return guirules_n({[] { return guirules_c("bm1"); }, [] { return guirules_s(4); }}); }, EN_DOMAIN},
        {"Picture (bm1 1)", GC_FORM, 168,
         [] { return guirules_n({[] { return guirules_c("bm1"); }, [] { return guirules_s(1); }}); }, 0,
         [&] { return gui_staging.picture_mode == 1 && is_bm(guirules_slot(GS_PICTURE)); }},
        {"Picture empty clears", GC_FORM, 168, [] { return guirules_c(""); }, 0,
         [] { return gui_staging.picture_mode == -1 && guirules_slot(GS_PICTURE) == 0; }, 0, true},
        {"Picture of an Image: a list", GUIRULES_IMAGE, 168,
         [] { return guirules_n({[] { return guirules_c("bm1"); }, [] { return guirules_c("bm1"); }}); }, 0,
         [&] { return is_bm(ws_array_data(ws_ptr(guirules_slot(2)))[1]); }},
        {"ImageIndex below ⎕IO", GUIRULES_TREEVIEW, 97, [] { return guirules_i({1, 0}); }, EN_DOMAIN},
        {"FontSpacing one item", 16, 432, [] { return guirules_i({1}); }, EN_LENGTH},
    };
    guirules_run(cases);
    // The colour matrix packs red, green, blue.
    Held m(guirules_rgb_matrix(1, 1));
    EXPECT_EQ(gui_colour_matrix(m.root.value), std::vector<QwColor>{0x030201u});
}

// ---- Texts, items, ranges ----

TEST_F(GuiRules, TextsItemsRanges) {
    std::vector<GuirulesCase> cases = {
        {"Caption matrix", GC_FORM, 1, [] { return guirules_chars("abcdefghij", {2, 5}); }, EN_RANK},
        {"Caption nested", GC_FORM, 1,
         [] { return guirules_n({[] { return guirules_c("ab"); }, [] { return guirules_c("cd"); }}); }, EN_DOMAIN},
        {"Caption of a MsgBox: item 3", GC_MSGBOX, 1, [] { return guirules_c("Hi"); }, 0,
         [] { return guirules_slot(3) != 0 && guirules_slot(0) == 0; }},
        {"Items matrix on a List", GC_LIST, 14, [] { return guirules_chars("abcdef", {2, 3}); }, 0,
         [] { return guirules_slot(GS_ITEMS) != 0; }},
        {"Items matrix on a TreeView", GUIRULES_TREEVIEW, 14, [] { return guirules_chars("abcdef", {2, 3}); }, EN_RANK},
        {"Items nested on a TreeView", GUIRULES_TREEVIEW, 14,
         [] { return guirules_n({[] { return guirules_c("ab"); }, [] { return guirules_c("cd"); }}); }, 0},
        {"Value staged", GC_EDIT, 237, [] { return guirules_s(5); }, 0, [] { return guirules_slot(GS_VALUE) != 0; }},
        {"Value '' clears", GC_EDIT, 237, [] { return guirules_c(""); }, 0,
         [] { return guirules_slot(GS_VALUE) == 0; }, 0, true},
        {"Decimals ¯1", GC_EDIT, 221, [] { return guirules_s(-1); }, 0, [] { return gui_staging.decimals == -1; }},
        {"Decimals 34", GC_EDIT, 221, [] { return guirules_s(34); }, 0, [] { return gui_staging.decimals == 34; }},
        {"Decimals 35", GC_EDIT, 221, [] { return guirules_s(35); }, EN_DOMAIN},
        {"FormatString list on an Edit", GC_EDIT, 225,
         [] { return guirules_n({[] { return guirules_c("a"); }, [] { return guirules_c("b"); }}); }, EN_DOMAIN},
        {"FormatString list on a Grid", GC_GRID, 225,
         [] { return guirules_n({[] { return guirules_c("a"); }, [] { return guirules_c("b"); }}); }, 0,
         [] { return guirules_slot(GS_FORMATSTRING) != 0; }},
        {"Password 5", GC_EDIT, 222, [] { return guirules_s(5); }, EN_DOMAIN},
        {"Password 'ab'", GC_EDIT, 222, [] { return guirules_c("ab"); }, 0, [] { return gui_staging.password == u'a'; }},
        {"Step 1 10 on a Form", GC_FORM, 134, [] { return guirules_i({1, 10}); }, EN_LENGTH},
        {"Step four on a Form", GC_FORM, 134, [] { return guirules_i({1, 10, 2, 20}); }, 0,
         [] { return gui_staging.scroll[8] == 20; }},
        {"Limits 10 5 on a Scroll", GC_SCROLL, 138, [] { return guirules_i({10, 5}); }, EN_DOMAIN},
        {"Limits 10 5 on an UpDown", GUIRULES_UPDOWN, 138, [] { return guirules_i({10, 5}); }, EN_DOMAIN},
        {"Limits 5 10 on an UpDown", GUIRULES_UPDOWN, 138, [] { return guirules_i({5, 10}); }, 0,
         [] { return gui_staging.limits[0] == 5 && gui_staging.limits[1] == 10; }},
        {"Range 40000 on a Scroll", GC_SCROLL, 133, [] { return guirules_s(40000); }, EN_DOMAIN},
        {"Interval 4294967296", GC_TIMER, 13, [] { return pk_float_scalar(4294967296.0); }, EN_NONCE},
        {"Interval ¯1", GC_TIMER, 13, [] { return guirules_s(-1); }, EN_DOMAIN},
        {"Interval 0", GC_TIMER, 13, [] { return guirules_s(0); }, 0, [] { return gui_staging.interval == 0; }},
        {"Interval 4294967295", GC_TIMER, 13, [] { return pk_float_scalar(4294967295.0); }, 0,
         [] { return (uint32_t)gui_staging.interval == 4294967295u; }},
        {"HTML wide", GUIRULES_HTML, 6, [] { return pk_vector_from_wstr(u"a\u0100"); }, EN_DOMAIN},
        {"HTML Latin-1", GUIRULES_HTML, 6, [] { return pk_vector_from_wstr(u"a\u00FF"); }, 0},
        {"RTFText wide", GC_RICHEDIT, 227, [] { return pk_vector_from_wstr(u"a\u0100"); }, EN_DOMAIN, nullptr, 84},
    };
    guirules_run(cases);
}

// ---- Graphics, bitmaps, files, printers ----

TEST_F(GuiRules, GraphicsFilesPrinters) {
    std::string path260(256, 'x'), path261(257, 'x');
    path260 += ".ico";
    path261 += ".ico";
    std::string name64(64, 'A'), name65(65, 'A');
    std::vector<GuirulesCase> cases = {
        {"DrawMode 13", GC_FORM, 343, [] { return guirules_s(13); }, 0, [] { return gui_staging.scroll[2] == -13; }},
        {"DrawMode ¯1", GC_FORM, 343, [] { return guirules_s(-1); }, EN_DOMAIN},
        {"RadiusMode ¯1", GUIRULES_TEXT, 344, [] { return guirules_s(-1); }, 0,
         [] { return (gui_staging.flags >> 7 & 3) == 1; }},
        {"RadiusMode 1", GUIRULES_TEXT, 344, [] { return guirules_s(1); }, 0,
         [] { return (gui_staging.flags >> 7 & 3) == 3; }},
        {"RadiusMode 2", GUIRULES_TEXT, 344, [] { return guirules_s(2); }, EN_DOMAIN},
        {"YRange 0 0", GC_FORM, 177, [] { return guirules_i({0, 0}); }, EN_DOMAIN},
        {"YRange 0 1e¯10", GC_FORM, 177, [] { return guirules_d({0, 1e-10}); }, 0,
         [] { return gui_staging.yrange[1] == 1e-10; }},
        {"YRange three", GC_FORM, 177, [] { return guirules_i({0, 1, 2}); }, EN_LENGTH},
        {"File pair on an Icon", GC_ICON, 48,
         [] { return guirules_n({[] { return guirules_c("icons.dll"); }, [] { return guirules_s(5); }}); }, 0},
        {"File pair on a Form", GC_FORM, 48,
         [] { return guirules_n({[] { return guirules_c("icons.dll"); }, [] { return guirules_s(5); }}); }, EN_DOMAIN},
        {"File 260", GC_ICON, 48, [&] { return guirules_c(path260.c_str()); }, 0},
        {"File 261", GC_ICON, 48, [&] { return guirules_c(path261.c_str()); }, EN_DOMAIN, nullptr, 53},
        {"Resolution high", GC_PRINTER, 209, [] { return guirules_c("high"); }, 0,
         [] { return gui_staging.resolution[0] == -4; }},
        {"Resolution 300 300", GC_PRINTER, 209, [] { return guirules_i({300, 300}); }, 0,
         [] { return gui_staging.resolution[0] == 300 && gui_staging.resolution[1] == 300; }},
        {"Resolution 300 0", GC_PRINTER, 209, [] { return guirules_i({300, 0}); }, EN_DOMAIN},
        {"PaperSize 64 characters", GC_PRINTER, 204, [&] { return guirules_c(name64.c_str()); }, 0,
         [&] { return std::u16string(gui_staging.paper_name) == std::u16string(63, u'A'); }},
        {"PaperSize 65 characters", GC_PRINTER, 204, [&] { return guirules_c(name65.c_str()); }, EN_DOMAIN},
        {"Copies 0", GC_PRINTER, 201, [] { return guirules_s(0); }, EN_DOMAIN},
        {"PrintRange selection", GC_PRINTER, 202, [] { return guirules_c("selection"); }, 0,
         [] { return gui_staging.print_range[0] == 1 && gui_staging.print_range[1] == 0; }},
        {"PrintRange Pages 3 5 9", GC_PRINTER, 202,
         [] {
             return guirules_n({[] { return guirules_c("Pages"); }, [] { return guirules_s(3); },
                                [] { return guirules_s(5); }, [] { return guirules_s(9); }});
         },
         0,
         [] {
             const int32_t *r = gui_staging.print_range;
             return r[0] == 2 && r[1] == 3 && r[2] == 5 && r[3] == 9 && r[4] == 0;
         }},
        {"PrintRange Pages 5 3", GC_PRINTER, 202,
         [] { return guirules_n({[] { return guirules_c("Pages"); }, [] { return guirules_s(5); }, [] { return guirules_s(3); }}); },
         EN_DOMAIN},
        {"PrintRange Some", GC_PRINTER, 202, [] { return guirules_c("Some"); }, EN_DOMAIN},
        {"DevCaps", GC_PRINTER, 39, [] { return guirules_s(0); }, EN_DOMAIN},
        {"TextSize", GC_FORM, 192, [] { return guirules_c("ab"); }, EN_NONCE},
    };
    guirules_run(cases);
    struct Message {
        int property;
        const char *value;
        const char16_t *text;
    } messages[] = {
        {209, "best", u"Invalid printer resolution: best"},
        {200, "Sideways", u"Invalid orientation type: Sideways"},
        {211, "Both", u"Invalid duplex mode: Both"},
    };
    for (const Message &m : messages) {
        gui_props_reset_defaults(GC_PRINTER, GuiClassTable[GC_PRINTER].kind, GUI_ROOT);
        slot_release(&gui_property_value());
        gui_property_value() = ws_word(guirules_c(m.value));
        AplErr e = apl_catch([&] { gui_set_property(m.property, 0); });
        EXPECT_EQ(e.detail, 81) << m.value;
        EXPECT_EQ(guirules_message(), m.text);
    }
}

// ---- Class-specific and object model ----

TEST_F(GuiRules, ClassesAndObjectModel) {
    guitest_bitmap(u"notapage");
    std::string name129(129, 'c'), name128(128, 'c');
    std::vector<GuirulesCase> cases = {
        {"FirstDay ⍬ keeps", GUIRULES_CALENDAR, 117, [] { return guirules_i({}); }, 0,
         [] { return gui_staging.scroll[1] == gui_first_weekday(); }},
        {"FirstDay 7", GUIRULES_CALENDAR, 117, [] { return guirules_s(7); }, EN_DOMAIN},
        {"Today ⍬", GUIRULES_CALENDAR, 124, [] { return guirules_i({}); }, 0,
         [] { return gui_staging.scroll[6] == INT32_MIN; }},
        {"MinDate ¯109207", GUIRULES_CALENDAR, 121, [] { return guirules_s(-109207); }, EN_DOMAIN},
        {"MinDate ¯109206", GUIRULES_CALENDAR, 121, [] { return guirules_s(-109206); }, 0},
        {"DateTime hour 25", GUIRULES_DTP, 120, [] { return guirules_i({36525, 25}); }, EN_DOMAIN},
        {"DateTime no items", GUIRULES_DTP, 120, [] { return guirules_i({}); }, 0,
         [] { return gui_staging.date_time[0] == 0x7FFFFFFF && gui_staging.date_time[1] == 0x7FFFFFFF; }},
        {"DateTime five", GUIRULES_DTP, 120, [] { return guirules_i({36525, 1, 2, 3, 4}); }, EN_LENGTH},
        {"DateTime 36525 13 30", GUIRULES_DTP, 120, [] { return guirules_i({36525, 13, 30}); }, 0,
         [] { return gui_staging.date_time[0] == 36525 && gui_staging.date_time[1] == (13 | 30 << 8); }},
        {"HasLines 3", GUIRULES_TREEVIEW, 90, [] { return guirules_s(3); }, EN_DOMAIN},
        {"HasLines 2", GUIRULES_TREEVIEW, 90, [] { return guirules_s(2); }, 0,
         [] { return (gui_staging.flags >> 7 & 3) == 2; }},
        {"ClassName 129", GC_OLESERVER, 10, [&] { return guirules_c(name129.c_str()); }, EN_LIMIT},
        {"ClassName 128", GC_OLESERVER, 10, [&] { return guirules_c(name128.c_str()); }, 0},
        {"ClassID zeros", GC_OLESERVER, 321, [] { return guirules_c("{00000000-0000-0000-0000-000000000000}"); }, 0},
        {"ClassID abc", GC_OLESERVER, 321, [] { return guirules_c("abc"); }, EN_DOMAIN, nullptr, 414},
        {"PageActive not a page", GC_PROPERTYSHEET, 107, [] { return guirules_c("notapage"); }, 0,
         [] { return gui_staging.page_active == 0; }},
        {"LateBind 0", GC_OLECLIENT, 443, [] { return guirules_s(0); }, 0, [] { return (gui_staging.flags & 0x1000) != 0; }},
        {"RunMode", GC_OLESERVER, 340, [] { return guirules_c("multiuseseparate"); }, 0,
         [] { return gui_staging.run_mode == 2; }},
        {"RunMode other", GC_OLESERVER, 340, [] { return guirules_c("Twice"); }, EN_DOMAIN},
        {"TypeLibID", GC_OLESERVER, 335, [] { return guirules_c("x"); }, EN_DOMAIN},
        {"Translate", GC_FORM, 278, [] { return guirules_c("Sometimes"); }, EN_DOMAIN, nullptr, 81},
        {"CharFormat", GC_RICHEDIT, 299,
         [] {
             return guirules_n({[] { return guirules_n({[] { return guirules_c("Bold"); }, [] { return guirules_c(" ~ italic"); }}); },
                                [] { return guirules_c("Serif Bold"); }, [] { return guirules_s(12); },
                                [] { return guirules_i({255, 0, 0}); }});
         },
         0,
         [] {
             const GuiCharFormat &f = gui_staging.char_format;
             return f.mask == (1u | 2u | GUI_CFM_FACE | GUI_CFM_SIZE | GUI_CFM_COLOR) && f.effects == 1u && f.height == 12 &&
                    f.colour == 255u && std::u16string(f.face) == u"Serif";
         }},
        {"CharFormat effect unknown", GC_RICHEDIT, 299, [] { return guirules_c("Shiny"); }, EN_DOMAIN},
        {"ParaFormat 33 tabs", GC_RICHEDIT, 301,
         [] {
             return guirules_n({[] { return guirules_c("Left"); }, [] { return guirules_i({}); }, [] { return guirules_i({}); },
                                [] { return guirules_i({}); }, [] { return guirules_i({}); },
                                [] { return guirules_i(std::vector<int64_t>(33, 10)); }});
         },
         EN_LIMIT},
        {"ParaFormat centre and 32 tabs", GC_RICHEDIT, 301,
         [] {
             return guirules_n({[] { return guirules_c("Centre"); }, [] { return guirules_s(5); }, [] { return guirules_i({}); },
                                [] { return guirules_i({}); }, [] { return guirules_i({}); },
                                [] { return guirules_i(std::vector<int64_t>(32, 10)); }});
         },
         0,
         [] {
             const GuiParaFormat &f = gui_staging.para_format;
             return f.align == 3 && f.start_indent == 5 && f.tab_count == 32 &&
                    f.mask == (GUI_PFM_ALIGNMENT | GUI_PFM_STARTINDENT | GUI_PFM_TABSTOPS);
         }},
        {"AsChild", GUIRULES_HTML, 445, [] { return guirules_s(1); }, 0, [] { return (gui_staging.flags >> 7 & 3) == 1; }},
    };
    guirules_run(cases);
    // A TCPSocket property goes to the socket module, which answers its own message.
    gui_props_reset_defaults(GC_TCPSOCKET, GuiClassTable[GC_TCPSOCKET].kind, GUI_ROOT);
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(guirules_c("Connected"));
    status_capture_begin();
    AplErr e = apl_catch([&] { gui_set_property(316, 0); });
    std::string status = status_capture_end();
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.source, "tcpip");
    EXPECT_NE(status.find("CurrentState is a read only property."), std::string::npos) << status;
    // DateTime's errors carry the calendar's source.
    gui_props_reset_defaults(GUIRULES_DTP, GuiClassTable[GUIRULES_DTP].kind, GUI_ROOT);
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(guirules_i({36525, 25}));
    EXPECT_EQ(apl_catch([&] { gui_set_property(120, 0); }).source, "calendar");
    // AllEvents stages one binding for every event.
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind, GUI_ROOT);
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(guirules_s(1));
    EXPECT_FALSE(apl_catch([&] { gui_set_property(78, 0); }).raised);
    EXPECT_EQ(gui_event_chain_action(*gui_table_cell(GUI_TABLE_STAGED), 0), 1);
    EXPECT_EQ(oleserver_run_mode(u"RUNNINGOBJECT"), 123);
    EXPECT_EQ(oleserver_run_mode(u"SingleUse"), 0);
}

}  // namespace
