// qwin's windows: classes, window records and their tree, window procedures with subclassing,
// creation and destruction, z-order, show states and placement, focus, active window and
// capture, text, lookups, sends, menus and scroll information. Everything runs on the thread
// that made the window, except qw_post (msgloop.h), which any thread may call.
//
// Calls follow the failure answers of the platform calls they stand for: a stale handle, an
// unknown class or a filter that matches nothing gives 0, null or false, never a fault and
// never an APL error. A window procedure may throw the interpreter's error exception: every
// routine here changes the tree and the queues before or after a call into a procedure, never
// across one.
//
// Handles are nonzero 32-bit integers above 512 (see qwtable.h): windows, menus, drawing
// objects, DCs and global memory each have their own table.
//
// Holds: qwin's windows (qw_): classes, the window tree with its z-order, window procedures and
// subclass chains, creation with its hook, the thread's WH_CBT hooks (creation, destruction,
// focus and activation notices) and WH_KEYBOARD hooks (qw_keyboard_hook_call, called by qw_peek as it takes a key-down
// or key-up message, a nonzero answer dropping it), destruction, sends, window words, geometry,
// show states and placement (qw_animate_window shows at once; minimised windows arranged as icons:
// qw_arrange_icons, qw_arrange_iconic_windows), focus, active window and capture
// with the focus listener, the pointer position (qw_set_cursor_pos, qw_get_cursor_pos), key states
// (qw_get_keyboard_state), the ShowCursor count (qw_show_cursor), menus (item texts, qw_delete_menu
// by position or command, qw_draw_menu_bar), the child-window walk (qw_enum_child_windows), scroll
// information; the window record QwWindow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef uint32_t QwHwnd;  // a window; 0 none
typedef uint32_t QwMenu;  // a menu; 0 none

// A window procedure: (window, message, wParam, lParam) → the answer.
typedef int64_t (*QwWndProc)(QwHwnd, uint32_t, uint64_t, int64_t);

struct QwRect {
    int32_t left, top, right, bottom;
};
inline bool qw_equal_rect(const QwRect *a, const QwRect *b) {
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
struct QwPoint {
    int32_t x, y;
};

// ---- Messages: the platform's numbers; WM_USER (1024) up are the program's private messages ----

constexpr uint32_t WM_NULL = 0, WM_CREATE = 0x01, WM_DESTROY = 0x02, WM_MOVE = 0x03, WM_SIZE = 0x05,
    WM_ACTIVATE = 0x06, WM_SETFOCUS = 0x07, WM_KILLFOCUS = 0x08, WM_ENABLE = 0x0A, WM_SETTEXT = 0x0C,
    WM_GETTEXT = 0x0D, WM_GETTEXTLENGTH = 0x0E, WM_PAINT = 0x0F, WM_CLOSE = 0x10, WM_QUIT = 0x12,
    WM_ERASEBKGND = 0x14, WM_SHOWWINDOW = 0x18, WM_CHILDACTIVATE = 0x22, WM_QUERYDRAGICON = 0x37, WM_WINDOWPOSCHANGED = 0x47, WM_HELP = 0x53,
    WM_STYLECHANGED = 0x7D, WM_NCCREATE = 0x81, WM_NCDESTROY = 0x82, BM_GETCHECK = 0xF0,
    BM_SETCHECK = 0xF1, WM_KEYDOWN = 0x100, WM_KEYUP = 0x101, WM_CHAR = 0x102, WM_SYSKEYDOWN = 0x104,
    WM_SYSKEYUP = 0x105, WM_SYSCHAR = 0x106, WM_INITDIALOG = 0x110, WM_COMMAND = 0x111,
    WM_TIMER = 0x113, WM_PARENTNOTIFY = 0x210, WM_MOUSEMOVE = 0x200, WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202,
    WM_RBUTTONDOWN = 0x204, WM_RBUTTONUP = 0x205, WM_CAPTURECHANGED = 0x215, WM_DROPFILES = 0x233,
    WM_RENDERFORMAT = 0x305, WM_RENDERALLFORMATS = 0x306, WM_DESTROYCLIPBOARD = 0x307,
    WM_USER = 0x400;
// System broadcasts to the top-level windows: colours, settings (the old name of
// WM_SETTINGCHANGE), activation of the application (wParam 1 on, 0 off), display mode (wParam
// bits per pixel, lParam width in the low word and height in the high word), the theme; the
// clipboard viewers' chain (clipboard.h); the owner-drawn item's measure.
constexpr uint32_t WM_SYSCOLORCHANGE = 0x15, WM_WININICHANGE = 0x1A, WM_ACTIVATEAPP = 0x1C,
    WM_MEASUREITEM = 0x2C, WM_DISPLAYCHANGE = 0x7E, WM_DRAWCLIPBOARD = 0x308, WM_CHANGECBCHAIN = 0x30D,
    WM_THEMECHANGED = 0x31A;

// Scrolling, MDI, edit and combo messages; the scroll codes of WM_HSCROLL and WM_VSCROLL.
constexpr uint32_t EM_SETRECT = 0xB3, EM_SETRECTNP = 0xB4, WM_HSCROLL = 0x114, WM_VSCROLL = 0x115,
    CB_GETITEMHEIGHT = 0x154, WM_MDIACTIVATE = 0x222, WM_MDIRESTORE = 0x223, WM_MDIMAXIMIZE = 0x225,
    WM_MDITILE = 0x226, WM_MDICASCADE = 0x227, WM_MDIGETACTIVE = 0x229;
constexpr uint32_t SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
// Mouse key-state flags of the mouse messages; virtual keys of the buttons and the modifiers.
constexpr uint32_t MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8;
constexpr int32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12;

// WM_HELP's lParam: what asked for help (1 a control, 2 a menu), the control's id (-1 none),
// its window, its help context and the mouse position on the screen.
struct QwHelpInfo {
    uint32_t size;
    int32_t context_type, ctrl_id;
    QwHwnd item;
    uint64_t context_id;
    QwPoint mouse;
};

// WM_ACTIVATE's wParam.
constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;

// ---- Styles ----

constexpr uint32_t WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
    WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
    WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u, WS_MAXIMIZE = 0x01000000u,
    WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u,
    WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u, WS_SYSMENU = 0x00080000u,
    WS_THICKFRAME = 0x00040000u, WS_TABSTOP = 0x00010000u, WS_MINIMIZEBOX = 0x00020000u,
    WS_MAXIMIZEBOX = 0x00010000u, WS_EX_DLGMODALFRAME = 0x1, WS_EX_NOPARENTNOTIFY = 0x4,
    WS_EX_TOPMOST = 0x8, WS_EX_TRANSPARENT = 0x20, WS_EX_ACCEPTFILES = 0x10, WS_EX_TOOLWINDOW = 0x80,
    WS_EX_CLIENTEDGE = 0x200, WS_EX_LAYERED = 0x80000;

// ---- Classes ----

// A class's brush: 0 none, else a brush handle (gdi.h) or a system colour index + 1.
struct QwClassInfo {
    const char16_t *name;
    QwWndProc proc;  // null: qw_def_window_proc
    uint32_t style;
    uint32_t background;
    uint64_t icon = 0, icon_small = 0;  // the class's icons (GCLP_HICON, GCLP_HICONSM below)
};

// Registers a class; 0 when the name is taken (names compare without case) or empty, else a
// nonzero class number.
uint32_t qw_register_class(const QwClassInfo *info);
// Removes a class; false when it is unknown or a window of it lives.
bool qw_unregister_class(const char16_t *name);
// Whether a class of that name is registered. This, qw_get_class_info and qw_create_window register
// a system class (classes.h) the first time its name is asked for.
bool qw_class_exists(const char16_t *name);
// GetClassInfoExW: the class's name (valid while it stays registered), procedure, style and
// background; false for an unknown name.
bool qw_get_class_info(const char16_t *name, QwClassInfo *info);
// The class name of a window into buf (at most size - 1 units and a 0); its length, 0 for none.
int qw_get_class_name(QwHwnd h, char16_t *buf, int size);
// The background brush of a window's class (QwClassInfo's background), 0 for none.
uint32_t qw_window_class_background(QwHwnd h);
// Class words of a window's class (GetClassLongPtrW, SetClassLongPtrW): GCLP_HICON and
// GCLP_HICONSM are the big and small icons every window of the class shows unless it was given
// its own (0 for none). The setter answers the previous value; both answer 0 for a stale handle
// or an unknown index.
constexpr int32_t GCLP_HICON = -14, GCLP_HICONSM = -34;
int64_t qw_get_class_long(QwHwnd h, int32_t index);
int64_t qw_set_class_long(QwHwnd h, int32_t index, int64_t value);

// A window's own icons. WM_SETICON (wParam ICON_SMALL or ICON_BIG, lParam the icon, 0 for none)
// answers the icon it replaces and has a captioned window's bar painted again; WM_GETICON
// answers the window's icon of that kind, ICON_SMALL2 its small icon or else its big one. The
// default procedure keeps them; a window's icons go with it and are not freed with it.
constexpr uint32_t WM_GETICON = 0x7F, WM_SETICON = 0x80;
constexpr uint64_t ICON_SMALL = 0, ICON_BIG = 1, ICON_SMALL2 = 2;
// The icon the window is shown with: with big its big icon, else its small one, else its
// class's of the same size, else its class's other one; 0 when it has none. The caption bar
// draws the small one, the presenter hands both to the display.
uint64_t qw_window_icon(QwHwnd h, bool big);

// ---- Creation and destruction ----

// The creation hook: told of each window before its first message, with its handle and class
// name; answering false refuses the creation. Answers the hook it replaces.
typedef bool (*QwCreateHook)(QwHwnd, const char16_t *class_name);
QwCreateHook qw_set_create_hook(QwCreateHook hook);

// Hooks of a thread (SetWindowsHookEx): WH_CBT and WH_KEYBOARD, for the calling thread (thread
// 0 or its own id). The latest hook is called first and passes the notice on with qw_call_next_hook_ex
// (0 after the last). CBT notices: HCBT_CREATEWND (wp the window) after the creation hook and
// before the window's first message, a nonzero answer refusing the creation; HCBT_DESTROYWND
// (wp the window) once per window as its destruction starts, before its owned windows and
// children go; HCBT_ACTIVATE (wp the window, lp a QwCbtActivate) before a window becomes the
// active one, and HCBT_SETFOCUS (wp the window gaining the focus, lp the one losing it, either
// may be 0) before every focus change, a nonzero answer cancelling the change (and a focus
// change whose activation was cancelled). qwin's reset drops the hooks of the calling thread.
constexpr int32_t WH_CBT = 5, HCBT_CREATEWND = 3, HCBT_DESTROYWND = 4, HCBT_ACTIVATE = 5, HCBT_SETFOCUS = 9;
struct QwCbtActivate {
    int32_t fMouse;      // activated by a click (qwin's activations are all by call: 0)
    QwHwnd hWndActive;  // the active window until now
};
// Keyboard notices (code HC_ACTION, wp the virtual key, lp the key message's lParam) come as a
// key-down or key-up message is taken off the queue; a nonzero answer drops the message.
constexpr int32_t WH_KEYBOARD = 2, HC_ACTION = 0;
typedef int64_t (*QwHookProc)(int32_t code, uint64_t wp, int64_t lp);
// Answers the hook's handle, 0 when refused (another kind or thread, no procedure).
uint64_t qw_set_windows_hook_ex(int32_t kind, QwHookProc proc, uint64_t thread);
bool qw_unhook_windows_hook_ex(uint64_t hook);
int64_t qw_call_next_hook_ex(uint64_t hook, int32_t code, uint64_t wp, int64_t lp);
// The keyboard hooks of the calling thread on a key message (0 when there are none).
int64_t qw_keyboard_hook_call(uint64_t vk, int64_t lp);

// Creates a window: (x, y) in the parent's client coordinates (screen for a top-level
// window), id is the control id of a child (the menu of a top-level window when not 0: one
// that is no live menu refuses the creation). The hook runs, then WM_NCCREATE (0 refuses) and
// WM_CREATE (-1 refuses), then the window is shown when WS_VISIBLE was asked. A refused
// creation leaves no window and answers 0.
QwHwnd qw_create_window(uint32_t ex_style, const char16_t *class_name, const char16_t *text,
                        uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                        QwHwnd parent, uint64_t id, int64_t param);
// Destroys the window with its owned windows and its children (each child before its parent),
// each getting WM_DESTROY and WM_NCDESTROY; answers false for a stale handle.
bool qw_destroy_window(QwHwnd h);
// Destroys every top-level window (and so every window): the program's end and the test driver's reset.
void qw_destroy_top_windows();
bool qw_is_window(QwHwnd h);
// The number of live windows (leak checks); the desktop is not counted.
size_t qw_window_count();

// ---- Procedures ----

// The default procedure. Among what it does: a right button-up sends the window WM_CONTEXTMENU
// at the screen point, and a child window's WM_CONTEXTMENU goes on to its parent.
int64_t qw_def_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Calls a procedure (one a subclass saved) for a message.
int64_t qw_call_window_proc(QwWndProc proc, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// A direct call of the window's procedure on the calling thread. Refused (0) for a stale
// handle and for a window of another thread (asserted in debug builds: other threads post).
int64_t qw_send(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Sends to every top-level window of the calling thread (the broadcast of a timed send);
// answers 1.
int64_t qw_send_timeout_broadcast(uint32_t msg, uint64_t wp, int64_t lp);
// Replying early to a send: sends are direct calls, so there is never a sender to release.
bool qw_reply_message(int64_t result);

// ---- The window interface of loaded libraries ----
// A library the program loads (a control registered with InprocServer32, a ⎕NA library) makes
// and drives its windows through these C names, which the program exports: it binds them by
// name when it is loaded (weak references, or dlsym). They are the routines above, with a class
// named and given its procedure alone, and a key pressed as the user presses it (qw_input_key,
// the key going down then up).
extern "C" {
uint32_t qwin_register_class(const char16_t *name, QwWndProc proc);
QwHwnd qwin_create_window(uint32_t ex_style, const char16_t *class_name, const char16_t *text, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, QwHwnd parent, uint64_t id);
int32_t qwin_destroy_window(QwHwnd h);
int32_t qwin_move_window(QwHwnd h, int32_t x, int32_t y, int32_t width, int32_t height);
int64_t qwin_def_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int32_t qwin_press_key(QwHwnd h, int32_t vk);
}

// ---- Window words ----

constexpr int32_t GWL_WNDPROC = -4, GWL_HWNDPARENT = -8, GWL_ID = -12, GWL_STYLE = -16,
    GWL_EXSTYLE = -20, GWL_USERDATA = -21;
// A dialog's answer to the message it handled last (a notification's result), read by the
// sender after the dialog procedure answered nonzero.
constexpr int32_t DWLP_MSGRESULT = 0;
// The window word at index; 0 for a stale handle or an unknown index.
int64_t qw_get_window_long(QwHwnd h, int32_t index);
// Sets it and answers the previous value (GWL_WNDPROC: the previous procedure, for a
// subclass to pass messages on to); 0 when refused.
int64_t qw_set_window_long(QwHwnd h, int32_t index, int64_t value);

// ---- Tree ----

QwHwnd qw_desktop();
QwHwnd qw_get_parent(QwHwnd h);      // the parent of a child, the owner of a top-level window
QwHwnd qw_parent_of(QwHwnd h);       // the tree parent (the desktop for a top-level window)
QwHwnd qw_get_owner(QwHwnd h);
QwHwnd qw_get_ancestor_root(QwHwnd h);  // the top-level window above h (h itself when top-level)
bool qw_is_child(QwHwnd parent, QwHwnd h);  // h is below parent
constexpr uint32_t GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
    GW_CHILD = 5;
QwHwnd qw_get_window(QwHwnd h, uint32_t rel);  // siblings in z-order (first is the top)
QwHwnd qw_set_parent(QwHwnd h, QwHwnd parent);   // answers the previous parent
// ChildWindowFromPointEx: the topmost child of parent (not deeper) under a point of parent's
// client area, skipping invisible or disabled children as the flags ask; parent itself over no
// child, 0 outside its client area.
constexpr uint32_t CWP_ALL = 0, CWP_SKIPINVISIBLE = 1, CWP_SKIPDISABLED = 2;
QwHwnd qw_child_window_from_point_ex(QwHwnd parent, QwPoint p, uint32_t flags);
// Every top-level window of a thread (0: the calling one), top first; fn answers false to stop.
typedef bool (*QwEnumProc)(QwHwnd, int64_t);
bool qw_enum_thread_windows(uint64_t thread, QwEnumProc fn, int64_t param);
// EnumChildWindows: every descendant of h (not h), each window before its own children, in
// z-order; the windows are listed first, so fn may destroy or make windows (a window gone by
// its turn is skipped). Answers false when fn stopped the walk.
bool qw_enum_child_windows(QwHwnd h, QwEnumProc fn, int64_t param);
// The thread that made the window, 0 for a stale handle; qw_thread_id is the caller's.
uint64_t qw_window_thread(QwHwnd h);
uint64_t qw_thread_id();
// A top-level window by class name and text (either may be null: any).
QwHwnd qw_find_window(const char16_t *class_name, const char16_t *text);

// ---- Text ----

bool qw_set_window_text(QwHwnd h, const char16_t *text);
int qw_get_window_text(QwHwnd h, char16_t *buf, int size);
int qw_get_window_text_length(QwHwnd h);

// ---- Geometry ----

// The rectangle in screen coordinates; the client rectangle from (0, 0).
bool qw_get_window_rect(QwHwnd h, QwRect *r);
bool qw_get_client_rect(QwHwnd h, QwRect *r);
// The client area's top-left in window coordinates (the non-client insets of the style).
QwPoint qw_client_origin(QwHwnd h);
bool qw_client_to_screen(QwHwnd h, QwPoint *p);
bool qw_screen_to_client(QwHwnd h, QwPoint *p);
bool qw_move_window(QwHwnd h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);

// SetWindowPos: insert_after is a sibling or one of the HWND_ places.
constexpr QwHwnd HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = 0xFFFFFFFFu,
    HWND_NOTOPMOST = 0xFFFFFFFEu;
constexpr uint32_t SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
    SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
bool qw_set_window_pos(QwHwnd h, QwHwnd insert_after, int32_t x, int32_t y, int32_t width,
                       int32_t height, uint32_t flags);
// Sent by qw_set_window_pos before anything changes, lParam the place asked for: the window's
// procedure may change it (where it goes in the z-order, its rectangle, the flags). After the
// change WM_WINDOWPOSCHANGED follows, lParam the place the window took (its flags those of the
// request); qw_show_window sends it too when it shows a hidden window (SWP_SHOWWINDOW).
constexpr uint32_t WM_WINDOWPOSCHANGING = 0x46;
// The sizing and moving loop's start and end (the system's loop, the test driver's, and the
// window manager's move or resize of a shown window); the size types of WM_SIZE.
constexpr uint32_t WM_ENTERSIZEMOVE = 0x231, WM_EXITSIZEMOVE = 0x232;
constexpr uint32_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
struct QwWindowPos {
    QwHwnd hwnd, insert_after;
    int32_t x, y, cx, cy;
    uint32_t flags;
};
// BeginDeferWindowPos, DeferWindowPos, EndDeferWindowPos: the moves are kept in the order they
// were given and made by qw_set_window_pos at the end, one after another. count only sizes the
// list first (it grows). DeferWindowPos answers the handle to go on with, or 0 when the window
// is not one of the thread's: the handle is then closed and nothing of it is applied.
typedef uint32_t QwHdwp;
QwHdwp qw_begin_defer_window_pos(int count);
QwHdwp qw_defer_window_pos(QwHdwp d, QwHwnd h, QwHwnd insert_after, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t flags);
bool qw_end_defer_window_pos(QwHdwp d);
size_t qw_defer_open_count();  // handles begun and not ended (leak checks)

// ---- Show states and placement ----

constexpr int32_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8,
    SW_RESTORE = 9;
// WM_SYSCOMMAND (the command in wParam) and its commands.
constexpr uint32_t WM_SYSCOMMAND = 0x112;
constexpr uint32_t SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060, SC_MOUSEMENU = 0xF090, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120, SC_TASKLIST = 0xF130;
// The edge SC_SIZE sizes from, in its low four bits.
constexpr uint32_t WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5,
    WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;
// Answers whether the window was visible before.
bool qw_show_window(QwHwnd h, int32_t cmd);
// A child that floats is shown over everything of its top-level window, not clipped by its
// parent (as a combo box's dropped list, a popup of its own on the platform, shows): drawn over
// the composed picture and found by the pointer first. False for a stale handle.
bool qw_set_floating(QwHwnd h, bool on);
bool qw_is_window_visible(QwHwnd h);  // false when it or any ancestor is hidden
bool qw_is_iconic(QwHwnd h);
bool qw_is_zoomed(QwHwnd h);
// The minimised windows among children (in that order) laid out as 160 by 28 icons from the left
// of parent's client bottom edge, a new row above when a row is full; answers the height the
// rows take (0 when none is minimised).
int32_t qw_arrange_icons(QwHwnd parent, const std::vector<QwHwnd> &children);
// ArrangeIconicWindows: qw_arrange_icons over parent's children, the one made first first.
int32_t qw_arrange_iconic_windows(QwHwnd parent);
// AnimateWindow: nothing is animated; the window is shown (or with AW_HIDE hidden) at once,
// activated only with AW_ACTIVATE. False for a stale handle.
constexpr uint32_t AW_HOR_POSITIVE = 0x1, AW_HOR_NEGATIVE = 0x2, AW_VER_POSITIVE = 0x4,
    AW_VER_NEGATIVE = 0x8, AW_CENTER = 0x10, AW_HIDE = 0x10000, AW_ACTIVATE = 0x20000,
    AW_SLIDE = 0x40000, AW_BLEND = 0x80000;
bool qw_animate_window(QwHwnd h, uint32_t ms, uint32_t flags);

constexpr uint32_t WPF_RESTORETOMAXIMIZED = 0x2;
struct QwPlacement {
    uint32_t flags;
    int32_t show_cmd;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED
    QwRect normal;     // the restored rectangle, parent client coordinates
};
bool qw_get_window_placement(QwHwnd h, QwPlacement *p);
bool qw_set_window_placement(QwHwnd h, const QwPlacement *p);

// ---- Input state ----

// Answers whether the window was disabled before.
bool qw_enable_window(QwHwnd h, bool enable);
bool qw_is_window_enabled(QwHwnd h);  // false when it or an ancestor is disabled
// Focus, active window and capture of the calling thread: each setter answers the previous.
QwHwnd qw_set_focus(QwHwnd h);
QwHwnd qw_get_focus();
QwHwnd qw_set_active_window(QwHwnd h);
QwHwnd qw_get_active_window();
// Activation by a mouse click (WM_ACTIVATE with WA_CLICKACTIVE); as qw_set_active_window.
QwHwnd qw_activate_by_click(QwHwnd h);
// Before a click activates, the window clicked is asked (wParam its top-level window, lParam the
// hit code and the button message << 16); the default procedure asks a child's parent, else
// answers MA_ACTIVATE. MA_NOACTIVATE and MA_NOACTIVATEANDEAT leave the activation alone.
constexpr uint32_t WM_MOUSEACTIVATE = 0x21;
constexpr int64_t MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4;
// Whether a click on h may activate its top-level window (WM_MOUSEACTIVATE asked).
bool qw_click_may_activate(QwHwnd h);
QwHwnd qw_set_capture(QwHwnd h);
QwHwnd qw_get_capture();
bool qw_release_capture();
// The one pointer position, in screen coordinates: the test driver's mouse input moves it too.
// SetCursorPos answers success; GetCursorPos reads it.
bool qw_set_cursor_pos(int32_t x, int32_t y);
bool qw_get_cursor_pos(QwPoint *out);
// The listener the GUI layer hangs its focus notices on: told after every focus change.
typedef void (*QwFocusListener)(QwHwnd old_focus, QwHwnd new_focus);
QwFocusListener qw_set_focus_listener(QwFocusListener fn);
// A key's state: bit 15 down, bit 0 toggled (the test driver sets them). GetKeyState's is the
// state as of the key messages the thread has taken (a key's changes with its own message, in
// the order the keys came); GetAsyncKeyState's is the state as the input has delivered it,
// also of the keys whose messages are still queued.
int16_t qw_get_key_state(int32_t key);
int16_t qw_get_async_key_state(int32_t key);
// Sets one of the two: the input's (async) or the thread's.
void qw_key_state_set(int32_t key, int16_t state, bool async);
// GetKeyboardState: the 256 keys, bit 7 down and bit 0 toggled.
bool qw_get_keyboard_state(uint8_t out[256]);
// SetKeyboardState: the 256 keys' states as GetKeyboardState gives them (bit 7 down, bit 0
// toggled) become the key states.
bool qw_set_keyboard_state(const uint8_t in[256]);
// Changing a window's focus and mnemonic cues: wParam the action (low word: UIS_SET 1, UIS_CLEAR
// 2, UIS_INITIALIZE 3) and the cues (high word: UISF_HIDEFOCUS 1, UISF_HIDEACCEL 2).
constexpr uint32_t WM_CHANGEUISTATE = 0x127;
// The cues changed: the default handling of WM_CHANGEUISTATE passes it up to the top-level
// window, which sends WM_UPDATEUISTATE (the same wParam) to itself and every window inside it.
constexpr uint32_t WM_UPDATEUISTATE = 0x128;
// ShowCursor: the count after raising (show) or lowering it; the pointer shows while it is >= 0.
int32_t qw_show_cursor(bool show);
// A beep: counted for the tests (qwt_beeps); the bell of the terminal a form is shown on, else
// BEL on standard error when that is a terminal.
bool qw_message_beep(uint32_t kind);
void qw_drag_accept_files(QwHwnd h, bool accept);

// ---- Menus ----

constexpr uint32_t MF_BYCOMMAND = 0, MF_ENABLED = 0, MF_UNCHECKED = 0, MF_STRING = 0,
    MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_BITMAP = 0x4, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_HILITE = 0x80,
    MF_SEPARATOR = 0x800, MF_OWNERDRAW = 0x100, MF_BYPOSITION = 0x400, MF_MENUBREAK = 0x40,
    MF_MENUBARBREAK = 0x20, MF_RIGHTJUSTIFY = 0x4000, MF_SYSMENU = 0x2000;
const uint32_t QW_MENU_FAIL = 0xFFFFFFFFu;
// GetMenuItemInfoW (80 bytes): by position (by_position) or by command id (searching submenus).
// MIIM_TYPE gives the type (MFT_ bits) and, when type_data is given, the text (at most cch - 1
// units and a 0) with cch set to the text's length; MIIM_STATE the MFS_ bits; MIIM_ID the
// command id (0 for a submenu); MIIM_SUBMENU the submenu. False for no such menu or item.
constexpr uint32_t MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_TYPE = 0x10;
constexpr uint32_t MFT_STRING = 0, MFT_BITMAP = 0x4, MFT_OWNERDRAW = 0x100, MFT_SEPARATOR = 0x800;
constexpr uint32_t MFS_GRAYED = 0x3, MFS_CHECKED = 0x8, MFS_HILITE = 0x80, MFS_DEFAULT = 0x1000;
struct QwMenuItemInfo {
    uint32_t cb_size, mask, type, state, id, pad0;
    uint64_t sub_menu;  // a QwMenu
    uint64_t checked_bitmap, unchecked_bitmap, item_data;
    char16_t *type_data;
    uint32_t cch, pad1;
    uint64_t item_bitmap;
};
static_assert(sizeof(QwMenuItemInfo) == 80);
// MIIM_BITMAP: the item's bitmap (item_bitmap; HBMMENU_CALLBACK asks the owner to draw it).
constexpr uint32_t MIIM_BITMAP = 0x80;
constexpr uint64_t HBMMENU_CALLBACK = (uint64_t)-1;
bool qw_get_menu_item_info(QwMenu m, uint32_t item, bool by_position, QwMenuItemInfo *info);
// SetMenuItemInfoW: MIIM_BITMAP sets the item's bitmap, MIIM_STATE its MFS_ bits; the others
// are refused. False for no such menu or item.
bool qw_set_menu_item_info(QwMenu m, uint32_t item, bool by_position, const QwMenuItemInfo *info);
// InsertMenuW by position (MF_BYPOSITION; a position past the end appends) or before the item
// with command id item: id is its command id, or its submenu with MF_POPUP; an owner-drawn item
// (MF_OWNERDRAW) has no text and keeps data as its item data. False for no such menu or
// submenu, or no item of that id.
bool qw_insert_menu(QwMenu m, uint32_t item, uint32_t flags, uint64_t id, const char16_t *text, uint64_t data = 0);
// CheckMenuRadioItem: the items first to last (by position or command id) unchecked but check,
// which is checked with the radio mark (MFT_RADIOCHECK). False when an end is not there.
constexpr uint32_t MFT_RADIOCHECK = 0x200;
bool qw_check_menu_radio_item(QwMenu m, uint32_t first, uint32_t last, uint32_t check, uint32_t flags);
// GetMenuCheckMarkDimensions: the check mark's width (low word) and height (high word).
uint32_t qw_get_menu_check_mark_dimensions();
// An item's bitmap (MIIM_BITMAP), by position; 0 for none.
uint64_t qw_get_menu_item_bitmap(QwMenu m, int pos);
// SetMenuDefaultItem: the item (by position or command id, not searching submenus) becomes the
// menu's one default item (MFS_DEFAULT), QW_MENU_FAIL makes none; false for no such menu or item.
// GetMenuDefaultItem: the default item's position or command id, QW_MENU_FAIL for none.
bool qw_set_menu_default_item(QwMenu m, uint32_t item, bool by_position);
uint32_t qw_get_menu_default_item(QwMenu m, bool by_position);
// HiliteMenuItem by position: the item's MF_HILITE set or cleared; false for no such item.
bool qw_hilite_menu_item(QwMenu m, uint32_t pos, bool on);
QwMenu qw_create_menu();
bool qw_destroy_menu(QwMenu m);  // with its submenus
// DeleteMenu: the item by position, or by command id among the menu's own items; a submenu
// goes with its item. False for no such menu or item.
bool qw_delete_menu(QwMenu m, uint32_t item, uint32_t flags);
// Appends an item: id is its command id, or the submenu with MF_POPUP.
bool qw_append_menu(QwMenu m, uint32_t flags, uint64_t id, const char16_t *text);
// ModifyMenuW: the item at position item (MF_BYPOSITION) or with command id item replaced: id
// its command id, or its submenu with MF_POPUP (the old submenu is left to its owner); with
// MF_OWNERDRAW data is its item data and it has no text, else text is its text. False for no
// such menu, item or submenu.
bool qw_modify_menu(QwMenu m, uint32_t item, uint32_t flags, uint64_t id, const char16_t *text, uint64_t data);
// An item's data (by position): what ModifyMenuW gave an owner-drawn item, else 0.
uint64_t qw_get_menu_item_data(QwMenu m, int pos);
bool qw_set_menu(QwHwnd h, QwMenu m);  // the window's menu bar (0: none)
QwMenu qw_get_menu(QwHwnd h);
// EnableMenuItem and CheckMenuItem: the item by command id (searching submenus) or by
// position; answer the previous state bits, or QW_MENU_FAIL.
uint32_t qw_enable_menu_item(QwMenu m, uint32_t item, uint32_t flags);
uint32_t qw_check_menu_item(QwMenu m, uint32_t item, uint32_t flags);
uint32_t qw_get_menu_state(QwMenu m, uint32_t item, uint32_t flags);
int qw_get_menu_item_count(QwMenu m);
int64_t qw_get_menu_item_id(QwMenu m, int pos);  // -1 for a submenu or no item
QwMenu qw_get_sub_menu(QwMenu m, int pos);
// SetMenuItemInfoW with MIIM_STRING, and GetMenuStringW: an item's text by command id
// (searching submenus) or by position; the getter copies at most size - 1 units and a 0 and
// answers the length (0 for no item).
bool qw_set_menu_item_text(QwMenu m, uint32_t item, uint32_t flags, const char16_t *text);
int qw_get_menu_string(QwMenu m, uint32_t item, char16_t *buf, int size, uint32_t flags);
// DrawMenuBar: the menu bar is painted again with the frame; true for a live window.
bool qw_draw_menu_bar(QwHwnd h);
size_t qw_menu_count();  // live menus (leak checks)
// GetSystemMenu: the window's own copy of its system menu, made on the first call with the
// classic items in the classic order (Restore, Move, Size, Minimize, Maximize, a separator,
// Close, a separator, Switch To); revert destroys the copy and answers 0. The copy goes with
// the window.
QwMenu qw_get_system_menu(QwHwnd h, bool revert);
// RemoveMenu: as qw_delete_menu, but an item's submenu is left to its owner.
bool qw_remove_menu(QwMenu m, uint32_t item, uint32_t flags);

// ---- Scroll information ----

constexpr int32_t SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2;
constexpr uint32_t SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
    SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;
struct QwScrollInfo {
    uint32_t mask;
    int32_t min, max;
    uint32_t page;
    int32_t pos, track_pos;
};
// Sets the parts the mask names, then clamps page to the range's size and pos to
// [min, max - page + 1]; answers the position.
int32_t qw_set_scroll_info(QwHwnd h, int32_t bar, const QwScrollInfo *si, bool redraw);
bool qw_get_scroll_info(QwHwnd h, int32_t bar, QwScrollInfo *si);
int32_t qw_set_scroll_pos(QwHwnd h, int32_t bar, int32_t pos, bool redraw);  // the previous
int32_t qw_get_scroll_pos(QwHwnd h, int32_t bar);
// ShowScrollBar of a window's own bar (SB_HORZ or SB_VERT): its style bit set or cleared and
// the frame measured again; nothing when it already stands so.
void qw_show_scroll_bar(QwHwnd h, int32_t bar, bool show);

// ---- The window record (for the other qwin files) ----

struct QwSurface;
struct QwDraw;
struct QwQueue;
struct QwRgnRects {
    std::vector<QwRect> rects;  // disjoint rectangles
};
struct QwWindow {
    uint32_t cls;                      // class slot
    QwWndProc proc;
    QwQueue *queue;                    // of the thread that made it
    QwHwnd self, parent, owner;        // parent: the tree parent (the desktop for top-level)
    QwHwnd first_child, last_child;    // z-order: first is the top
    QwHwnd next, prev;                 // siblings
    uint32_t style, ex_style;
    uint32_t style_writes;             // SetWindowLongW calls on GWL_STYLE (qwt_style_writes)
    QwRect rect;                       // window rectangle in the parent's client coordinates
    QwRect nc_extra;                   // non-client insets the window took (nonclient.h)
    QwRect normal;                     // restored rectangle (placement)
    uint32_t place_flags;              // WPF_RESTORETOMAXIMIZED
    uint64_t id;
    int64_t user_data;
    int64_t msg_result;  // DWLP_MSGRESULT
    std::u16string text;
    QwMenu menu;
    QwMenu system_menu;                // the copy qw_get_system_menu made, 0 none
    QwScrollInfo scroll[3];
    int32_t check;                     // BM_SETCHECK state of a BUTTON (button.cpp)
    bool destroying;
    // Drawing (gdi.cpp): the pixel surface, the display list and the update region in window
    // coordinates, the erase flag; the non-client area waiting for WM_NCPAINT (nonclient.h).
    QwSurface *surface;
    std::vector<QwDraw> *draws;
    QwRgnRects update;
    bool erase;
    bool nc_dirty;
    bool floating;  // a child shown over everything of its top-level window (qw_set_floating)
    bool paint_listed;  // on its queue's list of windows that may need paint
    // The menu bar's rows, laid out for menu_rows_width (-1: lay out again; nonclient.h).
    mutable int32_t menu_rows = 1, menu_rows_width = -1;
};
// The record of a live window, null otherwise (the desktop has one).
QwWindow *qw_window(QwHwnd h);

// Names of classes and clipboard formats compare without case (ASCII letters).
bool qw_names_equal(const std::u16string &a, const char16_t *b);

// The non-client insets of a window in pixels (left, top, right, bottom): its style's, and
// what it took itself (nonclient.h).
QwRect qw_nc_insets(const QwWindow *w);
// AdjustWindowRectEx: a client rectangle grown by the non-client parts the style words give.
bool qw_adjust_window_rect_ex(QwRect *r, uint32_t style, bool menu, uint32_t ex_style);
// The window's size.
inline int32_t qw_rect_width(const QwRect &r) { return r.right - r.left; }
inline int32_t qw_rect_height(const QwRect &r) { return r.bottom - r.top; }
