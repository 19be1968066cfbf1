// Event connections of hosted controls (OCXControl, OCXClass) and OLE objects (OLEClient): the
// list of event sinks each object keeps, connecting them to the control's connection points,
// OLEAddEventSink, OLEDeleteEventSink and OLEListEventSinks, the site's QueryInterface for an
// event interface, teardown, the running numbers of the events (600 up, across the interfaces
// of the list in the order they were added) and the message of a queued event.
//
// Routines: ocx_control_of; OcxSinkEntry with ocx_event_sink_list, ocx_sink_entry, ocx_has_sink, ocx_sink_for_iid,
// ocx_site_event_sink, ocx_free_event_sinks; the property-notification sink (com_new_prop_notify_sink); OcxConnection
// with ocx_connections, ocx_connect, ocx_connect_events, ocx_disconnect_events,
// ocx_release_events; the methods ocx_add_event_sink, ocx_delete_event_sink,
// ocx_list_event_sinks; OcxEvent with ocx_event_by_dispid and ocx_event_by_number;
// ocx_member_event_name, ocx_member_event_names, ocx_member_event_number; ocx_args_in_order, ocx_event_message; OcxEventHooks. Interpreter thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

// An entry of an object's sink list (newest first): its interface's registry name and IID text
// (owned), the IID, and the sink (a dual-dispatch sink or a property-notification sink; null
// until it has one).
struct OcxSinkEntry {
    OcxSinkEntry *next;
    char16_t *name;
    char16_t *iid_text;
    ComGuid iid;
    ComObject *sink;
};

// The object's control (uncounted): the hook's answer, else an OLEClient's or OCXClass's
// interface; null for other objects.
ComObject *ocx_control_of(Word index);
// The head of the object's list; null for an object of another class or without one.
OcxSinkEntry *ocx_event_sink_list(Word index);
// The entry of the IID, added at the head (with the IID and its texts) when there is none;
// null for an object of another class or when memory is short.
OcxSinkEntry *ocx_sink_entry(Word index, const ComGuid &iid);
int ocx_has_sink(Word index, const ComGuid &iid);
// The site's answer for an event interface: the entry's sink, else the site's ambient dispatch
// (uncounted) into *out; *out unchanged without an entry. 1 only when the entry has a sink.
int ocx_sink_for_iid(Word index, const ComGuid &iid, ComObject **out);
// The site's lookup (com_site_hooks.event_sink): ocx_sink_for_iid's answer, or null.
ComObject *ocx_site_event_sink(int32_t owner, const ComGuid *iid);
// Frees the object's list, each entry's texts and sink.
void ocx_free_event_sinks(Word index);

// "SPROPERTYNOTIFYSINK": OnChanged and OnRequestEdit answer S_OK.
ComObject *com_new_prop_notify_sink(int32_t owner);

// A connection the site's IAdviseSink object keeps (newest first in its first class word): the
// connection point (counted) and the cookie it gave.
struct OcxConnection {
    OcxConnection *next;
    ComObject *point;
    uint32_t cookie;
};
inline OcxConnection *&ocx_connections(ComObject *advise_sink) {
    return *reinterpret_cast<OcxConnection **>(com_words(advise_sink));
}

// Object flag: its events are connected.
const uint32_t GF_OCX_EVENTS_CONNECTED = 0x400;
// Object flag: its events are always queued (QueueEvents).
const uint32_t GF_OCX_EVENTS_QUEUED = 0x8000000;

// 0 connected, 1 failed, 2 the IID was in the list already (nothing done).
int ocx_connect(Word index, ComObject *point, const ComGuid &iid);
// Every connection point of the object's control advised once; always 1.
int ocx_connect_events(Word index);
// Every connection of the site's IAdviseSink object unadvised, released and freed.
void ocx_disconnect_events(ComObject *advise_sink);
// The object's teardown: its connections undone, its sink list freed.
void ocx_release_events(Word index);

// The methods: the site's IUnknown as a number, or 0 (the method fails); 1 when a sink was
// dropped, else 0; the registry names of the interfaces with sinks, oldest first, into the
// result register (an empty vector of prototype '' when there are none).
uint64_t ocx_add_event_sink(Word index, const std::u16string &name);
int ocx_delete_event_sink(Word index, const std::u16string &name);
void ocx_list_event_sinks(Word index);

// An event of the object: its number (600 up), name, DISPID, declared result type and the IID of
// its interface.
struct OcxEvent {
    int32_t number;
    DISPID dispid;
    VARTYPE result;
    ComGuid iid;
    std::u16string name;
};
// The event of DISPID id in the interface iid (which must be in the object's list): 1, or 0.
int ocx_event_by_dispid(Word index, const ComGuid &iid, DISPID id, OcxEvent *out);
int ocx_event_by_number(Word index, int32_t number, OcxEvent *out);

// The arguments of an event in their declared order: positional ones from the end of rgvarg, a
// named one at the place its DISPID gives (one outside the arguments is left out: null).
std::vector<const VARIANT *> ocx_args_in_order(const DISPPARAMS *params);

// The GUI's questions about the events of an OCX or OLE object (gui_member_hooks): the name of
// event 600 + member into buffer (empty when there is none), and the member of an event name
// ignoring case (-1 when none).
void ocx_member_event_name(Word index, int member, char16_t *buffer, size_t capacity);
// The names of the events of the object's connected event interfaces, in their numbers' order.
void ocx_member_event_names(Word index, std::vector<std::u16string> *out);
int ocx_member_event_number(Word index, const char16_t *name);

// The message of a queued event e (object, event, the arguments in their declared order) into
// the result register: 1, or 0 after reporting "Unexpected error reading event.".
int ocx_event_message(Word index, int32_t e, const DISPPARAMS *params);

// What the OLE client and hosting layers give this one; each null answers none.
struct OcxEventHooks {
    // The object's control (uncounted) when the hosting layer knows it.
    ComObject *(*control_of)(Word index);
    // The object's IViewObject2 (uncounted).
    ComObject *(*view_object_of)(Word index);
    // The object's dispatch is the .NET wrapper.
    int (*net_dispatch)(Word index);
};
extern OcxEventHooks ocx_event_hooks;
