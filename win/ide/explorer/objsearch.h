// The Find Objects engine: walks a namespace and, recursively, its child namespaces, testing every
// variable, function, operator and namespace against a request (name pattern, text pattern,
// saved-by user, last-saved date range, value size range, name classes, GUI classes) and
// reporting each match through the request's callback.
//
// Plan: the patterns are compiled once (the name pattern as a whole-name regular expression, ".*"
// when empty; the text pattern as the options say; user and class patterns as caseless whole-name
// expressions). The walk marks each namespace it enters (bit 0x200 of the record's flags) so that
// a space reachable through several names is walked once; the caller clears the marks afterwards
// (objsearch_clear_marks). Every symbol is tested under its own error trap: an interpreter error
// is reported for that symbol with its message and the walk goes on. Pending window messages are
// handled before every symbol; the request's cancel flag stops the walk.
//
// Routines: objsearch_run, objsearch_walk_all, objsearch_walk_space, objsearch_clear_marks; the
// tests objsearch_match_date, objsearch_match_user, objsearch_match_value, objsearch_match_chars,
// objsearch_match_source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/ws.h"

const Word OBJSEARCH_VISITED = 0x200;  // a namespace record's flag: walked by this search
const int OBJSEARCH_NO_SPACE = 99;      // objsearch_run: the start is no namespace

// Options bits.
const uint32_t OBJSEARCH_IGNORE_CASE = 1, OBJSEARCH_REGEX = 2, OBJSEARCH_WHOLE = 4,
               OBJSEARCH_SOURCE_LINES = 8, OBJSEARCH_SESSION_FIRST = 16, OBJSEARCH_GUI_FILTER = 32;

// A compiled pattern (empty: its test is not made).
struct ObjSearchCompiled {
    bool empty = true;
    std::vector<uint8_t> buffer;
};

struct ObjSearchRequest;
typedef int (*ObjSearchEnterFn)(int entering, int64_t user);
// A match (message null) or an error while testing the symbol (message its text).
typedef void (*ObjSearchFoundFn)(Word *symbol, int64_t user, const char16_t *message);

struct ObjSearchRequest {
    std::u32string start;          // empty or "#": the root
    std::u32string name_pattern;   // empty: every name
    std::u32string text_pattern;   // searched in values and function sources
    std::u32string user_pattern;   // the saved-by user of functions and operators
    std::u32string class_pattern;  // the GUI class name of namespaces
    int64_t date_from = -1, date_to = -1;  // either negative: no date test
    int32_t size_min = 0, size_max = 0;    // max below 1: no size test
    ObjSearchEnterFn enter = nullptr;      // 1 before a namespace is walked (0 skips it), 0 after
    uint32_t class_mask = 0;               // bit c: name class c is wanted
    uint32_t options = 0;
    ObjSearchFoundFn found = nullptr;
    int64_t user = 0;
    int32_t cancel = 0;                    // set (by a callback) to stop the walk
    ObjSearchCompiled name, text, user_name, cls;  // filled by objsearch_run
    std::vector<uint8_t> gui_classes;              // by GUI class number, non-zero: wanted
    // The space being searched, named by the way the walk took to it (# or the Look-in, then
    // the names entered): what a found name is reached by again.
    std::u16string location;
};

// 0 after a complete walk; the compiler's code when a pattern does not compile; 99 when the
// start names something other than a namespace.
int objsearch_run(ObjSearchRequest *r);
// Walks the current space: its mark, its script, its symbols.
void objsearch_walk_all(ObjSearchRequest *r);
// Walks the symbols of the table under root (null: the current space's).
void objsearch_walk_space(ObjSearchRequest *r, Word *root);
// Clears the visited mark of every namespace record in the heap.
void objsearch_clear_marks();

bool objsearch_match_date(Word *symbol, const ObjSearchRequest *r);
bool objsearch_match_user(Word *symbol, const ObjSearchRequest *r);
// A nested value item by item; a character value whole (rank at most 1) or row by row.
bool objsearch_match_value(const ObjSearchCompiled *pattern, Word value);
// The character array in Larg row by row.
bool objsearch_match_chars(const ObjSearchCompiled *pattern);
// The source of the function or operator of the symbol (lines: its stored lines one by one).
bool objsearch_match_source(const ObjSearchCompiled *pattern, Word *symbol, int lines);
