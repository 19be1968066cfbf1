// ⎕SR, the screen read: the arguments, the key loop with its exit keys, and the result.
//
// R ← {X} ⎕SR Y. Y lists the fields the cursor may visit as paths of ⎕SM rows (⎕IO origin, each
// further number a row of the sub-form held by the field named before it). X is (exit keys)
// or (exit keys, context); the context is a former result: field, row, column, a key acted on
// first, a code, and the changed-fields vector. The read shows ⎕SM on the terminal, reads keys
// through tt_input_code and acts on them until an exit key, a field's behaviour or a mouse
// press on a behaviour-64 field ends it. The result: the field's path as it stands in Y, the
// cursor's row and column in the field (from 1), the last key's name, the exit code, the
// changed-fields vector, and after a mouse key the field, row and column under the mouse.
//
// Character items of Y name GUI objects whose events the read dequeues as ⎕DQ does: an event
// for them puts a wake code (-90, or -91 when its action runs a callback) on the key queue,
// which ends the pass like an exit key; the event is processed, a callback leaving for the main
// loop with Y and the pass's result parked in the screen state, and the read then goes on from
// where it was (-90) or ends with that result (-91).
//
// Routines: quad_sr: the refusals (started by the IDE: DOMAIN ERROR 557; no terminal: FULL-SCREEN
// ERROR 60; no rows: INDEX ERROR), the field paths of the right argument, the exit keys and the
// context of the left, the key loop (exit keys, refused while the field is invalid unless behaviour
// 4; mouse exits on behaviour 64; the editing and moving keys; with the development environment
// present the key echo jwm_sm_key_echo and HK to sm_hotkey_wait), the wait for a key through the
// message pump (the ⎕RTL limit of at most a minute ends the read with 32, 36 when the field is
// invalid; an interrupt with INTERRUPT, a resize of the terminal with no key; ST and EN; with no
// screen on display ⎕SM shown again), the saved field (sr_save_field, sr_restore_field: a read that
// timed out is taken up by the next whose context has 0x20), the result of 6 or 9 items.
#include <algorithm>
#include <cstring>

#include "core/parseint.h"
#include "editor/open.h"
#include "editor/status.h"
#include "err.h"
#include "files/trans.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "host/system/terminal.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/external/term.h"
#include "session/console.h"
#include "session/pump.h"
#include "sm/sm.h"
#include "sm/srscroll.h"
#include "sm/srstate.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/sysvar.h"

#include "remote/link.h"

static const char *const SR_SRC = "quadsr";
const int32_t SR_KEY_HK = -50;
enum SrLine {
    SRL_SPAWNED = 1, SRL_TERMINAL, SRL_NO_ROWS, SRL_RIGHT_RANK, SRL_NO_FIELD, SRL_PATH_EMPTY, SRL_PATH_ROW,
    SRL_PATH_SUBFORM, SRL_PATH_DEEP, SRL_OBJECTS, SRL_LEFT_RANK, SRL_LEFT_LENGTH, SRL_KEYS_RANK,
    SRL_KEYS_DOMAIN, SRL_CONTEXT_RANK, SRL_CONTEXT_LENGTH, SRL_CONTEXT_FIELD, SRL_CONTEXT_NUMBER,
    SRL_CHANGED_RANK, SRL_CHANGED_LENGTH, SRL_CHANGED_DOMAIN, SRL_ALL_SKIPPED, SRL_EOF, SRL_INTERRUPT,
    SRL_NESTED,
};
const int32_t SR_DETAIL_SPAWNED = 557;
const uint32_t SR_EN_FULL_SCREEN = 60, SR_EN_KEY_UNRECOGNISED = 61;
const int32_t SRK_QT = -3, SRK_EP = -7, SRK_SI = -2, SRK_MOUSE_FIRST = -65, SRK_MOUSE_LAST = -56;
const int32_t SRK_D1 = -56, SRK_D5 = -60;
const int32_t SRK_ST = -47, SRK_EN = -48, SRK_IF = -49, SRK_NS = -46, SRK_NB = -45;
const int32_t SRK_EVENT = -90, SRK_EVENT_CALLBACK = -91;
const int32_t SRK_REFUSED = -87024, SRK_RD = -28, SRK_REDRAW = -107, SRK_HT = -85, SRK_TH = -86;

// The read's arguments as the loop uses them.
struct SrArgs {
    std::vector<int32_t> exit_keys;  // empty list: every key read ends the read
    bool every_key;
    size_t count;                    // the field paths of Y
    bool nested;                     // Y is nested: its items are the paths, else numbers
    std::vector<Word> items;         // the item of Y each field stands at
};
// The arguments of the read running (kept while a callback of a dequeued object runs).
static SrArgs sr_args;

static bool sr_is_numeric(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE) return false;
    int t = ws_elem_type(p);
    return t >= ET_BOOL && t <= ET_DOUBLE;
}
static bool sr_is_whole(double x) { return x == (double)(int64_t)x && x > -2147483648.0 && x < 2147483648.0; }

// The field paths of Y; its character items are the names of GUI objects whose events the read
// dequeues (*names: their positions, all of Y's items for a simple character Y).
static void sr_split_right(Word *y, SrArgs *a, std::vector<Word> *names) {
    if (ws_rank(y) > 1) err_raise(EN_RANK, 0, 0, SR_SRC, SRL_RIGHT_RANK);
    Word n = ws_array_count(y);
    bool any_name = false;
    if (ws_kind(y) == BK_SIMPLE) {
        if (sm_is_chars(y)) any_name = n > 0;
        else a->count = (size_t)n;  // simple: the numbers themselves
        for (size_t i = 0; i < a->count; i++) a->items.push_back((Word)i);
    } else {
        a->nested = true;
        for (Word i = 0; i < n; i++) {
            if (sm_is_chars(ws_ptr(ws_array_data(y)[i]))) {
                any_name = true;
                names->push_back(i);
            } else {
                a->count++;
                a->items.push_back(i);
            }
        }
    }
    if (!a->count) err_raise(any_name ? EN_DOMAIN : EN_LENGTH, 0, 0, SR_SRC, SRL_NO_FIELD);
}

// The path of a list of row numbers (from ⎕IO), checked against ⎕SM and its sub-forms.
static SrPath sr_check_path(const Word *p, Word index_in_simple, const Word *y, int32_t io) {
    SrPath path{0, {0, 0, 0}};
    Word n;
    auto number = [&](Word i) {
        double x = 0;
        if (p) x = pk_item_as_double(p, (int64_t)i, 0.5);
        else x = pk_item_as_double(y, (int64_t)index_in_simple, 0.5);
        if (!sr_is_whole(x)) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_PATH_ROW);
        return (int32_t)x - io;
    };
    if (p) {
        if (!sr_is_numeric(p) || ws_rank(p) > 1) err_raise(ws_rank(p) > 1 ? EN_RANK : EN_DOMAIN, 0, 0, SR_SRC,
                                                          SRL_PATH_ROW);
        n = ws_array_count(p);
    } else {
        if (!sr_is_numeric(y)) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_PATH_ROW);
        n = 1;
    }
    if (n == 0) err_raise(EN_LENGTH, 0, 0, SR_SRC, SRL_PATH_EMPTY);
    Word *table = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_TABLE]);
    for (Word l = 0; l < n; l++) {
        int32_t row = number(l);
        if (row < 0 || row >= sm_table_fields(table)) err_raise(EN_INDEX, 0, 0, SR_SRC, SRL_PATH_ROW);
        if (l >= SR_PATH_MAX) err_raise(EN_NONCE, 0, 0, SR_SRC, SRL_PATH_DEEP);
        path.rows[l] = row;
        path.depth = (int32_t)l + 1;
        SmFieldEntry *e = sm_table_entry(table, row);
        if (l + 1 < n) {
            if (sm_kind_elem(e->kind) != ET_POINTER) err_raise(EN_LENGTH, 0, 0, SR_SRC, SRL_PATH_SUBFORM);
            table = ws_ptr(e->format.subform);
        }
    }
    return path;
}

// The exit keys of X[1]: characters are their own codes, a nested vector holds key names.
static void sr_parse_keys(Word *k, SrArgs *a) {
    if (ws_rank(k) > 1) err_raise(EN_RANK, 0, 0, SR_SRC, SRL_KEYS_RANK);
    Word n = ws_array_count(k);
    a->every_key = n == 0;
    if (ws_kind(k) == BK_SIMPLE) {
        if (n && !sm_is_chars(k)) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_KEYS_DOMAIN);
        std::u32string chars((size_t)n, U' ');
        pk_chars_to_str32(k, chars.data(), (int64_t)n);
        for (char32_t c : chars) a->exit_keys.push_back((int32_t)c);
        return;
    }
    for (Word i = 0; i < n; i++) {
        int32_t code = keyname_to_code(ws_array_data(k)[i]);
        if (code == TT_CODE_NO_KEY) err_raise(SR_EN_KEY_UNRECOGNISED, 0, 0, SR_SRC, SRL_KEYS_DOMAIN);
        a->exit_keys.push_back(code);
    }
}

// The context X[2] checked; the start it gives.
struct SrContext {
    int32_t field = 0;
    int32_t row = SR_UNSPECIFIED, col = SR_UNSPECIFIED;
    int32_t key = SRK_NONE;
    uint32_t code = 0;
};

static double sr_context_number(Word *ctx, int i) {
    Word *item = ws_kind(ctx) == BK_SIMPLE ? nullptr : ws_ptr(ws_array_data(ctx)[i]);
    double x = item ? (sr_is_numeric(item) && ws_array_count(item) == 1 ? pk_item_as_double(item, 0, 0.5) : 0.5)
                    : (sr_is_numeric(ctx) ? pk_item_as_double(ctx, i, 0.5) : 0.5);
    if (!sr_is_whole(x)) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_CONTEXT_NUMBER);
    return x;
}

static void sr_parse_context(Word *ctx, const SrArgs &a, Word *y, int32_t io, SrContext *out) {
    if (ws_rank(ctx) > 1) err_raise(EN_RANK, 0, 0, SR_SRC, SRL_CONTEXT_RANK);
    Word n = ws_array_count(ctx);
    if (n == 2 || n > 6) err_raise(EN_LENGTH, 0, 0, SR_SRC, SRL_CONTEXT_LENGTH);
    sr_changed_fields.assign(sr_fields.size(), 0);
    if (n == 0) return;
    // Item 1: a field of the list, compared as its path.
    Word *first = ws_kind(ctx) == BK_SIMPLE ? nullptr : ws_ptr(ws_array_data(ctx)[0]);
    SrPath want;
    if (first) {
        want = sr_check_path(ws_kind(first) == BK_SIMPLE && ws_rank(first) == 0 ? nullptr : first, 0,
                             first, io);
    } else {
        want = sr_check_path(nullptr, 0, ctx, io);
    }
    out->field = -1;
    for (size_t i = 0; i < sr_fields.size() && out->field < 0; i++) {
        const SrPath &p = sr_fields[i];
        if (p.depth == want.depth && std::memcmp(p.rows, want.rows, sizeof(int32_t) * (size_t)p.depth) == 0)
            out->field = (int32_t)i;
    }
    if (out->field < 0) err_raise(EN_INDEX, 0, 0, SR_SRC, SRL_CONTEXT_FIELD);
    if (n >= 3) {
        out->row = (int32_t)sr_context_number(ctx, 1);
        out->col = (int32_t)sr_context_number(ctx, 2);
    }
    if (n >= 4) {
        Word *name = ws_kind(ctx) == BK_SIMPLE ? nullptr : ws_ptr(ws_array_data(ctx)[3]);
        if (!name) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_CONTEXT_NUMBER);
        if (ws_array_count(name)) out->key = keyname_to_code(ws_word(name));
    }
    if (n >= 5) out->code = (uint32_t)(int64_t)sr_context_number(ctx, 4);
    if (n == 6) {
        Word *v = ws_ptr(ws_array_data(ctx)[5]);
        if (ws_rank(v) > 1) err_raise(EN_RANK, 0, 0, SR_SRC, SRL_CHANGED_RANK);
        if ((size_t)ws_array_count(v) != a.count) err_raise(EN_LENGTH, 0, 0, SR_SRC, SRL_CHANGED_LENGTH);
        for (size_t i = 0; i < a.count; i++) {
            double x = sr_is_numeric(v) ? pk_item_as_double(v, (int64_t)i, 2) : 2;
            if (x != 0 && x != 1) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_CHANGED_DOMAIN);
            sr_changed_fields[i] = (uint8_t)x;
        }
    }
    (void)y;
}

// ---- The key loop ----

static bool sr_is_exit_key(const SrArgs &a, int32_t key) {
    if (sr.timeout) return false;
    if (a.every_key) return true;
    for (int32_t k : a.exit_keys)
        if (k == key) return true;
    return false;
}

// A button going down on a field of the list with behaviour 64.
static uint32_t sr_mouse_exit(int32_t key) {
    if (key > SRK_D1 || key < SRK_D5) return 0;
    if (!sc_mouse_locate(terminal_mouse_row, terminal_mouse_col)) return 0;
    SrLocation loc;
    sr_locate_field(sr.mouse_field, 0, &loc, false);
    return loc.behaviour & 0x40 ? (uint32_t)SR_EXIT_MOUSE : 0u;
}

// The field's bits when the read ends from it.
static uint32_t sr_leave_bits() {
    uint32_t code = 0;
    if (sr.behaviour & 1) code |= SR_EXIT_LEAVE;
    if (sr.behaviour & 2 && sr.changed) code |= SR_EXIT_CHANGED;
    return code;
}

// The cursor where the read has it, shaped by the mode: hidden in a field with behaviour 0x800,
// else normal in overtype and very visible in insert mode.
static void sr_show_cursor() {
    term_set_cursor_mode(sr.behaviour & 0x800 ? 0 : sr.insert ? 2 : 1);
    term_cursor_row = sr.row;
    term_cursor_col = sr.col;
    sm_screen_flush();
}

// ST: the field's first visible column; EN: its end (a text field: the last column of its
// contents, numeric and date fields: the last visible column). A number entered right to left
// has no such places: a beep.
static void sr_end_keys(int32_t key) {
    if (sm_type_class(sr.type) >= 5 && sm_type_class(sr.type) <= 8 && (sr.behaviour & SRB_DIGITS)) {
        sr_beep();
        return;
    }
    if (key == SRK_ST) {
        sr.col = sr.vis_left;
        return;
    }
    int32_t last = sr.vis_right;
    if (sm_type_class(sr.type) < 5) {
        Word *p = ws_ptr(*sr_contents_slot());
        int32_t width = ws_rank(p) == 0 ? 1 : (int32_t)p[3 + ws_rank(p) - 1];
        last = std::min(last, sr.left + width - 1);
    }
    sr.col = std::max(last, sr.vis_left);
}

// Acts on one key that did not end the read; answers the code that ends it, else 0, and the
// next key in *next.
static uint32_t sr_act(int32_t key, int32_t *next) {
    *next = SRK_NONE;
    uint32_t code = 0;
    bool is_protected = (sr.behaviour & SRB_PROTECTED) != 0;
    switch (key) {
    case 0: err_raise(EN_EOF_INTERRUPT, 0, 0, SR_SRC, SRL_EOF);
    case SRK_REDRAW: case SRK_RD: sm_screen_redraw(); break;
    case SRK_TH: case SRK_BT: code = sc_tab(SRK_BT); break;
    case SRK_HT: case SRK_TB: code = sc_tab(SRK_TB); break;
    case SRK_D1:
        if (sr.started) code = sc_mouse_goto();
        break;
    case SRK_IF: sr.insert = 0; sr.fresh = 0; break;
    // A date field of a fixed picture keeps its columns: no insert mode, no DI or II.
    case SRK_IN:
        if (!sr.insert && sr_fixed_date()) sr_beep();
        else sr.insert = !sr.insert;
        sr.fresh = 0;
        break;
    case SRK_DI:
        if (sr_fixed_date()) sr_beep();
        else sr.changed |= sm_delete_item();
        sr.fresh = 0;
        break;
    case SRK_II:
        if (sr_fixed_date()) sr_beep();
        else sr.changed |= sm_insert_item();
        sr.fresh = 0;
        break;
    case SRK_PT: sr.changed |= sm_paste(); break;
    case SRK_CT: sr.changed |= sm_cut(); break;
    case SRK_DB: sr.changed |= sm_backspace(); break;
    case SRK_DP: sr.changed |= sm_blank_key(); break;
    case SRK_HO: code = sc_home(); break;
    case SRK_ST:
    case SRK_EN:
        sr_end_keys(key);
        sr.fresh = 0;
        break;
    case SRK_LL: case SRK_RL: code = sc_limit_field(key); break;
    case SRK_LS: case SRK_RS: code = sc_page_field(key); break;
    case SRK_UL: case SRK_DL:
        if (sr_vertical_check(key == SRK_DL ? 1 : -1, &code)) code = sc_limit_field(key);
        break;
    case SRK_US: case SRK_DS:
        if (sr_vertical_check(key == SRK_DS ? 1 : -1, &code)) code = sc_page_field(key);
        break;
    case SRK_UC: case SRK_DC: case SRK_RC: case SRK_LC: sc_move_cursor(key, true, &code); break;
    case SRK_NS: case SRK_NB: {
        uint32_t ignored = 0;
        if (!sc_move_cursor(key == SRK_NS ? SRK_RC : SRK_LC, false, &ignored)) sr_beep();
        break;
    }
    case SRK_ER:
        if (!sm_next_line()) sr_beep();
        break;
    // SI handed to the read (the context's key, or a handler's) ends it without a key unless
    // a time-out, an interrupt or a resize already ends it; with behaviour 4 an invalid field
    // typed in is reported. From the keyboard it only wakes the read for dequeued events, of
    // which this read has none: nothing happens.
    case SRK_SI:
        if (sr.from_keyboard || sr.timeout || intr_pending || sr_resized) break;
        code = SR_EXIT_NO_KEY;
        if ((sr.behaviour & SR_EXIT_INVALID) && sr.started && !sr_field_valid(false)) code |= SR_EXIT_INVALID;
        break;
    default:
        if (key > 0 && key != SRK_NONE) {
            if (is_protected) sr_beep();
            else sr.changed |= sr_type_char(key, next);
        } else if ((key >= SRK_D5 && key <= -57) || (key >= -65 && key <= -61)) {
            // other buttons and button releases: nothing
        } else {
            sr_beep();
        }
    }
    return code;
}

// ---- The saved field ----

SrSavedField sr_saved_field = {-1, 0, 0, 0, 0, 0, {}, 0, 0};

void sr_save_field() {
    sr_saved_field = SrSavedField{sr.field, sr.row - sr.top, sr.col - sr.left, sr.behaviour, sr.insert, sr.fresh,
                                  sm_number_edit, sr.row, sr.col};
}

void sr_saved_attr(SmCanvas *c, int32_t top, int32_t left, int32_t bottom, int32_t right, int64_t attribute) {
    const SrSavedField &f = sr_saved_field;
    if (sr_reading || f.field < 0 || attribute == -1) return;
    if (f.screen_row < top || f.screen_row > bottom || f.screen_col < left || f.screen_col > right) return;
    if (f.behaviour & SRB_ROW_WISE) top = bottom = f.screen_row;
    SmCell bits = sm_attr_bits((uint32_t)attribute);
    for (int32_t r = top; r <= bottom; r++)
        for (int32_t col = left; col <= right; col++) {
            SmCell &cell = c->cells[(Word)r * c->cols + col];
            cell = (cell & 0xFFFFFFFF) | bits;
        }
}

void sr_restore_field() {
    const SrSavedField &f = sr_saved_field;
    if (f.field != sr.field || f.row != sr.row - sr.top || f.col != sr.col - sr.left || f.behaviour != sr.behaviour)
        return;
    sr.insert = f.insert;
    sr.fresh = f.fresh;
    sm_number_edit = f.number;
}

// ---- The wait for a key ----

// ⎕RTL: its timer (at most a minute) sets the flag that ends the wait for a key; a resize of
// the terminal sets it too.
volatile int sr_wait_stop;
int sr_reading, sr_resized;
static void sr_time_out(int32_t) {
    sr_wait_stop = 1;
    sr.timeout = 1;
}
struct SrRtlTimer {
    SrRtlTimer() {
        sr_wait_stop = 0;
        sr_reading = 1;
        sr_resized = 0;
        int32_t rtl = rtl_current();
        if (rtl > 0) rtl_timer_set((uint32_t)std::min<int32_t>(rtl, 60), sr_time_out);
    }
    // However the loop ends (an error unwinding through it too): the timer stopped and no
    // number entry left open.
    ~SrRtlTimer() {
        sm_number_edit_end();
        rtl_timer_set(0, nullptr);
        sr_wait_stop = 0;
        sr_reading = 0;
        sr_resized = 0;
    }
};

// The read dequeues GUI objects (names in Y); the event that ended the last pass runs a callback
// (-91), after which the read ends.
static int sr_dequeues, sr_event_resume;

// Asked as an event is posted: while a dequeuing read waits, the wake code goes on the key queue
// and the wait ends.
static int sr_screen_read_waits() {
    if (!sr_reading || !sr_dequeues) return 0;
    sr_wait_stop = 1;
    return 1;
}
static const bool sr_waits_installed = [] {
    qdq_screen_read_waits = sr_screen_read_waits;
    return true;
}();

// The first wake code on the key queue (other entries before it are not the read's and go),
// else 0.
static int32_t sr_take_wake_code() {
    while (kbd_queue_ready() == 1) {
        int32_t c = kbd_queue_take(0);
        if (c == SRK_EVENT || c == SRK_EVENT_CALLBACK) return c;
    }
    return 0;
}

// Waits through the message pump until the terminal has a key (1), so that the ⎕RTL timer, a
// resize and interrupts are seen; 0 when ⎕RTL ran out or the terminal was resized; the wake code
// (-90, -91) of an event for a dequeued object. An interrupt ends the read with INTERRUPT.
static int32_t sr_wait_key() {
    (void)sr_waits_installed;
    for (;;) {
        if (sr_dequeues)
            if (int32_t wake = sr_take_wake_code()) return wake;
        if (terminal_key_buffered()) return 1;
        int r = msg_pump_wait_readable(terminal_fd, &sr_wait_stop, PUMP_WAIT_SERVE);
        if (r < 0) err_raise(EN_INTERRUPT, 0, 0, SR_SRC, SRL_INTERRUPT);
        if (r == 0 && sr_dequeues && !sr.timeout && !sr_resized) {
            sr_wait_stop = 0;  // an event's wake: its code is queued
            continue;
        }
        return r > 0;
    }
}

// One pass of the key loop: answers the exit code; the last key in *last.
static uint32_t sr_key_loop(const SrArgs &a, const SrContext &ctx, int32_t *last) {
    evt_broadcast(12);
    sr.started = 0;
    sr.fresh = 1;
    sr.timeout = 0;
    sr.insert = 0;
    sr.changed = 0;
    int32_t n = (int32_t)sr_fields.size(), start = ctx.field;
    SrLocation loc;
    int32_t i = 0;
    for (; i < n; i++) {
        sr_locate_field((start + i) % n, 0, &loc, false);
        if (!(loc.behaviour & 0x40)) break;
    }
    if (i == n) err_raise(EN_NONCE, 0, 0, SR_SRC, SRL_ALL_SKIPPED);
    start = (start + i) % n;
    int32_t row = i == 0 && ctx.row != SR_UNSPECIFIED ? loc.top + ctx.row - 1 : SR_UNSPECIFIED;
    int32_t col = i == 0 && ctx.col != SR_UNSPECIFIED ? loc.left + ctx.col - 1 : SR_UNSPECIFIED;
    uint32_t code = sc_goto_field(SR_NO_FIELD, start, row, col, 0, 0, 0);
    if (!code && (ctx.code & SR_EXIT_TIMEOUT)) sr_restore_field();
    int32_t pending = ctx.key;
    int32_t shape = term_cursor_mode;
    terminal_keys(true);
    sr_show_cursor();
    int32_t key = SRK_NONE;
    SrRtlTimer timer;
    while (!code) {
        bool from_keyboard = pending == SRK_NONE;
        if (from_keyboard) {
            int32_t ready = sr_wait_key();
            if (sr.timeout) {
                // ⎕RTL ran out: 32, with 4 when the field is not valid; no key.
                key = SRK_NONE;
                code = SR_EXIT_TIMEOUT | (sr_field_valid(false) ? 0u : (uint32_t)SR_EXIT_INVALID);
                break;
            }
            if (sr_resized || ready == 0) {
                // The terminal was resized (the screen is drawn again): no key, 4 when the field
                // has been typed in and is not valid.
                key = SRK_NONE;
                code = SR_EXIT_NO_KEY | (sr.started && !sr_field_valid(false) ? (uint32_t)SR_EXIT_INVALID : 0u);
                break;
            }
            key = ready < 0 ? ready : tt_input_code(terminal_key_stream);
            if (key == TT_CODE_NOTHING || key == TT_CODE_NONE) continue;
            // With the development environment present: the key echo, and HK (not an exit key)
            // hands the keyboard to the IDE until HK, EP or QT comes back.
            if (jedit_ide_mode) {
                jwm_sm_key_echo(key);
                if (key == SR_KEY_HK && !sr_is_exit_key(a, key)) {
                    sm_hotkey_wait(1);
                    continue;
                }
            }
            sr.started = 1;
            uint32_t cls = sr_is_exit_key(a, key) ? SR_EXIT_KEY : sr_mouse_exit(key);
            // An event of a dequeued object ends the pass (0x20000) as an exit key would.
            if (!cls && (key == SRK_EVENT || key == SRK_EVENT_CALLBACK)) cls = SR_EXIT_EVENT;
            sr_event_resume = cls == SR_EXIT_EVENT && key == SRK_EVENT_CALLBACK;
            if (cls) {
                // An exit from a valid field, or from an invalid one with behaviour 4: the field's
                // bits join the key's class; 0 is reported as the exit key bit. Otherwise the key
                // is refused.
                if (sr_field_valid(false) || (sr.behaviour & SR_EXIT_INVALID)) {
                    uint32_t c = (cls == SR_EXIT_KEY ? 0 : cls) | sr_leave_bits();
                    if (!sr_field_valid(true) && (sr.behaviour & SR_EXIT_INVALID)) c |= SR_EXIT_INVALID;
                    code = c ? c : SR_EXIT_KEY;
                    break;
                }
                key = SRK_REFUSED;
            }
        } else {
            key = pending;
        }
        sr.from_keyboard = from_keyboard;
        pending = SRK_NONE;
        code = sr_act(key, &pending);
        sr_show_cursor();
    }
    *last = key;
    // A read that ended without a key (time-out, resize) keeps the field as it was for the next
    // read to take up; otherwise the field ends in its own look unless its behaviour (0x400)
    // keeps it active.
    if (code & (SR_EXIT_NO_KEY | 1u << 30 | SR_EXIT_TIMEOUT)) {
        sr_save_field();
    } else {
        sr_saved_field.field = -1;
        if (!(sr.behaviour & 0x400) && sm_screen_state()) se_draw_field(sr.path);
    }
    sm_number_edit_end();
    sr_show_cursor();
    term_set_cursor_mode(shape);
    return code;
}

// ---- The result ----

static Word *sr_int_vector(const std::vector<int32_t> &v) {
    Word *r = ws_alloc_array(ET_INT32, 1, (Word)v.size());
    for (size_t i = 0; i < v.size(); i++) reinterpret_cast<int32_t *>(ws_array_data(r))[i] = v[i];
    return r;
}

// The path of field position i as it stands in Y (a number of a simple Y). Y is read from its
// register each time: allocations may have moved it.
static Word *sr_path_item(const SrArgs &a, int32_t i) {
    Word *y = ws_ptr(Rarg());
    Word at = a.items[(size_t)i];
    if (a.nested) return ws_ptr(ws_counted(ws_array_data(y)[at]));
    double x = pk_item_as_double(y, (int64_t)at, 0);
    return pk_int_scalar((int32_t)x);
}

static Word *sr_build_result(const SrArgs &a, int32_t key, uint32_t code) {
    bool mouse = key >= SRK_MOUSE_FIRST && key <= SRK_MOUSE_LAST;
    int n = mouse ? 9 : 6;
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (int i = 0; i < n; i++) ws_array_data(ws_ptr(r.value))[i] = 0;
    auto put = [&](int i, Word *v) { ws_array_data(ws_ptr(r.value))[i] = ws_word(v); };
    put(0, sr_path_item(a, sr.field));
    put(1, pk_int_scalar(sr.row - sr.top + 1));
    put(2, pk_int_scalar(sr.col - sr.left + 1));
    bool keyless = code & (SR_EXIT_NO_KEY | 1u << 30 | SR_EXIT_TIMEOUT);
    put(3, keyless ? pk_vector_from_str32n(U"", 0) : keycode_to_name(key));
    uint32_t shown = code & ~(SR_EXIT_NO_KEY | 1u << 30);
    if (shown == SR_EXIT_KEY) shown = 0;
    put(4, pk_int64_scalar((int64_t)shown));
    std::vector<int32_t> changed(sr_changed_fields.begin(), sr_changed_fields.end());
    changed[(size_t)sr.field] |= sr.changed;
    put(5, sr_int_vector(changed));
    if (mouse) {
        put(6, sr_path_item(a, sr.mouse_field));
        put(7, pk_int_scalar(sr.mouse_row));
        put(8, pk_int_scalar(sr.mouse_col));
    }
    roots_unlink(&r);
    return ws_ptr(r.value);
}

// ---- ⎕SR ----

// The read's end: the dequeue frame (when objects were named) ended, the result in Rslt.
static void sr_finish(Word result) {
    if (sr_dequeues) dq_finish(0, 1);
    sr_dequeues = 0;
    sr_event_resume = 0;
    pi_reg_set(REG_RSLT, result);
}

// The screen state's slot i, 0 when no screen is shown.
static Word *sr_park_slot(int i) {
    Word st = sm_screen_state();
    return st ? &ws_array_data(ws_ptr(st))[i] : nullptr;
}

// The result of an interrupted pass taken back, Y back in Rarg; 0 when the screen state has gone.
static Word sr_unpark() {
    Word *y = sr_park_slot(SMS_PARK_RARG), *r = sr_park_slot(SMS_PARK_CONTEXT);
    if (!y || !ws_is_block(*y) || !ws_is_block(*r)) return 0;
    slot_release(&Rarg());
    Rarg() = *y;
    *y = 0;
    Word result = *r;
    *r = 0;
    return result;
}

// Passes of the key loop until one ends without an event; an event's pass parks Y and its result
// in the screen state and hands the event to the dispatcher, which may leave for the main loop to
// run a callback (the read then goes on in sr_continue). The result in Rslt.
static void sr_passes(SrContext ctx) {
    int32_t io = (int32_t)pk_item_as_double(ws_ptr(*sysvar_cell(SVN_IO)), 0, 1);
    for (;;) {
        sr.pp = (int32_t)pk_item_as_double(ws_ptr(*sysvar_cell(SVN_PP)), 0, 10);
        int32_t key = SRK_NONE;
        uint32_t code = sr_key_loop(sr_args, ctx, &key);
        Word result = ws_word(sr_build_result(sr_args, key, code));
        if (!(code & SR_EXIT_EVENT) || !sr_dequeues) return sr_finish(result);
        Word *y = sr_park_slot(SMS_PARK_RARG), *r = sr_park_slot(SMS_PARK_CONTEXT);
        slot_release(y);
        slot_release(r);
        *y = reg_take(REG_RARG);
        *r = result;
        qdq_process_events(0, 1);
        result = sr_unpark();
        if (!result) err_raise(EN_INDEX, 0, 0, SR_SRC, SRL_NO_ROWS);
        if (sr_event_resume) return sr_finish(result);
        LocalRoot hold;
        roots_link(&hold, result);
        ctx = SrContext{};
        sr_parse_context(ws_ptr(hold.value), sr_args, nullptr, io, &ctx);
        ctx.key = SRK_NONE;  // the event's key is not acted on again
        roots_unlink(&hold);
        slot_release(&hold.value);
    }
}

// After a callback of a dequeued object: the read ends with the interrupted pass's result when
// the event ran a callback action, else it goes on from where that pass ended.
static void sr_continue() {
    Word result = sr_unpark();
    if (!result) {
        sr_dequeues = 0;
        dq_finish(0, 1);
        err_raise(EN_INDEX, 0, 0, SR_SRC, SRL_NO_ROWS);
    }
    if (sr_event_resume) {
        sr_finish(result);
    } else {
        LocalRoot hold;
        roots_link(&hold, result);
        SrContext ctx;
        int32_t io = (int32_t)pk_item_as_double(ws_ptr(*sysvar_cell(SVN_IO)), 0, 1);
        sr_parse_context(ws_ptr(hold.value), sr_args, nullptr, io, &ctx);
        ctx.key = SRK_NONE;
        roots_unlink(&hold);
        slot_release(&hold.value);
        sr_passes(ctx);
    }
    slot_release(&Rarg());
}
static const bool sr_continue_installed = [] {
    dq_screen_read_continue_hook = sr_continue;
    return true;
}();

// Sets up the dequeue of the objects named by Y's items at the positions given, as ⎕DQ does;
// Y stays in Rarg (an error releases it through its root).
static void sr_dequeue_objects(const std::vector<Word> &at) {
    (void)sr_continue_installed;
    LocalRoot y;
    roots_link(&y, reg_take(REG_RARG));
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)at.size());
    for (size_t i = 0; i < at.size(); i++) ws_array_data(v)[i] = ws_counted(ws_array_data(ws_ptr(y.value))[at[i]]);
    Rarg() = ws_word(v);
    dq_setup(DQM_SCREEN_READ);
    roots_unlink(&y);
    Rarg() = y.value;
    sr_dequeues = 1;
}

void quad_sr() {
    if (remote_spawned || remote_spawned_setting())
        err_raise(EN_DOMAIN, SR_DETAIL_SPAWNED, 0, SR_SRC, SRL_SPAWNED);
    if (term_init() != 1) err_raise(SR_EN_FULL_SCREEN, 0, 0, SR_SRC, SRL_TERMINAL);
    Word *form = ws_ptr(*sysvar_cell(SVN_SM));
    if (ws_rank(form) != 2 || form[3] == 0) err_raise(EN_INDEX, 0, 0, SR_SRC, SRL_NO_ROWS);
    if (!sm_screen_state()) sm_reapply();  // ⎕SM assigned to itself shows it
    if (!sm_screen_state()) err_raise(EN_INDEX, 0, 0, SR_SRC, SRL_NO_ROWS);
    int32_t io = (int32_t)pk_item_as_double(ws_ptr(*sysvar_cell(SVN_IO)), 0, 1);
    // The read's arguments and field list are process-wide: a read started by a callback while
    // another waits for that callback to return would replace them under it.
    if (Word *f = qdq_event_frame(); f && dq_frame_mode(f) == DQM_SCREEN_READ)
        err_raise(EN_NONCE, 0, 0, SR_SRC, SRL_NESTED);
    SrArgs &a = sr_args;
    a = SrArgs{};
    sr_dequeues = 0;
    sr_event_resume = 0;
    Word *y = ws_ptr(Rarg());
    // Kept with the read's other process-wide lists: the read may leave by an error or through
    // the main loop for a callback, which no destructor of a local would see.
    static std::vector<Word> names;
    names.clear();
    sr_split_right(y, &a, &names);
    sr_fields.clear();
    for (size_t i = 0; i < a.count; i++) {
        Word *p = a.nested ? ws_ptr(ws_array_data(y)[a.items[i]]) : nullptr;
        if (p && ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0 && !sm_is_chars(p)) {
            sr_fields.push_back(sr_check_path(nullptr, 0, p, io));
        } else {
            sr_fields.push_back(sr_check_path(p, (Word)i, y, io));
        }
    }
    SrContext ctx;
    sr_changed_fields.assign(sr_fields.size(), 0);
    if (Larg()) {
        Word *x = ws_ptr(Larg());
        if (ws_rank(x) > 1) err_raise(EN_RANK, 0, 0, SR_SRC, SRL_LEFT_RANK);
        Word n = ws_array_count(x);
        if (n == 0 || n > 2) err_raise(EN_LENGTH, 0, 0, SR_SRC, SRL_LEFT_LENGTH);
        if (ws_kind(x) == BK_SIMPLE) {
            if (!sm_is_chars(x)) err_raise(EN_DOMAIN, 0, 0, SR_SRC, SRL_KEYS_DOMAIN);
            sr_parse_keys(x, &a);  // a simple scalar or one character: the exit keys alone
        } else {
            sr_parse_keys(ws_ptr(ws_array_data(x)[0]), &a);
            if (n == 2) sr_parse_context(ws_ptr(ws_array_data(x)[1]), a, y, io, &ctx);
        }
    } else {
        a.exit_keys = {SRK_QT, SRK_ER, SRK_EP};
    }
    if (!names.empty()) sr_dequeue_objects(names);
    sr_passes(ctx);
}
