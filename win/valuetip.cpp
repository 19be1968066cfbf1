// Value tips (see valuetip.h).
#include "valuetip.h"

#include <cstdlib>
#include <cstring>

#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "interrupt.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "remote/messages.h"
#include "remote/workspace.h"

namespace {

const int VALUE_TIP_FIRST_REG = 1, VALUE_TIP_REGS = 10;
const int32_t VALUE_TIP_QT = -3;
const int VALUE_TIP_SYSTEM_CLASS = 15;
const uint32_t VALUE_TIP_WATCHDOG_MS = 500;

// The entry of the name at pos in the line (uncounted), or null: none, a system name, or a name
// without a class.
Word *value_tip_symbol_at(Word line, int32_t pos) {
    int32_t n = 0, from = 0, len = 0;
    char32_t *text = edit_text_chars(line, &n);
    if (!text) return nullptr;
    Word *e = nullptr;
    if (edit_name_span(text, n, pos, &from, &len))
        e = sym_lookup(text + from, (size_t)len, ET_CHAR32, sym_probe, 0);
    free(text);
    if (e && (sym_class(e) == 0 || sym_class(e) == VALUE_TIP_SYSTEM_CLASS)) e = nullptr;
    return e;
}

// The tip window's lines: at most max_height, each cut to max_width characters.
Word value_tip_window_text(int id, int32_t max_width, int32_t max_height) {
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    int32_t count = editrec_int(rec, ER_LINE_COUNT);
    if (max_height >= 0 && count > max_height) count = max_height;
    if (count <= 0) {
        FieldRecord none = field_strings("", nullptr, 0);
        return ws_word(field_to_apl(&none));
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    for (int32_t i = 0; i < count; i++) {
        rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
        Word *t = jedit_line_text(rec, i);
        Word item;
        if (max_width >= 0 && ws_array_count(t) > (Word)max_width) {
            item = ws_word(pk_vector_from_str32n((const char32_t *)ws_array_data(t), (size_t)max_width));
        } else {
            item = ws_word(t);
            ws_add_ref(item);
        }
        ws_array_data(ws_ptr(out.value))[i] = item;
    }
    roots_unlink(&out);
    return out.value;
}

}  // namespace

int32_t value_tip_closing;

int value_tip_open(Word *entry) {
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(entry)));
    reg_save(VALUE_TIP_FIRST_REG, VALUE_TIP_REGS);
    int id = 0;
    // A value too slow to render is cut off by the strong interrupt: no tip.
    interrupt_watchdog(VALUE_TIP_WATCHDOG_MS);
    uint32_t en = remote_guarded([&] {
        std::u16string name = sym_name_u16(ws_ptr(held.value));
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
        id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, VALUE_TIP_OPEN_OPTIONS, 0);
    });
    interrupt_watchdog(0);
    if (en) id = 0;
    reg_clear_range(VALUE_TIP_FIRST_REG, VALUE_TIP_FIRST_REG + VALUE_TIP_REGS - 1);
    reg_restore(VALUE_TIP_FIRST_REG, VALUE_TIP_REGS);
    slot_release(&held.value);
    roots_unlink(&held);
    return id;
}

void value_tip_close_window(int id) {
    int row = jwm_table() ? jwm_row_of_id(id) : -1;
    if (row < 0) return;
    value_tip_closing++;
    remote_guarded([&] { jwm_run_command(row, VALUE_TIP_QT); });
    value_tip_closing--;
}

void value_tip_columns(Word *entry, const char32_t *line, int32_t count, int32_t pos,
                       int32_t *start, int32_t *end) {
    std::u16string name = sym_name_u16(entry);
    if (!name.empty() && name[0] == u' ') name.erase(0, 1);
    int32_t n = (int32_t)name.size();
    for (int32_t i = pos - n < 0 ? 0 : pos - n; i + n <= count; i++) {
        int32_t k = 0;
        while (k < n && line[i + k] == (char32_t)name[k]) k++;
        if (k == n) {
            *start = i;
            *end = i + n;
            return;
        }
    }
}

int value_tip_build(Word *slot, int id, int32_t pos, int32_t max_width, int32_t max_height,
                    int32_t *cls, int32_t *start, int32_t *end) {
    *cls = *start = *end = 0;
    int row = jwm_table() ? jwm_row_of_id(id) : -1;
    if (row < 0) return 0;
    reg_save(VALUE_TIP_FIRST_REG, VALUE_TIP_REGS);
    LocalRoot entry;
    roots_link(&entry);
    int tip = 0;
    uint32_t en = remote_guarded([&] {
        ns_push_frame();
        if (id != 0) remote_window_enter_space(row);
        Word *e = value_tip_symbol_at(*slot, pos);
        // A name open in an editor keeps its window: the tip would take it over and close it.
        if (e && !(e[2] & SYMF_EDIT)) {
            entry.value = ws_counted(ws_word(e));
            *cls = sym_class(e);
            int32_t n = 0;
            char32_t *text = edit_text_chars(*slot, &n);
            if (text) value_tip_columns(e, text, n, pos, start, end);
            free(text);
        }
        ns_pop_frame();
        if (!entry.value) return;
        int tip_id = value_tip_open(ws_ptr(entry.value));
        if (!tip_id) return;
        Word lines = value_tip_window_text(tip_id, max_width, max_height);
        slot_release(slot);
        *slot = lines;
        value_tip_close_window(tip_id);
        tip = 1;
    });
    if (en) tip = 0;
    slot_release(&entry.value);
    roots_unlink(&entry);
    reg_clear_range(VALUE_TIP_FIRST_REG, VALUE_TIP_FIRST_REG + VALUE_TIP_REGS - 1);
    reg_restore(VALUE_TIP_FIRST_REG, VALUE_TIP_REGS);
    return tip;
}
