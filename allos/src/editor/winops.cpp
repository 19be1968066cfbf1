// The operations of each window kind, and the EditRecord behind every row. Until the session's
// buffers, the editor's commands and the tracer's keys are here, each kind's row holds the least
// operations: the activation rules that need only the table's state, and commands, leaves and
// lookups that answer 0 and do nothing.
#include <cstring>

#include "editor/editrec.h"
#include "editor/wintable.h"

Word *editrec_new() {
    Word *p = ws_alloc_words(EDIT_RECORD_WORDS);
    memset(p + 1, 0, (EDIT_RECORD_WORDS - 1) * sizeof(Word));
    p[1] = 1;
    p[2] = EDIT_RECORD_TYPE;
    p[ER_REF_COUNT] = EDIT_RECORD_REFS;
    return p;
}

static int winops_no_command(EditWindowRef *, int, Word *) { return 0; }
static void winops_no_leave(EditWindowRef *) {}
static void winops_no_end_mode(EditWindowRef *, int) {}
static Word winops_no_object(EditWindowRef *, int, int) { return 0; }
static Word winops_no_line(EditWindowRef *, int) { return 0; }

// The session cannot be activated while an editor system function waits.
static int session_can_activate(EditWindowRef *) { return jwm_state.modal_edits ? -1 : 0; }

// A tracer or editor needs a window; a tracer also waits for every modal edit, an editor only
// when it is not itself the modal edit.
static int winops_window_can_activate(EditWindowRef *ref, bool tracer) {
    Word *rec = editref_record(ref);
    if (!rec || editrec_int(rec, ER_HWND) == 0) return -1;
    if (jwm_state.modal_edits == 0) return 0;
    if (tracer) return -1;
    return editrec_int(rec, ER_EDITOR_CALLS) > 0 ? 0 : -1;
}
static int tracer_can_activate(EditWindowRef *ref) { return winops_window_can_activate(ref, true); }
static int editor_can_activate(EditWindowRef *ref) { return winops_window_can_activate(ref, false); }

WindowKindOpsRow WindowKindOps[3] = {
    {session_can_activate, winops_no_command, winops_no_leave, winops_no_end_mode, winops_no_leave,
     winops_no_object, winops_no_line},
    {tracer_can_activate, winops_no_command, winops_no_leave, winops_no_end_mode, winops_no_leave,
     winops_no_object, winops_no_line},
    {editor_can_activate, winops_no_command, winops_no_leave, winops_no_end_mode, winops_no_leave,
     winops_no_object, winops_no_line},
};
