// Function token blocks: header recognition, class words and names of function values, member
// lists, the control-structure links of functions and session lines, the limits of
// lines_build_function and the line table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "harness.h"
#include "names/functions/locals.h"
#include "names/symtab.h"

namespace {

struct FnBlock : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        slot_release(&reg_ctx.regs[REG_LINE].value);
        locals_release();
        slot_release(&reg_ctx.scratch);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// A character vector of the text, counted.
Word text_vector(const std::u16string &s) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)s.size());
    if (!s.empty()) memcpy(ws_array_data(v), s.data(), s.size() * 2);
    return ws_word(v);
}

// The text tokenised as a session line: the current line.
Word *session_line(const std::u16string &s) {
    Rarg() = text_vector(s);
    EXPECT_EQ(host_tokenise_line(), SCAN_OK);
    return ws_ptr(reg_ctx.regs[REG_LINE].value);
}

uint32_t header_of(const std::u16string &s) {
    FnHeaderInfo info;
    fn_header_parse(&info, session_line(s));
    return info.descriptor;
}

TEST_F(FnBlock, HeaderRecognition) {
    struct Case {
        const char16_t *text;
        uint32_t descriptor;
    };
    const Case cases[] = {
        {u"r←a f b;c;d", 0x42D},      // result, left, right, two locals
        {u"r←{a} f b", 0x43D},        // an optional left argument
        {u"r←{a} f", 0},              // ... needs a right argument
        {u"r←(x op y) b", 0x5A5},     // two operands
        {u"r←a (x op) b", 0x4AD},     // one operand
        {u"r←(x op b)(b c)", 0},      // an operand repeats a strand name
        {u"r←a f a", 0},              // the left argument repeats the right
        {u"f x;y;y", 0x407},          // a local listed twice
        {u"f x;x", 0x407},            // a local repeating the right argument
        {u"f x;⎕SE", 0},
        {u"f x;⎕DMX", 0},
        {u"f x;⎕IO;y", 0x405},
        {u"f", 0x401},
        {u"r←f", 0x421},
        {u"{r}←f x", 0x465},
        {u"(r s)←f x", 0x1425},
        {u"r←f(a b c)", 0xC25},
        {u"f←{⍵}", 0x67D},
        {u"f←{⍺⍺ ⍵}", 0x6FD},
        {u"f←{⍵⍵ ⍵}", 0x7FD},
        {u"g←1 ⋄ f←{⍵}", 0},
        {u"1+2", 0},
        {u"r←", 0},
        {u"f x ⍝ note", 0x405},
    };
    for (const Case &c : cases)
        EXPECT_EQ(header_of(c.text), c.descriptor) << std::u16string(c.text).size();
}

// A 30-word dfn record of the kind, counted.
Word dfn_record(int kind) {
    Word *d = ws_alloc_words(30);
    memset(d + 3, 0, 27 * 8);
    d[1] = 1;
    d[2] = 0x5145;
    d[26] = kind;
    return ws_word(d);
}

TEST_F(FnBlock, ClassWords) {
    for (auto [kind, word] : {std::pair{2, 0x63Du}, {4, 0x6BDu}, {5, 0x7BDu}}) {
        Word d = dfn_record(kind);
        EXPECT_EQ(fn_class_word(d), word);
        slot_release(&d);
    }
    Word n = ws_word(make_fn_node(TK_SLASH));
    EXPECT_EQ(fn_class_word(n), 0x6BDu);  // an operator waiting for its operand
    ws_ptr(n)[FNN_LEFT] = TK_PLUS;
    EXPECT_EQ(fn_class_word(n), 0x63Du);  // derived from a primitive operator
    slot_release(&n);
    EXPECT_EQ(fn_class_word(0), 0u);
    harness_run({u"⎕FX 'r←a f b' 'r←a'"});
    EXPECT_EQ(fn_class_word(harness_symbol(u"f")[SYM_VALUE]), 0x42Du);
}

TEST_F(FnBlock, NameEntryFollowsAnAlias) {
    harness_run({u"⎕FX 'f' '1'", u"al←1"});
    Word *target = harness_symbol(u"f");
    Word *al = harness_symbol(u"al");
    Word *names = ws_ptr(ws_ptr(target[SYM_VALUE])[FNH_NAMES]);
    EXPECT_EQ(fn_name_entry(target[SYM_VALUE]), target);
    // The function names itself through al, which stands for f.
    Word own = names[3];
    slot_release(&al[SYM_VALUE]);
    al[SYM_VALUE] = ws_word(target);
    target[1]++;
    sym_set_class(al, NC_ALIAS);
    names[3] = ws_word(al);
    al[1]++;
    EXPECT_EQ(fn_name_entry(target[SYM_VALUE]), target);
    names[3] = own;
    al[1]--;
    al[SYM_VALUE] = 0;
    target[1]--;
    sym_set_class(al, NC_UNDEFINED);
}

TEST_F(FnBlock, MemberListAddFindsAnEqualRecord) {
    LocalRoot head;
    roots_link(&head, 0);
    Word *m1 = member_list_new();
    m1[5] = text_vector(u"abc");
    EXPECT_EQ(member_list_add(&head.value, m1), m1);
    Word r1 = ws_word(m1);
    slot_release(&r1);  // the chain holds it now
    Word *m2 = member_list_new();
    m2[5] = text_vector(u"abc");
    Word h = head.value;
    EXPECT_EQ(member_list_add(&head.value, m2), ws_ptr(h));
    EXPECT_EQ(head.value, h);
    Word r2 = ws_word(m2);
    slot_release(&r2);
    Word *m3 = member_list_new();
    m3[5] = text_vector(u"abd");
    EXPECT_EQ(member_list_add(&head.value, m3), m3);
    EXPECT_EQ(head.value, ws_word(m3));
    EXPECT_EQ(m3[3], h);
    Word r3 = ws_word(m3);
    slot_release(&r3);
    slot_release(&head.value);
    roots_unlink(&head);
}

// ---- Links ----

struct Rec {
    int pos, code, link, depth;
};

// The control records of a body in text order.
std::vector<Rec> records(Word *body) {
    std::vector<Rec> out;
    const uint8_t *b = fn_body_bytes(body);
    Word first = FN_BODY_TABLE_BYTE + 4 * fn_line_count(body);
    for (Word l = fn_line_count(body) - 1; l >= 0; l--) {
        Word start = l ? fn_line_end(body, l - 1) + 1 : first;
        for (Word c = fn_line_end(body, l); c >= start; c -= tok_length_back(b + c))
            if (b[c] == TK_CONTROL) out.insert(out.begin(), {(int)c - 1, b[c - 1], ctrl_link(b, (int)c - 1), b[c - 4]});
    }
    return out;
}

// The index of the record each record links to (-1 for link 0).
std::vector<int> link_indices(const std::vector<Rec> &rs) {
    std::vector<int> out;
    for (const Rec &r : rs) {
        int k = -1;
        for (size_t j = 0; j < rs.size(); j++)
            if (rs[j].pos == r.link) k = (int)j;
        out.push_back(k);
    }
    return out;
}

std::vector<Rec> records_of(const std::u16string &fix, const std::u16string &name) {
    HarnessRun r = harness_run({fix});
    EXPECT_TRUE(r.errors.empty());
    return records(ws_ptr(ws_ptr(harness_symbol(name)[SYM_VALUE])[FNH_BODY]));
}

TEST_F(FnBlock, EndAndEndIfLinkAlike) {
    auto a = records_of(u"⎕FX 'f1' ':If 1' ':ElseIf 0' ':Else' ':End'", u"f1");
    auto b = records_of(u"⎕FX 'f2' ':If 1' ':ElseIf 0' ':Else' ':EndIf'", u"f2");
    EXPECT_EQ(link_indices(a), link_indices(b));
    // :If to the :ElseIf's condition end, that to the :ElseIf, on to :Else, :End, back to :If.
    EXPECT_EQ(link_indices(a), (std::vector<int>{2, 3, 1, 4, 0}));
}

TEST_F(FnBlock, AWrongCloserStopsTheLinking) {
    auto rs = records_of(u"⎕FX 'f' ':If 1' ':EndWhile' ':While 1' ':EndWhile'", u"f");
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[1].link, 0);
    EXPECT_EQ(rs[2].link, 0);
    EXPECT_EQ(rs[3].link, 0);
}

TEST_F(FnBlock, LeaveLinksToItsLoop) {
    auto f = records_of(u"⎕FX 'f' ':For i :In 1 2' ':If i' ':Leave' ':EndIf' ':EndFor'", u"f");
    // :For :In :If :Leave :EndIf :EndFor
    EXPECT_EQ(f[3].code, 26);
    EXPECT_EQ(f[3].link, f[1].pos);  // the :In
    EXPECT_EQ(f[3].depth, 2);
    EXPECT_EQ(link_indices(f)[0], 5);  // :For to :EndFor, :EndFor to :In, :In to :For
    EXPECT_EQ(link_indices(f)[5], 1);
    EXPECT_EQ(link_indices(f)[1], 0);
    auto w = records_of(u"⎕FX 'g' ':While 1' ':Leave' ':EndWhile'", u"g");
    EXPECT_EQ(w[1].link, w[0].pos);
}

TEST_F(FnBlock, SessionLinesLinkOnlyBraces) {
    Word *line = session_line(u"{⍵}0");
    const uint8_t *b = reinterpret_cast<const uint8_t *>(line);
    int close = tok_header(line)->last_control;
    // The session line's records link from the opening to the closing brace and back.
    EXPECT_NE(ctrl_link(b, close), 0);
    line = session_line(u"x←1 ⋄ :If x ⋄ {⍵}0");
    b = reinterpret_cast<const uint8_t *>(line);
    close = tok_header(line)->last_control;
    EXPECT_EQ(ctrl_link(b, close), 0);  // after the :If nothing is linked
}

// The colourer's records link as a function's records do, with item numbers in place of
// offsets: each chain of keyword codes is laid out at the items' code bytes (item n at
// 20n + 31), chained in text order, and linked both ways.
TEST_F(FnBlock, ColourerRecordsLinkByItemNumber) {
    const std::vector<std::vector<uint8_t>> chains = {
        {0, 4, 5},            // :If :Else :EndIf
        {0, 3, 17, 4, 19},    // :If :ElseIf (its condition end) :Else :End
        {6, 26, 0, 25, 5, 7}, // :While :Leave :If :Continue :EndIf :EndWhile
        {11, 12, 26, 13},     // :For :In :Leave :EndFor
        {8, 9, 1},            // :Repeat :Until :AndIf
        {14, 15, 17, 4, 18},  // :Select :Case (condition end) :Else :EndSelect
        {0, 7, 6, 7},         // :If :EndWhile: the linking stops at the wrong closer
    };
    for (const auto &codes : chains) {
        int n = (int)codes.size();
        std::vector<uint8_t> items(CTRL_RECORD_ITEM_BASE + CTRL_RECORD_ITEM_BYTES * (n + 1), 0);
        std::vector<uint8_t> offsets = items;
        auto at = [](int k) { return CTRL_RECORD_ITEM_BASE + CTRL_RECORD_ITEM_BYTES * k; };
        for (int k = 1; k <= n; k++) {
            items[at(k)] = offsets[at(k)] = codes[k - 1];
            ctrl_set_link(items.data(), at(k), k < n ? k + 1 : 0);
            ctrl_set_link(offsets.data(), at(k), k < n ? at(k + 1) : 0);
        }
        ctrl_link_records(items.data(), at(1));
        ctrl_link_top(offsets.data(), at(1), 0);
        for (int k = 1; k <= n; k++) {
            int o = ctrl_link(offsets.data(), at(k)), i = ctrl_link(items.data(), at(k));
            EXPECT_EQ(i, o ? (o - CTRL_RECORD_ITEM_BASE) / CTRL_RECORD_ITEM_BYTES : 0) << k;
            EXPECT_EQ(items[at(k) - 3], offsets[at(k) - 3]) << k;  // the depth
            EXPECT_EQ(items[at(k)], offsets[at(k)]) << k;          // :Until's :AndIf recoded
        }
    }
    // The default accessors are back: a function's links are offsets again.
    auto f = records_of(u"⎕FX 'f' ':If 1' ':Else' ':EndIf'", u"f");
    EXPECT_EQ(f[0].link, f[1].pos);
}

// Builds a function from the texts through lines_build_function.
Word *build(const std::vector<std::u16string> &lines, int prefix = 0) {
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size()));
    locals_release();
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    for (size_t i = 0; i < lines.size(); i++) {
        Rarg() = text_vector(lines[i]);
        EXPECT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
        slot_release(&Rarg());
        ws_array_data(ws_ptr(reg_ctx.scratch))[i] = reg_take(REG_LINE);
    }
    Word *f = lines_build_function(prefix);
    locals_release();
    slot_release(&reg_ctx.scratch);
    return f;
}

TEST_F(FnBlock, BuildLimits) {
    std::vector<std::u16string> lines(FN_MAX_LINES, u"1");
    lines[0] = std::u16string(1, u'f');  // a move: gcc 12 warns wrongly on copying a literal
    Word f = ws_word(build(lines));
    ASSERT_NE(f, 0);
    EXPECT_EQ(fn_line_count(ws_ptr(ws_ptr(f)[FNH_BODY])), FN_MAX_LINES);
    slot_release(&f);
    lines.push_back(u"1");
    EXPECT_EQ(build(lines), nullptr);
    std::u16string big(66001, u'x');  // x+x+…+x: 66001 token bytes
    for (size_t i = 1; i < big.size(); i += 2) big[i] = u'+';
    EXPECT_EQ(build({u"f", big}), nullptr);
    EXPECT_EQ(build({u"r←f←1"}), nullptr);  // no header
}

TEST_F(FnBlock, OneTextDfns) {
    Word d = ws_word(build({u"f←{⍵}"}));
    ASSERT_NE(d, 0);
    EXPECT_EQ(ws_ptr(d)[2] & 0xFFFF, 0x5145);
    EXPECT_EQ(fn_class_word(d), 0x63Du);
    slot_release(&d);
    EXPECT_EQ(build({u"f←{⍵}{⍵}"}), nullptr);  // the last brace closes another pair
}

TEST_F(FnBlock, LineTableHoldsEachLinesLastTokenByte) {
    harness_run({u"⎕FX 'r←f x' 'r←x' '' 'r←r+1 ⍝ c'"});
    Word *body = ws_ptr(ws_ptr(harness_symbol(u"f")[SYM_VALUE])[FNH_BODY]);
    const uint8_t *b = fn_body_bytes(body);
    ASSERT_EQ(fn_line_count(body), 4);
    for (Word l = 0; l < 3; l++) EXPECT_EQ(b[fn_line_end(body, l) + 1], TK_LINE_START) << l;
    EXPECT_EQ(b[fn_line_end(body, 2)], TK_LINE_START);  // the empty line
    EXPECT_EQ(b[fn_line_end(body, 3)], TK_COMMENT);
    for (Word l = 0; l < 4; l++) {
        Word e = fn_line_end(body, l);
        EXPECT_EQ(fn_line_of_offset(body, e), l);
        EXPECT_EQ(fn_line_of_offset(body, e - (l ? 0 : 1)), l);
        if (l < 3) {
            EXPECT_EQ(fn_line_of_offset(body, e + 1), l + 1);
        }
    }
    // The header's label field holds the function's own name token.
    EXPECT_EQ((fn_line_entry(body, 0) >> 4) & 0xFFF, 113u);
}

// A body's token stream copied d bytes further on: after tokens_relocate every link of the copy
// is its old link plus d (both links of a dfn's line-end record), links of 0 stay 0, and no
// other byte changes; with and without line prefix bytes.
TEST_F(FnBlock, TokensRelocateMovesEveryLink) {
    const std::vector<std::u16string> text = {
        u"r←f x", u":If x", u"g←{", u"⍵+1 ⍝ c", u"}", u":Else", u"r←'a' 0", u":EndIf", u"r←g x", u":EndFor"};
    for (int prefix : {0, 1}) {
        for (int d : {16, -12}) {
            Word f = ws_word(build(text, prefix));
            ASSERT_NE(f, 0);
            Word *body = ws_ptr(ws_ptr(f)[FNH_BODY]);
            EXPECT_EQ((body[2] & FNB_PREFIX) != 0, prefix == 1);
            const uint8_t *b = fn_body_bytes(body);
            Word first = FN_BODY_TABLE_BYTE + 4 * fn_line_count(body);
            Word last = fn_line_end(body, fn_line_count(body) - 1);
            std::vector<uint8_t> copy(last + 1 + 16, 0xEE), want;
            memcpy(copy.data() + first + d, b + first, last + 1 - first);
            want = copy;
            int zero = 0, second = 0;
            for (const Rec &r : records(body)) {
                auto put = [&](int at, int link) {
                    int v = link ? link + d : 0;
                    want[at + d] = (uint8_t)(v >> 8);
                    want[at + d + 1] = (uint8_t)v;
                };
                put(r.pos - 2, r.link);
                zero += r.link == 0;
                if (r.code == CTL_DFN_LINE_END) {
                    put(r.pos - 5, b[r.pos - 5] << 8 | b[r.pos - 4]);
                    second++;
                }
            }
            EXPECT_GT(zero, 0);  // the stray :EndFor
            EXPECT_GT(second, 0);
            tokens_relocate(copy.data() + first + d, copy.data() + last + d, d, prefix);
            EXPECT_EQ(copy, want) << prefix << " " << d;
            slot_release(&f);
        }
    }
}

}  // namespace
