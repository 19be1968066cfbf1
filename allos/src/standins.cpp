#include "standins.h"

#include "char_macros.h"
#include "err.h"
#include "regs.h"
#include "symtab.h"
#include "unicode.h"

int mapped_unmap(Word *) { return 0; }
int memarea_free(Word *) { return 0; }
ReleaseAnswer ext_array_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer ext_object_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer sv_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer socket_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer binding_release(Word *) { return RELEASE_FREE; }
void file_record_close(Word *) {}
int gui_run_deferred() { return 0; }
int bufio_discard() { return 0; }
void rtl_timer_stop() {}
const BridgeFn *bridge_select(int, int, void *) { return nullptr; }

// ---- Services that namespaces use ----

int ref_arith_dyadic(int) { return 0; }
int ref_arith_monadic(int) { return 0; }

void oo_select_this_level() {}
void oo_set_this(Word) { err_raise(EN_NONCE, 0, 0, "oo_core", 1); }
void ns_enter_value(Word value) { ns_set_current(value); }

void sysvars_store_block(Word block) {
    Word *ns = ns_current();
    if (!ns) return;
    ws_add_ref(block);
    Word old = ns[NS_SYSVARS];
    ns[NS_SYSVARS] = block;
    slot_release(&old);
}

void gui_detach_space(Word *) {}

size_t gui_class_name_of(Word *, char16_t *buffer, size_t capacity) {
    if (capacity) buffer[0] = 0;
    return 0;
}

int is_typelib_object(Word *) { return 0; }
void name_expunge(Word *) {}

int split_dotted_name() {
    Word v = Rarg();
    Word *a = ws_ptr(v);
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(a) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
        err_raise(EN_DOMAIN, 0, 0, "space", 201);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, "space", 202);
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

Word ns_resolve_component(int i) {
    Word item = ws_array_data(ws_ptr(Rarg()))[i - 1];
    Word *c = ws_ptr(item);
    const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(c));
    size_t n = (size_t)ws_array_count(c);
    str16_trim_blanks(&s, &n);
    if (n == 0) err_raise(EN_DOMAIN, 0, 0, "space", 203);
    if (s[0] == u'#') {
        if (n == 1) return NS_MARK_ROOT;
        if (n == 2 && s[1] == u'#') return NS_MARK_PARENT;
        if (n == 2) err_raise(EN_DOMAIN, 0, 0, "space", 204);
    }
    if (n == 3 && s[0] == 0x2395 && (s[1] | 0x20) == u's' && (s[2] | 0x20) == u'e')
        return NS_MARK_SESSION;
    Word *e = sym_lookup(s, n, ET_CHAR16, sym_insert, item);
    if (!e) err_raise(EN_DOMAIN, 0, 0, "space", 205);
    return ws_word(e);
}
