// Bringing blocks of older layouts up to the current one (see upgrade.h).
//
// The ladder's steps run in table order from the row that lists the image's version. Rewrites
// that change a block's size (longer class-3 records, shorter symbol entries) make the new block
// first and then redirect or split, so that a walk in progress never sees a half-made block;
// routines that allocate hold what they work on in local roots, since an allocation may compact.
#include <cstring>

#include "err.h"
#include "bytecode/bc.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "core/trap.h"
#include "display/dmx.h"
#include "editor/classupgrade.h"
#include "memory/intern.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "scalar/sf.h"
#include "structural/transpose.h"
#include "sysfns/avu.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"
#include "wsimage/image.h"
#include "wsimage/upgrade.h"

UpgradeOwnerFn UpgradeOwnerTable[UPG_OWNER_STEPS];


static void owner_step(int step, int mode) {
    if (UpgradeOwnerFn f = UpgradeOwnerTable[step]) f(mode);
}

void ws_upgrade_type_word(Word *block) {
    Word old = block[2];
    if ((uint64_t)old >= 0x10000000) return;
    switch (ws_kind(block)) {
    case BK_FNBODY:
        // The old flag bit 4 and the fields 16-21 move up beside the version 1; the field of bits
        // 5-15 moves down one.
        block[2] = (((((old & 0x10) | 0x1000) << 11) | (old & 0x3F0000)) << 5) | ((old >> 1) & 0x7FF0) | (old & 0xF);
        break;
    case BK_CODE:
        block[2] = (((old & 0xF0000) | 0x1000000) << 4) | ((old >> 1) & 0x7FF0) | (old & 0xF);
        break;
    default:
        break;
    }
}

// ---- Walks ----

static bool is_ns_record(const Word *p) {
    return ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == NS_RECORD_TYPE && ws_block_words(p) >= NS_RECORD_WORDS;
}

Word ws_redirect_slots(Word from, Word to) {
    struct Move {
        Word from, to, moved;
    } m{from, to, 0};
    ws_walk_all_slots([](Word *slot, void *c) {
        Move *mv = static_cast<Move *>(c);
        if (*slot == mv->from) {
            *slot = mv->to;
            mv->moved++;
        }
    }, &m);
    return m.moved;
}

Word *ws_remake_block(Word **old, Word words) {
    LocalRoot hold;
    ws_add_ref(ws_word(*old));
    roots_link(&hold, ws_word(*old));
    Word *fresh = ws_alloc_words(words);
    *old = ws_ptr(hold.value);
    roots_unlink(&hold);
    (*old)[1]--;
    return fresh;
}

// ---- In-place steps ----

void ws_upgrade_fn_level() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) == BK_FNBODY && ws_block_words(p) >= 10 && ((p[2] >> 28) & 15) < 2)
            p[2] = (p[2] & ~((Word)15 << 28)) | (Word)2 << 28;
        return p;
    });
}


static bool is_short_fn_frame(const Word *p) {
    return ws_kind(p) == BK_RECORD && ((p[2] >> 12) & 15) == 3 && ws_block_words(p) < FN_FRAME_WORDS;
}

void ws_grow_old_records() {
    for (;;) {
        Word *old = nullptr;
        for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p))
            if (p[0] < 0 && is_short_fn_frame(p)) {
                old = p;
                break;
            }
        if (!old) return;
        Word *fresh = ws_remake_block(&old, FN_FRAME_WORDS);
        Word n = ws_block_words(old);
        memcpy(fresh + 1, old + 1, (size_t)(n - 1) * 8);
        memset(fresh + n, 0, (size_t)(FN_FRAME_WORDS - n) * 8);
        // The old block keeps nothing a walker would follow: its children now belong to the new
        // one, whose count is the old one's.
        old[2] = BK_RECORD;
        memset(old + 3, 0, (size_t)(n - 3) * 8);
        ws_redirect_slots(ws_word(old), ws_word(fresh));
        ws_free_block(old);
    }
}

// Words a named symbol entry needs: its header words and its NUL-ended name in whole words.
static Word symbol_words_needed(Word *e) {
    Word header = (e[2] & SYMF_OWNED) ? 7 : 6;
    Word n = ws_block_words(e), room = (n - header) * 8;
    const uint8_t *name = static_cast<const uint8_t *>(sym_name(e));
    Word bytes = 0;
    if (sym_name_wide(e)) {
        const char16_t *w = static_cast<const char16_t *>(sym_name(e));
        while (bytes + 2 <= room && w[bytes / 2]) bytes += 2;
        bytes += 2;
    } else {
        while (bytes < room && name[bytes]) bytes++;
        bytes += 1;
    }
    if (bytes > room) return n;  // no terminator inside the block: leave it whole
    return header + (bytes + 7) / 8;
}

void ws_trim_symbols() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) != BK_SYMBOL || ws_block_words(p) <= 6) return p;
        Word n = ws_block_words(p), need = symbol_words_needed(p);
        if (need >= n) return p;
        p[0] = -need;
        Word *rest = p + need;
        rest[0] = -(n - need);
        ws_free_block(rest);
        return p;
    });
}

void ws_fix_ns_refs() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) != BK_SYMBOL || ws_block_words(p) <= 6 || !ws_is_block(p[SYM_VALUE])) return p;
        Word *u = ws_ptr(p[SYM_VALUE]);
        if (ws_kind(u) != BK_SYMBOL || ws_block_words(u) != 6 || !ws_is_block(u[SYM_VALUE])) return p;
        Word ref = u[SYM_VALUE];
        if ((ws_ptr(ref)[2] & 0xFFFF) != NS_REF_TYPE) return p;
        ws_add_ref(ref);
        p[SYM_VALUE] = ref;
        Word held = ws_word(u);
        slot_release(&held);
        return p;
    });
}

// Bit 30 of every symbol entry but the unnamed ones and the unbound table heads (16-bit name
// 0xFFFF) had the opposite sense.
static void invert_symbol_bit30() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) != BK_SYMBOL || ws_block_words(p) <= 6) return p;
        if (p[SYM_RIGHT] == 0 && sym_name_wide(p) && *static_cast<char16_t *>(sym_name(p)) == 0xFFFF)
            return p;
        p[2] ^= SYMF_ATTR30;
        return p;
    });
}

void ws_clear_ns_bits() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (is_ns_record(p)) p[NS_FLAGS] &= ~(Word)0x600;
        return p;
    });
}

static void clear_symbol_bit10() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) == BK_SYMBOL) p[2] &= ~(Word)0x400;
        return p;
    });
}

// The record a namespace's word 6 named in the old layout carried a counted word 13.
static void release_old_sysvar_word() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (!is_ns_record(p) || !ws_is_block(p[NS_SYSVARS])) return p;
        Word *r = ws_ptr(p[NS_SYSVARS]);
        if (ws_kind(r) == BK_RECORD && ws_block_words(r) > 13) slot_release(&r[13]);
        return p;
    });
}

// The GUI record behind a namespace's word 9, and GUI object blocks (type 0x5085): a flag byte
// after the slots, tested only where the block holds it.
static bool record_has_bytes(const Word *r, Word end_byte) {
    Word n = r[4];
    return n >= 0 && n < ws_block_words(r) && 8 * n + end_byte <= 8 * ws_block_words(r);
}

static void fix_ns_gui_flags() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (!is_ns_record(p) || !ws_is_block(p[NS_GUI])) return p;
        Word *r = ws_ptr(p[NS_GUI]);
        if (!record_has_bytes(r, 46)) return p;
        uint8_t *b = reinterpret_cast<uint8_t *>(r) + 8 * r[4];
        if (b[40] != 0x36) return p;
        uint32_t f;
        memcpy(&f, b + 42, 4);
        f = (f & ~(uint32_t)0xC) | (f & 1) << 2;
        memcpy(b + 42, &f, 4);
        return p;
    });
}

static void fix_gui_object_bytes() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) != BK_RECORD || (p[2] & 0xFFFF) != 0x5085 || !record_has_bytes(p, 80)) return p;
        uint8_t *b = reinterpret_cast<uint8_t *>(p) + 8 * p[4];
        if (b[40] == 0x10) b[79] = 1;
        return p;
    });
}

// ---- Records of other subsystems ----

// The first slot (its holder, null for the register context, and its word) whose value test
// accepts; false when none.
struct SlotFind {
    bool (*test)(Word value);
    Word *base;
    Word *found;
};

static bool find_slot(bool (*test)(Word), Word **holder, Word *word) {
    SlotFind f{test, nullptr, nullptr};
    auto look = [](Word *slot, void *c) {
        SlotFind *x = static_cast<SlotFind *>(c);
        if (!x->found && ws_is_block(*slot) && x->test(*slot)) x->found = slot;
    };
    Word ctx = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](look, &ctx, 1, &f);
    if (f.found) {
        *holder = nullptr;
        *word = f.found - reinterpret_cast<Word *>(&reg_ctx);
        return true;
    }
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        ws_block_slots(p, look, &f);
        if (f.found) {
            *holder = p;
            *word = f.found - p;
            return true;
        }
    }
    return false;
}

static bool is_old_dmx_record(Word v) {
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == DMX_RECORD_TYPE && ws_block_words(p) == DMX_OLD_RECORD_WORDS;
}

void ws_upgrade_dmx_records() {
    Word *holder;
    Word word;
    while (find_slot(is_old_dmx_record, &holder, &word)) {
        // The holder and the record are held while the new record is made.
        LocalRoot h, r;
        roots_link(&h, holder ? ws_word(holder) : 0);
        if (holder) ws_add_ref(h.value);
        Word *slot = (holder ? holder : reinterpret_cast<Word *>(&reg_ctx)) + word;
        ws_add_ref(*slot);
        roots_link(&r, *slot);
        dmx_upgrade_record(&r.value);
        slot = (holder ? ws_ptr(h.value) : reinterpret_cast<Word *>(&reg_ctx)) + word;
        slot_release(slot);
        *slot = r.value;
        roots_unlink(&r);
        roots_unlink(&h);
        if (holder) ws_ptr(h.value)[1]--;
    }
}

void ws_upgrade_trap_levels() {
    ws_compacted = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0;) {
        if (p[0] < 0 && ws_kind(p) == BK_RECORD && frame_class(p) == FC_LOCALS) {
            trap_level_upgrade(p);
            if (ws_compacted) {
                // Blocks moved: walk again from the start; the frames done hold records now.
                ws_compacted = 0;
                p = ws_heap.start;
                continue;
            }
        }
        p += ws_block_words(p);
    }
}

// ---- System variables ----

static bool is_vector_of_pointers(const Word *b) {
    return ws_kind(b) == BK_NESTED && ws_rank(b) == 1;
}

// Makes a nested vector of n items in place of old: its first items moved over, the new ones
// empty, every reference to old redirected to it (with old's count), and old released with what
// it still holds. Answers the new vector.
static Word *remake_nested(Word *old, Word n) {
    LocalRoot hold;
    ws_add_ref(ws_word(old));
    roots_link(&hold, ws_word(old));
    Word *fresh = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(fresh), 0, (size_t)n * 8);
    old = ws_ptr(hold.value);
    roots_unlink(&hold);
    Word k = ws_array_count(old);
    if (k > n) k = n;
    for (Word i = 0; i < k; i++) {
        ws_array_data(fresh)[i] = ws_array_data(old)[i];
        ws_array_data(old)[i] = 0;
    }
    fresh[1] = old[1] - 1;
    ws_redirect_slots(ws_word(old), ws_word(fresh));
    old[1] = 1;
    Word held = ws_word(old);
    slot_release(&held);
    return fresh;
}

static Word *sysnames_list() {
    Word l = root_slot(RT_SYSNAMES);
    return ws_is_block(l) && ws_kind(ws_ptr(l)) == BK_PTRLIST ? ws_ptr(l) : nullptr;
}

static void grow_sysnames() {
    Word *l = sysnames_list();
    if (!l) return;
    int k = (int)((l[2] >> 4) & 0xFFF);
    if (k >= SVN_COUNT) return;
    Word *fresh = ws_alloc_words(3 + SVN_COUNT);
    fresh[1] = 1;
    fresh[2] = BK_PTRLIST | (Word)SVN_COUNT << 4;
    memset(fresh + 3, 0, SVN_COUNT * 8);
    l = sysnames_list();
    for (int i = 0; i < k; i++) {
        fresh[3 + i] = l[3 + i];
        l[3 + i] = 0;
    }
    slot_release(&root_slot(RT_SYSNAMES));
    root_slot(RT_SYSNAMES) = ws_word(fresh);
    for (int i = k; i < SVN_COUNT; i++) {
        Word *s = ws_new_sysname_symbol(i);
        ws_ptr(root_slot(RT_SYSNAMES))[3 + i] = ws_word(s);
    }
}

// Empty items of a block take the current block's (counted).
static void fill_from_current(Word *block) {
    Word cur = root_slot(RT_SYSVARS);
    if (!ws_is_block(cur)) return;
    Word *c = ws_ptr(cur);
    Word n = ws_array_count(c) < (Word)SVB_ITEMS ? ws_array_count(c) : (Word)SVB_ITEMS;
    for (Word i = 0; i < n; i++)
        if (!ws_is_block(ws_array_data(block)[i]) && ws_is_block(ws_array_data(c)[i])) {
            ws_array_data(block)[i] = ws_array_data(c)[i];
            ws_add_ref(ws_array_data(c)[i]);
        }
}

// The first system-variable block of fewer than 12 items held in word 6 of a namespace or word
// 7 of a class level, or null.
static Word *next_short_sysvars() {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD) continue;
        int w = is_ns_record(p) ? NS_SYSVARS : ((p[2] & 0xFFFF) == CLASS_LEVEL_TYPE && ws_block_words(p) > CL_SYSVARS) ? CL_SYSVARS : 0;
        if (!w || !ws_is_block(p[w])) continue;
        Word *b = ws_ptr(p[w]);
        if (is_vector_of_pointers(b) && ws_array_count(b) < SVB_ITEMS) return b;
    }
    return nullptr;
}

void ws_upgrade_sysvars() {
    grow_sysnames();
    // The current block first: its missing items get the clear-workspace values below, and
    // every other block takes them from it.
    Word cur = root_slot(RT_SYSVARS);
    if (ws_is_block(cur) && is_vector_of_pointers(ws_ptr(cur)) && ws_array_count(ws_ptr(cur)) < SVB_ITEMS)
        remake_nested(ws_ptr(cur), SVB_ITEMS);
    Word wv = root_slot(RT_WSVARS);
    if (ws_is_block(wv) && is_vector_of_pointers(ws_ptr(wv)) && ws_array_count(ws_ptr(wv)) != WSV_ITEMS)
        remake_nested(ws_ptr(wv), WSV_ITEMS);
    Word rarg = Rarg();
    Rarg() = 0;
    for (int n = 1; n < SVN_COUNT; n++) {
        if (n == SVN_SE || n == SVN_QUAD || n == SVN_QUOTE_QUAD || n == SVN_UNUSED) continue;
        if (n == SVN_TNAME && !ws_is_block(root_slot(RT_THREADS))) continue;
        if (!ws_is_block(*sysvar_cell(n))) sysvar_make_value(n);
    }
    Rarg() = rarg;
    while (Word *b = next_short_sysvars()) fill_from_current(remake_nested(b, SVB_ITEMS));
}

// ---- The ladder ----

// What a step is handed: the image's version, the load mode and the result being built.
struct UpgradeRun {
    int version, mode;
    uint64_t result;
};
typedef void (*UpgradeStepFn)(UpgradeRun *run);

static void release_register(int i) {
    reg_ctx.regs[i].acc = nullptr;
    slot_release(&reg_ctx.regs[i].value);
}

static void step_gui(UpgradeRun *r) {
    owner_step(UPG_GUI_OBJECTS, r->mode);
    ws_upgrade_class_records();
    slot_release(&root_slot(RT_DESTRUCTOR_QUEUE));
    if (ws_is_block(root_slot(INTERN_TABLE_SLOT))) intern_rebuild();
    owner_step(UPG_CLASS_OUTLINES, r->mode);
}
static void step_old_sysvar_word(UpgradeRun *) { release_old_sysvar_word(); }
static void step_records(UpgradeRun *r) {
    owner_step(UPG_PROPERTIES, r->mode);
    ws_grow_old_records();
    slot_release(&root_slot(RT_THIS_LEVEL));
}
static void step_classes(UpgradeRun *r) { owner_step(UPG_CLASSES, r->mode); }
static void step_outlines(UpgradeRun *r) { owner_step(UPG_CLASS_OUTLINES, r->mode); }
static void step_class_records(UpgradeRun *r) {
    ws_upgrade_class_records();
    owner_step(UPG_CLASS_OUTLINES, r->mode);
}
static void step_reference_objects(UpgradeRun *r) {
    owner_step(UPG_CLASS_OUTLINES, r->mode);
    ws_upgrade_reference_objects();
}
static void step_reference_targets(UpgradeRun *r) {
    owner_step(UPG_CLASS_OUTLINES, r->mode);
    ws_upgrade_reference_targets();
}
static void step_ns_refs(UpgradeRun *r) {
    if (r->version >= 0x0B09 && r->version <= 0x0B0B) ws_fix_ns_refs();
}
static void step_bit30(UpgradeRun *) { invert_symbol_bit30(); }
static void step_threads(UpgradeRun *r) {
    owner_step(UPG_THREAD_RECORDS, r->mode);
    release_register(REG_RARG);
    owner_step(UPG_SYSTEM_TABLES, r->mode);
    release_register(REG_RARG);
}
static void step_instances(UpgradeRun *r) {
    if (r->mode == WS_MODE_REPLACE) r->result |= UPG_INSTANCE_SETUP;
}
static void step_trim(UpgradeRun *) { ws_trim_symbols(); }
static void step_sysvars(UpgradeRun *) { ws_upgrade_sysvars(); }
static void step_tree(UpgradeRun *) {
    if (ws_is_block(root_slot(INTERN_TABLE_SLOT))) intern_rebuild();
}
static void step_memory(UpgradeRun *r) { owner_step(UPG_MEMORY_STATE, r->mode); }
static void step_bind(UpgradeRun *r) { owner_step(UPG_BIND_OPTIONS, r->mode); }
static void step_dmx_traps(UpgradeRun *) {
    ws_upgrade_sysvars();
    ws_upgrade_dmx_records();
    ws_upgrade_trap_levels();
}
static void step_ns_gui(UpgradeRun *) { fix_ns_gui_flags(); }
static void step_screen(UpgradeRun *r) {
    if (r->mode == WS_MODE_REPLACE) owner_step(UPG_SCREEN, r->mode);
}
static void step_memory_slots(UpgradeRun *r) {
    owner_step(UPG_MEMORY_STATE, r->mode);
    slot_release(&root_slot(35));
    slot_release(&root_slot(36));
}
static void step_tokens(UpgradeRun *r) { owner_step(UPG_TOKEN_TABLES, r->mode); }
static void step_gui_bytes(UpgradeRun *) { fix_gui_object_bytes(); }
static void step_bytecode(UpgradeRun *r) {
    owner_step(UPG_BYTECODE, r->mode);
    owner_step(UPG_TOKEN_TABLES, r->mode);
}
static void step_transpose(UpgradeRun *) { transpose_tables_init(); }
static void step_float_rep(UpgradeRun *r) {
    ws_upgrade_sysvars();
    if (r->mode == WS_MODE_REPLACE) {
        sf_select_float_rep(quad_fr());
        owner_step(UPG_SYMBOL_REPAIR, r->mode);
        ws_clear_ns_bits();
    }
}
static void step_ns_bits(UpgradeRun *r) {
    if (r->mode == WS_MODE_REPLACE) ws_clear_ns_bits();
}
static void step_symbol_bit10(UpgradeRun *r) {
    clear_symbol_bit10();
    owner_step(UPG_BLOCK_MEMORY, r->mode);
}

// The rows of the ladder: the versions that enter at the row, and its step.
struct UpgradeRow {
    uint16_t versions[6];
    UpgradeStepFn step;
};
static const UpgradeRow UpgradeLadder[] = {
    {{0x0B00, 0x0B01}, step_gui},
    {{0x0B02}, step_old_sysvar_word},
    {{0x0B03}, step_records},
    {{0x0B04}, step_classes},
    {{0x0B05}, step_class_records},
    {{0x0B06}, step_class_records},
    {{0x0B07, 0x0B08}, step_outlines},
    {{0x0B09, 0x0B0A}, step_reference_objects},
    {{0x0B0B}, step_ns_refs},
    {{0x0B0C}, step_bit30},
    {{0x0B0D}, step_threads},
    {{0x0B10, 0x0C00}, step_instances},
    {{0x0C01}, step_trim},
    {{0x0C02, 0x0C03, 0x0C04, 0x0C05, 0x0D00}, step_sysvars},
    {{0x0D01}, step_reference_targets},
    {{0x0D02}, step_tree},
    {{0x0D03}, step_memory},
    {{0x0D04}, step_bind},
    {{0x0D05}, step_memory},
    {{0x0D06, 0x0D07}, step_dmx_traps},
    {{0x0D08, 0x0D09}, step_ns_gui},
    {{0x0D0A}, step_screen},
    {{0x0E00}, step_memory_slots},
    {{0x0E01}, step_tokens},
    {{0x0E02, 0x0E03}, step_gui_bytes},
    {{0x0E04}, step_bytecode},
    {{0x0F00}, step_transpose},
    {{0x0F01, 0x0F02, 0x1000}, step_float_rep},
    {{0x1001}, step_ns_bits},
    {{0x1002}, step_symbol_bit10},
    {{0x1003}, nullptr},  // the common tail only
};
static const int LADDER_ROWS = (int)(sizeof UpgradeLadder / sizeof UpgradeLadder[0]);

// The row at which version enters, or -1 for a version no row lists.
static int ladder_entry(int version) {
    for (int i = 0; i < LADDER_ROWS; i++)
        for (uint16_t v : UpgradeLadder[i].versions)
            if (v && v == version) return i;
    return -1;
}

int ws_upgrade_runs_step(int version, int step_version) {
    int step = ladder_entry(step_version), entry = ladder_entry(version);
    return step >= 0 && (entry < 0 ? 0 : entry) <= step;
}

// Root slots that hold caches of the process that wrote an image, dropped at every load. Slot
// 56 is the regular-expression cache's place in other images: compiled code is never taken
// from a file (ours keeps its cache in process memory). The lists of OLE handles (slots 68 and
// 69) stay: each handle's count includes the list's reference, and a handle freed with its list
// would still be held by its OLE object (its records are forgotten at EVT_LOAD_DONE instead).
static const int DroppedRootSlots[] = {43, 52, 53, 56, 59, 60, 61, 70, 71, 72,
                                       73, 74, 75, 76, 77, 78, 79, 80};

// The handlers of EVT_LOAD_DONE forget the handles and process pointers that the image's blocks
// hold for the process that wrote it; they run before the dropped slots are released, so that
// releasing a block of those lists never frees what another process (or this one, since) owned.
static void common_tail(UpgradeRun *r) {
    evt_broadcast(EVT_LOAD_DONE);
    for (int s : DroppedRootSlots) slot_release(&root_slot(s));
    owner_step(UPG_NET_BRIDGE, r->mode);
    if (r->mode == WS_MODE_REPLACE) {
        if (r->version < 0x0D03) owner_step(UPG_MEMORY_STATE, r->mode);
        sf_select_float_rep(quad_fr());
    }
    avu_check_current();
}

uint64_t ws_post_load_upgrade(int version, int mode) {
    if (ws_post_mortem >= 1 && version != WS_VERSION) return LC_PM_LOADED;
    UpgradeRun run{version, mode, 0};
    if (version < 0x0C03) ws_upgrade_fn_level();
    int entry = ladder_entry(version);
    if (entry < 0) {
        // Not a version any writer made: said so, and every step runs.
        sys_error_note(SYSERR_UNLISTED_VERSION);
        entry = 0;
    }
    for (int i = entry; i < LADDER_ROWS; i++)
        if (UpgradeLadder[i].step) UpgradeLadder[i].step(&run);
    // Dfn blocks of fewer counted slots are not tied to a version.
    dfn_frames_upgrade();
    bc_code_upgrade();
    common_tail(&run);
    return run.result;
}
