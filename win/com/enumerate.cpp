// Enumerating collections (see enumerate.h).
#include "com/enumerate.h"

#include "err.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "threads/thread_table.h"

static const char ENUM_SOURCE[] = "enumerate";

// The .NET enumerator a value holds, 0 for any other value (or one forgotten by a load).
static uint64_t net_enumerator(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *h = handle_scalar_word(ws_ptr(value));
    return h ? (uint64_t)*h : 0;
}

int ole_enum_open(Word *slot) {
    if (!is_ns_ref(*slot)) return 0;
    uint64_t object = ns_net_ref(*slot);
    if (!object) return 0;  // an OLE object: no IDispatch to ask for an enumerator yet
    uint64_t e = bridge_enumerator(gui_bridge_thread(gui_space_object(ns_space_of(*slot))), object);
    net_clear_flags();
    if (!e) return 0;
    Word h = ws_word(handle_scalar_new(e));
    slot_release(slot);
    *slot = h;
    return 1;
}

int ole_enum_next(Word *slot, Word enumerator, Word, Word) {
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
