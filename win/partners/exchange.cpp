// The exchange-format table and its rows for the interpreter's own transfer format and for
// XML Spreadsheet data; the text rows are in exchtext.cpp, the spreadsheet rows in xltable.cpp
// and wk3.cpp. The prefixed own format's bytes:
// four zero bytes, the writer's architecture code as a 32-bit big-endian number, then a
// transfer-format stream (an optional version block and one value); the plain own format is
// the stream alone. Reading compares the code with ours to choose the reader's options and lets
// the transfer reader check everything else. XML Spreadsheet data are only read.
#include "partners/exchange.h"

#include <cstring>
#include <string>

#include "err.h"
#include "host/window/clipboard.h"
#include "interchange/xml.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "partners/exchtext.h"
#include "partners/sheetfmt.h"
#include "xfer/xfer.h"

namespace {

const char EXF_SOURCE[] = "w3dde";
const size_t EXF_PREFIX = 8;

// The own formats with (prefix 8) and without (prefix 0) the architecture prefix.
void exf_own_measure(size_t prefix, size_t bytes, MeasureResult *m) {
    *m = MeasureResult{};
    if (bytes > prefix) m->words = 3;  // the transfer reader allocates as it reads
}

void exf_own_build(size_t prefix, const uint8_t *data, size_t bytes, Word *slot) {
    if (bytes <= prefix || (prefix && data[0] | data[1] | data[2] | data[3]))
        err_raise(EN_DOMAIN, 0, 0, EXF_SOURCE, 1);
    uint8_t rec[8] = {};
    if (prefix) platform_byte_compare(rec, data[7]);
    XferOptions options = {};
    for (int i = 0; i < 7; i++) options.byte[i] = rec[i];
    mem_cursor_set(const_cast<uint8_t *>(data) + prefix, bytes - prefix);
    if (xfer_read(slot, 0, mem_read, xfer_error_raise, options) != 0 || !*slot)
        err_raise(EN_DOMAIN, 0, 0, EXF_SOURCE, 2);
}

uint64_t exf_own_size(size_t prefix, Word *slot) {
    XferSizeInfo info = xfer_size(slot);
    return prefix + (uint64_t)xfer_version_block(info).length + info.bytes;
}

void exf_own_render(size_t prefix, Word *slot, uint8_t *dest, size_t room) {
    XferVersion version = xfer_version_block(xfer_size(slot));
    if (room < prefix + (size_t)version.length) err_raise(EN_LIMIT, 0, 0, EXF_SOURCE, 3);
    if (prefix) {
        memset(dest, 0, prefix);
        dest[7] = (uint8_t)EXF_ARCH_CODE;
    }
    memcpy(dest + prefix, version.bytes, (size_t)version.length);
    size_t at = prefix + (size_t)version.length;
    mem_cursor_set(dest + at, room - at);
    xfer_write(slot, 0, mem_write, mem_seek, xfer_error_raise);
}

template <size_t PREFIX> void exf_own_measure_at(const uint8_t *, size_t bytes, MeasureResult *m) {
    exf_own_measure(PREFIX, bytes, m);
}
template <size_t PREFIX> void exf_own_build_at(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) {
    exf_own_build(PREFIX, data, bytes, slot);
}
template <size_t PREFIX> uint64_t exf_own_size_at(Word *slot) { return exf_own_size(PREFIX, slot); }
template <size_t PREFIX> void exf_own_render_at(Word *slot, uint8_t *dest, size_t room) {
    exf_own_render(PREFIX, slot, dest, room);
}

// XML Spreadsheet: the data up to their first NUL (or their end) as one document.
void exf_xmlss_build(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) {
    const void *nul = memchr(data, 0, bytes);
    std::string text(reinterpret_cast<const char *>(data), nul ? (size_t)((const uint8_t *)nul - data) : bytes);
    *slot = ws_word(xmlss_import(text.c_str()));
}

ExchangeFormat ExchangeFormatTable[] = {
    {0, u"Quorva2011", 1, exf_own_measure_at<EXF_PREFIX>, exf_own_build_at<EXF_PREFIX>, exf_own_size_at<EXF_PREFIX>,
     exf_own_render_at<EXF_PREFIX>},
    {0, u"Quorva", 1, exf_own_measure_at<0>, exf_own_build_at<0>, exf_own_size_at<0>, exf_own_render_at<0>},
    {0, u"Wk3", 1, exf_wk3_measure, exf_wk3_build, exf_wk3_size, exf_wk3_render},
    {0, u"XlTable", 1, exf_xltable_measure, exf_xltable_build, exf_xltable_size, exf_xltable_render},
    {0, u"Xml Spreadsheet", 1, exf_own_measure_at<0>, exf_xmlss_build, nullptr, nullptr},
    {CF_UNICODETEXT, nullptr, 2, exf_text16_measure, exf_text16_build, exf_text16_size, exf_text16_render},
    {CF_TEXT, nullptr, 2, exf_text8_measure, exf_text8_build, exf_text8_size, exf_text8_render},
    {0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const ExchangeFormat *exchange_format(int row) {
    if (row < 0 || row >= (int)(sizeof ExchangeFormatTable / sizeof ExchangeFormatTable[0])) return nullptr;
    ExchangeFormat *f = &ExchangeFormatTable[row];
    if (f->format_kind == 0) return nullptr;
    if (f->format_kind == 1 && !f->format_id) f->format_id = qw_register_clipboard_format(f->format_name);
    return f;
}

bool exchange_formats_register() {
    for (int i = 0; const ExchangeFormat *f = exchange_format(i); i++)
        if (f->format_kind == 1 && !f->format_id) return false;
    return true;
}

int exchange_format_row(uint32_t format_id) {
    for (int i = 0; const ExchangeFormat *f = exchange_format(i); i++)
        if (f->format_id == format_id && format_id) return i;
    return -1;
}

uint32_t exchange_render_block(int row, Word value, ExfBlockMakeFn make, void *context, const char *source,
                               int32_t line) {
    const ExchangeFormat *f = exchange_format(row);
    LocalRoot held;
    roots_link(&held, ws_counted(value));
    uint64_t bytes = f->size(&held.value);
    uint8_t *dest = nullptr;
    size_t room = 0;
    uint32_t block = make(f, bytes, context, &dest, &room);
    uint32_t en = err_guarded([&] { f->render(&held.value, dest, room); });
    slot_release(&held.value);
    roots_unlink(&held);
    if (en) {
        qw_global_free(block);
        err_raise(en, 0, 0, source, line);
    }
    return block;
}
