// The entries of the interpreter's service block that the .NET bridge library calls: the memory
// object (word 2) and the interpreter object's .NET entries 0 to 2. The entries that may make
// arrays run under a recovery point of their own, so an APL error inside them (WS FULL) answers
// null or its error number to the library instead of unwinding through the library's frames.
//
// The ServiceBlock's memory object (word 2): push_root, pop_roots, release, item_count, squeeze,
// well_known; alloc_words, alloc_array, pick_item, make_nested, chars32_from_utf16 and simplify
// under a recovery point of their own, an APL error answered as null or its number. The interpreter
// object: net_ref_of, create_net_object (a NetClient object, dotnet/netobjects), create_net_client,
// call_named_in, start_host_thread, create_net_instance, call_named, start_interpreter,
// using_count, set_net_data, net_ref_at, find_net_object, using_table.
#include <array>
#include <cstring>

#include "err.h"
#include "dotnet/bridge.h"
#include "dotnet/databind.h"
#include "dotnet/nethost.h"
#include "dotnet/netobjects.h"
#include "dotnet/using.h"
#include "gui/guiobj.h"
#include "names/external/using.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

bool service_guarded_call(ServiceGuard *guard, void (*fn)(void *), void *arg) {
    int heap = ws_current_heap();
    LocalRoot *head = roots_head;
    uint32_t en = err_guarded([&] { fn(arg); });
    if (!en) return true;
    if (ws_current_heap() != heap) ws_select_heap(heap);
    roots_pop_until(head);
    guard->last_error = en;
    return false;
}

// Each guarded entry's own guard.
static ServiceGuard alloc_words_guard, alloc_array_guard;

static Word *svc_alloc_words(const ServiceObject *, int32_t n) {
    Word *p = nullptr;
    return service_guarded(&alloc_words_guard, [&] { p = ws_alloc_words(n); }) ? p : nullptr;
}

static Word *svc_alloc_array(const ServiceObject *, int32_t type, int32_t rank, int64_t count) {
    Word *p = nullptr;
    return service_guarded(&alloc_array_guard, [&] {
        if (type < 0 || type >= ET_COUNT || rank < 0 || rank > 15 || count < 0)
            err_raise(EN_DOMAIN, 0, 0, "services", 1);
        p = ws_alloc_array(type, rank, count);
    }) ? p : nullptr;
}

static int64_t svc_push_root(const ServiceObject *, LocalRoot *r) {
    roots_link(r, 0);
    return 0;
}

static void svc_pop_roots(const ServiceObject *, LocalRoot *r) { roots_pop_to(r); }

static void svc_release(const ServiceObject *, Word *slot) {
    if (ws_is_block(*slot)) slot_release(slot);
    else *slot = 0;
}

static int64_t svc_item_count(const ServiceObject *, Word v) {
    if (!ws_is_block(v)) return 0;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_RECORD || ws_kind(p) == BK_INDIRECT) return 1;
    return ws_array_count(p);
}

// Item i of the source as an APL value: a simple item as a new scalar of its type, an item of a
// nested array counted once more. 0, or the error number with the out slot emptied.
static int64_t svc_pick_item(const ServiceObject *, Word *source, int32_t i, Word *out) {
    Word item = 0;
    uint32_t en = err_guarded([&] {
        Word *a = ws_ptr(*source);
        int type = ws_elem_type(a);
        if (ws_kind(a) == BK_NESTED || type == ET_POINTER) {
            item = ws_array_data(a)[i];
            ws_add_ref(item);
            return;
        }
        Word *s = ws_alloc_array(type, 0, 1);
        a = ws_ptr(*source);
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
        uint8_t *t = reinterpret_cast<uint8_t *>(ws_array_data(s));
        memset(t, 0, 8);
        if (type == ET_BOOL) t[0] = (d[i / 8] & (0x80 >> (i % 8))) ? 0x80 : 0;
        else {
            int size = ElementTypeInfoTable[type].size;
            memcpy(t, d + (size_t)i * size, size);
        }
        item = ws_word(s);
    });
    Word old = *out;
    *out = en ? 0 : item;
    slot_release(&old);
    return en;
}

// The slot's simple array as a nested one: 0, or the error number with the slot unchanged.
static int64_t svc_make_nested(const ServiceObject *, Word *slot) {
    return err_guarded([&] { pk_make_nested(slot); });
}

// A new character vector of the text; null when it cannot be made.
static Word svc_chars32(const ServiceObject *, const char16_t *text, int32_t length) {
    Word v = 0, made = 0;
    uint32_t en = err_guarded([&] { made = ws_word(utf16_to_chars32(&v, text, 0, length, 0)); });
    return en ? 0 : made;
}

static int64_t svc_squeeze(const ServiceObject *, Word v) {
    return ws_is_block(v) ? pk_squeeze(ws_ptr(v)) : 0;
}

// The slot's nested array simplified where it can be; an error leaves it as it was.
static int64_t svc_simplify(const ServiceObject *, Word *slot) {
    int64_t r = 0;
    err_guarded([&] { r = pk_simplify(slot); });
    return r;
}

// Entry i of the interned constants (0 and 1, the empty vectors, ⎕NULL at 8 …), uncounted.
static Word svc_well_known(const ServiceObject *, uint32_t i) {
    Word list = root_slot(INTERN_CONST_SLOT);
    if (i > 14 || !ws_is_block(list) || ((ws_ptr(list)[2] >> 4) & 0xFFF) <= (Word)i) return 0;
    Word node = ws_ptr(list)[3 + i];
    return ws_is_block(node) ? ws_ptr(node)[INTERN_ARRAY] : 0;
}

template <class F> static ServiceEntry svc_entry(F fn) { return reinterpret_cast<ServiceEntry>(fn); }

static std::array<ServiceEntry, SB_MEMORY_ENTRIES> memory_entries() {
    std::array<ServiceEntry, SB_MEMORY_ENTRIES> rows{};
    rows[SB_ALLOC_WORDS] = svc_entry(svc_alloc_words);
    rows[SB_ALLOC_ARRAY] = svc_entry(svc_alloc_array);
    rows[SB_PUSH_ROOT] = svc_entry(svc_push_root);
    rows[SB_POP_ROOTS] = svc_entry(svc_pop_roots);
    rows[SB_RELEASE] = svc_entry(svc_release);
    rows[SB_ITEM_COUNT] = svc_entry(svc_item_count);
    rows[SB_PICK_ITEM] = svc_entry(svc_pick_item);
    rows[SB_MAKE_NESTED] = svc_entry(svc_make_nested);
    rows[SB_CHARS32] = svc_entry(svc_chars32);
    rows[SB_SQUEEZE] = svc_entry(svc_squeeze);
    rows[SB_SIMPLIFY] = svc_entry(svc_simplify);
    rows[SB_WELL_KNOWN] = svc_entry(svc_well_known);
    service_memory_more(rows.data());
    return rows;
}
static const std::array<ServiceEntry, SB_MEMORY_ENTRIES> MemoryEntries = memory_entries();
static const ServiceObject MemoryServices{MemoryEntries.data()};

const ServiceObject *service_memory_object() { return &MemoryServices; }

// The interpreter object's .NET entries: the reference behind a space, a NetClient object for a
// reference, and the record of an exception object; then the calls into APL by name.
static uint64_t svc_net_ref_of(const ServiceObject *, Word value) { return ns_net_ref(value); }

static int64_t svc_create_net_object(const ServiceObject *, uint64_t ref, uint64_t data, Word *out) {
    return (int64_t)net_create_object(ref, data, out);
}

static int64_t svc_create_net_client(const ServiceObject *, uint64_t ref) {
    net_new_client(ref);
    return 1;
}

// The entries on the GUI object table's .NET records: the number of ⎕USING entries (the name
// looked up through them, its outcome not answered), the third slot set, the first slot read,
// the object of a reference, the assembly list of an object's space, and the exported type a
// name denotes from an object's space.
static int64_t svc_using_count(const ServiceObject *, Word value) {
    LocalRoot name;
    roots_link(&name, ws_counted(value));
    uint64_t type = 0;
    int count = 0;
    using_resolve_name(&name.value, 1, &type, &count);
    net_release(type);
    roots_unlink(&name);
    slot_release(&name.value);
    return count;
}

static int64_t svc_set_net_data(const ServiceObject *, int32_t index, uint64_t data) {
    return gui_set_net_data((Word)index, data);
}

static uint64_t svc_net_ref_at(const ServiceObject *, int32_t index) { return gui_net_ref((Word)index); }

static int64_t svc_find_net_object(const ServiceObject *, uint64_t ref, Word *out) {
    return (int64_t)net_find_object(ref, out);
}

static uint64_t svc_using_table(const ServiceObject *, int32_t index) { return net_using_table((Word)index); }

static uint64_t svc_find_net_member(const ServiceObject *, int32_t index, const char16_t *name) {
    return net_find_type_member((Word)index, name);
}

// The bridge's calls into APL: a function by name, for a GUI object's space or (call_named)
// resolved from the current space.
static int64_t svc_call_named_in(const ServiceObject *, const BridgeFn *t, int32_t index, const char16_t *name,
                                 Word *slot) {
    return net_call_named_in(t, index, name, slot);
}

static int64_t svc_call_named(const ServiceObject *, const BridgeFn *t, const char16_t *name, Word *slot) {
    return net_call_named_in(t, 0, name, slot);
}

// The APL object of a new .NET instance of a NetType object's class, made for the table's
// thread (the reference the object's once it is made). The word, when not 0, is the address of
// a value slot holding the class constructor's argument (the Mono bridge's use of it).
static int64_t svc_create_net_instance(const ServiceObject *, const BridgeFn *t, int32_t index, uint64_t ref,
                                       uint64_t word) {
    if (t) thread_swap_ext(thread_current_tid(), (Word)(uintptr_t)t);
    return net_make_instance(index, ref, reinterpret_cast<Word *>(word));
}

// The library starting the interpreter, and a class for a host.
static int64_t svc_start_host_thread(const ServiceObject *, uint64_t type, uint64_t data, const BridgeFn *t,
                                     const void *image, uint32_t size, const char16_t *assembly,
                                     const char16_t *cls, const char16_t *domain, int32_t *result) {
    return net_start_host_thread(type, data, t, image, size, assembly, cls, domain, result);
}

static int64_t svc_start_interpreter(const ServiceObject *, const uint64_t *record) {
    return net_start_interpreter(record);
}

// The space a data source stands for (binding_of): its namespace, or a bound matrix's space.
static Word svc_binding_of(const ServiceObject *, int32_t number, int32_t id) {
    return databind_source_space(number, id);
}

void service_net_entries(ServiceEntry *rows) {
    rows[SB_BINDING_OF] = svc_entry(svc_binding_of);
    rows[SB_CALL_NAMED_IN] = svc_entry(svc_call_named_in);
    rows[SB_CALL_NAMED] = svc_entry(svc_call_named);
    rows[SB_CREATE_NET_INSTANCE] = svc_entry(svc_create_net_instance);
    rows[SB_START_HOST_THREAD] = svc_entry(svc_start_host_thread);
    rows[SB_START_INTERPRETER] = svc_entry(svc_start_interpreter);
    rows[SB_NET_REF_OF] = svc_entry(svc_net_ref_of);
    rows[SB_CREATE_NET_OBJECT] = svc_entry(svc_create_net_object);
    rows[SB_CREATE_NET_CLIENT] = svc_entry(svc_create_net_client);
    rows[SB_USING_COUNT] = svc_entry(svc_using_count);
    rows[SB_SET_NET_DATA] = svc_entry(svc_set_net_data);
    rows[SB_NET_REF_AT] = svc_entry(svc_net_ref_at);
    rows[SB_FIND_NET_OBJECT] = svc_entry(svc_find_net_object);
    rows[SB_USING_TABLE] = svc_entry(svc_using_table);
    rows[SB_FIND_NET_MEMBER] = svc_entry(svc_find_net_member);
}
