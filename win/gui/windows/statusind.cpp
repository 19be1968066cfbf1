// The status indicators' refresh. Each indicator remembers the value it last showed (-1
// unknown) so that the refresh, which runs before every input line and after every wait, only
// touches fields whose value changed; MMStats alone is written every time. The refresh runs
// under a guard of its own: whatever an indicator raises ends the refresh quietly, since a
// status bar must never turn an input prompt into an error.
#include "gui/windows/statusind.h"

#include <string>

#include "core/trap.h"
#include "editor/status.h"
#include "err.h"
#include "files/trans.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/windows/statusfield.h"
#include "host/window/user.h"
#include "names/events.h"
#include "memory/util.h"
#include "names/siwalk.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"

int status_refresh_suspended = 0;
void (*status_refresh_step_hook)(int code) = nullptr;

namespace {

// The value each indicator last showed, by code; -1 unknown.
struct StatusShown {
    int code;
    int64_t value;
};
StatusShown status_shown[] = {{SF_DQLEN, -1}, {SF_TRAP, -1}, {SF_SI, -1}, {SF_IO, -1}, {SF_ML, -1}, {SF_THREADCOUNT, -1}};

struct StatusLockRow {
    int32_t key;
    int32_t last;  // the toggle bit last shown, -1 unknown
    int code;
    const char32_t *on;
};
StatusLockRow status_lock_rows[] = {
    {VK_CAPITAL, -1, SF_CAPS, U"CAPS"}, {VK_NUMLOCK, -1, SF_NUM, U"NUM"}, {VK_SCROLL, -1, SF_SCROLL, U"SCROLL"}};

int64_t *status_slot(int code) {
    for (StatusShown &s : status_shown)
        if (s.code == code) return &s.value;
    return nullptr;
}
void status_forget() {
    for (StatusShown &s : status_shown) s.value = -1;
}

std::u32string status_decimal(int64_t n) {
    std::string s = std::to_string(n);
    return std::u32string(s.begin(), s.end());
}
void status_write(int code, const std::u32string &text) { gui_publish_status_text(code, text.data(), text.size()); }
void status_highlight(int code, bool on) { gui_publish_status_colour(code, on ? STATUS_HIGHLIGHT : -1); }

// Writes a number when it differs from the value last shown; answers whether it did.
bool status_number(int code, int64_t value, bool with_text, bool highlight) {
    int64_t *last = status_slot(code);
    if (*last == value) return false;
    *last = value;
    if (with_text) status_write(code, status_decimal(value));
    status_highlight(code, highlight);
    return true;
}

int64_t status_queue_length() {
    Word *q = gui_running_queue();
    int64_t n = 0;
    for (Word w = q ? *q : 0; ws_is_block(w); w = ws_ptr(w)[GER_NEXT])
        if (ws_ptr(w)[GER_FLAGS] & EVF_LIVE) n++;
    return n;
}

int status_count_level(SiLevel *, void *user) {
    ++*static_cast<int64_t *>(user);
    return 1;
}
int64_t status_si_depth() {
    int64_t n = 0;
    si_walk(status_count_level, status_count_level, nullptr, &n);
    return n;
}

void status_step(int code) {
    if (status_refresh_step_hook) status_refresh_step_hook(code);
    switch (code) {
    case SF_IO: {
        int64_t io = quad_io();
        status_number(SF_IO, io, true, io != sysvar_default(SVN_IO));
        break;
    }
    case SF_ML: {
        int64_t ml = quad_ml();
        status_number(SF_ML, ml, true, ml != sysvar_default(SVN_ML));
        break;
    }
    case SF_DQLEN: status_number(SF_DQLEN, status_queue_length(), true, false); break;
    case SF_SI: {
        int64_t d = status_si_depth();
        status_number(SF_SI, d, true, d != 0);
        break;
    }
    case SF_TRAP: {
        bool set = trap_set_anywhere();
        status_number(SF_TRAP, set, false, set);
        break;
    }
    case SF_THREADCOUNT: {
        int64_t n = (int64_t)thread_count();
        status_number(SF_THREADCOUNT, n, true, n >= 2);
        break;
    }
    case SF_MMSTATS: {
        std::u32string text = status_decimal((int64_t)ws_cycle_collections) + U"/" + status_decimal((int64_t)ws_compactions);
        status_write(SF_MMSTATS, text);
        status_highlight(SF_MMSTATS, ws_cycle_collections != 0 || ws_compactions > 16);
        break;
    }
    case SF_CAPS:
    case SF_NUM:
    case SF_SCROLL: qdq_refresh_lock_keys(0); break;
    case SF_SESSION_TEXT: jwm_show_key_mode(tt_current_mode(), 0); break;
    default: break;
    }
}

// Runs the steps under the refresh's own guard: an error ends them and is not signalled.
template <class Body> void status_guarded(Body body) {
    if (status_refresh_suspended) return;
    err_guarded(body);
}

const int StatusOrder[] = {SF_IO, SF_ML, SF_DQLEN, SF_SI, SF_TRAP, SF_THREADCOUNT, SF_MMSTATS};

}  // namespace

void qdq_refresh_lock_keys(int force) {
    for (StatusLockRow &row : status_lock_rows) {
        if (force) row.last = -1;
        int32_t toggle = qw_get_key_state(row.key) & 1;
        if (toggle == row.last) continue;
        row.last = toggle;
        std::u32string text = toggle ? row.on : U"";
        status_write(row.code, text);
    }
}

void qdq_refresh_status_fields(int force) {
    if (force) {
        status_forget();
        jwm_show_key_mode(-1, 0);
    }
    status_guarded([force] {
        for (int code : StatusOrder) status_step(code);
        qdq_refresh_lock_keys(force);  // forced: the lock keys rewritten too, whatever was shown last
        status_step(SF_SESSION_TEXT);  // the session's keyboard mode last
    });
}

void qdq_refresh_status_field(int force, int code) {
    if (force) {
        if (int64_t *last = status_slot(code)) *last = -1;
        for (StatusLockRow &row : status_lock_rows)
            if (row.code == code) row.last = -1;
        if (code == SF_SESSION_TEXT) jwm_show_key_mode(-1, 0);
    }
    status_guarded([code] { status_step(code); });
}

void gui_refresh_after_load() {
    status_write(SF_CUROBJ, U"");
    gui_set_current_text(U"", 0, 0);
    qdq_refresh_status_fields(1);
}

void status_lifecycle(int event) {
    if (gui_object_vector_length() == 0) return;  // no GUI objects, so no fields
    if (event == EVT_READY || event == EVT_WAITING) qdq_refresh_status_fields(0);
    else if (event == EVT_LOADED) gui_refresh_after_load();
}
