// The shared search state (searchstate.h): texts kept as byte copies in the process heap.
#include "editor/searchstate.h"

#include <cstring>

#include "memory/pockutil.h"

SearchState WindowSearchState;

static Word text_bytes(int type, Word count) { return count * ElementTypeInfoTable[type].size; }

Word *jwm_search_text_copy(int which) {
    const SearchText &t = WindowSearchState.text[which];
    if (!t.bytes) return pk_vector_from_str8(nullptr);
    Word *v = ws_alloc_array(t.type, 1, t.count);
    if (t.count) memcpy(ws_array_data(v), t.bytes, (size_t)text_bytes(t.type, t.count));
    return v;
}

static void searchstate_store(SearchText *t, const Word *chars) {
    int type = ws_elem_type(chars);
    Word count = ws_array_count(chars), n = text_bytes(type, count);
    // One byte at least, so that an empty text is present rather than absent.
    uint8_t *copy = static_cast<uint8_t *>(pm_alloc((size_t)n + 1, "searchstate", __LINE__));
    if (n) memcpy(copy, const_cast<Word *>(chars) + 3 + ws_rank(chars), (size_t)n);
    pm_free(t->bytes);
    *t = {copy, type, count};
}

void jwm_set_search_text(const Word *chars) { searchstate_store(&WindowSearchState.text[0], chars); }
void jwm_set_replace_text(const Word *chars) { searchstate_store(&WindowSearchState.text[1], chars); }
void jwm_set_search_flags(int32_t flags) { WindowSearchState.flags = flags; }
int32_t jwm_search_flags() { return WindowSearchState.flags; }
