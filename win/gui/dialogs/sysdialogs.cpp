// The FileBox, BrowseBox and MsgBox dialogs (see sysdialogs.h), over qwin's file, folder and
// message dialogs. Paths use '/': a folder's trailing '/' is kept on the file-system root only
// when it is passed to a dialog, and added to a chosen folder.
#include "gui/dialogs/sysdialogs.h"

#include <cstring>
#include <vector>

#include "err.h"
#include "gui/create/create.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/apply.h"
#include "gui/props/getter.h"
#include "gui/props/proprules.h"
#include "gui/props/setter.h"
#include "host/window/dialogs.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "session/dlgsub.h"

namespace {

// Held-value slots of the dialog objects' texts.
const int SYSDLG_S_FILTERS = 3, SYSDLG_S_FOLDER = 4, SYSDLG_S_MSG_CAPTION = 3;
const int SYSDLG_P_CAPTION = 1, SYSDLG_P_STARTIN = 45;
const uint8_t SYSDLG_MULTI = 5;
const uint8_t SYSDLG_INFO = 21, SYSDLG_WARN = 22, SYSDLG_ERROR = 23, SYSDLG_QUERY = 24;
const uint32_t SYSDLG_FILEMODE_READ = 0x1000;
const int GREC_FILEBOX_INDEX = GREC_HEAD + 4;
const size_t SYSDLG_FILE_CHARS = 8192, SYSDLG_FOLDER_MAX = 511, SYSDLG_TITLE_MAX = 255, SYSDLG_BROWSE_MAX = 259;

bool sysdlg_is_text(Word v) {
    if (!ws_is_block(v)) return false;
    Word *a = ws_ptr(v);
    return ws_kind(a) == BK_SIMPLE && ws_rank(a) <= 1 && (ws_is_char_type(ws_elem_type(a)) || ws_array_count(a) == 0);
}

std::u16string sysdlg_text(Word v, size_t limit) {
    std::u16string t;
    if (!sysdlg_is_text(v)) return t;
    Word *a = ws_ptr(v);
    for (Word i = 0, n = ws_array_count(a); i < n && t.size() < limit; i++) t.push_back((char16_t)char_at(a, i));
    return t;
}

Word sysdlg_vector(const std::u16string &s) { return ws_word(pk_vector_from_wstr(s.c_str())); }

// The result event when the object handles it, then every ⎕DQ lets go of the object.
void sysdlg_finish(Word index, int event) {
    if (gui_object_find(index)) qdq_queue_if_handled(event, index, GuiEventArgs{});
    qdq_clear_dq_flags();
}

// Calls visit on each text of the filter list in the order the dialog takes them.
template <typename Visit> void sysdlg_filter_texts(Word filters, Visit visit) {
    if (sysdlg_is_text(filters)) {
        visit(filters);
        visit(filters);
        return;
    }
    if (!ws_is_block(filters) || ws_kind(ws_ptr(filters)) != BK_NESTED) return;
    Word *a = ws_ptr(filters);
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (sysdlg_is_text(item)) {
            visit(item);
            visit(item);
        } else if (ws_is_block(item) && ws_kind(ws_ptr(item)) == BK_NESTED) {
            Word *b = ws_ptr(item);
            Word m = ws_array_count(b);
            if (m == 1) {
                visit(ws_array_data(b)[0]);
                visit(ws_array_data(b)[0]);
            } else if (m == 2) {
                visit(ws_array_data(b)[1]);
                visit(ws_array_data(b)[0]);
            }
        }
    }
}

// The initial folder: a doubled trailing '/' made one, else a single one removed unless it is the root.
std::u16string sysdlg_initial_folder(std::u16string d) {
    if (d.size() >= 2 && d[d.size() - 1] == u'/' && d[d.size() - 2] == u'/') d.pop_back();
    else if (d.size() > 1 && d.back() == u'/') d.pop_back();
    return d;
}

}  // namespace

std::u16string gui_property_text(Word index, int property, size_t limit) {
    uint8_t *r = gui_object_find(index);
    if (!r) return u"";
    gui_get_property(index, property, nullptr, r[GREC_KIND]);
    std::u16string t = sysdlg_text(gui_property_value(), limit);
    slot_release(&gui_property_value());
    return t;
}

void filebox_index_store(uint8_t *record, int32_t from0) { gui_rec_set_u32(record, GREC_FILEBOX_INDEX, (uint32_t)from0); }
int32_t filebox_index(const uint8_t *record) { return (int32_t)gui_rec_u32(record, GREC_FILEBOX_INDEX); }

int filebox_store_property(Word index, uint8_t *, int property) {
    if (property == SYSDLG_P_DIRECTORY || property == SYSDLG_P_TARGET) apply_move_held(index, SYSDLG_S_FOLDER);
    else if (property == SYSDLG_P_FILTERS) apply_move_held(index, SYSDLG_S_FILTERS);
    return 0;
}

std::u16string filebox_build_filters(Word index) {
    Word filters = gui_held_value(index, SYSDLG_S_FILTERS);
    std::u16string out;
    sysdlg_filter_texts(filters, [&](Word text) {
        if (!sysdlg_is_text(text)) return;
        out += sysdlg_text(text, SIZE_MAX);
        out.push_back(u'\0');
    });
    if (out.empty()) {
        out = u"All Files (*.*)";
        out.push_back(u'\0');
        out += u"*.*";
        out.push_back(u'\0');
    }
    out.push_back(u'\0');
    return out;
}

void filebox_check_filters(Word v) {
    if (!ws_is_block(v)) gui_rule_fail(EN_DOMAIN, 0);
    Word *a = ws_ptr(v);
    if (ws_rank(a) > 1) gui_rule_fail(EN_RANK, 0);
    if (sysdlg_is_text(v)) return;
    if (ws_kind(a) != BK_NESTED) gui_rule_fail(EN_DOMAIN, 0);
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (ws_is_block(item) && ws_rank(ws_ptr(item)) > 1) gui_rule_fail(EN_RANK, 0);
        if (sysdlg_is_text(item)) continue;
        if (!ws_is_block(item) || ws_kind(ws_ptr(item)) != BK_NESTED) gui_rule_fail(EN_DOMAIN, 0);
        Word *b = ws_ptr(item);
        if (ws_array_count(b) > 2) gui_rule_fail(EN_LENGTH, 0);
        for (Word j = 0, m = ws_array_count(b); j < m; j++)
            if (!sysdlg_is_text(ws_array_data(b)[j])) gui_rule_fail(EN_DOMAIN, 0);
    }
}

int filebox_show(Word index, uint64_t owner) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    bool read = gui_rec_flags(r) & SYSDLG_FILEMODE_READ;
    bool multi = r[GREC_STYLE] == SYSDLG_MULTI;
    int32_t filter_index = filebox_index(r);
    std::vector<char16_t> file(SYSDLG_FILE_CHARS, u'\0');
    Word given = gui_held_value(index, GS_FILE);
    if (ws_is_block(given) && ws_kind(ws_ptr(given)) == BK_NESTED && ws_array_count(ws_ptr(given)))
        given = ws_array_data(ws_ptr(given))[0];
    std::u16string first = sysdlg_text(given, SYSDLG_FILE_CHARS - 1);
    std::copy(first.begin(), first.end(), file.begin());
    std::u16string folder = sysdlg_initial_folder(sysdlg_text(gui_held_value(index, SYSDLG_S_FOLDER), SYSDLG_FOLDER_MAX));
    if (folder.empty()) folder = u".";
    std::u16string title = gui_property_text(index, SYSDLG_P_CAPTION, SYSDLG_TITLE_MAX);
    if (title.empty()) title = read ? u"Open" : u"Save As";
    std::u16string filters = filebox_build_filters(index);
    QwOpenFileName ofn{};
    ofn.lStructSize = 152;
    ofn.hwndOwner = (QwHwnd)owner;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = (uint32_t)(filter_index + 1);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = (uint32_t)SYSDLG_FILE_CHARS;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_LONGNAMES | OFN_EXPLORER | OFN_NOTESTFILECREATE | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                (multi ? OFN_ALLOWMULTISELECT : 0);
    bool ok = read ? qw_get_open_file_name(&ofn) : qw_get_save_file_name(&ofn);
    if (ok && gui_object_find(index)) {
        if (multi && ofn.nFileOffset > 0) file[ofn.nFileOffset - 1] = u'/';
        std::vector<std::u16string> names;
        for (size_t at = 0; at < SYSDLG_FILE_CHARS && file[at];) {
            std::u16string s(&file[at]);
            names.push_back(s);
            at += s.size() + 1;
        }
        if (names.empty()) names.push_back(u"");
        size_t slash = names[0].rfind(u'/');
        std::u16string dir = slash == std::u16string::npos ? u"" : names[0].substr(0, slash + 1);
        names[0] = slash == std::u16string::npos ? names[0] : names[0].substr(slash + 1);
        gui_held_set(index, SYSDLG_S_FOLDER, sysdlg_vector(dir));
        if (multi) {
            LocalRoot list;
            roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)names.size())));
            memset(ws_array_data(ws_ptr(list.value)), 0, names.size() * sizeof(Word));
            for (size_t i = 0; i < names.size(); i++) ws_array_data(ws_ptr(list.value))[i] = sysdlg_vector(names[i]);
            roots_unlink(&list);
            gui_held_set(index, GS_FILE, list.value);
        } else {
            gui_held_set(index, GS_FILE, sysdlg_vector(names[0]));
        }
        filebox_index_store(gui_object_get(index), (int32_t)ofn.nFilterIndex - 1);
    }
    sysdlg_finish(index, ok ? FILEBOX_OK : FILEBOX_CANCEL);
    return ok;
}

int browsebox_show(Word index, uint64_t owner) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    bool read = gui_rec_flags(r) & SYSDLG_FILEMODE_READ;
    int32_t six[GUI_STYLE_WORDS] = {};
    gui_read_six_ints(index, six);
    uint32_t flags = (uint32_t)six[0];
    if (!(flags & BIF_BROWSEFORPRINTER)) flags |= BIF_NEWDIALOGSTYLE;
    std::u16string root = gui_property_text(index, SYSDLG_P_STARTIN, SYSDLG_BROWSE_MAX);
    std::u16string title = gui_property_text(index, SYSDLG_P_CAPTION, SYSDLG_BROWSE_MAX);
    if (title.empty()) title = read ? u"Open" : u"Save As";
    QwBrowseInfo bi{(QwHwnd)owner, root.c_str(), title.c_str(), flags};
    char16_t path[260] = u"";
    bool ok = qw_browse_for_folder(&bi, path);
    if (ok && gui_object_find(index)) {
        std::u16string target = path;
        bool plain = !(flags & (BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER | BIF_BROWSEINCLUDEFILES));
        if (plain && (target.empty() || target.back() != u'/')) target.push_back(u'/');
        gui_held_set(index, SYSDLG_S_FOLDER, sysdlg_vector(target));
    }
    sysdlg_finish(index, ok ? FILEBOX_OK : FILEBOX_CANCEL);
    return 1;
}

int msgbox_show(Word index, uint64_t owner) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    uint32_t buttons = gui_rec_u32(r, GREC_MSGBOX_BUTTONS) & 0xFFFF, type = buttons;
    int def = (int)((gui_rec_flags(r) & GF_DEFAULT) >> GF_BITS7_8_SHIFT);
    type |= def == 2 ? MB_DEFBUTTON2 : def == 3 ? MB_DEFBUTTON3 : MB_DEFBUTTON1;
    switch (r[GREC_STYLE]) {
    case SYSDLG_INFO: type |= MB_ICONINFORMATION; break;
    case SYSDLG_WARN: type |= MB_ICONWARNING; break;
    case SYSDLG_ERROR: type |= MB_ICONERROR; break;
    case SYSDLG_QUERY: type |= MB_ICONQUESTION; break;
    default: break;
    }
    std::u16string caption = sysdlg_text(gui_held_value(index, SYSDLG_S_MSG_CAPTION), SIZE_MAX);
    std::u16string text = sysdlg_text(gui_held_value(index, GS_TEXT), SIZE_MAX);
    int32_t result = qw_message_box((QwHwnd)owner, text.c_str(), caption.c_str(), type);
    sysdlg_finish(index, mb_result_event(result, buttons & MB_TYPEMASK));
    return 1;
}

static void sysdlg_filebox_run(Word index, uint64_t owner) { filebox_show(index, owner); }
static void sysdlg_browsebox_run(Word index, uint64_t owner) { browsebox_show(index, owner); }
static void sysdlg_msgbox_run(Word index, uint64_t owner) { msgbox_show(index, owner); }

static const bool sysdlg_installed = [] {
    gui_filebox_run = sysdlg_filebox_run;
    gui_browsebox_run = sysdlg_browsebox_run;
    gui_msgbox_run = sysdlg_msgbox_run;
    return true;
}();
