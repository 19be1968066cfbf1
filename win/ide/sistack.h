// The SIstack window: the state indicator of the thread in focus in a tree, one root item per
// level with the level's index as its data; selecting an item raises that level's trace window.
// A dock kind: docking makes it through sistack_create.
//
// Holds: sistack_window, sistack_create, sistack_proc, sistack_create_tree, sistack_refresh,
// sistack_level_window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"
#include "ide/docknode.h"

extern QwHwnd sistack_window;
const int32_t SISTACK_TREE_ID = 1001;
// A state indicator this deep or deeper is not listed.
const int SISTACK_MAX_LEVELS = 256;
extern const char16_t SISTACK_TOO_LARGE[];

// The window (class "QuorvaSIstack", caption "SIstack"), filled for the focus thread; 0 when
// the class or the window cannot be made.
QwHwnd sistack_create(uint32_t dock_id, const DockCreate *c);
int64_t sistack_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
void sistack_create_tree(QwHwnd h);
// The tree brought in line with the thread's state indicator (left alone when it matches) and
// the caption "SIstack (Tid: ...)": 1, or 0 without the tree.
int sistack_refresh(uint32_t thread);
// The trace window id of the running thread's level at index (innermost 0), 0 when it has none;
// the index of the level that shows the window, -1 when none does.
int sistack_level_window(int index);
int sistack_level_of_window(int window);
// The running thread's listing lines (the owners' paths before the names).
std::vector<std::u16string> sistack_lines();
