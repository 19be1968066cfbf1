// The keyboard state of the session: the modifier keys read again from qwin's key states
// after something (a modal box) may have swallowed their transitions.
#include "host/user.h"
#include "session/winhelp.h"

uint32_t kbd_modifiers;

static const int32_t VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18;

void kbd_read_modifiers() {
    uint32_t m = 0;
    if (qw_get_key_state(VK_SHIFT) < 0) m |= KBD_SHIFT;
    if (qw_get_key_state(VK_CONTROL) < 0) m |= KBD_CTRL;
    if (qw_get_key_state(VK_MENU) < 0) m |= KBD_ALT;
    kbd_modifiers = m;
}
