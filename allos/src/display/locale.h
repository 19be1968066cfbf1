// The user locale's separators, read once from the environment's locale: the thousands
// separator and the decimal point that number texts exchanged with other programs use, and
// the date and time separators. A locale that names no thousands separator keeps it empty.
//
// Routines: locale_read_separators (thousands, decimal, date and time), locale_separators_set for
// tests.
#pragma once

struct LocaleSeparators {
    char16_t thousands;  // 0: none
    char16_t decimal;
    char16_t date;
    char16_t time;
};

// The kept separators (read on first use).
const LocaleSeparators &locale_read_separators();
// Replaces the kept separators (tests: the comma-decimal case); null reads the locale again.
void locale_separators_set(const LocaleSeparators *s);
