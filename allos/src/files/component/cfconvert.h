// Checksummed component blocks and file kinds (cks_, hdr_): the check that a block on disk is a
// complete checksummed block, the conversion that gives every component a trailer when
// checksumming is turned on, the change of a file's kind byte, and the growing and shrinking of
// the header between its basic and extended forms, which moves the blocks right after it.
//
// Multi-step changes commit after each step on journaled files, so an interruption leaves a
// consistent file.
//
// Errors: LIMIT ERROR (10) "One or more components would become too big for a small span
// file"; a failed read of a component keeps its number with "Unable to read one or more
// components whilst adding checksums"; FILE ACCESS ERROR (19) "File must be exclusively tied
// to adjust file header structure"; FILE DAMAGED (23) "Unable to free space within file";
// INTERRUPT between converted components.
//
// Routines: cks_verify_block; the conversion that adds trailers (cks_convert_all,
// cks_convert_component); hdr_set_kind; header resizing (hdr_set_extended, and hdr_set_form for
// ⎕FPROPS).
#pragma once

#include <cstdint>

#include "files/component/cfstore.h"

enum : int32_t { CFD_ADJUST_HEADER = 242, CFD_ADDING_CHECKSUMS = 251, CFD_SMALL_SPAN_CONVERT = 270 };

// 1 when the block at address is a complete checksummed block: its size (from its head, the
// given head bytes or those on disk) sane, its trailer's marker, component number (when number
// is not 0), checksum and head copy right. Reports the size and whether the block is marked
// unrecoverable (time 0). Never raises.
int cks_verify_block(uint64_t address, uint32_t number, const uint8_t *head, uint64_t *size,
                     int *unrecoverable);

// Gives every component and the access matrix a trailer when c turns checksums on (commit:
// each component is committed on its own); answers the C the file had.
int cks_convert_all(int c, int commit);
// Converts one block: component position p, or -1 for the access matrix.
void cks_convert_component(int64_t p, int commit);

// Makes the on-disk header extended (want 1) or basic, moving the blocks that lie where the
// header grows and giving the bytes it gives up to the free block after it; shrinking drops
// the extended fields (the history among them). A shared tie needs allow_shared. Each move
// commits on its own on a journaled file; the header is written in place at the end.
void hdr_set_extended(int want, int allow_shared);
// The same on an exclusive tie for ⎕FPROPS, the kind taking J, C and B of kind (null: the kind
// stays) in the header's final write, so that the kind never names a header the file lacks
// and a journaled file's moves stay journaled. An unjournaled file is instead rewritten into a
// copy with the new header (cf_replace_begin), which the caller publishes at the end of its
// operation (cf_replace_publish); where it cannot be replaced it is resized in place.
void hdr_set_form(int want, const CfKindProps *kind);

// Sets the kind byte from J, C and B and the file's own width (J above 1 needs C: stored as 1).
void hdr_set_kind(int j, int c, int b);
