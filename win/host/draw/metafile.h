// qwin's metafiles. A metafile is a block of 16-bit-word records after the standard 18-byte
// header (type 1, header size 9 words, version 0x300, size in words, number of objects, largest
// record, 0), ended by the 3-word end record; a recorded one also keeps the 32-bit bitmap it was
// drawn into (transparent where nothing was drawn), which playing it into an ordinary DC lays
// over the target by its alpha, so that whatever the recording DC drew shows exactly.
//
// The recording DC is a memory DC (dc.h) over that bitmap. The drawing calls the records have a
// word for (lines, polylines, polygons, rectangles, rounded rectangles, ellipses, arcs, chords,
// pies, text out and extended text out) append their record as they draw; before each, the DC
// state the record depends on is brought up to date in the records: object creation, selection
// and deletion of the pens, brushes and fonts selected, text and background colours, background
// mode, ROP2, polygon fill mode, text alignment, the mapping mode with its origins and extents,
// and the current position before a line. Records hold logical coordinates as 16-bit words and
// text as bytes (characters past 255 as '?').
//
// Blocks given to qw_set_meta_file_bits_ex come from outside: the header is checked against the
// block's length and each record's size against the bytes left (at least 3 words) before the
// block is taken; the record player checks every record's parameter count before reading it.
//
// Routines: qw_create_meta_file, qw_close_meta_file, qw_play_meta_file, qw_meta_file_colours,
// qw_meta_file_extent,
// qw_get_meta_file_bits_ex, qw_set_meta_file_bits_ex, qw_copy_meta_file, qw_enum_meta_file,
// qw_play_meta_file_record, qw_delete_meta_file (declared in gdihandles.h); the drawing files'
// hooks meta_record_shape and meta_record_text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/draw/gdi.h"

// Record functions.
constexpr uint16_t META_EOF = 0x0000, META_SETBKCOLOR = 0x0201, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106, META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E, META_LINETO = 0x0213,
    META_MOVETO = 0x0214, META_SETTEXTALIGN = 0x012E, META_SELECTOBJECT = 0x012D, META_DELETEOBJECT = 0x01F0,
    META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B,
    META_ROUNDRECT = 0x061C, META_TEXTOUT = 0x0521, META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830,
    META_EXTTEXTOUT = 0x0A32, META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr size_t META_HEADER_BYTES = 18;

// One record seen by an enumeration: its bytes (size u32 in words, function u16, parameter
// words), its size in words (at least 3, within the block) and its function.
struct QwMetaRecord {
    const uint8_t *bytes;
    uint32_t words;
    uint16_t function;
    uint32_t params() const { return words - 3; }
    // Parameter word i, 0 past the record's end.
    uint16_t word(uint32_t i) const;
    int16_t param(uint32_t i) const { return (int16_t)word(i); }
};
// The objects a playing creates, by slot (0 where none).
struct QwHandleTable {
    std::vector<QwGdiObj> objects;
};
// Answers 0 to stop the enumeration.
typedef int32_t (*QwMetaEnumProc)(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t objects,
                                  int64_t data);

// A recording DC of width × height pixels (0 when it cannot be made).
QwHdc qw_create_meta_file(int32_t width, int32_t height);
// Ends the recording: the DC goes, the metafile is answered (0 for a DC that records none).
QwGdiObj qw_close_meta_file(QwHdc dc);
// Plays the metafile into dc: into an ordinary DC a recorded metafile's bitmap at (0, 0) in its
// own size, one made from bits record by record; into a recording DC the bitmap and then the
// records, which the recording takes as its own. False for anything that is no metafile.
bool qw_play_meta_file(QwHdc dc, QwGdiObj metafile);
// The colours of the pens and brushes its shapes were drawn with, in the order drawn (each
// shape's pen, then its brush; a null pen or brush gives none), as COLORREFs.
std::vector<QwColor> qw_meta_file_colours(QwGdiObj metafile);
// The size in pixels of the bitmap a recorded metafile was drawn into; false (0 0) for one made
// of bits or no metafile.
bool qw_meta_file_extent(QwGdiObj metafile, int32_t *width, int32_t *height);
// The metafile's bytes (header and records): the size when buf is null, else the bytes copied
// (at most size); 0 for no metafile.
uint32_t qw_get_meta_file_bits_ex(QwGdiObj metafile, uint32_t size, void *buf);
// A metafile of the bytes (checked whole); 0 for a block that is no sound metafile.
QwGdiObj qw_set_meta_file_bits_ex(uint32_t size, const void *bytes);
// A metafile of the same records (without the bitmap); 0 for no metafile.
QwGdiObj qw_copy_meta_file(QwGdiObj metafile);
// Calls proc for each record before the end record, with a handle table of the header's object
// count; the DC's state is saved before and restored after, and the table's objects deleted.
// False for no metafile or when proc stopped it.
bool qw_enum_meta_file(QwHdc dc, QwGdiObj metafile, QwMetaEnumProc proc, int64_t data);
// Plays one record into dc; false for a record too short for its function or an object that
// cannot be made or found (unknown records are skipped as played).
bool qw_play_meta_file_record(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t objects);

// ---- For the drawing files ----

// A shape drawn into dc, recorded when dc records: function one of the shape records, params
// its parameter words in record order (POLY*: the count, then x y pairs).
void meta_record_shape(QwHdc dc, uint16_t function, const int16_t *params, size_t n);
// Text out (ext false) or extended text out drawn into dc, recorded when dc records.
void meta_record_text(QwHdc dc, bool ext, int32_t x, int32_t y, uint32_t options, const QwRect *r, const char16_t *s,
                      int32_t n);
