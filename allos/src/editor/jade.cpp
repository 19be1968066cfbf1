// ⎕ED (quad_ed) and ⎕PFKEY (quad_pfkey).
//
// ⎕ED pushes an EdFrame (class 5, subtype 0x45) whose word 5 holds the option bits the window
// opener reads (1 ReadOnly, 2 EditName Disallow, 4 EditName Allow), checks its arguments and
// opens an editor on each name, last name first. The frame goes when the
// call ends; an error unwinds it with the rest of the call.
//
// ⎕PFKEY's definitions hang from word 11 of the window table: a chain of PfKeyDef records
// (word 3 the next definition, word 4 the count 1 of reference slots, word 5 the definition
// that invoked this one while playing, word 6 the position of the next code, word 7 the key
// number, then one key code a word ending with 0). They live in the session's function-key
// area, outside the workspace: they never count against it and survive a clear or a load,
// while the table is made again. Without a window table ⎕PFKEY answers an empty character
// vector whatever it is given.
#include "editor/jade.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "editor/command.h"
#include "editor/keyloop.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/events/dq.h"
#include "host/window/user.h"
#include "threads/thread_table.h"
#include "files/trans.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "operators/variant.h"
#include "session/editname.h"
#include "session/areas.h"

static const char JADE_SOURCE[] = "jade";
enum JadeLine {
    JL_TYPE_RANK = 401, JL_TYPE_CHAR = 402, JL_TYPE_NONCE = 403, JL_RIGHT = 404,
    JL_RIGHT_RANK = 405, JL_OPTION = 406, JL_PF_LENGTH = 407, JL_PF_KEY = 408, JL_PF_RANK = 409,
    JL_PF_ITEM = 410,
};

const int ED_FRAME_SUBTYPE = 0x45;
enum EdOptionBit { ED_READ_ONLY = 1, ED_NAME_DISALLOW = 2, ED_NAME_ALLOW = 4 };

// The type characters of ⎕ED's left argument and the object kinds they select.
struct EdTypeRow {
    char32_t ch;
    int32_t kind;  // 0: NONCE ERROR
};
static const EdTypeRow EdTypeTable[] = {
    {U'∇', 1}, {U'-', 2}, {U'∊', 16}, {U'→', 128}, {U'⍟', 256}, {U'○', 512}, {U'∘', 1024},
    {U'$', 0}, {U'+', 0}, {U'~', 0},
};

// A simple character array's characters (none for another array).
static bool jade_chars(Word v, std::vector<char32_t> *out) {
    if (!ws_is_block(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE) return false;
    Word n = ws_array_count(a);
    if (n && !ws_is_char_type(ws_elem_type(a))) return false;
    if (!n && !ws_is_char_type(ws_elem_type(a))) return false;
    out->resize((size_t)n + 1);  // room for the terminator the copy writes
    pk_chars_to_str32(a, out->data(), n);
    out->resize((size_t)n);
    return true;
}

static int32_t jade_type_kind(Word left) {
    std::vector<char32_t> c;
    if (!jade_chars(left, &c)) err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_TYPE_CHAR);
    if (ws_rank(ws_ptr(left)) != 0) err_raise(EN_RANK, 0, 0, JADE_SOURCE, JL_TYPE_RANK);
    for (const EdTypeRow &r : EdTypeTable)
        if (r.ch == c[0]) {
            if (!r.kind) err_raise(EN_NONCE, 0, 0, JADE_SOURCE, JL_TYPE_NONCE);
            return r.kind;
        }
    err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_TYPE_CHAR);
}

// One ⎕ED option into the frame's option word.
static void jade_ed_option(int code, Word *value, void *context, int) {
    Word *bits = static_cast<Word *>(context);
    if (code == 1) {
        Word v = *value;
        if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || ws_rank(ws_ptr(v)) != 0 ||
            ws_is_char_type(ws_elem_type(ws_ptr(v))))
            err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_OPTION);
        if (pk_scalar_to_int(ws_ptr(v), 0)) *bits |= ED_READ_ONLY;
        return;
    }
    if (code == 2) {
        int which = variant_value_code(EdEditNameValueTable, value);
        *bits &= ~(Word)(ED_NAME_DISALLOW | ED_NAME_ALLOW);
        if (which == 1) *bits |= ED_NAME_ALLOW;
        if (which == 2) *bits |= ED_NAME_DISALLOW;
        return;
    }
    err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_OPTION);
}

// One name, blanks removed, opened through the session's edit routine with the object kind
// (the opener reads the options from the EdFrame); answers the window's id.
static int jade_edit_one(const std::vector<char32_t> &name, int32_t kind) {
    std::vector<char32_t> kept;
    for (char32_t c : name)
        if (c != U' ') kept.push_back(c);
    if (kept.empty()) return 0;
    return edit_name(kept.data(), (long)kept.size(), -1, 0, kind, 0);
}

static void jade_set_result(Word *r) {
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// ---- Waiting for the editors ----

// One ⎕ED call, innermost first. While it runs its error hook is ed_error_hook; a waiting call
// counts its editors in the modal-edit count and marks them with its level. Whatever way the
// call ends, the state it replaced comes back.
struct EdCall {
    EdCall *outer;
    ErrHook previous_hook;
    int32_t saved_modal_edits, saved_in_progress;
    bool waiting, disabled, armed;
    RecoveryPoint point;            // the wait's recovery point (QT jumps here with 2)
    std::vector<std::vector<char32_t>> names;  // in the argument's order, blanks kept
    std::vector<int> ids;           // the window each name opened (0 none)
    std::vector<bool> fixed;        // the window's object was fixed by EP
    std::vector<std::vector<char32_t>> left;  // the name that fix left
    QwHwnd focus = qw_get_focus();  // where the focus goes back after the wait

    explicit EdCall(bool wait)
        : outer(ed_call), previous_hook(err_hook), saved_modal_edits(jwm_state.modal_edits),
          saved_in_progress(jedit_ed_in_progress), waiting(wait), disabled(false), armed(false),
          point{} {
        ed_call = this;
        err_hook = ed_error_hook;
        jwm_state.modal_edits = wait ? 1 : 0;
        jedit_ed_in_progress = wait ? saved_in_progress + 1 : 0;
    }
    ~EdCall() {
        if (disabled) ide_enable_all_windows(1);
        err_hook = previous_hook;
        jwm_state.modal_edits = saved_modal_edits;
        jedit_ed_in_progress = saved_in_progress;
        ed_call = outer;
    }
    static EdCall *ed_call;
    static void ed_error_hook(uint32_t en);
};
EdCall *EdCall::ed_call;

// Whether the editor in the row is a modal edit of the wait at the level (any level for 0).
static bool ed_row_modal(int row, int32_t level) {
    if (jwm_window_kind(row) != WINDOW_KIND_EDITOR) return false;
    int32_t calls = jwm_with_ref(row, [](EditWindowRef *r) { return editrec_int(editref_record(r), ER_EDITOR_CALLS); });
    return level ? calls == level : calls > 0;
}

// Every editor that is a modal edit closed.
static void ed_close_modal_edits() {
    std::vector<int> ids;
    for (int row = 1; jwm_table() && row < jwm_state.count; row++)
        if (ed_row_modal(row, 0)) ids.push_back(jwm_row_values(row)[WR_ID]);
    for (int id : ids) {
        int row = jwm_row_of_id(id);
        if (row < 0) continue;
        jwm_with_ref(row, [](EditWindowRef *r) {
            jedit_close_for_editor_call(r, 2);
            return 0;
        });
    }
}

// An error while ⎕ED runs: the modal editors are closed (as many sweeps as the count has bits
// below its top one, plus one), then the hook ⎕ED replaced sees the error.
void EdCall::ed_error_hook(uint32_t en) {
    int32_t n = jwm_state.modal_edits;
    jwm_state.modal_edits = 0;
    for (; n; n /= 2) ed_close_modal_edits();
    ErrHook previous = ed_call ? ed_call->previous_hook : nullptr;
    if (ed_call) ed_call->previous_hook = nullptr;  // one-shot: called here, not restored
    if (previous) previous(en);
}

void ed_note_fixed(int id, Word name) {
    std::vector<char32_t> text;
    if (!jade_chars(name, &text)) return;
    for (EdCall *c = EdCall::ed_call; c; c = c->outer)
        for (size_t i = 0; i < c->ids.size(); i++)
            if (c->ids[i] == id) {
                c->fixed[i] = true;
                c->left[i] = text;
            }
}

// QT in the last modal editor: the waiting ⎕ED's recovery point with 2.
void ed_quit_wait(int) {
    EdCall *c = EdCall::ed_call;
    if (c && c->armed) err_jump(&c->point, 2);
}

int ed_edits_wait;
void (*ed_wait_hook)(int begin);

// The frames from the top to the first that decides: a ⎕DQ frame or a running function or dfn
// waits; a suspended one, a thread's base record or none does not. A session with one screen
// always waits.
static bool ed_should_wait() {
    if (ed_edits_wait) return true;
    for (Word *f = ws_is_block(reg_ctx.frame_list) ? ws_ptr(reg_ctx.frame_list) : nullptr; f;
         f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) {
        if (ws_kind(f) != BK_RECORD) continue;
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_SERVICE && sub == DQ_SUBTYPE) return true;
        if (cls == FC_SERVICE && sub == DFN_FRAME_SUBTYPE) return !frame_is_suspended(f);
        if (cls == FC_SERVICE && sub == (int)((THREAD_TAG >> 4) & 0xFF)) return false;
        if (cls == FC_FN && sub == FNF_SUSPENDED) return false;
        if (cls == FC_FN && sub == FNF_RUNNING) return true;
    }
    return false;
}

// The names of the nested right argument (simple character scalars and vectors; other items
// are skipped as empty names).
static void ed_nested_names(Word *a, EdCall *call) {
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, JADE_SOURCE, JL_RIGHT_RANK);
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) {
        std::vector<char32_t> one;
        Word item = ws_array_data(a)[i];
        if (!jade_chars(item, &one) || ws_rank(ws_ptr(item)) > 1) one.clear();
        call->names.push_back(one);
    }
}

// Each name opened, last first; the windows a waiting call opened counted as its modal edits.
static void ed_edit_names(EdCall *call, int32_t kind) {
    call->ids.assign(call->names.size(), 0);
    call->fixed.assign(call->names.size(), false);
    call->left.assign(call->names.size(), {});
    for (size_t i = call->names.size(); i-- > 0;) call->ids[i] = jade_edit_one(call->names[i], kind);
    if (!call->waiting) return;
    int32_t modal = 0;
    for (int row = 1; row < jwm_state.count; row++)
        if (ed_row_modal(row, jedit_ed_in_progress)) modal++;
    jwm_state.modal_edits = modal;
}

// Waits in the key loop until the modal editors are closed (or QT in the last one jumps back),
// the registers set aside meanwhile and the environment disabled.
static void ed_wait(EdCall *call) {
    // The focus goes back where it was before the editors took it.
    QwHwnd focus = call->focus;
    for (size_t i = 0; i < call->ids.size(); i++)
        if (call->ids[i] && jwm_row_of_id(call->ids[i]) >= 0 && ed_row_modal(jwm_row_of_id(call->ids[i]), 0)) {
            jwm_select_window(call->ids[i]);
            break;
        }
    ide_enable_all_windows(0);
    call->disabled = true;
    reg_save(0, REG_COUNT);
    Word depth = frame_list_depth();
    call->armed = true;
    struct Screen {
        Screen() {
            if (ed_wait_hook) ed_wait_hook(1);
        }
        ~Screen() {
            if (ed_wait_hook) ed_wait_hook(0);
        }
    } screen;
    err_try(&call->point, [] { jwm_key_loop(); });
    call->armed = false;
    while (frame_list_depth() > depth) frame_pop();
    reg_restore(0, REG_COUNT);
    ws_select_heap(4);
    // Editors still open when the loop ended some other way wait for nobody now.
    for (int row = 1; jwm_table() && row < jwm_state.count; row++)
        if (ed_row_modal(row, jedit_ed_in_progress))
            jwm_with_ref(row, [](EditWindowRef *r) {
                editrec_set_int(editref_record(r), ER_EDITOR_CALLS, 0);
                return 0;
            });
    jwm_state.modal_edits = 0;
    ide_enable_all_windows(1);
    call->disabled = false;
    if (focus && qw_is_window(focus) && qw_window_thread(focus) == qw_thread_id()) qw_set_focus(focus);
}

// The result: the names the fixes by EP left, in the argument's order.
static void ed_result(EdCall *call, int form) {
    std::vector<std::vector<char32_t>> values;
    for (size_t i = 0; i < call->names.size(); i++)
        if (call->fixed[i]) values.push_back(call->left[i]);
    if (values.empty()) {
        LocalRoot proto;
        roots_link(&proto, ws_word(ws_alloc_array(ET_CHAR8, 1, 0)));
        Word *res = ws_alloc_array(ET_POINTER, 1, 0);
        ws_array_data(res)[0] = proto.value;
        roots_unlink(&proto);
        return jade_set_result(res);
    }
    if (form == 1) {  // a simple vector: the first value
        const std::vector<char32_t> &v = values[0];
        return jade_set_result(pk_vector_from_str32n(v.data(), v.size()));
    }
    if (form == 2) {  // a matrix: the values mixed
        size_t cols = 0;
        for (const auto &v : values) cols = v.size() > cols ? v.size() : cols;
        Word *m = pk_alloc_matrix(ET_CHAR32, (Word)values.size(), (Word)cols);
        char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(m));
        for (size_t r = 0; r < values.size(); r++)
            for (size_t c = 0; c < cols; c++) d[r * cols + c] = c < values[r].size() ? values[r][c] : U' ';
        return jade_set_result(m);
    }
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)values.size())));
    for (size_t i = 0; i < values.size(); i++) {
        Word *item = pk_vector_from_str32n(values[i].data(), values[i].size());
        ws_array_data(ws_ptr(hold.value))[i] = ws_word(item);
    }
    Word r = hold.value;
    roots_unlink(&hold);
    jade_set_result(ws_ptr(r));
}

void quad_ed() {
    Word *frame = frame_push(ED_FRAME_SUBTYPE, 1, 0);
    Word bits = 0;
    variant_for_each_option(frame[3], EdOptionTable, 0, jade_ed_option, &bits);
    ws_ptr(reg_ctx.frame_list)[5] = bits;
    EdCall call(ed_should_wait());
    int32_t kind = Larg() ? jade_type_kind(Larg()) : 0;

    // The names; form 1 a simple vector, 2 a matrix, 3 a nested vector.
    int form = 3;
    Word r = Rarg();
    std::vector<char32_t> chars;
    if (ws_is_block(r) && ws_kind(ws_ptr(r)) == BK_NESTED) {
        ed_nested_names(ws_ptr(r), &call);
    } else if (jade_chars(r, &chars)) {
        Word *a = ws_ptr(r);
        if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, JADE_SOURCE, JL_RIGHT_RANK);
        if (ws_rank(a) < 2) {
            form = 1;
            call.names.push_back(chars);
        } else {
            form = 2;
            Word cols = a[4];
            for (Word i = 0; cols && i < a[3]; i++)
                call.names.emplace_back(chars.begin() + i * cols, chars.begin() + (i + 1) * cols);
        }
    } else {
        err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_RIGHT);
    }

    // Each name goes to the opener in Rarg, replacing the argument (its names are copied).
    ed_edit_names(&call, kind);
    if (call.waiting && jwm_state.modal_edits > 0) ed_wait(&call);
    // The result is dropped when the caller does not use it.
    if (interp_flags[IFB_RESULT_WANTED]) ed_result(&call, form);
    frame_pop();
}

void ed_open_and_wait(void (*open)(void *), void *context) {
    EdCall call(true);
    open(context);
    int32_t modal = 0;
    for (int row = 1; jwm_table() && row < jwm_state.count; row++)
        if (ed_row_modal(row, jedit_ed_in_progress)) modal++;
    jwm_state.modal_edits = modal;
    if (modal > 0) ed_wait(&call);
}

int ed_from_native(const char16_t *names, int64_t count) {
    Word depth = frame_list_depth();
    int saved_heap = ws_current_heap();
    frame_push_mark();
    uint32_t en = err_guarded([&] {
        std::vector<std::u32string> list(1);
        for (int64_t i = 0; i < count; i++) {
            if (names[i] == u',') list.emplace_back();
            else list.back() += (char32_t)names[i];
        }
        LocalRoot hold;
        roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)list.size())));
        for (size_t i = 0; i < list.size(); i++) {
            Word *item = list[i].empty() ? ws_alloc_array(ET_CHAR8, 1, 0)
                                         : pk_vector_from_str32n(list[i].data(), list[i].size());
            ws_array_data(ws_ptr(hold.value))[i] = ws_word(item);
        }
        slot_release(&Larg());
        slot_release(&Rarg());
        Rarg() = hold.value;
        roots_unlink(&hold);
        quad_ed();
    });
    slot_release(&Rarg());
    slot_release(&Rslt());
    while (frame_list_depth() > depth) frame_pop();
    ws_select_heap(saved_heap);
    return (int)en;
}

// ---- ⎕PFKEY ----

const int PFKEY_HEADER = 8;
enum PfKeyWord { PF_NEXT = 3, PF_SLOTS = 4, PF_CALLER = 5, PF_POSITION = 6, PF_KEY = 7 };

static int pfkey_key_number(Word v) {
    if (!ws_is_block(v)) err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_PF_KEY);
    Word *a = ws_ptr(v);
    Word n = pk_item_count(a);
    if (n > 1) err_raise(EN_LENGTH, 0, 0, JADE_SOURCE, JL_PF_LENGTH);
    if (n == 0) return 0;
    int32_t k = pk_scalar_to_int(a, 0);
    if (k < 0 || k > 255) err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_PF_KEY);
    return k;
}

// The chain is out of the table while a saved image is written (an image must not point into
// the area) and while the workspace is replaced: held here, with the count the table had.
static Word pfkey_held;
static bool pfkey_held_for_save;

// The table's word 11, with the chain a save held back put back first; null without a table.
static Word *pfkey_head() {
    Word *t = jwm_table();
    if (!t) return nullptr;
    if (pfkey_held_for_save) {
        t[WT_PFKEYS] = pfkey_held;
        pfkey_held = 0;
        pfkey_held_for_save = false;
    }
    return &t[WT_PFKEYS];
}

// The slot holding the key's definition (the table's word 11 or a definition's next word),
// or the slot at the end of the chain when there is none.
static Word *pfkey_slot(int key) {
    Word *slot = pfkey_head();
    while (*slot && ws_ptr(*slot)[PF_KEY] != key) slot = &ws_ptr(*slot)[PF_NEXT];
    return slot;
}

int32_t pfkey_playing = -1;

// One key name's code: a single character stands for itself; a longer name goes through the
// translate table and must be used up.
static int32_t pfkey_item_code(const std::vector<char32_t> &name) {
    if (name.size() == 1) return (int32_t)name[0];
    int32_t code = 0;
    size_t used = 0;
    int fault = tt_key_code(name.data(), name.size(), &code, &used);
    if (fault >= 0) tt_key_fault(fault);
    if (used != name.size()) tt_key_fault(0);
    return code;
}

// A new definition (count 1, not linked) of the key in the function-key area: its codes and a
// terminating 0. A full area (or none) is the area's LIMIT ERROR.
static Word pfkey_new(int key, const std::vector<int32_t> &codes) {
    if (!HeapTable[AREA_PFKEY]->memory) session_pfkey_heap_full(0);
    struct InArea {
        int previous = ws_select_heap(AREA_PFKEY);
        ~InArea() { ws_select_heap(previous); }
    };
    Word *d;
    {
        InArea in_area;
        d = frame_new(FRAME_VALUE, (Word)codes.size() + PFKEY_HEADER - 4, 1);
    }
    d[PF_KEY] = key;
    for (size_t i = 0; i < codes.size(); i++) d[PFKEY_HEADER + i] = codes[i];
    return ws_word(d);
}

static void pfkey_define(int key) {
    Word left = Larg();
    Word *a = ws_ptr(left);
    if (!ws_is_block(left) || ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, JADE_SOURCE, JL_PF_RANK);
    std::vector<int32_t> codes;
    if (ws_kind(a) == BK_SIMPLE) {
        std::vector<char32_t> c;
        if (!jade_chars(left, &c)) err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_PF_ITEM);
        for (char32_t ch : c) codes.push_back((int32_t)ch);
    } else {
        Word n = ws_array_count(a);
        for (Word i = 0; i < n; i++) {
            std::vector<char32_t> c;
            if (!jade_chars(ws_array_data(a)[i], &c) || c.empty() ||
                ws_rank(ws_ptr(ws_array_data(a)[i])) > 1)
                err_raise(EN_DOMAIN, 0, 0, JADE_SOURCE, JL_PF_ITEM);
            codes.push_back(pfkey_item_code(c));
        }
    }
    if (pfkey_playing == key) pfkey_stop_all();
    Word def = codes.empty() ? 0 : pfkey_new(key, codes);
    Word *slot = pfkey_slot(key);
    Word old = *slot;
    if (def) {
        ws_ptr(def)[PF_NEXT] = old ? ws_ptr(old)[PF_NEXT] : 0;
        if (old) ws_ptr(old)[PF_NEXT] = 0;
        *slot = def;
    } else if (old) {
        *slot = ws_ptr(old)[PF_NEXT];
        ws_ptr(old)[PF_NEXT] = 0;
    }
    if (old) ws_release(&old);
    jade_set_result(ws_ptr(ws_counted(Larg())));
}

static void pfkey_definition(int key) {
    Word def = *pfkey_slot(key);
    if (!def) return jade_set_result(ws_alloc_array(ET_CHAR8, 1, 0));
    Word n = 0;
    while (ws_ptr(def)[PFKEY_HEADER + n]) n++;
    LocalRoot hold;
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word i = 0; i < n; i++) {
        def = *pfkey_slot(key);
        const char32_t *name = tt_key_name((int32_t)ws_ptr(def)[PFKEY_HEADER + i]);
        size_t len = std::char_traits<char32_t>::length(name);
        Word *item = ws_alloc_array(ET_CHAR32, len == 1 ? 0 : 1, len);
        memcpy(ws_array_data(item), name, len * sizeof(char32_t));
        ws_array_data(ws_ptr(hold.value))[i] = ws_word(item);
    }
    pk_simplify(&hold.value);
    Word r = hold.value;
    roots_unlink(&hold);
    jade_set_result(ws_ptr(r));
}

void quad_pfkey() {
    if (!jwm_table()) return jade_set_result(ws_alloc_array(ET_CHAR8, 1, 0));
    int key = pfkey_key_number(Rarg());
    if (Larg()) pfkey_define(key);
    else pfkey_definition(key);
}

void pfkey_stop_all() {
    Word *head = pfkey_head();
    for (Word d = head ? *head : 0; d; d = ws_ptr(d)[PF_NEXT]) {
        Word caller = ws_ptr(d)[PF_CALLER];
        ws_ptr(d)[PF_CALLER] = 0;
        if (caller) ws_release(&caller);
    }
    pfkey_playing = -1;
}

// The definition being played (null when none is).
static Word *pfkey_current() {
    if (pfkey_playing < 0 || !jwm_table()) return nullptr;
    Word def = *pfkey_slot(pfkey_playing);
    return def ? ws_ptr(def) : nullptr;
}

int32_t pfkey_playback(int start, int key) {
    if (start) {
        if (key < 0) {
            pfkey_stop_all();
            return 0;
        }
        if (!jwm_table()) return 0;
        Word def = *pfkey_slot(key);
        if (!def) return 0;
        for (Word *k = pfkey_current(); k; k = k[PF_CALLER] ? ws_ptr(k[PF_CALLER]) : nullptr)
            if (ws_word(k) == def) return 0;  // already playing: no recursion
        Word *caller = pfkey_current();
        Word old = ws_ptr(def)[PF_CALLER];
        ws_ptr(def)[PF_CALLER] = caller ? ws_counted(ws_word(caller)) : 0;
        if (old) ws_release(&old);
        ws_ptr(def)[PF_POSITION] = 0;
        pfkey_playing = key;
        return 1;
    }
    while (Word *def = pfkey_current()) {
        int32_t code = (int32_t)def[PFKEY_HEADER + def[PF_POSITION]];
        if (code) {
            def[PF_POSITION]++;
            return code;
        }
        Word caller = def[PF_CALLER];
        def[PF_CALLER] = 0;
        pfkey_playing = caller ? (int32_t)ws_ptr(caller)[PF_KEY] : -1;
        if (caller) ws_release(&caller);
    }
    pfkey_playing = -1;
    return 0;
}

// ---- Across a save, a clear or a load ----

void pfkey_save_detach() {
    Word *head = pfkey_head();
    if (!head || !*head) return;
    pfkey_held = *head;
    *head = 0;
    pfkey_held_for_save = true;
}

void pfkey_park() {
    pfkey_stop_all();
    Word *head = pfkey_head();
    if (!head || pfkey_held) return;
    pfkey_held = *head;
    *head = 0;
}

void pfkey_restore() {
    Word *head = pfkey_head();
    if (!head || !pfkey_held) return;
    slot_release(head);
    *head = pfkey_held;
    pfkey_held = 0;
}

void pfkey_held_slots(void (*visit)(Word *slot, void *data), void *data) {
    if (pfkey_held) visit(&pfkey_held, data);
}
