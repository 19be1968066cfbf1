// ⎕NDELETE ⎕MKDIR ⎕NPARTS ⎕NEXISTS: deleting, creating, splitting and testing file names (see
// pff.h).
//
// Plan:
//  - Names come through pff_name_arg; ⎕NDELETE ⎕MKDIR and ⎕NEXISTS turn '\' into '/', ⎕NPARTS
//    keeps it (as a separator of the split) and allows an empty name.
//  - ⎕NDELETE removes a directory with rmdir and anything else with unlink; a symbolic link is
//    tried as a directory first, which fails for every link, so a link to a directory goes with
//    unlink and its target stays.
//  - ⎕NPARTS with 1 normalises the name as text against the current directory: "." and ".."
//    components are removed, links are not resolved and the name need not exist. The split
//    itself is a pure string rule (a drive prefix "X:" included).
//  - ⎕NDELETE and ⎕MKDIR give their result only when a value is wanted.
//
// Routines: quad_ndelete, quad_mkdir, quad_nparts, quad_nexists.
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "char_macros.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "files/component/cfformat.h"
#include "files/filenames.h"
#include "files/pff.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/hostfile.h"

namespace {

const char FSNAMES_SOURCE[] = "pff";
enum FsnamesDetail : int32_t {
    D_ARGUMENT = 41, FSNAMES_D_LEFT = 315, D_DELETE_FILE = 319, FSNAMES_D_DIRECTORY = 351, D_NAME = 352,
    D_DELETE_DIRECTORY = 353, D_EXISTS = 354, FSNAMES_D_CREATE = 355, D_NORMALISE = 359,
};
enum FsnamesLine : int32_t {
    FSNAMES_L_LEFT_RANK = 30, L_LEFT_VALUE = 31, L_MISSING = 32, L_RMDIR = 33, L_LINK = 34,
    L_UNLINK = 35, L_DIR_EXISTS = 36, L_NETWORK = 37, L_PARENT = 38, L_MKDIR = 39,
    L_PARTS_RANK = 40, L_PARTS_LENGTH = 41, L_PARTS_VALUE = 42, L_NORMALISE = 43,
};
// The longest normalised name.
const size_t NORMAL_MAX = 520;

// The left argument of ⎕NDELETE and ⎕MKDIR: a scalar from 0 to top, 0 when there is none.
int32_t left_flags(int32_t top) {
    Word l = Larg();
    if (!pi_is_block(l)) return 0;
    Word *a = ws_ptr(l);
    if (ws_rank(a) != 0) err_raise(EN_RANK, FSNAMES_D_LEFT, 0, FSNAMES_SOURCE, FSNAMES_L_LEFT_RANK);
    int32_t v = pk_scalar_to_int(a, FSNAMES_D_LEFT);
    if (v < 0 || v > top) err_raise(EN_DOMAIN, FSNAMES_D_LEFT, 0, FSNAMES_SOURCE, L_LEFT_VALUE);
    return v;
}

// The file error of the last failing call, with the operating-system word.
[[noreturn]] void raise_errno(int32_t detail, int32_t line) {
    int e = errno;
    err_raise(file_errno_error(e), detail, file_os_word(e), FSNAMES_SOURCE, line);
}

// The shy result of ⎕NDELETE and ⎕MKDIR.
void shy_result(int32_t v) {
    if (interp_flags[IFB_RESULT_WANTED]) pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(v)));
}

int call_on(const char32_t *name, int (*fn)(const char *)) {
    char path[PATH_MAX];
    if (int e = path_to_utf8(path, sizeof path, name)) {
        errno = e;
        return -1;
    }
    return fn(path);
}

int make_directory(const char *path) { return mkdir(path, 0777); }

bool is_directory(const char32_t *name) {
    struct stat st;
    return path_stat_ucs4(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing parent directory of name (bit 1 of ⎕MKDIR).
void make_parents(char32_t *name) {
    size_t n = str32_len(name);
    size_t at = 0;
    if (n >= 2 && name[0] == U'/' && name[1] == U'/') {
        // A network prefix: two slashes, the server, a slash, the share and a further slash.
        size_t server = 2;
        while (server < n && name[server] != U'/') server++;
        size_t share = server + 1;
        while (share < n && name[share] != U'/') share++;
        if (server == 2 || server >= n || share == server + 1 || share >= n)
            err_raise(EN_DOMAIN, FSNAMES_D_DIRECTORY, 0, FSNAMES_SOURCE, L_NETWORK);
        at = share + 1;
    }
    // The first character is no cut point, so the '/' of an absolute name is skipped.
    for (size_t i = at + 1; i + 1 < n; i++) {
        if (name[i] != U'/') continue;
        name[i] = 0;
        if (!pff_exists(name, 0) && call_on(name, make_directory) != 0) raise_errno(FSNAMES_D_CREATE, L_PARENT);
        name[i] = U'/';
    }
}

// The name made absolute and free of "." and ".." components, '\' read as '/', into out
// (NORMAL_MAX characters and a NUL); false when it cannot be made or is too long.
bool normalise(const char32_t *name, char32_t *out) {
    static char32_t full[PATH_MAX + PFF_NAME_MAX + 2];
    long k = 0;
    size_t n = str32_len(name);
    if (n == 0 || (name[0] != U'/' && name[0] != U'\\')) {
        k = cwd_ucs4(full, PATH_MAX);
        if (k < 0) return false;
        full[k++] = U'/';
    }
    for (size_t i = 0; i < n; i++) full[k++] = name[i] == U'\\' ? U'/' : name[i];
    full[k] = 0;
    bool trailing = n > 0 && (name[n - 1] == U'/' || name[n - 1] == U'\\');
    // Components are copied one by one; ".." drops the last one kept (never the root).
    size_t o = 0;
    out[o++] = U'/';
    for (long i = 0; i < k;) {
        while (i < k && full[i] == U'/') i++;
        long j = i;
        while (j < k && full[j] != U'/') j++;
        long len = j - i;
        if (len == 1 && full[i] == U'.') {
        } else if (len == 2 && full[i] == U'.' && full[i + 1] == U'.') {
            while (o > 1 && out[o - 1] != U'/') o--;
            if (o > 1) o--;
        } else if (len > 0) {
            if (o > 1) {
                if (o >= NORMAL_MAX) return false;
                out[o++] = U'/';
            }
            if (o + (size_t)len > NORMAL_MAX) return false;
            memcpy(out + o, full + i, (size_t)len * sizeof(char32_t));
            o += (size_t)len;
        }
        i = j;
    }
    if ((trailing || n == 0) && o > 1) {
        if (o >= NORMAL_MAX) return false;
        out[o++] = U'/';
    }
    out[o] = 0;
    return true;
}

// Splits name (n characters) into path, base name and extension: the file part starts at
// *file, the extension at *dot (n for none).
void split_name(const char32_t *name, size_t n, size_t *file, size_t *dot) {
    bool drive = n >= 2 && name[1] == U':' &&
                 ((name[0] >= U'A' && name[0] <= U'Z') || (name[0] >= U'a' && name[0] <= U'z'));
    size_t start = drive ? 2 : 0;
    size_t found = n;
    *file = start;
    for (size_t i = n; i > start; i--) {
        char32_t c = name[i - 1];
        if (c == U'/' || c == U'\\') {
            *file = i;
            break;
        }
        if (c == U'.' && found == n) found = i - 1;
    }
    size_t f = *file, len = n - f;
    if (found != n && len >= 2 && name[f] == U'.' && name[f + 1] == U'.') {
        if (found == f || len <= 2) found = n;
    } else if (found == f) {
        found = n;
    }
    *dot = found;
}

}  // namespace

void quad_ndelete() {
    int32_t flags = left_flags(1);
    char32_t name[PFF_NAME_MAX + 1];
    memcpy(name, pff_name_arg(Rarg(), PFF_SLASHES, D_NAME), sizeof name);
    int type = pff_entry_type(name);
    if (type < 0) {
        if (flags & 1) return shy_result(0);
        errno = ENOENT;
        raise_errno(D_NAME, L_MISSING);
    }
    if (type == 1) {
        if (call_on(name, rmdir) != 0) raise_errno(D_DELETE_DIRECTORY, L_RMDIR);
    } else if (type == 4) {
        if (call_on(name, rmdir) != 0 && call_on(name, unlink) != 0) raise_errno(D_NAME, L_LINK);
    } else if (call_on(name, unlink) != 0) {
        raise_errno(D_DELETE_FILE, L_UNLINK);
    }
    shy_result(1);
}

void quad_mkdir() {
    int32_t flags = left_flags(3);
    char32_t name[PFF_NAME_MAX + 1];
    memcpy(name, pff_name_arg(Rarg(), PFF_SLASHES, FSNAMES_D_DIRECTORY), sizeof name);
    if (is_directory(name)) {
        if (flags & 1) return shy_result(0);
        err_raise(EN_FILE_NAME, D_EXISTS, 0, FSNAMES_SOURCE, L_DIR_EXISTS);
    }
    if (flags & 2) make_parents(name);
    if (call_on(name, make_directory) != 0) raise_errno(FSNAMES_D_CREATE, L_MKDIR);
    shy_result(1);
}

void quad_nparts() {
    static char32_t name[NORMAL_MAX + 1];
    memcpy(name, pff_name_arg(Rarg(), PFF_ALLOW_EMPTY, D_NAME), (PFF_NAME_MAX + 1) * sizeof(char32_t));
    Word l = Larg();
    if (pi_is_block(l)) {
        Word *a = ws_ptr(l);
        if (ws_rank(a) > 1) err_raise(EN_RANK, D_ARGUMENT, 0, FSNAMES_SOURCE, L_PARTS_RANK);
        if (ws_array_count(a) != 1) err_raise(EN_LENGTH, D_ARGUMENT, 0, FSNAMES_SOURCE, L_PARTS_LENGTH);
        int32_t v = pk_scalar_to_int(a, D_ARGUMENT);
        if (v != 0 && v != 1) err_raise(EN_DOMAIN, D_ARGUMENT, 0, FSNAMES_SOURCE, L_PARTS_VALUE);
        if (v == 1) {
            char32_t given[PFF_NAME_MAX + 1];
            memcpy(given, name, sizeof given);
            errno = ENAMETOOLONG;
            if (!normalise(given, name)) {
                int e = errno;
                err_raise(EN_DOMAIN, D_NORMALISE, file_os_word(e), FSNAMES_SOURCE, L_NORMALISE);
            }
        }
    }
    size_t n = str32_len(name), file, dot;
    split_name(name, n, &file, &dot);
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    const size_t bounds[4] = {0, file, dot, n};
    for (int i = 0; i < 3; i++) {
        Word item = ws_word(pff_chars_vector(name + bounds[i], bounds[i + 1] - bounds[i]));
        ws_array_data(ws_ptr(r.value))[i] = item;
    }
    roots_unlink(&r);
    pi_reg_set(REG_RSLT, r.value);
}

void quad_nexists() {
    const char32_t *name = pff_name_arg(Rarg(), PFF_SLASHES, D_NAME);
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(pff_exists(name, 0))));
}
