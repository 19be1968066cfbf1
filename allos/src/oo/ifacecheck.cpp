// The check at the end of a class's definition that it implements every member of its
// interfaces (oo_check_interfaces): a function of the class or of a base class implements
// member m of interface I when its :Implements Method statement named I.m (the last part of
// the path before the last "." is the interface's name). A member left out is the warning
// AC608, not counted; a quiet fix says nothing.
//
// The same matching finds, for an instance, the function below a base class or interface that
// stands for one of its members (oo_override_of): an :Implements Method function for an
// interface's member, a function with Override over an Overridable one of the same syntax for
// a base class's.
//
// Not done: interfaces of the .NET bridge (no bridge here knows members).
#include "oo/script.h"

#include <string>

#include "core/defn.h"
#include "core/parseint.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"

namespace {

// The table a class's or interface's members are looked up in: its own level's, else its own.
Word *iface_table(Word space) {
    Word own = oo_level_symtab(space);
    return ws_ptr(ws_is_block(own) ? own : ns_space_of(space)[NS_TABLE]);
}

bool iface_same(const char32_t *a, size_t n, const char16_t *b, size_t m) {
    if (n != m) return false;
    for (size_t i = 0; i < n; i++)
        if (a[i] != (char32_t)b[i]) return false;
    return true;
}

// The function of cls or its bases that implements member (of the interface named iface),
// with the class that holds it in *holder; null when none does.
Word *iface_implementer(Word cls, const char16_t *iface, size_t il, const char16_t *member, size_t ml,
                        Word *holder) {
    for (Word c = cls; ns_space_of(c); c = oo_info_item(c, CI_BASE)) {
        Word *table = iface_table(c);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            if (sym_class(e) != NC_FUNCTION && sym_class(e) != NC_OPERATOR) continue;
            Word *mi = fnattr_get(e);
            if (!mi || !(mi[MI_FLAGS] & MF_METHOD) || !pi_is_block(mi[MI_SERVED])) continue;
            Word *served = ws_ptr(mi[MI_SERVED]);
            const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(served));
            size_t n = ws_array_count(served), dot = n;
            while (dot > 0 && t[dot - 1] != U'.') dot--;
            if (!dot) continue;
            size_t start = dot - 1;
            while (start > 0 && t[start - 1] != U'.') start--;
            if (iface_same(t + dot, n - dot, member, ml) && iface_same(t + start, dot - 1 - start, iface, il)) {
                *holder = c;
                return e;
            }
        }
    }
    return nullptr;
}

bool iface_implemented(Word cls, const char16_t *iface, size_t il, const char16_t *member, size_t ml) {
    Word holder = 0;
    return iface_implementer(cls, iface, il, member, ml, &holder) != nullptr;
}

}  // namespace

void oo_check_interfaces() {
    Word *cur = ns_current();
    if (!cur || !(cur[NS_FLAGS] & NSF_CLASS)) return;
    Word cls = ws_word(cur);
    for (Word n = oo_info_item(cls, CI_INTERFACES); ws_is_block(n); n = ws_array_data(ws_ptr(n))[0]) {
        Word iface = ws_array_data(ws_ptr(n))[1];
        Word *is = ns_space_of(iface);
        if (!is || !ws_is_block(is[NS_NAME])) continue;
        std::u16string name = sym_name_u16(ws_ptr(is[NS_NAME]));
        Word *table = iface_table(iface);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            if (sym_class(e) != NC_FUNCTION && sym_class(e) != NC_OPERATOR) continue;
            std::u16string member = sym_name_u16(e);
            if (!iface_implemented(cls, name.data(), name.size(), member.data(), member.size()))
                diag_warning(608, (name + u"." + member).c_str());
        }
    }
}

// The syntax two functions share when one stands for the other: result, arguments, strands.
static const Word OO_SYNTAX_BITS = FNT_RESULT | FNT_LEFT | FNT_RIGHT | FNT_RIGHT_STRAND | FNT_RESULT_STRAND;

Word *oo_override_of(Word cls, Word target, Word *member, Word *holder) {
    *holder = 0;
    Word *ts = ns_space_of(target);
    if (!ts || !ns_space_of(cls) || ns_space_of(cls) == ts) return nullptr;
    if (sym_class(member) != NC_FUNCTION) return nullptr;
    std::u16string name = sym_name_u16(member);
    if (ts[NS_FLAGS] & NSF_INTERFACE) {
        if (!ws_is_block(ts[NS_NAME])) return nullptr;
        std::u16string iname = sym_name_u16(ws_ptr(ts[NS_NAME]));
        return iface_implementer(cls, iname.data(), iname.size(), name.data(), name.size(), holder);
    }
    // A base class's member: its own function must accept redefinition.
    Word *own = sym_lookup_in(iface_table(target), name.data(), name.size(), ET_CHAR16, 1);
    if (!own || sym_class(own) != NC_FUNCTION) return nullptr;
    Word base_fn = own[SYM_VALUE];
    if (!(oo_fn_member_flags(base_fn) & MF_OVERRIDABLE)) return nullptr;
    Word syntax = ws_ptr(base_fn)[2] & OO_SYNTAX_BITS;
    for (Word c = cls; ns_space_of(c) && ns_space_of(c) != ts; c = oo_info_item(c, CI_BASE)) {
        Word *e = sym_lookup_in(iface_table(c), name.data(), name.size(), ET_CHAR16, 1);
        if (!e || sym_class(e) != NC_FUNCTION) continue;
        Word fn = e[SYM_VALUE];
        if (!(oo_fn_member_flags(fn) & MF_OVERRIDE) || (ws_ptr(fn)[2] & OO_SYNTAX_BITS) != syntax) continue;
        *holder = c;
        return e;
    }
    return nullptr;
}
