// Touch gestures of GUI windows: WM_GESTURENOTIFY configures which gestures a window wants, and
// WM_GESTURE becomes GestureZoom, GesturePan, GestureRotate, GestureTwoFingerTap or
// GesturePressAndTap on the innermost object under the gesture that binds it (else on the
// window's own object), its callback run at once. The event message reads the gesture back
// from its information handle (gesture_read_info, the message builder's gesture hook).
//
// Routines: gesture_api_load (the gesture functions, looked up once), gesture_event_of_id,
// gui_gesture_event, gesture_read_info, gesture_api_forget.
#pragma once

#include <cstdint>

#include "gui/events/evmessage.h"
#include "host/window/input.h"
#include "memory/ws.h"

const int EV_GESTURE = 490, EV_GESTURE_ZOOM = 493, EV_GESTURE_PAN = 494, EV_GESTURE_ROTATE = 495,
          EV_GESTURE_TWO_FINGER_TAP = 496, EV_GESTURE_PRESS_AND_TAP = 497;
// Pan configured as single-finger vertical and horizontal with inertia, the gutter blocked.
const uint32_t GESTURE_PAN_WANT = 22, GESTURE_PAN_BLOCK = 8;

// The gesture functions of the system, looked up on first use; null when it has none.
const QwGestureApi *gesture_api_load();
// Forgets the lookup (the next use looks again).
void gesture_api_forget();
// The event of a gesture id (zoom 493 … press-and-tap 497), 0 for ids that raise nothing.
int gesture_event_of_id(uint64_t id);
// WM_GESTURE or WM_GESTURENOTIFY of object i's window: 1 when the message was consumed (the
// window procedure answers *result), 0 when it goes on to default processing.
int gui_gesture_event(Word i, uint64_t window, uint32_t msg, uint64_t wp, int64_t lp, int64_t *result);
// The message builder's reading of a gesture handle: its flags, its location in the pixels of
// the window of object index (or of its nearest ancestor with a window), its argument; 0 when
// the handle cannot be read.
int gesture_read_info(Word index, int64_t handle, QdqGesture *out);
