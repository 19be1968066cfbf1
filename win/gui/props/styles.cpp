// Style keywords and message-box button sets (see vocab.h).
//
// Routines: GuiStyleNameTable (59 names), gui_parse_style and gui_default_style (the keywords and
// default of each class), gui_parse_msgbox_buttons (the message-box button sets).
#include "gui/vocab.h"

#include <algorithm>
#include <cstring>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/props/parsers.h"
#include "memory/pockutil.h"

static const char STYLES_SOURCE[] = "styles";
enum StylesLine { STYLES_LINE_STYLE = 1, STYLES_LINE_VALUE = 2, STYLES_LINE_BTNS = 3 };

// By style number; 43 and 45 are both "Standard", for TrackBar and PropertySheet.
const char16_t *const GuiStyleNameTable[GUI_STYLES] = {
    u"Push", u"Toggle", u"Check", u"Radio", u"DefPush", u"Multi", u"Single", u"DropEdit", u"Drop",
    u"Simple", u"BlackFrame", u"GrayFrame", u"GreyFrame", u"WhiteFrame", u"BlackBox", u"GrayBox",
    u"GreyBox", u"WhiteBox", u"Vert", u"Horz", u"Msg", u"Info", u"Warn", u"Error", u"Query",
    u"Point", u"Line", u"Rect", u"Ellipse", u"Circle", u"None", u"CapsLock", u"NumLock",
    u"ScrollLock", u"InsRep", u"KeyMode", u"Pause", u"CurObj", u"DQLen", u"TRAP", u"SI", u"IO",
    u"ML", u"Standard", u"Selection", u"Standard", u"Wizard", u"ThreadCount", u"DropDown",
    u"VSeparator", u"HSeparator", u"Large", u"Small", u"Wizard97", u"Standalone", u"Embedded",
    u"MMStats", u"CommandLink", u"Split",
};

// The keywords each class accepts, in search order (ended by -1), and its default style.
struct StyleClassRow {
    uint8_t cls, style;
    int8_t keywords[16];
};
static const StyleClassRow StyleClassTable[] = {
    {GC_BUTTON, 0, {0, 1, 2, 3, 4, 57, 58, -1}},
    {GC_TOOLBUTTON, 0, {0, 1, 2, 3, 4, 48, 49, -1}},
    {GC_STATIC, 10, {10, 11, 12, 13, 14, 15, 16, 17, -1}},
    {GC_EDIT, 6, {5, 6, -1}},
    {GC_LIST, 6, {5, 6, -1}},
    {GC_FILEBOX, 6, {5, 6, -1}},
    {GC_RICHEDIT, 5, {5, 6, -1}},
    {GC_DRAGLIST, 6, {5, 6, -1}},
    {51, 5, {5, 6, -1}},                        // ListView
    {77, 6, {5, 6, -1}},                        // Calendar
    {GC_MENUITEM, 2, {2, 3, -1}},
    {GC_SEPARATOR, 19, {18, 19, -1}},
    {GC_PROGRESSBAR, 19, {18, 19, -1}},
    {65, 18, {18, 19, -1}},                     // Splitter
    {GC_COMBO, 8, {7, 8, 9, -1}},
    {GC_COMBOEX, 8, {7, 8, 9, -1}},
    {GC_MSGBOX, 0, {20, 21, 22, 23, 24, -1}},
    {GC_ICON, 51, {51, 52, -1}},
    {GC_LOCATOR, 0, {25, 26, 27, 28, 29, -1}},
    {GC_STATUSFIELD, 30, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 47, 56, -1}},
    {GC_TRACKBAR, 43, {43, 44, -1}},
    {53, 55, {54, 55, -1}},                     // MMControl
    {GC_PROPERTYSHEET, 45, {45, 46, 53, -1}},
    {GC_SPINNER, 6, {-1}},                      // window-style Style: the default alone
    {GC_BUTTONEDIT, 6, {-1}},
};

static const StyleClassRow *style_class_row(int cls) {
    for (const StyleClassRow &r : StyleClassTable)
        if (r.cls == cls) return &r;
    return nullptr;
}

int gui_default_style(int cls) {
    const StyleClassRow *r = style_class_row(cls);
    return r ? r->style : 0;
}

// The text of a character value, at most capacity - 1 characters (more are cut), NUL-ended;
// DOMAIN ERROR for a value that is not simple character data.
static size_t styles_text(const Word *a, char16_t *text, size_t capacity, int32_t line) {
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, STYLES_SOURCE, line);
    char32_t wide[400];
    int64_t n = pk_chars_to_str32(a, wide, (int64_t)std::min<size_t>(capacity - 1, 399));
    for (int64_t i = 0; i < n; i++) text[i] = wide[i] > 0xFFFF ? u'\xFFFD' : (char16_t)wide[i];
    text[n] = 0;
    return (size_t)n;
}

int gui_parse_style(int cls, Word value) {
    if (!ws_is_block(value) || (gui_is_array(value) && ws_array_count(ws_ptr(value)) == 0)) return gui_default_style(cls);
    char16_t text[256];
    styles_text(ws_ptr(value), text, 256, STYLES_LINE_VALUE);
    const StyleClassRow *r = style_class_row(cls);
    for (int k = 0; r && r->keywords[k] >= 0; k++)
        if (!gui_name_cmp(GuiStyleNameTable[r->keywords[k]], text)) return r->keywords[k];
    err_raise(EN_DOMAIN, 81, 0, STYLES_SOURCE, STYLES_LINE_STYLE, u"Invalid Style Type: ", text);
}

// ---- Btns ----

static const char16_t *const ButtonWords[] = {u"OK", u"YES", u"NO", u"CANCEL", u"RETRY", u"ABORT", u"IGNORE"};
enum ButtonWord { BW_OK, BW_YES, BW_NO, BW_CANCEL, BW_RETRY, BW_ABORT, BW_IGNORE };
// The button sets by code, as words ended by -1.
static const int8_t ButtonSets[6][4] = {
    {BW_OK, -1},           {BW_OK, BW_CANCEL, -1},        {BW_ABORT, BW_RETRY, BW_IGNORE, -1},
    {BW_YES, BW_NO, BW_CANCEL, -1}, {BW_YES, BW_NO, -1}, {BW_RETRY, BW_CANCEL, -1},
};

[[noreturn]] static void styles_bad_buttons() { err_raise(EN_DOMAIN, 0, 0, STYLES_SOURCE, STYLES_LINE_BTNS); }

// The word number of text[0..n) (-1 when it is none of the words).
static int button_word(const char16_t *text, size_t n) {
    char16_t word[256];
    n = std::min<size_t>(n, 255);
    memcpy(word, text, n * sizeof(char16_t));
    word[n] = 0;
    for (size_t w = 0; w < sizeof ButtonWords / sizeof ButtonWords[0]; w++)
        if (n && !gui_name_cmp(ButtonWords[w], word)) return (int)w;
    return -1;
}

// The word number of the first blank-delimited word of text[0..n).
static int button_first_word(const char16_t *text, size_t n) {
    size_t i = 0;
    while (i < n && text[i] == u' ') i++;
    size_t j = i;
    while (j < n && text[j] != u' ') j++;
    return button_word(text + i, j - i);
}

int gui_parse_msgbox_buttons(Word value) {
    if (!ws_is_block(value)) styles_bad_buttons();
    Word *a = ws_ptr(value);
    int words[3], count = 0;
    char16_t text[400];
    if (ws_kind(a) == BK_NESTED && ws_rank(a) <= 1) {
        Word n = ws_array_count(a);
        if (n > 3) styles_bad_buttons();
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(a)[i];
            if (!gui_is_array(item) || ws_rank(ws_ptr(item)) > 1) styles_bad_buttons();
            size_t k = styles_text(ws_ptr(item), text, 256, STYLES_LINE_BTNS);
            words[count++] = button_first_word(text, k);
        }
    } else if (ws_rank(a) == 2) {
        Word rows = a[3], cols = a[4];
        if (rows > 3 || cols > 128) styles_bad_buttons();
        styles_text(a, text, 400, STYLES_LINE_BTNS);
        for (Word r = 0; r < rows; r++) {
            size_t k = (size_t)cols;
            while (k && text[r * cols + k - 1] == u' ') k--;  // trailing blanks go
            words[count++] = button_word(text + r * cols, k);
        }
    } else if (ws_rank(a) <= 1) {
        size_t k = styles_text(a, text, 256, STYLES_LINE_BTNS);
        words[count++] = button_first_word(text, k);
    } else {
        styles_bad_buttons();
    }
    for (int code = 0; code < 6; code++) {
        int k = 0;
        while (k < count && ButtonSets[code][k] == words[k]) k++;
        if (k == count && ButtonSets[code][k] == -1) return code;
    }
    styles_bad_buttons();
}
