// The search state in the window table (search.h).
#include "editor/search.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "editor/lines.h"
#include "editor/open.h"
#include "editor/searchstate.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "session.h"
#include "session/input.h"
#include "session/selection.h"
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

bool search_tell_child(QwHwnd h, int64_t message) {
    qw_send(h, (uint32_t)message, 0, 0);
    return true;
}

bool search_tell_top(QwHwnd h, int64_t message) {
    if (!jwm_ide_window_fn(h)) return true;
    qw_send(h, (uint32_t)message, 0, 0);
    qw_enum_child_windows(h, search_tell_child, message);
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
        // The compiled form fills only a part: the rest is cleared, or a saved workspace
        // would carry what the heap held there before.
        memset(start, 0, (size_t)room * sizeof(char32_t));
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
    if (en) {
        session_prepare_error(en);
        status = en == EN_LIMIT ? 1 : -1;
    }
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
    if (jwm_table() && jwm_state.count) jwm_tell_ide_windows(SEARCH_FLAGS_CHANGED);
}

void jwm_tell_ide_windows(uint32_t message) { qw_enum_thread_windows(qw_thread_id(), search_tell_top, message); }

std::u32string jwm_search_prompt_message;
void (*jwm_find_text_hook)(int kind, const char32_t *text, int32_t count);

void jwm_search_message(int kind, const char32_t *text, int32_t count) {
    if (count < 0) count = 0;
    if (kind == JWM_NO_MATCH) jwm_search_prompt_message.assign(text, (size_t)count);
    else if ((kind == JWM_SEARCH_TEXT || kind == JWM_REPLACE_TEXT) && jwm_find_text_hook)
        jwm_find_text_hook(kind, text, count);
}

// ---- Selected text ----

// The colour classes of an editor's or tracer's line from column from on (as many as classes
// holds), when the line has been coloured that far; the classes stay 0 otherwise.
static void search_line_classes(int row, int32_t line, int64_t from, Word *classes) {
    const Word *rec = ws_ptr(jwm_record_word(row));
    if (line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) return;
    Word cv = jedit_line_record(rec, line)[LR_COLOURS];
    if (!ws_is_block(cv)) return;
    Word *codes = ws_ptr(cv), n = ws_array_count(classes);
    if (ElementTypeInfoTable[ws_elem_type(codes)].size != 1 || (int64_t)ws_array_count(codes) < from + (int64_t)n) return;
    memcpy(ws_array_data(classes), (const uint8_t *)ws_array_data(codes) + from, (size_t)n);
}

int sel_get_text(int32_t hwnd) {
    slot_release(&root_slot(RT_SELECTED_TEXT));
    const TextSelection *sel = sel_get((QwHwnd)(uint32_t)hwnd);
    if (!sel || sel_empty(sel)) return 0;
    int row = jwm_index_of_hwnd(hwnd);
    int kind = jwm_window_kind(row);
    int32_t first_line = sel->start_line, last_line = sel->end_line;
    int32_t left = sel->start_col, right = sel->end_col, block = sel->block;
    if (first_line > last_line) {
        std::swap(first_line, last_line);
        std::swap(left, right);
    }
    if (block && left > right) std::swap(left, right);
    if (block) right++;  // a block's end column is its last
    EditWindowRef ref;
    roots_link(&ref.root);
    LocalRoot chain;  // the newest record, its chain ending at the first line's
    roots_link(&chain);
    for (int32_t line = first_line; line <= last_line; line++) {
        jwm_bind_record(&ref, row);
        Word text = WindowKindOps[kind].line_at(&ref, line);
        LocalRoot whole;  // the line as char32
        roots_link(&whole, text ? ws_word(views_char32_text(text)) : 0);
        Word length = whole.value ? ws_array_count(ws_ptr(whole.value)) : 0;
        int64_t from, to;
        if (block) {
            from = left, to = right;
        } else {
            from = line == first_line ? left : 0;
            to = line == last_line ? right : (int64_t)length;
        }
        from = from < 0 ? 0 : from > (int64_t)length ? (int64_t)length : from;
        to = to < from ? from : to > (int64_t)length ? (int64_t)length : to;
        Word n = (Word)(to - from);
        Word *piece = ws_alloc_array(ET_CHAR32, 1, n);
        if (n)
            memcpy(ws_array_data(piece), (char32_t *)ws_array_data(ws_ptr(whole.value)) + from,
                   (size_t)n * sizeof(char32_t));
        slot_release(&whole.value);
        roots_unlink(&whole);
        LocalRoot held;
        roots_link(&held, ws_word(piece));
        Word *classes = ws_alloc_array(ET_CHAR8, 1, n);
        if (n) memset(ws_array_data(classes), 0, (size_t)n);
        if (n && kind != WINDOW_KIND_SESSION) search_line_classes(row, line, from, classes);
        LocalRoot held_classes;
        roots_link(&held_classes, ws_word(classes));
        Word piece_text = held.value;
        held.value = 0;
        Word *rec = line_record_new(piece_text);
        if (block) rec[2] |= SEL_TEXT_BLOCK_SUBTYPE << 4;
        rec[SEL_TEXT_CLASSES] = held_classes.value;
        held_classes.value = 0;
        rec[LR_NEXT] = chain.value;
        chain.value = ws_word(rec);
        roots_unlink(&held_classes);
        roots_unlink(&held);
    }
    // Put the chain in line order.
    Word ordered = 0;
    while (chain.value) {
        Word *rec = ws_ptr(chain.value);
        Word next = rec[LR_NEXT];
        rec[LR_NEXT] = ordered;
        ordered = chain.value;
        chain.value = next;
    }
    root_slot(RT_SELECTED_TEXT) = ordered;
    roots_unlink(&chain);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return 1;
}

// ---- The session around an error ----

void session_prepare_error(uint32_t) {
    if (jedit_ide_mode) session_commit_input();
}

void session_report_error(uint32_t code) {
    if (!jedit_ide_mode) return;
    session_show_error(code);
    fflush(stderr);
}
