// The type-library file format's constants, shared by the reader (typelib.cpp) and the writer
// (tlbwrite.cpp); see typelib.cpp for the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/comobject.h"

const int32_t TLB_MAGIC1 = 0x5446534D, TLB_MAGIC2 = 0x00010002;  // "MSFT", the format's version
const int TLB_HEADER_WORDS = 21, TLB_HEADER_BYTES = 84, TLB_TYPEINFO_BYTES = 100, TLB_SEGMENTS = 15;
enum TlbHeaderWord {
    TLB_H_MAGIC1, TLB_H_MAGIC2, TLB_H_POSGUID, TLB_H_LCID, TLB_H_LCID2, TLB_H_VARFLAGS, TLB_H_VERSION, TLB_H_FLAGS,
    TLB_H_TYPEINFOS, TLB_H_HELPSTRING, TLB_H_HELPSTRINGCONTEXT, TLB_H_HELPCONTEXT, TLB_H_NAMECOUNT, TLB_H_NAMECHARS,
    TLB_H_NAME, TLB_H_HELPFILE, TLB_H_CUSTDATA, TLB_H_RES44, TLB_H_RES48, TLB_H_DISPATCH, TLB_H_IMPINFOS,
};
enum TlbSegment {
    TLB_SEG_TYPEINFO, TLB_SEG_IMPINFO, TLB_SEG_IMPFILES, TLB_SEG_REFTAB, TLB_SEG_GUIDHASH, TLB_SEG_GUID,
    TLB_SEG_NAMEHASH, TLB_SEG_NAME, TLB_SEG_STRING, TLB_SEG_TYPEDESC, TLB_SEG_ARRAYDESC, TLB_SEG_CUSTDATA,
    TLB_SEG_CDGUIDS, TLB_SEG_RES0E, TLB_SEG_RES0F,
};
const int32_t TLB_HELPDLL_FLAG = 0x100;      // header flags: a help DLL word follows the header
const int32_t TLB_VARFLAGS_NAME = 0x40;      // header flags: the library has a name
const int32_t TLB_IMPINFO_BY_GUID = 0x10000; // an imported type is named by its GUID
const int32_t TLB_FUNC_FIXED = 24, TLB_VAR_FIXED = 20;     // record bytes before the optional words
const int32_t TLB_FUNC_CUSTDATA = 0x80, TLB_FUNC_DEFAULTS = 0x1000;  // function word bits

// A library over bytes already in memory (copied), named by path for its imports; as LoadTypeLib.
HResult tlb_load_bytes(const uint8_t *bytes, size_t size, const char16_t *path, ComObject **out);
// The file a library of this layer was read from (empty for another library or one from bytes).
std::u16string typelib_file_path(ComObject *lib);
// The shipped OLE Automation library's file.
std::u16string typelib_stdole_file();
