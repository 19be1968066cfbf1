// Metafile objects: the recording that drawing into one goes to, closed when the metafile is
// needed (shown, copied, printed, destroyed), and played into a DC, on a palette device with a
// palette of its pens' and brushes' colours. The recording's DC is kept in the first word of the
// object's recording state (the record's twelve bytes before the metafile handle), which holds 0
// while nothing is being recorded; the handle is 0 while there is no metafile or it is being
// recorded. metafile_finish is declared with the destroyers (gui/destroy/destroy.h).
//
// .WMF files: a placeable header (22 bytes: key 0x9AC6CDD7, bounds in units per inch, checksum)
// before the metafile's bytes, read whole and checked by the window layer before it takes them;
// written through a temporary file renamed over the name. Drawing entries: the metafile's records
// enumerated against a memory DC, the drawing records turned into named entries in the vocabulary
// of the graphical objects, every other record played so that colours, modes, objects and the
// current position follow the metafile.
//
// Routines: metafile_begin, metafile_finish, metafile_palette, metafile_play, gdi_play_metafile; mf_read_file,
// mf_size_pixels, mf_write, mf_write_file, mf_file_read, mf_create, mf_mapping_mode,
// mf_picture_extents, mf_to_array,
// mf_metafile_entries, mf_enum_record (with mf_new_entry, mf_entry_name, mf_pair_bcol,
// mf_pair_fcol, mf_pairs_brush, mf_pairs_pen, mf_pair_font, mf_font_entry, mf_empty_result).
#pragma once

#include "gui/destroy/destroy.h"
#include "host/draw/gdi.h"
#include "host/draw/metafile.h"
#include "host/window/clipboard.h"
#include "memory/ws.h"

// A recording DC for drawing into the Metafile object (the size of its parent's extent, else of
// the screen):
// the recording already open, or a new one into which its metafile is first replayed (and then
// deleted), so drawing goes on over what was recorded. 0 for anything else or when none can be
// made.
QwHdc metafile_begin(Word index);
// The logical palette of a metafile's colours: black first, then each distinct pen and brush
// colour in the order drawn, at most 256 entries (the caller deletes it; 0 when none).
QwGdiObj metafile_palette(QwGdiObj metafile);
// Plays a metafile into the DC: with more than 16 device colours (a palette device) through a
// logical palette of its distinct pen and brush colours (black first, at most 256 entries),
// selected and realised, once; otherwise as it is. False when it could not be played.
bool metafile_play(QwHdc dc, QwGdiObj metafile);
// Plays a metafile into the rectangle (x, y, width, height) of the DC: its recorded size (else
// the rectangle's) mapped onto the rectangle through an anisotropic mapping, the DC's mapping
// and state put back after. Nothing for a null metafile.
void gdi_play_metafile(QwHdc dc, QwGdiObj metafile, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- .WMF files and drawing entries ----

// What reading a .WMF file gives: the mapping mode (1), the pixel size (0 0 without a placeable
// header), the metafile and the RealSize in hundredths of a millimetre (width, height).
struct MfFileResult {
    uint32_t mapping;
    int32_t pixel_width, pixel_height;
    QwGdiObj handle;
    int32_t real_width, real_height;
};
// Reads the file the object's File names (".WMF" added to a name without an extension): 1 with
// a metafile, -1 when File is empty or the file cannot be opened, -2 when it holds no sound
// metafile (a first word above 2, or any size in it that does not fit the file).
int mf_read_file(Word index, MfFileResult *out);
// The pixel size of a placeable header (22 bytes) at the screen's pixels per millimetre.
void mf_size_pixels(const uint8_t *header, MfFileResult *out);
// FileWrite: the recording finished, the File checked to be a .WMF name (DOMAIN ERROR "This
// object cannot be saved to this type of file"), the placeable header and the metafile written
// through a temporary file (DOMAIN ERROR when it cannot be written whole).
void mf_write(Word index);
bool mf_write_file(Word index, const char *path);
// FileRead: the recording finished, the file read (FILE ERROR 2 when it gives no metafile), the
// new metafile installed in place of the old one and the object's users told to redraw.
void mf_file_read(Word index);
// The Metafile's creator: with a File, the file read (FILE ERROR 2, when fresh, for one that
// gives none); otherwise an empty recording.
int mf_create(Word index, int fresh);
// The Metafile object's mapping mode: 1 for a metafile read from a file, else 8 (anisotropic).
uint32_t mf_mapping_mode(Word index);
// The extents of a metafile picture of the object's metafile: its RealSize when both are given,
// else the negated size of the recording (only the aspect ratio).
void mf_picture_extents(Word index, QwGdiObj metafile, int32_t *x, int32_t *y);
// The named drawing entries of a metafile picture block (mapping mode, x and y extents as i32,
// the metafile handle as 64 bits): a vector of (name definition) pairs, or the empty vector
// with its prototype; 0 for a block that is no metafile picture.
Word mf_to_array(QwGlobal picture);
// The enumeration callback of the conversion (data: its state).
int32_t mf_enum_record(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t objects, int64_t data);
Word mf_metafile_entries(QwGdiObj metafile);
