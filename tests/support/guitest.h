// The GUI tests' fixture steps, and GUI objects made in tests as ⎕WC will make them: staged with the class's defaults, made and
// realised in the parent's space (the Root: the current space).
#pragma once

#include <cstdint>

#include "gui/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/winprops.h"
#include "harness.h"
#include "host/qwin_test.h"
#include "memory/regs.h"
#include "names/ns.h"

// A clear workspace with qwin reset, the window hooks installed and a fresh object table.
inline void guitest_begin() {
    harness_begin();
    qwt_reset();
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    wnd_focus_forget();
}

// Every object destroyed, the table and the window state forgotten, the workspace checked.
inline void guitest_end() {
    gui_destroy_all_objects();
    gui_props_reset_defaults(0, 0);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    wprop_clear();
    gui_forms_reset();
    qwt_reset();
    gui_main_window_forget();
    gui_window_hooks = GuiWindowHooks{};
    harness_end();
}

inline Word guitest_create(int cls, Word parent, uint8_t style = 0, uint8_t coord = 2) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind);
    gui_staging.parent = parent;
    gui_staging.style = style;
    gui_staging.coord = coord;
    ns_push_frame();
    if (parent > 1) gui_enter_object_space(parent);
    Word index = gui_create_object(1);
    ns_pop_frame();
    return index;
}
