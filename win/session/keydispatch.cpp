// Key dispatch: what the key handlers do with a key the command table knows.
#include "session/keydispatch.h"

#include "host/window/keyboard.h"

int64_t kbd_key_lparam(int32_t vk, bool key_up, int32_t mods) {
    uint32_t lp = 1 | (qw_map_virtual_key((uint32_t)vk, MAPVK_VK_TO_VSC) & 0xFF) << 16;
    if (vk >= VK_LEFT && vk <= VK_DOWN) lp |= 1u << 24;
    if (mods & HOTKEYF_ALT) lp |= 1u << 29;
    if (key_up) lp |= 3u << 30;
    return (int64_t)lp;
}
