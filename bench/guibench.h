// The set-up and tear-down the GUI benchmarks share: a heap, a fresh qwin and an empty object
// table with the window hooks installed; and everything put back afterwards.
#pragma once

#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"

inline void gui_bench_begin() {
    harness_begin(256 << 20);
    qwt_reset();
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
}

inline void gui_bench_end() {
    gui_destroy_all_objects();
    gui_props_reset_defaults(0, 0);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    qwt_reset();
    gui_main_window_forget();
    gui_window_hooks = GuiWindowHooks{};
    harness_end();
}

// An object of the class under parent, made as ⎕WC makes it with the class's defaults.
inline Word gui_bench_make(int cls, Word parent) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind);
    gui_staging.parent = parent;
    return gui_create_object(1);
}
