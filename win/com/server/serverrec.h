// The record every served OLEServer and ActiveXControl keeps (ComServerRecord): its table of
// twenty interface objects (ServedInterfaceTable, by slot), its identifiers, and for an
// ActiveXControl the container side: the container's interfaces it holds (the site set, in the
// order of ComSiteObject), the host names, its activation state, extents and container window.
// The GUI record's server tail points to it (gui_server_record, gui_set_server_record).
#pragma once

#include <cstdint>

#include "com/comobject.h"

// Slots of the served interface table.
enum ServedSlot : int {
    SERVED_UNKNOWN = 0, SERVED_CLASSFACTORY = 1, SERVED_DISPATCH = 2, SERVED_OLEOBJECT = 3,
    SERVED_INPLACEOBJECT = 4, SERVED_INPLACEACTIVEOBJECT = 5, SERVED_VIEWOBJECT = 6,
    SERVED_PERSISTSTREAMINIT = 7, SERVED_PERSISTSTORAGE = 8, SERVED_CPCONTAINER = 9,
    SERVED_CLASSINFO = 10, SERVED_OLECONTROL = 11, SERVED_ENUMCP = 12, SERVED_CONNECTIONPOINT = 13,
    SERVED_PROPERTYBROWSING = 14, SERVED_PROPSINKCP = 15, SERVED_DATAOBJECT = 16,
    SERVED_PERSISTPROPERTYBAG = 17, SERVED_TYPELIB = 18, SERVED_KEPT_ALIVE = 19, SERVED_SLOTS = 20
};
const int AXC_SITE_SLOTS = 12;

// Instance flags: a copy made for a client (an instance in a container), in-place active, UI
// active, teardown begun.
const uint32_t AXC_COPY = 1, AXC_IN_PLACE = 2, AXC_UI_ACTIVE = 8, AXC_TEARDOWN = 16;
// General flags: the extent may be set.
const uint32_t AXC_EXTENT_SETTABLE = 2;

struct ComServerRecord {
    ComObject **interfaces;  // SERVED_SLOTS
    ComGuid clsid, typelib, dispinterface;
    uint32_t class_cookie, rot_cookie, flags;
    ComGuid event_iid;
    void *owned;             // chain of heap blocks freed with the record
    ComObject *outer;        // the controlling unknown of an aggregated instance
    char16_t *served_name;   // a copy's: the name its source is served under (null for others)
    int32_t refs;            // the clients' references over all its interface objects
    // The container side of an ActiveXControl.
    char16_t *host_app, *host_doc;
    ComObject **site;        // AXC_SITE_SLOTS, each counted
    uint32_t instance_flags, general_flags;
    int32_t run_mode;
    int32_t extents[4][2];   // HIMETRIC per aspect: CONTENT, THUMBNAIL, ICON, DOCPRINT
    uint64_t container_window;
    // The ActiveXContainer object that Container answers (0 until read).
    int64_t container_object;
    // The ambient properties read from the container (ambient.h), newest first.
    struct AmbientEntry *ambient;
};
