// Component-file access: the access matrix and the check every file function makes, holds
// through which processes take turns with their updates, the file information functions and
// the file history (cf_, hist_).
//
// Access control is cooperative: the user number comes from the setting APLNID (or a
// replacement the session sets), passnumbers are stored in clear, and a user number of 0
// switches the checks off. The file's mode is what keeps other users out.
//
// Holds are one-byte open-file-description locks on the hold byte of share-tied files: they
// go with the descriptor, so a killed holder frees its files. ⎕FHOLD takes all of its holds or
// none, releasing everything before each new attempt, so overlapping sets cannot deadlock.
//
// Errors: FILE ACCESS ERROR (19) with "Prohibited by access matrix", "Incorrect passnumber",
// "User number override active: no access to other user's files", "File error - invalid value
// in access matrix"; the argument errors of each function; INTERRUPT ends a hold wait.
//
// Routines: cf_access_check (permission bits CFP_, the call's passnumber cf_call_passnumber); user
// numbers (cf_user, cf_thread_user, cf_replacement_user); ⎕FSTAC ⎕FRDAC ⎕FRDCI ⎕FSIZE ⎕FHOLD
// ⎕FHIST; holds (cf_hold_release_all, cf_hold_forget); the history (hist_record, hist_record_write,
// cf_sixtieths).
#pragma once

#include <cstdint>

#include "files/component/cfcomp.h"

// More rows of the message table.
enum : int32_t {
    CFD_INCORRECT_PASSNUMBER = 231, CFD_PROHIBITED = 232, CFD_OVERRIDE = 281,
    CFD_ACM_SPEC = 282, CFD_ACM_VALUE = 287, CFD_HOLD_ARG = 294,
};

// The permission bit each file function needs; CFP_ANY is satisfied by any granted bit.
enum CfPermission : int32_t {
    CFP_READ = 1, CFP_TIE = 2, CFP_ERASE = 4, CFP_APPEND = 8, CFP_REPLACE = 16, CFP_DROP = 32,
    CFP_RENAME = 128, CFP_RDCI = 512, CFP_RESIZE = 1024, CFP_HOLD = 2048, CFP_RDAC = 4096,
    CFP_STAC = 8192, CFP_HIST = 16384, CFP_ANY = -1,
};

// ---- System functions (handlers on the registers) ----

void quad_fstac();
void quad_frdac();
void quad_frdci();
void quad_fsize();
void quad_fhold();
void quad_fhist();

// ---- User numbers ----

// The session's replacement user number (0 none): it stands for the process's user number in
// the history and the access checks.
extern uint32_t cf_replacement_user;
// The user number the history and the access checks use: the replacement, else APLNID's.
int64_t cf_user();
// The running APL thread's own user number, 0 when it has none.
int64_t cf_thread_user();

// ---- The access check ----

// Checks that the current call (cf_call_passnumber) may use the current tie for a function
// needing these permission bits; FILE ACCESS ERROR otherwise (the update lock released first).
void cf_access_check(int32_t bits);

// ---- Holds ----

// Releases every hold of the process.
void cf_hold_release_all();
// The current tie, being untied, gives up its hold (its lock goes with the descriptor).
void cf_hold_forget(TieSlot *s);
// Holds the process has taken (tests).
int cf_hold_count();

// ---- History ----

// On a file with an extended header: which bit 0 sets the creation and last-update entries
// (and makes the effective user the tie's owner), bit 2 the last-update entry only, to the
// effective user and the current time; header dirty.
void hist_record(int which);
// After a component write: the last-update entry gets the effective user and the time stored
// in the new component's header (the on-disk form of info); header dirty.
void hist_record_write(const CfWriteInfo *info);
// A stored time (seconds and microseconds, or milliseconds in 32-bit files) in 60ths of a
// second since 1970, truncated.
double cf_sixtieths(uint64_t seconds, uint64_t microseconds);
