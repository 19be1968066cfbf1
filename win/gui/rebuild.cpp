// Rebuilding GUI objects after a load (see rebuild.h).
#include "gui/rebuild.h"

#include <new>
#include <utility>
#include <unordered_set>

#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "host/window/dialogs.h"
#include "memory/regs.h"
#include "threads/xthread.h"

RebuildError *gui_rebuild_errors;

static const int REBUILD_CLASS_KIND = 34, REBUILD_CLASS_CLASS = 34;  // Class objects

void gui_rebuild_note_error(Word index) {
    Word *b = gui_object_block(index);
    if (!b) return;
    RebuildError *e = new (std::nothrow) RebuildError{};
    if (!e) return;
    char16_t *name = gui_object_space_name_wide(index);
    e->name = name;
    delete[] name;
    char16_t cls[64];
    size_t n = gui_class_name_of(b, cls, 64);
    e->cls.assign(cls, n < 63 ? n : 63);
    uint8_t *r = gui_object_get(index);
    int c = r[GREC_KIND] == GK_OCXCONTROL ? (int)GK_OCXCONTROL : (int)r[GREC_CLASS];
    e->message = gui_child_allowed(0, r[GREC_KIND], c) ? u"Could not rebuild object" : u"Unsupported object type";
    e->next = gui_rebuild_errors;
    gui_rebuild_errors = e;
}

size_t gui_rebuild_error_text(const RebuildError *e, char16_t *buf, size_t size, int padded) {
    if (!size) return 0;
    std::u16string line((size_t)GUI_REBUILD_NAME_COLUMN, u' ');
    if (e->name.size() > (size_t)GUI_REBUILD_NAME_COLUMN) {
        line = e->name.substr(0, GUI_REBUILD_NAME_COLUMN - 3) + u"...";
    } else {
        line.replace(0, e->name.size(), e->name);
        if (!padded) line.resize(e->name.size());
    }
    line += u" (" + e->cls + u"). " + e->message + u"\r\n";
    size_t limit = (size < GUI_REBUILD_LINE ? size : GUI_REBUILD_LINE) - 1;
    size_t n = line.size() < limit ? line.size() : limit;
    line.copy(buf, n);
    buf[n] = 0;
    return n;
}

std::u16string gui_rebuild_report_text(int padded) {
    std::u16string text;
    char16_t line[GUI_REBUILD_LINE];
    while (RebuildError *e = gui_rebuild_errors) {
        text.append(line, gui_rebuild_error_text(e, line, GUI_REBUILD_LINE, padded));
        gui_rebuild_errors = e->next;
        delete e;
    }
    return text;
}

void gui_rebuild_report() {
    if (!gui_rebuild_errors) return;
    std::u16string text = gui_rebuild_report_text(1);
    if (!xthread_hosted) qw_message_box(0, text.c_str(), u"Load failed to rebuild objects", 0);
}

// ---- The rebuild list ----

static bool rebuild_is_class(Word w) {
    if (!ws_is_block(w) || !gui_is_object_block(ws_ptr(w))) return false;
    const uint8_t *r = gui_record_of(ws_ptr(w));
    return r[GREC_KIND] == REBUILD_CLASS_KIND && r[GREC_CLASS] == REBUILD_CLASS_CLASS;
}

// The list with at least one empty slot at the end when full (grown by 10).
static Word *rebuild_list_room() {
    Word *cell = gui_table_cell(GUI_TABLE_REBUILD);
    Word n = ws_is_block(*cell) ? ws_array_count(ws_ptr(*cell)) : 0;
    if (n && !ws_array_data(ws_ptr(*cell))[n - 1]) return ws_ptr(*cell);
    Word *grown = ws_alloc_array(ET_POINTER, 1, n + 10);
    Word *d = ws_array_data(grown);
    cell = gui_table_cell(GUI_TABLE_REBUILD);
    for (Word i = 0; i < n; i++) {
        d[i] = ws_array_data(ws_ptr(*cell))[i];
        ws_array_data(ws_ptr(*cell))[i] = 0;
    }
    for (Word i = n; i < n + 10; i++) d[i] = 0;
    Word old = *cell;
    *cell = ws_word(grown);
    slot_release(&old);
    return grown;
}

void gui_rebuild_list_add(Word index) {
    if (!gui_object_block(index)) return;
    Word *list = rebuild_list_room();
    Word carry = ws_counted(ws_word(gui_object_block(index)));
    bool shifting = rebuild_is_class(carry);
    Word *d = ws_array_data(list);
    for (Word i = 0, n = ws_array_count(list); i < n; i++) {
        if (!d[i]) {
            d[i] = carry;
            return;
        }
        if (shifting && !rebuild_is_class(d[i])) std::swap(carry, d[i]);
    }
}

void gui_renumber_after_load() {
    std::unordered_set<Word> seen;
    for (Word i = 1; i <= gui_object_vector_length(); i++) {
        Word *slot = gui_object_slot(i);
        if (!ws_is_block(*slot)) continue;
        if (!seen.insert(*slot).second) {
            gui_object_clear_slot(i);
            continue;
        }
        if (gui_is_object_block(ws_ptr(*slot))) gui_rec_set_u32(gui_record_of(ws_ptr(*slot)), GREC_INDEX, (uint32_t)i);
    }
    for (Word i = 2; i <= gui_object_vector_length(); i++) {
        Word *slot = gui_object_slot(i);
        if (ws_is_block(*slot) && ws_ptr(*slot)[1] == 1) gui_object_clear_slot(i);
    }
}
