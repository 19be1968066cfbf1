// Member lookup and access checks: fields (read and assigned through the indirect-value owner
// row of subtype 0x11), the search of a name along the class levels of an instance or the base
// classes of a class, and the member-call records that run a method in its space and level.
//
// Plan:
//  - A name that the ordinary lookup of the installed table leaves undefined, in a class or an
//    instance, is searched here (oo_member_lookup): from the this level (or the first class
//    level) down the class levels, interface levels skipped. Private members count only at
//    the this level itself: code of a derived class does not see its base's private members.
//  - A method becomes a chain of function nodes: code 69 (the space it runs in) over code 183
//    (184 through ⎕BASE; the level object) over the function. Code 69 is the namespaces'
//    bound-function row; rows 183 and 184 select the level and apply the function.
//  - A property is read through its get accessor (props.cpp); a numbered or keyed one that a
//    bracket index follows becomes a binding for the bracket.
//
// Routines: fields through the indirect-value owner row of subtype 0x11 (oo_field_new,
// oo_check_instance_field, oo_field_assign); oo_accessor_flags; oo_member_lookup (a field target as
// its entry; in a cast view from the target's level), oo_member_entry, and oo_member_of and
// oo_target_entry for the names of dotted parts and selective targets; the member-call chain of a
// method (codes 69 over 183/184), the rows 183 and 184 (oo_member_call_apply) and
// oo_unwrap_member_call; oo_bind_overrides, the redirections of an instance's base-class and
// interface levels to the functions that stand for their members (run as an instance is made, set
// up after a load and after its class is refixed; a niladic one is called at once when its name is
// met, oo_call_redirected_niladic).
#include "oo/classes.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "names/fsup.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "oo/script.h"

static const char OO_LOOKUP[] = "oo_core";
static const Word OO_CODE_SPACE = 69, OO_CODE_THIS = 183, OO_CODE_BASE = 184;

static bool oo_is_indirect(Word v, int subtype) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT &&
           (int)((ws_ptr(v)[2] >> 4) & 0xFFF) == subtype;
}

// ---- Fields ----

void oo_check_instance_field(Word *field) {
    if (!(field[FM_FLAGS] & MF_INSTANCE)) return;
    Word *owner = ws_is_block(field[FM_SYMBOL]) ? sym_owner_space(ws_ptr(field[FM_SYMBOL])) : nullptr;
    if (!owner) owner = ns_current();
    if (!owner || (owner[NS_FLAGS] & NSF_INSTANCE)) return;
    uint32_t en = owner == ns_current() ? EN_SYNTAX : EN_VALUE;
    err_raise(en, OO_MSG_ACCESS, 0, OO_LOOKUP, OO_LINE_FIELD_ACCESS,
              u"Cannot access instance field from within a class");
}

// The owner row's fetch: the value stays in word 3; the check runs on every read.
static void oo_field_fetch(Word *field, int) {
    oo_check_instance_field(field);
    if (!field[FM_VALUE]) err_raise(EN_VALUE, 0, 0, OO_LOOKUP, OO_LINE_UNSET);
}

// The owner row's store: Rarg into the field.
static void oo_field_store(Word *field, int) {
    if (field[FM_FLAGS] & MF_READONLY) err_raise(EN_SYNTAX, 0, 0, OO_LOOKUP, OO_LINE_READONLY);
    LocalRoot f;
    ws_add_ref(ws_word(field));
    roots_link(&f, ws_word(field));
    // The field's own trigger (kind 0), or the class-wide one of ":Implements Trigger *" (kind
    // 1), runs at the next safe point with the old and the new value.
    int kind = -1;
    if (ws_is_block(field[FM_SYMBOL])) {
        if (ws_is_block(field[FM_TRIGGER])) kind = 0;
        else if (!oo_fix_frame() && (ws_ptr(field[FM_SYMBOL])[2] & SYMF_ROOT_COPY) &&
                 trig_find_table_trigger(ws_ptr(field[FM_SYMBOL])))
            kind = 1;
    }
    if (kind >= 0) {
        LocalRoot old;
        ws_add_ref(ws_ptr(f.value)[FM_VALUE]);
        roots_link(&old, ws_ptr(f.value)[FM_VALUE]);
        trig_queue(ws_ptr(ws_ptr(f.value)[FM_SYMBOL]), old.value ? &old.value : nullptr, &Rarg(), kind);
        slot_release(&old.value);
        roots_unlink(&old);
    }
    Word *p = ws_ptr(f.value);
    ws_add_ref(Rarg());
    Word before = p[FM_VALUE];
    p[FM_VALUE] = Rarg();
    slot_release(&before);
    slot_release(&f.value);
    roots_unlink(&f);
}

// The owner row of fields, in place before any field can be read.
static const bool oo_field_row_installed = [] {
    FsupOwnerTable[FIELD_SUBTYPE] = {oo_field_fetch, oo_field_store};
    return true;
}();

void oo_field_assign() {
    (void)oo_field_row_installed;
    oo_field_store(ws_ptr(Larg()), 0);
}

// ---- Flags ----

Word oo_fn_member_flags(Word fn) {
    if (!ws_is_block(fn) || ws_kind(ws_ptr(fn)) != BK_FNBODY) return 0;
    Word *f = ws_ptr(fn);
    if (!(f[2] & FNT_ATTR_SLOT) || !ws_is_block(f[FNH_ATTR])) return 0;
    return ws_ptr(f[FNH_ATTR])[MI_FLAGS];
}

Word oo_accessor_flags(Word *symbol) {
    int c = sym_class(symbol);
    Word v = symbol[SYM_VALUE];
    if (c == NC_FUNCTION || c == NC_OPERATOR) return oo_fn_member_flags(v);
    if (c == NC_PROPERTY && oo_is_indirect(v, FIELD_SUBTYPE)) return ws_ptr(v)[FM_FLAGS];
    return MF_PRIVATE | MF_INSTANCE;
}

// ---- Lookup ----

// The name of an entry: its characters, count and element type.
struct OoName {
    const void *text;
    size_t length;
    int type;
};
static OoName oo_name_of(Word *symbol) {
    OoName n{sym_name(symbol), 0, sym_name_wide(symbol) ? ET_CHAR16 : ET_CHAR8};
    if (n.type == ET_CHAR16)
        while (static_cast<const char16_t *>(n.text)[n.length]) n.length++;
    else
        while (static_cast<const uint8_t *>(n.text)[n.length]) n.length++;
    return n;
}

// The entry of the name in one table that counts as found there: a name with a class that is
// public, or a declared private member at the first level. A name that leads to an included
// function carries the marks itself; the entry it leads to is the one found.
static Word *oo_level_lookup(Word table, const OoName &n, bool first) {
    if (!ws_is_block(table)) return nullptr;
    Word *e = sym_lookup_in(ws_ptr(table), n.text, n.length, n.type, 1);
    if (!e || sym_class(e) == NC_UNDEFINED) return nullptr;
    Word marks = sym_last_found ? sym_last_found[2] : e[2];
    if (marks & SYMF_PUBLIC) return e;
    return first && (marks & SYMF_DECLARED) ? e : nullptr;
}

static bool oo_is_interface(Word object) {
    Word *ns = ns_space_of(object);
    return ns && (ns[NS_FLAGS] & NSF_INTERFACE);
}

// The next class level after l (interface levels skipped), or null.
static Word *oo_next_class_level(Word *l) {
    for (Word n = l[CL_NEXT]; ws_is_block(n); n = ws_ptr(n)[CL_NEXT])
        if (!oo_is_interface(ws_ptr(n)[CL_OBJECT])) return ws_ptr(n);
    return nullptr;
}

// Search in an instance: the entry found and the object of its level.
static Word *oo_instance_search(const OoName &n, bool base, Word *level_object) {
    Word t = root_slot(RT_THIS_LEVEL);
    Word *start = ws_is_block(t) ? oo_find_level(t) : nullptr;
    bool selected = start != nullptr;
    if (!start || oo_is_interface(start[CL_OBJECT])) {
        Word first = oo_info_item(ws_word(ns_current()), CI_LEVELS);
        start = nullptr;
        for (Word l = first; ws_is_block(l); l = ws_ptr(l)[CL_NEXT])
            if (!oo_is_interface(ws_ptr(l)[CL_OBJECT])) {
                start = ws_ptr(l);
                break;
            }
    }
    if (!start) return nullptr;
    if (base) {
        start = oo_next_class_level(start);
        if (!start && ns_space_net_ref(ns_current())) return nullptr;  // the .NET base's member
        if (!start) err_raise(EN_VALUE, 0, 0, OO_LOOKUP, OO_LINE_NO_BASE_LEVEL);
    }
    for (Word *l = start; l; l = oo_next_class_level(l)) {
        Word *e = oo_level_lookup(l[CL_TABLE], n, l == start && selected && !base);
        if (e) {
            *level_object = l[CL_OBJECT];
            return e;
        }
    }
    return nullptr;
}

Word *oo_cast_level(Word instance, Word target, Word *l) {
    if (!l) return oo_level_in(instance, target);
    return oo_is_interface(target) ? nullptr : oo_next_class_level(l);
}

// Search in a cast view's instance, through the levels it shows; public members only.
static Word *oo_cast_search(Word instance, Word target, const OoName &n, Word *level_object) {
    for (Word *l = oo_cast_level(instance, target, nullptr); l; l = oo_cast_level(instance, target, l)) {
        Word *e = oo_level_lookup(l[CL_TABLE], n, false);
        if (e) {
            *level_object = l[CL_OBJECT];
            return e;
        }
    }
    return nullptr;
}

// Search in a class: its own level (or table), then its bases'.
static Word *oo_class_search(const OoName &n, bool base, Word *level_object) {
    Word t = root_slot(RT_THIS_LEVEL);
    Word *cls = ws_is_block(t) ? ns_space_of(t) : ns_current();
    bool selected = ws_is_block(t);
    if (base) {
        cls = oo_base_of(ws_word(cls));
        if (!cls) err_raise(EN_VALUE, 0, 0, OO_LOOKUP, OO_LINE_NO_BASE_LEVEL);
    }
    for (bool first = selected && !base; cls; cls = oo_base_of(ws_word(cls)), first = false) {
        Word own = oo_level_symtab(ws_word(cls));
        Word *e = oo_level_lookup(ws_is_block(own) ? own : cls[NS_TABLE], n, first);
        if (e) {
            *level_object = cls[NS_OWN_REF];
            return e;
        }
    }
    return nullptr;
}

Word *oo_node(Word code, Word left, Word right) {
    LocalRoot l, r;
    ws_add_ref(left);
    roots_link(&l, left);
    ws_add_ref(right);
    roots_link(&r, right);
    Word *n = make_fn_node(code);
    n[FNN_LEFT] = l.value;  // the roots' counts move into the node
    n[FNN_RIGHT] = r.value;
    n[2] |= FN_COMPLETE;
    roots_unlink(&r);
    roots_unlink(&l);
    return n;
}

// ---- Overrides ----
// A member of an instance's base-class or interface level that a class below stands for (an
// Override function over an Overridable one, an interface member's :Implements Method
// function, oo_override_of) holds in that level's table a redirection: a code-183 node marked
// OO_NODE_REDIRECT over the standing function and the class holding it, so that the base's
// own code calling the member by name runs the replacement at its level. A niladic
// replacement is called at once when its name is met (oo_call_redirected_niladic).
static const Word OO_NODE_REDIRECT = 0x100;

static bool oo_is_redirect(Word v) {
    return pi_is_node(v) && ws_ptr(v)[FNN_CODE] == OO_CODE_THIS && (ws_ptr(v)[2] & OO_NODE_REDIRECT);
}

// The function of the member's name in the level object's own table (the class's own).
static Word oo_own_function(Word level_object, Word *member, Word fallback) {
    Word own = oo_level_symtab(level_object);
    Word *ns = ns_space_of(level_object);
    if (!ws_is_block(own) && !ns) return fallback;
    OoName n = oo_name_of(member);
    Word *e = sym_lookup_in(ws_ptr(ws_is_block(own) ? own : ns[NS_TABLE]), n.text, n.length, n.type, 1);
    return e && sym_class(e) == sym_class(member) ? e[SYM_VALUE] : fallback;
}

// Calls a niladic method at once through the main loop, running in space at level_object's
// level: the space frame under the context frame, so that the function's return pops both.
[[noreturn]] static void oo_call_niladic(Word fn, Word space, Word level_object) {
    LocalRoot f, s, l;
    roots_link(&f, ws_counted(fn));
    roots_link(&s, ws_counted(space));
    roots_link(&l, ws_counted(level_object));
    ns_push_frame();
    ns_set_current(s.value);
    oo_set_this(l.value);
    si_push_context(0);
    slot_release(&PFUNCTION());
    PFUNCTION() = f.value;  // the root's count moves into the register
    slot_release(&l.value);
    slot_release(&s.value);
    roots_unlink(&l);
    roots_unlink(&s);
    roots_unlink(&f);
    parse_call_defined();
}

void oo_call_redirected_niladic(Word v) {
    if (!oo_is_redirect(v)) return;
    Word *n = ws_ptr(v);
    if (parse_is_niladic(n[FNN_LEFT])) oo_call_niladic(n[FNN_LEFT], ws_word(ns_current()), n[FNN_RIGHT]);
}

// Prepares the call of a method found at the level of level_object: the member-call chain in
// the pending slot. A niladic method asked to be called runs at once through the main loop.
static int oo_call_member(Word *entry, Word level_object, int call, bool base) {
    Word *cur = ns_current();
    bool instance = (cur[NS_FLAGS] & NSF_INSTANCE) != 0;
    Word fn = entry[SYM_VALUE];
    if (instance && base) {
        // Through ⎕BASE: the base's own function, never what stands for it below.
        if (oo_is_redirect(fn)) fn = oo_own_function(level_object, entry, fn);
    } else if (instance) {
        // Found at a base class's or interface's level: what a class below stands for it with.
        Word holder = 0;
        if (Word *impl = oo_override_of(oo_info_item(ws_word(cur), CI_CLASS), level_object, entry, &holder)) {
            fn = impl[SYM_VALUE];
            level_object = holder;
        } else if (oo_is_redirect(fn)) {
            level_object = ws_ptr(fn)[FNN_RIGHT];
            fn = ws_ptr(fn)[FNN_LEFT];
        }
    }
    Word flags = sym_class(entry) == NC_FUNCTION || sym_class(entry) == NC_OPERATOR ? oo_fn_member_flags(fn)
                                                                                    : oo_accessor_flags(entry);
    if (flags & (MF_CONSTRUCTOR | MF_DESTRUCTOR)) err_raise(EN_SYNTAX, 0, 0, OO_LOOKUP, OO_LINE_BY_NAME);
    if (call && !(flags & MF_SHARED) && !instance)
        err_raise(EN_VALUE, 0, 0, OO_LOOKUP, OO_LINE_INSTANCE_METHOD);
    // A Shared method runs in the class that declares it: the class of the level it was found
    // at (an instance owns its levels' entries; an included function's entry is its
    // namespace's), any other in the instance.
    Word *declaring = ns_space_of(level_object);
    if (!declaring) declaring = sym_owner_space(entry);
    Word space = (flags & MF_SHARED) ? ws_word(declaring) : ws_word(cur);
    bool niladic = ws_kind(ws_ptr(fn)) == BK_FNBODY && !(ws_ptr(fn)[2] & FNT_RIGHT);
    if (niladic && call) oo_call_niladic(fn, space, level_object);  // as a niladic function named in a statement is
    LocalRoot inner;
    roots_link(&inner, ws_word(oo_node(base ? OO_CODE_BASE : OO_CODE_THIS, fn, level_object)));
    Word *chain = oo_node(OO_CODE_SPACE, inner.value, oo_ref_of(space));
    slot_release(&inner.value);
    roots_unlink(&inner);
    slot_release(&pi_pending());
    pi_pending() = ws_word(chain);
    return 2;
}

Word *oo_member_entry(const void *text, size_t length, int type, bool *below) {
    Word *cur = ns_current();
    if (!cur || !(cur[NS_FLAGS] & (NSF_INSTANCE | NSF_CLASS))) return nullptr;
    OoName n{text, length, type};
    Word level_object = 0;
    bool instance = (cur[NS_FLAGS] & NSF_INSTANCE) != 0;
    if (Word *rec = oo_cast_record(ws_word(cur))) {
        Word *e = oo_cast_search(rec[FNN_RIGHT], rec[FNN_LEFT], n, &level_object);
        *below = e && ns_space_of(level_object) != ns_space_of(rec[FNN_LEFT]);
        return e;
    }
    Word *e = instance ? oo_instance_search(n, false, &level_object) : oo_class_search(n, false, &level_object);
    if (!e) return nullptr;
    // The first level searched: the this level, else the instance's first class level or the
    // class itself.
    Word t = root_slot(RT_THIS_LEVEL);
    Word *first = ws_is_block(t) ? ns_space_of(t) : instance ? nullptr : cur;
    if (!first) {
        for (Word l = oo_info_item(ws_word(cur), CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT])
            if (!oo_is_interface(ws_ptr(l)[CL_OBJECT])) {
                first = ns_space_of(ws_ptr(l)[CL_OBJECT]);
                break;
            }
    }
    *below = ns_space_of(level_object) != first;
    return e;
}

Word *oo_member_of(Word *symbol) {
    OoName n = oo_name_of(symbol);
    bool below = false;
    return oo_member_entry(n.text, n.length, n.type, &below);
}

Word *oo_target_entry(Word *symbol) {
    if (!symbol || sym_class(symbol) != NC_UNDEFINED) return symbol;
    Word *m = oo_member_of(symbol);
    return m ? m : symbol;
}

int oo_member_lookup(Word *symbol, int mode, int call) {
    Word *cur = ns_current();
    if (!cur || !(cur[NS_FLAGS] & (NSF_INSTANCE | NSF_CLASS))) return -1;
    bool base = interp_flags[IFB_CLASS_MEMBER] != 0;
    interp_flags[IFB_CLASS_MEMBER] = 0;
    OoName n = oo_name_of(symbol);
    Word level_object = 0;
    Word *e;
    if (Word *rec = oo_cast_record(ws_word(cur))) {
        // A cast view: the member is the instance's, seen from the target's level.
        Word target = rec[FNN_LEFT];
        ns_set_current(rec[FNN_RIGHT]);
        e = oo_cast_search(ws_word(ns_current()), target, n, &level_object);
    } else {
        e = (cur[NS_FLAGS] & NSF_INSTANCE) ? oo_instance_search(n, base, &level_object)
                                           : oo_class_search(n, base, &level_object);
    }
    if (!e) {
        // An instance of a class derived from a .NET class: its base members are the object's,
        // bound to the name unless the name is the class's own (which the .NET one can't reach).
        bool net = base && ns_space_net_ref(ns_current()) &&
                   (sym_class(symbol) == NC_UNDEFINED || is_net_member_value(symbol[SYM_VALUE]));
        if (base && !net) err_raise(EN_VALUE, 0, 0, OO_LOOKUP, OO_LINE_NO_BASE_LEVEL);
        return -1;
    }
    Word v = e[SYM_VALUE];
    switch (sym_class(e)) {
    case NC_VARIABLE:
        if (mode == 1) {
            pi_reg_set(REG_RSLT, ws_counted(ws_word(e)));
            return 1;
        }
        pi_reg_set(REG_RSLT, ws_counted(v));
        return 1;
    case NC_NAMESPACE: case NC_NAMESPACE_MARKED:
        pi_reg_set(REG_RSLT, ws_counted(mode == 1 ? ws_word(e) : ns_deref(v)));
        return 1;
    case NC_FUNCTION: case NC_OPERATOR:
        return oo_call_member(e, level_object, call, base);
    case NC_PROPERTY:
        if (oo_is_indirect(v, FIELD_SUBTYPE)) {
            if (mode == 0) {
                oo_field_fetch(ws_ptr(v), 0);
                pi_reg_set(REG_RSLT, ws_counted(ws_ptr(v)[FM_VALUE]));
            } else {
                // A target: the field's entry, which an indexed, selective or modified
                // assignment reads and stores through as it does a name's.
                pi_reg_set(REG_RSLT, ws_counted(ws_word(e)));
            }
            return 1;
        }
        if (oo_is_property(v)) {
            if (mode == 1) {
                // The assignment calls the set accessor; an indexed one in plain code (not a
                // dotted name's last part) takes the property's entry, which the bracket
                // stores through (as a primitive's argument the member would be read).
                pi_reg_set(REG_RSLT, ws_counted(PFUNCTION() == TK_LBRACKET ? ws_word(e) : v));
                return 1;
            }
            if (prop_name_binding(v)) return 1;
            oo_property_read(v, 0);
        }
        pi_reg_set(REG_RSLT, ws_counted(v));
        fsup_resolve(&Rslt(), 0, 1);
        return 1;
    default:
        return -1;
    }
}

// ---- Display ----

size_t oo_unnamed_chars(Word space, char16_t *text) {
    size_t n = 0;
    text[n++] = u'[';
    Word *sym = ns_naming_symbol(space);
    if (sym) {
        OoName name = oo_name_of(sym);
        for (size_t i = 0; i < name.length && n <= OO_NAME_SHOWN; i++)
            text[n++] = name.type == ET_CHAR16 ? static_cast<const char16_t *>(name.text)[i]
                                                 : static_cast<const uint8_t *>(name.text)[i];
    } else {
        for (const char16_t *u = u"Unnamed"; *u; u++) text[n++] = *u;
    }
    text[n++] = u']';
    return n;
}

Word *oo_unnamed_text(Word space) {
    char16_t text[OO_NAME_SHOWN + 3];
    size_t n = oo_unnamed_chars(space, text);
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    for (size_t i = 0; i < n; i++) reinterpret_cast<char16_t *>(ws_array_data(v))[i] = text[i];
    return v;
}

// ---- Member-call records ----

void oo_member_call_apply(int resume, uint64_t) {
    if (resume) err_raise(EN_NONCE, 0, 0, OO_LOOKUP, OO_LINE_PROPERTY);
    // A redirection called by name has no code-69 record above it: its own space frame
    // brings the caller's level back when the function returns.
    bool redirect = oo_is_redirect(PFUNCTION());
    if (redirect) ns_push_frame();
    Word node = PFUNCTION();
    PFUNCTION() = 0;
    LocalRoot held;
    roots_link(&held, node);
    // The space frame of the code-69 record below restores the level the call began with.
    oo_set_this(ws_ptr(held.value)[FNN_RIGHT]);
    Word f = ws_ptr(held.value)[FNN_LEFT];
    ws_add_ref(f);
    PFUNCTION() = f;
    roots_unlink(&held);
    slot_release(&held.value);
    parse_apply_fn(1);
    if (redirect) ns_pop_frame();
}

void oo_bind_overrides() {
    Word inst = ws_word(ns_current());
    LocalRoot cls, level, entry;
    roots_link(&cls, ws_counted(oo_info_item(inst, CI_CLASS)));
    roots_link(&level, ws_counted(oo_info_item(inst, CI_LEVELS)));
    roots_link(&entry, 0);
    // Stores v (counted) in a root, releasing what it held.
    auto hold = [](LocalRoot &r, Word v) {
        ws_add_ref(v);
        Word old = r.value;
        r.value = v;
        slot_release(&old);
    };
    for (; ws_is_block(level.value); hold(level, ws_ptr(level.value)[CL_NEXT])) {
        if (ns_space_of(ws_ptr(level.value)[CL_OBJECT]) == ns_space_of(cls.value)) continue;
        slot_release(&entry.value);
        for (Word *e = symtab_next(ws_ptr(ws_ptr(level.value)[CL_TABLE]), nullptr); e;
             e = symtab_next(ws_ptr(ws_ptr(level.value)[CL_TABLE]), ws_ptr(entry.value))) {
            hold(entry, ws_word(e));
            if (sym_class(e) != NC_FUNCTION) continue;
            Word object = ws_ptr(level.value)[CL_OBJECT], holder = 0;
            Word *impl = oo_override_of(cls.value, object, e, &holder);
            Word want;
            if (impl) {
                Word *node = oo_node(OO_CODE_THIS, impl[SYM_VALUE], holder);
                node[2] |= OO_NODE_REDIRECT;
                want = ws_word(node);
            } else if (oo_is_redirect(e[SYM_VALUE])) {
                want = ws_counted(oo_own_function(object, e, ws_ptr(e[SYM_VALUE])[FNN_LEFT]));
            } else {
                continue;
            }
            Word *m = ws_ptr(entry.value);
            Word old = m[SYM_VALUE];
            m[SYM_VALUE] = want;  // the new value's count moves into the entry
            slot_release(&old);
        }
    }
    for (LocalRoot *r : {&entry, &level, &cls}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
}

Word oo_unwrap_member_call(Word value, Word *space_out, Word *this_out) {
    *space_out = *this_out = 0;
    while (pi_is_node(value)) {
        Word *n = ws_ptr(value);
        Word code = n[FNN_CODE];
        if (code == OO_CODE_SPACE) *space_out = n[FNN_RIGHT];
        else if (code == OO_CODE_THIS || code == OO_CODE_BASE) *this_out = n[FNN_RIGHT];
        else break;
        value = n[FNN_LEFT];
    }
    return value;
}
