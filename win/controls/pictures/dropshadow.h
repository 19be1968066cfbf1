// Drawing outside an object's own window: the drop shadow of a pop-up comment window (two black
// child windows, 2 pixels wide, along its right and bottom edges, kept in the comment window's
// property store under keys 44 and 45), and the screen drawing window that outlines are drawn
// into, in screen coordinates, while desktop composition is on (a transparent topmost window
// over the virtual screen, of which at most one exists at a time).
//
// Routines: shadow_create, shadow_follow, shadow_destroy, screen_dc_get, screen_dc_release.
#pragma once

#include "host/draw/gdi.h"
#include "host/window/user.h"

const int WPROP_SHADOW_RIGHT = 44, WPROP_SHADOW_BOTTOM = 45;

// Makes the two strips of the comment window as hidden children of parent (0: the desktop,
// where the comment's rectangle is already in screen coordinates and the strips are pop-ups):
// the right strip at (right, top + 2), 2 × (height − 2), the bottom strip at (left + 2,
// bottom), width × 2; strips stored earlier under keys 44 and 45 are destroyed first. False
// when either could not be made (none is kept).
bool shadow_create(QwHwnd comment, QwHwnd parent);
// After the comment window moved or changed size: both strips moved along its new right and
// bottom edges and repainted. Nothing for a window without strips.
void shadow_follow(QwHwnd comment);
// Destroys both strips and removes keys 44 and 45 (the comment window's destruction).
void shadow_destroy(QwHwnd comment);

// A DC to draw on the screen in screen coordinates: without composition the screen's DC; with it
// the DC of a new screen drawing window whose window origin is the virtual screen's origin, or 0
// while one is already out. Released by screen_dc_release, which also destroys that window.
QwHdc screen_dc_get();
void screen_dc_release(QwHdc dc);
