// The default display driver: output modes, buffered results, session streaming and folding,
// control characters, and the display's interrupt recovery.
#include "display/display.h"

#include <cstring>
#include <vector>

#include "display/channel.h"
#include "display/dispfn.h"
#include "display/layout.h"
#include "display/listing.h"
#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/ns.h"
#include "remote/link.h"
#include "session/overstrike.h"


// ---- Settings ----

const int32_t PP_DEFAULT = 10, PP_MIN = 1, PP_MAX = 34;
const int32_t PW_DEFAULT = 80, PW_MIN = 42, PW_MAX = 32767;

// Item `item` of the nested vector in RootTable slot `slot` as an integer, or dflt when there
// is no such cell or it holds no number. The system-variable cells will answer this instead.
static int32_t sysvar_int(int slot, int item, int32_t dflt) {
    Word b = root_slot(slot);
    if (!ws_is_block(b)) return dflt;
    Word *p = ws_ptr(b);
    if (ws_kind(p) != BK_NESTED || ws_array_count(p) <= item) return dflt;
    Word v = ws_array_data(p)[item];
    return ws_is_block(v) ? pk_item_as_int(ws_ptr(v), 0, dflt) : dflt;
}

static int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t disp_pp_forced;
int32_t disp_read_pp() {
    if (disp_pp_forced) return disp_pp_forced;
    return clamp(sysvar_int(RT_SYSVARS, SVB_PP, PP_DEFAULT), PP_MIN, PP_MAX);
}
int32_t disp_read_pw() { return clamp(sysvar_int(RT_SESSION, 0, PW_DEFAULT), PW_MIN, PW_MAX); }

int value_colour_class(const Word *p) {
    if (!p) return CC_OTHER;
    int kind = ws_kind(p);
    if (kind == BK_SIMPLE) {
        int flags = ElementTypeInfoTable[ws_elem_type(p)].flags;
        return flags & ETF_CHAR ? CC_CHARS : flags & ETF_NUMERIC ? CC_NUMBERS : CC_OTHER;
    }
    if (kind == BK_RECORD) {
        Word t = p[2] & 0xFFFF;
        if (t == 0x58D5) return CC_NAMESPACE;
        if (t == 0x5145) return CC_DFN;
    }
    return CC_OTHER;
}

// ---- Writers of the modes ----

void disp_put_blanks(DisplayState *ds, int64_t n) {
    for (int64_t k = 0; k < n; k++) ds->put_char(ds, ds->fill, CC_OTHER);
}
static void put_blanks_none(DisplayState *, int64_t) {}

// The position of the next character of the buffered result; INTERNAL ERROR past its end.
static int64_t append_position(DisplayState *ds) {
    int64_t pos = (ds->out.cursor - ds->out.data) / (int64_t)sizeof(char32_t);
    if (pos >= ds->out.count)
        err_raise(EN_INTERNAL, DISPLAY_DETAIL_OVERRUN, 0, DISPLAY_SOURCE, DISPLAY_LINE_OVERRUN);
    return pos;
}

static void append_char(DisplayState *ds, char32_t c, int) {
    append_position(ds);
    memcpy(ds->out.cursor, &c, sizeof c);
    ds->out.cursor += sizeof c;
}

// Buffered session output notes the control characters it will have to apply.
static void append_session_char(DisplayState *ds, char32_t c, int cls) {
    if (c == 8 || c == 10 || c == 13 || c == 133) ds->controls_seen = 1;
    append_char(ds, c, cls);
}

// The editor's view stores each character's class beside it.
static void append_editor_char(DisplayState *ds, char32_t c, int cls) {
    int64_t pos = append_position(ds);
    reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(ds->classes.value)))[pos] = (int8_t)cls;
    append_char(ds, c, cls);
}

// The channel of a streaming mode.
static ChannelPutCharFn mode_channel(const DisplayState *ds) {
    return ds->mode == DM_ERROR ? channel_put_error_char : channel_put_char;
}

static void display_stream_char(DisplayState *ds, char32_t c, int) { mode_channel(ds)(c); }

// An interrupt ends a streamed display at the next line or character.
static void check_interrupt(DisplayState *ds) {
    pump_check_interrupt();
    if (thread_interrupt_pending()) ctx_longjmp(&ds->recover, 1);
}

static void stream_end_line(DisplayState *ds, int) {
    mode_channel(ds)(13);
    remote_drain_queue();  // the IDE's engine-state requests are answered during a long result
    check_interrupt(ds);
}

static void quote_quad_char(DisplayState *ds, char32_t c, int) {
    channel_put_char(c);
    check_interrupt(ds);
}

// A ⍞ output ends every line but its last.
static void quote_quad_end_line(DisplayState *, int more) {
    if (more) channel_put_char(13);
}

// ---- Starts ----

// The summary word of the top layout's columns.
static Word top_summary(Word *t) {
    if (disp_layout_kind(t) == LK_NESTED) t = ws_ptr(t[DL_WIDTH]);
    return t[DL_SUMMARY];
}

// Whether the value is nested and a column of it holds a non-scalar item.
static bool has_nonscalar_columns(DisplayState *ds) {
    return ws_kind(ws_ptr(ds->value.value)) == BK_NESTED &&
           (top_summary(ws_ptr(ds->top.value)) & CF_NONSCALAR);
}

void disp_matrix_start(DisplayState *ds, int matrix) {
    Word *t = ws_ptr(ds->top.value);
    Word width = disp_layout_total_width(t);
    Accessor *o = &ds->out;
    if (!matrix && !has_nonscalar_columns(ds)) {
        // The argument's rank, its last axis the width: no blank separator lines.
        ds->end_line = disp_end_line_none;
        ds->put_blanks = put_blanks_none;
        Word *v = ws_ptr(ds->value.value);
        int r = ws_rank(v);
        o->rank = r ? r : 1;
        for (int i = 0; i < r; i++) o->shape[i] = v[3 + i];
        o->shape[o->rank - 1] = width;
    } else if (!matrix && !ds->rank_two_seen) {
        o->rank = 1;
        o->shape[0] = width;
    } else {
        o->rank = 2;
        o->shape[0] = disp_layout_lines(t);
        o->shape[1] = width;
    }
    o->count = pk_shape_product(o->rank, o->shape);
    o->elem_type = o->target_type = ET_CHAR32;
    acc_new_result(o, &ds->result.value);
    ws_ptr(ds->result.value)[2] |= TF_KEEP_TYPE;
    ds->put_char = append_char;
    ds->rank_two_seen = 0;
}

// Mode 5: an int8 array of the result's shape for the classes.
static void editor_start(DisplayState *ds) {
    disp_matrix_start(ds, 1);
    Word *c = ws_alloc_array(ET_INT8, 2, ds->out.count);
    Word *r = ws_ptr(ds->result.value);  // after the allocation, which may move it
    c[3] = r[3];
    c[4] = r[4];
    c[2] |= TF_KEEP_TYPE;
    memset(ws_array_data(c), 0, (size_t)ds->out.count);
    ds->classes.value = ws_word(c);
    ds->put_char = append_editor_char;
}

void disp_session_start(DisplayState *ds) {
    // A display of no lines writes nothing, however wide: it has no sections to fold.
    Word *t = ws_ptr(ds->top.value);
    if (disp_layout_total_width(t) <= ds->pw || disp_layout_lines(t) == 0) {
        ds->session_state |= 2;
        ds->empty_blank_lines = 1;
        ds->put_char = display_stream_char;
        ds->end_line = stream_end_line;
        return;
    }
    disp_matrix_start(ds, 1);
    ds->put_char = append_session_char;
}

// ---- Control characters ----

// Stores c over the character at q: a blank leaves a character, a pair may compose.
static void overstrike(char32_t *q, char32_t c) {
    char32_t composed = overstrike_chars(*q, c);
    *q = composed ? composed : c;
}

int disp_apply_controls(Word *slot) {
    Word *a = ws_ptr(*slot);
    int r = ws_rank(a);
    Word cols = r ? a[3 + r - 1] : 1;
    Word count = ws_array_count(a);
    Word rows = cols ? count / cols : 0;
    Word width = 0, extra = 0;
    bool back = false;
    for (Word i = 0; i < rows; i++) {
        Word col = 0;
        for (Word j = 0; j < cols; j++) {
            uint32_t c = char_at(a, i * cols + j);
            if (c == 8) {
                if (col) col--;
                back = true;
            } else if (c == 10) {
                extra++;
            } else if (c == 13 || c == 133) {
                extra++;
                col = 0;
            } else if (++col > width) {
                width = col;
            }
        }
    }
    if (!back && !extra) return 0;
    Word *m = pk_alloc_matrix(ET_CHAR32, rows + extra, width);
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(m));
    for (Word k = 0; k < (rows + extra) * width; k++) out[k] = U' ';
    a = ws_ptr(*slot);  // the allocation may have moved it
    m[2] |= a[2] & TF_KEEP_TYPE;
    Word orow = 0;
    for (Word i = 0; i < rows; i++, orow++) {
        Word col = 0;
        for (Word j = 0; j < cols; j++) {
            uint32_t c = char_at(a, i * cols + j);
            if (c == 8) {
                if (col) col--;
            } else if (c == 10) {
                orow++;
            } else if (c == 13 || c == 133) {
                orow++;
                col = 0;
            } else {
                overstrike(&out[orow * width + col++], c);
            }
        }
    }
    slot_release(slot);
    *slot = ws_word(m);
    return 1;
}

// ---- Folding ----

static bool column_blank(const Word *m, Word rows, Word cols, Word c) {
    const char32_t *d = reinterpret_cast<const char32_t *>(ws_array_data(const_cast<Word *>(m)));
    for (Word i = 0; i < rows; i++)
        if (d[i * cols + c] != U' ') return false;
    return true;
}

// A row of blanks only: a separator between planes, written as an empty line.
static bool row_blank(const char32_t *row, Word cols) {
    for (Word c = 0; c < cols; c++)
        if (row[c] != U' ') return false;
    return true;
}

static Word matrix_rows(const Word *m) { return ws_rank(m) == 2 ? m[3] : 1; }
static Word matrix_cols(const Word *m) { return ws_rank(m) ? m[3 + ws_rank(m) - 1] : 1; }

Word disp_fold_point(const Word *m, Word start, Word wanted, int keep_together) {
    Word cols = matrix_cols(m), rows = matrix_rows(m);
    if (wanted >= cols) return cols;
    if (keep_together) return wanted;
    // A section keeps at least one column, however narrow the width.
    for (Word c = wanted, k = 0; k < 43 && c > start; k++, c--)
        if (column_blank(m, rows, cols, c)) return c;
    return wanted;
}

void disp_fold_session(DisplayState *ds) {
    ds->result.acc = nullptr;  // the cursor's work is done
    Word *v = ws_ptr(ds->value.value);
    bool keep = (ws_kind(v) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(v)].flags & ETF_CHAR)) ||
                has_nonscalar_columns(ds);
    Word gaps = ws_rank(v) >= 2 ? ws_rank(v) - 1 : 0;
    if (ds->controls_seen) disp_apply_controls(&ds->result.value);
    ChannelPutCharFn put = mode_channel(ds);
    Word *m = ws_ptr(ds->result.value);  // nothing below allocates
    Word rows = matrix_rows(m), cols = matrix_cols(m);
    const char32_t *d = reinterpret_cast<const char32_t *>(ws_array_data(m));
    // Which rows are blank is found once: each section then reads only its own columns, so
    // a wide display takes time in proportion to its size (static: no destructor on a jump).
    static thread_local std::vector<uint8_t> blank_rows;
    blank_rows.assign((size_t)rows, 0);
    for (Word i = 0; i < rows; i++) blank_rows[(size_t)i] = row_blank(d + i * cols, cols);
    Word start = 0, indent = 0;
    for (;;) {
        Word end = disp_fold_point(m, start, start + ds->pw - indent, keep);
        for (Word i = 0; i < rows; i++) {
            if (!blank_rows[(size_t)i]) {
                for (Word k = 0; k < indent; k++) put(U' ');
                for (Word c = start; c < end; c++) put(d[i * cols + c]);
            }
            put(13);
            check_interrupt(ds);
        }
        // The blank column at a break of numeric data is dropped; a break that found none
        // loses no character.
        Word next = end;
        if (!keep && end < cols && column_blank(m, rows, cols, end)) next++;
        if (next >= cols) break;
        for (Word g = 0; g < gaps; g++) {
            put(13);
            check_interrupt(ds);
        }
        start = next;
        indent = 6;
    }
    if (blank_rows.capacity() > 4096) std::vector<uint8_t>().swap(blank_rows);
    slot_release(&ds->result.value);
}

// ---- The driver ----

void disp_abort_cleanup(DisplayState *ds) {
    fp_take_exceptions();  // the processor's and the decimal context's flags
    if (ds->mode != DM_QUOTE_QUAD) {
        slot_release(&ds->result.value);
        slot_release(&ds->classes.value);
    }
    // The interrupt stays pending for the interpreter. Work frames of this display go.
    for (; ds->work_frames > 0; ds->work_frames--) frame_pop();
}

static void start_mode(DisplayState *ds) {
    switch (ds->mode) {
    case DM_RESULT: disp_matrix_start(ds, 0); break;
    case DM_MATRIX: disp_matrix_start(ds, 1); break;
    case DM_SESSION:
    case DM_ERROR: disp_session_start(ds); break;
    case DM_EDITOR: editor_start(ds); break;
    default: break;  // quote-quad output is written as it comes
    }
}

static void finish_mode(DisplayState *ds) {
    ds->result.acc = nullptr;
    switch (ds->mode) {
    case DM_MATRIX: disp_apply_controls(&ds->result.value); break;
    case DM_SESSION:
    case DM_ERROR:
        if (ds->result.value) disp_fold_session(ds);
        break;
    case DM_EDITOR:
        if (disp_apply_controls(&ds->result.value)) slot_release(&ds->classes.value);
        break;
    default: break;
    }
}

// Measure, start, emit, finish; answers 1 when an interrupt ended the display.
static int display_run(DisplayState *ds, int cls) {
    if (ctx_setjmp(&ds->recover)) return 1;
    disp_measure(ds);
    start_mode(ds);
    disp_emit(ds, cls);
    finish_mode(ds);
    return 0;
}

// Moves the root's value into the register slot, whose old value is released.
static void move_to_register(LocalRoot *r, int reg) {
    RegSlot &s = reg_ctx.regs[reg];
    slot_release(&s.value);
    s.value = r->value;
    s.pos = 0;
    s.acc = nullptr;
    r->value = 0;
    r->acc = nullptr;
}

// Lists the value in the slot, which takes Rarg's place for the listing.
static void list_top(LocalRoot *shown, int mode) {
    Word v = shown->value;
    shown->value = Rarg();
    Rarg() = v;
    disp_listing(mode);
    v = Rarg();
    Rarg() = shown->value;
    shown->value = v;
}

void disp_format_matrix(int mode) {
    if (!ws_is_block(Rarg())) err_raise(EN_NONCE, 0, 0, DISPLAY_SOURCE, DISPLAY_LINE_NO_VALUE);
    if (mode < DM_RESULT || mode > DM_EDITOR)
        err_raise(EN_NONCE, 0, 0, DISPLAY_SOURCE, DISPLAY_LINE_KIND);
    // Function values, references and dfns become their display arrays, or are listed.
    LocalRoot shown;
    roots_link(&shown, Rarg());
    ws_add_ref(shown.value);
    if (disp_make_displayable(&shown.value, true)) {
        list_top(&shown, mode);
        slot_release(&shown.value);
        roots_unlink(&shown);
        return;
    }
    Word v = shown.value;  // counted: the display's value root takes the count
    shown.value = 0;
    roots_unlink(&shown);
    DisplayState ds = {};
    ds.mode = mode;
    ds.fill = U' ';
    ds.point = U'.';
    ds.minus = U'¯';
    ds.pp = disp_read_pp();
    ds.pw = disp_read_pw();
    ds.put_char = mode == DM_QUOTE_QUAD ? quote_quad_char : append_char;
    ds.end_line = mode == DM_QUOTE_QUAD ? quote_quad_end_line : disp_end_line_none;
    ds.put_blanks = disp_put_blanks;
    ds.empty_blank_lines = mode == DM_QUOTE_QUAD;
    LocalRoot *roots[] = {&ds.value, &ds.cur, &ds.lay, &ds.top, &ds.result, &ds.classes};
    for (LocalRoot *r : roots) roots_link(r);
    ds.value.value = v;
    if (display_run(&ds, value_colour_class(ws_ptr(v)))) {
        roots_pop_until(&ds.classes);
        disp_abort_cleanup(&ds);
    } else if (mode == DM_RESULT || mode == DM_MATRIX || mode == DM_EDITOR) {
        move_to_register(&ds.result, REG_RSLT);
        if (mode == DM_EDITOR) move_to_register(&ds.classes, REG_LARG);
    }
    disp_digit_cache_close(&ds);
    if (mode == DM_SESSION || mode == DM_QUOTE_QUAD) stream_flush(channel_result_stream());
    if (mode == DM_ERROR) stream_flush(stderr);
    fp_take_exceptions();
    for (int i = 5; i >= 0; i--) {
        slot_release(&roots[i]->value);
        roots_unlink(roots[i]);
    }
}

// ---- ⍕¨ ----

// Items of one chunk by element type: the chunk's text stays near 4 MB however wide its numbers.
static const Word FormatEachChunk[ET_COUNT] = {
    0, 1048575, 419430, 299593, 174762, 83886, 0, 0, 0, 0, 41943, 0, 48770, 0,
};

// The chunk of m items of the array in the slot from item `from`, as a new vector of its type.
static Word *chunk_copy(Word *slot, Word from, Word m) {
    int type = ws_elem_type(ws_ptr(*slot));
    Word *c = ws_alloc_array(type, 1, m);
    const uint8_t *src = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(*slot)));  // after it
    uint8_t *dst = reinterpret_cast<uint8_t *>(ws_array_data(c));
    if (type == ET_BOOL) {
        bitfield_copy(dst, 0, src + from / 8, (int)(from % 8), m);
    } else {
        size_t size = ElementTypeInfoTable[type].size;
        memcpy(dst, src + from * size, (size_t)m * size);
    }
    return c;
}

// Cuts the text in Rslt at its blanks into char8 vectors, items from..from+m-1 of out.
static void split_numbers(LocalRoot *out, Word from, Word m) {
    Word k = 0, i = 0, n = ws_array_count(ws_ptr(Rslt()));
    while (k < m && i < n) {
        const char32_t *t = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(Rslt())));
        while (i < n && t[i] == U' ') i++;
        Word j = i;
        while (j < n && t[j] != U' ') j++;
        if (j == i) break;
        Word *v = ws_alloc_array(ET_CHAR8, 1, j - i);
        t = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(Rslt())));  // it may have moved
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(v));
        for (Word q = i; q < j; q++) d[q - i] = (uint8_t)t[q];  // digits, "¯", ".", "E", "J"
        ws_array_data(ws_ptr(out->value))[from + k++] = ws_word(v);
        i = j;
    }
}

void disp_format_each() {
    Word *a = ws_ptr(Rarg());
    Word n = ws_array_count(a), chunk = FormatEachChunk[ws_elem_type(a)];
    LocalRoot out, arg;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, ws_rank(ws_ptr(Rarg())), n)));
    a = ws_ptr(Rarg());
    Word *r = ws_ptr(out.value);
    for (int i = 0; i < ws_rank(a); i++) r[3 + i] = a[3 + i];
    memset(ws_array_data(r), 0, (size_t)n * sizeof(Word));
    // The argument waits in a root while each chunk takes its place in Rarg.
    roots_link(&arg, Rarg());
    Rarg() = 0;
    for (Word from = 0; from < n; from += chunk) {
        Word m = n - from < chunk ? n - from : chunk;
        if (m == n && ws_rank(ws_ptr(arg.value)) == 1) {
            Rarg() = arg.value;
            ws_add_ref(Rarg());
        } else {
            Rarg() = ws_word(chunk_copy(&arg.value, from, m));
        }
        disp_format_matrix(DM_RESULT);
        slot_release(&Rarg());
        split_numbers(&out, from, m);
        slot_release(&Rslt());
    }
    Rarg() = arg.value;
    roots_unlink(&arg);
    Rslt() = out.value;
    roots_unlink(&out);
}
