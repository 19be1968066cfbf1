// The I-beam operator ⌶: numbered internal services, selected by the left operand.
//
// ibeam_dispatch is the one handler of a function derived from ⌶. It checks the operand (a
// numeric singleton holding a whole number in the 32-bit range), releases the function
// register, and looks the number up: a served number (IbeamServiceTable) has its argument class
// checked and its service run; a withdrawn or unsupported number is a DOMAIN ERROR with its own
// message; the block 9000-9999 goes to ibeamx_dispatch. Services read Larg and Rarg and leave
// their result in Rslt; the dispatcher releases both argument registers after a service
// returns (after an error the error trap does). A served number whose service is not built yet
// answers as an unknown number: DOMAIN ERROR, detail 5.
//
// Errors name the source "ibeam" (ibeamx_dispatch and ibx_first_int: "ibeamx"); their details
// are rows of the message table: 5 invalid selection, 23 a left argument is required, 24 no left
// argument is taken, 41/42 invalid left/right argument, 60 withdrawn, 61 not supported.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Argument classes of a served number.
enum IbeamArgs : uint8_t { IBA_MONADIC = 1, IBA_DYADIC = 2, IBA_EITHER = 3 };

typedef void (*IbeamFn)();

// One served number: its argument class and service (null while the service is not built).
struct IbeamRow {
    int32_t number;
    uint8_t args;
    IbeamFn service;
};

const int IBEAM_SERVED = 131, IBEAM_WITHDRAWN = 18, IBEAM_UNSUPPORTED = 9;
// Each sorted by number.
extern const IbeamRow IbeamServiceTable[IBEAM_SERVED];
extern const int32_t IbeamWithdrawnTable[IBEAM_WITHDRAWN];
extern const int32_t IbeamUnsupportedTable[IBEAM_UNSUPPORTED];
const int32_t IBEAMX_FIRST = 9000, IBEAMX_LAST = 9999;

// The row of a served number, or null.
const IbeamRow *ibeam_row(int32_t number);

// Applies the function derived from ⌶ in PFUNCTION (a function node whose left operand, word 3,
// is the number) to Larg (empty: monadic) and Rarg; releases PFUNCTION, Larg and Rarg.
void ibeam_dispatch();

// The extended numbers 9000-9999 on the registers; only 9063 (the mix fast path: SYNTAX ERROR
// with a left argument, NONCE ERROR when it declines), 9400 (execute timing on or off, Rarg the
// shared scalar 0 or 1) and 9401 (tokeniser timing) are served yet, the others are DOMAIN
// ERROR with detail 0.
void ibeamx_dispatch(int32_t number);

// A count as a scalar (counted): the integer scalar up to 2147483647, else a double.
Word *ibx_count_scalar(uint64_t count);
// The first item of a Boolean, int8, int16 or int32 array (0 for an empty one); DOMAIN ERROR
// for other element types.
int32_t ibx_first_int(const Word *array);

// I-beam 2031: the vocabulary lists selected by Rarg (pk_scalar_to_int, detail 42): 2 the
// message table, 4 the system-variable names; 0-9 otherwise NONCE ERROR until their lists
// exist; any other number DOMAIN ERROR.
void ib_name_lists();

// Lines of the errors raised from "ibeam" and "ibeamx".
enum IbeamLine {
    IBL_NO_OPERAND = 101, IBL_NOT_ARRAY = 102, IBL_NOT_SINGLETON = 103, IBL_NOT_NUMERIC = 104,
    IBL_WITHDRAWN = 105, IBL_UNSUPPORTED = 106, IBL_UNKNOWN = 107, IBL_NO_LEFT = 108,
    IBL_LEFT_GIVEN = 109, IBL_NO_SERVICE = 110, IBL_LIST_SELECTOR = 111, IBL_LIST_NONCE = 112,
    IBXL_RANGE = 201, IBXL_NO_ROUTINE = 202, IBXL_TIMING = 203, IBXL_FIRST_INT = 204,
    IBXL_DECLINED = 205,
};
