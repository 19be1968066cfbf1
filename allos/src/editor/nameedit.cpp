// ED on the name under the cursor (see nameedit.h).
#include "editor/nameedit.h"

#include <cstdlib>
#include <cstring>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/lines.h"
#include "editor/nameedit_cursor.h"
#include "editor/names.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "remote/workspace.h"
#include "session/dlgsub.h"
#include "session/editname.h"
#include "session/keycmds.h"

const int EDIT_TYPE_SOURCE_FILE = 8192;
const int EDIT_NAME_CHARS = 512;  // characters of a name that can be asked to edit

// Editors that are modal edits of a waiting ⎕ED.
static int nameedit_modal_rows() {
    int n = 0;
    for (int row = 1; jwm_table() && row < jwm_state.count; row++)
        if (jwm_window_kind(row) == WINDOW_KIND_EDITOR && editrec_int(ws_ptr(jwm_record_word(row)), ER_EDITOR_CALLS) > 0)
            n++;
    return n;
}

// The newest defined function's or named dfn's frame (running or suspended), edited at its
// line; 0 when there is none or its function is no longer the value of its name. A dfn frame
// keeps the name its dfn was called by (word DFN_NAME of the call's copy); an unnamed dfn is
// passed over, as the tracer passes it over.
static int nameedit_frame() {
    for (Word *f = ws_is_block(reg_ctx.frame_list) ? ws_ptr(reg_ctx.frame_list) : nullptr; f;
         f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) {
        Word *entry = nullptr;
        bool current = false;
        int line = 0;
        if (pi_is_dfn_frame(f)) {
            if ((f[DFN_FLAGS] & DFNF_DROP) || pi_kind(f[DFN_NAME]) != BK_SYMBOL) continue;
            entry = sym_follow_alias(ws_ptr(f[DFN_NAME]));
            Word v = entry[SYM_VALUE];
            current = ws_is_block(v) && pi_is_dfn_frame(ws_ptr(v)) && ws_ptr(v)[DFN_LINE] == f[DFN_LINE];
            line = (int)si_frame_line(f);
        } else {
            if (ws_kind(f) != BK_RECORD || frame_class(f) != FC_FN) continue;
            if (frame_subtype(f) != FNF_SUSPENDED && frame_subtype(f) != FNF_RUNNING) continue;
            Word fn = f[FNW_FUNCTION];
            entry = ws_is_block(fn) ? fn_name_entry(fn) : nullptr;
            current = entry && entry[SYM_VALUE] == fn;
            line = (int)(int32_t)f[FNW_LINE_NO];
        }
        if (!current) {
            msg_box_utf32(U"Can't Edit: The value of the name has changed", 80);
            return 0;
        }
        slot_release(&Rarg());
        Rarg() = ws_word(pk_symbol_name_vector(entry));
        return jedit_open_window(WINDOW_KIND_EDITOR, line, 0, nullptr, 0, 0, 0);
    }
    return 0;
}

// The name part of edit_name_at_cursor; with frames, an empty line edits the newest function.
static int nameedit_at(EditWindowRef *ref, int line, int column, bool frames) {
    Word *rec = editref_record(ref);
    int kind = jwm_kind_of_record(rec);
    bool editor_record = rec && (rec[2] & 0xFFFF) == EDIT_RECORD_TYPE && kind != WINDOW_KIND_SESSION;
    // Nothing in an editor opened with EditName Disallow, nor, while the no-edit level is up, in
    // the session or an editor opened without an EditName option (Allow edits even then).
    int edit_flag = editor_record ? editrec_int(rec, ER_FIX_MODE) : 0;
    if (edit_flag == 2 || (edit_flag == 0 && session_no_edit_level > 0)) {
        slot_release(&Rarg());
        return 0;
    }
    if (editor_record && line < 0) line = editrec_int(rec, ER_CURSOR_LINE);
    if (editor_record && column < 0) column = editrec_int(rec, ER_CURSOR_COL);
    Word text_value = root_slot(OPEN_LINE_SLOT);
    if (!ws_is_block(text_value)) text_value = kind < 0 ? 0 : WindowKindOps[kind].line_at(ref, line < 0 ? 0 : line);
    int32_t n = 0;
    char32_t *text = edit_text_chars(text_value, &n);
    int32_t used = 0;
    while (text && used < n && text[used] == U' ') used++;
    int window = jwm_id_of_record(rec);
    int before = nameedit_modal_rows();
    int opened = 0;
    if (!text || used == n) {
        free(text);
        if (frames) opened = nameedit_frame();
    } else {
        Word from = 0, length = 0;
        bool quoted = name_quoted_at(text, n, column, &from, &length);
        if (quoted || name_token_at_caret(text, n, column, &from, &length)) {
            // The name leaves the workspace's text before the open allocates.
            char32_t name[EDIT_NAME_CHARS];
            Word k = 0;
            // A line reference after the name ([3] after f) is the line the editor starts on.
            Word line_ref = quoted ? 0 : line_ref_number(text, from + length, n);
            if (quoted && length < EDIT_NAME_CHARS) {
                k = name_unquote(text + from, length, name);
            } else if (!quoted) {
                // Inside a script the name is taken in the class or namespace the line lies in.
                Word *q = ws_ptr(name_text_qualified(editor_record ? ref : nullptr, text, from, length));
                if (ws_array_count(q) < EDIT_NAME_CHARS)
                    memcpy(name, ws_array_data(q), (size_t)(k = ws_array_count(q)) * sizeof(char32_t));
                Word w = ws_word(q);
                slot_release(&w);
            }
            free(text);
            if (k)
                opened = edit_name(name, k, window, quoted ? 0 : 1, quoted ? EDIT_TYPE_SOURCE_FILE : 0, 0,
                                   line_ref > INT32_MAX ? 0 : (int)line_ref);
        } else {
            free(text);
        }
    }
    // An editor added while ⎕ED waits is one more of its modal edits.
    if (jwm_state.modal_edits > 0) jwm_state.modal_edits += nameedit_modal_rows() - before;
    return opened;
}

int edit_name_at_cursor(EditWindowRef *ref, int line, int column) { return nameedit_at(ref, line, column, true); }
int edit_name_in_line(EditWindowRef *ref, int line, int column) { return nameedit_at(ref, line, column, false); }
