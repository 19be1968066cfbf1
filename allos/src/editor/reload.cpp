// Reloading an edit window when the variable it shows is assigned while it is open.
#include "editor/reload.h"

#include <cstdio>

#include "core/parseint.h"
#include "editor/cursor.h"
#include "editor/command.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/load.h"
#include "editor/open.h"
#include "editor/tracecmd.h"
#include "editor/wintable.h"
#include "err.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "session/dlgsub.h"
#include "session/input.h"

void (*jedit_reload_loader)(EditWindowRef *, int) = jedit_load_value;

// After a failed load: the session's pending input is committed (the error may have been
// raised while it was open).
static void reload_recover() {
    if (jwm_table() && jwm_state.count > 0 && jwm_window_kind(0) == WINDOW_KIND_SESSION) session_commit_input();
}

// The window's state after a new text: measured again, cursor and origin at the start, sized.
static void reload_settle(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    editrec_set_int(rec, ER_WIDEST, 0);
    editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    editrec_set_int(rec, ER_CHANGED, 1);
    if (editrec_int(rec, ER_MODIFIED)) jedit_post_status(rec, 3);
    jedit_set_origin(ref, 0, 0);
    jedit_set_cursor(ref, 0, 0);
    rec = editref_record(ref);
    bool given = editrec_int(rec, ER_USER_SIZED) != 0;
    if (!given) jedit_initial_size(ref, editrec_int(rec, ER_READ_ONLY) != 0);
    jedit_apply_size(ref, !given, 1);
    jedit_refresh_at_least(editref_record(ref), 4);
    jedit_later.recolour(ref);
    jedit_invalidate(editref_record(ref));
    jedit_store_caret(ref);
}

// The window takes the value (a counted copy is taken first).
static void reload_value(int id, Word value) {
    Word copy = ws_counted(value);
    reg_save(1, 8);
    frame_push_mark();
    Rslt() = copy;
    int row = jwm_row_of_id(id);
    if (row > 0) {
        EditWindowRef ref;
        roots_link(&ref.root);
        jwm_bind_record(&ref, row);
        jedit_drop_selection(&ref);
        Word *rec = editref_record(&ref);
        if (editrec_int(rec, ER_HILITE_LEN)) {
            editrec_set_int(rec, ER_HILITE_LEN, 0);
            editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
            jwm_end_mode(1);
        }
        rec = editref_record(&ref);
        int name_class = ws_is_block(rec[ER_NAME]) ? sym_class(ws_ptr(rec[ER_NAME])) : NC_VARIABLE;
        uint32_t en = err_guarded([&] { jedit_reload_loader(&ref, name_class); });
        if (en) {
            reload_recover();
            slot_release(&Rslt());
            Rslt() = ws_word(pk_vector_from_str32(U""));
            jedit_load_value(&ref, NC_VARIABLE);
            rec = editref_record(&ref);
            editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) | RO_VALUE);
            editrec_set_int(rec, ER_KIND_FLAGS, EK_CHAR_MATRIX);
            msg_box_utf32(U"Cannot display this value in editor", 80);
        }
        if (ide_remote_connected && ide_remote_connected()) {
            if (jedit_remote_send) jedit_remote_send("UpdateWindow", id, (int)jedit_current_thread());
        } else {
            reload_settle(&ref);
        }
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
    }
    slot_release(&Rslt());
    frame_pop_mark();
    reg_restore(1, 8);
    fflush(stderr);
}

void jedit_reload_window(int id, int option) {
    (void)option;
    reload_value(id, Rarg());
}

void jedit_reload_assigned(Word *symbol) {
    int id = (int)((symbol[2] & SYMF_EDIT) >> 16);
    if (!id || !jwm_table() || jwm_state.count <= 1 || jwm_row_of_id(id) <= 0) return;
    Word value = symbol[SYM_VALUE];
    if (!ws_is_block(value) || pi_kind(value) == BK_INDIRECT) return;
    reload_value(id, value);
}
