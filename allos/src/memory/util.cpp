// Shared utilities: interrupt signals, system variables, OS errors, floating-point checks,
// integer text, bounded settings, the platform byte and the terminal input line.
#include "memory/util.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <pthread.h>

#include "char_macros.h"
#include "config.h"
#include "core/standins.h"
#include "decimal/decimal.h"
#include "err.h"
#include "host/window/msgloop.h"
#include "kernels/fpx.h"
#include "memory/acc.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "partners/sv.h"
#include "sysfns/sysvar.h"

// ---- Interrupt signals ----

volatile sig_atomic_t intr_pending;
volatile sig_atomic_t intr_check;
volatile sig_atomic_t intr_check_held;
volatile sig_atomic_t intr_weak;
volatile sig_atomic_t intr_weak_ack;
volatile sig_atomic_t intr_term_signal;
std::atomic<IntrHook> intr_hook;
std::atomic<IntrHook> intr_strong_hook;

// In-progress guards: index 0 for SIGINT, 1 for SIGTERM.
static volatile sig_atomic_t intr_guard[2];

SignalEntry SignalTable[3] = {
    {SIGINT, interrupt_signal_handler, 0},
    {SIGTERM, interrupt_signal_handler, 0},
    {0, nullptr, 0},
};

// Installs handler for signo unless the signal is ignored; answers whether it installed.
// The disposition is read first, so an ignored signal is never briefly caught.
static int signal_install_flags(int signo, void (*handler)(int), int flags) {
    struct sigaction old;
    if (sigaction(signo, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return 0;
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    return sigaction(signo, &sa, nullptr) == 0;
}

// SA_RESTART: an interrupt only sets flags, so no system call of the program is cut short by
// it; the waits that an interrupt must end wait in the message pump, which the handler wakes.
// SIGTERM also cuts other waits short (the input wait then ends the process). sigaction keeps
// the handler across deliveries, so the handler need not put itself back.
static int signal_flags(int signo) { return signo == SIGTERM ? 0 : SA_RESTART; }

void signals_install() {
    for (SignalEntry *e = SignalTable; e->signo; e++)
        e->installed = signal_install_flags(e->signo, e->handler, signal_flags(e->signo));
}

void signals_reset() {
    rtl_timer_stop();
    intr_weak = 0;
    intr_weak_ack = 0;
    intr_pending = 0;
    // Code run meanwhile (host commands, native calls) may have replaced a handler: it is put
    // back, and left alone when it is still ours (this runs before every line read).
    for (SignalEntry *e = SignalTable; e->signo; e++) {
        if (!e->installed) continue;
        struct sigaction now;
        int flags = signal_flags(e->signo);
        if (sigaction(e->signo, nullptr, &now) == 0 && now.sa_handler == e->handler &&
            (now.sa_flags & SA_RESTART) == (flags & SA_RESTART))
            continue;
        signal_install_flags(e->signo, e->handler, flags);
    }
}

// Flags first, so that nothing is lost when the guard turns a nested delivery away.
void interrupt_signal_handler(int signo) {
    int saved_errno = errno;
    int was_weak = intr_weak;
    intr_weak = 1;
    if (!was_weak) {
        intr_guard[0] = 0;
        intr_guard[1] = 0;
    }
    if (signo == SIGTERM) intr_term_signal = 1;
    bool strong = was_weak && signo == SIGINT;
    if (strong) intr_pending = 1;
    int g = signo == SIGTERM ? 1 : 0;
    if (!intr_guard[g]) {
        intr_guard[g] = 1;
        IntrHook h = !was_weak ? intr_hook.load() : strong ? intr_strong_hook.load() : nullptr;
        if (h) h();
        intr_guard[g] = 0;
    }
    qw_wake_interrupt();  // after the flags, so that the woken wait sees them
    errno = saved_errno;
}

void signals_block_interrupts(sigset_t *saved) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, saved);
}

// ---- Errors from the operating system ----

void raise_os_error() {
    int e = errno;  // before anything else can change it
    err_raise(100 + (uint32_t)e, 0, ((uint64_t)(uint32_t)e << 32) | 1, "util", __LINE__);
}

// ---- System variables ----


// The value of a scalar of an integer type (a Boolean by its top bit, padding never read);
// false for any other type.
static bool scalar_integer(Word *p, int64_t *v) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL: *v = *static_cast<const uint8_t *>(d) >> 7; return true;
    case ET_INT8: *v = *static_cast<const int8_t *>(d); return true;
    case ET_INT16: *v = *static_cast<const int16_t *>(d); return true;
    case ET_INT32: *v = *static_cast<const int32_t *>(d); return true;
    case ET_INT64: *v = *static_cast<const int64_t *>(d); return true;
    default: return false;
    }
}

// Puts the shared scalar r into the slot in place of the value it held.
static void sysvar_share(Word *slot, int r) {
    Word shared = reg_ctx.shared_scalars[r];
    ws_add_ref(shared);
    ws_release(slot);
    *slot = shared;
}

int quad_io() {
    Word *slot = sysvar_cell(SVN_IO);
    Word v = *slot;
    if (v == reg_ctx.shared_scalars[1]) return 1;
    if (v == reg_ctx.shared_scalars[0]) return 0;
    int64_t n;
    int r = !scalar_integer(ws_ptr(v), &n) || n != 0;
    // A value in another heap (one being loaded or copied) must not point into this one.
    if (ws_in_heap(ws_ptr(v)) && ws_in_heap(ws_ptr(reg_ctx.shared_scalars[r])))
        sysvar_share(slot, r);
    return r;
}

int quad_div() {
    Word *slot = sysvar_cell(SVN_DIV);
    Word v = *slot;
    if (v == reg_ctx.shared_scalars[1]) return 1;
    if (v == reg_ctx.shared_scalars[0]) return 0;
    int64_t n;
    Word *p = ws_ptr(v);
    int r = scalar_integer(p, &n) ? n != 0 : ws_array_data(p)[0] != 0;
    sysvar_share(slot, r);
    return r;
}

// The kernels choose their tables by this value, so nothing but 645 and 1287 may pass.
bool quad_fr_value(Word v, int32_t *fr) {
    int64_t n = 645;
    if ((uint64_t)v >= SMALL_CODE_LIMIT) {
        Word *p = ws_ptr(v);
        if (ws_kind(p) != BK_SIMPLE || ws_array_count(p) != 1 || !scalar_integer(p, &n) || (n != 645 && n != 1287))
            return false;
    }
    *fr = (int32_t)n;
    return true;
}

int32_t quad_fr() {
    int32_t fr;
    if (!quad_fr_value(*sysvar_cell(SVN_FR), &fr)) err_raise(EN_DOMAIN, 0, 0, "util", __LINE__);
    return fr;
}

void quad_dct(decQuad *r) {
    Word v = *sysvar_cell(SVN_DCT);
    if ((uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_elem_type(ws_ptr(v)) == ET_DEC128)
        memcpy(r, ws_array_data(ws_ptr(v)), sizeof *r);
    else
        decQuadFromString(r, "1E-28", dec_context());
}

// ---- Floating-point exceptions ----

int fp_test_state = 2;
static sigjmp_buf fp_test_jump;

static void fp_test_trap(int) { siglongjmp(fp_test_jump, 1); }

// One round of the check, in a frame of its own so that the jump clobbers nothing that lives on.
static void fp_check_once() {
    if (sigsetjmp(fp_test_jump, 1)) sys_error(270);
    volatile double one = 1.0, zero = 0.0;
    double inf = one / zero;  // traps when divide-by-zero is unmasked
    if (std::fpclassify(inf) != FP_INFINITE) sys_error(270);
    fp_test_state = 1;
}

int32_t fp_self_test() {
    if (fp_test_state == 2) {
        struct sigaction old;
        sigaction(SIGFPE, nullptr, &old);
        int ours = signal_install_flags(SIGFPE, fp_test_trap, 0);
        fexcept_t before;  // the flags the caller is owed, not those the check raises
        fegetexceptflag(&before, FE_ALL_EXCEPT);
        for (int i = 0; i < 2; i++) fp_check_once();
        fesetexceptflag(&before, FE_ALL_EXCEPT);
        // A later SIGFPE must not jump into this finished frame.
        if (ours) sigaction(SIGFPE, &old, nullptr);
    }
    return fp_clear_exceptions();
}

int32_t fp_take_exceptions() { return fp_clear_exceptions() | dec_take_status(); }

// ---- Text ----

// v in decimal at the width of C, with a NUL; the magnitude is unsigned, so INT32_MIN needs
// no text of its own.
template <class C> static size_t int_to_text(C *out, int32_t v) {
    uint32_t m = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + m % 10);
        m /= 10;
    } while (m);
    size_t k = 0;
    if (v < 0) out[k++] = '-';
    while (n) out[k++] = (C)digits[--n];
    out[k] = 0;
    return k;
}

size_t str32_from_int(char32_t *out, int32_t v) { return int_to_text(out, v); }
size_t int32_to_wstr(char16_t *out, int32_t v) { return int_to_text(out, v); }

size_t wcs_append_bounded(char16_t *dst, const char16_t *src, size_t n) {
    if (n == 0) return 0;
    size_t k = 0;
    while (k < n - 1 && dst[k]) k++;
    for (; k < n - 1 && *src; src++) dst[k++] = *src;
    dst[k] = 0;
    return k;
}

void util_right_to_str32z(int32_t d) {
    Accessor acc;
    acc_open_as_detail(&acc, &Rarg(), ET_CHAR32, d);
    if (acc.rank > 1) err_raise(EN_RANK, 0, 0, "util", __LINE__);
    // A reader may still raise (a nested item that is not a character): the root frees the
    // new vector then.
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_CHAR32, 1, acc.count + 1)));
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(r.value)));
    for (int64_t i = 0; i < acc.count; i++) {
        acc_next(&acc);
        memcpy(&out[i], acc.item, sizeof(char32_t));
        // The text goes to the system as a C string, which a NUL would cut short.
        if (!out[i]) err_raise(EN_DOMAIN, 0, 0, "util", __LINE__);
    }
    out[acc.count] = 0;
    roots_unlink(&r);
    slot_release(&Rarg());  // also forgets the accessor, which dies with this frame
    Rarg() = r.value;
}

// ---- Settings ----

int32_t config_int_bounded(const char16_t *name, int32_t dflt, int32_t min, int32_t max) {
    const char16_t *text = config_get(name);
    if (!text) return dflt;
    int64_t v = config_decimal(text, nullptr);
    return v >= min && v <= max ? (int32_t)v : dflt;
}

static int32_t network_id;
static bool network_id_read;

int32_t apl_network_id() {
    if (!network_id_read) {
        const char16_t *text = config_get(u"APLNID");
        network_id = text ? config_int32(config_decimal(text, nullptr)) : 0;
        network_id_read = true;
    }
    return network_id;
}

int32_t pump_interval_ms;
int64_t pump_due_coarse_ns;

int32_t set_pump_interval(int32_t ms) {
    int32_t previous = pump_interval_ms;
    pump_interval_ms = ms;
    pump_due_coarse_ns = 0;
    return previous;
}

// ---- The platform byte ----

// Older platform codes: those with bit 0x08 (8 to 15) stand for a modern byte.
static const uint8_t PlatformOldCodes[16] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x02, 0x12, 0x02, 0x12, 0x80, 0x90, 0x82, 0x92,
};

uint8_t *platform_byte_compare(uint8_t *rec, uint8_t b) {
    memset(rec, 0, PLATFORM_RECORD);
    if (b & 0x08) {
        if (b > 15) {  // no platform the old codes cover: different in every respect
            rec[0] = rec[2] = rec[4] = rec[5] = 1;
            return rec;
        }
        b = PlatformOldCodes[b];
    }
    uint8_t diff = b ^ PLATFORM_BYTE;
    rec[0] = (diff & 0x80) != 0;
    rec[2] = (diff & 0x20) != 0;
    rec[4] = (diff & 0x04) != 0;
    rec[5] = (b & 0xA2) != 0xA0;
    return rec;
}

// ---- The terminal input line ----

TermLine term_line;

void term_line_reset() {
    // Every writer keeps the length past what it stored, so beyond the length and the cursor
    // the line is blank already: once the whole of it was blanked, only the used part is.
    static bool blanked;
    int64_t used = term_line.length > term_line.cursor ? term_line.length : term_line.cursor;
    int64_t end = blanked && used >= 0 && used < TERM_LINE_MAX ? used + 1 : TERM_LINE_ITEMS;
    for (int64_t k = 0; k < end; k++) term_line.text[k] = U' ';
    std::fill(term_line.opened, term_line.opened + TERM_LINE_ITEMS, false);
    term_line.text[TERM_LINE_MAX] = U'\u2337';
    blanked = true;
    term_line.cursor = 0;
    term_line.length = 0;
}

// ---- Life-cycle ----

// The service's hidden window is destroyed here for events 4 and 6 once the service has one.
void sv_lifecycle_handler(int event) {
    sv_lifecycle(event);
    if (event == 4 || event == EVT_DISCARD || event == EVT_LOADED) {
        slot_release(&root_slot(4));
        slot_release(&root_slot(26));
    }
}

// ---- The saved space of a frame ----

// The frame keeps its references: the space is counted by ns_set_current, the instance here.
void ctx_restore_space(Word *record) {
    ns_set_current(*ns_frame_saved_slot(record, 0));
    Word instance = *ns_frame_saved_slot(record, 1);
    if ((uint64_t)instance < SMALL_CODE_LIMIT) return;
    ws_add_ref(instance);
    Word old = root_slot(RT_THIS_LEVEL);
    root_slot(RT_THIS_LEVEL) = instance;
    slot_release(&old);
    oo_select_this_level();
}

// ---- Variables of the current space ----

// The value sits in a local root while the name is inserted, which may allocate.
void util_define_variable(const char16_t *name, Word value, int cls) {
    LocalRoot v;
    roots_link(&v, value);
    Word *e = sym_lookup(name, str16_len(name), ET_CHAR16, sym_insert, 0);
    Word old = e[SYM_VALUE];
    e[SYM_VALUE] = v.value;
    slot_release(&old);
    sym_set_class(e, cls);
    roots_unlink(&v);
}
