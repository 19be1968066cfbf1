// Values across COM, each against a baseline in the same run:
//
//   SaToApl/R8, SaToApl/I4      sa_to_apl of 10⁶ elements, against Memcpy of the same bytes
//   AplToSa/R8, AplToSa/I4      apl_to_sa of 10⁶ items, against the same Memcpy
//   SaToApl/Matrix, AplToSa/Matrix   a 1000×1000 int32 matrix both ways, against Transpose (⍉ of
//                               the same matrix: the transposition is the cost)
//   SaToApl/Variant             10⁵ VT_VARIANT elements of mixed scalars
//   Bstr                        bstr_from_array of 10⁶ characters, against BstrCopy (a plain
//                               widening copy into a BSTR of the same length)
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "com/vconv.h"
#include "harness.h"
#include "names/symtab.h"

namespace {

const Word VCB_N = 1000000;

// The value of a name the harness made, uncounted.
Word vcb_value(const char16_t *name) { return harness_symbol(name)[SYM_VALUE]; }

void vcb_begin(const std::vector<std::u16string> &lines) {
    harness_begin((uint64_t)1 << 30);
    harness_run(lines);
    err_main_started = 1;  // the conversions' guards work as inside the main loop
}

void vcb_end() {
    err_main_started = 0;
    harness_end();
}

void BM_VconvMemcpy(benchmark::State &state) {
    std::vector<uint8_t> a((size_t)(VCB_N * state.range(0))), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_VconvMemcpy)->Arg(8)->Arg(4);

SAFEARRAY *vcb_sa(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds) {
    SAFEARRAY *sa = SafeArrayCreate(vt, (uint32_t)bounds.size(), bounds.data());
    Word n = 1;
    for (const SAFEARRAYBOUND &b : bounds) n *= b.cElements;
    for (Word i = 0; i < n; i++) {
        if (vt == VT_R8) ((double *)sa->pvData)[i] = (double)i + 0.5;
        else if (vt == VT_I4) ((int32_t *)sa->pvData)[i] = (int32_t)(i * 7);
        else {
            VARIANT *v = &((VARIANT *)sa->pvData)[i];
            v->vt = i % 3 == 0 ? VT_I4 : i % 3 == 1 ? VT_R8 : VT_BOOL;
            if (v->vt == VT_R8) v->dblVal = 0.25 * (double)i;
            else v->lVal = (int32_t)(i & 1);
        }
    }
    return sa;
}

void vcb_sa_to_apl(benchmark::State &state, VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds) {
    vcb_begin({});
    SAFEARRAY *sa = vcb_sa(vt, bounds);
    LocalRoot r;
    roots_link(&r);
    for (auto _ : state) {
        sa_to_apl(&r.value, sa, vt, 0);
        slot_release(&r.value);
    }
    roots_unlink(&r);
    SafeArrayDestroy(sa);
    vcb_end();
}
void BM_VconvSaToAplR8(benchmark::State &state) { vcb_sa_to_apl(state, VT_R8, {{(uint32_t)VCB_N, 0}}); }
void BM_VconvSaToAplI4(benchmark::State &state) { vcb_sa_to_apl(state, VT_I4, {{(uint32_t)VCB_N, 0}}); }
void BM_VconvSaToAplMatrix(benchmark::State &state) { vcb_sa_to_apl(state, VT_I4, {{1000, 0}, {1000, 0}}); }
void BM_VconvSaToAplVariant(benchmark::State &state) { vcb_sa_to_apl(state, VT_VARIANT, {{100000, 0}}); }
BENCHMARK(BM_VconvSaToAplR8);
BENCHMARK(BM_VconvSaToAplI4);
BENCHMARK(BM_VconvSaToAplMatrix);
BENCHMARK(BM_VconvSaToAplVariant);

void vcb_apl_to_sa(benchmark::State &state, const char16_t *line, VARTYPE vt) {
    vcb_begin({line});
    LocalRoot v;
    roots_link(&v, ws_counted(vcb_value(u"V")));
    for (auto _ : state) {
        VARTYPE t = vt;
        uint32_t en = 0;
        SafeArrayDestroy(apl_to_sa(&v.value, &t, &en));
    }
    slot_release(&v.value);
    roots_unlink(&v);
    vcb_end();
}
void BM_VconvAplToSaR8(benchmark::State &state) { vcb_apl_to_sa(state, u"V←0.5+⍳1E6", VT_R8); }
void BM_VconvAplToSaI4(benchmark::State &state) { vcb_apl_to_sa(state, u"V←70000+⍳1E6", VT_I4); }
void BM_VconvAplToSaMatrix(benchmark::State &state) { vcb_apl_to_sa(state, u"V←1000 1000⍴70000+⍳1E6", VT_I4); }
BENCHMARK(BM_VconvAplToSaR8);
BENCHMARK(BM_VconvAplToSaI4);
BENCHMARK(BM_VconvAplToSaMatrix);

void BM_VconvTranspose(benchmark::State &state) {
    vcb_begin({u"V←1000 1000⍴70000+⍳1E6", u"Z←⍉V"});
    for (auto _ : state) harness_repeat(1);
    vcb_end();
}
BENCHMARK(BM_VconvTranspose);

void BM_VconvBstr(benchmark::State &state) {
    vcb_begin({u"V←1E6⍴'abcdefgh'"});
    Word v = vcb_value(u"V");
    for (auto _ : state) SysFreeString(bstr_from_array(v));
    state.SetItemsProcessed(state.iterations() * VCB_N);
    vcb_end();
}
BENCHMARK(BM_VconvBstr);

void BM_VconvBstrCopy(benchmark::State &state) {
    std::vector<uint8_t> text((size_t)VCB_N, 'a');
    for (auto _ : state) {
        BSTR s = SysAllocStringLen(nullptr, (uint32_t)VCB_N);
        for (Word i = 0; i < VCB_N; i++) s[i] = text[(size_t)i];
        benchmark::DoNotOptimize(s);
        SysFreeString(s);
    }
    state.SetItemsProcessed(state.iterations() * VCB_N);
}
BENCHMARK(BM_VconvBstrCopy);

}  // namespace
