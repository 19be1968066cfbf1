// ⎕CY, )COPY and )PCOPY: named objects, or all, copied out of a saved workspace.
//
// One routine, cy_run, serves all three; they differ in the report mode (⎕CY is quiet: every
// failure becomes its APL error; the commands print what happens and end quietly) and in the
// protection rule for names already defined in the current space (⎕CY and )COPY replace
// variables, functions, operators and namespaces; )PCOPY replaces nothing that is defined).
//
// Order: the file is found along WSPATH and opened; the copy heap (heap 5) is reserved at a
// size taken from the file's and read by the image reader into it; the names are found in the
// image's root space (all of them before any is copied, in quiet mode); each is then copied
// into the current space by the copy walk (copywalk.cpp), and its old value replaced only once
// the copy is complete. Whatever happens, the copy heap is released whole and the file closed
// at the end; space frames pushed during the copy are cut back.
//
// The image is only read: names are looked up by walking the source tables, never through the
// symbol-table search (which may rebuild a table), so nothing of the copy heap is ever changed
// or allocated in after the read.
//
// Routines: quad_cy, syscmd_copy, syscmd_pcopy; cy_copy_heap_candidate (the copy heap sized from
// the file); cy_image_open, cy_image_copy, cy_image_root_slot, cy_image_close (a host's image held in memory opened
// into the copy heap, copied from by name or whole and closed: answers, never errors).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "char_macros.h"
#include "core/cutback.h"
#include "display/channel.h"
#include "err.h"
#include "gui/events/deferred.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "sysfns/errtext.h"
#include "sysfns/sysnames.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"
#include "wsimage/xarr.h"

namespace {

const char *const QUADCY_SRC = "qsys";
const int32_t LINE_LEFT_DOMAIN = 153, LINE_LEFT_RANK = 155, LINE_FAILED = 2087, LINE_CHECK = 2088;
const int LC_NAME_NOT_FOUND = 552, LC_NAME_NOT_COPIED = 553, LC_RESOURCES = 536;
const int NAME_MAX_CHARS = 1024;

// Protection of names already in the current space, by name class.
const uint8_t CopyProtectTable[16] = {0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1};
const uint8_t PcopyProtectTable[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// What a listed name found in the source: a symbol, or a system variable's number and cell.
struct SourceRow {
    Word *symbol;
    int sysvar;  // -1: none
    Word *cell;
};

// The copy in progress.
struct CopyState {
    int report;          // )COPY, )PCOPY
    int fd;              // the open file, or -1
    int heap_allocated;  // the copy heap has memory
    int error_number;    // what a quiet copy signals: DOMAIN ERROR, LIMIT ERROR after 536
    int load_code;       // the reason, a detail row
    int reported;        // a reporting copy already said why it ended
    const uint8_t *protect;
    char32_t *names;     // rows of NAME_MAX_CHARS + 1 characters, NUL-terminated
    long name_count;
    int all;             // no names given: every name of the source's root space
    SourceRow *sources;  // what each row names in the source
    LocalRoot exposed;   // a reporting copy: the localisation frames whose globals it shows
    int in_progress;     // a copy runs, or a host holds the copy heap from cy_image_open on
    int image_open;      // the copy heap holds an image read from memory
};
CopyState cs;


// ---- Reports ----

void put_text8(const char *s) {
    for (; *s; s++) channel_put_char((unsigned char)*s);
}
void put_text16(const char16_t *s) {
    for (; s && *s; s++) channel_put_char(*s);
}
void put_text32(const char32_t *s) {
    for (; *s; s++) channel_put_char(*s);
}

// The copy ends here: a quiet copy with its error, a reporting one after its message.
[[noreturn]] void quadcy_fail(int code) {
    cs.load_code = code;
    if (code == LC_RESOURCES) cs.error_number = EN_LIMIT;
    if (cs.report) {
        put_text16(ws_message_text(code));
        put_text8("\n");
        cs.reported = 1;
    }
    err_raise((uint32_t)cs.error_number, code, 0, QUADCY_SRC, LINE_CHECK);
}

// A name that cannot be found or copied: reported and passed over, or (quiet) the end.
void quadcy_refuse(int code, long row) {
    if (!cs.report) quadcy_fail(code);
    cs.load_code = code;
    put_text16(ws_message_text(code));
    put_text32(cs.names + row * (NAME_MAX_CHARS + 1));
    put_text8("\n");
}

// ---- Arguments ----

int char_width(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE) return 0;
    switch (ws_elem_type(p)) {
    case ET_CHARAV: case ET_CHAR8: return 1;
    case ET_CHAR16: return 2;
    case ET_CHAR32: return 4;
    default: return 0;
    }
}

char32_t quadcy_char_at(Word *p, Word i) {
    switch (char_width(p)) {
    case 1: return reinterpret_cast<const uint8_t *>(ws_array_data(p))[i];
    case 2: return reinterpret_cast<const char16_t *>(ws_array_data(p))[i];
    default: return reinterpret_cast<const char32_t *>(ws_array_data(p))[i];
    }
}

// The names of the left argument: a scalar is one name of one character, a vector one name, a
// matrix one name per row; each row ends at its first blank.
void take_names(Word *left) {
    int rank = ws_rank(left);
    Word rows = rank == 2 ? left[3] : 1, cols = rank == 0 ? 1 : left[3 + rank - 1];
    cs.names = static_cast<char32_t *>(pm_alloc((size_t)(rows ? rows : 1) * (NAME_MAX_CHARS + 1) * 4, QUADCY_SRC, LINE_CHECK));
    cs.name_count = (long)rows;
    for (Word r = 0; r < rows; r++) {
        char32_t *out = cs.names + r * (NAME_MAX_CHARS + 1);
        Word n = 0;
        while (n < cols && n < NAME_MAX_CHARS) {
            char32_t c = quadcy_char_at(left, r * cols + n);
            if (c == U' ') break;
            out[n++] = c;
        }
        out[n] = 0;
    }
}

// The file name in a process buffer: a character scalar or vector, else a DOMAIN ERROR of the
// copy. A NUL would cut the name short and name another file: DOMAIN ERROR too.
void take_file(Word v, char32_t *out, size_t capacity) {
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || !char_width(p) || ws_rank(p) > 1) quadcy_fail(0);
    Word n = ws_array_count(p);
    if ((size_t)n + 1 > capacity) quadcy_fail(LC_NOT_FOUND);
    for (Word i = 0; i < n; i++)
        if (!(out[i] = quadcy_char_at(p, i))) quadcy_fail(0);
    out[n] = 0;
}

// ---- The copy heap ----

// The saved register context of heap h while another is live: RootTable slot i.
Word heap_root_slot(int h, int i) {
    return HeapTable[h]->state->context[offsetof(RegContext, root_table) / 8 + i];
}

bool reserve_copy_heap(uint64_t file_bytes) {
    HeapState *rec = HeapTable[HEAP_COPY];
    for (int k = 0; k < 5; k++) {
        uint64_t size = cy_copy_heap_candidate(file_bytes, k);
        if (size == UINT64_MAX) continue;
        if (mem_area_alloc(rec, size)) {
            cs.heap_allocated = 1;
            return true;
        }
    }
    return false;
}

void release_copy_heap() {
    if (!cs.heap_allocated) return;
    cy_heap_forget(HEAP_COPY);
    xarr_free_copy_areas();
    cs.heap_allocated = 0;
}

int close_file(int fd) {
    if (fd >= 0 && fd == cs.fd) cs.fd = -1;
    return fd >= 0 ? fd_close(fd) : 0;
}

// ---- Names in the image ----

// The entry named name[0, n) in the table under root, or null (tables are walked, not searched).
Word *find_in_table(Word *root, const char32_t *name, size_t n) {
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
        size_t i = 0;
        if (sym_name_wide(e)) {
            const char16_t *s = static_cast<const char16_t *>(sym_name(e));
            while (i < n && s[i] && s[i] == name[i]) i++;
            if (i == n && !s[i]) return e;
        } else {
            const uint8_t *s = static_cast<const uint8_t *>(sym_name(e));
            while (i < n && s[i] && s[i] == name[i]) i++;
            if (i == n && !s[i]) return e;
        }
    }
    return nullptr;
}

Word *space_table(Word *rec) { return rec && ws_is_block(rec[NS_TABLE]) ? ws_ptr(rec[NS_TABLE]) : nullptr; }

// The source symbol the dotted name name[0, n) leads to from the source's root space, or null.
Word *find_source_name(Word *root_rec, const char32_t *name, size_t n) {
    Word *table = space_table(root_rec);
    Word *e = nullptr;
    const char32_t *stop = name + n;
    for (const char32_t *p = name; table;) {
        const char32_t *end = p;
        while (end < stop && *end != U'.') end++;
        if (end == p) return nullptr;
        e = find_in_table(table, p, (size_t)(end - p));
        if (!e || end == stop) return e;
        if (sym_class(e) != NC_NAMESPACE) return nullptr;
        table = space_table(ns_space_of(e[SYM_VALUE]));
        p = end + 1;
    }
    return nullptr;
}

// The last component of a dotted name.
const char32_t *last_component(const char32_t *name) {
    const char32_t *last = name;
    for (const char32_t *p = name; *p; p++)
        if (*p == U'.') last = p + 1;
    return last;
}

// A system variable the row names, as ⎕NAME or prefix.⎕NAME (the prefix a space of the
// source, whose system variables are then the ones meant): its number, with *cell its cell in
// the source; -1 when the row names no system variable; -2 when it names one that cannot be
// copied (⎕SE, ⎕DMX and the pseudo-variables ⎕ and ⍞, a cell the source lacks) or a prefix
// that names no space.
int find_source_sysvar(Word *root, const char32_t *name, Word **cell) {
    size_t n = 0, last = 0;
    for (; name[n]; n++)
        if (name[n] == U'.') last = n + 1;
    if (name[last] != U'⎕') return -1;
    int code = sysvar_code_by_name(name + last + 1, ET_CHAR32, n - last - 1);
    if (code < 0 || code == SVN_QUAD || code == SVN_QUOTE_QUAD || code == SVN_SE || code == SVN_DMX)
        return -2;
    Word *space = root;
    if (last) {
        Word *e = root ? find_source_name(root, name, last - 1) : nullptr;
        if (!e || sym_class(e) != NC_NAMESPACE || !ws_is_block(e[SYM_VALUE])) return -2;
        space = ns_space_of(e[SYM_VALUE]);
    }
    Word block = 0;
    switch (sysvar_scope(code)) {
    case SVS_SESSION: block = heap_root_slot(HEAP_COPY, RT_SESSION); break;
    case SVS_WORKSPACE: block = heap_root_slot(HEAP_COPY, RT_WSVARS); break;
    default: block = space ? space[NS_SYSVARS] : 0; break;
    }
    *cell = sysvar_cell_in(code, block);
    return *cell ? code : -2;
}

// Copies system variable number code from the source's cell into the current space's (or the
// workspace's) as it is: a value that was valid where it was saved needs no new validation.
void copy_sysvar(int code, const Word *cell) {
    LocalRoot value;
    roots_link(&value, cy_copy_value(*cell));
    if (sysvar_scope(code) == SVS_SPACE) ns_sysvars_unshare();
    Word *target = sysvar_cell(code);  // after the unsharing, which may move blocks
    slot_release(target);
    *target = value.value;
    roots_unlink(&value);
    if (code == SVN_FR || code == SVN_WS_FR) sf_select_float_rep(quad_fr());
    // A copied form is composed again in the current geometry and shown.
    if (code == SVN_SM) sm_geometry_sync();
}

// Whether a source symbol may be copied at all.
bool copyable_class(const Word *e) {
    int c = sym_class(e);
    return (c >= NC_LABEL && c <= NC_OPERATOR) || c == NC_NAMESPACE;
}

// Whether copying a whole space takes the source symbol e.
bool copied_whole(const Word *e) { return copyable_class(e) && e[SYM_VALUE]; }

// ---- Copying one symbol ----

// The symbol of name in the current space, inserted when absent.
Word *target_symbol(const char32_t *name) {
    size_t n = 0;
    while (name[n]) n++;
    return sym_lookup(name, n, ET_CHAR32, sym_insert, 0);
}

// The target symbol: the current space's symbol of name, or when names is given the walk's
// entry for source entry k of that list.
Word *copy_target(const char32_t *name, const CyNames *names, size_t k) {
    return names ? cy_held_target(names, k) : target_symbol(name);
}

// Copies the source symbol e under name or into its held entry (see copy_target); row for the
// report (-1: copying everything). Answers 0 when protected.
int copy_symbol(Word *e, const char32_t *name, long row, const CyNames *names = nullptr, size_t k = 0) {
    Word *t = copy_target(name, names, k);
    if (cs.protect[sym_class(t)] && sym_class(t) != NC_UNDEFINED) {
        if (row >= 0) {
            quadcy_refuse(LC_NAME_NOT_COPIED, row);
        } else if (cs.report) {
            put_text16(ws_message_text(LC_NAME_NOT_COPIED));
            put_text16(sym_name_wide(t) ? static_cast<const char16_t *>(sym_name(t)) : nullptr);
            put_text8("\n");
        } else {
            quadcy_fail(LC_NAME_NOT_COPIED);
        }
        return 0;
    }
    int cls = sym_class(e);
    LocalRoot value;
    roots_link(&value, cy_copy_value(e[SYM_VALUE]));
    // The copy may have moved the table: find the target again.
    t = copy_target(name, names, k);
    // A namespace replaced takes its GUI objects with it, as when it is erased.
    if (sym_class(t) == NC_NAMESPACE && t[SYM_VALUE] != value.value) gui_destroy_space_objects(t[SYM_VALUE]);
    Word old = t[SYM_VALUE];
    t[SYM_VALUE] = value.value;
    roots_unlink(&value);
    sym_set_class(t, cls == NC_LABEL ? NC_VARIABLE : cls);
    t[2] &= ~SYMF_ATTR30;
    slot_release(&old);
    cy_name_copied_space(e[SYM_VALUE], t);
    return 1;
}

// Copies every name of the source table that a whole copy takes, in table order.
void copy_table(Word *table) {
    CyNames names = cy_hold_target_names(table, copied_whole);
    for (size_t k = 0; k < names.count; k++) copy_symbol(cy_source_entry(&names, k), nullptr, -1, &names, k);
    cy_names_done(&names);
}

// The full name of a source space: # or ⎕SE, then the names of the spaces down to it.
void put_space_name(Word *rec) {
    Word *chain[NS_MAX_ANCESTORS + 2];
    int n = 0;
    for (Word *p = rec; p && n < NS_MAX_ANCESTORS + 2;) {
        chain[n++] = p;
        if (p[NS_FLAGS] & (NSF_ROOT | NSF_TOP)) break;
        p = ws_is_block(p[NS_PARENT]) ? ns_space_of(p[NS_PARENT]) : nullptr;
    }
    for (int i = n - 1; i >= 0; i--) {
        Word *p = chain[i];
        if (p[NS_FLAGS] & NSF_ROOT) put_text8("#");
        else if (p[NS_FLAGS] & NSF_TOP) put_text16(u"⎕SE");
        else if (ws_is_block(p[NS_NAME]) && sym_name_wide(ws_ptr(p[NS_NAME])))
            put_text16(static_cast<const char16_t *>(sym_name(ws_ptr(p[NS_NAME]))));
        if (i) put_text8(".");
    }
}

// ---- The copy ----

// The file found, as the report names it: its full path (a leading ./ dropped).
static void put_file_name(const char32_t *found) {
    char32_t full[PATH_MAX];
    const char32_t *shown = found[0] == U'.' && found[1] == U'/' ? found + 2 : found;
    put_text32(path_full_ucs4(full, PATH_MAX, shown) ? full : shown);
}

// The copy ends with the load code; a file that holds no workspace is named in the report.
[[noreturn]] static void refuse_file(int code, const char32_t *found) {
    if (cs.report && code == LC_NOT_WORKSPACE) put_file_name(found);
    quadcy_fail(code);
}

void copy_body(const char32_t *file) {
    char32_t found[PATH_MAX];
    const char16_t *ext16 = ws_ext_default(0);
    char32_t ext[16] = {0};
    for (int i = 0; ext16 && ext16[i] && i < 15; i++) ext[i] = ext16[i];
    int fd = ws_find_file(file, R_OK, ext, found, PATH_MAX);
    if (fd < 0) quadcy_fail(LC_NOT_FOUND);
    cs.fd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0) refuse_file(LC_NOT_WORKSPACE, found);
    uint64_t size = (uint64_t)st.st_size;
    if (!reserve_copy_heap(size)) refuse_file(size ? LC_TOO_LARGE : LC_NOT_WORKSPACE, found);
    ws_select_heap(HEAP_COPY);
    int code = ws_read_image(fd, WS_MODE_INTO_HEAP, file_read_progress, close_file, 0);
    ws_select_heap(HEAP_WS);
    close_file(cs.fd);
    if (code < 0) refuse_file(-code, found);
    if (cs.report) {
        char when[32] = {0};
        time_t t = st.st_mtime;
        ctime_r(&t, when);
        put_file_name(found);
        put_text8(" saved ");
        put_text8(when);
    }
    Word root_v = heap_root_slot(HEAP_COPY, RT_ROOT_SPACE);
    Word *root = ws_is_block(root_v) ? ws_ptr(root_v) : nullptr;

    // Every listed name is found before any is copied.
    cs.sources = static_cast<SourceRow *>(pm_alloc((size_t)(cs.name_count + 1) * sizeof(SourceRow), QUADCY_SRC, LINE_CHECK));
    for (long r = 0; r < cs.name_count; r++) {
        const char32_t *name = cs.names + r * (NAME_MAX_CHARS + 1);
        SourceRow &row = cs.sources[r];
        row = {nullptr, -1, nullptr};
        if (!name[0]) continue;
        row.sysvar = find_source_sysvar(root, name, &row.cell);
        if (row.sysvar >= 0) continue;
        Word *e = nullptr;
        if (row.sysvar == -1 && root) {
            size_t n = 0;
            while (name[n]) n++;
            e = find_source_name(root, name, n);
        }
        if (!e || !copied_whole(e)) {
            row.sysvar = -1;
            quadcy_refuse(LC_NAME_NOT_FOUND, r);
            continue;
        }
        row.symbol = e;
    }

    cy_walk_begin(0);
    if (cs.all) {
        copy_table(space_table(root));
    } else {
        for (long r = 0; r < cs.name_count; r++) {
            const SourceRow &row = cs.sources[r];
            if (row.sysvar >= 0) copy_sysvar(row.sysvar, row.cell);
            else if (row.symbol) copy_symbol(row.symbol, last_component(cs.names + r * (NAME_MAX_CHARS + 1)), r);
        }
    }
    if (cs.report) {
        for (int i = 0; i < cy_spaces_copied(); i++) {
            if (cy_space_named(i) || !ws_is_block(cy_space_source(i)[NS_NAME])) continue;
            Word *src = cy_space_source(i);
            put_text8(src[NS_FLAGS] & NSF_CLASS ? "Copied object created an unnamed copy of a class "
                                                : "Copied object created an unnamed copy of a namespace ");
            put_space_name(src);
            put_text8("\n");
        }
    }
}

int frame_depth() {
    int n = 0;
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3]) n++;
    return n;
}

// The frames a failed copy left above the depth it began at are cut back.
void cut_back_to_depth(int frames) {
    int above = frame_depth() - frames;
    if (above <= 0) return;
    Word *target = ws_ptr(reg_ctx.frame_list);
    for (int i = 0; i < above; i++) target = ws_ptr(target[3]);
    si_cut_back_to(target);
}

// Runs the copy of file (its names taken already); never returns on failure.
void cy_run(Word file_value, int quiet, const uint8_t *protect) {
    if (cs.in_progress) {
        // The copy heap belongs to an image a host holds open.
        pm_free(cs.names);
        cs.names = nullptr;
        if (quiet) err_raise(EN_LIMIT, LC_RESOURCES, 0, QUADCY_SRC, LINE_FAILED);
        put_text16(ws_message_text(LC_RESOURCES));
        put_text8("\ncopy did not complete\n");
        return;
    }
    cs.in_progress = 1;
    cs.report = !quiet;
    cs.fd = -1;
    cs.error_number = EN_DOMAIN;
    cs.load_code = 0;
    cs.reported = 0;
    cs.protect = protect;
    int frames = frame_depth();
    char32_t file[PATH_MAX];
    // A command copies into the global values of localised names, ⎕CY into the names as the
    // caller sees them.
    roots_link(&cs.exposed, quiet ? 0 : si_reset_expose());
    uint32_t en = err_guarded([&] {
        take_file(file_value, file, PATH_MAX);
        copy_body(file);
    });
    if (ws_current_heap() != HEAP_WS) ws_select_heap(HEAP_WS);
    cy_walk_end(en == 0);
    cut_back_to_depth(frames);
    si_reset_restore(&cs.exposed.value);
    roots_unlink(&cs.exposed);
    close_file(cs.fd);
    release_copy_heap();
    pm_free(cs.names);
    pm_free(cs.sources);
    cs.names = nullptr;
    cs.sources = nullptr;
    cs.in_progress = 0;
    if (!en) return;
    if (!quiet) {
        if (!cs.reported) {
            put_text16(error_message_text(en));
            put_text8("\ncopy did not complete\n");
        }
        return;
    }
    err_raise((uint32_t)cs.error_number, cs.load_code, 0, QUADCY_SRC, LINE_FAILED);
}

// )COPY and )PCOPY: the file name (quoted when it holds blanks), then the names.
void copy_command(const char32_t *text, long n, const uint8_t *protect) {
    long i = 0;
    while (i < n && text[i] == U' ') i++;
    if (i == n) return;  // no file dialog in a terminal session
    char32_t file[PATH_MAX];
    long len = 0;
    if (text[i] == U'"') {
        long j = i + 1;
        bool closed = false;
        while (j < n) {
            if (text[j] == U'"') {
                if (j + 1 < n && text[j + 1] == U'"') {
                    if (len < PATH_MAX - 1) file[len++] = U'"';
                    j += 2;
                    continue;
                }
                closed = true;
                j++;
                break;
            }
            if (text[j] == U'\'' || len >= 260) {
                closed = false;
                j = n + 1;
                break;
            }
            file[len++] = text[j++];
        }
        if (!closed || len == 0) {
            put_text8("unacceptable char\n");
            return;
        }
        i = j;
    } else {
        while (i < n && text[i] != U' ' && len < PATH_MAX - 1) file[len++] = text[i++];
    }
    file[len] = 0;
    // The rest: names separated by blanks.
    long count = 0;
    for (long j = i; j < n;) {
        while (j < n && text[j] == U' ') j++;
        if (j == n) break;
        count++;
        while (j < n && text[j] != U' ') j++;
    }
    cs.all = count == 0;
    cs.names = static_cast<char32_t *>(pm_alloc((size_t)(count ? count : 1) * (NAME_MAX_CHARS + 1) * 4, QUADCY_SRC, LINE_CHECK));
    cs.name_count = count;
    long r = 0;
    for (long j = i; j < n;) {
        while (j < n && text[j] == U' ') j++;
        if (j == n) break;
        char32_t *out = cs.names + r++ * (NAME_MAX_CHARS + 1);
        long k = 0;
        while (j < n && text[j] != U' ') {
            if (k < NAME_MAX_CHARS) out[k++] = text[j];
            j++;
        }
        out[k] = 0;
    }
    LocalRoot name;
    roots_link(&name, ws_word(pk_vector_from_str32(file)));
    Word v = name.value;
    roots_unlink(&name);
    Rarg() = v;  // the register holds it while the copy runs
    cy_run(Rarg(), 0, protect);
    slot_release(&Rarg());
}

}  // namespace

// Candidates in order: max(4x + 65536, m) ... max(x + 65536, m), then m, with m = x × 85/46
// + 4584; the sums wrap as unsigned numbers do, and once 4x + 65536 has wrapped every later
// candidate not above x becomes all ones, which no reservation can give.
uint64_t cy_copy_heap_candidate(uint64_t x, int k) {
    double md = (double)x * 1.8478260869565215 + 4584.0;
    uint64_t m = md >= 18446744073709551615.0 ? UINT64_MAX : (uint64_t)md;
    uint64_t c = m;
    if (k < 4) {
        uint64_t s = (uint64_t)(4 - k) * x + 65536;
        c = s > m ? s : m;
    }
    bool overflow = 4 * x + 65536 <= x;
    if (overflow && k >= 1 && c <= x) return UINT64_MAX;
    return c;
}

void quad_cy() {
    Word left = Larg();
    cs.all = left == 0;
    cs.names = nullptr;
    cs.name_count = 0;
    cs.sources = nullptr;
    if (left) {
        Word *p = ws_is_block(left) ? ws_ptr(left) : nullptr;
        if (!p || !char_width(p)) err_raise(EN_DOMAIN, 0, 0, QUADCY_SRC, LINE_LEFT_DOMAIN);
        if (ws_rank(p) > 2) err_raise(EN_RANK, 0, 0, QUADCY_SRC, LINE_LEFT_RANK);
        take_names(p);
    }
    cy_run(Rarg(), 1, CopyProtectTable);
    slot_release(&Rslt());
}

void syscmd_copy(const char32_t *text, long n) { copy_command(text, n, CopyProtectTable); }
void syscmd_pcopy(const char32_t *text, long n) { copy_command(text, n, PcopyProtectTable); }

// ---- Images held in memory ----

int cy_image_open(const void *bytes, uint64_t size) {
    if (cs.in_progress) return CY_IMAGE_BUSY;
    cs.in_progress = 1;
    cs.report = 0;
    cs.fd = -1;
    int step = 1, answer = 0;
    uint32_t en = err_guarded([&] {
        if (size == 0) {
            answer = CY_IMAGE_EMPTY;
            return;
        }
        step = 2;
        if (!reserve_copy_heap(size)) {
            answer = CY_IMAGE_NO_HEAP;
            return;
        }
        step = 0;
        ws_select_heap(HEAP_COPY);
        mem_read_set(bytes, size);
        answer = ws_read_image(0, WS_MODE_INTO_HEAP, mem_read, mem_close, 0);
        ws_select_heap(HEAP_WS);
    });
    if (ws_current_heap() != HEAP_WS) ws_select_heap(HEAP_WS);
    if (en) answer = step ? -step : (int)en;
    if (answer < 0 || en) {
        // The caller still closes: the copy heap stays taken until then.
        release_copy_heap();
        return answer;
    }
    cs.image_open = 1;
    return 0;
}

Word cy_image_root_slot(int i) { return cs.image_open ? heap_root_slot(HEAP_COPY, i) : 0; }

int cy_image_copy(const char16_t *name) {
    if (!cs.image_open) return CY_IMAGE_NONE;
    cs.report = 0;
    cs.error_number = EN_DOMAIN;
    cs.load_code = 0;
    cs.protect = CopyProtectTable;
    char32_t wanted[NAME_MAX_CHARS + 1];
    size_t n = 0;
    for (; name && name[n]; n++) {
        if (n == NAME_MAX_CHARS) return CY_IMAGE_NOT_FOUND;
        wanted[n] = name[n];
    }
    wanted[n] = 0;
    int frames = frame_depth();
    int answer = 0;
    uint32_t en = err_guarded([&] {
        Word current = heap_root_slot(HEAP_COPY, RT_CURRENT_SPACE);
        Word *space = ws_is_block(current) ? ns_space_of(current) : nullptr;
        Word *cell = nullptr, *e = nullptr;
        int sysvar = name ? find_source_sysvar(space, wanted, &cell) : -1;
        if (name && sysvar == -1) e = space && n ? find_source_name(space, wanted, n) : nullptr;
        if (name && (sysvar == -2 || (sysvar == -1 && (!e || !copied_whole(e))))) {
            answer = CY_IMAGE_NOT_FOUND;
            return;
        }
        cy_walk_begin(0);
        if (sysvar >= 0) {
            copy_sysvar(sysvar, cell);
        } else if (e) {
            copy_symbol(e, last_component(wanted), -1);
        } else {
            copy_table(space_table(space));
        }
    });
    if (ws_current_heap() != HEAP_WS) ws_select_heap(HEAP_WS);
    cy_walk_end(en == 0);
    cut_back_to_depth(frames);
    if (!en) return answer;
    // A name refused by the protection rule is an answer, not an error of the caller.
    if (cs.load_code == LC_NAME_NOT_FOUND || cs.load_code == LC_NAME_NOT_COPIED) return -cs.load_code;
    return (int)en;
}

int cy_image_close() {
    release_copy_heap();
    cs.in_progress = 0;
    cs.image_open = 0;
    cs.report = 0;
    return 0;
}
