// ⎕REFS (the names a function refers to, as a sorted character matrix) and ⎕XT (external
// variables: the file a variable is bound to; binding waits for the component files).
//
// Routines: quad_refs, quad_xt (checks, the empty file name).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "sysfns/nameclass.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "core/aplmain.h"
#include "files/component/cfxvtree.h"
#include "names/dot.h"
#include "names/extvalue.h"
#include "names/symtab.h"
#include "search/grade.h"
#include "sysfns/lineflags.h"

static const char SOURCE_REFS[] = "quadsym", SOURCE_XT[] = "quadxt";

enum RefsLine { REFS_LINE_KIND = 401, XT_LINE_NAME = 1, XT_LINE_RANK = 2, XT_LINE_CLASS = 3, XT_LINE_NONCE = 4 };

// ---- ⎕REFS ----


// The names of a pointer list of symbols (a symbol without a name skipped; an alias shows the
// name it stands for).
static void quadrefs_list_names(Word list, std::vector<std::u16string> &out) {
    if (pi_kind(list) != BK_PTRLIST) return;
    Word *l = ws_ptr(list);
    Word n = (l[2] >> 4) & 0xFFF;
    for (Word i = 0; i < n; i++) {
        Word v = l[3 + i];
        if (pi_kind(v) != BK_SYMBOL || ws_block_words(ws_ptr(v)) == 6) continue;
        Word *e = ws_ptr(v);
        if (sym_class(e) == NC_ALIAS) {
            if (Word *t = sym_follow_alias(e)) e = t;
        }
        out.push_back(sym_name_u16(e));
    }
}

void quad_refs() {
    Word v = Rarg();
    Word *own = nullptr;
    if (pi_kind(v) == BK_SIMPLE) {
        own = line_flags_symbol(v);
        v = own[SYM_VALUE];
    }
    std::vector<std::u16string> names;
    // A function bound to another space and an operator named by assignment are held by
    // nodes of their own: the function or operator they hold.
    v = fn_value_described(v);
    if (pi_kind(v) == BK_FNNODE && pi_is_block(fn_node_bare_operator(ws_ptr(v))))
        v = fn_node_bare_operator(ws_ptr(v));
    int k = pi_kind(v);
    if (k == BK_FNBODY) {
        Word t = ws_ptr(v)[2];
        if ((t & FNT_LOCKED) && !(t & FNT_LOCK_SHOWS)) {
            if (Word *e = fn_name_entry(v)) names.push_back(sym_name_u16(e));
        } else {
            quadrefs_list_names(ws_ptr(v)[FNH_NAMES], names);
        }
    } else if (k == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE) {
        Word *d = ws_ptr(v);
        if ((d[DFN_FLAGS] & DFNF_REFS_OWN) && own) names.push_back(sym_name_u16(own));
        else quadrefs_list_names(d[DFN_NAMES], names);
    } else if (k == BK_CODE) {
        if (own) names.push_back(sym_name_u16(own));
    } else if (k == BK_FNNODE) {
        Word *r = ws_alloc_array(ET_CHAR16, 2, 0);
        r[3] = r[4] = 0;
        slot_release(&Rslt());
        Rslt() = ws_word(r);
        return;
    } else {
        err_raise(EN_DOMAIN, 0, 0, SOURCE_REFS, REFS_LINE_KIND);
    }
    size_t width = 0;
    for (const auto &s : names) width = std::max(width, s.size());
    Word *r = ws_alloc_array(ET_CHAR16, 2, (Word)(names.size() * width));
    r[3] = (Word)names.size();
    r[4] = (Word)width;
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(r));
    for (const auto &s : names) {
        memcpy(d, s.data(), s.size() * sizeof(char16_t));
        for (size_t i = s.size(); i < width; i++) d[i] = u' ';
        d += width;
    }
    slot_release(&Rslt());
    Rslt() = ws_word(r);
    if (names.size() > 1) grade_sort_cells();
}

// ---- ⎕XT ----

void quad_xt() {
    Word *a = pi_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE ||
        (ws_array_count(a) && !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR)))
        err_raise(EN_DOMAIN, 0, 0, SOURCE_XT, XT_LINE_NAME);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, SOURCE_XT, XT_LINE_RANK);
    Word *e = sym_resolve_path(ws_array_data(a), ws_array_count(a), ws_elem_type(a), nullptr);
    if (Word l = Larg()) {
        Word *f = pi_is_block(l) ? ws_ptr(l) : nullptr;
        if (!f || ws_kind(f) != BK_SIMPLE ||
            (ws_array_count(f) && !(ElementTypeInfoTable[ws_elem_type(f)].flags & ETF_CHAR)))
            err_raise(EN_DOMAIN, 41, 0, SOURCE_XT, XT_LINE_NAME);
        if (ws_rank(f) > 1) err_raise(EN_RANK, 41, 0, SOURCE_XT, XT_LINE_RANK);
        int cls = e ? sym_class(e) : NC_UNDEFINED;
        if (cls != NC_UNDEFINED && cls != NC_VARIABLE) err_raise(EN_DOMAIN, 0, 0, SOURCE_XT, XT_LINE_CLASS);
        // A property, a shared variable and the like cannot also live in a file.
        Word old = e ? e[SYM_VALUE] : 0;
        if (pi_is_block(old) && ws_kind(ws_ptr(old)) == BK_INDIRECT && ((ws_ptr(old)[2] >> 4) & 0xFFF) != EXT_SUBTYPE)
            err_raise(EN_NONCE, 0, 0, SOURCE_XT, XT_LINE_NONCE);
        if (!e) e = sym_resolve_array(&Rarg(), nullptr, nullptr, SRA_CREATE);
        if (!e) err_raise(EN_DOMAIN, 0, 0, SOURCE_XT, XT_LINE_NAME);
        LocalRoot entry;
        roots_link(&entry, ws_word(e));
        ws_add_ref(entry.value);
        // The file first: its errors leave the variable as it was.
        Word source = xv_source_open(Larg());
        Word *v = indirect_alloc(EXT_PATH, EXT_SUBTYPE);
        v[EXT_SOURCE] = source;
        e = ws_ptr(entry.value);
        Word previous = e[SYM_VALUE];
        e[SYM_VALUE] = ws_word(v);
        sym_set_class(e, NC_VARIABLE);
        slot_release(&previous);
        slot_release(&entry.value);
        roots_unlink(&entry);
        if (!interp_flags[IFB_RESULT_WANTED]) return;
    }
    // The file of an external variable; an empty vector for any other name.
    Word name = 0;
    if (e && pi_is_block(e[SYM_VALUE])) {
        Word *v = ws_ptr(e[SYM_VALUE]);
        if (ws_kind(v) == BK_INDIRECT && ((v[2] >> 4) & 0xFFF) == EXT_SUBTYPE && v[EXT_PATH_LENGTH] == 0)
            name = xv_source_name(v[EXT_SOURCE]);
    }
    if (!name) {
        name = root_slot(INTERN_EMPTY_CHAR_SLOT);
        ws_add_ref(name);
    }
    slot_release(&Rslt());
    Rslt() = name;
}
