// Window-style properties: the properties of the common-control classes that are nothing but
// bits of a style word, described by one table (StyleClassTable). Each class has up to three
// style words (0, 1, 2), each read and written by a pair of routines (the window style, the
// extended style, a control's own extended style through its messages, a cool band's or tool
// button's style through its parent, a flag word of the object); each property a list of values
// that select bits under a mask in one of the words.
//
// Routines: WindowStyleClassTable (each class's three style-word routines: window and extended
// style, the tool bar, tab, list view, combo-box-ex and multimedia messages, a cool band's and a
// tool button's style through the parent bar, a BrowseBox's flag word, a ColorButton's flags),
// StyleValueTable (every value with its bits, mask and word), style_stage (the setter's
// window-style route), style_value (a value back from the style words), style_push (staged words to
// an object).
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "memory/ws.h"

// Stages a value of a window-style property of a class: the first entry of the property's list
// that equals the value (a keyword: ignoring case; else the number) sets its bits under its mask
// in its word's pair, and the mask is added to the changed mask. DOMAIN ERROR (source "style")
// when no entry equals it. word is null for a number. The setter's window-style route.
void style_stage(int cls, int property, const char16_t *word, int32_t number, uint32_t bits[3], uint32_t mask[3]);

// The value of a window-style property of an object from its current style words (a word
// whose routine is absent reads 0): the first entry with non-zero bits that equal the word under
// its mask, else the first entry with bits 0. Answers false when neither exists. *keyword is the
// entry's keyword (null for a numbered entry, then *number holds the number).
bool style_value(Word index, int cls, int property, const char16_t **keyword, int32_t *number);

// Pushes staged style words to an object: each word whose changed mask is not 0 goes through
// its routine (new = old bits outside the mask, staged bits inside).
void style_push(Word index, int cls, const uint32_t bits[3], const uint32_t mask[3]);

// The control messages the style routines send (the tool bar and rebar ones are qwin's, toolbar.h).
constexpr uint32_t STYLE_WM_USER = 1024;
constexpr uint32_t MCIWNDM_CHANGESTYLES = STYLE_WM_USER + 135, MCIWNDM_GETSTYLES = STYLE_WM_USER + 136;

// The band information a cool bar's band messages carry (its style and text parts); cb_size is
// 128 with version 6 of the common controls, else 112.
struct StyleBandInfo {
    uint32_t cb_size, mask, style, fore, back, pad;
    uint64_t text;
    int32_t text_length;
    uint8_t rest[92];
};
static_assert(sizeof(StyleBandInfo) == 128);
// The button information of a tool bar's button messages (48 bytes).
struct StyleButtonInfo {
    uint32_t cb_size, mask;
    int32_t command, image;
    uint8_t state, style;
    uint16_t cx;
    uint64_t param, text;
    int32_t text_length, pad;
};
static_assert(sizeof(StyleButtonInfo) == 48);
// The record byte of a BrowseBox that holds its flag word.
const int STYLE_BROWSE_FLAGS = 19;
