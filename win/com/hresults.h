// HRESULT names: the table through which failed COM calls are shown by name, and the lookup from
// a value to its name.
//
// Routines: HresultNameTable (274 rows, the first of two names sharing a value shown) and
// hresult_name (the name, or the value's "%X" digits).
#pragma once

#include <cstdint>

struct HresultNameRow {
    const char16_t *name;
    uint32_t value;
};
constexpr int HRESULT_NAME_ROWS = 274;
// Searched first to last: where two names share a value the first is shown.
extern const HresultNameRow HresultNameTable[HRESULT_NAME_ROWS];

// The first row's name for the value, or its "%X" digits in a static buffer of 256 characters
// (valid until the next call that formats a value).
const char16_t *hresult_name(uint32_t value);
