// Compression services: byte vectors and whole arrays compressed and expanded with LZ4 (block
// format) or deflate (zlib or gzip wrapper), for component files, scripted-object sources and
// I-beams 219 and 220.
//
// Compressed data are int8 vectors. The 8-byte header: header length 8, magic 201, method (1 LZ4,
// 2 deflate with the zlib wrapper, 3 with the gzip wrapper), 1 when the payload is an encoded
// array (else the bytes of an int8 vector), the uncompressed length as 4 big-endian bytes. Forms:
// raw (the compressed bytes alone), one vector (header then data) and two items (header, data).
// An encoded array is the byte 164, the transfer format's version block when the value needs
// one, then the value in the transfer format. Byte vectors made here carry TF_KEEP_TYPE, so they
// stay int8; the header item of the two-item form does not.
//
// Buffers: compression allocates the worst case once and shrinks the result to its length;
// decompression allocates the length given (header or caller), or guesses from twice the
// compressed length and doubles while the output does not fit.
//
// Errors are raised from source "zip" with the rows of the "Data compression" messages.
//
// Routines: zip_compress_array and zip_decompress_array in the raw, one-vector and two-item forms
// with the 8-byte header; the codecs zip_lz4_compress and zip_deflate (expanding guesses and
// doubles, or takes the exact length); arrays encoded through the transfer format
// (zip_encode_value, xfer_options_from_byte) and read back by the one reader of outside arrays
// (zip_read_transfer); ibeam_compress (219) and ibeam_transfer (220).
#pragma once

#include <cstdint>

#include "memory/ws.h"
#include "xfer/xfer.h"

enum ZipForm { ZIP_RAW = 0, ZIP_ONE_VECTOR = 1, ZIP_TWO_ITEMS = 2 };
const int64_t ZIP_NONE = -2;  // no level (compressing) or no expected length (expanding)
const int ZIP_HEADER_BYTES = 8;
const int ZIP_MAGIC = 201;

// Message rows of the "Data compression" category, and the two of "Data exchange" and
// "Internal" the services share.
enum ZipDetail : int32_t {
    ZD_LEFT = 438, ZD_LIBRARY = 439, ZD_NO_LEVEL = 440, ZD_TOO_LONG = 441, ZD_RIGHT = 442,
    ZD_DATA = 443, ZD_DATA_OR_LEFT = 444, ZD_MEMORY = 445, ZD_UNEXPECTED = 446, ZD_LEVEL = 447,
    ZD_INCOMING = 429, ZD_CONVERSION = 104,
};

// The header of one compression: its length in bytes (0 raw), the method, whether the payload
// is an encoded array and whether the result has the two-item form.
struct ZipHeader {
    int length;
    int method;
    int encoded;
    int two_items;
};

// method > 0 compresses the value in source into result in the form, with the level (ZIP_NONE:
// none; -1 the default 6); method <= 0 expands through zip_decompress_array with method -method.
void zip_compress_array(Word *source, Word *result, int method, int form, int64_t level);
// Expands source (method 0: from its header; else raw data of that method) into result; an
// encoded payload becomes the array it holds. expected: the exact length, or ZIP_NONE.
void zip_decompress_array(Word *source, Word *result, int method, int form, int64_t expected);

// zip_compress_array with the one-vector form and no level under a local error trap: answers 0
// with the result in result, or the number of the APL error raised, result untouched.
int zip_array_trapped(Word *source, Word *result, int method);

// The codecs: n payload bytes from offset start of the int8 vector in payload into result,
// with the header described.
void zip_lz4_compress(Word *payload, Word start, Word n, Word *result, const ZipHeader &h);
void zip_deflate(Word *payload, Word start, Word n, Word *result, const ZipHeader &h, int level);

// The value in slot as an int8 vector: the lead bytes (one or two), the version block, the
// transfer stream. INTERNAL ERROR "Impossible conversion criteria" when the writer writes
// another count than its size pass gave.
void zip_encode_value(Word *slot, Word *result, const uint8_t *lead, int lead_count);

// The one reader of a value in the transfer format that comes from outside (I-beam 220, the
// compressed form, an Apl-style socket frame): the stream read through read, its options from
// the source-description byte code. An unknown code, a stream the transfer's reader refuses and
// one that holds no value go to error (DOMAIN ERROR, 429); the value replaces *result. The
// caller checks that the stream ended where its container does.
void zip_read_transfer(XferReadFn read, uint8_t code, Word *result, XferErrorFn error);

// The seven option bytes of a transfer read from a source-description byte (an older code
// with bit 3 set is translated first); 0 when no code covers the byte.
int xfer_options_from_byte(uint8_t byte, XferOptions *out);

// I-beam 219: compress and expand byte vectors. I-beam 220: an array as an int8 vector in the
// transfer format (left argument 1) and back (0). Both dyadic.
void ibeam_compress();
void ibeam_transfer();
