// The bits of a dfn block's flags word (DFN_FLAGS, word 26), every owner's in one list so that
// a new bit can be checked against the ones taken. Included by core/dfn/dfn.h and by the
// bytecode compiler (bytecode/bc.h), which keeps the operand kinds a dfn was compiled for here.
//
// The bits are DFNF_, the compiler's included; overlaps are checked at compile time.
#pragma once

#include "memory/ws.h"

const Word DFNF_KIND = 0xFF,               // the kind (DFN_KIND_FN, ...)
           DFNF_WINDOW = 0xFF00,
           DFNF_REFS_OWN = 0x10000,        // ⎕REFS lists its own name only (as a locked function's)
           DFNF_MADE = 0x20000,            // made by the loop from a line's braces
           DFNF_STEP = (Word)1 << 48,      // a tracer's single step runs in this frame (editor/tracestep.h;
                                           // bits 32-47 hold the line it began on)
           DFNF_EXPORT = 0xC0000,          // ⎕EXPORT's two bits (the ⎕PATH field): 1 exported
           DFNF_SUSPENDED = 0x100000, DFNF_RESULT = 0x200000, DFNF_GUARD = 0x400000,
           DFNF_DROP = 0x800000, DFNF_PER_ITEM = 0x1000000, DFNF_ALPHA_FN = 0x2000000,
           DFNF_STOPS = 0x4000000, DFNF_MODEL = 0x8000000,
           DFNF_NO_COMPILE = 0x10000000,   // compiled code: an operator whose compilation failed
           DFNF_CODE_LEFT_FN = (Word)1 << 29,   // compiled code: the operand kinds it was
           DFNF_CODE_RIGHT_FN = (Word)1 << 31,  // compiled for
           DFNF_SOURCE_MARK = 0x40000000,  // its source link is rebuilt after loading
           DFNF_NO_REUSE = (Word)1 << 63;
const int DFNF_EXPORT_SHIFT = 18;
// Every dfn is made exported, as a defined function is fixed: ⎕PATH finds it until ⎕EXPORT
// marks it 0.
const Word DFNF_EXPORTED = (Word)1 << DFNF_EXPORT_SHIFT;
// Images written before the export bits had these two positions to themselves kept the made
// and step bits in them too (dfn_flags_upgrade converts after the load).
const Word DFNF_OLD_MADE = 0x40000, DFNF_OLD_STEP = 0x80000;
// On a dfn value (not a frame: a call clears it there) the suspension bit says that the dfn
// keeps the symbol of the name it was assigned to in word DFN_NAME.
const Word DFNF_NAMED = DFNF_SUSPENDED;

// No two bits above share a position (DFNF_NAMED is an alias on purpose).
constexpr bool dfnf_disjoint() {
    const Word bits[] = {DFNF_KIND, DFNF_WINDOW, DFNF_REFS_OWN, DFNF_MADE, DFNF_STEP, (Word)0xFFFF << 32,
                         DFNF_EXPORT, DFNF_SUSPENDED,
                         DFNF_RESULT, DFNF_GUARD, DFNF_DROP, DFNF_PER_ITEM, DFNF_ALPHA_FN,
                         DFNF_STOPS, DFNF_MODEL, DFNF_NO_COMPILE, DFNF_CODE_LEFT_FN,
                         DFNF_CODE_RIGHT_FN, DFNF_SOURCE_MARK, DFNF_NO_REUSE};
    Word seen = 0;
    for (Word b : bits) {
        if (seen & b) return false;
        seen |= b;
    }
    return true;
}
static_assert(dfnf_disjoint(), "two dfn flag bits share a position");
