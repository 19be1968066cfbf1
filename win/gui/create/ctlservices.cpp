// The least forms of the controls' own layers the creators call (see ctlservices.h).
#include "gui/create/ctlservices.h"

#include <cstdlib>
#include <unordered_map>

#include "controls/views/lvreport.h"
#include "gui/destroy/destroy.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/classes.h"
#include "ide/docknode.h"
#include "wsimage/guiupgrade.h"

CtlServicesSeen ctl_services_seen;

void ctl_services_forget() { ctl_services_seen = CtlServicesSeen{}; }

// ---- Views and combos ----

void tree_setup(Word index, int) {
    ctl_services_seen.tree_setups++;
    ctl_services_seen.last_view = index;
}

void list_view_setup(Word index) {
    ctl_services_seen.list_view_setups++;
    ctl_services_seen.last_view = index;
    lv_apply_view(index);
}

void list_view_info_slot(Word index) {
    ctl_services_seen.list_view_slots++;
    ctl_services_seen.last_view = index;
}

// ---- Combo parts ----

static QwHwnd ctlservices_combo_part(QwHwnd combo, int64_t id) {
    QwHwnd part = wnd_child_with_id(combo, (uint64_t)id);
    return part ? part : wnd_child_with_id(combo ? qw_get_window(combo, GW_CHILD) : 0, (uint64_t)id);
}

const int64_t CTLSERVICES_COMBO_LIST_ID = 1000;
QwHwnd combo_edit_control(QwHwnd combo) { return ctlservices_combo_part(combo, (int64_t)QW_COMBO_EDIT_ID); }
QwHwnd combo_list_control(QwHwnd combo) { return ctlservices_combo_part(combo, CTLSERVICES_COMBO_LIST_ID); }

// ---- Docking and older blocks ----

void dock_frame_setup(QwHwnd window, QwHwnd parent, Word index, uint32_t dock_word, const QwRect *rect) {
    CtlServicesSeen &s = ctl_services_seen;
    s.dock_setups++;
    s.dock_window = window;
    s.dock_parent = parent;
    s.dock_index = index;
    s.dock_word = dock_word;
    s.dock_rect = rect ? *rect : QwRect{0, 0, 0, 0};
    // The Form becomes a dockable kind under its object index.
    dock_register(window, nullptr, (uint32_t)index, DOCK_FORM_FLAGS);
    (void)parent;
}

int gui_block_upgrade(Word index, int) {
    ctl_services_seen.block_upgrades++;
    Word *b = gui_object_block(index);
    if (!b) return 0;
    const uint8_t *r = gui_record_of(b);
    if (gui_record_bytes(b) / 8 >= (Word)gui_class_group(r[GREC_KIND], r[GREC_CLASS])) return 0;
    gui_record_upgrade(index);  // the workspace loader's carries: new fields at their defaults
    return 1;
}


// ---- The COM services and the dialogs' settings ----

void gui_com_prepare() { ctl_services_seen.com_prepared++; }


void gui_file_dialog_store(Word, uint32_t given) {
    ctl_services_seen.file_dialog_stores++;
    ctl_services_seen.file_dialog_given = given;
}
