// Recovery points: arming, jumping back from deeper frames, the registers and stack pointer
// that come back, and no stack growth over many round trips.
#include "core/ctxjmp.h"

#include <gtest/gtest.h>

// A jump skips frames, so everything a test changes after arming lives in globals or volatiles.
static CtxJmpBuf g_buf;
static volatile int g_depth;
static volatile int g_value;
static volatile int g_arrivals;
static volatile int g_bottom_reached;
static volatile Word g_sp_armed;
static volatile Word g_sp_back;

// Inlined even unoptimised, so it reads the caller's own stack pointer.
__attribute__((always_inline)) static inline Word current_sp() {
    Word sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
}

static void dive(int depth);
// Reached through a pointer: the recursion ends only in a jump, which the compiler would flag.
static void (*volatile g_dive)(int) = dive;

// Goes depth frames further down, each with its own stack data, then jumps with g_value.
__attribute__((noinline)) static void dive(int depth) {
    volatile char pad[96];
    pad[0] = static_cast<char>(depth);
    if (depth > 0) {
        g_dive(depth - 1);
        pad[1] = pad[0];  // keeps the call from becoming a jump, so the frames are real
        return;
    }
    g_bottom_reached = 1;
    ctx_longjmp(&g_buf, g_value);
}

// Arms g_buf, dives g_depth frames and returns what ctx_setjmp answered on its second return.
__attribute__((noinline)) static int arm_and_dive() {
    g_arrivals = 0;
    int r = ctx_setjmp(&g_buf);
    g_arrivals = g_arrivals + 1;
    if (g_arrivals == 1) {
        g_sp_armed = current_sp();
        EXPECT_EQ(r, 0);
        dive(g_depth);
    }
    g_sp_back = current_sp();
    return r;
}

TEST(CtxJmp, JumpBackFromDeeperFramesWithValue) {
    struct Case {
        int depth, value;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {6, 52}, {6, -1}, {40, 1}, {3, 0x7fffffff}, {1000, 53}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " value " << c.value);
        g_depth = c.depth;
        g_value = c.value;
        g_bottom_reached = 0;
        EXPECT_EQ(arm_and_dive(), c.value);
        EXPECT_EQ(g_arrivals, 2);
        EXPECT_EQ(g_bottom_reached, 1);
        EXPECT_EQ(g_sp_back, g_sp_armed);
    }
}

// The value 0 is passed on as 0, not turned into 1.
TEST(CtxJmp, ValueZeroArrivesAsZero) {
    g_depth = 3;
    g_value = 0;
    EXPECT_EQ(arm_and_dive(), 0);
    EXPECT_EQ(g_arrivals, 2);
    EXPECT_EQ(g_sp_back, g_sp_armed);
}

// Words 1-10 are written; word 0 is left alone and the two unused slots read 0.
__attribute__((noinline)) static void arm_words() {
    if (ctx_setjmp(&g_buf) == 0) g_sp_armed = current_sp();
}

TEST(CtxJmp, BufferWords) {
    for (Word &w : g_buf.w) w = 0x5a5a5a5a;
    arm_words();
    EXPECT_EQ(g_buf.w[0], 0x5a5a5a5a);
    EXPECT_EQ(g_buf.w[CTX_UNUSED4], 0);
    EXPECT_EQ(g_buf.w[CTX_UNUSED5], 0);
    EXPECT_EQ(g_buf.w[CTX_RSP], g_sp_armed);
    EXPECT_NE(g_buf.w[CTX_RIP], 0);
}

// ctxjmp_probe(buf, out): loads known patterns into rbx, rbp and r12-r15, arms buf, overwrites
// all six with junk, moves the stack pointer down and jumps back with 7. On the second return
// it stores the six registers in out[0..5], the stack pointer at arming in out[6] and after
// the jump in out[7], and returns the jump value.
extern "C" int ctxjmp_probe(CtxJmpBuf *buf, Word *out);
asm(".pushsection .text\n"
    ".globl ctxjmp_probe\n"
    ".type ctxjmp_probe, @function\n"
    "ctxjmp_probe:\n"
    "    push %rbx\n"
    "    push %rbp\n"
    "    push %r12\n"
    "    push %r13\n"
    "    push %r14\n"
    "    push %r15\n"
    "    push %rsi\n"
    "    push %rdi\n"
    "    sub $8, %rsp\n"
    "    mov $0x1111111111111111, %rbx\n"
    "    mov $0x2222222222222222, %rbp\n"
    "    mov $0x3333333333333333, %r12\n"
    "    mov $0x4444444444444444, %r13\n"
    "    mov $0x5555555555555555, %r14\n"
    "    mov $0x6666666666666666, %r15\n"
    "    call ctx_setjmp\n"
    "    test %eax, %eax\n"
    "    jnz 1f\n"
    "    mov 16(%rsp), %rax\n"
    "    mov %rsp, 48(%rax)\n"
    "    mov 8(%rsp), %rdi\n"
    "    mov $-1, %rbx\n"
    "    mov $-1, %rbp\n"
    "    mov $-1, %r12\n"
    "    mov $-1, %r13\n"
    "    mov $-1, %r14\n"
    "    mov $-1, %r15\n"
    "    sub $4096, %rsp\n"
    "    mov $7, %esi\n"
    "    call ctx_longjmp\n"
    "1:\n"
    "    mov 16(%rsp), %rdx\n"
    "    mov %rbx, 0(%rdx)\n"
    "    mov %rbp, 8(%rdx)\n"
    "    mov %r12, 16(%rdx)\n"
    "    mov %r13, 24(%rdx)\n"
    "    mov %r14, 32(%rdx)\n"
    "    mov %r15, 40(%rdx)\n"
    "    mov %rsp, 56(%rdx)\n"
    "    add $8, %rsp\n"
    "    pop %rdi\n"
    "    pop %rsi\n"
    "    pop %r15\n"
    "    pop %r14\n"
    "    pop %r13\n"
    "    pop %r12\n"
    "    pop %rbp\n"
    "    pop %rbx\n"
    "    ret\n"
    ".size ctxjmp_probe, .-ctxjmp_probe\n"
    ".popsection\n");

TEST(CtxJmp, CalleeSavedRegistersAndStackPointerRestored) {
    Word out[8] = {};
    CtxJmpBuf buf{};
    EXPECT_EQ(ctxjmp_probe(&buf, out), 7);
    const Word want[6] = {0x1111111111111111, 0x2222222222222222, 0x3333333333333333,
                          0x4444444444444444, 0x5555555555555555, 0x6666666666666666};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], want[i]) << "register " << i;
    EXPECT_EQ(out[7], out[6]);
}

// A million round trips leave the stack pointer where it was: nothing accumulates.
TEST(CtxJmp, RepeatedRoundTripsDoNotGrowTheStack) {
    g_depth = 3;
    Word first = 0;
    bool same = true;
    for (int i = 0; i < 1000000 && same; i++) {
        g_value = i % 100 + 1;
        if (arm_and_dive() != i % 100 + 1) same = false;
        if (i == 0) first = g_sp_back;
        if (g_sp_back != first || g_sp_armed != first) same = false;
    }
    EXPECT_TRUE(same);
}

// Values the arming function computed before arming and keeps unchanged (the compiler holds
// them in callee-saved registers or its own frame) are intact after the jump.
static volatile uint64_t g_seed = 0x0123456789abcdef;

__attribute__((noinline)) static uint64_t arm_with_live_values() {
    uint64_t a = g_seed, b = a * 3 + 1, c = b ^ (a >> 7), d = c + a * 5;
    uint64_t e = d - (b << 3), f = e ^ c;
    g_arrivals = 0;
    int r = ctx_setjmp(&g_buf);
    g_arrivals = g_arrivals + 1;
    if (g_arrivals == 1) dive(g_depth);
    EXPECT_EQ(r, g_value);
    return a + 3 * b + 5 * c + 7 * d + 11 * e + 13 * f;
}

TEST(CtxJmp, CalleeSavedValuesOfTheArmingFunctionSurvive) {
    uint64_t a = g_seed, b = a * 3 + 1, c = b ^ (a >> 7), d = c + a * 5;
    uint64_t e = d - (b << 3), f = e ^ c;
    uint64_t want = a + 3 * b + 5 * c + 7 * d + 11 * e + 13 * f;
    for (int depth : {0, 5, 1000}) {
        g_depth = depth;
        g_value = 53;
        EXPECT_EQ(arm_with_live_values(), want) << depth;
        EXPECT_EQ(g_arrivals, 2);
    }
}
