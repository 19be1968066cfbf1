// Accessors against plain C++ loops over the same arrays, in the same run. Each accessor row is
// followed by its baseline.
//
//   NextInt8AsDouble    10^7 calls of next on an ET_INT8 array read as ET_DOUBLE, summing
//   Loop/Int8AsDouble   the same sum in one loop over the bytes
//   BoolToInt8/bmi2     BulkCopyTable[ET_BOOL][ET_INT8] over 10^8 bits, PDEP path (when the
//   BoolToInt8/table    processor has BMI2) and the portable table path
//   Loop/BoolToInt8     a loop that takes each bit with a shift and a mask
//   Int32ToDouble       BulkCopyTable over 10^7 items; the loop is a plain converting copy
//   Char8ToChar32       the same for characters
//   FillDouble          BulkFillTable[ET_DOUBLE][ET_DOUBLE], 10^7 copies, against std::fill
//
// Items processed are array items (bits for the Boolean rows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "kernels/cpuid.h"
#include "memory/acc.h"
#include "testheap.h"

namespace {

const int64_t ACC_ITEMS = 10000000;
const int64_t ACC_BITS = 100000000;

// A fresh test heap for one row, large enough for its arrays, freed when the row ends; it is
// declared before the arrays, so they go first.
struct AccHeap {
    AccHeap() { testheap_init((size_t)240 << 20); }
    ~AccHeap() { testheap_free(); }
};

// An array of n items of type with every data byte set from a small pattern, in a root.
struct BenchArray {
    LocalRoot root;
    BenchArray(int type, int64_t n) {
        Word *p = ws_alloc_array(type, 1, n);
        p[3] = n;
        uint8_t *d = reinterpret_cast<uint8_t *>(p + 4);
        size_t bytes = (size_t)(ws_array_words(type, 1, n) - 4) * 8;
        for (size_t i = 0; i < bytes; i++) d[i] = (uint8_t)(i * 37 + 11) & 0x7F;
        roots_link(&root, ws_word(p));
    }
    ~BenchArray() {
        slot_release(&root.value);
        roots_unlink(&root);
    }
    Word *slot() { return &root.value; }
    uint8_t *data() { return reinterpret_cast<uint8_t *>(ws_ptr(root.value) + 4); }
};

// A result accessor over a new vector of n items of type in its own root.
struct BenchResult {
    LocalRoot root;
    Accessor acc;
    BenchResult(int type, int item, int64_t n) {
        roots_link(&root, 0);
        acc.elem_type = type;
        acc.target_type = item;
        acc.rank = 1;
        acc.shape[0] = acc.count = n;
        acc_new_result(&acc, &root.value);
        // Touched once here, so that no row pays the first-touch page faults in its timing.
        memset(acc.data, 0, (size_t)(ws_array_words(type, 1, n) - 4) * 8);
    }
    ~BenchResult() {
        slot_release(&root.value);
        roots_unlink(&root);
    }
    void rewind() {
        acc.cursor = acc.data;
        acc.bit_mask = 0x80;
    }
};

void BM_NextInt8AsDouble(benchmark::State &state) {
    AccHeap heap;
    BenchArray a(ET_INT8, ACC_ITEMS);
    Accessor acc;
    for (auto _ : state) {
        acc_open_as(&acc, a.slot(), ET_DOUBLE);
        double sum = 0;
        for (int64_t i = 0; i < ACC_ITEMS; i++) {
            acc_next(&acc);
            double x;
            memcpy(&x, acc.item, 8);
            sum += x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ACC_ITEMS);
}

void BM_LoopInt8AsDouble(benchmark::State &state) {
    AccHeap heap;
    BenchArray a(ET_INT8, ACC_ITEMS);
    const int8_t *d = reinterpret_cast<const int8_t *>(a.data());
    for (auto _ : state) {
        double sum = 0;
        for (int64_t i = 0; i < ACC_ITEMS; i++) sum += (double)d[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ACC_ITEMS);
}

// Runs one bulk copy of n items from a source array of type s into a result of type r.
void bulk_copy_rows(benchmark::State &state, int s, int r, int64_t n) {
    AccHeap heap;
    BenchArray a(s, n);
    BenchResult res(r, s, n);
    Accessor src;
    for (auto _ : state) {
        acc_open(&src, a.slot(), 0);
        acc_set_target(&src, a.slot(), r, 0);
        res.rewind();
        BulkCopyTable[s][r](&res.acc, &src, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BoolToInt8(benchmark::State &state, int portable) {
    cpu_features_reload(portable);
    if (!portable && !(cpu_features().leaf7_ebx & CPU7B_BMI2)) {
        state.SkipWithError("no BMI2 on this processor");
        cpu_features_reload(-1);
        return;
    }
    bulk_copy_rows(state, ET_BOOL, ET_INT8, ACC_BITS);
    cpu_features_reload(-1);
}

void BM_LoopBoolToInt8(benchmark::State &state) {
    AccHeap heap;
    BenchArray a(ET_BOOL, ACC_BITS);
    BenchResult res(ET_INT8, ET_BOOL, ACC_BITS);
    const uint8_t *in = a.data();
    uint8_t *out = res.acc.data;
    for (auto _ : state) {
        for (int64_t k = 0; k < ACC_BITS; k++) out[k] = (in[k >> 3] >> (7 - (k & 7))) & 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ACC_BITS);
}

void BM_Int32ToDouble(benchmark::State &state) { bulk_copy_rows(state, ET_INT32, ET_DOUBLE, ACC_ITEMS); }

void BM_LoopInt32ToDouble(benchmark::State &state) {
    AccHeap heap;
    BenchArray a(ET_INT32, ACC_ITEMS);
    BenchResult res(ET_DOUBLE, ET_INT32, ACC_ITEMS);
    const int32_t *in = reinterpret_cast<const int32_t *>(a.data());
    double *out = reinterpret_cast<double *>(res.acc.data);
    for (auto _ : state) {
        for (int64_t i = 0; i < ACC_ITEMS; i++) out[i] = (double)in[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ACC_ITEMS);
}

void BM_Char8ToChar32(benchmark::State &state) { bulk_copy_rows(state, ET_CHAR8, ET_CHAR32, ACC_ITEMS); }

void BM_LoopChar8ToChar32(benchmark::State &state) {
    AccHeap heap;
    BenchArray a(ET_CHAR8, ACC_ITEMS);
    BenchResult res(ET_CHAR32, ET_CHAR8, ACC_ITEMS);
    const uint8_t *in = a.data();
    char32_t *out = reinterpret_cast<char32_t *>(res.acc.data);
    for (auto _ : state) {
        for (int64_t i = 0; i < ACC_ITEMS; i++) out[i] = in[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ACC_ITEMS);
}

void BM_FillDouble(benchmark::State &state) {
    AccHeap heap;
    BenchResult res(ET_DOUBLE, ET_DOUBLE, ACC_ITEMS);
    Accessor src;
    src.target_type = ET_DOUBLE;
    double x = 2.5;
    memcpy(src.item, &x, 8);
    for (auto _ : state) {
        res.rewind();
        BulkFillTable[ET_DOUBLE][ET_DOUBLE](&res.acc, &src, ACC_ITEMS);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ACC_ITEMS);
}

void BM_StdFillDouble(benchmark::State &state) {
    AccHeap heap;
    BenchResult res(ET_DOUBLE, ET_DOUBLE, ACC_ITEMS);
    double *out = reinterpret_cast<double *>(res.acc.data);
    for (auto _ : state) {
        std::fill(out, out + ACC_ITEMS, 2.5);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ACC_ITEMS);
}

}  // namespace

BENCHMARK(BM_NextInt8AsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopInt8AsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoolToInt8, bmi2, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoolToInt8, table, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopBoolToInt8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int32ToDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopInt32ToDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Char8ToChar32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopChar8ToChar32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFillDouble)->Unit(benchmark::kMillisecond);
