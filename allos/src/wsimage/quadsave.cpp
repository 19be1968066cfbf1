// ⎕SAVE and ⎕LOAD, and the load of the workspace named at start-up.
//
// ⎕SAVE with 1 (or no left argument) writes the workspace as it is, state indicator included,
// but never the session object: that goes to the session heap for the save and comes back
// after it. ⎕SAVE with 0 writes a copy of the root space and the workspace variables made in
// the session heap (no state indicator, no session). ⎕LOAD keeps the session object across the
// load the same way, then starts the interpreter afresh in the loaded workspace (the running
// line belongs to the workspace that was replaced).
//
// Nothing of the C stack may refer to the old heap once a load has replaced it: ⎕LOAD gives
// back every local root before the read and leaves through the restart code, which unwinds
// every frame of the machine stack that could still hold one.
//
// Routines: quad_save and ws_save_named (the session object kept out of the image; the clean save
// of a copy staged in the session heap); quad_load and ws_load_named (the session kept across the
// load unless the image brought its own, load kinds 2 and 3; the interpreter restarted in the
// loaded workspace by ws_restart_after_load, which the Session's FileRead shares). The start-up
// load uses ws_load_named.
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "core/cutback.h"
#include "gui/rebuild.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/external/host.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "remote/identify.h"
#include "sysfns/errtext.h"
#include "sysfns/loadguard.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

const char *const QUADSAVE_SRC = "qsys";
const int32_t LINE_SAVE_LIMIT = 2339, LINE_SAVE_RANK = 2349, LINE_SAVE_LENGTH = 2351,
              LINE_SAVE_FAILED = 2364, LINE_CLEAN = 2271, LINE_LOAD_NAME = 2177,
              LINE_LOAD_MISSING = 2216, LINE_LOAD_REFUSED = 2217, LINE_RESTART = 2218;
const int SAVE_NAME_MAX = 260, LOAD_NAME_MAX = 249;
const int LC_LOAD_FAILED = 551;


// The characters of a character scalar or vector; -1 when v is none or holds a NUL (a file
// name cut there would name another file), else its length (which may exceed capacity: only
// what fits is copied, NUL-terminated).
long text_of(Word v, char32_t *out, long capacity) {
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) > 1) return -1;
    int t = ws_elem_type(p);
    if (!(ElementTypeInfoTable[t].flags & ETF_CHAR)) return -1;
    Word n = ws_array_count(p);
    for (Word i = 0; i < n && i < capacity - 1; i++) {
        switch (t) {
        case ET_CHAR16: out[i] = reinterpret_cast<const char16_t *>(ws_array_data(p))[i]; break;
        case ET_CHAR32: out[i] = reinterpret_cast<const char32_t *>(ws_array_data(p))[i]; break;
        default: out[i] = reinterpret_cast<const uint8_t *>(ws_array_data(p))[i]; break;
        }
        if (!out[i]) return -1;
    }
    out[n < capacity - 1 ? n : capacity - 1] = 0;
    return (long)n;
}

// The default workspace extension as 32-bit text.
void default_ext(char32_t *ext, int capacity) {
    const char16_t *e = ws_ext_default(0);
    int i = 0;
    for (; e && e[i] && i < capacity - 1; i++) ext[i] = e[i];
    ext[i] = 0;
}

// The clean save: the workspace staged in the session heap, localised names with their
// global values, and written from there.
int save_clean(const char32_t *name) {
    se_stage_workspace(1);
    int code = 0;
    ws_select_heap(HEAP_LOAD);
    uint32_t en = err_guarded([&] { code = ws_save_file(name, WSF_WORKSPACE, 0, 0); });
    se_discard();
    if (en) err_raise(en, 0, 0, QUADSAVE_SRC, LINE_CLEAN);
    return code;
}

// A clean save skips the window-table and running-threads guards.
const uint32_t SAVE_CLEAN_SKIP_MASK = 1u << LG_WINDOWS | 1u << LG_THREADS;

int load_fd = -1;
int file_close(int fd) {
    if (fd == load_fd) load_fd = -1;
    return fd_close(fd);
}

}  // namespace

int ws_save_named(int flag, const char32_t *name) {
    // Every guard row, a mapped view among them (the save's life-cycle event would end the
    // process); a clean save carries no threads or windows.
    if (uint32_t refused = ws_guard_check(flag == 0 ? SAVE_CLEAN_SKIP_MASK : 0, nullptr, nullptr))
        return -(int)refused;
    if (flag == 0) return save_clean(name);
    if (flag != 1) return -1;
    se_preserve();
    // The session's GUI objects come back with its copy: the image holds none of them.
    gui_discard_session_objects();
    se_set_aside();
    slot_release(&root_slot(RT_SESSION));
    int code = 0;
    uint32_t en = err_guarded([&] { code = ws_save_file(name, WSF_WORKSPACE, 0, 0); });
    se_restore();
    se_discard();
    se_redirect_stale();
    if (en) err_raise(en, 0, 0, QUADSAVE_SRC, LINE_SAVE_FAILED);
    return code == -LC_FILE_EXISTS ? -LC_NOT_IMAGE_FILE : code;
}

int ws_load_named(const char32_t *name) {
    char32_t ext[16];
    default_ext(ext, 16);
    int fd = ws_find_file(name, R_OK, ext, nullptr, 0);
    if (fd < 0) return -LC_NOT_FOUND;
    uint32_t en = err_guarded([] { se_preserve(); });
    if (en) {
        fd_close(fd);
        err_raise(en, 0, 0, QUADSAVE_SRC, LINE_LOAD_REFUSED);
    }
    // Nothing the machine stack holds may outlive the old heap.
    roots_pop_until(err_main_point ? err_main_point->base : nullptr);
    load_fd = fd;
    int code = ws_read_image(fd, WS_MODE_REPLACE, file_read_progress, file_close, 0);
    if (load_fd >= 0) file_close(load_fd);
    if (code == 0 && ws_load_kind >= 2) {
        // The image brought its own session object, which stands; one without workspace
        // variables brought nothing else, so the workspace becomes a clear one around it.
        se_discard();
        if (ws_load_kind == 2) ws_clear(0, 0);
    } else {
        se_restore();
        se_discard();
        se_redirect_stale();
    }
    if (code == 0) {
        // ⎕WSID: the name as typed, without leading and trailing blanks.
        const char32_t *s = name;
        while (*s == U' ') s++;
        char32_t trimmed[PATH_MAX];
        size_t n = 0;
        while (s[n] && n < PATH_MAX - 1) trimmed[n] = s[n], n++;
        while (n && trimmed[n - 1] == U' ') n--;
        trimmed[n] = 0;
        Word *v = pk_vector_from_str32(trimmed);
        v[2] |= TF_KEEP_TYPE;
        Word *cell = sysvar_cell(SVN_WSID);
        slot_release(cell);
        *cell = ws_word(v);
        remote_update_display_name();
        if (ws_debug_flags & 0x300) ws_check(2);
    }
    return code;
}

void quad_save() {
    char32_t name[SAVE_NAME_MAX + 32];
    long n = text_of(Rarg(), name, SAVE_NAME_MAX + 1);
    // An empty name would save a file named by the extension alone.
    if (n <= 0) err_raise(EN_DOMAIN, 0, 0, QUADSAVE_SRC, LINE_SAVE_FAILED);
    if (n > SAVE_NAME_MAX) n = SAVE_NAME_MAX;
    name[n] = 0;
    char32_t ext[16];
    default_ext(ext, 16);
    bool dot = false;
    for (long i = n - 1; i >= 0 && name[i] != U'/'; i--) dot |= name[i] == U'.';
    long e = 0;
    if (!dot)
        while (ext[e]) e++;
    if (n + e > 259) err_raise(EN_LIMIT, 53, 0, QUADSAVE_SRC, LINE_SAVE_LIMIT);
    for (long i = 0; i < e; i++) name[n + i] = ext[i];
    name[n + e] = 0;
    int flag = 1;
    if (Word l = Larg()) {
        Word *p = ws_is_block(l) ? ws_ptr(l) : nullptr;
        if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, QUADSAVE_SRC, LINE_SAVE_FAILED);
        if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, QUADSAVE_SRC, LINE_SAVE_RANK);
        if (ws_array_count(p) != 1) err_raise(EN_LENGTH, 0, 0, QUADSAVE_SRC, LINE_SAVE_LENGTH);
        flag = (int)(pk_item_as_int(p, 0, 0) & 0xFF);
    }
    slot_release(&Larg());
    slot_release(&Rarg());
    int code = ws_save_named(flag, name);
    if (code < 0) err_raise(EN_DOMAIN, -code, 0, QUADSAVE_SRC, LINE_SAVE_FAILED);
    Word one = reg_ctx.shared_scalars[1];
    ws_add_ref(one);
    slot_release(&Rslt());
    Rslt() = one;
    if (ws_debug_flags & 0x300) ws_check(2);
}

void quad_load() {
    host_load_check();
    char32_t name[PATH_MAX];
    long n = text_of(Rarg(), name, PATH_MAX);
    if (n < 0 || n > LOAD_NAME_MAX) err_raise(EN_DOMAIN, 0, 0, QUADSAVE_SRC, LINE_LOAD_NAME);
    int code = ws_load_named(name);
    if (code == -LC_NOT_FOUND)
        err_raise(EN_DOMAIN, LC_LOAD_FAILED, ((uint64_t)ENOENT << 32) | 1, QUADSAVE_SRC, LINE_LOAD_MISSING);
    if (code < 0) err_raise(EN_DOMAIN, -code, 0, QUADSAVE_SRC, LINE_LOAD_REFUSED);
    ws_restart_after_load();
}

void ws_restart_after_load() {
    // The interpreter starts afresh in the loaded workspace, with its latent expression unless
    // the workspace is a CONTINUE save.
    host_latent_pending = !ws_take_continue_mark();
    err_raise(EN_RESTART, 0, 0, QUADSAVE_SRC, LINE_RESTART);
}
