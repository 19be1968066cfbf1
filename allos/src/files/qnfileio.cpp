// Native reads, writes, translation and locks: ⎕NREAD ⎕NAPPEND ⎕NREPLACE ⎕NXLATE ⎕NLOCK.
//
// Items sit in the file exactly as in memory (little-endian integers, IEEE doubles, Boolean
// items eight to a byte from the high bit), with no header. A conversion code chooses the type
// (Part of ⎕DR's code table; 82 is classic characters through the tie's translate tables).
// Writes convert values only where every item converts exactly; reads of floating types
// refuse items that later arithmetic could not use (infinities, NaNs, non-canonical decimals).
//
// Locks are open-file-description locks of the tie's descriptor; a lock held elsewhere is
// tried again once a second until the timeout's seconds are used up, while other APL threads
// run. A lock or unlock of no
// bytes does nothing (the system would read a length of 0 as "to the end of the file").
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "files/filenames.h"
#include "files/qnfiles.h"
#include "files/textfile.h"
#include "memory/fileio.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/hostcmd.h"
#include "sysfns/delay.h"
#include "sysfns/quaddr.h"
#include "threads/sync.h"
#include "threads/thread_table.h"

static const char *const QNFILEIO_SOURCE = NFILE_SOURCE;
const int CODE_CLASSIC = 82;

// A conversion code item: 82 (classic, answered as ET_CHARAV) or a type of dr_code_to_type.
static int code_type(const NtieArgs &a, int i) {
    if (!a.ok[i] || a.items[i] < 0 || a.items[i] > UINT32_MAX)
        err_raise(EN_DOMAIN, NFD_CODE, 0, QNFILEIO_SOURCE, 1);
    return a.items[i] == CODE_CLASSIC ? ET_CHARAV : dr_code_to_type(a.items[i]);
}

// The write table of a record (the default one when it has none of its own).
static const uint8_t *write_table_of(const NativeTie *t) {
    return t->write_table ? t->write_table : DefaultXlateTable;
}

// ---- Reading ----

void quad_nread() {
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(3, 4, 0, &a));
    int type = code_type(a, 1);
    if (!a.ok[2] || a.items[2] < -1) err_raise(EN_DOMAIN, NFD_COUNT, 0, QNFILEIO_SOURCE, 2);
    int64_t count = a.items[2];
    int64_t offset = -1;
    if (a.count == 4) {
        if (!a.ok[3] || a.items[3] < -1) err_raise(EN_DOMAIN, NFD_OFFSET, 0, QNFILEIO_SOURCE, 3);
        offset = a.items[3];
    }
    if (offset == -1) offset = t->position;
    if (t->seekable || offset != 0) ntie_seek(t, offset);
    int64_t item = type == ET_BOOL || type == ET_CHARAV ? 1 : ElementTypeInfoTable[type].size;
    if (count == -1) {
        int64_t size = ntie_effective_size(t);
        count = (size - (offset < size ? offset : size)) / item;
    }
    if (count > INT64_MAX / item) err_raise(EN_DOMAIN, NFD_TOO_LARGE, 0, QNFILEIO_SOURCE, 4);
    int64_t bytes = count * item;
    int64_t items = count;
    if (type == ET_BOOL) {
        if (count > INT64_MAX / 8) err_raise(EN_DOMAIN, NFD_TOO_LARGE, 0, QNFILEIO_SOURCE, 5);
        items = count * 8;
    }
    Word *v = ws_alloc_array(type, 1, items);
    pi_reg_set(REG_RSLT, ws_word(v));
    uint8_t *data = reinterpret_cast<uint8_t *>(ws_array_data(v));
    // One read of the whole count, in pieces until one comes back short (a pipe's read may).
    int64_t done = 0;
    for (;;) {
        // A pipe or a FIFO is waited on interruptibly; its read then gives what it holds.
        if (bytes && !t->seekable && (errno = text_stream_wait(t->fd)) != 0) {
            done = -1;
            break;
        }
        done = bytes ? file_read_all(t->fd, data, bytes) : 0;
        if (done >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (done < 0) {
        int e = errno;
        // The descriptor goes back to where the record says it is.
        if (t->seekable) lseek(t->fd, t->position, SEEK_SET);
        file_io_errno_error(e, NFD_READ, 6);
    }
    if (t->seekable) t->position += done;
    if (done < bytes) vector_truncate(ws_ptr(Rslt()), type == ET_BOOL ? done * 8 : done / item);
    if (type == ET_CHARAV) {
        v = ws_ptr(Rslt());
        if (t->xlate != XLATE_NONE) {
            const uint8_t *r = t->read_table;
            uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(v));
            Word n = ws_array_count(v);
            if (r)
                for (Word i = 0; i < n; i++) d[i] = r[d[i]];
        }
        dr_classic_to_chars(&Rslt());
    }
    if (type == ET_DOUBLE || type == ET_DEC128 || type == ET_COMPLEX) dr_check_items(ws_ptr(Rslt()));
}

// ---- Writing ----

// The bytes of Larg for writing as type (-1: the data's own type after demotion); Larg may be
// replaced by a converted copy. Answers the byte count and the data through *data.
static int64_t ntie_write_data(NativeTie *t, int type, const uint8_t **data) {
    Word *p = pi_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_LEFT, 0, QNFILEIO_SOURCE, 10);
    int own = ws_elem_type(p);
    if (type < 0) {
        pk_squeeze(p);
        own = type = ws_elem_type(p);
        if (type == ET_CHAR16 || type == ET_CHAR32) err_raise(EN_DOMAIN, NFD_CONVERT, 0, QNFILEIO_SOURCE, 11);
    }
    if (type == ET_CHARAV) {
        if (own != ET_CHARAV) dr_chars_to_classic(&Larg());
        else ws_unshare(&Larg());
        if (t->xlate != XLATE_NONE) {
            const uint8_t *w = write_table_of(t);
            p = ws_ptr(Larg());
            uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
            Word n = ws_array_count(p);
            for (Word i = 0; i < n; i++) d[i] = w[d[i]];
        }
    } else if (type != own) {
        bool to_chars = (ElementTypeInfoTable[type].flags & ETF_CHAR) != 0;
        bool from_chars = (ElementTypeInfoTable[own].flags & ETF_CHAR) != 0;
        if (to_chars != from_chars) err_raise(EN_DOMAIN, NFD_CONVERT, 0, QNFILEIO_SOURCE, 12);
        if (ElementTypeInfoTable[type].order < ElementTypeInfoTable[own].order) {
            pk_squeeze(p);
            own = ws_elem_type(p);
        }
        if (ElementTypeInfoTable[type].order < ElementTypeInfoTable[own].order) {
            // One item written as a bit: the single Boolean it stands for.
            int64_t k;
            if (type != ET_BOOL || ws_array_count(p) != 1)
                err_raise(EN_DOMAIN, NFD_CONVERT, 0, QNFILEIO_SOURCE, 13);
            double x = own == ET_INT64 ? (double)reinterpret_cast<int64_t *>(ws_array_data(p))[0]
                                       : pk_item_as_double(p, 0, 2);
            k = x == 0 ? 0 : x == 1 ? 1 : -1;
            if (k < 0) err_raise(EN_DOMAIN, NFD_CONVERT, 0, QNFILEIO_SOURCE, 14);
            Word *b = ws_alloc_array(ET_BOOL, 1, 1);
            ws_array_data(b)[0] = 0;
            if (k) reinterpret_cast<uint8_t *>(ws_array_data(b))[0] = 0x80;
            pi_reg_set(REG_LARG, ws_word(b));
        } else if (type != own) {
            Word n = ws_array_count(p);
            Word *c = ws_alloc_array(type, 1, n);
            p = ws_ptr(Larg());
            if (!dr_convert_items(p, c)) {
                LocalRoot drop;
                roots_link(&drop, ws_word(c));
                slot_release(&drop.value);
                roots_unlink(&drop);
                err_raise(EN_DOMAIN, NFD_CONVERT, 0, QNFILEIO_SOURCE, 15);
            }
            pi_reg_set(REG_LARG, ws_word(c));
        }
    }
    p = ws_ptr(Larg());
    *data = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    Word n = ws_array_count(p);
    int t2 = ws_elem_type(p);
    if (t2 == ET_BOOL) return (n + 7) / 8;
    return n * (int64_t)(t2 == ET_CHARAV ? 1 : ElementTypeInfoTable[t2].size);
}

// The new position as the result, when wanted.
static void position_result(NativeTie *t) {
    if (!interp_flags[IFB_RESULT_WANTED]) return;
    pi_reg_set(REG_RSLT, ws_word(pk_float_scalar((double)t->position)));
}

void quad_nappend() {
    if (pi_kind(Rarg()) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_RIGHT, 0, QNFILEIO_SOURCE, 20);
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(1, 2, 0, &a));
    int type = a.count == 2 ? code_type(a, 1) : -1;
    const uint8_t *data;
    int64_t n = ntie_write_data(t, type, &data);
    if (t->seekable) {
        int64_t end = ntie_effective_size(t);
        if (t->position != end) {
            if (lseek(t->fd, end, SEEK_SET) != end) file_io_errno_error(errno, NFD_SEEK, 21);
            t->position = t->size = end;
        }
    }
    data = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    ntie_write(t, data, n);
    position_result(t);
}

void quad_nreplace() {
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(2, 3, 0, &a));
    if (!a.ok[1] || a.items[1] < -1) err_raise(EN_DOMAIN, NFD_OFFSET, 0, QNFILEIO_SOURCE, 22);
    int64_t offset = a.items[1] == -1 ? t->position : a.items[1];
    int type = a.count == 3 ? code_type(a, 2) : -1;
    const uint8_t *data;
    int64_t n = ntie_write_data(t, type, &data);
    ntie_seek(t, offset);
    data = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    ntie_write(t, data, n);
    position_result(t);
}

// ---- Translation ----

void quad_nxlate() {
    Word *r = pi_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!r || ws_kind(r) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_TIE, 0, QNFILEIO_SOURCE, 30);
    if (ws_rank(r) > 1) err_raise(EN_RANK, NFD_RIGHT, 0, QNFILEIO_SOURCE, 31);
    if (ws_array_count(r) != 1) err_raise(EN_LENGTH, NFD_RIGHT, 0, QNFILEIO_SOURCE, 32);
    double x = pk_item_as_double(r, 0, 0.5);
    if (x != std::trunc(x) || x < INT32_MIN || x > INT32_MAX) err_raise(EN_DOMAIN, NFD_TIE, 0, QNFILEIO_SOURCE, 33);
    int32_t tie = (int32_t)x;
    NativeTie *t = tie == 0 ? &NativeTieTable[0] : ntie_lookup(tie);
    bool dyadic = Larg() != 0;
    if (!dyadic || interp_flags[IFB_RESULT_WANTED]) {
        Word *v = ws_alloc_array(ET_INT16, 1, 256);
        int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(v));
        const uint8_t *w = write_table_of(t);
        for (int i = 0; i < 256; i++) d[i] = (int16_t)(t->xlate == XLATE_NONE ? i : w[i]);
        pi_reg_set(REG_RSLT, ws_word(v));
    }
    if (!dyadic) return;
    Word *l = pi_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (!l || ws_kind(l) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_LEFT, 0, QNFILEIO_SOURCE, 34);
    if (ws_rank(l) != 1) err_raise(EN_RANK, NFD_LEFT, 0, QNFILEIO_SOURCE, 35);
    if (ws_array_count(l) != 256) err_raise(EN_LENGTH, NFD_XLATE_LENGTH, 0, QNFILEIO_SOURCE, 36);
    uint8_t table[256];
    bool identity = true;
    for (int i = 0; i < 256; i++) {
        double y = ws_elem_type(l) == ET_INT64
                       ? (double)reinterpret_cast<int64_t *>(ws_array_data(l))[i]
                       : pk_item_as_double(l, i, -1);
        if (y != std::trunc(y) || y < 0 || y > 255) err_raise(EN_DOMAIN, NFD_XLATE_RANGE, 0, QNFILEIO_SOURCE, 37);
        table[i] = (uint8_t)y;
        identity = identity && table[i] == i;
    }
    if (t->xlate == XLATE_OWN) {
        free(t->read_table);
        free(t->write_table);
    }
    t->read_table = t->write_table = nullptr;
    t->xlate = XLATE_NONE;
    if (identity) return;
    uint8_t *w = static_cast<uint8_t *>(malloc(256));
    uint8_t *rd = static_cast<uint8_t *>(malloc(256));
    if (!w || !rd) {
        free(w);
        free(rd);
        err_raise(EN_LIMIT, NFD_OUT_OF_MEMORY, 0, QNFILEIO_SOURCE, 38);
    }
    memcpy(w, table, 256);
    memset(rd, 0, 256);
    for (int p = 255; p >= 0; p--) rd[table[p]] = (uint8_t)p;
    t->write_table = w;
    t->read_table = rd;
    t->xlate = XLATE_OWN;
}

// ---- Locks ----

// A lock request waiting among threads: its words.
enum NlockWord { NW_TIE, NW_KIND, NW_OFFSET, NW_LENGTH, NW_TIMEOUT, NW_SHAPE };

// One attempt: 1 granted, 0 held elsewhere; any other failure is raised.
static int nlock_try(NativeTie *t, int kind, int64_t offset, int64_t length) {
    if (length <= 0) return 1;
    int r = fd_lock(t->fd, kind, offset, length);
    if (r == 0) return 1;
    if (r != 33) err_raise(EN_DOMAIN, NFD_LOCK, r > 256 ? file_os_word(r - 256) : 0, QNFILEIO_SOURCE, 47);
    return 0;
}

// The seconds to wait before the next attempt, with timeout seconds left: TIMEOUT when none
// are left, INTERRUPT when the user interrupted.
static double nlock_wait_next(int64_t *timeout) {
    if (*timeout <= 0) err_raise(EN_TIMEOUT, NFD_LOCK, 0, QNFILEIO_SOURCE, 48);
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, QNFILEIO_SOURCE, 49);
    --*timeout;
    return 1.0;
}

// The right argument again, as the result of a lock granted after a wait among threads.
static void nlock_result(const int64_t d[DELAY_DATA_WORDS]) {
    if (!interp_flags[IFB_RESULT_WANTED]) return;
    int64_t items[3] = {d[NW_TIE], d[NW_OFFSET], d[NW_LENGTH]};
    int n = (int)(d[NW_SHAPE] < 0 ? 1 : d[NW_SHAPE]);
    Word *r = d[NW_SHAPE] < 0 ? pk_int_scalar((int32_t)items[0]) : ws_alloc_array(ET_INT64, 1, n);
    if (d[NW_SHAPE] >= 0) memcpy(ws_array_data(r), items, (size_t)n * sizeof items[0]);
    pk_squeeze(r);
    pi_reg_set(REG_RSLT, ws_word(r));
}

// The next attempt of a lock waiting among threads (the tie may have been untied meanwhile).
static double nlock_again(int64_t d[DELAY_DATA_WORDS]) {
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, QNFILEIO_SOURCE, 49);
    NativeTie *t = ntie_lookup((int32_t)d[NW_TIE]);
    if (nlock_try(t, (int)d[NW_KIND], d[NW_OFFSET], d[NW_LENGTH])) {
        nlock_result(d);
        return 0;
    }
    return nlock_wait_next(&d[NW_TIMEOUT]);
}

void quad_nlock() {
    NtieArgs a;
    NativeTie *t = ntie_lookup(ntie_number_arg(1, 3, 0, &a));
    int64_t offset = 0, length;
    if (a.count >= 2) {
        if (!a.ok[1] || a.items[1] < 0) err_raise(EN_DOMAIN, NFD_OFFSET, 0, QNFILEIO_SOURCE, 40);
        offset = a.items[1];
    }
    length = INT64_MAX - offset;
    if (a.count == 3) {
        if (!a.ok[2] || a.items[2] < 0) err_raise(EN_DOMAIN, NFD_LENGTH, 0, QNFILEIO_SOURCE, 41);
        length = a.items[2];
    }
    if (length > INT64_MAX - offset) length = INT64_MAX - offset;
    Word *l = pi_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (!l || ws_kind(l) != BK_SIMPLE) err_raise(EN_DOMAIN, NFD_LOCK_TYPE, 0, QNFILEIO_SOURCE, 42);
    if (ws_rank(l) > 1) err_raise(EN_RANK, NFD_LEFT, 0, QNFILEIO_SOURCE, 43);
    Word n = ws_array_count(l);
    if (n != 1 && n != 2) err_raise(EN_LENGTH, NFD_LEFT, 0, QNFILEIO_SOURCE, 44);
    double kind = pk_item_as_double(l, 0, -1);
    if (kind != 0 && kind != 1 && kind != 2) err_raise(EN_DOMAIN, NFD_LOCK_TYPE, 0, QNFILEIO_SOURCE, 45);
    int64_t timeout = INT32_MAX;
    if (n == 2) {
        double y = pk_item_as_double(l, 1, 0.5);
        if (y != std::trunc(y) || y < INT32_MIN || y > INT32_MAX) err_raise(EN_DOMAIN, NFD_TIMEOUT, 0, QNFILEIO_SOURCE, 46);
        timeout = (int64_t)y;
    }
    while (!nlock_try(t, (int)kind, offset, length)) {
        double seconds = nlock_wait_next(&timeout);
        // Among threads the others run while this one waits, and the attempts go on from the
        // main loop; the argument registers are free meanwhile.
        int64_t d[DELAY_DATA_WORDS] = {t->tie, (int64_t)kind, offset,
                                       length, timeout,
                                       ws_rank(ws_ptr(Rarg())) == 0 ? -1 : a.count};
        if (thread_count() > 1 && thread_delay_then(seconds, nlock_again, d)) return;
        // A second as ⎕DL waits it; an interrupt ends the waiting.
        delay_timed(seconds, &intr_weak);
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, QNFILEIO_SOURCE, 49);
    }
    if (interp_flags[IFB_RESULT_WANTED]) {
        ws_add_ref(Rarg());
        pi_reg_set(REG_RSLT, Rarg());
    }
}
