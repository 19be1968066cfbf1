// OLE objects from call results (see olewrap.h): the windowless OLEClient made for an interface,
// its namespace, and its binding to the interface's type information.
//
// Plan: ole_wrap_object runs the create and bind steps under err_guarded; whatever fails
// destroys the object made so far, after taking the interface back out of it, so the caller's
// reference is the only one left to release.
#include "com/ole/olewrap.h"

#include <cstdlib>
#include <string>

#include "com/membercall.h"
#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/olecall.h"
#include "com/ole/oleclient.h"
#include "com/reglookup.h"
#include "com/ocx/ocxclass.h"
#include "com/tlib/tlib.h"
#include "dotnet/netcontrol.h"
#include "dotnet/guiprops.h"
#include "dotnet/members.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"

namespace {

const char OLEWRAP_SOURCE[] = "olecli";
enum { OWL_NO_OBJECT = 1, OWL_DOTTED = 2, OWL_NET_IID = 3 };
const uint32_t OLE_EARLY_BOUND = 0x1000;  // flag bit: LateBind 0
const int32_t OWL_ONLY_IDISPATCH = 108;  // "Only IDispatch can be obtained from a .NET object"

// Takes the interface back out of a half-made object, so that destroying it releases nothing
// the caller still owns.
void wrap_detach(Word index) {
    OleClientRecord *rec = gui_object_find(index) ? ole_client_record(index) : nullptr;
    if (rec && rec->interfaces) rec->interfaces->dispatch = nullptr;
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u64(r, GREC_COM_POINTER, 0);
}

// The space a member's call was made from: the one saved by the newest space frame (the call
// runs in the object's own space), else the current one.
void wrap_enter_caller_space() {
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (frame_subtype(p) == SPACE_FRAME_SUBTYPE && ws_block_words(p) > SPACE_FRAME_SPACE) {
            if (ns_space_of(p[SPACE_FRAME_SPACE])) ns_set_current(p[SPACE_FRAME_SPACE]);
            return;
        }
    }
}

// Walks the dotted name's components before the last from the caller's space, entering each
// ("#" the root, "##" the parent, "⎕SE" the session object, a namespace its space); a name
// that is undefined or a variable gets a new namespace. Any other name is DOMAIN ERROR. The
// last component is the answer, its space current.
std::u16string wrap_enter_path(const std::u16string &name) {
    wrap_enter_caller_space();
    size_t from = 0;
    for (size_t dot; (dot = name.find(u'.', from)) != std::u16string::npos; from = dot + 1) {
        std::u16string part = name.substr(from, dot - from);
        if (part.empty()) err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_DOTTED);
        if (part == u"#") ns_enter_component(NS_MARK_ROOT);
        else if (part == u"##") ns_enter_component(NS_MARK_PARENT);
        else if (part == u"⎕SE" || part == u"⎕se") {
            if (!ns_enter_component(NS_MARK_SESSION)) err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_DOTTED);
        } else {
            Word *e = sym_lookup(part.c_str(), part.size(), ET_CHAR16, sym_insert, 0);
            int cls = sym_class(e);
            if (cls == NC_UNDEFINED || cls == NC_VARIABLE) {
                if (cls == NC_VARIABLE) name_expunge(e);
                e = sym_lookup(part.c_str(), part.size(), ET_CHAR16, sym_insert, 0);
                Word made = ws_word(ns_create(e));
                slot_release(&made);  // the name holds it
                e = sym_lookup(part.c_str(), part.size(), ET_CHAR16, sym_probe, 0);
            } else if (cls != NC_NAMESPACE && cls != NC_NAMESPACE_MARKED) {
                err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_DOTTED);
            }
            if (!e || !ns_enter_component(ws_word(e))) err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_DOTTED);
        }
    }
    std::u16string last = name.substr(from);
    if (last.empty() || last == u"#" || last == u"##") err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_DOTTED);
    return last;
}

// The interface the text names ("{IID}" or a registered interface name): false when it names
// none.
bool wrap_iid_of(const char16_t *text, ComGuid *iid) {
    return text[0] == u'{' ? CLSIDFromString(text, iid) == COM_S_OK : reg_iid_by_name(text, iid);
}

}  // namespace

Word ole_wrap_create(OleWrapRequest *request) {
    auto *rec = static_cast<OleClientRecord *>(calloc(1, sizeof(OleClientRecord)));
    if (!rec) return 0;
    rec->count = 1;
    Word index = 0;
    if (ole_left_name && *ole_left_name) {
        std::u16string name = ole_text_of(*ole_left_name);
        SpaceSave save;
        ns_save_space(&save);
        uint32_t en = err_guarded([&] {
            std::u16string last = wrap_enter_path(name);
            gui_object_create(nullptr, GC_OLECLIENT, GC_OLECLIENT, 0);
            index = gui_object_bind_name(last.c_str(), 0);
        });
        ns_restore_saved(&save);
        if (en) {
            free(rec);
            if (index && gui_object_find(index)) gui_destroy_object(index);
            err_raise(en, 0, 0, OLEWRAP_SOURCE, OWL_DOTTED);
        }
    } else {
        index = gui_object_create_child(GC_OLECLIENT, GC_OLECLIENT, 0);
    }
    if (index) gui_link_last_child(index, GUI_ROOT);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) {
        free(rec);
        return 0;
    }
    gui_rec_set_u64(r, GREC_OLE_RECORD, reinterpret_cast<uint64_t>(rec));
    gui_rec_set_u32(r, GREC_OLE_LOCALE, request->lcid ? (uint32_t)request->lcid : OLE_LOCALE_DEFAULT);
    // Active and reachable, its events queued, as an OLEClient made by ⎕WC is, so that any ⎕DQ
    // brings them to their callbacks; LateBind as inherited (held negated).
    uint32_t flags = (gui_rec_flags(r) | GF_ACTIVE | GF_REACHABLE | GF_OCX_EVENTS_QUEUED) & ~OLE_EARLY_BOUND;
    gui_rec_set_u32(r, GREC_FLAGS, request->late ? flags : flags | OLE_EARLY_BOUND);
    request->record = rec;
    return index;
}

int ole_wrap_bind(Word index, OleWrapRequest *request) {
    OleClientRecord *rec = request->record;
    if (!rec->interfaces) {
        rec->interfaces = static_cast<OleInterfaceSet *>(calloc(1, sizeof(OleInterfaceSet)));
        if (!rec->interfaces) err_raise(EN_LIMIT, 3, 0, OLEWRAP_SOURCE, OWL_NO_OBJECT);
        // The set holds the request's reference from here on.
        rec->interfaces->dispatch = request->dispatch;
        if (uint8_t *r = gui_object_find(index))
            gui_rec_set_u64(r, GREC_COM_POINTER, reinterpret_cast<uint64_t>(request->dispatch));
        // The sites its events come through (connected when an event is first bound).
        ole_client_sites_of_dispatch(index, rec);
    }
    // The library the interface's own type information lies in, else a loaded one that holds
    // the interface of the request's IID.
    Word library = tlib_object_library(index, request->dispatch);
    ComObject *ti = nullptr;
    if (library && com_call<HResult>(request->dispatch, 4, 0u, 2048u, &ti) == COM_S_OK &&
        ti) {
        ole_record_interface_iid(index, ti);
        com_release(ti);
    } else {
        static const ComGuid none{};
        if (!com_guid_equal(request->iid, none)) {
            char16_t text[GUID_TEXT_UNITS];
            StringFromGUID2(request->iid, text, GUID_TEXT_UNITS);
            gui_held_set(index, OLE_SLOT_IID, ws_word(pk_vector_from_wstr(text)));
            for (Word lib = tlib_library_list(); lib && !library; lib = tlib_next(lib)) {
                Word node = tlib_find_interface(lib, request->iid, 1, tlib_object_flags(index));
                if (!node) continue;
                library = lib;
                // A node listed by name alone gets its members now.
                ComObject *nti = tlib_node_typeinfo(node);
                if (nti && !(tlib_if_raw(node)->flags & IFF_MEMBERS_READ)) {
                    LocalRoot held;
                    roots_link(&held, ws_counted(lib));
                    tlib_read_interface(&held.value, nullptr, nti, 1, TLR_QUIET | TLR_MEMBERS);
                    roots_unlink(&held);
                    slot_release(&held.value);
                }
            }
        }
    }
    ole_bind_library(index, library);
    return 0;
}

uint32_t ole_wrap_object(Word *slot, OleWrapCreateFn create, OleWrapBindFn bind, OleWrapRequest *request) {
    LocalRoot fn;
    roots_link(&fn, PFUNCTION());
    PFUNCTION() = 0;
    Word index = 0;
    frame_push_mark();
    uint32_t en = err_guarded([&] {
        index = create(request);
        if (!index) err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_NO_OBJECT);
        bind(index, request);
        Word *b = gui_object_block(index);
        if (!b || !ws_is_block(b[GOB_SPACE])) err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_NO_OBJECT);
        *slot = ws_counted(b[GOB_SPACE]);
        // From here on the object goes when nothing holds its namespace.
        if (request->record) request->record->with_space = 1;
    });
    frame_pop_mark();
    if (en && index && gui_object_find(index)) {
        wrap_detach(index);
        gui_destroy_object(index);
    }
    roots_unlink(&fn);
    slot_release(&PFUNCTION());
    PFUNCTION() = fn.value;
    return en;
}

int ole_wrap_dispatch_value(Word *slot, ComObject *dispatch, const ParamNode *node, uint32_t locale) {
    if (!gui_object_block(GUI_ROOT)) return 0;  // a workspace without GUI objects makes none
    OleWrapRequest request{};
    request.dispatch = dispatch;
    request.lcid = (int32_t)locale;
    if (node && node->type_held && tlib_is_interface(node->type_record.value))
        request.iid = *tlib_node_guid(node->type_record.value);
    request.late = node && (node->paramflags & 1) ? 1 : 0;
    return ole_wrap_object(slot, ole_wrap_create, ole_wrap_bind, &request) == 0 ? 1 : 0;
}

int ole_query_interface(Word index, const char16_t *text, Word *slot) {
    ComObject *dispatch = gui_object_dispatch(index);
    if (!dispatch || !text || !*text) return 0;
    ComGuid iid{};
    if (!wrap_iid_of(text, &iid)) return 0;
    ComObject *got = nullptr;
    if (com_query(dispatch, &iid, &got) != COM_S_OK || !got) return 0;
    // An interface that cannot be called by Invoke is called through the vtable, its wrapper
    // answering E_NOTIMPL.
    ComObject *wrapped = got;
    if (!reg_is_automation_iid(iid)) {
        wrapped = com_new_fdispatch((int32_t)index);
        if (!wrapped) {
            com_release(got);
            return 0;
        }
        com_add_ref(wrapped);
        com_fdispatch_wrapped(wrapped) = got;
    }
    OleWrapRequest request{};
    request.dispatch = wrapped;
    // A plain interface has no type information of its own to bind by: its IID finds its
    // description in the loaded libraries.
    if (wrapped != got) request.iid = iid;
    request.lcid = (int32_t)gui_object_locale(index);
    request.late = tlib_object_flags(index) ? 1 : 0;
    Word *name = ole_left_name;
    ole_left_name = nullptr;  // the namespace is unnamed
    uint32_t en = ole_wrap_object(slot, ole_wrap_create, ole_wrap_bind, &request);
    ole_left_name = name;
    if (en) {
        com_release(wrapped);
        err_raise(EN_DOMAIN, 0, 0, OLEWRAP_SOURCE, OWL_NO_OBJECT);
    }
    return 1;
}

int ole_net_query_interface(Word index, const char16_t *text, Word *slot) {
    uint64_t ref = gui_net_refs(index, nullptr);
    ComGuid iid{};
    if (!ref || !text || !*text || !wrap_iid_of(text, &iid)) return 0;
    if (!com_guid_equal(iid, IID_IDispatch)) err_raise(EN_DOMAIN, OWL_ONLY_IDISPATCH, 0, OLEWRAP_SOURCE, OWL_NET_IID);
    // The thread that owns the object makes the OLE object over its IDispatch.
    XOpRecord op{};
    const uint64_t args[2] = {ref, reinterpret_cast<uint64_t>(slot)};
    if (com_op_record(&op, COMOP_DISPATCH_OF, args, 2) && xthread_post_wait((int32_t)thread_current_tid(), &op) == 0 &&
        *slot)
        ndispatch_wrap(slot);  // its calls go back to that thread
    return *slot ? 1 : 0;
}

// ---- Member help ----

// The help file and context in the description of the OLE or GUI member the symbol stands for
// (a method, or a property, constant or enumeration value); false for anything else, or when
// the description names no help file.
static bool member_help(Word *symbol, std::u16string *file, uint32_t *context) {
    Word v = sym_class(symbol) == NC_SYSTEM ? 0 : symbol[SYM_VALUE];
    int kind = member_method_kind(v), subtype = member_value_subtype(v);
    if (kind != COM_METHOD_KIND && kind != GUI_METHOD_KIND && (subtype < 4 || subtype > 7)) return false;
    MemberDescription d = {};
    d.request = MD_HELP;
    member_kind_flags(symbol, &d);
    bool named = d.help_file && *d.help_file;
    if (named) {
        *file = d.help_file;
        *context = d.help_context;
    }
    tlib_description_free(&d);
    return named;
}

int ole_member_has_help(Word *symbol) {
    std::u16string file;
    uint32_t context = 0;
    return member_help(symbol, &file, &context) ? 1 : 0;
}

int ole_member_show_help(Word *symbol) {
    std::u16string file;
    uint32_t context = 0;
    if (!member_help(symbol, &file, &context)) return 0;
    help_show_file(file.c_str(), context);
    return 1;
}
