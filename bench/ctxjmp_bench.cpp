// Recovery points: one round trip (arm, go three calls deep, come back) by each mechanism.
//
//   CtxJmp         ctx_setjmp, three calls down, ctx_longjmp back
//   GlibcJmp       the C library's setjmp and longjmp over the same three calls (baseline)
//   ThrowCatch     try, three calls down, throw an int, catch it (baseline)
//
// The target is no slower than the C library's pair. Items processed are round trips.
#include <benchmark/benchmark.h>

#include <csetjmp>

#include "core/ctxjmp.h"

namespace {

CtxJmpBuf ctx_buf;
jmp_buf glibc_buf;

// Three real calls down: the call chain cannot become jumps, since each level works after it.
typedef void (*Leaf)();
volatile int sink;

__attribute__((noinline)) void down(int depth, Leaf leaf) {
    if (depth == 0) leaf();
    else down(depth - 1, leaf);
    sink = depth;
}

void ctx_leaf() { ctx_longjmp(&ctx_buf, 1); }
void glibc_leaf() { longjmp(glibc_buf, 1); }
void throw_leaf() { throw 1; }

__attribute__((noinline)) int ctx_round_trip() {
    int v = ctx_setjmp(&ctx_buf);
    if (v == 0) down(2, ctx_leaf);
    return v;
}

__attribute__((noinline)) int glibc_round_trip() {
    int v = setjmp(glibc_buf);
    if (v == 0) down(2, glibc_leaf);
    return v;
}

__attribute__((noinline)) int throw_round_trip() {
    try {
        down(2, throw_leaf);
    } catch (int v) {
        return v;
    }
    return 0;
}

void CtxJmp(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(ctx_round_trip());
    state.SetItemsProcessed(state.iterations());
}

void GlibcJmp(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(glibc_round_trip());
    state.SetItemsProcessed(state.iterations());
}

void ThrowCatch(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(throw_round_trip());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CtxJmp);
BENCHMARK(GlibcJmp);
BENCHMARK(ThrowCatch);

}  // namespace
