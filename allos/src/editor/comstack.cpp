// The COM call stack (see comstack.h).
#include "editor/comstack.h"

#include "com/comobject.h"
#include "err.h"

ComCallStack com_call_stack = {{}, com_call_stack.entries, com_call_stack.entries + COM_CALL_DEPTH};
uint64_t com_calls_entered, com_calls_left;

ComCallRecord *com_call_push(uint32_t slot, ComObject *object) {
    if (com_call_stack.top >= com_call_stack.end) sys_error(230);
    ComCallRecord *r = com_call_stack.top++;
    r->method = reinterpret_cast<uint64_t>(object->methods[slot]);
    r->object = object;
    r->slot = slot;
    com_calls_entered++;
    return r;
}

uint64_t com_call_pop() {
    com_calls_left++;
    return (--com_call_stack.top)->return_address;
}
