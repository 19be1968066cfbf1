// .NET objects in the GUI object table (see netobjects.h).
#include "dotnet/netobjects.h"

#include <cstring>
#include <string>

#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/nethost.h"
#include "dotnet/using.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/using.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "sets/sets.h"
#include "startup.h"
#include "threads/thread_table.h"

bool net_startup_complete;


// ---- Record accessors ----

// The byte offset of the slots in the record of a .NET object, or -1.
static int slots_offset(const uint8_t *r) {
    if (!r) return -1;
    switch (r[GREC_KIND]) {
    case GC_NETCLIENT: case GC_NETTYPE: return GREC_NET_SLOTS;
    case GK_NETCONTROL: return GREC_NET_CONTROL_SLOTS;
    default: return -1;
    }
}

static uint8_t *net_record(Word index, int *offset) {
    uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    *offset = slots_offset(r);
    return *offset < 0 ? nullptr : r;
}

bool gui_net_slots(Word index, uint8_t **first, uint8_t **second, uint8_t **third) {
    int at;
    uint8_t *r = net_record(index, &at);
    if (!r) return false;
    if (first) *first = r + at;
    if (second) *second = r + at + 8;
    if (third) *third = r + at + 16;
    return true;
}

static uint64_t slot_word(Word index, int word) {
    int at;
    uint8_t *r = net_record(index, &at);
    return r ? gui_rec_u64(r, at + 8 * word) : 0;
}

static void set_slot_word(Word index, int word, uint64_t value) {
    int at;
    if (uint8_t *r = net_record(index, &at)) gui_rec_set_u64(r, at + 8 * word, value);
}

uint64_t gui_net_ref(Word index) { return slot_word(index, 0); }
uint64_t gui_net_ref2(Word index) { return slot_word(index, 1); }
uint64_t gui_net_data(Word index) { return slot_word(index, 2); }
uint64_t gui_net_refs(Word index, uint64_t *second) {
    if (second) *second = slot_word(index, 1);
    return slot_word(index, 0);
}
uint64_t gui_net_type_word(Word index) {
    return gui_kind_is_nettype(index) ? slot_word(index, GREC_NET_TYPE_WORD) : 0;
}
// The object's space is marked as one that stands for a .NET object once it holds one.
static void mark_space(Word index, uint64_t ref) {
    if (!ref || gui_object_class(index) == GC_NETTYPE) return;
    Word *b = gui_object_block(index);
    if (Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr) space[NS_FLAGS] |= NSF_NET_OBJECT;
}
void gui_set_net_ref(Word index, uint64_t ref) {
    set_slot_word(index, 0, ref);
    mark_space(index, ref);
}
void gui_set_net_ref2(Word index, uint64_t ref) { set_slot_word(index, 1, ref); }
void gui_set_net_refs(Word index, uint64_t first, uint64_t second) {
    set_slot_word(index, 0, first);
    set_slot_word(index, 1, second);
    mark_space(index, first);
}
int gui_set_net_data(Word index, uint64_t ref) {
    set_slot_word(index, 2, ref);
    return 1;
}
void gui_set_net_type_word(Word index, uint64_t ref) {
    if (gui_kind_is_nettype(index)) set_slot_word(index, GREC_NET_TYPE_WORD, ref);
}
void gui_clear_net_refs(Word index) {
    for (int w = 0; w < 3; w++) set_slot_word(index, w, 0);
    gui_set_net_type_word(index, 0);
}

bool gui_is_net(Word index) {
    int at;
    return net_record(index, &at) != nullptr;
}

bool gui_kind_is_nettype(Word index) { return index && gui_is_net_type(index); }

static Word space_index(Word *space) { return space ? gui_space_object(space) : 0; }

bool ns_is_net_object(Word value) { return gui_is_net(space_index(ns_space_of(value))); }

bool net_space_released(Word *space) {
    return space && (space[NS_FLAGS] & NSF_NET_OBJECT) && !gui_net_ref(gui_space_object(space));
}

uint64_t ns_space_net_ref(Word *space) { return gui_net_ref(space_index(space)); }

uint64_t ns_netclient_ref(Word *space) {
    Word index = space_index(space);
    return gui_object_class(index) == GC_NETCLIENT ? gui_net_ref(index) : 0;
}

uint64_t ns_net_ref(Word value) { return ns_space_net_ref(ns_space_of(value)); }

uint64_t ns_net_object_ref(Word value) { return ns_netclient_ref(ns_space_of(value)); }

uint64_t ns_net_object(Word *space) {
    if (!space) return 0;
    Word index = space_index(space);
    if (index) return (space[NS_FLAGS] & NSF_CLASS) ? gui_net_ref2(index) : gui_net_ref(index);
    return ns_hidden_handle(space[NS_OWN_REF], u" NetTypeHandle");
}

int gui_bridge_thread(Word index) {
    int running = (int)thread_current_tid();
    if (!index || !net_control_count) return running;
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        Word i = gui_space_object(space);
        if (!i) break;
        uint8_t *r = gui_object_find(i);
        if (r && r[GREC_KIND] == GK_NETCONTROL) return 0;
        space = ws_is_block(space[NS_PARENT]) ? ns_space_of(space[NS_PARENT]) : nullptr;
    }
    return running;
}

// ---- Creation and destruction ----

Word net_object_property(Word index, int item) {
    Word *cell = gui_building_index == index ? gui_staged_values() : nullptr;
    if (cell && ws_is_block(*cell) && item < (int)ws_array_count(ws_ptr(*cell))) {
        Word v = ws_array_data(ws_ptr(*cell))[item];
        if (ws_is_block(v)) return v;
    }
    Word held = gui_held_value(index, item);
    return ws_is_block(held) ? held : 0;
}

int gui_create_net_client(Word index, int) {
    LocalRoot args;
    roots_link(&args, net_object_property(index, NET_P_CONSTRUCTOR_ARGS));
    if (args.value) ws_add_ref(args.value);
    std::u16string name;
    net_text_of(net_object_property(index, NET_P_CLASS_NAME), &name, NET_CLASS_NAME_MAX, true);
    uint64_t ref = 0;
    bool made = true;
    if (!name.empty()) {
        bridge_load_library();
        // A short name is qualified through ⎕USING; one it does not resolve goes as given.
        LocalRoot text;
        roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
        uint64_t type = 0;
        if (using_resolve_type(&text.value, using_probe_type, &type) == 1) net_text_of(text.value, &name, 1023, true);
        net_release(type);
        roots_unlink(&text);
        slot_release(&text.value);
        uint64_t list = (uint64_t)(uintptr_t)using_handle();
        ref = bridge_new_instance(gui_bridge_thread(index), list, name.c_str(), &args.value);
        net_clear_flags();
        made = ref != 0;
    }
    gui_set_net_refs(index, ref, 0);
    gui_set_net_data(index, 0);
    roots_unlink(&args);
    slot_release(&args.value);
    return made ? 1 : 0;
}

// Each reference released, then the slot cleared (a release may reach back into the table).
static void release_word(Word index, int word) {
    uint64_t ref = slot_word(index, word);
    set_slot_word(index, word, 0);
    net_release(ref);
}

void gui_destroy_net_client(Word index) {
    if (!net_startup_complete) return;
    release_word(index, 0);
    release_word(index, 2);
    release_word(index, 1);
}

int gui_create_net_type(Word index, int check) {
    std::u16string base;
    Word given = net_object_property(index, NET_P_BASE_CLASS);
    net_text_of(given, &base, NET_CLASS_NAME_MAX, true);
    if (!base.empty()) {
        SpaceSave save;
        ns_save_space(&save);
        gui_enter_object_space(index);
        LocalRoot text;
        roots_link(&text, ws_word(pk_vector_from_wstr(base.c_str())));
        uint64_t type = 0;
        int found = using_resolve_name(&text.value, 0, &type, nullptr);
        roots_unlink(&text);
        slot_release(&text.value);
        net_release(type);
        ns_restore_saved(&save);
        if (!found && check) err_raise(EN_DOMAIN, 0, 0, COMPLUS_SOURCE, NET_LINE_BASE_CLASS);
    }
    gui_set_net_ref(index, 0);
    return 1;
}

void gui_destroy_net_type(Word index) {
    if (!net_startup_complete) return;
    release_word(index, 1);
    release_word(index, 0);
    release_word(index, 2);
    if (gui_kind_is_nettype(index)) release_word(index, GREC_NET_TYPE_WORD);
}

// The first space outward from the current one that is not bound to a NetClient, made current;
// its object's index, or the Root's.
static Word net_client_parent() {
    Word *space = ns_space_of(root_slot(RT_CURRENT_SPACE));
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if (gui_object_class(gui_space_object(space)) != GC_NETCLIENT) break;
        space = ws_is_block(space[NS_PARENT]) ? ns_space_of(space[NS_PARENT]) : nullptr;
    }
    if (!space) space = ns_space_of(root_slot(RT_ROOT_SPACE));
    ns_set_current(space[NS_OWN_REF]);
    Word index = gui_space_object(space);
    return index ? index : (Word)GUI_ROOT;
}

// A workspace that has no object table yet (one a host or a test set up without the GUI) gets
// one with its Root.
static void ensure_table() {
    if (!gui_object_block(GUI_ROOT)) gui_root_reset();
}

static const uint32_t NET_MODE_INHERIT_CLEAR = 1u << 29, NET_MODE_INHERIT_SET = 1u << 28;

// The object's record filled: inherited translate mode, the two references.
static void fill_client(Word index, uint64_t ref, uint64_t data) {
    uint8_t *r = gui_object_get(index);
    uint32_t flags = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, (flags & ~NET_MODE_INHERIT_CLEAR) | NET_MODE_INHERIT_SET);
    gui_set_net_refs(index, ref, data);
    gui_set_net_data(index, 0);
}

Word net_create_object(uint64_t ref, uint64_t data, Word *out) {
    if (thread_interrupt_pending()) return 0;
    Word index = 0;
    SpaceSave save;
    ns_save_space(&save);
    uint32_t failed = err_guarded([&] {
        ensure_table();
        Word parent = net_client_parent();
        // The object first, so that an error while its space is made finds it to destroy.
        index = gui_object_create(nullptr, GC_NETCLIENT, GC_NETCLIENT, (Word)-1);
        LocalRoot space;
        roots_link(&space, ws_word(ns_create(nullptr)));
        gui_bind_space_object(ns_space_of(space.value), gui_object_block(index));
        roots_unlink(&space);
        slot_release(&space.value);  // the object holds it
        gui_link_last_child(index, parent);
        fill_client(index, ref, data);
    });
    ns_restore_saved(&save);
    if (failed) {
        // Nothing half made stays: the references are the caller's again.
        if (index && gui_object_block(index)) {
            gui_clear_net_refs(index);
            gui_destroy_object(index);
        }
        return 0;
    }
    Word *b = gui_object_block(index);
    Word space = b[GOB_SPACE];
    if (data) ns_space_of(space)[NS_FLAGS] |= NSF_CAST;
    ws_add_ref(space);
    Word old = *out;
    *out = space;
    slot_release(&old);
    return index;
}

Word net_new_type_object(Word space, uint64_t ref) {
    Word index = 0;
    LocalRoot held;
    roots_link(&held, ws_counted(space));
    uint32_t failed = err_guarded([&] {
        ensure_table();
        index = gui_object_create(nullptr, GC_NETTYPE, GC_NETTYPE, (Word)-1);
        gui_bind_space_object(ns_space_of(held.value), gui_object_block(index));
        gui_link_last_child(index, GUI_ROOT);
        fill_client(index, ref, 0);
    });
    roots_unlink(&held);
    slot_release(&held.value);
    if (failed) {
        if (index && gui_object_block(index)) {
            gui_clear_net_refs(index);
            gui_destroy_object(index);
        }
        return 0;
    }
    return index;
}

void net_bind_space(Word space, uint64_t ref) {
    Word *ns = ns_space_of(space);
    if (!ns) return;
    Word index = gui_space_object(ns);
    if (!ref) {
        if (gui_is_net(index)) {
            gui_clear_net_refs(index);
            gui_space_unbind_object(ns);
        }
        return;
    }
    LocalRoot held;  // counted: the caller's slot holds the space too
    roots_link(&held, ws_counted(space));
    ensure_table();
    gui_object_create(nullptr, GC_NETCLIENT, GC_NETCLIENT, 0);
    Word *s = ns_space_of(held.value);
    gui_bind_space_object(s, ws_ptr(reg_ctx.regs[REG_WORK].value));
    index = gui_object_bind_name(nullptr, (Word)-1);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    roots_unlink(&held);
    slot_release(&held.value);
    fill_client(index, ref, 0);
}

// ---- Finding the object of a reference ----

struct FindRef {
    uint64_t ref;
};

static int same_object(Word index, void *arg) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND];
    if (kind != GC_NETCLIENT && kind != GK_NETCONTROL && (kind != GC_NETTYPE || quorva_12021)) return 0;
    Word *space = ns_space_of(gui_object_block(index)[GOB_SPACE]);
    if (space && (space[NS_FLAGS] & NSF_CAST)) return 0;
    uint64_t mine = gui_net_ref(index);
    return mine && net_ref_equal(gui_bridge_thread(index), mine, static_cast<FindRef *>(arg)->ref) != 0;
}

Word net_find_object(uint64_t ref, Word *out) {
    if (!ref) return 0;
    FindRef f{ref};
    Word index = gui_find_object(same_object, &f);
    if (index && out) {
        Word space = gui_object_block(index)[GOB_SPACE];
        ws_add_ref(space);
        Word old = *out;
        *out = space;
        slot_release(&old);
    }
    return index;
}

// ---- Display ----

static Word text_value(const std::u16string &text) { return ws_word(pk_vector_from_wstr(text.c_str())); }

// The bridge's text of a reference; "(NULL)" without one.
static Word ref_text(Word index, uint64_t ref, uint64_t second) {
    if (!ref) return text_value(u"(NULL)");
    LocalRoot slot;
    roots_link(&slot, 0);
    bridge_display(gui_bridge_thread(index), ref, second, &slot.value);
    net_clear_flags();
    roots_unlink(&slot);
    return slot.value ? slot.value : text_value(u"");
}

bool net_display_text(Word *slot) {
    Word *space = ns_space_of(*slot);
    if (!space) return false;
    Word index = gui_space_object(space);
    // An instance of a class bound to an object is not that object.
    if (gui_is_net(index) && ns_space_of(gui_object_block(index)[GOB_SPACE]) == space) {
        uint64_t second = 0, first = gui_net_refs(index, &second);
        LocalRoot a, b;
        roots_link(&a, ref_text(index, first, 0));
        roots_link(&b, second ? ref_text(index, second, 0) : 0);
        LocalRoot c;
        roots_link(&c, second ? text_value(u"⎕CLASS") : 0);
        Word shown = a.value;
        if (second) {
            Word *v = ws_alloc_array(ET_POINTER, 1, 3);
            ws_array_data(v)[0] = b.value;
            ws_array_data(v)[1] = c.value;
            ws_array_data(v)[2] = a.value;
            a.value = b.value = c.value = 0;
            shown = ws_word(v);
        }
        roots_unlink(&c);
        roots_unlink(&b);
        roots_unlink(&a);
        slot_release(slot);
        *slot = shown;
        return true;
    }
    // A space that stands for a .NET type or namespace (flag bits 4 and 5): its qualified name,
    // the type's own when the space holds it, else its path's through ⎕USING (none: the empty
    // vector).
    if ((space[NS_FLAGS] & NSF_NET_TYPE_BITS) != NSF_NET_TYPE_BITS) return false;
    std::u16string text;
    if (uint64_t type = ns_hidden_handle(*slot, u" NetTypeHandle")) {
        char16_t name[1024] = {};
        bridge_type_name((int)thread_current_tid(), type, 0, name, 1023, 0);
        net_clear_flags();
        text = name;
    } else {
        SpaceSave save;
        ns_save_space(&save);
        ns_set_current(*slot);
        LocalRoot qualified;
        roots_link(&qualified, 0);
        uint64_t found = 0;
        if (using_resolve_path(nullptr, &qualified.value, &found)) net_text_of(qualified.value, &text, USING_NAME_MAX, true);
        net_release(found);
        roots_unlink(&qualified);
        slot_release(&qualified.value);
        ns_restore_saved(&save);
    }
    if (!text.empty()) text = u"(" + text + u")";
    slot_release(slot);
    *slot = text_value(text);
    return true;
}

// ---- Member lists ----

Word net_member_list(int thread, uint64_t object, uint64_t type, int which, int nettype, uint64_t) {
    if (!object && !type) return ws_word(pk_vector_from_wstr(u""));
    Word list = bridge_member_list(thread, object, type, which == NET_ALL_MEMBERS ? NET_MEMBERS_SELECTION : 1 << which, nettype);
    net_clear_flags();
    if (!list) return ws_word(pk_vector_from_wstr(u""));
    return set_unique_of(list);
}

// The members of a type space are the type's (static and instance), not those of its type
// object.
static Word object_member_list(Word index, int which) {
    uint64_t second = 0, first = gui_net_refs(index, &second);
    Word *b = gui_object_block(index);
    if (uint64_t type = b ? ns_net_type_handle(b[GOB_SPACE]) : 0) first = 0, second = type;
    return net_member_list(gui_bridge_thread(index), first, second, which, gui_kind_is_nettype(index), 0);
}

void net_object_member_list(Word index, int which) {
    Word list = object_member_list(index, which);
    slot_release(&Rslt());
    Rslt() = list;
}

void net_member_names(Word index, int which, std::vector<std::u16string> *out) {
    net_list_names(object_member_list(index, which), out);
}

void net_list_names(Word names, std::vector<std::u16string> *out) {
    LocalRoot list;
    roots_link(&list, names);
    Word *v = ws_is_block(list.value) ? ws_ptr(list.value) : nullptr;
    if (v && ws_kind(v) == BK_NESTED) {
        for (Word i = 0, n = ws_array_count(v); i < n; i++) {
            std::u16string name;
            if (net_text_of(ws_array_data(ws_ptr(list.value))[i], &name, 1023, true) && !name.empty())
                out->push_back(name);
        }
    }
    roots_unlink(&list);
    slot_release(&list.value);
}

Word net_type_member_list(int which) {
    Word *space = ns_space_of(root_slot(RT_CURRENT_SPACE));
    uint64_t type = space_index(space) ? ns_net_object(space) : ns_current_net_type();
    return net_member_list((int)thread_current_tid(), 0, type, which, 0, 0);
}

// ---- ⎕CLASS ----

bool net_quad_class(Word value) {
    Word *space = ns_space_of(value);
    Word index = space_index(space);
    if (!gui_is_net(index)) return false;
    uint64_t object = 0, type = 0;
    if (gui_kind_is_nettype(index)) type = gui_net_type_word(index) ? gui_net_type_word(index) : gui_net_ref2(index);
    else object = gui_net_ref(index);
    if (!object && !type) return false;
    LocalRoot list;
    roots_link(&list, 0);
    uint64_t refs[2] = {object, type};
    const BridgeFn *t = bridge_select(gui_bridge_thread(index), 2, refs);
    int status = t && t[BRIDGE_CLASS_LIST]
                     ? bridge_slot<int>(t, BRIDGE_CLASS_LIST, object, type, &list.value) : (int)EN_DOMAIN;
    net_clear_flags();
    roots_unlink(&list);
    if (status) {
        slot_release(&list.value);
        net_raise_status(status, COMPLUS_SOURCE, 0);
    }
    slot_release(&Rslt());
    Rslt() = list.value;
    return true;
}

// ---- Dead NetType objects ----

// Whether slot 43 says the object of the reference is gone.
static bool instance_gone(uint64_t ref) {
    const BridgeFn *t = ref ? bridge_select(-1, 1, &ref) : nullptr;
    return t && t[0] && t[BRIDGE_ALIVE] && !bridge_slot<int>(t, BRIDGE_ALIVE, ref);
}

static int dead_type(Word index, void *count) {
    if (!gui_kind_is_nettype(index) || !instance_gone(gui_net_ref(index))) return 1;
    gui_destroy_object(index);
    ++*static_cast<int *>(count);
    return 1;
}

// ---- Services on the records ----

uint64_t net_using_table(Word index) {
    if (!gui_object_find_checked(index)) return 0;
    SpaceSave save;
    ns_save_space(&save);
    gui_enter_object_space(index);
    uint64_t list = (uint64_t)(uintptr_t)using_handle();
    ns_restore_saved(&save);
    return list;
}

uint64_t net_find_type_member(Word index, const char16_t *name) {
    if (!name || !gui_object_find_checked(index)) return 0;
    size_t length = std::char_traits<char16_t>::length(name);
    Word *space = ns_space_of(gui_object_block(index)[GOB_SPACE]);
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        Word *e = ns_symbol_in(space[NS_OWN_REF], name, length, false);
        int cls = e ? sym_class(e) : NC_UNDEFINED;
        if (cls == NC_NAMESPACE || cls == NC_NAMESPACE_MARKED) {
            Word found = space_index(ns_space_of(e[SYM_VALUE]));
            if (gui_kind_is_nettype(found)) return gui_net_ref2(found);
        }
        space = ws_is_block(space[NS_PARENT]) ? ns_space_of(space[NS_PARENT]) : nullptr;
    }
    return 0;
}

uint64_t net_context_type() {
    if (net_active_assembly) return net_active_assembly;
    Word *space = ns_space_of(root_slot(RT_CURRENT_SPACE));
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        Word index = space_index(space);
        uint64_t type = gui_kind_is_nettype(index) ? gui_net_type_word(index)
                        : (space[NS_FLAGS] & NSF_HOSTED_ASSEMBLY) ? ns_hidden_handle(space[NS_OWN_REF], NET_TYPE_HANDLE_NAME)
                                                                   : 0;
        if (type) return type;
        space = ws_is_block(space[NS_PARENT]) ? ns_space_of(space[NS_PARENT]) : nullptr;
    }
    return 0;
}

Word net_autocomplete_names(const std::u16string &typed) {
    size_t mark = typed.rfind(u"#.");
    std::u16string text = mark == std::u16string::npos ? typed : typed.substr(mark + 2);
    uint64_t list = (uint64_t)(uintptr_t)using_handle();
    if (!list) return 0;
    Word names = bridge_names_below((int)thread_current_tid(), list, text.c_str());
    net_clear_flags();
    return names;
}

int net_sweep_dead_types() {
    const BridgeFn *t = bridge_select(0, 0, nullptr);
    if (t && t[BRIDGE_SWEEP]) bridge_slot<void>(t, BRIDGE_SWEEP);
    int count = 0;
    gui_for_each_object(dead_type, &count);
    return count;
}

// ---- Objects .NET holds ----

struct HeldObject {
    Word index;
    uint64_t ref;  // the instance's reference the object was given
};
static std::vector<HeldObject> held_objects;

void net_set_held(Word index) {
    uint64_t ref = gui_kind_is_nettype(index) ? gui_net_ref(index) : 0;
    if (ref) held_objects.push_back({index, ref});
}

// Whether the entry still names its object: one whose first slot is the reference it was
// given (a reference released since, or an object destroyed, leaves it none).
static bool held_still(const HeldObject &h) { return gui_kind_is_nettype(h.index) && gui_net_ref(h.index) == h.ref; }

void net_keep_held(bool (*marked)(const Word *), void (*keep)(Word *)) {
    for (const HeldObject &h : held_objects) {
        Word *b = held_still(h) ? gui_object_block(h.index) : nullptr;
        if (b && marked(b)) keep(b);
    }
}

int net_sweep_released() {
    // A destroy that collects again does not sweep again.
    static bool sweeping;
    if (sweeping || held_objects.empty()) return 0;
    sweeping = true;
    std::vector<HeldObject> live;
    std::vector<Word> dead;
    for (const HeldObject &h : held_objects) {
        if (!held_still(h)) continue;
        if (instance_gone(h.ref)) dead.push_back(h.index);
        else live.push_back(h);
    }
    held_objects.swap(live);
    int count = 0;
    for (Word index : dead)
        if (!err_guarded([&] { gui_destroy_object(index); })) count++;
    sweeping = false;
    return count;
}

void net_forget_held() { held_objects.clear(); }
