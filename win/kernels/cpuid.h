// The processor feature words that every machine kernel tests before it takes a special path.
//
// Routines: cpu_features (read once; QUORVA_PORTABLE_KERNELS=1 clears the optional bits),
// cpu_features_reload for tests, the tests of the vector forms with the system's saved state
// (cpu_avx2, cpu_avx512_popcount).
#pragma once

#include <cstdint>

// CPUID leaf 1 (ECX, EDX) and leaf 7 subleaf 0 (EBX, ECX, EDX), as read on first use.
struct CpuFeatureWords {
    uint32_t leaf1_ecx;
    uint32_t leaf1_edx;
    uint32_t leaf7_ebx;
    uint32_t leaf7_ecx;
    uint32_t leaf7_edx;
};

const uint32_t CPU1C_SSE41 = 1u << 19;      // leaf 1 ECX: SSE4.1 (signed byte, 16-bit unsigned and
                                            // 32-bit vector minimum and maximum)
const uint32_t CPU1C_SSE42 = 1u << 20;      // leaf 1 ECX: SSE4.2 (the CRC32 instruction)
const uint32_t CPU7B_BMI2 = 1u << 8;        // leaf 7 EBX: PDEP and PEXT
const uint32_t CPU7B_AVX2 = 1u << 5;        // leaf 7 EBX: AVX2
const uint32_t CPU7B_AVX512F = 1u << 16;    // leaf 7 EBX: AVX-512 foundation
const uint32_t CPU7C_VPOPCNTDQ = 1u << 14;  // leaf 7 ECX: AVX-512 VPOPCNTD/Q

// The words, read on the first call. With QUORVA_PORTABLE_KERNELS=1 in the environment every
// optional bit is clear (leaf 1 EDX, the x86-64 baseline, stays), so no special path is taken.
const CpuFeatureWords &cpu_features();

// Reads the words again: portable 1 clears the optional bits, 0 keeps what the processor
// reports, -1 follows the environment as the first read does. For tests and benchmarks that
// run a kernel on both paths; not for use while other threads run kernels.
void cpu_features_reload(int portable);

// Whether the portable switch is on (QUORVA_PORTABLE_KERNELS=1, or the last reload's choice):
// the baseline's vector forms (SSE2) then give way to plain loops as well.
bool cpu_portable();

// Whether the AVX2 forms may run, and the AVX-512 population count: the feature words (which
// the portable switch clears) and the system's own check that it saves the vector state.
bool cpu_avx2();
bool cpu_avx512_popcount();

// Results from this size on are written past the caches (streaming stores) by the kernels that
// can: the workspace hands a large result memory not touched for a long time, and an ordinary
// store first reads each line of it in. A smaller result is better left in the cache for what
// reads it next (an int32 sum then reduced ran ~10% slower streamed at 1.6 MB, even at 4 MB,
// ~10% faster at 8 MB). The Boolean word loops, a few operations a line, stream from
// KERNEL_STREAM_MIN_BOOL_BYTES on: there a result of 1.25 MB read by the next Boolean
// function or a sum gained by streaming.
const int64_t KERNEL_STREAM_MIN_BYTES = (int64_t)4 << 20;
const int64_t KERNEL_STREAM_MIN_BOOL_BYTES = (int64_t)1 << 19;
