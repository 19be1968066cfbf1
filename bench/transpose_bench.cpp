// Transpose, reverse and rotate against plain loops over the same data, in the same run; each
// row is followed by its baseline. Rows with a last argument 1/0 run as built (1) and with the
// portable kernels (0).
//
//   BoolTranspose/s/k   ⍉ of a Boolean 4096×4096, 1001×999, 1e6×3 and 3×1e6 matrix (s = 0-3),
//   Loop/BoolTranspose  against a bit-by-bit loop
//   Transpose/t         ⍉ of a 4000×4000 int8, int32 and double matrix, against a two-loop
//   Loop/Transpose      gather
//   Permute3            2 0 1 transposition (0-based) of a 200×300×400 int32 array, against a
//   Loop/Permute3       three-loop gather
//   BoolPermute4/k      2 0 3 1 transposition (0-based) of a Boolean 64×64×64×64 array (two
//   Loop/BoolPermute4   passes: bit-field runs, then a bit matrix), against a bit-by-bit loop
//   BoolDiagonal/a/k    diagonals of a Boolean 1e6×3×3 array: 0 1 1 (a = 0, items 4 bits apart,
//   Loop/BoolDiagonal   read in windows) and 1 0 0 (a = 1, 9 bits apart along rows of 1e6),
//                       against a bit-by-bit loop
//   Reverse/t           ⌽ of 1e7-item int8 and double vectors, against a reversing loop
//   Loop/Reverse
//   ReverseBoolRows/c/k ⌽ of Boolean rows of 3, 63, 64 and 65 bits (1e8 bits), against a
//   Loop/ReverseBoolRows  bit-by-bit loop
//   Rotate/k            k⌽ of an unshared 1e7-byte vector by 3 (in place), by half and by 1e6,
//   Loop/Rotate         against two memcpys into a new buffer
//   RotateFirstArray    ⊖ of a 4000×4000 int32 matrix by 4000 amounts (the transposing route),
//   Loop/RotateFirstArray  against a plain column loop
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_apply.h"
#include "engineheap.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "structural/transpose.h"

namespace {

// An array of the type and shape, data bytes from a pattern.
Word *pattern_array(int type, std::initializer_list<Word> shape) {
    Word n = 1;
    for (Word s : shape) n *= s;
    Word *p = ws_alloc_array(type, (int)shape.size(), n);
    int i = 0;
    for (Word s : shape) p[3 + i++] = s;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    size_t bytes = (size_t)(-p[0] - 3 - (Word)shape.size()) * 8;
    for (size_t j = 0; j < bytes; j++) d[j] = (uint8_t)((j * 37 + 11) & 0x3F);
    return p;
}


bool bit_at(const uint8_t *d, int64_t i) { return d[i >> 3] >> (7 - (i & 7)) & 1; }
void set_bit(uint8_t *d, int64_t i) { d[i >> 3] |= (uint8_t)(0x80 >> (i & 7)); }

const int64_t BoolShapes[4][2] = {{4096, 4096}, {1001, 999}, {1000000, 3}, {3, 1000000}};

void BM_BoolTranspose(benchmark::State &state) {
    cpu_features_reload(state.range(1) ? 0 : 1);
    EngineHeap heap;
    const int64_t *s = BoolShapes[state.range(0)];
    Held b(pattern_array(ET_BOOL, {s[0], s[1]}));
    for (auto _ : state) bench_apply(prim_transpose, 0, *b.slot());
    state.SetItemsProcessed(state.iterations() * s[0] * s[1]);
    cpu_features_reload(-1);
}
BENCHMARK(BM_BoolTranspose)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_LoopBoolTranspose(benchmark::State &state) {
    const int64_t *s = BoolShapes[state.range(0)];
    int64_t R = s[0], C = s[1];
    std::vector<uint8_t> src((size_t)(R * C / 8 + 1), 0x5A), dst(src.size());
    for (auto _ : state) {
        std::fill(dst.begin(), dst.end(), 0);
        for (int64_t i = 0; i < C; i++)
            for (int64_t j = 0; j < R; j++)
                if (bit_at(src.data(), j * C + i)) set_bit(dst.data(), i * R + j);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * R * C);
}
BENCHMARK(BM_LoopBoolTranspose)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

const int TypeArgs[] = {ET_INT8, ET_INT32, ET_DOUBLE};

void BM_Transpose(benchmark::State &state) {
    EngineHeap heap((uint64_t)1 << 31);
    Held a(pattern_array(TypeArgs[state.range(0)], {4000, 4000}));
    for (auto _ : state) bench_apply(prim_transpose, 0, *a.slot());
    state.SetItemsProcessed(state.iterations() * 16000000);
}
BENCHMARK(BM_Transpose)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

template <typename T> void gather2(benchmark::State &state) {
    const int64_t n = 4000;
    std::vector<T> src((size_t)(n * n), 1), dst(src.size());
    for (auto _ : state) {
        for (int64_t i = 0; i < n; i++)
            for (int64_t j = 0; j < n; j++) dst[(size_t)(i * n + j)] = src[(size_t)(j * n + i)];
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
void BM_LoopTranspose(benchmark::State &state) {
    if (state.range(0) == 0) gather2<int8_t>(state);
    else if (state.range(0) == 1) gather2<int32_t>(state);
    else gather2<double>(state);
}
BENCHMARK(BM_LoopTranspose)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Permute3(benchmark::State &state) {
    EngineHeap heap;
    Held a(pattern_array(ET_INT32, {200, 300, 400}));
    for (auto _ : state) {
        ws_add_ref(*a.slot());
        Rarg() = *a.slot();
        int32_t A[] = {2, 0, 1};
        tr_by_axes(A);
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    state.SetItemsProcessed(state.iterations() * 24000000);
}
BENCHMARK(BM_Permute3)->Unit(benchmark::kMillisecond);

void BM_LoopPermute3(benchmark::State &state) {
    const int64_t a = 200, b = 300, c = 400;
    std::vector<int32_t> src((size_t)(a * b * c), 1), dst(src.size());
    for (auto _ : state) {
        // Result shape (b, c, a): item [j;k;i] is source [i;j;k].
        for (int64_t j = 0; j < b; j++)
            for (int64_t k = 0; k < c; k++)
                for (int64_t i = 0; i < a; i++)
                    dst[(size_t)((j * c + k) * a + i)] = src[(size_t)((i * b + j) * c + k)];
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * a * b * c);
}
BENCHMARK(BM_LoopPermute3)->Unit(benchmark::kMillisecond);

void BM_BoolPermute4(benchmark::State &state) {
    cpu_features_reload(state.range(0) ? 0 : 1);
    EngineHeap heap;
    Held a(pattern_array(ET_BOOL, {64, 64, 64, 64}));
    for (auto _ : state) {
        ws_add_ref(*a.slot());
        Rarg() = *a.slot();
        int32_t A[] = {2, 0, 3, 1};
        tr_by_axes(A);
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    state.SetItemsProcessed(state.iterations() * (1 << 24));
    cpu_features_reload(-1);
}
BENCHMARK(BM_BoolPermute4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoopBoolPermute4(benchmark::State &state) {
    const int64_t n = 64;
    std::vector<uint8_t> src((size_t)(n * n * n * n / 8), 0x5A), dst(src.size());
    for (auto _ : state) {
        std::fill(dst.begin(), dst.end(), 0);
        // Result [b;d;a;c] is source [a;b;c;d].
        for (int64_t b = 0, z = 0; b < n; b++)
            for (int64_t d = 0; d < n; d++)
                for (int64_t a = 0; a < n; a++)
                    for (int64_t c = 0; c < n; c++, z++)
                        if (bit_at(src.data(), ((a * n + b) * n + c) * n + d)) set_bit(dst.data(), z);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * (1 << 24));
}
BENCHMARK(BM_LoopBoolPermute4)->Unit(benchmark::kMillisecond);

// Diagonals of a Boolean 1e6×3×3 array: 0 1 1 (0-based) gives [i;j] = source [i;j;j], items 4
// bits apart (windows); 1 0 0 gives [j;i] = source [i;j;j], items 9 bits apart in rows of 1e6.
void BM_BoolDiagonal(benchmark::State &state) {
    cpu_features_reload(state.range(1) ? 0 : 1);
    EngineHeap heap;
    Held a(pattern_array(ET_BOOL, {1000000, 3, 3}));
    for (auto _ : state) {
        ws_add_ref(*a.slot());
        Rarg() = *a.slot();
        int32_t A[3] = {(int32_t)state.range(0), 1 - (int32_t)state.range(0), 1 - (int32_t)state.range(0)};
        tr_by_axes(A);
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    state.SetItemsProcessed(state.iterations() * 3000000);
    cpu_features_reload(-1);
}
BENCHMARK(BM_BoolDiagonal)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_LoopBoolDiagonal(benchmark::State &state) {
    const int64_t n = 1000000;
    std::vector<uint8_t> src((size_t)(n * 9 / 8 + 1), 0x5A), dst((size_t)(n * 3 / 8 + 1));
    for (auto _ : state) {
        std::fill(dst.begin(), dst.end(), 0);
        for (int64_t z = 0; z < n * 3; z++) {
            int64_t i = state.range(0) ? z % n : z / 3, j = state.range(0) ? z / n : z % 3;
            if (bit_at(src.data(), i * 9 + j * 4)) set_bit(dst.data(), z);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * n * 3);
}
BENCHMARK(BM_LoopBoolDiagonal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Reverse(benchmark::State &state) {
    EngineHeap heap;
    Held v(pattern_array(state.range(0) ? ET_DOUBLE : ET_INT8, {10000000}));
    for (auto _ : state) bench_apply(prim_reverse_last, 0, *v.slot());
    state.SetItemsProcessed(state.iterations() * 10000000);
}
BENCHMARK(BM_Reverse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

template <typename T> void reverse_loop(benchmark::State &state) {
    std::vector<T> src(10000000, 1), dst(src.size());
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); i++) dst[i] = src[src.size() - 1 - i];
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000000);
}
void BM_LoopReverse(benchmark::State &state) {
    if (state.range(0)) reverse_loop<double>(state);
    else reverse_loop<int8_t>(state);
}
BENCHMARK(BM_LoopReverse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReverseBoolRows(benchmark::State &state) {
    cpu_features_reload(state.range(1) ? 0 : 1);
    EngineHeap heap;
    int64_t c = state.range(0), rows = 100000000 / c;
    Held b(pattern_array(ET_BOOL, {rows, c}));
    for (auto _ : state) bench_apply(prim_reverse_last, 0, *b.slot());
    state.SetItemsProcessed(state.iterations() * rows * c);
    cpu_features_reload(-1);
}
BENCHMARK(BM_ReverseBoolRows)->ArgsProduct({{3, 63, 64, 65}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_LoopReverseBoolRows(benchmark::State &state) {
    int64_t c = state.range(0), rows = 100000000 / c;
    std::vector<uint8_t> src((size_t)(rows * c / 8 + 1), 0x5A), dst(src.size());
    for (auto _ : state) {
        std::fill(dst.begin(), dst.end(), 0);
        for (int64_t r = 0; r < rows; r++)
            for (int64_t j = 0; j < c; j++)
                if (bit_at(src.data(), r * c + c - 1 - j)) set_bit(dst.data(), r * c + j);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * rows * c);
}
BENCHMARK(BM_LoopReverseBoolRows)->Arg(3)->Arg(63)->Arg(64)->Arg(65)->Unit(benchmark::kMillisecond);

// The rotation of an unshared vector: its block goes back to the variable after each call.
void BM_Rotate(benchmark::State &state) {
    EngineHeap heap;
    const int64_t n = 10000000;
    Held v(pattern_array(ET_INT8, {n})), k(pk_int_scalar(state.range(0)));
    for (auto _ : state) {
        Rarg() = *v.slot();
        *v.slot() = 0;
        ws_add_ref(*k.slot());
        Larg() = *k.slot();
        rot_rotate(1);
        slot_release(&Larg());
        slot_release(&Rarg());
        *v.slot() = Rslt();
        Rslt() = 0;
    }
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_Rotate)->Arg(3)->Arg(5000000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LoopRotate(benchmark::State &state) {
    size_t n = 10000000, k = (size_t)state.range(0);
    std::vector<uint8_t> src(n, 1);
    for (auto _ : state) {
        std::vector<uint8_t> dst(n);
        memcpy(dst.data(), src.data() + k, n - k);
        memcpy(dst.data() + n - k, src.data(), k);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)n);
}
BENCHMARK(BM_LoopRotate)->Arg(3)->Arg(5000000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RotateFirstArray(benchmark::State &state) {
    EngineHeap heap((uint64_t)1 << 31);
    Held m(pattern_array(ET_INT32, {4000, 4000})), l(pattern_array(ET_INT32, {4000}));
    for (auto _ : state) bench_apply(prim_rotate_first, *l.slot(), *m.slot());
    state.SetItemsProcessed(state.iterations() * 16000000);
}
BENCHMARK(BM_RotateFirstArray)->Unit(benchmark::kMillisecond);

void BM_LoopRotateFirstArray(benchmark::State &state) {
    const int64_t n = 4000;
    std::vector<int32_t> src((size_t)(n * n), 1), dst(src.size()), amounts((size_t)n);
    for (int64_t j = 0; j < n; j++) amounts[(size_t)j] = (int32_t)((j * 37 + 11) & 0x3F);
    for (auto _ : state) {
        for (int64_t j = 0; j < n; j++) {
            int64_t k = amounts[(size_t)j] % n;
            for (int64_t i = 0; i < n; i++) dst[(size_t)(i * n + j)] = src[(size_t)(((i + k) % n) * n + j)];
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_LoopRotateFirstArray)->Unit(benchmark::kMillisecond);

}  // namespace
