// Text on C descriptors: one record for each of the descriptors 0 to 9 that knows the stream's
// encoding and line-end convention and reads and writes one code point at a time.
//
// A record is made ready on first use. A terminal is UTF-8 (the terminal's own bytes); a file
// or pipe takes the configured encoding, or, when none was configured, the one its byte-order
// mark names (UTF-8 without a mark, and always for a descriptor that cannot seek). Readers
// take the shortest forms of U+0000-U+10FFFF only: anything else reads as U+FFFD. Writers
// write U+FFFD for a surrogate or a value above U+10FFFF; "ASCII" reads bytes above 127 as
// U+FFFD and writes characters above 127 as "?".
//
// Input and output are buffered in the record (4096 bytes each): output reaches the
// descriptor at every line end, when the buffer is full and on fd_io_flush; a record reads
// ahead, so its descriptor's input belongs to it. Nothing is raised here: failures are -1.
//
// Routines: FdIoRecord, fd_io_record; the buffered readers and writers of code points for UTF-8,
// ASCII, UTF-16 and UTF-32 in either order (FdIoCodecTable); fd_io_set_encoding (the encoding
// names); fd_io_put_char with its line-end translation; fd_io_get; fd_io_utf8_encode (the one UTF-8
// writer of the output streams).
#pragma once

#include <cstdint>

enum FdEncoding {
    FD_ENC_UNKNOWN = 0, FD_ENC_ASCII = 1, FD_ENC_UTF8 = 2, FD_ENC_UTF16LE = 3,
    FD_ENC_UTF16BE = 4, FD_ENC_UTF32LE = 5, FD_ENC_UTF32BE = 6,
};
const int FD_IO_RECORDS = 10;
const int FD_IO_BUFFER = 4096;

struct FdIoRecord;
typedef int32_t (*FdIoReader)(FdIoRecord *r);            // a code point, -1 at end or on error
typedef int (*FdIoWriter)(FdIoRecord *r, char32_t code);  // 1, or -1 on failure

struct FdIoRecord {
    int32_t encoding;  // FdEncoding
    int32_t eol;       // 0 and 2 CR LF, 1 LF, 3 NEL (133)
    int32_t fd;        // valid once the record is ready (reader set)
    int32_t terminal;  // the descriptor is a terminal
    FdIoReader reader;
    FdIoWriter writer;
    int32_t in_at, in_length;
    int32_t out_length;
    uint8_t in[FD_IO_BUFFER];
    uint8_t out[FD_IO_BUFFER];
};

// The record of fd, ready. A descriptor above 9 (or below 0) gets a UTF-8 record made for it
// on the spot and not kept in the table: it reads a byte at a time and writes at once (the
// same descriptor asked for again keeps the one record).
FdIoRecord *fd_io_record(int fd);
// Sets the encoding and line-end mode of one record, or of all ten when fd is negative. A
// record already ready keeps its reader and writer.
void fd_io_set_format(int fd, int encoding, int eol);
// Looks the encoding name up ("UNKNOWN" "ASCII" "UTF-8" "UTF-16LE" "UTF-16BE" "UTF-32LE"
// "UTF-32BE", exactly): -1 for an unknown name, eol above 4 or fd outside -1..9; otherwise
// sets the format and answers the encoding number.
int fd_io_set_encoding(const char *name, int fd, int eol);
// Writes a character with the line-end translation of the record (13 is the line end): 1, or
// -1 on failure.
int fd_io_put_char(FdIoRecord *r, char32_t code);
// fd_io_put_char on the record of fd: -1 on failure, else 4.
int fd_io_put(int fd, char32_t code);
// The next code point of fd's input, -1 at the end or on error.
int32_t fd_io_get(int fd);
// Writes the record's buffered output: 0, or -1 on failure.
int fd_io_flush_record(FdIoRecord *r);
void fd_io_flush(int fd);
// Encodes code as UTF-8 into out (at least 4 bytes), U+FFFD for a surrogate or a value above
// U+10FFFF: answers the byte count.
int fd_io_utf8_encode(char32_t code, uint8_t *out);
// At start: when standard input is a file or pipe in an encoding other than UTF-8 (configured,
// or named by its byte-order mark), stdin becomes a C stream that hands record 0's code points
// over as UTF-8. A UTF-8 mark is skipped either way.
void fd_io_attach_stdin();
// Tests: every record back to its state at start (output not written is dropped).
void fd_io_reset();
