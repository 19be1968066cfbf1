// The APL edit field (see editsub.h).
#include "controls/editsub.h"

#include <algorithm>
#include <string>

#include "gui/windows/winprops.h"
#include "host/draw/font.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/keyboard.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

const int32_t EDIT_VK_CAPITAL = 20, EDIT_VK_NUMLOCK = 144, EDIT_VK_SCROLL = 145;

// The keys whose release changes the modifier or lock state.
bool edit_modifier_key(uint64_t vk) {
    switch ((int32_t)vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU:
    case EDIT_VK_CAPITAL: case EDIT_VK_NUMLOCK: case EDIT_VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// The dead key's character goes with the newest key in the queue, when there is one.
void edit_dead_char(uint64_t ch) {
    if (KeyQueue.count <= 0) return;
    KeyQueue.entries[(KeyQueue.head + KeyQueue.count - 1) & (KEY_QUEUE_MAX - 1)].extra = (int32_t)ch;
}

// The clipboard's Unicode text replaces the selection, undoably; nothing without such text.
void edit_paste_unicode(QwHwnd h) {
    if (!qw_open_clipboard(h)) return;
    QwGlobal g = qw_get_clipboard_data(CF_UNICODETEXT);
    if (const char16_t *p = (const char16_t *)qw_global_lock(g)) {
        size_t n = qw_global_size(g) / sizeof(char16_t);
        std::u16string text(p, std::find(p, p + n, u'\0'));
        qw_global_unlock(g);
        qw_send(h, EM_REPLACESEL, 1, (int64_t)(intptr_t)text.c_str());
    }
    qw_close_clipboard();
}

}  // namespace

void edit_subclass_install(QwHwnd window) {
    if (!window || wprop_get(window, WPROP_EDIT_OLD_PROC)) return;
    wprop_set(window, WPROP_EDIT_OLD_PROC, (uint64_t)qw_get_window_long(window, GWL_WNDPROC));
    qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)edit_subclass_proc);
    qw_send(window, WM_SETFONT, (uint64_t)ide_font(), 1);
}

int64_t edit_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = (QwWndProc)(intptr_t)wprop_get(h, WPROP_EDIT_OLD_PROC);
    switch (msg) {
    case WM_DESTROY:
        wprop_remove(h, WPROP_EDIT_KEY_HOOK);
        wprop_remove(h, WPROP_EDIT_OLD_PROC);
        if (old) qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)old);
        break;
    case WM_INPUTLANGCHANGE:
        kbd_layout_refresh();
        break;
    case WM_KEYDOWN:
        if (auto *hook = (const EditKeyHook *)(uintptr_t)wprop_get(h, WPROP_EDIT_KEY_HOOK))
            if (hook->fn) hook->fn(h, msg, wp, lp, hook->user);
        break;
    case WM_KEYUP:
        if (edit_modifier_key(wp)) kbd_read_modifiers();
        break;
    case WM_DEADCHAR:
        if (wprop_get(h, WPROP_EDIT_DEAD_KEYS)) break;
        edit_dead_char(wp);
        return 0;
    case WM_PASTE:
        if (!ide_options.unicode_to_clipboard) break;
        edit_paste_unicode(h);
        return 1;
    default:
        break;
    }
    return old ? qw_call_window_proc(old, h, msg, wp, lp) : 0;
}
