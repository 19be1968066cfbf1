// 10^4 ⎕FAPPEND of a small array to one component file, then 10^4 ⎕FREAD of them back, each from
// a :For loop of a defined function, against SQLite (the sqlite3 library) storing the same rows in
// one table of blobs, in the same run. The array is 'name' 42 (3.5 1 2); each SQLite row holds a
// blob of the bytes ⎕FAPPEND writes for it (the array's transfer form, as ⎕FREAD reads it back).
// Neither side syncs: a new component file (journaling level 1 with checksums, the default) does
// not call fsync, and SQLite runs with PRAGMA synchronous=OFF. SQLite's journal, as a file's
// journaling level, keeps a file whole when the process stops between writes; it is run in its
// default rollback-journal mode (DELETE) and in write-ahead-log mode (WAL). Inserts are single
// statements (one transaction each, as each ⎕FAPPEND is one operation); reads select a row by its
// integer key.
//
//   Files/Append, Files/Read        counters ms (the 10^4 operations)
//   Sqlite/Insert/<mode>, Sqlite/Select/<mode>
//                                   counters ms and ratio (the component file's ms over these)
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "harness.h"

namespace {

const int CF_ROWS = 10000;
const int CF_BLOB_BYTES = 184;  // what the component's array takes in the file, its header left out

// The component file's medians over the iterations (each a new file), kept for the ratios.
double cf_append_ms, cf_read_ms;

void BM_FilesAppendRead(benchmark::State &state) {
    std::vector<double> append, read;
    for (auto _ : state) {
        BenchDir d("quorva_cfsqlite");
        harness_begin();
        harness_run({d.name() + u" ⎕FCREATE 1", u"A←'name' 42 (3.5 1 2)",
                     u"⎕FX 'W n;i' ':For i :In ⍳n' '{}A ⎕FAPPEND 1' ':EndFor'",
                     u"⎕FX 'R n;i' ':For i :In ⍳n' '{}⎕FREAD 1 i' ':EndFor'"});
        double t = bench_now_ms();
        harness_run({u"W 10000"});
        append.push_back(bench_now_ms() - t);
        t = bench_now_ms();
        harness_run({u"R 10000"});
        read.push_back(bench_now_ms() - t);
        harness_run({u"⎕FUNTIE 1"});
        harness_end();
    }
    cf_append_ms = bench_median(append);
    cf_read_ms = bench_median(read);
    state.counters["append_ms"] = cf_append_ms;
    state.counters["read_ms"] = cf_read_ms;
}
BENCHMARK(BM_FilesAppendRead)->Name("Files/AppendRead")->Iterations(5)->Unit(benchmark::kMillisecond);

// The same rows in SQLite in the journal mode given; counters as above, the ratios against the
// component file's figures of the same run.
void BM_Sqlite(benchmark::State &state, const char *mode) {
    std::vector<double> insert, select;
    std::vector<unsigned char> blob(CF_BLOB_BYTES, 7);
    for (auto _ : state) {
        BenchDir d("quorva_sqlite");
        std::string path = d.dir + "/t.db";
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            state.SkipWithError("sqlite3_open");
            break;
        }
        std::string pragmas = std::string("PRAGMA journal_mode=") + mode + "; PRAGMA synchronous=OFF;";
        sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE c(n INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr);
        sqlite3_stmt *ins = nullptr, *sel = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO c(v) VALUES(?)", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "SELECT v FROM c WHERE n=?", -1, &sel, nullptr);
        double t = bench_now_ms();
        for (int i = 0; i < CF_ROWS; i++) {
            sqlite3_bind_blob(ins, 1, blob.data(), (int)blob.size(), SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("insert");
            sqlite3_reset(ins);
        }
        insert.push_back(bench_now_ms() - t);
        int64_t bytes = 0;
        t = bench_now_ms();
        for (int i = 1; i <= CF_ROWS; i++) {
            sqlite3_bind_int(sel, 1, i);
            if (sqlite3_step(sel) == SQLITE_ROW) bytes += sqlite3_column_bytes(sel, 0);
            sqlite3_reset(sel);
        }
        select.push_back(bench_now_ms() - t);
        if (bytes != (int64_t)CF_ROWS * CF_BLOB_BYTES) state.SkipWithError("select");
        sqlite3_finalize(ins);
        sqlite3_finalize(sel);
        sqlite3_close(db);
        unlink((path + "-wal").c_str());
        unlink((path + "-shm").c_str());
        unlink(path.c_str());
    }
    double i = bench_median(insert), s = bench_median(select);
    state.counters["insert_ms"] = i;
    state.counters["select_ms"] = s;
    if (cf_append_ms > 0) {
        state.counters["append_ratio"] = cf_append_ms / i;
        state.counters["read_ratio"] = cf_read_ms / s;
    }
}
BENCHMARK_CAPTURE(BM_Sqlite, Delete, "DELETE")->Name("Sqlite/Delete")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sqlite, Wal, "WAL")->Name("Sqlite/Wal")->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
