// I-beam 4454: the search state of the session and editor windows, read (right argument 0) or
// read and replaced from the left argument (right argument 1).
//
// The left argument is a simple character vector (the new search text) or a nested vector of
// the search text, the replace text and the flags (1, 2 or 3 items). Every part of it is
// checked before anything is stored, so a refused argument leaves the state as it was.
//
// Routine: ibs_search_ibeam (the state is replaced only after every part of the left argument is
// checked).
#include "sysfns/ibeam/ibeam.h"

#include "editor/search.h"
#include "editor/searchstate.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

static const char SOURCE_S[] = "ibeam_search";

static Word *block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr; }

static bool char_vector(const Word *a) {
    return a && ws_kind(a) == BK_SIMPLE && ws_rank(a) == 1 &&
           (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR);
}

// The state as a 3-item nested vector: search text, replace text, flags.
static Word *search_state() {
    Word *z = ws_alloc_array(ET_POINTER, 1, 3);
    for (Word i = 0; i < 3; i++) ws_array_data(z)[i] = 0;
    LocalRoot hold;
    roots_link(&hold, ws_word(z));
    for (int k = 0; k < 2; k++) {
        Word *t = jwm_search_text_copy(k);
        ws_array_data(ws_ptr(hold.value))[k] = ws_word(t);
    }
    Word *f = pk_int_scalar(jwm_search_flags());
    z = ws_ptr(hold.value);
    ws_array_data(z)[2] = ws_word(f);
    hold.value = 0;
    roots_unlink(&hold);
    return z;
}

void ibs_search_ibeam() {
    int selector = 0;
    if (Word *r = block(Rarg())) {
        if (ws_rank(r) != 0) err_raise(EN_RANK, 0, 0, SOURCE_S, 1);
        selector = pk_scalar_to_int(r, 42);
        if (selector != 0 && selector != 1) err_raise(EN_VALUE, 42, 0, SOURCE_S, 2);
        slot_release(&Rarg());
    }
    Word *state = search_state();
    slot_release(&Rslt());
    Rslt() = ws_word(state);
    if (selector == 0) return;
    Word *l = block(Larg());
    if (!l) err_raise(EN_LENGTH, 0, 0, SOURCE_S, 3);
    // An enclosed text (a nested scalar) counts as a one-item nested vector.
    if (ws_rank(l) > 1 || (ws_rank(l) == 0 && ws_kind(l) != BK_NESTED)) err_raise(EN_RANK, 0, 0, SOURCE_S, 4);
    if (char_vector(l)) {
        jwm_set_search_flags(jwm_search_flags());
        jwm_set_search_text(l);
        jwm_search_sync();
        return;
    }
    if (ws_kind(l) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, SOURCE_S, 5);
    Word n = ws_array_count(l);
    if (n < 1 || n > 3) err_raise(EN_LENGTH, 0, 0, SOURCE_S, 6);
    Word *items = ws_array_data(l);
    int32_t flags = n == 3 ? pk_scalar_to_int(block(items[2]), 41) : jwm_search_flags();
    l = ws_ptr(Larg());  // the conversion may have allocated
    items = ws_array_data(l);
    Word *search = block(items[0]), *replace = n >= 2 ? block(items[1]) : nullptr;
    if (n >= 2 && !char_vector(replace)) err_raise(EN_DOMAIN, 0, 0, SOURCE_S, 7);
    if (!char_vector(search)) err_raise(EN_DOMAIN, 0, 0, SOURCE_S, 8);
    if (replace) jwm_set_replace_text(replace);
    jwm_set_search_flags(flags);
    jwm_set_search_text(search);
    jwm_search_sync();  // the window table's copies, when there is one
}
