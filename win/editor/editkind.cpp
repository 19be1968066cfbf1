// The EditKind table.
#include "editor/editkind.h"

const EditKindRow EditKindTable[EDIT_KIND_ROWS] = {
    {0, u"Unknown", U'?', 0, 0x00},
    {EK_FUNCTION, u"Function", U'∇', U'∇', 0x3A},
    {EK_CHAR_MATRIX, u"Character Array", U'-', U'-', 0x10},
    {EK_NUMERIC, u"Numeric Array", U'~', 0, 0x10},
    {EK_MIXED, u"Mixed Array", U'+', 0, 0x10},
    {EK_NESTED, u"Nested Array", U'∊', U'∊', 0x10},
    {EK_OR, u"OR", U'∇', 0, 0x10},
    {EK_NATIVE_FILE, u"Native File", U'$', 0, 0x10},
    {EK_CHAR_VECTOR, u"Character Vector", U'→', U'→', 0x10},
    {EK_NAMESPACE, u"Namespace", U'⍟', U'⍟', 0x17A},
    {EK_CLASS, u"Class", U'○', U'○', 0x17A},
    {EK_INTERFACE, u"Interface", U'∘', U'∘', 0x17A},
    {EK_SESSION, u"Session", 0, 0, 0x00},
    {EK_SIGNATURE, u"Function Signature", 0, 0, 0x10},
    {EK_SOURCE_FILE, u"Source File", 0, U'/', 0x00},
    {EK_MULTIPLE, u"Multiple Objects", 0, 0, 0x17A},
};

int editkind_row(int32_t flags) {
    if (flags == 0) return 0;
    if (flags == EK_SESSION) return 1;
    int bit = __builtin_ctz((uint32_t)flags);
    return bit + 1 < EDIT_KIND_ROWS ? bit + 1 : 0;
}
