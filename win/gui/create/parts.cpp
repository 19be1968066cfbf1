// The creators of the windows with classes of their own (Static, SM, TipField, Grid), of
// property sheets and their pages, and of the two bar parts that have no window (StatusField,
// TabBtn).
//
// Routines: gui_create_static ("DUZEzozod"), gui_create_sm (one SM at a time, gui_sm_create_error
// raised from "w3fsio"), gui_create_tip_field, gui_create_grid (the block offered to
// grid_upgrade_layout, fresh flag as creation parameter), gui_create_property_sheet (dummy page
// removed, WaterMarkBitmap and HeaderBitmap checked, gui_property_sheet_busy),
// gui_create_property_page (placeholder id 1 removed, key 51 the page, gui_page_setup); the pages'
// dialog procedure and the sheet's callback are propsheet.cpp's,
// gui_create_status_field (the lock-key indicator table, gui_lock_keys_refresh), gui_create_tab_btn
// (the region of tab_outline in the window field), gui_part_set_rect.
#include <string>

#include "controls/pictures/preview.h"
#include "err.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/create/create.h"
#include "gui/geometry/initrect.h"
#include "gui/create/ctlservices.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/repaint.h"
#include "gui/windows/statusfield.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/region.h"
#include "session/winhelp.h"
#include "sm/sm.h"

constexpr uint32_t SM_STYLE = WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP;
constexpr uint32_t PSH_USEHBMWATERMARK = 0x10000, PSH_STRETCHWATERMARK = 0x40000, PSH_USEHBMHEADER = 0x100000;
constexpr uint32_t PSH_HEADER_SIZE = 96, PSP_PAGE_SIZE = 104;
constexpr uint32_t GF_HAS_APPLY = 0x400, GF_HAS_HELP = 0x800;
constexpr int STYLE_WIZARD = 46, STYLE_WIZARD97 = 53;
constexpr int GC_BITMAP_CLASS = 25;
constexpr int HELD_WATERMARK = 58, HELD_HEADERBITMAP = 59;
constexpr int PARTS_L_WATERMARK = 2007, PARTS_L_HEADERBITMAP = 2018, PARTS_L_SM = 1480;
constexpr size_t PAGE_TITLE_MAX = 128;
constexpr uint64_t PAGE_PLACEHOLDER_ID = 1;
constexpr int ALIGN_TOP = 1, ALIGN_BOTTOM = 4;

int32_t gui_sm_create_error;
int gui_property_sheet_busy;
static QwHwnd parts_sm_window;         // the SM window last made

// ---- Static, SM, TipField and Grid ----

// A child window of the parent object's window with the index as id (when it is a child), bound
// to the object and stored in the record; the class name is one of the start-up classes.
static QwHwnd parts_child(Word index, const char16_t *base, uint32_t style, uint32_t ex, int64_t param) {
    QwRect rect = gui_initial_window_rect(index, style);
    std::u16string class_name(instance_class_name(base));
    if (!qw_class_exists(class_name.c_str())) gui_register_startup_classes();
    QwHwnd w = qw_create_window(ex, class_name.c_str(), u"", style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, (QwHwnd)gui_host_window(gui_parent_index(index)),
                                (style & WS_CHILD) ? (uint64_t)index : 0, param);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, w);
    if (w) gui_attach_hwnd(w, (int64_t)index);
    return w;
}

int gui_create_static(Word index, int) {
    uint8_t *r = gui_object_get(index);
    uint32_t style = gui_window_style(gui_parent_record(r), r) | WS_CHILD | gui_state_style_bits(r);
    QwHwnd w = parts_child(index, u"DUZEzozod", style, gui_edge_ex_style(index), (int64_t)index);
    if (!w) return 0;
    qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) | WS_CLIPSIBLINGS);
    gui_bring_to_top(w, 0);
    return (int)index;
}

int gui_create_sm(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    uint32_t style = SM_STYLE | ((gui_rec_flags(r) & GF_BORDER) ? WS_BORDER : 0) | gui_state_style_bits(r);
    sm_screen_close();
    // One SM at a time: the object owning the previous one's parent window goes, or the previous
    // SM alone when that owner holds the new one too.
    if (parts_sm_window && qw_is_window(parts_sm_window)) {
        Word owner = gui_window_object(qw_get_parent(parts_sm_window));
        if (owner && gui_is_self_or_ancestor(owner, index)) owner = gui_window_object(parts_sm_window);
        if (owner && owner != index) gui_delete_object(owner, 0);
    }
    parts_sm_window = 0;
    if (!gui_object_find(index)) return 0;
    gui_sm_create_error = 0;
    QwHwnd w = parts_child(index, u"QuorvaSMObj", style, gui_edge_ex_style(index), (int64_t)index);
    int32_t error = gui_sm_create_error;
    gui_sm_create_error = 0;
    if (error || (w && !qw_get_window(w, GW_CHILD))) {
        if (w) qw_destroy_window(w);
        if (uint8_t *gone = gui_object_find(index)) gui_rec_set_u64(gone, GREC_HWND, 0);
        if (error && fresh) err_raise((uint32_t)error, 0, 0, "w3fsio", PARTS_L_SM);
        return 0;
    }
    if (!w) return 0;
    parts_sm_window = w;
    return (int)index;
}

int gui_create_tip_field(Word index, int) {
    std::u16string class_name(instance_class_name(u"QuorvaTip"));
    if (!qw_class_exists(class_name.c_str())) gui_register_startup_classes();
    QwHwnd w = qw_create_window(WS_EX_TOOLWINDOW, class_name.c_str(), u"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, 0, 0,
                                (int64_t)index);
    if (w) gui_attach_hwnd(w, (int64_t)index);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, w);
    return w ? 1 : 0;
}

int gui_create_grid(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    uint32_t style = gui_window_style(gui_parent_record(r), r) | gui_state_style_bits(r), forced = 0;
    gui_apply_forced_bits(&style, &forced, (uint32_t)six[0], (uint32_t)six[1]);
    grid_upgrade_layout(index);
    QwHwnd w = parts_child(index, u"QuorvaGrid", style, gui_edge_ex_style(index), fresh);
    return w ? (int)index : 0;
}

// ---- Property sheets ----

// The in-memory dialog templates: the sheet's dummy page (no controls) and the page every
// PropertyPage is made from (one placeholder control, id 1, that the page removes).
alignas(4) static const uint16_t PARTS_EMPTY_PAGE[] = {
    0, 0x4000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
alignas(4) static const uint16_t PARTS_SHARED_PAGE[] = {
    0, 0x4000, 0, 0, 1, 0, 0, 200, 120, 0, 0, 0,               // a child, one item, 200 by 120 units
    0, 0x4000, 0, 0, 0, 0, 1, 1, PAGE_PLACEHOLDER_ID, 0xFFFF, 0x82, 0, 0,  // a Static, id 1
};

// The bitmap of a WaterMarkBitmap or HeaderBitmap (0 when not set); DOMAIN ERROR (fresh) for a
// value that names no Bitmap object, -1 then on a rebuild.
static int64_t parts_sheet_bitmap(Word index, int slot, int line, int fresh) {
    Word v = gui_held_value(index, slot);
    if (!v) return 0;
    Word bitmap = gui_index_of_value(v);
    if (bitmap && gui_object_class(bitmap) == GC_BITMAP_CLASS) return (int64_t)gui_object_hwnd(bitmap);
    if (fresh) err_raise(EN_DOMAIN, 0, 0, "w3create", line);
    return -1;
}

static void parts_focus_back(QwHwnd focus) {
    if (focus) focus_if_same_thread(focus);
}

int gui_create_property_sheet(Word index, int fresh) {
    QwHwnd focus = qw_get_focus();
    uint8_t *r = gui_object_get(index);
    uint32_t flags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_MODELESS;
    if (gui_rec_flags(r) & GF_HAS_HELP) flags |= PSH_HASHELP;
    if (!(gui_rec_flags(r) & GF_HAS_APPLY)) flags |= PSH_NOAPPLYNOW;
    if (r[GREC_STYLE] == STYLE_WIZARD97) flags |= PSH_WIZARD97;
    if (r[GREC_STYLE] == STYLE_WIZARD) flags |= PSH_WIZARD;
    int64_t watermark = parts_sheet_bitmap(index, HELD_WATERMARK, PARTS_L_WATERMARK, fresh);
    int64_t header = parts_sheet_bitmap(index, HELD_HEADERBITMAP, PARTS_L_HEADERBITMAP, fresh);
    if (watermark < 0 || header < 0) return 0;
    // Stretch is staged only (no record field holds it), so it counts while ⎕WC makes the sheet.
    bool stretch = gui_staging.cls == GC_PROPERTYSHEET && gui_staging.scroll[1];
    if (watermark) flags |= PSH_WATERMARK | PSH_USEHBMWATERMARK | (stretch ? PSH_STRETCHWATERMARK : 0);
    if (header) flags |= PSH_HEADER | PSH_USEHBMHEADER;
    r = gui_object_get(index);
    QwPropSheetPage page{PSP_PAGE_SIZE, PSP_DLGINDIRECT | ((flags & PSH_WIZARD97) ? PSP_HIDEHEADER : 0u),
                         PARTS_EMPTY_PAGE, nullptr, ppage_dlgproc, 0, nullptr, nullptr, nullptr};
    std::u16string caption = gui_creation_text(index, GUI_CREATION_TEXT_MAX);
    QwPropSheetHeader psh{PSH_HEADER_SIZE, flags, (QwHwnd)gui_object_hwnd(gui_enclosing_form(gui_parent_index(index))),
                          caption.c_str(), 1, 0, &page, nullptr, psheet_init_callback,
                          (QwGdiObj)watermark, (QwGdiObj)header};
    gui_property_sheet_busy = 1;
    psheet_being_made = index;
    int64_t made = qw_property_sheet(&psh);
    psheet_being_made = 0;
    gui_property_sheet_busy = 0;
    ppage_being_made = 0;
    QwHwnd w = made < 0 ? 0 : (QwHwnd)made;
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_HWND, w);
    if (!w) {
        parts_focus_back(focus);
        return 0;
    }
    qw_send(w, PSM_REMOVEPAGE, 0, 0);
    gui_attach_hwnd(w, (int64_t)index);
    r = gui_object_get(index);
    QwRect rect = gui_pixel_extent(r);
    // A Size not given leaves the sheet as large as its pages made it.
    bool sized = gui_rec_float(r, GREC_SIZE) < (float)GUI_NOT_GIVEN && gui_rec_float(r, GREC_SIZE + 4) < (float)GUI_NOT_GIVEN;
    qw_set_window_pos(w, 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                      SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE));
    if (gui_rec_u32(r, GREC_OPTIONS) & GO_ONTOP)
        qw_set_window_pos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    parts_focus_back(focus);
    return 1;
}

int gui_create_property_page(Word index, int) {
    QwHwnd focus = qw_get_focus();
    uint8_t *r = gui_object_get(index);
    QwHwnd sheet = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
    std::u16string title = gui_creation_text(index, PAGE_TITLE_MAX);
    QwPropSheetPage psp{PSP_PAGE_SIZE, PSP_DLGINDIRECT | PSP_USETITLE | ((gui_rec_flags(r) & GF_HAS_HELP) ? PSP_HASHELP : 0u),
                        PARTS_SHARED_PAGE, title.c_str(), ppage_dlgproc, (int64_t)index, nullptr, nullptr, nullptr};
    if (!qw_send(sheet, PSM_QUERYSIBLINGS, 0, 0) || (gui_rec_u32(r, GREC_OPTIONS) & GO_LAST_PAGE))
        psp.flags |= PSP_HIDEHEADER;
    // The page's IconObj shows on its tab.
    if (uint64_t icon = gui_icon_handle(index, 0)) {
        psp.flags |= PSP_USEHICON;
        psp.icon = (QwGdiObj)icon;
    }
    ppage_being_made = 0;
    QwPropPage page = qw_create_property_sheet_page(&psp);
    if (!page) return 0;
    gui_property_sheet_busy = 1;
    qw_send(sheet, PSM_ADDPAGE, 0, page);
    qw_send(sheet, PSM_SETCURSEL, 0, page);
    gui_property_sheet_busy = 0;
    QwHwnd w = ppage_being_made;
    ppage_being_made = 0;
    if (!w || !qw_is_window(w)) {
        qw_destroy_property_sheet_page(page);  // refused when the sheet holds it: the sheet frees it
        parts_focus_back(focus);
        return 0;
    }
    if (QwHwnd placeholder = wnd_child_with_id(w, PAGE_PLACEHOLDER_ID)) qw_destroy_window(placeholder);
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_HWND, w);
    gui_attach_hwnd(w, (int64_t)index);
    wprop_set(w, WPROP_PROPERTY_PAGE, page);
    qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    gui_page_setup(w);
    parts_focus_back(focus);
    return 1;
}

// ---- StatusField and TabBtn ----

// The lock-key indicators a StatusField of their style shows; the state is -1 until the session
// first reads the keyboard, any nonzero state showing the on-text.
struct LockKeyRow {
    int32_t key, state;
    int style;
    const char32_t *on, *off;
};
static LockKeyRow LockKeyTable[] = {
    {VK_CAPITAL, -1, SF_CAPS, U"C", U""},
    {VK_NUMLOCK, -1, SF_NUM, U"N", U""},
    {VK_SCROLL, -1, SF_SCROLL, U"S", U""},
    {0, 0, 0, nullptr, nullptr},
};

void gui_lock_keys_refresh() {
    for (LockKeyRow *row = LockKeyTable; row->on; row++) row->state = qw_get_key_state(row->key) & 1;
}

void gui_lock_keys_forget() {
    for (LockKeyRow *row = LockKeyTable; row->on; row++) row->state = -1;
}

// The pixel rectangle of a part from its Posn and Size: kept in the record and, converted back,
// as its Posn and Size.
void gui_part_set_rect(uint8_t *r, const QwRect &rect) {
    const int32_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; i++) gui_rec_set_u32(r, GREC_PART_RECT + 4 * i, (uint32_t)edges[i]);
    float ps[4];
    int coord = gui_effective_coord(r);
    pixels_to_coord_rect(r, &rect, ps, nullptr, coord < 0 ? COORD_REAL : coord);
    for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_POSN + 4 * i, ps[i]);
}

static QwRect parts_keep_rect(uint8_t *r) {
    Word index = (Word)gui_rec_index(r);
    QwRect rect = gui_initial_window_rect(index, 0);
    r = gui_object_get(index);
    gui_part_set_rect(r, rect);
    return rect;
}

// The parent bar's window invalidated over the rectangle, erasing when it keeps a paint record.
static void parts_invalidate_parent(Word index, const QwRect &rect) {
    QwHwnd parent = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
    if (parent) qw_invalidate_rect(parent, &rect, wprop_get(parent, WPROP_PAINT_CACHE) != 0);
}

int gui_create_status_field(Word index, int) {
    uint8_t *r = gui_object_get(index);
    int edge = gui_edge_style_raw(index);
    if (edge == EDGE_RECESS && gui_kind_is_window(r[GREC_KIND]) && r[GREC_CLASS] != GC_GROUP) edge = EDGE_NONE;
    QwRect rect = parts_keep_rect(r);
    int32_t grow = gui_edge_border_width(edge);
    rect = QwRect{rect.left - grow, rect.top - grow, rect.right + grow, rect.bottom + grow};
    int style = r[GREC_STYLE];
    for (const LockKeyRow *row = LockKeyTable; row->on; row++) {
        if (row->style != style) continue;
        const char32_t *text = row->state ? row->on : row->off;
        gui_status_field_set_text(index, text, std::char_traits<char32_t>::length(text));
        break;
    }
    parts_invalidate_parent(index, rect);
    return 1;
}

int gui_create_tab_btn(Word index, int) {
    uint8_t *r = gui_object_get(index);
    QwRect rect = parts_keep_rect(r);
    QwRect outline = rect;
    int align = r[GREC_ALIGN];
    if (align == ALIGN_TOP || align == ALIGN_BOTTOM) outline.right += 1;
    QwPoint points[6];
    tab_outline(points, outline.left, outline.top, outline.right, outline.bottom, 0, align);
    QwGdiObj region = qw_create_polygon_rgn(points, 6, WINDING);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, region);
    parts_invalidate_parent(index, rect);
    return 1;
}
