// Dotted names and name resolution: components of qualified names, name vectors, resolution of
// names given as text, canonical paths and full names. The evaluation of dotted expressions is
// in dotstep.cpp.
#include "names/dot.h"

#include <cstring>

#include "char_macros.h"
#include "core/tokens/scan.h"
#include "core/standins.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "names/symtab.h"
#include "structural/struct.h"
#include "sysfns/sysnames.h"

static const char *const DOT_SRC = "space";


static bool is_char_array(Word v) {
    if (!ws_is_block(v)) return false;
    Word *a = ws_ptr(v);
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR);
}

// ---- Components ----

int split_dotted_name() {
    if (!is_char_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_NOT_CHARS);
    if (ws_rank(ws_ptr(Rarg())) > 1) err_raise(EN_RANK, 0, 0, DOT_SRC, DOT_LINE_RANK);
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
    if (n == 0) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_EMPTY);
    if (s[0] == u'#') {
        if (n == 1) return NS_MARK_ROOT;
        if (n == 2 && s[1] == u'#') return NS_MARK_PARENT;
        err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_HASH);
    }
    if (n == 3 && is_quad_se(s, ET_CHAR16)) return NS_MARK_SESSION;
    if ((size_t)scan_name_length(s, ET_CHAR16, (Word)n) != n || s[0] == 0x2395)
        err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_NOT_NAME);
    Word *e = sym_lookup(s, n, ET_CHAR16, sym_insert, item);
    if (!e) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_NOT_NAME);
    return ws_word(e);
}

Word ns_resolve_component_strict(int i) {
    Word c = ns_resolve_component(i);
    if (c <= 0) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_MARKER);
    return c;
}

// ---- Walks ----

int ns_walk_components(int count) {
    int k = 0;
    while (k < count && ns_enter_component(ns_resolve_component(k + 1))) k++;
    return k;
}

int ns_path_target(Word *space_out, Word *parent_out) {
    *space_out = *parent_out = 0;
    ns_push_frame();
    int n = split_dotted_name();
    int k = ns_walk_components(n);
    Word *cur = ns_current();
    int status = NS_PATH_NONE;
    if (!cur) {
        status = NS_PATH_NO_SPACE;
    } else if (k == n) {
        status = NS_PATH_SPACE;
        *space_out = ws_word(cur);
        *parent_out = cur[NS_PARENT];
    } else if (k == n - 1) {
        // Only the last is missing (or no space): it is the name a new space would take.
        status = NS_PATH_MISSING_LAST;
        *parent_out = ws_word(cur);
    }
    ws_add_ref(*space_out);
    ws_add_ref(*parent_out);
    ns_pop_frame();
    return status;
}

int ns_resolve_last(Word *space_out, Word *entry_out) {
    *space_out = *entry_out = 0;
    ns_push_frame();
    int n = split_dotted_name();
    int cls = NC_UNDEFINED;
    if (n > 0 && ns_walk_components(n - 1) == n - 1) {
        Word c = ns_resolve_component(n);
        if (c == NS_MARK_SESSION) {
            Word *se = sym_resolve_text16(u"⎕SE", 3);
            c = se ? ws_word(se) : 0;
        } else if (c > 0) {
            cls = sym_class(ws_ptr(c));
        }
        if (c > 0) ws_add_ref(c);
        *entry_out = c;
        *space_out = root_slot(RT_CURRENT_SPACE);
        ws_add_ref(*space_out);
    }
    ns_pop_frame();
    return cls;
}

// ---- Name vectors ----

Word *ns_name_vector_new(Word n) {
    if (n > NS_NAME_VECTOR_MAX) err_raise(EN_LIMIT, 0, 0, DOT_SRC, DOT_LINE_LIST_LIMIT);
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
    if (n == 0) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_EMPTY);
    if (ns_walk_components(n - 1) != n - 1) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_PATH);
    Word *e = ws_ptr(ns_resolve_component_strict(n));
    ws_add_ref(ws_word(e));  // kept across the frame's pop
    ns_pop_frame();
    return e;
}

void ns_name_list(NsNameFn fn) {
    Word v = Rarg();
    int kind = (uint64_t)v < SMALL_CODE_LIMIT ? -1 : ws_kind(ws_ptr(v));
    if (kind != BK_SIMPLE && kind != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_LIST_KIND);
    int rank = ws_rank(ws_ptr(v));
    if (rank > 2) err_raise(EN_RANK, 0, 0, DOT_SRC, DOT_LINE_LIST_RANK);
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
        if (k != BK_SIMPLE && k != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, DOT_SRC, DOT_LINE_LIST_KIND);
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

void name_vector_rebind(int follow_aliases, Word *slot) {
    if (!slot) slot = &Rarg();
    for (Word i = (ws_ptr(*slot)[2] >> 4) & 0xFFF; i-- > 0;) {
        Word e = ws_ptr(*slot)[3 + i];
        // Constants of the lines (6-word nodes) belong to no space.
        if (!ws_is_block(e) || ws_kind(ws_ptr(e)) != BK_SYMBOL || ws_block_words(ws_ptr(e)) <= 6) continue;
        Word *s = sym_make_visible(ws_ptr(e));  // may allocate: nothing is held across it
        if (s && !follow_aliases) s = sym_last_found;
        if (!s || ws_word(s) == ws_ptr(*slot)[3 + i]) continue;
        ws_add_ref(ws_word(s));
        Word old = ws_ptr(*slot)[3 + i];
        ws_ptr(*slot)[3 + i] = ws_word(s);
        slot_release(&old);
    }
}

// ---- Resolution of text ----

static const void *dot_char_at(const void *text, int type, Word i) {
    int size = type == ET_CHAR32 ? 4 : type == ET_CHAR16 ? 2 : 1;
    return static_cast<const uint8_t *>(text) + i * size;
}

struct WalkCtx {
    bool ok;
    Word *result;
    Word *space_out;
    int *flag_out;
    int options;
    Word holder;  // the block holding the text, kept in place when a name is made
    bool entered;  // a space was entered on the way to the last name
};

// Indirect-value subtypes that stand for external or property-like values.
static bool property_like(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_INDIRECT) return false;
    int sub = (int)((ws_ptr(v)[2] >> 4) & 0xFFF);
    return (sub >= 4 && sub <= 10) || sub == 18 || sub == 19;
}

// The step of scan_dotted_name: enters spaces and records the last name.
static const void *walk_step(const void *start, Word length, int type, int kind, void *user) {
    WalkCtx *w = static_cast<WalkCtx *>(user);
    if (!w->ok) return nullptr;
    Word c = kind == SDN_ROOT ? NS_MARK_ROOT : kind == SDN_PARENT ? NS_MARK_PARENT
             : kind == SDN_SESSION ? NS_MARK_SESSION : 1;
    if (c <= 0) {
        if (!ns_enter_component(c)) w->ok = false;
        w->entered = true;
        return nullptr;
    }
    Word *e = sym_lookup(start, (size_t)length, type, sym_probe, 0);
    if (kind == SDN_LAST) {
        if (!e && (w->options & SRA_CREATE)) e = sym_lookup(start, (size_t)length, type, sym_insert, w->holder);
        // A member of a class or instance reached through its name: the public members of its
        // levels, as from outside.
        if ((!e || sym_class(e) == NC_UNDEFINED) && (w->options & SRA_MEMBERS) && w->entered) {
            bool below = false;
            if (Word *m = oo_member_entry(start, (size_t)length, type, &below)) {
                e = m;
                if (below && w->flag_out) *w->flag_out = 2;
            }
        }
        w->result = e;
        if (!e) {
            w->ok = false;
            return nullptr;
        }
        if (w->space_out) *w->space_out = root_slot(RT_CURRENT_SPACE);
        if (w->flag_out && property_like(e[SYM_VALUE])) *w->flag_out = 1;
    } else if (!e || !ns_enter_component(ws_word(e))) {
        w->ok = false;
    }
    w->entered = true;
    return nullptr;
}

// The resolution of sym_resolve_path with the walk's context.
static Word *resolve_text(const void *text, Word count, int type, WalkCtx *w) {
    // Blanks around the name do not count.
    Word lead = 0;
    auto ch = [&](Word i) -> uint32_t {
        return type == ET_CHAR32   ? static_cast<const char32_t *>(text)[i]
               : type == ET_CHAR16 ? static_cast<const char16_t *>(text)[i]
                                   : static_cast<const uint8_t *>(text)[i];
    };
    while (lead < count && ch(lead) == ' ') lead++;
    while (count > lead && ch(count - 1) == ' ') count--;
    text = dot_char_at(text, type, lead);
    count -= lead;
    if (count == 0) return nullptr;
    bool se_path = count > 3 && ch(3) == '.' && is_quad_se(text, type);
    if (!se_path && ch(0) == 0x2395) {
        int code = sysvar_code_by_name(dot_char_at(text, type, 1), type, (size_t)(count - 1));
        Word names = root_slot(RT_SYSNAMES);
        if (code < 0 || (uint64_t)names < SMALL_CODE_LIMIT) return nullptr;
        Word *v = ws_ptr(names);
        if (code >= ((v[2] >> 4) & 0xFFF)) return nullptr;
        if (w->space_out) *w->space_out = root_slot(RT_CURRENT_SPACE);
        return ws_ptr(v[3 + code]);
    }
    SpaceSave save;
    ns_save_space(&save);
    Word used = scan_dotted_name(text, count, type, walk_step, w);
    if (used != count) w->ok = false;
    ns_restore_saved(&save);
    return w->ok ? w->result : nullptr;
}

Word *sym_resolve_path(const void *text, Word count, int type, Word *space_out) {
    WalkCtx w{true, nullptr, space_out, nullptr, 0, 0, false};
    return resolve_text(text, count, type, &w);
}

Word *sym_resolve_text16(const char16_t *text, Word count) {
    return sym_resolve_path(text, count, ET_CHAR16, nullptr);
}

Word *sym_resolve_array(Word *slot, Word *space_out, int *flag_out, int options) {
    if (flag_out) *flag_out = 0;
    if (!is_char_array(*slot) || ws_rank(ws_ptr(*slot)) > 1) return nullptr;
    Word *a = ws_ptr(*slot);
    WalkCtx w{true, nullptr, space_out, flag_out, options, *slot, false};
    return resolve_text(ws_array_data(a), ws_array_count(a), ws_elem_type(a), &w);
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

int sym_qualified_name(Word *slot, int relative) {
    size_t n = sym_full_name(ws_ptr(*slot), nullptr, 0);
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    sym_full_name(ws_ptr(*slot), reinterpret_cast<char16_t *>(ws_array_data(v)), n);
    slot_release(slot);
    *slot = ws_word(v);
    return relative ? ns_strip_current_prefix(slot) : 0;
}

int ns_strip_current_prefix(Word *slot) {
    if (!is_char_array(*slot) || ws_rank(ws_ptr(*slot)) > 1) return 0;
    LocalRoot name;
    roots_link(&name, ws_word(ns_current_name()));
    Word n = ws_array_count(ws_ptr(name.value));
    Word *a = ws_ptr(*slot);
    Word len = ws_array_count(a);
    int type = ws_elem_type(a);
    // The text's first n+1 characters, in 16-bit runs, against the name and its dot.
    bool same = len > n;
    char16_t run[64];
    for (Word i = 0; same && i <= n; i += 64) {
        Word k = n + 1 - i < 64 ? n + 1 - i : 64;
        chars_copy_any(run, ET_CHAR16, dot_char_at(ws_array_data(ws_ptr(*slot)), type, i), type, (size_t)k);
        const char16_t *full = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(name.value)));
        Word m = i + k > n ? n - i : k;  // characters of the name in this run
        same = chars16_cmp(run, full + i, (size_t)m) == 0 && (m == k || run[m] == u'.');
    }
    slot_release(&name.value);
    roots_unlink(&name);
    if (!same) return 0;
    Word *rest = ws_alloc_array(ET_CHAR16, 1, len - n - 1);
    a = ws_ptr(*slot);
    chars_copy_any(ws_array_data(rest), ET_CHAR16, dot_char_at(ws_array_data(a), type, n + 1), type, (size_t)(len - n - 1));
    slot_release(slot);
    *slot = ws_word(rest);
    return 1;
}

// ---- Sorted name tables ----

int cmp_row_number(const NameRow *a, const NameRow *b) {
    return a->number < b->number ? -1 : a->number > b->number;
}

int cmp_name_nocase(const NameRow *a, const NameRow *b) { return str16_casecmp(a->name, b->name); }

typedef int (*NameRowCmp)(const NameRow *, const NameRow *);

const NameRow *name_table_find(const NameRow *table, size_t count, const NameRow *key, int mode) {
    NameRowCmp cmp = mode == 0 ? cmp_row_number : cmp_name_nocase;
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = cmp(&table[mid], key);
        if (c == 0) {
            // Some equal row: the first of its run is answered.
            while (mid > 0 && cmp(&table[mid - 1], key) == 0) mid--;
            return &table[mid];
        }
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

const NameRow *name_table_find_exact(const NameRow *table, size_t count, const NameRow *key, int mode) {
    if (mode != 2) return name_table_find(table, count, key, mode);
    const NameRow *r = name_table_find(table, count, key, 1);
    for (const NameRow *end = table + count; r && r < end && cmp_name_nocase(r, key) == 0; r++)
        if (str16_cmp(r->name, key->name) == 0) return r;
    return nullptr;
}

