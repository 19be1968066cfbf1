// Typed calls: a dfn whose body is scalar arithmetic on ⍵, ⍺, numeric scalar constants, its own
// locals and names of its space it updates by name f←R, calling only itself by ∇, runs on the
// numbers themselves when it is called with simple numeric scalars (dfn_typed.cpp).
//
// Routine: dfn_typed_call, tried by parse_call_defined. Plans of a small register machine are
// cached outside the workspace (keyed by token block and body start, checked against the body's
// bytes); values carry the type word, bits and block identity the handlers would give; recursion
// runs on its own stack, a tail call in its caller's frame. A call is abandoned whole at anything
// it does not serve (it then runs as always), with a growing pass-over after each abandon.
#pragma once

#include <cstdint>

// The dfn call about to be made (PFUNCTION a dfn block, Rarg and perhaps Larg its arguments),
// run as a typed call when its body and arguments allow it: then Rslt holds the result as the
// call would have given it, and PFUNCTION, Larg and Rarg are released as its return releases
// them. False, nothing changed, otherwise: the call goes on as always. A run that meets
// anything it does not serve (an error, an overflow it does not model, an interrupt, a
// recursion deeper than its stack) is abandoned whole; the run changes no name until it
// finishes, so the call then runs from its start as if no typed run had been tried.
bool dfn_typed_call();

// Typed runs finished (their results given) and abandoned since start-up, for tests.
extern uint64_t dfn_typed_runs, dfn_typed_abandoned;
