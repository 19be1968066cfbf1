// Listings: a defined function, a dfn or a named idiom shown as its source text. Each listing
// writes through a LineWriter (channel.h): the session writer, or outbuf_reserve, which collects
// the text into one character vector whose lines end with code 13.
//
//   defined function   "     ∇ " and the header, then "[i]" with blanks to four characters after
//                      the "[", a blank and line i, for every line; then "     ∇"
//   dfn                "     ∇ ", the dfn's lines (the second on numbered as above), "     ∇"
//   named idiom        "     ∇ ", the name, "←", the idiom's phrase, then "     ∇"
//
// The blank after "∇" and after the line number is the listing's margin: lines are written one
// column in from it, control structures TabStops blanks a level further (detok.h); a line that
// starts with a label has no margin blank, so the label stands at the margin.
//
// A defined function (kind 3) holds its name list in word 3 and its body in word 4: a kind-14
// block whose type word holds the line count in bits 4-15, with a 32-bit entry per line from
// byte 24 (the block offset of the line's last byte in bits 16-31, the label's token in bits
// 4-15), each line starting with its 103 byte. A dfn record (type word 0x5145) holds its token
// line in word 5, its name list in word 7 and in word 20 the offset its opening brace links to.
//
// Routines: disp_list_defined, disp_list_dfn, disp_list_idiom (a named dfn or idiom starts with
// disp_list_name); disp_listing by display mode, disp_listing_to_text, fn_listing_text,
// disp_line_number_text; fn_line_cursor, the line cursor of a body or token line.
#pragma once

#include <cstdint>

#include "display/channel.h"
#include "memory/ws.h"

// Lists the value in Rarg for the display mode: modes 0, 1 and 5 leave the listing text in
// Rslt (modes 1 and 5 with control characters applied), modes 2 and 3 write it to the session
// with a final line end, mode 4 without one.
void disp_listing(int mode);
// Replaces the value in the slot by its listing text, a character vector with lines ending in
// code 13 (the last line has none).
void disp_listing_to_text(Word *slot);
// Rslt becomes the listing text of the function value in Rarg (Rarg is left as it was).
void fn_listing_text();

// The listings of the value in Rarg through a writer.
void disp_list_defined(LineWriter writer);
// The byte range of line i of a function body (0 the header): from its start byte to its last
// byte, offsets from the block's start; a token line (one line) spans all its tokens.
void disp_body_line(Word *body, Word i, Word *start, Word *last);
// Sets the detokeniser's last byte (detok_listing.last) to the last token byte of line i of the
// block in detok_listing.line_slot, a function body or a single token line, and answers the
// line's start byte. System error 466 for any other block, 465 for a line past 0 of a token line.
Word fn_line_cursor(Word i);
void disp_list_dfn(LineWriter writer);
void disp_list_idiom(LineWriter writer);

// The decimal digits of n, NUL-terminated, in a static buffer.
const char32_t *disp_line_number_text(uint64_t n);

// Source name and lines of this module's errors.
constexpr char LISTING_SOURCE[] = "listing";
enum ListingLine {
    LISTING_LINE_KIND = 1,  // NONCE ERROR: a value that has no listing
};
const int LISTING_SECOND_LINE = 465;  // system error: a one-line body holding a second line
const int LISTING_BAD_BODY = 466;     // system error: a body that is no token block
