// ⎕FERASE, ⎕FRENAME and ⎕FRESIZE: the functions that act on a component file as a whole.
//
// Erasing and renaming need an exclusive tie and run outside the operation frame: no other
// process can have the file. Their retries exist for sharing violations of other systems; here
// only EBUSY, ETXTBSY and EINTR are worth another try (after 0.1 s, at most 25 attempts), any
// other failure is reported at once.
//
// Renaming never replaces a file: renameat2 with RENAME_NOREPLACE (or link and unlink where the
// file system refuses the flag), so a file made under the new name between the check and the
// rename is not lost. The descriptor stays open across the rename: the tie keeps its locks and
// the same file.
#include "files/component/cfresize.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/aplmain.h"
#include "files/component/cfaccess.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/hostfile.h"
#include "sysfns/delay.h"

static constexpr char CFRESIZE_SOURCE[] = "cfresize";

static const int ATTEMPTS = 25;
static const double RETRY_SECONDS = 0.1;

// ---- Guards ----

void cf_transaction_guard() { txn_guard(); }

// Erasing and renaming need the file to themselves.
static void exclusive_check(const TieSlot *s) {
    if (s->share == 1) cf_error(EN_FILE_ACCESS, CFD_EXCLUSIVE, 0, CFRESIZE_SOURCE, 1);
    if (s->share == 2) cf_error(EN_FILE_ACCESS, CFD_READ_ONLY, 0, CFRESIZE_SOURCE, 2);
}

// Whether a failed deletion or rename may succeed when tried again.
static int worth_retry(int e) { return e == EBUSY || e == ETXTBSY || e == EINTR; }

static void cfresize_shy_result(int32_t tie) {
    if (!interp_flags[IFB_RESULT_WANTED]) return;
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(tie));
}

// ---- ⎕FERASE ----

void quad_ferase() {
    TieSlot *s = tie_find(1);
    int32_t tie = s->tie;
    exclusive_check(s);
    cf_access_check(CFP_ERASE);
    cf_transaction_guard();
    // The name as it was tied, without an extension added by default.
    char32_t name[QF_NAME_BUFFER];
    int n = qf_name_check(Larg(), u"", name);
    const char32_t *tied = cf_name_of(s);
    if (n != s->name_length || memcmp(name, tied, (size_t)n * sizeof(char32_t)) != 0)
        cf_error(EN_FILE_NAME, CFD_NAME_MISMATCH, 0, CFRESIZE_SOURCE, 10);
    char32_t full[QF_NAME_BUFFER];
    size_t k = 0;
    for (; tied[k] && k < QF_NAME_MAX; k++) full[k] = tied[k];
    full[k] = 0;
    cf_untie();
    for (int attempt = 1;; attempt++) {
        if (path_remove_ucs4(full) == 0) break;
        int e = errno;
        if (!worth_retry(e) || attempt >= ATTEMPTS)
            err_raise(EN_FILE_ACCESS, CFD_DELETE, file_os_word(e), CFRESIZE_SOURCE, 11);
        delay_pump(RETRY_SECONDS, &intr_weak);
    }
    cfresize_shy_result(tie);
}

// ---- ⎕FRENAME ----

void quad_frename() {
    TieSlot *s = tie_find(1);
    int32_t tie = s->tie;
    char32_t name[QF_NAME_BUFFER];
    int base = qf_name_check(Larg(), cf_ext_default(0), name);
    exclusive_check(s);
    cf_access_check(CFP_RENAME);
    const char32_t *tied = cf_name_of(s);
    char32_t old[QF_NAME_BUFFER];
    size_t old_n = 0;
    for (; tied[old_n] && old_n < QF_NAME_MAX; old_n++) old[old_n] = tied[old_n];
    old[old_n] = 0;
    size_t n = 0;
    while (name[n]) n++;
    struct stat st;
    if (path_stat_ucs4(name, &st) == 0) cf_error(EN_FILE_NAME, CFD_FILE_EXISTS, 0, CFRESIZE_SOURCE, 20);
    // The pool must take the new name once the old one has gone: checked before the file moves.
    if (cf_name_pool_used() - (int)old_n + (int)n > NAME_POOL_CHARS)
        cf_error(EN_FILE_NAME_QUOTA, CFD_NAME_OVERFLOW, 0, CFRESIZE_SOURCE, 21);
    // Everything the tie holds in memory goes to the file under its old name.
    if (!s->read_only) cf_flush_tie(0);
    for (int attempt = 1;; attempt++) {
        if (path_rename_noreplace_ucs4(old, name) == 0) break;
        int e = errno;
        if (e == EEXIST) cf_error(EN_FILE_NAME, CFD_FILE_EXISTS, 0, CFRESIZE_SOURCE, 22);
        if (!worth_retry(e) || attempt >= ATTEMPTS)
            cf_error(EN_FILE_ACCESS, CFD_RENAME, file_os_word(e), CFRESIZE_SOURCE, 23);
        delay_pump(RETRY_SECONDS, &intr_weak);
    }
    cf_name_remove(s);
    cf_name_add(s, name, n);
    s->name_length = base;
    cf_header_read();
    cf_current = nullptr;
    cfresize_shy_result(tie);
}

// ---- ⎕FRESIZE ----

// The size limit of the left argument (0: none), checked before anything moves.
static uint64_t limit_arg() {
    Word a = Larg();
    Word *p = (uint64_t)a >= SMALL_CODE_LIMIT ? ws_ptr(a) : nullptr;
    if (!p) err_raise(EN_DOMAIN, CFD_INVALID_FILE_SIZE, 0, CFRESIZE_SOURCE, 30);
    if (ws_rank(p) > 1) err_raise(EN_RANK, CFD_INVALID_FILE_SIZE, 0, CFRESIZE_SOURCE, 31);
    if (ws_array_count(p) != 1) err_raise(EN_LENGTH, CFD_INVALID_FILE_SIZE, 0, CFRESIZE_SOURCE, 32);
    int64_t v;
    if (!tie_item_integer(p, 0, &v) || v < 0) err_raise(EN_DOMAIN, CFD_INVALID_FILE_SIZE, 0, CFRESIZE_SOURCE, 33);
    return (uint64_t)v;
}

void quad_fresize() {
    int dyadic = Larg() != 0;
    TieSlot *s = tie_find(1);
    int32_t tie = s->tie;
    cf_transaction_guard();
    if (s->opt_read_only || s->read_only == 1) cf_error(EN_FILE_ACCESS, CFD_READ_ONLY, 0, CFRESIZE_SOURCE, 34);
    // A 32-bit file has no size limit: its left argument is ignored.
    int limit_given = dyadic && s->layout.width == 64;
    uint64_t limit = limit_given ? limit_arg() : 0;
    cf_current = s;
    cf_op_begin(2);
    cf_access_check(CFP_RESIZE);
    if (s->journal) cf_compact_journaled();
    else cf_compact();
    if (limit_given) {
        uint64_t floor = hdr_u64(&s->hdr, HO_TAIL_BLOCK) + (uint64_t)s->layout.min_block;
        if (limit && limit < floor) cf_error(EN_FILE_FULL, CFD_FILE_TOO_BIG, 0, CFRESIZE_SOURCE, 35);
        hdr_set_u64(&s->hdr, HO_SIZE_LIMIT, limit ? limit : ~(uint64_t)0);
    }
    cf_op_end(!s->journal || limit_given);
    cfresize_shy_result(tie);
}
