// The sweep of random ⎕SM tables: forms of one to six rows of three to thirteen cells (and now and
// then two or fourteen) whose cells are drawn from awkward values: contents of every type (texts,
// matrices, numbers, nested vectors, empty arrays, sub-forms as nested and as numeric matrices),
// positions on, off and far off the screen (up to the ends of 32 bits), sizes, field types and
// behaviours inside and outside their lists, attributes of the contents' shape and of another,
// scroll offsets; given as a matrix, as the one-row vector form, through an indexed assignment of
// a cell, and as a localised ⎕SM inside a function. Between the assignments ⎕SM and ⎕SD are read
// back.
//
// Each program clears the workspace, runs its lines through FZ (⍎ under :Trap 0, an error shown as
// ERR and its number), empties ⎕SM and checks the workspace. The sweep fails when the interpreter
// crashes, hangs (a time-out per program), reports a system error or a sanitizer fault (a signed
// overflow among them), a sentinel is missing, or the workspace check fails. The interpreter runs
// with the workspace checked at every prompt (-DW) and the debug block shift (-DS: every so many
// words allocated the heap is shifted and checked), so that a block held across an allocation
// without a root shows.
//
//   fuzz_sm --exe build/quorva --seed 1 --count 500      (QUORVA_FUZZ_COUNT for long runs)
#include <string>

#include "fuzz_child.h"

static const char SmFixture[] =
    ")CLEAR\n"
    "⎕FX 'FZ FZ∆' ':Trap 0' '⍎FZ∆' ':Else' '''ERR'',⍕⎕EN' ':EndTrap'\n"
    "⎕FX 'r←LOC m;⎕SM' '⎕SM←m' 'r←⍴⎕SM'\n";

static const char SmClose[] =
    ")RESET\n"
    "FZ '⎕SM←0 13⍴0'\n"
    "'FUZZ-WSCHECK ',⍕2 ⎕NQ '.' 'wscheck'\n";

// Contents: texts, numbers, dates, nested, empty, sub-forms (a nested matrix of rows, a numeric
// matrix of three or more columns).
static const char *const SmContentsTable[] = {
    "'abc'", "'x'", "(3 4⍴'wxyz')", "(⍪'ab')", "42", "3.5", "¯7", "1E300", "(1 2 3)", "(⍪1 2 3)",
    "(2 2⍴⍳4)", "(⊂'ab')", "('a' 1)", "(1 'a' 2)", "''", "⍬", "(0 3⍴0)", "40000", "(40000 40001)",
    "0J1", "(2 3⍴'in' 1 1 'er' 2 1)", "(2 3⍴1 1 1 2 2 2)", "(1 3⍴'sub' 1 1)", "(2 2 2⍴'a')",
    "(100⍴'long')", "(2147483647)", "(0.1 0.25)", "(⊂⊂'deep')", "((1 2)(3 4))", "(⎕UCS 0 9 65 955)",
    "(1 4⍴'s' 2 3 1)", "(3⍴⊂'ab')",
};
// Row and column numbers, sizes and scroll offsets around the screen and the ends of 32 bits.
static const char *const SmNumberTable[] = {
    "1", "2", "3", "5", "0", "¯1", "24", "25", "26", "79", "80", "81", "100", "1000", "16777215",
    "16777216", "16777217", "2147483647", "¯2147483648", "2147483646", "65535", "2.5", "⍬", "(1 2)",
    "'a'",
};
static const char *const SmTypeTable[] = {
    "0", "1", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20", "25", "50", "89", "90", "91",
    "95", "99", "100", "¯1", "2147483647",
};
static const char *const SmBehaviourTable[] = {
    "0", "1", "2", "4", "16", "32", "64", "128", "8192", "8193", "262143", "262144", "¯1", "2147483647",
};
static const char *const SmAttrTable[] = {
    "0", "1", "7", "255", "65535", "¯1", "2147483647", "(1 2 3)", "(2 2⍴1)", "(3 4⍴2)", "'a'", "⍬", "2.5",
};

struct SmGen {
    FuzzRandom rnd;

    // One cell of column c (from 1).
    std::string cell(int c) {
        if (rnd.chance(2)) return rnd.pick(SmContentsTable);  // any value anywhere, now and then
        switch (c) {
        case 1: return rnd.pick(SmContentsTable);
        case 2: case 3: return rnd.chance(85) ? std::to_string(1 + rnd.below(30)) : rnd.pick(SmNumberTable);
        case 4: case 5: return rnd.chance(75) ? std::to_string(rnd.below(12)) : rnd.pick(SmNumberTable);
        case 6: return rnd.pick(SmTypeTable);
        case 7: return rnd.pick(SmBehaviourTable);
        case 8: case 9: return rnd.pick(SmAttrTable);
        case 10: case 11: return rnd.chance(50) ? std::to_string(rnd.below(4)) : rnd.pick(SmNumberTable);
        default: return rnd.chance(70) ? "0" : rnd.pick(SmNumberTable);
        }
    }
    std::string row(int cols) {
        std::string r = "(";
        for (int c = 1; c <= cols; c++) r += (c > 1 ? " " : "") + cell(c);
        return r + ")";
    }
    int columns() {
        if (rnd.chance(5)) return rnd.chance(50) ? 2 : 14;
        return 3 + rnd.below(11);
    }
    // A form of several rows (↑ of rows of one length), or the vector form of one row.
    std::string form() {
        int cols = columns();
        if (rnd.chance(25)) return row(cols);
        std::string f = "↑";
        for (int r = 1 + rnd.below(6); r > 0; r--) f += row(cols);
        return rnd.chance(10) ? "(⍉" + f + ")" : f;
    }
    std::string line() {
        switch (rnd.below(10)) {
        case 0: return "⍴⎕SM";
        case 1: return "⍴⎕SD";
        case 2: return "⎕SM[1;" + std::to_string(1 + rnd.below(13)) + "]←⊂" + cell(1 + rnd.below(13));
        case 3: return "LOC " + form();
        case 4: return "⎕SM←0 13⍴0";
        case 5: return "⎕SM←⎕SM";
        default: return "⎕SM←" + form();
        }
    }
};

static std::string sm_program(uint64_t seed, long k) {
    SmGen g{FuzzRandom{seed * 0x2545F4914F6CDD1Dull + 17}};
    std::string p = "⍝ program " + std::to_string(k) + "\n" + SmFixture;
    for (int i = 4 + g.rnd.below(10); i > 0; i--) p += "FZ " + fuzz_quote(g.line()) + "\n";
    return p + SmClose + "'" + fuzz_sentinel(k) + "'\n";
}

int main(int argc, char **argv) {
    FuzzOptions o;
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_sm --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep] [-- args]\n");
        return 2;
    }
    o.args.insert(o.args.begin(), {"-DW", "-DS"});
    int failed = fuzz_run_programs(o, sm_program, "FUZZ-WSCHECK 0\n", "the workspace check failed");
    printf("%d programs, %d failing batches\n", o.count, failed);
    return failed ? 1 : 0;
}
