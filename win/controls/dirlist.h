// The directory-list control (dirlist.cpp): an edit with a Browse button to pick a folder, a
// list of the chosen folders, and buttons to add, remove and reorder them. Its window text is
// the list, one directory a line (CR LF between, none at the end); setting a text appends its
// lines. Add, Remove, Move Up and Move Down tell the parent (WM_COMMAND, code 1001).
//
// Routines: dirlist_create, dirlist_wndproc.
#pragma once

#include <cstdint>

#include "host/window/user.h"

const int32_t DIRLIST_BROWSE = 100, DIRLIST_ADD = 101, DIRLIST_REMOVE = 102, DIRLIST_UP = 103, DIRLIST_DOWN = 104,
              DIRLIST_EDIT = 105, DIRLIST_LIST = 106;
const uint32_t DIRLIST_CHANGED = 1001;
// The unscaled layout: a row 23 high, buttons 90 wide, 6 between.
const int32_t DIRLIST_ROW = 23, DIRLIST_BUTTON = 90, DIRLIST_GAP = 6;

QwHwnd dirlist_create(QwHwnd parent, uint64_t id, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height);
int64_t dirlist_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
