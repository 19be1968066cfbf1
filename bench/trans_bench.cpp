// The session's display path through the terminal layer: 10^6 characters through tt_put_char
// with the built-in table and the stream writer, against the UTF-8 writer alone and one write of
// the same UTF-8 bytes. All write to /dev/null, so the differences are the per-character paths.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "display/channel.h"
#include "files/trans.h"
#include "names/external/using.h"

namespace {

const int TRANS_CHARS = 1000000;

// Mixed text: ASCII with a few APL symbols and accented letters, as a display writes it.
std::u32string sample() {
    const std::u32string piece = U"  1 2 3 ⍳⍴ héllo 42.5\r";
    std::u32string s;
    while (s.size() < (size_t)TRANS_CHARS) s += piece;
    s.resize(TRANS_CHARS);
    return s;
}

void TtPutChar(benchmark::State &state) {
    std::u32string text = sample();
    FILE *f = fopen("/dev/null", "w");
    tt_builtin_init();
    TransStream stream{tt_builtin_other, {0, 0}, 0, 0, 1};
    TtOutputState saved;
    tt_capture_begin(&saved, &stream);
    tt_open_output_stream(f, nullptr);
    tt_set_writer(&tt_stream_writer);
    for (auto _ : state) {
        for (char32_t c : text) tt_put_char(c);
        fflush(f);
    }
    tt_capture_end(&saved);
    fclose(f);
    state.SetItemsProcessed(state.iterations() * TRANS_CHARS);
}
BENCHMARK(TtPutChar)->Unit(benchmark::kMillisecond);

// The session's UTF-8 writer on its own, without the terminal layer in front.
void StreamPutUtf8(benchmark::State &state) {
    std::u32string text = sample();
    FILE *f = fopen("/dev/null", "w");
    for (auto _ : state) {
        for (char32_t c : text) stream_put_utf8(f, c);
        fflush(f);
    }
    fclose(f);
    state.SetItemsProcessed(state.iterations() * TRANS_CHARS);
}
BENCHMARK(StreamPutUtf8)->Unit(benchmark::kMillisecond);

void WriteUtf8(benchmark::State &state) {
    std::u32string text = sample();
    std::string bytes;
    for (char32_t c : text) {
        uint8_t utf8[8];
        int n = utf8_encode_char(c == U'\r' ? U'\n' : c, utf8);
        bytes.append(reinterpret_cast<char *>(utf8), (size_t)n);
    }
    int fd = open("/dev/null", O_WRONLY);
    for (auto _ : state) benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    close(fd);
    state.SetItemsProcessed(state.iterations() * TRANS_CHARS);
}
BENCHMARK(WriteUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
