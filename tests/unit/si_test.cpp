// State-indicator frames: context and function frames and what their pops give back, WS FULL
// on a push, word frames, localisation frames, the queries over the FrameList, the defined-
// function and dfn helpers, and the error-location record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "names/functions/locals.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "testheap.h"
#include "wsimage/image.h"

namespace {

int32_t int_of(Word v) { return (int32_t)ws_array_data(ws_ptr(v))[0]; }

void set_value(Word *sym, Word *v, int cls) {
    slot_release(&sym[SYM_VALUE]);
    sym[SYM_VALUE] = ws_word(v);
    sym_set_class(sym, cls);
}

// A name list of the given entries (counted), count 1 for the caller.
Word *name_list(std::initializer_list<Word *> entries) {
    Word *l = locals_new((int)entries.size());
    int i = 0;
    for (Word *e : entries) {
        e[1]++;
        l[3 + i++] = ws_word(e);
    }
    l[2] |= (Word)i << 4;
    return l;
}

// A line of token bytes (103 first) laid out as a TokenLine, count 1.
Word *token_line(std::vector<uint8_t> bytes) {
    Word *v = ws_alloc_array(ET_CHAR8, 1, TOKEN_HEADER_BYTES + (Word)bytes.size());
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(v));
    memset(d, 0, TOKEN_HEADER_BYTES);
    memcpy(d + TOKEN_HEADER_BYTES, bytes.data(), bytes.size());
    return v;
}

// A defined function named by entry 0 of its list: header (kind 3) with the name list in
// word 3 and a body (raw data) in word 4 whose line table gives each line's last-byte offset.
Word *defined_fn(Word *names, std::vector<uint16_t> line_ends) {
    Word lines = (Word)line_ends.size();
    Word *body = ws_alloc_words(3 + (lines + 1) / 2 + 2);
    body[1] = 1;
    body[2] = BK_RAW | lines << 4;
    for (Word i = 0; i < lines; i++) {
        uint32_t e = (uint32_t)line_ends[i] << 16 | (i == 0 ? TOKEN_FIRST_NAME << 4 : 0);
        memcpy(reinterpret_cast<uint8_t *>(body + 3) + 4 * i, &e, 4);
    }
    Held b(body);
    Word *fn = ws_alloc_words(12);
    fn[1] = 1;
    fn[2] = BK_FNBODY;
    memset(fn + 3, 0, 9 * sizeof(Word));
    names[1]++;
    fn[3] = ws_word(names);
    body[1]++;
    fn[4] = b.root.value;
    return fn;
}

// Pops any frame above the base the way its class asks.
void pop_to_base() {
    for (Word *f; (f = ws_ptr(reg_ctx.frame_list)) && frame_class(f) != FC_BASE;) {
        if (frame_class(f) == FC_FN) si_pop_fn_frame();
        else if (frame_class(f) == FC_CONTEXT) si_pop_context();
        else if (frame_class(f) == FC_LOCALS) si_pop_locals();
        else if ((f[2] & 0xFFFF) == SPACE_FRAME_TYPE) ns_pop_frame();
        else frame_pop();
    }
}

// A clear workspace; afterwards every count must match its holders (nothing leaked).
struct Si : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        memset(interp_flags, 0, sizeof interp_flags);
    }
    void TearDown() override {
        pop_to_base();
        reg_release_all();
        slot_release(&reg_ctx.regs[REG_LINE].value);
        slot_release(&reg_ctx.local_names);
        slot_release(&root_slot(RT_PENDING_FN));
        slot_release(&root_slot(RT_ERROR_LOCATION));
        slot_release(&root_slot(RT_DIAGNOSTICS));
        EXPECT_EQ(census_faults(), 0);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

// ---- Context frames ----

TEST_F(Si, ContextFrameMovesOperandsAndKeepsFlagByteZeroOnPop) {
    Word *l = testheap_int_scalar(1), *r = testheap_int_scalar(2), *fn = testheap_int_scalar(3);
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    PFUNCTION() = ws_word(fn);
    uint8_t saved[INTERP_FLAG_BYTES];
    for (int i = 0; i < INTERP_FLAG_BYTES; i++) interp_flags[i] = saved[i] = (uint8_t)(i + 1);
    si_push_context(1);
    Word *f = pi_top_frame();
    EXPECT_EQ(frame_class(f), FC_CONTEXT);
    EXPECT_EQ(frame_subtype(f), 1);
    EXPECT_EQ(ws_block_words(f), CONTEXT_FRAME_WORDS);
    EXPECT_EQ(f[CTXW_LARG], ws_word(l));
    EXPECT_EQ(f[CTXW_RARG], ws_word(r));
    EXPECT_EQ(f[CTXW_PFUNCTION], ws_word(fn));
    EXPECT_EQ(Larg(), 0);
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(PFUNCTION(), 0);
    EXPECT_EQ(interp_flags[IFB_SELECTIVE], 0);
    EXPECT_EQ(memcmp(f + CTXW_FLAGS, saved, INTERP_FLAG_BYTES), 0);

    // The nested evaluation changes every byte; the pop keeps byte 0 and the bits of 14, 18.
    memset(interp_flags, 0x40, sizeof interp_flags);
    si_push_context(0);  // a second level in between, popped first
    si_pop_context();
    si_pop_context();
    EXPECT_EQ(Larg(), ws_word(l));
    EXPECT_EQ(Rarg(), ws_word(r));
    EXPECT_EQ(PFUNCTION(), ws_word(fn));
    for (int i = 0; i < INTERP_FLAG_BYTES; i++) {
        uint8_t want = i == IFB_RESULT_WANTED                   ? 0x40
                       : i == IFB_DEFERRED || i == IFB_PROPERTY ? (uint8_t)(saved[i] | 0x40)
                                                                : saved[i];
        EXPECT_EQ(interp_flags[i], want) << "byte " << i;
    }
    slot_release(&PFUNCTION());
}

// A popped context frame gives its words to the next small blocks of the line, wherever it lies
// below the rover, and the rover stays where the blocks made meanwhile put it (the next blocks
// after the frame's words come from there); never off a reservation, nor for a frame still held.
TEST_F(Si, PoppedContextFrameGivesItsWordsToTheNextBlocks) {
    struct Case {
        const char *what;
        Word after;       // words of a block made after the push, alive past the pop
        bool reserve;     // a reservation made after that block
        bool held;        // the frame has a second holder
        bool reused;      // the next blocks take the frame's words
    } cases[] = {
        {"a small block after it", 5, false, false, true},
        {"a reservation after it", 5, true, false, false},
        {"a second holder", 5, false, true, false},
        {"a large block after it", 80, false, false, true},
    };
    for (const Case &c : cases) {
        si_push_context(1);
        Word *f = pi_top_frame();
        LocalRoot after;
        roots_link(&after, ws_word(ws_alloc_array(ET_INT32, 1, 2 * (c.after - 4))));
        if (c.reserve) ws_reserve_next(8);
        Word *rover = ws_heap.rover;
        LocalRoot held;
        roots_link(&held, 0);
        if (c.held) {
            ws_add_ref(ws_word(f));
            held.value = ws_word(f);
        }
        si_pop_context();
        EXPECT_EQ(ws_heap.rover, rover) << c.what;
        // Two blocks of 4 words, then one the frame's last 4 cannot hold.
        Word *p = ws_alloc_words(4), *q = ws_alloc_words(4), *r = ws_alloc_words(5);
        EXPECT_EQ(p, c.reused ? f : rover) << c.what << ": the next block's words";
        EXPECT_EQ(q, c.reused ? f + 4 : rover + 4) << c.what << ": the block after it";
        EXPECT_EQ(r, c.reused ? rover : rover + 8) << c.what << ": a block too large for the rest";
        if (c.reused) {
            EXPECT_EQ(ws_heap.rover, rover + 5) << c.what;
        }
        ws_free_block(r);
        ws_free_block(q);
        ws_free_block(p);
        slot_release(&held.value);
        roots_unlink(&held);
        slot_release(&after.value);
        roots_unlink(&after);
        EXPECT_TRUE(testheap_walk_ok()) << c.what;
    }
}

// ---- Function frames ----

TEST_F(Si, FnFrameSavesTheCallersStateAndThePopGivesItBack) {
    Word *line = token_line({TK_LINE_START, 1, 2, 3});
    reg_ctx.regs[REG_LINE].value = ws_word(line);
    reg_ctx.regs[REG_LINE].pos = ws_word(line) + 50;
    Word *names = name_list({harness_insert_symbol(u"a")});
    reg_ctx.local_names = ws_word(names);
    root_slot(RT_PENDING_FN) = TK_PLUS;
    Word space = root_slot(RT_CURRENT_SPACE);
    Word space_count = ws_ptr(space)[1];
    uint8_t saved[INTERP_FLAG_BYTES];
    for (int i = 0; i < INTERP_FLAG_BYTES; i++) interp_flags[i] = saved[i] = (uint8_t)(0x81 + i);

    Word *f = si_push_fn_frame(FNF_RUNNING);
    EXPECT_EQ(frame_class(f), FC_FN);
    EXPECT_EQ(frame_subtype(f), FNF_RUNNING);
    EXPECT_TRUE(f[2] & FN_FRAME_BIT);
    EXPECT_EQ(ws_block_words(f), FN_FRAME_WORDS);
    EXPECT_EQ(f[FNW_LINE], ws_word(line));
    EXPECT_EQ(f[FNW_CURSOR], 50);
    EXPECT_EQ(f[FNW_NAMES], ws_word(names));
    EXPECT_EQ(f[FNW_PENDING], TK_PLUS);
    EXPECT_EQ(f[FN_FRAME_SPACE], space);
    EXPECT_EQ(ws_ptr(space)[1], space_count + 1);
    EXPECT_EQ(memcmp(f + FNW_FLAGS, saved, INTERP_FLAG_BYTES), 0);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    EXPECT_EQ(reg_ctx.local_names, 0);
    EXPECT_EQ(root_slot(RT_PENDING_FN), 0);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);  // the space stays current
    EXPECT_EQ(interp_flags[IFB_LINE_STARTED], 0);

    // The nested level's own line, names and pending function go with the pop.
    reg_ctx.regs[REG_LINE].value = ws_word(token_line({TK_LINE_START}));
    reg_ctx.local_names = ws_word(name_list({harness_insert_symbol(u"b")}));
    root_slot(RT_PENDING_FN) = ws_word(testheap_int_scalar(9));
    memset(interp_flags, 0x10, sizeof interp_flags);
    si_pop_fn_frame();
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, ws_word(line));
    EXPECT_EQ(reg_ctx.regs[REG_LINE].pos, ws_word(line) + 50);
    EXPECT_EQ(reg_ctx.local_names, ws_word(names));
    EXPECT_EQ(root_slot(RT_PENDING_FN), TK_PLUS);
    EXPECT_EQ(ws_ptr(space)[1], space_count);
    for (int i = 0; i < INTERP_FLAG_BYTES; i++) {
        uint8_t want = i == IFB_CLASS_MEMBER                    ? 0
                       : i == IFB_DEFERRED || i == IFB_PROPERTY ? (uint8_t)(saved[i] | 0x10)
                                                                : saved[i];
        EXPECT_EQ(interp_flags[i], want) << "byte " << i;
    }
}

// Restoring the saved space is the caller's step.
TEST_F(Si, FnFramePopDoesNotMakeTheSavedSpaceCurrent) {
    Word root = root_slot(RT_CURRENT_SPACE);
    Held child(ns_create(nullptr));
    si_push_fn_frame(FNF_EXECUTE);
    ns_set_current(child.root.value);
    si_pop_fn_frame();
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), child.root.value);
    ns_set_current(root);
}

// The block is allocated before anything moves, so WS FULL changes nothing.
TEST(SiFull, PushMeetingWsFullLeavesTheFrameListUnchanged) {
    struct Case {
        const char *what;
        void (*push)();
    };
    const Case cases[] = {
        {"context", [] { si_push_context(0); }},
        {"function", [] { si_push_fn_frame(FNF_RUNNING); }},
        {"word", [] { frame_push_word(7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testheap_init(1 << 16);
        Word *base = ws_alloc_words(4);
        base[1] = 1;
        base[2] = BK_RECORD;
        base[3] = 0;
        reg_ctx.frame_list = ws_word(base);
        Word *line = ws_alloc_array(ET_CHAR8, 1, 8);
        reg_ctx.regs[REG_LINE].value = ws_word(line);
        reg_ctx.regs[REG_LINE].pos = ws_word(line) + 40;
        Rarg() = ws_word(ws_alloc_array(ET_INT32, 0, 1));
        Word largest = 0;
        for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
            if (p[0] > largest) largest = p[0];
        Word *filler = ws_alloc_array(ET_INT64, 1, largest - 4 - 5);  // leaves under 6 words
        Word rarg = Rarg();
        AplErr e = apl_catch(c.push);
        EXPECT_EQ(e.number, EN_WS_FULL);
        EXPECT_EQ(reg_ctx.frame_list, ws_word(base));
        EXPECT_EQ(base[3], 0);
        EXPECT_EQ(reg_ctx.regs[REG_LINE].value, ws_word(line));
        EXPECT_EQ(reg_ctx.regs[REG_LINE].pos, ws_word(line) + 40);
        EXPECT_EQ(Rarg(), rarg);
        (void)filler;
        testheap_free();
    }
}

TEST_F(Si, WordFramesAndSwappingTheTopTwo) {
    Word *base = pi_top_frame();
    frame_push_word(36);
    Word *w = pi_top_frame();
    EXPECT_EQ(ws_block_words(w), WORD_FRAME_WORDS);
    EXPECT_EQ(frame_class(w), FC_SERVICE);
    EXPECT_EQ(frame_subtype(w), 0);
    EXPECT_EQ(w[4], 0);
    frame_push_word(101);
    si_swap_top();
    EXPECT_EQ(frame_pop_word(), 36);
    EXPECT_EQ(frame_pop_word(), 101);
    EXPECT_EQ(pi_top_frame(), base);
    si_swap_top();  // the base alone: nothing to swap with
    EXPECT_EQ(pi_top_frame(), base);
}

// ---- Localisation ----

struct SiLocals : Si {
    // Pushes a localisation frame with room for n names.
    void push_locals(int n) {
        Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * n, FC_LOCALS, 0);
        f[4] = n;
        si_locals_filled = 0;
    }
    Word *triple(int i) { return pi_top_frame() + LOCALS_FIRST_TRIPLE + 3 * i; }
};

TEST_F(SiLocals, NameLocalisedTwiceEndsWithItsOldestValue) {
    Word *x = harness_insert_symbol(u"x");
    set_value(x, testheap_int_scalar(1), NC_VARIABLE);
    x[2] |= SYMF_ATTR30;
    Held names(name_list({x}));
    push_locals(2);
    si_localise_name(TOKEN_FIRST_NAME, ws_word(testheap_int_scalar(2)), NC_VARIABLE, names.array());
    EXPECT_EQ(int_of(x[SYM_VALUE]), 2);
    EXPECT_TRUE(x[2] & SYMF_SHADOWED);
    EXPECT_EQ(triple(0)[LOCT_SYMBOL], ws_word(x));
    EXPECT_EQ(int_of(triple(0)[LOCT_VALUE]), 1);
    EXPECT_EQ(triple(0)[LOCT_STATE], NC_VARIABLE | LOCS_ATTR30);
    si_localise_name(TOKEN_FIRST_NAME, ws_word(testheap_int_scalar(3)), NC_UNDEFINED, names.array());
    EXPECT_EQ(int_of(x[SYM_VALUE]), 3);
    EXPECT_EQ(sym_class(x), NC_UNDEFINED);
    EXPECT_EQ(triple(1)[LOCT_STATE], NC_VARIABLE | LOCS_ATTR30 | LOCS_SHADOWED);
    si_pop_locals();
    EXPECT_EQ(int_of(x[SYM_VALUE]), 1);
    EXPECT_EQ(sym_class(x), NC_VARIABLE);
    EXPECT_FALSE(x[2] & SYMF_SHADOWED);
    EXPECT_TRUE(x[2] & SYMF_ATTR30);
    set_value(x, nullptr, NC_UNDEFINED);
    x[2] &= ~SYMF_ATTR30;
}

// A class-2 value that is a symbol gives the name its outer value back, or no class.
TEST_F(SiLocals, SymbolValueKeepsTheOuterValue) {
    Word *x = harness_insert_symbol(u"x"), *y = harness_insert_symbol(u"y"), *marker = harness_insert_symbol(u"m");
    set_value(x, testheap_int_scalar(5), NC_VARIABLE);
    Held names(name_list({x, y}));
    push_locals(2);
    marker[1]++;
    si_localise_name(TOKEN_FIRST_NAME, ws_word(marker), NC_VARIABLE, names.array());
    marker[1]++;
    si_localise_name(TOKEN_FIRST_NAME + 1, ws_word(marker), NC_VARIABLE, names.array());
    EXPECT_EQ(int_of(x[SYM_VALUE]), 5);
    EXPECT_EQ(sym_class(x), NC_VARIABLE);
    EXPECT_EQ(y[SYM_VALUE], 0);
    EXPECT_EQ(sym_class(y), NC_UNDEFINED);
    si_pop_locals();
    EXPECT_EQ(int_of(x[SYM_VALUE]), 5);
    set_value(x, nullptr, NC_UNDEFINED);
}

// An entry of another space is looked up again in the current one.
TEST_F(SiLocals, EntryOfAnotherSpaceIsReboundByName) {
    Word root = root_slot(RT_CURRENT_SPACE);
    Held child(ns_create(nullptr));
    ns_set_current(child.root.value);
    Word *inner = harness_insert_symbol(u"z");
    Held names(name_list({inner}));
    ns_set_current(root);
    push_locals(1);
    si_localise_name(TOKEN_FIRST_NAME, ws_word(testheap_int_scalar(4)), NC_VARIABLE, names.array());
    Word *outer = ws_ptr(triple(0)[LOCT_SYMBOL]);
    EXPECT_NE(outer, inner);
    EXPECT_EQ(outer, harness_insert_symbol(u"z"));
    EXPECT_EQ(int_of(outer[SYM_VALUE]), 4);
    EXPECT_EQ(inner[SYM_VALUE], 0);
    si_pop_locals();
    EXPECT_EQ(outer[SYM_VALUE], 0);
}

// System variables live in their cells; a shared SysVarBlock is made private before the
// put-back, and ⎕FR's put-back re-selects the scalar tables.
TEST_F(SiLocals, SystemVariablesThroughTheirCells) {
    const int IO = 2, FR = 21, LX = 3, TRAP = 8;
    Word *sysnames = ws_ptr(root_slot(RT_SYSNAMES));
    Word block = root_slot(RT_SYSVARS);
    Word io_before = ws_array_data(ws_ptr(block))[SVB_IO];
    Word fr_before = ws_array_data(ws_ptr(block))[SVB_FR];
    Word lx_before = ws_array_data(ws_ptr(root_slot(14)))[0];
    Word trap_before = ws_array_data(ws_ptr(root_slot(14)))[3];
    push_locals(4);
    ws_add_ref(reg_ctx.shared_scalars[0]);
    si_localise_name(TOKEN_FIRST_NAME + IO, reg_ctx.shared_scalars[0], NC_SYSTEM, sysnames);
    si_localise_name(TOKEN_FIRST_NAME + FR, ws_word(testheap_int_scalar(1287)), NC_SYSTEM, sysnames);
    si_localise_name(TOKEN_FIRST_NAME + LX, ws_word(testheap_int_scalar(7)), NC_SYSTEM, sysnames);
    si_localise_name(TOKEN_FIRST_NAME + TRAP, ws_word(testheap_int_scalar(8)), NC_SYSTEM, sysnames);
    EXPECT_EQ(int_of(ws_array_data(ws_ptr(root_slot(14)))[3]), 8);
    EXPECT_EQ(ws_array_data(ws_ptr(block))[SVB_IO], reg_ctx.shared_scalars[0]);
    EXPECT_EQ(int_of(ws_array_data(ws_ptr(root_slot(14)))[0]), 7);
    EXPECT_EQ(triple(0)[LOCT_VALUE], io_before);
    EXPECT_EQ(triple(0)[LOCT_STATE], NC_SYSTEM);
    Held sharer(ws_ptr(block));  // a third holder: the block is shared with another space
    ws_add_ref(block);
    current_fr = 1287;
    si_pop_locals();
    Word now = root_slot(RT_SYSVARS);
    EXPECT_NE(now, block);
    EXPECT_EQ(ws_array_data(ws_ptr(now))[SVB_IO], io_before);
    EXPECT_EQ(ws_array_data(ws_ptr(now))[SVB_FR], fr_before);
    EXPECT_EQ(ws_array_data(ws_ptr(root_slot(14)))[0], lx_before);
    EXPECT_EQ(ws_array_data(ws_ptr(root_slot(14)))[3], trap_before);  // a plain cell for now
    EXPECT_EQ(current_fr, 645);
    Word *io = ws_ptr(sysnames[3 + IO]);
    EXPECT_EQ(sym_class(io), NC_SYSTEM);
    EXPECT_FALSE(io[2] & SYMF_SHADOWED);
}

// ---- Queries ----

// Builds a FrameList above the base from letters: E execute, L execute with lifted frames,
// I evaluated input, S suspended and R running function (both of fn), N SpaceFrame,
// C ContextFrame, W word frame, X localisation frame.
void push_frames(const char *spec, Word *fn) {
    for (const char *c = spec; *c; c++) {
        Word *f;
        switch (*c) {
        case 'E': si_push_fn_frame(FNF_EXECUTE); break;
        case 'L':
            f = si_push_fn_frame(FNF_EXECUTE);
            f[FNW_SIDE_CHAIN] = ws_word(frame_new(0, 0, 0));
            break;
        case 'I': si_push_fn_frame(FNF_INPUT); break;
        case 'S':
        case 'R':
            f = si_push_fn_frame(*c == 'S' ? FNF_SUSPENDED : FNF_RUNNING);
            fn[1]++;
            f[FNW_FUNCTION] = ws_word(fn);
            break;
        case 'N': ns_push_frame(); break;
        case 'C': si_push_context(0); break;
        case 'W': frame_push_word(0); break;
        case 'X': frame_push_class(LOCALS_FIRST_TRIPLE, FC_LOCALS, 0); break;
        }
    }
}

TEST_F(Si, ClassifyingTheFrameList) {
    struct Case {
        const char *frames;
        int input_kind;
        int innermost;  // subtype of si_innermost_fn_frame, -1 for none
        int state;      // si_fn_state of fn
    };
    const Case cases[] = {
        {"", 0, -1, 0},        {"E", 2, -1, 0},      {"S", 0, 8, 1},     {"R", 3, 9, 2},
        {"I", 1, -1, 0},       {"RL", 3, 9, 2},      {"ENXCW", 2, -1, 0}, {"SR", 3, 9, 2},
        {"SE", 2, 8, 1},       {"RI", 1, -1, 2},     {"SNW", 0, 8, 1},   {"LW", 0, -1, 0},
    };
    Held fn(testheap_array(ET_INT32, {}, {}));
    Held other(testheap_array(ET_INT32, {}, {}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        push_frames(c.frames, fn.array());
        EXPECT_EQ(si_input_kind(pi_top_frame()), c.input_kind);
        Word *in = si_innermost_fn_frame(pi_top_frame());
        EXPECT_EQ(in ? frame_subtype(in) : -1, c.innermost);
        EXPECT_EQ(si_fn_state(pi_top_frame(), fn.array()), c.state);
        EXPECT_EQ(si_fn_state(pi_top_frame(), other.array()), 0);
        pop_to_base();
    }
    EXPECT_EQ(si_input_kind(nullptr), 0);
}

TEST_F(Si, FrameOfATracerWindow) {
    si_push_fn_frame(FNF_RUNNING)[FNW_TRACER] = 5;
    Word *five = pi_top_frame();
    ns_push_frame();
    si_push_fn_frame(FNF_EXECUTE)[FNW_TRACER] = 7;
    Word *seven = pi_top_frame();
    EXPECT_EQ(si_frame_of_window(5), five);
    EXPECT_EQ(si_frame_of_window(7), seven);
    EXPECT_EQ(si_frame_of_window(6), nullptr);
    EXPECT_EQ(si_frame_of_window(0), nullptr);
}

TEST_F(Si, DefinedFunctionSymbolAndLineReload) {
    Word *f = harness_insert_symbol(u"f");
    Held names(name_list({f}));
    Held fn(defined_fn(names.array(), {40, 60, 75}));
    EXPECT_EQ(si_fn_symbol(fn.array()), f);
    // An external function names its symbol directly.
    Word *ext = ws_alloc_words(5);
    ext[1] = 1;
    ext[2] = BK_CODE;
    ext[3] = ws_word(f);
    ext[4] = 0;
    f[1]++;
    Held e(ext);
    EXPECT_EQ(si_fn_symbol(ext), f);

    Word *frame = si_push_fn_frame(FNF_RUNNING);
    frame[FNW_LINE_NO] = 2;
    frame[FNW_FUNCTION] = fn.root.value;
    frame[FNW_OWN_NAMES] = names.root.value;
    fn.array()[1]++;
    names.array()[1]++;
    si_reload_fn_line();
    Word body = fn.array()[4];
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, body);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].pos, body + 75);
    EXPECT_EQ(reg_ctx.local_names, names.root.value);
    si_pop_fn_frame();
}

// Records [0][hi][lo][code][111] at block offsets; a dfn frame points at one of them.
TEST_F(Si, DfnChainToItsBraces) {
    // Code bytes at block offsets 52 ({), 58 (guard), 64 (}), 70 (⋄, unlinked).
    const int A = TOKEN_LINE_START_OFFSET + 4, B = A + 6, C = B + 6, D = C + 6;
    std::vector<uint8_t> bytes = {TK_LINE_START, 0, 0, 0, CTL_LBRACE, TK_CONTROL, TK_PLUS,
                                  0, A >> 8, A & 255, CTL_GUARD, TK_CONTROL, TK_PLUS,
                                  0, B >> 8, B & 255, CTL_RBRACE_DFN, TK_CONTROL, TK_PLUS,
                                  0, 0, 0, CTL_DFN_DIAMOND, TK_CONTROL};
    Held line(token_line(bytes));
    ASSERT_EQ(*tok_at_offset(line.array(), C), CTL_RBRACE_DFN);
    Held dfn(frame_new(DFN_FRAME_SUBTYPE, 25, 15));
    line.array()[1]++;
    dfn.array()[DFN_LINE] = line.root.value;
    struct Case {
        Word from, open, close;
    };
    const Case cases[] = {{C, A, C}, {B, A, 0}, {A, A, 0}, {D, 0, 0}, {0, 0, 0}};
    for (const Case &c : cases) {
        dfn.array()[DFN_RECORD] = c.from;
        EXPECT_EQ(si_dfn_open_brace(dfn.array()), c.open) << c.from;
        EXPECT_EQ(si_dfn_close_code(dfn.array()), c.close) << c.from;
    }
}

// ---- The error-location record ----

struct SiErrLoc : Si {
    Word *line = nullptr, *names = nullptr;
    void current_line(Word cursor_offset) {
        parse_apply_offset = 0;  // outside any primitive (a line run by an earlier test may have left it)
        line = token_line({TK_LINE_START, TK_PLUS, TK_MINUS, TK_TIMES, TK_RPAREN});
        names = name_list({harness_insert_symbol(u"q")});
        reg_ctx.regs[REG_LINE].value = ws_word(line);
        Word data = ws_word(ws_array_data(line));
        reg_ctx.regs[REG_LINE].pos = cursor_offset < 0 ? 0 : data + cursor_offset;
        reg_ctx.local_names = ws_word(names);
    }
    Word *record() { return ws_ptr(root_slot(RT_ERROR_LOCATION)); }
};

TEST_F(SiErrLoc, Positions) {
    // No application is under way: a test run before in the same process may have left one.
    parse_apply_offset = 0;
    struct Case {
        Word offset;  // of the cursor from the data; -1 for no cursor
        Word pending;
        Word position;
    };
    const Case cases[] = {
        {TOKEN_HEADER_BYTES, 0, 1},           // on the 103: before the first token
        {TOKEN_HEADER_BYTES, TK_PLUS, 1},
        {-1, 0, 1},
        {TOKEN_HEADER_BYTES + 3, 0, TOKEN_HEADER_BYTES + 4},
        {TOKEN_HEADER_BYTES + 3, TK_PLUS, TOKEN_HEADER_BYTES + 5},
        {TOKEN_HEADER_BYTES + 1, 0, TOKEN_HEADER_BYTES + 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        current_line(c.offset);
        root_slot(RT_PENDING_FN) = c.pending;
        Word *diag = testheap_array(ET_INT32, {}, {});
        root_slot(RT_DIAGNOSTICS) = ws_word(diag);
        EXPECT_EQ(si_error_location(), ws_word(diag));
        Word *r = record();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[1], 1);
        EXPECT_EQ(frame_class(r), FC_FN);
        EXPECT_EQ(frame_subtype(r), 0);  // the base frame said it
        EXPECT_EQ(r[ELW_POSITION], c.position);
        EXPECT_EQ(r[ELW_LINE], ws_word(line));
        EXPECT_EQ(r[ELW_NAMES], ws_word(names));
        EXPECT_EQ(r[ELW_DIAGNOSTICS], ws_word(diag));
        EXPECT_EQ(root_slot(RT_DIAGNOSTICS), 0);
        EXPECT_EQ(line[1], 2);
        root_slot(RT_PENDING_FN) = 0;
        slot_release(&reg_ctx.regs[REG_LINE].value);
        slot_release(&reg_ctx.local_names);
    }
}

TEST_F(SiErrLoc, NoLineOrNoNamesRecordsNothing) {
    Word *old = testheap_array(ET_INT32, {}, {});
    root_slot(RT_ERROR_LOCATION) = ws_word(old);
    Word *diag = testheap_array(ET_INT32, {}, {});
    root_slot(RT_DIAGNOSTICS) = ws_word(diag);
    current_line(TOKEN_HEADER_BYTES + 2);
    slot_release(&reg_ctx.local_names);
    EXPECT_EQ(si_error_location(), 0);
    EXPECT_EQ(root_slot(RT_ERROR_LOCATION), ws_word(old));
    EXPECT_EQ(root_slot(RT_DIAGNOSTICS), ws_word(diag));
    reg_ctx.local_names = ws_word(name_list({}));
    slot_release(&reg_ctx.regs[REG_LINE].value);
    EXPECT_EQ(si_error_location(), 0);
    EXPECT_EQ(root_slot(RT_ERROR_LOCATION), ws_word(old));
}

// The frames from the target down say which function it was; an error whose level is text
// being executed (an execute frame without side chain on top) gives subtype 4 whatever lies
// below.
TEST_F(SiErrLoc, FunctionFromTheFrames) {
    Word *f = harness_insert_symbol(u"f");
    Held fnames(name_list({f}));
    Held fn(defined_fn(fnames.array(), {40, 60}));
    struct Case {
        const char *frames;
        int subtype;
        bool symbol;
    };
    const Case cases[] = {{"E", 4, false}, {"RE", 4, true}, {"SE", 4, false},
                          {"RI", 3, false}, {"R", 9, true}, {"ENR", 9, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        push_frames(c.frames, fn.array());
        for (Word *p = pi_top_frame(); p; p = ws_ptr(p[3]))
            if (frame_class(p) == FC_FN && frame_subtype(p) == FNF_RUNNING) p[FNW_LINE_NO] = 12;
        current_line(TOKEN_HEADER_BYTES + 2);
        si_error_location();
        Word *r = record();
        EXPECT_EQ(frame_subtype(r), c.subtype);
        EXPECT_EQ(r[ELW_SYMBOL], c.symbol ? ws_word(f) : 0);
        EXPECT_EQ(r[ELW_LINE_NO], c.symbol ? 12 : 0);
        pop_to_base();
        slot_release(&reg_ctx.regs[REG_LINE].value);
        slot_release(&reg_ctx.local_names);
    }
}

// Up-level execute: the frames of the inner levels leave the list with their names hidden,
// and come back with them.
TEST_F(SiLocals, LiftingAndRestoringFrames) {
    Word *x = harness_insert_symbol(u"x");
    set_value(x, testheap_int_scalar(1), NC_VARIABLE);
    Held names(name_list({x}));
    push_locals(1);
    si_localise_name(TOKEN_FIRST_NAME, ws_word(testheap_int_scalar(2)), NC_VARIABLE, names.array());
    Word *outer = si_push_fn_frame(FNF_RUNNING);
    push_locals(1);
    si_localise_name(TOKEN_FIRST_NAME, ws_word(testheap_int_scalar(3)), NC_VARIABLE, names.array());
    Word *inner_locals = pi_top_frame();
    // The inner level runs in another space: its SpaceFrame saved the outer one.
    Word root = root_slot(RT_CURRENT_SPACE);
    Held child(ns_create(nullptr));
    ns_push_frame();
    ns_set_current(child.root.value);
    Word *inner = si_push_fn_frame(FNF_RUNNING);
    Word *exec = si_push_fn_frame(FNF_EXECUTE);
    EXPECT_EQ(si_lift_frames(0), 1) << "0 levels: the running function stays";
    EXPECT_EQ(ws_ptr(exec[3]), inner);
    EXPECT_EQ(si_lift_frames(1), 1);
    EXPECT_EQ(ws_ptr(exec[3]), outer) << "the caller's level is under the execute";
    EXPECT_EQ(int_of(x[SYM_VALUE]), 2) << "the inner level's local is hidden";
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root) << "the outer level's space is current";
    EXPECT_NE(exec[FNW_SIDE_CHAIN], 0);
    EXPECT_EQ(si_input_kind(exec), 3) << "an execute with lifted frames is passed over";
    si_restore_frames(exec);
    EXPECT_EQ(exec[FNW_SIDE_CHAIN], 0);
    EXPECT_EQ(ws_ptr(exec[3]), inner);
    EXPECT_EQ(pi_tag(ws_ptr(inner[3])), SPACE_FRAME_TYPE);
    EXPECT_EQ(ws_ptr(ws_ptr(inner[3])[3]), inner_locals);
    EXPECT_EQ(int_of(x[SYM_VALUE]), 3);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), child.root.value) << "the inner space is back";
    EXPECT_EQ(si_lift_frames(5), 0) << "the walk reached the base frame";
    EXPECT_EQ(int_of(x[SYM_VALUE]), 1) << "every level's local is hidden";
    EXPECT_EQ(sym_class(x), NC_VARIABLE);
    si_pop_fn_frame();  // puts the lifted frames back first
    EXPECT_EQ(pi_top_frame(), inner);
    EXPECT_EQ(int_of(x[SYM_VALUE]), 3);
    si_pop_fn_frame();
    ns_pop_frame();
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root);
    si_pop_locals();
    EXPECT_EQ(int_of(x[SYM_VALUE]), 2);
    si_pop_fn_frame();
    si_pop_locals();
    EXPECT_EQ(int_of(x[SYM_VALUE]), 1);
    set_value(x, nullptr, NC_UNDEFINED);
    ws_check(2);
}

TEST_F(Si, CutBackTargetIsTheTopWithoutLockedFunctions) { EXPECT_EQ(si_cutback_target(), pi_top_frame()); }

TEST_F(Si, DeferredBlocksAreFreedAndTheLowestFreeMarkFollows) {
    Word *a = ws_alloc_words(6), *b = ws_alloc_words(9);
    a[3] = 0;
    b[3] = ws_word(a);
    root_slot(RT_DEFERRED_RELEASE) = ws_word(b);
    ws_free_deferred();
    EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
    EXPECT_GT(a[0], 0) << "free blocks have a positive size word";
    EXPECT_GT(b[0], 0);
    EXPECT_LE(ws_heap.lowest_free, std::min(a, b));
    ws_check(2);
}

// ---- Timing marks across a save ----

// Rebasing the CPU marks leaves a free mark free and never makes a set one look free.
TEST_F(Si, FrameStampShiftKeepsFreeMarksAndNeverMakesZero) {
    Word *f = si_push_fn_frame(FNF_RUNNING);
    f[FNW_CPU_CALL] = 0;
    f[FNW_CPU_LINE] = 5;
    f[FNW_ELAPSED_CALL] = 300;
    f[FNW_ELAPSED_LINE] = 100;
    Word saved[2] = {ws_stamp_clocks[0], ws_stamp_clocks[1]};
    ws_stamp_clocks[0] = 5;
    ws_stamp_clocks[1] = 100;
    ws_frame_stamps_shift(-1);
    EXPECT_EQ(f[FNW_CPU_CALL], 0);
    EXPECT_EQ(f[FNW_CPU_LINE], 1);
    EXPECT_EQ(f[FNW_ELAPSED_CALL], 200);
    EXPECT_EQ(f[FNW_ELAPSED_LINE], 0);
    ws_frame_stamps_shift(1);
    EXPECT_EQ(f[FNW_CPU_CALL], 0);
    EXPECT_EQ(f[FNW_CPU_LINE], 6);
    EXPECT_EQ(f[FNW_ELAPSED_CALL], 300);
    EXPECT_EQ(f[FNW_ELAPSED_LINE], 100);
    ws_stamp_clocks[0] = saved[0];
    ws_stamp_clocks[1] = saved[1];
}

}  // namespace
