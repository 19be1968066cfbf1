// Text files: the encodings and their codecs, encoding detection, line endings, the whole-file
// reader and writer that ⎕NGET, ⎕NPUT and ⎕CSV share, and ⎕NGET and ⎕NPUT themselves (text_).
//
// Reading takes the file in one piece into a C-heap buffer (six zero bytes after the data, so
// that a decoder may look past a truncated sequence), picks the encoding from a byte-order mark,
// the caller or detection, and decodes twice: a counting pass that also ORs the code points
// (the narrowest character type follows from it) and a storing pass.
//
// Writing goes through a temporary file in the target's folder, made with mkstemp, synced and
// then published: over the target with rename when the caller allows replacing, else with
// renameat2(RENAME_NOREPLACE) (link and unlink where the file system refuses the flag). A failure
// or a kill therefore leaves either the old file or the whole new one, and at most a stray
// temporary file. A new file gets mode 0666 less the umask, a replaced one keeps its permission
// bits; a symbolic link at the name is followed, so its target is replaced and the link stays.
//
// While a file, a temporary file or a buffer is held, an error hook releases them (and removes
// the temporary file) before it passes the error on.
//
// Errors come from source "textfile": the argument errors (RANK, LENGTH, DOMAIN ERROR), the file
// errors of file_errno_error and file_io_errno_error, TRANSLATION ERROR for text that does not
// decode or encode, FILE SYSTEM NO SPACE for a short write, WS FULL when the buffer cannot be had.
//
// Routines: text_read_file (streams read without blocking, within the workspace's size and
// interruptibly), text_write_file (through a temporary file, synced, published by rename),
// quad_nget, quad_nput.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The encodings; ENC_BOM added marks the same encoding with a byte-order mark.
enum EncodingCode {
    ENC_IMPLIED = 0, ENC_ASCII = 1, ENC_WINDOWS_1252 = 2, ENC_UTF8 = 3, ENC_UTF16LE = 4,
    ENC_UTF16BE = 5, ENC_UTF32LE = 6, ENC_UTF32BE = 7, ENC_BOM = 16,
};
// Line endings: 0 none seen (reading) or the default (writing), 1 given as empty (writing: the
// default), then CR, LF, CR LF and NEL.
enum LineEndingCode {
    LE_NONE = 0, LE_EMPTY = 1, LE_CR = 2, LE_LF = 3, LE_CRLF = 4, LE_NEL = 5,
};

// A decoder answers the bytes it used and the code point, or a value below 1 when the bytes are
// not valid; it may read up to the codec's most bytes. An encoder answers the bytes it wrote, or
// -1 when the code point has no encoding.
typedef int (*TextDecoder)(const uint8_t *bytes, uint32_t *code_point);
typedef int (*TextEncoder)(uint32_t code_point, uint8_t *out);

struct TextCodec {
    int32_t code;         // EncodingCode without the mark flag; 0 ends the table
    int32_t mark_length;  // bytes of the byte-order mark; -1 in the end row
    uint8_t mark[4];
    int32_t most_bytes;   // the most bytes one character takes
    TextDecoder decode;
    TextEncoder encode;
    int32_t unicode;      // every character encodable, NEL allowed as a line ending
};
// UTF-8, UTF-32LE, UTF-32BE, UTF-16LE, UTF-16BE, ASCII, Windows-1252 and the end row: the order
// in which byte-order marks are tried.
extern const TextCodec TextCodecTable[8];
// The row of an encoding (the mark flag ignored); null for 0 and unknown codes.
const TextCodec *text_codec(int code);

// ---- Names, line endings and detection ----

// The encoding named by the simple character scalar or vector in *slot: DOMAIN ERROR "Invalid
// file encoding type" for anything else. With option set, the variant-option form: the
// variant's own errors ("bad option value", "invalid value").
int text_encoding_from_name(Word *slot, int option);
// The name reported for a code (a new ET_CHAR32 vector; empty for codes without one).
Word *text_encoding_name(int code);
// The line ending given as an argument (⎕NPUT's third item, ⎕CSV's LineEnding): a simple numeric
// array of rank at most 1 and at most two items, else DOMAIN, RANK or LENGTH ERROR "Invalid line
// ending". Answers a LineEndingCode.
int text_line_ending_arg(Word *array);
// The APL value of a line ending: a new ET_INT16 vector (13, 10, 13 10, 133, or empty).
Word *text_line_ending_value(int code);
// The encoding of n bytes that carry no byte-order mark (one pass over the bytes unless the
// UTF-16 and UTF-32 candidates have to be tried).
int text_detect_encoding(const uint8_t *bytes, int64_t n);

// ---- Decoding and encoding whole texts ----

// Decodes n bytes with the codec (the six bytes after them readable) into *slot: one character
// vector, or with bit 0 of flags a nested vector of lines. *ending receives the first line
// ending met (0 for none). TRANSLATION ERROR "Unable to decode the file" for bytes that do not
// decode, a sequence cut short by the end, or a code point above U+10FFFF.
void text_decode(const uint8_t *bytes, int64_t n, const TextCodec *codec, int flags, int *ending,
                 Word *slot);
// Encoding kernels, one per codec and character width (1, 2 or 4 bytes: index 0, 1, 2): from
// item *i of data up to n, while fewer than room - 8 bytes of out are used; answers the bytes
// written (*i advanced), or -1 at a character the codec cannot encode. With simple set, an LF
// that does not follow a CR (*prev carries the last character between calls) is written as
// the given line ending.
typedef int64_t (*TextEncodeKernel)(const void *data, int64_t *i, int64_t n, int simple,
                                    uint32_t *prev, const uint8_t *ending, int ending_length,
                                    uint8_t *out, int64_t room);
extern const TextEncodeKernel TextEncodeTable[7][3];
// Whether every one of n characters of data (width index w) can be encoded.
bool text_encodable(TextEncoder encode, const void *data, int w, int64_t n);
// The exclusive or of n bytes taken as little-endian 32-bit words, the last one padded with
// zero bytes; seed is the value so far (of a whole number of words).
uint32_t text_checksum(const uint8_t *bytes, int64_t n, uint32_t seed);

// ---- The reader and the writer ----

// Reads the file (bit 0 of flags: as lines) with encoding (0 detects) into *content, its first
// line ending into *ending, and when asked its last modification time (nanoseconds since 1970)
// and the checksum of its bytes. Answers the EncodingCode used, ENC_BOM added when a mark was
// found.
// Waits until a stream (a pipe, a FIFO, a device) has data or has ended, polling the interrupt
// flags meanwhile (INTERRUPT when the user interrupted): a FIFO without a writer never holds the
// session beyond an interrupt. Answers 0, or the errno of a failed wait.
int text_stream_wait(int fd);
int text_read_file(const char32_t *name, int flags, int encoding, Word *content, int *ending,
                   int64_t *modified, uint32_t *checksum);
// Writes the content in *content (a simple character scalar or vector, or a vector of them, one
// per line) with encoding (0: UTF-8 without a mark) and line ending; bit 0 of flags allows
// replacing an existing file. When asked, the checksum of the bytes written. Answers the bytes
// written.
int64_t text_write_file(const char32_t *name, Word *content, int flags, int encoding, int ending,
                        uint32_t *checksum);

// ---- System functions (handlers on the registers) ----

void quad_nget();
void quad_nput();
