// Typed calls: a dfn whose body is scalar arithmetic on ⍵, ⍺, numeric scalar constants, its own
// locals and names of its space it updates by name f←R, calling only itself by ∇, runs on the
// numbers themselves when it is called with simple numeric scalars (dfn_typed.cpp).
//
// Routines: dfn_typed_call, tried by parse_call_defined; dfn_typed_power, tried by the power
// operator with dfn operands. Plans of a small register machine are
// cached outside the workspace (keyed by token block and body start, checked against the body's
// bytes); values carry the type word, bits and block identity the handlers would give; recursion
// runs on its own stack, a tail call in its caller's frame. A call is abandoned whole at anything
// it does not serve (it then runs as always), with a growing pass-over after each abandon.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The dfn call about to be made (PFUNCTION a dfn block, Rarg and perhaps Larg its arguments),
// run as a typed call when its body and arguments allow it: then Rslt holds the result as the
// call would have given it, and PFUNCTION, Larg and Rarg are released as its return releases
// them. False, nothing changed, otherwise: the call goes on as always. A run that meets
// anything it does not serve (an error, an overflow it does not model, an interrupt, a
// recursion deeper than its stack) is abandoned whole; the run changes no name until it
// finishes, so the call then runs from its start as if no typed run had been tried.
bool dfn_typed_call();

// Typed runs of a defined function's :While loop whose lines hold only statements name←R and
// name f←R of the served scalar arithmetic and :If/:Else/:EndIf blocks of them, on the same
// steps (the loop's names are its slots): dfn_typed_loop_new translates the loop's token bytes
// from..last of a token block (its first line's start to its :EndWhile) with the function's
// name list (null when it does not qualify; the plan lives outside the workspace);
// dfn_typed_loop_run runs rounds from a round's end (from_body: from the start of the body,
// the :While test having said go on) as long as they are served and nothing is due (the caller
// has checked that nothing needs the line step) and answers the rounds done: the names then
// hold the values of the last round done, the interpreter goes on from the loop's backward
// jump (or, when *exited, past the loop: the test of the next round said stop, and tests have
// no effect); 0, nothing changed, otherwise.
struct DfnTypedLoop;
DfnTypedLoop *dfn_typed_loop_new(const uint8_t *bytes, Word from, Word last, Word names);
void dfn_typed_loop_free(DfnTypedLoop *loop);
int64_t dfn_typed_loop_run(const DfnTypedLoop *loop, bool from_body, bool *exited);

// The rounds of f⍣g (*count < 0) or f⍣*count (at least 2) whose operands are dfns, on the
// simple numeric scalar x (left: the left argument, or 0), run typed while they are served and
// nothing is due: a round (f, then g between its result and x) is kept whole or not at all
// (the fixpoint form of operands that call nothing keeps them as a :While loop's are kept, and
// a stop part-way leaves the rounds since the last kept to the interpreter).
// TYPED_POWER_NONE: no round kept, nothing changed. Otherwise the globals hold what the rounds
// done left and *out (counted) the value after them: the operator's result when
// TYPED_POWER_DONE (g said stop, or the count is done), else the value the operator goes on
// from (*count: the applications left).
enum TypedPowerEnd { TYPED_POWER_NONE, TYPED_POWER_MORE, TYPED_POWER_DONE };
int dfn_typed_power(Word node, Word left, Word x, int64_t *count, Word *out);

// l | r and l ÷ r of two Boolean or small integer scalars (element types lt and rt, ET_BOOL to
// ET_INT32; numbers a and b) as the engine's kernels give them (there is no scalar fast path
// for either), for the typed runs and the compiled steps:
//  - dfn_typed_residue: two Booleans and 2|R (an int8 2 and any integer R) give the shared
//    Boolean *v (answer -1), others the floored residue *v in the wider type (its element type).
//  - dfn_typed_quotient: an exact quotient *q in int32 (answer ET_INT32), else (¯2147483648÷¯1
//    too) the double quotient a÷b (ET_DOUBLE); 0 for a zero divisor (the ⎕DIV rules).
inline int dfn_typed_residue(int lt, int64_t a, int rt, int64_t b, int64_t *v) {
    if (lt == ET_BOOL && rt == ET_BOOL) {
        *v = !a && b;
        return -1;
    }
    if (lt == ET_INT8 && a == 2 && rt != ET_BOOL) {
        *v = b & 1;
        return -1;
    }
    int64_t m = a == 0 ? b : a == 1 || a == -1 ? 0 : b % a;
    if (m != 0 && a != 0 && (a < 0) != (b < 0)) m += a;
    *v = m;
    return lt > rt ? lt : rt;
}
inline int dfn_typed_quotient(int64_t a, int64_t b, int64_t *q) {
    if (b == 0) return 0;
    if (b != -1 || a != INT32_MIN) {  // one 32-bit division: the items are small integers
        int32_t x = (int32_t)a, y = (int32_t)b, z = x / y;
        if (z * y == x) {
            *q = z;
            return ET_INT32;
        }
    }
    return ET_DOUBLE;
}

// Typed runs finished (their results given) and abandoned, and the power operator's rounds run
// typed, since start-up, for tests.
extern uint64_t dfn_typed_runs, dfn_typed_abandoned, dfn_typed_power_rounds;
