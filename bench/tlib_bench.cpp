// The type-library records, against what the same work costs in a plain C++ structure, in the
// same run:
//
//   TlibLookupScan      10⁴ property lookups by name (ignoring case) over an interface of 500
//                       gets, the tables scanned in order
//   TlibLookupHashed    10⁴ probes of a std::unordered_map of the same names, built once
//   TlibGrowGenerated   2,000 generated members added one by one (each copies the methods table)
//   TlibGrowVector      2,000 appends of the same names to a std::vector
//   TlibReadLibrary     a library of one dispatch interface of 5,000 methods (written by the
//                       type-library writer) read into records, quietly, then unloaded
//   TlibTypeInfoPass    the type-information layer's own pass over it: the attributes, every
//                       function's description and names asked for and given back
//   TlibFindInterface   tlib_find_interface by IID of each of 200 interfaces of a library
//
// The first pair shows what the linear scans cost; the second the quadratic copy of growing a
// table a member at a time; the third what the reader adds to the layer it reads through.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_heap.h"
#include "com/tlib/tlib.h"
#include "host/com/typelib.h"
#include "memory/pockutil.h"

namespace {

const int TLIB_BENCH_MEMBERS = 500, TLIB_BENCH_LOOKUPS = 10000, TLIB_BENCH_GENERATED = 2000;

std::u16string tlib_bench_name(int i) {
    std::string s = "Member" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// An interface of n gets made with the constructors.
Word tlib_bench_interface(LocalRoot *lib, int n) {
    tlib_new_interface(&lib->value, ComGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    LocalRoot table;
    roots_link(&table, tlib_new_member_table((Word)n));
    for (int i = 0; i < n; i++) {
        std::u16string name = tlib_bench_name(i);
        const char16_t *names[] = {name.c_str()};
        Word v = tlib_names_vector(names, 1);
        tlib_member_slot(table.value, (Word)i, MS_NAMES) = v;
    }
    roots_unlink(&table);
    tlib_slot(tlib_slot(lib->value, TL_INTERFACES), IF_GETS) = table.value;
    return tlib_slot(lib->value, TL_INTERFACES);
}

void TlibLookupScan(benchmark::State &state) {
    BenchHeap heap(645);
    LocalRoot lib;
    roots_link(&lib, tlib_new_library());
    Word iface = tlib_bench_interface(&lib, TLIB_BENCH_MEMBERS);
    std::vector<std::u16string> probes;
    for (int k = 0; k < TLIB_BENCH_LOOKUPS; k++) probes.push_back(tlib_bench_name(k * 7 % TLIB_BENCH_MEMBERS));
    for (auto _ : state) {
        int found = 0;
        for (const auto &p : probes) found += tlib_lookup_property(iface, p.c_str(), nullptr, 0, 1, nullptr) > 0;
        benchmark::DoNotOptimize(found);
    }
    roots_unlink(&lib);
    slot_release(&lib.value);
}
BENCHMARK(TlibLookupScan)->Unit(benchmark::kMillisecond);

void TlibLookupHashed(benchmark::State &state) {
    std::unordered_map<std::u16string, int> names;
    for (int i = 0; i < TLIB_BENCH_MEMBERS; i++) names[tlib_bench_name(i)] = i;
    std::vector<std::u16string> probes;
    for (int k = 0; k < TLIB_BENCH_LOOKUPS; k++) probes.push_back(tlib_bench_name(k * 7 % TLIB_BENCH_MEMBERS));
    for (auto _ : state) {
        int found = 0;
        for (const auto &p : probes) found += names.count(p) > 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(TlibLookupHashed)->Unit(benchmark::kMillisecond);

void TlibGrowGenerated(benchmark::State &state) {
    BenchHeap heap(645);
    std::vector<std::u16string> names;
    for (int i = 0; i < TLIB_BENCH_GENERATED; i++) names.push_back(tlib_bench_name(i));
    for (auto _ : state) {
        LocalRoot lib, iface, name;
        roots_link(&lib, tlib_new_library());
        roots_link(&iface);
        roots_link(&name);
        for (const auto &n : names) {
            slot_release(&name.value);
            name.value = ws_word(pk_vector_from_wstr(n.c_str()));
            tlib_add_generated_property(0, &lib.value, &iface.value, name.value, 1);
        }
        roots_pop_to(&lib);
    }
}
BENCHMARK(TlibGrowGenerated)->Unit(benchmark::kMillisecond);

void TlibGrowVector(benchmark::State &state) {
    std::vector<std::u16string> names;
    for (int i = 0; i < TLIB_BENCH_GENERATED; i++) names.push_back(tlib_bench_name(i));
    for (auto _ : state) {
        std::vector<std::u16string> members;
        for (const auto &n : names) members.push_back(n);
        benchmark::DoNotOptimize(members.data());
    }
}
BENCHMARK(TlibGrowVector)->Unit(benchmark::kMillisecond);

const int TLIB_BENCH_READ_MEMBERS = 5000, TLIB_BENCH_INTERFACES = 200;

// The library of 5,000 methods, written once and loaded.
ComObject *tlib_bench_library() {
    static ComObject *lib;
    if (lib) return lib;
    const char16_t *path = u"/tmp/quorva-tlib-bench.tlb";
    ComObject *made = nullptr, *cti = nullptr;
    if (CreateTypeLib2(SYS_WIN64, path, &made) != COM_S_OK) return nullptr;
    ComGuid g = {0x7B3D0E11, 0x2C4A, 0x4F61, {0x8A, 0x90, 0, 0, 0, 0, 0x0B, 0x01}};
    com_call<HResult>(made, CTL_SETGUID, &g);
    com_call<HResult>(made, CTL_CREATETYPEINFO, u"IMany", TKIND_DISPATCH, &cti);
    g.d4[7] = 2;
    com_call<HResult>(cti, CTI_SETGUID, &g);
    // Each method m(a, b) of a long and a text, returning a double.
    ELEMDESC params[2] = {};
    params[0].tdesc.vt = VT_I4;
    params[1].tdesc.vt = VT_BSTR;
    params[0].paramdesc.wParamFlags = params[1].paramdesc.wParamFlags = PARAMFLAG_FIN;
    for (int i = 0; i < TLIB_BENCH_READ_MEMBERS; i++) {
        FUNCDESC d = {};
        d.memid = i + 1;
        d.lprgelemdescParam = params;
        d.funckind = FUNC_DISPATCH;
        d.invkind = INVOKE_FUNC;
        d.callconv = CC_STDCALL;
        d.cParams = 2;
        d.elemdescFunc.tdesc.vt = VT_R8;
        com_call<HResult>(cti, CTI_ADDFUNCDESC, (uint32_t)i, &d);
        std::u16string name = tlib_bench_name(i);
        const char16_t *names[] = {name.c_str(), u"a", u"b"};
        com_call<HResult>(cti, CTI_SETFUNCANDPARAMNAMES, (uint32_t)i, const_cast<char16_t **>(names), 3u);
    }
    com_call<HResult>(cti, CTI_LAYOUT);
    com_release(cti);
    com_call<HResult>(made, CTL_SAVEALLCHANGES);
    com_release(made);
    if (LoadTypeLib(path, &lib) != COM_S_OK) lib = nullptr;
    return lib;
}

void TlibReadLibrary(benchmark::State &state) {
    BenchHeap heap(645);
    ComObject *tl = tlib_bench_library();
    TLIBATTR *attr = nullptr;
    com_call<HResult>(tl, TLS_GETLIBATTR, &attr);
    for (auto _ : state) tlib_unload(tlib_read_library(tl, attr, TLR_QUIET));
    com_call<void>(tl, TLS_RELEASETLIBATTR, attr);
}
BENCHMARK(TlibReadLibrary)->Unit(benchmark::kMillisecond);

void TlibTypeInfoPass(benchmark::State &state) {
    ComObject *tl = tlib_bench_library();
    for (auto _ : state) {
        ComObject *ti = nullptr;
        typelib_type_info(tl, 0, &ti);
        TYPEATTR *attr = nullptr;
        typeinfo_type_attr(ti, &attr);
        for (uint32_t f = 0; f < attr->cFuncs; f++) {
            FUNCDESC *d = nullptr;
            if (typeinfo_func_desc(ti, f, &d) != COM_S_OK) continue;
            BSTR names[32] = {};
            uint32_t n = 0;
            typeinfo_names(ti, d->memid, names, 32, &n);
            for (uint32_t k = 0; k < n; k++) SysFreeString(names[k]);
            typeinfo_release_func_desc(ti, d);
        }
        typeinfo_release_type_attr(ti, attr);
        com_release(ti);
    }
}
BENCHMARK(TlibTypeInfoPass)->Unit(benchmark::kMillisecond);

void TlibFindInterface(benchmark::State &state) {
    BenchHeap heap(645);
    LocalRoot lib;
    roots_link(&lib, tlib_new_library());
    std::vector<ComGuid> iids;
    for (int i = 0; i < TLIB_BENCH_INTERFACES; i++) {
        ComGuid g = {0x7B3D0E11, 0x2C4A, 0x4F61, {0x8A, 0x90, 0, 0, 0, 0, (uint8_t)(i >> 8), (uint8_t)i}};
        iids.push_back(g);
        tlib_new_interface(&lib.value, g);
    }
    tlib_link_library(ws_counted(lib.value));
    for (auto _ : state) {
        int found = 0;
        for (const ComGuid &g : iids) found += tlib_find_interface(0, g, 0, 0) != 0;
        benchmark::DoNotOptimize(found);
    }
    tlib_unload_all();
    roots_unlink(&lib);
    slot_release(&lib.value);
}
BENCHMARK(TlibFindInterface)->Unit(benchmark::kMicrosecond);

}  // namespace
