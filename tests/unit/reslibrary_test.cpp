// Menu templates (written and read back, nested popups, states and separators; every cut-short
// block gives none and leaves no menu), and the resource library: its menus found by name with
// the commands their users answer, the program's own "SessionMenu", the popup routines, the
// Status window made only with the library; absent, nothing is shown; the program as built
// carries it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "host/window/clipboard.h"
#include "host/window/menutemplate.h"
#include "host/window/qwin_test.h"
#include "resstub.h"
#include "session/actions.h"
#include "statuswin.h"
#include "testpaths.h"

namespace {

// The command ids of a menu's items in order (-1 for a popup or a separator's 0 kept as it is).
std::vector<int64_t> rl_ids(QwMenu m) {
    std::vector<int64_t> out;
    for (int i = 0; i < qw_get_menu_item_count(m); i++) out.push_back(qw_get_menu_item_id(m, i));
    return out;
}

std::u16string rl_text(QwMenu m, int pos) {
    char16_t buf[64];
    int n = qw_get_menu_string(m, (uint32_t)pos, buf, 64, MF_BYPOSITION);
    return std::u16string(buf, n > 0 ? (size_t)n : 0);
}

const QwMenuTemplateItem RlItems[] = {
    {0, MF_POPUP, 0, u"&File"},
    {1, 0, 11, u"&Open"},
    {1, 0, 0, nullptr},
    {1, MF_POPUP, 0, u"&Recent"},
    {2, MF_GRAYED, 21, u"one"},
    {2, MF_CHECKED, 22, u"two"},
    {0, 0, 30, u"&Help"},
};

TEST(MenuTemplate, WrittenAndReadBack) {
    qwt_reset();
    size_t menus = qw_menu_count();
    std::string t = qw_menu_template(RlItems, sizeof RlItems / sizeof RlItems[0]);
    ASSERT_FALSE(t.empty());
    QwMenu m = qw_load_menu_indirect(reinterpret_cast<const uint8_t *>(t.data()), t.size());
    ASSERT_NE(m, 0u);
    EXPECT_EQ(rl_ids(m), (std::vector<int64_t>{-1, 30}));
    EXPECT_EQ(rl_text(m, 1), u"&Help");
    QwMenu file = qw_get_sub_menu(m, 0);
    EXPECT_EQ(rl_ids(file), (std::vector<int64_t>{11, 0, -1}));
    EXPECT_TRUE(qw_get_menu_state(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    QwMenu recent = qw_get_sub_menu(file, 2);
    EXPECT_EQ(rl_ids(recent), (std::vector<int64_t>{21, 22}));
    EXPECT_TRUE(qw_get_menu_state(recent, 21, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(qw_get_menu_state(recent, 22, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(rl_text(recent, 1), u"two");
    qw_destroy_menu(m);
    // Every block cut short gives none and leaves no menu made; another version none.
    for (size_t n = 0; n < t.size(); n++)
        EXPECT_EQ(qw_load_menu_indirect(reinterpret_cast<const uint8_t *>(t.data()), n), 0u) << n << " bytes";
    std::string v1 = t;
    v1[0] = 1;
    EXPECT_EQ(qw_load_menu_indirect(reinterpret_cast<const uint8_t *>(v1.data()), v1.size()), 0u);
    EXPECT_EQ(qw_menu_count(), menus);
    // Items that do not nest give no template: a first item below the top, a depth skipped, an
    // empty popup.
    const QwMenuTemplateItem skip[] = {{0, MF_POPUP, 0, u"a"}, {2, 0, 1, u"b"}};
    const QwMenuTemplateItem empty[] = {{0, MF_POPUP, 0, u"a"}, {0, 0, 1, u"b"}};
    EXPECT_TRUE(qw_menu_template(RlItems + 1, 1).empty());
    EXPECT_TRUE(qw_menu_template(skip, 2).empty());
    EXPECT_TRUE(qw_menu_template(empty, 2).empty());
    qwt_reset();
}

// A copy of a stub program with the resources the build writes (or none), read as the program's.
struct ResLibrary : ::testing::Test {
    std::string dir;
    QwHwnd owner = 0;
    void SetUp() override {
        qwt_reset();
        char tmpl[] = "/tmp/reslibXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        QwClassInfo c{u"ResLibOwner", nullptr, 0, 0};
        qw_register_class(&c);
        owner = qw_create_window(0, u"ResLibOwner", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    }
    void TearDown() override {
        resource_open("/proc/self/exe");  // the table read at start-up, as others expect it
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        qwt_reset();
    }
    void bind(bool library) {
        ResourceUpdate *u = resstub_begin(dir);
        ASSERT_NE(u, nullptr);
        if (library) ASSERT_TRUE(reslib_add(u));
        else resource_update_add(u, RES_FLAGS, "\0\0\0\0", 4);
        ASSERT_TRUE(resource_write(u));
        ASSERT_EQ(resource_open(resstub_bound(dir).c_str()), RES_BOUND);
    }
};

int64_t rl_chosen;
int64_t rl_driver_calls;
int64_t rl_choose(QwMenu m, QwHwnd) {
    rl_driver_calls++;
    return rl_chosen ? rl_chosen : qw_get_menu_item_id(m, 0);
}

TEST_F(ResLibrary, ItsMenusAreFoundWithTheirCommands) {
    bind(true);
    size_t menus = qw_menu_count();
    struct Case {
        const char16_t *name;
        int popup;
        std::vector<int64_t> ids;
    } cases[] = {
        {u"OutlinePopup", 0, {16687, 16688}},
        {u"metaviewpopup", 0, {256, 257}},  // names compare without case
        {u"LanguageBarPopup", 0, {100, 101, 0, 103, 0, 104}},
        {u"HotkeyPopup", 0, {777, 521}},
        {u"OOViewPopup", 0, {306, 312, 316, 317, 510, 511}},
        {u"StatusMenu", 1, {STATUS_CMD_COPY, STATUS_CMD_SELECT_ALL, 0, STATUS_CMD_CLEAR_SELECTION, STATUS_CMD_CLEAR_ALL,
                            0, STATUS_CMD_SHOW_ON_ERROR, 0, STATUS_CMD_CLOSE}},
    };
    for (const Case &k : cases) {
        QwMenu m = res_library_menu(k.name);
        ASSERT_NE(m, 0u) << k.ids[0];
        EXPECT_EQ(rl_ids(qw_get_sub_menu(m, k.popup)), k.ids);
        qw_destroy_menu(m);
    }
    // "SessionMenu" is the program's, not the library's; the program has none of the library's.
    EXPECT_EQ(res_library_menu(u"SessionMenu"), 0u);
    EXPECT_EQ(res_load_menu(RES_PROGRAM, u"OutlinePopup"), 0u);
    QwMenu session = session_menu_load();
    ASSERT_NE(session, 0u);
    EXPECT_EQ(rl_text(session, 0), u"&File");
    char16_t status_text[32];
    ASSERT_GT(qw_get_menu_string(session, 16446, status_text, 32, MF_BYCOMMAND), 0) << "[Status] is there";
    EXPECT_EQ(std::u16string(status_text), u"&Status");
    qw_destroy_menu(session);
    // The popup routines: the command chosen, shown at all; a menu of neither gives -1.
    qwt_menu_driver = rl_choose;
    rl_chosen = 0;
    EXPECT_EQ(popup_menu_choose(owner, u"OutlinePopup", 10, 10), 16687);
    rl_chosen = 257;
    EXPECT_EQ(popup_menu_choose(owner, u"MetaViewPopup", 10, 10), 257);
    rl_chosen = 0;
    EXPECT_EQ(popup_menu_show(owner, u"HotkeyPopup", 10, 10), 1);
    rl_driver_calls = 0;
    EXPECT_EQ(popup_menu_choose(owner, u"NoSuchPopup", 10, 10), -1);
    EXPECT_EQ(rl_driver_calls, 0);
    EXPECT_EQ(qw_menu_count(), menus);
    // The Status window: made with the library outside a quiet runtime.
    uint32_t flags = app_bound_flags;
    int runtime = app_runtime;
    app_bound_flags = 0, app_runtime = 0;
    DockCreate pos{0, 0, 300, 200, 0, WS_CAPTION};
    QwHwnd status = status_create(STATUS_DOCK_ID, &pos);
    EXPECT_NE(status, 0u);
    if (status) qw_destroy_window(status);
    app_bound_flags = flags, app_runtime = runtime;
}

TEST_F(ResLibrary, AbsentNothingIsShown) {
    bind(false);
    qwt_menu_driver = rl_choose;
    rl_driver_calls = 0;
    for (const char16_t *name : {u"OutlinePopup", u"LanguageBarPopup", u"MetaViewPopup"}) {
        EXPECT_EQ(res_library_menu(name), 0u);
        EXPECT_EQ(popup_menu_choose(owner, name, 10, 10), -1);
        EXPECT_EQ(popup_menu_show(owner, name, 10, 10), -1);
    }
    EXPECT_EQ(rl_driver_calls, 0);
    EXPECT_EQ(session_menu_load(), 0u);
    uint32_t flags = app_bound_flags;
    int runtime = app_runtime;
    app_bound_flags = 0, app_runtime = 0;
    DockCreate pos{0, 0, 300, 200, 0, WS_CAPTION};
    EXPECT_EQ(status_create(STATUS_DOCK_ID, &pos), 0u);
    app_bound_flags = flags, app_runtime = runtime;
}

TEST_F(ResLibrary, TheProgramAsBuiltCarriesIt) {
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    QwMenu m = res_library_menu(u"OutlinePopup");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(rl_ids(qw_get_sub_menu(m, 0)), (std::vector<int64_t>{16687, 16688}));
    qw_destroy_menu(m);
    QwMenu session = res_session_menu();
    EXPECT_NE(session, 0u);
    qw_destroy_menu(session);
    // Its pictures: found in the library, not among the program's own resources.
    struct Case {
        const char16_t *name;
        int32_t w, h;
        uint32_t bits;
    } cases[] = {{u"BM_LAYOUT", 39, 13, 32}, {u"KEYBOARD", 18, 16, 32}, {u"BM_SYNTAX", 252, 0, 8},
                 {u"BM_VARS", 252, 0, 8},    {u"BM_SESSION", 252, 0, 8}, {u"BM_STATUS", 252, 0, 8},
                 {u"BM_STATUSM", 252, 0, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(res_load_image(RES_PROGRAM, c.name, 0, false), 0u);
        QwGlobal dib = res_load_image(RES_LIBRARY, c.name, 0, false);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(dib_size(dib, &w, &h));
        EXPECT_EQ(w, c.w);
        if (c.h) {
            EXPECT_EQ(h, c.h);
        }
        EXPECT_EQ(dib_bit_count(dib), c.bits);
        qw_global_free(dib);
    }
}

}  // namespace
