// The input history in area 3: a chain of entries from the newest, an empty scratch entry that
// executed lines become the text of, towards older ones; BK and FD recall entries into the open
// line; an entry's text by its distance from the scratch entry (the terminal's line recalls
// through it); the history as an APL value.
//
// Routines: session_history_push, session_history_add; BK and FD (session_history_back,
// session_history_recall); session_history_entry (an entry's text by its distance) and
// session_history_keep_scratch (the terminal's line); session_history_value.
#include "memory/memarea.h"
#include "memory/intern.h"
#include "session/areas.h"
#include "session/dlgsub.h"
#include "session/input.h"
#include "session/logring.h"

#include <cstring>
#include <string>

#include "memory/pockutil.h"

int32_t session_history_pos;

const Word HISTORY_ENTRY_TYPE = 0x5245;
const Word HISTORY_ENTRY_WORDS = 6;

// A new empty entry in area 3 in front of the chain.
void session_history_push(Word *rec) {
    int previous = ws_select_heap(AREA_HISTORY);
    Word *e = ws_alloc_words(HISTORY_ENTRY_WORDS);
    memset(e + 1, 0, (HISTORY_ENTRY_WORDS - 1) * sizeof(Word));
    e[1] = 1;
    e[2] = HISTORY_ENTRY_TYPE;
    e[4] = 1;
    ws_select_heap(previous);
    e[HISTORY_OLDER] = rec[SESSION_HISTORY_WORD];  // the record's count moves to the link
    rec[SESSION_HISTORY_WORD] = ws_word(e);
}

// The entry's text becomes a char32 copy of at most the first 2048 characters of text.
static void history_set_text(Word *entry, const Word *text) {
    Word n = ws_array_count(text);
    if (n > SESSION_READER_MAX) n = SESSION_READER_MAX;
    int previous = ws_select_heap(AREA_HISTORY);
    Word *copy = session_text32(text, n, 0);
    ws_select_heap(previous);
    Word old = entry[HISTORY_TEXT];
    entry[HISTORY_TEXT] = ws_word(copy);
    slot_release(&old);
}

static bool history_same(const Word *a, const Word *b) {
    if (!a || !b || (a[2] & 0xFFFF) != (b[2] & 0xFFFF) || ws_array_count(a) != ws_array_count(b))
        return false;
    for (Word i = 0, n = ws_array_count(a); i < n; i++)
        if (session_char_at(a, i) != session_char_at(b, i)) return false;
    return true;
}

void session_history_add(Word *rec, const Word *text) {
    Word n = ws_array_count(text);
    Word i = 0;
    while (i < n && session_char_at(text, i) == U' ') i++;
    if (i == n || !rec[SESSION_HISTORY_WORD]) return;
    Word *scratch = ws_ptr(rec[SESSION_HISTORY_WORD]);
    Word *newest = scratch[HISTORY_OLDER] ? ws_ptr(scratch[HISTORY_OLDER]) : nullptr;
    if (newest && newest[HISTORY_TEXT] && history_same(ws_ptr(newest[HISTORY_TEXT]), text)) return;
    history_set_text(scratch, text);
    session_history_push(rec);
    session_history_pos = 0;
}

void session_history_keep_scratch(Word *rec, const Word *text) {
    if (rec[SESSION_HISTORY_WORD] && text) history_set_text(ws_ptr(rec[SESSION_HISTORY_WORD]), text);
}

void session_history_back(Word *rec) {
    session_open_line(rec);
    if (session_history_pos == 0 && root_slot(RT_OPEN_TEXT))
        session_history_keep_scratch(rec, ws_ptr(root_slot(RT_OPEN_TEXT)));
    session_history_pos = session_history_recall(rec, session_history_pos + 1, false);
}

Word *session_history_entry(Word *rec, int n, int *steps_out) {
    Word *e = rec[SESSION_HISTORY_WORD] ? ws_ptr(rec[SESSION_HISTORY_WORD]) : nullptr;
    int steps = 0;
    while (e && steps < n) {
        e = e[HISTORY_OLDER] ? ws_ptr(e[HISTORY_OLDER]) : nullptr;
        if (e) steps++;
    }
    if (steps_out) *steps_out = steps;
    return n < 0 || !e || !e[HISTORY_TEXT] ? nullptr : ws_ptr(e[HISTORY_TEXT]);
}

int session_history_recall(Word *rec, int n, bool forward) {
    int steps;
    Word *text = session_history_entry(rec, n, &steps);
    if (!text) {
        msg_box_utf32(forward ? U"There is no next line" : U"There is no previous line", 64);
        return n < 0 ? 0 : steps < n ? steps : n - 1;
    }
    session_open_line(rec);
    int previous = ws_select_heap(AREA_INPUT);
    Word *copy = session_text32(text, ws_array_count(text), 0);
    ws_select_heap(previous);
    Word old = root_slot(RT_OPEN_TEXT);
    root_slot(RT_OPEN_TEXT) = ws_word(copy);
    slot_release(&old);
    int32_t *s = les_items(ws_ptr(root_slot(RT_OPEN_STATE)));
    s[LES_UNCHANGED] = 0;
    s[LES_OFFSET] = 0;
    s[LES_CURSOR] = session_no_indent ? 0 : 6;
    srec_set(rec, SR_REDRAW, 1);
    if (srec_int(rec, SR_MODIFIED) < 1) srec_set(rec, SR_MODIFIED, 1);
    return n;
}

Word *session_history_value() {
    Word *rec = session_record();
    Word k = 0;
    for (Word v = rec ? rec[SESSION_HISTORY_WORD] : 0; v; v = ws_ptr(v)[HISTORY_OLDER]) k++;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, k)));
    Word *data = ws_array_data(ws_ptr(out.value));
    for (Word i = 0; i < k; i++) data[i] = 0;
    if (k == 0) data[0] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    Word i = k;
    for (Word v = k ? session_record()[SESSION_HISTORY_WORD] : 0; v; v = ws_ptr(v)[HISTORY_OLDER]) {
        Word *t = ws_ptr(v)[HISTORY_TEXT] ? ws_ptr(ws_ptr(v)[HISTORY_TEXT]) : nullptr;
        Word n = t ? ws_array_count(t) : 0, skip = 0;
        while (skip < n && session_char_at(t, skip) == 4) skip++;
        std::u32string chars;
        for (Word j = skip; j < n; j++) chars += session_char_at(t, j);
        Word *item = pk_vector_from_str32n(chars.data(), chars.size());
        ws_array_data(ws_ptr(out.value))[--i] = ws_word(item);
    }
    roots_unlink(&out);
    return ws_ptr(out.value);
}
