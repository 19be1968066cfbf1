// Defined functions: their header blocks and token blocks, header recognition, the
// localisation template, the control-structure links, execution line by line with branching,
// the control structures, and ⎕FX for text.
//
// A defined function is a 12-word header block (kind 3): word 3 its name list, word 4 its
// token block, word 5 the owning space, word 6 the user who fixed it (a character vector),
// word 7 the fix time (seconds since 1970, raw), word 8 the member-attribute record, word 9 the
// localisation template, word 10 the compiled form, word 11 the cache word (its source link, or
// the monitor's counters). Its type word holds the class word in bits 4-19 (so type bit 6 is
// class bit 2, and so on), bit 20 locked, bit 21, the export bits 22-23, bit 26 (word 8
// present), bit 27 (the source link to rebuild after a load) and the format level 4 in bits
// 28-31.
//
// The token block (kind 14) has the line count in type bits 4-15 (bit 16: a prefix byte before
// each line; bits 19-23 the form of its tokens), from byte 24 a 32-bit entry per line (bits 0-2
// stop, trace, monitor; bits 4-15 the label's name token; bits 16-31 the block offset of the
// line's last token byte), then the lines' tokens, each line starting with its 103 byte. Line 0
// is the header; its label field holds the token of the function's own name. Every offset fits
// 16 bits.
//
// Control records [depth][hi][lo][code][111] carry a link: the block offset of another
// record's code byte. After linking, following the links from any record of a structure goes
// round the structure and reaches its opener; the depth byte is the structure's level.
//
// Errors: "stack" (calls, branches, lines), "ctrl" (control structures), "shadow"
// (localisation), "aplfun" and "iofun" (⎕FX).
//
// Holds the class-word bits (FCW_), type-word bits (FNT_) and the line-table access (fn_line_entry,
// fn_line_of_offset).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "core/si.h"
#include "memory/regs.h"
#include "memory/ws.h"

// ---- Header block, type word and token block ----

const int FN_HEADER_WORDS = 12;
enum FnHeaderWord {
    FNH_NAMES = 3, FNH_BODY = 4, FNH_SPACE = 5, FNH_USER = 6, FNH_FIX_TIME = 7, FNH_ATTR = 8,
    FNH_TEMPLATE = 9, FNH_COMPILED = 10, FNH_CACHE = 11,
};
// Type-word bits of a defined function (the class word shifted left by 4).
const Word FNT_RIGHT = 0x40, FNT_LEFT = 0x80, FNT_AMBIVALENT = 0x100, FNT_RESULT = 0x200,
           FNT_SHY = 0x400, FNT_OPERATOR = 0x800, FNT_RIGHT_OPERAND = 0x1000,
           FNT_RIGHT_STRAND = 0x8000, FNT_RESULT_STRAND = 0x10000, FNT_LOCKED = 0x100000,
           FNT_LOCK_SHOWS = (Word)1 << 24,  // a locked function whose source may be shown
           FNT_BIT21 = (Word)1 << 21, FNT_EXPORT_SHIFT = 22, FNT_EXPORT_MASK = (Word)3 << 22,
           FNT_ATTR_SLOT = (Word)1 << 26, FNT_LEVEL4 = (Word)4 << 28,
           FNT_SOURCE_MARK = (Word)1 << 27;  // its source link is rebuilt after loading

// Class-word bits (fn_header_parse's descriptor and fn_class_word).
enum FnClassBit : uint32_t {
    FCW_VALID = 1, FCW_DUPLICATE = 2, FCW_RIGHT = 4, FCW_LEFT = 8, FCW_LEFT_OPTIONAL = 0x10,
    FCW_RESULT = 0x20, FCW_SHY = 0x40, FCW_LEFT_OPERAND = 0x80, FCW_RIGHT_OPERAND = 0x100,
    FCW_DFN = 0x200, FCW_ALWAYS = 0x400, FCW_RIGHT_STRAND = 0x800, FCW_RESULT_STRAND = 0x1000,
    FCW_IDIOM_MARK = 0x2000,
};
const uint32_t FCW_DFN_FN = 0x63D, FCW_MONADIC_OP = 0x6BD, FCW_DYADIC_OP = 0x7BD,
               FCW_DFN_HEADER = 0x67D;

const int FN_BODY_TABLE_BYTE = 24;   // the line table's first byte in the token block
const int FN_MAX_LINES = 4095;
const Word FNB_PREFIX = 0x10000;     // token-block type bit: a prefix byte before each line
// Token-block type bits 19-23: the form the tokens were written in (bits 17-18 are the
// compactor's padding plan). 0 is this interpreter's form; a block of another form is re-fixed
// from its source when it is copied in, except form 3, whose tokens no re-fix may rebuild.
const int FNB_FORM_SHIFT = 19;
const Word FNB_FORM_MASK = (Word)0x1F << FNB_FORM_SHIFT;
const Word FNB_FORM_CURRENT = 0, FNB_FORM_KEPT = 3;
inline Word fn_body_form(const Word *body) { return (body[2] & FNB_FORM_MASK) >> FNB_FORM_SHIFT; }
// Line settings (bits 0-2 of a line entry).
const uint32_t LINE_STOP = 1, LINE_TRACE = 2, LINE_MONITOR = 4, LINE_SETTINGS = 7;

inline Word fn_line_count(const Word *body) { return (body[2] >> 4) & 0xFFF; }
inline uint8_t *fn_body_bytes(Word *body) { return reinterpret_cast<uint8_t *>(body); }
inline uint32_t fn_line_entry(const Word *body, Word line) {
    uint32_t e;
    memcpy(&e, reinterpret_cast<const uint8_t *>(body) + FN_BODY_TABLE_BYTE + 4 * line, 4);
    return e;
}
void fn_set_line_entry(Word *body, Word line, uint32_t entry);
inline Word fn_line_end(const Word *body, Word line) { return fn_line_entry(body, line) >> 16; }
// The line holding a block offset: the first line whose end offset is at or after it (the last
// line when none is).
Word fn_line_of_offset(const Word *body, Word offset);
// The name-list item a 12-bit label code stands for (codes below 112 count down from 4095).
inline int fn_label_item(int code) { return code >= 112 ? code - 112 : 4095 - code; }
inline int fn_label_code(int item) { return item + 112 < 4096 ? item + 112 : 4095 - item; }

// The 16-bit link of the control record whose code byte is at offset p of buf.
inline int ctrl_link(const uint8_t *buf, int p) { return buf[p - 2] << 8 | buf[p - 1]; }
inline void ctrl_set_link(uint8_t *buf, int p, int to) {
    buf[p - 2] = (uint8_t)(to >> 8);
    buf[p - 1] = (uint8_t)to;
}

// Bytes of the token that ends at c (tokens are read from their last byte).
int tok_length_back(const uint8_t *c);
// Adds displacement to every link of the control records from last back to start (a moved
// token stream: a link is a block offset); a dfn's line-end record has two. Links of 0 (none)
// stay 0. prefix: the bytes in front of each line's 103 byte (0 or 1).
void tokens_relocate(uint8_t *start, uint8_t *last, int displacement, int prefix);

// ---- Header recognition (fnhdr.cpp) ----

struct FnHeaderInfo {
    uint32_t descriptor;  // 0: not a valid header; else the class-word bits (FCW_)
    uint32_t name;        // token code of the defined name (entry index + 112)
    uint64_t code;        // 256 + an idiom number or primitive code found at the end, else 0
};
// Reads the tokenised header line (a TokenLine) and fills rec; answers rec.
FnHeaderInfo *fn_header_parse(FnHeaderInfo *rec, Word *line);
// The same over token bytes first..last (a body's line 0 included, whose optional parts are
// marked by the bytes 108 and 109).
FnHeaderInfo *fn_header_parse_bytes(FnHeaderInfo *rec, const uint8_t *first, const uint8_t *last);
// The token codes of the result strand's names of a defined function, in order; answers their
// number (at most max).
int fn_header_result_names(Word *function, int *codes, int max);
// The localisation template of a defined function (LocalsFrame 0x4005: per entry the symbol,
// a prepared value, the role), or null when the header has nothing to localise.
Word *locals_template_make(Word *function);
// Roles of template entries.
enum LocalRole {
    LR_LOCAL = 0, LR_LABEL = 1, LR_LEFT = 2, LR_RIGHT = 3, LR_LEFT_OPERAND = 4,
    LR_RIGHT_OPERAND = 5, LR_RESULT = 7, LR_SYSVAR = 15,
};
// For role 3 or 7: the number of strand names when the class word marks a strand, -1 for a
// single name, 0 for none.
int fn_header_arity(Word *function, int role);

// ---- Function values (fnval.cpp) ----

uint32_t fn_class_word(Word value);
// The symbol under which a function value is defined, aliases followed; system error 666 for
// a value that is no function.
Word *fn_name_entry(Word value);
Word *member_attr_new();
Word *signature_new(Word n);
Word *member_list_new();
// Links record (counted) at the head of the chain in *head, or answers the equal record
// already in the chain (the chain unchanged).
Word *member_list_add(Word *head, Word *record);
// The address of word 8 of an entry's defined function (type bit 26 set), else null.
Word *fnattr_slot(Word *entry);
Word *fnattr_get(Word *entry);
void fnattr_set(Word *entry, Word *record_slot);
// The MemberList of the function's attribute record (its word 6), made when absent.
Word *fn_member_list(Word *entry);

// ---- Token blocks and links (names/control_links.cpp, names/fn_build.cpp) ----

// Builds the function from the vector of TokenLines in the scratch register with the current
// LocalNames as its name list; answers the header block (or dfn record), or null.
Word *lines_build_function(int prefix);
// The line whose label was met a second time by the last lines_build_function, 0 for none.
extern Word fn_duplicate_label_line;
// Links the control records of the buffer from its first record with row row (0 a function,
// 1 a session line).
void ctrl_link_top(uint8_t *buf, int first, int row);
// Reverses the chain of links from first; answers the new first position.
int link_chain_reverse(uint8_t *buf, int first);
// Links a session line held in the current-line register (braces only).
void ctrl_link_line(Word *line);
// The syntax colourer's line records: 20-byte items whose links hold item numbers (item n's
// code byte at offset 20n + 31; 0 none).
const int CTRL_RECORD_ITEM_BYTES = 20, CTRL_RECORD_ITEM_BASE = 31;
// Links the items of a colourer record from the item whose code byte is at offset first (row 0).
void ctrl_link_records(uint8_t *record, int first);
// Step-skip modes of step_skip_lines (bit 0 empty lines, bit 1 comment lines).
extern int step_skip_mode;
// Applies the step-skip mode to the current line of the newest defined-function frame; 1 when
// it moved.
int step_skip_lines();

// ---- Execution (defn_exec.cpp, branch.cpp) ----

// The running function's frame (class 3, subtype 8 or 9) under any statement-list frame.
// The line steps ask it often, mostly with that frame on top: the walk is defn_frame_walk.
Word *defn_frame_walk();
[[gnu::always_inline]] inline Word *defn_frame() {
    Word *f = ws_ptr(reg_ctx.frame_list);
    if (!f || frame_class(f) != FC_FN) return defn_frame_walk();
    int sub = frame_subtype(f);
    return sub == FNF_RUNNING || sub == FNF_SUSPENDED ? f : nullptr;
}
// Starts the line or statement at the cursor before a trailing code-17 record when flag byte
// 15 asks for it (clearing the flag).
void defn_skip_cond_record();
// Returns a called function's result to its caller with the function's class word.
[[noreturn]] void fn_return(Word flags);
// fn_return's work without its jump: answers the main loop's action the jump would carry
// (a function result still jumps from inside).
int fn_return_landing(Word flags);
// The valence rule of a call of the tradfn in PFUNCTION on Larg: SYNTAX ERROR detail 23 when
// a dyadic function has no left argument, 24 when a monadic one has one.
void tradfn_valence_check();
// A niladic tradfn (or external function) called at the left end of a statement wants a value
// only when the statement's context does (flag byte 0).
void tradfn_niladic_context();
// The function-result register: a defined function's result that is a function.
const int REG_FN_RESULT = 4;
// Hands the function in REG_FN_RESULT to the caller's statement: the frames it passes are
// popped; with ← pending it is assigned, else it becomes the pending function.
[[noreturn]] void fn_return_function();
// Evaluated input (⎕ read for a value): finish 0 asks (an FnFrame of subtype 3 over a
// ContextFrame, then the ready loop prompts ⎕: and runs the line under it); finish 1 takes the
// value of the line that ended, pops both frames and goes on in the caller's statement. A
// line without a value is VALUE ERROR with the frame still on top: the prompt comes again.
[[noreturn]] void quad_input_eval(int finish);
// The ⎕MONITOR stamps of a line (0: the call).
void mon_line_start(Word line);
void mon_line_end();
// Whether the function frame f has a ⎕MONITOR stamp running for its line (or its call, at
// line 0): mon_line_end of f then has something to end.
inline bool mon_line_timed(const Word *f) { return f[f[FNW_LINE_NO] ? FNW_CPU_LINE : FNW_CPU_CALL] != 0; }
// I-beam 49374: Rslt := the lines at which the tracer stops in the defined function in Rarg.
void trace_stop_lines();

// ---- Control structures (control.cpp, control_actions.cpp) ----

// [executed code][code at its link]: the action; row 68 marks the structure openers.
typedef std::array<std::array<uint8_t, 68>, 69> ActionTable;
extern const ActionTable CtrlActionTable;
[[noreturn]] void ctrl_error(uint32_t en, int32_t line, int32_t detail);
uint8_t *ctrl_buf();             // the running function's token block
bool ctrl_is_opener(int code);
// Continues after the structure that p belongs to (the record before its opener, after 1).
[[noreturn]] void ctrl_leave(int p);
// The actions of loops, selections, holds, spaces and disposables; return to go on.
void ctrl_action(int action, int link, int level);
// :EndFor (action 17, which ctrl_exec runs without the table's call): the next step runs the
// body again, or the loop ends here.
void ctrl_for_end(int link, int level);
// The values of a :For loop in Rarg made ready for stepping (:InEach checks them): their count.
// With collections a collection object becomes an enumerator the loop steps (count −1).
Word ctrl_for_values(bool each, bool collections);
// Item i of a loop's values (each: the vector of items i of its arrays) into the cell out.
void ctrl_for_item(Word values, Word i, bool each, Word *out);
// Leaves the :With frame c: its saved space (through ⎕CS) and instance become current again.
void ctrl_with_leave(Word *c);
// Consumes the condition in Rarg: 0 or 1.
int ctrl_test();
// Continues at the line holding the record at offset (after 0) or at the line after (1).
[[noreturn]] void ctrl_goto(Word offset, int after);
// The line after the one holding the record at offset, where that line holds one statement
// (0: it holds several, and ctrl_goto finds the statement). A loop keeps it for its rounds.
Word ctrl_line_after(Word offset);
// ctrl_goto(offset, 1) with that line known (n, ctrl_line_after's answer).
[[noreturn]] void ctrl_goto_line(Word offset, Word n);
// Structure frames of the running function's control chain (class 9, subtype the level).
Word *ctrl_frame_new(int level, int words, int counted);
void ctrl_frame_pop();
// Drops the structure frames above level; answers the newest that remains (or null).
Word *ctrl_unwind_to(int level);
// Drops the structure frames and closes the trap levels that going on at the record at offset
// of buf (after 0) or after it (after 1) leaves.
void ctrl_close_for_jump(const uint8_t *buf, Word offset, int after);
// The same for a branch to line n of the running function: what does not hold line n is left.
void ctrl_close_for_line(Word n);

// ---- Rebinding at fix time (names/fn_rebind.cpp) ----

// Makes the defined function or dfn in slot private and its name list name the entries of the
// current space (created when absent); anything else is left.
void fn_rebind_names(Word *slot);
// Redirects references to the defined function old (the pending slot, frames other than the
// function words of defined-function frames, function nodes, names other than variables) to
// nw, counted. The caller holds old throughout.
void fn_rebind_refs(Word nw, Word old);

// ---- Replacing a suspended function (names/fn_replace.cpp) ----

// Rewires the suspended calls of the defined function in Rslt to the one in Rarg (both left in
// place): each frame takes the new definition and its call's localisation record is rebuilt to
// localise the new header's names, the saved outer values kept or put back. Running calls and
// dfns are left. Allocates.
void fn_replace_pendent();

// ---- ⎕FX (quadfx.cpp) ----

void quad_fx();
void aplfun_fix(Word *context, const uint8_t *options);
// Fixes the text in Rarg; Rslt the function, or the integer scalar of the failing row.
void iofun_fix(uint64_t start);
Word *tradfn_define();
// The fix frame: a defined-function frame of subtype 4 with fix_frame_error_hook installed.
void fix_frame_push();
void fix_frame_end();
void fix_frame_error_hook(uint32_t en);
// Re-fixes the defined function or dfn in the slot from its own source into the same block, so
// that every holder sees the new body: its name list, tokens, template and class word are
// replaced; its owner, author, fix time and attributes stay, and so do the stop, trace and
// monitor marks when the line count is unchanged. A source that no longer fixes leaves the
// function as it was. Left alone: a body of form FNB_FORM_KEPT, a function running or suspended
// on the state indicator, a dfn whose tokens are part of a session line, and a dfn that holds a
// word in its name slot without naming itself by it.
void fn_refix_in_place(Word *slot);
// The fixing step of fn_refix_in_place under its own recovery point: the new value (counted; an
// integer scalar when a line does not fix). Registers 0-10 are put back; an error inside is
// signalled again from "iofun" line 1206.
Word fn_refix_protected(Word *slot);
// Whether the tokens of a function value are of this interpreter's form (anything that is no
// defined function or dfn answers true).
bool fn_tokens_current(Word value);
// Test hook: sees the source lines (a nested vector in the slot) before they are fixed again.
extern void (*fn_refix_source_hook)(Word *lines);
// Whether a tokenised line starts with ∇ (its bytes 1 and 2 the ∇ token).
bool del_line_starts(Word line);
// A session line that starts with ∇ (the current line and LocalNames): ∇f∇ and ∇∇ show a
// function (the newest suspended one when no name is given), ∇f, ∇ and ∇f[…] open it in the ∇
// line editor, a header of an undefined name starts a new function; anything else writes
// "defn error" (and ends the program when input has ended, or in a quiet script).
void del_open();

// Lines of the errors raised from "stack", "ctrl" and "shadow".
enum DefnLine {
    DL_LEFT_REQUIRED = 969, DL_NO_LEFT = 974, DL_RESIZE = 613, DL_INTERRUPT = 617,
    DL_INTERRUPT_END = 751, DL_STOP = 653, DL_STOP_END = 762, DL_BRANCH_PENDING = 1241,
    DL_BRANCH_DFN = 1246, DL_BRANCH_RANK = 1264, DL_BRANCH_EMPTY_DFN = 1268,
    DL_BRANCH_DOMAIN = 1270, DL_BRANCH_DFN_FRAME = 1360, DL_BRANCH_THREAD = 1363,
    DL_BRANCH_FRAME = 1374, DL_FN_RESULT_FRAME = 1065, DL_FN_RESULT_ASSIGN = 1080,
    DL_INPUT_CUT = 1496, DL_INPUT_NO_VALUE = 1518,
};
const uint32_t EN_STOP = 1001, EN_WEAK_INTERRUPT = 1002, EN_RESIZE = 1007;
