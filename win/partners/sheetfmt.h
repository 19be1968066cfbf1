// The two spreadsheet rows of the exchange-format table: XlTable records (a table of rows by
// columns, then runs of cells) and Wk3 worksheet records (a used range, one record per cell).
// Both read outside data: every record is checked against what remains, and a record running
// past the data is a DOMAIN ERROR.
//
// Also here: the writers' shared SheetOut, sheet_shape, sheet_item.
#pragma once

#include "partners/exchange.h"

// Row 3 ("XlTable").
void exf_xltable_measure(const uint8_t *data, size_t bytes, MeasureResult *m);
void exf_xltable_build(const uint8_t *data, size_t bytes, MeasureResult *m, Word *slot);
uint64_t exf_xltable_size(Word *slot);
void exf_xltable_render(Word *slot, uint8_t *dest, size_t room);
// Row 2 ("Wk3").
void exf_wk3_measure(const uint8_t *data, size_t bytes, MeasureResult *m);
void exf_wk3_build(const uint8_t *data, size_t bytes, MeasureResult *m, Word *slot);
uint64_t exf_wk3_size(Word *slot);
void exf_wk3_render(Word *slot, uint8_t *dest, size_t room);

// The 80-bit extended float (sign, 15-bit exponent, explicit 64-bit mantissa; little-endian)
// of a finite double, exactly; and back, rounded to the nearest double (not finite when the
// exponent is all ones or the value is beyond the double range).
void wk3_extended_from_double(double x, uint8_t out[10]);
double wk3_extended_to_double(const uint8_t in[10]);

// ---- Shared by both writers (xltable.cpp) ----

// Where the bytes go: counted only (dest null), or written (LIMIT ERROR past room).
struct SheetOut {
    uint8_t *dest;
    size_t room;
    uint64_t count;
    void put8(unsigned v);
    void put16(unsigned v);
    void put_double(double x);
    void put_bytes(const uint8_t *b, size_t n);
};

// The shape of a value of rank at most 3 as sheets, rows and columns (a vector is one row, a
// scalar one cell): RANK ERROR above max_rank; LIMIT ERROR beyond the limits.
void sheet_shape(Word *p, int max_rank, Word max_sheets, Word max_rows, Word max_columns, Word *sheets,
                 Word *rows, Word *columns);
// A simple character array's characters all fit 8 bits (squeezed first), else DOMAIN ERROR.
void sheet_check_chars8(Word *p);
// Item i of a simple numeric array as a double (the real part of a complex number).
double sheet_number_at(Word *p, Word i);
// An item of a nested array: characters (a character scalar or vector, or an empty numeric
// vector, with their count in *length) or a number (a numeric scalar). DOMAIN ERROR for a
// nested or other item or characters beyond 8 bits; RANK ERROR above rank 1; LENGTH ERROR for
// more than longest characters or a numeric vector that is not empty.
enum SheetItem { SHEET_CHARS, SHEET_NUMBER };
SheetItem sheet_item(Word item, Word longest, Word *length);
