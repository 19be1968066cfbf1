// Execute: the jump into the main loop with the execute frames on top, the end of the line,
// empty texts and modes, the left argument (spaces, dotted names, timing pairs), execute
// timing driven as the evaluator drives it, the tokeniser timing, the scan-failure hook and
// the table of errors raised from "stack".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "census.h"
#include "core/aplmain.h"
#include "core/exec.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

// Arms the control recovery point as the main loop does and runs body, which jumps there;
// answers the action it came with (-1 if body returned).
__attribute__((noinline)) int arrive(void (*body)()) {
    volatile int armed = 0;
    int action = ctx_setjmp(&interp_control_point);
    if (armed) return action;
    armed = 1;
    body();
    return -1;
}

Word *text(const std::u16string &s) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)s.size());
    memcpy(ws_array_data(v), s.data(), s.size() * 2);
    return v;
}
Word *ints(std::initializer_list<Word> shape, std::initializer_list<int32_t> items) {
    Word *v = ws_alloc_array(ET_INT32, (int)shape.size(), (Word)items.size());
    int k = 0;
    for (Word s : shape) v[3 + k++] = s;
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (int32_t i : items) *d++ = i;
    return v;
}
Word *int_scalar(int32_t v) { return ints({}, {v}); }
Word *dbl_scalar(double x) { return testheap_array(ET_DOUBLE, {}, {ti_double(x)}); }

bool is_space_frame(const Word *f) { return f && (f[2] & 0xFFFF) == SPACE_FRAME_TYPE; }
bool is_exec_frame(const Word *f) {
    return f && frame_class(f) == FC_FN && frame_subtype(f) == FNF_EXECUTE;
}

// What the error cut-back will do: frames above the base popped by class.
void cut_back() {
    for (Word *f; (f = pi_top_frame()) && frame_class(f) != FC_BASE;) {
        if (frame_class(f) == FC_FN) si_pop_fn_frame();
        else if (frame_class(f) == FC_CONTEXT) si_pop_context();
        else if (is_space_frame(f)) ns_pop_frame();
        else frame_pop();
    }
}

void exec_run() { exec_text(EXEC_RUN); }
void line_ended() { exec_text(EXEC_LINE_ENDED); }

struct Exec : ::testing::Test {
    Word root = 0;
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        memset(interp_flags, 0, sizeof interp_flags);
        interp_flags[IFB_RESULT_WANTED] = 1;  // as a statement begins
        TimingModeFlag = 0;
        root = root_slot(RT_CURRENT_SPACE);
    }
    void TearDown() override {
        cut_back();
        reg_release_all();
        slot_release(&reg_ctx.regs[REG_LINE].value);
        slot_release(&reg_ctx.local_names);
        TimingModeFlag = 0;
        EXPECT_EQ(census_faults(), 0);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

TEST_F(Exec, RunsTheLineFromTheControlPointAndFinishesWhenItEnds) {
    // The caller's own line and names, current while ⍎ is applied.
    Word *caller = text(u"caller");
    reg_ctx.regs[REG_LINE].value = ws_word(caller);
    reg_ctx.regs[REG_LINE].pos = ws_word(caller) + 37;
    Word *names = ws_alloc_words(4);
    names[1] = 1;
    names[2] = BK_PTRLIST;
    names[3] = 0;
    reg_ctx.local_names = ws_word(names);
    Rarg() = ws_word(text(u"a+1"));

    ASSERT_EQ(arrive(exec_run), LA_STATEMENT);
    Word *f = pi_top_frame();
    ASSERT_TRUE(is_exec_frame(f));
    EXPECT_TRUE(f[2] & FN_FRAME_BIT);
    EXPECT_EQ(f[FNW_LINE_NO], EXEC_MODE_ANY);
    EXPECT_EQ(f[FNW_LINE], ws_word(caller));
    EXPECT_EQ(f[FNW_CURSOR], 37);
    EXPECT_EQ(caller[1], 1);  // held by the frame alone again after the tokenisation
    EXPECT_EQ(names[1], 1);
    Word *s = testheap_frame_below(f);
    ASSERT_TRUE(is_space_frame(s));
    EXPECT_EQ(s[SPACE_FRAME_SPACE], root);
    EXPECT_EQ(frame_class(testheap_frame_below(s)), FC_BASE);
    Word *line = ws_ptr(reg_ctx.regs[REG_LINE].value);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(tok_bytes(line)[0], TK_LINE_START);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].pos,
              reinterpret_cast<Word>(tok_bytes(line) + tok_byte_count(line) - 1));
    EXPECT_NE(reg_ctx.local_names, ws_word(names));
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(interp_flags[IFB_EVAL_INPUT], interp_flags[IFB_RESULT_WANTED]);

    Rslt() = ws_word(int_scalar(2));
    ASSERT_EQ(arrive(line_ended), LA_APPLIED);
    EXPECT_EQ(frame_class(pi_top_frame()), FC_BASE);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, ws_word(caller));
    EXPECT_EQ(reg_ctx.regs[REG_LINE].pos, ws_word(caller) + 37);
    EXPECT_EQ(reg_ctx.local_names, ws_word(names));
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root);
    EXPECT_NE(Rslt(), 0);
}

TEST_F(Exec, ACharacterScalarIsRavelled) {
    Rarg() = ws_word(testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'x')}));
    ASSERT_EQ(arrive(exec_run), LA_STATEMENT);
    EXPECT_TRUE(is_exec_frame(pi_top_frame()));
}

// Empty text: no value and nothing pushed; an I-beam 85 mode wants a result: error 85.
TEST_F(Exec, EmptyText) {
    struct Case {
        int kind;
        uint32_t number;
    };
    const Case cases[] = {{EXEC_RUN, 0}, {EXEC_IBEAM_RESULT, EN_EXEC_NO_RESULT},
                          {EXEC_IBEAM_NO_RESULT, EN_EXEC_NO_RESULT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Word frames = reg_ctx.frame_list;
        Rarg() = ws_word(text(u""));
        Larg() = ws_word(text(u"ns"));
        static int kind;
        kind = c.kind;
        int action = -1;
        AplErr e = apl_catch([&] { action = arrive([] { exec_text(kind); }); });
        EXPECT_EQ(e.number, c.number);
        if (c.number) {
            EXPECT_EQ(e.source, "stack");
            EXPECT_EQ(e.line, EXEC_LINE_EMPTY);
        } else {
            EXPECT_EQ(action, LA_APPLIED);
        }
        EXPECT_EQ(reg_ctx.frame_list, frames);
        EXPECT_EQ(Larg(), 0);
        EXPECT_EQ(Rarg(), 0);
        EXPECT_EQ(Rslt(), 0);
    }
}

// I-beam 85: 0 wants a result (flag byte 0 := 2), 1 wants none (:= 0); without a value when
// the line ends both are error 85.
TEST_F(Exec, IbeamModes) {
    struct Case {
        int32_t left;
        Word mode;
        uint8_t byte0;
        bool value;
    };
    const Case cases[] = {{0, EXEC_MODE_RESULT, 2, true}, {1, EXEC_MODE_NO_RESULT, 0, true},
                          {0, EXEC_MODE_RESULT, 2, false}, {1, EXEC_MODE_NO_RESULT, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.value);
        interp_flags[IFB_RESULT_WANTED] = 1;
        Larg() = ws_word(int_scalar(c.left));
        Rarg() = ws_word(text(u"1"));
        PFUNCTION() = ws_word(int_scalar(85));
        int action = -1;
        AplErr e = apl_catch([&] { action = arrive(ibeam_execute); });
        ASSERT_FALSE(e.raised);
        ASSERT_EQ(action, LA_STATEMENT);
        EXPECT_EQ(PFUNCTION(), 0);
        EXPECT_EQ(Larg(), 0);
        EXPECT_EQ(pi_top_frame()[FNW_LINE_NO], c.mode);
        EXPECT_EQ(interp_flags[IFB_RESULT_WANTED], c.byte0);
        EXPECT_EQ(interp_flags[IFB_EVAL_INPUT], c.byte0);
        if (c.value) Rslt() = ws_word(int_scalar(1));
        e = apl_catch([&] { action = arrive(line_ended); });
        if (c.value) {
            EXPECT_FALSE(e.raised);
            EXPECT_EQ(action, LA_APPLIED);
        } else {
            EXPECT_EQ(e.number, EN_EXEC_NO_RESULT);
            EXPECT_EQ(e.line, EXEC_LINE_NO_RESULT);
        }
        EXPECT_EQ(frame_class(pi_top_frame()), FC_BASE);
        EXPECT_EQ(interp_flags[IFB_RESULT_WANTED], 1);  // the caller's again
        slot_release(&Rslt());
    }
}

// The line runs in the space the left argument gives; the one before is current afterwards.
TEST_F(Exec, LeftArgumentSpace) {
    Held outer(ns_create(harness_insert_symbol(u"outer")));
    ns_set_current(outer.root.value);
    Held inner(ns_create(harness_insert_symbol(u"inner")));
    ns_set_current(root);
    struct Case {
        const char16_t *name;  // null: the space's reference
        Word *space;
    };
    const Case cases[] = {{nullptr, inner.array()}, {u"outer.inner", inner.array()},
                          {u"outer", outer.array()}, {u"#.outer.inner.##", outer.array()},
                          {u"", ws_ptr(root)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? (int)std::char_traits<char16_t>::length(c.name) : -1);
        if (c.name) {
            Larg() = ws_word(text(c.name));
        } else {
            Larg() = inner.array()[NS_OWN_REF];
            ws_add_ref(Larg());
        }
        Rarg() = ws_word(text(u"x"));
        ASSERT_EQ(arrive(exec_run), LA_STATEMENT);
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), ws_word(c.space));
        EXPECT_EQ(Larg(), 0);
        Rslt() = ws_word(int_scalar(0));
        ASSERT_EQ(arrive(line_ended), LA_APPLIED);
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root);
        slot_release(&Rslt());
    }
}

// A dotted name that stops at a variable is VALUE ERROR; the cut-back makes the space that
// was current before the call current again.
TEST_F(Exec, NameOfNoSpaceIsValueError) {
    Held outer(ns_create(harness_insert_symbol(u"outer")));
    ns_set_current(outer.root.value);
    Word *v = harness_insert_symbol(u"v");
    v[SYM_VALUE] = ws_word(int_scalar(3));
    sym_set_class(v, NC_VARIABLE);
    ns_set_current(root);
    Larg() = ws_word(text(u"outer.v"));
    Rarg() = ws_word(text(u"1"));
    AplErr e = apl_catch([] { arrive(exec_run); });
    EXPECT_EQ(e.number, EN_VALUE);
    EXPECT_EQ(e.line, EXEC_LINE_NO_SPACE);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), outer.root.value);
    ASSERT_TRUE(is_space_frame(pi_top_frame()));
    EXPECT_EQ(pi_top_frame()[SPACE_FRAME_SPACE], root);
    cut_back();
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root);
}

// Every error of "stack": the arguments set up, the entry, what is raised.
enum Entry { RUN, UP_LEVEL, IBEAM_85, IBEAM_9401 };
struct EntryErrCase {
    const char *what;
    Entry entry;
    void (*setup)();
    uint32_t number;
    int32_t detail;
    int32_t line;
};

Word *many_names(int n) {
    std::u16string s;
    for (int i = 0; i < n; i++) {
        std::string t = "n" + std::to_string(i) + " ";
        s.append(t.begin(), t.end());
    }
    return text(s);
}

const EntryErrCase ErrCases[] = {
    {"numeric text", RUN, [] { Rarg() = ws_word(ints({2}, {1, 2})); }, EN_DOMAIN, 0, 1634},
    {"no text", RUN, [] {}, EN_DOMAIN, 0, 1634},
    {"nested text", RUN,
     [] {
         Word *n = ws_alloc_array(ET_POINTER, 1, 1);
         ws_array_data(n)[0] = ws_word(text(u"a"));
         Rarg() = ws_word(n);
     },
     EN_DOMAIN, 0, 1634},
    {"character matrix", RUN,
     [] { Rarg() = ws_word(testheap_array(ET_CHAR8, {1, 1}, {ti_int(ET_CHAR8, 'a')})); },
     EN_RANK, 0, 1643},
    {"record that is no reference", RUN,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(frame_new(0, 0, 0));
     },
     EN_DOMAIN, 0, 1692},
    {"nested left argument", RUN,
     [] {
         Rarg() = ws_word(text(u"1"));
         Word *n = ws_alloc_array(ET_POINTER, 1, 1);
         ws_array_data(n)[0] = ws_word(text(u"a"));
         Larg() = ws_word(n);
     },
     EN_DOMAIN, 0, 1694},
    {"function left argument", RUN,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = TK_PLUS;
     },
     EN_DOMAIN, 0, 1694},
    {"unknown space name", RUN,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(text(u"nosuch"));
     },
     EN_VALUE, 0, 1667},
    {"numbers outside timing mode", RUN,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({2}, {3, 2}));
     },
     EN_DOMAIN, 0, 1686},
    {"timing matrix", RUN,
     [] {
         TimingModeFlag = 1;
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({2, 1}, {3, 2}));
     },
     EN_RANK, 0, 1673},
    {"timing of three", RUN,
     [] {
         TimingModeFlag = 1;
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({3}, {3, 2, 1}));
     },
     EN_LENGTH, 0, 1674},
    {"timing doubles", RUN,
     [] {
         TimingModeFlag = 1;
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(testheap_array(ET_DOUBLE, {2}, {ti_double(3), ti_double(2)}));
     },
     EN_DOMAIN, 0, 1677},
    {"negative repetitions", RUN,
     [] {
         TimingModeFlag = 1;
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({2}, {3, -2}));
     },
     EN_DOMAIN, 0, 1682},
    {"801 samples", RUN,
     [] {
         TimingModeFlag = 1;
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({2}, {801, 1}));
     },
     EN_LIMIT, 0, 1683},
    {"full name list", RUN, [] { Rarg() = ws_word(many_names(4096)); }, EN_LIMIT, 0, 1730},
    {"I-beam 85 vector", IBEAM_85,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({1}, {0}));
     },
     EN_RANK, 41, 1593},
    {"I-beam 85 monadic", IBEAM_85, [] { Rarg() = ws_word(text(u"1")); }, EN_RANK, 41, 1593},
    {"I-beam 85 with 2", IBEAM_85,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(int_scalar(2));
     },
     EN_DOMAIN, 41, 1594},
    {"I-beam 86 negative", UP_LEVEL,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(int_scalar(-1));
     },
     EN_DOMAIN, 41, 1625},
    {"I-beam 86 fraction", UP_LEVEL,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(dbl_scalar(0.5));
     },
     EN_DOMAIN, 41, 1625},
    {"I-beam 86 monadic", UP_LEVEL, [] { Rarg() = ws_word(text(u"1")); }, EN_DOMAIN, 41, 1625},
    {"9401 monadic", IBEAM_9401, [] { Rarg() = ws_word(text(u"1")); }, EN_DOMAIN, 23, 1545},
    {"9401 matrix", IBEAM_9401,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({1, 2}, {1, 1}));
     },
     EN_RANK, 0, 1546},
    {"9401 scalar text", IBEAM_9401,
     [] {
         Rarg() = ws_word(testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'a')}));
         Larg() = ws_word(ints({2}, {1, 1}));
     },
     EN_RANK, 0, 1546},
    {"9401 three", IBEAM_9401,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({3}, {1, 1, 1}));
     },
     EN_LENGTH, 0, 1547},
    {"9401 doubles", IBEAM_9401,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(testheap_array(ET_DOUBLE, {2}, {ti_double(1), ti_double(1)}));
     },
     EN_DOMAIN, 0, 1550},
    {"9401 numeric text", IBEAM_9401,
     [] {
         Rarg() = ws_word(ints({1}, {1}));
         Larg() = ws_word(ints({2}, {1, 1}));
     },
     EN_DOMAIN, 0, 1550},
    {"9401 negative", IBEAM_9401,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({2}, {-1, 1}));
     },
     EN_DOMAIN, 0, 1555},
    {"9401 801", IBEAM_9401,
     [] {
         Rarg() = ws_word(text(u"1"));
         Larg() = ws_word(ints({2}, {801, 1}));
     },
     EN_LIMIT, 0, 1556},
    {"9401 full name list", IBEAM_9401,
     [] {
         Rarg() = ws_word(many_names(4096));
         Larg() = ws_word(ints({2}, {1, 1}));
     },
     EN_LIMIT, 0, 1574},
};

TEST_F(Exec, Errors) {
    for (const EntryErrCase &c : ErrCases) {
        SCOPED_TRACE(c.what);
        c.setup();
        static Entry entry;
        entry = c.entry;
        AplErr e = apl_catch([] {
            switch (entry) {
            case RUN: arrive(exec_run); break;
            case UP_LEVEL: arrive([] { exec_text(EXEC_UP_LEVEL); }); break;
            case IBEAM_85: arrive(ibeam_execute); break;
            case IBEAM_9401: exec_time_scan(); break;
            }
        });
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.source, "stack");
        EXPECT_EQ(e.line, c.line);
        // A failed tokenisation pops its frame; others are the cut-back's.
        if (c.line == 1730 || c.line == 1574) {
            EXPECT_FALSE(is_exec_frame(pi_top_frame()));
        }
        cut_back();
        reg_release_all();
        TimingModeFlag = 0;
        EXPECT_EQ(census_faults(), 0);
    }
}

TEST_F(Exec, UpLevelZeroRunsHere) {
    Larg() = ws_word(int_scalar(0));
    Rarg() = ws_word(text(u"1"));
    ASSERT_EQ(arrive([] { exec_text(EXEC_UP_LEVEL); }), LA_STATEMENT);
    EXPECT_TRUE(is_exec_frame(pi_top_frame()));
    EXPECT_EQ(Larg(), 0);
}

// The evaluator's part is played here: each arrival with LA_STATEMENT is one run of the
// line, whose end comes back through exec_text (1).
TEST_F(Exec, Timing) {
    struct Case {
        int32_t samples, reps;
        int runs;
    };
    const Case cases[] = {{3, 2, 8}, {0, 1, 1}, {2, 0, 0}, {1, 3, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " x " << c.reps);
        exec_set_timing_mode(1);
        Larg() = ws_word(ints({2}, {c.samples, c.reps}));
        Rarg() = ws_word(text(u"1+1"));
        int action = arrive(exec_run);
        int runs = 0;
        while (action == LA_STATEMENT) {
            ASSERT_LT(runs, 100);
            runs++;
            EXPECT_EQ(pi_top_frame()[FNW_SPARE], EXEC_TIMING_MARK);
            if (runs == 1) {
                // A plain execute inside the timed line is no repetition of it, and a second
                // timed one is refused.
                Rarg() = ws_word(text(u"2"));
                ASSERT_EQ(arrive(exec_run), LA_STATEMENT);
                Rslt() = ws_word(int_scalar(2));
                ASSERT_EQ(arrive(line_ended), LA_APPLIED);
                slot_release(&Rslt());
                Rarg() = ws_word(text(u"2"));
                Larg() = ws_word(ints({2}, {1, 1}));
                AplErr e = apl_catch([] { arrive(exec_run); });
                EXPECT_EQ(e.line, EXEC_LINE_NUMERIC);
                ns_pop_frame();
                reg_release_all();
            }
            Rslt() = ws_word(int_scalar(2));
            action = arrive(line_ended);
        }
        EXPECT_EQ(action, LA_APPLIED);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(TimingModeFlag, 0);
        EXPECT_EQ(frame_class(pi_top_frame()), FC_BASE);
        Word *r = ws_ptr(Rslt());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ws_elem_type(r), ET_INT32);
        EXPECT_EQ(ws_rank(r), 1);
        EXPECT_EQ(ws_array_count(r), c.samples);
        for (Word i = 0; i < c.samples; i++)
            EXPECT_GE(reinterpret_cast<int32_t *>(ws_array_data(r))[i], 0);
        slot_release(&Rslt());
    }
}

TEST_F(Exec, TokeniserTiming) {
    Word *line = text(u"caller");
    reg_ctx.regs[REG_LINE].value = ws_word(line);
    Larg() = ws_word(ints({2}, {2, 3}));
    Rarg() = ws_word(text(u"a+b×c"));
    AplErr e = apl_catch(exec_time_scan);
    ASSERT_FALSE(e.raised);
    Word *r = ws_ptr(Rslt());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ws_elem_type(r), ET_INT32);
    EXPECT_EQ(ws_array_count(r), 2);
    EXPECT_EQ(Larg(), 0);
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, ws_word(line));
    EXPECT_EQ(frame_class(pi_top_frame()), FC_BASE);
    slot_release(&Rslt());
}

// An error inside the tokeniser reaches exec_scan_failed (the main loop is running): the
// execute frame goes, and the hook that was installed before gets the error.
TEST_F(Exec, ScanFailureHook) {
    static int calls;
    static uint32_t seen;
    calls = 0;
    RecoveryPoint point;
    err_main_point = &point;
    err_main_started = 1;
    err_hook = [](uint32_t en) {
        calls++;
        seen = en;
    };
    Rarg() = ws_word(text(std::u16string(300, u'(')));
    int v = err_try(&point, [] { arrive(exec_run); });
    err_main_started = 0;
    err_main_point = nullptr;
    EXPECT_EQ(v, 1);
    EXPECT_EQ(err_last.number, EN_LIMIT);
    EXPECT_EQ(std::string(err_last.source), "scan");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, EN_LIMIT);
    EXPECT_EQ(err_hook, nullptr);
    EXPECT_TRUE(is_space_frame(pi_top_frame()));
    // Without an error the hook before is back afterwards.
    ErrHook before = [](uint32_t) {};
    err_hook = before;
    cut_back();
    reg_release_all();  // as the error path does
    Rarg() = ws_word(text(u"1"));
    ASSERT_EQ(arrive(exec_run), LA_STATEMENT);
    EXPECT_EQ(err_hook, before);
    err_hook = nullptr;
}

}  // namespace
