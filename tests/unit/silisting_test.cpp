// State-indicator listings and the error report: lines run through the harness leave suspended
// functions on the FrameList, which the listing and the report then read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "core/parseint.h"
#include "core/trap.h"
#include "editor/silisting.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"

namespace {

struct SiListing : ::testing::Test {
    void SetUp() override {
        harness_begin();
        harness_capture_channel();
    }
    void TearDown() override {
        harness_release_channel();
        harness_run({u"→", u"→", u"→"});
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

struct Collected {
    std::vector<std::u16string> lines;
    std::vector<int> frames;
    int stop_after = -1;     // answer 0 after this many frame lines
    bool raise = false;      // raise WS FULL at the first frame line
};

int collect(SiListSink *s) {
    Collected *c = static_cast<Collected *>(s->target);
    c->frames.push_back(s->frame);
    if (s->flags & SIL_CLEAR) return 1;
    if (c->raise) err_raise(EN_WS_FULL, 0, 0, "test", 1);
    if (!(s->flags & SIL_COUNT_ONLY)) c->lines.push_back(s->text);
    return c->stop_after < 0 || (int)c->lines.size() < c->stop_after;
}

// A sink that collects into c.
SiListSink sink_for(Collected *c, char16_t *text, int size, int flags = 0) {
    SiListSink s{};
    s.line = collect;
    s.target = c;
    s.text = text;
    s.size = size;
    s.flags = flags;
    return s;
}

const std::vector<std::u16string> Nested = {
    u"⎕FX 'r←g x' 'r←x' 'r←1÷x'",
    u"⎕FX 'f' 'g 0'",
    u"f",
};

TEST_F(SiListing, StackTextListsInnermostFirstWithPathAndMark) {
    harness_run(Nested);
    Collected c;
    EXPECT_EQ(si_stack_text(collect, &c), 1);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0], u"#.g[2]*r←1÷x");
    EXPECT_EQ(c.lines[1], u"#.f[1] g 0");
    EXPECT_EQ(c.frames, (std::vector<int>{-1, 0, 1}));
}

// The listing under a heap moved at every allocation: the level's frame and the function's
// body and names are held by roots with counts of their own (uncounted, the workspace check at
// the listing's first allocation found holders without counts: system error 4).
TEST_F(SiListing, ListingAcrossAMovingHeap) {
    harness_run(Nested);
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    Collected c;
    int done = si_stack_text(collect, &c);
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_GT(ws_compactions, compactions + 2) << "the heap moved while the levels were listed";
    EXPECT_EQ(done, 1);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0], u"#.g[2]*r←1÷x");
    EXPECT_EQ(c.lines[1], u"#.f[1] g 0");
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(SiListing, CallbackStopsAndCountOnlyBuildsNothing) {
    harness_run(Nested);
    char16_t text[SI_LIST_CHARS];
    Collected c;
    c.stop_after = 1;
    SiListSink s = sink_for(&c, text, SI_LIST_CHARS);
    EXPECT_EQ(si_list_build(&s), 1);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], u"g[2]*r←1÷x");  // no path without flag 2

    Collected k;
    SiListSink n = sink_for(&k, text, SI_LIST_CHARS, SIL_COUNT_ONLY);
    text[0] = u'Z';
    text[1] = 0;
    EXPECT_EQ(si_list_build(&n), 1);
    EXPECT_TRUE(k.lines.empty());
    EXPECT_EQ(k.frames, (std::vector<int>{-1, 0, 1}));
}

TEST_F(SiListing, ErrorInsideTheWalkLeavesEverythingAsBefore) {
    harness_run(Nested);
    Word frames = reg_ctx.frame_list, space = root_slot(RT_CURRENT_SPACE);
    LocalRoot *roots = roots_head;
    Word regs[11];
    for (int i = 0; i < 11; i++) regs[i] = reg_ctx.regs[i].value;
    ErrHook hook = err_hook;
    char16_t text[SI_LIST_CHARS];
    Collected c;
    c.raise = true;
    SiListSink s = sink_for(&c, text, SI_LIST_CHARS);
    int started = err_main_started;
    err_main_started = 1;  // the error takes the road of a running session
    EXPECT_EQ(si_list_build(&s), 0);
    err_main_started = started;
    EXPECT_EQ(s.error, (uint32_t)EN_WS_FULL);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
    EXPECT_EQ(roots_head, roots);
    EXPECT_EQ(err_hook, hook);
    for (int i = 0; i < 11; i++) EXPECT_EQ(reg_ctx.regs[i].value, regs[i]) << i;
    EXPECT_EQ(census_faults(), 0);
}

TEST_F(SiListing, ShortBufferCutsTheLine) {
    harness_run(Nested);
    char16_t text[6];
    Collected c;
    SiListSink s = sink_for(&c, text, 6, SIL_PATH);
    si_list_build(&s);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0], u"#.g[2");
}

std::u16string take(char16_t *s) { return s ? std::u16string(s) : u"(null)"; }

TEST_F(SiListing, ErrorReportOfADefinedFunction) {
    harness_run({u"⎕FX 'h' 'a←1' 'a←1 2[3]'", u"h"});
    ErrorReport r{};
    char16_t *source = error_report_fill(&r, EN_INDEX);
    EXPECT_EQ(source, r.source);
    EXPECT_EQ(take(r.message), u"Function \"h\" caused a \"INDEX ERROR\" on line 2");
    EXPECT_EQ(take(r.stack), u"h[2]\r\n");
    std::u16string src = take(r.source);
    {
        std::string narrow;
        for (char16_t ch : src) narrow += ch < 128 ? (char)ch : '~';
        EXPECT_NE(src.find(u"[1]   a←1\r\n[2]   a←1 2[3]\r\n"), std::u16string::npos) << narrow;
    }
    for (size_t i = 0; i < src.size(); i++) {
        if (src[i] == u'\r') {
            EXPECT_EQ(src[i + 1], u'\n');
        }
    }
    error_report_free(&r);
    EXPECT_EQ(r.message, nullptr);
    EXPECT_EQ(r.source, nullptr);

    char16_t *m = error_report_message(777);
    EXPECT_EQ(take(m), u"Function \"h\" caused an Error 777 on line 2");
    free(m);
}

TEST_F(SiListing, ErrorReportWithEmptyStackAndInADfn) {
    ErrorReport r{};
    error_report_fill(&r, EN_DOMAIN);
    EXPECT_EQ(take(r.message), u"DOMAIN ERROR");
    EXPECT_EQ(take(r.stack), u"Stack not available.\r\n On line zero of a function?\r\n Error has been []Signalled?");
    EXPECT_EQ(take(r.source), u"Source not available (On line zero of a function?)\r\n");
    error_report_free(&r);

    harness_run({u"d←{1÷⍵}", u"d 0"});
    error_report_fill(&r, EN_DOMAIN);
    EXPECT_EQ(take(r.message), u"DOMAIN ERROR");
    EXPECT_EQ(take(r.source), u"Source not available (On line zero of a function?)\r\n");
    error_report_free(&r);
}

// The line builder on the dfn value itself (a dfn frame is its value's block once called): a
// dfn typed on one line lists at line 0 as the single-line form, whatever the mark.
TEST_F(SiListing, OneLineDfnListsAsSingleLineDfn) {
    harness_run({u"d←{1÷⍵}"});
    Word d = harness_value(u"d");
    ASSERT_TRUE(d);
    char16_t text[SI_LIST_CHARS];
    Collected c;
    SiListSink s = sink_for(&c, text, SI_LIST_CHARS);
    s.frame = -1;
    si_line_dfn(&s, ws_ptr(d), 0, 1);
    s.flags = SIL_PATH;
    si_line_dfn(&s, ws_ptr(d), 0, 0);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0], u"d{ Single-Line Dfn }");
    EXPECT_EQ(c.lines[1], u"#.d{ Single-Line Dfn }");
    EXPECT_EQ(c.frames, (std::vector<int>{0, 1}));
}

TEST_F(SiListing, ThreadLocationIsTheInnermostLevel) {
    char16_t text[SI_THREAD_CHARS];
    threads_location_text(text);
    EXPECT_EQ(std::u16string(text), u"(no stack)");
    harness_run(Nested);
    threads_location_text(text);
    EXPECT_EQ(std::u16string(text), u"*g[2] r←1÷x");

    // A thread that has not started yet.
    Collected c;
    SiListSink s = sink_for(&c, text, SI_THREAD_CHARS);
    s.thread_state = 13;
    si_location_fn(&s, pi_top_frame(), 2, 1);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], u"--Not Yet Started--");
}

// A dfn of several lines lists as name, [n], mark and statement; its thread location gives the
// thread's number first and, with the path, the thread's state in parentheses.
TEST_F(SiListing, MultiLineDfnFrameAndItsThreadLocation) {
    harness_run({u"⎕FX 'md←{' '⍺←1' '  1÷⍵' '}'", u"md 0"});
    Collected c;
    EXPECT_EQ(si_stack_text(collect, &c), 1);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], u"#.md[2]*1÷⍵");

    char16_t text[SI_THREAD_CHARS];
    Collected l;
    SiListSink s = sink_for(&l, text, SI_THREAD_CHARS);
    threads_location(&s);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0], u"0: md[2] 1÷⍵");
    Collected p;
    s = sink_for(&p, text, SI_THREAD_CHARS, SIL_PATH);
    threads_location(&s);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0], u"0: (Session) #.md[2] 1÷⍵");
}

// The scalar integer a name holds, or -1.
int64_t scalar_of(const char16_t *name) {
    Word v = harness_value(name);
    return v && ws_is_block(v) ? pk_item_as_int(ws_ptr(v), 0, -1) : -1;
}

// The first error number of the current trap table, or -1.
int64_t trap_first_number() {
    Word t = trap_current_table();
    if (!ws_is_block(t) || ws_array_count(ws_ptr(t)) == 0) return -1;
    Word entry = ws_array_data(ws_ptr(t))[0];
    Word numbers = ws_array_data(ws_ptr(entry))[0];
    return ws_is_block(numbers) ? pk_item_as_int(ws_ptr(numbers), 0, -1) : -1;
}

// The global view: a name localised in two nested functions shows its global value while the
// view holds and its innermost value afterwards; so do one localised beside ⎕TRAP and ⎕TRAP
// itself. An empty state indicator changes nothing.
TEST_F(SiListing, GlobalViewShowsTheOutermostValues) {
    EXPECT_EQ(si_reset_expose(), 0);
    harness_run({u"x←7 ⋄ y←8 ⋄ ⎕TRAP←⊂11 'S'",
                 u"⎕FX 'o;x;y;⎕TRAP' 'x←1 ⋄ y←1 ⋄ ⎕TRAP←⊂5 ''S'' ⋄ i'", u"⎕FX 'i;x' 'x←2' '÷0'", u"o"});
    EXPECT_EQ(scalar_of(u"x"), 2);
    EXPECT_EQ(trap_first_number(), 5);
    LocalRoot exposed;
    roots_link(&exposed, si_reset_expose());
    EXPECT_EQ(scalar_of(u"x"), 7);
    EXPECT_EQ(scalar_of(u"y"), 8);
    EXPECT_EQ(trap_first_number(), 11);
    si_reset_restore(&exposed.value);
    roots_unlink(&exposed);
    EXPECT_EQ(scalar_of(u"x"), 2);
    EXPECT_EQ(scalar_of(u"y"), 1);
    EXPECT_EQ(trap_first_number(), 5);
    EXPECT_EQ(census_faults(), 0);
}


// The ⎕IO of the space a root holds, as its own system variables hold it, or -1.
int64_t space_io(const LocalRoot &space) {
    Word *ns = ns_space_of(space.value);
    if (!ns) return -1;
    Word *cell = sysvar_cell_in(SVN_IO, ns[NS_SYSVARS]);
    return cell && ws_is_block(*cell) ? pk_item_as_int(ws_ptr(*cell), 0, -1) : -1;
}

// ⎕IO localised by a function that runs in #.a is exchanged in #.a's system variables; #'s own
// ⎕IO is not touched. A ⎕CS # in the session moves the suspended function and its local ⎕IO to
// #, and the exchange follows it there.
TEST_F(SiListing, GlobalViewSwapsSystemVariablesInTheFunctionsSpace) {
    harness_run({u"'a'⎕NS ''", u"a.⎕IO←1 ⋄ ⎕IO←1", u"a.⎕FX 'f;⎕IO' '⎕IO←0' '÷0'"});
    LocalRoot a, root;
    roots_link(&a, ws_counted(harness_value(u"a")));
    roots_link(&root, ws_counted(root_slot(RT_ROOT_SPACE)));
    harness_run({u"a.f"});
    for (bool moved : {false, true}) {
        if (moved) harness_run({u"⎕CS #"});
        LocalRoot &runs = moved ? root : a, &other = moved ? a : root;
        EXPECT_EQ(space_io(runs), 0) << moved;
        EXPECT_EQ(space_io(other), 1) << moved;
        LocalRoot exposed;
        roots_link(&exposed, si_reset_expose());
        EXPECT_NE(exposed.value, 0u);
        EXPECT_EQ(space_io(runs), 1) << moved;
        EXPECT_EQ(space_io(other), 1) << moved;
        si_reset_restore(&exposed.value);
        roots_unlink(&exposed);
        EXPECT_EQ(space_io(runs), 0) << moved;
        EXPECT_EQ(space_io(other), 1) << moved;
    }
    for (LocalRoot *r : {&root, &a}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
    EXPECT_EQ(census_faults(), 0);
}

}  // namespace
