// Key dispatch: what the key handlers do with a key the command table knows.
#include "session/keydispatch.h"

#include "com/accel.h"
#include "editor/wintable.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "session/keytable.h"
#include "session/pump.h"

int AplLayoutMissing;

int32_t vk_from_ime_key(int32_t vk, int64_t key_data) {
    if (vk != VK_PROCESSKEY) return vk;
    vk = (int32_t)qw_map_virtual_key((uint32_t)(key_data >> 16) & 0xFF, MAPVK_VSC_TO_VK);
    // The keypad types digits while Num Lock is on. The keys of the separate block share the
    // keypad's scan codes and carry the extended bit: they stay what they are.
    if (!(qw_get_key_state(VK_NUMLOCK) & 1) || key_data & 1 << 24) return vk;
    static const int32_t keypad[][2] = {
        {VK_CLEAR, '5'}, {VK_PRIOR, '9'}, {VK_NEXT, '3'},  {VK_END, '1'},    {VK_HOME, '7'},      {VK_LEFT, '4'},
        {VK_UP, '8'},    {VK_RIGHT, '6'}, {VK_DOWN, '2'},  {VK_INSERT, '0'}, {VK_DELETE, VK_DECIMAL},
    };
    for (const auto &k : keypad)
        if (k[0] == vk) return k[1];
    return vk;
}

bool kbd_dispatch_key(uint64_t window, int32_t vk, int64_t key_data, int32_t mods) {
    vk = vk_from_ime_key(vk, key_data);
    const KeyCommand *row = kbd_find_key(vk, mods);
    bool binding = false;
    if (!row && AplLayoutMissing) binding = (row = kbd_char_by_key(vk, mods)) != nullptr;
    if (!row || !(row->flags & (KEYF_CONFIG | KEYF_EDITKEY))) return false;
    QwHwnd w = (QwHwnd)window;
    if (jwm_index_of_hwnd((int32_t)window) < 0) {
        // Not a session or edit window: a character arrives as typed; a command is the window's.
        if (binding) qw_send(w, WM_CHAR, (uint64_t)row->code, 0);
        return binding;
    }
    if (gui_find_accelerator(window, vk, mods)) return false;
    qw_send(w, MSG_KEY_DISPATCHED, 0, row->code);
    if (row->flags & KEYF_CHAR) {  // a full queue takes none of them
        kbd_queue_push(KEY_PASS_NEXT_CODE);
        kbd_queue_push(KEY_PASS_NEXT_CODE);
    }
    kbd_queue_push_literal(row->code);
    return true;
}

int64_t kbd_key_lparam(int32_t vk, bool key_up, int32_t mods) {
    uint32_t lp = 1 | (qw_map_virtual_key((uint32_t)vk, MAPVK_VK_TO_VSC) & 0xFF) << 16;
    if (vk >= VK_LEFT && vk <= VK_DOWN) lp |= 1u << 24;
    if (mods & HOTKEYF_ALT) lp |= 1u << 29;
    if (key_up) lp |= 3u << 30;
    return (int64_t)lp;
}
