// The line scanner: token bytes and headers byte for byte, names and constants in the name
// list, numbers in both representations, continuation across lines, limits and interrupts,
// the classifier and name routines, host_tokenise_line and the token listing (I-beam 60).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytecode/idioms.h"
#include "core/tokens/scan.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "harness.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

typedef std::vector<int> Bytes;

Word *rarg_text(const std::u32string &s) {
    Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
    memcpy(ws_array_data(v), s.data(), s.size() * 4);
    return v;
}

Word *line_block() { return ws_ptr(reg_ctx.regs[REG_LINE].value); }

Bytes token_bytes() {
    Word *l = line_block();
    const uint8_t *t = tok_bytes(l);
    return Bytes(t, t + tok_byte_count(l));
}

TokenLineHeader header() { return *tok_header(line_block()); }

// The array behind name-list entry i (an interned node, its array under a shadow record while
// the line's shadows stand), or null for a symbol.
Word *entry_array(int i) {
    Word *e = ws_ptr(testheap_local_names()[3 + i]);
    if (e[0] != -6) return nullptr;
    Word *a = ws_ptr(e[INTERN_ARRAY]);
    return ws_kind(a) == BK_INDIRECT ? ws_ptr(a[SHADOW_OUTER]) : a;
}

// The name of name-list entry i when it is a symbol.
std::u16string entry_name(int i) {
    Word *e = ws_ptr(testheap_local_names()[3 + i]);
    std::u16string s;
    if (sym_name_wide(e))
        for (const char16_t *p = (const char16_t *)sym_name(e); *p; p++) s += *p;
    else
        for (const uint8_t *p = (const uint8_t *)sym_name(e); *p; p++) s += *p;
    return s;
}

std::u32string names_line(int first, int n) {
    std::u32string s;
    for (int i = first; i < first + n; i++) {
        std::string t = "n" + std::to_string(i) + " ";
        s += std::u32string(t.begin(), t.end());
    }
    return s;
}

struct Scan : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        intr_check = 0;
        intr_pending = 0;
    }
    void TearDown() override {
        intr_check = 0;
        intr_pending = 0;
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
    // A fresh name list and s in Rarg.
    void prepare(const std::u32string &s) {
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
        slot_release(&Rarg());
        Rarg() = ws_word(rarg_text(s));
    }
    // Scans s with a fresh name list; answers the scanner's result.
    int scan(const std::u32string &s, uint8_t *cont = nullptr, uint32_t *usage = nullptr) {
        prepare(s);
        return scan_line(cont, usage);
    }
    void set_fr(int32_t fr) {
        Word *sv = ws_array_data(ws_ptr(root_slot(RT_SYSVARS)));
        slot_release(&sv[SVB_FR]);
        Word *v = ws_alloc_array(ET_INT32, 0, 1);
        memcpy(ws_array_data(v), &fr, 4);
        sv[SVB_FR] = ws_word(v);
    }
};

// --- The byte table ------------------------------------------------------------------------

struct ByteCase {
    const char32_t *source;
    Bytes bytes;
    int label;
    int last_control;
    int leading;
};

const ByteCase BYTE_CASES[] = {
    {U"", {103}, -1, 0, 0},
    {U"   ", {103}, -1, 0, 3},
    {U"'abc'", {103, 0, 87}, -1, 0, 0},
    {U"'a'", {103, 0, 87}, -1, 0, 0},
    {U"5", {103, 0, 87}, -1, 0, 0},
    {U"1 2", {103, 0, 86}, -1, 0, 0},
    {U"1 2 3", {103, 0, 86}, -1, 0, 0},
    {U"1 2 x", {103, 0, 86, 113}, -1, 0, 0},
    {U"a⋄b", {103, 112, 1, 0, 102, 113, 1, 0, 102}, -1, 0, 0},
    {U"a", {103, 112}, -1, 0, 0},
    {U"a b a", {103, 112, 113, 112}, -1, 0, 0},
    {U"   x", {103, 112}, -1, 0, 3},
    {U"   ⍝c", {103, 3, 94, 0, 0, 13}, -1, 0, 0},
    {U"x  ⍝ hi  ", {103, 112, 2, 94, 0, 1, 13}, -1, 0, 0},
    {U"⍝c", {103, 0, 0, 13}, -1, 0, 0},
    {U"L:x", {103, 112, 106, 113}, 0, 0, 0},
    {U"x L:y", {103, 112, 113, 0, 2, 81}, -1, 0, 0},
    {U"a.b.c", {103, 112, 0, 1, 28, 113, 0, 1, 28, 114, 0, 9, 29}, -1, 0, 0},
    {U"(a b).c", {103, 96, 112, 113, 97, 0, 4, 28, 114, 0, 8, 29}, -1, 0, 0},
    {U"a.(b)", {103, 112, 0, 1, 28, 96, 113, 97, 0, 7, 29}, -1, 0, 0},
    {U"a.)", {103, 112, 0, 1, 28, 97}, -1, 0, 0},
    {U"+.×", {103, 2, 68, 4}, -1, 0, 0},
    {U"()", {103, 0, 0, 81, 97}, -1, 0, 0},
    {U"⎕io", {103, 2, 62}, -1, 0, 0},
    {U"⎕IO←1", {103, 2, 62, 58, 0, 87}, -1, 0, 0},
    {U"⎕QNULL", {103, 0, 0, 81}, -1, 0, 0},
    {U"⎕", {103, 59}, -1, 0, 0},
    {U"⎕2", {103, 59, 0, 87}, -1, 0, 0},
    {U":if x", {103, 0, 0, 0, 0, 111, 112}, -1, 52, 0},
    {U":Else x", {103, 0, 0, 81, 113}, -1, 0, 0},
    {U":Else ⍝ x", {103, 0, 0, 0, 4, 111, 1, 94, 0, 0, 13}, -1, 52, 0},
    {U"x :If y", {103, 112, 106, 113, 114}, 0, 0, 0},  // x is a label
    {U"x y :If z", {103, 112, 113, 0, 2, 81, 115}, -1, 0, 0},
    {U"L::If x", {103, 112, 106, 0, 0, 0, 0, 111, 113}, 0, 54, 0},
    {U":ElseIf y", {103, 0, 0, 0, 3, 111, 112, 0, 0, 52, 17, 111}, -1, 58, 0},
    {U":Case 1⋄x", {103, 0, 0, 0, 15, 111, 0, 87, 0, 0, 52, 17, 111, 12, 0, 102, 113, 1, 0, 102},
     -1, 59, 0},
    {U"{⍵:1}", {103, 0, 0, 0, 27, 111, 1, 76, 0, 0, 52, 28, 111, 0, 87, 0, 0, 59, 30, 111}, -1, 66, 0},
    {U"{⍵::1}", {103, 0, 0, 0, 27, 111, 1, 76, 0, 0, 52, 34, 111, 0, 87, 0, 0, 59, 30, 111}, -1, 66, 0},
    {U"{:If}", {103, 0, 0, 0, 27, 111, 0, 0, 52, 28, 111, 112, 0, 0, 57, 30, 111}, -1, 63, 0},
    {U"1::2", {103, 0, 87, 0, 1, 81, 2, 87}, -1, 0, 0},
    {U"{⍺←0 ⋄ ⍺+⍵}",
     {103, 0, 0, 0, 27, 111, 0, 0, 52, 33, 111, 0, 87, 0, 0, 57, 29, 111, 0, 76, 2, 1, 76, 0, 0,
      64, 30, 111},
     -1, 74, 0},
    {U"{⍺⍺ ⍵}", {103, 0, 0, 0, 27, 111, 3, 76, 1, 76, 0, 0, 52, 31, 111}, -1, 61, 0},
    {U"{⍵⍵ ⍵}", {103, 0, 0, 0, 27, 111, 4, 76, 1, 76, 0, 0, 52, 32, 111}, -1, 61, 0},
    {U"{⍺⍺ ⍵⍵}", {103, 0, 0, 0, 27, 111, 3, 76, 4, 76, 0, 0, 52, 32, 111}, -1, 61, 0},
    {U"∇∇ ∇", {103, 5, 76, 2, 76}, -1, 0, 0},
    {U"'it''s'", {103, 0, 87}, -1, 0, 0},
    {U"'abc", {103, 0, 0, 81}, -1, 0, 0},
    {U"1E400J1", {103, 0, 0, 81}, -1, 0, 0},
    {U"¯", {103, 0, 0, 81}, -1, 0, 0},
    {U"1E", {103, 0, 0, 81}, -1, 0, 0},
    {U"$", {103, 0, 0, 81}, -1, 0, 0},
    {U"a\U0001F600", {103, 112, 0, 1, 81}, -1, 0, 0},
    {U"##.x #", {103, 77, 0, 1, 28, 112, 0, 5, 29, 78}, -1, 0, 0},
    {U"x[1]^∣y", {103, 112, 98, 1, 87, 99, 16, 10, 114}, -1, 0, 0},
    {U"⍬.5", {103, 107, 0, 87}, -1, 0, 0},
    {U"\tx", {103, 112}, -1, 0, 1},
};

TEST_F(Scan, TokenBytesAndHeaders) {
    for (const ByteCase &c : BYTE_CASES) {
        std::u32string src(c.source);
        ASSERT_EQ(scan(src), SCAN_OK) << (const char *)std::string(src.begin(), src.end()).c_str();
        EXPECT_EQ(token_bytes(), c.bytes) << "case " << (&c - BYTE_CASES);
        TokenLineHeader h = header();
        EXPECT_EQ(h.label, c.label) << "case " << (&c - BYTE_CASES);
        EXPECT_EQ(h.last_control, c.last_control) << "case " << (&c - BYTE_CASES);
        EXPECT_EQ(h.leading_blanks, c.leading) << "case " << (&c - BYTE_CASES);
        EXPECT_EQ(h.brace_depth, 0u) << "case " << (&c - BYTE_CASES);
        EXPECT_EQ(h.pending_cond, 0) << "case " << (&c - BYTE_CASES);
        // The vector holds exactly the header and the bytes; the cursor is on the last byte.
        EXPECT_EQ(line_block()[3], (Word)(16 + c.bytes.size()));
        EXPECT_EQ((const uint8_t *)reg_ctx.regs[REG_LINE].pos,
                  tok_bytes(line_block()) + c.bytes.size() - 1);
        locals_pop_shadows();
    }
}

// --- Name-list entries -------------------------------------------------------------------

TEST_F(Scan, ConstantsAndTextsInTheNameList) {
    ASSERT_EQ(scan(U"'it''s' 'a' ''"), SCAN_OK);
    EXPECT_EQ(testheap_text(entry_array(0)), U"it's");
    EXPECT_EQ(ws_rank(entry_array(0)), 1);
    EXPECT_EQ(ws_rank(entry_array(1)), 0);  // one character is a scalar
    EXPECT_EQ(ws_array_count(entry_array(2)), 0);
    locals_pop_shadows();

    ASSERT_EQ(scan(U"'abc   "), SCAN_OK);
    EXPECT_EQ(testheap_text(entry_array(0)), U"'abc   ");  // to the end of the line
    locals_pop_shadows();

    ASSERT_EQ(scan(U"x ⍝ note   "), SCAN_OK);
    EXPECT_EQ(testheap_text(entry_array(1)), U" note");
    locals_pop_shadows();

    ASSERT_EQ(scan(U":Else x"), SCAN_OK);
    EXPECT_EQ(testheap_text(entry_array(0)), U":Else");
    EXPECT_EQ(entry_name(1), u"x");
    locals_pop_shadows();

    ASSERT_EQ(scan(U"()"), SCAN_OK);
    EXPECT_EQ(testheap_text(entry_array(0)), U"(");
    locals_pop_shadows();
}

TEST_F(Scan, DeclarativeKeywordTakesTheRestOfTheLine) {
    ASSERT_EQ(scan(U":Access Public Shared   "), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 0, 0, 0, 43, 111, 0, 0, 26}));
    EXPECT_EQ(testheap_text(entry_array(0)), U" Public Shared");
    locals_pop_shadows();
}

TEST_F(Scan, NumbersByRepresentation) {
    struct {
        const char32_t *src;
        int type;  // after interning squeezes the literal
        Word count;
    } cases[] = {
        {U"5", ET_INT8, 1},     {U"1 2 3", ET_INT8, 3}, {U"2.5", ET_DOUBLE, 1},
        {U"1E400", ET_DEC128, 1}, {U"1J2", ET_COMPLEX, 1}, {U"1 2J3", ET_COMPLEX, 2},
        {U"¯7 .5", ET_DOUBLE, 2}, {U"1E400 2", ET_DEC128, 2},
    };
    for (auto &c : cases) {
        ASSERT_EQ(scan(c.src), SCAN_OK);
        Word *a = entry_array(0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ws_elem_type(a), c.type) << (&c - cases);
        EXPECT_EQ(ws_array_count(a), c.count) << (&c - cases);
        EXPECT_EQ(ws_rank(a), c.count == 1 ? 0 : 1) << (&c - cases);
        locals_pop_shadows();
    }
    // In decimal representation 0.1 is exactly one tenth.
    set_fr(1287);
    ASSERT_EQ(scan(U"0.1"), SCAN_OK);
    Word *a = entry_array(0);
    ASSERT_EQ(ws_elem_type(a), ET_DEC128);
    char buf[DECQUAD_String];
    decQuadToString(reinterpret_cast<decQuad *>(ws_array_data(a)), buf);
    EXPECT_STREQ(buf, "0.1");
    locals_pop_shadows();
}

TEST_F(Scan, EqualConstantsShareOneNode) {
    ASSERT_EQ(scan(U"'ab' 'ab' 3 3"), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 0, 87, 0, 87, 1, 86}));
    EXPECT_EQ(locals_count(testheap_local_names()), 2);
    locals_pop_shadows();
}

// --- Lines that continue ----------------------------------------------------------------

TEST_F(Scan, DfnOverTwoLines) {
    uint8_t cont[8] = {};
    ASSERT_EQ(scan(U"f←{⍵", cont), SCAN_OK);
    EXPECT_EQ(token_bytes(),
              (Bytes{103, 112, 58, 0, 0, 0, 27, 111, 1, 76, 0, 0, 0, 0, 54, 35, 111}));
    EXPECT_EQ(header().brace_depth, 1u);
    uint32_t depth;
    memcpy(&depth, cont, 4);
    EXPECT_EQ(depth, 1u);
    locals_pop_shadows();

    ASSERT_EQ(scan(U"}", cont), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 0, 0, 0, 30, 111}));
    memcpy(&depth, cont, 4);
    EXPECT_EQ(depth, 0u);
    locals_pop_shadows();
}

TEST_F(Scan, BraceUsageOfTheCallerDecidesTheClosingBrace) {
    uint8_t cont[8] = {};
    uint32_t usage[256] = {};
    ASSERT_EQ(scan(U"{⍺⍺", cont, usage), SCAN_OK);
    EXPECT_EQ(usage[1], 0x80u);
    locals_pop_shadows();
    ASSERT_EQ(scan(U"⍵}", cont, usage), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 1, 76, 0, 0, 0, 31, 111}));
    locals_pop_shadows();
}

TEST_F(Scan, ContinuationDepthOf256OrMoreCountsAsZero) {
    uint8_t cont[8] = {};
    uint32_t depth = 300;
    memcpy(cont, &depth, 4);
    cont[6] = 7;  // bytes 14-15 pass through
    ASSERT_EQ(scan(U"x", cont), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112}));
    EXPECT_EQ(header().brace_depth, 0u);
    EXPECT_EQ(header().carried[0], 7);
    EXPECT_EQ(cont[6], 7);
    locals_pop_shadows();
}

// --- The name list --------------------------------------------------------------------------

// Appends n distinct symbols to LocalNames.
void prefill(int n) {
    for (int i = 0; i < n; i++) {
        std::string t = "pre" + std::to_string(i);
        LocalRoot r;
        Word *e = harness_insert_symbol(std::u16string(t.begin(), t.end()));
        e[1]++;
        roots_link(&r, ws_word(e));
        ASSERT_EQ(locals_append(&r.value), i);
        slot_release(&r.value);
        roots_unlink(&r);
    }
}

TEST_F(Scan, ShortAndEscapedNameIndices) {
    for (int n : {143, 144, 300}) {
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
        prefill(n);
        slot_release(&Rarg());
        Rarg() = ws_word(rarg_text(U"x"));
        ASSERT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
        Bytes want = n < 144 ? Bytes{103, 112 + n} : Bytes{103, 112, n >> 8, n & 255, 95};
        EXPECT_EQ(token_bytes(), want) << n;
        locals_pop_shadows();
    }
}

TEST_F(Scan, ConstantIndexEscapeFrom256) {
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    prefill(300);
    slot_release(&Rarg());
    Rarg() = ws_word(rarg_text(U"'q' 1 2"));
    ASSERT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 300 & 255, 87, 1, 44, 95, 301 & 255, 86, 1, 45, 95}));
    locals_pop_shadows();
}

TEST_F(Scan, ListGrowsAndRefusesThe4096thEntry) {
    ASSERT_EQ(scan(names_line(0, 145)), SCAN_OK);
    EXPECT_EQ(locals_count(testheap_local_names()), 145);
    EXPECT_EQ(locals_room(testheap_local_names()), 1023);
    locals_pop_shadows();

    ASSERT_EQ(scan(names_line(0, 4095)), SCAN_OK);
    EXPECT_EQ(locals_count(testheap_local_names()), 4095);
    EXPECT_EQ(locals_room(testheap_local_names()), 4095);
    locals_pop_shadows();

    ASSERT_EQ(scan(names_line(0, 4096)), SCAN_TOO_MANY_NAMES);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    EXPECT_EQ(locals_count(testheap_local_names()), 4095);
    locals_pop_shadows();
}

TEST_F(Scan, ShadowsReuseIndicesAndPopRestoresValues) {
    Word *a = harness_insert_symbol(u"alpha");
    a[SYM_VALUE] = ws_word(pk_int_scalar(42));
    sym_set_class(a, NC_VARIABLE);
    Word before = a[SYM_VALUE];
    ASSERT_EQ(scan(U"alpha beta alpha 'k' 'k'"), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112, 113, 112, 2, 87, 2, 87}));
    a = harness_insert_symbol(u"alpha");
    EXPECT_NE(a[SYM_VALUE], before);  // a shadow record while the line is scanned
    locals_pop_shadows();
    a = harness_insert_symbol(u"alpha");
    EXPECT_EQ(a[SYM_VALUE], before);
    EXPECT_EQ(harness_insert_symbol(u"beta")[SYM_VALUE], 0);
    locals_pop_shadows();  // twice restores nothing twice
    EXPECT_EQ(harness_insert_symbol(u"alpha")[SYM_VALUE], before);
    ws_check(2);
}

// --- Failures ----------------------------------------------------------------------------

TEST_F(Scan, LimitErrorsFreeTheLine) {
    std::u32string braces;
    for (int i = 0; i < 7000; i++) braces += U"{}";
    struct {
        std::u32string src;
        int line;
    } cases[] = {
        {std::u32string(257, U'('), SCAN_LINE_PARENS},
        {std::u32string(70000, U'+') + U"⋄", SCAN_LINE_OPERAND},
        {braces, SCAN_LINE_CONTROL_LINK},
    };
    for (auto &c : cases) {
        AplErr e = apl_catch([&] { scan(c.src); });
        ASSERT_TRUE(e.raised);
        EXPECT_EQ(e.number, EN_LIMIT);
        EXPECT_EQ(e.source, "scan");
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
        locals_pop_shadows();
    }
    // 256 open parentheses are still fine.
    EXPECT_EQ(scan(std::u32string(256, U'(')), SCAN_OK);
    locals_pop_shadows();
}

TEST_F(Scan, InterruptsWaitForTheEndOfTheScan) {
    // Interrupts held off during the scan: the check flag comes back as it was.
    intr_check = 1;
    ASSERT_EQ(scan(U"a+b"), SCAN_OK);
    EXPECT_EQ(intr_check, 1);
    locals_pop_shadows();

    // Pending at the end, with interrupts allowed: INTERRUPT, no line, check cleared.
    prepare(U"a+b");
    intr_pending = 1;
    AplErr e = apl_catch([&] { scan_line(nullptr, nullptr); });
    EXPECT_EQ(e.number, EN_INTERRUPT);
    EXPECT_EQ(e.source, "scan");
    EXPECT_EQ(e.line, SCAN_LINE_INTERRUPT);
    EXPECT_EQ(intr_check, 0);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    locals_pop_shadows();

    // A growing buffer notices it at once.
    intr_check = 0;
    prepare(std::u32string(500, U'+'));
    intr_check = 1;
    e = apl_catch([&] { scan_line(nullptr, nullptr); });
    EXPECT_EQ(e.number, EN_INTERRUPT);
    EXPECT_EQ(e.line, SCAN_LINE_GROW_INTERRUPT);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    locals_pop_shadows();

    // With interrupts not allowed nothing is raised.
    intr_check = 0;
    EXPECT_EQ(scan(std::u32string(500, U'+')), SCAN_OK);
    EXPECT_EQ(intr_check, 0);
    locals_pop_shadows();
}

TEST_F(Scan, LongLineGrowsTheBuffer) {
    std::u32string s;
    for (int i = 0; i < 3000; i++) s += U"x+";
    s += U"1";
    ASSERT_EQ(scan(s), SCAN_OK);
    Bytes b = token_bytes();
    ASSERT_EQ(b.size(), 6003u);
    EXPECT_EQ(b[1], 112);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[6001], 1);
    EXPECT_EQ(b[6002], 87);
    locals_pop_shadows();
}

TEST_F(Scan, RargWithoutCharactersIsDomainError) {
    slot_release(&Rarg());
    Word *v = ws_alloc_array(ET_INT32, 1, 2);
    Rarg() = ws_word(v);
    AplErr e = apl_catch([] { scan_line(nullptr, nullptr); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.line, SCAN_LINE_NOT_CHARS);
}

TEST_F(Scan, EmptyRargIsSystemError41) {
    slot_release(&Rarg());
    EXPECT_EXIT(scan_line(nullptr, nullptr), ::testing::ExitedWithCode(3), "Syserror: 41");
}

TEST_F(Scan, SixteenBitSourceIsConvertedInPlace) {
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"a←⍳3"));
    ASSERT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112, 58, 35, 1, 87}));
    EXPECT_EQ(ws_elem_type(ws_ptr(Rarg())), ET_CHAR32);
    locals_pop_shadows();
}

// --- Idiom marks ----------------------------------------------------------------------------

// A trie of its own for the length of a test; the empty one comes back afterwards.
struct TrieSwap {
    IdiomTrie saved = idiom_trie;
    explicit TrieSwap(const std::vector<IdiomNode> &nodes) {
        idiom_trie = {nodes.data(), (int)nodes.size()};
    }
    ~TrieSwap() { idiom_trie = saved; }
};

TEST_F(Scan, IdiomMarksFollowTheirLastToken) {
    // Patterns "+/" (idiom 5) and "∧.=" (idiom 9); ^ is fed as ∧.
    std::vector<IdiomNode> nodes = {{0, -1, 1, 2},       {u'+', -1, 3, 1}, {u'∧', -1, 4, 1},
                                    {u'/', 5, 5, 0},     {u'.', -1, 5, 1}, {u'=', 9, 6, 0}};
    TrieSwap swap(nodes);
    ASSERT_EQ(scan(U"x←+/y"), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112, 58, 2, 64, 2, 5, 27, 113}));
    locals_pop_shadows();
    ASSERT_EQ(scan(U"a^.=b ×+/"), SCAN_OK);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112, 16, 68, 21, 3, 9, 27, 113, 4, 2, 64, 2, 5, 27}));
    locals_pop_shadows();
    ASSERT_EQ(scan(U"+x/"), SCAN_OK);  // a name breaks the pattern
    EXPECT_EQ(token_bytes(), (Bytes{103, 2, 112, 64}));
    locals_pop_shadows();
}

TEST_F(Scan, IdiomLongerThan255BytesIsLimitError) {
    std::vector<IdiomNode> nodes(301);
    nodes[0] = {0, -1, 1, 1};
    for (int k = 1; k <= 300; k++) nodes[k] = {u'+', (int16_t)(k == 300 ? 1 : -1), (uint16_t)(k + 1),
                                               (uint16_t)(k < 300)};
    TrieSwap swap(nodes);
    AplErr e = apl_catch([&] { scan(std::u32string(300, U'+')); });
    EXPECT_EQ(e.number, EN_LIMIT);
    EXPECT_EQ(e.line, SCAN_LINE_IDIOM_SPAN);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    locals_pop_shadows();
}

// --- host_tokenise_line ---------------------------------------------------------------------

TEST_F(Scan, HostTokeniseLine) {
    Rarg() = ws_word(rarg_text(U"a b a"));
    ASSERT_EQ(host_tokenise_line(), SCAN_OK);
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112, 113, 112}));
    EXPECT_EQ(ws_block_words(testheap_local_names()), 5);  // trimmed to its two entries
    EXPECT_EQ(harness_insert_symbol(u"a")[SYM_VALUE], 0);  // shadows gone
    ws_check(2);

    Rarg() = ws_word(rarg_text(names_line(0, 4096)));
    EXPECT_EQ(host_tokenise_line(), SCAN_TOO_MANY_NAMES);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    EXPECT_EQ(Rarg(), 0);
    ws_check(2);
    locals_release();
    EXPECT_EQ(reg_ctx.local_names, 0);
}

// --- Classifier and name routines ------------------------------------------------------------

TEST(ScanClass, Classes) {
    struct {
        uint32_t c;
        int cls;
    } cases[] = {
        {U'+', 2},   {U'|', 10},  {U'∣', 10},  {U'^', 16},  {U'∧', 16},  {U'⍬', 107},
        {U';', 100}, {U'@', 93},  {U'0', 112}, {U'9', 112}, {U'\'', 113}, {U'⎕', 114},
        {U'a', 115}, {U'Z', 115}, {U'_', 115}, {U'∆', 115}, {U'⍙', 115}, {U'Ⓐ', 115},
        {U'Ⓩ', 115}, {U'ⓐ', 81}, {U'À', 115}, {U'ü', 115}, {U'þ', 115}, {U'×', 4},   {U'÷', 5},
        {U'Þ', 81},  {U'ý', 81},  {U'ÿ', 81},  {U'$', 81},  {U'"', 81},  {0, 81},
        {9, 81},     {U':', 116}, {U'¯', 117}, {U'∇', 118}, {U'⍺', 118}, {U'⍵', 118},
        {U'⍝', 119}, {U'⋄', 120}, {U'.', 121}, {U'#', 122}, {U'←', 123}, {U'{', 124},
        {U'}', 125}, {U'(', 126}, {U']', 126}, {0x1F600, 81},
    };
    for (auto &c : cases) EXPECT_EQ(scan_char_class(c.c), c.cls) << std::hex << c.c;
}

TEST(ScanClass, BlanksAndNameLengths) {
    EXPECT_EQ(scan_count_blanks(U" \t x"), 3);
    EXPECT_EQ(scan_blanks_before, 3);
    EXPECT_EQ(scan_count_blanks(U"x"), 0);
    EXPECT_EQ(scan_name_length(U"ab1_c+d", ET_CHAR32, -1), 5);
    EXPECT_EQ(scan_name_length(u"ab1_c+d", ET_CHAR16, 3), 3);
    EXPECT_EQ(scan_name_length("1abc", ET_CHAR8, -1), 0);
    EXPECT_EQ(scan_name_length("abc", ET_CHARAV, -1), 3);
    EXPECT_EQ(scan_name_length(U"∆x⍙", ET_CHAR32, -1), 3);
}

struct Component {
    std::u32string text;
    int kind;
};

const void *collect(const void *start, Word length, int type, int kind, void *user) {
    EXPECT_EQ(type, ET_CHAR32);
    auto *v = static_cast<std::vector<Component> *>(user);
    v->push_back({std::u32string(static_cast<const char32_t *>(start), (size_t)length), kind});
    return nullptr;
}

TEST(ScanClass, DottedNames) {
    struct {
        const char32_t *text;
        Word length;
        std::vector<Component> parts;
    } cases[] = {
        {U"a.b.c", 5, {{U"a", 3}, {U"b", 3}, {U"c", 4}}},
        {U"#.x y", 3, {{U"#", 0}, {U"x", 4}}},
        {U"##.##.z", 7, {{U"##", 1}, {U"##", 1}, {U"z", 4}}},
        {U"⎕SE.x", 5, {{U"⎕SE", 2}, {U"x", 4}}},
        {U"abc", 3, {{U"abc", 4}}},
        {U"#", 0, {}},
        {U"⎕SE", 0, {}},
        {U"a.", 0, {}},
        {U".a", 0, {}},
        {U"⎕IO.x", 0, {}},
    };
    for (auto &c : cases) {
        std::vector<Component> got;
        std::u32string t(c.text);
        EXPECT_EQ(scan_dotted_name(t.data(), (Word)t.size(), ET_CHAR32, collect, &got), c.length)
            << (&c - cases);
        if (c.length == 0) continue;
        ASSERT_EQ(got.size(), c.parts.size()) << (&c - cases);
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_TRUE(got[i].text == c.parts[i].text) << (&c - cases) << " " << i;
            EXPECT_EQ(got[i].kind, c.parts[i].kind) << (&c - cases) << " " << i;
        }
    }
}

// --- The token listing (I-beam 60) ----------------------------------------------------------

std::vector<std::u32string> texts_of(Word *v) {
    std::vector<std::u32string> r;
    for (Word i = 0; i < ws_array_count(v); i++) r.push_back(testheap_text(ws_ptr(ws_array_data(v)[i])));
    return r;
}

TEST_F(Scan, TokenListing) {
    typedef std::vector<std::u32string> T;
    struct {
        const char32_t *src;
        T texts;
    } cases[] = {
        {U"y←2.50 ¯7", {U"y", U"←", U"2.5", U"¯7"}},
        {U"a×b ⋄ c", {U"a", U"×", U"b", U"⋄", U"c"}},
        {U"'it''s',⎕IO ⍝ hi ", {U"'it''s'", U",", U"⎕IO", U"⍝ hi"}},
        {U"1E¯7 0.000001 1E40 1E20 1J0 1J¯2", {U"1E¯7", U"0.000001", U"1E40",
                                                U"100000000000000000000", U"1", U"1J¯2"}},
        {U"1E400 0.1 ¯0.25", {U"1E400", U"0.1", U"¯0.25"}},
        {U":If x ⋄ {⍺⍺ ⍵:0} ⋄ :EndIf", {U":If", U"x", U"⋄", U"{", U"⍺⍺", U"⍵", U":", U"0", U"}",
                                           U"⋄", U":EndIf"}},
        {U"a.b +.× ## $", {U"a", U".", U"b", U"+", U".", U"×", U"##", U"$"}},
        {U"", {}},
    };
    for (auto &c : cases) {
        slot_release(&Rarg());
        Rarg() = ws_word(rarg_text(c.src));
        tokenise_lines();
        EXPECT_EQ(Rarg(), 0);
        EXPECT_TRUE(texts_of(ws_ptr(Rslt())) == c.texts) << (&c - cases);
    }
}

TEST_F(Scan, TokenListingKeepsTheCurrentLineAndNames) {
    Rarg() = ws_word(rarg_text(U"keep"));
    ASSERT_EQ(host_tokenise_line(), SCAN_OK);
    Word line = reg_ctx.regs[REG_LINE].value, list = reg_ctx.local_names;

    // A matrix of two rows and a nested vector of two lines.
    Word *m = ws_alloc_array(ET_CHAR32, 2, 6);
    m[3] = 2;
    m[4] = 3;
    memcpy(ws_array_data(m), U"a+bc d", 24);
    Rarg() = ws_word(m);
    tokenise_lines();
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 2);
    EXPECT_TRUE(texts_of(ws_ptr(ws_array_data(r)[0])) == (std::vector<std::u32string>{U"a", U"+", U"b"}));
    EXPECT_TRUE(texts_of(ws_ptr(ws_array_data(r)[1])) == (std::vector<std::u32string>{U"c", U"d"}));

    Word *n = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(n)[0] = ws_word(rarg_text(U"1 2"));
    ws_array_data(n)[1] = ws_word(pk_vector_from_wstr(u"x"));
    Rarg() = ws_word(n);
    tokenise_lines();
    r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 2);
    EXPECT_TRUE(texts_of(ws_ptr(ws_array_data(r)[0])) == (std::vector<std::u32string>{U"1", U"2"}));

    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, line);
    EXPECT_EQ(reg_ctx.local_names, list);
    EXPECT_EQ(token_bytes(), (Bytes{103, 112}));
    ws_check(2);
}

TEST_F(Scan, TokenListingErrors) {
    struct {
        Word *arg;
        uint32_t en;
        int line;
    } cases[] = {
        {ws_alloc_array(ET_INT32, 1, 1), EN_DOMAIN, 457},
        {ws_alloc_array(ET_CHAR8, 3, 1), EN_RANK, 356},
        {ws_alloc_array(ET_POINTER, 2, 1), EN_RANK, 448},
        {ws_alloc_array(ET_POINTER, 1, 1), EN_DOMAIN, 457},
        {ws_alloc_array(ET_POINTER, 1, 1), EN_RANK, 453},
    };
    cases[1].arg[3] = cases[1].arg[4] = cases[1].arg[5] = 1;
    cases[2].arg[3] = cases[2].arg[4] = 1;
    ws_array_data(cases[2].arg)[0] = ws_word(rarg_text(U"x"));
    ws_array_data(cases[3].arg)[0] = ws_word(ws_alloc_array(ET_INT8, 1, 0));
    Word *mat = ws_alloc_array(ET_CHAR8, 2, 1);
    mat[3] = mat[4] = 1;
    ws_array_data(cases[4].arg)[0] = ws_word(mat);
    for (auto &c : cases) {
        Rarg() = ws_word(c.arg);
        AplErr e = apl_catch([] { tokenise_lines(); });
        EXPECT_EQ(e.number, c.en) << (&c - cases);
        EXPECT_EQ(e.source, "tokenise") << (&c - cases);
        EXPECT_EQ(e.line, c.line) << (&c - cases);
        roots_pop_to(nullptr);
        reg_release_all();
    }
    Rarg() = ws_word(rarg_text(names_line(0, 4096)));
    AplErr e = apl_catch([] { tokenise_lines(); });
    EXPECT_EQ(e.number, EN_LIMIT);
    EXPECT_EQ(e.line, 366);
    roots_pop_to(nullptr);
    reg_release_all();
}

}  // namespace
