// Components: ⎕FAPPEND, ⎕FREAD, ⎕FREPLACE and ⎕FDROP, with the component writer (header,
// compression prefix, transfer image, checksum trailer) and reader (checks, verification,
// conversion from another layout, decompression) under them (cf_).
//
// A component block is written with one write: from the array's own heap block where it can
// be (a simple array of the workspace, see cfcomp.cpp), else built whole in a workspace byte
// vector. A simple array that needs no conversion is read back in place, its block cut from the
// read buffer.
// Writes of new blocks go in an order that keeps the header's view of the file consistent at
// every moment: the block is allocated (and, for an append, entered in the index beyond next),
// the changed nodes and the header are written, then the block's data, and the header that
// makes the component count last. A process killed anywhere in between leaves the file as it
// was, or with the new component complete; at worst a block of free space is lost until ⎕FCHK.
//
// Errors: the file errors of the block store, FILE INDEX ERROR (20), FILE COMPONENT DAMAGED
// (38) for blocks that fail their checks, DOMAIN, RANK and LENGTH errors for arguments.
//
// Routines: the writer (cf_component_size, cf_component_write_new, cf_append; simple arrays written
// from their own heap blocks) and the reader (cf_component_read, cf_component_number; simple arrays
// taken over in place from the read buffer); xv_free_leaf; the verify switch cf_verify_checksums;
// the compression hook cf_compress; the test switches and counts of both paths.
#pragma once

#include <cstdint>

#include "files/component/cfstore.h"
#include "xfer/xfer.h"

// ---- System functions (handlers on the registers) ----

void quad_fappend();
void quad_fread();
void quad_freplace();
void quad_fdrop();

// ---- Switches and test hooks ----

// Component reads of checksummed files verify the checksum (I-beam 3002).
extern int cf_verify_checksums;
// Stands in for the compression of a component when set (tests): the zip_array_trapped
// answer, 0 with the compressed array in result.
typedef int (*CfCompressFn)(Word *source, Word *result, int method);
extern CfCompressFn cf_compress;

// The direct path of the writer is taken where it can be (tests turn it off: 0); the
// components it wrote (tests).
extern int cf_direct_writes;
extern uint64_t cf_direct_write_count;
// Components the reader took over in place from its read buffer, and the block of the last
// read buffer (tests).
extern uint64_t cf_adopted_reads;
extern const Word *cf_read_buffer;

// ---- The writer ----

// What the size pass learnt about one write.
struct CfWriteInfo {
    int trailer;          // trailer length of this write
    int sizer;            // 0 plain, 1 classic characters, 2 the 32-bit layout
    int compressed;       // the array is written behind the compression prefix
    uint64_t transfer;    // bytes of the transfer image
    XferVersion version;  // version block ahead of it
    uint64_t data;        // bytes after the component header
    uint8_t header[24];   // the component header in its on-disk form for this machine
};

// The length after the header of a component holding the array in slot, with the header
// prepared (source: a component header to copy the writer and time from, or null; trailer
// kind 0 the file's, 1 none, 2 a trailer regardless).
uint64_t cf_component_size(Word *slot, CfWriteInfo *info, const uint8_t *source, int trailer_kind);
// Writes a new component for position p from slot (trailer kind as for cf_component_size);
// answers its address.
uint64_t cf_component_write_new(Word *slot, const uint8_t *source, uint64_t p, int trailer_kind = 0);
// Compresses the array in slot into packed when the file asks for it; answers whether it did.
int cf_compress_for_file(Word *slot, LocalRoot *packed);
// Writes, without journaling and with a checksum trailer, a block marked unrecoverable (time
// 0): for position -1 the access matrix 0 0 0, else the empty character vector as the
// component at that index position; answers its address.
uint64_t cf_placeholder_write(int64_t position);
// A new last component; answers its number.
uint32_t cf_append(Word *slot, const uint8_t *source);
// Clears the compressed flag of the current tie before a writing function.
void cf_prefix_prepare();

// ---- The reader ----

// The 24-byte header form the reader delivers.
struct CfComponentHeader {
    uint64_t length;
    uint8_t flags, version[2];
    uint32_t user, seconds, microseconds;
};
// Reads the block at address: its header to *header when asked, its array into result when
// given. release: ends the operation once the bytes are in memory. A verified read of a
// component number (not 0) also checks the number its trailer names.
void cf_component_read(uint64_t address, Word *result, CfComponentHeader *header, int release,
                       uint32_t number = 0);
// Checks the component number n against the file: its index position.
uint32_t cf_component_number(int64_t n);
// The tie of a (tie, number [, passnumber]) right argument, made current, and the number
// (detail: the message of its RANK and LENGTH errors; invalid: of a number that is not one).
TieSlot *tie_and_number(int32_t detail, int64_t *number, int32_t invalid);
