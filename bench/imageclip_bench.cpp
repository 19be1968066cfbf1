// Bitmap encoding and the HTML copy, each followed by its baseline:
//
//   MakePng/1024        image_encode of a 1024×1024 32-bit bitmap as PNG (rows of a smooth
//                       gradient with some noise, alpha 0: written as RGB)
//   Compress2/1024      zlib's compress2 at the default level of the same raw RGB rows
//                       (filter bytes included): what the PNG framing and row reading add
//   HtmlSpans/10000     clip_html_spans of 10,000 coloured lines of 60 characters (a class
//                       change every 7 characters)
//   Utf8/10000          chars_to_utf8 of the same characters, line by line
//
// Bytes processed are the bitmap's pixel bytes or the characters' UTF-8 bytes.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/windows/htmlclip.h"
#include "host/draw/image.h"
#include "ide/colours.h"
#include "memory/unicode.h"

namespace {

const int IMAGECLIP_SIDE = 1024;
const size_t IMAGECLIP_LINES = 10000, IMAGECLIP_LINE_CHARS = 60;

std::vector<uint8_t> imageclip_dib() {
    const size_t n = (size_t)IMAGECLIP_SIDE * IMAGECLIP_SIDE;
    std::vector<uint8_t> d(40 + 4 * n, 0);
    const uint32_t header[4] = {40, (uint32_t)IMAGECLIP_SIDE, (uint32_t)IMAGECLIP_SIDE, 0x200001};
    memcpy(d.data(), header, sizeof header);
    uint32_t x = 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        uint32_t c = (uint32_t)(i % IMAGECLIP_SIDE) / 4 << 16 | (uint32_t)(i / IMAGECLIP_SIDE) / 4 << 8 | (x >> 29);
        memcpy(&d[40 + 4 * i], &c, 4);
    }
    return d;
}

void BM_MakePng(benchmark::State &state) {
    std::vector<uint8_t> dib = imageclip_dib();
    for (auto _ : state) {
        size_t n = 0;
        uint8_t *b = image_encode(IMAGE_PNG, dib.data(), dib.size(), &n);
        benchmark::DoNotOptimize(b);
        free(b);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(dib.size() - 40));
}
BENCHMARK(BM_MakePng)->Arg(IMAGECLIP_SIDE)->Unit(benchmark::kMillisecond);

void BM_Compress2(benchmark::State &state) {
    std::vector<uint8_t> dib = imageclip_dib();
    const size_t line = 1 + 3 * (size_t)IMAGECLIP_SIDE;
    std::vector<uint8_t> raw(line * IMAGECLIP_SIDE);
    for (size_t y = 0; y < (size_t)IMAGECLIP_SIDE; y++)
        for (size_t x = 0; x < (size_t)IMAGECLIP_SIDE; x++)
            memcpy(&raw[y * line + 1 + 3 * x], &dib[40 + 4 * (y * IMAGECLIP_SIDE + x)], 3);
    std::vector<uint8_t> out(compressBound(raw.size()));
    for (auto _ : state) {
        uLongf n = out.size();
        compress2(out.data(), &n, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(dib.size() - 40));
}
BENCHMARK(BM_Compress2)->Arg(IMAGECLIP_SIDE)->Unit(benchmark::kMillisecond);

struct ImageClipText {
    std::vector<char32_t> chars;
    std::vector<uint8_t> attrs;
    std::vector<ClipLine> lines;
    ImageClipText() : chars(IMAGECLIP_LINES * IMAGECLIP_LINE_CHARS), attrs(chars.size()), lines(IMAGECLIP_LINES) {
        const char32_t sample[] = U"r←(⍳⍴x)+a<b&c ⋄ :If ⍵>0 ⋄ ⎕←'text' ⋄ :EndIf ";
        for (size_t i = 0; i < chars.size(); i++) {
            chars[i] = sample[i % (sizeof sample / 4 - 1)];
            attrs[i] = (uint8_t)(i / 7 % 4);
        }
        for (size_t k = 0; k < IMAGECLIP_LINES; k++)
            lines[k] = ClipLine{&chars[k * IMAGECLIP_LINE_CHARS], IMAGECLIP_LINE_CHARS, &attrs[k * IMAGECLIP_LINE_CHARS],
                                k + 1 < IMAGECLIP_LINES ? &lines[k + 1] : nullptr};
    }
};

void BM_HtmlSpans(benchmark::State &state) {
    ImageClipText t;
    for (int c = 0; c < 4; c++) {
        const uint8_t fg[3] = {(uint8_t)(40 * c), 0, 0}, bg[3] = {255, 255, 255};
        memcpy(colours_session.foreground[c], fg, 3);
        memcpy(colours_session.background[c], bg, 3);
        colours_session.style[c] = (uint8_t)(c == 2 ? 8 : 0);
    }
    std::vector<char> buffer(clip_html_spans(nullptr, &t.lines[0], 1));
    size_t bytes = 0;
    for (auto _ : state) {
        size_t n = clip_html_spans(nullptr, &t.lines[0], 1);
        bytes = clip_html_spans(buffer.data(), &t.lines[0], 1);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_HtmlSpans)->Arg(IMAGECLIP_LINES)->Unit(benchmark::kMillisecond);

void BM_Utf8(benchmark::State &state) {
    ImageClipText t;
    std::vector<char> out(4 * t.chars.size());
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const ClipLine &l : t.lines)
            bytes += chars_to_utf8(l.text, 4, (Word)l.length, out.data() + bytes, (Word)(out.size() - bytes));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_Utf8)->Arg(IMAGECLIP_LINES)->Unit(benchmark::kMillisecond);

}  // namespace
