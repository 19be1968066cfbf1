// The two text rows of the exchange-format table: cells separated by TAB, rows ended by CR LF,
// as 16-bit (Unicode) or 8-bit characters. Reading makes numbers of the cells that are numbers;
// writing puts a value out by its class (text, a number, lines, a numeric table, a mixed
// table, or its formatted rows).
#pragma once

#include "partners/exchange.h"

// Row 5 (Unicode text) and row 6 (8-bit text).
void exf_text16_measure(const uint8_t *data, size_t bytes, MeasureResult *m);
void exf_text16_build(const uint8_t *data, size_t bytes, MeasureResult *m, Word *slot);
uint64_t exf_text16_size(Word *slot);
void exf_text16_render(Word *slot, uint8_t *dest, size_t room);
void exf_text8_measure(const uint8_t *data, size_t bytes, MeasureResult *m);
void exf_text8_build(const uint8_t *data, size_t bytes, MeasureResult *m, Word *slot);
uint64_t exf_text8_size(Word *slot);
void exf_text8_render(Word *slot, uint8_t *dest, size_t room);

// Element-type bits of text cells in MeasureResult::types.
const uint32_t EXF_TEXT8_CELL = 0x80, EXF_TEXT16_CELL = 0x200;
