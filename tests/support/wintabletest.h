// Window-table rows for tests: a window of a kind with its own EditRecord.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editrec.h"
#include "editor/views.h"
#include "editor/wintable.h"

// Opens a window of the kind with a new EditRecord (hwnd, colouring mode and modified state
// given) and answers its id.
inline int wintest_open(int kind, int32_t hwnd = 0, int32_t colouring = 1, int32_t modified = 0) {
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    editrec_set_int(editref_record(&ref), ER_HWND, hwnd);
    editrec_set_int(editref_record(&ref), ER_COLOURING, colouring);
    editrec_set_int(editref_record(&ref), ER_MODIFIED, modified);
    int id = jwm_add_window(kind, 0, 0, 0, 0, 0, hwnd, &ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return id;
}

// Opens an editor on hwnd whose lines hold the texts, the lines in folded with fold depth 1;
// answers hwnd.
inline int32_t wintest_editor(const std::vector<std::u32string> &texts, const std::vector<int> &folded,
                              int32_t hwnd) {
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    Word *lines = ws_alloc_array(ET_POINTER, 1, (Word)texts.size());
    editref_record(&ref)[ER_LINES] = ws_word(lines);
    for (size_t i = 0; i < texts.size(); i++) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)texts[i].size());
        if (!texts[i].empty()) memcpy(ws_array_data(t), texts[i].data(), texts[i].size() * sizeof(char32_t));
        Word *rec = line_record_new(ws_word(t));
        ws_array_data(ws_ptr(editref_record(&ref)[ER_LINES]))[i] = ws_word(rec);
    }
    for (int l : folded) ws_ptr(ws_array_data(ws_ptr(editref_record(&ref)[ER_LINES]))[l])[LR_FLAGS] = 1;
    editrec_set_int(editref_record(&ref), ER_LINE_COUNT, (int32_t)texts.size());
    editrec_set_int(editref_record(&ref), ER_HWND, hwnd);
    jwm_add_window(WINDOW_KIND_EDITOR, 0, 0, 0, 0, 0, hwnd, &ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return hwnd;
}
