// The Language Bar: a strip of buttons, one an APL glyph, that types its glyph into the session
// when clicked; a balloon tip names the glyph, the key that types it and a help text; the
// buttons are reordered by dragging, blanks inserted to group them, items deleted, and the set
// reverted to the installation's; a last button opens the keyboard-shortcut page. The set lives
// under "LanguageBar\Elements" in the settings store, one subkey an element, and every edit is
// written at once.
//
// Routines: LanguageBarElement, LanguageBarState (window long 0); langbar_create, langbar_load,
// langbar_save, langbar_free, langbar_walk (the layout), langbar_wndproc and its drag procedure;
// the configuration dialog's and the help's entries it calls (langbar_config_dialog_show,
// langbar_glyph_help).
#pragma once

#include <cstdint>
#include <string>

#include "host/window/user.h"

enum LanguageBarFlags : uint32_t { LANGBAR_BLANK = 0x1, LANGBAR_KEYBOARD = 0x2 };

struct LanguageBarElement {
    LanguageBarElement *next;
    std::u16string name;          // the element's key: a number, ':' and a name ("<blank>" new)
    std::u16string help_text;     // lines joined by CR LF
    std::u16string display;       // the button's text; empty for a blank
    std::u16string description;   // the tip's title
    std::u16string help_topic;
    bool has_help_topic;
    char16_t glyph[2];
    uint32_t flags;               // LANGBAR_
};

struct LanguageBarState {
    LanguageBarElement *elements;  // in display order
    LanguageBarElement *hot;       // under the mouse, or null
    LanguageBarElement *keyboard;  // the keyboard button (not in the list)
    bool vertical;
    QwHwnd tooltip;
    uint64_t font;  // the interface font (0: the default GUI font)
};

// The docking layer's creation record.
struct LanguageBarCreate {
    int32_t x, y, width, height;
    QwHwnd parent;
    uint32_t style;
    bool vertical;  // a child docked on a vertical side
};

// Private messages the bar answers.
constexpr uint32_t LANGBAR_CLEAR_HOT = 2177, LANGBAR_FONT_CHANGED = 2220, LANGBAR_DOCK_STATE = 5120,
    LANGBAR_ROW_SIZE = 5152, LANGBAR_EXTENT = 5153, LANGBAR_ADD_MENU_ITEMS = 5155,
    LANGBAR_HIT_TEST = 5170, LANGBAR_FREE = 5190;
// The popup's commands.
constexpr uint32_t LANGBAR_CMD_BLANK = 100, LANGBAR_CMD_DELETE = 101, LANGBAR_CMD_HELP = 103,
    LANGBAR_CMD_REVERT = 104;

// Makes the bar (class "QuorvaLanguageBar", titled "Language Bar") with its elements; it is
// also kept as the one Language Bar (langbar_window).
QwHwnd langbar_create(const LanguageBarCreate *rec);
QwHwnd langbar_window();
// The elements of the settings store, sorted; null when the key is missing or empty.
LanguageBarElement *langbar_load();
// Writes the list whole into a new "LanguageBar\Elements": "002:name", "004:name", ...
void langbar_save(const LanguageBarElement *list);
void langbar_free(LanguageBarElement *list);
// Calls visit with each button's rectangle (the keyboard button last) until it answers true;
// answers the element it stopped at, or null.
typedef bool (*LangbarVisit)(LanguageBarElement *e, const QwRect &r, void *context);
LanguageBarElement *langbar_walk(QwHwnd bar, LangbarVisit visit, void *context);
int64_t langbar_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// The configuration dialog at a page (the keyboard button asks for page 2) and the help for a
// glyph: entries of the environment's configuration and help, which set them; until then they
// are recorded by the default entries (langbar_last_config_page, langbar_last_help_glyph).
extern void (*langbar_config_dialog_show)(int32_t page);
extern void (*langbar_glyph_help)(char16_t glyph);
extern int32_t langbar_last_config_page;
extern char16_t langbar_last_help_glyph;
