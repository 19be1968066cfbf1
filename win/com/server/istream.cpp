// Values on IStreams in the transfer format (see istream.h).
#include "com/server/istream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dotnet/members.h"
#include "err.h"
#include "gui/guiobj.h"
#include "names/ns.h"
#include "xfer/xfer.h"

namespace {

const char ISTREAM_SOURCE[] = "istream";
const int32_t ISTREAM_LINE_ERROR = 16, ISTREAM_LINE_WRITE = 36, ISTREAM_LINE_READ = 95, ISTREAM_LINE_LOAD = 112;
const int ISTREAM_READ_SLOT = 3, ISTREAM_WRITE_SLOT = 4, ISTREAM_SEEK_SLOT = 5;  // IStream::Read, Write, Seek

// The streams of the operations in progress, by the handle the transfer routines pass back:
// a load may run inside a save's callback (a client's stream calling back into the session).
// Each has a buffer, so that the stream is called once a chunk rather than once a block:
// writing, the bytes held are [0, at); reading, the bytes read ahead and not yet taken are
// [at, end), given back to the stream (a seek back) when the load ends.
const int ISTREAM_DEPTH = 8;
const size_t ISTREAM_CHUNK = 65536;
struct IstreamIo {
    ComObject *stream;
    uint8_t *buffer;
    size_t at, end;
};
IstreamIo istream_io[ISTREAM_DEPTH];
int istream_depth;

// What the buffer holds written to the stream.
void istream_flush(int handle) {
    IstreamIo &io = istream_io[handle];
    if (!io.at) return;
    uint32_t written = 0, n = (uint32_t)io.at;
    io.at = 0;
    HResult hr = com_call<HResult>(io.stream, ISTREAM_WRITE_SLOT, (const void *)io.buffer, n, &written);
    if (hr < 0 || written != n) err_raise(EN_DOMAIN, 0, 0, ISTREAM_SOURCE, ISTREAM_LINE_WRITE);
}

int64_t istream_write(int handle, const void *buffer, int64_t n) {
    IstreamIo &io = istream_io[handle];
    if (io.at + (size_t)n > ISTREAM_CHUNK) istream_flush(handle);
    if ((size_t)n >= ISTREAM_CHUNK) {
        uint32_t written = 0;
        HResult hr = com_call<HResult>(io.stream, ISTREAM_WRITE_SLOT, buffer, (uint32_t)n, &written);
        if (hr < 0 || (int64_t)written != n) err_raise(EN_DOMAIN, 0, 0, ISTREAM_SOURCE, ISTREAM_LINE_WRITE);
        return n;
    }
    memcpy(io.buffer + io.at, buffer, (size_t)n);
    io.at += (size_t)n;
    return n;
}

int64_t istream_read(int handle, void *buffer, int64_t n) {
    IstreamIo &io = istream_io[handle];
    uint8_t *out = static_cast<uint8_t *>(buffer);
    size_t left = (size_t)n;
    while (left) {
        if (io.at == io.end) {
            uint32_t got = 0;
            if (left >= ISTREAM_CHUNK) {  // a large block straight into place
                HResult hr = com_call<HResult>(io.stream, ISTREAM_READ_SLOT, (void *)out, (uint32_t)left, &got);
                if (hr < 0 || got != left) err_raise(EN_DOMAIN, 0, 0, ISTREAM_SOURCE, ISTREAM_LINE_READ);
                return n;
            }
            HResult hr = com_call<HResult>(io.stream, ISTREAM_READ_SLOT, (void *)io.buffer, (uint32_t)ISTREAM_CHUNK, &got);
            if (hr < 0 || got == 0) err_raise(EN_DOMAIN, 0, 0, ISTREAM_SOURCE, ISTREAM_LINE_READ);
            io.at = 0;
            io.end = got;
        }
        size_t take = std::min(left, io.end - io.at);
        memcpy(out, io.buffer + io.at, take);
        io.at += take;
        out += take;
        left -= take;
    }
    return n;
}

// The writer goes back to fill in the links between the spaces it wrote: positions are the
// stream's own (mode 0 from its start, 1 from where it is).
int64_t istream_seek(int handle, int64_t offset, int mode) {
    istream_flush(handle);
    uint64_t now = 0;
    HResult hr = com_call<HResult>(istream_io[handle].stream, ISTREAM_SEEK_SLOT, offset, (uint32_t)(mode == 0 ? 0 : 1), &now);
    if (hr < 0) err_raise(EN_DOMAIN, 0, 0, ISTREAM_SOURCE, ISTREAM_LINE_WRITE);
    return (int64_t)now;
}

[[noreturn]] void istream_error(uint32_t number, int32_t detail) {
    err_raise(number, detail, 0, ISTREAM_SOURCE, ISTREAM_LINE_ERROR);
}

struct IstreamCall {
    Word *slot;
    int handle;
};

void istream_save_body(void *context) {
    IstreamCall *c = static_cast<IstreamCall *>(context);
    xfer_write(c->slot, c->handle, istream_write, istream_seek, istream_error);
    istream_flush(c->handle);
}

void istream_load_body(void *context) {
    IstreamCall *c = static_cast<IstreamCall *>(context);
    LocalRoot value;
    roots_link(&value, 0);
    XferOptions options = {};
    if (xfer_read(&value.value, c->handle, istream_read, istream_error, options) != 0 || !ws_is_block(value.value))
        err_raise(EN_DOMAIN, 0, 0, ISTREAM_SOURCE, ISTREAM_LINE_LOAD);
    roots_unlink(&value);
    slot_release(c->slot);
    *c->slot = value.value;
}

// Runs body on the stream under the transfer's local trap: 0, or -1 when an APL error ended it.
int istream_run(void (*body)(void *), Word *slot, ComObject *stream) {
    if (!stream || istream_depth == ISTREAM_DEPTH) return -1;
    uint8_t *buffer = static_cast<uint8_t *>(malloc(ISTREAM_CHUNK));
    if (!buffer) return -1;
    int handle = istream_depth++;
    IstreamIo &io = istream_io[handle];
    io = IstreamIo{stream, buffer, 0, 0};
    IstreamCall call{slot, handle};
    uint32_t en = xfer_trapped(body, &call);
    // What a load read ahead goes back: the stream may hold more after the value.
    if (body == istream_load_body && io.end > io.at)
        com_call<HResult>(stream, ISTREAM_SEEK_SLOT, -(int64_t)(io.end - io.at), (uint32_t)1, (uint64_t *)nullptr);
    free(buffer);
    io = IstreamIo{};
    istream_depth--;
    return en ? -1 : 0;
}

// The value as the writer takes it: a space by its record, whichever value stands for it.
Word istream_top_value(Word value) {
    Word *space = ns_space_of(value);
    return space ? ws_word(space) : value;
}

// Runs body(space) with the space's link to its GUI object taken off, put back however body
// ends (blocks may move meanwhile: the space is held in a root): -1 when an APL error ended it.
// The space's names bound to members of its object go first: they are made again at their
// next use, and the format cannot carry them.
template <class F>
int istream_plain_space(Word space, F body) {
    if (!ns_space_of(space)) return -1;
    LocalRoot held, link;
    roots_link(&held, ws_counted(space));
    {
        SpaceSave save;
        ns_save_space(&save);
        ns_set_current(held.value);
        drop_external_bindings();
        ns_restore_saved(&save);
    }
    roots_link(&link, ns_space_of(held.value)[NS_GUI]);
    ns_space_of(held.value)[NS_GUI] = 0;
    int r = err_guarded([&] { body(&held.value); }) ? -1 : 0;
    ns_space_of(held.value)[NS_GUI] = link.value;
    roots_unlink(&link);
    roots_unlink(&held);
    slot_release(&held.value);
    return r;
}

}  // namespace

int stream_save_value(Word *value, ComObject *stream) {
    if (!value || !ws_is_block(*value)) return -1;
    LocalRoot held;
    roots_link(&held, ws_counted(istream_top_value(*value)));
    int r = istream_run(istream_save_body, &held.value, stream);
    roots_unlink(&held);
    slot_release(&held.value);
    return r;
}

int stream_save_space(Word space, ComObject *stream) {
    int saved = -1;
    int r = istream_plain_space(space, [&](Word *held) { saved = stream_save_value(held, stream); });
    return r ? r : saved;
}

int stream_load_value(Word *slot, ComObject *stream) {
    return istream_run(istream_load_body, slot, stream);
}

uint64_t stream_value_bytes(Word *value) {
    if (!value || !ws_is_block(*value)) return 0;
    LocalRoot held;
    roots_link(&held, ws_counted(istream_top_value(*value)));
    uint64_t bytes = xfer_size(&held.value).bytes;
    roots_unlink(&held);
    slot_release(&held.value);
    return bytes;
}

HResult stream_value_size(Word index, uint64_t *size) {
    Word *block = index ? gui_object_block(index) : nullptr;
    if (!size || !block || !ws_is_block(block[GOB_SPACE]) || !ns_space_of(block[GOB_SPACE])) return COM_E_FAIL;
    uint64_t bytes = 0;
    if (istream_plain_space(block[GOB_SPACE], [&](Word *held) { bytes = stream_value_bytes(held); })) return COM_E_FAIL;
    *size = bytes;
    return COM_S_OK;
}
