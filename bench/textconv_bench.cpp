// Text conversion of GUI property values against a plain conversion of the same characters, in
// the same run.
//
//   TextToWideVector      gui_text_to_wide_vector of a nested vector of 10^5 strings of 10
//                         characters: one allocation at the bound, shortened in place
//   Loop/Utf16FromChars   utf16_from_chars over the same strings into one preallocated buffer
//
// Items processed are characters.
#include <benchmark/benchmark.h>

#include <vector>

#include "controls/textconv.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "testheap.h"

namespace {

const Word TEXTCONV_STRINGS = 100000, TEXTCONV_LENGTH = 10;

struct TextconvHeap {
    TextconvHeap() { testheap_init((size_t)64 << 20); }
    ~TextconvHeap() { testheap_free(); }
};

// The nested vector of strings, in a root.
struct TextconvStrings {
    LocalRoot root;
    TextconvStrings() {
        roots_link(&root, ws_word(ws_alloc_array(ET_POINTER, 1, TEXTCONV_STRINGS)));
        std::fill(ws_array_data(ws_ptr(root.value)), ws_array_data(ws_ptr(root.value)) + TEXTCONV_STRINGS, Word(0));
        for (Word i = 0; i < TEXTCONV_STRINGS; i++) {
            Word *s = ws_alloc_array(ET_CHAR8, 1, TEXTCONV_LENGTH);
            uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(s));
            for (Word k = 0; k < TEXTCONV_LENGTH; k++) d[k] = (uint8_t)('a' + (i + k) % 26);
            ws_array_data(ws_ptr(root.value))[i] = ws_word(s);
        }
    }
    ~TextconvStrings() {
        slot_release(&root.value);
        roots_unlink(&root);
    }
};

void TextToWideVector(benchmark::State &state) {
    TextconvHeap heap;
    TextconvStrings strings;
    GuiTextReg() = ws_counted(strings.root.value);
    for (auto _ : state) {
        gui_text_to_wide_vector();
        benchmark::DoNotOptimize(GuiValueReg());
        slot_release(&GuiValueReg());
    }
    reg_clear_range(REG_GUI_VALUE, REG_GUI_TEXT);
    state.SetItemsProcessed(state.iterations() * TEXTCONV_STRINGS * TEXTCONV_LENGTH);
}
BENCHMARK(TextToWideVector);

void Loop_Utf16FromChars(benchmark::State &state) {
    TextconvHeap heap;
    TextconvStrings strings;
    std::vector<char16_t> buffer((size_t)(TEXTCONV_STRINGS * (TEXTCONV_LENGTH + 2)));
    Word *items = ws_array_data(ws_ptr(strings.root.value));
    for (auto _ : state) {
        Word k = 0;
        for (Word i = 0; i < TEXTCONV_STRINGS; i++) {
            Word *s = ws_ptr(items[i]);
            k += utf16_from_chars(buffer.data() + k, (Word)buffer.size() - k, ws_array_data(s), TEXTCONV_LENGTH, ET_CHAR8, 1);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(k);
    }
    state.SetItemsProcessed(state.iterations() * TEXTCONV_STRINGS * TEXTCONV_LENGTH);
}
BENCHMARK(Loop_Utf16FromChars)->Name("Loop/Utf16FromChars");

}  // namespace
