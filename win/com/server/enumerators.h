// The small interface objects that complete what served objects and sites hand out: the
// connection-point enumerator of a served object ("IENUMCONNECTIONPOINTS": the object's one
// connection point), the enumerator of unknowns of a site ("IENUMUNKNOWN": an empty
// enumeration), the property browsing of a served control ("IPERPROPERTYBROWSING": every method
// E_NOTIMPL) and the item container of a site ("IOLEITEMCONTAINER"). Each starts at count 0;
// whoever hands it out takes the first reference. The served ones count through the served
// object (server.h), the site's through the site.
//
// Routines: com_new_cp_enum, com_enum_unknown_new, com_new_property_browsing,
// com_new_item_container and their method tables.
#pragma once

#include <cstdint>

#include "com/comobject.h"

const HResult MK_E_NOOBJECT = (HResult)0x800401E5;

ComObject *com_new_cp_enum(int32_t owner);
ComObject *com_enum_unknown_new(int32_t owner, int32_t flags);
ComObject *com_new_property_browsing(int32_t owner);
ComObject *com_new_item_container(int32_t owner);

extern const ComFn CpEnumMethods[7], EnumUnknownMethods[7], PropertyBrowsingMethods[7], ItemContainerMethods[9];
