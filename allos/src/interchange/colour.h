// JSON and XML colouring for the editor: one class code per character of a window's lines
// joined end to end. Each colouring is a dfn held as text, fixed and run on the lines; its
// classes are mapped to the editor's codes here.
//
// Routines: colour_run (the dfn fixed and run through run_now as "[JSON_COLOR]" with thread
// switching suspended), json_colour (int8 codes D–K, or none), xml_colour (char8 codes L–S, all S
// on failure), xml_join_lines.
#pragma once

#include "memory/ws.h"

// The lines (a nested vector of character vectors, as the editor keeps them) → a new int8
// vector of the editor's JSON codes 'D' to 'K', one per character; or 0 when the dfn failed,
// and the window is not recoloured.
Word json_colour(Word lines);
// The lines → a new char8 vector of the editor's XML codes 'L' to 'S', one per character of the
// joined lines; all 'S' when the dfn failed.
Word xml_colour(Word lines);
// The lines end to end as one new char32 vector.
Word xml_join_lines(Word lines);
// Fixes the dfn text and runs it on *argument under the name "[JSON_COLOR]", with thread
// switching suspended. 0 and the result in *result (the caller's), or non-zero and no result
// when fixing or running failed. Never raises and never writes to the session.
int colour_run(const char *dfn_text, Word *result, Word *argument);

// The dfn texts the colourings run; tests put a failing text in their place.
extern const char *colour_json_dfn;
extern const char *colour_xml_dfn;
