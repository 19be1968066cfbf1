// External workspaces: the active workspace written to a file of its own (`.qwx`) for one of
// eight fixed address slots, so that it can later be mapped at that address as a heap of its
// own, shared by every process that maps it.
//
// Routines: xws_create (the workspace staged in the session heap, cut to the listed names, checked
// for what a shared file cannot hold, its root values counted once more and written as an image of
// format byte 25 for its slot's address); the argument readers xws_slot_address and xws_file_name.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Errors of external workspaces: source "ext_ws", these details.
const char *const XWS_SOURCE = "ext_ws";
enum XwsDetail {
    XWD_OUT_OF_MEMORY = 3, XWD_NAME_TOO_LONG = 53, XWD_GUI = 468, XWD_ILLEGAL = 469, XWD_NAME_VECTOR = 470,
    XWD_SLOT_ID = 471, XWD_EMPTY_VECTOR = 472, XWD_SLOT_AND_NAME = 473, XWD_FILE_NAMES = 474, XWD_TOO_MANY = 475,
    XWD_UNLOAD = 476, XWD_INVALID_NAME = 477, XWD_LIST_FORM = 478, XWD_LIST_CHARS = 479, XWD_STATS = 480,
    XWD_UNUSABLE = 482, XWD_ADDRESS = 483, XWD_MAP_FAILED = 484,
};
// Lines of the file-name reader, whose errors arise in building and in mapping alike.
enum XwsNameLine { XL_NAME_RANK = 181, XL_NAME_LONG = 183, XL_NAME_LONG_EXT = 194 };

// Slots 1-8: slot n's heap lies at n × 2^40 + 4096, its header page just below.
const int XWS_SLOTS = 8;
const Word XWS_SLOT_BYTES = (Word)1 << 40;
const Word XWS_HEADER_BYTES = 4096;
// The longest file name, before and after ".qwx" is appended.
const int XWS_NAME_MAX = 260;
// Name classes whose root values carry one count more in the file: variables, functions,
// operators and namespaces.
const Word XWS_DEFAULT_CLASSES = 0x21C;

// The slot item of a request: n × 2^40 for slot n. LENGTH ERROR 473 for anything but one
// number, DOMAIN ERROR 473 outside 1 to 8.
Word xws_slot_address(Word item);
// The file-name item into out (XWS_NAME_MAX + 1 characters, NUL-terminated), ".qwx" appended
// when its last component has no dot. RANK ERROR 470 for anything but a character vector
// (DOMAIN ERROR 470 for one that holds a NUL), LENGTH ERROR 53 when too long.
void xws_file_name(Word item, char32_t *out);
// I-beam 8667 on the registers: [names] 8667⌶ slot file. Rslt := 0.
void xws_create();

// ---- Mapping (xwsmap.cpp) ----

// I-beam 8666 on the registers: [classes] 8666⌶ files maps each file as slot heap 8 + its
// index and imports the names of its root space; ⎕NULL alone detaches every file without
// making names undefined. Rslt := the listing of I-beam 8659, when a result is wanted.
void xws_attach();
// I-beam 8659: 8659⌶⍬ lists the mapped files (slot, file name); slot 8659⌶'M' gives the page
// statistics of one, slot 8659⌶x its ⎕NL x.
void xws_inspect();
// Event 6 (the workspace is discarded): detaches every external workspace.
void xws_event(int event);
// Detaches every external workspace: names that refer into one become undefined, every other
// reference gets a private copy, the views are unmapped. LIMIT ERROR 476 when one would not
// unmap.
void xws_detach_all();
// Whether an external workspace is mapped.
bool xws_attached();
// Before a function or operator value of the entry runs: when it lies in a slot heap, the entry
// gets a copy of it in the active heap, whose names are those of the current space.
void xws_privatise_value(Word *sym);
// The mapping index of the slot heap that holds the value, or -1.
int xws_heap_of_value(Word v);
// The counts a slot heap mapped without importing still carries for its root values, each for
// the name that would have imported it (the workspace check counts them as holders): 0 for any
// other heap.
Word xws_unsettled_counts(int heap);
// Whether [base - 4096, base + heap_bytes) overlaps no heap below slot heap 8 + k and no area
// of an externalised array, and base and size are usable.
bool xws_range_free(int k, uint64_t base, uint64_t heap_bytes);
// Unmaps slot heap 8 + k and clears its record: false when the view would not unmap.
bool xws_unmap(int k);
