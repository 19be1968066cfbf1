// Interpreter helpers of the session (see pumphelp.h).
#include "session/pumphelp.h"

#include "display/channel.h"
#include "files/trans.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "session/fdio.h"
#include "session/pump.h"
#include "sysfns/syscmds/syscoms.h"

int32_t arbin_read_char(int fd, int) {
    int32_t c = fd_io_get(fd);
    return c < 0 ? 0 : c == 10 ? 13 : c;
}

// The keyboard queue as a raw source: its head, taken.
static int32_t kbd_queue_source(int) {
    int32_t c = kbd_queue_peek_code();
    if (c == -1) return TT_CODE_NONE;
    kbd_queue_take(0);
    return c == -2 || c == 18 ? TT_CODE_NONE : c;
}

bool kbd_translate_read_active() { return tt_raw_source == kbd_queue_source; }

int32_t kbd_translate_read(int fd, int) {
    TtRawSource previous = tt_raw_source;
    tt_raw_source = kbd_queue_source;
    struct Restore {
        TtRawSource source;
        ~Restore() { tt_raw_source = source; }
    } restore{previous};
    return tt_read_key(fd);
}

int tty_clear_line() {
    if (term_line.length > 0) channel_put_char(13);
    term_line_reset();
    return 0;
}

void syscmd_name_list() {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, SYSCMD_ROWS)));
    Word *d = ws_array_data(ws_ptr(out.value));
    for (int k = 0; k < SYSCMD_ROWS; k++) d[k] = 0;
    for (int k = 0; k < SYSCMD_ROWS; k++) {
        char16_t name[24] = u")";
        const char16_t *s = SysCmdNameTable[k].name;
        int n = 1;
        while (*s && n < 23) name[n++] = *s++;
        name[n] = 0;
        Word *item = pk_vector_from_wstr(name);
        ws_array_data(ws_ptr(out.value))[k] = ws_word(item);
    }
    slot_release(&Rslt());
    Rslt() = out.value;
    roots_unlink(&out);
}
