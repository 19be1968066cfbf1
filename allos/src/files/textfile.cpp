// Text files: the whole-file reader and writer, and ⎕NGET and ⎕NPUT (see textfile.h).
//
// Plan:
//  - The reader takes the file into a C-heap buffer in one request (a pipe or device, which
//    reports size 0, in a buffer that doubles until the end of its data), closes it, and
//    decodes the buffer with the codec the mark, the caller or detection chose.
//  - The writer checks the content's form, then (for ASCII and Windows-1252) that every
//    character can be encoded, before any file is touched. It encodes into a 64 KB buffer that
//    is written in whole 4-byte words (so the checksum runs over whole words) to a temporary
//    file beside the target, syncs it and publishes it (see textfile.h).
//  - One record (TextIo) holds the descriptor, the buffer and the temporary file's name while
//    either runs; its error hook releases them. The reader and the writer never nest.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/aplmain.h"
#include "err.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "files/pff.h"
#include "files/textfile.h"
#include "memory/fileio.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/external/hostfile.h"
#include "sysfns/avu.h"

namespace {

const char TEXTFILE_SOURCE[] = "textfile";
enum Detail : int32_t {
    TEXTFILE_D_LEFT = 315, D_CREATE = 318, D_STATUS = 323, D_OPEN = 326, D_READ = 327, D_WRITE = 332,
    D_LENGTH = 335, D_RIGHT = 360, D_LEFT_CONTENT = 361, TEXTFILE_D_NAME = 362, D_ENCODING = 363,
    D_ENCODE = 365, D_TEXT = 366, D_NEL = 368,
};
enum TextfileLine : int32_t {
    L_OPEN = 10, L_STATUS = 11, L_DIRECTORY = 12, L_LENGTH = 13, L_READ = 14, L_MEMORY = 15,
    L_TEXT_RANK = 20, L_TEXT_TYPE = 21, L_ITEM_TYPE = 22, L_ITEM_RANK = 23, L_NEL = 24,
    L_ENCODE = 25, L_EXISTS = 26, L_TEMP = 27, L_WRITE = 28, L_SHORT = 29, L_SYNC = 30,
    L_PUBLISH = 31, L_PATH = 32, L_INTERRUPT = 33, L_SPECIAL = 34,
    TEXTFILE_L_RIGHT_RANK = 40, L_RIGHT_LENGTH = 41, L_RIGHT_TYPE = 42, L_LEFT = 43, L_LEFT_RANK = 44,
    L_LEFT_LENGTH = 45, TEXTFILE_L_LEFT_TYPE = 46, L_ENCODING_RANK = 47, L_ENCODING_TYPE = 48,
};

const int64_t READ_FIRST = 1024;   // the first buffer of a file that reports size 0
const int64_t READ_PAD = 6;        // zero bytes after the data, for decoders that look ahead
const int STREAM_POLL_MS = 50;     // a stream's wait between looks at the interrupt flags
const int64_t OUT_BYTES = 65536;   // the output buffer
const int64_t OUT_SLACK = 8;       // the most bytes one character or line ending takes

// What the reader or the writer holds while it runs.
struct TextIo {
    int fd;
    uint8_t *bytes;
    char temp[PATH_MAX];  // the temporary file to remove on failure, or ""
    ErrHook saved;
    int hooked;
};
TextIo io = {-1, nullptr, {0}, nullptr, 0};

void textfile_io_release() {
    if (io.fd >= 0) close(io.fd);
    io.fd = -1;
    free(io.bytes);
    io.bytes = nullptr;
    if (io.temp[0]) unlink(io.temp);
    io.temp[0] = 0;
}

// An error while something is held: it is released, and the error goes on.
void io_error_hook(uint32_t en) {
    textfile_io_release();
    io.hooked = 0;
    ErrHook previous = io.saved;
    io.saved = nullptr;
    if (previous) previous(en);
}

void io_arm() {
    io.saved = err_hook;
    err_hook = io_error_hook;
    io.hooked = 1;
}

void io_disarm() {
    textfile_io_release();
    if (io.hooked) err_hook = io.saved;
    io.saved = nullptr;
    io.hooked = 0;
}

[[noreturn]] void file_error(uint32_t en, int32_t detail, int e, int32_t line) {
    err_raise(en, detail, file_os_word(e), TEXTFILE_SOURCE, line);
}

// The name as a UTF-8 path; a name the system cannot take fails as the open would.
void utf8_path(char *textfile_out, const char32_t *name, int32_t detail) {
    int e = path_to_utf8(textfile_out, PATH_MAX, name);
    if (e) file_error(file_errno_error(e), detail, e, L_PATH);
}

// A test's failure before a step (a non-zero errno), else 0.
int hook_point(int point) { return cf_test_hook ? cf_test_hook(point) : 0; }

// ---- Reading ----

// The most bytes a stream (a pipe, a FIFO, a device) may give: the workspace's size, since
// what it gives becomes an array there. /dev/zero ends in WS FULL, not in a buffer without end.
uint64_t stream_limit() {
    const HeapState *h = HeapTable[HEAP_WS];
    return h->reservation ? h->reserved : (uint64_t)((uintptr_t)h->end - (uintptr_t)h->start);
}

void stream_wait() {
    int e = text_stream_wait(io.fd);
    if (e) file_error(file_io_errno_error(e), D_READ, e, L_READ);
}

// Reads what the descriptor holds into io.bytes; answers the bytes read. A regular file is
// read in one request; a stream (opened without blocking) piece by piece until it ends, within
// the workspace's size and interruptibly.
int64_t read_all(int64_t size, int stream) {
    int64_t room = size ? size : READ_FIRST, got = 0;
    uint64_t limit = stream_limit();
    for (;;) {
        uint8_t *b = static_cast<uint8_t *>(realloc(io.bytes, (size_t)(room + READ_PAD)));
        if (!b) err_raise(EN_WS_FULL, 0, 0, TEXTFILE_SOURCE, L_MEMORY);
        io.bytes = b;
        if (stream) stream_wait();
        int64_t k = stream ? read(io.fd, b + got, (size_t)(room - got)) : file_read_all(io.fd, b + got, room - got);
        if (k < 0 && stream && (errno == EAGAIN || errno == EINTR)) continue;
        if (k < 0) file_error(file_io_errno_error(errno), D_READ, errno, L_READ);
        got += k;
        if (!stream || k == 0) break;
        if ((uint64_t)got >= limit) err_raise(EN_WS_FULL, 0, 0, TEXTFILE_SOURCE, L_MEMORY);
        if (got == room) room *= 2;
    }
    memset(io.bytes + got, 0, READ_PAD);
    return got;
}

}  // namespace

int text_stream_wait(int fd) {
    for (;;) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, TEXTFILE_SOURCE, L_INTERRUPT);
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, STREAM_POLL_MS);
        if (r > 0) return 0;
        if (r < 0 && errno != EINTR) return errno;
    }
}

int text_read_file(const char32_t *name, int flags, int encoding, Word *content, int *ending,
                   int64_t *modified, uint32_t *checksum) {
    char path[PATH_MAX];
    utf8_path(path, name, D_OPEN);
    io_arm();
    // Opened without blocking: the open of a FIFO waits for no writer, and its reads wait in
    // stream_wait, where an interrupt ends them.
    io.fd = fd_open_w(path, O_RDONLY | O_NONBLOCK, 0);
    if (io.fd < 0) file_error(file_errno_error(errno), D_OPEN, errno, L_OPEN);
    struct stat st;
    if (fstat(io.fd, &st) != 0) file_error(file_io_errno_error(errno), D_STATUS, errno, L_STATUS);
    if (S_ISDIR(st.st_mode)) file_error(EN_FILE_ACCESS, D_OPEN, EISDIR, L_DIRECTORY);
    if (modified) *modified = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    if (st.st_size < 0) err_raise(EN_LIMIT, D_LENGTH, 0, TEXTFILE_SOURCE, L_LENGTH);
    int regular = S_ISREG(st.st_mode);
    if (regular) fcntl(io.fd, F_SETFL, fcntl(io.fd, F_GETFL) & ~O_NONBLOCK);
    int64_t n = read_all(regular ? (int64_t)st.st_size : 0, !regular);
    close(io.fd);
    io.fd = -1;
    const uint8_t *bytes = io.bytes;
    if (checksum) *checksum = text_checksum(bytes, n, 0);
    const TextCodec *codec = nullptr;
    int code = 0;
    for (const TextCodec *c = TextCodecTable; c->mark_length >= 0; c++)
        if (c->mark_length > 0 && n >= c->mark_length && !memcmp(bytes, c->mark, (size_t)c->mark_length)) {
            codec = c;
            code = c->code | ENC_BOM;
            bytes += c->mark_length;
            n -= c->mark_length;
            break;
        }
    if (!codec) {
        code = encoding & ~ENC_BOM;
        if (!code) code = text_detect_encoding(bytes, n);
        codec = text_codec(code);
    }
    text_decode(bytes, n, codec, flags, ending, content);
    io_disarm();
    return code;
}

// ---- Writing ----

namespace {

struct TextOut {
    int64_t fill;
    int64_t total;
    uint32_t sum;
    uint8_t ending[OUT_SLACK];  // the line ending, encoded
    int ending_length;
};
TextOut textfile_out;
alignas(8) uint8_t out_buffer[OUT_BYTES + OUT_SLACK];

// Writes the first n bytes of the buffer and moves the rest to its start.
void out_write(int64_t n) {
    if (int e = hook_point(CF_HOOK_BEFORE_WRITE)) file_error(file_io_errno_error(e), D_WRITE, e, L_WRITE);
    int64_t k = file_write_all(io.fd, out_buffer, n);
    if (k < 0) file_error(file_io_errno_error(errno), D_WRITE, errno, L_WRITE);
    if (k < n) err_raise(EN_FILE_SYSTEM_NO_SPACE, D_WRITE, 0, TEXTFILE_SOURCE, L_SHORT);
    hook_point(CF_HOOK_AFTER_WRITE);
    textfile_out.sum = text_checksum(out_buffer, n, textfile_out.sum);
    textfile_out.total += n;
    memmove(out_buffer, out_buffer + n, (size_t)(textfile_out.fill - n));
    textfile_out.fill -= n;
}

// Flushes whole 4-byte words, or everything at the end.
void out_flush(int all) {
    int64_t n = all ? textfile_out.fill : textfile_out.fill & ~(int64_t)3;
    if (n) out_write(n);
}

[[noreturn]] void encode_error() { err_raise(EN_TRANSLATION, D_ENCODE, 0, TEXTFILE_SOURCE, L_ENCODE); }

void out_bytes(const uint8_t *b, int n) {
    if (textfile_out.fill > OUT_BYTES - OUT_SLACK) out_flush(0);
    memcpy(out_buffer + textfile_out.fill, b, (size_t)n);
    textfile_out.fill += n;
}

int width_index(const Word *a) {
    int size = ElementTypeInfoTable[ws_elem_type(a)].size;
    return size == 1 ? 0 : size == 2 ? 1 : 2;
}


bool textfile_is_chars(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR);
}

// The content's form: 0 simple text, 1 a vector of lines; the errors of a wrong one.
int content_form(Word v) {
    if (!ws_is_block(v)) err_raise(EN_DOMAIN, D_TEXT, 0, TEXTFILE_SOURCE, L_TEXT_TYPE);
    Word *a = ws_ptr(v);
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) != 1) err_raise(EN_RANK, D_TEXT, 0, TEXTFILE_SOURCE, L_TEXT_RANK);
        Word n = ws_array_count(a);
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(a)[i];
            if (!ws_is_block(item) || !textfile_is_chars(ws_ptr(item)))
                err_raise(EN_DOMAIN, D_TEXT, 0, TEXTFILE_SOURCE, L_ITEM_TYPE);
            if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, D_TEXT, 0, TEXTFILE_SOURCE, L_ITEM_RANK);
        }
        return 1;
    }
    if (!textfile_is_chars(a)) err_raise(EN_DOMAIN, D_TEXT, 0, TEXTFILE_SOURCE, L_TEXT_TYPE);
    if (ws_rank(a) > 1) err_raise(EN_RANK, D_TEXT, 0, TEXTFILE_SOURCE, L_TEXT_RANK);
    return 0;
}

bool array_encodable(TextEncoder encode, Word *a) {
    return text_encodable(encode, ws_array_data(a), width_index(a), ws_array_count(a));
}

// Encodes the n characters of data (width index w) into the buffer, flushing as it fills.
void out_chars(const TextCodec *codec, const void *data, int w, int64_t n, int simple) {
    TextEncodeKernel kernel = TextEncodeTable[codec - TextCodecTable][w];
    uint32_t prev = 0;
    for (int64_t i = 0; i < n;) {
        if (textfile_out.fill > OUT_BYTES - OUT_SLACK) out_flush(0);
        int64_t k = kernel(data, &i, n, simple, &prev, textfile_out.ending, textfile_out.ending_length,
                           out_buffer + textfile_out.fill, OUT_BYTES - textfile_out.fill);
        if (k < 0) encode_error();
        textfile_out.fill += k;
    }
}

// The last character of a simple text ends a line: LF, VT, FF, CR, NEL, LS or PS.
bool ends_with_break(Word *a) {
    Word n = ws_array_count(a);
    if (n == 0) return false;
    uint32_t c = char_at(a, n - 1);
    return (c >= 10 && c <= 13) || c == 133 || c == 0x2028 || c == 0x2029;
}

// The file a name stands for: a symbolic link at the name is followed to its final target
// (which need not exist). Relative targets are taken from the link's folder.
void final_target(char *path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return;
        char target[PATH_MAX];
        ssize_t k = readlink(path, target, sizeof target - 1);
        if (k <= 0) return;
        target[k] = 0;
        if (target[0] == '/') {
            memcpy(path, target, (size_t)k + 1);
            continue;
        }
        char *slash = strrchr(path, '/');
        size_t keep = slash ? (size_t)(slash - path) + 1 : 0;
        if (keep + (size_t)k >= PATH_MAX) return;
        memcpy(path + keep, target, (size_t)k + 1);
    }
}

// The folder part of path (with its '/'), or "" for the current folder.
void folder_of(char *folder, const char *path) {
    const char *slash = strrchr(path, '/');
    size_t n = slash ? (size_t)(slash - path) + 1 : 0;
    memcpy(folder, path, n);
    folder[n] = 0;
}

// The mode a new file gets: 0666 less the umask (read back by setting it again).
mode_t new_file_mode() {
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// Publishes the temporary file under the target's name: replacing it, or only when the name
// is free.
int publish(const char *temp, const char *target, int replace) {
    if (replace) return rename(temp, target);
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // A file system without the flag: a second name, then the temporary one goes.
    if (link(temp, target) != 0) return -1;
    unlink(temp);
    return 0;
}

void textfile_sync_folder(const char *folder) {
    int d = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

}  // namespace

int64_t text_write_file(const char32_t *name, Word *content, int flags, int encoding, int ending,
                        uint32_t *checksum) {
    if (ending <= LE_EMPTY) ending = LE_CRLF;
    int code = encoding & ~ENC_BOM;
    const TextCodec *codec = text_codec(code ? code : ENC_UTF8);
    int form = content_form(*content);
    // ASCII and Windows-1252: nothing is touched before every character is known to encode.
    if (!codec->unicode) {
        if (ending == LE_NEL) err_raise(EN_DOMAIN, D_NEL, 0, TEXTFILE_SOURCE, L_NEL);
        Word *a = ws_ptr(*content);
        bool ok = true;
        if (form == 0) {
            ok = array_encodable(codec->encode, a);
        } else {
            Word n = ws_array_count(a);
            for (Word i = 0; i < n && ok; i++) ok = array_encodable(codec->encode, ws_ptr(ws_array_data(a)[i]));
        }
        if (!ok) encode_error();
    }
    char target[PATH_MAX], folder[PATH_MAX];
    utf8_path(target, name, D_CREATE);
    struct stat st;
    if (!(flags & 1) && lstat(target, &st) == 0) file_error(EN_FILE_NAME, D_CREATE, EEXIST, L_EXISTS);
    final_target(target);
    mode_t mode = new_file_mode();
    if (stat(target, &st) == 0) {
        // The new text takes the target's name by a rename, which would put a plain file in place
        // of a device, FIFO or socket: those are refused.
        if (S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
        else if (!S_ISDIR(st.st_mode)) file_error(EN_FILE_ACCESS, D_CREATE, ENODEV, L_SPECIAL);
    }
    folder_of(folder, target);
    io_arm();
    static const char TEMP_NAME[] = ".quorva-XXXXXX";
    if (strlen(folder) + sizeof TEMP_NAME > sizeof io.temp)
        file_error(EN_FILE_NAME, D_CREATE, ENAMETOOLONG, L_TEMP);
    size_t folder_length = strlen(folder);
    memcpy(io.temp, folder, folder_length);
    memcpy(io.temp + folder_length, TEMP_NAME, sizeof TEMP_NAME);
    io.fd = mkostemp(io.temp, O_CLOEXEC);
    if (io.fd < 0) {
        int e = errno;
        io.temp[0] = 0;
        file_error(file_errno_error(e), D_CREATE, e, L_TEMP);
    }
    if (io.fd > FD_LIMIT) file_error(EN_FILE_TIES_USED_UP, D_CREATE, EMFILE, L_TEMP);
    fchmod(io.fd, mode);

    textfile_out = {};
    static const uint32_t Breaks[6][2] = {{13, 10}, {13, 10}, {13, 0}, {10, 0}, {13, 10}, {133, 0}};
    for (int i = 0; i < (ending == LE_CRLF ? 2 : 1); i++)
        textfile_out.ending_length += codec->encode(Breaks[ending][i], textfile_out.ending + textfile_out.ending_length);
    if (code && (encoding & ENC_BOM)) out_bytes(codec->mark, codec->mark_length);
    // Nothing below allocates: the content's data stay where they are.
    Word *a = ws_ptr(*content);
    if (form == 0) {
        out_chars(codec, ws_array_data(a), width_index(a), ws_array_count(a), 1);
        if (!ends_with_break(a)) out_bytes(textfile_out.ending, textfile_out.ending_length);
    } else {
        Word n = ws_array_count(a);
        for (Word i = 0; i < n; i++) {
            Word *line = ws_ptr(ws_array_data(a)[i]);
            out_chars(codec, ws_array_data(line), width_index(line), ws_array_count(line), 0);
            out_bytes(textfile_out.ending, textfile_out.ending_length);
        }
    }
    out_flush(1);
    if (int e = hook_point(CF_HOOK_TEXT_SYNC)) file_error(file_io_errno_error(e), D_WRITE, e, L_SYNC);
    if (fsync(io.fd) != 0) file_error(file_io_errno_error(errno), D_WRITE, errno, L_SYNC);
    int fd = io.fd;
    io.fd = -1;
    if (close(fd) != 0) file_error(file_io_errno_error(errno), D_WRITE, errno, L_SYNC);
    if (int e = hook_point(CF_HOOK_TEXT_PUBLISH)) file_error(file_errno_error(e), D_CREATE, e, L_PUBLISH);
    if (publish(io.temp, target, flags & 1) != 0)
        file_error(file_errno_error(errno), D_CREATE, errno, L_PUBLISH);
    io.temp[0] = 0;
    textfile_sync_folder(folder);
    io_disarm();
    if (checksum) *checksum = textfile_out.sum;
    return textfile_out.total;
}

// ---- ⎕NGET and ⎕NPUT ----

namespace {

// The right argument: the name, and the flags into *flags.
const char32_t *text_path_and_flags_arg(int *flags) {
    Word r = Rarg();
    *flags = 0;
    if (!ws_is_block(r)) err_raise(EN_DOMAIN, D_RIGHT, 0, TEXTFILE_SOURCE, L_RIGHT_TYPE);
    Word *p = ws_ptr(r);
    Word name = r;
    if (ws_kind(p) == BK_NESTED) {
        if (ws_rank(p) != 1) err_raise(EN_RANK, D_RIGHT, 0, TEXTFILE_SOURCE, TEXTFILE_L_RIGHT_RANK);
        Word n = ws_array_count(p);
        if (n < 1 || n > 2) err_raise(EN_LENGTH, D_RIGHT, 0, TEXTFILE_SOURCE, L_RIGHT_LENGTH);
        name = ws_array_data(p)[0];
        if (n == 2) {
            Word f = ws_array_data(p)[1];
            if (!ws_is_block(f)) err_raise(EN_DOMAIN, D_RIGHT, 0, TEXTFILE_SOURCE, L_RIGHT_TYPE);
            *flags = pk_scalar_to_int(ws_ptr(f), D_RIGHT);
        }
    } else if (!textfile_is_chars(p)) {
        err_raise(EN_DOMAIN, D_RIGHT, 0, TEXTFILE_SOURCE, L_RIGHT_TYPE);
    }
    return pff_name_arg(name, PFF_SLASHES, TEXTFILE_D_NAME);
}

}  // namespace

void quad_nget() {
    int flags;
    const char32_t *name = text_path_and_flags_arg(&flags);
    int encoding = 0;
    if (ws_is_block(Larg())) {
        if (!textfile_is_chars(ws_ptr(Larg()))) err_raise(EN_DOMAIN, TEXTFILE_D_LEFT, 0, TEXTFILE_SOURCE, L_LEFT);
        encoding = text_encoding_from_name(&Larg(), 0);
    }
    LocalRoot content, result;
    roots_link(&content);
    roots_link(&result);
    int ending = 0;
    int code = text_read_file(name, flags, encoding, &content.value, &ending, nullptr, nullptr);
    result.value = ws_word(ws_alloc_array(ET_POINTER, 1, 3));
    ws_array_data(ws_ptr(result.value))[0] = content.value;
    content.value = 0;
    Word item = ws_word(text_encoding_name(code));
    ws_array_data(ws_ptr(result.value))[1] = item;
    item = ws_word(text_line_ending_value(ending));
    ws_array_data(ws_ptr(result.value))[2] = item;
    slot_release(&Rslt());
    Rslt() = result.value;
    result.value = 0;
    roots_unlink(&result);
    roots_unlink(&content);
}

void quad_nput() {
    int flags;
    const char32_t *name = text_path_and_flags_arg(&flags);
    // pff_name_arg's buffer is static: the name is kept before anything else can reuse it.
    char32_t path[PFF_NAME_MAX + 1];
    memcpy(path, name, sizeof path);
    LocalRoot content;
    roots_link(&content);
    int encoding = ENC_UTF8, ending = LE_NONE;
    Word l = Larg();
    if (!ws_is_block(l)) err_raise(EN_DOMAIN, D_LEFT_CONTENT, 0, TEXTFILE_SOURCE, TEXTFILE_L_LEFT_TYPE);
    Word *p = ws_ptr(l);
    if (ws_kind(p) == BK_NESTED) {
        // (content [encoding [line ending]]); a scalar counts as its one item.
        int rank = ws_rank(p);
        if (rank > 1) err_raise(EN_RANK, D_LEFT_CONTENT, 0, TEXTFILE_SOURCE, L_LEFT_RANK);
        Word n = ws_array_count(p);
        if (n < 1 || n > 3) err_raise(EN_LENGTH, D_LEFT_CONTENT, 0, TEXTFILE_SOURCE, L_LEFT_LENGTH);
        content.value = ws_array_data(p)[0];
        ws_add_ref(content.value);
        if (n >= 2) {
            Word *e = &ws_array_data(ws_ptr(Larg()))[1];
            if (!ws_is_block(*e) || !textfile_is_chars(ws_ptr(*e)))
                err_raise(EN_DOMAIN, D_ENCODING, 0, TEXTFILE_SOURCE, L_ENCODING_TYPE);
            if (ws_rank(ws_ptr(*e)) > 1) err_raise(EN_RANK, D_ENCODING, 0, TEXTFILE_SOURCE, L_ENCODING_RANK);
            encoding = text_encoding_from_name(e, 0);
        }
        if (n == 3) ending = text_line_ending_arg(&ws_array_data(ws_ptr(Larg()))[2]);
    } else {
        if (!textfile_is_chars(p)) err_raise(EN_DOMAIN, D_LEFT_CONTENT, 0, TEXTFILE_SOURCE, TEXTFILE_L_LEFT_TYPE);
        content.value = l;
        ws_add_ref(l);
    }
    int64_t bytes = text_write_file(path, &content.value, flags, encoding, ending, nullptr);
    slot_release(&content.value);
    roots_unlink(&content);
    if (interp_flags[IFB_RESULT_WANTED]) {
        slot_release(&Rslt());
        Rslt() = ws_word(pk_int64_double_scalar(bytes));
    }
}
