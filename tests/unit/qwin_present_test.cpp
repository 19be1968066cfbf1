// The presenter on a real X server: Xvfb, started once for the suite on a display number it
// chooses itself (-displayfd) and ended with it. The tests play the user through the XTEST
// extension on a connection of their own and read back what the server shows. They never wait
// on a clock: a round trip to the server, or the wait for the presenter's descriptor, is the
// only wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "avitest.h"
#include "guitest.h"
#include "controls/tabcontrol.h"
#include "controls/tips.h"
#include "gui/props/coords.h"
#include "gui/events/evqueue.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/window/classes.h"
#include "host/window/comdlg.h"
#include "host/window/cursor.h"
#include "host/window/dialogs.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/draw/gdi.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/present.h"
#include "host/window/qwin_test.h"
#include "gui/dialogs/docking.h"
#include "ide/dockcaption.h"
#include "ide/docknode.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "app.h"
#include "editor/status.h"
#include "session/logfile.h"
#include "session/winhelp.h"
#include "qwtest.h"
#include "xvfb.h"
#include "harness.h"
#include "host/system/resource.h"
#include "ide/objprops.h"
#include "ide/ideoptions.h"
#include "ide/traceform/formopen.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "ideharness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "testpaths.h"
#include "status.h"
#include "statuswin.h"

namespace {

// What the form heard: the button's clicks, closes, sizes.
struct PresentHeard {
    int clicks, closes, sizes;
};
PresentHeard present_heard;

int64_t present_form_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND && (wp >> 16) == BN_CLICKED) present_heard.clicks++;
    if (msg == WM_CLOSE) present_heard.closes++;
    if (msg == WM_SIZE) present_heard.sizes++;
    if (msg == WM_PAINT) {
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        QwRect band{0, 0, 60, 30};
        QwGdiObj b = qw_create_solid_brush(QW_RGB(200, 30, 40));
        qw_fill_rect(dc, &band, b);
        qw_delete_object(b);
        qw_end_paint(h, &ps);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwinPresentX : public ::testing::Test {
protected:
    static XvfbServer server;
    static xcb_connection_t *peer;
    static xcb_window_t root;

    static void SetUpTestSuite() {
        signal(SIGPIPE, SIG_IGN);
        if (!xvfb_start(&server)) return;
        peer = xcb_connect(server.display.c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(peer)).data->root;
    }

    static void TearDownTestSuite() {
        if (!server.pid) return;
        xcb_disconnect(peer);
        xvfb_stop(&server);
    }

    QwHwnd form = 0, button = 0, edit = 0;

    void SetUp() override {
        if (!server.pid) {
            ASSERT_FALSE(xvfb_installed()) << "Xvfb is installed but did not start";
            GTEST_SKIP() << "Xvfb is not installed (the xvfb package): the presenter is not tried";
        }
        present_heard = {};
        qwtest_begin(u"PresentForm", present_form_proc);
        ASSERT_TRUE(present_open(server.display.c_str()));
    }
    void TearDown() override {
        if (!server.pid) return;
        present_close();
        present_plain_copies(false);
        qwtest_end();
    }

    // A form with a button and an edit, shown at (40, 50).
    void make_form(const char16_t *caption) {
        form = qw_create_window(0, u"PresentForm", caption, WS_VISIBLE | WS_CAPTION, 40, 50, 240, 160, 0, 0, 0);
        button = qw_create_window(0, u"BUTTON", u"Go", WS_CHILD | WS_VISIBLE, 10, 40, 80, 24, form, 7, 0);
        edit = qw_create_window(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 80, 150, 24, form, 8, 0);
        ASSERT_TRUE(form && button && edit);
        qwt_pump();
    }

public:
    // The font dialog as the server shows it, then a click on its OK button.
    void look_at_font_dialog(QwHwnd dlg);

protected:
    static void peer_sync() { free(xcb_get_input_focus_reply(peer, xcb_get_input_focus(peer), nullptr)); }

    // Until done answers true: the presenter takes what the server sent, the messages are
    // dispatched, and otherwise the wait for the presenter's descriptor (bounded, for a fault).
    template <class F>
    bool settle(F done) {
        peer_sync();
        for (int round = 0; round < 20; round++) {
            present_sync();
            qwt_pump();
            present_sync();
            if (done()) return true;
            qw_wait(2000, QW_WAIT_REAL_TIMEOUT);
        }
        return done();
    }

    static xcb_keycode_t keycode_of(uint32_t sym) {
        const xcb_setup_t *s = xcb_get_setup(peer);
        xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
            peer, xcb_get_keyboard_mapping(peer, s->min_keycode, (uint8_t)(s->max_keycode - s->min_keycode + 1)), nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t *k = xcb_get_keyboard_mapping_keysyms(r);
        for (int code = s->min_keycode; code <= s->max_keycode && !found; code++) {
            const xcb_keysym_t *row = k + (size_t)(code - s->min_keycode) * r->keysyms_per_keycode;
            bool empty = true;
            for (int c = 0; c < r->keysyms_per_keycode; c++) empty &= row[c] == 0;
            if (sym ? row[0] == sym : empty) found = (xcb_keycode_t)code;
        }
        free(r);
        return found;
    }

    static void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) {
        xcb_test_fake_input(peer, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE, x, y, 0);
    }
    static void tap(xcb_keycode_t code) {
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
    }

    std::u16string text_of(QwHwnd h) {
        std::u16string s((size_t)qw_send(h, WM_GETTEXTLENGTH, 0, 0) + 1, u'\0');
        s.resize((size_t)qw_send(h, WM_GETTEXT, s.size(), (int64_t)(intptr_t)s.data()));
        return s;
    }

    // The X window's pixels against qwin's composed picture, every pixel.
    void expect_same_pixels(QwHwnd h) {
        xcb_window_t x = present_x_window(h);
        QwSurface *s = qw_compose(h);
        ASSERT_TRUE(x && s);
        xcb_get_image_reply_t *img = xcb_get_image_reply(
            peer, xcb_get_image(peer, XCB_IMAGE_FORMAT_Z_PIXMAP, x, 0, 0, (uint16_t)s->width, (uint16_t)s->height, ~0u),
            nullptr);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->depth, 24);
        ASSERT_EQ(xcb_get_image_data_length(img), s->width * s->height * 4);
        const uint32_t *shown = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img));
        qw_surface_flush(s);
        int differ = 0;
        for (int32_t y = 0; y < s->height; y++)
            for (int32_t col = 0; col < s->width; col++)
                differ += (shown[y * s->width + col] & 0xFFFFFF) != (qw_surface_row(s, y)[col] & 0xFFFFFF);
        EXPECT_EQ(differ, 0);
        free(img);
        qw_surface_free(s);
    }

    // The X window's pixels, every one (0x00RRGGBB): of a qwin window's, or of any X window.
    std::vector<uint32_t> x_pixels(QwHwnd h) {
        QwRect r;
        qw_get_window_rect(h, &r);
        return x_pixels_of(present_x_window(h), qw_rect_width(r), qw_rect_height(r));
    }
    static std::vector<uint32_t> x_pixels_of(xcb_window_t x, int32_t width, int32_t height) {
        std::vector<uint32_t> out;
        xcb_get_image_reply_t *img = xcb_get_image_reply(
            peer, xcb_get_image(peer, XCB_IMAGE_FORMAT_Z_PIXMAP, x, 0, 0, (uint16_t)width, (uint16_t)height, ~0u), nullptr);
        if (!img) return out;
        const uint32_t *shown = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img));
        for (int i = 0; i < xcb_get_image_data_length(img) / 4; i++) out.push_back(shown[i] & 0xFFFFFF);
        free(img);
        return out;
    }
    // How many pixels differ in a rectangle of a window (window coordinates) between two reads.
    static int differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int32_t width, QwRect in) {
        int n = 0;
        for (int32_t y = in.top; y < in.bottom; y++)
            for (int32_t x = in.left; x < in.right; x++) n += a[(size_t)(y * width + x)] != b[(size_t)(y * width + x)];
        return n;
    }
    // How many pixels of a rectangle of a window's read are dark (ink, also where text is smoothed).
    static int dark(const std::vector<uint32_t> &a, int32_t width, QwRect in) {
        int n = 0;
        for (int32_t y = in.top; y < in.bottom; y++)
            for (int32_t x = in.left; x < in.right; x++) {
                uint32_t p = a[(size_t)(y * width + x)];
                n += (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
        return n;
    }

    // The window manager's delete request for an X window, as a window manager sends it.
    static void send_delete_request(xcb_window_t x) {
        auto atom = [](const char *n) {
            xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(peer, xcb_intern_atom(peer, 0, (uint16_t)strlen(n), n), nullptr);
            xcb_atom_t r = a->atom;
            free(a);
            return r;
        };
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = x;
        e.type = atom("WM_PROTOCOLS");
        e.data.data32[0] = atom("WM_DELETE_WINDOW");
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(peer, 0, x, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
        xcb_flush(peer);
    }

    static std::string title_of(xcb_window_t x, const char *atom) {
        xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(peer, xcb_intern_atom(peer, 0, (uint16_t)strlen(atom), atom), nullptr);
        xcb_get_property_reply_t *p =
            a ? xcb_get_property_reply(peer, xcb_get_property(peer, 0, x, a->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr)
              : nullptr;
        // A window the program destroyed since it was listed has no property to read.
        std::string t = p ? std::string(static_cast<const char *>(xcb_get_property_value(p)), (size_t)xcb_get_property_value_length(p))
                          : std::string();
        free(p);
        free(a);
        return t;
    }

    // A form made through APL, shown and settled: the X window's pixels, checked against qwin's.
    std::vector<uint32_t> shown_settled(QwHwnd f) {
        qwt_pump();
        present_sync();
        EXPECT_NE(present_x_window(f), 0u);
        EXPECT_TRUE(settle([] { return true; }));
        expect_same_pixels(f);
        return x_pixels(f);
    }
    // A pixel of what x_pixels read, at (x, y) of the window's client area.
    static uint32_t client_pixel(const std::vector<uint32_t> &px, QwHwnd f, int32_t x, int32_t y) {
        QwRect r;
        qw_get_window_rect(f, &r);
        QwPoint o = qw_client_origin(f);
        size_t at = (size_t)((o.y + y) * qw_rect_width(r) + o.x + x);
        return at < px.size() ? px[at] : 0xFFFFFFFFu;
    }

    // The GUI over this display: a clear workspace whose objects ⎕WC makes on qwin.
    void gui_begin() {
        present_close();
        guitest_begin();
        ASSERT_TRUE(present_open(server.display.c_str()));
    }
    void gui_end() {
        present_close();
        guitest_end();
    }
    static std::string apl(const std::u16string &line) {
        HarnessRun r = harness_run({line});
        EXPECT_TRUE(r.errors.empty()) << "error " << (r.errors.empty() ? 0 : r.errors[0].number);
        return r.output;
    }
    static QwHwnd hwnd_of(const char16_t *name) {
        return guitest_hwnd(gui_index_of_name(name, std::u16string(name).size()));
    }

    static bool present_rect_same(const QwRect &a, const QwRect &b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    static QwRect geometry_of(xcb_window_t x) {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(peer, xcb_get_geometry(peer, x), nullptr);
        if (!g) return {0, 0, 0, 0};
        QwRect r{g->x, g->y, g->x + g->width, g->y + g->height};
        free(g);
        return r;
    }
};

XvfbServer QwinPresentX::server;
xcb_connection_t *QwinPresentX::peer;
xcb_window_t QwinPresentX::root;

// One X window per shown top-level window, of its rectangle and caption, with qwin's pixels;
// children are drawn into it, not made X windows; a move, a new caption, a child hidden and
// the window hidden follow.
TEST_F(QwinPresentX, TopLevelWindowsAreShownWithTheirPlaceCaptionAndPixels) {
    make_form(u"Quorva ⍴ form");
    QwHwnd hidden = qw_create_window(0, u"PresentForm", u"h", WS_CAPTION, 0, 0, 50, 50, 0, 0, 0);
    present_sync();
    xcb_window_t x = present_x_window(form);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(present_x_window(hidden), 0u);
    QwRect g = geometry_of(x), r;
    qw_get_window_rect(form, &r);
    EXPECT_EQ(g.left, 40);
    EXPECT_EQ(g.top, 50);
    EXPECT_EQ(qw_rect_width(g), 240);
    EXPECT_EQ(qw_rect_height(g), 160);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Quorva ⍴ form");
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(peer, xcb_query_tree(peer, x), nullptr);
    EXPECT_EQ(t->children_len, 0);
    free(t);
    expect_same_pixels(form);

    qw_set_window_pos(form, 0, 70, 90, 300, 200, SWP_NOZORDER);
    qw_set_window_text(form, u"Moved");
    qw_show_window(button, SW_HIDE);
    qwt_pump();
    present_sync();
    g = geometry_of(x);
    EXPECT_EQ(g.left, 70);
    EXPECT_EQ(g.top, 90);
    EXPECT_EQ(qw_rect_width(g), 300);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Moved");
    expect_same_pixels(form);

    qw_show_window(form, SW_HIDE);
    present_sync();
    EXPECT_EQ(present_x_window(form), 0u);
    EXPECT_EQ(geometry_of(x).right, 0);  // the X window is gone
}

// The environment's session form, made hidden and shown the first time the session is needed, is
// one X window with the program's caption; its text window is drawn inside it.
TEST_F(QwinPresentX, TheSessionFormIsOneXWindowWithItsCaption) {
    QwHwnd saved_main = sm_main_window;
    int runtime = app_runtime;
    app_runtime = 0;
    if (!qw_class_exists(instance_class_name(u"QuorvaSessionForm"))) {
        ASSERT_EQ(ide_register_classes(), 1);
    }
    QwHwnd session_form = session_form_create();
    ASSERT_NE(session_form, 0u);
    present_sync();
    EXPECT_EQ(present_x_window(session_form), 0u) << "hidden until shown";
    session_shown = 0;
    EXPECT_EQ(session_show(-1), 1);
    qwt_pump();
    present_sync();
    xcb_window_t x = present_x_window(session_form);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Quorva Marlix-64");
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(peer, xcb_query_tree(peer, x), nullptr);
    EXPECT_EQ(t->children_len, 0) << "the text window is drawn inside the form";
    free(t);
    EXPECT_EQ(present_x_window(session_text_window()), 0u);
    expect_same_pixels(session_form);
    qw_destroy_window(session_form);
    session_shown = 0;
    sm_main_window = saved_main;
    app_runtime = runtime;
}

// A click through XTEST reaches the button (its click notice comes to the form), keys typed
// reach the edit with the focus (Shift and an APL symbol of the layout included), and the
// server's move and resize of the window reach qwin's rectangle.
TEST_F(QwinPresentX, PointerAndKeysFromTheServerBecomeQwinInput) {
    // This display copies through cairo's surface, the other tests' through shared memory.
    present_close();
    present_plain_copies(true);
    ASSERT_TRUE(present_open(server.display.c_str()));
    make_form(u"Input");
    present_sync();
    xcb_window_t x = present_x_window(form);
    ASSERT_NE(x, 0u);
    QwPoint o = qw_client_origin(form);
    // The centre of the button on the screen.
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + o.x + 50), (int16_t)(50 + o.y + 52));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([] { return present_heard.clicks == 1; }));

    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + o.x + 30), (int16_t)(50 + o.y + 90));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return qw_get_focus() == edit; }));
    EXPECT_EQ(qw_get_active_window(), form);

    // A spare key made to type ⍴, as an APL layout would.
    xcb_keycode_t rho = keycode_of(0), a = keycode_of('a'), b = keycode_of('b'), shift = keycode_of(0xFFE1);
    ASSERT_TRUE(rho && a && b && shift);
    xcb_keysym_t rho_syms[2] = {0x1002374, 0x1002374};
    xcb_change_keyboard_mapping(peer, 1, rho, 2, rho_syms);
    tap(a);
    fake(XCB_KEY_PRESS, shift);
    tap(b);
    fake(XCB_KEY_RELEASE, shift);
    tap(rho);
    EXPECT_TRUE(settle([&] { return text_of(edit) == u"aB⍴"; }));
    EXPECT_EQ(text_of(edit), u"aB⍴");
    EXPECT_FALSE(qw_get_key_state(VK_SHIFT) & 0x8000);

    // The server moves and resizes the window, as a window manager or the user would.
    const uint32_t v[] = {100, 120, 260, 180};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    int sizes = present_heard.sizes;
    EXPECT_TRUE(settle([&] {
        QwRect r;
        qw_get_window_rect(form, &r);
        return r.left == 100 && r.top == 120 && qw_rect_width(r) == 260 && qw_rect_height(r) == 180;
    }));
    EXPECT_GT(present_heard.sizes, sizes);
    expect_same_pixels(form);
}

// The window manager's delete request is WM_CLOSE: the window goes, and its X window with it.
TEST_F(QwinPresentX, TheDeleteRequestClosesTheWindow) {
    make_form(u"Close me");
    present_sync();
    xcb_window_t x = present_x_window(form);
    ASSERT_NE(x, 0u);
    send_delete_request(x);
    EXPECT_TRUE(settle([&] { return !qw_is_window(form); }));
    EXPECT_EQ(present_heard.closes, 1);
    present_sync();
    peer_sync();
    EXPECT_EQ(geometry_of(x).right, 0);
}

// The server going away: one line on standard error, the presenter off, qwin's windows kept;
// a display that cannot be opened is the same one line and no presenter.
TEST_F(QwinPresentX, ALostOrMissingDisplayLeavesTheSessionHeadless) {
    make_form(u"Lost");
    present_sync();
    ASSERT_NE(present_x_window(form), 0u);
    testing::internal::CaptureStderr();
    shutdown(present_descriptor(), SHUT_RDWR);
    qw_wait(0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(present_active());
    EXPECT_EQ(said, "Quorva APL: the X display was lost; windows are no longer shown\n");
    EXPECT_TRUE(qw_is_window(form) && qw_is_window(edit));
    qw_invalidate_rect(form, nullptr, true);
    EXPECT_GT(qwt_pump(), 0);  // qwin goes on headless

    testing::internal::CaptureStderr();
    EXPECT_FALSE(present_open(":9999"));
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Quorva APL: cannot open the X display \":9999\"; windows are not shown\n");
    EXPECT_FALSE(present_active());
}

// The windows show the cursor the window under the pointer chose: the pointer moved through
// XTEST over the edit gives the I-beam, over the form the arrow; none set shows a blank one.
TEST_F(QwinPresentX, TheCursorFollowsThePointer) {
    make_form(u"Cursor");
    present_sync();
    EXPECT_EQ(present_cursor_glyph(), 68);  // the cursor font's left arrow
    QwPoint o = qw_client_origin(form);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + o.x + 30), (int16_t)(50 + o.y + 90));
    EXPECT_TRUE(settle([] { return present_cursor_glyph() == 152; }));  // its I-beam
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_IBEAM));
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + o.x + 200), (int16_t)(50 + o.y + 10));
    EXPECT_TRUE(settle([] { return present_cursor_glyph() == 68; }));
    qw_set_cursor(0);
    present_sync();
    EXPECT_EQ(present_cursor_glyph(), -1);
    qw_set_cursor(qw_load_cursor_named(u"SelCopy"));
    present_sync();
    EXPECT_EQ(present_cursor_glyph(), 90);  // the plus of a copy
    peer_sync();
}

// The same through APL: a Form with a Button and an Edit made by ⎕WC is shown with its
// caption and the size of its window, keys typed on the display change the Edit's Text, and
// the server's move and resize of the window reach the Form's Posn and Size.
TEST_F(QwinPresentX, FormsMadeByWcAreShownAndTakeTheUsersInput) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Quorva ⍴ form' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80)");
    apl(u"'F.E'⎕WC'Edit' '' (50 10) (24 150)");
    QwHwnd f = hwnd_of(u"F"), e = hwnd_of(u"F.E");
    ASSERT_TRUE(f && e);
    present_sync();
    xcb_window_t x = present_x_window(f);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(present_x_window(e), 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Quorva ⍴ form");
    QwRect r, g = geometry_of(x);
    qw_get_window_rect(f, &r);
    EXPECT_TRUE(present_rect_same(g, r));
    // The client area holds the Form's Size; the frame round it is qwin's.
    QwPoint o = qw_client_origin(f);
    QwRect client;
    qw_get_client_rect(f, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 160);
    EXPECT_EQ(g.left + o.x, 40);
    EXPECT_EQ(g.top + o.y, 30);
    expect_same_pixels(f);

    // A click on the Edit gives it the focus; keys typed go into its text.
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + 30), (int16_t)(30 + 60));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return qw_get_focus() == e; }));
    xcb_keycode_t a = keycode_of('a'), b = keycode_of('b'), shift = keycode_of(0xFFE1);
    ASSERT_TRUE(a && b && shift);
    tap(a);
    fake(XCB_KEY_PRESS, shift);
    tap(b);
    fake(XCB_KEY_RELEASE, shift);
    EXPECT_TRUE(settle([&] { return text_of(e) == u"aB"; }));
    EXPECT_EQ(apl(u"'F.E'⎕WG'Text'"), "aB\n");

    // The window moved by 60 and 70 and made 40 and 30 pixels larger on the display.
    const uint32_t v[] = {(uint32_t)(g.left + 70), (uint32_t)(g.top + 60), (uint32_t)(qw_rect_width(g) + 40),
                          (uint32_t)(qw_rect_height(g) + 30)};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    EXPECT_TRUE(settle([&] {
        QwRect now;
        qw_get_window_rect(f, &now);
        return now.left == g.left + 70 && qw_rect_height(now) == qw_rect_height(g) + 30;
    }));
    EXPECT_EQ(apl(u"'F'⎕WG'Posn'"), "90 110\n");
    EXPECT_EQ(apl(u"'F'⎕WG'Size'"), "190 280\n");
    expect_same_pixels(f);
    gui_end();
}

// Through APL: the Down and Up keys typed into the field of a DropEdit Combo choose its next
// and previous items, each a Select.
TEST_F(QwinPresentX, DownAndUpTypedInAComboFieldChooseItsItems) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Combo' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.C'⎕WC'Combo' ('red' 'green' 'blue') '' (10 10) (100 150) ('Style' 'DropEdit') ('Event' 'Select' 1)");
    QwHwnd f = hwnd_of(u"F"), c = hwnd_of(u"F.C");
    shown_settled(f);
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, present_x_window(f), XCB_CURRENT_TIME);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + 10 + 30), (int16_t)(30 + 10 + 8));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return qw_get_focus() && qw_get_parent(qw_get_focus()) == c; })) << "the field has the focus";
    xcb_keycode_t down = keycode_of(0xFF54), up = keycode_of(0xFF52);
    ASSERT_TRUE(down && up);
    tap(down);
    ASSERT_TRUE(settle([&] { return apl(u"'F.C'⎕WG'Text'") == "red\n"; }));
    tap(down);
    ASSERT_TRUE(settle([&] { return apl(u"'F.C'⎕WG'Text'") == "green\n"; }));
    tap(up);
    ASSERT_TRUE(settle([&] { return apl(u"'F.C'⎕WG'SelItems'") == "1 0 0\n"; }));
    // The three choices are three Select events, one for each ⎕DQ.
    EXPECT_EQ(apl(u"↑⎕DQ¨3⍴⊂'F'"), " F.C  Select \n F.C  Select \n F.C  Select \n");
    gui_end();
}

// Through APL: a Combo's list dropped by a click on its button shows a scroll bar only when
// its items do not all fit.
TEST_F(QwinPresentX, ADroppedComboListShowsAScrollBarOnlyWhenItsItemsDoNotFit) {
    struct Case {
        const char16_t *items;
        bool bar;
    } cases[] = {{u"('red' 'green' 'blue')", false}, {u"(⍕¨⍳20)", true}};
    gui_begin();
    for (const Case &c : cases) {
        apl(u"'F'⎕WC'Form' 'Combo' (30 40) (200 240) ('Coord' 'Pixel')");
        apl(u"'F.C'⎕WC'Combo' " + std::u16string(c.items) + u" '' (10 10) (150 150) ('Style' 'Drop')");
        QwHwnd f = hwnd_of(u"F"), combo = hwnd_of(u"F.C");
        shown_settled(f);
        QwRect field;
        qw_get_client_rect(combo, &field);
        QwPoint button{field.right - 6, field.bottom / 2};
        qw_client_to_screen(combo, &button);
        fake(XCB_MOTION_NOTIFY, 0, (int16_t)button.x, (int16_t)button.y);
        fake(XCB_BUTTON_PRESS, 1);
        fake(XCB_BUTTON_RELEASE, 1);
        ASSERT_TRUE(settle([&] { return qw_send(combo, CB_GETDROPPEDSTATE, 0, 0) == 1; })) << &c - cases;
        QwHwnd list = 0;
        for (QwHwnd k = qw_get_window(combo, GW_CHILD); k; k = qw_get_window(k, GW_HWNDNEXT))
            if (qw_get_window_long(k, GWL_ID) != (int64_t)QW_COMBO_EDIT_ID) list = k;
        ASSERT_TRUE(list);
        std::vector<uint32_t> shown = shown_settled(f);
        // Below the items, by the list's right edge: the bar's place, the list's white without one.
        QwRect lr = gui_window_rect_in(f, list);
        uint32_t edge = client_pixel(shown, f, lr.right - 8, lr.bottom - 30);
        EXPECT_EQ(edge != 0xFFFFFFu, c.bar) << &c - cases << std::hex << " pixel " << edge;
        fake(XCB_KEY_PRESS, keycode_of(0xFF1B));
        fake(XCB_KEY_RELEASE, keycode_of(0xFF1B));
        settle([&] { return qw_send(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; });
    }
    gui_end();
}

// Through APL: a click on the Button runs its Select callback, and the window manager's delete
// request runs the Form's Close callback, after which the form goes and ⎕DQ ends.
TEST_F(QwinPresentX, AClickRunsSelectAndTheDeleteRequestRunsClose) {
    gui_begin();
    apl(u"n←0");
    apl(u"seen←''");
    apl(u"hit←{n⊢←n+1}");
    apl(u"bye←{seen⊢←2⊃⍵ ⋄ 1}");
    apl(u"'F'⎕WC'Form' 'Click me' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80)");
    apl(u"'F.B'⎕WS'Event' 'Select' 'hit'");
    apl(u"'F'⎕WS'Event' 'Close' 'bye'");
    QwHwnd f = hwnd_of(u"F");
    Word form = gui_index_of_name(u"F", 1), button = gui_index_of_name(u"F.B", 3);
    present_sync();
    xcb_window_t x = present_x_window(f);
    ASSERT_NE(x, 0u);
    // The middle of the button, on the screen: the client area is at the Form's Posn.
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + 10 + 40), (int16_t)(30 + 10 + 12));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return gui_queue_holds(*gui_running_queue(), button, 30); }));
    send_delete_request(x);
    EXPECT_TRUE(settle([&] { return gui_queue_holds(*gui_running_queue(), form, 33); }));
    EXPECT_EQ(apl(u"⍴⎕DQ'F'"), "0\n");
    EXPECT_EQ(apl(u"n seen (⎕NC'F')"), "1  Close  0 \n");
    present_sync();
    peer_sync();
    EXPECT_EQ(geometry_of(x).right, 0);
    gui_end();
}

// The window manager's resize of a Form: Configure is raised with the new client size and the
// Button attached to the right edge moves with it.
TEST_F(QwinPresentX, TheWindowManagersResizeConfiguresTheFormAndMovesItsButton) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Resize' (30 40) (160 240) ('Coord' 'Pixel') ('Event' 'Configure' 1)");
    apl(u"'F.B'⎕WC'Button' 'Go' (10 150) (24 80) ('Attach' ('None' 'Right' 'None' 'Right'))");
    QwHwnd f = hwnd_of(u"F"), b = hwnd_of(u"F.B");
    Word form = gui_index_of_name(u"F", 1);
    present_sync();
    xcb_window_t x = present_x_window(f);
    ASSERT_NE(x, 0u);
    QwRect g = geometry_of(x);
    const uint32_t v[] = {(uint32_t)(qw_rect_width(g) + 40), (uint32_t)qw_rect_height(g)};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    EXPECT_TRUE(settle([&] { return gui_window_rect_in(f, b).left == 190; }));
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), form, 31));
    EXPECT_EQ(apl(u"'F.B'⎕WG'Posn'"), "10 190\n");
    // Sized smaller than a window's tracking size: the form stays there and so does its X window.
    const uint32_t tiny[] = {40, 20};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, tiny);
    auto sized = [&](int32_t width, int32_t height) {
        QwRect r;
        qw_get_window_rect(f, &r);
        QwRect shown = geometry_of(x);
        return qw_rect_width(r) == width && qw_rect_height(r) == height && qw_rect_width(shown) == width &&
               qw_rect_height(shown) == height;
    };
    EXPECT_TRUE(settle([&] {
        present_sync();
        return sized(qw_get_system_metrics(SM_CXMINTRACK), qw_get_system_metrics(SM_CYMINTRACK));
    }));
    gui_end();
}

// A click through XTEST on a Button made by ⎕WC runs its MouseDown callback, which holds the
// press back, and then, the press carried out, its Select callback.
TEST_F(QwinPresentX, AClickRunsMouseDownBeforeSelect) {
    gui_begin();
    apl(u"seen←''");
    apl(u"down←{seen,←'D' ⋄ 1}");
    apl(u"hit←{seen,←'S' ⋄ ⎕NQ'F.D' 'Select'}");
    apl(u"'F'⎕WC'Form' 'Mouse' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' ('MouseDown' 'down') ('Select' 'hit'))");
    apl(u"'F.D'⎕WC'Button' 'Done' (90 10) (24 80) ('Event' 'Select' 1)");
    QwHwnd f = hwnd_of(u"F");
    Word button = gui_index_of_name(u"F.B", 3);
    present_sync();
    ASSERT_NE(present_x_window(f), 0u);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + 10 + 40), (int16_t)(30 + 10 + 12));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return gui_queue_holds(*gui_running_queue(), button, 1); }));
    EXPECT_EQ(apl(u"⊃⎕DQ'F'"), "F.D\n");
    EXPECT_EQ(apl(u"seen"), "DS\n");
    EXPECT_EQ(qw_get_capture(), 0u);
    gui_end();
}

// What a callback changes reaches the display: a click through XTEST on a Button whose Select
// callback sets a Label's Caption, then a Timer whose callback sets an Edit's Text; after the
// pump's next turn the X window shows the new text, pixel for pixel what qwin composed.
TEST_F(QwinPresentX, ChangesMadeInCallbacksReachTheDisplay) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Callbacks' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.L'⎕WC'Label' 'before' (10 110) (20 120)");
    apl(u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80)");
    apl(u"'F.E'⎕WC'Edit' 'tick' (50 10) (24 150)");
    apl(u"'F.D'⎕WC'Button' 'Done' (90 10) (24 80) ('Event' 'Select' 1)");
    apl(u"hit←{r←'F.L'⎕WS'Caption' 'after' ⋄ ⎕NQ'F.D' 'Select'}");
    apl(u"'F.B'⎕WS'Event' 'Select' 'hit'");
    QwHwnd f = hwnd_of(u"F");
    Word button = gui_index_of_name(u"F.B", 3);
    qwt_pump();
    present_sync();
    ASSERT_NE(present_x_window(f), 0u);
    expect_same_pixels(f);
    QwRect r;
    qw_get_window_rect(f, &r);
    int32_t width = qw_rect_width(r);
    QwPoint o = qw_client_origin(f);
    std::vector<uint32_t> before = x_pixels(f);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(40 + 10 + 40), (int16_t)(30 + 10 + 12));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return gui_queue_holds(*gui_running_queue(), button, 30); }));
    EXPECT_EQ(apl(u"⊃⎕DQ'F'"), "F.D\n");
    EXPECT_TRUE(settle([] { return true; }));
    EXPECT_EQ(apl(u"'F.L'⎕WG'Caption'"), "after\n");
    std::vector<uint32_t> clicked = x_pixels(f);
    ASSERT_EQ(clicked.size(), before.size());
    QwRect label{o.x + 110, o.y + 10, o.x + 230, o.y + 30};
    EXPECT_GT(differing(before, clicked, width, label), 0) << "the new caption on the display";
    expect_same_pixels(f);

    apl(u"tick←{r←'F.E'⎕WS'Text' 'tock' ⋄ r←'F.T'⎕WS'Active' 0 ⋄ ⎕NQ'F.D' 'Select'}");
    apl(u"'F.T'⎕WC'Timer' ('Interval' 100) ('Event' 'Timer' 'tick')");
    EXPECT_EQ(apl(u"⊃⎕DQ'F'"), "F.D\n");
    EXPECT_TRUE(settle([] { return true; }));
    EXPECT_EQ(apl(u"'F.E'⎕WG'Text'"), "tock\n");
    std::vector<uint32_t> ticked = x_pixels(f);
    QwRect edit{o.x + 10, o.y + 50, o.x + 160, o.y + 74};
    EXPECT_GT(differing(clicked, ticked, width, edit), 0) << "the new text on the display";
    expect_same_pixels(f);
    gui_end();
}

// Through APL: EdgeStyle borders of a form's children reach the display, on the form round each
// child (a Simple Combo round the combo and its list), and follow ⎕WS.
TEST_F(QwinPresentX, ChildEdgesAreShownRoundTheirChildren) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Edges' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.P'⎕WC'Label' 'p' (10 20) (20 100) ('EdgeStyle' 'Plinth')");
    apl(u"'F.G'⎕WC'Label' 'g' (60 20) (20 100) ('EdgeStyle' 'Groove')");
    apl(u"'F.S'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 20 150) ('Size' 100 60) ('Style' 'Simple') ('EdgeStyle' 'Groove')");
    QwHwnd f = hwnd_of(u"F");
    const uint32_t lit = qw_get_sys_color(COLOR_BTNHIGHLIGHT), dark = qw_get_sys_color(COLOR_BTNSHADOW),
                   face = qw_get_sys_color(COLOR_BTNFACE);
    std::vector<uint32_t> shown = shown_settled(f);
    auto at = [&](int32_t x, int32_t y) { return client_pixel(shown, f, x, y); };
    EXPECT_EQ(at(19, 20), lit) << "Plinth: lit left";
    EXPECT_EQ(at(60, 9), lit) << "Plinth: lit top";
    EXPECT_EQ(at(120, 20), dark) << "Plinth: dark right";
    EXPECT_EQ(at(60, 30), dark) << "Plinth: dark bottom";
    EXPECT_EQ(at(18, 70), dark) << "Groove: dark outside";
    EXPECT_EQ(at(19, 70), lit) << "Groove: lit inside";
    EXPECT_EQ(at(148, 60), dark) << "Combo: dark outside, left of combo and list";
    EXPECT_EQ(at(149, 60), lit) << "Combo: lit inside";
    EXPECT_EQ(at(180, 18), dark) << "Combo: dark outside, top";
    apl(u"'F.G'⎕WS'EdgeStyle' 'None'");
    shown = shown_settled(f);
    EXPECT_EQ(at(18, 70), face) << "the groove erased";
    EXPECT_EQ(at(19, 70), face);
    EXPECT_EQ(at(19, 20), lit) << "the plinth kept";
    gui_end();
}

// Through APL: a Form's IconObj is shown at the left of its caption bar, before the caption,
// and handed to the display as the X window's icon (width, height, ARGB pixels); a new icon
// replaces both, and taking the icon away removes the property.
TEST_F(QwinPresentX, AFormsIconIsShownInItsCaptionBarAndGivenToTheDisplay) {
    gui_begin();
    apl(u"'IR'⎕WC'Icon' ('Bits' (16 16⍴1)) ('CMap' (2 3⍴0 0 0 255 0 0)) ('Mask' (16 16⍴0))");
    apl(u"'IB'⎕WC'Icon' ('Bits' (16 16⍴1)) ('CMap' (2 3⍴0 0 0 0 0 255)) ('Mask' (16 16⍴0))");
    apl(u"'F'⎕WC'Form' 'With an icon' (30 40) (120 240) ('Coord' 'Pixel') ('IconObj' 'IR')");
    QwHwnd f = hwnd_of(u"F");
    ASSERT_NE(f, 0u);
    auto icon_property = [&] {
        const char *name = "_NET_WM_ICON";
        xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(peer, xcb_intern_atom(peer, 0, (uint16_t)strlen(name), name), nullptr);
        xcb_get_property_reply_t *p =
            a ? xcb_get_property_reply(peer, xcb_get_property(peer, 0, present_x_window(f), a->atom, XCB_ATOM_CARDINAL, 0, 4096),
                                       nullptr)
              : nullptr;
        std::vector<uint32_t> v;
        if (p && p->format == 32) {
            const uint32_t *d = static_cast<const uint32_t *>(xcb_get_property_value(p));
            v.assign(d, d + xcb_get_property_value_length(p) / 4);
        }
        free(p);
        free(a);
        return v;
    };
    std::vector<uint32_t> shown = shown_settled(f);
    QwNcLayout nc = qw_nc_layout(f);
    QwRect r;
    qw_get_window_rect(f, &r);
    int32_t width = qw_rect_width(r), ix = nc.caption.left + 2, iy = nc.caption.top + (qw_rect_height(nc.caption) - 16) / 2;
    auto at = [&](int32_t x, int32_t y) { return shown[(size_t)(y * width + x)]; };
    EXPECT_EQ(at(ix + 8, iy + 8), 0xFF0000u) << "the icon at the left of the bar";
    EXPECT_EQ(at(ix + 15, iy + 15), 0xFF0000u);
    std::vector<uint32_t> icon = icon_property();
    ASSERT_GE(icon.size(), 2u + 256u);
    EXPECT_EQ(icon[0], 16u);
    EXPECT_EQ(icon[1], 16u);
    EXPECT_EQ(icon[2 + 8 * 16 + 8], 0xFFFF0000u) << "opaque red";

    apl(u"'F'⎕WS'IconObj' 'IB'");
    EXPECT_TRUE(settle([&] {
        std::vector<uint32_t> v = icon_property();
        return v.size() >= 2 + 256 && v[2 + 8 * 16 + 8] == 0xFF0000FFu;
    }));
    shown = shown_settled(f);
    EXPECT_EQ(at(ix + 8, iy + 8), 0x0000FFu) << "the new icon in the bar";

    apl(u"'F'⎕WS'IconObj' ''");
    EXPECT_TRUE(settle([&] { return icon_property().empty(); }));
    shown = shown_settled(f);
    EXPECT_EQ(at(ix + 8, iy + 8), at(nc.caption.left + 1, nc.caption.top + 1)) << "the bar's own colour again";
    gui_end();
}

// Through APL: the drawn objects a Form holds are shown on it: a filled Rect, an Ellipse filled
// in its FillCol inside its outline, a thick Poly line, a dashed Rect's outline with gaps.
TEST_F(QwinPresentX, DrawnObjectsAreShownOnTheirForm) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Drawn' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.R'⎕WC'Rect' (10 10) (30 40) ('FStyle' 0) ('FCol' 255 0 0)");
    apl(u"'F.E'⎕WC'Ellipse' (60 10) (40 60) ('FStyle' 0) ('FCol' 0 0 255) ('FillCol' 0 160 0)");
    apl(u"'F.P'⎕WC'Poly' (2 2⍴120 10 120 200) ('FCol' 0 0 255) ('LWidth' 3)");
    apl(u"'F.D'⎕WC'Rect' (10 100) (30 120) ('LStyle' 1) ('FCol' 255 0 0)");
    QwHwnd f = hwnd_of(u"F");
    const uint32_t face = qw_get_sys_color(COLOR_BTNFACE);
    std::vector<uint32_t> shown = shown_settled(f);
    auto at = [&](int32_t x, int32_t y) { return client_pixel(shown, f, x, y); };
    EXPECT_EQ(at(25, 25), 0xFF0000u) << "inside the Rect";
    EXPECT_EQ(at(40, 80), 0x00A000u) << "inside the Ellipse: its FillCol";
    EXPECT_EQ(at(10, 80), 0x0000FFu) << "the Ellipse's outline: its FCol";
    EXPECT_EQ(at(100, 120), 0x0000FFu) << "on the Poly's line";
    EXPECT_EQ(at(100, 110), face) << "beside the line";
    int lit = 0, gaps = 0;
    for (int32_t x = 100; x < 220; x++) (at(x, 10) == 0xFF0000u ? lit : gaps)++;
    EXPECT_GT(lit, 60) << "the dashed top edge: dashes";
    EXPECT_GT(gaps, 15) << "and gaps";
    gui_end();
}

// Through APL: a Form copied by ⎕WC from a reference is a window of its own on the display,
// with the copies of its children, and stays there when its source goes.
TEST_F(QwinPresentX, AFormCopiedFromAReferenceIsShownAsItsOwnWindow) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Source' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.R'⎕WC'Rect' (10 10) (30 40) ('FStyle' 0) ('FCol' 255 0 0)");
    apl(u"'F.B'⎕WC'Button' 'Go' (100 10) (24 80)");
    apl(u"'G'⎕WC F");
    apl(u"'G'⎕WS'Caption' 'Copy'");
    apl(u"⎕EX'F'");
    QwHwnd g = hwnd_of(u"G");
    ASSERT_TRUE(g && hwnd_of(u"G.B"));
    std::vector<uint32_t> shown = shown_settled(g);
    xcb_window_t x = present_x_window(g);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Copy");
    EXPECT_EQ(present_x_window(hwnd_of(u"G.B")), 0u) << "the Button draws in its Form's window";
    EXPECT_EQ(client_pixel(shown, g, 25, 25), 0xFF0000u) << "inside the copied Rect";
    expect_same_pixels(g);
    gui_end();
}

// Through APL: a Form's stretched Picture and a Rect filled with a picture reach the display.
TEST_F(QwinPresentX, PicturesAreShownOnTheirForm) {
    gui_begin();
    apl(u"'BM'⎕WC'Bitmap'('CBits'(2 2⍴16711680 65280 255 16777215))");
    apl(u"'F'⎕WC'Form' 'Pictures' (30 40) (160 240) ('Coord' 'Pixel') ('Picture' 'BM' 2)");
    apl(u"'F.R'⎕WC'Rect' (100 150) (40 60) ('FStyle' 'BM') ('FCol' 0 0 0)");
    QwHwnd f = hwnd_of(u"F");
    QwRect client;
    qw_get_client_rect(f, &client);
    std::vector<uint32_t> shown = shown_settled(f);
    auto at = [&](int32_t x, int32_t y) { return client_pixel(shown, f, x, y); };
    EXPECT_EQ(at(5, 5), 0xFF0000u) << "the stretched picture's top left quarter";
    EXPECT_EQ(at(client.right - 5, 5), 0x00FF00u) << "its top right quarter";
    EXPECT_EQ(at(5, client.bottom - 5), 0x0000FFu) << "its bottom left quarter";
    EXPECT_EQ(at(160, 110), 0xFF0000u) << "inside the Rect: the picture tiled from the origin";
    EXPECT_EQ(at(161, 110), 0x00FF00u);
    EXPECT_EQ(at(150, 120), 0x000000u) << "the Rect's outline";
    gui_end();
}

// Through APL: a StatusBar painted in one pass reaches the display, a field in its own colour
// over the bar's.
TEST_F(QwinPresentX, StatusBarFieldsAreShownInTheirColours) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Bar' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.SB'⎕WC'StatusBar' ('Posn' 130 0) ('Size' 24 240) ('BCol' 0 160 0)");
    apl(u"'F.SB.R'⎕WC'StatusField' ('Posn' 2 2) ('Size' 16 60) ('BCol' 255 0 0) ('Border' 0)");
    QwHwnd f = hwnd_of(u"F"), b = hwnd_of(u"F.SB");
    std::vector<uint32_t> shown = shown_settled(f);
    QwRect bar = gui_window_rect_in(f, b);
    QwPoint bo = qw_client_origin(b);
    EXPECT_EQ(client_pixel(shown, f, bar.left + bo.x + 30, bar.top + bo.y + 10), 0xFF0000u) << "the field's BCol";
    EXPECT_EQ(client_pixel(shown, f, bar.left + bo.x + 120, bar.top + bo.y + 10), 0x00A000u) << "the bar's BCol";
    gui_end();
}

// Through APL: a Form's aligned bars follow the window manager's resize: the StatusBar keeps to
// the new foot and the ToolBar takes the new width, as the display shows; the stored Posn and
// Size follow.
TEST_F(QwinPresentX, AFormsBarsFollowItsResize) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Bars' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.TB'⎕WC'ToolBar' ('BCol' 0 0 200)");
    apl(u"'F.SB'⎕WC'StatusBar' ('BCol' 0 160 0)");
    QwHwnd f = hwnd_of(u"F"), sb = hwnd_of(u"F.SB");
    present_sync();
    xcb_window_t x = present_x_window(f);
    ASSERT_NE(x, 0u);
    QwRect g = geometry_of(x);
    const uint32_t v[] = {(uint32_t)(qw_rect_width(g) + 60), (uint32_t)(qw_rect_height(g) + 50)};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    EXPECT_TRUE(settle([&] { return gui_window_rect_in(f, sb).bottom == 210; }));
    EXPECT_EQ(apl(u"('F.SB'⎕WG'Posn' 'Size')('F.TB'⎕WG'Size')"), "  186 0  24 300   30 300 \n");
    std::vector<uint32_t> shown = shown_settled(f);
    EXPECT_EQ(client_pixel(shown, f, 280, 200), 0x00A000u) << "the StatusBar at the new foot, full width";
    EXPECT_EQ(client_pixel(shown, f, 280, 10), 0x0000C8u) << "the ToolBar across the new width";
    EXPECT_NE(client_pixel(shown, f, 100, 150), 0x00A000u) << "the StatusBar's old place is the form's";
    gui_end();
}

// Through APL: a Splitter's bar is shown in its BCol between its two panes, and a TabBar's tab is
// shown filled with its page's BCol.
TEST_F(QwinPresentX, SplitterBarsAndDrawnTabsAreShown) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Split' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.A'⎕WC'SubForm' ('Posn' 40 0) ('Size' 120 100)");
    apl(u"'F.B'⎕WC'SubForm' ('Posn' 40 130) ('Size' 120 110)");
    apl(u"'F.S'⎕WC'Splitter' ('SplitObj1' 'F.A') ('SplitObj2' 'F.B') ('Style' 'Vert') ('Posn' 0 110) ('Size' 160 6) ('BCol' 255 0 0)");
    apl(u"'F.T'⎕WC'TabBar' ('Posn' 0 0) ('Size' 30 240)");
    apl(u"'F.T.One'⎕WC'TabBtn' ('Caption' '') ('Posn' 2 4) ('Size' 24 60)");
    apl(u"'F.P'⎕WC'SubForm' ('TabObj' 'F.T.One') ('Posn' 200 0) ('Size' 10 10) ('BCol' 0 160 0)");
    QwHwnd f = hwnd_of(u"F"), s = hwnd_of(u"F.S"), t = hwnd_of(u"F.T");
    qw_invalidate_rect(t, nullptr, true);
    std::vector<uint32_t> shown = shown_settled(f);
    QwRect bar = gui_window_rect_in(f, s);
    EXPECT_EQ(qw_rect_width(bar), 6);
    EXPECT_EQ(client_pixel(shown, f, bar.left + 2, 80), 0xFF0000u) << "the bar in its BCol";
    QwRect tabs = gui_window_rect_in(f, t);
    QwPoint to = qw_client_origin(t);
    EXPECT_EQ(client_pixel(shown, f, tabs.left + to.x + 30, tabs.top + to.y + 14), 0x00A000u) << "the tab in its page's BCol";
    gui_end();
}

// Through APL: a tab the user clicks on the server becomes current and its page comes up; the
// page's raised border stays open under the tab in the page's colour, its far side line shaded
// on into the page, while the border runs on beside it.
TEST_F(QwinPresentX, CurrentTabIsJoinedToItsPageOnTheDisplay) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Tabs' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.T'⎕WC'TabBar' ('Posn' 0 0) ('Size' 30 240)");
    apl(u"'F.T.A'⎕WC'TabBtn' ('Caption' '') ('Posn' 6 0) ('Size' 24 80)");
    apl(u"'F.T.B'⎕WC'TabBtn' ('Caption' '') ('Posn' 6 90) ('Size' 24 80)");
    apl(u"'F.P'⎕WC'SubForm' ('TabObj' 'F.T.A') ('Posn' 30 0) ('Size' 130 240) ('EdgeStyle' 'Plinth') ('BCol' 0 160 0)");
    apl(u"'F.Q'⎕WC'SubForm' ('TabObj' 'F.T.B') ('Posn' 30 0) ('Size' 130 240) ('EdgeStyle' 'Plinth') ('BCol' 0 0 160)");
    QwHwnd f = hwnd_of(u"F"), t = hwnd_of(u"F.T");
    Word bar = gui_index_of_name(u"F.T", 3), second = gui_index_of_name(u"F.T.B", 5);
    shown_settled(f);
    QwPoint at{130, 18};  // inside the second tab
    qw_client_to_screen(t, &at);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)at.x, (int16_t)at.y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return tab_current_of(bar) == second; }));
    std::vector<uint32_t> shown = shown_settled(f);
    auto shown_colour = [](int index) {
        QwColor c = qw_get_sys_color(index);
        return (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    };
    EXPECT_EQ(client_pixel(shown, f, 130, 20), 0x0000A0u) << "the tab in its page's colour";
    EXPECT_EQ(client_pixel(shown, f, 130, 29), 0x0000A0u) << "no border line under the current tab";
    EXPECT_EQ(client_pixel(shown, f, 170, 29), shown_colour(COLOR_BTNSHADOW)) << "the tab's far side line";
    EXPECT_EQ(client_pixel(shown, f, 40, 29), shown_colour(COLOR_BTNHIGHLIGHT)) << "the page's border beside it";
    EXPECT_EQ(client_pixel(shown, f, 40, 60), 0x0000A0u) << "the page come up";
    gui_end();
}

// Through APL: a TabControl is shown as it is made; of two pages bound to its tabs by ⎕WS only
// the current tab's shows; a click on the other tab shows the other page.
TEST_F(QwinPresentX, ATabControlShowsTheCurrentTabsPageAlone) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Tabs' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.T'⎕WC'TabControl' ('Posn' 0 0) ('Size' 160 240)");
    apl(u"'F.T.A'⎕WC'TabButton' ('Caption' 'One')");
    apl(u"'F.T.B'⎕WC'TabButton' ('Caption' 'Two')");
    apl(u"'F.T.P'⎕WC'SubForm' ('BCol' 0 160 0)");
    apl(u"'F.T.Q'⎕WC'SubForm' ('BCol' 0 0 160)");
    apl(u"'F.T.P'⎕WS'TabObj' 'F.T.A'");
    apl(u"'F.T.Q'⎕WS'TabObj' 'F.T.B'");
    QwHwnd f = hwnd_of(u"F"), t = hwnd_of(u"F.T");
    std::vector<uint32_t> shown = shown_settled(f);
    EXPECT_EQ(client_pixel(shown, f, 120, 100), 0x00A000u) << "the first tab's page";
    QwRect second{};
    ASSERT_TRUE(qw_send(t, TCM_GETITEMRECT, 1, (int64_t)(intptr_t)&second));
    QwPoint at{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    qw_client_to_screen(t, &at);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)at.x, (int16_t)at.y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return apl(u"'F.T'⎕WG'TabObj'") == "F.T.B\n"; }));
    shown = shown_settled(f);
    EXPECT_EQ(client_pixel(shown, f, 120, 100), 0x0000A0u) << "the second tab's page";
    gui_end();
}

// Through APL: a TreeView's items are drawn from Items as the form answers for them, each row
// indented by its Depth; new Items are shown in their place.
TEST_F(QwinPresentX, TreeViewItemsAreShownFromTheirItems) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Tree' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.T'⎕WC'TreeView' ('Items'('pp' 'qq' 'rr')) ('Depth'(0 1 0)) ('Posn' 0 0) ('Size' 120 200)");
    QwHwnd f = hwnd_of(u"F"), t = hwnd_of(u"F.T");
    QwRect tree = gui_window_rect_in(f, t);
    QwPoint to = qw_client_origin(t);
    // Pixels unlike the background in a band of a row of the tree's client area (inside its edge).
    auto inked = [&](const std::vector<uint32_t> &px, int32_t row, int32_t x0, int32_t x1) {
        uint32_t paper = client_pixel(px, f, tree.left + to.x + 150, tree.top + to.y + 100);
        int n = 0;
        for (int32_t y = 1 + row * QW_LIST_ITEM_HEIGHT; y < 1 + (row + 1) * QW_LIST_ITEM_HEIGHT; y++)
            for (int32_t x = x0; x < x1; x++) n += client_pixel(px, f, tree.left + to.x + x, tree.top + to.y + y) != paper;
        return n;
    };
    std::vector<uint32_t> shown = shown_settled(f);
    EXPECT_GT(inked(shown, 0, 1, 16), 0) << "pp at the left";
    EXPECT_EQ(inked(shown, 1, 1, 17), 0) << "qq indented";
    EXPECT_GT(inked(shown, 1, 17, 60), 0);
    EXPECT_GT(inked(shown, 2, 1, 16), 0) << "rr at the left";
    apl(u"'F.T'⎕WS'Items'(,⊂'ss')");
    shown = shown_settled(f);
    EXPECT_GT(inked(shown, 0, 1, 16), 0);
    EXPECT_EQ(inked(shown, 1, 1, 60), 0) << "one item left";
    gui_end();
}

// Through APL: a Grid's cells are shown in their types' BCol with the gridlines in their colour
// and the cell texts inked; the area past the last cell in GridBCol.
TEST_F(QwinPresentX, GridCellsAreShownWithTheirColoursLinesAndTexts) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Grid' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 150 230) ('Values' (2 2⍴'ab' 'cd' 12 34)) ('TitleWidth' 20) "
        u"('TitleHeight' 10) ('CellWidths' 60) ('CellHeights' 30) ('BCol' (255 255 0)(0 255 255)) "
        u"('CellTypes' (2 2⍴1 2)) ('GridBCol' 0 0 255) ('GridLineFCol' (⊂255 0 0))");
    QwHwnd f = hwnd_of(u"F"), g = hwnd_of(u"F.G");
    std::vector<uint32_t> shown = shown_settled(f);
    QwRect grid = gui_window_rect_in(f, g);
    QwPoint go = qw_client_origin(g);
    auto at = [&](int32_t x, int32_t y) { return client_pixel(shown, f, grid.left + go.x + x, grid.top + go.y + y); };
    // Columns from x 20 (cells 19 … 78, the line at 79), rows from y 10 (the line at 39).
    EXPECT_EQ(at(75, 12), 0xFFFF00u) << "type 1's BCol";
    EXPECT_EQ(at(100, 12), 0x00FFFFu) << "type 2's BCol";
    EXPECT_EQ(at(79, 20), 0xFF0000u) << "the line right of column 0";
    EXPECT_EQ(at(50, 39), 0xFF0000u) << "the line under row 0";
    EXPECT_EQ(at(180, 20), 0x0000FFu) << "right of the cells: GridBCol";
    EXPECT_EQ(at(50, 100), 0x0000FFu) << "below them";
    int inked = 0;
    for (int32_t y = 12; y < 37; y++)
        for (int32_t x = 20; x < 60; x++) inked += at(x, y) != 0xFFFF00u;
    EXPECT_GT(inked, 0) << "the text ab";
    gui_end();
}

// Through APL: a Grid painted by its own procedure (through its off-screen bitmap) is shown as
// qwin composed it: the default titles on the button face in their bands, the cells beside them.
TEST_F(QwinPresentX, GridTitlesAndCellsAreShownAsPainted) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Grid' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 150 230) ('Values' (3 3⍴1 2 3)) ('TitleWidth' 30) "
        u"('TitleHeight' 20) ('CellWidths' 50) ('CellHeights' 25) ('BCol' (⊂255 255 0))");
    QwHwnd f = hwnd_of(u"F"), g = hwnd_of(u"F.G");
    std::vector<uint32_t> shown = shown_settled(f);  // compares the X window with qwin's picture
    QwRect grid = gui_window_rect_in(f, g);
    QwPoint go = qw_client_origin(g);
    auto at = [&](int32_t x, int32_t y) { return client_pixel(shown, f, grid.left + go.x + x, grid.top + go.y + y); };
    QwColor face = qw_get_sys_color(COLOR_BTNFACE);
    uint32_t face_shown = (face & 0xFFu) << 16 | (face & 0xFF00u) | (face >> 16 & 0xFFu);
    EXPECT_EQ(at(5, 60), face_shown) << "the row titles' band";
    EXPECT_EQ(at(32, 17), face_shown) << "the column titles' band";
    EXPECT_EQ(at(40, 40), 0xFFFF00u) << "a cell in its BCol";
    int inked = 0;
    for (int32_t y = 2; y < 18; y++)
        for (int32_t x = 32; x < 78; x++) inked += at(x, y) != face_shown;
    EXPECT_GT(inked, 0) << "the title A";
    gui_end();
}

// Through APL: a Form's minimise box clicked goes to the window manager as an icon (the request
// a window manager hears on the root, WM_CHANGE_STATE with IconicState, for the Form's X window),
// and State reads 1; mapped again by the window manager (as it restores an icon), the Form is
// restored: State 0 and its pixels shown where they were. ⎕WS State 1 asks the same.
TEST_F(QwinPresentX, AFormMinimisedGoesToTheWindowManagerAndComesBack) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Small' (30 40) (120 200) ('Coord' 'Pixel')");
    QwHwnd f = hwnd_of(u"F");
    shown_settled(f);
    xcb_window_t fx = present_x_window(f);
    QwRect placed = geometry_of(fx);
    // The test plays the window manager's part that hears requests sent to the root.
    const uint32_t notify = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, none = 0;
    xcb_change_window_attributes(peer, root, XCB_CW_EVENT_MASK, &notify);
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(peer, xcb_intern_atom(peer, 0, 15, "WM_CHANGE_STATE"), nullptr);
    ASSERT_NE(a, nullptr);
    xcb_atom_t change_state = a->atom;
    free(a);
    peer_sync();
    while (xcb_generic_event_t *e = xcb_poll_for_event(peer)) free(e);
    int asked = 0;
    auto heard = [&] {
        while (xcb_generic_event_t *e = xcb_poll_for_event(peer)) {
            auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == change_state && m->window == fx &&
                m->data.data32[0] == 3)
                asked++;
            free(e);
        }
        return asked;
    };
    auto restored_by_the_manager = [&] {
        xcb_unmap_window(peer, fx);
        xcb_map_window(peer, fx);
        EXPECT_TRUE(settle([&] { return apl(u"'F'⎕WG'State'") == "0\n"; })) << "restored";
        EXPECT_TRUE(present_rect_same(geometry_of(fx), placed)) << "where it was";
        shown_settled(f);
    };
    // The minimise box: the caption's third box from the right.
    QwRect wr;
    qw_get_window_rect(f, &wr);
    QwPoint box{-1, -1};
    for (int32_t y = 0; y < 40 && box.x < 0; y++)
        for (int32_t x = qw_rect_width(wr) - 1; x > 0 && box.x < 0; x--)
            if (qw_nc_caption_hit(f, QwPoint{x, y}) == HTMINBUTTON) box = {wr.left + x - 3, wr.top + y + 3};
    ASSERT_GE(box.x, 0) << "the Form shows a minimise box";
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)box.x, (int16_t)box.y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return heard() == 1; })) << "the window manager is asked to iconify the Form";
    EXPECT_EQ(apl(u"'F'⎕WG'State'"), "1\n");
    EXPECT_TRUE(present_rect_same(geometry_of(fx), placed)) << "not moved off the screen";
    restored_by_the_manager();
    apl(u"'F'⎕WS'State' 1");
    EXPECT_TRUE(settle([&] { return heard() == 2; })) << "⎕WS asks the same";
    EXPECT_EQ(apl(u"'F'⎕WG'State'"), "1\n");
    restored_by_the_manager();
    xcb_change_window_attributes(peer, root, XCB_CW_EVENT_MASK, &none);
    peer_sync();
    while (xcb_generic_event_t *e = xcb_poll_for_event(peer)) free(e);
    gui_end();
}

// Through APL: a block of cells chosen by a click and Shift+arrows shows in the selection's
// colour; SelectionColor, SelectionColorAlpha and SelectionBorderWidth set on the live Grid
// repaint it at once in the new colour, opaque and without a border.
TEST_F(QwinPresentX, AGridsSelectionShowsInTheColourSetOnTheLiveGrid) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Grid' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 150 230) ('Values' (3 3⍴⊂'')) ('TitleWidth' 30) "
        u"('TitleHeight' 20) ('CellWidths' 50) ('CellHeights' 20) ('BCol' (⊂255 255 255))");
    QwHwnd f = hwnd_of(u"F"), g = hwnd_of(u"F.G");
    shown_settled(f);
    QwRect grid = gui_window_rect_in(f, g);
    QwPoint go = qw_client_origin(g);
    auto at = [&](int32_t x, int32_t y) {
        return client_pixel(x_pixels(f), f, grid.left + go.x + x, grid.top + go.y + y);
    };
    // Cells from (30, 20), 50 by 20: the block is columns 1-2 and rows 1-2.
    QwPoint first{55, 30};
    qw_client_to_screen(g, &first);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)first.x, (int16_t)first.y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    const xcb_keycode_t shift = keycode_of(0xffe1);
    EXPECT_TRUE(settle([&] { return apl(u"'F.G'⎕WG'CurCell'") == "1 1\n"; }));
    fake(XCB_KEY_PRESS, shift);
    tap(keycode_of(0xff53));  // Right
    tap(keycode_of(0xff54));  // Down
    fake(XCB_KEY_RELEASE, shift);
    EXPECT_TRUE(settle([&] { return at(115, 50) != 0xFFFFFFu; })) << "the block is shown selected";
    EXPECT_NE(at(115, 50), 0xFF0000u);
    apl(u"'F.G'⎕WS('SelectionColor' (255 0 0)) ('SelectionColorAlpha' 255 255) ('SelectionBorderWidth' 0)");
    EXPECT_TRUE(settle([&] { return at(115, 50) == 0xFF0000u; })) << "the new colour, opaque";
    EXPECT_EQ(at(40, 50), 0xFF0000u) << "the block's other corner";
    EXPECT_EQ(at(31, 21), 0xFF0000u) << "its edge: no border";
    EXPECT_EQ(at(115, 70), 0xFFFFFFu) << "a cell outside the block";
    shown_settled(f);
    gui_end();
}

// Through APL: a Grid made with more rows than it shows has its vertical scroll bar from the
// start; a click on the bar's lower arrow scrolls one row, the row titles with the cells and
// the column titles staying where they are.
TEST_F(QwinPresentX, AGridsScrollBarIsShownAtOnceAndItsArrowScrollsTheRows) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Grid' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 150 230) ('Values' (20 2⍴⍳40)) ('TitleWidth' 30) "
        u"('TitleHeight' 20) ('CellWidths' 50) ('CellHeights' 20) ('BCol' (⊂255 255 0)) ('GridBCol' 0 0 255)");
    QwHwnd f = hwnd_of(u"F"), g = hwnd_of(u"F.G");
    std::vector<uint32_t> before = shown_settled(f);
    QwRect grid = gui_window_rect_in(f, g);
    QwPoint go = qw_client_origin(g);
    auto at = [&](const std::vector<uint32_t> &px, int32_t x, int32_t y) {
        return client_pixel(px, f, grid.left + go.x + x, grid.top + go.y + y);
    };
    const int32_t bar = qw_get_system_metrics(SM_CXVSCROLL);
    QwRect client;
    qw_get_client_rect(g, &client);
    EXPECT_TRUE(qw_get_window_long(g, GWL_STYLE) & WS_VSCROLL);
    uint32_t track = at(before, client.right + bar / 2, 75);
    EXPECT_NE(track, 0xFFFF00u) << "the bar, not a cell";
    EXPECT_NE(track, 0x0000FFu) << "the bar, not the Grid's background";
    // Screen and display coordinates are one: the arrow is the bar's lowest square.
    QwPoint arrow{client.right + bar / 2, client.bottom - bar / 2};
    qw_client_to_screen(g, &arrow);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)arrow.x, (int16_t)arrow.y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return apl(u"'F.G'⎕WG'Index'") == "2 1\n"; }));
    std::vector<uint32_t> after = shown_settled(f);
    QwRect shown;
    qw_get_window_rect(f, &shown);
    QwPoint fo = qw_client_origin(f);
    int32_t width = qw_rect_width(shown), x0 = fo.x + grid.left + go.x, y0 = fo.y + grid.top + go.y;
    EXPECT_EQ(differing(before, after, width, QwRect{x0, y0, x0 + client.right, y0 + 19}), 0) << "the column titles stay";
    EXPECT_GT(differing(before, after, width, QwRect{x0, y0 + 21, x0 + 29, y0 + client.bottom}), 0) << "the row titles move";
    gui_end();
}

// Through APL: a Grid shows the scroll bars its Values need and no more: rows that fit above a
// horizontal bar get no vertical one.
TEST_F(QwinPresentX, AGridShowsTheScrollBarsItsValuesNeed) {
    struct Case {
        const char16_t *shape;  // rows and columns of Values
        bool across, down;      // the horizontal and the vertical bar
    } cases[] = {{u"5 3", true, false}, {u"7 3", true, true}, {u"20 1", false, true}, {u"5 1", false, false}};
    gui_begin();
    for (const Case &c : cases) {
        apl(u"'F'⎕WC'Form' 'Grid' (30 40) (160 240) ('Coord' 'Pixel')");
        apl(u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 150 230) ('Values' (" + std::u16string(c.shape) +
            u"⍴⊂'')) ('TitleWidth' 30) ('TitleHeight' 20) ('CellWidths' 100) ('CellHeights' 20) ('BCol' (⊂255 255 0)) "
            u"('GridBCol' 0 0 255)");
        QwHwnd f = hwnd_of(u"F"), g = hwnd_of(u"F.G");
        std::vector<uint32_t> shown = shown_settled(f);
        QwRect grid = gui_window_rect_in(f, g);
        auto bar_at = [&](int32_t x, int32_t y) {
            uint32_t p = client_pixel(shown, f, x, y);
            return p != 0xFFFF00u && p != 0x0000FFu;  // neither an empty cell nor the Grid's background
        };
        // Inside each bar's place, clear of the grid lines (every 20 pixels down, 100 across).
        EXPECT_EQ(bar_at(grid.left + 60, grid.bottom - 7), c.across) << &c - cases;
        EXPECT_EQ(bar_at(grid.right - 7, grid.top + 70), c.down) << &c - cases;
    }
    gui_end();
}

// Through APL: the thumb of a Grid's scroll bar dragged down scrolls the rows while it moves,
// and lets the pointer go when released.
TEST_F(QwinPresentX, AGridsScrollThumbDraggedScrollsTheRows) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Grid' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 150 230) ('Values' (40 2⍴⍳80)) ('TitleWidth' 30) "
        u"('TitleHeight' 20) ('CellWidths' 50) ('CellHeights' 20)");
    QwHwnd f = hwnd_of(u"F"), g = hwnd_of(u"F.G");
    shown_settled(f);
    const int32_t bar = qw_get_system_metrics(SM_CXVSCROLL);
    QwRect client;
    qw_get_client_rect(g, &client);
    // The thumb stands at the top of the track, just below the arrow (as high as the bar is wide).
    QwPoint thumb{client.right + bar / 2, bar + 3};
    qw_client_to_screen(g, &thumb);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)thumb.x, (int16_t)thumb.y);
    fake(XCB_BUTTON_PRESS, 1);
    ASSERT_TRUE(settle([&] { return qw_get_capture() == g; })) << "the thumb held";
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)thumb.x, (int16_t)(thumb.y + 20));
    ASSERT_TRUE(settle([&] { return apl(u"1<⊃'F.G'⎕WG'Index'") == "1\n"; })) << "scrolled while the thumb moves";
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)thumb.x, (int16_t)(thumb.y + 50));
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(settle([&] { return qw_get_capture() == 0 && apl(u"10<⊃'F.G'⎕WG'Index'") == "1\n"; }));
    shown_settled(f);
    gui_end();
}

// Through APL: a ListView in report view shows its column titles and each report cell from
// ReportInfo beside its label, asked of the form as it draws.
TEST_F(QwinPresentX, ListViewReportCellsAreShownFromReportInfo) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'List' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.L'⎕WC'ListView' ('Items'(,¨'ab')) ('ReportInfo'(2 1⍴'x' '')) ('ColTitles'('One' 'Two')) ('Posn' 0 0) ('Size' 120 220)");
    apl(u"'F.L'⎕WS'View' 'Report'");  // the creator does not take window styles from View yet
    QwHwnd f = hwnd_of(u"F"), l = hwnd_of(u"F.L");
    QwRect list = gui_window_rect_in(f, l);
    QwPoint lo = qw_client_origin(l);
    // Pixels unlike the background in the second column (x 103 to 198) of a row: row 0 the titles.
    auto inked = [&](const std::vector<uint32_t> &px, int32_t row) {
        uint32_t paper = client_pixel(px, f, list.left + lo.x + 150, list.top + lo.y + 100);
        int n = 0;
        for (int32_t y = 3 + row * QW_LIST_ITEM_HEIGHT; y < (row + 1) * QW_LIST_ITEM_HEIGHT - 1; y++)
            for (int32_t x = 103; x < 198; x++) n += client_pixel(px, f, list.left + lo.x + x, list.top + lo.y + y) != paper;
        return n;
    };
    std::vector<uint32_t> shown = shown_settled(f);
    EXPECT_GT(inked(shown, 0), 0) << "the title Two";
    EXPECT_GT(inked(shown, 1), 0) << "x beside a";
    EXPECT_EQ(inked(shown, 2), 0) << "an empty cell beside b";
    gui_end();
}

// Through APL: HeaderImageIndex ¯3 (⎕IO 1) shows a sort arrow at the left of column 3's header
// and nothing at the left of the others'.
TEST_F(QwinPresentX, AListViewsHeaderShowsItsSortArrow) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'List' (30 40) (160 340) ('Coord' 'Pixel')");
    apl(u"'F.L'⎕WC'ListView' ('Items'(,¨'ab')) ('ReportInfo'(2 2⍴'')) ('View' 'Report') ('Posn' 0 0) ('Size' 120 320)"
        u" ('HeaderImageIndex'(¯10 0 ¯3))");
    QwHwnd f = hwnd_of(u"F"), l = hwnd_of(u"F.L");
    QwRect list = gui_window_rect_in(f, l);
    QwPoint lo = qw_client_origin(l);
    // Pixels unlike the header's middle in the arrow's place of column k (x 1 + 100k + 2 to + 11).
    auto inked = [&](const std::vector<uint32_t> &px, int32_t k) {
        uint32_t paper = client_pixel(px, f, list.left + lo.x + 1 + 100 * k + 60, list.top + lo.y + 3);
        int n = 0;
        for (int32_t y = 3; y < QW_LIST_ITEM_HEIGHT - 1; y++)
            for (int32_t x = 1 + 100 * k + 3; x < 1 + 100 * k + 11; x++)
                n += client_pixel(px, f, list.left + lo.x + x, list.top + lo.y + y) != paper;
        return n;
    };
    std::vector<uint32_t> shown = shown_settled(f);
    EXPECT_EQ(inked(shown, 0), 0);
    EXPECT_EQ(inked(shown, 1), 0) << "an image without a header image list";
    EXPECT_GT(inked(shown, 2), 0) << "the sort arrow";
    gui_end();
}

// The font dialog with nobody scripting it is shown as a top-level X window of its caption and
// qwin's pixels, and a click on its OK button through the server ends it with the choice.
QwinPresentX *present_font_fixture;
const uint32_t PRESENT_FONT_LOOK = 0x8001;
int64_t present_font_hook(QwHwnd dlg, uint32_t msg, uint64_t, int64_t) {
    if (msg == WM_INITDIALOG) qw_post(dlg, PRESENT_FONT_LOOK, 0, 0);
    if (msg != PRESENT_FONT_LOOK) return 0;
    present_font_fixture->look_at_font_dialog(dlg);
    return 1;
}
void QwinPresentX::look_at_font_dialog(QwHwnd dlg) {
    present_flush();
    present_sync();
    xcb_window_t x = present_x_window(dlg);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Font");
    QwRect shown = geometry_of(x), r;
    qw_get_window_rect(dlg, &r);
    EXPECT_TRUE(present_rect_same(shown, r));
    EXPECT_GE(r.left, 0) << "centred on the screen";
    EXPECT_GE(r.top, 0);
    expect_same_pixels(dlg);
    QwRect ok;
    qw_get_window_rect(qw_get_dlg_item(dlg, IDOK), &ok);
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)((ok.left + ok.right) / 2), (int16_t)((ok.top + ok.bottom) / 2));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    peer_sync();
}
TEST_F(QwinPresentX, TheFontDialogIsShownAndAnsweredThroughTheServer) {
    present_font_fixture = this;
    QwLogFont lf{};
    lf.lfHeight = -16;
    memcpy(lf.lfFaceName, u"Quorva Test", sizeof u"Quorva Test");
    QwChooseFont cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_ENABLEHOOK;
    cf.lpfnHook = present_font_hook;
    ASSERT_EQ(qwt_dialog_driver, nullptr);
    EXPECT_TRUE(qw_choose_font(&cf));
    EXPECT_EQ(cf.iPointSize, 120);
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(qwt_dialogs_run_dry(), 0u);
}

// A tip made through APL, shown for a Button with the pointer on it (moved through XTEST), is a
// top-level X window of the tip's place and size, in the TipField's colours, pixel for pixel
// what qwin composed; a click on the part of the tip that covers the button reaches the button
// and runs its Select.
TEST_F(QwinPresentX, TheTipOfAControlIsShownAndPassesItsClickOn) {
    gui_begin();
    apl(u"'TF'⎕WC'TipField' ('BCol' 255 255 0) ('FCol' 0 0 255)");
    apl(u"'F'⎕WC'Form' 'Tips' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Tip' 'Hello') ('TipObj' 'TF') ('Event' 'Select' 1)");
    QwHwnd f = hwnd_of(u"F"), tip = hwnd_of(u"TF");
    shown_settled(f);
    fake(XCB_MOTION_NOTIFY, 0, 40 + 10 + 10, 30 + 10 + 2);
    QwPoint at{};
    EXPECT_TRUE(settle([&] { return qw_get_cursor_pos(&at) && at.x == 60 && at.y == 42; }));
    gui_show_tip(hwnd_of(u"F.B"), gui_index_of_name(u"F.B", 3));
    ASSERT_TRUE(qw_is_window_visible(tip));
    present_sync();
    xcb_window_t x = present_x_window(tip);
    ASSERT_NE(x, 0u);
    EXPECT_TRUE(settle([] { return true; }));
    QwRect r;
    qw_get_window_rect(tip, &r);
    EXPECT_TRUE(present_rect_same(r, QwRect{56, 58, 91, 78}));
    EXPECT_TRUE(present_rect_same(geometry_of(x), r));
    expect_same_pixels(tip);
    std::vector<uint32_t> px = x_pixels(tip);
    EXPECT_EQ(px[(size_t)(2 * 35 + 2)], 0xFFFF00u) << "the BCol";
    int blue = 0;
    for (uint32_t p : px) blue += p == 0x0000FFu;
    EXPECT_GT(blue, 0) << "the text in FCol";
    fake(XCB_MOTION_NOTIFY, 0, 60, 61);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    Word button = gui_index_of_name(u"F.B", 3);
    EXPECT_TRUE(settle([&] { return gui_queue_holds(*gui_running_queue(), button, 30); }));
    EXPECT_FALSE(qw_is_window_visible(tip));
    present_sync();
    peer_sync();
    EXPECT_EQ(geometry_of(x).right, 0) << "hidden on the server";
    EXPECT_EQ(apl(u"⊃⎕DQ'F'"), "F.B\n");
    gui_end();
}

// Through APL: the pointer resting on a ToolButton (moved there through XTEST) shows the
// button's Tip in its bar's tooltip, an X window of its own below the pointer; on the next
// button the tip is that button's.
TEST_F(QwinPresentX, AToolButtonsTipShowsWhenThePointerRestsOnIt) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Tools' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.TC'⎕WC'ToolControl'");
    apl(u"'F.TC.B1'⎕WC'ToolButton' 'Cut' ('Tip' 'Cut the selection')");
    apl(u"'F.TC.B2'⎕WC'ToolButton' 'Copy' ('Tip' 'Copy it')");
    QwHwnd f = hwnd_of(u"F"), bar = hwnd_of(u"F.TC");
    shown_settled(f);
    QwHwnd tips = (QwHwnd)qw_send(bar, TB_GETTOOLTIPS, 0, 0);
    ASSERT_TRUE(qw_is_window(tips)) << "the bar keeps a tooltip control";
    struct Case {
        int32_t button;
        const char16_t *tip;
    } cases[] = {{0, u"Cut the selection"}, {1, u"Copy it"}};
    for (const Case &c : cases) {
        QwRect b{};
        ASSERT_TRUE(qw_send(bar, TB_GETITEMRECT, (uint64_t)c.button, (int64_t)(intptr_t)&b));
        QwPoint on{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        qw_client_to_screen(bar, &on);
        fake(XCB_MOTION_NOTIFY, 0, (int16_t)on.x, (int16_t)on.y);
        QwPoint at{};
        ASSERT_TRUE(settle([&] { return qw_get_cursor_pos(&at) && at.x == on.x && at.y == on.y; })) << c.button;
        // The tip waits its initial delay on qwin's clock, which the tests move on.
        for (int t = 0; t < 12; t++) {
            qw_clock_advance(50);
            qwt_pump();
        }
        std::u16string text;
        ASSERT_TRUE(settle([&] { return qwt_tooltip_shown(tips, &text) && text == c.tip; })) << c.button;
        present_sync();
        xcb_window_t x = present_x_window(tips);
        ASSERT_NE(x, 0u) << c.button;
        EXPECT_TRUE(settle([] { return true; }));
        QwRect r;
        qw_get_window_rect(tips, &r);
        EXPECT_TRUE(present_rect_same(geometry_of(x), r)) << c.button;
        EXPECT_GT(r.top, on.y) << "below the pointer";
        expect_same_pixels(tips);
    }
    gui_end();
}

// An animation control's frames reach the server as they are shown: the first at the open, the
// next a frame period later.
TEST_F(QwinPresentX, AnAnimationsFramesAreShownAsTheyPlay) {
    make_form(u"Clip");
    char tmpl[] = "/tmp/presaviXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/c.avi";
    AvitestClip c;
    c.width = 8, c.height = 6;
    for (uint8_t v : {40, 200}) c.frames.push_back(avitest_plain_frame(c, v));
    ASSERT_TRUE(avitest_write(path, avitest_bytes(c)));
    QwHwnd a = qw_create_window(0, u"SysAnimate32", u"", WS_CHILD | WS_VISIBLE, 120, 10, 50, 50, form, 9, 0);
    std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(qw_send(a, ACM_OPENW, 0, (int64_t)(intptr_t)wide.c_str()), 1);
    QwRect fr, ar;
    qw_get_window_rect(form, &fr);
    qw_get_window_rect(a, &ar);
    size_t at = (size_t)((ar.top - fr.top + 3) * qw_rect_width(fr) + (ar.left - fr.left + 4));
    qwt_pump();
    present_sync();
    EXPECT_TRUE(settle([] { return true; }));
    EXPECT_EQ(x_pixels(form)[at], 0x282828u) << "the first frame";
    ASSERT_EQ(qw_send(a, ACM_PLAY, 1, 0xFFFF0000), 1);
    qw_clock_advance(100);
    EXPECT_TRUE(settle([] { return true; }));
    EXPECT_EQ(x_pixels(form)[at], 0xC8C8C8u) << "the second frame, a period later";
    expect_same_pixels(form);
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}


QwHwnd present_dock_create(uint32_t, const DockCreate *c) {
    return qw_create_window(0, u"PresentForm", u"Docked", c->style, c->left, c->top, c->width, c->height, c->parent, 0, 0);
}

// A docked window is a child: shown inside its host's X window, under its caption bar in the
// button face, its own client area (the red band its class paints) below the bar, never as an
// X window of its own.
TEST_F(QwinPresentX, ADockedWindowIsShownInItsHostUnderItsCaptionBar) {
    make_form(u"Host");
    QwHwnd pane = 0;
    dock_register_kind(&pane, u"Pane", present_dock_create, 0x61, 0x7E, 3);
    ASSERT_NE(dock_show(form, 0x61, nullptr), 0u);
    qwt_pump();
    present_sync();
    EXPECT_TRUE(settle([] { return true; }));
    EXPECT_EQ(present_x_window(pane), 0u);
    expect_same_pixels(form);
    std::vector<uint32_t> px = x_pixels(form);
    QwRect fr, pr;
    qw_get_window_rect(form, &fr);
    qw_get_window_rect(pane, &pr);
    QwRect bar = dock_caption_rect(pane, dock_find(0x61));
    ASSERT_GT(bar.bottom, bar.top);
    auto at = [&](int32_t x, int32_t y) {  // pane window coordinates
        return px[(size_t)((pr.top - fr.top + y) * qw_rect_width(fr) + pr.left - fr.left + x)];
    };
    QwColor face = qw_get_sys_color(COLOR_BTNFACE);
    uint32_t face_rgb = (uint32_t)(face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
    EXPECT_EQ(at(bar.left + 4, bar.bottom - 2), face_rgb) << "the bar";
    int text = 0;
    for (int32_t x = bar.left + 10; x < bar.left + 60; x++)
        for (int32_t y = bar.top + 2; y < bar.bottom - 1; y++) text += at(x, y) != face_rgb;
    EXPECT_GT(text, 0) << "the caption text";
    QwPoint o = qw_client_origin(pane);
    EXPECT_EQ(o.y, bar.bottom);
    EXPECT_EQ(at(o.x + 5, o.y + 5), 0xC81E28u) << "the client area below the bar";
    qw_destroy_window(pane);
    dock_reset_all();
}

// Through APL: a red SubForm floated becomes a window of its own on the display, with its
// colour; docked back it is drawn inside its Form again and its own window goes.
TEST_F(QwinPresentX, AFloatedSubFormIsShownAsAWindowOfItsOwn) {
    gui_begin();
    apl(u"'F'⎕WC'Form' 'Host' (30 40) (160 240) ('Coord' 'Pixel')");
    apl(u"'F.S'⎕WC'SubForm' ('Coord' 'Pixel') ('Posn' 10 20) ('Size' 60 80) ('BCol' 255 0 0)");
    QwHwnd f = hwnd_of(u"F");
    present_sync();
    EXPECT_EQ(present_x_window(hwnd_of(u"F.S")), 0u);
    GuiDockRequest q{};
    q.rect = QwRect{300, 200, 400, 280};
    q.target = -1;
    q.edge = -1;
    ASSERT_NE(dock_object(gui_index_of_name(u"F.S", 3), &q), -1);
    QwHwnd floated = hwnd_of(u"F.S");
    ASSERT_TRUE(floated);
    present_sync();
    EXPECT_TRUE(settle([&] { return present_x_window(floated) != 0; }));
    expect_same_pixels(floated);
    std::vector<uint32_t> px = x_pixels(floated);
    QwPoint o = qw_client_origin(floated);
    QwRect wr;
    qw_get_window_rect(floated, &wr);
    EXPECT_EQ(px[(size_t)((o.y + 5) * qw_rect_width(wr) + o.x + 5)], 0xFF0000u) << "its BCol";
    // Docked back into the Form: its place there is red again.
    QwPoint fo = qw_client_origin(f);
    QwRect fr;
    qw_get_window_rect(f, &fr);
    q.host = f;
    q.rect = QwRect{fr.left + fo.x + 30, fr.top + fo.y + 20, fr.left + fo.x + 110, fr.top + fo.y + 80};
    ASSERT_NE(dock_object(gui_index_of_name(u"F.S", 3), &q), -1);
    qwt_pump();
    present_sync();
    EXPECT_TRUE(settle([] { return true; }));
    EXPECT_EQ(present_x_window(hwnd_of(u"F.S")), 0u);
    expect_same_pixels(f);
    px = x_pixels(f);
    EXPECT_EQ(px[(size_t)((fo.y + 40) * qw_rect_width(fr) + fo.x + 60)], 0xFF0000u) << "the SubForm in its Form";
    gui_end();
}


// The Object Properties sheet of a variable made by an APL line, as the server shows it: an X
// window with the sheet's caption and qwin's picture, the value page's edit drawing the
// display's rows.
// An editor opened on a function: its form is one X window of its caption, inside which its
// children (container, text window, tool bar, status bar) draw, with qwin's pixels.
TEST_F(QwinPresentX, AnEditorsFormIsOneXWindowItsChildrenDrawIn) {
    ideharness_begin();
    IdeOptions kept = ide_options;
    ide_options.classic_mode = 1;  // a top-level form
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←shownfn' 'r←1'"}).errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"shownfn"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_GT(id, 0);
    QwHwnd text = (QwHwnd)(uint32_t)jwm_row_values(jwm_row_of_id(id))[WR_HWND];
    QwHwnd form = trace_text_window_form(text);
    ASSERT_TRUE(form);
    qw_move_window(form, 30, 40, 400, 300, true);
    qw_update_window(form);
    EXPECT_TRUE(settle([&] { return present_x_window(form) != 0; }));
    xcb_window_t x = present_x_window(form);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "shownfn");
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(peer, xcb_query_tree(peer, x), nullptr);
    EXPECT_EQ(t->children_len, 0) << "the children draw inside the form";
    free(t);
    for (int32_t child : {TRACE_CONTAINER_ID, TRACE_TOOLBAR_ID, TRACE_STATUS_ID})
        EXPECT_EQ(present_x_window(qw_get_dlg_item(form, child)), 0u) << child;
    EXPECT_EQ(present_x_window(text), 0u);
    EXPECT_FALSE(qw_display_list(qw_get_dlg_item(form, TRACE_TOOLBAR_ID)).empty()) << "the tool bar drew";
    // The text window painted the function's lines in its rows.
    bool header = false, body = false;
    for (const QwDraw &d : qw_display_list(text)) {
        if (d.kind != QW_DRAW_TEXT) continue;
        header |= d.text.find(u"r←shownfn") != std::u16string::npos && d.box.top == 0;
        body |= d.text.find(u"r←1") != std::u16string::npos && d.box.top == text_cell_metrics.line_height;
    }
    EXPECT_TRUE(header && body);
    expect_same_pixels(form);
    // The window manager may size the form smaller than other windows stop at.
    const uint32_t tiny[] = {60, 30};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, tiny);
    EXPECT_TRUE(settle([&] {
        QwRect r;
        qw_get_window_rect(form, &r);
        return qw_rect_width(r) == 60 && qw_rect_height(r) == 30;
    }));
    jwm_close_by_id(id, 0);
    ide_options = kept;
    ideharness_end();
}

// A function stopped in the session form: its tracer opens in the Debugger docked at the form's
// foot (no X window of its own), the Debugger's default strip leaving the text a whole row, which
// draws the line that runs; the server shows it in the session form's X window.
TEST_F(QwinPresentX, AStoppedFunctionsTracerShowsItsLineInTheDockedDebugger) {
    ideharness_begin();
    if (!qw_class_exists(instance_class_name(u"QuorvaSessionForm"))) ide_register_classes();
    IdeOptions kept = ide_options;
    ide_options.classic_mode = 0;
    QwHwnd session = session_form_create();
    ASSERT_TRUE(session);
    ideharness_docks(session);
    qw_show_window(session, SW_SHOW);
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←f x' 'r←x+1' 'r←r+r'", u"1 ⎕STOP 'f'"}).errors.empty());
    EXPECT_FALSE(ideharness_run({u"f 2"}).errors.empty()) << "f stops at line 1";
    QwHwnd text = ideharness_open_tracer();
    ASSERT_TRUE(text);
    ASSERT_TRUE(debugger_window);
    EXPECT_EQ(qw_get_parent(debugger_window), session) << "docked in the session form";
    EXPECT_EQ(qw_get_parent(trace_text_window_form(text)), debugger_tracer());
    QwRect form{}, debugger{}, view{};
    qw_get_client_rect(session, &form);
    qw_get_window_rect(debugger_window, &debugger);
    QwPoint foot{debugger.left, debugger.bottom};
    qw_screen_to_client(session, &foot);
    EXPECT_EQ(foot.y, form.bottom) << "at the foot";
    EXPECT_NEAR(qw_rect_height(debugger), form.bottom / 4 + 3, 4) << "the default strip, less the splitter";
    qw_get_client_rect(text, &view);
    EXPECT_GE(view.bottom, text_cell_metrics.line_height) << "a whole row of text";
    qwt_pump();
    qw_update_window(text);
    bool running = false, next = false;
    for (const QwDraw &d : qw_display_list(text)) {
        if (d.kind != QW_DRAW_TEXT) continue;
        running |= d.text.find(u"r←x+1") != std::u16string::npos && d.box.top == 0;
        next |= d.text.find(u"r←r+r") != std::u16string::npos && d.box.top == 0;
    }
    EXPECT_TRUE(running) << "line 1, which runs, in the first row";
    EXPECT_FALSE(next) << "not the line after it";
    EXPECT_TRUE(settle([&] { return present_x_window(session) != 0; }));
    EXPECT_EQ(present_x_window(debugger_window), 0u);
    EXPECT_EQ(present_x_window(text), 0u);
    expect_same_pixels(session);
    ideharness_run({u"→"});
    qw_destroy_window(session);
    qwt_pump();
    ide_options = kept;
    ideharness_end();
}

// The Status window a report from APL opens, as the server shows it: one X window of its caption
// with qwin's picture, the report's line drawn at the top of its pane in the error colour (the
// pane scrolled the line out of sight when it added it).
TEST_F(QwinPresentX, TheStatusWindowShowsTheReportsLine) {
    ideharness_begin();
    if (!qw_class_exists(instance_class_name(u"QuorvaSessionForm"))) ide_register_classes();
    QwHwnd session = session_form_create();
    ASSERT_TRUE(session);
    ideharness_docks(session);
    int32_t saved_show = ide_options.show_status_on_error;
    int runtime = app_runtime;
    app_runtime = 0;
    ide_options.show_status_on_error = 1;
    QwColor saved_colours[4];
    std::copy(StatusSchemeColours, StatusSchemeColours + 4, saved_colours);
    StatusSchemeColours[STATUS_SCHEME_BACKGROUND] = QW_RGB(255, 255, 255);
    StatusSchemeColours[STATUS_SCHEME_ERROR] = QW_RGB(200, 0, 0);
    QwHwnd pane = ideharness_report_pane(TEST_QUORVA_EXE);
    ASSERT_NE(pane, 0u) << "the report opened the Status window with its pane";
    qw_update_window(status_window);
    QwRect line{0, 0, 0, 0};
    for (const QwDraw &d : qw_display_list(pane))
        if (d.kind == QW_DRAW_TEXT && d.text.find(u"A ToolBar cannot own a ToolControl") != std::u16string::npos) line = d.box;
    EXPECT_LT(line.top, 10) << "the line is drawn at the pane's top";
    EXPECT_GT(qw_rect_width(line), 0);
    EXPECT_TRUE(settle([&] { return present_x_window(status_window) != 0; }));
    xcb_window_t x = present_x_window(status_window);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Status");
    expect_same_pixels(status_window);
    std::vector<uint32_t> px = x_pixels(status_window);
    EXPECT_GT(std::count(px.begin(), px.end(), 0xC80000u), 20) << "the line in the error colour";
    qw_destroy_window(status_window);
    qw_destroy_window(session);
    qwt_pump();
    std::copy(saved_colours, saved_colours + 4, StatusSchemeColours);
    ide_options.show_status_on_error = saved_show;
    app_runtime = runtime;
    dock_session_form = 0;
    guitest_objects_release();
    ideharness_end();
}

TEST_F(QwinPresentX, TheObjectPropertiesSheetShowsAValue) {
    harness_begin();
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    int runtime = app_runtime;
    app_runtime = 0;
    ASSERT_TRUE(harness_run({u"v←2 3⍴'abcdef'"}).errors.empty());
    ASSERT_EQ(objprops_show_name(0, u"#.v", OPK_VALUE), 1);
    QwHwnd sheet = qw_find_window(u"#32770", u"#.v - Properties");
    ASSERT_NE(sheet, 0u);
    QwHwnd page = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    QwHwnd text = qw_get_dlg_item(page, 200);
    ASSERT_NE(text, 0u);
    qw_update_window(text);
    std::vector<std::u16string> drawn;
    for (const QwDraw &d : qw_display_list(text))
        if (d.kind == QW_DRAW_TEXT) drawn.push_back(d.text);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"abc"), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"def"), drawn.end());
    EXPECT_TRUE(settle([&] { return present_x_window(sheet) != 0; }));
    xcb_window_t x = present_x_window(sheet);
    ASSERT_NE(x, 0u);
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "#.v - Properties");
    expect_same_pixels(sheet);
    qw_destroy_window(sheet);
    qwt_pump();
    app_runtime = runtime;
    resource_open("/proc/self/exe");
    harness_end();
}


// ---- The program started as a window program ----

// quorva started as a user starts it, with QUORVA_SESSION window on the suite's display: the
// tests type into its window through XTEST and read its X windows, its exit code and the session
// log it keeps for the next run. Every wait is bounded: for its window, its drawing, its end.
class StartedProgramX : public QwinPresentX {
protected:
    pid_t child = 0;
    std::string dir, err_path;
    std::string program = QUORVA_EXE;  // what start runs

    void SetUp() override {
        QwinPresentX::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir = test_temp_dir("qstart");
        ASSERT_NE(dir, "/nonexistent");
        err_path = dir + "/stderr";
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        // The spare keys this test gave characters are spare again for the tests after it.
        for (auto &k : spare_keys) {
            xcb_keysym_t none[2] = {0, 0};
            xcb_change_keyboard_mapping(peer, 1, k.second, 2, none);
        }
        if (!spare_keys.empty()) xcb_flush(peer);
        if (!dir.empty()) {
            EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
        }
        QwinPresentX::TearDown();
    }

    void start(std::vector<std::string> env, const std::string &display = "") {
        env.push_back("DISPLAY=" + (display.empty() ? server.display : display));
        env.push_back("XDG_CONFIG_HOME=" + dir);
        env.push_back("HOME=" + dir);
        env.push_back("LOG_FILE=" + dir + "/session");
        env.push_back("PATH=/usr/bin:/bin");
        // The test fonts, and in a sanitizer build its options (the suppressions of the libraries' own leaks).
        for (const char *name : {"QUORVA_FONTS", "ASAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = getenv(name)) env.push_back(std::string(name) + "=" + value);
        signal(SIGCHLD, SIG_DFL);  // its end is waited for
        child = fork();
        if (child == 0) {
            int in = open("/dev/null", O_RDONLY), out = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char *> envp;
            for (std::string &e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            const char *argv[] = {program.c_str(), nullptr};
            execve(argv[0], const_cast<char **>(argv), envp.data());
            _exit(127);
        }
    }

    // The top-level X windows the program shows (mapped children of the root but the suite's own).
    std::vector<xcb_window_t> program_windows() {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(peer, xcb_query_tree(peer, root), nullptr);
        if (!t) return out;
        xcb_window_t *w = xcb_query_tree_children(t);
        for (int i = 0; i < xcb_query_tree_children_length(t); i++) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(peer, xcb_get_window_attributes(peer, w[i]), nullptr);
            bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (mapped) out.push_back(w[i]);
        }
        free(t);
        return out;
    }

    // Until done answers true, or about thirty seconds (a sanitizer build starts slowly).
    template <class F>
    static bool wait_for(F done) {
        for (int i = 0; i < 3000; i++) {
            if (done()) return true;
            usleep(10000);
        }
        return done();
    }

    std::vector<uint32_t> pixels_of(xcb_window_t x) {
        QwRect g = geometry_of(x);
        return x_pixels_of(x, qw_rect_width(g), qw_rect_height(g));
    }

    // The window's pixels once two reads in a row agree (what was typed is drawn).
    std::vector<uint32_t> stable_pixels(xcb_window_t x) {
        std::vector<uint32_t> last;
        wait_for([&] {
            std::vector<uint32_t> now = pixels_of(x);
            bool same = now == last;
            last = now;
            return same;
        });
        return last;
    }

    static void click(int32_t x, int32_t y) {
        fake(XCB_MOTION_NOTIFY, 0, (int16_t)x, (int16_t)y);
        fake(XCB_BUTTON_PRESS, 1);
        fake(XCB_BUTTON_RELEASE, 1);
    }

    // The x of the middle of each item's text on the menu bar, read from the window's pixels (the
    // row of the first item's click): runs of columns unlike the bar's empty right end, runs
    // closer than a few pixels being one item's.
    std::vector<int32_t> menu_bar_items(xcb_window_t x) {
        QwRect g = geometry_of(x);
        int32_t w = qw_rect_width(g), h = qw_rect_height(g);
        std::vector<uint32_t> px = pixels_of(x);
        std::vector<int32_t> middles;
        if ((int32_t)px.size() != w * h || h < 44) return middles;
        uint32_t empty = px[36 * w + w - 8];
        int32_t start = -1, last = -100;
        for (int32_t c = 6; c < w - 8; c++) {
            bool ink = false;
            for (int32_t y = 31; y <= 41; y++) ink = ink || px[y * w + c] != empty;
            if (!ink) continue;
            if (c - last > 6) {
                if (start >= 0) middles.push_back((start + last) / 2);
                start = c;
            }
            last = c;
        }
        if (start >= 0) middles.push_back((start + last) / 2);
        return middles;
    }

    // The menu of that place on the menu bar opened with a click and its item at that place
    // (separators not counted) chosen with the keys.
    void menu_item(xcb_window_t x, size_t menu, int item) {
        QwRect g = geometry_of(x);
        std::vector<int32_t> items;
        // Until the frame is drawn again where a closed window left it.
        wait_for([&] { return (items = menu_bar_items(x)).size() > menu; });
        ASSERT_GT(items.size(), menu) << "the menu bar's items";
        size_t shown = program_windows().size();
        click(g.left + items[menu], g.top + 36);
        ASSERT_TRUE(wait_for([&] { return program_windows().size() == shown + 1; })) << "the menu " << menu;
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        for (int i = 0; i <= item; i++) tap(keycode_of(0xFF54));
        type(U"\n");
    }

    // The program's top-level window of that caption, 0 for none.
    xcb_window_t window_titled(const std::string &title) {
        for (xcb_window_t w : program_windows())
            if (title_of(w, "_NET_WM_NAME") == title) return w;
        return 0;
    }

    // Whether the right quarter of the window (where the editor docks) differs from an earlier read.
    bool right_part_changed(xcb_window_t x, const std::vector<uint32_t> &earlier) {
        QwRect g = geometry_of(x);
        int32_t w = qw_rect_width(g), h = qw_rect_height(g);
        std::vector<uint32_t> now = pixels_of(x);
        return now.size() == earlier.size() && differing(earlier, now, w, {w * 3 / 4, h / 4, w - 30, h * 3 / 4}) > 0;
    }

    // Types keys once the window has settled and waits until the editor's part of it changes
    // (an edit window opened or closed).
    bool keys_change_editor_part(xcb_window_t x, const std::u32string &keys) {
        std::vector<uint32_t> earlier = stable_pixels(x);
        type(keys);
        return wait_for([&] { return right_part_changed(x, earlier); });
    }

    // Types the text as the user would: ASCII on the server's keys (Shift where it takes it), other
    // characters on spare keys given them, as an APL layout would (each its own key, mapped before
    // any is pressed: the program reads the new mapping before the keys that follow it).
    std::vector<std::pair<char32_t, xcb_keycode_t>> spare_keys;
    void type(const std::u32string &keys) {
        xcb_keycode_t shift = keycode_of(0xFFE1);
        ASSERT_TRUE(shift);
        auto spare_of = [&](char32_t c) -> xcb_keycode_t {
            for (auto &k : spare_keys)
                if (k.first == c) return k.second;
            return 0;
        };
        for (char32_t c : keys) {
            if (c < 0x80 || spare_of(c)) continue;
            xcb_keycode_t spare = keycode_of(0);
            ASSERT_TRUE(spare) << "a spare key";
            xcb_keysym_t syms[2] = {0x1000000u + c, 0x1000000u + c};
            xcb_change_keyboard_mapping(peer, 1, spare, 2, syms);
            spare_keys.push_back({c, spare});
        }
        for (char32_t c : keys) {
            if (c >= 0x80) {
                tap(spare_of(c));
                continue;
            }
            bool shifted = c == '+' || c == ')' || c == '(' || c == ':' || (c >= 'A' && c <= 'Z');
            uint32_t sym = c == '+'    ? '='
                           : c == ')'  ? '0'
                           : c == '('  ? '9'
                           : c == ':'  ? ';'
                           : c == '\n' ? 0xFF0D
                           : c == 27   ? 0xFF1B
                           : c == '\b' ? 0xFF08
                                       : (uint32_t)tolower((int)c);
            xcb_keycode_t k = keycode_of(sym);
            ASSERT_TRUE(k) << (int)c;
            if (shifted) fake(XCB_KEY_PRESS, shift);
            tap(k);
            if (shifted) fake(XCB_KEY_RELEASE, shift);
        }
        peer_sync();
    }

    // A line typed into the session window and entered, the keyboard given it first.
    void session_line(xcb_window_t x, const std::u32string &text) {
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        type(text + U"\n");
    }

    // The window program started, its one window drawn and given the keyboard: that window (0
    // when none showed).
    xcb_window_t session_window_ready() {
        start({"QUORVA_SESSION=window"});
        if (!wait_for([&] { return program_windows().size() == 1; })) return 0;
        xcb_window_t x = program_windows()[0];
        stable_pixels(x);
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        return x;
    }

    // The rows of the docked editor's text: the white run from the top in a column of the frame's
    // right part (its lowest rows lie well below the text's lines); -1 for none.
    static void editor_text_rows(const std::vector<uint32_t> &px, int32_t w, int32_t h, int32_t *top, int32_t *bottom) {
        int32_t column = w - 60;
        *top = *bottom = -1;
        for (int32_t y = 40; (int32_t)px.size() == w * h && y < h / 2 && (*top < 0 || *bottom < 0); y++) {
            bool white = px[(size_t)(y * w + column)] == 0xFFFFFFu;
            if (white && *top < 0) *top = y;
            else if (!white && *top >= 0 && y - *top < 40) *top = -1;  // a line's white, not the text's
            else if (!white && *top >= 0) *bottom = y;
        }
    }

    // The window program started so that a stop opens the stopped function's tracer, with the
    // keys, in the Debugger docked at the frame's foot (*foot, in the frame's coordinates): the
    // frame (0 when none showed).
    xcb_window_t debugger_session(QwRect *foot) {
        start({"QUORVA_SESSION=window", "TRACE_ON_ERROR=1", "Focus_trace_on_error=1"});
        if (!wait_for([&] { return program_windows().size() == 1; })) return 0;
        xcb_window_t x = program_windows()[0];
        QwRect g = geometry_of(x);
        *foot = {0, qw_rect_height(g) * 3 / 4, qw_rect_width(g), qw_rect_height(g)};
        return x;
    }

    // Once `part` of the window x differs from `shown`, what it showed before (false when it does
    // not within the wait).
    bool part_changes(xcb_window_t x, const std::vector<uint32_t> &shown, QwRect part) {
        int32_t w = qw_rect_width(geometry_of(x));
        return wait_for([&] {
            std::vector<uint32_t> now = pixels_of(x);
            return now.size() == shown.size() && differing(shown, now, w, part) > 0;
        });
    }

    // The Debugger's session (debugger_session) with `lines` typed into it (functions, a stop and
    // the run that stops): the frame once the Debugger's part has changed and its drawing
    // stopped (0 when it did not change).
    xcb_window_t stopped_in_debugger(QwRect *foot, const std::u32string &lines) {
        xcb_window_t x = debugger_session(foot);
        if (!x) return 0;
        std::vector<uint32_t> shown = stable_pixels(x);
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        type(lines);
        if (!part_changes(x, shown, *foot)) return 0;
        stable_pixels(x);
        return x;
    }

    // The program's end with code 0, and in the log it kept each line followed by what it showed
    // next (the whole log on standard error when one is not).
    void expect_ended_with(std::initializer_list<std::pair<std::u32string, std::u32string>> runs) {
        EXPECT_EQ(wait_exit(), 0) << said();
        std::vector<std::u32string> log = log_lines();
        for (const auto &[line, next] : runs) EXPECT_EQ(line_after(log, line), next);
        if (HasFailure()) show_log(log);
    }

    int wait_exit() {
        int status = -1;
        bool ended = wait_for([&] { return waitpid(child, &status, WNOHANG) == child; });
        if (!ended) return -1;
        child = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    std::string said() {
        FILE *f = fopen(err_path.c_str(), "rb");
        std::string s;
        if (!f) return s;
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
        fclose(f);
        return s;
    }

    // The line after the first line that is the text after blanks only (typed where a click put
    // the cursor), "none" for none.
    static std::u32string line_after_typed(const std::vector<std::u32string> &log, const std::u32string &text) {
        auto at = std::find_if(log.begin(), log.end(), [&](const std::u32string &l) {
            size_t lead = l.find_first_not_of(U' ');
            return lead != std::u32string::npos && l.substr(lead) == text;
        });
        return at == log.end() || at + 1 == log.end() ? U"none" : at[1];
    }

    // The line the log holds after the first line that is line (what it showed), "none" for none.
    static std::u32string line_after(const std::vector<std::u32string> &log, const std::u32string &line) {
        auto at = std::find(log.begin(), log.end(), line);
        return at == log.end() || at + 1 == log.end() ? U"none" : at[1];
    }

    // The session text's top in a frame's pixels: the first row below the caption and menu from
    // which eight rows of the text's white background follow, in a column near the right edge
    // that no line of the tests reaches; -1 when there is none.
    static int32_t session_text_top(const std::vector<uint32_t> &px, int32_t width) {
        int32_t run = 0;
        for (int32_t y = 45; (y + 1) * width <= (int32_t)px.size(); y++)
            if ((run = px[(size_t)(y * width + width - 40)] == 0xFFFFFFu ? run + 1 : 0) == 8) return y - 7;
        return -1;
    }

    // What the session showed, on standard error (other than ASCII as ?): for a failure's reader.
    static void show_log(const std::vector<std::u32string> &log) {
        for (const std::u32string &text : log) {
            std::string plain;
            for (char32_t c : text) plain += c < 0x80 ? (char)c : '?';
            fprintf(stderr, "log: %s\n", plain.c_str());
        }
    }

    // The session log file's lines, oldest first: three header words, then per line newest
    // first its element type (twice, bytes 0 and 3), a count and the characters.
    std::vector<std::u32string> log_lines() {
        std::vector<std::u32string> lines;
        FILE *f = fopen((dir + "/session.qlf").c_str(), "rb");
        if (!f) return lines;
        uint32_t header[3] = {};
        bool ok = fread(header, 4, 3, f) == 3 && header[0] == LOG_FILE_MAGIC;
        for (uint32_t i = 0; ok && i < header[2]; i++) {
            uint32_t type = 0;
            int64_t n = 0;
            if (fread(&type, 4, 1, f) != 1 || fread(&n, 8, 1, f) != 1 || n < 0 || n > 100000) break;
            size_t size = ElementTypeInfoTable[type & 0xFF].size;
            std::u32string line;
            for (int64_t k = 0; k < n && size <= 4; k++) {
                uint32_t c = 0;
                if (fread(&c, size, 1, f) != 1) break;
                line += (char32_t)c;
            }
            while (!line.empty() && line.back() == U' ') line.pop_back();
            lines.insert(lines.begin(), line);
        }
        fclose(f);
        return lines;
    }
};

// The window program's first window: one top-level X window, the frame captioned with the
// workspace's name, the session menu on it, the session drawn inside it; typed lines run and their results show; )OFF
// ends it with code 0 and the log it keeps holds what the window showed.
TEST_F(StartedProgramX, TheSessionWindowRunsTypedLines) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "CLEAR WS - Quorva Marlix-64");
    // Drawn: more than one colour in the window once it has painted.
    ASSERT_TRUE(wait_for([&] {
        std::vector<uint32_t> px = pixels_of(x);
        return !px.empty() && std::count(px.begin(), px.end(), px[px.size() / 2]) < (long)px.size();
    }));
    // The session menu: File opens its drop-down (a window of its own), Escape closes it.
    QwRect g = geometry_of(x);
    click(g.left + 22, g.top + 36);
    EXPECT_TRUE(wait_for([&] { return program_windows().size() == 2; })) << "the File menu";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U"\x1b");
    EXPECT_TRUE(wait_for([&] { return program_windows().size() == 1; }));
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    // What is typed shows as it is typed, and each edit of it, before Enter: also on the line
    // after one that showed nothing.
    std::vector<uint32_t> before = stable_pixels(x);
    for (const char32_t *keys : {U"1+2", U"\b", U"2\n", U"a\u21901\n", U"1+"}) {
        type(keys);
        EXPECT_TRUE(wait_for([&] { return pixels_of(x) != before; })) << "drawn after " << (int)keys[0];
        before = stable_pixels(x);
    }
    type(U"2\n");
    EXPECT_TRUE(wait_for([&] { return pixels_of(x) != before; })) << "the line and its result are drawn";
    // A new workspace name shows in the caption by the next prompt.
    type(U")WSID FOO\n");
    EXPECT_TRUE(wait_for([&] { return title_of(x, "_NET_WM_NAME") == "FOO - Quorva Marlix-64"; })) << title_of(x, "_NET_WM_NAME");
    type(U"(2 3)+'a'\n");
    // The diagnostic message follows the error's name in the log, not on standard error.
    before = pixels_of(x);
    type(U"1\u00f70\n");
    EXPECT_TRUE(wait_for([&] { return pixels_of(x) != before; }));
    stable_pixels(x);
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      1+2"), U"3");
    EXPECT_EQ(std::count(log.begin(), log.end(), U"      1+2"), 2) << "the line typed again after Backspace";
    auto error = std::find(log.begin(), log.end(), U"DOMAIN ERROR");
    EXPECT_NE(error, log.end()) << "an error's report is in the log";
    EXPECT_EQ(line_after(log, U"      1\u00f70"), U"DOMAIN ERROR: Divide by zero");
    EXPECT_EQ(log.back().substr(0, 10), U"      )OFF");
    EXPECT_EQ(said(), "");
}

// A report for the developer opens the Status window at its first line: its pane (with the line)
// and its Close button are drawn inside it, not an empty face.
TEST_F(StartedProgramX, AReportOpensTheStatusWindowWithItsPane) {
    xcb_window_t x = session_window_ready();
    ASSERT_NE(x, 0u) << said();
    type(U"'T'\u2395WC'ToolBar' \u22c4 'T.C'\u2395WC'ToolControl'\n");
    ASSERT_TRUE(wait_for([&] { return window_titled("Status") != 0; })) << said();
    xcb_window_t status = window_titled("Status");
    std::vector<uint32_t> px = stable_pixels(status);
    QwRect g = geometry_of(status);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    ASSERT_EQ(px.size(), (size_t)(w * h));
        // The pane's middle is not the window's face at its left margin.
    uint32_t face = px[(size_t)(h / 2 * w + 4)], middle = px[(size_t)(h / 2 * w + w / 2)];
    EXPECT_NE(middle & 0xFFFFFF, face & 0xFFFFFF);
    // The report's line is drawn at the top of the pane: ink there unlike the pane's own colour.
    auto ink = [&] {
        std::vector<uint32_t> now = pixels_of(status);
        int n = 0;
        for (int32_t y = 45; y < 60 && now.size() == px.size(); y++)
            for (int32_t c = 20; c < w / 2; c++) n += (now[(size_t)(y * w + c)] & 0xFFFFFF) != (middle & 0xFFFFFF);
        return n;
    };
    EXPECT_TRUE(wait_for([&] { return ink() > 20; })) << "the report's line";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// Typing a word's beginning into the session and pausing shows the completions in a list of
// their own (a window of its own on the screen); a blank typed after it takes the list away.
TEST_F(StartedProgramX, APauseInTypingShowsTheCompletions) {
    start({"QUORVA_SESSION=window", "KeyboardInputDelay=20"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    // Typed once the session has painted (it reads keys from then on).
    ASSERT_TRUE(wait_for([&] {
        std::vector<uint32_t> px = pixels_of(x);
        return !px.empty() && std::count(px.begin(), px.end(), px[px.size() / 2]) < (long)px.size();
    }));
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U"⎕NE");
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 2; })) << "the completions";
    xcb_window_t list = program_windows()[0] == x ? program_windows()[1] : program_windows()[0];
    EXPECT_EQ(title_of(list, "_NET_WM_NAME"), "") << "the list, not another window";
    QwRect frame = geometry_of(x), shown = geometry_of(list);
    EXPECT_GT(shown.top, frame.top) << "below the caret's line, inside the frame's height";
    EXPECT_LT(shown.top, frame.bottom);
    // The keys stay the session's while the list shows (it never takes the focus).
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U" ");
    EXPECT_TRUE(wait_for([&] {
        std::vector<xcb_window_t> now = program_windows();
        return std::find(now.begin(), now.end(), list) == now.end();
    })) << "nothing completes a blank";
    type(U"\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// )ED opens an edit window of its own; the function typed into it and fixed with Escape runs.
// A click on a character puts the cursor before it; a click below its last line puts the cursor
// on a blank line added there, where Enter goes on.
TEST_F(StartedProgramX, AnEditWindowFixesWhatIsTypedIntoIt) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    // The editor opens docked in the frame's right part, with the focus.
    ASSERT_TRUE(keys_change_editor_part(x, U")ED f\n")) << "the edit window";
    type(U" x");
    // The editor's text is the white run from the top in a column of the frame's right part:
    // its lowest rows lie well below the one line.
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g), column = w - 60, top = -1, bottom = -1;
    std::vector<uint32_t> px = stable_pixels(x);
    editor_text_rows(px, w, h, &top, &bottom);
    ASSERT_GE(top, 0) << "the editor's text";
    // A click on a character puts the cursor before it: on the header's x (the second run of
    // ink columns on the text's first line), then y typed and x deleted.
    auto ink = [&](int32_t y, int32_t c) { return px[(size_t)(top * w + c)] == 0xFFFFFFu && px[(size_t)(y * w + c)] != 0xFFFFFFu; };
    int32_t ink_top = -1;
    for (int32_t y = top; y < top + 40 && ink_top < 0; y++)
        for (int32_t c = w * 3 / 4; c < w - 20 && ink_top < 0; c++)
            if (ink(y, c)) ink_top = y;
    std::vector<std::pair<int32_t, int32_t>> runs;  // first and last column of each
    for (int32_t c = w * 3 / 4; ink_top >= 0 && c < w - 20; c++) {
        bool any = false;
        for (int32_t y = ink_top; y < ink_top + 8; y++) any = any || ink(y, c);
        if (!any) continue;
        if (runs.empty() || c - runs.back().second > 1) runs.push_back({c, c});
        else runs.back().second = c;
    }
    ASSERT_GE(runs.size(), 2u) << "the header's characters";
    click(g.left + runs[1].first + 1, g.top + ink_top + 4);
    type(U"y");
    tap(keycode_of(0xFFFF));
    click(g.left + column, g.top + bottom - 4);
    type(U"\ny+1");
    // A click in the session's text below its lines gives the session the keys: 1+1 runs there;
    // a click on the editor's text gives them back.
    click(g.left + 100, g.top + h / 2);
    type(U"1+1\n");
    click(g.left + runs[1].first + 1, g.top + ink_top + 4);
    // Escape fixes the function and closes the editor (the keys typed after it are the session's).
    EXPECT_TRUE(keys_change_editor_part(x, U"\x1b")) << "the editor closed";
    type(U"f 2\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      f 2"), U"3");
    EXPECT_EQ(line_after_typed(log, U"1+1"), U"2") << "1+1 ran in the session";
    if (HasFailure()) show_log(log);
}

// ⎕ED opens an edit window on the name as )ED does; what is typed into it is fixed by Escape
// and runs. An edit window opens again after the last one closed (the emptied editor frame,
// minimised in its place in the session window, is restored for it), on the function's lines,
// and Escape with no change keeps the function.
TEST_F(StartedProgramX, QuadEdOpensAnEditWindowOnTheName) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    ASSERT_TRUE(keys_change_editor_part(x, U"\u2395ED'h'\n")) << "the edit window";
    type(U" x\n\u2395\u2190x\u00d710");
    EXPECT_TRUE(keys_change_editor_part(x, U"\x1b")) << "the editor closed";
    type(U"h 2\n");
    ASSERT_TRUE(keys_change_editor_part(x, U"\u2395ED'h'\n")) << "the edit window again";
    EXPECT_TRUE(keys_change_editor_part(x, U"\x1b")) << "the editor closed again";
    type(U"h 3\n\u2395NR'h'\n)OFF\n");
    expect_ended_with({{U"      h 2", U"20"}, {U"      h 3", U"30"}, {U"      \u2395NR'h'", U" h x  \u2395\u2190x\u00d710"}});
}

// The last edit window closed gives its room back to the session: the emptied editor frame is
// minimised in its dock site, down to its caption (it left the site's grey where it stood), and
// the session window keeps its caption. One
// opened again shows where the first one did: at the top left of the editor frame (it stepped
// down and right by each window made before, leaving a grey band above and left of it), opened by
// )ED or ⎕ED.
TEST_F(StartedProgramX, AClosedEditWindowGivesItsRoomBackAndOpensAgainWhereItWas) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    type(U"\u2395FX'r\u2190f x' 'r\u2190x+1'\n");
    std::vector<uint32_t> before = stable_pixels(x);
    type(U")ED f\n");
    ASSERT_TRUE(wait_for([&] { return right_part_changed(x, before); })) << "the edit window";
    std::vector<uint32_t> first = stable_pixels(x);
    type(U"\x1b");
    EXPECT_TRUE(wait_for([&] { return right_part_changed(x, first); })) << "the editor closed";
    std::vector<uint32_t> closed = stable_pixels(x);
    // Where the editor stood, left of its caption, the session's empty lines (white).
    auto session_there = [&](const std::vector<uint32_t> &px) {
        QwRect g = geometry_of(x);
        int32_t w = qw_rect_width(g), h = qw_rect_height(g), other = 0;
        for (int32_t y = h / 4; y < h * 3 / 4; y++)
            for (int32_t c = w * 3 / 4; c < w * 7 / 8; c++) other += px[(size_t)(y * w + c)] != 0xFFFFFFu;
        return other;
    };
    EXPECT_EQ(session_there(closed), 0) << "the session in the editor's room";
    // The emptied editor, minimised at the right edge, is its caption alone: its empty client
    // shows no scroll bar beside it.
    auto scroll_bar_at_edge = [&](const std::vector<uint32_t> &px) {
        QwRect g = geometry_of(x);
        int32_t w = qw_rect_width(g), h = qw_rect_height(g), n = 0;
        QwColor c = qw_get_sys_color(COLOR_SCROLLBAR);
        uint32_t track = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        for (int32_t y = h / 3; y < h * 2 / 3; y++)
            for (int32_t col = w - 18; col < w - 4; col++) n += px[(size_t)(y * w + col)] == track;
        return n;
    };
    EXPECT_EQ(scroll_bar_at_edge(closed), 0);
    // The session window keeps its own caption (it took the closed editor's, "f"), on X and drawn.
    auto same_caption = [&](const std::vector<uint32_t> &px) {
        QwRect g = geometry_of(x);
        int32_t w = qw_rect_width(g);
        EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "CLEAR WS - Quorva Marlix-64");
        EXPECT_EQ(differing(before, px, w, {0, 0, w, 20}), 0) << "the drawn caption";
    };
    same_caption(closed);
    for (const char32_t *open : {U")ED f\n", U"\u2395ED'f'\n"}) {
        type(open);
        ASSERT_TRUE(wait_for([&] { return right_part_changed(x, closed); })) << "the edit window again";
        std::vector<uint32_t> again = stable_pixels(x);
        QwRect g = geometry_of(x);
        int32_t w = qw_rect_width(g), h = qw_rect_height(g);
        EXPECT_EQ(differing(first, again, w, {w * 3 / 4, h / 4, w - 30, h * 3 / 4}), 0) << "where it shows";
        type(U"\x1b");
        EXPECT_TRUE(wait_for([&] { return right_part_changed(x, again); })) << "the editor closed again";
        closed = stable_pixels(x);
        same_caption(closed);
    }
    type(U"f 2\n)OFF\n");
    expect_ended_with({{U"      f 2", U"3"}});
}

// An error in a function suspends it: )SI lists it, its local shows its value, → with a line
// number resumes it there; the plain → leaves the newest of two suspensions only.
TEST_F(StartedProgramX, AnErrorSuspendsAndTheBranchGoesOnOrLeaves) {
    ASSERT_TRUE(session_window_ready()) << said();
    type(U"\u2395FX'r\u2190k x' 'r\u21901' 'r\u2190x\u00f70' 'r\u2190x+1'\nk 5\n)SI\nx\n\u21923\nk 1\nk 2\n\u2374\u2395LC\n\u2192\n\u2262\u2395LC\n\u2192\n'done'\n)OFF\n");
    expect_ended_with({{U"      k 5", U"DOMAIN ERROR: Divide by zero"},
                       {U"      )SI", U"#.k[2]*"},
                       {U"      x", U"5"},
                       {U"      \u21923", U"6"},
                       {U"      \u2374\u2395LC", U"2"},
                       {U"      \u2262\u2395LC", U"1"},
                       {U"      'done'", U"done"}});
}

// The Action menu's Interrupt ends a ⎕DL early (the session window answers while it waits): its
// result is the time waited. In a function the weak interrupt then stops it at its next line.
TEST_F(StartedProgramX, TheActionMenusInterruptEndsADelay) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    auto interrupted = [&](const std::u32string &line) {
        std::vector<uint32_t> before = stable_pixels(x);
        type(line + U"\n");
        ASSERT_TRUE(wait_for([&] { return pixels_of(x) != before; })) << "the line shown";
        stable_pixels(x);
        menu_item(x, 3, 3);
    };
    interrupted(U"t\u2190\u2395DL 60");
    type(U"t<30\n\u2395FX'w' 'u\u2190\u2395DL 60' 'u\u21902'\n");
    interrupted(U"w");
    type(U"\u2395EN,u<30\n)SI\n)OFF\n");
    expect_ended_with({{U"      t<30", U"1"}, {U"      \u2395EN,u<30", U"1002 1"}, {U"      )SI", U"#.w[2]*"}});
}

// What is selected in the session is copied by the Edit menu's Copy and put at the caret by its
// Paste: the input line selected with Shift+Home, copied, then pasted after a + at its end.
TEST_F(StartedProgramX, TheEditMenusCopyAndPasteTheSelection) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    std::vector<uint32_t> before = stable_pixels(x);
    type(U"2\u00d73");
    xcb_keycode_t shift = keycode_of(0xFFE1);
    fake(XCB_KEY_PRESS, shift);
    tap(keycode_of(0xFF50));
    fake(XCB_KEY_RELEASE, shift);
    peer_sync();
    ASSERT_TRUE(wait_for([&] { return pixels_of(x) != before; }));
    stable_pixels(x);
    menu_item(x, 1, 3);
    stable_pixels(x);
    tap(keycode_of(0xFF57));
    type(U"+");
    stable_pixels(x);
    menu_item(x, 1, 4);
    stable_pixels(x);
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U"\n)OFF\n");
    expect_ended_with({{U"      2\u00d73+2\u00d73", U"18"}});
}

// Edit > Find opens the Find dialog whole on the screen, its Direction group showing its Up
// button; a text the log does not hold is told in a box; Ctrl+A selects the field's text; what
// is typed in its field is what it searches for: with Up clicked, Enter finds it up the log and
// selects it, and Enter in the session then runs the selected text.
TEST_F(StartedProgramX, TheFindDialogSearchesForWhatIsTypedInIt) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    std::vector<uint32_t> before = stable_pixels(x);
    type(U"'found',\u2355\u23732\n");
    ASSERT_TRUE(wait_for([&] { return pixels_of(x) != before; })) << "the line shown";
    stable_pixels(x);
    menu_item(x, 1, 5);
    ASSERT_TRUE(wait_for([&] { return window_titled("Find") != 0; })) << "the Find dialog";
    xcb_window_t find = window_titled("Find");
    QwRect g = geometry_of(find);
    EXPECT_GE(g.left, 0);
    EXPECT_GE(g.top, 0) << "its caption on the screen";
    // The Up button (118, 36, 48, 10 in the dialog's units of its 290 by 92 client area): the
    // client area is found in the pixels, below the caption and inside the even frame, so that
    // the program's fonts may be any.
    std::vector<uint32_t> px = stable_pixels(find);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g), edge = -1, top = -1, marks = 0;
    for (int32_t base = 20; base >= 4 && edge < 0; base--)
        if (w - 290 * base / 4 >= 0 && w - 290 * base / 4 <= 16) edge = (w - 290 * base / 4) / 2;
    if ((int32_t)px.size() == w * h && edge >= 0) {
        uint32_t face = px[(size_t)((h - edge - 2) * w + edge + 2)];
        // The first row of the face after the caption's rows (the frame may hold some of its own).
        for (int32_t y = 0, caption = 0; y < h && top < 0; y++)
            if (px[(size_t)(y * w + w / 2)] != face) caption++;
            else if (caption >= 8) top = y;
            else caption = 0;
        int32_t cw = w - 2 * edge, ch = h - edge - top;
        for (int32_t y = top + 37 * ch / 92; top >= 0 && y < top + 45 * ch / 92; y++)
            for (int32_t c = edge + 119 * cw / 290; c < edge + 160 * cw / 290; c++) marks += px[(size_t)(y * w + c)] != face;
    }
    EXPECT_GT(marks, 10) << "the Up button drawn inside the Direction group";
    // What the log does not hold: a box says so, and Enter puts it away.
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, find, XCB_CURRENT_TIME);
    type(U"zzz\n");
    ASSERT_TRUE(wait_for([&] { return window_titled("Quorva Marlix-64") != 0; })) << "the No Match box";
    xcb_window_t none = window_titled("Quorva Marlix-64");
    stable_pixels(none);
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, none, XCB_CURRENT_TIME);
    type(U"\n");
    ASSERT_TRUE(wait_for([&] { return window_titled("Quorva Marlix-64") == 0; })) << "the box answered";
    // Ctrl+A selects the field's text: what is typed next replaces it.
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, find, XCB_CURRENT_TIME);
    xcb_keycode_t control = keycode_of(0xFFE3);
    fake(XCB_KEY_PRESS, control);
    tap(keycode_of('a'));
    fake(XCB_KEY_RELEASE, control);
    type(U"\u2355\u23732");
    // Up chosen with the mouse (its glyph at the left of its place), then Enter: Find Next.
    ASSERT_GE(top, 0);
    int32_t cw = w - 2 * edge, ch = h - edge - top;
    click(g.left + edge + 118 * cw / 290 + 6, g.top + top + 41 * ch / 92);
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, find, XCB_CURRENT_TIME);
    type(U"\n\x1b");
    ASSERT_TRUE(wait_for([&] { return window_titled("Find") == 0; })) << "closed";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U"\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_NE(std::find(log.begin(), log.end(), U"1 2"), log.end()) << "the found text ran";
    if (HasFailure()) show_log(log);
}

// )SAVE, )CLEAR and )LOAD keep the session window working: the lines typed after each run and
// show, and the caption follows the loaded workspace's name (the frame keeps its session object).
TEST_F(StartedProgramX, TheSessionGoesOnAfterSaveClearAndLoad) {
    xcb_window_t x = session_window_ready();
    ASSERT_NE(x, 0u) << said();
    std::u32string ws(dir.begin(), dir.end());
    type(U"a\u21907\n)SAVE " + ws + U"/w\n1+2\n)CLEAR\n2+2\n)LOAD " + ws + U"/w\n");
    std::string caption = dir + "/w - Quorva Marlix-64";
    EXPECT_TRUE(wait_for([&] { return title_of(x, "_NET_WM_NAME") == caption; })) << title_of(x, "_NET_WM_NAME");
    type(U"a+3\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      1+2"), U"3");
    EXPECT_EQ(line_after(log, U"      2+2"), U"4");
    EXPECT_EQ(line_after(log, U"      a+3"), U"10");
}

// Lines typed ahead of the program each run in turn. Shift pressed for the next line's first
// character before the program has read the Enter that ends the line before (typed while a line
// computes, so the keys are read together): the Enter still ends its line (the keys are read
// with the key states of their own time, not the newest). Then lines typed all at once while
// the first still runs (a delay).
TEST_F(StartedProgramX, LinesTypedWhileALineRunsEachRunInTurn) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    std::vector<uint32_t> before = pixels_of(x);
    xcb_keycode_t shift = keycode_of(0xFFE1);
    type(U"+/\u2262\u00a8\u2355\u00a8\u23731E6\n1+2\n");
    fake(XCB_KEY_PRESS, shift);
    peer_sync();
    EXPECT_TRUE(wait_for([&] { return pixels_of(x) != before; }));
    stable_pixels(x);
    tap(keycode_of('9'));
    fake(XCB_KEY_RELEASE, shift);
    type(U"2)\n\u2395DL 0.3\n(1+2)\u00d73\nA\u21905+1\n+/\u2373A\n)OFF\n");
    expect_ended_with({{U"      1+2", U"3"},
                       {U"      (2)", U"2"},
                       {U"      (1+2)\u00d73", U"9"},
                       {U"      A\u21905+1", U"      +/\u2373A"},
                       {U"      +/\u2373A", U"21"}});
}

// ⍞ in the session window reads the line its prompt began: with no prompt the line starts at
// the left edge (not at the indent of immediate execution), and the prompt ⍞← wrote is part of
// the line read, as on a terminal. The lines are typed at once.
TEST_F(StartedProgramX, AQuoteQuadReadGivesWhatWasTypedAfterItsPrompt) {
    ASSERT_TRUE(session_window_ready()) << said();
    type(U"A\u2190\u235e\nhello\n\u2262A\n\u235e\u2190'abc:' \u22c4 B\u2190\u235e\nxy\nB\n\u2262B\n)OFF\n");
    expect_ended_with({{U"      A\u2190\u235e", U"hello"}, {U"      \u2262A", U"5"}, {U"      B", U"abc:xy"}, {U"      \u2262B", U"6"}});
}

// ⎕ read for a value in the session window prompts ⎕: on a line of its own and takes the value
// of the line typed after it; an error in that line shows and ⎕: asks again; → leaves the level
// that asked, back to the prompt of immediate execution. Each line is typed once the one before
// has been drawn (the program waits at ⎕: for it), then the same lines again typed at once.
TEST_F(StartedProgramX, AQuadReadTakesTheValueOfTheLineTypedAtItsPrompt) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    const std::u32string lines[] = {U"B\u2190\u2395", U"2+3", U"B", U"C\u2190\u2395", U"1\u00f70", U"7", U"C", U"\u2395", U"\u2192", U"'after'"};
    for (const std::u32string &line : lines) {
        std::vector<uint32_t> before = stable_pixels(x);
        type(line + U"\n");
        EXPECT_TRUE(wait_for([&] { return pixels_of(x) != before; }));
    }
    std::u32string all;
    for (const std::u32string &line : lines) all += line + U"\n";
    type(all + U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    const std::vector<std::u32string> shown = {U"      B\u2190\u2395", U"\u2395:", U"      2+3", U"      B", U"5",
        U"      C\u2190\u2395", U"\u2395:", U"      1\u00f70", U"DOMAIN ERROR: Divide by zero", U"      1\u00f70",
        U"       \u2227", U"\u2395:", U"      7", U"      C", U"7", U"      \u2395", U"\u2395:", U"      \u2192",
        U"      'after'", U"after"};
    // Both rounds, one after the other.
    auto at = std::find(log.begin(), log.end(), shown[0]);
    for (int round = 0; round < 2; round++) {
        ASSERT_LE(at + shown.size(), log.end()) << round;
        EXPECT_EQ(std::vector<std::u32string>(at, at + shown.size()), shown) << round;
        at += shown.size();
    }
    ASSERT_LT(at, log.end());
    EXPECT_EQ(*at, U"      )OFF");
    if (HasFailure()) show_log(log);
}

// ⎕SE is the session object: its properties read and set by name and by ⎕WG and ⎕WS, and a
// status bar made in it shows at the foot of the session frame, its field's text drawn there
// (a new text changes those pixels); all of it is still there after )CLEAR. Each line is typed
// once the one before has shown what it does.
TEST_F(StartedProgramX, AStatusBarMadeInTheSessionObjectShowsInTheFrame) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    std::vector<uint32_t> shown = stable_pixels(x);
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    QwRect foot{4, h - 24, w / 3, h - 6};  // where the bar's first field is
    QwRect all{0, 0, w, h};
    // The line typed, then the window until that part of it has changed and the drawing stopped.
    auto line = [&](const std::u32string &text, QwRect part) {
        type(text + U"\n");
        bool changed = wait_for([&] {
            std::vector<uint32_t> now = pixels_of(x);
            return now.size() == shown.size() && differing(shown, now, w, part) > 0;
        });
        shown = stable_pixels(x);
        return changed;
    };
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    EXPECT_TRUE(line(U"'\u2395SE.sb'\u2395WC'StatusBar'\u22c4'\u2395SE.sb.f'\u2395WC'StatusField'('Text' 'hello')", foot))
        << "the bar drawn at the frame's foot";
    EXPECT_TRUE(line(U"\u2395SE.sb.f.Text\u2190'bye'\u22c4'\u2395SE'\u2395WS'Popup' '\u2395SE.sb'", foot))
        << "the field's new text drawn";
    EXPECT_TRUE(line(U")CLEAR", all));
    EXPECT_TRUE(line(U"\u2395SE.Type,'/',('\u2395SE'\u2395WG'Type'),'/',\u2395SE.Popup,'/',\u2395SE.sb.f.Text", all));
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      )CLEAR"), U"clear ws");
    EXPECT_EQ(line_after(log, U"      \u2395SE.Type,'/',('\u2395SE'\u2395WG'Type'),'/',\u2395SE.Popup,'/',\u2395SE.sb.f.Text"),
              U"Session/Session/ \u2395SE.sb /bye");  // the Popup name an item of its own
    if (HasFailure()) show_log(log);
}

// Bars made in ⎕SE take their edges of the session frame and the session text the rest: a
// ToolControl at the top pushes the text down, a StatusBar (green) at the foot takes its strip;
// resized by the window manager, the StatusBar keeps to the new foot across the new width and
// the text fills the rest; typed lines still run. Shown at first, the text fills the client area
// below the menu.
TEST_F(StartedProgramX, TheSessionObjectsBarsTakeTheFramesEdges) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    std::vector<uint32_t> shown = stable_pixels(x);
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    const uint32_t green = 0x00A000;
    auto text_top = session_text_top;
    // The rows at the foot, over a column, that show the StatusBar's colour.
    auto green_rows = [&](const std::vector<uint32_t> &px, int32_t width, int32_t height, int32_t column) {
        int n = 0;
        for (int32_t y = height / 2; y < height; y++) n += px[(size_t)(y * width + column)] == green;
        return n;
    };
    int32_t banner = text_top(shown, w);
    ASSERT_GT(banner, 0);
    EXPECT_LT(banner, 60) << "the text right below the menu from the start";
    auto line = [&](const std::u32string &text, auto done) {
        type(text + U"\n");
        bool ok = wait_for([&] {
            std::vector<uint32_t> now = pixels_of(x);
            return now.size() == (size_t)(w * h) && done(now);
        });
        shown = stable_pixels(x);
        return ok;
    };
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    EXPECT_TRUE(line(U"'\u2395SE.tc'\u2395WC'ToolControl'\u22c4'\u2395SE.tc.b'\u2395WC'ToolButton'('Caption' 'Go')",
                     [&](const std::vector<uint32_t> &px) { return text_top(px, w) > banner + 15; }))
        << "the text below the tool bar";
    int32_t below_bar = text_top(shown, w);
    EXPECT_TRUE(line(U"'\u2395SE.sb'\u2395WC'StatusBar'('BCol' 0 160 0)",
                     [&](const std::vector<uint32_t> &px) { return green_rows(px, w, h, w / 2) >= 16; }))
        << "the status bar at the foot";
    int32_t bar_rows = green_rows(shown, w, h, w / 2);
    EXPECT_LT(bar_rows, 40);
    EXPECT_EQ(green_rows(shown, w, h, 8), bar_rows) << "across the frame";
    const uint32_t v[] = {(uint32_t)(w + 80), (uint32_t)(h + 60)};
    xcb_configure_window(peer, x, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    xcb_flush(peer);
    w += 80, h += 60;
    EXPECT_TRUE(wait_for([&] {
        std::vector<uint32_t> px = pixels_of(x);
        return px.size() == (size_t)(w * h) && green_rows(px, w, h, w - 30) == bar_rows;
    })) << "the status bar at the new foot, across the new width";
    shown = stable_pixels(x);
    EXPECT_EQ(green_rows(shown, w, h, w / 2), bar_rows) << "and nowhere else";
    EXPECT_EQ(text_top(shown, w), below_bar) << "the text still below the tool bar";
    EXPECT_TRUE(line(U"\u2395SE.sb.Size\u2261\u2395SE.sb.Size", [&](const std::vector<uint32_t> &px) {
        return differing(shown, px, w, QwRect{0, h / 3, w, h - bar_rows - 20}) > 0;
    }));
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      \u2395SE.sb.Size\u2261\u2395SE.sb.Size"), U"1");
}

// A Form's menu bar from the keys, as a user works it while ⎕DQ runs: Alt+F drops the File menu
// with its first item highlighted, Down moves on and Enter chooses (⎕DQ ends with that item's
// Select); Alt alone highlights the bar's first item, Right the next, Down drops its menu and an
// item's letter chooses it; Right in a dropped menu goes on to the neighbour's menu; F10
// highlights the bar and Escape leaves it.
TEST_F(StartedProgramX, AFormsMenuBarIsWorkedWithTheKeys) {
    xcb_window_t x = session_window_ready();
    ASSERT_NE(x, 0u) << said();
    auto line = [&](const std::u32string &text) { session_line(x, text); };
    // (a is the "&" that marks each caption's letter: type gives no "&")
    line(U"a\u2190\u2395UCS 38 \u22c4 'F'\u2395WC'Form' 'Menus' (30 40) (120 220) ('Coord' 'Pixel') \u22c4 'F.B'\u2395WC'MenuBar'");
    line(U"'F.B.F'\u2395WC'Menu' (a,'File') \u22c4 'F.B.E'\u2395WC'Menu' (a,'Edit')");
    line(U"'F.B.F.O'\u2395WC'MenuItem' (a,'Open') ('Event' 'Select' 1) \u22c4 'F.B.F.S'\u2395WC'MenuItem' (a,'Save') ('Event' 'Select' 1)");
    line(U"'F.B.E.C'\u2395WC'MenuItem' (a,'Copy') ('Event' 'Select' 1) \u22c4 'F.B.E.P'\u2395WC'MenuItem' (a,'Paste') ('Event' 'Select' 1)");
    xcb_window_t f = 0;
    ASSERT_TRUE(wait_for([&] { return (f = window_titled("Menus")) != 0; })) << "the Form shows";
    stable_pixels(f);
    QwColor hc = qw_get_sys_color(COLOR_HIGHLIGHT);
    const uint32_t highlight = (hc & 0xFFu) << 16 | (hc & 0xFF00u) | (hc >> 16 & 0xFFu);
    // The highlighted pixels of a window: how many, and their middle.
    struct Lit {
        int n;
        int32_t x, y;
    };
    auto lit = [&](xcb_window_t w) {
        QwRect g = geometry_of(w);
        int32_t width = qw_rect_width(g);
        std::vector<uint32_t> px = pixels_of(w);
        Lit l{0, 0, 0};
        int64_t sx = 0, sy = 0;
        for (size_t i = 0; i < px.size(); i++)
            if (px[i] == highlight) l.n++, sx += (int64_t)i % width, sy += (int64_t)i / width;
        if (l.n) l.x = (int32_t)(sx / l.n), l.y = (int32_t)(sy / l.n);
        return l;
    };
    ASSERT_EQ(lit(f).n, 0) << "nothing highlighted yet";
    const xcb_keycode_t alt = keycode_of(0xFFE9), down = keycode_of(0xFF54), right = keycode_of(0xFF53),
                        enter = keycode_of(0xFF0D), escape = keycode_of(0xFF1B), f10 = keycode_of(0xFFC7);
    ASSERT_TRUE(alt && down && right && enter && escape && f10);
    auto dropped = [&] {  // the one menu window shown besides the session's and the Form's
        std::vector<xcb_window_t> all = program_windows();
        for (xcb_window_t w : all)
            if (w != x && w != f) return w;
        return (xcb_window_t)0;
    };
    // ⎕DQ on the Form, once the line runs (its caption shows it), the Form given the keys.
    auto dq = [&](const std::u32string &n) {
        line(U"F.Caption\u2190'Menus " + n + U"' \u22c4 r" + n + U"\u2190\u2283\u2395DQ'F'");
        std::string title = "Menus " + std::string(n.begin(), n.end());
        EXPECT_TRUE(wait_for([&] { return window_titled(title) == f; })) << "the line runs";
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, f, XCB_CURRENT_TIME);
    };
    auto alt_with = [&](char32_t c) {
        fake(XCB_KEY_PRESS, alt);
        tap(keycode_of((uint32_t)c));
        fake(XCB_KEY_RELEASE, alt);
        peer_sync();
    };

    dq(U"1");
    alt_with(U'f');
    xcb_window_t m = 0;
    ASSERT_TRUE(wait_for([&] { return (m = dropped()) != 0; })) << "Alt+F drops the File menu";
    Lit first;
    EXPECT_TRUE(wait_for([&] { return (first = lit(m)).n > 0; })) << "its first item highlighted";
    EXPECT_GT(lit(f).n, 0) << "and File on the bar";
    tap(down);
    Lit second;
    EXPECT_TRUE(wait_for([&] { return (second = lit(m)).n > 0 && second.y > first.y; })) << "Down: the second item";
    tap(enter);
    EXPECT_TRUE(wait_for([&] { return dropped() == 0; })) << "Enter chooses: the menu goes";

    dq(U"2");
    fake(XCB_KEY_PRESS, alt);
    fake(XCB_KEY_RELEASE, alt);
    Lit file, edit;
    EXPECT_TRUE(wait_for([&] { return (file = lit(f)).n > 0; })) << "Alt alone: the bar's first item";
    EXPECT_EQ(dropped(), 0u) << "no menu dropped";
    tap(right);
    EXPECT_TRUE(wait_for([&] { return (edit = lit(f)).n > 0 && edit.x > file.x; })) << "Right: the next item";
    tap(down);
    ASSERT_TRUE(wait_for([&] { return (m = dropped()) != 0; })) << "Down drops the Edit menu";
    EXPECT_GT(geometry_of(m).left, 0);
    tap(keycode_of('p'));
    EXPECT_TRUE(wait_for([&] { return dropped() == 0; })) << "P chooses Paste";

    dq(U"3");
    alt_with(U'f');
    ASSERT_TRUE(wait_for([&] { return (m = dropped()) != 0; })) << "File again";
    int32_t file_left = geometry_of(m).left;
    tap(right);
    EXPECT_TRUE(wait_for([&] { return (m = dropped()) != 0 && geometry_of(m).left > file_left; }))
        << "Right in the menu: the Edit menu drops in its place";
    tap(enter);
    EXPECT_TRUE(wait_for([&] { return dropped() == 0; })) << "Enter chooses Copy";

    dq(U"4");
    tap(f10);
    EXPECT_TRUE(wait_for([&] { return lit(f).n > 0; })) << "F10: the bar's first item";
    tap(escape);
    EXPECT_TRUE(wait_for([&] { return lit(f).n == 0; })) << "Escape leaves the bar";
    alt_with(U'f');
    EXPECT_TRUE(wait_for([&] { return dropped() != 0; }));
    tap(enter);
    EXPECT_TRUE(wait_for([&] { return dropped() == 0; }));
    line(U"r1 r2 r3 r4");
    line(U")OFF");
    expect_ended_with({{U"      r1 r2 r3 r4", U" F.B.F.S  F.B.E.P  F.B.E.C  F.B.F.O"}});
}

// What a line typed in the session makes in the GUI shows by the next prompt, with no ⎕DQ: a
// Form, a Rect drawn on it by a later line, the Form hidden and shown again through Visible.
TEST_F(StartedProgramX, WhatALineMakesInTheGuiShowsByTheNextPrompt) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    stable_pixels(x);
    auto line = [&](const std::u32string &text) { session_line(x, text); };
    line(U"'F'\u2395WC'Form' 'Made' (30 40) (120 160) ('Coord' 'Pixel')");
    xcb_window_t f = 0;
    ASSERT_TRUE(wait_for([&] { return (f = window_titled("Made")) != 0; })) << "the Form shows";
    stable_pixels(f);
    auto red = [&] {
        int n = 0;
        for (uint32_t p : pixels_of(f)) n += (p & 0xFFFFFF) == 0xFF0000;
        return n;
    };
    ASSERT_EQ(red(), 0);
    line(U"'F.R'\u2395WC'Rect' (10 10) (30 40) ('FStyle' 0) ('FCol' 255 0 0)");
    EXPECT_TRUE(wait_for([&] { return red() >= 30 * 40; })) << "the Rect is drawn on the Form";
    line(U"F.Visible\u21900");
    EXPECT_TRUE(wait_for([&] { return window_titled("Made") == 0; })) << "hidden";
    line(U"F.Visible\u21901");
    EXPECT_TRUE(wait_for([&] { return (f = window_titled("Made")) != 0; })) << "shown again";
    line(U")OFF");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// The session object's bars go with the session file: saved on the way out (the exit question
// with its box "Save Session Configuration" ticked saves ⎕SE to its File), loaded at the next
// start (SESSION_FILE), where the frame shows them at its edges again and ⎕SE holds them.
TEST_F(StartedProgramX, TheSessionFileKeepsTheSessionObjectsBars) {
    std::string file = dir + "/bars.qse";
    start({"QUORVA_SESSION=window", "SaveSessionOnExit=1"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    std::vector<uint32_t> shown = stable_pixels(x);
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    const uint32_t green = 0x00A000;
    auto green_rows = [&](const std::vector<uint32_t> &px) {
        int n = 0;
        for (int32_t y = h / 2; y < h && (size_t)(y * w + w / 2) < px.size(); y++) n += px[(size_t)(y * w + w / 2)] == green;
        return n;
    };
    auto line = [&](const std::u32string &text) {
        type(text + U"\n");
        bool changed = wait_for([&] {
            std::vector<uint32_t> now = pixels_of(x);
            return now.size() == shown.size() && differing(shown, now, w, QwRect{0, 0, w, h}) > 0;
        });
        shown = stable_pixels(x);
        return changed;
    };
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    std::u32string name(file.begin(), file.end());
    EXPECT_TRUE(line(U"\u2395SE.File\u2190'" + name + U"'"));
    EXPECT_TRUE(line(U"'\u2395SE.tc'\u2395WC'ToolControl'\u22c4'\u2395SE.tc.b'\u2395WC'ToolButton'('Caption' 'Go')"));
    EXPECT_TRUE(line(U"'\u2395SE.sb'\u2395WC'StatusBar'('BCol' 0 160 0)\u22c4'\u2395SE.sb.f'\u2395WC'StatusField'('Text' 'kept')"));
    int32_t bar_rows = green_rows(shown);
    EXPECT_GT(bar_rows, 10);
    int32_t top = session_text_top(shown, w);
    send_delete_request(x);
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 2; })) << "the exit question";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, program_windows()[1], XCB_CURRENT_TIME);
    type(U"\n");
    ASSERT_EQ(wait_exit(), 0) << said();
    ASSERT_TRUE(std::filesystem::exists(file)) << said();
    start({"QUORVA_SESSION=window", "SESSION_FILE=" + file});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    x = program_windows()[0];
    EXPECT_TRUE(wait_for([&] { return green_rows(pixels_of(x)) == bar_rows; })) << "the status bar at the foot again";
    shown = stable_pixels(x);
    QwRect again = geometry_of(x);
    EXPECT_EQ(qw_rect_width(again), w);
    EXPECT_EQ(qw_rect_height(again), h) << "the frame's size as it was";
    EXPECT_EQ(session_text_top(shown, w), top) << "the text below the tool bar again";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    EXPECT_TRUE(line(U"\u2395SE.sb.f.Text,' ',\u2395SE.tc.b.Caption,\u220a' ',\u00a8\u2395WN'\u2395SE'"));
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      \u2395SE.sb.f.Text,' ',\u2395SE.tc.b.Caption,\u220a' ',\u00a8\u2395WN'\u2395SE'"),
              U"kept Go \u2395SE.tc \u2395SE.sb");
}

// A form set into ⎕SM shows in the screen manager's character window, a window of its own, with
// the field's text painted in its cells.
TEST_F(StartedProgramX, AScreenFormShowsInTheCharacterWindow) {
    xcb_window_t x = session_window_ready();
    ASSERT_NE(x, 0u) << said();
    type(U"\u2395SM\u21901 3\u2374'abc' 2 3\n");
    xcb_window_t screen = 0;
    ASSERT_TRUE(wait_for([&] { return (screen = window_titled("Quorva QuadSM")) != 0; })) << said();
    // Below the caption, where the field's row is, the text's ink on the cells' background.
    EXPECT_TRUE(wait_for([&] {
        QwRect g = geometry_of(screen);
        int32_t w = qw_rect_width(g), h = qw_rect_height(g);
        std::vector<uint32_t> px = pixels_of(screen);
        if ((int32_t)px.size() != w * h || h < 100 || w < 40) return false;
        std::vector<uint32_t> seen;
        for (int32_t y = 40; y < 100; y++)
            for (int32_t c = 10; c < w - 10; c++)
                if (std::find(seen.begin(), seen.end(), px[y * w + c]) == seen.end()) seen.push_back(px[y * w + c]);
        return seen.size() > 1;
    })) << "the field's text drawn";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// The session frame's own caption boxes work: Maximise fills the screen, clicked again it
// restores the frame; Close, like the window manager's close, asks the exit question in a
// dialog of its own: No (Escape) keeps the program running, Yes (Enter) ends it with code 0.
TEST_F(StartedProgramX, ClosingTheSessionWindowAsksTheExitQuestion) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    stable_pixels(x);
    // The boxes on the frame's own caption bar (below its 4-pixel edge, 23 high, each box 21
    // wide from 6 pixels in): a click on the middle of the one counted from the right.
    auto caption_box = [&](int from_right) {
        QwRect g = geometry_of(x);
        click(g.right - 16 - 23 * from_right, g.top + 15);
        peer_sync();
    };
    QwRect normal = geometry_of(x);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(peer)).data;
    caption_box(1);
    EXPECT_TRUE(wait_for([&] {
        QwRect g = geometry_of(x);
        return qw_rect_width(g) == screen->width_in_pixels && qw_rect_height(g) == screen->height_in_pixels;
    })) << "Maximise fills the screen";
    stable_pixels(x);
    caption_box(1);
    EXPECT_TRUE(wait_for([&] {
        QwRect g = geometry_of(x);
        return g.left == normal.left && g.top == normal.top && g.right == normal.right && g.bottom == normal.bottom;
    })) << "and again restores";
    stable_pixels(x);
    // The caption's Close asks as the window manager's close does.
    caption_box(0);
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 2; })) << "the exit dialog from the Close box";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, program_windows()[1], XCB_CURRENT_TIME);
    type(U"\x1b");
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; }));
    for (const char32_t *answer : {U"\x1b", U"\n"}) {
        send_delete_request(x);
        ASSERT_TRUE(wait_for([&] { return program_windows().size() == 2; })) << "the exit dialog";
        xcb_window_t dialog = program_windows()[1];
        EXPECT_EQ(title_of(dialog, "_NET_WM_NAME"), "CLEAR WS - Quorva Marlix-64");
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, dialog, XCB_CURRENT_TIME);
        type(answer);
        if (answer[0] == U'\n') break;
        EXPECT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << "No keeps it running";
    }
    EXPECT_EQ(wait_exit(), 0) << said();
}

// The X server going away while the program runs: one line on standard error, and the session
// ends as end of input does (the program's own server here, the suite's stays).
TEST_F(StartedProgramX, ALostDisplayEndsTheSessionAsEndOfInputDoes) {
    XvfbServer own;
    ASSERT_TRUE(xvfb_start(&own));
    xcb_connection_t *c = xcb_connect(own.display.c_str(), nullptr);
    xcb_window_t own_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    start({"QUORVA_SESSION=window"}, own.display);
    EXPECT_TRUE(wait_for([&] {
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, own_root), nullptr);
        int n = t ? xcb_query_tree_children_length(t) : 0;
        free(t);
        return n > 0;
    })) << said();
    xcb_disconnect(c);
    xvfb_stop(&own);
    EXPECT_EQ(wait_exit(), 2) << "as end of input: " << said();
    EXPECT_EQ(said(), "Quorva APL: the X display was lost; windows are no longer shown\n");
}

// Each menu of the session window's bar, opened with a click, shows its items at once (its
// window came up empty: the items were painted before it was shown, and showing erased them,
// until a key or the mouse moved the selection); Escape closes it.
TEST_F(StartedProgramX, AMenuOpenedFromTheBarShowsItsItems) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    QwRect g = geometry_of(x);
    std::vector<int32_t> items = menu_bar_items(x);
    ASSERT_EQ(items.size(), 6u);  // File, Edit, View, Action, Tools, Help
    for (size_t m = 0; m < items.size(); m++) {
        click(g.left + items[m], g.top + 36);
        xcb_window_t menu = 0;
        ASSERT_TRUE(wait_for([&] {
            for (xcb_window_t w : program_windows())
                if (w != x) menu = w;
            return menu != 0;
        })) << "the menu " << m;
        EXPECT_TRUE(wait_for([&] {
            QwRect mg = geometry_of(menu);
            int32_t w = qw_rect_width(mg), h = qw_rect_height(mg);
            std::vector<uint32_t> px = pixels_of(menu);
            return (int32_t)px.size() == w * h && dark(px, w, {0, 0, w, h}) > 20;
        })) << "the items of the menu " << m;
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        type(U"\x1b");
        ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << "the menu " << m << " closed";
    }
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// The Edit menu shows the keys of its commands right of their names (Cut, Copy and Paste each
// with its key): its right half holds several lines of text, where without the keys only the
// longest name could reach it.
TEST_F(StartedProgramX, TheEditMenuShowsItsItemsKeys) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    QwRect g = geometry_of(x);
    std::vector<int32_t> items = menu_bar_items(x);
    ASSERT_EQ(items.size(), 6u);
    click(g.left + items[1], g.top + 36);
    xcb_window_t menu = 0;
    ASSERT_TRUE(wait_for([&] {
        for (xcb_window_t w : program_windows())
            if (w != x) menu = w;
        return menu != 0;
    })) << "the Edit menu";
    int32_t rows = 0;
    EXPECT_TRUE(wait_for([&] {
        QwRect mg = geometry_of(menu);
        int32_t w = qw_rect_width(mg), h = qw_rect_height(mg);
        std::vector<uint32_t> px = pixels_of(menu);
        if ((int32_t)px.size() != w * h || dark(px, w, {0, 0, w, h}) <= 20) return false;
        rows = 0;
        for (int32_t y = 3; y < h - 3; y++) rows += dark(px, w, {w / 2, y, w - 4, y + 1}) > 0;
        return rows > 16;  // more than one line of text (Copy is grey while nothing is selected)
    })) << "rows with text in the right half: " << rows;
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U"\x1b");
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << "the menu closed";
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// The Tools menu's items: the explorer opens (docked in the frame, over the session), Find Objects
// and the configuration dialog open as windows of their own and close again.
TEST_F(StartedProgramX, TheToolsMenuOpensTheExplorerFindObjectsAndTheConfiguration) {
    start({"QUORVA_SESSION=window"});
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
    xcb_window_t x = program_windows()[0];
    std::vector<uint32_t> before = stable_pixels(x);
    std::vector<int32_t> items = menu_bar_items(x);
    ASSERT_EQ(items.size(), 6u) << "File Edit View Action Tools Help";
    menu_item(x, 4, 0);
    EXPECT_TRUE(wait_for([&] { return program_windows().size() == 1 && pixels_of(x) != before; })) << "the explorer";
    menu_item(x, 4, 6);
    ASSERT_TRUE(wait_for([&] { return window_titled("Quorva Marlix-64 Configuration") != 0; })) << "the configuration";
    xcb_window_t dialog = window_titled("Quorva Marlix-64 Configuration");
    stable_pixels(dialog);
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, dialog, XCB_CURRENT_TIME);
    type(U"\x1b");  // Cancel
    EXPECT_TRUE(wait_for([&] { return window_titled("Quorva Marlix-64 Configuration") == 0; })) << "closed";
    menu_item(x, 4, 1);
    ASSERT_TRUE(wait_for([&] { return window_titled("Find Objects") != 0; })) << "Find Objects";
    stable_pixels(window_titled("Find Objects"));
    send_delete_request(window_titled("Find Objects"));
    EXPECT_TRUE(wait_for([&] { return window_titled("Find Objects") == 0; })) << "closed";
    size_t open = program_windows().size();
    send_delete_request(x);
    ASSERT_TRUE(wait_for([&] { return program_windows().size() == open + 1; })) << "the exit question";
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, program_windows().back(), XCB_CURRENT_TIME);
    type(U"\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// View > Status opens the Status window as a window of its own (as a report does), not docked
// over the whole session, and the View menu then shows Status ticked; a docked window's caption
// buttons take the mouse: the Explorer, docked over the session, goes with a click on its Close.
TEST_F(StartedProgramX, ViewStatusOpensItsWindowTickedAndADockedWindowClosesOnItsButton) {
    xcb_window_t x = session_window_ready();
    ASSERT_TRUE(x) << said();
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    // The View menu's pixels as it opens from the bar (its width kept), then closed again.
    int32_t mw = 0;
    auto view_menu = [&] {
        std::vector<int32_t> items;
        wait_for([&] { return (items = menu_bar_items(x)).size() > 2; });
        std::vector<uint32_t> px;
        if (items.size() <= 2) return px;
        click(g.left + items[2], g.top + 36);
        xcb_window_t menu = 0;
        wait_for([&] {
            for (xcb_window_t k : program_windows())
                if (k != x && title_of(k, "_NET_WM_NAME").empty()) menu = k;
            return menu != 0;
        });
        if (menu) px = stable_pixels(menu), mw = qw_rect_width(geometry_of(menu));
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        type(U"\x1b");
        wait_for([&] {
            std::vector<xcb_window_t> shown = program_windows();
            return std::find(shown.begin(), shown.end(), menu) == shown.end();
        });
        return px;
    };
    std::vector<uint32_t> unticked = view_menu();
    ASSERT_FALSE(unticked.empty()) << "the View menu";
    menu_item(x, 2, 0);
    ASSERT_TRUE(wait_for([&] { return window_titled("Status") != 0; })) << "a Status window of its own";
    xcb_window_t status = window_titled("Status");
    stable_pixels(status);
    std::vector<uint32_t> ticked = view_menu();
    ASSERT_EQ(ticked.size(), unticked.size());
    ASSERT_GT(mw, 16);
    EXPECT_GT(differing(unticked, ticked, mw, {0, 0, 16, (int32_t)ticked.size() / mw}), 0) << "Status ticked";
    send_delete_request(status);
    ASSERT_TRUE(wait_for([&] { return window_titled("Status") == 0; })) << "closed";
    // The Explorer docked over the session: the caption's Close is the rightmost mark on the
    // first row below the menu bar that has one at the window's right.
    QwRect band{w / 2, 50, w - 30, 95};
    std::vector<uint32_t> before = stable_pixels(x);
    menu_item(x, 4, 0);
    ASSERT_TRUE(wait_for([&] { return differing(before, pixels_of(x), w, band) > 0; })) << "the explorer";
    // The explorer may show in steps: its caption's marks are looked for until they are drawn.
    int32_t top = -1, bottom = -1, left = w, right = -1;
    auto caption_marks = [&] {
        std::vector<uint32_t> docked = stable_pixels(x);
        top = bottom = right = -1, left = w;
        for (int32_t y = 46; y < h / 2 && (top < 0 || bottom < 0); y++) {
            bool mark = dark(docked, w, {w - 22, y, w - 6, y + 1}) > 0;
            if (mark && top < 0) top = y;
            if (!mark && top >= 0) bottom = y;
            for (int32_t c = w - 22; mark && c < w - 6; c++)
                if (dark(docked, w, {c, y, c + 1, y + 1})) left = std::min(left, c), right = std::max(right, c);
        }
        return top >= 0 && bottom >= 0;
    };
    wait_for(caption_marks);
    ASSERT_GE(top, 0) << "the caption's buttons";
    click(g.left + (left + right) / 2, g.top + (top + bottom) / 2);
    EXPECT_TRUE(wait_for([&] { return differing(before, pixels_of(x), w, band) == 0; })) << "the explorer closed";
    // The keys go on to the session.
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    type(U"2+3\n)OFF\n");
    expect_ended_with({{U"      2+3", U"5"}});
}

// An option ticked in the configuration dialog and taken with Enter (OK) is stored: the program
// started again shows the box ticked (the page as it was left).
TEST_F(StartedProgramX, AnOptionChangedInTheConfigurationHoldsAfterARestart) {
    const std::string title = "Quorva Marlix-64 Configuration";
    std::vector<uint32_t> focused, ticked;
    for (int run = 0; run < 2; run++) {
        start({"QUORVA_SESSION=window"});
        ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << said();
        xcb_window_t x = program_windows()[0];
        menu_item(x, 4, 6);
        ASSERT_TRUE(wait_for([&] { return window_titled(title) != 0; })) << "the configuration";
        xcb_window_t dialog = window_titled(title);
        stable_pixels(dialog);
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, dialog, XCB_CURRENT_TIME);
        // The first page's fifth field is the first tick box (UnicodeToClipboard, off at first).
        for (int i = 0; i < 5; i++) tap(keycode_of(0xFF09));
        if (run == 0) {
            focused = stable_pixels(dialog);
            type(U" ");
            EXPECT_TRUE(wait_for([&] { return pixels_of(dialog) != focused; })) << "the box is ticked";
            ticked = stable_pixels(dialog);
            type(U"\n");
        } else {
            EXPECT_TRUE(wait_for([&] { return pixels_of(dialog) == ticked; })) << "stored: the box is ticked";
            type(U"\x1b");
        }
        EXPECT_TRUE(wait_for([&] { return window_titled(title) == 0; })) << "closed";
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
        type(U")OFF\n");
        EXPECT_EQ(wait_exit(), 0) << said();
    }
}

// Without a display, or with the presenter none, one line says so and the terminal session runs;
// another value of the setting is reported once and ignored; a script always runs as a script.
TEST_F(StartedProgramX, WithoutADisplayTheTerminalSessionRuns) {
    struct Case {
        std::vector<std::string> env;
        std::string line;
    } cases[] = {
        {{"QUORVA_SESSION=window", "QUORVA_PRESENTER=none"},
         "Quorva APL: no X display to show the session window on; the session runs in the terminal\n"},
        {{"QUORVA_SESSION=windows"}, "Quorva APL: QUORVA_SESSION \"windows\" is neither window nor terminal; ignored\n"},
        {{"QUORVA_SESSION=terminal"}, ""},
    };
    for (Case &c : cases) {
        start(c.env);
        EXPECT_EQ(wait_exit(), 2) << "end of input";
        std::string out = said();
        EXPECT_EQ(out.substr(0, c.line.size()), c.line);
        EXPECT_TRUE(program_windows().empty());
    }
}

// A stop in a function opens its tracer in the Debugger, docked at the foot of the session
// window (no window of its own), showing the line that runs (the docked Debugger's strip leaves
// its tracer a row of text); with Focus_trace_on_error the tracer takes the keys. Enter in it
// runs a line and moves on to the next (longer) line (past the last line the function stands at its end;
// the next Enter returns and the result shows in the session); Ctrl+Tab gives the session the
// keys and again the tracer; Escape quits, cutting the stack back, and the Debugger empties
// (minimised at the foot).
TEST_F(StartedProgramX, ATracerInTheDockedDebuggerStepsThroughAStoppedFunction) {
    QwRect foot;
    xcb_window_t x = debugger_session(&foot);
    ASSERT_NE(x, 0u) << said();
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g);
    std::vector<uint32_t> shown = stable_pixels(x);
    // Once that part of the window differs from what it showed before and the drawing stopped.
    auto changes = [&](QwRect part) {
        bool changed = part_changes(x, shown, part);
        shown = stable_pixels(x);
        return changed;
    };
    // Ctrl+Tab: the keys to the next pane of the frame (the session, the Debugger).
    xcb_keycode_t control = keycode_of(0xFFE3);
    auto next_pane = [&] {
        fake(XCB_KEY_PRESS, control);
        tap(keycode_of(0xFF09));
        fake(XCB_KEY_RELEASE, control);
        peer_sync();
    };
    auto trace_f = [&] {
        type(U"f 2\n");
        return changes(foot);
    };
    xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, x, XCB_CURRENT_TIME);
    // Line 2 is the longest: shown, it has the most ink (with the test fonts lines of one
    // length look alike; the status field's position changes a digit).
    type(U"\u2395FX 'r\u2190f x' 'r\u2190x+1+0' 'r\u2190r+r+0+0+0'\n1 \u2395STOP 'f'\n");
    shown = stable_pixels(x);
    ASSERT_TRUE(trace_f()) << "the Debugger with the tracer of f";
    EXPECT_EQ(program_windows().size(), 1u) << "docked in the session window";
    int stopped = dark(shown, w, foot);
    // Line 1 runs; the Debugger shows line 2.
    type(U"\n");
    EXPECT_TRUE(changes(foot)) << "the step moves the line";
    EXPECT_GT(dark(shown, w, foot), stopped) << "the line that runs next is shown, not the one after it";
    // Line 2 runs from the tool bar's Execute button (its green arrow, the first green in the
    // Debugger's part) clicked while the session has the keys: it steps the tracer, not the
    // session; f stands at its end (the session's ⎕LC says 0); the next step returns.
    next_pane();
    int32_t arrow_x = -1, arrow_y = -1;
    for (int32_t y = foot.top; y < foot.bottom && arrow_x < 0; y++)
        for (int32_t c = 0; c < w && arrow_x < 0; c++) {
            uint32_t p = shown[(size_t)(y * w + c)], r = p >> 16 & 0xFF, gr = p >> 8 & 0xFF, b = p & 0xFF;
            if (gr > 0x60 && gr > r + 0x30 && gr > b + 0x30) arrow_x = c, arrow_y = y;
        }
    ASSERT_GE(arrow_x, 0) << "the Execute button";
    click(g.left + arrow_x + 4, g.top + arrow_y + 5);
    EXPECT_TRUE(changes(foot)) << "the button runs the line";
    next_pane();
    type(U"\u2395LC\n");
    shown = stable_pixels(x);
    next_pane();
    type(U"\n");
    EXPECT_TRUE(changes(foot)) << "f returned: the Debugger empties";
    ASSERT_TRUE(trace_f()) << "the tracer of f again";
    type(U"\x1b");
    EXPECT_TRUE(changes(foot)) << "Escape quits";
    type(U"\u2374\u2395LC\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      \u2395LC"), U"0");
    EXPECT_EQ(line_after(log, U"0"), U"6") << "f's result";
    EXPECT_EQ(line_after(log, U"      \u2374\u2395LC"), U"0") << "the quit cut f's level back";
    EXPECT_EQ(said(), "");
    if (HasFailure()) show_log(log);
}

// View > Stop shows the stop marks' column in the edit window (none shows by default); a click
// in it on a line sets a stop there, drawn on that line, and a run of the function stops there.
TEST_F(StartedProgramX, AStopSetInTheEditWindowsMarksColumnStopsARun) {
    xcb_window_t x = session_window_ready();
    ASSERT_NE(x, 0u) << said();
    type(U"\u2395FX 'r\u2190f x' 'r\u2190x+1' 'r\u2190r\u00d72'\n");
    ASSERT_TRUE(keys_change_editor_part(x, U")ED f\n")) << "the edit window";
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g), top = -1, bottom = -1;
    std::vector<uint32_t> before = stable_pixels(x);
    editor_text_rows(before, w, h, &top, &bottom);
    ASSERT_GE(top, 0) << "the editor's text";
    QwRect part{w * 3 / 4, top, w - 20, bottom};
    // The first row of ink below a row, and a row's first run of at least three ink columns (a
    // box's top edge in the test font; the column's separators are dotted).
    auto ink_row = [&](const std::vector<uint32_t> &px, int32_t from) {
        for (int32_t y = from; y < part.bottom; y++)
            if (dark(px, w, {part.left, y, part.right, y + 1}) > 0) return y;
        return -1;
    };
    auto first_run = [&](const std::vector<uint32_t> &px, int32_t y) {
        for (int32_t c = part.left; c + 3 < part.right; c++)
            if (dark(px, w, {c, y, c + 3, y + 1}) == 3) return c;
        return -1;
    };
    int32_t header = ink_row(before, top), line1 = header;
    while (line1 >= 0 && dark(before, w, {part.left, line1, part.right, line1 + 1}) > 0) line1++;
    line1 = ink_row(before, line1);
    ASSERT_GE(line1, 0) << "the function's lines";
    int32_t text_left = first_run(before, header);
    menu_item(x, 2, 4);  // View > Stop
    std::vector<uint32_t> after;
    EXPECT_TRUE(wait_for([&] { return first_run(after = pixels_of(x), header) > text_left; })) << "the text makes room";
    after = stable_pixels(x);
    int32_t marks = first_run(after, header) - text_left;  // the column's width; the outline's is the same
    click(g.left + text_left - marks / 2, g.top + line1 + 3);
    // The red stop mark shows on line 1's row.
    auto red_rows = [&](const std::vector<uint32_t> &px, int32_t *first, int32_t *last) {
        *first = *last = -1;
        for (int32_t y = part.top; y < part.bottom; y++)
            for (int32_t c = part.left; c < text_left; c++) {
                uint32_t p = px[(size_t)(y * w + c)];
                if ((p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60) *last = y, *first = *first < 0 ? y : *first;
            }
    };
    int32_t first = -1, last = -1;
    EXPECT_TRUE(wait_for([&] {
        red_rows(pixels_of(x), &first, &last);
        return first >= 0;
    })) << "the stop mark";
    red_rows(stable_pixels(x), &first, &last);
    EXPECT_GE(first, line1 - (line1 - header) / 2) << "the mark on line 1, not above it";
    EXPECT_LE(last, line1 + (line1 - header)) << "the mark on line 1, not below it";
    // Escape closes the editor; f stops before its line 1.
    EXPECT_TRUE(keys_change_editor_part(x, U"\x1b")) << "the editor closed";
    type(U"\u2395STOP 'f'\nf 2\n\u2395LC\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after(log, U"      \u2395STOP 'f'"), U"1");
    EXPECT_EQ(line_after(log, U"      \u2395LC"), U"1") << "stopped at line 1";
    if (HasFailure()) show_log(log);
}

// A stop in a function another calls opens a tracer of each in the Debugger; )OFF with both
// open ends the session cleanly (it ended with a system error: the window table's current row
// was left behind by the first closed tracer).
TEST_F(StartedProgramX, OffWithTheTracersOfTwoStoppedLevelsEndsCleanly) {
    QwRect foot;
    xcb_window_t x = stopped_in_debugger(&foot, U"\u2395FX 'r\u2190f x' 'r\u2190g x+1' 'r\u2190r\u00d72'\n"
                                                U"\u2395FX 'r\u2190g y' 'r\u2190y\u00d710' 'r\u2190r+1'\n"
                                                U"1 \u2395STOP 'g'\nf 2\n");
    ASSERT_NE(x, 0u) << "the Debugger" << said();
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    // A click in the session gives it the keys: g and f stand at their line 1.
    click(g.left + w - 40, g.top + h / 2);
    type(U"\u2395LC\n)OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
    std::vector<std::u32string> log = log_lines();
    EXPECT_EQ(line_after_typed(log, U"\u2395LC"), U"1 1");
    if (HasFailure()) show_log(log);
}

// In a stopped function's tracer the pointer resting on a name shows the name's value in a tip
// (a window of its own) that goes when the pointer leaves the name: resting on the name's first
// character (the cell before it is the arrow, no name).
TEST_F(StartedProgramX, APointerRestingOnANameInTheTracerShowsItsValue) {
    QwRect foot;
    xcb_window_t x = stopped_in_debugger(
        &foot, U"\u2395FX 'r\u2190f abcdefghijklmnopqrstuvwxyz' 'r\u2190abcdefghijklmnopqrstuvwxyz+1'\n1 \u2395STOP 'f'\nf 2\n");
    ASSERT_NE(x, 0u) << "the Debugger with the tracer of f" << said();
    QwRect g = geometry_of(x);
    int32_t w = qw_rect_width(g), h = qw_rect_height(g);
    std::vector<uint32_t> shown = stable_pixels(x);
    // Once the Debugger's part differs from what it showed before.
    auto foot_changed = [&] { return part_changes(x, shown, foot); };
    // The stopped line's characters: the row of the Debugger's part with the most runs of ink
    // (the top edges of the test font's boxes, one a character but for the bars of i and l; the
    // line has 30).
    std::vector<int32_t> starts;
    int32_t row = -1;
    for (int32_t y = foot.top; y < foot.bottom; y++) {
        std::vector<int32_t> runs;
        for (int32_t c = 1, length = 0; c < w; c++) {
            bool ink = dark(shown, w, {c, y, c + 1, y + 1}) > 0;
            if (ink && !length) runs.push_back(c);
            length = ink ? length + 1 : 0;
            if (!ink && !runs.empty() && c - runs.back() < 4) runs.pop_back();  // not a character's edge
        }
        if (runs.size() > starts.size()) starts = runs, row = y;
    }
    ASSERT_GE(starts.size(), 25u) << "the tracer's line";
    size_t windows = program_windows().size();
    // r, the arrow, then the name.
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(g.left + starts[2] + 2), (int16_t)(g.top + row + 4));
    peer_sync();
    EXPECT_TRUE(wait_for([&] { return program_windows().size() == windows + 1; })) << "the tip";
    // Off the name to where the session shows no text (its right edge; a name there would
    // show its own tip).
    fake(XCB_MOTION_NOTIFY, 0, (int16_t)(g.left + w - 40), (int16_t)(g.top + h * 2 / 3));
    peer_sync();
    EXPECT_TRUE(wait_for([&] { return program_windows().size() == windows; })) << "the tip closes";
    // Escape quits f; once the Debugger has emptied the session has the keys again.
    shown = stable_pixels(x);
    type(U"\x1b");
    EXPECT_TRUE(foot_changed()) << "Escape quits";
    stable_pixels(x);
    type(U")OFF\n");
    EXPECT_EQ(wait_exit(), 0) << said();
}

// A bound quiet runtime application shows its form alone, with or without the window session:
// no session window. The window manager's close ends its ⎕DQ; when its code has ended it
// would fall back to the session, which it has not: the runtime's notice in a box, and code 4.
TEST_F(StartedProgramX, ABoundRuntimeApplicationShowsItsFormAloneAndEndsWithTheNotice) {
    std::ofstream(dir + "/bind.apl") << "\u2207 run\n"
                                        "  'F'\u2395WC'Form' 'Runtime form' ('Coord' 'Pixel') ('Posn' 40 40) ('Size' 120 200)\n"
                                        "  \u2395DQ 'F'\n"
                                        "\u2207\n"
                                        "\u2395LX\u2190'run'\n"
                                        "z\u21902\u2395NQ'.' 'Bind' '"
                                     << dir << "/app' 'StandaloneNativeExe' 8\n)OFF\n";
    std::string bind = "HOME=" + dir + " XDG_CONFIG_HOME=" + dir + " " + QUORVA_EXE + " -script < " + dir + "/bind.apl > " +
                       dir + "/bind.out 2>&1";
    ASSERT_EQ(system(bind.c_str()), 0);
    program = dir + "/app";
    for (const char *session : {"QUORVA_SESSION=terminal", "QUORVA_SESSION=window"}) {
        start({session});
        ASSERT_TRUE(wait_for([&] { return program_windows().size() == 1; })) << session << said();
        xcb_window_t x = program_windows()[0];
        EXPECT_EQ(title_of(x, "_NET_WM_NAME"), "Runtime form") << session;
        stable_pixels(x);
        send_delete_request(x);
        // The notice is a box on the screen (the user reads it; nothing on standard error) that
        // Enter answers.
        ASSERT_TRUE(wait_for([&] { return window_titled("Quorva Marlix-64") != 0; })) << session << said();
        xcb_window_t notice = window_titled("Quorva Marlix-64");
        stable_pixels(notice);
        xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, notice, XCB_CURRENT_TIME);
        type(U"\n");
        xcb_flush(peer);  // waiting for the end asks nothing of the server that would send it
        EXPECT_EQ(wait_exit(), 4) << session << said();
        EXPECT_EQ(said(), "") << session;
        EXPECT_TRUE(program_windows().empty());
    }
}

}  // namespace
