// The interfaces through which a container drives an ActiveXControl written in APL:
// IOleObject, IOleControl, IOleInPlaceObject and IOleInPlaceActiveObject, each a ComObject over
// the shared thunks owned by the control's GUI object; the work is axcontrol's. Their IUnknown
// is the served objects' delegating one (server.h).
//
// Routines: ole_object_new, ole_control_new, ole_in_place_object_new,
// ole_in_place_active_object_new, ole_object_cleanup, ole_object_tell_closed, the method tables
// (OleObjectMethods, OleControlMethods, OleInPlaceObjectMethods, OleInPlaceActiveObjectMethods);
// the site's EnumObjects (ole_container_enum_objects, its enumerator in enumerators.h);
// axc_fill_interfaces; olesrv_block_class_id; the identifiers IID_IOleObject … IID_IEnumConnectionPoints.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "com/server/serverrec.h"
#include "memory/ws.h"

extern const ComGuid IID_IOleObject, IID_IOleWindow, IID_IOleInPlaceObject, IID_IOleInPlaceActiveObject,
    IID_IOleControl, IID_IConnectionPointContainer, IID_IEnumConnectionPoints;

// The MiscStatus every aspect answers: recompose on resize, can't link inside, inside-out,
// activate when visible, set the client site first.
const uint32_t AXC_MISC_STATUS = 131473;

// The ClassID an OLEServer's or ActiveXControl's block holds, parsed: false when it has none or
// it is no class id. The block may be one of an image in another heap.
bool olesrv_block_class_id(Word *block, ComGuid *out);

ComObject *ole_object_new(Word index);            // "IOLEOBJECT"
ComObject *ole_control_new(Word index);           // "IOLECONTROL"
ComObject *ole_in_place_object_new(Word index);   // "IOLEINPLACEOBJECT"
ComObject *ole_in_place_active_object_new(Word index);  // "IOLEINPLACEACTIVEOBJECT"
// The IOleObject's advise sink released and cleared (its final release).
void ole_object_cleanup(ComObject *ole);
// The IOleObject's advise sink told the object closed (OnClose), then released.
void ole_object_tell_closed(ComObject *ole);
// The advise sink an IOleObject keeps (null for none).
inline ComObject *&ole_object_sink(ComObject *ole) { return *reinterpret_cast<ComObject **>(com_words(ole)); }

extern const ComFn OleObjectMethods[24], OleControlMethods[7], OleInPlaceObjectMethods[9],
    OleInPlaceActiveObjectMethods[10];

// The site's IOleContainer::EnumObjects: a new "IENUMUNKNOWN" for the site's GUI object keeping
// the flags, position 0, counted into out: S_OK; E_POINTER without out, E_OUTOFMEMORY.
HResult ole_container_enum_objects(ComObject *site, uint32_t flags, ComObject **out);
// The control's interface objects made into the table: slot 0 the server's unknown, 1 the class
// object (not for a copy), 3, 4, 5 and 11 the interfaces above, 13 and 15 the connection points,
// 6, 7, 8 and 17 the view and persistence objects (persist.h), and what every served object
// has; false when memory is short.
bool axc_fill_interfaces(Word index, ComServerRecord *record);
// Set while a SetExtent resizes the control: its set-up keeps the extent.
extern bool axc_extent_guard;
