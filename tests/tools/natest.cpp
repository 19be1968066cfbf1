// The test library of the ⎕NA transcripts: functions that echo each type, copy buffers and
// structures, take many integer and floating-point arguments, return narrow results, set and
// read errno, and write through a null pointer.
#include <cerrno>
#include <cstdint>
#include <cstring>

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

NATEST_EXPORT void set_errno(int32_t e) { errno = e; }
NATEST_EXPORT int32_t get_errno(void) { return errno; }

// The fault is the point: the undefined-behaviour checks of a sanitizer build stay out of it.
NATEST_EXPORT __attribute__((no_sanitize("undefined", "address"))) void write_null(void) {
    volatile int32_t *p = nullptr;
    *p = 1;
}

// An entry whose name ends in W, bound as wide_name* under the name wide_name.
NATEST_EXPORT int32_t wide_nameW(int32_t x) { return x + 1; }
