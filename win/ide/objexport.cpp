// The export pages of the Object Properties sheet (see objexport.h).
//
// Plan: a list page (kinds 8-10, 15-17) shows the exported names of its variant in combo 411 and
// the candidates in combo 410, and below them the controls of the member selected in 411, with
// the member grid above; a member page (kinds 6, 7, 13, 14) shows one member, the sheet's own
// object. Edits only mark the page changed; they reach the export store when the member is
// saved: on switching members, on Save (413) and on OK, which stays on the page when the store
// refuses. Removing a name takes effect at once. A page without an export object stays empty.
#include "ide/objexport.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <cstring>

#include "gui/create/create.h"
#include "gui/windows/popups.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "ide/explorer/explguard.h"
#include "char_macros.h"
#include "ide/objprops.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "names/dot.h"

ObjExportRoutines objexport;

const NetFlagControl NetFlagControlTable[9] = {
    {0x0001, 459}, {0x0002, 472}, {0x0004, 457}, {0x0008, 456}, {0x0010, 455},
    {0x0040, 470}, {0x0080, 473}, {0x0100, 460}, {0x8000, 471},
};

namespace {

const int32_t OX_WPROP_NAME = 113;  // the page's current member name (a malloc'd copy)
const int32_t OX_CANDIDATES = 410, OX_EXPORTED = 411, OX_ADD = 408, OX_REMOVE = 409, OX_SAVE = 413,
              OX_IS_EXPORTED = 459, OX_HELP_TEXT = 451, OX_HELP_ID = 453, OX_KIND_GET = 455, OX_KIND_SET = 456,
              OX_KIND_OTHER = 457, OX_DECLARATION = 458, OX_KIND_CTOR = 460;
const uint32_t OX_CHANGE_CODE = 64;  // a control's own change notification

bool ox_selecting;  // objprops_select_member is running: its own combo updates come back here

bool ox_is_member_kind(int kind) {
    return kind == OPK_XOLEFN || kind == OPK_XOLEVAR || kind == OPK_XNETFN || kind == OPK_XNETVAR;
}
bool ox_is_list_kind(int kind) { return objprops_export_variant(kind) >= 0 && !ox_is_member_kind(kind); }

// The export object of the page: the namespace's own, or the one holding the member.
Word ox_object(QwHwnd page) {
    Word *symbol = objprops_sheet_object(page);
    int kind = objprops_page_kind(page);
    if (!symbol) return 0;
    if (ox_is_member_kind(kind)) return objexport.object_of_member ? objexport.object_of_member(symbol) : 0;
    if (ox_is_list_kind(kind)) return objexport.object_of_space ? objexport.object_of_space(symbol) : 0;
    return 0;
}
bool ox_is_net(Word object) { return object && objexport.is_net && objexport.is_net(object); }

std::u16string ox_text(QwHwnd page, int32_t id) {
    char16_t text[EXPORT_TEXT_MAX] = {};
    if (QwHwnd c = qw_get_dlg_item(page, id)) qw_get_window_text(c, text, (int)EXPORT_TEXT_MAX);
    return text;
}
void ox_copy(char16_t *to, const std::u16string &from) {
    size_t n = from.size() < EXPORT_TEXT_MAX - 1 ? from.size() : EXPORT_TEXT_MAX - 1;
    memcpy(to, from.data(), n * sizeof(char16_t));
    to[n] = 0;
}
bool ox_checked(QwHwnd page, int32_t id) { return qw_is_dlg_button_checked(page, id) == BST_CHECKED; }
void ox_check(QwHwnd page, int32_t id, bool on) { qw_check_dlg_button(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
void ox_enable(QwHwnd page, int32_t id, bool on) {
    if (QwHwnd c = qw_get_dlg_item(page, id)) qw_enable_window(c, on);
}

int64_t ox_find(QwHwnd combo, const std::u16string &name) {
    return combo ? qw_send(combo, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)name.c_str()) : CB_ERR;
}
std::u16string ox_selected(QwHwnd combo) {
    int64_t at = combo ? qw_send(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at < 0) return u"";
    char16_t text[EXPORT_TEXT_MAX] = {};
    qw_send(combo, CB_GETLBTEXT, (uint64_t)at, (int64_t)(intptr_t)text);
    return text;
}

// objprops_show_name: the name shown in 410 (a combo: its item selected, none when absent).
void ox_show_name(QwHwnd page, const std::u16string &name) {
    QwHwnd c = qw_get_dlg_item(page, OX_CANDIDATES);
    if (!c) return;
    char16_t cls[32] = {};
    qw_get_class_name(c, cls, 32);
    if (str16_cmp(cls, u"ComboBox") == 0) qw_send(c, CB_SETCURSEL, (uint64_t)ox_find(c, name), 0);
    else qw_set_window_text(c, name.c_str());
}

const char16_t *ox_current_name(QwHwnd page) { return (const char16_t *)wprop_get((uint64_t)page, OX_WPROP_NAME); }
void ox_set_current_name(QwHwnd page, const char16_t *name) {
    if (!name) {
        wprop_remove((uint64_t)page, OX_WPROP_NAME);
        return;
    }
    size_t n = str16_len(name);
    char16_t *copy = static_cast<char16_t *>(malloc((n + 1) * sizeof(char16_t)));
    memcpy(copy, name, (n + 1) * sizeof(char16_t));
    wprop_set_owned((uint64_t)page, OX_WPROP_NAME, copy);
}

// Runs fn(member) with the member of the name looked up (made when absent) in the namespace
// of the sheet's object (a list page) or of the member itself; the space current meanwhile.
template <class Fn> void ox_with_member(QwHwnd page, const char16_t *name, Fn fn) {
    Word *symbol = objprops_sheet_object(page);
    if (!symbol) return;
    if (ox_is_member_kind(objprops_page_kind(page))) {
        fn(symbol);
        return;
    }
    char16_t path[EXPLORER_PATH_MAX];
    size_t n = sym_full_name(symbol, path, EXPLORER_PATH_MAX);
    if (n >= (size_t)EXPLORER_PATH_MAX) return;
    path[n] = 0;
    explorer_trap_run([&] {
        ns_push_frame();
        if (explorer_enter_path(path) >= 0) {
            Word *member = sym_lookup(name, str16_len(name), ET_CHAR16, sym_insert, 0);
            if (member) fn(member);
        }
        ns_pop_frame();
    });
}

// Letters and digits of any script, at least one.
bool ox_valid_export_name(const std::u16string &name) {
    static pcre2_code *pattern;
    if (!pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pattern = pcre2_compile((PCRE2_SPTR) "^[\\p{L}\\p{N}]+$", PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP, &error,
                                &offset, nullptr);
        if (!pattern) return false;
    }
    if (name.empty()) return false;
    std::string utf8(name.size() * 3 + 1, '\0');
    Word n = chars_to_utf8(name.data(), 2, (Word)name.size(), utf8.data(), (Word)utf8.size());
    pcre2_match_data *match = pcre2_match_data_create_from_pattern(pattern, nullptr);
    int rc = pcre2_match(pattern, (PCRE2_SPTR)utf8.data(), (PCRE2_SIZE)n, 0, 0, match, nullptr);
    pcre2_match_data_free(match);
    return rc > 0;
}

}  // namespace

int objprops_export_variant(int kind) {
    switch (kind) {
    case OPK_OLEFNS: case OPK_NETFNS: case OPK_XOLEFN: case OPK_XNETFN: return 0;
    case OPK_OLEEVENTS: case OPK_NETEVENTS: return 1;
    case OPK_OLEVARS: case OPK_NETVARS: case OPK_XOLEVAR: case OPK_XNETVAR: return 2;
    default: return -1;
    }
}

void objprops_export_kinds(Word *symbol, std::vector<int> *kinds) {
    if (Word object = objexport.object_of_space ? objexport.object_of_space(symbol) : 0) {
        bool net = ox_is_net(object);
        for (int k : {OPK_OLEEVENTS, OPK_OLEFNS, OPK_OLEVARS}) kinds->push_back(net ? k + 7 : k);
        return;
    }
    int c = sym_class(symbol);
    if (c != NC_FUNCTION && c != NC_OPERATOR && c != NC_VARIABLE) return;
    Word object = objexport.object_of_member ? objexport.object_of_member(symbol) : 0;
    if (!object) return;
    bool fn = c != NC_VARIABLE;
    kinds->push_back(ox_is_net(object) ? (fn ? OPK_XNETFN : OPK_XNETVAR) : (fn ? OPK_XOLEFN : OPK_XOLEVAR));
}

void objprops_export_init(QwHwnd page) {
    Word object = ox_object(page);
    if (!object) return;
    int variant = objprops_export_variant(objprops_page_kind(page));
    QwHwnd exported = qw_get_dlg_item(page, OX_EXPORTED), candidates = qw_get_dlg_item(page, OX_CANDIDATES);
    if (exported && objexport.list_names) objexport.list_names(object, exported, variant);
    if (candidates && objexport.candidate_names && variant != 1) objexport.candidate_names(object, candidates, variant);
    if (!exported || qw_send(exported, CB_GETCOUNT, 0, 0) <= 0) {
        objprops_update_grid_state(page);
        return;
    }
    qw_send(exported, CB_SETCURSEL, 0, 0);
    std::u16string first = ox_selected(exported);
    ox_show_name(page, first);
    ox_set_current_name(page, first.c_str());
    ox_with_member(page, first.c_str(), [&](Word *member) { objprops_member_show(page, object, member); });
}

void objprops_member_init(QwHwnd page) {
    int kind = objprops_page_kind(page);
    if (kind == OPK_XNETFN || kind == OPK_XNETVAR)
        for (int32_t id = 450; id <= 453; id++)
            if (QwHwnd c = qw_get_dlg_item(page, id)) qw_show_window(c, SW_HIDE);
    Word object = ox_object(page);
    if (Word *symbol = objprops_sheet_object(page); object && symbol) objprops_member_show(page, object, symbol);
}

void objprops_member_show(QwHwnd page, Word object, Word *member) {
    if (!objexport.grid_create) return;
    // The grid takes the room above the page's own controls.
    int32_t top = INT32_MAX;
    for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        QwRect r;
        qw_get_window_rect(c, &r);
        QwPoint p{r.left, r.top};
        qw_screen_to_client(page, &p);
        if (p.y < top) top = p.y;
    }
    if (top == INT32_MAX) top = 0;
    int variant = objprops_export_variant(objprops_page_kind(page));
    QwHwnd grid = objexport.grid_create(page, object, member, variant);
    if (QwHwnd old = objprops_member_window(page); old && old != grid && objexport.grid_destroy)
        objexport.grid_destroy(old);
    objprops_set_member_window(page, grid);
    QwRect client;
    qw_get_client_rect(page, &client);
    if (grid) {
        qw_move_window(grid, 5, 5, client.right - 10, top - 15, true);
        qw_show_window(grid, SW_SHOW);
    }
    objprops_member_fill(page, object, member);
    objprops_update_grid_state(page);
}

void objprops_member_fill(QwHwnd page, Word object, Word *member) {
    bool has_declaration = qw_get_dlg_item(page, OX_DECLARATION) != 0;
    if (ox_is_net(object)) {
        NetMethodRecord r{};
        if (objexport.net_record && objexport.net_record(member, &r)) {
            std::string id = r.help_id == -1 ? "" : std::to_string(r.help_id);
            qw_set_dlg_item_text(page, OX_HELP_ID, std::u16string(id.begin(), id.end()).c_str());
            if (has_declaration) {
                qw_set_dlg_item_text(page, OX_DECLARATION, r.type);
                ox_enable(page, OX_DECLARATION, true);
                for (int32_t id : {OX_KIND_GET, OX_KIND_SET, OX_KIND_OTHER, OX_KIND_CTOR}) ox_check(page, id, false);
                int32_t kind = r.flags & 0x10 ? OX_KIND_GET : r.flags & 0x08 ? OX_KIND_SET
                                                             : r.flags & 0x100 ? OX_KIND_CTOR
                                                                               : OX_KIND_OTHER;
                ox_check(page, kind, true);
                ox_check(page, 470, r.flags & 0x40);
                ox_check(page, 471, r.flags & 0x8000);
                ox_check(page, 472, r.flags & 0x02);
                ox_check(page, 473, r.flags & 0x80);
            }
            objprops_enable_all(page, r.flags & 0x01);
            objprops_set_changed(page, false);
        } else if (sym_class(member) == NC_FUNCTION || sym_class(member) == NC_OPERATOR) {
            ox_check(page, OX_KIND_OTHER, true);
        }
        return;
    }
    ExportMemberInfo info{};
    info.help_id = -1;
    std::u16string name = sym_name_u16(member);
    int variant = objprops_export_variant(objprops_page_kind(page));
    if (objexport.info_get) objexport.info_get(object, name.c_str(), variant, &info);
    qw_set_dlg_item_text(page, OX_HELP_TEXT, info.help);
    std::string id = info.help_id == -1 ? "" : std::to_string(info.help_id);
    qw_set_dlg_item_text(page, OX_HELP_ID, std::u16string(id.begin(), id.end()).c_str());
    if (has_declaration) {
        qw_set_dlg_item_text(page, OX_DECLARATION, info.declaration);
        ox_enable(page, OX_DECLARATION, true);
        for (int32_t k : {OX_KIND_GET, OX_KIND_SET, OX_KIND_OTHER}) ox_check(page, k, false);
        int32_t kind = info.kind == 2 ? OX_KIND_GET : info.kind == 4 ? OX_KIND_SET : OX_KIND_OTHER;
        ox_check(page, kind, true);
        if (kind == OX_KIND_OTHER) ox_enable(page, OX_DECLARATION, false);
    }
    objprops_enable_all(page, info.exported != 0);
    objprops_set_changed(page, false);
}

void objprops_enable_all(QwHwnd page, bool on) {
    if (!qw_get_dlg_item(page, OX_IS_EXPORTED)) return;
    for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (qw_get_window_long(c, GWL_ID) != OX_IS_EXPORTED) qw_enable_window(c, on);
    ox_enable(page, OX_IS_EXPORTED, true);
    ox_check(page, OX_IS_EXPORTED, on);
}

void objprops_update_grid_state(QwHwnd page) {
    QwHwnd exported = qw_get_dlg_item(page, OX_EXPORTED), grid = objprops_member_window(page);
    if (!exported || !grid) return;
    QwHwnd focus = qw_get_focus();
    std::u16string text = ox_selected(exported);
    bool on = !text.empty() && ox_find(exported, text) >= 0 &&
              !(qw_get_dlg_item(page, OX_IS_EXPORTED) && ox_checked(page, OX_IS_EXPORTED));
    qw_enable_window(grid, on);
    if (focus && qw_is_window(focus)) qw_set_focus(focus);
}

bool objprops_export_command(QwHwnd page, int32_t id, int32_t code) {
    if (objprops_export_variant(objprops_page_kind(page)) < 0) return false;
    if (code == 0) {
        switch (id) {
        case OX_ADD: objprops_export_add(page); return true;
        case OX_REMOVE: objprops_export_remove(page); return true;
        case OX_SAVE: objprops_apply(page, true); return true;
        case OX_HELP_TEXT: case 470: case 471: case 473: objprops_set_changed(page, true); return true;
        case OX_KIND_GET: case OX_KIND_SET: case OX_KIND_OTHER: case OX_KIND_CTOR: case 472:
            ox_enable(page, OX_DECLARATION, !ox_checked(page, OX_KIND_OTHER));
            objprops_set_changed(page, true);
            return true;
        case OX_IS_EXPORTED:
            objprops_enable_all(page, ox_checked(page, OX_IS_EXPORTED));
            objprops_set_changed(page, true);
            return true;
        default: break;
        }
    }
    if (code == (int32_t)OX_CHANGE_CODE || code == (int32_t)EN_CHANGE) {
        objprops_set_changed(page, true);
        return true;
    }
    if (id == OX_CANDIDATES && code == (int32_t)CBN_EDITCHANGE) {
        objprops_name_edited(page);
        return true;
    }
    if (id == OX_EXPORTED && code == (int32_t)CBN_SELCHANGE) {
        std::u16string name = ox_selected(qw_get_dlg_item(page, OX_EXPORTED));
        objprops_select_member(page, name.c_str());
        return true;
    }
    return false;
}

void objprops_export_add(QwHwnd page) {
    std::u16string name = ox_text(page, OX_CANDIDATES);
    if (!ox_valid_export_name(name)) {
        gui_message_box((uint64_t)page, u"Cannot export an object of this name", u"Object Properties",
                        MB_OK | MB_ICONEXCLAMATION, IDOK);
        return;
    }
    QwHwnd exported = qw_get_dlg_item(page, OX_EXPORTED), candidates = qw_get_dlg_item(page, OX_CANDIDATES);
    if (exported && ox_find(exported, name) < 0) {
        qw_send(exported, CB_ADDSTRING, 0, (int64_t)(intptr_t)name.c_str());
        objprops_select_member(page, name.c_str());
    }
    objprops_update_grid_state(page);
    int64_t at = ox_find(candidates, name);
    if (at >= 0) qw_send(candidates, CB_DELETESTRING, (uint64_t)at, 0);
}

void objprops_export_remove(QwHwnd page) {
    Word object = ox_object(page);
    QwHwnd exported = qw_get_dlg_item(page, OX_EXPORTED), candidates = qw_get_dlg_item(page, OX_CANDIDATES);
    std::u16string name = ox_selected(exported);
    if (!object || name.empty()) return;
    int variant = objprops_export_variant(objprops_page_kind(page));
    if (objexport.list_remove) objexport.list_remove(object, name.c_str(), variant);
    ox_set_current_name(page, nullptr);
    objprops_set_changed(page, false);
    if (candidates) qw_set_window_text(candidates, u"");
    int64_t at = ox_find(exported, name);
    if (at >= 0) qw_send(exported, CB_DELETESTRING, (uint64_t)at, 0);
    qw_send(exported, CB_SETCURSEL, (uint64_t)-1, 0);
    if (candidates) {
        qw_send(candidates, CB_ADDSTRING, 0, (int64_t)(intptr_t)name.c_str());
        ox_show_name(page, name);
    }
    objprops_select_member(page, nullptr);
    objprops_update_grid_state(page);
}

void objprops_name_edited(QwHwnd page) {
    QwHwnd exported = qw_get_dlg_item(page, OX_EXPORTED);
    std::u16string text = ox_text(page, OX_CANDIDATES);
    if (exported && !text.empty() && ox_find(exported, text) >= 0) {
        objprops_select_member(page, text.c_str());
    } else {
        if (exported) qw_send(exported, CB_SETCURSEL, (uint64_t)-1, 0);
        objprops_select_member(page, nullptr);
    }
    objprops_update_grid_state(page);
}

void objprops_select_member(QwHwnd page, const char16_t *name) {
    if (ox_selecting) return;
    Word object = ox_object(page);
    QwHwnd grid = objprops_member_window(page);
    if (!object) return;
    ox_selecting = true;
    int variant = objprops_export_variant(objprops_page_kind(page));
    const char16_t *shown = ox_current_name(page);
    if (shown && grid && objprops_changed(page) &&
        objprops_member_save(page, object, shown, variant, false) == EXPORT_STORE_REFUSED) {
        ox_selecting = false;
        return;
    }
    QwHwnd exported = qw_get_dlg_item(page, OX_EXPORTED);
    if (name) {
        ox_set_current_name(page, name);
        name = ox_current_name(page);
        if (ox_text(page, OX_CANDIDATES) != name) ox_show_name(page, name);
        if (exported) qw_send(exported, CB_SETCURSEL, (uint64_t)ox_find(exported, name), 0);
        if (grid) {
            ox_with_member(page, name, [&](Word *member) {
                if (objexport.grid_fill) objexport.grid_fill(grid, object, member, variant);
                objprops_member_fill(page, object, member);
            });
        } else {
            ox_with_member(page, name, [&](Word *member) { objprops_member_show(page, object, member); });
        }
    } else if (exported) {
        qw_send(exported, CB_SETCURSEL, (uint64_t)-1, 0);
    }
    ox_selecting = false;
}

int objprops_member_save(QwHwnd page, Word object, const char16_t *name, int variant, bool save_now) {
    if (!objexport.info_store) return 0;
    Word *sheet_symbol = objprops_sheet_object(page);
    ExportMemberInfo info{};
    info.object = object;
    info.member_window = objprops_member_window(page);
    info.sheet = qw_get_parent(page);
    ox_copy(info.name, name);
    info.variant = variant;
    info.save_now = save_now;
    int answer;
    if (ox_is_net(object) && variant == 0) {
        NetMethodRecord r{};
        r.help_id = -1;
        ox_copy(r.type, ox_text(page, OX_DECLARATION));
        for (const NetFlagControl &f : NetFlagControlTable)
            if (ox_checked(page, f.control)) r.flags |= f.bit;
        answer = objexport.info_store(object, sheet_symbol, &info, &r);
    } else {
        std::u16string id = ox_text(page, OX_HELP_ID);
        info.help_id = id.empty() ? -1 : (int32_t)strtol(std::string(id.begin(), id.end()).c_str(), nullptr, 10);
        ox_copy(info.help, ox_text(page, OX_HELP_TEXT));
        ox_copy(info.declaration, ox_text(page, OX_DECLARATION));
        info.kind = ox_checked(page, OX_KIND_GET) ? 2
                    : qw_get_dlg_item(page, OX_KIND_SET) && ox_checked(page, OX_KIND_SET) ? 4
                                                                                            : 1;
        info.exported = qw_get_dlg_item(page, OX_IS_EXPORTED) ? ox_checked(page, OX_IS_EXPORTED) : 1;
        answer = objexport.info_store(object, sheet_symbol, &info, nullptr);
    }
    if (answer != EXPORT_STORE_REFUSED) objprops_set_changed(page, false);
    return answer;
}

bool objprops_apply(QwHwnd page, bool save_now) {
    if (!objprops_member_window(page)) return false;
    int kind = objprops_page_kind(page), variant = objprops_export_variant(kind);
    Word object = ox_object(page);
    if (!object || variant < 0) return false;
    std::u16string name;
    if (ox_is_member_kind(kind)) {
        Word *symbol = objprops_sheet_object(page);
        if (symbol) name = sym_name_u16(symbol);
    } else {
        name = ox_selected(qw_get_dlg_item(page, OX_EXPORTED));
    }
    if (name.empty()) return false;
    return objprops_member_save(page, object, name.c_str(), variant, save_now) == EXPORT_STORE_REFUSED;
}

void objprops_export_destroy(QwHwnd page) {
    if (QwHwnd grid = objprops_member_window(page)) {
        if (objexport.grid_destroy) objexport.grid_destroy(grid);
        objprops_set_member_window(page, 0);
    }
    ox_set_current_name(page, nullptr);
}

// ---- COM methods and enumerations ----

namespace {

// The description list (152) from y to the foot less below, filled by fill; the help button
// enabled when the object's type information has help.
QwHwnd ox_member_list(QwHwnd page, int32_t y, int32_t below, void (*fill)(Word *symbol, QwHwnd list)) {
    QwRect r;
    qw_get_client_rect(page, &r);
    QwHwnd list = qw_create_window(WS_EX_CLIENTEDGE, u"SysListView32", u"",
                                   WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHAREIMAGELISTS, 0, y,
                                   r.right, r.bottom - y - below, page, OBJPROPS_MEMBER_LIST, 0);
    if (Word *symbol = objprops_sheet_object(page); symbol && fill) fill(symbol, list);
    Word *now = objprops_sheet_object(page);
    ox_enable(page, OBJPROPS_HELP_BUTTON, now && objexport.has_help && objexport.has_help(now));
    return list;
}

}  // namespace

void objprops_method_init(QwHwnd page) {
    if (!objprops_sheet_object(page)) return;
    ox_member_list(page, 50, 50, objexport.list_details);
    std::u16string first, second;
    if (objexport.kind_texts) objexport.kind_texts(objprops_sheet_object(page), &first, &second);
    std::u16string text = first.empty() ? second : second.empty() ? first : first + u": " + second;
    QwRect r;
    qw_get_client_rect(page, &r);
    QwHwnd label = qw_create_window(0, u"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 10, r.right, 40,
                                    page, 0xFFFF, 0);
    qw_send(label, WM_SETFONT, (uint64_t)qw_send(page, WM_GETFONT, 0, 0), 0);
}

void objprops_enum_init(QwHwnd page) {
    if (objprops_sheet_object(page)) ox_member_list(page, 0, 0, objexport.list_enum);
}

void objprops_member_help(QwHwnd page) {
    if (Word *symbol = objprops_sheet_object(page))
        if (objexport.show_help) objexport.show_help(symbol);
}
