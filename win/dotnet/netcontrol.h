// .NET controls on forms (the NetControl class), NDISPATCH (the IDispatch wrapper whose calls
// run on the external thread that owns the wrapped interface) and the runtime-configuration
// helpers of the configuration sheet.
//
// A control a bridge makes (slot 88) and hands out as a COM object (slot 89) is hosted as an
// ActiveX control is (ocx_net_control_host: site set, in-place activation, its window the
// object's) and torn down with ocx_control_destroy. The Mono bridge makes no controls (its
// controls are no windows of ours): slots 88 and 89 answer null there.
//
// Routines: gui_create_net_control (row 88: the class resolved through ⎕USING, slots 88 and 89),
// gui_destroy_net_control, net_control_count; NDISPATCH (ndispatch_new, its method table handing
// calls to the external thread, ndispatch_wrap through the OLE client hook
// ndispatch_dispatch_word); the runtime-configuration helpers (net_framework_versions from the
// settings store's NDP key, net_config_text, net_config_format).
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/window/user.h"
#include "memory/ws.h"

const int BRIDGE_NEW_CONTROL = 88;   // list, qualified name, value slot, out kept ref: a temporary ref
const int BRIDGE_CONTROL_UNKNOWN = 89;  // temporary ref, out IUnknown: 0 when it gave one

int gui_create_net_control(Word index, int fresh);
void gui_destroy_net_control(Word index);
// The further reference a NetControl record keeps after its three slots.
const int GREC_NET_CONTROL_FURTHER = 3;

// ---- NDISPATCH ----

// The external-thread requests of a wrapped call: the code in word 0, the wrapped interface in
// word 3, the arguments from word 4.
enum NdispatchRequest {
    NDR_QUERY_INTERFACE = 1, NDR_RELEASE = 3, NDR_TYPE_INFO_COUNT = 4, NDR_TYPE_INFO = 5,
    NDR_IDS_OF_NAMES = 6, NDR_INVOKE = 7,
};
// How a request reaches the external thread of the running APL thread (xthread_post_wait
// unless a test replaces it); the request's answer.
extern int32_t (*ndispatch_post)(uint64_t *record);
// A new NDISPATCH (count 0), or null.
ComObject *ndispatch_new();
inline ComObject *&ndispatch_wrapped(ComObject *o) { return *reinterpret_cast<ComObject **>(com_words(o)); }
extern const ComFn NdispatchMethodTable[];
// Whether the calling thread is the one that started the interpreter.
bool ndispatch_on_interpreter_thread();
// The IDispatch word of the OLE client object bound to the space in slot: a hook of the OLE
// client layer, which answers none until that layer exists.
extern ComObject **(*ndispatch_dispatch_word)(Word *slot);
// Puts a new NDISPATCH in the object's IDispatch word, the interface it held becoming the
// wrapped one (wrapper and wrapped each AddRef'd once); the wrapper, null when nothing was
// wrapped.
ComObject *ndispatch_wrap(Word *slot);

// ---- Runtime configuration ----

extern const char16_t NET_NDP_KEY[];
// Adds the installed runtime versions beginning "v4" (but not "v4.0") to a combo box.
void net_framework_versions(int64_t unused, QwHwnd combo);
// Writes the configuration text for the combo box's selection into the text box; false (and
// an empty text box) when nothing is selected.
bool net_config_text(QwHwnd combo, QwHwnd text);
// The eight-line configuration text selecting a runtime version.
std::u16string net_config_format(const std::u16string &version);
