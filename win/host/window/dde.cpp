// qwin's DDE layer: lParams carry two 32-bit values directly (handles and atoms fit), the
// blocks are global memory blocks whose first four bytes are the head.
#include "host/window/dde.h"

#include <cstring>

int64_t dde_pack_lparam(uint32_t, uint64_t low, uint64_t high) {
    return (int64_t)((high & 0xFFFFFFFFu) << 32 | (low & 0xFFFFFFFFu));
}

void dde_unpack_lparam(uint32_t, int64_t lp, uint64_t *low, uint64_t *high) {
    if (low) *low = (uint64_t)lp & 0xFFFFFFFFu;
    if (high) *high = (uint64_t)lp >> 32;
}

bool dde_free_lparam(uint32_t, int64_t) { return true; }

QwGlobal dde_block_new(uint16_t flags, uint32_t format, size_t bytes) {
    QwGlobal h = qw_global_alloc(GMEM_MOVEABLE | GMEM_DDESHARE, DDE_DATA_OFFSET + bytes);
    if (h && !dde_block_set_head(h, DdeBlockHead{flags, (int16_t)format})) {
        qw_global_free(h);
        return 0;
    }
    return h;
}

bool dde_block_head(QwGlobal h, DdeBlockHead *head) {
    if (qw_global_size(h) < sizeof(DdeBlockHead)) return false;
    void *p = qw_global_lock(h);
    if (!p) return false;
    memcpy(head, p, sizeof *head);
    qw_global_unlock(h);
    return true;
}

bool dde_block_set_head(QwGlobal h, const DdeBlockHead &head) {
    if (qw_global_size(h) < sizeof(DdeBlockHead)) return false;
    void *p = qw_global_lock(h);
    if (!p) return false;
    memcpy(p, &head, sizeof head);
    qw_global_unlock(h);
    return true;
}

uint8_t *dde_block_data(QwGlobal h, size_t *bytes) {
    size_t n = qw_global_size(h);
    void *p = n >= DDE_DATA_OFFSET ? qw_global_lock(h) : nullptr;
    if (!p) {
        *bytes = 0;
        return nullptr;
    }
    // Blocks are not moved while they live: the address stays good after the unlock.
    qw_global_unlock(h);
    *bytes = n - DDE_DATA_OFFSET;
    return static_cast<uint8_t *>(p) + DDE_DATA_OFFSET;
}

void dde_broadcast_initiate(QwHwnd from, uint16_t app, uint16_t topic) {
    qw_send_timeout_broadcast(WM_DDE_INITIATE, from, dde_pack_lparam(WM_DDE_INITIATE, app, topic));
}
