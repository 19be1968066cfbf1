// Dfns: the 30-word dfn block that is both a dfn's value and, once called, its frame; the
// structure records of its body (codes 27-35) run through DfnTransitionTable; calls, returns
// and tail calls; the names a dfn assigns made local to it; the frame queries that the state
// indicator's users share with defined functions.
//
// A DfnBlock (kind 5, class 5, subtype 0x14, type word 0x5145) has the count word 15: words
// 5-19 are its counted slots (walked like every class-5 frame), words 20-29 plain numbers.
// A value's word 3 is 0; a running frame's word 3 is the next older frame (counted), and the
// FrameList holds the frame's own reference.
//
// Errors are raised from source "parse" (the lines of the evaluator) and "dfns".
//
// Holds the 30-word DfnBlock (words DFN_, flags DFNF_), dfn_make, dfn_call (with the self tail call
// in the running frame), dfn_call_operator (a dop's bound copy, kept per item), dfn_per_item_next
// (the per-item road of dfn operands), dfn_return, dfn_frame_finish (the cut-back's and the
// tracer's quit's pop), parse_dfn_symbol (⍺ ⍵ ∇ ⍺⍺ ⍵⍵ ∇∇), dfn_nearest_frame and TailPositionTable.
#pragma once

#include <array>
#include <cstdint>

#include "core/dfn/dfn_flags.h"
#include "core/si.h"
#include "memory/ws.h"

const int DFN_WORDS = 30;
const Word DFN_COUNT_WORD = 15;       // words 5-19 are counted slots
const Word DFN_TYPE = 0x5145;
enum DfnWord {
    DFN_NEXT = 3, DFN_COUNT = 4,
    // DFN_LINE (5, si.h): the TokenLine or function body holding the dfn's tokens
    DFN_CALLER_LINE = 6, DFN_NAMES = 7, DFN_CALLER_NAMES = 8, DFN_ALPHA = 9, DFN_OMEGA = 10,
    DFN_AA = 11, DFN_WW = 12, DFN_HIDDEN = 13, DFN_CALLER_PENDING = 14, DFN_AUTHOR = 16,
    // word 17: compiled code (DFN_CODE, bytecode/bc.h)
    DFN_OFFSETS = 18, DFN_SOURCE = 19, DFN_BODY_START = 20, DFN_RETURN = 21,
    DFN_HIDE_DEPTH = 22,  // 1 + the depth from which this call hid running dfns' names; 0 none
    DFN_DEPTH = 23,
    // DFN_RECORD (24, si.h): the record ending the running statement
    DFN_FIX_TIME = 25, DFN_FLAGS = 26, DFN_SAVED_FLAGS = 27,
};
// Bits of the flags word (word 26): core/dfn/dfn_flags.h.
const Word DFN_NAME = 15;
// Kinds (bits 0-7 of the flags word).
const int DFN_KIND_FN = 2, DFN_KIND_MONADIC_OP = 4, DFN_KIND_DYADIC_OP = 5;

// (code of the record reached - 27) * 9 + (code of the record it links to - 27): the step.
extern const std::array<uint8_t, 81> DfnTransitionTable;
// Per structure code 27..35: 1 when a call just right of it is in tail position.
extern const std::array<uint32_t, 9> TailPositionTable;

// ---- Values and calls (dfn_call.cpp) ----

// Makes the dfn block of the dfn whose closing record is at block offset `closing` of the
// current line; kind 2, 4 or 5. Answers the block (count 1, uncounted elsewhere).
Word *dfn_block_new(int kind, Word closing);
// The dfn whose closing record (kind from its code) was just read: its block becomes the
// pending function (an operator node for kinds 4 and 5); answers the token-step result.
int dfn_make(int kind, Word closing);
// Returns from the dfn frame on top with the value in Rslt. Never returns.
[[noreturn]] void dfn_return();
// A tail call's drop of the dfn frame on top in favour of the new frame in PFUNCTION, which
// takes over its caller's line, names, return offset, pending slot, flag bytes and hidden
// names; the frame's own local and captured names are popped.
void dfn_drop_frame();
// When the dfn frame on top runs per item for the operator frame under it and items remain:
// its result (Rslt) goes to the operator, and the body starts again on the next item (never
// returns). Otherwise returns at once.
void dfn_per_item_next();
// dfn_call for a dfn operator's private copy in PFUNCTION; per_item: the operator frame on top
// applies the derived function per item, so the copy stays for the next item.
[[noreturn]] void dfn_call_operator(bool per_item);
// Finishes the dfn frame on top as a cut-back or a quit does: unlinked and released with the
// names it localised and the pending function, and the names its call hid swapped back in;
// with profiling, its profiler entry is closed. SYNTAX ERROR when the top frame is no dfn's.
void dfn_frame_finish(bool profiling);
// The nearest dfn frame; null when the base frame or a running or suspended defined function
// comes first (execute and other nested lines are looked through).
Word *dfn_nearest_frame();

// ---- Scoping (dfn_scope.cpp) ----

// Localisation frames of dfns: subtype 0 the names a dfn assigns; subtype 1 the captured names
// a closure swaps in for its call (kept through self tail calls). LOCF_HIDDEN marks a frame
// whose names a newer call has swapped out.
const int DFN_CAPTURE_SUBTYPE = 1;
const Word LOCF_HIDDEN = (Word)1 << 40;
// A closure: a function node of this code (flag FN_COMPLETE) with the dfn as its left operand
// and the capture list (a localisation record of type 0x4005, not on the FrameList) as its right.
const Word DFN_CLOSURE_CODE = 108;
const Word DFN_CAPTURE_TYPE = 0x4005;

// Makes the names about to be assigned (left of the cursor) local to the running dfn.
void dfn_localise_targets();
// Whether the statement whose left-end record (its code byte) is at offset off of the current
// line surely ends the body: a guarded expression, or the body's last statement. Another
// statement goes on when it gives no value.
bool dfn_statement_ends_body(Word off);
// Swaps out the names local to the running dfns of depth at least `depth` (down to the first
// defined function), skipping frames already hidden; answers the counted list of the frames
// hidden (a value frame), or 0.
Word dfn_hide_names(Word depth);
// Swaps the names of the list in the slot (a root) back in, newest first; consumes the list.
void dfn_unhide_names(Word *slot);
// A nested dfn in the slot (a root) becomes a closure over its lexical parents' current local
// names; a dfn of depth 0, or one whose parents hold no names, stays as it is.
void dfn_make_closure(Word *slot);
// A capture list in the axis register: the captured names whose values differ from the
// current ones are swapped in by a localisation frame pushed on top; the register is cleared.
void dfn_apply_capture();

// ---- Frame helpers (dfn_frames.cpp) ----

// After loading an image whose dfn blocks have a count word below 15 (the older layout): each
// is made again as a 30-word block (count word 15, its link and counted slots in their places,
// the ten plain words after them in words 20-29) and every slot that held it holds the new
// block. May raise WS FULL.
void dfn_frames_upgrade();
// After loading an image written before ⎕EXPORT's bits had their own place in the flags word
// (DFNF_OLD_MADE was also the export bit, DFNF_OLD_STEP the step mark): every dfn block keeps
// bit 18 as its export bit, as that image's writer read it, and takes its made and step bits
// from the old places.
void dfn_flags_upgrade();
// (the window table and tracer hooks are not there yet: the helpers leave them)

// The block offset of the closing brace's record of dfn d (its body-start chain followed), 0
// when the chain ends first.
Word dfn_closing_record(const Word *d);
// The current line of a dfn frame (0 for a one-line dfn or code that is not a function body).
Word si_frame_line(Word *frame);
// 1 for a suspended defined function or a suspended dfn frame.
int frame_is_suspended(const Word *frame);
// The window number of a level: word 17 of a 24-word FnFrame, the window byte of a dfn frame.
int frame_window(const Word *frame);
void frame_set_window(Word *frame, int window);
// Counting FnFrames and dfn frames from the top (0 first): the first showing the window, or
// the index of the last level when none does.
int frame_index_of_window(int window);
// The number of line-end records on the chain from the body start to the closing brace; 0
// when the chain ends first.
int dfn_line_breaks(Word *frame);
// For a dfn frame in Rarg: the first lines of its clauses (int16); else the empty numeric vector.
Word dfn_clause_lines();
// The frame owning the code frame p runs: for a dfn frame, the defined function's frame whose
// body holds the dfn (frame_wanted 1) or else the outermost dfn frame running the same code;
// any other frame answers itself (a compiled form's frame, its word 9).
Word *si_frame_origin(Word *p, int frame_wanted);
// Moves a level to a line: an FnFrame's line number, a dfn frame's running statement (the
// start of that line of a multi-line dfn in a function body).
void frame_set_line(Word *frame, Word line);
// The running-statement offset at which line `line` of the function body holding the dfn
// frame starts the dfn's work: the link of the line-end record ending the line before, or the
// body start on the line of the opening brace; 0 when the line is not the dfn's.
Word dfn_line_offset(Word *frame, Word line);
// The interpreter's line, names and cursor from the dfn frame on top (its running statement,
// else its body start), which is no longer suspended; a position on a line of an enclosing dfn
// of the same code cuts the nested frames back first.
void dfn_resume_position();
// The tracer's stop in the dfn on top: with resume, dfn_resume_position; otherwise the frame
// is marked suspended and the line is left quietly (EN_CUTBACK from "dfns"; never returns).
void dfn_trace_stop(int resume);
const int DFNS_TRACE_STOP = 690;
// ⎕NC's class of dfn symbol n (0 ⍺, 1 ⍵, 2 ∇, 3 ⍺⍺, 4 ⍵⍵, 5 ∇∇): -10 without a dfn frame.
int dfn_symbol_class(int n);
// The value of dfn symbol n (0, 1, 3, 4) in the nearest dfn frame, uncounted; 0 otherwise.
Word dfn_symbol_value(int n);

// Lines of the errors raised from "parse" by the dfn steps.
enum DfnParseLine {
    DPL_TABLE = 360, DPL_END_TOP = 386, DPL_END_PENDING = 387, DPL_RESULT_TOP = 453,
    DPL_RESULT_PENDING = 454, DPL_VALUE_TOP = 467, DPL_VALUE_PENDING = 468, DPL_NEXT_TOP = 479,
    DPL_DEFAULT_BUSY = 537, DPL_DEFAULT_TOP = 539, DPL_DEFAULT_END_TOP = 545,
    DPL_DEFAULT_BOUND = 546, DPL_DEFAULT_NO_VALUE = 557, DPL_SKIP = 910, DPL_GUARD_TOP = 932,
    DPL_GUARD_ARG = 938, DPL_GUARD_EMPTY = 940, DPL_RETURN_TOP = 1219, DPL_SYMBOL_FRAME = 2357,
    DPL_ALPHA = 2374, DPL_OMEGA = 2394, DPL_DELDEL = 2420, DPL_OPERAND = 2503,
    DPL_OPERAND_KIND = 2542,
};
