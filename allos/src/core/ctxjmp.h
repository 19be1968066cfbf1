// Recovery points for control transfers: start a new line, switch APL thread, run a callback,
// the kernels' overflow retry. Cheap on purpose: callee-saved general registers, the stack
// pointer and the resume address, nothing else.
//
// Kept: no floating-point or vector registers, no floating-point control state, no unwinding.
// Code left by ctx_longjmp must hold no live value in those registers and own nothing that needs
// destruction; what must survive lives in globals, registers, local roots or frames.
//
// Holds CtxJmpBuf, ctx_setjmp and ctx_longjmp (the last in win/kernels/ctxjmp.cpp).
#pragma once

#include "memory/ws.h"

// Words of a recovery point (x86-64 System V). The slots follow the layout whose other
// convention also keeps rsi and rdi callee-saved; here those two are caller-saved, so
// words 4 and 5 are written as 0. Word 0 is never written.
enum CtxJmpWord {
    CTX_RBX = 1,
    CTX_RSP = 2,  // the stack pointer as it is after ctx_setjmp returns
    CTX_RBP = 3,
    CTX_UNUSED4 = 4,
    CTX_UNUSED5 = 5,
    CTX_R12 = 6,
    CTX_R13 = 7,
    CTX_R14 = 8,
    CTX_R15 = 9,
    CTX_RIP = 10,  // the return address of the ctx_setjmp call
    CTX_WORDS = 11
};

// One recovery point: eleven 8-byte words, 1 to 10 written by ctx_setjmp.
struct CtxJmpBuf {
    Word w[CTX_WORDS];
};

extern "C" {
// Arms buf at the caller's point; returns 0 now, and later each value passed to ctx_longjmp.
__attribute__((returns_twice)) int ctx_setjmp(CtxJmpBuf *buf);
// Resumes after the ctx_setjmp that armed buf, which then returns value (0 stays 0).
// The frames in between are dropped without running any code of theirs.
[[noreturn]] void ctx_longjmp(CtxJmpBuf *buf, int value);
}
