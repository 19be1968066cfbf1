// Using .NET objects from APL once their names are bound: data members read and assigned
// through the indirect-value dispatchers, methods called through the external-function table,
// constructors, events, :Disposable and the I-beams that reach .NET types.
//
// Until the GUI object table holds .NET objects, a space stands for one through the bridge's
// stand-in binding (ns_net_ref), and a type space holds its type under a hidden name; every
// call is made for the running APL thread.
#include "dotnet/complus.h"
#include "dotnet/guiprops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "decimal/decimal.h"
#include "sysfns/errtext.h"
#include "dotnet/bridge.h"
#include "dotnet/netexport.h"
#include "dotnet/nethost.h"
#include "dotnet/netobjects.h"
#include "dotnet/using.h"
#include "err.h"
#include "gui/events/cbname.h"
#include "gui/events/evmessage.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "kernels/fpx.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "names/external/extcall.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "operators/variant.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

extern const OptionRow NetOptionTable[];

enum ComplusLine {
    CL_OPTION_CODE = 262, CL_TYPE_NOT_SPACE = 275, CL_NO_TYPE = 282, CL_TOO_MANY_TYPES = 298,
    CL_TYPE_COUNT = 301, CL_LIST_LENGTHS = 350, CL_NO_METHOD = 412, CL_NO_TYPE_NAME = 1031,
    CL_NQ_NOT_NESTED = 4034, CL_NQ_LENGTH = 4036, CL_NQ_RANK = 4038, CL_NQ_NAME = 4043,
    CL_NO_VALUE = 4152, CL_FRAMES_LEFT = 4159, CL_BIND_NOT_NESTED = 4525, CL_BIND_RANK = 4526, CL_BIND_LENGTH = 4527,
    CL_DISPOSABLE = 4652,
};
const int CL_DETAIL_DISPOSABLE = 113;
const int BRIDGE_BINDING = 93;  // slot of I-beam 2016

static int running_thread() { return (int)thread_current_tid(); }

// ---- Statuses and flags ----

// The exception's text, kept for the message of the error being raised.
static std::u16string exception_text;
static ErrInsertFormatter saved_formatter;

static void exception_message(int32_t, const WfmtArg *, size_t) {
    err_insert_formatter = saved_formatter;
    dmx_set_last_message(exception_text.c_str());
}

// The error's message is the text (none when it is empty).
static void message_for_error(const std::u16string &text) {
    exception_text = text;
    if (!exception_text.empty() && err_insert_formatter != exception_message) {
        saved_formatter = err_insert_formatter;
        err_insert_formatter = exception_message;
    }
}

void net_raise_status(int status, const char *source, int line) {
    if (!status) return;
    if (status == 90 && bridge_current_exception) {
        char16_t text[257] = {};
        bridge_message(running_thread(), bridge_current_exception, text);
        message_for_error(text);
    }
    err_raise((uint32_t)status, 0, 0, source, line);
}

const char16_t NET_RELEASED_TEXT[] = u"The .NET object this namespace stood for has been released";

void net_raise_released() {
    net_make_exception(NET_RELEASED_TEXT);
    message_for_error(NET_RELEASED_TEXT);
    err_raise(90, 0, 0, COMPLUS_SOURCE, 0);
}

void net_clear_flags() {
    fp_clear_exceptions();
    dec_take_status();
}

// ---- Type spaces ----


uint64_t ns_net_type_handle(Word value) {
    // A type space is bound to a .NET object, or stands for a .NET type (the spaces that mirror
    // a qualified type name).
    Word *space = ns_space_of(value);
    if (!ns_net_ref(value) && !(space && (space[NS_FLAGS] & NSF_CLASS10))) return 0;
    return ns_hidden_handle(value, NET_TYPE_HANDLE_NAME);
}

void ns_set_net_type_handle(Word space, uint64_t ref) { ns_set_hidden_handle(space, NET_TYPE_HANDLE_NAME, ref); }

uint64_t net_space_object(Word space) {
    // The reference is read first: the type handle's look-up pushes a frame, which can move the
    // space.
    uint64_t ref = ns_net_ref(space);
    return ref && !ns_net_type_handle(space) ? ref : 0;
}

Word net_object_space(uint64_t ref) {
    const ServiceBlock *sb = xthread_service_block();
    const ServiceObject *interp = sb->objects[SB_INTERPRETER];
    typedef int64_t (*CreateFn)(const ServiceObject *, uint64_t, uint64_t, Word *);
    LocalRoot space;
    roots_link(&space, 0);
    reinterpret_cast<CreateFn>(interp->table[SB_CREATE_NET_OBJECT])(interp, ref, 0, &space.value);
    roots_unlink(&space);
    return space.value;
}

// ---- Member values ----

// The owner is held counted while the member's blocks are made (the caller's slot holds it too);
// the member takes that count.
Word make_net_data_member(int subtype, Word owner, uint64_t object, uint64_t member) {
    LocalRoot o, m;
    roots_link(&o, ws_counted(owner));
    roots_link(&m, ws_word(handle_scalar_new(member)));
    if (!o.value) o.value = ws_word(handle_scalar_new(object));
    Word *p = indirect_alloc(NET_MEMBER_WORDS, subtype);
    p[4] = o.value;
    p[6] = m.value;
    roots_unlink(&m);
    roots_unlink(&o);
    return ws_word(p);
}

Word make_net_method(Word owner, uint64_t member, int lookup_flags) {
    LocalRoot held;
    roots_link(&held, ws_counted(owner));  // the count the method takes
    LocalRoot m;
    roots_link(&m, ws_word(handle_scalar_new(member)));
    Word *p = ws_alloc_words(NET_METHOD_WORDS);
    p[1] = 1;
    p[2] = BK_CODE | (Word)APF_RIGHT << 4 | (Word)NET_METHOD_KIND << EXT_KIND_SHIFT;  // monadic
    if (lookup_flags & NET_LOOKUP_NILADIC) p[2] |= NET_METHOD_NILADIC;
    if (lookup_flags & NET_LOOKUP_NILADIC_ONLY) p[2] |= NET_METHOD_NILADIC_ONLY;
    p[3] = p[4] = 0;
    p[5] = held.value;
    p[6] = m.value;
    roots_unlink(&m);
    roots_unlink(&held);
    return ws_word(p);
}

bool is_net_method_value(Word value) {
    if (!ws_is_block(value)) return false;
    Word *p = ws_ptr(value);
    return ws_kind(p) == BK_CODE && ext_kind(p) == NET_METHOD_KIND && ws_block_words(p) >= NET_METHOD_WORDS;
}

bool is_net_member_value(Word value) {
    if (is_net_method_value(value)) return true;
    if (pi_kind(value) != BK_INDIRECT || ws_block_words(ws_ptr(value)) < NET_MEMBER_WORDS) return false;
    int subtype = (int)((ws_ptr(value)[2] >> 4) & 0xFFF);
    return subtype == NET_SUBTYPE_PROPERTY || subtype == NET_SUBTYPE_FIELD || subtype == NET_SUBTYPE_INDEXED;
}

uint64_t net_member_ref(const Word *p) {
    if (!ws_is_block(p[6])) return 0;
    Word *h = handle_scalar_word(ws_ptr(p[6]));
    return h ? (uint64_t)*h : 0;
}

// The owning object of a data member: the reference of its HandleScalar, or the object of its
// space (0 for a type space: a static member).
static uint64_t member_object(const Word *p) {
    if (!ws_is_block(p[4])) return 0;
    if (Word *h = handle_scalar_word(ws_ptr(p[4]))) return (uint64_t)*h;
    return net_space_object(p[4]);
}

// The options of a member lookup: 4, and 2 when bit 1 of the current ⎕WX is set.
static int member_options() {
    Word wx = sysvar_value(SVN_WX);
    int32_t v = 0;
    if (ws_is_block(wx) && ws_kind(ws_ptr(wx)) == BK_SIMPLE && ws_array_count(ws_ptr(wx)) == 1)
        v = pk_item_as_int(ws_ptr(wx), 0, 0);
    slot_release(&wx);
    return 4 | (v & 2);
}

static bool wx_bit1() { return (member_options() & 2) != 0; }

uint64_t net_member_bind_ref(int thread, Word value) {
    LocalRoot held;
    roots_link(&held, ws_counted(value));
    // The name of the current space whose value this is.
    Word *ns = ns_current();
    std::u16string name;
    if (ns && ws_is_block(ns[NS_TABLE])) {
        Word *root = ws_ptr(ns[NS_TABLE]);
        for (Word *e = symtab_next(root, nullptr); e && name.empty(); e = symtab_next(root, e))
            if (e[SYM_VALUE] == value) name = sym_name_u16(e);
    }
    uint64_t type = name.empty() ? 0 : ns_net_type_handle(ns[NS_OWN_REF]);
    if (!name.empty() && !type) type = ns_current_net_type();
    uint64_t member = 0;
    if (type) {
        int32_t kind = 0;
        bridge_find_member(thread, 0, type, name.c_str(), &kind, &member, member_options());
        net_clear_flags();
        kind &= 0xFFFF;
        bool method = is_net_method_value(held.value);
        if (member && (method ? kind == NMK_METHOD : kind == NMK_FIELD || kind == NMK_PROPERTY)) {
            // Kept by the value from now on.
            Word *p = ws_ptr(held.value);
            if (Word *h = ws_is_block(p[6]) ? handle_scalar_word(ws_ptr(p[6])) : nullptr) {
                *h = (Word)member;
            } else {
                Word made = ws_word(handle_scalar_new(member));
                p = ws_ptr(held.value);
                Word old = p[6];
                p[6] = made;
                slot_release(&old);
            }
        } else if (member) {
            net_release(member);
            member = 0;
        }
    }
    roots_unlink(&held);
    slot_release(&held.value);
    return member;
}

// The member reference of a member value: cached, else looked up by its name now (a member of
// a space whose .NET object went is the error of a released object).
static uint64_t member_ref(Word *p) {
    uint64_t member = net_member_ref(p);
    if (member) return member;
    Word owner = is_net_method_value(ws_word(p)) ? p[5] : p[4];
    if (ws_is_block(owner) && !handle_scalar_word(ws_ptr(owner)) && net_space_released(ns_space_of(owner)))
        net_raise_released();
    return net_member_bind_ref(running_thread(), ws_word(p));
}

// The symbol's value and class, the old value released.
static void bind_symbol(Word *e, Word value, int cls) {
    Word old = e[SYM_VALUE];
    e[SYM_VALUE] = value;
    sym_set_class(e, cls);
    slot_release(&old);
}

// ---- Events bound by name ----

enum EventLine {
    EL_NO_OBJECT = GPR_EVENT_NO_OBJECT, EL_LENGTH = GPR_EVENT_LENGTH, EL_REFUSED = GPR_EVENT_REFUSED,
    EL_READ_NO_OBJECT = GPR_EVENT_READ_NO_OBJECT,
};

// Whether the GUI object's .NET object has an event of the name (slot 5).
static bool net_has_event(Word index, const char16_t *name) {
    if (!gui_is_net(index)) return false;
    int has = bridge_has_event(gui_bridge_thread(index), gui_net_ref(index), gui_net_ref2(index), name);
    net_clear_flags();
    return has != 0;
}

static const bool net_event_hook_installed = [] {
    gui_member_hooks.bridge_event_known = net_has_event;
    return true;
}();


// The name bound as an event of the space's object ("on" and the event's name); sym holds the
// symbol counted (the caller's root).
static int net_bind_event_name(LocalRoot *sym, const std::u16string &name) {
    (void)net_event_hook_installed;
    Word index = gui_space_object(ns_space_of(root_slot(RT_CURRENT_SPACE)));
    if (name.size() <= 2 || name[0] != u'o' || name[1] != u'n' || !net_has_event(index, name.c_str() + 2))
        return 0;
    // A .NET event is number 1: the bridge knows it by its name.
    Word v = make_event_handler(root_slot(RT_CURRENT_SPACE), 1);  // may move the symbol
    bind_symbol(ws_ptr(sym->value), v, NC_PROPERTY);
    return 1;
}

// The GUI object of an event value's space, which must be a .NET object's.
static Word event_object(const Word *p, int line) {
    Word *space = ws_is_block(p[4]) ? ns_space_of(p[4]) : nullptr;
    Word index = space ? gui_space_object(space) : 0;
    if (!gui_is_net(index)) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, line);
    return index;
}

// Reading gives the value last assigned, an empty vector before any.
void net_event_read(Word *p, int) {
    event_object(p, EL_READ_NO_OBJECT);
    Word v = p[5] ? ws_counted(p[5]) : ws_word(ws_alloc_array(ET_BOOL, 1, 0));
    Word old = p[3];
    p[3] = v;
    slot_release(&old);
}

// The name of a .NET method value: the name its own space holds it under, and that space's
// object, in which the callback runs.
static std::u16string method_callback_name(Word method, int32_t *index) {
    Word *p = ws_ptr(method);
    Word *space = ws_is_block(p[5]) ? ns_space_of(p[5]) : nullptr;
    *index = space ? (int32_t)gui_space_object(space) : 0;
    if (space && ws_is_block(space[NS_TABLE])) {
        Word *root = ws_ptr(space[NS_TABLE]);
        for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e))
            if (e[SYM_VALUE] == method) return sym_name_u16(e);
    }
    err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, EL_REFUSED);
}

// The assignment (Larg the event's symbol, Rarg the value): the callback it describes attached
// to the event, or the event's handler detached.
void net_event_assign(Word *p, int) {
    LocalRoot held, value;
    roots_link(&held, ws_counted(ws_word(p)));
    roots_link(&value, ws_counted(Rarg()));
    Word index = event_object(p, EL_NO_OBJECT);
    // The event's name is its symbol's (another target, a system variable's cell say, names none).
    if (!ws_is_block(Larg()) || ws_kind(ws_ptr(Larg())) != BK_SYMBOL) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, EL_REFUSED);
    std::u16string event = sym_name_u16(ws_ptr(Larg()));
    event.erase(0, std::min<size_t>(2, event.size()));  // the "on" binding required
    int32_t callback_index = (int32_t)gui_index_of_space(ns_current()), operand = 0;
    std::u16string callback;
    bool attach = true;
    Word v = value.value;
    if (is_net_method_value(v)) {
        callback = method_callback_name(v, &callback_index);
    } else if (pi_is_array(v) && !(ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v))))) {
        // Any other array detaches the handler: one item (a number, say), no more.
        if (ws_array_count(ws_ptr(v)) != 1) err_raise(EN_LENGTH, 0, 0, GUIPROPS_SOURCE, EL_LENGTH);
        attach = false;
    } else {
        LocalRoot name;
        roots_link(&name, gui_callback_name(v, &callback_index, &operand));
        Word *n = ws_ptr(name.value);
        std::u32string text((size_t)ws_array_count(n), U'\0');
        pk_chars_to_str32(n, text.data(), (int64_t)text.size());
        callback.assign(text.begin(), text.end());
        roots_unlink(&name);
        slot_release(&name.value);
    }
    uint64_t data = bridge_bind_event(gui_bridge_thread(index), gui_net_data(index), (int32_t)index,
                                      gui_net_ref(index), callback_index, operand, event.c_str(),
                                      attach ? callback.c_str() : nullptr);
    net_clear_flags();
    if (!data) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, EL_REFUSED);
    gui_set_net_data(index, data);
    roots_unlink(&value);
    roots_unlink(&held);
    p = ws_ptr(held.value);
    Word old = p[5];
    p[5] = value.value;  // the root's count moves into the value
    slot_release(&old);
    slot_release(&held.value);
}


bool net_names_possible() {
    Word space = root_slot(RT_CURRENT_SPACE);
    if (ns_net_ref(space)) return true;
    Word *cell = sysvar_cell(SVN_USING);
    return cell && ws_is_block(*cell) && ws_array_count(ws_ptr(*cell)) > 0;
}

// The member of the current space's .NET object or type that the name spells, bound to the
// held symbol. Looking up the type handle pushes a frame, which can move the heap: the symbol
// is read through its root and the space from the root table after it.
static int bind_member(LocalRoot *sym, const std::u16string &name) {
    uint64_t type = ns_net_type_handle(root_slot(RT_CURRENT_SPACE));
    Word space = root_slot(RT_CURRENT_SPACE);
    uint64_t object = type ? 0 : ns_net_ref(space);
    // A NetControl's "Size" and "Posn" stay the control's GUI properties, whatever its .NET
    // type has of those names.
    if ((name == u"Size" || name == u"Posn") && gui_object_class(gui_space_object(ns_space_of(space))) == GC_NETCONTROL)
        return 0;
    int32_t kind = 0;
    uint64_t member = 0;
    int found = bridge_find_member(running_thread(), object, type, name.c_str(), &kind, &member, member_options());
    net_clear_flags();
    if (!found || !member) {
        if (member) net_release(member);
        return net_bind_event_name(sym, name);
    }
    space = root_slot(RT_CURRENT_SPACE);
    // The out kind carries the lookup's flags from bit 16: bit 2 of them marks a property
    // usable only through an index.
    int flags = kind >> 16;
    kind &= 0xFFFF;
    switch (kind) {
    case NMK_FIELD: case NMK_PROPERTY: {
        int subtype = kind == NMK_FIELD ? NET_SUBTYPE_FIELD
                      : flags & NET_LOOKUP_INDEXED ? NET_SUBTYPE_INDEXED : NET_SUBTYPE_PROPERTY;
        Word v = make_net_data_member(subtype, space, 0, member);
        bind_symbol(ws_ptr(sym->value), v, NC_PROPERTY);
        return 1;
    }
    case NMK_METHOD:
        bind_symbol(ws_ptr(sym->value), make_net_method(space, member, flags), NC_FUNCTION);
        return 1;
    case NMK_NESTED_TYPE: {
        Word s = net_object_space(member);
        LocalRoot held;
        roots_link(&held, s);
        ns_set_net_type_handle(held.value, member);
        bind_symbol(ws_ptr(sym->value), held.value, NC_NAMESPACE_MARKED);
        roots_unlink(&held);
        return 1;
    }
    default: net_release(member); return 0;
    }
}

int net_bind_member_name(Word *symbol) {
    Word here = root_slot(RT_CURRENT_SPACE);
    // A space whose .NET object went binds no name of its own: using one is the error.
    if (net_space_released(ns_space_of(here))) net_raise_released();
    if (!ns_net_ref(here) && !ns_net_type_handle(here)) return 0;
    std::u16string name = sym_name_u16(symbol);
    if (name.empty() || name.size() >= 512 || name[0] == u'⎕') return 0;
    LocalRoot sym;
    roots_link(&sym, ws_counted(ws_word(symbol)));  // the symbol table holds it too
    int bound = bind_member(&sym, name);
    roots_unlink(&sym);
    slot_release(&sym.value);
    return bound;
}

// ---- Reading and assigning data members ----

// Whether a call of the slot goes to the bridge's own thread as an offloaded call: the
// library asks for its thread (BridgeMode bit 0) and the call is one it routes there.
static bool hands_over(int thread, int slot, uint64_t object = 0) {
    return (bridge_flags & BRIDGE_MODE_OWN_THREAD) && bridge_route(thread, slot, object) == BR_HAND_OVER;
}

// A data member read or set, or one call of an indexer, on the bridge's thread: the interpreter
// waits for it without letting other APL threads run (the caller goes on with the value), and
// answers its status. The access flags tell the thread which (XOA_FIELD, XOA_INDEXER).
static int offload_access(uint64_t object, uint64_t member, Word *slot, bool set, int32_t flags) {
    Word argument = set || (flags & XOA_INDEXER) ? ws_counted(*slot) : 0;
    return sync_offload_get(object, member, argument, set ? nullptr : slot, 0, set ? 1 : 0, flags, 0);
}

// A data member's value read into the slot (set false) or the slot's value assigned to it,
// on the bridge's thread when the call is routed there. *served is cleared when no table took it.
static int member_access(int subtype, uint64_t object, uint64_t member, Word *slot, bool set, bool *served) {
    int thread = running_thread();
    if (subtype == NET_SUBTYPE_FIELD) {
        if (hands_over(thread, set ? BRIDGE_FIELD_SET : BRIDGE_FIELD_GET, object))
            return offload_access(object, member, slot, set, XOA_FIELD);
        return set ? bridge_field_set(thread, object, member, slot, served)
                   : bridge_field_get(thread, object, member, slot, served);
    }
    if (hands_over(thread, set ? BRIDGE_CALL_MEMBER : BRIDGE_GET_MEMBER))
        return offload_access(object, member, slot, set, 0);
    return set ? bridge_call_member(thread, object, member, slot, 0, served)
               : bridge_get_member(thread, object, member, slot, served);
}

void callback_enter_instance() {
    Word *s = ns_current();
    while (s && (s[NS_FLAGS] & NSF_CLASS10)) {
        Word *up = ns_space_of(s[NS_PARENT]);
        if (!up) break;
        s = up;
    }
    if (s && (s != ns_current() || (s[NS_FLAGS] & NSF_INSTANCE))) net_enter_space(s[NS_OWN_REF]);
}

// A member whose object no space stands for (a HandleScalar of its own) is used with the
// owning instance current: a space frame is pushed for the call (true), which the caller pops.
static bool enter_owner(const Word *p) {
    if (!ws_is_block(p[4]) || !handle_scalar_word(ws_ptr(p[4]))) return false;
    ns_push_frame();
    callback_enter_instance();
    return true;
}

// The member's value is held counted meanwhile: an error unwinding the roots releases what
// they hold, and the value stays the name's.
void net_member_read(Word *p, int) {
    LocalRoot value, slot;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&slot, 0);
    uint64_t member = member_ref(p);
    p = ws_ptr(value.value);  // the lookup may have moved it
    uint64_t object = member_object(p);
    p = ws_ptr(value.value);  // so may the type handle's look-up
    int subtype = (int)((p[2] >> 4) & 0xFFF);
    bool served = true, entered = enter_owner(p);
    int status = member_access(subtype, object, member, &slot.value, false, &served);
    if (entered) ns_pop_frame();
    if (!served) status = EN_DOMAIN;
    net_clear_flags();
    roots_unlink(&slot);
    roots_unlink(&value);
    if (status) {
        slot_release(&slot.value);
        slot_release(&value.value);
        net_raise_status(status, COMPLUS_SOURCE, 0);
    }
    Word *q = ws_ptr(value.value);
    Word old = q[3];
    q[3] = slot.value;
    slot_release(&old);
    slot_release(&value.value);
}

void net_member_assign(Word *p, int) {
    LocalRoot value, slot;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&slot, ws_counted(Rarg()));
    uint64_t member = member_ref(p);
    p = ws_ptr(value.value);
    uint64_t object = member_object(p);
    p = ws_ptr(value.value);  // so may the type handle's look-up
    int subtype = (int)((p[2] >> 4) & 0xFFF);
    bool served = true, entered = enter_owner(p);
    int status = member_access(subtype, object, member, &slot.value, true, &served);
    if (entered) ns_pop_frame();
    if (!served) status = EN_DOMAIN;
    net_clear_flags();
    roots_unlink(&slot);
    roots_unlink(&value);
    slot_release(&slot.value);
    slot_release(&value.value);
    net_raise_status(status, COMPLUS_SOURCE, 0);
}

void net_member_eval(Word *slot) {
    LocalRoot m, v;
    roots_link(&m, *slot);  // the slot's count: the slot is emptied first
    *slot = 0;
    roots_link(&v, 0);
    int status = 0;
    if (pi_kind(m.value) == BK_INDIRECT && ((ws_ptr(m.value)[2] >> 4) & 0xFFF) == NET_SUBTYPE_PROPERTY &&
        ws_block_words(ws_ptr(m.value)) >= NET_MEMBER_WORDS) {
        uint64_t member = member_ref(ws_ptr(m.value));
        bool served = true;
        status = bridge_get_member(running_thread(), net_space_object(ns_current()[NS_OWN_REF]), member, &v.value,
                                   &served);
        if (!served) status = EN_DOMAIN;
        net_clear_flags();
    }
    roots_unlink(&v);
    roots_unlink(&m);
    slot_release(&m.value);
    if (status) {
        slot_release(&v.value);
        net_raise_status(status, COMPLUS_SOURCE, 0);
    }
    *slot = v.value;
}

bool net_member_assign_whole() {
    Word l = Larg();
    if (pi_kind(l) != BK_SYMBOL) return false;
    Word v = ws_ptr(l)[SYM_VALUE];
    if (pi_kind(v) != BK_INDIRECT || ((ws_ptr(v)[2] >> 4) & 0xFFF) != NET_SUBTYPE_PROPERTY) return false;
    net_member_assign(ws_ptr(v), 0);  // the name holds the member value meanwhile
    slot_release(&Larg());
    return true;
}

static void net_indexer_store(Word *p, int);

static const bool net_members_installed = [] {
    FsupOwnerTable[NET_SUBTYPE_PROPERTY] = {net_member_read, net_member_assign};
    FsupOwnerTable[NET_SUBTYPE_FIELD] = {net_member_read, net_member_assign};
    FsupOwnerTable[NET_SUBTYPE_INDEXED].store = net_indexer_store;
    return true;
}();

// ---- Indexers ----

// Whether a value is a member usable only through an index (subtype 19).
static bool is_net_indexed(Word v) {
    return pi_kind(v) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == NET_SUBTYPE_INDEXED &&
           ws_block_words(ws_ptr(v)) >= NET_MEMBER_WORDS;
}

// The space is held meanwhile: the object's look-up pushes a frame, which can move it.
static Word default_property(LocalRoot *space) {
    uint64_t object = net_space_object(space->value);
    if (!object) return 0;
    uint64_t carrier = object;
    int32_t flags = 0;
    uint64_t member = bridge_default_member(running_thread(), &carrier, 0, &flags);
    net_clear_flags();
    if (!member) return 0;
    // The object itself carries it, or the object the bridge answered (held by the value).
    return carrier == object ? make_net_data_member(NET_SUBTYPE_INDEXED, space->value, 0, member)
                             : make_net_data_member(NET_SUBTYPE_INDEXED, 0, carrier, member);
}

Word net_default_property(Word space) {
    LocalRoot held;
    roots_link(&held, ws_counted(space));  // the caller holds it too
    Word member = default_property(&held);
    roots_unlink(&held);
    slot_release(&held.value);
    return member;
}

// One call of the indexer: the slot holds its arguments (the index items, and for an
// assignment the new value last) and receives what a read answers.
// A call that leaves frames of its own on the list (APL run for .NET that never returned into
// it) is SYNTAX ERROR: the indexing that goes on would read its indices from the wrong frame.
static void indexer_call(Word *member_slot, Word *slot, int call) {
    uint64_t member = member_ref(ws_ptr(*member_slot));
    uint64_t object = member_object(ws_ptr(*member_slot));
    Word depth = frame_list_depth();
    bool served = true, entered = enter_owner(ws_ptr(*member_slot));  // read again: the object's look-up can move it
    // Routed, a read answers into the slot (its index list released), a store answers nothing.
    int status = hands_over(running_thread(), BRIDGE_CALL_MEMBER)
                     ? offload_access(object, member, slot, call == 0, XOA_INDEXER)
                     : bridge_call_member(running_thread(), object, member, slot, call, &served);
    if (entered) ns_pop_frame();
    if (!served) status = EN_DOMAIN;
    net_clear_flags();
    net_raise_status(status, COMPLUS_SOURCE, 0);
    if (frame_list_depth() != depth) err_raise(EN_SYNTAX, 0, 0, COMPLUS_SOURCE, CL_FRAMES_LEFT);
}

static Word indexer_read(Word *list, int, void *context) {
    LocalRoot slot;
    roots_link(&slot, ws_counted(*list));
    indexer_call(static_cast<Word *>(context), &slot.value, 1);
    roots_unlink(&slot);
    if (!slot.value) err_raise(EN_VALUE, 0, 0, COMPLUS_SOURCE, CL_NO_VALUE);
    return slot.value;
}

Word net_indexer_call(Word *member_slot, int count, Word (*fetch)(int k)) {
    return index_for_each_combination(indexer_read, member_slot, 0, count, fetch);
}

// An element reference of an indexer: a copy of the member value (given counted) whose word 5
// holds the bracket's indices, which the assignment stores through.
const int NET_ELEMENT_INDICES = 5;

static Word net_element_ref(Word member, int count, Word (*fetch)(int k)) {
    LocalRoot m, ix;
    roots_link(&m, member);
    roots_link(&ix, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    for (int k = 0; k < count; k++) ws_array_data(ws_ptr(ix.value))[k] = 0;
    for (int k = 0; k < count; k++) {
        Word v = fetch(k);
        if (!v) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, 0);  // an indexer takes every index
        ws_array_data(ws_ptr(ix.value))[k] = ws_counted(v);
    }
    Word *q = indirect_alloc(NET_MEMBER_WORDS, NET_SUBTYPE_INDEXED);
    Word *p = ws_ptr(m.value);
    q[4] = ws_counted(p[4]);
    q[6] = ws_counted(p[6]);
    q[NET_ELEMENT_INDICES] = ix.value;
    roots_unlink(&ix);
    roots_unlink(&m);
    slot_release(&m.value);  // the reference given
    return ws_word(q);
}


bool net_bracket() {
    Word l = Larg(), member = 0;
    bool set = false;
    if (is_net_indexed(l)) {
        member = ws_counted(l);
    } else if (pi_kind(l) == BK_SYMBOL) {
        // As a target: a member bound in the object's space, or an object with a default
        // property.
        Word *e = ws_ptr(l);
        int c = sym_class(e);
        if (c == NC_PROPERTY && is_net_indexed(e[SYM_VALUE])) member = ws_counted(e[SYM_VALUE]);
        else if (c == NC_NAMESPACE || c == NC_NAMESPACE_MARKED) member = net_default_property(ns_deref(e[SYM_VALUE]));
        set = true;
    } else if (pi_is_node(l) && ws_ptr(l)[FNN_CODE] == 69 && is_net_indexed(ws_ptr(l)[FNN_LEFT])) {
        member = ws_counted(ws_ptr(l)[FNN_LEFT]);
        set = true;
    } else if (is_ns_ref(l)) {
        member = net_default_property(l);
    }
    if (!member) return false;
    LocalRoot m;
    roots_link(&m, member);
    int count = bracket_index_count();
    Word r = set ? net_element_ref(ws_counted(m.value), count, bracket_index_value)
                 : net_indexer_call(&m.value, count, bracket_index_value);
    roots_unlink(&m);
    slot_release(&m.value);
    pi_reg_set(REG_RSLT, r);
    return true;
}

// The assignment through an element reference: each combination of its indices gets its item
// of the value (a single item goes to every one). A member value assigned whole: DOMAIN ERROR.
struct IndexerStore {
    Word *element;
    LocalRoot value;
    Word next;
};

static Word indexer_store_one(Word *list, int count, void *context) {
    IndexerStore *s = static_cast<IndexerStore *>(context);
    LocalRoot args;
    roots_link(&args, ws_word(ws_alloc_array(ET_POINTER, 1, count + 1)));
    Word *a = ws_ptr(args.value);
    for (int k = 0; k < count; k++) ws_array_data(a)[k] = ws_counted(ws_array_data(ws_ptr(*list))[k]);
    ws_array_data(a)[count] = 0;
    Word item = 0;
    Word *v = ws_ptr(s->value.value);
    pk_item_scalar(&item, v, ws_array_count(v) == 1 ? 0 : s->next++);
    ws_array_data(ws_ptr(args.value))[count] = item;
    indexer_call(s->element, &args.value, 0);
    roots_unlink(&args);
    slot_release(&args.value);
    return 0;
}

static void net_indexer_store(Word *p, int) {
    Word ix = p[NET_ELEMENT_INDICES];
    if (!ws_is_block(ix)) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, 0);
    LocalRoot el;
    roots_link(&el, ws_counted(ws_word(p)));  // the caller holds it too
    IndexerStore s;
    s.element = &el.value;
    s.next = 0;
    roots_link(&s.value, ws_counted(Rarg()));
    if (!pi_is_array(s.value.value)) {
        Word *one = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(one)[0] = s.value.value;
        s.value.value = ws_word(one);
    }
    Word items = 1;
    Word *ixp = ws_ptr(ws_ptr(el.value)[NET_ELEMENT_INDICES]);  // read again after the value's block
    for (Word k = 0; k < ws_array_count(ixp); k++) {
        Word i = ws_array_data(ixp)[k];
        items *= pi_is_array(i) ? ws_array_count(ws_ptr(i)) : 1;
    }
    Word given = ws_array_count(ws_ptr(s.value.value));
    if (given != 1 && given != items) err_raise(EN_LENGTH, 0, 0, COMPLUS_SOURCE, 0);
    // The indices are fetched through the element's root: every store allocates, which can
    // move them.
    static thread_local Word *store_element;
    store_element = &el.value;
    Word z = index_for_each_combination(indexer_store_one, &s, 0, (int)ws_array_count(ixp), [](int k) {
        return ws_array_data(ws_ptr(ws_ptr(*store_element)[NET_ELEMENT_INDICES]))[k];
    });
    slot_release(&z);
    roots_unlink(&s.value);
    slot_release(&s.value.value);
    roots_unlink(&el);
    slot_release(&el.value);
}

// ---- The variant options ----

struct OptionValues {
    LocalRoot overload, cast;
};

static void option_value(int code, Word *value, void *context, int) {
    OptionValues *o = static_cast<OptionValues *>(context);
    LocalRoot *target;
    if (code == 0 || code == 1) target = &o->overload;
    else if (code == 2) target = &o->cast;
    else err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_OPTION_CODE);
    Word v = ws_counted(*value);
    // The principal option given as a nested scalar stands for its item.
    if (code == 0 && pi_kind(v) == BK_NESTED && ws_rank(ws_ptr(v)) == 0) {
        Word item = ws_counted(ws_array_data(ws_ptr(v))[0]);
        slot_release(&v);
        v = item;
    }
    Word old = target->value;
    target->value = v;
    slot_release(&old);
}

// The .NET type a namespace names: its type handle, else its object.
static uint64_t space_type(Word v) {
    if (!ns_space_of(v)) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_TYPE_NOT_SPACE);
    uint64_t object = ns_net_ref(v);  // read first: the type handle's look-up can move v
    uint64_t t = ns_net_type_handle(v);
    if (!t) t = object;
    if (!t) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_NO_TYPE);
    return t;
}

// A type list from an option value in a root's slot: one namespace, or a vector of them. Each
// item is read through the slot: a type handle's look-up can move the vector.
static int net_type_list(const Word *slot, uint64_t *list, Word items) {
    int n = 0;
    Word v = *slot;
    if (!v) return 0;
    if (ns_space_of(v)) {
        list[n++] = space_type(v);
    } else {
        if (pi_kind(v) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_TYPE_NOT_SPACE);
        Word count = ws_array_count(ws_ptr(v));
        if (count > NET_MAX_TYPES) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_TOO_MANY_TYPES);
        for (Word i = 0; i < count; i++) list[n++] = space_type(ws_array_data(ws_ptr(*slot))[i]);
    }
    list[n] = 0;
    if (n != items) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_TYPE_COUNT);
    return n;
}

// The number of arguments the bridge makes of a value: a vector's items, else one.
static Word argument_count(Word v) {
    if (!v) return 0;
    if (!pi_is_array(v)) return 1;
    Word *a = ws_ptr(v);
    return ws_rank(a) == 1 ? ws_array_count(a) : 1;
}

// The frame below the call's own bookkeeping (the external call's word frame and function
// frame) where the variant operator's options of this call lie; the walk from there visits
// them, and from any other frame nothing.
const Word WORD_FRAME_TAG = 0x5005, FN_FRAME_TAG = 0x5005 | 0x8A << 4;
static Word pending_options_frame() {
    Word f = reg_ctx.frame_list;
    for (Word tag : {WORD_FRAME_TAG, FN_FRAME_TAG})
        if (pi_is_block(f) && pi_tag(ws_ptr(f)) == tag) f = ws_ptr(f)[3];
    return f;
}

void net_option_types(NetTypeLists *lists, Word argument) {
    lists->overload[0] = lists->cast[0] = 0;
    lists->overload_count = lists->cast_count = 0;
    OptionValues o;
    roots_link(&o.overload, 0);
    roots_link(&o.cast, 0);
    variant_for_each_option(pending_options_frame(), NetOptionTable, 1, option_value, &o);
    Word items = argument_count(argument);
    lists->overload_count = net_type_list(&o.overload.value, lists->overload, items);
    lists->cast_count = net_type_list(&o.cast.value, lists->cast, items);
    roots_unlink(&o.cast);
    roots_unlink(&o.overload);
    slot_release(&o.cast.value);
    slot_release(&o.overload.value);
    if (lists->overload_count && lists->cast_count && lists->overload_count != lists->cast_count)
        err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_LIST_LENGTHS);
}

// ---- Member display ----

// The request of slot 34: its size, the member, a local root that receives the list.
struct NetSignatureRequest {
    uint64_t size;
    uint64_t member;
    LocalRoot list;
};
static_assert(sizeof(NetSignatureRequest) == 56);

bool net_member_signatures(Word *slot) {
    uint64_t member = net_member_ref(ws_ptr(*slot));
    if (!member) return false;
    NetSignatureRequest request;
    request.size = sizeof request;
    request.member = member;
    roots_link(&request.list, 0);
    int filled = bridge_member_signatures(running_thread(), member, &request);
    net_clear_flags();
    roots_unlink(&request.list);
    LocalRoot list;
    roots_link(&list, request.list.value);
    bool done = false;
    if (filled && pi_kind(list.value) == BK_NESTED) {
        // One row per text, blanks after the shorter ones.
        Word rows = ws_array_count(ws_ptr(list.value)), width = 0;
        std::vector<std::u32string> texts;
        for (Word i = 0; i < rows; i++) {
            Word t = ws_array_data(ws_ptr(list.value))[i];
            std::u32string s;
            if (pi_is_array(t) && ws_is_char_type(ws_elem_type(ws_ptr(t)))) {
                s.resize((size_t)ws_array_count(ws_ptr(t)));
                pk_chars_to_str32(ws_ptr(t), s.data(), (int64_t)s.size());
            }
            width = std::max(width, (Word)s.size());
            texts.push_back(s);
        }
        Word *m = ws_alloc_array(ET_CHAR32, 2, rows * width);
        m[3] = rows;
        m[4] = width;
        char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(m));
        for (Word i = 0; i < rows; i++)
            for (Word j = 0; j < width; j++) d[i * width + j] = j < (Word)texts[i].size() ? texts[i][j] : U' ';
        slot_release(slot);
        *slot = ws_word(m);
        done = true;
    }
    roots_unlink(&list);
    slot_release(&list.value);
    return done;
}

// ---- Calls ----

// Fills the record's lists and calls it; the result (or nothing) into Rslt. Answers the
// bridge's status, raised by the caller once what it holds is released. A call no table took
// did nothing: DOMAIN ERROR, never the argument passed back as if it were the result.
static void set_lists(NetCallRecord *rec, const NetTypeLists &lists) {
    if (lists.overload_count || lists.cast_count) {
        rec->overload_types = lists.overload_count ? lists.overload : nullptr;
        rec->cast_types = lists.cast_count ? lists.cast : nullptr;
    }
}

static int call_record(NetCallRecord *rec, const NetTypeLists &lists, bool run) {
    set_lists(rec, lists);
    roots_link(&rec->value, reg_take(REG_RARG));
    bool served = true;
    int status = run ? bridge_run_record(running_thread(), rec, &served)
                     : bridge_call_record(running_thread(), rec, &served);
    if (!served) status = EN_DOMAIN;
    net_clear_flags();
    roots_unlink(&rec->value);
    if (status) {
        slot_release(&rec->value.value);
        return status;
    }
    slot_release(&Rslt());
    Rslt() = rec->value.value;
    return 0;
}

// The option lists of the call being made (a call's lists are read by the bridge before it
// returns; errors leave nothing to free).
static thread_local NetTypeLists call_lists;

static NetCallRecord new_record() {
    NetCallRecord r;
    memset(&r, 0, sizeof r);
    r.size = sizeof r;
    return r;
}

// The argument as the bridge takes it while bit 1 of ⎕WX is clear: a simple character array
// is one argument, a nested scalar its item's.
static void argument_as_one_item() {
    Word v = Rarg();
    if (!pi_is_array(v)) return;
    Word *a = ws_ptr(v);
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {
        LocalRoot held;
        roots_link(&held, reg_take(REG_RARG));
        Word *n = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(n)[0] = held.value;
        roots_unlink(&held);
        Rarg() = ws_word(n);
    } else if (ws_kind(a) == BK_NESTED && ws_rank(a) == 0) {
        Word *r = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(r)[0] = ws_counted(ws_array_data(ws_ptr(Rarg()))[0]);
        slot_release(&Rarg());
        Rarg() = ws_word(r);
    }
}

void net_method_call(Word *entry) {
    // The root counts its own reference: an error raised before the call (a bad option, no
    // method) releases the roots it unwinds, and the caller still holds the method value.
    LocalRoot fn;
    roots_link(&fn, ws_counted(ws_word(entry)));
    uint64_t member = member_ref(entry);
    if (!member) err_raise(EN_VALUE, 0, 0, COMPLUS_SOURCE, CL_NO_METHOD);
    if (!wx_bit1()) argument_as_one_item();
    net_option_types(&call_lists, Rarg());
    NetCallRecord rec = new_record();
    rec.object = net_space_object(ws_ptr(fn.value)[5]);
    rec.member = member;
    roots_unlink(&fn);
    slot_release(&fn.value);
    if (hands_over(running_thread(), BRIDGE_CALL_RECORD)) {
        // The bridge's thread makes the call (reading the lists when it starts it) meanwhile
        // other APL threads run; the wait ends the application and does not come back here.
        set_lists(&rec, call_lists);
        sync_offload_call(&rec, 0);
    }
    net_raise_status(call_record(&rec, call_lists, false), COMPLUS_SOURCE, 0);
}

bool net_method_niladic(Word value, int right) {
    if (!is_net_method_value(value)) return false;
    Word tw = ws_ptr(value)[2];
    bool call = right == 0 ? (tw & NET_METHOD_NILADIC) != 0 : right == 1 && (tw & NET_METHOD_NILADIC_ONLY);
    if (!call) return false;
    // The method is held meanwhile: the member's look-up and the call can move it.
    LocalRoot fn, slot;
    roots_link(&fn, ws_counted(value));
    roots_link(&slot, 0);
    uint64_t member = member_ref(ws_ptr(fn.value));
    if (!member) err_raise(EN_VALUE, 0, 0, COMPLUS_SOURCE, CL_NO_METHOD);
    uint64_t object = net_space_object(ws_ptr(fn.value)[5]);
    bool served = true;
    int status = member_access(NET_SUBTYPE_PROPERTY, object, member, &slot.value, false, &served);
    if (!served) status = EN_DOMAIN;
    net_clear_flags();
    roots_unlink(&slot);
    roots_unlink(&fn);
    slot_release(&fn.value);
    if (status) {
        slot_release(&slot.value);
        net_raise_status(status, COMPLUS_SOURCE, 0);
    }
    slot_release(&Rslt());
    Rslt() = slot.value;
    return true;
}

void net_new_type_instance(Word space, uint64_t type) {
    LocalRoot held;
    roots_link(&held, space);
    net_option_types(&call_lists, Rarg());
    // Asked for once: the space keeps it (asked again once its domain or an image read forgot it).
    uint64_t set = net_class_constructors(held.value);
    if (!set) {
        set = bridge_constructors(running_thread(), type, nullptr);
        net_clear_flags();
        if (!set) err_raise(EN_DOMAIN, 111, 0, COMPLUS_SOURCE, 391);
        net_set_class_constructors(held.value, set);
    }
    roots_unlink(&held);
    slot_release(&held.value);
    NetCallRecord rec = new_record();
    rec.member = set;
    if (hands_over(running_thread(), BRIDGE_CALL_RECORD)) {
        // The bridge's thread makes the object meanwhile other APL threads run; the call ends
        // as an external function's does (its space and word frames go with it, the object's
        // space in Rslt) and does not come back here.
        set_lists(&rec, call_lists);
        ns_push_frame();
        frame_push_word(FCW_RIGHT);
        sync_offload_call(&rec, 0);
    }
    net_raise_status(call_record(&rec, call_lists, false), COMPLUS_SOURCE, 0);
}

// ---- Classes derived from .NET classes ----

static const char16_t CTORS_NAME[] = u" CTORS";

bool net_derive_class(Word cls, Word base) {
    // The class is held: the handle's look-up pushes a frame, which can move it.
    LocalRoot held;
    roots_link(&held, ws_counted(cls));
    uint64_t set = bridge_constructors(running_thread(), ns_net_type_handle(base), nullptr);
    net_clear_flags();
    if (set) net_set_class_constructors(held.value, set);
    roots_unlink(&held);
    slot_release(&held.value);
    return set != 0;
}

// The set is held by a HandleScalar: released with the class, forgotten with its domain or when
// an image from a file is read (a saved address names nothing in this process).
void net_set_class_constructors(Word cls, uint64_t set) {
    LocalRoot held;  // counted: the caller's slot holds the class too
    roots_link(&held, ws_counted(cls));
    Word h = ws_word(handle_scalar_new(set));
    ns_set_hidden_value(held.value, CTORS_NAME, h);
    roots_unlink(&held);
    slot_release(&held.value);
}

static Word *constructors_word(Word cls) {
    Word h = ns_hidden_value(cls, CTORS_NAME);
    return ws_is_block(h) ? handle_scalar_word(ws_ptr(h)) : nullptr;
}

uint64_t net_class_constructors(Word cls) {
    Word *w = constructors_word(cls);
    return w ? (uint64_t)*w : 0;
}

bool net_class_derived(Word cls) { return constructors_word(cls) != nullptr; }

void net_adopt_base_object(uint64_t ref) {
    if (!net_new_type_object(ns_current()[NS_OWN_REF], ref)) {
        net_release(ref);
        err_raise(EN_DOMAIN, 111, 0, COMPLUS_SOURCE, 391);
    }
}

void net_new_class_instance(int thread, Word cls, bool resumable) {
    if (ns_net_ref(ns_current()[NS_OWN_REF])) {
        slot_release(&Rarg());
        return;
    }
    uint64_t set = net_class_constructors(cls);
    if (!set) err_raise(EN_DOMAIN, 111, 0, COMPLUS_SOURCE, 391);
    NetCallRecord rec = new_record();
    rec.member = set;
    if (resumable && hands_over(thread, BRIDGE_RUN_RECORD)) {
        // The bridge's thread makes the object meanwhile other APL threads run; the wait comes
        // back to the caller's base frame, and the object it leaves becomes the instance's
        // (net_adopt_base_object). Does not come back here.
        sync_offload_op(&rec, 0);
    }
    NetTypeLists none;
    none.overload_count = none.cast_count = 0;
    net_raise_status(call_record(&rec, none, false), COMPLUS_SOURCE, 0);
    // The object came back as a space of its own: its reference moves to the instance, and that
    // space's object goes, so that the object is never found as anything but the instance.
    LocalRoot made;
    roots_link(&made, reg_take(REG_RSLT));
    Word index = gui_space_object(ns_space_of(made.value));
    uint64_t ref = index ? gui_net_ref(index) : 0;
    if (ref) {
        gui_clear_net_refs(index);
        gui_destroy_object(index);
    }
    roots_unlink(&made);
    slot_release(&made.value);
    if (!ref) err_raise(EN_DOMAIN, 111, 0, COMPLUS_SOURCE, 391);
    net_adopt_base_object(ref);
}

// ---- The base constructor of an exported type's instance ----

int net_base_constructor(Word index) {
    uint64_t object = gui_net_ref(index);
    Word *block = gui_object_block(index);
    Word space = block ? block[GOB_SPACE] : 0;
    Word *cls = space ? oo_class_of(space) : nullptr;
    uint64_t type = cls ? net_nested_type(ws_word(cls)) : 0;
    if (!object || !type) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, 0);
    // The message's parameters after the object and the event are the constructor's arguments,
    // one each.
    Word n = qdq_message_length();
    n = n > 2 ? n - 2 : 0;
    Word *args = ws_alloc_array(ET_POINTER, 1, n);
    for (Word i = 0; i < n; i++) ws_array_data(args)[i] = ws_counted(qdq_message_param((int)i + 1));
    slot_release(&Rarg());
    Rarg() = ws_word(args);
    NetCallRecord rec = new_record();
    rec.object = object;
    rec.type = type;
    NetTypeLists none;
    none.overload_count = none.cast_count = 0;
    net_raise_status(call_record(&rec, none, true), COMPLUS_SOURCE, 0);
    slot_release(&Rslt());
    return 1;
}

// ---- Events ----

void net_raise_event(uint64_t object) {
    Word v = Rarg();
    if (pi_kind(v) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_NQ_NOT_NESTED);
    Word *a = ws_ptr(v);
    if (ws_array_count(a) < 2) err_raise(EN_LENGTH, 0, 0, COMPLUS_SOURCE, CL_NQ_LENGTH);
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, COMPLUS_SOURCE, CL_NQ_RANK);
    Word name_value = ws_array_data(a)[1];
    if (pi_kind(name_value) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(name_value))))
        err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_NQ_NAME);
    std::u16string name;
    net_text_of(name_value, &name, 255, true);
    Word n = ws_array_count(a) - 2;
    Word *args = ws_alloc_array(ET_POINTER, 1, n);
    a = ws_ptr(Rarg());
    for (Word i = 0; i < n; i++) ws_array_data(args)[i] = ws_counted(ws_array_data(a)[i + 2]);
    slot_release(&Rarg());
    LocalRoot held;
    roots_link(&held, ws_word(args));
    if (hands_over(running_thread(), BRIDGE_RAISE_EVENT, object)) {
        // Slot 28 takes the name and the arguments as it starts the event on the bridge's
        // thread; other APL threads run until it is done. Nothing of the C stack is needed after
        // the start (a wait may end in another APL thread).
        char16_t text[256] = {};
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 255), text);
        std::u16string().swap(name);
        roots_unlink(&held);
        sync_offload_event(object, (uint64_t)(uintptr_t)text, held.value, 0);
        net_clear_flags();
        return;
    }
    bool served = true;
    int status = bridge_raise_event(running_thread(), object, name.c_str(), &held.value, &served);
    if (!served) status = EN_DOMAIN;
    net_clear_flags();
    roots_unlink(&held);
    slot_release(&held.value);
    net_raise_status(status, COMPLUS_SOURCE, 0);
}

// ---- :Disposable ----

void net_check_disposable(Word value) {
    if (ns_space_of(value) || pi_kind(value) == BK_NESTED) return;
    err_raise(EN_DOMAIN, CL_DETAIL_DISPOSABLE, 0, COMPLUS_SOURCE, CL_DISPOSABLE);
}

void net_dispose_list(const Word *slot) {
    // Each item is read through the slot: a type handle's look-up can move the value.
    std::vector<uint64_t> refs;
    if (ns_space_of(*slot)) {
        if (uint64_t r = net_space_object(*slot)) refs.push_back(r);
    } else if (pi_kind(*slot) == BK_NESTED) {
        for (Word i = 0; i < ws_array_count(ws_ptr(*slot)); i++)
            if (uint64_t r = net_space_object(ws_array_data(ws_ptr(*slot))[i])) refs.push_back(r);
    }
    if (refs.empty()) return;
    const BridgeFn *t = bridge_select(running_thread(), (int)refs.size(), refs.data());
    if (!t || !t[BRIDGE_DISPOSE]) return;
    bridge_slot<void>(t, BRIDGE_DISPOSE, refs.data(), (int64_t)refs.size());
    net_clear_flags();
}

// ---- I-beams ----

void net_set_binding() {
    Word v = Rarg();
    if (pi_kind(v) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_BIND_NOT_NESTED);
    Word *a = ws_ptr(v);
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, COMPLUS_SOURCE, CL_BIND_RANK);
    if (ws_array_count(a) != 2) err_raise(EN_LENGTH, 0, 0, COMPLUS_SOURCE, CL_BIND_LENGTH);
    uint64_t type = space_type(ws_array_data(a)[1]);
    LocalRoot slot;
    roots_link(&slot, ws_counted(ws_array_data(ws_ptr(Rarg()))[0]));
    const BridgeFn *t = bridge_select(running_thread(), 1, &type);
    if (!t || !t[BRIDGE_BINDING]) {
        // Nothing to bind with: the source must not come back as if it were bound.
        roots_unlink(&slot);
        slot_release(&slot.value);
        err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, 0);
    }
    bridge_slot<void>(t, BRIDGE_BINDING, type, &slot.value, (int32_t)gui_current_object_index());
    roots_unlink(&slot);
    slot_release(&Rslt());
    Rslt() = slot.value;
}

void net_type_object() {
    bridge_load_library();
    LocalRoot text;
    roots_link(&text, ws_counted(Rarg()));
    uint64_t type = 0;
    int found = using_resolve_type(&text.value, using_probe_type, &type);
    roots_unlink(&text);
    slot_release(&text.value);
    if (found != 1 || !type) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, CL_NO_TYPE_NAME);
    Word s = net_object_space(type);
    LocalRoot held;
    roots_link(&held, s);
    ns_set_net_type_handle(s, type);
    roots_unlink(&held);
    slot_release(&Rslt());
    Rslt() = held.value;
}
