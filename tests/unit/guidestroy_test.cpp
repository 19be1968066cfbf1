// Destroying the operating-system side of GUI objects: objects made through the framework, their
// handles put in place where their creators have not landed yet, then destroyed and qwin asked
// what is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gui/destroy/destroy.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/objrefs.h"
#include "gui/props/coords.h"
#include "gui/objservices.h"
#include "gui/windows/repaint.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/window/clipboard.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/metafile.h"
#include "host/draw/printdoc.h"
#include "partners/winless.h"

namespace {

const int GUIDESTROY_SPLITTER = 65, GUIDESTROY_COOLBAR = 66;

// What the subclass procedures saw.
struct GuidestroySeen {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
    int flag;
};
std::vector<GuidestroySeen> guidestroy_seen;
QwWndProc guidestroy_base;
uint32_t guidestroy_watch;        // the message recorded
const int *guidestroy_flag;       // the flag read as it arrives
QwMenu guidestroy_replacement;    // the form's answer to 2221

int64_t guidestroy_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == guidestroy_watch) {
        guidestroy_seen.push_back({msg, wp, lp, guidestroy_flag ? *guidestroy_flag : 0});
        if (msg == WM_MDIDESTROY || msg == GUI_MSG_SPLITTER_REMOVE) {
            qw_destroy_window((QwHwnd)wp);
            return 0;
        }
        if (msg == GUI_MSG_REPLACE_MENUBAR) {
            *reinterpret_cast<QwMenu *>(lp) = guidestroy_replacement;
            return 0;
        }
    }
    return qw_call_window_proc(guidestroy_base, h, msg, wp, lp);
}

void guidestroy_watch_window(uint64_t w, uint32_t msg, const int *flag) {
    guidestroy_seen.clear();
    guidestroy_watch = msg;
    guidestroy_flag = flag;
    guidestroy_base = (QwWndProc)qw_set_window_long((QwHwnd)w, GWL_WNDPROC, (int64_t)guidestroy_proc);
}

uint64_t guidestroy_hwnd(Word index) { return gui_rec_u64(gui_object_get(index), GREC_HWND); }

// The object's window replaced by a visible top-level one, bound to it, that can hold a menu.
uint64_t guidestroy_own_frame(Word index) {
    qw_destroy_window((QwHwnd)guidestroy_hwnd(index));
    QwHwnd w = qw_create_window(0, u"QuorvaObject", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, 0, 0, (int64_t)index);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, w);
    return w;
}

void guidestroy_set(Word index, int offset, uint64_t value) { gui_rec_set_u64(gui_object_get(index), offset, value); }
uint64_t guidestroy_get(Word index, int offset) { return gui_rec_u64(gui_object_get(index), offset); }

// A menu object placed at a position of its parent's menu.
// A menu child made last in its parent's menu: the creator puts its item there.
Word guidestroy_menu_child(int cls, Word parent, int32_t position) {
    Word index = guitest_create(cls, parent);
    EXPECT_EQ(gui_menu_position(gui_object_get(index)), position);
    return index;
}

int64_t guidestroy_hook_proc_base;
int guidestroy_props_left = -1;
int64_t guidestroy_cbt(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HCBT_DESTROYWND) {
        guidestroy_hook_proc_base = qw_get_window_long((QwHwnd)wp, GWL_WNDPROC);
        guidestroy_props_left = wprop_find_window(wp) ? 1 : 0;
    }
    return qw_call_next_hook_ex(0, code, wp, lp);
}

int guidestroy_released;
void guidestroy_release(uint64_t) { guidestroy_released++; }

}  // namespace

struct GuiDestroy : ::testing::Test {
    Word form = 0;
    void SetUp() override {
        guitest_begin();
        gui_high_accessibility = -1;
        form = guitest_named(GC_FORM, GUI_ROOT, u"F");
        ASSERT_NE(form, 0u);
    }
    void TearDown() override {
        gui_deferred_menu_alloc = malloc;
        gui_free_deferred_menus();
        guitest_end();
        gui_unregister_classes();
    }
};

// The standard controls lose their window; the record keeps the handle for the framework.
TEST_F(GuiDestroy, ControlsLoseTheirWindow) {
    const int classes[] = {GC_BUTTON, GC_EDIT, GC_LIST, GC_COMBO, GC_TRACKBAR, GC_TREEVIEW, GC_MMCONTROL, GC_GROUP};
    for (int cls : classes) {
        SCOPED_TRACE(cls);
        Word index = guitest_create(cls, form);
        uint64_t w = guidestroy_hwnd(index);
        ASSERT_TRUE(qw_is_window((QwHwnd)w));
        gui_class_destroy(index);
        EXPECT_FALSE(qw_is_window((QwHwnd)w));
        EXPECT_EQ(guidestroy_hwnd(index), w);
        gui_destroy_object(index);  // a second release of the stale window does nothing
    }
}

// Inside an MDIClient a Form goes through WM_MDIDESTROY with the flag up only for the send; any
// Form empties the deferred list.
TEST_F(GuiDestroy, FormsAndTheMdiClient) {
    Word client = guitest_create(GC_MDICLIENT, form);
    Word child = guitest_create(GC_FORM, client);
    uint64_t cw = guidestroy_hwnd(child), mw = guidestroy_hwnd(client);
    guidestroy_watch_window(mw, WM_MDIDESTROY, &gui_mdi_destroying);
    QwMenu waiting = qw_create_menu();
    gui_defer_menu(waiting);
    gui_class_destroy(child);
    ASSERT_EQ(guidestroy_seen.size(), 1u);
    EXPECT_EQ(guidestroy_seen[0].wp, cw);
    EXPECT_EQ(guidestroy_seen[0].flag, 1);
    EXPECT_EQ(gui_mdi_destroying, 0);
    EXPECT_FALSE(qw_is_window((QwHwnd)cw));
    EXPECT_EQ(gui_deferred_menu_count(), 0u);
    EXPECT_EQ(qwt_menu_destroy_calls(waiting), 1u);

    gui_destroy_object(child);
    gui_class_destroy(client);  // a Grid, Spinner or MDIClient clears its field
    EXPECT_FALSE(qw_is_window((QwHwnd)mw));
    EXPECT_EQ(guidestroy_hwnd(client), 0u);
    gui_destroy_object(client);

    uint64_t fw = guidestroy_hwnd(form);
    gui_defer_menu(qw_create_menu());
    gui_destroy_object(form);
    EXPECT_FALSE(qw_is_window((QwHwnd)fw));
    EXPECT_EQ(gui_deferred_menu_count(), 0u);
    EXPECT_EQ(qw_menu_count(), 0u);
}

// A Scroll gets its base procedure back and loses every stored property before its window goes.
TEST_F(GuiDestroy, ScrollRestoresItsProcedure) {
    Word index = guitest_create(GC_SCROLL, form);
    uint64_t w = guidestroy_hwnd(index);
    int64_t base = (int64_t)guidestroy_get(index, GREC_BASE_PROC);
    ASSERT_NE(base, 0);
    ASSERT_NE(qw_get_window_long((QwHwnd)w, GWL_WNDPROC), base);
    guidestroy_released = 0;
    wprop_set(w, 99, 7, guidestroy_release);
    uint64_t hook = qw_set_windows_hook_ex(WH_CBT, guidestroy_cbt, 0);
    gui_class_destroy(index);
    qw_unhook_windows_hook_ex(hook);
    EXPECT_FALSE(qw_is_window((QwHwnd)w));
    EXPECT_EQ(guidestroy_hook_proc_base, base);
    EXPECT_EQ(guidestroy_props_left, 0);
    EXPECT_EQ(guidestroy_released, 1);
}

// A Calendar's day-state buffer goes with it (the sanitizer tree sees a leak); an Animation and
// a Spinner clear their field.
TEST_F(GuiDestroy, CalendarAnimationSpinner) {
    Word cal = guitest_create(GC_CALENDAR, form);
    uint64_t w = guidestroy_hwnd(cal);
    wprop_set(w, WPROP_CALENDAR_DAYSTATE, (uint64_t)(uintptr_t)malloc(48));
    gui_class_destroy(cal);
    EXPECT_FALSE(qw_is_window((QwHwnd)w));
    EXPECT_EQ(wprop_get(w, WPROP_CALENDAR_DAYSTATE), 0u);
    for (int cls : {82, (int)GC_SPINNER, (int)GC_GRID}) {
        Word index = guitest_create(cls, form);
        uint64_t x = guidestroy_hwnd(index);
        gui_class_destroy(index);
        EXPECT_FALSE(qw_is_window((QwHwnd)x));
        EXPECT_EQ(guidestroy_hwnd(index), 0u);
    }
}

// The Session object lets go of the session window, which stays.
TEST_F(GuiDestroy, SessionWindowStays) {
    uint64_t w = guidestroy_hwnd(form);
    guidestroy_watch_window(w, GUI_MSG_SESSION_UNBIND, nullptr);
    gui_destroy_session(form);
    EXPECT_EQ(guidestroy_seen.size(), 1u);
    EXPECT_TRUE(qw_is_window((QwHwnd)w));
    EXPECT_EQ(gui_window_object(w), 0u);
    EXPECT_EQ(guidestroy_hwnd(form), 0u);
    qw_destroy_window((QwHwnd)w);
}

// A menu bar waits on the deferred list for its form; the form's replacement is installed.
TEST_F(GuiDestroy, MenuBarWaitsForItsForm) {
    uint64_t fw = guidestroy_own_frame(form);
    Word bar = guitest_create(GC_MENUBAR, form);
    QwMenu menu = (QwMenu)guidestroy_get(bar, GREC_OS_HANDLE);
    ASSERT_NE(menu, 0u);
    ASSERT_TRUE(qw_set_menu((QwHwnd)fw, menu));
    guidestroy_replacement = qw_create_menu();
    guidestroy_watch_window(fw, GUI_MSG_REPLACE_MENUBAR, &gui_menubar_removing);
    gui_destroy_object(bar);
    ASSERT_EQ(guidestroy_seen.size(), 1u);
    EXPECT_EQ(guidestroy_seen[0].flag, 1);
    EXPECT_EQ(gui_menubar_removing, 0);
    EXPECT_EQ(qw_get_menu((QwHwnd)fw), guidestroy_replacement);
    EXPECT_EQ(gui_deferred_menu_count(), 1u);
    EXPECT_EQ(qwt_menu_destroy_calls(menu), 0u);
    gui_destroy_object(form);
    EXPECT_EQ(qwt_menu_destroy_calls(menu), 1u);
    EXPECT_EQ(gui_deferred_menu_count(), 0u);
    EXPECT_EQ(qw_menu_count(), 0u);
    EXPECT_EQ(qwt_live(), 2u);  // the hidden main window and its menu font alone
}

// Without a node the menu bar is destroyed at once; a form that answers nothing is left
// without a menu.
TEST_F(GuiDestroy, MenuBarWithoutANode) {
    uint64_t fw = guidestroy_own_frame(form);
    Word bar = guitest_create(GC_MENUBAR, form);
    QwMenu menu = (QwMenu)guidestroy_get(bar, GREC_OS_HANDLE);
    qw_set_menu((QwHwnd)fw, menu);
    gui_deferred_menu_alloc = [](size_t) -> void * { return nullptr; };
    gui_destroy_object(bar);
    EXPECT_EQ(qwt_menu_destroy_calls(menu), 1u);
    EXPECT_EQ(gui_deferred_menu_count(), 0u);
    EXPECT_EQ(qw_get_menu((QwHwnd)fw), 0u);
}

// The second of four items goes by position and the ones after it move down; a visible parent
// is marked for redrawing. A popup menu leaves its bar by position too; a stand-alone popup is
// destroyed.
TEST_F(GuiDestroy, MenuItemsRenumber) {
    Word bar = guitest_create(GC_MENUBAR, form);
    Word menu = guidestroy_menu_child(GC_MENU, bar, 1);
    Word items[4];
    for (int i = 0; i < 4; i++) items[i] = guidestroy_menu_child(i == 2 ? GC_SEPARATOR : GC_MENUITEM, menu, i + 1);
    uint8_t *m = gui_object_get(menu);
    gui_rec_set_u32(m, GREC_FLAGS, gui_rec_flags(m) | GF_VISIBLE);
    QwMenu sub = (QwMenu)guidestroy_get(menu, GREC_OS_HANDLE);
    gui_destroy_object(items[1]);
    ASSERT_EQ(qw_get_menu_item_count(sub), 3);
    EXPECT_EQ(qw_get_menu_item_id(sub, 0), (int64_t)items[0]);
    EXPECT_EQ(qw_get_menu_item_id(sub, 2), (int64_t)items[3]);
    EXPECT_EQ(gui_menu_position(gui_object_get(items[0])), 1);
    EXPECT_EQ(gui_menu_position(gui_object_get(items[2])), 2);
    EXPECT_EQ(gui_menu_position(gui_object_get(items[3])), 3);
    EXPECT_TRUE(gui_rec_flags(gui_object_get(menu)) & GF_MENU_REDRAW);
    gui_destroy_object(items[2]);  // the separator
    EXPECT_EQ(qw_get_menu_item_count(sub), 2);
    EXPECT_EQ(gui_menu_position(gui_object_get(items[3])), 2);

    QwMenu bar_menu = (QwMenu)guidestroy_get(bar, GREC_OS_HANDLE);
    gui_destroy_object(menu);
    EXPECT_EQ(qw_get_menu_item_count(bar_menu), 0);
    EXPECT_EQ(qw_get_menu_item_count(sub), -1);

    Word popup = guitest_create(GC_MENU, form);
    QwMenu alone = (QwMenu)guidestroy_get(popup, GREC_OS_HANDLE);
    ASSERT_NE(alone, 0u);
    gui_destroy_object(popup);
    EXPECT_EQ(qwt_menu_destroy_calls(alone), 1u);
    gui_destroy_object(bar);
    EXPECT_EQ(qwt_menu_destroy_calls(bar_menu), 0u);
    gui_free_deferred_menus();
    EXPECT_EQ(qwt_menu_destroy_calls(bar_menu), 1u);
    EXPECT_EQ(qw_menu_count(), 0u);
}

// A drawn Rect erases the box of its region widened by half its line width; without a region
// the whole window. Its region and second handle go.
TEST_F(GuiDestroy, GraphicUncoversItsArea) {
    uint64_t fw = guidestroy_own_frame(form);
    for (bool with_region : {true, false}) {
        SCOPED_TRACE(with_region);
        Word rect = guitest_create(22, form);
        uint8_t *r = gui_object_get(rect);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_GRAPHIC_DRAWN);
        QwGdiObj region = with_region ? qw_create_rect_rgn(10, 20, 30, 40) : 0;
        QwGdiObj second = qw_create_rect_rgn(0, 0, 1, 1);
        guidestroy_set(rect, GREC_OS_HANDLE, region);
        guidestroy_set(rect, GREC_OS_HANDLE + 8, second);
        qw_validate_rect((QwHwnd)fw, nullptr);
        gui_class_destroy(rect);
        QwRect u{};
        ASSERT_TRUE(qw_get_update_rect((QwHwnd)fw, &u));
        QwRect client{};
        qw_get_client_rect((QwHwnd)fw, &client);
        QwRect want = with_region ? QwRect{9, 19, 31, 41} : client;
        EXPECT_EQ(u.left, want.left);
        EXPECT_EQ(u.top, want.top);
        EXPECT_EQ(u.right, want.right);
        EXPECT_EQ(u.bottom, want.bottom);
        EXPECT_FALSE(qw_delete_object(second));
        if (region) {
            EXPECT_FALSE(qw_delete_object(region));
        }
        EXPECT_EQ(guidestroy_get(rect, GREC_OS_HANDLE), 0u);
        EXPECT_EQ(guidestroy_get(rect, GREC_OS_HANDLE + 8), 0u);
        gui_destroy_object(rect);
    }
}

// An icon or cursor of 1 by 1 (its own bitmaps the only ones left alive).
static uint64_t guidestroy_icon(bool is_icon) {
    QwGdiObj color = qw_create_bitmap(1, 1, 1, 32, nullptr), mask = qw_create_bitmap(1, 1, 1, 1, nullptr);
    QwIconInfo info{is_icon, 0, 0, mask, color};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(color);
    qw_delete_object(mask);
    return icon;
}

// Fonts, bitmaps, icons, cursors (with both their bitmaps), clips, image lists and metafiles
// release their handles.
TEST_F(GuiDestroy, PicturesAndFontsReleaseTheirHandles) {
    size_t before = qwt_live();
    struct Case {
        int cls;
        uint64_t first, second;
    } cases[] = {
        {GC_FONT, qw_create_rect_rgn(0, 0, 1, 1), 0},
        {25, qw_global_alloc(GMEM_MOVEABLE, 16), qw_create_bitmap(1, 1, 1, 32, nullptr)},
        {GC_ICON, guidestroy_icon(true), 0},
        {27, guidestroy_icon(false), 0},
        {33, qw_create_rect_rgn(0, 0, 2, 2), 0},
        {GC_IMAGELIST, qw_image_list_create(16, 16, 0, 1, 1), 0},
        {GC_METAFILE, qw_close_meta_file(qw_create_meta_file(1, 1)), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cls);
        Word index = guitest_create(c.cls, GUI_ROOT);
        int offset = c.cls == GC_METAFILE ? GREC_METAFILE_HANDLE : GREC_OS_HANDLE;
        if (uint64_t made = guidestroy_get(index, offset)) qw_delete_object((QwGdiObj)made);  // a Font's own
        guidestroy_set(index, offset, c.first);
        if (c.second) guidestroy_set(index, GREC_OS_HANDLE + 8, c.second);
        gui_class_destroy(index);
        EXPECT_EQ(guidestroy_get(index, offset), 0u);
        gui_destroy_object(index);
    }
    EXPECT_EQ(qwt_live(), before);
}

// A Printer in the middle of a page ends it and the document before its DC goes.
TEST_F(GuiDestroy, PrinterEndsPageAndDocument) {
    Word printer = guitest_create(GC_PRINTER, GUI_ROOT);
    QwHdc dc = qw_create_compatible_dc(0);
    ASSERT_GT(qw_start_doc(dc, u"job"), 0);
    ASSERT_GT(qw_start_page(dc), 0);
    guidestroy_set(printer, GREC_OS_HANDLE, dc);
    gui_rec_set_u32(gui_object_get(printer), GREC_PRINTER_DOC, 1);
    gui_class_destroy(printer);
    const std::vector<QwPrintEvent> &calls = qwt_print_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].call, QW_PRINT_END_PAGE);
    EXPECT_EQ(calls[3].call, QW_PRINT_END_DOC);
    EXPECT_EQ(qw_get_map_mode(dc), 0);  // deleted after them
    EXPECT_EQ(gui_rec_u32(gui_object_get(printer), GREC_PRINTER_DOC), 0u);
    EXPECT_EQ(guidestroy_get(printer, GREC_OS_HANDLE), 0u);
}

// A Timer's timer is started at creation and killed with it: its id is free again.
TEST_F(GuiDestroy, TimerIsKilled) {
    QwHwnd root = (QwHwnd)gui_object_hwnd(GUI_ROOT);
    gui_props_reset_defaults(GC_TIMER, GuiClassTable[GC_TIMER].kind);
    gui_staging.interval = 100;
    Word kept = gui_create_object(1);
    gui_props_reset_defaults(GC_TIMER, GuiClassTable[GC_TIMER].kind);
    gui_staging.interval = 100;
    Word gone = gui_create_object(1);
    gui_destroy_object(gone);
    EXPECT_FALSE(qw_kill_timer(root, gone));
    EXPECT_TRUE(qw_kill_timer(root, kept));
}

// A Splitter lets go of its window and has the tracking remove it; a CoolBand leaves its bar by
// its position; a PropertyPage's page leaves its sheet with the flag up.
TEST_F(GuiDestroy, SplitterBandAndPage) {
    Word split = guitest_create(GUIDESTROY_SPLITTER, form);
    QwHwnd sw = qw_create_window(0, u"QuorvaObject", u"", WS_CHILD, 0, 0, 4, 4, (QwHwnd)guidestroy_hwnd(form), 0, (int64_t)split);
    guidestroy_set(split, GREC_OS_HANDLE, sw);
    guidestroy_watch_window(sw, GUI_MSG_SPLITTER_REMOVE, nullptr);
    gui_class_destroy(split);
    ASSERT_EQ(guidestroy_seen.size(), 1u);
    EXPECT_EQ(guidestroy_seen[0].wp, sw);
    EXPECT_FALSE(qw_is_window(sw));
    EXPECT_EQ(guidestroy_get(split, GREC_OS_HANDLE), 0u);

    Word bar = guitest_create(GUIDESTROY_COOLBAR, form);
    guitest_create(GC_COOLBAND, bar);
    Word second = guitest_create(GC_COOLBAND, bar);
    guidestroy_watch_window(guidestroy_hwnd(bar), WM_USER + 2, nullptr);
    uint64_t band_window = guidestroy_hwnd(second);
    gui_destroy_object(second);
    ASSERT_EQ(guidestroy_seen.size(), 1u);
    EXPECT_EQ(guidestroy_seen[0].wp, 1u);
    EXPECT_EQ(band_window, guidestroy_hwnd(bar));  // a band's window field is its bar's
    EXPECT_TRUE(qw_is_window((QwHwnd)band_window));

    Word sheet = guitest_create(GC_PROPERTYSHEET, form);
    Word page = guitest_create(GC_PROPERTYPAGE, sheet);
    uint64_t pw = guidestroy_hwnd(page);
    wprop_set(pw, WPROP_PAGE_HANDLE, 0x5150);
    guidestroy_watch_window(guidestroy_hwnd(sheet), PSM_REMOVEPAGE, &gui_sheet_operation);
    gui_class_destroy(page);
    ASSERT_EQ(guidestroy_seen.size(), 1u);
    EXPECT_EQ(guidestroy_seen[0].lp, 0x5150);
    EXPECT_EQ(guidestroy_seen[0].flag, 1);
    EXPECT_EQ(gui_sheet_operation, 0);
    EXPECT_EQ(guidestroy_hwnd(page), 0u);
    qw_destroy_window((QwHwnd)pw);  // the sheet's part in a real one
}

// A TabBtn's window field holds its region, which goes with it.
TEST_F(GuiDestroy, TabBtnRegion) {
    Word bar = guitest_create(GC_TABBAR, form);
    Word tab = guitest_create(GC_TABBTN, bar);
    qw_destroy_window((QwHwnd)guidestroy_hwnd(tab));
    QwGdiObj region = qw_create_rect_rgn(0, 0, 5, 5);
    guidestroy_set(tab, GREC_HWND, region);
    gui_class_destroy(tab);
    EXPECT_FALSE(qw_delete_object(region));
    EXPECT_EQ(guidestroy_hwnd(tab), 0u);
}

// An OCXClass gives back its own reference slot; a slot out of the table is left alone.
TEST_F(GuiDestroy, OcxClassReleasesItsSlot) {
    ctl_services_seen.com_scripted = true;  // the class loads
    ctl_services_seen.com_answer = 0;
    Word cls = guitest_create(GC_OCXCLASS, GUI_ROOT);
    int slot = gui_object_ref_add(cls);
    ASSERT_GT(slot, 0);
    gui_rec_set_u32(gui_object_get(cls), GREC_OCX_REF_SLOT, (uint32_t)slot);
    gui_class_destroy(cls);
    EXPECT_EQ(gui_object_ref_add(form), slot);  // the first empty slot again
    for (int32_t bad : {-3, GUI_REFS_MAX + 1}) {
        Word other = guitest_create(GC_OCXCLASS, GUI_ROOT);
        gui_rec_set_u32(gui_object_get(other), GREC_OCX_REF_SLOT, (uint32_t)bad);
        gui_destroy_object(other);
    }
    EXPECT_EQ(gui_object_ref_index(slot), form);
    ctl_services_forget();
}

// The session parts make nothing: a rebuild succeeds, ⎕WC fails.
TEST(GuiDestroySessionParts, CreateAnswers) {
    EXPECT_EQ(gui_create_session_part(5, 1), 0);
    EXPECT_EQ(gui_create_session_part(5, 0), 1);
}

// A StatusField erases its rectangle, widened by its edge, on its bar, whose paint cache is
// marked for erasing.
TEST_F(GuiDestroy, StatusFieldErasesItsPlace) {
    Word bar = guitest_create(GC_STATUSBAR, form);
    QwHwnd bw = (QwHwnd)guidestroy_hwnd(bar);
    qw_move_window(bw, 0, 0, 200, 40, false);
    Word field = guitest_create(GC_STATUSFIELD, bar, 0, COORD_PIXEL);
    qw_destroy_window((QwHwnd)guidestroy_hwnd(field));
    uint8_t *r = gui_object_get(field);
    gui_rec_set_u64(r, GREC_HWND, 0);
    const float posn_size[4] = {5, 10, 10, 20};
    for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_POSN + 4 * i, posn_size[i]);
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_EDGE) | (uint32_t)EDGE_GROOVE << GF_EDGE_SHIFT);
    GuiPaintCache cache{nullptr, 0, 0, 1};
    wprop_set(bw, WPROP_PAINT_CACHE, (uint64_t)(uintptr_t)&cache);
    qw_validate_rect(bw, nullptr);
    gui_class_destroy(field);
    QwRect u{};
    ASSERT_TRUE(qw_get_update_rect(bw, &u));
    EXPECT_EQ(u.left, 8);
    EXPECT_EQ(u.top, 3);
    EXPECT_EQ(u.right, 32);
    EXPECT_EQ(u.bottom, 17);
    EXPECT_EQ(cache.dirty, 1);
    wprop_remove(bw, WPROP_PAINT_CACHE);
}
