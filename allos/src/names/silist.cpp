// State-indicator listing and the listing writer it writes through.
//
// Plan: si_list_frame looks at the frame at si_cursor and writes its entry through the
// si_list_ helpers, which write nothing while a hidden dfn range has printing off. The listing
// state (the token offset carried down from the frame above, the print switch) is reset at the
// top frame. Levels show the line their frame keeps (word 5) for defined functions and the
// line of the carried offset for dfns. Below a thread marker the frames are those of the thread
// it names, indented by "·   " once for each of its ancestors; the next marker ends them with
// "&" and the thread's number, one level shallower. The .NET bridge does not exist: its frames
// (0x8E, 0x8F) write nothing yet.
#include "names/silist.h"

#include <climits>
#include <cstring>

#include "bytecode/bc.h"
#include "char_macros.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/channel.h"
#include "display/display.h"
#include "names/dot.h"
#include "names/external/extcall.h"
#include "names/ns.h"
#include "names/siwalk.h"
#include "names/symtab.h"
#include "threads/thread_table.h"

// ---- Mark tables ----

static const SiMarkRow ServiceMarks[] = {
    {0x47, u"¨"}, {0x62, u"["}, {0x3A, u"←"}, {0x38, u"∘"}, {0x44, u"."}, {0x4A, u"⍨"},
    {0x40, u"/"}, {0x41, u"⌿"}, {0x42, u"\\"}, {0x43, u"⍀"}, {0x55, u"⍤"}, {0x59, u"⌸"},
    {0xF9, u"⎕R"}, {0xFA, u"⎕S"}, {9, u"⎕NQ"}, {6, u"⎕DQ"}, {0x92, u"⎕FIX"},
    {0x93, u"[constructor]"}, {0x98, u":base"}, {0x99, u"[destructor]"}, {0x9B, u"[trigger]"},
    {0x49, u"&"}, {0xCB, u"!"}, {7, u"⎕SR"}, {255, nullptr},
};
static const SiMarkRow FnMarks[] = {{9, u" "}, {8, u"*"}, {3, u"⎕"}, {4, u"⍎"}, {255, nullptr}};
static const SiMarkRow BaseMarks[] = {{0, u"*"}, {255, nullptr}};
static const SiMarkRow ExternalMarks[] = {{19, u"[OLE]"}, {57, u"[DNET]"}, {65, u";NA"}, {255, nullptr}};

const SiMarkRow *const SiMarkTables[SIM_TABLES] = {ServiceMarks, FnMarks, BaseMarks, ExternalMarks};

int si_mark_entry(int t, int code) {
    int entry = 0;
    for (int k = 0; k < SIM_TABLES; k++) {
        for (const SiMarkRow *r = SiMarkTables[k]; r->code != 255; r++, entry++)
            if (k == t && r->code == code) return entry;
    }
    return -1;
}

const char16_t *si_mark_text(int entry) {
    for (int k = 0; k < SIM_TABLES; k++) {
        for (const SiMarkRow *r = SiMarkTables[k]; r->code != 255; r++)
            if (entry-- == 0) return r->mark;
    }
    return u"";
}

int si_mark_entries() {
    int n = 0;
    for (int k = 0; k < SIM_TABLES; k++)
        for (const SiMarkRow *r = SiMarkTables[k]; r->code != 255; r++) n++;
    return n;
}

// ---- The listing writer ----

int64_t listing_column;
int64_t listing_starts;
bool line_pending;
static int64_t listing_room = INT64_MAX;  // characters still free on the line (INT64_MAX: no limit)
static int64_t listing_width;             // the line width of the current listing

static int64_t listing_held;  // blanks of the line not written yet: no line ends in blanks

static void listing_put(char32_t c) {
    if (c == U' ') {
        listing_held++;
    } else {
        for (; listing_held; listing_held--) channel_put_char(U' ');
        channel_put_char(c);
    }
    listing_column++;
    listing_room--;
}

// Ends the line when it holds anything.
static void listing_end_line() {
    if (listing_column > 0) channel_put_char(13);
    listing_column = 0;
    listing_held = 0;
}

// Blanks to the next tab stop; when they do not fit, the line is ended and full.
static void listing_pad() {
    int64_t e = LISTING_TAB - listing_column % LISTING_TAB;
    if (listing_room < e) {
        if (listing_room != 0) listing_end_line();
        listing_room = 0;
        return;
    }
    for (int64_t k = 0; k < e; k++) listing_put(U' ');
}

static char32_t listing_char(const void *text, int type, int64_t i) {
    if (type == ET_CHAR32) return static_cast<const char32_t *>(text)[i];
    return static_cast<const char16_t *>(text)[i];
}

int64_t listing_put_item(const void *text, int type, int64_t n, int options) {
    if (options & LPI_START) {
        if (line_pending) channel_put_char(13);
        line_pending = false;
        listing_held = 0;
        listing_starts++;
        listing_column = 0;
        listing_width = disp_read_pw();
        listing_room = (options & LPI_NO_LIMIT) ? INT64_MAX : listing_width;
    }
    if (options & LPI_PAD_BEFORE) listing_pad();
    if (n > 0) {
        // An item that does not fit starts a new line and is cut to the room there.
        if (listing_room < n) {
            listing_end_line();
            listing_room = listing_width;
            if (options & LPI_INDENT)
                for (int k = 0; k < LISTING_TAB; k++) listing_put(U' ');
            if (n > listing_room) n = listing_room > 0 ? listing_room : 0;
        }
        for (int64_t i = 0; i < n; i++) listing_put(listing_char(text, type, i));
    }
    if (options & LPI_PAD_AFTER) listing_pad();
    line_pending = listing_column > 0;
    return listing_column;
}

void listing_finish() {
    if (line_pending) channel_put_char(13);
    line_pending = false;
    listing_column = 0;
    listing_held = 0;
}

// ---- Listing state ----

static Word carried_offset;   // the token offset carried down from the frame above
static Word carried_line;     // the line it is an offset in (a code array for compiled code)
static bool printing = true;  // off inside a hidden dfn range
static Word list_thread;      // the thread record whose frames are being listed (0: none)
static Word carried_space;    // the space the frame being listed runs in (si_space_under)
static Word list_depth;       // its ancestors: the indentation of its levels

// The number of ancestors of a thread record (0 without one).
static Word thread_ancestors(const Word *t) {
    Word d = 0;
    for (Word p = t ? t[TR_PARENT] : 0; pi_is_block(p) && d < 0x7FFFFFFF; p = ws_ptr(p)[TR_PARENT]) d++;
    return d;
}

void si_list_text(const char16_t *text, int options) {
    if (printing) listing_put_item(text, ET_CHAR16, (int64_t)str16_len(text), options);
}

// n characters as one item.
static void list_chars(const char16_t *text, size_t n, int options) {
    if (printing) listing_put_item(text, ET_CHAR16, (int64_t)n, options);
}

void si_list_new_line(int extra) {
    if (!printing) return;
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    // One level per ancestor of the thread listed.
    for (Word k = 0; k < extra + list_depth; k++) si_list_text(u"·   ", 0);
}

// A 16-bit buffer of n characters: on the stack when small, else from the process heap.
struct TextBuffer {
    char16_t small[256];
    char16_t *text;
};
static char16_t *text_buffer(TextBuffer *b, size_t n) {
    b->text = n <= 256 ? b->small : static_cast<char16_t *>(pm_alloc(n * 2, __FILE__, __LINE__));
    return b->text;
}
static void text_buffer_free(TextBuffer *b) {
    if (b->text != b->small) pm_free(b->text);
}

// The name of a symbol entry (8- or 16-bit) as one item.
static void list_symbol_name(Word *e, int options) {
    size_t n;
    TextBuffer b;
    char16_t *text;
    if (sym_name_wide(e)) {
        const char16_t *name = static_cast<const char16_t *>(sym_name(e));
        n = str16_len(name);
        chars16_copy(text = text_buffer(&b, n), name, n);
    } else {
        const uint8_t *name = static_cast<const uint8_t *>(sym_name(e));
        n = str8_len(name);
        chars8_to_16(text = text_buffer(&b, n), name, n);
    }
    list_chars(text, n, options);
    text_buffer_free(&b);
}

// The full name of a space followed by the text after.
static void list_space(Word space, const char16_t *after) {
    size_t k = ns_name_length(space), a = str16_len(after);
    TextBuffer b;
    char16_t *t = text_buffer(&b, k + a);
    ns_name_write(space, t + k);
    chars16_copy(t + k, after, a);
    list_chars(t, k + a, 0);
    text_buffer_free(&b);
}

void si_list_location(Word *running, Word *owner, int own) {
    if (!own) {
        list_space(ws_word(running), u".");
        return;
    }
    si_list_text(u"[", 0);
    list_space(ws_word(running), u"] ");
    list_space(ws_word(owner), u".");
}

// The space that owns a function: its name's table, else the space it was fixed in; null for
// an unnamed dfn.
static Word *owner_space(Word fn) {
    if (Word *e = fn_name_entry(fn)) return sym_owner_space(e);
    Word *p = ws_ptr(fn);
    if (ws_kind(p) == BK_FNBODY) return ns_space_of(p[FNH_SPACE]);
    return nullptr;
}

void si_list_owner(Word fn) {
    Word *s = owner_space(fn);
    // An unnamed dfn belongs to the space it runs in, the one current where it was written.
    list_space(s ? ws_word(s) : carried_space, u".");
}

void si_list_position(Word *name, Word line, int suspended) {
    if (!printing) return;
    if (!name) si_list_text(u"{}", 0);
    else list_symbol_name(name, 0);
    char16_t digits[32];
    int k = 31;
    digits[k] = 0;
    uint64_t v = line < 0 ? 0 : (uint64_t)line;
    digits[--k] = u']';
    do digits[--k] = (char16_t)(u'0' + v % 10); while ((v /= 10) != 0);
    digits[--k] = u'[';
    si_list_text(digits + k, 0);
    if (suspended) si_list_text(u"*", 0);
}

// The mark of code in table t as a new entry; nothing when it has none.
static void list_mark(int t, int code) {
    int e = si_mark_entry(t, code);
    if (e < 0) return;
    si_list_new_line(0);
    si_list_text(si_mark_text(e), 0);
}

// ---- Frames ----

static void list_fn_frame(Word *f, SiListFn fn) {
    int sub = frame_subtype(f);
    if (sub == FNF_EXECUTE && f[FNW_SIDE_CHAIN]) return;
    if (sub == FNF_SUSPENDED || sub == FNF_RUNNING) {
        Word function = f[FNW_FUNCTION];
        Word *owner = owner_space(function);
        Word *running = ns_space_of(f[FN_FRAME_SPACE]);
        if (!running) running = owner ? owner : ns_current();
        if (!owner) owner = running;
        si_list_new_line(0);
        si_list_location(running, owner, owner != running);
        // The evaluator keeps the current line in the frame, suspended or running.
        si_list_position(fn_name_entry(function), f[FNW_LINE_NO], sub == FNF_SUSPENDED);
        fn();
    } else {
        list_mark(SIM_FN, sub);
    }
}

static void list_dfn_frame(Word *f, SiListFn fn) {
    Word flags = f[DFN_FLAGS];
    if (flags & DFNF_MODEL) {
        printing = false;
        return;
    }
    if (!(flags & DFNF_DROP)) {
        si_list_new_line(0);
        si_list_owner(ws_word(f));
        Word line = (flags & DFNF_SUSPENDED) ? si_frame_line(f) : si_line_of_offset(f[DFN_LINE], carried_offset);
        si_list_position(fn_name_entry(ws_word(f)), line, (flags & DFNF_SUSPENDED) != 0);
    }
    carried_offset = f[DFN_RETURN];
    carried_line = f[DFN_CALLER_LINE];
    if (!(flags & DFNF_DROP)) fn();
}

static void list_service_frame(Word *f, SiListFn fn) {
    int sub = frame_subtype(f);
    if (pi_is_dfn_frame(f)) {
        list_dfn_frame(f, fn);
        return;
    }
    switch (sub) {
    case SI_SUB_EVENT: {
        Word *below = ws_ptr(f[3]);
        Word n = f[4];
        si_list_new_line(0);
        if (below && frame_subtype(below) == SI_SUB_SR) si_list_text(u"⎕SR", 0);
        else if (((f[6 + n] & 0xFF) >> 1 & 15) == 6) si_list_text(u"⎕←", 0);
        else si_list_text(u"⎕DQ", 0);
        return;
    }
    case SI_SUB_EXTERNAL: list_mark(SIM_EXTERNAL, (int)(f[6] & 0xFF)); return;
    case SI_SUB_THREAD: {
        // The end of a thread's frames: "&" and its number, one level shallower than they
        // are; the frames below belong to the thread this marker names.
        if (!thread_is_marker(f)) return;
        if (list_thread) {
            Word *t = ws_ptr(list_thread);
            Word depth = thread_ancestors(t);
            list_depth = depth > 0 ? depth - 1 : 0;
            si_list_new_line(0);
            char16_t text[16];
            int k = 15;
            text[k] = 0;
            uint64_t v = (uint32_t)t[TR_NUMBER];
            do text[--k] = (char16_t)(u'0' + v % 10); while ((v /= 10) != 0);
            text[--k] = u'&';
            si_list_text(text + k, 0);
        }
        list_thread = pi_is_block(f[5]) ? f[5] : 0;
        Word *t = ws_ptr(list_thread);
        list_depth = thread_ancestors(t);
        if (t && t != thread_running()) {
            carried_offset = t[TR_OFFSET];
            carried_line = t[TR_LINE];
            carried_space = t[TR_SPACE];
        }
        return;
    }
    case FRAME_VALUE: {
        // A native call in progress: the frame holds its NaDecl, named by its symbol.
        Word *d = pi_is_block(f[5]) ? ws_ptr(f[5]) : nullptr;
        if (d && ws_kind(d) == BK_CODE && ext_kind(d) == 1 && pi_is_block(d[EXTFN_SYMBOL])) {
            si_list_new_line(0);
            if (printing) list_symbol_name(ws_ptr(d[EXTFN_SYMBOL]), 0);
            return;
        }
        list_mark(SIM_SERVICE, sub);
        return;
    }
    case 0x8E: case 0x8F: return;  // .NET calls come later
    case 0xBF: {
        Word a = f[5];
        if (pi_kind(a) != BK_SIMPLE) return;
        Word *p = ws_ptr(a);
        int t = ws_elem_type(p);
        si_list_new_line(0);
        if (printing && (t == ET_CHAR16 || t == ET_CHAR32))
            listing_put_item(ws_array_data(p), t, ws_array_count(p), 0);
        return;
    }
    case SI_SUB_ONBEHALF: {
        Word function = f[9];
        si_list_new_line(0);
        si_list_owner(function);
        // Compiled code: its position names the token through the tokoff word there.
        si_list_position(fn_name_entry(function), bc_position_line(function, carried_line, carried_offset), 0);
        carried_offset = f[5 + f[4]];
        carried_line = f[5];
        si_list_text(u"!", 0);
        // A compiled tradfn that calls other functions has its names localised under the frame.
        fn();
        return;
    }
    default: list_mark(SIM_SERVICE, sub);
    }
}

static void list_frame(Word *f, SiListFn fn) {
    if (f == pi_top_frame()) {
        Word line = pi_line();
        carried_offset = pi_is_block(line) && pi_cursor() ? reinterpret_cast<Word>(pi_cursor()) - line : 0;
        carried_line = line;
        printing = true;
        list_thread = 0;
        list_depth = 0;
        carried_space = ws_word(ns_current());
    }
    if (f[2] & SI_REOPEN) printing = true;
    switch (frame_class(f)) {
    case FC_FN: {
        list_fn_frame(f, fn);
        int sub = frame_subtype(f);
        if (ws_block_words(f) == FN_FRAME_WORDS &&
            (sub == 3 || sub == 4 || sub == 7 || sub == 8 || sub == 9 || sub == 0x8E || sub == 0x8F)) {
            carried_offset = f[FNW_CURSOR];
            carried_line = f[FNW_LINE];
        }
        return;
    }
    case FC_SERVICE: list_service_frame(f, fn); return;
    default: return;
    }
}

void si_list_frame(SiListFn fn) {
    Word *f = si_cursor;
    list_frame(f, fn);
    carried_space = si_space_under(f, carried_space);
}

static void list_nothing() {}

void si_list_plain(void *) { si_list_frame(list_nothing); }
void si_list_names(void *) { si_list_frame(si_list_locals); }

void si_list_locals() {
    for (Word *f; si_cursor && (f = ws_ptr(si_cursor[3]));) {
        if (pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_DROP)) {
            carried_offset = f[DFN_RETURN];
            carried_line = f[DFN_CALLER_LINE];
        } else if (frame_class(f) == FC_LOCALS) {
            for (Word t = f[4] - 1; t >= 0; t--) {
                Word s = f[LOCALS_FIRST_TRIPLE + 3 * t + LOCT_SYMBOL];
                if (!pi_is_block(s) || !printing) continue;
                list_symbol_name(ws_ptr(s), LPI_PAD_BEFORE | LPI_INDENT);
            }
        } else {
            return;
        }
        si_cursor = f;
    }
}
