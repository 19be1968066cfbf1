// Shared variables (⎕SVO ⎕SVC ⎕SVS ⎕SVQ ⎕SVR) and the records that DDE conversations bind.
//
// A shared name's symbol holds in its value cell a counted reference to its SvRecord (an
// indirect value of subtype 2), so that every reference goes through sv_reference and every
// assignment through sv_specify (the owners' row 2 of FsupOwnerTable). The shared-variable list
// is headed by RootTable slot 1 and linked through SV_NEXT; the list holds one count of each
// record (head and next words are counted), the name's cell another. Retraction gives the
// cell back its value and drops the cell's count; the release rule then finishes the record
// (at once without a conversation, through the conversation window with one).
//
// Waits never block: they pump one message at a time (msg_pump_once) and find their record
// again by (item atom, partner window, own window) after each one, because the DDE window
// procedure may bind, unbind or free records meanwhile (VALUE ERROR when it has gone).
//
// Errors are raised from source "sv" (and "w3dde" for the conversation layer's own).
//
// Routines: ⎕SVO ⎕SVC ⎕SVS ⎕SVQ ⎕SVR (quad_svo…), the SvRecord layout and the list in RootTable
// slot 1 (the list and the name's cell each hold a count), sv_reference and sv_specify (owners' row
// 2 of FsupOwnerTable), the release rule sv_record_release, retraction, sv_wait_idle, the
// life-cycle step sv_lifecycle (events 6 and 8).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// ---- SvRecord: kind 10, subtype 2, SV_WORDS words ----

const int SV_SUBTYPE = 2, SV_WORDS = 21;
enum SvWord {
    SV_VALUE = 3,         // counted: the value as this side knows it (0: the partner has it)
    SV_NEXT = 4,          // counted: the next record of the list
    SV_SYMBOL = 5,        // counted: the shared name's entry (0: a record the partner asked for)
    SV_CONVERSATION = 6,  // counted: the SvConversation (0: offered only)
    SV_BYTES = 7,         // the SvByte fields
    SV_CONTINUATION = 8,  // SvContinuation code
    SV_ATOMS = 9,         // application atom (bits 0-15), topic (16-31), item (32-47)
    SV_LINK_FORMAT = 10,  // exchange-format row + 1 of the link (0: none)
    SV_TRANSFER = 11,     // three slots of SV_SLOT_WORDS: row + 1, block handle, SvSlotFlag bytes
};
const int SV_SLOT_WORDS = 3;
enum SvSlot { SV_SLOT_ADVISE = 0, SV_SLOT_REQUEST = 1, SV_SLOT_POKE = 2 };
enum SvSlotFlag { SVF_ACTIVE = 0, SVF_ACKREQ = 1, SVF_DEFERRED = 2 };
enum SvByte {
    SVB_CONTROL = 0, SVB_STATE, SVB_OWN_CONTROL, SVB_PARTNER_CONTROL, SVB_PENDING, SVB_LINK,
    SVB_EXECUTE_RESULT, SVB_SEND_SLOT, SVB_USED_NOTICE,
};
// What the next acknowledgement for a record does.
enum SvContinuation {
    SVK_IDLE = 0, SVK_ADVISE, SVK_REQUEST_STAGE, SVK_POKE_STAGE, SVK_REQUEST_VALUE, SVK_DATA_ACK,
    SVK_POKE_ACK, SVK_CLEAR_DEFERRED,
};
// States (⎕SVS as 4 bits) and link states.
const int SV_STATE_NONE = 0, SV_STATE_USED = 3, SV_STATE_PARTNER_SET = 5, SV_STATE_OWN_SET = 10;
const int SV_LINK_NONE = 0, SV_LINK_LINKING = 1, SV_LINK_HOT = 2, SV_LINK_COLD = 3;

inline uint8_t *sv_bytes(Word *p) { return reinterpret_cast<uint8_t *>(p + SV_BYTES); }
inline uint8_t &sv_byte(Word *p, int b) { return b < 8 ? sv_bytes(p)[b] : reinterpret_cast<uint8_t *>(p + SV_CONTINUATION)[1]; }
inline int sv_continuation(Word *p) { return (int)(p[SV_CONTINUATION] & 0xFF); }
inline void sv_set_continuation_code(Word *p, int k) { p[SV_CONTINUATION] = (p[SV_CONTINUATION] & ~(Word)0xFF) | (Word)k; }
inline uint16_t sv_atom(const Word *p, int which) { return (uint16_t)((uint64_t)p[SV_ATOMS] >> (16 * which)); }
inline void sv_set_atom(Word *p, int which, uint16_t a) {
    uint64_t w = (uint64_t)p[SV_ATOMS] & ~((uint64_t)0xFFFF << (16 * which));
    p[SV_ATOMS] = (Word)(w | (uint64_t)a << (16 * which));
}
enum SvAtomField { SVA_APP = 0, SVA_TOPIC = 1, SVA_ITEM = 2 };
inline Word *sv_slot(Word *p, int slot) { return p + SV_TRANSFER + SV_SLOT_WORDS * slot; }
inline uint8_t *sv_slot_flags(Word *p, int slot) { return reinterpret_cast<uint8_t *>(sv_slot(p, slot) + 2); }

// ---- Tables ----

// The four bits of each access code (highest first); a partner's code seen from this side.
extern const uint8_t ControlBitsTable[16][4];
extern const uint8_t MirrorTable[16];

// ---- Process-wide state ----

struct SvCounters {
    uint32_t pending_retractions;  // posted to a conversation window, not yet done
    uint32_t reposted;             // held-back messages re-posted, not yet handled
    bool state_changed;            // a record's state, controls or coupling changed (event 50)
};
extern SvCounters sv_counters;

// ---- System functions (handlers on the registers) ----

void quad_svo();  // ⎕SVO: monadic the degrees, dyadic offers first
void quad_svc();  // ⎕SVC: monadic the effective controls, dyadic sets own controls
void quad_svs();  // ⎕SVS
void quad_svq();  // ⎕SVQ
void quad_svr();  // ⎕SVR

// ---- Name resolution's side (FsupOwnerTable row 2) ----

// Word 3 of the record becomes the value a reference uses (left empty: VALUE ERROR follows).
void sv_reference(Word *p, int index);
// Larg holds the name, Rarg the new value: stored and sent.
void sv_specify(Word *p, int index);

// Sends the value of an execute variable (no surrogate) as a command; the state becomes 5 and
// reading the name gives 1 (accepted) or 0 (refused). DOMAIN ERROR unless a character scalar
// or vector with no character above 255.
void sv_send_execute(Word *p);

// Pumps while retractions are outstanding (Larg, Rarg and Rslt kept); at once while a system
// error is being reported. Cheap when nothing is outstanding: called at every function call.
void sv_wait_idle_pump();
inline void sv_wait_idle() {
    if (sv_counters.pending_retractions) sv_wait_idle_pump();
}

// ---- Records (for the conversation layer) ----

// The release rule of SvRecord (IndirectReleaseTable row 2).
ReleaseAnswer sv_record_release(Word *p);
// Finishes the retraction of a record: an advise ended, the record taken off the list, its
// atoms deleted, its symbol and value released, its conversation dropped.
void sv_retract_record(Word *p);
// The record of item for (partner, own): the last match in list order, a record without
// conversation matching too; null when none. conversation_out: that pair's conversation, if a
// record has it (uncounted).
Word *sv_find_record(uint16_t item, uint32_t partner, uint32_t own, Word **conversation_out = nullptr);
// Finds and binds the record to the pair's conversation (made when none exists): state 10.
// A record bound to another conversation answers null.
Word *sv_bind_record(uint16_t item, uint32_t partner, uint32_t own);
// Unbinds: the conversation dropped, controls back to own, link 0.
void sv_unbind_record(Word *p);
// The head of the list (RootTable slot 1).
Word sv_list_head();
// Event 6 and 8: every shared name retracted, the counters reset.
void sv_lifecycle(int event);
// Whether any name is shared (load guard row 2).
bool sv_any_shared();
