// Compression services against the libraries called directly on the same buffer, and I-beam 220
// against the transfer writer and reader alone, in the same run.
//
//   Zip/Lz4/Random, /Repetitive         1(219⌶) of 100 MB of int8 data
//   Zip/Deflate6/Random, /Repetitive    2 6(219⌶) of the same
//   Library/Lz4/…, Library/Deflate6/…   LZ4_compress_default and compress2 level 6 on a C buffer
//   Transfer/Encode, Transfer/Decode    1(220⌶) and 0(220⌶) of 10^7 doubles
//   Xfer/Write, Xfer/Read               xfer_write and xfer_read of the same vector in memory
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <random>
#include <vector>
#include <zlib.h>

#include "bench_lines.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"
#include "xfer/xfer.h"

namespace {

const int64_t ZIP_BYTES = 100 << 20;
const char16_t RANDOM_DATA[] = u"B←¯129+?104857600⍴256";
const char16_t REPETITIVE_DATA[] = u"B←104857600⍴⍳100";

void compress_begin() { bench_session_begin((uint64_t)3 << 30); }

void zip_bench(benchmark::State &state, const char16_t *data, const char16_t *line) {
    compress_begin();
    harness_run({data});
    harness_run({line});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * ZIP_BYTES);
    harness_end();
}

std::vector<char> c_data(bool random) {
    std::vector<char> v((size_t)ZIP_BYTES);
    std::mt19937 rng(9);
    for (size_t i = 0; i < v.size(); i++) v[i] = random ? (char)rng() : (char)(1 + i % 100);
    return v;
}

void library_bench(benchmark::State &state, bool random, bool lz4) {
    std::vector<char> in = c_data(random);
    std::vector<char> out((size_t)(ZIP_BYTES + ZIP_BYTES / 255 + ZIP_BYTES / 1000 + 1024));
    for (auto _ : state) {
        if (lz4) {
            benchmark::DoNotOptimize(LZ4_compress_default(in.data(), out.data(), (int)ZIP_BYTES, (int)out.size()));
        } else {
            uLongf n = out.size();
            compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(in.data()),
                      (uLong)ZIP_BYTES, 6);
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(state.iterations() * ZIP_BYTES);
}

void ZipLz4Random(benchmark::State &s) { zip_bench(s, RANDOM_DATA, u"Z←1(219⌶)B"); }
void ZipLz4Repetitive(benchmark::State &s) { zip_bench(s, REPETITIVE_DATA, u"Z←1(219⌶)B"); }
void ZipDeflateRandom(benchmark::State &s) { zip_bench(s, RANDOM_DATA, u"Z←2 6(219⌶)B"); }
void ZipDeflateRepetitive(benchmark::State &s) { zip_bench(s, REPETITIVE_DATA, u"Z←2 6(219⌶)B"); }
void LibLz4Random(benchmark::State &s) { library_bench(s, true, true); }
void LibLz4Repetitive(benchmark::State &s) { library_bench(s, false, true); }
void LibDeflateRandom(benchmark::State &s) { library_bench(s, true, false); }
void LibDeflateRepetitive(benchmark::State &s) { library_bench(s, false, false); }
BENCHMARK(ZipLz4Random)->Name("Zip/Lz4/Random")->Unit(benchmark::kMillisecond);
BENCHMARK(LibLz4Random)->Name("Library/Lz4/Random")->Unit(benchmark::kMillisecond);
BENCHMARK(ZipLz4Repetitive)->Name("Zip/Lz4/Repetitive")->Unit(benchmark::kMillisecond);
BENCHMARK(LibLz4Repetitive)->Name("Library/Lz4/Repetitive")->Unit(benchmark::kMillisecond);
BENCHMARK(ZipDeflateRandom)->Name("Zip/Deflate6/Random")->Unit(benchmark::kMillisecond);
BENCHMARK(LibDeflateRandom)->Name("Library/Deflate6/Random")->Unit(benchmark::kMillisecond);
BENCHMARK(ZipDeflateRepetitive)->Name("Zip/Deflate6/Repetitive")->Unit(benchmark::kMillisecond);
BENCHMARK(LibDeflateRepetitive)->Name("Library/Deflate6/Repetitive")->Unit(benchmark::kMillisecond);

const char16_t DOUBLES_LINE[] = u"D←0.5×⍳10000000";
const int64_t DOUBLE_BYTES = 80000000;

void TransferEncode(benchmark::State &s) {
    compress_begin();
    harness_run({DOUBLES_LINE});
    harness_run({u"Z←1(220⌶)D"});
    for (auto _ : s) harness_repeat(1);
    s.SetBytesProcessed(s.iterations() * DOUBLE_BYTES);
    harness_end();
}
BENCHMARK(TransferEncode)->Name("Transfer/Encode")->Unit(benchmark::kMillisecond);

void TransferDecode(benchmark::State &s) {
    compress_begin();
    harness_run({DOUBLES_LINE, u"Z←1(220⌶)D"});
    harness_run({u"Y←0(220⌶)Z"});
    for (auto _ : s) harness_repeat(1);
    s.SetBytesProcessed(s.iterations() * DOUBLE_BYTES);
    harness_end();
}
BENCHMARK(TransferDecode)->Name("Transfer/Decode")->Unit(benchmark::kMillisecond);

void XferWrite(benchmark::State &s) {
    compress_begin();
    harness_run({DOUBLES_LINE});
    {
        Held d;
        d.root.value = harness_symbol(u"D")[SYM_VALUE];
        ws_add_ref(d.root.value);
        std::vector<uint8_t> out(xfer_size(d.slot()).bytes);
        for (auto _ : s) {
            mem_cursor_set(out.data(), out.size());
            xfer_write(d.slot(), 0, mem_write, mem_seek, xfer_error_raise);
        }
    }
    s.SetBytesProcessed(s.iterations() * DOUBLE_BYTES);
    harness_end();
}
BENCHMARK(XferWrite)->Name("Xfer/Write")->Unit(benchmark::kMillisecond);

void XferRead(benchmark::State &s) {
    compress_begin();
    harness_run({DOUBLES_LINE});
    std::vector<uint8_t> stream;
    {
        Held d;
        d.root.value = harness_symbol(u"D")[SYM_VALUE];
        ws_add_ref(d.root.value);
        stream.resize(xfer_size(d.slot()).bytes);
        mem_cursor_set(stream.data(), stream.size());
        xfer_write(d.slot(), 0, mem_write, mem_seek, xfer_error_raise);
    }
    XferOptions none = {};
    for (auto _ : s) {
        Held back;
        mem_cursor_set(stream.data(), stream.size());
        xfer_read(back.slot(), 0, mem_read, xfer_error_raise, none);
    }
    s.SetBytesProcessed(s.iterations() * DOUBLE_BYTES);
    harness_end();
}
BENCHMARK(XferRead)->Name("Xfer/Read")->Unit(benchmark::kMillisecond);

}  // namespace
