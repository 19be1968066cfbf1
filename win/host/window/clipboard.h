// qwin's clipboard store and global memory, in-process only: one clipboard, its formats with
// their data handles (see the formats below), the owner window and the window that has it open. Delayed rendering: a
// format set with no data is asked of its owner (WM_RENDERFORMAT, synchronously) when someone
// reads it; the owner's destruction first asks it for everything (WM_RENDERALLFORMATS);
// emptying tells the previous owner (WM_DESTROYCLIPBOARD); the viewers' chain hears of changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/window/user.h"

typedef uint32_t QwGlobal;  // a global memory handle; 0 none

// ---- Global memory ----

constexpr uint32_t GMEM_FIXED = 0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40;
QwGlobal qw_global_alloc(uint32_t flags, size_t size);
void *qw_global_lock(QwGlobal h);     // null for a stale handle
bool qw_global_unlock(QwGlobal h);    // whether it is still locked
QwGlobal qw_global_realloc(QwGlobal h, size_t size, uint32_t flags);  // 0 when refused
size_t qw_global_size(QwGlobal h);
QwGlobal qw_global_free(QwGlobal h);  // 0 when freed, h when not
size_t qw_global_count();             // live blocks (leak checks)

// ---- The clipboard ----

// CF_BITMAP and CF_PALETTE hold drawing objects (a bitmap, a logical palette) that the store
// deletes; CF_METAFILEPICT a block of mapping mode, x and y extents (i32 each) and the metafile's
// handle (64 bits), whose metafile goes with the block; every other format a global block. A
// clipboard holding CF_TEXT or CF_UNICODETEXT without the other gives the other as well (bytes as
// the first 256 characters, characters past 255 as '?'), made when first asked for.
constexpr uint32_t CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_OEMTEXT = 7, CF_DIB = 8, CF_PALETTE = 9,
    CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14, CF_HDROP = 15;
constexpr size_t QW_METAFILEPICT_BYTES = 24;
const uint32_t QW_CF_REGISTERED = 0xC000;

bool qw_open_clipboard(QwHwnd h);     // false while another window holds it open
bool qw_close_clipboard();
// Frees every format's data, tells the previous owner, and makes the opener the owner.
bool qw_empty_clipboard();
// Sets a format's data (0: rendered later by the owner); answers data, 0 when refused (the
// clipboard is not open by the caller and no rendering is asked for).
QwGlobal qw_set_clipboard_data(uint32_t format, QwGlobal data);
// A format's data, rendered by the owner first when delayed; 0 when absent.
QwGlobal qw_get_clipboard_data(uint32_t format);
uint32_t qw_enum_clipboard_formats(uint32_t format);  // 0 starts; 0 after the last
bool qw_is_clipboard_format_available(uint32_t format);
// The Unicode text on the clipboard (opened and closed for the reading window h) before its
// first NUL; false, with the text empty, when the clipboard cannot be opened.
bool qw_clipboard_text(QwHwnd h, std::u16string *text);
// The clipboard emptied (opened and closed for window h) and given the text as its Unicode text;
// false when it cannot be opened or the memory is not had.
bool qw_set_clipboard_text(QwHwnd h, const std::u16string &text);
int qw_count_clipboard_formats();
QwHwnd qw_get_clipboard_owner();
QwHwnd qw_get_open_clipboard_window();
// The id of a format name (compared without case), from 0xC000; 0 for an empty name.
uint32_t qw_register_clipboard_format(const char16_t *name);
int qw_get_clipboard_format_name(uint32_t format, char16_t *buf, int size);

// The clipboard viewers' chain (any thread): SetClipboardViewer makes h the first viewer,
// sends it WM_DRAWCLIPBOARD and answers the viewer before it (0: none), which h keeps as its
// next; ChangeClipboardChain takes remove out (its next taking its place), telling the first
// viewer (WM_CHANGECBCHAIN, wParam remove, lParam next: each passes it on until the one whose
// next is remove) unless remove was the first. A closing after the contents changed posts
// WM_DRAWCLIPBOARD to the first viewer (posted: viewers may be other threads'), which passes it
// on to its next.
// A change's notice is posted to a viewer by qw_clipboard_notify (also a viewer passing it on to
// its next) and counted, as a thread that will post, until the viewer has told its own
// listeners and calls qw_clipboard_notice_done; a virtual wait meanwhile waits for real.
bool qw_clipboard_notify(QwHwnd viewer);
void qw_clipboard_notice_done();
QwHwnd qw_get_clipboard_viewer();
QwHwnd qw_set_clipboard_viewer(QwHwnd h);
bool qw_change_clipboard_chain(QwHwnd remove, QwHwnd next);

// For user.cpp: the window is being destroyed.
void clip_window_destroying(QwHwnd h);
