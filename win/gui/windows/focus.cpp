// Change and the validation of formatted fields (see focus.h).
#include "gui/windows/focus.h"

#include <string>

#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/props/fieldvalue.h"
#include "memory/regs.h"

namespace {

int focus_change_running = 0;

bool focus_change_class(int cls) {
    return cls == GC_EDIT || cls == GC_COMBO || cls == GC_RICHEDIT || cls == GC_SPINNER || cls == GC_BUTTONEDIT ||
           cls == GC_COMBOEX;
}

std::u16string focus_window_text(Word i) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(i);
    std::u16string t((size_t)qw_get_window_text_length(w) + 1, u'\0');
    t.resize((size_t)qw_get_window_text(w, t.data(), (int)t.size()));
    return t;
}

}  // namespace

int gui_validate_field(Word i, Word other) {
    uint8_t *r = gui_object_find(i);
    if (!r || gui_object_class(i) != GC_EDIT || r[GREC_STYLE] == GUI_EDIT_STYLE_MULTI || !gui_object_hwnd(i)) return 1;
    int32_t type = gui_field_type(i);
    if (type == 0 || type == GUI_FIELD_NONE) return 1;
    std::u16string text = focus_window_text(i);
    LocalRoot value;
    roots_link(&value, 0);
    int parsed = gui_field_parse(i, text.c_str(), &value.value);
    if (parsed == 0) {
        roots_unlink(&value);
        slot_release(&value.value);
        gui_field_bad_value(i, other);
        return 0;
    }
    if (parsed == 1 || parsed == 2) {
        // The Value set shows it formatted (the text written only when it differs); the changed
        // mark stays as it was.
        uint32_t mark = gui_rec_flags(gui_object_get(i)) & (uint32_t)GUI_CHANGED_BIT;
        if (parsed == 2) {
            slot_release(&value.value);
            value.value = gui_field_empty_value(i);
        }
        gui_field_set_value(i, value.value);
        if (uint8_t *now = gui_object_find(i)) gui_rec_set_u32(now, GREC_FLAGS, (gui_rec_flags(now) & ~(uint32_t)GUI_CHANGED_BIT) | mark);
    }
    roots_unlink(&value);
    slot_release(&value.value);
    return 1;
}

int gui_fire_change(Word i, Word other, int validate) {
    if (!gui_object_find(i) || !focus_change_class(gui_object_class(i)) || focus_change_running) return 0;
    focus_change_running = 1;
    reg_save(REG_LARG, 4);
    int raised = 0;
    if (!validate || gui_validate_field(i, other)) {
        uint8_t *r = gui_object_find(i);
        if (r && (gui_rec_flags(r) & (uint32_t)GUI_CHANGED_BIT)) {
            raised = 1;
            if (!qdq_signal_event(EV_CHANGE_EVENT, i, (int64_t)other))
                if (uint8_t *now = gui_object_find(i)) gui_rec_set_u32(now, GREC_FLAGS, gui_rec_flags(now) & ~(uint32_t)GUI_CHANGED_BIT);
        }
    }
    reg_restore(REG_LARG, 4);
    focus_change_running = 0;
    return raised;
}

void gui_change_fire_pending(Word holder) {
    pending_change_index = 0;
    gui_fire_change(holder, 0, 1);
}
