// The state-indicator and thread commands: )SI )SINL )RESET )SIC )TID )HOLDS, and the complete
// reset of the execution state (interp_reset).
//
// One APL thread exists (thread 0): the thread walks are its stand-ins. A count limits a
// listing by output lines: the listing runs through a filter of the output channel that counts
// the line ends and lets through only the wanted lines (a first silent pass counts them when
// the count is negative).
#include "core/cutback.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/channel.h"
#include "err.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/siwalk.h"
#include "sysfns/syscoms.h"
#include "sysfns/syscoms_internal.h"

// ---- Thread stand-ins (one APL thread) ----

int ext_context_refuse(const char *) { return 0; }

// Lists the state indicator of thread tid: "invalid tid specified" for any but thread 0.
static void thread_si_list(int has_tid, int32_t tid, int with_names) {
    if (has_tid && tid != 0) {
        syscmd_say("invalid tid specified\n");
        return;
    }
    si_each_frame(with_names ? si_list_names : si_list_plain, nullptr);
}

// A silent walk of the listing: the entries it makes, and the frame that starts entry want + 1
// (counted from 0 at the top).
struct SiEntries {
    long count;
    long want;
    Word *target;
    Word *base;  // the last frame visited
};

static void count_entry(void *user) {
    SiEntries *e = static_cast<SiEntries *>(user);
    Word *f = si_cursor;
    int64_t before = listing_starts;
    si_list_plain(nullptr);
    if (listing_starts > before && e->count++ == e->want) e->target = f;
    e->base = f;
}

static void discard_char(char32_t) {}

static void count_entries(SiEntries *e) {
    ChannelPutCharFn put = channel_put_char;
    channel_put_char = discard_char;
    uint32_t en = err_guarded([&] {
        si_each_frame(count_entry, e);
        listing_finish();
    });
    channel_put_char = put;
    if (en) err_raise(en, 0, 0, "syscoms", 0);
}

// The frame to cut back to so that n entries go (n > 0 from the top; n < 0 keeps the bottom -n
// entries): 0 with *frame (null: nothing to cut), 2 when there are not so many entries.
static int thread_si_levels(int32_t n, Word **frame) {
    SiEntries e{0, -1, nullptr, nullptr};
    count_entries(&e);
    long cut = n >= 0 ? n : e.count + n;
    *frame = nullptr;
    if (cut > e.count || cut < 0) return 2;
    if (cut == 0) return 0;
    if (cut == e.count) {
        *frame = e.base;
        return 0;
    }
    // The walk again, now knowing which entry starts what stays.
    e = SiEntries{0, cut, nullptr, nullptr};
    count_entries(&e);
    *frame = e.target;
    return 0;
}

// ---- Line filter ----

static ChannelPutCharFn filter_next;
static int64_t filter_line, filter_from, filter_to;

static void filter_char(char32_t c) {
    if (filter_line >= filter_from && filter_line < filter_to && filter_next) filter_next(c);
    if (c == 13) filter_line++;
}

// Runs the listing with only lines [from, to) written (to < 0: none, only counted); answers the
// lines it made.
static int64_t filtered_listing(int has_tid, int32_t tid, int with_names, int64_t from, int64_t to) {
    ChannelPutCharFn put = channel_put_char;
    filter_next = to < 0 ? nullptr : put;
    filter_line = 0;
    filter_from = from;
    filter_to = to < 0 ? 0 : to;
    channel_put_char = filter_char;
    uint32_t en = err_guarded([&] {
        listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
        thread_si_list(has_tid, tid, with_names);
        listing_finish();
    });
    channel_put_char = put;
    if (en) err_raise(en, 0, 0, "syscoms", 0);
    return filter_line;
}

// )SI and )SINL: [-tid=n] [count].
static void si_command(char32_t *text, long n, int with_names) {
    SysCmdOption options[] = {{"tid", OPT_INT, 0, 0, nullptr}, {nullptr, 0, 0, 0, nullptr}};
    char32_t *rest = opt_parse(text, options);
    if (!rest) return;
    int32_t count = 0;
    int code = syscmd_int_param(rest, text + n, &count);
    if (code == 0) return;
    int has_tid = options[0].seen;
    int32_t tid = options[0].value;
    if (code == 2) {
        filtered_listing(has_tid, tid, with_names, 0, INT64_MAX);
    } else if (count > 0) {
        filtered_listing(has_tid, tid, with_names, 0, count);
    } else if (count < 0) {
        if (has_tid && tid != 0) {
            syscmd_say("invalid tid specified\n");
            return;
        }
        int64_t lines = filtered_listing(has_tid, tid, with_names, 0, -1);
        filtered_listing(has_tid, tid, with_names, lines + count, INT64_MAX);
    }
}

void syscmd_si(char32_t *text, long n) { si_command(text, n, 0); }
void syscmd_sinl(char32_t *text, long n) { si_command(text, n, 1); }

// ---- )RESET and )SIC ----

void interp_reset(int compact) {
    Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_FN && ws_block_words(top) == FN_FRAME_WORDS &&
        top[FN_FRAME_SPACE] && ns_space_of(top[FN_FRAME_SPACE]) != ns_current())
        ns_set_current(top[FN_FRAME_SPACE]);
    si_cut_back_all();
    slot_release(&Rslt());
    slot_release(&root_slot(RT_ERROR_LOCATION));
    err_number = 0;
    if (compact) ws_compact(0, -1);
}

void syscmd_reset(char32_t *text, long n) {
    if (ext_context_refuse(")RESET")) return;
    int32_t levels = 0;
    int code = syscmd_int_param(text, text + n, &levels);
    if (code == 0) return;
    if (code == 2) {
        interp_reset(1);
        return;
    }
    Word *frame;
    switch (thread_si_levels(levels, &frame)) {
    case 0:
        if (frame) {
            si_cut_back_to(frame);
            si_unwind_to_suspend0();
        }
        return;
    case 1: syscmd_say("partial )RESET cannot cross threads\n"); return;
    case 2: syscmd_say("too many levels specified\n"); return;
    default: syscmd_say("error\n"); return;
    }
}

// ---- )TID and )HOLDS ----

// "<word> <number>" on a new listing line.
static void tid_line(const char *word, int32_t number) {
    char text[64];
    snprintf(text, sizeof text, "%s %d", word, number);
    char16_t wide[64];
    int k = 0;
    for (; text[k]; k++) wide[k] = (unsigned char)text[k];
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    listing_put_item(wide, ET_CHAR16, k, 0);
}

void syscmd_tid(char32_t *text, long n) {
    int32_t tid = 0;
    int code = syscmd_int_param(text, text + n, &tid);
    if (code == 0) return;
    if (code == 2) tid_line("is", 0);
    else if (tid == 0) tid_line("was", 0);
    else tid_line("Can't switch, this thread is", 0);
}

// No thread holds a token while there is one APL thread and no :Hold runs across commands.
void syscmd_holds(char32_t *, long) {}
