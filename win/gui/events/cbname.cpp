// The name by which the bridge calls a callback back (see cbname.h).
#include "gui/events/cbname.h"

#include <string>

#include "core/parse.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"

static const char CBNAME_SOURCE[] = "guiprops.c";

// The full name of a space: "#" for the Root, "#.a.b" below it.
static std::u16string cbname_space_path(Word *space) {
    size_t m = space ? ns_name_length(ws_word(space)) : 0;
    if (!m) return u"#";
    std::u16string path(m, u'\0');
    ns_name_write(ws_word(space), path.data() + m);
    return path;
}

// The node (code 69) that a function read from a name of another space comes in: word 3 the
// function (or a node of code 183 holding it in its word 3), word 5 that space.
const Word CBNAME_BOUND_SPACE = 69, CBNAME_BOUND_INSTANCE = 183;

static bool cbname_is_node(Word v, Word code) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_FNNODE && ws_ptr(v)[FNN_CODE] == code;
}

// The name under which a function value is defined: the first symbol holding that very value
// in the space it is bound to (else the current one), else in the spaces around it; empty when
// none does.
static std::u16string cbname_defining_name(Word value, Word **owner) {
    Word *from = ns_current();
    if (cbname_is_node(value, CBNAME_BOUND_SPACE)) {
        Word *node = ws_ptr(value);
        if (Word *s = ns_space_of(node[FNN_RIGHT])) from = s;
        value = node[FNN_LEFT];
        if (cbname_is_node(value, CBNAME_BOUND_INSTANCE)) value = ws_ptr(value)[FNN_LEFT];
    }
    for (Word *s = from; s; s = ws_is_block(s[NS_PARENT]) ? ns_space_of(s[NS_PARENT]) : nullptr) {
        if (!ws_is_block(s[NS_TABLE])) continue;
        Word *root = ws_ptr(s[NS_TABLE]);
        for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
            if (e[SYM_VALUE] != value) continue;
            *owner = s;
            return sym_name_u16(e);
        }
    }
    return std::u16string();
}

Word gui_callback_name(Word value, int32_t *index, int32_t *operand) {
    Word *current = ns_current();
    *index = (int32_t)gui_index_of_space(current);
    *operand = 0;
    std::u16string name;
    Word *owner = current;
    Word *a = ws_is_block(value) ? ws_ptr(value) : nullptr;
    if (a && ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) <= 1) {
        Word n = ws_array_count(a);
        std::u32string text((size_t)n, U'\0');
        pk_chars_to_str32(a, text.data(), (int64_t)n);
        for (char32_t c : text) {
            if (c > 0xFFFF) err_raise(EN_DOMAIN, 0, 0, CBNAME_SOURCE, 0);
            name += (char16_t)c;
        }
    } else if (a && !pi_is_array(value) && !ns_space_of(value)) {
        name = cbname_defining_name(value, &owner);
    }
    if (name.empty()) err_raise(EN_DOMAIN, 0, 0, CBNAME_SOURCE, 0);
    // The full name, then relative to the reported object's space.
    if (name[0] != u'#' && name[0] != u'⎕') name = cbname_space_path(owner) + u"." + name;
    Word *base = nullptr;
    if (Word *b = gui_object_block((Word)*index)) base = ns_space_of(b[GOB_SPACE]);
    std::u16string prefix = cbname_space_path(base) + u".";
    if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size()) name.erase(0, prefix.size());
    return ws_word(pk_vector_from_wstr(name.c_str()));
}
