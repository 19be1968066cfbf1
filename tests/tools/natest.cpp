// The test library of the ⎕NA transcripts: functions that echo each type, copy buffers and
// structures, take many integer and floating-point arguments, return narrow results, set and
// read errno, and write through a null pointer.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <utility>

#define NATEST_EXPORT extern "C" __attribute__((visibility("default")))

NATEST_EXPORT int8_t echo_i1(int8_t x) { return x; }
NATEST_EXPORT uint8_t echo_u1(uint8_t x) { return x; }
NATEST_EXPORT int16_t echo_i2(int16_t x) { return x; }
NATEST_EXPORT uint16_t echo_u2(uint16_t x) { return x; }
NATEST_EXPORT int32_t echo_i4(int32_t x) { return x; }
NATEST_EXPORT uint32_t echo_u4(uint32_t x) { return x; }
NATEST_EXPORT int64_t echo_i8(int64_t x) { return x; }
NATEST_EXPORT uint64_t echo_u8(uint64_t x) { return x; }
NATEST_EXPORT float echo_f4(float x) { return x; }
NATEST_EXPORT double echo_f8(double x) { return x; }
NATEST_EXPORT uintptr_t echo_p(uintptr_t x) { return x; }

NATEST_EXPORT int8_t minus_one_i1(void) { return -1; }
NATEST_EXPORT uint64_t max_u8(void) { return UINT64_MAX; }
NATEST_EXPORT float tenth_f4(void) { return 0.1f; }
NATEST_EXPORT int32_t forty_two(void) { return 42; }

// No argument and no result: each call counts, and the count is read back.
static int32_t natest_bumps;
NATEST_EXPORT void bump(void) { natest_bumps++; }
NATEST_EXPORT int32_t bumps(void) { return natest_bumps; }

// The first byte of a buffer, and a buffer copied.
NATEST_EXPORT int32_t first_byte(const uint8_t *p) { return p[0]; }
NATEST_EXPORT void copy_bytes(void *to, const void *from, int32_t n) { memcpy(to, from, (size_t)n); }

// n 16-bit characters 'A', 'B'… with a zero at position zero_at (none when outside).
NATEST_EXPORT void fill_u16(uint16_t *out, int32_t n, int32_t zero_at) {
    for (int32_t i = 0; i < n; i++) out[i] = i == zero_at ? 0 : (uint16_t)('A' + i);
}
// "a", U+1F600 as a surrogate pair, "b", then a zero.
NATEST_EXPORT void put_utf16(uint16_t *out) {
    const uint16_t text[] = {'a', 0xD83D, 0xDE00, 'b', 0};
    memcpy(out, text, sizeof text);
}
// Leaves its buffer as it is (for round trips through =).
NATEST_EXPORT void touch(void *) {}

// Eight integers, six in registers and two on the stack, written out in order.
NATEST_EXPORT void eight(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                         int32_t g, int32_t h, int32_t *out) {
    const int32_t v[] = {a, b, c, d, e, f, g, h};
    memcpy(out, v, sizeof v);
}
// Nine integers and nine doubles alternating, written out in order as doubles.
NATEST_EXPORT void mixed(int32_t a, double b, int32_t c, double d, int32_t e, double f, int32_t g,
                         double h, int32_t i, double j, int32_t k, double l, int32_t m, double n,
                         int32_t o, double p, int32_t q, double r, double *out) {
    const double v[] = {(double)a, b, (double)c, d, (double)e, f, (double)g, h, (double)i,
                        j, (double)k, l, (double)m, n, (double)o, p, (double)q, r};
    memcpy(out, v, sizeof v);
}

// Six integers of mixed widths, each weighed by its place: a wrong order or a lost sign shows.
NATEST_EXPORT int64_t weigh6(int8_t a, int16_t b, int32_t c, int64_t d, uint8_t e, uint32_t f) {
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * (int64_t)f;
}
// Integers and doubles alternating: a*b + c*d.
NATEST_EXPORT double mix4(int32_t a, double b, int32_t c, double d) { return a * b + c * d; }

NATEST_EXPORT void set_errno(int32_t e) { errno = e; }
NATEST_EXPORT int32_t get_errno(void) { return errno; }

// The fault is the point: the undefined-behaviour checks of a sanitizer build stay out of it.
NATEST_EXPORT __attribute__((no_sanitize("undefined", "address"))) void write_null(void) {
    volatile int32_t *p = nullptr;
    *p = 1;
}

// An entry whose name ends in W, bound as wide_name* under the name wide_name.
NATEST_EXPORT int32_t wide_nameW(int32_t x) { return x + 1; }

// ---- Callbacks ----

typedef intptr_t (*NatestCb2)(intptr_t, intptr_t);
// Calls the callback with x and x + 1; answers what it answered.
NATEST_EXPORT intptr_t call_pair(NatestCb2 cb, intptr_t x) { return cb(x, x + 1); }

// Calls a callback of n pointer-sized parameters with base + 1 … base + n.
template <size_t... I> static void natest_call_n(void *f, intptr_t base, std::index_sequence<I...>) {
    reinterpret_cast<void (*)(decltype((void)I, intptr_t(0))...)>(f)((base + (intptr_t)I + 1)...);
}
template <size_t... N> static void natest_call_any(void *f, int n, intptr_t base, std::index_sequence<N...>) {
    ((n == (int)N + 1 ? natest_call_n(f, base, std::make_index_sequence<N + 1>()) : void()), ...);
}
// Calls each of five callbacks of n parameters, the k-th with 100 × k + 1 … 100 × k + n.
NATEST_EXPORT void call_five(void *f1, void *f2, void *f3, void *f4, void *f5, int32_t n) {
    void *f[] = {f1, f2, f3, f4, f5};
    for (int k = 0; k < 5; k++) natest_call_any(f[k], n, 100 * (k + 1), std::make_index_sequence<16>());
}
// Calls a callback of one parameter with x; answers x (the callback's value is not passed on).
NATEST_EXPORT intptr_t call_one(intptr_t (*cb)(intptr_t), intptr_t x) {
    cb(x);
    return x;
}
// Answers the function pointer it was given.
NATEST_EXPORT uintptr_t pointer_of(void *f) { return reinterpret_cast<uintptr_t>(f); }
// The sum of two pointer-sized integers (a native function handed over as a callback).
NATEST_EXPORT intptr_t add_pair(intptr_t a, intptr_t b) { return a + b; }

// ---- Asynchronous calls ----

// A meeting of n callers: each arrives and waits (at most 5 s) for the others; answers 1 when
// all n came, 0 when the time ran out. meet_reset starts a new meeting.
static std::atomic<int> natest_arrived;
NATEST_EXPORT void meet_reset(int32_t) { natest_arrived = 0; }
NATEST_EXPORT int32_t meet(int32_t n) {
    natest_arrived++;
    const timespec step{0, 1000000};
    for (int k = 0; k < 5000; k++) {
        if (natest_arrived.load() >= n) return 1;
        nanosleep(&step, nullptr);
    }
    return 0;
}
// The calling thread's id, and the process's number of threads.
NATEST_EXPORT int64_t thread_id(void) { return (int64_t)gettid(); }
NATEST_EXPORT int32_t thread_total(void) {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int32_t n = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "Threads:", 8) == 0) n = atoi(line + 8);
    fclose(f);
    return n;
}
// Sleeps ms milliseconds; answers ms.
NATEST_EXPORT int32_t sleep_ms(int32_t ms) {
    timespec t{ms / 1000, (long)(ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
    return ms;
}
// Makes the calling thread's end take ms milliseconds more: a thread-specific value's destructor
// sleeps then. Answers ms.
static pthread_key_t natest_end_key;
static void natest_end_sleep(void *ms) { sleep_ms((int32_t)(intptr_t)ms); }
static void natest_end_key_make() { pthread_key_create(&natest_end_key, natest_end_sleep); }
NATEST_EXPORT int32_t slow_end(int32_t ms) {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, natest_end_key_make);
    pthread_setspecific(natest_end_key, (void *)(intptr_t)ms);
    return ms;
}

// ---- The interpreter's services: this library is interpreter-aware ----

// The services table as a library sees it: the root's words are the five sub-tables, a
// sub-table's word 0 its size and word 1 + k its entry k.
static const uint64_t *const *natest_services;
NATEST_EXPORT int32_t QuorvaGetInterpreterFunctions(const uint64_t *const *root) {
    natest_services = root + 1;
    return 0;
}
template <class F> static F natest_entry(int table, int k) {
    return reinterpret_cast<F>(natest_services[table][1 + k]);
}
typedef uint64_t NatestCell[3];
// The ravel of the array in `in` into `out` (primitive 33 through the services).
NATEST_EXPORT void pp_ravel(NatestCell *in, NatestCell *out) {
    natest_entry<uint32_t (*)(int32_t, int32_t, void *, void *, void *, void *, int32_t)>(2, 0)(
        33, -1, nullptr, in, nullptr, out, 0);
}
// The answer of primitive `code` on `in` with the guard flag set.
NATEST_EXPORT uint32_t pp_guarded(int32_t code, NatestCell *in) {
    NatestCell out = {0, 0, 0};
    return natest_entry<uint32_t (*)(int32_t, int32_t, void *, void *, void *, void *, int32_t)>(2, 0)(
        code, -1, nullptr, in, nullptr, &out, 1);
}
// Signals APL error en through the services, after writing to its buffer (never returns).
NATEST_EXPORT void signal_error(int32_t en, uint8_t *buffer) {
    buffer[0] = 1;
    natest_entry<void (*)(int32_t)>(0, 6)(en);
}
// Signals en with a message through the error record.
NATEST_EXPORT void signal_message(int32_t en, const uint16_t *message) {
    struct { uint32_t flags; int32_t en, enx; uint32_t reserved; const void *vendor, *message, *category; } r{};
    r.flags = 2;
    r.en = en;
    r.message = message;
    natest_entry<void (*)(const void *)>(0, 17)(&r);
}
typedef void (*NatestArrayCb)(NatestCell *, NatestCell *);
// Calls an array-form callback with the array in `in`; its result goes into `out`.
NATEST_EXPORT void call_array(NatestArrayCb cb, NatestCell *in, NatestCell *out) { cb(in, out); }
// Calls a callback of one parameter n times (with 0 … n − 1); answers n.
NATEST_EXPORT intptr_t call_many(intptr_t (*cb)(intptr_t), intptr_t n) {
    for (intptr_t i = 0; i < n; i++) cb(i);
    return n;
}
