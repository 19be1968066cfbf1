// The sweep of mutated ⎕FIX scripts: class, namespace and interface scripts that fix cleanly
// (fields, shared and read-only fields, simple, numbered and keyed properties, constructors and
// destructors, methods public and private, shared ones, dfns and tradfns, nested classes and
// namespaces, interfaces and their implementations, a class that derives from another and one that
// includes a namespace, sections, triggers, variables of a namespace script, ⎕IO and ⎕ML set
// inside) are damaged line by line: a line dropped, doubled, moved, cut short, joined to the next,
// or a structure line (:Class, :EndProperty, ∇, :Access…) put in where it does not belong; now and
// then a name or a keyword is replaced by another. The damaged script is fixed (as a vector of
// lines, now and then as one text with line feeds) and what came of it is used: ⎕NEW with and
// without an argument, methods, fields and properties read and set, ⎕NL, ⎕SRC, the script fixed
// again over itself.
//
// Each program clears the workspace, runs its lines through FZ (⍎ under :Trap 0, an error shown as
// ERR and its number), clears the stack and checks the workspace. The sweep fails when the
// interpreter crashes, hangs (a time-out per program), reports a system error or a sanitizer
// fault, a sentinel is missing, or the workspace check fails. The interpreter runs with the
// workspace checked at every prompt (-DW) and the debug block shift (-DS: every so many words
// allocated the heap is shifted and checked), so that a block held across an allocation without a
// root shows.
//
//   fuzz_fix --exe build/quorva --seed 1 --count 500      (QUORVA_FUZZ_COUNT for long runs)
#include <string>
#include <vector>

#include "fuzz_child.h"

static const char FixFixture[] =
    ")CLEAR\n"
    "⎕FX 'FZ FZ∆' ':Trap 0' '⍎FZ∆' ':Else' '''ERR'',⍕⎕EN' ':EndTrap'\n";

static const char FixClose[] =
    ")RESET\n"
    "'FUZZ-WSCHECK ',⍕2 ⎕NQ '.' 'wscheck'\n";

// The scripts, each a list of lines; the first line names what it makes (S, the name the uses
// below refer to).
static const std::vector<std::vector<std::string>> FixScriptTable = {
    {":Class S", ":Field Public x←1 2 3", ":Field Public Shared sx←'shared'", ":Field Private p←⍳4",
     ":Field Public ReadOnly ro←42", "∇ make", ":Access Public", ":Implements Constructor", "x←10", "∇",
     "∇ make1 a", ":Access Public", ":Implements Constructor", "x←a", "∇", "∇ r←Get", ":Access Public",
     "r←x,p", "∇", "∇ r←Twice w", ":Access Public", "r←2×w", "∇", "∇ r←Cls", ":Access Public Shared",
     "r←sx", "∇", "∇ done", ":Implements Destructor", "∇", ":EndClass"},
    {":Class S", ":Field Public v←0", ":Property P", ":Access Public", "∇ r←get", "r←v", "∇", "∇ set a",
     "v←a.NewValue", "∇", ":EndProperty", ":Property Numbered N", ":Access Public", "∇ r←get a",
     "r←v+⊃a.Indexers", "∇", "∇ set a", "v←a.NewValue", "∇", "∇ r←shape", "r←5", "∇", ":EndProperty",
     ":Property Keyed K", ":Access Public", "∇ r←get a", "r←⍴¨a.Indexers", "∇", ":EndProperty",
     ":Property Simple Default D", ":Access Public", "∇ r←get", "r←'d'", "∇", ":EndProperty", ":EndClass"},
    {":Namespace S", "a←1 2 3", "b←'text'", "⎕IO←0", "f←{⍺←0 ⋄ ⍺+⍵}", "∇ r←g w", "r←⌽w", "∇",
     ":Namespace Inner", "c←⍳3", "h←{⍵×2}", ":EndNamespace", "∇ r←Get", "r←a", "∇", "⍝ a comment",
     "d←(1 2)(3 4)", ":EndNamespace"},
    {":Class S", ":Class Nested", ":Field Public q←7", "∇ r←M", ":Access Public", "r←q", "∇",
     ":EndClass", ":Field Public n←⎕NEW Nested", "∇ r←Get", ":Access Public", "r←n.M", "∇",
     ":Section Tools", "∇ r←Twice w", ":Access Public", "r←w w", "∇", ":EndSection", ":EndClass"},
    {":Interface IS", "∇ r←Get", "∇", "∇ r←Twice w", "∇", ":EndInterface"},
    {":Class S: Base", ":Field Public y←5", "∇ make", ":Access Public", ":Implements Constructor :Base 1",
     "∇", "∇ r←Get", ":Access Public", "r←y,b", "∇", ":EndClass"},
    {":Class S", ":Include Inc", ":Field Public z←1", "∇ r←Get", ":Access Public", "r←z+incf 1", "∇",
     ":Field Public w←0", "∇ tr a", ":Implements Trigger w", "z←a.NewValue", "∇", "∇ r←Twice w2",
     ":Access Public Instance", "r←w2,w2", "∇", ":EndClass"},
    {":Class S: ,IS", "∇ r←IS.Get", ":Implements Method IS.Get", "r←'got'", "∇", "∇ r←IS.Twice w",
     ":Implements Method IS.Twice", "r←w,w", "∇", "∇ r←Get", ":Access Public", "r←1", "∇", ":EndClass"},
    {":Namespace S", "⎕ML←3", "∇ r←Get", "r←⎕ML", "∇", "∇ r←Twice w;t", "t←w", ":If 1", "r←t,t",
     ":Else", "r←0", ":EndIf", "∇", "mat←2 2⍴⍳4", "dfn←{", "⍺←1", "⍵×⍺", "}", ":EndNamespace"},
};

// The supporting scripts every program fixes first (the base class, the included namespace,
// the interface).
static const char FixSupport[] =
    "FZ∆←⎕FIX ':Class Base' ':Field Public b←0' '∇ make a' ':Access Public' ':Implements Constructor'"
    " 'b←a' '∇' ':EndClass'\n"
    "FZ∆←⎕FIX ':Namespace Inc' '∇ r←incf w' ':Access Public' 'r←w+100' '∇' ':EndNamespace'\n"
    "FZ∆←⎕FIX ':Interface IS' '∇ r←Get' '∇' '∇ r←Twice w' '∇' ':EndInterface'\n";

// Lines put in where they do not belong.
static const char *const FixStrayTable[] = {
    ":Class X", ":EndClass", ":Namespace Y", ":EndNamespace", ":Property Q", ":EndProperty", "∇",
    "∇ r←z", ":Field Public", ":Field Public f←", ":Access Public", ":Access Private Shared",
    ":Implements Constructor", ":Implements Destructor", ":Implements Trigger *", ":If 1", ":EndIf",
    ":For i :In ⍳3", ":EndFor", ":Include Nothing", ":Include Inc", ":Section", ":EndSection",
    ":Interface J", ":EndInterface", ":Property Numbered Default", "}", "{", "⍝", "", ":",
    "r←", "∇ make", ":Implements Method IS.Get", ":Class S: Nothing", ":Field Public ReadOnly",
    "'unclosed", "(", ")", "[", "⎕IO←2", "x←⎕NEW S", ":Trap 0", ":EndTrap", ":Return",
};

// Words that stand in for others.
static const char *const FixWordTable[] = {
    "Public", "Private", "Shared", "Instance", "ReadOnly", "Constructor", "Destructor", "Numbered",
    "Keyed", "Simple", "Default", "Base", "S", "x", "r", "w", "a", "⍵", "⍺", "∇", "Get", "Twice",
    ":Access", ":Implements", ":Field", ":Property", "NewValue", "Indexers", "", "1", "¯1", "⍬",
};

// The uses of what the script made.
static const char *const FixUseTable[] = {
    "o←⎕NEW S", "o←⎕NEW S 5", "o←⎕NEW S (1 2)", "o.Get", "o.Twice 3", "o.x", "o.x←'new'", "o.P",
    "o.P←9", "o.N[2]", "o.N[1]←4", "o.K['a' 'bc']", "o.D", "S.Get", "S.Twice 2", "S.a", "S.f 3",
    "S.g 'abc'", "S.Inner.h 4", "S.sx", "S.Cls", "o.ro←1", "o.n.M", "o.z", "o.w←3", "o.z",
    "(IS o).Get", "(IS o).Twice 'x'", "⎕SRC S", "≢⎕SRC S", "S.⎕NL ⍳9", "o.⎕NL ¯2 ¯3", "⎕NC 'S'",
    "⎕FIX ⎕SRC S", "⎕EX 'o'", "o←⎕NEW¨3⍴S", "o.Get", "S.dfn 4", "S.mat", "⎕CLASS o", "S.Get ⍬",
};

struct FixGen {
    FuzzRandom rnd;

    std::string replace_word(const std::string &line) {
        // The words of a line, split at blanks; one replaced.
        std::vector<std::string> words;
        std::string cur;
        for (char c : line) {
            if (c == ' ') {
                words.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        words.push_back(cur);
        words[(size_t)rnd.below((int)words.size())] = rnd.pick(FixWordTable);
        std::string out;
        for (size_t i = 0; i < words.size(); i++) out += (i ? " " : "") + words[i];
        return out;
    }
    // A cut at a byte that starts a character (UTF-8 lead or ASCII).
    std::string cut(const std::string &line) {
        if (line.empty()) return line;
        size_t at = (size_t)rnd.below((int)line.size());
        while (at > 0 && ((unsigned char)line[at] & 0xC0) == 0x80) at--;
        return line.substr(0, at);
    }

    void mutate(std::vector<std::string> &s) {
        size_t n = s.size(), i = (size_t)rnd.below((int)n), j = (size_t)rnd.below((int)n);
        switch (rnd.below(8)) {
        case 0: s.erase(s.begin() + (long)i); break;
        case 1: s.insert(s.begin() + (long)i, s[i]); break;
        case 2: std::swap(s[i], s[j]); break;
        case 3: s[i] = cut(s[i]); break;
        case 4:
            if (i + 1 < n) {
                s[i] += " " + s[i + 1];
                s.erase(s.begin() + (long)i + 1);
            }
            break;
        case 5: s[i] = replace_word(s[i]); break;
        default: s.insert(s.begin() + (long)i, rnd.pick(FixStrayTable)); break;
        }
        if (s.empty()) s.push_back(":Class S");
    }

    std::string fix_line(const std::vector<std::string> &s) {
        std::string q;
        if (rnd.chance(15)) {
            // One text, the lines joined by line feeds.
            std::string text;
            for (size_t i = 0; i < s.size(); i++) text += (i ? "\n" : "") + s[i];
            std::string quoted = "'";
            for (char c : text) quoted += c == '\'' ? "''" : c == '\n' ? "',(⎕UCS 10),'" : std::string(1, c);
            return "FZ∆←⎕FIX " + quoted + "'";
        }
        for (const std::string &l : s) q += " " + fuzz_quote(l);
        return "FZ∆←⎕FIX" + (s.size() == 1 ? std::string(" ,⊂") + q.substr(1) : q);
    }
};

static std::string fix_program(uint64_t seed, long k) {
    FixGen g{FuzzRandom{seed * 0x2545F4914F6CDD1Dull + 29}};
    std::string p = "⍝ program " + std::to_string(k) + "\n" + FixFixture + FixSupport;
    std::vector<std::string> script = FixScriptTable[(size_t)g.rnd.below((int)FixScriptTable.size())];
    for (int m = g.rnd.below(4); m > 0; m--) g.mutate(script);
    // The fix typed at the session as it stands (its errors shown), then again through FZ.
    p += g.fix_line(script) + "\n";
    if (g.rnd.chance(70)) p += "FZ 'o←⎕NEW S'\n";
    for (int i = 3 + g.rnd.below(8); i > 0; i--) {
        if (g.rnd.chance(15)) {
            g.mutate(script);
            p += "FZ " + fuzz_quote(g.fix_line(script)) + "\n";
        } else {
            p += "FZ " + fuzz_quote(g.rnd.pick(FixUseTable)) + "\n";
        }
    }
    return p + FixClose + "'" + fuzz_sentinel(k) + "'\n";
}

int main(int argc, char **argv) {
    FuzzOptions o;
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_fix --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep] [-- args]\n");
        return 2;
    }
    o.args.insert(o.args.begin(), {"-DW", "-DS"});
    int failed = fuzz_run_programs(o, fix_program, "FUZZ-WSCHECK 0\n", "the workspace check failed");
    printf("%d programs, %d failing batches\n", o.count, failed);
    return failed ? 1 : 0;
}
