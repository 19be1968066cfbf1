// The resource library's and the program's menus as the build writes them (see reslibrary.h).
//
// Plan: each menu is a table of template items (host/window/menutemplate.h) with its name; the
// library's go under RES_LIBRARY_NAMES + 1 onwards in table order, listed by the library's
// names entry, then the caption glyph strips, the pictures and the dialog templates (each a
// layout written in the classic template form), and "SessionMenu" and "DockerMenu" under the
// program's names entry.
#include "controls/pictures/reslibrary.h"

#include "com/confirm.h"

#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "gui/create/create.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/dialogs.h"
#include "ide/popups/refactor.h"
#include "host/window/dlgnav.h"
#include "host/window/dlgtemplate.h"
#include "host/window/menutemplate.h"
#include "ide/colourdlg.h"
#include "ide/configtable.h"
#include "ide/dockmenu.h"
#include "ide/spy.h"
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
// The Event Viewer's menu (its first popup holds the modes, whose texts make the caption) and
// its rows' context menu.
const QwMenuTemplateItem SpyMenuItems[] = {
    {0, P, 0, u"&Spy"},
    {1, 0, 769, u"&Queue"},
    {1, 0, 770, u"&Raised"},
    {1, 0, 772, u"&Queued"},
    RESLIB_SEPARATOR(1),
    {1, 0, 14, u"&Active"},
    {1, 0, 11, u"C&lear"},
    {1, 0, 12, u"&Options..."},
    RESLIB_SEPARATOR(1),
    {1, 0, 13, u"Always on &Top"},
    {1, 0, 15, u"APL &Font"},
    RESLIB_SEPARATOR(1),
    {1, 0, 10, u"&Close"},
    {0, P, 0, u"&Edit"},
    {1, 0, 872, u"&Copy"},
    {1, 0, 873, u"Select &All"},
    {1, 0, 880, u"&Edit Callbacks"},
    {0, P, 0, u"C&olumns"},
    {1, 0, 1024, u"ObjectName"},
};
// The Object Properties events list's context menu: Properties of the action's function.
const QwMenuTemplateItem PropsPopupItems[] = {
    {0, P, 0, u"Event"},
    {1, 0, 21, u"&Properties"},
};
// The version dialog's grid menu and the signature grid's row commands.
const QwMenuTemplateItem VersionPopupItems[] = {
    {0, P, 0, u"Version"},
    {1, 0, 8192, u"&Delete"},
    {1, 0, 8193, u"&Undo"},
};
const QwMenuTemplateItem OlePopupItems[] = {
    {0, P, 0, u"Signature"},
    {1, 0, 400, u"&Insert Parameter"},
    {1, 0, 401, u"&Delete Parameter"},
    RESLIB_SEPARATOR(1),
    {1, 0, 402, u"Make All &Optional"},
    {1, 0, 403, u"Make All &Required"},
    RESLIB_SEPARATOR(1),
    {1, 0, 404, u"&Undo"},
    {1, 0, 405, u"Move Do&wn"},
    {1, 0, 406, u"Move &Up"},
    RESLIB_SEPARATOR(1),
    {1, 0, 407, u"Delete &All Parameters"},
};
const QwMenuTemplateItem SpyPopupItems[] = {
    {0, P, 0, u"Event"},
    {1, 0, 1536, u"&Flash Object"},
    {1, 0, 1537, u"Select Same &Object"},
    {1, 0, 1538, u"Select Same &Event"},
    {1, 0, 1539, u"Select Same Object &and Event"},
    RESLIB_SEPARATOR(1),
    {1, 0, 1540, u"&Stop Watching This Event"},
    {1, 0, 1541, u"&Withdraw From Queue"},
    RESLIB_SEPARATOR(1),
    {1, 0, 872, u"&Copy"},
    {1, 0, 880, u"Edit &Callbacks"},
};
// The editor's outline column.
const QwMenuTemplateItem OutlinePopupItems[] = {
    {0, P, 0, u"Outline"},
    {1, 0, 16687, u"&Toggle Outline"},
    {1, 0, 16688, u"&Expand Below Here"},
};
// The class outline view's tree: a new member by kind (256 + the kind).
const QwMenuTemplateItem OOViewPopupItems[] = {
    {0, P, 0, u"Outline View"},
    {1, 0, 306, u"Insert &Class..."},
    {1, 0, 312, u"Insert &Property..."},
    {1, 0, 316, u"Insert &Field..."},
    {1, 0, 317, u"Insert &Method..."},
    {1, 0, 510, u"Insert &Operator..."},
    {1, 0, 511, u"Insert C&onstructor..."},
};
// The explorer's object list with nothing under the pointer (the list container's commands).
const QwMenuTemplateItem WSViewPopupItems[] = {
    {0, P, 0, u"Workspace"},
    {1, P, 0, u"&View"},
    {2, 0, 501, u"Lar&ge Icons"},
    {2, 0, 502, u"S&mall Icons"},
    {2, 0, 503, u"&List"},
    {2, 0, 504, u"&Details"},
    {1, P, 0, u"Arrange &Icons"},
    {2, 0, 505, u"by &Name"},
    {2, 0, 506, u"by &Type"},
    {2, 0, 507, u"by &Size"},
    {2, 0, 508, u"by &Date"},
    {2, 0, 509, u"by D&escription"},
    RESLIB_SEPARATOR(2),
    {2, 0, 19, u"&Auto Arrange"},
    {1, 0, 9, u"Line &Up Icons"},
    RESLIB_SEPARATOR(1),
    {1, 0, 10, u"&Refresh"},
    {1, 0, 23, u"&New Namespace"},
    {1, 0, 26, u"&Go To..."},
    {1, 0, 25, u"Show &Current Space"},
    {1, 0, 33, u"Set &Session Space"},
    RESLIB_SEPARATOR(1),
    {1, 0, 31, u"Select &All"},
    {1, 0, 32, u"&Invert Selection"},
    {1, 0, 38, u"Select &Functions"},
    {1, 0, 39, u"Select &Variables"},
    {1, 0, 40, u"Select &Namespaces"},
    RESLIB_SEPARATOR(1),
    {1, 0, 520, u"&Global Scope"},
    {1, 0, 521, u"&Local Scope"},
    RESLIB_SEPARATOR(1),
    {1, 0, 37, u"&Print..."},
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
// The type-library browser's list: its columns (filled when opened) and the help of a member.
const QwMenuTemplateItem NavigatorTypeLibPopupItems[] = {
    {0, P, 0, u"TypeLib"},
    {1, P, 0, u"&Columns"},
    {2, 0, 800, u"(none)"},
    {1, 0, 61, u"&Help"},
};
// The hot-key control: the combinations its Tab navigation would otherwise take.
const QwMenuTemplateItem HotkeyPopupItems[] = {
    {0, P, 0, u"&HotKey"},
    {1, 0, 777, u"Shift+Control+Tab"},
    {1, 0, 521, u"Control+Tab"},
};
// The Trace/Stop/Monitor column's context menu: the kinds it shows, and the monitor's commands.
const QwMenuTemplateItem TSMMenuItems[] = {
    {0, P, 0, u"TSM"},
    {1, P, 0, u"&Settings"},
    {2, P, 0, u"&View"},
    {3, 0, 16635, u"&Trace"},
    {3, 0, 16636, u"&Stop"},
    {3, 0, 16637, u"&Monitor"},
    {1, P, 0, u"&Monitor"},
    {2, 0, 16642, u"&Results"},
    {2, 0, 16643, u"R&eset"},
    {2, 0, 16645, u"&Clear"},
    {2, 0, 16644, u"&All Lines"},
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
    // The marks the edit and trace windows show (the editor frame's View menu has them too; a
    // docked editor has no menu of its own).
    RESLIB_SEPARATOR(1),
    {1, 0, 16635, u"&Trace"},
    {1, 0, 16636, u"S&top"},
    {1, 0, 16637, u"&Monitor"},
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

// The workspace explorer's menu bar (the program's own, "#1203").
const QwMenuTemplateItem ExplorerMenuItems[] = {
    {0, P, 0, u"&File"},
    {1, 0, 36, u"Prin&t..."},
    {1, 0, 37, u"Print set&up..."},
    RESLIB_SEPARATOR(1),
    {1, 0, 12, u"&Delete"},
    {1, 0, 18, u"&Rename\tF2"},
    {1, 0, 21, u"&Properties\tAlt Enter"},
    RESLIB_SEPARATOR(1),
    {1, 0, 15, u"&Close"},
    {0, P, 0, u"&Edit"},
    {1, 0, 11, u"&Edit\tEnter"},
    {1, 0, 14, u"&Copy\tCtrl C"},
    {1, 0, 13, u"&Move"},
    {1, P, 0, u"&Select"},
    {2, 0, 38, u"Select Functions"},
    {2, 0, 39, u"Select Variables"},
    {2, 0, 40, u"Select &None"},
    {2, 0, 31, u"Select &All\tCtrl A"},
    {2, 0, 32, u"&Invert Selection"},
    {0, P, 0, u"&Options"},
    {1, 0, 27, u"&Toolbar"},
    {1, 0, 71, u"Toolbar &Captions"},
    {1, 0, 28, u"Status &Bars"},
    RESLIB_SEPARATOR(1),
    {1, 0, 29, u"&Expand All"},
    {1, 0, 10, u"&Refresh Now\tF5"},
    {1, 0, 30, u"&Auto Refresh"},
    {0, P, 0, u"&View"},
    {1, P, 0, u"Columns"},
    {2, 0, 800, u"(none)"},
    RESLIB_SEPARATOR(1),
    {1, 0, 501, u"Lar&ge Icons"},
    {1, 0, 502, u"S&mall Icons"},
    {1, 0, 503, u"&List Icons"},
    {1, 0, 504, u"&Details"},
    RESLIB_SEPARATOR(1),
    {1, P, 0, u"S&cope"},
    {2, 0, 521, u"&Local"},
    {2, 0, 520, u"&Global"},
    {1, P, 0, u"Arrange &Icons"},
    {2, 0, 505, u"by &Name"},
    {2, 0, 509, u"by &Type"},
    {2, 0, 507, u"by Si&ze"},
    {2, 0, 508, u"by &Date"},
    {1, 0, 9, u"Lin&e up Icons"},
    {1, 0, 19, u"&Auto Arrange"},
    {0, P, 0, u"&Tools"},
    {1, 0, 20, u"&Find...\tF3"},
    {1, 0, 26, u"&Go to...\tCtrl G"},
    {1, 0, 25, u"&Go to Session Space"},
    {1, 0, 33, u"&Set Session space"},
};
// The Find Objects window's menu bar ("#1205"), the context menu of its rows ("#1210") and the
// menu a right-button drag of rows ends with ("WSlistDrag").
const QwMenuTemplateItem FindObjectsMenuItems[] = {
    {0, P, 0, u"&File"},
    {1, 0, 36, u"&Print..."},
    {1, 0, 37, u"Print set&up..."},
    RESLIB_SEPARATOR(1),
    {1, 0, 12, u"&Delete"},
    {1, 0, 21, u"P&roperties"},
    RESLIB_SEPARATOR(1),
    {1, 0, 160, u"&Close"},
    {0, P, 0, u"&Edit"},
    {1, 0, 11, u"&Edit"},
    {1, 0, 14, u"&Copy..."},
    {1, 0, 13, u"&Move..."},
    RESLIB_SEPARATOR(1),
    {1, 0, 31, u"Select &All"},
    {1, 0, 32, u"&Invert Selection"},
    {0, P, 0, u"&View"},
    {1, P, 0, u"&Columns"},
    {2, 0, 800, u"(none)"},
    RESLIB_SEPARATOR(1),
    {1, 0, 501, u"Lar&ge Icons"},
    {1, 0, 502, u"S&mall Icons"},
    {1, 0, 503, u"&List"},
    {1, 0, 504, u"&Details"},
    RESLIB_SEPARATOR(1),
    {1, P, 0, u"S&cope"},
    {2, 0, 521, u"&Local"},
    {2, 0, 520, u"&Global"},
    {1, P, 0, u"Arrange &Icons"},
    {2, 0, 505, u"by &Name"},
    {2, 0, 506, u"by &Type"},
    {2, 0, 507, u"by Si&ze"},
    {2, 0, 508, u"by &Date"},
    {2, 0, 509, u"by D&escription"},
};
const QwMenuTemplateItem FindObjectsPopupItems[] = {
    {0, P, 0, u"Found"},
    {1, 0, 11, u"&Edit"},
    {1, 0, 14, u"&Copy..."},
    {1, 0, 13, u"&Move..."},
    {1, 0, 12, u"&Delete"},
    RESLIB_SEPARATOR(1),
    {1, 0, 36, u"&Print..."},
    {1, 0, 21, u"P&roperties"},
};
const QwMenuTemplateItem WSlistDragItems[] = {
    {0, P, 0, u"Drag"},
    {1, 0, 14, u"&Copy Here"},
    {1, 0, 13, u"&Move Here"},
    RESLIB_SEPARATOR(1),
    {1, 0, 34, u"Cancel"},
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

// ---- Dialog templates (classic form, dialog units) ----
// The group boxes come last: an item lies above the ones after it.

const uint32_t RESLIB_CHILD = WS_CHILD | WS_VISIBLE, RESLIB_BUTTON = RESLIB_CHILD | WS_TABSTOP | BS_PUSHBUTTON,
               RESLIB_CHECK = RESLIB_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, RESLIB_GROUP = RESLIB_CHILD | BS_GROUPBOX,
               RESLIB_MODAL = 0x80 /* modal frame */ | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
const uint32_t RESLIB_NO_ID = 0xFFFF;

// The Event Viewer's options page: the events on the left, the object scope and the chosen
// object on the right.
QwDlgTemplate reslib_spy_messages() {
    QwDlgTemplate t{WS_CHILD | DS_SETFONT, 0, 0, 0, 330, 218, u"", u"Options", {}, 8, u"MS Sans Serif"};
    const uint32_t label = RESLIB_CHILD | SS_LEFT;
    t.items = {
        {RESLIB_CHILD | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 10, 16, 158, 150, SPYOPT_EVENTS,
         u"SysListView32", u""},
        {label, 0, 10, 170, 158, 9, SPYOPT_COUNT, u"Static", u""},
        {RESLIB_BUTTON, 0, 10, 182, 50, 13, SPYOPT_CHECK_ALL, u"Button", u"Check &All"},
        {RESLIB_BUTTON, 0, 64, 182, 50, 13, SPYOPT_UNCHECK_ALL, u"Button", u"&Uncheck All"},
        {RESLIB_BUTTON, 0, 10, 197, 50, 13, SPYOPT_INVERT, u"Button", u"&Invert"},
        {RESLIB_BUTTON, 0, 64, 197, 60, 13, SPYOPT_CHECK_SELECTED, u"Button", u"Check &Selected"},
        {RESLIB_CHECK, 0, 188, 16, 80, 10, SPYOPT_SCOPE_BASE + SPY_ALL, u"Button", u"All &objects"},
        {RESLIB_CHECK, 0, 188, 29, 80, 10, SPYOPT_SCOPE_BASE + SPY_CLASSES, u"Button", u"Watched &classes"},
        {RESLIB_BUTTON, 0, 272, 27, 48, 13, SPYOPT_TYPES, u"Button", u"C&lasses..."},
        {RESLIB_CHECK, 0, 188, 42, 130, 10, SPYOPT_SCOPE_BASE + SPY_PARENT, u"Button", u"The object's &parent"},
        {RESLIB_CHECK, 0, 188, 54, 130, 10, SPYOPT_SCOPE_BASE + SPY_INSIDE, u"Button", u"Objects i&nside it"},
        {RESLIB_CHECK, 0, 188, 66, 130, 10, SPYOPT_SCOPE_BASE + SPY_THREAD, u"Button", u"Objects of its &thread"},
        {RESLIB_CHECK, 0, 188, 80, 130, 10, SPYOPT_SCOPE_BASE + SPY_HIGH_EVENTS, u"Button", u"Events &1000 and above"},
        {label, 0, 188, 112, 96, 9, SPYOPT_OBJECT_FIRST + 1, u"Static", u"Drag the finder onto it:"},
        {RESLIB_CHILD | SS_CENTER | SS_NOTIFY | WS_BORDER, 0, 292, 109, 24, 14, SPYOPT_FINDER, u"Static", u"(+)"},
        {label, 0, 188, 127, 30, 9, SPYOPT_OBJECT_FIRST + 2, u"Static", u"Name:"},
        {label | SS_NOPREFIX, 0, 220, 127, 100, 9, SPYOPT_NAME, u"Static", u""},
        {label, 0, 188, 138, 30, 9, SPYOPT_OBJECT_FIRST + 3, u"Static", u"Type:"},
        {label | SS_NOPREFIX, 0, 220, 138, 100, 9, SPYOPT_TYPE, u"Static", u""},
        {label, 0, 188, 149, 30, 9, SPYOPT_OBJECT_FIRST + 4, u"Static", u"Thread:"},
        {label, 0, 220, 149, 40, 9, SPYOPT_THREAD, u"Static", u""},
        {label, 0, 260, 149, 60, 9, SPYOPT_HANDLE, u"Static", u""},
        {RESLIB_CHILD | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
         0, 188, 162, 80, 48, SPYOPT_TREE, u"SysTreeView32", u""},
        {RESLIB_BUTTON, 0, 272, 197, 48, 13, SPYOPT_SELECT, u"Button", u"&Select..."},
        {RESLIB_GROUP, 0, 4, 4, 170, 210, RESLIB_NO_ID, u"Button", u"Events"},
        {RESLIB_GROUP, 0, 180, 4, 146, 94, RESLIB_NO_ID, u"Button", u"Watch"},
        {RESLIB_GROUP, 0, 180, 100, 146, 114, SPYOPT_OBJECT_FIRST, u"Button", u"Object"},
    };
    return t;
}

// The tree of GUI objects to choose the watched one from.
QwDlgTemplate reslib_window_select() {
    QwDlgTemplate t{RESLIB_MODAL, 0, 0, 0, 200, 182, u"", u"Select Object", {}, 8, u"MS Sans Serif"};
    t.items = {
        {RESLIB_CHILD | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
         0, 7, 7, 186, 148, SPYOPT_TREE, u"SysTreeView32", u""},
        {RESLIB_BUTTON | BS_DEFPUSHBUTTON, 0, 88, 162, 50, 14, IDOK, u"Button", u"OK"},
        {RESLIB_BUTTON, 0, 143, 162, 50, 14, IDCANCEL, u"Button", u"Cancel"},
    };
    return t;
}

// The watched classes: the procedure lays the class boxes out in group box 3 and puts its
// three buttons at the lower right.
QwDlgTemplate reslib_window_types() {
    QwDlgTemplate t{RESLIB_MODAL, 0, 0, 0, 340, 252, u"", u"Watched Classes", {}, 8, u"MS Sans Serif"};
    t.items = {
        {RESLIB_BUTTON | BS_DEFPUSHBUTTON, 0, 7, 230, 50, 14, IDOK, u"Button", u"OK"},
        {RESLIB_BUTTON, 0, 62, 230, 50, 14, IDCANCEL, u"Button", u"Cancel"},
        {RESLIB_BUTTON, 0, 173, 230, 50, 14, SPYTYPES_CHECK_ALL, u"Button", u"Check &All"},
        {RESLIB_BUTTON, 0, 228, 230, 50, 14, SPYTYPES_UNCHECK_ALL, u"Button", u"&Uncheck All"},
        {RESLIB_BUTTON, 0, 283, 230, 50, 14, SPYTYPES_INVERT, u"Button", u"&Invert"},
        {RESLIB_GROUP, 0, 7, 7, 326, 216, SPYTYPES_GROUP, u"Button", u"Classes"},
    };
    return t;
}

// The progress of a print job: its text (control 1) and Cancel.
QwDlgTemplate reslib_printing_message() {
    QwDlgTemplate t{RESLIB_MODAL, 0, 0, 0, 200, 80, u"", u"Printing", {}, 8, u"MS Sans Serif"};
    t.items = {
        {RESLIB_CHILD | SS_LEFT | SS_NOPREFIX, 0, 7, 7, 186, 40, 1, u"Static", u""},
        {RESLIB_BUTTON | BS_DEFPUSHBUTTON, 0, 75, 58, 50, 14, IDCANCEL, u"Button", u"Cancel"},
    };
    return t;
}

// The configuration sheet's pages: the controls of each, laid out in columns of 14 lines, each
// with its label where it has one (the setting's name; "%" before the system variable of a
// default_ row, a label of number 199).
struct ReslibConfigPage {
    const char *name;
    std::vector<int32_t> controls;
};
const ReslibConfigPage ReslibConfigPages[] = {
    {"General", {180, 127, 178, 179, 168, 450, 452, 223, 226, 227}},
    {"UnicodeKeyboard", {601, 600, 602, 603}},
    {"SPECIALKEYS", {500, 501, 502, 503, 504}},
    {"SAVEDRESPONSES", {520, 521, 522}},
    {"Workspace", {125, 162, 213, 170, 171, 172, 173, 221, 176, 175, 182, 700, 702, 701, 703}},
    {"HELP", {802, 803, 800, 801}},
    {"Windows", {129, 130, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 131, 132}},
    {"Session", {177, 181, 163, 161, 164, 165, 121, 167, 224, 225, 220, 128}},
    {"Log", {305, 300, 306, 301, 302, 303, 304}},
    {"Tracer", {145, 147, 148, 149, 151, 150, 160, 166, 200, 201, 202, 214, 203, 212, 204, 211, 216, 217, 207, 208,
                209, 215, 210, 810, 811}},
    {"Intellisense", {400, 401, 402, 403, 404, 405, 406, 413, 407, 408, 409, 410, 411, 412, 414, 420, 421, 422}},
    {"SORVEL", {510, 512, 513, 514, 511}},
    {"WEXA", {}},
    {"OBJECTSYNTAX", {1102, 1101, 1104}},
    {"Printp1", {243, 240, 286, 287, 246, 269}},
    {"Margins", {267, 249, 251, 253, 255, 256, 257}},
    {"Headfooter", {262, 245, 263, 247, 280, 281, 282, 283, 284, 285, 260, 258, 261, 259}},
    {"Printexplorer", {274, 273, 276}},
    {"Printnorm", {274, 273, 276, 270, 272}},
    {"Printsession", {274, 273, 276, 270, 271, 272}},
    {"Printsetup", {274, 273, 276}},
};

// The control of one configuration setting and its label.
void reslib_config_control(QwDlgTemplate *t, int32_t id, int16_t x, int16_t y, int16_t w) {
    const ConfigOptionRow *row = opt_row_by_id(id);
    std::u16string key = row && row->key ? row->key : u"";
    std::u16string name = key;
    if (key.empty()) {
        std::string n = std::to_string(id);
        name = u"Item " + std::u16string(n.begin(), n.end());
    }
    int type = row ? row->type : COT_NONE;
    const uint32_t field = RESLIB_CHILD | WS_TABSTOP | WS_BORDER;
    bool multiline = id == 162 || id == 163 || id == 164 || id == 701 || id == 513 || id == 511;
    auto labelled = [&](const char16_t *cls, uint32_t style) {
        uint32_t label_id = RESLIB_NO_ID;
        std::u16string text = name;
        if (key.rfind(u"default_", 0) == 0) {
            label_id = 199;
            text = u"Default %";
            for (char16_t c : key.substr(8)) text += c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c;
        }
        int16_t lw = (int16_t)(w * 2 / 5);
        t->items.push_back({RESLIB_CHILD | SS_LEFT, 0, x, (int16_t)(y + 2), lw, 9, label_id, u"Static", text});
        t->items.push_back({style, 0, (int16_t)(x + lw + 2), y, (int16_t)(w - lw - 4), 12, (uint32_t)id, cls, u""});
    };
    if (id == 520) {
        t->items.push_back({field | LVS_REPORT | LVS_SHOWSELALWAYS, 0, x, y, w, 150, 520u, u"SysListView32", u""});
    } else if (id == 500) {
        t->items.push_back({field | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 0, x, y, w, 150, 500u,
                            u"SysListView32", u""});
    } else if (id >= 501 && id <= 503) {
        labelled(id == 502 ? u"Button" : u"Static", id == 502 ? field | BS_PUSHBUTTON : RESLIB_CHILD | SS_LEFT);
    } else if (id == 504 || type == COT_CHECK || type == COT_CHECK_ALT || type == COT_CHECK_NET || id == 800) {
        t->items.push_back({RESLIB_CHECK, 0, x, y, w, 10, (uint32_t)id, u"Button", name});
    } else if (type == COT_COMBO || id == 810 || id == 811 || id == 274 || id == 240 || id == 161 || id == 165) {
        bool typed = (type == COT_COMBO && id != 422) || id == 161 || id == 165;
        labelled(u"ComboBox", field | WS_VSCROLL | (typed ? CBS_DROPDOWN : CBS_DROPDOWNLIST));
    } else if (type == COT_NONE || type == COT_HOTKEY) {
        t->items.push_back({RESLIB_BUTTON, 0, x, y, (int16_t)(w / 2), 12, (uint32_t)id, u"Button", name});
    } else if (id == 269 || id == 273 || id == 703) {
        labelled(u"Static", RESLIB_CHILD | SS_LEFT | SS_NOPREFIX);
    } else {
        labelled(u"Edit", field | ES_AUTOHSCROLL | (multiline ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL : 0));
    }
}

QwDlgTemplate reslib_config_page(const ReslibConfigPage &page) {
    QwDlgTemplate t{WS_CHILD | DS_SETFONT, 0, 0, 0, 330, 220, u"", u"", {}, 8, u"MS Sans Serif"};
    for (const char *c = page.name; *c; c++) t.title += (char16_t)*c;
    const int per_column = 14;
    size_t n = page.controls.size();
    int columns = n ? (int)((n + per_column - 1) / per_column) : 1;
    int16_t width = (int16_t)(320 / columns);
    for (size_t k = 0; k < n; k++) {
        int32_t id = page.controls[k];
        bool tall = id == 500 || id == 520;
        int16_t x = (int16_t)(6 + (int)(k / per_column) * width), y = (int16_t)(6 + (int)(k % per_column) * 14);
        if (tall) x = 6, width = 318;
        reslib_config_control(&t, id, x, tall ? (int16_t)6 : y, tall ? (int16_t)318 : (int16_t)(width - 4));
        if (tall) {  // the rest below the list
            for (size_t j = k + 1; j < n; j++)
                reslib_config_control(&t, page.controls[j], 6, (int16_t)(162 + (int)(j - k - 1) * 14), 318);
            break;
        }
    }
    return t;
}

// The Object Properties sheet's pages. PROPERTIES: the name, its class, description, location,
// size, last change and the read-only indicators; DISPVALUE: the value's text (200) or picture
// (201) above the description; EVENTS, MONITOR, OLEFN and ENUM: their lists are made by the page
// (OLEFN and ENUM keep the help button 350 at the foot).
const uint32_t RESLIB_PAGE = WS_CHILD | DS_SETFONT, RESLIB_TEXT = RESLIB_CHILD | SS_LEFT | SS_NOPREFIX,
               RESLIB_INDICATOR = RESLIB_CHILD | WS_DISABLED | BS_AUTOCHECKBOX;
QwDlgTemplate reslib_page(const char16_t *title) {
    return QwDlgTemplate{RESLIB_PAGE, 0, 0, 0, 250, 200, u"", title, {}, 8, u"MS Sans Serif"};
}
QwDlgTemplate reslib_objprops_general() {
    QwDlgTemplate t = reslib_page(u"General");
    t.items = {
        {RESLIB_CHILD | SS_ICON, 0, 8, 8, 20, 20, 300, u"Static", u""},
        {RESLIB_TEXT, 0, 40, 12, 200, 9, 100, u"Static", u""},
        {RESLIB_TEXT, 0, 8, 36, 60, 9, RESLIB_NO_ID, u"Static", u"Type:"},
        {RESLIB_TEXT, 0, 70, 36, 170, 9, 101, u"Static", u""},
        {RESLIB_TEXT, 0, 8, 48, 60, 9, RESLIB_NO_ID, u"Static", u"Location:"},
        {RESLIB_TEXT, 0, 70, 48, 170, 9, 103, u"Static", u""},
        {RESLIB_TEXT, 0, 8, 60, 60, 9, RESLIB_NO_ID, u"Static", u"Size:"},
        {RESLIB_TEXT, 0, 70, 60, 170, 9, 104, u"Static", u""},
        {RESLIB_TEXT, 0, 8, 72, 60, 9, RESLIB_NO_ID, u"Static", u"Modified:"},
        {RESLIB_TEXT, 0, 70, 72, 170, 9, 105, u"Static", u""},
        {RESLIB_TEXT, 0, 8, 84, 60, 9, RESLIB_NO_ID, u"Static", u"Modified by:"},
        {RESLIB_TEXT, 0, 70, 84, 170, 9, 106, u"Static", u""},
        {RESLIB_TEXT, 0, 8, 98, 234, 18, 102, u"Static", u""},
        {RESLIB_INDICATOR, 0, 8, 124, 110, 10, 112, u"Button", u"Locked"},
        {RESLIB_INDICATOR, 0, 8, 136, 110, 10, 113, u"Button", u"Namespace reference"},
        {RESLIB_INDICATOR, 0, 8, 148, 110, 10, 114, u"Button", u"Shared"},
        {RESLIB_CHILD | WS_DISABLED | BS_AUTO3STATE, 0, 126, 124, 116, 10, 115, u"Button", u"Exported"},
        {RESLIB_INDICATOR, 0, 126, 136, 116, 10, 120, u"Button", u"Source kept"},
        {RESLIB_BUTTON, 0, 8, 176, 60, 14, 1105, u"Button", u"&Edit"},
        {RESLIB_BUTTON, 0, 74, 176, 60, 14, 1106, u"Button", u"&Trace"},
    };
    return t;
}
QwDlgTemplate reslib_objprops_value() {
    QwDlgTemplate t = reslib_page(u"Value");
    t.items = {
        {RESLIB_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
             ES_AUTOVSCROLL,
         0, 0, 0, 250, 185, 200, u"Edit", u""},
        {WS_CHILD | SS_NOTIFY, 0, 0, 0, 250, 185, 201, u"QuorvaDisplayGui", u""},
        {RESLIB_TEXT, 0, 0, 188, 250, 12, 102, u"Static", u""},
    };
    return t;
}
QwDlgTemplate reslib_objprops_events() { return reslib_page(u"Events"); }
QwDlgTemplate reslib_objprops_monitor() { return reslib_page(u"Monitor"); }
QwDlgTemplate reslib_objprops_member(const char16_t *title) {
    QwDlgTemplate t = reslib_page(title);
    t.items = {{RESLIB_BUTTON, 0, 190, 182, 56, 14, 350, u"Button", u"&Help"}};
    return t;
}
QwDlgTemplate reslib_objprops_method() { return reslib_objprops_member(u"Method"); }
QwDlgTemplate reslib_objprops_enum() { return reslib_objprops_member(u"Enumeration"); }
// The export pages: the member grid above (made by the page), the controls of one member below;
// a list page has the candidate and exported-name combos with Add, Remove and Save, a member
// page its Exported check box.
void reslib_export_member_controls(QwDlgTemplate *t) {
    const uint32_t field = RESLIB_CHILD | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                   radio = RESLIB_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON;
    std::vector<QwDlgItem> items = {
        {RESLIB_TEXT, 0, 6, 120, 50, 9, 450, u"Static", u"Help text:"},
        {field, 0, 58, 118, 186, 12, 451, u"Edit", u""},
        {RESLIB_TEXT, 0, 6, 134, 50, 9, 452, u"Static", u"Help id:"},
        {field, 0, 58, 132, 50, 12, 453, u"Edit", u""},
        {radio | WS_GROUP, 0, 6, 148, 56, 10, 455, u"Button", u"Get"},
        {radio, 0, 64, 148, 56, 10, 456, u"Button", u"Set"},
        {radio, 0, 122, 148, 56, 10, 457, u"Button", u"Method"},
        {radio, 0, 180, 148, 64, 10, 460, u"Button", u"Constructor"},
        {field, 0, 6, 160, 238, 12, 458, u"Edit", u""},
        {RESLIB_CHECK, 0, 6, 174, 56, 10, 470, u"Button", u"Static"},
        {RESLIB_CHECK, 0, 64, 174, 56, 10, 471, u"Button", u"Virtual"},
        {RESLIB_CHECK, 0, 122, 174, 56, 10, 472, u"Button", u"Override"},
        {RESLIB_CHECK, 0, 180, 174, 64, 10, 473, u"Button", u"Sealed"},
    };
    t->items.insert(t->items.end(), items.begin(), items.end());
}
QwDlgTemplate reslib_export_list(const char16_t *title) {
    QwDlgTemplate t = reslib_page(title);
    const uint32_t combo = RESLIB_CHILD | WS_TABSTOP | WS_VSCROLL;
    t.items = {
        {combo | CBS_DROPDOWN, 0, 6, 90, 90, 80, 410, u"ComboBox", u""},
        {RESLIB_BUTTON, 0, 100, 89, 34, 14, 408, u"Button", u"&Add"},
        {RESLIB_BUTTON, 0, 138, 89, 34, 14, 409, u"Button", u"&Remove"},
        {combo | CBS_DROPDOWNLIST, 0, 6, 104, 166, 80, 411, u"ComboBox", u""},
        {RESLIB_BUTTON, 0, 190, 103, 54, 14, 413, u"Button", u"&Save"},
    };
    reslib_export_member_controls(&t);
    return t;
}
QwDlgTemplate reslib_export_member(const char16_t *title) {
    QwDlgTemplate t = reslib_page(title);
    t.items = {{RESLIB_CHECK, 0, 6, 104, 100, 10, 459, u"Button", u"E&xported"}};
    reslib_export_member_controls(&t);
    return t;
}
QwDlgTemplate reslib_ole_events() { return reslib_export_list(u"Events"); }
QwDlgTemplate reslib_ole_fns() { return reslib_export_list(u"Methods"); }
QwDlgTemplate reslib_ole_vars() { return reslib_export_list(u"Properties"); }
QwDlgTemplate reslib_x_fn() { return reslib_export_member(u"Method"); }
QwDlgTemplate reslib_x_var() { return reslib_export_member(u"Property"); }

// The Find Objects window's pages. The type boxes and option boxes have their bits as ids; the
// up-downs of fields 110 and 114 and the class boxes are made by the page's procedure.
const uint32_t RESLIB_EDIT = RESLIB_CHILD | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
               RESLIB_RADIO = RESLIB_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON, RESLIB_LABEL = RESLIB_CHILD | SS_LEFT;
const uint16_t RESLIB_SEARCH_W = 250, RESLIB_SEARCH_H = 130;

QwDlgTemplate reslib_search_objects() {
    QwDlgTemplate t{WS_CHILD | DS_SETFONT, 0, 0, 0, RESLIB_SEARCH_W, RESLIB_SEARCH_H, u"", u"Name/Location", {}, 8,
                    u"MS Sans Serif"};
    t.items = {
        {RESLIB_LABEL, 0, 6, 8, 44, 9, RESLIB_NO_ID, u"Static", u"&Named:"},
        {RESLIB_EDIT, 0, 52, 6, 190, 12, 100, u"Edit", u""},
        {RESLIB_LABEL, 0, 6, 24, 44, 9, RESLIB_NO_ID, u"Static", u"&Look in:"},
        {RESLIB_EDIT, 0, 52, 22, 190, 12, 102, u"Edit", u""},
        {RESLIB_LABEL, 0, 6, 40, 44, 9, RESLIB_NO_ID, u"Static", u"C&ontaining:"},
        {RESLIB_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 0, 52, 38, 190, 80, 4100,
         u"ComboBox", u""},
        {RESLIB_CHECK, 0, 10, 66, 60, 10, 4, u"Button", u"&Variables"},
        {RESLIB_CHECK, 0, 10, 78, 60, 10, 8, u"Button", u"&Functions"},
        {RESLIB_CHECK, 0, 10, 90, 60, 10, 16, u"Button", u"O&perators"},
        {RESLIB_CHECK, 0, 10, 102, 60, 10, 512, u"Button", u"Names&paces"},
        {RESLIB_CHECK, 0, 84, 66, 80, 10, 202, u"Button", u"Match &case"},
        {RESLIB_CHECK, 0, 84, 78, 80, 10, 216, u"Button", u"Match &whole word"},
        {RESLIB_CHECK, 0, 84, 90, 80, 10, 204, u"Button", u"&Regular expressions"},
        {RESLIB_CHECK, 0, 84, 102, 80, 10, 208, u"Button", u"As s&ymbol reference"},
        {RESLIB_CHECK, 0, 84, 114, 80, 10, 16584, u"Button", u"Wra&p search"},
        {RESLIB_CHECK, 0, 168, 66, 76, 10, 201, u"Button", u"&Nested spaces"},
        {RESLIB_CHECK, 0, 168, 78, 76, 10, 232, u"Button", u"Search \u2395&SE"},
        {RESLIB_GROUP, 0, 4, 56, 72, 60, RESLIB_NO_ID, u"Button", u"Types"},
    };
    return t;
}

QwDlgTemplate reslib_search_when() {
    QwDlgTemplate t{WS_CHILD | DS_SETFONT, 0, 0, 0, RESLIB_SEARCH_W, RESLIB_SEARCH_H, u"", u"Modified", {}, 8,
                    u"MS Sans Serif"};
    t.items = {
        {RESLIB_CHECK, 0, 6, 6, 120, 10, 456, u"Button", u"&Modified"},
        {RESLIB_RADIO | WS_GROUP, 0, 14, 22, 60, 10, 1224, u"Button", u"&Any time"},
        {RESLIB_RADIO, 0, 14, 38, 60, 10, 264, u"Button", u"In the last"},
        {RESLIB_EDIT, 0, 78, 36, 30, 12, 110, u"Edit", u"1"},
        {RESLIB_LABEL, 0, 122, 38, 40, 9, RESLIB_NO_ID, u"Static", u"months"},
        {RESLIB_RADIO, 0, 14, 54, 60, 10, 328, u"Button", u"In the &last"},
        {RESLIB_EDIT, 0, 78, 52, 30, 12, 114, u"Edit", u"1"},
        {RESLIB_LABEL, 0, 122, 54, 40, 9, RESLIB_NO_ID, u"Static", u"days"},
        {RESLIB_RADIO, 0, 14, 70, 60, 10, 712, u"Button", u"&Between"},
        {RESLIB_EDIT, 0, 78, 68, 60, 12, 104, u"Edit", u""},
        {RESLIB_LABEL, 0, 142, 70, 16, 9, RESLIB_NO_ID, u"Static", u"and"},
        {RESLIB_EDIT, 0, 160, 68, 60, 12, 106, u"Edit", u""},
        {RESLIB_LABEL, 0, 14, 92, 60, 9, RESLIB_NO_ID, u"Static", u"By &user:"},
        {RESLIB_EDIT, 0, 78, 90, 142, 12, 103, u"Edit", u""},
    };
    return t;
}

QwDlgTemplate reslib_search_advanced() {
    QwDlgTemplate t{WS_CHILD | DS_SETFONT, 0, 0, 0, RESLIB_SEARCH_W, RESLIB_SEARCH_H, u"", u"Advanced", {}, 8,
                    u"MS Sans Serif"};
    t.items = {
        {RESLIB_CHECK, 0, 6, 6, 60, 10, 2248, u"Button", u"&Size"},
        {RESLIB_EDIT, 0, 70, 4, 40, 12, 107, u"Edit", u"0"},
        {RESLIB_LABEL, 0, 114, 6, 30, 9, 118, u"Static", u"KB to"},
        {RESLIB_EDIT, 0, 146, 4, 40, 12, 108, u"Edit", u"0"},
        {RESLIB_LABEL, 0, 190, 6, 20, 9, 119, u"Static", u"KB"},
        {RESLIB_CHECK, 0, 6, 22, 80, 10, 4296, u"Button", u"&GUI classes"},
        {RESLIB_CHECK, 0, 90, 22, 50, 10, 8392, u"Button", u"Set &all"},
        {RESLIB_LABEL, 0, 144, 23, 30, 9, 121, u"Static", u"Class:"},
        {RESLIB_EDIT, 0, 176, 20, 66, 12, 120, u"Edit", u""},
    };
    return t;
}

// The version dialog: the grid above (placed by the dialog), OK and Cancel below it.
QwDlgTemplate reslib_version_dialog() {
    QwDlgTemplate t{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT, 0, 0, 0, 260, 180, u"",
                    u"Version Information", {}, 8, u"MS Sans Serif"};
    t.items = {
        {RESLIB_BUTTON | BS_DEFPUSHBUTTON, 0, 140, 160, 50, 14, 1, u"Button", u"OK"},
        {RESLIB_BUTTON, 0, 200, 160, 50, 14, 2, u"Button", u"Cancel"},
    };
    return t;
}

// The extensions of the workspace file dialogs: one check box under the dialog's own fields,
// 999 switching Load and XLoad or Copy and PCopy, 16444 the Save dialog's clearing of stops,
// traces and monitors.
QwDlgTemplate reslib_file_extension(uint32_t id, const char16_t *label) {
    QwDlgTemplate t{WS_CHILD | WS_CLIPSIBLINGS | DS_SETFONT, 0, 0, 0, 280, 20, u"", u"", {}, 8,
                    u"MS Sans Serif"};
    t.items = {{RESLIB_CHECK, 0, 6, 4, 260, 12, id, u"Button", label}};
    return t;
}
QwDlgTemplate reslib_load_extension() { return reslib_file_extension(999, u"&Run the latent expression (⎕LX) after loading"); }
QwDlgTemplate reslib_copy_extension() { return reslib_file_extension(999, u"&Protected copy: keep the names already defined"); }
QwDlgTemplate reslib_save_extension() { return reslib_file_extension(16444, u"&Clear every stop, trace and monitor before saving"); }

struct ReslibDialog {
    const char *name;
    QwDlgTemplate (*layout)();
};
const ReslibDialog ReslibLibraryDialogs[] = {
    {"SPYMESSAGES", reslib_spy_messages}, {"WINDOWSELECT", reslib_window_select}, {"WINDOWTYPES", reslib_window_types},
    {"PRINTINGMESG", reslib_printing_message},
    {"PROPERTIES", reslib_objprops_general}, {"DISPVALUE", reslib_objprops_value}, {"EVENTS", reslib_objprops_events},
    {"MONITOR", reslib_objprops_monitor}, {"OLEFN", reslib_objprops_method}, {"ENUM", reslib_objprops_enum},
    {"OLEEVENTS", reslib_ole_events}, {"OLEFNS", reslib_ole_fns}, {"OLEVARS", reslib_ole_vars},
    {"NETEVENTS", reslib_ole_events}, {"NETFNS", reslib_ole_fns}, {"NETVARS", reslib_ole_vars},
    {"XOLEFN", reslib_x_fn}, {"XOLEVAR", reslib_x_var}, {"XNETFN", reslib_x_fn}, {"XNETVAR", reslib_x_var},
    {"SearchObjects", reslib_search_objects}, {"SearchWhen", reslib_search_when}, {"SearchAdvanced", reslib_search_advanced},
    {"MAPNAMES", refactor_dialog_layout}, {"QuorvaVersionDialog", reslib_version_dialog},
    {"CONFIRM", confirm_dialog_layout}, {"LoadExtension", reslib_load_extension}, {"CopyExtension", reslib_copy_extension},
    {"SaveExtension", reslib_save_extension}};

bool reslib_dialog(ResourceUpdate *u, const char *name, const QwDlgTemplate &t, uint32_t *id, std::string *names) {
    std::vector<uint16_t> words = qw_dlg_template_build(t);
    if (words.empty() || !resource_update_add(u, ++*id, words.data(), words.size() * sizeof(uint16_t))) return false;
    *names += std::to_string(RES_T_DIALOG) + "\t" + name + "\t" + std::to_string(*id) + "\n";
    return true;
}

bool reslib_dialogs(ResourceUpdate *u, uint32_t *id, std::string *names) {
    for (const ReslibDialog &d : ReslibLibraryDialogs)
        if (!reslib_dialog(u, d.name, d.layout(), id, names)) return false;
    for (const ReslibConfigPage &p : ReslibConfigPages)
        if (!reslib_dialog(u, p.name, reslib_config_page(p), id, names)) return false;
    return true;
}

// The glyph strips of the docked windows' caption buttons: 16 glyphs side by side (minimise,
// maximise, close, restore; four times over), drawn here as 24-bit DIBs. "BM_SYSCTL": 13 by 12
// glyphs in two rows, the pressed ones (a pixel down and right) in row 0, black on the
// button face (0xC0C0C0, recoloured when loaded); "BM_SYSCTLTHEME": 14 by 14 in one row,
// black on the transparent red.
std::string reslib_glyph_strip(bool themed) {
    const int32_t gw = themed ? 14 : 13, gh = themed ? 14 : 12, rows = themed ? 1 : 2;
    const int32_t width = gw * 16, height = gh * rows, stride = (width * 3 + 3) / 4 * 4;
    const uint32_t ground = themed ? 0xFF0000u : 0xC0C0C0u;
    std::vector<uint32_t> px((size_t)(width * height), ground);
    auto dot = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < width && y >= 0 && y < height) px[(size_t)(y * width + x)] = 0;
    };
    for (int row = 0; row < rows; row++)
        for (int g = 0; g < 16; g++) {
            int32_t press = rows == 2 && row == 0 ? 1 : 0;
            int32_t x0 = g * gw + (gw - 9) / 2 + press, y0 = row * gh + (gh - 9) / 2 + press;
            auto box = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
                for (int32_t x = l; x <= r; x++) dot(x0 + x, y0 + t), dot(x0 + x, y0 + t + 1), dot(x0 + x, y0 + b);
                for (int32_t y = t; y <= b; y++) dot(x0 + l, y0 + y), dot(x0 + r, y0 + y);
            };
            switch (g % 4) {
            case 0:  // minimise: a bar at the bottom
                for (int32_t x = 1; x <= 6; x++) dot(x0 + x, y0 + 7), dot(x0 + x, y0 + 8);
                break;
            case 1: box(0, 0, 8, 8); break;  // maximise
            case 2:                          // close: a cross
                for (int32_t i = 0; i < 8; i++) {
                    dot(x0 + i, y0 + i), dot(x0 + i + 1, y0 + i);
                    dot(x0 + 7 - i, y0 + i), dot(x0 + 8 - i, y0 + i);
                }
                break;
            default:  // restore: two windows, one behind the other
                box(2, 0, 8, 5);
                box(0, 3, 6, 8);
                break;
            }
        }
    std::string dib(40 + (size_t)(stride * height), '\0');
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, (uint32_t)width);
    put32(8, (uint32_t)height);
    uint16_t planes = 1, bits = 24;
    memcpy(&dib[12], &planes, 2);
    memcpy(&dib[14], &bits, 2);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t c = px[(size_t)(y * width + x)];
            size_t at = 40 + (size_t)((height - 1 - y) * stride + x * 3);  // bottom-up rows, BGR
            dib[at] = (char)(c & 0xFF), dib[at + 1] = (char)(c >> 8 & 0xFF), dib[at + 2] = (char)(c >> 16 & 0xFF);
        }
    return dib;
}

struct ReslibMenu {
    const char *name;
    const QwMenuTemplateItem *items;
    size_t count;
};
#define RESLIB_MENU(name) {#name, name##Items, sizeof name##Items / sizeof name##Items[0]}
const ReslibMenu ReslibLibraryMenus[] = {RESLIB_MENU(StatusMenu), RESLIB_MENU(OutlinePopup),
                                         RESLIB_MENU(LanguageBarPopup), RESLIB_MENU(MetaViewPopup), RESLIB_MENU(NavigatorTypeLibPopup),
                                         RESLIB_MENU(HotkeyPopup), RESLIB_MENU(SpyMenu), RESLIB_MENU(SpyPopup),
                                         RESLIB_MENU(OOViewPopup), RESLIB_MENU(TSMMenu),
                                         RESLIB_MENU(PropsPopup),
                                         {"#1205", FindObjectsMenuItems, sizeof FindObjectsMenuItems / sizeof FindObjectsMenuItems[0]},
                                         {"#1210", FindObjectsPopupItems, sizeof FindObjectsPopupItems / sizeof FindObjectsPopupItems[0]},
                                         RESLIB_MENU(WSlistDrag), RESLIB_MENU(WSViewPopup),
                                         RESLIB_MENU(VersionPopup), RESLIB_MENU(OlePopup)};
const ReslibMenu ReslibSessionMenu = RESLIB_MENU(SessionMenu);
const ReslibMenu ReslibDockerMenu = RESLIB_MENU(DockerMenu);
const ReslibMenu ReslibExplorerMenu = {"#1203", ExplorerMenuItems, sizeof ExplorerMenuItems / sizeof ExplorerMenuItems[0]};

bool reslib_menu(ResourceUpdate *u, const ReslibMenu &m, uint32_t id, std::string *names) {
    std::string bytes = qw_menu_template(m.items, m.count);
    *names += std::to_string(RES_T_MENU) + "\t" + m.name + "\t" + std::to_string(id) + "\n";
    return !bytes.empty() && resource_update_add(u, id, bytes.data(), bytes.size());
}

// A named BITMAP entry of the library's names.
bool reslib_bitmap(ResourceUpdate *u, const char16_t *name, const std::string &bytes, uint32_t *id, std::string *names) {
    if (bytes.empty() || !resource_update_add(u, ++*id, bytes.data(), bytes.size())) return false;
    std::string narrow;
    for (const char16_t *c = name; *c; c++) narrow += (char)*c;
    *names += std::to_string(RES_T_BITMAP) + "\t" + narrow + "\t" + std::to_string(*id) + "\n";
    return true;
}

// A 32-bit picture (bottom-up rows of blue, green, red, alpha) whose pixels pixel gives, by
// x and y from the top, as 0xAARRGGBB.
std::string reslib_draw(int32_t w, int32_t h, uint32_t (*pixel)(int32_t x, int32_t y)) {
    uint8_t *d = nullptr;
    QwGlobal dib = dib_new(w, h, 32, 0, &d);
    if (!dib || !d) return std::string();
    uint8_t *bits = const_cast<uint8_t *>(dib_bits(d));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint32_t c = pixel(x, y);
            uint8_t *q = bits + ((size_t)(h - 1 - y) * (size_t)w + (size_t)x) * 4;
            q[0] = (uint8_t)c, q[1] = (uint8_t)(c >> 8), q[2] = (uint8_t)(c >> 16), q[3] = (uint8_t)(c >> 24);
        }
    std::string bytes((const char *)d, qw_global_size(dib));
    qw_global_unlock(dib);
    qw_global_free(dib);
    return bytes;
}

// "BM_LAYOUT": three 13 by 13 cells of the outline column's node icons on a clear ground: a
// square (cell 0), a diamond (cell 1), a disc (cell 2).
uint32_t reslib_layout_pixel(int32_t x, int32_t y) {
    int32_t cell = x / 13, cx = x % 13 - 6, cy = y - 6;
    int32_t ax = cx < 0 ? -cx : cx, ay = cy < 0 ? -cy : cy;
    bool in = cell == 0 ? ax <= 4 && ay <= 4 : cell == 1 ? ax + ay <= 5 : ax * ax + ay * ay <= 20;
    const uint32_t colours[3] = {0xFF2050A0, 0xFF8030A0, 0xFF208070};
    return in ? colours[cell] : 0;
}

// "QUORVA": 32 by 32, the picture an embedded control shows while it has no window: a white
// ring with a tail on deep blue, opaque.
uint32_t reslib_quorva_pixel(int32_t x, int32_t y) {
    int32_t dx = x * 2 - 31, dy = y * 2 - 31, d = dx * dx + dy * dy;
    bool ring = d >= 14 * 14 && d <= 20 * 20, tail = x - y >= -1 && x - y <= 1 && x >= 18 && x <= 27;
    return ring || tail ? 0xFFFFFFFF : 0xFF203070;
}

// "KEYBOARD": 18 by 16, a keyboard's body with rows of keys on pure red (the transparent colour).
uint32_t reslib_keyboard_pixel(int32_t x, int32_t y) {
    if (y < 4 || y > 13 || x < 1 || x > 16) return 0xFFFF0000;
    if (y == 4 || y == 13 || x == 1 || x == 16) return 0xFF000000;
    bool key = (x % 3 != 1) && (y == 6 || y == 7 || y == 9 || (y == 11 && x > 4 && x < 13));
    return key ? 0xFF404040 : 0xFFE0E0E0;
}

// "BM_TRACE": the edit tool bar's 24 images of 16 by 16 side by side on a clear ground, each a
// plain glyph of its own: triangles for running and searching, bars for lines, a square for
// quitting, a disc for interrupting, a cross for clearing, letters for the options.
bool reslib_trace_shape(int32_t cell, int32_t x, int32_t y) {
    int32_t ax = x < 8 ? 7 - x : x - 8, ay = y < 8 ? 7 - y : y - 8;  // from the centre
    switch (cell) {
    case 0: return (y >= 3 && y <= 8 && ax <= (y - 3) / 2 + 1) || (x >= 7 && x <= 8 && y > 8 && y <= 12);  // back: up
    case 1: return y >= 3 && y <= 12 && (y >= 7 ? ax <= (12 - y) / 2 + 1 : x >= 7 && x <= 8);                           // skip: down
    case 2: return ax <= 4 && ay <= 4;                                                                                   // quit
    case 3: return (x + y >= 13 && x + y <= 16 && x >= 3 && x <= 13);                                                    // edit: a pen
    case 4: return x >= 4 && x <= 12 && ay <= (12 - x) / 2 + 1;                                                          // execute
    case 5: return y >= 4 && y <= 12 && ax <= (12 - y) / 2 + 1;                                                          // trace into
    case 6: return (x >= 3 && x <= 12 && y >= 3 && y <= 4) || (x >= 3 && x <= 4 && y >= 3 && y <= 12);                 // out to caller
    case 7: return (x >= 3 && x <= 8 && ay <= (8 - x) / 2 + 1) || (x >= 9 && x <= 13 && ay <= (13 - x) / 2 + 1);        // continue
    case 8: return ax * ax + ay * ay <= 25;                                                                              // interrupt
    case 9: return (x - y <= 1 && y - x <= 1) || (x + y >= 14 && x + y <= 16);                                           // clear marks
    case 10: return x % 5 != 4 && x >= 1 && x <= 14 && ay <= (4 - x % 5) / 2 + 1;                                        // continue all
    case 11: case 12: return (ax * ax + (y - 5) * (y - 5) <= 9 && ax * ax + (y - 5) * (y - 5) >= 4) || (cell == 11 && y >= 10 && y <= 11 && x >= 3 && x <= 12);
    case 13: return ax * ax + (y - 5) * (y - 5) <= 9 && ax * ax + (y - 5) * (y - 5) >= 4;                                // uncomment
    case 14: return y % 4 == 3 && x >= 2 && x <= 13 && (x > 4 || x < 4);                                                 // line numbers
    case 15: return x >= 4 && x <= 12 && ay <= (x - 4) / 2 + 1;                                                          // previous
    case 16: return x >= 4 && x <= 12 && ay <= (12 - x) / 2 + 1 && x % 2 == 0;                                           // next
    case 17: return (x + y) % 3 == 0 && ax <= 5 && ay <= 5;                                                              // hidden text
    case 18: case 19: case 20: {                                                                                          // M, F, P in a box
        bool frame = (ax == 6 || ay == 6) && ax <= 6 && ay <= 6;
        bool letter = cell == 18 ? ((x == 5 || x == 10) && ay <= 3) || (ay <= 3 && y <= 8 && (x - 5 == y - 4 || 10 - x == y - 4))
                    : cell == 19 ? (x == 5 && ay <= 3) || (y == 4 && x >= 5 && x <= 10) || (y == 8 && x >= 5 && x <= 9)
                                 : (x == 5 && ay <= 3) || ((y == 4 || y == 7) && x >= 5 && x <= 9) || (x == 10 && y > 4 && y < 7);
        return frame || letter;
    }
    case 21: return (x == 3 && y >= 4 && y <= 12) || (x == 7 && y >= 4 && y <= 12) || (y == 4 && x >= 3 && x <= 7) ||
                    (y == 8 && x >= 3 && x <= 7) || (x >= 10 && x <= 13 && y >= 8 && y <= 12 && (x == 10 || y == 8 || y == 12));  // Aa
    case 22: return ((x == 2 || x == 13) && y >= 4 && y <= 12) || ((y == 4 || y == 12) && (x <= 3 || x >= 12) && x >= 2 && x <= 13) ||
                    (y == 8 && x >= 5 && x <= 10);                                                                       // [word]
    default: return ((x == 7 || x == 8) && y >= 3 && y <= 10) || ((x - y == 1 || x + y == 16) && ay <= 4 && ax <= 4);  // regex
    }
}

uint32_t reslib_trace_pixel(int32_t x, int32_t y) {
    int32_t cell = x / 16;
    static const uint32_t colours[4] = {0xFF207020, 0xFF2050A0, 0xFFB02020, 0xFF404040};
    uint32_t colour = cell == 2 || cell == 8 ? colours[2] : cell == 4 || cell == 7 || cell == 10 ? colours[0]
                    : cell >= 15 && cell <= 17 ? colours[1] : colours[3];
    return reslib_trace_shape(cell, x % 16, y) ? colour : 0;
}

// The explorer's class strip "CLASSES", 16 × 16 an image by the explorer's image numbers: 0
// nothing, 1 a variable (a filled box), 2 a function (an f), 3 an operator (a ring), 4 a
// namespace (a folder), 5 a GUI object (a window), 6 to 9 other spaces (a folder with a mark), 10
// a method (a diamond), 11 a property (a hand bar), 12 an instance (a dot in a box).
bool reslib_class_shape(int32_t cell, int32_t x, int32_t y) {
    int32_t ax = x > 7 ? x - 8 : 7 - x, ay = y > 7 ? y - 8 : 7 - y;
    switch (cell) {
    case 0: return false;
    case 1: return x >= 3 && x <= 12 && y >= 4 && y <= 11;
    case 2: return (x == 7 && y >= 3 && y <= 13) || (y == 3 && x >= 7 && x <= 11) || (y == 7 && x >= 5 && x <= 9);
    case 3: return ax * ax + ay * ay <= 30 && ax * ax + ay * ay >= 12;
    case 4: case 6: case 7: case 8: case 9: {
        bool folder = (y >= 5 && y <= 12 && x >= 2 && x <= 13 && (y == 5 || y == 12 || x == 2 || x == 13)) || (y == 4 && x >= 2 && x <= 6);
        return folder || (cell != 4 && ax <= cell - 5 && ay <= 1 && y >= 7);
    }
    case 5: return (x >= 2 && x <= 13 && y >= 3 && y <= 12 && (x == 2 || x == 13 || y == 12 || y <= 5));
    case 10: return ax + ay <= 5;
    case 11: return (y >= 6 && y <= 9 && x >= 2 && x <= 13) || (x >= 3 && x <= 4 && y >= 4 && y <= 11);
    default: return (x >= 2 && x <= 13 && y >= 2 && y <= 13 && (x == 2 || x == 13 || y == 2 || y == 13)) || ax * ax + ay * ay <= 6;
    }
}

uint32_t reslib_class_pixel(int32_t x, int32_t y) {
    static const uint32_t colours[13] = {0,          0xFF2060C0, 0xFF208040, 0xFFA04080, 0xFFC0A030, 0xFF3070B0, 0xFFB08030,
                                         0xFF808030, 0xFF806040, 0xFF507050, 0xFF7040A0, 0xFF40A0A0, 0xFF404080};
    int32_t cell = x / 16;
    return cell < 13 && reslib_class_shape(cell, x % 16, y) ? colours[cell] : 0;
}

// The explorer's tool bar strip "EXPLORER", 14 images of 16 × 16: 0-3 the views (large icons,
// small icons, list, details), 4-7 the sorts (by name, type, size, date), 8 find, 9 parent, 10
// delete, 11 copy, 12 properties, 13 new namespace.
bool reslib_explorer_shape(int32_t cell, int32_t x, int32_t y) {
    int32_t ax = x > 7 ? x - 8 : 7 - x, ay = y > 7 ? y - 8 : 7 - y;
    switch (cell) {
    case 0: return (x >= 3 && x <= 12 && y >= 3 && y <= 12) && (x <= 6 || x >= 9) && (y <= 6 || y >= 9);
    case 1: return (x % 6 >= 1 && x % 6 <= 3 && y % 6 >= 1 && y % 6 <= 3 && x <= 14 && y <= 14);
    case 2: return y % 4 == 2 && x >= 2 && x <= 13 && x != 4;
    case 3: return y % 4 == 2 && x >= 2 && x <= 13;
    case 4: case 5: case 6: case 7: return (y % 4 == 2 && x >= 2 && x <= 2 + 3 * (cell - 2)) || (x == 13 && y >= 3 && y <= 12);
    case 8: return (ax * ax + (y - 6) * (y - 6) <= 16 && ax * ax + (y - 6) * (y - 6) >= 6) || (x - y == 0 && x >= 10);
    case 9: return (x >= 4 && x <= 11 && ay <= (x - 4) / 2) || (x == 7 && y >= 7 && y <= 13);
    case 10: return (x - y <= 1 && y - x <= 1) || (x + y >= 14 && x + y <= 16);
    case 11: return ((x == 2 || x == 9) && y >= 2 && y <= 9) || ((y == 2 || y == 9) && x >= 2 && x <= 9) ||
                    ((x == 6 || x == 13) && y >= 6 && y <= 13) || ((y == 6 || y == 13) && x >= 6 && x <= 13);
    case 12: return (x >= 3 && x <= 12 && y >= 2 && y <= 13 && (x == 3 || x == 12 || y == 2 || y == 13)) || (y % 3 == 1 && x >= 5 && x <= 10 && y > 3 && y < 12);
    default: return (y >= 5 && y <= 12 && x >= 2 && x <= 13 && (y == 5 || y == 12 || x == 2 || x == 13)) || (ax <= 2 && ay <= 0) || (ay <= 2 && ax <= 0);
    }
}

uint32_t reslib_explorer_pixel(int32_t x, int32_t y) {
    int32_t cell = x / 16;
    uint32_t colour = cell == 10 ? 0xFFB02020 : cell >= 8 ? 0xFF2050A0 : 0xFF404040;
    return cell < 14 && reslib_explorer_shape(cell, x % 16, y) ? colour : 0;
}

// "TB_NORMAL_16": the session's tool images, 26 of 16 by 16 side by side on a clear ground, each
// a small window in a colour of its own: a dark outline, a title bar in the colour and a light
// body holding one to four bars of it (the image's number modulo 4, plus 1). The development
// environment's windows take their icons from it by number.
const int32_t RESLIB_SESSION_TOOL_IMAGES = 26;
uint32_t reslib_session_tool_pixel(int32_t x, int32_t y) {
    static const uint32_t hues[] = {0xFF2050A0, 0xFFB02020, 0xFF208040, 0xFFA06010, 0xFF6030A0, 0xFF108080};
    int32_t cell = x / 16, cx = x % 16;
    if (cell >= RESLIB_SESSION_TOOL_IMAGES || cx < 1 || cx > 14 || y < 2 || y > 13) return 0;
    if (cx == 1 || cx == 14 || y == 2 || y == 13) return 0xFF202020;
    uint32_t hue = hues[cell % 6];
    if (y <= 4) return hue;
    bool bar = cx >= 3 && cx <= 12 && y % 2 == 0 && (y - 6) / 2 <= cell % 4;
    return bar ? hue : 0xFFF0F0F0;
}

// The logo icons of a start that only edits ("OrangeQIcon32", "OrangeQIcon16"): the
// application's ring and tail in orange.
uint32_t reslib_orange_pixel(int32_t x, int32_t y) {
    uint32_t p = reslib_quorva_pixel(x, y);
    return p == 0xFFFFFFFF ? 0xFFF08020 : p;
}

// The Trace/Stop/Monitor column's cursors, 32 by 32 with the hot spot at the top left: an
// arrow, and for each kind its marker's disc below it (trace yellow, stop red, monitor white
// with the clock's hand); "TSMCUR" the arrow alone.
uint32_t reslib_tsm_disc = 0;  // the disc's colour while a cursor is drawn, 0 for none
uint32_t reslib_tsm_cursor_pixel(int32_t x, int32_t y) {
    if (y < 17 && x <= y * 7 / 10) {  // the arrow: a black outline round white
        bool edge = x == 0 || x == y * 7 / 10 || y == 16;
        return edge ? 0xFF000000 : 0xFFFFFFFF;
    }
    if (!reslib_tsm_disc) return 0;
    int32_t dx = x - 22, dy = y - 22, d = dx * dx + dy * dy;
    if (d > 49) return 0;
    bool hand = reslib_tsm_disc == 0xFFFFFFFF && ((x == 22 && y >= 17 && y <= 22) || (y == 22 && x >= 17 && x <= 22));
    return d > 36 || hand ? 0xFF000000 : reslib_tsm_disc;
}

// A cursor file (.CUR) of one 32-bit picture: the directory, then the picture with its mask
// (a bit set where the picture is clear).
// A 32 by 32 icon or cursor file of one 32-bit picture, its mask from the pixels' alpha.
std::string reslib_icon_file(uint32_t (*pixel)(int32_t x, int32_t y), bool cursor, int32_t hot_x, int32_t hot_y) {
    const int32_t side = 32;
    std::string dib = reslib_draw(side, side, pixel);
    if (dib.size() < 40) return std::string();
    int32_t twice = side * 2;
    memcpy(&dib[8], &twice, 4);  // the height counts the mask's rows too
    std::string mask((size_t)side * 4, '\0');
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++)
            if (!(pixel(x, y) >> 24)) mask[(size_t)(side - 1 - y) * 4 + (size_t)x / 8] |= (char)(0x80 >> (x % 8));
    dib += mask;
    std::string file(22, '\0');
    auto put16 = [&](size_t at, uint32_t v) { file[at] = (char)v, file[at + 1] = (char)(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    put16(2, cursor ? 2 : 1);
    put16(4, 1);
    file[6] = (char)side, file[7] = (char)side;
    // A cursor's entry holds its hot spot, an icon's its planes and bits.
    put16(10, cursor ? (uint32_t)hot_x : 1), put16(12, cursor ? (uint32_t)hot_y : 32);
    put32(14, (uint32_t)dib.size()), put32(18, 22);
    return file + dib;
}

// "aplIcon": the application's icon, the picture of "QUORVA"; the logo icons after it.
bool reslib_apl_icon(ResourceUpdate *u, uint32_t *id, std::string *names) {
    const struct { const char *name; uint32_t (*pixel)(int32_t, int32_t); } icons[] = {
        {"aplIcon", reslib_quorva_pixel}, {"OrangeQIcon32", reslib_orange_pixel}, {"OrangeQIcon16", reslib_orange_pixel}};
    for (const auto &i : icons) {
        std::string bytes = reslib_icon_file(i.pixel, false, 0, 0);
        if (bytes.empty() || !resource_update_add(u, ++*id, bytes.data(), bytes.size())) return false;
        *names += std::to_string(RES_T_GROUP_ICON) + "\t" + i.name + "\t" + std::to_string(*id) + "\n";
    }
    return true;
}

bool reslib_tsm_cursors(ResourceUpdate *u, uint32_t *id, std::string *names) {
    const struct { const char *name; uint32_t disc; } cursors[] = {
        {"TSMCUR", 0}, {"TSM_T_CUR", 0xFFFFFF00}, {"TSM_S_CUR", 0xFFFF0000}, {"TSM_M_CUR", 0xFFFFFFFF}};
    for (const auto &c : cursors) {
        reslib_tsm_disc = c.disc;
        std::string bytes = reslib_icon_file(reslib_tsm_cursor_pixel, true, 0, 0);
        if (bytes.empty() || !resource_update_add(u, ++*id, bytes.data(), bytes.size())) return false;
        *names += std::to_string(RES_T_GROUP_CURSOR) + "\t" + c.name + "\t" + std::to_string(*id) + "\n";
    }
    reslib_tsm_disc = 0;
    return true;
}

// The library's pictures: the colour dialog's samples (each page's shown copy and, where it has
// one of its own, its template), the outline column's icons, the Language Bar's keyboard, the
// picture of an embedded control without a window, the edit tool bar's images, the explorer's
// class and tool bar strips, the session's tool images, the Trace/Stop/Monitor column's cursors, the
// application's icon and its logo icons.
bool reslib_pictures(ResourceUpdate *u, uint32_t *id, std::string *names) {
    for (int page = 0; page < COLOUR_DIALOG_PAGES; page++)
        for (bool copy : {false, true}) {
            const char16_t *name = colour_dialog_picture_name(page, copy);
            if (copy && str16_cmp(name, colour_dialog_picture_name(page, false)) == 0) continue;
            if (!reslib_bitmap(u, name, colour_dialog_picture(page, copy), id, names)) return false;
        }
    return reslib_bitmap(u, u"BM_LAYOUT", reslib_draw(39, 13, reslib_layout_pixel), id, names) &&
           reslib_bitmap(u, u"KEYBOARD", reslib_draw(18, 16, reslib_keyboard_pixel), id, names) &&
           reslib_bitmap(u, u"QUORVA", reslib_draw(32, 32, reslib_quorva_pixel), id, names) &&
           reslib_bitmap(u, u"BM_TRACE", reslib_draw(16 * 24, 16, reslib_trace_pixel), id, names) &&
           reslib_bitmap(u, u"TB_NORMAL_16", reslib_draw(16 * RESLIB_SESSION_TOOL_IMAGES, 16, reslib_session_tool_pixel), id, names) &&
           reslib_bitmap(u, u"CLASSES", reslib_draw(16 * 13, 16, reslib_class_pixel), id, names) &&
           reslib_bitmap(u, u"EXPLORER", reslib_draw(16 * 14, 16, reslib_explorer_pixel), id, names) &&
           reslib_tsm_cursors(u, id, names) && reslib_apl_icon(u, id, names);
}

}  // namespace

bool reslib_add(ResourceUpdate *u) {
    std::string library, program;
    uint32_t id = RES_LIBRARY_NAMES;
    for (const ReslibMenu &m : ReslibLibraryMenus)
        if (!reslib_menu(u, m, ++id, &library)) return false;
    for (bool themed : {false, true}) {
        std::string strip = reslib_glyph_strip(themed);
        library += std::to_string(RES_T_BITMAP) + "\t" + (themed ? "BM_SYSCTLTHEME" : "BM_SYSCTL") + "\t" +
                   std::to_string(++id) + "\n";
        if (!resource_update_add(u, id, strip.data(), strip.size())) return false;
    }
    if (!reslib_pictures(u, &id, &library) || !reslib_dialogs(u, &id, &library)) return false;
    return reslib_menu(u, ReslibSessionMenu, RESLIB_SESSION_MENU, &program) &&
           reslib_menu(u, ReslibDockerMenu, RESLIB_DOCKER_MENU, &program) &&
           reslib_menu(u, ReslibExplorerMenu, RESLIB_EXPLORER_MENU, &program) &&
           resource_update_add(u, RES_LIBRARY_NAMES, library.data(), library.size()) &&
           resource_update_add(u, RES_NAMES, program.data(), program.size());
}
