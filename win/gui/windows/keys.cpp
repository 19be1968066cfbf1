// Keys of GUI objects (see keys.h).
#include "gui/windows/keys.h"

#include <cwctype>

#include "com/accel.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/focus.h"
#include "gui/windows/formkeys.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/window/keys.h"
#include "gui/grid/window/selection.h"
#include "session/pumphelp.h"
#include "gui/windows/statusfield.h"
#include "gui/windows/statusind.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "session/keydispatch.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"

char16_t gui_pending_dead_key = 0;
bool (*gui_key_reader_active)() = kbd_translate_read_active;

namespace {

const int32_t KEY_SHIFT = 1, KEY_CTRL = 2, KEY_ALT = 4;
const uint32_t VK_PROCESSKEY_ = 229, VK_PACKET_ = 231;
const uint32_t KEY_UIS_SHOW_FOCUS = 0x10002, KEY_UIS_SHOW_ALL = 0x30003;
const uint32_t KEY_DLGC_WANTARROWS = 1, KEY_DLGC_WANTTAB = 2;
int gui_insert_shown = -1;

// The Grid whose input control saw Shift go down, with its selection's corners and anchor then.
Word key_shift_grid = 0;
TextSelection key_shift_selection{};

int32_t key_shift_now() {
    return (qw_get_key_state(VK_SHIFT) < 0 ? KEY_SHIFT : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? KEY_CTRL : 0) |
           (qw_get_key_state(VK_MENU) < 0 ? KEY_ALT : 0);
}
bool key_is_modifier(uint32_t vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL;
}

// The focus and mnemonic cues shown on the object's Form.
void key_focus_cues(Word i, QwHwnd w, uint32_t vk) {
    Word form = gui_top_form_index(i);
    QwHwnd fw = form ? (QwHwnd)gui_object_hwnd(form) : 0;
    if (!fw) return;
    uint32_t code = w ? (uint32_t)qw_send(w, WM_GETDLGCODE, 0, 0) : 0;
    if ((vk == VK_TAB && !(code & KEY_DLGC_WANTTAB)) || (vk >= VK_LEFT && vk <= VK_DOWN && !(code & KEY_DLGC_WANTARROWS)))
        qw_post(fw, WM_CHANGEUISTATE, KEY_UIS_SHOW_FOCUS, 0);
    if (vk == VK_MENU) qw_post(fw, WM_CHANGEUISTATE, KEY_UIS_SHOW_ALL, 0);
}

// The Grid of a Grid's input control; 0 for any other object.
Word key_input_grid(Word i) {
    Word grid = gui_parent_index(i);
    return gui_object_class(grid) == GC_GRID && gui_object_class(i) != GC_GRID ? grid : 0;
}

bool key_same_corners(const TextSelection &a, const TextSelection &b) {
    return a.start_col == b.start_col && a.start_line == b.start_line && a.end_col == b.end_col &&
           a.end_line == b.end_line && a.anchor_col == b.anchor_col && a.anchor_line == b.anchor_line;
}

// The window a key of the object goes to: a Combo's or ComboEx's edit for characters and the
// caret keys, else the object's own.
QwHwnd key_target(Word i, bool character, uint32_t vk) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(i);
    int cls = gui_object_class(i);
    bool caret_key = vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_DELETE;
    if (cls == GC_COMBOEX && (character || caret_key))
        if (QwHwnd edit = (QwHwnd)qw_send(w, CBEM_GETEDITCONTROL, 0, 0)) return edit;
    if (cls == GC_COMBO && character)
        if (QwHwnd edit = qw_get_window(w, GW_CHILD)) return edit;
    return w;
}

// Whether the Grid of an input control had its turn at the key being sent.
bool key_grid_offered = false;

// The Grid's turn at a key of its input control: its key handler sees it as a key-down.
int key_grid_turn(Word grid, Word, uint32_t vk, int32_t mods) {
    key_grid_offered = true;
    return gui_object_find(grid) && grid_key(grid, WM_KEYDOWN, (int32_t)vk, mods) == 1;
}
const bool key_grid_turn_installed = (gui_grid_key_hook = key_grid_turn, true);

// Sends one deferred key message with the keyboard state as the key asks, put back after.
int key_send(Word i, QwHwnd target, uint32_t msg, uint64_t wp, int64_t lp, int32_t shift, uint32_t vk) {
    uint8_t saved[256], state[256];
    qw_get_keyboard_state(saved);
    for (int k = 0; k < 256; k++) state[k] = saved[k];
    if (shift & KEY_SHIFT) state[VK_SHIFT] |= 0x80;
    if (shift & KEY_CTRL) state[VK_CONTROL] |= 0x80;
    if (vk && vk < 256) state[vk] |= 0x80;
    qw_set_keyboard_state(state);
    int answer = 1;
    // The form's keyboard interface (Tab, arrows, Enter, Escape, mnemonics, clipboard and system
    // keys) may take the key: nothing is sent then.
    key_grid_offered = false;
    bool taken = vk && gui_key_navigate(i, vk, shift);
    int cls = gui_object_class(i);
    bool character = msg == KEY_MSG_CHAR || msg == KEY_MSG_SYSCHAR;
    if (!taken && character && (cls == GC_EDIT || cls == GC_SPINNER)) {
        int32_t type = gui_field_type(i);
        uint8_t *r = gui_object_find(i);
        int32_t decimals = r ? (int32_t)gui_rec_u32(r, GREC_DECIMALS) : 0;
        if (type != GUI_FIELD_NONE && type != 0 && !field_key_ok(target, vk, (char16_t)wp, type, decimals)) answer = 0;
    }
    // A Grid's input control: the Grid filters the key first (unless the form's keys gave it
    // the key already): 1 it took the key, 2 the key is refused.
    if (Word grid = !taken && answer && !key_grid_offered ? key_input_grid(i) : 0) {
        int filtered = grid_key(grid, msg, (int32_t)vk, shift);
        if (filtered == 1) taken = true;
        else if (filtered == 2) answer = 0;
    }
    if (!taken && answer) {
        gui_drop_typed_chars(0);
        bool quiet = gui_quiet_change;
        gui_quiet_change = true;
        qw_send(target, msg, wp, lp);
        gui_quiet_change = quiet;
    }
    if (qw_get_key_state(VK_MENU) >= 0) saved[VK_MENU] &= (uint8_t)~0x80;
    qw_set_keyboard_state(saved);
    kbd_read_modifiers();
    return answer;
}

}  // namespace

void gui_drop_typed_chars(uint64_t window) {
    QwMsg m;
    while (qw_peek(&m, (QwHwnd)window, WM_CHAR, WM_SYSCHAR, PM_REMOVE)) {
    }
    while (qw_peek(&m, (QwHwnd)window, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {
    }
}

int gui_insert_state_show() {
    if (gui_insert_shown == editor_insert_switch) return 0;
    gui_insert_shown = editor_insert_switch;
    gui_publish_status_text(SF_INSERT, editor_insert_switch ? U"Ins" : U"Rep", 3);
    return 1;
}

void gui_insert_toggle() {
    editor_insert_switch = !editor_insert_switch;
    gui_insert_state_show();
}

int gui_accelerator_select(uint64_t window, int32_t vk, int32_t shift) {
    if (!vk || key_is_modifier((uint32_t)vk)) return 0;
    if (shift < 0) shift = key_shift_now();
    Word owner = gui_find_accelerator(window, vk, shift);
    if (!owner) return 0;
    qdq_select_event(window, owner);
    return 1;
}

int gui_key_default(Word i, int32_t code, int32_t ch, int32_t vk, int32_t shift, int64_t lparam) {
    if (!gui_object_find(i)) return 0;
    if (gui_object_class(i) == GC_SESSION) {
        kbd_queue_push(KEY_PASSED_ON);
        kbd_queue_push(code);
        return 1;
    }
    if (!gui_object_hwnd(i)) return 0;
    bool alt_only = (shift & (KEY_ALT | KEY_CTRL)) == KEY_ALT;
    bool with_code = code >= 1 && code != KEY_NO_CODE;
    if (!with_code) {
        // No input code: the key decides.
        if (vk == 8 || vk == 9 || vk == 13 || vk == 32) ch = vk;
        else if (vk == VK_INSERT && !(shift & (KEY_SHIFT | KEY_CTRL | KEY_ALT))) gui_insert_toggle();
        else if (vk == (int32_t)VK_PACKET_) ch &= 0xFF;
        if (!vk || vk == VK_MENU) return 1;
        if (!ch && alt_only && iswalnum((wint_t)vk)) ch = vk;
    } else {
        ch = code;
        if (!vk) vk = qw_vk_key_scan((char16_t)ch) & 0xFF;
    }
    if (!ch) {
        QwHwnd target = key_target(i, false, (uint32_t)vk);
        uint32_t msg = alt_only ? KEY_MSG_SYSKEYDOWN : KEY_MSG_KEYDOWN;
        return key_send(i, target, msg, (uint64_t)vk, kbd_key_lparam(vk, false, shift), shift, (uint32_t)vk);
    }
    // A character: to the object (its Form's window for a mnemonic with Alt).
    QwHwnd target = key_target(i, true, (uint32_t)vk);
    uint32_t msg = KEY_MSG_CHAR;
    if (alt_only) {
        msg = KEY_MSG_SYSCHAR;
        if (Word form = gui_enclosing_form(i)) target = (QwHwnd)gui_object_hwnd(form);
    }
    int64_t lp = with_code && lparam ? lparam : kbd_key_lparam(vk, false, shift);
    return key_send(i, target, msg, (uint64_t)ch, lp, shift, (uint32_t)vk);
}

void gui_key_unhandled(Word i, int64_t lparam, int32_t code, int32_t ch, int32_t vk, int32_t shift) {
    // A Grid's input control: GridKeyPress on the Grid first.
    Word grid = key_input_grid(i);
    if (grid && qdq_signal_event(EV_GRIDKEYPRESS, grid, (int64_t)i, code, ch, vk, shift)) return;
    if (gui_key_default(i, code, ch, vk, shift, lparam)) return;
    if (gui_object_find(i)) qdq_signal_event(EV_KEYERROR, i, lparam, code, ch, vk, shift);
}

int gui_key_down(Word i, uint32_t message, uint32_t vk, int64_t lparam) {
    if (!i || !gui_object_find(i) || !vk || (vk >= 21 && vk <= 25) || vk > 255) return 0;
    if (vk == VK_PROCESSKEY_) msg_pump_pending();
    QwHwnd w = (QwHwnd)gui_object_hwnd(i);
    if (gui_inherited_mode(i) == 0) {
        char16_t c = 0;
        kbd_key_char(w, vk, &c);
        return qdq_signal_event(EV_KEYPRESS_KEY, i, lparam, KEY_NO_CODE, c, vk, key_shift_now());
    }
    if (message == WM_SYSKEYDOWN && vk == VK_TAB) return 0;
    if (gui_key_reader_active && gui_key_reader_active()) {
        // The interpreter reads a key: it goes to the session's keyboard queue.
        gui_hover_stop();
        if (int32_t held = key_shift_now()) kbd_queue_push_state(held);
        kbd_queue_post_key((int32_t)vk);
        gui_drop_typed_chars((uint64_t)w);
        return 1;
    }
    key_focus_cues(i, w, vk);
    char16_t ch = 0;
    if (message != WM_SYSKEYDOWN) {
        int32_t n = kbd_key_char(w, vk, &ch);
        if (n < 0 && !gui_pending_dead_key) {
            gui_pending_dead_key = ch;
            return 0;
        }
        // The character the system already made of the key, when it is waiting, is the one.
        QwMsg typed;
        if (qw_peek(&typed, w, WM_CHAR, WM_CHAR, PM_NOREMOVE) && typed.wparam) ch = (char16_t)typed.wparam;
    }
    if (message == WM_SYSKEYDOWN && vk == VK_MENU) return 0;
    if (key_is_modifier(vk)) {
        // Shift in a Grid's input control: the Grid's selection is kept to compare at Shift-up.
        Word grid = vk == VK_SHIFT ? key_input_grid(i) : 0;
        if (grid && !(lparam & (1LL << 30))) {
            TextSelection *h = grid_cell_rect_array(grid);
            key_shift_grid = h ? grid : 0;
            if (h) key_shift_selection = *h;
        }
        // A lock key: the status fields that show the lock keys follow it.
        if (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL) qdq_refresh_lock_keys(0);
        return 0;
    }
    // A pending dead key: with Space the dead character itself, else it goes first on its own.
    char16_t kept_dead = 0;
    int32_t code = 0;
    if (gui_pending_dead_key) {
        if (vk == VK_SPACE) code = ch = gui_pending_dead_key;
        else kept_dead = gui_pending_dead_key;
        gui_pending_dead_key = 0;
    }
    if (message == WM_SYSKEYDOWN) ch = 0;
    int32_t shift = key_shift_now();
    if (vk == VK_PACKET_ && ch == 0) ch = (char16_t)(lparam & 0xFFFF);
    if (w && gui_accelerator_select(w, (int32_t)vk, shift)) return 1;
    if (kept_dead && !(gui_event_action(i, EV_KEYPRESS_KEY) != EA_NONE &&
                       qdq_signal_event(EV_KEYPRESS_KEY, i, lparam, kept_dead, kept_dead, kept_dead, 0)))
        gui_key_unhandled(i, lparam, kept_dead, kept_dead, kept_dead, 0);
    // The characters the system made of the key never reach the control: the key arrives in
    // its deferred form, now or as KeyPress's default after a callback.
    // A character for an object that binds no KeyPress and filters nothing: the control types
    // the character the system made of the key itself, as it comes.
    // Keys the form's keyboard interface may take (Tab, Enter, Escape; every key of a control
    // that types no letters) go the common way.
    int32_t type = gui_field_type(i);
    if (ch && ch != u'\t' && ch != u'\r' && ch != 27 && gui_types_letters(i) && !code && !kept_dead &&
        gui_event_action(i, EV_KEYPRESS_KEY) == EA_NONE && (type == 0 || type == GUI_FIELD_NONE))
        return 0;
    // An object that binds no KeyPress has no callback to wait for: the key is carried out now.
    int decided = gui_event_action(i, EV_KEYPRESS_KEY) != EA_NONE &&
                  qdq_signal_event(EV_KEYPRESS_KEY, i, lparam, code, ch, (int32_t)vk, shift);
    gui_drop_typed_chars(w);
    if (!decided) gui_key_unhandled(i, lparam, code, ch, (int32_t)vk, shift);
    return 1;
}

void gui_grid_key_default(Word grid, Word input, int32_t code, int32_t ch, int32_t vk, int32_t shift) {
    if (!gui_object_find(grid)) return;
    if (!input || !gui_object_find(input)) input = grid_current_input(grid);
    if (input && gui_object_find(input) && gui_key_default(input, code, ch, vk, shift, 0)) return;
    if (gui_object_find(grid)) qdq_signal_event(EV_KEYERROR, grid, 0, code, ch, vk, shift);
}

void gui_key_up(Word i, uint32_t vk) {
    if (vk == VK_SHIFT && key_shift_grid && key_input_grid(i) == key_shift_grid) {
        Word grid = key_shift_grid;
        key_shift_grid = 0;
        TextSelection *h = gui_object_find(grid) ? grid_cell_rect_array(grid) : nullptr;
        if (h && !key_same_corners(*h, key_shift_selection)) grid_raise_grid_select(grid);
    }
    if (!gui_quiet_change && key_is_modifier(vk)) kbd_read_modifiers();
}
