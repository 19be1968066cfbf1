// The Clipboard object's batches and its text formats: ⎕WS and single-property assignment open
// the clipboard once for the program's hidden window and empty it, write each given
// format, and the finishing step (or an error unwinding through the batch) closes it. Text goes
// as CF_UNICODETEXT with its lines joined by CR LF, RTFText as the registered "Rich Text Format"
// bytes; Array is the value offered to the clipboard (glue.h, RootTable slot 4). Pictures and
// image arrays need the Bitmap and Metafile modules: until they exist those formats only open
// and empty the clipboard.
//
// Routines: clip_batch_open (opened for the hidden window and emptied once, DOMAIN ERROR when held
// elsewhere), clip_batch_close, ClipBatchGuard (closes the batch when an error unwinds);
// clip_write_staged (Text as CF_UNICODETEXT with CR LF between rows or items, RTFText as "Rich Text
// Format", Array offered through RootTable slot 4, the image arrays one bitmap: flags of all three
// cleared), clip_read_text (lines split at CR LF, surrogate pairs combined), clip_read_rtf,
// clip_read_formats.
#pragma once

#include "memory/ws.h"

// Whether this program holds the clipboard open (the process-wide flag).
bool clip_batch_is_open();
// Opens the clipboard for the hidden window and empties it, unless it is open already; DOMAIN
// ERROR when another window holds it.
void clip_batch_open();
// Closes it when this program holds it open.
void clip_batch_close();
// Closes the clipboard when an error unwinds through a batch that opened it.
struct ClipBatchGuard {
    ~ClipBatchGuard();
};

// Writes one staged property of the Clipboard (183 Text ... 191 Array, 227 RTFText).
void clip_write_staged(int property);
// The clipboard's text (a vector of lines, or the one line itself) and its RTF bytes (an 8-bit
// character vector); the empty text when the format is absent or the clipboard cannot be opened.
Word clip_read_text();
Word clip_read_rtf();
// The property names the clipboard's formats offer, in the clipboard's order, each once (a
// vector of texts).
Word clip_read_formats();
