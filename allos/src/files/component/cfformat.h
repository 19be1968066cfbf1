// The bytes of a component file: header offsets, file kinds and their layouts, the byte-order
// and width variants of the header, the architecture codes and the block checksum (cf_, cks_).
//
// Everything here is a pure function of its inputs, apart from cks_update's error. The open
// file (cftie.h) holds the header as the 64-bit image in machine order (CompFileHeader) and
// converts on the way in and out with these routines.
//
// Errors: FILE SYSTEM ERROR (26) "Unable to checksum - invalid block length" from cks_update.
//
// Holds the error numbers and detail rows (CFD_), the header offsets (HO_) and the image
// CompFileHeader with hdr_u32 and hdr_u64, the kind table (cf_kind_encode, cf_kind_decode), layouts
// (CfLayout, cf_layout_for_kind, cf_min_file_length), byte order (cf_byte_order_probe,
// tie_header_swap, CfArchCodeTable), 32-bit headers (cf_header_widen, cf_header_narrow) and the
// Fletcher-32 block checksum (cks_update, cks_value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Error numbers and detail rows of the component files ----

enum CfErrorNumber : uint32_t {
    EN_FILE_TIE = 18, EN_FILE_FULL = 21, EN_FILE_NAME = 22, EN_FILE_DAMAGED = 23,
    EN_FILE_SYSTEM = 26, EN_FILE_NOT_AVAILABLE = 28, EN_FILE_TIES_USED_UP = 30,
    EN_FILE_TIE_QUOTA = 31, EN_FILE_NAME_QUOTA = 32,
};

// Rows of the message table (category 10 starts at 212).
enum CfDetail : int32_t {
    CFD_TIE_NOT_IN_USE = 212, CFD_TIE_IN_USE = 213, CFD_INVALID_TIE = 214,
    CFD_ALREADY_TIED = 215, CFD_TOO_MANY_TIES = 216, CFD_READ_ONLY = 218,
    CFD_READ_ONLY_ARCH = 219, CFD_FILE_EXISTS = 220, CFD_CREATE = 221, CFD_OPEN = 222,
    CFD_BAD_MAGIC = 223, CFD_TOO_SHORT = 224, CFD_ARCHAIC = 225, CFD_INCOMPATIBLE = 226,
    CFD_STATUS = 233, CFD_HEADER = 234, CFD_EXPECTED_DATA = 235, CFD_WRITE_FOR_EXCLUSIVE = 239,
    CFD_JOURNAL_PRESENT = 240, CFD_NEEDS_CONVERSION = 241, CFD_WRITE_DATA = 243, CFD_SIZE_LIMIT = 244, CFD_LOCK = 254,
    CFD_SEEK = 255, CFD_CHECKSUM_LENGTH = 256, CFD_INVALID_FILENAME = 259,
    CFD_INVALID_PASSNUMBER = 264, CFD_INVALID_FILE_SIZE = 267, CFD_SMALL_SPAN = 268,
    CFD_JOURNAL_LEVEL = 274, CFD_NEEDS_CHECKSUMS = 275, CFD_CHECKSUM_LEVEL = 276,
    CFD_NAME_OVERFLOW = 278, CFD_ARCH_CONFLICT = 283, CFD_PROPERTY_VALUE = 290,
    CFD_NAME_AND_LIMIT = 292, CFD_TIE_AND_PASSNUMBER = 295, CFD_TIE_AND_SPAN = 296,
    CFD_INVALID_SPAN = 299, CFD_NASCENT = 301, CFD_NO_TRANSACTIONS = 302,
    CFD_TRANSACTION_KIND = 304, CFD_NO_TRANSACTION_ID = 305, CFD_TRANSACTION_TYPE = 308,
    CFD_TRANSACTION_LEVEL = 310, CFD_COMPRESSION_LEVEL = 311, CFD_COMPRESSION_KIND = 312,
};

// ---- The header ----

const uint8_t CF_MAGIC = 0xAA, CF_VERSION = 0x10, CF_ARCH_FLAGS = 0xA4, CF_ARCH_CODE = 0xC;
const int CF_KIND_NASCENT = 21;
const int CF_IMAGE = 256;  // bytes of the in-memory header image

// Offsets of the 64-bit header (the in-memory image has this layout whatever the file's).
enum CfHeaderOffset {
    HO_MAGIC = 0, HO_KIND = 1, HO_VERSION = 2, HO_OLD_DEPTH = 4, HO_EXT_FLAGS = 5, HO_ARCH = 6,
    HO_DEPTH = 7, HO_INDEX_BASE = 8, HO_FIRST = 12, HO_NEXT = 16, HO_ACM_STAMP = 20,
    HO_INDEX_ROOT = 24, HO_ACM_BLOCK = 32, HO_FREE_BY_ADDRESS = 40, HO_FREE_BY_SIZE = 48,
    HO_SIZE_LIMIT = 56, HO_LOCK_BYTES = 64, HO_OWNER = 68, HO_JOURNAL_ADDR = 72,
    HO_TAIL_BLOCK = 80, HO_HEADER_LEN = 88, HO_JOURNAL_MARK = 96, HO_SEQUENCE = 104,
    HO_CREATOR = 112, HO_CREATED_S = 120, HO_CREATED_US = 128, HO_TXN_TYPE = 144,
    HO_LAST_WRITER = 160, HO_LAST_WRITE_S = 168, HO_LAST_WRITE_US = 176, HO_TXN_HEADER = 184,
    HO_TXN_OWNER = 192, HO_PROP_FLAGS = 200,
};

// The 64-bit header image in machine order.
struct CompFileHeader {
    uint8_t bytes[CF_IMAGE];
};

inline uint32_t hdr_u32(const CompFileHeader *h, int at) {
    uint32_t v;
    memcpy(&v, h->bytes + at, 4);
    return v;
}
inline uint64_t hdr_u64(const CompFileHeader *h, int at) {
    uint64_t v;
    memcpy(&v, h->bytes + at, 8);
    return v;
}
inline void hdr_set_u32(CompFileHeader *h, int at, uint32_t v) { memcpy(h->bytes + at, &v, 4); }
inline void hdr_set_u64(CompFileHeader *h, int at, uint64_t v) { memcpy(h->bytes + at, &v, 8); }

// The owner word of a file made by user (0: no owner, bits 4-31 all ones).
inline uint32_t cf_owner_word(int32_t user) {
    return user == 0 ? 0xFFFFFFF0u | CF_ARCH_CODE : (uint32_t)user << 4 | CF_ARCH_CODE;
}

// ---- Kinds and layouts ----

// The properties a kind encodes: B transactions, W 64-bit words, C checksums, J journaling.
struct CfKindProps {
    int b, w, c, j;
};
// The kind of the code B·16 + W·8 + C·4 + J, or -1 when the code has no kind.
int cf_kind_encode(int b, int w, int c, int j);
// The properties of a component-file kind (one of the 15 of the table); -1 for every other
// byte (0, the external-variable kinds 2 and 6, the nascent marker 21, ...), else 0.
int cf_kind_decode(int kind, CfKindProps *props);

// The layout constants of an open file.
struct CfLayout {
    uint8_t width;        // 64 or 32 (the width byte 0x40 or 0x20)
    uint8_t extended;     // the header is extended
    int32_t base_header;  // 72 or 52
    int32_t expected;     // the header length the kind expects: 72, 256, 52 or 144
    int32_t lock_offset;  // 64 or 44: the tie, update, hold and share-marker bytes follow
    int32_t comp_header;  // 24 or 12
    int32_t trailer;      // 80 or 44 with checksums, else 0
    int32_t min_block;    // 48 or 24: a free-block record
    int32_t node_size;    // 128 or 64: sixteen addresses
};
enum CfLockByte { LOCK_TIE = 0, LOCK_UPDATE = 1, LOCK_HOLD = 2, LOCK_SHARE = 3 };
// The layout of a kind (ext_bit: bit 0 of header byte 5, which extends a 64-bit header);
// answers the expected header length, or -1 for an invalid kind or the nascent marker. The
// external-variable kinds 2 and 6 are 32-bit basic files.
int cf_layout_for_kind(int kind, int ext_bit, CfLayout *layout);
// The smallest file that can hold the header the kind byte announces: 52 or 64 for a 32-bit
// basic or extended header, 72 or 96 for a 64-bit one; 72 for an unknown kind (the kind is
// refused after the read).
int cf_min_file_length(int kind, int ext_bit);

// ---- Byte order and width ----

// The flags byte of an old 4-bit architecture code.
extern const uint8_t CfArchCodeTable[16];
// The byte-order rules on a freshly read image (bytes 0 to 11 at least): 0 this machine's
// order, 1 the other, -1 inconsistent (FILE DAMAGED). Sets *old_layout when the depth was
// found as a 32-bit word at offset 4 (in this order bytes 4 and 7 are exchanged, so the depth
// is in byte 7).
int cf_byte_order_probe(uint8_t *image, int *old_layout);
// Converts a 64-bit image between the file's order and the machine's (towards_machine 1 on
// reading, 0 on writing); the fields beyond the basic header only when extended.
void tie_header_swap(CompFileHeader *h, int towards_machine, int extended);
// A 32-bit header (144 bytes at most, in the file's order when swapped) widened into the
// image, and the image narrowed back; all ones stays all ones. Widening clears bits 2 and 5 of
// arch_flags and takes the depth from the word at offset 4.
void cf_header_widen(const uint8_t *narrow, CompFileHeader *h, int swapped);
void cf_header_narrow(const CompFileHeader *h, uint8_t *narrow, int swapped);

// ---- Checksums ----

// The running Fletcher-32 state of one block.
struct CksState {
    uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF, groups = 0;
};
// Adds n bytes (a multiple of 4, else FILE SYSTEM ERROR) to the state.
void cks_update(CksState *s, const uint8_t *bytes, size_t n);
// The stored value: (fold(sum2) << 16) | fold(sum1).
uint32_t cks_value(const CksState *s);
