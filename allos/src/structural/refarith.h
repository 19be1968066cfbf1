// Scalar functions, match and grade on .NET objects: when an argument is a namespace that stands
// for a .NET object, the operation goes to the object's own operators through the bridge table
// selected for the running APL thread (slots 60 dyadic, 61 monadic, 55 sort). Otherwise the
// dyadic entry and match decline (answer 0) and their caller goes on as for any reference.
//
// Errors, source "refarith": DOMAIN ERROR when the bridge has no operator for the function
// (detail 110), for a monadic function on a value that is no .NET object and for a grade item
// that is none; RANK ERROR for a grade of rank other than 1; LIMIT ERROR "Out of memory" when
// the grade's reference array cannot be had; any non-zero answer of the bridge as that error.
//
// Routines: refarith_dyadic, refarith_monadic, refarith_equal, refarith_grade_up,
// refarith_grade_down. Plain references are declined.
#pragma once

#include "memory/ws.h"

constexpr char REFARITH_SOURCE[] = "refarith";
enum RefArithLine {
    REFARITH_LINE_BRIDGE = 1,       // the error number a bridge entry answered
    REFARITH_LINE_NO_FUNCTION = 2,  // DOMAIN: the bridge gave no result
    REFARITH_LINE_NOT_OBJECT = 3,   // DOMAIN: a monadic argument or grade item is no .NET object
    REFARITH_LINE_RANK = 4,         // RANK: a grade of rank other than 1
    REFARITH_LINE_MEMORY = 5,       // LIMIT: no memory for the grade's references
};
const int REFARITH_DETAIL_NO_FUNCTION = 110;  // "The .NET framework does not provide a function..."

// The dyadic scalar function of that code on Larg and Rarg: 0 when neither is a .NET object,
// else 1 with the result in Rslt.
int refarith_dyadic(int code);
// The monadic scalar function of that code on Rarg, which must be a .NET object: the result in
// Rslt.
void refarith_monadic(int code);
// The .NET equality of the values in two (rooted) slots: 0 when neither is a .NET object.
int refarith_equal(Word *a, Word *b);
// The grade kernels of a nested vector (Rarg) of .NET objects: the index vector that the grade
// allocated in Rslt receives the bridge's order.
void refarith_grade(int descending);
void refarith_grade_up();
void refarith_grade_down();
