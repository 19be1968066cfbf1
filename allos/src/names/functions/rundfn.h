// APL models: primitives and operators that are cheaper to state in APL hand their arguments
// to a dfn or dop held as source text in the program (run_dfn_text).
//
// A model's text is compiled once, by executing it in the root space, and kept in the
// DfnModelCache (RootTable slot 60) under the text's address: one literal is one entry,
// whatever its characters. The compiled block carries DFNF_MODEL, so that the state indicator
// hides what runs inside it. The cache only grows; loading a workspace drops it.
//
// The compile-once DfnModelCache sits in RootTable slot 60, keyed by the text's address; a text is
// compiled by executing it in the root space (execute hands it back from an FnFrame of subtype
// 0xD1) and applied with a frame of subtype 209 on top.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int RT_DFN_MODELS = 60;        // the DfnModelCache
const int DFN_MODEL_SUBTYPE = 209;   // the cache block, and the frames of a model's run
// Words of a model's service frame: the caller's apply offset and apply cursor at the call.
const int MODEL_FRAME_APPLY = 5, MODEL_FRAME_CURSOR = 6;

// Phases of run_dfn_text.
enum RunDfnPhase { RUN_DFN_APPLY = 0, RUN_DFN_COMPILED = 1 };

// Phase 0: applies the model whose null-terminated UTF-8 source is text to Larg (0: monadic)
// and Rarg, and for a dop to the operands of the node in PFUNCTION; the model's result is the
// result of the application. Never returns: the model runs through the main loop, and the
// application ends as any other does. Phase 1 (text unused) is execute's hand-back of the
// compiled text from the FnFrame of subtype 0xD1 on top.
[[noreturn]] void run_dfn_text(int phase, const char *text);

// The number of entries of the cache and the compiled value of the text's entry (uncounted;
// 0 when the text has none or its compilation failed). For tests and tools.
Word run_dfn_cache_size();
Word run_dfn_cached(const char *text);
