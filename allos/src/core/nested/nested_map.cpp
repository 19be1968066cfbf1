// Nested arrays copied with their simple items mapped (see nested_map.h).
//
// The path holds, for each level from the top, the array being copied and its copy (both
// counted, in a pointer vector held by a local root, grown by doubling); a plain vector holds
// the next position at each level. A copy starts with every item 0, so an error part way
// releases only what was stored.
#include "core/nested/nested_map.h"

#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "memory/regs.h"

namespace {

// The items of v a copy walks, or 0 when v is not a nested array walked here.
Word walked_items(Word v, bool empty_proto) {
    if (!pi_is_block(v) || ws_kind(ws_ptr(v)) != BK_NESTED) return 0;
    Word n = ws_array_count(ws_ptr(v));
    return n ? n : empty_proto ? 1 : 0;
}

// Level d of the path: the array in the root v (counted here) and a new copy of its shape,
// every item (and the prototype slot) 0; the path grows as needed. Blocks are read again after
// each allocation, which may move them.
void nested_map_path_push(LocalRoot *path, Word d, LocalRoot *v) {
    Word cap = ws_array_count(ws_ptr(path->value));
    if (2 * d + 2 > cap) {
        Word *q = ws_alloc_array(ET_POINTER, 1, 2 * cap);
        q[3] = 2 * cap;
        Word *p = ws_ptr(path->value);
        memcpy(ws_array_data(q), ws_array_data(p), (size_t)cap * sizeof(Word));
        memset(ws_array_data(q) + cap, 0, (size_t)cap * sizeof(Word));
        memset(ws_array_data(p), 0, (size_t)cap * sizeof(Word));  // the counts moved to q
        slot_release(&path->value);
        path->value = ws_word(q);
    }
    ws_add_ref(v->value);
    ws_array_data(ws_ptr(path->value))[2 * d] = v->value;
    int rank = ws_rank(ws_ptr(v->value));
    Word n = ws_array_count(ws_ptr(v->value));
    Word *c = ws_alloc_array(ET_POINTER, rank, n);
    Word *src = ws_ptr(v->value);
    memcpy(c + 3, src + 3, (size_t)rank * sizeof(Word));
    memset(ws_array_data(c), 0, (size_t)(n ? n : 1) * sizeof(Word));
    ws_array_data(ws_ptr(path->value))[2 * d + 1] = ws_word(c);
}

}  // namespace

void nested_map(void (*leaf)(), bool empty_proto) {
    if (!walked_items(Rarg(), empty_proto)) return leaf();
    const Word START = 16;  // room for 8 levels
    LocalRoot saved, path;
    roots_link(&saved, reg_take(REG_RARG));
    Word *p = ws_alloc_array(ET_POINTER, 1, START);
    p[3] = START;
    memset(ws_array_data(p), 0, START * sizeof(Word));
    roots_link(&path, ws_word(p));
    LocalRoot item;
    roots_link(&item, 0);
    std::vector<Word> pos{0};
    nested_map_path_push(&path, 0, &saved);
    for (;;) {
        Word d = (Word)pos.size() - 1;
        Word *levels = ws_array_data(ws_ptr(path.value));
        Word src = levels[2 * d];
        if (pos.back() == walked_items(src, empty_proto)) {
            // This level is done: its copy goes into its parent's, or is the result.
            Word copy = levels[2 * d + 1];
            levels[2 * d + 1] = 0;
            slot_release(&levels[2 * d]);
            pos.pop_back();
            if (pos.empty()) {
                pi_reg_set(REG_RSLT, copy);
                break;
            }
            ws_array_data(ws_ptr(levels[2 * d - 1]))[pos.back()++] = copy;
            continue;
        }
        item.value = ws_array_data(ws_ptr(src))[pos.back()];
        ws_add_ref(item.value);
        if (walked_items(item.value, empty_proto)) {
            nested_map_path_push(&path, d + 1, &item);
            slot_release(&item.value);
            pos.push_back(0);
            continue;
        }
        pi_reg_set(REG_RARG, item.value);  // the count moves to the register
        item.value = 0;
        leaf();
        pi_reg_set(REG_RARG, 0);
        Word mapped = reg_take(REG_RSLT);
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(path.value))[2 * d + 1]))[pos.back()++] = mapped;
    }
    roots_unlink(&item);
    slot_release(&path.value);
    roots_unlink(&path);
    pi_reg_set(REG_RARG, saved.value);
    roots_unlink(&saved);
}
