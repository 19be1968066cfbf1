// The exchange-format table and its own transfer-format row. The row's bytes: four zero
// bytes, the writer's architecture code as a 32-bit big-endian number, then a transfer-format
// stream (an optional version block and one value). Reading compares the code with ours to
// choose the reader's options and lets the transfer reader check everything else.
#include "partners/exchange.h"

#include <cstring>

#include "err.h"
#include "host/clipboard.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "xfer/xfer.h"

namespace {

const char EXF_SOURCE[] = "w3dde";
const size_t EXF_PREFIX = 8;

void exf_own_measure(const uint8_t *, size_t bytes, MeasureResult *m) {
    *m = MeasureResult{};
    if (bytes > EXF_PREFIX) m->words = 3;  // the transfer reader allocates as it reads
}

void exf_own_build(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) {
    if (bytes <= EXF_PREFIX || data[0] | data[1] | data[2] | data[3])
        err_raise(EN_DOMAIN, 0, 0, EXF_SOURCE, 1);
    uint8_t rec[8];
    platform_byte_compare(rec, data[7]);
    XferOptions options = {};
    for (int i = 0; i < 7; i++) options.byte[i] = rec[i];
    mem_cursor_set(const_cast<uint8_t *>(data) + EXF_PREFIX, bytes - EXF_PREFIX);
    if (xfer_read(slot, 0, mem_read, xfer_error_raise, options) != 0 || !*slot)
        err_raise(EN_DOMAIN, 0, 0, EXF_SOURCE, 2);
}

uint64_t exf_own_size(Word *slot) {
    XferSizeInfo info = xfer_size(slot);
    return EXF_PREFIX + (uint64_t)xfer_version_block(info).length + info.bytes;
}

void exf_own_render(Word *slot, uint8_t *dest, size_t room) {
    XferVersion version = xfer_version_block(xfer_size(slot));
    if (room < EXF_PREFIX + (size_t)version.length) err_raise(EN_LIMIT, 0, 0, EXF_SOURCE, 3);
    memset(dest, 0, EXF_PREFIX);
    dest[7] = (uint8_t)EXF_ARCH_CODE;
    memcpy(dest + EXF_PREFIX, version.bytes, (size_t)version.length);
    size_t at = EXF_PREFIX + (size_t)version.length;
    mem_cursor_set(dest + at, room - at);
    xfer_write(slot, 0, mem_write, mem_seek, xfer_error_raise);
}

ExchangeFormat ExchangeFormatTable[] = {
    {0, u"Quorva2011", 1, exf_own_measure, exf_own_build, exf_own_size, exf_own_render},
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

int exchange_format_row(uint32_t format_id) {
    for (int i = 0; const ExchangeFormat *f = exchange_format(i); i++)
        if (f->format_id == format_id && format_id) return i;
    return -1;
}
