// The keyboard queue of the interpreter thread: window procedures push keystrokes, states and
// command codes, the line readers take them; keys posted behind a message become ready when it
// is handled. The modifier state read from qwin's key states, the wait that keeps the
// interpreter alive, and the ⎕RTL timer on the pump's hidden window.
//
// Routines: KeyQueue (a ring of 256 entries): kbd_queue_push, kbd_queue_push_literal,
// kbd_queue_push_state, kbd_queue_post_key (released by message 1408 on the pump's hidden window),
// kbd_key_down, kbd_queue_flush; the readers kbd_queue_ready, kbd_queue_peek_code, kbd_queue_take,
// kbd_queue_take_entry. KeyModifierFlags (kbd_read_modifiers), kbd_wait_until, the ⎕RTL timer
// (rtl_timer_set, rtl_timer_fire, rtl_timer_stop: timer 0 of the hidden window in steps of 60 s).
#include "core/standins.h"
#include "editor/open.h"
#include "gui/events/dq.h"
#include "gui/create/create.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/trigger.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

KeyQueueRing KeyQueue;
bool keyboard_input_flag;
int32_t kbd_input_arrived;
int32_t KeyModifierFlags;
void (*kbd_queue_refill_hook)(int flushed);

namespace {

const int32_t KQ_VK_SHIFT = 16, KQ_VK_CONTROL = 17, KQ_VK_MENU = 18, KQ_VK_CAPITAL = 20,
              KQ_VK_NUMLOCK = 144, KQ_VK_SCROLL = 145;
const int32_t KQ_FLUSH_KEEP1 = -91, KQ_FLUSH_KEEP2 = -90;
const int KQ_IDLE_ACTION = 52;
const char16_t KQ_WINDOW_CLASS[] = u"QuorvaPumpWindow";
QwHwnd kq_window;

static_assert((KEY_QUEUE_MAX & (KEY_QUEUE_MAX - 1)) == 0, "the ring wraps by a mask");
KeyEntry &kq_at(int i) { return KeyQueue.entries[(KeyQueue.head + i) & (KEY_QUEUE_MAX - 1)]; }

int kq_append(int32_t code, int32_t extra, uint32_t flags) {
    keyboard_input_flag = true;
    if (KeyQueue.count == KEY_QUEUE_MAX) {
        qw_message_beep(MB_OK);
        return 0;
    }
    kq_at(KeyQueue.count++) = KeyEntry{code, extra, flags};
    kbd_input_arrived = 1;
    return 1;
}

void kq_drop_head() {
    KeyQueue.head = (KeyQueue.head + 1) & (KEY_QUEUE_MAX - 1);
    KeyQueue.count--;
    if (kbd_queue_refill_hook) kbd_queue_refill_hook(0);
}

// The head that readers may see: not-ready heads wait for their message, code 0 is skipped.
// Answers the head, null when the queue is empty.
const KeyEntry *kq_visible_head() {
    while (KeyQueue.count > 0) {
        const KeyEntry &h = kq_at(0);
        if (!(h.flags & KEY_READY)) {
            // The release message was posted with the key: nothing pending means it was lost
            // with its window, and the key is released rather than lost.
            if (qw_input_pending()) msg_pump_once();
            else kbd_queue_release();
            continue;
        }
        if (h.code == 0) {
            kq_drop_head();
            continue;
        }
        return &h;
    }
    return nullptr;
}

int64_t kq_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == MSG_RELEASE_KEY) {
        kbd_queue_release();
        return 0;
    }
    if (msg == MSG_SERVER_EXIT) {  // a server's last client went: ")OFF" as the frame runs it
        qw_post(h, MSG_POSTED_COMMAND, MSG_SERVER_EXIT, 0);
        return 0;
    }
    if (msg == WM_TIMER && wp == 0) {
        rtl_timer_fire();
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// Waits for a key with the caret placed and DqWaitState 3.
void kq_wait_for_key() {
    if (kq_visible_head()) return;
    DqWaitState = 3;
    if (caret_text_window && qw_get_focus() == (QwHwnd)caret_text_window) caret_update(caret_text_window);
    kbd_wait_until(kbd_queue_ready);
    DqWaitState = 0;
}

}  // namespace

QwHwnd pump_message_window() {
    if (qw_is_window(kq_window)) return kq_window;
    if (!qw_class_exists(KQ_WINDOW_CLASS)) {
        QwClassInfo c{KQ_WINDOW_CLASS, kq_window_proc, 0, 0};
        qw_register_class(&c);
    }
    kq_window = qw_create_window(0, KQ_WINDOW_CLASS, u"", 0, 0, 0, 0, 0, 0, 0, 0);
    return kq_window;
}

int kbd_queue_push(int32_t code) { return kq_append(code, 0, KEY_READY); }

int kbd_queue_push_literal(int32_t ch) {
    if (ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 27) return 0;
    return kbd_queue_push(KEY_PASS_NEXT) && kbd_queue_push(ch);
}

int kbd_queue_push_state(int32_t code) { return kq_append(code, -1, KEY_READY); }

int kbd_queue_post_key(int32_t code) {
    if (KeyQueue.count < KEY_QUEUE_MAX && qw_post(pump_message_window(), MSG_RELEASE_KEY, 0, 0))
        return kq_append(code, 0, 0);
    qw_message_beep(MB_OK);
    return 0;
}

void kbd_queue_release() {
    for (int i = 0; i < KeyQueue.count; i++) {
        KeyEntry &e = kq_at(i);
        if (!(e.flags & KEY_READY)) {
            e.flags |= KEY_READY;
            return;
        }
    }
}

void kbd_read_modifiers() {
    int32_t m = 0;
    if (qw_get_key_state(KQ_VK_SHIFT) < 0) m |= KBD_SHIFT;
    if (qw_get_key_state(KQ_VK_CONTROL) < 0) m |= KBD_CTRL;
    if (qw_get_key_state(KQ_VK_MENU) < 0) m |= KBD_ALT;
    if (qw_get_key_state(KQ_VK_CAPITAL) & 1) m |= 8;
    if (qw_get_key_state(KQ_VK_NUMLOCK) & 1) m |= 16;
    if (qw_get_key_state(KQ_VK_SCROLL) & 1) m |= 32;
    KeyModifierFlags = m;
    gui_lock_keys_refresh();
}

void kbd_key_down(int32_t vk) {
    switch (vk) {
    case KQ_VK_CAPITAL: case KQ_VK_NUMLOCK: case KQ_VK_SCROLL:
    case KQ_VK_SHIFT: case KQ_VK_CONTROL: case KQ_VK_MENU:
        kbd_read_modifiers();
        return;
    default:
        break;
    }
    if (int32_t held = KeyModifierFlags & 7) kbd_queue_push_state(held);
    kbd_queue_post_key(vk);
}

void kbd_queue_flush() {
    int kept = 0;
    for (int i = 0; i < KeyQueue.count; i++) {
        const KeyEntry e = kq_at(i);
        if (e.code == KQ_FLUSH_KEEP1 || e.code == KQ_FLUSH_KEEP2) kq_at(kept++) = e;
    }
    KeyQueue.count = kept;
    if (kbd_queue_refill_hook) kbd_queue_refill_hook(1);
}

int32_t kbd_queue_ready() { return kq_visible_head() ? 1 : -1; }

int32_t kbd_queue_peek_code() {
    const KeyEntry *h = kq_visible_head();
    return h ? h->code : -1;
}

int32_t kbd_queue_take(int wait) {
    if (!kq_visible_head()) {
        if (!wait) return -2;
        kq_wait_for_key();
    }
    int32_t code = kq_at(0).code;
    kq_drop_head();
    return code;
}

void kbd_queue_take_entry(int32_t *code, int32_t *extra) {
    kq_wait_for_key();
    *code = kq_at(0).code;
    *extra = kq_at(0).extra;
    kq_drop_head();
}

// Pending destructors run here once the object layer has them. Nothing idle runs while an ⎕ED
// edit is open; a thread in the session's wait passes its time slice.
int32_t kbd_wait_until(int32_t (*poll)()) {
    for (;;) {
        int32_t v = poll();
        if (v != -1) return v;
        xthread_service();
        if (!jedit_ed_in_progress) trig_dispatch(KQ_IDLE_ACTION, 0);
        v = poll();
        if (v != -1) return v;
        if (!jedit_ed_in_progress && dq_run_idle_events()) continue;
        Word *t = thread_running();
        if (t && (t[TR_FLAGS] & (TF_RESTART_LINE | TF_SESSION))) thread_tick(WC_SESSION);
        msg_pump_once();
    }
}

// ---- The ⎕RTL timer ----

uint32_t rtl_seconds_left;

int32_t rtl_current() {
    Word b = root_slot(RT_SYSVARS);
    if (!ws_is_block(b)) return 0;
    Word *p = ws_ptr(b);
    if (ws_kind(p) != BK_NESTED || ws_array_count(p) <= SVB_RTL) return 0;
    Word v = ws_array_data(p)[SVB_RTL];
    return ws_is_block(v) ? pk_item_as_int(ws_ptr(v), 0, 0) : 0;
}
static RtlCallback rtl_callback;
static bool rtl_running;

static const uint32_t RTL_STEP_S = 60;
static const uint64_t RTL_TIMER_ID = 0;

static void rtl_start(uint32_t seconds) {
    uint32_t ms = seconds > RTL_STEP_S ? RTL_STEP_S * 1000 : seconds * 1000;
    QwHwnd w = pump_message_window();
    qw_set_timer(w, RTL_TIMER_ID, ms, nullptr);  // id 0: its answer cannot tell success
    rtl_running = qw_is_window(w);
}

static void rtl_stop() {
    if (rtl_running) qw_kill_timer(kq_window, RTL_TIMER_ID);
    rtl_running = false;
}

void rtl_timer_stop() { rtl_stop(); }

void rtl_timer_set(uint32_t seconds, RtlCallback cb) {
    rtl_stop();
    if (!seconds) return;
    rtl_seconds_left = seconds;
    rtl_callback = cb;
    rtl_start(seconds);
}

void rtl_timer_fire() {
    if (rtl_seconds_left > RTL_STEP_S) {
        rtl_seconds_left -= RTL_STEP_S;
        rtl_start(rtl_seconds_left);
        return;
    }
    rtl_stop();
    rtl_seconds_left = 0;
    if (rtl_callback) rtl_callback(0);
}
