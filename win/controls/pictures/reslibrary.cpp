// The resource library's and the program's menus as the build writes them (see reslibrary.h).
//
// Plan: each menu is a table of template items (host/window/menutemplate.h) with its name; the
// library's go under RES_LIBRARY_NAMES + 1 onwards in table order, listed by the library's
// names entry, and "SessionMenu" and "DockerMenu" under the program's names entry.
#include "controls/pictures/reslibrary.h"

#include <string>

#include "char_macros.h"
#include "controls/pictures/resources.h"
#include "host/window/menutemplate.h"
#include "ide/colourdlg.h"
#include "ide/dockmenu.h"
#include "statuswin.h"

namespace {

const uint16_t P = MF_POPUP;
#define RESLIB_SEPARATOR(depth) {depth, 0, 0, nullptr}

// The Status window's menus: its own, and its context menu (the second popup).
const QwMenuTemplateItem StatusMenuItems[] = {
    {0, P, 0, u"&Status"},
    {1, 0, STATUS_CMD_COPY, u"&Copy"},
    {1, 0, STATUS_CMD_SELECT_ALL, u"Select &All"},
    {1, 0, STATUS_CMD_CLEAR_ALL, u"C&lear All"},
    RESLIB_SEPARATOR(1),
    {1, 0, STATUS_CMD_CLOSE, u"&Close"},
    {0, P, 0, u"Context"},
    {1, 0, STATUS_CMD_COPY, u"&Copy"},
    {1, 0, STATUS_CMD_SELECT_ALL, u"Select &All"},
    RESLIB_SEPARATOR(1),
    {1, 0, STATUS_CMD_CLEAR_SELECTION, u"Clear &Selection"},
    {1, 0, STATUS_CMD_CLEAR_ALL, u"C&lear All"},
    RESLIB_SEPARATOR(1),
    {1, 0, STATUS_CMD_SHOW_ON_ERROR, u"Show Status on &Error"},
    RESLIB_SEPARATOR(1),
    {1, 0, STATUS_CMD_CLOSE, u"&Close"},
};
// The editor's outline column.
const QwMenuTemplateItem OutlinePopupItems[] = {
    {0, P, 0, u"Outline"},
    {1, 0, 16687, u"&Toggle Outline"},
    {1, 0, 16688, u"&Expand Below Here"},
};
// The Language Bar's elements.
const QwMenuTemplateItem LanguageBarPopupItems[] = {
    {0, P, 0, u"Language Bar"},
    {1, 0, 100, u"&Insert Blank"},
    {1, 0, 101, u"&Delete"},
    RESLIB_SEPARATOR(1),
    {1, 0, 103, u"&Help"},
    RESLIB_SEPARATOR(1),
    {1, 0, 104, u"&Revert to Defaults"},
};
// The metadata viewer's tree.
const QwMenuTemplateItem MetaViewPopupItems[] = {
    {0, P, 0, u"Metadata"},
    {1, 0, 256, u"&Load Assembly..."},
    {1, 0, 257, u"&Remove"},
};
// The hot-key control: the combinations its Tab navigation would otherwise take.
const QwMenuTemplateItem HotkeyPopupItems[] = {
    {0, P, 0, u"&HotKey"},
    {1, 0, 777, u"Shift+Control+Tab"},
    {1, 0, 521, u"Control+Tab"},
};
// The session's menu bar, of the session's action commands.
const QwMenuTemplateItem SessionMenuItems[] = {
    {0, P, 0, u"&File"},
    {1, 0, 16385, u"&Clear Workspace"},
    {1, 0, 16386, u"&Load..."},
    {1, 0, 16389, u"C&opy..."},
    {1, 0, 16387, u"&Save"},
    {1, 0, 16388, u"Save &As..."},
    {1, 0, 16390, u"&Drop..."},
    RESLIB_SEPARATOR(1),
    {1, 0, 16392, u"E&xit"},
    {0, P, 0, u"&Edit"},
    {1, 0, 16404, u"&Undo"},
    {1, 0, 16405, u"&Redo"},
    RESLIB_SEPARATOR(1),
    {1, 0, 16406, u"Cu&t"},
    {1, 0, 16408, u"&Copy"},
    {1, 0, 16407, u"&Paste"},
    RESLIB_SEPARATOR(1),
    {1, 0, 16414, u"&Find..."},
    {1, 0, 16415, u"R&eplace..."},
    {0, P, 0, u"&View"},
    {1, 0, 16446, u"&Status"},
    {1, 0, 16672, u"&Language Bar"},
    {1, 0, 16436, u"Line &Numbers"},
    {0, P, 0, u"&Action"},
    {1, 0, 16393, u"&Edit"},
    {1, 0, 16425, u"&Trace"},
    {1, 0, 16426, u"E&xecute"},
    {1, 0, 16427, u"&Interrupt"},
    {0, P, 0, u"&Tools"},
    {1, 0, 16441, u"&Explorer"},
    {1, 0, 16443, u"&Workspace Search"},
    {1, 0, 16442, u"&Object Properties"},
    {1, 0, 16458, u"E&vent Viewer"},
    {1, 0, 16496, u"T&hreads"},
    {1, 0, 16494, u"&Debugger"},
    RESLIB_SEPARATOR(1),
    {1, 0, 16437, u"&Configure..."},
    {0, P, 0, u"&Help"},
    {1, 0, 16784, u"&Language Help"},
    {1, 0, 17385, u"&About"},
};

// The docker menu of dockable windows (the program's own).
const QwMenuTemplateItem DockerMenuItems[] = {
    {0, P, 0, u"&Docker"},
    {1, 0, SC_RESTORE, u"&Restore"},
    {1, 0, SC_MINIMIZE, u"Mi&nimize"},
    {1, 0, SC_MAXIMIZE, u"Ma&ximize"},
    {1, 0, SC_CLOSE, u"&Close"},
    RESLIB_SEPARATOR(1),
    {1, 0, DOCK_CMD_UNDOCK, u"&UnDock"},
    {1, 0, DOCK_CMD_DOCKABLE, u"&Dockable"},
    {1, 0, DOCK_CMD_ABOVE_SESSION, u"&Above Session"},
    {1, 0, DOCK_CMD_HIDE_CAPTION, u"&Hide Caption"},
};

struct ReslibMenu {
    const char *name;
    const QwMenuTemplateItem *items;
    size_t count;
};
#define RESLIB_MENU(name) {#name, name##Items, sizeof name##Items / sizeof name##Items[0]}
const ReslibMenu ReslibLibraryMenus[] = {RESLIB_MENU(StatusMenu), RESLIB_MENU(OutlinePopup),
                                         RESLIB_MENU(LanguageBarPopup), RESLIB_MENU(MetaViewPopup),
                                         RESLIB_MENU(HotkeyPopup)};
const ReslibMenu ReslibSessionMenu = RESLIB_MENU(SessionMenu);
const ReslibMenu ReslibDockerMenu = RESLIB_MENU(DockerMenu);

bool reslib_menu(ResourceUpdate *u, const ReslibMenu &m, uint32_t id, std::string *names) {
    std::string bytes = qw_menu_template(m.items, m.count);
    *names += std::to_string(RES_T_MENU) + "\t" + m.name + "\t" + std::to_string(id) + "\n";
    return !bytes.empty() && resource_update_add(u, id, bytes.data(), bytes.size());
}

// The colour dialog's sample pictures: each page's shown copy and, where it has one of its own,
// its template.
bool reslib_pictures(ResourceUpdate *u, uint32_t *id, std::string *names) {
    for (int page = 0; page < COLOUR_DIALOG_PAGES; page++)
        for (bool copy : {false, true}) {
            const char16_t *name = colour_dialog_picture_name(page, copy);
            if (copy && str16_cmp(name, colour_dialog_picture_name(page, false)) == 0) continue;
            std::string bytes = colour_dialog_picture(page, copy);
            if (bytes.empty() || !resource_update_add(u, ++*id, bytes.data(), bytes.size())) return false;
            std::string narrow;
            for (const char16_t *c = name; *c; c++) narrow += (char)*c;
            *names += std::to_string(RES_T_BITMAP) + "\t" + narrow + "\t" + std::to_string(*id) + "\n";
        }
    return true;
}

}  // namespace

bool reslib_add(ResourceUpdate *u) {
    std::string library, program;
    uint32_t id = RES_LIBRARY_NAMES;
    for (const ReslibMenu &m : ReslibLibraryMenus)
        if (!reslib_menu(u, m, ++id, &library)) return false;
    if (!reslib_pictures(u, &id, &library)) return false;
    return reslib_menu(u, ReslibSessionMenu, RESLIB_SESSION_MENU, &program) &&
           reslib_menu(u, ReslibDockerMenu, RESLIB_DOCKER_MENU, &program) &&
           resource_update_add(u, RES_LIBRARY_NAMES, library.data(), library.size()) &&
           resource_update_add(u, RES_NAMES, program.data(), program.size());
}
