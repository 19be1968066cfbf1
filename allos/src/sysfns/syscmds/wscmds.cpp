// The workspace commands )CLEAR )LOAD )XLOAD )SAVE )CONTINUE, )OFF and )WSID, the exit routine
// behind )OFF and ⎕OFF, and ⎕CLEAR.
//
// A command that refuses writes its message and leaves the workspace as it was: the guards of
// LoadGuardTable run before anything changes, and a load that cannot find its file changes
// nothing. A workspace replaced by )CLEAR, )LOAD or ⎕CLEAR is entered afresh through the restart
// code, so that nothing on the machine stack refers to the heap that was replaced.
//
// The workspace id a message shows is ⎕WSID as it displays (a workspace extension cut), with a
// "." added when the id has no extension at all ("CLEAR WS" and "CONTINUE" stay as they are).
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "app.h"
#include "char_macros.h"
#include "core/parseint.h"
#include "editor/bywindow.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/walks/wscheck.h"
#include "names/external/host.h"
#include "names/external/hostfile.h"
#include "names/silist.h"
#include "oo/classes.h"
#include "remote/identify.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/lineflags.h"
#include "sysfns/loadguard.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/wscmds.h"
#include "startup.h"
#include "oo/script.h"
#include "remote/session.h"
#include "threads/xthread.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

static const char SOURCE_CONS[] = "quadcons", SOURCE_COMS[] = "syscoms";
const int32_t MSG_ROW_TEXT = 37;  // the message table's row "%ls"
const int32_t QC_LINE_CLEAR = 153, QC_LINE_OFF = 165, SC_LINE_EXIT_LENGTH = 585,
              SC_LINE_EXIT_DOMAIN = 591;

// ---- Text on the session ----

static void say32(const char32_t *s, size_t n) { syscmd_say32(s, n); }

static void say16(const char16_t *s) {
    if (!s) return;
    for (; *s; s++) {
        char32_t c = *s;
        syscmd_say32(&c, 1);
    }
}

// The text of a load code and a new line.
static void say_code(int code) {
    say16(ws_message_text(code));
    syscmd_say("\n");
}

// ---- Names ----

static size_t len32(const char32_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

long name_argument(const char32_t *text, char32_t *out) {
    while (*text == U' ') text++;
    size_t n = len32(text);
    while (n && text[n - 1] == U' ') n--;
    if (n > (size_t)WSID_MAX) {
        syscmd_say("name too long\n");
        return -1;
    }
    bool bad = chars32_chr(text, U'⌷', n) != nullptr;
    size_t k = 0;
    if (!bad && n && text[0] == U'"') {
        // Quoted: doubled quotes inside stand for one.
        bad = n < 2 || text[n - 1] != U'"';
        for (size_t i = 1; !bad && i + 1 < n; i++) {
            if (text[i] == U'"') {
                if (i + 2 >= n || text[i + 1] != U'"') bad = true;
                else i++;
            }
            out[k++] = text[i];
        }
    } else {
        for (size_t i = 0; !bad && i < n; i++) {
            bad = text[i] == U' ';
            out[k++] = text[i];
        }
    }
    if (bad) {
        syscmd_say("unacceptable char\n");
        return -1;
    }
    out[k] = 0;
    return (long)k;
}

// Appends the workspace extension when the name's last component has none; -1 ("name too
// long") when the whole is longer than limit.
static long with_ws_extension(char32_t *name, long n, long limit) {
    const char16_t *ext = ext_to_append(name, (size_t)n, ws_ext_default(0));
    long e = (long)str16_len(ext);
    if (n + e > limit) {
        syscmd_say("name too long\n");
        return -1;
    }
    for (long i = 0; i < e; i++) name[n + i] = ext[i];
    name[n + e] = 0;
    return n + e;
}

// ---- ⎕WSID ----

// The stored id into out (NUL-terminated); answers its length.
static size_t wsid_text(char32_t *out) {
    Word v = wsid_value();
    if (!v) {
        out[0] = 0;
        return 0;
    }
    return (size_t)pk_chars_to_str32(ws_ptr(v), out, WSID_MAX);
}

static bool is_plain_id(const char32_t *s) {
    size_t n = len32(s);
    return (n == 8 && !chars32_cmp(s, U"CLEAR WS", 8)) || (n == 8 && !chars32_cmp(s, U"CONTINUE", 8));
}

void wsid_print() {
    char32_t stored[WSID_MAX + 1];
    size_t n = wsid_text(stored);
    Word d = wsid_display();
    if (d) {
        char32_t shown[WSID_MAX + 1];
        size_t k = (size_t)pk_chars_to_str32(ws_ptr(d), shown, WSID_MAX);
        slot_release(&d);
        say32(shown, k);
    }
    if (n && !is_plain_id(stored) && *ext_to_append(stored, n, u"."))
        syscmd_say(".");
}

void wsid_replace(Word *v) {
    v[2] |= TF_KEEP_TYPE;
    Word *cell = sysvar_cell(SVN_WSID);
    slot_release(cell);
    *cell = ws_word(v);
    wsid_changed();  // )WSID and )SAVE: the caption and a connected IDE show the new name
}

static void wsid_store(const char32_t *name) { wsid_replace(pk_vector_from_str32(name)); }

void wsid_set(const char32_t *name, int announce) {
    if (!*name) {
        if (announce) {
            syscmd_say("is ");
            wsid_print();
            syscmd_say("\n");
        }
        return;
    }
    if (announce) {
        syscmd_say("was ");
        wsid_print();
        syscmd_say("\n");
    }
    wsid_store(name);
}

void syscmd_wsid(char32_t *text, long) {
    char32_t name[WSID_MAX + 32];
    long n = name_argument(text, name);
    if (n < 0) return;
    if (n && with_ws_extension(name, n, WSID_MAX + 1) < 0) return;
    wsid_set(name, 1);
}

Word wsid_to_wide(char16_t *buffer, Word n) {
    buffer[0] = 0;
    if (n <= 0) return 0;
    Word v = wsid_value();
    if (!v) return 0;
    Word k = utf16_from_array(buffer, n - 1, ws_ptr(v), 1);
    buffer[k] = 0;
    return k;
}

void wsid_set_wide(const char16_t *text) { wsid_replace(pk_vector_from_wstr(text)); }

// ---- The current workspace path ----

// The full path of the workspace last loaded or saved by the commands.
static char32_t current_path[WS_CURRENT_PATH_MAX + 1];

static void current_path_set(const char32_t *path) {
    char32_t full[PATH_MAX];
    if (!path_full_ucs4(full, PATH_MAX, path)) return;
    size_t n = len32(full);
    if (n > WS_CURRENT_PATH_MAX) return;
    memcpy(current_path, full, (n + 1) * sizeof(char32_t));
}

Word wspath_dir(char16_t *buffer) {
    Word k = utf16_from_chars(buffer, WSPATH_DIR_UNITS, current_path, (Word)len32(current_path),
                              ET_CHAR32, 1);
    buffer[k] = 0;
    for (Word i = k; i-- > 0;)
        if (buffer[i] == u'/' || buffer[i] == u'\\') {
            buffer[i] = 0;
            return i;
        }
    buffer[0] = 0;
    return 0;
}

// ---- The exit routine ----

void interp_exit(const char32_t *text, int from_method) {
    if (!text && !from_method) {
        if (Word l = Larg()) {
            Word *p = (uint64_t)l >= SMALL_CODE_LIMIT ? ws_ptr(l) : nullptr;
            if (p && pk_item_count(p) != 1) err_raise(EN_LENGTH, 0, 0, SOURCE_COMS, SC_LINE_EXIT_LENGTH);
            int type = p && ws_kind(p) == BK_SIMPLE ? ws_elem_type(p) : -1;
            double x = type < 0 ? -1 : pk_item_as_double(p, 0, -1);
            if (type < 0 || !(ElementTypeInfoTable[type].flags & ETF_NUMERIC) ||
                x != (double)(int64_t)x || x < 0 || x > 255)
                err_raise(EN_DOMAIN, 0, 0, SOURCE_COMS, SC_LINE_EXIT_DOMAIN);
            app_exit_code = (int)x;
            slot_release(&Larg());
        }
        if (app_exit_code > 255) app_exit_code = 127;
    }
    // No class instances or session window to tell on this host; a connected IDE is told.
    remote_send_disconnect();
    ws_before_discard();
    err_raise(EN_EXIT, 0, 0, "host", 378);
}

void syscmd_off(char32_t *text, long) { interp_exit(text, 0); }

// ---- )CLEAR and ⎕CLEAR ----

static GuardRefPath guard_path;

// The first of the rows (in order) that holds, with its chain in guard_path: its code, or 0.
static uint32_t guard_rows(const int *rows, int n) {
    ws_collect_cycles();
    for (int i = 0; i < n; i++) {
        guard_path.count = 0;
        if (uint32_t code = load_guard_check(rows[i], &guard_path)) return code;
    }
    guard_path.count = 0;
    return 0;
}

// Replaces the workspace by a clear one and starts the interpreter afresh in it.
[[noreturn]] static void clear_and_restart() {
    roots_pop_until(err_main_point ? err_main_point->base : nullptr);
    ws_clear(1, 1);
    err_raise(EN_RESTART, 0, 0, SOURCE_COMS, 0);
}

void syscmd_clear(char32_t *, long) {
    if (sync_check_cmd(")CLEAR", 1)) return;
    static const int rows[] = {LG_SE_EXTERNAL, LG_SE_TO_ROOT};
    if (uint32_t code = guard_rows(rows, 2)) {
        say_code((int)code);
        guard_ref_path_print(&guard_path);
        return;
    }
    oo_queue_all_destructors();  // their output comes before the message
    syscmd_say("clear ws\n");
    clear_and_restart();
}

void quad_clear() {
    static const int rows[] = {LG_SE_EXTERNAL, LG_SE_TO_ROOT, LG_EXTERNAL_CALLS, LG_NEVER};
    if (uint32_t code = guard_rows(rows, 4))
        err_raise(EN_DOMAIN, MSG_ROW_TEXT, 0, SOURCE_CONS, QC_LINE_CLEAR, ws_message_text((int)code));
    clear_and_restart();
}

void quad_off() {
    host_refuse_while_fixing(SOURCE_CONS, QC_LINE_OFF, u"Cannot exit when fixing a class");
    interp_exit(nullptr, 0);
}

// ---- )LOAD and )XLOAD ----

// " saved " and the file's modification time as the C library writes it (with its new line).
static void say_saved(const struct stat *st) {
    syscmd_say(" saved ");
    char when[64];
    time_t t = st ? st->st_mtime : 0;
    if (st && ctime_r(&t, when)) syscmd_say(when);
    else syscmd_say("\n");
}

int ws_load_found;

static void ws_load_command(char32_t *text, int exclusive) {
    if (sync_check_cmd(")LOAD", 1)) return;
    char32_t name[WSID_MAX + 32];
    long n = name_argument(text, name);
    if (n < 0) return;
    char32_t ext[16], full[PATH_MAX];
    const char16_t *e = ws_ext_default(0);
    int k = 0;
    for (; e && e[k] && k < 15; k++) ext[k] = e[k];
    ext[k] = 0;
    int fd = n ? ws_find_file(name, R_OK, ext, full, PATH_MAX) : -1;
    if (fd < 0) {
        syscmd_say("ws not found\n");
        return;
    }
    ws_load_found = 1;
    struct stat st;
    bool have_time = fstat(fd, &st) == 0;
    fd_close(fd);
    int code = ws_load_named(full);
    if (code == -1 || code == -LC_NOT_WORKSPACE) {
        say32(full, len32(full));
        say_code(LC_NOT_WORKSPACE);
        return;
    }
    if (code < 0) {
        say_code(-code);
        return;
    }
    current_path_set(full);
    // ⎕WSID: the name as given, with the extension it was found with.
    if (with_ws_extension(name, n, WSID_MAX) >= 0) wsid_store(name);
    wsid_print();
    say_saved(have_time ? &st : nullptr);
    // Script files that are gone or changed since the workspace read them are named.
    if (!exclusive) script_files_report();
    bool resumed = ws_take_continue_mark();
    host_latent_pending = !exclusive && !resumed;
    err_raise(EN_RESTART, 0, 0, SOURCE_COMS, 0);
}

void syscmd_load(char32_t *text, long) { ws_load_command(text, 0); }
void syscmd_xload(char32_t *text, long) { ws_load_command(text, 1); }

// ---- )SAVE ----

// Guard rows each mode skips.
const uint32_t SAVE_SKIP_ANDSE = 1u << 4 | 1u << 5 | 1u << 9 | 1u << 10 | 1u << 11;
const uint32_t SAVE_SKIP_ONLYSE = 1u << 7 | 1u << 9;

uint32_t ws_save_skip_mask(int mode) {
    return mode == SAVE_ANDSE ? SAVE_SKIP_ANDSE : mode == SAVE_ONLYSE ? SAVE_SKIP_ONLYSE : 0;
}

// The target is this workspace's own file, unchanged since: one file (device and inode) with one
// modification time. Times alone are not enough: two workspaces saved within one tick of the file
// system's clock have equal times, and the other one would be overwritten without -force.
static bool same_file_and_time(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

static void not_saved(const char *tail) {
    syscmd_say("Not saved, this ws is ");
    wsid_print();
    syscmd_say(tail);
}

// The settings the clear-on-save option took away, one line for each kind there was.
static void report_cleared(const LineFlagCounts &c) {
    const uint32_t counts[3] = {c.traces, c.stops, c.monitors};
    static const char *const Words[3] = {"Trace", "Stop", "Monitor"};
    for (int i = 0; i < 3; i++) {
        if (!counts[i]) continue;
        char line[64];
        snprintf(line, sizeof line, "%u %s bits cleared.\n", counts[i], Words[i]);
        syscmd_say(line);
    }
}

int ws_save_command(char32_t *text, int continuing) {
    SysCmdOption options[] = {{"onlyse", OPT_FLAG, 0, 0, nullptr},
                              {"andse", OPT_FLAG, 0, 0, nullptr},
                              {"force", OPT_FLAG, 0, 0, nullptr},
                              {nullptr, 0, 0, 0, nullptr}};
    char32_t *rest = opt_parse(text, options);
    if (!rest) return -1;
    if (options[0].seen && options[1].seen) {
        syscmd_say("invalid options\n");
        return -1;
    }
    int mode = options[0].seen ? SAVE_ONLYSE : options[1].seen ? SAVE_ANDSE : SAVE_PLAIN;
    char32_t target[WSID_MAX + 32];
    long n = name_argument(rest, target);
    if (n < 0) return -1;
    bool named = n > 0;
    if (named) {
        if (with_ws_extension(target, n, WSID_MAX) < 0) return -1;
    } else {
        wsid_text(target);
        if (!target[0] || (len32(target) == 8 && !chars32_cmp(target, U"CLEAR WS", 8))) {
            not_saved("\n");
            return -1;
        }
    }
    struct stat st_target, st_wsid;
    if (!options[2].seen && !continuing && path_stat_ucs4(target, &st_target) == 0) {
        char32_t id[WSID_MAX + 32];
        size_t k = wsid_text(id);
        if (!k || with_ws_extension(id, (long)k, WSID_MAX + 16) < 0 ||
            path_stat_ucs4(id, &st_wsid) != 0 || !same_file_and_time(st_wsid, st_target)) {
            not_saved(". Use -force to overwrite\n");
            return -1;
        }
        if (ws_confirm_overwrite(target, 0, 0)) {
            not_saved("\n");
            return -1;
        }
    }
    const char16_t *message = nullptr;
    if (uint32_t code = ws_guard_check(ws_save_skip_mask(mode), &message, &guard_path)) {
        say_code((int)code);
        guard_ref_path_print(&guard_path);
        return -1;
    }
    if (root_slot(RT_OPTION_WORD) & 1) report_cleared(marks_clear_all());
    int code;
    if (mode == SAVE_PLAIN) code = ws_save_named(1, target);
    else if (mode == SAVE_ANDSE) code = ws_save_file(target, WSF_WORKSPACE, 0, 0);
    else code = session_write_file(target);
    if (code < 0) {
        const char16_t *t = ws_message_text(-code);
        if (t && *t) {
            say_code(-code);
        } else {
            syscmd_say("Can't create ");
            say32(target, len32(target));
            line_pending = true;
        }
        return -1;
    }
    wsid_store(target);
    current_path_set(target);
    wsid_print();
    say_saved(path_stat_ucs4(target, &st_target) == 0 ? &st_target : nullptr);
    return 0;
}

void syscmd_save(char32_t *text, long) { ws_save_command(text, 0); }

// ---- )CONTINUE ----

static int continue_counter;

void syscmd_continue(char32_t *, long) {
    const char16_t *message = nullptr;
    if (uint32_t code = ws_guard_check(0, &message, &guard_path)) {
        say16(message);
        if (guard_path.count) {
            syscmd_say("\n From\n");
            guard_ref_path_print(&guard_path);
        } else {
            syscmd_say("\n");
        }
        (void)code;
        return;
    }
    startup_continue_flag = 0;
    continue_save_and_exit();
}

bool ws_take_continue_mark() {
    bool marked = reg_ctx.option_bits & OPTION_CONTINUE_MARK;
    reg_ctx.option_bits &= ~OPTION_CONTINUE_MARK;
    return marked;
}

void continue_save_and_exit() {
    int count = ++continue_counter;
    // Exit paths other than )CONTINUE save nothing unless I-beam 2704 allowed it.
    if (startup_continue_flag) interp_exit(nullptr, 0);
    static char32_t line[64];
    const char32_t prefix[] = U"-andse CONTINUE";
    size_t k = 0;
    for (; prefix[k]; k++) line[k] = prefix[k];
    for (const char16_t *e = ws_ext_default(0); e && *e && k < 60; e++) line[k++] = *e;
    line[k] = 0;
    if (count <= 1) {
        wsid_store(line + 7);
        reg_ctx.option_bits |= OPTION_CONTINUE_MARK;
        int saved = ws_save_command(line, 1);
        reg_ctx.option_bits &= ~OPTION_CONTINUE_MARK;
        if (saved < 0) return;
    } else if (count == 3) {
        sys_error(350);
    } else if (count > 3) {
        return;
    }
    interp_exit(line, 0);
}
