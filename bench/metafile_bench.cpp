// Metafile drawing entries: a metafile of 10⁵ records (rectangles, lines and texts under a pen
// and a brush) converted to its entry vector (mf_metafile_entries) against enumerating the same
// records into the same kind of DC without building entries. The pair runs in the same process,
// so the baseline is measured alike; the conversion must stay within a constant of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_heap.h"
#include "controls/pictures/metafile.h"
#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/draw/metafile.h"
#include "host/window/qwin_test.h"

namespace {

const int METAFILE_BENCH_RECORDS = 100000;

// The record words: a pen and a brush created and selected, then rectangles, line-tos and
// text outs in turn, and the end record.
QwGdiObj metafile_bench_make() {
    std::vector<uint16_t> r = {8, 0, META_CREATEPENINDIRECT, 1, 2, 0, 255, 0, 4, 0, META_SELECTOBJECT, 0,
                               7, 0, META_CREATEBRUSHINDIRECT, 2, 0, 255, 4, 4, 0, META_SELECTOBJECT, 1};
    for (int i = 0; i < METAFILE_BENCH_RECORDS; i++) {
        uint16_t v = (uint16_t)(i % 500);
        switch (i % 3) {
        case 0: r.insert(r.end(), {7, 0, META_RECTANGLE, (uint16_t)(v + 9), (uint16_t)(v + 7), v, v}); break;
        case 1: r.insert(r.end(), {5, 0, META_LINETO, v, (uint16_t)(v + 3)}); break;
        default: r.insert(r.end(), {8, 0, META_TEXTOUT, 3, 'a' | 'b' << 8, 'c', v, v}); break;
        }
    }
    r.insert(r.end(), {3, 0, 0});
    std::vector<uint16_t> b = {1, 9, 0x300, 0, 0, 2, 8, 0, 0};
    uint32_t words = (uint32_t)(b.size() + r.size());
    b[3] = (uint16_t)words, b[4] = (uint16_t)(words >> 16);
    b.insert(b.end(), r.begin(), r.end());
    return qw_set_meta_file_bits_ex((uint32_t)(b.size() * 2), b.data());
}

int32_t metafile_bench_play(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t objects, int64_t) {
    qw_play_meta_file_record(dc, table, rec, objects);
    return 1;
}

void BM_MetafileEntries(benchmark::State &state) {
    qwt_reset();
    BenchHeap heap(645);
    QwGdiObj mf = metafile_bench_make();
    for (auto _ : state) {
        Word v = mf_metafile_entries(mf);
        benchmark::DoNotOptimize(v);
        slot_release(&v);
    }
    qw_delete_meta_file(mf);
    qwt_reset();
    state.SetItemsProcessed((int64_t)state.iterations() * METAFILE_BENCH_RECORDS);
}
BENCHMARK(BM_MetafileEntries)->Unit(benchmark::kMillisecond);

// The baseline: the same copy and enumeration against a memory DC, every record played.
void BM_MetafileEnumerateBaseline(benchmark::State &state) {
    qwt_reset();
    QwGdiObj mf = metafile_bench_make();
    for (auto _ : state) {
        QwGdiObj copy = qw_copy_meta_file(mf);
        QwHdc dc = qw_create_compatible_dc(0);
        benchmark::DoNotOptimize(qw_enum_meta_file(dc, copy, metafile_bench_play, 0));
        qw_delete_dc(dc);
        qw_delete_meta_file(copy);
    }
    qw_delete_meta_file(mf);
    qwt_reset();
    state.SetItemsProcessed((int64_t)state.iterations() * METAFILE_BENCH_RECORDS);
}
BENCHMARK(BM_MetafileEnumerateBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
