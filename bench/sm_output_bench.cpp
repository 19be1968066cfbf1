// Screen output: screen_draw_diff of two images of 25 × 80 and 1023 × 1023 cells, against the
// two things it must not be much slower than, in the same run.
//
//   SmOutput/Diff/size/kind   kind 0 identical, 1 one cell differs, 2 scrolled by three rows,
//                             3 every cell differs (the output is made but no terminal is
//                             there to take it, so the write itself is not counted)
//   SmOutput/Compare/size     memcmp of the two images (an identical image costs no more)
//   SmOutput/RawFrame/size    a full frame of the same size written to /dev/null
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "names/external/term.h"
#include "sm/sm.h"
#include "testheap.h"

namespace {

const int32_t SM_BENCH_SIZES[2][2] = {{25, 80}, {1023, 1023}};

// The geometry of the size, the built-in description's capabilities, two images.
struct SmBenchScreens {
    int32_t rows, cols;
    LocalRoot a, b;
    SmBenchScreens(int size, int kind) {
        rows = SM_BENCH_SIZES[size][0];
        cols = SM_BENCH_SIZES[size][1];
        testheap_real_init((uint64_t)1 << 28);
        setenv("sm_rows", std::to_string(rows).c_str(), 1);
        setenv("sm_cols", std::to_string(cols).c_str(), 1);
        term_forget();
        term_init();
        term_caps_fill(TermDescriptionTable, TERM_DESCRIPTION_ROWS);
        roots_link(&a, make(0));
        roots_link(&b, make(kind));
    }
    ~SmBenchScreens() {
        slot_release(&a.value);
        slot_release(&b.value);
        roots_unlink(&b);
        roots_unlink(&a);
        term_forget();
        unsetenv("sm_rows");
        unsetenv("sm_cols");
        reg_release_all();
        testheap_real_free();
    }
    // Text in every row; the kind's change made to it.
    Word make(int kind) {
        Word *img = ws_alloc_array(ET_INT64, 1, (Word)rows * cols);
        SmCell *c = reinterpret_cast<SmCell *>(ws_array_data(img));
        for (int32_t r = 0; r < rows; r++) {
            int32_t from = kind == 2 ? r + 3 : r;
            for (int32_t k = 0; k < cols; k++) c[(size_t)r * cols + k] = (SmCell)(U'a' + (from * 7 + k) % 26);
        }
        if (kind == 1) c[(size_t)(rows / 2) * cols + cols / 2] = U'#';
        if (kind == 3)
            for (size_t i = 0; i < (size_t)rows * cols; i++) c[i] ^= 32;
        return ws_word(img);
    }
};

void BM_SmOutputDiff(benchmark::State &state) {
    SmBenchScreens s((int)state.range(0), (int)state.range(1));
    for (auto _ : state) {
        screen_draw_diff(s.b.value, s.a.value);
        term_cursor_row = term_cursor_col = -1;
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)s.rows * s.cols * (int64_t)sizeof(SmCell));
}

void BM_SmOutputCompare(benchmark::State &state) {
    SmBenchScreens s((int)state.range(0), 0);
    size_t bytes = (size_t)s.rows * s.cols * sizeof(SmCell);
    for (auto _ : state) {
        int r = memcmp(ws_array_data(ws_ptr(s.a.value)), ws_array_data(ws_ptr(s.b.value)), bytes);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}

void BM_SmOutputRawFrame(benchmark::State &state) {
    int32_t rows = SM_BENCH_SIZES[state.range(0)][0], cols = SM_BENCH_SIZES[state.range(0)][1];
    std::string frame;
    for (int32_t r = 0; r < rows; r++) frame += "\x1b[1;1H" + std::string((size_t)cols, 'x');
    int fd = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        ssize_t n = write(fd, frame.data(), frame.size());
        benchmark::DoNotOptimize(n);
    }
    close(fd);
    state.SetBytesProcessed(state.iterations() * (int64_t)frame.size());
}

BENCHMARK(BM_SmOutputDiff)->ArgsProduct({{0, 1}, {0, 1, 2, 3}});
BENCHMARK(BM_SmOutputCompare)->Arg(0)->Arg(1);
BENCHMARK(BM_SmOutputRawFrame)->Arg(0)->Arg(1);

}  // namespace
