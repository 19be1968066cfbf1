// The search state that the session and editor windows share: the last search text, the last
// replace text and the search flags. Until the IDE windows exist it is one process-wide record,
// empty at start-up, kept outside the workspace (so it outlives )CLEAR and )LOAD, as the
// windows' state does); while a window table exists it holds copies (search.h).
//
// Routines: WindowSearchState (search text, replace text, flags) kept outside the workspace,
// jwm_search_text_copy, jwm_set_search_text, jwm_set_replace_text, jwm_set_search_flags (each set
// keeps the window table's copies in step).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// One stored text: the data bytes of a simple character vector and its element type.
struct SearchText {
    uint8_t *bytes;  // process-heap copy, null when absent
    int type;
    Word count;
};

struct SearchState {
    SearchText text[2];  // 0 the search text, 1 the replace text
    int32_t flags;
};
extern SearchState WindowSearchState;

// A private copy of the search text (which 0) or the replace text (1), counted; the shared
// empty character vector when that text is absent.
Word *jwm_search_text_copy(int which);
// Store a copy of the simple character vector chars as the search or the replace text. These
// only store (nothing is allocated in the workspace); a caller then brings the window table's
// copies in step with jwm_search_sync (search.h).
void jwm_set_search_text(const Word *chars);
void jwm_set_replace_text(const Word *chars);
void jwm_set_search_flags(int32_t flags);
int32_t jwm_search_flags();
