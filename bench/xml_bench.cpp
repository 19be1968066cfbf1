// ⎕XML on a document of about 50 MB: 10^6 elements, each with two attributes and a text, inside
// one root element. Timed: the import into the five-column matrix, the export of that matrix,
// and (the baseline) a plain C++ loop that scans the same characters for '<' and '>'. The three
// passes of the reader and the two of the writer are linear: the ratio to the baseline must not
// grow with the document. Items processed are characters of the document.
//
//   Xml/import, Xml/export, Plain/scan_tags
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "interchange/xml.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

const int ELEMENTS = 1000000;

struct XmlHeap {
    XmlHeap() {
        testheap_real_init((uint64_t)1 << 31);
        sf_tables_init();
        ws_make_clear();
    }
    ~XmlHeap() {
        reg_release_all();
        testheap_real_free();
    }
};

std::string document() {
    std::string t = "<catalogue>\n";
    t.reserve(52u << 20);
    for (int i = 0; i < ELEMENTS; i++)
        t += "  <item id=\"" + std::to_string(i) + "\" kind=\"part\">text " + std::to_string(i) +
             "</item>\n";
    t += "</catalogue>\n";
    return t;
}

Word *text_vector(const std::string &t) {
    Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)t.size());
    memcpy(ws_array_data(v), t.data(), t.size());
    return v;
}

// ⎕XML of the value; answers the result (held by the caller).
Word *run_xml(Word *r) {
    Larg() = 0;
    ws_add_ref(ws_word(r));
    Rarg() = ws_word(r);
    quad_xml();
    slot_release(&Rarg());
    Word v = Rslt();
    Rslt() = 0;
    return ws_ptr(v);
}

void BM_XmlImport(benchmark::State &state) {
    XmlHeap heap;
    std::string t = document();
    Held text(text_vector(t));
    for (auto _ : state) {
        Held m(run_xml(text.array()));
        benchmark::DoNotOptimize(m.array());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.size());
}

void BM_XmlExport(benchmark::State &state) {
    XmlHeap heap;
    std::string t = document();
    Held m;
    {
        Held text(text_vector(t));
        m.root.value = ws_word(run_xml(text.array()));
    }
    for (auto _ : state) {
        Held out(run_xml(m.array()));
        benchmark::DoNotOptimize(out.array());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.size());
}

void BM_PlainScanTags(benchmark::State &state) {
    std::string t = document();
    for (auto _ : state) {
        size_t open = 0, close = 0;
        for (char c : t) {
            open += c == '<';
            close += c == '>';
        }
        benchmark::DoNotOptimize(open + close);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)t.size());
}

}  // namespace

BENCHMARK(BM_XmlImport)->Name("Xml/import")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlExport)->Name("Xml/export")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainScanTags)->Name("Plain/scan_tags")->Unit(benchmark::kMillisecond);
