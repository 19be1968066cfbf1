// The COM layer's shared constants: result codes, GUIDs, and the operations a COM caller hands to
// another thread. No system COM library is used.
//
// Holds: result codes, ComGuid with com_guid_equal and IID_IConnectionPoint, the operations handed
// to another thread (ComOperationTable, com_op_record).
#pragma once

#include <cstdint>

typedef int32_t HResult;
const HResult COM_S_OK = 0;
const HResult COM_S_FALSE = 1;
const HResult COM_E_NOTIMPL = (HResult)0x80004001;
const HResult COM_E_NOINTERFACE = (HResult)0x80004002;
const HResult COM_E_POINTER = (HResult)0x80004003;
const HResult COM_E_FAIL = (HResult)0x80004005;
const HResult COM_E_OUTOFMEMORY = (HResult)0x8007000E;
const HResult COM_E_INVALIDARG = (HResult)0x80070057;

struct ComGuid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
};
bool com_guid_equal(const ComGuid &a, const ComGuid &b);
extern const ComGuid IID_IConnectionPoint;  // {B196B286-BAB4-101A-B69C-00AA00341D07}

// The record of the interfaces this system implements itself: com/comobject.h.
struct ComObject;

// Operations a COM caller hands to the thread that owns an object (the thread of its APL
// thread, through an operation record of request 45): the code and its arguments, in order.
struct XOpRecord;
enum ComOpCode : int32_t {
    COMOP_DISPATCH_OF = 0,    // the automation interface of a .NET object: object, result slot
    COMOP_CALL = 1,           // a method call: the wrapped interface, two arguments
    COMOP_RELEASE = 3,        // the final release: the wrapped interface
    COMOP_CALL_ONE = 4,       // a call with one argument: the wrapped interface, the argument
    COMOP_CLASS_FACTORY = 9,  // the class factory of a class id: the id, the result slot
};
struct ComOpRow {
    ComOpCode code;
    int args;
};
extern const ComOpRow ComOperationTable[5];
// Fills the record with the code and its arguments, the rest zero; false for a code not in the
// table or a count other than its row's.
bool com_op_record(XOpRecord *record, ComOpCode code, const uint64_t *args, int count);
