// Processor feature words.
//
// Plan: one read of CPUID leaves 1 and 7 per process, on first use, so that unit tests (which
// run no start-up) and the program choose kernels alike. QUORVA_PORTABLE_KERNELS=1 keeps only
// leaf 1 EDX, whose bits every x86-64 processor sets; everything a kernel may test for beyond
// that (SSE3 on, BMI1/2, AVX and later) reads as absent and the portable kernels run.
#include "kernels/cpuid.h"

#include <cpuid.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

static CpuFeatureWords cpu_words;
static bool cpu_portable_on;
static std::once_flag cpu_words_once;
static std::atomic<bool> cpu_words_read;  // set once the first read is done: later calls skip the once

// Whether QUORVA_PORTABLE_KERNELS asks for the portable kernels.
static bool portable_from_env() {
    const char *v = getenv("QUORVA_PORTABLE_KERNELS");
    return v && strcmp(v, "1") == 0;
}

// Reads the two leaves; a processor without leaf 7 reports nothing there.
static void cpu_read(bool portable) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    CpuFeatureWords w{};
    if (__get_cpuid_count(1, 0, &a, &b, &c, &d)) {
        w.leaf1_ecx = c;
        w.leaf1_edx = d;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        w.leaf7_ebx = b;
        w.leaf7_ecx = c;
        w.leaf7_edx = d;
    }
    if (portable) w.leaf1_ecx = w.leaf7_ebx = w.leaf7_ecx = w.leaf7_edx = 0;
    cpu_words = w;
    cpu_portable_on = portable;
}

// The feature words, read on the first call.
// Kernels ask per word in places, so the common case is one load and no call.
const CpuFeatureWords &cpu_features() {
    if (cpu_words_read.load(std::memory_order_acquire)) return cpu_words;
    std::call_once(cpu_words_once, [] { cpu_read(portable_from_env()); });
    cpu_words_read.store(true, std::memory_order_release);
    return cpu_words;
}

// Reads the words again, portable or not (tests and benchmarks).
void cpu_features_reload(int portable) {
    cpu_features();  // the first read must not come later and undo this one
    cpu_read(portable < 0 ? portable_from_env() : portable != 0);
}

bool cpu_portable() {
    cpu_features();
    return cpu_portable_on;
}

bool cpu_avx2() {
    return (cpu_features().leaf7_ebx & CPU7B_AVX2) && __builtin_cpu_supports("avx2");
}

bool cpu_avx512_popcount() {
    const CpuFeatureWords &w = cpu_features();
    return (w.leaf7_ebx & CPU7B_AVX512F) && (w.leaf7_ecx & CPU7C_VPOPCNTDQ) &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
}
