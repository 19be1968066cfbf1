// Component-file ties: the tie table and the pool of tied names, creating, tying and untying
// files (⎕FCREATE, ⎕FTIE, ⎕FSTIE, ⎕FUNTIE), the frame every component-file operation runs in
// with its update lock, positioned I/O and the header's read and write (cf_, tie_).
//
// Everything runs on the interpreter thread; the table, the current tie and the pool are
// process-wide. Processes share a file only through one-byte open-file-description locks on
// the four lock bytes of its header: they belong to the descriptor, so two ties of one file in
// one process conflict as two processes would. Linux locks are advisory: the product takes
// them on every tie, the file mode (0600 at creation) is what keeps other users out.
//
// Errors inside an operation go through cf_error, or reach the error trap, whose file hook
// releases the update lock of the current tie and undoes a tie that failed halfway (its slot,
// its descriptor and, for a file being created, the file) before the error is reported.
//
// Routines (tie_): TieTable of 512 TieSlots and the current tie; the name pool (cf_name_add,
// cf_name_remove); the right argument (tie_arg_parse, tie_find, tie_lookup); creating and tying
// with their failure clean-up (the error trap's err_file_hook; the file a killed create left is
// replaced; a header naming more components than the file can hold is refused); ⎕FCREATE ⎕FTIE
// ⎕FSTIE ⎕FUNTIE; cf_untie, cf_flush_all, cf_untie_all and the life-cycle handler
// cf_lifecycle_event; cf_time_now; the test hooks cf_test_hook and cf_opener.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/component/cfformat.h"
#include "memory/ws.h"

#include "err.h"

// The error trap's file clean-up hook (defined with the trap in err.cpp): err_raise calls it for
// every error on the raiser's stack, before err_hook and before anything is reported.
extern ErrHook err_file_hook;

const int TIE_SLOTS = 512;
const int NAME_POOL_CHARS = 40960;

// The committed state of a transaction file, as the base header names it while a working
// header is in use.
struct TxnView {
    uint64_t root, acm;
    uint32_t first, next, base;
    uint8_t depth;
};

// One tied file. Field order follows the product's record; see cfformat.h for the layout.
struct TieSlot {
    int32_t tie;            // 1 to 2^31-1; 0 free
    int32_t passnumber;
    uint32_t acm_stamp;     // cached access-matrix stamp
    int32_t permissions;    // cached permission mask, -1 until computed
    int64_t acm_user;       // user the cached mask was computed for, -1 none
    int32_t fd;             // -1 when closed
    int32_t expected;       // header length the kind expects
    int32_t name_at;        // offset of the name in the pool, -1 for none
    int32_t name_length;    // characters before the extension
    int32_t owner;          // owner's user number, 0 none
    uint8_t is_owner;       // the process user is the owner
    uint8_t share;          // 0 exclusive, 1 shared, 2 concurrent
    uint8_t dirty, stale;   // header image state
    uint8_t lock_mode;      // update lock held: 0 none, 1 read, 2 write
    uint8_t compressed, remote, hold;
    uint8_t read_only;      // 0 no, 1 yes (no write access or Frozen), 2 other byte order
    uint8_t opt_read_only, frozen, excluded;
    uint8_t swapped, old_layout, journal, transactions, marker_seen, creating;
    CfLayout layout;
    uint64_t header_at;     // H: 0, or the working header of a transaction file
    CompFileHeader hdr;     // the header image in machine order
    uint64_t journal_tail;  // tail_block as the file on disk has it: where a journal may go
    TxnView committed;      // saved when header_at was redirected to a working header
};

extern TieSlot TieTable[TIE_SLOTS];
extern TieSlot *cf_current;  // the slot of the operation in progress, or null

// ---- Test hooks ----

// Called with a point number before and after every write of the component files and of text
// files (textfile.h), and at the named steps below; before a write (or a named step of a text
// file) a non-zero answer fails it with that errno. Null in the program: only tests set it.
enum CfHookPoint {
    CF_HOOK_BEFORE_WRITE = 1, CF_HOOK_AFTER_WRITE = 2,
    CF_HOOK_TIE_OPENED = 3,  // a tie has opened its file and not yet locked it
    CF_HOOK_TEXT_SYNC = 4,     // a text file's temporary file is about to be synced
    CF_HOOK_TEXT_PUBLISH = 5,  // and about to be renamed to its name
    CF_HOOK_CHECK_COMPONENT = 6,  // a concurrent ⎕FCHK has checked a component
};
typedef int (*CfTestHook)(int point);
extern CfTestHook cf_test_hook;
// The open of every tie and create (fd_open_w in the program; tests may stand in for it).
typedef int (*CfOpener)(const char *path, int flags, int permission);
extern CfOpener cf_opener;

// The tie of the operation in progress and what its layout says, for the component-file modules.
inline TieSlot *cf_tie() { return cf_current; }
inline int cf_wide(const TieSlot *s) { return s->layout.width == 64; }
inline int cf_tie_wide() { return cf_wide(cf_current); }
inline uint64_t cf_space_end() { return cf_tie_wide() ? ~(uint64_t)0 : 0xFFFFFFFFu; }
inline int cf_depth() { return cf_current->hdr.bytes[HO_DEPTH]; }
inline uint64_t cf_node_size() { return (uint64_t)cf_current->layout.node_size; }
inline uint64_t cf_min_block() { return (uint64_t)cf_current->layout.min_block; }
inline void cf_hook(int point) {
    if (cf_test_hook) cf_test_hook(point);
}

// ---- System functions (handlers on the registers) ----

void quad_fcreate();
void quad_ftie();
void quad_fstie();
void quad_funtie();

// ---- Ties ----

// Reads Rarg as the tie number and optional items: n or n + 1 items, the last optional one the
// passnumber (its value to *passnumber, 0 when missing). detail selects the message of the
// RANK and LENGTH errors. Answers the tie number.
int32_t tie_arg_parse(int n, int allow_zero, int32_t detail, int32_t *passnumber);
// Item i of a simple numeric array as a whole number to *v; 0 when it is not one.
int tie_item_integer(Word *p, Word i, int64_t *v);
// Ties the file of the name (a character array) exclusively, or concurrently (read-only,
// without locks or journal recovery), under the lowest free tie number, which it answers
// (⎕FCHK).
int32_t cf_tie_named(Word name, int concurrent);
// The properties of a new file (⎕FCREATE's options, and ⎕FCOPY's): the option handler for
// codes 0 to 6 of their tables.
struct CreateOptions {
    int j, c, z, u, b;
};
void create_option(int code, Word *value, void *context, int is_ref);
// Creates a file of the name with the properties under the lowest free tie, which it answers;
// the file stays tied exclusively and marked as being created until its creating flag is
// cleared and its header written.
int32_t cf_create_nascent(Word name, const CreateOptions *o);
// The extension of external-variable files.
constexpr const char16_t *XV_EXTENSION = u".QXV";
// Ties the file of an external variable (name: a character array) under tie number -1: an
// existing file of kind 2 exclusively, of kind 6 shared; a new one is created as kind 2.
TieSlot *cf_tie_external(Word name);
// The slot tied to the number, or null.
TieSlot *tie_lookup(int32_t tie);
// tie_arg_parse with n items, then the slot made current; FILE TIE ERROR when not tied.
TieSlot *tie_find(int n);
// The passnumber of the call in progress (set by the argument readers; the access check's).
extern int32_t cf_call_passnumber;
// Unties the current tie: header and cached state written back, descriptor closed (its locks
// go with it), name removed, slot freed.
void cf_untie();
// Unties everything (workspace clear and exit).
void cf_untie_all();
// Writes back every exclusively tied, unjournaled file, or unties every file.
void cf_flush_all(int untie);
// fsync of the folder that holds path (UTF-8), so that a name made or changed in it survives a
// crash.
void cf_sync_folder(const char *path);
// The component files' life-cycle handler: the node caches at start-up; everything untied at
// clear, load and exit; exclusive ties written back at the session prompt, and at idle points
// when anything was written since the last flush of all written descriptors.
void cf_lifecycle_event(int event);

// ---- Name pool ----

// Adds the name (n characters) for the slot: FILE NAME QUOTA USED UP when the pool is full.
void cf_name_add(TieSlot *slot, const char32_t *name, size_t n);
// Removes the slot's name; later names move down and their slots follow.
void cf_name_remove(TieSlot *slot);
// The slot's name (NUL-terminated), or null.
const char32_t *cf_name_of(const TieSlot *slot);
// Characters of the pool in use (tests).
int cf_name_pool_used();

// ---- The operation frame ----

// Begins an operation on the current tie (1 read, 2 write); ends it (changed: the header is
// dirty). Shared ties take and release the update lock and read the header anew.
void cf_op_begin(int mode);
void cf_op_end(int changed);
// What a Frozen tie needs to read its file (nothing for other ties): a transaction ID with the
// tie not excluded, a file with transactions, and no open transaction of another ID; FILE
// ACCESS ERROR otherwise. Run after every header read and as operations on unshared ties
// begin.
void cf_frozen_check();
// One non-blocking lock (1, 3 shared; 2, 4 exclusive) or unlock (0) of one byte: 0 granted,
// 1 held by another; any other failure is FILE SYSTEM NOT AVAILABLE.
int cf_lock_try(int fd, int64_t offset, int mode);
// Waits for the update lock of the current tie (1 ms, doubling to 20 ms between tries; an
// interrupt ends the wait with INTERRUPT).
void cf_lock_wait(int mode);
void cf_unlock_update();
// Raises a file error after releasing the current tie's update lock; never returns.
// An insert fills the message of detail 0 (the product's stand-in texts).
[[noreturn]] void cf_error(uint32_t number, int32_t detail, uint64_t os, const char *source,
                           int32_t line, const char16_t *insert = nullptr);
void cf_flush_tie(int drop);
void cf_discard_tie();

// ---- Positioned I/O and the header ----

// The seek rule: an offset of 2^64-1 is FILE FULL, another that cannot be reached FILE SYSTEM
// ERROR.
void cf_seek(int fd, uint64_t offset);
// Reads exactly n bytes at offset (0 only for the header): FILE DAMAGED otherwise.
void cf_read_at(uint64_t offset, void *buffer, size_t n, int header);
// Writes n bytes at offset; answers 1 when fewer were written. FILE FULL beyond the size
// limit of a 64-bit file.
int cf_write_at(uint64_t offset, const void *buffer, size_t n);
// The write under cf_write_at, which raises nothing for the write itself: 0, the errno of a
// failed write, or -1 when fewer bytes were written. Size limit and invariants as above.
int cf_write_raw(uint64_t offset, const void *buffer, size_t n);
void cf_header_read();
void cf_header_write();
// The tie's header image in its on-disk form (width and byte order), CF_IMAGE bytes.
void cf_header_disk(const TieSlot *s, uint8_t *out);

// ---- Time ----

struct CfTime {
    uint64_t seconds;       // since 1970-01-01 00:00 UTC
    uint64_t microseconds;  // within that second
};
// The current time; LIMIT ERROR when the seconds need more than 32 bits.
CfTime cf_time_now();
// Stands in for the system clock when set (tests only; null in the program).
extern CfTime (*cf_test_clock)();
