// The data-advise holder (CreateDataAdviseHolder): the connections of advise sinks to a data
// object, told of each change by SendOnDataChange, listed by an IEnumSTATDATA enumerator.
#pragma once

#include <cstdint>

#include "host/com/com.h"

const HResult OLE_E_NOCONNECTION = (HResult)0x80040004;
const uint32_t ADVF_NODATA = 1;

// A clipboard format's description and a storage medium: the medium's contents are not
// interpreted here.
struct ComFormatEtc {
    uint16_t format;
    void *target_device;
    uint32_t aspect;
    int32_t index;
    uint32_t tymed;
};
struct ComStgMedium {
    uint32_t tymed;
    void *handle;
    ComObject *release_with;
};
// A connection as the enumerator lists it: the format, the advise flags, the sink and the
// connection's number.
struct ComStatData {
    ComFormatEtc format;
    uint32_t advf;
    ComObject *sink;
    uint32_t connection;
};

// The holder's methods after IUnknown's three, in their vtable order.
enum DataAdviseSlot : int {
    DATAADVISE_ADVISE = 3,        // (data, format, advf, sink, out connection)
    DATAADVISE_UNADVISE = 4,      // (connection)
    DATAADVISE_ENUMADVISE = 5,    // (out enumerator)
    DATAADVISE_SENDONDATACHANGE = 6,  // (data, reserved, advf)
};
// The enumerator's methods after IUnknown's: Next (count, out rows, out fetched), Skip, Reset,
// Clone.
enum EnumStatSlot : int { ENUMSTAT_NEXT = 3, ENUMSTAT_SKIP, ENUMSTAT_RESET, ENUMSTAT_CLONE };

extern const ComGuid IID_IDataAdviseHolder, IID_IEnumSTATDATA, IID_IDataObject;

// A new holder (count 1). Advise gives connection numbers from 1 upward and holds a reference
// to the sink until Unadvise (OLE_E_NOCONNECTION for an unknown number) or the holder's end;
// SendOnDataChange calls each sink's OnDataChange once, with an empty medium.
HResult CreateDataAdviseHolder(ComObject **out);
