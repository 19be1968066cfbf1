// The session log kept from one run to the next in a .qlf file: the file names, reading and
// writing, the save at exit and the four log commands (Open, Save, Save As, Clear).
//
// The file (little-endian): bytes AA 07 02 00 (byte 2 the format version), the marker 164,
// the line count, then the lines newest first: a type word (the element type in bytes 0 and 3;
// absent before version 2, where char32 is meant), an int64 character count and the
// characters in the type's item size.
//
// Routines: the names (session_log_with_extension, "nul" for none; session_log_file_path with
// LOG_FILE_INUSE; session_log_file_name); session_log_file_read (header and every count checked
// against the file before the log is touched; a damaged line keeps the lines before it; cut quietly
// where area 0 is full); session_log_file_write (a temporary file renamed over the old one);
// session_log_startup (from session_create); session_log_save_on_exit; the commands
// session_log_save, session_log_save_as, session_log_open, session_clear_log; the stand-ins of the
// file dialog, the status text and the quiet abandon.
#pragma once

#include <cstdint>
#include <string>

#include "memory/ws.h"

const uint32_t LOG_FILE_MAGIC = 0x000207AA, LOG_FILE_MARKER = 164;
const int LOG_FILE_VERSION_BYTE = 2;

// The extension rule: ".qlf" appended unless the name is empty, its last '.' comes after the
// last '/', '\' and ':', or it ends with one of those; "nul" (any case) is the null device and
// stays as it is.
std::u32string session_log_with_extension(const std::u32string &name);
// "nul" in any case: no log file; nothing is read or written.
bool session_log_is_null(const char32_t *path);

// The log path used at start and at exit: LOG_FILE through the whole chain when
// LOG_FILE_INUSE is not 0 (unset or empty counts as 1), else the built-in value; a program
// without a session window always takes the built-in value. Recomputed and answered.
const char32_t *session_log_file_path();
// The current log name (offered by Open and Save As, used by Save) set from a path.
void session_log_file_name(const char32_t *path);
const char32_t *session_log_current_name();

// Replaces the session's log by the file's lines. A file that cannot be opened or is shorter
// than its header is passed over silently; a bad header leaves the log as it was; a damaged
// line ends the read with the lines read before it. Failures are reported, never raised.
// Answers true when the whole file was read (or cut quietly where the log area was full).
bool session_log_file_read(Word *rec, const char32_t *path);
// Writes count lines from newest towards older lines (an empty newest line is not stored)
// through a temporary file in the same folder renamed over the old one; a failure is reported
// and leaves the old file as it was.
bool session_log_file_write(const char32_t *path, Word *newest, int64_t count);

// Start-up (from session_create): the names set up and the log read from the log path.
void session_log_startup(Word *rec);
// At exit: the log written to the log path, unless saving is suppressed, LOG_FILE_INUSE is 0
// or there is no session window.
void session_log_save_on_exit();
extern bool session_log_save_suppressed;

// The commands. Open and Clear end by abandoning the current operation quietly.
void session_log_save();
void session_log_save_as(uint64_t window);
void session_log_open(uint64_t window);
void session_clear_log();

// Stand-ins until the IDE's file dialog and status field land: the dialog's choice (save: the
// Save As dialog; answers false when nothing was chosen; null: nothing is ever chosen), the
// status text shown, and the quiet abandoning of the current operation (by default the quiet
// cut-back to the main loop; tests put a routine that returns).
extern bool (*session_log_choose_file)(bool save, const char32_t *offered, std::u32string *chosen);
extern void (*session_log_status_text)(const char16_t *text);
extern void (*session_log_abandon)();
