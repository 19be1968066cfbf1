// Typed runs of interpreted loops: a :While, :Repeat…:Until or :For…:In loop of a tradfn
// whose every statement is a scalar + − × of names and constants stored into a name (and whose
// test compares two of them) runs its rounds on the numbers themselves (bc_typed_run, the
// compiled typed loops' rounds) from the end of a round the interpreter ran, while nothing
// needs the line step (no stop, trace or monitor on the loop's lines, no tracer or profiler,
// one APL thread, no pending trigger or destructor); the interpreter goes on from the end of
// the last round done. The loop's analysis is cached with the function's tokens, outside the
// workspace.
//
// Routines: ctrl_typed_loop and ctrl_typed_for (at a round's end the loop's statements are read
// from its tokens into the typed loops' groups, cached with a copy of its tokens outside the
// workspace); ctrl_while_record, ctrl_typed_loop_planned and ctrl_typed_loop_compiled (the
// same rounds for compiled code); ctrl_typed_run_due (the line step's work that stops them);
// ctrl_typed_runs_enable (the tests' switch). The rounds are the executor's bc_typed_run.
#pragma once

#include <cstdint>

#include "memory/ws.h"

enum CtrlTypedKind : uint8_t { CTK_WHILE = 1, CTK_REPEAT = 2, CTK_FOR = 3 };

// At a round's end of the loop whose record `link` names (a :While's or a :Repeat's): its
// typed rounds, when it has them and the interpreter's state allows them. Answers the rounds
// done (0 none: nothing changed).
int64_t ctrl_typed_loop(CtrlTypedKind kind, int link);
// At a :While whose test said go on (link: the :While's record): the loop's typed rounds from
// the start of its body, when its lines are served on the typed calls' steps. Answers the rounds
// done; the interpreter then goes on from the loop's backward jump, or past the loop when
// *exited (0: nothing changed).
int64_t ctrl_typed_loop_body(int link, bool *exited);
// The same for a :For loop named by its :In: the :For frame's counter *index, count, values
// and control variable. *refused tells whether the loop turned its typed rounds down (the
// frame then skips the next 63 rounds' asks itself); `counted`: the frame counted those
// rounds, so the table's own count of them is not asked.
int64_t ctrl_typed_for(int link, Word *index, Word count, Word values, Word variable, bool counted, bool *refused);

// Compiled code of a tradfn whose names live in the symbol table (bytecode/): the offset of
// the :While record that opens line l of token block `line` (-1: the line opens no :While);
// whether that loop runs on the typed calls' steps and divides (÷ or |, which the compiled
// groups do not serve; its names in name list `names`); and, at
// the loop's backward jump, its typed rounds from its test as ctrl_typed_loop runs them (the
// code goes on at the test, which then says whether the loop goes on).
int ctrl_while_record(Word line, Word l);
bool ctrl_typed_loop_planned(Word line, Word names, int link);
// `arrival`: the loop's first arrival (its test not yet run), whose failed run sets nothing aside.
// *exited: the rounds' test said stop (on the names' values as they now are).
int64_t ctrl_typed_loop_compiled(Word line, int link, bool arrival, bool *exited);

// The rounds typed runs have done (tests).
extern int64_t ctrl_typed_rounds_done;

// Tests: typed runs off (every loop runs through the interpreter) or on again; the analyses
// made are dropped. Read only when a loop is analysed.
void ctrl_typed_runs_enable(bool on);
