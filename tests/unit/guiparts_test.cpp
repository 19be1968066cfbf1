// The windows of their own classes (Static, SM, TipField, Grid), property sheets and pages on
// qwin's sheet model, and the window-less bar parts (StatusField, TabBtn), made through the
// realisation entry.
#include <gtest/gtest.h>

#include <string>

#include "err.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/apply.h"
#include "gui/windows/statusfield.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/region.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "session/winhelp.h"
#include "testheap.h"

namespace {

std::u16string held_text(Word index) {
    Word v = gui_held_value(index, GS_TEXT);
    if (!ws_is_block(v)) return u"";
    std::u16string s;
    Word *a = ws_ptr(v);
    for (Word i = 0; i < ws_array_count(a); i++) s.push_back((char16_t)char_at(a, i));
    return s;
}

QwHwnd child_with_id(QwHwnd w, uint64_t id) {
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

// The stand-in of the SM window class: its creation makes the character window inside it, or
// leaves an APL error, or nothing, by the mode.
enum SmMode { SM_MAKES_CHILD, SM_LEAVES_ERROR, SM_NO_CHILD };
SmMode parts_sm_mode;
int64_t parts_sm_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_CREATE) {
        if (parts_sm_mode == SM_MAKES_CHILD)
            qw_create_window(0, u"QuorvaObject", u"", WS_CHILD, 0, 0, 1, 1, h, 0, 0);
        if (parts_sm_mode == SM_LEAVES_ERROR) gui_sm_create_error = EN_DOMAIN;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// A sheet whose pages answer PSM_QUERYSIBLINGS: some other page is there to answer it.
int64_t parts_sheet_with_sibling(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == PSM_QUERYSIBLINGS) return 1;
    return qw_property_sheet_proc(h, msg, wp, lp);
}

int64_t parts_grid_param;
int64_t parts_grid_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCCREATE) parts_grid_param = lp;
    return qw_def_window_proc(h, msg, wp, lp);
}

}  // namespace

struct GuiParts : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        QwClassInfo sm{instance_class_name(u"QuorvaSMObj"), parts_sm_proc, 0, 0};
        qw_register_class(&sm);
        parts_sm_mode = SM_MAKES_CHILD;
        gui_lock_keys_forget();  // an earlier test of the process may have read the keyboard
        form = guitest_create(GC_FORM, GUI_ROOT, 0, 1);
        ASSERT_TRUE(form);
    }
    void TearDown() override {
        gui_lock_keys_forget();
        guitest_end();
        gui_unregister_classes();
    }
    Word form = 0;
};

// A Static: its own class, no text, the index as id, clipping its siblings.
TEST_F(GuiParts, Static) {
    Word s = guitest_create(GC_STATIC, form);
    ASSERT_TRUE(s);
    QwHwnd w = guitest_hwnd(s);
    EXPECT_EQ(guitest_class_of(w), std::u16string(instance_class_name(u"DUZEzozod")));
    EXPECT_EQ(qw_get_window_text_length(w), 0);
    EXPECT_EQ(qw_get_window_long(w, GWL_ID), (int64_t)s);
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & (WS_CHILD | WS_CLIPSIBLINGS), (int64_t)(WS_CHILD | WS_CLIPSIBLINGS));
    EXPECT_EQ(qw_get_parent(w), guitest_hwnd(form));
}

// The SM: its style with and without Border; a second SM deletes the owner of the first one's
// parent window; an error left by the window's creation is raised; no character window, no SM.
TEST_F(GuiParts, ScreenManagerObject) {
    const int64_t SHOWN = WS_VISIBLE | WS_DISABLED;
    Word sm = guitest_create(GC_SM, form);
    ASSERT_TRUE(sm);
    gui_rec_set_u32(guitest_rec(sm), GREC_FLAGS, gui_rec_flags(guitest_rec(sm)) & ~GF_BORDER);
    qw_destroy_window(guitest_hwnd(sm));
    ASSERT_EQ(gui_create_sm(sm, 1), (int)sm);
    EXPECT_EQ(qw_get_window_long(guitest_hwnd(sm), GWL_STYLE) & 0xFFFF0000 & ~SHOWN, 0x42010000);
    Word other = guitest_create(GC_FORM, GUI_ROOT, 0, 1);
    Word sm2 = guitest_create(GC_SM, other);
    ASSERT_TRUE(sm2);
    EXPECT_EQ(gui_object_find(form), nullptr) << "the first SM's form went";
    EXPECT_EQ(gui_object_find(sm), nullptr);
    gui_rec_set_u32(guitest_rec(sm2), GREC_FLAGS, gui_rec_flags(guitest_rec(sm2)) | (1u << GF_BORDER_SHIFT));
    qw_destroy_window(guitest_hwnd(sm2));
    ASSERT_EQ(gui_create_sm(sm2, 1), (int)sm2);
    EXPECT_EQ(qw_get_window_long(guitest_hwnd(sm2), GWL_STYLE) & 0xFFFF0000 & ~SHOWN, 0x42810000);

    qw_destroy_window(guitest_hwnd(sm2));
    size_t windows = qw_window_count();
    parts_sm_mode = SM_LEAVES_ERROR;
    AplErr e = apl_catch([&] { gui_create_sm(sm2, 1); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "w3fsio");
    EXPECT_EQ(e.line, 1480);
    EXPECT_EQ(gui_sm_create_error, 0) << "the slot cleared";
    EXPECT_EQ(guitest_hwnd(sm2), 0u);
    EXPECT_EQ(qw_window_count(), windows) << "no window left behind";
    EXPECT_EQ(gui_create_sm(sm2, 0), 0) << "quiet on a rebuild";
    parts_sm_mode = SM_NO_CHILD;
    EXPECT_EQ(gui_create_sm(sm2, 1), 0);
    EXPECT_EQ(guitest_hwnd(sm2), 0u);
    EXPECT_EQ(qw_window_count(), windows);
}

// The TipField: a pop-up tool window of its own class with no parent and no size; the Grid: its
// own class with the forced style bits and the fresh flag as creation parameter.
TEST_F(GuiParts, TipFieldAndGrid) {
    const int TIPFIELD = 39;
    Word t = guitest_create(TIPFIELD, form);
    ASSERT_TRUE(t);
    QwHwnd w = guitest_hwnd(t);
    EXPECT_EQ(guitest_class_of(w), std::u16string(instance_class_name(u"QuorvaTip")));
    EXPECT_EQ((uint32_t)qw_get_window_long(w, GWL_STYLE) & (WS_POPUP | WS_BORDER | WS_CHILD), WS_POPUP | WS_BORDER);
    EXPECT_TRUE(qw_get_window_long(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(qw_get_parent(w), 0u);
    QwRect r;
    qw_get_window_rect(w, &r);
    EXPECT_EQ(qw_rect_width(r) + qw_rect_height(r), 0);
    EXPECT_EQ(gui_window_object(w), t);

    qw_unregister_class(instance_class_name(u"QuorvaGrid"));
    QwClassInfo grid{instance_class_name(u"QuorvaGrid"), parts_grid_proc, 0, 0};
    qw_register_class(&grid);
    Word g = guitest_create(GC_GRID, form);
    ASSERT_TRUE(g);
    EXPECT_EQ(guitest_class_of(guitest_hwnd(g)), std::u16string(instance_class_name(u"QuorvaGrid")));
    EXPECT_EQ(parts_grid_param, 1);
    EXPECT_EQ(qw_get_window_long(guitest_hwnd(g), GWL_ID), (int64_t)g);
    const int32_t forced[GUI_STYLE_WORDS] = {(int32_t)WS_BORDER, (int32_t)WS_BORDER, 0, 0, 0, 0};
    gui_store_style_bits(g, forced);
    qw_destroy_window(guitest_hwnd(g));
    ASSERT_EQ(gui_create_grid(g, 0), (int)g);
    EXPECT_EQ(parts_grid_param, 0);
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(g), GWL_STYLE) & WS_BORDER);
}

// A Wizard97 sheet without HasApply and with HasHelp: wizard buttons, no Apply, Help; the dummy
// page gone; OnTop topmost; the focus given back. A page: added and selected, its placeholder
// gone, key 51 the page.
TEST_F(GuiParts, PropertySheetAndPage) {
    Word b = guitest_create(GC_BUTTON, form);
    qw_show_window(guitest_hwnd(form), SW_SHOW);
    qw_set_focus(guitest_hwnd(b));
    Word sheet = guitest_create(GC_PROPERTYSHEET, GUI_ROOT, 53);
    ASSERT_TRUE(sheet);
    uint8_t *r = guitest_rec(sheet);
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~0x400u) | 0x800u);  // no HasApply, HasHelp
    gui_rec_set_u32(r, GREC_OPTIONS, gui_rec_u32(r, GREC_OPTIONS) | GO_ONTOP);
    qw_destroy_window(guitest_hwnd(sheet));
    qw_set_focus(guitest_hwnd(b));
    ASSERT_EQ(gui_create_property_sheet(sheet, 1), 1);
    QwHwnd s = guitest_hwnd(sheet);
    EXPECT_NE(child_with_id(s, ID_PSBACK), 0u) << "a wizard";
    EXPECT_EQ(child_with_id(s, ID_APPLY_NOW), 0u);
    EXPECT_NE(child_with_id(s, IDHELP), 0u);
    EXPECT_EQ(qw_send(s, PSM_GETCURRENTPAGEHWND, 0, 0), 0) << "the dummy page removed";
    EXPECT_TRUE(qw_get_window_long(s, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(qw_get_focus(), guitest_hwnd(b)) << "the focus back";
    EXPECT_EQ(gui_window_object(s), sheet);
    EXPECT_EQ(gui_property_sheet_busy, 0);

    Word page = guitest_create(GC_PROPERTYPAGE, sheet);
    ASSERT_TRUE(page);
    QwHwnd p = guitest_hwnd(page);
    // Placed by its set-up: in a wizard its top margin is its left one, down to that margin
    // above the divider line.
    QwRect pr, dr;
    qw_get_window_rect(p, &pr);
    qw_get_window_rect(child_with_id(s, 12326), &dr);
    QwPoint origin{0, 0};
    qw_client_to_screen(s, &origin);
    EXPECT_EQ(pr.top - origin.y, pr.left - origin.x);
    EXPECT_EQ(pr.bottom, dr.top - (pr.left - origin.x));
    EXPECT_EQ(pr.right, dr.right);
    EXPECT_EQ(qw_send(s, PSM_GETCURRENTPAGEHWND, 0, 0), (int64_t)p) << "added and selected";
    EXPECT_EQ(child_with_id(p, 1), 0u) << "the placeholder destroyed";
    EXPECT_NE(wprop_get(p, WPROP_PROPERTY_PAGE), 0u);
    EXPECT_EQ(gui_window_object(p), page);
    EXPECT_EQ(qw_get_window_long(p, GWL_STYLE) & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              (int64_t)(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
}

// A lock-key StatusField shows its indicator ("C" before the keyboard is first read, then as
// the key stands); its rectangle is kept and the bar invalidated over it grown by the edge.
TEST_F(GuiParts, StatusFields) {
    Word bar = guitest_create(GC_STATUSBAR, form, 0, 1);
    ASSERT_TRUE(bar);
    qw_move_window(guitest_hwnd(bar), 0, 0, 300, 30, false);
    const struct {
        uint8_t style;
        const char16_t *text;
    } cases[] = {{SF_CAPS, u"C"}, {SF_NUM, u"N"}, {SF_SCROLL, u"S"}, {30, u""}};
    for (const auto &c : cases) {
        Word f = guitest_create(GC_STATUSFIELD, bar, c.style, 1);
        ASSERT_TRUE(f);
        EXPECT_EQ(held_text(f), c.text) << (int)c.style;
    }
    qwt_set_key_state(VK_CAPITAL, 0);
    gui_lock_keys_refresh();
    Word off = guitest_create(GC_STATUSFIELD, bar, SF_CAPS, 1);
    EXPECT_EQ(held_text(off), u"");
    qwt_set_key_state(VK_CAPITAL, 1);
    gui_lock_keys_refresh();
    EXPECT_EQ(gui_create_status_field(off, 1), 1);
    EXPECT_EQ(held_text(off), u"C");

    guitest_set_posn_size(off, 4, 10, 20, 50);
    uint32_t flags = gui_rec_flags(guitest_rec(off));
    gui_rec_set_u32(guitest_rec(off), GREC_FLAGS, (flags & ~GF_EDGE) | (3u << GF_EDGE_SHIFT));  // Groove
    qw_validate_rect(guitest_hwnd(bar), nullptr);
    EXPECT_EQ(gui_create_status_field(off, 1), 1);
    EXPECT_EQ(gui_rec_u32(guitest_rec(off), GREC_PART_RECT), 10u);
    EXPECT_EQ(gui_rec_u32(guitest_rec(off), GREC_PART_RECT + 12), 24u);
    EXPECT_FLOAT_EQ(gui_rec_float(guitest_rec(off), GREC_SIZE + 4), 50);
    QwRect dirty;
    ASSERT_TRUE(qw_get_update_rect(guitest_hwnd(bar), &dirty));
    EXPECT_EQ(dirty.left, 8);
    EXPECT_EQ(dirty.top, 2);
    EXPECT_EQ(dirty.right, 62);
    EXPECT_EQ(dirty.bottom, 26);
    EXPECT_EQ(guitest_hwnd(off), 0u) << "no window";
}

// A TabBtn keeps the region of its outline in its window field: for Align Top the rectangle one
// pixel wider, its outline from a pixel above the top to one short of the wider right edge; the
// appliers do not take that region for a window.
TEST_F(GuiParts, TabButtonRegion) {
    Word bar = guitest_create(GC_TABBAR, form, 0, 1);
    ASSERT_TRUE(bar);
    Word t = guitest_create(GC_TABBTN, bar, 0, 1);
    ASSERT_TRUE(t);
    for (uint8_t align : {0, 1}) {
        uint64_t old = gui_rec_u64(guitest_rec(t), GREC_HWND);
        if (old) qw_delete_object((QwGdiObj)old);
        guitest_set_posn_size(t, 0, 10, 20, 40);
        guitest_rec(t)[GREC_ALIGN] = align;
        ASSERT_EQ(gui_create_tab_btn(t, 1), 1);
        QwGdiObj region = (QwGdiObj)gui_rec_u64(guitest_rec(t), GREC_HWND);
        QwRect box;
        ASSERT_NE(qw_get_rgn_box_kind(region, &box), QW_ERROR);
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, align ? -1 : 0);
        EXPECT_EQ(box.bottom, 20);
        EXPECT_EQ(box.right, 50) << (int)align;
        EXPECT_EQ(apply_window(guitest_rec(t)), 0u) << "the region is no window";
    }
    qw_delete_object((QwGdiObj)gui_rec_u64(guitest_rec(t), GREC_HWND));
    gui_rec_set_u64(guitest_rec(t), GREC_HWND, 0);
}

// The sheet's bitmaps must be Bitmap objects: DOMAIN ERROR at creation, no sheet and no page left
// behind, and only 0 on a rebuild. A sheet given Posn and Size is placed there.
TEST_F(GuiParts, PropertySheetBitmapsAndPlacement) {
    Word named = guitest_named(GC_FORM, GUI_ROOT, u"fm");
    Word bitmap = guitest_bitmap(u"bm");
    ASSERT_TRUE(named && bitmap);
    Word sheet = guitest_create(GC_PROPERTYSHEET, GUI_ROOT, 0, 1);
    ASSERT_TRUE(sheet);
    qw_destroy_window(guitest_hwnd(sheet));
    gui_rec_set_u64(guitest_rec(sheet), GREC_HWND, 0);
    size_t windows = qw_window_count(), pages = qw_property_page_count();
    const struct {
        int slot, line;
    } checked[] = {{58, 2007}, {59, 2018}};  // WaterMarkBitmap, HeaderBitmap
    for (const auto &c : checked) {
        gui_held_set(sheet, c.slot, ws_word(pk_vector_from_wstr(u"fm")));
        AplErr e = apl_catch([&] { gui_create_property_sheet(sheet, 1); });
        EXPECT_TRUE(e.raised) << c.line;
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        EXPECT_EQ(e.source, "w3create");
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(gui_create_property_sheet(sheet, 0), 0) << "quiet on a rebuild";
        EXPECT_EQ(guitest_hwnd(sheet), 0u);
        EXPECT_EQ(qw_window_count(), windows);
        EXPECT_EQ(qw_property_page_count(), pages);
        gui_held_set(sheet, c.slot, ws_word(pk_vector_from_wstr(u"bm")));
    }
    guitest_set_posn_size(sheet, 30, 40, 200, 250);
    ASSERT_EQ(gui_create_property_sheet(sheet, 1), 1) << "both naming a Bitmap";
    QwRect r;
    qw_get_window_rect(guitest_hwnd(sheet), &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(qw_rect_width(r), 250);
    EXPECT_EQ(qw_rect_height(r), 200);
}

// A page hides the wizard header when no sibling answers PSM_QUERYSIBLINGS or LastPage is set;
// HasHelp (set by default) asks for a Help button.
TEST_F(GuiParts, PropertyPageFlags) {
    Word sheet = guitest_create(GC_PROPERTYSHEET, GUI_ROOT, 53);
    ASSERT_TRUE(sheet);
    auto page_flags = [](Word page) {
        return qw_property_page_flags((QwPropPage)wprop_get(guitest_hwnd(page), WPROP_PROPERTY_PAGE));
    };
    Word alone = guitest_create(GC_PROPERTYPAGE, sheet);
    ASSERT_TRUE(alone);
    EXPECT_EQ(page_flags(alone) & (PSP_DLGINDIRECT | PSP_USETITLE | PSP_HIDEHEADER | PSP_HASHELP),
              PSP_DLGINDIRECT | PSP_USETITLE | PSP_HIDEHEADER | PSP_HASHELP) << "HasHelp by default";

    qw_set_window_long(guitest_hwnd(sheet), GWL_WNDPROC, (int64_t)parts_sheet_with_sibling);
    gui_props_reset_defaults(GC_PROPERTYPAGE, GuiClassTable[GC_PROPERTYPAGE].kind, sheet);
    gui_staging.flags &= ~0x800u;  // no HasHelp
    ns_push_frame();
    gui_enter_object_space(sheet);
    Word answered = gui_create_object(1);
    ns_pop_frame();
    ASSERT_TRUE(answered);
    EXPECT_EQ(page_flags(answered) & (PSP_HIDEHEADER | PSP_HASHELP), 0u) << "a sibling answered";

    Word last = guitest_create(GC_PROPERTYPAGE, sheet);
    ASSERT_TRUE(last);
    EXPECT_FALSE(page_flags(last) & PSP_HIDEHEADER);
    gui_rec_set_u32(guitest_rec(last), GREC_OPTIONS, gui_rec_u32(guitest_rec(last), GREC_OPTIONS) | GO_LAST_PAGE);
    QwHwnd old = guitest_hwnd(last);
    ASSERT_EQ(gui_create_property_page(last, 1), 1);
    EXPECT_NE(guitest_hwnd(last), old);
    EXPECT_TRUE(page_flags(last) & PSP_HIDEHEADER) << "LastPage";
    qw_set_window_long(guitest_hwnd(sheet), GWL_WNDPROC, (int64_t)qw_property_sheet_proc);
}

