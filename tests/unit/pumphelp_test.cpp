// The session helpers: the interrupt check of long output (heap 4, registers kept aside), the
// raw character reader of ⎕ARBIN, a key through the translate table from the keyboard queue,
// clearing the console input line and the names of the system commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/channel.h"
#include "files/trans.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "session/fdio.h"
#include "session/pump.h"
#include "session/pumphelp.h"
#include "testfiles.h"

namespace {

int pumphelp_heap_seen = -1;
Word pumphelp_regs_seen[11];

int64_t pumphelp_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) {
        pumphelp_heap_seen = ws_current_heap();
        for (int i = 1; i <= 10; i++) pumphelp_regs_seen[i] = reg_ctx.regs[i].value;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

std::vector<char32_t> pumphelp_written;
void pumphelp_put(char32_t c) { pumphelp_written.push_back(c); }

class PumpHelp : public ::testing::Test {
protected:
    QwHwnd win = 0;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        KeyQueue.head = KeyQueue.count = 0;
        QwClassInfo c{u"PumpHelpWin", pumphelp_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        win = qw_create_window(0, u"PumpHelpWin", u"", 0, 0, 0, 100, 100, 0, 0, 0);
    }
    void TearDown() override {
        KeyQueue.head = KeyQueue.count = 0;
        qwt_reset();
        qwt_clock_from_setting();
        harness_end();
    }
};

TEST_F(PumpHelp, InterruptCheckPumpsOnHeap4WithRegistersAside) {
    pumphelp_heap_seen = -1;
    int32_t interval = set_pump_interval(0);
    qw_post(win, WM_USER, 0, 0);
    EXPECT_FALSE(pump_check_interrupt());  // interval 0: never pumped
    EXPECT_EQ(pumphelp_heap_seen, -1);
    set_pump_interval(200);
    msg_pump_pending(1);
    pumphelp_heap_seen = -1;
    EXPECT_FALSE(pump_check_interrupt());  // nothing queued
    EXPECT_EQ(pumphelp_heap_seen, -1);
    Rslt() = ws_word(pk_int_scalar(7));
    reg_ctx.regs[10].value = ws_word(pk_int_scalar(8));
    Word r3 = Rslt(), r10 = reg_ctx.regs[10].value;
    qw_post(win, WM_USER, 0, 0);
    int before = ws_select_heap(5);
    EXPECT_FALSE(pump_check_interrupt());
    EXPECT_EQ(ws_current_heap(), 5);
    ws_select_heap(before);
    EXPECT_EQ(pumphelp_heap_seen, 4);
    for (int i = 1; i <= 10; i++) EXPECT_EQ(pumphelp_regs_seen[i], 0u) << i;
    EXPECT_EQ(Rslt(), r3);
    EXPECT_EQ(reg_ctx.regs[10].value, r10);
    slot_release(&Rslt());
    slot_release(&reg_ctx.regs[10].value);
    intr_weak = 1;
    EXPECT_TRUE(pump_check_interrupt());
    intr_weak = 0;
    set_pump_interval(interval);
}

TEST_F(PumpHelp, ArbinReadCharOnARedirectedFile) {
    std::string path = test_temp_dir("pumphelp_test_") + "/in";
    write_file(path, "a\nb");
    int o = open(path.c_str(), O_RDONLY);
    int fd = fcntl(o, F_DUPFD, 3);
    close(o);
    fd_io_reset();
    std::vector<int32_t> got;
    for (int i = 0; i < 5; i++) got.push_back(arbin_read_char(fd, 0));
    EXPECT_EQ(got, (std::vector<int32_t>{'a', 13, 'b', 0, 0}));
    close(fd);
    fd_io_reset();
}

TEST_F(PumpHelp, TranslateReadTakesTheQueueHead) {
    TtRawSource before = tt_raw_source;
    EXPECT_EQ(kbd_translate_read(0, 0), TT_CODE_NONE);
    ASSERT_EQ(kbd_queue_push(65), 1);
    EXPECT_EQ(kbd_translate_read(0, 0), 65);
    EXPECT_EQ(KeyQueue.count, 0);
    ASSERT_EQ(kbd_queue_push(18), 1);
    EXPECT_EQ(kbd_translate_read(0, 0), TT_CODE_NONE);
    EXPECT_EQ(KeyQueue.count, 0);
    EXPECT_EQ(tt_raw_source, before);
}

TEST_F(PumpHelp, ClearLineAndCommandNames) {
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = pumphelp_put;
    pumphelp_written.clear();
    term_line_reset();
    EXPECT_EQ(tty_clear_line(), 0);
    EXPECT_TRUE(pumphelp_written.empty());
    term_line.text[0] = U'x';
    term_line.length = term_line.cursor = 1;
    EXPECT_EQ(tty_clear_line(), 0);
    EXPECT_EQ(pumphelp_written, std::vector<char32_t>{13});
    EXPECT_EQ(term_line.length, 0);
    channel_put_char = saved;

    syscmd_name_list();
    Word *v = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(v), BK_NESTED);
    ASSERT_EQ(ws_array_count(v), 32);
    auto name = [&](int i) {
        Word *item = ws_ptr(ws_array_data(v)[i]);
        EXPECT_EQ(ws_elem_type(item), ET_CHAR16);
        const char16_t *c = reinterpret_cast<const char16_t *>(ws_array_data(item));
        return std::u16string(c, (size_t)ws_array_count(item));
    };
    EXPECT_EQ(name(0), u")CLEAR");
    EXPECT_EQ(name(22), u")SH");
    EXPECT_EQ(name(31), u")SIC");
    slot_release(&Rslt());
}

}  // namespace
