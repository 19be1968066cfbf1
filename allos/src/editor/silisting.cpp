// State-indicator listings and the error report (see silisting.h).
//
// Plan: the listing runs under err_guarded, whose recovery point also restores the local-root
// chain; the registers it may disturb are set aside in a register frame, a space frame lets the
// walk make other spaces current, and a mark frame above them is what the frame list is cut back
// to whatever happened. Statements are detokenised into a growing buffer held by a local root
// and copied out as 16-bit text; the level's frame is held in a local root across that.
#include "editor/silisting.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/channel.h"
#include "display/detok.h"
#include "display/listing.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "names/dot.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/siwalk.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

// Registers 1 to 10 are the ones a walk's allocations and name lookups may disturb.
const int SIL_FIRST_REG = 1, SIL_REGS = 10;

// ---- Text helpers ----

static size_t sil_len(const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

// Appends s to buf (size characters with the NUL), cut at the end.
static void sil_append(char16_t *buf, int size, const char16_t *s) {
    size_t at = sil_len(buf);
    while (*s && at + 1 < (size_t)size) buf[at++] = *s++;
    buf[at] = 0;
}

static char16_t *sil_dup(const std::u16string &s) {
    char16_t *p = static_cast<char16_t *>(malloc((s.size() + 1) * sizeof(char16_t)));
    if (!p) return nullptr;
    memcpy(p, s.data(), s.size() * sizeof(char16_t));
    p[s.size()] = 0;
    return p;
}

// The name of the level's function into out: its full name with path, else its own name.
static std::u16string sil_name(Word *frame, bool path) {
    Word *e = fn_name_entry(si_level_function(frame));
    if (!e) return u"";
    if (path) {
        size_t n = sym_full_name(e, nullptr, 0);
        std::u16string s(n, u' ');
        sym_full_name(e, s.data(), n);
        return s;
    }
    return sym_name_u16(e);
}

// ---- Statements ----

// Line n of the function body in the body slot, its tokens named by the list in the names
// slot, detokenised into out (SI_STATEMENT_CHARS with the NUL).
static void sil_body_line(Word *body_slot, Word *names_slot, Word n, char16_t *out) {
    LocalRoot text;
    roots_link(&text);
    outbuf_open(&text.value);
    Word start, last;
    Word *body = ws_ptr(*body_slot);
    if (n <= fn_line_count(body)) {
        disp_body_line(body, n, &start, &last);
        detok_listing.line_slot = body_slot;
        detok_listing.names_slot = names_slot;
        detok_listing.last = last;
        detok_listing.spans = nullptr;
        detok_line_out(0, outbuf_reserve, nullptr, (body[2] & FNB_PREFIX) ? 1 : 0, start);
    }
    outbuf_close();
    Word *v = ws_ptr(text.value);
    const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(v));
    Word k = 0;
    for (; k < ws_array_count(v) && k + 1 < (Word)SI_STATEMENT_CHARS; k++)
        out[k] = c[k] > 0xFFFF ? u'?' : (char16_t)c[k];
    out[k] = 0;
    slot_release(&text.value);
    roots_unlink(&text);
}

void si_statement_text(Word *frame, Word line, char16_t *out) {
    out[0] = 0;
    Word *header = nullptr;
    Word body_word = 0, names_word = 0;
    if (frame_class(frame) == FC_FN) {
        header = ws_ptr(frame[FNW_FUNCTION]);
    } else if (pi_is_dfn_frame(frame)) {
        // A multi-line dfn lives in a function body: the names its tokens use are that
        // function's; a dfn fixed on its own has its body of lines and their names in its frame.
        if (!ws_is_block(frame[DFN_LINE]) || ws_kind(ws_ptr(frame[DFN_LINE])) != BK_RAW) return;
        Word *origin = si_frame_origin(frame, 1);
        if (origin && frame_class(origin) == FC_FN) {
            header = ws_ptr(origin[FNW_FUNCTION]);
        } else {
            body_word = frame[DFN_LINE];
            names_word = frame[DFN_NAMES];
        }
    } else {
        return;
    }
    if (!body_word) {
        if (!header || (header[2] & FNT_LOCKED)) {
            if (header) sil_append(out, SI_STATEMENT_CHARS, u"[Locked]");
            return;
        }
        body_word = header[FNH_BODY];
        names_word = header[FNH_NAMES];
    }
    // Each root takes a count of its own: the walk's check counts every holder.
    LocalRoot body, names;
    roots_link(&body, ws_counted(body_word));
    roots_link(&names, ws_counted(names_word));
    sil_body_line(&body.value, &names.value, line, out);
    slot_release(&names.value);
    roots_unlink(&names);
    slot_release(&body.value);
    roots_unlink(&body);
}

void si_append_statement(Word *frame, Word line, char16_t *buf, int size) {
    char16_t s[SI_STATEMENT_CHARS];
    si_statement_text(frame, line, s);
    const char16_t *p = s;
    while (*p == u' ') p++;
    sil_append(buf, size, p);
}

// ---- Lines ----

// "[n]" and the mark after the name in the sink's text, then the statement.
static void sil_line_tail(SiListSink *sink, LocalRoot *frame, Word line, int suspended) {
    char16_t part[32];
    wfmt_snprintf(part, sizeof part / sizeof *part, u"[%i]%ls", (int)line, suspended ? u"*" : u" ");
    sil_append(sink->text, sink->size, part);
    si_append_statement(ws_ptr(frame->value), line, sink->text, sink->size);
}

// One level's line: the name, then "[n]" with its mark and the statement; a dfn's frame whose
// code is not a body of lines is a single-line dfn.
static int sil_line(SiListSink *sink, Word *frame, Word line, int suspended, bool dfn) {
    sink->frame++;
    if (!(sink->flags & SIL_COUNT_ONLY)) {
        LocalRoot f;
        roots_link(&f, ws_counted(ws_word(frame)));
        sink->text[0] = 0;
        sil_append(sink->text, sink->size, sil_name(frame, sink->flags & SIL_PATH).c_str());
        bool single = false;
        if (dfn) {
            Word code = pi_is_dfn_frame(frame) ? frame[DFN_LINE] : 0;
            single = line == 0 && !(ws_is_block(code) && ws_kind(ws_ptr(code)) == BK_RAW);
        }
        if (single) sil_append(sink->text, sink->size, u"{ Single-Line Dfn }");
        else sil_line_tail(sink, &f, line, suspended);
        slot_release(&f.value);
        roots_unlink(&f);
    }
    return sink->line(sink);
}

int si_line_fn(SiListSink *sink, Word *frame, Word line, int suspended) {
    return sil_line(sink, frame, line, suspended, false);
}

int si_line_dfn(SiListSink *sink, Word *frame, Word line, int suspended) {
    return sil_line(sink, frame, line, suspended, true);
}

static int sil_level_fn(SiLevel *level, void *user) {
    return si_line_fn(static_cast<SiListSink *>(user), ws_ptr(*level->frame), si_level_line(level),
                      level->suspended);
}
static int sil_level_dfn(SiLevel *level, void *user) {
    return si_line_dfn(static_cast<SiListSink *>(user), ws_ptr(*level->frame), si_level_line(level),
                       level->suspended);
}

// ---- The engine ----

// Runs a listing whose levels go to the two routines.
static int sil_run(SiListSink *sink, SiLevelFn fn, SiLevelFn dfn) {
    sink->error = 0;
    Word depth = frame_list_depth();
    reg_save(SIL_FIRST_REG, SIL_REGS);
    ns_push_frame();
    frame_push_mark();
    DetokListing saved_detok = detok_listing;
    sink->error = err_guarded([sink, fn, dfn] {
        sink->frame = -1;
        if (sink->text && sink->size > 0) sink->text[0] = 0;
        sink->flags |= SIL_CLEAR;
        int go = sink->line(sink);
        sink->flags &= ~SIL_CLEAR;
        if (go) si_walk(fn, dfn, nullptr, sink);
    });
    sink->flags &= ~SIL_CLEAR;
    detok_listing = saved_detok;
    frame_pop_mark();
    ns_pop_frame();
    reg_restore(SIL_FIRST_REG, SIL_REGS);
    if (frame_list_depth() != depth) sys_error(162);
    return sink->error ? 0 : 1;
}

int si_list_build(SiListSink *sink) { return sil_run(sink, sil_level_fn, sil_level_dfn); }

int si_stack_text(SiLineFn line, void *target) {
    char16_t text[SI_LIST_CHARS];
    SiListSink sink{};
    sink.line = line;
    sink.target = target;
    sink.text = text;
    sink.size = SI_LIST_CHARS;
    sink.flags = SIL_PATH;
    si_list_build(&sink);
    return 1;
}

// ---- Thread locations ----

// Name, "[n] " and the statement after the text already in the sink.
static void sil_location_tail(SiListSink *sink, Word *frame, Word line, bool path) {
    LocalRoot f;
    roots_link(&f, ws_word(frame));
    sil_append(sink->text, sink->size, sil_name(frame, path).c_str());
    char16_t part[32];
    wfmt_snprintf(part, 32, u"[%i] ", (int)line);
    sil_append(sink->text, sink->size, part);
    si_append_statement(ws_ptr(f.value), line, sink->text, sink->size);
    roots_unlink(&f);
}

int si_location_fn(SiListSink *sink, Word *frame, Word line, int suspended) {
    sink->frame++;
    if (!(sink->flags & SIL_COUNT_ONLY)) {
        sink->text[0] = 0;
        if (sink->thread_state == WC_PENDING || sink->thread_state == WC_STARTING) {
            sil_append(sink->text, sink->size, u"--Not Yet Started--");
        } else {
            sil_append(sink->text, sink->size, suspended ? u"*" : u" ");
            sil_location_tail(sink, frame, line, false);
        }
    }
    sink->counter++;
    sink->line(sink);
    return 0;
}

int si_location_dfn(SiListSink *sink, Word *frame, Word line, int) {
    sink->frame++;
    if (!(sink->flags & SIL_COUNT_ONLY)) {
        char16_t part[32];
        wfmt_snprintf(part, 32, u"%i: ", sink->thread);
        sink->text[0] = 0;
        sil_append(sink->text, sink->size, part);
        if (sink->flags & SIL_PATH) {
            sil_append(sink->text, sink->size, u"(");
            sil_append(sink->text, sink->size, thread_state_text((uint32_t)sink->thread));
            sil_append(sink->text, sink->size, u") ");
        }
        sil_location_tail(sink, frame, line, sink->flags & SIL_PATH);
    }
    sink->counter++;
    sink->line(sink);
    return 0;
}

static int sil_location_level_fn(SiLevel *level, void *user) {
    return si_location_fn(static_cast<SiListSink *>(user), ws_ptr(*level->frame), si_level_line(level),
                          level->suspended);
}
static int sil_location_level_dfn(SiLevel *level, void *user) {
    return si_location_dfn(static_cast<SiListSink *>(user), ws_ptr(*level->frame),
                           si_level_line(level), level->suspended);
}

// The clear call of a location listing passes nothing on: only the level's line counts.
static SiLineFn sil_location_callback;
static int sil_location_line(SiListSink *sink) {
    return (sink->flags & SIL_CLEAR) ? 1 : sil_location_callback(sink);
}

void threads_location(SiListSink *sink) {
    Word *t = thread_running();
    sink->thread = t ? (int)t[TR_NUMBER] : 0;
    sink->thread_state = t ? (int)t[TR_WAIT] : 0;
    sink->thread_flags = t ? (int)t[TR_FLAGS] : 0;
    sink->counter = 0;
    Word *top = pi_top_frame();
    if (top && pi_tag(top) != THREAD_TAG && frame_class(top) != FC_BASE) {
        SiLineFn saved = sil_location_callback;
        sil_location_callback = sink->line;
        sink->line = sil_location_line;
        sil_run(sink, sil_location_level_fn, sil_location_level_dfn);
        sink->line = sil_location_callback;
        sil_location_callback = saved;
    }
    if (!sink->counter && !sink->error) {
        sink->text[0] = 0;
        sil_append(sink->text, sink->size, u"(no stack)");
        sink->line(sink);
    }
}

static int sil_keep(SiListSink *) { return 1; }

void threads_location_text(char16_t *buffer) {
    buffer[0] = 0;
    sil_append(buffer, SI_THREAD_CHARS, u"Thread terminated");
    SiListSink sink{};
    sink.line = sil_keep;
    sink.text = buffer;
    sink.size = SI_THREAD_CHARS;
    sink.flags = SIL_PATH;
    threads_location(&sink);
}

// ---- The error report ----

// The innermost function frame for the report: a defined function's (kind 1) or a dfn's (kind
// 2); null when a base or context frame of subtype 0 or 3 comes first.
static Word *sil_innermost(int *kind) {
    for (Word *f = pi_top_frame(); f; f = f[3] ? ws_ptr(f[3]) : nullptr) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if ((cls == FC_BASE || cls == FC_FN) && (sub == 0 || sub == 3)) return nullptr;
        if (cls == FC_FN && (sub == FNF_RUNNING || sub == FNF_SUSPENDED)) {
            *kind = 1;
            return f;
        }
        if (cls == FC_SERVICE && sub == 0x14) {
            *kind = 2;
            return f;
        }
    }
    return nullptr;
}

char16_t *error_report_message(uint32_t en) {
    std::u16string text;
    char16_t fmt[64];
    if (error_text_known(en)) {
        text = error_message_text(en);
        wfmt_snprintf(fmt, 64, u"Function \"%%ls\" caused a \"%%ls\" on line %%i");
    } else {
        char16_t number[32];
        wfmt_snprintf(number, 32, u"Error %i", (int)en);
        text = number;
        wfmt_snprintf(fmt, 64, u"Function \"%%ls\" caused an %%ls on line %%i");
    }
    int kind = 0;
    Word *f = sil_innermost(&kind);
    if (!f || kind != 1 || !f[FNW_FUNCTION]) return sil_dup(text);
    std::u16string name = sil_name(f, false).substr(0, 255);
    size_t size = sil_len(fmt) + name.size() + text.size() + 9 + 16;
    std::u16string out(size, 0);
    int n = wfmt_snprintf(out.data(), size, fmt, name.c_str(), text.c_str(), (int)f[FNW_LINE_NO]);
    out.resize(n > 0 ? (size_t)n : 0);
    return sil_dup(out);
}

Word si_names_value() {
    quad_si();
    return reg_take(REG_RSLT);
}

Word si_lines_value() {
    si_lines(0);
    return reg_take(REG_RSLT);
}

char16_t *error_report_stack() {
    reg_save(REG_RSLT, 1);
    LocalRoot names, lines;
    roots_link(&names, si_names_value());
    roots_link(&lines, si_lines_value());
    std::u16string out;
    Word *nv = ws_ptr(names.value);
    Word count = ws_array_count(nv);
    if (!count) out = u"Stack not available.\r\n On line zero of a function?\r\n Error has been []Signalled?";
    for (Word i = 0; i < count; i++) {
        Word *name = ws_ptr(ws_array_data(ws_ptr(names.value))[i]);
        const char16_t *c = reinterpret_cast<const char16_t *>(ws_array_data(name));
        out.append(c, (size_t)ws_array_count(name));
        int32_t line = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(lines.value)))[i];
        out += u"[" ;
        for (char ch : std::to_string(line)) out += (char16_t)ch;
        out += u"]\r\n";
    }
    slot_release(&lines.value);
    slot_release(&names.value);
    roots_unlink(&lines);
    roots_unlink(&names);
    reg_restore(REG_RSLT, 1);
    return sil_dup(out);
}

char16_t *error_report_source() {
    int kind = 0;
    Word *f = sil_innermost(&kind);
    if (!f || kind != 1 || !f[FNW_FUNCTION])
        return sil_dup(u"Source not available (On line zero of a function?)\r\n");
    reg_save(REG_RARG, 2);
    ws_add_ref(f[FNW_FUNCTION]);
    Rarg() = f[FNW_FUNCTION];
    repr_fns_del_listing();
    std::u16string out;
    Word *v = ws_ptr(Rslt());
    for (Word i = 0; i < ws_array_count(v); i++) {
        char32_t c = ws_elem_type(v) == ET_CHAR32 ? reinterpret_cast<const char32_t *>(ws_array_data(v))[i]
                     : ws_elem_type(v) == ET_CHAR16 ? reinterpret_cast<const char16_t *>(ws_array_data(v))[i]
                                                    : reinterpret_cast<const uint8_t *>(ws_array_data(v))[i];
        out += c > 0xFFFF ? u'?' : (char16_t)c;
        if (c == 13) out += u'\n';
    }
    reg_restore(REG_RARG, 2);
    if (out.empty()) return sil_dup(u"Source not available\r\n");
    return sil_dup(out);
}

char16_t *error_report_fill(ErrorReport *report, uint32_t en) {
    report->message = error_report_message(en);
    report->stack = error_report_stack();
    report->source = error_report_source();
    return report->source;
}

void error_report_free(ErrorReport *report) {
    for (char16_t **s : {&report->message, &report->stack, &report->source}) {
        free(*s);
        *s = nullptr;
    }
}
