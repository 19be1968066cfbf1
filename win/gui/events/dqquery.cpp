// The questions callbacks, default actions and message building ask of the frame list: the event
// being processed now, whether a ⎕DQ is active, whether the interpreter waits for input, and
// which object an argument names. Every walk is one pass from the newest frame and allocates
// nothing.
//
// Routines: qdq_event_frame, qdq_current_event and its slot, qdq_clear_current_event, qdq_in_dq
// (stopped at a call boundary), the pop-up menu mark, qdq_dq_over_screen_read,
// qdq_waiting_for_input, qdq_thread_dq_flag, qdq_object_of_value, qdq_clear_dq_flag_cb and
// qdq_clear_dq_flags.
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "gui/events/dq.h"
#include "gui/guiobj.h"
#include "gui/shadow.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/sessionctl.h"
#include "threads/thread_table.h"

// A frame of the dequeue family (subtypes 6, 7 and 9; 8 is no dequeue frame).
static bool dqquery_is_event_frame(const Word *f) {
    int sub = frame_subtype(f);
    return frame_class(f) == FC_SERVICE && ws_kind(f) == BK_RECORD &&
           (sub == DQ_SUBTYPE || sub == DQ_SR_SUBTYPE || sub == DQ_NQ_SUBTYPE);
}

// A call boundary: a function frame of subtype 8, or a dfn frame (class 5, subtype 0x14) whose
// flag word carries bit 20 (a suspended dfn).
static bool dqquery_is_boundary(const Word *f) {
    if (frame_class(f) == FC_FN && frame_subtype(f) == 8) return true;
    return frame_class(f) == FC_SERVICE && frame_subtype(f) == DFN_FRAME_SUBTYPE &&
           (f[DFN_FLAGS] & DFNF_SUSPENDED);
}

// The newest ⎕DQ frame of a chain before a call boundary, or null.
static Word *dqquery_dq_frame_of(Word chain) {
    for (Word v = chain; ws_is_block(v); v = ws_ptr(v)[3]) {
        Word *f = ws_ptr(v);
        if (dqquery_is_boundary(f)) return nullptr;
        if (frame_class(f) == FC_SERVICE && frame_subtype(f) == DQ_SUBTYPE) return f;
    }
    return nullptr;
}

Word *qdq_event_frame() {
    for (Word v = reg_ctx.frame_list; ws_is_block(v); v = ws_ptr(v)[3])
        if (dqquery_is_event_frame(ws_ptr(v))) return ws_ptr(v);
    return nullptr;
}

Word *qdq_current_event_slot() {
    Word *f = qdq_event_frame();
    return f ? &f[DQF_CURRENT] : nullptr;
}

Word *qdq_current_event() {
    Word *slot = qdq_current_event_slot();
    return slot && ws_is_block(*slot) ? ws_ptr(*slot) : nullptr;
}

void qdq_clear_current_event() {
    Word *slot = qdq_current_event_slot();
    if (!slot) return;
    if (ws_is_block(*slot)) slot_release(slot);
    *slot = 0;
}

Word *qdq_dq_frame_before_boundary() { return dqquery_dq_frame_of(reg_ctx.frame_list); }

Word *qdq_dq_frame_in(Word chain) { return dqquery_dq_frame_of(chain); }

int qdq_in_dq() { return qdq_dq_frame_before_boundary() ? 1 : 0; }

int qdq_dq_menu_mark() {
    Word *f = qdq_dq_frame_before_boundary();
    return f && (dq_status_word(f) & DQS_MENU) ? 1 : 0;
}

void qdq_set_dq_menu_mark() {
    if (Word *f = qdq_dq_frame_before_boundary()) dq_status_word(f) |= DQS_MENU;
}

// The neighbour is the frame below the ⎕DQ frame's own space frame (every dequeue frame is
// pushed over one), so that a ⎕DQ issued while a screen read waits is seen as such.
int qdq_dq_over_screen_read() {
    Word *f = qdq_dq_frame_before_boundary();
    Word *older = f && ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr;
    if (older && pi_tag(older) == SPACE_FRAME_TYPE) older = ws_is_block(older[3]) ? ws_ptr(older[3]) : nullptr;
    return older && frame_class(older) == FC_SERVICE && frame_subtype(older) == DQ_SR_SUBTYPE ? 1 : 0;
}

int qdq_waiting_for_input() { return session_waiting_for_line ? 1 : qdq_dq_over_screen_read(); }

int qdq_thread_dq_flag(Word thread_key) {
    Word *running = thread_running();
    Word chain = reg_ctx.frame_list;
    if (running && running[TR_NUMBER] != thread_key) {
        Word *t = thread_by_number((uint32_t)thread_key);
        if (!t) return 0;
        chain = t[TR_FRAMES];
    }
    Word *f = dqquery_dq_frame_of(chain);
    return f && (dq_status_word(f) & DQS_FLAG12) ? 1 : 0;
}

// A namespace reference (or a record standing for one) is followed through at most two
// references or space indirections; ending in nothing, it names the Root.
static Word dqquery_object_of_ref(Word value) {
    for (int level = 0; level < 2 && ws_is_block(value); level++) {
        Word *p = ws_ptr(value);
        if (pi_tag(p) == NS_REF_TYPE) value = p[NSREF_TARGET];
        else if (ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == (Word)INDIRECT_SPACE) value = p[3];
        else break;
    }
    if (!ws_is_block(value)) return GUI_ROOT;
    Word *space = ws_ptr(value);
    return pi_tag(space) == NS_RECORD_TYPE ? gui_space_object(space) : 0;
}

Word qdq_object_of_value(Word value) {
    if (is_ns_ref(value)) return dqquery_object_of_ref(value);
    Word *a = ws_is_block(value) ? ws_ptr(value) : nullptr;
    if (!a || ((ws_kind(a) == BK_SIMPLE || ws_kind(a) == BK_NESTED) && ws_array_count(a) == 0))
        return gui_index_of_space(ns_current());
    return gui_value_to_object(0, value);
}

int qdq_clear_dq_flag_cb(uint32_t, Word *frames) {
    for (Word *f = frames; f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
        if ((f[2] & 0xFFFF) == DQ_TAG) dq_status_word(f) &= ~DQS_FLAG12;
    return 0;
}

void qdq_clear_dq_flags() {
    Word *running = thread_running();
    qdq_clear_dq_flag_cb(running ? (uint32_t)running[TR_NUMBER] : 0,
                         ws_is_block(reg_ctx.frame_list) ? ws_ptr(reg_ctx.frame_list) : nullptr);
    for (Word i = 0, n = running ? thread_count() : 0; i < n; i++) {
        Word *t = thread_entry(i);
        if (t && t != running && ws_is_block(t[TR_FRAMES]))
            qdq_clear_dq_flag_cb((uint32_t)t[TR_NUMBER], ws_ptr(t[TR_FRAMES]));
    }
}
