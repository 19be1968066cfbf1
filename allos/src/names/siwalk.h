// State-indicator walks and the system functions that report the state indicator: ⎕LC ⎕SI
// ⎕XSI ⎕NSI ⎕RSI ⎕STACK ⎕STATE, and ⎕EN among the niladic names.
//
// The state indicator is the FrameList read from the top. Its levels are the running and
// suspended defined functions (class 3, subtypes 9 and 8), the dfn frames that are levels
// (class 5, subtype 0x14, without DFNF_DROP) and frames of subtype 0xCB (a call made on behalf
// of the function in word 9). A dfn frame with DFNF_MODEL opens a hidden range: no frame from it
// is reported until a frame whose type word carries bit 16 (SI_REOPEN), which is reported again.
//
// Two walks serve every report: si_each_frame visits every frame (the listings move si_cursor
// themselves when they skip), si_walk visits the levels with an SiLevel that says what the
// interpreter looked like at that level.
//
// Errors are raised from source "siwalk".
//
// Routines: si_walk with SiLevel, si_each_frame with si_cursor, si_frame_kind, si_level_line,
// si_line_of_offset, si_space_under (the space the frames under a frame ran in); quad_lc …
// quad_state and si_niladic_value.
#pragma once

#include <cstdint>

#include "memory/ws.h"

constexpr char SIWALK_SOURCE[] = "siwalk";
enum SiwalkLine {
    SIWALK_LINE_STATE_CHARS = 912,  // DOMAIN ERROR: ⎕STATE of no characters
    SIWALK_LINE_STATE_RANK = 914,   // RANK ERROR: ⎕STATE above rank 1
};

// Frame subtypes and bits the walks read.
const int SI_SUB_EVENT = 6, SI_SUB_SR = 7, SI_SUB_NQ = 9, SI_SUB_EXTERNAL = 0x13,
          SI_SUB_THREAD = 0x49, SI_SUB_ONBEHALF = 0xCB;
const Word SI_REOPEN = (Word)1 << 16;  // type-word bit: the frame ends a hidden range

// What si_walk hands its routines about the level being visited. The slots are local roots of
// the walk, each holding a counted reference: read them through the pointers, again after any
// allocation (compaction moves blocks).
struct SiLevel {
    Word *frame;     // the level's frame
    Word *space;     // the space current at that level
    Word *line;      // the level's token line: the current line register while it ran
    Word *names;     // the level's local-name list
    Word position;   // block offset of the level's token in its line
    int suspended;   // 1 for a suspended function or dfn
};
// A level routine answers 0 to stop the walk.
typedef int (*SiLevelFn)(SiLevel *level, void *user);

// Visits the levels newest first: fn for defined functions, dfn for dfn frames and 0xCB frames,
// thread for thread bases (0x49); a null routine skips its levels. Answers 1 when a routine
// stopped the walk, else 0.
int si_walk(SiLevelFn fn, SiLevelFn dfn, SiLevelFn thread, void *user);

// The frame a listing routine is looking at (valid only during si_each_frame, whose routines
// allocate nothing in the workspace).
extern Word *si_cursor;
typedef void (*SiFrameFn)(void *user);
// Calls fn with si_cursor at each frame from the top down to the base frame (included); fn may
// move si_cursor further down. Nothing happens when the FrameList is empty.
void si_each_frame(SiFrameFn fn, void *user);

// The kind of a frame for the reports: a level, the start of a hidden range, or neither.
enum SiFrameKind { SIK_OTHER = 0, SIK_FN = 1, SIK_DFN = 2, SIK_ONBEHALF = 3, SIK_THREAD = 4,
                   SIK_HIDE = 5, SIK_DROPPED = 6 };
int si_frame_kind(const Word *frame);
// The space the frames under frame f ran in, space being the one f's own level runs in: a
// defined function's frame and a SpaceFrame saved it; any other frame leaves it.
Word si_space_under(const Word *f, Word space);
// The function a level runs: word 6 of a defined-function frame, the dfn frame itself, the
// function in word 9 of a 0xCB frame.
Word si_level_function(Word *frame);
// The current line of a level: word 5 of a defined-function frame (the evaluator keeps it),
// the suspended line of a dfn, else the line of the token position in the level's line.
Word si_level_line(SiLevel *level);
// The line number of a block offset in a line table: a function body (kind 14) is searched
// with fn_line_of_offset; anything else (a session line) gives 0.
Word si_line_of_offset(Word table, Word offset);

// The system functions: each leaves its result in Rslt.
void quad_lc();     // ⎕LC: int32 vector of the levels' current lines
void quad_si();     // ⎕SI: the levels' function names
void quad_xsi();    // ⎕XSI: the same with the owning space's full name and "." in front
void quad_nsi();    // ⎕NSI: full names of the spaces each level was called from
void quad_rsi();    // ⎕RSI: references to those spaces
void quad_stack();  // ⎕STACK: a matrix of (function or blank, mark), one row per listed frame
void quad_state();  // ⎕STATE on Rarg: a name's localisation down the levels

// ⎕LC with a limit on the levels counted (0: none).
void si_lines(Word limit);
// The niladic names built here, by code byte: ⎕EN ⎕LC ⎕SI ⎕STACK ⎕NSI ⎕XSI ⎕RSI. Answers 1
// when the code is one of them (the value is then in Rslt), else 0.
int si_niladic_value(int code);
