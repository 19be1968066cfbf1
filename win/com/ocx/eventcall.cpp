// Event callbacks of hosted ActiveX controls (see eventcall.h).
//
// Run at once only while the interpreter waits for window messages (bit 0 of the dispatch
// state), the object does not ask for all its events to be queued, and the binding is a
// callback (action 100). The callback runs as a COM client's call would (server_call_function,
// mode 0: no messages pumped) with the by-reference write-back: its result, when it is the
// message with changed items, goes back through the control's references, and its third item
// through the return slot, a reference to a value of the declared type: the event's result.
// The message's first item is the object as a queued event's message gives it (qdq_message_object),
// so one callback sees one form whichever road the event took.
#include "com/ocx/eventcall.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/ocx/ocxevents.h"
#include "com/server/axcontrol.h"
#include "com/server/servercall.h"
#include "com/vconv.h"
#include "err.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/shadow.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/pump.h"
#include "status.h"
#include "threads/thread_table.h"

namespace {

const ComGuid IID_IOleControl_ = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const int OLECONTROL_FREEZEEVENTS = 6;

// The control's events frozen or thawed, when it offers IOleControl.
void ocx_freeze(ComObject *control, int32_t on) {
    ComObject *oc = nullptr;
    if (!control || com_query(control, &IID_IOleControl_, &oc) != COM_S_OK || !oc) return;
    com_call<HResult>(oc, OLECONTROL_FREEZEEVENTS, on);
    com_release(oc);
}

BSTR ocx_bstr(const std::u16string &s) {
    BSTR b = SysAllocStringLen(s.data(), (uint32_t)s.size());
    if (!b) err_raise(EN_LIMIT, 0, 0, "ocxevent", 1);
    return b;
}

// Queues the event with its message (or none when the message cannot be built).
void ocx_queue_event(Word index, int32_t e, const DISPPARAMS *params) {
    LocalRoot saved, message;
    roots_link(&saved, reg_take(REG_RSLT));
    roots_link(&message, 0);
    if (ocx_event_message(index, e, params)) message.value = reg_take(REG_RSLT);
    err_guarded([&] {
        Word *r = qdq_post_event(e, index, GuiEventArgs{}, 0);
        r[GER_MESSAGE] = message.value;
        message.value = 0;
    });
    slot_release(&message.value);
    roots_unlink(&message);
    slot_release(&Rslt());
    Rslt() = saved.value;
    roots_unlink(&saved);
}

// The callback name of the binding loaded in the work register, resolved in the current space
// (or in the one a name kept with its space names): a defined function's symbol, else null;
// *space the space it was found in.
Word *ocx_callback_symbol(std::u16string *name, Word *space) {
    Word v = ws_is_block(reg_ctx.regs[REG_WORK].value) ? qdq_enter_callback_space(reg_ctx.regs[REG_WORK].value) : 0;
    if (!ws_is_block(v)) return nullptr;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) > 1 || !ws_is_char_type(ws_elem_type(a))) return nullptr;
    char32_t buf[256];
    int64_t n = pk_chars_to_str32(a, buf, 255);
    name->clear();
    for (int64_t i = 0; i < n; i++) name->push_back((char16_t)buf[i]);
    Word *symbol = sym_resolve_path(name->data(), (Word)name->size(), ET_CHAR16, space);
    if (!symbol || sym_class(symbol) != NC_FUNCTION) return nullptr;
    Word fn = symbol[SYM_VALUE];
    return ws_is_block(fn) && ws_kind(ws_ptr(fn)) == BK_FNBODY ? symbol : nullptr;
}

HResult ocx_run_callback(Word index, const OcxEvent &ev, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep) {
    ComObject *control = ocx_control_of(index);
    int cls = gui_object_class(index);
    LocalRoot left, head;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&head, 0);
    gui_event_load(index, ev.number, 1);
    ocx_freeze(control, 1);
    uint32_t previous = thread_activate((uint32_t)gui_object_thread(index));
    int shadowed = frame_push_shadow(index);
    ns_push_frame();
    Word *block = gui_object_block(index);
    if (block && ws_is_block(block[GOB_SPACE])) gui_enter_object_space(index);
    HResult hr = COM_E_FAIL;
    uint32_t en = err_guarded([&] {
        if (result) result->vt = ev.result;
        std::u16string name;
        Word space = 0;
        Word *symbol = ocx_callback_symbol(&name, &space);
        if (!symbol) return;
        // The callback runs in its own space, and its message's first item is the object as every
        // event message gives it there (the reference for a binding made with "on", else the name).
        if (space) ns_set_current(space);
        head.value = qdq_message_object(index, qdq_binding_options(index, ev.number));
        VARIANT ret{};
        OcxEventArgs *args = ocx_event_args(index, ev, result, params, &ret);
        if (!args) {
            hr = COM_E_OUTOFMEMORY;
            return;
        }
        DISPPARAMS list{args->args, nullptr, args->count, 0};
        VARIANT got{};
        hr = server_call_function(index, symbol, name, 0, &list, result ? &got : nullptr, excep, 1, &head.value);
        VariantClear(&got);
        // The references of the list are the control's own: the write-back has reached its
        // variables. The return slot's value is the event's result.
        if (result) {
            if (hr == COM_S_OK && ret.vt != VT_EMPTY) *result = ret;
            else VariantClear(&ret);
        }
        ocx_event_args_free(args);
    });
    if (en) hr = COM_E_FAIL;
    ns_pop_frame();
    if (shadowed) frame_pop_shadow();
    if (previous != 0xFFFFFFFFu) thread_activate(previous);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    roots_unlink(&head);
    slot_release(&head.value);
    slot_release(&Larg());
    Larg() = left.value;
    roots_unlink(&left);
    if (gui_object_find(index) && gui_object_class(index) == cls &&
        ocx_control_of(index) == control)
        ocx_freeze(control, 0);
    return hr;
}

}  // namespace

OcxEventArgs *ocx_event_args(Word index, const OcxEvent &event, VARIANT *result, const DISPPARAMS *params,
                             VARIANT *ret) {
    uint32_t b = params ? params->cArgs : 0;
    uint32_t r = result && ((result->vt != VT_EMPTY && result->vt != VT_VOID) ||
                            (result->vt == VT_EMPTY && vconv_setting(1)))
                     ? 1
                     : 0;
    OcxEventArgs *a = static_cast<OcxEventArgs *>(calloc(1, sizeof(OcxEventArgs)));
    VARIANT *v = static_cast<VARIANT *>(calloc(b + r + 2, sizeof(VARIANT)));
    if (!a || !v) {
        free(a);
        free(v);
        return nullptr;
    }
    a->args = v;
    a->count = b + r + 2;
    // In DISPPARAMS order, named arguments at their parameters' places (a place no argument
    // fills is missing).
    std::vector<const VARIANT *> in_order = ocx_args_in_order(params);
    for (uint32_t j = 0; j < b; j++) {
        VARIANT &to = v[b - 1 - j];
        if (!in_order[j]) {
            to.vt = VT_ERROR;
            to.scode = DISP_E_PARAMNOTFOUND;
            continue;
        }
        to = *in_order[j];
        if ((to.vt == VT_DISPATCH || to.vt == VT_UNKNOWN) && to.punkVal) com_add_ref(to.punkVal);
    }
    uint32_t k = b;
    if (r) {
        // A reference to a value of the declared type, 0 until the callback writes it; a VARIANT
        // result (or an empty one) a reference to the whole VARIANT, holding VT_I4 0.
        uint16_t declared = result->vt == VT_EMPTY ? (uint16_t)VT_VARIANT : result->vt;
        *ret = VARIANT{};
        if (declared == VT_VARIANT) {
            ret->vt = VT_I4;
            v[k].vt = VT_BYREF | VT_VARIANT;
            v[k].byref = ret;
        } else {
            ret->vt = declared;
            v[k].vt = (uint16_t)(VT_BYREF | declared);
            v[k].byref = &ret->llVal;
        }
        k++;
    }
    Word options = qdq_binding_options(index, event.number);
    if (options & EVT_FLAG_NAME) {
        v[k].vt = VT_BSTR;
        v[k].bstrVal = ocx_bstr((options & EVT_FLAG_ON) ? u"on" + event.name : event.name);
    } else {
        v[k].vt = VT_I4;
        v[k].lVal = event.number;
    }
    k++;
    char16_t name[1024];
    size_t n = gui_object_name(index, name, 1024);
    v[k].vt = VT_BSTR;
    v[k].bstrVal = ocx_bstr(std::u16string(name, n));
    return a;
}

void ocx_event_args_free(OcxEventArgs *a) {
    if (!a) return;
    for (uint32_t i = 0; i < a->count; i++) {
        VARIANT &v = a->args[i];
        if (v.vt == VT_BSTR || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) VariantClear(&v);
    }
    free(a->args);
    free(a);
}

HResult ocx_event_callback(int32_t index, DISPID id, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                           const ComGuid &iid) {
    OcxEvent ev;
    if (index <= 0 || !ocx_event_by_dispid((Word)index, iid, id, &ev)) return COM_S_OK;
    LocalRoot scratch;
    roots_link(&scratch, reg_take(REG_WORK));
    uint8_t *r = gui_object_find((Word)index);
    bool always_queued = r && (gui_rec_flags(r) & GF_OCX_EVENTS_QUEUED);
    bool waiting = (DqWaitState & 1) != 0;
    int action = gui_event_action((Word)index, ev.number);
    HResult hr = COM_S_OK;
    if (waiting && !always_queued && action == EA_CALLBACK) {
        hr = ocx_run_callback((Word)index, ev, params, result, excep);
    } else if (qdq_action_queues(action)) {
        ocx_queue_event((Word)index, ev.number, params);
        if (!waiting && !always_queued && action == EA_CALLBACK)
            status_info(u"Nested ActiveX event (%ls) detected.", ev.name.c_str());
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = scratch.value;
    roots_unlink(&scratch);
    if (hr == COM_E_OUTOFMEMORY) status_error(u"Not enough memory to process ActiveX event");
    else if (hr < 0) status_error(u"Unexpected error processing ActiveX event");
    return hr;
}
