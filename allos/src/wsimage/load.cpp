// Reading a workspace image into the current heap, the load tail every image runs, and the
// bound workspace.
//
// Order of a read: the header and the register file are checked before anything changes (a
// refusal leaves the workspace as it was); then, in mode 0, the old workspace is discarded and
// the heap emptied; the heap image is read straight into heap memory, the register file
// installed, the whole image validated (validate.cpp), and only then are its pointers moved to
// the heap's start. A failure after the heap was emptied leaves a clear workspace (mode 0) or
// an empty heap (mode 1).
//
// An image of the other byte order is converted block by block (memory/byteorder.h) before
// the validation, its register file once installed, and the lines its function frames saved
// after it.
//
// Images older than 0x1003 are read as every image is, their short header (below 0x0F02)
// decoded first, and brought to the current layout by the upgrade ladder (upgrade.cpp) at the
// end of the load.
//
// An image of the classic edition has its names and characters translated (translate.cpp)
// once it is relocated, before the ladder.
//
// An image of 4-byte words (a 32-bit edition's) is read into a temporary area and widened into
// the heap (widenimage.cpp) in place of the plain read.
//
// Extra areas (the areas of externalised arrays) are read after the heap into areas of their
// own, validated with it (an area holds arrays that refer only inside it, and to the heap's
// null object), relocated by range, and handed to their holders (xarr.cpp). They come only with workspaces of our own byte order,
// width and edition, read to replace the workspace; any other image that has them is refused.
//
// The reader keeps the image's session object, or makes a clear one; the load kind it notes
// tells the caller whether the image carried one (ws_load_named keeps it then, and restores
// the preserved session otherwise).
//
// Routines: ws_read_image (header checks, the heap read in place, images of the other byte order
// converted, older versions' short header, validation, relocation, the workspace check and the
// functions' token check before any of the image is used, compiled code made again from the checked
// tokens, every instance set up again when the upgrade ladder asks, the failure rebuild);
// ws_load_bound_image (its ⎕LX left pending for the ready loop).
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "app.h"
#include "bytecode/bc.h"
#include "core/standins.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokcheck.h"
#include "err.h"
#include "host/system/resource.h"
#include "memory/byteorder.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/walks/wscheck.h"
#include "memory/ws.h"
#include "names/events.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/trigger.h"
#include "names/trigger.h"
#include "scalar/sf.h"
#include "sysfns/avu.h"
#include "sysfns/loadguard.h"
#include "sysfns/sysvar.h"
#include "sets/sets.h"
#include "structural/srclink.h"
#include "gui/events/evsync.h"
#include "gui/rebuild.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"
#include "wsimage/translate.h"
#include "wsimage/upgrade.h"
#include "wsimage/widen.h"
#include "wsimage/xarr.h"
#include "xfer/xfer.h"
#include "threads/thread_table.h"

// Words committed after a loaded image, so that the validation's walkers never read past the
// heap's memory (see validate.cpp).
static const Word SLACK_WORDS = 64;

// Whether format byte f may be read while heap h is current.
static bool format_fits_heap(int f, int h) {
    switch (f) {
    case WSF_CORE: return h == HEAP_COPY;
    case WSF_WORKSPACE: return h == HEAP_WS || h == HEAP_COPY;
    case WSF_SESSION: return h == HEAP_COPY || h == HEAP_LOAD;
    default: return false;
    }
}

// MAXWP: the bytes the current heap's memory can hold.
static uint64_t heap_capacity() {
    const HeapState *r = HeapTable[ws_current_heap()];
    if (r->kind == AREA_VIRTUAL && r->reservation) return r->reserved;
    return (uint64_t)((uintptr_t)ws_heap.end - (uintptr_t)ws_heap.start);
}

// Not a load code: a narrow image too large for its word size, LIMIT ERROR once the reader
// has tidied up.
static const int NARROW_TOO_LARGE = -1;

// The checks of the header: 0, or the load code that refuses it.
static int header_code(const WsHeader &h, int mode) {
    if (h.magic != WS_MAGIC || !format_fits_heap(h.format, ws_current_heap())) return -LC_NOT_WORKSPACE;
    if (h.version < WS_VERSION_OLDEST) return -LC_TOO_OLD;
    if (ws_post_mortem >= 2) return -LC_PM_NO_LOAD;
    if (h.version > WS_VERSION) return (h.version >> 8) == WS_PARLEY_MARK ? -LC_OTHER_EDITION : -LC_LATER_VERSION;
    ImageArchDiff diff;
    if (!arch_decode(h.arch, &diff)) return -LC_NOT_WORKSPACE;
    if (ws_post_mortem >= 1 &&
        (diff.swapped || diff.narrow || diff.classic || diff.gui_incompatible || (h.arch & 0x10)))
        return -LC_PM_LOADED;
    uint64_t w = diff.narrow ? 4 : 8;
    if (h.regfile_bytes != (uint64_t)(diff.narrow ? WS_NARROW_REGFILE_BYTES : WS_REGFILE_BYTES)) return -LC_NOT_WORKSPACE;
    // Extra areas come only with workspaces of our own kind.
    if (h.count_a < 1 || h.count_a > WS_COUNT_A_MAX) return -LC_NOT_WORKSPACE;
    if (h.count_a > 1 && (diff.swapped || diff.narrow || diff.classic || h.format != WSF_WORKSPACE))
        return -LC_NOT_WORKSPACE;
    if (h.heap_bytes < w || h.heap_bytes % w || h.base % 16 || h.base < (uint64_t)SMALL_CODE_LIMIT ||
        h.base > (uint64_t)INT64_MAX - h.heap_bytes)
        return -LC_NOT_WORKSPACE;
    // A narrow image of 2^32 words or more cannot have been written by a 32-bit edition.
    if (diff.narrow && (h.heap_bytes - w) / w >= ((uint64_t)1 << 32)) return NARROW_TOO_LARGE;
    uint64_t cap = heap_capacity();
    uint64_t need = diff.narrow ? 2 * (h.heap_bytes - w) : h.heap_bytes - w;
    if (mode == WS_MODE_REPLACE && need > (cap > WS_LOAD_HEADROOM ? cap - WS_LOAD_HEADROOM : 0))
        return -LC_TOO_LARGE;
    return 0;
}

// The register file read into the context: word 0 the size, word 1 no count, kind 0, no
// accessors. Word 128 keeps its live value.
static void install_context(const Word *image) {
    memcpy(&reg_ctx, image, (REG_CONTEXT_WORDS - 1) * 8);
    reg_ctx.size_word = -128;
    reg_ctx.refcount = 0;
    reg_ctx.type_word = 0;
    for (RegSlot &r : reg_ctx.regs) r.acc = nullptr;
    for (RegSlot &r : reg_ctx.gui_regs) r = RegSlot{0, 0, nullptr};  // the image keeps none
}

// The heap after the image: the rest of its memory one free block.
static void heap_after_image(Word words) {
    Word *tail = ws_heap.start + words;
    if (tail < ws_heap.end) tail[0] = ws_heap.end - tail;
    ws_heap.rover = tail;
    ws_heap.lowest_free = ws_heap.start;
    ws_reuse_forget();
}

// The heap is emptied for the image and grown to hold it and the slack: 1, or 0 when the
// memory cannot be had.
static int make_room(Word words) {
    ws_reset_heap();
    Word want = words + SLACK_WORDS;
    return ws_extend_top(want, 0) >= want;
}

// The blocks of an image of the other byte order converted in place, in address order: 1, or
// 0 when a block has no rule or leaves the heap.
static int swap_heap(Word *start, Word words) {
    for (Word i = 0; i < words;) {
        if (swap_image_block(start + i, words - i) != SWAP_OK) return 0;
        Word n = start[i] < 0 ? -start[i] : start[i];
        if (n == 0) return 0;
        i += n;
    }
    return 1;
}

// A workspace read without extra areas: its holders of externalised arrays forget the area
// records of the process that saved them, and none may claim an area. 0, or the load code.
static int holders_without_areas(int mode) {
    static const SegmentReloc none[2] = {};
    return mode != WS_MODE_REPLACE || xarr_attach_loaded(none) ? 0 : -LC_NOT_WORKSPACE;
}

// After a failure: mode 0 a clear workspace, mode 1 an empty heap (and no areas read for it).
static void failed_load(int mode) {
    if (mode == WS_MODE_REPLACE) {
        xarr_discard_all();
        ws_make_clear();
    } else {
        xarr_free_copy_areas();
        ws_reset_heap();
    }
}

// ---- Extra areas ----

// The extra areas read after the heap: relocs[1 .. count-1] (relocs[0] the heap, the last
// record zeros). Each segment must be an extra area of kind 1 or 3 without a register file,
// whose data (a whole number of words ending in a zero word) lies in a range that overlaps
// neither the heap's nor another area's. 0, or the load code; the areas read stay registered
// (xarr_discard_all gives them back).
static int read_areas(int fd, WsReadFn read, SegmentReloc *relocs, uint64_t count) {
    for (uint64_t i = 1; i < count; i++) {
        WsSegmentFields f{};
        if (!ws_read_segment_fields(fd, read, &f)) return -LC_NOT_WORKSPACE;
        if (f.number != WSA_EXTRA || (f.kind != AREA_ALLOC && f.kind != AREA_VIRTUAL) || f.regfile_bytes ||
            f.data_bytes < 8 || f.data_bytes % 8 || f.base < (uint64_t)SMALL_CODE_LIMIT || f.base % 16 ||
            f.base > (uint64_t)INT64_MAX - f.data_bytes)
            return -LC_NOT_WORKSPACE;
        for (uint64_t j = 0; j < i; j++)
            if (f.base < relocs[j].old_end && relocs[j].old_start < f.base + f.data_bytes) return -LC_NOT_WORKSPACE;
        if (f.data_bytes > heap_capacity()) return -LC_TOO_LARGE;
        HeapState *area = xarr_area_new((int)f.kind, f.data_bytes);
        if (!area) return -LC_TOO_LARGE;
        Word words = (Word)(f.data_bytes / 8);
        area->end = area->start + words;
        area->rover = area->lowest_free = area->end - 1;
        SegmentReloc &r = relocs[i];
        r.area = area;
        r.old_start = f.base;
        r.old_end = f.base + f.data_bytes;
        r.new_start = (uint64_t)ws_word(area->start);
        r.new_end = r.new_start + f.data_bytes;
        if (read(fd, area->start, (int64_t)f.data_bytes) != (int64_t)f.data_bytes || area->end[-1] != 0)
            return -LC_NOT_WORKSPACE;
    }
    for (uint64_t i = 0; i < count; i++) {
        SegmentReloc &r = relocs[i];
        r.up = r.new_start > r.old_start ? r.new_start - r.old_start : 0;
        r.down = r.old_start > r.new_start ? r.old_start - r.new_start : 0;
    }
    return 0;
}

// The heap of words words read with its areas: validated, relocated and the holders of
// externalised arrays attached to their areas. 0, or the load code.
static int place_with_areas(const WsHeader &h, Word words, SegmentReloc *relocs) {
    uint64_t n = h.count_a - 1;
    WsAreaImage *images = static_cast<WsAreaImage *>(pm_alloc_zeroed(sizeof(WsAreaImage) * n));
    if (!images) return -LC_TOO_LARGE;
    for (uint64_t i = 0; i < n; i++) {
        const SegmentReloc &r = relocs[i + 1];
        images[i] = {r.area->start, (Word)((r.old_end - r.old_start) / 8) - 1, r.old_start};
    }
    int ok = ws_validate_image_areas(ws_heap.start, words, (Word)h.base, 0, images, (int)n);
    pm_free(images);
    if (!ok) return -LC_NOT_WORKSPACE;
    ws_relocate_ranges(relocs);
    return xarr_attach_loaded(relocs) ? 0 : -LC_NOT_WORKSPACE;
}

int ws_load_kind;

// The image's session object, or a clear one where it has none: an image saved without its
// session (the session heap keeps that across the save) has slot 13 empty.
static void session_restore() {
    if ((uint64_t)root_slot(RT_SESSION) < (uint64_t)SMALL_CODE_LIMIT) {
        Word *v = ws_alloc_array(ET_POINTER, 1, SSV_ITEMS);
        memset(ws_array_data(v), 0, SSV_ITEMS * 8);
        root_slot(RT_SESSION) = ws_word(v);
        sysvar_make_value(SVN_PW);
        sysvar_make_value(SVN_PATH);
    }
    if ((uint64_t)*sysvar_cell(SVN_SE) < (uint64_t)SMALL_CODE_LIMIT) sysvar_make_value(SVN_SE);
}

// A name list of a function: a pointer list, else null.
static const Word *load_name_list(Word v) {
    const Word *l = ws_is_block(v) ? ws_ptr(v) : nullptr;
    return l && ws_kind(l) == BK_PTRLIST ? l : nullptr;
}

// The tokens of every defined function and dfn are run as they stand, so they are checked as
// a transfer's are: every token whole, its operands naming items of the name list, its jumps
// landing on tokens.
static bool function_sound(const Word *p) {
    if (ws_kind(p) == BK_FNBODY) {
        const Word *names = load_name_list(p[FNH_NAMES]);
        return names && ws_is_block(p[FNH_BODY]) && tok_check_body(ws_ptr(p[FNH_BODY]), names, 0);
    }
    const Word *names = load_name_list(p[DFN_NAMES]);
    const Word *code = ws_is_block(p[DFN_LINE]) ? ws_ptr(p[DFN_LINE]) : nullptr;
    return names && code &&
           (ws_kind(code) == BK_RAW ? tok_check_body(code, names, p[DFN_BODY_START])
                                    : tok_check_line(code, names, p[DFN_BODY_START]));
}

// Every function of the heap sound: those the validation listed, else every one found by a
// walk. False at the first that fails.
static bool functions_sound(const WsFunctionList *listed) {
    if (listed) {
        for (Word i = 0; i < listed->count; i++)
            if (!function_sound(ws_heap.start + listed->at[i])) return false;
        return true;
    }
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (ws_is_function_block(p) && !function_sound(p)) return false;
    return true;
}

// A chain of frames linked by their word 3: every link a block that holds the word, and no
// longer than budget (a chain that comes back on itself runs out).
static bool frame_chain_sound(Word f, Word budget) {
    for (; f; f = ws_ptr(f)[3])
        if (!ws_is_block(f) || ws_block_words(ws_ptr(f)) < 4 || --budget < 0) return false;
    return true;
}

// The frames the load's first steps look through for compiled code still running: the current
// chain and each thread's. Each thread record holds its chain.
static bool frames_sound() {
    Word budget = (ws_heap.end - ws_heap.start) / 4;
    if (!frame_chain_sound(reg_ctx.frame_list, budget)) return false;
    const Word *l = thread_list();
    if (!l) return true;
    if (l[4] < 0 || l[4] > ws_block_words(l) - 5) return false;
    for (Word i = 0; i < l[4]; i++) {
        Word e = l[5 + i];
        if (!e) continue;
        if (!ws_is_block(e) || ws_block_words(ws_ptr(e)) < TR_WORDS || !frame_chain_sound(ws_ptr(e)[TR_FRAMES], budget))
            return false;
    }
    return true;
}

// An image of the current layout is checked whole before any of it is used: the workspace
// check (counts equal to the references, names in order, the interned tree, the heap tiled),
// the tokens of its functions (those the validation listed, when it did) and the chains of
// frames. Older images are checked after the ladder made them current.
static bool image_sound(const WsFunctionList *listed = nullptr) {
    return ws_check_guarded() == 0 && functions_sound(listed) && frames_sound() && trig_pending_sound() &&
           sysvar_cells_sound();
}

// A defined function or dfn whose tokens are of another form than this interpreter's.
static bool tokens_of_other_form(Word *p) { return ws_is_function_block(p) && !fn_tokens_current(ws_word(p)); }

// Functions whose tokens are of another form are fixed again from their source, as a copy
// fixes them (fn_refix_in_place: one running or suspended keeps its tokens). They are gathered
// first, since each fix allocates and may move the blocks.
static void refix_other_forms() {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) n += tokens_of_other_form(p);
    if (!n) return;
    LocalRoot list;
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    Word *items = ws_array_data(ws_ptr(list.value));
    memset(items, 0, (size_t)n * 8);
    Word k = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] && k < n; p += ws_block_words(p))
        if (tokens_of_other_form(p)) {
            ws_add_ref(ws_word(p));
            items[k++] = ws_word(p);
        }
    for (Word i = 0; i < n; i++) fn_refix_in_place(&ws_array_data(ws_ptr(list.value))[i]);
    slot_release(&list.value);
    roots_unlink(&list);
}

// The steps after the image is in place and validated; they may raise errors.
static void finish_load(int version, int mode, bool checked, bool gui_incompatible, bool old_dfn_flags,
                        uint64_t *result) {
    if (reg_ctx.smallint_cache == 0) smallint_cache_build(-128, 127);
    else smallint_cache_rebind(0);
    slot_release(&Rarg());
    ws_read_stamp_clocks();
    ws_frame_stamps_shift(1);
    // GUI objects an incompatible architecture saved are dropped before any step reads them.
    if (gui_incompatible && mode == WS_MODE_REPLACE) gui_detach_objects_for_load();
    // The ladder answers a load code and may ask (bit 32) for every instance to be set up again.
    uint64_t ladder = ws_post_load_upgrade(version, mode);
    *result = ladder & 0xFFFFFFFF;
    if (!*result && old_dfn_flags) dfn_flags_upgrade();
    if (!*result && !checked && !image_sound()) *result = LC_NOT_WORKSPACE;
    if (!*result) bc_code_from_image();
    if (*result || mode != WS_MODE_REPLACE) return;
    refix_other_forms();
    if (ladder & UPG_INSTANCE_SETUP) ws_reinit_instances(0);
    src_upgrade_after_load();
    session_restore();
    thread_table_init();
    ws_gui_after_load(gui_incompatible);
    evt_broadcast(EVT_LOADED);
    ws_compactions = 0;
    ws_cycle_collections = 0;
}

// Search tables kept with set nodes and hashed arrays are dropped unread: the set strategies
// index by their slots without checking them. Their next use builds them again.
static void drop_kept_tables() {
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) set_drop_kept_table(ws_word(p));
}

static int after_relocation(const WsHeader &h, const ImageArchDiff &diff, int mode,
                            const WsFunctionList *listed = nullptr);

// A narrow image: the heap of 4-byte words is read into heap 7's temporary area and widened
// into the current heap, then reversed when foreign, relocated, validated and its execution
// positions moved. 0, or the load code; the temporary area is released on every path.
static int read_narrow(int fd, WsReadFn read, WsCloseFn close, const WsHeader &h, const ImageArchDiff &diff,
                       const Word *context32, int64_t extra) {
    Word words32 = (Word)((h.heap_bytes - 4) / 4);
    HeapState *area = HeapTable[HEAP_NARROW];
    uint8_t *image = static_cast<uint8_t *>(mem_area_alloc(area, (uint64_t)(words32 + 2) * 4));
    uint64_t *starts = nullptr;
    int code = 0;
    if (!image) code = -LC_TOO_LARGE;
    else if (read(fd, image, words32 * 4 + 4) != words32 * 4 + 4) code = -LC_NOT_WORKSPACE;
    uint32_t extra_word;
    if (!code && extra && read(fd, &extra_word, extra) != extra) code = -LC_NOT_WORKSPACE;
    close(fd);
    Word flags = diff.swapped ? XF_SWAPPED : 0;
    Word room = code ? 0 : ws_widen_size(image, words32, flags);
    if (!code && room < 0) code = -LC_NOT_WORKSPACE;
    if (!code && !make_room(room)) code = -LC_TOO_LARGE;
    if (!code) {
        starts = static_cast<uint64_t *>(pm_alloc_zeroed(((size_t)words32 / 64 + 1) * 8));
        if (!starts) code = -LC_TOO_LARGE;
    }
    if (!code && ws_widen_image(image, words32, (Word)h.base, flags, ws_heap.start, room, starts))
        code = -LC_NOT_WORKSPACE;
    Word words = code ? 0 : ws_widen_used(ws_heap.start);
    if (!code && diff.swapped && !swap_heap(ws_heap.start, words)) code = -LC_NOT_WORKSPACE;
    if (!code) {
        heap_after_image(words);
        static Word wide[WS_REGFILE_BUFFER / 8];
        memset(wide, 0, sizeof wide);
        ws_widen_register_file(wide, reinterpret_cast<const uint8_t *>(context32), flags);
        install_context(wide);
        if (diff.swapped) swap_regctx_live();
        if (ws_widen_relocate(ws_heap.start, words)) code = -LC_NOT_WORKSPACE;
    }
    pm_free(starts);
    if (image) mem_area_release(area);
    if (!code && !ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0)) code = -LC_NOT_WORKSPACE;
    if (code) return code;
    if (diff.swapped) swap_frame_lines(ws_heap.start, words, ws_word(ws_heap.start));
    ws_frame_fixup_narrow(ws_heap.start, words);
    return 0;
}

static int read_image(int fd, int mode, WsReadFn read, WsCloseFn close) {
    uint8_t bytes[WS_HEADER_BYTES];
    if (read(fd, bytes, sizeof bytes) != (int64_t)sizeof bytes) return -LC_NOT_WORKSPACE;
    WsHeader h;
    ws_header_decode(bytes, &h);
    ImageArchDiff diff = {};
    arch_decode(h.arch, &diff);
    // An older image's short header: its register file began inside the 40 bytes read.
    bool short_header = h.magic == WS_MAGIC && h.version >= WS_VERSION_OLDEST && h.version < WS_VERSION_LONG_HEADER;
    bool short_sizes = short_header && (diff.narrow ? ws_narrow_short_header_decode(bytes, diff.swapped, &h)
                                                    : ws_short_header_decode(bytes, diff.swapped, &h));
    if (int code = header_code(h, mode)) return code;
    if (short_header && !short_sizes) return -LC_NOT_WORKSPACE;
    static Word context[WS_REGFILE_BUFFER / 8];
    memset(context, 0, sizeof context);
    int64_t carried =
        short_header ? WS_HEADER_BYTES - (diff.narrow ? WS_NARROW_SHORT_HEADER_BYTES : WS_SHORT_HEADER_BYTES) : 0;
    memcpy(context, bytes + WS_HEADER_BYTES - carried, (size_t)carried);
    if (read(fd, reinterpret_cast<uint8_t *>(context) + carried, (int64_t)h.regfile_bytes - carried) !=
        (int64_t)h.regfile_bytes - carried)
        return -LC_NOT_WORKSPACE;
    Word words = (Word)((h.heap_bytes - 8) / 8);
    int64_t narrow_extra = 0;  // an older narrow image's word after the heap (root slot 16 set)
    if (diff.narrow) {
        // Root slot 16 set in a narrow image of the other byte order cannot be read.
        uint32_t slot16;
        memcpy(&slot16, reinterpret_cast<uint8_t *>(context) + 4 * (47 + 16), 4);
        if (diff.swapped && slot16) return -LC_ARCHITECTURE;
        narrow_extra = short_header && slot16 ? 4 : 0;
    }

    // A workspace load asks the guard of references from the session namespace into the root.
    if (mode == WS_MODE_REPLACE)
        if (uint32_t refused = load_guard_check(LG_SE_TO_ROOT, nullptr)) return -(int)refused;

    // From here on the heap's old content is gone.
    if (mode == WS_MODE_REPLACE) ws_before_discard();
    if (diff.narrow) {
        int code = read_narrow(fd, read, close, h, diff, context, narrow_extra);
        if (!code) code = holders_without_areas(mode);
        if (code) {
            failed_load(mode);
            return code;
        }
        if (mode == WS_MODE_REPLACE)
            ws_load_kind = 2 * (root_slot(RT_SESSION) != 0) + (root_slot(RT_WSVARS) != 0);
        return after_relocation(h, diff, mode);
    }
    int code = 0;
    Word end_word = 1;
    if (!make_room(words)) code = -LC_TOO_LARGE;
    else if (read(fd, ws_heap.start, words * 8) != words * 8 ||
             read(fd, &end_word, 8) != 8 || end_word != 0)
        code = -LC_NOT_WORKSPACE;
    // An older image carries one word more when its root slot 16 is set.
    Word extra = 0;
    if (!code && short_header && context[47 + 16] != 0 && read(fd, &extra, 8) != 8) code = -LC_NOT_WORKSPACE;
    SegmentReloc *relocs = nullptr;
    if (!code && h.count_a > 1) {
        relocs = static_cast<SegmentReloc *>(pm_alloc_zeroed(sizeof(SegmentReloc) * (h.count_a + 1)));
        if (!relocs) code = -LC_TOO_LARGE;
        else {
            relocs[0].old_start = h.base;
            relocs[0].old_end = h.base + (uint64_t)words * 8;
            relocs[0].new_start = (uint64_t)ws_word(ws_heap.start);
            relocs[0].new_end = relocs[0].new_start + (uint64_t)words * 8;
            code = read_areas(fd, read, relocs, h.count_a);
            // Read into the copy heap, they belong to it (a copy takes each holder as its array).
            if (mode != WS_MODE_REPLACE) xarr_set_copy_areas(relocs);
        }
    }
    close(fd);
    if (code) {
        pm_free(relocs);
        failed_load(mode);
        return code;
    }
    if (diff.swapped && !swap_heap(ws_heap.start, words)) {
        failed_load(mode);
        return -LC_NOT_WORKSPACE;
    }
    heap_after_image(words);
    install_context(context);
    if (mode == WS_MODE_REPLACE)
        ws_load_kind = 2 * (root_slot(RT_SESSION) != 0) + (root_slot(RT_WSVARS) != 0);
    if (diff.swapped) swap_regctx_live();
    if (relocs) {
        code = place_with_areas(h, words, relocs);
        pm_free(relocs);
        if (code) {
            failed_load(mode);
            return code;
        }
        return after_relocation(h, diff, mode);
    }
    // The validation moves the pointers as it checks them, but for an image whose frame lines
    // are converted at the old base or an aplcore's (whose outside pointers become 0).
    bool moving = !ws_load_unchecked && !diff.swapped && h.format != WSF_CORE;
    WsFunctionList listed{};
    bool sound = ws_load_unchecked ||
                 (moving ? ws_validate_image_moving(ws_heap.start, words, (Word)h.base, &listed)
                         : ws_validate_image(ws_heap.start, words, (Word)h.base, h.format == WSF_CORE));
    if (!sound) {
        failed_load(mode);
        return -LC_NOT_WORKSPACE;
    }
    if (diff.swapped) swap_frame_lines(ws_heap.start, words, (Word)h.base);
    if (!moving) {
        ws_image_displacement = ws_word(ws_heap.start) - (Word)h.base;
        ws_relocate_single();
        ws_image_displacement = 0;
    }
    if (int refused = holders_without_areas(mode)) {
        free(listed.at);
        failed_load(mode);
        return refused;
    }
    code = after_relocation(h, diff, mode, moving ? &listed : nullptr);
    free(listed.at);
    return code;
}

// The steps after the heap is in place and relocated: classic translation, the ladder.
bool ws_load_unchecked;

static int after_relocation(const WsHeader &h, const ImageArchDiff &diff, int mode, const WsFunctionList *listed) {
    bool current = h.version == WS_VERSION && !diff.classic && !diff.narrow;
    if (current && !ws_load_unchecked && !image_sound(listed)) {
        failed_load(mode);
        return -LC_NOT_WORKSPACE;
    }
    drop_kept_tables();
    if (mode == WS_MODE_REPLACE) typelib_records_after_load();
    if (ws_post_mortem == 1) ws_post_mortem = 2;
    if (diff.classic) {
        // Names and characters through the ⎕AVU current now (the copy pushed for this read).
        AvuStackEntry *avu = avu_stack(AVU_TOP);
        int translated = -1;
        uint32_t en = avu ? err_guarded([&] { translated = ws_load_translate(h.version, avu->codes); }) : 1;
        if (en || translated) {
            failed_load(mode);
            return -LC_NOT_WORKSPACE;
        }
    }

    uint64_t result = 0;
    int version = h.version;
    bool old_dfn_flags = h.version < WS_VERSION || h.writer_minor < WS_WRITER_MINOR;
    uint32_t en = err_guarded(
        [&] { finish_load(version, mode, current, diff.gui_incompatible, old_dfn_flags, &result); });
    if (en || result) {
        failed_load(mode);
        return en ? -LC_NOT_WORKSPACE : -(int)(result & 0xFFFFFFFF);
    }
    return 0;
}

int ws_read_image(int fd, int mode, WsReadFn read, WsCloseFn close, int) {
    avu_stack(AVU_PUSH);
    int code = read_image(fd, mode, read, close);
    avu_stack(AVU_POP);
    if (code == NARROW_TOO_LARGE) err_raise(EN_LIMIT, 0, 0, "load", 877);
    if (code == 0 && mode == WS_MODE_REPLACE) qdq_ws_loaded_flag = 1;  // WorkspaceLoaded at the next prompt
    return code;
}

// ---- The bound workspace ----

int ws_load_bound_image() {
    const ResourceEntry *e = resource_find(RES_WORKSPACE);
    if (!e) return 0;
    // The image is mapped read-only from the program file, never copied.
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE), skip = e->offset % page;
    void *map = MAP_FAILED;
    if (fd >= 0 && e->length > 0)
        map = mmap(nullptr, (size_t)(e->length + skip), PROT_READ, MAP_PRIVATE, fd,
                   (off_t)(e->offset - skip));
    if (fd >= 0) close(fd);
    if (map == MAP_FAILED) mem_read_set(nullptr, 0);
    else mem_read_set(static_cast<uint8_t *>(map) + skip, e->length);
    int code = ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0);
    if (map != MAP_FAILED) munmap(map, (size_t)(e->length + skip));
    if (code != 0) return -1;
    reg_ctx.option_bits |= OPTION_BOUND_LOADED;
    host_latent_pending = 1;
    return 1;
}

// A loaded block's type word is kept as the image held it: nothing in it names this process's
// addresses or handles, so re-fixing a block leaves it unchanged.
static Word *load_refix_block(Word *block) { return block; }

void ws_refix_blocks() { ws_walk_blocks(load_refix_block); }
