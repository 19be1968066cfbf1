// Dotted names: splitting and resolving qualified names (a.b.c, #.x, ##.y, ⎕SE.z), name lists,
// full names of spaces and symbols, and the evaluation of dotted expressions in a dot frame.
//
// Component markers: a resolved component is a symbol entry or one of the three markers below.
// A name vector is a kind-2 block, its count in type-word bits 4-15, one counted entry per slot
// from word 3; at most 4095 names.
//
// Errors of the name services are raised from "space"; those of the dot step from "parse".
//
// Routines: components (split_dotted_name, ns_resolve_component, the markers NS_MARK_); walks
// (ns_walk_components, ns_path_target, ns_resolve_last); name vectors (ns_name_vector_new,
// ns_name_list, name_vector_rebind); resolution of text (sym_resolve_path, sym_resolve_array,
// is_quad_se); ns_path_normalise; full names (ns_name_length, ns_name_write, ns_current_name,
// sym_full_name, sym_qualified_name, ns_strip_current_prefix); sorted name tables (NameRow,
// name_table_find, name_table_find_exact, cmp_row_number, cmp_name_nocase); the stand-in
// gui_class_find.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const Word NS_MARK_ROOT = 0, NS_MARK_PARENT = -1, NS_MARK_SESSION = -2;
const Word NS_NAME_VECTOR_MAX = 4095;

// Lines of the errors raised from "space" here.
enum DotNameLine {
    DOT_LINE_NOT_CHARS = 201,   // DOMAIN ERROR: split_dotted_name of no characters
    DOT_LINE_RANK = 202,        // RANK ERROR: split_dotted_name above rank 1
    DOT_LINE_EMPTY = 203,       // DOMAIN ERROR: an empty component
    DOT_LINE_HASH = 204,        // DOMAIN ERROR: # followed by another character
    DOT_LINE_NOT_NAME = 205,    // DOMAIN ERROR: a component that is no name
    DOT_LINE_MARKER = 206,      // DOMAIN ERROR: a marker where a name is required
    DOT_LINE_LIST_KIND = 207,   // DOMAIN ERROR: a name list that is no array
    DOT_LINE_LIST_RANK = 208,   // RANK ERROR: a name list above rank 2
    DOT_LINE_LIST_LIMIT = 209,  // LIMIT ERROR: more than 4095 names
    DOT_LINE_PATH = 210,        // DOMAIN ERROR: a path component that is no space
};

// Lines of the errors raised from "parse" by the dot step.
enum DotParseLine {
    DOT_LINE_LIMIT = 3267,      // LIMIT ERROR: more than 256 parts
    DOT_LINE_TOKEN = 3523,      // SYNTAX ERROR: a token a part may not hold
    DOT_LINE_NOT_SPACE = 3560,  // SYNTAX ERROR: a part before the last that is no space
    DOT_LINE_RESULT = 3584,     // SYNTAX ERROR: the last part left no value or function
    DOT_LINE_PRODUCT_OP = 3643, // SYNTAX ERROR: an operator part in the product form
    DOT_LINE_PRODUCT_OP_LAST = 3644,  // SYNTAX ERROR: an operator as the last part there
    DOT_LINE_PRODUCT_VALUE = 3646,  // SYNTAX ERROR: a value part in the product form
    DOT_LINE_FRAME = 3734,      // SYNTAX ERROR: a namespace dot without its dot frame
    DOT_LINE_DIST_NONCE = 3735,   // NONCE ERROR: the product form inside a distribution
    DOT_LINE_NULL_SPACE = 3737,   // DOMAIN ERROR: the null object entered as a space
    DOT_LINE_TARGET_FN = 3738,    // SYNTAX ERROR: a function in a strand of target names
};
const int DOT_MAX_PARTS = 256;

// ---- On Rarg ----

// Replaces Rarg (a character scalar or vector) by a nested vector of its components as 16-bit
// vectors (TF_KEEP_TYPE set), cut at each "." once trailing blanks are dropped; answers their
// number (0 for an empty text). DOMAIN ERROR for no characters, RANK ERROR above rank 1.
int split_dotted_name();
// Component i (1-based) of the vector in Rarg: a marker, or the entry of that name in the
// current table (inserted when absent), uncounted. DOMAIN ERROR for an empty component, # with
// another character, or a text that is no name; the strict form also for a marker.
Word ns_resolve_component(int i);
Word ns_resolve_component_strict(int i);
// An empty name vector of n slots, count 1; LIMIT ERROR above 4095.
Word *ns_name_vector_new(Word n);
// Rarg (a name, a matrix of names or a nested vector of names, each possibly dotted) becomes a
// name vector of their entries; fn, when given, sees each entry first (with the current space
// as before).
typedef void (*NsNameFn)(Word *entry);
void ns_name_list(NsNameFn fn);

// Makes the spaces of the first count components of the vector in Rarg current, one after the
// other; answers the number entered (count when all were). A missing component or one that is
// no space stops the walk; the errors of ns_resolve_component pass.
int ns_walk_components(int count);
// Resolves the dotted name in Rarg (consumed: Rarg is left empty) without changing the current
// space. Answers 9 when it leads to a space (space_out its NsRecord, parent_out that space's
// parent NsRef), 0 when every component but the last leads to a space (parent_out that space,
// space_out 0), 255 otherwise, 254 when no space was current; the outs are counted.
const int NS_PATH_SPACE = 9, NS_PATH_MISSING_LAST = 0, NS_PATH_NONE = 255, NS_PATH_NO_SPACE = 254;
int ns_path_target(Word *space_out, Word *parent_out);
// Walks all components of the split name in Rarg but the last, without changing the current
// space: the space reached (its NsRecord) into space_out and the last component into entry_out
// (a counted entry, a marker of NS_MARK_, or ⎕SE's system-name entry for the session marker).
// Answers the entry's name class: 0 for a marker, a missing entry, or a path that failed (both
// outs 0 then).
int ns_resolve_last(Word *space_out, Word *entry_out);

// Each entry of the name vector in slot (a register or a LocalRoot's value; null: Rarg) becomes
// the entry of its name in the current space (created when absent); with follow_aliases 0 the
// entry found before aliases are followed. Constants of the lines (6-word entries) stay.
void name_vector_rebind(int follow_aliases, Word *slot = nullptr);

// ---- On text ----

// Whether the text begins with ⎕ followed by S or s and E or e.
int is_quad_se(const void *text, int type);
// The entry a (possibly dotted) name of count characters of element type type denotes, or
// null when it is missing or no valid name; a system name answers its system-name entry.
// With space_out, the space in which the last name was found is stored there (uncounted).
// Nothing is created and the current space is left as it was.
Word *sym_resolve_path(const void *text, Word count, int type, Word *space_out);
Word *sym_resolve_text16(const char16_t *text, Word count);
// sym_resolve_path on the character array (rank at most 1) in the slot; null for anything else.
// flag_out, when given, is set when the entry's value stands for an external or property-like
// value (an indirect value of subtype 4-10, 18 or 19). With option SRA_CREATE a missing last
// name is made in the space its path leads to. With SRA_MEMBERS the last name of a dotted name
// that leads into a class or instance is also looked for among the public members of its levels;
// flag_out is then set to 2 when the member lies below the first level searched.
const int SRA_CREATE = 1 << 3;
const int SRA_MEMBERS = 1 << 4;
Word *sym_resolve_array(Word *slot, Word *space_out, int *flag_out, int options);
// Rewrites the dotted name in the slot in canonical form: # and ⎕SE restart it, ## drops the
// component before it. The slot's old value is released.
void ns_path_normalise(Word *slot);

// ---- Full names ----

// Characters of the full name of a space (#.a.b); ns_name_write puts them so that they end
// just before end.
size_t ns_name_length(Word space);
void ns_name_write(Word space, char16_t *end);
// The current space's full name as a new 16-bit vector, count 1.
Word *ns_current_name();
// The full name of an entry (its owner's full name, ".", its name): answers its length and
// writes it (without NUL) into buffer when capacity holds it.
size_t sym_full_name(Word *entry, char16_t *buffer, size_t capacity);
// The entry in the slot becomes a 16-bit vector of its full name (the entry's count is released);
// with relative set, ns_strip_current_prefix follows and is answered, else 0.
int sym_qualified_name(Word *slot, int relative);
// When the character array in the slot begins with the current space's full name and ".", it
// is replaced by a 16-bit vector of the rest and 1 is answered; else 0 and nothing changes.
int ns_strip_current_prefix(Word *slot);

// ---- Sorted name tables ----

// A row of a table sorted by the key searched: a NUL-terminated 16-bit name, a number, and a
// word of the table's own.
struct NameRow {
    const char16_t *name;
    int64_t number;
    Word data;
};
// Row comparators: by number, and by name with the case of a-z ignored.
int cmp_row_number(const NameRow *a, const NameRow *b);
int cmp_name_nocase(const NameRow *a, const NameRow *b);
// The first row equal to key by the mode's comparator (0 number, 1 name ignoring case), or
// null; the table is sorted by that comparator.
const NameRow *name_table_find(const NameRow *table, size_t count, const NameRow *key, int mode);
// Modes 0 and 1 as name_table_find; mode 2: of the rows whose name equals key's ignoring case,
// the first whose name equals it exactly, or null.
const NameRow *name_table_find_exact(const NameRow *table, size_t count, const NameRow *key, int mode);
// The row of the GUI class-name table whose name is the text of the character array (exact
// case), numbered by class (gui/objrecord.cpp), or null.
const NameRow *gui_class_find(Word array);

// ---- The dot step (dotstep.cpp) ----

// parse_dot_step (parse.h) runs dotted expressions: state 0 at the end mark 29, -1 at the
// namespace dot 28 left of the last part; 1, 3 and 5 when an application in the last part has
// ended (its value in Rslt), 6 the same in the space of the pending code-69 node; 2 resumes the
// parts from the operator dispatcher; 4 drops the expression for selective assignment; 7 an
// isolate's answer for the last part has come (a value in Rslt, or a function pending).
// dot_paren_done: at the ( of a parenthesised part before the last, its value enters the next
// space; answers the step result, or 0 when no dot frame waits.
int dot_paren_done();
// dot_index_done: when the bracket of an indexed part before the last (a[2].z) has been
// applied at the part's left end, its value (in Rslt) enters the next space; answers the step
// result, or 0 when no dot frame waits for that part.
int dot_index_done();
// A continuation that ends in the dot frame f (a property or default-index return): f takes
// the pending function (RootTable slot 0, moved) into its saved-function slot and the cursor's
// position as the place its statement goes on from.
void dot_frame_note_return(Word *f);
// The function of name s (undefined here) in a space of ⎕PATH, bound to that space in the
// pending slot: answers the step result, or 0 when no space of the path has it.
int parse_path_found(Word *s);
// The function or operator of name (k 16-bit characters) in the first space of ⎕PATH that
// holds and exports one: answers its symbol entry and puts that space in *space (not
// counted), or null. Allocates nothing.
Word *path_find_function(const char16_t *name, size_t k, Word *space);
// Operator code 69: applies the function of a node bound to a space in that space.
void op_ns_apply(int resume, uint64_t code);
