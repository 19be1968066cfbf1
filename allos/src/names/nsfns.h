// The namespace system functions (handlers on the registers, errors from "space").
//
// Routines: quad_ns, quad_cs, quad_df, quad_export; ns_copy_member; ns_clone (detached copies of
// spaces); ⎕CS's moves (ns_find_fn_frame, ns_cs_move_locals, ns_cs_keep_names; ns_cs_with for
// :With); ns_export_bits; ns_niladic_value (⎕NULL and ⎕THIS).
#pragma once

#include "memory/regs.h"
#include "memory/ws.h"

// Code bytes of the niladic system functions answered here.
const int NSFN_CODE_NULL = 0x2F, NSFN_CODE_THIS = 0x31;

void quad_ns();      // ⎕NS: make or fill a space, or copy one
void quad_cs();      // ⎕CS: change the current space
void quad_df();      // ⎕DF: set the current space's display form
void quad_export();  // ⎕EXPORT: mark functions for export, or report the marks
// Copies one named object into the current space (mode 1: a copy's member).
void ns_copy_member(Word *entry, int mode);
// A detached copy of a space (a child of the current space, flag bit 0 clear): the spaces
// inside it are copied too, with the nested arrays that lead to them at any depth; simple
// arrays, functions and spaces outside are shared. With a target space, that space receives
// the copy's members and system variables instead (DOMAIN ERROR for a member whose class does
// not fit the name there). Answers the copy's NsRef, counted. DOMAIN ERROR 430 when a foreign
// indirect value is reachable from the space; NONCE ERROR 54/55 for an interface or instance
// and DOMAIN ERROR 56/57 for ⎕SE or # to be copied. An error leaves no frame of the copy.
// With a share, the clones of several calls share their pairs of spaces and copies: a space
// that one call copied is that same copy for the later ones, and every space inside the share's
// scope is copied when reached, not only the spaces inside the one being cloned; a reference to
// the scope itself, or to the ⎕NULL of the scope's heap, becomes one to the current heap's root
// space or ⎕NULL.
// With NS_CLONE_GUI (⎕NS), the GUI objects of the spaces are copied with them and made once the
// copy is whole, each under the GUI object around its copy (DOMAIN ERROR when one may not live
// there; NONCE ERROR when the target has a GUI object of its own).
struct NsCloneShare;
const int NS_CLONE_GUI = 1;
Word ns_clone(Word space, Word target, NsCloneShare *share = nullptr, int flags = 0);
// A share's pairs (a local root) from ns_clone_share_open to ns_clone_share_close, and the
// scope (a space, held by the caller). A failed call leaves no pair of its own behind.
struct NsCloneShare {
    LocalRoot pairs;
    Word used;
    Word scope;
};
void ns_clone_share_open(NsCloneShare *share, Word scope);
// Ends the share: each copy whose source parent was copied gets that copy as its parent, every
// other copy the current space; the pairs are released.
void ns_clone_share_close(NsCloneShare *share);
// The null object ⎕NULL of the current heap (uncounted), or 0 before the constants exist.
Word ns_null_object();
// The two export bits of a function value (1 for values that carry none).
int ns_export_bits(Word v);
// Sets them on a function value that carries them (unshared by the caller); others are left.
void ns_export_mark(Word v, int bits);
// The nearest running or suspended defined-function frame at or below frame, or null; DOMAIN
// ERROR when an execute frame comes first.
Word *ns_find_fn_frame(Word *frame);
// After ⎕CS has made another space current: the function running below moves into it with its
// local names (except the entries of names, a name vector or 0), and a SpaceFrame under it
// gives its caller's space back when it returns.
void ns_cs_move_locals(Word names);
// The names of a dyadic ⎕CS (a name vector of entries of the old space) stay aliases of the old
// space's objects in the new one until the running function returns.
void ns_cs_keep_names(Word names);
// ⎕NULL and ⎕THIS into Rslt; answers 0 for any other code byte.
int ns_niladic_value(int code);
// ⎕CS for :With and its end: the space in target (a space, or a path as text) becomes current,
// the running function moving into it with its local names; target is not consumed, and the
// argument registers and flag byte 0 are as they were.
void ns_cs_with(Word target);
