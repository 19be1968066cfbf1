// The creators of the standard child controls: the generic creator shared by Button, Edit,
// Label, List, Group, TrackBar, RichEdit, ProgressBar, TreeView, UpDown, MMControl,
// HotKeyControl and Animation, and the Scroll and Combo creators built on the same steps.
//
// Routines: gui_create_window_control (control styles, index as id, base procedure, text at
// creation, the set-up per class, the own extended style through the style table; a TreeView's and
// a ListView's set-up); gui_create_list_view (its information slot first); gui_create_scroll ("SCROLLBAR" bound after creation, the common control procedure, its
// kept range, position and page by SetScrollInfo without redrawing, Attach recorded);
// gui_class_fields_keep (the class fields of the record's tail: a Scroll's range, position and
// page, a HotKeyControl's key, modifiers, Rules and DefaultModifier, a List's ColumnWidth, a
// ToolControl's BitmapSize, the date fields of a Calendar and a DateTimePicker, and a Form's,
// SubForm's or MDIClient's scroll state, copied from the ⎕WC batch so that a rebuild gets them, and
// kept up to date by ⎕WS for a Scroll, a HotKeyControl, a List, a DateTimePicker and a frame's
// bars; a Combo's Rows and list height); an Edit with HasClearButton (not
// Multi) through theme_subclass_frame; an UpDown's acceleration through spin_set_accel;
// gui_create_combo and gui_create_combo_ex (common controls 4.71 or later, else the developer
// report: gui_comctl_471; a ComboEx shows the image list of its ImageListObj);
// gui_create_row_window (class, base procedure, window and record of a superclassed control);
// gui_push_own_ex_style; gui_parent_refuses_children. The superclasses are registered at the first
// control when start-up did not.
#include <cstring>
#include <initializer_list>
#include <string>

#include "controls/buttonedit.h"
#include "controls/calendar.h"
#include "controls/spinner.h"
#include "gui/windows/combochild.h"
#include "gui/create/create.h"
#include "gui/geometry/initrect.h"
#include "gui/geometry/relayout.h"
#include "gui/create/ctlservices.h"
#include "gui/props/fieldvalue.h"
#include "gui/props/keptvals.h"
#include "gui/props/scalarprops.h"
#include "gui/objrefs.h"
#include "gui/windows/attach.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "status.h"
#include "gui/props/coords.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/styletable.h"
#include "gui/windows/winprops.h"
#include "memory/pockutil.h"
#include "session/winhelp.h"

constexpr uint32_t BS_OWNERDRAW_STYLE = 0xB, BS_MULTILINE_STYLE = 0x2000;
constexpr uint32_t EM_SETEVENTMASK_MSG = 0x445, ENM_CHANGE_PROTECTED = 0x200001;
constexpr uint32_t LVS_EX_INFOTIP_SUBITEMIMAGES = 0x402;
constexpr uint32_t GF_TEXT_PENDING = 1u << 15;  // an Edit's text push in progress
constexpr int MMCONTROL_STANDALONE = 54;        // the Style code Standalone
constexpr int CONTROLS_STYLE_MULTI = 5;               // the Style code Multi
constexpr int GC_HOTKEY_CONTROL = 81;
constexpr uint32_t HKM_SETHOTKEY_MSG = 0x401, HKM_SETRULES_MSG = 0x402;
std::u16string gui_creation_text(Word index, size_t limit) { return gui_held_text(index, GS_TEXT, limit); }

std::u16string gui_held_text(Word index, int slot, size_t limit) {
    std::u16string t;
    Word text = gui_held_value(index, slot);
    if (!ws_is_block(text)) return t;
    Word *a = ws_ptr(text);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return t;
    Word n = ws_array_count(a);
    std::u32string s((size_t)n, U'\0');
    pk_chars_to_str32(a, s.data(), (int64_t)n);
    for (char32_t c : s) {
        if (t.size() == limit) break;
        t.push_back((char16_t)c);
    }
    return t;
}

int64_t gui_common_control_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word index = gui_window_object(h);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    QwWndProc base = r ? (QwWndProc)gui_rec_u64(r, GREC_BASE_PROC) : nullptr;
    int64_t answer = base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) wprop_remove_window(h);
    return answer;
}

// The registered class name of a GUI class's superclass row ("SCROLLBAR" unsuffixed for a
// Scroll), empty when the class has no row. The classes are registered at start-up; a program
// that skipped it registers them at the first control.
static std::u16string controls_class_name(int cls) {
    if (cls == GC_SCROLL) return u"SCROLLBAR";
    const GuiSuperclassRow *row = gui_superclass_row(cls);
    if (!row) return u"";
    std::u16string name(instance_class_name(row->own_class));  // the buffer is shared
    if (!qw_class_exists(name.c_str())) gui_register_superclasses();
    return name;
}

static QwWndProc controls_row_base(int cls) {
    const GuiSuperclassRow *row = gui_superclass_row(cls);
    return row ? gui_base_wndproc(row->system_class) : nullptr;
}

QwHwnd gui_create_row_window(Word index, int cls, uint32_t ex_style, uint32_t style, QwRect rect,
                             const char16_t *text, QwHwnd parent, int64_t param) {
    std::u16string class_name = controls_class_name(cls);
    uint8_t *r = gui_object_get(index);
    if (class_name.empty()) {
        gui_rec_set_u64(r, GREC_HWND, 0);
        return 0;
    }
    gui_rec_set_u64(r, GREC_BASE_PROC, (uint64_t)controls_row_base(cls));
    QwHwnd w = qw_create_window(ex_style, class_name.c_str(), text, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                (style & WS_CHILD) ? (uint64_t)index : 0, param);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, w);
    return w;
}

// A child of an OCXControl is made only when the hosted control can hold children, which no
// control hosted here can yet.
bool gui_parent_refuses_children(Word parent) {
    uint8_t *p = gui_object_find(parent);
    return p && p[GREC_KIND] == GK_OCXCONTROL;
}

uint32_t gui_state_style_bits(const uint8_t *r) {
    uint32_t s = 0;
    if (gui_rec_flags(r) & GF_VISIBLE) s |= WS_VISIBLE;
    if (!(gui_rec_flags(r) & GF_ACTIVE)) s |= WS_DISABLED;
    return s;
}

// The control's own extended style (the third forced pair) through its style-table setter.
void gui_push_own_ex_style(Word index, int cls, const int32_t six[GUI_STYLE_WORDS]) {
    uint32_t bits[3] = {0, 0, (uint32_t)six[4]}, mask[3] = {0, 0, (uint32_t)six[5]};
    if (mask[2]) style_push(index, cls, bits, mask);
}

// ---- Class fields ----

const int CONTROLS_P_THUMB = 132, CONTROLS_P_STEP = 134, CONTROLS_P_LIMITS = 138;

static void controls_keep_fields(uint8_t *r, int offset, std::initializer_list<int32_t> values) {
    for (int32_t v : values) {
        gui_rec_set_u32(r, offset, (uint32_t)v);
        offset += 4;
    }
}

void gui_class_fields_keep(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_WINDOW) return;
    const GuiPropStaging &s = gui_staging;
    switch (r[GREC_CLASS]) {
    case GC_SCROLL: controls_keep_fields(r, GREC_SCROLL_MAX, {s.scroll[0], s.scroll[3], s.scroll[4]}); break;
    case GC_HOTKEY_CONTROL: controls_keep_fields(r, GREC_HOTKEY_FIELDS, {s.scroll[1], s.scroll[2], s.scroll[3], s.scroll[5]}); break;
    case GC_LIST: controls_keep_fields(r, GREC_COLUMN_WIDTH, {s.column_width}); break;
    case GC_COMBO: case GC_COMBOEX: controls_keep_fields(r, GREC_COMBO_ROWS, {s.rows < 0 ? -1 : s.rows}); break;
    case GC_TOOLCONTROL: controls_keep_fields(r, GREC_BITMAP_SIZE, {s.scroll[2], s.scroll[1]}); break;
    case GC_CALENDAR: case GC_DATETIMEPICKER:
        // The date fields, the colours, a picker's FieldType and drop-down flags; the kept
        // numbers before the creator reads them.
        if (r[GREC_CLASS] == GC_CALENDAR) controls_keep_fields(r, GREC_DATE_FIELDS, {s.scroll[3], s.scroll[5]});
        else controls_keep_fields(r, GREC_FIELD_TYPE, {s.dtp_field_type, s.date_time[0], s.date_time[1]});
        for (int i = 0; i < 6; i++) gui_rec_set_u32(r, GREC_CAL_COLOURS + 4 * i, s.cal_colours[i]);
        gui_rec_set_u32(r, GREC_CAL_DROPDOWN, s.cal_flags);
        gui_keep_calendar_numbers(index);
        break;
    case GC_BUTTONEDIT: gui_rec_set_u32(r, GREC_BTNEDIT_IMAGE, (uint32_t)s.image_index); break;
    case GC_SPINNER: case GC_UPDOWN:  // the range record before the window shows and steps by it
        for (int p : {CONTROLS_P_LIMITS, CONTROLS_P_STEP, CONTROLS_P_THUMB}) gui_keep_range(index, p);
        break;
    case GC_FORM: case GC_SUBFORM: case GC_MDICLIENT:
        if (int32_t *state = gui_frame_scroll_state(index)) {  // page, position, maximum: horizontal, vertical
            const int32_t staged[6] = {s.scroll[10], s.scroll[9], s.scroll[6], s.scroll[4], s.scroll[3], s.scroll[0]};
            memcpy(state, staged, sizeof staged);
        }
        break;
    default: break;
    }
}

static int32_t controls_field(const uint8_t *r, int offset) { return (int32_t)gui_rec_u32(r, offset); }

// The key and its modifiers (HotKey), then Rules and DefaultModifier.
static void controls_hot_key_setup(const uint8_t *r, QwHwnd w) {
    int32_t key = controls_field(r, GREC_HOTKEY_FIELDS), modifiers = controls_field(r, GREC_HOTKEY_FIELDS + 4);
    int32_t rules = controls_field(r, GREC_HOTKEY_FIELDS + 8), default_modifier = controls_field(r, GREC_HOTKEY_FIELDS + 12);
    qw_send(w, HKM_SETHOTKEY_MSG, (uint64_t)((key & 0xFF) | (modifiers & 0xFF) << 8), 0);
    qw_send(w, HKM_SETRULES_MSG, (uint64_t)rules, default_modifier);
}

// A part's procedure stored under its key in the part's own property store and replaced.
static void controls_subclass_part(QwHwnd part, int key, QwWndProc proc) {
    if (!part) return;
    wprop_remove(part, key);
    wprop_set(part, key, (uint64_t)qw_get_window_long(part, GWL_WNDPROC));
    qw_set_window_long(part, GWL_WNDPROC, (int64_t)proc);
}

void gui_subclass_combo_parts(uint8_t *record) {
    QwHwnd w = (QwHwnd)gui_rec_u64(record, GREC_HWND);
    if (!w) return;
    QwHwnd edit = combo_edit_control(w);
    controls_subclass_part(edit, WPROP_COMBO_EDIT_PROC, combo_edit_wndproc);
    controls_subclass_part(combo_list_control(w), WPROP_COMBO_LIST_PROC, combo_list_wndproc);
    if (record[GREC_CLASS] == GC_COMBOEX)
        controls_subclass_part(qw_get_window(w, GW_CHILD), WPROP_COMBO_INNER_PROC, comboex_inner_wndproc);
    if (edit && (gui_rec_u32(record, GREC_OPTIONS) & GO_SORTITEMS)) theme_subclass_frame(edit);  // HasClearButton
}

int gui_create_window_control(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_CLASS];
    Word parent = gui_parent_index(index);
    uint8_t *p = gui_object_find(parent);
    QwHwnd parent_window = (QwHwnd)gui_host_window(parent);
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    uint32_t style = gui_window_style(p, r), forced = 0;
    gui_apply_forced_bits(&style, &forced, (uint32_t)six[0], (uint32_t)six[1]);
    if (gui_parent_refuses_children(parent)) return 0;
    if (cls != GC_STATIC && cls != GC_LABEL && cls != GC_GROUP) style |= WS_TABSTOP;
    if (!(cls == GC_MMCONTROL && r[GREC_STYLE] == MMCONTROL_STANDALONE)) style |= WS_CHILD;
    style |= WS_CLIPSIBLINGS | gui_state_style_bits(r);
    if (cls == GC_BUTTON && (gui_rec_flags(r) & GF_BIT11)) style = (style & ~WS_BORDER) | BS_OWNERDRAW_STYLE;
    QwRect rect = gui_initial_window_rect(index, style);
    r = gui_object_get(index);
    std::u16string text;
    if (gui_text_set_at_creation(index, cls)) text = gui_creation_text(index, GUI_CREATION_TEXT_MAX);
    uint32_t ex_style = (uint32_t)(six[2] & six[3]);
    if (cls != GC_GROUP && gui_edge_ex_style(index)) ex_style = gui_edge_ex_style(index);
    QwHwnd w = gui_create_row_window(index, cls, ex_style, style, rect, text.c_str(), parent_window, index);
    if (!w) return 0;
    r = gui_object_get(index);
    if (!p || p[GREC_CLASS] != GC_PROPERTYPAGE) gui_bring_to_top(w, 0);
    switch (cls) {
    case GC_BUTTON:
        if (text.find(u'\n') != std::u16string::npos)
            qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) | BS_MULTILINE_STYLE);
        if (fresh && r[GREC_STYLE] == GUI_STYLE_RADIO && (gui_rec_flags(r) & GF_STATE)) {
            // The State staged before the window: checked again by its message, which
            // unchecks a checked sibling.
            gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_STATE);
            gui_button_set_check(w, 1);
            r = gui_object_get(index);
        }
        break;
    case GC_EDIT:
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_TEXT_PENDING);
        // Made with ES_PASSWORD: the masking character is the Password given, none by default.
        if (fresh) qw_send(w, EM_SETPASSWORDCHAR, gui_staging.password, 0);
        if ((gui_rec_u32(r, GREC_OPTIONS) & GO_SORTITEMS) && r[GREC_STYLE] != CONTROLS_STYLE_MULTI)
            theme_subclass_frame(w);  // HasClearButton
        break;
    case GC_LIST:
        if ((gui_rec_flags(r) & GF_BIT5) && controls_field(r, GREC_COLUMN_WIDTH) >= 0)
            qw_send(w, LB_SETCOLUMNWIDTH, (uint64_t)controls_field(r, GREC_COLUMN_WIDTH), 0);
        break;
    case GC_HOTKEY_CONTROL:
        controls_hot_key_setup(r, w);
        break;
    case GC_GROUP:
        gui_rec_set_u64(r, GREC_BASE_PROC, 0);
        break;
    case GC_SCROLL:
        gui_attach_hwnd(w, index);
        gui_rec_set_u64(r, GREC_BASE_PROC, (uint64_t)qw_get_window_long(w, GWL_WNDPROC));
        qw_set_window_long(w, GWL_WNDPROC, (int64_t)gui_common_control_proc);
        break;
    case GC_RICHEDIT:
        qw_send(w, EM_SETEVENTMASK_MSG, 0, ENM_CHANGE_PROTECTED);
        break;
    case GC_TREEVIEW:
        tree_setup(index, cls);
        break;
    case GC_LISTVIEW:
        list_view_setup(index);
        six[4] |= (int32_t)LVS_EX_INFOTIP_SUBITEMIMAGES;
        six[5] |= (int32_t)LVS_EX_INFOTIP_SUBITEMIMAGES;
        break;
    case GC_UPDOWN:
        spin_set_accel(index);
        qw_move_window(w, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, false);
        break;
    default:
        break;
    }
    gui_push_own_ex_style(index, cls, six);
    return (int)index;
}

// A ListView: its information slot made ready, then the generic creator.
int gui_create_list_view(Word index, int fresh) {
    list_view_info_slot(index);
    return gui_create_window_control(index, fresh);
}

// The scroll bar set to its kept range, position and page (the minimum 1) without redrawing,
// then anchored.
int gui_create_scroll(Word index, int fresh) {
    if (!gui_create_window_control(index, fresh)) return 0;
    uint8_t *r = gui_object_get(index);
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    QwScrollInfo si{SIF_RANGE | SIF_PAGE | SIF_POS, 1, controls_field(r, GREC_SCROLL_MAX),
                    (uint32_t)controls_field(r, GREC_SCROLL_PAGE), controls_field(r, GREC_SCROLL_POS), 0};
    qw_set_scroll_info(w, SB_CTL, &si, false);
    gui_record_attach(w, gui_rec_u32(r, GREC_ATTACH));
    return 1;
}

// The common controls must be version 4.71 or later for the newer controls; otherwise the
// developer is told and the control is not made (no APL error).
bool gui_comctl_471() {
    int32_t major = 0, minor = 0;
    qw_comctl_version(&major, &minor);
    if (major > 4 || (major == 4 && minor >= 71)) return true;
    status_error(u"Version 4.71 or greater of comctl32.dll is required.");
    return false;
}

int gui_create_combo(Word index, int) {
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_CLASS];
    Word parent = gui_parent_index(index);
    uint8_t *p = gui_object_find(parent);
    uint32_t style = gui_window_style(p, r) | WS_CHILD | WS_TABSTOP | gui_state_style_bits(r);
    uint32_t ex_style = gui_edge_ex_style(index);
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    if (cls == GC_COMBOEX) {
        if (!gui_comctl_471()) return 0;
        uint32_t forced = 0;
        gui_apply_forced_bits(&style, &forced, (uint32_t)six[0], (uint32_t)six[1]);
        ex_style = (uint32_t)(six[2] & six[3]);
    }
    QwRect made = gui_initial_window_rect(index, style);
    QwHwnd w = gui_create_row_window(index, cls, ex_style, style, made, u"", (QwHwnd)gui_host_window(parent), index);
    if (!w) return 0;
    gui_subclass_combo_parts(gui_object_get(index));
    r = gui_object_get(index);
    // The rows its list was made with, unless Rows said.
    if ((int32_t)gui_rec_u32(r, GREC_COMBO_ROWS) < 0) gui_rec_set_u32(r, GREC_COMBO_ROWS, (uint32_t)combo_initial_rows(r));
    gui_rec_set_u32(r, GREC_DROP_HEIGHT, (uint32_t)combo_list_height(r));
    qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) | WS_CLIPSIBLINGS);
    gui_bring_to_top(w, 0);
    if (cls == GC_COMBOEX) {
        if (Word images = gui_held_value(index, GS_IMAGELIST)) {
            Word list = gui_imagelist_ref(index, images, 0);
            uint64_t handle = list ? gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0;
            qw_send(w, CBEM_SETIMAGELIST, 0, (int64_t)handle);
        }
        gui_push_own_ex_style(index, cls, six);
    }
    return (int)index;
}

int gui_create_combo_ex(Word index, int fresh) { return gui_create_combo(index, fresh); }
