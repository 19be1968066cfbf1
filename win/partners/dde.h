// DDE conversations: the window class "Quorva_dde_class" and its procedure, the listening
// window, SvConversation records, the client's initiate and link negotiation, the server's
// answers, sending values, requests and execute commands, and the continuations that
// acknowledgements drive. On Linux the partners are windows of this process.
//
// Errors are raised from source "w3dde".
//
// Routines: the class "Quorva_dde_class" and its procedure, the listening window, SvConversation
// and its release rule, atoms (dde_atom_add, dde_atom_delete), the client's initiate and advise,
// request and poke negotiation, the server's answers, sv_send_value, sv_request_value,
// sv_decode_data, dde_execute, finding and binding records (sv_find_record, sv_bind_record); waits
// pump queued messages only (dde_pump_one).
#pragma once

#include <cstdint>

#include "host/window/clipboard.h"
#include "host/window/user.h"
#include "memory/ws.h"

// ---- SvConversation: kind 10, subtype 3, SVC_WORDS words ----
// Word 3 (the value word every indirect value's walk visits) stays 0.
const int SVC_SUBTYPE = 3, SVC_WORDS = 12;
enum SvConvWord {
    CV_PARTNER = 4,        // the partner's conversation window
    CV_OWN = 5,            // this side's conversation window
    CV_AWAIT = 6,          // 1: wait for the partner's WM_DDE_TERMINATE when it goes
    CV_SAVED_OWN = 7,      // the held-back message: receiving window, number, sender, data
    CV_SAVED_MESSAGE = 8,  //   handle (or format) and item atom
    CV_SAVED_PARTNER = 9,
    CV_SAVED_LOW = 10,
    CV_SAVED_ATOM = 11,
};

// Private messages of the conversation windows (WM_USER + 100 …) and the re-post offset.
constexpr uint32_t DDE_MSG_CONTROL = 1124, DDE_MSG_STATE = 1125, DDE_MSG_RETRACT = 1126,
    DDE_REPOST = 1024;

// Process-wide state of the conversation layer.
struct DdeState {
    int initiate;            // 0 idle, 1 broadcast without answer, 2 answered
    QwHwnd server;           // the answering server window (state 2)
    int execute;             // 0 idle, 1 posted, 2 accepted, 3 refused
    QwHwnd terminate_wait;   // the partner whose WM_DDE_TERMINATE is awaited
    QwGlobal advise_block;   // the DDEADVISE block being negotiated
    int advise_row;          // its exchange-format row
    QwHwnd listening;        // the listening window
};
extern DdeState dde_state;

// The class name registered for this instance ("Quorva_dde_class" and the instance).
const char16_t *dde_class_name();
// Registers the class once (false when refused); a new window of the class (0 when refused).
bool dde_class_ensure();
QwHwnd dde_window_new();
// Adds a global atom (DOMAIN ERROR for an empty text, LIMIT ERROR when refused) and makes
// sure the listening window exists (LIMIT ERROR when it cannot be made).
uint16_t dde_atom_add(const char16_t *text);
// Deletes an atom; a failed deletion asks "DDE ERROR" at check level 2 or more.
void dde_atom_delete(uint16_t atom);
// The internal check level (0, 2, 3 or 4) from the start-up debug flags.
int debug_check_level();
// Shareable global memory of bytes (LIMIT ERROR when refused).
QwGlobal dde_alloc(size_t bytes);

// Whether text names this program (its module name or "Quorva", case ignored) and this
// workspace's topic (⎕WSID without its extension, case ignored).
bool dde_is_own_app(const char16_t *text);
bool dde_is_own_topic(const char16_t *text);

// Client initiate for a record offered to (app, topic): 1 when a server answered and the
// record of item was bound (the first advise posted for a nonzero item), 0 when none did.
int dde_initiate(uint16_t app, uint16_t topic, uint16_t item);
// Posts WM_DDE_ADVISE for the record's item in the first or the next format; 0 when the
// formats are exhausted (the advise block is freed then).
int dde_send_advise(Word *record, bool first);
// Acknowledges a WM_DDE_DATA or WM_DDE_POKE whose block is data.
void dde_ack_data(QwHwnd partner, QwHwnd own, QwGlobal data, uint16_t item, bool positive);
// Posts the command block to the partner and pumps until it answers: 1 accepted, 0 refused.
int dde_execute(QwGlobal command, QwHwnd partner, QwHwnd own);
// The access-control (1124) and state (1125) notices to a partner of the same kind.
void dde_post_notice(Word *record, uint32_t message, int code);
// Whether the record's partner is another copy of this interpreter (first format row).
bool dde_partner_same_kind(Word *record);

// Sends the record's value by its send slot (update, answer or poke).
void sv_send_value(Word *record);
// Requests the partner's value into the record (VALUE ERROR when none comes).
void sv_request_value(Word *record);
// Waits until the record's continuation is idle, then installs k.
Word *sv_set_continuation(Word *record, int k);
// Decodes a data block into the record's value.
void sv_decode_data(Word *record, QwGlobal data, QwHwnd partner, QwHwnd own, uint16_t item);

// A new conversation record for the window pair (count 1).
Word *dde_conversation_new(QwHwnd partner, QwHwnd own);
// The release rule of SvConversation (IndirectReleaseTable row 3).
ReleaseAnswer sv_conversation_release(Word *p);
// The partner and own window of a record's conversation (0 without one).
QwHwnd sv_partner_window(Word *record);
QwHwnd sv_own_window(Word *record);

// Pumps one message when one is queued: false when nothing could end a wait (no partner
// outside this process can answer, so an empty queue means the answer never comes).
bool dde_pump_one();
// Puts the layer back to its first state (tests): windows destroyed, state cleared.
void dde_reset();
