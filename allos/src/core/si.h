// State-indicator frames: the FrameList's frame layouts that the interpreter core owns, the
// routines that push and pop them, the queries that classify the list, and the error-location
// record built from it.
//
// Every nested evaluation is a frame (a kind-5 block) linked into reg_ctx.frame_list, newest
// first, through word 3; the state indicator users see is this list read from the top. Frame
// class in type-word bits 12-15, subtype in bits 4-11 (regs.h frame_class, frame_subtype).
//
// Ownership: a frame holds one counted reference in each of its pointer words; the list holds
// the frame's one reference. The pops either free the block in place (ContextFrame, FnFrame,
// localisation frame: always uniquely held) or release it. The pops trust that the top frame
// is of their class: callers check.
//
// Errors are raised from source "stack".
//
// Routines (si_): ContextFrame (and the same state held without one: si_hold_context,
// si_restore_context), FnFrame, word and localisation frames with their pushes and pops;
// si_localise_name and si_pop_locals; si_swap_locals for the thread switch; the FrameList queries
// si_input_kind, si_innermost_fn_frame, si_fn_state, si_frame_of_window; defined-function and dfn
// helpers; si_error_location, the error-location record; the stand-ins si_cutback_target and
// si_lift_frames.
#pragma once

#include <cstdint>

#include "core/aplmain.h"
#include "memory/regs.h"
#include "memory/ws.h"

// Frame classes.
enum FrameClass {
    FC_BASE = 0, FC_CONTEXT = 2, FC_FN = 3, FC_LOCALS = 4, FC_SERVICE = 5, FC_STATEMENTS = 6,
    FC_INDEX = 7, FC_CONTROL = 9,
};

// Subtypes of an FnFrame (class 3).
enum FnFrameSubtype {
    FNF_INPUT = 3,      // evaluated input (⎕ read for input)
    FNF_EXECUTE = 4,    // immediate execution, ⍎ and other nested lines
    FNF_SCREEN = 7,     // a line run by ⎕SR
    FNF_SUSPENDED = 8,  // a suspended defined function
    FNF_RUNNING = 9,    // a running defined function
    FNF_MODEL = 0xD1,   // a line run for a model dfn
    FNF_ISOLATE_A = 0xDA, FNF_ISOLATE_B = 0xDB,
};

// FnFrame (class 3, 24 words; FN_FRAME_SPACE 12 and FN_FRAME_INSTANCE 23 are in ns.h).
const int FN_FRAME_WORDS = 24;
const Word FN_FRAME_BIT = (Word)1 << 28;  // set in the type word of every FnFrame
enum FnFrameWord {
    FNW_SIDE_CHAIN = 4,   // subtype 4: frames lifted off below it (counted)
    FNW_LINE_NO = 5,      // line number (8, 9); the execute mode (4); input window (3)
    FNW_FUNCTION = 6,     // the defined function run (counted; 8, 9)
    FNW_LINE = 7,         // the caller's current-line value (counted)
    FNW_CURSOR = 8,       // the caller's cursor as an offset from that value
    FNW_NAMES = 9,        // the caller's LocalNames (counted)
    FNW_SPARE = 10,       // left to the pusher
    FNW_PENDING = 11,     // the caller's pending-function slot (RootTable slot 0)
    FNW_CPU_CALL = 13, FNW_CPU_LINE = 14, FNW_ELAPSED_CALL = 15, FNW_ELAPSED_LINE = 16,
    FNW_TRACER = 17,      // tracer window number (32 bits), 0 for none
    FNW_OWN_NAMES = 18,   // the function's own local-name list (counted; 8, 9)
    FNW_CONTROL = 19,     // newest control-structure frame of the call (class 9)
    FNW_FLAGS = 20,       // words 20-22: the caller's 24 interpreter flag bytes
};

// ContextFrame (class 2, 12 words). Subtypes: 0 a nested line or call, 1 a parenthesised
// expression, 2 an index expression.
const int CONTEXT_FRAME_WORDS = 12;
// Word 8 keeps the line offset of the saved function's token (the error caret's place).
enum ContextFrameWord { CTXW_LARG = 4, CTXW_RARG = 5, CTXW_PFUNCTION = 6, CTXW_FN_OFFSET = 8, CTXW_FLAGS = 9 };

// Localisation frame (class 4, 5 + 3n words): word 4 the room n, then a triple per name from
// word 5: the symbol (counted), its former value (moved out of the symbol or its cell), the
// saved state word.
enum LocalsTriple { LOCT_SYMBOL = 0, LOCT_VALUE = 1, LOCT_STATE = 2 };
const int LOCALS_FIRST_TRIPLE = 5;
const Word LOCS_CLASS = 0xF;           // former name class
const Word LOCS_WINDOW = 0xFF0;        // editor window the symbol showed (bits 4-11)
const Word LOCS_SHADOWED = (Word)1 << 30;  // already localised in an outer frame
const Word LOCS_ATTR30 = (Word)1 << 31;    // the symbol carried flag 0x40000000

// Word frame (class 5, subtype 0, 6 words): word 4 an empty slot count, word 5 the word.
const int WORD_FRAME_WORDS = 6;

// Error-location record (RootTable slot 28): 24 words shaped like an FnFrame, class 3; its
// subtype is FNF_EXECUTE when the error arose in text being executed (⍎).
enum ErrLocWord {
    ELW_DIAGNOSTICS = 3,  // the diagnostic values prepared in RootTable slot 57 (counted)
    ELW_LINE_NO = 5,      // line number
    ELW_SYMBOL = 6,       // the function's symbol (counted)
    ELW_LINE = 7,         // the line or function body (counted)
    ELW_POSITION = 8,     // 1 before the first token, else cursor offset + 1 (+1 when pending)
    ELW_NAMES = 9,        // the name list (counted)
};
const int RT_PENDING_FN = 0;       // the pending-function slot
const int RT_ERROR_LOCATION = 28;  // the error-location record
const int RT_DIAGNOSTICS = 57;     // diagnostic values prepared for the next error
const int RT_DEFERRED_RELEASE = 67; // blocks waiting to be freed, linked through word 3

// Dfn frames (class 5, subtype 0x14): the words read here.
const int DFN_FRAME_SUBTYPE = 0x14;
const int DFN_LINE = 5;            // the TokenLine holding the dfn (counted)
const int DFN_RECORD = 24;         // block offset of the record ending the running statement

// Lines of the errors raised from "stack" (by the state indicator).

// ---- Frames ----

// Pushes a ContextFrame of the subtype: Larg, Rarg and PFUNCTION move into it (the registers
// are cleared), the flag bytes are copied and flag byte 11 is cleared.
void si_push_context(int subtype);
// Pops the ContextFrame on top: Larg, Rarg and PFUNCTION take the saved values (overwritten:
// the caller empties them first); the flag bytes come back except byte 0, which keeps its
// value, and bytes 14 and 18, which keep bits set meanwhile. The block is freed in place.
void si_pop_context();
// What si_push_context(1) moves into its frame, held on the machine stack instead: Larg, Rarg
// and PFUNCTION in roots (linked in that order), the function's offset and the flag bytes.
// For a group that runs to its end without a jump to the control point (an error unwinds the
// roots, releasing what they hold); si_restore_context gives everything back as
// si_pop_context does, and unlinks the roots.
struct HeldContext {
    LocalRoot larg, rarg, fn;
    Word fn_offset;
    uint8_t flags[INTERP_FLAG_BYTES];
};
void si_hold_context(HeldContext *h);
void si_restore_context(HeldContext *h);
// Pushes an FnFrame of the subtype, saving the caller's line, cursor, LocalNames, pending
// function, space, instance and flag bytes (the line register, LocalNames and the pending
// slot are cleared; space and instance stay current). Words 5 and 10 are the caller's; flag
// byte 13 is cleared. Answers the frame. WS FULL leaves everything as it was.
Word *si_push_fn_frame(int subtype);
// Pops the FnFrame on top: releases the current line and LocalNames and takes back the
// caller's, with the pending function and the flag bytes (bytes 14 and 18 keep bits set
// meanwhile, byte 16 is cleared); releases the function, the space, the instance, the own
// name list and the control-structure chain. The saved space is not made current again:
// that is the caller's step (ctx_restore_space).
void si_pop_fn_frame();
// Pushes a word frame holding the word (a plain number or a pointer, never counted).
void frame_push_word(Word word);
// Pops the word frame on top; answers its word.
Word frame_pop_word();

// ---- Localisation ----

// Names filled so far into the localisation frame being built; its maker sets it to 0.
extern int si_locals_filled;
// Localises one name into the next triple of the localisation frame on top: the symbol is
// item token - 112 of the name list (looked up again in the current space when it belongs to
// another, unless cls is 15); its value (a system variable's cell) moves into the triple and
// value (a counted reference, consumed) takes its place; its class becomes cls and it is
// marked localised. A class-2 value that is a symbol gives the symbol its outer value back.
void si_localise_name(int token, Word value, int cls, Word *names);
// The same for the symbol itself (a system-name entry with cls 15).
void si_localise_symbol(Word *symbol, Word value, int cls);
// Gives triple i of the localisation frame depth links below the top its symbol's value,
// class and flags back and releases the symbol (the triple is left empty); an empty triple
// does nothing.
void si_restore_triple(Word depth, Word i);
// Pops the localisation frame on top, giving its names back their values, classes and flags
// from the last triple to the first, so that a name localised twice ends with its oldest value.
void si_pop_locals();
// Exchanges the values and classes of the names localised in the frames of the current chain
// with those saved in the frames: 0 before a thread is switched out, 1 after one is switched in.
void si_swap_locals(int in);

// ---- Queries ----

// Classifies the state for the ready loop's prompt, walking from frame towards the base:
// 0 immediate execution (the base, a suspended function), 1 evaluated input, 2 an execute or
// immediate-execution line, 3 a running function.
int si_input_kind(Word *frame);
// From frame down: the first running or suspended defined-function frame (class 0 or 3,
// subtype 8 or 9); null when a frame of class 0 or 3 with subtype 0 or 3 comes first.
Word *si_innermost_fn_frame(Word *frame);
// From frame down: 2 when function runs there (a subtype-9 frame of it), 1 when it is only
// suspended, 0 when absent.
int si_fn_state(Word *frame, Word *function);
// Exchanges the two newest frames (nothing when there are fewer).
void si_swap_top();
// The symbol that names a function value (aliases followed); null when it has none.
// System error 666 for a value that is no function.
Word *si_fn_symbol(Word *function);
// For the defined-function frame on top: the function's body becomes the current line
// (counted), the frame's own name list LocalNames (counted), and the cursor the end of the
// frame's current line.
void si_reload_fn_line();
// The frame shown in the tracer window, or null.
Word *si_frame_of_window(int window);
// Following the control-record chain of a dfn frame's line back from the record it is at:
// the block offset of the opening brace (code 27), of the first closing brace (codes 30-32);
// 0 when the chain ends first.
Word si_dfn_open_brace(Word *dfn);
Word si_dfn_close_code(Word *dfn);
// Builds the error-location record of the error being trapped into RootTable slot 28 and
// moves RootTable slot 57 into it; answers what slot 57 held (now held by the record). Without
// a line or a name list at the error's level nothing is recorded and the answer is 0.
Word si_error_location();

// ---- Answers of the cut-back and lifting services until they arrive ----

// Lifts the frames under the top frame onto its side chain (word 4) until the (n+1)-th
// function level, which stays; names and spaces of the lifted levels are put out of sight.
// Answers 1 when it stopped at such a level, 0 at the base frame.
int si_lift_frames(Word n);
// Puts the lifted frames back under top and their names and spaces with them.
void si_restore_frames(Word *top);
// Frees every block on the deferred-release list (a transfer's blocks, queued while freeing
// them was not allowed), lowering the lowest-free mark of the heap or area of each.
void ws_free_deferred();
// Abandons a transfer read: the deferred blocks freed, the object-identity map (RootTable slot
// 27) released, then the reader's error: DOMAIN ERROR ("xfer" 429) with errno EINVAL.
[[noreturn]] void xfer_abandon();

// ---- Named dfns (dfndetach.cpp) ----

// When Rarg holds a dfn whose tokens lie in the code of the running defined function (no dfn
// frame nearer the top), the dfn gets a token block of its own: dfn_detach_code.
void dfn_detach();
// A dfn value in Rarg being assigned to the name whose symbol is in Larg keeps that symbol
// (counted) and DFNF_NAMED; a shared dfn is copied first. Allocates.
void dfn_record_name();
// The symbol a dfn value keeps as its name, aliases followed; null for an unnamed dfn.
Word *dfn_naming_symbol(const Word *dfn);
// Gives the dfn block in the slot a copy of its tokens with the lines they span (the first
// line's label field holding the assigned name's token), its body start, offset list and
// links moved with them; stamps its fix time and interned author. A dfn whose code is not a
// function body, or whose braces cannot be found, is left as it is.
void dfn_detach_code(Word *dfn_slot);
