// The APL edit field of the environment's dialogs, message by message; the text and number
// prompts and the edit-type dialog played through the test driver; the IDE font they take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/editsub.h"
#include "controls/promptdlg.h"
#include "editor/editkind.h"
#include "editor/edittypedlg.h"
#include "gui/windows/winprops.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "session/keydispatch.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

const int64_t ES_OLD_ANSWER = 77;
std::vector<uint32_t> es_old_seen;     // the messages the old procedure got
QwWndProc es_proc_at_destroy;          // the window's procedure when the old one saw WM_DESTROY

int64_t es_recording_proc(QwHwnd h, uint32_t msg, uint64_t, int64_t) {
    es_old_seen.push_back(msg);
    if (msg == WM_DESTROY) es_proc_at_destroy = (QwWndProc)(intptr_t)qw_get_window_long(h, GWL_WNDPROC);
    return ES_OLD_ANSWER;
}

struct EsHookCall {
    QwHwnd window;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
    void *user;
};
std::vector<EsHookCall> es_hook_calls;
void es_record_hook(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp, void *user) {
    es_hook_calls.push_back({window, msg, wp, lp, user});
}

}  // namespace

struct EditSub : ::testing::Test {
    QwHwnd field = 0;
    void SetUp() override {
        qwt_reset();
        wprop_clear();
        es_old_seen.clear();
        es_hook_calls.clear();
        es_proc_at_destroy = nullptr;
        KeyQueue.head = KeyQueue.count = 0;
        ide_options.unicode_to_clipboard = 0;
        QwClassInfo c{u"EditSubRecorder", es_recording_proc, 0, COLOR_WINDOW + 1};
        ASSERT_NE(qw_register_class(&c), 0u);
        field = qw_create_window(0, u"EditSubRecorder", u"", WS_POPUP, 0, 0, 100, 20, 0, 0, 0);
        ASSERT_NE(field, 0u);
        es_old_seen.clear();
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        ide_options.unicode_to_clipboard = IDE_OPTIONS_INITIAL.unicode_to_clipboard;
        KeyQueue.head = KeyQueue.count = 0;
        qwt_reset();
        wprop_clear();
    }
    // The clipboard holding text as CF_UNICODETEXT (format 0: emptied only).
    void clip(uint32_t format, const std::u16string &text) {
        ASSERT_TRUE(qw_open_clipboard(0));
        qw_empty_clipboard();
        if (format) {
            QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
            memcpy(qw_global_lock(g), text.c_str(), (text.size() + 1) * sizeof(char16_t));
            qw_global_unlock(g);
            qw_set_clipboard_data(format, g);
        }
        qw_close_clipboard();
    }
    std::u16string text_of(QwHwnd h) {
        char16_t buf[300] = {};
        qw_get_window_text(h, buf, 300);
        return buf;
    }
};

// Installing: once only, the old procedure kept, the IDE font given; 0 is no window.
TEST_F(EditSub, InstalledOnceWithTheIdeFont) {
    edit_subclass_install(0);
    edit_subclass_install(field);
    EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(field, GWL_WNDPROC), edit_subclass_proc);
    EXPECT_EQ((QwWndProc)(intptr_t)wprop_get(field, WPROP_EDIT_OLD_PROC), es_recording_proc);
    ASSERT_EQ(es_old_seen.size(), 1u);
    EXPECT_EQ(es_old_seen[0], WM_SETFONT);
    edit_subclass_install(field);
    EXPECT_EQ(es_old_seen.size(), 1u);
    EXPECT_EQ((QwWndProc)(intptr_t)wprop_get(field, WPROP_EDIT_OLD_PROC), es_recording_proc);
    // The font of a real edit field: the APL face at the caption font's height.
    QwHwnd edit = qw_create_window(0, u"Edit", u"", WS_POPUP, 0, 0, 100, 20, 0, 0, 0);
    edit_subclass_install(edit);
    EXPECT_EQ((QwGdiObj)qw_send(edit, WM_GETFONT, 0, 0), ide_font());
}

// What each message does: passed on to the old procedure (its answer), or taken here.
TEST_F(EditSub, MessageByMessage) {
    edit_subclass_install(field);
    struct Row {
        uint32_t msg;
        uint64_t wp;
        int dead_keys_to_control, unicode_option;
        bool passed;
        int64_t answer;
    };
    const Row rows[] = {
        {WM_INPUTLANGCHANGE, 0, 0, 0, true, ES_OLD_ANSWER},
        {WM_KEYDOWN, 'A', 0, 0, true, ES_OLD_ANSWER},
        {WM_KEYUP, 'A', 0, 0, true, ES_OLD_ANSWER},
        {WM_KEYUP, (uint64_t)VK_SHIFT, 0, 0, true, ES_OLD_ANSWER},
        {WM_CHAR, 'a', 0, 0, true, ES_OLD_ANSWER},
        {WM_DEADCHAR, '^', 0, 0, false, 0},
        {WM_DEADCHAR, '^', 1, 0, true, ES_OLD_ANSWER},
        {WM_PASTE, 0, 0, 0, true, ES_OLD_ANSWER},
        {WM_PASTE, 0, 0, 1, false, 1},
        {WM_SETTEXT, 0, 0, 0, true, ES_OLD_ANSWER},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "message " << r.msg << " wParam " << r.wp);
        if (r.dead_keys_to_control) wprop_set(field, WPROP_EDIT_DEAD_KEYS, 1);
        else wprop_remove(field, WPROP_EDIT_DEAD_KEYS);
        ide_options.unicode_to_clipboard = r.unicode_option;
        es_old_seen.clear();
        EXPECT_EQ(qw_send(field, r.msg, r.wp, 0), r.answer);
        bool passed = false;
        for (uint32_t m : es_old_seen) passed |= m == r.msg;
        EXPECT_EQ(passed, r.passed);
    }
    // With no old procedure stored every message answers 0.
    wprop_remove(field, WPROP_EDIT_OLD_PROC);
    es_old_seen.clear();
    EXPECT_EQ(qw_send(field, WM_CHAR, 'a', 0), 0);
    EXPECT_TRUE(es_old_seen.empty());
    wprop_set(field, WPROP_EDIT_OLD_PROC, (uint64_t)(intptr_t)es_recording_proc);
}

// The layout is checked again on a language change; modifier and lock keys read again on release,
// other keys not.
TEST_F(EditSub, LayoutAndModifierStateKeptCurrent) {
    edit_subclass_install(field);
    kbd_layout_refresh();
    int missing = AplLayoutMissing;
    AplLayoutMissing = !missing;
    qw_send(field, WM_INPUTLANGCHANGE, 0, 0);
    EXPECT_EQ(AplLayoutMissing, missing);

    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    KeyModifierFlags = 0;
    qw_send(field, WM_KEYUP, 'A', 0);
    EXPECT_EQ(KeyModifierFlags, 0);
    for (int32_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU, 20, 144, 145}) {
        KeyModifierFlags = 0;
        qw_send(field, WM_KEYUP, (uint64_t)vk, 0);
        EXPECT_EQ(KeyModifierFlags & KBD_SHIFT, (int32_t)KBD_SHIFT) << vk;
    }
    qwt_set_key_state(VK_SHIFT, 0);
}

// The key-down hook sees the message and its own data before the control does.
TEST_F(EditSub, KeyDownHook) {
    edit_subclass_install(field);
    int data = 0;
    EditKeyHook hook{&data, es_record_hook};
    wprop_set(field, WPROP_EDIT_KEY_HOOK, (uint64_t)(uintptr_t)&hook);
    qw_send(field, WM_KEYDOWN, VK_LEFT, 0x14B0001);
    ASSERT_EQ(es_hook_calls.size(), 1u);
    EXPECT_EQ(es_hook_calls[0].window, field);
    EXPECT_EQ(es_hook_calls[0].msg, WM_KEYDOWN);
    EXPECT_EQ(es_hook_calls[0].wp, (uint64_t)VK_LEFT);
    EXPECT_EQ(es_hook_calls[0].lp, 0x14B0001);
    EXPECT_EQ(es_hook_calls[0].user, &data);
    EXPECT_EQ(es_old_seen.back(), WM_KEYDOWN);
    // Other key messages do not reach it.
    qw_send(field, WM_KEYUP, VK_LEFT, 0);
    qw_send(field, WM_CHAR, 'x', 0);
    EXPECT_EQ(es_hook_calls.size(), 1u);
}

// A dead key goes to the newest key of the queue, the older ones untouched; with the queue empty
// it is lost; either way the control never sees it.
TEST_F(EditSub, DeadCharIntoTheNewestQueuedKey) {
    edit_subclass_install(field);
    EXPECT_EQ(qw_send(field, WM_DEADCHAR, 0xB4, 0), 0);
    EXPECT_EQ(KeyQueue.count, 0);
    KeyQueue.head = KEY_QUEUE_MAX - 1;  // the newest entry past the ring's end
    kbd_queue_push('a');
    kbd_queue_push('e');
    es_old_seen.clear();
    EXPECT_EQ(qw_send(field, WM_DEADCHAR, 0xB4, 0), 0);
    EXPECT_TRUE(es_old_seen.empty());
    const KeyEntry &older = KeyQueue.entries[KEY_QUEUE_MAX - 1], &newest = KeyQueue.entries[0];
    EXPECT_EQ(older.code, 'a');
    EXPECT_EQ(older.extra, 0);
    EXPECT_EQ(newest.code, 'e');
    EXPECT_EQ(newest.extra, 0xB4);
}

// Paste: with the option the clipboard's Unicode text replaces the selection (lines and all) and
// the answer is 1, also when there is no such text; without it the control pastes its own way.
TEST_F(EditSub, PasteWithAndWithoutTheOption) {
    QwHwnd edit = qw_create_window(0, u"Edit", u"abcd", WS_POPUP, 0, 0, 100, 20, 0, 0, 0);
    edit_subclass_install(edit);
    const std::u16string pasted = u"\u2373\u2374\r\nx";
    clip(CF_UNICODETEXT, pasted);
    ide_options.unicode_to_clipboard = 1;
    qw_send(edit, EM_SETSEL, 1, 3);
    EXPECT_EQ(qw_send(edit, WM_PASTE, 0, 0), 1);
    EXPECT_EQ(text_of(edit), u"a" + pasted + u"d");
    // No text: nothing changes.
    clip(0, u"");
    qw_send(edit, EM_SETSEL, 0, 1);
    EXPECT_EQ(qw_send(edit, WM_PASTE, 0, 0), 1);
    EXPECT_EQ(text_of(edit), u"a" + pasted + u"d");
    // Another program holding the clipboard: nothing either.
    clip(CF_UNICODETEXT, u"q");
    qwt_clipboard_hold(true);
    EXPECT_EQ(qw_send(edit, WM_PASTE, 0, 0), 1);
    qwt_clipboard_hold(false);
    EXPECT_EQ(text_of(edit), u"a" + pasted + u"d");
    // Without the option the control's own paste (a single-line field takes the first line).
    ide_options.unicode_to_clipboard = 0;
    clip(CF_UNICODETEXT, pasted);
    qw_set_window_text(edit, u"abcd");
    qw_send(edit, EM_SETSEL, 1, 3);
    EXPECT_EQ(qw_send(edit, WM_PASTE, 0, 0), 0);
    EXPECT_EQ(text_of(edit), u"a\u2373\u2374d");
}

// Destroying the field puts the old procedure back before it handles WM_DESTROY, and the
// field's properties go.
TEST_F(EditSub, DestroyRestoresTheOldProcedure) {
    edit_subclass_install(field);
    EditKeyHook hook{nullptr, es_record_hook};
    wprop_set(field, WPROP_EDIT_KEY_HOOK, (uint64_t)(uintptr_t)&hook);
    qw_destroy_window(field);
    EXPECT_EQ(es_proc_at_destroy, es_recording_proc);
    EXPECT_EQ(wprop_get(field, WPROP_EDIT_OLD_PROC), 0u);
    EXPECT_EQ(wprop_get(field, WPROP_EDIT_KEY_HOOK), 0u);
}

// The IDE fonts: the APL font of the settings' face or the default one, fixed pitch at the cell
// height; the tool windows' font in that face at the caption font's height; both made again
// once the window layer has forgotten them.
TEST_F(EditSub, IdeFonts) {
    QwLogFont apl{}, ui{};
    ASSERT_TRUE(qw_get_object_font(ide_apl_font(), sizeof apl, &apl));
    EXPECT_EQ(apl.lfHeight, IDE_APL_FONT_HEIGHT);
    EXPECT_EQ(apl.lfWeight, FW_NORMAL);
    EXPECT_EQ(apl.lfPitchAndFamily, FIXED_PITCH);
    EXPECT_EQ(apl.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(std::u16string(apl.lfFaceName), IDE_APL_FACE_DEFAULT);
    QwNonClientMetrics m{};
    m.cbSize = sizeof m;
    ASSERT_TRUE(qw_system_parameters_info(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    ASSERT_TRUE(qw_get_object_font(ide_font(), sizeof ui, &ui));
    EXPECT_EQ(ui.lfHeight, m.lfCaptionFont.lfHeight);
    EXPECT_NE(ui.lfHeight, 0);
    EXPECT_EQ(ui.lfWeight, FW_NORMAL);
    EXPECT_EQ(ui.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::u16string(ui.lfFaceName), IDE_APL_FACE_DEFAULT);
    QwGdiObj before = ide_font();
    EXPECT_EQ(ide_font(), before);
    qwt_reset();
    EXPECT_NE(ide_font(), before);
    EXPECT_NE(qw_get_object_font(ide_font(), 0, nullptr), 0);
    // The face from the setting (cut to the face's room).
    setenv("apl_font", "Quorva APL Face", 1);
    ide_fonts_init(1);
    ASSERT_TRUE(qw_get_object_font(ide_font(), sizeof ui, &ui));
    EXPECT_EQ(std::u16string(ui.lfFaceName), u"Quorva APL Face");
    unsetenv("apl_font");
    ide_fonts_init(1);
}

// ---- The prompts ----

namespace {

struct EsPromptSeen {
    std::u16string caption, prompt, field;
    uint32_t sel_lo, sel_hi;
    bool subclassed, focused;
    int64_t static_brush, dialog_brush;
};
EsPromptSeen es_prompt_seen;
std::u16string es_prompt_typed;
int32_t es_prompt_button;

std::u16string es_window_text(QwHwnd h) {
    char16_t buf[300] = {};
    qw_get_window_text(h, buf, 300);
    return buf;
}

void es_prompt_driver(QwHwnd d) {
    QwHwnd field = qw_get_dlg_item(d, PROMPT_TEXT_FIELD);
    es_prompt_seen.caption = es_window_text(d);
    es_prompt_seen.prompt = es_window_text(qw_get_dlg_item(d, PROMPT_TEXT_LABEL));
    es_prompt_seen.field = es_window_text(field);
    qw_send(field, EM_GETSEL, (uint64_t)(uintptr_t)&es_prompt_seen.sel_lo, (int64_t)(intptr_t)&es_prompt_seen.sel_hi);
    es_prompt_seen.subclassed = (QwWndProc)(intptr_t)qw_get_window_long(field, GWL_WNDPROC) == edit_subclass_proc;
    es_prompt_seen.focused = qw_get_focus() == field;
    es_prompt_seen.static_brush = qw_send(d, WM_CTLCOLORSTATIC, 0, 0);
    es_prompt_seen.dialog_brush = qw_send(d, WM_CTLCOLORDLG, 0, 0);
    qw_set_window_text(field, es_prompt_typed.c_str());
    qwt_click(qw_get_dlg_item(d, es_prompt_button), 1, 1);
}

}  // namespace

// The text prompt: caption, prompt and text shown, nothing selected unless asked, APL keys when
// asked; OK answers 1 and the text, Cancel 0 with the text copied back all the same.
TEST_F(EditSub, TextPrompt) {
    char16_t buffer[PROMPT_TEXT_MAX] = u"abc";
    PromptRecord r{u"Save in Workspace", u"Name of variable to save as", buffer, 1, 0};
    es_prompt_typed = u"\u2206xyz";
    es_prompt_button = IDOK;
    qwt_dialog_driver = es_prompt_driver;
    EXPECT_EQ(prompt_dialog_run(0, &r), 1);
    EXPECT_EQ(es_prompt_seen.caption, u"Save in Workspace");
    EXPECT_EQ(es_prompt_seen.prompt, u"Name of variable to save as");
    EXPECT_EQ(es_prompt_seen.field, u"abc");
    EXPECT_EQ(es_prompt_seen.sel_lo, es_prompt_seen.sel_hi);
    EXPECT_TRUE(es_prompt_seen.subclassed);
    EXPECT_TRUE(es_prompt_seen.focused);
    EXPECT_EQ(es_prompt_seen.static_brush, (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE));
    EXPECT_EQ(es_prompt_seen.dialog_brush, (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE));
    EXPECT_EQ(std::u16string(buffer), u"\u2206xyz");

    // A selection given; no APL keys; Cancel.
    r = PromptRecord{u"T", nullptr, buffer, 0, 3u << 16 | 1u};
    es_prompt_typed = u"kept";
    es_prompt_button = IDCANCEL;
    qwt_dialog_driver = es_prompt_driver;
    EXPECT_EQ(prompt_dialog_run(0, &r), 0);
    EXPECT_EQ(es_prompt_seen.prompt, u"");
    EXPECT_EQ(es_prompt_seen.sel_lo, 1u);
    EXPECT_EQ(es_prompt_seen.sel_hi, 3u);
    EXPECT_FALSE(es_prompt_seen.subclassed);
    EXPECT_EQ(std::u16string(buffer), u"kept");

    // No text given: the field starts empty; a longer text is cut to the buffer.
    r = PromptRecord{u"T", nullptr, nullptr, 0, 0};
    es_prompt_typed = u"x";
    es_prompt_button = IDOK;
    qwt_dialog_driver = es_prompt_driver;
    EXPECT_EQ(prompt_dialog_run(0, &r), 1);
    EXPECT_EQ(es_prompt_seen.field, u"");
    r = PromptRecord{u"T", nullptr, buffer, 0, 0};
    es_prompt_typed = std::u16string(300, u'w');
    qwt_dialog_driver = es_prompt_driver;
    EXPECT_EQ(prompt_dialog_run(0, &r), 1);
    EXPECT_EQ(std::u16string(buffer), std::u16string(PROMPT_TEXT_MAX - 1, u'w'));
}

namespace {

std::u16string es_number_seen_caption, es_number_seen_prompt;
void es_number_driver(QwHwnd d) {
    es_number_seen_caption = es_window_text(d);
    es_number_seen_prompt = es_window_text(qw_get_dlg_item(d, PROMPT_NUMBER_LABEL));
    EXPECT_TRUE(qw_get_window_long(qw_get_dlg_item(d, PROMPT_NUMBER_FIELD), GWL_STYLE) & ES_NUMBER);
    qw_set_window_text(qw_get_dlg_item(d, PROMPT_NUMBER_FIELD), es_prompt_typed.c_str());
    qwt_click(qw_get_dlg_item(d, es_prompt_button), 1, 1);
}

}  // namespace

// The number prompt: a decimal number read as wcstol would, 0 for none; Cancel leaves the
// record's number alone.
TEST_F(EditSub, NumberPrompt) {
    struct Row {
        const char16_t *typed;
        int32_t number;
    };
    const Row rows[] = {{u"42", 42}, {u"abc", 0}, {u"", 0}, {u"  -17x", -17}, {u"+8", 8},
                        {u"99999999999", INT32_MAX}, {u"-99999999999", INT32_MIN}};
    for (const Row &row : rows) {
        NumberPromptRecord r{0, u"Go to Line", u"&Line Number (0 - 9):", -1};
        es_prompt_typed = row.typed;
        es_prompt_button = IDOK;
        qwt_dialog_driver = es_number_driver;
        EXPECT_EQ(number_dialog_run(0, &r), IDOK);
        EXPECT_EQ(r.number, row.number) << std::string(es_prompt_typed.begin(), es_prompt_typed.end());
    }
    EXPECT_EQ(es_number_seen_caption, u"Go to Line");
    EXPECT_EQ(es_number_seen_prompt, u"&Line Number (0 - 9):");
    NumberPromptRecord r{0, nullptr, nullptr, 5};
    es_prompt_typed = u"12";
    es_prompt_button = IDCANCEL;
    qwt_dialog_driver = es_number_driver;
    EXPECT_EQ(number_dialog_run(0, &r), IDCANCEL);
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(es_number_seen_prompt, u"");
}

namespace {

struct EsTypeSeen {
    std::u16string caption, name;
    std::vector<int32_t> checked;
    bool name_enabled_before, name_enabled_after;
};
EsTypeSeen es_type_seen;
int32_t es_type_click;  // a kind button to choose, or 0

void es_type_driver(QwHwnd d) {
    es_type_seen = EsTypeSeen{};
    es_type_seen.caption = es_window_text(d);
    es_type_seen.name = es_window_text(qw_get_dlg_item(d, EDITTYPE_NAME));
    for (int32_t id = 100; id <= 110; id++)
        if (qw_is_dlg_button_checked(d, id) == BST_CHECKED) es_type_seen.checked.push_back(id);
    es_type_seen.name_enabled_before = qw_is_window_enabled(qw_get_dlg_item(d, EDITTYPE_NAME));
    if (es_type_click) qw_send(qw_get_dlg_item(d, es_type_click), BM_CLICK, 0, 0);
    es_type_seen.name_enabled_after = qw_is_window_enabled(qw_get_dlg_item(d, EDITTYPE_NAME));
    qwt_click(qw_get_dlg_item(d, es_prompt_button), 1, 1);
}

int32_t es_run_type(int32_t kind, int32_t click, int32_t button, char16_t *buffer) {
    es_type_click = click;
    es_prompt_button = button;
    qwt_dialog_driver = es_type_driver;
    return edit_type_dialog_run(0, buffer, 31, kind);
}

}  // namespace

// The type chooser: the edition's caption, the current kind's button checked, the kind of the
// chosen button back; the name field off for functions.
TEST_F(EditSub, TypeChooser) {
    char16_t buffer[32] = u"nm";
    EXPECT_EQ(es_run_type(EK_CHAR_MATRIX, 0, IDOK, buffer), EK_CHAR_MATRIX);
    EXPECT_EQ(es_type_seen.caption, u"Quorva Marlix-64");
    EXPECT_EQ(es_type_seen.name, u"nm");
    EXPECT_EQ(es_type_seen.checked, std::vector<int32_t>{102});
    EXPECT_TRUE(es_type_seen.name_enabled_before);
    struct Row {
        int32_t kind, click, answer, checked;
        bool enabled_before, enabled_after;
    };
    const Row rows[] = {
        {EK_CHAR_VECTOR, EDITTYPE_NESTED, EK_NESTED, 108, true, true},
        {EK_CHAR_VECTOR, EDITTYPE_FUNCTION, EK_FUNCTION, 108, true, false},
        {EK_FUNCTION, EDITTYPE_MATRIX, EK_CHAR_MATRIX, 101, false, false},
        {EK_NESTED, EDITTYPE_SPACE, EK_NAMESPACE, 105, true, true},
        {EK_CLASS, 0, EK_CLASS, 109, true, true},        // "Class or Namespace" kept: still a class
        {EK_NUMERIC, 0, 0, 0, true, true},               // no button of its own: none checked, 0
        {EK_NUMERIC, EDITTYPE_VECTOR, EK_CHAR_VECTOR, 0, true, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " click " << r.click);
        EXPECT_EQ(es_run_type(r.kind, r.click, IDOK, buffer), r.answer);
        EXPECT_EQ(es_type_seen.checked, r.checked ? std::vector<int32_t>{r.checked} : std::vector<int32_t>{});
        EXPECT_EQ(es_type_seen.name_enabled_before, r.enabled_before);
        EXPECT_EQ(es_type_seen.name_enabled_after, r.enabled_after);
    }
    EXPECT_EQ(es_run_type(EK_CHAR_MATRIX, EDITTYPE_VECTOR, IDCANCEL, buffer), 0);
}
