// The keyboard command table: its rows, the lookups, the key texts and listing, and the
// user's keys and character bindings in the settings store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "app.h"
#include "controls/dirlist.h"
#include "controls/hotkey.h"
#include "config.h"
#include "com/accel.h"
#include "editor/editrec.h"
#include "editor/lifecycle.h"
#include "editor/wintable.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "harness.h"
#include "ideharness.h"
#include "memory/pockutil.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgtemplate.h"
#include "host/controls/comctl.h"
#include "gui/windows/winprops.h"
#include "ide/keyfilter.h"
#include "ide/shortcutpage.h"
#include "ide/langbar.h"
#include "controls/pictures/reslibrary.h"
#include "resstub.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "host/window/user.h"
#include "session/pump.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/system/registry.h"
#include "session/keydispatch.h"
#include "session/layouts.h"
#include "session/keytable.h"
#include "session/dlgsub.h"
#include "remote/messages.h"
#include "sysfns/avu.h"
#include "testheap.h"

namespace {

int keytable_test_remove(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

// A settings store of its own in a temporary folder, written as the program's own key.
struct KeyTable : ::testing::Test {
    std::string root, saved_xdg;
    bool had_xdg = false;
    int saved_runtime = app_runtime;
    uint32_t saved_flags = app_bound_flags;
    const char16_t *saved_cmdline = app_cmdline;
    // A session window made by an earlier test has read the test keyboard's layout (no APL keys).
    int saved_layout_missing = AplLayoutMissing;

    void SetUp() override {
        AplLayoutMissing = 0;
        if (const char *v = getenv("XDG_CONFIG_HOME")) had_xdg = true, saved_xdg = v;
        char tmpl[] = "/tmp/quorva-keytable-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_CONFIG_HOME", tmpl, 1);
        unsetenv("INIFILE");
        app_cmdline = u"";
        app_runtime = 0;
        app_bound_flags = 0;
        config_store_reset();
        kbd_reset_bindings();
        StandardEditKeys = 0;
        ide_shutdown_state = false;
    }
    void TearDown() override {
        kbd_reset_bindings();
        StandardEditKeys = 0;
        nftw(root.c_str(), keytable_test_remove, 16, FTW_DEPTH | FTW_PHYS);
        if (had_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        app_runtime = saved_runtime;
        app_bound_flags = saved_flags;
        app_cmdline = saved_cmdline;
        AplLayoutMissing = saved_layout_missing;
        config_store_reset();
    }
    // Writes 4 bytes to a value below the store key.
    void put(const char16_t *path, uint8_t vk, uint8_t mods) {
        RegistryKey *r = nullptr;
        const char16_t *base = config_store_key(&r);
        uint8_t bytes[4] = {vk, mods, 0, 0};
        ASSERT_TRUE(reg_write_binary(path, bytes, 4, r, base));
    }
    // The bytes of a value below the store key; empty when absent.
    std::string get(const char16_t *path) {
        RegistryKey *r = nullptr;
        const char16_t *base = config_store_key(&r);
        char bytes[16];
        size_t n = reg_read_value(path, bytes, sizeof bytes, r, base);
        return std::string(bytes, n);
    }
};

const int32_t KT_S = HOTKEYF_SHIFT, KT_C = HOTKEYF_CONTROL, KT_A = HOTKEYF_ALT;

TEST_F(KeyTable, RowsAndDefaultKeys) {
    const auto &t = KeyCommandTable;
    EXPECT_EQ(t[0].code, 32767);
    EXPECT_EQ(std::u16string(t[1].name), u"WI");
    EXPECT_EQ(t[215].name, nullptr);
    EXPECT_EQ(t[215].code, 0);
    size_t fa = 0, named = 0, fkeys = 0, internal = 0;
    for (size_t i = 1; i < 215; i++) {
        if (t[i].code == -115) fa = i;
        if (t[i].code <= -256 && t[i].code >= -352) fkeys++;
        if (t[i].code <= -512) internal++;
    }
    named = fa;
    EXPECT_EQ(named, 110u);
    EXPECT_EQ(fkeys, 85u);
    EXPECT_EQ(internal, 11u);
    EXPECT_EQ(std::u16string(t[fa + 85 + 11 + 1].name), u"TO");
    EXPECT_EQ(std::u16string(t[214].name), u"IS");
    // No two default keys are equal.
    std::set<uint32_t> keys;
    for (const KeyCommand &r : t)
        if (r.default_vk) {
            EXPECT_TRUE(keys.insert((uint32_t)r.default_vk << 16 | (uint32_t)r.default_mods).second)
                << r.code;
        }
}

TEST_F(KeyTable, Lookups) {
    struct {
        int32_t vk, mods, shortcut, code;
    } cases[] = {
        {VK_DOWN, 0, -9, -9},
        {VK_PRIOR, 0, -12, -12},
        {VK_END, KT_S, -75, -75},
        {VK_TAB, KT_C | KT_S, 0, -6},
        {VK_TAB, KT_C, 0, -5},
        {VK_RETURN, 0, 0, -4},
        {VK_DELETE, KT_S, 0, -21},
        {VK_INSERT, KT_C, 0, -32},
        {VK_INSERT, KT_S, 0, -22},
        {VK_F1, KT_S, 0, -269},
        {VK_F1, KT_S | KT_A, 0, -317},
        {VK_F12, KT_C | KT_S | KT_A, 0, -352},
        {'X', KT_C, 0, KEY_ILLEGAL},  // only with the standard editing keys
        {'Q', KT_C | KT_A, 0, KEY_ILLEGAL},
        {0, 0, 0, KEY_ILLEGAL},
    };
    for (auto &c : cases) {
        EXPECT_EQ(kbd_shortcut_lookup(c.vk, c.mods), c.shortcut) << c.vk << " " << c.mods;
        EXPECT_EQ(kbd_key_to_code(c.vk, c.mods), c.code) << c.vk << " " << c.mods;
    }
    StandardEditKeys = 1;
    EXPECT_EQ(kbd_shortcut_lookup('X', KT_C), -21);
    EXPECT_EQ(kbd_shortcut_lookup('C', KT_C), -32);
    EXPECT_EQ(kbd_shortcut_lookup('V', KT_C), 0);  // Paste's row is not the pump's
    EXPECT_EQ(kbd_key_to_code('V', KT_C), -22);
    EXPECT_EQ(kbd_key_to_code(VK_DELETE, KT_S), -21);
    // The keys held now.
    qwt_set_key_state(VK_CONTROL, -128);
    EXPECT_EQ(kbd_pressed_key_code(VK_TAB), -5);
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(kbd_pressed_key_code(VK_TAB), -85);
}

TEST_F(KeyTable, ConfiguredKeyWinsOverAnotherRowsDefault) {
    kbd_set_configured_key(-51, VK_DOWN, 0);  // FX on Down, the default of DC
    EXPECT_EQ(kbd_key_to_code(VK_DOWN, 0), -51);
    EXPECT_EQ(kbd_shortcut_lookup(VK_DOWN, 0), 0);  // FX is not the pump's
    kbd_set_configured_key(-51, 0, 0);
    EXPECT_EQ(kbd_key_to_code(VK_DOWN, 0), -9);
}

TEST_F(KeyTable, KeyTexts) {
    EXPECT_EQ(std::u16string(kbd_code_key_text(-4, 3)), u"Enter");
    EXPECT_EQ(std::u16string(kbd_code_key_text(-4, 1)), u"(None)");
    EXPECT_EQ(std::u16string(kbd_code_key_text(-3, 3)), u"(None)");
    EXPECT_EQ(std::u16string(kbd_code_key_text(-6, 3)), u"Control+Shift+Tab");
    EXPECT_EQ(std::u16string(kbd_code_key_text(-317, 2)), u"Alt+Shift+F1");
    EXPECT_EQ(std::u16string(kbd_code_key_text(-21, 2)), u"Shift+Delete");
    kbd_set_configured_key(-21, 'K', KT_C);
    EXPECT_EQ(std::u16string(kbd_code_key_text(-21, 3)), u"Control+K");
    EXPECT_EQ(std::u16string(kbd_code_key_text(-12345, 3)), u"(None)");
}

TEST_F(KeyTable, ListingText) {
    kbd_set_configured_key(-5, VK_TAB, KT_C);
    size_t size = kbd_list_text(nullptr);
    std::vector<char16_t> buf(size);
    size_t n = kbd_list_text(buf.data());
    ASSERT_LT(n, size);
    EXPECT_EQ(buf[n], 0);
    std::u16string text(buf.data(), n);
    size_t lines = 0, width = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u"\r\n", at);
        ASSERT_NE(end, std::u16string::npos);
        if (!width) width = end + 2 - at;
        EXPECT_EQ(end + 2 - at, width);
        at = end + 2, lines++;
    }
    size_t listed = 0, N = 0, D = 0;
    for (const KeyCommand &r : KeyCommandTable)
        if (r.name && (r.flags & KEYF_CONFIG) && !(r.flags & KEYF_UNLISTED)) {
            listed++;
            N = std::max(N, std::u16string(r.name).size());
            D = std::max(D, std::u16string(r.description).size());
        }
    EXPECT_EQ(lines, listed);
    EXPECT_EQ(size, KEY_COMMAND_ROWS * width + 1);
    // The first listed row is QT; TB's line shows its key.
    EXPECT_EQ(text.substr(0, 3), u"QT:");
    EXPECT_EQ(text.substr(N + 2, 24), u"Quit (and lose changes):");
    size_t tb = text.find(u"TB:");
    ASSERT_NE(tb, std::u16string::npos);
    EXPECT_EQ(text.substr(tb + N + 2, 20), u"Tab between windows:");
    EXPECT_EQ(text.substr(tb + N + D + 4, 11), u"Control+Tab");
    EXPECT_EQ(text.find(u"F13"), std::u16string::npos);  // the shifted function keys are not listed
}

TEST_F(KeyTable, SaveAndLoadKeys) {
    kbd_set_configured_key(-21, 'K', KT_C);  // Cut: its configurable row
    kbd_set_configured_key(-5, VK_F1, KT_A);
    kbd_save_bindings(1);
    std::string cut = get(u"KeyboardShortcuts\\keys\\CT");
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ((uint8_t)cut[0], 'K');
    EXPECT_EQ((uint8_t)cut[1], KT_C);
    EXPECT_EQ((uint8_t)cut[2], qw_map_virtual_key('K', MAPVK_VK_TO_VSC));
    EXPECT_EQ(cut[3], 0);
    EXPECT_EQ(get(u"KeyboardShortcuts\\keys\\QT"), "");
    char16_t text[8];
    EXPECT_EQ(std::u16string(config_read_string(u"KeyboardShortcuts\\ConfirmOverwrite", text, 8)),
              u"1");

    kbd_reset_bindings();
    kbd_load_bindings();
    EXPECT_EQ(kbd_key_to_code('K', KT_C), -21);
    EXPECT_EQ(kbd_key_to_code(VK_F1, KT_A), -5);
    EXPECT_EQ(kbd_key_to_code(VK_DELETE, KT_S), -21);  // the default still counts

    // None deletes the value; a later load leaves the row without a key.
    kbd_set_configured_key(-5, 0, 0);
    kbd_save_bindings(0);
    EXPECT_EQ(get(u"KeyboardShortcuts\\keys\\TB"), "");
    kbd_reset_bindings();
    kbd_load_bindings();
    EXPECT_EQ(kbd_key_to_code(VK_F1, KT_A), KEY_ILLEGAL);
    EXPECT_EQ(std::u16string(kbd_code_key_text(-5, 1)), u"(None)");
    EXPECT_EQ(std::u16string(config_read_string(u"KeyboardShortcuts\\ConfirmOverwrite", text, 8)),
              u"0");

    // A quiet runtime leaves ConfirmOverwrite alone.
    app_bound_flags = BF_QUIET;
    kbd_save_bindings(1);
    EXPECT_EQ(std::u16string(config_read_string(u"KeyboardShortcuts\\ConfirmOverwrite", text, 8)),
              u"0");
    // So does a development environment that has been shut down; the keys are still stored.
    app_bound_flags = 0;
    ide_shutdown_state = true;
    kbd_set_configured_key(-5, VK_F1 + 1, KT_A);
    kbd_save_bindings(1);
    ide_shutdown_state = false;
    EXPECT_EQ(std::u16string(config_read_string(u"KeyboardShortcuts\\ConfirmOverwrite", text, 8)),
              u"0");
    EXPECT_EQ((uint8_t)get(u"KeyboardShortcuts\\keys\\TB")[0], VK_F1 + 1);
}

// The development environment reads the user's keys and bindings when it starts.
TEST_F(KeyTable, TheEnvironmentLoadsTheKeysAtStart) {
    put(u"KeyboardShortcuts\\keys\\TB", VK_F1 + 2, KT_A);
    put(u"KeyboardShortcuts\\chars\\0x2373", 'I', KT_C);
    ideharness_begin(4 << 20);
    EXPECT_EQ(kbd_key_to_code(VK_F1 + 2, KT_A), -5);
    EXPECT_EQ(kbd_char_count(), 1u);
    ideharness_end();
}

TEST_F(KeyTable, LoadKeepsKeyWhenValueMissing) {
    put(u"KeyboardShortcuts\\keys\\PT", 'P', KT_C | KT_A);
    kbd_set_configured_key(-3, 'Q', KT_C);
    kbd_load_bindings();
    EXPECT_EQ(kbd_key_to_code('P', KT_C | KT_A), -22);
    EXPECT_EQ(kbd_key_to_code('Q', KT_C), -3);
    EXPECT_EQ(kbd_char_count(), 0u);  // no chars subkey: no bindings
}

TEST_F(KeyTable, CharacterBindings) {
    put(u"KeyboardShortcuts\\chars\\0x2373", 'I', KT_C);
    put(u"KeyboardShortcuts\\chars\\9076", 'J', KT_C);  // ⍴ in decimal
    put(u"KeyboardShortcuts\\chars\\junk", 'Q', KT_C);
    kbd_load_bindings();
    EXPECT_EQ(kbd_char_count(), 2u);
    const KeyCommand *r = kbd_char_by_key('I', KT_C);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, 0x2373);
    EXPECT_EQ(r->flags, 0x9u);
    ASSERT_NE(kbd_char_by_key('J', KT_C), nullptr);
    EXPECT_EQ(kbd_char_by_key('J', KT_C)->code, 9076);
    EXPECT_EQ(kbd_char_by_key('Q', KT_C), nullptr);
    ASSERT_NE(kbd_char_by_code(0x2373), nullptr);
    EXPECT_EQ(kbd_char_by_code(0x2373)->vk, 'I');
    EXPECT_EQ(kbd_char_by_code(0x2374)->vk, 'J');

    // "0x2373" and "9075" name the same character.
    kbd_reset_bindings();
    RegistryKey *r0 = nullptr;
    const char16_t *base = config_store_key(&r0);
    ASSERT_TRUE(reg_delete_value(u"KeyboardShortcuts\\chars\\0x2373", r0, base));
    put(u"KeyboardShortcuts\\chars\\9075", 'I', KT_C);
    kbd_load_bindings();
    ASSERT_NE(kbd_char_by_key('I', KT_C), nullptr);
    EXPECT_EQ(kbd_char_by_key('I', KT_C)->code, 0x2373);
}

std::vector<std::array<int64_t, 3>> keytable_test_heard;  // (message, wParam, lParam)
int64_t keytable_test_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == MSG_KEY_DISPATCHED || msg == WM_CHAR) keytable_test_heard.push_back({msg, (int64_t)wp, lp});
    return qw_def_window_proc(h, msg, wp, lp);
}

std::vector<int32_t> keytable_test_drain() {
    std::vector<int32_t> codes;
    for (int32_t c; (c = kbd_queue_take(0)) != -2;) codes.push_back(c);
    return codes;
}

// A session window (in the window table) and a window that is none of the IDE's.
TEST_F(KeyTable, DispatchToSessionAndOtherWindows) {
    harness_begin();
    qwt_reset();
    KeyQueue.head = KeyQueue.count = 0;
    keytable_test_heard.clear();
    QwClassInfo c{u"KeyTableWin", keytable_test_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd sess = qw_create_window(0, u"KeyTableWin", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    QwHwnd other = qw_create_window(0, u"KeyTableWin", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    jwm_create_table();
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)sess, &ref);
    using Heard = std::vector<std::array<int64_t, 3>>;
    // Ctrl+Tab (TB, flag 0x01): the window hears the code, the queue takes it as a literal.
    EXPECT_TRUE(kbd_dispatch_key(sess, VK_TAB, 0, KT_C));
    EXPECT_EQ(keytable_test_heard, (Heard{{MSG_KEY_DISPATCHED, 0, -5}}));
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_PASS_NEXT_CODE, -5}));
    // Enter (ER, flags 0) is left to the window; so is a key no row has.
    EXPECT_FALSE(kbd_dispatch_key(sess, VK_RETURN, 0, 0));
    ASSERT_EQ(kbd_find_key('I', KT_C), nullptr);
    EXPECT_FALSE(kbd_dispatch_key(sess, 'I', 0, KT_C));
    // A character binding counts only while the layout has no APL keys.
    put(u"KeyboardShortcuts\\chars\\0x2373", 'I', KT_C);
    kbd_load_bindings();
    EXPECT_FALSE(kbd_dispatch_key(sess, 'I', 0, KT_C));
    AplLayoutMissing = 1;
    keytable_test_heard.clear();
    EXPECT_TRUE(kbd_dispatch_key(sess, 'I', 0, KT_C));
    EXPECT_EQ(keytable_test_heard, (Heard{{MSG_KEY_DISPATCHED, 0, 0x2373}}));
    EXPECT_EQ(keytable_test_drain(),
              (std::vector<int32_t>{KEY_PASS_NEXT_CODE, KEY_PASS_NEXT_CODE, KEY_PASS_NEXT_CODE, 0x2373}));
    // Another window: the binding arrives as typed, a command is the window's own.
    keytable_test_heard.clear();
    EXPECT_TRUE(kbd_dispatch_key(other, 'I', 0, KT_C));
    EXPECT_FALSE(kbd_dispatch_key(other, VK_TAB, 0, KT_C));
    EXPECT_EQ(keytable_test_heard, (Heard{{WM_CHAR, 0x2373, 0}}));
    EXPECT_EQ(KeyQueue.count, 0);
    AplLayoutMissing = 0;
    // Ctrl+V is Paste while Ctrl+X types no APL character; else it reaches the layout.
    StandardEditKeys = 1;
    keytable_test_heard.clear();
    EXPECT_TRUE(kbd_dispatch_key(sess, 'V', 0, KT_C));
    EXPECT_EQ(keytable_test_heard, (Heard{{MSG_KEY_DISPATCHED, 0, -22}}));
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_PASS_NEXT_CODE, -22}));
    StandardEditKeys = 0;
    EXPECT_FALSE(kbd_dispatch_key(sess, 'V', 0, KT_C));
    EXPECT_EQ(KeyQueue.count, 0);
    // A key the input method took (VK_PROCESSKEY) is found by its scan code: Ctrl+Tab again.
    keytable_test_heard.clear();
    EXPECT_TRUE(kbd_dispatch_key(sess, VK_PROCESSKEY, kbd_key_lparam(VK_TAB, false, 0), KT_C));
    EXPECT_EQ(keytable_test_heard, (Heard{{MSG_KEY_DISPATCHED, 0, -5}}));
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_PASS_NEXT_CODE, -5}));
    jwm_release_table();
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    qwt_reset();
    harness_end();
}

// The text windows' pre-filter: a bound key is queued as its command and consumed; an unbound
// one reaches the window, except F1; typed characters are queued raw (control characters and a
// full queue take none), after DB when the window marks the next one as replacing the last.
TEST_F(KeyTable, TheTextWindowsKeyFilter) {
    harness_begin();
    qwt_reset();
    KeyQueue.head = KeyQueue.count = 0;
    QwClassInfo c{u"KeyFilterWin", keytable_test_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd sess = qw_create_window(0, u"KeyFilterWin", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    jwm_create_table();
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)sess, &ref);
    auto filter = [&](uint32_t msg, uint64_t wp, int64_t lp = 0) { return session_key_filter(sess, msg, &wp, &lp); };
    KeyModifierFlags = KT_C;
    EXPECT_TRUE(filter(WM_KEYDOWN, VK_TAB));
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_PASS_NEXT_CODE, -5}));
    KeyModifierFlags = 0;
    EXPECT_FALSE(filter(WM_KEYDOWN, 'Q'));
    EXPECT_FALSE(filter(WM_KEYDOWN, VK_PAUSE));
    EXPECT_TRUE(filter(WM_KEYDOWN, VK_F1));
    EXPECT_EQ(KeyQueue.count, 0);
    // Characters.
    EXPECT_FALSE(filter(WM_CHAR, 0x2373));
    for (uint64_t control : {8, 9, 10, 13, 27}) EXPECT_FALSE(filter(WM_CHAR, control));
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_RAW_CHARACTER, 0x2373}));
    wprop_set(sess, WPROP_REPLACE_PREVIOUS, 1);
    filter(WM_CHAR, 0x2218);
    EXPECT_EQ(wprop_get(sess, WPROP_REPLACE_PREVIOUS), 0u);
    filter(WM_CHAR, 'a');
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_DELETE_BACK, KEY_RAW_CHARACTER, 0x2218,
                                                           KEY_RAW_CHARACTER, 'a'}));
    for (int i = 0; i < KEY_QUEUE_MAX; i++) kbd_queue_push(1);
    filter(WM_CHAR, 'b');
    EXPECT_EQ(KeyQueue.count, KEY_QUEUE_MAX);
    kbd_queue_flush();
    // System keys are the filter's; only a bound F10 is queued.
    EXPECT_TRUE(filter(WM_SYSKEYDOWN, 'X'));
    EXPECT_EQ(KeyQueue.count, 0);
    EXPECT_FALSE(filter(WM_SYSKEYUP, VK_MENU));
    EXPECT_TRUE(filter(WM_INPUTLANGCHANGE, 0));
    jwm_release_table();
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    qwt_reset();
    harness_end();
}

const char16_t *keytable_test_collect(const QwKeyboardLayout *, const char16_t *id, const char16_t *,
                                      const void *context) {
    static_cast<std::vector<std::u16string> *>(const_cast<void *>(context))->push_back(id);
    return nullptr;
}

int keytable_test_checks, keytable_test_changes;
int64_t keytable_test_layout_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == MSG_LAYOUT_CHECK) keytable_test_checks++;
    if (msg == WM_INPUTLANGCHANGE) keytable_test_changes++;
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(KeyTable, LayoutListAndInitialLayout) {
    qwt_reset();
    using Ids = std::vector<std::u16string>;
    Ids ids;
    kbl_enumerate(keytable_test_collect, false, &ids);  // the current language's variants only
    EXPECT_EQ(ids, (Ids{u"00020409", u"E0C50409"}));
    ids.clear();
    kbl_enumerate(keytable_test_collect, true, &ids);  // base layouts never
    EXPECT_EQ(ids, (Ids{u"00020409", u"E0C50409", u"00010407"}));
    EXPECT_EQ(std::u16string(kbl_enumerate(kbl_find_by_name, true, u"German (IBM)")), u"00010407");
    EXPECT_EQ(kbl_enumerate(kbl_find_by_name, true, u"German (ibm)"), nullptr);
    EXPECT_EQ(kbd_own_layout_id(), nullptr);

    QwClassInfo c{u"KeyTableLayoutWin", keytable_test_layout_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd w = qw_create_window(0, u"KeyTableLayoutWin", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
    keytable_test_checks = 0;
    struct Case {
        const char *in_use, *name;
        int embedded;
        const char16_t *own;  // the own layout active afterwards
        int checks;
    } cases[] = {
        {"1", "Quorva APL Keyboard (US)", 0, u"E0C50409", 1},
        {"1", "Nothing of the kind", 0, nullptr, 1},   // nothing loaded, still posted
        {"0", "Quorva APL Keyboard (US)", 0, nullptr, 1},
        {"1", "Quorva APL Keyboard (US)", 1, nullptr, 0},  // embedded: nothing
    };
    for (const Case &k : cases) {
        qw_load_keyboard_layout(u"00000409", KLF_ACTIVATE);
        setenv("InitialKeyboardLayoutInUse", k.in_use, 1);
        setenv("InitialKeyboardLayout", k.name, 1);
        app_embedded = k.embedded;
        kbl_initial_pending = true;
        keytable_test_checks = 0;
        kbl_apply_initial(w);
        kbl_apply_initial(w);  // the second call does nothing
        app_embedded = 0;
        qwt_pump();
        EXPECT_EQ(keytable_test_checks, k.checks) << k.name;
        const char16_t *own = kbd_own_layout_id();
        EXPECT_EQ(own ? std::u16string(own) : u"", k.own ? std::u16string(k.own) : u"") << k.name;
    }
    unsetenv("InitialKeyboardLayoutInUse");
    unsetenv("InitialKeyboardLayout");
    qw_load_keyboard_layout(u"e0c50409", KLF_ACTIVATE);  // lower case counts too
    ASSERT_NE(kbd_own_layout_id(), nullptr);
    EXPECT_EQ(std::u16string(kbd_own_layout_id()), u"e0c50409");

    // The key filter: typed characters go on the key queue on the own layout.
    KeyQueue.head = KeyQueue.count = 0;
    int64_t result = -1;
    EXPECT_TRUE(kbd_filter_key_message(0, WM_SYSCHAR, 0x2373, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_PASS_NEXT_CODE, 0x2373}));
    kbd_chars_let_through = 1;
    EXPECT_FALSE(kbd_filter_key_message(0, WM_CHAR, 'a', 0, &result));  // let through once
    EXPECT_EQ(kbd_chars_let_through, 0);
    EXPECT_TRUE(kbd_filter_key_message(0, WM_CHAR, 'a', 0, &result));
    gui_quiet_change = true;
    EXPECT_TRUE(kbd_filter_key_message(0, WM_CHAR, 'b', 0, &result));
    gui_quiet_change = false;
    EXPECT_FALSE(kbd_filter_key_message(0, MSG_PUSH_KEY, (uint64_t)-9, 0, &result));
    EXPECT_FALSE(kbd_filter_key_message(0, WM_KEYDOWN, VK_DOWN, 0, &result));
    EXPECT_EQ(keytable_test_drain(), (std::vector<int32_t>{KEY_PASS_NEXT_CODE, 'a', -9}));
    qw_load_keyboard_layout(u"00000409", KLF_ACTIVATE);  // not on another layout
    EXPECT_TRUE(kbd_filter_key_message(0, WM_CHAR, 'c', 0, &result));
    EXPECT_EQ(KeyQueue.count, 0);
    qw_destroy_window(w);

    // The configuration page's list: the shown name stays selected after the refill.
    QwHwnd parent = qw_create_window(0, u"KeyTableLayoutWin", u"", WS_POPUP, 0, 0, 200, 200, 0, 0, 0);
    QwHwnd combo = qw_create_window(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 150,
                                    100, parent, 5, 0);
    kbl_fill_combo(combo, false);
    EXPECT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 2);
    qw_send(combo, CB_SETCURSEL, 1, 0);
    kbl_fill_combo(combo, true);
    EXPECT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 3);
    ASSERT_EQ(qw_send(combo, CB_GETCURSEL, 0, 0), 1);
    char16_t name[64] = {};
    qw_send(combo, CB_GETLBTEXT, 1, (int64_t)name);
    EXPECT_EQ(std::u16string(name), u"Quorva APL Keyboard (US)");
    qw_destroy_window(parent);
    qwt_reset();
}

int16_t keytable_test_scan(char16_t ch) { return ch == u'⍳' ? (int16_t)(HOTKEYF_CONTROL << 8 | 'I') : -1; }
bool keytable_test_apl_key(int32_t vk, int32_t mods) { return vk == 'X' && mods == HOTKEYF_CONTROL; }
int32_t keytable_test_ime(uint32_t vk, uint32_t, const uint8_t *, QwImeMessage *list, int32_t room, uint64_t) {
    if (vk != 'I' || room < 3) return 0;
    list[0] = {WM_IME_COMPOSITION, u'⍳', 0};
    list[1] = {WM_USER, 'x', 0};  // not a character
    list[2] = {WM_IME_COMPOSITION, 0x10000 | u'⍴', 0};
    return 3;
}

TEST_F(KeyTable, KeyScanRefreshAndTranslation) {
    qwt_reset();
    // The US layout: no key for ⍳, Ctrl+X no APL character.
    EXPECT_EQ(kbd_key_scan(u'a'), 'A');
    EXPECT_EQ(kbd_key_scan(u'?'), 0x100 | 0xBF);
    EXPECT_EQ(kbd_key_scan(u'⍳'), -1);
    kbd_layout_refresh();
    EXPECT_EQ(AplLayoutMissing, 1);
    EXPECT_EQ(StandardEditKeys, 1);
    put(u"KeyboardShortcuts\\chars\\0x2282", 'X', KT_C);  // ⊂ on Ctrl+X
    kbd_load_bindings();
    kbd_layout_refresh();
    EXPECT_EQ(StandardEditKeys, 0);
    EXPECT_EQ(kbd_char_key(u'⊂'), KT_C << 8 | 'X');
    EXPECT_EQ(kbd_char_key(u'⍴'), -1);
    kbd_reset_bindings();

    // The own layout: its input method's keys first, the layout's after.
    const QwImeTable full = {keytable_test_ime, keytable_test_scan, nullptr, keytable_test_apl_key};
    qw_ime_register(u"quorvaime.dll", &full);
    qw_load_keyboard_layout(u"E0C50409", KLF_ACTIVATE);
    EXPECT_EQ(kbd_key_scan(u'⍳'), KT_C << 8 | 'I');
    EXPECT_EQ(kbd_key_scan(u'a'), 'A');
    kbd_layout_refresh();
    EXPECT_EQ(AplLayoutMissing, 0);
    EXPECT_EQ(StandardEditKeys, 0);
    const QwImeTable bare = {nullptr, nullptr, nullptr, nullptr};
    qw_ime_register(u"quorvaime.dll", &bare);
    kbd_layout_refresh();
    EXPECT_EQ(AplLayoutMissing, 1);
    EXPECT_EQ(StandardEditKeys, 1);
    qw_ime_register(u"quorvaime.dll", nullptr);  // no library at all
    EXPECT_EQ(kbd_key_scan(u'⍳'), -1);
    char16_t file[128];
    EXPECT_EQ(kbd_layout_ime_file(u"e0c50409", file), 28);
    EXPECT_EQ(std::u16string(file), u"quorvaime.dll");
    EXPECT_EQ(kbd_layout_ime_file(u"00000409", file), 0);

    // Translation: the input method's characters first (only its composition messages), then the
    // layout's; a window without an input context gets none of the input method's.
    qw_ime_register(u"quorvaime.dll", &full);
    uint8_t state[256] = {};
    char16_t out[16];
    EXPECT_EQ(kbd_to_unicode(7, 'I', 0x17, state, out, 16), 2);
    EXPECT_EQ(std::u16string(out, 2), u"⍳⍴");
    EXPECT_EQ(kbd_to_unicode(0, 'I', 0x17, state, out, 16), 1);
    EXPECT_EQ(out[0], u'i');

    // US International's dead keys: with HighAccessibility the dead key waits for the next key.
    qw_load_keyboard_layout(u"00020409", KLF_ACTIVATE);
    HighAccessibility = 1;
    struct Case {
        uint32_t first, second;
        bool shift_first;
        std::u16string got;
    } cases[] = {
        {0xDE, 'E', false, u"é"}, {0xDE, VK_SPACE, false, u"'"}, {0xDE, 'U', true, u"ü"},
        {0xC0, 'A', false, u"à"}, {0xDE, 'Q', false, u"'q"},
    };
    for (const Case &c : cases) {
        state[VK_SHIFT] = c.shift_first ? 0x80 : 0;
        EXPECT_LT(kbd_to_unicode(0, c.first, 0, state, out, 16), 0);
        state[VK_SHIFT] = 0;
        int32_t n = kbd_to_unicode(0, c.second, 0, state, out, 16);
        EXPECT_EQ(std::u16string(out, (size_t)std::max(n, 0)), c.got) << c.first << " " << c.second;
    }
    HighAccessibility = 0;  // a dead key is flushed at once: its spacing character
    EXPECT_EQ(kbd_to_unicode(0, 0xDE, 0, state, out, 16), 1);
    EXPECT_EQ(out[0], u'\'');
    EXPECT_EQ(kbd_to_unicode(0, 'E', 0, state, out, 16), 1);
    EXPECT_EQ(out[0], u'e');
    char16_t ch = 0;
    EXPECT_EQ(kbd_key_char(0, 'E', &ch), 1);
    EXPECT_EQ(ch, u'e');
    HighAccessibility = 1;
    EXPECT_EQ(kbd_key_char(0, 'E', &ch), u'e');
    HighAccessibility = -1;
    AplLayoutMissing = 0;
    qwt_reset();
}

// A dialog of the common subclass checks the layout again when the input language changes,
// and passes the message on.
TEST_F(KeyTable, LanguageChangeRefreshesTheLayoutFlags) {
    qwt_reset();
    const QwImeTable full = {keytable_test_ime, keytable_test_scan, nullptr, keytable_test_apl_key};
    qw_ime_register(u"quorvaime.dll", &full);
    QwClassInfo c{u"KeyTableLayoutWin", keytable_test_layout_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd d = qw_create_window(0, u"KeyTableLayoutWin", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
    dlg_attach(d, u"", DLG_NO_RECT | DLG_NO_ONTOP | DLG_NO_ACTIVE | DLG_NO_CHECK, 0);
    ASSERT_NE(dlg_record(d), nullptr);
    keytable_test_changes = 0;
    AplLayoutMissing = 1, StandardEditKeys = 1;
    qw_load_keyboard_layout(u"E0C50409", KLF_ACTIVATE);
    EXPECT_EQ(keytable_test_changes, 1);
    EXPECT_EQ(AplLayoutMissing, 0);
    EXPECT_EQ(StandardEditKeys, 0);
    qw_load_keyboard_layout(u"e0c50409", KLF_ACTIVATE);  // the same layout: no change
    EXPECT_EQ(keytable_test_changes, 1);
    qw_load_keyboard_layout(u"00000409", KLF_ACTIVATE);
    EXPECT_EQ(keytable_test_changes, 2);
    EXPECT_EQ(AplLayoutMissing, 1);
    EXPECT_EQ(StandardEditKeys, 1);
    qw_destroy_window(d);
    AplLayoutMissing = 0;
    qwt_reset();
}

int16_t keytable_test_classic(uint8_t index) { return (int16_t)(0x300 | index); }

// An input method with only the classic key scan is asked with the character's ⎕AVU position.
TEST_F(KeyTable, ClassicKeyScanGoesThroughTheAtomicVector) {
    harness_begin();
    qwt_reset();
    const QwImeTable classic = {nullptr, nullptr, keytable_test_classic, nullptr};
    qw_ime_register(u"quorvaime.dll", &classic);
    qw_load_keyboard_layout(u"E0C50409", KLF_ACTIVATE);
    harness_run({u"p←¯1+⎕AVU⍳9075"});
    int64_t position = pk_item_as_int(ws_ptr(harness_value(u"p")), 0, 0);
    ASSERT_GE(position, 0);
    ASSERT_LT(position, 256);
    EXPECT_EQ(kbd_key_scan(u'⍳'), 0x300 | position);
    // Without a ⎕AVU table the character has no position: TRANSLATION ERROR, the table's
    // stack left as it was.
    Word sysvars = root_slot(RT_SYSVARS);
    root_slot(RT_SYSVARS) = 0;
    AplErr e = apl_catch([] { kbd_key_scan(u'⍳'); });
    root_slot(RT_SYSVARS) = sysvars;
    EXPECT_EQ(e.number, EN_TRANSLATION);
    EXPECT_EQ(avu_stack(AVU_TOP), nullptr);
    EXPECT_EQ(kbd_key_scan(u'⍳'), 0x300 | position);
    qwt_reset();
    harness_end();
}

int keytable_test_warnings;
int keytable_test_tick;
std::u16string keytable_test_warning_text;
int keytable_test_task_entry(const TaskDialogConfig *c, int32_t *button, int *verified) {
    keytable_test_warnings++;
    keytable_test_warning_text = std::u16string(c->title) + u"|" + c->heading;
    *button = IDOK;
    *verified = keytable_test_tick;
    return 0;
}

TEST_F(KeyTable, LayoutWarningShowsOnlyWithoutAnyWayToTypeApl) {
    qwt_reset();
    TaskDialogEntry saved = task_dialog_entry;
    task_dialog_entry = keytable_test_task_entry;
    keytable_test_warnings = 0, keytable_test_tick = 0;
    kbd_check_layout_warning(0);  // the US layout, no bindings
    EXPECT_EQ(keytable_test_warnings, 1);
    EXPECT_EQ(keytable_test_warning_text,
              u"Quorva APL Keyboard|The currently selected keyboard does not seem to support the entry of APL symbols");
    EXPECT_EQ(AplLayoutMissing, 1);
    setenv("QUORVA_NOPOPUPS", "1", 1);  // pop-ups off
    kbd_check_layout_warning(0);
    unsetenv("QUORVA_NOPOPUPS");
    LinkState = LINK_UP;  // the remote IDE types for itself
    kbd_check_layout_warning(0);
    LinkState = LINK_DOWN;
    put(u"KeyboardShortcuts\\chars\\0x2282", 'X', KT_C);  // any character binding
    kbd_load_bindings();
    kbd_check_layout_warning(0);
    kbd_reset_bindings();
    const QwImeTable scan = {nullptr, keytable_test_scan, nullptr, nullptr};  // a key for ⍳
    qw_ime_register(u"quorvaime.dll", &scan);
    qw_load_keyboard_layout(u"E0C50409", KLF_ACTIVATE);
    kbd_check_layout_warning(0);
    qw_load_keyboard_layout(u"00000409", KLF_ACTIVATE);
    EXPECT_EQ(keytable_test_warnings, 1);
    // The box ticked: never again.
    keytable_test_tick = 1;
    kbd_check_layout_warning(0);
    kbd_check_layout_warning(0);
    EXPECT_EQ(keytable_test_warnings, 2);
    EXPECT_EQ(config_value_int(u"IgnoreKeyboardWarning", 0), 1);
    task_dialog_entry = saved;
    AplLayoutMissing = 0;
    qwt_reset();
}

}  // namespace

namespace {

// A key an Accelerator of a visible, active object claims is left to the window.
TEST(KeyDispatch, AnAcceleratorKeepsTheKey) {
    guitest_begin();
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word b = guitest_create(GC_BUTTON, f);
    for (Word i : {f, b}) {
        uint8_t *r = gui_object_get(i);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_VISIBLE | GF_ACTIVE);
    }
    uint64_t w = gui_object_hwnd(f);
    jwm_create_table();
    EditWindowRef ref;
    roots_link(&ref.root, ws_word(editrec_new()));
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)w, &ref);
    KeyQueue.head = KeyQueue.count = 0;
    accel_set(w, b, VK_TAB, HOTKEYF_CONTROL);
    EXPECT_FALSE(kbd_dispatch_key(w, VK_TAB, 0, HOTKEYF_CONTROL));
    EXPECT_EQ(KeyQueue.count, 0);
    accel_remove(w, b);
    EXPECT_TRUE(kbd_dispatch_key(w, VK_TAB, 0, HOTKEYF_CONTROL));
    EXPECT_EQ(KeyQueue.count, 2);
    KeyQueue.head = KeyQueue.count = 0;
    jwm_release_table();
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    guitest_end();
}

// The key behind VK_PROCESSKEY: its scan code's key, a keypad digit while Num Lock is on.
TEST(KeyDispatch, KeyTheInputMethodTook) {
    qwt_reset();
    const int64_t ext = 1 << 24;
    struct {
        int32_t vk, scan;
        int64_t extended;
        bool num_lock;
        int32_t got;
    } cases[] = {
        {VK_PROCESSKEY, 0x1E, 0, true, 'A'},         {VK_PROCESSKEY, 0x0F, 0, false, VK_TAB},
        {VK_PROCESSKEY, 0x47, 0, false, VK_HOME},    {VK_PROCESSKEY, 0x47, 0, true, '7'},
        {VK_PROCESSKEY, 0x4C, 0, true, '5'},         {VK_PROCESSKEY, 0x49, 0, true, '9'},
        {VK_PROCESSKEY, 0x50, 0, true, '2'},         {VK_PROCESSKEY, 0x52, 0, true, '0'},
        {VK_PROCESSKEY, 0x53, 0, true, VK_DECIMAL},  {VK_PROCESSKEY, 0x4B, ext, true, VK_LEFT},
        {VK_HOME, 0x47, 0, true, VK_HOME},           {'Q', 0, 0, false, 'Q'},
        {VK_PROCESSKEY, 0, 0, false, 0},
    };
    for (const auto &c : cases) {
        qwt_set_key_state(VK_NUMLOCK, c.num_lock ? 1 : 0);
        EXPECT_EQ(vk_from_ime_key(c.vk, (int64_t)c.scan << 16 | c.extended | 1), c.got)
            << c.vk << " " << c.scan << " " << c.num_lock;
    }
    qwt_reset();
}

TEST(KeyDispatch, KeyMessageLparam) {
    struct {
        int32_t vk;
        bool up;
        int32_t mods;
        uint32_t lparam;
    } cases[] = {
        {VK_LEFT, true, HOTKEYF_ALT, 0xE14B0001u},
        {VK_LEFT, false, 0, 0x014B0001u},
        {'X', false, HOTKEYF_CONTROL, 0x002D0001u},
        {VK_RETURN, true, 0, 0xC01C0001u},
    };
    for (auto &c : cases) EXPECT_EQ((uint32_t)kbd_key_lparam(c.vk, c.up, c.mods), c.lparam) << c.vk;
    // The scan codes go both ways.
    EXPECT_EQ(qw_map_virtual_key(0x4B, MAPVK_VSC_TO_VK), (uint32_t)VK_LEFT);
    EXPECT_EQ(qw_map_virtual_key('A', MAPVK_VK_TO_VSC), 0x1Eu);
}

}  // namespace

namespace {

// The hot-key control on a parent that records the notices it hears.
struct HotKey : ::testing::Test {
    static inline std::vector<uint64_t> notices;
    QwHwnd parent = 0, control = 0;
    static int64_t parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
        if (msg == WM_COMMAND) notices.push_back(wp);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    void SetUp() override {
        qwt_reset();
        notices.clear();
        QwClassInfo info{u"HotKeyTestParent", parent_proc, 0, 0};
        qw_register_class(&info);
        parent = qw_create_window(0, u"HotKeyTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0);
        control = hotkey_create(10, 10, 120, 22, parent, 77);
    }
    void TearDown() override { qwt_reset(); }
    uint32_t value() const { return (uint32_t)qw_send(control, HKM_GETHOTKEY, 0, 0); }
    void press(uint32_t vk, int64_t data = 1) { qw_send(control, WM_KEYDOWN, vk, data); }
    static std::u16string name(uint32_t v) {
        char16_t b[64];
        return hotkey_name(v, b, 64);
    }
};

TEST_F(HotKey, NamesOfValues) {
    struct Case {
        uint32_t value;
        const char16_t *name;
    } cases[] = {
        {0, u"(None)"},
        {HOTKEY_CONTROL, u"Control+"},
        {HOTKEY_CONTROL | HOTKEY_SHIFT | (VK_F1 + 4), u"Control+Shift+F5"},
        {HOTKEY_ALT | HOTKEY_SHIFT | 'K', u"Alt+Shift+K"},
        {VK_BACK, u"Back"},
        {HOTKEY_SHIFT | VK_BACK, u"Shift+Back"},
        {VK_SUBTRACT, u"Num -"},
        {VK_PRIOR, u"Page up"},  // after its first character a key's name is lower-cased
        {VK_RETURN, u"Enter"},
    };
    for (const Case &c : cases) EXPECT_EQ(name(c.value), c.name) << c.value;
}

TEST_F(HotKey, KeysPressedSetTheValueAndTellTheParent) {
    EXPECT_EQ(qw_send(control, WM_GETDLGCODE, 0, 0), 4) << "every key is the control's";
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    press(VK_CONTROL);
    EXPECT_EQ(value(), HOTKEY_CONTROL) << "Ctrl alone";
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    press(VK_F1 + 4, 1 | 0x3F << 16);
    EXPECT_EQ(value(), HOTKEY_CONTROL | HOTKEY_SHIFT | 0x3F0000u | (VK_F1 + 4));
    EXPECT_EQ(name(value() & 0xFFFF), u"Control+Shift+F5");
    qwt_set_key_state(VK_CONTROL, 0);
    qwt_set_key_state(VK_SHIFT, 0);
    press(VK_BACK);
    EXPECT_EQ(value(), 0u) << "Backspace alone clears";
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0], (uint64_t)EN_CHANGE << 16 | 77);
    // The set message answers the old value and tells nobody; EM_REPLACESEL clears and tells.
    EXPECT_EQ(qw_send(control, HKM_SETHOTKEY, 0x241, 0), 0);
    EXPECT_EQ(qw_send(control, HKM_SETHOTKEY, 0x242, 0), 0x241);
    EXPECT_EQ(notices.size(), 3u);
    qw_send(control, EM_REPLACESEL, 0, 0);
    EXPECT_EQ(value(), 0u);
    EXPECT_EQ(notices.size(), 4u);
    // The popup's items set their command numbers as the value, with no notice.
    qw_send(control, WM_COMMAND, 521, 0);
    EXPECT_EQ(value(), 521u);
    EXPECT_EQ(name(521), u"Control+Tab");
    EXPECT_EQ(notices.size(), 4u);
}

// With NumLock on, a key the input method took on the keypad's 4 records the digit.
TEST_F(HotKey, InputMethodKeysOnTheKeypad) {
    qwt_set_key_state(VK_NUMLOCK, 1);
    int64_t data = 1 | (int64_t)qw_map_virtual_key(VK_LEFT, MAPVK_VK_TO_VSC) << 16;
    press(VK_PROCESSKEY, data);
    EXPECT_EQ(value() & 0xFF, (uint32_t)'4');
    qwt_set_key_state(VK_NUMLOCK, 0);
}

}  // namespace

namespace {

// The directory list on the recording parent of the hot-key tests.
struct DirList : HotKey {
    QwHwnd dl = 0;
    void SetUp() override {
        HotKey::SetUp();
        dl = dirlist_create(parent, 55, WS_CHILD | WS_VISIBLE, 0, 0, 400, 200);
        qw_send(dl, WM_SIZE, 0, 400 | 200 << 16);
    }
    QwHwnd child(int32_t id) const {
        for (QwHwnd c = qw_get_window(dl, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
            if (qw_get_window_long(c, GWL_ID) == id) return c;
        return 0;
    }
    std::u16string text() const {
        int64_t n = qw_send(dl, WM_GETTEXTLENGTH, 0, 0);
        std::u16string s((size_t)n + 1, u'\0');
        qw_send(dl, WM_GETTEXT, (uint64_t)n + 1, (int64_t)(uintptr_t)s.data());
        return s.c_str();
    }
    void add(const char16_t *dir) {
        qw_set_window_text(child(DIRLIST_EDIT), dir);
        qw_send(dl, WM_COMMAND, DIRLIST_ADD, 0);
    }
    int64_t selected() const { return qw_send(child(DIRLIST_LIST), LB_GETCURSEL, 0, 0); }
};

TEST_F(DirList, TextIsTheListOneDirectoryALine) {
    EXPECT_EQ(text(), u"") << "an empty control";
    qw_set_window_text(dl, u"/a");
    qw_set_window_text(dl, u"/a\r\n/b\n");
    EXPECT_EQ(text(), u"/a\r\n/a\r\n/b") << "set texts append their lines";
    EXPECT_EQ(qw_send(dl, WM_GETTEXTLENGTH, 0, 0), 12);
}

TEST_F(DirList, AddRemoveAndMove) {
    qw_set_window_text(dl, u"/a\r\n/b");
    add(u"/b");
    EXPECT_EQ(text(), u"/a\r\n/b") << "listed already: selected, nothing added";
    EXPECT_EQ(selected(), 1);
    EXPECT_FALSE(qw_is_window_enabled(child(DIRLIST_DOWN))) << "on the last entry";
    EXPECT_TRUE(qw_is_window_enabled(child(DIRLIST_UP)));
    add(u"/c");
    EXPECT_EQ(text(), u"/c\r\n/a\r\n/b") << "a new one goes to the top";
    EXPECT_EQ(selected(), 0);
    EXPECT_FALSE(qw_is_window_enabled(child(DIRLIST_UP))) << "on the first entry";
    EXPECT_EQ(qw_get_window_text_length(child(DIRLIST_EDIT)), 0);
    EXPECT_FALSE(qw_is_window_enabled(child(DIRLIST_ADD))) << "no text to add";
    qw_send(dl, WM_COMMAND, DIRLIST_DOWN, 0);
    EXPECT_EQ(text(), u"/a\r\n/c\r\n/b");
    EXPECT_EQ(selected(), 1);
    qw_send(dl, WM_COMMAND, DIRLIST_REMOVE, 0);
    EXPECT_EQ(text(), u"/a\r\n/b");
    EXPECT_EQ(selected(), 1) << "the entry taking its place";
    // Enter in the edit adds.
    qw_set_window_text(child(DIRLIST_EDIT), u"/d");
    qw_send(child(DIRLIST_EDIT), WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(text(), u"/d\r\n/a\r\n/b");
    // Up and Down in the edit move the list's selection, which the edit then shows.
    qw_send(child(DIRLIST_EDIT), WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(selected(), 1);
    qwt_pump();
    char16_t shown[16] = {};
    qw_get_window_text(child(DIRLIST_EDIT), shown, 16);
    EXPECT_EQ(std::u16string(shown), u"/a");
    size_t changes = 0;
    for (uint64_t n : notices) changes += n == ((uint64_t)DIRLIST_CHANGED << 16 | 55);
    EXPECT_EQ(changes, 5u) << "each Add, Move and Remove";
}

TEST_F(DirList, LayoutAndBrowse) {
    QwRect e{}, b{};
    qw_get_window_rect(child(DIRLIST_EDIT), &e);
    qw_get_window_rect(child(DIRLIST_BROWSE), &b);
    QwRect d{};
    qw_get_window_rect(dl, &d);
    EXPECT_EQ(e.left - d.left, 0);
    EXPECT_EQ(e.right - e.left, 304);
    EXPECT_EQ(e.bottom - e.top, 23);
    EXPECT_EQ(b.left - d.left, 310);
    qwt_file_answer("w/data");
    qw_send(dl, WM_COMMAND, DIRLIST_BROWSE, 0);
    EXPECT_EQ(qw_last_file_dialog.title, u"Select Directory");
    char16_t got[64] = {};
    qw_get_window_text(child(DIRLIST_EDIT), got, 64);
    EXPECT_EQ(std::u16string(got), u"w/data");
}

}  // namespace

namespace {

// The shortcut page made from its template in a store of its own, as the configuration dialog
// makes it.
struct ShortcutPage : KeyTable {
    QwHwnd page = 0;
    static int64_t page_proc(QwHwnd, uint32_t msg, uint64_t, int64_t) { return msg == WM_INITDIALOG; }
    void SetUp() override {
        KeyTable::SetUp();
        qwt_reset();
    }
    void TearDown() override {
        qwt_set_key_state(VK_CONTROL, 0);
        qwt_set_key_state(VK_SHIFT, 0);
        qwt_reset();
        KeyTable::TearDown();
    }
    void open() {
        const uint32_t child = WS_CHILD | WS_VISIBLE;
        QwDlgTemplate t{WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 300, 240, u"", u"Keyboard", {}, 8, u"MS Sans Serif"};
        t.items = {
            {child | WS_BORDER | LVS_REPORT, 0, 4, 4, 200, 160, (uint32_t)KBD_DLG_LIST, u"SysListView32", u""},
            {child, 0, 4, 170, 200, 12, (uint32_t)KBD_DLG_COMMAND, u"Edit", u""},
            {child, 0, 4, 186, 100, 12, (uint32_t)KBD_DLG_HOTKEY, u"Edit", u""},
            {child, 0, 4, 202, 200, 12, (uint32_t)KBD_DLG_CONFLICTS, u"Static", u""},
            {child | BS_AUTOCHECKBOX, 0, 4, 218, 100, 12, (uint32_t)KBD_DLG_CONFIRM, u"Button", u"Confirm"},
        };
        std::vector<uint16_t> bytes = qw_dlg_template_build(t);
        page = qw_create_dialog_indirect(bytes.data(), 0, page_proc, 0);
        ASSERT_NE(page, 0u);
        kbd_dlg_init(page);
    }
    QwHwnd list() const { return qw_get_dlg_item(page, KBD_DLG_LIST); }
    QwHwnd hotkey() const { return qw_get_dlg_item(page, KBD_DLG_HOTKEY); }
    std::u16string item_text(int32_t id) const {
        char16_t b[512] = {0};
        qw_get_window_text(qw_get_dlg_item(page, id), b, 512);
        return b;
    }
    int32_t row_of(const char16_t *name) const {
        QwLvFindInfo f{LVFI_STRING, name};
        return (int32_t)qw_send(list(), LVM_FINDITEMW, (uint64_t)-1, (int64_t)(intptr_t)&f);
    }
    std::u16string cell(int32_t row, int32_t column) const {
        char16_t b[260] = {0};
        QwLvItem rec{};
        rec.sub_item = column;
        rec.text = b;
        rec.text_max = 260;
        qw_send(list(), LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&rec);
        return b;
    }
    // A click on the row of a command (report rows below the header row).
    void click_row(const char16_t *name) {
        int32_t row = row_of(name);
        ASSERT_GE(row, 0);
        qwt_click(list(), 10, 1 + 16 + row * 16 + 8);
        qwt_pump();
    }
    // A key pressed with the list focused, with the modifiers held.
    void press(int32_t vk, bool ctrl, bool shift = false) {
        qwt_set_key_state(VK_CONTROL, ctrl ? (int16_t)0x8000 : 0);
        qwt_set_key_state(VK_SHIFT, shift ? (int16_t)0x8000 : 0);
        qw_send(list(), WM_KEYDOWN, (uint64_t)vk, 1 | (int64_t)qw_map_virtual_key((uint32_t)vk, MAPVK_VK_TO_VSC) << 16);
        qwt_set_key_state(VK_CONTROL, 0);
        qwt_set_key_state(VK_SHIFT, 0);
    }
    const KeyCommand &row(const char16_t *name) const {
        for (const KeyCommand &r : KeyCommandTable)
            if (r.name && std::u16string(r.name) == name) return r;
        return KeyCommandTable[0];
    }
};

TEST_F(ShortcutPage, ListedCommandsColumnsAndTheirSavedLayout) {
    int32_t order[3] = {2, 0, 1}, widths[3] = {70, 120, 90};
    ASSERT_TRUE(config_save_list_columns(u"KeyboardShortcuts", order, widths, 3));
    kbd_set_configured_key(-30, VK_DELETE, KT_C);
    open();
    size_t listed = 0;
    for (const KeyCommand &r : KeyCommandTable) listed += r.name && (r.flags & KEYF_CONFIG) && !(r.flags & KEYF_UNLISTED);
    EXPECT_EQ(qw_send(list(), LVM_GETITEMCOUNT, 0, 0), (int64_t)listed);
    EXPECT_EQ(cell(0, 0), u"QT") << "table order";
    EXPECT_LT(row_of(u"F1"), 0) << "function keys are not commands of the page";
    int32_t dk = row_of(u"DK");
    EXPECT_EQ(cell(dk, 1), u"Delete Block");
    EXPECT_EQ(cell(dk, 2), u"Control+Delete");
    EXPECT_EQ(cell(row_of(u"OF"), 2), u"(None)");
    int32_t got[3] = {};
    ASSERT_TRUE(qw_send(list(), LVM_GETCOLUMNORDERARRAY, 3, (int64_t)(intptr_t)got));
    EXPECT_EQ(std::vector<int32_t>(got, got + 3), std::vector<int32_t>({2, 0, 1})) << "the saved order";
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, 1, 0), 120) << "the saved widths";
    EXPECT_EQ(qw_is_dlg_button_checked(page, KBD_DLG_CONFIRM), BST_CHECKED) << "checked while unset";
    // A width changed is saved again on the next command.
    qw_send(list(), LVM_SETCOLUMNWIDTH, 1, 140);
    qw_send(page, WM_COMMAND, KBD_DLG_CONFIRM, 0);
    int32_t saved_order[3] = {}, saved_widths[3] = {};
    EXPECT_EQ(config_load_list_columns(u"KeyboardShortcuts", saved_order, saved_widths, 3), 3);
    EXPECT_EQ(saved_widths[1], 140);
    EXPECT_EQ(saved_order[0], 2);
    // Without a saved layout the widths are the built-in ones.
    qw_destroy_window(page);
    RegistryKey *r = nullptr;
    const char16_t *base = config_store_key(&r);
    reg_delete_value(u"KeyboardShortcuts\\ColumnsWidths", r, base);
    reg_delete_value(u"KeyboardShortcuts\\ColumnsOrder", r, base);
    config_write_string(u"KeyboardShortcuts\\ConfirmOverwrite", u"0");
    open();
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, 0, 0), 50);
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, 2, 0), 100);
    EXPECT_EQ(qw_is_dlg_button_checked(page, KBD_DLG_CONFIRM), BST_UNCHECKED);
}

TEST_F(ShortcutPage, SelectingPressingAndConflicts) {
    kbd_set_configured_key(-30, VK_DELETE, KT_C);
    kbd_set_configured_key(-34, VK_F1 + 8, KT_C);  // FD and BK share Ctrl+F9
    kbd_set_configured_key(-35, VK_F1 + 8, KT_C);
    open();
    click_row(u"DK");
    EXPECT_EQ(item_text(KBD_DLG_COMMAND), u"DK:Delete Block");
    EXPECT_EQ(qw_send(hotkey(), HKM_GETHOTKEY, 0, 0) & 0xFFFF, (int64_t)(HOTKEY_CONTROL | VK_DELETE));
    press(VK_F1 + 8, true);
    EXPECT_EQ(qw_send(hotkey(), HKM_GETHOTKEY, 0, 0) & 0xFFFF, (int64_t)(HOTKEY_CONTROL | (VK_F1 + 8)))
        << "keys pressed in the list are the hot-key control's";
    EXPECT_EQ(item_text(KBD_DLG_CONFLICTS), u"BK:\tBackward or Undo\t(Control+F9) (and others)");
    qw_send(hotkey(), EM_REPLACESEL, 0, 0);
    EXPECT_EQ(item_text(KBD_DLG_CONFLICTS), u"<nothing>") << "a cleared control";
    // Its own key is no conflict; plain arrows move the list's selection instead.
    press(VK_DELETE, true);
    EXPECT_EQ(item_text(KBD_DLG_CONFLICTS), u"<nothing>");
    uint64_t boxes = qw_last_box.count;
    press(VK_DOWN, false);
    qwt_pump();
    EXPECT_EQ(qw_last_box.count, boxes) << "the present key: nothing to ask";
    EXPECT_EQ(item_text(KBD_DLG_COMMAND), u"FD:Forward or Redo") << "the next listed row";
}

TEST_F(ShortcutPage, ApplyingAsksBeforeReplacing) {
    kbd_set_configured_key(-30, VK_DELETE, KT_C);
    open();
    click_row(u"DK");
    press('K', true);
    qwt_answer(IDNO);
    click_row(u"FD");
    EXPECT_EQ(qw_last_box.text, u"Overwrite hotkey for \"DK:Delete Block\"?");
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix-64");
    EXPECT_EQ(qw_last_box.type & (MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL), MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    EXPECT_EQ(row(u"DK").vk, VK_DELETE) << "No keeps the old key";
    EXPECT_EQ(item_text(KBD_DLG_COMMAND), u"DK:Delete Block") << "and the controls on the command";
    qwt_answer(IDYES);
    click_row(u"BK");
    EXPECT_EQ(row(u"DK").vk, 'K');
    EXPECT_EQ(row(u"DK").mods, KT_C);
    EXPECT_EQ(cell(row_of(u"DK"), 2), u"Control+K") << "the list row follows";
    EXPECT_EQ(item_text(KBD_DLG_COMMAND), u"BK:Backward or Undo");
    // Unchecked: replaced at once, nothing asked.
    qw_check_dlg_button(page, KBD_DLG_CONFIRM, BST_UNCHECKED);
    press('J', true, true);
    uint64_t boxes = qw_last_box.count;
    click_row(u"DK");
    EXPECT_EQ(qw_last_box.count, boxes);
    EXPECT_EQ(row(u"BK").vk, 'J');
    EXPECT_EQ(row(u"BK").mods, KT_C | KT_S);
    // A cleared key applied and saved deletes the command's value; ConfirmOverwrite is written.
    kbd_save_bindings(1);
    EXPECT_EQ(get(u"KeyboardShortcuts\\keys\\DK").size(), 4u);
    qw_send(hotkey(), EM_REPLACESEL, 0, 0);
    ASSERT_TRUE(kbd_dlg_apply_key(page));
    EXPECT_EQ(row(u"DK").vk, 0);
    EXPECT_EQ(cell(row_of(u"DK"), 2), u"(None)");
    kbd_save_bindings(qw_is_dlg_button_checked(page, KBD_DLG_CONFIRM) == BST_CHECKED);
    EXPECT_EQ(get(u"KeyboardShortcuts\\keys\\DK"), "");
    EXPECT_EQ(get(u"KeyboardShortcuts\\ConfirmOverwrite"), std::string("0\0\0\0", 4)) << "\"0\" as a text";
}

TEST_F(ShortcutPage, HeaderClicksSortByThatColumn) {
    open();
    qwt_click(list(), 10, 8);  // the "Code" header
    qwt_pump();
    int64_t n = qw_send(list(), LVM_GETITEMCOUNT, 0, 0);
    ASSERT_GT(n, 2);
    for (int32_t i = 1; i < (int32_t)n; i++) ASSERT_LE(cell(i - 1, 0), cell(i, 0)) << i;
    EXPECT_EQ(cell(0, 0), u"AC") << "by character value: upper case letters first";
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    qwt_click(list(), 60, 8);  // "Description", descending
    qwt_pump();
    qwt_set_key_state(VK_SHIFT, 0);
    for (int32_t i = 1; i < (int32_t)n; i++) ASSERT_GE(cell(i - 1, 1), cell(i, 1)) << i;
}

}  // namespace

namespace {

// The Language Bar over a store of its own, its elements written as the installation writes them.
struct LanguageBar : KeyTable {
    QwHwnd bar = 0;
    RegistryKey *elements = nullptr;
    void SetUp() override {
        KeyTable::SetUp();
        qwt_reset();
        kbd_queue_flush();
        ASSERT_EQ(config_recreate_subkey(u"LanguageBar\\Elements", &elements), 0);
        // The resource library, for the bar's popup menu.
        ResourceUpdate *u = resstub_begin(root);
        ASSERT_NE(u, nullptr);
        ASSERT_TRUE(reslib_add(u));
        ASSERT_TRUE(resource_write(u));
        ASSERT_EQ(resource_open(resstub_bound(root).c_str()), RES_BOUND);
    }
    void TearDown() override {
        resource_open("/proc/self/exe");  // the table read at start-up, as others expect it
        if (elements) registry_close(elements);
        kbd_queue_flush();
        qwt_reset();
        KeyTable::TearDown();
    }
    static void text(RegistryKey *k, const char16_t *name, const std::u16string &v) {
        std::u16string z = v + u'\0';
        registry_set(k, name, REGISTRY_STRING, z.data(), z.size() * 2);
    }
    // An element: its glyph, and its display and description unless null.
    void element(const char16_t *name, const char16_t *glyph, const char16_t *display, const char16_t *description) {
        RegistryKey *k = nullptr;
        ASSERT_EQ(registry_create(elements, name, &k), 0);
        text(k, u"av char", glyph);
        if (display) text(k, u"display", display);
        if (description) text(k, u"description", description);
        registry_close(k);
    }
    void open(int32_t width = 400) {
        LanguageBarCreate rec{0, 0, width, 40, 0, WS_POPUP | WS_VISIBLE, false};
        bar = langbar_create(&rec);
        ASSERT_NE(bar, 0u);
    }
    LanguageBarState *state() const { return (LanguageBarState *)(intptr_t)qw_get_window_long(bar, GWL_USERDATA); }
    std::u16string order() const {
        std::u16string o;
        for (LanguageBarElement *e = state()->elements; e; e = e->next) o += e->glyph[0] ? e->glyph[0] : u'_';
        return o;
    }
    // The rectangle of the n-th button (-1: the keyboard's).
    struct Find {
        int n;
        QwRect r;
    };
    QwRect button(int n) const {
        Find f{n, {}};
        langbar_walk(bar, [](LanguageBarElement *e, const QwRect &r, void *c) {
            Find *f = (Find *)c;
            bool hit = f->n < 0 ? (e->flags & LANGBAR_KEYBOARD) != 0 : f->n-- == 0;
            if (hit) f->r = r;
            return hit;
        }, &f);
        return f.r;
    }
    void click(int n) {
        QwRect r = button(n);
        qwt_click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        qwt_pump();
    }
    std::vector<int32_t> queued() const {
        std::vector<int32_t> q;
        for (int i = 0; i < KeyQueue.count; i++) q.push_back(KeyQueue.entries[(KeyQueue.head + i) % KEY_QUEUE_MAX].code);
        return q;
    }
    std::vector<std::u16string> keys() const {
        std::vector<std::u16string> names;
        RegistryKey *k = nullptr;
        if (config_open_subkey(u"LanguageBar\\Elements", REGISTRY_READ, &k)) return names;
        std::u16string name;
        for (size_t i = 0; registry_enum_key(k, i, &name) == 0; i++) names.push_back(name);
        registry_close(k);
        return names;
    }
    // The tip the bar gives for the n-th button: its title and text.
    std::pair<std::u16string, std::u16string> tip(int n) {
        LanguageBarElement *e = state()->elements;
        while (n > 0 && e) e = e->next, n--;
        if (n < 0) e = state()->keyboard;
        QwNmTtDispInfo di{};
        di.hdr = {state()->tooltip, (uint64_t)(uintptr_t)e, TTN_GETDISPINFOW};
        qw_send(bar, WM_NOTIFY, di.hdr.id, (int64_t)(intptr_t)&di);
        char16_t title[128] = {0};
        QwTtGetTitle t{sizeof t, 0, 128, title};
        qw_send(state()->tooltip, TTM_GETTITLE, 0, (int64_t)(intptr_t)&t);
        EXPECT_EQ(t.icon, TTI_INFO);
        return {title, di.text ? di.text : u""};
    }
};

TEST_F(LanguageBar, LoadingSortsTheElementsAndFillsWhatIsMissing) {
    EXPECT_EQ(langbar_load(), nullptr) << "an empty key";
    element(u"010:x", u"x", u"x", u"Ex");
    element(u"002:y", u"y", u"", u"Why");
    element(u"z", u"z", nullptr, nullptr);
    // A description stored as bytes is read as a text and rewritten as one.
    RegistryKey *k = nullptr;
    ASSERT_EQ(registry_open(elements, u"010:x", REGISTRY_READ | REGISTRY_WRITE, &k), 0);
    registry_set(k, u"description", REGISTRY_BINARY, u"Iota", 10);
    registry_close(k);
    LanguageBarElement *list = langbar_load();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    ASSERT_NE(list->next->next, nullptr);
    EXPECT_EQ(list->name, u"002:y");
    EXPECT_TRUE(list->flags & LANGBAR_BLANK) << "an empty display is a blank";
    EXPECT_EQ(list->next->name, u"010:x");
    EXPECT_EQ(list->next->description, u"Iota");
    EXPECT_EQ(list->next->next->name, u"z") << "names without a number come last";
    EXPECT_EQ(list->next->next->display, u"z") << "no display: the glyph";
    EXPECT_EQ(list->next->next->description, u"z (z)");
    int type = 0;
    size_t size = 0;
    ASSERT_EQ(registry_open(elements, u"010:x", REGISTRY_READ, &k), 0);
    registry_query(k, u"description", &type, nullptr, &size);
    registry_close(k);
    EXPECT_EQ(type, REGISTRY_STRING);
    // Saved and loaded again, the list is the same, under even numbers.
    langbar_save(list);
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"002:y", u"004:x", u"006:z"}));
    LanguageBarElement *again = langbar_load();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->flags & LANGBAR_BLANK) << "a blank stays a blank";
    EXPECT_EQ(again->next->description, u"Iota");
    langbar_free(list);
    langbar_free(again);
    // No key at all: a bar with only the keyboard button.
    RegistryKey *r = nullptr;
    registry_close(elements);
    elements = nullptr;
    ASSERT_EQ(config_open_subkey(u"LanguageBar", REGISTRY_READ | REGISTRY_WRITE, &r), 0);
    registry_delete_key(r, u"Elements");
    registry_close(r);
    open();
    EXPECT_EQ(state()->elements, nullptr);
    EXPECT_GT(button(-1).right, 0) << "the keyboard button";
}

TEST_F(LanguageBar, ClicksTypeTheGlyphOrOpenTheKeyboardPage) {
    element(u"002:iota", u"\u2373", u"\u2373\r", u"Iota");
    element(u"004:rho", u"\u2374", nullptr, u"Rho");
    open();
    click(0);
    EXPECT_EQ(queued(), (std::vector<int32_t>{KEY_PASS_NEXT, 0x2373})) << "the carriage return is left out";
    langbar_last_config_page = -1;
    click(-1);
    EXPECT_EQ(langbar_last_config_page, 2);
    EXPECT_EQ(queued().size(), 2u);
    // The keyboard button sits at the right end of the row.
    QwRect k = button(-1);
    EXPECT_EQ(k.right, 400 - 2);
    EXPECT_LT(button(1).right, k.left);
    // Painted: each button's text centred on it; the one under the pointer framed twice.
    QwRect b = button(1);
    qw_send(bar, WM_MOUSEMOVE, 0, (b.left + 2) | (int64_t)(b.top + 2) << 16);
    EXPECT_EQ(state()->hot, state()->elements->next);
    qw_invalidate_rect(bar, nullptr, true);
    qw_update_window(bar);
    int texts = 0, frames = 0;
    for (const QwDraw &d : qw_display_list(bar)) {
        if (d.kind == QW_DRAW_TEXT && d.text == u"\u2374") texts++;
        if (d.kind == QW_DRAW_FRAME && d.box.left == b.left + 1 && d.box.top == b.top + 1) frames++;
    }
    EXPECT_EQ(texts, 1) << "no display: the glyph";
    EXPECT_EQ(frames, 1) << "the hot button's inner frame";
}

TEST_F(LanguageBar, TipsNameTheKeyThatTypesTheGlyph) {
    element(u"002:a", u"a", u"a", u"Letter a");
    element(u"004:none", u"\u2396", nullptr, nullptr);
    open();
    auto [title, text] = tip(0);
    EXPECT_EQ(title, u"Letter a");
    EXPECT_EQ(text, u"\r\nKeyboard: A\r\n\r\n");
    auto [title2, text2] = tip(1);
    EXPECT_EQ(title2, u"none (\u2396)");
    EXPECT_EQ(text2, u"\r\nKeyboard: Not available on this layout\r\n\r\n");
    auto [title3, text3] = tip(-1);
    EXPECT_EQ(title3, u"Keyboard Shortcuts");
    std::u16string listing(kbd_list_text(nullptr), u'\0');
    listing.resize(kbd_list_text(listing.data()));
    EXPECT_EQ(text3, listing.substr(0, 1023));
    EXPECT_EQ(qw_send(state()->tooltip, TTM_GETTOOLCOUNT, 0, 0), 3) << "one tool a button";
}

TEST_F(LanguageBar, PopupInsertsDeletesAndReverts) {
    element(u"002:a", u"a", u"a", u"Letter a");
    element(u"004:b", u"b", u"b", u"Letter b");
    open();
    static std::vector<int64_t> commands;
    static std::vector<uint32_t> greyed;
    commands.clear();
    greyed.clear();
    qwt_menu_driver = [](QwMenu m, QwHwnd) -> int64_t {
        uint32_t g = 0;
        for (uint32_t c : {100u, 101u, 103u, 104u}) g |= (qw_get_menu_state(m, c, MF_BYCOMMAND) & MF_GRAYED) ? 1u << (c - 100) : 0;
        greyed.push_back(g);
        int64_t c = commands.empty() ? 0 : commands.front();
        if (!commands.empty()) commands.erase(commands.begin());
        return c;
    };
    auto menu_on = [&](int n) {
        QwRect r = button(n);
        qw_send(bar, WM_RBUTTONUP, 0, (r.left + 2) | (int64_t)(r.top + 2) << 16);
    };
    menu_on(-1);
    ASSERT_EQ(greyed.size(), 1u);
    EXPECT_EQ(greyed.back(), 0x1Bu) << "on the keyboard button every item is grey";
    commands = {100};
    menu_on(1);
    EXPECT_EQ(order(), u"a_b") << "a blank in front of b";
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"002:a", u"004:<blank>", u"006:b"}));
    menu_on(1);
    EXPECT_EQ(greyed.back(), 0x8u) << "on a blank only help is grey";
    commands = {101};
    qwt_answer(IDNO);
    menu_on(2);
    EXPECT_EQ(qw_last_box.text, u"Are you sure?\r\nDelete Language Bar item \"Letter b\"?");
    EXPECT_EQ(qw_last_box.caption.find(u"Quorva Marlix-64") != std::u16string::npos, true);
    EXPECT_EQ(order(), u"a_b") << "No keeps it";
    commands = {101};
    qwt_answer(IDYES);
    menu_on(2);
    EXPECT_EQ(order(), u"a_");
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"002:a", u"004:<blank>"}));
    // Reverting without the installation's defaults reports the failure and keeps the list.
    commands = {104};
    qwt_answer(IDYES);
    qwt_answer(IDOK);
    menu_on(0);
    EXPECT_EQ(qw_last_box.text, u"There was an error copying the language bar settings");
    EXPECT_EQ(order(), u"a_");
    qwt_menu_driver = nullptr;
}

TEST_F(LanguageBar, DraggingMovesAButtonInFrontOfAnother) {
    element(u"002:a", u"a", u"a", nullptr);
    element(u"004:b", u"b", u"b", nullptr);
    element(u"006:c", u"c", u"c", nullptr);
    element(u"008:d", u"d", u"d", nullptr);
    open();
    auto drag = [&](int from, int to) {
        QwRect a = button(from), b = button(to);
        int32_t y = (a.top + a.bottom) / 2;
        qw_input_mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, a.left + 2, y);
        qw_input_mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, b.left + 2, y);
        qw_input_mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, b.left + 3, y);
        qw_input_mouse(bar, WM_LBUTTONUP, 0, b.left + 3, y);
        qwt_pump();
    };
    drag(0, 1);
    EXPECT_EQ(order(), u"abcd") << "onto its own right neighbour: nothing moves";
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"002:a", u"004:b", u"006:c", u"008:d"}));
    drag(0, 2);
    EXPECT_EQ(order(), u"bacd") << "two places on: in front of c";
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"002:b", u"004:a", u"006:c", u"008:d"}));
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qwt_menu_steps_left(), 0u);
}

}  // namespace
