// XML: ⎕XML (the reader, XML text to the five-column matrix, and the writer, the matrix back to
// text), its options, and the XML Spreadsheet converter of the clipboard and DDE formats.
//
// The matrix has one row per element, text run or markup item: level, tag, data, attributes
// (an n×2 matrix of names and values) and type (1 plus 2 for child elements, 4 text, 8
// declarations, 16 comments, 32 processing instructions; 4, 8, 16 and 32 alone for the rows of
// text and markup).
//
// Neither direction recurses: the reader keeps its open elements in C-heap stacks of its own and
// works in three linear passes over one token buffer (tokens, white space, rows); the writer
// measures, allocates the result once, then writes. The reader is non-validating on purpose: it
// processes no document type, knows only the five predefined entities, and keeps declarations
// as text rows, so no entity can be expanded and nothing outside the text is ever read.
//
// One conversion runs at a time (the state is global). Errors are DOMAIN ERROR with the rows
// 129-172 of the "XML conversion" messages, raised from source "xml", with the position of the
// import (" at character n (line l, column c)", " at start of text", " at end of text") or the
// row of the export (" in row n", ⎕IO-based) as insert; LIMIT ERROR 3 when a work buffer cannot
// grow. The work buffers are freed on every exit, the error road included (xml_error_hook).
//
// Holds the detail rows 129-172, whitespace modes, options, token-buffer markers and row types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

enum XmlDetail : int32_t {
    XD_LEFT = 129, XD_RIGHT = 130, XD_COLUMNS = 131, XD_COMMENT_END = 132, XD_CDATA_END = 133,
    XD_NESTING = 134, XD_CHARACTER = 135, XD_MARKUP_END = 136, XD_PI_END = 137,
    XD_COMMENT_DASHES = 138, XD_GT = 139, XD_ATTRIBUTE = 140, XD_CDATA_CLOSE = 141,
    XD_ENTITY = 142, XD_CHARREF_END = 143, XD_CHARREF = 144, XD_CHARREF_CHAR = 145,
    XD_TAG_MISMATCH = 146, XD_TAG_IMBALANCE = 147, XD_EQUALS = 148, XD_QUOTE = 149,
    XD_VALUE_END = 150, XD_VALUE_LT = 151, XD_LEVEL_NUMERIC = 152, XD_LEVEL_NEGATIVE = 153,
    XD_LEVEL_OUTER = 154, XD_LEVEL_STEP = 155, XD_TAG_CHARS = 156, XD_ATTR_ARRAY = 157,
    XD_ATTR_COLUMNS = 158, XD_ATTR_NO_TAG = 159, XD_ATTR_NAME_CHARS = 160, XD_ATTR_NAME_EMPTY = 161,
    XD_ATTR_NAME = 162, XD_ATTR_VALUE = 163, XD_SPACE_VALUE = 164, XD_DATA = 165,
    XD_DATA_CHAR = 166, XD_TYPE = 167, XD_TAG_NAME = 168, XD_ATTR_CHAR = 169, XD_ORPHAN = 170,
    XD_OPTION_NAME = 171, XD_OPTION_VALUE = 172,
};

// Whitespace modes (the option and the modes of elements).
enum XmlSpaceMode { XS_PRESERVE = 0, XS_STRIP = 1, XS_TRIM = 2 };

// The options: whitespace XS_*, markup 0 preserve 1 strip, unknown entity 0 preserve 1 replace.
struct XmlOptions {
    int whitespace;
    int markup;
    int unknown_entity;
};

// Token-buffer markers: an entry 0 followed by one of these codes.
enum XmlMarker : uint32_t {
    XM_END = 0, XM_PI = 1, XM_PI_END = 2, XM_COMMENT = 3, XM_COMMENT_END = 4, XM_DECL = 5,
    XM_DECL_END = 6, XM_START = 7, XM_START_END = 8, XM_ELEMENT_END = 9, XM_ATTRIBUTE = 10,
    XM_PRESERVE = 11, XM_STRIP = 12, XM_TRIM = 13,
};

// Row types.
enum XmlType { XT_ELEMENT = 1, XT_CHILD = 2, XT_TEXT = 4, XT_DECL = 8, XT_COMMENT = 16, XT_PI = 32 };

// ⎕XML (system code 0x71A): Larg (options, optional) and Rarg to Rslt. A simple character vector
// is read, anything else written.
void quad_xml();

// The Name production of XML 1.0 (Fifth Edition).
bool xml_name_start_char(char32_t c);
bool xml_name_char(char32_t c);

// The white-space pass over a token buffer ending in the marker 0, in place, starting in mode
// (XS_*); line_break is the character line ends become. Answers the entries kept (marker 0
// included).
size_t xml_space_pass(uint32_t *buffer, int mode, char32_t line_break);
// The number of rows the processed token buffer gives.
size_t xml_row_count(const uint32_t *buffer);

// XML Spreadsheet import: the NUL-terminated UTF-8 document to a new R×C matrix (a counted
// reference), ⎕NULL in the cells the document leaves unset, simple when every cell is a
// simple scalar. DOMAIN ERROR (detail 0) for invalid UTF-8 and for a document whose structure
// it cannot place; ⎕XML's own errors come through.
Word *xmlss_import(const char *bytes);
// The bytes as a character vector in Rarg (8-bit when they are all ASCII, else 32-bit).
void xmlss_text(const char *bytes);
// The XML matrix in Rarg to the result matrix, a counted reference.
Word *xmlss_to_matrix();
// The value of the attribute named name (exactly) of row `row` of the XML matrix, or 0.
Word xmlss_attribute(const Word *matrix, Word row, const char32_t *name);
