// Component-file ties: the tie table, the name pool, creating and tying files, untying, and
// the system functions ⎕FCREATE, ⎕FTIE, ⎕FSTIE and ⎕FUNTIE.
//
// A tie in progress is pending: its slot is claimed but has no tie number yet. Any error until
// the tie completes reaches the file hook, which closes the descriptor, removes the name,
// frees the slot and deletes a file this tie was creating.
//
// Creation writes the header with the kind byte 21 (nascent), then the tail free block, then
// the header again with the real kind: a create cut short at any write leaves no file, a file
// too short to be a component file, a nascent one, or a complete empty file. An empty or
// nascent file that no process holds a lock on is what a killed create left: ⎕FCREATE
// replaces it.
//
// Not yet here: the external-variable and check-and-repair ties (their functions bring them),
// header conversion (a tie that needs it fails with FILE DAMAGED),
// the transaction checks of Frozen ties.
#include "files/component/cftie.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "apchan.h"
#include "core/aplmain.h"
#include "files/component/cfaccess.h"
#include "files/component/cfconvert.h"
#include "files/component/cfjournal.h"
#include "files/component/cfprops.h"
#include "files/component/cfstore.h"
#include "files/component/cfxvtree.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/external/hostcmd.h"
#include "names/external/hostfile.h"
#include "operators/variant.h"
#include "startup.h"
#include "sysfns/sysvar.h"

static constexpr char CFTIE_SOURCE[] = "cftie";

TieSlot TieTable[TIE_SLOTS];
TieSlot *cf_current;
int32_t cf_call_passnumber;
CfTime (*cf_test_clock)();
CfTestHook cf_test_hook;
CfOpener cf_opener = fd_open_w;

static char32_t NamePool[NAME_POOL_CHARS];
static int name_used;
static int ever_tied;

// The tie in progress and the file it is creating (UTF-8), for the failure clean-up.
static TieSlot *tie_pending;
static TieSlot *tie_last;  // the slot of the latest tie made
static char creating_path[4 * QF_NAME_BUFFER + 1];

// ---- Name pool ----

void cf_name_add(TieSlot *slot, const char32_t *name, size_t n) {
    if ((size_t)(NAME_POOL_CHARS - name_used) < n + 1)
        cf_error(EN_FILE_NAME_QUOTA, CFD_NAME_OVERFLOW, 0, CFTIE_SOURCE, 1);
    memcpy(NamePool + name_used, name, n * sizeof(char32_t));
    NamePool[name_used + n] = 0;
    slot->name_at = name_used;
    name_used += (int)n + 1;
}

void cf_name_remove(TieSlot *slot) {
    int at = slot->name_at;
    if (at < 0) return;
    int len = 0;
    while (NamePool[at + len]) len++;
    len++;
    memmove(NamePool + at, NamePool + at + len, (size_t)(name_used - at - len) * sizeof(char32_t));
    name_used -= len;
    slot->name_at = -1;
    for (TieSlot &s : TieTable)
        if (s.name_at > at) s.name_at -= len;
}

const char32_t *cf_name_of(const TieSlot *slot) {
    return slot->name_at < 0 ? nullptr : NamePool + slot->name_at;
}

int cf_name_pool_used() { return name_used; }

// ---- Slots ----

static void slot_clear(TieSlot *s) {
    memset(s, 0, sizeof *s);
    s->fd = -1;
    s->name_at = -1;
    s->permissions = -1;
    s->acm_user = -1;
}

static void slot_free(TieSlot *s) {
    cf_store_discard(s);
    if (s->fd >= 0) fd_close(s->fd);
    cf_name_remove(s);
    slot_clear(s);
    if (cf_current == s) cf_current = nullptr;
}

TieSlot *tie_lookup(int32_t tie) {
    if (tie <= 0) return nullptr;
    for (TieSlot &s : TieTable)
        if (s.tie == tie) return &s;
    return nullptr;
}

// The error trap's file step: undo a pending tie, release the update lock.
static void cf_trap_cleanup(uint32_t) {
    if (TieSlot *s = tie_pending) {
        tie_pending = nullptr;
        cf_current = s;
        cf_discard_tie();
        slot_free(s);
        if (creating_path[0]) unlink(creating_path);
        creating_path[0] = 0;
    }
    // An operation cut short leaves the file as it was: its changes in memory go.
    if (TieSlot *s = cf_current) {
        if (s->tie) cf_discard_tie();
        cf_unlock_update();
    }
    cf_current = nullptr;
}

static void slots_init() {
    if (ever_tied) return;
    for (TieSlot &s : TieTable) slot_clear(&s);
    ever_tied = 1;
    err_file_hook = cf_trap_cleanup;
}

// ---- Arguments ----

int tie_item_integer(Word *p, Word i, int64_t *v) {
    int t = ws_elem_type(p);
    if (ws_kind(p) != BK_SIMPLE) return 0;
    if (t == ET_INT64) {
        *v = reinterpret_cast<int64_t *>(ws_array_data(p))[i];
        return 1;
    }
    if (t < ET_BOOL || t > ET_DOUBLE) return 0;
    double d = pk_item_as_double(p, i, 0.5);
    if (d != (double)(int64_t)d || d < -9.2e18 || d > 9.2e18) return 0;
    *v = (int64_t)d;
    return 1;
}

int32_t tie_arg_parse(int n, int allow_zero, int32_t detail, int32_t *passnumber) {
    Word a = Rarg();
    Word *p = (uint64_t)a >= SMALL_CODE_LIMIT ? ws_ptr(a) : nullptr;
    if (!p) err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFTIE_SOURCE, 2);
    if (ws_rank(p) > 1) err_raise(EN_RANK, detail, 0, CFTIE_SOURCE, 3);
    Word count = ws_array_count(p);
    if (count != n && count != n + 1) err_raise(EN_LENGTH, detail, 0, CFTIE_SOURCE, 4);
    int64_t tie;
    if (!tie_item_integer(p, 0, &tie)) err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFTIE_SOURCE, 5);
    int32_t last_detail = detail == CFD_TIE_AND_SPAN ? CFD_INVALID_SPAN : CFD_INVALID_PASSNUMBER;
    *passnumber = 0;
    if (count == n + 1) {
        int64_t v;
        if (!tie_item_integer(p, n, &v) || v < INT32_MIN || v > INT32_MAX)
            err_raise(EN_DOMAIN, last_detail, 0, CFTIE_SOURCE, 6);
        *passnumber = (int32_t)v;
    }
    if (tie < 0 || tie > INT32_MAX || (tie == 0 && !allow_zero))
        err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFTIE_SOURCE, 7);
    return (int32_t)tie;
}

TieSlot *tie_find(int n) {
    int32_t pass;
    int32_t tie = tie_arg_parse(n, 0, CFD_TIE_AND_PASSNUMBER, &pass);
    TieSlot *s = tie_lookup(tie);
    if (!s) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFTIE_SOURCE, 8);
    cf_call_passnumber = pass;
    cf_current = s;
    return s;
}

// The lowest tie number from 1 that no slot holds.
static int32_t lowest_free_tie() {
    static uint8_t used[TIE_SLOTS + 2];
    memset(used, 0, sizeof used);
    for (const TieSlot &s : TieTable)
        if (s.tie > 0 && s.tie <= TIE_SLOTS) used[s.tie] = 1;
    int32_t t = 1;
    while (used[t]) t++;
    return t;
}

// ---- Options ----

// A scalar option value that is an integer; DOMAIN ERROR with detail otherwise.
static int32_t option_int(Word v, int32_t detail) {
    Word *p = (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr;
    int64_t n;
    if (!p || ws_rank(p) != 0 || !tie_item_integer(p, 0, &n) || n < INT32_MIN || n > INT32_MAX)
        err_raise(EN_DOMAIN, detail, 0, CFTIE_SOURCE, 9);
    return (int32_t)n;
}

void create_option(int code, Word *value, void *context, int) {
    CreateOptions *o = static_cast<CreateOptions *>(context);
    switch (code) {
    case 0:  // the principal value: the journaling level, with checksums unless 0
    case 1: {
        int32_t j = option_int(*value, CFD_JOURNAL_LEVEL);
        if (j < 0 || j > 3) err_raise(EN_DOMAIN, CFD_JOURNAL_LEVEL, 0, CFTIE_SOURCE, 10);
        o->j = j;
        if (code == 0 && j) o->c = 1;
        break;
    }
    case 2: case 3: case 5: case 6: {
        static const int32_t Details[] = {0, 0, CFD_CHECKSUM_LEVEL, CFD_COMPRESSION_LEVEL, 0,
                                          CFD_PROPERTY_VALUE, CFD_TRANSACTION_LEVEL};
        int32_t v = option_int(*value, Details[code]);
        if (v < 0 || v > 1) err_raise(EN_DOMAIN, Details[code], 0, CFTIE_SOURCE, 11);
        (code == 2 ? o->c : code == 3 ? o->z : code == 5 ? o->u : o->b) = v;
        break;
    }
    case 4:
        if (option_int(*value, CFD_INVALID_SPAN) != 64)
            err_raise(EN_DOMAIN, CFD_INVALID_SPAN, 0, CFTIE_SOURCE, 12);
        break;
    }
}

struct TieOptions {
    int frozen, concurrent, read_only;
};

static void tie_option(int code, Word *value, void *context, int) {
    TieOptions *o = static_cast<TieOptions *>(context);
    int32_t v = option_int(*value, VARIANT_DETAIL_BAD_VALUE);
    if (v < 0 || v > 1) err_raise(EN_DOMAIN, VARIANT_DETAIL_BAD_VALUE, 0, CFTIE_SOURCE, 13);
    if (code == 1) o->frozen = v;
    if (code == 2) o->concurrent = v;
    if (code == 3) o->read_only = v;
}

// ---- Opening ----

// ext_try_each's opener: the name with the extension where the rule adds one, if it exists.
struct FoundName {
    char32_t name[QF_NAME_BUFFER];
    int error;
};
static int existing_name(const char16_t *ext, const char32_t *name, void *user) {
    FoundName *f = static_cast<FoundName *>(user);
    size_t n = 0;
    while (name[n]) n++;
    const char16_t *e = ext_to_append(name, n, ext);
    size_t k = 0;
    while (e[k]) k++;
    if (n + k > QF_NAME_MAX) return f->error = ENAMETOOLONG;
    for (size_t i = 0; i < n; i++) f->name[i] = name[i];
    for (size_t i = 0; i < k; i++) f->name[n + i] = e[i];
    f->name[n + k] = 0;
    struct stat st;
    if (path_stat_ucs4(f->name, &st) != 0) return f->error = errno;
    return 0;
}

static uint64_t cftie_os_word() { return file_os_word(errno); }

// Whether the file lies on a network file system.
static int on_network(int fd, const char32_t *name) {
    if (name[0] == U'/' && name[1] == U'/') return 1;
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return 0;
    switch ((uint32_t)fs.f_type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
        return 1;
    }
    return 0;
}

static int lock_byte(const TieSlot *s, int which) { return s->layout.lock_offset + which; }

// Opens the named file for the current (pending) tie, takes its tie locks and reads its first
// bytes (tie step 7). A name that stops naming the locked file (a file renamed over it) is
// opened again.
static void tie_register(TieSlot *s, int share, const char *path) {
    for (int attempt = 0;; attempt++) {
        int fd;
        if (share == 2) {
            fd = cf_opener(path, O_RDONLY, 0);
            if (fd < 0) cf_error(file_errno_error(errno), CFD_OPEN, cftie_os_word(), CFTIE_SOURCE, 20);
            s->read_only = 1;
        } else {
            fd = cf_opener(path, O_RDWR, 0);
            if (fd < 0 && errno == EISDIR) cf_error(EN_FILE_NAME, CFD_OPEN, cftie_os_word(), CFTIE_SOURCE, 21);
            if (fd < 0) {
                fd = cf_opener(path, O_RDONLY, 0);
                if (fd < 0) cf_error(file_errno_error(errno), CFD_OPEN, cftie_os_word(), CFTIE_SOURCE, 22);
                s->read_only = 1;
            }
        }
        s->fd = fd;
        if (share == 0 && s->read_only)
            cf_error(EN_FILE_ACCESS, CFD_WRITE_FOR_EXCLUSIVE, 0, CFTIE_SOURCE, 23);
        if (s->frozen) s->read_only = 1;
        if (cf_test_hook) cf_test_hook(CF_HOOK_TIE_OPENED);
        struct stat st;
        if (fstat(fd, &st) != 0) cf_error(EN_FILE_ACCESS, CFD_STATUS, cftie_os_word(), CFTIE_SOURCE, 24);
        // The header's first bytes give the kind, and with it where the lock bytes are.
        uint8_t first[24];
        if (st.st_size < (off_t)sizeof first) cf_error(EN_FILE_NAME, CFD_TOO_SHORT, 0, CFTIE_SOURCE, 25);
        if (pread(fd, first, sizeof first, 0) != (ssize_t)sizeof first)
            cf_error(EN_FILE_NAME, CFD_HEADER, cftie_os_word(), CFTIE_SOURCE, 26);
        if (first[HO_MAGIC] != CF_MAGIC) cf_error(EN_FILE_NAME, CFD_BAD_MAGIC, 0, CFTIE_SOURCE, 27);
        if (first[HO_KIND] == CF_KIND_NASCENT) cf_error(EN_FILE_NAME, CFD_NASCENT, 0, CFTIE_SOURCE, 28);
        s->expected = cf_layout_for_kind(first[HO_KIND], first[HO_EXT_FLAGS], &s->layout);
        if (s->expected < 0) cf_error(EN_FILE_NAME, CFD_BAD_MAGIC, 0, CFTIE_SOURCE, 29);
        if (st.st_size < cf_min_file_length(first[HO_KIND], first[HO_EXT_FLAGS]))
            cf_error(EN_FILE_NAME, CFD_TOO_SHORT, 0, CFTIE_SOURCE, 30);
        if (share != 2) {
            if (cf_lock_try(fd, lock_byte(s, LOCK_TIE), share == 0 ? 2 : 1) ||
                (share == 1 && cf_lock_try(fd, lock_byte(s, LOCK_SHARE), 1)))
                cf_error(EN_FILE_TIED, CFD_ALREADY_TIED, 0, CFTIE_SOURCE, 31);
            // Renamed over while we locked: the lock is on a file nobody names any more.
            struct stat named;
            if (stat(path, &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
                if (attempt < 16) {
                    fd_close(fd);
                    s->fd = -1;
                    s->read_only = 0;
                    continue;
                }
                cf_error(EN_FILE_TIED, CFD_STATUS, 0, CFTIE_SOURCE, 32);
            }
        }
        // Another process's exclusive lock on the tie byte (what a read of the first bytes
        // would run into on a system of mandatory locks).
        struct flock probe = {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = lock_byte(s, LOCK_TIE);
        probe.l_len = 1;
        if (fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            cf_error(EN_FILE_TIED, CFD_STATUS, 0, CFTIE_SOURCE, 33);
        return;
    }
}

// ---- Creating and tying ----

// The header image of a new file.
static void template_header(TieSlot *s, int kind, uint64_t limit, int z, int u) {
    CompFileHeader *h = &s->hdr;
    memset(h, 0, sizeof *h);
    h->bytes[HO_MAGIC] = CF_MAGIC;
    h->bytes[HO_KIND] = (uint8_t)kind;
    h->bytes[HO_VERSION] = CF_VERSION;
    h->bytes[HO_ARCH] = u ? CF_ARCH_FLAGS : (CF_ARCH_FLAGS & ~0x04);
    hdr_set_u32(h, HO_INDEX_BASE, 1);
    hdr_set_u32(h, HO_FIRST, 1);
    hdr_set_u32(h, HO_NEXT, 1);
    hdr_set_u32(h, HO_LOCK_BYTES, 0xFFFFFFFF);
    int32_t user = apl_network_id();
    hdr_set_u32(h, HO_OWNER, cf_owner_word(user));
    hdr_set_u64(h, HO_SIZE_LIMIT, limit ? limit : ~(uint64_t)0);
    hdr_set_u64(h, HO_HEADER_LEN, (uint64_t)s->expected);
    if (z) hdr_set_u32(h, HO_PROP_FLAGS, 1);
    CfKindProps p;
    if (cf_kind_decode(kind, &p) == 0 && p.b) hdr_set_u64(h, HO_TXN_TYPE, 1);
    s->owner = user;
    s->is_owner = 1;
    // The file's history begins: creator and creation time.
    hist_record(1);
}

// The free space of a new file: one tail block from the header to the end of the address
// space, root of both trees.
static void tail_block_init(TieSlot *s) {
    uint64_t at = (uint64_t)s->expected;
    hdr_set_u64(&s->hdr, HO_FREE_BY_ADDRESS, at);
    hdr_set_u64(&s->hdr, HO_FREE_BY_SIZE, at);
    hdr_set_u64(&s->hdr, HO_TAIL_BLOCK, at);
    // The record in the file's word width: a 32-bit file's space ends at 2^32 - 1.
    if (s->layout.width == 64) {
        uint64_t record[6] = {~(uint64_t)0 - at, 0, 2, 0, 2, 0};
        cf_write_at(at, record, sizeof record);
    } else {
        uint32_t record[6] = {0xFFFFFFFFu - (uint32_t)at, 0, 2, 0, 2, 0};
        cf_write_at(at, record, sizeof record);
    }
}

void cf_sync_folder(const char *path) {
    char dir[sizeof creating_path];
    snprintf(dir, sizeof dir, "%s", path);
    char *slash = strrchr(dir, '/');
    if (slash == dir) slash[1] = 0;
    else if (slash) *slash = 0;
    else snprintf(dir, sizeof dir, ".");
    int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
}

// fsync of the file and of its folder, so that a new name survives a crash.
static void sync_new_file(int fd, const char *path) {
    fsync(fd);
    cf_sync_folder(path);
}

// An old file's extended header, shorter than its kind's: a tie that may write grows it before
// the file is used (a shared tie under the writer's lock, after any record another process
// left meanwhile); a tie that may not write cannot use the file.
static void header_grow(TieSlot *s) {
    if (hdr_u64(&s->hdr, HO_HEADER_LEN) >= (uint64_t)s->expected) return;
    if (s->read_only || s->opt_read_only) cf_error(EN_FILE_ACCESS, CFD_NEEDS_CONVERSION, 0, CFTIE_SOURCE, 50);
    if (s->share == 1 && s->lock_mode != 2) {
        cf_unlock_update();
        cf_lock_wait(2);
        cf_header_read();
        jnl_check_tie(2);
        if (hdr_u64(&s->hdr, HO_HEADER_LEN) >= (uint64_t)s->expected) return;
    }
    cf_mark_updating(1);
    hdr_set_extended(s->layout.extended, 1);
}

struct TieRequest {
    int kind;        // 0 to tie an existing file
    int nascent;     // a new file stays marked as being created
    int share;       // 0 exclusive, 1 shared, 2 concurrent
    uint64_t limit;  // size limit of a new file, 0 none
    int z, u;        // properties of a new file
    TieOptions options;
    int next_free;   // the lowest free tie number, with no right argument to read
    int external;    // an external variable's tie: number -1, its own extension and kinds
    int checking;    // ⎕FCHK's tie: the external variables' kinds 2 and 6 are taken too
};

// The common core of ⎕FCREATE, ⎕FTIE and ⎕FSTIE; name is the validated left argument. Answers
// the tie number; *chosen is set when the system chose it.
// A file that a create killed part way left behind (empty, or a header still of the nascent
// kind) and that no process has locked, so its creator is gone: removed, and true, so that it
// can be created again. Anything else is a file that exists.
static bool remove_half_made(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    uint8_t first[2] = {};
    bool half = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                (st.st_size == 0 || (pread(fd, first, 2, 0) == 2 && first[HO_MAGIC] == CF_MAGIC &&
                                     first[HO_KIND] == CF_KIND_NASCENT));
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    half = half && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
    fd_close(fd);
    return half && unlink(path) == 0;
}

// Every component from first to next has a block of its own, so a header naming more of them
// than the file has room for is damaged (⎕FCHK still ties it, to report and repair).
static void components_fit_file(const TieSlot *s) {
    struct stat st;
    uint64_t size = fstat(s->fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    uint64_t span = (uint64_t)hdr_u32(&s->hdr, HO_NEXT) - hdr_u32(&s->hdr, HO_FIRST);
    if (span > size / (uint64_t)s->layout.min_block) cf_error(EN_FILE_DAMAGED, CFD_HEADER, 0, CFTIE_SOURCE, 74);
}

static int32_t tie_open(TieRequest *rq, Word name_arg, int *chosen) {
    slots_init();
    int32_t pass = 0;
    int creating = rq->kind != 0;
    int32_t tie = rq->next_free || rq->external ? 0 : tie_arg_parse(1, 1, creating ? CFD_TIE_AND_SPAN : CFD_TIE_AND_PASSNUMBER, &pass);
    if (creating && ws_array_count(ws_ptr(Rarg())) == 2 && pass != 64)
        err_raise(EN_DOMAIN, CFD_INVALID_SPAN, 0, CFTIE_SOURCE, 40);
    *chosen = tie == 0 && !rq->external;
    if (rq->external) tie = -1;
    else if (tie == 0) tie = lowest_free_tie();
    if (tie_lookup(tie)) err_raise(EN_FILE_TIE, CFD_TIE_IN_USE, 0, CFTIE_SOURCE, 41);
    char32_t name[QF_NAME_BUFFER];
    int base_length;
    if (rq->external) {
        base_length = qf_name_check(name_arg, XV_EXTENSION, name);
    } else if (creating) {
        base_length = qf_name_check(name_arg, cf_ext_default(0), name);
    } else {
        base_length = qf_name_check(name_arg, u"", name);
        FoundName found = {};
        found.error = ENOENT;
        if (ext_try_each(&CfExtList, existing_name, name, &found) != 0)
            err_raise(EN_FILE_NAME, CFD_OPEN, file_os_word(found.error), CFTIE_SOURCE, 42);
        memcpy(name, found.name, sizeof name);
    }
    char path[sizeof creating_path];
    if (int e = path_to_utf8(path, sizeof path, name))
        err_raise(file_errno_error(e), creating ? CFD_CREATE : CFD_OPEN, file_os_word(e), CFTIE_SOURCE, 43);
    TieSlot *s = nullptr;
    for (TieSlot &t : TieTable)
        if (t.tie == 0 && t.fd < 0 && t.name_at < 0) {
            s = &t;
            break;
        }
    if (!s) err_raise(EN_FILE_TIE_QUOTA, CFD_TOO_MANY_TIES, 0, CFTIE_SOURCE, 44);
    slot_clear(s);
    tie_pending = s;
    cf_current = s;
    creating_path[0] = 0;
    s->share = (uint8_t)rq->share;
    s->passnumber = creating ? 0 : pass;
    s->name_length = base_length;
    s->frozen = (uint8_t)rq->options.frozen;
    s->opt_read_only = (uint8_t)rq->options.read_only;
    size_t n = 0;
    while (name[n]) n++;
    cf_name_add(s, name, n);
    if (creating) {
        s->expected = cf_layout_for_kind(rq->kind, 0, &s->layout);
        CfKindProps p = {};
        cf_kind_decode(rq->kind, &p);
        s->journal = (uint8_t)p.j;
        s->transactions = (uint8_t)p.b;
        s->creating = 1;
        struct stat st;
        if (stat(path, &st) == 0 && !remove_half_made(path))
            err_raise(EN_FILE_NAME, CFD_FILE_EXISTS, 0, CFTIE_SOURCE, 45);
        int fd = cf_opener(path, O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0) {
            uint32_t en = errno == EEXIST ? EN_FILE_NAME : file_errno_error(errno);
            err_raise(en, errno == EEXIST ? CFD_FILE_EXISTS : CFD_CREATE, cftie_os_word(), CFTIE_SOURCE, 46);
        }
        s->fd = fd;
        snprintf(creating_path, sizeof creating_path, "%s", path);
        if (cf_lock_try(fd, lock_byte(s, LOCK_TIE), 2))
            err_raise(EN_FILE_SYSTEM, CFD_LOCK, 0, CFTIE_SOURCE, 47);
        template_header(s, rq->kind, rq->limit, rq->z, rq->u);
        cf_header_write();  // kind 21, with the lock bytes
        tail_block_init(s);
        if (s->journal >= 2) sync_new_file(fd, path);
        if (!rq->nascent) {
            s->creating = 0;
            cf_header_write();  // the real kind: the file is complete
            if (s->journal >= 2) fsync(fd);
        }
    } else {
        tie_register(s, rq->share, path);
        s->remote = (uint8_t)on_network(s->fd, name);
        s->stale = 1;
        if (s->share == 1) cf_lock_wait(1);
        cf_header_read();
        CfKindProps p = {};
        int kind = s->hdr.bytes[HO_KIND], xv_kind = kind == 2 || kind == 6;
        if (rq->external ? !xv_kind : cf_kind_decode(kind, &p) != 0 && !(rq->checking && xv_kind))
            cf_error(EN_FILE_NAME, CFD_BAD_MAGIC, 0, CFTIE_SOURCE, 48);
        s->journal = (uint8_t)p.j;
        s->transactions = (uint8_t)p.b;
        if ((p.c || p.j >= 2) && hdr_u32(&s->hdr, HO_JOURNAL_MARK)) s->marker_seen = 1;
        if (p.b && hdr_u64(&s->hdr, HO_TXN_TYPE) > 1)
            cf_error(EN_FILE_ACCESS, CFD_TRANSACTION_TYPE, 0, CFTIE_SOURCE, 49);
        jnl_check_tie(2);
        if (!rq->checking && !xv_kind) components_fit_file(s);
        header_grow(s);
        cf_call_passnumber = pass;
        if (!xv_kind) cf_access_check(rq->share == 1 ? CFP_ANY : CFP_TIE);
        if (s->share == 1) cf_unlock_update();
    }
    s->tie = tie;
    tie_last = s;
    tie_pending = nullptr;
    creating_path[0] = 0;
    cf_current = nullptr;
    return tie;
}

// The tie number as the result: when wanted, or always when the system chose it.
static void tie_result(int32_t tie, int chosen) {
    if (!chosen && !interp_flags[IFB_RESULT_WANTED]) return;
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(tie));
}

void quad_fcreate() {
    CfKindProps d = {};
    cf_kind_decode(cf_kind_encode(0, 1, fcreate_props_c, fcreate_props_j), &d);
    CreateOptions o = {d.j, d.c, 0, 1, 0};
    variant_for_each_option(reg_ctx.frame_list, FcreateOptionTable, 1, create_option, &o);
    fprops_validate(o.c, o.j, 1, o.u, o.b, 1, o.z);
    TieRequest rq = {};
    rq.kind = cf_kind_encode(o.b, 1, o.c, o.j);
    rq.z = o.z;
    rq.u = o.u;
    // The left argument: a name, or the name and a size limit.
    Word left = Larg();
    Word *lp = (uint64_t)left >= SMALL_CODE_LIMIT ? ws_ptr(left) : nullptr;
    Word name = left;
    if (lp && ws_kind(lp) == BK_NESTED) {
        if (ws_rank(lp) != 1) err_raise(EN_RANK, CFD_NAME_AND_LIMIT, 0, CFTIE_SOURCE, 63);
        if (ws_array_count(lp) != 2) err_raise(EN_LENGTH, CFD_NAME_AND_LIMIT, 0, CFTIE_SOURCE, 64);
        name = ws_array_data(lp)[0];
        Word l = ws_array_data(lp)[1];
        int64_t limit;
        Word *q = (uint64_t)l >= SMALL_CODE_LIMIT ? ws_ptr(l) : nullptr;
        if (!q || ws_array_count(q) != 1 || !tie_item_integer(q, 0, &limit) || limit < 0)
            err_raise(EN_DOMAIN, CFD_INVALID_FILE_SIZE, 0, CFTIE_SOURCE, 65);
        if (limit >= 1 && limit <= 303) err_raise(EN_FILE_FULL, CFD_INVALID_FILE_SIZE, 0, CFTIE_SOURCE, 66);
        rq.limit = (uint64_t)limit;
    }
    int chosen;
    int32_t tie = tie_open(&rq, name, &chosen);
    tie_result(tie, chosen);
}

int32_t cf_create_nascent(Word name, const CreateOptions *o) {
    TieRequest rq = {};
    rq.kind = cf_kind_encode(o->b, 1, o->c, o->j);
    rq.nascent = 1;
    rq.z = o->z;
    rq.u = o->u;
    rq.next_free = 1;
    int chosen;
    return tie_open(&rq, name, &chosen);
}

static void tie_existing(int share) {
    TieRequest rq = {};
    variant_for_each_option(reg_ctx.frame_list, TieOptionTable, 0, tie_option, &rq.options);
    if (rq.options.concurrent) {
        if (share != 0 || !rq.options.frozen)
            err_raise(EN_DOMAIN, VARIANT_DETAIL, 0, VARIANT_SOURCE, 70,
                      u": 'Concurrent' option is only valid with 'Frozen', exclusively tied, files");
        share = 2;
    }
    rq.share = share;
    int chosen;
    int32_t tie = tie_open(&rq, Larg(), &chosen);
    tie_result(tie, chosen);
}

int32_t cf_tie_named(Word name, int concurrent) {
    TieRequest rq = {};
    rq.next_free = 1;
    // A concurrent check reads without locks and never recovers a journal, as a Frozen tie
    // does, but is not one: it reads the working state of an open transaction too, and needs
    // no transaction ID.
    rq.share = concurrent ? 2 : 0;
    rq.checking = 1;
    int chosen;
    return tie_open(&rq, name, &chosen);
}

TieSlot *cf_tie_external(Word name) {
    char32_t full[QF_NAME_BUFFER];
    qf_name_check(name, XV_EXTENSION, full);
    char path[sizeof creating_path];
    if (int e = path_to_utf8(path, sizeof path, full))
        err_raise(file_errno_error(e), CFD_OPEN, file_os_word(e), CFTIE_SOURCE, 71);
    TieRequest rq = {};
    rq.external = 1;
    rq.kind = 2;
    // An existing file: its kind says how it is shared (6 shared, else exclusive).
    struct stat st;
    if (stat(path, &st) == 0) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) err_raise(file_errno_error(errno), CFD_OPEN, cftie_os_word(), CFTIE_SOURCE, 72);
        uint8_t first[2] = {};
        ssize_t r = pread(fd, first, sizeof first, 0);
        fd_close(fd);
        if (r != (ssize_t)sizeof first) err_raise(EN_FILE_TIED, CFD_OPEN, 0, CFTIE_SOURCE, 73);
        rq.kind = 0;
        rq.share = first[HO_KIND] == 6;
    }
    int chosen;
    tie_open(&rq, name, &chosen);
    return tie_last;
}

void quad_ftie() { tie_existing(0); }
void quad_fstie() { tie_existing(1); }

// ---- Untying ----

void cf_untie() {
    TieSlot *s = cf_current;
    if (!s) return;
    if (!s->read_only) cf_flush_tie(1);
    cf_hold_forget(s);
    slot_free(s);
    cf_current = nullptr;
}

void cf_flush_all(int untie) {
    for (TieSlot &s : TieTable) {
        if (s.tie == 0) continue;
        cf_current = &s;
        if (untie) {
            cf_untie();
        } else if (s.share == 0 && !s.journal && s.dirty && !s.read_only) {
            cf_flush_tie(0);
        }
        cf_current = nullptr;
    }
}

void cf_untie_all() {
    if (!ever_tied) return;
    cf_hold_release_all();
    cf_flush_all(1);
}

// Whether any component file is tied.
static int any_tied() {
    if (!ever_tied) return 0;
    for (const TieSlot &s : TieTable)
        if (s.tie) return 1;
    return 0;
}

void cf_lifecycle_event(int event) {
    switch (event) {
    case EVT_STARTUP:
        cf_cache_drop();
        xv_layer_install();
        break;
    case EVT_ENDING:
    case EVT_DISCARD:
        xv_sources_forget();
        // Files are untied at exit, and at )CLEAR and )LOAD (external variables' ties with them).
        cf_untie_all();
        break;
    case EVT_READY:
        // Back at the session: exclusive ties' state goes to the file. The descriptors written
        // keep their marks: they are the request for the next flush of all written files.
        if (any_tied()) cf_flush_all(0);
        break;
    case EVT_WAITING:
        // An idle point (an external command may read the files): the same when anything was
        // written since the last flush.
        if (fd_written_any && any_tied()) cf_flush_all(0);
        break;
    }
}

void quad_funtie() {
    Word a = Rarg();
    Word *p = (uint64_t)a >= SMALL_CODE_LIMIT ? ws_ptr(a) : nullptr;
    if (!p) err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFTIE_SOURCE, 80);
    if (ws_rank(p) > 1) err_raise(EN_RANK, CFD_INVALID_TIE, 0, CFTIE_SOURCE, 81);
    Word count = ws_array_count(p);
    if (count == 0) {
        // Everything to disk: exclusive ties' headers, then every written descriptor.
        cf_flush_all(0);
        fd_flush_all();
        if (interp_flags[IFB_RESULT_WANTED]) {
            slot_release(&Rslt());
            Rslt() = ws_word(ws_alloc_array(ET_INT32, 1, 0));
        }
        return;
    }
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_INT32, 1, count)));
    p = ws_ptr(Rarg());
    int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(r.value)));
    Word k = 0;
    for (Word i = 0; i < count; i++) {
        int64_t t;
        if (!tie_item_integer(p, i, &t)) err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFTIE_SOURCE, 82);
        if (t <= 0 || t > INT32_MAX) continue;
        TieSlot *s = tie_lookup((int32_t)t);
        if (!s) continue;
        cf_current = s;
        cf_untie();
        out[k++] = (int32_t)t;
    }
    if (interp_flags[IFB_RESULT_WANTED]) {
        vector_truncate(ws_ptr(r.value), k);
        slot_release(&Rslt());
        Rslt() = r.value;
        r.value = 0;
    }
    slot_release(&r.value);
    roots_unlink(&r);
}

// ---- Time ----

CfTime cf_time_now() {
    if (cf_test_clock) return cf_test_clock();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // 100-nanosecond units, rounded as the product rounds them.
    uint64_t units = (uint64_t)ts.tv_sec * 10000000u + (uint64_t)ts.tv_nsec / 100 + 5;
    CfTime t = {units / 10000000u, (units % 10000000u) / 10};
    if (t.seconds > 0xFFFFFFFFu) err_raise(EN_LIMIT, 0, 0, CFTIE_SOURCE, 90);
    return t;
}
