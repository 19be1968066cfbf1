// The control-structure keywords: the table the scanner and the editor share, and its lookups.
//
// Holds KeywordTable (rows KeywordRow, attributes KwAttr, KW_PLACEHOLDER_KEY), its two sort orders
// built on first use (kw_sort_index), the lookup by key or code (kw_lookup), kw_display_text and
// kw_name_length.
#pragma once

#include <cstdint>

constexpr int KW_ROWS = 64;

// Flag bits of KwAttr::flags.
constexpr uint8_t KW_BEGINS_STATEMENT = 1;   // must stand at the start of a statement
constexpr uint8_t KW_NO_ARGUMENT = 2;        // only blanks may follow it on the line

// byte 2 of the attribute group
constexpr uint8_t KW_OPENS = 0;
constexpr uint8_t KW_CONTINUES = 255;

// The 8-byte attribute group of a row.
struct KwAttr {
    uint8_t code;        // control code
    uint8_t flags;       // KW_BEGINS_STATEMENT, KW_NO_ARGUMENT
    uint8_t role;        // KW_OPENS, or KW_CONTINUES for one that continues or closes a structure
    uint8_t indents;     // 1 when the lines after it are indented one block deeper
    uint8_t layout[3];   // editor layout: 1, 31, 31 for keywords and ⋄; 1, 4, 8 for { } : :: ⍺←
    uint8_t zero;
};
static_assert(sizeof(KwAttr) == 8);

// One row: four 8-byte fields.
struct KeywordRow {
    const char16_t *key;       // upper-case name without the colon; KW_PLACEHOLDER_KEY for internal codes
    const char16_t *display;   // as shown, with its colon; empty when none
    KwAttr attr;
    const char16_t *help;      // help topic; empty when none
};
static_assert(sizeof(KeywordRow) == 32);

extern const KeywordRow KeywordTable[KW_ROWS];
extern const char16_t KW_PLACEHOLDER_KEY[];   // "dodgy": never typed

// The two orders of the table's rows, as row numbers.
struct KeywordOrder {
    uint8_t by_key[KW_ROWS];    // keys ascending by 16-bit code unit
    uint8_t by_code[KW_ROWS];   // codes ascending
};

// A lookup: name set (NUL-terminated) to search by key, or null to search by code.
struct KwLookup {
    const char16_t *name;
    uint8_t code;
    const char16_t *display;
    KwAttr attr;
    const char16_t *help;
};

// Build the two sort orders on the first call; later calls return them.
const KeywordOrder &kw_sort_index();

// Find a row by exact key (never a placeholder row) or by code; fills the record, keeping name.
bool kw_lookup(KwLookup *rec);

// The display text of the row with this code, in a static buffer; empty when there is none.
const char16_t *kw_display_text(int code);

// The key's length plus 1; 1 for an internal row; 0 when the code has no row.
int kw_name_length(int code);
