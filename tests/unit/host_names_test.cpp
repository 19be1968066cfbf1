// Session host services on names: host_resolve_name (dotted paths from #, ## and ⎕SE, and its
// failures) and host_scan_names (names tokenised as a line; the rank check); ⎕LOAD refused
// while a class script is being fixed.
#include <gtest/gtest.h>

#include "harness.h"
#include "app.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/host.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/copy.h"

namespace {

// Runs a direct call as the main loop's errors would see it: the error number, or 0.
template <class Body> uint32_t guarded(Body body) {
    err_main_started = 1;
    uint32_t en = err_guarded(body);
    err_main_started = 0;
    return en;
}

Word text_word(const std::u16string &s) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, s.size());
    memcpy(ws_array_data(v), s.data(), s.size() * 2);
    return ws_word(v);
}

// Resolves the name: the symbol found (uncounted) or null, with the error number and line.
Word *resolve(const std::u16string &name, uint32_t *en) {
    pi_reg_set(REG_RARG, text_word(name));
    *en = guarded([] { host_resolve_name(); });
    Word *sym = *en ? nullptr : ws_ptr(Rarg());
    slot_release(&Rarg());
    return sym;
}

TEST(HostNames, ResolveFollowsSpaces) {
    harness_begin();
    harness_run({u"'a' ⎕NS ''", u"a.v←1", u"'b' a.⎕NS ''", u"a.b.w←2", u"top←3"});
    struct Case {
        std::u16string name, from;
        int value;  // the value of the name found; -1 a system name; 0 DOMAIN ERROR 518
    } cases[] = {
        {u"a.v", u"", 1},     {u"#.a.b.w", u"", 2},   {u"top", u"", 3},
        {u"##.top", u"a", 3}, {u"#.top", u"a.b", 3},  {u"##.v", u"a.b", 1},
        {u"a.nosuch", u"", 0}, {u"top.v", u"", 0},    {u"⎕SE", u"", -1},
    };
    for (const Case &c : cases) {
        if (!c.from.empty()) harness_run({u"⎕CS '" + c.from + u"'"});
        uint32_t en;
        Word *sym = resolve(c.name, &en);
        if (!c.from.empty()) harness_run({u"⎕CS '#'"});
        if (!c.value) {
            EXPECT_EQ(en, EN_DOMAIN);
            EXPECT_EQ(err_last.line, HOST_LINE_NAME_MISSING);
            continue;
        }
        ASSERT_EQ(en, 0u);
        ASSERT_NE(sym, nullptr);
        if (c.value < 0) continue;
        EXPECT_EQ(pk_item_as_int(ws_ptr(sym[SYM_VALUE]), 0, 0), c.value);
    }
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

TEST(HostNames, ResolveRefusesNoName) {
    harness_begin();
    pi_reg_set(REG_RARG, ws_word(pk_int_scalar(5)));
    EXPECT_EQ(guarded([] { host_resolve_name(); }), EN_DOMAIN);
    EXPECT_EQ(err_last.line, HOST_LINE_NAME_NOT_CHARS);
    slot_release(&Rarg());
    Word *m = pk_alloc_matrix(ET_CHAR8, 1, 1);
    ws_array_data(m)[0] = 'a';
    pi_reg_set(REG_RARG, ws_word(m));
    EXPECT_EQ(guarded([] { host_resolve_name(); }), EN_RANK);
    EXPECT_EQ(err_last.line, HOST_LINE_NAME_RANK);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

TEST(HostNames, ScanNames) {
    harness_begin();
    // A matrix's rows are joined by blanks: two names, each once in the list.
    Word *m = pk_alloc_matrix(ET_CHAR8, 2, 3);
    memcpy(ws_array_data(m), "abcxy ", 6);
    pi_reg_set(REG_RARG, ws_word(m));
    ASSERT_EQ(guarded([] { host_scan_names(); }), 0u);
    EXPECT_EQ(pi_kind(Rarg()), BK_SIMPLE);  // the tokenised line
    EXPECT_EQ((ws_ptr(reg_ctx.scratch)[2] >> 4) & 0xFFF, 2u);
    slot_release(&reg_ctx.scratch);
    slot_release(&Rarg());
    Word *cube = ws_alloc_array(ET_CHAR8, 3, 1);
    cube[3] = cube[4] = cube[5] = 1;
    pi_reg_set(REG_RARG, ws_word(cube));
    EXPECT_EQ(guarded([] { host_scan_names(); }), EN_DOMAIN);
    EXPECT_EQ(err_last.line, HOST_LINE_NAMES_RANK);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

// ⎕LOAD refuses while the frame of a class script being fixed lies above the newest suspended
// function (the fixer pushes it; it is pushed by hand here), and loads as usual otherwise: a
// missing workspace then gives its own DOMAIN ERROR.
TEST(HostNames, LoadRefusedWhileFixingAClass) {
    harness_begin();
    auto load_line = [] {
        pi_reg_set(REG_RARG, text_word(u"nosuch_workspace"));
        uint32_t en = guarded([] { quad_load(); });
        slot_release(&Rarg());
        EXPECT_EQ(en, EN_DOMAIN);
        return std::make_pair(std::string(err_last_record().source), err_last_record().line);
    };
    const auto missing = load_line();
    EXPECT_NE(missing.second, HOST_LINE_LOAD_CLASS);
    EXPECT_EQ(class_fix_frame(), nullptr);
    Word *fixing = frame_push(0xAA, 5, 0);
    EXPECT_EQ(class_fix_frame(), fixing);
    EXPECT_EQ(load_line(), std::make_pair(std::string("host"), (int32_t)HOST_LINE_LOAD_CLASS));
    EXPECT_EQ(err_last_record().detail, 37);
    // Below a suspended function the frame belongs to an older level: not this load's concern.
    harness_run({u"⎕FX 'r←f' 'r←÷0'", u"f"});
    EXPECT_EQ(class_fix_frame(), nullptr);
    EXPECT_EQ(load_line(), missing);
    harness_run({u"→"});  // the cut-back takes the older frames with it
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

// ⎕OFF while a class script is being fixed: refused with its own message, before the left
// argument is taken, so the exit code stays as it was.
TEST(HostNames, ExitRefusedWhileFixingAClass) {
    harness_begin();
    const int code = app_exit_code;
    frame_push(0xAA, 5, 0);
    pi_reg_set(REG_LARG, ws_word(pk_int_scalar(3)));
    EXPECT_EQ(guarded([] { quad_off(); }), EN_DOMAIN);
    EXPECT_EQ(std::string(err_last_record().source), "quadcons");
    EXPECT_EQ(err_last_record().line, 165);
    EXPECT_EQ(err_last_record().detail, 37);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Cannot exit when fixing a class");
    EXPECT_EQ(app_exit_code, code);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

}  // namespace
