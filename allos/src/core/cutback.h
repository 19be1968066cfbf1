// Cut-back and unwinding of the state indicator: the frames above a point of the FrameList are
// popped each the way its class asks (a function frame gives its caller's line, cursor and
// names back, a localisation frame its names' values, a space frame the current space).
//
// Routines: si_cut_back_to, si_pop_service_frame (ServicePopTable by subtype), si_unwind_to_suspend
// (functions and dfns of several lines), si_cutback_target (the locked-function rule),
// si_cut_back_error, si_drop_transient.
#pragma once

#include "memory/ws.h"

// Pops frames until target is on top; a null target cuts back towards the base but stops at
// the next suspended function or dfn below a level that was popped (one escape clears one
// suspension). Answers target.
Word *si_cut_back_to(Word *target);
// Pops the class-5 frame on top by its subtype.
void si_pop_service_frame();
// Pops down to the innermost defined function that can be suspended and marks it suspended
// (subtype 8) with bit in bit 17 of its type word; dfns on the way are popped.
// si_unwind_to_suspend0 is the same with 0.
void si_unwind_to_suspend(int bit);
void si_unwind_to_suspend0();
// The frame an error cuts back to: the top frame, or, when locked functions (FNT_LOCKED
// without bit 25) run above the suspension point, the first frame under the outermost of them
// that is no localisation frame, so that their caller is suspended instead.
Word *si_cutback_target();
// Cuts back to the frame si_cutback_target chooses.
void si_cut_back_error();
// Cuts the whole state indicator back to its base, suspended levels included (the error trap
// when the workspace is too full to report otherwise).
void si_cut_back_all();
// Cuts back to the innermost frame of class 0, 3 or 6, or of class 5 with subtype 19, 20, 142
// or 143 (the transient frames above it go).
void si_drop_transient();
