// Source links: a defined function, a dfn or a class fixed from a script remembers where its
// text lives, in a SourceRef held by its source slot.
//
// Source slot, by object: a defined function's word 11 (FNH_CACHE); a dfn's word 19
// (DFN_SOURCE); a space's class record (the nested vector in word 10 of its NsRecord), item 2
// (word 6); none for anything else, or for a space without a class record. A slot holds 0 or a
// counted reference.
//
// SourceRef (kind 5, class 5, subtype 0x57, 8 words): word 4 the slot count 1, word 5 the
// script (counted), words 6 and 7 the first line and the line count (unsigned 32-bit values).
// Objects fixed from one script share one SourceRef.
//
// Load marks: a defined function's type-word bit 27 and a dfn's flag-word bit 30 say that its
// link is to be rebuilt once a loaded image is in the heap (src_upgrade_after_load).
//
// The only error is WS FULL while a SourceRef is allocated.
//
// Routines: the source slot (src_slot, src_has_link, src_drop_link), SourceRef records
// (src_ref_new), setting and sharing links (src_link_set, src_link_share, into running and
// suspended dfn frames by src_link_frames), src_upgrade_after_load, src_store_line_attrs (the
// editor's line attributes).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const Word SOURCE_REF_TYPE = 0x5575;
const int SOURCE_REF_WORDS = 8;
enum SourceRefWord { SRC_SCRIPT = 5, SRC_FIRST = 6, SRC_COUNT = 7 };

// The source slot of an object (a function, a dfn, a space or a reference to one), or null.
Word *src_slot(Word object);
// Whether the object has a source slot that is not 0; false for null.
bool src_has_link(Word object);
// A defined function's or a dfn's link released and its slot cleared; other objects are left.
void src_drop_link(Word object);
// A new SourceRef (count 1) holding one more reference to the script, or null for a null script.
Word *src_ref_new(Word script, uint32_t first, uint32_t count);
// A new link of the object in *holder: the value of a symbol entry, or the object itself. The
// old link is released; an object without a source slot keeps nothing; a null script clears
// the link.
void src_link_set(Word *holder, Word script, uint32_t first, uint32_t count);
// To's slot takes from's SourceRef (one more reference, to's old link released), and so does
// every running frame of to when it is a dfn, in every APL thread. Nothing happens unless both
// have source slots and from has a link.
void src_link_share(Word from, Word to);
// Every dfn frame of the chain that starts at frames (linked through word 3) running the same
// code as dfn takes the link held in *from_slot.
void src_link_frames(Word frames, const Word *from_slot, Word dfn);
// After a workspace image is in the heap: class sources kept as a plain array of lines are
// wrapped in a SourceRef of first line 0 and count 0; marked functions and dfns get their
// links from their enclosing scripts and lose their marks.
void src_upgrade_after_load();
// The editor's per-line attributes: value replaces item 3 of the source record when it has
// more than 3 items (the old item released). The caller's reference to value is given up in
// every case.
void src_store_line_attrs(Word record, Word value);
