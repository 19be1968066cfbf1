// The rows the event viewer lists: an event as it is raised (mode 2), as it is queued (mode 4)
// and the queue's content (mode 1). The viewer itself decides what it watches (see evqueue.h).
//
// Routines: qdq_spy_event, qdq_spy_report, qdq_spy_queue, qdq_spy_time_stamp, and the viewer's
// hooks until the viewer lands.
#include <cstdio>
#include <ctime>

#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "sysfns/delay.h"
#include "threads/thread_table.h"

int (*qdq_spy_watches)(Word index, int event, int mode);
void (*qdq_spy_add_row)(const GuiSpyRow &row);
void (*qdq_spy_refresh_queue)();

static const char16_t EVSPY_NA[] = u"N/A";

std::u16string qdq_spy_time_stamp(const int32_t ts[7]) {
    char buf[96];
    int n = snprintf(buf, sizeof buf, "%4i %2i %2i %2i %2i %2i %3i", ts[0], ts[1], ts[2], ts[3], ts[4], ts[5], ts[6]);
    return std::u16string(buf, buf + (n > 0 ? n : 0));
}

static std::u16string evspy_now() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int32_t ts[7];
    local_time_fields(now, ts);
    return qdq_spy_time_stamp(ts);
}

static std::u16string evspy_chars(Word v) {
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    std::u32string wide((size_t)n + 1, U'\0');
    int64_t m = pk_chars_to_str32(a, wide.data(), (int64_t)n);
    std::u16string out;
    for (int64_t i = 0; i < m; i++) out.push_back((char16_t)wide[(size_t)i]);
    return out;
}

// The callback column of a binding.
static std::u16string evspy_callback(Word index, int event) {
    int action = gui_event_load(index, event, 2);
    Word cb = reg_ctx.regs[REG_WORK].value;
    std::u16string text;
    Word *a = ws_is_block(cb) ? ws_ptr(cb) : nullptr;
    if ((action == EA_CALLBACK || action == EA_ASYNC) && a && ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {
        text = evspy_chars(cb);
        if (action == EA_ASYNC) text += u" &";
    } else if (action == EA_EXPRESSION && a && ws_kind(a) == BK_NESTED && ws_array_count(a) >= 1) {
        text = u"\u00CE" + evspy_chars(ws_array_data(a)[0]);
    } else if (action == EA_OPERATION && a) {
        char buf[24];  // the command's number until the session's command table names it
        int n = snprintf(buf, sizeof buf, "[%d]", (int)pk_item_as_int(a, 0, 0));
        text.assign(buf, buf + n);
    } else {
        char buf[16];
        int n = snprintf(buf, sizeof buf, "%d", action == EA_IGNORE ? (int)EA_STAGED_IGNORE : action);
        text.assign(buf, buf + n);
    }
    return text;
}

// The items of a message after the object and the event, each as ⍕ shows it.
static std::u16string evspy_params(Word message) {
    Word *m = ws_is_block(message) ? ws_ptr(message) : nullptr;
    if (!m || ws_kind(m) != BK_NESTED) return u"";
    std::u16string out;
    LocalRoot hold;
    roots_link(&hold, ws_counted(message));
    for (Word i = 2; i < ws_array_count(ws_ptr(hold.value)); i++) {
        slot_release(&Rarg());
        slot_release(&Rslt());
        Rarg() = ws_counted(ws_array_data(ws_ptr(hold.value))[i]);
        prim_format();
        if (!out.empty()) out += u' ';
        Word r = Rslt();
        if (ws_is_block(r)) out += evspy_chars(r);
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
    return out;
}

void qdq_spy_report(Word *record) {
    if (!qdq_spy_add_row) return;
    Word index = qdq_record_object(record);
    if (!index) return;
    GuiSpyRow row{};
    row.number = (int32_t)record[GER_EVENT];
    row.thread = gui_object_thread(index);
    row.nqed = (int)(record[GER_FLAGS] & EVF_APLMSG);
    row.sequence = (int32_t)record[GER_SEQUENCE];
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(record)));
    reg_save(1, 10);
    Word depth = frame_list_depth();
    err_guarded([&] {
        Word space = gui_object_block(index)[GOB_SPACE];
        if (ns_space_of(space)) {
            size_t m = ns_name_length(space);
            row.object.assign(m, u'\0');
            ns_name_write(space, row.object.data() + m);
        }
        int cls = gui_object_class(index);
        row.type = index == GUI_ROOT ? u"Root" : GuiClassNameTable[cls < GUI_CLASSES ? cls : 0];
        row.event = qdq_event_name(index, row.number);
        row.callback = evspy_callback(index, row.number);
        row.stamp = evspy_now();
        Word message = ws_ptr(hold.value)[GER_MESSAGE];
        Word *m = ws_is_block(message) ? ws_ptr(message) : nullptr;
        row.has_params = m && ws_kind(m) == BK_NESTED && ws_array_count(m) > 2;
        row.params = evspy_params(message);
    });
    while (frame_list_depth() > depth + 1) frame_pop();
    reg_restore(1, 10);
    roots_unlink(&hold);
    slot_release(&hold.value);
    qdq_spy_add_row(row);
}

void qdq_spy_event(int event, Word index, const GuiEventArgs &args) {
    if (!qdq_spy_watches || !qdq_spy_watches(index, event, 2)) return;
    GuiSpyRow failed{EVSPY_NA, EVSPY_NA, EVSPY_NA, event, u"", EVSPY_NA, gui_object_thread(index), 0, 0, EVSPY_NA};
    uint32_t en = err_guarded([&] {
        Word *r = qdq_post_event(event, index, args, 0);
        LocalRoot hold;
        roots_link(&hold, ws_counted(ws_word(r)));
        qdq_spy_report(r);
        ws_ptr(hold.value)[GER_FLAGS] &= ~EVF_LIVE;
        roots_unlink(&hold);
        slot_release(&hold.value);
    });
    if (en && qdq_spy_add_row) qdq_spy_add_row(failed);
}

// One queue's live records that the viewer watches.
static void evspy_queue_of(Word *q) {
    LocalRoot at;
    roots_link(&at, ws_counted(q ? *q : 0));
    while (ws_is_block(at.value)) {
        Word *r = ws_ptr(at.value);
        Word index = qdq_record_object(r);
        if (index && qdq_spy_watches(index, (int)r[GER_EVENT], 1)) qdq_spy_report(r);
        Word next = ws_counted(ws_ptr(at.value)[GER_NEXT]);  // the report may have moved the blocks
        slot_release(&at.value);
        at.value = next;
    }
    roots_unlink(&at);
}

void qdq_spy_queue() {
    if (!qdq_spy_watches) return;
    evspy_queue_of(gui_running_queue());
    Word *running = thread_running();
    Word count = running ? thread_count() : 0;
    for (Word i = 0; i < count; i++) {
        Word *rec = thread_entry(i);
        if (rec && rec != running) evspy_queue_of(&rec[TR_EVENTS]);
    }
}
