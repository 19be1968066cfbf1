// A class for tests and benchmarks, until scripts can define classes: a space made by ⎕NS,
// flagged as a class, given a ClassInfo and its own level, with functions fixed by ⎕FX and
// moved into that level with their member flags, fields and simple properties.
#pragma once

#include <string>
#include <vector>

#include "core/defn.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"

inline Word *oo_test_space(const std::u16string &name) { return ns_space_of(harness_value(name)); }

// The class space named name: flags, a base class, its interfaces in order, its own level.
inline void oo_test_class(const std::u16string &name, const std::u16string &base = u"",
                   std::vector<std::u16string> interfaces = {}, Word flags = NSF_CLASS) {
    harness_run({name + u"←⎕NS ''"});
    Word space = ws_word(oo_test_space(name));
    ns_space_of(space)[NS_FLAGS] |= flags;
    oo_info_make(space);
    if (!base.empty()) oo_info_set(space, CI_BASE, oo_ref_of(harness_value(base)));
    // The interface list is a chain with the first interface at its head.
    Word head = 0;
    for (size_t i = interfaces.size(); i-- > 0;) {
        Word *node = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(node)[0] = head;
        ws_array_data(node)[1] = ws_counted(oo_ref_of(harness_value(interfaces[i])));
        head = ws_word(node);
    }
    if (head) {
        oo_info_set(space, CI_INTERFACES, head);
        slot_release(&head);
    }
    oo_class_own_level(space);
}

// Moves the name defined in the class's own table into its own level, as a declared member
// (public or not) with the given member flags; a function gets them in its MemberInfo.
inline void oo_test_member(const std::u16string &cls, const std::u16string &name, Word mflags) {
    Word space = ws_word(oo_test_space(cls));
    ns_push_frame();
    ns_set_current(space);
    Word *from = harness_symbol(name);
    Word *e;
    int c;
    if (from && from[SYM_VALUE]) {
        Word value = ws_counted(from[SYM_VALUE]);
        c = sym_class(from);
        sym_set_class(from, NC_UNDEFINED);
        slot_release(&from[SYM_VALUE]);
        oo_set_this(space);
        e = harness_insert_symbol(name);
        e[SYM_VALUE] = value;
        sym_set_class(e, c);
    } else {
        // ⎕FX in a class fixes into its own level already.
        oo_set_this(space);
        e = harness_symbol(name);
        c = sym_class(e);
    }
    Word value = e[SYM_VALUE];
    e[2] |= SYMF_DECLARED | (mflags & MF_PUBLIC ? SYMF_PUBLIC : 0);
    if (c == NC_FUNCTION) {
        ws_ptr(value)[2] |= FNT_ATTR_SLOT;
        Word attr = ws_word(member_attr_new());
        ws_ptr(attr)[MI_FLAGS] = mflags;
        fnattr_set(e, &attr);
        slot_release(&attr);
    }
    ns_pop_frame();
}

// A function fixed in the class's own level (its ⎕FX lines), given the member flags.
inline bool oo_test_fn(const std::u16string &cls, const std::u16string &name, const std::u16string &fx,
                       Word mflags = MF_PUBLIC | MF_INSTANCE) {
    HarnessRun r = harness_run({cls + u".⎕FX " + fx});
    if (!r.errors.empty()) return false;
    oo_test_member(cls, name, mflags);
    return true;
}

// A field of the class's own level: a FieldMember under the name (class 8).
inline void oo_test_field(const std::u16string &cls, const std::u16string &name, Word mflags,
                   const std::u16string &value = u"") {
    Word space = ws_word(oo_test_space(cls));
    ns_push_frame();
    ns_set_current(space);
    oo_set_this(space);
    Word *e = harness_insert_symbol(name);
    Word *f = oo_field_new(mflags);
    e = harness_symbol(name);
    e[SYM_VALUE] = ws_word(f);
    sym_set_class(e, NC_PROPERTY);
    e[2] |= SYMF_DECLARED | (mflags & MF_PUBLIC ? SYMF_PUBLIC : 0);
    f[FM_SYMBOL] = ws_counted(ws_word(e));
    ns_pop_frame();
    if (!value.empty()) {
        harness_run({u"oo_test_value←" + value});
        Word v = harness_value(u"oo_test_value");
        ws_ptr(ws_word(f))[FM_VALUE] = ws_counted(v);
        harness_run({u"⎕EX 'oo_test_value'"});
    }
}

// A simple property of the class's own level read through the get accessor get and assigned
// through the set accessor set (functions of the class; none when the name is empty).
inline void oo_test_property(const std::u16string &cls, const std::u16string &name, const std::u16string &get,
                      Word mflags = MF_PUBLIC | MF_INSTANCE, const std::u16string &set = u"") {
    Word space = ws_word(oo_test_space(cls));
    ns_push_frame();
    ns_set_current(space);
    oo_set_this(space);
    harness_insert_symbol(name);
    Word *p = oo_property_new(mflags | PROP_SIMPLE);
    Word *e = harness_symbol(name);
    e[SYM_VALUE] = ws_word(p);
    sym_set_class(e, NC_PROPERTY);
    e[2] |= SYMF_DECLARED | SYMF_PUBLIC;
    p[PM_SYMBOL] = ws_counted(ws_word(e));
    if (!get.empty()) p[PM_GET] = ws_counted(harness_symbol(get)[SYM_VALUE]);
    if (!set.empty()) p[PM_SET] = ws_counted(harness_symbol(set)[SYM_VALUE]);
    ns_pop_frame();
}

