// The Find Objects search behind the Find Objects window (findwin.h): the request read from the
// window's pages, one protected run of the object search engine (objsearch.h) that fills the
// result list, the date window, and the re-check of an existing result list after the
// workspace changed.
//
// A row of the result list: column 0 the object's name (its image and sort value with it),
// column 1 a message only for an object whose check raised an error, column 2 the full name of
// the space it was found in (the root is #); the other cells are answered when shown. Every
// action on a row resolves its full name (Location "." Name) again: rows hold nothing of the
// workspace.
//
// Codes of a search: 0, a compile status of the patterns (1-4), 99 for a Look-in that names no
// namespace, 100 for a date window that cannot be read, or the number of an interpreter error
// caught; every nonzero one is shown in a "Search Error" box (search_error_text).
//
// Routines: findobj_run_search, findobj_stop, findobj_refresh, findobj_validate_rows, findobj_add_row,
// findobj_enter_space, findobj_resolve_name; the request's parts findobj_type_mask,
// findobj_option_bits, findobj_search_flags, findobj_date_window, idn_months_back, idn_to_time.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int FINDOBJ_DATE_UNREADABLE = 100;

int findobj_run_search(QwHwnd window);
// Stop: the running search ends before its next symbol, keeping its rows.
void findobj_stop();
void findobj_refresh();
int findobj_validate_rows(QwHwnd list);
void findobj_add_row(Word *symbol, int64_t window, const char16_t *message);
int findobj_enter_space(int direction, int64_t window);
// The symbol of a row's full name (uncounted), or null; nothing stays referenced.
Word *findobj_resolve_name(const char16_t *fullname);

// The OR of the checked type boxes (every power of two below 0xFFFF), 0x8000 joining 0x200.
uint32_t findobj_type_mask(QwHwnd window);
// Bit 2^k for each checked box 200 + 2^k.
uint32_t findobj_option_bits(QwHwnd window);
// The search flags of the option boxes (objsearch.h's OBJSEARCH_ bits).
uint32_t findobj_search_flags(QwHwnd window);
// The date window as day numbers, both -1 without a date filter; false when it cannot be read.
bool findobj_date_window(QwHwnd window, int32_t *from, int32_t *to);
// The day number n months before day d (a day beyond the target month's end runs on into the
// next month).
int32_t idn_months_back(int32_t d, int32_t n);
// Local midnight of the day's start; -1 for days of 1899 and before or a day that cannot be had.
int64_t idn_to_time(int32_t day);
// Today's day number.
int32_t findobj_today();
