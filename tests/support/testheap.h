// A small heap for tests and benchmarks: one aligned block laid out as the current heap
// (one free block, then the end marker), whose heap-full hook raises WS FULL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "err.h"
#include "memory/regs.h"
#include "memory/ws.h"

// testheap_init first gives back a heap an earlier init left behind unfreed, so the tests of one
// process do not lose a heap each.
void testheap_init(size_t bytes = 1 << 20);
void testheap_free();

// A real workspace heap instead: heap 4 with a reservation of maxws bytes (MAXWS), made as
// start-up makes it (ws_reset_heap), compaction its heap-full hook and the register context
// cleared. testheap_real_free gives the reservation back.
void testheap_real_init(uint64_t maxws = 64 << 20);
void testheap_real_free();
bool testheap_walk_ok();         // blocks tile the heap exactly up to the end marker
Word testheap_free_words();      // words in free blocks
Word testheap_used_blocks();     // blocks in use
inline bool testheap_is_free(const Word *block) { return block[0] > 0; }  // a positive size word

// The unit the tests' heap sizes and reservations are written in.
inline constexpr uint64_t MiB = 1 << 20;

// The shared constants of a clear workspace, built in the test heap until the clear workspace
// itself arrives: RootTable slot 7 the holder of an empty interned-array tree; slot 8 the list
// of interned constants up to entry 7 (Boolean 0 and 1, the empty numeric and character
// vectors, the one-item ET_INT8 vectors 0, 1 and 2, the blank character scalar), each entry
// the node array_tree_lookup made, with one reference for the list; reg_ctx.shared_scalars[0..2]
// and slot 9 the arrays of entries 0 to 3; with cache, the small-integer cache -128..127 (its
// items interned too). testheap_free drops them with the heap.
void testheap_make_constants(bool cache = true);

// Those constants (or a clear workspace's) as they stand, uncounted: shared scalar i and the
// small-integer cache's array for v. testheap_take_shared counts the scalar once more for the
// caller.
inline Word testheap_shared(int i) { return reg_ctx.shared_scalars[i]; }
inline Word *testheap_take_shared(int i) {
    ws_add_ref(reg_ctx.shared_scalars[i]);
    return ws_ptr(reg_ctx.shared_scalars[i]);
}
inline Word testheap_cached(int v) {
    return ws_array_data(ws_ptr(reg_ctx.smallint_cache))[v - reg_ctx.cache_lo];
}

// The registers the context holds beside Larg, Rarg and Rslt: the work register and the list
// of local names.
inline Word &testheap_work() { return reg_ctx.regs[REG_WORK].value; }
inline Word *testheap_local_names() { return ws_ptr(reg_ctx.local_names); }

// The frame below f on the state indicator.
inline Word *testheap_frame_below(Word *f) { return ws_ptr(f[3]); }

// One item in an accessor's representation (a Boolean as the byte 0 or 1; the 64-bit target
// codes as 8-byte integers), for building arrays and checking what accessors deliver.
struct TestItem {
    alignas(16) uint8_t b[16] = {};
};
TestItem ti_int(int type, int64_t v);  // v in any type or target code but ET_POINTER
TestItem ti_double(double x);
TestItem ti_complex(double re, double im);
TestItem ti_dec(const char *text);
TestItem ti_ptr(Word v);
int ti_size(int type);                 // bytes of an item of type or target code
bool ti_equal(int type, const TestItem &a, const TestItem &b);  // decimals by value
std::string ti_text(int type, const TestItem &x);
std::vector<TestItem> ti_ints(int type, std::initializer_list<int64_t> v);  // items of type
std::vector<TestItem> ti_doubles(std::initializer_list<double> v);

// A new array (count 1) of the shape with its data cleared, then items stored from the first;
// pointer items are stored as they are (their counts are the caller's business).
Word *testheap_array(int type, std::initializer_list<Word> shape,
                     std::initializer_list<TestItem> items = {});
TestItem testheap_item(Word *array, Word i);  // item i as stored
// A new array of numbers or code points: shape empty for a vector of the items' count, {-1}
// for a scalar; Booleans packed from the first bit, doubles converted from the integers.
Word *testheap_int_array(int type, const std::vector<int64_t> &items, std::vector<Word> shape = {});
inline const std::vector<Word> TESTHEAP_SCALAR = {-1};  // testheap_int_array's shape of a scalar
Word *testheap_int_scalar(int32_t v);                   // an int32 scalar
// The shape of an array, and the code points of a simple character array.
std::vector<Word> testheap_shape(const Word *array);
std::u32string testheap_text(const Word *array);
// Item i of packed Booleans, the first item the high bit of the first byte.
inline bool testheap_bit(const uint8_t *bits, uint64_t i) { return bits[i >> 3] >> (7 - (i & 7)) & 1; }

// What an APL error left behind, captured under a start-up recovery point.
struct AplErr {
    bool raised = false;
    uint32_t number = 0;
    int32_t detail = 0;
    uint64_t os = 0;
    std::string source;
    int line = 0;
};

template <class Body> AplErr apl_catch(Body body) {
    RecoveryPoint point;
    RecoveryPoint *saved = err_startup_point;
    err_startup_point = &point;
    int v = err_try(&point, body);
    err_startup_point = saved;
    AplErr e;
    if (v) {
        e.raised = true;
        const ErrRecord &last = err_last_record();
        e.number = last.number;
        e.detail = last.detail;
        e.os = last.os;
        e.source = last.source;
        e.line = last.line;
    }
    return e;
}

// A local root holding an array for the length of a test's scope. Tests only: a C++ object
// on the stack is safe there because nothing jumps over its destructor but a caught error.
struct Held {
    LocalRoot root;
    explicit Held(Word *p = nullptr) { roots_link(&root, p ? ws_word(p) : 0); }
    ~Held() {
        slot_release(&root.value);
        roots_unlink(&root);
    }
    Word *slot() { return &root.value; }
    Word *array() { return ws_ptr(root.value); }
};

// Bytes of address space the process holds now, and a limit on it (RLIMIT_AS) for tests that
// run in a forked child.
uint64_t address_space_in_use();
void limit_address_space(uint64_t bytes);

// Under the address sanitizer, which slows the long scans down and keeps much of the address
// space for itself, SANITIZED is true and SKIP_UNDER_ASAN() skips the test it starts. The test
// sources are not instrumented themselves (the sanitizer tree links the objects the release tree
// compiled), so the question is asked of the program at run time: its run time is linked in.
extern "C" void __asan_init() __attribute__((weak));
inline const bool SANITIZED = &__asan_init != nullptr;
#define SKIP_UNDER_ASAN() \
    do { \
        if (SANITIZED) GTEST_SKIP() << "the address sanitizer needs the address space"; \
    } while (0)
