// Small text services of the session and editor windows: the length of the (qualified) name
// at the start of a text, a case-blind proper-prefix test for completion, and the widest line
// that the session window shows.
//
// Routines: name_prefix_length (the qualified name at the start of a line, with its ⎕, ), ] or :
// prefix), prefix_match_nocase (a case-blind proper prefix for completion).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Prefix characters name_prefix_length may count besides ⎕ (always allowed).
enum NamePrefixFlags { NPF_PAREN = 1, NPF_BRACKET = 2, NPF_COLON = 4 };

// Characters at the start of text (n characters) that form one name, qualified or not.
Word name_prefix_length(const char32_t *text, Word n, int flags);
// True when prefix (0-terminated) is a proper prefix of candidate (NUL-terminated), ASCII
// letters compared without case.
bool prefix_match_nocase(const char16_t *candidate, const char32_t *prefix);
