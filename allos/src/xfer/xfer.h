// The array transfer format: the byte stream in which a value leaves the workspace and comes
// back (partners, files, sockets, the compression and array-to-bytes services).
//
// A stream is an optional version block followed by one value; a value is one block followed
// by the values of its children, in the order of the generic traversal (core/trav.h). Words are
// 8 bytes (the 64-bit layout) or 4 bytes (the 32-bit layout of older partners), always in the
// writer's byte order; the reader is told the layout and order by its option bytes and accepts
// either in either order.
//
// What travels: simple arrays (squeezed first, in place), nested arrays, derived-function nodes
// whose operands travel as values of their own, and namespaces with their names, values and
// references. Other block kinds are refused by the writer (DOMAIN ERROR 428) and by
// the reader (invalid input, 429) until their owners exist.
//
// Everything the reader takes from a stream is outside input: lengths, shapes, element types
// and counts are checked before any block is allocated or any body read, pointer words are
// never used as pointers, and a partly built value stays in the slot, releasable.
//
// State: one process-wide transfer state (routines, flags, counters, translation table) and the
// memory cursor; every entry point saves both on entry and restores them on exit, and sets the
// caller's identity map (RootTable slot 27) and deferred list (slot 67) aside, so that a
// transfer may run inside another. After an error the error trap releases slots 27 and 67
// (reg_release_all) and pops the ⎕AVU copy; the caller discards a partial stream.
//
// Errors: direct ones from source "partner"; the caller's error routine gets (number, detail)
// for the failures the format routes through it.
//
// Holds the flag bits (XF_), detail codes (XD_), XferSizeInfo, XferVersion, XferOptions, the
// caller's routine types, the external-transfer switch and MemCursor.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Caller's routines. handle is the caller's own; write and read answer the byte count (−1 on
// error); seek answers the new position as a signed 32-bit offset from the start (mode 0
// absolute, 1 relative); error does not return.
typedef int64_t (*XferWriteFn)(int handle, const void *buffer, int64_t n);
typedef int64_t (*XferReadFn)(int handle, void *buffer, int64_t n);
typedef int64_t (*XferSeekFn)(int handle, int64_t offset, int mode);
typedef void (*XferErrorFn)(uint32_t number, int32_t detail);

// Flag bits of one transfer (bits 0-15 the descent mask of the walk).
const Word XF_BASE = 0x2A0;                 // descend kinds 5, 7 and 9
const Word XF_IN_RECORD = (Word)1 << 17;     // inside a namespace or record being transferred
const Word XF_SWAPPED = (Word)1 << 18;       // reading: the other byte order
const Word XF_OPTION1 = (Word)1 << 19;       // reading: option byte 1
const Word XF_NARROW = (Word)1 << 20;        // reading: the 32-bit layout
const Word XF_GUI_INCOMPAT = (Word)1 << 21;  // reading: GUI objects of the source are dropped
const Word XF_CLASSIC = (Word)1 << 25;       // writing: classic translation; reading: byte 3
const Word XF_CLASSIC_SOURCE = (Word)1 << 26;  // reading: the source is a classic edition
const Word XF_DFN_TOKENS = (Word)1 << 27;    // inside a dfn's token data: char8 untranslated
const Word XF_NAME8 = (Word)1 << 28;         // reading: an 8-bit name was translated
const Word XF_AP = (Word)1 << 31;            // reading for an auxiliary processor
const Word XF_SYSVARS = (Word)1 << 32;       // inside a system-variable block: no unsharing
const Word XF_BELOW_LINK = (Word)1 << 34;    // below a namespace that carries a space link

// The bits of an array's type word that travel: kind, rank, element type, keep-type and squeezed.
const Word XFER_TYPE_BITS = 0x3FFF;

// Detail codes of the "Data exchange" group and the others the transfer reports.
enum XferDetail : int32_t {
    XD_LATER_VERSION = 423, XD_READ_EOF = 424, XD_READ_FAILED = 425, XD_WRITE_SHORT = 426,
    XD_WRITE_FAILED = 427, XD_NOT_SERIALISABLE = 428, XD_INVALID = 429, XD_NOT_SELF_CONTAINED = 430,
    XD_COMPLEX = 431, XD_DECF_RANGE = 432, XD_FN_TOO_OLD = 433, XD_OO_NAMESPACE = 434,
    XD_GUI_OBJECT = 435, XD_TOO_LARGE = 95, XD_OVERFLOW = 105, XD_POST_MORTEM = 128,
};

// The result of a size pass.
struct XferSizeInfo {
    uint64_t bytes;     // what the writer would write
    uint32_t kinds;     // bit k: a block of kind k was written
    uint32_t ns_flags;  // OR of the namespaces' flags words (0x4000000 for a zero word)
    uint64_t narrow;    // 1 when the 32-bit writer counted it
};

// A version block to put ahead of a stream: 0 bytes when none is needed.
struct XferVersion {
    int32_t length;
    uint8_t bytes[48];
};

// The seven option bytes of a read, laid out as ImageArchDiff: swapped, (unnamed), narrow,
// (unnamed), classic, GUI-incompatible, auxiliary processor.
struct XferOptions {
    uint8_t byte[7];
};

// Writers: the value in slot into the caller's stream. seek may be null (no patching).
void xfer_write(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error);
void xfer_write_classic(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error);
void xfer_write_narrow(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error);
// Size passes: exactly what the matching writer would write, and the same refusals.
XferSizeInfo xfer_size(Word *slot);
XferSizeInfo xfer_size_classic(Word *slot);
XferSizeInfo xfer_size_narrow(Word *slot);
// The version block for a size pass's result; the 64-bit stop marker.
XferVersion xfer_version_block(const XferSizeInfo &info);
XferVersion xfer_version_marker();

// Reads one value into slot, releasing its previous value when the first block arrives (a
// stream of the single length 0 leaves the slot as it was). Answers 0, or 1 when a version
// block carried the stop mark (the slot is then left empty).
int32_t xfer_read(Word *slot, int handle, XferReadFn read, XferErrorFn error, const XferOptions &options);
// A simple array's record in the 64-bit layout of this machine (length word, type word, shape,
// data), within room bytes, that needs nothing of what xfer_read does beyond copying: answers
// the words of the array block it describes, else 0. Such a record, from its length word on, is
// the array's block from its reference count on, so that a caller may take the block over where
// the record lies. Classic characters, rationals and 64-bit integers are left to xfer_read.
Word xfer_simple_in_place(const Word *record, uint64_t room);
// The flags the last complete read ended with: its option bits, and XF_NAME8 when an 8-bit name
// of a received namespace was translated.
extern Word xfer_read_flags;

// Runs body, whose reads go through xfer_read, under a local error trap, outside any other
// transfer (a partner's data arriving while the session waits): answers 0, or the number of
// the APL error raised inside, with the transfer state, the ⎕AVU copies, the identity map and
// deferred list and the FrameList put back as they were, and the error road's heap and local
// roots restored (decimal/localtrap.h). What body left in a slot of its caller's is the
// caller's to release.
uint32_t xfer_trapped(void (*body)(void *), void *context);

// Invalid input: the space links and the identity map go, errno is EINVAL, and the error
// routine gets DOMAIN ERROR 429.
[[noreturn]] void xfer_fail_invalid();

// L32 of an array in the 32-bit layout; LIMIT ERROR when it does not fit.
Word xfer_narrow_length(int type, int rank, Word count);

// The error routine that raises the error directly (source "partner"); the auxiliary-processor
// error routine (DOMAIN ERROR with the detail, source "ap"), which the writers recognise.
[[noreturn]] void xfer_error_raise(uint32_t number, int32_t detail);
[[noreturn]] void ap_raise_error(uint32_t number, int32_t detail);

// The external-transfer switch: on while auxiliary-processor and native-call writes run; the
// error trap resets it. Under it, APL_EXTERN_DECF = "0" turns decimal arrays into doubles.
extern int xfer_external;
int xfer_decf_to_double();
void xfer_decf_forget();  // the remembered setting is read again on next use (tests)

// The memory cursor {base, position, end} of mem_read, mem_write and mem_seek (the image
// reader's mem_read too). The handle is ignored; a read or write past the end moves what fits.
struct MemCursor {
    uint8_t *base;
    uint8_t *position;
    uint8_t *end;
};
extern MemCursor mem_cursor;
void mem_cursor_set(void *base, uint64_t bytes);
int64_t mem_read(int handle, void *destination, int64_t n);
int64_t mem_write(int handle, const void *source, int64_t n);
int64_t mem_seek(int handle, int64_t offset, int mode);
