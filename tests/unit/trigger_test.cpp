// Triggers: the pending list, its drain through the main loop, table triggers and the argument
// namespace. A table is armed by hand (the trigger function in " TRIGGER", bit 10 on its
// entries), as the script fixer will arm it.
#include <gtest/gtest.h>

#include <string>

#include "core/aplmain.h"
#include "core/parse.h"
#include "core/si.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "names/trigger.h"

namespace {

struct Trigger : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        slot_release(&root_slot(RT_PENDING_TRIGGERS));
        harness_end();
    }

    // Arms the table of the space named space with the function named fn.
    static void arm(const char16_t *space, const char16_t *fn) {
        Word value = harness_symbol(fn)[SYM_VALUE];  // looked up in # before entering space
        ns_push_frame();
        ns_enter_symbol_space(harness_symbol(space));
        trig_set_table_trigger(value);
        Word *root = ws_ptr(root_slot(RT_SYMTAB));
        for (Word *p = symtab_next(root, nullptr); p; p = symtab_next(root, p)) p[2] |= SYMF_ROOT_COPY;
        root[2] |= SYMF_ROOT_COPY;
        ns_pop_frame();
    }
    static Word *member(const char16_t *space, const char16_t *name) {
        ns_push_frame();
        ns_enter_symbol_space(harness_symbol(space));
        Word *e = harness_symbol(name);
        ns_pop_frame();
        return e;
    }
    static Word *root_of(const char16_t *space) {
        Word *e = member(space, u"x");
        while (e[SYM_RIGHT]) e = ws_ptr(e[SYM_RIGHT]);
        return e;
    }
};

// Stores into a watched table run its trigger function with the argument namespace: the name,
// no OldValue or NewValue for a table's record; a niladic trigger function gets nothing. An
// entry inserted later carries bit 10, and a localised name (bit 29) queues nothing.
TEST_F(Trigger, TableTriggerRunsOnStores) {
    HarnessRun setup = harness_run({u"w←⎕NS ''", u"w.x←0", u"log←⍬", u"⎕FX 'tf a' '#.log,←⊂a.Name (⎕NC''a.OldValue'') (⎕NC''a.NewValue'')'"});
    ASSERT_TRUE(setup.errors.empty());
    arm(u"w", u"tf");
    HarnessRun run = harness_run({u"w.x←1 ⋄ w.y←2", u"⍴log"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "2\n");
    EXPECT_NE(member(u"w", u"y")[2] & SYMF_ROOT_COPY, 0u) << "inserted after arming";
    EXPECT_EQ(root_slot(RT_PENDING_TRIGGERS), 0);
    EXPECT_EQ(harness_run({u"(⊃¨log)≡(,'x')(,'y')", u"(∊1↓¨log)≡0 0 0 0"}).output, "1\n1\n");

    harness_run({u"count←0", u"⎕FX 'tn' '#.count+←1'"});
    arm(u"w", u"tn");
    EXPECT_EQ(harness_run({u"w.x←5 ⋄ w.x←6 ⋄ count"}).output, "2\n");

    member(u"w", u"x")[2] |= SYMF_SHADOWED;
    EXPECT_EQ(harness_run({u"w.x←7 ⋄ count"}).output, "2\n");
}

// Records queued before a drain run newest first; one with a new value and no old one gets
// NewValue and no OldValue. A drain of an empty list pushes nothing.
TEST_F(Trigger, QueuedRecordsNewestFirst) {
    harness_run({u"w←⎕NS ''", u"w.(a b)←0", u"log←⍬", u"⎕FX 'tf a' '#.log,←⊂a.Name (⎕NC''a.OldValue'') (⎕NC''a.NewValue'')'"});
    arm(u"w", u"tf");
    Word frames = reg_ctx.frame_list;
    trig_dispatch(LA_NEXT_TOKEN, 0);
    EXPECT_EQ(reg_ctx.frame_list, frames) << "an empty drain pushes nothing";

    Word value = ws_word(pk_int_scalar(42));
    trig_queue(member(u"w", u"a"), nullptr, &value, 1);
    trig_queue(member(u"w", u"b"), nullptr, nullptr, 1);
    slot_release(&value);
    HarnessRun run = harness_run({u"(⊃¨log)≡,¨'ba'", u"(∊1↓¨log)≡0 0 0 2"});
    EXPECT_EQ(run.output, "1\n1\n");
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(reg_ctx.frame_list, frames);
}

// A trigger function that has been erased runs nothing; the table loses " TRIGGER" and bit 10,
// and later stores queue nothing.
TEST_F(Trigger, ErasedTriggerFunction) {
    harness_run({u"w←⎕NS ''", u"w.x←0", u"count←0", u"⎕FX 'tn' '#.count+←1'"});
    arm(u"w", u"tn");
    EXPECT_EQ(harness_run({u"w.x←1 ⋄ count"}).output, "1\n");
    harness_run({u"⎕EX 'tn'"});
    HarnessRun run = harness_run({u"w.x←2 ⋄ count", u"w.⎕NL ⍳20"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output.substr(0, 2), "1\n");
    EXPECT_EQ(root_of(u"w")[2] & SYMF_ROOT_COPY, 0u);
    EXPECT_EQ(member(u"w", u"x")[2] & SYMF_ROOT_COPY, 0u);
    ns_push_frame();
    ns_enter_symbol_space(harness_symbol(u"w"));
    Word *gone = sym_lookup(u" TRIGGER", 8, ET_CHAR16, sym_probe, 0);
    EXPECT_TRUE(!gone || sym_class(gone) == NC_UNDEFINED);
    ns_pop_frame();
    harness_run({u"w.x←3"});
    EXPECT_EQ(root_slot(RT_PENDING_TRIGGERS), 0);
}

// An error inside a trigger function leaves the records not yet run queued; they run at the
// next safe point, and the flag bytes the drain interrupted come back.
TEST_F(Trigger, ErrorInsideATrigger) {
    harness_run({u"w←⎕NS ''", u"w.(a b c)←0", u"log←⍬", u"tf←{#.log,←⊂⍵.Name ⋄ ⍵.Name≡,'b':÷0 ⋄ 0}"});
    arm(u"w", u"tf");
    for (const char16_t *name : {u"a", u"b", u"c"}) trig_queue(member(u"w", name), nullptr, nullptr, 1);
    Word frames = reg_ctx.frame_list;
    HarnessRun run = harness_run({u"0"});
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(harness_run({u"log≡,¨'cba'"}).output, "1\n");
    EXPECT_EQ(root_slot(RT_PENDING_TRIGGERS), 0);
    EXPECT_EQ(reg_ctx.frame_list, frames);

    // The flag bytes of the statement the drain interrupted come back: its value is shown.
    trig_queue(member(u"w", u"a"), nullptr, nullptr, 1);
    EXPECT_EQ(harness_run({u"1+2"}).output, "3\n");
}

// Records queued by the last statement of a line run before the session reads the next line:
// none is left queued once the lines are done, wherever the store happened. A thread that ends
// right after its store leaves its records to the session thread, which runs them while it
// waits for input.
TEST_F(Trigger, InputWaitRunsWhatTheLineQueued) {
    harness_run({u"w←⎕NS ''", u"w.(x y)←0", u"w.v←⍳3", u"⎕FX 'tn' '⎕←''fired'''", u"⎕FX 'f' 'w.x←1'", u"g←{w.y←⍵}"});
    arm(u"w", u"tn");
    struct Case {
        std::u16string line;
        const char *shown;
    } const cases[] = {
        {u"w.x←1", "fired\n"},
        {u"w.x←1 ⋄ w.y←2", "fired\nfired\n"},
        {u"w.x←1 ⋄ 'next'", "fired\nnext\n"},
        {u"f", "fired\n"},
        {u"g 3", "fired\n"},
        {u"w.v[1]←0", "fired\n"},
        {u"g&3", "fired\n"},
        {u"{w.x←⍵}&1", "fired\n"},
    };
    for (const Case &c : cases) {
        HarnessRun run = harness_run({c.line});
        size_t k = &c - cases;
        EXPECT_TRUE(run.errors.empty()) << k;
        EXPECT_EQ(run.output, c.shown) << k;
        EXPECT_EQ(root_slot(RT_PENDING_TRIGGERS), 0) << k;
    }
}

}  // namespace
