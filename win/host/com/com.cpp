// The COM layer's shared constants and the operation records of its calls on other threads.
#include "host/com/com.h"

#include <cstring>

#include "threads/xthread.h"

const ComGuid IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A,
                                      {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

bool com_guid_equal(const ComGuid &a, const ComGuid &b) { return memcmp(&a, &b, sizeof a) == 0; }

const ComOpRow ComOperationTable[5] = {
    {COMOP_DISPATCH_OF, 2}, {COMOP_CALL, 3}, {COMOP_RELEASE, 1}, {COMOP_CALL_ONE, 2},
    {COMOP_CLASS_FACTORY, 2},
};

bool com_op_record(XOpRecord *record, ComOpCode code, const uint64_t *args, int count) {
    for (const ComOpRow &row : ComOperationTable) {
        if (row.code != code) continue;
        if (row.args != count) return false;
        memset(record, 0, sizeof *record);
        record->code = code;
        for (int i = 0; i < count; i++) record->args[i] = args[i];
        return true;
    }
    return false;
}
