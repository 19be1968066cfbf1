// qwin's user input: pointer and key events posted as the user gives them. The test driver
// (qwt_click, qwt_key) and the display presenter (present.h) both come in through here, so a
// click on a shown window and a click a test makes reach the procedures alike.
//
// Holds: the window under a point (qw_input_window_at; qw_window_from_point from screen
// coordinates), mouse messages (qw_input_mouse, which also moves the pointer and, with no capture,
// has the window under it choose the cursor), the wheel (qw_input_wheel, WM_MOUSEWHEEL,
// WM_MBUTTONDOWN, WM_MBUTTONUP, the double clicks' numbers), keys with the character they type (qw_input_key, VK_PACKET), the
// key states (qw_input_key_state at once, qw_input_key_taken as the thread takes a key), DragDetect over the queued pointer (qw_drag_detect), and the
// touch-gesture records (WM_GESTURE's information handles, the gesture configuration of a
// window): touch input does not exist here, so the gesture functions are there only when the
// test driver says a touch screen is (qw_gesture_api).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The messages no model answers yet: the middle button and the wheel (wParam: the MK_ flags in
// the low word, the signed distance in the high word, WHEEL_DELTA a notch; lParam: the pointer
// in screen coordinates).
constexpr uint32_t WM_MBUTTONDOWN = 0x207, WM_MBUTTONUP = 0x208, WM_MOUSEWHEEL = 0x20A;
// The double clicks, as the notification area reports them (qwin's input sends none).
constexpr uint32_t WM_LBUTTONDBLCLK = 0x203, WM_RBUTTONDBLCLK = 0x206, WM_MBUTTONDBLCLK = 0x209;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr int32_t WHEEL_DELTA = 120;
// The virtual key of a character typed with no key of its own (an APL symbol of the layout).
constexpr int32_t VK_PACKET = 0xE7;

// The deepest visible window below top (top itself when no child holds it) under *p, given in
// top's window coordinates and answered in the found window's client coordinates; 0 when the
// point is outside top or top is not a live window.
QwHwnd qw_input_window_at(QwHwnd top, QwPoint *p);
// WindowFromPoint: the deepest visible window under a screen point, searching the top-level
// windows from the top of the z-order (a layered window that lets the mouse through, WS_EX_LAYERED
// with WS_EX_TRANSPARENT, is passed over); 0 over no window.
QwHwnd qw_window_from_point(QwPoint screen);
// Posts a mouse message to h at (x, y), its client coordinates, with keys in wParam, and moves
// the pointer there; false and nothing posted when h is stale or disabled (or an ancestor is).
// A left press or release on h's own scroll bar is posted as WM_NCLBUTTONDOWN or
// WM_NCLBUTTONUP (wParam the hit-test code, lParam the screen point), and so are the moves
// and the release while h drags the thumb of such a bar (WM_NCMOUSEMOVE). A press or release of a
// button also sets its key state (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON held or not).
bool qw_input_mouse(QwHwnd h, uint32_t msg, uint64_t keys, int32_t x, int32_t y);
// Posts a wheel notch count (positive away from the user) to h; (x, y) screen coordinates.
bool qw_input_wheel(QwHwnd h, int32_t delta, uint64_t keys, int32_t x, int32_t y);
// A key going down (with ch, when not 0, as the character it types) or up, posted to h (0: the
// focus window); false when the window is stale or disabled. The key's async state changes at
// once; the thread's when it takes the message (at once when none was posted).
bool qw_input_key(QwHwnd h, bool down, int32_t vk, char16_t ch);
// A key message taken off the queue (or dropped with its window): the thread's state of its
// key follows it. Other messages change nothing.
void qw_input_key_taken(uint32_t msg, uint64_t vk);
// Whether the last key the thread took going down was Alt (no other key since it went down):
// its release then asks for the menu bar, as the default procedure's Alt key-up does.
bool qw_alt_pressed_alone();
// GetDoubleClickTime: the longest time between two clicks of a double click (500 ms; tests set
// it with qwt_set_double_click_time, 0 the default again; the reset puts it back).
uint32_t qw_get_double_click_time();
void qwt_set_double_click_time(uint32_t ms);
// Records a key going down or up in both key states at once, with no message (bit 15 held; bit
// 0 flips on each press): the buttons, and modifiers that changed while no key came to us.
void qw_input_key_state(int32_t vk, bool down);
// DragDetect: with the left button held down at the screen point p over h, whether the user
// drags. The pointer messages already queued (the driver's or the presenter's) are read: a move
// more than SM_CXDRAG pixels across or SM_CYDRAG down from p answers true (the moves up to it
// are taken off the queue); a button-up first answers false and stays queued, for the window
// to see its click end; so does Escape (taken). With nothing more queued the wait goes on for
// the next input on the real clock and answers false on the virtual one. h holds the capture
// meanwhile. False for a stale handle or a window of another thread.
bool qw_drag_detect(QwHwnd h, QwPoint p);

// ---- Touch gestures ----

constexpr uint32_t WM_GESTURE = 0x119, WM_GESTURENOTIFY = 0x11A;
constexpr uint32_t GID_BEGIN = 1, GID_END = 2, GID_ZOOM = 3, GID_PAN = 4, GID_ROTATE = 5, GID_TWOFINGERTAP = 6,
                   GID_PRESSANDTAP = 7;
constexpr uint32_t GF_BEGIN = 1, GF_INERTIA = 2, GF_END = 4;
constexpr uint32_t GC_ZOOM = 1, GC_ROTATE = 1;

// What a gesture information handle holds (the location in screen coordinates); 56 bytes as
// the records of the gesture functions are laid out.
struct QwGestureInfo {
    uint32_t cbSize;
    uint32_t dwFlags;
    uint32_t dwID;
    uint32_t pad0;
    uint64_t hwndTarget;
    int16_t x, y;
    uint32_t dwInstanceID;
    uint32_t dwSequenceID;
    uint32_t pad1;
    uint64_t ullArguments;
    uint32_t cbExtraArgs;
    uint32_t pad2;
};
static_assert(sizeof(QwGestureInfo) == 56, "a gesture record is 56 bytes");
// One entry of a window's gesture configuration (12 bytes).
struct QwGestureConfig {
    uint32_t dwID, dwWant, dwBlock;
};
// The gesture functions as a program finds them by name: reading a handle (false for a
// handle that is not open or a record whose cbSize is not 56), closing it, configuring a
// window (false for a stale window or an entry size other than 12).
struct QwGestureApi {
    bool (*get_info)(uint64_t handle, QwGestureInfo *info);
    bool (*close_handle)(uint64_t handle);
    bool (*set_config)(QwHwnd h, uint32_t reserved, uint32_t count, const QwGestureConfig *configs, uint32_t size);
};
// The gesture functions, or null when the system has none (always, unless the test driver
// says a touch screen is present).
const QwGestureApi *qw_gesture_api();
// Default processing of WM_GESTURE: a child passes it to its parent; a top-level window
// closes the information handle. Answers 0.
int64_t qw_gesture_default(QwHwnd h, uint64_t wp, int64_t lp);
