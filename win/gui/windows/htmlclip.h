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
// clip_span_breaks; the stand-in of the session font's face name (session_font). A character's
// attribute is its colour class, coloured as the session colour set has it (ide/colours.h).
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

// ---- What the session keeps (its stand-in until it exists) ----

// The face name of the session font.
extern char16_t session_font[64];
