// Edit status texts, window colour classes, the localisation read-only state, the edit-type
// dialog and the release of the edited name.
#include "editor/editstatus.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "config.h"
#include "controls/textconv.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/nested/nested_walk.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/colour.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/lifecycle.h"
#include "editor/lines.h"
#include "editor/load.h"
#include "editor/marks.h"
#include "editor/render.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "ide/objtime.h"
#include "names/dot.h"
#include "ide/colours.h"
#include "names/functions/quadat.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "remote/windows.h"
#include "structural/srclink.h"
#include "sysfns/nameclass.h"

void (*jedit_readonly_notify)(int id, int readonly) = remote_make_window_readonly;

static int32_t edstat_no_dialog(int32_t, char16_t *, int, int32_t) { return 0; }
int32_t (*jedit_edit_type_dialog)(int32_t, char16_t *, int, int32_t) = edstat_no_dialog;

// The record of a handle's row, null for a handle without one.
static Word *edstat_rec(int32_t hwnd) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    return row < 0 ? nullptr : ws_ptr(jwm_record_word(row));
}

// Appends an ASCII text to a buffer of STATUS_TEXT_MAX characters, cut to fit.
static void edstat_put(char16_t *buf, size_t *n, const char *s) {
    for (; *s && *n + 1 < (size_t)STATUS_TEXT_MAX; s++) buf[(*n)++] = (char16_t)(uint8_t)*s;
    buf[*n] = 0;
}
static void edstat_put16(char16_t *buf, size_t *n, const char16_t *s) {
    for (; *s && *n + 1 < (size_t)STATUS_TEXT_MAX; s++) buf[(*n)++] = *s;
    buf[*n] = 0;
}

// A function or operator without a source link living in a space that has a script.
static bool edstat_unscripted(Word name) {
    if (!ws_is_block(name)) return false;
    Word *e = ws_ptr(name);
    int cls = sym_class(e);
    if ((cls != NC_FUNCTION && cls != NC_OPERATOR) || src_has_link(e[SYM_VALUE])) return false;
    Word *space = sym_owner_space(e);
    return space && src_has_link(ws_word(space));
}

const char16_t *jedit_status_caption(int32_t hwnd) {
    static char16_t text[STATUS_TEXT_MAX];
    size_t n = 0;
    text[0] = 0;
    if (jedit_search_wrapped) {
        edstat_put(text, &n, "  Search wrapped");
        return text;
    }
    const Word *rec = edstat_rec(hwnd);
    if (!rec) return text;
    edstat_put(text, &n, " ");
    Word name = rec[ER_NAME];
    if (ws_is_block(name) && sym_class(ws_ptr(name)) == NC_UNDEFINED) edstat_put(text, &n, "New ");
    else if (edstat_unscripted(name)) edstat_put(text, &n, "Unscripted ");
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if (editrec_int(rec, ER_MODIFIED) & 1) edstat_put(text, &n, "Modified ");
    else if (editrec_int(rec, ER_READ_ONLY) && kind != EK_SIGNATURE) edstat_put(text, &n, "Readonly ");
    int row = kind ? __builtin_ctz((uint32_t)kind) + 1 : 0;
    edstat_put16(text, &n, EditKindTable[row < EDIT_KIND_ROWS ? row : 0].name);
    int colouring = editrec_int(rec, ER_COLOURING);
    if (colouring == 2) edstat_put(text, &n, " ( coloured as JSON )");
    if (colouring == 3) edstat_put(text, &n, " ( coloured as XML )");
    return text;
}

const char16_t *jedit_shape_text(int32_t hwnd, int flags) {
    static char16_t text[STATUS_TEXT_MAX];
    size_t n = 0;
    text[0] = 0;
    const Word *rec = edstat_rec(hwnd);
    if (!rec || (editrec_int(rec, ER_MODIFIED) & 1) || !ws_is_block(rec[ER_NAME])) return text;
    Word value = ws_ptr(rec[ER_NAME])[SYM_VALUE];
    if (!ws_is_block(value)) return text;
    Word *v = ws_ptr(value);
    if (ws_kind(v) != BK_SIMPLE && ws_kind(v) != BK_NESTED) return text;
    char num[32];
    if (flags & 2) edstat_put(text, &n, "Shape:");
    edstat_put(text, &n, " ");
    if (flags & 1) {
        int rank = (int)ws_rank(v);
        if (rank == 0) edstat_put(text, &n, "(scalar)1");
        for (int i = 0; i < rank; i++) {
            snprintf(num, sizeof num, i ? "x%ju" : "%ju", (uintmax_t)v[3 + i]);
            edstat_put(text, &n, num);
        }
    }
    if (flags & 4) {
        edstat_put(text, &n, " (");
        if (flags & 8) edstat_put(text, &n, "Depth: ");
        int64_t depth = 0;
        if (depth_guarded(value, &depth)) {
            snprintf(num, sizeof num, "%ji", (intmax_t)depth);
            edstat_put(text, &n, num);
        } else {
            edstat_put(text, &n, "N/A");
        }
        edstat_put(text, &n, ")");
    }
    return text;
}

const char16_t *jedit_pos_text(int32_t hwnd) {
    static char16_t text[STATUS_TEXT_MAX];
    size_t n = 0;
    text[0] = 0;
    const Word *rec = edstat_rec(hwnd);
    if (!rec) return text;
    char s[STATUS_TEXT_MAX];
    snprintf(s, sizeof s, " Pos: %i/%i,%i", editrec_int(rec, ER_CURSOR_LINE), editrec_int(rec, ER_LINE_COUNT),
             editrec_int(rec, ER_CURSOR_COL));
    edstat_put(text, &n, s);
    return text;
}

// ---- Read-only while localised ----

static void edstat_readonly(int id, bool on) {
    int row = id > 0 ? jwm_row_of_id(id) : -1;
    if (row < 0) return;
    Word *rec = ws_ptr(jwm_record_word(row));
    int32_t flags = editrec_int(rec, ER_READ_ONLY);
    editrec_set_int(rec, ER_READ_ONLY, on ? flags | RO_LOCALISED : flags & ~RO_LOCALISED);
    jedit_readonly_notify(id, editrec_int(rec, ER_READ_ONLY) != 0);
    editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    jedit_invalidate(rec);
}
void jedit_make_readonly(int id) { edstat_readonly(id, true); }
void jedit_make_writable(int id) { edstat_readonly(id, false); }

// ---- Settings and colours ----

int32_t auto_format_scripts(int32_t request) {
    static int32_t value = -1;
    if (value < 0) value = config_value_int(u"AutoFormatScripts", 0);
    int32_t was = value;
    if (request == -2) value = !was;
    else if (request == 0 || request == 1) value = request;
    return was;
}

int jedit_window_class(int32_t hwnd) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    if (row < 0) return 0;
    if (jwm_window_kind(row) != WINDOW_KIND_TRACER) return jedit_status_class(ws_ptr(jwm_record_word(row)));
    bool suspended = jwm_with_ref(row, [](EditWindowRef *r) { return jedit_frame_suspended(r); });
    return suspended ? ROW_TRACE_SUSPENDED : ROW_TRACE_RUNNING;
}
const uint8_t *window_background(int32_t hwnd) { return colours_main.background[jedit_window_class(hwnd)]; }

int line_background_class(int32_t hwnd, int line, uint32_t *out) {
    *out = 0;
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    if (row < 0 || jwm_window_kind(row) != WINDOW_KIND_TRACER) return jedit_window_class(hwnd);
    *out = 0x800000;
    const Word *rec = ws_ptr(jwm_record_word(row));
    int start = editrec_int(rec, ER_HILITE_START), length = editrec_int(rec, ER_HILITE_LEN);
    int lo = length < 0 ? start + length + 1 : start, hi = length < 0 ? start : start + length - 1;
    if (length != 0 && line >= lo && line <= hi) return ROW_HIGHLIGHT;
    // The traced function: the whole text, or its block of a script.
    int first = 0, count = editrec_int(rec, ER_LINE_COUNT);
    if (editrec_int(rec, ER_BLOCK_LENGTH) > 0) {
        first = editrec_int(rec, ER_HEADER_OFFSET);
        count = editrec_int(rec, ER_BLOCK_LENGTH);
    }
    if (line >= first && line < first + count) {
        bool suspended = jwm_with_ref(row, [](EditWindowRef *r) { return jedit_frame_suspended(r); });
        return suspended ? ROW_TRACE_SUSPENDED : ROW_TRACE_RUNNING;
    }
    *out = 0xA00000;
    return ROW_TRACE_RUNNING;
}
const uint8_t *line_background(int32_t hwnd, int line, uint32_t *out) {
    return colours_main.background[line_background_class(hwnd, line, out)];
}
const uint8_t *window_foreground(int32_t hwnd) { return colours_main.foreground[jedit_window_class(hwnd)]; }

void jedit_set_colouring(int32_t hwnd, int mode) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    if (row < 0) return;
    jwm_with_ref(row, [&](EditWindowRef *ref) {
        Word *rec = editref_record(ref);
        editrec_set_int(rec, ER_COLOURING, mode);
        jedit_refresh_at_least(rec, 4);
        newcol_refresh(ref);
        rec = editref_record(ref);
        if (jwm_window_kind(row) != WINDOW_KIND_SESSION) jedit_post_status(rec, 3);
        jedit_invalidate(rec);
        return 0;
    });
}

// ---- The edit-type dialog ----

// The entry the typed name leads to (created when absent), or null when the path does not lead
// to a space or the name is no name. The current space is the same afterwards.
static Word *edstat_entry_of(const char16_t *name) {
    Word *found = nullptr;
    Word *top = pi_top_frame();
    uint32_t en = err_guarded([&] {
        ns_push_frame();
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(name));
        int n = split_dotted_name();
        if (n > 0 && ns_walk_components(n - 1) == n - 1) {
            Word e = ns_resolve_component(n);
            if (ws_is_block(e) && ws_kind(ws_ptr(e)) == BK_SYMBOL) found = ws_ptr(e);
        }
        slot_release(&Rarg());
        ns_pop_frame();
    });
    if (en) {
        slot_release(&Rarg());
        if (pi_top_frame() != top) ns_pop_frame();
        return nullptr;
    }
    return found;
}

void jedit_edit_type(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    char16_t buffer[STATUS_TEXT_MAX] = {0};
    if (ws_is_block(rec[ER_NAME])) {
        std::u16string s = sym_name_u16(ws_ptr(rec[ER_NAME]));
        size_t k = s.size() < STATUS_TEXT_MAX - 1 ? s.size() : STATUS_TEXT_MAX - 1;
        memcpy(buffer, s.data(), k * sizeof(char16_t));
    }
    int32_t kind = jedit_edit_type_dialog(editrec_int(rec, ER_HWND), buffer, STATUS_TEXT_MAX - 1,
                                          editrec_int(rec, ER_KIND_FLAGS));
    if (kind == 0) return;
    buffer[STATUS_TEXT_MAX - 1] = 0;
    Word *entry = edstat_entry_of(buffer);
    rec = editref_record(ref);
    int id = jwm_id_of_record(rec);
    if (entry && ws_word(entry) != rec[ER_NAME] && (entry[2] & SYMF_EDIT) == 0 && id > 0) {
        if (ws_is_block(rec[ER_NAME])) {
            Word *old = ws_ptr(rec[ER_NAME]);
            if ((int)((old[2] & SYMF_EDIT) >> 16) == id) old[2] &= ~SYMF_EDIT;
        }
        entry[2] |= (Word)id << 16;
        Word *space = sym_owner_space(entry);
        Word space_word = space ? ws_word(space) : root_slot(RT_ROOT_SPACE);
        ws_add_ref(ws_word(entry));
        slot_release(&rec[ER_NAME]);
        rec = editref_record(ref);
        rec[ER_NAME] = ws_word(entry);
        if (ws_is_block(space_word)) ws_add_ref(space_word);
        slot_release(&rec[ER_SPACE]);
        rec = editref_record(ref);
        rec[ER_SPACE] = space_word;
    }
    rec = editref_record(ref);
    if (kind != editrec_int(rec, ER_KIND_FLAGS)) {
        editrec_set_int(rec, ER_KIND_FLAGS, kind);
        jedit_invalidate(rec);
        bool was = editrec_int(rec, ER_MODIFIED) & 1;
        editrec_set_int(rec, ER_CHANGED, 1);
        editrec_set_int(rec, ER_MODIFIED, editrec_int(rec, ER_MODIFIED) | 1);
        if (jwm_row_of_record(rec) >= 0) {
            if (!was) jedit_post_status(rec, 3);
            jedit_post_status(rec, -1);
        }
    }
}

// ---- Releasing the name ----

void jedit_release_name(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    int id = jwm_id_of_record(rec);
    Word name = rec[ER_NAME];
    if (!ws_is_block(name)) return;
    Word *e = ws_ptr(name);
    if (id > 0 && (int)((e[2] & SYMF_EDIT) >> 16) == id) e[2] &= ~SYMF_EDIT;
    // The localised copies: the id kept in a localisation entry goes too.
    else if (id > 0) jwm_clear_window_id(id);
    e = ws_ptr(editref_record(ref)[ER_NAME]);
    if (sym_class(e) == 14) name_expunge(e);
    slot_release(&editref_record(ref)[ER_NAME]);
}

const char16_t *saved_by_text(Word fn, char16_t *buffer, int capacity, int flags) {
    size_t n = 0;
    if (capacity <= 0) return buffer;
    buffer[0] = 0;
    Word *time_slot = nullptr, *author_slot = nullptr;
    bool stamped = fn_stamp_slots(fn, &time_slot, &author_slot);
    Word author = stamped ? *author_slot : 0;
    time_t saved = stamped ? (time_t)*time_slot : 0;
    char16_t user[256] = {};
    if (pi_kind(author) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(author)))) gui_text_to_wide(author, user, 256);
    user[255] = 0;
    static const char16_t PREFIX[] = u" Last saved by: ";
    auto put = [&](const char16_t *s) {
        size_t k = 0;
        while (s[k]) k++;
        if (n + k + 1 > (size_t)capacity) return false;
        for (size_t i = 0; i < k; i++) buffer[n++] = s[i];
        buffer[n] = 0;
        return true;
    };
    if (capacity > 16 && (flags & 2)) put(PREFIX);
    put(user);
    struct tm local;
    char16_t when[128];
    if (saved && localtime_r(&saved, &local)) {
        int k = objlist_time_text(&local, when, 128, flags);
        if (k > 0 && (size_t)capacity - n > (size_t)k + 2) {
            put(u": ");
            put(when);
        }
    }
    return buffer;
}
