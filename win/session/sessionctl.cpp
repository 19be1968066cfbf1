// The session's answers to the remote link (see sessionctl.h).
#include "session/sessionctl.h"

#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/sysvar.h"

int32_t session_waiting_for_line;

int session_can_accept_input(int32_t, int32_t) { return session_waiting_for_line ? 1 : 0; }

void session_set_pw(int32_t pw) {
    slot_release(&Rarg());
    Rarg() = ws_word(pk_int_scalar(pw));
    sysvar_make_value(SVN_PW);
    slot_release(&Rarg());
}

const char *const *session_log_lines(int64_t, int64_t *n) {
    *n = 0;
    return nullptr;
}
