// The explorer's item commands (see explcmds.h).
#include "ide/explorer/explcmds.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "controls/promptdlg.h"
#include "core/parseint.h"
#include "editor/editkind.h"
#include "editor/jade.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "gui/events/forms.h"
#include "host/window/dialogs.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/wstree.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "editor/wintable.h"

void (*explorer_show_namespace)(const char16_t *path);
void (*explorer_print_names)(QwHwnd window, const char16_t *names);
void (*explorer_show_properties)(QwHwnd owner, const char16_t *name);

namespace {

const uint32_t EXPLCMD_EDIT_FLAGS = 32;
const char16_t GET_NAMESPACE[] = u"Get Namespace";

// The names of a name list (each ended by NUL, then one more NUL).
std::vector<std::u16string> explcmd_split(const char16_t *names) {
    std::vector<std::u16string> out;
    for (const char16_t *p = names; p && *p; p += out.back().size() + 1) out.emplace_back(p);
    return out;
}
std::vector<std::u16string> explcmd_selected(QwHwnd list) {
    char16_t *names = objlist_selected_names(list, nullptr);
    std::vector<std::u16string> out = explcmd_split(names);
    free(names);
    return out;
}
// The text with its "%ls" replaced by the argument.
std::u16string explcmd_format(const char16_t *format, const std::u16string &arg) {
    std::u16string out = format;
    size_t at = out.find(u"%ls");
    if (at != std::u16string::npos) out.replace(at, 3, arg);
    return out;
}
bool explcmd_is_space(const std::u16string &name) {
    if (name == u"#" || name == u"⎕SE" || name == u"⎕se") return true;
    Word *e = explorer_find_symbol(name.c_str());
    return e && sym_class(e) == NC_NAMESPACE;
}
// After a command changed names: the frame's tree, status and Find Objects, pending GUI updates,
// the focus as it was.
void explcmd_after_change() {
    if (explorer_after_batch_hook) explorer_after_batch_hook();
    gui_flush_pending_updates(0);
    gui_restore_saved_focus();
}
// Runs body under the guard and the trap; the error box on an interpreter error (or when the
// guard cannot be entered, the workspace-full or unexpected-error text). Whether it ran clean.
template <class Body> bool explcmd_guarded(int scope, uint32_t refused, Body body) {
    if (!explorer_guard(0, scope)) {
        explorer_error_box(refused);
        return false;
    }
    int en = explorer_trap_run(body);
    explorer_guard(1, scope);
    if (en) explorer_error_box((uint32_t)en);
    return en == 0;
}
const uint32_t EXPLCMD_UNEXPECTED = 0, EXPLCMD_WS_FULL = 1;

// ⎕EX of the names (a blank-padded character matrix in the right argument).
void explcmd_expunge(const std::vector<std::u16string> &names) {
    size_t width = 0;
    for (const std::u16string &n : names) width = std::max(width, n.size());
    Word *m = pk_alloc_matrix(ET_CHAR16, (Word)names.size(), (Word)width);
    char16_t *d = (char16_t *)ws_array_data(m);
    for (size_t i = 0; i < names.size(); i++)
        for (size_t k = 0; k < width; k++) d[i * width + k] = k < names[i].size() ? names[i][k] : u' ';
    pi_reg_set(REG_RARG, ws_word(m));
    quad_ex();
    reg_release_all();
}
// A new empty namespace of that full name (its parent exists).
void explcmd_make_space(const std::u16string &full) {
    pi_reg_set(REG_LARG, ws_word(pk_vector_from_wstr(full.c_str())));
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_wstr(u"")));
    quad_ns();
    reg_release_all();
}

}  // namespace

std::u16string explorer_list_path(QwHwnd list) {
    char16_t path[EXPLORER_PATH_MAX] = {};
    ObjListNameRequest r{-1, path, EXPLORER_PATH_MAX};
    qw_send(qw_get_parent(list), WSM_LOCATION, 0, (int64_t)(intptr_t)&r);
    return path[0] ? path : u"#";
}

int explorer_delete_selected(QwHwnd list, int scope) {
    std::vector<std::u16string> names = explcmd_selected(list);
    if (names.empty()) return 0;
    int answer = qw_message_box(list, u"Are you sure you want to delete these items", u"Delete Items", MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) explcmd_guarded(scope, EXPLCMD_UNEXPECTED, [&] { explcmd_expunge(names); });
    explcmd_after_change();
    return 1;
}

int explorer_new_namespace(QwHwnd list) {
    char16_t answer[EXPLORER_NAME_MAX] = {};
    std::u16string base = explorer_list_path(list);
    if (!explorer_target_dialog(list, GET_NAMESPACE, u"New Namespace name:", base.c_str(), answer)) return 0;
    bool made = false;
    explcmd_guarded(1, EXPLCMD_UNEXPECTED, [&] {
        Word *e = explorer_find_symbol(answer);
        if (e && sym_class(e) != NC_UNDEFINED) {
            int32_t r = explorer_confirm_replace(list, answer, nullptr);
            if (r == 0 || r == CONFIRM_STOP) return;
        }
        // Component by component: #, ⎕SE and ## move; a namespace is entered; an undefined name,
        // or a variable CONFIRM lets go, becomes a new namespace; anything else ends the walk.
        std::u16string name = answer, at;
        size_t from = 0;
        while (from <= name.size()) {
            size_t dot = name.find(u'.', from);
            std::u16string part = name.substr(from, dot == std::u16string::npos ? std::u16string::npos : dot - from);
            from = dot == std::u16string::npos ? name.size() + 1 : dot + 1;
            if (part == u"#" || part == u"⎕SE" || part == u"⎕se") {
                at = part == u"#" ? u"#" : u"⎕SE";
                continue;
            }
            if (part == u"##") {
                size_t up = at.rfind(u'.');
                if (up != std::u16string::npos) at.resize(up);
                continue;
            }
            std::u16string full = at.empty() ? part : at + u"." + part;
            Word *s = explorer_find_symbol(full.c_str());
            int cls = s ? sym_class(s) : NC_UNDEFINED;
            if (cls == NC_NAMESPACE) {
                at = full;
                continue;
            }
            if (cls == NC_VARIABLE && full != name) {
                int32_t r = explorer_confirm_replace(list, full.c_str(), nullptr);
                if (r == 0 || r == CONFIRM_STOP) return;
            }
            if (cls != NC_UNDEFINED && cls != NC_VARIABLE) return;
            if (cls == NC_VARIABLE) explcmd_expunge({full});
            explcmd_make_space(full);
            made = true;
            at = full;
        }
    });
    if (made) explcmd_after_change();
    return made ? 1 : 0;
}

// The namespace shown in the tree container, else through the hook.
static void explcmd_show(QwHwnd tree, const char16_t *path) {
    if (tree) wstree_go_to(tree, path);
    else if (explorer_show_namespace) explorer_show_namespace(path);
}

int explorer_go_to_dialog(QwHwnd list, QwHwnd tree) {
    char16_t answer[EXPLORER_NAME_MAX] = {};
    std::u16string base = explorer_list_path(list);
    std::copy(base.begin(), base.begin() + (ptrdiff_t)std::min(base.size(), (size_t)EXPLORER_NAME_MAX - 1), answer);
    if (!explorer_target_dialog(list, GET_NAMESPACE, u"Namespace to go to:", base.c_str(), answer)) return 0;
    if (!explcmd_is_space(answer)) {
        qw_message_box(list, explcmd_format(u"The object %ls either does not exist or is not a namespace", answer).c_str(),
                       GET_NAMESPACE, MB_OK | MB_ICONERROR);
        return 0;
    }
    explcmd_show(tree, answer);
    return 1;
}

int explorer_open_item(QwHwnd list, QwHwnd tree, int pane_mode) {
    std::vector<std::u16string> names = explcmd_selected(list);
    if (names.empty()) return 0;
    const std::u16string name = names[0];
    int done = 0;
    bool missing = false, space = false;
    explcmd_guarded(1, EXPLCMD_UNEXPECTED, [&] {
        Word *e = explorer_find_symbol(name.c_str());
        int cls = e ? sym_class(e) : NC_UNDEFINED;
        if (cls == NC_UNDEFINED) {
            missing = true;
        } else if (cls == NC_NAMESPACE) {
            space = true;
        } else if ((cls == NC_VARIABLE || cls == NC_FUNCTION || cls == NC_OPERATOR) && !pane_mode) {
            pi_reg_set(REG_RARG, ws_word(pk_vector_from_wstr(name.c_str())));
            quad_ed();
            reg_release_all();
            done = 1;
        }
    });
    if (missing) explorer_error_text_box(explcmd_format(u"The object %ls does not exist.", name).c_str(), list);
    if (space) explcmd_show(tree, name.c_str()), done = 1;
    return done;
}

int explorer_rename_item(QwHwnd list, const QwLvItem *edit, int scope) {
    if (!edit || !edit->text) return 0;  // the edit was cancelled
    if (!explorer_valid_name(edit->text)) return 0;
    char16_t source[EXPLORER_PATH_MAX] = {};
    if (!objlist_item_fullname(list, edit->item, source, EXPLORER_PATH_MAX)) return 0;
    std::u16string target = explorer_list_path(list) + u"." + edit->text;
    int32_t r = explorer_copy_object(source, target.c_str(), 1, 1, scope);
    explcmd_after_change();
    return r;
}

int explorer_copy_dialog(QwHwnd list, const char16_t *names) {
    std::u16string path = explorer_list_path(list);
    int copies = 0;
    for (const std::u16string &name : explcmd_split(names)) {
        std::u16string leaf = name_split_leaf(name.c_str());
        char16_t text[PROMPT_TEXT_MAX] = {};
        leaf.copy(text, PROMPT_TEXT_MAX - 1);
        PromptRecord prompt{u"Copy Object", u"name for copy:", text, 1, 0};
        if (prompt_dialog_run(list, &prompt) != 1) break;
        if (explorer_valid_name(text)) {
            int32_t r = explorer_copy_object((path + u"." + leaf).c_str(), (path + u"." + text).c_str(), 1, 0, 1);
            if (r == EXPLORER_COPY_DONE || r == EXPLORER_COPY_DONE_ALL) copies++;
        }
        gui_flush_pending_updates(0);
        gui_restore_saved_focus();
    }
    return copies;
}

void explorer_edit_name(const char16_t *name) {
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_wstr(name)));
    jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, EXPLCMD_EDIT_FLAGS, 0);
    reg_release_all();
}

int explorer_edit_selected(QwHwnd list, int scope) {
    std::vector<std::u16string> names = explcmd_selected(list);
    explcmd_guarded(scope, EXPLCMD_WS_FULL, [&] {
        for (const std::u16string &name : names) {
            Word *e = explorer_find_symbol(name.c_str());
            if (!e || sym_class(e) == NC_UNDEFINED) continue;
            explorer_edit_name(name.c_str());
        }
    });
    return 1;
}

void explorer_print_selected(QwHwnd list, int) {
    char16_t *names = objlist_selected_names(list, nullptr);
    if (names && explorer_print_names) explorer_print_names(list, names);
    free(names);
}

void explorer_properties_selected(QwHwnd list) {
    for (const std::u16string &name : explcmd_selected(list))
        if (explorer_show_properties) explorer_show_properties(qw_get_parent(list), name.c_str());
}
