// Fonts of GUI objects on headless qwin with the test font: Font objects and their sizes under
// scaling, private Fonts made from Font vectors, the FontObj search through the parents, the
// resolution and release of FontObj blocks, applying a font to windows and drawn objects, and
// measuring texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/fonts.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/grafx/measure.h"
#include "gui/props/coords.h"
#include "gui/props/setter.h"
#include "gui/windows/repaint.h"
#include "guitest.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "gui/windows/winprops.h"
#include "sysfns/ibeam/ibeam.h"

namespace {

struct GuiFonts : ::testing::Test {
    int started = 0;
    void SetUp() override {
        guitest_begin();
        started = err_main_started;
        err_main_started = 1;  // errors come back to the guards, as once the main loop runs
    }
    void TearDown() override {
        err_main_started = started;
        ib_scaling_active = 0;
        ib_scaling_percent[0] = ib_scaling_percent[1] = 100;
        gui_pixel_type = -1;
        guitest_end();
        gui_unregister_classes();
    }
    static void run(const std::vector<std::u16string> &lines) {
        for (const HarnessError &e : harness_run(lines).errors)
            ADD_FAILURE() << "error " << e.number << " at line " << e.input << " (" << e.source << " " << e.line << ")";
    }
    static HarnessError fails(const std::u16string &line) { return harness_error(line); }
    static Word idx(const char16_t *name) { return gui_index_of_name(name, std::u16string(name).size()); }
    static QwHwnd hwnd(const char16_t *name) { return guitest_hwnd(idx(name)); }
    // The height the font mapper gave a handle.
    static int32_t height_of(QwGdiObj font) {
        QwTextMetric tm{};
        font_face_and_metrics(GUI_ROOT, font, &tm, nullptr, 0);
        return tm.tmHeight;
    }
    static FontDesc desc(const char16_t *name) {
        FontDesc d{};
        EXPECT_TRUE(gui_font_record(idx(name), &d)) << "no Font";
        return d;
    }
    // The private Font block in an object's FontObj (null for none or a name).
    static Word *private_font(const char16_t *name) {
        Word *fo = gui_fontobj_slot(idx(name));
        if (!fo || !ws_is_block(*fo) || !gui_is_object_block(ws_ptr(*fo))) return nullptr;
        return ws_ptr(*fo);
    }
    static FontDesc private_desc(const char16_t *name) {
        Word *b = private_font(name);
        return b ? font_desc_read(gui_record_of(b)) : FontDesc{};
    }
    static Word chars(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
};

// Sizes in ScaledPixel follow the scaling factor (the screen's dots per inch, or the scaling
// I-beam's factor) into the handle and back; other sizes are pixels.
TEST_F(GuiFonts, ScaledPixelSizesScaleTheHandleAndReadBack) {
    struct Case {
        int32_t dpi, factor;  // factor 0: the I-beam not set
        const char16_t *coord;
        int32_t size, height;
    } cases[] = {
        {144, 0, u"ScaledPixel", 20, 30}, {144, 0, u"RealPixel", 20, 20}, {96, 200, u"ScaledPixel", 20, 40},
        {96, 0, u"ScaledPixel", 20, 20},  {144, 0, u"ScaledPixel", 0, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " " + std::to_string(c.factor) + " " + std::to_string(c.size));
        qwt_set_dpi(c.dpi);
        ib_scaling_active = c.factor != 0;
        ib_scaling_percent[0] = ib_scaling_percent[1] = c.factor ? c.factor : 100;
        run({u"'S'⎕WC'Font' 'Quorva Test' " + std::u16string(c.size ? u"20" : u"0") + u" ('Coord' '" + c.coord + u"')"});
        FontDesc d = desc(u"S");
        ASSERT_NE(d.handle, 0u);
        EXPECT_EQ(height_of((QwGdiObj)d.handle), c.height);
        // Size 0 reads back the height chosen, scaled back: 16 pixels are 11 scaled ones at 150.
        EXPECT_EQ(d.size, c.size ? c.size : 11);
    }
}

// A Font vector given in ScaledPixel makes a private Font of that pixel type; Pixel stays Pixel
// until a handle is made, when it becomes the default pixel type.
TEST_F(GuiFonts, FontVectorsTakeTheirObjectsPixelType) {
    qwt_set_dpi(144);
    run({u"'s'⎕WC'Form' ('Coord' 'ScaledPixel')", u"'p'⎕WC'Form' ('Coord' 'Pixel')"});
    const Word parents[2] = {idx(u"s"), idx(u"p")};
    for (int k = 0; k < 2; k++) {
        gui_props_reset_defaults(GC_LABEL, GK_WINDOW, parents[k]);
        gui_property_value() = ws_word(pk_vector_from_wstr(u"Quorva Test"));
        EXPECT_EQ(gui_set_font_value(0), 1);
        Word staged = *gui_stage_slot(GS_FONT);
        ASSERT_TRUE(ws_is_block(staged) && gui_is_object_block(ws_ptr(staged)));
        EXPECT_EQ(gui_block_index(ws_ptr(staged)), 0u) << "private: in no table slot";
        EXPECT_EQ(font_desc_read(gui_record_of(ws_ptr(staged))).pixel_type, k ? FONT_PIXEL : FONT_SCALED);
        gui_props_reset_defaults(0, 0);
    }
    // Made for real: the handle scaled only in ScaledPixel; with ScaledPixel the default pixel
    // type, a Pixel size is scaled too.
    run({u"'s.l'⎕WC'Label' ('Font' 'Quorva Test' 20)", u"'p.l'⎕WC'Label' ('Font' 'Quorva Test' 20)"});
    EXPECT_EQ(height_of((QwGdiObj)private_desc(u"s.l").handle), 30);
    EXPECT_EQ(private_desc(u"s.l").size, 20);
    EXPECT_EQ(height_of((QwGdiObj)private_desc(u"p.l").handle), 20);
    EXPECT_EQ(private_desc(u"p.l").pixel_type, FONT_REAL);
    gui_pixel_type = COORD_SCALED;
    run({u"'p.m'⎕WC'Label' ('Font' 'Quorva Test' 20)"});
    EXPECT_EQ(height_of((QwGdiObj)private_desc(u"p.m").handle), 30);
    EXPECT_EQ(private_desc(u"p.m").pixel_type, FONT_SCALED);
}

// The font an object shows: its own FontObj's, else its nearest ancestor's; a class that keeps
// its own font stops the search; inside a Printer or a menu, and the Session, there is none.
TEST_F(GuiFonts, TheFontIsSearchedUpTheParents) {
    run({u"'F1'⎕WC'Font' 'Quorva Test' 20", u"'F2'⎕WC'Font' 'Quorva Test' 30",
         u"'f'⎕WC'Form' ('FontObj' 'F1')", u"'f.g'⎕WC'Group' ('FontObj' 'F2')", u"'f.g.l'⎕WC'Label'",
         u"'f.l'⎕WC'Label'", u"'f.tb'⎕WC'ToolBar'", u"'f.tb.b'⎕WC'Button'",
         u"'f.mb'⎕WC'MenuBar'", u"'f.mb.m'⎕WC'Menu' 'File'", u"'f.mb.m.i'⎕WC'MenuItem' 'Open'",
         u"'pr'⎕WC'Printer'", u"'pr.t'⎕WC'Text' 'x' (0 0)"});
    QwGdiObj f1 = (QwGdiObj)desc(u"F1").handle, f2 = (QwGdiObj)desc(u"F2").handle;
    EXPECT_EQ(gui_font_handle(idx(u"f.g.l")), f2);
    EXPECT_EQ(gui_fontobj_index(idx(u"f.g.l")), idx(u"F2"));
    EXPECT_EQ(gui_font_handle(idx(u"f.l")), f1);
    EXPECT_EQ(gui_font_handle(idx(u"f.tb.b")), qw_get_stock_object(DEFAULT_GUI_FONT)) << "a ToolBar keeps its own";
    EXPECT_EQ(gui_fontobj_index(idx(u"f.tb.b")), 0u);
    EXPECT_EQ(gui_font_handle(idx(u"f.mb.m.i")), 0u) << "in a menu";
    EXPECT_EQ(gui_font_handle(idx(u"pr.t")), 0u) << "in a Printer";
    // The windows were made in their fonts.
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.g.l"), WM_GETFONT, 0, 0), f2);
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.l"), WM_GETFONT, 0, 0), f1);
    // A name is looked up when used: gone, it names no Font and the search ends there.
    run({u"⎕EX'F2'"});
    EXPECT_EQ(gui_font_handle(idx(u"f.g.l")), qw_get_stock_object(DEFAULT_GUI_FONT));
    EXPECT_EQ(gui_fontobj_index(idx(u"f.g")), 0u);
    run({u"'F2'⎕WC'Font' 'Quorva Test' 40"});
    EXPECT_EQ(gui_font_handle(idx(u"f.g.l")), (QwGdiObj)desc(u"F2").handle);
    // A name seen only where the call runs is kept as a reference.
    run({u"'ns'⎕NS''", u"'ns.F3'⎕WC'Font' 'Quorva Test' 50", u"⎕CS'ns'", u"'#.f.k'⎕WC'Label' ('FontObj' 'F3')",
         u"⎕CS'#'"});
    EXPECT_EQ(gui_fontobj_index(idx(u"f.k")), idx(u"ns.F3"));
    EXPECT_TRUE(ns_space_of(*gui_fontobj_slot(idx(u"f.k")))) << "held by its reference";
    // The Session has none.
    Word session = guitest_create(GC_SESSION, GUI_ROOT, 0, 1);
    EXPECT_EQ(gui_font_handle(session), 0u);
}

// Resolving a FontObj that holds a Font block a rebuild registered: a new private Font made from
// a handle replaces it, and the old one leaves the table; releasing a private Font held in a
// slot and the table deletes its handle and takes it out.
TEST_F(GuiFonts, FontObjBlocksAreResolvedAndReleased) {
    run({u"'f'⎕WC'Form'", u"'f.l'⎕WC'Label'"});
    Word label = idx(u"f.l");
    FontDesc d{0, 400, 0, 24, 1, FONT_ITALIC, FONT_REAL};
    // A Font block registered in the table and held in the FontObj, as a rebuild leaves it.
    auto place = [&] {
        LocalRoot font;
        roots_link(&font);
        Word index = font_object_from_desc(d, u"Quorva Test", true, &font.value);
        roots_unlink(&font);
        Word *fo = gui_fontobj_slot(label);
        slot_release(fo);
        *fo = font.value;
        return index;
    };
    Word registered = place();
    ASSERT_NE(registered, 0u);
    EXPECT_EQ(ws_ptr(*gui_fontobj_slot(label))[1], 2u) << "the slot and the table";
    EXPECT_EQ(gui_resolve_fontobj(label), 1);
    Word *fresh = private_font(u"f.l");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(gui_block_index(fresh), 0u);
    EXPECT_EQ(gui_object_find(registered), nullptr) << "left the table";
    FontDesc got = private_desc(u"f.l");
    EXPECT_EQ(height_of((QwGdiObj)got.handle), 24);
    EXPECT_EQ(got.style & FONT_ITALIC, FONT_ITALIC);
    // Resolving again keeps the Font it made.
    gui_resolve_fontobj(label);
    EXPECT_EQ(private_desc(u"f.l").handle, got.handle);
    // A registered private Font held twice: its handle goes with it, and its table entry.
    EXPECT_TRUE(qw_delete_object((QwGdiObj)got.handle)) << "(the one replaced next: no user left)";
    Word again = place();
    QwLogFont lf{};
    FontDesc held = d;
    held.handle = qw_create_font_indirect(&lf);
    font_desc_write(gui_object_get(again), held);
    gui_release_font_ref(label);
    EXPECT_EQ(gui_object_find(again), nullptr);
    EXPECT_EQ(qw_get_object_font((QwGdiObj)held.handle, 0, nullptr), 0) << "deleted";
    EXPECT_EQ(*gui_fontobj_slot(label), 0u);
}

// Destroying an object, or giving it another font, deletes the handle of its private Font
// once no window shows it; a named Font's handle stays with the Font.
TEST_F(GuiFonts, PrivateFontHandlesGoWithTheirObjects) {
    run({u"'f'⎕WC'Form'", u"'F'⎕WC'Font' 'Quorva Test' 20", u"'f.l'⎕WC'Label' ('Font' 'Quorva Test' 24)"});
    QwGdiObj first = (QwGdiObj)private_desc(u"f.l").handle;
    ASSERT_NE(first, 0u);
    run({u"'f.l'⎕WS'Font' 'Quorva Test' 30"});
    QwGdiObj second = (QwGdiObj)private_desc(u"f.l").handle;
    EXPECT_EQ(qw_get_object_font(first, 0, nullptr), 0) << "the old one deleted";
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.l"), WM_GETFONT, 0, 0), second);
    run({u"'f.l'⎕WS'FontObj' 'F'"});
    EXPECT_EQ(qw_get_object_font(second, 0, nullptr), 0);
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.l"), WM_GETFONT, 0, 0), (QwGdiObj)desc(u"F").handle);
    run({u"'f.m'⎕WC'Label' ('Font' 'Quorva Test' 26)"});
    QwGdiObj third = (QwGdiObj)private_desc(u"f.m").handle;
    run({u"⎕EX'f.m'"});
    EXPECT_EQ(qw_get_object_font(third, 0, nullptr), 0);
    EXPECT_NE(qw_get_object_font((QwGdiObj)desc(u"F").handle, 0, nullptr), 0);
    // A Font changed by ⎕WS: its users have the new handle before the old one goes.
    QwGdiObj old = (QwGdiObj)desc(u"F").handle;
    run({u"'F'⎕WS'Size' 40"});
    QwGdiObj now = (QwGdiObj)desc(u"F").handle;
    EXPECT_NE(now, old);
    EXPECT_EQ(qw_get_object_font(old, 0, nullptr), 0);
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.l"), WM_GETFONT, 0, 0), now);
    EXPECT_EQ(height_of(now), 40);
}

// The Font and FontObj rule: what it stages, and what it refuses.
TEST_F(GuiFonts, TheSetterRuleStagesOrRefuses) {
    run({u"'f'⎕WC'Form'", u"'F'⎕WC'Font' 'Quorva Test'"});
    struct Case {
        const char16_t *value;  // an APL expression
        int answer;             // 0 nothing staged, 1 staged, or the error number
        int line, detail;
    } cases[] = {
        {u"''", 0, 0, 0},
        {u"⊂''", 0, 0, 0},
        {u"'' 12", 1, 0, 0},
        {u"'F'", 1, 0, 0},
        {u"F", 1, 0, 0},
        {u"'Quorva Test' 12 0 0 0 700 0 1", 1, 0, 0},
        {u"9⍴⊂'Quorva Test'", EN_LENGTH, FONTS_L_LENGTH, 0},
        {u"'Quorva Test' 'x'", EN_DOMAIN, FONTS_L_ITEM, 0},
        {u"12", EN_DOMAIN, FONTS_L_ITEM, 0},
        {u"f", EN_DOMAIN, FONTS_L_NOT_FONT, FONTS_DETAIL_SPECIFIER},
        {u"⎕NS''", EN_DOMAIN, FONTS_L_NOT_FONT, FONTS_DETAIL_SPECIFIER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value, c.value + std::u16string(c.value).size()).c_str());
        run({u"v←" + std::u16string(c.value)});
        gui_props_reset_defaults(GC_LABEL, GK_WINDOW, idx(u"f"));
        gui_property_value() = ws_counted(harness_value(u"v"));
        int answer = -1;
        uint32_t en = err_guarded([&] { answer = gui_set_font_value(0); });
        if (c.line) {
            EXPECT_EQ(en, (uint32_t)c.answer);
            EXPECT_STREQ(err_last_record().source, FONTS_SOURCE);
            EXPECT_EQ(err_last_record().line, c.line);
            EXPECT_EQ(err_last_record().detail, c.detail);
        } else {
            EXPECT_EQ(en, 0u);
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(ws_is_block(*gui_stage_slot(GS_FONT)), c.answer == 1);
        }
        slot_release(&gui_property_value());
        gui_props_reset_defaults(0, 0);
    }
    gui_props_reset_defaults(GC_LABEL, GK_WINDOW, idx(u"f"));
    EXPECT_EQ(err_guarded([] { gui_set_font_value(0); }), (uint32_t)EN_DOMAIN) << "no value";
    EXPECT_EQ(err_last_record().line, FONTS_L_NO_VALUE);
    gui_props_reset_defaults(0, 0);
}

// Message recorder of the windows a font is set on.
struct FontsSent {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
bool operator==(const FontsSent &a, const FontsSent &b) { return a.msg == b.msg && a.wp == b.wp && a.lp == b.lp; }
std::vector<FontsSent> guifonts_sent;
int64_t guifonts_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETFONT || msg == WM_SHOWWINDOW) guifonts_sent.push_back({msg, wp, lp});
    return gui_object_find(gui_find_window_object(h)) ? qw_def_window_proc(h, msg, wp, lp) : 0;
}

// A visible window whose class does not repaint in place is hidden while its font changes and
// shown again; every one is invalidated, erasing but for a TabBar.
TEST_F(GuiFonts, SettingAFontHidesOnlyWhatMustBeHidden) {
    run({u"'f'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)", u"'F'⎕WC'Font' 'Quorva Test' 30"});
    QwGdiObj font = (QwGdiObj)desc(u"F").handle;
    struct Case {
        const char16_t *make, *name;
        bool hidden, erased;
    } cases[] = {
        {u"'f.li'⎕WC'List' ('Items' 'a' 'b') (10 10) (50 80)", u"f.li", true, true},
        {u"'f.b'⎕WC'Button' 'Go' (10 100) (20 60)", u"f.b", false, true},
        {u"'f.e'⎕WC'Edit' 'x' (40 100) (20 60)", u"f.e", false, true},
        {u"'f.gr'⎕WC'Grid' ('Posn' 70 100) ('Size' 50 80)", u"f.gr", false, true},
        {u"'f.tab'⎕WC'TabBar' ('Size' 20 100)", u"f.tab", false, false},
        {u"'f'", u"f", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::u16string(c.name).size()).c_str());
        if (std::u16string(c.make) != u"'f'") run({c.make});
        QwHwnd w = hwnd(c.name);
        ASSERT_TRUE(qw_is_window_visible(w));
        int64_t proc = qw_set_window_long(w, GWL_WNDPROC, reinterpret_cast<int64_t>(&guifonts_recorder));
        qw_validate_rect(w, nullptr);
        guifonts_sent.clear();
        gui_set_font(idx(c.name), font);
        qw_set_window_long(w, GWL_WNDPROC, proc);
        std::vector<uint32_t> msgs;
        for (const FontsSent &s : guifonts_sent) msgs.push_back(s.msg);
        if (c.hidden) {
            EXPECT_EQ(msgs, (std::vector<uint32_t>{WM_SHOWWINDOW, WM_SETFONT, WM_SHOWWINDOW}));
            if (msgs.size() == 3) {
                EXPECT_EQ(guifonts_sent[2].wp, 1u) << "shown again";
            }
        } else {
            EXPECT_EQ(msgs, std::vector<uint32_t>{WM_SETFONT});
        }
        for (const FontsSent &s : guifonts_sent) {
            if (s.msg == WM_SETFONT) {
                EXPECT_EQ(s, (FontsSent{WM_SETFONT, font, 0})) << "without redraw";
            }
        }
        QwRect r{};
        EXPECT_TRUE(qw_get_update_rect(w, &r)) << "invalidated";
        EXPECT_EQ(qw_window(w)->erase, c.erased);
        EXPECT_TRUE(qw_is_window_visible(w));
    }
}


// A font set on a Form reaches every child with the Font property that has no FontObj and does
// not keep its own font, and their children after them.
TEST_F(GuiFonts, AFormsFontPassesDownToItsChildren) {
    run({u"'F'⎕WC'Font' 'Quorva Test' 30", u"'G'⎕WC'Font' 'Quorva Test' 20", u"'f'⎕WC'Form'",
         u"'f.b'⎕WC'Button'", u"'f.s'⎕WC'SubForm'", u"'f.s.e'⎕WC'Edit'", u"'f.g'⎕WC'Group' ('FontObj' 'G')",
         u"'f.g.l'⎕WC'Label'", u"'f.tb'⎕WC'ToolBar'", u"'f.tb.b'⎕WC'Button'"});
    QwGdiObj own = (QwGdiObj)qw_send(hwnd(u"f.tb"), WM_GETFONT, 0, 0);
    run({u"'f'⎕WS'FontObj' 'F'"});
    QwGdiObj font = (QwGdiObj)desc(u"F").handle, g = (QwGdiObj)desc(u"G").handle;
    for (const char16_t *name : {u"f", u"f.b", u"f.s", u"f.s.e"})
        EXPECT_EQ((QwGdiObj)qw_send(hwnd(name), WM_GETFONT, 0, 0), font) << (char)name[2];
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.g"), WM_GETFONT, 0, 0), g) << "a FontObj of its own";
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.g.l"), WM_GETFONT, 0, 0), g);
    EXPECT_EQ((QwGdiObj)qw_send(hwnd(u"f.tb"), WM_GETFONT, 0, 0), own) << "a ToolBar keeps its own";
    EXPECT_NE((QwGdiObj)qw_send(hwnd(u"f.tb.b"), WM_GETFONT, 0, 0), font);
}

// A drawn Text takes a new font: its old region's area is invalidated and the region deleted,
// the new one measured and invalidated, and the window's paint record dropped; a StatusField
// is repainted on its StatusBar.
TEST_F(GuiFonts, DrawnObjectsAndFieldsAreRepaintedOnTheirParents) {
    run({u"'f'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)", u"'f.t'⎕WC'Text' 'Wide' (10 20)",
         u"'F'⎕WC'Font' 'Quorva Test' 32", u"'f.sb'⎕WC'StatusBar' ('Size' 20 100)",
         u"'f.sb.sf'⎕WC'StatusField' ('Posn' 2 2) ('Size' 16 60)"});
    QwHwnd form = hwnd(u"f");
    uint8_t *r = gui_object_get(idx(u"f.t"));
    QwGdiObj old_region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE);
    QwRect before{};
    ASSERT_TRUE(qw_get_rgn_box(old_region, &before));
    EXPECT_EQ(before.bottom - before.top, 16);
    GuiPaintCache cache{nullptr, 0, 0, 1};
    wprop_set(form, WPROP_PAINT_CACHE, reinterpret_cast<uint64_t>(&cache));
    qw_validate_rect(form, nullptr);
    *gui_fontobj_slot(idx(u"f.t")) = chars(u"F");  // the Text now shows F
    gui_set_font(idx(u"f.t"), (QwGdiObj)desc(u"F").handle);
    EXPECT_FALSE(qw_get_rgn_box(old_region, &before)) << "the old region deleted";
    QwRect after{}, update{};
    r = gui_object_get(idx(u"f.t"));
    ASSERT_TRUE(qw_get_rgn_box((QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE), &after));
    EXPECT_EQ(after.bottom - after.top, 32);
    EXPECT_EQ(after.right - after.left, 56);
    ASSERT_TRUE(qw_get_update_rect(form, &update));
    EXPECT_LE(update.top, after.top);
    EXPECT_GE(update.right, after.right);
    EXPECT_EQ(cache.dirty, 1) << "key 47 marked";
    wprop_remove(form, WPROP_PAINT_CACHE);
    QwHwnd bar = hwnd(u"f.sb");
    qw_validate_rect(bar, nullptr);
    gui_set_font(idx(u"f.sb.sf"), (QwGdiObj)desc(u"F").handle);
    EXPECT_TRUE(qw_get_update_rect(bar, &update));
}

// A Text is measured in its own font, turned by the font's escapement.
TEST_F(GuiFonts, TextsAreMeasuredInTheirFont) {
    run({u"'f'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)", u"'f.a'⎕WC'Text' 'Wide' (50 50)",
         u"'f.b'⎕WC'Text' 'Wide' (50 50) ('Font' 'Quorva Test' 32)",
         u"'f.c'⎕WC'Text' 'Wide' (50 50) ('Font' 'Quorva Test' 32 0 0 0 400 900)", u"'f.d'⎕WC'Text' 'Wide' (50 50)",
         u"'f.d'⎕WS'Font' 'Quorva Test' 32"});
    auto box = [](const char16_t *name) {
        QwRect b{};
        EXPECT_TRUE(qw_get_rgn_box((QwGdiObj)gui_rec_u64(gui_object_get(idx(name)), GREC_OS_HANDLE), &b));
        return b;
    };
    QwRect a = box(u"f.a"), b = box(u"f.b"), c = box(u"f.c"), d = box(u"f.d");
    EXPECT_EQ(b.bottom - b.top, 2 * (a.bottom - a.top));
    EXPECT_EQ(b.right - b.left, 56);
    EXPECT_EQ(c.right - c.left, b.bottom - b.top) << "turned a quarter: width and height swap";
    EXPECT_EQ(c.bottom - c.top, b.right - b.left);
    EXPECT_EQ(c.bottom, 50) << "above its point";
    EXPECT_EQ(d.bottom - d.top, 32) << "measured again in the font it was given";
}

// Text sizes in the test font: a line by its extent, a matrix as lines, nothing for an empty
// text, and the Font object named with the text.
TEST_F(GuiFonts, TextSizesInTheObjectsFont) {
    run({u"'f'⎕WC'Form'", u"'F'⎕WC'Font' 'Quorva Test' 32", u"big←2000⍴'i'", u"m←2 3⍴'abcdef'", u"r←2 2 2⍴'a'"});
    Word f = idx(u"f");
    LocalRoot wide;
    roots_link(&wide, chars(u"Wide"));
    EXPECT_EQ(gui_text_size(f, wide.value, 0), 16u << 16 | 28);
    EXPECT_EQ(gui_text_size(f, harness_value(u"m"), 0), 32u << 16 | 21);
    LocalRoot empty, named;
    roots_link(&empty, chars(u""));
    roots_link(&named, chars(u"F"));
    EXPECT_EQ(gui_text_size(f, empty.value, 0), 0u);
    EXPECT_EQ(gui_text_size(f, wide.value, named.value), 32u << 16 | 56);
    EXPECT_EQ(err_guarded([&] { gui_text_size(f, ws_word(pk_int_scalar(3)), 0); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(err_last_record().line, FONTS_L_TEXT_TYPE);
    EXPECT_EQ(err_guarded([&] { gui_text_size(f, harness_value(u"r"), 0); }), (uint32_t)EN_RANK);
    EXPECT_EQ(err_last_record().line, FONTS_L_TEXT_RANK);
    // The extent: the default text for an empty one, at most 1024 units of a long one.
    EXPECT_EQ(gui_text_extent(0, f, empty.value, u"Wide"), 16u << 16 | 28);
    EXPECT_EQ(gui_text_extent(0, f, harness_value(u"big"), u"x"), 16u << 16 | 3 * 1024);
    roots_unlink(&named);
    roots_unlink(&empty);
    roots_unlink(&wide);
    for (Word *v : {&named.value, &empty.value, &wide.value}) slot_release(v);
}

// What is shown: a Label's caption is drawn in its font, and again in its Form's font once the
// Label has none of its own.
TEST_F(GuiFonts, CaptionsAreDrawnInTheObjectsFont) {
    run({u"'f'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)", u"'f.l'⎕WC'Label' 'Wide' (10 10) (40 100) ('Font' 'Quorva Test' 32)"});
    qwt_pump();
    auto text_heights = [] {
        std::vector<int32_t> out;
        for (const QwDraw &d : qw_display_list(hwnd(u"f.l")))
            if (d.kind == QW_DRAW_TEXT && d.text == u"Wide") out.push_back(d.font_height);
        return out;
    };
    EXPECT_EQ(text_heights(), std::vector<int32_t>{32});
    run({u"'f'⎕WS'Font' 'Quorva Test' 24", u"'f.l'⎕WS'Font' ''"});
    qw_window(hwnd(u"f.l"))->draws->clear();
    qw_invalidate_rect(hwnd(u"f.l"), nullptr, true);
    qwt_pump();
    EXPECT_EQ(text_heights(), std::vector<int32_t>{24});
}

}  // namespace
