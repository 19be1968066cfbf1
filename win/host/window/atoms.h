// qwin's global atom table: strings of up to 255 units under 16-bit numbers from 0xC000,
// names compared without case (ASCII letters), each with a reference count. Process-wide:
// any thread may call (one lock guards the table).
//
// Holds: names without case under numbers from 0xC000, counted (qw_global_add_atom,
// qw_global_delete_atom, qw_global_get_atom_name); registered window messages
// (qw_register_window_message).
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint16_t QwAtom;  // 0 none
const QwAtom QW_ATOM_FIRST = 0xC000;
const int QW_ATOM_MAX_NAME = 255;

// Adds the name (or counts it once more); 0 for an empty or too long name or a full table.
QwAtom qw_global_add_atom(const char16_t *name);
// The atom of a name without counting it; 0 when absent.
QwAtom qw_global_find_atom(const char16_t *name);
// Takes one count away, removing the atom at the last: 0 when done, the atom when it was
// not in the table (the platform's failure answer).
QwAtom qw_global_delete_atom(QwAtom atom);
// The name into buf (at most size - 1 units and a 0); its length, 0 for an unknown atom.
int qw_global_get_atom_name(QwAtom atom, char16_t *buf, int size);
// RegisterWindowMessageW: the message number of a name (case ignored), the same for every call
// with that name, from 0xC000 in this table; registering again does not count the name again.
// 0 for an empty or too long name or a full table.
uint32_t qw_register_window_message(const char16_t *name);
// Live atoms (leak checks). The table is never emptied: a registered message keeps its number,
// which its users keep.
size_t qw_atom_count();
