// Bringing blocks of older layouts up to the current one (see upgrade.h).
#include "wsimage/upgrade.h"

void ws_upgrade_type_word(Word *block) {
    Word old = block[2];
    if ((uint64_t)old >= 0x10000000) return;
    switch (ws_kind(block)) {
    case BK_FNBODY:
        // The old flag bit 4 and the fields 16-21 move up beside the version 1; the field of bits
        // 5-15 moves down one.
        block[2] = (((((old & 0x10) | 0x1000) << 11) | (old & 0x3F0000)) << 5) | ((old >> 1) & 0x7FF0) | (old & 0xF);
        break;
    case BK_CODE:
        block[2] = (((old & 0xF0000) | 0x1000000) << 4) | ((old >> 1) & 0x7FF0) | (old & 0xF);
        break;
    default:
        break;
    }
}
