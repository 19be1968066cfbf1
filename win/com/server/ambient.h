// The ambient properties an ActiveXControl written in APL takes from its container: the cache
// of values read from the container's IDispatch (invalidated by the container's change
// notices), the defaults outside a container (the parent's colours), the default colours and
// fonts the GUI draws the control and the objects inside it with, and the AmbientChanged event
// with the application of a change to the control's windows.
//
// Routines: AmbientEntry, ambient_dispid_name, axc_ambient, axc_default_ambient,
// axc_ambient_value, axc_ambient_invalidate, axc_ambient_free, gui_ole_site_set,
// gui_default_colour, axc_ambient_font, axc_inner_font, ambient_font, axc_ambient_changed,
// axc_apply_ambient.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "com/server/serverrec.h"
#include "host/com/oleaut.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"

const int32_t DISPID_AMBIENT_UNKNOWN = -1, DISPID_AMBIENT_BACKCOLOR = -701, DISPID_AMBIENT_FONT = -703,
              DISPID_AMBIENT_FORECOLOR = -704, DISPID_AMBIENT_UIDEAD = -710;

// One cached ambient property: the last value the container gave (VT_EMPTY until then), its
// DISPID and AMBIENT_DIRTY while it must be fetched again. New entries go at the head, dirty.
struct AmbientEntry {
    AmbientEntry *next;
    VARIANT value;
    int32_t dispid;
    uint32_t flags;
};
const uint32_t AMBIENT_DIRTY = 1;

// The name of an ambient DISPID for messages and the event viewer; "" for any other.
const char *ambient_dispid_name(int32_t dispid);

// The ambient value of the object: for an ActiveXControl in a container, from its cache (the
// container's IDispatch asked with a property get while the entry is dirty); the value is
// copied without a new reference. E_FAIL without the container's IDispatch, or the container's
// failure. Any other object: axc_default_ambient.
HResult axc_ambient(Word index, int32_t dispid, VARIANT *out);
// Outside a container: the parent's FCol (FORECOLOR) or BCol (BACKCOLOR) as VT_I4; E_FAIL for
// the Root, an object whose parent is the Root, and any other DISPID.
HResult axc_default_ambient(Word index, int32_t dispid, VARIANT *out);
// axc_ambient read as a kind: 3 a colour (a 32-bit value into *(uint32_t *)out); VT_FONT a new
// font handle (into *(QwGdiObj *)out; E_FAIL until fonts of containers can be read).
HResult axc_ambient_value(Word index, int32_t dispid, int kind, void *out);
// The container's change notice: the entry of the DISPID, or every entry for
// DISPID_AMBIENT_UNKNOWN, is fetched again at its next read.
void axc_ambient_invalidate(ComServerRecord *record, int32_t dispid);
// The cache freed with its record (held values released).
void axc_ambient_free(ComServerRecord *record);

// The container interfaces an object with a site set is hosted through: an ActiveXControl's
// (the container that holds it) and an ActiveXContainer's (the control it sits in); null for
// other objects.
ComObject **gui_ole_site_set(Word index);

// The colour record {1, R, G, B} (a static buffer) of the default background (foreground 0) or
// foreground of the object: for an object with a site set its ambient BACKCOLOR or FORECOLOR
// (white or black when the container cannot say); else the default colour of its parent's
// parent, or of its parent. White or black for a record of no object.
uint8_t *gui_default_colour(const uint8_t *record, int foreground);
// The font of an object with a site set: a new handle (the caller's) equal to its ambient FONT
// (outside a container, its parent's font), 0 when there is none; for other objects the font
// of the parent's parent, or of the parent (not new).
QwGdiObj axc_ambient_font(Word index);
// The font of an object inside an ActiveXControl instance: the instance's ambient font, kept
// under window property 52 of the instance's window (the one kept there before deleted, unless
// it is the same font, which then stays); when it cannot be had, the one kept there; 0 outside
// an instance.
QwGdiObj axc_inner_font(Word index);
// The font the GUI gives an object from the container hosting it: for an ActiveXControl in a
// container (and an ActiveXContainer in one) the handle of the ambient FONT the cache holds
// (owned by the font object), for the objects inside an instance axc_inner_font, else 0.
QwGdiObj ambient_font(Word index);

// AmbientChanged (533) signalled on every ActiveXContainer among the object's children (into
// child ActiveXControls too); a nonzero answer of any of them is the answer. Otherwise an
// ActiveXControl gets the event too, and the answer is 0.
int axc_ambient_changed(Word index, int32_t dispid);
// A changed ambient property applied to the object and, first, everything inside it: FORECOLOR
// and BACKCOLOR reach each window with message 2166 (wParam 1 foreground, 2 background); FONT
// applies each object's font again.
void axc_apply_ambient(Word index, int32_t dispid);
