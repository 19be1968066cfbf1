// Indirect-value allocation and the external-value writer.
//
// Plan: external_write first collapses the value (external_collapse): items that are the very
// blocks of the value last read or written (the variable's cache, which is what the file holds)
// are unchanged, so assigning a variable its own value writes nothing and assigning one item of
// it writes that item alone, at a longer path. What is left
// is walked over its nested arrays: a nested array small enough and free of indirect values
// (value_one_piece) is one piece; a larger one is a header (rank and shape) whose items follow
// as pieces of their own, each at its index path.
#include "names/extvalue.h"

#include <vector>

#include "core/nested/trav.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "names/fsup.h"

static const char EXTVALUE_SOURCE[] = "extvalue";

ExtFileLayer ext_file_layer;


Word *indirect_alloc(Word n, int subtype) {
    Word *p = ws_alloc_words(n);
    p[1] = 1;
    p[2] = BK_INDIRECT | (Word)(subtype & 0xFFF) << 4 | (Word)1 << 16;
    for (Word i = 3; i < n; i++) p[i] = 0;
    return p;
}

ReleaseAnswer external_release(Word *p) {
    if (p[EXT_PATH_LENGTH] == 0 && p[EXT_SOURCE] && ext_file_layer.source_close)
        ext_file_layer.source_close(p[EXT_SOURCE]);
    return RELEASE_FREE;
}

// ---- One piece ----

// Pre routine: notes an indirect value in the context's flag and stops there.
static Word find_indirect(Word *slot, Word, Word flags, Word context) {
    if (ws_is_block(*slot) && ws_kind(ws_ptr(*slot)) == BK_INDIRECT) {
        *reinterpret_cast<bool *>(context) = true;
        return 0;
    }
    return flags;
}

int value_one_piece(Word *slot) {
    // The walk needs a root of its own: the slot may be a walk's own slot.
    bool found = false;
    LocalRoot walk;
    roots_link(&walk, *slot);
    ws_add_ref(*slot);
    trav_walk(find_indirect, nullptr, &walk.value,
              trav_kind_bit(BK_NESTED) | trav_kind_bit(BK_FNNODE), reinterpret_cast<Word>(&found));
    slot_release(&walk.value);
    roots_unlink(&walk);
    // Sizes are asked only without indirect values: some subtypes cannot be measured.
    return !found && ws_value_bytes(*slot) <= EXT_PIECE_BYTES;
}

// ---- The writer ----

static std::vector<int32_t> write_path;
const int32_t *ext_write_path;
Word ext_write_path_length;

static void path_sync() {
    ext_write_path = write_path.data();
    ext_write_path_length = (Word)write_path.size();
}

static Word &value_slot() { return reg_ctx.regs[REG_WORK].value; }

// Whether the stored array has the array's rank and shape.
static bool extvalue_same_shape(const Word *target, const Word *a) {
    if (!ext_file_layer.shape) return false;
    Word shape[16];
    int rank = ext_file_layer.shape(target[EXT_SOURCE], shape);
    if (rank != ws_rank(a)) return false;
    for (int k = 0; k < rank; k++)
        if (shape[k] != a[3 + k]) return false;
    return true;
}

bool external_collapse(const Word *target, Word old) {
    write_path.assign(target + EXT_PATH, target + EXT_PATH + target[EXT_PATH_LENGTH]);
    path_sync();
    for (;;) {
        Word v = value_slot();
        if (v == old && old) {  // the very value the file holds
            slot_release(&value_slot());
            return false;
        }
        if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_NESTED) return true;
        if (!ws_is_block(old) || ws_kind(ws_ptr(old)) != BK_NESTED) return true;
        Word *a = ws_ptr(v);
        Word *o = ws_ptr(old);
        Word n = ws_array_count(a), on = ws_array_count(o);
        Word changed = 0, last = 0;
        bool shape_checked = false;
        for (Word i = 0; i < (n ? n : 1); i++) {  // an empty array: its prototype
            if (i >= (on ? on : 1) || ws_array_data(a)[i] != ws_array_data(o)[i]) {
                changed++;
                last = i;
                continue;
            }
            if (!shape_checked && !extvalue_same_shape(target, a)) return true;
            shape_checked = true;
        }
        if (!changed) {
            slot_release(&value_slot());
            return false;
        }
        if (n < 2 || changed != 1) return true;
        Word item = ws_array_data(a)[last];
        old = ws_array_data(o)[last];
        ws_add_ref(item);
        slot_release(&value_slot());
        value_slot() = item;
        write_path.push_back((int32_t)last);
        path_sync();
    }
}

struct WriteWalk {
    Word base;      // the length of the path the walk starts from
    Word previous;  // the depth of the previous visit
};

// Pre routine of the writer: keeps the path in step with the walk, then writes a header (and
// descends) or a whole piece (and does not).
static Word write_visit(Word *slot, Word depth, Word flags, Word context) {
    WriteWalk *w = reinterpret_cast<WriteWalk *>(context);
    if (depth > w->previous) {
        write_path.push_back(0);
    } else if (depth > 0) {
        write_path.resize(w->base + depth);
        write_path.back()++;
    }
    w->previous = depth;
    path_sync();
    fsup_resolve(slot, 0, 0);
    Word v = *slot;
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED && !value_one_piece(slot)) {
        Word *a = ws_ptr(*slot);  // the look walks the value, which can move it
        ext_file_layer.write_header(ext_write_path, ext_write_path_length, ws_rank(a), a + 3);
        return flags;
    }
    ext_file_layer.write_piece(slot, ext_write_path, ext_write_path_length);
    return 0;  // written whole: its items are not visited
}

void external_write(Word *target) {
    if (!ext_file_layer.write_begin) err_raise(EN_NONCE, 0, 0, EXTVALUE_SOURCE, EXTVALUE_LINE_NO_LAYER);
    // The value the variable last read or wrote (word 3) is what the file holds: what the new
    // value shares with it need not be written again. The cache goes while the file changes
    // and holds the new value once it is written.
    LocalRoot old, fresh;
    roots_link(&old, ws_ptr(*target)[3]);
    ws_ptr(*target)[3] = 0;
    roots_link(&fresh, value_slot());
    ws_add_ref(fresh.value);
    if (external_collapse(ws_ptr(*target), old.value)) {
        ext_file_layer.write_begin(ws_ptr(*target)[EXT_SOURCE]);
        WriteWalk w = {(Word)write_path.size(), 0};
        trav_walk(write_visit, nullptr, &value_slot(), trav_kind_bit(BK_NESTED),
                  reinterpret_cast<Word>(&w));
        slot_release(&value_slot());
        write_path.clear();
        path_sync();
        ext_file_layer.write_end();
    }
    ws_ptr(*target)[3] = fresh.value;
    fresh.value = 0;
    roots_unlink(&fresh);
    slot_release(&old.value);
    roots_unlink(&old);
}
