// The development environment's file dialogs (see filedlg.h).
//
// Routines: FileModeTable, ws_filter_build, ide_file_mode_title, ws_file_initial_name,
// ws_file_dialog, ide_choose_file_dialog, loaddlg_hook, copydlg_hook, savedlg_hook,
// filedlg_choose_log.
#include "ide/filedlg.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "config.h"
#include "controls/pictures/resources.h"
#include "editor/status.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/system/shell.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "ide/idecommand.h"
#include "memory/ws.h"
#include "names/external/hostfile.h"
#include "session/logfile.h"
#include "session/winhelp.h"
#include "sysfns/sysvar.h"

bool filedlg_clear_flags;

namespace {

enum FileKind { FK_WORKSPACE, FK_SESSION, FK_LOG, FK_SOURCE };
enum FileHook { FH_NONE, FH_LOAD, FH_COPY, FH_SAVE };

struct FileMode {
    int32_t mode;
    const char16_t *title;
    FileKind kind;
    bool save;
    FileHook hook;
};
// The extension templates and their procedures by hook.
const char16_t *const FileHookTemplate[] = {nullptr, u"LoadExtension", u"CopyExtension", u"SaveExtension"};
const QwWndProc FileHookProc[] = {nullptr, loaddlg_hook, copydlg_hook, savedlg_hook};
const FileMode FileModeTable[] = {
    {IDE_FILE_LOAD, u"Load Workspace", FK_WORKSPACE, false, FH_LOAD},
    {IDE_FILE_SAVE_WS, u"Save Workspace", FK_WORKSPACE, true, FH_SAVE},
    {IDE_FILE_COPY, u"Copy Workspace", FK_WORKSPACE, false, FH_COPY},
    {IDE_FILE_PCOPY, u"PCopy Workspace", FK_WORKSPACE, false, FH_COPY},
    {IDE_FILE_DROP, u"Drop Workspace", FK_WORKSPACE, false, FH_NONE},
    {IDE_FILE_LOAD_SESSION, u"Load Session", FK_SESSION, false, FH_NONE},
    {IDE_FILE_SAVE_SESSION, u"Save Session", FK_SESSION, true, FH_NONE},
    {IDE_FILE_XLOAD, u"XLoad Workspace", FK_WORKSPACE, false, FH_LOAD},
    {IDE_FILE_LOG_OPEN, u"Load Log", FK_LOG, false, FH_NONE},
    {IDE_FILE_LOG_SAVE, u"Save Log", FK_LOG, true, FH_NONE},
    {IDE_FILE_SOURCE_OPEN, u"Open source file", FK_SOURCE, false, FH_NONE},
    {IDE_FILE_SOURCE_SAVE, u"Save source file", FK_SOURCE, true, FH_NONE},
};

const FileMode *file_mode(int32_t mode) {
    for (const FileMode &m : FileModeTable)
        if (m.mode == mode) return &m;
    return nullptr;
}

const size_t FILTER_MAX = 256, WORK_MAX = 512, FIELD_MAX = 1024, TITLE_MAX = 512;

// The fixed filters: the description and pattern, then all files.
std::u16string fixed_filter(FileKind kind) {
    static const char16_t *const texts[][2] = {
        {u"Session (*.qse)", u"*.qse"}, {u"Session log (*.qlf)", u"*.qlf"}, {u"Quorva source files (*.quorva)", u"*.quorva"}};
    const char16_t *const *t = texts[kind == FK_SESSION ? 0 : kind == FK_LOG ? 1 : 2];
    std::u16string f = t[0];
    f += u'\0';
    f += t[1];
    f += u'\0';
    f += u"All Files (*.*)";
    f += u'\0';
    f += u"*.*";
    f += u'\0';
    return f;
}

const char16_t *default_extension(FileKind kind) {
    switch (kind) {
    case FK_WORKSPACE: return ws_ext_default(0);
    case FK_SESSION: return u".qse";
    case FK_LOG: return u".qlf";
    default: return u".quorva";
    }
}

std::u16string utf16_of(const char32_t *s, size_t limit) {
    std::u16string out;
    for (; s && *s && out.size() < limit; s++) {
        if (*s >= 0x10000) {
            if (out.size() + 2 > limit) break;
            out += (char16_t)(0xD800 + ((*s - 0x10000) >> 10));
            out += (char16_t)(0xDC00 + ((*s - 0x10000) & 0x3FF));
        } else {
            out += (char16_t)*s;
        }
    }
    return out;
}

std::u32string utf32_of(const char16_t *s) {
    std::u32string out;
    for (; s && *s; s++) {
        char32_t c = *s;
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(*++s - 0xDC00);
        out += c;
    }
    return out;
}

std::u16string workspace_id() {
    Word v = wsid_value();
    if (!ws_is_block(v)) return u"";
    const Word *r = ws_ptr(v);
    std::u32string id((const char32_t *)ws_array_data(const_cast<Word *>(r)), (size_t)ws_array_count(r));
    return utf16_of(id.c_str(), 500);
}

std::u16string current_directory() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return u"";
    std::u32string s;
    // The folder's bytes as UTF-8.
    for (size_t i = 0; buf[i];) {
        unsigned char c = (unsigned char)buf[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && buf[i + k]; k++) v = v << 6 | ((unsigned char)buf[i + k] & 0x3F);
        s += v;
        i += (size_t)n;
    }
    return utf16_of(s.c_str(), WORK_MAX - 1);
}

// The mode cell of a running extension dialog.
const int32_t WPROP_FILE_MODE_CELL = 110;

int64_t hook_switch(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp, int32_t checked_mode, int32_t clear_mode) {
    if (msg == WM_INITDIALOG) {
        const QwOpenFileName *ofn = (const QwOpenFileName *)(intptr_t)lp;
        int32_t *cell = ofn ? (int32_t *)(intptr_t)ofn->lCustData : nullptr;
        wprop_set((uint64_t)dlg, WPROP_FILE_MODE_CELL, (uint64_t)(intptr_t)cell);
        qw_check_dlg_button(dlg, FILEDLG_SWITCH_BOX, cell && *cell == checked_mode ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    }
    if (msg == WM_COMMAND && (wp & 0xFFFF) == (uint64_t)FILEDLG_SWITCH_BOX) {
        if (int32_t *cell = (int32_t *)(intptr_t)wprop_get((uint64_t)dlg, WPROP_FILE_MODE_CELL))
            *cell = qw_is_dlg_button_checked(dlg, FILEDLG_SWITCH_BOX) == BST_CHECKED ? checked_mode : clear_mode;
        return 1;
    }
    return 0;
}

}  // namespace

const std::u16string &ws_filter_build(bool rebuild) {
    static std::u16string filter;
    if (!filter.empty() && !rebuild) return filter;
    std::u16string all = u"All Files (*.*)";
    all += u'\0';
    all += u"*.*";
    all += u'\0';
    all += u'\0';
    std::u16string patterns;
    const char16_t *list = ws_ext_list(nullptr);
    bool fits = true;
    for (const char16_t *p = list ? list : u""; *p;) {
        const char16_t *end = p;
        while (*end && *end != u':') end++;
        if (end > p) patterns += u"*" + std::u16string(p, end) + u";";
        p = *end ? end + 1 : end;
    }
    std::u16string ws = u"Workspaces";
    ws += u'\0';
    ws += patterns;
    ws += u'\0';
    fits = !patterns.empty() && ws.size() + all.size() <= FILTER_MAX;
    filter = fits ? ws + all : all;
    return filter;
}

const char16_t *ide_file_mode_title(int32_t mode) {
    const FileMode *m = file_mode(mode);
    return m ? m->title : nullptr;
}

void ws_file_initial_name(int32_t mode, std::u16string *file, std::u16string *folder) {
    const FileMode *m = file_mode(mode);
    file->clear();
    folder->clear();
    if (!m) return;
    std::u16string name;
    switch (m->kind) {
    case FK_WORKSPACE: name = workspace_id(); break;
    case FK_SESSION: {
        char16_t path[WORK_MAX] = {};
        const char16_t *resource = nullptr;
        int32_t number = 0;
        if (Word object = gui_current_object_index()) gui_file_property(object, path, u".QSE", WORK_MAX, &resource, &number);
        name = path;
        if (name.empty()) {
            char16_t documents[QW_MAX_PATH] = {};
            qw_sh_get_folder_path(0, CSIDL_PERSONAL, 0, 0, documents);
            name = documents[0] ? std::u16string(documents) + u"/def.qse" : u"def.qse";
        }
        break;
    }
    case FK_LOG: name = utf16_of(session_log_current_name(), WORK_MAX - 1); break;
    default: break;
    }
    if (name.size() > WORK_MAX - 1) name.resize(WORK_MAX - 1);
    size_t slash = name.find_last_of(u'/');
    size_t start = slash == std::u16string::npos ? 0 : slash + 1;
    std::u16string base = name.substr(start), directory = name.substr(0, start);
    size_t dot = base.find_last_of(u'.');
    bool has_extension = dot != std::u16string::npos && base != u".." && !(dot == 0 && base.find(u'.', 1) == std::u16string::npos);
    *file = has_extension || base.empty() ? base : base + default_extension(m->kind);
    if (file->size() > FIELD_MAX - 1) file->resize(FIELD_MAX - 1);
    *folder = directory.empty() ? current_directory() : directory;
    if (folder->size() > 1 && folder->back() == u'/') folder->pop_back();
}

int32_t ws_file_dialog(QwHwnd owner, char32_t *result, int32_t mode) {
    result[0] = 0;
    const FileMode *m = file_mode(mode);
    if (!m) return mode;
    const std::u16string filter = m->kind == FK_WORKSPACE ? ws_filter_build() : fixed_filter(m->kind);
    char16_t title[TITLE_MAX];
    caption_expand(caption_setting(u"FILEOPEN", u"{TITLE}"), m->title, title, TITLE_MAX);
    std::u16string file, folder;
    ws_file_initial_name(mode, &file, &folder);
    char16_t field[FIELD_MAX] = {};
    std::char_traits<char16_t>::copy(field, file.c_str(), file.size() + 1);
    int32_t cell = mode;
    if (m->hook == FH_SAVE) filedlg_clear_flags = false;
    QwOpenFileName ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = field;
    ofn.nMaxFile = FIELD_MAX;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title;
    ofn.lCustData = (int64_t)(intptr_t)&cell;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE |
                OFN_ENABLESIZING;
    // The mode's extension from the resource library, when it holds one.
    size_t template_size = 0;
    uint8_t *extension = m->hook != FH_NONE ? res_find(RES_LIBRARY, RES_T_DIALOG, FileHookTemplate[m->hook], &template_size) : nullptr;
    if (extension) {
        ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_EXPLORER | OFN_LONGNAMES;
        ofn.hInstance = extension;
        ofn.lpfnHook = FileHookProc[m->hook];
    }
    bool chosen = m->save ? qw_get_save_file_name(&ofn) : qw_get_open_file_name(&ofn);
    free(extension);
    if (chosen) {
        std::u32string s = utf32_of(field);
        if (s.size() < (size_t)IDE_FILE_NAME_MAX) std::char_traits<char32_t>::copy(result, s.c_str(), s.size() + 1);
    }
    if (owner) qw_update_window(owner);
    return cell;
}

int32_t ide_choose_file_dialog(int32_t mode, char32_t *name, bool *ticked) {
    char32_t chosen[IDE_FILE_NAME_MAX] = {};
    int32_t answer = ws_file_dialog(sm_main_window, chosen, mode);
    name[0] = 0;
    if (ticked) *ticked = filedlg_clear_flags;
    if (!chosen[0]) return 0;
    std::u32string path = chosen;
    if (path[0] != U'/') {
        std::u32string here = utf32_of(current_directory().c_str());
        path = here + (here.size() > 1 ? U"/" : U"") + path;
    }
    if (path.size() >= (size_t)IDE_FILE_NAME_MAX) return 0;  // dropped rather than cut
    std::char_traits<char32_t>::copy(name, path.c_str(), path.size() + 1);
    return answer;
}

int64_t loaddlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp) {
    return hook_switch(dlg, msg, wp, lp, IDE_FILE_LOAD, IDE_FILE_XLOAD);
}

int64_t copydlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp) {
    return hook_switch(dlg, msg, wp, lp, IDE_FILE_PCOPY, IDE_FILE_COPY);
}

int64_t savedlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t) {
    if (msg == WM_INITDIALOG) {
        filedlg_clear_flags = false;
        qw_check_dlg_button(dlg, FILEDLG_CLEAR_FLAGS_BOX, BST_UNCHECKED);
        return 1;
    }
    if (msg == WM_COMMAND && (wp & 0xFFFF) == (uint64_t)FILEDLG_CLEAR_FLAGS_BOX) {
        filedlg_clear_flags = qw_is_dlg_button_checked(dlg, FILEDLG_CLEAR_FLAGS_BOX) == BST_CHECKED;
        return 1;
    }
    return 0;
}

bool filedlg_choose_log(bool save, const char32_t *, std::u32string *chosen) {
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    if (!ide_choose_file(save ? IDE_FILE_LOG_SAVE : IDE_FILE_LOG_OPEN, name, &ticked) || !name[0]) return false;
    *chosen = name;
    return true;
}
