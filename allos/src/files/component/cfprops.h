// Component-file properties (fprops_, cf_): ⎕FPROPS, the consistency rules of a file's
// properties that ⎕FCREATE and ⎕FPROPS share, and the I-beams of the component-file switches
// (the default kind of new files, read verification, the replacement user number).
//
// Properties: B transactions, C checksums, E other byte order, J journaling level, S width,
// U Unicode names, Z compression of new components. Setting them converts the file: the header
// grows or shrinks, components gain checksum trailers, the kind byte changes; each step commits
// on a journaled file, so an interruption leaves a file that reads back and whose kind tells
// the truth, and a second ⎕FPROPS completes the change.
//
// Errors: DOMAIN, RANK and LENGTH ERROR "Property name(s) or name/value pair(s) expected in
// left argument"; DOMAIN ERROR "Invalid property name", "Duplicated property setting", the
// level messages of each property, "File must be exclusively tied" and the rules of
// fprops_validate; FILE ACCESS ERROR "File opened read-only" and "Operation disallowed whilst a
// transaction is taking place"; I-beams: LENGTH, RANK and DOMAIN ERROR "Invalid option value".
#pragma once

#include <cstdint>

#include "files/component/cftxn.h"

enum : int32_t {
    CFD_EXCLUSIVE = 217, CFD_PROPS_ARG = 288, CFD_PROPERTY_NAME = 289,
    CFD_PROPERTY_DUPLICATED = 291, CFD_COMPRESSION_SET = 313,
};

// The rules a file's properties obey, in this order: J ≥ 2 needs C; Z needs J or C and a
// 64-bit file ("File type does not allow compression to be set" when Z is given now, else
// "Invalid file type whilst compression is set"); U needs a 64-bit file (TRANSLATION ERROR);
// B needs J ≥ 1, C and a 64-bit file. Raises the first rule broken.
void fprops_validate(int c, int j, int wide, int u, int b, int z_given, int z);

// ⎕FPROPS (dyadic, on the registers).
void quad_fprops();

// ---- I-beams (services on the registers) ----

void ibeam_cf_verify();        // 3002: read verification of checksums on or off
void ibeam_cf_width();         // 3003: the default width of new files (64 only)
void ibeam_cf_checksums();     // 3004: the default C
void ibeam_cf_journaling();    // 3005: the default J
void ibeam_cf_defaults();      // 3006: width, C and J of new files
void ibeam_cf_minus_one();     // 3008: ¯1
void ibeam_cf_empty();         // 3009: an empty numeric vector
void ibeam_cf_user();          // 3317: the replacement user number
