// The check at the end of a class's definition that it implements every member of its
// interfaces (oo_check_interfaces): a function of the class or of a base class implements
// member m of interface I when its :Implements Method statement named I.m (the last part of
// the path before the last "." is the interface's name). A member left out is the warning
// AC608, not counted; a quiet fix says nothing.
//
// Not done: interfaces of the .NET bridge (no bridge here knows members).
#include "oo/script.h"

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

// The name of a symbol as 16-bit characters in buffer (at most size - 1); answers the length.
size_t iface_name(Word *e, char16_t *buffer, size_t size) {
    size_t n = 0;
    if (sym_name_wide(e)) {
        for (const char16_t *s = static_cast<const char16_t *>(sym_name(e)); *s && n + 1 < size; s++) buffer[n++] = *s;
    } else {
        for (const uint8_t *s = static_cast<const uint8_t *>(sym_name(e)); *s && n + 1 < size; s++) buffer[n++] = *s;
    }
    buffer[n] = 0;
    return n;
}

bool iface_same(const char32_t *a, size_t n, const char16_t *b, size_t m) {
    if (n != m) return false;
    for (size_t i = 0; i < n; i++)
        if (a[i] != (char32_t)b[i]) return false;
    return true;
}

// Whether a function of cls or its bases implements member (of the interface named iface).
bool iface_implemented(Word cls, const char16_t *iface, size_t il, const char16_t *member, size_t ml) {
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
            if (iface_same(t + dot, n - dot, member, ml) && iface_same(t + start, dot - 1 - start, iface, il)) return true;
        }
    }
    return false;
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
        char16_t name[256], text[520];
        size_t il = iface_name(ws_ptr(is[NS_NAME]), name, 256);
        Word *table = iface_table(iface);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            if (sym_class(e) != NC_FUNCTION && sym_class(e) != NC_OPERATOR) continue;
            size_t k = 0;
            for (; k < il; k++) text[k] = name[k];
            text[k++] = u'.';
            size_t ml = iface_name(e, text + k, 520 - k);
            if (!iface_implemented(cls, name, il, text + k, ml)) diag_warning(608, text);
        }
    }
}
