// Opening edit and trace windows, finding the editor that already shows a name, SingleTrace's
// one trace window, and captions.
//
// Plan: jedit_open_window resolves the name first (an editor already showing it wins), then
// builds the EditRecord under a guard of its own: whatever fails after that point closes the
// row made so far, releases the record and signals the same error again. The record is held
// by a window reference (a local root) throughout; every pointer into it is taken again after
// an allocation.
#include "editor/open.h"

#include <cstring>
#include <string>

#include "config.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "dotnet/members.h"
#include "editor/colour.h"
#include "editor/command.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/fix.h"
#include "editor/gutter.h"
#include "editor/highlight.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/load.h"
#include "editor/outline.h"
#include "editor/trace.h"
#include "editor/tracecmd.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/classes.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "ide/traceform.h"
#include "ide/traceform/formopen.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "remote/windows.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "sysfns/errtext.h"

int32_t jedit_ide_mode = 0;
int32_t jedit_ed_in_progress = 0;

// The row's form through the trace forms' opener, cascaded from the reference (the last
// editor's form), the opening's flags given on as the form's (fix mode 2's bit, 0x10000, is no
// form flag: edit-only mode adds that itself). Answers the text window the form made for the row.
static QwHwnd open_form(int width, int height, const char16_t *caption, Word, QwHwnd reference, uint32_t flags,
                        Word, int row) {
    int kind = jwm_window_kind(row);
    QwHwnd form = trace_form_open(kind, row, width, height, caption, jedit_open_parent, reference, flags & ~TF_EDIT_ONLY, 0);
    if (!form) return 0;
    QwHwnd text = trace_form_text_window(form);
    return text ? text : form;
}
QwHwnd (*jedit_form_opener)(int, int, const char16_t *, Word, QwHwnd, uint32_t, Word, int) = open_form;
QwHwnd jedit_open_parent;
void (*jedit_remote_send)(const char *, int, int) = remote_editor_notice;
void (*jedit_gui_text)(const char16_t *);
// A name of an object's space bound to the object's member, as the interpreter binds it.
static bool open_bind_member(Word *entry) { return sym_bind_external(0, &entry, SBE_EVENT_NAMES) != 0; }
bool (*jedit_bind_external)(Word *) = open_bind_member;
uint32_t (*jedit_current_thread)() = thread_current_tid;

static bool open_remote_linked() { return ide_remote_connected && ide_remote_connected(); }

// ---- Frames of the state indicator ----

static bool open_is_fn_frame(const Word *f) {
    return ws_kind(f) == BK_RECORD && frame_class(f) == 3 &&
           (frame_subtype(f) == 8 || frame_subtype(f) == 9);
}
static Word *open_older(const Word *f) { return ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr; }
static Word *open_top_frame() {
    return ws_is_block(reg_ctx.frame_list) ? ws_ptr(reg_ctx.frame_list) : nullptr;
}

// A level a tracer can show: a defined function's frame, a named dfn's, or an unnamed dfn's
// whose code lies in a named function.
static bool open_is_level(Word *f) {
    Word *entry;
    return open_is_fn_frame(f) || (pi_is_dfn_frame(f) && trace_level_shown(f, &entry));
}

Word *jedit_innermost_traced_frame() {
    for (Word *f = open_top_frame(); f; f = open_older(f))
        if (open_is_level(f)) return f;
    return nullptr;
}

// Whether a localisation frame of the current thread holds the entry among its names with no
// window of its own (a local name without a value opens as a vector of lines).
static bool open_entry_localised(Word entry) {
    for (Word *f = open_top_frame(); f; f = open_older(f)) {
        if (ws_kind(f) != BK_RECORD || frame_class(f) != FC_LOCALS) continue;
        Word words = ws_block_words(f), room = f[4];
        for (Word i = 0; i < room && LOCALS_FIRST_TRIPLE + 3 * i + LOCT_STATE < words; i++) {
            const Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL] == entry && !(t[LOCT_STATE] & LOCS_WINDOW)) return true;
        }
    }
    return false;
}

int jedit_find_reusable_trace(Word frame) {
    Word *to = ws_ptr(frame);
    for (Word *f = open_older(to); f; f = open_older(f)) {
        if (!open_is_level(f)) continue;
        int id = frame_window(f);
        if (id <= 0 || jwm_row_of_id(id) < 0 || jwm_kind_of_id(id) != WINDOW_KIND_TRACER) continue;
        frame_set_window(f, 0);
        frame_set_window(to, id);
        return id;
    }
    return 0;
}

// ---- Window references ----

static void open_hold(EditWindowRef *ref, int row) {
    roots_link(&ref->root);
    jwm_bind_record(ref, row);
}
static void open_drop(EditWindowRef *ref) {
    slot_release(&ref->root.value);
    roots_unlink(&ref->root);
}
static Word *open_rec(EditWindowRef *ref) { return editref_record(ref); }

void jedit_store_caret(EditWindowRef *ref) {
    Word *rec = open_rec(ref);
    int row = jwm_row_of_record(rec);
    if (row < 0) return;
    int32_t *v = jwm_row_values(row);
    v[WR_CURSOR_ROW] = editrec_int(rec, ER_CURSOR_LINE) - editrec_int(rec, ER_TOP_LINE);
    v[WR_CURSOR_COL] = editrec_int(rec, ER_CURSOR_COL) + jedit_gutter_cols(ref) - editrec_int(rec, ER_LEFT_COL);
}

static void open_select_row(int row) {
    if (jwm_show_window_hook) jwm_show_window_hook(row);
    else jwm_state.current = row;
}

int jedit_retarget_window(int id, int show) {
    Word *frame = jedit_innermost_traced_frame();
    int row = jwm_row_of_id(id);
    if (!frame || row < 0) return id;
    // The function and its name are held: finding the block and loading the text allocate.
    LocalRoot fn, entry;
    Word *named = nullptr;
    Word level_fn = trace_level_shown(frame, &named);
    roots_link(&fn, ws_is_block(level_fn) ? ws_counted(level_fn) : 0);
    roots_link(&entry, fn.value && named ? ws_counted(ws_word(named)) : 0);
    EditWindowRef ref;
    open_hold(&ref, row);
    int line = entry.value && jedit_window_edits_class(id, ws_ptr(entry.value)) ? jedit_definition_line(&ref, entry.value) : -1;
    if (line >= 0) {
        // The script shown holds the function: only the place of its block changes.
        editrec_set_int(open_rec(&ref), ER_HEADER_OFFSET, line);
        jedit_load_marks(&ref, jwm_window_kind(row));
        jedit_invalidate(open_rec(&ref));
        if (show) open_select_row(row);
        if (jedit_remote_send) jedit_remote_send("UpdateWindow", id, (int)jedit_current_thread());
    } else if (fn.value) {
        Word *rec = open_rec(&ref);
        if (entry.value && entry.value != rec[ER_NAME]) {
            slot_release(&rec[ER_NAME]);
            rec[ER_NAME] = ws_counted(entry.value);
        }
        jedit_function_text(&ref, fn.value);
        rec = open_rec(&ref);
        editrec_set_int(rec, ER_KIND_FLAGS, EK_FUNCTION);
        editrec_set_int(rec, ER_WIDEST, 0);
        editrec_set_int(rec, ER_MODIFIED, 1);
        jedit_refresh_at_least(rec, 4);
        newcol_refresh(&ref);
        jedit_load_marks(&ref, jwm_window_kind(row));
        jedit_invalidate(open_rec(&ref));
        if (show) open_select_row(row);
        if (jedit_remote_send) jedit_remote_send("UpdateWindow", id, (int)jedit_current_thread());
        jedit_update_caption(id);
    }
    open_drop(&ref);
    slot_release(&entry.value);
    roots_unlink(&entry);
    slot_release(&fn.value);
    roots_unlink(&fn);
    return id;
}

void jedit_trace_frame_popped(int id) {
    Word *frame = ide_options.single_trace ? jedit_innermost_traced_frame() : nullptr;
    if (frame && frame_window(frame) == 0 && jwm_row_of_id(id) >= 0) {
        frame_set_window(frame, id);
        jedit_retarget_window(id, 0);
        frame = jedit_innermost_traced_frame();
        trace_sync_frame(frame, trace_level_line(frame));
        return;
    }
    if (jwm_row_of_id(id) >= 0) jwm_close_by_id(id, 1);
}

// ---- The open editor of a name ----

struct OpenMatch {
    Word entry;
    int id;
};

// Whether the name entry lies in the space, or one nested in it.
static bool open_entry_within(Word *entry, Word space) {
    Word *owner = sym_owner_space(entry);
    return owner && ns_is_within(ws_word(owner), space);
}

// Whether the row's window shows the entry (or the script the entry lies in).
static int open_match_row(int row, void *data) {
    OpenMatch *m = (OpenMatch *)data;
    int kind = jwm_window_kind(row);
    if (kind == WINDOW_KIND_SESSION) return 0;
    Word rec_word = jwm_record_word(row);
    if (!ws_is_block(rec_word)) return 0;
    Word *rec = ws_ptr(rec_word);
    Word *entry = ws_ptr(m->entry);
    int32_t id = jwm_row_values(row)[WR_ID];
    bool match = false;
    if (editrec_int(rec, ER_KIND_FLAGS) & EK_SCRIPTS) {
        Word own = rec[ER_NAME];
        Word value = ws_is_block(own) ? ws_ptr(own)[SYM_VALUE] : 0;
        match = own == m->entry || (ws_is_block(value) && ns_space_of(value) &&
                                    open_entry_within(entry, ws_word(ns_space_of(value))));
    } else {
        match = rec[ER_NAME] == m->entry && (int32_t)((entry[2] & SYMF_EDIT) >> 16) == id;
    }
    if (!match) return 0;
    if (kind == WINDOW_KIND_TRACER) {
        // Only the function on top of the stack, which the window then edits: a tracer tied to
        // another frame does not.
        Word *top = jedit_innermost_traced_frame(), *shown;
        if (!top || trace_level_shown(top, &shown) != entry[SYM_VALUE]) return 0;
        Word *frame = threads_find_traced(id);
        if (frame && frame != top) return 0;
        jwm_row_values(row)[WR_KIND] = WINDOW_KIND_EDITOR;
        jwm_state.tracers--;
        editrec_set_int(rec, ER_TRACE_RETURN, editrec_int(rec, ER_CURSOR_LINE) + 1);
        editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) & RO_OPENED);
    }
    m->id = id;
    return 1;
}

int jedit_activate_open_editor(Word *entry) {
    if (!entry || !jwm_table()) return 0;
    OpenMatch m = {ws_word(entry), 0};
    for (int row = 0; row < jwm_state.count; row++)
        if (open_match_row(row, &m)) break;
    if (!m.id) return 0;
    int row = jwm_row_of_id(m.id);
    QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
    if (h && qw_is_iconic(h)) qw_show_window(h, SW_RESTORE);
    open_select_row(row);
    if (jedit_remote_send) jedit_remote_send("GotoWindow", m.id, 0);
    EditWindowRef ref;
    open_hold(&ref, row);
    if (jedit_ed_in_progress) editrec_set_int(open_rec(&ref), ER_EDITOR_CALLS, jedit_ed_in_progress);
    open_drop(&ref);
    return m.id;
}

// ---- Captions ----

int jedit_caption_text(EditWindowRef *ref, char16_t *buf, int size) {
    std::u16string caption;
    Word *rec = open_rec(ref);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if ((kind == EK_FUNCTION || (kind & EK_SCRIPTS)) && editrec_int(rec, ER_LINE_COUNT) > 0) {
        Word *text = jedit_line_text(rec, 0);
        const char32_t *t = (const char32_t *)ws_array_data(text);
        int64_t n = (int64_t)ws_array_count(text), length = 0;
        int64_t start = kind == EK_FUNCTION ? line_header_name(t, n, &length) : line_script_name(t, n, &length);
        for (int64_t i = 0; i < length; i++) caption += (char16_t)t[start + i];
    }
    if (caption.empty() && ws_is_block(rec[ER_NAME])) {
        Word *entry = ws_ptr(rec[ER_NAME]);
        if (sym_name_wide(entry)) caption = (const char16_t *)sym_name(entry);
        else
            for (const char *c = (const char *)sym_name(entry); *c; c++) caption += (char16_t)(uint8_t)*c;
    }
    if (caption.empty()) caption = u"[Untitled]";
    if (ws_is_block(rec[ER_SPACE])) {
        char16_t space[2048];
        size_t length = ns_display_name(rec[ER_SPACE], space, 2048);
        if (length > 0 && length < 2047 && !(space[0] == u'#' && length == 1))
            caption = std::u16string(space, length) + u"." + caption;
    }
    if (caption.size() > 2047) caption.resize(2047);
    uint32_t tid = jedit_current_thread();
    if (caption.size() < 245 && tid != 0) {
        char16_t text[256];
        Word n = thread_caption(tid, text, 256);
        caption += u" (Tid: ";
        caption += std::u16string(text, (size_t)n);
        caption += u")";
    }
    int n = (int)caption.size() < size - 1 ? (int)caption.size() : size - 1;
    memcpy(buf, caption.data(), (size_t)n * sizeof(char16_t));
    buf[n] = 0;
    return n;
}

void jedit_update_caption(int id) {
    int row = jwm_row_of_id(id);
    if (row < 0) return;
    EditWindowRef ref;
    open_hold(&ref, row);
    char16_t caption[2400], shown[2400];
    jedit_caption_text(&ref, caption, 2400);
    open_drop(&ref);
    QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
    if (!h || !qw_is_window(h)) return;
    // The window's own form: a docked one's root is the session form, whose caption is the session's.
    QwHwnd frame = trace_text_window_form(h);
    if (!frame) frame = qw_get_ancestor_root(h);
    qw_get_window_text(frame, shown, 2400);
    if (std::u16string(shown) != caption) qw_set_window_text(frame, caption);
}

// ---- Opening ----

// The entry named in Rarg (consumed), made when missing; counted in *slot. The session's edit
// routine puts the entry itself there.
static void open_resolve_name(Word *slot, bool create) {
    if (pi_kind(Rarg()) == BK_SYMBOL) {
        slot_release(slot);
        *slot = Rarg();
        Rarg() = 0;
        return;
    }
    if (pi_kind(Rarg()) != BK_SIMPLE || ws_rank(ws_ptr(Rarg())) > 1 ||
        (ws_array_count(ws_ptr(Rarg())) && !ws_is_char_type(ws_elem_type(ws_ptr(Rarg())))))
        err_raise(EN_DOMAIN, 0, 0, "jedit", 101);
    LocalRoot name;
    roots_link(&name, ws_counted(Rarg()));
    Word *entry = sym_resolve_array(&name.value, nullptr, nullptr, create ? SRA_CREATE : 0);
    while (entry && sym_class(entry) == NC_ALIAS && ws_is_block(entry[SYM_VALUE]) &&
           pi_kind(entry[SYM_VALUE]) == BK_SYMBOL)
        entry = ws_ptr(entry[SYM_VALUE]);
    slot_release(slot);
    if (entry) *slot = ws_counted(ws_word(entry));
    slot_release(&name.value);
    roots_unlink(&name);
}

// The form flags: the caller's, and what the text and the record say.
static uint32_t open_form_flags(const Word *rec, uint32_t flags) {
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if (editrec_int(rec, ER_LINE_COUNT) > editrec_int(rec, ER_VIS_ROWS)) flags |= 1;
    if (editrec_int(rec, ER_WIDEST) > editrec_int(rec, ER_VIS_COLS)) flags |= 2;
    if (kind == EK_FUNCTION) flags |= 4;
    if (jedit_ed_in_progress) flags |= 0x20;
    if ((kind & (EK_SCRIPTS | EK_MULTIPLE)) && !(flags & EOF_NO_SCRIPT)) flags |= 0x100;
    if (editrec_int(rec, ER_READ_ONLY)) flags |= 0x200000;
    return flags;
}

// The steps of opening after the existing editors were searched; answers the id.
static int open_build(EditWindowRef *ref, Word *entry_slot, int kind, int line,
                      int32_t object_kind, int32_t *out, Word data, uint32_t flags, Word value,
                      int *made) {
    Word *rec = open_rec(ref);
    editrec_set_int(rec, ER_START_LINE, line);
    editrec_set_int(rec, ER_CURSOR_LINE, line);
    if (flags & EOF_READ_ONLY) editrec_set_int(rec, ER_READ_ONLY, RO_OPENED);
    editrec_set_int(rec, ER_FIX_MODE, (flags & EOF_FIX_MODE2) ? 2 : (flags & EOF_FIX_MODE1) ? 1 : 0);
    editrec_set_int(rec, ER_EDITOR_CALLS, jedit_ed_in_progress);
    editrec_set_int(rec, ER_KIND_FLAGS, EK_FUNCTION);
    if (ws_is_block(*entry_slot)) {
        Word *space = sym_owner_space(ws_ptr(*entry_slot));
        rec[ER_NAME] = ws_counted(*entry_slot);
        if (space) rec[ER_SPACE] = ws_counted(ws_word(space));
    }
    bool script = jedit_locate_definition(ref, kind, 0);
    if (!script) {
        rec = open_rec(ref);
        Word entry = rec[ER_NAME];
        int name_class = ws_is_block(entry) ? sym_class(ws_ptr(entry)) : NC_UNDEFINED;
        if (!Rslt() && ws_is_block(entry) && ws_is_block(ws_ptr(entry)[SYM_VALUE]))
            pi_reg_set(REG_RSLT, ws_counted(ws_ptr(entry)[SYM_VALUE]));
        if (!Rslt() && ws_is_block(entry) && jedit_bind_external(ws_ptr(entry)) &&
            ws_is_block(ws_ptr(entry)[SYM_VALUE]))
            pi_reg_set(REG_RSLT, ws_counted(ws_ptr(entry)[SYM_VALUE]));
        Word v = Rslt();
        if (pi_kind(v) == BK_FNBODY && (ws_ptr(v)[2] & FNT_LOCKED)) {
            slot_release(&Rslt());
            if (kind == WINDOW_KIND_EDITOR) {
                if ((flags & EOF_QUIET) && jedit_gui_text) jedit_gui_text(u"Can't Edit");
                else if (!(flags & EOF_QUIET)) msg_box_fmt("Can't Edit");
            }
            return 0;
        }
        if (!v) {
            rec = open_rec(ref);
            editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) & RO_OPENED);
            int32_t fresh = object_kind ? object_kind
                            : ws_is_block(rec[ER_NAME]) && open_entry_localised(rec[ER_NAME]) ? EK_NESTED
                                                                                             : EK_FUNCTION;
            editrec_set_int(rec, ER_KIND_FLAGS, fresh);
            jedit_start_empty(ref, line);
        } else {
            jedit_load_value(ref, name_class);
        }
    }
    rec = open_rec(ref);
    int32_t ek = editrec_int(rec, ER_KIND_FLAGS);
    if (script) editrec_set_int(rec, ER_CURSOR_LINE, editrec_int(rec, ER_CURSOR_LINE) + editrec_int(rec, ER_HEADER_OFFSET));
    jedit_measure_width(ref);
    bool fit = (kind == WINDOW_KIND_TRACER && !ide_options.single_trace) ||
               editrec_int(open_rec(ref), ER_READ_ONLY) || (flags & EOF_QUIET);
    jedit_initial_size(ref, fit);
    rec = open_rec(ref);
    if ((flags & EOF_QUIET) && ek == EK_SIGNATURE) {
        editrec_set_int(rec, ER_REQ_ROWS, editrec_int(rec, ER_LINE_COUNT));
        editrec_set_int(rec, ER_REQ_COLS, editrec_int(rec, ER_WIDEST));
    }
    editrec_set_int(rec, ER_VIS_ROWS, editrec_int(rec, ER_REQ_ROWS));
    editrec_set_int(rec, ER_VIS_COLS, editrec_int(rec, ER_REQ_COLS));
    int colouring = 0;
    if (!(editrec_int(rec, ER_READ_ONLY) & RO_VALUE)) {
        colouring = (ek & EK_APL_COLOURED) ? 1 : 0;
        if (ek == EK_NESTED && editrec_int(rec, ER_LINE_COUNT) > 0) {
            Word *t = jedit_line_text(rec, 0);
            const char32_t *c = (const char32_t *)ws_array_data(t);
            Word n = ws_array_count(t), i = 0;
            while (i < n && c[i] == U' ') i++;
            if (i < n && c[i] == U'{') colouring = 2;
            if (i < n && c[i] == U'<') colouring = 3;
        }
    }
    editrec_set_int(rec, ER_COLOURING, colouring);
    if (ek == EK_FUNCTION && ide_options.auto_format) jedit_autoformat_column(ref);
    rec = open_rec(ref);
    // The first full colouring pass also builds a script's outline, which folding and the
    // marks of its function blocks read.
    jedit_refresh_at_least(rec, 4);
    newcol_refresh(ref);
    if (ek & EK_SCRIPTS) {
        outline_fold_sections(ref);
        jedit_compile_all_blocks(ref);
    }
    jedit_load_marks(ref, kind);
    jedit_scroll_to_cursor(ref, 0);
    rec = open_rec(ref);
    int cursor_row = editrec_int(rec, ER_CURSOR_LINE) - editrec_int(rec, ER_TOP_LINE);
    int cursor_col = editrec_int(rec, ER_CURSOR_COL) + jedit_gutter_cols(ref) - editrec_int(rec, ER_LEFT_COL);
    int id = jwm_add_window(kind, 0, 0, cursor_row, cursor_col, 0, 0, ref);
    *made = id;
    int row = jwm_row_of_id(id);
    if (open_remote_linked()) {
        if (!(flags & EOF_QUIET) && jedit_remote_send)
            jedit_remote_send("OpenWindow", id, kind == WINDOW_KIND_EDITOR ? 0 : (int)jedit_current_thread());
    } else if (jwm_state.count < 257 && !out) {
        QwHwnd reference = 0;
        int last = jwm_last_editor_row();
        if (last > 0 && last != row) {
            QwHwnd h = (QwHwnd)jwm_row_values(last)[WR_HWND];
            if (h) reference = trace_text_window_form(h);
        }
        rec = open_rec(ref);
        QwHwnd h = jedit_form_opener(editrec_int(rec, ER_VIS_COLS), editrec_int(rec, ER_VIS_ROWS), u"",
                                     data, reference, open_form_flags(rec, flags), value, row);
        if (!h) err_raise(EN_LIMIT, 0, 0, "jedit", 102);
        row = jwm_row_of_id(id);
        jwm_row_values(row)[WR_HWND] = (int32_t)h;
        editrec_set_int(open_rec(ref), ER_HWND, (int32_t)h);
    }
    rec = open_rec(ref);
    if (ws_is_block(rec[ER_NAME])) {
        Word *e = ws_ptr(rec[ER_NAME]);
        e[2] = (e[2] & ~SYMF_EDIT) | ((Word)(id & 255) << 16);
    }
    jedit_post_status(rec, -1);
    if (editrec_int(open_rec(ref), ER_HWND)) jedit_highlight_all(editrec_int(open_rec(ref), ER_HWND));
    if (!out) {
        row = jwm_row_of_id(id);
        open_select_row(row);
        jedit_later.refresh_outline_pane(ref);
        QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
        if (h && config_value_int(u"QuorvaWarpMouse", 0) != 0) {
            qw_show_window(h, SW_SHOWNORMAL);
            QwRect r;
            QwPoint p;
            qw_get_window_rect(h, &r);
            qw_get_cursor_pos(&p);
            if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) {
                QwRect c;
                qw_get_client_rect(h, &c);
                QwPoint centre = {(c.right - c.left) / 2, (c.bottom - c.top) / 2};
                qw_client_to_screen(h, &centre);
                qw_set_cursor_pos(centre.x, centre.y);
            }
        }
        if (editrec_int(open_rec(ref), ER_CURSOR_LINE) != 0) {
            jedit_scroll_to_cursor(ref, 0);
            jedit_store_caret(ref);
            jwm_caret_repaint = 2;
            jwm_place_caret(jwm_state.insert_mode + 1);
            if (h) caret_update((uint64_t)(uint32_t)h);
        }
    }
    if (flags & EOF_LOCK_AFTER) {
        rec = open_rec(ref);
        editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) | RO_VALUE);
        editrec_set_int(rec, ER_FIX_MODE, 2);
    }
    jedit_update_caption(id);
    return id;
}

int jedit_open_window(int kind, int line, int32_t object_kind, int32_t *out, Word data,
                      uint32_t flags, Word value) {
    if (jedit_ide_mode == 0) err_raise(EN_DOMAIN, 485, 0, "jedit", 100);
    LocalRoot entry;
    roots_link(&entry);
    if (object_kind != EK_SOURCE_FILE) open_resolve_name(&entry.value, false);
    if (kind == WINDOW_KIND_TRACER && ide_options.single_trace) {
        Word *frame = jedit_innermost_traced_frame();
        int id = frame ? jedit_find_reusable_trace(ws_word(frame)) : 0;
        if (id) {
            slot_release(&entry.value);
            roots_unlink(&entry);
            slot_release(&Rarg());
            return jedit_retarget_window(id, !(flags & EOF_HIDDEN_REUSE));
        }
    }
    if (kind == WINDOW_KIND_EDITOR && !(flags & EOF_QUIET) && ws_is_block(entry.value)) {
        int id = jedit_activate_open_editor(ws_ptr(entry.value));
        if (id) {
            slot_release(&entry.value);
            roots_unlink(&entry);
            slot_release(&Rarg());
            return id;
        }
    }
    if (out) *out = 1;
    if (!ws_is_block(entry.value) && object_kind != EK_SOURCE_FILE) open_resolve_name(&entry.value, true);
    slot_release(&Rarg());
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    int made = 0, id = 0;
    uint32_t en = err_guarded([&] {
        id = open_build(&ref, &entry.value, kind, line, object_kind, out, data, flags, value, &made);
    });
    if (en) {
        ErrRecord last = err_last_record();
        std::u16string message = dmx_last_message();
        if (made && jwm_row_of_id(made) >= 0) jwm_close_by_id(made, 0);
        Word *rec = open_rec(&ref);
        if (rec && ws_is_block(rec[ER_NAME])) ws_ptr(rec[ER_NAME])[2] &= ~SYMF_EDIT;
        slot_release(&Rslt());
        open_drop(&ref);
        slot_release(&entry.value);
        roots_unlink(&entry);
        err_raise_message(en, last.detail, last.os, last.source, last.line, message.c_str());
    }
    open_drop(&ref);
    slot_release(&entry.value);
    roots_unlink(&entry);
    return id;
}

int jedit_open_like(int kind, int line, int32_t object_kind, int source) {
    uint32_t flags = 0;
    if (source >= 0) {
        int row = jwm_row_of_id(source);
        if (row > 0) {
            EditWindowRef ref;
            open_hold(&ref, row);
            Word *rec = open_rec(&ref);
            if (editrec_int(rec, ER_READ_ONLY) & RO_OPENED) flags |= EOF_READ_ONLY;
            if (editrec_int(rec, ER_FIX_MODE) == 1) flags |= EOF_FIX_MODE1;
            if (editrec_int(rec, ER_FIX_MODE) == 2) flags |= EOF_FIX_MODE2;
            open_drop(&ref);
        }
    } else {
        for (Word *f = open_top_frame(); f; f = open_older(f)) {
            if (open_is_fn_frame(f)) break;
            if (ws_kind(f) == BK_RECORD && frame_subtype(f) == 0x45) {
                Word bits = f[5];
                if (bits & 1) flags |= EOF_READ_ONLY;
                if (bits & 4) flags |= EOF_FIX_MODE1;
                if (bits & 2) flags |= EOF_FIX_MODE2;
                break;
            }
        }
    }
    return jedit_open_window(kind, line, object_kind, nullptr, 0, flags, 0);
}

int jedit_open_for_name(int, int type, int window, int line) {
    if (type == 8192) return 0;  // source files open elsewhere
    return jedit_open_like(WINDOW_KIND_EDITOR, line, type, window);
}
