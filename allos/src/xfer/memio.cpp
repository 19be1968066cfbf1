// The memory cursor and its routines, the transfer state's save and restore, the error
// routines and the external-transfer switch with its decimal setting.
//
// Routines: mem_cursor_set, mem_read_set, mem_read, mem_write, mem_seek; entering and leaving a
// transfer (the caller's identity map and deferred list set aside); the error routines
// xfer_error_raise and ap_raise_error; xfer_decf_to_double, the decimal rule's setting.
#include <cstring>

#include "config.h"
#include "core/si.h"
#include "err.h"
#include "names/objmap.h"
#include "wsimage/image.h"
#include "xfer/state.h"

XferState xfer_state;
MemCursor mem_cursor;
int xfer_external;

// ---- The memory cursor ----

void mem_cursor_set(void *base, uint64_t bytes) {
    mem_cursor.base = mem_cursor.position = static_cast<uint8_t *>(base);
    mem_cursor.end = mem_cursor.base + bytes;
}

void mem_read_set(const void *bytes, uint64_t n) { mem_cursor_set(const_cast<void *>(bytes), n); }

// The bytes left before the end, at most n (none for a negative n).
static int64_t cursor_room(int64_t n) {
    int64_t left = mem_cursor.end - mem_cursor.position;
    if (n > left) n = left;
    return n < 0 ? 0 : n;
}

int64_t mem_read(int, void *buffer, int64_t n) {
    n = cursor_room(n);
    if (n) memcpy(buffer, mem_cursor.position, (size_t)n);
    mem_cursor.position += n;
    return n;
}

int64_t mem_write(int, const void *source, int64_t n) {
    n = cursor_room(n);
    if (n) memcpy(mem_cursor.position, source, (size_t)n);
    mem_cursor.position += n;
    return n;
}

int64_t mem_seek(int, int64_t offset, int mode) {
    if (mode == 0) {
        mem_cursor.position = mem_cursor.base + offset;
        return offset;
    }
    if (mode != 1) return -1;
    mem_cursor.position += offset;
    return (int32_t)(mem_cursor.position - mem_cursor.base);
}

// ---- Entering and leaving a transfer ----

static void memio_set_aside(LocalRoot *root, int slot) {
    roots_link(root, root_slot(slot));
    root_slot(slot) = 0;
}

void xfer_enter(XferSaved &saved) {
    saved.state = xfer_state;
    saved.cursor = mem_cursor;
    memio_set_aside(&saved.map, RT_OBJECT_MAP);
    memio_set_aside(&saved.deferred, RT_DEFERRED_RELEASE);
    memset(&xfer_state.info, 0, sizeof xfer_state.info);
    xfer_state.table = nullptr;
    xfer_state.status = 0;
}

void xfer_leave(XferSaved &saved) {
    ws_free_deferred();
    objmap_clear();
    root_slot(RT_DEFERRED_RELEASE) = saved.deferred.value;
    roots_unlink(&saved.deferred);
    root_slot(RT_OBJECT_MAP) = saved.map.value;
    roots_unlink(&saved.map);
    mem_cursor = saved.cursor;
    xfer_state = saved.state;
}

// ---- Error routines ----

void xfer_error_raise(uint32_t number, int32_t detail) { err_raise(number, detail, 0, XFER_SOURCE, 1); }

void ap_raise_error(uint32_t, int32_t detail) { err_raise(EN_DOMAIN, detail, 0, "ap", 1); }

// ---- The decimal rule for external partners ----

static int decf_answer = -1;

int xfer_decf_to_double() {
    if (!xfer_external) return 0;
    if (decf_answer < 0) {
        const char *v = config_get_narrow("APL_EXTERN_DECF");
        decf_answer = v && strcmp(v, "0") == 0;
    }
    return decf_answer;
}

void xfer_decf_forget() { decf_answer = -1; }
