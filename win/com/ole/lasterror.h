// LastError: the seven-item description of the last failing COM call of an OLE or OCX object
// (and of the Root): the HRESULT's name, then the description, help file, help context, scode,
// wCode and source of the exception a server returned. Its recording and Status-window report,
// the property's read and write, and the turning of an APL value into an HRESULT and an
// exception (what a served member hands back to its client by setting LastError).
//
// Routines: last_error_value, ole_record_error, last_error_get, last_error_set,
// last_error_description, hresult_from_value, exception_from_value, last_error_checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/ole/olecall.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

const int LAST_ERROR_ITEMS = 7;
const int LAST_ERROR_SLOT = 41;  // the held slot of every object's LastError

// The value of the HRESULT and exception (items 2 to 7 from the exception only when hr is
// DISP_E_EXCEPTION), a new counted array; with report, also written to the Status window
// (OLE_REPORT_EXCEPTION: only DISP_E_EXCEPTION).
Word last_error_value(Word index, HResult hr, const EXCEPINFO *excep, int report);
// Nothing for S_OK; else the value becomes the LastError of the object and, for a child, of the Root.
void ole_record_error(Word index, HResult hr, const EXCEPINFO *excep, int report);
// The object's LastError (counted): the stored value, else the value of S_OK.
Word last_error_get(Word index);
// The stored value released; with set, value (taken over) becomes the new one.
void last_error_set(Word index, int set, Word value);
// The description of the Root's LastError into buffer (at most length units and a NUL); its length.
size_t last_error_description(char16_t *buffer, size_t length);
// An HRESULT from a name (any case) or a single number; APL errors as the property rules give.
HResult hresult_from_value(Word value);
// An exception value into the EXCEPINFO (the caller's, cleared, or a local one) and an HRESULT;
// *last (when given) gets the LastError value of both (counted). The EXCEPINFO's texts are the
// caller's to free.
HResult exception_from_value(EXCEPINFO *excep, Word value, Word *last);
// A value given to LastError checked and made its seven-item form (counted).
Word last_error_checked(Word value);
