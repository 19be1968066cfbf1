// Resolving short .NET type names through ⎕USING (see using.h).
#include "dotnet/using.h"

#include <string>
#include <vector>

#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "names/ns.h"
#include "names/dot.h"
#include "names/external/using.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"

int using_probe_type(int thread, uint64_t list, const char16_t *name, uint64_t *out) {
    return bridge_find_type(thread, list, name, out);
}

int using_probe_namespace(int thread, uint64_t list, const char16_t *name, uint64_t *out) {
    *out = 0;
    return bridge_find_namespace(thread, list, name);
}

std::vector<std::u16string> using_entry_parts() {
    std::vector<std::u16string> parts;
    Word value = *sysvar_cell(SVN_USING);
    if (!ws_is_block(value) || ws_kind(ws_ptr(value)) != BK_NESTED) return parts;
    Word *v = ws_ptr(value);
    for (Word i = 0; i < ws_array_count(v); i++) {
        std::u16string item;
        if (!net_text_of(ws_array_data(v)[i], &item, INT64_MAX, false)) item.clear();
        parts.push_back(item.substr(0, item.find(u',')));
    }
    return parts;
}

static bool same_ignoring_case(const std::u16string &a, const char16_t *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = (char16_t)(x + 32);
        if (y >= u'A' && y <= u'Z') y = (char16_t)(y + 32);
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

static void using_replace(Word *slot, const std::u16string &name) {
    Word *v = pk_vector_from_wstr(name.c_str());
    Word old = *slot;
    *slot = ws_word(v);
    slot_release(&old);
}

int using_resolve_type(Word *slot, UsingProbe probe, uint64_t *out) {
    std::vector<std::u16string> parts = using_entry_parts();
    if (parts.empty()) return 0;
    int thread = (int)thread_current_tid();
    std::u16string name;
    if (!net_text_of(*slot, &name, USING_NAME_MAX, false) || name.empty()) return 0;
    uint64_t list = (uint64_t)(uintptr_t)using_handle();
    // A name under System is taken as it stands, and only where some entry names no namespace.
    if (name.compare(0, 6, u"System") == 0 && (name.size() == 6 || name[6] == u'.')) {
        bool bare = false;
        for (const std::u16string &p : parts) bare = bare || p.empty();
        if (!bare || !probe(thread, list, name.c_str(), out)) return 0;
        using_replace(slot, name);
        return 1;
    }
    bool bare_tried = false;
    for (const std::u16string &part : parts) {
        std::u16string candidate;
        if (part.empty()) {
            if (bare_tried) continue;
            bare_tried = true;
            candidate = name;
        } else {
            candidate = part + u"." + name;
            if (same_ignoring_case(part, USING_GUI_NAMESPACE) &&
                gui_class_number_of(name.c_str(), name.size()) >= 0) {
                using_replace(slot, candidate);
                return 2;
            }
        }
        if (probe(thread, list, candidate.c_str(), out)) {
            using_replace(slot, candidate);
            return 1;
        }
    }
    return 0;
}

int using_resolve_name(Word *slot, int namespaces_too, uint64_t *out, int *count) {
    int entries = (int)using_entry_parts().size();
    if (count) *count = entries;
    int found = using_resolve_type(slot, using_probe_type, out);
    if (!found && namespaces_too && entries) found = using_resolve_type(slot, using_probe_namespace, out);
    return found;
}

bool net_type_sealed(Word value) {
    uint64_t type = ns_net_type_handle(value);
    if (!type) return false;
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 1, &type);
    int flags = t && t[BRIDGE_TYPE_FLAGS] ? bridge_slot<int>(t, BRIDGE_TYPE_FLAGS, type) : 0;
    net_clear_flags();
    return (flags & NET_TYPE_SEALED) != 0;
}

// The name a space is shown by (its naming symbol's name).
static std::u16string space_name(Word *space) {
    size_t n = ns_display_name(space[NS_OWN_REF], nullptr, 0);
    std::u16string name(n, u' ');
    ns_display_name(space[NS_OWN_REF], name.data(), n + 1);
    return name;
}

// The named spaces from the current one outward, innermost first, up to (not including) the
// first one that has no naming symbol or that stop refuses.
static std::vector<Word *> named_spaces(bool (*stop)(const Word *space)) {
    std::vector<Word *> chain;
    Word *space = ns_space_of(root_slot(RT_CURRENT_SPACE));
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if (!ns_naming_symbol(space[NS_OWN_REF]) || stop(space)) break;
        chain.push_back(space);
        space = ws_is_block(space[NS_PARENT]) ? ns_space_of(space[NS_PARENT]) : nullptr;
    }
    return chain;
}

std::u16string space_net_path_name() {
    std::u16string path;
    for (Word *space : named_spaces([](const Word *s) { return (s[NS_FLAGS] & (NSF_ROOT | NSF_HOSTED_ASSEMBLY)) != 0; })) {
        std::u16string name = space_name(space);
        const char16_t *separator = gui_object_class(gui_space_object(space)) == GC_NETTYPE ? u"+" : u".";
        path = path.empty() ? name : name + separator + path;
    }
    return path;
}

std::u16string space_path_name(Word *entry) {
    std::u16string name = entry ? sym_name_u16(entry) : u"";
    std::u16string path;
    for (Word *space : named_spaces([](const Word *s) { return (s[NS_FLAGS] & NSF_NET_TYPE_BITS) != NSF_NET_TYPE_BITS; }))
        path = space_name(space) + u"." + path;
    if (entry) return path + name;
    if (!path.empty()) path.pop_back();
    return path;
}

// A path resolved as a type, then (⎕USING having entries) as a namespace; on success the
// qualified name goes to *qualified (when given) with its count.
static int resolve_text(const std::u16string &path, Word *qualified, uint64_t *out) {
    *out = 0;
    if (path.empty() || path.size() > (size_t)USING_NAME_MAX) return 0;
    LocalRoot text;
    roots_link(&text, ws_word(pk_vector_from_wstr(path.c_str())));
    int found = using_resolve_name(&text.value, 1, out, nullptr);
    roots_unlink(&text);
    if (found && qualified) {
        Word old = *qualified;
        *qualified = text.value;
        slot_release(&old);
    } else {
        slot_release(&text.value);
    }
    return found;
}

int using_resolve_path(Word *entry, Word *qualified, uint64_t *out) {
    return resolve_text(space_path_name(entry), qualified, out);
}

int using_resolve_space(uint64_t *out) { return resolve_text(space_net_path_name(), nullptr, out); }

// A new namespace named by the held symbol in the current space with the flags added; the
// name gets class 10.
static Word make_named_space(LocalRoot *sym, Word flags) {
    Word *e = ws_ptr(sym->value);
    slot_release(&e[SYM_VALUE]);
    sym_set_class(e, NC_UNDEFINED);
    Word made = ws_word(ns_create(e));
    ns_space_of(made)[NS_FLAGS] |= flags;
    slot_release(&made);  // the name holds it
    sym_set_class(ws_ptr(sym->value), NC_NAMESPACE_MARKED);
    return ws_ptr(sym->value)[SYM_VALUE];
}

int sym_bind_net_type(Word *symbol) {
    if (sym_class(symbol) == NC_NAMESPACE_MARKED) return 1;
    Word *cell = sysvar_cell(SVN_USING);
    if (!cell || !ws_is_block(*cell) || !ws_array_count(ws_ptr(*cell))) return 0;
    std::u16string name = sym_name_u16(symbol);
    if (name.empty() || name[0] == u'⎕') return 0;
    LocalRoot sym;
    roots_link(&sym, ws_counted(ws_word(symbol)));  // the symbol table holds it too
    uint64_t type = 0;
    int found = using_resolve_path(symbol, nullptr, &type);
    if (found == 2) {
        // One of the interpreter's own GUI classes.
        make_named_space(&sym, NSF_GUI_CLASS_TYPE);
    } else if (found == 1 && !type) {
        // A .NET namespace: the names inside are resolved below its path.
        make_named_space(&sym, NSF_NET_TYPE_BITS);
    } else if (found == 1) {
        // A type: a space bound to the type object, keeping the type's handle.
        LocalRoot held;
        roots_link(&held, net_object_space(type));
        ns_set_net_type_handle(held.value, type);
        ns_space_of(held.value)[NS_FLAGS] |= NSF_NET_TYPE_BITS;
        Word *e = ws_ptr(sym.value);
        Word old = e[SYM_VALUE];
        e[SYM_VALUE] = held.value;  // the root's count moves to the name
        sym_set_class(e, NC_NAMESPACE_MARKED);
        slot_release(&old);
        roots_unlink(&held);
    }
    int bound = sym_class(ws_ptr(sym.value)) == NC_NAMESPACE_MARKED;
    roots_unlink(&sym);
    slot_release(&sym.value);
    return bound;
}

uint64_t ns_current_net_type() {
    Word here = root_slot(RT_CURRENT_SPACE);
    Word *space = ns_space_of(here);
    if (!space) return 0;
    if (uint64_t type = ns_hidden_handle(here, NET_TYPE_HANDLE_NAME)) return type;
    uint64_t type = 0;
    if (gui_object_class(gui_space_object(space)) == GC_NETTYPE) {
        using_resolve_space(&type);
    } else {
        std::u16string full;
        Word name = ns_hidden_value(here, u" FULLNAME");
        if (name && net_text_of(name, &full, USING_NAME_MAX + 1, true) && !full.empty())
            type = bridge_type_by_full_name((int)thread_current_tid(), full.c_str());
        if (!type) using_resolve_path(nullptr, nullptr, &type);
    }
    if (type) ns_set_net_type_handle(root_slot(RT_CURRENT_SPACE), type);
    return type;
}

// Enters component i of the name in Rarg; a plain name or a variable becomes a namespace.
static bool enter_or_make(int i);
bool (*using_enter_part)(int i) = enter_or_make;

static bool enter_or_make(int i) {
    Word c = ns_resolve_component(i);
    if (ws_is_block(c)) {
        Word *e = ws_ptr(c);
        int cls = sym_class(e);
        if (cls == NC_UNDEFINED || cls == NC_VARIABLE) {
            slot_release(&e[SYM_VALUE]);
            sym_set_class(e, NC_UNDEFINED);
            Word made = ws_word(ns_create(e));  // moves the entry: the new space is entered
            ns_set_current(made);
            slot_release(&made);  // the name holds it
            return true;
        }
    }
    return ns_enter_component(c) != 0;
}

static Word *mirror_type(Word *slot, uint64_t type);

Word *using_make_type_spaces(Word *slot, Word from) {
    LocalRoot start;  // the resolution allocates: the space is followed through a root
    roots_link(&start, from);
    uint64_t type = 0;
    int found = using_resolve_type(slot, using_probe_type, &type);
    roots_unlink(&start);
    if (found != 1) {
        net_release(type);
        return nullptr;
    }
    if (!start.value) return mirror_type(slot, type);
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(start.value);
    Word *e = mirror_type(slot, type);
    ns_restore_saved(&save);
    return e;
}

// The spaces of the qualified name in *slot made from the current space for the type, whose
// reference the last one owns from now on (released when the walk fails).
static Word *mirror_type(Word *slot, uint64_t type) {
    std::u16string qualified;
    net_text_of(*slot, &qualified, USING_NAME_MAX, true);
    ns_push_frame();
    reg_save(REG_LARG, 2);
    // The walk must leave the frame list as it found it (frames move: it is known by its depth);
    // else nothing is marked.
    Word depth = frame_list_depth();
    Rarg() = ws_counted(*slot);
    int parts = split_dotted_name();
    bool walked = true;
    for (int i = 1; i <= parts && walked; i++) walked = using_enter_part(i);
    if (frame_list_depth() != depth) {
        net_release(type);
        err_raise(EN_NONCE, 0, 0, "space", USING_LINE_FRAME);
    }
    reg_restore(REG_LARG, 2);
    if (!walked) {
        net_release(type);
        ns_pop_frame();
        return nullptr;
    }
    ns_set_net_type_handle(root_slot(RT_CURRENT_SPACE), type);
    // The text's count goes to the hidden name; the space is read after the text's allocation.
    Word full = ws_word(pk_vector_from_wstr(qualified.c_str()));
    ns_set_hidden_value(root_slot(RT_CURRENT_SPACE), u" FULLNAME", full);
    Word *outer = ns_space_of(ws_ptr(reg_ctx.frame_list)[SPACE_FRAME_SPACE]);
    for (Word *s = ns_space_of(root_slot(RT_CURRENT_SPACE)); s && s != outer;
         s = ws_is_block(s[NS_PARENT]) ? ns_space_of(s[NS_PARENT]) : nullptr)
        s[NS_FLAGS] |= NSF_NET_TYPE_BITS;
    ns_pop_frame();
    Word *e = sym_resolve_text16(qualified.c_str(), (Word)qualified.size());
    if (e) {
        sym_set_class(e, NC_NAMESPACE_MARKED);
        if (Word *s = ns_space_of(e[SYM_VALUE])) s[NS_FLAGS] |= NSF_NET_TYPE_BITS;
    }
    return e;
}
