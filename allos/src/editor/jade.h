// ⎕ED and ⎕PFKEY.
#pragma once

#include <cstdint>

// ⎕ED: editors opened on the names of Rarg (with Larg's type character, when given).
void quad_ed();
// ⎕PFKEY: a function key's definition read (Rarg the key) or set (Larg the keys).
void quad_pfkey();
// Every playback stopped (the callers' links released).
void pfkey_stop_all();
// The function key being played, -1 for none.
extern int32_t pfkey_playing;
