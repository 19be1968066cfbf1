// The Event property: one specification, (events) action [argument], or a vector of them,
// parsed into the pending bindings of the ⎕WC or ⎕WS that gives it (see evqueue.h).
//
// Routines: gui_set_event_property, evt_apply_event_spec, evt_parse_event_spec,
// evt_parse_event_list, evt_event_number, evt_is_event_name_list.
#include <cstring>

#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/props/parsers.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"

[[noreturn]] static void evbind_error(uint32_t en) { err_raise(en, 0, 0, "pock_opt", 0); }

static bool evbind_is_chars(const Word *a) { return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)); }

// How the item of a specification reads; a value that is no array (a namespace as the extra
// argument) is EVB_OTHER, refused wherever an event or an action is wanted.
enum EvbindSort { EVB_CHARS, EVB_NUMBER, EVB_LIST, EVB_OTHER };

static EvbindSort evbind_sort(Word item) {
    if (!ws_is_block(item)) evbind_error(EN_DOMAIN);
    if (!gui_is_array(item)) return EVB_OTHER;
    Word *a = ws_ptr(item);
    if (evbind_is_chars(a)) return EVB_CHARS;
    if (ws_kind(a) == BK_SIMPLE && ws_rank(a) == 0) return EVB_NUMBER;
    if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1 && ws_rank(a) <= 1) return EVB_NUMBER;
    return EVB_LIST;
}

// The number of an item of an array: a simple array's element read in place, a nested
// array's item through evt_event_number.
static int32_t evbind_event_at(Word index, Word array, Word i, int *on, int *named) {
    Word *a = ws_ptr(array);
    if (ws_kind(a) == BK_NESTED) return evt_event_number(index, ws_array_data(a)[i], on, named);
    *on = *named = 0;
    if (ws_is_char_type(ws_elem_type(a))) evbind_error(EN_DOMAIN);
    double d = pk_item_as_double(a, (int64_t)i, -1);
    if (d != (double)(int16_t)d || d < 0) evbind_error(EN_DOMAIN);
    return (int32_t)d;
}

// The sort of item i (a simple array's element is a number).
static EvbindSort evbind_sort_at(Word array, Word i) {
    Word *a = ws_ptr(array);
    return ws_kind(a) == BK_NESTED ? evbind_sort(ws_array_data(a)[i]) : EVB_NUMBER;
}

int32_t evt_event_number(Word index, Word item, int *on_prefix, int *named) {
    *on_prefix = *named = 0;
    if (!ws_is_block(item)) evbind_error(EN_DOMAIN);
    Word *a = ws_ptr(item);
    if (evbind_is_chars(a)) {
        if (ws_rank(a) > 1) evbind_error(EN_RANK);
        char32_t text[256];
        int64_t n = pk_chars_to_str32(a, text, 255);
        const char32_t *t = text;
        if (n > 2 && t[0] == U'o' && t[1] == U'n') {
            t += 2;
            n -= 2;
            *on_prefix = 1;
        }
        *named = 1;
        int was_name = 0;
        int64_t e = qdq_event_number(index, t, ET_CHAR32, (size_t)n, 1, &was_name);
        if (e < 0) evbind_error(EN_DOMAIN);
        return (int32_t)e;
    }
    if (ws_kind(a) != BK_SIMPLE) evbind_error(EN_DOMAIN);
    int32_t e = gui_read_int16(item);
    if (e < 0) evbind_error(EN_DOMAIN);
    return e;
}

Word evt_parse_event_list(Word index, Word list, std::basic_string<int32_t> *events) {
    Word flags = 0;
    Word n = ws_array_count(ws_ptr(list));
    for (Word i = 0; i < n; i++) {
        int on = 0, named = 0;
        events->push_back(evbind_event_at(index, list, i, &on, &named));
        if (named) flags |= EVT_FLAG_NAME;
        if (on) flags |= EVT_FLAG_ON;
    }
    return flags;
}

bool evt_is_event_name_list(Word index, Word list) {
    if (!ws_is_block(list)) return false;
    Word *a = ws_ptr(list);
    if (ws_kind(a) == BK_SIMPLE) return true;
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 1) return false;
    Word n = ws_array_count(a);
    int chars = -1;
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (!gui_is_array(item)) return false;
        Word *b = ws_ptr(item);
        if (ws_rank(b) > 1) return false;
        int c = evbind_is_chars(b) ? 1 : 0;
        if (chars >= 0 && c != chars) return false;
        chars = c;
        if (c) {
            char32_t text[256];
            int64_t m = pk_chars_to_str32(b, text, 255);
            const char32_t *t = text;
            if (m > 2 && t[0] == U'o' && t[1] == U'n') t += 2, m -= 2;
            int was_name = 0;
            if (qdq_event_number(index, t, ET_CHAR32, (size_t)m, 1, &was_name) < 0) return false;
        }
    }
    return true;
}

// The parse reads every item before it makes anything counted, so that an error leaves
// nothing behind: the events and the roles of the items first, then the action's argument,
// then the callback argument.
Word evt_parse_event_spec(Word index, Word spec, std::basic_string<int32_t> *events, int *action,
                          Word *callback, Word *argument) {
    *callback = *argument = 0;
    if (!gui_is_array(spec)) evbind_error(EN_DOMAIN);
    Word *a = ws_ptr(spec);
    if (ws_rank(a) != 1) evbind_error(EN_RANK);
    if (evbind_is_chars(a)) evbind_error(EN_LENGTH);
    Word n = ws_array_count(a);
    if (n < 2) evbind_error(EN_LENGTH);
    enum { EVENTS, ACTION, ARGUMENT, DONE } state = EVENTS;
    Word flags = 0;
    int64_t action_at = -1, argument_at = -1;
    events->clear();
    for (Word i = 0; i < n; i++) {
        EvbindSort sort = evbind_sort_at(spec, i);
        bool last = i + 1 == n;
        if (state == ACTION || (sort == EVB_NUMBER && last) ||
            (state == EVENTS && sort == EVB_CHARS && !events->empty())) {
            if (action_at >= 0) evbind_error(EN_NONCE);
            if (sort == EVB_LIST || sort == EVB_OTHER) evbind_error(EN_DOMAIN);
            Word *b = ws_kind(a) == BK_NESTED ? ws_ptr(ws_array_data(a)[i]) : nullptr;
            if (b && ws_rank(b) > 1) evbind_error(EN_RANK);
            action_at = (int64_t)i;
            state = ARGUMENT;
        } else if (state == EVENTS && sort == EVB_LIST) {
            flags |= evt_parse_event_list(index, ws_array_data(a)[i], events);
            state = ACTION;
        } else if (state == EVENTS) {
            int on = 0, named = 0;
            events->push_back(evbind_event_at(index, spec, i, &on, &named));
            if (named) flags |= EVT_FLAG_NAME;
            if (on) flags |= EVT_FLAG_ON;
        } else if (state == ARGUMENT) {
            argument_at = (int64_t)i;
            state = DONE;
        } else {
            evbind_error(EN_LENGTH);
        }
    }
    if (action_at < 0) evbind_error(EN_LENGTH);
    if (ws_kind(a) == BK_NESTED) {
        LocalRoot hold;  // a root's value is counted: an error releases it
        roots_link(&hold, ws_counted(spec));
        *action = evt_parse_action(ws_array_data(a)[action_at], callback);
        a = ws_ptr(hold.value);
        if (argument_at >= 0) *argument = ws_counted(ws_array_data(a)[argument_at]);
        roots_unlink(&hold);
        slot_release(&hold.value);
        return flags;
    }
    double d = pk_item_as_double(a, action_at, 2);
    if (d != -1 && d != 0 && d != 1) evbind_error(EN_DOMAIN);
    *action = (int)d;
    if (argument_at >= 0) {
        double x = pk_item_as_double(a, argument_at, 0);
        *argument = x == (double)(int32_t)x ? ws_word(pk_int_scalar((int32_t)x)) : ws_word(pk_float_scalar(x));
    }
    return flags;
}

void evt_apply_event_spec(Word index, Word spec) {
    std::basic_string<int32_t> events;
    int action = 0;
    Word callback = 0, argument = 0;
    Word flags = evt_parse_event_spec(index, spec, &events, &action, &callback, &argument);
    LocalRoot c, x;
    roots_link(&c, callback);
    roots_link(&x, argument);
    for (int32_t e : events)
        if (e >= 0) evt_bind_event(e, action, flags, c.value, x.value);
    roots_unlink(&x);
    roots_unlink(&c);
    slot_release(&c.value);
    slot_release(&x.value);
}

void gui_set_event_property(Word index, Word value) {
    Word *a = gui_value_array(value);
    if (ws_kind(a) == BK_NESTED && ws_array_count(a) > 0) {
        Word first = ws_array_data(a)[0];
        if (gui_is_array(first) && ws_rank(ws_ptr(first)) > 1) evbind_error(EN_RANK);
        if (gui_is_array(first) && ws_rank(ws_ptr(first)) == 1 && !evt_is_event_name_list(index, first)) {
            LocalRoot hold;
            roots_link(&hold, ws_counted(value));
            Word n = ws_array_count(a);
            for (Word i = 0; i < n; i++) evt_apply_event_spec(index, ws_array_data(ws_ptr(hold.value))[i]);
            roots_unlink(&hold);
            slot_release(&hold.value);
            return;
        }
    }
    evt_apply_event_spec(index, value);
}
