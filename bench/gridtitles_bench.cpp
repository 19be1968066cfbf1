// A Grid's title pass over column titles of three levels: 10⁵ columns scrolled to the middle
// against 50 columns; only the groups that meet the visible columns may be walked.
#include <benchmark/benchmark.h>

#include "err.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/paint/titlewalk.h"
#include "guibench.h"
#include "harness.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"

namespace {

void BM_GridTitlePass(benchmark::State &state) {
    int64_t groups = state.range(0) / 4;  // a group of 7 titles covers 4 columns
    gui_bench_begin();
    err_main_started = 1;
    std::u16string n = std::u16string(u"n←") + std::u16string(1, u'0') + u"+" + [&] {
        std::string s = std::to_string(groups * 7);
        return std::u16string(s.begin(), s.end());
    }();
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 800)", n,
                 u"'W.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 400 800) ('Values' (3 (4×n÷7)⍴0)) ('CellWidths' 40) "
                 u"('ColTitles' (n⍴⊂,'t')) ('ColTitleDepth' (n⍴0 1 2 2 1 2 2)) ('TitleHeight' 60)"});
    Word grid = gui_index_of_name(u"W.G", 3);
    if (!grid || grid_title_depth_count(grid, 1) != groups * 7) state.SkipWithError("the Grid was not made");
    grid_set_scroll_position(grid, (int32_t)(groups * 2), 0);
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj bitmap = qw_create_bitmap(800, 400, 1, 32, nullptr), old = qw_select_object(dc, bitmap);
    for (auto _ : state) grid_paint_titles(grid, dc, 1);
    qw_select_object(dc, old);
    qw_delete_object(bitmap);
    qw_delete_dc(dc);
    err_main_started = 0;
    gui_bench_end();
}
BENCHMARK(BM_GridTitlePass)->Arg(100000)->Arg(52)->Unit(benchmark::kMillisecond);

}  // namespace
