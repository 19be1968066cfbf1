// Edit field types against the plain work beside them, in the same run: (a) 10⁶ LongNumeric
// texts ("1,234,567.89") parsed by the field parser against ⎕VFI of the same texts with their
// thousands separators removed, one call per text; (b) 10⁶ day numbers shown in a short date
// format ("dd/mm/yyyy") against strftime ("%d/%m/%Y") of the same dates, their calendar fields
// made beforehand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "com/idn.h"
#include "decimal/numtext.h"
#include "gui/props/fieldtypes.h"
#include "harness.h"
#include "memory/regs.h"
#include "sysfns/quadvfi.h"

namespace {

const int FIELDTYPES_BENCH_COUNT = 1000000, FIELDTYPES_BENCH_DISTINCT = 1000;

void fieldtypes_bench_locale() {
    LocaleFieldCache c{};
    c.thousands = u',';
    c.decimal = u'.';
    c.date_sep = u'/';
    c.time_sep = u':';
    c.currency = u"£";
    c.short_date = u"dd/mm/yyyy";
    c.long_date = u"dddd' 'd' 'mmmm' 'yyyy";
    c.currency_digits = 2;
    c.negative_pattern = 1;
    for (int i = 0; i < 7; i++) c.day[i] = c.day_abbrev[i] = u"Day";
    for (int i = 0; i < 12; i++) c.month[i] = c.month_abbrev[i] = u"Mon";
    field_locale_set(&c);
}

// The distinct texts: with separators, or without them.
std::vector<std::u16string> fieldtypes_bench_texts(bool separators) {
    std::vector<std::u16string> texts;
    uint64_t x = 12345;
    for (int i = 0; i < FIELDTYPES_BENCH_DISTINCT; i++) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        std::string digits = std::to_string((x >> 20) % 100000000000ull);
        std::u16string t;
        for (size_t k = 0; k < digits.size(); k++) {
            t += (char16_t)digits[k];
            size_t left = digits.size() - k - 1;
            if (separators && left && left % 3 == 0) t += u',';
        }
        t += u".";
        t += (char16_t)(u'0' + x % 10);
        t += (char16_t)(u'0' + x / 10 % 10);
        texts.push_back(t);
    }
    return texts;
}

void BM_FieldParseLongNumeric(benchmark::State &state) {
    harness_begin(64 << 20);
    fieldtypes_bench_locale();
    std::vector<std::u16string> texts = fieldtypes_bench_texts(true);
    for (auto _ : state) {
        double sum = 0;
        NumRecord r{};
        for (int k = 0; k < FIELDTYPES_BENCH_COUNT; k++) {
            const std::u16string &t = texts[(size_t)(k % FIELDTYPES_BENCH_DISTINCT)];
            if (field_parse_number(t.data(), t.size(), true, -1, NUM_MODE_DOUBLE, &r)) sum += r.value[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * FIELDTYPES_BENCH_COUNT);
    field_locale_free();
    harness_end();
}
BENCHMARK(BM_FieldParseLongNumeric)->Unit(benchmark::kMillisecond);

void BM_FieldVfiSameTextsBaseline(benchmark::State &state) {
    harness_begin(64 << 20);
    std::vector<std::u16string> texts = fieldtypes_bench_texts(false);
    // The texts as character vectors, held by a nested vector in a local root.
    LocalRoot all;
    roots_link(&all, ws_word(ws_alloc_array(ET_POINTER, 1, FIELDTYPES_BENCH_DISTINCT)));
    for (int i = 0; i < FIELDTYPES_BENCH_DISTINCT; i++) {
        const std::u16string &t = texts[(size_t)i];
        Word *v = ws_alloc_array(ET_CHAR8, 1, t.size());
        for (size_t k = 0; k < t.size(); k++) ((char *)ws_array_data(v))[k] = (char)t[k];
        ws_array_data(ws_ptr(all.value))[i] = ws_word(v);
    }
    for (auto _ : state) {
        for (int k = 0; k < FIELDTYPES_BENCH_COUNT; k++) {
            Rarg() = ws_array_data(ws_ptr(all.value))[k % FIELDTYPES_BENCH_DISTINCT];
            quad_vfi();
            slot_release(&Rslt());
        }
    }
    Rarg() = 0;
    roots_unlink(&all);
    slot_release(&all.value);
    state.SetItemsProcessed(state.iterations() * FIELDTYPES_BENCH_COUNT);
    harness_end();
}
BENCHMARK(BM_FieldVfiSameTextsBaseline)->Unit(benchmark::kMillisecond);

void BM_FieldFormatDates(benchmark::State &state) {
    harness_begin(64 << 20);
    fieldtypes_bench_locale();
    const std::u16string format = u"dd/mm/yyyy";
    char16_t out[64];
    for (auto _ : state) {
        size_t n = 0;
        for (int k = 0; k < FIELDTYPES_BENCH_COUNT; k++)
            if (field_format_date(30000 + k % 40000, format, out, 64)) n += out[0];
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * FIELDTYPES_BENCH_COUNT);
    field_locale_free();
    harness_end();
}
BENCHMARK(BM_FieldFormatDates)->Unit(benchmark::kMillisecond);

void BM_FieldStrftimeDatesBaseline(benchmark::State &state) {
    std::vector<struct tm> days(40000);
    for (int d = 0; d < 40000; d++) {
        int y, m, day;
        day1600_to_date(30000 + d + IDN_DAY1600_SHIFT, &y, &m, &day);
        days[(size_t)d] = tm{};
        days[(size_t)d].tm_year = y - 1900;
        days[(size_t)d].tm_mon = m;
        days[(size_t)d].tm_mday = day;
    }
    char out[64];
    for (auto _ : state) {
        size_t n = 0;
        for (int k = 0; k < FIELDTYPES_BENCH_COUNT; k++) n += strftime(out, sizeof out, "%d/%m/%Y", &days[(size_t)(k % 40000)]);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * FIELDTYPES_BENCH_COUNT);
}
BENCHMARK(BM_FieldStrftimeDatesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
