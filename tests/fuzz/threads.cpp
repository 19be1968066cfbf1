// The sweep of random thread programs: spawns (&, also from thread functions), ⎕TSYNC,
// ⎕TKILL, ⎕TPUT/⎕TGET with and without a time-out, :Hold, ⎕DL, errors, :Trap and guards
// inside threads, interrupts (with --interrupts, a SIGINT the program has sent itself while a
// thread computes), and thread functions that spawn threads.
//
// Every program ends by killing every thread but the session's, showing ⎕TNUMS and its
// sentinel. The sweep fails when a program hangs (a time-out per program), the interpreter
// crashes or reports a system error or a sanitizer fault, a sentinel is missing, or ⎕TNUMS is
// not ,0 at the end. The interpreter runs with the workspace check at every prompt (-DW).
// With --interrupts, the interpreter is first sent a SIGINT in its first milliseconds: it must
// not end by it.
//
//   fuzz_threads --exe build/quorva --seed 1 --count 40      (QUORVA_FUZZ_COUNT=5000 for long runs)
#include <string>

#include "fuzz_child.h"

// Expressions over W (the argument) that a thread function runs; @ stands for a token, #F for
// a later thread function (the last one calls itself a step down), #H and #T for the tradfns.
static const char *const ThreadsExprTable[] = {
    "W+1", "+/⍳W", "÷0", "⎕SIGNAL 11", "⎕DL 0.001", "⎕TPUT @", "⎕TGET @", "0.002 ⎕TGET @",
    "⎕TPUT @ @", "{0::⎕EN ⋄ ÷0}W", "{0::⎕EN ⋄ ⎕TSYNC {÷0}&⍵}W", "⎕TSYNC #F&W", "#F&W",
    "⎕TSYNC #F&¨⍳W", "⎕TKILL ⎕TID", "⎕TKILL 1↓⎕TNUMS", "⎕TSYNC ⎕TCNUMS ⎕TID", "#H W", "#T W",
    "{1002::⎕EN ⋄ ⎕DL 0.005}W", "{1002::⎕EN ⋄ +/⍳2E4}W", "⊃⎕TPOOL", "≢⎕TNUMS", "⎕TID",
    "{0::⎕EN ⋄ ⎕TSYNC ⎕TNUMS~⎕TID}W", "#F W", "0.001 ⎕TGET @ @",
};

// The statements that end with the program: every thread but the session's killed.
static const char ThreadsCloseLines[] = "⎕TKILL 0~⍨⎕TNUMS\n'FUZZ-TNUMS ',⍕⎕TNUMS\n";

// An expression of the table with its placeholders filled in.
static std::string threads_expr(FuzzRandom &rnd, int self, int fns, const char *w) {
    std::string e = rnd.pick(ThreadsExprTable), out;
    for (size_t i = 0; i < e.size(); i++) {
        char c = e[i];
        if (c == 'W') {
            out += w;
        } else if (c == '@') {
            out += std::to_string(1 + rnd.below(3));
        } else if (c == '#') {
            char kind = e[++i];
            if (kind != 'F') {
                // A tradfn has no guard of its own: the call is guarded here.
                out += std::string("{⍵≤0:0 ⋄ ") + kind + std::to_string(rnd.below(2)) + " ⍵}";
            } else if (self + 1 < fns) {
                out += "F" + std::to_string(self + 1 + rnd.below(fns - self - 1));
            } else {
                // The last thread function (and the tradfns) spawn the last one, a step down.
                out += "{⍵≤0:0 ⋄ F" + std::to_string(fns - 1) + " ⍵-1}";
            }
        } else {
            out += c;
        }
    }
    return out;
}

// A thread function Fi: a dfn of one to three statements, guarded at an argument of 0.
static std::string threads_dfn(FuzzRandom &rnd, int i, int fns) {
    std::string body = "F" + std::to_string(i) + "←{⍵≤0:⍵";
    int n = 1 + rnd.below(3);
    for (int s = 0; s < n; s++) {
        std::string e = threads_expr(rnd, i, fns, "(⍵-1)");
        body += " ⋄ ";
        if (s + 1 < n) body += "a" + std::to_string(s) + "←";
        body += e;
    }
    return body + "}\n";
}


// H0 and H1 hold tokens (in either order, so two threads may deadlock); T0 and T1 trap.
static std::string threads_tradfns(FuzzRandom &rnd, int fns) {
    std::string out;
    for (int k = 0; k < 2; k++) {
        const char *a = rnd.chance(50) ? "'a'" : "'b'";
        const char *b = a[1] == 'a' ? "'b'" : "'a'";
        std::string e = threads_expr(rnd, fns, fns, "(x-1)");
        out += "⎕FX 'r←H" + std::to_string(k) + " x' " + fuzz_quote(std::string(":Hold ") + a);
        if (rnd.chance(50)) out += " " + fuzz_quote(std::string(":Hold ") + b) + " " + fuzz_quote("r←" + e) + " ':EndHold'";
        else out += " " + fuzz_quote("r←" + e);
        out += " ':EndHold'\n";
        std::string t = threads_expr(rnd, fns, fns, "(x-1)");
        out += "⎕FX 'r←T" + std::to_string(k) + " x' ':Trap 0' " + fuzz_quote("r←" + t) +
               " ':Else' 'r←⎕EN' ':EndTrap'\n";
    }
    return out;
}

// Whether programs send themselves SIGINT (--interrupts): the moment it lands is the system's,
// so such a run is not repeatable to the line; CI leaves it out.
static bool threads_interrupts;

// The tokens put before the session waits on a thread or calls a thread function itself.
static const char ThreadsTokens[] = "⎕TPUT 60⍴1 2 3\n";

// The session's lines: spawns, waits, kills, tokens, delays and direct calls.
static std::string threads_top(FuzzRandom &rnd, int fns) {
    std::string out;
    int n = 2 + rnd.below(5);
    for (int s = 0; s < n; s++) {
        std::string f = "F" + std::to_string(rnd.below(fns));
        std::string arg = std::to_string(1 + rnd.below(3));
        switch (rnd.below(10)) {
        case 0: case 1: out += "r←" + f + "&¨⍳" + arg + "\n"; break;
        case 2:
            // Tokens first, so no thread waits in ⎕TGET for ever while the session waits on it:
            // enough for the threads that already wait for them too.
            out += ThreadsTokens;
            out += rnd.chance(50) ? "⎕TSYNC r\n" : "{0::⎕EN ⋄ ⎕TSYNC ⍵}r\n";
            break;
        case 3: out += "⎕TKILL r\n"; break;
        case 4: out += "⎕TPUT " + arg + "\n"; break;
        case 5: out += "⎕DL 0.001\n"; break;
        case 6: out += std::string(ThreadsTokens) + f + " " + arg + "\n"; break;
        case 7: out += "r←" + f + "&" + arg + "\n"; break;
        case 8:
            // A real interrupt: a SIGINT in a few milliseconds, while a thread computes.
            if (threads_interrupts && rnd.chance(30)) out += "r←{⎕SH '(sleep 0.002; kill -INT $PPID) >/dev/null 2>&1 &' ⋄ +/⍳⍵}&20000\n";
            else out += "r←{1002::⎕EN ⋄ ⎕DL 0.005}&" + arg + "\n";
            break;
        default: out += std::string(ThreadsTokens) + "⎕TSYNC " + f + "&" + arg + "\n"; break;
        }
    }
    return out;
}

static std::string threads_program(uint64_t seed, long k) {
    FuzzRandom rnd{seed * 0x2545F4914F6CDD1Dull + 1};
    int fns = 2 + rnd.below(3);
    std::string p = "⍝ program " + std::to_string(k) + "\nr←⍬\n";
    for (int i = 0; i < fns; i++) p += threads_dfn(rnd, i, fns);
    p += threads_tradfns(rnd, fns);
    p += threads_top(rnd, fns);
    return p + ThreadsCloseLines + "'" + fuzz_sentinel(k) + "'\n";
}

int main(int argc, char **argv) {
    FuzzOptions o;
    threads_interrupts = fuzz_take_flag(&argc, argv, "--interrupts");
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_threads --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep] [--interrupts] [-- args]\n");
        return 2;
    }
    o.args.insert(o.args.begin(), "-DW");
    int failed = 0;
    // With --interrupts, first a SIGINT in the first moments of the process, while it sets
    // itself up: it only interrupts. (The dynamic loader's few milliseconds before the program's
    // first code come before any handler can be set: the times are counted from the start.)
    for (int ms : {20, 30, 50}) {
        if (!threads_interrupts) break;
        FuzzOptions early = o;
        early.sigint_after_ms = ms;
        FuzzRun run = fuzz_run_batch(early, "'a'\n'b'\n'FUZZ-END 0'\n", 0);
        if (run.timed_out || !WIFEXITED(run.status) || run.output.find("Syserror") != std::string::npos) {
            printf("FAULT: a SIGINT %d ms after the start ended the process or hung it\n%s", ms, run.output.c_str());
            failed++;
        }
    }
    failed += fuzz_run_programs(o, threads_program, "FUZZ-TNUMS 0\n", "threads are left");
    printf("%d programs, %d failing batches\n", o.count, failed);
    return failed ? 1 : 0;
}
