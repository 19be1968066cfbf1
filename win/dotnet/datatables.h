// Whole tables between APL matrices and .NET DataTables: I-beam 2010 writes the rows of a
// matrix into a DataTable, 2011 reads one back. The arguments are checked and prepared here;
// the bridge converts the cells. Errors name the source "datatables".
#pragma once

#include "memory/ws.h"

// I-beam 2010 (write 1) and 2011 (write 0): Larg (optional) and Rarg; 2011's table into Rslt.
void datatable_ibeam(int write);
void ibeam_datatable_write();
void ibeam_datatable_read();

// The null mask of a rows matrix (a nested matrix) against a nested vector of null values, one
// per column: a Boolean matrix of the rows' shape, 1 where a cell matches its column's value.
Word *datatable_null_mask(Word rows, Word nulls);
