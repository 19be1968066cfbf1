// The editor's script services of the object layer: the two lines that start a new script, and
// the labels of the editor's fix menu items, which say whether each fixes the whole script or
// only its functions.
//
// Routines: script_head_text, script_fix_item_label, script_fix_menu_labels (by object kind and
// fix-whole-script preference).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"
#include "memory/ws.h"

// Editor fix menu items.
enum ScriptFixItem : uint32_t {
    FIX_ITEM_FIX = 16387, FIX_ITEM_FIX_SCRIPT = 16535, FIX_ITEM_EXIT_FIX = 16394, FIX_ITEM_EXIT_FIX_SCRIPT = 16534,
};
// Editor object kinds of a namespace, class or interface script.
const int32_t SCRIPT_OBJECT_KINDS = 0x700;

// ":Class <name>" and ":EndClass" for kind 512, ":Interface …" for 1024, else ":Namespace …":
// a nested vector of two char32 lines (count 1).
Word *script_head_text(Word *symbol, int32_t kind);
// The label of a fix item for an object of the kind (a script when it has a bit of 0x700) under
// the window's fix-whole-script preference; null for another item.
const char16_t *script_fix_item_label(uint32_t item, int32_t object_kind, bool whole_script);
// Each of the four fix items the menu holds takes its label.
void script_fix_menu_labels(QwMenu menu, int32_t object_kind, bool whole_script);

// ---- The script formatter (scriptformat.cpp) ----
// Lines are laid out one indentation step (the editor's TabStops) a nesting level; functions
// in del form and dfns over several lines take their canonical listing form, or stay as they
// are when they do not fix.

// Formats the lines in Rarg (a nested vector of character vectors, released); the formatted
// lines are in Rslt.
void script_format();
// The current line of the FixFrame at nesting depth: indented anew unless it is a comment;
// answers the depth for the next line.
int script_format_line(int depth);
// The depth after the current line: :Namespace, :Class, :Interface and :Property open a level,
// their :End words close one (never below 0).
int script_depth_after(int depth);
// Whether the current line stands one level out (:Access, :Implements, :EndClass…, after an
// optional attribute in brackets).
bool script_is_outdented();
// From the del line at the cursor to the del that closes it: that function formatted; without
// a closing del the lines stay as they are and the cursor goes past the last line.
void script_format_del_block(int depth);
// Lines first..last as one function (a dfn, or a del function whose dels are blanked), fixed
// and replaced by their canonical lines; a text that does not fix keeps its lines. The cursor
// ends on line last.
void script_format_function(int depth, Word first, Word last, bool dfn);
// Canonical line k (from 1; empty past the end) at depth: a comment line unmarked as it is,
// else the depth's blanks, the del mark or a blank, and the line with its comment shifted.
std::u32string script_function_line(int depth, const std::vector<std::u32string> &canonical, Word k, bool mark);
// The current line of the FixFrame becomes line (the lines are the frame's private copy).
void script_replace_line(const std::u32string &line);
// The line's first del (past blanks) becomes a blank.
void script_blank_del(std::u32string &line);
// A comment that follows two or more leading blanks moves to the second position; the line
// keeps its length.
std::u32string line_shift_comment(const std::u32string &line);
// Whether the first character past blanks is "⍝".
bool line_is_comment(const std::u32string &line);
