// Functions on a component file as a whole: ⎕FERASE and ⎕FRENAME (exclusive ties only) (cf_).
//
// Errors: FILE ACCESS ERROR (19) "File must be exclusively tied", "File opened read-only",
// "Unable to delete file", "Unable to rename file"; FILE NAME ERROR (22) "File name mismatch",
// "File exists".
#pragma once

#include <cstdint>

#include "files/cfstore.h"

// More rows of the message table.
enum : int32_t {
    CFD_EXCLUSIVE = 217, CFD_DELETE = 248, CFD_RENAME = 250, CFD_NAME_MISMATCH = 263,
    CFD_FILE_TOO_BIG = 277, CFD_COMPACT = 279, CFD_TRANSACTION_BUSY = 303,
};

// ---- System functions (handlers on the registers) ----

void quad_ferase();
void quad_frename();

// ---- Guards ----

// FILE ACCESS ERROR "Operation disallowed whilst a transaction is taking place" when a
// transaction is in progress on the current tie and the tie is not excluded from it. The one
// place where functions that act on the whole file ask.
void cf_transaction_guard();

