// Registers, frame blocks, local roots, resource guards and the small-integer cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/aplmain.h"
#include "testheap.h"

namespace {

class RegsTest : public ::testing::Test {
protected:
    void SetUp() override { testheap_init(); }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

// A simple integer vector with count 1.
Word *int_vector(Word n) {
    Word *p = ws_alloc_array(ET_INT32, 1, n);
    memset(ws_array_data(p), 0, (size_t)(n * 4 + 7) / 8 * 8);
    return p;
}

Word *top_frame() { return ws_ptr(reg_ctx.frame_list); }

// --- Register save and restore -------------------------------------------------------------

TEST_F(RegsTest, SaveThenRestoreGivesBackValuesAccessorsAndPositions) {
    static Accessor acc[3];
    Word *arr[3];
    Word pos[3];
    for (int i = 0; i < 3; i++) {
        arr[i] = int_vector(8 + i);
        RegSlot &r = reg_ctx.regs[REG_LARG + i];
        r.value = ws_word(arr[i]);
        pos[i] = ws_word(ws_array_data(arr[i])) + 4 * (i + 1);  // inside the block
        r.pos = pos[i];
        r.acc = &acc[i];
    }
    // Registers outside the range are not touched.
    Word *other = int_vector(2);
    reg_ctx.regs[REG_WORK].value = ws_word(other);
    reg_ctx.regs[REG_WORK].acc = &acc[0];
    frame_push_mark();
    Word under = reg_ctx.frame_list;

    reg_save(REG_LARG, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(reg_ctx.regs[REG_LARG + i].value, 0) << i;
        EXPECT_EQ(reg_ctx.regs[REG_LARG + i].acc, nullptr) << i;
        EXPECT_EQ(arr[i][1], 1) << "the reference moves into the frame";
    }
    EXPECT_EQ(reg_ctx.regs[REG_WORK].value, ws_word(other));
    EXPECT_EQ(reg_ctx.regs[REG_WORK].acc, &acc[0]);
    Word *frame = top_frame();
    EXPECT_EQ(frame_subtype(frame), FRAME_REGSAVE);
    EXPECT_EQ(frame[3], under);

    reg_restore(REG_LARG, 3);
    for (int i = 0; i < 3; i++) {
        const RegSlot &r = reg_ctx.regs[REG_LARG + i];
        EXPECT_EQ(r.value, ws_word(arr[i])) << i;
        EXPECT_EQ(r.pos, pos[i]) << i;
        EXPECT_EQ(r.acc, &acc[i]) << i;
        EXPECT_EQ(arr[i][1], 1) << i;
        EXPECT_FALSE(testheap_is_free(arr[i])) << i;
    }
    EXPECT_TRUE(testheap_is_free(frame));
    EXPECT_EQ(reg_ctx.frame_list, under);
    reg_release_all();
    frame_pop_mark();
}

// Small codes and empty registers keep their raw position payloads; a register filled between
// save and restore is released by the restore.
TEST_F(RegsTest, RestoreKeepsRawPayloadsAndDropsNewValues) {
    reg_ctx.regs[REG_LARG].value = 0;
    reg_ctx.regs[REG_LARG].pos = 12345;
    reg_ctx.regs[REG_RARG].value = 7;
    reg_ctx.regs[REG_RARG].pos = -3;
    Word *kept = int_vector(3);
    reg_ctx.regs[REG_RSLT].value = ws_word(kept);
    reg_ctx.regs[REG_RSLT].pos = ws_word(kept) + 40;

    reg_save(REG_LARG, 3);
    Word *meanwhile = int_vector(4);
    Rarg() = ws_word(meanwhile);
    reg_restore(REG_LARG, 3);

    EXPECT_TRUE(testheap_is_free(meanwhile));
    EXPECT_EQ(reg_ctx.regs[REG_LARG].value, 0);
    EXPECT_EQ(reg_ctx.regs[REG_LARG].pos, 12345);
    EXPECT_EQ(reg_ctx.regs[REG_RARG].value, 7);
    EXPECT_EQ(reg_ctx.regs[REG_RARG].pos, -3);
    EXPECT_EQ(reg_ctx.regs[REG_RSLT].value, ws_word(kept));
    EXPECT_EQ(reg_ctx.regs[REG_RSLT].pos, ws_word(kept) + 40);
    EXPECT_EQ(reg_ctx.frame_list, 0);
    reg_release_all();
}

// A register-save frame dropped by unwinding releases the saved values and nothing else: its
// position and accessor words are not pointer slots.
TEST_F(RegsTest, DroppedSaveFrameReleasesOnlyTheValues) {
    static Accessor acc[2];
    acc[0].target_type = acc[1].target_type = ET_POINTER;
    Word *a = int_vector(5), *b = int_vector(6);
    ws_add_ref(ws_word(b));  // b lives on elsewhere
    Word b_holder = ws_word(b);
    Larg() = ws_word(a);
    reg_ctx.regs[REG_LARG].pos = ws_word(a) + 24;
    reg_ctx.regs[REG_LARG].acc = &acc[0];
    Rarg() = ws_word(b);
    reg_ctx.regs[REG_RARG].pos = ws_word(b) + 32;
    reg_ctx.regs[REG_RARG].acc = &acc[1];
    Rslt() = 9;
    reg_save(REG_LARG, 3);
    frame_pop();
    EXPECT_TRUE(testheap_is_free(a));
    EXPECT_FALSE(testheap_is_free(b));
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(reg_ctx.frame_list, 0);
    ws_release(&b_holder);
}

TEST_F(RegsTest, RestoreWithoutSaveFrameIsSystemError) {
    frame_push_mark();
    EXPECT_EXIT(reg_restore(REG_LARG, 3), ::testing::ExitedWithCode(3), "Syserror: 162");
    frame_pop_mark();
    EXPECT_EQ(reg_ctx.frame_list, 0);
    EXPECT_EXIT(reg_restore(REG_LARG, 3), ::testing::ExitedWithCode(3), "Syserror: 162");
}

TEST_F(RegsTest, SaveArgsIfAny) {
    frame_push_mark();
    Word under = reg_ctx.frame_list;

    EXPECT_EQ(reg_save_args_if_any(), 0);
    EXPECT_EQ(reg_ctx.frame_list, under);

    // Registers 0 and 4 do not count.
    reg_ctx.regs[REG_LINE].value = 5;
    reg_ctx.regs[REG_WORK].value = 5;
    EXPECT_EQ(reg_save_args_if_any(), 0);
    EXPECT_EQ(reg_ctx.frame_list, under);
    reg_ctx.regs[REG_LINE].value = reg_ctx.regs[REG_WORK].value = 0;

    for (int reg : {REG_LARG, REG_RARG, REG_RSLT}) {
        SCOPED_TRACE("register " + std::to_string(reg));
        Word *v = int_vector(2);
        reg_ctx.regs[reg].value = ws_word(v);
        EXPECT_EQ(reg_save_args_if_any(), 1);
        Word *frame = top_frame();
        ASSERT_NE(ws_word(frame), under);
        EXPECT_EQ(frame_subtype(frame), FRAME_REGSAVE);
        EXPECT_EQ(frame[4], 3);
        EXPECT_EQ(frame[3], under);
        EXPECT_EQ(reg_ctx.regs[reg].value, 0);
        reg_restore(REG_LARG, 3);
        EXPECT_EQ(reg_ctx.regs[reg].value, ws_word(v));
        EXPECT_EQ(reg_ctx.frame_list, under);
        slot_release(&reg_ctx.regs[reg].value);
        EXPECT_TRUE(testheap_is_free(v));
    }
    frame_pop_mark();
}

// --- Frames -------------------------------------------------------------------------------

TEST_F(RegsTest, FrameValueCounts) {
    Word *v = int_vector(4);
    Word slot = ws_word(v);

    frame_push_value(&slot);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(slot, ws_word(v));
    Word *frame = top_frame();
    EXPECT_EQ(frame_subtype(frame), FRAME_VALUE);
    Word out = 0;
    frame_pop_value(&out);
    EXPECT_EQ(out, ws_word(v));
    EXPECT_EQ(v[1], 2);
    EXPECT_TRUE(testheap_is_free(frame));
    EXPECT_EQ(reg_ctx.frame_list, 0);

    frame_push_value(&out);
    EXPECT_EQ(v[1], 3);
    Word gone = 0;
    frame_pop_discard(&gone);
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(reg_ctx.frame_list, 0);
    ws_release(&out);
    EXPECT_EQ(v[1], 1);

    EXPECT_EQ(frame_push_owned(&slot), ws_word(v));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(frame_subtype(top_frame()), FRAME_OWNED);
    frame_pop_value(&slot);
    EXPECT_EQ(slot, ws_word(v));
    EXPECT_EQ(v[1], 1);

    // The frame's reference is dropped with the frame.
    frame_push_owned(&slot);
    frame = top_frame();
    frame_pop();
    EXPECT_TRUE(testheap_is_free(v));
    EXPECT_TRUE(testheap_is_free(frame));
    EXPECT_EQ(reg_ctx.frame_list, 0);
}

// Fills the heap so that the largest free block has `left` words (at least 3).
Word *fill_heap(Word left) {
    Word *p = ws_alloc_words(testheap_free_words() - left);
    p[1] = 1;
    p[2] = BK_RAW;
    return p;
}

// A frame push that meets WS FULL leaves counts and the frame list as they were.
TEST_F(RegsTest, FramePushesMeetingWsFullChangeNothing) {
    testheap_free();
    testheap_init(8192);
    Word *v = int_vector(1);
    Word slot = ws_word(v);
    Word *filler = fill_heap(3);  // a frame needs at least 5 words

    const struct {
        const char *name;
        void (*push)(Word *slot);
    } cases[] = {
        {"frame_push_value", [](Word *s) { frame_push_value(s); }},
        {"frame_push_owned", [](Word *s) { frame_push_owned(s); }},
        {"reg_save", [](Word *) { reg_save(REG_LARG, 3); }},
        {"frame_push_mark", [](Word *) { frame_push_mark(); }},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        Larg() = slot;
        ws_add_ref(slot);
        Word count = v[1];
        AplErr e = apl_catch([&] { c.push(&slot); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, EN_WS_FULL);
        EXPECT_EQ(slot, ws_word(v));
        EXPECT_EQ(Larg(), ws_word(v));
        EXPECT_EQ(v[1], count);
        EXPECT_EQ(reg_ctx.frame_list, 0);
        slot_release(&Larg());
    }
    ws_free_block(filler);
    ws_release(&slot);
}

TEST_F(RegsTest, FrameValueSmallCodes) {
    Word slot = 7;
    frame_push_value(&slot);
    EXPECT_EQ(slot, 7);
    Word out = 0;
    frame_pop_value(&out);
    EXPECT_EQ(out, 7);
    frame_push_owned(&slot);
    EXPECT_EQ(slot, 0);
    frame_pop_discard(&slot);
    EXPECT_EQ(slot, 0);
    frame_push_value(&out);
    frame_pop();
    EXPECT_EQ(reg_ctx.frame_list, 0);
}

TEST_F(RegsTest, FramePopMark) {
    Word *below = int_vector(1), *above1 = int_vector(2), *above2 = int_vector(3);
    Word s_below = ws_word(below), s1 = ws_word(above1), s2 = ws_word(above2);
    frame_push_owned(&s_below);
    Word under = reg_ctx.frame_list;

    // Frames above the mark go, each dropping its value; the one below stays.
    EXPECT_EQ(frame_push_mark(), 1);
    Word *mark = top_frame();
    EXPECT_EQ(frame_subtype(mark), FRAME_MARK);
    frame_push_owned(&s1);
    frame_push_owned(&s2);
    frame_pop_mark();
    EXPECT_EQ(reg_ctx.frame_list, under);
    EXPECT_TRUE(testheap_is_free(mark));
    EXPECT_TRUE(testheap_is_free(above1));
    EXPECT_TRUE(testheap_is_free(above2));
    EXPECT_FALSE(testheap_is_free(below));

    // The mark on top: only the mark goes.
    frame_push_mark();
    frame_pop_mark();
    EXPECT_EQ(reg_ctx.frame_list, under);
    EXPECT_FALSE(testheap_is_free(below));

    // Two marks: the newer one ends the popping.
    frame_push_mark();
    Word older = reg_ctx.frame_list;
    frame_push_mark();
    Word *v = int_vector(1);
    Word sv = ws_word(v);
    frame_push_owned(&sv);
    frame_pop_mark();
    EXPECT_EQ(reg_ctx.frame_list, older);
    EXPECT_TRUE(testheap_is_free(v));
    frame_pop_mark();
    EXPECT_EQ(reg_ctx.frame_list, under);

    // No mark: nothing is popped.
    frame_pop_mark();
    EXPECT_EQ(reg_ctx.frame_list, under);
    EXPECT_FALSE(testheap_is_free(below));
    frame_pop();
    EXPECT_TRUE(testheap_is_free(below));
}

// --- Local roots --------------------------------------------------------------------------

TEST_F(RegsTest, RootsPopToBaseReleasesEachValue) {
    Word *shared = int_vector(2), *only = int_vector(3);
    ws_add_ref(ws_word(shared));
    Word shared_holder = ws_word(shared);
    LocalRoot base, r1, r2, r3;
    roots_link(&base, ws_word(int_vector(1)));
    Word *base_value = ws_ptr(base.value);
    roots_base = &base;
    roots_link(&r1, ws_word(shared));
    roots_link(&r2, 9);
    roots_link(&r3, ws_word(only));

    roots_pop_to(nullptr);
    EXPECT_EQ(roots_head, &base);
    EXPECT_EQ(roots_head, roots_base);
    EXPECT_EQ(shared[1], 1);
    EXPECT_TRUE(testheap_is_free(only));
    EXPECT_EQ(r1.value, 0);
    EXPECT_EQ(r2.value, 0);
    EXPECT_EQ(r3.value, 0);
    EXPECT_EQ(base.value, ws_word(base_value));
    EXPECT_FALSE(testheap_is_free(base_value));

    // With no base mark the whole chain goes.
    roots_base = nullptr;
    roots_pop_to(nullptr);
    EXPECT_EQ(roots_head, nullptr);
    EXPECT_TRUE(testheap_is_free(base_value));
    ws_release(&shared_holder);
    EXPECT_TRUE(testheap_is_free(shared));
}

TEST_F(RegsTest, RootsPopToMarkPopsTheMark) {
    LocalRoot r0, mark, r2;
    Word *v0 = int_vector(1), *vm = int_vector(2), *v2 = int_vector(3);
    roots_link(&r0, ws_word(v0));
    roots_link(&mark, ws_word(vm));
    roots_link(&r2, ws_word(v2));
    roots_pop_to(&mark);
    EXPECT_EQ(roots_head, &r0);
    EXPECT_TRUE(testheap_is_free(vm));
    EXPECT_TRUE(testheap_is_free(v2));
    EXPECT_FALSE(testheap_is_free(v0));
    // The mark on top.
    roots_pop_to(&r0);
    EXPECT_EQ(roots_head, nullptr);
    EXPECT_TRUE(testheap_is_free(v0));
}

// The chain is a stack: under the debug shift a root unlinked before the roots linked after it
// is a system error at once (outside the shift the unlink is not checked).
TEST_F(RegsTest, ARootUnlinkedOutOfTurnStopsUnderTheDebugShift) {
    LocalRoot a, b;
    roots_link(&a);
    roots_link(&b);
    roots_unlink(&a);
    EXPECT_EQ(roots_head, nullptr);
    roots_link(&a);
    roots_link(&b);
    ws_debug_flags |= 0x20;
    EXPECT_EXIT(roots_unlink(&a), ::testing::ExitedWithCode(3), "Syserror: 163");
    roots_unlink(&b);
    roots_unlink(&a);
    ws_debug_flags &= ~0x20u;
    EXPECT_EQ(roots_head, nullptr);
}

// --- Resource guards ----------------------------------------------------------------------

struct CloseCall {
    Word n, extra;
    Word *code_word, *resource_word;
    Word code, resource;
};
std::vector<CloseCall> close_calls;

void record_close(Word n, Word extra, Word *code_word, Word *resource_word) {
    close_calls.push_back({n, extra, code_word, resource_word, *code_word, *resource_word});
}

// Installs record_close for one resource code and puts the old routine back afterwards.
struct CloseRecorder {
    int code;
    GuardCloseFn saved;
    explicit CloseRecorder(int c) : code(c), saved(ResGuardCloseTable[c]) {
        ResGuardCloseTable[c] = record_close;
        close_calls.clear();
    }
    ~CloseRecorder() { ResGuardCloseTable[code] = saved; }
};

TEST_F(RegsTest, GuardOnFrameListClosesOnceWhenPopped) {
    for (int code = 0; code < 4; code++) {
        SCOPED_TRACE("code " + std::to_string(code));
        CloseRecorder rec(code);
        Word out = 0;
        Word *guard = res_guard_push(code, &out);
        EXPECT_EQ(out, 2);
        EXPECT_EQ(guard[1], 2);
        EXPECT_EQ(reg_ctx.frame_list, ws_word(guard));
        Word *partner = ws_ptr(guard[5]);
        guard[7] = 0x4242;
        frame_pop();
        ASSERT_EQ(close_calls.size(), 1u);
        const CloseCall &c = close_calls[0];
        EXPECT_EQ(c.n, 0);
        EXPECT_EQ(c.extra, 1);
        EXPECT_EQ(c.code_word, guard + 6);
        EXPECT_EQ(c.resource_word, guard + 7);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.resource, 0x4242);
        EXPECT_TRUE(testheap_is_free(guard));
        EXPECT_TRUE(testheap_is_free(partner));
        EXPECT_EQ(reg_ctx.frame_list, 0);
    }
}

TEST_F(RegsTest, DetachedGuardClosesOnceWhenItsHolderDrops) {
    for (int code = 0; code < 4; code++) {
        SCOPED_TRACE("code " + std::to_string(code));
        CloseRecorder rec(code);
        frame_push_mark();
        Word under = reg_ctx.frame_list;
        Word *guard = res_guard_new(code);
        EXPECT_EQ(reg_ctx.frame_list, under);
        EXPECT_EQ(guard[1], 2);
        Word *partner = ws_ptr(guard[5]);
        Word slot = ws_word(guard);

        // A second holder: the first release only drops the count.
        ws_add_ref(slot);
        Word second = slot;
        ws_release(&second);
        EXPECT_EQ(second, 0);
        EXPECT_TRUE(close_calls.empty());
        EXPECT_FALSE(testheap_is_free(guard));
        EXPECT_EQ(guard[1], 2);

        ws_release(&slot);
        EXPECT_EQ(slot, 0);
        ASSERT_EQ(close_calls.size(), 1u);
        EXPECT_EQ(close_calls[0].n, 0);
        EXPECT_EQ(close_calls[0].extra, 1);
        EXPECT_EQ(close_calls[0].code_word, guard + 6);
        EXPECT_EQ(close_calls[0].resource_word, guard + 7);
        EXPECT_TRUE(testheap_is_free(guard));
        EXPECT_TRUE(testheap_is_free(partner));
        frame_pop_mark();
    }
}

// A guard held as an item of a nested array closes when the array goes.
TEST_F(RegsTest, GuardInsideAReleasedArrayCloses) {
    CloseRecorder rec(2);
    Word *arr = ws_alloc_array(ET_POINTER, 1, 2);
    Word holder = ws_word(arr);
    Word *guard = res_guard_new(2);
    Word *partner = ws_ptr(guard[5]);
    ws_array_data(arr)[1] = ws_word(guard);
    ws_release(&holder);
    EXPECT_EQ(close_calls.size(), 1u);
    EXPECT_TRUE(testheap_is_free(arr));
    EXPECT_TRUE(testheap_is_free(guard));
    EXPECT_TRUE(testheap_is_free(partner));
}

TEST_F(RegsTest, GuardWithoutCloseRoutineIsStillFreed) {
    GuardCloseFn saved = ResGuardCloseTable[1];
    ResGuardCloseTable[1] = nullptr;
    Word *guard = res_guard_new(1);
    Word *partner = ws_ptr(guard[5]);
    Word slot = ws_word(guard);
    ws_release(&slot);
    EXPECT_TRUE(testheap_is_free(guard));
    EXPECT_TRUE(testheap_is_free(partner));
    ResGuardCloseTable[1] = saved;
}

TEST_F(RegsTest, GuardDetachClearsResourceForCodes1To3) {
    const struct {
        int code;
        Word after;
    } cases[] = {{0, 0x777}, {1, 0}, {2, 0}, {3, 0}};
    for (auto c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        CloseRecorder rec(c.code);
        Word *guard = res_guard_new(c.code);
        guard[7] = 0x777;
        res_guard_detach(guard);
        EXPECT_EQ(guard[7], c.after);
        EXPECT_EQ(guard[6], c.code);
        EXPECT_EQ(guard[1], 2);
        EXPECT_TRUE(close_calls.empty());
        Word slot = ws_word(guard);
        ws_release(&slot);
        ASSERT_EQ(close_calls.size(), 1u);
        EXPECT_EQ(close_calls[0].resource, c.after);
    }
}

// --- Releasing everything -----------------------------------------------------------------

TEST_F(RegsTest, ReleaseAllClearsItsSlotsAndFlagBytes) {
    uint8_t saved_flags[INTERP_FLAG_BYTES];
    memcpy(saved_flags, interp_flags, sizeof saved_flags);
    for (int i = 0; i < INTERP_FLAG_BYTES; i++) interp_flags[i] = (uint8_t)(0xA0 + i);

    static Accessor acc;
    std::vector<std::pair<Word *, Word *>> released;  // slot, block
    auto fill = [&](Word *slot) {
        Word *p = int_vector(1);
        *slot = ws_word(p);
        released.push_back({slot, p});
    };
    for (int r = 1; r <= 10; r++) {
        fill(&reg_ctx.regs[r].value);
        reg_ctx.regs[r].acc = &acc;
    }
    for (int r = REG_GUI_VALUE; r < REG_ALL; r++) {
        fill(&reg_slot(r).value);
        reg_slot(r).acc = &acc;
    }
    fill(&reg_ctx.scratch);
    fill(&reg_ctx.spare_root);
    fill(&reg_ctx.pfunction);
    for (int i : {0, 30, 22, 23, 27}) fill(&root_slot(i));
    root_slot(29) = 5;  // a small code

    // What stays.
    std::vector<std::pair<Word *, Word *>> kept;
    for (Word *slot : {&reg_ctx.regs[0].value, &root_slot(1), &root_slot(21), &root_slot(24),
                       &root_slot(28), &root_slot(31), &reg_ctx.local_names}) {
        Word *p = int_vector(1);
        *slot = ws_word(p);
        kept.push_back({slot, p});
    }
    reg_ctx.regs[0].acc = &acc;

    reg_release_all();

    for (auto [slot, p] : released) {
        EXPECT_EQ(*slot, 0) << "slot at context word " << slot - reinterpret_cast<Word *>(&reg_ctx);
        EXPECT_TRUE(testheap_is_free(p));
    }
    EXPECT_EQ(root_slot(29), 0);
    for (int r = 1; r <= 10; r++) EXPECT_EQ(reg_ctx.regs[r].acc, nullptr) << r;
    for (int r = REG_GUI_VALUE; r < REG_ALL; r++) EXPECT_EQ(reg_slot(r).acc, nullptr) << r;
    for (auto [slot, p] : kept) {
        EXPECT_EQ(*slot, ws_word(p));
        EXPECT_EQ(p[1], 1);
    }
    EXPECT_EQ(reg_ctx.regs[0].acc, &acc);
    for (int i = 0; i < INTERP_FLAG_BYTES; i++) {
        uint8_t want = i == 4 || i == 11 || i == 16 ? 0 : (uint8_t)(0xA0 + i);
        EXPECT_EQ(interp_flags[i], want) << "flag byte " << i;
    }
    memcpy(interp_flags, saved_flags, sizeof saved_flags);
}

// --- The small-integer cache --------------------------------------------------------------

int64_t scalar_value(const Word *p) {
    const uint8_t *d = reinterpret_cast<const uint8_t *>(p + 3);
    switch (ws_elem_type(p)) {
    case ET_BOOL: return d[0] >> 7;
    case ET_INT8: return *reinterpret_cast<const int8_t *>(d);
    case ET_INT16: return *reinterpret_cast<const int16_t *>(d);
    case ET_INT32: return *reinterpret_cast<const int32_t *>(d);
    default: return INT64_MIN;
    }
}

TEST_F(RegsTest, SmallIntCacheBuildsSqueezedScalars) {
    smallint_cache_build(-128, 127);
    EXPECT_EQ(reg_ctx.cache_lo, -128);
    EXPECT_EQ(reg_ctx.cache_hi, 127);
    Word *c = ws_ptr(reg_ctx.smallint_cache);
    ASSERT_EQ(ws_kind(c), BK_NESTED);
    ASSERT_EQ(ws_rank(c), 1);
    ASSERT_EQ(c[3], 256);
    EXPECT_EQ(c[1], 1);
    Word *d = ws_array_data(c);
    for (int i = 0; i < 256; i++) {
        int v = i - 128;
        SCOPED_TRACE("item " + std::to_string(v));
        Word *item = ws_ptr(d[i]);
        ASSERT_EQ(ws_kind(item), BK_SIMPLE);
        EXPECT_EQ(ws_rank(item), 0);
        EXPECT_EQ(item[1], 1);
        EXPECT_EQ(ws_elem_type(item), v == 0 || v == 1 ? ET_BOOL : ET_INT8);
        if (v != 0 && v != 1) {
            EXPECT_TRUE(item[2] & TF_SQUEEZED);
        }
        EXPECT_EQ(scalar_value(item), v);
    }
    // Bits beyond the Boolean's one bit are zero.
    EXPECT_EQ(ws_array_data(ws_ptr(d[128]))[0], 0);
    EXPECT_EQ(ws_array_data(ws_ptr(d[129]))[0], 0x80);

    // Building again gives the old cache back to the heap.
    Word free_before = testheap_free_words();
    smallint_cache_build(-128, 127);
    EXPECT_EQ(testheap_free_words(), free_before);
    slot_release(&reg_ctx.smallint_cache);
}

// The cache agrees with its bounds: every integer lo..hi has its item, holding that integer.
::testing::AssertionResult cache_matches_bounds() {
    int64_t lo = reg_ctx.cache_lo, hi = reg_ctx.cache_hi;
    Word v = reg_ctx.smallint_cache;
    if (lo > hi) return ::testing::AssertionSuccess();
    if ((uint64_t)v < SMALL_CODE_LIMIT)
        return ::testing::AssertionFailure() << "no cache but bounds " << lo << ".." << hi;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_NESTED || ws_array_count(p) < hi - lo + 1)
        return ::testing::AssertionFailure() << "cache too short for " << lo << ".." << hi;
    for (int64_t i = lo; i <= hi; i++) {
        Word item = ws_array_data(p)[i - lo];
        if ((uint64_t)item < SMALL_CODE_LIMIT || scalar_value(ws_ptr(item)) != i)
            return ::testing::AssertionFailure() << "item for " << i << " is wrong";
    }
    return ::testing::AssertionSuccess();
}

// WS FULL part way through a build must not leave the bounds of the old cache describing a
// half-built new one, nor leak the half-built items.
TEST_F(RegsTest, SmallIntCacheBuildFailureKeepsBoundsTrue) {
    testheap_free();
    testheap_init(8192);  // room for a few dozen scalars, not for 256
    Word empty_heap = testheap_free_words();
    smallint_cache_build(-5, 10);
    ASSERT_TRUE(cache_matches_bounds());

    AplErr e = apl_catch([] { smallint_cache_build(-128, 127); });
    ASSERT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_WS_FULL);
    EXPECT_TRUE(cache_matches_bounds());
    EXPECT_EQ(roots_head, nullptr);
    if ((uint64_t)reg_ctx.smallint_cache >= SMALL_CODE_LIMIT) slot_release(&reg_ctx.smallint_cache);
    EXPECT_EQ(testheap_free_words(), empty_heap);

    // Nothing was lost: the small cache fits again.
    smallint_cache_build(-5, 10);
    EXPECT_TRUE(cache_matches_bounds());
    slot_release(&reg_ctx.smallint_cache);
}

TEST_F(RegsTest, SmallIntCacheItemsWidenPastInt8) {
    const struct {
        int32_t v;
        int type;
    } cases[] = {{127, ET_INT8}, {128, ET_INT16}, {-129, ET_INT16}, {32767, ET_INT16},
                 {32768, ET_INT32}, {-32769, ET_INT32}, {INT32_MAX, ET_INT32}};
    for (auto c : cases) {
        SCOPED_TRACE(c.v);
        smallint_cache_build(c.v, c.v);
        Word *item = ws_ptr(ws_array_data(ws_ptr(reg_ctx.smallint_cache))[0]);
        EXPECT_EQ(ws_elem_type(item), c.type);
        EXPECT_EQ(scalar_value(item), c.v);
    }
    slot_release(&reg_ctx.smallint_cache);
}

TEST_F(RegsTest, SmallIntCacheRebind) {
    struct Case {
        const char *name;
        int32_t lo, hi;  // the cache built first (lo > hi: none)
        int check;
        int32_t want_lo, want_hi;
    };
    const Case cases[] = {
        {"built -5..10", -5, 10, 1, -5, 10},
        {"built 100..300", 100, 300, 1, 100, 300},
        {"built -300..-129", -300, -129, 1, -300, -129},
        {"built -40000..-39990", -40000, -39990, 1, -40000, -39990},
        {"built 0..1", 0, 1, 1, 0, 1},
        {"1..1 checked", 1, 1, 1, -128, 127},
        {"1..1 unchecked", 1, 1, 0, 1, 1},
        {"1..2 checked", 1, 2, 1, 1, 2},
        {"empty vector", 1, 0, 1, -128, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        smallint_cache_build(c.lo, c.hi);
        reg_ctx.cache_lo = reg_ctx.cache_hi = 99;
        Word free_before = testheap_free_words();
        smallint_cache_rebind(c.check);
        EXPECT_EQ(reg_ctx.cache_lo, c.want_lo);
        EXPECT_EQ(reg_ctx.cache_hi, c.want_hi);
        Word *p = ws_ptr(reg_ctx.smallint_cache);
        ASSERT_EQ(ws_kind(p), BK_NESTED);
        EXPECT_EQ(p[3], (Word)c.want_hi - c.want_lo + 1);
        if (c.want_lo == c.lo && c.want_hi == c.hi) {
            EXPECT_EQ(testheap_free_words(), free_before);
        }
        slot_release(&reg_ctx.smallint_cache);
    }
}

TEST_F(RegsTest, SmallIntCacheRebindWithoutCache) {
    for (Word start : {(Word)0, (Word)5}) {
        SCOPED_TRACE(start);
        reg_ctx.smallint_cache = start;
        smallint_cache_rebind(0);
        EXPECT_EQ(reg_ctx.cache_lo, -128);
        EXPECT_EQ(reg_ctx.cache_hi, 127);
        ASSERT_GE((uint64_t)reg_ctx.smallint_cache, (uint64_t)SMALL_CODE_LIMIT);
        EXPECT_EQ(ws_ptr(reg_ctx.smallint_cache)[3], 256);
        slot_release(&reg_ctx.smallint_cache);
    }
    // A hand-made empty nested vector is given back when the default replaces it.
    Word *empty = ws_alloc_array(ET_POINTER, 1, 0);
    reg_ctx.smallint_cache = ws_word(empty);
    smallint_cache_rebind(1);
    EXPECT_TRUE(testheap_is_free(empty));
    EXPECT_EQ(reg_ctx.cache_lo, -128);
    EXPECT_EQ(reg_ctx.cache_hi, 127);
    slot_release(&reg_ctx.smallint_cache);
}

}  // namespace
