// The interpreter services handed to interpreter-aware native libraries: a read-only table of
// five sub-tables, each a 64-bit size in bytes (the size word included) followed by function
// addresses. Its layout is an external interface: libraries are written against it.
//
// A library's QuorvaGetInterpreterFunctions gets the root's address once at load and answers
// 0, or an APL error number that ⎕NA signals. Every service runs on the interpreter thread,
// inside the synchronous native call (or callback) that gave the library control; an APL error
// a service signals ends the native call and reaches APL after it.
//
// Routines: the fixed table NaInterpreterServices (ServicesArrays, ServicesDecimal,
// ServicesInterpreter, ServicesClipboard, ServicesSettings) and its entries dllws_… (arrays and
// local roots, errors with dmx_from_pairs for dllws_signal_info, decimals, dllws_primitive under a
// chosen migration level, ⎕AV translation, settings, the version record); the clipboard entries
// through the clipboard partner (clip_offer_value, clip_read_guarded, clip_has_exchange_format).
#pragma once

#include <cstdint>

struct ServicesArrays { uint64_t size; void *entry[22]; };
struct ServicesDecimal { uint64_t size; void *entry[6]; };
struct ServicesInterpreter { uint64_t size; void *entry[8]; };
struct ServicesClipboard { uint64_t size; void *entry[3]; };
struct ServicesSettings { uint64_t size; void *entry[2]; };
struct InterpreterServices {
    uint64_t size;
    const ServicesArrays *arrays;
    const ServicesDecimal *decimal;
    const ServicesInterpreter *interpreter;
    const ServicesClipboard *clipboard;
    const ServicesSettings *settings;
};
static_assert(sizeof(InterpreterServices) == 48 && sizeof(ServicesArrays) == 184 &&
              sizeof(ServicesDecimal) == 56 && sizeof(ServicesInterpreter) == 72 &&
              sizeof(ServicesClipboard) == 32 && sizeof(ServicesSettings) == 24,
              "the services table's layout is fixed");

// The error record of dllws_signal_info (flags: 1 Vendor, 2 Message, 4 Category present).
struct NaErrorInfo {
    uint32_t flags;
    int32_t en, enx;
    uint32_t reserved;
    const char16_t *vendor, *message, *category;
};
static_assert(sizeof(NaErrorInfo) == 40, "the error record is 40 bytes");

// Entry numbers used by the interpreter itself.
enum ServicesArraysEntry { NSA_NEW_ARRAY = 0, NSA_SIGNAL_INFO = 17, NSA_CONSTANT = 20 };
enum ServicesInterpreterEntry { NSI_PRIMITIVE = 0, NSI_ERROR_TEXT = 2, NSI_UNICODE_TO_AV = 7 };
enum ServicesSettingsEntry { NSS_VERSION = 1 };

// The table (its address is what libraries keep).
extern const InterpreterServices NaInterpreterServices;
// The option flags word that entry 15 replaces (bit 0: a failed wake of an APL thread by its
// worker is system error 600).
extern uint32_t na_option_flags;
