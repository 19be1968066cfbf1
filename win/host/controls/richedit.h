// qwin's RichEdit20W: the rich-edit control model. Its text holds a line break as one
// character (CR) and reads back through WM_GETTEXT and plain streams with CR LF; every
// character has a format (bold, italic, underline, size in twips, colour, protected). The
// model streams its contents in and out through the caller's callback (EM_STREAMIN,
// EM_STREAMOUT: plain 8-bit text, 16-bit text, or RTF of its own subset), selects by character
// ranges (EM_EXGETSEL, EM_EXSETSEL, and the edit's EM_GETSEL, EM_SETSEL, EM_REPLACESEL), lays
// lines out at the window's width or at the target device's line width (EM_SETTARGETDEVICE),
// measures and renders pages into device contexts (EM_FORMATRANGE) and asks its parent before a
// protected character changes (EN_PROTECTED, with ENM_PROTECTED in its event mask).
//
// Holds: qw_richedit_proc; the messages, the character-format and paragraph records, the
// stream, range and format-range records; the RTF reader (bounded: a group deeper than
// QW_RTF_DEPTH or an unbalanced brace refuses the whole input) and writer.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"

constexpr uint32_t EM_LINESCROLL = 0xB6, EM_EXGETSEL = 0x434, EM_EXLIMITTEXT = 0x435, EM_EXLINEFROMCHAR = 0x436,
    EM_EXSETSEL = 0x437, EM_FORMATRANGE = 0x439, EM_GETCHARFORMAT = 0x43A, EM_GETEVENTMASK = 0x43B,
    EM_SETBKGNDCOLOR = 0x443, EM_SETCHARFORMAT = 0x444, EM_SETEVENTMASK = 0x445, EM_SETTARGETDEVICE = 0x448,
    EM_STREAMIN = 0x449, EM_STREAMOUT = 0x44A;
// EM_SETCHARFORMAT's wParam: the default format (0), the selection, or the whole text.
constexpr uint32_t SCF_DEFAULT = 0x0, SCF_SELECTION = 0x1, SCF_ALL = 0x4;
// The parts of a character format that count, and the effects.
constexpr uint32_t CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_UNDERLINE = 0x4, CFM_PROTECTED = 0x10,
    CFM_FACE = 0x20000000, CFM_COLOR = 0x40000000, CFM_SIZE = 0x80000000;
constexpr uint32_t CFE_BOLD = 0x1, CFE_ITALIC = 0x2, CFE_UNDERLINE = 0x4, CFE_PROTECTED = 0x10,
    CFE_AUTOCOLOR = 0x40000000;

// A character format (EM_SETCHARFORMAT's lParam): only the parts named by mask are applied.
struct QwCharFormat {
    uint32_t size;     // sizeof (QwCharFormat)
    uint32_t mask;     // CFM_
    uint32_t effects;  // CFE_
    int32_t height;    // twips
    int32_t offset;
    QwColor colour;
    char16_t face[32];
};

// Streams: the format (wParam) and the caller's record (lParam). The callback is asked for
// (stream in) or given (stream out) up to cb bytes at buf and puts the count it took in *got;
// a nonzero answer stops the stream and is kept in error.
constexpr uint32_t SF_TEXT = 0x1, SF_RTF = 0x2, SF_UNICODE = 0x10, SFF_SELECTION = 0x8000;
typedef uint32_t (*QwEditStreamCallback)(uint64_t cookie, uint8_t *buf, int32_t cb, int32_t *got);
struct QwEditStream {
    uint64_t cookie;
    uint32_t error;
    QwEditStreamCallback callback;
};

// A character range: cpMax -1 to the end.
struct QwCharRange {
    int32_t cpMin, cpMax;
};

// EM_FORMATRANGE's record: rectangles in twips on dc; the characters laid out from chrg.cpMin,
// at most to chrg.cpMax. wParam 1 draws, 0 only measures; the answer is the first character
// that did not fit (rc.bottom becomes the height used). A null record frees what was kept.
struct QwFormatRange {
    QwHdc dc, target;
    QwRect rc, rc_page;
    QwCharRange chrg;
};

// Event mask bits (EM_SETEVENTMASK) and the notice sent before a protected character changes:
// WM_NOTIFY with EN_PROTECTED; a nonzero answer refuses the change.
constexpr uint32_t ENM_CHANGE = 0x1, ENM_PROTECTED = 0x200000;
constexpr int32_t EN_PROTECTED = 0x704;
struct QwEnProtected {
    QwNmhdr hdr;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
    QwCharRange chrg;
};

// The deepest group nesting the RTF reader takes.
constexpr int32_t QW_RTF_DEPTH = 64;

int64_t qw_richedit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// What the driver reads of a rich edit: the format of character at (a default one past the end)
// and the line width it lays lines out at in pixels.
QwCharFormat qwt_richedit_format_at(QwHwnd h, int32_t at);
int32_t qwt_richedit_wrap_width(QwHwnd h);
