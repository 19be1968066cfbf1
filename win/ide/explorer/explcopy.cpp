// The explorer's copy engine and its dialogs (see explcopy.h).
#include "ide/explorer/explcopy.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "editor/wintable.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "host/draw/font.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/window/dialogbox.h"
#include "host/draw/font.h"
#include "host/window/dialogs.h"
#include "host/window/dlgtemplate.h"
#include "controls/pictures/resources.h"
#include "controls/promptdlg.h"
#include "ide/idefonts.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/treehelpers.h"
#include "host/draw/gdihandles.h"
#include "memory/pockutil.h"
#include "memory/wfmt.h"
#include "names/dot.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "session/dlgsub.h"
#include "sysfns/nameclass.h"

void (*explorer_after_batch_hook)();

static const char16_t COPY_ERROR_TITLE[] = u"Copy Error";
static const Word NSF_OO = 0x30008;  // a class, an interface or an instance: never renamed
static const int GUI_CONTAIN_DEPTH = 256;

static size_t text_length(const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

static void copy_error_box(const std::u16string &text, const char16_t *title = COPY_ERROR_TITLE) {
    qw_message_box(0, text.c_str(), title, MB_OK | MB_ICONERROR);
}

static void copy_field(char16_t *to, const char16_t *from) {
    size_t n = from ? text_length(from) : 0;
    if (n > 255) n = 255;
    if (n) memcpy(to, from, n * sizeof(char16_t));
    to[n] = 0;
}

// The explorer tree's icon of the named object (0 when it names none or there are no images).
static QwGdiObj confirm_object_icon(const char16_t *name) {
    Word *symbol = name ? explorer_find_symbol(name) : nullptr;
    return symbol ? qw_image_list_get_icon(explorer_small_images(), explorer_image_index(symbol), 0) : 0;
}

int32_t explorer_confirm_replace(QwHwnd owner, const char16_t *target, const char16_t *source) {
    ConfirmDialogData r{};
    copy_field(r.target_name, target);
    explorer_object_summary(target, r.target_summary);
    if (source) explorer_object_summary(source, r.source_summary);
    r.apl_icon = res_load_icon(u"aplIcon");
    r.target_icon = confirm_object_icon(target);
    r.source_icon = confirm_object_icon(source);
    size_t n = 0;
    uint8_t *library = res_find(RES_LIBRARY, RES_T_DIALOG, u"CONFIRM", &n);
    int32_t answer = (int32_t)qw_dialog_box_indirect(library ? (const void *)library : (const void *)confirm_dialog_template().data(), owner,
                                                     explorer_confirm_proc, reinterpret_cast<int64_t>(&r));
    free(library);
    for (QwGdiObj icon : {r.apl_icon, r.target_icon, r.source_icon})
        if (icon) qw_destroy_icon(icon);
    return answer;
}

// ---- The TARGET prompt ----

int explorer_target_dialog(QwHwnd owner, const char16_t *caption, const char16_t *prompt,
                           const char16_t *base, char16_t *buffer) {
    char16_t text[PROMPT_TEXT_MAX];
    copy_field(text, buffer);
    PromptRecord r{caption, prompt, text, 1, 0xFFFFu << 16};
    if (prompt_dialog_run(owner, &r) != 1) return 0;
    std::u16string answer = text;
    if (!answer.empty() && answer[0] != u'#' && answer[0] != u'\u2395') answer = std::u16string(base) + u"." + answer;
    if (answer.size() >= (size_t)EXPLORER_NAME_MAX) answer.clear();  // never cut into another name
    copy_field(buffer, answer.c_str());
    return 1;
}

// ---- The GUI rule ----

// Whether every GUI object in the space (a GUI object itself, or those found through its plain
// child namespaces) may be a child of the object parent.
static bool gui_space_fits(Word *space, Word parent, int depth) {
    if (depth > GUI_CONTAIN_DEPTH) return true;
    if (Word index = gui_space_object(space)) {
        uint8_t *r = gui_object_find_checked(index);
        return !r || gui_child_allowed(parent, r[GREC_KIND], r[GREC_CLASS]);
    }
    Word *root = ws_ptr(space[NS_TABLE]);
    if (!root) return true;
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
        if (sym_class(e) != NC_NAMESPACE) continue;
        Word *child = ns_space_of(e[SYM_VALUE]);
        // Only the spaces this one holds under their own names: a reference elsewhere is no child.
        if (!child || child == space || !ns_is_own_name(e)) continue;
        if (!gui_space_fits(child, parent, depth + 1)) return false;
    }
    return true;
}

int gui_can_contain(const char16_t *parent, const char16_t *source) {
    Word *s = explorer_find_symbol(source);
    if (!s || sym_class(s) != NC_NAMESPACE) return 1;
    Word *space = ns_space_of(s[SYM_VALUE]);
    if (!space) return 1;
    Word parent_index = 1;
    if (Word *p = explorer_find_symbol(parent)) {
        Word *ps = ns_space_of(p[SYM_VALUE]);
        Word index = ps ? gui_space_object(ps) : 0;
        if (index) parent_index = index;
    }
    return gui_space_fits(space, parent_index, 0) ? 1 : 0;
}

int explorer_check_parent_type(const char16_t *target, const char16_t *source) {
    std::u16string parent(target, name_split_leaf(target) - target);
    if (!parent.empty() && parent.back() == u'.') parent.pop_back();
    if (parent.empty()) parent = u"#";
    if (gui_can_contain(parent.c_str(), source)) return 1;
    char16_t text[3 * EXPLORER_NAME_MAX];
    wfmt_snprintf(text, std::size(text),
                  u"Cannot copy/move %ls into %ls.\r\n\r\nAn object of this type cannot be placed into this parent", source,
                  target);
    copy_error_box(text);
    return 0;
}

// ---- Copying ----

void explorer_fix_copied(Word *symbol) {
    LocalRoot held;
    ws_add_ref(ws_word(symbol));
    roots_link(&held, ws_word(symbol));
    Word v = symbol[SYM_VALUE];
    int cls = sym_class(symbol);
    if ((cls == NC_FUNCTION || cls == NC_OPERATOR) && pi_is_block(v) &&
        (pi_kind(v) == BK_FNBODY || (pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE))) {
        LocalRoot value;
        ws_add_ref(v);
        roots_link(&value, v);
        fn_rebind_names(&value.value);  // a private copy naming the current space's symbols
        Word *e = ws_ptr(held.value);
        Word old = e[SYM_VALUE];
        e[SYM_VALUE] = value.value;
        roots_unlink(&value);
        slot_release(&old);
    } else if (cls == NC_NAMESPACE && ns_space_of(v)) {
        ns_bind_name(v, ws_ptr(held.value), 1);
    }
    slot_release(&held.value);
    roots_unlink(&held);
}

// The target's value, class and edit-window id set aside while a copy replaces it (roots linked
// outside the operation's trap, so that an error leaves them for the restore).
struct ParkedTarget {
    LocalRoot symbol;  // the target's symbol, counted (0: nothing parked)
    LocalRoot value;   // its value
    int cls;
    Word edit;
};

static void park_target(ParkedTarget *p, Word *target) {
    ws_add_ref(ws_word(target));
    p->symbol.value = ws_word(target);
    p->cls = sym_class(target);
    p->edit = target[2] & SYMF_EDIT;
    p->value.value = target[SYM_VALUE];
    target[SYM_VALUE] = 0;
    sym_set_class(target, NC_UNDEFINED);
    target[2] &= ~SYMF_EDIT;
}

// After an error or a refusal: what the copy left in the target goes, the parked value comes
// back with its class and edit-window id.
static void unpark_target(ParkedTarget *p) {
    if (!p->symbol.value) return;
    Word *t = ws_ptr(p->symbol.value);
    Word was = t[SYM_VALUE];
    t[SYM_VALUE] = p->value.value;
    p->value.value = 0;
    sym_set_class(t, p->cls);
    t[2] = (t[2] & ~SYMF_EDIT) | p->edit;
    slot_release(&was);
    slot_release(&p->symbol.value);
}

int32_t explorer_copy_object(const char16_t *source, const char16_t *target, int confirm, int move,
                             int scope) {
    size_t ns = text_length(source), nt = text_length(target);
    if (nt >= ns && memcmp(target, source, ns * sizeof(char16_t)) == 0) {
        if (nt == ns) {
            copy_error_box(u"Cannot copy object to itself");
            return EXPLORER_COPY_NOT_DONE;
        }
        if (target[ns] == u'.') {
            copy_error_box(u"Cannot copy object. Destination is within source");
            return EXPLORER_COPY_NOT_DONE;
        }
    }
    if (ns >= (size_t)EXPLORER_PATH_MAX || nt >= (size_t)EXPLORER_PATH_MAX) return EXPLORER_COPY_NOT_DONE;
    if (!explorer_find_symbol(source)) return EXPLORER_COPY_NOT_DONE;
    if (!explorer_guard(0, scope)) {
        explorer_error_box(0);
        return EXPLORER_COPY_ERROR;
    }
    int32_t result = EXPLORER_COPY_DONE;
    ParkedTarget parked{};
    roots_link(&parked.symbol);
    roots_link(&parked.value);
    int close_id = 0;
    int en = explorer_trap_run([&] {
        ns_push_frame();
        ns_set_current(root_slot(RT_ROOT_SPACE));
        if (!explorer_check_parent_type(target, source)) {
            result = EXPLORER_COPY_NOT_DONE;
            ns_pop_frame();
            return;
        }
        Word *t = explorer_find_symbol(target);
        if (confirm && t && sym_class(t) != NC_UNDEFINED) {
            result = explorer_confirm_replace(0, target, source);
            if (result != CONFIRM_REPLACE && result != CONFIRM_REPLACE_ALL) {
                ns_pop_frame();
                return;
            }
            t = explorer_find_symbol(target);
        }
        if (t && sym_class(t) != NC_UNDEFINED) park_target(&parked, t);
        Word *s = explorer_find_symbol(source);
        if (!s) {
            result = EXPLORER_COPY_NOT_DONE;
            unpark_target(&parked);
            ns_pop_frame();
            return;
        }
        int cls = sym_class(s);
        std::u16string parent(target, name_split_leaf(target) - target);
        if (!parent.empty()) parent.pop_back();  // the dot
        if (parent.empty()) parent = u"#";
        bool copied = true;
        if (cls == NC_NAMESPACE || !name_same_parent(source, target)) {
            Word *space = cls == NC_NAMESPACE ? ns_space_of(s[SYM_VALUE]) : nullptr;
            if (space && (space[NS_FLAGS] & NSF_OO)) {
                qw_message_box(0, u"Cannot rename object. OO objects cannot be renamed.", u"Rename Error", MB_OK | MB_ICONERROR);
                unpark_target(&parked);
                copied = false;
            } else if (space) {
                pi_reg_set(REG_RARG, ws_word(pk_vector_from_wstr(source)));
                quad_or();
                pi_reg_set(REG_LARG, ws_word(pk_vector_from_wstr(target)));
                pi_reg_set(REG_RARG, reg_take(REG_RSLT));
                quad_ns();
            } else {
                pi_reg_set(REG_LARG, ws_word(pk_vector_from_wstr(parent.c_str())));
                pi_reg_set(REG_RARG, ws_word(pk_vector_from_wstr(source)));
                quad_ns();
            }
        } else {
            // A rename within one parent: the new symbol shares the source's value.
            if (explorer_enter_path(parent.c_str()) < 0) err_raise(EN_DOMAIN, 0, 0, "explorer", 1);
            const char16_t *leaf = name_split_leaf(target);
            Word *n = sym_lookup(leaf, text_length(leaf), ET_CHAR16, sym_insert, 0);
            s = explorer_find_symbol(source);
            if (!s || !n) err_raise(EN_VALUE, 0, 0, "explorer", 2);
            Word v = s[SYM_VALUE];
            if (pi_is_block(v)) ws_add_ref(v);
            Word old = n[SYM_VALUE];
            n[SYM_VALUE] = v;
            sym_set_class(n, sym_class(s));
            slot_release(&old);
        }
        reg_release_all();
        if (copied) {
            Word *nt_sym = explorer_find_symbol(target);
            if (nt_sym) {
                ns_push_frame();
                if (explorer_enter_path(parent.c_str()) >= 0) {
                    nt_sym = explorer_find_symbol(target);
                    if (nt_sym) explorer_fix_copied(nt_sym);
                }
                ns_pop_frame();
            }
            if (move) {
                Word *old = explorer_find_symbol(source);
                if (old && sym_class(old) >= NC_VARIABLE) name_expunge(old);
            }
            if (parked.symbol.value) close_id = (int)(parked.edit >> 16);
        }
        ns_pop_frame();
    });
    if (en) {
        unpark_target(&parked);
        result = EXPLORER_COPY_ERROR;
    }
    slot_release(&parked.value.value);
    slot_release(&parked.symbol.value);
    roots_unlink(&parked.value);
    roots_unlink(&parked.symbol);
    if (close_id && jwm_table() && jwm_row_of_id(close_id) >= 0) jwm_close_by_id(close_id, 1);
    explorer_guard(1, scope);
    if (en) explorer_error_box((uint32_t)en);
    gui_flush_pending_updates(0);
    gui_restore_saved_focus();
    return result;
}

int explorer_copy_names(const char16_t *names, const char16_t *target_ns, int move, int scope) {
    int confirm = 1, status = 1;
    for (const char16_t *name = names; name && *name; name += text_length(name) + 1) {
        std::u16string target = std::u16string(target_ns) + u"." + name_split_leaf(name);
        int32_t r = explorer_copy_object(name, target.c_str(), confirm, move, scope);
        if (r == EXPLORER_COPY_DONE_ALL) confirm = 0;
        if (r == EXPLORER_COPY_ERROR) {
            status = 0;
            break;
        }
    }
    if (explorer_after_batch_hook) explorer_after_batch_hook();
    gui_flush_pending_updates(0);
    gui_restore_saved_focus();
    return status;
}

int explorer_copy_selected(QwHwnd list, int move, int scope) {
    char16_t answer[EXPLORER_NAME_MAX] = {};
    if (!explorer_target_dialog(list, u"Get Namespace", u"Namespace to copy objects into:", u"#", answer)) return 0;
    Word *e = explorer_find_symbol(answer);
    bool space = std::u16string(answer) == u"#" || (e && (sym_class(e) == NC_NAMESPACE || is_quad_se(answer, ET_CHAR16)));
    if (!space) {
        char16_t text[2 * EXPLORER_NAME_MAX];
        wfmt_snprintf(text, std::size(text), u"The object %ls either does not exist or is not a namespace", answer);
        qw_message_box(list, text, u"Get Namespace", MB_OK | MB_ICONERROR);
        return -1;
    }
    char16_t *names = objlist_selected_names(list, nullptr);
    if (!names) return 0;
    int r = explorer_copy_names(names, answer, move, scope);
    free(names);
    return r;
}
