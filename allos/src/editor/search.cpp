// The search state in the window table (search.h).
#include "editor/search.h"

#include <cstring>

#include "editor/searchstate.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "sysfns/errtext.h"

namespace {

const Word SEARCH_PATTERN_MAX = (Word)1 << 22;  // characters of the pattern buffer at most

// The texts of the process record as char32 copies in the table.
void search_copy_text(int word, int which) {
    LocalRoot held;
    roots_link(&held, ws_word(jwm_search_text_copy(which)));
    Word *text = views_char32_text(held.value);
    slot_release(&held.value);
    roots_unlink(&held);
    Word *t = jwm_table();
    slot_release(&t[word]);
    t[word] = ws_word(text);
}

Word search_text_of(int word, const char32_t **out) {
    Word *t = jwm_table();
    if (!t || !t[word]) return 0;
    Word *v = ws_ptr(t[word]);
    *out = (const char32_t *)ws_array_data(v);
    return ws_array_count(v);
}

bool search_roots_of_table(QwHwnd top) {
    for (int row = 0; row < jwm_state.count; row++) {
        QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND];
        if (h && qw_get_ancestor_root(h) == top) return true;
    }
    return false;
}

bool search_tell_child(QwHwnd h, int64_t) {
    qw_send(h, SEARCH_FLAGS_CHANGED, 0, 0);
    return true;
}

bool search_tell_top(QwHwnd h, int64_t) {
    if (!jwm_ide_window_fn(h)) return true;
    qw_send(h, SEARCH_FLAGS_CHANGED, 0, 0);
    qw_enum_child_windows(h, search_tell_child, 0);
    return true;
}

}  // namespace

bool (*jwm_ide_window_fn)(uint32_t hwnd) = search_roots_of_table;

int jwm_search_sync() {
    if (!jwm_table()) return 0;
    search_copy_text(WT_SEARCH_TEXT, 0);
    search_copy_text(WT_REPLACE_TEXT, 1);
    int32_t flags = jwm_search_flags();
    jwm_table()[WT_SEARCH_FLAGS] = (Word)(uint32_t)flags;
    slot_release(&jwm_table()[WT_PATTERN]);
    Word n = ws_array_count(ws_ptr(jwm_table()[WT_SEARCH_TEXT]));
    if (n == 0) return SEARCH_OK;
    // 3 characters a search character and 256 more, doubled while the compiled form (with
    // the matcher's tables) does not fit.
    int status = SEARCH_INTERNAL;
    for (Word room = 3 * n + 256; status == SEARCH_INTERNAL && room <= SEARCH_PATTERN_MAX; room *= 2) {
        slot_release(&jwm_table()[WT_PATTERN]);
        Word *pattern = ws_alloc_array(ET_CHAR32, 1, room);
        Word *t = jwm_table();
        t[WT_PATTERN] = ws_word(pattern);
        const char32_t *text = (const char32_t *)ws_array_data(ws_ptr(t[WT_SEARCH_TEXT]));
        char32_t *start = (char32_t *)ws_array_data(pattern);
        status = search_compile(text, (size_t)n, start, start + room, !(flags & 1), (flags & 4) != 0,
                                (flags & 2) != 0);
    }
    if (status != SEARCH_OK) slot_release(&jwm_table()[WT_PATTERN]);
    return status;
}

const SearchPattern *jwm_search_pattern() {
    Word *t = jwm_table();
    if (!t || !t[WT_PATTERN]) return nullptr;
    return (const SearchPattern *)ws_array_data(ws_ptr(t[WT_PATTERN]));
}

int jwm_set_search(const Word *text, int report) {
    if (!jwm_table()) return 1;
    int status = 0;
    uint32_t en = err_guarded([&] {
        jwm_set_search_text(text);
        status = jwm_search_sync();
    });
    if (en) status = en == EN_LIMIT ? 1 : -1;
    if (status == 0) return 0;
    if (report) {
        QwHwnd focus = qw_get_focus();
        const char16_t *why = en ? error_message_text(en) : search_error_text(status);
        qw_message_box(focus, why, u"Search Error", 0);
        if (focus) qw_set_focus(focus);
    }
    // The text that cannot be searched for is forgotten, in the table and the process record.
    pm_free(WindowSearchState.text[0].bytes);
    WindowSearchState.text[0] = {nullptr, 0, 0};
    if (Word *t = jwm_table()) {
        slot_release(&t[WT_SEARCH_TEXT]);
        slot_release(&t[WT_PATTERN]);
    }
    return status;
}

int jwm_set_replace(const Word *text) {
    if (!jwm_table()) return 0;
    jwm_set_replace_text(text);
    jwm_search_sync();
    return 1;
}

static Word *search_vector_of(const char32_t *text) {
    size_t n = 0;
    while (text && text[n]) n++;
    Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)n);
    if (n) memcpy(ws_array_data(v), text, n * sizeof(char32_t));
    return v;
}

int jwm_set_search_str32(const char32_t *text, int report) {
    if (!jwm_table()) return 1;
    LocalRoot held;
    roots_link(&held, ws_word(search_vector_of(text)));
    int status = jwm_set_search(ws_ptr(held.value), report);
    slot_release(&held.value);
    roots_unlink(&held);
    return status;
}

int jwm_set_replace_str32(const char32_t *text) {
    if (!jwm_table()) return 0;
    LocalRoot held;
    roots_link(&held, ws_word(search_vector_of(text)));
    int status = jwm_set_replace(ws_ptr(held.value));
    slot_release(&held.value);
    roots_unlink(&held);
    return status;
}

Word jwm_get_search_text(const char32_t **out) { return search_text_of(WT_SEARCH_TEXT, out); }
Word jwm_get_replace_text(const char32_t **out) { return search_text_of(WT_REPLACE_TEXT, out); }

void jwm_set_search_flags(int32_t set, int32_t clear) {
    jwm_set_search_flags((jwm_search_flags() & ~clear) | set);
    jwm_search_sync();
    if (jwm_table() && jwm_state.count) qw_enum_thread_windows(qw_thread_id(), search_tell_top, 0);
}
