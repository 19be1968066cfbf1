// Enumerating collections (see enumerate.h).
#include "com/enumerate.h"

#include <cstring>

#include "com/comobject.h"
#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/olecall.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "dotnet/members.h"
#include "err.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"
#include "gui/events/dq.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "core/parseint.h"
#include "structural/struct.h"
#include "threads/thread_table.h"

static const char ENUM_SOURCE[] = "enumerate";
enum { ENL_ITEM_TYPE = 1 };

// ---- COM enumerators ----

const int ENUM_COM_HANDLE = 2;  // the handle kind of an IEnumVARIANT
static const ComGuid IID_IEnumVARIANT = {0x00020404, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const ComGuid NULL_IID{};
static const int32_t DISPID_NEWENUM = -4;
static const uint32_t ENUM_LOCALE = 2048;

// The IEnumVARIANT word of a COM enumerator's HandleScalar, or null.
static Word *com_enumerator_word(Word value) {
    if (!ws_is_block(value)) return nullptr;
    Word *b = ws_ptr(value);
    if (ws_kind(b) != 5 || frame_subtype(b) != FRAME_GUARD || b[4] != 1 || b[6] != ENUM_COM_HANDLE) return nullptr;
    return &b[7];
}

void ole_enum_release(Word, Word, Word *, Word *handle) {
    auto *e = reinterpret_cast<ComObject *>(*handle);
    *handle = 0;
    if (e) com_release(e);
}
static const bool com_enum_installed = (ResGuardCloseTable[ENUM_COM_HANDLE] = ole_enum_release, true);

Word *ole_enum_handle_new(ComObject *enumerator) {
    (void)com_enum_installed;
    Word *g = res_guard_new(ENUM_COM_HANDLE);
    g[7] = reinterpret_cast<Word>(enumerator);
    return g;
}

// The GUI object a namespace value stands for, 0 for none.
static Word object_of_value(Word value) {
    Word *space = is_ns_ref(value) ? ns_space_of(value) : nullptr;
    return space ? gui_space_object(space) : 0;
}

ComObject *ole_get_enumerator(Word value) {
    Word index = object_of_value(value);
    ComObject *disp = index ? gui_object_dispatch(index) : nullptr;
    if (!disp) return nullptr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HResult hr = -1;
    int32_t state = qdq_set_error_mode(1);  // waiting for the object: its events may run at once
    for (uint16_t kind : {(uint16_t)OLE_GET, (uint16_t)OLE_METHOD}) {
        hr = com_call<HResult>(disp, 6, DISPID_NEWENUM, &NULL_IID, ENUM_LOCALE, kind, &none, &result,
                               (EXCEPINFO *)nullptr, (uint32_t *)nullptr);
        if (hr >= 0) break;
        VariantClear(&result);
    }
    qdq_set_error_mode(state);
    ComObject *e = nullptr;
    if (hr >= 0 && (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) && result.punkVal &&
        com_query(result.punkVal, &IID_IEnumVARIANT, &e) != COM_S_OK)
        e = nullptr;
    VariantClear(&result);
    return e;
}

// One VARIANT as an APL value into *slot (a root): arrays through the SAFEARRAY conversion, the
// rest as results are converted. An unconvertible type is DOMAIN ERROR (the conversion writes
// the Status line).
static void enum_item_value(Word *slot, VARIANT *v) {
    reg_save(REG_LARG, 3);
    uint32_t en = err_guarded([&] {
        if (v->vt & VT_ARRAY) sa_to_apl(slot, v->parray, (VARTYPE)(v->vt & VT_TYPEMASK), 0);
        else variant_to_apl(slot, v, nullptr, ENUM_LOCALE, 0, 0);
    });
    reg_restore(REG_LARG, 3);
    VariantClear(v);
    if (en) {
        slot_release(slot);
        // (the conversion has written the Status line)
        err_raise(EN_DOMAIN, 0, 0, ENUM_SOURCE, ENL_ITEM_TYPE);
    }
    if (ws_is_block(*slot)) pk_squeeze(ws_ptr(*slot));
}

uint32_t ole_enum_next_com(ComObject *enumerator, Word *slot) {
    VARIANT v;
    VariantInit(&v);
    uint32_t fetched = 0;
    HResult hr = com_call<HResult>(enumerator, 3, 1u, &v, &fetched);
    if (hr < 0 || !fetched) {
        VariantClear(&v);
        return 0;
    }
    LocalRoot item;
    roots_link(&item, 0);
    enum_item_value(&item.value, &v);
    roots_unlink(&item);
    slot_release(slot);
    *slot = item.value;
    return 1;
}

// Every item the enumerator has left, in order, as one vector (simplified); the empty numeric
// vector for none. The vector grows by doubling.
static void com_enum_expand(ComObject *enumerator, Word *slot) {
    LocalRoot items, item;
    roots_link(&items, 0);
    roots_link(&item, 0);
    Word count = 0, capacity = 0;
    while (ole_enum_next_com(enumerator, &item.value)) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            Word *grown = ws_alloc_array(ET_POINTER, 1, capacity);
            Word *old = items.value ? ws_ptr(items.value) : nullptr;
            for (Word k = 0; k < count; k++) {
                ws_array_data(grown)[k] = ws_array_data(old)[k];
                ws_array_data(old)[k] = 0;
            }
            for (Word k = count; k < capacity; k++) ws_array_data(grown)[k] = 0;
            slot_release(&items.value);
            items.value = ws_word(grown);
        }
        ws_array_data(ws_ptr(items.value))[count++] = item.value;
        item.value = 0;
    }
    Word result;
    if (!count) {
        result = ws_counted(reg_ctx.shared_scalars[2]);
        slot_release(&items.value);
    } else {
        Word *exact = ws_alloc_array(ET_POINTER, 1, count);
        Word *from = ws_ptr(items.value);
        for (Word k = 0; k < count; k++) {
            ws_array_data(exact)[k] = ws_array_data(from)[k];
            ws_array_data(from)[k] = 0;
        }
        slot_release(&items.value);
        items.value = ws_word(exact);
        pk_simplify(&items.value);
        result = items.value;
        items.value = 0;
    }
    roots_unlink(&item);
    roots_unlink(&items);
    slot_release(slot);
    *slot = result;
}

// The .NET enumerator a value holds, 0 for any other value (or one forgotten by a load).
static uint64_t net_enumerator(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *h = handle_scalar_word(ws_ptr(value));
    return h ? (uint64_t)*h : 0;
}

int ole_enum_open(Word *slot) {
    if (!is_ns_ref(*slot)) return 0;
    uint64_t object = ns_net_ref(*slot);
    if (!object) {
        ComObject *e = ole_get_enumerator(*slot);
        if (!e) return 0;
        Word h = ws_word(ole_enum_handle_new(e));
        slot_release(slot);
        *slot = h;
        return 1;
    }
    uint64_t e = bridge_enumerator(gui_bridge_thread(gui_space_object(ns_space_of(*slot))), object);
    net_clear_flags();
    if (!e) return 0;
    Word h = ws_word(handle_scalar_new(e));
    slot_release(slot);
    *slot = h;
    return 1;
}

int ole_enum_next(Word *slot, Word enumerator, Word, Word) {
    if (Word *com = com_enumerator_word(enumerator))
        return *com ? (int)ole_enum_next_com(reinterpret_cast<ComObject *>(*com), slot) : 0;
    uint64_t e = net_enumerator(enumerator);
    if (!e) return 0;
    LocalRoot item;
    roots_link(&item, 0);
    int status = bridge_next_item((int)thread_current_tid(), e, &item.value);
    net_clear_flags();
    roots_unlink(&item);
    if (status) {
        slot_release(&item.value);
        net_raise_status(status, ENUM_SOURCE, 0);
    }
    if (!item.value) return 0;
    if (ws_is_block(item.value)) pk_squeeze(ws_ptr(item.value));
    slot_release(slot);
    *slot = item.value;
    return 1;
}

void ole_enum_expand(Word *slot) {
    if (Larg()) err_raise(EN_NONCE, 0, 0, ENUM_SOURCE, 0);
    if (Word *com = com_enumerator_word(*slot)) {
        if (!*com) err_raise(EN_DOMAIN, 0, 0, ENUM_SOURCE, 0);
        com_enum_expand(reinterpret_cast<ComObject *>(*com), slot);
        return;
    }
    uint64_t e = net_enumerator(*slot);
    if (!e) err_raise(EN_DOMAIN, 0, 0, ENUM_SOURCE, 0);
    LocalRoot items;
    roots_link(&items, 0);
    int status = bridge_enumerate((int)thread_current_tid(), e, &items.value);
    net_clear_flags();
    if (status || !items.value) {
        roots_unlink(&items);
        slot_release(&items.value);
        net_raise_status(status ? status : (int)EN_DOMAIN, ENUM_SOURCE, 0);
    }
    pk_simplify(&items.value);
    roots_unlink(&items);
    slot_release(slot);
    *slot = items.value;
}

// ---- Default members ----

Word ole_default_member(Word *slot, int expand) {
    Word index = *slot ? object_of_value(*slot) : GUI_ROOT;
    int cls = index && gui_object_find(index) ? gui_object_class(index) : 0;
    if (cls != GC_OLECLIENT && cls != GC_OCXCONTROL) return 0;
    if (expand) {
        if (ole_enum_open(slot)) ole_enum_expand(slot);
        return 0;
    }
    MemberLookup lk;
    tlib_lookup_init(&lk);
    Word iface = tlib_object_names_interface(index);
    int forms = iface ? tlib_lookup_default(iface, &lk) : 0;
    if (!forms) {
        // The object's own type information may know the member of DISPID 0.
        ComObject *disp = gui_object_dispatch(index);
        ComObject *ti = nullptr;
        if (disp && com_call<HResult>(disp, 4, 0u, (uint32_t)gui_object_locale(index), &ti) == COM_S_OK && ti) {
            HResult learnt = ocx_learn_member_by_memid(index, ti, 0);
            com_release(ti);
            iface = learnt == COM_S_OK ? tlib_object_names_interface(index) : 0;
            forms = iface ? tlib_lookup_default(iface, &lk) : 0;
        }
    }
    if (!forms || tlib_lookup_arg_count(&lk) == 0) {
        tlib_lookup_release(&lk);
        return 0;  // not indexable through its default member
    }
    Word handle = tlib_handle_pack(&lk);
    tlib_lookup_release(&lk);
    Word value = make_com_property(ns_deref(*slot), handle, true);
    slot_release(slot);
    *slot = value;
    return value;
}

bool ole_default_bracket(Word value, bool set) {
    LocalRoot v;
    roots_link(&v, ws_counted(value));
    if (!set && bracket_index_count() == 1 && !bracket_index_value(0)) {
        // obj[]: the items, the left argument out of the way of the expansion.
        LocalRoot left;
        roots_link(&left, reg_take(REG_LARG));
        ole_default_member(&v.value, 1);
        roots_unlink(&left);
        pi_reg_set(REG_LARG, left.value);
        roots_unlink(&v);
        if (is_ns_ref(v.value)) {
            slot_release(&v.value);
            return false;
        }
        pi_reg_set(REG_RSLT, v.value);
        return true;
    }
    Word member = ole_default_member(&v.value, 0);
    roots_unlink(&v);
    if (!member) {
        slot_release(&v.value);
        return false;
    }
    // The member stands in the left argument while it is indexed.
    LocalRoot left;
    roots_link(&left, reg_take(REG_LARG));
    pi_reg_set(REG_LARG, v.value);
    ole_index_property(set ? 1 : 0);
    roots_unlink(&left);
    pi_reg_set(REG_LARG, left.value);
    return true;
}
