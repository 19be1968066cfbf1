// The Clipboard object's batches and formats: ⎕WS and single-property assignment open the
// clipboard once for the program's hidden window and empty it, write each given format, and the
// finishing step (or an error unwinding through the batch) closes it, leaving what was written
// before the error. Text goes as CF_UNICODETEXT with its lines joined by CR LF, RTFText as the
// registered "Rich Text Format" bytes; a Bitmap object as CF_BITMAP, CF_DIB and CF_PALETTE; a
// Metafile object as CF_METAFILEPICT; the image arrays as CF_BITMAP and CF_PALETTE; Array is the
// value offered to the clipboard (glue.h, RootTable slot 4). Reading takes each property's format
// and converts it: Bits and CBits from CF_DIB, else CF_BITMAP; CMap from CF_PALETTE first;
// Metafile as drawing entries (metafile.h).
//
// Routines: clip_batch_open (opened for the hidden window and emptied once, DOMAIN ERROR when held
// elsewhere), clip_batch_close, ClipBatchGuard (closes the batch when an error unwinds);
// clip_write_staged (every given format in one pass: Text, RTFText, Bitmap or Picture, Metafile
// or MetafileObj, the image arrays, Array last; clip_any_staged: any of them given), clip_read_text (lines split at CR LF, surrogate
// pairs combined), clip_read_rtf, clip_read_picture, clip_read_formats.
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
// Whether the batch gives any of those properties.
bool clip_any_staged();
// The clipboard's text (a vector of lines, or the one line itself) and its RTF bytes (an 8-bit
// character vector); the empty text when the format is absent or the clipboard cannot be opened.
Word clip_read_text();
Word clip_read_rtf();
// Bits, CBits and CMap (184, 187, 185) read from CF_DIB, else CF_BITMAP (a CMap first from
// CF_PALETTE); Metafile and MetafileObj (188, 189) the named drawing entries of CF_METAFILEPICT.
// 0 when the clipboard lacks the format or cannot be opened.
Word clip_read_picture(int property);
// The property names the clipboard's formats offer, in the clipboard's order, each once (a
// vector of texts).
Word clip_read_formats();
