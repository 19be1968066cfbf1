// ⎕CSV import and export against plain C++ loops over the same bytes and numbers, in one run.
//
//   Csv/Import/Numbers   Z←⎕CSV F '' 2: about 100 MB, 10⁶ records of 10 numeric fields
//   Csv/Import/Quoted    Z←⎕CSV F '' 4: the same with every other field a quoted text
//   Split/Numbers        read the bytes, split them on commas and line ends and convert each
//                        field with strtod_l: the least a reader must do
//   Csv/Export/Numbers   Z←M ⎕CSV '': the imported 10⁶×10 matrix as one text
//   Printf/Numbers       snprintf("%.16G") of the same numbers into one buffer
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"

namespace {

const int RECORDS = 1000000, FIELDS = 10;

// A file made once and removed at exit: numbers like 123456.789, or every other field a
// quoted text holding a separator.
struct CsvBenchFile {
    std::string path;
    explicit CsvBenchFile(bool quoted) {
        const char *tmp = getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva_csv_" + (quoted ? "q" : "n") + "_" +
               std::to_string(getpid());
        std::string text;
        text.reserve((size_t)RECORDS * 100);
        char field[32];
        for (int r = 0; r < RECORDS; r++)
            for (int f = 0; f < FIELDS; f++) {
                if (quoted && f % 2) snprintf(field, sizeof field, "\"t,%05d\"", (r * 7 + f) % 99999);
                else snprintf(field, sizeof field, "%d.%03d", (r * 31 + f * 977) % 999999, (r + f) % 1000);
                text += field;
                text += f + 1 < FIELDS ? "," : "\r\n";
            }
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (write(fd, text.data(), text.size()) < 0) path.clear();
        close(fd);
    }
    ~CsvBenchFile() { unlink(path.c_str()); }
};

CsvBenchFile &numbers_file() {
    static CsvBenchFile f(false);
    return f;
}
CsvBenchFile &quoted_file() {
    static CsvBenchFile f(true);
    return f;
}

std::u16string utf16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

int64_t file_bytes(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY);
    int64_t n = lseek(fd, 0, SEEK_END);
    close(fd);
    return n;
}

void import_csv(benchmark::State &state, CsvBenchFile &f, int type) {
    harness_begin((uint64_t)6 << 30);
    harness_run({u"Z←⎕CSV '" + utf16(f.path) + u"' '' " + (char16_t)(u'0' + type)});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * file_bytes(f.path));
    harness_end();
}
void BM_CsvImportNumbers(benchmark::State &state) { import_csv(state, numbers_file(), 2); }
BENCHMARK(BM_CsvImportNumbers)->Name("Csv/Import/Numbers")->Unit(benchmark::kMillisecond);
void BM_CsvImportQuoted(benchmark::State &state) { import_csv(state, quoted_file(), 4); }
BENCHMARK(BM_CsvImportQuoted)->Name("Csv/Import/Quoted")->Unit(benchmark::kMillisecond);

// The baseline: the bytes read, split on commas and line ends, each field converted.
void BM_SplitNumbers(benchmark::State &state) {
    CsvBenchFile &f = numbers_file();
    int64_t n = file_bytes(f.path);
    std::vector<char> bytes((size_t)n + 1);
    std::vector<double> values((size_t)RECORDS * FIELDS);
    locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    for (auto _ : state) {
        int fd = open(f.path.c_str(), O_RDONLY);
        int64_t got = 0;
        for (ssize_t k; got < n && (k = read(fd, bytes.data() + got, (size_t)(n - got))) > 0;) got += k;
        close(fd);
        bytes[(size_t)got] = 0;
        size_t count = 0;
        char field[64];
        for (int64_t i = 0; i < got;) {
            int64_t j = i;
            while (j < got && bytes[(size_t)j] != ',' && bytes[(size_t)j] != '\r' && bytes[(size_t)j] != '\n') j++;
            size_t len = (size_t)(j - i) < sizeof field - 1 ? (size_t)(j - i) : sizeof field - 1;
            memcpy(field, bytes.data() + i, len);
            field[len] = 0;
            if (count < values.size()) values[count++] = strtod_l(field, nullptr, c);
            i = j + 1;
            if (j < got && bytes[(size_t)j] == '\r') i++;
        }
        benchmark::DoNotOptimize(values.data());
    }
    freelocale(c);
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_SplitNumbers)->Name("Split/Numbers")->Unit(benchmark::kMillisecond);

void BM_CsvExportNumbers(benchmark::State &state) {
    harness_begin((uint64_t)6 << 30);
    harness_run({u"M←⎕CSV '" + utf16(numbers_file().path) + u"' '' 2", u"Z←M ⎕CSV ''"});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * file_bytes(numbers_file().path));
    harness_end();
}
BENCHMARK(BM_CsvExportNumbers)->Name("Csv/Export/Numbers")->Unit(benchmark::kMillisecond);

// The baseline: the same numbers printed into one buffer.
void BM_PrintfNumbers(benchmark::State &state) {
    harness_begin((uint64_t)6 << 30);
    harness_run({u"M←⎕CSV '" + utf16(numbers_file().path) + u"' '' 2", u"N←,M"});
    Word *v = ws_ptr(harness_symbol(u"N")[SYM_VALUE]);
    int64_t n = (int64_t)ws_array_count(v);
    std::vector<double> numbers((size_t)n);
    memcpy(numbers.data(), ws_array_data(v), (size_t)n * 8);
    harness_end();
    std::vector<char> out((size_t)n * 26);
    for (auto _ : state) {
        size_t at = 0;
        for (double x : numbers) at += (size_t)snprintf(out.data() + at, 26, "%.16G", x) + 1;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * file_bytes(numbers_file().path));
}
BENCHMARK(BM_PrintfNumbers)->Name("Printf/Numbers")->Unit(benchmark::kMillisecond);

}  // namespace
