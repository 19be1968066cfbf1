// Access matrices and their check, ⎕FSTAC ⎕FRDAC ⎕FRDCI ⎕FSIZE ⎕FHOLD ⎕FHIST, and the file
// history kept in extended headers.
//
// The check caches the permission mask a tie was granted with the matrix stamp and the user it
// was computed for: while neither changes, a check is one compare. A new matrix is written
// whole and the header pointed at it before the old block is freed, so a process killed at
// any moment leaves the old matrix or the new one (at worst a block lost until ⎕FCHK).
#include "files/component/cfaccess.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "core/aplmain.h"
#include "files/component/cftxn.h"
#include "files/component/cfxvtree.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "names/external/hostcmd.h"
#include "threads/thread_table.h"

static constexpr char CFACCESS_SOURCE[] = "cfaccess";

uint32_t cf_replacement_user;
static int hold_count;

static Word *cfaccess_array_of(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr; }

static void cfaccess_result_set(Word v) {
    slot_release(&Rslt());
    Rslt() = v;
}

// A new squeezed numeric vector of n doubles as the result.
static void result_numbers(const double *v, int n) {
    Word *r = ws_alloc_array(ET_DOUBLE, 1, n);
    memcpy(ws_array_data(r), v, (size_t)n * sizeof(double));
    pk_squeeze(r);
    cfaccess_result_set(ws_word(r));
}

// ---- User numbers ----

int64_t cf_user() {
    return cf_replacement_user ? (int64_t)cf_replacement_user : (int64_t)apl_network_id();
}

int64_t cf_thread_user() {
    Word *t = thread_running();
    return t ? t[TR_USER] : 0;
}

// ---- The access check ----

// The permission mask the matrix at address grants user e (owner: e owns the file) for the
// current call's passnumber.
static int32_t matrix_evaluate(TieSlot *s, uint64_t address, int64_t e, bool owner) {
    LocalRoot m;
    roots_link(&m, 0);
    cf_component_read(address, &m.value, nullptr, 0);
    cf_current = s;
    Word *p = cfaccess_array_of(m.value);
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) != 2 || p[4] != 3)
        cf_error(EN_FILE_ACCESS, CFD_ACM_VALUE, 0, CFACCESS_SOURCE, 1);
    Word rows = p[3];
    bool named = false;
    int32_t granted = 0;
    bool found = false;
    for (Word r = 0; r < rows && !found; r++) {
        int64_t user, bits, pass;
        if (!tie_item_integer(p, r * 3, &user) || !tie_item_integer(p, r * 3 + 1, &bits) ||
            !tie_item_integer(p, r * 3 + 2, &pass))
            cf_error(EN_FILE_ACCESS, CFD_ACM_VALUE, 0, CFACCESS_SOURCE, 2);
        if (user == e) named = true;
        if (pass == cf_call_passnumber && (user == e || (user == 0 && !owner))) {
            granted = (int32_t)bits;
            found = true;
        }
    }
    // No row for this call: the owner with passnumber 0 keeps everything unless a row names it.
    if (!found) granted = !owner || cf_call_passnumber != 0 || named ? 0 : -1;
    slot_release(&m.value);
    roots_unlink(&m);
    return granted;
}

void cf_access_check(int32_t bits) {
    TieSlot *s = cf_current;
    int64_t process = cf_user();
    if (process == 0 || s->tie < 0) return;
    int64_t thread = cf_thread_user();
    int64_t u = thread ? thread : process;
    if (u != process && u != s->owner) cf_error(EN_FILE_ACCESS, CFD_OVERRIDE, 0, CFACCESS_SOURCE, 3);
    if (cf_call_passnumber != s->passnumber)
        cf_error(EN_FILE_ACCESS, CFD_INCORRECT_PASSNUMBER, 0, CFACCESS_SOURCE, 4);
    int64_t e = s->layout.extended ? u : process;
    bool owner = e == s->owner;
    uint64_t address = hdr_u64(&s->hdr, HO_ACM_BLOCK);
    if (!address) {
        if (owner && cf_call_passnumber == 0) return;
        cf_error(EN_FILE_ACCESS, CFD_PROHIBITED, 0, CFACCESS_SOURCE, 5);
    }
    uint32_t stamp = hdr_u32(&s->hdr, HO_ACM_STAMP);
    if (s->acm_stamp != stamp || s->acm_user != e) {
        s->permissions = matrix_evaluate(s, address, e, owner);
        s->acm_stamp = stamp;
        s->acm_user = e;
    }
    if (!(bits & s->permissions)) cf_error(EN_FILE_ACCESS, CFD_PROHIBITED, 0, CFACCESS_SOURCE, 6);
}

// ---- ⎕FSTAC and ⎕FRDAC ----

void quad_fstac() {
    TieSlot *s = tie_find(1);
    cf_prefix_prepare();
    Word *p = cfaccess_array_of(Larg());
    if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, CFD_ACM_SPEC, 0, CFACCESS_SOURCE, 10);
    int rank = ws_rank(p);
    if (rank != 1 && rank != 2) err_raise(EN_RANK, CFD_ACM_SPEC, 0, CFACCESS_SOURCE, 11);
    Word rows = rank == 1 ? 1 : p[3], columns = rank == 1 ? p[3] : p[4];
    if (columns != 3) err_raise(EN_LENGTH, CFD_ACM_SPEC, 0, CFACCESS_SOURCE, 12);
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_INT32, rows, 3)));
    p = cfaccess_array_of(Larg());
    int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(m.value)));
    for (Word i = 0; i < rows * 3; i++) {
        int64_t v;
        if (!tie_item_integer(p, i, &v) || v < INT32_MIN || v > INT32_MAX)
            err_raise(EN_DOMAIN, CFD_ACM_SPEC, 0, CFACCESS_SOURCE, 13);
        out[i] = (int32_t)v;
    }
    cf_current = s;
    if (s->opt_read_only || s->read_only == 1) cf_error(EN_FILE_ACCESS, CFD_READ_ONLY, 0, CFACCESS_SOURCE, 14);
    cf_op_begin(2);
    cf_access_check(CFP_STAC);
    uint64_t old = hdr_u64(&s->hdr, HO_ACM_BLOCK);
    uint64_t address = cf_component_write_new(&m.value, nullptr, 0xFFFFFFFFu);
    hdr_set_u32(&s->hdr, HO_ACM_STAMP, hdr_u32(&s->hdr, HO_ACM_STAMP) + 1);
    hdr_set_u64(&s->hdr, HO_ACM_BLOCK, address);
    s->dirty = 1;
    // The header names the new matrix before the old block becomes free space.
    cf_flush_tie(0);
    if (old && !txn_committed_matrix(old)) xv_free_leaf(old);
    slot_release(&m.value);
    roots_unlink(&m);
    if (interp_flags[IFB_RESULT_WANTED]) cfaccess_result_set(ws_word(pk_int_scalar(s->tie)));
    cf_op_end(1);
}

void quad_frdac() {
    TieSlot *s = tie_find(1);
    cf_op_begin(1);
    cf_access_check(CFP_RDAC);
    uint64_t address = hdr_u64(&s->hdr, HO_ACM_BLOCK);
    if (!address) {
        cf_op_end(0);
        cfaccess_result_set(ws_word(pk_alloc_matrix(ET_INT32, 0, 3)));
        return;
    }
    LocalRoot value;
    roots_link(&value, 0);
    cf_component_read(address, &value.value, nullptr, 1);
    cfaccess_result_set(value.value);
    roots_unlink(&value);
}

// ---- ⎕FRDCI and ⎕FSIZE ----

double cf_sixtieths(uint64_t seconds, uint64_t microseconds) {
    return (double)(uint64_t)((double)(microseconds + seconds * 1000000u) * 0.00006);
}

void quad_frdci() {
    int64_t number;
    TieSlot *s = tie_and_number(CFD_TIE_AND_COMPONENT, &number, CFD_COMPONENT_NUMBER);
    cf_op_begin(1);
    cf_access_check(CFP_RDCI);
    uint64_t address = cf_index_leaf(cf_component_number(number));
    CfComponentHeader h;
    cf_component_read(address, nullptr, &h, 0);
    double v[3] = {(double)(h.length + (uint64_t)s->layout.comp_header), (double)h.user,
                   cf_sixtieths(h.seconds, h.microseconds)};
    cf_op_end(0);
    result_numbers(v, 3);
}

void quad_fsize() {
    TieSlot *s = tie_find(1);
    cf_op_begin(1);
    cf_access_check(CFP_ANY);
    struct stat st;
    if (fstat(s->fd, &st) != 0) cf_error(EN_FILE_ACCESS, CFD_STATUS, file_os_word(errno), CFACCESS_SOURCE, 20);
    uint64_t limit = hdr_u64(&s->hdr, HO_SIZE_LIMIT);
    double v[4] = {(double)hdr_u32(&s->hdr, HO_FIRST), (double)hdr_u32(&s->hdr, HO_NEXT),
                   (double)st.st_size,
                   s->layout.width != 64 ? 4294967295.0 : limit ? (double)limit : 18446744073709551616.0};
    cf_op_end(0);
    result_numbers(v, 4);
}

// ---- ⎕FHOLD ----

int cf_hold_count() { return hold_count; }

void cf_hold_release_all() {
    if (!hold_count) return;
    for (TieSlot &t : TieTable) {
        if (!t.hold) continue;
        if (t.fd >= 0) fd_lock(t.fd, FD_LOCK_OFD_ONLY, t.layout.lock_offset + LOCK_HOLD, 1);
        t.hold = 0;
    }
    hold_count = 0;
}

void cf_hold_forget(TieSlot *s) {
    if (!s->hold) return;
    s->hold = 0;
    if (hold_count) hold_count--;
}

// The argument of ⎕FHOLD: its tie numbers (item i) and passnumbers (item count + i of a
// two-row matrix).
// A simple array of numbers.
static bool numeric(const Word *p) {
    int type = ws_elem_type(p);
    return ws_kind(p) == BK_SIMPLE && type != ET_CHARAV && (type < ET_CHAR8 || type > ET_CHAR32);
}

struct HoldList {
    Word count;
    int passnumbers;
};

static HoldList hold_list() {
    Word *p = cfaccess_array_of(Rarg());
    if (!p) err_raise(EN_DOMAIN, CFD_HOLD_ARG, 0, CFACCESS_SOURCE, 30);
    int rank = ws_rank(p);
    if (rank > 2) err_raise(EN_RANK, CFD_HOLD_ARG, 0, CFACCESS_SOURCE, 31);
    if (rank < 2) {
        bool name = ws_kind(p) == BK_SIMPLE && !numeric(p) && ws_array_count(p);
        return {name ? 1 : ws_array_count(p), 0};
    }
    if (!numeric(p)) err_raise(EN_RANK, CFD_HOLD_ARG, 0, CFACCESS_SOURCE, 32);
    if (p[3] != 1 && p[3] != 2) err_raise(EN_LENGTH, CFD_HOLD_ARG, 0, CFACCESS_SOURCE, 33);
    return {p[4], p[3] == 2};
}

// The tie of the external variable that the characters of p name; FILE TIE ERROR for a name
// that is not one.
static TieSlot *external_tie(Word *p) {
    Word *e = sym_resolve_path(ws_array_data(p), ws_array_count(p), ws_elem_type(p), nullptr);
    TieSlot *s = e ? xv_tie_of(e[SYM_VALUE]) : nullptr;
    if (!s) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFACCESS_SOURCE, 35);
    return s;
}

// The slot of item i, made current with its passnumber as the call's. A character vector (the
// argument, or an item of it) names an external variable, whose tie is meant.
static TieSlot *cfaccess_hold_item(const HoldList &l, Word i) {
    Word *p = cfaccess_array_of(Rarg());
    int64_t t = 0;
    TieSlot *s = nullptr;
    if (ws_kind(p) == BK_NESTED) {
        Word *item = cfaccess_array_of(ws_array_data(p)[i]);
        if (!item || ws_kind(item) != BK_SIMPLE) err_raise(EN_DOMAIN, CFD_HOLD_ARG, 0, CFACCESS_SOURCE, 34);
        if (!numeric(item) && ws_rank(item) <= 1) s = external_tie(item);
        else if (ws_rank(item) != 0) err_raise(EN_DOMAIN, CFD_HOLD_ARG, 0, CFACCESS_SOURCE, 36);
        else if (!tie_item_integer(item, 0, &t)) err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFACCESS_SOURCE, 37);
    } else if (!numeric(p)) {
        s = external_tie(p);
    } else if (!tie_item_integer(p, i, &t)) {
        err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFACCESS_SOURCE, 39);
    }
    if (!s) s = t > 0 && t <= INT32_MAX ? tie_lookup((int32_t)t) : nullptr;
    if (!s) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFACCESS_SOURCE, 40);
    int64_t pass = 0;
    if (l.passnumbers && (!tie_item_integer(p, l.count + i, &pass) || pass < INT32_MIN || pass > INT32_MAX))
        err_raise(EN_DOMAIN, CFD_INVALID_PASSNUMBER, 0, CFACCESS_SOURCE, 41);
    cf_call_passnumber = (int32_t)pass;
    cf_current = s;
    return s;
}

// Whether another tie of this process holds the file of s already: the locks of two ties of one
// file would wait on each other for ever, so the second tie holds the file through the first.
static bool held_through_other_tie(const TieSlot *s) {
    struct stat a, b;
    if (s->fd < 0 || fstat(s->fd, &a)) return false;
    for (const TieSlot &t : TieTable)
        if (&t != s && t.hold && t.fd >= 0 && !fstat(t.fd, &b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            return true;
    return false;
}

// One attempt at every hold of the list: all are taken, or none is kept.
static bool hold_attempt(const HoldList &l) {
    for (Word i = 0; i < l.count; i++) {
        TieSlot *s = cfaccess_hold_item(l, i);
        cf_current = nullptr;
        if (s->share != 1 || s->hold) continue;
        int shared = s->read_only != 0;
        int mode = i == 0 ? (shared ? 1 : 2) : (shared ? 3 : 4);
        if (!held_through_other_tie(s) && cf_lock_try(s->fd, s->layout.lock_offset + LOCK_HOLD, mode)) {
            cf_hold_release_all();
            return false;
        }
        s->hold = 1;
        hold_count++;
    }
    return true;
}

void quad_fhold() {
    cf_call_passnumber = 0;
    HoldList l = hold_list();
    // Every item is checked, and the access matrices consulted, before anything is released.
    for (Word i = 0; i < l.count; i++) {
        TieSlot *s = cfaccess_hold_item(l, i);
        if (cf_user() != 0) {
            cf_op_begin(1);
            cf_access_check(CFP_HOLD);
            cf_current = s;
            cf_op_end(0);
        }
        cf_current = nullptr;
    }
    if (interp_flags[IFB_RESULT_WANTED]) {
        Word *p = cfaccess_array_of(Rarg());
        if (ws_rank(p) < 2) {
            ws_add_ref(ws_word(p));
            cfaccess_result_set(ws_word(p));
        } else {
            LocalRoot r;
            roots_link(&r, ws_word(ws_alloc_array(ET_INT32, 1, l.count)));
            p = cfaccess_array_of(Rarg());
            int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(r.value)));
            for (Word i = 0; i < l.count; i++) {
                int64_t t;
                tie_item_integer(p, i, &t);
                out[i] = (int32_t)t;
            }
            cfaccess_result_set(r.value);
            roots_unlink(&r);
        }
    }
    cf_hold_release_all();
    if (l.count == 0) return;
    // Another process holds one of the files: wait without spinning, 1 ms doubling to 20 ms.
    // A console session has no window messages to dispatch meanwhile.
    long wait_us = 1000;
    while (!hold_attempt(l)) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFACCESS_SOURCE, 42);
        struct timespec t = {0, wait_us * 1000};
        nanosleep(&t, nullptr);
        wait_us = wait_us * 2 > 20000 ? 20000 : wait_us * 2;
    }
    cf_call_passnumber = 0;
}

// ---- History ----

void hist_record(int which) {
    TieSlot *s = cf_current;
    if (!s->layout.extended) return;
    uint64_t user = (uint64_t)cf_user();
    CfTime t = cf_time_now();
    uint64_t fraction = s->layout.width == 64 ? t.microseconds : t.microseconds / 1000;
    if (which & 1) {
        hdr_set_u64(&s->hdr, HO_CREATOR, user);
        hdr_set_u64(&s->hdr, HO_CREATED_S, t.seconds);
        hdr_set_u64(&s->hdr, HO_CREATED_US, fraction);
        s->owner = (int32_t)user;
    }
    hdr_set_u64(&s->hdr, HO_LAST_WRITER, user);
    hdr_set_u64(&s->hdr, HO_LAST_WRITE_S, t.seconds);
    hdr_set_u64(&s->hdr, HO_LAST_WRITE_US, fraction);
    s->dirty = 1;
}

void hist_record_write(const CfWriteInfo *info) {
    TieSlot *s = cf_current;
    if (!s->layout.extended) return;
    const uint8_t *h = info->header;
    uint32_t seconds;
    uint64_t fraction;
    if (s->layout.width == 64) {
        uint32_t us;
        memcpy(&seconds, h + 16, 4);
        memcpy(&us, h + 20, 4);
        fraction = us;
    } else {
        uint16_t ms;
        memcpy(&seconds, h + 4, 4);
        memcpy(&ms, h + 8, 2);
        fraction = ms;
    }
    hdr_set_u64(&s->hdr, HO_LAST_WRITER, (uint64_t)cf_user());
    hdr_set_u64(&s->hdr, HO_LAST_WRITE_S, seconds);
    hdr_set_u64(&s->hdr, HO_LAST_WRITE_US, fraction);
    s->dirty = 1;
}

void quad_fhist() {
    TieSlot *s = tie_find(1);
    cf_op_begin(1);
    cf_access_check(CFP_HIST);
    double v[10] = {};
    if (s->layout.extended) {
        const CompFileHeader *h = &s->hdr;
        uint64_t scale = s->layout.width == 64 ? 1 : 1000;
        uint64_t created_s = hdr_u64(h, HO_CREATED_S), created_us = hdr_u64(h, HO_CREATED_US) * scale;
        bool created = created_s || created_us;
        uint64_t owner_field = hdr_u32(h, HO_OWNER) >> 4;
        auto user = [&](uint64_t u) { return u == 0x0FFFFFFF && owner_field == 0x0FFFFFFF ? 0.0 : (double)u; };
        v[0] = created ? user((uint64_t)(uint32_t)s->owner) : 0;
        v[1] = cf_sixtieths(created_s, created_us);
        uint64_t address = hdr_u64(h, HO_ACM_BLOCK);
        if (address) {
            CfComponentHeader b;
            cf_component_read(address, nullptr, &b, 0);
            v[4] = user(b.user);
            v[5] = cf_sixtieths(b.seconds, b.microseconds);
        } else {
            v[4] = v[0];
            v[5] = v[1];
        }
        v[8] = user(hdr_u64(h, HO_LAST_WRITER));
        v[9] = cf_sixtieths(hdr_u64(h, HO_LAST_WRITE_S), hdr_u64(h, HO_LAST_WRITE_US) * scale);
    }
    cf_op_end(0);
    Word *r = pk_alloc_matrix(ET_DOUBLE, 5, 2);
    memcpy(ws_array_data(r), v, sizeof v);
    pk_squeeze(r);
    cfaccess_result_set(ws_word(r));
}
