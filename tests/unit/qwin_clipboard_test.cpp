// qwin's clipboard store with delayed rendering, global memory, and message boxes with their
// scripted answers. Tests play the other program with a window of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/window/clipboard.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"

namespace {

std::vector<std::pair<QwHwnd, uint32_t>> qwclip_seen;
// The owner renders format 13 as "hi" when asked, and everything when it goes.
QwGlobal qwclip_text(const char16_t *s) {
    size_t n = (std::char_traits<char16_t>::length(s) + 1) * 2;
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, n);
    memcpy(qw_global_lock(g), s, n);
    qw_global_unlock(g);
    return g;
}
int64_t qwclip_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_RENDERFORMAT || msg == WM_RENDERALLFORMATS || msg == WM_DESTROYCLIPBOARD)
        qwclip_seen.push_back({h, msg});
    if (msg == WM_RENDERFORMAT) qw_set_clipboard_data((uint32_t)wp, qwclip_text(u"hi"));
    if (msg == WM_RENDERALLFORMATS) qw_set_clipboard_data(CF_UNICODETEXT, qwclip_text(u"all"));
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwClip : public ::testing::Test {
protected:
    QwHwnd a = 0, b = 0;
    void SetUp() override {
        qwt_reset();
        qwclip_seen.clear();
        QwClassInfo c{u"QwClipTest", qwclip_owner_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        a = qw_create_window(0, u"QwClipTest", u"a", 0, 0, 0, 10, 10, 0, 0, 0);
        b = qw_create_window(0, u"QwClipTest", u"b", 0, 0, 0, 10, 10, 0, 0, 0);
    }
    void TearDown() override {
        qwt_reset();
        qwt_clock_from_setting();
        EXPECT_EQ(qwt_live(), 0u);
    }
    std::u16string read_text(QwGlobal g) {
        const char16_t *p = static_cast<const char16_t *>(qw_global_lock(g));
        std::u16string s = p ? p : u"";
        qw_global_unlock(g);
        return s;
    }
};

TEST_F(QwClip, RegisteredFormats) {
    // Names no other code registers: the table lives for the process, whatever ran before.
    uint32_t f = qw_register_clipboard_format(u"QwClipFormat1");
    EXPECT_GE(f, 0xC000u);
    EXPECT_EQ(qw_register_clipboard_format(u"qwclipformat1"), f);
    uint32_t g = qw_register_clipboard_format(u"QwClipFormat2");
    EXPECT_EQ(g, f + 1);
    EXPECT_EQ(qw_register_clipboard_format(u""), 0u);
    char16_t name[32];
    EXPECT_EQ(qw_get_clipboard_format_name(f, name, 32), 13);
    EXPECT_EQ(std::u16string(name), u"QwClipFormat1");
    EXPECT_EQ(qw_get_clipboard_format_name(CF_UNICODETEXT, name, 32), 0);
}

TEST_F(QwClip, OpenEmptySetGetAndEnumerate) {
    ASSERT_TRUE(qwt_clipboard_hold(true));  // another program has it open
    EXPECT_FALSE(qw_open_clipboard(a));
    EXPECT_EQ(qw_set_clipboard_data(CF_TEXT, 0), 0u);
    qwt_clipboard_hold(false);
    ASSERT_TRUE(qw_open_clipboard(a));
    EXPECT_FALSE(qw_open_clipboard(b));
    ASSERT_TRUE(qw_empty_clipboard());
    EXPECT_EQ(qw_get_clipboard_owner(), a);
    QwGlobal t = qwclip_text(u"text");
    EXPECT_EQ(qw_set_clipboard_data(CF_UNICODETEXT, t), t);
    EXPECT_EQ(qw_set_clipboard_data(CF_TEXT, 0), 0u);  // promised: a renders it
    EXPECT_EQ(qw_enum_clipboard_formats(0), (uint32_t)CF_UNICODETEXT);
    EXPECT_EQ(qw_enum_clipboard_formats(CF_UNICODETEXT), (uint32_t)CF_TEXT);
    EXPECT_EQ(qw_enum_clipboard_formats(CF_TEXT), 0u);
    EXPECT_TRUE(qw_close_clipboard());
    // b reads: the promised format is rendered by its owner at once.
    ASSERT_TRUE(qw_open_clipboard(b));
    EXPECT_EQ(read_text(qw_get_clipboard_data(CF_UNICODETEXT)), u"text");
    QwGlobal r = qw_get_clipboard_data(CF_TEXT);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(read_text(r), u"hi");
    EXPECT_EQ(qwclip_seen, (std::vector<std::pair<QwHwnd, uint32_t>>{{a, WM_RENDERFORMAT}}));
    EXPECT_EQ(qw_get_clipboard_data(CF_HDROP), 0u);
    // Emptying tells the previous owner and frees the data.
    size_t blocks = qw_global_count();
    ASSERT_TRUE(qw_empty_clipboard());
    EXPECT_EQ(qwclip_seen.back(), (std::pair<QwHwnd, uint32_t>{a, WM_DESTROYCLIPBOARD}));
    EXPECT_EQ(qw_global_count(), blocks - 2);
    EXPECT_EQ(qw_get_clipboard_owner(), b);
    EXPECT_EQ(qw_count_clipboard_formats(), 0);
    qw_close_clipboard();
    EXPECT_FALSE(qw_close_clipboard());
}

TEST_F(QwClip, DestroyingTheOwnerRendersEverythingFirst) {
    ASSERT_TRUE(qw_open_clipboard(a));
    qw_empty_clipboard();
    qw_set_clipboard_data(CF_UNICODETEXT, 0);
    qw_set_clipboard_data(CF_TEXT, 0);
    qw_close_clipboard();
    qw_destroy_window(a);
    EXPECT_EQ(qwclip_seen, (std::vector<std::pair<QwHwnd, uint32_t>>{{a, WM_RENDERALLFORMATS}}));
    EXPECT_EQ(qw_get_clipboard_owner(), 0u);
    EXPECT_TRUE(qw_is_clipboard_format_available(CF_UNICODETEXT));
    EXPECT_EQ(qw_count_clipboard_formats(), 1) << "CF_TEXT never rendered: dropped";
    EXPECT_TRUE(qw_is_clipboard_format_available(CF_TEXT)) << "made of CF_UNICODETEXT when asked for";
    ASSERT_TRUE(qw_open_clipboard(b));
    EXPECT_EQ(read_text(qw_get_clipboard_data(CF_UNICODETEXT)), u"all");
    qw_close_clipboard();
}

TEST_F(QwClip, GlobalMemory) {
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    ASSERT_NE(g, 0u);
    EXPECT_GT(g, 512u);
    EXPECT_EQ(qw_global_size(g), 8u);
    char *p = static_cast<char *>(qw_global_lock(g));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[7], 0);
    memcpy(p, "abcdefgh", 8);
    EXPECT_EQ(qw_global_realloc(g, 16, GMEM_MOVEABLE), 0u);  // locked
    EXPECT_FALSE(qw_global_unlock(g));
    EXPECT_EQ(qw_global_realloc(g, 16, GMEM_MOVEABLE), g);
    EXPECT_EQ(qw_global_size(g), 16u);
    p = static_cast<char *>(qw_global_lock(g));
    EXPECT_EQ(std::string(p, 8), "abcdefgh");
    EXPECT_EQ(p[15], 0);
    qw_global_unlock(g);
    EXPECT_EQ(qw_global_free(g), 0u);
    EXPECT_EQ(qw_global_free(g), g);
    EXPECT_EQ(qw_global_lock(g), nullptr);
    EXPECT_EQ(qw_global_size(g), 0u);
    // More than can be held is refused, and leaves no block behind.
    size_t live = qw_global_count();
    EXPECT_EQ(qw_global_alloc(GMEM_MOVEABLE, SIZE_MAX), 0u);
    EXPECT_EQ(qw_global_count(), live);
}

std::vector<std::u16string> qwclip_dialog_classes;
std::vector<uint64_t> qwclip_commands;
QwWndProc qwclip_dialog_prev, qwclip_check_prev;
int64_t qwclip_box_check;
int64_t qwclip_dialog_sub(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) qwclip_commands.push_back(wp);
    if (msg == WM_USER) qwclip_commands.push_back(9999);
    return qw_call_window_proc(qwclip_dialog_prev, h, msg, wp, lp);
}
int64_t qwclip_check_sub(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == BM_SETCHECK) qwclip_box_check = (int64_t)wp;
    return qw_call_window_proc(qwclip_check_prev, h, msg, wp, lp);
}
// The hook sees the dialog and its controls; on the dialog it subclasses it, posts it a
// message of its own and adds a check box (id 77) that it watches.
bool qwclip_dialog_hook(QwHwnd h, const char16_t *cls) {
    qwclip_dialog_classes.push_back(cls);
    if (std::u16string(cls) == u"#32770") {
        qw_set_create_hook(nullptr);
        qwclip_dialog_prev = (QwWndProc)(intptr_t)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)qwclip_dialog_sub);
        qw_post(h, WM_USER, 0, 0);
        QwHwnd box = qw_create_window(0, u"Button", u"Do not ask again", WS_CHILD, 0, 0, 10, 10, h, 77, 0);
        qwclip_check_prev = (QwWndProc)(intptr_t)qw_set_window_long(box, GWL_WNDPROC, (int64_t)(intptr_t)qwclip_check_sub);
        qw_set_create_hook(qwclip_dialog_hook);
    }
    return true;
}

TEST_F(QwClip, MessageBoxesTakeScriptedAnswers) {
    qwclip_dialog_classes.clear();
    qwclip_commands.clear();
    qw_set_create_hook(qwclip_dialog_hook);
    qwt_answer(IDNO, 77);
    size_t before = qw_window_count();
    EXPECT_EQ(qw_message_box(a, u"Save changes?", u"Quorva", MB_YESNOCANCEL), IDNO);
    qw_set_create_hook(nullptr);
    EXPECT_EQ(qwclip_dialog_classes,
              (std::vector<std::u16string>{u"#32770", u"Static", u"Button", u"Button", u"Button"}));
    // The posted message was dispatched before the answer's command.
    EXPECT_EQ(qwclip_commands, (std::vector<uint64_t>{9999, (uint64_t)IDNO}));
    EXPECT_EQ(qw_window_count(), before);
    EXPECT_EQ(qwt_answers_left(), 0u);
}

TEST_F(QwClip, MessageBoxTicksTheCheckBoxAndWithoutScriptAnswersTheDefault) {
    qw_set_create_hook(qwclip_dialog_hook);
    qwt_answer(IDOK);
    qwclip_box_check = -1;
    EXPECT_EQ(qw_message_box(0, u"t", u"c", MB_OKCANCEL), IDOK);
    EXPECT_EQ(qwclip_box_check, -1);  // no tick asked
    qwt_answer(IDCANCEL, 77);
    EXPECT_EQ(qw_message_box(0, u"t", u"c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(qwclip_box_check, 1);
    qw_set_create_hook(nullptr);
    // No script: standard error gets the title and text; the default button answers.
    fflush(stderr);
    int saved = dup(2);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    dup2(p[1], 2);
    int32_t answer = qw_message_box(0, u"Really?", u"Quorva", MB_YESNO | MB_DEFBUTTON2);
    int32_t plain = qw_message_box(0, u"x", nullptr, MB_OK);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(p[1]);
    char buf[64] = {};
    ssize_t n = read(p[0], buf, sizeof buf - 1);
    close(p[0]);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(plain, IDOK);
    EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "Quorva\nReally?\nError\nx\n");
}

}  // namespace
