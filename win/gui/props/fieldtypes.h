// Edit field types: the user's locale as edit fields read it (LocaleFieldCache), and the parsers,
// formatters and keystroke filters of the typed FieldTypes (numbers, dates, currency, times).
// The window-level routines that use them (showing a value, parsing a field, filtering a key or
// a paste) live in fieldvalue.cpp.
//
// Routines: the cache (field_locale, field_locale_load, field_locale_free, field_locale_set for
// tests, field_locale_from, field_locale_pattern); numbers (field_number_text,
// field_parse_number); dates (field_parse_date, field_format_date); times (field_parse_time,
// field_format_time); currency (field_format_currency, FIELD_CURRENCY_NEGATIVE,
// FIELD_CURRENCY_POSITIVE); the key filters (field_filter_number, field_filter_date,
// field_filter_time, field_filter_currency, field_filter) and field_precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/props/valuehelp.h"

// The FieldType codes, in the order of the FieldType names.
enum FieldTypeCode : int32_t {
    FT_TEXT = 0, FT_NUMERIC = 1, FT_LONGNUMERIC = 2, FT_DATE = 3, FT_LONGDATE = 4, FT_CURRENCY = 5,
    FT_PASSWORD = 6, FT_TIME = 7, FT_CHAR = 8
};

// The locale's rules for edit fields, read once and replaced whole on a reload.
struct LocaleFieldCache {
    char16_t thousands;        // 0: none
    char16_t decimal;
    char16_t date_sep;
    char16_t time_sep;
    std::u16string currency;   // up to 16 characters
    std::u16string am, pm;     // up to 16 characters each
    std::u16string short_date; // d/m/y form, up to 32 characters
    std::u16string long_date;
    int32_t year_digits;       // 4 or 2, from the short format
    int32_t positive_pattern;  // 0-3
    int32_t currency_digits;
    int32_t negative_pattern;  // 0-15
    int32_t hour_lzero;        // 1: hours with two digits
    int32_t clock24;           // 1: 24-hour clock
    std::u16string day[7], day_abbrev[7];  // Monday first
    std::u16string month[12], month_abbrev[12];
    std::u16string month_upper[12], month_abbrev_upper[12];
};

// The cache, read from the process locale on first use.
const LocaleFieldCache &field_locale();
// Reads the cache again from the process locale (the system settings changed).
void field_locale_load();
// Drops the cached names (at exit); the next use reads the locale again.
void field_locale_free();
// Installs a cache (tests); null reads the process locale again. The upper-cased month names
// and the year digits are derived from what is given.
void field_locale_set(const LocaleFieldCache *c);
// Completes a cache from its given items: the upper-cased month names, the year digits and the
// designators without leading blanks.
void field_locale_complete(LocaleFieldCache *c);
// A strftime pattern ("%d/%m/%Y", "%A %d %B %Y") in the d/m/y form ("dd/mm/yyyy",
// "dddd' 'dd' 'mmmm' 'yyyy"); time conversions are dropped, other text is quoted.
std::u16string field_locale_pattern(const char *strftime_pattern);

// The precision of full-precision decimals (negative): 15 digits under ⎕FR 645, 34 under 1287.
int field_precision();

// ---- Numbers ----

// The text of a number as a Numeric field shows it (with_separators: LongNumeric): decimals
// fixed decimals (0: none; negative: full precision), the locale's decimal separator, a complex
// number as real part, "J", imaginary part. Answers false when it does not fit in size - 1.
bool field_number_text(const NumRecord *r, int decimals, bool with_separators, char16_t *out, size_t size);
// Parses a whole text as a number (extended: LongNumeric and Currency, with thousands separators,
// brackets, signs anywhere and the currency symbol). 1 with the number in *out (ET_DOUBLE, or
// ET_DEC128 under mode 1287), 0 for a text that is no valid number (*out unchanged).
int field_parse_number(const char16_t *text, size_t n, bool extended, int decimals, int mode, NumRecord *out);

// ---- Dates (day numbers: 1 is 1 January 1900) ----

// 1 with the day number in *idn, 0 for an invalid text.
int field_parse_date(const char16_t *text, size_t n, int32_t *idn);
// The text of a day number by a d/m/y format; false when it cannot be shown.
bool field_format_date(int32_t idn, const std::u16string &format, char16_t *out, size_t size);

// ---- Times (seconds since midnight) ----

int field_parse_time(const char16_t *text, size_t n, int32_t *seconds);
bool field_format_time(double seconds, char16_t *out, size_t size);

// ---- Currency ----

extern const char *const FIELD_CURRENCY_NEGATIVE[16];
extern const char *const FIELD_CURRENCY_POSITIVE[4];
bool field_format_currency(const NumRecord *r, char16_t *out, size_t size);

// ---- Key filters ----
// Each answers whether ch may be typed at caret into text (the field's text with its selection
// removed). Backspace is always accepted.

bool field_filter_number(const std::u16string &text, size_t caret, char16_t ch, bool long_numeric, int decimals);
bool field_filter_date(const std::u16string &text, size_t caret, char16_t ch);
bool field_filter_time(const std::u16string &text, size_t caret, char16_t ch);
bool field_filter_currency(const std::u16string &text, size_t caret, char16_t ch);
// The filter of a FieldType (types without one accept every character).
bool field_filter(int32_t type, const std::u16string &text, size_t caret, char16_t ch, int decimals);
