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
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "core/cutback.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/valsize.h"
#include "memory/wscheck.h"
#include "names/host.h"
#include "names/hostfile.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "sysfns/loadguard.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

const char *const SRC = "qsys";
const int32_t LINE_SAVE_LIMIT = 2339, LINE_SAVE_RANK = 2349, LINE_SAVE_LENGTH = 2351,
              LINE_SAVE_FAILED = 2364, LINE_CLEAN = 2271, LINE_LOAD_NAME = 2177,
              LINE_LOAD_MISSING = 2216, LINE_LOAD_REFUSED = 2217, LINE_RESTART = 2218,
              LINE_STAGE = 3259;
const int SAVE_NAME_MAX = 260, LOAD_NAME_MAX = 249;
const int LC_LOAD_FAILED = 551;
const uint64_t ROOTS_BYTES = 256 * 1024;

bool is_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }

// The characters of a character scalar or vector; 0 when v is none, else its length (which
// may exceed capacity: only what fits is copied, NUL-terminated).
long text_of(Word v, char32_t *out, long capacity) {
    Word *p = is_block(v) ? ws_ptr(v) : nullptr;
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

Word heap_root(int h, int i) {
    return HeapTable[h]->state->context[offsetof(RegContext, root_table) / 8 + i];
}

char16_t stage_message[] = u"Insufficient memory to save the Workspace";
ErrInsertFormatter saved_formatter;
void put_stage_message(int32_t, const WfmtArg *, size_t) {
    err_insert_formatter = saved_formatter;
    dmx_set_last_message(stage_message);
}

// The root space's members, its system variables and the workspace variables of the workspace
// heap copied into the session heap, made current.
void stage_workspace() {
    Word *root = ws_ptr(heap_root(HEAP_WS, RT_ROOT_SPACE));
    Word wsvars = heap_root(HEAP_WS, RT_WSVARS);
    ws_init_clear();
    cy_walk_begin(0);
    Word *me = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word sv = cy_copy_value(root[NS_SYSVARS]);
    me = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word old = me[NS_SYSVARS];
    me[NS_SYSVARS] = sv;
    slot_release(&old);
    ns_set_current(root_slot(RT_ROOT_SPACE));
    Word w = cy_copy_value(wsvars);
    slot_release(&root_slot(RT_WSVARS));
    root_slot(RT_WSVARS) = w;
    Word *table = is_block(root[NS_TABLE]) ? ws_ptr(root[NS_TABLE]) : nullptr;
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        int cls = sym_class(e);
        if (cls == NC_UNDEFINED || cls == NC_SYSTEM || !e[SYM_VALUE]) continue;
        LocalRoot v;
        roots_link(&v, cy_copy_value(e[SYM_VALUE]));
        Word *t = sym_lookup_own_name(sym_insert, e);
        Word prev = t[SYM_VALUE];
        t[SYM_VALUE] = v.value;
        roots_unlink(&v);
        sym_set_class(t, cls == NC_LABEL ? NC_VARIABLE : cls);
        slot_release(&prev);
        cy_name_copied_space(e[SYM_VALUE], t);
    }
    cy_walk_end(1);
}

// The clean save: the staged copy written from the session heap.
int save_clean(const char32_t *name) {
    ws_compact(0, -1);
    uint64_t bytes = 2 * (uint64_t)ws_value_bytes(ws_ptr(root_slot(RT_ROOT_SPACE))[NS_OWN_REF]) +
                     2 * (uint64_t)ws_value_bytes(root_slot(RT_WSVARS)) + ROOTS_BYTES + 4096;
    if (se_allocated()) se_discard();
    if (!mem_area_alloc(HeapTable[HEAP_LOAD], bytes)) {
        saved_formatter = err_insert_formatter;
        err_insert_formatter = put_stage_message;
        err_raise(EN_LIMIT, 0, 0, SRC, LINE_STAGE);
    }
    int code = 0;
    ws_select_heap(HEAP_LOAD);
    uint32_t en = err_guarded([&] {
        stage_workspace();
        code = ws_save_file(name, WSF_WORKSPACE, 0, 0);
    });
    if (en) cy_walk_end(0);
    cy_heap_forget(HEAP_LOAD);
    if (en) err_raise(en, 0, 0, SRC, LINE_CLEAN);
    return code;
}

int load_fd = -1;
int file_close(int fd) {
    if (fd == load_fd) load_fd = -1;
    return fd_close(fd);
}

}  // namespace

int ws_save_named(int flag, const char32_t *name) {
    if (uint32_t refused = load_guard_check(flag == 0 ? 129 : 0, nullptr)) return -(int)refused;
    if (flag == 0) return save_clean(name);
    if (flag != 1) return -1;
    se_preserve();
    se_set_aside();
    slot_release(&root_slot(RT_SESSION));
    int code = 0;
    uint32_t en = err_guarded([&] { code = ws_save_file(name, WSF_WORKSPACE, 0, 0); });
    se_restore();
    se_discard();
    se_redirect_stale();
    if (en) err_raise(en, 0, 0, SRC, LINE_SAVE_FAILED);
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
        err_raise(en, 0, 0, SRC, LINE_LOAD_REFUSED);
    }
    // Nothing the machine stack holds may outlive the old heap.
    roots_pop_until(err_main_point ? err_main_point->base : nullptr);
    load_fd = fd;
    int code = ws_read_image(fd, WS_MODE_REPLACE, file_read_progress, file_close, 0);
    if (load_fd >= 0) file_close(load_fd);
    se_restore();
    se_discard();
    se_redirect_stale();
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
        if (ws_debug_flags & 0x300) ws_check(2);
    }
    return code;
}

void quad_save() {
    char32_t name[SAVE_NAME_MAX + 32];
    long n = text_of(Rarg(), name, SAVE_NAME_MAX + 1);
    if (n < 0) err_raise(EN_DOMAIN, 0, 0, SRC, LINE_SAVE_FAILED);
    if (n > SAVE_NAME_MAX) n = SAVE_NAME_MAX;
    name[n] = 0;
    char32_t ext[16];
    default_ext(ext, 16);
    bool dot = false;
    for (long i = n - 1; i >= 0 && name[i] != U'/'; i--) dot |= name[i] == U'.';
    long e = 0;
    if (!dot)
        while (ext[e]) e++;
    if (n + e > 259) err_raise(EN_LIMIT, 53, 0, SRC, LINE_SAVE_LIMIT);
    for (long i = 0; i < e; i++) name[n + i] = ext[i];
    name[n + e] = 0;
    int flag = 1;
    if (Word l = Larg()) {
        Word *p = is_block(l) ? ws_ptr(l) : nullptr;
        if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, SRC, LINE_SAVE_FAILED);
        if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, SRC, LINE_SAVE_RANK);
        if (ws_array_count(p) != 1) err_raise(EN_LENGTH, 0, 0, SRC, LINE_SAVE_LENGTH);
        flag = (int)(pk_item_as_int(p, 0, 0) & 0xFF);
    }
    slot_release(&Larg());
    slot_release(&Rarg());
    int code = ws_save_named(flag, name);
    if (code < 0) err_raise(EN_DOMAIN, -code, 0, SRC, LINE_SAVE_FAILED);
    Word one = reg_ctx.shared_scalars[1];
    ws_add_ref(one);
    slot_release(&Rslt());
    Rslt() = one;
    if (ws_debug_flags & 0x300) ws_check(2);
}

void quad_load() {
    char32_t name[PATH_MAX];
    long n = text_of(Rarg(), name, PATH_MAX);
    if (n < 0 || n > LOAD_NAME_MAX) err_raise(EN_DOMAIN, 0, 0, SRC, LINE_LOAD_NAME);
    int code = ws_load_named(name);
    if (code == -LC_NOT_FOUND)
        err_raise(EN_DOMAIN, LC_LOAD_FAILED, ((uint64_t)ENOENT << 32) | 1, SRC, LINE_LOAD_MISSING);
    if (code < 0) err_raise(EN_DOMAIN, -code, 0, SRC, LINE_LOAD_REFUSED);
    // The interpreter starts afresh in the loaded workspace.
    err_raise(EN_RESTART, 0, 0, SRC, LINE_RESTART);
}
