// Terminal output through the translate tables: the current stream and its writer, characters,
// the "CC" and key sequences, and the release of every stream at exit.
//
// Routines: the writers TtWriter (descriptor, stream, capturing, length probe), tt_open_output,
// tt_put_char, tt_put_reset, tt_put_key, tt_emit_item, tt_release_streams.
#include "files/trans.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "apchan.h"
#include "display/channel.h"
#include "names/external/using.h"

// The current stream, and whether tt_open_output is running.
static TtOutputState cur = {nullptr, -1, nullptr, nullptr, nullptr, 0};
static int opening;

static uint8_t *capture_entry;
int tt_probe_length;

static void short_write() {
    if (cur.fail) cur.fail();
}

// ---- Writers ----

static int descriptor_bytes(const uint8_t *p, int n) {
    int64_t r = n ? chan_write(cur.fd, p, (size_t)n) : 0;
    if (r != n) short_write();
    return (int)r;
}

static int descriptor_char(char32_t c) {
    uint8_t utf8[8];
    int n = utf8_encode_char(c == 13 ? 10 : (uint32_t)c, utf8);
    if (n < 0) return -1;
    return descriptor_bytes(utf8, n) == n ? 1 : -1;
}

static int transout_stream_bytes(const uint8_t *p, int n) {
    int r = cur.file ? (int)fwrite(p, 1, (size_t)n, cur.file) : -1;
    if (r != n) short_write();
    return r;
}

static int stream_char(char32_t c) {
    int r = cur.file ? stream_put_utf8(cur.file, c) : -1;
    if (r != 1) short_write();
    return r;
}

static int capture_bytes(const uint8_t *p, int n) {
    if (n > 0 && capture_entry) *capture_entry = p[0];
    return n;
}

static int probe_bytes(const uint8_t *, int n) {
    tt_probe_length = n;
    return n;
}

static int no_char(char32_t) { return 1; }

const TtWriter tt_descriptor_writer = {descriptor_bytes, descriptor_char, 0};
const TtWriter tt_stream_writer = {transout_stream_bytes, stream_char, 0};
const TtWriter tt_capturing_writer = {capture_bytes, no_char, 1};
const TtWriter tt_length_probe = {probe_bytes, no_char, 0};

void tt_capture_into(uint8_t *entry) { capture_entry = entry; }

void tt_set_writer(const TtWriter *w) { cur.writer = w; }
const TtWriter *tt_current_writer() { return cur.writer; }
TransStream *tt_current_stream() { return cur.stream; }
int tt_current_mode() { return cur.mode; }

void tt_capture_begin(TtOutputState *saved, TransStream *s) {
    *saved = cur;
    cur.stream = s;
    cur.writer = &tt_capturing_writer;
    cur.fail = nullptr;
    cur.mode = 0;
}

void tt_capture_end(const TtOutputState *saved) {
    cur = *saved;
    capture_entry = nullptr;
}

// ---- Choosing the stream ----

// The descriptor's stream becomes current with the writer chosen.
static void select_stream(int fd, const TtWriter *writer, TtFailFn fail) {
    cur.writer = writer;
    cur.fd = fd;
    cur.fail = fail;
    cur.mode = 0;
    cur.stream = fd >= 0 && fd < TT_STREAMS ? TransStreams[fd] : nullptr;
    // A console program writes terminals through the descriptor writer too.
    if (cur.stream) cur.stream->active = 1;
    else if (fail) fail();
}

void tt_open_output(int fd, TtFailFn fail) {
    if (opening || fd < 0 || fd > TT_STREAMS) return;
    opening = 1;
    select_stream(fd, &tt_descriptor_writer, fail);
    opening = 0;
}

void tt_open_output_stream(FILE *f, TtFailFn fail) {
    if (opening || !f) return;
    int fd = f == stdin ? 0 : f == stdout ? 1 : f == stderr ? 2 : fileno(f);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return;
    opening = 1;
    cur.file = f;
    select_stream(fd, &tt_stream_writer, fail);
    opening = 0;
}

// ---- Characters and sequences ----

int tt_emit_item(TransTable *t, int item, uint8_t **out) {
    if (!t || item < 0 || item >= tt_items(t) || cur.mode >= t->modes) return 0;
    const uint8_t *lengths = tt_lengths(t) + (size_t)item * (size_t)t->modes;
    size_t at = tt_offsets(t)[item];
    for (int m = 0; m < cur.mode; m++) at += lengths[m];
    int n = lengths[cur.mode];
    memcpy(*out, tt_pool(t) + at, (size_t)n);
    *out += n;
    return n;
}

// Item i's sequence, switching first to the first mode that has one when the current mode
// has none; answers the mode the terminal is then in.
static int emit_in_some_mode(TransTable *t, int item, uint8_t **out) {
    int mode = cur.mode;
    if (tt_emit_item(t, item, out) || item < 0 || item >= tt_items(t)) return mode;
    const uint8_t *lengths = tt_lengths(t) + (size_t)item * (size_t)t->modes;
    for (int m = 0; m < t->modes; m++)
        if (lengths[m]) {
            tt_emit_item(t, TT_ITEM_MODE + m, out);
            cur.mode = (uint8_t)m;
            tt_emit_item(t, item, out);
            cur.mode = (uint8_t)mode;
            return m;
        }
    return mode;
}

void tt_put_char(char32_t c) {
    const TtWriter *w = cur.writer;
    if (!w) return;
    if (!w->translating) {
        w->chars(c);
        return;
    }
    TransStream *s = cur.stream;
    TransTable *t = s ? s->table : nullptr;
    if (!t) return;
    int slot = t->chars;
    for (int i = 0; i < t->chars; i++)
        if (t->codes[i] == (uint32_t)c) {
            slot = i;
            break;
        }
    uint8_t buffer[1024], *out = buffer;
    int mode = emit_in_some_mode(t, slot, &out);
    if (t->kind == 8) {
        // The character's own UTF-8: no table sequence reached the terminal, the mode stays.
        uint8_t utf8[8];
        int n = utf8_encode_char((uint32_t)c, utf8);
        if (n > 0) w->bytes(utf8, n);
    } else if (out == buffer && c != 0) {
        tt_put_char(0);
        return;
    } else {
        cur.mode = (uint8_t)mode;
        int n = (int)(out - buffer);
        if (n && w->bytes(buffer, n) != n) short_write();
    }
    if (c == 8) {
        if (s->column) s->column--;
    } else if (c == 10) {
        for (int k = s->column; k > 0; k--) tt_put_char(U' ');
    } else if (c == 13) {
        s->column = 0;
    } else {
        s->column++;
    }
}

void tt_put_reset() {
    TransTable *t = cur.stream ? cur.stream->table : nullptr;
    if (!t || !cur.writer) return;
    uint8_t buffer[1024], *out = buffer;
    cur.mode = (uint8_t)emit_in_some_mode(t, TT_ITEM_CC, &out);
    if (out != buffer) cur.writer->bytes(buffer, (int)(out - buffer));
}

void tt_put_key(int32_t code) {
    TransTable *t = cur.stream ? cur.stream->table : nullptr;
    if (code == TT_KEY_INIT || !t || !cur.writer) return;
    const TtKeyEntry *k = tt_find_key(t, code);
    if (k && k->length) cur.writer->bytes(tt_pool(t) + k->offset, k->length);
}

void tt_release_streams() {
    if (cur.writer == &tt_stream_writer && cur.file) fflush(cur.file);
    const TtWriter *writer = cur.writer;
    int fd = cur.fd;
    for (int n = TT_STREAMS - 1; n >= 0; n--) {
        TransStream *s = TransStreams[n];
        if (!s) continue;
        if (s->active) {
            cur.stream = s;
            cur.writer = &tt_descriptor_writer;
            cur.fd = n;
            cur.fail = nullptr;
            const TtKeyEntry *k = tt_find_key(s->table, TT_KEY_RESET);
            if (k && k->length) tt_put_key(TT_KEY_RESET);
            s->active = 0;
        }
        for (int k = 0; k < n; k++)
            if (TransStreams[k] == s) TransStreams[k] = nullptr;
        // The built-in tables keep a count of at least 1 and are never freed.
        if (TransTable *t = s->table) {
            if (t->builtin) {
                if (t->refs > 1) t->refs--;
            } else if (t->refs-- == 1) {
                free(t);
            }
        }
        *s = TransStream{};
        TransStreams[n] = nullptr;
    }
    // Whatever is written after this takes the writer it had, without a table.
    cur.stream = nullptr;
    cur.writer = writer;
    cur.fd = fd;
    cur.fail = nullptr;
}
