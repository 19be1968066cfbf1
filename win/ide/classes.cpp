// The development environment's start (see classes.h).
//
// Routines: IdeClassTable, ide_register_classes, ide_load_toolbar_icons, window_set_icons, greet_show, greet_wnd_proc, session_form_create,
// font_check_metrics, session_show, session_text_window.
#include "ide/popups/acowner.h"
#include "ide/classes.h"
#include "ide/explorer/explframe.h"
#include "ide/explorer/treehelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "controls/pictures/resources.h"
#include "editor/keyloop.h"
#include "editor/status.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/present.h"
#include "controls/linepopup.h"
#include "gui/dialogs/smobj.h"
#include "ide/captions.h"
#include "ide/colourdlg.h"
#include "ide/debugger.h"
#include "ide/edframe.h"
#include "ide/langbar.h"
#include "ide/sistack.h"
#include "ide/spy.h"
#include "ide/threadswnd.h"
#include "ide/tokenpool.h"
#include "ide/traceform/ruler.h"
#include "statuswin.h"
#include "ide/docknode.h"
#include "ide/idefonts.h"
#include "ide/mainframe.h"
#include "ide/popups/palette.h"
#include "ide/charwnd.h"
#include "ide/prompts.h"
#include "ide/sessionwnd.h"
#include "ide/traceform.h"
#include "ide/traceform/formopen.h"
#include "ide/traceform/textproc.h"
#include "ide/smwindow.h"
#include "sm/sm.h"
#include "session/input.h"
#include "gui/create/create.h"
#include "session/actions.h"
#include "session/areas.h"
#include "session/logfile.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "sysfns/syscmds/syscoms_internal.h"

int ide_class_fail_at = -1;
int session_form_refusals;
int session_shown;
int32_t ide_startup_show_command = SW_SHOWNORMAL;
QwHwnd session_text_hwnd;

const char16_t *const IdeClassNames[IDE_CLASS_COUNT] = {
    u"QuorvaNavigator", u"QuorvaSpy", u"QuorvaOutput", u"QuorvaSessionForm", u"QuorvaSession", u"QuorvaSM",
    u"QuorvaSMObj", u"QuorvaLine", u"QuorvaRuler", u"QuorvaDebugger", u"QuorvaTracer", u"QuorvaEditor",
    u"QuorvaSIstack", u"QuorvaThreads", u"QuorvaTPool", u"QuorvaTraceForm", u"QuorvaTraceFormPopup",
    u"QuorvaTraceContainer", u"QuorvaTrace", u"QuorvaColorPick", u"QuorvaPalette", u"QuorvaLanguageBar",
};

namespace {

const uint32_t CLASS_DROPSHADOW = 0x20000, CLASS_SAVEBITS = 0x800;
const uint32_t FACE = COLOR_BTNFACE + 1;

// A class's icons: none, the application's (the program's own, else the resource library's),
// the explorer's by number, the trace form's (the logo icons in a start that only edits).
enum IdeClassIcon { ICON_NONE, ICON_APL, ICON_NAVIGATOR, ICON_TRACE_FORM };
struct IdeClass {
    uint32_t style, background;
    QwWndProc proc;
    IdeClassIcon icon = ICON_NONE;
};
// Styles and backgrounds by position in IdeClassNames; the session form's procedure is the main
// frame's.
const IdeClass IdeClassTable[IDE_CLASS_COUNT] = {
    {0, FACE, explorer_wndproc, ICON_NAVIGATOR}, {0, FACE, spy_wnd_proc, ICON_APL}, {0, FACE, status_wndproc, ICON_APL},
    {CS_DBLCLKS, 0, session_form_wnd_proc, ICON_APL}, {CS_DBLCLKS, 0, session_wnd_proc}, {CS_DBLCLKS, 0, char_wnd_proc, ICON_APL},
    {0, 0, sm_object_wndproc}, {CLASS_DROPSHADOW, 0, line_popup_wndproc}, {0, 0, ruler_wnd_proc},
    {0, 0, debugger_proc, ICON_APL}, {0, 0, tracer_proc}, {0, 0, edframe_proc, ICON_APL},
    {0, 0, sistack_proc, ICON_APL}, {0, 0, threads_proc, ICON_APL}, {0, 0, tpool_proc, ICON_APL},
    {CS_DBLCLKS, 0, trace_form_proc, ICON_TRACE_FORM}, {CLASS_DROPSHADOW | CS_DBLCLKS, 0, trace_form_proc}, {0, 0, trace_container_proc},
    {CS_DBLCLKS, 0, trace_text_proc}, {0, 0, colour_pick_proc}, {CLASS_SAVEBITS, FACE, palette_wndproc},
    {0, FACE, langbar_wndproc, ICON_APL},
};

// The application's icons, loaded once before the classes are registered and kept.
struct AppIcons {
    QwGdiObj apl = 0, logo_big = 0, logo_small = 0;
    bool loaded = false;
};
AppIcons app_icons;

void app_icons_load() {
    if (app_icons.loaded && qw_is_icon(app_icons.apl)) return;
    app_icons.apl = res_load_icon(u"AplIcon");
    app_icons.logo_big = res_load_icon(u"OrangeQIcon32");
    app_icons.logo_small = res_load_icon(u"OrangeQIcon16");
    app_icons.loaded = true;
}

// The big and small icons of a class of the table.
void class_icons(IdeClassIcon kind, uint64_t *big, uint64_t *small) {
    *big = *small = 0;
    switch (kind) {
    case ICON_APL: *big = app_icons.apl; break;
    case ICON_NAVIGATOR: *big = ide_icons_big[17], *small = ide_icons_small[17]; break;
    case ICON_TRACE_FORM:
        if (app_edit_only) *big = app_icons.logo_big, *small = app_icons.logo_small;
        else *big = app_icons.apl;
        break;
    default: break;
    }
}

bool register_listed(const char16_t *base, QwWndProc proc, uint32_t style, uint32_t background, uint64_t icon = 0,
                     uint64_t icon_small = 0) {
    const char16_t *name = instance_class_name(base);
    // A class its own window registered first (the GUI's start-up registers the screen
    // manager's) is registered again from the table, unless a window of it lives.
    if (qw_class_exists(name) && !qw_unregister_class(name)) return true;
    QwClassInfo info{name, proc, style, background, icon, icon_small};
    if (!qw_register_class(&info)) return false;
    ClassUnregisterList.push_back(name);
    return true;
}

// ---- The splash ----

struct Splash {
    QwHwnd window = 0;
    QwGdiObj bitmap = 0;
    int32_t width = 0, height = 0;
    bool class_pending = true;
};
Splash splash;

int64_t greet_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: {
        int32_t sx = qw_get_system_metrics(SM_CXSCREEN), sy = qw_get_system_metrics(SM_CYSCREEN);
        qw_set_window_pos(h, HWND_TOPMOST, (sx - splash.width) / 2, (sy - splash.height) / 2, splash.width, splash.height, 0);
        qw_show_window(h, SW_SHOWNOACTIVATE);
        qw_update_window(h);
        return 0;
    }
    case WM_ERASEBKGND: {
        QwHdc dc = (QwHdc)wp, mem = qw_create_compatible_dc(dc);
        QwGdiObj old = qw_select_object(mem, splash.bitmap);
        qw_bit_blt(dc, 0, 0, splash.width, splash.height, mem, 0, 0, SRCCOPY);
        qw_select_object(mem, old);
        qw_delete_dc(mem);
        return 1;
    }
    case WM_DESTROY:
        if (splash.bitmap) qw_delete_object(splash.bitmap);
        splash.bitmap = 0;
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// A silent start: -Embedding, -EDITONLY or the switch -E.
bool silent_start() {
    if (app_edit_only) return true;
    std::u16string line = app_cmdline ? app_cmdline : u"";
    if (line.find(u"-Embedding") != std::u16string::npos) return true;
    for (size_t at = line.find(u"-E"); at != std::u16string::npos; at = line.find(u"-E", at + 1))
        if ((at == 0 || line[at - 1] == u' ') && (at + 2 == line.size() || line[at + 2] == u' ')) return true;
    return false;
}

// The file's bytes as a packed DIB (a bitmap file's 14-byte header skipped), checked against its
// size before it is decoded.
QwGdiObj greet_decode(const std::string &path, int32_t *width, int32_t *height) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::string bytes;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    size_t skip = bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M' ? 14 : 0;
    DibLayout layout{};
    const uint8_t *d = (const uint8_t *)bytes.data() + skip;
    if (!dib_layout(d, bytes.size() - skip, &layout)) return 0;
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, bytes.size() - skip);
    if (!g) return 0;
    memcpy(qw_global_lock(g), d, bytes.size() - skip);
    qw_global_unlock(g);
    QwGdiObj bitmap = dib_size(g, width, height) ? dib_colour_bitmap(g) : 0;
    qw_global_free(g);
    return bitmap;
}

std::string narrow(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) out += (char)c;
        else if (c < 0x800) out += (char)(0xC0 | c >> 6), out += (char)(0x80 | (c & 0x3F));
        else out += (char)(0xE0 | c >> 12), out += (char)(0x80 | ((c >> 6) & 0x3F)), out += (char)(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

QwGdiObj ide_icons_small[IDE_ICON_COUNT], ide_icons_big[IDE_ICON_COUNT];

void ide_load_toolbar_icons() {
    static const int numbers[] = {16, 17, 21, 23, 22, 10, 24, 25, -1};
    // Loaded again when qwin's reset between tests has freed them.
    if (qw_is_icon(ide_icons_small[numbers[0]])) return;
    QwImageList small = bmp_load_image_list(u"TB_NORMAL", 16), big = bmp_load_image_list(u"TB_NORMAL", 32);
    for (const int *n = numbers; *n >= 0; n++) {
        ide_icons_small[*n] = small ? qw_image_list_get_icon(small, *n, ILD_NORMAL) : 0;
        ide_icons_big[*n] = big ? qw_image_list_get_icon(big, *n, ILD_NORMAL) : 0;
    }
    if (small) qw_image_list_destroy(small);
    if (big) qw_image_list_destroy(big);
}

void window_set_icons(QwHwnd window, int number) {
    if (number < 0 || number >= IDE_ICON_COUNT || !window) return;
    qw_send(window, WM_SETICON, ICON_SMALL, (int64_t)ide_icons_small[number]);
    qw_send(window, WM_SETICON, ICON_BIG, (int64_t)ide_icons_big[number]);
}

int ide_register_classes() {
    ide_load_toolbar_icons();
    app_icons_load();
    for (int i = 0; i < IDE_CLASS_COUNT; i++) {
        const IdeClass &c = IdeClassTable[i];
        uint64_t big, small;
        class_icons(c.icon, &big, &small);
        if (i == ide_class_fail_at || !register_listed(IdeClassNames[i], c.proc, c.style, c.background, big, small)) return 0;
    }
    dock_register_ide_kinds();
    explorer_load_images();
    return 1;
}

QwHwnd greet_window() { return splash.window; }

void greet_show(int on, const char16_t *file) {
    if (!on || silent_start()) {
        if (splash.window) qw_destroy_window(splash.window);
        splash.window = 0;
        return;
    }
    if (splash.window) return;
    if (splash.class_pending) {
        if (!register_listed(u"QuorvaGreet", greet_wnd_proc, 0, 0)) return;
        splash.class_pending = false;
    }
    const char16_t *name = file && *file ? file : config_value(u"GREET_BITMAP");
    if (!name || !*name) return;
    std::u16string path = name;
    if (path.find(u'/') == std::u16string::npos) {
        const char16_t *home = config_value(u"QUORVA");
        path = std::u16string(home ? home : u"") + u"/" + path;
    }
    splash.bitmap = greet_decode(narrow(path), &splash.width, &splash.height);
    if (!splash.bitmap) return;
    splash.window = qw_create_window(0, instance_class_name(u"QuorvaGreet"), u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
}

QwHwnd session_form_create() {
    ide_fonts_init(0);
    int32_t cw = text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8;
    int32_t ch = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    QwRect r{0, 0, session_cols * cw, session_rows * ch};
    qw_adjust_window_rect_ex(&r, IDE_OVERLAPPED_WINDOW, false, 0);
    int32_t width = r.right - r.left + qw_get_system_metrics(SM_CXVSCROLL), height = r.bottom - r.top + 54;
    QwHwnd form = 0;
    for (int attempt = 0; attempt < 10 && !form; attempt++) {
        if (session_form_refusals > 0) {
            session_form_refusals--;
            continue;
        }
        form = qw_create_window(0, instance_class_name(u"QuorvaSessionForm"), u"Quorva Marlix-64",
                                IDE_OVERLAPPED_WINDOW | WS_CLIPCHILDREN, 0, 0, width, height, 0, 0, 0);
    }
    if (!form) {
        char text[512];
        snprintf(text, sizeof text,
                 "Quorva APL is unable to start; this may be due to a temporary operating system issue.\n\nPlease start "
                 "Quorva APL again.\n\nError is: CreateWindowEx failed with error %d",
                 errno);
        message_box_report("%s", text);
        ide_exit(8);
    }
    return form;
}

bool font_check_metrics(QwHdc dc, QwGdiObj font, QwTextMetric *tm) {
    *tm = QwTextMetric{};
    bool got = qw_get_text_metrics(dc, tm);
    if (tm->tmMaxCharWidth && tm->tmHeight + tm->tmExternalLeading) return got;
    if (!font) {
        message_box_report("There is a problem with the installed fonts. %s cannot start.\r\nYou may need to reboot your "
                           "system if you have just installed %s.",
                           "Quorva Marlix-64", "Quorva Marlix-64");
        ide_exit(1);
        return got;
    }
    QwLogFont lf{};
    qw_get_object_font(font, (int32_t)sizeof lf, &lf);
    tm->tmHeight = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    tm->tmMaxCharWidth = lf.lfWidth;
    tm->tmExternalLeading = 0;
    if (!tm->tmHeight || !tm->tmMaxCharWidth) {
        message_box_report("There is a problem with fonts. %s will try to continue with default font size values.",
                           "Quorva Marlix-64");
        tm->tmMaxCharWidth = 8;
        tm->tmHeight = 16;
    }
    return got;
}

namespace {
// A descriptor whose output would show the session: a terminal, or for the standard ones a pipe.
bool stream_interactive(int fd) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISCHR(st.st_mode)) return true;
    return fd <= 2 && S_ISFIFO(st.st_mode);
}
}  // namespace

int session_show(int stream) {
    if (app_runtime || (app_bound_flags & BF_QUIET)) {
        runtime_session_refused();
        return session_shown;
    }
    if (session_shown) return session_shown;
    if (stream != -1 && (!stream_interactive(stream) || remote_spawned)) return session_shown;
    QwHwnd main = sm_main_window;
    if (!main) return session_shown;
    QwPlacement wp{};
    qw_get_window_placement(main, &wp);
    wp.show_cmd = ide_startup_show_command;
    switch (ide_startup_show_command) {
    case SW_SHOWMINIMIZED: case SW_SHOWMAXIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE: case IDE_SW_FORCEMINIMIZE:
        wp.normal.left = 0;
        wp.normal.right = qw_get_system_metrics(SM_CXSCREEN) * 2 / 3;
        wp.normal.bottom = qw_get_system_metrics(SM_CYSCREEN) / 2;
        break;
    default: break;
    }
    qw_set_window_placement(main, &wp);
    if (!qw_is_window_visible(main)) qw_show_window(main, wp.show_cmd);
    session_form_size_changed(main, true);  // shown at its size: the text takes the client area
    qw_update_window(main);
    if (!silent_start() && session_text_hwnd) focus_if_same_thread((uint64_t)session_text_hwnd);
    greet_show(0, nullptr);
    session_shown = 1;
    if (session_text_hwnd) qw_post(session_text_hwnd, 2251, 0, 0);
    return session_shown;
}

QwHwnd session_text_window() { return session_text_hwnd; }

void ide_session_open() {
    if (!ide_register_classes()) app_startup_failure("the window classes could not be registered");
    session_form_create();  // its WM_CREATE makes the text window
    session_channel_install();
    session_log_save_on_exit_hook = session_log_save_on_exit;  // the log kept for the next run
    // A lost display leaves nothing to read from: the session ends as end of input does.
    present_lost_hook = [] { kbd_queue_push(KL_CLOSED); };
    sm_window_show_hook = sm_window_show;  // a ⎕SM form shows in the character window
    ac_window_context = jwm_kind_flags;  // the windows' own cursor lines and spaces
    // The session object on the frame: the session file's (loaded with the workspace), else the
    // default one with the program's session menu.
    gui_session_frame = (uint64_t)sm_main_window;
    const char16_t *file = config_value(u"SESSION_FILE");
    if (!file || !*file) session_default_object(0);
    session_update_caption();
    if (!app_runtime && !(app_bound_flags & BF_QUIET)) session_show(-1);
}
