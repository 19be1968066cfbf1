// Dotted names and name resolution: components of qualified names, name vectors, resolution of
// names given as text, canonical paths and full names. The evaluation of dotted expressions is
// in dotstep.cpp.
#include "dot.h"

#include <cstring>

#include "char_macros.h"
#include "err.h"
#include "ns.h"
#include "pockutil.h"
#include "scan.h"
#include "standins.h"
#include "struct.h"
#include "symtab.h"
#include "sysnames.h"
#include "unicode.h"

static const char *const SRC = "space";

static bool is_char_array(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    Word *a = ws_ptr(v);
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR);
}

// ---- Components ----

int split_dotted_name() {
    if (!is_char_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_NOT_CHARS);
    if (ws_rank(ws_ptr(Rarg())) > 1) err_raise(EN_RANK, 0, 0, SRC, DOT_LINE_RANK);
    chars_convert_type(&Rarg(), ET_CHAR16, 0);
    Word n = ws_array_count(ws_ptr(Rarg()));
    const char16_t *t = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(Rarg())));
    while (n > 0 && t[n - 1] == u' ') n--;
    Word parts = n == 0 ? 0 : 1;
    for (Word i = 0; i < n; i++) parts += t[i] == u'.';
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, parts)));
    Word start = 0;
    for (Word k = 0; k < parts; k++) {
        // The text moves with every allocation: read it afresh.
        t = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(Rarg())));
        Word end = start;
        while (end < n && t[end] != u'.') end++;
        Word *c = ws_alloc_array(ET_CHAR16, 1, end - start);
        c[2] |= TF_KEEP_TYPE;
        t = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(Rarg())));
        chars16_copy(reinterpret_cast<char16_t *>(ws_array_data(c)), t + start, (size_t)(end - start));
        ws_array_data(ws_ptr(out.value))[k] = ws_word(c);
        start = end + 1;
    }
    roots_unlink(&out);
    slot_release(&Rarg());
    Rarg() = out.value;
    return (int)parts;
}

int is_quad_se(const void *text, int type) {
    uint32_t c[3];
    for (int i = 0; i < 3; i++)
        c[i] = type == ET_CHAR32   ? static_cast<const char32_t *>(text)[i]
               : type == ET_CHAR16 ? static_cast<const char16_t *>(text)[i]
                                   : static_cast<const uint8_t *>(text)[i];
    return c[0] == 0x2395 && (c[1] | 0x20) == 's' && (c[2] | 0x20) == 'e';
}

Word ns_resolve_component(int i) {
    Word item = ws_array_data(ws_ptr(Rarg()))[i - 1];
    Word *c = ws_ptr(item);
    const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(c));
    size_t n = (size_t)ws_array_count(c);
    str16_trim_blanks(&s, &n);
    if (n == 0) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_EMPTY);
    if (s[0] == u'#') {
        if (n == 1) return NS_MARK_ROOT;
        if (n == 2 && s[1] == u'#') return NS_MARK_PARENT;
        err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_HASH);
    }
    if (n == 3 && is_quad_se(s, ET_CHAR16)) return NS_MARK_SESSION;
    if ((size_t)scan_name_length(s, ET_CHAR16, (Word)n) != n || s[0] == 0x2395)
        err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_NOT_NAME);
    Word *e = sym_lookup(s, n, ET_CHAR16, sym_insert, item);
    if (!e) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_NOT_NAME);
    return ws_word(e);
}

Word ns_resolve_component_strict(int i) {
    Word c = ns_resolve_component(i);
    if (c <= 0) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_MARKER);
    return c;
}

// ---- Name vectors ----

Word *ns_name_vector_new(Word n) {
    if (n > NS_NAME_VECTOR_MAX) err_raise(EN_LIMIT, 0, 0, SRC, DOT_LINE_LIST_LIMIT);
    Word *v = ws_alloc_words(3 + n);
    v[1] = 1;
    v[2] = BK_PTRLIST | n << 4;
    for (Word i = 0; i < n; i++) v[3 + i] = 0;
    return v;
}

// The entry named by one item (in Rarg): its path walked in a space frame, the last component
// resolved there.
static Word *list_item_entry() {
    ns_push_frame();
    int n = split_dotted_name();
    if (n == 0) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_EMPTY);
    for (int k = 1; k < n; k++)
        if (!ns_enter_component(ns_resolve_component(k)))
            err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_PATH);
    Word *e = ws_ptr(ns_resolve_component_strict(n));
    ws_add_ref(ws_word(e));  // kept across the frame's pop
    ns_pop_frame();
    return e;
}

void ns_name_list(NsNameFn fn) {
    Word v = Rarg();
    int kind = (uint64_t)v < SMALL_CODE_LIMIT ? -1 : ws_kind(ws_ptr(v));
    if (kind != BK_SIMPLE && kind != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_LIST_KIND);
    int rank = ws_rank(ws_ptr(v));
    if (rank > 2) err_raise(EN_RANK, 0, 0, SRC, DOT_LINE_LIST_RANK);
    if (rank == 0 || rank == 2) {
        if (rank == 0) prim_ravel();
        else prim_split();
        slot_release(&Rarg());
        Rarg() = reg_take(REG_RSLT);
    }
    if (rank != 2 && ws_kind(ws_ptr(Rarg())) == BK_SIMPLE) {
        Word *nest = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(nest)[0] = Rarg();  // Rarg's reference moves into the item
        Rarg() = ws_word(nest);
    }
    Word *items = ws_ptr(Rarg());
    Word n = ws_array_count(items);
    if (n == 1) {
        Word only = ws_array_data(items)[0];
        if ((uint64_t)only >= SMALL_CODE_LIMIT && ws_rank(ws_ptr(only)) == 1 &&
            ws_array_count(ws_ptr(only)) == 0)
            n = 0;
    }
    LocalRoot list, names;
    roots_link(&names, Rarg());
    Rarg() = 0;
    roots_link(&list, ws_word(ns_name_vector_new(n)));
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(names.value))[i];
        int k = (uint64_t)item < SMALL_CODE_LIMIT ? -1 : ws_kind(ws_ptr(item));
        if (k != BK_SIMPLE && k != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, SRC, DOT_LINE_LIST_KIND);
        ws_add_ref(item);
        Rarg() = item;
        Word *e = list_item_entry();
        slot_release(&Rarg());
        ws_ptr(list.value)[3 + i] = ws_word(e);  // the entry's count moves into the slot
        if (fn) fn(e);
    }
    roots_unlink(&list);
    slot_release(&names.value);
    roots_unlink(&names);
    Rarg() = list.value;
}

// ---- Resolution of text ----

static const void *char_at(const void *text, int type, Word i) {
    int size = type == ET_CHAR32 ? 4 : type == ET_CHAR16 ? 2 : 1;
    return static_cast<const uint8_t *>(text) + i * size;
}

struct WalkCtx {
    bool ok;
    Word *result;
    Word *space_out;
};

// The step of scan_dotted_name: enters spaces and records the last name.
static const void *walk_step(const void *start, Word length, int type, int kind, void *user) {
    WalkCtx *w = static_cast<WalkCtx *>(user);
    if (!w->ok) return nullptr;
    Word c = kind == SDN_ROOT ? NS_MARK_ROOT : kind == SDN_PARENT ? NS_MARK_PARENT
             : kind == SDN_SESSION ? NS_MARK_SESSION : 1;
    if (c <= 0) {
        if (!ns_enter_component(c)) w->ok = false;
        return nullptr;
    }
    Word *e = sym_lookup(start, (size_t)length, type, sym_probe, 0);
    if (kind == SDN_LAST) {
        w->result = e;
        if (!e) w->ok = false;
        else if (w->space_out) *w->space_out = root_slot(RT_CURRENT_SPACE);
    } else if (!e || !ns_enter_component(ws_word(e))) {
        w->ok = false;
    }
    return nullptr;
}

Word *sym_resolve_path(const void *text, Word count, int type, Word *space_out) {
    // Blanks around the name do not count.
    Word lead = 0;
    auto ch = [&](Word i) -> uint32_t {
        return type == ET_CHAR32   ? static_cast<const char32_t *>(text)[i]
               : type == ET_CHAR16 ? static_cast<const char16_t *>(text)[i]
                                   : static_cast<const uint8_t *>(text)[i];
    };
    while (lead < count && ch(lead) == ' ') lead++;
    while (count > lead && ch(count - 1) == ' ') count--;
    text = char_at(text, type, lead);
    count -= lead;
    if (count == 0) return nullptr;
    bool se_path = count > 3 && ch(3) == '.' && is_quad_se(text, type);
    if (!se_path && ch(0) == 0x2395) {
        int code = sysvar_code_by_name(char_at(text, type, 1), type, (size_t)(count - 1));
        Word names = root_slot(RT_SYSNAMES);
        if (code < 0 || (uint64_t)names < SMALL_CODE_LIMIT) return nullptr;
        Word *v = ws_ptr(names);
        if (code >= ((v[2] >> 4) & 0xFFF)) return nullptr;
        if (space_out) *space_out = root_slot(RT_CURRENT_SPACE);
        return ws_ptr(v[3 + code]);
    }
    SpaceSave save;
    ns_save_space(&save);
    WalkCtx w{true, nullptr, space_out};
    Word used = scan_dotted_name(text, count, type, walk_step, &w);
    if (used != count) w.ok = false;
    ns_restore_saved(&save);
    return w.ok ? w.result : nullptr;
}

Word *sym_resolve_text16(const char16_t *text, Word count) {
    return sym_resolve_path(text, count, ET_CHAR16, nullptr);
}

void ns_path_normalise(Word *slot) {
    chars_convert_type(slot, ET_CHAR16, 0);
    Word n = ws_array_count(ws_ptr(*slot));
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_CHAR16, 1, n)));
    const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(*slot)));
    char16_t *o = reinterpret_cast<char16_t *>(ws_array_data(ws_ptr(out.value)));
    Word len = 0;
    for (Word i = 0; i < n;) {
        Word end = i;
        while (end < n && s[end] != u'.') end++;
        Word k = end - i;
        const char16_t *c = s + i;
        if (k == 1 && c[0] == u'#') {
            len = 0;
            o[len++] = u'#';
        } else if (k == 3 && is_quad_se(c, ET_CHAR16)) {
            len = 0;
            chars16_copy(o, c, 3);
            len = 3;
        } else if (k == 2 && c[0] == u'#' && c[1] == u'#' && len > 0) {
            while (len > 0 && o[len - 1] != u'.') len--;  // the component before goes
            if (len > 0) len--;                            // with its dot
        } else {
            if (len > 0) o[len++] = u'.';
            chars16_copy(o + len, c, (size_t)k);
            len += k;
        }
        i = end + 1;
    }
    Word *r = ws_ptr(out.value);
    r[3] = len;  // a shorter vector: the shape shrinks, the block is trimmed
    ws_trim_array(r);
    roots_unlink(&out);
    slot_release(slot);
    *slot = out.value;
}

// ---- Full names ----

// The space whose name comes before this one's: the parent, the root after a special space.
static Word *name_parent(Word *s) {
    if (s[NS_FLAGS] & NSF_ROOT) return nullptr;
    if (s[NS_FLAGS] & NSF_SPECIAL) {
        Word *root = ns_space_of(root_slot(RT_ROOT_SPACE));
        return root == s ? nullptr : root;
    }
    return ns_space_of(s[NS_PARENT]);
}

size_t ns_name_length(Word space) {
    size_t n = 0;
    int depth = 0;
    for (Word *s = ns_space_of(space); s && depth <= NS_MAX_ANCESTORS + 1; s = name_parent(s), depth++)
        n += ns_display_name(ws_word(s), nullptr, 0) + (n ? 1 : 0);
    return n;
}

void ns_name_write(Word space, char16_t *end) {
    char16_t buffer[256];
    bool first = true;
    int depth = 0;
    for (Word *s = ns_space_of(space); s && depth <= NS_MAX_ANCESTORS + 1; s = name_parent(s), depth++) {
        if (!first) *--end = u'.';
        first = false;
        size_t k = ns_display_name(ws_word(s), buffer, 256);
        if (k >= 256) {  // a long name: measured, then written from a buffer of its own
            char16_t *big = static_cast<char16_t *>(pm_alloc((k + 1) * 2, __FILE__, __LINE__));
            ns_display_name(ws_word(s), big, k + 1);
            end -= k;
            chars16_copy(end, big, k);
            pm_free(big);
        } else {
            end -= k;
            chars16_copy(end, buffer, k);
        }
    }
}

Word *ns_current_name() {
    Word cur = root_slot(RT_CURRENT_SPACE);
    size_t n = ns_name_length(cur);
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    ns_name_write(root_slot(RT_CURRENT_SPACE), reinterpret_cast<char16_t *>(ws_array_data(v)) + n);
    return v;
}

size_t sym_full_name(Word *entry, char16_t *buffer, size_t capacity) {
    Word space = ws_word(sym_owner_space(entry));
    size_t k = sym_name_wide(entry) ? str16_len(static_cast<const char16_t *>(sym_name(entry)))
                                    : str8_len(static_cast<const uint8_t *>(sym_name(entry)));
    size_t prefix = ns_name_length(space);
    size_t total = prefix + 1 + k;
    if (buffer && capacity >= total) {
        ns_name_write(space, buffer + prefix);
        buffer[prefix] = u'.';
        if (sym_name_wide(entry)) chars16_copy(buffer + prefix + 1, static_cast<const char16_t *>(sym_name(entry)), k);
        else chars8_to_16(buffer + prefix + 1, static_cast<const uint8_t *>(sym_name(entry)), k);
    }
    return total;
}
