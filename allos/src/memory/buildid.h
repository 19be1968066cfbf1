// The checksum of a file: the exclusive-or of its little-endian 32-bit words (a last partial
// word padded with zero bytes). The build identifier: the same fold of the build-id note the
// linker writes into the program, which the loader has mapped already, so start-up reads no
// file for it; a program linked without the note falls back on the checksum of its file, read
// on first use. Shown as "BuildID=%08x". The text lives in RootTable slot 58 as a 24-item int8
// vector, so that it travels with the workspace and every aplcore. Nothing here raises except
// the allocation of that vector.
//
// Routines: module_checksum (the running program's kept); build_id_make, build_id_store,
// build_id_lifecycle (the life-cycle handler of event 7), build_id_get with the bound checksum
// resource.
#pragma once

#include <cstdint>

const int RT_BUILD_ID = 58;          // the build identifier text
const int BUILD_ID_BYTES = 24;       // "BuildID=" and 8 digits, NUL-padded
const int CHECKSUM_NAME_MAX = 260;   // characters of a name given to module_checksum

// The checksum of the named file (16-bit text), or of the running program for null (computed
// once and kept); 0 on any failure and for an empty file.
uint32_t module_checksum(const char16_t *name);
// The text "BuildID=%08x" of a checksum into out (at least 18 bytes).
void build_id_text(char *out, uint32_t checksum);
// Replaces slot 58 by the text of the checksum, NUL bytes up to the 24th.
void build_id_store(uint32_t checksum);
// The running program's build identifier, found on the first call and kept.
uint32_t build_id_value();
// build_id_store of build_id_value.
void build_id_make();
// The life-cycle handler: remakes the identifier on event 7 (a workspace loaded or cleared).
void build_id_lifecycle(int event);
// The checksum a bound program carries (resource 13) when present and non-zero, else
// build_id_value.
uint32_t build_id_get();
