// The exchange formats in which values leave and enter through DDE conversations (and the
// clipboard), in order of preference. Every user reads the table through exchange_format:
// the interpreter's own transfer format with its architecture prefix ("Quorva2011") and
// without it ("Quorva"), the spreadsheet records "Wk3" and "XlTable", then XML Spreadsheet
// (read only), Unicode text and 8-bit text;
// further rows join the table in their place of preference without changing a caller.
//
// Routines: exchange_format ("Quorva2011", the transfer format after an 8-byte architecture prefix;
// "Quorva", the transfer format alone; "Wk3"; "XlTable"; "Xml Spreadsheet", read only; Unicode and
// 8-bit text) and exchange_format_row; exchange_render_block, a row's writing into a block its
// caller makes (the DDE block with its head, the clipboard's plain block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// What a measure routine leaves for the build routine.
struct MeasureResult {
    uint64_t words;       // 8-byte words the value needs (0: nothing to build)
    int rank;
    uint64_t rows, columns;
    uint32_t types;       // bit n: element type n met
    int simple_type;      // 0: nested
    uint64_t cells;
};

// The routines of a row. Data are outside input: measure and build check what they read
// within bytes (DOMAIN ERROR for damaged data); build leaves the value in the slot. size
// answers the bytes the value in the slot needs; render writes them into dest (room bytes).
typedef void (*ExfMeasureFn)(const uint8_t *data, size_t bytes, MeasureResult *m);
typedef void (*ExfBuildFn)(const uint8_t *data, size_t bytes, MeasureResult *m, Word *slot);
typedef uint64_t (*ExfSizeFn)(Word *slot);
typedef void (*ExfRenderFn)(Word *slot, uint8_t *dest, size_t room);

struct ExchangeFormat {
    uint32_t format_id;         // the clipboard format (registered on first use for kind 1)
    const char16_t *format_name;
    int format_kind;            // 1 registered by name, 2 predefined, 0 ends the table
    ExfMeasureFn measure;
    ExfBuildFn build;
    ExfSizeFn size;             // null with render: never used for sending
    ExfRenderFn render;
};

// Row i of the table, its identifier registered; null past the last row.
const ExchangeFormat *exchange_format(int row);
// Registers the clipboard format of every row registered by name; false when one could not
// be (start-up then fails).
bool exchange_formats_register();
// The row of a clipboard format, -1 for none.
int exchange_format_row(uint32_t format_id);
// Makes the block for a row's writing of bytes and answers it with where the bytes go and how
// many fit (raising its own error when no block can be had).
typedef uint32_t (*ExfBlockMakeFn)(const ExchangeFormat *f, uint64_t bytes, void *context, uint8_t **dest,
                                   size_t *room);
// The value written in a row's format into a block make gives; a writing error frees the block
// and is raised again with its own number from source and line.
uint32_t exchange_render_block(int row, Word value, ExfBlockMakeFn make, void *context, const char *source,
                               int32_t line);
// The architecture code this interpreter writes ahead of its own format.
const uint32_t EXF_ARCH_CODE = 164;
