// A minimal COM layer of our own: objects are records whose first word is a table of method
// pointers (query interface, add reference, release, then the automation methods), so the code
// that holds them reads like the original's interface calls. No system COM library is used.
#pragma once

#include <cstdint>

typedef int32_t HResult;
const HResult COM_S_OK = 0;
const HResult COM_E_NOTIMPL = (HResult)0x80004001;
const HResult COM_E_NOINTERFACE = (HResult)0x80004002;
const HResult COM_E_FAIL = (HResult)0x80004005;

struct ComGuid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
};
bool com_guid_equal(const ComGuid &a, const ComGuid &b);
extern const ComGuid IID_IConnectionPoint;  // {B196B286-BAB4-101A-B69C-00AA00341D07}

struct ComObject;
struct ComInvocation;

// The method table: IUnknown's three, then IDispatch's four.
struct ComMethods {
    HResult (*query_interface)(ComObject *self, const ComGuid *iid, ComObject **out);
    uint32_t (*add_ref)(ComObject *self);
    uint32_t (*release)(ComObject *self);
    HResult (*type_info_count)(ComObject *self, uint32_t *count);
    HResult (*type_info)(ComObject *self, uint32_t index, uint32_t locale, void **out);
    HResult (*ids_of_names)(ComObject *self, const char16_t *const *names, uint32_t count,
                            int32_t *ids);
    HResult (*invoke)(ComObject *self, const ComInvocation *invocation, void *args);
};

// Every object of the layer begins so: its methods, its interface name (a heap copy), its
// reference count, a spare word, the GUI object index of its owner, and the interface it wraps
// (forwarding objects) or null.
struct ComObject {
    const ComMethods *methods;
    char *name;
    uint32_t refs;
    uint64_t word;
    int32_t gui_index;
    uint64_t spare[3];
    ComObject *wrapped;
};

// A call of an event or method: its dispatch identifier in the interface, the call kind (1
// method) and the number of parameters it takes.
struct ComInvocation {
    int32_t dispid;
    int32_t kind;
    int32_t params;
};

// A connection point: the freeze flag (0 while events flow) and the connections, newest first;
// a connection's sink is null when the sink refused the event interface.
struct ComConnection {
    ComConnection *next;
    uint32_t cookie;
    ComObject *sink;
};
struct ComConnectionPoint {
    ComObject base;
    int32_t freeze;
    ComConnection *connections;
};

// Interface calls through an object's method table.
inline HResult com_query(ComObject *o, const ComGuid *iid, ComObject **out) {
    return o->methods->query_interface(o, iid, out);
}
inline uint32_t com_add_ref(ComObject *o) { return o->methods->add_ref(o); }
inline uint32_t com_release(ComObject *o) { return o->methods->release(o); }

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
