// Names of object spaces bound to the object's members (see members.h).
#include "dotnet/members.h"

#include <string>
#include <vector>

#include "com/ocx/ocxevents.h"
#include "com/tlib/tlib.h"
#include "controls/weakrefs.h"
#include "core/parseint.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/databind.h"
#include "dotnet/guiprops.h"
#include "dotnet/netobjects.h"
#include "dotnet/using.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/extcall.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"
#include "wsimage/copy.h"

const int MEMBER_NAME_MAX = 255;  // characters of a name that count
const int NET_OPTIONS_THIS = 8;
const int64_t COM_EVENT_FIRST = 601, COM_EVENT_LAST = 798;  // events of a type library   // the lookup of a base type's methods while a class is fixed
// Subtypes of the class layer's members, which stay when the bindings are dropped.
const int SUBTYPE_CLASS_PROPERTY = 12, SUBTYPE_CLASS_EVENT = 13, SUBTYPE_FIELD = 17;

int member_method_kind(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *p = ws_ptr(value);
    if (ws_kind(p) != BK_CODE || (p[2] & EXT_AP_MARK)) return 0;
    int kind = ext_kind(p);
    return kind >= 2 && kind <= 4 ? kind : 0;
}

int member_value_subtype(Word value) {
    if (!ws_is_block(value) || ws_kind(ws_ptr(value)) != BK_INDIRECT) return -1;
    return (int)((ws_ptr(value)[2] >> 4) & 0xFFF);
}

// ---- Objects ----

Word ns_object_number(Word value) {
    if (!ws_is_block(value)) return GUI_ROOT;
    if (ws_kind(ws_ptr(value)) == BK_INDIRECT) {
        if (member_value_subtype(value) != DATABIND_SUBTYPE) return GUI_ROOT;
        value = ws_ptr(value)[3];  // the bound value
    }
    return gui_index_of_ref(value);
}

int ns_wx_value(Word *space) {
    if (!space) return 0;
    Word *cell = space == ns_current() ? sysvar_cell(SVN_WX) : sysvar_cell_in(SVN_WX, space[NS_SYSVARS]);
    if (!cell || !ws_is_block(*cell)) return 0;
    Word *a = ws_ptr(*cell);
    if (ws_kind(a) != BK_SIMPLE || ws_array_count(a) != 1 || ws_is_char_type(ws_elem_type(a))) return 0;
    return (int)pk_item_as_int(a, 0, 0);
}

static bool is_com_object(int cls) {
    return cls == GC_OCXCLASS || cls == GC_OCXCONTROL || cls == GC_OLECLIENT || cls == GC_ACTIVEXCONTAINER;
}

// The object whose members the name may be: object n when its space's ⎕WX is nonzero; with n 0
// the current space's (a .NET object, an OLE client and a hosted control whatever ⎕WX is).
static Word bind_target_object(Word n) {
    if (n) {
        Word *b = gui_object_find(n) ? gui_object_block(n) : nullptr;
        Word *space = b && ws_is_block(b[GOB_SPACE]) ? ns_space_of(b[GOB_SPACE]) : nullptr;
        return space && ns_wx_value(space) ? n : 0;
    }
    Word index = gui_member_object(root_slot(RT_CURRENT_SPACE));
    if (!index) return 0;
    int cls = gui_object_class(index);
    if (gui_is_net(index) || cls == GC_OCXCONTROL || cls == GC_OLECLIENT || cls == GC_ACTIVEXCONTAINER) return index;
    return ns_wx_value(ns_current()) ? index : 0;
}

// The entry's new value and class (bit 30 set, bit 28 cleared); the old value released only
// once the new one is in place.
static void bind_entry(Word *e, Word value, int cls) {
    Word old = e[SYM_VALUE];
    e[SYM_VALUE] = value;
    sym_set_class(e, cls);
    e[2] = (e[2] | SYMF_ATTR30) & ~SYMF_ATTR28;
    slot_release(&old);
}

// ---- COM members ----

Word member_space_ref(Word space) {
    Word *ns = ns_space_of(space);
    return ns && ws_is_block(ns[NS_OWN_REF]) ? ns[NS_OWN_REF] : space;
}

// An external value of a COM member: word 4 the space, word 5 the member handle (both counted),
// word 6 the constant's row (no reference: the walkers pass word 6 of these subtypes by).
static Word make_com_value(int subtype, Word space, Word handle, int64_t row) {
    LocalRoot owner, h;
    roots_link(&owner, ws_counted(member_space_ref(space)));
    roots_link(&h, handle);  // the caller's count moves in
    Word *p = indirect_alloc(GUI_MEMBER_WORDS, subtype);
    p[4] = owner.value;
    p[5] = h.value;
    p[6] = (Word)row;
    roots_unlink(&h);
    roots_unlink(&owner);
    return ws_word(p);
}

Word make_com_property(Word space, Word handle, bool with_arguments) {
    return make_com_value(with_arguments ? COM_SUBTYPE_INDEXED_PROPERTY : COM_SUBTYPE_PROPERTY, space, handle, 0);
}
Word make_com_constant(Word space, Word handle, int64_t row) {
    return make_com_value(COM_SUBTYPE_CONSTANT, space, handle, row);
}
Word make_com_enumeration(Word space, Word handle) { return make_com_value(COM_SUBTYPE_ENUMERATION, space, handle, 0); }

Word make_com_method(Word symbol, Word space, Word handle) {
    LocalRoot sym, owner, h;
    roots_link(&sym, ws_counted(symbol));
    roots_link(&owner, ws_counted(member_space_ref(space)));
    roots_link(&h, handle);
    Word *p = ws_alloc_words(COM_METHOD_WORDS);
    p[1] = 1;
    p[2] = BK_CODE | (Word)(tlib_usage_bits(h.value) & 0xFFFF) << 4 | (Word)COM_METHOD_KIND << EXT_KIND_SHIFT;
    // The roots' counts move into the value.
    p[3] = sym.value;
    p[5] = owner.value;
    p[6] = h.value;
    roots_unlink(&h);
    roots_unlink(&owner);
    roots_unlink(&sym);
    return ws_word(p);
}

static int learn_nothing(Word, const char16_t *) { return 0; }
static int dispid_unknown(Word, const char16_t *, int32_t *) { return 0; }
MemberLearnHooks member_learn_hooks = {learn_nothing, dispid_unknown};

// A member of the name added to the object's (generated) interface with the DISPID its
// IDispatch gave; the object's block takes the interface when it had none.
static void add_generated_member(Word index, const std::u16string &name, int32_t dispid) {
    Word *b = tlib_object_block(index);
    if (!b) return;
    LocalRoot library, iface, text;
    roots_link(&library, ws_counted(b[14]));
    roots_link(&iface, ws_counted(b[15]));
    roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
    tlib_add_generated_property(index, &library.value, &iface.value, text.value, dispid);
    b = tlib_object_block(index);  // the block may have moved
    if (b && b[15] != iface.value) {
        Word old = b[15];
        b[15] = ws_counted(iface.value);
        slot_release(&old);
    }
    roots_unlink(&text);
    slot_release(&text.value);
    roots_unlink(&iface);
    slot_release(&iface.value);
    roots_unlink(&library);
    slot_release(&library.value);
}

// Reading a COM constant: its value in its enumeration's rows (name, help, value).
static void com_constant_read(Word *p, int) {
    Word handle = p[5];
    Word node = tlib_is(handle, TLIB_HANDLE) ? tlib_slot(handle, 5) : 0;
    Word rows = tlib_is(node, TLIB_ENUM) ? tlib_slot(node, EN_CONSTANTS) : 0;
    Word row = p[6];
    if (!ws_is_block(rows) || ws_rank(ws_ptr(rows)) != 2 || row >= ws_ptr(rows)[3]) return;  // VALUE ERROR
    Word old = p[3];
    p[3] = ws_counted(ws_array_data(ws_ptr(rows))[row * 3 + 2]);
    slot_release(&old);
}

static const bool com_members_installed = [] {
    FsupOwnerTable[COM_SUBTYPE_CONSTANT].fetch = com_constant_read;
    return true;
}();

// The ⎕WX of the object's own space.
static int object_wx_value(Word index) {
    Word *b = gui_object_find(index) ? gui_object_block(index) : nullptr;
    return b && ws_is_block(b[GOB_SPACE]) ? ns_wx_value(ns_space_of(b[GOB_SPACE])) : 0;
}

// A COM object's property, constant or enumeration from its type information.
static int bind_com_property(Word index, LocalRoot *sym, const std::u16string &name) {
    (void)com_members_installed;
    Word iface = tlib_object_names_interface(index);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0, found = 0;
    Word value = 0;
    // Strict unless bit 1 of the object's ⎕WX lets a property whose get takes arguments be one.
    int strict = (object_wx_value(index) & 2) ? 0 : 1;
    int forms = iface ? tlib_lookup_property(iface, name.c_str(), &lk, strict, 0, &near_miss) : 0;
    // A member the lookup never saw in any form may be learnt from the object, then asked again.
    if (!forms && !near_miss && member_learn_hooks.learn(index, name.c_str())) {
        iface = tlib_object_names_interface(index);
        forms = iface ? tlib_lookup_property(iface, name.c_str(), &lk, strict, 0, &near_miss) : 0;
    }
    // The handle is made first: making it may move the current space.
    if (forms) {
        bool with_arguments = tlib_lookup_arg_count(&lk) > 0;
        Word handle = tlib_handle_pack(&lk);
        value = make_com_property(root_slot(RT_CURRENT_SPACE), handle, with_arguments);
        found = 1;
    } else if (Word library = tlib_object_library_of(index)) {
        if (tlib_find_constant_deep(library, name.c_str(), &lk)) {
            Word handle = tlib_handle_pack(&lk);
            value = make_com_constant(root_slot(RT_CURRENT_SPACE), handle, lk.index[LK_CONSTANT]);
            found = 1;
        } else if (tlib_find_enumeration_deep(tlib_object_library_of(index), name.c_str(), &lk)) {
            Word handle = tlib_handle_pack(&lk);
            value = make_com_enumeration(root_slot(RT_CURRENT_SPACE), handle);
            found = 1;
        }
    }
    // (A late-bound object's GetIDsOfNames is asked once hosting can learn members.)
    tlib_lookup_release(&lk);
    if (found) bind_entry(ws_ptr(sym->value), value, NC_PROPERTY);
    return found;
}

static int bind_com_method(Word index, LocalRoot *sym, const std::u16string &name) {
    Word iface = tlib_object_names_interface(index);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0;
    int found = iface && tlib_lookup_method(iface, name.c_str(), &lk, 1, 0, &near_miss) ? 1 : 0;
    if (!found) {
        // Learnt from the object unless seen in another form; else (or when nothing was learnt)
        // the DISPID its IDispatch gives the name, as a generated member. Asked again once.
        bool learnt = !near_miss && member_learn_hooks.learn(index, name.c_str());
        int32_t dispid = 0;
        if (!learnt && member_learn_hooks.member_dispid(index, name.c_str(), &dispid) == 1) {
            add_generated_member(index, name, dispid);
            learnt = true;
        }
        iface = tlib_object_names_interface(index);
        if (learnt && iface) found = tlib_lookup_method(iface, name.c_str(), &lk, 1, 0, &near_miss) ? 1 : 0;
    }
    Word handle = found ? tlib_handle_pack(&lk) : 0;
    tlib_lookup_release(&lk);
    if (!found) return 0;
    Word v = make_com_method(sym->value, root_slot(RT_CURRENT_SPACE), handle);
    bind_entry(ws_ptr(sym->value), v, NC_FUNCTION);
    return 1;
}

// Properties: a COM object's from its type information, else a GUI property of the object's
// class. 1 when bound, or when the matrix hides the property (nothing else is tried).
static int bind_property_member(Word index, LocalRoot *sym, const std::u16string &name) {
    int subtype = member_value_subtype(ws_ptr(sym->value)[SYM_VALUE]);
    if (subtype == 4 || subtype == GUI_MEMBER_PROP_SUBTYPE || subtype == 7 || subtype == 8) return 1;
    int cls = gui_object_class(index);
    // A COM object's own member first; its GUI properties (Posn, Size…) stay what they are.
    if (is_com_object(cls) && bind_com_property(index, sym, name)) return 1;
    int property = gui_prop_number(name.c_str(), cls, -1, false);
    if (property < 0 || property >= GUI_PROPERTIES) return 0;
    if (gui_prop_flags(property, cls) & GPF_HIDDEN) return 1;
    if (property == GPN_EVENT) property = GPN_EVENT + 1;  // Event reads as AllEvents
    Word v = make_gui_property(root_slot(RT_CURRENT_SPACE), property);  // may move the entry
    bind_entry(ws_ptr(sym->value), v, NC_PROPERTY);
    return 1;
}

static int bind_method_member(Word index, LocalRoot *sym, const std::u16string &name, int flags) {
    if (member_method_kind(ws_ptr(sym->value)[SYM_VALUE])) return 1;
    // A COM object's own member first; its GUI methods (ShowHelp, SetMethodInfo…) after.
    if (is_com_object(gui_object_class(index)) && bind_com_method(index, sym, name)) return 1;
    int64_t method = gui_method_number(index, name, (flags & SBE_EVENT_NAMES) != 0);
    if (method < 0) return 0;
    Word v = make_gui_method(sym->value, root_slot(RT_CURRENT_SPACE), name, qdq_event_flags(method));
    bind_entry(ws_ptr(sym->value), v, NC_FUNCTION);
    return 1;
}

// The member handle of a COM object's event (its form in the connected event interface that
// has it), or 0 for any other event.
static Word com_event_handle(Word index, const std::u16string &name, int64_t number) {
    Word library = tlib_object_library_of(index);
    if (!library || number < COM_EVENT_FIRST || number > COM_EVENT_LAST) return 0;
    int32_t running = 0;
    Word events = 0;
    if (!tlib_event_by_name(library, index, name.c_str(), &running, &events, 0)) return 0;
    // Its place in its own interface: the running number less the events before.
    for (Word ev = tlib_slot(library, TL_EVENTS); ev && ev != events; ev = tlib_next(ev))
        running -= (int32_t)tlib_members(tlib_slot(ev, IF_METHODS));
    MemberLookup lk;
    tlib_lookup_init(&lk);
    lk.slot[LK_EVENT].value = ws_counted(tlib_slot(events, IF_METHODS));
    lk.index[LK_EVENT] = running;
    Word handle = tlib_handle_pack(&lk);
    tlib_lookup_release(&lk);
    return handle;
}

static int bind_event_member(Word index, LocalRoot *sym, const std::u16string &name, int flags) {
    if (member_value_subtype(ws_ptr(sym->value)[SYM_VALUE]) == GUI_EVENT_SUBTYPE) return 1;
    std::u16string event = name;
    if (flags & SBE_EVENT_NAMES) {
        if (name.size() <= 2 || name[0] != u'o' || name[1] != u'n') return 0;
        event = name.substr(2);
    }
    // An OLE client's event sinks are connected before its events are named (once an object).
    if (gui_object_class(index) == GC_OLECLIENT) ocx_connect_events(index);
    int64_t number = gui_event_number(index, event);
    if (number < 0) return 0;
    Word handle = com_event_handle(index, event, number);
    LocalRoot held;
    roots_link(&held, handle);
    Word v = make_event_handler(root_slot(RT_CURRENT_SPACE), number);  // may move the entry
    ws_ptr(v)[5] = held.value;  // the root's count moves into the value
    roots_unlink(&held);
    bind_entry(ws_ptr(sym->value), v, NC_PROPERTY);
    return 1;
}

// The answer for an entry that already has a class: 1 for a member.
static int bound_answer(Word *e) {
    int cls = sym_class(e);
    if (cls == NC_METHOD || cls == NC_PROPERTY) return 1;
    return cls == NC_FUNCTION && member_method_kind(e[SYM_VALUE]) ? 1 : 0;
}

int sym_bind_external(Word object, Word **slot, int flags) {
    Word *e = *slot;
    if (sym_class(e) != NC_UNDEFINED) return bound_answer(e);
    LocalRoot sym;
    roots_link(&sym, ws_counted(ws_word(e)));  // the symbol table holds it too
    std::u16string name = sym_name_u16(e);
    bool object_rules = !(e[2] & SYMF_SHADOWED) && !name.empty() && name[0] != u'⎕';
    int bound = 0;
    // A .NET object's or type space's own members.
    if (object_rules) bound = net_bind_member_name(ws_ptr(sym.value));
    if (!bound && object_rules && name.size() <= MEMBER_NAME_MAX) {
        if (Word index = bind_target_object(object)) {
            bound = bind_property_member(index, &sym, name);
            if (!bound) bound = bind_method_member(index, &sym, name, flags);
            if (!bound) bound = bind_event_member(index, &sym, name, flags);
        }
    }
    if (!bound && !(flags & SBE_NO_TYPES)) bound = sym_bind_net_type(ws_ptr(sym.value));
    *slot = ws_ptr(sym.value);
    int answer = bound ? sym_class(*slot) : 0;
    // A hidden property binds nothing and answers nothing bound.
    roots_unlink(&sym);
    slot_release(&sym.value);
    return answer;
}

// ---- Base-type methods of a class being fixed ----

int bind_net_this_method(Word *entry) {
    std::u16string name = sym_name_u16(entry);
    if (name.empty() || name.size() >= MEMBER_NAME_MAX || name[0] == u'⎕') return 0;
    LocalRoot sym;
    roots_link(&sym, ws_counted(ws_word(entry)));  // the handle's look-up may move it
    uint64_t type = ns_net_type_handle(root_slot(RT_CURRENT_SPACE));
    int found = 0;
    if (type) {
        int32_t kind = 0;
        found = bridge_find_member((int)thread_current_tid(), 0, type, name.c_str(), &kind, nullptr, NET_OPTIONS_THIS);
        net_clear_flags();
        if (found == NMK_METHOD) {
            // The member reference is looked up by the name at the first call.
            Word v = make_net_method(root_slot(RT_CURRENT_SPACE), 0, kind >> 16);
            bind_entry(ws_ptr(sym.value), v, NC_FUNCTION);
        }
    }
    roots_unlink(&sym);
    slot_release(&sym.value);
    return found == NMK_METHOD ? found : 0;
}

// ---- Dropping the bindings ----

// Whether the entry is bound to a member that binding makes.
static bool is_member_binding(Word *e) {
    int cls = sym_class(e);
    Word v = e[SYM_VALUE];
    if (cls == NC_NAMESPACE_MARKED) return true;
    if (cls == NC_FUNCTION || cls == NC_METHOD) return member_method_kind(v) != 0;
    if (cls != NC_PROPERTY) return false;
    int subtype = member_value_subtype(v);
    return subtype >= 0 && subtype != SUBTYPE_CLASS_PROPERTY && subtype != SUBTYPE_CLASS_EVENT &&
           subtype != SUBTYPE_FIELD;
}

void drop_external_bindings() {
    Word *space = ns_current();
    if (!space || !ws_is_block(space[NS_TABLE])) return;
    // Erasing may take an entry out of the table: the entries are gathered first, counted.
    std::vector<LocalRoot> held;
    Word *root = ws_ptr(space[NS_TABLE]);
    size_t n = 0;
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e))
        if (is_member_binding(e)) n++;
    held.resize(n);
    size_t k = 0;
    for (Word *e = symtab_next(root, nullptr); e && k < n; e = symtab_next(root, e))
        if (is_member_binding(e)) roots_link(&held[k++], ws_counted(ws_word(e)));
    for (size_t i = 0; i < k; i++) name_expunge(ws_ptr(held[i].value));
    for (size_t i = k; i-- > 0;) {
        roots_unlink(&held[i]);
        slot_release(&held[i].value);
    }
}

// ---- I-beam 2455 ----

enum WeakLinkLine {
    WLL_NOT_CHARS = 352, WLL_NOT_VECTOR = 353, WLL_NOT_SPACE = 368, WLL_NOT_NESTED = 369,
    WLL_RANK = 370, WLL_LENGTH = 371, WLL_NO_OBJECT = 375, WLL_REFUSED = 385,
};
const int WEAK_LINK_TEXT_MAX = 256;

// An item of the right argument as text.
static std::u16string weak_link_text(Word item) {
    Word *a = ws_is_block(item) ? ws_ptr(item) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, WLL_NOT_CHARS);
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, GUIPROPS_SOURCE, WLL_NOT_VECTOR);
    char32_t buf[WEAK_LINK_TEXT_MAX];
    int64_t n = pk_chars_to_str32(a, buf, WEAK_LINK_TEXT_MAX);
    std::u16string text;
    for (int64_t i = 0; i < n; i++) text += (char16_t)buf[i];
    return text;
}

void net_weak_link() {
    Word *space = ws_is_block(Larg()) ? ns_space_of(Larg()) : nullptr;
    if (!space) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, WLL_NOT_SPACE);
    Word index = gui_space_object(space);
    if (!index || !gui_object_find(index)) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, WLL_NO_OBJECT);
    Word v = Rarg();
    if (pi_kind(v) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, WLL_NOT_NESTED);
    if (ws_rank(ws_ptr(v)) != 1) err_raise(EN_RANK, 0, 0, GUIPROPS_SOURCE, WLL_RANK);
    if (ws_array_count(ws_ptr(v)) != 2) err_raise(EN_LENGTH, 0, 0, GUIPROPS_SOURCE, WLL_LENGTH);
    std::u16string first = weak_link_text(ws_array_data(ws_ptr(v))[0]);
    std::u16string second = weak_link_text(ws_array_data(ws_ptr(Rarg()))[1]);
    // The current instance is the current space itself: each gets a number of its own.
    LocalRoot here;
    roots_link(&here, ws_counted(root_slot(RT_CURRENT_SPACE)));
    uint64_t space_ref = weak_ref_create(&here.value);
    uint64_t instance_ref = weak_ref_create(&here.value);
    roots_unlink(&here);
    slot_release(&here.value);
    int done = bridge_weak_link(gui_bridge_thread(index), gui_net_ref(index), (int32_t)index, gui_net_data(index),
                                space_ref, instance_ref, first.c_str(), second.c_str());
    net_clear_flags();
    if (!done) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, WLL_REFUSED);
}
