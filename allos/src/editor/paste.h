// Pasting into an edit window: the clipboard (PT and PU Unicode text, PA 8-bit text, the
// interpreter's own format as its display) or the block buffer of a dragged selection (MV moves
// it, DD copies it). Every paste is one undo group with insert mode forced on.
//
// Routines: jedit_paste (PT, PU, PA; no undo record when nothing came), jedit_paste_source (the
// block buffer, RootTable slot 23, before the clipboard and its own format), jedit_paste_records,
// jedit_paste_lines (stream: split, whole lines, join; block: the same column below),
// jedit_move_block (MV and DD: the target corrected for the removed source, the pasted text
// selected), paste_queue_text (a dropped text queued for the paste).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// RootTable slot of the block buffer: the chain of LineRecords a copy or drag captured
// (sel_get_text, RT_SELECTED_TEXT); the records' subtype carries the mode (0 stream, else
// rectangular).
const int BLOCK_BUFFER_SLOT = 23;

void jedit_paste(EditWindowRef *ref, int mode);  // PT 3, PU 2, PA 1
// 1 pasted, 0 nothing: the block buffer first, else the clipboard (source 2: its own format).
int jedit_paste_source(EditWindowRef *ref, int source, int mode);
// The chain's texts pasted; the chain is the caller's.
void jedit_paste_records(EditWindowRef *ref, Word chain, int rectangular);
// Pastes a vector of char32 texts at the cursor under the current insert mode.
void jedit_paste_lines(EditWindowRef *ref, Word texts, int rectangular);
void jedit_move_block(EditWindowRef *ref, int copy);  // MV copy 0, DD copy 1
// Queues a dropped text for the current window's paste: read up to its NUL or limit units, split
// into lines, each appended to the block buffer's chain as a character vector. Answers 1.
int paste_queue_text(const char16_t *text, size_t limit);
