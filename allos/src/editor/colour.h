// Syntax colouring: one colour code per character of every line of a session, trace or edit
// window, kept in the line's record and brought up to date after each change; the class table
// that maps codes to the colour classes of a scheme; I-beam 200, the codes of any lines.
//
// Codes: 0-84 token kinds of the scanner (editor/lexer.h) and the colourer's refinements (a
// local name is its kind + 27, NEWCOL_* below); 119-186 a matched control-structure keyword
// (keyword code + 119), 187-254 the same unmatched, 255 an unmatched bracket or a word wrong in
// its place.
//
// Routines (newcol_): ColourClassTable (newcol_init); the scan of lines into one code per character
// (header locals, labels, dotted names, declaration lines of class scripts, bracket pairing,
// keyword occurrences linked by ctrl_link_records and switched between the matched and unmatched
// ranges); newcol_colour_lines; newcol_refresh (levels 1, 2 and 4; JSON and XML modes through
// json_colour and xml_colour); newcol_refresh_session; newcol_row_classes; newcol_ibeam (I-beam
// 200). Codes live in LineRecord word 5, a header's local names in word 8.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/editrec.h"

// Codes the colourer gives itself.
const int NEWCOL_LOCAL_SHIFT = 27;   // a local name: kind + 27 (7 → 34, 14 → 41)
const int NEWCOL_LABEL = 6;
const int NEWCOL_QUALIFIED = 54;
const int NEWCOL_SYSCMD = 58, NEWCOL_USERCMD = 59;
const int NEWCOL_MODIFIER = 60, NEWCOL_DECLARED = 61;
const int NEWCOL_COMMENT_START = 65;
const int NEWCOL_STRING = 66;
const int NEWCOL_MATCHED = 119, NEWCOL_UNMATCHED = 187, NEWCOL_WRONG = 255;
const int NEWCOL_KEYWORDS = 68;      // keyword codes 0..67 are matched
const int NEWCOL_KIND_FUNCTION = 1;  // kind flags: a defined function (line 0 is its header)
const int NEWCOL_KIND_SESSION = 2048;

// Line flags of a scan.
const uint32_t NCL_KEYWORD = 0x1, NCL_OPENS_FUNCTION = 0x2, NCL_IN_BRACES = 0x4, NCL_LOCALS = 0x8,
               NCL_LOCALS_COPIED = 0x800, NCL_IDIOM = 0x1000;
// Run flags.
const uint32_t NCR_REPAINT = 1, NCR_NO_MATCHING = 2, NCR_GUI = 4;
// The colourer's bits in a LineRecord's flags word, kept clear of the line's marks (bits 8-15):
// the scan flags 0x1 and 0x2 at bits 21 and 22, 0x800 and 0x1000 at bits 19 and 20, bit 23 once
// coloured; the brace depth at the end of the line in the top byte (the line-context byte).
const uint32_t NCL_RECORD_KEYWORD = 0x200000, NCL_RECORD_OPENS = 0x400000, NCL_RECORD_COLOURED = 0x800000,
               NCL_RECORD_COPIED = 0x80000, NCL_RECORD_IDIOM = 0x100000;
const int NCL_DEPTH_SHIFT = 24;
// The LineRecord reference slot holding a header line's local-name table (int16, four values
// per name: length, lines back to the line that holds the name, column, code).
const int LR_LOCAL_NAMES = 8;
const int NEWCOL_LOCALS_MAX = 32766;

// Code → colour class (129..150, 254), built once by newcol_init.
extern uint8_t ColourClassTable[256];
void newcol_init();

// One entry of a local-name table: the name is the text at line, column.
struct NewcolLocal {
    uint16_t length;
    uint16_t column;
    uint16_t code;
    int64_t line;
};

// The colour codes of lines of text outside any window: texts[i] of lengths[i]; kind flags as
// an edit window's (1 a function whose first line is its header, 2048 session lines). Keyword
// matching runs over all the lines unless run flag 2 is given.
std::vector<std::vector<uint8_t>> newcol_codes_of(const std::vector<const char32_t *> &texts,
                                                  const std::vector<int64_t> &lengths, int32_t kind_flags,
                                                  uint32_t run_flags);

// Colours lines first..last of the window's record (ref null: nothing else is possible here)
// with the run flags and the record's kind flags; stores codes, flags, depths and local tables
// in the LineRecords, invalidating changed columns of visible lines under run flag 1.
void newcol_colour_lines(EditWindowRef *ref, int first, int last, uint32_t run_flags);
// Repaints a line from a column (tests watch the repaints through it).
extern void (*newcol_repaint_hook)(const Word *rec, int line, int64_t column);
// Keyword matching over every line of the window again (after a line gained or lost a keyword).
void newcol_rematch(EditWindowRef *ref);
// The editor's entry after every change: by the record's colouring mode and level (ER_REFRESH),
// which it sets to 0.
void newcol_refresh(EditWindowRef *ref);
// The session's visible lines, run flags 3 and kind 2048.
void newcol_refresh_session(EditWindowRef *ref);

// For the row builder: the class of each shown character (count from column first) from its
// code, the style of each the class's style byte OR the extra byte (none: 0); past the line's
// end the fill class, but a line whose last code is 1, 2 or 58 continues that class; styles
// past the end 0.
void newcol_row_classes(uint8_t *classes, const uint8_t *codes, int64_t length, uint8_t *styles,
                        const uint8_t *extra, int64_t first, int64_t count, uint8_t fill);
// The style byte of each colour class (bold 0x08, italic 0x10), all 0 until a scheme sets them.
extern uint8_t ColourStyleTable[256];

// I-beam 200: the argument's lines → one int16 vector of codes per line.
void newcol_ibeam();
