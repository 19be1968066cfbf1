// The entry thunks of our COM objects and the call stack they keep: arguments in registers and
// on the stack arrive intact, results come back, calls nest, the 513th nested call is system
// error 230, the stack is aligned inside a method and the caller's saved registers survive.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "com/comobject.h"
#include "editor/comstack.h"
#include "err.h"
#include "kernels/comthunk.h"
#include "syserr.h"

namespace {

// What the method of slot 255 received.
struct ComthunkSeen {
    ComObject *self;
    int64_t ints[7];
    double reals[8];
    bool aligned;
} comthunk_seen;

bool comthunk_frame_aligned() {
    alignas(16) volatile char probe[16];
    probe[0] = 0;
    return (reinterpret_cast<uintptr_t>(probe) & 15) == 0 && (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15) == 0;
}

// Five integer arguments after the object fill the six registers, two more go on the stack, and
// eight doubles fill the vector registers.
int64_t comthunk_wide(ComObject *self, int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g,
                      double r0, double r1, double r2, double r3, double r4, double r5, double r6, double r7) {
    comthunk_seen.self = self;
    int64_t ints[] = {a, b, c, d, e, f, g};
    double reals[] = {r0, r1, r2, r3, r4, r5, r6, r7};
    memcpy(comthunk_seen.ints, ints, sizeof ints);
    memcpy(comthunk_seen.reals, reals, sizeof reals);
    comthunk_seen.aligned = comthunk_frame_aligned();
    return a * 1000000007 + g;
}
double comthunk_half(ComObject *, double x) { return x / 2; }

// Slot 1: calls the object in its first class word (through its vtable) with depth - 1; answers
// how many levels ran below and including it.
int64_t comthunk_nest(ComObject *self, int64_t depth) {
    if (depth <= 1) return 1;
    ComObject *next = reinterpret_cast<ComObject *>(com_words(self)[0]);
    return 1 + com_call<int64_t>(next, 1, depth - 1);
}

ComFn ComthunkTestTable[COM_THUNKS];
void comthunk_fill_table() {
    for (ComFn &f : ComthunkTestTable) f = com_fn(com_stub_notimpl);
    ComthunkTestTable[1] = com_fn(comthunk_nest);
    ComthunkTestTable[2] = com_fn(comthunk_half);
    ComthunkTestTable[255] = com_fn(comthunk_wide);
}

// Calls slot 2 of the object with 8.0 after loading the callee-saved registers with known
// values; answers 1 when they all come back unchanged and the result is 4.0.
extern "C" int64_t comthunk_keeps_registers(ComObject *o);
asm(".pushsection .text\n"
    ".globl comthunk_keeps_registers\n"
    ".type comthunk_keeps_registers, @function\n"
    "comthunk_keeps_registers:\n"
    "    push %rbx\n"
    "    push %rbp\n"
    "    push %r12\n"
    "    push %r13\n"
    "    push %r14\n"
    "    push %r15\n"
    "    sub $8, %rsp\n"
    "    mov $0x1111, %rbx\n"
    "    mov $0x2222, %rbp\n"
    "    mov $0x3333, %r12\n"
    "    mov $0x4444, %r13\n"
    "    mov $0x5555, %r14\n"
    "    mov $0x6666, %r15\n"
    "    mov $0x4020000000000000, %rax\n"  // 8.0
    "    movq %rax, %xmm0\n"
    "    mov (%rdi), %rax\n"
    "    call *16(%rax)\n"
    "    xor %eax, %eax\n"
    "    cmp $0x1111, %rbx\n jne 1f\n"
    "    cmp $0x2222, %rbp\n jne 1f\n"
    "    cmp $0x3333, %r12\n jne 1f\n"
    "    cmp $0x4444, %r13\n jne 1f\n"
    "    cmp $0x5555, %r14\n jne 1f\n"
    "    cmp $0x6666, %r15\n jne 1f\n"
    "    movq %xmm0, %rcx\n"
    "    mov $0x4010000000000000, %rdx\n"  // 4.0
    "    cmp %rdx, %rcx\n jne 1f\n"
    "    mov $1, %eax\n"
    "1:  add $8, %rsp\n"
    "    pop %r15\n"
    "    pop %r14\n"
    "    pop %r13\n"
    "    pop %r12\n"
    "    pop %rbp\n"
    "    pop %rbx\n"
    "    ret\n"
    ".size comthunk_keeps_registers, .-comthunk_keeps_registers\n"
    ".popsection\n");

jmp_buf comthunk_jump;
int comthunk_error;
void comthunk_hook(int code) {
    comthunk_error = code;
    longjmp(comthunk_jump, 1);
}

}  // namespace

struct ComThunk : ::testing::Test {
    ComObject *objects[COM_CALL_DEPTH + 1] = {};
    void SetUp() override {
        comthunk_fill_table();
        for (ComObject *&o : objects) ASSERT_NE(o = com_object_new("ITEST", ComthunkTestTable, 0, 1), nullptr);
        // Each object calls the next; the last calls the first.
        for (int i = 0; i <= COM_CALL_DEPTH; i++)
            com_words(objects[i])[0] = reinterpret_cast<uint64_t>(objects[(i + 1) % (COM_CALL_DEPTH + 1)]);
    }
    void TearDown() override {
        for (ComObject *o : objects) com_object_free(o);
    }
    static bool balanced() {
        return com_call_stack.top == com_call_stack.entries && com_calls_entered == com_calls_left;
    }
};

TEST_F(ComThunk, LastSlotGetsEveryArgumentAndResult) {
    int64_t got = com_call<int64_t>(objects[0], 255, (int64_t)1, (int64_t)-2, (int64_t)3, (int64_t)INT64_MIN,
                                    (int64_t)5, (int64_t)0x7EADBEEF01234567, (int64_t)-7, 0.5, -1.5, 2.25, 3.0,
                                    1e300, -0.0, 6.5, 7.75);
    EXPECT_EQ(got, 1 * 1000000007 - 7);
    EXPECT_EQ(comthunk_seen.self, objects[0]);
    const int64_t ints[] = {1, -2, 3, INT64_MIN, 5, 0x7EADBEEF01234567, -7};
    const double reals[] = {0.5, -1.5, 2.25, 3.0, 1e300, -0.0, 6.5, 7.75};
    EXPECT_EQ(memcmp(comthunk_seen.ints, ints, sizeof ints), 0);
    EXPECT_EQ(memcmp(comthunk_seen.reals, reals, sizeof reals), 0);
    EXPECT_TRUE(comthunk_seen.aligned);
    EXPECT_EQ(com_call<double>(objects[0], 2, 9.0), 4.5);
    EXPECT_EQ(com_call<HResult>(objects[0], 17), COM_E_NOTIMPL);
    EXPECT_TRUE(balanced());
}

TEST_F(ComThunk, CallsNestAndTheStackComesBack) {
    uint64_t before = com_calls_entered;
    EXPECT_EQ(com_call<int64_t>(objects[0], 1, (int64_t)20), 20);
    EXPECT_EQ(com_calls_entered - before, 20u);
    EXPECT_TRUE(balanced());
    EXPECT_EQ(com_call<int64_t>(objects[0], 1, (int64_t)COM_CALL_DEPTH), COM_CALL_DEPTH);
    EXPECT_TRUE(balanced());
    EXPECT_EQ(comthunk_keeps_registers(objects[0]), 1);
    EXPECT_TRUE(balanced());
}

TEST_F(ComThunk, The513thNestedCallIsSystemError230) {
    comthunk_error = 0;
    if (setjmp(comthunk_jump) == 0) {
        sys_error_hook = comthunk_hook;
        com_call<int64_t>(objects[0], 1, (int64_t)COM_CALL_DEPTH + 1);
        ADD_FAILURE() << "the 513th call ran";
    }
    sys_error_hook = nullptr;
    EXPECT_EQ(comthunk_error, 230);
    // The 512 calls in progress were abandoned with the jump: their records are all there, each
    // the call of slot 1 on the next object, and none was written past the array.
    ASSERT_EQ(com_call_stack.top, com_call_stack.end);
    for (int i = 0; i < COM_CALL_DEPTH; i++) {
        EXPECT_EQ(com_call_stack.entries[i].object, objects[i]);
        EXPECT_EQ(com_call_stack.entries[i].slot, 1u);
        EXPECT_EQ(com_call_stack.entries[i].method, reinterpret_cast<uint64_t>(comthunk_nest));
    }
    for (int i = 0; i < COM_CALL_DEPTH; i++) com_call_pop();
    com_calls_left = com_calls_entered;
    EXPECT_TRUE(balanced());
}
