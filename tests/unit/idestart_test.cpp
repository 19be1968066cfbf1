// The development environment's start and its main window, headless through the IDE harness:
// the classes, the splash, the session form and its first showing, captions, the fixed prompts
// and the main frame's command routing and close rules. Exits go through a hook that throws.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app.h"
#include "dotnet/nethost.h"
#include "config.h"
#include "configsandbox.h"
#include "controls/pictures/dib.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/syscolor.h"
#include "host/system/resource.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "host/window/dialogs.h"
#include "gui/guiobj.h"
#include "gui/menus/popup.h"
#include "gui/windows/popups.h"
#include "host/window/popupmenu.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/captions.h"
#include "ide/charwnd.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/dockcaption.h"
#include "ide/docknode.h"
#include "ide/edframe.h"
#include "ide/ideoptions.h"
#include "ide/langbar.h"
#include "ide/sistack.h"
#include "ide/spy.h"
#include "ide/traceform/ruler.h"
#include "statuswin.h"
#include "ide/idecommand.h"
#include "ide/idefonts.h"
#include "gui/windows/winprops.h"
#include "ide/mainframe.h"
#include "ide/prompts.h"
#include "ide/recentws.h"
#include "guitest.h"
#include "ideharness.h"
#include "session/logfile.h"
#include "session/logring.h"
#include "session/winhelp.h"
#include "sm/sm.h"
#include "testpaths.h"

namespace {

struct IdeExit {
    int code;
};

struct IdeStart : ::testing::Test {
    void SetUp() override {
        ideharness_begin();
        saved_exit = ide_exit;
        ide_exit = [](int code) { throw IdeExit{code}; };
        saved_main = sm_main_window;
        saved_runtime = app_runtime;
        app_runtime = 0;  // the environment runs where the session is the developer's
    }
    void TearDown() override {
        ide_exit = saved_exit;
        if (form) qw_destroy_window(form);
        sm_main_window = saved_main;
        session_shown = 0;
        app_runtime = saved_runtime;
        unsetenv("QUORVA_NOPOPUPS");
        ideharness_end();
    }
    void (*saved_exit)(int) = nullptr;
    QwHwnd saved_main = 0, form = 0;
    int saved_runtime = 1;
    // The session form made for the test (its classes registered once).
    QwHwnd make_form() {
        if (!qw_class_exists(instance_class_name(u"QuorvaSessionForm"))) ide_register_classes();
        form = session_form_create();
        return form;
    }
    static int exit_code_of(void (*run)()) {
        try {
            run();
        } catch (const IdeExit &e) {
            return e.code;
        }
        return -1;
    }
    static std::u16string caption(QwHwnd h) {
        char16_t buf[256] = {};
        qw_get_window_text(h, buf, 256);
        return buf;
    }
};

// The table's classes run their windows' own procedures whoever registered the name first: a
// report from APL that opens the Status window after the IDE's start shows its pane and the line.
TEST_F(IdeStart, TheTablesClassesRunTheirWindowsProcedures) {
    for (const char16_t *base : {u"QuorvaOutput", u"QuorvaSIstack", u"QuorvaRuler", u"QuorvaDebugger"})
        qw_unregister_class(instance_class_name(base));
    ASSERT_EQ(ide_register_classes(), 1);
    struct Row {
        const char16_t *base;
        QwWndProc proc;
    } rows[] = {{u"QuorvaOutput", status_wndproc}, {u"QuorvaSIstack", sistack_proc}, {u"QuorvaRuler", ruler_wnd_proc},
                {u"QuorvaSpy", spy_wnd_proc},      {u"QuorvaEditor", edframe_proc}, {u"QuorvaLanguageBar", langbar_wndproc},
                {u"QuorvaDebugger", debugger_proc}};
    for (const Row &row : rows) {
        QwClassInfo info{};
        ASSERT_TRUE(qw_get_class_info(instance_class_name(row.base), &info));
        EXPECT_EQ(info.proc, row.proc) << (const char *)std::u16string(row.base).c_str();
    }
    make_form();
    ideharness_docks(form);
    int32_t saved_show = ide_options.show_status_on_error;
    ide_options.show_status_on_error = 1;
    QwHwnd pane = ideharness_report_pane(TEST_QUORVA_EXE);
    ASSERT_NE(pane, 0u) << "the report opened the Status window with its pane";
    char16_t text[256] = {};
    qw_get_window_text(pane, text, 256);
    EXPECT_NE(std::u16string(text).find(u"A ToolBar cannot own a ToolControl"), std::u16string::npos);
    qw_destroy_window(status_window);
    ide_options.show_status_on_error = saved_show;
    dock_session_form = 0;
    guitest_objects_release();
}

// The classes: all 22 in order under the instance's names, listed for the exit; a failure stops
// the registration with the earlier ones kept.
TEST_F(IdeStart, ClassesAreRegisteredInOrder) {
    for (const char16_t *base : IdeClassNames) qw_unregister_class(instance_class_name(base));
    size_t before = ClassUnregisterList.size();
    ide_class_fail_at = 5;
    EXPECT_EQ(ide_register_classes(), 0);
    ide_class_fail_at = -1;
    ASSERT_EQ(ClassUnregisterList.size(), before + 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(ClassUnregisterList[before + (size_t)i], instance_class_name(IdeClassNames[i]));
    for (int i = 0; i < 5; i++) qw_unregister_class(instance_class_name(IdeClassNames[i]));
    ClassUnregisterList.resize(before);
    EXPECT_EQ(ide_register_classes(), 1);
    ASSERT_EQ(ClassUnregisterList.size(), before + IDE_CLASS_COUNT);
    for (int i = 0; i < IDE_CLASS_COUNT; i++) {
        EXPECT_TRUE(qw_class_exists(instance_class_name(IdeClassNames[i]))) << i;
        EXPECT_NE(std::u16string(instance_class_name(IdeClassNames[i])), std::u16string(IdeClassNames[i]));
    }
    for (uint32_t id : {DOCK_ID_LANGUAGE_BAR, DOCK_ID_EXPLORER, DOCK_ID_DEBUGGER, DOCK_ID_SISTACK, DOCK_ID_THREADS,
                        DOCK_ID_TOKEN_POOL, DOCK_ID_EDITOR, DOCK_ID_STATUS, DOCK_ID_SPY})
        EXPECT_NE(dock_find(id), nullptr) << std::hex << id;
}

// The window icons: the numbers the windows use are cut from the session's tool images at 16 and
// 32 pixels (each number its own picture), the others have none; window_set_icons gives a window
// both. The classes carry the application's icon, the explorer's its icon 17; in a start that
// only edits the trace form's class the logo icons.
TEST_F(IdeStart, WindowIconsComeFromTheToolImages) {
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    for (const char16_t *base : IdeClassNames) qw_unregister_class(instance_class_name(base));
    size_t before = ClassUnregisterList.size();
    ASSERT_EQ(ide_register_classes(), 1);
    std::vector<uint32_t> centres;
    for (int n : {10, 16, 17, 21, 22, 23, 24, 25}) {
        int32_t w = 0, h = 0;
        ASSERT_TRUE(qw_icon_size(ide_icons_small[n], &w, &h)) << n;
        EXPECT_EQ(w * 100 + h, 1616) << n;
        ASSERT_TRUE(qw_icon_size(ide_icons_big[n], &w, &h)) << n;
        EXPECT_EQ(w * 100 + h, 3232) << n;
        std::vector<uint32_t> px;
        ASSERT_TRUE(qw_icon_argb(ide_icons_small[n], &px, &w, &h));
        EXPECT_EQ(px[0] >> 24, 0u) << "the clear ground is transparent";
        centres.push_back(px[3 * 16 + 8]);  // the title bar's colour
        EXPECT_EQ(centres.back() >> 24, 0xFFu) << n;
    }
    EXPECT_NE(centres[3], centres[6]) << "the Threads' and the Debugger's icons differ";
    EXPECT_EQ(ide_icons_small[11], 0u);
    QwHwnd w = qw_create_window(0, instance_class_name(u"QuorvaDebugger"), u"D", IDE_OVERLAPPED_WINDOW, 0, 0, 100, 100, 0, 0, 0);
    ASSERT_NE(w, 0u);
    EXPECT_NE(qw_get_class_long(w, GCLP_HICON), 0) << "the application's icon";
    window_set_icons(w, 24);
    EXPECT_EQ(qw_send(w, WM_GETICON, ICON_SMALL, 0), (int64_t)ide_icons_small[24]);
    EXPECT_EQ(qw_send(w, WM_GETICON, ICON_BIG, 0), (int64_t)ide_icons_big[24]);
    qw_destroy_window(w);
    QwClassInfo nav{};
    ASSERT_TRUE(qw_get_class_info(instance_class_name(u"QuorvaNavigator"), &nav));
    EXPECT_EQ(nav.icon, (uint64_t)ide_icons_big[17]);
    EXPECT_EQ(nav.icon_small, (uint64_t)ide_icons_small[17]);
    QwClassInfo trace{};
    ASSERT_TRUE(qw_get_class_info(instance_class_name(u"QuorvaTraceForm"), &trace));
    EXPECT_NE(trace.icon, 0u);
    EXPECT_EQ(trace.icon_small, 0u);
    QwClassInfo text{};
    ASSERT_TRUE(qw_get_class_info(instance_class_name(u"QuorvaSession"), &text));
    EXPECT_EQ(text.icon, 0u) << "the session text window's class has none";

    for (const char16_t *base : IdeClassNames) qw_unregister_class(instance_class_name(base));
    ClassUnregisterList.resize(before);
    int edit_only = app_edit_only;
    app_edit_only = 1;
    ASSERT_EQ(ide_register_classes(), 1);
    app_edit_only = edit_only;
    ASSERT_TRUE(qw_get_class_info(instance_class_name(u"QuorvaTraceForm"), &trace));
    EXPECT_TRUE(qw_is_icon((QwGdiObj)trace.icon) && qw_is_icon((QwGdiObj)trace.icon_small)) << "the logo icons";
    EXPECT_NE(trace.icon, text.icon);
    resource_open("/proc/self/exe");
}

// The splash: a bitmap file gives a topmost popup of its size centred on the screen; a missing or
// damaged file, and an edit-only start, give none.
TEST_F(IdeStart, TheSplash) {
    uint8_t *d = nullptr;
    QwGlobal dib = dib_new(40, 30, 24, 0, &d);
    ASSERT_TRUE(dib && d);
    std::string bytes((const char *)d, qw_global_size(dib));
    qw_global_unlock(dib);
    qw_global_free(dib);
    char folder[] = "/tmp/quorva-greet-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string good = std::string(folder) + "/good.dib", bad = std::string(folder) + "/bad.dib";
    FILE *f = fopen(good.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    f = fopen(bad.c_str(), "wb");
    fwrite(bytes.data(), 1, 44, f);  // the header without its pixels
    fclose(f);
    auto wide = [](const std::string &s) { return std::u16string(s.begin(), s.end()); };
    greet_show(1, wide(good).c_str());
    QwHwnd splash = greet_window();
    ASSERT_NE(splash, 0u);
    QwRect r{};
    qw_get_window_rect(splash, &r);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_EQ(r.left, (qw_get_system_metrics(SM_CXSCREEN) - 40) / 2);
    EXPECT_EQ(r.top, (qw_get_system_metrics(SM_CYSCREEN) - 30) / 2);
    EXPECT_TRUE(qw_get_window_long(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    greet_show(0, nullptr);
    EXPECT_EQ(greet_window(), 0u);
    for (const std::string &name : {bad, std::string(folder) + "/missing.dib"}) {
        greet_show(1, wide(name).c_str());
        EXPECT_EQ(greet_window(), 0u) << name;
    }
    app_edit_only = 1;
    greet_show(1, wide(good).c_str());
    app_edit_only = 0;
    EXPECT_EQ(greet_window(), 0u) << "-EDITONLY";
    remove(good.c_str());
    remove(bad.c_str());
    rmdir(folder);
}

// The session form: the session's cells with a scroll bar and 54 pixels; ten refusals end the
// start with exit code 8 after the message.
TEST_F(IdeStart, TheSessionForm) {
    // The sizes asked for: the form's first WM_SIZE fits the session's cells to its text window.
    int32_t asked_cols = session_cols, asked_rows = session_rows;
    ASSERT_NE(make_form(), 0u);
    EXPECT_EQ(sm_main_window, form);
    EXPECT_NE(session_text_window(), 0u);
    EXPECT_EQ(caption(form), u"Quorva Marlix-64");
    QwRect client{0, 0, asked_cols * text_cell_metrics.cell_width, asked_rows * text_cell_metrics.line_height};
    qw_adjust_window_rect_ex(&client, IDE_OVERLAPPED_WINDOW, false, 0);
    QwRect r{};
    qw_get_window_rect(form, &r);
    EXPECT_EQ(r.right - r.left, client.right - client.left + qw_get_system_metrics(SM_CXVSCROLL));
    EXPECT_EQ(r.bottom - r.top, client.bottom - client.top + 54);
    EXPECT_FALSE(qw_is_window_visible(form));
    // The character screen takes the screen's full-screen area and its font's cell from the
    // form's creation, and fits its geometry to them; with the form gone it is the terminal's.
    int32_t cw = 0, ch = 0;
    char_cell(&cw, &ch);
    EXPECT_EQ(sm_screen_metrics.full_width, qw_get_system_metrics(SM_CXFULLSCREEN));
    EXPECT_EQ(sm_screen_metrics.full_height, qw_get_system_metrics(SM_CYFULLSCREEN));
    EXPECT_EQ(sm_screen_metrics.cell_width, cw);
    EXPECT_EQ(sm_screen_metrics.cell_height, ch);
    int32_t rows = sm_rows(), cols = sm_cols();
    sm_screen_metrics.full_width = 40 * cw + cw - 1;
    sm_screen_metrics.full_height = 12 * ch + ch - 1;
    sm_fit_to_display();
    EXPECT_EQ(sm_rows(), 12) << "whole cells";
    EXPECT_EQ(sm_cols(), 40);
    sm_screen_metrics.full_width = 400 * cw;
    sm_fit_to_display();
    EXPECT_EQ(sm_cols(), 40) << "never widened";
    sm_window_resized(rows, cols);
    EXPECT_EQ(sm_rows(), rows);
    sm_pending_event_take();
    qw_destroy_window(form);
    form = 0;
    EXPECT_EQ(sm_screen_metrics.cell_width, 0);
    ASSERT_NE(make_form(), 0u);
    session_form_refusals = 10;
    EXPECT_EQ(exit_code_of([] { session_form_create(); }), 8);
    EXPECT_NE(std::u16string(qw_last_box.text).find(u"CreateWindowEx failed with error"), std::u16string::npos);
    session_form_refusals = 0;
}

// The font check: usable metrics as they are; a font's own sizes when the metrics are zero, 8 by
// 16 with one warning when those are zero too; nothing usable without a font ends the start.
TEST_F(IdeStart, FontMetrics) {
    QwTextMetric tm{};
    QwHdc dc = qw_get_dc(0);
    font_check_metrics(dc, 0, &tm);
    EXPECT_GT(tm.tmMaxCharWidth, 0) << "the screen's font";
    qw_release_dc(0, dc);
    QwLogFont lf{};
    lf.lfHeight = -20;
    lf.lfWidth = 9;
    QwGdiObj sized = qw_create_font_indirect(&lf);
    lf.lfHeight = lf.lfWidth = 0;
    QwGdiObj zero = qw_create_font_indirect(&lf);
    font_check_metrics(0, sized, &tm);
    EXPECT_EQ(tm.tmHeight, 20);
    EXPECT_EQ(tm.tmMaxCharWidth, 9);
    uint64_t boxes = qw_last_box.count;
    font_check_metrics(0, zero, &tm);
    EXPECT_EQ(tm.tmMaxCharWidth, 8);
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"There is a problem with fonts. Quorva Marlix-64 will try to continue with default font size values.");
    EXPECT_EQ(exit_code_of([] {
                  QwTextMetric t{};
                  font_check_metrics(0, 0, &t);
              }),
              1);
    qw_delete_object(sized);
    qw_delete_object(zero);
}

// The default rectangles of edit and trace forms: read when the form is made, stored when it goes.
TEST_F(IdeStart, FormRectanglesAreKept) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "formrects", nullptr));
    app_runtime = 0;
    ConfigRect edit{10, 20, 310, 220};
    config_save_window_rect(&edit, u"EditWindow");
    ide_edit_window_rect = ide_trace_window_rect = ConfigRect{};
    make_form();
    EXPECT_EQ(ide_edit_window_rect.left, 10);
    EXPECT_EQ(ide_edit_window_rect.right, 310);
    ide_trace_window_rect = ConfigRect{5, 6, 205, 106};
    qw_destroy_window(form);
    form = 0;
    ConfigRect trace{};
    EXPECT_NE(config_load_window_rect(u"TraceWindow", &trace), 0u);
    EXPECT_EQ(trace.right, 205);
    config_sandbox_end(&sandbox);
    app_runtime = 0;
}

// The first showing: a runtime is refused (exit code 4); a stream to a disk file leaves the form
// hidden, a pipe shows it; a maximised start keeps a restored rectangle of 2/3 by 1/2 of the screen.
TEST_F(IdeStart, TheFirstShowing) {
    make_form();
    char name[] = "/tmp/quorva-show-XXXXXX";
    int file = mkstemp(name);
    ASSERT_GE(file, 0);
    int fd = dup(1);
    dup2(file, 1);
    EXPECT_EQ(session_show(1), 0) << "standard output to a disk file";
    dup2(fd, 1);
    close(fd);
    close(file);
    unlink(name);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    fd = dup(1);
    dup2(pipe_fds[1], 1);
    ide_startup_show_command = SW_SHOWMAXIMIZED;
    int shown = session_show(1);
    ide_startup_show_command = SW_SHOWNORMAL;
    dup2(fd, 1);
    close(fd);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    EXPECT_EQ(shown, 1) << "a pipe";
    EXPECT_TRUE(qw_is_window_visible(form));
    QwPlacement p{};
    qw_get_window_placement(form, &p);
    EXPECT_EQ(p.normal.left, 0);
    EXPECT_EQ(p.normal.right, qw_get_system_metrics(SM_CXSCREEN) * 2 / 3);
    EXPECT_EQ(p.normal.bottom, qw_get_system_metrics(SM_CYSCREEN) / 2);
    QwMsg m{};
    EXPECT_TRUE(qw_peek(&m, session_text_window(), 2251, 2251, PM_REMOVE));
    session_shown = 0;
    app_runtime = 1;
    runtime_refusals = 0;
    EXPECT_EQ(exit_code_of([] { session_show(-1); }), 4);
    app_runtime = 0;
    EXPECT_EQ(qw_last_box.text,
              u"This Quorva APL runtime application has attempted to use the APL session and will therefore be closed.");
    EXPECT_EQ(exit_code_of([] { runtime_session_refused(); }), -1) << "a second call returns at once";
}

// The session caption and its fields; the runtime text's line breaks; the start-up failure.
TEST_F(IdeStart, CaptionsAndPrompts) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "captions", nullptr));
    make_form();
    ideharness_run({u"⎕WSID←'DEMO'", u"'util'⎕NS''"});
    session_update_caption();
    EXPECT_EQ(caption(form), u"DEMO - Quorva Marlix-64");
    EXPECT_EQ(std::u16string(systray_caption_text()), u"DEMO Settings") << "the notification tip follows the caption";
    // A caption that does not change is not set again, nor the tip made again.
    config_write_string(u"Captions\\SysTray", u"{PRODUCT} {WSID}");
    session_update_caption();
    EXPECT_EQ(std::u16string(systray_caption_text()), u"DEMO Settings");
    ideharness_run({u"⎕CS 'util'"});
    session_update_caption();
    EXPECT_EQ(caption(form), u"DEMO (util)- Quorva Marlix-64");
    EXPECT_EQ(std::u16string(systray_caption_text()), u"Quorva Marlix-64 DEMO");
    config_write_string(u"Captions\\SysTray", u"");
    char16_t out[256];
    caption_fields_expand(u"{nsid} {{x} {Bits}", u"", out, 256);
    EXPECT_EQ(std::u16string(out), u"(#.util) {{x} 64");
    ideharness_run({u"⎕CS '#'"});
    config_write_string(u"Captions\\default", u"{PRODUCT} {PID}");
    session_update_caption();
    EXPECT_EQ(caption(form), u"Quorva Marlix-64 " + [] {
        std::string p = std::to_string(getpid());
        return std::u16string(p.begin(), p.end());
    }());
    EXPECT_EQ(std::u16string(caption_setting(u"IBEAM", u"dflt")), u"dflt") << "no fall-back to Captions\\default";
    config_write_string(u"Captions\\default", u"");
    // Message boxes' titles through the MESSAGEBOX template with the caption fields.
    config_write_string(u"Captions\\MESSAGEBOX", u"{TITLE} [{PRODUCT}]");
    gui_message_box(0, u"t", u"Box", MB_OK, IDOK);
    EXPECT_EQ(qw_last_box.caption, u"Box [Quorva Marlix-64]");
    config_write_string(u"Captions\\MESSAGEBOX", u"");
    // The runtime refusal's own text and title.
    setenv("RunTimeError", "First\\nSecond", 1);
    setenv("RunTimeTitle", "My App", 1);
    runtime_refusals = 0;
    EXPECT_EQ(exit_code_of([] { runtime_session_refused(); }), 4);
    unsetenv("RunTimeError");
    unsetenv("RunTimeTitle");
    EXPECT_EQ(qw_last_box.text, u"First \nSecond");
    EXPECT_EQ(qw_last_box.caption, u"My App");
    init_failure_report("the disk is full");
    EXPECT_EQ(qw_last_box.text, u"Quorva APL could not initialise because the disk is full.");
    init_failure_report(nullptr);
    EXPECT_EQ(qw_last_box.text, u"Quorva APL could not initialise.");
    // The question before the session log is changed.
    qwt_answer(IDNO);
    EXPECT_EQ(confirm_modify_log(), 0);
    qwt_answer(IDYES);
    EXPECT_EQ(confirm_modify_log(), 1);
    config_sandbox_end(&sandbox);
}

// The main frame: a close with boxes kept away runs [Off] with the log's saving suppressed; a
// runtime closes nothing; a host application's call asks first, and so does a load by a .NET
// application; commands are routed by range;
// digits in a menu run the recent workspaces; a minimised form is not laid out.
// The main frame's other messages: 5129 without a menu sets the current GUI object's menu bar;
// 3031 leaves the area its bars do not take; while another top-level window is the one last
// noted a move of the frame keeps its place in the z-order, a size notes the frame itself;
// WM_SETFONT makes the font the APL font of every IDE window; the frame's properties go with it;
// objects dropped from another process (2204) reach the current object.
TEST_F(IdeStart, TheMainFramesOtherMessages) {
    make_form();
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    ideharness_run({u"'SF'⎕WC'Form' ('Coord' 'Pixel') ('Size' 300 400)", u"'SF.MB'⎕WC'MenuBar'",
                    u"'SF.MB.F'⎕WC'Menu' '&File'", u"'SF.SB'⎕WC'StatusBar'"});
    Word sf = 0, mb = 0;
    for (Word i = 1; i < 64; i++) {
        if (!gui_object_find(i)) continue;
        if (gui_object_class(i) == GC_FORM) sf = i;
        if (gui_object_class(i) == GC_MENUBAR) mb = i;
    }
    ASSERT_TRUE(sf && mb);
    uint64_t saved_current = gui_current_window;
    gui_current_window = gui_object_hwnd(sf);
    EXPECT_EQ(qw_send(form, 5129, 0, 0), 1);
    EXPECT_EQ(qw_get_menu(form), (QwMenu)gui_object_hwnd(mb));
    qw_set_menu(form, 0);
    QwRect area{0, 0, 400, 300};
    qw_send(form, 3031, 0, (int64_t)(intptr_t)&area);
    EXPECT_EQ(area.top, 0);
    EXPECT_LT(area.bottom, 300) << "the status bar's strip is taken off";
    EXPECT_GT(area.bottom, 250);
    // The frame's activation changing reaches the current object's bars: its status bar draws
    // its frame and face again, as a form's bars do when the form is activated; its other
    // children are left alone.
    ideharness_run({u"'SF.B'⎕WC'Button' 'b' (10 10) (20 60)"});
    QwHwnd bar = 0, button = 0;
    for (Word i = 1; i < 64; i++) {
        if (gui_object_class(i) == GC_STATUSBAR) bar = (QwHwnd)gui_object_hwnd(i);
        if (gui_object_class(i) == GC_BUTTON) button = (QwHwnd)gui_object_hwnd(i);
    }
    ASSERT_TRUE(bar && button);
    for (bool active : {true, false}) {
        QwRect dirty{};
        for (QwHwnd w : {bar, button}) qw_validate_rect(w, nullptr);
        qw_set_active_window(active ? form : (QwHwnd)gui_object_hwnd(sf));
        EXPECT_TRUE(qw_get_update_rect(bar, &dirty)) << (active ? "activated" : "deactivated");
        EXPECT_FALSE(qw_get_update_rect(button, &dirty));
    }
    // The hide request hides the frame, for all that the common subclass destroys a dialog on it.
    qw_show_window(form, SW_SHOWNA);
    qw_send(form, 2210, 0, 0);
    ASSERT_TRUE(qw_is_window(form));
    EXPECT_FALSE(qw_is_window_visible(form));
    // Objects dropped from another process (2204) reach the current object's DropObjects.
    ideharness_run({u"'SF'⎕WS'Event' ('DropObjects' 'note') ('Select' 1)", u"log←⍬", u"note←{log,←⊂(⍕⊃⍵)(2⊃⍵) ⋄ 1}"});
    QwFileMapping drop = guitest_drop_block((QwHwnd)gui_object_hwnd(sf), QwPoint{20, 20}, u"obj");
    EXPECT_NE(qw_send(form, GUI_MSG_DROP_OBJECTS, 0, (int64_t)(uint64_t)drop), 0);
    qw_close_file_mapping(drop);
    qwt_pump();
    EXPECT_EQ(ideharness_run({u"⎕NQ'SF' 'Select'", u"r←⎕DQ'SF'", u"log"}).output, "  SF  DropObjects  \n");
    // The end of the desktop session: the Root's event 131 answering 0 refuses it (1280 posted
    // to wake the loop); answering 1 leaves the question to the user.
    ideharness_run({u"⎕FX 'r←refuse m' 'r←0'", u"⎕FX 'r←allow m' 'r←1'", u"'.'⎕WS'Event' 131 'refuse'"});
    EXPECT_EQ(qw_send(form, IDE_WM_QUERYENDSESSION, 0, 0), 0);
    QwMsg wake{};
    EXPECT_TRUE(qw_peek(&wake, form, 1280, 1280, PM_REMOVE)) << "the loop woken";
    ideharness_run({u"'.'⎕WS'Event' 131 'allow'"});
    qwt_answer(IDYES);
    EXPECT_EQ(qw_send(form, IDE_WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(qw_last_box.text, u"Quit Quorva Marlix-64. Are you sure?");
    qwt_answer(IDNO);
    EXPECT_EQ(qw_send(form, IDE_WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_TRUE(qw_peek(&wake, form, 1280, 1280, PM_REMOVE));
    gui_current_window = saved_current;
    guitest_objects_release();

    QwHwnd other = qw_create_window(0, instance_class_name(u"QuorvaDebugger"), u"o", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50,
                                    0, 0, 0);
    qw_show_window(form, SW_SHOWNA);
    qw_set_window_pos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ide_note_top_window(other);
    qw_set_window_pos(form, HWND_TOP, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(qw_get_window(other, GW_HWNDFIRST), other) << "the noted window stays on top";
    EXPECT_EQ(ide_top_window, other);
    qw_set_window_pos(form, HWND_TOP, 10, 10, 500, 400, SWP_NOACTIVATE);
    EXPECT_EQ(ide_top_window, form) << "a size notes the frame";
    EXPECT_EQ(qw_get_window(other, GW_HWNDFIRST), form);
    qw_destroy_window(other);
    ide_top_window = 0;

    QwGdiObj font = ide_font_create_apl(30);
    qw_send(form, WM_SETFONT, (uint64_t)font, 0);
    QwLogFont lf{};
    qw_get_object_font(ide_apl_font(), (int32_t)sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 30);
    ide_fonts_init(1);

    // New system colours: the caption buttons' glyphs are loaded again in them.
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    QwGdiObj strip = dock_glyph_strip();
    ASSERT_NE(strip, 0u);
    qw_send(form, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_NE(qw_get_object_type(strip), OBJ_BITMAP) << "the old strip is gone";
    QwGdiObj again = dock_glyph_strip();
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, strip);
    resource_open("/proc/self/exe");

    wprop_set((uint64_t)form, 77, 5);
    qw_destroy_window(form);
    EXPECT_EQ(wprop_get((uint64_t)form, 77), 0u) << "the properties went with the window";
    form = 0;
}

TEST_F(IdeStart, TheMainFrame) {
    make_form();
    auto posted = ideharness_posted_command;
    setenv("QUORVA_NOPOPUPS", "1", 1);
    session_log_save_suppressed = false;
    qw_send(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(posted(), IDE_CMD_OFF);
    EXPECT_TRUE(session_log_save_suppressed);
    EXPECT_EQ(qw_send(form, IDE_WM_QUERYENDSESSION, 0, 0), 1);
    unsetenv("QUORVA_NOPOPUPS");
    session_log_save_suppressed = false;
    app_runtime = 1;
    qw_send(form, WM_CLOSE, 0, 0);
    app_runtime = 0;
    EXPECT_EQ(posted(), 0) << "a runtime closes nothing";
    ide_host_call_active = [] { return true; };
    qwt_answer(IDNO);
    qw_send(form, WM_CLOSE, 0, 0);
    ide_host_call_active = nullptr;
    EXPECT_NE(std::u16string(qw_last_box.text).find(u"loaded inside another application"), std::u16string::npos);
    EXPECT_EQ(posted(), 0) << "No closes nothing";
    // Loaded by a .NET application: Cancel closes nothing, Yes hides the form, No (or no box
    // shown) is the exit dialog's.
    uint32_t saved_flags = app_bound_flags;
    app_bound_flags |= BF_LOADED_BY_NET;
    qwt_answer(IDCANCEL);
    qw_send(form, WM_CLOSE, 0, 0);
    EXPECT_NE(std::u16string(qw_last_box.text).find(u"loaded inside a .NET application"), std::u16string::npos);
    EXPECT_EQ(posted(), 0) << "Cancel closes nothing";
    qw_show_window(form, SW_SHOWNA);
    session_shown = 1;
    qwt_answer(IDYES);
    qw_send(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(posted(), 0);
    EXPECT_FALSE(qw_is_window_visible(form)) << "Yes hides the environment";
    EXPECT_EQ(session_shown, 0);
    setenv("QUORVA_NOPOPUPS", "1", 1);
    qw_send(form, WM_CLOSE, 0, 0);
    unsetenv("QUORVA_NOPOPUPS");
    EXPECT_EQ(posted(), IDE_CMD_OFF) << "no box: the exit dialog's word";
    app_bound_flags = saved_flags;
    session_log_save_suppressed = false;
    // Commands: the Window menu's row 0 is the session; a recent item is opened; others reach
    // ide_command.
    qw_send(form, WM_COMMAND, 0x9000, 0);
    EXPECT_EQ(jwm_state.current, 0);
    recent_ws_free();
    for (const char16_t *p : {u"/ws/c", u"/ws/b", u"/ws/a"}) recent_ws_push(p);
    qw_send(form, WM_COMMAND, RECENT_WS_FIRST + 2, 0);
    EXPECT_EQ(posted(), IDE_CMD_WSLOAD);
    qw_send(form, WM_COMMAND, IDE_CMD_RESET, 0);
    EXPECT_EQ(posted(), IDE_CMD_RESET);
    // Digits in an open File menu.
    QwMenu menu = qw_create_menu();
    qw_append_menu(menu, 0, IDE_CMD_WSLOAD, u"&Load");
    recent_ws_menu_add(menu);
    EXPECT_EQ(qw_send(form, WM_MENUCHAR, u'3', (int64_t)menu), (int64_t)2 << 16 | 4);
    EXPECT_EQ(qw_send(form, WM_MENUCHAR, u'4', (int64_t)menu), 0) << "only three";
    qw_send(form, WM_MENUSELECT, 0xFFFF0000, 0);
    EXPECT_EQ(qw_get_menu_item_count(menu), 1) << "the items go when the menu closes";
    qw_destroy_menu(menu);
    recent_ws_free();
    // Minimising and restoring: the current GUI object's state bits follow.
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    ideharness_run({u"'SF'⎕WC'Form'"});
    Word sf = 0;
    for (Word i = 1; i < 64 && !sf; i++)
        if (gui_object_find(i) && gui_object_class(i) == GC_FORM) sf = i;
    ASSERT_NE(sf, 0u);
    uint64_t saved_current = gui_current_window;
    gui_current_window = gui_object_hwnd(sf);
    qw_send(form, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(gui_rec_flags(gui_object_find(sf)) & GF_STATE, 0x20000u);
    qw_send(form, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(gui_rec_flags(gui_object_find(sf)) & GF_STATE, 0u);
    gui_current_window = saved_current;
    guitest_objects_release();
    // The end of the desktop session hides the form and discards the interpreter.
    static int ended;
    ended = 0;
    void (*saved_end)() = ide_end_session;
    ide_end_session = [] { ended++; };
    qw_show_window(form, SW_SHOWNA);
    qw_send(form, IDE_WM_ENDSESSION, 0, 0);
    EXPECT_EQ(ended, 0) << "not ended";
    qw_send(form, IDE_WM_ENDSESSION, 1, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(qw_is_window_visible(form));
    ide_end_session = saved_end;
    // The shutdown notice of .NET's use: the workspace is cleared.
    ideharness_run({u"kept←42"});
    EXPECT_EQ(qw_send(form, NET_SESSION_SHUTDOWN_MESSAGE, 0, 0), 0);
    EXPECT_EQ(ideharness_run({u"⎕NC 'kept'"}).output, "0\n");
    // The private questions: an IDE window exists; an index of no object is in the session's tree.
    EXPECT_EQ(qw_send(form, 5185, 0, 0), 1);
    EXPECT_EQ(qw_send(form, 3124, 60000, 0), 1);
    EXPECT_EQ(qw_send(form, 5123, 0, 0), 1);
    // Sizes: minimised, no layout.
    int layouts = session_form_layouts;
    qw_show_window(form, SW_SHOWMINIMIZED);
    qw_send(form, WM_SIZE, 0, 0);
    EXPECT_EQ(session_form_layouts, layouts);
    qw_show_window(form, SW_RESTORE);
    qw_send(form, WM_SIZE, 0, 0);
    EXPECT_GT(session_form_layouts, layouts);
}

}  // namespace
