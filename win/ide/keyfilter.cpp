// The keyboard pre-filter (see keyfilter.h).
#include "ide/popups/acowner.h"
#include "ide/keyfilter.h"

#include "com/accel.h"
#include "gui/windows/winprops.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "ide/classes.h"
#include "ide/colours.h"
#include "ide/sessionwnd.h"
#include "session/keycmds.h"
#include "session/keytable.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

const uint32_t WM_IME_SETCONTEXT = 0x281, WM_IME_STARTCOMPOSITION = 0x10D, MSG_IME_SELECTION = 9473;
const int64_t ISC_SHOWUIALL = 0xC000000F;

int32_t key_shift() { return KeyModifierFlags & 7; }

// A GUI accelerator of the focus chain takes the key; its object's event is the GUI's.
bool key_accelerator(QwHwnd window, int32_t vk) { return gui_find_accelerator(window, vk, key_shift()) != 0; }

// A typed character queued raw (after DB when it replaces the one before); control characters
// and a full queue take nothing.
void key_queue_char(int32_t ch, bool replaces) {
    if (ch == 0 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 27) return;
    if (KeyQueue.count >= KEY_QUEUE_MAX) return;
    if (replaces) kbd_queue_push(KEY_DELETE_BACK);
    kbd_queue_push_literal(ch);
}

}  // namespace

bool key_is_modifier(int32_t vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK ||
           vk == VK_SCROLL;
}

void key_down_to_queue(int32_t vk) {
    bool held = qw_get_key_state(VK_CONTROL) < 0 || qw_get_key_state(VK_MENU) < 0;
    // What types a character arrives as WM_CHAR; the other keys go in as keys.
    bool types = (vk == VK_SPACE || (vk >= '0' && vk <= 'Z') || (vk >= 0x60 && vk <= 0x6F) || vk >= 0xBA) && !held;
    if (types || key_is_modifier(vk)) return;
    int32_t code = kbd_pressed_key_code(vk);
    // Escape that the user's keys leave free: EP, with Shift QT, as on a terminal.
    if (code == KEY_ILLEGAL && vk == VK_ESCAPE) code = qw_get_key_state(VK_SHIFT) < 0 ? SK_QT : SK_EP;
    if (code != KEY_ILLEGAL) kbd_queue_push(code);
    else kbd_key_down(vk);
}

bool session_key_filter(QwHwnd window, uint32_t msg, uint64_t *wp, int64_t *lp) {
    int32_t vk = (int32_t)*wp;
    switch (msg) {
    case WM_INPUTLANGCHANGE:
        // No input methods here: the layout is read again.
        kbd_layout_refresh();
        qw_send(window, WM_IME_SETCONTEXT, 1, ISC_SHOWUIALL);
        return true;
    case WM_KEYDOWN:
        // While paused only Pause is a key.
        if (session_paused && vk != VK_PAUSE) return true;
        // The keys that follow are read with the modifiers held now (as a release reads them).
        if (key_is_modifier(vk)) kbd_read_modifiers();
        if (!key_is_modifier(vk) && key_accelerator(window, vk)) return true;
        if (colours_hot_key(vk, *lp)) return true;
        if (vk == VK_PAUSE) {
            if (window == session_text_window()) session_pause();
            return false;
        }
        if (kbd_dispatch_key((uint64_t)window, vk, *lp, key_shift())) return true;
        return vk == VK_F1;
    case WM_KEYUP:
        if (session_paused && vk != VK_PAUSE) return true;
        if (key_is_modifier(vk)) kbd_read_modifiers();
        return false;
    case WM_CHAR: {
        if (session_paused) return true;
        bool replaces = wprop_get(window, WPROP_REPLACE_PREVIOUS) != 0;
        if (replaces) wprop_remove(window, WPROP_REPLACE_PREVIOUS);
        key_queue_char(vk, replaces);
        autocomplete_typed(window);
        return false;
    }
    case WM_SYSKEYDOWN:
        if (session_paused) return true;
        if (!key_is_modifier(vk) && key_accelerator(window, vk)) return true;
        if (!colours_hot_key(vk, *lp) && vk == VK_F10) kbd_dispatch_key((uint64_t)window, vk, *lp, key_shift());
        return true;
    case WM_SYSKEYUP:
        if (session_paused) return true;
        if (vk == VK_MENU) kbd_read_modifiers();
        return false;
    case WM_IME_STARTCOMPOSITION:
    case MSG_IME_SELECTION: return true;
    default: return false;
    }
}
