// A namespace saved to and loaded from an IStream (the partner library's memory stream, the
// state an embedded control keeps), against the transfer format written to and read from a
// plain memory buffer in the same run:
//
//   StreamSpace      10⁴ variables of 12 doubles (about 1 MB) saved, then loaded back
//   XferSpaceMemory  the same namespace through xfer_write and xfer_read and one buffer
//
// The difference is what the stream's calls cost per chunk (and its buffer's growth).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <vector>

#include "com/server/istream.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "xfer/xfer.h"

namespace {

const char16_t *const ISTREAM_BENCH_SPACE = u"ns←⎕NS'' ⋄ {ns⍎'v',(⍕⍵),'←12⍴0.5+⍵'}¨⍳10000";

// The namespace's record, held.
struct BenchSpace {
    LocalRoot root;
    BenchSpace() {
        harness_begin(256 << 20);
        harness_run({ISTREAM_BENCH_SPACE});
        roots_link(&root, ws_counted(ws_word(ns_space_of(harness_value(u"ns")))));
    }
    ~BenchSpace() {
        roots_unlink(&root);
        slot_release(&root.value);
    }
};

void BM_StreamSpace(benchmark::State &state) {
    void *lib = dlopen(COMTEST_SO_PATH, RTLD_NOW);
    auto stream_new = lib ? reinterpret_cast<void *(*)()>(dlsym(lib, "comtest_stream_new")) : nullptr;
    auto bytes = lib ? reinterpret_cast<const uint8_t *(*)(void *, size_t *)>(dlsym(lib, "comtest_stream_bytes")) : nullptr;
    if (!stream_new || !bytes) {
        state.SkipWithError("no partner stream");
        return;
    }
    BenchSpace space;
    size_t length = 0;
    for (auto _ : state) {
        ComObject *s = static_cast<ComObject *>(stream_new());
        if (stream_save_value(&space.root.value, s) != 0) state.SkipWithError("save failed");
        bytes(s, &length);  // back to the start
        LocalRoot back;
        roots_link(&back, 0);
        if (stream_load_value(&back.value, s) != 0) state.SkipWithError("load failed");
        roots_unlink(&back);
        slot_release(&back.value);
        com_release(s);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)length * 2);
}
BENCHMARK(BM_StreamSpace)->Unit(benchmark::kMillisecond);

void BM_XferSpaceMemory(benchmark::State &state) {
    BenchSpace space;
    std::vector<uint8_t> buffer(xfer_size(&space.root.value).bytes);
    for (auto _ : state) {
        mem_cursor_set(buffer.data(), buffer.size());
        xfer_write(&space.root.value, 0, mem_write, mem_seek, xfer_error_raise);
        LocalRoot back;
        roots_link(&back, 0);
        mem_cursor_set(buffer.data(), buffer.size());
        xfer_read(&back.value, 0, mem_read, xfer_error_raise, XferOptions{});
        roots_unlink(&back);
        slot_release(&back.value);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)buffer.size() * 2);
}
BENCHMARK(BM_XferSpaceMemory)->Unit(benchmark::kMillisecond);

}  // namespace
