// The Animation object: a silent AVI clip in an animation control ("SysAnimate32", the window
// class "QuorvaAnimationCtl"), opened from the file or resource its File names, played,
// stopped and closed by the methods AnimOpen (290), AnimClose (291), AnimPlay (292) and
// AnimStop (293). The control notifies its parent when a play starts and stops, which the form
// turns into AnimStarted and AnimStopped.
//
// A clip from a module's resource keeps the module under window property key 7 while it is
// open (no module can be loaded here, so the key is only ever removed). While a clip is being
// opened, anim_opening is set; the control's resizing to the clip then asks the object's
// Configure, which may refuse it (its stored extent is brought up to date afterwards). Made with a File, the
// control opens it as it is made, signalling nothing when it cannot.
//
// Routines: anim_method, anim_open, anim_open_resource, anim_close, animation_stop (the
// destroyer's), animation_open_at_creation, anim_find_resource (the control's finder of the program's
// own clips).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int GC_ANIMATION = 82;
const int32_t WPROP_ANIM_MODULE = 7;
const int64_t ANIM_EV_OPEN = 290, ANIM_EV_CLOSE = 291, ANIM_EV_PLAY = 292, ANIM_EV_STOP = 293;
// A resource number not given.
const int32_t ANIM_NO_RESOURCE = INT32_MIN;

// Set while an Animation's clip is being opened; cleared on every way out of anim_open.
extern bool anim_opening;

// The four methods: numbers are AnimPlay's repeat count, first and last frame (-1 the clip's
// last). AnimOpen takes a source from the message first (3 items: a file; 4 items: a module and
// a resource), which becomes the object's File. Nonzero on success.
int anim_method(Word index, int64_t event, const int32_t numbers[3]);
// Opens the clip the File names, closing any open one first: nonzero when one was opened, 0
// when the file is one the control refuses ("AVI file includes sound data or is in a format
// not supported by the Animation object." to the status output). FILE ERROR 2 for a missing
// file or a module; DOMAIN ERROR for a resource the program lacks, or no source at all.
int anim_open(Word index);
// A resource clip: kinds 2, 3 and 8 (a module: FILE ERROR 2, no module can be loaded) and 9 (the
// program's own: resource a text, or number); 0 for any other kind. Below common controls 4.71
// the status message "Version 4.71 or above of COMCTL32.DLL is required to load an AVI
// resource." and NONCE ERROR.
int anim_open_resource(const char16_t *module, const char16_t *resource, int32_t number, int kind, Word index);
// Stops and closes the clip, the key-7 entry removed.
void anim_close(Word index);
// The clip the File names opened as the control is made (its window procedure's WM_CREATE), as
// far as it can: nothing is signalled, a clip it cannot open is simply not open.
void animation_open_at_creation(QwHwnd w);
// The program's AVI resource of that name ("#n" for a number), for the control.
uint8_t *anim_find_resource(const char16_t *name, size_t *length);
