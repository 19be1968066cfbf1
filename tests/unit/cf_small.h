// The bytes of an empty 32-bit component file: its header (kind 1) and a free record after it,
// in this machine's byte order or the other one, with the owner word's architecture code.
#pragma once

#include <cstdint>
#include <string>

#include "files/cfformat.h"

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
