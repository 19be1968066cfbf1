// Enlist: monadic ∊ under ⎕ML above 0 (prim_enlist) and the service behind it (enlist_value:
// Rarg's simple items in ravel order, however deeply nested, into Rslt).
//
// enlist_value makes two dfs_walks (count and type, then the leaves) and the fill; enlist_paths
// gives selective enlist's paths.
#pragma once

#include "memory/ws.h"

void enlist_value();
void prim_enlist();
// Selective enlist on the target record in the slot (a selection of a nested value): its
// positions become the paths of every leaf item below them, one ravel position per level,
// joined to the record's pick path.
void enlist_paths(Word *record);

enum EnlistLine {
    ENLIST_LINE_COUNT = 289,      // LIMIT ERROR: the item count overflows
};
