// The date controls' day numbers against the C library's own conversions, in one run: 10^6
// dates spread over 1601 to 2400 each way.
//
//   Idn/ToDate     cal_systemtime_from_idn of each day number
//   Idn/FromDate   cal_idn_from_date of each date
//   Libc/ToDate    gmtime_r of the same days as seconds since 1970
//   Libc/FromDate  timegm of the same dates
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "controls/calendar.h"

namespace {

const int CALBENCH_COUNT = 1000000;
const int32_t CALBENCH_FIRST = -109206, CALBENCH_SPAN = 292000;  // 1601 to about 2400
const int64_t CALBENCH_EPOCH_IDN = 25568;                           // 1 January 1970

std::vector<int32_t> calbench_days() {
    std::vector<int32_t> days(CALBENCH_COUNT);
    uint32_t x = 12345;
    for (int32_t &d : days) {
        x = x * 1103515245u + 12345u;
        d = CALBENCH_FIRST + (int32_t)((x >> 8) % CALBENCH_SPAN);
    }
    return days;
}

void BM_IdnToDate(benchmark::State &state) {
    std::vector<int32_t> days = calbench_days();
    int64_t sum = 0;
    for (auto _ : state) {
        for (int32_t d : days) {
            QwSystemTime t;
            cal_systemtime_from_idn(d, &t);
            sum += t.wDay;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * CALBENCH_COUNT);
}

void BM_IdnFromDate(benchmark::State &state) {
    std::vector<QwSystemTime> dates(CALBENCH_COUNT);
    std::vector<int32_t> days = calbench_days();
    for (size_t i = 0; i < dates.size(); i++) cal_systemtime_from_idn(days[i], &dates[i]);
    int64_t sum = 0;
    for (auto _ : state)
        for (const QwSystemTime &t : dates) sum += cal_idn_from_date(t.wYear, t.wMonth, t.wDay);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * CALBENCH_COUNT);
}

void BM_LibcToDate(benchmark::State &state) {
    std::vector<int32_t> days = calbench_days();
    int64_t sum = 0;
    for (auto _ : state) {
        for (int32_t d : days) {
            time_t s = (time_t)((d - CALBENCH_EPOCH_IDN) * 86400LL);
            struct tm tm;
            gmtime_r(&s, &tm);
            sum += tm.tm_mday;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * CALBENCH_COUNT);
}

void BM_LibcFromDate(benchmark::State &state) {
    std::vector<struct tm> dates(CALBENCH_COUNT);
    std::vector<int32_t> days = calbench_days();
    for (size_t i = 0; i < dates.size(); i++) {
        time_t s = (time_t)((days[i] - CALBENCH_EPOCH_IDN) * 86400LL);
        gmtime_r(&s, &dates[i]);
    }
    int64_t sum = 0;
    for (auto _ : state)
        for (struct tm t : dates) sum += (int64_t)timegm(&t);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * CALBENCH_COUNT);
}

}  // namespace

BENCHMARK(BM_IdnToDate)->Name("Idn/ToDate")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdnFromDate)->Name("Idn/FromDate")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcToDate)->Name("Libc/ToDate")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcFromDate)->Name("Libc/FromDate")->Unit(benchmark::kMillisecond);
