// ⎕MAP and the life of mapped arrays (see mapfile.h).
//
// Layout in memory:
//  - Dyadic form, offset 200 or more: the view starts on a granule boundary H bytes before the
//    offset, H = ((offset - 200) mod granule) + 200, so that the record and the header lie in the
//    view's first H bytes (the view is private copy-on-write, only 'R' takes offsets).
//  - Dyadic form, offset below 200: an anonymous reservation of one granule plus the view; the
//    granule is made readable and writable and the view placed with MAP_FIXED just above it
//    (inside our own reservation). Record and header lie in the private granule.
//  - Monadic form: the whole file is the view; the record sits at page - 200, the array block
//    at the file's offset r; for 'W' the first page is re-mapped private, so that neither the
//    record nor the header ever reaches the file.
// Every failure after the file was opened undoes what was made (map_cleanup), so a failing
// ⎕MAP leaves no descriptor, view or reservation.

#include "wsimage/mapfile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/parseint.h"
#include "err.h"
#include "files/component/cfformat.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "names/symtab.h"
#include "sysfns/quaddr.h"

static const char *const MAPFILE_SOURCE = "mapped";

enum MapDetail {
    MD_CANNOT_MAP = 393, MD_SIZE_QUERY = 394, MD_TOO_BIG = 395, MD_TOO_SMALL = 396,
    MD_TOO_MANY_BITS = 397, MD_CANNOT_MAP_PAGES = 399, MD_NAME = 403, MD_RIGHT_VECTOR = 404,
    MD_TOO_MANY_ITEMS = 405, MD_ACCESS = 406, MD_OFFSET = 407, MD_OFFSET_W = 408,
    MD_ALIGNMENT = 409, MD_LEFT_LENGTH = 411, MD_LEFT_SHAPE = 412, MD_NAME_TOO_LONG = 53,
};

const int MAP_NAME_MAX = 260;
const Word MAP_HEADER_ROOM = MAP_RECORD_WORDS * 8;  // 200

struct MapState {
    Word *head;         // newest record
    uint64_t page;      // page size
    uint64_t granule;   // allocation granularity (the page size here)
    // While a ⎕MAP runs: what map_cleanup undoes, in the order made.
    int fd;
    void *reserve;      // the private block's reservation
    size_t reserve_bytes;
    void *view;
    size_t view_bytes;
    int progress;       // 1 file open, 3 private block, 4 view
};
static MapState map_state = {nullptr, 0, 0, -1, nullptr, 0, nullptr, 0, 0};

static void map_sizes() {
    if (map_state.page) return;
    long p = sysconf(_SC_PAGESIZE);
    map_state.page = map_state.granule = p > 0 ? (uint64_t)p : 4096;
}

static uint64_t round_up(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

// Undoes a ⎕MAP in progress in reverse order: the view, the private block, the file.
static void map_cleanup() {
    if (map_state.progress >= 4 && map_state.view && !map_state.reserve)
        munmap(map_state.view, map_state.view_bytes);
    if (map_state.progress >= 3 && map_state.reserve)
        munmap(map_state.reserve, map_state.reserve_bytes);
    if (map_state.fd >= 0) close(map_state.fd);
    map_state.fd = -1;
    map_state.reserve = map_state.view = nullptr;
    map_state.reserve_bytes = map_state.view_bytes = 0;
    map_state.progress = 0;
}

[[noreturn]] static void map_fail(uint32_t en, int32_t detail, int e, int32_t line) {
    map_cleanup();
    err_raise(en, detail, e ? file_os_word(e) : 0, MAPFILE_SOURCE, line);
}

// ---- The right argument ----

struct MapArgs {
    char32_t name[MAP_NAME_MAX + 1];
    bool writable;
    uint64_t offset;
};

// The three items of the right argument (name, access code, offset; absent ones 0). The name
// is a char32 array after chars_convert_deep.
static void map_normalise_arg(Word arg, int max_items, Word items[3]) {
    items[0] = items[1] = items[2] = 0;
    if ((uint64_t)arg < SMALL_CODE_LIMIT) err_raise(EN_DOMAIN, MD_NAME, 0, MAPFILE_SOURCE, 151);
    Word *p = ws_ptr(arg);
    if (ws_kind(p) == BK_SIMPLE) {
        if (!(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR) && ws_array_count(p))
            err_raise(EN_DOMAIN, MD_NAME, 0, MAPFILE_SOURCE, 151);
        if (ws_rank(p) > 1) err_raise(EN_RANK, MD_NAME, 0, MAPFILE_SOURCE, 155);
        items[0] = arg;
        return;
    }
    if (ws_kind(p) != BK_NESTED) err_raise(EN_DOMAIN, MD_NAME, 0, MAPFILE_SOURCE, 151);
    if (ws_rank(p) > 1) err_raise(EN_RANK, MD_RIGHT_VECTOR, 0, MAPFILE_SOURCE, 169);
    Word n = ws_array_count(p);
    if (n > 3) err_raise(EN_LENGTH, MD_TOO_MANY_ITEMS, 0, MAPFILE_SOURCE, 178);
    if (n > max_items) err_raise(EN_LENGTH, MD_TOO_MANY_ITEMS, 0, MAPFILE_SOURCE, 180);
    for (Word i = 0; i < n; i++) items[i] = ws_array_data(p)[i];
}

static bool mapfile_is_simple(Word v) {
    return (uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SIMPLE;
}

// A numeric item as a double; false for anything that is no number.
static bool num_item(const Word *p, Word i, double *out) {
    const void *d = ws_array_data(const_cast<Word *>(p));
    switch (ws_elem_type(p)) {
    case ET_INT64: *out = (double)static_cast<const int64_t *>(d)[i]; return true;
    case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32: case ET_DOUBLE:
        *out = pk_item_as_double(p, i, 0);
        return true;
    default: return false;
    }
}

static void map_parse_arg(const Word items[3], MapArgs *a) {
    // The name.
    Word nv = items[0];
    if (!mapfile_is_simple(nv)) err_raise(EN_DOMAIN, MD_NAME, 0, MAPFILE_SOURCE, 218);
    Word *np = ws_ptr(nv);
    Word n = ws_array_count(np);
    if (n && ws_elem_type(np) != ET_CHAR32) err_raise(EN_DOMAIN, MD_NAME, 0, MAPFILE_SOURCE, 219);
    if (ws_rank(np) > 1) err_raise(EN_RANK, MD_NAME, 0, MAPFILE_SOURCE, 220);
    if (n > MAP_NAME_MAX) err_raise(EN_DOMAIN, MD_NAME_TOO_LONG, 0, MAPFILE_SOURCE, 221);
    const char32_t *s = reinterpret_cast<const char32_t *>(ws_array_data(np));
    while (n > 0 && s[n - 1] == U' ') n--;  // trailing blanks are dropped
    for (Word i = 0; i < n; i++) {
        if (!s[i]) err_raise(EN_DOMAIN, MD_NAME, 0, MAPFILE_SOURCE, 219);
        a->name[i] = s[i];
    }
    a->name[n] = 0;
    // The access code.
    a->writable = false;
    if (Word c = items[1]) {
        if (!mapfile_is_simple(c)) err_raise(EN_DOMAIN, MD_ACCESS, 0, MAPFILE_SOURCE, 226);
        Word *cp = ws_ptr(c);
        if (ws_rank(cp) > 1) err_raise(EN_RANK, MD_ACCESS, 0, MAPFILE_SOURCE, 229);
        if (ws_array_count(cp) != 1) err_raise(EN_LENGTH, MD_ACCESS, 0, MAPFILE_SOURCE, 230);
        if (ws_elem_type(cp) != ET_CHAR32) err_raise(EN_DOMAIN, MD_ACCESS, 0, MAPFILE_SOURCE, 235);
        char32_t k = *reinterpret_cast<const char32_t *>(ws_array_data(cp));
        if (k == U'W' || k == U'w') a->writable = true;
        else if (k != U'R' && k != U'r') err_raise(EN_DOMAIN, MD_ACCESS, 0, MAPFILE_SOURCE, 235);
    }
    // The offset.
    a->offset = 0;
    if (Word o = items[2]) {
        if (!mapfile_is_simple(o)) err_raise(EN_DOMAIN, MD_OFFSET, 0, MAPFILE_SOURCE, 247);
        Word *op = ws_ptr(o);
        if (ws_rank(op) > 1) err_raise(EN_RANK, MD_OFFSET, 0, MAPFILE_SOURCE, 250);
        if (ws_array_count(op) != 1) err_raise(EN_LENGTH, MD_OFFSET, 0, MAPFILE_SOURCE, 251);
        double d;
        if (!num_item(op, 0, &d)) err_raise(EN_DOMAIN, MD_OFFSET, 0, MAPFILE_SOURCE, 247);
        if (!(d >= -1e-14)) err_raise(EN_DOMAIN, MD_OFFSET, 0, MAPFILE_SOURCE, 253);
        double w = std::nearbyint(d);
        if (std::fabs(d - w) > 1e-14 || w >= 9.2e18) err_raise(EN_DOMAIN, MD_OFFSET, 0, MAPFILE_SOURCE, 259);
        a->offset = (uint64_t)w;
        if (a->offset && a->writable) err_raise(EN_NONCE, MD_OFFSET_W, 0, MAPFILE_SOURCE, 260);
        if (a->offset % 8) err_raise(EN_DOMAIN, MD_ALIGNMENT, 0, MAPFILE_SOURCE, 261);
    }
}

// The right argument with its characters made char32, read into a. The converted items are
// marked to keep their type: converting the next item may compact the heap, which would
// narrow an unmarked one before it is read as char32.
static void map_read_right(int max_items, MapArgs *a) {
    LocalRoot arg;
    roots_link(&arg, Rarg());
    ws_add_ref(arg.value);
    chars_convert_deep(&arg.value, ET_CHAR32, 1);
    Word items[3];
    map_normalise_arg(arg.value, max_items, items);
    map_parse_arg(items, a);
    slot_release(&arg.value);
    roots_unlink(&arg);
}

// Opens the file; answers its size. Only a regular file can be mapped: the open does not wait
// for a FIFO's writer, and a FIFO or a device is refused.
static uint64_t map_open_file(const MapArgs *a, int32_t line) {
    int fd = path_open_ucs4(a->name, (a->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        int e = errno;
        err_raise(e == ENOENT ? (uint32_t)EN_FILE_NAME : (uint32_t)EN_FILE_ACCESS, MD_CANNOT_MAP, file_os_word(e),
                  MAPFILE_SOURCE, line);
    }
    map_state.fd = fd;
    map_state.progress = 1;
    struct stat st;
    if (fstat(fd, &st) != 0) map_fail(EN_DOMAIN, MD_SIZE_QUERY, errno, 359);
    if (!S_ISREG(st.st_mode)) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, ENODEV, 365);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (st.st_size < 0) map_fail(EN_LIMIT, MD_TOO_BIG, 0, 364);
    return (uint64_t)st.st_size;
}

static void map_link(Word *rec, void *view, uint64_t view_bytes, Word *write_from,
                     uint64_t write_bytes, Word flags, Word *block) {
    // Words 7-24 are left alone: the array's header may lie in them.
    rec[MAPW_LINK] = ws_word(map_state.head);
    rec[MAPW_VIEW] = reinterpret_cast<Word>(view);
    rec[MAPW_VIEW_BYTES] = (Word)view_bytes;
    rec[MAPW_WRITE_FROM] = ws_word(write_from);
    rec[MAPW_WRITE_BYTES] = (Word)write_bytes;
    rec[MAPW_FLAGS] = flags;
    rec[MAPW_BLOCK] = ws_word(block);
    map_state.head = rec;
}

// The view is kept: the in-progress state forgets it without undoing it.
static void map_done() {
    if (map_state.fd >= 0) close(map_state.fd);
    map_state.fd = -1;
    map_state.reserve = map_state.view = nullptr;
    map_state.reserve_bytes = map_state.view_bytes = 0;
    map_state.progress = 0;
}

// ---- The dyadic form ----

static void map_raw() {
    // The left argument: a type code and one length per axis, at most one of them -1.
    Word l = Larg();
    if (!mapfile_is_simple(l)) err_raise(EN_DOMAIN, 0, 0, MAPFILE_SOURCE, 415);
    Word *lp = ws_ptr(l);
    Word ln = ws_array_count(lp);
    if (ln < 1 || ln > 16) err_raise(EN_LENGTH, MD_LEFT_LENGTH, 0, MAPFILE_SOURCE, 415);
    int64_t v[16];
    for (Word i = 0; i < ln; i++) {
        double d;
        if (!num_item(lp, i, &d) || d != std::nearbyint(d) || std::fabs(d) > 9e18)
            err_raise(EN_DOMAIN, 0, 0, MAPFILE_SOURCE, 415);
        v[i] = (int64_t)d;
    }
    int type = dr_code_to_type(v[0]);
    int rank = (int)ln - 1, open_axis = -1;
    for (int i = 0; i < rank; i++) {
        if (v[1 + i] == -1) {
            if (open_axis >= 0) err_raise(EN_DOMAIN, MD_LEFT_SHAPE, 0, MAPFILE_SOURCE, 427);
            open_axis = i;
        } else if (v[1 + i] < 1) {
            err_raise(EN_DOMAIN, MD_LEFT_SHAPE, 0, MAPFILE_SOURCE, 431);
        }
    }
    MapArgs a;
    map_read_right(3, &a);
    map_sizes();
    uint64_t size = map_open_file(&a, 496);
    if (a.offset > size) map_fail(EN_LENGTH, MD_TOO_SMALL, 0, 369);
    uint64_t avail = size - a.offset;
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    Word shape[15];
    for (int i = 0; i < rank; i++) shape[i] = v[1 + i];
    if (open_axis >= 0) {
        uint64_t units;
        if (type == ET_BOOL) {
            if (avail > (uint64_t)INT64_MAX / 8) map_fail(EN_LIMIT, MD_TOO_MANY_BITS, 0, 512);
            units = avail * 8;
        } else {
            units = avail / info.size;
        }
        for (int i = 0; i < rank; i++)
            if (i != open_axis) units /= (uint64_t)shape[i];
        shape[open_axis] = (Word)units;
    }
    uint64_t count = 1;
    for (int i = 0; i < rank; i++) {
        if (__builtin_mul_overflow(count, (uint64_t)shape[i], &count) || count > (uint64_t)INT64_MAX)
            map_fail(EN_LIMIT, 0, 0, 519);
    }
    uint64_t data;
    if (type == ET_BOOL) data = (count + 7) / 8;
    else if (__builtin_mul_overflow(count, (uint64_t)info.size, &data))
        map_fail(EN_LIMIT, 0, 0, 519);
    // The shape needs more bytes than the file holds past the offset.
    if (data > avail) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, 0, 760);
    bool private_block = a.offset < (uint64_t)MAP_HEADER_ROOM;
    uint64_t head = private_block ? a.offset
                                  : (a.offset - MAP_HEADER_ROOM) % map_state.granule + MAP_HEADER_ROOM;
    uint64_t view_bytes = data + head ? data + head : 1;
    int prot = PROT_READ | PROT_WRITE;
    int share = a.writable ? MAP_SHARED : MAP_PRIVATE;
    uint8_t *view;
    if (private_block) {
        uint64_t g = map_state.granule;
        size_t total = (size_t)(g + round_up(view_bytes, map_state.page));
        void *r = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (r == MAP_FAILED) map_fail(EN_LIMIT, MD_CANNOT_MAP_PAGES, errno, 682);
        map_state.reserve = r;
        map_state.reserve_bytes = total;
        map_state.progress = 3;
        if (mprotect(r, (size_t)g, prot) != 0) map_fail(EN_LIMIT, MD_CANNOT_MAP_PAGES, errno, 709);
        // MAP_FIXED only inside the reservation just made.
        uint8_t *want = static_cast<uint8_t *>(r) + g;
        void *m = mmap(want, (size_t)view_bytes, prot, share | MAP_FIXED, map_state.fd, 0);
        if (m == MAP_FAILED) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, errno, 760);
        if (m != want) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, 0, 754);
        view = want;
    } else {
        void *m = mmap(nullptr, (size_t)view_bytes, prot, share, map_state.fd,
                       (off_t)(a.offset - head));
        if (m == MAP_FAILED) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, errno, 760);
        map_state.view = m;
        map_state.view_bytes = (size_t)view_bytes;
        map_state.progress = 4;
        view = static_cast<uint8_t *>(m);
    }
    Word *d = reinterpret_cast<Word *>(view + head);
    Word *block = d - (3 + rank);
    // NaN and infinity are no APL numbers: a file that holds one is not mapped as floats.
    if (!pk_items_finite(d, type, (Word)count)) map_fail(EN_DOMAIN, 0, 0, 521);
    bool split = a.writable && head > 0;  // never the case: 'W' takes offset 0 only
    Word flags = (a.writable ? MAPF_WRITABLE : 0) | (private_block ? MAPF_PRIVATE_BLOCK : 0);
    map_link(d - MAP_RECORD_WORDS, view, view_bytes, split ? d : reinterpret_cast<Word *>(view),
             split ? data : view_bytes, flags, block);
    block[0] = -ws_array_words(type, rank, (Word)count);
    block[1] = 1;
    block[2] = BK_SIMPLE | (Word)rank << 4 | (Word)type << 8 | TF_KEEP_TYPE | TF_MAPPED;
    for (int i = 0; i < rank; i++) block[3 + i] = shape[i];
    map_done();
    pi_reg_set(REG_RSLT, ws_word(block));
}

// ---- The monadic form ----

// The array block at r of an array file of total bytes, or null when the file does not hold
// one this build can use. *damaged is set when its data reach past the end of the file.
static Word *map_accept_block(uint8_t *view, uint64_t total, bool writable, bool *damaged) {
    uint64_t page = map_state.page;
    uint16_t r;
    memcpy(&r, view + 2, 2);
    // At page - 152 the size word would fall on the record's block word.
    if (r % 8 || r < page - 144 || r >= page || total < r + 24u) return nullptr;
    Word *p = reinterpret_cast<Word *>(view + r);
    if (ws_kind(p) != BK_SIMPLE || p[1] != 0 || (p[2] & ~(Word)0x3FFF)) return nullptr;
    int type = ws_elem_type(p), rank = ws_rank(p);
    if (type == ET_CHARAV || type == ET_POINTER || type == ET_RATIONAL) return nullptr;
    uint64_t header = 8 * (3 + (uint64_t)rank);
    if (r + header > total) return nullptr;
    uint64_t count = 1;
    for (int i = 0; i < rank; i++) {
        if (p[3 + i] < 0 || __builtin_mul_overflow(count, (uint64_t)p[3 + i], &count) ||
            count > (uint64_t)INT64_MAX / 16)
            return nullptr;
    }
    if (p[0] != -ws_array_words(type, rank, (Word)count)) return nullptr;
    // The data of a 'W' mapping must lie past the private first page to reach the file.
    if (writable && r + header < page) return nullptr;
    *damaged = (uint64_t)(-p[0]) * 8 - header > total - (r + header);
    return p;
}

static void map_array_file() {
    MapArgs a;
    map_read_right(2, &a);
    map_sizes();
    uint64_t total = map_open_file(&a, 875);
    int share = a.writable ? MAP_SHARED : MAP_PRIVATE;
    void *m = total ? mmap(nullptr, (size_t)total, PROT_READ | PROT_WRITE, share, map_state.fd, 0)
                    : MAP_FAILED;
    if (m == MAP_FAILED) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, total ? errno : EINVAL, 970);
    map_state.view = m;
    map_state.view_bytes = (size_t)total;
    map_state.progress = 4;
    uint8_t *view = static_cast<uint8_t *>(m);
    if (total < 5 || view[0] != 0xAA || view[1] != 10) map_fail(EN_NONCE, 0, 0, 998);
    uint64_t page = map_state.page;
    if (a.writable) {
        // The first page private: the record and the header never reach the file.
        void *f = mmap(view, (size_t)page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                       map_state.fd, 0);
        if (f == MAP_FAILED) map_fail(EN_FILE_ACCESS, MD_CANNOT_MAP, errno, 1013);
    }
    bool damaged = false;
    Word *block = map_accept_block(view, total, a.writable, &damaged);
    if (!block) map_fail(EN_NONCE, 0, 0, 1053);
    if (damaged) map_fail(EN_FILE_DAMAGED, MD_TOO_SMALL, 0, 1092);
    map_link(reinterpret_cast<Word *>(view + page - MAP_HEADER_ROOM), view, total,
             reinterpret_cast<Word *>(a.writable ? view + page : view),
             a.writable ? total - page : total, a.writable ? MAPF_WRITABLE : 0, block);
    if (!pk_floats_finite(block)) map_fail(EN_DOMAIN, 0, 0, 1093);
    block[1] = 1;
    block[2] |= TF_KEEP_TYPE | TF_MAPPED;
    map_done();
    pi_reg_set(REG_RSLT, ws_word(block));
}

void quad_map() {
    if (Larg()) map_raw();
    else map_array_file();
}

// ---- Records ----

Word *map_record_of(const Word *p) {
    for (Word *r = map_state.head; r; r = ws_ptr(r[MAPW_LINK]))
        if (ws_ptr(r[MAPW_BLOCK]) == p) return r;
    return nullptr;
}

int map_view_count() {
    int n = 0;
    for (Word *r = map_state.head; r; r = ws_ptr(r[MAPW_LINK])) n++;
    return n;
}

void map_for_each_block(void (*fn)(Word *block, void *ctx), void *ctx) {
    for (Word *r = map_state.head; r; r = ws_ptr(r[MAPW_LINK])) fn(ws_ptr(r[MAPW_BLOCK]), ctx);
}

static void map_flush(Word *rec) {
    rec[MAPW_FLAGS] |= MAPF_FLUSHED;
    msync(reinterpret_cast<void *>(rec[MAPW_VIEW]), (size_t)rec[MAPW_VIEW_BYTES], MS_SYNC);
    rec[MAPW_FLAGS] &= ~MAPF_CHANGED;
}

void map_flush_all() {
    for (Word *r = map_state.head; r; r = ws_ptr(r[MAPW_LINK]))
        if (r[MAPW_FLAGS] & MAPF_CHANGED) map_flush(r);
}

int mapped_unmap(Word *p, int flush) {
    Word **link = &map_state.head;
    Word *rec = map_state.head;
    while (rec && ws_ptr(rec[MAPW_BLOCK]) != p) {
        link = reinterpret_cast<Word **>(&rec[MAPW_LINK]);
        rec = ws_ptr(rec[MAPW_LINK]);
    }
    if (!rec) return 0;
    if (flush && (rec[MAPW_FLAGS] & MAPF_CHANGED)) map_flush(rec);
    // The record lives in what is unmapped: everything is read first.
    *link = ws_ptr(rec[MAPW_LINK]);
    map_sizes();
    uint8_t *view = reinterpret_cast<uint8_t *>(rec[MAPW_VIEW]);
    uint64_t bytes = (uint64_t)rec[MAPW_VIEW_BYTES];
    if (rec[MAPW_FLAGS] & MAPF_PRIVATE_BLOCK) {
        uint64_t g = map_state.granule;
        munmap(view - g, (size_t)(g + round_up(bytes, map_state.page)));
    } else {
        uintptr_t base = reinterpret_cast<uintptr_t>(rec) / map_state.granule * map_state.granule;
        munmap(reinterpret_cast<void *>(base), (size_t)bytes);
    }
    return 1;
}

// ---- Indexed stores ----

void map_store_check(Word *p, Word *value) {
    if (!mapfile_is_simple(*value)) err_raise(EN_FILE_ACCESS, 0, 0, MAPFILE_SOURCE, 303);
    int tt = ws_elem_type(p);
    Word *v = ws_ptr(*value);
    bool target_chars = (ElementTypeInfoTable[tt].flags & ETF_CHAR) != 0;
    bool value_chars = (ElementTypeInfoTable[ws_elem_type(v)].flags & ETF_CHAR) != 0;
    if (ws_array_count(v) && target_chars != value_chars)
        err_raise(EN_FILE_ACCESS, 0, 0, MAPFILE_SOURCE, 309);
    if (ws_array_count(v) && ws_elem_type(v) != tt &&
        ElementTypeInfoTable[ws_elem_type(v)].order > ElementTypeInfoTable[tt].order &&
        !(*value == reg_ctx.shared_scalars[0] || *value == reg_ctx.shared_scalars[1]))
        pk_squeeze(v);
    int d = ws_elem_type(ws_ptr(*value));
    if (ws_array_count(v) && d != tt && ElementTypeInfoTable[d].order > ElementTypeInfoTable[tt].order)
        err_raise(EN_FILE_ACCESS, 0, 0, MAPFILE_SOURCE, 316);
    if (Word *rec = map_record_of(p))
        if (rec[MAPW_FLAGS] & MAPF_WRITABLE) rec[MAPW_FLAGS] |= MAPF_CHANGED;
}

// ---- Life-cycle events ----

// A variable of the heap whose value is a mapped array loses it (class and value cleared).
static Word *map_undefine_var(Word *block) {
    if (ws_kind(block) != BK_SYMBOL || sym_class(block) != NC_VARIABLE) return block;
    Word v = block[SYM_VALUE];
    if ((uint64_t)v < SMALL_CODE_LIMIT) return block;
    Word *p = ws_ptr(v);
    if (ws_in_heap(p) || !map_record_of(p)) return block;
    sym_set_class(block, NC_UNDEFINED);
    block[SYM_VALUE] = 0;
    return block;
}

static void map_unmap_all(int flush) {
    while (Word *rec = map_state.head) {
        if (!mapped_unmap(ws_ptr(rec[MAPW_BLOCK]), flush)) break;
    }
}

void map_event(int event) {
    switch (event) {
    case 0: map_sizes(); break;
    case 4: map_unmap_all(0); break;
    case 6:
        if (map_state.head) {
            ws_walk_blocks(map_undefine_var);
            map_unmap_all(1);
        }
        break;
    case 9:
        if (map_state.head) sys_error(179);
        break;
    case 12: map_flush_all(); break;
    default: break;
    }
}
