// Value sizes and the heap-map link: blocks counted once, simple arrays measured squeezed,
// unmeasurable values, the same-heap and depth accountings, and the map a local listener gets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/cutback.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "memory/walks/wscheck.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct ValSize : CensusLines {};

Word words(Word v) { return ws_block_words(ws_ptr(v)); }

TEST_F(ValSize, SharedArrayCountedOnce) {
    harness_run({u"a←⍳1000", u"v←a a", u"w←(⍳3)(⍳3)"});
    Word v = harness_value(u"v");
    Word a = ws_array_data(ws_ptr(v))[0];
    EXPECT_EQ(ws_value_bytes(ws_word(harness_symbol(u"v"))), (words(v) + words(a)) * 8);
    Word w = harness_value(u"w");
    Word item = ws_array_data(ws_ptr(w))[0];
    Word bytes = ws_value_bytes(w);
    EXPECT_GE(bytes, (words(w) + words(item)) * 8);
    EXPECT_EQ(root_slot(RT_OBJECT_MAP), 0) << "the map is emptied";
    Word slot = ws_word(harness_symbol(u"w"));
    EXPECT_EQ(sym_value_bytes(&slot), bytes + words(slot) * 8) << "a nested value is measured now";
    ws_check(2);
}

TEST_F(ValSize, SimpleArrayMeasuredSqueezed) {
    Word *p = ws_alloc_array(ET_INT32, 1, 100);
    for (int i = 0; i < 100; i++) reinterpret_cast<int32_t *>(ws_array_data(p))[i] = i;
    Held held(p);
    Word before = ws_block_words(p) * 8;
    Word bytes = ws_value_bytes(held.root.value);
    EXPECT_LT(bytes, before);
    EXPECT_EQ(bytes, ws_block_words(held.array()) * 8);
    EXPECT_EQ(ws_value_bytes(0), 0);
    EXPECT_EQ(ws_value_bytes(12), 0) << "a small code";
}

TEST_F(ValSize, UnmeasurableIndirectValue) {
    Word *ind = ws_alloc_words(7);  // subtype 11: no size (subtype 1 in the symbol tests)
    ind[1] = 1;
    ind[2] = BK_INDIRECT | 11 << 4;
    ind[3] = ind[4] = ind[5] = ind[6] = 0;
    Word *v = ws_alloc_array(ET_POINTER, 1, 1);
    ws_array_data(v)[0] = ws_word(ind);
    Held held(v);
    err_main_started = 1;  // guards catch only once the main loop would get errors
    EXPECT_EQ(err_guarded([&] { ws_value_bytes(held.root.value); }), (uint32_t)EN_NONCE);
    const ErrRecord &e = err_last_record();
    EXPECT_EQ(std::string(e.source), "objsize");
    EXPECT_EQ(e.line, 99);
    EXPECT_EQ(reg_ctx.regs[9].value, 0) << "the work register is given back";
    EXPECT_EQ(ws_ptr(reg_ctx.frame_list)[2] & 0xFFFF, 0x50B5) << "the walk's frame awaits cut-back";
    si_pop_service_frame();
    // A symbol whose value cannot be measured answers -1 and leaves nothing behind.
    Word *sym = harness_symbol(u"x");
    harness_run({u"x←1 2"});
    sym = harness_symbol(u"x");
    slot_release(&sym[SYM_VALUE]);
    ws_add_ref(held.root.value);
    sym[SYM_VALUE] = held.root.value;
    Word slot = ws_word(sym);
    EXPECT_EQ(sym_value_bytes(&slot), -1);
    err_main_started = 0;
    EXPECT_EQ(root_slot(RT_OBJECT_MAP), 0);
    harness_run({u"x←0"});
}

// A block outside every heap stands for another heap's block.
Word foreign[4] = {-4, 1, BK_SIMPLE | ET_INT32 << 8, 0};

TEST_F(ValSize, SameHeapAndDepthAccountings) {
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = ws_word(ws_alloc_array(ET_INT8, 1, 40));
    ws_array_data(v)[1] = ws_word(foreign);
    foreign[1]++;
    reg_ctx.regs[9].value = ws_word(v);
    Word all = ws_walk_reachable(nullptr);
    Word same = ws_walk_reachable(size_same_heap);
    EXPECT_EQ(all - same, 4 * 8);
    ws_array_data(v)[1] = 0;
    foreign[1]--;
    slot_release(&reg_ctx.regs[9].value);
    // Depth: the deepest level reached, and the map is kept.
    harness_run({u"d←⊂⊂⊂⊂1 2"});
    reg_ctx.regs[9].value = harness_value(u"d");
    ws_add_ref(reg_ctx.regs[9].value);
    Word twice = ws_value_bytes(harness_value(u"d"));
    EXPECT_EQ(ws_walk_reachable(size_once_with_depth), twice);
    EXPECT_EQ(ws_size_deepest, 4);
    EXPECT_NE(root_slot(RT_OBJECT_MAP), 0);
    objmap_clear();
    slot_release(&reg_ctx.regs[9].value);
}

// ---- The heap map ----

struct Record {
    int code;
    std::vector<Word> pos;
};

// Parses records from bytes; stops at the end of the data.
std::vector<Record> parse_records(const std::vector<unsigned char> &b) {
    std::vector<Record> out;
    size_t i = 0;
    while (i + 2 <= b.size()) {
        Record r{b[i], {}};
        int n = b[i + 1];
        if (i + 2 + 8 * (size_t)n > b.size()) break;
        for (int k = 0; k < n; k++) {
            uint64_t hi = 0, lo = 0;
            for (int j = 0; j < 4; j++) hi = hi << 8 | b[i + 2 + 8 * k + j];
            for (int j = 4; j < 8; j++) lo = lo << 8 | b[i + 2 + 8 * k + j];
            r.pos.push_back((Word)(hi << 32 | lo));
        }
        out.push_back(r);
        i += 2 + 8 * (size_t)n;
    }
    return out;
}

std::vector<unsigned char> read_all(int fd, size_t want) {
    std::vector<unsigned char> b(want);
    size_t got = 0;
    while (got < want) {
        ssize_t k = read(fd, b.data() + got, want - got);
        if (k <= 0) break;
        got += (size_t)k;
    }
    b.resize(got);
    return b;
}

int bool_result() { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())))[0] >> 7; }

Word heap_blocks() {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) n++;
    return n;
}

TEST_F(ValSize, HeapMapToLocalListener) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(server, reinterpret_cast<sockaddr *>(&addr), &len);
    std::string text = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    Rarg() = ws_word(pk_vector_from_str8(text.c_str()));
    heapmap_send_request();
    EXPECT_EQ(bool_result(), 1);
    slot_release(&Rslt());
    slot_release(&Rarg());
    int conn = accept(server, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    // The heap as it was sent: nothing has allocated since but the text, which went back.
    std::vector<Record> recs = parse_records(read_all(conn, 3 * 2 + 2 * 8 + (size_t)heap_blocks() * 18));
    ASSERT_GE(recs.size(), 4u);
    EXPECT_EQ(recs[0].code, 5);
    EXPECT_TRUE(recs[0].pos.empty());
    EXPECT_EQ(recs[1].code, 1);
    EXPECT_EQ(recs[2].code, 2);
    EXPECT_EQ(recs[1].pos, recs[2].pos);
    Word next = 0;
    for (size_t i = 3; i < recs.size(); i++) {
        ASSERT_TRUE(recs[i].code == 3 || recs[i].code == 4) << i;
        EXPECT_EQ(recs[i].pos[0], next) << "blocks in address order, none left out";
        next = recs[i].pos[1] + 1;
    }
    EXPECT_EQ(next, ws_heap.end - ws_heap.start) << "the records cover the heap";
    close(conn);
    close(server);
    // A host without a port: no connection, 0; a long text: DOMAIN ERROR.
    Rarg() = ws_word(pk_vector_from_str8("localhost"));
    heapmap_send_request();
    EXPECT_EQ(bool_result(), 0);
    slot_release(&Rslt());
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_str8(std::string(300, 'a').c_str()));
    AplErr e = apl_catch([] { heapmap_send_request(); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "mm_gui");
    EXPECT_EQ(e.line, 134);
    slot_release(&Rarg());
}

TEST_F(ValSize, EmptyHeapMap) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    HeapLive saved = ws_heap;
    Word empty[1] = {0};
    ws_heap.start = ws_heap.end = ws_heap.rover = ws_heap.lowest_free = empty;
    EXPECT_EQ(heapmap_send_to(fds[0]), 1);
    ws_heap = saved;
    close(fds[0]);
    std::vector<Record> recs = parse_records(read_all(fds[1], 1000));
    close(fds[1]);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].code, 5);
    EXPECT_EQ(recs[1].code, 1);
    EXPECT_EQ(recs[2].code, 2);
    EXPECT_EQ(recs[1].pos, std::vector<Word>{0});
}

}  // namespace
