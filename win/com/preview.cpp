// Preview handlers (see preview.h).
//
// A handler's family: the main object's first class word points to itself and its second to
// the PreviewState; each sub-object's first word points to the main object. Every object's
// QueryInterface, AddRef and Release are the main object's, so the family has one count.
#include "com/preview.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app.h"
#include "core/parseint.h"
#include "editor/editkind.h"
#include "editor/open.h"
#include "editor/status.h"
#include "embed.h"
#include "err.h"
#include "gui/windows/statusind.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "ide/explorer/explframe.h"
#include "memory/fileio.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "editor/wintable.h"
#include "names/ns.h"
#include "session/keytable.h"
#include "session/winhelp.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/image.h"
#include "com/server/axinterfaces.h"
#include "host/com/comruntime.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "memory/wfmt.h"
#include "threads/xthread.h"

const ComGuid CLSID_QuorvaWorkspacePreview = {0x3E0A5B71, 0x94C2, 0x4F6D, {0x8A, 0x1B, 0x52, 0xC7, 0x0E, 0x9D, 0x46, 0x21}};
const ComGuid CLSID_QuorvaSourcePreview = {0x3E0A5B72, 0x94C2, 0x4F6D, {0x8A, 0x1B, 0x52, 0xC7, 0x0E, 0x9D, 0x46, 0x21}};
const ComGuid IID_IPreviewHandler = {0x8895B1C6, 0xB41F, 0x4C1C, {0xA5, 0x62, 0x0D, 0x56, 0x42, 0x50, 0x83, 0x6F}};
const ComGuid IID_IInitializeWithFile = {0xB7D14566, 0x0509, 0x4CCE, {0xA7, 0x1F, 0x0A, 0x55, 0x42, 0x33, 0xBD, 0x9B}};
const ComGuid IID_IInitializeWithStream = {0xB824B49D, 0x22AC, 0x4161, {0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F}};
const ComGuid IID_IObjectWithSite = {0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
const ComGuid IID_IPreviewHandlerVisuals = {0x196BF9A5, 0xB346, 0x4EF0, {0xAA, 0x1E, 0x5D, 0xCD, 0xB7, 0x67, 0x68, 0xB1}};
const ComGuid IID_IPreviewHandlerFrame = {0xFEC87AAF, 0x35F9, 0x447A, {0xAD, 0xB7, 0x20, 0x23, 0x44, 0x91, 0x40, 0x1A}};

namespace {

enum PreviewSub { SUB_FILE, SUB_WINDOW, SUB_FACTORY, SUB_SITE, SUB_VISUALS, SUBS };

struct PreviewState {
    int kind;
    ComObject *subs[SUBS];
    ComObject *site, *frame;
    QwHwnd preview_window, parent;
    int32_t editor_id;
    QwRect rect;
    char16_t path[PREVIEW_PATH_MAX + 1];
    uint32_t mode;
    QwLogFont font;
    bool font_given;
    QwGdiObj font_handle;
    uint32_t cookie;
};

}  // namespace

void (*preview_end)(int code) = app_exit;

namespace {

// The handlers registered as class objects (until their last release), and the end of the
// process under way.
ComObject *preview_registered[2];
bool preview_ending;

ComObject *preview_main(ComObject *o) { return reinterpret_cast<ComObject *>(com_words(o)[0]); }
PreviewState *preview_state(ComObject *o) { return reinterpret_cast<PreviewState *>(com_words(preview_main(o))[1]); }

HResult ph_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!iid) return COM_E_NOINTERFACE;
    ComObject *main = preview_main(self);
    PreviewState *s = preview_state(self);
    const std::pair<const ComGuid *, ComObject *> answers[] = {
        {&IID_IUnknown, main}, {&IID_IPreviewHandler, main}, {&IID_IPreviewHandlerVisuals, s->subs[SUB_VISUALS]},
        {&IID_IOleWindow, s->subs[SUB_WINDOW]}, {&IID_IInitializeWithFile, s->subs[SUB_FILE]},
        {&IID_IClassFactory, s->subs[SUB_FACTORY]}, {&IID_IObjectWithSite, s->subs[SUB_SITE]},
    };
    for (auto [id, object] : answers)
        if (com_guid_equal(*iid, *id)) {
            *out = object;
            main->count++;
            return COM_S_OK;
        }
    return COM_E_NOINTERFACE;
}

uint32_t ph_addref(ComObject *self) { return (uint32_t)++preview_main(self)->count; }

void ph_free(ComObject *main) {
    PreviewState *s = preview_state(main);
    for (ComObject *&r : preview_registered)
        if (r == main) r = nullptr;
    if (s->frame) com_release(s->frame);
    if (s->site) com_release(s->site);
    if (s->font_handle) qw_delete_object(s->font_handle);
    if (s->preview_window && qw_is_window(s->preview_window)) qw_destroy_window(s->preview_window);
    for (ComObject *sub : s->subs)
        if (sub) com_object_free(sub);
    free(s);
    com_object_free(main);
}

uint32_t ph_release(ComObject *self) {
    ComObject *main = preview_main(self);
    if (main->count > 0) main->count--;
    int32_t left = main->count;
    PreviewState *s = preview_state(main);
    if (left == 1 && s->cookie) {
        uint32_t cookie = s->cookie;
        s->cookie = 0;
        CoRevokeClassObject(cookie);
    }
    if (left == 0) {
        ph_free(main);
        if (preview_ending) return 0;
        // Each preview runs in a process of its own: the classes still registered go with it.
        preview_ending = true;
        for (ComObject *other : preview_registered)
            if (other) {
                uint32_t cookie = preview_state(other)->cookie;
                preview_state(other)->cookie = 0;
                if (cookie) CoRevokeClassObject(cookie);  // COM's reference: the last one unless a client holds it
            }
        preview_end(0);
        preview_ending = false;  // only a test's own end comes back
    }
    return (uint32_t)left;
}

// ---- IPreviewHandler ----

HResult ph_set_window(ComObject *self, QwHwnd parent, const QwRect *rect) {
    PreviewState *s = preview_state(self);
    s->parent = parent;
    if (rect) s->rect = *rect;
    return COM_S_OK;
}
HResult ph_set_rect(ComObject *self, const QwRect *rect) {
    if (!rect) return COM_E_INVALIDARG;
    PreviewState *s = preview_state(self);
    s->rect = *rect;
    if (s->preview_window)
        qw_move_window(s->preview_window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                       true);
    return COM_S_OK;
}
// ---- The previews ----

// The navigator window of the process's workspace preview (one a process), while it lives.
QwHwnd preview_navigator;

// The interpreter: the program's own, or the embedded one started now.
bool preview_start() { return err_main_started || embed_init_once(u""); }

// The host's font made the APL font for the session's views; the workspace preview also keeps
// the host's font itself for its windows.
void preview_fonts(PreviewState *s) {
    if (!s->font_given) return;
    QwLogFont apl = s->font;
    memset(apl.lfFaceName, 0, sizeof apl.lfFaceName);
    memcpy(apl.lfFaceName, u"APL385 Unicode", 14 * sizeof(char16_t));
    QwGdiObj font = qw_create_font_indirect(&apl);
    if (font && sm_main_window) qw_send(sm_main_window, WM_SETFONT, font, 1);
    if (s->kind != PREVIEW_WORKSPACE) return;
    if (s->font_handle) qw_delete_object(s->font_handle);
    s->font_handle = qw_create_font_indirect(&s->font);
    if (s->preview_window && s->font_handle) qw_send(s->preview_window, WM_SETFONT, s->font_handle, 1);
}

void preview_place(PreviewState *s) {
    const QwRect &r = s->rect;
    qw_move_window(s->preview_window, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    qw_show_window(s->preview_window, SW_SHOWNA);
}

int preview_close(int fd) { return close(fd); }

// The saved workspace in the navigator; a workspace that does not load in the error window. The
// image is read by the validating reader; its latent expression is not run.
HResult preview_workspace(PreviewState *s) {
    if (preview_navigator && qw_is_window(preview_navigator)) return COM_E_FAIL;
    std::string path(3 * PREVIEW_PATH_MAX + 1, '\0');
    Word n = utf8_from_utf16(path.data(), path.size(), s->path, std::char_traits<char16_t>::length(s->path));
    path.resize(n < 0 ? 0 : (size_t)n);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PREVIEW_E_OPEN;
    preview_fonts(s);
    QwCursor was = qw_set_cursor(qw_load_cursor(IDC_WAIT));
    int code = -1;
    uint32_t en = err_guarded([&] { code = ws_read_image(fd, WS_MODE_REPLACE, file_read_progress, preview_close, 0); });
    if (en && code == 0) code = -1;
    err_guarded([] {
        reg_release_all();
        if (Word root = root_slot(RT_ROOT_SPACE)) ns_set_current(root);
        gui_refresh_after_load();
    });
    qw_set_cursor(was);
    if (code == 0) {
        s->preview_window = preview_navigator = explorer_create_embedded(s->parent, s->font_handle);
    } else {
        std::u16string text = preview_error_text(code);
        s->preview_window = qw_create_window(0, preview_error_class(), text.c_str(), WS_CHILD, 0, 0, 0, 0, s->parent, 0, 0);
        if (s->preview_window && s->font_handle) qw_send(s->preview_window, WM_SETFONT, s->font_handle, 0);
    }
    if (!s->preview_window) return COM_E_FAIL;
    preview_place(s);
    return COM_S_OK;
}

// The source preview's editor closed (window command -3) and forgotten.
void preview_close_editor(PreviewState *s) {
    int row = s->editor_id ? jwm_row_of_id(s->editor_id) : -1;
    if (row >= 0) err_guarded([&] { jwm_run_command(row, -3); });
    s->editor_id = 0;
    s->preview_window = 0;
}

// The file's lines (UTF-8) as a new vector of character vectors; null when it cannot be read.
Word *preview_file_lines(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    fclose(f);
    std::vector<std::u16string> lines(1);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        size_t len = end - at;
        if (len && bytes[at + len - 1] == '\r') len--;
        std::u16string line(len + 1, u'\0');
        Word units = utf16_from_utf8(line.data(), line.size(), bytes.data() + at, len);
        line.resize(units < 0 ? 0 : (size_t)units);
        lines.back() = line;
        at = end + 1;
        if (end + 1 < bytes.size()) lines.emplace_back();  // a last line end begins no line
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
    for (size_t i = 0; i < lines.size(); i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        Word item = ws_word(pk_wstr_vector(lines[i].c_str()));
        ws_array_data(ws_ptr(out.value))[i] = item;
    }
    Word v = out.value;
    roots_unlink(&out);
    return ws_ptr(v);
}

// The file in a read-only editor whose form, inside the parent, is the preview window.
HResult preview_source(PreviewState *s) {
    preview_close_editor(s);
    std::string path(3 * PREVIEW_PATH_MAX + 1, '\0');
    Word n = utf8_from_utf16(path.data(), path.size(), s->path, std::char_traits<char16_t>::length(s->path));
    path.resize(n < 0 ? 0 : (size_t)n);
    preview_fonts(s);
    int id = 0;
    QwHwnd saved = jedit_open_parent;
    jedit_open_parent = s->parent;
    uint32_t en = err_guarded([&] {
        Word *lines = preview_file_lines(path);
        if (!lines) return;
        pi_reg_set(REG_RSLT, ws_word(lines));
        pi_reg_set(REG_RARG, ws_word(pk_wstr_vector(s->path)));
        id = jedit_open_window(WINDOW_KIND_EDITOR, 0, EK_SOURCE_FILE, nullptr, 0, EOF_READ_ONLY, 0);
    });
    jedit_open_parent = saved;
    err_guarded([] { slot_release(&Rslt()); });
    QwHwnd text = !en && id > 0 ? (QwHwnd)jwm_hwnd_of_id(id) : 0;
    QwHwnd form = text ? qw_get_parent(qw_get_parent(text)) : 0;
    if (!form) return COM_E_FAIL;
    s->editor_id = id;
    s->preview_window = form;
    preview_place(s);
    return COM_S_OK;
}

HResult ph_do_preview(ComObject *self) {
    PreviewState *s = preview_state(self);
    if (!preview_start()) return COM_E_FAIL;
    return s->kind == PREVIEW_WORKSPACE ? preview_workspace(s) : preview_source(s);
}
HResult ph_unload(ComObject *self) {
    PreviewState *s = preview_state(self);
    if (s->kind == PREVIEW_SOURCE) {
        preview_close_editor(s);
        return COM_E_FAIL;
    }
    if (s->preview_window && qw_is_window(s->preview_window)) qw_destroy_window(s->preview_window);
    if (s->preview_window == preview_navigator) preview_navigator = 0;
    s->preview_window = 0;
    return COM_E_FAIL;
}
HResult ph_set_focus(ComObject *self) {
    PreviewState *s = preview_state(self);
    QwHwnd editor = s->kind == PREVIEW_SOURCE && s->editor_id ? (QwHwnd)jwm_hwnd_of_id(s->editor_id) : 0;
    if (editor) qw_set_focus(editor);
    else if (s->preview_window && qw_is_window(s->preview_window)) qw_set_focus(s->preview_window);
    return COM_S_OK;
}
HResult ph_query_focus(ComObject *, QwHwnd *out) {
    if (!out) return COM_E_POINTER;
    *out = qw_get_focus();
    return COM_S_OK;
}
// The shortcut table's command of the key with the modifiers held (Shift 1, Ctrl 2, Alt 4), 0 for none.
int32_t preview_key_command(const QwMsg *msg) {
    int32_t mods = (qw_get_key_state(VK_SHIFT) < 0 ? 1 : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? 2 : 0) |
                   (qw_get_key_state(VK_MENU) < 0 ? 4 : 0);
    return kbd_shortcut_lookup((int32_t)msg->wparam, mods);
}

// A key of the workspace preview whose focus window is one of the interpreter's IDE windows
// runs its shortcut's command there; anything else goes to the frame (without one: S_OK).
// Of the source preview, a key of its editor window (or a window inside it) runs its shortcut's
// command on the editor, a key without one goes to the frame, a key of any other window is done.
HResult ph_translate_accelerator(ComObject *self, const QwMsg *msg) {
    PreviewState *s = preview_state(self);
    if (msg && msg->message == WM_KEYDOWN && s->kind == PREVIEW_SOURCE) {
        QwHwnd editor = s->editor_id ? (QwHwnd)jwm_hwnd_of_id(s->editor_id) : 0;
        bool inside = editor && (msg->hwnd == editor || qw_is_child(editor, msg->hwnd));
        if (!inside) return COM_S_OK;
        int row = jwm_row_of_id(s->editor_id);
        if (int32_t command = preview_key_command(msg)) {
            err_guarded([&] { jwm_run_command(row, command); });
            caret_update((uint64_t)editor);
            return COM_S_OK;
        }
    }
    if (msg && msg->message == WM_KEYDOWN && s->kind == PREVIEW_WORKSPACE) {
        QwHwnd focus = qw_get_focus();
        int id = focus ? jwm_id_of_hwnd((int32_t)focus) : 0;
        int row = id > 0 ? jwm_row_of_id(id) : -1;
        if (row >= 0) {
            if (int32_t command = preview_key_command(msg)) {
                err_guarded([&] { jwm_run_command(row, command); });  // an error is the window's own report
                caret_update((uint64_t)focus);
                return COM_S_OK;
            }
        }
    }
    if (!s->frame) return COM_S_OK;
    return com_call<HResult>(s->frame, 4, msg);  // IPreviewHandlerFrame::TranslateAccelerator
}

// ---- The sub-objects ----

HResult ph_get_window(ComObject *self, QwHwnd *out) {
    if (!out) return COM_E_POINTER;
    PreviewState *s = preview_state(self);
    *out = s->preview_window;
    return s->preview_window ? COM_S_OK : COM_E_FAIL;
}
HResult ph_set_font(ComObject *self, const QwLogFont *font) {
    if (!font) return COM_E_INVALIDARG;
    PreviewState *s = preview_state(self);
    s->font = *font;
    s->font_given = true;
    return COM_S_OK;
}
// A path that does not fit the record is refused whole.
HResult ph_initialize(ComObject *self, const char16_t *path, uint32_t mode) {
    if (!path) return COM_E_INVALIDARG;
    size_t n = 0;
    while (path[n]) n++;
    if (n > PREVIEW_PATH_MAX) return COM_E_INVALIDARG;
    PreviewState *s = preview_state(self);
    memcpy(s->path, path, (n + 1) * sizeof(char16_t));
    s->mode = mode;
    return COM_S_OK;
}
HResult ph_create_instance(ComObject *self, ComObject *, const ComGuid *iid, ComObject **out) {
    return ph_query(self, iid, out);
}
HResult ph_set_site(ComObject *self, ComObject *site) {
    PreviewState *s = preview_state(self);
    if (site) com_add_ref(site);
    if (s->site) com_release(s->site);
    s->site = site;
    if (s->frame) com_release(s->frame);
    s->frame = nullptr;
    if (site && com_query(site, &IID_IPreviewHandlerFrame, &s->frame) != COM_S_OK) s->frame = nullptr;
    return COM_S_OK;
}
HResult ph_get_site(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    PreviewState *s = preview_state(self);
    return s->site ? com_query(s->site, iid, out) : COM_E_FAIL;
}

#define PH_UNKNOWN com_fn(ph_query), com_fn(ph_addref), com_fn(ph_release)
const ComFn PreviewHandlerMethods[] = {
    PH_UNKNOWN, com_fn(ph_set_window), com_fn(ph_set_rect), com_fn(ph_do_preview), com_fn(ph_unload),
    com_fn(ph_set_focus), com_fn(ph_query_focus), com_fn(ph_translate_accelerator),
};
const ComFn PreviewFileMethods[] = {PH_UNKNOWN, com_fn(ph_initialize)};
const ComFn PreviewWindowMethods[] = {PH_UNKNOWN, com_fn(ph_get_window), com_fn(com_stub_notimpl)};
const ComFn PreviewFactoryMethods[] = {PH_UNKNOWN, com_fn(ph_create_instance), com_fn(com_stub_ok)};
const ComFn PreviewSiteMethods[] = {PH_UNKNOWN, com_fn(ph_set_site), com_fn(ph_get_site)};
const ComFn PreviewVisualsMethods[] = {PH_UNKNOWN, com_fn(com_stub_notimpl), com_fn(ph_set_font),
                                       com_fn(com_stub_notimpl)};
#undef PH_UNKNOWN

struct PreviewSubRow {
    const char *name;
    const ComFn *methods;
};
const PreviewSubRow PreviewSubTable[SUBS] = {
    {"INITIALIZEWITHFILE", PreviewFileMethods}, {"OLEWINDOW", PreviewWindowMethods},
    {"PH_CLASSFACTORY", PreviewFactoryMethods}, {"OBJECTWITHSITE", PreviewSiteMethods},
    {"PREVIEWHANDLERVISUALS", PreviewVisualsMethods},
};

}  // namespace

ComObject *preview_handler_new(int kind) {
    ComObject *main = com_object_new("PREVIEWHANDLER", PreviewHandlerMethods, 0, 2);
    PreviewState *s = static_cast<PreviewState *>(calloc(1, sizeof(PreviewState)));
    if (!main || !s) {
        if (main) com_object_free(main);
        free(s);
        return nullptr;
    }
    s->kind = kind;
    com_words(main)[0] = reinterpret_cast<uint64_t>(main);
    com_words(main)[1] = reinterpret_cast<uint64_t>(s);
    for (int k = 0; k < SUBS; k++) {
        ComObject *sub = com_object_new(PreviewSubTable[k].name, PreviewSubTable[k].methods, 0, 1);
        if (!sub) {
            main->count = 1;
            ph_free(main);
            return nullptr;
        }
        com_words(sub)[0] = reinterpret_cast<uint64_t>(main);
        s->subs[k] = sub;
    }
    return main;
}

int preview_handler_kind(ComObject *o) {
    if (!o || o->methods[0] != PreviewHandlerMethods[0]) return -1;
    return preview_state(o)->kind;
}

int preview_register_classes() {
    int registered = 0;
    for (auto [kind, clsid] : {std::pair{(int)PREVIEW_SOURCE, &CLSID_QuorvaSourcePreview},
                               std::pair{(int)PREVIEW_WORKSPACE, &CLSID_QuorvaWorkspacePreview}}) {
        ComObject *h = preview_handler_new(kind);
        if (!h) continue;
        PreviewState *s = preview_state(h);  // the registration holds COM's reference
        if (CoRegisterClassObject(clsid, h, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &s->cookie) == COM_S_OK) {
            preview_registered[kind] = h;
            registered++;
        } else {
            s->cookie = 0;
            ph_free(h);
        }
    }
    return registered;
}

namespace {

const uint32_t PREVIEW_ERROR_TEXT_MAX = 2048;

int64_t preview_error_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_SETFONT:
        qw_set_window_long(h, GWL_USERDATA, (int64_t)wp);  // its font
        if (lp) qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_GETFONT: return qw_get_window_long(h, GWL_USERDATA);
    case WM_PAINT: {
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        char16_t text[PREVIEW_ERROR_TEXT_MAX + 1];
        int n = qw_get_window_text(h, text, PREVIEW_ERROR_TEXT_MAX + 1);
        QwRect r{};
        qw_get_client_rect(h, &r);
        QwGdiObj font = (QwGdiObj)qw_get_window_long(h, GWL_USERDATA), old = font ? qw_select_object(dc, font) : 0;
        qw_draw_text(dc, text, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (old) qw_select_object(dc, old);
        qw_end_paint(h, &ps);
        return 0;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

}  // namespace

const char16_t *preview_error_class() {
    static char16_t name[64];
    if (name[0]) return name;
    wfmt_snprintf(name, 64, u"%ls%p", u"QuorvaPreviewError", (void *)(uintptr_t)xthread_self());
    QwClassInfo info{name, preview_error_wndproc, CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW + 1};
    qw_register_class(&info);
    return name;
}

std::u16string preview_error_text(int code) {
    const char16_t *message = ws_message_text(code);
    char16_t text[PREVIEW_ERROR_TEXT_MAX];
    wfmt_snprintf(text, PREVIEW_ERROR_TEXT_MAX, u"Could not load file: \"%ls\"", message ? message : u"");
    return text;
}

extern "C" __attribute__((visibility("default"))) int32_t Quorva_GetPreviewHandler(const ComGuid *clsid,
                                                                                 const ComGuid *iid, void **out) {
    if (!out) return PREVIEW_E_CLASS;
    *out = nullptr;
    app_preview = 1;
    int kind = clsid && com_guid_equal(*clsid, CLSID_QuorvaSourcePreview)      ? PREVIEW_SOURCE
               : clsid && com_guid_equal(*clsid, CLSID_QuorvaWorkspacePreview) ? PREVIEW_WORKSPACE
                                                                               : -1;
    if (kind < 0) return PREVIEW_E_CLASS;
    ComObject *h = preview_handler_new(kind);
    if (!h) return COM_E_OUTOFMEMORY;
    ph_addref(h);
    ComObject *got = nullptr;
    HResult hr = ph_query(h, iid, &got);
    if (hr != COM_S_OK || !got) {
        ph_free(h);  // nothing was handed out
        return PREVIEW_E_CLASS;
    }
    *out = got;
    return COM_S_OK;
}
