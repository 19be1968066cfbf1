// Enlist: monadic ∊ under ⎕ML above 0 (prim_enlist) and the service behind it (enlist_value:
// Rarg's simple items in ravel order, however deeply nested, into Rslt).
#pragma once

void enlist_value();
void prim_enlist();

enum EnlistLine {
    ENLIST_LINE_COUNT = 289,      // LIMIT ERROR: the item count overflows
    ENLIST_LINE_INDIRECT = 300,   // NONCE ERROR: an indirect leaf (not resolved here yet)
    ENLIST_LINE_ML0 = 310,        // NONCE ERROR: monadic ∊ under ⎕ML 0
    ENLIST_LINE_SELECTIVE = 320,  // NONCE ERROR: selective enlist (not built yet)
};
