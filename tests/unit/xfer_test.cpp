// The array transfer format: a table of values written, read back and matched in both layouts
// and both byte orders; the layout facts; version blocks; translation and the decimal rule;
// refusals; the reader's checks; nesting; and a seeded mutation run over the table's streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/cutback.h"
#include "core/si.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/walks/recreate.h"
#include "names/ns.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "search/match.h"
#include "sysfns/avu.h"
#include "testheap.h"
#include "wsimage/upgrade.h"
#include "xfer/xfer.h"

namespace {

struct Xfer : ::testing::Test {
    Word frames = 0;
    void SetUp() override {
        harness_begin();
        frames = reg_ctx.frame_list;
    }
    void TearDown() override {
        xfer_external = 0;
        xfer_decf_forget();
        unsetenv("APL_EXTERN_DECF");
        EXPECT_EQ(root_slot(RT_OBJECT_MAP), 0);
        EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    // What the error trap does after a failed transfer: the walk's frames, the ⎕AVU copy, the
    // identity map and the deferred list go.
    void tidy() {
        while (reg_ctx.frame_list != frames) si_pop_service_frame();
        avu_stack(AVU_POP_ALL);
        objmap_clear();
        ws_free_deferred();
        xfer_external = 0;
    }
};

// The named value, held (counted) by h.
void hold(Held &h, const char16_t *name) {
    h.root.value = harness_value(name);
    ws_add_ref(h.root.value);
}

// ---- Streams in memory ----

std::vector<uint8_t> sink;
size_t sink_at = 0;  // where the next write goes (the patches after a walk go back)
int64_t sink_write(int, const void *p, int64_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    if (sink.size() < sink_at + (size_t)n) sink.resize(sink_at + (size_t)n);
    memcpy(sink.data() + sink_at, b, (size_t)n);
    sink_at += (size_t)n;
    return n;
}
int64_t sink_seek(int, int64_t offset, int mode) {
    sink_at = mode == 0 ? (size_t)offset : sink_at + (size_t)offset;
    return (int64_t)sink_at;
}

enum ImageLayout { PLAIN, CLASSIC, NARROW };

std::vector<uint8_t> write_stream(Word *slot, ImageLayout layout, XferErrorFn error = xfer_error_raise) {
    sink.clear();
    sink_at = 0;
    if (layout == PLAIN) xfer_write(slot, 0, sink_write, sink_seek, error);
    else if (layout == CLASSIC) xfer_write_classic(slot, 0, sink_write, sink_seek, error);
    else xfer_write_narrow(slot, 0, sink_write, sink_seek, error);
    return sink;
}

XferSizeInfo size_of(Word *slot, ImageLayout layout) {
    return layout == PLAIN ? xfer_size(slot) : layout == CLASSIC ? xfer_size_classic(slot) : xfer_size_narrow(slot);
}

XferOptions options(bool swapped, bool narrow, bool ap = false) {
    XferOptions o = {};
    o.byte[0] = swapped;
    o.byte[2] = narrow;
    o.byte[6] = ap;
    return o;
}

int32_t read_stream(std::vector<uint8_t> bytes, const XferOptions &o, Word *slot) {
    mem_cursor_set(bytes.data(), bytes.size());
    return xfer_read(slot, 0, mem_read, xfer_error_raise, o);
}

Word word_at(const std::vector<uint8_t> &s, size_t i) {
    Word w;
    memcpy(&w, s.data() + 8 * i, 8);
    return w;
}

std::vector<uint8_t> bytes_of(std::initializer_list<Word> words, bool narrow = false) {
    std::vector<uint8_t> b;
    for (Word w : words) {
        uint8_t x[8];
        memcpy(x, &w, 8);
        b.insert(b.end(), x, x + (narrow ? 4 : 8));
    }
    return b;
}

// ---- The other byte order ----

// Field widths of the type words by kind, from bit 0 up (negative: unused), as the other
// platform allocates them from the top down.
std::vector<int> field_widths(int kind) {
    switch (kind) {
    case 0: return {4, 4, 8, 16};
    case 1: return {4, 6, 1, 1, 4, 8, 1, 2, 1, 1, 1, 1, 1};
    case 2: return {4, 12, 12, 4};
    case 3: return {4, 16, 1, 1, 2, 2, 1, 1, 4};
    case 14: return {4, 12, 1, 7, -8};
    case 5: return {4, 8, 4, 1, 1, -10, 4};
    case 7: case 15: return {4, 4, 4, 1, 1, 1, 1, -16};
    case 9: return {4, -3, 1, -16, 4, 4};
    default: return {};
    }
}

uint32_t foreign_field_word(uint32_t native) {
    uint32_t f = 0;
    int top = 32, bottom = 0;
    for (int w : field_widths((int)(native & 15))) {
        int n = w < 0 ? -w : w;
        top -= n;
        if (w > 0) f |= ((native >> bottom) & ((1u << n) - 1)) << top;
        bottom += n;
    }
    return f;
}

// Rewrites a stream of this machine into the other byte order: numbers reversed, type words
// in the other bit-field layout (most significant byte first), array items by element type.
struct Reverser {
    const std::vector<uint8_t> &in;
    std::vector<uint8_t> out;
    size_t at = 0;
    int ws;  // word size: 8, or 4 in the 32-bit layout

    Word take() {
        Word w = 0;
        memcpy(&w, in.data() + at, (size_t)ws);
        at += (size_t)ws;
        if (ws == 4) w = (int32_t)w;
        return w;
    }
    void put_number(Word w) {
        uint8_t b[8];
        if (ws == 8) {
            uint64_t r = __builtin_bswap64((uint64_t)w);
            memcpy(b, &r, 8);
        } else {
            uint32_t r = __builtin_bswap32((uint32_t)w);
            memcpy(b, &r, 4);
        }
        out.insert(out.end(), b, b + ws);
    }
    void put_type(Word h) {
        uint32_t f = foreign_field_word((uint32_t)h);
        uint8_t b[8] = {(uint8_t)(f >> 24), (uint8_t)(f >> 16), (uint8_t)(f >> 8), (uint8_t)f};
        out.insert(out.end(), b, b + ws);
    }
    void number() { put_number(take()); }
    void data(Word h, Word count, Word bytes) {
        static const int unit[16] = {0, 0, 0, 2, 4, 8, 0, 0, 2, 4, 8, 0, 16, 8, 0, 0};
        std::vector<uint8_t> d(in.begin() + (long)at, in.begin() + (long)(at + bytes));
        at += (size_t)bytes;
        int type = (int)((h >> 8) & 15), u = unit[type];
        if (type == ET_COMPLEX) count *= 2;
        for (Word i = 0; u && i < count; i++) {
            uint8_t *p = d.data() + i * u;
            std::reverse(p, p + u);
        }
        out.insert(out.end(), d.begin(), d.end());
    }
    // A name: 16-bit characters reversed one by one. Inside a table an entry's link and value
    // follow it (the value only for a named entry and the table's head).
    void name(Word l, Word h, bool in_table) {
        Word bytes = (l - 3) * ws;
        std::vector<uint8_t> d(in.begin() + (long)at, in.begin() + (long)(at + bytes));
        at += (size_t)bytes;
        bool wide = (h >> 27) & 1;
        bool head = wide ? d[0] == 0xFF && d[1] == 0xFF && d[2] == 0 && d[3] == 0 : d[0] == 0xFF && d[1] == 0;
        if (wide)
            for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
        out.insert(out.end(), d.begin(), d.end());
        if (!in_table) return;
        value(true);
        if (((h >> 12) & 15) || head) value();
    }
    // Family-5 records: back references, space links, namespace references, namespaces.
    void record(Word l, Word h) {
        int sub = (int)((h >> 4) & 0xFF);
        if (sub == 0x0D) {
            Word d = take();
            put_number(d);
            if (d == 0) value();
            return;
        }
        if (sub == 0x50) {
            for (int i = 0; i < 4; i++) number();
            return value();
        }
        Word c = take();
        put_number(c);
        if (((h >> 12) & 15) == 4) {  // a localisation template: third words, then the triples
            for (Word i = 0; i < c; i++) number();
            for (Word i = 0; i < 2 * c; i++) value();
            return;
        }
        for (Word i = c + 5; i < l; i++) number();
        if (sub == 0x14) {  // a dfn: word 3, then its slots 5 to 4 + c
            for (Word w = 3; w <= 4 + c; w++)
                if (w != 4) value();
            return;
        }
        if (sub != 0x8D) return;
        value(true);  // the table
        value();      // system variables
        value();      // the naming entry
        for (Word w = 9; w <= 4 + c; w++) value();
    }
    void value(bool in_table = false) {
        Word l = take();
        put_number(l);
        if (l == 0) return;
        Word h = take();
        put_type(h);
        int kind = (int)(h & 15), rank = (int)((h >> 4) & 15);
        if (kind == 1 && l == 3) return value();  // an interned constant's array
        if (kind == 1) return name(l, h, in_table);
        if (kind == 2) {
            for (Word i = 0; i < l - 3; i++) value();
            return;
        }
        if (kind == 3) {  // names, tokens, space, user, fix time, template, compiled form, cache
            for (int i = 0; i < 4; i++) value();
            number();
            for (int i = 0; i < 3; i++) value();
            return;
        }
        if (kind == 14) {  // a token block: its line entries turned round, the bytes as they are
            std::vector<uint8_t> d(in.begin() + (long)at, in.begin() + (long)(at + (l - 3) * ws));
            at += (size_t)((l - 3) * ws);
            for (Word i = 0; i < ((h >> 4) & 0xFFF); i++) std::reverse(d.begin() + 4 * i, d.begin() + 4 * i + 4);
            out.insert(out.end(), d.begin(), d.end());
            return;
        }
        if (kind == 5) return record(l, h);
        if (kind == 0) {
            Word count = take();
            put_number(count);
            for (Word i = 0; i < count; i++) number();
            return value();
        }
        if (kind == 9) {
            Word w[3] = {take(), take(), take()};
            for (Word x : w) put_number(x);
            bool right_first = w[1] == 0x45 || w[1] == 0x2D;
            for (int i = 0; i < 3; i++) {
                Word x = w[right_first ? 2 - i : i];
                if (x == 0 || (uint64_t)x >= SMALL_CODE_LIMIT) value();
            }
            return;
        }
        Word count = 1;
        for (int i = 0; i < rank; i++) {
            Word s = take();
            put_number(s);
            count *= s;
        }
        if (kind == 15) data(h, count, (l - 3 - rank) * ws);
        else
            for (Word i = 0; i < (count ? count : 1); i++) value();
    }
};

std::vector<uint8_t> reversed(const std::vector<uint8_t> &s, bool narrow) {
    Reverser r{s, {}, 0, narrow ? 4 : 8};
    r.value();
    EXPECT_EQ(r.at, s.size()) << "the reverser read the whole stream";
    return r.out;
}

// ---- The table of values ----

const char16_t *const ArrayTable[] = {
    u"v←1 0 1 1",                 // Boolean
    u"v←2 3⍴¯5 6 7",              // int8, rank 2
    u"v←1000 ¯2000",              // int16
    u"v←100000 3",                // int32
    u"v←2*40",                    // int64 or double scalar
    u"v←1.5 2.25 ¯3",             // double
    u"v←'abc'",                   // char8
    u"v←2 2⍴'⍳⍴∊⍺'",              // char16
    u"v←3J4 1.5J¯2",              // complex
    u"v←⍬",                       // empty numeric
    u"v←''",                      // empty characters
    u"v←0 3⍴0",                   // empty matrix
    u"v←2 2 2⍴⍳8",                // rank 3
    u"v←5",                       // scalar
    u"v←'x'",                     // character scalar
    u"v←(1 2)(3 (4 5))",          // nested
    u"v←⊂⍳3",                     // nested scalar
    u"v←0⍴⊂1 2",                  // empty nested: its prototype travels
    u"a←⍳4 ⋄ v←a a (a 'x')",      // shared items
    u"v←2 2⍴1 'a' (2 3) (⊂'bc')", // mixed nested matrix
    u"⎕FR←1287 ⋄ v←⍎'1.5 2.25 1E¯400' ⋄ ⎕FR←645",  // decimal
};

struct Case {
    ImageLayout layout;
    bool swapped;
};
const Case Cases[] = {{PLAIN, false}, {PLAIN, true}, {CLASSIC, false}, {NARROW, false}, {NARROW, true}};

// The stream of the case; the size pass counts exactly its bytes.
std::vector<uint8_t> case_stream(Word *slot, const Case &c) {
    uint64_t bytes = size_of(slot, c.layout).bytes;
    std::vector<uint8_t> s = write_stream(slot, c.layout);
    EXPECT_EQ(bytes, s.size()) << (int)c.layout;
    return c.swapped ? reversed(s, c.layout == NARROW) : s;
}

// Every value of the table in every layout and order: the size pass counts what the writer
// writes, the stream has no version block, and the value read back matches.
TEST_F(Xfer, ArraysRoundTrip) {
    for (const char16_t *line : ArrayTable) {
        harness_run({line});
        for (const Case &c : Cases) {
            Held v;
            hold(v, u"v");
            XferSizeInfo info = size_of(v.slot(), c.layout);
            std::vector<uint8_t> s = case_stream(v.slot(), c);
            EXPECT_EQ(xfer_version_block(info).length, 0);
            EXPECT_EQ(info.narrow, c.layout == NARROW ? 1u : 0u);
            Held back;
            EXPECT_EQ(read_stream(s, options(c.swapped, c.layout == NARROW), back.slot()), 0);
            EXPECT_TRUE(arrays_match(back.root.value, v.root.value)) << (int)c.layout << " " << c.swapped;
            ws_check(2);
        }
    }
}

// Derived functions travel as function nodes whose operands follow them.
TEST_F(Xfer, DerivedFunctionsRoundTrip) {
    for (const char16_t *line : {u"f←+/", u"f←-⍨", u"f←+.×", u"f←(+/)¨"}) {
        harness_run({line});
        Word f = harness_value(u"f");
        ASSERT_TRUE((uint64_t)f >= SMALL_CODE_LIMIT);
        for (const Case &c : Cases) {
            if (c.layout == CLASSIC) continue;
            Held v;
            hold(v, u"f");
            XferSizeInfo info = size_of(v.slot(), c.layout);
            EXPECT_EQ(xfer_version_block(info).length, c.layout == NARROW ? 24 : 48);
            std::vector<uint8_t> s = case_stream(v.slot(), c);
            Held back;
            read_stream(s, options(c.swapped, c.layout == NARROW), back.slot());
            // Same shape of nodes: kinds, type words and small codes.
            std::vector<Word> a = {f}, b = {back.root.value};
            while (!a.empty()) {
                Word x = a.back(), y = b.back();
                a.pop_back();
                b.pop_back();
                ASSERT_EQ((uint64_t)x < SMALL_CODE_LIMIT, (uint64_t)y < SMALL_CODE_LIMIT);
                if ((uint64_t)x < SMALL_CODE_LIMIT) {
                    EXPECT_EQ(x, y);
                    continue;
                }
                Word *p = ws_ptr(x), *q = ws_ptr(y);
                ASSERT_EQ(ws_kind(p), ws_kind(q));
                if (ws_kind(p) != BK_FNNODE) {
                    EXPECT_TRUE(arrays_match(x, y));
                    continue;
                }
                EXPECT_EQ(p[2] & 0xFFFFFFFF, q[2]);
                for (int w = 3; w <= 5; w++) {
                    a.push_back(p[w]);
                    b.push_back(q[w]);
                }
            }
            ws_check(2);
        }
    }
    harness_run({u"f←+/", u"r←f 1 2 3"});
    Held v;
    hold(v, u"f");
    std::vector<uint8_t> s = write_stream(v.slot(), PLAIN);
    Held back;
    read_stream(s, options(false, false), back.slot());
    // The function read back runs.
    slot_release(&harness_symbol(u"f")[SYM_VALUE]);
    harness_symbol(u"f")[SYM_VALUE] = back.root.value;
    ws_add_ref(back.root.value);
    HarnessRun run = harness_run({u"f 1 2 3"});
    EXPECT_EQ(run.output, "6\n");
}

// Dfns and defined functions travel with their name lists, constants and token data; read back
// into another name they run as the originals do.
const char16_t *const FunctionTable[] = {
    u"f←{⍵+1}",
    u"f←{⍺←10 ⋄ ⍺×⍵}",
    u"f←{⍵>5:'big' ⋄ 'small',⍕⍵}",
    u"f←{{⍵×2}¨⍳⍵}",
    u"f←{⎕IO←0 ⋄ ⍳⍵}",
    u"f←{⍵ 0.5 (1 2 3) 'abc'}",
    u"⎕FX 'r←f x' 'r←x+1'",
    u"⎕FX 'r←f x;i' 'r←0 ⍝ sum' ':For i :In ⍳x' 'r+←i' ':EndFor'",
    u"⎕FX 'r←f x' '→(x>2)/big' 'r←''small'' ⋄ →0' 'big:r←''big'''",
    u"⎕FX 'r←f x' 'r←{⍵×⍵}x'",
    u"⎕FX 'mk' 'f←{⍵×2}' ⋄ mk",  // a dfn whose code is a defined function's token block
    u"f←{⍵>1:∇⍵-1 ⋄ '中',⍕⍵}",    // recursion; a character outside ⎕AVU: 64-bit plain layout only
    // A closure: the dfn and its captured names (a dfn operator closes a nested dfn operand,
    // which the defined operator keeps).
    u"⎕FX 'r←(g keep) x' 'f←g' 'r←x' ⋄ op←{(⍺⍺ keep)⍵} ⋄ mk←{a←⍵ ⋄ b←2 ⋄ {a+b×⍵} op 0} ⋄ mk 10",
};

// The value read back, named g with f's name class.
void name_g(Word value) {
    harness_run({u"g←0"});
    Word *g = harness_symbol(u"g");
    slot_release(&g[SYM_VALUE]);
    g[SYM_VALUE] = value;
    ws_add_ref(value);
    g[2] = (g[2] & ~(Word)0xF000) | (harness_symbol(u"f")[2] & 0xF000);
}

// Every layout and byte order: the 32-bit one with its shorter headers (token blocks' line tables
// and links, dfns' offsets into their code), classic translation with token bytes untranslated.
TEST_F(Xfer, FunctionsRoundTrip) {
    for (const char16_t *line : FunctionTable) {
        harness_run({line});
        std::string expected = harness_run({u"f 3", u"f 7"}).output;
        bool classic_ok = expected.find("中") == std::string::npos;
        for (const Case &c : Cases) {
            Held v;
            hold(v, u"f");
            ASSERT_TRUE((uint64_t)v.root.value >= SMALL_CODE_LIMIT);
            if (c.layout != PLAIN && !classic_ok) {
                AplErr e = apl_catch([&] { size_of(v.slot(), c.layout); });
                EXPECT_EQ(e.number, 92u) << "a character without a classic position";
                tidy();
                continue;
            }
            EXPECT_EQ(xfer_version_block(size_of(v.slot(), c.layout)).length, c.layout == NARROW ? 24 : 48);
            std::vector<uint8_t> s = case_stream(v.slot(), c);
            Held back;
            ASSERT_EQ(read_stream(s, options(c.swapped, c.layout == NARROW), back.slot()), 0);
            name_g(back.root.value);
            EXPECT_EQ(harness_run({u"g 3", u"g 7"}).output, expected) << (int)c.layout << " " << c.swapped;
            ws_check(2);
        }
        harness_run({u"⎕EX 'f' 'g' 'mk' 'op' 'keep'"});
    }
}

// A dfn in the 32-bit layout: 32 words, its offset into its code 16 lower for a token line and
// 12 for a token block (their headers are shorter there), restored when read.
TEST_F(Xfer, DfnOffsetsInThe32BitLayout) {
    struct {
        const char16_t *line;
        int code_kind;
        Word shrink;
    } rows[] = {{u"f←{⍵+1}", BK_SIMPLE, 16}, {u"⎕FX 'mk' 'f←{⍵×2}' ⋄ mk", BK_RAW, 12}};
    for (auto r : rows) {
        harness_run({r.line});
        Held v;
        hold(v, u"f");
        Word *d = ws_ptr(v.root.value);
        ASSERT_EQ(ws_kind(ws_ptr(d[5])), r.code_kind);
        std::vector<uint8_t> s = write_stream(v.slot(), NARROW);
        // The stream: the XferRef (3 words), then the dfn.
        auto u32 = [&](size_t i) {
            uint32_t x;
            memcpy(&x, s.data() + 4 * i, 4);
            return (Word)x;
        };
        ASSERT_EQ(u32(3), 32);
        EXPECT_EQ(u32(4), 0x5145);
        EXPECT_EQ(u32(5), 15);
        EXPECT_EQ(u32(6), d[20] - r.shrink);
        Held back;
        ASSERT_EQ(read_stream(s, options(false, true), back.slot()), 0);
        EXPECT_EQ(ws_ptr(back.root.value)[20], d[20]);
        ws_check(2);
        harness_run({u"⎕EX 'f' 'mk'"});
    }
}

// Functions: auxiliary processors refuse them; a defined function of an old layout is re-made,
// one too old or too new is refused.
TEST_F(Xfer, FunctionRefusalsAndOldLayouts) {
    harness_run({u"f←{⍵}", u"⎕FX 'h' '⎕←1'"});
    for (const char16_t *name : {u"f", u"h"}) {
        Held v;
        hold(v, name);
        AplErr e = apl_catch([&] { write_stream(v.slot(), PLAIN, ap_raise_error); });
        EXPECT_EQ(e.detail, 428);
        tidy();
    }
    Held h;
    hold(h, u"h");
    std::vector<uint8_t> s = write_stream(h.slot(), PLAIN);
    ASSERT_EQ(word_at(s, 0), 12);
    Word type = word_at(s, 1);
    struct {
        Word version, length;
        uint32_t error;
        int detail;
    } rows[] = {{5, 12, 16, 0}, {1, 6, 11, 433}, {0, 5, 11, 433}, {4, 11, 11, 429}};
    for (auto r : rows) {
        std::vector<uint8_t> t = s;
        Word w[2] = {r.length, (type & 0x0FFFFFFF) | r.version << 28};
        memcpy(t.data(), w, 16);
        Held back;
        AplErr e = apl_catch([&] { read_stream(t, options(false, false), back.slot()); });
        EXPECT_EQ(e.number, r.error) << r.version;
        EXPECT_EQ(e.detail, r.detail) << r.version;
        tidy();
    }
    // Version 1 with 8 words sends no template, compiled form or cache (three empty slots here):
    // re-made with 12 words, version 4, bit 21.
    ASSERT_EQ(word_at(s, s.size() / 8 - 1), 0);
    std::vector<uint8_t> t(s.begin(), s.end() - 24);
    Word w[2] = {8, (type & 0x0FDFFFFF) | (Word)1 << 28};
    memcpy(t.data(), w, 16);
    Held back;
    ASSERT_EQ(read_stream(t, options(false, false), back.slot()), 0);
    Word *f = ws_ptr(back.root.value);
    EXPECT_EQ(ws_block_words(f), 12);
    EXPECT_EQ(f[2] >> 28, 4);
    EXPECT_TRUE(f[2] & ((Word)1 << 21));
    ws_check(2);
}

// Seeded mutations of function streams (bit flips anywhere, token bytes and name-list items
// among them): each read ends with a value or an APL error, and a function that was accepted
// runs to a result or an APL error.
TEST_F(Xfer, MutatedFunctionStreamsNeverCrash) {
    std::mt19937_64 rng(4404);
    harness_run({u"⎕FX 'r←f x' ':If x>1' 'r←x,''ab''' ':Else' 'r←-x' ':EndIf'", u"d←{⍵>0:⍵,1.5 ⋄ -⍵}",
                 u"⎕FX 'r←(g keep) x' 'c←g' 'r←x'", u"op←{(⍺⍺ keep)⍵}", u"mk←{a←⍵ ⋄ {a,⍵} op 0}", u"mk 'x'"});
    int errors = 0, values = 0;
    for (const char16_t *name : {u"f", u"d", u"c"})
    for (ImageLayout layout : {PLAIN, NARROW}) {
        Held v;
        hold(v, name);
        std::vector<uint8_t> s = write_stream(v.slot(), layout);
        for (int round = 0; round < 300; round++) {
            std::vector<uint8_t> m = s;
            for (int k = 0; k < 1 + (int)(rng() % 2); k++) m[rng() % m.size()] ^= (uint8_t)(1u << (rng() % 8));
            Held back;
            AplErr e = apl_catch([&] { read_stream(m, options(false, layout == NARROW), back.slot()); });
            tidy();
            if (!e.raised && (uint64_t)back.root.value >= SMALL_CODE_LIMIT) {
                values++;
                name_g(back.root.value);
                apl_catch([&] { harness_run({u"g 3"}); });
                tidy();
                harness_run({u"⎕EX 'g'"});
            } else {
                errors++;
            }
            slot_release(back.slot());
            ws_check(2);
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(values, 0);
}

TEST_F(Xfer, LayoutFacts) {
    Held empty;
    std::vector<uint8_t> s = write_stream(empty.slot(), PLAIN);
    EXPECT_EQ(s, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(xfer_size(empty.slot()).bytes, 8u);
    for (int type : {ET_INT8, ET_INT32}) {
        Held v(testheap_int_array(type, {1, 2, 3}));
        s = write_stream(v.slot(), PLAIN);
        ASSERT_EQ(s.size(), 32u) << type;
        EXPECT_EQ(word_at(s, 0), 5);
        EXPECT_EQ(word_at(s, 1) & 0xFFF, 0x21F);
        EXPECT_EQ(word_at(s, 2), 3);
        EXPECT_EQ(word_at(s, 3), 0x030201);
    }
    // 32-bit lengths.
    Held bits(testheap_int_array(ET_BOOL, std::vector<int64_t>(33, 1)));
    s = write_stream(bits.slot(), NARROW);
    EXPECT_EQ(s[0], 6);
    harness_run({u"v←1.5 2.5 3.5"});
    Held dbl;
    hold(dbl, u"v");
    s = write_stream(dbl.slot(), NARROW);
    EXPECT_EQ(s[0], 10);
    Held nest(ws_alloc_array(ET_POINTER, 1, 0));
    ws_array_data(nest.array())[0] = ws_word(testheap_int_array(ET_INT8, {0}));
    s = write_stream(nest.slot(), NARROW);
    EXPECT_EQ(s[0], 5);
    EXPECT_EQ(xfer_narrow_length(ET_BOOL, 1, 33), 6);
    EXPECT_EQ(xfer_narrow_length(ET_DOUBLE, 1, 3), 10);
    EXPECT_EQ(xfer_narrow_length(ET_POINTER, 1, 0), 5);
    AplErr e = apl_catch([] { xfer_narrow_length(ET_INT8, 1, (Word)1 << 33); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
}

TEST_F(Xfer, VersionBlocks) {
    XferVersion m = xfer_version_marker();
    ASSERT_EQ(m.length, 48);
    Word w[6];
    memcpy(w, m.bytes, 48);
    EXPECT_EQ(w[0], 7);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 3);
    EXPECT_EQ(w[3], 0x10031000);
    EXPECT_EQ(w[4], 0x80008000);
    EXPECT_EQ(w[5], 0);
    XferSizeInfo arrays = {100, 1u << 7 | 1u << 15, 0, 0};
    EXPECT_EQ(xfer_version_block(arrays).length, 0);
    XferSizeInfo ns = {100, 1u << 5 | 1u << 15, 0x4000000, 1};
    XferVersion v = xfer_version_block(ns);
    ASSERT_EQ(v.length, 24);
    uint32_t u[6];
    memcpy(u, v.bytes, 24);
    EXPECT_EQ(u[3], 0x10031000u);
    EXPECT_EQ(u[4], 1u << 5 | 1u << 15);
    EXPECT_EQ(u[5], 0x4000000u);

    // Read: the stop mark leaves the slot empty; versions up to 16.3 go on to the value.
    Held slot;
    EXPECT_EQ(read_stream(std::vector<uint8_t>(m.bytes, m.bytes + 48), options(false, false), slot.slot()), 1);
    EXPECT_EQ(slot.root.value, 0);
    Held one(testheap_int_array(ET_INT8, {1, 2, 3}));
    std::vector<uint8_t> value = write_stream(one.slot(), PLAIN);
    struct {
        Word version;
        uint32_t detail;
    } versions[] = {{0x10031000, 0}, {0x10030000, 0}, {0x10040000, 423}, {0x11000000, 423}, {0x0F090000, 0}};
    for (auto [version, detail] : versions) {
        std::vector<uint8_t> s = bytes_of({7, 0, 3, version, 0, 0});
        s.insert(s.end(), value.begin(), value.end());
        Held back;
        AplErr e = apl_catch([&] { read_stream(s, options(false, false), back.slot()); });
        EXPECT_EQ(e.detail, (int32_t)detail) << std::hex << version;
        if (!e.raised) {
            EXPECT_TRUE(arrays_match(back.root.value, one.root.value));
        }
        tidy();
    }
    // Ahead of an item, or too long, a version block is invalid; more than 3 words a later one.
    std::vector<std::vector<uint8_t>> bad = {
        bytes_of({5, 0x17, 1, 7, 0, 3, 0x10031000, 0, 0}), bytes_of({29, 0, 3, 0x10031000, 0, 0}),
        bytes_of({8, 0, 4, 0x10031000, 0, 0, 0}), bytes_of({7, 0, 25})};
    const int32_t bad_details[] = {429, 429, 423, 423};
    for (size_t i = 0; i < bad.size(); i++) {
        Held back;
        AplErr e = apl_catch([&] { read_stream(bad[i], options(false, false), back.slot()); });
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << i;
        EXPECT_EQ(e.detail, bad_details[i]) << i;
        tidy();
    }
}

TEST_F(Xfer, ClassicTranslationAndTheDecimalRule) {
    harness_run({u"v←'ABC'"});
    Held v;
    hold(v, u"v");
    std::vector<uint8_t> s = write_stream(v.slot(), CLASSIC);
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(word_at(s, 1) & 0xF0F, 0x00F);  // classic characters
    for (int i = 0; i < 3; i++) EXPECT_EQ(avu_code_at(s[24 + i]), (uint32_t)"ABC"[i]);
    // A character outside ⎕AVU.
    harness_run({u"w←'a',⎕UCS 128512"});
    Held w;
    hold(w, u"w");
    AplErr e = apl_catch([&] { write_stream(w.slot(), CLASSIC); });
    EXPECT_EQ(e.number, EN_TRANSLATION);
    EXPECT_EQ(e.detail, 36);
    tidy();
    e = apl_catch([&] { xfer_size_narrow(w.slot()); });
    EXPECT_EQ(e.number, EN_TRANSLATION);
    tidy();
    ws_check(2);

    // Decimals travel as doubles only with the setting "0" and the switch on.
    harness_run({u"⎕FR←1287", u"d←1.5 2.25", u"big←1E400", u"⎕FR←645", u"z←3J4"});
    Held d, big, z;
    hold(d, u"d");
    hold(big, u"big");
    hold(z, u"z");
    ASSERT_EQ(ws_elem_type(ws_ptr(d.root.value)), ET_DEC128);
    struct {
        const char *setting;
        int on;
        int doubles;
    } rules[] = {{"0", 1, 1}, {"0", 0, 0}, {"00", 1, 0}, {nullptr, 1, 0}};
    for (auto r : rules) {
        if (r.setting) setenv("APL_EXTERN_DECF", r.setting, 1);
        else unsetenv("APL_EXTERN_DECF");
        xfer_decf_forget();
        xfer_external = r.on;
        s = write_stream(d.slot(), PLAIN);
        EXPECT_EQ((word_at(s, 1) >> 8) & 15, r.doubles ? ET_DOUBLE : ET_DEC128) << r.on;
        Held back;
        read_stream(s, options(false, false), back.slot());
        harness_run({u"x←1.5 2.25"});
        if (r.doubles) EXPECT_TRUE(arrays_match(back.root.value, harness_value(u"x")));
        else EXPECT_TRUE(arrays_match(back.root.value, d.root.value));
        e = apl_catch([&] { write_stream(z.slot(), PLAIN); });
        EXPECT_EQ(e.detail, r.doubles ? 431 : 0);
        tidy();
        xfer_external = r.on;
        e = apl_catch([&] { write_stream(big.slot(), PLAIN); });
        EXPECT_EQ(e.detail, r.doubles ? 432 : 0);
        tidy();
    }
    ws_check(2);
}

// Blocks the format does not carry, and anything but arrays for an auxiliary processor.
TEST_F(Xfer, Refusals) {
    harness_run({u"f←+/"});
    Held f;
    hold(f, u"f");
    AplErr e = apl_catch([&] { write_stream(f.slot(), PLAIN, ap_raise_error); });
    EXPECT_EQ(e.detail, 428);
    EXPECT_EQ(e.source, "partner");
    tidy();
    for (int kind : {4, 8, 11, 12, 13}) {
        Word *b = ws_alloc_words(10);
        for (int i = 1; i < 10; i++) b[i] = 0;
        b[1] = 1;
        b[2] = kind;
        Held h(b);
        for (ImageLayout l : {PLAIN, NARROW}) {
            e = apl_catch([&] { size_of(h.slot(), l); });
            EXPECT_EQ(e.detail, 428) << kind;
            tidy();
        }
    }
    ws_check(2);
}

TEST_F(Xfer, ReaderChecks) {
    Held v(testheap_int_array(ET_INT8, {7}));
    EXPECT_EQ(read_stream(bytes_of({0}), options(false, false), v.slot()), 0);
    EXPECT_NE(v.root.value, 0) << "a zero length leaves the slot";
    // Auxiliary-processor mode: a negative length is an error number; only arrays pass.
    Held back;
    AplErr e = apl_catch([&] { read_stream(bytes_of({-3}), options(false, false, true), back.slot()); });
    EXPECT_EQ(e.number, (uint32_t)EN_INDEX);
    tidy();
    e = apl_catch([&] { read_stream(bytes_of({-(Word)EN_EXIT}), options(false, false, true), back.slot()); });
    EXPECT_EQ(e.detail, 429) << "a control code is not an error number";
    tidy();
    harness_run({u"f←+/"});
    Held f;
    hold(f, u"f");
    std::vector<uint8_t> s = write_stream(f.slot(), PLAIN);
    e = apl_catch([&] { read_stream(s, options(false, false, true), back.slot()); });
    EXPECT_EQ(e.detail, 429);
    tidy();
    struct {
        std::vector<uint8_t> stream;
        int32_t detail;
    } bad[] = {
        {bytes_of({-3}), 429},                        // negative length
        {bytes_of({2, 0x1F}), 429},                   // too short
        {bytes_of({5, 0x21F, 3}), 424},               // data missing
        {bytes_of({5, 0x21F, 9, 0}), 429},            // shape against length
        {bytes_of({5, 0x21F, -1, 0}), 429},           // negative shape
        {bytes_of({5, 0xB1F, 1, 0}), 423},            // rational
        {bytes_of({5, 0xE1F, 1, 0}), 423},            // no such element type
        {bytes_of({5, 0x61F, 1, 0}), 429},            // a simple array of pointers
        {bytes_of({6, 0x617, 2, 0, 0}), 429},         // nested: items missing
        {bytes_of({5, 0x617, 1, 0}), 429},            // nested: an empty item
        {bytes_of({6, 0x9, 0, 0xF0, 0}), 429},        // a node of a system-error code
        {bytes_of({7, 0x9, 0, 0x2F, 0}), 429},        // a node of the wrong length
        {bytes_of({7, 0x55, 0, 0, 0, 0, 0}), 429},    // a record
        {bytes_of({5, 0x4, 0, 0, 0}), 429},           // kind 4
        {bytes_of({(Word)1 << 50, 0x1F}), 429},       // beyond MAXWS
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        e = apl_catch([&] { read_stream(bad[i].stream, options(false, false), back.slot()); });
        EXPECT_EQ(e.detail, bad[i].detail) << i;
        slot_release(back.slot());
        tidy();
        EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
        ws_check(2);
    }
}

// Reading fails after blocks were queued on the deferred list: the list is emptied; an error
// raised elsewhere leaves it for reg_release_all.
TEST_F(Xfer, AbandoningEmptiesTheDeferredList) {
    int64_t (*queue_then_read)(int, void *, int64_t) = [](int h, void *p, int64_t n) -> int64_t {
        if (!root_slot(RT_DEFERRED_RELEASE)) {
            Word *b = ws_alloc_words(8);
            b[1] = 1;
            b[2] = 0x5505;
            b[3] = 0;
            root_slot(RT_DEFERRED_RELEASE) = ws_word(b);
        }
        return mem_read(h, p, n);
    };
    std::vector<uint8_t> s = bytes_of({5, 0x21F, 9, 0});
    mem_cursor_set(s.data(), s.size());
    Held back;
    AplErr e = apl_catch([&] { xfer_read(back.slot(), 0, queue_then_read, xfer_error_raise, options(false, false)); });
    EXPECT_EQ(e.detail, 429);
    EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
    EXPECT_EQ(root_slot(RT_OBJECT_MAP), 0);
    tidy();
    ws_check(2);
    Word *b = ws_alloc_words(8);
    b[1] = 1;
    b[2] = 0x5505;
    b[3] = 0;
    root_slot(RT_DEFERRED_RELEASE) = ws_word(b);
    reg_release_all();
    EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
    ws_check(2);
}

// A read routine that runs a whole transfer of its own (from another source) before answering.
std::vector<uint8_t> outer_stream, inner_stream;
size_t inner_at = 0;
int inner_runs = 0;
int64_t vector_read(int, void *p, int64_t n) {
    n = std::min<int64_t>(n, (int64_t)(inner_stream.size() - inner_at));
    memcpy(p, inner_stream.data() + inner_at, (size_t)n);
    inner_at += (size_t)n;
    return n;
}
int64_t reentrant_read(int h, void *p, int64_t n) {
    if (inner_runs++ == 1) {
        MemCursor saved = mem_cursor;
        Word map = root_slot(RT_OBJECT_MAP);
        LocalRoot inner;
        roots_link(&inner);
        inner_at = 0;
        xfer_read(&inner.value, 0, vector_read, xfer_error_raise, options(false, false));
        EXPECT_EQ(mem_cursor.base, saved.base);
        EXPECT_EQ(mem_cursor.position, saved.position);
        EXPECT_EQ(root_slot(RT_OBJECT_MAP), map);
        EXPECT_EQ(ws_array_count(ws_ptr(inner.value)), 4);
        roots_unlink(&inner);
        slot_release(&inner.value);
    }
    return mem_read(h, p, n);
}

TEST_F(Xfer, NestedTransferKeepsTheOuterState) {
    harness_run({u"v←(1 2)(3 4 5)", u"w←⍳4"});
    Held v, w;
    hold(v, u"v");
    hold(w, u"w");
    outer_stream = write_stream(v.slot(), NARROW);
    inner_stream = write_stream(w.slot(), PLAIN);
    objmap_get();  // the outer transfer's map, as a copy in progress would hold it
    Word map = root_slot(RT_OBJECT_MAP);
    mem_cursor_set(outer_stream.data(), outer_stream.size());
    Held back;
    inner_runs = 0;
    // The outer read is of the 32-bit layout, the inner of the 64-bit one: the outer's flags
    // come back with its state.
    xfer_read(back.slot(), 0, reentrant_read, xfer_error_raise, options(false, true));
    EXPECT_GT(inner_runs, 2);
    EXPECT_TRUE(arrays_match(back.root.value, v.root.value));
    EXPECT_EQ(root_slot(RT_OBJECT_MAP), map);
    objmap_clear();
    ws_check(2);
}


// Old type words of function bodies and code blocks take the current layout; others stay.
TEST_F(Xfer, OldTypeWordsUpgraded) {
    struct {
        Word old, now;
    } rows[] = {
        {0x00000003, 0x10000003},          // a bare function body: version 1
        {0x00000013, 0x10100003},          // its flag bit 4
        {0x003F0003, 0x17E00003},          // the field of bits 16-21
        {0x00007FE3, 0x10003FF3},          // bits 5-15 down one
        {0x00000006, 0x10000006},          // a code block: sub-kind 1
        {0x000F7FE6, 0x10F03FF6},
        {0x10000003, 0x10000003},          // already current
        {0x0000000F, 0x0000000F},          // not a kind the step knows
    };
    for (auto r : rows) {
        Word b[3] = {3, 1, r.old};
        ws_upgrade_type_word(b);
        EXPECT_EQ(b[2], r.now) << std::hex << r.old;
    }
    // Records with an external part are re-made by the routine of their index; none is known.
    Word rec[8] = {8, 1, 0x5255, 0, 1, 0, 3, 0};
    EXPECT_EQ(rec_recreate_external(rec), 0);
    static Word seen[4];
    RecreateExternalTable[3] = [](Word slots, Word tail, Word *w6, Word *after) {
        seen[0] = slots;
        seen[1] = tail;
        seen[2] = *w6;
        seen[3] = after[0];
    };
    rec[7] = 77;
    EXPECT_EQ(rec_recreate_external(rec), 1);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 3);
    EXPECT_EQ(seen[3], 77);
    RecreateExternalTable[3] = nullptr;
}

// ---- Namespaces ----

// The namespace behind a name, counted into h as its record.
void hold_space(Held &h, const char16_t *name) {
    Word *ns = ns_space_of(harness_value(name));
    ASSERT_NE(ns, nullptr);
    ns[1]++;
    h.root.value = ws_word(ns);
}

// Names the space behind the value (a record or a reference) in the current space.
void name_space(const char16_t *name, Word value) {
    Word *ns = ns_space_of(value);
    ASSERT_NE(ns, nullptr);
    ns[1]++;  // the run below may allocate
    Held hold(ns);
    harness_run({std::u16string(name) + u"←0"});
    ns = ws_ptr(hold.root.value);
    Word *e = harness_symbol(name);
    ws_add_ref(ns[NS_OWN_REF]);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = ns[NS_OWN_REF];
    sym_set_class(e, NC_NAMESPACE);
}

// A nested vector of the records in words (each counted), held by h.
void hold_vector(Held &h, std::initializer_list<Word> items) {
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    Word i = 0;
    for (Word x : items) {
        ws_add_ref(x);
        ws_array_data(v)[i++] = x;
    }
    h.root.value = ws_word(v);
}

const Case SpaceCases[] = {{PLAIN, false}, {PLAIN, true}, {CLASSIC, false}, {CLASSIC, true}, {NARROW, false}, {NARROW, true}};

// A namespace with names of every kind it can carry, and a nested namespace that it names,
// written ahead of it (a reference needs its namespace earlier in the stream): read back in
// every layout and order, the names hold their values, the inner space is the one named, and
// its parent is the outer one again.
TEST_F(Xfer, NamespacesRoundTrip) {
    harness_run({u"ns←⎕NS ''", u"ns.a←1 2 3", u"ns.b←'xyz'", u"ns.f←+/", u"ns.n←(1 2)(3 'ab')",
                 u"ns.(sub←⎕NS '')", u"ns.sub.c←42", u"ns.⎕IO←0", u"ns.⎕DF 'outer'", u"inner←ns.sub"});
    for (const Case &c : SpaceCases) {
        Held ns, inner;
        hold_space(ns, u"ns");
        hold_space(inner, u"inner");
        Held both;
        hold_vector(both, {inner.root.value, ns.root.value});
        XferSizeInfo info = size_of(both.slot(), c.layout);
        EXPECT_EQ(info.kinds & (1u << 5), 1u << 5);
        XferVersion vb = xfer_version_block(info);
        ASSERT_EQ(vb.length, c.layout == NARROW ? 24 : 48);
        std::vector<uint8_t> s = case_stream(both.slot(), c);
        Held back;
        EXPECT_EQ(read_stream(s, options(c.swapped, c.layout == NARROW), back.slot()), 0) << (int)c.layout;
        // Classic names are 8-bit: translated through ⎕AVU, and the read says so.
        EXPECT_EQ((xfer_read_flags & XF_NAME8) != 0, c.layout != PLAIN);
        ws_check(2);
        Word *items = ws_array_data(ws_ptr(back.root.value));
        name_space(u"r", items[1]);
        name_space(u"s", items[0]);
        HarnessRun run = harness_run({u"r.a", u"r.b", u"r.f 1 2 3", u"r.n≡(1 2)(3 'ab')", u"r.sub.c", u"r.sub≡s",
                                      u"s.##≡r", u"r.⎕IO", u"⍕r", u"r.##≡#"});
        EXPECT_EQ(run.output, "1 2 3\nxyz\n6\n1\n42\n1\n1\n0\nouter\n1\n") << (int)c.layout << c.swapped;
        harness_run({u"⎕EX 'r' 's'"});
        ws_check(2);
    }
}

// The stream's words after its first n bytes (64-bit layout).
Word stream_word(const std::vector<uint8_t> &s, size_t byte) {
    Word w;
    memcpy(&w, s.data() + byte, 8);
    return w;
}

// Positions of the XferRef blocks of a 64-bit stream: {offset, d} in order.
std::vector<std::pair<size_t, Word>> xfer_refs(const std::vector<uint8_t> &s) {
    std::vector<std::pair<size_t, Word>> r;
    for (size_t i = 0; i + 24 <= s.size(); i += 8)
        if (stream_word(s, i) == 7 && stream_word(s, i + 8) == 0x50D5) r.push_back({i, stream_word(s, i + 16)});
    return r;
}

// One namespace reached twice is written once: then an XferRef of −1, or of n after n others;
// read back, one namespace held twice. The null object comes back as the target's own.
TEST_F(Xfer, SharedNamespacesAndTheNullObject) {
    harness_run({u"p←⎕NS ''", u"p.x←1", u"q←⎕NS ''", u"q.y←2", u"z←⎕NULL"});
    Held p, q, null;
    hold_space(p, u"p");
    hold_space(q, u"q");
    hold_space(null, u"z");
    struct {
        std::vector<Word> items;
        std::vector<Word> refs;  // the d of every XferRef, in order
        std::vector<int> same;   // for each item, the first item it is
    } cases[] = {
        {{p.root.value, p.root.value}, {0, -1}, {0, 0}},
        {{p.root.value, q.root.value, p.root.value}, {0, 0, 1}, {0, 1, 0}},
        {{null.root.value, p.root.value, null.root.value}, {0, 0, 1}, {0, 1, 0}},
    };
    for (auto &k : cases) {
        for (const Case &c : SpaceCases) {
            Held v;
            Word *a = ws_alloc_array(ET_POINTER, 1, (Word)k.items.size());
            for (size_t i = 0; i < k.items.size(); i++) {
                ws_add_ref(k.items[i]);
                ws_array_data(a)[i] = k.items[i];
            }
            v.root.value = ws_word(a);
            std::vector<uint8_t> s = case_stream(v.slot(), c);
            if (c.layout == PLAIN && !c.swapped) {
                std::vector<Word> ds;
                for (auto [at, d] : xfer_refs(s)) ds.push_back(d);
                EXPECT_EQ(ds, k.refs);
            }
            Held back;
            read_stream(s, options(c.swapped, c.layout == NARROW), back.slot());
            Word *items = ws_array_data(ws_ptr(back.root.value));
            for (size_t i = 0; i < k.items.size(); i++) {
                EXPECT_EQ(items[i], items[k.same[i]]) << i;
                if (k.items[i] == null.root.value) EXPECT_EQ(items[i], null.root.value) << "the target's ⎕NULL";
                else EXPECT_NE(items[i], k.items[i]) << "a new namespace";
            }
            ws_check(2);
        }
    }
    // A namespace read alone has the current space as parent.
    std::vector<uint8_t> s = write_stream(p.slot(), PLAIN);
    Held back;
    read_stream(s, options(false, false), back.slot());
    EXPECT_EQ(ws_ptr(back.root.value)[NS_PARENT], ns_current()[NS_OWN_REF]);
    name_space(u"r", back.root.value);
    EXPECT_EQ(harness_run({u"r.x", u"r.##≡#"}).output, "1\n1\n");
    harness_run({u"⎕EX 'r'"});
    ws_check(2);
}

// A name of the namespace being written carries that namespace's child itself, in place of
// the child's reference; the child's other names, references to it from below and references
// to its parent travel as references. Read back, the names hold references again.
TEST_F(Xfer, ChildNamespacesTravelWithTheirParent) {
    harness_run({u"ns←⎕NS ''", u"ns.(sub←⎕NS '')", u"ns.sub.(deep←⎕NS '')", u"ns.sub.deep.x←'deep'",
                 u"ns.alias←ns.sub", u"ns.sub.up←ns", u"ns.sub.deep.top←ns", u"ns.sub.deep.self←ns.sub.deep"});
    for (const Case &c : SpaceCases) {
        Held ns;
        hold_space(ns, u"ns");
        std::vector<uint8_t> s = case_stream(ns.slot(), c);
        Held back;
        ASSERT_EQ(read_stream(s, options(c.swapped, c.layout == NARROW), back.slot()), 0) << (int)c.layout;
        ws_check(2);
        name_space(u"r", back.root.value);
        HarnessRun run = harness_run({u"r.sub.deep.x", u"r.alias≡r.sub", u"r.sub.up≡r", u"r.sub.deep.top≡r",
                                      u"r.sub.deep.self≡r.sub.deep", u"r.sub.##≡r", u"r.sub.deep.##≡r.sub",
                                      u"r.sub≡ns.sub", u"⎕NC 'r.sub' 'r.alias' 'r.sub.deep'"});
        EXPECT_EQ(run.output, "deep\n1\n1\n1\n1\n1\n1\n0\n9.1 9.1 9.1\n") << (int)c.layout << c.swapped;
        // The names hold the namespaces' own references.
        harness_run({u"⎕CS 'r'"});
        for (const char16_t *name : {u"sub", u"alias"}) {
            Word v = harness_value(name);
            ASSERT_TRUE((uint64_t)v >= SMALL_CODE_LIMIT) << (int)c.layout;
            EXPECT_EQ(ws_ptr(v)[2] & 0xFFFF, 0x50F5);
            EXPECT_EQ(ns_space_of(v)[NS_OWN_REF], v);
        }
        harness_run({u"⎕CS '#'", u"⎕EX 'r'"});
        ws_check(2);
    }
}

// A namespace through the format under a heap shifted and checked at every allocation: a
// received entry has its class before its value, which the walk reads after the rest of the
// table (system error 64 before).
TEST_F(Xfer, NamespacesAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"n←⎕NS ''", u"n.g←{⍵+1} ⋄ n.v←1 2 3 ⋄ n.w←'w'",
                                     u"n.⎕FX 'r←f x' 'r←x×2'", u"m←0(220⌶)1(220⌶)n",
                                     u"(m.g 1)(m.f 2)m.v m.w", u"m.⎕NL ⍳9"});
}

// Namespaces the format cannot carry, refused before anything is written for them, in the size
// pass too.
TEST_F(Xfer, NamespaceRefusals) {
    harness_run({u"ns←⎕NS ''", u"ns.(sub←⎕NS '')", u"lone←⎕NS ''", u"ns.sub.peer←lone"});
    Held ns, v, lone;
    hold_space(ns, u"ns");
    hold_space(lone, u"lone");
    Held one(testheap_int_array(ET_INT8, {1}));
    hold_vector(v, {one.root.value, ws_ptr(lone.root.value)[NS_OWN_REF]});  // a reference alone
    for (ImageLayout l : {PLAIN, CLASSIC, NARROW}) {
        // The inner space travels with it, but the space its name peer refers to (not its
        // child) is not in the stream: only a reference to it.
        AplErr e = apl_catch([&] { size_of(ns.slot(), l); });
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        EXPECT_EQ(e.detail, 430);
        tidy();
        e = apl_catch([&] { write_stream(v.slot(), l); });
        EXPECT_EQ(e.detail, 430);
        tidy();
    }
    // An auxiliary processor takes arrays only.
    AplErr e = apl_catch([&] { write_stream(v.slot(), PLAIN, ap_raise_error); });
    EXPECT_EQ(e.detail, 428);
    EXPECT_TRUE(xfer_refs(sink).empty()) << "nothing written for the reference";
    tidy();
    // Classes and instances (flag bits 0x30008) are refused.
    Word *rec = ws_ptr(lone.root.value);
    rec[NS_FLAGS] |= NSF_CLASS;
    for (ImageLayout l : {PLAIN, NARROW}) {
        e = apl_catch([&] { size_of(lone.slot(), l); });
        EXPECT_EQ(e.detail, 434);
        tidy();
    }
    rec = ws_ptr(lone.root.value);
    rec[NS_FLAGS] &= ~NSF_CLASS;
    ws_check(2);
}

// Hand-made streams of namespaces: what the reader refuses, and the 32-bit −1 of this byte order.
TEST_F(Xfer, NamespaceReaderChecks) {
    harness_run({u"p←⎕NS ''", u"p.x←1 2"});
    Held p;
    hold_space(p, u"p");
    std::vector<uint8_t> s = write_stream(p.slot(), PLAIN);
    // XferRef, space link, record {14, type, 8, flags}, then the table.
    ASSERT_EQ(stream_word(s, 8), 0x50D5);
    ASSERT_EQ(stream_word(s, 32), 0x5505);
    size_t rec = 24 + 48;
    ASSERT_EQ(stream_word(s, rec), 14);
    ASSERT_EQ(stream_word(s, rec + 8) & 0xFFFF, 0x58D5);
    auto with = [&](size_t byte, Word w) {
        std::vector<uint8_t> m = s;
        memcpy(&m[byte], &w, 8);
        return m;
    };
    struct {
        std::vector<uint8_t> stream;
        uint32_t number;
        int32_t detail;
    } bad[] = {
        {with(rec + 16, 9), EN_NONCE, 0},             // more than 8 slots
        {with(rec + 16, 3), EN_NONCE, 0},             // fewer than 4
        {with(rec + 16, 7), EN_DOMAIN, 429},          // a tail of two words
        {with(rec + 24, NSF_CLASS), EN_DOMAIN, 429},  // a class
        {with(16, 5), EN_DOMAIN, 429},                // a back reference to nothing
        {with(16, -7), EN_DOMAIN, 429},
        {bytes_of({7, 0x50D5, 0, 5, 0x21F, 1, 0}), EN_DOMAIN, 429},  // numbered: an array
        {bytes_of({6, 0x50F5, 0, 0}), EN_DOMAIN, 429},               // a reference without XferRef
        {bytes_of({7, 0x50D5, 0, 6, 0x50F5, 0, 0}), EN_NONCE, 0},    // a reference to nothing
        {bytes_of({6, 0x17, 1, 0, 0x11, 0x61, 0, 0}), EN_DOMAIN, 429},  // a name as an item
        {bytes_of({8, 0x5145, 15, 0, 0, 0, 0, 0}), EN_DOMAIN, 429},     // a dfn (not yet)
        {bytes_of({7, 0x50D5, 0, 7, 0x5255, 0, 0, 0, 0}), EN_DOMAIN, 429},  // an external part: no routine
        {bytes_of({7, 0x50D5, 0, 7, 0x5255, 9, 0, 0, 0}), EN_DOMAIN, 429},  // slots beyond the block
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        Held back;
        AplErr e = apl_catch([&] { read_stream(bad[i].stream, options(false, false), back.slot()); });
        EXPECT_EQ(e.number, bad[i].number) << i;
        EXPECT_EQ(e.detail, bad[i].detail) << i;
        slot_release(back.slot());
        tidy();
        EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
        ws_check(2);
    }
    // In the 32-bit layout of this byte order a back reference of −1 arrives as 0xFFFFFFFF.
    Held v;
    hold_vector(v, {p.root.value, p.root.value});
    s = write_stream(v.slot(), NARROW);
    Held back;
    read_stream(s, options(false, true), back.slot());
    Word *items = ws_array_data(ws_ptr(back.root.value));
    EXPECT_EQ(items[0], items[1]);
    EXPECT_TRUE(is_ns_ref(items[0]));
    ws_check(2);
}

// One seeded mutation of stream s read back: a bit flip, a truncation, a word replaced by one of
// the choices (lengths, types, shapes, counts) or a word moved by one. Answers whether the read
// raised an APL error; either way nothing is left behind and the workspace checks.
static bool read_mutated(Xfer &fixture, const std::vector<uint8_t> &s, const Case &c, std::mt19937_64 &rng,
                         std::vector<Word> choices) {
    size_t ws = c.layout == NARROW ? 4 : 8;
    std::vector<uint8_t> m = s;
    switch (rng() % 4) {
    case 0:
        m[rng() % m.size()] ^= (uint8_t)(1u << (rng() % 8));
        break;
    case 1:
        m.resize(rng() % m.size());
        break;
    case 2: {
        size_t at = (rng() % (m.size() / ws)) * ws;
        choices.push_back((Word)rng());
        choices.push_back((Word)(rng() % 40));
        Word x = choices[rng() % choices.size()];
        memcpy(&m[at], &x, ws);
        break;
    }
    default: {
        size_t at = (rng() % (m.size() / ws)) * ws;
        m[at + (c.swapped ? ws - 1 : 0)] += rng() % 2 ? 1 : 0xFF;
    }
    }
    Held back;
    AplErr e = apl_catch([&] { read_stream(m, options(c.swapped, c.layout == NARROW), back.slot()); });
    slot_release(back.slot());
    fixture.tidy();
    ws_check(2);
    return e.raised;
}

// Seeded mutations of every stream of the table: each read ends with a value or an APL error.
TEST_F(Xfer, MutatedStreamsNeverCrash) {
    std::mt19937_64 rng(44);
    int errors = 0, values = 0;
    for (const char16_t *line : ArrayTable) {
        harness_run({line});
        for (const Case &c : Cases) {
            Held v;
            hold(v, u"v");
            std::vector<uint8_t> s = case_stream(v.slot(), c);
            for (int round = 0; round < 40; round++)
                (read_mutated(*this, s, c, rng, {0, 1, -1, 3, 7, 0x7FFFFFFF}) ? errors : values)++;
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(values, 0);
}

// The same over streams of namespaces: names, values, references, back references and links.
TEST_F(Xfer, MutatedNamespaceStreamsNeverCrash) {
    std::mt19937_64 rng(4444);
    harness_run({u"ns←⎕NS ''", u"ns.a←1 2 3", u"ns.b←'xyz'", u"ns.f←+/", u"ns.(sub←⎕NS '')", u"ns.sub.c←⊂'deep'",
                 u"ns.⎕IO←0", u"inner←ns.sub"});
    Held ns, inner;
    hold_space(ns, u"ns");
    hold_space(inner, u"inner");
    int errors = 0, values = 0;
    for (const Case &c : SpaceCases) {
        Held v;
        hold_vector(v, {inner.root.value, ns.root.value, inner.root.value});
        std::vector<uint8_t> s = case_stream(v.slot(), c);
        for (int round = 0; round < 150; round++)
            (read_mutated(*this, s, c, rng, {0, 1, -1, 3, 7, 8, 14, 0x7FFFFFFF}) ? errors : values)++;
        // The outer space alone: its child in place of its name's reference.
        s = case_stream(ns.slot(), c);
        for (int round = 0; round < 60; round++)
            (read_mutated(*this, s, c, rng, {0, 1, -1, 3, 7, 8, 14, 0x7FFFFFFF}) ? errors : values)++;
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(values, 0);
}

// The same mutations over function streams in every layout and order: a defined function, a
// dfn, a closure, and a namespace holding a dfn.
TEST_F(Xfer, MutatedFunctionStreamsInEveryLayout) {
    std::mt19937_64 rng(44044);
    harness_run({u"⎕FX 'r←f x;i' 'r←0' ':For i :In ⍳x' 'r+←i' ':EndFor'", u"d←{⍵>0:⍵,1.5 ⋄ -⍵}",
                 u"⎕FX 'r←(g keep) x' 'c←g' 'r←x'", u"op←{(⍺⍺ keep)⍵}", u"mk←{a←⍵ ⋄ {a,⍵} op 0}", u"mk 'x'",
                 u"ns←⎕NS ''", u"ns.h←d", u"ns.(sub←⎕NS '')", u"ns.sub.k←{⍺+⍵}"});
    int errors = 0, values = 0;
    for (const char16_t *name : {u"f", u"d", u"c", u"ns"})
        for (const Case &c : SpaceCases) {
            Held v;
            if (name[0] == u'n') hold_space(v, name);
            else hold(v, name);
            std::vector<uint8_t> s = case_stream(v.slot(), c);
            for (int round = 0; round < 40; round++)
                (read_mutated(*this, s, c, rng, {0, 1, -1, 3, 7, 12, 15, 30, 32, 0x7FFFFFFF}) ? errors : values)++;
        }
    EXPECT_GT(errors, 0);
    EXPECT_GT(values, 0);
}

// Functions in a namespace run in it.
TEST_F(Xfer, FunctionsInNamespaces) {
    harness_run({u"ns←⎕NS ''", u"ns.f←{⍵-1}", u"⎕FX 'r←h x' 'r←x×10'", u"ns.h←h"});
    Held ns;
    hold_space(ns, u"ns");
    Held back;
    ASSERT_EQ(read_stream(write_stream(ns.slot(), PLAIN), options(false, false), back.slot()), 0);
    name_space(u"n", back.root.value);
    EXPECT_EQ(harness_run({u"n.f 5", u"n.h 5"}).output, "4\n50\n");
    ws_check(2);
}

}  // namespace

namespace {

// A closure travels as its node, its dfn and its capture list; the reader takes the captured
// names as names, and refuses a captured system variable (its value would go into the cell
// unchecked) and a capture list anywhere but in a closure.
TEST_F(Xfer, Closures) {
    harness_run({u"⎕FX 'r←(g keep) x' 'c←g' 'r←x'", u"op←{(⍺⍺ keep)⍵}", u"mk←{a←⍵ ⋄ {a×⍵} op 0}", u"mk 3"});
    Held v;
    hold(v, u"c");
    Word *node = ws_ptr(v.root.value);
    ASSERT_EQ(ws_kind(node), BK_FNNODE);
    ASSERT_EQ(node[4], 108);
    std::vector<uint8_t> s = write_stream(v.slot(), PLAIN);
    // The capture list: {5 + 3n, 0x4005, n, the third words}.
    size_t at = 0;
    for (size_t i = 2; i + 1 < s.size() / 8 && !at; i++)
        if (word_at(s, i) == 0x4005 && word_at(s, i - 1) == 8 && word_at(s, i + 1) == 1) at = i;
    ASSERT_NE(at, 0u);
    struct {
        size_t word;
        Word value;
    } bad[] = {{at + 2, 15}, {at + 2, 0x100}, {at - 1, 5}};
    for (auto b : bad) {
        std::vector<uint8_t> m = s;
        memcpy(&m[8 * b.word], &b.value, 8);
        Held back;
        AplErr e = apl_catch([&] { read_stream(m, options(false, false), back.slot()); });
        EXPECT_EQ(e.detail, 429) << b.word << " " << b.value;
        tidy();
    }
    // The capture list alone, where a value is expected.
    std::vector<uint8_t> alone(s.begin() + 8 * (at - 1), s.end());
    Held back;
    AplErr e = apl_catch([&] { read_stream(alone, options(false, false), back.slot()); });
    EXPECT_EQ(e.detail, 429);
    tidy();
    slot_release(back.slot());
    ws_check(2);
}

// Records of partners: a namespace of subtype 139 reads as a namespace; a wrapper record
// (0x50A5) gives way to the namespace it carries, which at the top is special and the root's
// child, and in the identity map stands for the wrapper.
TEST_F(Xfer, PartnerRecords) {
    harness_run({u"p←⎕NS ''", u"p.x←1 2"});
    Held p;
    hold_space(p, u"p");
    std::vector<uint8_t> s = write_stream(p.slot(), PLAIN);
    ASSERT_EQ(stream_word(s, 80) & 0xFFFF, 0x58D5);
    std::vector<uint8_t> m = s;
    Word t = (stream_word(s, 80) & ~(Word)0xFFFF) | 0x58B5;
    memcpy(&m[80], &t, 8);
    Held back;
    ASSERT_EQ(read_stream(m, options(false, false), back.slot()), 0);
    name_space(u"r", back.root.value);
    EXPECT_EQ(harness_run({u"r.x"}).output, "1 2\n");
    harness_run({u"⎕EX 'r'"});
    // The wrapper numbered 0 and its namespace 1 (the space link names it so), a wrapper met
    // again after it, and its slot 5 empty.
    harness_run({u"v←(1 2)(3 4)"});
    Held pair;
    hold(pair, u"v");
    std::vector<uint8_t> pair_head = write_stream(pair.slot(), PLAIN);
    pair_head.resize(24);  // L, H and the shape of a nested 2-vector
    std::vector<uint8_t> ns = s;
    Word one = 1;
    memcpy(&ns[48], &one, 8);
    for (bool twice : {false, true}) {
        std::vector<uint8_t> w = bytes_of({7, 0x50D5, 0, 6, 0x50A5, 1});
        w.insert(w.end(), ns.begin(), ns.end());
        w.resize(w.size() + 8);
        if (twice) {  // (w w): the second item refers back to the wrapper, one place before the newest
            std::vector<uint8_t> v = pair_head;
            v.insert(v.end(), w.begin(), w.end());
            std::vector<uint8_t> again = bytes_of({7, 0x50D5, 1});
            v.insert(v.end(), again.begin(), again.end());
            w = v;
        }
        Held r;
        ASSERT_EQ(read_stream(w, options(false, false), r.slot()), 0) << twice;
        Word *rec = ws_ptr(twice ? ws_array_data(ws_ptr(r.root.value))[0] : r.root.value);
        ASSERT_EQ(rec[2] & 0xFFFF, 0x58D5) << twice;
        EXPECT_TRUE(rec[NS_FLAGS] & NSF_SPECIAL);
        EXPECT_EQ(rec[NS_PARENT], ns_space_of(root_slot(RT_ROOT_SPACE))[NS_OWN_REF]);
        if (twice) {
            EXPECT_EQ(ws_array_data(ws_ptr(r.root.value))[1], ws_word(rec));
        }
        slot_release(r.slot());
        ws_check(2);
    }
    // A wrapper whose slot holds anything, or whose word 3 is no namespace, is refused.
    std::vector<uint8_t> full = bytes_of({7, 0x50D5, 0, 6, 0x50A5, 1});
    full.insert(full.end(), ns.begin(), ns.end());
    std::vector<uint8_t> item = bytes_of({4, 0x21F, 0, 0});
    full.insert(full.end(), item.begin(), item.end());
    std::vector<uint8_t> empty = bytes_of({7, 0x50D5, 0, 6, 0x50A5, 1, 0, 0});
    for (const auto &w : {full, empty}) {
        Held r;
        AplErr e = apl_catch([&] { read_stream(w, options(false, false), r.slot()); });
        EXPECT_EQ(e.detail, 429);
        tidy();
        slot_release(r.slot());
    }
    ws_check(2);
}

}  // namespace
