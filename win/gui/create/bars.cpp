// The creators of the bars and their parts (CoolBar, CoolBand, ToolControl, TabControl,
// TabButton), of the Splitter and of the date controls (Calendar, DateTimePicker).
//
// The values these creators read beyond the window head (the DateTimePicker's date, a
// ToolControl's BitmapSize, a CoolBand's Index, a Splitter's Posn, Size and Align) are those of
// the batch that builds the object; a rebuild takes their defaults.
//
// Routines: gui_create_cool_bar (style by Align, children offered to the band set-up),
// gui_create_cool_band, gui_create_tool_control (x and y at least 0, the set-up messages),
// gui_create_tab_control, gui_create_tab_button, gui_create_splitter (the request of message 3024:
// flags, thickness, bar centred in the parent's client area less the other splitters' areas, bound
// with SplitObj1 and SplitObj2) with gui_apply_splitter_color (3049; no colour is the default),
// gui_create_calendar, gui_create_date_time_picker (DOMAIN ERROR "w3create" without a date).
#include "err.h"
#include "controls/bars/bars.h"
#include "controls/calendar.h"
#include "controls/pictures/imagelists.h"
#include "gui/create/create.h"
#include "gui/geometry/initrect.h"
#include "gui/create/ctlservices.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "memory/util.h"

const uint32_t BARS_WM_USER = 0x400;
const uint32_t TB_BUTTONSTRUCTSIZE_MSG = BARS_WM_USER + 30, TB_SETBITMAPSIZE_MSG = BARS_WM_USER + 32,
               TB_ADDSTRINGW_MSG = BARS_WM_USER + 77, TB_SETEXTENDEDSTYLE_MSG = BARS_WM_USER + 84;
const uint32_t TB_BUTTON_BYTES = 32, TBSTYLE_TRANSPARENT_BIT = 0x8000, TBSTYLE_EX_DRAWDDARROWS_BIT = 0x1;
const uint32_t COOLBAR_STYLE_LEFT = 0x460002C9, COOLBAR_STYLE_RIGHT = 0x460002CB,
               COOLBAR_STYLE_BOTTOM = 0x4600024B, COOLBAR_STYLE_TOP = 0x46000249;
const uint32_t TOOLCONTROL_STYLE_SIDE = 0x46000B8C, TOOLCONTROL_STYLE = 0x4600090C;
const uint32_t TABCONTROL_STYLE = 0x46004000, MCS_DAYSTATE_BIT = 0x1;
const int BARS_ALIGN_LEFT = 2, BARS_ALIGN_RIGHT = 3, BARS_ALIGN_BOTTOM = 4;
const int32_t BARS_DTP_UNSET = 0x7FFFFFFF;  // an empty DateTime
const int32_t SPLITTER_BAR = 3;             // pixels
static const char BARS_DTP_SOURCE[] = "w3create";
const int BARS_L_NO_DATE = 2851;

// Whether the staged batch is this object's (⎕WC building it), not a rebuild's.
static bool bars_building(Word index) { return gui_building_index == index; }

// The style with the first forced pair applied; six is read for the caller.
static uint32_t bars_forced_style(Word index, uint32_t style, int32_t six[GUI_STYLE_WORDS]) {
    gui_read_six_ints(index, six);
    uint32_t forced = 0;
    gui_apply_forced_bits(&style, &forced, (uint32_t)six[0], (uint32_t)six[1]);
    return style;
}

static QwHwnd bars_parent_window(Word index) { return (QwHwnd)gui_host_window(gui_parent_index(index)); }

// ---- CoolBar and CoolBand ----

static Word bars_offer_band(Word child, void *arg) {
    coolbar_band_setup(*static_cast<QwHwnd *>(arg), child);
    return 0;
}

int gui_create_cool_bar(Word index, int) {
    if (!gui_comctl_471()) return 0;
    uint8_t *r = gui_object_get(index);
    int align = r[GREC_ALIGN];
    uint32_t style = align == BARS_ALIGN_LEFT    ? COOLBAR_STYLE_LEFT
                     : align == BARS_ALIGN_RIGHT  ? COOLBAR_STYLE_RIGHT
                     : align == BARS_ALIGN_BOTTOM ? COOLBAR_STYLE_BOTTOM
                                                  : COOLBAR_STYLE_TOP;
    int32_t six[GUI_STYLE_WORDS];
    style = bars_forced_style(index, style, six) | gui_state_style_bits(r);  // shown as made, as other windows are
    QwRect rect = gui_initial_window_rect(index, style);
    QwHwnd w = gui_create_row_window(index, GC_COOLBAR, 0, style, rect, u"", bars_parent_window(index), index);
    if (!w) return 0;
    qw_move_window(w, rect.left, rect.top, qw_rect_width(rect), qw_rect_height(rect), false);
    gui_find_child(index, bars_offer_band, &w);
    gui_apply_image_lists(index);
    return (int)index;
}

int gui_create_cool_band(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_MOVEABLE | GF_SIZEABLE);
    gui_rec_set_u32(r, GREC_DOCK_FLAGS, gui_rec_u32(r, GREC_DOCK_FLAGS) | GDK_COOLBAND_BITS);
    QwHwnd bar = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
    gui_rec_set_u64(r, GREC_HWND, bar);
    int32_t position = -1;
    if (fresh && bars_building(index) && gui_staging.index_position != GUI_APPEND) {
        int64_t at = (int64_t)gui_staging.index_position - quad_io();
        if (at >= -1) position = (int32_t)at;
    }
    return cband_insert(index, position) ? 1 : 0;
}

// ---- ToolControl ----

int gui_create_tool_control(Word index, int) {
    if (!gui_comctl_471()) return 0;
    uint8_t *r = gui_object_get(index);
    int align = r[GREC_ALIGN];
    uint32_t base = align == BARS_ALIGN_LEFT || align == BARS_ALIGN_RIGHT ? TOOLCONTROL_STYLE_SIDE : TOOLCONTROL_STYLE;
    int32_t six[GUI_STYLE_WORDS];
    uint32_t style = bars_forced_style(index, base, six) | gui_state_style_bits(r);  // shown as made, as other windows are
    uint32_t extended = TBSTYLE_EX_DRAWDDARROWS_BIT, forced = 0;
    gui_apply_forced_bits(&extended, &forced, (uint32_t)six[4], (uint32_t)six[5]);
    QwRect rect = gui_initial_window_rect(index, style);
    if (rect.left < 0) rect = QwRect{0, rect.top, rect.right - rect.left, rect.bottom};
    if (rect.top < 0) rect = QwRect{rect.left, 0, rect.right, rect.bottom - rect.top};
    QwHwnd w = gui_create_row_window(index, GC_TOOLCONTROL, (uint32_t)(six[2] & six[3]), style, rect, u"",
                                     bars_parent_window(index), index);
    if (!w) return 0;
    if (!(style & TBSTYLE_TRANSPARENT_BIT))
        qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) & ~(int64_t)TBSTYLE_TRANSPARENT_BIT);
    r = gui_object_get(index);
    int32_t width = (int32_t)gui_rec_u32(r, GREC_BITMAP_SIZE), height = (int32_t)gui_rec_u32(r, GREC_BITMAP_SIZE + 4);
    static const char16_t one_string[] = u"B\0";
    qw_send(w, TB_BUTTONSTRUCTSIZE_MSG, TB_BUTTON_BYTES, 0);
    qw_send(w, TB_SETEXTENDEDSTYLE_MSG, 0, (int64_t)extended);
    qw_send(w, WM_SETFONT, (uint64_t)qw_get_stock_object(DEFAULT_GUI_FONT), 0);
    qw_send(w, TB_SETBITMAPSIZE_MSG, 0, (int64_t)((uint32_t)width & 0xFFFF) | (int64_t)((uint32_t)height & 0xFFFF) << 16);
    qw_send(w, TB_ADDSTRINGW_MSG, 0, (int64_t)one_string);
    gui_apply_image_lists(index);
    six[4] = (int32_t)extended;
    gui_push_own_ex_style(index, GC_TOOLCONTROL, six);
    gui_attach_hwnd(w, index);
    return 1;
}

// ---- TabControl and TabButton ----

int gui_create_tab_control(Word index, int) {
    if (!gui_comctl_471()) return 0;
    int32_t six[GUI_STYLE_WORDS];
    // shown as made, as other windows are
    uint32_t style = bars_forced_style(index, TABCONTROL_STYLE, six) | gui_state_style_bits(gui_object_get(index));
    QwHwnd w = gui_create_row_window(index, GC_TABCONTROL, (uint32_t)(six[2] & six[3]), style,
                                     gui_initial_window_rect(index, style), u"", bars_parent_window(index), index);
    if (!w) return 0;
    tab_control_apply_sizes(index);
    gui_store_style_bits(index, six);
    gui_push_own_ex_style(index, GC_TABCONTROL, six);
    gui_attach_hwnd(w, index);
    gui_apply_image_lists(index);
    return (int)index;
}

int gui_create_tab_button(Word index, int) {
    if (!gui_comctl_471()) return 0;
    QwHwnd tabs = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
    if (!tabs) return 0;
    return tab_insert(tabs, index, (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0));
}

// ---- Splitter ----

void gui_apply_splitter_color(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? (QwHwnd)gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    if (!w) return;
    // No colour (mode 2) is taken as the default: the bar's own colour.
    QwColor colour = 0;
    bool given = gui_color_spec_value(gui_color_spec_of(r, 0), &colour) == 1;
    qw_send(w, GUI_MSG_SPLITTER_COLOUR, 0, given ? (int64_t)&colour : 0);
}

int gui_create_splitter(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    Word parent = gui_parent_index(index);
    QwHwnd parent_window = (QwHwnd)gui_host_window(parent);
    if (!fresh && gui_rec_u64(r, GREC_OS_HANDLE)) return 1;
    bool staged = bars_building(index);
    float not_given = (float)GUI_NOT_GIVEN;
    float ps[4] = {not_given, not_given, not_given, not_given};  // y, x, height, width
    if (staged) ps[0] = gui_staging.posn[0], ps[1] = gui_staging.posn[1], ps[2] = gui_staging.size[0], ps[3] = gui_staging.size[1];
    bool given[4];
    for (int i = 0; i < 4; i++) given[i] = ps[i] < not_given;
    // The record of a Splitter has its Coord apart from the window head; the batch's is kept.
    uint8_t *coord_field = gui_coord_field(index);
    if (staged && coord_field) *coord_field = gui_staging.coord;
    int coord = gui_effective_coord(r);
    QwRect own;
    coord_rect_to_pixels(r, &own, ps, nullptr, coord < 0 ? COORD_REAL : coord);
    uint32_t flags = 0;
    if (r[GREC_STYLE] == GUI_SPLITTER_BY_X) flags |= SPLIT_VERTICAL;
    if (!(gui_rec_flags(r) & GF_VISIBLE)) flags |= SPLIT_HIDDEN;
    int align = staged ? gui_staging.align : 0;
    if (align == BARS_ALIGN_RIGHT || align == BARS_ALIGN_BOTTOM) flags |= SPLIT_FAR_EDGE;
    QwRect client{};
    if (parent_window) qw_get_client_rect(parent_window, &client);
    if (const SplitterAreas *taken = splitter_areas(parent_window))
        for (int32_t i = 0; i < taken->count; i++) splitter_clip(&taken->area[i], &client);
    QwRect bar = client;
    if (flags & SPLIT_VERTICAL) {
        bar.left = (client.left + client.right - SPLITTER_BAR) / 2;
        bar.right = bar.left + SPLITTER_BAR;
    } else {
        bar.top = (client.top + client.bottom - SPLITTER_BAR) / 2;
        bar.bottom = bar.top + SPLITTER_BAR;
    }
    SplitterRequest q{};
    q.flags = flags;
    if (flags == SPLIT_VERTICAL) q.thickness = given[3] ? qw_rect_width(own) : -1;
    else q.thickness = given[2] ? qw_rect_height(own) : -1;
    q.x = given[1] ? (2 * own.left + (given[3] ? 0 : SPLITTER_BAR)) / 2 : (bar.left + bar.right) / 2;
    q.y = given[0] ? (2 * own.top + (given[2] ? 0 : SPLITTER_BAR)) / 2 : (bar.top + bar.bottom) / 2;
    q.object = (int32_t)index;
    // The panes' windows come with SplitObj1 and SplitObj2 below.
    splitter_install(parent_window);
    QwHwnd w = parent_window ? (QwHwnd)qw_send(parent_window, GUI_MSG_SPLITTER_NEW, 0, (int64_t)&q) : 0;
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_OS_HANDLE, w);
    if (!w) return 0;
    gui_attach_hwnd(w, index);
    gui_apply_splitter_color(index);
    gui_set_split_objects(index, gui_held_value(index, GS_SPLITOBJ1), gui_held_value(index, GS_SPLITOBJ2));
    return 1;
}

// ---- Calendar and DateTimePicker ----

static uint32_t bars_date_style(Word index, uint32_t extra) {
    uint8_t *r = gui_object_get(index);
    return gui_window_style(gui_object_find(gui_parent_index(index)), r) | WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP |
           gui_state_style_bits(r) | extra;
}

int gui_create_calendar(Word index, int) {
    if (!gui_comctl_471()) return 0;
    int32_t six[GUI_STYLE_WORDS];
    uint32_t style = bars_forced_style(index, bars_date_style(index, MCS_DAYSTATE_BIT), six);
    uint8_t *r = gui_object_get(index);
    uint32_t ex_style = gui_edge_ex_style(index) | (uint32_t)(six[2] & six[3]);
    // The window's creation may write the date fields: the set ones are put back afterwards.
    const int32_t dates[2] = {(int32_t)gui_rec_u32(r, GREC_DATE_FIELDS), (int32_t)gui_rec_u32(r, GREC_DATE_FIELDS + 4)};
    QwHwnd w = gui_create_row_window(index, GC_CALENDAR, ex_style, style, gui_pixel_extent(r), u"",
                                     bars_parent_window(index), index);
    if (!w) return 0;
    r = gui_object_get(index);
    for (int i = 0; i < 2; i++)
        if (dates[i] != GUI_DATE_NOT_GIVEN) gui_rec_set_u32(r, GREC_DATE_FIELDS + 4 * i, (uint32_t)dates[i]);
    gui_bring_to_top(w, 0);
    QwRect client{};
    qw_get_client_rect(bars_parent_window(index), &client);
    QwRect create = gui_pixel_extent(gui_object_get(index));
    cal_setup_window(w, index, &create, &client);
    return (int)index;
}

// No date at all (an empty DateTime) is refused at creation; a DateTime not given is not.
static bool bars_date_unset(int32_t v) { return v == BARS_DTP_UNSET; }

int gui_create_date_time_picker(Word index, int fresh) {
    if (!gui_comctl_471()) return 0;
    uint32_t style = bars_date_style(index, 0);
    const uint8_t *fields = gui_object_get(index);
    int32_t day = (int32_t)gui_rec_u32(fields, GREC_DATE_FIELDS), time = (int32_t)gui_rec_u32(fields, GREC_DATE_FIELDS + 4);
    if (fresh && bars_date_unset(day) && bars_date_unset(time))
        err_raise(EN_DOMAIN, 0, 0, BARS_DTP_SOURCE, BARS_L_NO_DATE);
    int32_t six[GUI_STYLE_WORDS];
    style = bars_forced_style(index, style, six);
    uint32_t ex_style = gui_edge_ex_style(index) | (uint32_t)(six[2] & six[3]);
    QwHwnd w = gui_create_row_window(index, GC_DATETIMEPICKER, ex_style, style, gui_initial_window_rect(index, style), u"",
                                     bars_parent_window(index), index);
    if (!w) return 0;
    gui_bring_to_top(w, SWP_DTP_EXTRA);
    dtp_set_value(index, day, time);
    dtp_apply_custom_format(index);
    return (int)index;
}
