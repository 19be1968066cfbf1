// The screen manager: composing and validating forms against plain loops in the same run.
//
//   Compose/25x80, Compose/1023x1023  sm_screen_compose of a form of 1000 character fields of
//                                     8 characters spread over the screen: blanks, clipping,
//                                     every window blanked and written
//   Fill/25x80, Fill/1023x1023        the baseline: a loop that blanks the same image and writes
//                                     the same 8 cells of each field
//   Validate                          sm_validate of a form of 65534 rows on a 1023 × 1023 screen
//   Walk                              the baseline: ⍴ of every item of the same matrix, read item
//                                     by item
//
// Items processed are screen cells (composing) or form rows (validating).
#include <benchmark/benchmark.h>

#include <vector>

#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/term.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "testheap.h"

namespace {

const int SM_BENCH_FIELDS = 1000, SM_BENCH_WIDTH = 8, SM_BENCH_ROWS = 65534;

struct SmBenchHeap {
    SmBenchHeap(int rows, int cols) {
        testheap_real_init((uint64_t)1 << 30);
        ws_make_clear();
        sf_tables_init();
        term_init();
        term_geometry.sm_rows = rows;
        term_geometry.sm_cols = cols;
    }
    ~SmBenchHeap() {
        reg_release_all();
        term_forget();
        testheap_real_free();
    }
};

// Field i's position (from 1) on a screen of rows × cols.
void sm_bench_position(int i, int rows, int cols, int *top, int *left) {
    *top = i % rows + 1;
    *left = (i * 7) % (cols - SM_BENCH_WIDTH) + 1;
}

// A form of n rows: an 8-character text at each position.
Word sm_bench_form(int n, int rows, int cols) {
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_POINTER, n, 3)));
    for (Word i = 0; i < 3 * (Word)n; i++) ws_array_data(ws_ptr(m.value))[i] = 0;
    for (int i = 0; i < n; i++) {
        int top, left;
        sm_bench_position(i, rows, cols, &top, &left);
        Word *text = pk_vector_from_str8("abcdefgh");
        ws_array_data(ws_ptr(m.value))[3 * i] = ws_word(text);
        ws_array_data(ws_ptr(m.value))[3 * i + 1] = ws_word(pk_int_scalar(top));
        ws_array_data(ws_ptr(m.value))[3 * i + 2] = ws_word(pk_int_scalar(left));
    }
    roots_unlink(&m);
    return m.value;
}

void BM_SmCompose(benchmark::State &state) {
    int rows = (int)state.range(0), cols = (int)state.range(1);
    SmBenchHeap heap(rows, cols);
    LocalRoot form, table;
    roots_link(&form, sm_bench_form(SM_BENCH_FIELDS, rows, cols));
    roots_link(&table, sm_validate(&form.value, nullptr, nullptr, true, 0));
    for (auto _ : state) {
        Word image = sm_screen_compose(form.value, table.value, 0);
        benchmark::DoNotOptimize(image);
        slot_release(&image);
    }
    slot_release(&table.value);
    slot_release(&form.value);
    roots_unlink(&table);
    roots_unlink(&form);
    state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_SmCompose)->Name("Compose/25x80")->Args({25, 80});
BENCHMARK(BM_SmCompose)->Name("Compose/1023x1023")->Args({1023, 1023});

void BM_SmFill(benchmark::State &state) {
    int rows = (int)state.range(0), cols = (int)state.range(1);
    std::vector<uint64_t> image((size_t)rows * cols);
    for (auto _ : state) {
        for (uint64_t &c : image) c = 32;
        for (int i = 0; i < SM_BENCH_FIELDS; i++) {
            int top, left;
            sm_bench_position(i, rows, cols, &top, &left);
            for (int k = 0; k < SM_BENCH_WIDTH; k++) image[(size_t)(top - 1) * cols + left - 1 + k] = 'a' + k;
        }
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_SmFill)->Name("Fill/25x80")->Args({25, 80});
BENCHMARK(BM_SmFill)->Name("Fill/1023x1023")->Args({1023, 1023});

void BM_SmValidate(benchmark::State &state) {
    SmBenchHeap heap(1023, 1023);
    LocalRoot form;
    roots_link(&form, sm_bench_form(SM_BENCH_ROWS, 1023, 1023));
    for (auto _ : state) {
        Word table = sm_validate(&form.value, nullptr, nullptr, true, 0);
        slot_release(&table);
    }
    slot_release(&form.value);
    roots_unlink(&form);
    state.SetItemsProcessed(state.iterations() * SM_BENCH_ROWS);
}
BENCHMARK(BM_SmValidate)->Name("Validate");

void BM_SmWalk(benchmark::State &state) {
    SmBenchHeap heap(1023, 1023);
    LocalRoot form;
    roots_link(&form, sm_bench_form(SM_BENCH_ROWS, 1023, 1023));
    for (auto _ : state) {
        Word *d = ws_array_data(ws_ptr(form.value));
        Word sum = 0;
        for (Word i = 0; i < 3 * (Word)SM_BENCH_ROWS; i++) {
            Word *p = ws_ptr(d[i]);
            sum += ws_rank(p) ? p[3] : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    slot_release(&form.value);
    roots_unlink(&form);
    state.SetItemsProcessed(state.iterations() * SM_BENCH_ROWS);
}
BENCHMARK(BM_SmWalk)->Name("Walk");

}  // namespace
