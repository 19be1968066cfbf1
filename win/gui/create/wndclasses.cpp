// The window classes the program derives from the system controls, their registration under
// the per-module suffix, and the start-up classes of the creators.
//
// Routines: GuiSuperclassTable (26 rows: system class, class number, own class, procedure, added
// class style, base procedure): the controls' gui_control_wndproc (ctlproc.cpp), the Grid's
// in-cell edit (grid_edit_wndproc), the stand-in gui_superclass_stand_in_proc for the procedures
// that still lean on it
// (binds at WM_NCCREATE and records the Attach anchoring, hands messages to the system class,
// deferred input translated back by qdq_map_deferred_message), gui_form_wndproc for the Group
// and MDIClient rows, and the owners' procedures of the other rows;
// gui_register_superclasses (0 when a row could not be registered); gui_register_common (the
// private messages and clipboard formats registered at start-up); button_style_of;
// gui_register_startup_classes ("QuorvaForm" with gui_form_wndproc,
// "DUZEzozod" with gui_control_wndproc, the others with their owners' procedures or a stand-in:
// "QuorvaGrid" with grid_wndproc, "QuorvaSpinner", "QuorvaButtonEdit", "QuorvaActiveX", "QuorvaTip" with the tip window's
// procedure and CS_SAVEBITS, "QuorvaSysTray" with the tray window's procedure and CS_SAVEBITS,
// "QuorvaSplitter" with split_bar_proc, "QuorvaComment" with the comment window's);
// gui_unregister_classes; gui_base_wndproc; gui_superclass_base_of (the system procedure behind a
// window of our superclasses); gui_superclass_row.
#include <string>
#include <string_view>
#include <vector>

#include "controls/animation.h"
#include "com/server/axcontrol.h"
#include "controls/bars/bars.h"
#include "controls/buttonedit.h"
#include "controls/captions.h"
#include "controls/commentwin.h"
#include "controls/gridcomments.h"
#include "controls/spinner.h"
#include "controls/splitbar.h"
#include "controls/systray.h"
#include "controls/tabcontrol.h"
#include "gui/windows/attach.h"
#include "controls/tips.h"
#include "controls/views/lvtv.h"
#include "gui/create/create.h"
#include "gui/dialogs/gestures.h"
#include "gui/dialogs/smobj.h"
#include "gui/events/evinput.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/window/wndproc.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/formproc.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/window/atoms.h"
#include "host/window/clipboard.h"
#include "host/window/input.h"
#include "session/winhelp.h"

// The digits instance_class_name puts after a base name.
const size_t WNDCLASSES_SUFFIX_DIGITS = 16;

QwWndProc gui_superclass_base_of(QwHwnd h) {
    // instance_class_name's shared buffer is left alone: a creator may be holding it.
    char16_t buffer[128];
    std::u16string_view name(buffer, (size_t)qw_get_class_name(h, buffer, 128));
    for (const GuiSuperclassRow *row = GuiSuperclassTable; row->system_class; row++) {
        std::u16string_view own(row->own_class);
        if (row->proc && name.size() == own.size() + WNDCLASSES_SUFFIX_DIGITS && name.starts_with(own))
            return row->base_proc;
    }
    return nullptr;
}

// The controls' procedure until their message handling lands: it binds the window to the
// object whose index is the creation parameter, paints a Label's caption, hands every message to the system class's
// procedure of its row (key and mouse input re-sent under its private number after its event
// as the input message it stands for) and lets the property store go with the window.
int64_t gui_superclass_stand_in_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCCREATE && lp > 0) {
        gui_attach_hwnd(h, lp);
        if (uint8_t *r = gui_object_find((Word)lp)) gui_record_attach(h, gui_rec_u32(r, GREC_ATTACH));
    }
    if (msg > WM_USER)
        if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
    if (msg == WM_PAINT)
        if (Word index = gui_window_object(h); index && gui_object_class(index) == GC_LABEL) {
            textproc_paint_label(h, index);
            return 0;
        }
    if (msg == WM_GESTURE || msg == WM_GESTURENOTIFY)
        if (Word index = gui_window_object(h)) {
            int64_t gesture_answer = 0;
            if (gui_gesture_event(index, h, msg, wp, lp, &gesture_answer)) return gesture_answer;
        }
    QwWndProc base = gui_superclass_base_of(h);
    int64_t answer = base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) wprop_remove_window(h);
    return answer;
}

// The procedures of the rows: the common control procedure, the container procedure (Group,
// MDIClient), the Grid's in-cell edit, the Spinner's edit and up-down, the TabControl, CoolBar
// and ToolControl procedures, the TreeView's, ListView's and Calendar's (their mouse events). Each owner replaces its entry in place.

GuiSuperclassRow GuiSuperclassTable[GUI_SUPERCLASS_ROWS + 1] = {
    {u"LISTBOX", 10, u"QuorvaList", gui_control_wndproc, 0, nullptr},
    {u"SCROLLBAR", 12, u"QuorvaScroll", gui_control_wndproc, 0, nullptr},
    {u"COMBOBOX", 13, u"QuorvaCombo", gui_control_wndproc, 0, nullptr},
    {u"ComboBoxEx32", 79, u"QuorvaComboEx", gui_control_wndproc, 0, nullptr},
    {u"EDIT", 4, u"QuorvaEdit", gui_control_wndproc, 0, nullptr},
    {u"STATIC", 3, u"QuorvaStatic", gui_control_wndproc, CS_DBLCLKS, nullptr},
    {u"STATIC", 5, u"QuorvaStatic", nullptr, CS_DBLCLKS, nullptr},
    {u"BUTTON", 2, u"QuorvaButton", gui_control_wndproc, 0, nullptr},
    {u"BUTTON", 11, u"QuorvaGroup", gui_form_wndproc, 0, nullptr},
    {u"MDICLIENT", 35, u"QuorvaClient", gui_form_wndproc, 0, nullptr},
    {u"EDIT", 0, u"QuorvaGridEdit", grid_edit_wndproc, 0, nullptr},
    {u"EDIT", 57, u"QuorvaSpinEdit", spin_edit_proc, 0, nullptr},
    {u"RichEdit20W", 47, u"QuorvaRichEdit", gui_control_wndproc, 0, nullptr},
    {u"msctls_trackbar32", 46, u"QuorvaTrack", gui_control_wndproc, 0, nullptr},
    {u"msctls_progress32", 49, u"QuorvaProgress", gui_control_wndproc, 0, nullptr},
    {u"msctls_updown32", 52, u"QuorvaUpDown", gui_control_wndproc, 0, nullptr},
    {u"msctls_updown32", 0, u"QuorvaSpinUpDown", spin_updown_proc, 0, nullptr},
    {u"SysTreeView32", 50, u"QuorvaTree", gui_control_wndproc, 0, nullptr},
    {u"SysListView32", 51, u"QuorvaView", gui_control_wndproc, 0, nullptr},
    {u"SysTabControl32", 70, u"QuorvaTab", tab_control_proc, 0, nullptr},
    {u"ReBarWindow32", 66, u"QuorvaCoolBar", cb_wndproc, 0, nullptr},
    {u"ToolbarWindow32", 67, u"QuorvaCoolTool", tc_wndproc, 0, nullptr},
    {u"SysMonthCal32", 77, u"QuorvaCalendar", gui_control_wndproc, CS_DBLCLKS, nullptr},
    {u"SysDateTimePick32", 78, u"QuorvaDateTimePicker", gui_control_wndproc, CS_DBLCLKS, nullptr},
    {u"msctls_hotkey32", 81, u"QuorvaHotKeyCtl", gui_control_wndproc, 0, nullptr},
    {u"SysAnimate32", 82, u"QuorvaAnimationCtl", gui_control_wndproc, 0, nullptr},
    {nullptr, 0, nullptr, nullptr, 0, nullptr},
};

// The names registered, removed again by gui_unregister_classes.
static std::vector<std::u16string> wndclasses_registered;

static bool wndclasses_register(const QwClassInfo &info) {
    if (!qw_register_class(&info)) return false;
    wndclasses_registered.emplace_back(info.name);
    return true;
}

bool gui_register_own_class(const QwClassInfo &info) { return wndclasses_register(info); }

int gui_register_superclasses() {
    int all = 1;
    for (GuiSuperclassRow *row = GuiSuperclassTable; row->system_class; row++) {
        if (!row->proc) continue;
        QwClassInfo sys{};
        if (!qw_get_class_info(row->system_class, &sys)) {
            all = 0;
            continue;
        }
        row->base_proc = sys.proc;
        QwClassInfo own{instance_class_name(row->own_class), row->proc,
                        (sys.style & ~CS_GLOBALCLASS) | (uint32_t)row->add_style, sys.background};
        if (!wndclasses_register(own)) all = 0;
    }
    return all;
}

uint32_t gui_rtf_format, gui_own_format, gui_drag_list_message;

int gui_register_common() {
    // qwin provides the common controls and the rich edit: nothing to load.
    gui_drag_list_message = qw_register_window_message(u"commctrl_DragListMsg");
    gui_rtf_format = qw_register_clipboard_format(u"Rich Text Format");
    qw_register_clipboard_format(u"RichEdit Text and Objects");
    gui_own_format = qw_register_clipboard_format(u"Quorva");
    gui_custom_message();  // registers "QuorvaCustomMessage1" and keeps it
    return 1;
}

uint32_t button_style_of(int style) {
    switch (style) {
    case 0: return BS_PUSHBUTTON;
    case 1: case 2: return BS_AUTOCHECKBOX;
    case 3: return BS_AUTORADIOBUTTON;
    case 4: return BS_DEFPUSHBUTTON;
    case 57: return qw_is_themed() ? BS_COMMANDLINK : BS_PUSHBUTTON;
    case 58: return qw_is_themed() ? BS_SPLITBUTTON : BS_PUSHBUTTON;
    default: return BS_PUSHBUTTON;
    }
}

struct StartupClassRow {
    const char16_t *name;
    QwWndProc proc;
    uint32_t style = 0;
};
static const StartupClassRow StartupClassTable[] = {
    {u"QuorvaForm", gui_form_wndproc},    {u"DUZEzozod", gui_control_wndproc, CS_DBLCLKS},
    {u"QuorvaGrid", grid_wndproc, CS_DBLCLKS},    {u"QuorvaSpinner", spin_frame_proc},
    {u"QuorvaButtonEdit", btnedit_wndproc}, {u"QuorvaActiveX", axc_wndproc},
    {u"QuorvaTip", tip_wndproc, CS_SAVEBITS},
    {u"QuorvaSysTray", systray_wndproc, CS_SAVEBITS},
    {u"QuorvaSplitter", split_bar_proc},
    {u"QuorvaSMObj", sm_object_wndproc}, {u"QuorvaSM", sm_screen_stand_in_proc},
    {u"QuorvaComment", comment_window_proc, CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS},
};

void gui_register_startup_classes() {
    for (const StartupClassRow &row : StartupClassTable)
        wndclasses_register(QwClassInfo{instance_class_name(row.name), row.proc, row.style, 0});
}

void gui_unregister_classes() {
    for (const std::u16string &name : wndclasses_registered) qw_unregister_class(name.c_str());
    wndclasses_registered.clear();
}

QwWndProc gui_base_wndproc(const char16_t *system_class) {
    if (!system_class) return nullptr;
    for (const GuiSuperclassRow *row = GuiSuperclassTable; row->system_class; row++)
        if (qw_names_equal(row->system_class, system_class)) return row->base_proc;
    return nullptr;
}

const GuiSuperclassRow *gui_superclass_row(int class_number) {
    if (class_number <= 0) return nullptr;
    for (const GuiSuperclassRow *row = GuiSuperclassTable; row->system_class; row++)
        if (row->class_number == class_number) return row;
    return nullptr;
}
