// The compile column: whether the bytecode compiler takes each line of a function.
//
// The lines are fixed as a function in a scratch space under the current one (so that no name
// of the workspace changes) and compiled with diagnostics: every line starts compiled, and each
// line the compiler refuses loses its compiled bit and keeps the compiler's message.
//
// Routines: jedit_compile_check, jedit_compile_all_blocks (every function and dfn block of a script
// at opening), jedit_compile_lines (a scratch space, the bytecode compiler's diagnostics kept per
// line), compile_column_tip_text ("Optimisation failed:"), the column's row painter and tooltip.
#include <cstring>

#include "controls/linepopup.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "editor/editkind.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/wintable.h"
#include "err.h"
#include "bytecode/bc.h"
#include "host/draw/shapes.h"
#include "host/draw/dc.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "editor/status.h"

static Word *compile_rec(EditWindowRef *ref) { return editref_record(ref); }

// The line's compiled bit set or cleared; its messages dropped.
static void compile_mark(Word *rec, int line, bool compiled) {
    uint32_t f = jedit_line_flags(rec, line);
    jedit_set_line_flags(rec, line, compiled ? f | LINE_COMPILED : f & ~LINE_COMPILED);
    slot_release(&jedit_line_record(rec, line)[LR_MESSAGES]);
}

// Appends the message (a character vector, consumed) to the line's message vector.
static void compile_attach_message(EditWindowRef *ref, int line, Word message) {
    LocalRoot m;
    roots_link(&m, message);
    Word old = jedit_line_record(compile_rec(ref), line)[LR_MESSAGES];
    Word n = ws_is_block(old) ? ws_array_count(ws_ptr(old)) : 0;
    Word *v = ws_alloc_array(ET_POINTER, 1, n + 1);
    old = jedit_line_record(compile_rec(ref), line)[LR_MESSAGES];
    for (Word i = 0; i < n; i++) ws_array_data(v)[i] = ws_counted(ws_array_data(ws_ptr(old))[i]);
    ws_array_data(v)[n] = m.value;
    m.value = 0;
    roots_unlink(&m);
    Word *lr = jedit_line_record(compile_rec(ref), line);
    slot_release(&lr[LR_MESSAGES]);
    lr[LR_MESSAGES] = ws_word(v);
}

// The texts of lines first..last (from 1); in the first and last, leading tabs and a leading ∇
// become blanks.
static void compile_lines_text(EditWindowRef *ref, int first, int last, Word *out) {
    int n = last - first + 1;
    slot_release(out);
    *out = ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n));
    for (int i = 0; i < n; i++) {
        Word *t = jedit_line_text(compile_rec(ref), first - 1 + i);
        Word count = ws_array_count(t);
        Word *copy = ws_alloc_array(ET_CHAR32, 1, count);
        t = jedit_line_text(compile_rec(ref), first - 1 + i);
        memcpy(ws_array_data(copy), ws_array_data(t), count * sizeof(char32_t));
        if (i == 0 || i == n - 1) {
            char32_t *c = (char32_t *)ws_array_data(copy);
            Word j = 0;
            for (; j < count && (c[j] == U'\t' || c[j] == U' '); j++) c[j] = U' ';
            if (j < count && c[j] == U'∇') c[j] = U' ';
        }
        ws_array_data(ws_ptr(*out))[i] = ws_word(copy);
    }
}

static int32_t compile_item_int(Word item) {
    return pi_is_block(item) && ws_kind(ws_ptr(item)) == BK_SIMPLE ? pk_item_as_int(ws_ptr(item), 0, -1) : -1;
}

int jedit_compile_lines(EditWindowRef *ref, int first, int last) {
    if (first < 1 || last < first || last > editrec_int(compile_rec(ref), ER_LINE_COUNT)) return 0;
    LocalRoot saved, space;
    roots_link(&saved, reg_take(REG_RSLT));
    roots_link(&space);
    int ok = 0;
    Word depth = frame_list_depth();
    ns_push_frame();
    uint32_t en = err_guarded([&] {
        space.value = ws_word(ns_create(nullptr));
        ns_set_current(space.value);
        compile_lines_text(ref, first, last, &Rarg());
        aplfun_fix(nullptr, nullptr);
    });
    while (frame_list_depth() > depth + 1) frame_pop();
    bool fixed = en == 0 && pi_kind(Rslt()) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(Rslt())));
    Word *rec = compile_rec(ref);
    for (int i = first - 1; i < last; i++) compile_mark(compile_rec(ref), i, fixed);
    if (fixed) {
        Word *entry = sym_resolve_array(&Rslt(), nullptr, nullptr, 0);
        Word fn = entry ? entry[SYM_VALUE] : 0;
        if (entry && ws_is_block(fn) && bc_compile_fn(fn, 3, 3, 1, 1) == 0 && pi_is_block(Rslt())) {
            Word *m = ws_ptr(Rslt());
            Word rows = ws_kind(m) == BK_NESTED && ws_rank(m) == 2 ? m[3] : 0;
            ok = 1;
            for (Word r = 0; r < rows; r++) {
                m = ws_ptr(Rslt());
                int line = compile_item_int(ws_array_data(m)[4 * r + 1]);
                if (line < 0 || first - 1 + line >= last) continue;
                ok = 0;
                rec = compile_rec(ref);
                jedit_set_line_flags(rec, first - 1 + line, jedit_line_flags(rec, first - 1 + line) & ~LINE_COMPILED);
                compile_attach_message(ref, first - 1 + line, ws_counted(ws_array_data(ws_ptr(Rslt()))[4 * r + 3]));
            }
        }
    }
    slot_release(&Rslt());
    slot_release(&Rarg());
    ns_pop_frame();
    slot_release(&space.value);
    roots_unlink(&space);
    pi_reg_set(REG_RSLT, saved.value);
    roots_unlink(&saved);
    QwHwnd hwnd = (QwHwnd)editrec_int(compile_rec(ref), ER_HWND);
    if (hwnd && qw_is_window(hwnd) && jwm_index_of_hwnd((int32_t)hwnd) >= 0) {
        QwRect r;
        jedit_text_rect(hwnd, COL_COMPILE, &r);
        qw_invalidate_rect(hwnd, &r, false);
    }
    return ok;
}

int jedit_compile_check(EditWindowRef *ref) {
    if (!(jedit_kind_mask(editrec_int(compile_rec(ref), ER_KIND_FLAGS)) & (1u << COL_COMPILE))) return 0;
    Word *rec = compile_rec(ref);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if (kind & EK_FUNCTION) return jedit_compile_lines(ref, 1, editrec_int(rec, ER_LINE_COUNT));
    if (kind & EK_SCRIPTS) {
        ScriptBlock blocks[256];
        int n = jedit_script_blocks(rec, blocks, 256), line = editrec_int(rec, ER_CURSOR_LINE);
        for (int i = 0; i < n; i++)
            if (line >= blocks[i].first && line <= blocks[i].last)
                return jedit_compile_lines(ref, blocks[i].first + 1, blocks[i].last + 1);
    }
    return 0;
}

int jedit_compile_all_blocks(EditWindowRef *ref) {
    if (!(editrec_int(compile_rec(ref), ER_KIND_FLAGS) & EK_SCRIPTS) || !jedit_column_enabled(ref, COL_COMPILE))
        return 0;
    ScriptBlock blocks[256];
    int n = jedit_script_blocks(compile_rec(ref), blocks, 256), ok = 1;
    for (int i = 0; i < n; i++)
        if (!jedit_compile_lines(ref, blocks[i].first + 1, blocks[i].last + 1)) ok = 0;
    return ok;
}

void jedit_compile_switched(EditWindowRef *ref, int on) {
    if (on) jedit_compile_check(ref);
}

std::u16string compile_column_tip_text(const Word *rec, int line) {
    if (line < 0 || line >= editrec_int(rec, ER_LINE_COUNT) || (jedit_line_flags(rec, line) & LINE_COMPILED)) return u"";
    Word v = jedit_line_record(rec, line)[LR_MESSAGES];
    if (!ws_is_block(v)) return u"";
    std::u16string tip = u"Optimisation failed:\n";
    Word *m = ws_ptr(v);
    for (Word i = 0; i < ws_array_count(m); i++) {
        if (i) tip += u'\n';
        tip += u'\t';
        Word *t = ws_ptr(ws_array_data(m)[i]);
        int size = ElementTypeInfoTable[ws_elem_type(t)].size;
        const uint8_t *c = (const uint8_t *)ws_array_data(t);
        for (Word k = 0; k < ws_array_count(t); k++)
            tip += size == 1 ? (char16_t)c[k] : size == 2 ? ((const char16_t *)c)[k] : (char16_t)((const char32_t *)c)[k];
    }
    if (tip.size() > 256) tip.resize(256);
    return tip;
}

void compile_column_tooltip(QwHwnd hwnd, int, int, GutterTooltipRequest *request) {
    int row = jwm_index_of_hwnd((int32_t)hwnd);
    if (row < 0) return;
    request->text = compile_column_tip_text(ws_ptr(jwm_record_word(row)), request->line);
}

// A red two-pixel line down a refused line's cell.
void compile_column_paint_row(QwHwnd hwnd, QwHdc dc, int, const RowPaintInfo *info) {
    if (!failure_marker_visible()) return;
    int row = jwm_index_of_hwnd((int32_t)hwnd);
    if (row < 0 || !info || info->line < 0) return;
    const Word *rec = ws_ptr(jwm_record_word(row));
    if (info->line >= editrec_int(rec, ER_LINE_COUNT)) return;
    uint32_t f = jedit_line_flags(rec, info->line);
    if (!(f & (MARK_STOP_OK << 8)) || (f & LINE_COMPILED) || !ws_is_block(jedit_line_record(rec, info->line)[LR_MESSAGES]))
        return;
    QwGdiObj pen = qw_create_pen(PS_SOLID, 2, 0x0000FF);
    QwGdiObj old = qw_select_object(dc, pen);
    int x = jedit_char_width(hwnd) / 2;
    qw_move_to_ex(dc, x, info->top, nullptr);
    qw_line_to(dc, x, info->top + info->height);
    qw_select_object(dc, old);
    qw_delete_object(pen);
}
