// Class, namespace and interface scripts: the diagnostic records every pass writes, the frame
// that carries one fix (FixFrame), the member statements (:Access, :Implements, :Signature,
// :Attribute), the statement parser, the creation of definition spaces with their bases, the
// functions and statements of a script, and ⎕FIX.
//
// FixFrame (kind 5, class 5, subtype 0x92, 22 words) lies on the frame list for the length of
// one fix; the parser's routines share its cursor (line index, position) and find it again
// after every allocation (frames move). Its first ten slots are counted references:
//   5 the current line as a char32 vector (or 0), 6 the script's lines (a nested vector of
//   character vectors), 7 the source-link list (a chain of 2-item vectors (next, SourceRef) of
//   the objects fixed), 8 the file the line pragmas name (the first one's, a char32 vector),
//   9 the first outermost space fixed, 10 the definition list (a chain of DefinitionRecords,
//   newest first), 11 the script file (none until scripts come from files), 12 the SourceInfo,
//   13 the fixed names (a chain of 2-item vectors (next, symbol), newest first), 14 the editor
//   (none);
// then raw words: 15 the line index, 16 the position, 17 the error count, 18 the flags, 19 the
// ask mode, 20 the nesting depth of the definition pass.
//
// DefinitionRecord (kind 5, class 5, subtype 0xB7, 8 words), one per definition head the
// definition pass meets: word 3 the next record (counted), word 4 the slot count 2, word 5 the
// definition's space (its NsRef, counted), word 6 its naming symbol in the parent's table
// (counted; 0 for an unnamed one), word 7 the index of its head line.
//
// SourceInfo: a nested vector of 6 items: 0 the script's lines, 1 the source-link list (as a
// nested vector of SourceRefs), 2 the line pragmas, 3 empty, 4 the object kind and 5 the
// content kind (integer scalars).
//
// Diagnostics are written while the FixFrame is the newest frame; a report made without one
// on top uses the short record form and counts nothing. Errors are raised from "oo_fix".
#pragma once

#include <string>

#include <cstdint>

#include "memory/ws.h"

// ---- FixFrame ----

enum FixFrameWord {
    FF_LINE = 5, FF_LINES = 6, FF_LINKS = 7, FF_PRAGMAS = 8, FF_FIRST = 9, FF_DEFS = 10,
    FF_FILE = 11, FF_INFO = 12, FF_NAMES = 13, FF_EDITOR = 14, FF_INDEX = 15, FF_POS = 16,
    FF_ERRORS = 17, FF_FLAGS = 18, FF_ASK = 19, FF_DEPTH = 20,
};
const int FIX_FRAME_SUBTYPE = 0x92, FIX_FRAME_SLOTS = 10, FIX_FRAME_WORDS = 22;
const int CLASS_FIX_FRAME_SUBTYPE = 0xAA;  // pushed around the APL code a fix runs
// Flags of a fix.
const Word FIX_QUIET = 0x1, FIX_NO_RESULT = 0x2, FIX_FUNCTIONS_ONLY = 0x10, FIX_FROM_FILE = 0x20,
           FIX_SEVERAL = 0x80, FIX_REQUIRED = 0x100, FIX_UNBOUND = 0x200;

// DefinitionRecord words.
enum DefinitionWord { DR_NEXT = 3, DR_SPACE = 5, DR_SYMBOL = 6, DR_HEAD = 7 };
const int DEFINITION_SUBTYPE = 0xB7;

// The newest FixFrame on the frame list, or null.
Word *oo_fix_frame();
// Whether the top frame is a FixFrame.
bool oo_fix_frame_on_top();
// Pushes a cleared FixFrame; answers it.
Word *oo_fix_frame_push();
// The current line's characters and length (null and 0 when there is none); valid until the
// next allocation.
const char32_t *oo_line_chars(Word *ff, Word *length);
// The simple character array in *slot (its own reference) as a char32 array, in place, marked
// to keep its type (a private copy when it had to be marked).
void oo_chars32(Word *slot);
// Loads line i as the current line (a char32 copy; none past the last line), position 0.
void oo_load_line(Word i);
// Releases the current line.
void oo_release_line();
// Skips blanks (space, tab); a "⍝" outside quotes ends the line unless in_quotes.
void oo_skip_blanks(bool in_quotes = false);
// The length of the word at the cursor (up to a blank, quote, "⍝" or the end).
Word oo_word_length();
// The text of a stretch of the current line, blanks trimmed at both ends, as a new char32
// vector (count 1) that keeps its type.
Word *oo_line_text(Word position, Word length);

// ---- Diagnostic records ----

struct AcMessage {
    int64_t code;
    const char16_t *text;
};
const int AC_MESSAGE_ROWS = 119;
extern const AcMessage AcMessageTable[AC_MESSAGE_ROWS + 1];
// Severities (also the class of the status line).
enum DiagSeverity { DIAG_ERROR = 2, DIAG_WARNING = 4 };
const int DIAG_LINE_MAX = 1024, DIAG_QUOTE_MAX = 1021;
// The message of a code, "Unknown Error" when it has none.
const char16_t *diag_message_text(int code);
// Builds the record line of a report into buffer (DIAG_LINE_MAX units); *start gets the column
// where the quoted source text begins (-1 when none is quoted). Answers the line's length.
int diag_format(const char16_t *message, char16_t *buffer, int *start, int code, int severity);
// Reports a diagnostic (up to two %ls inserts): counts an error in the FixFrame on top, writes
// the record line and the caret line unless the fix is quiet.
void diag_report(int code, int severity, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr);
// The FixDiagnostic of the report in progress, for the application's ScriptCompilerError: the
// FixFrame's line index and cursor position (0 without a frame), the code, the current line's
// text (empty when there is none) and the formatted message (length units of text). Counted.
Word oo_script_error_info(const char16_t *text, size_t length);
// What the running fixes reported: the error records ("line(i,j) : error ACnnnn: text"), and
// every report's line with the caret under its cursor's character. A fix takes the mark where
// its own begin (an outermost fix forgets those of fixes an error left behind) and at its end
// its error records, "; " between them, which cuts them off; with show its lines go to the
// session's error output of a console program, where no Status window shows them.
struct DiagMark {
    size_t records, shown;
};
DiagMark diag_records_mark(bool outermost);
std::u16string diag_records_take(DiagMark mark, bool show);
inline void diag_error(int code, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
    diag_report(code, DIAG_ERROR, a1, a2);
}
inline void diag_warning(int code, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
    diag_report(code, DIAG_WARNING, a1, a2);
}

// ---- Member statements ----

// One row of an attribute-word table.
struct AttrWord {
    const char16_t *word;
    Word bit;
    Word exclusions;
};
extern const AttrWord ClassAccessWords[];
extern const AttrWord MemberAccessWords[];
extern const AttrWord ImplementsWords[];
const Word MF_ACCESS_MASK = 0xF9E1, MF_IMPLEMENTS_KEEP = 0x3F01FDE1;
const Word MF_WEBMETHOD = 0x100, MF_FINAL = 0x400, MF_INDEXER = 0x800, MF_OVERRIDE = 0x1000,
           MF_OVERRIDABLE = 0x8000, MF_CLASS_CONSTRUCTOR = 0x200, MF_VALIDATOR = 0x40000,
           MF_METHOD = 0x200000, MF_PROPERTY = 0x800000;
// MemberInfo words besides MI_BASE_TEXT and MI_FLAGS (classes.h).
const int MI_SIGNATURES = 6, MI_ATTRIBUTES = 7, MI_SERVED = 8;
// Statement codes (the keyword codes of :Access, :Implements, :Pragma, :Signature, :Attribute).
enum MemberStatement { MS_ACCESS = 43, MS_IMPLEMENTS = 44, MS_PRAGMA = 47, MS_SIGNATURE = 48, MS_ATTRIBUTE = 49 };

// Reads a run of words at the cursor against a table (AC578 for a word met twice); answers the
// bits.
Word oo_access_words(const AttrWord *table);
// :Access: the words with their defaults.
Word oo_access_flags();
// AC518 for every ordered pair of member access words whose bits conflict.
void oo_attribute_conflicts(Word flags);
// The bit of an implements kind (case ignored), or -1.
int64_t oo_implements_kind(const char32_t *word, Word length);
// Reads the statement of that code at the FixFrame's cursor (just after the keyword and its
// blanks) into the MemberInfo in *slot (made when empty; slot must not lie in a heap block);
// answers the flags read (:Access and :Implements) or 0.
Word oo_member_statement(int code, Word *slot);

// ---- The parser (scriptparse.cpp) ----

// Marks of a definition's space record (word 13).
const Word NSF_PRIVATE_DEF = (Word)1 << 24;  // :Access Private on a class head
const Word NSF_NESTED_DEF = (Word)1 << 25;   // a definition nested in another
const Word NSF_UNBOUND_DEF = (Word)1 << 26;  // fixed under left argument 0: no name refers to it
const Word NSF_INCLUDED = (Word)1 << 27;     // a namespace some class has included
// A field that names a nested definition (its current value is the definition's space).
const Word MF_NESTED_CLASS = 0x10000;

Word oo_line_count();
// Whether anything but blanks and a comment is left on the current line (the cursor skips
// the blanks).
bool oo_text_left();
// The keyword code of ":word" at the cursor (*length its characters, colon included); -1 when
// the cursor is not on a colon, -2 for a word that is no keyword.
int oo_keyword_at(Word *length);
// Moves the cursor over k characters and the blanks after.
void oo_advance(Word k);
// A space frame pushed or popped below the FixFrame on top.
void oo_push_space();
void oo_pop_space();
// The prescan of quotes and dels; answers whether it reported an error.
bool oo_prescan();
// Makes the spaces of every definition of the script.
void oo_definition_pass();
// The DefinitionRecord whose head is at line, or null.
Word *oo_definition_at(Word line);
// The space a resolved name holds (a namespace reference or a nested-definition member), or
// null (e may be null).
Word *oo_entry_space(Word *e);
// The length of the qualified name at the cursor (names, ".", "#" and "⎕"), 0 when none.
Word oo_qualified_name_length();
// The entry that the length characters at position p of the current line name, resolved from
// the parent of the current space; null when they name nothing.
Word *oo_resolve_in_parent(Word p, Word length);
// The head of the next definition from the line index: its kind (0, 8, 0x10000) or -1; the
// head's line in *head_line, the line index left on its last head statement.
int oo_parse_head(Word *head_line);
// The statements from the line index up to the end of a definition of the kind.
void oo_parse_body(int depth, int kind);

// ---- Definitions, functions and statements (scriptfix.cpp, scriptfns.cpp) ----

// A definition met by the body parser at its head line.
void oo_fix_definition(int depth);
// A class built for GUI class number n (named as the GUI class in the root space).
Word *oo_gui_base_class(int n);
// A del-form function (flags: the MemberFlags its MemberInfo starts with, 0 for none), a dfn
// definition (false when the line is none), a statement line, a :Field statement (the cursor
// after the keyword).
void oo_script_del_function(int depth, Word flags = 0);
bool oo_script_dfn(int depth);
// Walks the braces of the current line from p, outside quotes and up to a comment; *depth
// follows them. With stop, answers the position of the brace that closes depth 1, else -1.
Word oo_walk_braces(Word p, int *depth, bool stop);
// With the cursor at a name on the current line: when the line is name←{ and its dfn closes on
// this or a later line with nothing but a comment after it, answers that line's index (the
// cursor on it); -1 when the line is no such definition (the cursor back where it was when
// the brace closed before more text), -2 when the lines end first (the cursor back).
Word oo_dfn_extent();
// Gives a defined function fixed in a class or interface outside a script (⎕FX, ⎕FIX of one
// function) the member marks its :Access and :Implements statements ask for; elsewhere nothing.
void oo_bind_fixed_function(Word symbol);
// oo_bind_fixed_function, then the function, when new to a class, reaches the instances that
// exist (⎕FX and ⎕FIX of one function into a class).
void oo_fix_into_class(Word symbol);
// Makes a class or interface that is current without a this level (entered by name) its own
// level's this level, so that what is fixed in it lands among its members.
void oo_fix_in_own_level();
void oo_run_statement(int depth);
void oo_script_field();
// The length of a type name at the cursor: a name or a path of names (possibly from #, ## or
// ⎕SE) and an optional "&"; with arrays, "[" commas "]" specifications may follow (AC589 for
// one not closed). 0 when there is none. oo_resolve_type checks it names a class (AC591 for a
// private one) or else, when ⎕USING is not empty, a type found through it (AC525).
Word oo_type_name_length(bool arrays);
Word oo_resolve_type(bool arrays);
// Whether a name may be (re)defined by a function or member of the script at line: a name
// with a value other than a function is expunged (AC536 first, unless several objects are
// fixed); in a required file a name with a value is kept (AC616) and refused.
bool oo_check_name_free(const char32_t *name, Word length, Word line);
// The defined name of a del-form header line t (from its ∇): its length, its start in *start
// (0 when there is none).
Word oo_header_name(const char32_t *t, Word n, Word *start);
// The name of a symbol as a NUL-ended 16-bit text in buffer (cut to size - 1 units).
void oo_symbol_name16(Word *symbol, char16_t *buffer, Word size);
// :Property (its line and block), :Event and :Include, the cursor after the keyword.
void oo_script_property(int depth);
void oo_script_event();
void oo_script_include();
// Every class that includes the namespace old (an NsRef), which the script's new namespace
// replaces, takes its functions from the new one (nothing unless old carries the included
// mark). Runs under the FixFrame.
void oo_refresh_includers(Word old_ref, Word new_ref);
// A name of the class that leads to an included function through its IncludeLink lets it go
// (the name is left undefined, the namespace keeps its function): true; false for any other.
bool oo_let_go_include_link(Word *entry);
// Whether the entry leads to an included function through an IncludeLink.
bool oo_is_include_link(Word *entry);
// ---- Events (scriptevents.cpp, eventattrs.cpp) ----
// EventMember (kind 10, subtype 0x0D, 7 words): word 3 the target, 4 the event's symbol, 5 its
// MemberInfo, 6 the MemberFlags.
const int EVENT_SUBTYPE = 0x0D, EVENT_WORDS = 7;
enum EventWord { EM_TARGET = 3, EM_SYMBOL = 4, EM_INFO = 5, EM_FLAGS = 6 };
bool oo_is_event_member(Word v);
// The event member of the name (length characters of type at name, in the block holder or 0)
// in the current table: the one it holds, or a new one (any other value released).
Word *oo_make_event_member(const void *name, size_t length, int type, Word holder);
// Event attributes (kind 5, subtype 0x40, 8 words): word 5 the first pair, 7 the table of
// (name, value) pairs; held as the MemberInfo's attributes.
const int EVENT_ATTR_SUBTYPE = 0x40, EA_FIRST = 5, EA_PAIRS = 7;
// ⎕NQ event 547 sent to no object: the request's third item names an event declared in the
// current space with a new attribute record; its fourth item, when present, is the vector of
// (name, value) pairs (DOMAIN, RANK or LENGTH ERROR for one of the wrong form, the event
// staying declared without attributes).
void nq_declare_event(Word request);
// Event 548: one row (name, (first pair) pair…) for each event of the current space in table
// order; a single row with an empty name and only the empty first pair when there is none. A
// new nested vector.
Word *nq_list_events();
// ---- Line pragmas (pragmas.cpp) ----
// Line-pragma record words (subtype 0x95): the next record, the file name, the line index,
// -1, the value.
const int LINE_PRAGMA_SUBTYPE = 0x95;
enum LinePragmaWord { LP_NEXT = 3, LP_FILE = 5, LP_INDEX = 6, LP_MINUS = 7, LP_VALUE = 8 };
// A record for the pragma at line index with its value, the file name the length characters
// at p of the current line; pushed on the FixFrame's list (FF_PRAGMAS), AC584 when the name is
// not the first pragma's.
void oo_line_pragma_push(Word index, Word value, Word p, Word length);
// The FixFrame's list sorted by value, ascending.
void oo_sort_line_pragmas();
// Whether both records name the same file; AC584 when not.
bool oo_check_pragma_file(Word first, Word record);
// ---- Source storage (scriptstore.cpp) ----
// CompressedSource (kind 5, class 5, subtype 0x46, 7 words): word 5 the lines as the array
// compression service deflates them, word 6 the character set (ascending codes, squeezed).
const int COMPRESSED_SOURCE_SUBTYPE = 0x46, CS_DATA = 5, CS_CHARSET = 6;
const int SOURCE_CHARSET_MAX = 257;  // codes collected at most
bool oo_is_compressed_source(Word v);
// The compression method of stored source (deflate).
const int ZIP_DEFLATE_METHOD = 2;
// The distinct character codes of the lines in ascending order (at most 257; the scan stops at
// the 257th), a new squeezed integer vector.
Word *oo_source_charset(Word lines);
// The lines in *slot (a root or register) replaced by a CompressedSource; left as they are when
// anything fails.
void oo_compress_source(Word *slot);
// A CompressedSource (or bare compressed data) in *slot replaced by its lines; the compression
// service's error raised when that fails. Anything else is left.
void oo_expand_source(Word *slot);
// The FixFrame's SourceInfo item 0 compressed, unless it is a script file's record.
void oo_compress_info_lines();
// At the end of a class's definition (ifacecheck.cpp): AC608 for each member of its interfaces
// that no function of the class or its bases implements (a warning; quiet fixes say nothing).
void oo_check_interfaces();
// Refix of a class (replace.cpp): every holder of the old class (suspended calls of its
// functions, instances' levels, references anywhere in the heap) goes on with the new one;
// nothing happens unless both are spaces of the same definition name. The classes nested in
// the old one are replaced first (oo_carry_nested_classes).
void oo_replace_class(Word old_value, Word new_value);
// Fix-only-functions: each function of the new definition that differs from the existing
// class's function of the same name (or is new to it) is fixed into the existing class, a new
// one reaching its live instances' levels; functions and class take the new source links.
void oo_refix_functions(Word new_value, Word existing);
// Every instance level of cls (instances of derived classes too) without a value for the
// symbol's name, or holding replaced (when not 0) under it, gets the symbol's value, name class
// and marks.
void oo_rebind_in_instances(Word cls, Word symbol, Word replaced);
// Each space nested in the new class under a name that names a space in the existing class
// replaces that space, its own nested spaces first.
void oo_carry_nested_classes(Word existing, Word new_value);
// Whether both spaces are unnamed or named by symbols of the same name.
bool oo_same_definition_name(Word a, Word b);
// The instance's level for old_cls gets a table filled from new_cls; instance fields present
// in both keep the instance's value. The caller holds the instance throughout.
void oo_merge_level(Word instance, Word old_cls, Word new_cls);
// The fixed-names list: symbol noted (counted).
void oo_note_fixed_name(Word symbol);
// A source link of the object in *holder (a symbol entry or the object) over lines first to
// first + count - 1 of the script (0 and 0: all of it), noted on the source-link list.
void oo_link_source(Word *holder, Word first, Word count);

// ---- Running script text ----

// Runs the text in *slot (a char32 vector, consumed) in the current space under the
// class-fixing frame; answers 0 or the error number (nothing of the run stays on the state
// indicator). With statement clear the text's value comes back in *slot (the caller's), and a
// text without a value is DOMAIN ERROR. slot must not lie in a heap block.
uint32_t oo_run_script_text(Word *slot, bool statement);
// The standard text of an error number (DOMAIN ERROR).
const char16_t *oo_error_name(uint32_t en);
// A character of an APL name; whether n characters equal a word (case ignored, in full).
bool oo_name_char(char32_t c);
bool oo_word_is(const char32_t *t, Word n, const char16_t *word);

// ---- ⎕FIX ----

// The ⎕FIX handler, monadic and dyadic.
void quad_fix();
// Lines classified: object kind (1 one function, 16 plain text, 128 XML, 256 a class or
// namespace script, 1024 an interface script, 0x4000 several objects) and content kind (0
// plain text, 1 code to fix, 2 array notation, 3 XML).
struct ScriptKinds {
    int object;
    int content;
};
// *found (when given) tells whether a significant line decided.
ScriptKinds oo_classify_lines(Word lines, bool *found = nullptr);
// Runs one fix of the lines in Rarg; answers 0 or an APL error number.
uint32_t oo_fix_run(int ask, int object_kind, int content_kind, Word flags);
// Runs one fix of the lines in Rarg with the ScriptFileRecord file (0: none) as the script's
// file; answers 0 or an APL error number.
uint32_t oo_fix_run_file(int ask, int object_kind, int content_kind, Word flags, Word file);

// ---- Script files (scriptfile.cpp) ----
//
// ScriptFileRecord (kind 5, tag 0x5565, 13 words, two value slots), one per linked file: word 5
// the file name (a char32 vector), 6 empty, then raw words: 7 the encoding code (EncodingCode,
// the mark flag 16 included), 8 the line-ending code (LineEndingCode; 1 none), 9 the checksum
// of the bytes as last read or written, 10 and 11 the modification time in seconds since 1970
// (low and high 32 bits), 12 a word kept as it is (0 here).
//
// A SourceInfo of a script read from a file holds the record as its item 0 in place of the
// lines; its text is read from the file again when asked for.
const Word SCRIPT_FILE_TAG = 0x5565;
const int SCRIPT_FILE_WORDS = 13;
enum ScriptFileWord {
    SF_NAME = 5, SF_SPARE = 6, SF_ENCODING = 7, SF_ENDING = 8, SF_CHECKSUM = 9, SF_TIME_LOW = 10,
    SF_TIME_HIGH = 11, SF_LAST = 12,
};
// File names are held to 260 characters; the "file://" road takes 259.
const int SCRIPT_NAME_MAX = 260, SCRIPT_FIX_NAME_MAX = 259;
// Answered by a read whose file changed and whose new text was not taken.
const uint32_t SCRIPT_READ_DECLINED = 0xFFFFFFFFu;

// A new record (count 1): no name, encoding 3, line ending 1.
Word *script_file_record_new();
// Whether v refers to a ScriptFileRecord.
bool script_file_is_record(Word v);
// The record's name into buffer (at most SCRIPT_NAME_MAX characters and a NUL).
void script_file_name32(Word record, char32_t *buffer);
// The checksum of the file's bytes as they are now; 0 when it cannot be opened.
uint32_t script_file_checksum(const char32_t *name);
// Reads the file named (or, when *file holds a record, the record's file) into *text (bit 0 of
// mode: as a vector of lines). On success a new record replaces *file. A file that changed since
// the record was made (its checksum not 0 and different) asks, when interactive, whether to take
// the new text; declined, and always when not interactive, the answer is SCRIPT_READ_DECLINED.
// A missing file under an interactive read without a record asks whether to create it (No: 22).
// Answers 0 or the error number. file and text must not lie in heap blocks.
uint32_t script_file_read(const char32_t *name, Word *file, int mode, Word *text, bool interactive);
// Writes *text (a character vector or a vector of lines) to the file, replacing it, with the
// encoding and line ending of the record in *record (UTF-8 and LF without one); *checksum gets
// the checksum of the bytes written. A text the encoding cannot hold asks whether to save as
// UTF-8: Yes sets the record's encoding to UTF-8 (later saves stay UTF-8) and writes again; No
// answers 0 with nothing written and the record unchanged. Answers 0 or the error number.
uint32_t script_file_write(const char32_t *name, Word *record, Word *text, uint32_t *checksum);
// Saves the lines of editor window id to its linked file (new_name null) or to new_name, which
// links the window to that file when it had none. The record takes the name and the checksum
// of the bytes written. Answers 0 (also for a window linked to no file and no name given) or
// the error number of the write.
uint32_t jedit_save_to_file(int id, const char32_t *new_name);
// The name of the file the editor or tracer of the table's row is linked to, in file (SCRIPT_NAME_MAX
// units and a NUL; characters beyond 16 bits as "?"): false, with file empty, when none.
bool jedit_linked_file16(int row, char16_t *file);
// Closing editor window id, linked to a file, with changes: the save question (the file changed
// on disk since it was read when its checksum now is not 0 and differs); the choice in *choice.
// A choice that writes the file saves the window to it. Answers 0 or the write's error number.
uint32_t jedit_ask_save_file(int id, int32_t *choice);
// The "file://" road of ⎕FIX: the file named in Rarg (after the prefix, cut at 259 characters)
// fixed with the flags. Answers 0 or an error number; a file of no fixable kind is DOMAIN ERROR.
uint32_t oo_fix_file(Word flags);
// A name relative to the folder of the record's file: *name (a char32 vector) replaced by that
// folder followed by it.
void script_relative_path(Word record, Word *name);
// After a load: a line on the session for every script file that cannot be found or has
// changed since it was read.
void script_files_report();

// ---- Source queries (scriptsrc.cpp) ----

// The lines of a SourceInfo (read from its file when it holds a ScriptFileRecord, asking the
// changed-file question); 0 when there are none. Raises the file's error.
Word *source_text(Word info);
// The source lines of a space (only its own lines when own is set); 0 when it has none.
Word *oo_script_source(Word space, bool own);
// ⎕SRC, and I-beams 5175 (the kind of a text), 5176 (the script files) and 5177 (the objects
// linked to them).
void quad_src();
void ibeam_script_kind();
void ibeam_script_files();
void ibeam_linked_objects();
