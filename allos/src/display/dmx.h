// The diagnostic record of the running APL thread and its face in APL, ⎕DMX.
//
// DmxRecord (kind 5, type word 0x5D05, 19 words): words 5-11 counted references, words 12-18
// plain numbers (DMX_ below). Until threads exist the interpreter thread's record sits in the
// ⎕DMX cell of the WsVarBlock (sysvar.h), where compaction sees it. The error trap fills it at
// every error (dmx_record_error); while a localisation of ⎕DMX or a trap level holds it
// (hold count above 0) an error fills a fresh record instead, so the held one is kept whole.
//
// ⎕DMX is a namespace named "[⎕DMX]" (flag NSF_DMX) built on first reference after each error.
// Its ten variables are property blocks (kind 10, subtype 0x16, 6 words: word 3 the cached
// value, word 4 the property number, word 5 a counted snapshot of the record); reading one
// (fsup_resolve) computes the value once from the snapshot, so a namespace kept in a variable
// keeps its values when later errors come.
//
// Errors are raised from source "dmx" (and "sysprops" for sysprop_value's number check).
//
// Routines: DmxRecord, dmx_record_error, dmx_reset, the localisation services dmx_hold_thread and
// dmx_set_thread; dmx_current, ⎕DMX's value as a namespace of property blocks (SysPropTable,
// sysprop_index, sysprop_define, sysprop_resolve); dmx_help_url, dmx_help_address, dmx_output_on_error,
// dmx_ns_display; the load-time fix-ups dmx_upgrade_record and dmx_ns_clear.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

enum DmxWord {
    DMX_NS = 5,            // the ⎕DMX namespace (built on demand, or the one ⎕SIGNAL gave)
    DMX_EM_SIGNALLED = 6,  // a message given to ⎕SIGNAL: replaces the standard text as EM
    DMX_RESERVED = 7,
    DMX_MESSAGE = 8,       // ET_CHAR16 vector, NUL-terminated and NUL-padded
    DMX_CONTEXT = 9,       // the error-location record of the error (or a ready ⎕DM)
    DMX_VENDOR = 10,       // 'Quorva' after every error
    DMX_SOURCE = 11,       // ET_CHAR8 vector of 64 items: the raiser's source file, NUL-ended
    DMX_OS_KIND = 12,      // low half of the OS error word
    DMX_EN = 13,
    DMX_ENX = 14,
    DMX_OS_CODE = 15,      // high half of the OS error word (0: none)
    DMX_CATEGORY = 16,
    DMX_LINE = 17,
    DMX_HOLD = 18,         // localisations holding this record
};
const int DMX_RECORD_WORDS = 19, DMX_RECORD_REFS = 7;
const Word DMX_RECORD_TYPE = 0x5D05;
const int DMX_MESSAGE_ITEMS = 128, DMX_SOURCE_ITEMS = 64;
const int SYSPROP_SUBTYPE = 0x16;
const Word SYSPROP_TYPE = 0x1016A;
const int SYSPROP_CACHE = 3, SYSPROP_NUMBER = 4, SYSPROP_RECORD = 5;
const Word NSF_DMX = 0x800;  // NsRecord flag: a ⎕DMX namespace (built or signalled)

// The properties: number, name, value from a record (counted), default (counted).
enum SysPropNumber {
    SP_MESSAGE = 1, SP_EN = 2, SP_ENX = 3, SP_LOCATION = 4, SP_HELPURL = 5, SP_OSERROR = 6,
    SP_DM = 7, SP_CATEGORY = 8, SP_VENDOR = 9, SP_EM = 10, SP_COUNT = 11,
};
struct SysPropRow {
    int number;
    const char16_t *name;
    Word *(*value)(Word *record);
    Word *(*fallback)();
};
extern const SysPropRow SysPropTable[SP_COUNT];  // row 0 empty
// The order in which a ⎕DMX namespace defines its variables.
extern const int SysPropOrder[SP_COUNT - 1];

// The property number of a name given as a simple character array (any width), or -1.
int sysprop_index(const Word *name);
// The value of property number (1-10) of a record, counted; DOMAIN ERROR ("sysprops" 108)
// for another number.
Word *sysprop_value(Word *record, int number);
// A new property block for number over record (counted into the block); answers it counted.
Word *sysprop_define(Word *record, int number);
// fsup_resolve's row for subtype 0x16: the slot's property block becomes its value.
void sysprop_resolve(Word *slot);

// The running thread's record, or null (no WsVarBlock, or none made yet). Not counted.
Word *dmx_thread_record();
// A new record: count 1, both buffers zero-filled, the rest 0.
Word *dmx_new_record();
// Fills the running thread's record with an error: message is the row's text already
// formatted with the raiser's inserts (rows other than 0); signalled a namespace or character
// array given to ⎕SIGNAL, or 0. A WS FULL making a fresh record records nothing.
void dmx_record_error(uint32_t en, int32_t row, uint64_t os, const char *file, int32_t line,
                      Word signalled, const char16_t *message);
// Copies text into the record's message buffer, growing it by doubling; a WS FULL meanwhile
// leaves "An error occurred retrieving the error message.".
void dmx_set_message(Word *record, const char16_t *text);
// The value of ⎕DMX: the running thread's namespace, built when needed; counted.
Word dmx_current();
// Releases the thread's record; n = -1 leaves none, else a fresh one with EN n. Answers it.
Word *dmx_reset(int n);
// The services of a localisation of ⎕DMX (and of trap levels): the thread's record held once
// more (its hold count and a reference), or 0 when it has none; and the saved record in the
// slot made the thread's again, its hold count lowered, the slot cleared.
Word dmx_hold_thread();
void dmx_set_thread(Word *slot);
// The HelpURL of a record as a 16-bit vector, counted ('' when ENX is 0).
Word *dmx_help_url(Word *record);
// The HelpURL of the running thread's record (counted; '' without a record or an error).
Word *dmx_help_address();
// The path part of the HelpURL for a category and ENX into buf (capacity characters).
size_t dmx_help_path(uint32_t category, uint32_t enx, char16_t *buf, size_t capacity);
// For the error display, after it wrote the EM: writes ": Message" (and the OS text) as
// DMXOUTPUTONERROR asks; answers ENX.
uint32_t dmx_output_on_error();
// Forgets the setting read by dmx_output_on_error (tests).
void dmx_output_setting_reset();
// Replaces a ⎕DMX namespace in slot by its display matrix (0×0 when EN is 0).
void dmx_ns_display(Word *slot);
// For a namespace: its variable of property number as a simple character array, else 0; a
// simple character array itself; else 0. Not counted.
Word dmx_signalled_property(Word object, int number);
// The EM that ⎕SIGNAL gave the thread's last error (a message, or a signalled namespace's EM),
// when that error is en; else 0. Not counted.
Word dmx_signalled_em(uint32_t en);

// Fix-ups of what a loaded workspace brings. A thread record of the older layout (type word
// 0x5D05, DMX_OLD_RECORD_WORDS words) in slot is released and a new record takes its place (a
// WS FULL making it is raised with the slot left empty); any other value stays.
const int DMX_OLD_RECORD_WORDS = 67;
void dmx_upgrade_record(Word *slot);
// A ⎕DMX namespace (an NsRecord with NSF_DMX) of an image from an older format gets a new,
// empty symbol table owned by its own NsRef; the old table is released. Other blocks stay.
void dmx_ns_clear(Word *block);

// Source lines of the errors raised from "dmx".
enum DmxLine { DMX_LINE_WS_FULL = 191, SYSPROP_LINE_NUMBER = 108 };
