// The clipboard partner (see clippartner.h). The offer promises every row that has a writer
// and renders nothing until a reader asks; the offered value lives in RootTable slot 4 until
// another owner empties the clipboard (WM_DESTROYCLIPBOARD while this program is not emptying
// it itself) or the workspace goes (the life-cycle row releases the slot). A render request
// that comes when nothing is offered answers no data.
//
// Reading and rendering-all run under a guard that keeps the caller's registers and frames: an
// error cuts back the frames the work pushed and releases the registers it left.
#include "partners/clippartner.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/keyloop.h"
#include "editor/nameedit_cursor.h"
#include "editor/names.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/windows/statusfield.h"
#include "gui/windows/statusind.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "remote/messages.h"
#include "remote/workspace.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/streams.h"
#include "sysfns/syscmds/help.h"
#include "gui/glue.h"
#include "host/window/dde.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "partners/dde.h"
#include "partners/exchange.h"
#include "partners/winless.h"
#include "core/defn.h"
#include "sysfns/lineflags.h"
#include "session/dlgsub.h"

namespace {

const char CLIP_SOURCE[] = "w3clip";
enum ClipPartnerLine { CLL_MEMORY = 101, CLL_RENDER = 102, CLL_RENDER_ALL = 103 };
const uint32_t CLIP_NOTHING_READ = 16;

// Set while this program empties the clipboard itself.
bool clip_emptying;

void clip_empty_own() {
    clip_emptying = true;
    qw_empty_clipboard();
    clip_emptying = false;
}

bool clip_row_writes(const ExchangeFormat *f) { return f->size && f->render && f->format_kind; }

// Runs body with the registers saved; an error cuts back the frames it pushed and releases the
// registers it left. Answers 0 or the error number.
template <class Body> uint32_t clip_guarded(Body body) {
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    Word depth = frame_list_depth();
    uint32_t en = err_guarded(body);
    if (en)
        while (frame_list_depth() > depth) frame_pop();
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    return en;
}

// Reads the first row's data the clipboard holds into *slot: 0, the error number, or 16.
uint32_t clip_read_into(Word *slot) {
    if (!clip_open_with_comm_window(0)) return CLIP_NOTHING_READ;
    QwGlobal data = 0;
    bool locked = false;
    LocalRoot value;
    roots_link(&value);
    uint32_t en = clip_guarded([&] {
        const ExchangeFormat *f = nullptr;
        for (int row = 0; (f = exchange_format(row)); row++)
            if (f->format_id && (data = qw_get_clipboard_data(f->format_id))) break;
        if (!data) return;
        const uint8_t *bytes = static_cast<const uint8_t *>(qw_global_lock(data));
        locked = bytes != nullptr;
        if (!bytes) return;
        size_t size = qw_global_size(data);
        MeasureResult m{};
        f->measure(bytes, size, &m);
        if (m.words) f->build(bytes, size, &m, &value.value);
    });
    if (locked) qw_global_unlock(data);
    qw_close_clipboard();
    roots_unlink(&value);
    if (en) {
        slot_release(&value.value);
        return en;
    }
    if (!value.value) return CLIP_NOTHING_READ;
    *slot = value.value;
    return 0;
}

// Shareable memory of the row's size (LIMIT ERROR when it cannot be had).
uint32_t clip_render_block(const ExchangeFormat *, uint64_t bytes, void *, uint8_t **dest, size_t *room) {
    QwGlobal block = bytes <= clip_render_limit ? qw_global_alloc(GMEM_MOVEABLE | GMEM_DDESHARE, (size_t)bytes) : 0;
    if (!block) err_raise(EN_LIMIT, 0, 0, CLIP_SOURCE, CLL_MEMORY);
    *dest = static_cast<uint8_t *>(global_lock_pointer(block));
    *room = (size_t)bytes;
    return block;
}

}  // namespace

uint64_t clip_render_limit = uint64_t(1) << 40;

// ---- Offering and rendering ----

void clip_offer_value() {
    if (!clip_open_with_comm_window(1)) return;
    clip_empty_own();
    for (int row = 0; const ExchangeFormat *f = exchange_format(row); row++)
        if (clip_row_writes(f)) qw_set_clipboard_data(f->format_id, 0);
    qw_close_clipboard();
}

QwGlobal clip_render_format(int row) {
    const ExchangeFormat *f = exchange_format(row);
    Word offered = root_slot(RT_CLIP_OFFER);
    if (!f || !clip_row_writes(f) || !ws_is_block(offered)) return 0;
    return exchange_render_block(row, offered, clip_render_block, nullptr, CLIP_SOURCE, CLL_RENDER);
}

void clip_on_render_format(uint32_t format) {
    int row = exchange_format_row(format);
    if (row < 0) return;
    QwGlobal block = 0;
    uint32_t en = err_guarded([&] { block = clip_render_format(row); });
    if (en) {
        // The reader that asked finds the clipboard closed.
        qw_close_clipboard();
        err_raise(en, 0, 0, CLIP_SOURCE, CLL_RENDER);
    }
    if (block && !qw_set_clipboard_data(format, block)) qw_global_free(block);
}

void clip_on_render_all_formats() {
    if (!ws_is_block(root_slot(RT_CLIP_OFFER))) return;  // nothing offered: nothing to render
    if (!clip_open_with_comm_window(1)) return;
    clip_empty_own();
    int done = 0;
    uint32_t first = 0;
    for (int row = 0; const ExchangeFormat *f = exchange_format(row); row++) {
        // A row without a writer was never offered and is not counted.
        if (!clip_row_writes(f)) continue;
        QwGlobal block = 0;
        uint32_t en = clip_guarded([&] { block = clip_render_format(row); });
        if (en) {
            if (!first) first = en;
            continue;
        }
        if (block && qw_set_clipboard_data(f->format_id, block)) done++;
        else if (block) qw_global_free(block);
    }
    qw_close_clipboard();
    if (done) return;
    msg_box_fmt("could not render the clipboard data in any format");
    if (first) err_raise(first, 0, 0, CLIP_SOURCE, CLL_RENDER_ALL);
}

void clip_on_destroy_clipboard() {
    if (!clip_emptying) slot_release(&root_slot(RT_CLIP_OFFER));
}

// ---- Reading ----

Word clip_read_value() {
    Word v = 0;
    return clip_read_into(&v) ? 0 : v;
}

uint32_t clip_read_guarded(Word *slot) { return clip_read_into(slot); }

bool clip_has_own_format() {
    const ExchangeFormat *own = nullptr;
    for (int row = 0; const ExchangeFormat *f = exchange_format(row); row++)
        if (f->format_name && qw_names_equal(f->format_name, u"Quorva")) {
            own = f;
            break;
        }
    if (!own || !qw_open_clipboard(0)) return false;
    bool there = qw_get_clipboard_data(own->format_id) != 0;
    qw_close_clipboard();
    return there;
}

// ---- Object paste ----

bool jwm_cursor_line(int row, std::vector<char32_t> *text, int32_t *column) {
    int kind = jwm_table() ? jwm_window_kind(row) : WINDOW_KIND_SESSION;
    text->clear();
    if (kind == WINDOW_KIND_SESSION) {
        Word *rec = session_record();
        if (!rec) return false;
        *column = session_cursor_column(rec);
        int64_t line = srec_int(rec, SR_LINE_COUNT) - 1 - srec_int(rec, SR_CURRENT);
        text->resize((size_t)session_line_length(line));
        session_line_chars(line, text->data(), 0, (int64_t)text->size());
        return true;
    }
    if (kind != WINDOW_KIND_EDITOR && kind != WINDOW_KIND_TRACER) return false;
    Word *rec = ws_ptr(jwm_record_word(row));
    *column = editrec_int(rec, ER_CURSOR_COL);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    Word value = jwm_with_ref(row, [&](EditWindowRef *ref) { return WindowKindOps[kind].line_at(ref, line); });
    int32_t n = 0;
    char32_t *chars = edit_text_chars(value, &n);
    if (chars) text->assign(chars, chars + n);
    free(chars);
    return true;
}

// The record of the name under the current window's cursor (counted), 0 when there is none:
// the session's current line at its cursor, an editor's or tracer's cursor line.
Word name_record_at_cursor() {
    // Without the window table the session is the only window.
    int row = jwm_table() ? jwm_state.current : 0;
    if (jwm_table() && (row < 0 || row >= jwm_state.count)) return 0;
    int kind = jwm_table() ? jwm_window_kind(row) : WINDOW_KIND_SESSION;
    std::vector<char32_t> text;
    int32_t column = 0;
    if (!jwm_cursor_line(row, &text, &column)) return 0;
    Word from = 0, length = 0;
    if (!name_token_at_caret(text.data(), (Word)text.size(), column, &from, &length)) return 0;
    // An editor's or tracer's name is looked up in the space of the object it shows.
    bool own_space = kind != WINDOW_KIND_SESSION;
    if (own_space) {
        ns_push_frame();
        remote_window_enter_space(row);
    }
    Word record = name_record_build(text.data(), (Word)text.size(), from, length, true);
    if (own_space) ns_pop_frame();
    return record;
}

// The symbol of the record in slot 26 (uncounted), or null.
Word *clip_name_symbol() {
    Word v = root_slot(RT_NAME_AT_CURSOR);
    Word *r = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!r || ws_kind(r) != BK_NESTED || ws_array_count(r) != 3) return nullptr;
    Word e = ws_array_data(r)[NAC_SYMBOL];
    return ws_is_block(e) && ws_kind(ws_ptr(e)) == BK_SYMBOL ? ws_ptr(e) : nullptr;
}

// The text of the name in slot 26 (HELP_TOPIC_MAX characters at most, NUL-terminated) and its
// length; -1 when the slot holds no name.
static int64_t clip_name_text(char32_t (&out)[HELP_TOPIC_MAX + 1]) {
    Word v = root_slot(RT_NAME_AT_CURSOR);
    Word *r = ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED && ws_array_count(ws_ptr(v)) == 3 ? ws_ptr(v) : nullptr;
    Word t = r ? ws_array_data(r)[NAC_TEXT] : 0;
    if (!ws_is_block(t) || ws_kind(ws_ptr(t)) != BK_SIMPLE || ws_array_count(ws_ptr(t)) == 0) return -1;
    int64_t n = pk_chars_to_str32(ws_ptr(t), out, HELP_TOPIC_MAX);
    out[n] = 0;
    return n;
}

// The CurObj status fields show the symbol's name relative to the current space, with its
// name class's word in parentheses.
static void clip_show_current_object(Word *symbol) {
    const char16_t *word = name_class_text(symbol);
    LocalRoot name;
    roots_link(&name, ws_counted(ws_word(symbol)));
    sym_qualified_name(&name.value, 1);
    char32_t buffer[512];
    std::u32string text(buffer, (size_t)pk_chars_to_str32(ws_ptr(name.value), buffer, 300));
    slot_release(&name.value);
    roots_unlink(&name);
    if (word && *word) {
        text += U" (";
        for (const char16_t *c = word; *c; c++) text += (char32_t)*c;
        text += U")";
    }
    gui_publish_status_text(SF_CUROBJ, text.data(), text.size());
}

void name_at_cursor_fill() {
    LocalRoot record;
    roots_link(&record, name_record_at_cursor());
    Word e = record.value ? ws_array_data(ws_ptr(record.value))[NAC_SYMBOL] : 0;
    if (ws_is_block(e) && ws_kind(ws_ptr(e)) == BK_SYMBOL) clip_show_current_object(ws_ptr(e));
    roots_unlink(&record);
    slot_release(&root_slot(RT_NAME_AT_CURSOR));
    root_slot(RT_NAME_AT_CURSOR) = record.value;
}

void jwm_name_at_cursor() {
    remote_guarded_saving(0, 6, [] { name_at_cursor_fill(); });
}

// The symbol of the name under the cursor, found afresh; null after reporting that there is none.
static Word *clip_symbol_or_report() {
    jwm_name_at_cursor();
    Word *found = clip_name_symbol();
    if (!found) msg_box_fmt("Cursor does not select an object");
    return found;
}

void clip_copy_object() {
    Word *found = clip_symbol_or_report();
    if (!found) return;
    if (sym_class(found) == 9) {
        msg_box_fmt("Object has name class 9 and\r\ncannot be rendered in any format");
        return;
    }
    Word value = found[SYM_VALUE];
    if (!value || sym_class(found) == 0) {
        msg_box_fmt("Object has no value");
        return;
    }
    slot_release(&root_slot(RT_CLIP_OFFER));
    root_slot(RT_CLIP_OFFER) = ws_counted(value);
    clip_offer_value();
}

bool clip_name_under_cursor(std::u16string *name, int *name_class, int32_t *lines) {
    jwm_name_at_cursor();
    char32_t text[HELP_TOPIC_MAX + 1];
    int64_t n = clip_name_text(text);
    if (n < 0) return false;
    name->clear();
    for (int64_t i = 0; i < n; i++) {
        char32_t c = text[i];
        if (c >= 0x10000) *name += (char16_t)(0xD800 + ((c - 0x10000) >> 10)), c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        *name += (char16_t)c;
    }
    Word *symbol = clip_name_symbol();
    *name_class = symbol ? sym_class(symbol) : 0;
    *lines = 1;
    if (symbol && *name_class == 3 && fn_visible(symbol[SYM_VALUE]))
        *lines = (int32_t)fn_line_count(ws_ptr(ws_ptr(symbol[SYM_VALUE])[FNH_BODY]));
    return true;
}

// F1 without a definition: help on the name under the cursor.
static void clip_context_help() {
    jwm_name_at_cursor();
    char32_t word[HELP_TOPIC_MAX + 1];
    if (clip_name_text(word) >= 0) help_for_word(word);
}

void clip_name_hooks_install() { jwm_context_help_hook = clip_context_help; }

void clip_paste_to_object() {
    Word *found = clip_symbol_or_report();
    if (!found) return;
    int cls = sym_class(found);
    if (cls != 0 && cls != 2) {
        msg_box_fmt("Current object value cannot be overwritten");
        return;
    }
    LocalRoot value;
    roots_link(&value);
    uint32_t en = clip_read_guarded(&value.value);
    roots_unlink(&value);
    if (en == EN_WS_FULL) msg_box_fmt("Not enough space to create new value for object");
    else if (en) msg_box_fmt("Unable to create new value for object");
    if (en) return;
    Word *e = clip_name_symbol();
    if (!e) return;
    Word old = e[SYM_VALUE];
    e[SYM_VALUE] = value.value;
    slot_release(&old);
    sym_set_class(e, 2);  // a variable: class bits 0xD000 cleared, 0x2000 set
}
