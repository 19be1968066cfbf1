// Forms while ⎕DQ runs: how two windows relate and who is told of a focus change
// (relations.cpp), message boxes and task questions with a remembered answer (msgbox.cpp), and
// form management (forms.cpp): modality, showing, hiding and enabling, the pending visibility
// list, the focus given back when a ⎕DQ ends, and a form's default and cancel buttons.
//
// Windows are qwin handles carried in 64 bits, as the object records keep them.
//
// Records: the ⎕DQ frame's layout, FocusNotice, MsgRemember, TaskDialogConfig.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "gui/events/dq.h"
#include "gui/guiobj.h"

// ---- Window relations ----

// How window a stands to window b: 6 the same handle; 1 a is b's parent; 2 b is a's parent;
// 5 the same parent (two top-level windows count); 3 a is a further ancestor of b; 4 b is a
// further ancestor of a; 0 either is no window or none holds. Parents are those of child
// windows only.
int wnd_relation(uint64_t a, uint64_t b);

// The record whose address travels in lParam with the focus notices.
struct FocusNotice {
    uint64_t receiver, other;
    int32_t relation;  // wnd_relation (other, receiver)
};
const uint32_t WM_FOCUS_GAINED = 2176, WM_FOCUS_LOST = 2177;
// The focus moved to n: 2177 to the last focus window (or the capture window) and 2176 to n
// (or the capture window), each only when that window belongs to the calling thread; n then
// becomes the last focus window.
void wnd_focus_notify(uint64_t n);
// The last focus window, and its reset (the window layer was reset).
uint64_t wnd_last_focus();
void wnd_focus_forget();
// Hangs wnd_focus_notify on qwin's focus listener.
void wnd_focus_listen();

// ---- Message boxes and task questions ----

// A remembered answer, supplied by the caller. key null: nothing is remembered and no check
// box is shown.
struct MsgRemember {
    const char16_t *key;        // the value name under "Confirmations\"
    uint32_t help_context;      // handed to the help routine by the box's Help button
    const char16_t *verify;     // the task dialog's check-box text; null for the default
    int64_t previous_proc;      // the subclassed box's previous procedure (set by the hook)
    uint32_t flags;             // bit 0: the check box was ticked
    uint32_t width;             // the task dialog's width in dialog units; 0 lets it choose
};
const uint32_t MSGR_TICKED = 1;
const uint64_t MSGBOX_CHECK_ID = 666, MSGBOX_NOTE_ID = 51966;
const int32_t WPROP_MSGREMEMBER = 97;
const uint32_t WM_MSGBOX_ADD_CHECK = 1124;
const int MSGBOX_TEXT_MAX = 1024;

// The help routine the box's Help button calls with the record's help context; null: none.
extern void (*msgbox_help_hook)(uint32_t context);

// Formats into out (at most max units and a 0): %ls a char16_t text, %s a UTF-8 text, %d and
// %i an int, %u an unsigned, %% a percent sign; anything else is copied. Answers the length.
int msgbox_vformat(char16_t *out, int max, const char16_t *format, va_list args);

// A message box with an optional remembered answer: the default while pop-ups are
// suppressed, the stored answer when one is remembered under the key, else the box's answer
// (stored when the check box was ticked).
int32_t msgbox_remembering(uint64_t owner, const char16_t *title, uint32_t flags, int32_t dflt,
                           MsgRemember *remember, const char16_t *format, ...);

// The task dialog's record, as the host's task-dialog entry takes it.
struct TaskDialogButton {
    int32_t id;
    const char16_t *text;  // null ends a list
};
typedef int (*TaskDialogClick)(uint64_t window, int32_t button, void *data);
struct TaskDialogConfig {
    uint64_t owner;
    uint32_t flags;               // TDF_USE_COMMAND_LINKS with custom buttons
    uint32_t common_buttons;      // 1 OK, 2 Yes, 4 No, 8 Cancel, 16 Retry, 32 Close
    const char16_t *title;
    const char16_t *heading;      // the main instruction
    const char16_t *content;
    uint32_t icon;                // TD_..._ICON or 0
    int32_t default_button;
    const TaskDialogButton *buttons;
    int32_t button_count;
    const char16_t *verify;       // the verification check box's text, null for none
    uint32_t width;
    TaskDialogClick click;
    void *click_data;
};
const uint32_t TDF_USE_COMMAND_LINKS = 0x10;
const uint32_t TDCBF_OK = 1, TDCBF_YES = 2, TDCBF_NO = 4, TDCBF_CANCEL = 8, TDCBF_RETRY = 16,
               TDCBF_CLOSE = 32;
const uint32_t TD_WARNING_ICON = 0xFFFF, TD_ERROR_ICON = 0xFFFE, TD_INFORMATION_ICON = 0xFFFD;
// The host's task-dialog entry: answers 0 on success with the button pressed and the state of
// the verification box, nonzero on failure. Null: no host entry, nothing is shown and a task
// question answers 0. Starts as qwin's dialog.
typedef int (*TaskDialogEntry)(const TaskDialogConfig *config, int32_t *button, int *verified);
extern TaskDialogEntry task_dialog_entry;
int task_dialog_qwin(const TaskDialogConfig *config, int32_t *button, int *verified);

// The icon and the common buttons of a task question from MB_ flags.
uint32_t task_dialog_icon(uint32_t mb_flags);
uint32_t task_dialog_buttons(uint32_t mb_flags);
// A task question: while pop-ups are suppressed its default, else a remembered answer; while
// the IDE is connected the IDE asks it (the heading as the main text, the formatted content as
// the footnote, the custom buttons; answered with a custom button's id or 1), else the host's
// entry shows it.
int32_t task_dialog_show(uint64_t owner, const char16_t *title, uint32_t buttons, uint32_t icon,
                         int32_t dflt, MsgRemember *remember, const TaskDialogButton *custom,
                         TaskDialogClick click, void *data, const char16_t *heading,
                         const char16_t *format, ...);
int32_t task_dialog_showf(uint64_t owner, const char16_t *title, uint32_t buttons, uint32_t icon,
                          int32_t dflt, MsgRemember *remember, const TaskDialogButton *custom,
                          TaskDialogClick click, void *data, const char16_t *heading,
                          const char16_t *format, va_list args);
// The text split at its first full stop outside double quotes into heading and content, shown
// as a task question with the icon and buttons of the flags.
int32_t gui_task_message_box(uint64_t owner, const char16_t *text, const char16_t *title,
                             uint32_t flags, int32_t dflt, MsgRemember *remember);
// The task dialog's callback: at TDN_CREATED the window's icons go; at TDN_BUTTON_CLICKED the
// click routine decides (0 keeps the dialog open). Answers 1 to keep it open.
const uint32_t TDN_CREATED = 0, TDN_BUTTON_CLICKED = 2;
int task_dialog_callback(uint64_t window, uint32_t notification, int32_t button,
                         const TaskDialogConfig *config);

// ---- Form management ----

// The ⎕DQ frame's layout is dq.h's: these names read it as the form management sees it.
const int DQ_FRAME_SUBTYPE = DQ_SUBTYPE, DQF_OBJECTS = DQF_AWAITED, DQF_OWN_SLOTS = DQF_SLOTS_OWN;
// The innermost ⎕DQ frame, or null.
Word *gui_dq_frame();
Word gui_dq_object_count(const Word *frame);
Word gui_dq_object(const Word *frame, Word i);  // its object index (0 when gone)
uint64_t gui_dq_focus_window(const Word *frame);

// Process-wide state: the pending visibility list, the saved focus, the modal-dialog switch.
extern Word *gui_pending_list;
extern int32_t gui_pending_count, gui_pending_capacity;
extern uint64_t gui_saved_focus;
extern int32_t gui_saved_focus_thread;
extern int gui_modal_dialog;
// Set while a load through the embedding interface runs: the pending list waits.
extern int gui_embedded_loading;
// The host switch: set when the interpreter is embedded; the focus is not given back.
extern int gui_host_switch;
// Forgets the process-wide state (tests, and the window layer's reset).
void gui_forms_reset();

int gui_in_session_tree(Word index);
void gui_mark_reachable(uint8_t *record, int reachable);
void gui_modal_mark(Word index, int mode);
int gui_modal_apply(Word index, int mode);
void gui_dq_modality(int first, int screen_manager);
void gui_frame_modality(Word *frame);
// The routine a MsgBox, FileBox or BrowseBox runs as a modal box: (object, owner window).
typedef void (*GuiModalBoxFn)(Word index, uint64_t owner);
void gui_run_modal_box(Word index, GuiModalBoxFn box);
// The routines of the boxes (null: none yet).
extern GuiModalBoxFn gui_msgbox_run, gui_filebox_run, gui_browsebox_run;
Word gui_dq_neighbour(Word index, int previous);
int32_t gui_defer_visibility(Word index);
void gui_sync_visibility(Word index, int argument);
void gui_flush_pending_updates(int focus);
void gui_show_window(uint8_t *record, int show, int argument);
// A PropertyPage shown: the windows of its direct child objects go to the bottom of the
// z-order one after the other (the first child ends highest, the last lowest); children
// without a window are passed over.
void gui_children_to_bottom(Word index);
void gui_show_object(uint8_t *record, int show, int argument);
int gui_restore_saved_focus();
void gui_set_enabled(uint8_t *record, int enable);
int gui_thread_objects_enable(Word index, void *arg);
void gui_select_default_button(Word form, Word button);
void gui_set_cancel_button(Word form, Word button);
bool gui_can_be_default(Word index);
void gui_default_on_focus(Word index);
void gui_menubar_refresh(Word index);
bool gui_menu_is_windows(uint8_t *bar, uint8_t *form);
// The end of a thread that owned GUI objects: the pending list flushed, the focus given back.
void gui_thread_removed();
