// Editor and tracer windows over the link (see windows.h).
#include "remote/windows.h"

#include <cstdlib>
#include <cstring>

#include "config.h"
#include "editor/lifecycle.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "remote/dispatch.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "session/pump.h"
#include "syserr.h"
#include "threads/thread_debug.h"
#include "valuetip.h"

namespace {

const char WINDOWS_SOURCE[] = "tavo_window";
const int32_t WINDOWS_QT = -3, WINDOWS_FX = -51, WINDOWS_EP = -7, WINDOWS_RD = -28;
const int64_t WINDOWS_DEFAULT_LIMIT = 1000000;

bool windows_link_down() { return LinkState.load() == LINK_DOWN; }

// The texts of the record's lines as malloc'd UTF-8 (a line that cannot travel goes empty).
struct WindowTexts {
    char **lines;
    int64_t count;
};

// The texts of count items, item i the character array line(i) gives (nothing allocates in
// the workspace meanwhile).
template <class Line> WindowTexts windows_texts_of(int64_t count, Line line) {
    WindowTexts t{nullptr, count < 0 ? 0 : count};
    t.lines = static_cast<char **>(calloc((size_t)t.count + 1, sizeof(char *)));
    if (!t.lines) err_raise(EN_WS_FULL, 0, 0, WINDOWS_SOURCE, 0);
    for (int64_t i = 0; i < t.count; i++) {
        int status = 0;
        char *s = apl_chars_to_utf8(line(i), &status);
        t.lines[i] = s ? s : strdup("");
    }
    return t;
}

WindowTexts windows_texts(const Word *rec) {
    return windows_texts_of(editrec_int(rec, ER_LINE_COUNT), [rec](int64_t i) { return jedit_line_text(rec, (int)i); });
}

void windows_texts_free(WindowTexts *t) {
    for (int64_t i = 0; i < t->count; i++) free(t->lines[i]);
    free(t->lines);
}

// Copies at most max UTF-16 units of text into out, never cutting a surrogate pair; the length.
int windows_cut_units(const char16_t *text, int64_t n, int max, char16_t *out) {
    int k = n < max ? (int)n : max;
    if (k < n && k > 0 && text[k - 1] >= 0xD800 && text[k - 1] < 0xDC00) k--;
    memcpy(out, text, (size_t)k * sizeof(char16_t));
    out[k] = 0;
    return k;
}

// The edited symbol's name in the buffer; its length.
int windows_name(const Word *rec, char16_t *out) {
    out[0] = 0;
    Word e = rec[ER_NAME];
    if (!ws_is_block(e)) return 0;
    std::u16string name = sym_name_u16(ws_ptr(e));
    return windows_cut_units(name.data(), (int64_t)name.size(), REMOTE_NAME_UNITS, out);
}

// The 0-based lines carrying a stop, for function-like records (malloc'd, maybe null).
int32_t *windows_stops(const Word *rec, int64_t *count) {
    *count = 0;
    if (!(editrec_int(rec, ER_KIND_FLAGS) & REMOTE_FUNCTION_KINDS)) return nullptr;
    int32_t n = editrec_int(rec, ER_LINE_COUNT);
    int32_t *stops = static_cast<int32_t *>(malloc(sizeof(int32_t) * (size_t)(n > 0 ? n : 1)));
    if (!stops) err_raise(EN_WS_FULL, 0, 0, WINDOWS_SOURCE, 0);
    for (int32_t i = 0; i < n; i++)
        if ((jedit_line_flags(rec, i) >> 8) & REMOTE_ATTR_STOP) stops[(*count)++] = i;
    return stops;
}

void windows_send_id(const char *message, int id) {
    if (windows_link_down()) return;
    FieldRecord w = field_int("win", id);
    remote_send(message, &w, nullptr);
}

void windows_send_pair(const char *message, int id, const char *name, int32_t value) {
    if (windows_link_down()) return;
    FieldRecord w = field_int("win", id), v = field_int(name, value);
    remote_send(message, &w, &v, nullptr);
}

// A window reference bound to the row; release with windows_unbind.
void windows_bind(EditWindowRef *ref, int row) {
    roots_link(&ref->root);
    jwm_bind_record(ref, row);
}
void windows_unbind(EditWindowRef *ref) {
    slot_release(&ref->root.value);
    roots_unlink(&ref->root);
}

// Replaces the row's text by the nested vector in *slot (when it has items), marked changed;
// the slot is released.
void windows_replace_text(int row, Word *slot) {
    if (ws_is_block(*slot) && ws_array_count(ws_ptr(*slot)) > 0) {
        EditWindowRef ref;
        windows_bind(&ref, row);
        jedit_set_text(&ref, *slot);
        editrec_set_int(editref_record(&ref), ER_CHANGED, 1);
        editrec_set_int(editref_record(&ref), ER_MODIFIED, 1);
        windows_unbind(&ref);
    }
    slot_release(slot);
}

// Reads text and win (both needed) and replaces the window's text by it: the row, or -1 when
// the request or the window does not qualify.
int windows_take_text(Word *fields, int32_t *id) {
    FieldRecord text = field_array("text", &Rslt());
    FieldRecord win = field_int("win", 0);
    int row = -1;
    if (remote_get_fields(fields, &text, &win, nullptr) == 2) row = remote_window_row(win.value.i);
    if (row < 0) {
        slot_release(&Rslt());
        return -1;
    }
    *id = win.value.i;
    windows_replace_text(row, &Rslt());
    return row;
}

// The key for the window of id: at once for QT on an editor no editor system function waits
// for, else through the keyboard queue as a window key.
void windows_close_keys(int row, int id, int key) {
    if (jwm_window_kind(row) == WINDOW_KIND_EDITOR && jwm_state.modal_edits == 0 && key == WINDOWS_QT) {
        jwm_run_command(row, key);
        return;
    }
    for (int32_t code : {RKEY_PASS, RKEY_WINDOW, RKEY_PASS, (int32_t)id, RKEY_PASS, (int32_t)key})
        kbd_queue_push(code);
}

// Sets the stop marks of the row's lines to those listed; trace and monitor marks stay.
void windows_apply_stops(int row, const int32_t *stops, int64_t n) {
    EditWindowRef ref;
    windows_bind(&ref, row);
    Word *rec = editref_record(&ref);
    if (editrec_int(rec, ER_KIND_FLAGS) & REMOTE_FUNCTION_KINDS) {
        int32_t lines = editrec_int(rec, ER_LINE_COUNT);
        for (int32_t i = 0; i < lines; i++) {
            bool stop = false;
            for (int64_t k = 0; k < n && !stop; k++) stop = stops[k] == i;
            uint32_t a = (jedit_line_flags(editref_record(&ref), i) >> 8) & REMOTE_ATTR_MARKS;
            jedit_set_line_marks(&ref, i, stop ? a | REMOTE_ATTR_STOP : a & REMOTE_ATTR_OTHER);
        }
    }
    windows_unbind(&ref);
}

// Reads stop and applies it to the window of win; both needed.
void windows_read_and_apply_stops(Word *fields) {
    FieldRecord win = field_int("win", 0), stop{};
    stop.name = "stop";
    stop.type = FIELD_INTS;
    remote_get_fields(fields, &win, &stop, nullptr);
    if (win.status == FS_GOOD && stop.status == FS_GOOD) {
        int row = remote_window_row(win.value.i);
        if (row >= 0) windows_apply_stops(row, static_cast<const int32_t *>(stop.data), stop.value.count);
    }
    if (stop.status == FS_GOOD) field_record_free(&stop);
}

int windows_layout_row(int row, void *) {
    int kind = jwm_window_kind(row);
    if (kind < WINDOW_KIND_SESSION || kind > WINDOW_KIND_EDITOR) sys_error(91);
    Word *rec = ws_is_block(jwm_record_word(row)) ? ws_ptr(jwm_record_word(row)) : nullptr;
    // The session's row (its own 22-word record, or a stand-in flagged as the log) opens no window.
    if (!rec || kind == WINDOW_KIND_SESSION || (editrec_int(rec, ER_KIND_FLAGS) & EDIT_KIND_SESSION_LOG)) return 0;
    int id = jwm_row_values(row)[WR_ID];
    remote_send_window(rec, id, "OpenWindow", 0);
    if (kind == WINDOW_KIND_TRACER)
        remote_set_highlight_line(id, editrec_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_HILITE_START));
    return 0;
}

}  // namespace

int64_t remote_line_limit = -1;

int64_t remote_edit_line_limit() {
    if (remote_line_limit < 0) remote_line_limit = config_value_int(u"TAVO_EDITLINELIMIT", WINDOWS_DEFAULT_LIMIT);
    return remote_line_limit;
}

int remote_send_window(const Word *rec, int id, const char *message, int32_t thread) {
    if (windows_link_down()) return id;
    if (editrec_int(rec, ER_LINE_COUNT) > remote_edit_line_limit()) {
        remote_notification(editrec_int(rec, ER_LINE_COUNT), id);
        err_raise(REMOTE_TOO_LARGE_ABORT, 0, 0, WINDOWS_SOURCE, 0);
    }
    // The record is read before anything allocates in the workspace: the texts are C copies.
    char16_t name[REMOTE_NAME_UNITS + 1], tname[REMOTE_TNAME_UNITS + 1];
    int name_n = windows_name(rec, name);
    int64_t stop_n = 0;
    int32_t *stops = windows_stops(rec, &stop_n);
    WindowTexts texts = windows_texts(rec);
    char16_t caption[1024];
    int tname_n = 0;
    if (thread) {
        Word n = thread_caption((uint32_t)thread, caption, 1024);
        tname_n = windows_cut_units(caption, (int64_t)n, REMOTE_TNAME_UNITS, tname);
    }
    tname[tname_n] = 0;
    FieldRecord text = field_strings("text", texts.lines, texts.count);
    FieldRecord n = field_wide("name", name, name_n), token = field_int("token", id);
    FieldRecord row = field_int("currentRow", editrec_int(rec, ER_CURSOR_LINE));
    FieldRecord debugger = field_int("debugger", jwm_kind_of_id(id) == WINDOW_KIND_TRACER ? 1 : 0);
    FieldRecord entity = field_int("entityType", editrec_int(rec, ER_KIND_FLAGS));
    FieldRecord tid = field_int("tid", thread), offset = field_int("offset", editrec_int(rec, ER_HEADER_OFFSET));
    FieldRecord size = field_int("size", editrec_int(rec, ER_BLOCK_LENGTH));
    FieldRecord tn = field_wide("tname", tname, tname_n);
    FieldRecord ro = field_int("readOnly", editrec_int(rec, ER_READ_ONLY) != 0 ? 1 : 0);
    FieldRecord stop{};
    stop.name = "stop";
    stop.type = FIELD_INTS;
    stop.value.count = stop_n;
    stop.data = stops;
    remote_send(message, &text, &n, &token, &row, &debugger, &entity, &tid, &offset, &size, &tn, &ro,
                &stop, nullptr);
    windows_texts_free(&texts);
    free(stops);
    return id;
}

void remote_update_window(const Word *rec) {
    if (windows_link_down()) return;
    int id = jwm_id_of_record(rec);
    remote_send_window(rec, id, "UpdateWindow", (int32_t)thread_of_trace_window(id, 0));
}

void remote_set_highlight_line(int id, int line) { windows_send_pair("SetHighlightLine", id, "line", line); }
void remote_window_type_changed(int id, int tracer) {
    windows_send_pair("WindowTypeChanged", id, "tracer", tracer ? 1 : 0);
}
void remote_make_window_readonly(int id, int readonly) {
    windows_send_pair("MakeWindowReadonly", id, "readonly", readonly ? 1 : 0);
}
void remote_sys_error(const char *text) {
    if (windows_link_down()) return;
    char16_t wide[REMOTE_SYSERROR_UNITS];
    int64_t n = 0;
    while (text[n] && n < REMOTE_SYSERROR_UNITS) {
        wide[n] = (char16_t)(uint8_t)text[n];
        n++;
    }
    FieldRecord t = field_wide("text", wide, n), stack = field_wide("stack", u"", 0);
    remote_send("SysError", &t, &stack, nullptr);
}

void remote_goto_window(int id) { windows_send_id("GotoWindow", id); }
void remote_focus_thread(int32_t tid) {
    if (windows_link_down()) return;
    FieldRecord t = field_int("tid", tid);
    remote_send("FocusThread", &t, nullptr);
}
void remote_notify_close_window(int id) {
    if (!value_tip_closing) windows_send_id("CloseWindow", id);
}

void remote_editor_notice(const char *message, int id, int number) {
    if (windows_link_down()) return;
    int row = jwm_row_of_id(id);
    Word *rec = row >= 0 && ws_is_block(jwm_record_word(row)) ? ws_ptr(jwm_record_word(row)) : nullptr;
    if (strcmp(message, "OpenWindow") == 0) {
        if (rec) remote_send_window(rec, id, message, number);
    } else if (strcmp(message, "UpdateWindow") == 0) {
        if (rec) remote_update_window(rec);
    } else if (strcmp(message, "SetHighlightLine") == 0) {
        remote_set_highlight_line(id, number);
    } else if (strcmp(message, "WindowTypeChanged") == 0) {
        remote_window_type_changed(id, row >= 0 && jwm_window_kind(row) == WINDOW_KIND_TRACER);
    } else if (strcmp(message, "MakeWindowReadonly") == 0) {
        remote_make_window_readonly(id, rec && editrec_int(rec, ER_READ_ONLY) != 0);
    } else if (strcmp(message, "GotoWindow") == 0) {
        remote_goto_window(id);
    } else if (strcmp(message, "CloseWindow") == 0) {
        remote_notify_close_window(id);
    }
}

int remote_window_row(int id) {
    if (id == 0 || !jwm_table()) return -1;
    int row = jwm_row_of_id(id);
    if (row < 0 || !ws_is_block(jwm_record_word(row))) return -1;
    if (editrec_int(ws_ptr(jwm_record_word(row)), ER_BUSY)) return -1;
    return row;
}

// ---- Handlers ----

void remote_get_window_layout(int, Word *) {
    if (jwm_table()) jwm_for_each_window(windows_layout_row, nullptr);
}

void remote_close_window(int, Word *fields) {
    FieldRecord win = field_int("win", 0);
    if (remote_get_fields(fields, &win, nullptr) != 1) return;
    int row = remote_window_row(win.value.i);
    if (row >= 0) windows_close_keys(row, win.value.i, WINDOWS_QT);
}

void remote_set_line_attributes(int, Word *fields) { windows_read_and_apply_stops(fields); }

void remote_format_code(int, Word *fields) {
    int32_t id = 0;
    int row = windows_take_text(fields, &id);
    if (row < 0) return;
    jwm_run_command(row, WINDOWS_RD);
    row = jwm_row_of_id(id);
    if (row < 0) return;
    WindowTexts texts = windows_texts(ws_ptr(jwm_record_word(row)));
    FieldRecord t = field_strings("text", texts.lines, texts.count), w = field_int("win", id);
    remote_send("ReplyFormatCode", &t, &w, nullptr);
    windows_texts_free(&texts);
}

void remote_close_all_windows(int, Word *) {
    if (jwm_table()) jwm_sweep_edited(nullptr, 0, 1, 1);
}

void remote_save_or_fix(int command, Word *fields) {
    int32_t id = 0;
    int row = windows_take_text(fields, &id);
    if (row < 0) return;
    bool save = strcmp(RemoteCommandTable[command].name, "SaveChanges") == 0;
    windows_close_keys(row, id, save ? WINDOWS_FX : WINDOWS_EP);
    if (save) windows_read_and_apply_stops(fields);
}

void remote_get_value_tip(int, Word *fields) {
    LocalRoot line;
    roots_link(&line);
    FieldRecord l = field_array("line", &line.value);
    FieldRecord win = field_int("win", 0), pos = field_int("pos", 0), token = field_int("token", 0);
    FieldRecord width = field_int("maxWidth", -1), height = field_int("maxHeight", -1);
    remote_get_fields(fields, &win, &l, &pos, &token, &width, &height, nullptr);
    int32_t cls = 0, start = 0, end = 0;
    if (win.status == FS_GOOD && l.status == FS_GOOD && pos.status == FS_GOOD && token.status == FS_GOOD &&
        value_tip_build(&line.value, win.value.i, pos.value.i, width.status == FS_GOOD ? width.value.i : -1,
                        height.status == FS_GOOD ? height.value.i : -1, &cls, &start, &end)) {
        // The lines as texts: the fields go in their order.
        Word *v = ws_ptr(line.value);
        WindowTexts texts = windows_texts_of(ws_array_count(v), [v](int64_t i) { return ws_ptr(ws_array_data(v)[i]); });
        FieldRecord t = field_int("token", token.value.i), tip = field_strings("tip", texts.lines, texts.count);
        FieldRecord c = field_int("class", cls), s = field_int("startCol", start), e = field_int("endCol", end);
        remote_send("ValueTip", &t, &tip, &c, &s, &e, nullptr);
        windows_texts_free(&texts);
    }
    slot_release(&line.value);
    roots_unlink(&line);
}
