// Components: the writer and reader of component blocks and the four functions over them.
//
// Plan:
// - Writing sends the whole block (header, compression prefix and record, version block,
//   transfer image, fill, trailer with its checksum) with one write, so that a block on disk
//   is either old or new bytes at every crash moment of the test harness.
//   - Direct path: a simple array of the workspace heap written by the plain 64-bit writer
//     without conversion is its own transfer record from its reference-count word on. The
//     header and prefix are put into the heap bytes just before that word, fill and trailer
//     into those after the record, the block is written from there and every borrowed byte is
//     put back. Nothing that could raise an error or touch the heap runs in between.
//   - Buffered path, for everything else (nested arrays, the 32-bit and classic layouts, an
//     array at the edge of the heap): the block is built in a workspace byte vector by the
//     transfer writer. Both paths give the same bytes.
// - Reading checks the block header against the file before it allocates anything and reads
//   the data into a byte vector. A simple array in this machine's layout (no conversion) is
//   taken over where it lies, the byte vector cut around it; anything else is decoded by the
//   transfer reader with the conversion options the block's flags call for.
// - A new block: allocated, entered in the index (appends), the changed nodes and the header
//   written, then the block; the header that counts the component comes last (cfcomp.h).
#include "files/component/cfcomp.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/aplmain.h"
#include "files/component/cfaccess.h"
#include "files/component/cfjournal.h"
#include "files/component/cftie.h"
#include "files/component/cftxn.h"
#include "files/filenames.h"
#include "interchange/compress.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

static constexpr char CFCOMP_SOURCE[] = "cfcomp";

int cf_verify_checksums;
CfCompressFn cf_compress = zip_array_trapped;

// The block being written, freed again (with its index entry) when its write fails.
static struct {
    uint64_t address, length, position;
    int indexed;
} writing;

static uint8_t *cfcomp_bytes_of(Word v) { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(v))); }
static Word cfcomp_new_bytes(uint64_t n) {
    if (n > (uint64_t)INT64_MAX / 2) err_raise(EN_WS_FULL, 0, 0, CFCOMP_SOURCE, 1);
    return ws_word(ws_alloc_array(ET_INT8, 1, (Word)n));
}

// ---- The work buffer of the transfer writer and reader ----

// A cursor over a byte vector in a local root (its data may move while the transfer runs).
static struct {
    LocalRoot *root;
    uint64_t position, end;
} cursor;

static int64_t cfcomp_cursor_room(int64_t n) {
    uint64_t room = cursor.end - cursor.position;
    return n < 0 ? 0 : (uint64_t)n > room ? (int64_t)room : n;
}
static int64_t work_write(int, const void *source, int64_t n) {
    n = cfcomp_cursor_room(n);
    if (n) memcpy(cfcomp_bytes_of(cursor.root->value) + cursor.position, source, (size_t)n);
    cursor.position += (uint64_t)n;
    return n;
}
static int64_t work_read(int, void *destination, int64_t n) {
    n = cfcomp_cursor_room(n);
    if (n) memcpy(destination, cfcomp_bytes_of(cursor.root->value) + cursor.position, (size_t)n);
    cursor.position += (uint64_t)n;
    return n;
}
static int64_t work_seek(int, int64_t offset, int mode) {
    int64_t to = mode == 0 ? offset : mode == 1 ? (int64_t)cursor.position + offset : -1;
    if (to < 0 || (uint64_t)to > cursor.end) return -1;
    cursor.position = (uint64_t)to;
    return to;
}

// ---- Writing ----

void cf_prefix_prepare() { cf_tie()->compressed = 0; }

// Puts the block being written back into the free space and takes its index entry out again,
// then writes the nodes and the header: the file is as it was before the write began.
static void writer_abandon() {
    if (!writing.address) return;
    // A journaled file keeps its old state: the error drops everything this update changed.
    if (cf_tie()->journal) {
        writing = {};
        return;
    }
    auto w = writing;
    writing = {};
    if (w.indexed) {
        cf_index_clear(w.position, cf_depth(), 0, 0);
        cf_index_trim();
    }
    cf_free(w.address, w.length);
    cf_flush_tie(0);
}

[[noreturn]] static void writer_error(uint32_t number, int32_t detail) {
    writer_abandon();
    cf_error(number, detail, 0, CFCOMP_SOURCE, 2);
}

static void put32(uint8_t *at, uint32_t v) { memcpy(at, &v, 4); }
static void cfcomp_put64(uint8_t *at, uint64_t v) { memcpy(at, &v, 8); }
static uint32_t get32(const uint8_t *at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

uint64_t cf_component_size(Word *slot, CfWriteInfo *info, const uint8_t *source, int trailer_kind) {
    TieSlot *s = cf_tie();
    int w = cf_tie_wide();
    info->trailer = trailer_kind == 1 ? 0 : trailer_kind == 2 ? (w ? 80 : 44) : s->layout.trailer;
    int unicode = (s->hdr.bytes[HO_ARCH] & 0x04) != 0;
    info->sizer = !w ? 2 : unicode ? 0 : 1;
    XferSizeInfo si = info->sizer == 0 ? xfer_size(slot) : info->sizer == 1 ? xfer_size_classic(slot)
                                                                            : xfer_size_narrow(slot);
    info->transfer = si.bytes;
    info->version = xfer_version_block(si);
    uint64_t n = si.bytes + (uint64_t)info->version.length + (info->compressed ? 48 + 16 : 0);
    uint64_t hl = (uint64_t)s->layout.comp_header, f = (uint64_t)s->layout.min_block;
    if (info->trailer) {
        if (hl + n < f) n = f - hl;
        n += (uint64_t)info->trailer;
    }
    CfTime t = cf_time_now();
    uint32_t user = (uint32_t)(cf_thread_user() ? cf_thread_user() : cf_user());
    uint8_t *h = info->header;
    memset(h, 0, sizeof info->header);
    if (!w) {
        if (n >= ((uint64_t)1 << 32)) cf_error(EN_LIMIT, CFD_TOO_BIG_SMALL_SPAN, 0, CFCOMP_SOURCE, 3);
        put32(h, (uint32_t)n);
        put32(h + 4, (uint32_t)t.seconds);
        uint16_t ms = (uint16_t)(t.microseconds / 1000), u16 = (uint16_t)user;
        memcpy(h + 8, &ms, 2);
        memcpy(h + 10, &u16, 2);
    } else {
        put32(h, (uint32_t)n);
        h[4] = unicode ? 0xA4 : 0xA0;
        h[5] = 0x10;
        h[6] = 0x03;
        h[7] = 0xA4;
        put32(h + 8, (uint32_t)(n >> 32));
        if (source) {
            memcpy(h + 12, source + 12, 12);
        } else {
            put32(h + 12, user);
            put32(h + 16, (uint32_t)t.seconds);
            put32(h + 20, (uint32_t)t.microseconds);
        }
    }
    info->data = n;
    return n;
}

// Puts the component header, the compression prefix and record when compressed, and the
// version block at b; answers the bytes put.
static uint64_t head_put(uint8_t *b, const CfWriteInfo *info) {
    uint64_t at = (uint64_t)cf_tie()->layout.comp_header;
    memcpy(b, info->header, (size_t)at);
    if (info->compressed) {
        XferVersion marker = xfer_version_marker();
        memcpy(b + at, marker.bytes, (size_t)marker.length);
        at += (uint64_t)marker.length;
        uint8_t record[16] = {};
        cfcomp_put64(record, 16);
        put32(record + 8, 1);
        memcpy(b + at, record, 16);
        at += 16;
    }
    memcpy(b + at, info->version.bytes, (size_t)info->version.length);
    return at + (uint64_t)info->version.length;
}

// The trailer of the block image b of total bytes (for position p): marker, zero word, a copy of
// the block's first bytes, the component number, the checksum of everything before it and the
// write's sequence number. The bytes between the transfer image and the trailer must be 0.
static void trailer_put(uint8_t *b, uint64_t total, const CfWriteInfo *info, uint64_t p) {
    TieSlot *s = cf_tie();
    int w = cf_tie_wide();
    uint64_t at = total - (uint64_t)info->trailer, copy = w ? 48 : 24, number_at = w ? 64 : 32;
    uint8_t *t = b + at;
    memset(t, 0xCC, w ? 8 : 4);
    memcpy(t + (w ? 16 : 8), b, (size_t)copy);
    CompFileHeader *hdr = &s->hdr;
    uint32_t number = p >= 0xFFFFFFFEu ? (uint32_t)p
                                       : (uint32_t)(p - hdr_u32(hdr, HO_INDEX_BASE) + hdr_u32(hdr, HO_FIRST));
    uint64_t sequence = hdr_u64(hdr, HO_SEQUENCE);
    if (s->swapped) {
        number = __builtin_bswap32(number);
        put32(t + number_at, number);
        if (w) cfcomp_put64(t + 72, __builtin_bswap64(sequence));
        else put32(t + 40, __builtin_bswap32((uint32_t)sequence));
    } else {
        put32(t + number_at, number);
        if (w) cfcomp_put64(t + 72, sequence);
        else put32(t + 40, (uint32_t)sequence);
    }
    hdr_set_u64(hdr, HO_SEQUENCE, sequence + 1);
    s->dirty = 1;
    CksState cks;
    cks_update(&cks, b, (size_t)(at + number_at + 4));
    uint32_t v = __builtin_bswap32(cks_value(&cks));
    put32(t + number_at + 4, v);
}

// Builds the block image of the array in slot into image: header, prefix, transfer image, fill
// and trailer (for position p).
static void block_build(LocalRoot *image, Word *slot, const CfWriteInfo *info, uint64_t p) {
    TieSlot *s = cf_tie();
    uint64_t total = (uint64_t)s->layout.comp_header + info->data;
    slot_release(&image->value);
    image->value = cfcomp_new_bytes(total);
    uint8_t *b = cfcomp_bytes_of(image->value);
    memset(b, 0, (size_t)total);
    cursor = {image, head_put(b, info), total - (uint64_t)info->trailer};
    uint64_t expected = cursor.position + info->transfer;
    if (info->sizer == 0) xfer_write(slot, 0, work_write, work_seek, writer_error);
    else if (info->sizer == 1) xfer_write_classic(slot, 0, work_write, work_seek, writer_error);
    else xfer_write_narrow(slot, 0, work_write, work_seek, writer_error);
    if (cursor.position != expected) sys_error(57);
    cursor = {};
    if (info->trailer) trailer_put(cfcomp_bytes_of(image->value), total, info, p);
}

// A write that would pass the file's size limit: FILE FULL, the block being written freed first.
static void size_limit_check(uint64_t a, uint64_t total) {
    uint64_t limit = hdr_u64(&cf_tie()->hdr, HO_SIZE_LIMIT);
    if (cf_tie_wide() && limit && (a > limit || total > limit - a)) {
        writer_abandon();
        cf_error(EN_FILE_FULL, CFD_SIZE_LIMIT, 0, CFCOMP_SOURCE, 4);
    }
}

// Writes the block image at address: whole, or, with head_pending (a new block of a journaled
// file), all but its first bytes, which go to the pending block for the commit. A failure frees
// the block being written first.
static void image_write(uint64_t a, const uint8_t *image, uint64_t total, int head_pending) {
    size_limit_check(a, total);
    uint64_t f = head_pending ? (uint64_t)cf_tie()->layout.min_block : 0;
    if (total > f)
        if (int e = cf_write_quiet(a + f, image + f, total - f)) {
            writer_abandon();
            cf_write_failure(e, CFD_WRITE_DATA);
        }
    if (head_pending) cf_pending_set(a, image);
}

// ---- The direct path ----

int cf_direct_writes = 1;
uint64_t cf_direct_write_count;

// The heap bytes a direct write lends the block image, and their own values meanwhile.
struct Borrowed {
    uint8_t *at;
    size_t n;
    uint8_t saved[128];
};

// Puts borrowed bytes back, also when a write unwinds with an error.
struct BorrowedBack {
    Borrowed *pieces;
    ~BorrowedBack() {
        for (int i = 0; i < 2; i++) memcpy(pieces[i].at, pieces[i].saved, pieces[i].n);
    }
};

// Where the block image of a direct write lies: its first byte, the array's block and
// transfer length, and the borrowed bytes (before the array's data and after its record).
struct DirectPlan {
    uint8_t *start;
    Word *array;
    Word length;
    Borrowed pieces[2];
};

// Whether the array in slot can be written straight from its heap block: a simple array of
// the workspace heap, written by the plain writer without conversion, with room in the heap
// around it for the header and prefix before and fill and trailer after. Fills plan.
static int direct_plan(Word *slot, const CfWriteInfo *info, DirectPlan *plan) {
    if (!cf_direct_writes || !cf_tie_wide() || info->sizer != 0 || info->version.length != 0 || xfer_external) return 0;
    if ((uint64_t)*slot < SMALL_CODE_LIMIT) return 0;
    Word *q = ws_ptr(*slot);
    if (ws_kind(q) != BK_SIMPLE || (q[2] & TF_MAPPED) || ws_current_heap() != HEAP_WS || !ws_in_heap(q)) return 0;
    Word length = ws_array_words(ws_elem_type(q), ws_rank(q), ws_array_count(q));
    uint64_t total = (uint64_t)cf_tie()->layout.comp_header + info->data;
    uint64_t head = (uint64_t)cf_tie()->layout.comp_header + (info->compressed ? 64 : 0);
    uint64_t transfer = 8 * (uint64_t)(length - 1);
    if (transfer != info->transfer || total < head + transfer) return 0;
    uint8_t *record = reinterpret_cast<uint8_t *>(q + 1);
    if ((uintptr_t)record - (uintptr_t)ws_heap.start < head) return 0;
    *plan = {record - head, q, length, {{record - head, (size_t)head + 16, {}}, {record + transfer, (size_t)(total - head - transfer), {}}}};
    for (const Borrowed &b : plan->pieces)
        if (b.n > sizeof b.saved) return 0;
    return (uintptr_t)plan->pieces[1].at + plan->pieces[1].n <= (uintptr_t)ws_heap.end;
}

// Writes the block of the array in slot at address a from the array's own heap block: the
// component header and prefix go into the bytes before its reference-count word, that word
// takes the transfer length and the type word its transfer form, so that the heap holds the
// block image from the header on; fill and trailer go into the bytes after it. Everything
// borrowed is put back after the write. Answers 0, having done nothing, when direct_plan
// refuses the array. head_pending as for image_write.
static int direct_write(uint64_t a, Word *slot, const CfWriteInfo *info, uint64_t p, int head_pending) {
    DirectPlan plan;
    if (!direct_plan(slot, info, &plan)) return 0;
    TieSlot *s = cf_tie();
    uint64_t total = (uint64_t)s->layout.comp_header + info->data;
    uint64_t f = head_pending ? (uint64_t)s->layout.min_block : 0;
    uint8_t pending[sizeof cf_pending.head];
    if (f > sizeof pending) return 0;
    // Nothing may raise an error while the heap lends its bytes: the checks of the write come first.
    if (a > (uint64_t)INT64_MAX - total) return 0;
    size_limit_check(a, total);
    int e;
    {
        for (Borrowed &b : plan.pieces) memcpy(b.saved, b.at, b.n);
        BorrowedBack back = {plan.pieces};
        Word *q = plan.array;
        Word type_word = q[2];
        head_put(plan.start, info);
        q[1] = plan.length;
        q[2] = type_word & XFER_TYPE_BITS;
        memset(plan.pieces[1].at, 0, plan.pieces[1].n);
        if (info->trailer) trailer_put(plan.start, total, info, p);
        e = total > f ? cf_write_quiet(a + f, plan.start + f, total - f) : 0;
        memcpy(pending, plan.start, (size_t)f);
    }
    if (e) {
        writer_abandon();
        cf_write_failure(e, CFD_WRITE_DATA);
    }
    if (head_pending) cf_pending_set(a, pending);
    cf_direct_write_count++;
    return 1;
}

// Compresses the array in slot into packed when the file asks for it; answers whether it did.
int cf_compress_for_file(Word *slot, LocalRoot *packed) {
    TieSlot *s = cf_tie();
    if (!cf_tie_wide() || !s->layout.extended || !(hdr_u32(&s->hdr, HO_PROP_FLAGS) & 1)) return 0;
    if (cf_compress(slot, &packed->value, 1) != 0) return 0;
    s->compressed = 1;
    return 1;
}

// Sizes, builds and writes a new block for position p (entered in the index for an append);
// answers its address.
static uint64_t component_new(Word *slot, int compressed, const uint8_t *source, uint64_t p,
                              int append, CfWriteInfo *info) {
    TieSlot *s = cf_tie();
    info->compressed = compressed;
    cf_component_size(slot, info, source, info->trailer);
    uint64_t total = (uint64_t)s->layout.comp_header + info->data;
    // The image is built before the file changes, unless the array can lend its own block.
    LocalRoot image;
    roots_link(&image, 0);
    DirectPlan plan;
    if (!direct_plan(slot, info, &plan)) block_build(&image, slot, info, p);
    uint64_t a = cf_alloc(total);
    writing = {a, total, p, 0};
    if (append) {
        cf_index_reserve(p, cf_depth());
        cf_index_insert(a, p, cf_depth());
        writing.indexed = 1;
    }
    // On a journaled file the head overlays the free record the old state still needs: the
    // commit writes it. Otherwise the block leaves the free space on disk before its bytes arrive.
    if (!s->journal) cf_flush_tie(0);
    if (!direct_write(a, slot, info, p, s->journal != 0)) {
        if (!image.value) block_build(&image, slot, info, p);
        image_write(a, cfcomp_bytes_of(image.value), total, s->journal != 0);
    }
    writing = {};
    slot_release(&image.value);
    roots_unlink(&image);
    return a;
}

uint64_t cf_component_write_new(Word *slot, const uint8_t *source, uint64_t p, int trailer_kind) {
    CfWriteInfo info;
    info.trailer = trailer_kind;
    return component_new(slot, cf_tie()->compressed, source, p, 0, &info);
}

uint64_t cf_placeholder_write(int64_t position) {
    TieSlot *s = cf_tie();
    LocalRoot value;
    Word *v = ws_alloc_array(position < 0 ? ET_INT32 : ET_CHAR8, 1, position < 0 ? 3 : 0);
    if (position < 0) memset(ws_array_data(v), 0, 3 * sizeof(int32_t));
    roots_link(&value, ws_word(v));
    // The writer and time of the block: the user now, time 0 (marked unrecoverable).
    uint8_t source[24] = {};
    put32(source + 12, (uint32_t)(cf_thread_user() ? cf_thread_user() : cf_user()));
    int journal = s->journal;
    s->journal = 0;
    s->compressed = 0;
    uint64_t a = cf_component_write_new(&value.value, source, position < 0 ? 0xFFFFFFFFu : (uint64_t)position, 2);
    s->journal = (uint8_t)journal;
    slot_release(&value.value);
    roots_unlink(&value);
    return a;
}

uint32_t cf_append(Word *slot, const uint8_t *source) {
    TieSlot *s = cf_tie();
    uint32_t n = hdr_u32(&s->hdr, HO_NEXT);
    if (n > 0xFFFFFFFDu) cf_error(EN_FILE_FULL, CFD_MAX_COMPONENT, 0, CFCOMP_SOURCE, 10);
    uint64_t p = cf_position(n);
    LocalRoot packed;
    roots_link(&packed, 0);
    int compressed = cf_compress_for_file(slot, &packed);
    CfWriteInfo info;
    info.trailer = 0;
    component_new(compressed ? &packed.value : slot, compressed, source, p, 1, &info);
    slot_release(&packed.value);
    roots_unlink(&packed);
    hdr_set_u32(&s->hdr, HO_NEXT, n + 1);
    s->dirty = 1;
    hist_record_write(&info);
    return n;
}

// ---- Reading ----

uint32_t cf_component_number(int64_t n) {
    if (n < 0 || n > 0xFFFFFFFFll) cf_error(EN_DOMAIN, CFD_COMPONENT_NUMBER, 0, CFCOMP_SOURCE, 20);
    CompFileHeader *h = &cf_tie()->hdr;
    if ((uint64_t)n < hdr_u32(h, HO_FIRST) || (uint64_t)n >= hdr_u32(h, HO_NEXT))
        cf_error(EN_FILE_INDEX, CFD_NO_COMPONENT, 0, CFCOMP_SOURCE, 21);
    return cf_position((uint32_t)n);
}

[[noreturn]] static void reader_error(uint32_t number, int32_t detail) {
    cf_error(detail == XD_LATER_VERSION ? number : EN_FILE_COMPONENT_DAMAGED, detail, 0, CFCOMP_SOURCE, 22);
}

static uint64_t file_size() {
    struct stat st;
    if (fstat(cf_tie()->fd, &st) != 0) cf_error(EN_FILE_ACCESS, CFD_STATUS, file_os_word(errno), CFCOMP_SOURCE, 23);
    return (uint64_t)st.st_size;
}

uint64_t cf_adopted_reads;
const Word *cf_read_buffer;

// Takes over the simple array whose transfer record starts at byte at (before end) of the read
// buffer in data, where it lies: the buffer's block is cut into a free block ahead, the array's
// block (its size word the word before the record, the record's length word its reference
// count) and a free remainder. Answers 1 with the array in into and data emptied, or 0 when the
// record is not one xfer_simple_in_place accepts or its items would lie off their alignment.
static int adopt_in_place(LocalRoot *data, uint64_t at, uint64_t end, Word *into) {
    if (at % 8 || at >= end) return 0;
    Word *p = ws_ptr(data->value);
    Word *q = reinterpret_cast<Word *>(cfcomp_bytes_of(data->value) + at) - 1;
    Word length = xfer_simple_in_place(q + 1, end - at);
    if (!length) return 0;
    int type = (int)((q[2] >> 8) & 15), rank = (int)((q[2] >> 4) & 15);
    if ((uintptr_t)(q + 3 + rank) % (8 * (uintptr_t)ElementTypeInfoTable[type].align)) return 0;
    Word words = ws_block_words(p), ahead = q - p, rest = words - ahead - length;
    q[0] = -length;
    q[1] = 1;
    q[2] = TypeWordTable[type][rank];
    if (rest) {
        q[length] = -rest;
        ws_free_block(q + length);
    }
    p[0] = -ahead;
    ws_free_block(p);
    data->value = 0;
    slot_release(into);
    *into = ws_word(q);
    cf_adopted_reads++;
    return 1;
}

void cf_component_read(uint64_t a, Word *result, CfComponentHeader *header, int release, uint32_t number) {
    TieSlot *s = cf_tie();
    s->compressed = 0;
    int w = cf_tie_wide();
    uint64_t hl = (uint64_t)s->layout.comp_header;
    int verify = cf_verify_checksums && s->layout.trailer && result;
    if (a && a < hdr_u64(&s->hdr, HO_HEADER_LEN)) cf_error(EN_FILE_DAMAGED, CFD_COMPONENT_TREE, 0, CFCOMP_SOURCE, 30);
    uint8_t raw[24];
    cf_read_at(a, raw, hl, 0);
    CksState cks;
    if (verify) cks_update(&cks, raw, hl);
    // The four facts that call for the converting reader.
    uint8_t flags;
    int other_order;
    CfComponentHeader h = {};
    if (w) {
        flags = raw[4];
        if (flags >= 8 && flags <= 15) flags = CfArchCodeTable[flags];
        other_order = ((flags ^ 0xA4) & 0x80) != 0;
        if (other_order)
            for (int at : {0, 8, 12, 16, 20}) put32(raw + at, __builtin_bswap32(get32(raw + at)));
        h.length = get32(raw) | (uint64_t)get32(raw + 8) << 32;
        h.flags = raw[4];
        h.version[0] = raw[5];
        h.version[1] = raw[6];
        h.user = get32(raw + 12);
        h.seconds = get32(raw + 16);
        h.microseconds = get32(raw + 20);
    } else {
        uint32_t code = hdr_u32(&s->hdr, HO_OWNER) & 15;
        flags = (code & 8) ? CfArchCodeTable[code] : (uint8_t)code;
        other_order = s->swapped;
        uint16_t ms, user;
        memcpy(&ms, raw + 8, 2);
        memcpy(&user, raw + 10, 2);
        h.length = get32(raw);
        h.seconds = get32(raw + 4);
        if (other_order) {
            h.length = __builtin_bswap32((uint32_t)h.length);
            h.seconds = __builtin_bswap32(h.seconds);
            ms = __builtin_bswap16(ms);
            user = __builtin_bswap16(user);
        }
        h.flags = flags;
        h.version[0] = s->hdr.bytes[2];
        h.version[1] = s->hdr.bytes[3];
        h.user = user;
        h.microseconds = (uint32_t)ms * 1000;
    }
    uint8_t diff = flags ^ 0xA4;
    XferOptions options = {};
    options.byte[0] = other_order;
    options.byte[1] = (flags & 0x02) != 0;
    options.byte[2] = (diff & 0x20) != 0;
    options.byte[4] = (diff & 0x04) != 0;
    if (header) *header = h;
    if (!result) return;
    if (h.seconds == 0) cf_error(EN_FILE_COMPONENT_DAMAGED, CFD_FCHK_LOST, 0, CFCOMP_SOURCE, 31);
    // The length is believed only when the file holds that many bytes.
    uint64_t size = file_size();
    if (a > size || h.length > size - a || hl > size - a - h.length)
        cf_error(EN_FILE_COMPONENT_DAMAGED, CFD_BAD_LENGTH, 0, CFCOMP_SOURCE, 32);
    LocalRoot data, value;
    roots_link(&data, cfcomp_new_bytes(h.length));
    roots_link(&value, 0);
    cf_read_buffer = ws_ptr(data.value);
    cf_read_at(a + hl, cfcomp_bytes_of(data.value), h.length, 0);
    if (release) cf_op_end(0);
    uint64_t trailer = (uint64_t)s->layout.trailer, tail = w ? 12 : 8;
    if (verify) {
        if (h.length < trailer || (h.length - tail) % 4)
            cf_error(EN_FILE_COMPONENT_DAMAGED, CFD_CHECKSUM_MISMATCH, 0, CFCOMP_SOURCE, 33);
        cks_update(&cks, cfcomp_bytes_of(data.value), (size_t)(h.length - tail));
        const uint8_t *d = cfcomp_bytes_of(data.value);
        uint32_t stored = __builtin_bswap32(get32(d + h.length - tail));
        // The trailer also names the component: a block found under another number is damage.
        uint32_t named = get32(d + h.length - tail - 4);
        if (s->swapped) named = __builtin_bswap32(named);
        if (stored != cks_value(&cks) || (number && named != number))
            cf_error(EN_FILE_COMPONENT_DAMAGED, CFD_CHECKSUM_MISMATCH, 0, CFCOMP_SOURCE, 34);
    }
    // The transfer image, perhaps behind the compression marker and record.
    uint64_t end = h.length >= trailer ? h.length - trailer : h.length;
    cursor = {&data, 0, end};
    uint32_t record_flags = 0;
    int same_layout = !options.byte[0] && !options.byte[1] && !options.byte[2] && !options.byte[4];
    for (;;) {
        if (same_layout && adopt_in_place(&data, cursor.position, end, &value.value)) {
            // NaN and infinity are no APL numbers: the converting reader refuses them too.
            if (!pk_floats_finite(ws_ptr(value.value))) reader_error(EN_DOMAIN, XD_INVALID);
            break;
        }
        if (xfer_read(&value.value, 0, work_read, reader_error, options) != 1) break;
        uint8_t rec[16];
        if (work_read(0, rec, 16) != 16) cf_error(EN_FILE_COMPONENT_DAMAGED, CFD_BAD_LENGTH, 0, CFCOMP_SOURCE, 35);
        uint64_t length;
        memcpy(&length, rec, 8);
        record_flags = get32(rec + 8);
        uint32_t zero = get32(rec + 12);
        if (other_order) {
            length = __builtin_bswap64(length);
            record_flags = __builtin_bswap32(record_flags);
            record_flags = record_flags << 1 | record_flags >> 31;
        }
        if (length != 16 || record_flags > 1 || zero != 0) cf_error(EN_DOMAIN, 0, 0, CFCOMP_SOURCE, 36);
        s->compressed = 1;
    }
    cursor = {};
    if (s->compressed && record_flags == 1) {
        zip_decompress_array(&value.value, result, 0, ZIP_ONE_VECTOR, ZIP_NONE);
    } else {
        slot_release(result);
        *result = value.value;
        value.value = 0;
    }
    slot_release(&value.value);
    slot_release(&data.value);
    roots_unlink(&value);
    roots_unlink(&data);
}

void xv_free_leaf(uint64_t a) {
    CfComponentHeader h;
    cf_component_read(a, nullptr, &h, 0);
    uint64_t n = (uint64_t)cf_tie()->layout.comp_header + h.length;
    if (h.length > ~(uint64_t)0 - a - n) cf_error(EN_FILE_DAMAGED, CFD_FREE_SPACE, 0, CFCOMP_SOURCE, 37);
    cf_free(a, n);
}

// ---- The system functions ----

static void cfcomp_result_set(Word v) {
    slot_release(&Rslt());
    Rslt() = v;
}

// A ReadOnly or Frozen tie refuses writing functions.
static void write_check(TieSlot *s) {
    if (s->opt_read_only || s->read_only == 1) cf_error(EN_FILE_ACCESS, CFD_READ_ONLY, 0, CFCOMP_SOURCE, 40);
}

TieSlot *tie_and_number(int32_t detail, int64_t *number, int32_t invalid) {
    int32_t pass;
    int32_t t = tie_arg_parse(2, 0, detail, &pass);
    if (!tie_item_integer(ws_ptr(Rarg()), 1, number)) err_raise(EN_DOMAIN, invalid, 0, CFCOMP_SOURCE, 41);
    TieSlot *s = tie_lookup(t);
    if (!s) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFCOMP_SOURCE, 42);
    cf_call_passnumber = pass;
    cf_current = s;
    return s;
}

void quad_fappend() {
    TieSlot *s = tie_find(1);
    cf_prefix_prepare();
    write_check(s);
    cf_op_begin(2);
    cf_access_check(CFP_APPEND);
    uint32_t n = cf_append(&Larg(), nullptr);
    if (interp_flags[IFB_RESULT_WANTED]) cfcomp_result_set(ws_word(pk_uint64_scalar(n)));
    cf_op_end(1);
}

void quad_freplace() {
    int64_t number;
    TieSlot *s = tie_and_number(CFD_TIE_AND_COMPONENT, &number, CFD_COMPONENT_NUMBER);
    cf_prefix_prepare();
    write_check(s);
    cf_op_begin(2);
    cf_access_check(CFP_REPLACE);
    uint64_t p = cf_component_number(number);
    // A block the committed state of a transaction still uses is neither rewritten nor freed.
    int shared = txn_unshare_path(p);
    uint64_t old = cf_index_leaf(p);
    CfComponentHeader h;
    cf_component_read(old, nullptr, &h, 0);
    LocalRoot packed;
    roots_link(&packed, 0);
    int compressed = cf_compress_for_file(&Larg(), &packed);
    Word *slot = compressed ? &packed.value : &Larg();
    CfWriteInfo info;
    info.compressed = compressed;
    uint64_t m = cf_component_size(slot, &info, nullptr, 0);
    uint64_t hl = (uint64_t)s->layout.comp_header;
    hist_record_write(&info);
    // Same length: in place, unless a journaled write would cross a page; levels 2 and 3 promise
    // durability, and a torn page would lose the old value, so they always write a new block.
    if (!shared && h.length == m && s->journal < 2 && !(s->journal && (old % 4096) + hl + m > 4096)) {
        LocalRoot image;
        roots_link(&image, 0);
        if (!direct_write(old, slot, &info, p, 0)) {
            block_build(&image, slot, &info, p);
            image_write(old, cfcomp_bytes_of(image.value), hl + m, 0);
        }
        slot_release(&image.value);
        roots_unlink(&image);
    } else {
        info.trailer = 0;
        uint64_t a = component_new(slot, compressed, nullptr, p, 0, &info);
        cf_index_set(p, cf_depth(), a);
        if (!shared) cf_free(old, hl + h.length);
    }
    slot_release(&packed.value);
    roots_unlink(&packed);
    if (interp_flags[IFB_RESULT_WANTED]) cfcomp_result_set(ws_word(pk_uint64_scalar((uint64_t)number)));
    cf_op_end(1);
}

// Reads component numbers from the (vector or scalar) item 2 of a nested right argument.
static void read_list(TieSlot *s, Word *numbers) {
    Word count = ws_array_count(numbers);
    cf_op_begin(1);
    cf_access_check(CFP_READ);
    if (count == 0) {
        cf_op_end(0);
        cfcomp_result_set(ws_word(ws_alloc_array(ET_INT32, 1, 0)));
        return;
    }
    LocalRoot list, numbers_root;
    roots_link(&numbers_root, ws_word(numbers));
    ws_add_ref(numbers_root.value);
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    for (Word i = 0; i < count; i++) {
        int64_t n;
        if (!tie_item_integer(ws_ptr(numbers_root.value), i, &n))
            cf_error(EN_DOMAIN, CFD_COMPONENT_NUMBER, 0, CFCOMP_SOURCE, 50);
        uint64_t a = cf_index_leaf(cf_component_number(n));
        LocalRoot item;
        roots_link(&item, 0);
        cf_component_read(a, &item.value, nullptr, 0, (uint32_t)n);
        ws_array_data(ws_ptr(list.value))[i] = item.value;
        roots_unlink(&item);
    }
    cf_current = s;
    cf_op_end(0);
    if (pk_all_simple_scalars(ws_ptr(list.value))) pk_simplify(&list.value);
    cfcomp_result_set(list.value);
    slot_release(&numbers_root.value);
    roots_unlink(&list);
    roots_unlink(&numbers_root);
}

void quad_fread() {
    Word r = Rarg();
    Word *p = (uint64_t)r >= SMALL_CODE_LIMIT ? ws_ptr(r) : nullptr;
    if (p && ws_kind(p) == BK_NESTED) {
        if (ws_rank(p) != 1) err_raise(EN_RANK, CFD_TIE_AND_COMPONENT, 0, CFCOMP_SOURCE, 60);
        Word count = ws_array_count(p);
        if (count != 2 && count != 3) err_raise(EN_LENGTH, CFD_TIE_AND_COMPONENT, 0, CFCOMP_SOURCE, 61);
        Word *items = ws_array_data(p);
        int64_t t, pass = 0;
        Word *tp = (uint64_t)items[0] >= SMALL_CODE_LIMIT ? ws_ptr(items[0]) : nullptr;
        if (!tp || ws_kind(tp) != BK_SIMPLE || ws_array_count(tp) != 1 || !tie_item_integer(tp, 0, &t) ||
            t < 0 || t > INT32_MAX)
            err_raise(EN_DOMAIN, CFD_INVALID_TIE, 0, CFCOMP_SOURCE, 62);
        if (count == 3) {
            Word *pp = (uint64_t)items[2] >= SMALL_CODE_LIMIT ? ws_ptr(items[2]) : nullptr;
            if (!pp || ws_kind(pp) != BK_SIMPLE || ws_array_count(pp) != 1 || !tie_item_integer(pp, 0, &pass) ||
                pass < INT32_MIN || pass > INT32_MAX)
                err_raise(EN_DOMAIN, CFD_INVALID_PASSNUMBER, 0, CFCOMP_SOURCE, 63);
        }
        TieSlot *s = tie_lookup((int32_t)t);
        if (!s) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFCOMP_SOURCE, 64);
        Word *np = (uint64_t)items[1] >= SMALL_CODE_LIMIT ? ws_ptr(items[1]) : nullptr;
        if (!np || ws_kind(np) != BK_SIMPLE || ws_rank(np) > 1)
            err_raise(EN_RANK, CFD_COMPONENT_NUMBER, 0, CFCOMP_SOURCE, 65);
        cf_call_passnumber = (int32_t)pass;
        cf_current = s;
        read_list(s, np);
        return;
    }
    int64_t number;
    tie_and_number(CFD_TIE_AND_COMPONENT, &number, CFD_COMPONENT_NUMBER);
    cf_op_begin(1);
    cf_access_check(CFP_READ);
    uint64_t a = cf_index_leaf(cf_component_number(number));
    LocalRoot value;
    roots_link(&value, 0);
    cf_component_read(a, &value.value, nullptr, 1, (uint32_t)number);
    cfcomp_result_set(value.value);
    roots_unlink(&value);
}

void quad_fdrop() {
    int64_t count;
    TieSlot *s = tie_and_number(CFD_TIE_AND_COUNT, &count, CFD_COMPONENT_COUNT);
    if (count > 0xFFFFFFFFll || count < -0xFFFFFFFFll) err_raise(EN_DOMAIN, CFD_COMPONENT_COUNT, 0, CFCOMP_SOURCE, 70);
    write_check(s);
    cf_op_begin(2);
    cf_access_check(CFP_DROP);
    CompFileHeader *h = &s->hdr;
    uint64_t first = hdr_u32(h, HO_FIRST), next = hdr_u32(h, HO_NEXT);
    uint64_t k = count < 0 ? (uint64_t)-count : (uint64_t)count;
    if (k > next - first) cf_error(EN_FILE_INDEX, CFD_TOO_FEW, 0, CFCOMP_SOURCE, 71);
    if (interp_flags[IFB_RESULT_WANTED]) {
        uint64_t from = count >= 0 ? first : next - k;
        int big = from + k - 1 > (uint64_t)INT32_MAX;
        Word *v = ws_alloc_array(big ? ET_DOUBLE : ET_INT32, 1, (Word)k);
        for (uint64_t i = 0; i < k; i++) {
            if (big) reinterpret_cast<double *>(ws_array_data(v))[i] = (double)(from + i);
            else reinterpret_cast<int32_t *>(ws_array_data(v))[i] = (int32_t)(from + i);
        }
        cfcomp_result_set(ws_word(v));
    }
    if (k == 0) {
        cf_op_end(0);
        return;
    }
    hist_record(4);
    for (uint64_t i = 0; i < k; i++) {
        // An interrupt keeps what is dropped so far.
        if (intr_weak || intr_pending) {
            cf_op_end(s->journal == 0);
            err_raise(EN_INTERRUPT, 0, 0, CFCOMP_SOURCE, 72);
        }
        uint32_t n = count > 0 ? hdr_u32(h, HO_FIRST) : hdr_u32(h, HO_NEXT) - 1;
        uint64_t p = cf_position(n);
        int shared = txn_unshare_path(p);
        cf_index_clear(p, cf_depth(), shared ? 2 : 1, count > 0 ? 15 : 0);
        if (count > 0) {
            hdr_set_u32(h, HO_FIRST, n + 1);
            hdr_set_u32(h, HO_INDEX_BASE, hdr_u32(h, HO_INDEX_BASE) + 1);
        } else {
            hdr_set_u32(h, HO_NEXT, n);
        }
        s->dirty = 1;
        // During a transaction the positions stay where the committed state has them.
        if (!txn_active()) cf_index_trim();
        // Each dropped component is its own commit on a journaled file.
        if (s->journal) jnl_commit();
    }
    cf_op_end(1);
}
