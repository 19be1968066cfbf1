// The bytes of an empty 32-bit component file: its header (kind 1) and a free record after it,
// in this machine's byte order or the other one, with the owner word's architecture code.
#pragma once

#include <cstdint>
#include <string>

#include "files/component/cfformat.h"

inline std::string cf_small_file(int swapped, uint32_t arch_code) {
    CompFileHeader h{};
    h.bytes[HO_MAGIC] = CF_MAGIC;
    h.bytes[HO_KIND] = 1;
    hdr_set_u32(&h, HO_INDEX_BASE, 1);
    hdr_set_u32(&h, HO_FIRST, 1);
    hdr_set_u32(&h, HO_NEXT, 1);
    hdr_set_u64(&h, HO_FREE_BY_ADDRESS, 52);
    hdr_set_u64(&h, HO_HEADER_LEN, 52);
    hdr_set_u32(&h, HO_OWNER, 0xFFFFFFF0u | arch_code);
    uint8_t narrow[144];
    cf_header_narrow(&h, narrow, swapped);
    std::string b(reinterpret_cast<char *>(narrow), 52);
    return b + std::string(24, '\0');
}

// An empty 32-bit file of the given kind in this machine's order whose header is len bytes
// long on disk (an old file's short extended header when len is below 144), with the tail
// block's record right after it.
inline std::string cf_small_extended(int kind, uint32_t len) {
    CompFileHeader h{};
    h.bytes[HO_MAGIC] = CF_MAGIC;
    h.bytes[HO_KIND] = (uint8_t)kind;
    hdr_set_u32(&h, HO_INDEX_BASE, 1);
    hdr_set_u32(&h, HO_FIRST, 1);
    hdr_set_u32(&h, HO_NEXT, 1);
    for (int at : {HO_FREE_BY_ADDRESS, HO_FREE_BY_SIZE, HO_TAIL_BLOCK, HO_HEADER_LEN}) hdr_set_u64(&h, at, len);
    hdr_set_u32(&h, HO_OWNER, 0xFFFFFFF0u);
    uint8_t narrow[144];
    cf_header_narrow(&h, narrow, 0);
    uint32_t tail[6] = {0xFFFFFFFFu - len, 0, 2, 0, 2, 0};
    return std::string(reinterpret_cast<char *>(narrow), len) + std::string(reinterpret_cast<char *>(tail), sizeof tail);
}
