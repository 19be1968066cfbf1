// The automation data of COM as a layer of our own: BSTR, VARIANT, SAFEARRAY, DECIMAL, CY,
// EXCEPINFO and DISPPARAMS in their published 64-bit layouts (so partner objects built for Linux
// and the interpreter agree on every byte), and the automation routines the COM code calls.
// Routines answer HRESULTs and never raise APL errors; memory is the C heap's.
//
// Holds: the automation data in the published 64-bit layouts (VARTYPE codes, VARIANT, DECIMAL, CY,
// SAFEARRAY, EXCEPINFO, DISPPARAMS) and its routines: BSTRs (SysAllocStringLen…), SAFEARRAYs
// (SafeArrayCreate, bounds, locks, SafeArrayDestroy freeing what the elements own), VariantInit,
// VariantClear, VariantChangeType (text to DECIMAL and CY, half to even), OleTranslateColor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/com/com.h"

typedef uint16_t VARTYPE;
typedef char16_t *BSTR;
typedef int16_t VARIANT_BOOL;
typedef int32_t DISPID;
// The named argument that carries the value of a property put.
const DISPID DISPID_PROPERTYPUT = -3;

// VARTYPEs: the automation types, the flag bits, and the program's own types 256 to 266.
enum : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
    VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21,
    VT_INT = 22, VT_UINT = 23, VT_VOID = 24, VT_HRESULT = 25, VT_PNTR = 26, VT_SAFEARRAY = 27,
    VT_CARRAY = 28, VT_USERDEFINED = 29, VT_LPSTR = 30, VT_LPWSTR = 31, VT_RECORD = 36,
    VT_FILETIME = 64, VT_BLOB = 65, VT_STREAM = 66, VT_STORAGE = 67, VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69, VT_BLOB_OBJECT = 70, VT_CF = 71, VT_CLSID = 72,
    VT_COLOR = 256, VT_HANDLE = 257, VT_COORD = 258, VT_PICTURE = 259, VT_FONT = 260,
    VT_UNSUPPORTED = 261, VT_STRUCTURE = 263, VT_COCLASS = 264, VT_BYTE = 265, VT_ISTR = 266,
    VT_VECTOR = 0x1000, VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0x0FFF,
};

const HResult E_OUTOFMEMORY = (HResult)0x8007000E;
const HResult E_INVALIDARG = (HResult)0x80070057;
const HResult DISP_E_BADVARTYPE = (HResult)0x80020008;
const HResult DISP_E_OVERFLOW = (HResult)0x8002000A;
const HResult DISP_E_BADINDEX = (HResult)0x8002000B;
const HResult DISP_E_TYPEMISMATCH = (HResult)0x80020005;
const HResult DISP_E_ARRAYISLOCKED = (HResult)0x8002000D;
const HResult DISP_E_MEMBERNOTFOUND = (HResult)0x80020003, DISP_E_PARAMNOTFOUND = (HResult)0x80020004,
              DISP_E_UNKNOWNNAME = (HResult)0x80020006, DISP_E_BADPARAMCOUNT = (HResult)0x8002000E;

// A currency value: a signed count of ten-thousandths.
struct CY {
    int64_t int64;
};

// A decimal: a 96-bit unsigned coefficient (Hi32 above Lo64), a power-of-ten scale 0 to 28 and
// a sign byte (0x80 negative). Its first word is reserved: in a VARIANT it is the vt.
struct DECIMAL {
    uint16_t wReserved;
    uint8_t scale;
    uint8_t sign;
    uint32_t Hi32;
    uint64_t Lo64;
};
const uint8_t DECIMAL_NEG = 0x80;
const uint8_t DECIMAL_MAX_SCALE = 28;

struct SAFEARRAY;

// A VARIANT: the type at byte 0, three reserved words, the value at byte 8; a DECIMAL fills
// all 16 bytes from byte 0. Value members hold interfaces as `ComObject`s.
struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            uint16_t wReserved1, wReserved2, wReserved3;
            union {
                int64_t llVal;
                uint64_t ullVal;
                int32_t lVal;
                uint32_t ulVal;
                int32_t intVal;
                uint32_t uintVal;
                int16_t iVal;
                uint16_t uiVal;
                int8_t cVal;
                uint8_t bVal;
                float fltVal;
                double dblVal;
                VARIANT_BOOL boolVal;
                HResult scode;
                CY cyVal;
                double date;
                BSTR bstrVal;
                ComObject *punkVal;
                ComObject *pdispVal;
                SAFEARRAY *parray;
                void *byref;
                VARIANT *pvarVal;
                DECIMAL *pdecVal;
                struct {
                    void *pvRecord;
                    void *pRecInfo;
                } brecord;
            };
        };
        DECIMAL decVal;
    };
};

// One dimension of a SAFEARRAY: its length and lower bound.
struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

// The array header; the bounds are stored last dimension first. The element VARTYPE stands in
// the 4 bytes before the header (FADF_HAVEVARTYPE).
struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void *pvData;
    SAFEARRAYBOUND rgsabound[1];
};
enum : uint16_t {
    FADF_HAVEVARTYPE = 0x0080, FADF_BSTR = 0x0100, FADF_UNKNOWN = 0x0200, FADF_DISPATCH = 0x0400,
    FADF_VARIANT = 0x0800,
};

// What a failed call tells its caller.
struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void *pvReserved;
    HResult (*pfnDeferredFillIn)(EXCEPINFO *);
    HResult scode;
};

// The arguments of a dispatch call, last argument first, the named ones' ids beside them.
struct DISPPARAMS {
    VARIANT *rgvarg;
    DISPID *rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

// BSTRs: the byte length in the 4 bytes before the text, a NUL after it. A null BSTR is the empty
// text. SysAllocStringLen copies len units (NULs kept) or, with a null text, zero-fills them;
// both allocators answer null when the heap refuses.
BSTR SysAllocStringLen(const char16_t *text, uint32_t len);
BSTR SysAllocString(const char16_t *text);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);

// SAFEARRAYs. Create takes the bounds in dimension order, answers null for an element type it
// cannot hold (0 among them), no dimensions or a refused allocation. Dimensions are numbered
// from 1. Destroy frees BSTR elements, releases interfaces and clears VARIANTs.
SAFEARRAY *SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND *bounds);
HResult SafeArrayDestroy(SAFEARRAY *sa);
uint32_t SafeArrayGetDim(const SAFEARRAY *sa);
uint32_t SafeArrayGetElemsize(const SAFEARRAY *sa);
HResult SafeArrayGetVartype(const SAFEARRAY *sa, VARTYPE *vt);
HResult SafeArrayGetLBound(const SAFEARRAY *sa, uint32_t dim, int32_t *bound);
HResult SafeArrayGetUBound(const SAFEARRAY *sa, uint32_t dim, int32_t *bound);
HResult SafeArrayLock(SAFEARRAY *sa);
HResult SafeArrayUnlock(SAFEARRAY *sa);
HResult SafeArrayAccessData(SAFEARRAY *sa, void **data);
HResult SafeArrayUnaccessData(SAFEARRAY *sa);

// VARIANTs. Init zero-fills; Clear frees what the VARIANT owns (nothing through VT_BYREF) and
// leaves VT_EMPTY.
void VariantInit(VARIANT *v);
HResult VariantClear(VARIANT *v);
// dest (cleared first) becomes a copy of src: a BSTR copied, an interface AddRef'd, a reference
// shared. DISP_E_BADVARTYPE for an array (dest unchanged).
HResult VariantCopy(VARIANT *dest, const VARIANT *src);
// Converts src into dest as type vt: VT_BSTR to VT_DECIMAL and to VT_CY, the conversions the
// COM code makes (blanks around an optional sign, digits and one point; rounded half to even).
// DISP_E_TYPEMISMATCH for text that is no number or another pair of types, DISP_E_OVERFLOW for
// a number out of range; dest is unchanged on failure and may be src.
HResult VariantChangeType(VARIANT *dest, const VARIANT *src, uint16_t flags, VARTYPE vt);

// A colour as an RGB value: a COLORREF (top byte 0) as it is, a system colour (top byte 0x80,
// the index below) as the screen's; E_INVALIDARG for anything else.
HResult OleTranslateColor(uint32_t colour, void *palette, uint32_t *rgb);
