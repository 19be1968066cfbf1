// The array transfer format against memcpy of the same bytes in the same run:
//
//   XferNested/<layout>       write then read a 10^6-item nested vector of short int32 vectors
//                             through a memory buffer (layout 0: 64-bit, 1: 32-bit)
//   XferNestedWrite/<layout>  the write alone, and XferNestedSize/<layout> its size pass
//   MemcpyNested              memcpy of as many bytes as the 64-bit stream has
//   XferDoubles/<layout>      write then read a 256 MB double array, streamed through a 1 MB
//                             ring (never buffered whole); XferDoublesSize/<layout> its size pass
//   MemcpyDoubles             the same 256 MB copied through the ring by memcpy
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"
#include "xfer/xfer.h"

namespace {

const char16_t *const NESTED = u"X←1000000⍴(100000 200000 300000)(400000 500000)";
const char16_t *const DOUBLES = u"X←33554432⍴1.5 2.5";  // 256 MB of data

// A clear workspace large enough for two copies of the value, with X made by the line.
void setup(const char16_t *line) {
    harness_begin();
    testheap_real_free();
    testheap_real_init((uint64_t)1536 << 20);
    ws_init_clear();
    harness_run({line});
}

Word *x_slot() { return &harness_symbol(u"X")[SYM_VALUE]; }

XferSizeInfo size_of(Word *slot, int narrow) { return narrow ? xfer_size_narrow(slot) : xfer_size(slot); }

void write_to(Word *slot, int narrow, XferWriteFn write) {
    if (narrow) xfer_write_narrow(slot, 0, write, nullptr, xfer_error_raise);
    else xfer_write(slot, 0, write, nullptr, xfer_error_raise);
}

const XferOptions &options_of(int narrow) {
    static const XferOptions plain = {}, narrowed = {{0, 0, 1, 0, 0, 0, 0}};
    return narrow ? narrowed : plain;
}

// The value is moved into a local root for the walk (trav_walk wants a root slot).
struct XValue {
    LocalRoot root;
    XValue() {
        roots_link(&root, *x_slot());
        ws_add_ref(root.value);
    }
    ~XValue() {
        roots_unlink(&root);
        slot_release(&root.value);
    }
};

// A nested value written (and, with read_back, read back) again and again through one buffer.
static void xfer_nested(benchmark::State &state, bool read_back) {
    int narrow = (int)state.range(0);
    setup(NESTED);
    {
        XValue x;
        std::vector<uint8_t> buffer(size_of(&x.root.value, narrow).bytes);
        for (auto _ : state) {
            mem_cursor_set(buffer.data(), buffer.size());
            write_to(&x.root.value, narrow, mem_write);
            if (!read_back) continue;
            LocalRoot back;
            roots_link(&back);
            mem_cursor_set(buffer.data(), buffer.size());
            xfer_read(&back.value, 0, mem_read, xfer_error_raise, options_of(narrow));
            roots_unlink(&back);
            slot_release(&back.value);
        }
        state.SetBytesProcessed(state.iterations() * (int64_t)buffer.size());
    }
    harness_end();
}

void BM_XferNested(benchmark::State &state) { xfer_nested(state, true); }
BENCHMARK(BM_XferNested)->Name("XferNested")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XferNestedWrite(benchmark::State &state) { xfer_nested(state, false); }
BENCHMARK(BM_XferNestedWrite)->Name("XferNestedWrite")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The size pass alone over the value that `line` makes.
void size_bench(benchmark::State &state, const char16_t *line) {
    int narrow = (int)state.range(0);
    setup(line);
    {
        XValue x;
        uint64_t bytes = 0;
        for (auto _ : state) bytes = size_of(&x.root.value, narrow).bytes;
        state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
    }
    harness_end();
}

void BM_XferNestedSize(benchmark::State &state) { size_bench(state, NESTED); }
BENCHMARK(BM_XferNestedSize)->Name("XferNestedSize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyNested(benchmark::State &state) {
    setup(NESTED);
    size_t bytes;
    {
        XValue x;
        bytes = xfer_size(&x.root.value).bytes;
    }
    harness_end();
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_MemcpyNested)->Name("MemcpyNested")->Unit(benchmark::kMillisecond);

// ---- Streaming through a ring ----

const size_t RING = 1 << 20, HEAD = 64;
struct Ring {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(RING);
    uint8_t head[HEAD];  // the stream's first bytes: length, type word, shape
    size_t at = 0, total = 0;
};
Ring ring;

int64_t ring_write(int, const void *p, int64_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (int64_t left = n; left > 0;) {
        if (ring.total < HEAD) ring.head[ring.total] = *b;
        size_t piece = ring.total < HEAD ? 1 : std::min<size_t>((size_t)left, RING - ring.at);
        memcpy(ring.bytes.data() + ring.at, b, piece);
        ring.at = (ring.at + piece) % RING;
        ring.total += piece;
        b += piece;
        left -= (int64_t)piece;
    }
    return n;
}

size_t served = 0;
int64_t ring_read(int, void *p, int64_t n) {
    uint8_t *b = static_cast<uint8_t *>(p);
    for (int64_t left = n; left > 0;) {
        if (served < HEAD) {
            *b = ring.head[served];
            served++, b++, left--;
            continue;
        }
        size_t at = served % RING, piece = std::min<size_t>((size_t)left, RING - at);
        memcpy(b, ring.bytes.data() + at, piece);
        served += piece;
        b += piece;
        left -= (int64_t)piece;
    }
    return n;
}

void BM_XferDoubles(benchmark::State &state) {
    int narrow = (int)state.range(0);
    setup(DOUBLES);
    {
        XValue x;
        for (auto _ : state) {
            ring.at = ring.total = 0;
            write_to(&x.root.value, narrow, ring_write);
            served = 0;
            LocalRoot back;
            roots_link(&back);
            xfer_read(&back.value, 0, ring_read, xfer_error_raise, options_of(narrow));
            roots_unlink(&back);
            slot_release(&back.value);
        }
        state.SetBytesProcessed(state.iterations() * (int64_t)ring.total);
    }
    harness_end();
}
BENCHMARK(BM_XferDoubles)->Name("XferDoubles")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XferDoublesSize(benchmark::State &state) { size_bench(state, DOUBLES); }
BENCHMARK(BM_XferDoublesSize)->Name("XferDoublesSize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyDoubles(benchmark::State &state) {
    const size_t bytes = (size_t)33554432 * 8;
    std::vector<uint8_t> from(bytes, 1), to(RING);
    for (auto _ : state) {
        for (size_t at = 0; at < bytes; at += RING) memcpy(to.data(), from.data() + at, RING);
        for (size_t at = 0; at < bytes; at += RING) memcpy(from.data() + at, to.data(), RING);
        benchmark::DoNotOptimize(from.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_MemcpyDoubles)->Name("MemcpyDoubles")->Unit(benchmark::kMillisecond);

}  // namespace
