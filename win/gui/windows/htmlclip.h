// Copying session or editor lines to the clipboard: as Unicode text (lines joined by CR LF)
// and as an "HTML Format" block whose fragment keeps the session font and the colours of the
// syntax colouring, so that a paste into a word processor or browser looks as it did here.
//
// The HTML Format block: the header "Version:0.9" with StartHTML, EndHTML, StartFragment and
// EndFragment as zero-padded byte offsets (eight digits, more only for blocks of 100 MB or
// more: then every number is written at that width, so the offsets stay exact), the page, the
// fragment between its markers. The fragment escapes "<", ">" and "&" in the text, so that APL
// such as a<b stays text in the pasted page.
//
// Routines: ClipLine (a copied line), clip_put_lines, clip_put_html, clip_html_spans,
// clip_span_breaks; the stand-ins of the session font's face name (session_font) and of the syntax
// colouring's tables (newcol_tables, newcol_init).
#pragma once

#include <cstddef>
#include <cstdint>

// One copied line: its characters (code points) and one colour attribute per character.
struct ClipLine {
    const char32_t *text;
    size_t length;
    const uint8_t *attrs;  // length bytes
    const ClipLine *next;  // null for the last line
};

// Puts the lines on the clipboard as Unicode text, then as HTML (colours with colour set).
// A failed allocation copies nothing; a failed HTML block leaves the text alone.
void clip_put_lines(const ClipLine *first, int colour);
// Writes the HTML Format block of the lines to the open clipboard (nothing when the format
// could not be registered, the fragment is empty or the block cannot be had).
void clip_put_html(const ClipLine *first, int colour);
// The fragment's byte length; with a buffer also writes it there (UTF-8).
size_t clip_html_spans(char *buffer, const ClipLine *first, int colour);
// Whether a coloured run breaks between the characters at p and q: their classes differ in
// foreground, background or style. Always false without colour.
bool clip_span_breaks(int colour, const uint8_t *attrs, size_t p, size_t q);

// ---- What the session and the syntax colouring keep (their stand-ins until they exist) ----

// The face name of the session font.
extern char16_t session_font[64];

const int NEWCOL_CLASSES = 64;
struct NewColClass {
    uint8_t fg[3], bg[3];  // red, green, blue
    uint8_t style;         // 0x08 bold, 0x10 italic
};
struct NewColTables {
    uint8_t attr_class[256];  // an attribute's colour class
    NewColClass classes[NEWCOL_CLASSES];
};
extern NewColTables newcol_tables;
// Makes the tables on first use: every attribute one class, black on white, plain.
void newcol_clip_tables_init();
