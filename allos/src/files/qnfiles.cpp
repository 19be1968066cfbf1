// Native-file ties: the tie table, the argument helpers, opening and tying, and ⎕NTIE ⎕NCREATE
// ⎕NUNTIE ⎕NNAMES ⎕NNUMS ⎕NERASE ⎕NRENAME ⎕NSIZE ⎕NRESIZE; the default translation and the
// life-cycle handler.
//
// A failed open or creation leaves the table as it was: the file is opened before any record
// changes, also when a tied name is tied again. ⎕NCREATE never truncates a file that appeared
// after its probe (the create is exclusive unless the probe met a device or a pipe). ⎕NRENAME
// renames the open file and keeps the descriptor, so the tie keeps its position and locks; it
// never replaces an existing file.
#include "files/qnfiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apchan.h"
#include "char_macros.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "core/standins.h"
#include "err.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "files/trans.h"
#include "memory/fileio.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/external/hostcmd.h"
#include "wsimage/mapfile.h"
#include "names/external/hostfile.h"

const char NFILE_SOURCE[] = "qnfiles";
static const char *const QNFILES_SOURCE = NFILE_SOURCE;

NativeTie NativeTieTable[NTIE_RECORDS];

// The default write table, by ⎕AV position: the file byte of each classic character.
constinit const uint8_t DefaultXlateTable[256] = {
    0x00, 0x08, 0x0a, 0x0d, 0x20, 0x0c, 0x06, 0x07, 0x1b, 0x09, 0x0b, 0x0e, 0x25, 0x27, 0xb8, 0xbe,
    0x5f, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x01, 0x02, 0xaf, 0x2e, 0xab,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x03, 0xa4, 0xa5, 0x24, 0xa3, 0xa2,
    0x91, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x04, 0x05, 0xfd, 0xb7, 0x7f,
    0x8f, 0xc1, 0xc2, 0xc3, 0xc7, 0xc8, 0xca, 0xcb, 0xcc, 0xcd, 0xce, 0xcf, 0xd0, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd9, 0xda, 0xdb, 0xdd, 0xde, 0xe3, 0xec, 0xf0, 0xf2, 0xf5, 0x7b, 0x80, 0x7d, 0x81, 0xa6,
    0xa8, 0xc0, 0xc4, 0xc5, 0xc6, 0xfe, 0xc9, 0xd1, 0xd6, 0xd8, 0xdc, 0xdf, 0xe0, 0xe1, 0xe2, 0xe4,
    0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xeb, 0xed, 0xee, 0xef, 0xf1, 0x5b, 0x2f, 0x9a, 0x5c, 0x99,
    0x3c, 0x88, 0x3d, 0x89, 0x3e, 0xac, 0x9f, 0x5e, 0x2d, 0x2b, 0xf7, 0xd7, 0x3f, 0xb9, 0xbd, 0x7e,
    0x86, 0x87, 0xbc, 0xb1, 0x2a, 0x97, 0x98, 0x92, 0xb0, 0x28, 0x9b, 0x9c, 0x9d, 0x9e, 0x83, 0x82,
    0x7c, 0x3b, 0x2c, 0x8b, 0x8a, 0x94, 0x93, 0xb3, 0xb2, 0xb4, 0xb5, 0x8e, 0x21, 0x95, 0x96, 0x90,
    0xae, 0xad, 0xbb, 0xf3, 0xf4, 0xf6, 0xf8, 0x22, 0x23, 0x1e, 0x26, 0x1c, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x40, 0xf9, 0xfa, 0xfb, 0x0f, 0xfc, 0x60, 0x1d, 0xb6,
    0x3a, 0xba, 0xbf, 0xa1, 0xaa, 0x84, 0x85, 0xa9, 0x29, 0x5d, 0x1f, 0xa0, 0xa7, 0x8c, 0x8d, 0xff,
};

// The inverse of the default write table, built once (C heap); null until then.
static uint8_t *default_read_table;
// The default write table: the terminal's first-byte table when that is a permutation of 0 to
// 255 as the tables are built, else DefaultXlateTable.
static const uint8_t *default_write_table = DefaultXlateTable;

static uint64_t os_word(int e) { return file_os_word(e); }

// ---- Errors ----

void file_io_errno_error(int e, int32_t detail, int32_t line) {
    err_raise(file_io_errno_error(e), detail, os_word(e), QNFILES_SOURCE, line);
}

// ---- Records ----

NativeTie *ntie_find(int32_t tie) {
    if (tie >= 0) return nullptr;
    for (int i = 1; i < NTIE_RECORDS; i++)
        if (NativeTieTable[i].tie == tie) return &NativeTieTable[i];
    return nullptr;
}

NativeTie *ntie_lookup(int32_t tie) {
    NativeTie *t = ntie_find(tie);
    if (!t) err_raise(EN_FILE_TIE, NFD_NOT_IN_USE, 0, QNFILES_SOURCE, 1);
    return t;
}

// Closes the descriptor, frees the name and own tables; the record becomes free.
static void ntie_release(NativeTie *t) {
    if (t->fd >= 0) fd_close(t->fd);
    free(t->name);
    if (t->xlate == XLATE_OWN) {
        free(t->read_table);
        free(t->write_table);
    }
    memset(t, 0, sizeof *t);
    t->fd = -1;
}

// The first of -1, -2, ... that no record carries.
static int32_t ntie_next_free_number() {
    for (int32_t n = -1;; n--)
        if (!ntie_find(n)) return n;
}

// ---- Arguments ----

// Item i of a simple numeric array as an integer; 0 when it is not one.
static int item_int64(Word *p, Word i, int64_t *v) {
    int t = ws_elem_type(p);
    if (t == ET_INT64) {
        *v = reinterpret_cast<int64_t *>(ws_array_data(p))[i];
        return 1;
    }
    if (t < ET_BOOL || t > ET_DOUBLE) return 0;
    double d = pk_item_as_double(p, i, 0.5);
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) || d != (double)(int64_t)d)
        return 0;
    *v = (int64_t)d;
    return 1;
}

int32_t ntie_number_arg(int min, int max, int zero_allowed, NtieArgs *args) {
    Word a = Rarg();
    Word *p = (uint64_t)a >= SMALL_CODE_LIMIT ? ws_ptr(a) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_TIE, 0, QNFILES_SOURCE, 2);
    if (ws_rank(p) > 1) err_raise(EN_RANK, NFD_RIGHT, 0, QNFILES_SOURCE, 3);
    Word n = ws_array_count(p);
    if (n < min || n > max) err_raise(EN_LENGTH, NFD_RIGHT, 0, QNFILES_SOURCE, 4);
    args->count = (int)n;
    for (int i = 0; i < (int)n && i < 4; i++) {
        args->items[i] = 0;
        args->ok[i] = (uint8_t)item_int64(p, i, &args->items[i]);
    }
    int64_t tie = args->items[0];
    if (!args->ok[0] || tie < INT32_MIN || tie > 0 || (tie == 0 && !zero_allowed))
        err_raise(EN_DOMAIN, NFD_TIE, 0, QNFILES_SOURCE, 5);
    return (int32_t)tie;
}

// A file name from Larg: its characters (NUL-terminated, untrimmed) into buffer
// (NTIE_NAME_MAX + 1 characters and a NUL); answers the length with trailing blanks removed,
// the untrimmed length in *full.
static int ntie_name_arg(char32_t *buffer, int *full) {
    Word a = Larg();
    if (!a) err_raise(EN_SYNTAX, NFD_MISSING_LEFT, 0, QNFILES_SOURCE, 6);
    Word *p = (uint64_t)a >= SMALL_CODE_LIMIT ? ws_ptr(a) : nullptr;
    int type = p && ws_kind(p) == BK_SIMPLE ? ws_elem_type(p) : -1;
    if (type != ET_CHARAV && type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32)
        err_raise(EN_DOMAIN, NFD_NOT_CHARS, 0, QNFILES_SOURCE, 7);
    if (ws_rank(p) > 1) err_raise(EN_RANK, NFD_LEFT, 0, QNFILES_SOURCE, 8);
    Word n = ws_array_count(p);
    if (n > NTIE_NAME_MAX) err_raise(EN_LIMIT, NFD_NAME_LONG, 0, QNFILES_SOURCE, 9);
    int64_t k = n ? pk_chars_to_str32(p, buffer, n) : 0;
    buffer[k] = 0;
    *full = (int)k;
    while (k > 0 && buffer[k - 1] == U' ') k--;
    return (int)k;
}

// The record (0 to 127, free ones skipped) whose stored name is exactly these n characters.
static NativeTie *ntie_find_by_name(const char32_t *name, int n) {
    for (NativeTie &t : NativeTieTable)
        if (t.tie && t.name && t.name_length == n && chars32_cmp(t.name, name, (size_t)n) == 0)
            return &t;
    return nullptr;
}

// A C-heap copy of n characters with a NUL: LIMIT ERROR "Out of memory" without memory.
static char32_t *ntie_store_name(const char32_t *name, int n) {
    char32_t *copy = static_cast<char32_t *>(malloc(((size_t)n + 1) * sizeof(char32_t)));
    if (!copy) err_raise(EN_LIMIT, NFD_OUT_OF_MEMORY, 0, QNFILES_SOURCE, 10);
    memcpy(copy, name, (size_t)n * sizeof(char32_t));
    copy[n] = 0;
    return copy;
}

// ---- Opening ----

// Opens the first n characters of name with the flags (O_CREAT with 0666 less umask); a name
// with a NUL in it names no file. Answers the descriptor or -1 with errno.
static int open_name(const char32_t *name, int n, int flags) {
    char32_t path[NTIE_NAME_MAX + 1];
    for (int i = 0; i < n; i++) {
        if (!name[i]) {
            errno = EINVAL;
            return -1;
        }
        path[i] = name[i];
    }
    path[n] = 0;
    return path_open_ucs4(path, flags, 0666);
}

// ntie_open_file: the descriptor of the named file, or the file error. The default mode of
// ⎕NTIE (NTIE_DEFAULT_MODE in flags) falls back to reading alone where writing is refused.
static int ntie_open_file(const char32_t *name, int n, int flags, int *share) {
    int open_flags = flags & ~NTIE_DEFAULT_MODE;
    int fd = open_name(name, n, open_flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS) && (flags & NTIE_DEFAULT_MODE)) {
        fd = open_name(name, n, O_RDONLY);
        if (fd >= 0) *share = 64;
    }
    if (fd < 0) {
        int e = errno;
        err_raise(file_errno_error(e), (flags & O_CREAT) ? NFD_CREATE : NFD_OPEN, os_word(e),
                  QNFILES_SOURCE, 11);
    }
    return fd;
}

int64_t ntie_file_size(NativeTie *t) {
    int64_t size = file_size_of(t->fd);
    if (size < 0) {
        int e = errno;
        err_raise(file_errno_error(e), NFD_STATUS, os_word(e), QNFILES_SOURCE, 12);
    }
    return size;
}

int64_t ntie_effective_size(NativeTie *t) {
    return t->share == 16 || t->share == 32 ? t->size : ntie_file_size(t);
}

// The tie number as the result: when wanted, or always when the system chose it.
static void ntie_result(int32_t tie, int chosen) {
    if (!chosen && !interp_flags[IFB_RESULT_WANTED]) return;
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(tie)));
}

// ntie_register: ties the name in Larg to the number in Rarg, opened with flags and share.
static void ntie_register(int32_t tie, int flags, int share) {
    char32_t name[NTIE_NAME_MAX + 1];
    int full;
    int n = ntie_name_arg(name, &full);
    NativeTie *existing = ntie_find_by_name(name, full);
    int chosen = tie == 0;
    NativeTie *carrier = tie ? ntie_find(tie) : nullptr;
    if (existing) {
        if (carrier && carrier != existing) err_raise(EN_FILE_TIE, NFD_ALREADY_TIED, 0, QNFILES_SOURCE, 13);
        if (chosen) tie = existing->tie;
    } else {
        if (carrier) err_raise(EN_FILE_TIE, NFD_IN_USE, 0, QNFILES_SOURCE, 14);
        if (chosen) tie = ntie_next_free_number();
    }
    // The record: the first free one, the tie being replaced counting as free.
    NativeTie *t = nullptr;
    for (int i = 1; i < NTIE_RECORDS && !t; i++)
        if (!NativeTieTable[i].tie || &NativeTieTable[i] == existing) t = &NativeTieTable[i];
    if (!t) err_raise(EN_FILE_TIE_QUOTA, NFD_TOO_MANY, 0, QNFILES_SOURCE, 15);
    int opened_share = share;
    int fd = ntie_open_file(name, n, flags, &opened_share);
    struct stat st;
    char32_t *stored = nullptr;
    if (fstat(fd, &st) != 0 || !(stored = static_cast<char32_t *>(
                                     malloc(((size_t)n + 1) * sizeof(char32_t))))) {
        int e = errno;
        fd_close(fd);
        if (!stored && e == ENOMEM) err_raise(EN_LIMIT, NFD_OUT_OF_MEMORY, 0, QNFILES_SOURCE, 16);
        err_raise(file_errno_error(e), NFD_STATUS, os_word(e), QNFILES_SOURCE, 17);
    }
    memcpy(stored, name, (size_t)n * sizeof(char32_t));
    stored[n] = 0;
    if (existing) ntie_release(existing);
    t->tie = tie;
    t->fd = fd;
    t->share = opened_share;
    t->access = flags & (NTIE_ACCESS_MASK | NTIE_DEFAULT_MODE);
    t->name = stored;
    t->name_length = n;
    ntie_xlate_init();
    t->read_table = default_read_table;
    t->write_table = const_cast<uint8_t *>(default_write_table);
    t->xlate = XLATE_DEFAULT;
    t->size = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? (int64_t)st.st_size : 0;
    t->position = 0;
    t->seekable = lseek(fd, 0, SEEK_SET) == 0;
    ntie_result(tie, chosen);
}

void quad_ntie() {
    NtieArgs a;
    int32_t tie = ntie_number_arg(1, 2, 1, &a);
    int flags = O_RDWR | NTIE_DEFAULT_MODE, share = 64;
    if (a.count == 2) {
        int64_t mode = a.items[1];
        int access = (int)(mode & 15), deny = (int)(mode >> 4 & 15);
        if (!a.ok[1] || mode < 0 || mode > 255 || access > 2 || deny > 4)
            err_raise(EN_DOMAIN, NFD_MODE, 0, QNFILES_SOURCE, 20);
        flags = access;
        share = deny * 16;
    }
    ntie_register(tie, flags, share);
}

void quad_ncreate() {
    char32_t name[NTIE_NAME_MAX + 1];
    int full;
    int n = ntie_name_arg(name, &full);
    NtieArgs a;
    int32_t tie = ntie_number_arg(1, 1, 1, &a);
    // The probe: an existing disk file is refused; a device or a pipe is written as it is.
    int exclusive = O_EXCL;
    int fd = open_name(name, n, O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        int kind = fd_kind(fd);
        fd_close(fd);
        if (kind == FD_DISK) err_raise(EN_FILE_NAME, NFD_CREATE, 0, QNFILES_SOURCE, 21);
        exclusive = 0;
    } else {
        int e = errno;
        if (e == EACCES) err_raise(EN_FILE_NAME, NFD_CREATE, os_word(e), QNFILES_SOURCE, 22);
        if (e == EMFILE) err_raise(EN_LIMIT, NFD_CREATE, os_word(e), QNFILES_SOURCE, 23);
        if (e != ENOENT) err_raise(EN_FILE_NAME, NFD_CREATE, os_word(e), QNFILES_SOURCE, 24);
    }
    (void)full;
    ntie_register(tie, O_CREAT | O_TRUNC | O_RDWR | exclusive, 64);
}

// ---- Untying and listing ----

void quad_nuntie() {
    Word a = Rarg();
    Word *p = (uint64_t)a >= SMALL_CODE_LIMIT ? ws_ptr(a) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_TIE, 0, QNFILES_SOURCE, 30);
    if (ws_rank(p) > 1) err_raise(EN_RANK, NFD_RIGHT, 0, QNFILES_SOURCE, 31);
    Word count = ws_array_count(p);
    int wanted = interp_flags[IFB_RESULT_WANTED];
    if (count == 0) {
        // Everything to disk: the component files' headers, every written descriptor and every
        // written view of a mapped array.
        cf_flush_all(0);
        fd_flush_all();
        map_flush_all();
        if (wanted) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_INT32, 1, 0)));
        return;
    }
    // The result is built in Rslt, so that an error after some ties were closed loses nothing.
    if (wanted) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_INT32, 1, count)));
    Word k = 0;
    for (Word i = 0; i < count; i++) {
        int64_t v;
        p = ws_ptr(Rarg());
        if (!item_int64(p, i, &v) || v > 0 || v < INT32_MIN) {
            if (wanted) vector_truncate(ws_ptr(Rslt()), k);
            err_raise(EN_DOMAIN, NFD_TIE, 0, QNFILES_SOURCE, 32);
        }
        NativeTie *t = ntie_find((int32_t)v);
        if (!t) continue;
        ntie_release(t);
        if (wanted) reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())))[k] = (int32_t)v;
        k++;
    }
    if (wanted) vector_truncate(ws_ptr(Rslt()), k);
}

void quad_nnames() {
    Word rows = 0, columns = 0;
    for (const NativeTie &t : NativeTieTable)
        if (t.tie) {
            rows++;
            if (t.name_length > columns) columns = t.name_length;
        }
    Word *m = pk_alloc_matrix(ET_CHAR32, rows, columns);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(m));
    for (const NativeTie &t : NativeTieTable) {
        if (!t.tie) continue;
        for (Word j = 0; j < columns; j++) *d++ = j < t.name_length ? t.name[j] : U' ';
    }
    pk_squeeze(m);
    pi_reg_set(REG_RSLT, ws_word(m));
}

void quad_nnums() {
    Word n = 0;
    for (const NativeTie &t : NativeTieTable) n += t.tie != 0;
    Word *v = ws_alloc_array(ET_INT32, 1, n);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (const NativeTie &t : NativeTieTable)
        if (t.tie) *d++ = t.tie;
    pi_reg_set(REG_RSLT, ws_word(v));
}

// ---- Erasing, renaming, sizes ----

void quad_nerase() {
    char32_t name[NTIE_NAME_MAX + 1];
    int full;
    int n = ntie_name_arg(name, &full);
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(1, 1, 0, &a));
    if (n != t->name_length || chars32_cmp(name, t->name, (size_t)n) != 0)
        err_raise(EN_FILE_NAME, NFD_NAME_MISMATCH, 0, QNFILES_SOURCE, 40);
    if (t->fd >= 0) fd_close(t->fd);
    t->fd = -1;
    if (path_remove_ucs4(t->name) != 0) {
        int e = errno;
        err_raise(file_errno_error(e), NFD_DELETE, os_word(e), QNFILES_SOURCE, 41);
    }
    int32_t tie = t->tie;
    ntie_release(t);
    ntie_result(tie, 0);
}

void quad_nrename() {
    char32_t name[NTIE_NAME_MAX + 1];
    int full;
    int n = ntie_name_arg(name, &full);
    if (ntie_find_by_name(name, full)) err_raise(EN_DOMAIN, NFD_ALREADY_TIED, 0, QNFILES_SOURCE, 42);
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(1, 1, 0, &a));
    char32_t *stored = ntie_store_name(name, n);
    for (int i = 0; i < n; i++)
        if (!name[i]) {
            free(stored);
            err_raise(EN_FILE_NAME, NFD_OPEN, os_word(EINVAL), QNFILES_SOURCE, 43);
        }
    // The open file is renamed under its descriptor; an existing file is never replaced.
    if (path_rename_noreplace_ucs4(t->name, stored) != 0) {
        int e = errno;
        free(stored);
        err_raise(file_errno_error(e), NFD_OPEN, os_word(e), QNFILES_SOURCE, 44);
    }
    free(t->name);
    t->name = stored;
    t->name_length = n;
    ntie_result(t->tie, 0);
}

void quad_nsize() {
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(1, 1, 0, &a));
    pi_reg_set(REG_RSLT, ws_word(pk_float_scalar((double)ntie_effective_size(t))));
}

void quad_nresize() {
    Word l = Larg();
    Word *p = (uint64_t)l >= SMALL_CODE_LIMIT ? ws_ptr(l) : nullptr;
    int64_t size = 0;
    if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_LENGTH, 0, QNFILES_SOURCE, 50);
    if (ws_array_count(p) && !item_int64(p, 0, &size)) err_raise(EN_DOMAIN, NFD_LENGTH, 0, QNFILES_SOURCE, 51);
    if (size < 0) err_raise(EN_DOMAIN, NFD_LENGTH, 0, QNFILES_SOURCE, 52);
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(1, 1, 0, &a));
    if (file_set_size(t->fd, size) != 0) file_io_errno_error(errno, NFD_TRUNCATE, 53);
    t->size = size;
    ntie_result(t->tie, 0);
}

// ---- Record operations ----

void ntie_seek(NativeTie *t, int64_t offset) {
    if (t->position == offset) return;
    if (lseek(t->fd, offset, SEEK_SET) != offset) file_io_errno_error(errno, NFD_SEEK, 60);
    t->position = offset;
}

int64_t ntie_write(NativeTie *t, const void *bytes, int64_t n) {
    // The system may take fewer bytes than asked; what it refuses at the start is the error.
    const uint8_t *src = static_cast<const uint8_t *>(bytes);
    int64_t done = 0;
    int e = 0;
    while (done < n) {
        int64_t k = file_write_all(t->fd, src + done, n - done);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k < 0 && done == 0) file_io_errno_error(errno, NFD_WRITE, 61);
        if (k <= 0) {
            e = k < 0 ? errno : ENOSPC;
            break;
        }
        done += k;
    }
    if (done < n) {
        // What reached the file stays: size and position follow its length.
        struct stat st;
        if (fstat(t->fd, &st) == 0 && lseek(t->fd, st.st_size, SEEK_SET) == st.st_size)
            t->size = t->position = st.st_size;
        err_raise(EN_FILE_SYSTEM_NO_SPACE, NFD_WRITE, os_word(e), QNFILES_SOURCE, 62);
    }
    t->position += n;
    if (t->position > t->size) t->size = t->position;
    return t->size;
}

// ---- Translation and the life cycle ----

void ntie_xlate_init() {
    if (!default_read_table) {
        uint8_t *r = static_cast<uint8_t *>(malloc(256));
        if (!r) return;
        const uint8_t *terminal = tt_first_byte_permutation();
        default_write_table = terminal ? terminal : DefaultXlateTable;
        for (int p = 255; p >= 0; p--) r[default_write_table[p]] = (uint8_t)p;
        default_read_table = r;
        NativeTie &z = NativeTieTable[0];
        if (z.xlate == XLATE_OWN) {
            free(z.read_table);
            free(z.write_table);
        }
        z.read_table = r;
        z.write_table = const_cast<uint8_t *>(default_write_table);
        z.xlate = XLATE_DEFAULT;
    }
}

void ntie_lifecycle(int event) {
    if (event == EVT_LOADED) ntie_xlate_init();
    if (event == EVT_ENDING && default_read_table) {
        // Ties still on the default tables lose them with the exit.
        for (NativeTie &t : NativeTieTable)
            if (t.read_table == default_read_table) t.read_table = nullptr;
        free(default_read_table);
        default_read_table = nullptr;
    }
}
