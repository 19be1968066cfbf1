// Process entry and the interpreter's start-up, with the small services of the same source:
// the failure word and its message, environment options, YY_WINDOW, I-beams 2704 and 5977,
// the interrupt hooks and the life-cycle handlers.
#include "startup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "app.h"
#include "com/preview.h"
#include "com/ocx/ocxclass.h"
#include "com/tlib/tlib.h"
#include "bytecode/idioms.h"
#include "char_macros.h"
#include "core/cutback.h"
#include "cmdline.h"
#include "com/ole/oleclient.h"
#include "config.h"
#include "display/channel.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/html/htmllib.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "evlog.h"
#include "host/system/console.h"
#include "host/window/msgloop.h"
#include "host/window/present.h"
#include "host/system/resource.h"
#include "host/system/taskswap.h"
#include "ide/classes.h"
#include "ide/colours.h"
#include "ide/ideoptions.h"
#include "ide/objprops.h"
#include "partners/clippartner.h"
#include "editor/edittypedlg.h"
#include "editor/findrepdlg.h"
#include "partners/exchange.h"
#include "kernels/cpuid.h"
#include "memory/buildid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/external/host.h"
#include "names/external/hostfile.h"
#include "names/external/term.h"
#include "remote/link.h"
#include "scalar/parallel.h"
#include "session/termsession.h"
#include "scalar/sf.h"
#include "service.h"
#include "session.h"
#include "session/logring.h"
#include "session/areas.h"
#include "sysfns/delay.h"
#include "sysfns/ibeam/ibeamx.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/wscmds.h"
#include "syserr.h"
#include "threads/thread_table.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

uint32_t startup_failure_word;
int32_t fcreate_props_c = 1, fcreate_props_j = 1;
int32_t flock_yield = -1, flock_pause = -1;
int32_t complex_as_v12 = -1;
int32_t quorva_5977 = 1;
int32_t quorva_12021;
YyWindow yy_window = {0, 0, 0, YY_LOCALE_MAX};
int startup_continue_flag = 1;

// ---- The failure word ----

static const char *const FailureTextTable[8] = {
    "the environment variable APL_FCREATE_PROPS_C contains an illegal value",
    "the environment variable APL_FCREATE_PROPS_J contains an illegal value",
    "the value in the environment variable APL_FCREATE_PROPS_J requires that "
    "APL_FCREATE_PROPS_C be set to 1",
    "the value in the environment variable APL_FAST_FCHK contains an illegal value",
    "the values in the environment variable APL_FLOCK_YIELD and/or APL_FLOCK_PAUSE contain an "
    "illegal value",
    "the TAVO library could not be loaded",
    "the remote protocol could not be started",
    "there is an unspecified error",
};
const size_t FAILURE_REASONS_MAX = 1024;  // bytes of the joined reasons

size_t startup_failure_text(uint32_t word, char *out, size_t capacity) {
    // Bits 7-31 share one text, given once.
    if (word >> 7) word = (word & 0x7F) | SF_UNSPECIFIED;
    const char *reasons[8];
    int n = 0;
    for (int bit = 0; bit < 8; bit++)
        if (word & (1u << bit))  // the link's start keeps the transport's own text
            reasons[n++] = bit == 6 && remote_enable_error[0] ? remote_enable_error : FailureTextTable[bit];
    char joined[FAILURE_REASONS_MAX + 1] = "";
    size_t len = 0;
    for (int i = 0; i < n; i++) {
        const char *sep = i == 0 ? "" : i == n - 1 ? " and " : ", ";
        int k = snprintf(joined + len, sizeof joined - len, "%s%s", sep, reasons[i]);
        if (k < 0 || (size_t)k >= sizeof joined - len) break;
        len += (size_t)k;
    }
    int k = snprintf(out, capacity, "Quorva APL could not initialise%s%s.", n ? " because " : "",
                     joined);
    return k < 0 ? 0 : (size_t)k < capacity ? (size_t)k : capacity ? capacity - 1 : 0;
}

void app_startup_failed() {
    console_mode_restore();
    fflush(stdout);
    uint32_t word = startup_failure_word;
    char text[FAILURE_REASONS_MAX + 64];
    startup_failure_text(word, text, sizeof text);
    fprintf(stderr, "%s\n", text);
    evlog_report(EVLOG_WARNING, text);
    app_exit(word & (1u << 5) ? 5 : word & (1u << 6) ? 6 : 1);
}

// ---- Environment options ----

// An option's number within [0, maximum]: 0 and *out set, 1 when absent, -1 when bad.
static int env_option(const char16_t *name, int32_t maximum, int32_t *out) {
    int32_t v = 0;
    const char16_t *text = config_get(name);
    if (!text || !*text) return 1;
    if (config_get_int_checked(name, &v, maximum) != 0) return -1;
    *out = v;
    return 0;
}

void env_options_read() {
    int c = env_option(u"APL_FCREATE_PROPS_C", 1, &fcreate_props_c);
    int j = env_option(u"APL_FCREATE_PROPS_J", 3, &fcreate_props_j);
    if (c < 0) startup_failure_word |= SF_FCREATE_C;
    if (j < 0) startup_failure_word |= SF_FCREATE_J;
    // The pair is checked only when both are good: kinds 8, 9 and 12-15 are the 64-bit ones.
    int kind = fcreate_props_j + 4 * (fcreate_props_c + 2);
    if (c >= 0 && j >= 0 && !(kind == 8 || kind == 9 || (kind >= 12 && kind <= 15)))
        startup_failure_word |= SF_FCREATE_PAIR;
    if (env_option(u"APL_FLOCK_YIELD", 2, &flock_yield) < 0 ||
        env_option(u"APL_FLOCK_PAUSE", 0x7FFFFFFF, &flock_pause) < 0)
        startup_failure_word |= SF_FLOCK;
    env_option(u"APL_COMPLEX_AS_V12", 1, &complex_as_v12);
    if (env_option(u"QUORVA_5977", 2, &quorva_5977) < 0) quorva_5977 = 1;
    env_option(u"QUORVA_12021", 1, &quorva_12021);
}

// ---- YY_WINDOW ----

const size_t YY_WINDOW_MAX = 99;   // characters of the setting

// One number of at most 4 digits with an optional '-' and blanks around; answers the text
// after it, or null when there is none.
static const char16_t *yy_number(const char16_t *p, int32_t *out) {
    while (*p == u' ') p++;
    bool negative = *p == u'-';
    if (negative) p++;
    int digits = 0;
    int32_t v = 0;
    for (; *p >= u'0' && *p <= u'9'; p++, digits++) v = v * 10 + (*p - u'0');
    if (digits == 0 || digits > 4) return nullptr;
    while (*p == u' ') p++;
    *out = negative ? -v : v;
    return p;
}

int yy_window_parse(const char16_t *text, int32_t year_now) {
    yy_window.set = 0;
    yy_window.locale_max = YY_LOCALE_MAX;
    int32_t first = 0, last = 0;
    const char16_t *p = str16_len(text) > YY_WINDOW_MAX ? nullptr : yy_number(text, &first);
    bool ok = p != nullptr;
    if (ok && *p == u',') {
        p = yy_number(p + 1, &last);
        ok = p && !*p;
        int32_t s = first < 1000 ? year_now + first : first;
        int32_t e = last < 1000 ? year_now + last : last;
        ok = ok && (e < s || e - s < 100);
    } else if (ok) {
        ok = !*p;
        last = first + 99;
    }
    if (!ok) {
        session_write_error_text("Invalid YY_WINDOW entry\n");
        return 0;
    }
    yy_window = {1, first, last, YY_LOCALE_MAX};
    return 1;
}

void yy_window_read() {
    yy_window = {0, 0, 0, YY_LOCALE_MAX};
    const char16_t *text = config_get(u"YY_WINDOW");
    if (!text) return;
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    yy_window_parse(text, local.tm_year + 1900);
}

// ---- I-beams ----

void ibeam_2704() {
    Word *b = ws_ptr(Rarg());
    if (ws_rank(b) > 15) err_raise(EN_RANK, 42, 0, "aplmain", 930);
    int32_t v = pk_scalar_to_int(b, 42);
    if (v != 0 && v != 1) err_raise(EN_DOMAIN, 42, 0, "aplmain", 930);
    int previous = 1 - startup_continue_flag;
    startup_continue_flag = 1 - v;
    Word *r = acc_bool_scalar(previous);
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

void ibeam_5977() {
    Word *b = ws_ptr(Rarg());
    if (ws_array_count(b) != 1) err_raise(EN_LENGTH, 258, 0, "aplmain", 1892);
    double x = pk_item_as_double(b, 0, -1);
    if (!(x == 0 || x == 1 || x == 2)) err_raise(EN_DOMAIN, 258, 0, "aplmain", 1899);
    int32_t previous = quorva_5977;
    quorva_5977 = (int32_t)x;
    Word *r = pk_int_scalar(previous);
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// ---- Interrupt hooks ----

// The weak interrupt needs nothing more than its flag here.
static void weak_interrupt_hook() {}

// Makes the next item any running primitive reads raise INTERRUPT.
static void interrupt_next_item(Accessor *) {
    intr_check = 0;
    err_raise(EN_INTERRUPT, 0, 0, "aplmain", 1712);
}

// The strong interrupt: every accessor open on a register stops at its next item.
static void strong_interrupt_hook() {
    if (!intr_check) return;
    for (RegSlot &r : reg_ctx.regs)
        if (r.acc) r.acc->next.store(interrupt_next_item, std::memory_order_relaxed);
}

void host_lifecycle_output(int event) {
    if (event == EVT_READY || event == EVT_WAITING) session_flush();
}

// The COM pointers cached in the type-library records: released before the workspace goes and
// while an image is written, forgotten after a load or clear; the OCX objects drop theirs once
// the last library is unloaded. (The program entry's windows and
// recent-workspace lists do not exist here.)
void host_lifecycle_handler(int event) {
    if (event == EVT_DISCARD || event == EVT_SAVE_WRITE) tlib_release_interfaces();
    else if (event == EVT_LOADED) tlib_forget_interfaces();
    else if (event == EVT_READY) ocx_drop_library_caches();  // the last library unloaded
}

// ---- Start-up ----

// A bound program whose table or image cannot be read must not start as a plain interpreter
// that runs nothing and ends with success.
static bool startup_bound_damaged;
const char STARTUP_BOUND_DAMAGED[] = "the bound workspace is damaged";

// The bound flags and command line, or the process's arguments.
static void startup_resources(int argc, char **argv) {
    startup_bound_damaged = resource_open("/proc/self/exe") == RES_DAMAGED;
    size_t n;
    if (uint8_t *flags = resource_read(RES_FLAGS, &n)) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4 && i < n; i++) word |= (uint32_t)flags[i] << (8 * i);
        app_bound_flags = word | BF_CONSOLE;
        free(flags);
    }
    char16_t *line;
    if (uint8_t *text = resource_read(RES_CMDLINE, &n)) {
        line = (char16_t *)malloc((n + 1) * sizeof(char16_t));
        if (!line) app_startup_failure("there is an unspecified error");
        utf16_from_utf8(line, n + 1, (const char *)text, n);
        free(text);
    } else {
        line = cmdline_join(argc, argv);
    }
    app_cmdline = line;
}

// The aplcore of a system error: the workspace images' core writer at the numbered path. The
// writer walks the heaps through ordinary library calls, so a fault caught by the crash handler
// makes none: the crash report on standard error is all it leaves.
static int aplcore_write(const char *path, int code, int os_error) {
    if (syserr_in_fault) return 0;
    char32_t wide[PATH_MAX];
    if (utf32_from_utf8(wide, PATH_MAX, path, strlen(path) + 1) < 0) return 0;
    return core_write_file(wide, code, os_error, 0);
}

void app_main() {
    if (!service_switches()) app_exit(9);  // a service installed or removed: nothing more to do
    cpu_features();
    ibx_min_int8_threshold_init();
    startup_params_read();
    par_settings_read();
    switches_reset();
    switches_parse(cmdline_argc, cmdline_argv);
    if (script_mode && script_open(cmdline_argc, cmdline_argv)) switch_ws_name = nullptr;
    env_options_read();
    console_select();
    sf_tables_init();
    idiom_trie_build();
    crash_info_init(&crash_info);
    syserr_aplcore_writer = aplcore_write;
    ws_make_clear();
    gui_install_window_hooks();
    clip_name_hooks_install();
    edit_type_dialog_install();
    findrep_install();
    objprops_install();
    gui_register_common();
    gui_register_superclasses();
    gui_register_startup_classes();
    gui_object_table_reset();
    dpi_init();  // the display scale from the screen's dots per inch
    colours_load_all();  // the text colours of the session and the editors
    present_start();
    cpu_ms();  // both clocks count from here
    elapsed_ms();
    build_id_text(crash_info.build_id, build_id_value());
    fp_self_test();
    intr_hook = weak_interrupt_hook;
    intr_strong_hook = strong_interrupt_hook;
    signals_install();
    qw_set_end_hook(err_terminate_at_wait);  // SIGTERM ends every wait, modal ones too
    xsem_create();  // the interrupts' wake-up objects
    // Every exchange format registered by name has its clipboard identifier.
    if (!exchange_formats_register()) app_exit(9);
    // The own task-swap window; started as an auxiliary processor, the turn is taken from the
    // partner that waits for it (woken once more at exit).
    task_swap_register();
    ts_partner_attach();
    evt_broadcast(EVT_STARTUP);
    if (startup_failure_word) err_raise(EN_VALUE, 0, 0, "aplmain", 916);
    if (startup_bound_damaged || ws_load_bound_image() < 0) app_startup_failure(STARTUP_BOUND_DAMAGED);
}

void startup_main(int argc, char **argv) {
    // Before anything opens a file: a closed descriptor 0-2 would be taken by it.
    std_handles_fix();
    crash_signals_install();
    startup_failure_word = 0;
    startup_resources(argc, argv);
    // A child process of the HTML renderer runs the renderer's work and never the interpreter.
    if (html_child_process(app_cmdline)) app_exit(0);
    cmdline_args_reset();
    if (int code = cmdline_tokenise(app_cmdline)) app_exit(code);
    // OLE once for the interpreter thread, unless the host that loaded us did it already.
    if (ole_wants_initialize(app_cmdline, config_value(u"NOOLEINITIALIZE"))) ole_initialize();
    RecoveryPoint point;
    err_startup_point = &point;
    if (err_try(&point, [] { app_main(); })) app_startup_failed();
    app_start_session();
}

// The workspace named on the command line is loaded by )LOAD's own handler, with its messages
// (the "saved" line, "ws not found", a damaged file named): a loaded workspace replaces the
// clear one and its ⎕LX runs first; the state indicator it was saved with is unwound, as the
// restart of a )LOAD in the session unwinds it. In script mode the messages go to standard
// error, and a word that finds no workspace file and is no readable file is refused as the
// script's, with the script's message alone.
static std::u32string startup_said;
static void startup_keep_char(char32_t c) { startup_said.push_back(c); }

static void startup_load_named(const char16_t *name) {
    size_t n = str16_len(name);
    bool quote = false;
    for (size_t i = 0; i < n; i++) quote = quote || name[i] == u' ' || name[i] == u'"';
    long k = 0;
    if (quote) syscmd_line[k++] = U'"';
    for (size_t i = 0; i < n && k < SYSCMD_LINE_MAX - 2; i++) {
        if (name[i] == u'"') syscmd_line[k++] = U'"';
        syscmd_line[k++] = name[i];
    }
    if (quote) syscmd_line[k++] = U'"';
    syscmd_line_length = k;
    ChannelPutCharFn shown = channel_put_char;
    if (script_mode) channel_put_char = startup_keep_char;
    ws_load_found = 0;
    RecoveryPoint point;
    err_startup_point = &point;
    int en = err_try(&point, [&] {
        if (k >= SYSCMD_LINE_MAX - 2) syscmd_say("name too long\n");
        else syscmd_dispatch(SCR_LOAD, 0);
    });
    err_startup_point = nullptr;
    channel_put_char = shown;
    syscmd_line_reset();
    if (en == EN_RESTART) {
        si_unwind_to_suspend0();
        reg_release_all();
    }
    if (!script_mode) return;
    if (!ws_load_found) script_refuse_file(name);
    for (char32_t c : startup_said) console_put_error_char(c);
    startup_said.clear();
}

void app_start_session() {
    app_session_setup();
    if (switch_ws_name) startup_load_named(switch_ws_name);
    session_file_load();
    err_main_started = 1;
    session_output_open(1);
    if (app_preview) preview_register_classes();  // a single-use server of the two preview classes
    app_enter_main_loop();
}

// The session window on X: the setting QUORVA_SESSION "window" with a display to show it on.
// Without a display, or with the presenter none, one line says so and the terminal session
// runs; script mode always runs as a script. Another value is reported once and ignored.
static bool startup_window_session() {
    const char *v = config_get_narrow("QUORVA_SESSION");
    if (!v || !*v || strcmp(v, "terminal") == 0) return false;
    if (strcmp(v, "window") != 0) {
        fprintf(stderr, "Quorva APL: QUORVA_SESSION \"%s\" is neither window nor terminal; ignored\n", v);
        return false;
    }
    if (script_mode) return false;
    if (present_choice() != PRESENT_X11) {
        fputs("Quorva APL: no X display to show the session window on; the session runs in the terminal\n", stderr);
        return false;
    }
    if (!present_open(nullptr)) return false;  // its own line names the display
    session_start_mode = 1;
    // The development environment, unless a bound runtime application runs in it.
    app_runtime = (app_bound_flags & BF_QUIET) ? 1 : 0;
    if (!app_runtime) {
        // Read until now as the console program's, from the runtime's empty store: the options
        // come again from the store of the development environment.
        config_store_reset();
        ide_options_init(1);
    }
    return true;
}

void app_session_setup() {
    session_streams_init();
    bool windows = startup_window_session();
    session_buffers_init(app_runtime || (app_bound_flags & BF_QUIET));
    if (windows) session_window_streams();
    else term_session_start();  // a terminal: its line editor, and the environment on it
    session_ide_start();   // nothing in the console program on redirected input
    if (windows) ide_session_open();
    yy_window_read();
}
