// The rows of a 60 × 200 editor window full of coloured text (runs of five cells a colour, a
// background change every 40 cells) painted into a window's drawing records, against recording
// the same number of plain text runs; and the one row a scroll by one line uncovers.
//
//   TextPaintRows         text_paint_rows over the whole window
//   TextRunsBaseline      ExtTextOutW of the same runs, one call each, no colours or fills
//   TextPaintScrolledLine text_paint_rows over the last row only
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_draw.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "ide/idefonts.h"
#include "ide/textpaint.h"
#include "session/winhelp.h"

namespace {

const int32_t PAINT_ROWS = 60, PAINT_COLS = 200;
uint8_t fg_table[256][3], bg_table[256][3], fg[PAINT_COLS], bg[PAINT_COLS];
std::u32string chars;
TextRowImage image;

const TextRowImage *row_fn(QwHwnd, int32_t, int32_t, int32_t) { return &image; }

void setup() {
    ide_fonts_init(1);
    chars.assign(PAINT_COLS, U'x');
    for (int32_t i = 0; i < PAINT_COLS; i++) {
        chars[i] = (char32_t)(U'a' + i % 26);
        fg[i] = (uint8_t)(1 + i / 5 % 8);
        bg[i] = (uint8_t)(1 + i / 40 % 2);
    }
    for (int c = 0; c < 256; c++) {
        fg_table[c][0] = (uint8_t)(c * 29), fg_table[c][1] = (uint8_t)(c * 53), fg_table[c][2] = (uint8_t)(c * 97);
        bg_table[c][0] = bg_table[c][1] = (uint8_t)(200 + c), bg_table[c][2] = 255;
    }
    image = TextRowImage{};
    image.chars = chars.c_str();
    image.fg_classes = fg;
    image.bg_classes = bg;
    image.fg_table = fg_table;
    image.bg_table = bg_table;
}

void paint(benchmark::State &state, int32_t first_row) {
    setup();
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj font = qw_select_object(dc, ide_apl_font());
    QwPaint ps{dc, false, {0, first_row * rh, PAINT_COLS * cw, PAINT_ROWS * rh}};
    bench_draw_on_fresh_bitmaps(state, dc, PAINT_COLS * cw, [&] { text_paint_rows(&ps, 0, row_fn); });
    state.SetItemsProcessed(state.iterations() * (PAINT_ROWS - first_row) * PAINT_COLS);
    qw_select_object(dc, font);
    qw_delete_dc(dc);
}

void BM_TextPaintRows(benchmark::State &state) { paint(state, 0); }
BENCHMARK(BM_TextPaintRows)->Unit(benchmark::kMillisecond);

void BM_TextPaintScrolledLine(benchmark::State &state) { paint(state, PAINT_ROWS - 1); }
BENCHMARK(BM_TextPaintScrolledLine)->Unit(benchmark::kMicrosecond);

// The same runs as plain text calls.
void BM_TextRunsBaseline(benchmark::State &state) {
    setup();
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj font = qw_select_object(dc, ide_apl_font());
    std::u16string units(chars.begin(), chars.end());
    bench_draw_on_fresh_bitmaps(state, dc, PAINT_COLS * cw, [&] {
        for (int32_t r = 0; r < PAINT_ROWS; r++)
            for (int32_t c = 0; c < PAINT_COLS; c += 5) qw_text_out(dc, c * cw, r * rh, units.data() + c, 5);
    });
    state.SetItemsProcessed(state.iterations() * PAINT_ROWS * PAINT_COLS);
    qw_select_object(dc, font);
    qw_delete_dc(dc);
}
BENCHMARK(BM_TextRunsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
