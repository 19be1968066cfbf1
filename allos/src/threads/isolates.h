// Isolate calls: the interpreter's share of isolates, whose machinery is APL code in a
// support namespace. A proxy is a space whose flag word has bit 31 set (I-beam 700). When a
// dotted name reaches a member of a proxy, the proxy's own function iSyntax is asked how the
// member is to be parsed; reading, assigning or calling the member hands the work to the
// proxy's iEvaluate, run in an APL thread of its own so that the expression gets a future at
// once. The proxy member given to both is the member's name (a character vector), or the text
// of the rest of a dotted expression past the proxy (p.a.b gives 'a.b').
//
// Isolate member node: a kind-6 block of 6 words (an external function of kind 5): type-word
// bits 4-19 the syntax code (36 for an array member, iSyntax's flags for a function member:
// 4 it takes a right argument), bits 20-23 5, bits 28-31 1; word 5 the proxy member (counted).
// Isolate value object: an indirect value (kind 10, subtype 0x17) of 7 words: word 4 the member
// node, word 6 the space current when it was made (both counted). It stands for an array
// member as an assignment target.
//
// While iSyntax runs, a syntax frame (kind 5, subtype 0xDA, 6 words: word 5 the proxy member,
// counted) sits above a ContextFrame of the same subtype. While iEvaluate's thread is made, an
// evaluation frame (subtype 0xDB, 14 words) sits above a ContextFrame of the same subtype:
// word 5 the result register as it was, 6 the call description (the member node), 7 and 8
// unused (counted words); raw words 9 the syntax code, 10 the action code (ISO_ bits), 11 the
// main-loop action to resume with, 12 the register-file index of the result slot, 13 flag byte
// 0 as it was. Reads and assignments have a SpaceFrame below those; an assignment also an
// owned frame with the assigned value, which becomes the future's set-aside value.
//
// A member read with an index is read whole and indexed here, once its future has its value.
// An indexed assignment waits for the object layer's indexed-reference step: NONCE ERROR.
// Errors name the source "isolates".
//
// Routines: iso_syntax (the syntax frame 0xDA), iso_eval_ref, iso_assign_member, iso_call,
// iso_evaluate (the evaluation frame 0xDB), iso_make_member and iso_make_value (member nodes and
// isolate value objects).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const Word ISO_PROXY_FLAG = (Word)1 << 31;
const int ISO_SYNTAX_SUBTYPE = 0xDA, ISO_EVAL_SUBTYPE = 0xDB;
const int ISO_VALUE_SUBTYPE = 0x17;
const Word ISO_VALUE_TYPE = 0x1017A;  // kind 10, subtype 0x17, 1 in bits 16-23
const int ISO_VALUE_WORDS = 7, ISO_MEMBER_WORDS = 6;
enum IsoValueWord { IV_MEMBER = 4, IV_SPACE = 6 };
const int IM_PROXY = 5;
const int ISO_ARRAY_CODE = 36;  // the syntax code of an array member
// The action codes given to iEvaluate.
enum IsoAction {
    ISO_READ = 1, ISO_ASSIGN = 2, ISO_CALL = 4, ISO_INDEXED = 8, ISO_TARGET_FLAG = 16,
};
// The main-loop action that takes an isolate's answer back into a dotted expression.
const int ISO_DOT_ACTION = 96;

// Whether the space (a namespace record, or null) is a proxy.
bool iso_is_proxy(const Word *space);
// The symbol of iSyntax (which 1) or iEvaluate (which 0) in the current space: DOMAIN ERROR
// "isolate function %ls does not exist or is not valid" unless it is a defined function or dfn.
Word *iso_find_support(int which);
// A dotted name's last part names a member of the current space, a proxy: the name entry's
// text is the proxy member, and iSyntax is asked about it. Never returns.
[[noreturn]] void iso_name_member(Word *name_entry);
// The rest of a dotted expression past a proxy (the current space), as the character vector in
// text_slot (moved out of it), goes to the isolate: it is the proxy member iSyntax is asked
// about, and the answer is read, assigned or called as a member's is. Never returns.
[[noreturn]] void iso_eval_text(Word *text_slot);
// resume 0: asks iSyntax about the proxy member in slot (moved out of it). resume 1: the frame
// dispatcher's return to the syntax frame: the answer in Rslt becomes the member's object and
// the dotted expression goes on. Never returns.
[[noreturn]] void iso_syntax(Word *slot, int resume);
// Reads the member of the isolate value object in slot into result_slot (a register) as a
// future; the main loop then resumes with action. Never returns.
[[noreturn]] void iso_eval_ref(Word *slot, Word *result_slot, int action, int indexed);
// Assigns Rarg to the member of the isolate value object (Larg); Rslt becomes a future whose
// value is the value assigned. Never returns.
[[noreturn]] void iso_assign_member(Word *object, int action, int indexed);
// Calls iEvaluate on the call description in the work register (action nonzero), or, called
// with zeros by the frame dispatcher, completes the call: the future goes to the result slot
// and the main loop resumes. Never returns.
[[noreturn]] void iso_evaluate(Word *result_slot, int action, int resume_action);
// A member node for the proxy member with the syntax code, in Rslt. The caller's reference to
// the proxy member moves into the node (the caller holds it in no root).
void iso_make_member(Word proxy_member, int code);
// An isolate value object for the member node, in Rslt; the caller's reference to the node moves
// into the object, as above.
void iso_make_value(Word member_node);
// Pops the syntax frame and its ContextFrame: the argument and function registers and the
// flag bytes come back.
void iso_pop_syntax_frame();
// The call of an isolate member function (an external function of kind 5) on the argument
// registers; its result is a future. Never returns.
[[noreturn]] void iso_call(Word *entry);

// Source lines of the errors raised from "isolates".
enum IsolatesLine {
    ISL_SUPPORT = 101,      // DOMAIN ERROR: a support function missing or not a function
    ISL_ANSWER_TYPE = 102,  // DOMAIN ERROR: iSyntax's answer is not simple numeric
    ISL_ANSWER_LENGTH = 103,  // LENGTH ERROR: iSyntax's answer has not two items
    ISL_ANSWER_KIND = 104,  // DOMAIN ERROR: a kind other than 2 or 3, or a bad syntax code
    ISL_ASSIGN = 105,       // SYNTAX ERROR: the value assigned is neither an array nor a reference
    ISL_INDEXED = 106,      // NONCE ERROR: the indexed forms
};
// Message rows of category 18.
const int32_t MSG_ISO_ASSIGN = 451, MSG_ISO_SUPPORT = 452;
