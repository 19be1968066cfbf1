// The explorer guard, error trap, busy refusal and name helpers (see explguard.h).
#include "ide/explorer/explguard.h"

#include <cstring>
#include <ctime>
#include <string>

#include "config.h"
#include "core/cutback.h"
#include "core/tokens/scan.h"
#include "editor/keyloop.h"
#include "editor/wintable.h"
#include "editor/editstatus.h"
#include "host/window/dialogs.h"
#include "ide/idecommand.h"
#include "ide/objtime.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/functions/quadat.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "session/input.h"
#include "session/winhelp.h"
#include "syserr.h"
#include "sysfns/nameclass.h"
#include "wsimage/copy.h"

const char16_t EXPLORER_WS_FULL_TEXT[] =
    u"There is not enough free workspace to complete this operation.\r\nPlease free some workspace and retry.";
const char16_t EXPLORER_UNEXPECTED_TEXT[] = u"An unexpected error occurred during this operation.";
const char16_t EXPLORER_NAVIGATE_TITLE[] = u"Navigate Error";

static int explorer_guard_count;

// ---- The guard ----

int explorer_guard(int leave, int scope) {
    if (!scope) return 1;
    if (leave) {
        if (explorer_guard_count == 0) sys_error(220);
        if (--explorer_guard_count == 0) si_reset_restore(&root_slot(EXPLORER_GUARD_SLOT));
        return 1;
    }
    if (explorer_guard_count == 0) {
        // The swap undoes itself when it fails: si_reset_expose exchanges the frames only once
        // its list is complete, so an error inside leaves every name as it was.
        uint32_t en = err_guarded([] {
            Word list = si_reset_expose();
            slot_release(&root_slot(EXPLORER_GUARD_SLOT));
            root_slot(EXPLORER_GUARD_SLOT) = list;
        });
        if (en) return 0;
    }
    explorer_guard_count++;
    return 1;
}

int explorer_guard_depth() { return explorer_guard_count; }

void explorer_trap_pop_frames(Word depth) {
    for (Word n = frame_list_depth(); n > depth; n--) si_pop_service_frame();
}

void explorer_trap_cleanup() {
    jwm_end_search(-7);
    session_commit_input();
    reg_release_all();
}

// ---- Boxes and the busy refusal ----

void explorer_error_text_box(const char16_t *text, QwHwnd window) {
    QwHwnd had = qw_get_focus();
    qw_message_box(0, text, EXPLORER_NAVIGATE_TITLE, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    QwHwnd back = had ? had : window;
    if (back) focus_if_same_thread((uint64_t)back);
}

void explorer_error_box(uint32_t en) {
    explorer_error_text_box(en == 1 ? EXPLORER_WS_FULL_TEXT : EXPLORER_UNEXPECTED_TEXT, 0);
}

bool (*explorer_busy_hook)();

bool explorer_busy() {
    if (explorer_busy_hook) return explorer_busy_hook();
    return jwm_key_waits == 0 || ide_printing;
}

int explorer_busy_check(const char16_t *word, QwHwnd window, ExplorerMessageFn message) {
    if (!explorer_busy()) return 1;
    std::u16string text = u"Cannot ";
    text += word;
    text += u" when running code or printing.";
    if (message) message(text.c_str(), window);
    return 0;
}

// ---- Names and paths ----

const char16_t *name_split_leaf(const char16_t *name) {
    const char16_t *leaf = name;
    for (const char16_t *p = name; *p; p++)
        if (*p == u'.') leaf = p + 1;
    return leaf;
}

bool name_same_parent(const char16_t *a, const char16_t *b) {
    size_t na = name_split_leaf(a) - a, nb = name_split_leaf(b) - b;
    return na == nb && memcmp(a, b, na * sizeof(char16_t)) == 0;
}

bool explorer_valid_name(const char16_t *text) {
    size_t n = 0;
    while (text[n]) n++;
    if (n && n < EXPLORER_NAME_MAX && (size_t)scan_name_length(text, ET_CHAR16, (Word)n) == n) return true;
    std::u16string message = n ? std::u16string(text) : std::u16string(u"<empty>");
    message += u" is not a valid symbol name";
    explorer_error_text_box(message.c_str(), 0);
    return false;
}

Word *explorer_find_symbol(const char16_t *name) {
    size_t n = 0;
    while (name[n]) n++;
    if (n == 0 || n >= EXPLORER_PATH_MAX) return nullptr;
    return sym_resolve_path(name, (Word)n, ET_CHAR16, nullptr);
}

int explorer_enter_path(const char16_t *path) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RARG));
    Rarg() = ws_word(pk_vector_from_wstr(path));
    int count = split_dotted_name();
    int result = count;
    for (int i = 1; i <= count && result >= 0; i++) {
        Word c = ns_resolve_component(i);
        if (c <= 0) {  // #, ## or ⎕SE
            if (!ns_enter_component(c)) result = -1;
            continue;
        }
        Word *e = ws_ptr(c);
        int cls = sym_class(e);
        if (cls == NC_UNDEFINED) {
            if (!(e[2] & SYMF_EDIT)) name_expunge(e);
            result = -1;
        } else if (!ns_enter_component(c)) {
            result = -1;
        }
    }
    if (result >= 0) ns_enter_value(root_slot(RT_CURRENT_SPACE));
    slot_release(&Rarg());
    Rarg() = saved.value;
    roots_unlink(&saved);
    return result;
}

int64_t explorer_value_size(const char16_t *name) {
    Word *e = explorer_find_symbol(name);
    if (!e) return -1;
    LocalRoot held;
    ws_add_ref(ws_word(e));
    roots_link(&held, ws_word(e));
    Word bytes = sym_value_bytes(&held.value);
    slot_release(&held.value);
    roots_unlink(&held);
    return bytes < 0 ? -1 : (int64_t)bytes;
}

uint64_t explorer_value_bytes(const char16_t *name) {
    int64_t bytes = explorer_value_size(name);
    return bytes < 0 ? 0 : (uint64_t)bytes;
}

size_t explorer_size_text(const char16_t *name, char16_t *buffer, size_t length) {
    char16_t text[SIZE_TEXT_MAX];
    size_t n = size_text(text, explorer_value_bytes(name));
    if (length == 0) return 0;
    if (n >= length) n = length - 1;
    memcpy(buffer, text, n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

bool explorer_object_stamp(Word *symbol, int flags, std::u16string *when, std::u16string *who) {
    Word *time_slot = nullptr, *author_slot = nullptr;
    if (!fn_stamp_slots(symbol[SYM_VALUE], &time_slot, &author_slot) || !*time_slot) return false;
    time_t saved = (time_t)*time_slot;
    struct tm local;
    char16_t text[128];
    if (!localtime_r(&saved, &local) || objlist_time_text(&local, text, 128, flags) <= 0) return false;
    *when = text;
    char16_t user[EXPLORER_NAME_MAX];
    saved_by_text(symbol[SYM_VALUE], user, EXPLORER_NAME_MAX, 0);
    // saved_by_text with flags 0 writes the user, then ": " and the time: the user alone.
    *who = user;
    size_t colon = who->find(u": ");
    if (colon != std::u16string::npos) who->resize(colon);
    return true;
}

void explorer_object_summary(const char16_t *name, char16_t *buffer) {
    buffer[0] = 0;
    Word *e = explorer_find_symbol(name);
    if (!e) return;
    std::u16string s = name_class_text(e);
    char16_t size[SIZE_TEXT_MAX];
    explorer_size_text(name, size, SIZE_TEXT_MAX);
    s += u": (size ";
    s += size;
    s += u")";
    e = explorer_find_symbol(name);
    std::u16string when, who;
    if (e && explorer_object_stamp(e, 255, &when, &who)) {
        s += u"\r\nModified on " + when;
        if (!who.empty()) s += u" by " + who;
    }
    size_t n = s.size() < (size_t)EXPLORER_NAME_MAX - 1 ? s.size() : (size_t)EXPLORER_NAME_MAX - 1;
    memcpy(buffer, s.data(), n * sizeof(char16_t));
    buffer[n] = 0;
}
