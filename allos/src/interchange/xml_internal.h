// What ⎕XML's reader, writer and its call sequence share among themselves (see xml.h).
//
// Holds XmlState, the one conversion's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "err.h"
#include "interchange/xml.h"
#include "memory/regs.h"

extern const char XML_SOURCE[];

// An open element: where its name lies (reader: in the token buffer; writer: in the name
// buffer), its length and its whitespace mode.
struct XmlElement {
    size_t name;
    size_t length;
    int mode;
};

// An open element of the row pass: its row and its type flags so far.
struct XmlRowEntry {
    Word row;
    Word flags;
};

// A growable C-heap array of T: room doubles when full.
template <class T> struct XmlStack {
    T *data;
    size_t count;
    size_t room;
};

// The state of the one conversion under way; quad_xml resets it at every call.
struct XmlState {
    XmlOptions options;
    char32_t line_break;  // what ⎕AVU maps classic position 3 to
    // The character source over the right argument (import).
    const void *text;
    int width;            // bytes of a character: 1, 2 or 4
    Word total;
    Word left;            // characters still to read
    int64_t line;         // from 1
    int64_t column;       // from 0
    int cr;               // the last character read was a carriage return
    // Work buffers.
    XmlStack<uint32_t> tokens;
    XmlStack<XmlElement> elements;
    XmlStack<XmlRowEntry> rows;
    XmlStack<uint32_t> names;
    // The import result while it is built (for the clean-up hook), or null.
    LocalRoot *result;
    Word row;             // the writer's current row (0-based), for messages
};
extern XmlState xml_state;

// One more place in the stack (LIMIT ERROR 3 when it cannot grow); answers the new entry.
void *xml_stack_grow(void **data, size_t *room, size_t size, size_t first);
template <class T> T *xml_push(XmlStack<T> &s, size_t first) {
    if (s.count == s.room)
        xml_stack_grow(reinterpret_cast<void **>(&s.data), &s.room, sizeof(T), first);
    return &s.data[s.count++];
}

// White space of the reader and the writer: space, tab, line feed, carriage return and the
// line-break character.
inline bool xml_is_space(char32_t c) {
    return c == 32 || c == 9 || c == 10 || c == 13 || c == xml_state.line_break;
}
// A character allowed in text: tab, line feed, carriage return, 32 and above but the
// surrogates, FFFE and FFFF, up to 10FFFF; the escape character only with unknown-entity
// preserve.
bool xml_char_allowed(uint32_t c);

// The next character of the right argument (checked and counted), or 0 at the end.
char32_t xml_read_char();
// DOMAIN ERROR detail with the import position as suffix; xml_error_plain with none.
[[noreturn]] void xml_error_at(int32_t detail, int32_t line);
[[noreturn]] void xml_error_plain(int32_t detail, int32_t line);
// DOMAIN ERROR detail with " in row n" for the writer's current row.
[[noreturn]] void xml_error_in_row(int32_t detail, int32_t line);

// A character vector of the n characters at s in the narrowest width that holds them (the
// shared empty vector for none); a counted reference.
Word *xml_text_vector(const uint32_t *s, size_t n);

// The two directions: Rarg to Rslt.
void xml_read();
void xml_write();
