// The arguments of an OLE call (see olecall.h): DISPPARAMS built from Rarg with the member's
// parameters (positional, named and omitted arguments, by-reference cells) or, for a member
// met without type information, every argument by reference to a VARIANT of its own; and
// freeing them with all they own.
//
// Plan: the slots are filled from the last one backwards (slot 0 holds the last argument), as
// Invoke reads them. A by-reference argument points to a cell of its own on the C heap: the
// conversion's scratch VARIANT is reused by the next argument. A conversion that raises an APL
// error frees what was built before the error goes on.
#include "com/ole/olecall.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "com/vconv.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "names/ns.h"

Word *ole_left_name;

std::u16string ole_text_of(Word chars) {
    std::u16string s;
    if (!ws_is_block(chars)) return s;
    Word *p = ws_ptr(chars);
    Word n = ws_array_count(p);
    std::vector<char32_t> buf((size_t)n + 1);
    int64_t got = pk_chars_to_str32(p, buf.data(), (int64_t)n);
    for (int64_t k = 0; k < got && k < (int64_t)n; k++) s += (char16_t)buf[(size_t)k];
    return s;
}

namespace {

const ComGuid ARGS_NULL_IID{};

// The C heap refusing: LIMIT ERROR detail 3 with the error number.
void *args_alloc(size_t n) {
    void *p = calloc(n ? n : 1, 1);
    if (!p) err_raise(EN_LIMIT, 3, (uint64_t)errno, OLECALL_SOURCE, OCL_HEAP);
    return p;
}

DISPPARAMS *params_new(Word n) {
    if ((uint64_t)n > 0xFFFFFFFFull) err_raise(EN_LIMIT, 0, 0, OLECALL_SOURCE, OCL_LIMIT);
    auto *p = static_cast<DISPPARAMS *>(args_alloc(sizeof(DISPPARAMS)));
    if (n) {
        // The record is freed by the caller's guard when an array cannot be had.
        p->rgvarg = static_cast<VARIANT *>(calloc(n, sizeof(VARIANT)));
        p->rgdispidNamedArgs = static_cast<DISPID *>(calloc(n, sizeof(DISPID)));
        p->cArgs = (uint32_t)n;
        if (!p->rgvarg || !p->rgdispidNamedArgs) {
            int e = errno;
            ole_free_args(p);
            err_raise(EN_LIMIT, 3, (uint64_t)e, OLECALL_SOURCE, OCL_HEAP);
        }
    }
    return p;
}

// The arguments in Rarg: how many (less the skipped ones) and whether Rarg is one of them whole.
struct ArgList {
    Word count;
    bool whole;
};

bool simple_char_array(Word v) {
    return pi_kind(v) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v)));
}

ArgList arg_list(Word skip, bool whole_rule, bool char_whole) {
    Word r = Rarg();
    ArgList a{0, false};
    if (!r) return a;
    if (is_ns_ref(r) || !pi_is_array(r)) {
        a.whole = true;
    } else if (skip == 0 && whole_rule && (pi_rank_of(r) > 1 || (char_whole && simple_char_array(r)))) {
        a.whole = true;
    }
    Word n = a.whole ? 1 : pi_count_of(r);
    if (pi_is_array(r) && !a.whole && ws_rank(ws_ptr(r)) == 0) n = 1;
    a.count = n > skip ? n - skip : 0;
    return a;
}

// Argument i (after the skipped items) into *out, counted.
void arg_item(const ArgList &a, Word skip, Word i, Word *out) {
    Word r = Rarg();
    if (a.whole) {
        *out = ws_counted(r);
        return;
    }
    pk_item_scalar(out, ws_ptr(r), (int64_t)(i + skip));
}

// A two-item vector whose first item is a simple character vector: the name, else 0.
Word named_pair_name(Word item) {
    if (pi_kind(item) != BK_NESTED || ws_rank(ws_ptr(item)) != 1 || ws_array_count(ws_ptr(item)) != 2) return 0;
    Word first = ws_array_data(ws_ptr(item))[0];
    if (!simple_char_array(first) || ws_rank(ws_ptr(first)) != 1) return 0;
    return first;
}

// The n-th name (0 the member's) of a call's names buffer, which holds one name (perhaps empty)
// for the member and each parameter; null past them.
const char16_t *names_at(const MemberCall *call, int n) {
    if (!call->names || n > call->param_count) return nullptr;
    const char16_t *p = call->names;
    for (int k = 0; k < n; k++) {
        while (*p) p++;
        p++;
    }
    return p;
}

// A by-reference slot gets a cell of its own: a VT_BYREF|VT_VARIANT one the converted VARIANT,
// another the value its pointer reaches in the scratch VARIANT.
void own_cell(VARIANT *slot, bool variant_param) {
    auto *cell = static_cast<VARIANT *>(calloc(1, sizeof(VARIANT)));
    if (!cell) {
        int e = errno;
        variant_clear_arg(slot, 1);
        memset(slot, 0, sizeof *slot);
        err_raise(EN_LIMIT, 3, (uint64_t)e, OLECALL_SOURCE, OCL_HEAP);
    }
    if (variant_param) {
        *cell = ConvScratchVariant;
        cell->vt = (VARTYPE)(cell->vt & ~VT_BYREF);
        slot->vt = VT_BYREF | VT_VARIANT;
    } else {
        const char *from = static_cast<const char *>(slot->byref);
        const char *end = reinterpret_cast<const char *>(&ConvScratchVariant + 1);
        size_t n = from >= reinterpret_cast<const char *>(&ConvScratchVariant) && from < end ? (size_t)(end - from)
                                                                                               : sizeof(VARIANT);
        memcpy(cell, from, n);
    }
    slot->byref = cell;
    memset(&ConvScratchVariant, 0, sizeof ConvScratchVariant);  // its contents are the cell's now
}

// Converts the value into the slot whose vt is the requested type (a by-reference one gets its
// cell).
void convert_into(Word *value, VARIANT *slot, const ParamNode *node, int mode) {
    VARTYPE requested = slot->vt;
    apl_to_variant(value, slot, node, mode);
    if (requested & VT_BYREF) own_cell(slot, (requested & ~VT_BYREF) == VT_VARIANT);
}

// Runs the body; an APL error frees the DISPPARAMS being built and goes on.
template <class Body> void building(DISPPARAMS *&params, Body body) {
    uint32_t en = err_guarded(body);
    if (en) {
        ole_free_args(params);
        params = nullptr;
        vconv_raise_again(en);
    }
}

}  // namespace

int ole_named_arg_index(const MemberCall *call, Word name) {
    std::u16string want = ole_text_of(name);
    for (int k = 1;; k++) {
        const char16_t *p = names_at(call, k);
        if (!p) return -1;
        size_t i = 0;
        while (p[i] && i < want.size() && towlower((wint_t)p[i]) == towlower((wint_t)want[i])) i++;
        if (!p[i] && i == want.size()) return k - 1;
    }
}

int ole_named_arg_dispid(ComObject *dispatch, const char16_t *member, Word name, DISPID *out) {
    std::u16string m(member ? member : u""), a = ole_text_of(name);
    if (m.size() > 255) m.resize(255);
    char16_t *names[2] = {m.data(), a.data()};
    DISPID ids[2] = {-1, -1};
    if (com_call<HResult>(dispatch, 5, &ARGS_NULL_IID, names, 2u, (uint32_t)LOCALE_SYSTEM_DEFAULT, ids) != COM_S_OK)
        return 0;
    *out = ids[1];
    return 1;
}

DISPPARAMS *ole_build_args(MemberCall *call, Word index, Word skip) {
    ParamNode *params = call->params;
    bool put = call->invoke_kind == OLE_PUT || call->invoke_kind == OLE_PUTREF;
    if (!params && put) params = call->result;  // the property's value type
    Word np = 0;
    for (ParamNode *p = params; p; p = p->next) np++;
    Word required = np > (Word)call->optional_count ? np - (Word)call->optional_count : 0;
    bool rule = !(object_class_flags(index) & OCF_NO_WHOLE_ARGUMENT);
    ArgList a = arg_list(skip, rule, required < 2);
    Word d = a.count;
    if (d && !np) return params_new(0);
    if (d < required) err_raise(EN_LENGTH, 0, 0, OLECALL_SOURCE, OCL_TOO_FEW);
    if (d > np) err_raise(EN_LENGTH, 0, 0, OLECALL_SOURCE, OCL_TOO_MANY);
    if (!d) return params_new(0);
    // Omitted parameters get no slot where the parameter names counted off against them are
    // given; the extra slots of a variable list (no names) keep theirs.
    Word n = np;
    for (Word k = 0; k < np - d; k++) {
        const char16_t *name = names_at(call, (int)k + 1);
        if (name && *name) n--;
    }
    DISPPARAMS *dp = params_new(n);
    int mode = gui_inherited_mode(index);
    building(dp, [&] {
        ParamNode *p = params;
        bool named = false;
        DISPID last_named = -1;
        Word at = n;
        LocalRoot item;
        roots_link(&item, 0);
        for (Word i = 0; i < d && at > 0; i++) {
            VARIANT *slot = &dp->rgvarg[--at];
            slot_release(&item.value);
            arg_item(a, skip, i, &item.value);
            if (!item.value) {
                slot->vt = VT_ERROR;
                slot->scode = DISP_E_PARAMNOTFOUND;
                if (p) p = p->next;
                continue;
            }
            DISPID id = -1;
            if (Word name = named_pair_name(item.value)) {
                int k = ole_named_arg_index(call, name);
                if (k >= 0) {
                    Word value = ws_counted(ws_array_data(ws_ptr(item.value))[1]);
                    slot_release(&item.value);
                    item.value = value;
                    p = params;
                    for (int j = 0; j < k && p; j++) p = p->next;
                    id = k;
                    named = true;
                }
            }
            if (id < 0 && named) {
                id = last_named + 1;
            }
            if (named) {
                last_named = id;
                dp->rgdispidNamedArgs[at] = id;
                dp->cNamedArgs++;
            }
            if (!p) continue;  // a named argument bound the last parameter: the rest stay empty
            slot->vt = p->vartype;
            convert_into(&item.value, slot, p, mode);
            p = p->next;
        }
        roots_unlink(&item);
        slot_release(&item.value);
        // The slots left over: the extra vararg ones go, the others are omitted arguments.
        Word removed = 0;
        for (; at > 0; p = p ? p->next : nullptr) {
            VARIANT *slot = &dp->rgvarg[--at];
            if (p && (p->paramflags & 0x8000)) {
                removed++;
                continue;
            }
            slot->vt = VT_ERROR;
            slot->scode = DISP_E_PARAMNOTFOUND;
        }
        if (removed) {
            memmove(dp->rgvarg, dp->rgvarg + removed, (dp->cArgs - removed) * sizeof(VARIANT));
            memmove(dp->rgdispidNamedArgs, dp->rgdispidNamedArgs + removed, (dp->cArgs - removed) * sizeof(DISPID));
            dp->cArgs -= (uint32_t)removed;
        }
    });
    return dp;
}

DISPPARAMS *ole_build_late_args(ComObject *dispatch, const char16_t *names, Word skip) {
    ArgList a = arg_list(skip, true, true);
    Word d = a.count;
    DISPPARAMS *dp = params_new(d);
    if (!d) return dp;
    building(dp, [&] {
        LocalRoot item;
        roots_link(&item, 0);
        for (Word i = 0; i < d; i++) {
            VARIANT *slot = &dp->rgvarg[d - 1 - i];
            slot_release(&item.value);
            arg_item(a, skip, i, &item.value);
            if (Word name = item.value ? named_pair_name(item.value) : 0) {
                DISPID id = -1;
                if (ole_named_arg_dispid(dispatch, names, name, &id)) {
                    Word value = ws_counted(ws_array_data(ws_ptr(item.value))[1]);
                    slot_release(&item.value);
                    item.value = value;
                    dp->rgdispidNamedArgs[d - 1 - i] = id;
                    dp->cNamedArgs++;
                }
            }
            slot->vt = VT_BYREF | VT_VARIANT;
            if (!item.value) {
                auto *cell = static_cast<VARIANT *>(args_alloc(sizeof(VARIANT)));
                cell->vt = VT_ERROR;
                cell->scode = DISP_E_PARAMNOTFOUND;
                slot->byref = cell;
                continue;
            }
            convert_into(&item.value, slot, nullptr, 0);
        }
        roots_unlink(&item);
        slot_release(&item.value);
    });
    return dp;
}

void ole_free_args(DISPPARAMS *params) {
    if (!params) return;
    for (uint32_t k = 0; params->rgvarg && k < params->cArgs; k++) {
        VARIANT *v = &params->rgvarg[k];
        variant_clear_arg(v, 1);
        if (v->vt & VT_BYREF) free(v->byref);
    }
    free(params->rgvarg);
    free(params->rgdispidNamedArgs);
    free(params);
}

void ole_append_left_arg() {
    Word r = Rarg();
    if (!r || (pi_is_array(r) && ws_array_count(ws_ptr(r)) == 0)) {
        slot_release(&Rarg());
        Rarg() = Larg();
        Larg() = 0;
        return;
    }
    LocalRoot right;
    roots_link(&right, Rarg());
    Rarg() = 0;
    Word n = 1;
    bool items = pi_is_array(right.value) && !is_ns_ref(right.value) && pi_rank_of(right.value) <= 1 &&
                 !simple_char_array(right.value);
    if (items) n = ws_array_count(ws_ptr(right.value));
    Word *v = ws_alloc_array(ET_POINTER, 1, n + 1);
    Word *data = ws_array_data(v);
    for (Word k = 0; k <= n; k++) data[k] = 0;
    LocalRoot made;
    roots_link(&made, ws_word(v));
    for (Word k = 0; k < n; k++) {
        Word item = 0;
        if (items) pk_item_scalar(&item, ws_ptr(right.value), (int64_t)k);
        else item = ws_counted(right.value);
        ws_array_data(ws_ptr(made.value))[k] = item;
    }
    ws_array_data(ws_ptr(made.value))[n] = Larg();
    Larg() = 0;
    roots_unlink(&made);
    roots_unlink(&right);
    slot_release(&right.value);
    Rarg() = made.value;
}

VARIANT *ole_variants_from_array(Word *slot, uint32_t *count) {
    *count = 0;
    Word v = *slot;
    bool nested = pi_kind(v) == BK_NESTED;
    Word n = !pi_is_array(v) ? 1 : nested ? ws_array_count(ws_ptr(v)) : (ws_array_count(ws_ptr(v)) ? 1 : 0);
    if (!n) return nullptr;
    if ((uint64_t)n > 0xFFFFFFFFull) err_raise(EN_LIMIT, 0, 0, OLECALL_SOURCE, OCL_LIMIT);
    auto *slots = static_cast<VARIANT *>(args_alloc(n * sizeof(VARIANT)));
    LocalRoot item;
    roots_link(&item, 0);
    uint32_t en = err_guarded([&] {
        for (Word k = 0; k < n; k++) {
            slot_release(&item.value);
            if (nested) pk_item_scalar(&item.value, ws_ptr(*slot), (int64_t)k);
            else item.value = ws_counted(*slot);
            VARIANT *s = &slots[n - 1 - k];
            s->vt = VT_VARIANT;
            apl_to_variant(&item.value, s, nullptr, 0);
            (*count)++;
        }
    });
    roots_unlink(&item);
    slot_release(&item.value);
    if (en) {
        for (Word k = 0; k < n; k++) variant_clear_arg(&slots[k], 1);
        free(slots);
        *count = 0;
        vconv_raise_again(en);
    }
    return slots;
}
