// qwin's DDE layer: the WM_DDE_ message numbers, the packing of two values into one lParam,
// the DDEADVISE, DDEDATA, DDEPOKE and DDEACK layouts in global memory blocks, and the
// broadcast of WM_DDE_INITIATE. There is no bus between processes: a broadcast reaches the
// top-level windows of the calling thread only, and blocks are this process's global memory.
//
// Holds: the WM_DDE_ numbers, two values packed in an lParam (dde_pack_lparam),
// DDEADVISE/DDEDATA/DDEPOKE heads in global memory (dde_block_new, dde_block_head, dde_block_data),
// the initiate broadcast to this thread's top-level windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/clipboard.h"
#include "host/window/user.h"

constexpr uint32_t WM_DDE_INITIATE = 0x3E0, WM_DDE_TERMINATE = 0x3E1, WM_DDE_ADVISE = 0x3E2,
    WM_DDE_UNADVISE = 0x3E3, WM_DDE_ACK = 0x3E4, WM_DDE_DATA = 0x3E5, WM_DDE_REQUEST = 0x3E6,
    WM_DDE_POKE = 0x3E7, WM_DDE_EXECUTE = 0x3E8;

// Flag bits of the blocks' first word and of the acknowledgement's status word.
constexpr uint16_t DDE_FACKREQ = 0x8000, DDE_FDEFERUPD = 0x4000, DDE_FRELEASE = 0x2000,
    DDE_FRESPONSE = 0x1000, DDE_FACK = 0x8000, DDE_FBUSY = 0x4000;
constexpr uint32_t GMEM_DDESHARE = 0x2000;
// The data of DDEDATA and DDEPOKE starts this far into the block.
const size_t DDE_DATA_OFFSET = 4;

// The head of every block: flags and the clipboard format.
struct DdeBlockHead {
    uint16_t flags;
    int16_t format;
};

// Two 32-bit values in one lParam (the low one first); unpacking answers them. Packing
// allocates nothing here, so freeing has nothing to do.
int64_t dde_pack_lparam(uint32_t msg, uint64_t low, uint64_t high);
void dde_unpack_lparam(uint32_t msg, int64_t lp, uint64_t *low, uint64_t *high);
bool dde_free_lparam(uint32_t msg, int64_t lp);

// A shareable block of head + bytes (zero-filled) with its head set; 0 when refused.
QwGlobal dde_block_new(uint16_t flags, uint32_t format, size_t bytes);
// The head of a block, false for a stale handle or one shorter than the head.
bool dde_block_head(QwGlobal h, DdeBlockHead *head);
bool dde_block_set_head(QwGlobal h, const DdeBlockHead &head);
// The data bytes after the head and their number (null, 0 for a stale handle).
uint8_t *dde_block_data(QwGlobal h, size_t *bytes);

// WM_DDE_INITIATE to every top-level window of this thread (each answer is a WM_DDE_ACK sent
// back to from): application atom low, topic atom high.
void dde_broadcast_initiate(QwHwnd from, uint16_t app, uint16_t topic);
