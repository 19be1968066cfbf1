// qwin's RichEdit20W: the messages and the character-format record that the program sends a
// rich-edit control. The class is qwin's recording shell (classes.h) until the full rich-edit
// model is built: a window of it records what it was sent and answers 0.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/classes.h"

constexpr uint32_t EM_LINESCROLL = 0xB6, EM_SETBKGNDCOLOR = 0x443, EM_SETCHARFORMAT = 0x444;
// EM_SETCHARFORMAT's wParam: the selection, or the whole text.
constexpr uint32_t SCF_SELECTION = 0x1, SCF_ALL = 0x4;
// The parts of a character format that count.
constexpr uint32_t CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_FACE = 0x20000000, CFM_COLOR = 0x40000000,
    CFM_SIZE = 0x80000000;

// A character format (EM_SETCHARFORMAT's lParam): only the parts named by mask are applied.
struct QwCharFormat {
    uint32_t size;     // sizeof (QwCharFormat)
    uint32_t mask;     // CFM_
    uint32_t effects;  // bold 1, italic 2
    int32_t height;    // twips
    int32_t offset;
    QwColor colour;
    char16_t face[32];
};
