// The .NET bridge's stand-in: no bridge library exists on this platform.
#include "host/bridge.h"

#include <pthread.h>

#include "core/parseint.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "threads/xthread.h"

const BridgeFn *bridge_loaded_table;
uint64_t bridge_current_exception;
uint32_t bridge_flags;

int64_t net_new_instance(int64_t, uint64_t, uint64_t) { return -2; }
void net_new_type(void *) {}
int32_t net_data_binding(int32_t, uint8_t *) { return 0; }
void bridge_unload_domain(const char16_t *) {}
void bridge_detach_notify(uint64_t, XThreadReq *, int) {}
void bridge_main_attached_notify(int) {}
void net_new_client(uint64_t exception) { bridge_current_exception = exception; }
Word net_rebuild_result(const uint8_t *) { return 0; }

// The key whose destructor runs at the exit of every thread that posted: its value is the
// thread's id.
static pthread_key_t exit_key;
static pthread_once_t exit_key_once = PTHREAD_ONCE_INIT;
static void thread_gone(void *id) { xthread_thread_exited((uint64_t)(uintptr_t)id); }
static void make_exit_key() { pthread_key_create(&exit_key, thread_gone); }

void bridge_thread_attached(uint64_t os_thread) {
    pthread_once(&exit_key_once, make_exit_key);
    if (!pthread_getspecific(exit_key)) pthread_setspecific(exit_key, (void *)(uintptr_t)os_thread);
}

const BridgeFn *bridge_select(int, int, void *) { return bridge_loaded_table; }

int bridge_load_library() { return bridge_loaded_table != nullptr; }

void *bridge_services() { return nullptr; }

// The stand-in bridge object a test binds to a space: a raw block of five words, word 3 the
// tag below, word 4 the handle.
static const Word BRIDGE_OBJECT_TAG = 0x4E4554;  // "NET"
static const Word BRIDGE_OBJECT_WORDS = 5;

static uint64_t bound_ref(Word value) {
    Word *ns = ns_space_of(value);
    if (!ns) return 0;
    Word g = ns[NS_GUI];
    if (pi_kind(g) != BK_RAW) return 0;
    Word *o = ws_ptr(g);
    if (ws_block_words(o) < BRIDGE_OBJECT_WORDS || o[3] != BRIDGE_OBJECT_TAG) return 0;
    return (uint64_t)o[4];
}

uint64_t ns_net_object_ref(Word value) { return bound_ref(value); }

uint64_t ns_net_ref(Word value) { return bound_ref(value); }

void bridge_test_bind(Word space, uint64_t ref) {
    Word o = 0;
    if (ref) {
        LocalRoot held;
        ws_add_ref(space);
        roots_link(&held, space);
        Word *p = ws_alloc_words(BRIDGE_OBJECT_WORDS);
        p[1] = 1;
        p[2] = BK_RAW;
        p[3] = BRIDGE_OBJECT_TAG;
        p[4] = (Word)ref;
        o = ws_word(p);
        space = held.value;
        roots_unlink(&held);
        ws_release(&held.value);
    }
    Word *ns = ns_space_of(space);
    if (!ns) {
        slot_release(&o);
        return;
    }
    Word old = ns[NS_GUI];
    ns[NS_GUI] = o;
    slot_release(&old);
}
