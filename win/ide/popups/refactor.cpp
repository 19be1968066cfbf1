// The refactoring tool (see refactor.h): the name table and what is built from it.
//
// Plan: the scan walks each line with the editor's token iterator, the state of the walk (the
// line, the last diamond, the role for new names) kept in the RefactorState the iterator's
// user pointer carries; headers and call lines are built from the roles alone, and renames
// rebuild the lines token by token so that a name inside a longer one is never touched.
#include "ide/popups/refactor.h"

#include <algorithm>
#include <cstdlib>

#include "app.h"
#include "controls/editsub.h"
#include "core/defn.h"
#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/fix.h"
#include "editor/open.h"
#include "editor/views.h"
#include "editor/lexer.h"
#include "editor/lines.h"
#include "editor/nameedit_cursor.h"
#include "editor/outline.h"
#include "editor/outlinenav.h"
#include "editor/search.h"
#include "editor/smallops.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/dialogs/dlggrid.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/model/model.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "controls/pictures/resources.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgtemplate.h"
#include "host/window/msgloop.h"
#include "ide/dpi.h"
#include "ide/explorer/wsprovider.h"
#include "ide/explorer/wstree.h"
#include "ide/traceform/formopen.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/dlgsub.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"

namespace {

const char REFACTOR_SOURCE[] = "refactor";

struct RefactorScan {
    RefactorState *state;
    const std::u32string *line;
};

std::u32string refactor_token(const LexState &before, int64_t length) {
    return std::u32string(before.text + before.position, (size_t)length);
}

bool refactor_known(const RefactorState &s, const std::u32string &text) {
    for (const RefactorName &n : s.names)
        if (refactor_name_text(s, n) == text) return true;
    return false;
}

void refactor_add(RefactorState &s, int32_t line, int64_t offset, int64_t length, int32_t role) {
    if ((int)s.names.size() >= REFACTOR_NAMES_MAX) err_raise(EN_LIMIT, 0, 0, REFACTOR_SOURCE, __LINE__);
    s.names.push_back(RefactorName{line, (int32_t)offset, (int32_t)length, role});
}

LexState refactor_scan_token(int kind, int64_t length, const LexState &before, const LexState &after) {
    RefactorScan *scan = (RefactorScan *)before.user;
    RefactorState &s = *scan->state;
    if (kind == LK_NAME || kind == LK_SYS_VAR) {
        if (!refactor_known(s, refactor_token(before, length))) refactor_add(s, s.scan_line, before.position, length, s.new_role);
    } else if ((kind == LK_GLYPH || kind == LK_DIAMOND || kind == LK_LABEL_COLON) && length == 1) {
        char32_t c = before.text[before.position];
        if (c == U'←') {
            for (RefactorName &n : s.names)
                if (n.line == s.scan_line && n.offset > s.last_diamond && n.offset < before.position) n.role = RR_LOCAL;
            s.new_role = RR_RIGHT;
        } else if (c == U'⋄') {
            s.new_role = RR_UNKNOWN;
            s.last_diamond = (int32_t)before.position;
        }
    }
    return after;
}

LexState refactor_header_token(int kind, int64_t length, const LexState &before, const LexState &after) {
    RefactorScan *scan = (RefactorScan *)before.user;
    if (kind == LK_HEADER_NAME) refactor_add(*scan->state, 1, before.position, length, RR_FUNCTION);
    return after;
}

// The names of a role written as a blank, the name and a blank each; wrapped in parentheses
// when there are several and wrap is set. Role 0: the names with the bit test instead.
void refactor_put_names(const RefactorState &s, std::u32string &out, int32_t role, bool wrap) {
    std::u32string part;
    int count = 0;
    for (const RefactorName &n : s.names)
        if (n.role == role) part += U" " + refactor_name_text(s, n) + U" ", count++;
    if (wrap && count > 1) part = U"(" + part + U")";
    out += part;
}

void refactor_check_length(const std::u32string &text) {
    if (text.size() > REFACTOR_TEXT_MAX) err_raise(EN_LIMIT, 0, 0, REFACTOR_SOURCE, __LINE__);
}

struct RefactorRenaming {
    const std::vector<std::u32string> *old_names, *new_names;
    const std::u32string *line;
    std::u32string out;
    int64_t copied;
};

LexState refactor_rename_token(int kind, int64_t length, const LexState &before, const LexState &after) {
    RefactorRenaming *r = (RefactorRenaming *)before.user;
    if ((kind == LK_NAME || kind == LK_SYS_VAR) && before.position >= r->copied) {
        std::u32string text = refactor_token(before, length);
        for (size_t i = 0; i < r->old_names->size(); i++)
            if ((*r->old_names)[i] == text) {
                r->out.append(*r->line, (size_t)r->copied, (size_t)(before.position - r->copied));
                r->out += i < r->new_names->size() ? (*r->new_names)[i] : text;
                r->copied = before.position + length;
                break;
            }
    }
    return after;
}

}  // namespace

std::u32string refactor_name_text(const RefactorState &s, const RefactorName &n) {
    if (n.line < 1 || (size_t)n.line > s.lines.size()) return U"";
    const std::u32string &l = s.lines[(size_t)n.line - 1];
    if (n.offset < 0 || (size_t)n.offset + (size_t)n.length > l.size()) return U"";
    return l.substr((size_t)n.offset, (size_t)n.length);
}

void refactor_scan(RefactorState &s, bool second) {
    RefactorState work = s;
    work.names.clear();
    work.new_role = RR_UNKNOWN;
    for (size_t i = second ? 1 : 0; i < work.lines.size(); i++) {
        const std::u32string &line = work.lines[i];
        work.scan_line = (int32_t)i + 1;
        work.last_diamond = -1;
        RefactorScan scan{&work, &line};
        tok_for_each(tok_line_start(lex_state_new(line.data(), (int64_t)line.size(), &scan)), refactor_scan_token);
    }
    if (!work.names.empty()) work.names.back().role = RR_RESULT;
    if (second && !work.lines.empty()) {
        const std::u32string &header = work.lines[0];
        RefactorScan scan{&work, &header};
        tok_match_idiom(lex_state_new(header.data(), (int64_t)header.size(), &scan), refactor_header_token);
    }
    s.names = std::move(work.names);
    s.scan_line = work.scan_line;
    s.last_diamond = work.last_diamond;
    s.new_role = work.new_role;
}

std::u32string refactor_header(const RefactorState &s, bool default_name) {
    std::u32string h;
    refactor_put_names(s, h, RR_RESULT, true);
    bool results = !h.empty();
    if (results) h += U"←";
    refactor_put_names(s, h, RR_LEFT, true);
    if (default_name) {
        h += U"get_";
        for (const RefactorName &n : s.names)
            if (n.role & RR_RESULT) h += refactor_name_text(s, n);
    } else {
        for (const RefactorName &n : s.names)
            if (n.role & RR_FUNCTION) h += refactor_name_text(s, n);
    }
    refactor_put_names(s, h, RR_RIGHT, true);
    std::u32string locals;
    for (const RefactorName &n : s.names)
        if (n.role == RR_LOCAL) locals += refactor_name_text(s, n) + U";";
    if (!locals.empty()) h += U";" + locals.substr(0, locals.size() - 1);
    refactor_check_length(h);
    return h;
}

std::u32string refactor_call_line(const RefactorState &s) {
    std::u32string c;
    refactor_put_names(s, c, RR_RESULT, false);
    if (!c.empty()) c += U"←";
    refactor_put_names(s, c, RR_LEFT, false);
    for (const RefactorName &n : s.names)
        if (n.role & RR_FUNCTION) c += refactor_name_text(s, n);
    refactor_put_names(s, c, RR_RIGHT, false);
    refactor_check_length(c);
    return c;
}

void refactor_prepare(RefactorState &s, const std::vector<std::u32string> &selected) {
    s = RefactorState{};
    s.lines = selected;
    refactor_scan(s, false);
    std::u32string header = refactor_header(s, true);
    s.lines.insert(s.lines.begin(), header);
    refactor_scan(s, true);
    for (const RefactorName &n : s.names) {
        s.old_names.push_back(refactor_name_text(s, n));
        s.new_names.push_back(s.old_names.back());
    }
    s.function = s.lines;
    s.call_line = refactor_call_line(s);
}

std::vector<std::u32string> refactor_rename_lines(const std::vector<std::u32string> &lines,
                                                  const std::vector<std::u32string> &old_names,
                                                  const std::vector<std::u32string> &new_names) {
    std::vector<std::u32string> out;
    for (const std::u32string &line : lines) {
        RefactorRenaming r{&old_names, &new_names, &line, U"", 0};
        tok_for_each(tok_line_start(lex_state_new(line.data(), (int64_t)line.size(), &r)), refactor_rename_token);
        r.out.append(line, (size_t)r.copied, std::u32string::npos);
        out.push_back(std::move(r.out));
    }
    return out;
}

std::vector<std::u32string> refactor_wrap_function(const std::vector<std::u32string> &lines) {
    std::vector<std::u32string> out = lines;
    if (out.empty()) out.push_back(U"");
    out[0] = U"∇" + out[0];
    out.push_back(U"∇");
    out.push_back(U"");
    return out;
}

const char16_t *refactor_role_text(int32_t role) {
    static const char16_t *const texts[] = {u"Local", u"Global", u"Result", u"Left Argument", u"Right Argument",
                                            u"Function Name"};
    for (int b = 0; b < 6; b++)
        if (role & (1 << b)) return texts[b];
    return u"Unknown";
}

void refactor_regen_header(RefactorState &s) {
    std::vector<std::u32string> header{refactor_header(s, false)};
    header = refactor_rename_lines(header, s.old_names, s.new_names);
    if (s.function.empty()) s.function.push_back(U"");
    s.function[0] = header[0];
    s.call_line = refactor_rename_lines({refactor_call_line(s)}, s.old_names, s.new_names)[0];
}

void refactor_set_role(RefactorState &s, int32_t row, int32_t item) {
    if (item < 1 || item > 5 || row < 0 || (size_t)row >= s.names.size()) return;
    s.names[(size_t)row].role = 1 << (item - 1);
    refactor_regen_header(s);
}

void refactor_rename(RefactorState &s, int32_t row, const std::u32string &new_name) {
    if (row < 0 || (size_t)row >= s.new_names.size()) return;
    s.new_names[(size_t)row] = new_name;
    s.function = refactor_rename_lines(s.lines, s.old_names, s.new_names);
    refactor_regen_header(s);
}

// ---- The editor's commands ----

namespace {

// The current name's text (RootTable slot 26), empty when there is none.
std::u32string refactor_current_name() {
    Word record = root_slot(RT_NAME_AT_CURSOR_SLOT);
    if (!ws_is_block(record) || ws_array_count(ws_ptr(record)) <= NAC_TEXT) return U"";
    Word text = ws_array_data(ws_ptr(record))[NAC_TEXT];
    if (!ws_is_block(text)) return U"";
    Word t = ws_word(views_char32_text(text));
    std::u32string out((const char32_t *)ws_array_data(ws_ptr(t)), (size_t)ws_array_count(ws_ptr(t)));
    slot_release(&t);
    return out;
}

int refactor_window_id(QwHwnd editor) {
    int row = jwm_index_of_hwnd((int32_t)(uintptr_t)editor);
    return row < 0 ? -1 : jwm_row_values(row)[WR_ID];
}

// The lines as the result register's nested vector of char32 vectors.
void refactor_lines_result(const std::vector<std::u32string> &lines) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
    for (size_t i = 0; i < lines.size(); i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)lines[i].size());
        std::copy(lines[i].begin(), lines[i].end(), (char32_t *)ws_array_data(t));
        ws_array_data(ws_ptr(out.value))[i] = ws_word(t);
    }
    roots_unlink(&out);
    slot_release(&Rslt());
    Rslt() = out.value;
}

// The selected text of the window (sel_get_text's chain in slot 23) as lines.
std::vector<std::u32string> refactor_selected_lines(QwHwnd editor) {
    std::vector<std::u32string> lines;
    if (!sel_get_text((int32_t)(uintptr_t)editor)) return lines;
    for (Word r = root_slot(RT_SELECTED_TEXT); ws_is_block(r); r = ws_ptr(r)[LR_NEXT]) {
        Word text = ws_ptr(r)[LR_TEXT];
        Word t = ws_is_block(text) ? ws_word(views_char32_text(text)) : 0;
        lines.emplace_back(t ? std::u32string((const char32_t *)ws_array_data(ws_ptr(t)), (size_t)ws_array_count(ws_ptr(t))) : U"");
        slot_release(&t);
    }
    slot_release(&root_slot(RT_SELECTED_TEXT));
    return lines;
}

}  // namespace

namespace {

// A member's skeleton named name inserted where the outline puts the kind (the result register
// emptied first, so that the skeleton is made, and afterwards).
void refactor_insert_skeleton(int id, const std::u32string &name, int kind, int level) {
    if (id < 0) return;
    slot_release(&Rslt());
    jedit_insert_member(id, -1, name, kind, level);
    slot_release(&Rslt());
}

}  // namespace

int refactor_command(QwHwnd editor, int32_t command) {
    if (command < REFACTOR_ADD_FIELD || command > REFACTOR_CLASS_SELECTOR) return 0;
    std::u32string name = refactor_current_name();
    int id = refactor_window_id(editor);
    switch (command) {
    case REFACTOR_ADD_FIELD:
        if (!name.empty()) refactor_insert_skeleton(id, name, OK_FIELD, OK_CLASS);
        break;
    case REFACTOR_ADD_PROPERTY:
        if (!name.empty()) refactor_insert_skeleton(id, name, OK_PROPERTY, OK_CLASS);
        break;
    case REFACTOR_ADD_METHOD:
        if (name.empty()) refactor_as_method(editor);
        else refactor_insert_skeleton(id, name, OK_FUNCTION, OK_NAMESPACE);
        break;
    case REFACTOR_CLASS_SELECTOR:
        if (!name.empty()) class_selector_show(editor);
        break;
    }
    return 1;
}

void refactor_menu_state(QwHwnd editor, QwMenu menu) {
    int row = jwm_index_of_hwnd((int32_t)(uintptr_t)editor);
    bool inside = false, in_method = false;
    if (row >= 0) {
        Word *rec = ws_ptr(jwm_record_word(row));
        static const int kinds[] = {OK_CLASS, OK_INTERFACE, OK_NAMESPACE};
        if (Word *item = outline_find(rec[ER_OUTLINE], editrec_int(rec, ER_CURSOR_LINE), 3, kinds)) {
            int kind = outline_int(item, ON_KIND);
            inside = kind == OK_CLASS || kind == OK_INTERFACE;
            in_method = kind == OK_NAMESPACE;
        } else {
            int32_t flags = editrec_int(rec, ER_KIND_FLAGS);
            inside = (flags & 0x600) != 0;
            in_method = (flags & 0x100) != 0;
        }
    }
    auto enable = [&](int32_t command, bool on) { qw_enable_menu_item(menu, (uint32_t)command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    enable(REFACTOR_ADD_FIELD, inside);
    enable(REFACTOR_ADD_PROPERTY, inside);
    enable(REFACTOR_ADD_METHOD, inside || in_method);
    enable(REFACTOR_CLASS_SELECTOR, true);
}

// ---- Refactor as Method ----

namespace {

const int32_t REFACTOR_CALL_ID = 100, REFACTOR_PREVIEW_ID = 101;
// Window properties: the dialog's grid (its object index); the grid window's earlier procedure
// and its dialog.
const int32_t REFACTOR_WPROP_GRID = 2320, REFACTOR_WPROP_GRID_PROC = 2321, REFACTOR_WPROP_DIALOG = 2322;
const int32_t REFACTOR_COLUMNS = 3;

// The dialog's answers, its preview editor (0: none could be opened, the edit control 101
// previews) and the scratch space the previewed function is fixed in.
struct RefactorDialog {
    RefactorState *state;
    int editor;
    LocalRoot scratch;
};

void refactor_show_preview(QwHwnd dlg, const RefactorState &s, bool whole);

Word refactor_grid(QwHwnd dlg) {
    Word grid = (Word)wprop_get(dlg, REFACTOR_WPROP_GRID);
    return grid && gui_object_find(grid) ? grid : 0;
}

Word refactor_text_item(const std::u16string &text) { return ws_word(pk_vector_from_wstr(text.c_str())); }

// A nested vector of texts.
Word refactor_texts(const std::vector<std::u16string> &texts) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)texts.size())));
    for (size_t k = 0; k < texts.size(); k++) ws_array_data(ws_ptr(v.value))[k] = 0;
    for (size_t k = 0; k < texts.size(); k++) {
        Word t = refactor_text_item(texts[k]);
        ws_array_data(ws_ptr(v.value))[k] = t;
    }
    roots_unlink(&v);
    return v.value;
}

// The three columns a third of the grid's client width each.
void refactor_grid_widths(Word grid) {
    QwRect c{};
    qw_get_client_rect((QwHwnd)gui_object_hwnd(grid), &c);
    Word *w = ws_alloc_array(ET_INT32, 1, REFACTOR_COLUMNS);
    for (int k = 0; k < REFACTOR_COLUMNS; k++) ((int32_t *)ws_array_data(w))[k] = c.right / REFACTOR_COLUMNS;
    Word wv = ws_word(w);
    gui_dialog_grid_set(grid, u"CellWidths", wv);
    slot_release(&wv);
    qw_invalidate_rect((QwHwnd)gui_object_hwnd(grid), nullptr, true);
}

// The grid's procedure: a new Type chosen gives the row's name its role; a New Name typed is
// taken into Values and renames the lines; the preview follows both.
int64_t refactor_grid_proc(QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)wprop_get(w, REFACTOR_WPROP_GRID_PROC);
    int64_t answer = previous ? qw_call_window_proc(previous, w, msg, wp, lp) : qw_def_window_proc(w, msg, wp, lp);
    if (msg == WM_DESTROY) {
        if (previous) qw_set_window_long(w, GWL_WNDPROC, (int64_t)previous);
        wprop_remove(w, REFACTOR_WPROP_GRID_PROC);
        wprop_remove(w, REFACTOR_WPROP_DIALOG);
        return answer;
    }
    if (msg != WM_COMMAND || !lp) return answer;
    QwHwnd dlg = (QwHwnd)wprop_get(w, REFACTOR_WPROP_DIALOG);
    auto *d = dlg ? (RefactorDialog *)(uintptr_t)qw_get_window_long(dlg, GWL_USERDATA) : nullptr;
    Word grid = dlg ? refactor_grid(dlg) : 0;
    if (!d || !grid) return answer;
    uint32_t code = (uint32_t)(wp >> 16 & 0xFFFF);
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    Word from = gui_window_object((uint64_t)lp);
    int kind = from && gui_object_find(from) ? gui_object_class(from) : 0;
    if (code == CBN_SELCHANGE && kind == GC_COMBO) {
        int32_t item = (int32_t)qw_send((QwHwnd)lp, CB_GETCURSEL, 0, 0);
        if (item > 0) {
            refactor_set_role(*d->state, row, item);
            refactor_show_preview(dlg, *d->state, false);
        }
    } else if (code == EN_CHANGE && kind == GC_EDIT && col == 1) {
        grid_commit_input(grid, col, row, grid);
        Word *v = grid_values(grid);
        Word item = v && ws_kind(v) == BK_NESTED ? ws_array_data(v)[row * REFACTOR_COLUMNS + 1] : 0;
        std::u32string name;
        if (ws_is_block(item) && ws_is_char_type(ws_elem_type(ws_ptr(item)))) {
            Word t = ws_word(views_char32_text(item));
            name.assign((const char32_t *)ws_array_data(ws_ptr(t)), (size_t)ws_array_count(ws_ptr(t)));
            slot_release(&t);
        }
        refactor_rename(*d->state, row, name);
        refactor_show_preview(dlg, *d->state, true);
    }
    return answer;
}

// The renames grid "RefactorGrid": Old Name (a Label), New Name (an Edit), Type (a Combo of the
// roles), a row a name.
void refactor_build_grid(QwHwnd dlg, const RefactorState &s) {
    Word grid = gui_dialog_grid_create(dlg, 0, 10, 10, 100, 100);
    if (!grid) return;
    wprop_set(dlg, REFACTOR_WPROP_GRID, (uint64_t)grid);
    Word combo = gui_dialog_grid_child(grid, u"combo", u"Combo", 0, u"Drop"),
         edit = gui_dialog_grid_child(grid, u"edit", u"Edit", 0), label = gui_dialog_grid_child(grid, u"label", u"Label", 0);
    Word items = refactor_texts({u"Unknown", u"Local", u"Global", u"Result", u"Left Argument", u"Right Argument"});
    gui_dialog_grid_set(combo, u"Items", items);
    slot_release(&items);
    Word *inputs = ws_alloc_array(ET_INT32, 1, REFACTOR_COLUMNS);
    const Word order[REFACTOR_COLUMNS] = {label, edit, combo};
    for (int k = 0; k < REFACTOR_COLUMNS; k++) ((int32_t *)ws_array_data(inputs))[k] = (int32_t)order[k];
    Word iv = ws_word(inputs);
    gui_dialog_grid_set(grid, u"Input", iv);
    slot_release(&iv);
    int32_t rows = (int32_t)s.names.size();
    LocalRoot values;
    roots_link(&values, ws_word(pk_alloc_matrix(ET_POINTER, rows, REFACTOR_COLUMNS)));
    for (Word k = 0; k < (Word)rows * REFACTOR_COLUMNS; k++) ws_array_data(ws_ptr(values.value))[k] = 0;
    for (int32_t r = 0; r < rows; r++) {
        std::u16string old_name = r < (int32_t)s.old_names.size() ? utf16_string_of(s.old_names[(size_t)r]) : u"";
        std::u16string new_name = r < (int32_t)s.new_names.size() ? utf16_string_of(s.new_names[(size_t)r]) : old_name;
        const std::u16string cells[REFACTOR_COLUMNS] = {old_name, new_name, refactor_role_text(s.names[(size_t)r].role)};
        for (int c = 0; c < REFACTOR_COLUMNS; c++) {
            Word t = refactor_text_item(cells[c]);
            ws_array_data(ws_ptr(values.value))[r * REFACTOR_COLUMNS + c] = t;
        }
    }
    roots_unlink(&values);
    gui_dialog_grid_set(grid, u"Values", values.value);
    slot_release(&values.value);
    Word *types = pk_alloc_matrix(ET_INT32, rows, REFACTOR_COLUMNS);
    for (int32_t k = 0; k < rows * REFACTOR_COLUMNS; k++) ((int32_t *)ws_array_data(types))[k] = k % REFACTOR_COLUMNS + 1;
    Word tv = ws_word(types);
    gui_dialog_grid_set(grid, u"CellTypes", tv);
    slot_release(&tv);
    Word titles = refactor_texts({u"Old Name", u"New Name", u"Type"});
    gui_dialog_grid_set(grid, u"ColTitles", titles);
    slot_release(&titles);
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    wprop_set(w, REFACTOR_WPROP_DIALOG, (uint64_t)dlg);
    wprop_set(w, REFACTOR_WPROP_GRID_PROC, (uint64_t)qw_set_window_long(w, GWL_WNDPROC, (int64_t)refactor_grid_proc));
}

std::u16string refactor_item_text(QwHwnd dlg, int32_t id) {
    QwHwnd c = qw_get_dlg_item(dlg, id);
    int n = c ? qw_get_window_text_length(c) : 0;
    std::u16string t((size_t)n + 1, 0);
    if (c) qw_get_window_text(c, t.data(), n + 1);
    t.resize((size_t)n);
    return t;
}

// The preview editor's lines replaced by lines: all of them when whole, else as many as lines
// holds from the first on.
void refactor_editor_replace(int id, const std::vector<std::u32string> &lines, bool whole) {
    int row = jwm_row_of_id(id);
    if (row < 0 || lines.empty()) return;
    err_guarded([&] {
        jwm_with_ref(row, [&](EditWindowRef *ref) {
            jedit_close_line(ref);
            int count = editrec_int(editref_record(ref), ER_LINE_COUNT);
            int n = whole ? count : std::min(count, (int)lines.size());
            jedit_delete_lines(ref, 0, n, 0);
            bool emptied = n == count;  // the one empty line a deletion of all leaves
            refactor_lines_result(lines);
            LocalRoot records;
            roots_link(&records, ws_word(line_records_from_texts(Rslt())));
            slot_release(&Rslt());
            jedit_insert_lines_at(ref, 0, records.value);
            slot_release(&records.value);
            roots_unlink(&records);
            int now = editrec_int(editref_record(ref), ER_LINE_COUNT);
            if (emptied && now > (int)lines.size()) jedit_delete_lines(ref, (int)lines.size(), now - (int)lines.size(), 0);
            jedit_set_cursor(ref, 0, 0);
            jedit_invalidate(editref_record(ref));
            jedit_refresh_at_least(editref_record(ref), 4);
            return 0;
        });
    });
}

// The preview editor's lines as the developer left them.
std::vector<std::u32string> refactor_editor_text(int id) {
    std::vector<std::u32string> lines;
    int row = jwm_row_of_id(id);
    if (row < 0) return lines;
    err_guarded([&] {
        LocalRoot all;
        roots_link(&all);
        jwm_with_ref(row, [&](EditWindowRef *ref) {
            jedit_lines_vector(ref, &all.value, 1);
            return 0;
        });
        Word *v = ws_is_block(all.value) ? ws_ptr(all.value) : nullptr;
        for (Word k = 0; v && k < ws_array_count(v); k++) {
            Word t = ws_word(views_char32_text(ws_array_data(ws_ptr(all.value))[k]));
            lines.emplace_back((const char32_t *)ws_array_data(ws_ptr(t)), (size_t)ws_array_count(ws_ptr(t)));
            slot_release(&t);
        }
        slot_release(&all.value);
        roots_unlink(&all);
    });
    return lines;
}

// The preview editor closed without asking (the dialog reads what it needs first).
void refactor_editor_close(RefactorDialog *d) {
    int row = d && d->editor ? jwm_row_of_id(d->editor) : -1;
    if (d) d->editor = 0;
    if (row < 0) return;
    err_guarded([&] {
        Word *rec = ws_ptr(jwm_record_word(row));
        editrec_set_int(rec, ER_MODIFIED, editrec_int(rec, ER_MODIFIED) & ~1);
        jwm_run_command(row, KEY_QT);
    });
}

// A new unnamed space under the root holds the function fixed from the state's lines; an
// editor on it, inside the dialog, previews it (the space current only while it opens).
void refactor_open_editor(QwHwnd dlg, RefactorDialog *d) {
    Word depth = frame_list_depth();
    ns_push_frame();
    int id = 0;
    uint32_t en = err_guarded([&] {
        ns_set_current(root_slot(RT_ROOT_SPACE));
        slot_release(&d->scratch.value);
        d->scratch.value = ws_word(ns_create(nullptr));
        ns_set_current(d->scratch.value);
        refactor_lines_result(d->state->function);
        slot_release(&Rarg());
        Rarg() = Rslt();
        Rslt() = 0;
        aplfun_fix(nullptr, nullptr);
        Word name = Rslt();
        Rslt() = 0;
        if (!ws_is_block(name) || !ws_is_char_type(ws_elem_type(ws_ptr(name)))) {
            slot_release(&name);
            return;
        }
        Rarg() = name;
        QwHwnd saved = jedit_open_parent;
        jedit_open_parent = dlg;
        uint32_t opened = err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); });
        jedit_open_parent = saved;
        if (opened) id = 0;
    });
    while (frame_list_depth() > depth + 1) frame_pop();
    ns_pop_frame();
    slot_release(&Rarg());
    QwHwnd text = !en && id > 0 ? (QwHwnd)jwm_hwnd_of_id(id) : 0;
    if (!text) return;
    d->editor = id;
    refactor_editor_replace(id, d->state->function, true);  // as generated, not as the fix spelled it
    if (QwHwnd edit = qw_get_dlg_item(dlg, REFACTOR_PREVIEW_ID)) qw_destroy_window(edit);
    qw_set_focus(text);
}

QwHwnd refactor_editor_form(const RefactorDialog *d) {
    QwHwnd text = d && d->editor > 0 && jwm_row_of_id(d->editor) >= 0 ? (QwHwnd)jwm_hwnd_of_id(d->editor) : 0;
    return text ? trace_text_window_form(text) : 0;
}

// The call line, and the preview: the header only (a new role) or every line (a rename).
void refactor_show_preview(QwHwnd dlg, const RefactorState &s, bool whole = true) {
    auto *d = (RefactorDialog *)(uintptr_t)qw_get_window_long(dlg, GWL_USERDATA);
    if (d && d->editor) {
        if (whole) refactor_editor_replace(d->editor, s.function, true);
        else if (!s.function.empty()) refactor_editor_replace(d->editor, {s.function[0]}, false);
    } else {
        std::u16string text;
        for (size_t i = 0; i < s.function.size(); i++) text += (i ? u"\r\n" : u"") + utf16_string_of(s.function[i]);
        qw_set_dlg_item_text(dlg, REFACTOR_PREVIEW_ID, text.c_str());
    }
    std::u16string call = utf16_string_of(s.call_line.substr(0, REFACTOR_TEXT_MAX));
    qw_set_dlg_item_text(dlg, REFACTOR_CALL_ID, call.c_str());
}

void refactor_layout(QwHwnd dlg) {
    QwRect c{};
    qw_get_client_rect(dlg, &c);
    int32_t w = c.right, h = c.bottom, s70 = dpi_scale(70), s20 = dpi_scale(20), s25 = dpi_scale(25);
    int32_t top = h - 10 - s20;
    auto place = [&](int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy) {
        if (QwHwnd item = qw_get_dlg_item(dlg, id)) qw_move_window(item, x, y, cx > 0 ? cx : 0, cy > 0 ? cy : 0, true);
    };
    place(IDCANCEL, w - 10 - s70, top, s70, h - 10 - top);
    place(IDOK, w - 10 - s70 - s70 - 10, top, s70, h - 10 - top);
    place(REFACTOR_PREVIEW_ID, 10, top - 310, w - 20, 300);
    auto *d = (RefactorDialog *)(uintptr_t)qw_get_window_long(dlg, GWL_USERDATA);
    if (QwHwnd form = refactor_editor_form(d)) qw_move_window(form, 10, top - 310, w - 20 > 0 ? w - 20 : 0, 300, true);
    place(REFACTOR_CALL_ID, 10, top - 320 - s25, w - 20, s25);
    if (Word grid = refactor_grid(dlg)) {
        int32_t bottom = top - 320 - s25 - 10;
        qw_move_window((QwHwnd)gui_object_hwnd(grid), 10, 10, w - 20 > 0 ? w - 20 : 0, bottom > 10 ? bottom - 10 : 0, true);
        refactor_grid_widths(grid);
    }
}

int64_t refactor_dialog_proc(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp) {
    auto *d = (RefactorDialog *)(uintptr_t)qw_get_window_long(dlg, GWL_USERDATA);
    switch (msg) {
    case WM_INITDIALOG:
        qw_set_window_long(dlg, GWL_USERDATA, lp);
        d = (RefactorDialog *)(intptr_t)lp;
        dlg_attach(dlg, u"Refactor", 0, 0);
        qw_set_window_text(dlg, u"Refactor as Method");
        refactor_build_grid(dlg, *d->state);
        refactor_open_editor(dlg, d);
        refactor_show_preview(dlg, *d->state, !d->editor);
        refactor_layout(dlg);
        if (QwHwnd call = qw_get_dlg_item(dlg, REFACTOR_CALL_ID)) edit_subclass_install(call);
        return !d->editor;  // the editor has the focus
    case WM_SIZE: refactor_layout(dlg); return 0;
    case WM_DESTROY:
        refactor_editor_close(d);
        gui_dialog_grid_destroy(refactor_grid(dlg));
        wprop_remove(dlg, REFACTOR_WPROP_GRID);
        return 0;
    case WM_COMMAND:
        if ((wp & 0xFFFF) == IDOK && d) {
            // The preview as the developer left it, and the call line.
            if (d->editor) {
                // An editor the developer closed leaves the function as last generated.
                std::vector<std::u32string> lines = refactor_editor_text(d->editor);
                if (!lines.empty()) d->state->function = lines;
            } else {
                std::u32string all = utf32_string_of(refactor_item_text(dlg, REFACTOR_PREVIEW_ID));
                d->state->function.clear();
                size_t from = 0;
                for (size_t at; (at = all.find(U'\n', from)) != std::u32string::npos; from = at + 1)
                    d->state->function.push_back(all.substr(from, at - from - (at > from && all[at - 1] == U'\r')));
                d->state->function.push_back(all.substr(from));
            }
            d->state->call_line = utf32_string_of(refactor_item_text(dlg, REFACTOR_CALL_ID));
            refactor_editor_close(d);
            qw_end_dialog(dlg, IDOK);
            return 1;
        }
        if ((wp & 0xFFFF) == IDCANCEL) {
            refactor_editor_close(d);
            qw_end_dialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    }
    return 0;
}

}  // namespace

Word refactor_dialog_grid(QwHwnd dialog) { return refactor_grid(dialog); }

int refactor_dialog_preview(QwHwnd dialog) {
    auto *d = (RefactorDialog *)(uintptr_t)qw_get_window_long(dialog, GWL_USERDATA);
    return d && d->editor > 0 && jwm_row_of_id(d->editor) >= 0 ? d->editor : 0;
}

QwDlgTemplate refactor_dialog_layout() {
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    QwDlgTemplate t{0x80 | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT, 0, 0, 0, 600, 400, u"", u"Refactor as Method",
                    {}, 8, u"MS Sans Serif"};
    t.items = {
        {child | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0, 7, 300, 586, 14, (uint32_t)REFACTOR_CALL_ID, u"Edit", u""},
        {child | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0, 7, 120, 586, 170,
         (uint32_t)REFACTOR_PREVIEW_ID, u"Edit", u""},
        {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 480, 380, 50, 14, (uint32_t)IDOK, u"Button", u"&OK"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 540, 380, 50, 14, (uint32_t)IDCANCEL, u"Button", u"&Cancel"},
    };
    return t;
}

bool refactor_as_method(QwHwnd editor) {
    TextSelection *sel = sel_get(editor);
    if (!sel || sel_empty(sel)) return false;
    int32_t first = std::min(sel->start_line, sel->end_line), last = std::max(sel->start_line, sel->end_line);
    std::vector<std::u32string> selected = refactor_selected_lines(editor);
    if (selected.empty()) return false;
    RefactorState state;
    refactor_prepare(state, selected);  // LIMIT ERROR before anything is written
    size_t n = 0;
    uint8_t *tmpl = res_find(RES_LIBRARY, RES_T_DIALOG, u"MAPNAMES", &n);
    if (!tmpl) return false;
    RefactorDialog d{&state, 0, {}};
    roots_link(&d.scratch);
    int64_t answer = qw_dialog_box_indirect(tmpl, editor, refactor_dialog_proc, (int64_t)(intptr_t)&d);
    free(tmpl);
    refactor_editor_close(&d);
    slot_release(&d.scratch.value);  // the scratch space, and the previewed function with it
    roots_unlink(&d.scratch);
    int id = refactor_window_id(editor);
    if (answer != IDOK || id < 0) return false;
    int row = jwm_row_of_id(id);
    int opened = jwm_with_ref(row, [&](EditWindowRef *ref) {
        int o = jedit_undo_group_begin(ref);
        jedit_delete_lines(ref, first, last - first + 1, 0);
        return o;
    });
    refactor_lines_result({state.call_line});
    jedit_insert_at(id, first, 0);
    refactor_lines_result(refactor_wrap_function(state.function));
    jedit_insert_member(id, first, U"", OK_FUNCTION, OK_NAMESPACE);
    slot_release(&Rslt());
    jwm_with_ref(row, [&](EditWindowRef *ref) {
        if (opened) jedit_undo_group_end(ref);
        jedit_refresh_at_least(ws_ptr(jwm_record_word(row)), 4);
        return 0;
    });
    return true;
}

// ---- The class selector ----

namespace {

const int32_t CLASS_SELECTOR_SIZE = 200, CLASS_SELECTOR_TREE = 1;
const uint32_t CLASS_SELECTOR_STYLE = 0x1 | 0x2 | 0x800;  // horizontal and vertical redraw, save bits

struct ClassSelector {
    ExplorerView view;
    QwWndProc tree_previous;
};

// The tree container's subclass: a key the tree reports closes the selector.
int64_t class_selector_tree_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd selector = qw_get_parent(h);
    auto *cs = (ClassSelector *)(uintptr_t)qw_get_window_long(selector, GWL_USERDATA);
    QwWndProc previous = cs ? cs->tree_previous : qw_def_window_proc;
    int64_t answer = qw_call_window_proc(previous, h, msg, wp, lp);
    if (msg == WM_NOTIFY && lp && reinterpret_cast<const QwNmhdr *>(lp)->code == TVN_KEYDOWN) qw_post(selector, WM_CLOSE, 0, 0);
    return answer;
}

int64_t class_selector_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto *cs = (ClassSelector *)(uintptr_t)qw_get_window_long(h, GWL_USERDATA);
    switch (msg) {
    case WM_CREATE: {
        cs = new ClassSelector{};
        qw_set_window_long(h, GWL_USERDATA, (int64_t)(uintptr_t)cs);
        cs->view.frame = h;
        QwHwnd tree = wstree_create(h, &cs->view, CLASS_SELECTOR_TREE);
        if (!tree) return 0;
        wstree_add_provider(tree, &WsProvider, nullptr, &cs->view);
        cs->tree_previous = (QwWndProc)(intptr_t)qw_set_window_long(tree, GWL_WNDPROC, (int64_t)(intptr_t)class_selector_tree_proc);
        qw_show_window(tree, SW_SHOW);
        if (cs->view.tree) qw_set_focus(cs->view.tree);
        return 0;
    }
    case WM_SIZE:
        if (QwHwnd tree = wnd_child_with_id(h, CLASS_SELECTOR_TREE))
            qw_move_window(tree, 0, 0, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF), true);
        return 0;
    case WM_ACTIVATE:
        if ((wp & 0xFFFF) == WA_INACTIVE) qw_post(h, WM_CLOSE, 0, 0);
        break;
    case WM_NCDESTROY:
        delete cs;
        qw_set_window_long(h, GWL_USERDATA, 0);
        break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

}  // namespace

void class_selector_show(QwHwnd owner) {
    const char16_t *name = instance_class_name(u"QuorvaClassSelector");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, class_selector_proc, CLASS_SELECTOR_STYLE, COLOR_WINDOW + 1};
        if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
    }
    QwPoint at{0, 0};
    qw_get_cursor_pos(&at);
    QwHwnd h = qw_create_window(0, name, u"", WS_OVERLAPPED | WS_VISIBLE, at.x, at.y, CLASS_SELECTOR_SIZE,
                                CLASS_SELECTOR_SIZE, owner, 0, 0);
    if (!h) return;
    qw_modal_shown(h);
    while (qw_is_window(h)) {
        QwMsg m;
        // Nothing can ever come (the test clock): the selector closes as if left.
        if (!qw_peek(&m, 0, 0, 0, PM_NOREMOVE) && qw_wait(-1) == QW_WAIT_NEVER) {
            qw_destroy_window(h);
            break;
        }
        if (err_guarded([] { msg_pump_once(); })) {
            if (qw_is_window(h)) qw_destroy_window(h);
            break;
        }
    }
}
