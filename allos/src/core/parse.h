// The evaluator: the main action loop, the token loop that runs the current TokenLine from its
// last byte towards its first, function application through the handler tables, and the
// statement lists of lines with diamonds.
//
// No APL-level call recurses on the machine stack: the loop is entered once (and again, nested,
// by services that run APL for native callers) and re-entered only by jumps. Control transfers
// land at interp_control_point (aplmain.h) with a LoopAction; errors are thrown to the loop's
// error point (err_main_point), whose catch only notes them: the trap is finished after the
// catch, and err_resume_main comes back to the control point with LA_ERROR.
//
// Registers: Larg holds the value most recently produced (the candidate left argument), Rarg
// the right argument of the pending application, Rslt the result, PFUNCTION the function being
// applied; RootTable slot 0 the function met to the left of PFUNCTION. Handlers are routines
// without parameters on these registers; parse_apply_fn releases the arguments after them.
//
// Errors are raised from source "parse".
//
// Holds the LoopAction values beyond aplmain.h's (LA_), token-step results, flag bytes,
// function-node bits, the loop's globals, the handler tables and byte tables, and the stand-ins of
// services not built yet.
#pragma once

#include <array>
#include <cstdint>

#include "core/aplmain.h"
#include "memory/ws.h"

// ---- Loop actions (the values of LoopAction beyond aplmain.h's) ----
enum ParseAction {
    LA_DERIVED = 2,        // apply the derived function in PFUNCTION (op_apply)
    LA_CALL_DEFINED = 3,   // call the defined function or dfn in PFUNCTION
    LA_FN_VALUE = 7,       // an application finished (a function value to assign)
    LA_VALUE = 9,          // a value was produced in Rslt, not by an application
    LA_APPLY = 10,         // the apply stage
    LA_NEXT_TOKEN = 11,    // continue with the next token
    LA_RESTART = 12,       // begin a statement at the cursor
    LA_LINE_RESUME = 15,   // a defined function goes on at its current line
    LA_RESTART_LINE = 17,  // restart the current line from its last token
    LA_PLANNED_CALL = 34,  // run the line parse_planned_call_line accepted from its call
    LA_DELAY_END = 24,     // after ⎕DL
    LA_CLEAN_STATEMENT = 48,
    LA_OPERATOR_STEP = 51,
    LA_ERROR = 52,         // error and thread-switch landing: the ready loop
    LA_RUN_LINE = 53,      // interp_run_line's request
    LA_OPERATOR_START = 55,
    LA_APPLY_ANY = 56,
    LA_SHOW = 58,
    LA_SET_SELECTIVE = 60,
    LA_VALUE_RSLT = 62,    // the value stage from its second step
    LA_VALUE_STRAND = 63,  // the value stage from the strand step
    LA_STARTUP = 66,
    LA_NESTED_END = 67,
    LA_LAST_ACTION = 246,
};

// Results of a token step: a value was produced; a function was met (apply stage); anything
// else continues with the next token.
const int STEP_VALUE = 1, STEP_APPLY = 2, STEP_APPLY_OPERATOR = 4, STEP_NEXT = 5;

// Flag bytes read or set by the evaluator beyond aplmain.h's.
enum ParseFlagByte {
    IFB_ITEM = 2,       // the value just produced is a single strand item
    IFB_ITEM_OLD = 3,   // the same flag of the value before it
    IFB_TARGET = 4,     // assignment-target mode: the next name denotes its symbol
    IFB_TRACE_LINE = 8, // trace this line
    IFB_TRACE = 12,     // trace mode
    IFB_SKIP_COND = 15, // skip a code-17 record at the start of the next line
};

// Bits of a function node's type word (kind 9).
const Word FN_TRAIN = 0x40;     // a train under construction
const Word FN_COMPLETE = 0x80;  // complete: needs no further operand
const int FNN_LEFT = 3, FNN_CODE = 4, FNN_RIGHT = 5;  // LPFUN, the operator code, RPFUN
// A dotted name over an array of spaces ending in an operator ((ns ms).mo) gives an array of
// operators, each bound to its space, in a node of this code; it waits for the operand that
// each of them is given when the array is applied item by item.
const Word DOT_OPERATOR_ARRAY_CODE = 83;
// A plain wrapper holds one function in LPFUN and no operator: RPFUN is empty, or, for an
// idiom (codes 256-316) that stands for a dfn, the symbol of the name it was assigned to.
inline bool fn_node_is_wrapper(const Word *n) {
    return n[FNN_CODE] == 0 && (n[FNN_RIGHT] == 0 || (uint64_t)n[FNN_LEFT] - 256 < 61);
}
// An idiom that stands for a dfn keeps ⎕EXPORT's two bits in bits 32-33 of its node's type
// word, the low one inverted (a node as it is made is exported, as a dfn is).
const int FN_IDIOM_EXPORT_SHIFT = 32;
// A node with neither operand holds an operator as it was named (o←{⍺⍺ ⍵}): its code is
// the operator; 0 for any other node.
inline Word fn_node_bare_operator(const Word *n) {
    return n[FNN_LEFT] == 0 && n[FNN_RIGHT] == 0 ? n[FNN_CODE] : 0;
}

// ---- Loop state ----
extern uint32_t parse_pending_err_jump;   // the value of an error jump in flight
extern uint32_t parse_stmt_in_progress;   // set while a statement is being finished
extern uint32_t interp_line_started;      // a new line was started (action 53)
extern uint32_t parse_deferred_flag;      // futures, isolate or property references may exist
extern uint8_t parse_index_on_value;      // a bracket is applied as soon as its array is read
extern Word parse_fn_offset;      // line byte offset of the token of the function in PFUNCTION
extern Word parse_apply_offset;   // the same of the primitive being applied, 0 outside one
extern Word parse_apply_cursor;   // the cursor's line offset when that application began
extern uint8_t parse_monitor_on;          // the primitive monitor runs
extern int interp_loop_depth;             // live entries of the main loop
extern int interp_fn_assign_marker;       // 1 function, 2 operator handed to ←; 0 otherwise

// The main loop. Never returns.
[[noreturn]] void interp_main_loop(int resume, int action);
// Asks the loop to run the current line: records RunLineRequest and jumps with LA_RUN_LINE.
[[noreturn]] void interp_run_line(int resume, int action);
// At the start of a function's line holding only a control record (the cursor on it): runs
// the record at once, with the state the line's landing and the statement's start would give;
// returns when the line must go through the loop.
void interp_control_line();
// Whether the control record running is that of a line interp_control_line runs: no landing
// since the line's start, so nothing but the record ran since the line step's services.
bool interp_control_line_running();
// After a control record's action that goes on along its line: the next token step, through
// the loop's landing, or at once when the line ends there (as interp_control_line).
[[noreturn]] void interp_next_token();
// Records value as the pending error-jump value and goes to the innermost loop with it.
[[noreturn]] void err_longjmp_main(int value);

// ---- The ready loop (a stand-in until the program's own arrives: host.cpp) ----
[[noreturn]] void interp_ready_loop(int flags);

// ---- Line evaluation (parse_line.cpp) ----

// One token step at the cursor; answers STEP_VALUE, STEP_APPLY, STEP_APPLY_OPERATOR or else.
int parse_token_step();
// The value step of symbol s (flags f: search ⎕PATH; mode m); answers a step result.
int parse_name_value(Word *s, int f, int m);
// Binds the undefined symbol *s to a member of the GUI or .NET object the current space stands
// for, else (types) to a type through ⎕USING; answers whether bound. The binding allocates:
// *s is the symbol found again afterwards.
bool parse_bind_member_name(Word **s, bool types);
// Whether the primitive being applied (its token code) belongs to a statement name←name f…
// whose name's value, in Larg, is held by nothing but that name's symbol and the register: the
// result may then be made in the value's own block, as the assignment stores it back there.
bool parse_step_stores_back(int code);
// The operator value in the pending slot bound as its name would bind it (a monadic one
// wrapped awaiting its left operand, a dyadic one taking its right operand); the step result.
int parse_pend_operator();
// At the ")" of an assignment target (the cursor left of it): whether the parenthesis holds
// names and at least one parenthesised strand of names, ((A B) C), and nothing else.
bool parse_nested_name_strand();
// Whether a function met now would be applied to the names of an assignment target: target
// mode, no ← waiting between it and them, and Larg holding a name's symbol or a strand of them
// ((f (q))←X, ((f) q)←X, (n.f q)←X; not f q←X, where q is assigned first).
bool parse_fn_meets_target_names();
// Strands Rslt onto Larg (and, with look_ahead, the constants and names further left).
void parse_strand(int new_is_item, int old_is_item, int look_ahead);
// Finishes the statement at its left end. Never returns.
[[noreturn]] void parse_end_statement();
// Completes what is pending before a boundary.
void parse_flush_pending();
// At the start of a line holding nothing but a control record (the cursor on it): whether the
// token step would run the record (not a dfn's, a declaration or a refused one) and no trigger
// or destructor is due.
bool parse_control_line_ready();
// Runs that record as the token step does at the statement's start.
[[noreturn]] void parse_control_line_run();
// With the cursor on a line's start byte: whether the token step would only end the statement
// there (no trigger or destructor due, no dfn running); then ends it as the step does.
bool parse_line_end_ready();
[[noreturn]] void parse_line_end_run();
// With the cursor on the last token of a line `z←f y` of three names: whether the token walk
// would reach f's call with nothing else done on the way (y and z variables holding arrays, f a
// native function taking a right argument, all three of the current space; no trigger,
// destructor, pending future, monitor or attached workspace in the way). The main loop then
// runs the line from the call (LA_PLANNED_CALL).
bool parse_planned_call_line(const uint8_t *c);
// Makes a node of the dyadic operator in the pending slot and binds its right operand.
int parse_dyadic_operator();
// Statement lists: kind 0 builds one and runs its next statement, 1 a statement ended, 2 shows
// Rarg first, 3 discards it first. Returns when the list is done (its frame freed).
void stmt_list_step(int kind, int count, int remaining);

// ---- Function application (apply.cpp) ----

typedef void (*PrimHandler)();
const int HANDLER_SLOTS = 225;
// 225 handlers by code (0-111 TokenCodes, 112-224 system functions, 239 minus the code byte),
// then a null pointer.
typedef std::array<PrimHandler, HANDLER_SLOTS + 1> HandlerTable;
extern const HandlerTable MonadicHandlerTable;
extern const HandlerTable DyadicHandlerTable;
// Which arguments have their deferred values resolved (bits 1, 2, 4, 8), by code.
extern const std::array<uint8_t, 256> TokenClassTable;
// What a namespace reference as argument of role r does (bit r·16 enclose, bit r pass), by code.
extern const std::array<uint8_t, 256> NsArgTable;

// Applies PFUNCTION to the argument registers; with allow 0 an empty Rarg means the function
// has no right argument. Defined functions, dfns and derived functions do not come back.
Word parse_apply_fn(int allow);
void val_resolve_deferred(Word *slot, int mask, int code, int caller);
void parse_ns_arg(Word *slot, int role, int code);
void parse_check_result();
[[noreturn]] void parse_call_defined();
// Whether a function value is a defined or external function without arguments.
bool parse_is_niladic(Word v);
// Calls such a function at once in the current space (v is not consumed).
[[noreturn]] void parse_call_niladic(Word v);
[[noreturn]] void parse_fn_without_arg();
bool parse_fn_needs_operand();
[[noreturn]] void parse_bind_operand();
void parse_make_operator();
void parse_axis_operator();
void parse_set_target_flag();
// Whether the next token ends the statement (103, 102, 106, or a control record of a dfn
// statement end or error guard).
bool parse_next_ends_statement();
// The parser's test of a function value that may not be named (none so far).
int fn_not_nameable(Word value);

// Stubs of the table slots without a function.
void parse_value_stub();
void parse_internal_stub();
void parse_left_required_stub();
void parse_no_left_stub();
void parse_retired_stub();
void parse_nonce_stub();

// Niladic system functions by code byte: the value into Rslt; a code without a row leaves
// no value (VALUE ERROR).
void niladic_sysfn_value(int code);

// The operator dispatcher (op.h): applies (resume 0) or resumes (resume 1) by code.
void op_apply(int resume, uint64_t code);

// ---- Services not built yet (NONCE ERROR or SYNTAX ERROR until their owners land) ----
[[noreturn]] void defn_step(int step);
// A jump made by a line that held only its control record (interp_control_line_running): the
// target line of the frame on top starts as defn_step(2) starts it.
[[noreturn]] void defn_step_jump();
[[noreturn]] void dfn_call();
int parse_dfn_syntax(int code, int position);
// At a line start: the statement end of the dfn frame on top when it runs (never returns);
// otherwise returns.
void dfn_line_start();
int parse_dfn_symbol(int n);
int parse_dot_step(int state);
// Whether the name being read as the last part of the dotted expression on top is the target
// of an assignment (a function or operator name there then names its symbol).
bool dot_last_part_assigned();
// Whether the dotted expression on top is running its last part (an operator there is the
// part's outcome: it takes its operands outside the expression).
bool dot_running_last_part();
// Whether a niladic function called as a dotted name's last part (frame: the frame on top at the
// call, a context frame or space frames above the dot frame) stands alone at the left end of its
// statement: nothing waits left or right of the whole dotted expression.
bool dot_call_ends_statement(Word *frame);
// What lies right of the name being read, in its own expression or, when it is the last part
// of a dotted expression, right of the whole expression: nothing, a function or operator that
// waits for it, or a value.
enum ParseRight { PR_NOTHING = 0, PR_FUNCTION = 1, PR_VALUE = 2 };
int parse_right_of_name();
// The symbol a dotted name of names names (n.v, a.b.v, #.v; mark: its end mark 29), found or
// made in the space its parts before the last lead to (into *space when given); null when a
// part is no name of a space.
Word *dot_target_symbol(const uint8_t *mark, Word **space = nullptr);
[[noreturn]] void ctrl_exec(int keyword, int operand, int fourth);

// Lines of the errors raised from "parse".
enum ParseLine {
    PL_DOT_SYNTAX = 1736, PL_ESCAPE_DOMAIN = 1798, PL_NO_VALUE = 1877, PL_BAD_TOKEN = 1967,
    PL_PAREN_FRAME = 2063, PL_PAREN_DOT = 2101, PL_EMPTY_PARENS = 2104, PL_RPAREN_BUSY = 2113,
    PL_RBRACKET_BUSY = 2150, PL_SEMICOLON = 2158, PL_SEMICOLON_FN = 2164,
    PL_DFN_NO_RESULT = 2188, PL_TOKEN_105 = 2197, PL_BRACE = 2212, PL_CONTROL = 2229,
    PL_DFN_POSITION = 2253, PL_CLASS_MEMBER = 2692, PL_DFN_SELECTIVE = 2756,
    PL_NODE_SELECTIVE = 2763, PL_NILADIC_SELECTIVE = 2791, PL_UNDEFINED = 2830,
    PL_NAME_CLASS = 2859, PL_NO_RESULT = 3952, PL_LEFT_REQUIRED = 4075, PL_NO_LEFT = 4080,
    PL_RETIRED = 4085, PL_NONCE = 4090, PL_WRITE_ONLY = 5309, PL_CALL_KIND = 5492,
    PL_APPLY_KIND = 5505, PL_NS_ARG = 5676, PL_VALUE_STUB = 7606, PL_FN_PENDING = 6742,
    PL_MISSING_RIGHT = 6744, PL_BRACKET_PENDING = 6785, PL_NO_OPERAND = 6853,
    PL_JOT_OPERAND = 6872, PL_BRACKET_OPERAND = 6881, PL_AXIS_EMPTY = 6906,
    PL_AXIS_INDEX_LIST = 6913, PL_OPERATOR_ALONE = 7119, PL_OPERATOR_OPERAND = 7145,
    PL_STATEMENT_FRAME = 7226, PL_FLUSH_OPERAND = 7242, PL_STRAND_OPERATOR = 7304,
    PL_TARGET_CONTEXT = 7557, PL_TARGET_FN = 7558, PL_TARGET_FRAME = 7600, PL_MODIFIED = 7688,
    PL_OPERATOR_FRAME = 7696, PL_OPERATOR_BUSY = 7704, PL_NATIVE_RETURN = 1604,
    PL_LOAD = 1393, PL_XLOAD = 1396, PL_NOT_BUILT = 4090,
};
// Details of the message table used here.
const int32_t PD_NO_RESULT = 22, PD_LEFT_REQUIRED = 23, PD_NO_LEFT = 24, PD_MISSING_RIGHT = 44,
              PD_ESCAPE = 62;
