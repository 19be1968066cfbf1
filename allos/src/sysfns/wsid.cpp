// ⎕WSID's stored and shown forms, and the extension lists of workspace and component files
// (settings WSEXT and CFEXT) with I-beams 3600, 3601 and 3602.
#include <cstring>

#include "char_macros.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "remote/identify.h"
#include "sysfns/sysvar.h"

static const char WSID_SOURCE[] = "quadvar";

uint8_t session_caption_flag;

void wsid_changed() {
    session_caption_flag = 1;
    remote_update_display_name();
}


// ---- ⎕WSID ----

// The slot of the stored vector: the cell, or the item of the enclosed form.
static Word *wsid_vector_slot() {
    Word *cell = sysvar_cell(SVN_WSID);
    if (ws_is_block(*cell) && ws_kind(ws_ptr(*cell)) == BK_NESTED) return ws_array_data(ws_ptr(*cell));
    return cell;
}

Word wsid_value() {
    Word *slot = wsid_vector_slot();
    Word v = *slot;
    if (!ws_is_block(v) || ws_elem_type(ws_ptr(v)) == ET_CHAR32) return ws_is_block(v) ? v : 0;
    // Converted in a root of its own, since the cell's block may move while it is.
    LocalRoot h;
    roots_link(&h, v);
    ws_add_ref(v);
    chars_convert_type(&h.value, ET_CHAR32, 1);
    slot = wsid_vector_slot();
    slot_release(slot);
    *slot = h.value;
    roots_unlink(&h);
    return *slot;
}

void wsid_ibeam() {
    Word v = wsid_value();
    ws_add_ref(v);
    slot_release(&Rslt());
    Rslt() = v;
}

// ---- Extension lists ----

// The index of the "." in the last component of the path, or n when it has none.
static size_t last_component_dot(const char32_t *path, size_t n) {
    for (size_t i = n; i > 0; i--) {
        if (path[i - 1] == U'/') return n;
        if (path[i - 1] == U'.') return i - 1;
    }
    return n;
}

const char16_t *ext_to_append(const char32_t *path, size_t n, const char16_t *ext) {
    // The last component follows the last '/', '\\' or ':'; a name that ends with one of them
    // names a folder or a drive and gets nothing.
    if (n == 0) return u"";
    char32_t last = path[n - 1];
    if (last == U'/' || last == U'\\' || last == U':') return u"";
    for (size_t i = n; i > 0; i--) {
        char32_t c = path[i - 1];
        if (c == U'.') return u"";
        if (c == U'/' || c == U'\\' || c == U':') break;
    }
    return ext;
}

Word wsid_display() {
    Word *cell = sysvar_cell(SVN_WSID);
    if (!ws_is_block(*cell)) return 0;
    bool enclosed = ws_kind(ws_ptr(*cell)) == BK_NESTED;
    Word v = wsid_value();
    ws_add_ref(v);
    if (enclosed) return v;
    Word *p = ws_ptr(v);
    size_t n = (size_t)ws_array_count(p);
    const char32_t *s = reinterpret_cast<const char32_t *>(ws_array_data(p));
    size_t dot = last_component_dot(s, n), cut = n;
    if (n >= 1 && n <= (size_t)WSID_MAX && !chars32_chr(s, U'⌷', n) && dot < n) {
        const char16_t *e = ws_ext_list(nullptr);
        while (*e) {
            size_t len = 0;
            while (e[len] && e[len] != u':') len++;
            if (len && len == n - dot && !chars32_16_casecmp(s + dot, e, len)) {
                cut = dot;
                break;
            }
            e += len + (e[len] == u':');
        }
    }
    if (cut == n) return v;
    LocalRoot h;
    roots_link(&h, v);
    Word *r = ws_alloc_array(ET_CHAR32, 1, (Word)cut);
    memcpy(ws_array_data(r), ws_array_data(ws_ptr(h.value)), cut * sizeof(char32_t));
    slot_release(&h.value);
    roots_unlink(&h);
    return ws_word(r);
}

void ext_list_ibeam(int which) {
    Word r = Rarg();
    if (ws_is_block(r) && (ws_kind(ws_ptr(r)) == BK_SIMPLE || ws_kind(ws_ptr(r)) == BK_NESTED) &&
        ws_rank(ws_ptr(r)) != 0)
        err_raise(EN_RANK, 42, 0, WSID_SOURCE, SVL_EXT_RANK);
    if (pk_scalar_to_int(ws_is_block(r) ? ws_ptr(r) : nullptr, 42) != 0)
        err_raise(EN_DOMAIN, 42, 0, WSID_SOURCE, SVL_EXT_DOMAIN);
    ExtList *list = which == EXT_WORKSPACE ? &WsExtList : &CfExtList;
    const char16_t *t = which == EXT_WORKSPACE ? ws_ext_list(nullptr) : cf_ext_list(nullptr);
    Word entries = 1;
    for (const char16_t *c = t; *c; c++) entries += *c == u':';
    LocalRoot res;
    roots_link(&res, ws_word(ws_alloc_array(ET_POINTER, 1, entries)));
    Word i = 0;
    for (const char16_t *e = t;; i++) {
        size_t len = 0;
        while (e[len] && e[len] != u':') len++;
        Word *v;
        if (len) {
            v = ws_alloc_array(ET_CHAR32, 1, (Word)len);
            char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(v));
            for (size_t j = 0; j < len; j++) d[j] = e[j];
        } else {
            v = ws_ptr(root_slot(INTERN_EMPTY_CHAR_SLOT));
            ws_add_ref(ws_word(v));
        }
        ws_array_data(ws_ptr(res.value))[i] = ws_word(v);
        if (!e[len]) break;
        e += len + 1;
    }
    slot_release(&Rslt());
    Rslt() = res.value;
    roots_unlink(&res);
    if (ws_is_block(Larg())) ext_list_set(list, ws_ptr(Larg()));
}
