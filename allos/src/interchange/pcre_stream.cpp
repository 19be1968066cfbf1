// ⎕R and ⎕S on native ties: the input stream read in chunks and decoded through the text
// codecs of ⎕NGET and ⎕NPUT, and the output stream they write.
//
// Plan:
//  - The input stream starts at the tie's position. From position 0 the first chunk is looked
//    at for a byte-order mark (rows tried in table order, so FF FE 00 00 is UTF-32LE); without
//    one the InEnc encoding reads it. Each chunk is decoded into UTF-8 for the line splitter;
//    the bytes of a character cut by the end of a chunk wait in the frame for the next one.
//  - Output is appended at the end of the file, encoded by the output codec; a byte-order mark
//    is written first when asked for and the file is empty. Every text written ends with the
//    EOL characters unless it ended with a line ending already.
//  - The tie is looked up again at every use: the function of a call may untie it.
//
// Input: byte-order marks, InEnc, chunks decoded through the text codecs. Output: OutEnc, a mark
// for an empty file, rx_write_output.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/parseint.h"
#include "err.h"
#include "files/filenames.h"
#include "files/qnfiles.h"
#include "files/textfile.h"
#include "interchange/pcre_call.h"
#include "memory/fileio.h"

namespace {

enum PcreStreamLine : int32_t {
    LINE_IN_TIE = 601, PCRE_STREAM_LINE_READ = 602, LINE_DECODE = 603, LINE_OUT_TIE = 604, LINE_ENCODE = 605,
    PCRE_STREAM_LINE_MEMORY = 606,
};

const int64_t CHUNK_BYTES = 65536;

NativeTie *input_tie() {
    NativeTie *t = ntie_find((int32_t)pi_top_frame()[RXF_IN_TIE]);
    if (!t || t->fd < 0) err_raise(RX_EN_FILE_TIE, RXD_INPUT_NOT_TIED, 0, RX_SOURCE, LINE_IN_TIE);
    return t;
}

NativeTie *output_tie() {
    NativeTie *t = ntie_find((int32_t)pi_top_frame()[RXF_OUT_TIE]);
    if (!t || t->fd < 0) err_raise(RX_EN_FILE_TIE, RXD_OUTPUT_NOT_TIED, 0, RX_SOURCE, LINE_OUT_TIE);
    return t;
}

// Reads up to n bytes at the tie's position; the count (0 at the end of the file).
int64_t read_chunk(NativeTie *t, uint8_t *into, int64_t n) {
    int64_t done;
    for (;;) {
        done = file_read_all(t->fd, into, n);
        if (done >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (done < 0) {
        int e = errno;
        err_raise(100 + (uint32_t)e, RXD_INPUT_ERROR, file_os_word(e), RX_SOURCE, PCRE_STREAM_LINE_READ);
    }
    if (t->seekable) t->position += done;
    return done;
}

// Appends the UTF-8 text encoded by the codec; answers its last character (0 for none).
uint32_t encode_into(RegexBuffer *out, const TextCodec *codec, const uint8_t *text, int64_t n) {
    uint32_t last = 0;
    uint8_t bytes[8];
    for (int64_t i = 0; i < n;) {
        int k;
        last = rbuf_decode_char(text + i, n - i, &k);
        i += k;
        int m = codec->encode(last, bytes);
        if (m < 0) err_raise(RX_EN_TRANSLATION, RXD_OUTPUT_TRANSLATION, 0, RX_SOURCE, LINE_ENCODE);
        rbuf_append(out, bytes, m);
    }
    return last;
}

}  // namespace

bool rx_stream_tied(int32_t tie) {
    NativeTie *t = tie < 0 ? ntie_find(tie) : nullptr;
    return t && t->fd >= 0;
}

int rx_stream_start_input(int in_enc) {
    Word *f = pi_top_frame();
    f[RXF_CARRY] = f[RXF_CARRY_BYTES] = f[RXF_EOF] = 0;
    f[RXF_IN_CODE] = in_enc;
    NativeTie *t = input_tie();
    if (t->position != 0) return in_enc;
    // The mark, when there is one, is taken from the first bytes; the rest wait as the carry.
    uint8_t head[4];
    int64_t n = read_chunk(t, head, 4);
    const TextCodec *found = nullptr;
    for (const TextCodec *c = TextCodecTable; c->code; c++)
        if (c->mark_length > 0 && n >= c->mark_length && memcmp(head, c->mark, (size_t)c->mark_length) == 0) {
            found = c;
            break;
        }
    int skip = found ? found->mark_length : 0;
    f = pi_top_frame();
    Word carry = 0;
    for (int64_t i = n - 1; i >= skip; i--) carry = carry << 8 | head[i];
    f[RXF_CARRY] = n - skip;
    f[RXF_CARRY_BYTES] = carry;
    if (n == 0) f[RXF_EOF] = 1;
    if (!found) return in_enc;
    f[RXF_IN_CODE] = found->code;
    return found->code | ENC_BOM;
}

bool rx_stream_piece(RegexBuffer *piece) {
    Word *f = pi_top_frame();
    const TextCodec *codec = text_codec((int)f[RXF_IN_CODE]);
    int64_t carry = f[RXF_CARRY];
    if (f[RXF_EOF] && carry == 0) return false;
    // Room for the carry, a chunk and the zero bytes a decoder may look at past the end.
    uint8_t *buffer = static_cast<uint8_t *>(malloc((size_t)(CHUNK_BYTES + 16)));
    if (!buffer) err_raise(EN_LIMIT, 3, 0, RX_SOURCE, PCRE_STREAM_LINE_MEMORY);
    RegexBuffer *hold = rbuf_new();  // frees the chunk after an error
    free(hold->data);
    hold->data = buffer;
    hold->capacity = CHUNK_BYTES + 16;
    Word bytes = f[RXF_CARRY_BYTES];
    for (int64_t i = 0; i < carry; i++) buffer[i] = (uint8_t)(bytes >> (8 * i));
    int64_t n = carry;
    if (!f[RXF_EOF]) {
        int64_t got = read_chunk(input_tie(), buffer + carry, CHUNK_BYTES - carry);
        if (got == 0) pi_top_frame()[RXF_EOF] = 1;
        n += got;
    }
    memset(buffer + n, 0, 16);
    int eof = (int)pi_top_frame()[RXF_EOF];
    int64_t i = 0;
    while (i < n) {
        if (!eof && n - i < codec->most_bytes) break;  // the rest comes with the next read
        uint32_t cp = 0;
        int k = codec->decode(buffer + i, &cp);
        if (k < 1 || k > n - i || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            err_raise(RX_EN_TRANSLATION, RXD_INPUT_CHAR, 0, RX_SOURCE, LINE_DECODE);
        rbuf_put_char(piece, cp);
        i += k;
    }
    Word rest = 0;
    for (int64_t j = n - 1; j >= i; j--) rest = rest << 8 | buffer[j];
    f = pi_top_frame();
    f[RXF_CARRY] = n - i;
    f[RXF_CARRY_BYTES] = rest;
    rbuf_free(&hold);
    return true;
}

void rx_stream_start_output(int code) {
    Word *f = pi_top_frame();
    NativeTie *t = output_tie();
    if (!text_codec(code & ~ENC_BOM)) code = ENC_UTF8 | (code & ENC_BOM);
    f[RXF_OUT_CODE] = code;
    int64_t size = ntie_file_size(t);
    t->size = size;
    ntie_seek(t, size);
    t->position = size;
    const TextCodec *codec = text_codec(code);
    if ((code & ENC_BOM) && codec->mark_length > 0 && size == 0)
        ntie_write(t, codec->mark, codec->mark_length);
}

void rx_write_output(const uint8_t *text, int64_t n) {
    NativeTie *t = output_tie();
    Word *f = pi_top_frame();
    const TextCodec *codec = text_codec((int)f[RXF_OUT_CODE]);
    RegexOptions o;
    memcpy(&o, &f[RXF_OPTIONS], sizeof o);
    RegexBuffer *out = rbuf_new();
    uint32_t last = encode_into(out, codec, text, n);
    bool ended = n > 0 && ((last >= 10 && last <= 13) || last == 0x85 || last == 0x2028 || last == 0x2029);
    if (!ended) {
        RegexBuffer *eol = rbuf_new();
        rbuf_put_line_end(eol, o.eol);
        encode_into(out, codec, eol->data, eol->length);
        rbuf_free(&eol);
    }
    ntie_write(t, out->data, out->length);
    rbuf_free(&out);
}

int64_t rx_output_size() { return output_tie()->size; }
