// qwin's regions against the plain work beside them, in the same run: the hit region of a long
// polyline made by CombineRgn(RGN_OR) of 10^4 thin quadrilaterals, against appending the same
// quadrilaterals' boxes to a vector; PtInRegion on a region of 10^4 rectangles (a search over
// bands, then within the band), against a linear scan of the same rectangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/window/qwin_test.h"
#include "host/draw/region.h"

namespace {

const int32_t QWRGN_BENCH_COUNT = 10000;

// The quadrilateral around segment i of a zig-zag polyline, 3 pixels thick.
void qwrgn_bench_quad(int32_t i, QwPoint q[4]) {
    int32_t x0 = i * 3, y0 = (i % 40) * 5, x1 = x0 + 3, y1 = ((i + 1) % 40) * 5;
    q[0] = {x0, y0 - 1};
    q[1] = {x1, y1 - 1};
    q[2] = {x1, y1 + 2};
    q[3] = {x0, y0 + 2};
}

void BM_QwRegionCombineOrQuads(benchmark::State &state) {
    qwt_reset();
    for (auto _ : state) {
        QwGdiObj all = qw_create_rect_rgn(0, 0, 0, 0);
        for (int32_t i = 0; i < QWRGN_BENCH_COUNT; ++i) {
            QwPoint q[4];
            qwrgn_bench_quad(i, q);
            QwGdiObj one = qw_create_polygon_rgn(q, 4, ALTERNATE);
            benchmark::DoNotOptimize(qw_combine_rgn(all, all, one, RGN_OR));
            qw_delete_object(one);
        }
        qw_delete_object(all);
    }
    state.SetItemsProcessed(state.iterations() * QWRGN_BENCH_COUNT);
    qwt_reset();
}
BENCHMARK(BM_QwRegionCombineOrQuads)->Unit(benchmark::kMillisecond);

void BM_QwRegionAppendBoxesBaseline(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<QwRect> boxes;
        for (int32_t i = 0; i < QWRGN_BENCH_COUNT; ++i) {
            QwPoint q[4];
            qwrgn_bench_quad(i, q);
            QwRect b{q[0].x, q[0].y, q[0].x, q[0].y};
            for (const QwPoint &p : q)
                b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
            boxes.push_back(b);
        }
        benchmark::DoNotOptimize(boxes.data());
    }
    state.SetItemsProcessed(state.iterations() * QWRGN_BENCH_COUNT);
}
BENCHMARK(BM_QwRegionAppendBoxesBaseline)->Unit(benchmark::kMillisecond);

// 100 bands of 100 squares of 4 pixels with 2-pixel gaps (the region the PtInRegion case makes).
std::vector<QwRect> qwrgn_bench_grid() {
    std::vector<QwRect> g;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) g.push_back({x * 6, y * 6, x * 6 + 4, y * 6 + 4});
    return g;
}

// Query points spread over the grid, hits and misses.
std::vector<QwPoint> qwrgn_bench_points() {
    std::vector<QwPoint> p;
    uint32_t s = 12345;
    for (int32_t i = 0; i < 1024; ++i) {
        s = s * 1664525u + 1013904223u;
        p.push_back({int32_t(s >> 8) % 600, int32_t(s >> 20) % 600});
    }
    return p;
}

void BM_QwRegionPtInRegion(benchmark::State &state) {
    qwt_reset();
    // One band of 100 squares, then the band moved down to each of the 100 rows.
    QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0), band = qw_create_rect_rgn(0, 0, 0, 0),
             row = qw_create_rect_rgn(0, 0, 0, 0);
    for (int32_t x = 0; x < 100; ++x) {
        QwGdiObj one = qw_create_rect_rgn(x * 6, 0, x * 6 + 4, 4);
        qw_combine_rgn(band, band, one, RGN_OR);
        qw_delete_object(one);
    }
    for (int32_t y = 0; y < 100; ++y) {
        qw_combine_rgn(row, band, 0, RGN_COPY);
        qw_offset_rgn(row, 0, y * 6);
        qw_combine_rgn(rgn, rgn, row, RGN_OR);
    }
    if (qw_get_region_data(rgn, 0, nullptr) != sizeof(QwRgnDataHeader) + 10000 * sizeof(QwRect))
        state.SkipWithError("not 10^4 rectangles");
    std::vector<QwPoint> pts = qwrgn_bench_points();
    for (auto _ : state)
        for (const QwPoint &p : pts) benchmark::DoNotOptimize(qw_pt_in_region(rgn, p.x, p.y));
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
    qwt_reset();
}
BENCHMARK(BM_QwRegionPtInRegion);

void BM_QwRegionLinearScanBaseline(benchmark::State &state) {
    std::vector<QwRect> g = qwrgn_bench_grid();
    std::vector<QwPoint> pts = qwrgn_bench_points();
    for (auto _ : state)
        for (const QwPoint &p : pts) {
            bool in = false;
            for (const QwRect &r : g) in |= p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
            benchmark::DoNotOptimize(in);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_QwRegionLinearScanBaseline);

}  // namespace
