// The Create bound file dialog: a Save As request with the extension panel's hook.
//
// The system's Save As dialog is reached through bind_save_as (none in this build, which
// reads as cancelled). The hook is the panel's procedure: the panel is a child of the Save As
// dialog, so every control is found by number from either (dlg_find_control). The hook keeps
// the record, a working copy of its flags and the selected type for the one dialog that can
// be open; the record's flags and type change only when Save is accepted.
#include "ide/binddlg.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "config.h"
#include "gui/events/forms.h"
#include "host/window/classes.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "session/dlgsub.h"
#include "sysfns/syscmds/help.h"
#include "sysfns/syscmds/wscmds.h"

int (*bind_save_as)(BindSaveAs *request) = nullptr;
int (*bind_open_file)(BindOpenFile *request) = nullptr;

namespace {

const size_t BINDDLG_PATH = 260;

// The check boxes in BindFlags bit order of the table: (control, mask).
struct BinddlgBox {
    uint64_t id;
    int32_t mask;
};
const BinddlgBox BinddlgBoxes[] = {{4099, BIND_CONSOLE},   {4100, BIND_NOT_INTERACTIVE}, {4101, BIND_RUNTIME},
                                   {4106, BIND_KEEP},      {4128, BIND_MANIFEST},        {20480, BIND_NET_SIGN},
                                   {20481, BIND_NET_OPT7}, {20487, BIND_NET_OPT8}};

const char16_t *const BinddlgIsolationTexts[] = {
    u"Each host process has a single workspace", u"Each AppDomain has its own workspace",
    u"Each assembly has its own workspace",
    u"Each assembly attempts to use local bridge and interpreter libraries"};

// What each type shows and hides of the panel (0 ends a list).
const uint64_t BINDDLG_NET_GROUP[] = {20480, 20481, 20482, 20483, 20484, 20485, 20487, 0};
struct BinddlgLayout {
    bool standard;
    uint64_t shown[16], hidden[24];
};
const BinddlgLayout BinddlgLayouts[BIND_TYPES] = {
    {true, {4101, 4144}, {4099, 4102, 4103, 4104, 4105, 4106, 4120, 4128, 12288, 12289, 16384, 16385}},
    {true, {4101, 4144}, {4099, 4102, 4103, 4104, 4105, 4106, 4120, 4128, 12288, 12289, 16384, 16385}},
    {true,
     {4101, 4102, 4103, 4144, 12288, 12289, 20480, 20481, 20482, 20483, 20484, 20485, 4120, 20487},
     {4099, 4104, 4105, 4106, 4128, 16384, 16385}},
    {true, {4101, 4099, 4102, 4103, 4104, 4105, 4120, 4128, 4144}, {4106, 12288, 12289, 16384, 16385}},
    {false, {4101, 4102, 4103, 4104, 4105, 4120}, {4099, 4106, 4128, 4144, 12288, 12289, 16384, 16385}},
    {true, {4101, 4099, 4102, 4103, 4104, 4105, 4120, 4128, 4144}, {4106, 12288, 12289, 16384, 16385}},
};
// The Save As dialog's controls the panel never disables.
const uint64_t BINDDLG_KEPT[] = {1, 2, 1038, 1089, 1136};

// The browse button's filters.
const char16_t BINDDLG_KEY_FILTER[] = u"Key Files (*.snk, *.pfx)\0*.snk;*.pfx\0All Files (*.*)\0*.*\0";
const char16_t BINDDLG_ICON_FILTER[] = u"Icon files (*.ico)\0*.ico\0";

// The one dialog's state; the request is the running Save As dialog's (its current folder).
BindOptions *binddlg_record;
const BindSaveAs *binddlg_request;
int32_t binddlg_flags;
int binddlg_type;

std::u16string binddlg_text(QwHwnd w) {
    char16_t buf[BINDDLG_PATH * 2];
    int n = w ? qw_get_window_text(w, buf, (int)std::size(buf)) : 0;
    return std::u16string(buf, n > 0 ? (size_t)n : 0);
}

void binddlg_show(QwHwnd dialog, uint64_t id, bool show) {
    if (QwHwnd w = dlg_find_control(dialog, id)) qw_show_window(w, show ? SW_SHOW : SW_HIDE);
}

void binddlg_enable(QwHwnd dialog, uint64_t id, bool enable) {
    if (QwHwnd w = dlg_find_control(dialog, id)) qw_enable_window(w, enable);
}

bool binddlg_checked(QwHwnd dialog, uint64_t id) {
    QwHwnd w = dlg_find_control(dialog, id);
    return w && qw_send(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The .NET key-file controls follow the signing box.
void binddlg_enable_signing(QwHwnd dialog) {
    bool on = binddlg_checked(dialog, 20480);
    for (uint64_t id : {20481, 20482, 20483, 20484, 20485, 4120}) binddlg_enable(dialog, id, on);
}

// The program folder, "/", the program's name, a blank and the quoted workspace name: the
// command line of an out-of-process server (one program here: the runtime box changes nothing).
std::u16string binddlg_server_command_line() {
    const char16_t *folder = config_get(u"QUORVA");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    const char *base = strrchr(exe, '/');
    char16_t name[BINDDLG_PATH];
    utf16_from_utf8(name, BINDDLG_PATH, base ? base + 1 : exe, strlen(base ? base + 1 : exe));
    char16_t ws[BINDDLG_PATH];
    wsid_to_wide(ws, BINDDLG_PATH);
    return std::u16string(folder ? folder : u"") + u"/" + name + u" \"" + ws + u"\"";
}

void binddlg_default_command_line(QwHwnd panel, int type, const char16_t *stored) {
    if (type == BIND_ACTIVEX || type == BIND_INPROC) return;
    QwHwnd field = dlg_find_control(panel, 4102);
    if (!field) return;
    if (stored[0]) qw_set_window_text(field, stored);
    else if (type == BIND_OOP_SERVER) qw_set_window_text(field, binddlg_server_command_line().c_str());
}

// A field's text into a record's field of capacity units.
void binddlg_read_field(QwHwnd dialog, uint64_t id, char16_t *field, size_t capacity) {
    std::u16string t = binddlg_text(dlg_find_control(dialog, id)).substr(0, capacity - 1);
    memcpy(field, t.c_str(), (t.size() + 1) * sizeof(char16_t));
}

bool binddlg_readable(const char16_t *name, bool icon) {
    char path[BINDDLG_PATH * 3 + 1];
    utf8_from_utf16(path, sizeof path, name, std::char_traits<char16_t>::length(name));
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    uint8_t head[4] = {0, 0, 0, 0};
    bool ok = !icon || (fread(head, 1, 4, f) == 4 && (head[2] | head[3] << 8) == 1);
    fclose(f);
    return ok;
}

// Save pressed: the fields read and checked for the type now selected. Answers 1 to keep the
// dialog open.
int binddlg_file_ok(QwHwnd panel, const BindSaveAs *request) {
    QwHwnd dialog = qw_get_parent(panel);
    BindOptions *o = binddlg_record;
    int type = binddlg_type;
    const char16_t *folder = request ? request->folder : u"";
    char16_t *file = nullptr;
    if (type == BIND_LIBRARY) {
        binddlg_read_field(panel, 20482, o->key_file, BINDDLG_PATH);
        file = o->key_file;
    } else if (type >= BIND_NATIVE_EXE) {
        binddlg_read_field(panel, 4104, o->icon_file, BINDDLG_PATH);
        file = o->icon_file;
    }
    if (type >= BIND_LIBRARY) binddlg_read_field(panel, 4102, o->command_line, BINDDLG_PATH);
    if (file && file[0]) path_complete_from_folder(file, BINDDLG_PATH, folder);
    if (type == BIND_LIBRARY && (binddlg_flags & BIND_NET_SIGN) && !binddlg_readable(o->key_file, false)) {
        msg_box_fmt("Specified key file does not exist");
        return 1;
    }
    if (type == BIND_LIBRARY) bind_dlg_isolation_warning(dialog);
    if (type >= BIND_NATIVE_EXE && o->icon_file[0] && !binddlg_readable(o->icon_file, true)) {
        msg_box_fmt("Specified icon file does not exist");
        return 1;
    }
    o->flags = binddlg_flags;
    o->file_type = type;
    return 0;
}

void binddlg_init(QwHwnd panel, BindOptions *o) {
    QwHwnd dialog = qw_get_parent(panel);
    binddlg_record = o;
    binddlg_flags = o->flags;
    if (QwHwnd combo = dlg_find_control(panel, 12289)) {
        for (const char16_t *t : BinddlgIsolationTexts) qw_send(combo, CB_ADDSTRING, 0, (int64_t)t);
        qw_send(combo, CB_SETCURSEL, (uint64_t)o->isolation_mode, 0);
    }
    for (const BinddlgBox &b : BinddlgBoxes)
        if (QwHwnd w = dlg_find_control(panel, b.id))
            qw_send(w, BM_SETCHECK, (o->flags & b.mask) ? BST_CHECKED : BST_UNCHECKED, 0);
    binddlg_type = bind_dlg_type_changed(dialog);
    binddlg_default_command_line(panel, binddlg_type, o->command_line);
    bind_dlg_layout(dialog, binddlg_type);
    if (QwHwnd w = dlg_find_control(panel, 4104)) qw_set_window_text(w, o->icon_file);
    if (QwHwnd w = dlg_find_control(panel, 20482)) qw_set_window_text(w, o->key_file);
    qw_post(panel, BINDDLG_RELAYOUT, 0, 0);
}

// A control's rectangle in the panel's client coordinates.
QwRect binddlg_rect_in(QwHwnd panel, QwHwnd w) {
    QwRect r{0, 0, 0, 0};
    qw_get_window_rect(w, &r);
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(panel, &a);
    qw_screen_to_client(panel, &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

// The panel's buttons line up under the Save As dialog's Cancel button, its fields end where
// the type combo ends, and the separator runs above the runtime box.
void binddlg_size(QwHwnd panel) {
    QwHwnd dialog = qw_get_parent(panel);
    QwHwnd cancel = dlg_find_control(dialog, 2), combo = dlg_find_control(dialog, 1136);
    if (!cancel || !combo) return;
    QwRect c = binddlg_rect_in(panel, cancel), t = binddlg_rect_in(panel, combo);
    for (uint64_t id : {4120, 4144})
        if (QwHwnd w = dlg_find_control(panel, id)) {
            QwRect r = binddlg_rect_in(panel, w);
            qw_move_window(w, c.left, r.top, c.right - c.left, r.bottom - r.top, true);
        }
    for (uint64_t id : {4102, 4104, 20482, 12289})
        if (QwHwnd w = dlg_find_control(panel, id)) {
            QwRect r = binddlg_rect_in(panel, w);
            int32_t h = t.bottom - t.top + (id == 12289 ? 200 : 0);
            qw_move_window(w, r.left, r.top, t.right - r.left, h, true);
        }
    QwHwnd line = dlg_find_control(panel, 4108), box = dlg_find_control(panel, 4101),
           browse = dlg_find_control(panel, 4120);
    if (line && box && browse) {
        QwRect b = binddlg_rect_in(panel, box), e = binddlg_rect_in(panel, browse);
        qw_move_window(line, b.left, b.top - 4, e.right - b.left, 2, true);
    }
}

void binddlg_command(QwHwnd panel, uint64_t id) {
    BindOptions *o = binddlg_record;
    for (const BinddlgBox &b : BinddlgBoxes)
        if (dlg_find_control(panel, b.id))
            binddlg_flags = binddlg_checked(panel, b.id) ? binddlg_flags | b.mask : binddlg_flags & ~b.mask;
    if (QwHwnd combo = dlg_find_control(panel, 12289)) {
        int64_t sel = qw_send(combo, CB_GETCURSEL, 0, 0);
        if (sel >= 0) o->isolation_mode = (int32_t)sel;
    }
    o->unicode_flags = 2;
    if (id == 4144) bind_version_data_edit((uint64_t)panel, o, 1);
    if (id == 20480 || id == 20481) binddlg_enable_signing(panel);
    if (id == 4120) {
        QwHwnd dialog = qw_get_parent(panel), key = dlg_find_control(panel, 20482);
        if (key && qw_is_window_visible(key)) bind_dlg_browse(dialog, key, u"Select Key File", BINDDLG_KEY_FILTER);
        else if (QwHwnd icon = dlg_find_control(panel, 4104))
            bind_dlg_browse(dialog, icon, u"Select Icon", BINDDLG_ICON_FILTER);
    }
    // 4101 with type 4 would swap the executable's name: one program here, so the command
    // line stays.
}

}  // namespace

QwHwnd dlg_find_control(QwHwnd window, uint64_t id) {
    if (!window) return 0;
    if ((uint64_t)qw_get_window_long(window, GWL_ID) == id && qw_get_parent(window)) return window;
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
        if (QwHwnd found = dlg_find_control(c, id)) return found;
    }
    return 0;
}

void path_complete_from_folder(char16_t *name, size_t capacity, const char16_t *folder) {
    std::u16string n = name;
    if (n.find(u':') != std::u16string::npos || n[0] == u'/') return;
    std::u16string full = std::u16string(folder) + u"/" + n;
    if (full.size() >= capacity) return;
    memcpy(name, full.c_str(), (full.size() + 1) * sizeof(char16_t));
}

void bind_dlg_browse(QwHwnd dialog, QwHwnd field, const char16_t *title, const char16_t *filter) {
    BindOpenFile r;
    memset(&r, 0, sizeof r);
    r.owner = dialog;
    r.title = title;
    r.filter = filter;
    r.filter_index = 1;
    r.default_ext = u"ico";
    std::u16string t = binddlg_text(field).substr(0, BINDDLG_PATH - 1);
    memcpy(r.file, t.c_str(), (t.size() + 1) * sizeof(char16_t));
    if (r.file[0] && binddlg_request && binddlg_request->folder[0])
        path_complete_from_folder(r.file, BINDDLG_PATH, binddlg_request->folder);
    std::u16string file = r.file;
    size_t cut = file.find_last_of(u'/');
    if (cut != std::u16string::npos) {
        std::u16string folder = file.substr(0, cut ? cut : 1);
        memcpy(r.folder, folder.c_str(), (folder.size() + 1) * sizeof(char16_t));
    }
    if (!bind_open_file || !bind_open_file(&r)) return;
    r.file[BINDDLG_PATH - 1] = 0;
    qw_set_window_text(field, r.file);
}

int bind_dlg_type_changed(QwHwnd dialog) {
    QwHwnd combo = dlg_find_control(dialog, 1136);
    int type = combo ? (int)qw_send(combo, CB_GETCURSEL, 0, 0) : -1;
    if (type < 0 || type >= BIND_TYPES || type == BIND_OOP_SERVER) return type;
    QwHwnd field = dlg_find_control(dialog, 1148);
    if (!field) return type;
    // The extension is the four characters before the filter text's closing parenthesis.
    std::u16string filter = BindTypeTable[type].filter;
    std::u16string ext = filter.substr(filter.size() - 5, 4);
    std::u16string name = binddlg_text(field).substr(0, BINDDLG_PATH);
    if (name.size() > 3 && name[name.size() - 4] == u'.') name.replace(name.size() - 4, 4, ext);
    else if (!name.empty()) name += ext;
    qw_set_window_text(field, name.c_str());
    return type;
}

void bind_dlg_enable_standard(QwHwnd dialog, bool enable, QwHwnd panel) {
    for (QwHwnd c = qw_get_window(dialog, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        uint64_t id = (uint64_t)qw_get_window_long(c, GWL_ID);
        bool kept = c == panel;
        for (uint64_t k : BINDDLG_KEPT) kept |= id == k;
        if (!kept) qw_enable_window(c, enable);
    }
    // The file list's items greyed with it.
    if (QwHwnd list = dlg_find_control(dialog, 1121)) {
        qw_send(list, LVM_SETTEXTCOLOR, 0, qw_get_sys_color(enable ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        qw_invalidate_rect(list, nullptr, true);
    }
}

void bind_dlg_layout(QwHwnd dialog, int type) {
    if (type < 0 || type >= BIND_TYPES) return;
    const BinddlgLayout &l = BinddlgLayouts[type];
    binddlg_enable(dialog, 4120, true);
    QwHwnd panel = 0;
    if (QwHwnd any = dlg_find_control(dialog, 4101)) panel = qw_get_parent(any);
    bind_dlg_enable_standard(dialog, l.standard, panel);
    for (const uint64_t *id = l.shown; *id; id++) binddlg_show(dialog, *id, true);
    for (const uint64_t *id = l.hidden; *id; id++) binddlg_show(dialog, *id, false);
    if (type != BIND_LIBRARY)
        for (const uint64_t *id = BINDDLG_NET_GROUP; *id; id++) binddlg_show(dialog, *id, false);
    else binddlg_enable_signing(dialog);
}

void bind_dlg_isolation_warning(QwHwnd dialog) {
    const BindOptions *o = binddlg_record;
    if (o->isolation_mode == 2 || o->isolation_mode == 3 || !o->command_line[0]) return;
    MsgRemember remember{u"IsolationAndCommandLineWarning", 0, nullptr, 0, 0, 0};
    gui_task_message_box((uint64_t)dialog,
                         u"The command line for a .Net assembly should only be set for an \"Isolation Mode\" of "
                         u"\"Assembly\" or \"Local\",or for an \"Isolation Mode\" of \"AppDomain\" when only a "
                         u"single Quorva assembly will be loaded into the AppDomain.",
                         u"Create bound file", MB_ICONINFORMATION, 0, &remember);
}

int64_t bind_dlg_hook(QwHwnd panel, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG:
        binddlg_init(panel, (BindOptions *)lp);
        return 1;
    case BINDDLG_RELAYOUT:
        bind_dlg_layout(qw_get_parent(panel), binddlg_type);
        return 1;
    case WM_COMMAND:
        binddlg_command(panel, wp & 0xFFFF);
        return 0;
    case WM_SIZE:
        binddlg_size(panel);
        return 0;
    case WM_HELP: {
        const QwHelpInfo *info = (const QwHelpInfo *)lp;
        return info ? help_dialog_help((intptr_t)panel, info->ctrl_id) : 0;
    }
    case WM_NOTIFY: {
        const BindNotify *n = (const BindNotify *)lp;
        if (n->hdr.code == CDN_TYPECHANGE) {
            QwHwnd dialog = qw_get_parent(panel);
            binddlg_type = bind_dlg_type_changed(dialog);
            binddlg_record->file_type = binddlg_type;
            bind_dlg_layout(dialog, binddlg_type);
            binddlg_default_command_line(panel, binddlg_type, binddlg_record->command_line);
            return 0;
        }
        if (n->hdr.code == CDN_FILEOK) return binddlg_file_ok(panel, n->request);
        return 0;
    }
    default:
        return 0;
    }
}

// Removes a workspace extension from the end of the record's name and stops the search.
static int bind_strip_extension(const char16_t *extension, const char32_t *, void *user) {
    char16_t *name = (char16_t *)user;
    size_t n = std::char_traits<char16_t>::length(name), k = std::char_traits<char16_t>::length(extension);
    if (!k || k > n) return 1;
    for (size_t i = 0; i < k; i++) {
        char16_t a = name[n - k + i], b = extension[i];
        if (a < 128 && b < 128 && (a | 0x20) != (b | 0x20)) return 1;
        if ((a >= 128 || b >= 128) && a != b) return 1;
    }
    name[n - k] = 0;
    return 0;
}

int bind_file_dialog(BindOptions *o, uint64_t owner) {
    BindSaveAs r;
    memset(&r, 0, sizeof r);
    r.owner = owner;
    r.title = u"Create bound file";
    r.filter_index = o->file_type + 1;
    r.file = o->output_file;
    r.overwrite_prompt = o->file_type != BIND_OOP_SERVER;
    r.hook = bind_dlg_hook;
    r.template_name = u"BindExtension";
    r.custom = (int64_t)o;
    char32_t name32[BINDDLG_PATH];
    utf16z_to_utf32(name32, BINDDLG_PATH, o->output_file);
    ext_try_each(&WsExtList, bind_strip_extension, name32, o->output_file);
    std::u16string out = o->output_file;
    size_t cut = out.find_last_of(u"/:\\");
    std::u16string folder = cut == std::u16string::npos ? u"." : out.substr(0, cut);
    memcpy(r.folder, folder.c_str(), (std::min(folder.size(), BINDDLG_PATH - 1)) * sizeof(char16_t));
    binddlg_request = &r;
    int saved = bind_save_as ? bind_save_as(&r) : 0;
    binddlg_request = nullptr;
    if (!saved) return 0;
    if ((o->flags & (BIND_CONSOLE | BIND_RUNTIME)) == BIND_CONSOLE) o->flags |= BIND_RUNTIME;
    o->file_type = r.filter_index - 1;
    if (o->file_type < 0 || o->file_type >= BIND_TYPES) return 0;
    std::u16string name = o->output_file;
    size_t slash = name.find_last_of(u'/');
    if (name.find(u'.', slash == std::u16string::npos ? 0 : slash) == std::u16string::npos) {
        name += BindTypeTable[o->file_type].pattern + 1;
        if (name.size() < BINDDLG_PATH) memcpy(o->output_file, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    }
    return 1;
}
