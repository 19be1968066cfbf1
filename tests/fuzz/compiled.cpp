// The sweep of random dfns and tradfns run interpreted and compiled: guards, recursion, ⍺
// defaults, modified, strand, indexed and selective assignment, :If :While :For :Trap,
// branches, ⎕SIGNAL, and scalar and structural primitives over odd values (empty, nested,
// characters, floats, negative numbers). Beside these, what users write every day: dfn
// operands of each, rank, at, key, stencil, power and over; empty results of each (their
// prototypes); ⎕FMT and ⍕ of mixed arrays; ⍎ of text made at run time; selections modified in
// place; ⎕SIGNAL with a message or a diagnostic record caught by :Trap or an error guard that
// reads ⎕DMX; a space made by ⎕NS and its members.
//
// Each program defines f, calls it a few times through FZ (which shows a value unless it is
// shy, or ERR with ⎕EN and ⎕DMX.Message), compiles it (2(400⌶)) and makes the same calls
// again. Every call starts from the same ⎕RL, so ? gives the same numbers both times. The
// sweep fails when the two runs show anything different, the interpreter hangs or crashes,
// or a sentinel is missing.
//
//   fuzz_compiled --exe build/quorva --seed 1 --count 60      (QUORVA_FUZZ_COUNT for long runs)
#include <string>

#include "fuzz_child.h"

// The harness: a call shown as a session line would show it, errors as numbers and message.
static const char CompiledHarness[] =
    "⎕FX 'FZ z' ':Trap 0' '⎕RL←16807' '⍎z' ':Else' '''ERR'' ⎕EN ⎕DMX.Message' ':EndTrap'\n";

// Values of every shape the primitives meet.
static const char *const CompiledValueTable[] = {
    "0", "1", "3", "¯2", "2.5", "⍬", "''", "'abc'", "1 2 3", "0 1 0 1", "2 3⍴⍳6", "(1 2)(3 4 5)",
    "'a' 1 (2 3)", "⊂1 2", "1E300", "¯0.5 4", "(0 2⍴0)", "5⍴'xy'", "⍳4", "(1 (2 (3 4)))",
    "(0⍴⊂1 'a')", "(⊂⍬)", "(1 'a' (2 2⍴⍳4))", "(0⍴⊂'ab')",
};
static const char *const CompiledMonadicTable[] = {
    "-", "|", "⌈", "⌊", "×", "÷", "⍳", "⍴", ",", "⌽", "⊖", "⍉", "↑", "↓", "⊂", "⊃", "≡", "≢",
    "∊", "⍋", "~", "∪", "+/", "×/", "⌈/", "+\\", ",/", "⊢", "⍕", "{⍵}", "{⍺←1 ⋄ ⍺+⍵}", "?", "!",
    "*", "○", "⊂⍤1", "≠", "{⊂⍵}¨", "(+/÷≢)",
    "{⍵ ⍵}¨", "↑{⍵}¨", "{⍺,≢⍵}⌸", "{⍺ ⍵}⌸", "{+/⍵}⌺3", "{⍵×2}@1", "{⍵,1}⍣2", "{⊂⍵}⍤1", "⎕FMT", "'I5'∘⎕FMT",
    "5 2∘⍕", "⊃∘⌽",
};
static const char *const CompiledDyadicTable[] = {
    "+", "-", "×", "÷", "⌈", "⌊", "|", "*", "<", "≤", "=", "≥", ">", "≠", "∧", "∨", "⍴", ",",
    "⍪", "↑", "↓", "⌽", "⊖", "⍳", "∊", "~", "∪", "∩", "⊣", "⊢", "≡", "⊃", "/", "\\", "○", "!",
    "{⍺,⍵}", "+.×", "∘.+", "+⍨", "⍴⍨", "⌷", "?",
    "{⍺,⍵}⍤0 1", "{⍺,⊂⍵}⌸", "{⍺⍴⍵}¨", "⍕", "{⍺⌽⍵}⍣2",
};
static const char *const CompiledNames[] = {"a", "b", "c"};
static const char *const CompiledHeaders[] = {"r←f w", "r←l f w", "r←{l}f w", "{r}←f w", "{r}←{l}f w"};

struct CompiledGen {
    FuzzRandom rnd;
    bool dfn;         // building a dfn (⍵ ⍺ ∇) or a tradfn (w l)
    int depth;
    bool recurse = false;  // past the guard that ends the recursion
    int calls = 0;         // recursive calls made: two at most, so the calls stay few

    std::string right() { return dfn ? "⍵" : "w"; }
    std::string left() { return dfn ? "⍺" : "l"; }

    std::string atom() {
        switch (rnd.below(9)) {
        case 0: case 1: return right();
        case 2: return left();
        case 3: return rnd.pick(CompiledNames);
        default: return rnd.pick(CompiledValueTable);
        }
    }

    std::string expr() {
        if (++depth > 3) {
            depth--;
            return atom();
        }
        std::string e;
        switch (rnd.below(recurse && calls < 2 ? 8 : 7)) {
        case 0: case 1: e = atom(); break;
        case 2: case 3: e = std::string(rnd.pick(CompiledMonadicTable)) + " " + expr(); break;
        case 4: case 5: e = atom() + " " + rnd.pick(CompiledDyadicTable) + " " + expr(); break;
        case 6: e = "(" + expr() + ")"; break;
        default:
            // The recursion ends: every call drops an item of the argument.
            calls++;
            e = (dfn ? "∇ 1↓" : "f 1↓") + right();
            break;
        }
        depth--;
        return e;
    }

    // A dfn statement, never the last.
    std::string dfn_statement() {
        std::string n = rnd.pick(CompiledNames);
        switch (rnd.below(14)) {
        case 10: return "(2↑" + n + ")" + rnd.pick(CompiledDyadicTable) + "←" + expr();
        case 11: return rnd.chance(50) ? "⎕SIGNAL⊂('EN' 200)('Message' " + quote(expr()) + ")" : "'m'⎕SIGNAL 500";
        case 12: return rnd.chance(20) ? "200 500 11::⎕DMX.(EN Message)" : n + "[1]" + rnd.pick(CompiledDyadicTable) + "←" + expr();
        case 13:
            if (rnd.chance(20)) return "c←⎕NS'' ⋄ c.x←" + expr() + " ⋄ " + n + "←c.x";
            return n + "←⍕" + expr();
        case 0: case 1: return expr() + ":" + expr();
        case 2: return n + "←" + expr();
        case 3: return n + "←" + expr();
        case 4: return n + rnd.pick(CompiledDyadicTable) + "←" + expr();
        case 5: return "(a b)←" + expr();
        case 6: return n + "[1]←" + expr();
        case 7: return "(1↑" + n + ")←" + expr();
        case 8: return "0=≢" + atom() + ":" + expr();
        default: return rnd.chance(50) ? "⎕SIGNAL 11" : "'odd'⎕SIGNAL 500";
        }
    }

    std::string dfn_text() {
        dfn = true;
        std::string s = "f←{";
        recurse = false;
        if (rnd.chance(30)) s += "⍺←" + expr() + " ⋄ ";
        s += "0=≢⍵:" + expr();
        recurse = true;
        if (rnd.chance(15)) s += " ⋄ 0::" + expr();
        for (int i = rnd.below(4); i > 0; i--) s += " ⋄ " + dfn_statement();
        return s + " ⋄ " + (rnd.chance(20) ? dfn_statement() : expr()) + "}\n";
    }

    static std::string quote(const std::string &s) { return fuzz_quote(s); }

    // Tradfn lines; n counts the structures still open.
    void tradfn_lines(std::vector<std::string> &lines, int nest) {
        for (int i = 1 + rnd.below(3); i > 0; i--) {
            std::string n = rnd.pick(CompiledNames);
            int k = rnd.below(nest < 2 ? 14 : 7);
            switch (k) {
            case 0: case 1: lines.push_back("r←" + expr()); break;
            case 2: lines.push_back(n + "←" + expr()); break;
            case 3: lines.push_back(n + rnd.pick(CompiledDyadicTable) + "←" + expr()); break;
            case 4: lines.push_back("(a b)←" + expr()); break;
            case 5: lines.push_back(rnd.chance(50) ? n + "[1]←" + expr() : "(⊃" + n + ")←" + expr()); break;
            case 6: lines.push_back(rnd.chance(50) ? "→(" + expr() + ")/0" : "⎕SIGNAL(" + expr() + ")/11"); break;
            case 7:
                lines.push_back(":If " + expr());
                tradfn_lines(lines, nest + 1);
                if (rnd.chance(50)) {
                    lines.push_back(":Else");
                    tradfn_lines(lines, nest + 1);
                }
                lines.push_back(":EndIf");
                break;
            case 8:
                lines.push_back("i←0");
                lines.push_back(":While i<2");
                lines.push_back("i+←1");
                tradfn_lines(lines, nest + 1);
                lines.push_back(":EndWhile");
                break;
            case 9:
                lines.push_back(":For j :In " + expr());
                tradfn_lines(lines, nest + 1);
                lines.push_back(":EndFor");
                break;
            case 12:
                lines.push_back(":Trap 200 500");
                lines.push_back(rnd.chance(50) ? "⎕SIGNAL⊂('EN' 200)('Message' " + quote(expr()) + ")" : "(⍕" + expr() + ")⎕SIGNAL 500");
                tradfn_lines(lines, nest + 1);
                lines.push_back(":Case 200");
                lines.push_back("r←⎕DMX.(EN Message)");
                lines.push_back(":Else");
                lines.push_back(rnd.chance(50) ? "r←⎕DMX.(EN EM Message)" : "⎕SIGNAL⊂⎕DMX.(('EN' EN)('Message' Message))");
                lines.push_back(":EndTrap");
                break;
            case 13:
                lines.push_back(rnd.chance(20) ? "r←⍎" + quote(std::string(rnd.pick(CompiledMonadicTable)) + " ") + ",⍕" + atom()
                                               : n + "←⎕FMT " + expr());
                break;
            default:
                lines.push_back(":Trap " + std::string(rnd.chance(50) ? "0" : "11"));
                tradfn_lines(lines, nest + 1);
                lines.push_back(":Else");
                lines.push_back("r←⎕EN");
                lines.push_back(":EndTrap");
                break;
            }
        }
    }

    std::string tradfn_text() {
        dfn = false;
        std::vector<std::string> lines;
        const char *header = rnd.pick(CompiledHeaders);
        lines.push_back(std::string(header) + ";a;b;c;i;j");
        lines.push_back("r←0");
        lines.push_back("→(0=≢w)/0");
        recurse = true;
        tradfn_lines(lines, 0);
        std::string s = "⎕FX";
        for (const std::string &l : lines) s += " " + quote(l);
        return s + "\n";
    }
};

// The calls of one program, each through FZ.
static std::string compiled_calls(FuzzRandom &rnd) {
    std::string s;
    for (int i = 0; i < 4; i++) {
        std::string call = rnd.chance(50) ? std::string("f ") + rnd.pick(CompiledValueTable)
                                          : std::string(rnd.pick(CompiledValueTable)) + " f " + rnd.pick(CompiledValueTable);
        s += "FZ " + CompiledGen::quote(call) + "\n";
    }
    return s;
}

static std::string compiled_program(uint64_t seed, long k) {
    CompiledGen g{FuzzRandom{seed * 0x2545F4914F6CDD1Dull + 7}, true, 0};
    std::string p = "⍝ program " + std::to_string(k) + "\n⎕EX 'f'\n";
    p += g.rnd.chance(60) ? g.dfn_text() : g.tradfn_text();
    FuzzRandom calls{seed + 99};
    std::string c = compiled_calls(calls);
    p += "'FUZZ-I'\n" + c + "FUZZ∆c←2(400⌶)'f'\n'FUZZ-COMPILED ',⍕1(400⌶)'f'\n'FUZZ-C'\n" + c;
    return p + "'" + fuzz_sentinel(k) + "'\n";
}

// The part of out between the line from and the next line that begins with to.
static std::string compiled_between(const std::string &out, const std::string &from, const std::string &to) {
    size_t a = out.find(from + "\n");
    if (a == std::string::npos) return "\x01missing";
    a += from.size() + 1;
    size_t b = out.find(to, a);
    return out.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

int main(int argc, char **argv) {
    FuzzOptions o;
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_compiled --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep] [-- args]\n");
        return 2;
    }
    int failed = 0, compiled = 0;
    for (long first = 0; first < o.count; first += o.batch) {
        long last = std::min<long>(first + o.batch, o.count) - 1;
        std::string text = CompiledHarness;
        std::vector<std::string> programs;
        for (long k = first; k <= last; k++) {
            programs.push_back(compiled_program(o.seed + (uint64_t)k, k));
            text += programs.back();
        }
        FuzzRun run = fuzz_run_batch(o, text, first);
        std::string fault = fuzz_batch_fault(run, last);
        if (o.keep) printf("---- programs %ld to %ld\n%s---- output\n%s", first, last, text.c_str(), run.output.c_str());
        for (long k = first; k <= last && k <= run.last_sentinel; k++) {
            std::string out = fuzz_program_output(run.output, k, first);
            std::string interpreted = compiled_between(out, "FUZZ-I", "FUZZ-COMPILED");
            std::string code = compiled_between(out, "FUZZ-C", fuzz_sentinel(k));
            compiled += out.find("FUZZ-COMPILED 1\n") != std::string::npos;
            if (interpreted == code) continue;
            printf("---- program %ld (seed %llu): interpreted and compiled differ\n%s---- interpreted\n%s---- compiled\n%s",
                   k, (unsigned long long)(o.seed + (uint64_t)k), programs[(size_t)(k - first)].c_str(),
                   interpreted.c_str(), code.c_str());
            failed++;
        }
        if (!fault.empty()) {
            if (!o.keep) printf("---- programs %ld to %ld\n%s---- output\n%s", first, last, text.c_str(), run.output.c_str());
            printf("FAULT: %s\n", fault.c_str());
            failed++;
        }
    }
    printf("%d programs, %d compiled, %d faults\n", o.count, compiled, failed);
    return failed ? 1 : 0;
}
