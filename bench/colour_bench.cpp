// Colouring an editor window of about 1 MB, against importing the same text, in one run.
//
//   Colour/Json    json_colour of 1 MB of JSON in lines of one object each (the editor calls it on
//                  every repaint)
//   Import/Json    Z←⎕JSON of the same text joined
//   Colour/Xml     xml_colour of about 1 MB of XML in lines of one element each
#include <benchmark/benchmark.h>

#include "harness.h"
#include "interchange/colour.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"

namespace {

const char16_t JSON_LINES[] =
    u"L←(⊂'['),(15000⍴⊂'{\"id\":123456,\"name\":\"abc\\\"def\",\"v\":[1.25,-3e7,true,null]},'),⊂'{}]'";
const char16_t XML_LINES[] = u"L←(⊂'<doc>'),(20000⍴⊂'<item id=\"7\" v=\"1.5e3\">text &amp; more</item>'),⊂'</doc>'";

// The lines of a window, each a 32-bit character vector, in a local root.
void window(const char16_t *lines, LocalRoot *slot) {
    harness_begin((uint64_t)1 << 30);
    harness_run({lines});
    roots_link(slot, harness_symbol(u"L")[SYM_VALUE]);
    ws_add_ref(slot->value);
    chars_convert_deep(&slot->value, ET_CHAR32, 0);
}

void done(LocalRoot *slot) {
    slot_release(&slot->value);
    roots_unlink(slot);
    harness_end();
}

void colour_bench(benchmark::State &state, const char16_t *lines, Word (*colour)(Word)) {
    LocalRoot l;
    window(lines, &l);
    int64_t bytes = 0;
    for (auto _ : state) {
        Word v = colour(l.value);
        bytes += v ? (int64_t)ws_array_count(ws_ptr(v)) : 0;
        slot_release(&v);
    }
    state.SetBytesProcessed(bytes);
    done(&l);
}

void BM_ColourJson(benchmark::State &state) { colour_bench(state, JSON_LINES, json_colour); }
void BM_ColourXml(benchmark::State &state) { colour_bench(state, XML_LINES, xml_colour); }

void BM_ImportJson(benchmark::State &state) {
    harness_begin((uint64_t)1 << 30);
    harness_run({JSON_LINES, u"T←∊L", u"Z←⎕JSON T"});
    int64_t n = (int64_t)ws_array_count(ws_ptr(harness_symbol(u"T")[SYM_VALUE]));
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * n);
    harness_end();
}

}  // namespace

BENCHMARK(BM_ColourJson)->Name("Colour/Json")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportJson)->Name("Import/Json")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourXml)->Name("Colour/Xml")->Unit(benchmark::kMillisecond);
