// Window-table rows for tests: a window of a kind with its own EditRecord.
#pragma once

#include <cstdint>

#include "editor/editrec.h"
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
