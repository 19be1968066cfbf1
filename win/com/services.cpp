// The plug-in service objects of the program's window side: the core object (status line, the
// interpreter lock, the C heap's free), the reserved object, the metadata object over the loaded
// .NET metadata, and the interpreter's and memory's entries on the GUI object table, the
// workspace check, frames, callbacks and OLE objects (the rows they take in the tables of
// threads/service_entries.cpp); Quorva_GetSQuorva hands the whole block to a plug-in.
//
// Routines: service_core_object, service_reserved_object, service_metadata_object,
// service_com_entries (interpreter rows 6-8, 16, 17, 20, 21), service_memory_more (memory rows
// 2, 3, 6, 10, 12, 13, 16, 17), service_write_status, Quorva_GetSQuorva.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "com/comobject.h"
#include "com/vconv.h"
#include "dotnet/bridge.h"
#include "dotnet/netobjects.h"
#include "embed.h"
#include "err.h"
#include "gui/dialogs/metaview.h"
#include "gui/events/cbname.h"
#include "gui/events/deferred.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "status.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"

namespace {

template <class F> ServiceEntry svc_row(F fn) { return reinterpret_cast<ServiceEntry>(fn); }

// ---- The core object ----

uint64_t core_write_status(const ServiceObject *, int32_t indent, const char16_t *text, int32_t flags) {
    return service_write_status(indent, text, (uint32_t)flags);
}
InterpLock *core_interp_lock(const ServiceObject *) { return interp_lock(); }
int64_t core_reset_interp(const ServiceObject *) { return 0; }
void core_free_mem(void *block) { free(block); }

const ServiceEntry CoreEntries[SB_CORE_ENTRIES] = {svc_row(core_write_status), svc_row(core_interp_lock),
                                                   svc_row(core_reset_interp), svc_row(core_free_mem)};
const ServiceObject CoreServices{CoreEntries};

// ---- The reserved object ----

void reserved_nothing(const ServiceObject *) {}
const ServiceEntry ReservedEntries[SB_RESERVED_ENTRIES] = {svc_row(reserved_nothing), svc_row(reserved_nothing)};
const ServiceObject ReservedServices{ReservedEntries};

// ---- The metadata object ----

// 1 when a loaded file's name matches the text over the length of the file's name.
int64_t metadata_has(const ServiceObject *, const char16_t *name) {
    if (!name) return 0;
    for (Word f = root_slot(RT_META_FILES); ws_is_block(f); f = ws_ptr(f)[3]) {
        Word n = ws_ptr(f)[5 + META_S_NAME];
        if (!ws_is_block(n) || !ws_is_char_type(ws_elem_type(ws_ptr(n)))) continue;
        std::u32string text(ws_array_count(ws_ptr(n)), U'\0');
        pk_chars_to_str32(ws_ptr(n), text.data(), (int64_t)text.size());
        size_t i = 0;
        while (i < text.size() && name[i] && (char32_t)name[i] == text[i]) i++;
        if (i == text.size()) return 1;
    }
    return 0;
}

// The record in the slot pushed at the head of the list, counted once more.
int64_t metadata_add(const ServiceObject *, Word *slot) {
    Word *record = ws_ptr(*slot);
    ws_add_ref(*slot);
    record[3] = root_slot(RT_META_FILES);
    root_slot(RT_META_FILES) = *slot;
    return 1;
}

// The child of the record named by the name slot's text ("[Unnamed]" for none), made when
// missing; the name slot receives it, counted.
int64_t metadata_child(const ServiceObject *, Word *parent, Word *name) {
    Word child = meta_add_child(*parent, ws_is_block(*name) ? *name : 0);
    slot_release(name);
    *name = ws_counted(child);
    return 1;
}

const ServiceEntry MetadataEntries[SB_METADATA_ENTRIES] = {svc_row(metadata_has), svc_row(metadata_add),
                                                           svc_row(metadata_child)};
const ServiceObject MetadataServices{MetadataEntries};

// ---- Interpreter rows ----

int64_t svc_destroy_object(const ServiceObject *, int32_t index) {
    gui_destroy_object((Word)index);
    return 1;
}
int64_t svc_reserved0(const ServiceObject *) { return 0; }
int64_t svc_reserved1(const ServiceObject *) { return 1; }
int64_t svc_check_workspace(const ServiceObject *) { return ws_check_guarded(); }

// The bridge-side object of a namespace: the second reference of the .NET object it stands for,
// passed through the bridge-object slot of the current APL thread's table (else the table the
// reference belongs to); 0 when the space stands for none or no table serves it.
uint64_t svc_net_table_of(const ServiceObject *, Word value) {
    Word index = gui_index_of_value(value);
    uint64_t second = 0;
    if (index) gui_net_refs(index, &second);
    if (!second) return 0;
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 1, &second);
    if (!t || !t[BRIDGE_BRIDGE_OBJECT]) return 0;
    return bridge_slot<uint64_t>(t, BRIDGE_BRIDGE_OBJECT, second);
}

ServiceGuard dispatch_guard;
int64_t svc_dispatch_to_value(const ServiceObject *, ComObject *disp, Word *slot) {
    if (!service_guarded(&dispatch_guard, [&] { dispatch_to_apl(slot, disp, nullptr, 2048); })) slot_release(slot);
    return 0;
}

// ---- Memory rows ----

ServiceGuard frame_guard;
Word *svc_alloc_frame(const ServiceObject *, int32_t subtype, Word words, Word slots) {
    Word *p = nullptr;
    return service_guarded(&frame_guard, [&] {
        if (subtype < 0 || subtype > 0xFF || slots < 0 || words < slots) err_raise(EN_DOMAIN, 0, 0, "services", 2);
        p = frame_new(subtype, words, slots);
    }) ? p : nullptr;
}

int64_t svc_check_heap(const ServiceObject *, int32_t options) {
    ws_check(options);
    return 0;
}

int64_t svc_unlink_root(const ServiceObject *, LocalRoot *r) {
    roots_head = r->next;
    return 1;
}

Word svc_callback_name(const ServiceObject *, Word value, int32_t *index, int32_t *operand) {
    return gui_callback_name(value, index, operand);
}

// The slot's array as int16 of its shape: 1 for each item that reads as true.
int64_t svc_to_bool16(const ServiceObject *, Word *slot) {
    Word *a = ws_ptr(*slot);
    int rank = ws_rank(a);
    Word count = ws_array_count(a);
    Word *r = ws_alloc_array(ET_INT16, rank, count);
    a = ws_ptr(*slot);
    for (int k = 0; k < rank; k++) r[3 + k] = a[3 + k];
    int16_t *out = reinterpret_cast<int16_t *>(ws_array_data(r));
    for (Word i = 0; i < count; i++) out[i] = pk_item_as_double(a, i, 0) != 0;
    slot_release(slot);
    *slot = ws_word(r);
    return 1;
}

int64_t svc_item_as_int(const ServiceObject *, Word value, int32_t i) {
    return ws_is_block(value) && ws_kind(ws_ptr(value)) == BK_SIMPLE ? pk_item_as_int(ws_ptr(value), i, 0) : 0;
}

int64_t svc_run_deferred(const ServiceObject *) { return gui_run_deferred(); }

void svc_free_block(const ServiceObject *, Word *p) { ws_free_block(p); }

}  // namespace

uint64_t service_write_status(int32_t indent, const char16_t *text, uint32_t flags) {
    uint64_t self = xthread_self();
    if (self != (xthread_interp_tid ? xthread_interp_tid : (uint64_t)getpid())) return self;
    status_output_indented(indent, text ? text : u"", flags);
    return 0;
}

const ServiceObject *service_core_object() { return &CoreServices; }
const ServiceObject *service_reserved_object() { return &ReservedServices; }
const ServiceObject *service_metadata_object() { return &MetadataServices; }

void service_com_entries(ServiceEntry *rows) {
    rows[SB_DESTROY_OBJECT] = svc_row(svc_destroy_object);
    rows[SB_RESERVED7] = svc_row(svc_reserved0);
    rows[SB_CHECK_WORKSPACE] = svc_row(svc_check_workspace);
    rows[SB_RESERVED16] = svc_row(svc_reserved0);
    rows[SB_RESERVED17] = svc_row(svc_reserved1);
    rows[SB_NET_TABLE_OF] = svc_row(svc_net_table_of);
    rows[SB_DISPATCH_TO_VALUE] = svc_row(svc_dispatch_to_value);
}

void service_memory_more(ServiceEntry *rows) {
    rows[SB_ALLOC_FRAME] = svc_row(svc_alloc_frame);
    rows[SB_CHECK_HEAP] = svc_row(svc_check_heap);
    rows[SB_UNLINK_ROOT] = svc_row(svc_unlink_root);
    rows[SB_CALLBACK_NAME] = svc_row(svc_callback_name);
    rows[SB_TO_BOOL16] = svc_row(svc_to_bool16);
    rows[SB_ITEM_AS_INT] = svc_row(svc_item_as_int);
    rows[SB_RUN_DEFERRED] = svc_row(svc_run_deferred);
    rows[SB_FREE_BLOCK] = svc_row(svc_free_block);
}

extern "C" __attribute__((visibility("default"))) const ServiceObject *Quorva_GetSQuorva(ServiceBlock *block) {
    if (block) *block = *xthread_service_block();
    return &CoreServices;
}
