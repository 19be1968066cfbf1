// Representations of functions: source lines, the canonical matrix, the ∇ listing, and the
// system functions ⎕NR ⎕CR ⎕VR ⎕OR. Errors name the source "aplfun".
//
// Routines: fn_source_lines (source lines cut from the listing), repr_fns_matrix and
// repr_fns_del_listing, the name argument (aplfun_lookup_arg, fn_repr_arg), quad_nr, quad_cr,
// quad_vr, quad_or.
#pragma once

// Rslt := the source lines of the function in Rarg (a nested vector of char32 vectors, line 0
// the header); no lines for a value that is no function. Rarg is left as it was.
void fn_source_lines();
// Rslt := the source of the function in Rarg as a character matrix, one row a line (blank
// padded); 0 0⍴' ' for a value that is no function.
void repr_fns_matrix();
// Rslt := the ∇ listing of the function in Rarg: "     ∇" and the header, "[i]" padded to six
// columns and line i, each ended by ⎕AVU's position 3, then "     ∇"; '' for no function.
void repr_fns_del_listing();
// Rarg, a name as a simple character array of rank 0 or 1 (DOMAIN ERROR 893 detail 34, RANK
// ERROR 899), becomes its symbol (counted), or nothing when the name is not found; mode 1
// resolves the array as the name-list services do, mode 0 as a dotted path.
bool aplfun_lookup_arg(int mode);
// Rarg becomes the function to represent: a function value stays; a name becomes its function
// or operator; a locked defined function and anything else become nothing.
void fn_repr_arg(int mode);
// The function node in the slot that holds an operator named by assignment (o←{⍺⍺ ⍵}) is
// replaced by the operator; answers the block kind of what the slot then holds.
int fn_bare_operator_in(Word *slot);
void quad_nr();
void quad_cr();
void quad_vr();
// ⎕OR: a function value as it is, or the value of a name (VALUE ERROR 787 for an unknown
// name, 794 for one without value); a namespace's is a detached copy made under the root
// (DOMAIN ERROR 800 for a class or instance, NONCE ERROR 822 for the current space or one
// holding it); DOMAIN ERROR 875 for anything else.
void quad_or();
