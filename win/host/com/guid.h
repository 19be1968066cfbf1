// The GUID routines of the platform layer, one copy each: a fresh random GUID (UuidCreate),
// a GUID as its braced registry text (StringFromGUID2) and that text read back
// (CLSIDFromString). GUIDs are the `ComGuid` records of host/com.h.
#pragma once

#include <cstdint>

#include "host/com/com.h"

const HResult RPC_S_OK = 0;
const HResult RPC_S_UUID_NO_ADDRESS = 1739;       // no random bytes could be had
const HResult CO_E_CLASSSTRING = (HResult)0x800401F3;

// Characters of the registry text "{8-4-4-4-12}" without and with its NUL.
constexpr int GUID_TEXT_CHARS = 38;
constexpr int GUID_TEXT_UNITS = 39;

// A version-4 GUID from getrandom: the variant and version bits set, the rest random.
// RPC_S_OK, or RPC_S_UUID_NO_ADDRESS with *out all zero when no random bytes could be had.
HResult UuidCreate(ComGuid *out);

// Writes the braced upper-case text and a NUL into text (size units). Answers the units written
// (39, the NUL counted), or 0 when the buffer holds fewer than 39.
int32_t StringFromGUID2(const ComGuid &guid, char16_t *text, int32_t size);

// Reads a braced "{8-4-4-4-12}" hexadecimal text in any case, NUL-terminated, into *out.
// COM_S_OK; CO_E_CLASSSTRING for anything else (*out then all zero).
HResult CLSIDFromString(const char16_t *text, ComGuid *out);
