// Text files: reading a 100 MB UTF-8 file and a file of 10⁶ lines (as one text and as lines)
// and writing them back, against read and write of the same bytes with a plain UTF-8 decode
// loop. The writer syncs its file before publishing it, so its baseline is a write and an
// fsync of the bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"
#include "files/textfile.h"
#include "names/external/using.h"

namespace {

const int64_t BIG_BYTES = 100 << 20;
const int LINES = 1000000;

std::string temp_name(const char *tag) {
    const char *tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva_text_" + tag + "_" + std::to_string(getpid());
}

// A file made once and removed at exit: 100 MB of lines of mostly ASCII text with a
// two-byte character now and then, or 10⁶ short lines.
struct TextBenchFile {
    std::string path;
    std::u32string name;
    explicit TextBenchFile(int lines) {
        path = temp_name(lines ? "lines" : "big");
        std::string text;
        if (lines) {
            for (int i = 0; i < lines; i++) text += "line " + std::to_string(i) + "\r\n";
        } else {
            std::string line = "The quick brown fox jumps over the lazy dog, caf\xC3\xA9 cr\xC3\xA8me.\r\n";
            while ((int64_t)text.size() < BIG_BYTES) text += line;
        }
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (write(fd, text.data(), text.size()) < 0) path.clear();
        close(fd);
        name.assign(path.begin(), path.end());
    }
    ~TextBenchFile() { unlink(path.c_str()); }
};

TextBenchFile &big_file() {
    static TextBenchFile f(0);
    return f;
}
TextBenchFile &lines_file() {
    static TextBenchFile f(LINES);
    return f;
}

std::string read_bytes(const std::string &path) {
    std::string s;
    int fd = open(path.c_str(), O_RDONLY);
    char buf[1 << 16];
    for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;) s.append(buf, (size_t)k);
    close(fd);
    return s;
}

void bench_read(benchmark::State &state, TextBenchFile &f, int flags) {
    bench_big_session();
    Held content;
    int ending;
    int64_t bytes = (int64_t)read_bytes(f.path).size();
    for (auto _ : state) {
        slot_release(content.slot());
        text_read_file(f.name.c_str(), flags, 0, content.slot(), &ending, nullptr, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    slot_release(content.slot());
    harness_end();
}

void BM_NgetBig(benchmark::State &state) { bench_read(state, big_file(), 0); }
BENCHMARK(BM_NgetBig)->Unit(benchmark::kMillisecond);
void BM_NgetLinesAsText(benchmark::State &state) { bench_read(state, lines_file(), 0); }
BENCHMARK(BM_NgetLinesAsText)->Unit(benchmark::kMillisecond);
void BM_NgetLines(benchmark::State &state) { bench_read(state, lines_file(), 1); }
BENCHMARK(BM_NgetLines)->Unit(benchmark::kMillisecond);

// Baseline: read the bytes and decode them with a plain loop into code points.
void bench_plain_read(benchmark::State &state, TextBenchFile &f) {
    int64_t bytes = (int64_t)read_bytes(f.path).size();
    std::vector<uint8_t> buffer((size_t)bytes + 8);
    std::vector<uint32_t> chars((size_t)bytes);
    for (auto _ : state) {
        int fd = open(f.path.c_str(), O_RDONLY);
        int64_t got = 0;
        for (ssize_t k; got < bytes && (k = read(fd, buffer.data() + got, (size_t)(bytes - got))) > 0;) got += k;
        close(fd);
        int64_t n = 0;
        for (int64_t i = 0; i < got;) {
            uint32_t c;
            int k = buffer[i] < 0x80 ? (c = buffer[i], 1) : utf8_decode_char(&c, buffer.data() + i);
            if (k < 1) break;
            chars[(size_t)n++] = c;
            i += k;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
void BM_PlainReadDecodeBig(benchmark::State &state) { bench_plain_read(state, big_file()); }
BENCHMARK(BM_PlainReadDecodeBig)->Unit(benchmark::kMillisecond);
void BM_PlainReadDecodeLines(benchmark::State &state) { bench_plain_read(state, lines_file()); }
BENCHMARK(BM_PlainReadDecodeLines)->Unit(benchmark::kMillisecond);

void bench_write(benchmark::State &state, TextBenchFile &f, int flags) {
    bench_big_session();
    Held content;
    int ending;
    text_read_file(f.name.c_str(), flags, 0, content.slot(), &ending, nullptr, nullptr);
    std::u32string out = f.name + U".out";
    int64_t bytes = 0;
    for (auto _ : state) bytes = text_write_file(out.c_str(), content.slot(), 1, ENC_UTF8, LE_CRLF, nullptr);
    state.SetBytesProcessed(state.iterations() * bytes);
    unlink((f.path + ".out").c_str());
    slot_release(content.slot());
    harness_end();
}
void BM_NputBig(benchmark::State &state) { bench_write(state, big_file(), 0); }
BENCHMARK(BM_NputBig)->Unit(benchmark::kMillisecond);
void BM_NputLines(benchmark::State &state) { bench_write(state, lines_file(), 1); }
BENCHMARK(BM_NputLines)->Unit(benchmark::kMillisecond);

// Baseline: write the same bytes and sync them.
void bench_plain_write(benchmark::State &state, TextBenchFile &f) {
    std::string bytes = read_bytes(f.path);
    std::string out = f.path + ".plain";
    for (auto _ : state) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (size_t done = 0; done < bytes.size();) {
            ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
            if (k <= 0) break;
            done += (size_t)k;
        }
        fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
    unlink(out.c_str());
}
void BM_PlainWriteBig(benchmark::State &state) { bench_plain_write(state, big_file()); }
BENCHMARK(BM_PlainWriteBig)->Unit(benchmark::kMillisecond);
void BM_PlainWriteLines(benchmark::State &state) { bench_plain_write(state, lines_file()); }
BENCHMARK(BM_PlainWriteLines)->Unit(benchmark::kMillisecond);

}  // namespace
