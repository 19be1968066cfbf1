// ctx_setjmp and ctx_longjmp: recovery points of callee-saved registers, stack pointer and
// resume address (x86-64 System V).
//
// Plan: two leaf routines in assembly, since C cannot read or set the stack pointer and the
// return address. ctx_setjmp stores rbx, rbp, r12-r15, the stack pointer past its own return
// address and that return address; ctx_longjmp loads them back and jumps to the address with
// the value in eax, passed as given (0 arrives as 0). Deliberately left out: floating-point
// and vector state, unwinding, signal masks, shadow-stack and indirect-branch markers.
// Under AddressSanitizer the jump first tells the runtime that the frames in between are
// gone (as its own longjmp interceptor does), so their poisoned stack is cleared.
//
// Declared in allos/src/core/ctxjmp.h.
#include "core/ctxjmp.h"

#include <cstddef>

static_assert(sizeof(CtxJmpBuf) == 11 * 8 && offsetof(CtxJmpBuf, w) == 0);

#if defined(__SANITIZE_ADDRESS__)
#define CTX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CTX_ASAN 1
#endif
#endif

// rdi and rsi (buffer and value) survive the runtime call; 3 pushes realign the stack.
#if defined(CTX_ASAN)
#define CTX_NO_RETURN_HOOK            \
    "    push %rdi\n"                 \
    "    push %rsi\n"                 \
    "    sub $8, %rsp\n"              \
    "    call __asan_handle_no_return@PLT\n" \
    "    add $8, %rsp\n"              \
    "    pop %rsi\n"                  \
    "    pop %rdi\n"
#else
#define CTX_NO_RETURN_HOOK ""
#endif

asm(".pushsection .text\n"
    ".globl ctx_setjmp\n"
    ".type ctx_setjmp, @function\n"
    ".p2align 4\n"
    "ctx_setjmp:\n"
    "    mov %rbx, 8(%rdi)\n"
    "    lea 8(%rsp), %rax\n"
    "    mov %rax, 16(%rdi)\n"
    "    mov %rbp, 24(%rdi)\n"
    "    movq $0, 32(%rdi)\n"
    "    movq $0, 40(%rdi)\n"
    "    mov %r12, 48(%rdi)\n"
    "    mov %r13, 56(%rdi)\n"
    "    mov %r14, 64(%rdi)\n"
    "    mov %r15, 72(%rdi)\n"
    "    mov (%rsp), %rax\n"
    "    mov %rax, 80(%rdi)\n"
    "    xor %eax, %eax\n"
    "    ret\n"
    ".size ctx_setjmp, .-ctx_setjmp\n"
    "\n"
    ".globl ctx_longjmp\n"
    ".type ctx_longjmp, @function\n"
    ".p2align 4\n"
    "ctx_longjmp:\n"
    CTX_NO_RETURN_HOOK
    "    mov 8(%rdi), %rbx\n"
    "    mov 24(%rdi), %rbp\n"
    "    mov 48(%rdi), %r12\n"
    "    mov 56(%rdi), %r13\n"
    "    mov 64(%rdi), %r14\n"
    "    mov 72(%rdi), %r15\n"
    "    mov 16(%rdi), %rsp\n"
    "    mov %esi, %eax\n"
    "    jmp *80(%rdi)\n"
    ".size ctx_longjmp, .-ctx_longjmp\n"
    ".popsection\n");

// Macros end with the file: a unity batch compiles the next files after it.
#undef CTX_ASAN
#undef CTX_NO_RETURN_HOOK
