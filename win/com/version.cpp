// Version blocks (see version.h). Plan: the block is written into one static buffer of 2048
// bytes, little-endian, each structure (a header of wLength, wValueLength and wType, its key
// with the NUL, then its content) starting on a 4-byte boundary with zero padding. A structure
// with children has its wLength set once they are written: it runs to the end of its last
// child, padding after it not counted. The size is estimated first from the table (16 bytes a
// cell, 2 a character, 512 for the fixed parts); a table the estimate puts at 2048 bytes or more
// makes no block.
#include "com/version.h"

#include <cstring>
#include <ctime>

#include "memory/unicode.h"

namespace {

const size_t VERSION_BLOCK_MAX = 2048;
alignas(4) uint8_t version_buffer[VERSION_BLOCK_MAX];
size_t version_at;
uint64_t version_test_time;

void version_u16(size_t at, uint32_t v) {
    version_buffer[at] = (uint8_t)v;
    version_buffer[at + 1] = (uint8_t)(v >> 8);
}

void version_u32(uint32_t v) {
    version_u16(version_at, v & 0xFFFF);
    version_u16(version_at + 2, v >> 16);
    version_at += 4;
}

void version_align() { version_at = (version_at + 3) & ~(size_t)3; }

void version_text(const std::u16string &t) {
    for (char16_t c : t) {
        version_u16(version_at, c);
        version_at += 2;
    }
    version_u16(version_at, 0);
    version_at += 2;
}

// A structure's header and key at the next boundary; answers where it starts.
size_t version_open(uint32_t value_length, uint32_t type, const std::u16string &key) {
    version_align();
    size_t start = version_at;
    version_u16(start + 2, value_length);
    version_u16(start + 4, type);
    version_at += 6;
    version_text(key);
    version_align();
    return start;
}

void version_close(size_t start) { version_u16(start, (uint32_t)(version_at - start)); }

uint64_t version_filetime() {
    if (version_test_time) return version_test_time;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ((uint64_t)now.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)now.tv_nsec / 100;
}

}  // namespace

void qwt_version_time(uint64_t filetime) { version_test_time = filetime; }

bool version_table_texts(Word table, std::vector<std::u16string> *cells) {
    if (!ws_is_block(table)) return false;
    Word *a = ws_ptr(table);
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 2 || a[4] != 2) return false;
    Word n = ws_array_count(a);
    cells->clear();
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (!ws_is_block(item)) return false;
        const Word *t = ws_ptr(item);
        if (ws_kind(t) != BK_SIMPLE || ws_rank(t) > 1 || (ws_array_count(t) && !ws_is_char_type(ws_elem_type(t))))
            return false;
        std::u16string units((size_t)ws_array_count(t) * 2 + 1, u'\0');
        Word u = utf16_from_array(units.data(), (Word)units.size() - 1, t, 1);
        units.resize((size_t)(u < 0 ? 0 : u));
        cells->push_back(std::move(units));
    }
    return true;
}

void version_numbers(const std::vector<std::u16string> &cells, const char16_t *name, uint32_t *ms, uint32_t *ls) {
    std::u16string want(name);
    uint32_t field[4] = {1, 0, 0, 0};
    for (size_t r = 0; r + 1 < cells.size(); r += 2) {
        const std::u16string &id = cells[r], &value = cells[r + 1];
        // An identifier of no characters names nothing: it is no leading part of the name.
        if (id.empty() || id.size() > want.size() || want.compare(0, id.size(), id) != 0) continue;
        if (value.empty()) break;
        field[0] = 0;
        int k = 0;
        for (char16_t c : value) {
            if (c >= u'0' && c <= u'9') field[k] = field[k] * 10 + (uint32_t)(c - u'0');
            else if (++k == 4) break;
        }
        break;
    }
    *ms = field[0] * 65536 + field[1];
    *ls = field[2] * 65536 + field[3];
}

const uint8_t *version_block_build(const std::vector<std::u16string> &cells) {
    size_t estimate = 16 * cells.size() + 512;
    for (const std::u16string &c : cells) estimate += 2 * c.size();
    if (estimate >= VERSION_BLOCK_MAX) return nullptr;
    memset(version_buffer, 0, sizeof version_buffer);
    version_at = 0;
    size_t root = version_open(52, 0, u"VS_VERSION_INFO");
    uint32_t file_ms, file_ls, product_ms, product_ls;
    version_numbers(cells, u"FileVersion", &file_ms, &file_ls);
    version_numbers(cells, u"ProductVersion", &product_ms, &product_ls);
    uint64_t date = version_filetime();
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, file_ms, file_ls, product_ms, product_ls, 0x3Fu, 0u, 4u, 2u, 0u,
                       (uint32_t)(date >> 32), (uint32_t)date})
        version_u32(v);
    size_t info = version_open(0, 1, u"StringFileInfo");
    size_t table = version_open(0, 1, u"040904B0");
    for (size_t r = 0; r + 1 < cells.size(); r += 2) {
        const std::u16string &value = cells[r + 1];
        size_t s = version_open(value.empty() ? 0 : (uint32_t)value.size() + 1, 1, cells[r]);
        if (!value.empty()) version_text(value);
        version_close(s);
    }
    version_close(table);
    version_close(info);
    size_t var_info = version_open(0, 1, u"VarFileInfo");
    size_t var = version_open(4, 0, u"Translation");
    version_u32(0x04B00409);
    version_close(var);
    version_close(var_info);
    version_close(root);
    return version_buffer;
}

const uint8_t *version_block_build(Word table) {
    std::vector<std::u16string> cells;
    return version_table_texts(table, &cells) ? version_block_build(cells) : nullptr;
}
