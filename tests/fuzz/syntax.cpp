// The sweep of random lines over the interpreter's syntax: names and dotted names (indexed
// parts such as a[2].z, ⎕THIS and parenthesised names in the middle, arrays of spaces and of
// instances), class fields and properties (a simple one and a numbered one) read, indexed and
// assigned, plain, indexed, modified and selective assignments, strands, primitive and defined
// operators (a named dyadic operator alone too), dfns with guards and ⍺ defaults, system
// functions, and ⍎ of such text; also tradfns fixed with ⎕FX from such lines inside :If,
// :For and :Trap, then called. Beside these, what users write every day: dfn operands of
// each, rank, at, key, stencil, power and over; selections modified in place; ⎕SIGNAL of a
// number with a message or of a diagnostic record, caught by :Trap or an error guard that
// reads ⎕DMX; spaces made by ⎕NS and given functions by ⎕FX, called through dotted names;
// a class and a space script fixed at run time, instances made with a constructor's
// argument; nested and mixed arrays whose prototypes matter (empty results of each) through
// ⎕FMT and ⍕; ⍎ of text made at run time.
//
// Each program clears the workspace, sets up a small fixture, then runs its lines: most
// through FZ (⍎ under :Trap 0, an error shown as ERR and its number), some typed at the session
// as they stand. About one line in four is damaged on purpose (a token dropped, doubled,
// swapped or a stray one put in), so that the parser meets what users mistype. The sweep fails
// when the interpreter crashes, hangs (a time-out per program), reports a system error or a
// sanitizer fault, a sentinel is missing, or the workspace check at the end of a program fails.
// The interpreter runs with the workspace check at every prompt (-DW) and with the debug block
// shift (-DS: every so many words allocated the heap is shifted and checked), so that a block
// held across an allocation without a root shows (-- MAXWS=2M after the options makes the
// workspace small as well, so that compactions come in the middle of statements too).
//
//   fuzz_syntax --exe build/quorva --seed 1 --count 200      (QUORVA_FUZZ_COUNT for long runs)
#include <string>
#include <vector>

#include "fuzz_child.h"

// The fixture: spaces holding arrays of spaces, a class with fields, a simple and a numbered
// property and a method, instances, a dfn, tradfns, named operators and nested arrays; a second
// class with constructors and its instances; sg signals its argument's error number with a
// message. FZ runs one line under a trap.
static const char SyntaxFixture[] =
    ")CLEAR\n"
    "⎕FX 'FZ FZ∆' ':Trap 0' '⍎FZ∆' ':Else' '''ERR'',(⍕⎕EN),'' '',FZ∆' ':EndTrap'\n"
    "ns←⎕NS'' ⋄ ns.x←1 2 3 ⋄ ns.y←'abc' ⋄ ns.sub←⎕NS'' ⋄ ns.sub.z←10 ⋄ ns.arr←⎕NS¨2⍴⊂'' ⋄ ns.arr.z←5 6\n"
    "a←⎕NS¨3⍴⊂'' ⋄ a.z←1 2 3 ⋄ a.w←(1 2)(3 4)(5 6) ⋄ b←a[2]\n"
    "FZ∆c←⎕FIX ':Class C' ':Field Public fld←1 2 3' ':Field Public Shared sf←5' ':Field Public nf←(1 2)(3 4)'"
    " ':Property P' ':Access Public' '∇ r←Get' 'r←fld' '∇' '∇ Set a' 'fld←a.NewValue' '∇' ':EndProperty'"
    " ':Property Numbered Item' ':Access Public' '∇ r←Get a' 'r←fld[⊃a.Indexers]' '∇' '∇ Set a'"
    " 'fld[⊃a.Indexers]←a.NewValue' '∇' '∇ r←Shape' 'r←⍴fld' '∇' ':EndProperty'"
    " '∇ r←M w' ':Access Public' 'r←w+fld' '∇' '∇ r←Nil' ':Access Public' 'r←⍴fld' '∇'"
    " ':Property Bad' ':Access Public' '∇ r←Get' 'r←÷0' '∇' '∇ Set a' '⎕SIGNAL 11' '∇' ':EndProperty'"
    " ':Property Numbered BadItem' ':Access Public' '∇ r←Get a' 'r←⎕SIGNAL 11' '∇' '∇ Set a' '÷0' '∇'"
    " '∇ r←Shape' 'r←3' '∇' ':EndProperty' ':EndClass'\n"
    "o←⎕NEW C ⋄ os←⎕NEW¨2⍴C\n"
    "df←{⍺←0 ⋄ ⍵≡0:⍺ ⋄ ⍺+⍵}\n"
    "FZ∆c←⎕FX 'r←l tf w' 'r←l,w'\n"
    "FZ∆c←⎕FX 'r←{l}tm w' 'r←⌽w'\n"
    "FZ∆c←⎕FX 'r←(f dop g)w' 'r←f g w'\n"
    "FZ∆c←⎕FX 'r←(f mop)w' 'r←f w'\n"
    "mo←{⍺←⊢ ⋄ ⍺ ⍺⍺ ⍵} ⋄ dd←{⍺←⊢ ⋄ ⍺ ⍺⍺ ⍵⍵ ⍵}\n"
    "v←1 2 3 4 5 ⋄ m←2 3⍴⍳6 ⋄ n←(1 2)(3 (4 5))'ab' ⋄ s←'hello' ⋄ e←⍬\n"
    "ns.f←{⍺←0 ⋄ ⍺,⍵} ⋄ ns.mo←mo ⋄ ns.dd←dd ⋄ ns.me←ns ⋄ ns.sub.up←ns\n"
    "FZ∆c←⎕FIX ':Class K' ':Field Public x←0' ':Field Public Shared sx←3' '∇ make a' ':Access Public'"
    " ':Implements Constructor' 'x←a' '∇' '∇ make0' ':Access Public' ':Implements Constructor' '∇'"
    " ':Property Twice' ':Access Public' '∇ r←get' 'r←2×x' '∇' '∇ set a' 'x←a.NewValue÷2' '∇' ':EndProperty'"
    " '∇ r←Add w' ':Access Public' 'r←x+w' '∇' ':EndClass'\n"
    "k←⎕NEW K 4 ⋄ ks←⎕NEW¨K,¨⍳2\n"
    "FZ∆c←⎕FX 'sg w' '⎕SIGNAL⊂(''EN'' w)(''Message'' ''signalled'')'\n";

// The check that ends a program: the stack cleared, the workspace checked (0 when sound).
static const char SyntaxClose[] = ")RESET\n'FUZZ-WSCHECK ',⍕2 ⎕NQ '.' 'wscheck'\n";

// Arrays: variables, items of spaces and instances, reached plainly, through an index, a
// parenthesised name, ⎕THIS or the root.
static const char *const SyntaxValueTable[] = {
    "v", "m", "n", "s", "e", "ns.x", "ns.y", "ns.sub.z", "a.z", "a[2].z", "a[1].w", "ns.arr[2].z",
    "ns.arr.z", "o.P", "o.fld", "o.nf", "o.Item[2]", "o.Item", "os.fld", "os[1].fld", "C.sf",
    "⎕THIS.v", "(ns).x", "(a[2]).z", "#.v", "#.ns.x", "ns.(x,y)", "a.(z×2)", "o.(fld+1)", "b.z",
    "ns.sub.(z)", "q", "(⊂a).z", "(a b).z", "o.Nil", "os.P", "(o).P", "a[1 3].z", "m[2;]", "v[2 3]",
    "n[2]", "⍬", "''", "0", "1", "2", "¯1", "3 1", "'x'", "'ab'", "2.5", "(1 2)(3 4)", "⎕IO", "⎕EN",
    "⎕THIS", "#", "ns", "a", "o", "os", "C", "b", "ns.sub", "⍳3", "⎕DMX.EN", "ns.⎕NL 2",
    "a[2].z[1]", "a[2].w[1]", "(ns.arr[2]).z", "##.v", "ns.##.v", "ns.(⎕THIS).x", "(ns.sub).z",
    "ns.me.x", "ns.me.me.sub.z", "ns.sub.up.x", "(⊃a).z", "a[⊂2].z", "os[2].Item[1]", "o.nf[2]",
    "ns.arr[1 2].z", "'v'", "'ns.x'", "'o.P'", "'a.z'", "'dd'", "'C'", "'ns'", "'o.Item'",
    "'⎕THIS.v'", "'a[2].z'", "'#.ns.sub'", "'o.M'", "'df'", "'q'", "'ns.f'", "⊂'o.fld'",
    "ns.f 2", "(ns.f)", "a.(⎕NC'z')", "o.Bad", "o.BadItem[2]", "os.Bad", "(o.Bad)", "o.(Bad)", "o.(⎕NL 2)", "(2↑a).z",
    // Nested arrays whose prototypes matter, mixed arrays, the diagnostic record, a class with
    // a constructor and a space made by ⎕NS and filled later.
    "0⍴⊂1 'a'", "{⍵ ⍵}¨⍬", "↑0⍴⊂2 3⍴0", "⊂⍬", "1 'a' (2 3⍴⍳6)", "(⊂'ab'),⊂2 2⍴1 'x' ⍬ 2.5", "0⍴⊂(1 2)'ab'",
    "{⍵}¨''", "1↓⊂'abc'", "0↑⊂(⍳3)'x'", "2 0⍴⊂'ab'", "⎕DMX", "⎕DMX.Message", "⎕DMX.(EN EM)", "k.x", "k.Twice",
    "k.Add 1", "K.sx", "ks.x", "ks[2].Twice", "(⎕NEW K 3).x", "K", "k", "ks", "ns2", "ns2.v", "ns2.h 2", "N.v",
};

// Targets of assignment.
static const char *const SyntaxTargetTable[] = {
    "q", "r", "t", "v", "m", "n", "ns.x", "ns.new", "ns.sub.z", "a.z", "a[2].z", "a[3].new",
    "ns.arr[1].z", "o.P", "o.fld", "o.nf", "o.Item[2]", "os.fld", "os[2].P", "C.sf", "⎕THIS.v",
    "(ns).x", "#.v", "(a[2]).z", "b.z", "(q r)", "(v m)", "ns.(x y)", "o.Item", "⎕IO", "⎕ML",
    "a.(z)", "(a b).z", "(⊂a).z", "ns.sub.new", "e", "a[2].z[1]", "ns.g", "ns.me", "ns.sub.up",
    "a[1]", "os[1]", "ns.arr[2]", "o.P[2]", "a[2].w[2]", "ns.f", "(ns.arr[1]).z", "a[⊂2].z",
    "os[1].Item[2]", "o.Bad", "o.BadItem[1]", "ns.(sub.z)", "ns.sub.(up.x)", "o.nf[1]", "(2↑a).z", "ns.arr.z",
    "k.x", "k.Twice", "ks.x", "ks[1].Twice", "K.sx", "ns2.v", "ns2.new", "k",
};

// Selections of selective assignment: the target goes after them.
static const char *const SyntaxSelectTable[] = {
    "1↑", "2↓", "⊃", "↑", ",", "⌽", "⍉", "2⊃", "(v>2)/", "1 2⍴", "⊢", "¯1↑", "(2 1)⊃", "⍬⊃", "2 3⌷",
    "/⍨0 1 0 1 1", "⊣/", "∊", "1↓,", "2↑⍉", "(⊂1 2)⌷", "⊃⌽", "1 1⍉", "↓", "2 3↑", "⊃¨", "(⊂2 1)⊃", "1↑[1]",
};

static const char *const SyntaxMonadicTable[] = {
    "-", "×", "÷", "⌈", "⌊", "|", "⍴", ",", "⍪", "⌽", "⍉", "↑", "↓", "⊂", "⊃", "≡", "≢", "⍳", "∊",
    "~", "∪", "⍋", "⍕", "⊣", "⊢", "!", "?", "○", "*", "⍸", "⊆", "⎕NC", "⎕NL", "⎕SIZE", "⎕CR",
    "⎕NR", "⎕VR", "⎕UCS", "⎕DR", "⎕REFS", "⎕AT", "⎕SIGNAL", "⎕CLASS", "⎕INSTANCES", "⎕NS",
    "⎕FMT", "⎕JSON", "⎕EX", "⎕VFI", "⎕OR", "⍎", "df", "tm", "o.M", "ns.⎕NC", "C.⎕NL",
    "os.M", "⎕NEW", "ns.f", "ns.g", "(ns.f)", "a[2].⎕NC", "o.⎕NC", "⎕THIS.df",
    "'I5'∘⎕FMT", "'F6.2,⊂<⊃,I3'∘⎕FMT", "5 2∘⍕", "{⍵ ⍵}¨", "↑{⍵}¨", "{⍺ ⍵}⌸", "{+/⍵}⌺3", "{⍵×2}@2",
    "{⍵,1}⍣2", "{⊂⍵}⍤1", "k.Add", "ns2.h", "sg",
};

static const char *const SyntaxDyadicTable[] = {
    "+", "-", "×", "÷", "⌈", "⌊", "|", "*", "=", "≠", "<", "≥", "∧", "∨", "⍴", ",", "⍪", "↑", "↓",
    "⌽", "⊖", "⍳", "∊", "~", "∪", "∩", "⊣", "⊢", "≡", "⊃", "/", "\\", "⌷", "⍉", "⊂", "⊆", "⍷", "○",
    "df", "tf", "tm", "⎕NC", "⎕SIGNAL", "⎕FMT", "⎕NL", "⎕CR", "⎕NS",
    "{⍺,⍵}⍤0 1", "{⍺ ⍵}⌸", "{⍺⍴⍵}¨", "{⍺+⍵}⍥≢", "{⍺}@1", "{⍺⌽⍵}⍣2", "⍕",
};

// Operators: monadic ones follow their operand, dyadic ones stand between two.
static const char *const SyntaxMonadicOpTable[] = {"/", "\\", "¨", "⍨", "⌿", "mo", "mop", "ns.(mo)", "ns.mo", "(mo)",
                                                   "⌸", "⍣2", "⍤0 1", "@2 3", "⌺3", "⍥≢", "⍤1"};
static const char *const SyntaxDyadicOpTable[] = {".", "∘", "⍤", "⍥", "dd", "dop", "⍤1", "@", "ns.dd", "(dd)", "#.dd"};

// Statements that change the fixture: cycles of references, erased spaces and classes, spaces
// put in arrays, functions and operators held by dotted names.
static const char *const SyntaxChangeTable[] = {
    "ns.me←ns", "ns.sub.up←ns", "⎕EX 'ns'", "⎕EX 'C'", "ns.sub←0", "a[2]←ns", "ns.g←+/",
    "ns.dd←dd", "ns.mo←mo", "a.g←{⍵}", "o.fld←{⍵}", "ns.f←{⍺←0 ⋄ ⍺,⍵}", "a←a,ns", "⎕EX 'a'",
    "o←0", "os←⎕NEW¨3⍴C", "b←⎕NS b", "ns.x←a", "a[1].z←a", "C.sf←ns", "ns.sub←⎕NS ns",
    "⎕EX 'o.fld'", "⎕EX 'ns.sub'", "ns.⎕EX 'x'", "o.⎕EX 'fld'", "dd←{⍵⍵ ⍺⍺ ⍵}",
    "o←⎕NEW C", "ns.C←C", "oo←⎕NEW ns.C", "⎕EX 'dd'", "mo←+", "df←dd", "ns.a←a",
};

// Stray tokens the damage puts in.
static const char *const SyntaxStrayTable[] = {
    "(", ")", "[", "]", ";", "←", "⋄", ":", ".", "{", "}", "⍺", "⍵", "⍺⍺", "⍵⍵", "¨", "∘", "⍨",
    "dd", "mo", "a", "o", ".z", "[2]", "⎕THIS", "#", "##", "'", "''", "⍬", "[;]", "⍣2",
    "÷0", "1 2", "C", "⎕SE", "⌶", "::", "⍠", "⎕OR", "e", "0::", "←⍬",
};

// Tokens that meet faults not mended yet (the null object entered as a space by ⎕NULL.( ),
// ⎕SHADOW inside a :Trap, a function that ⍎ gives taken as an array by ⍴ and then assigned):
// only with --known, so that the sweep shows the rest meanwhile.
static bool syntax_known;
static const char *const SyntaxKnownTable[] = {"⎕NULL", "⎕SHADOW 'v'", "⎕NULL.(⍳3)", "⎕SHADOW 'q' ⋄ ÷0",
                                               "(q←⍴⍎'+')"};

struct SyntaxGen {
    FuzzRandom rnd;
    int depth = 0;
    bool in_dfn = false;

    std::string value() {
        if (syntax_known && rnd.chance(3)) return rnd.pick(SyntaxKnownTable);
        if (in_dfn && rnd.chance(25)) return rnd.chance(60) ? "⍵" : "⍺";
        std::string v = rnd.pick(SyntaxValueTable);
        if (rnd.chance(8)) v = "(" + v + ")[" + index() + "]";
        return v;
    }

    std::string index() {
        switch (rnd.below(8)) {
        case 0: return "1";
        case 1: return "2";
        case 2: return "1;2";
        case 3: return ";1";
        case 4: return "⊂1 2";
        case 5: return "2 1";
        case 6: return "⍬";
        default: return expr();
        }
    }

    std::string function() {
        int k = rnd.below(10);
        if (depth > 2) k = 0;
        depth++;
        std::string f;
        switch (k) {
        case 0: case 1: case 2: f = rnd.pick(SyntaxDyadicTable); break;
        case 3: f = rnd.pick(SyntaxMonadicTable); break;
        case 4: case 5: f = function() + " " + rnd.pick(SyntaxMonadicOpTable); break;
        case 6: {
            std::string op = rnd.pick(SyntaxDyadicOpTable);
            std::string right = op == "⍤1" ? "" : op == "@" ? "2" : function();
            f = "(" + function() + " " + op + " " + right + ")";
            break;
        }
        case 7: f = rnd.chance(30) ? dfn() + rnd.pick(SyntaxMonadicOpTable) : dfn(); break;
        case 8: f = "(" + function() + " " + function() + (rnd.chance(50) ? " " + function() : "") + ")"; break;
        default: f = rnd.chance(50) ? "∘." + std::string(rnd.pick(SyntaxDyadicTable)) : "(+" + std::string(rnd.pick(SyntaxDyadicOpTable)) + "×)"; break;
        }
        depth--;
        return f;
    }

    // A dfn of a few statements: an ⍺ default, guards, an error guard, local assignments.
    std::string dfn() {
        bool outer = in_dfn;
        in_dfn = true;
        depth++;
        std::string d = "{";
        if (rnd.chance(30)) d += "⍺←" + expr() + " ⋄ ";
        if (rnd.chance(20)) d += "0::⎕EN ⋄ ";
        else if (rnd.chance(8)) d += "200 500 11::⎕DMX.(EN Message) ⋄ ";
        for (int i = rnd.below(3); i > 0; i--) d += rnd.chance(50) ? expr() + ":" + expr() + " ⋄ " : statement() + " ⋄ ";
        d += expr() + "}";
        depth--;
        in_dfn = outer;
        return d;
    }

    std::string expr() {
        if (++depth > 3) {
            depth--;
            return value();
        }
        std::string e;
        switch (rnd.below(10)) {
        case 0: case 1: e = value(); break;
        case 2: e = value() + " " + value(); break;  // a strand
        case 3: case 4: e = function() + " " + expr(); break;
        case 5: case 6: e = value() + " " + function() + " " + expr(); break;
        case 7: e = "(" + expr() + ")"; break;
        case 8: e = "(" + assignment() + ")"; break;
        default: e = "⍎" + quote(statement()); break;
        }
        depth--;
        return e;
    }

    std::string target() {
        std::string t = rnd.pick(SyntaxTargetTable);
        if (rnd.chance(20)) t += "[" + index() + "]";
        return t;
    }

    std::string assignment() {
        switch (rnd.below(8)) {
        case 0: case 1: case 2: return target() + "←" + expr();
        case 3: case 4: return target() + function() + "←" + expr();
        case 5: {
            const char *sel = rnd.pick(SyntaxSelectTable);
            std::string t = rnd.pick(SyntaxTargetTable);
            std::string f = rnd.chance(30) ? function() : "";
            return sel[0] == '/' ? "(" + t + sel + ")" + f + "←" + expr() : "(" + std::string(sel) + t + ")" + f + "←" + expr();
        }
        case 6: return std::string(rnd.pick(SyntaxValueTable)) + ".(" + assignment() + ")";
        default: return "(" + std::string(rnd.pick(SyntaxTargetTable)) + " " + rnd.pick(SyntaxTargetTable) + ")←" + expr();
        }
    }

    // Text of a statement for ⍎, ⎕FX or a class script: its quotes doubled.
    std::string text() { return quote(statement()); }

    // What users write with spaces, classes, signals, formats and execute: a space made by ⎕NS
    // and given a function by ⎕FX, a class or space script fixed at run time, ⎕SIGNAL of a
    // number with a message or of a diagnostic record, ⎕FMT and ⍕ with formats, ⍎ of text
    // made at run time.
    std::string user_statement() {
        switch (rnd.below(16)) {
        case 0: return rnd.chance(50) ? "ns2←⎕NS 'df' 'tf'" : "'ns2' ⎕NS " + std::string(rnd.chance(50) ? "''" : "ns");
        case 1: return "FZ∆c←ns2.⎕FX 'r←h w' " + quote("r←" + expr());
        case 2: return rnd.chance(50) ? "ns2.(h¨" + value() + ")" : "ns2.h " + expr();
        case 3: return std::string(rnd.chance(50) ? "ns" : "ns2") + "⍎" + text();
        case 4: return "(⎕NS '').(" + assignment() + ")";
        case 5:
            return "FZ∆c←⎕FIX ':Class K' ':Field Public x←" + std::string(rnd.pick(SyntaxValueTable)) +
                   "' ':Field Public Shared sx←3' '∇ make a' ':Access Public' ':Implements Constructor' " +
                   quote("x←" + std::string(rnd.chance(50) ? "a" : expr())) +
                   " '∇' ':Property Twice' ':Access Public' '∇ r←get' 'r←2×x' '∇' '∇ set a' 'x←a.NewValue' '∇'"
                   " ':EndProperty' '∇ r←Add w' ':Access Public' " + quote("r←" + expr()) + " '∇' ':EndClass'";
        case 6: return "FZ∆c←⎕FIX ':Namespace N' 'v←1 2' '∇ r←f w' " + quote("r←" + expr()) + " '∇' ':EndNamespace'";
        case 7: return rnd.chance(50) ? "k←⎕NEW K " + value() : "ks←⎕NEW¨K,¨" + value();
        case 8:
            switch (rnd.below(4)) {
            case 0: return "⎕SIGNAL⊂('EN' " + std::string(rnd.chance(50) ? "200" : "11") + ")('Message' " + quote(expr()) + ")";
            case 1: return quote(statement()) + " ⎕SIGNAL 500";
            case 2: return "⎕SIGNAL⊂⎕DMX.(('EN' EN)('Message' Message))";
            default: return "sg " + std::string(rnd.chance(50) ? "200" : value());
            }
        case 9: return rnd.chance(50) ? "⎕FMT " + expr() : "⍕" + expr();
        case 10: return quote(rnd.chance(50) ? "I5,F6.2" : "⊂<⊃,I3,A1") + "⎕FMT " + value();
        case 11: return std::string(rnd.chance(50) ? "5 2" : "¯8") + "⍕" + value();
        case 12: return "⍎'q←'," + (rnd.chance(50) ? "⍕" + value() : quote(expr()));
        case 13: return "⍎¨" + quote(expr()) + " " + text();
        case 14: return "{" + std::string(rnd.chance(50) ? "200 500" : "0") + "::⎕DMX.(EN Message) ⋄ " + statement() + "}" + value();
        default: return "⍎⍕" + value();
        }
    }

    std::string statement() {
        if (rnd.chance(12)) return user_statement();
        switch (rnd.below(10)) {
        case 0: case 1: case 2: case 3: return expr();
        case 4: case 5: case 6: return assignment();
        case 7:
            if (rnd.chance(50)) return rnd.pick(SyntaxChangeTable);
            return rnd.chance(50) ? "dd" : rnd.chance(50) ? "x←dd ⋄ 2 (+x×) 3" : "(dd)";
        case 8: return "dfx←" + dfn();
        default: return std::string(rnd.pick(SyntaxValueTable)) + "." + rnd.pick(SyntaxValueTable);
        }
    }

    // A line of statements; damaged about one time in four.
    std::string line(bool damage) {
        std::string l = statement();
        for (int i = rnd.below(3); i > 0 && rnd.chance(40); i--) l += " ⋄ " + statement();
        if (damage && rnd.chance(25)) l = damaged(l);
        return l;
    }

    // Splits into tokens at blanks and at the edges of brackets: enough for the damage.
    static std::vector<std::string> tokens(const std::string &l) {
        std::vector<std::string> t;
        std::string cur;
        for (size_t i = 0; i < l.size(); i++) {
            char c = l[i];
            bool edge = c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ' ';
            if (edge) {
                if (!cur.empty()) t.push_back(cur);
                cur.clear();
                if (c != ' ') t.push_back(std::string(1, c));
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) t.push_back(cur);
        return t;
    }

    std::string damaged(const std::string &l) {
        if (rnd.chance(30)) {
            // A character put in between two others, inside a name or a number too.
            static const char *const chars[] = {".", "[", "]", "(", ")", "←", "⋄", "'", " ", "¨", "#", "{"};
            std::vector<size_t> at;
            for (size_t i = 0; i <= l.size(); i++)
                if (i == l.size() || ((unsigned char)l[i] & 0xC0) != 0x80) at.push_back(i);
            size_t i = at[(size_t)rnd.below((int)at.size())];
            return l.substr(0, i) + rnd.pick(chars) + l.substr(i);
        }
        std::vector<std::string> t = tokens(l);
        for (int n = 1 + rnd.below(2); n > 0 && !t.empty(); n--) {
            size_t i = (size_t)rnd.below((int)t.size());
            switch (rnd.below(4)) {
            case 0: t.erase(t.begin() + (long)i); break;
            case 1: t.insert(t.begin() + (long)i, t[i]); break;
            case 2: if (i + 1 < t.size()) std::swap(t[i], t[i + 1]); break;
            default: t.insert(t.begin() + (long)i, rnd.pick(SyntaxStrayTable)); break;
            }
        }
        std::string out;
        for (const std::string &s : t) out += (out.empty() ? "" : " ") + s;
        return out;
    }

    static std::string quote(const std::string &s) { return fuzz_quote(s); }

    // A tradfn of random lines in control structures, fixed and called.
    // Statements of a tradfn in control structures, nest deep; every loop counts its own
    // local k0..k2, so that no loop runs for ever whatever the damage does to the others.
    void block(std::vector<std::string> &lines, int nest) {
        std::string k = "k" + std::to_string(nest);
        for (int i = 1 + rnd.below(3); i > 0; i--) {
            switch (rnd.below(nest < 2 ? 15 : 5)) {
            case 0: lines.push_back("r←" + line(true)); break;
            case 1: lines.push_back(rnd.chance(50) ? "→(" + expr() + ")/0" : ":Return"); break;
            case 2: lines.push_back(rnd.chance(50) ? "⎕SIGNAL " + std::string(rnd.chance(50) ? "11" : "(" + expr() + ")/500") : "⎕TRAP←" + std::string(rnd.chance(50) ? "11 'C' '→0'" : "0 'E' 'r←⎕EN'")); break;
            case 3: case 4: lines.push_back(line(true)); break;
            case 5: case 6:
                lines.push_back(":If " + expr());
                block(lines, nest + 1);
                if (rnd.chance(50)) {
                    lines.push_back(rnd.chance(50) ? ":Else" : ":ElseIf " + expr());
                    block(lines, nest + 1);
                }
                lines.push_back(":EndIf");
                break;
            case 7:
                lines.push_back(":For i :In " + value());
                block(lines, nest + 1);
                if (rnd.chance(40)) lines.push_back(rnd.chance(50) ? ":Leave" : ":Continue");
                lines.push_back(":EndFor");
                break;
            case 8: case 9:
                lines.push_back(":Trap " + std::string(rnd.chance(50) ? "0" : "2 3 4 5 6 11 16"));
                block(lines, nest + 1);
                if (rnd.chance(50)) {
                    lines.push_back(":Case 11");
                    block(lines, nest + 1);
                }
                lines.push_back(":Else");
                lines.push_back(rnd.chance(70) ? "r←⎕EN ⎕DMX.EN" : line(true));
                lines.push_back(":EndTrap");
                break;
            case 10:
                lines.push_back(":With " + std::string(rnd.pick(SyntaxValueTable)));
                block(lines, nest + 1);
                lines.push_back(":EndWith");
                break;
            case 11:
                lines.push_back(":Select " + value());
                lines.push_back(":Case " + value());
                block(lines, nest + 1);
                lines.push_back(":CaseList " + value());
                block(lines, nest + 1);
                lines.push_back(":Else");
                lines.push_back(line(true));
                lines.push_back(":EndSelect");
                break;
            case 12:
            {
                bool w = rnd.chance(50);
                lines.push_back(k + "←0");
                lines.push_back(w ? ":While " + k + "<2" : ":Repeat");
                lines.push_back(k + "+←1");
                block(lines, nest + 1);
                lines.push_back(w ? ":EndWhile" : ":Until " + k + "≥2");
                break;
            }
            case 14:
                lines.push_back(":Trap 200 500 11");
                lines.push_back(rnd.chance(50) ? "⎕SIGNAL⊂('EN' 200)('Message' " + quote(value()) + ")"
                                               : quote(line(false)) + " ⎕SIGNAL 500");
                block(lines, nest + 1);
                lines.push_back(":Case 200");
                lines.push_back("r←⎕DMX.(EN Message EM)");
                lines.push_back(":Else");
                lines.push_back(rnd.chance(50) ? "r←⎕DMX" : rnd.chance(50) ? "⎕SIGNAL ⎕DMX.EN" : "⎕SIGNAL⊂⎕DMX.(('EN' EN)('Message' Message))");
                lines.push_back(":EndTrap");
                break;
            default:
                lines.push_back(":Hold 'h'");
                block(lines, nest + 1);
                lines.push_back(":EndHold");
                break;
            }
        }
    }

    // A tradfn of random lines in control structures, fixed and called.
    std::string tradfn() {
        std::vector<std::string> lines = {rnd.chance(50) ? "r←tg w;q;t;k0;k1;k2" : "r←tg w;k0;k1;k2", "r←0"};
        block(lines, 0);
        std::string fx = "FZ∆c←⎕FX";
        for (const std::string &l : lines) fx += " " + quote(l);
        return fx + "\nFZ " + quote("tg " + value()) + "\n";
    }
};

static std::string syntax_program(uint64_t seed, long k) {
    SyntaxGen g{FuzzRandom{seed * 0x2545F4914F6CDD1Dull + 3}};
    std::string p = "⍝ program " + std::to_string(k) + "\n" + SyntaxFixture;
    for (int i = 6 + g.rnd.below(10); i > 0; i--) {
        switch (g.rnd.below(10)) {
        case 0: {
            // Typed at the session as it stands: never damaged, so no line is left open.
            std::string l = g.line(false);
            if (l.find('{') == std::string::npos || g.rnd.chance(50)) p += l + "\n";
            break;
        }
        case 1: p += g.tradfn(); break;
        case 2: p += "FZ " + SyntaxGen::quote("⍎" + SyntaxGen::quote(g.line(true))) + "\n"; break;
        default: p += "FZ " + SyntaxGen::quote(g.line(true)) + "\n"; break;
        }
    }
    return p + SyntaxClose + "'" + fuzz_sentinel(k) + "'\n";
}

int main(int argc, char **argv) {
    FuzzOptions o;
    syntax_known = fuzz_take_flag(&argc, argv, "--known");
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_syntax --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep] [--known] [-- args]\n");
        return 2;
    }
    o.args.insert(o.args.begin(), {"-DW", "-DS"});
    int failed = fuzz_run_programs(o, syntax_program, "FUZZ-WSCHECK 0\n", "the workspace check failed");
    printf("%d programs, %d failing batches\n", o.count, failed);
    return failed ? 1 : 0;
}
