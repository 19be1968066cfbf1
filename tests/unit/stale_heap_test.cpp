// Saved images carry no stale heap bytes: the free heap is filled with a marker before each
// line of common work, the workspace is saved, and no live block of the heap nor the image
// holds the marker (a block only partly filled after its allocation would carry it: a line's
// tokens, for one, are written into a block larger than they need, which is then trimmed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "memory/ws.h"
#include "testfiles.h"
#include "testtext.h"

namespace {

const unsigned char MARK = 0xD3;

// Every free block's words after its size word.
void fill_free_heap() {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] > 0) memset(p + 1, MARK, (size_t)(p[0] - 1) * 8);
}

// Each live block holding two marker bytes in a row, with its kind, type and where they start.
std::string marked_blocks() {
    std::string out;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        if (p[0] > 0) continue;
        const unsigned char *b = reinterpret_cast<const unsigned char *>(p);
        size_t n = (size_t)ws_block_words(p) * 8;
        for (size_t i = 8; i + 1 < n; i++) {
            if (b[i] != MARK || b[i + 1] != MARK) continue;
            size_t j = i;
            while (j < n && b[j] == MARK) j++;
            char line[200];
            snprintf(line, sizeof line, "block %p words %ld kind %d type %d rank %d w1 %ld w2 %lx at %zu run %zu\n",
                     (void *)p, (long)ws_block_words(p), ws_kind(p), ws_elem_type(p), ws_rank(p), (long)p[1],
                     (unsigned long)p[2], i, j - i);
            out += line;
            if (ws_kind(p) == BK_SIMPLE) {
                out += "  text: ";
                const unsigned char *d = reinterpret_cast<const unsigned char *>(ws_array_data(p));
                for (size_t k = 0; k < (size_t)ws_array_count(p) && k < 200; k++) out += (char)(d[k] >= 32 && d[k] < 127 ? d[k] : '?');
                out += "\n";
            }
            break;
        }
    }
    return out;
}

// The runs of three marker bytes or more in the file, by offset and length ("" when none).
std::string image_marker_runs(const std::string &path) {
    std::string image = read_file(path), out;
    for (size_t i = 0; i + 2 < image.size(); i++) {
        if ((unsigned char)image[i] != MARK || (unsigned char)image[i + 1] != MARK || (unsigned char)image[i + 2] != MARK)
            continue;
        size_t j = i;
        while (j < image.size() && (unsigned char)image[j] == MARK) j++;
        out += "at " + std::to_string(i) + " run " + std::to_string(j - i) + "\n";
        i = j;
    }
    return out;
}

struct StaleHeap : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        // The random generator's state is random bytes: a fixed seed keeps two marker bytes in a
        // row from turning up in it by chance.
        harness_run({u"⎕RL←42"});
        char t[] = "/tmp/stale_heap_XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        harness_end();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::u16string q(const std::string &name) { return ascii_u16("'" + dir + "/" + name + "'"); }
    // Each line runs on a heap whose free part holds the marker.
    std::string run(const std::vector<std::u16string> &lines) {
        std::string out;
        for (const std::u16string &l : lines) {
            fill_free_heap();
            HarnessRun r = harness_run({l});
            out += r.output;
            for (const HarnessError &e : r.errors) out += "error " + std::to_string(e.number) + " in " + std::string(l.begin(), l.end()).substr(0, 40) + "\n";
        }
        return out;
    }
    // The lines showed nothing and raised nothing, and no marker is left in the heap or the
    // saved image.
    void expect_clean(const std::string &shown) {
        EXPECT_EQ(shown, "");
        EXPECT_EQ(marked_blocks(), "");
        EXPECT_EQ(image_marker_runs(dir + "/w.qws"), "");
        EXPECT_EQ(ws_check_guarded(), 0);
    }
};

// Strings of each width, nested and empty arrays, functions, dfns, spaces and classes, formatting,
// grades, take and drop with fill, regular expressions, traps, component and native files, the
// system functions that answer text, then a save.
TEST_F(StaleHeap, CommonWorkLeavesNoMarkerInTheImage) {
    std::string shown = run({
        u"s←'abc' ⋄ t←'abcdefg' ⋄ u←'ab',⎕UCS 955 ⋄ w←⎕UCS 128512 97",
        u"n←(1 'ab' (2 3⍴⍳6))(⊂'xyz') ⋄ n2←↑'a' 'bcd' ⋄ n3←3↑⊂'ab' ⋄ n4←¯5↑'ab' ⋄ n5←2 5↑2 2⍴'ab'",
        u"b←1 0 1 ⋄ b2←17⍴1 0 ⋄ i8←3⍴¯1 2 ⋄ i16←3⍴1000 ⋄ i32←3⍴100000 ⋄ d←1.5 2.5 3",
        u"e←0⍴⊂1 'a' ⋄ e2←0 3⍴'a' ⋄ e3←2 0⍴⊂⍳3 ⋄ r1←2 3⍴'abcde' ⋄ r2←5⍴b",
        u"f1←⎕FX 'r←foo x' 'r←x+1 ⍝ comment' ':If x>0' 'r←2' ':EndIf'",
        u"dfn←{⍺←1 ⋄ ⍺+⍵} ⋄ op←{⍺⍺ ⍵⍵ ⍵} ⋄ tr←+/÷≢",
        u"ns←⎕NS'' ⋄ ns.a←'xy' ⋄ ns.f←{⍵} ⋄ ns2←⎕NS 'n' 's'",
        u"c←⎕FIX ':Class K' ':Field Public x←1' '∇ r←M w' ':Access Public' 'r←w' '∇' ':EndClass' ⋄ k←⎕NEW K",
        u"c2←⎕FIX ':Namespace Z' 'v←3' ':EndNamespace'",
        u"fm←⍕2 2⍴1.5 'ab' 3 (1 2) ⋄ fm2←'F8.2,I5' ⎕FMT 3 2⍴⍳6 ⋄ fm3←⍕1e10 ¯2.5 ⋄ fm4←⍕⊂'abc'",
        u"g1←⍋3 1 2 ⋄ g2←⍒'bca' ⋄ g3←⍋2 3⍴'abcdef'",
        u"cr←⎕CR 'foo' ⋄ nr←⎕NR 'foo' ⋄ vr←⎕VR 'foo' ⋄ src←⎕SRC K",
        u"tk←5↑1 2 ⋄ dr←2↓'abcdef' ⋄ te←3↑⍬ ⋄ re←2 3⍴⍬ ⋄ re2←0⍴'abc'",
        u"rx←'b.'⎕S '&' ⊢'abcbd' ⋄ rx2←'b'⎕R 'XY' ⊢'abcb' ⋄ rx3←'(a)(b)?'⎕S 0 1 ⊢'ab a'",
        u"tp←{0::⎕DMX.Message ⋄ ÷0}0 ⋄ tp2←⎕DMX",
        u"sp←(' '≠'ab cd e')⊆'ab cd e' ⋄ pt←1 0 1⊂'abc' ⋄ ms←⎕NL 3",
        u"x1←1 0 1\\'ab' ⋄ x2←1 0 1/'abc' ⋄ x3←⌽'abcde' ⋄ x4←⍉2 3⍴'abcdef' ⋄ x5←'abc'~'b' ⋄ x6←∪'abca' ⋄ x7←'ab'∩'bc'",
        u"x8←'abcd'[2 3] ⋄ x9←1⊖2 3 4⍴⎕A ⋄ x10←'X'@2⊢'abc' ⋄ x11←'abc',⎕UCS 955 ⋄ x13←⎕UCS 'ab'",
        u"y1←'UTF-8'⎕UCS 'aλb' ⋄ y2←'UTF-8'⎕UCS y1 ⋄ y3←⎕VFI '1 2 x' ⋄ y4←⍎'1 2 3' ⋄ y5←⍕¨1 2.5 'a' ⋄ y6←↓2 3⍴'abcdef'",
        u"y7←{⍺,⍵}⌸'abca' ⋄ y8←{⊂⍵}⌺3⊢⍳4 ⋄ y9←(⊂⍤1)2 3⍴'abcdef' ⋄ y10←2⊥1 0 1 ⋄ y11←2 2 2⊤5 ⋄ y12←⍸0 1 1",
        u"z1←⎕FMT 'ab' 'cde' ⋄ z2←⎕FMT ⊂2 2⍴⍳4 ⋄ z3←'I5,A2'⎕FMT (1 2)('ab') ⋄ z4←'G<99-99>'⎕FMT 1234 ⋄ z5←⍕1J2 3.25",
        u"z6←⎕CR 'dfn' ⋄ z7←⎕NR 'dfn' ⋄ z8←⎕SRC Z ⋄ z9←⎕AT 'foo' ⋄ z10←⎕SIZE 'n' ⋄ z11←⎕OR 'foo' ⋄ z12←⎕NC 'dfn' 'foo'",
        u"q1←⎕XML '<a b=\"1\">t</a>' ⋄ q2←⎕CSV ('a,b' '1,2') '' ⋄ q3←⎕DR 'abc' ⋄ q4←163 ⎕DR 1 2 ⋄ q5←⍕1e¯5 ⋄ q6←10⍴⍕○1",
        u"⎕FR←1287 ⋄ dd←1.1 2.2 ÷3 ⋄ ⎕FR←645 ⋄ bi←2*62 ⋄ cx←0J1*⍳3 ⋄ mx←⌹2 2⍴1 2 3 4",
        u"cf2←⎕FX 'r←bar' 'r←1' ⋄ er←⎕FX 'r←baz' 'r←(' ⋄ st←1 ⎕STOP 'foo' ⋄ trc←1 ⎕TRACE 'foo'",
        u"⎕TRAP←11 'E' '⎕←⎕EM' ⋄ tt←⎕TRAP ⋄ ⎕TRAP←0⍴⎕TRAP ⋄ ex←⎕EX 'nothing' ⋄ wa←⎕WA>0",
        u"n6←⎕NS 'ns' ⋄ n7←ns.⎕NL 2 3 ⋄ n8←⍕ns ⋄ n9←⎕NSI ⋄ n10←⎕XSI ⋄ n11←⎕SI ⋄ n12←⎕LC",
        u"c3←⎕FIX ':Namespace Y' '∇ r←g x' 'r←x' '∇' 'h←{⍵}' ':EndNamespace' ⋄ c4←⎕SRC Y ⋄ c5←Y.⎕NL 3",
        u"p1←(⊂'l1' 'l2')⎕NPUT " + q("t.txt") + u" ⋄ p7←⎕NGET " + q("t.txt") + u" 1 ⋄ p2←↑⎕DM ⋄ p3←⎕DMX.EM ⋄ p4←⎕EN ⋄ p5←⎕AI ⋄ p6←⎕PATH",
        u"tm←⎕TS ⋄ av←⎕AV[1+⍳5] ⋄ js←⎕JSON '{\"a\":1,\"b\":[1,2]}' ⋄ js2←⎕JSON js",
        u"tn←" + q("cf") + u" ⎕FCREATE 0 ⋄ (⍳3) ⎕FAPPEND tn ⋄ 'abc' ⎕FAPPEND tn ⋄ cr1←⎕FREAD tn 1 ⋄ ⎕FUNTIE tn",
        u"ch←'abc',[0.5]'def' ⋄ ca←'ab'∘.,'cd' ⋄ en←⊂¨'ab' ⋄ ea←{⍵,⍵}¨'ab' 'cde'",
        u"x←1 ⎕SAVE " + q("w"),
    });
    expect_clean(shown);
}

// Values grown by appends, long functions and scripts, text made by the search and replace
// functions with options, the interchange formats both ways, native files and the file
// system functions, the execute and format families, then a save.
TEST_F(StaleHeap, GrownValuesAndTextServicesLeaveNoMarkerInTheImage) {
    std::string shown = run({
        u"s←'' ⋄ z←{s,←⍵}¨'abc' 'de' 'fghij' ⋄ v←⍬ ⋄ z←{v,←⍵}¨⍳37 ⋄ w←⍬ ⋄ z←{w,←⍵}¨1.5×⍳9 ⋄ c←⍬ ⋄ z←{c,←⊂⍵}¨'ab' 'c'",
        u"u←'' ⋄ z←{u,←⎕UCS ⍵}¨97 955 128512 ⋄ b←⍬ ⋄ z←{b,←⍵}¨1 0 1 1 0 1 0 1 1",
        u"f←⎕FX (⊂'r←long x'),{'r←x+',⍕⍵}¨⍳40",
        u"g←⎕FX 'r←lab x' ':For i :In ⍳x' ':If i=2' '→done' ':EndIf' ':EndFor' 'done:r←i'",
        u"c1←⎕FIX ':Class Q' ':Field Public Shared n←0' ':Property P' ':Access Public' '∇ r←get' 'r←n' '∇' ':EndProperty' '∇ make' ':Access Public' ':Implements Constructor' 'n+←1' '∇' ':EndClass'",
        u"q←⎕NEW Q ⋄ qp←q.P ⋄ qs←⎕SRC Q ⋄ qn←Q.⎕NL ¯2 ¯3",
        u"r1←('a' 'b'⎕R 'X' 'Y')'abcab' ⋄ r2←('(\\w+)'⎕S '\\1')'ab cd' ⋄ r3←('a'⎕R{⍵.Match,'!'})'banana'",
        u"r4←('x'⎕R 'y'⍠'IC' 1)'XxX' ⋄ r5←('\\d+'⎕S 0 1)'a12b345' ⋄ r6←('a' ⎕R 'b')'aaa' 'xa'",
        u"j1←⎕JSON ⎕NS '' ⋄ j2←⎕JSON 1 'ab' (1 2) ⋄ j3←0 ⎕JSON '[1,\"x\",{\"k\":null}]' ⋄ x1←⎕XML '<a><b c=\"1\">t</b></a>' ⋄ x2←⎕XML x1",
        u"v1←⎕CSV ('a,b' '1,2.5' '\"q\",3') '' ⋄ v2←⎕CSV ⍠'Separator' ';'⊢(⊂'a;b') ''",
        u"t←" + q("n.txt") + u" ⎕NCREATE 0 ⋄ 'abcdé' ⎕NAPPEND t 80 ⋄ n1←⎕NREAD t 80 3 0 ⋄ n2←⎕NSIZE t ⋄ ⎕NUNTIE t",
        u"n3←⎕NINFO " + q("n.txt") + u" ⋄ n4←⎕NPARTS " + q("n.txt") + u" ⋄ n5←⎕NEXISTS " + q("n.txt"),
        u"e1←⍎'1 2 3+1' ⋄ e2←⍎'{⍵}' ⋄ e3←⎕THIS⍎'e1' ⋄ e4←⍕⍳12 ⋄ ⎕PP←17 ⋄ e5←⍕○1 ⋄ ⎕PP←10 ⋄ e6←⍕2 2⍴'a' 1 (⊂'bc') 2.5",
        u"m1←'abc'⍳'cab' ⋄ m2←'ab'⍷'cabab' ⋄ m3←⎕A∊'AEIOU' ⋄ m4←(⍳5)∘.×⍳3 ⋄ m5←+\\⍳7 ⋄ m6←⌽⍉3 4⍴⍳12 ⋄ m7←⊃,/'ab' 'cd'",
        u"sgf←⎕FX 'l sg r' '⎕SIGNAL⊂(''EN'' r)(''Message'' ''msg'')'",
        u"d1←⎕DMX ⋄ d2←{0::⎕DMX ⋄ ⍵ sg 11}0 ⋄ d5←{0::⎕DMX.Message ⋄ ÷⍵}0 ⋄ d3←⎕EM 11 ⋄ d4←⎕VR 'lab'",
        u"k1←'abcab'{⍺ ⍵}⌸⍳5 ⋄ k2←{≢⍵}⌸'mississippi' ⋄ k3←2{⍺+⍵}/⍳6 ⋄ k4←(2 2⍴⍳4){⍺⍵}⍤0⊢2 2⍴'abcd'",
        u"x←1 ⎕SAVE " + q("w"),
    });
    expect_clean(shown);
}

}  // namespace
