// The default display against its baselines, in the same run.
//
//   DisplayInt32Mode0        ⍕ (mode 0) of 10^6 random int32 values
//   ToCharsInt32             std::to_chars of the same values into one buffer
//   DisplayDoublesMode0      ⍕ of 10^6 random doubles at ⎕PP 10
//   DtoaShortestDoubles      the shortest digits of the same doubles alone (fp_dtoa)
//   SessionFoldedMode2       session output of a 10^6-item vector folded at ⎕PW 76 to /dev/null
//   SessionBaselineMode0     ⍕ of the same vector (the layout and the text without the session)
//   SessionEmptyItems/n      session output of n⍴⊂⍬ (n = 10^5, 4×10^5, 10^6) folded at ⎕PW 76
//   SessionZeros/n           session output of n⍴0, its baseline
//   FormatEachDoubles        ⍕¨ of the 10^6 random doubles (disp_format_each): a nested result
//   FormatPerItemLoop        ⍕ applied to each of the same doubles as a scalar, in a plain loop;
//                            DisplayDoublesMode0 is ⍕ of the whole vector
//
// Goals: the layout and writing of doubles add at most as much again as their digits alone;
// n⍴⊂⍬ takes time linear in n, within 10 times that of n⍴0;
// the session's folding and channel cost little beside formatting; ⍕¨ costs about what ⍕ of
// the whole vector costs, far less than the loop.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "decimal/dtoa.h"
#include "display/channel.h"
#include "display/display.h"
#include "testheap.h"

namespace {

const Word DISPLAY_ITEMS = 1000000;

const std::vector<int32_t> &int_values() {
    static std::vector<int32_t> v = [] {
        std::vector<int32_t> out(DISPLAY_ITEMS);
        std::mt19937 rng(11);
        for (int32_t &x : out) x = (int32_t)rng();
        return out;
    }();
    return v;
}

const std::vector<double> &double_values() {
    static std::vector<double> v = [] {
        std::vector<double> out(DISPLAY_ITEMS);
        std::mt19937_64 rng(12);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        for (double &d : out) {
            d = mantissa(rng) * std::pow(10.0, (int)(rng() % 10) - 3);
            if (rng() & 1) d = -d;
        }
        return out;
    }();
    return v;
}

// A heap large enough for the value, its layout and its text.
struct DisplayHeap {
    DisplayHeap() { testheap_real_init((uint64_t)1 << 30); }
    ~DisplayHeap() { testheap_real_free(); }
};

template <class T> Word *vector_from_values(int type, const std::vector<T> &v) {
    Word *p = ws_alloc_array(type, 1, (Word)v.size());
    std::memcpy(ws_array_data(p), v.data(), v.size() * sizeof(T));
    return p;
}

// Displays the vector in Rarg in the mode, once per iteration.
void run_display(benchmark::State &state, int mode) {
    for (auto _ : state) {
        disp_format_matrix(mode);
        slot_release(&Rslt());
    }
    slot_release(&Rarg());
    state.SetItemsProcessed(state.iterations() * DISPLAY_ITEMS);
}

void DisplayInt32Mode0(benchmark::State &state) {
    DisplayHeap heap;
    Rarg() = ws_word(vector_from_values(ET_INT32, int_values()));
    run_display(state, DM_RESULT);
}
BENCHMARK(DisplayInt32Mode0)->Unit(benchmark::kMillisecond);

void ToCharsInt32(benchmark::State &state) {
    std::vector<char> buf(DISPLAY_ITEMS * 12);
    for (auto _ : state) {
        char *p = buf.data();
        for (int32_t x : int_values()) {
            p = std::to_chars(p, buf.data() + buf.size(), x).ptr;
            *p++ = ' ';
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * DISPLAY_ITEMS);
}
BENCHMARK(ToCharsInt32)->Unit(benchmark::kMillisecond);

void DisplayDoublesMode0(benchmark::State &state) {
    DisplayHeap heap;
    Rarg() = ws_word(vector_from_values(ET_DOUBLE, double_values()));
    run_display(state, DM_RESULT);
}
BENCHMARK(DisplayDoublesMode0)->Unit(benchmark::kMillisecond);

void DtoaShortestDoubles(benchmark::State &state) {
    for (auto _ : state) {
        for (double x : double_values()) {
            int point, negative;
            char *end;
            benchmark::DoNotOptimize(fp_dtoa(x, DTOA_SHORTEST, 0, &point, &negative, &end));
        }
    }
    state.SetItemsProcessed(state.iterations() * DISPLAY_ITEMS);
}
BENCHMARK(DtoaShortestDoubles)->Unit(benchmark::kMillisecond);

// The session record's ⎕PW: a one-item nested vector in RootTable slot 13.
void set_pw(int32_t pw) {
    Word *cell = ws_alloc_array(ET_POINTER, 1, 1);
    Word *scalar = ws_alloc_array(ET_INT32, 0, 1);
    *reinterpret_cast<int32_t *>(ws_array_data(scalar)) = pw;
    ws_array_data(cell)[0] = ws_word(scalar);
    root_slot(13) = ws_word(cell);
}

void SessionFoldedMode2(benchmark::State &state) {
    DisplayHeap heap;
    FILE *null = fopen("/dev/null", "w");
    channel_set_result_stream(null);
    set_pw(76);
    Rarg() = ws_word(vector_from_values(ET_INT32, int_values()));
    run_display(state, DM_SESSION);
    slot_release(&root_slot(13));
    channel_set_result_stream(nullptr);
    fclose(null);
}
BENCHMARK(SessionFoldedMode2)->Unit(benchmark::kMillisecond);

void SessionBaselineMode0(benchmark::State &state) {
    DisplayHeap heap;
    Rarg() = ws_word(vector_from_values(ET_INT32, int_values()));
    run_display(state, DM_RESULT);
}
BENCHMARK(SessionBaselineMode0)->Unit(benchmark::kMillisecond);

// Session output to /dev/null of the vector in Rarg, once per iteration, n items.
void run_session(benchmark::State &state, Word n) {
    FILE *null = fopen("/dev/null", "w");
    channel_set_result_stream(null);
    set_pw(76);
    for (auto _ : state) {
        disp_format_matrix(DM_SESSION);
        slot_release(&Rslt());
    }
    slot_release(&Rarg());
    slot_release(&root_slot(13));
    channel_set_result_stream(nullptr);
    fclose(null);
    state.SetItemsProcessed(state.iterations() * n);
}

void SessionEmptyItems(benchmark::State &state) {
    DisplayHeap heap;
    Word n = state.range(0);
    Word *zilde = ws_alloc_array(ET_BOOL, 1, 0);
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    for (Word i = 0; i < n; i++) {
        ws_add_ref(ws_word(zilde));
        ws_array_data(v)[i] = ws_word(zilde);
    }
    Word z = ws_word(zilde);
    ws_release(&z);
    Rarg() = ws_word(v);
    run_session(state, n);
}
BENCHMARK(SessionEmptyItems)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void SessionZeros(benchmark::State &state) {
    DisplayHeap heap;
    Word n = state.range(0);
    Word *v = ws_alloc_array(ET_INT32, 1, n);
    std::memset(ws_array_data(v), 0, (size_t)n * sizeof(int32_t));
    Rarg() = ws_word(v);
    run_session(state, n);
}
BENCHMARK(SessionZeros)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void FormatEachDoubles(benchmark::State &state) {
    DisplayHeap heap;
    Rarg() = ws_word(vector_from_values(ET_DOUBLE, double_values()));
    for (auto _ : state) {
        disp_format_each();
        slot_release(&Rslt());
    }
    slot_release(&Rarg());
    state.SetItemsProcessed(state.iterations() * DISPLAY_ITEMS);
}
BENCHMARK(FormatEachDoubles)->Unit(benchmark::kMillisecond);

void FormatPerItemLoop(benchmark::State &state) {
    DisplayHeap heap;
    for (auto _ : state) {
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, DISPLAY_ITEMS)));
        std::memset(ws_array_data(ws_ptr(out.value)), 0, DISPLAY_ITEMS * sizeof(Word));
        for (Word k = 0; k < DISPLAY_ITEMS; k++) {
            Word *x = ws_alloc_array(ET_DOUBLE, 0, 1);
            std::memcpy(ws_array_data(x), &double_values()[k], sizeof(double));
            Rarg() = ws_word(x);
            disp_format_matrix(DM_RESULT);
            slot_release(&Rarg());
            ws_array_data(ws_ptr(out.value))[k] = Rslt();
            Rslt() = 0;
        }
        slot_release(&out.value);
        roots_unlink(&out);
    }
    state.SetItemsProcessed(state.iterations() * DISPLAY_ITEMS);
}
BENCHMARK(FormatPerItemLoop)->Unit(benchmark::kMillisecond);

}  // namespace
