// Entry handlers of the core: the short routines in the handler tables that move values
// between the registers or hand over to the routine that does the work. Like every handler
// they take no parameters and work on Larg, Rarg and Rslt.
//
// Routines: prim_conjugate, prim_left, prim_right, prim_execute, prim_branch.
#pragma once

#include "memory/ws.h"

// Monadic +: a simple, non-complex array is its own result; anything else goes to the
// monadic scalar engine.
void prim_conjugate();
// ⊣ and ⊢, both valences.
void prim_left();
void prim_right();
// ⍎, both valences: execute (never returns).
[[noreturn]] void prim_execute();
// Monadic → (branch.cpp): the branch. A running or suspended defined function continues at
// the target line (below 1 or past the last line: it ends); at the base of the state
// indicator or in evaluated input the statement is abandoned; an empty argument does nothing.
void prim_branch();
// The target of → in Rarg (branch.cpp), as the branch and compiled code both read it: the first
// item as a whole number (below ¯1 and above 65536 limited) in *n; false for an empty
// argument (no branch). A RANK or DOMAIN ERROR when Rarg cannot be a target.
bool branch_target(Word *n);
