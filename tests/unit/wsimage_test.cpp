// Workspace images: the header and information text of a saved workspace, the writers' limits,
// save-clear-load round trips, relocation, refusals of damaged headers, validation under
// mutation, the rules of saving over files and file modes, and the bound workspace.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "testfiles.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "kernels/cpuid.h"
#include "memory/fileio.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "oo/classes.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "sysfns/loadguard.h"
#include "sysfns/sysvar.h"
#include "testheap.h"
#include "testtext.h"
#include "wsimage/image.h"
#include "wsimage/xarr.h"
#include "syserr.h"
#include "testpaths.h"

namespace {

int save(const std::string &path, int options = 0, int format = WSF_WORKSPACE) {
    return ws_save_file(ascii_u32(path).c_str(), format, 0, options);
}

std::vector<std::string> files_in(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return names;
}

// Heap size of an image and the offset of its information text.
uint64_t heap_bytes(const std::string &image) { return bytes_le(image, 16); }
size_t info_at(const std::string &image) { return HEAP_AT + heap_bytes(image); }

struct WsImage : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("wsimage_test_");
        ws_post_mortem = 0;
    }
    void TearDown() override {
        ws_post_mortem = 0;
        harness_end();
        std::string cmd = "chmod -R u+w '" + dir + "' && rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string at(const std::string &name) { return dir + "/" + name; }
    std::string show(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    // The image of the workspace the lines make, saved as name.
    std::string saved(const std::vector<std::u16string> &lines, const std::string &name) {
        harness_run(lines);
        EXPECT_EQ(save(at(name)), 0);
        return read_file(at(name));
    }
    // A saved workspace holding x.
    std::string saved_x() {
        harness_run({u"x←⍳5"});
        EXPECT_EQ(save(at("x.qws")), 0);
        return read_file(at("x.qws"));
    }
};

TEST_F(WsImage, HeaderAndInformationText) {
    std::string b = saved_x();
    const uint8_t head[8] = {0xAA, 0x03, 0x10, 0x03, 0x10, 0x01, 0x58, 0xA4};
    EXPECT_EQ(memcmp(b.data(), head, 8), 0);
    EXPECT_EQ(bytes_le(b, 8), 512u);
    EXPECT_EQ(bytes_le(b, 24), 1032u);
    EXPECT_EQ(bytes_le(b, 32, 4), 1u);
    EXPECT_EQ(bytes_le(b, 36, 4), 0u);
    uint64_t h = heap_bytes(b);
    EXPECT_EQ(h % 8, 0u);
    ASSERT_GT(b.size(), HEAP_AT + h);
    EXPECT_EQ(bytes_le(b, HEAP_AT + h - 8), 0u);
    std::string text = b.substr(info_at(b));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line[0], '!') << line;
    EXPECT_NE(text.find("!ENDIAN:LITTLE\n"), std::string::npos);
    EXPECT_NE(text.find("!EDITION:Unicode\n"), std::string::npos);
    size_t bits = text.find("!BITS:");
    ASSERT_NE(bits, std::string::npos);
    EXPECT_EQ(std::stoi(text.substr(bits + 6, 40)), 64);
    EXPECT_NE(text.find("!GIT_REVISION:"), std::string::npos);
    EXPECT_NE(text.find("!EXECUTION:Linux x86-64\n"), std::string::npos);
}

TEST_F(WsImage, FieldsTooWideAreLimitErrors) {
    std::string path = at("h");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    HeapState area = *HeapTable[HEAP_WS];
    AplErr e = apl_catch([&] { ws_write_header(fd, &area, (uint64_t)1 << 32, 0, WSF_WORKSPACE); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.source, "ws");
    EXPECT_EQ(e.line, 94);
    e = apl_catch([&] { ws_write_header(fd, &area, 1, (uint64_t)1 << 32, WSF_WORKSPACE); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    area.kind = 256;
    e = apl_catch([&] { ws_write_segment_header(fd, WSA_EXTRA, &area); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.line, 94);
    area.kind = AREA_VIRTUAL;
    e = apl_catch([&] { ws_write_segment_header(fd, 65536, &area); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    close(fd);
    EXPECT_EQ(read_file(path).size(), 0u);
}

TEST_F(WsImage, SegmentFieldsReadByTheirDescriptor) {
    std::string path = at("s");
    int fd = open(path.c_str(), O_CREAT | O_RDWR, 0600);
    HeapState area = *HeapTable[HEAP_WS];
    area.kind = AREA_ALLOC;
    area.state = nullptr;
    ASSERT_EQ(ws_write_segment_header(fd, WSA_EXTRA, &area), 0);
    lseek(fd, 0, SEEK_SET);
    WsSegmentFields f;
    ASSERT_EQ(ws_read_segment_fields(fd, file_read_progress, &f), 1);
    EXPECT_EQ(f.number, (uint64_t)WSA_EXTRA);
    EXPECT_EQ(f.kind, (uint64_t)AREA_ALLOC);
    EXPECT_EQ(f.regfile_bytes, 0u);
    EXPECT_EQ(f.base, (uint64_t)(uintptr_t)area.start);
    // A non-zero reserved field is refused.
    lseek(fd, 7, SEEK_SET);
    uint8_t one = 1;
    ASSERT_EQ(write(fd, &one, 1), 1);
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(ws_read_segment_fields(fd, file_read_progress, &f), 0);
    close(fd);
}

TEST_F(WsImage, LoadCodeTexts) {
    EXPECT_EQ(std::u16string(ws_load_code_text(-533)), u"Not a workspace");
    EXPECT_EQ(std::u16string(ws_load_code_text(514)), u"Windows are open");
    // The diagnostic row of 538 (5.102 quotes it with another edition name).
    EXPECT_EQ(std::u16string(ws_load_code_text(-538)), u"Cannot load a Vellard Edition workspace");
    EXPECT_EQ(std::u16string(ws_load_code_text(556)), u"64-bit version is needed to load this workspace");
    EXPECT_EQ(ws_load_code_text(513), nullptr);
    EXPECT_EQ(ws_load_code_text(557), nullptr);
}

// Values of every element type, functions, a dfn, a namespace with its own ⎕IO, ⎕FR 1287 and
// a suspended function come back equal after a save, a clear and a load.
TEST_F(WsImage, RoundTrip) {
    harness_run({
        u"b←1 0 1 1 0 1 0 1 1",
        u"i8←¯5 6 7",
        u"i16←1000 ¯2000",
        u"i32←100000 ¯2",
        u"i64←4000000000 5",
        u"d←1.5 ¯2.25",
        u"z←0J1 2J¯3",
        u"c8←'abc'",
        u"c16←'⍺⍵'",
        u"c32←⎕UCS 128512 65",
        u"n←(1 2)'ab'(⊂3 4)(0J1)",
        u"⎕FR←1287",
        u"dec←1.1 2.2 3.3",
        u"⎕FX 'r←f x' 'r←x+1'",
        u"g←{⍵×2}",
        u"ns←⎕NS ''",
        u"ns.⎕IO←0",
        u"ns.v←⍳3",
        u"⎕FX 'h' 'x←1' '1÷0'",
        u"h",
    });
    // Booleans with the padding bits after the last item set.
    Word *bv = ws_ptr(harness_symbol(u"b")[5]);
    uint8_t *bits = reinterpret_cast<uint8_t *>(ws_array_data(bv));
    bits[1] |= 0x7F;
    const std::vector<std::u16string> probe = {
        u"b", u"i8", u"i16", u"i32", u"i64", u"d", u"z", u"c8", u"c16", u"⎕UCS c32", u"n",
        u"dec", u"⎕FR", u"f 3", u"g 4", u"ns.⎕IO", u"ns.v", u"⎕IO", u"⎕LC",
    };
    std::string before = show(probe);
    EXPECT_EQ(before.find("error"), std::string::npos) << before;
    ASSERT_EQ(save(at("rt.qws")), 0);
    EXPECT_EQ(show(probe), before);

    ws_make_clear();
    EXPECT_EQ(harness_error(u"b").number, (uint32_t)EN_VALUE);
    ASSERT_EQ(ws_read_image(open(at("rt.qws").c_str(), O_RDONLY), WS_MODE_REPLACE, file_read_progress,
                            fd_close, 0),
              0);
    EXPECT_EQ(current_fr, 1287);
    ws_check(2);
    EXPECT_EQ(show(probe), before);
    // Decimal data on 16-byte boundaries, the Boolean padding as it was.
    Word *dec = ws_ptr(harness_symbol(u"dec")[5]);
    EXPECT_EQ((uintptr_t)ws_array_data(dec) % 16, 0u);
    bv = ws_ptr(harness_symbol(u"b")[5]);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(ws_array_data(bv))[1] & 0x7F, 0x7F);
    // The image carries the absolute name it was saved under.
    EXPECT_EQ(show({u"⎕WSID"}).rfind(at("rt"), 0), 0u) << show({u"⎕WSID"});
    // The suspended function can be left.
    EXPECT_EQ(show({u"→", u"⍴⎕LC"}), "0\n");
    ws_check(2);
}

// An image of base 512 loads at another heap start with every pointer moved by start - 512.
TEST_F(WsImage, Relocation) {
    std::string image = saved_x();
    uint64_t walks = ws_relocation_walks;
    // Into the copy heap, whose start differs from the workspace heap's.
    ws_select_heap(HEAP_COPY);
    ASSERT_EQ(load_bytes(image, WS_MODE_INTO_HEAP), 0);
    EXPECT_EQ(ws_relocation_walks, walks + 1);
    Word d = ws_word(ws_heap.start) - 512;
    Word words = (Word)(heap_bytes(image) / 8) - 1;
    const Word *file = reinterpret_cast<const Word *>(image.data() + HEAP_AT);
    struct Check {
        const Word *block, *file_block;
        Word d;
        int bad, seen;
    } c{nullptr, nullptr, d, 0, 0};
    for (Word i = 0; i < words; i += ws_block_words(ws_heap.start + i)) {
        Word *p = ws_heap.start + i;
        ASSERT_EQ(p[0], file[i]);
        if (p[0] >= 0) continue;
        c.block = p;
        c.file_block = file + i;
        ws_block_slots(p, [](Word *slot, void *x) {
            Check *k = static_cast<Check *>(x);
            Word old = k->file_block[slot - k->block];
            if ((uint64_t)old >= 512) {
                k->seen++;
                if (*slot != old + k->d) k->bad++;
            } else if (*slot != old) {
                k->bad++;
            }
        }, &c);
    }
    EXPECT_GT(c.seen, 10);
    EXPECT_EQ(c.bad, 0);
    Word old_pos = (Word)bytes_le(image, REGFILE_AT + 4 * 8);
    if (old_pos >= 512) {
        EXPECT_EQ(reg_ctx.regs[REG_LINE].pos, old_pos + d);
    }
    ws_reset_heap();
    ws_select_heap(HEAP_WS);
    mem_area_release(HeapTable[HEAP_COPY]);

    // An image written at the heap's own start loads without a relocation walk.
    ws_compact(0, -1);
    ws_sync_heap_state();
    std::string path = at("own.qws");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(ws_write_image(fd, 1, WSF_WORKSPACE, ws_word(ws_heap.start), 0), 0);
    close(fd);
    walks = ws_relocation_walks;
    ASSERT_EQ(load_bytes(read_file(path)), 0);
    EXPECT_EQ(ws_relocation_walks, walks);
    EXPECT_EQ(show({u"x"}), "1 2 3 4 5\n");
}

// Refusals of the header leave the workspace as it was.
TEST_F(WsImage, HeaderRefusals) {
    std::string good = saved_x();
    harness_run({u"y←'kept'"});
    struct Case {
        const char *what;
        size_t at;
        uint64_t value;
        int width, code;
    } cases[] = {
        {"magic", 0, 0xAB, 1, -533},
        {"external format", 1, 25, 1, -533},
        {"session format into heap 4", 1, 7, 1, -533},
        {"aplcore into heap 4", 1, 0, 1, -533},
        {"register file too large", 24, 2065, 8, -533},
        {"register file of another size", 24, 1024, 8, -533},
        {"old architecture code above 15", 7, 0x18, 1, -533},
        {"too old", 2, 0x0A, 1, -554},
        {"later version", 3, 0x04, 1, -537},
        {"other edition", 2, 0x63, 1, -538},
        {"heap too large", 16, (uint64_t)1 << 40, 8, -534},
        {"count A 2^31", 32, (uint64_t)1 << 31, 4, -533},
        {"count A 0", 32, 0, 4, -533},
    };
    for (const Case &c : cases) {
        std::string bad = good;
        bytes_put_le(bad, c.at, c.value, c.width);
        EXPECT_EQ(load_bytes(bad), c.code) << c.what;
        EXPECT_EQ(show({u"y"}), "kept\n") << c.what;
    }
    EXPECT_EQ(load_bytes(good.substr(0, 39)), -533);
    ws_post_mortem = 2;
    EXPECT_EQ(load_bytes(good), -547);
    ws_post_mortem = 0;
    EXPECT_EQ(show({u"y"}), "kept\n");
}

// A failure after the heap was replaced: a clear workspace (mode 0), an empty heap (mode 1).
TEST_F(WsImage, FailuresAfterTheHeapWasReplaced) {
    std::string good = saved_x();
    std::string cut = good.substr(0, HEAP_AT + 64);
    EXPECT_EQ(load_bytes(cut), -533);
    EXPECT_EQ(harness_error(u"x").number, (uint32_t)EN_VALUE);
    EXPECT_GE((uint64_t)*sysvar_cell(SVN_SE), 512u);
    EXPECT_EQ(show({u"2+3"}), "5\n");
    ws_check(2);

    ws_select_heap(HEAP_COPY);
    EXPECT_EQ(load_bytes(cut, WS_MODE_INTO_HEAP), -533);
    EXPECT_EQ(ws_heap.start[0], 0);
    ws_select_heap(HEAP_WS);
    mem_area_release(HeapTable[HEAP_COPY]);
}

// Blocks of a saved image, found by walking its size words.
struct ImageBlocks {
    std::vector<size_t> used;  // file offsets of used blocks
};

ImageBlocks image_blocks(const std::string &image) {
    ImageBlocks r;
    size_t end = HEAP_AT + heap_bytes(image) - 8;
    for (size_t at = HEAP_AT; at < end;) {
        int64_t s = (int64_t)bytes_le(image, at);
        if (s < 0) r.used.push_back(at);
        at += (size_t)(s < 0 ? -s : s) * 8;
    }
    return r;
}

int block_kind(const std::string &image, size_t at) { return (int)(bytes_le(image, at + 16) & 15); }

// Named damage: each refused as "Not a workspace", leaving a clear workspace.
TEST_F(WsImage, ValidationRefusesNamedDamage) {
    harness_run({u"n←(1 2)'ab'", u"s←⍳4", u"⎕FX 'r←f x' 'r←x'"});
    ASSERT_EQ(save(at("v.qws")), 0);
    std::string good = read_file(at("v.qws"));
    ImageBlocks blocks = image_blocks(good);
    size_t nested = 0, simple = 0, parent = 0, threaded = 0, lines = 0;
    for (size_t at : blocks.used) {
        uint64_t type = bytes_le(good, at + 16);
        if (block_kind(good, at) == BK_NESTED && bytes_le(good, at + 24) == 2) nested = at;
        if (block_kind(good, at) == BK_SIMPLE && ((type >> 4) & 15) == 1) simple = at;
        bool name = block_kind(good, at) == BK_SYMBOL && -(int64_t)bytes_le(good, at) > 6;
        if (name && bytes_le(good, at + 24) != 0) parent = at;
        if (name && (type & SYMF_THREAD)) threaded = at;
        if (block_kind(good, at) == BK_RAW && ((type >> 4) & 0xFFF) >= 2) lines = at;
    }
    ASSERT_NE(nested, 0u);
    ASSERT_NE(simple, 0u);
    ASSERT_NE(parent, 0u);
    ASSERT_NE(threaded, 0u);
    ASSERT_NE(lines, 0u);
    // A link of a name entry to itself, its count raised to match: only the tree is wrong.
    auto self_link = [&](size_t entry, int word) {
        std::string d = good;
        bytes_put_le(d, entry + 8 * word, entry - HEAP_AT + 512);
        bytes_put_le(d, entry + 8, bytes_le(good, entry + 8) + 1);
        return d;
    };
    size_t first_item = nested + 32;  // size, count, type, one shape word
    uint64_t item = bytes_le(good, first_item);
    ASSERT_GE(item, 512u);

    std::vector<std::pair<const char *, std::string>> damaged;
    std::string b = good;
    bytes_put_le(b, first_item, item + 8);
    damaged.push_back({"pointer into the middle of a block", b});
    b = good;
    bytes_put_le(b, first_item, item + ((uint64_t)1 << 40));
    damaged.push_back({"pointer outside the image", b});
    b = good;
    bytes_put_le(b, blocks.used.back(), (uint64_t)-(int64_t)1000000);
    damaged.push_back({"size word past the end", b});
    b = good;
    bytes_put_le(b, nested + 24, 3);
    damaged.push_back({"nested array with more items than its block", b});
    b = good;
    bytes_put_le(b, simple + 16, (bytes_le(good, simple + 16) & ~(uint64_t)0xF00) | (uint64_t)ET_RATIONAL << 8);
    damaged.push_back({"element type 11", b});
    b = good;
    bytes_put_le(b, nested + 8, 0);
    damaged.push_back({"count below its references", b});
    b = good;
    bytes_put_le(b, HEAP_AT + heap_bytes(good) - 8, 5);
    damaged.push_back({"end word not zero", b});
    b = good;
    bytes_put_le(b, REGFILE_AT + 37 * 8, item + 16);
    damaged.push_back({"register file pointer into a block", b});
    damaged.push_back({"name table whose left links loop", self_link(parent, 3)});
    damaged.push_back({"name table whose thread loops", self_link(threaded, 4)});
    // The interned-array tree: a leaf's link back to the root (the root linked twice).
    size_t holder = 0, leaf = 0;
    for (size_t at : blocks.used) {
        if (block_kind(good, at) != BK_SYMBOL || -(int64_t)bytes_le(good, at) != 6) continue;
        if (bytes_le(good, at + 40) == 0 && bytes_le(good, at + 24) != 0) holder = at;
        else if (bytes_le(good, at + 40) != 0 && bytes_le(good, at + 24) == 0) leaf = at;
    }
    ASSERT_NE(holder, 0u);
    ASSERT_NE(leaf, 0u);
    b = good;
    bytes_put_le(b, leaf + 24, bytes_le(good, holder + 24));
    bytes_put_le(b, HEAP_AT + bytes_le(good, holder + 24) - 512 + 8, bytes_le(good, HEAP_AT + bytes_le(good, holder + 24) - 512 + 8) + 1);
    damaged.push_back({"interned-array tree that loops", b});
    b = good;
    uint64_t entry = bytes_le(good, lines + 24, 4);
    bytes_put_le(b, lines + 24, (entry & 0xFFFF) | ((uint64_t)(-(int64_t)bytes_le(good, lines) * 8 + 40) << 16), 4);
    damaged.push_back({"line end past its token block", b});
    b = good;
    bytes_put_le(b, lines + 28, (bytes_le(good, lines + 28, 4) & 0xFFFF) | ((entry >> 16) - 1) << 16, 4);
    damaged.push_back({"line ending before the line before it", b});
    // The validator counts block numbers with POPCNT where the processor has it, else portably:
    // both refuse the same damage and take the sound image, and so does its slot pass in parts.
    Word whole = ws_validate_parallel_words;
    for (Word parts_from : {whole, (Word)0})
        for (int portable : {1, 0}) {
            ws_validate_parallel_words = parts_from;
            cpu_features_reload(portable);
            for (const auto &d : damaged) {
                harness_run({u"y←1"});
                EXPECT_EQ(load_bytes(d.second), -533) << d.first << " portable " << portable << " parts " << !parts_from;
                EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE) << d.first;
            }
            ws_check(2);
            ASSERT_EQ(load_bytes(good), 0);
            EXPECT_EQ(show({u"n", u"s"}), " 1 2  ab \n1 2 3 4\n");
        }
    ws_validate_parallel_words = whole;
    cpu_features_reload(-1);
}

// The slot pass of a large image runs in segments on the worker pool (forced here for a small
// one): damage in the first segment, in the last or in both is refused, a count lower than the
// references found by other parts is refused, a NaN in a long run of doubles and a bad item of
// a long nested array (both split over the pool after the pass) are refused, and the sound
// image loads.
TEST_F(WsImage, SlotPassInPartsFindsDamageInEverySegment) {
    std::string good = saved({u"many←{⍵⍴⍵}¨70000⍴⍳8", u"big←(2*20)⍴1.5"}, "p.qws");
    ImageBlocks blocks = image_blocks(good);
    // The items of many: the first and the last small integer vectors in address order.
    size_t first = 0, last = 0, floats = 0, nested = 0;
    for (size_t at : blocks.used) {
        uint64_t type = bytes_le(good, at + 16);
        if (block_kind(good, at) == BK_NESTED && bytes_le(good, at + 24) == 70000) nested = at;
        if (block_kind(good, at) == BK_SIMPLE && ((type >> 8) & 15) == ET_INT8 && ((type >> 4) & 15) == 1) {
            if (!first) first = at;
            last = at;
        }
        if (block_kind(good, at) == BK_SIMPLE && ((type >> 8) & 15) == ET_DOUBLE && bytes_le(good, at + 24) == 1 << 20)
            floats = at;
    }
    ASSERT_NE(first, 0u);
    ASSERT_GT(last, first + 2000 * 40);
    ASSERT_NE(floats, 0u);
    ASSERT_NE(nested, 0u);
    auto rational = [&](std::string &d, size_t at) {
        bytes_put_le(d, at + 16, (bytes_le(good, at + 16) & ~(uint64_t)0xF00) | (uint64_t)ET_RATIONAL << 8);
    };
    std::vector<std::pair<const char *, std::string>> damaged;
    std::string b = good;
    rational(b, first);
    damaged.push_back({"element type 11 in the first segment", b});
    b = good;
    rational(b, last);
    damaged.push_back({"element type 11 in the last segment", b});
    rational(b, first);
    damaged.push_back({"element type 11 in the first and the last segment", b});
    b = good;
    bytes_put_le(b, last + 8, 0);
    damaged.push_back({"count below the references another segment found", b});
    b = good;
    bytes_put_le(b, floats + 32 + 8 * ((1 << 20) - 1), 0x7FF8000000000000ull);
    damaged.push_back({"NaN at the end of a long run of doubles", b});
    b = good;
    size_t last_item = nested + 32 + 8 * 69999;
    bytes_put_le(b, last_item, bytes_le(good, last_item) + 8);
    damaged.push_back({"the last item of a long nested array inside a block", b});
    Word whole = ws_validate_parallel_words;
    int32_t threads = par_max_threads;
    ws_validate_parallel_words = 0;
    par_max_threads = 4;
    for (const auto &d : damaged) {
        harness_run({u"y←1"});
        EXPECT_EQ(load_bytes(d.second), -533) << d.first;
        EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE) << d.first;
    }
    EXPECT_EQ(load_bytes(good), 0);
    // The validator alone over the live heap (whose later checks would also refuse these): a
    // bad item found by the pass over a long nested array's items, a NaN by the scan after it.
    Word words = ws_heap.end - ws_heap.start;
    EXPECT_EQ(ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0), 1);
    Word *items = ws_array_data(ws_ptr(harness_value(u"many")));
    items[69999] += 8;
    EXPECT_EQ(ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0), 0);
    items[69999] -= 8;
    // The counts of the items lowest and highest in the heap set below their one reference.
    Word low = items[0], high = items[0];
    for (Word i = 0; i < 70000; i++) {
        low = items[i] < low ? items[i] : low;
        high = items[i] > high ? items[i] : high;
    }
    for (Word item : {low, high}) {
        Word count = ws_ptr(item)[1];
        ws_ptr(item)[1] = 0;
        EXPECT_EQ(ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0), 0);
        ws_ptr(item)[1] = count;
    }
    double *doubles = reinterpret_cast<double *>(ws_array_data(ws_ptr(harness_value(u"big"))));
    doubles[(1 << 20) - 1] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0), 0);
    doubles[(1 << 20) - 1] = 1.5;
    EXPECT_EQ(ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0), 1);
    ws_validate_parallel_words = whole;
    par_max_threads = threads;
    EXPECT_EQ(show({u"+/∊many", u"+/big"}), "1785000\n1572864\n");
}

// Damage that the block walk of the validator lets through, or that sends it outside the
// image: each image is refused with the load code before any of it is used, leaving a clear
// workspace that passes the check.
TEST_F(WsImage, DamageFoundBeforeUse) {
    std::string good =
        saved({u"v←1.5 2.5 3.5", u"n←(1 2)'ab'", u"space←⎕NS ''", u"⎕FR←1287", u"e←0.1×⍳5", u"⎕FR←645"}, "d.qws");
    ImageBlocks blocks = image_blocks(good);
    size_t floats = 0, nested = 0, fr = 0, decimals = 0;
    for (size_t at : blocks.used) {
        uint64_t type = bytes_le(good, at + 16);
        if (block_kind(good, at) == BK_SIMPLE && ((type >> 8) & 15) == ET_DEC128 && bytes_le(good, at + 24) == 5) decimals = at;
        if (block_kind(good, at) == BK_SIMPLE && ((type >> 8) & 15) == ET_DOUBLE && bytes_le(good, at + 24) == 3) floats = at;
        if (block_kind(good, at) == BK_NESTED && bytes_le(good, at + 24) == 2) nested = at;
        // ⎕FR's scalar 645: four words, the last its value.
        if (block_kind(good, at) == BK_SIMPLE && ((type >> 8) & 15) == ET_INT32 && bytes_le(good, at) == (uint64_t)-4 &&
            bytes_le(good, at + 24, 4) == 645)
            fr = at;
    }
    ASSERT_NE(floats, 0u);
    ASSERT_NE(nested, 0u);
    ASSERT_NE(fr, 0u);
    // The name entry of space: one of name class 9 named space (16-bit characters).
    size_t space = 0;
    for (size_t at : blocks.used)
        if (block_kind(good, at) == BK_SYMBOL && -(int64_t)bytes_le(good, at) > 6 &&
            ((bytes_le(good, at + 16) >> 12) & 15) == 9 &&
            good.find(std::string("s\0p\0a\0c\0e\0\0", 12), at) < at - 8 * (int64_t)bytes_le(good, at))
            space = at;
    ASSERT_NE(space, 0u);
    // A node of the interned-array tree (a six-word kind-1 block) held twice, and a space's record.
    size_t node = 0, record = 0;
    for (size_t at : blocks.used) {
        if (block_kind(good, at) == BK_SYMBOL && bytes_le(good, at) == (uint64_t)-6 && bytes_le(good, at + 8) == 2) node = at;
        if ((bytes_le(good, at + 16) & 0xFFFF) == (uint64_t)NS_RECORD_TYPE && bytes_le(good, at + 8 * NS_TABLE) >= 512 &&
            !(bytes_le(good, at + 8 * NS_FLAGS) & (NSF_ROOT | NSF_TOP | NSF_NULL)))
            record = at;
    }
    ASSERT_NE(node, 0u);
    ASSERT_NE(record, 0u);
    std::vector<std::pair<const char *, std::string>> damaged;
    // The work register's value far outside the image, its position set: the validator once
    // followed the value to check the position.
    std::string b = good;
    size_t work = REGFILE_AT + (3 + 3 * REG_WORK) * 8;
    uint64_t far = bytes_le(good, nested + 32) + ((uint64_t)1 << 44);
    bytes_put_le(b, work, far);
    bytes_put_le(b, work + 8, far + 8);
    damaged.push_back({"register outside the image", b});
    b = good;
    bytes_put_le(b, nested + 8, bytes_le(good, nested + 8) + 1);
    damaged.push_back({"count above its references", b});
    // The pending-trigger list holding an array (its count raised to match): the first safe
    // point after the load once took it for a trigger record.
    b = good;
    size_t pending = REGFILE_AT + offsetof(RegContext, root_table) + 8 * RT_PENDING_TRIGGERS;
    ASSERT_EQ(bytes_le(good, pending), 0u);
    bytes_put_le(b, pending, nested - HEAP_AT + 512);
    bytes_put_le(b, nested + 8, bytes_le(good, nested + 8) + 1);
    damaged.push_back({"pending triggers that are no trigger records", b});
    // ⎕FR neither 645 nor 1287: the kernels' tables are chosen by it as the load ends.
    b = good;
    bytes_put_le(b, fr + 24, 0xFFF0000000000000ull);
    damaged.push_back({"⎕FR of another value", b});
    b = good;
    bytes_put_le(b, floats + 32 + 8, 0x7FF8000000000000ull);
    damaged.push_back({"NaN in a float array", b});
    b = good;
    bytes_put_le(b, floats + 32, 0xFFF0000000000000ull);
    damaged.push_back({"minus infinity in a float array", b});
    ASSERT_NE(decimals, 0u);
    b = good;
    b[decimals + 32 + 15] = 0x7C;  // the top byte of the first item: a decimal NaN
    damaged.push_back({"NaN in a decimal array", b});
    // An item of the nested array made an indirect value of a subtype nothing knows: displaying
    // it once left a dangling slot.
    b = good;
    size_t item = bytes_le(good, nested + 32) - 512 + HEAP_AT;
    ASSERT_EQ(block_kind(good, item), BK_SIMPLE);
    bytes_put_le(b, item + 16, (bytes_le(good, item + 16) & ~0xFFFFull) | BK_INDIRECT | 0xFFF << 4);
    damaged.push_back({"an item of an unknown indirect subtype", b});
    // An item made a shadow record (subtype 1) or a block of subtype 15: their owners keep
    // them and an array never holds one; releasing the array once ended the session.
    for (Word sub : {1, 15}) {
        b = good;
        bytes_put_le(b, item + 16, (bytes_le(good, item + 16) & ~0xFFFFull) | BK_INDIRECT | sub << 4);
        damaged.push_back({sub == 1 ? "an item that is a shadow record" : "an item of subtype 15", b});
    }
    // A namespace's name holding a small code instead of its space: the load's check once
    // followed the code as a pointer.
    b = good;
    size_t space_value = space + 8 * SYM_VALUE;
    bytes_put_le(b, space_value, 7);
    bytes_put_le(b, bytes_le(good, space_value) - 512 + HEAP_AT + 8, bytes_le(good, bytes_le(good, space_value) - 512 + HEAP_AT + 8) - 1);
    damaged.push_back({"a namespace's name holding a small code", b});
    // The current table, or a space's table, leading to a node of the interned tree instead of a
    // table's root entry: the first switch of spaces after the load once released the counts
    // of the wrong block.
    b = good;
    bytes_put_le(b, REGFILE_AT + offsetof(RegContext, root_table) + 8 * RT_SYMTAB, node - HEAP_AT + 512);
    damaged.push_back({"the current table no table's root", b});
    b = good;
    bytes_put_le(b, record + 8 * NS_TABLE, node - HEAP_AT + 512);
    damaged.push_back({"a space's table no table's root", b});
    // A space flagged as the null object: ⎕CY put the target's null object in its place and the
    // name of the space held what is no space (system error 64; found by the libFuzzer target).
    b = good;
    bytes_put_le(b, record + 8 * NS_FLAGS, bytes_le(good, record + 8 * NS_FLAGS) | NSF_NULL);
    damaged.push_back({"a space flagged as the null object", b});
    // A namespace reference whose space is a small code: the load's check once followed it
    // (found by the copy sweep).
    size_t ref = 0;
    for (size_t at : blocks.used)
        if ((bytes_le(good, at + 16) & 0xFFFF) == (uint64_t)NS_REF_TYPE && bytes_le(good, at + 24) >= 512) ref = at;
    ASSERT_NE(ref, 0u);
    b = good;
    bytes_put_le(b, ref + 24, 7);
    damaged.push_back({"a namespace reference to a small code", b});
    // The link of the frame list's head a small code: the search for compiled code still running
    // once followed it as a pointer (found by the copy sweep, through ⎕CY).
    uint64_t head = bytes_le(good, REGFILE_AT + offsetof(RegContext, frame_list));
    ASSERT_GE(head, 512u);
    b = good;
    bytes_put_le(b, head - 512 + HEAP_AT + 24, 7);
    damaged.push_back({"a frame linked to a small code", b});
    // Whole and with the validation's slot pass in parts.
    Word whole = ws_validate_parallel_words;
    for (Word parts_from : {whole, (Word)0}) {
        ws_validate_parallel_words = parts_from;
        for (const auto &d : damaged) {
            harness_run({u"y←1"});
            EXPECT_EQ(load_bytes(d.second), -533) << d.first << " parts " << !parts_from;
            EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE) << d.first;
            EXPECT_EQ(ws_check_guarded(), 0) << d.first;
        }
        ASSERT_EQ(load_bytes(good), 0);
        EXPECT_EQ(show({u"v", u"n"}), "1.5 2.5 3.5\n 1 2  ab \n");
    }
    ws_validate_parallel_words = whole;
}

// A function whose tokens name an item beyond its name list passes the validation and the
// workspace check (tokens are no slots) and is refused by the load's check of the tokens, which
// goes through the functions the validation listed.
TEST_F(WsImage, FunctionTokensBeyondTheNameListAreRefused) {
    std::string good = saved({u"⎕FX 'r←f x' 'r←x+y' 'r←r' 'r←r' 'r←r'"}, "f.qws");
    ImageBlocks blocks = image_blocks(good);
    // The token block of f (five lines), and the last byte of its tokens naming y, x or r (a
    // name token is one byte, 112 and up for items of the name list, which holds fewer than 8).
    size_t body = 0;
    for (size_t at : blocks.used)
        if (block_kind(good, at) == BK_RAW && ((bytes_le(good, at + 16) >> 4) & 0xFFF) == 5) body = at;
    ASSERT_NE(body, 0u);
    size_t end = body + 8 * (size_t)-(int64_t)bytes_le(good, body), name = 0;
    for (size_t i = body + 24 + 4 * 5; i < end; i++)
        if ((uint8_t)good[i] >= 112 && (uint8_t)good[i] < 120) name = i;
    ASSERT_NE(name, 0u);
    std::string b = good;
    b[name] = (char)255;
    // The validation whole and with its passes in parts lists the function.
    Word whole = ws_validate_parallel_words;
    for (Word parts_from : {whole, (Word)0}) {
        ws_validate_parallel_words = parts_from;
        harness_run({u"y←1"});
        EXPECT_EQ(load_bytes(b), -533) << "parts " << !parts_from;
        EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE);
        ASSERT_EQ(load_bytes(good), 0);
        EXPECT_EQ(show({u"⍴⎕NR 'f'"}), "5\n");
    }
    ws_validate_parallel_words = whole;
}

// Functions whose tokens are of another form are fixed again from their source when the image
// is loaded, as a copy fixes them: after the load every function's tokens are of this form.
TEST_F(WsImage, LoadFixesTokensOfAnotherForm) {
    harness_run({u"⎕FX 'r←f x' 'r←x+1'", u"⎕FX ,⊂'g←{⍵×2}'", u"h←{⍵-1}"});
    ASSERT_EQ(save(at("t.qws")), 0);
    std::string good = read_file(at("t.qws")), b = good;
    int marked = 0;
    for (size_t at : image_blocks(good).used) {
        uint64_t type = bytes_le(good, at + 16);
        int word = block_kind(good, at) == BK_FNBODY ? (int)FNH_BODY : (type & 0xFFFF) == (uint64_t)DFN_TYPE ? DFN_LINE : 0;
        uint64_t v = word ? bytes_le(good, at + 8 * word) : 0;
        if (v < 512 || block_kind(good, v - 512 + HEAP_AT) != BK_RAW) continue;
        size_t body = v - 512 + HEAP_AT;
        bytes_put_le(b, body + 16, bytes_le(good, body + 16) | (uint64_t)1 << FNB_FORM_SHIFT);
        marked++;
    }
    ASSERT_GE(marked, 2);
    static int fixed;
    fixed = 0;
    fn_refix_source_hook = [](Word *) { fixed++; };
    int code = load_bytes(b);
    fn_refix_source_hook = nullptr;
    ASSERT_EQ(code, 0);
    EXPECT_EQ(fixed, marked);
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        EXPECT_TRUE(p[0] >= 0 || fn_tokens_current(ws_word(p)));
    }
    EXPECT_EQ(show({u"f 1", u"g 3", u"h 5"}), "2\n6\n4\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A class level's table leading to a node of the interned tree instead of a table's root entry
// is refused as a space's is: code in the instance runs with that table as the current one.
TEST_F(WsImage, ClassLevelTableIsATableRoot) {
    harness_run({u"⎕FIX ':Class K' ':Field Public f←1' ':EndClass'", u"k←⎕NEW K"});
    ASSERT_EQ(save(at("k.qws")), 0);
    std::string good = read_file(at("k.qws"));
    ImageBlocks blocks = image_blocks(good);
    size_t node = 0, level = 0;
    for (size_t at : blocks.used) {
        if (block_kind(good, at) == BK_SYMBOL && bytes_le(good, at) == (uint64_t)-6 && bytes_le(good, at + 8) == 2) node = at;
        if ((bytes_le(good, at + 16) & 0xFFFF) == (uint64_t)CLASS_LEVEL_TYPE && bytes_le(good, at + 8 * CL_TABLE) >= 512) level = at;
    }
    ASSERT_NE(node, 0u);
    ASSERT_NE(level, 0u);
    std::string b = good;
    bytes_put_le(b, level + 8 * CL_TABLE, node - HEAP_AT + 512);
    harness_run({u"y←1"});
    EXPECT_EQ(load_bytes(b), -533);
    EXPECT_EQ(harness_error(u"y").number, (uint32_t)EN_VALUE);
    EXPECT_EQ(ws_check_guarded(), 0);
    ASSERT_EQ(load_bytes(good), 0);
    EXPECT_EQ(show({u"k.f"}), "1\n");
}

// A bound native function whose count of callbacks (after its 9-word head) runs past its block
// fails the layout check; one that ends exactly at the block passes.
TEST(WsImageLayout, NativeFunctionCallbacksFitTheirBlock) {
    struct {
        Word words, items;
        bool ok;
    } cases[] = {{12, 3, true}, {12, 0, true}, {12, 4, false}, {12, 12, false}, {12, -1, false}, {8, 0, false}};
    for (const auto &c : cases) {
        Word b[12] = {};
        b[0] = -c.words;
        b[2] = BK_CODE | (Word)1 << 20 | (Word)1 << 24;
        if (c.words > 8) b[8] = c.items;
        EXPECT_EQ(ws_image_layout_ok(b, c.words), c.ok) << c.words << " words, " << c.items << " items";
    }
}

// A tagged table holding pointers whose entry count (after its head of six or seven words) runs
// past its block fails the layout check before its walker reads the entries' tags; a table
// without pointers, or of a layout without them, reads no entries.
TEST(WsImageLayout, TaggedTablesFitTheirBlock) {
    struct {
        Word words, layout, entries, pointers;
        bool ok;
    } cases[] = {{20, 1, 2, 1, true},  {19, 1, 2, 1, true},      {18, 1, 2, 1, false},
                 {20, 0, 2, 1, true},  {20, 0, 3, 1, false},     {20, 3, 0xFFFF, 1, false},
                 {20, 7, 0xFFFF, 1, true}, {20, 3, 0xFFFF, 0, true}};
    for (const auto &c : cases) {
        Word b[20] = {};
        b[0] = -c.words;
        b[2] = BK_TAGGED | c.layout << 12 | c.pointers << 16;
        b[3] = c.entries;
        EXPECT_EQ(ws_image_layout_ok(b, c.words), c.ok) << c.words << " words, layout " << c.layout << ", "
                                                        << c.entries << " entries, " << c.pointers << " pointers";
    }
}

// Seeded damage of every kind: each load ends in 0 or a load code, never a crash.
TEST_F(WsImage, ValidationUnderMutation) {
    harness_run({u"a←(⍳3)'xyz'(2 2⍴1.5)", u"⎕FX 'r←f x' 'r←x'", u"ns←⎕NS ''", u"ns.q←⊂'q'"});
    ASSERT_EQ(save(at("m.qws")), 0);
    std::string good = read_file(at("m.qws"));
    ImageBlocks blocks = image_blocks(good);
    size_t heap_end = HEAP_AT + heap_bytes(good);
    std::mt19937_64 rng(42);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 400; round++) {
        std::string b = good;
        switch (round % 4) {
        case 0:  // bit flips in the register file and heap
            for (int k = 0; k < 1 + (int)(rng() % 4); k++) {
                size_t at = REGFILE_AT + rng() % (heap_end - REGFILE_AT);
                b[at] = (char)(b[at] ^ (1 << (rng() % 8)));
            }
            break;
        case 1:  // truncation
            b.resize(rng() % heap_end);
            break;
        case 2: {  // a size word
            size_t at = blocks.used[rng() % blocks.used.size()];
            bytes_put_le(b, at, rng() % 2 ? rng() : (uint64_t)(int64_t)-(int64_t)(rng() % 64));
            break;
        }
        default: {  // a word of a block set to a pointer-like value
            size_t at = blocks.used[rng() % blocks.used.size()];
            size_t words = (size_t)-(int64_t)bytes_le(good, at);
            size_t w = 1 + rng() % (words - 1);
            size_t target = blocks.used[rng() % blocks.used.size()] - HEAP_AT + 512;
            bytes_put_le(b, at + 8 * w, target + 8 * (rng() % 3));
            break;
        }
        }
        int code = load_bytes(b);
        EXPECT_TRUE(code == 0 || (code <= -514 && code >= -556)) << round << " " << code;
        if (code == 0) loaded++;
        else refused++;
        ws_make_clear();
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(loaded, 0);
}

// A process killed while it writes a workspace leaves the old file whole and no temporary
// beside it: the image is written to a file without a name until it is whole.
TEST_F(WsImage, KilledSaveLeavesNoTemporary) {
    harness_run({u"x←⍳5"});
    ASSERT_EQ(save(at("k.qws")), 0);
    std::string before = read_file(at("k.qws"));
    harness_run({u"x←⍳6"});
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        fileio_hooks.write = [](int, const void *, size_t) -> int64_t {
            raise(SIGKILL);
            return -1;
        };
        save(at("k.qws"));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"k.qws"});
    EXPECT_EQ(read_file(at("k.qws")), before);
}

TEST_F(WsImage, SavingOverFiles) {
    std::string path = at("w.qws");
    harness_run({u"x←⍳7"});
    ASSERT_EQ(save(path), 0);
    std::string first = read_file(path);
    ASSERT_EQ(save(path), 0);
    EXPECT_EQ(read_file(path), first);

    write_file(at("text"), "not an image");
    EXPECT_EQ(save(at("text")), -527);
    EXPECT_EQ(read_file(at("text")), "not an image");
    EXPECT_EQ(save(at("text"), WS_SAVE_OVERWRITE), 0);
    EXPECT_EQ((uint8_t)read_file(at("text"))[0], 0xAA);

    write_file(at("core"), std::string("\xAA\x00\x10\x03", 4));
    EXPECT_EQ(save(at("core")), -528);
    write_file(at("session"), std::string("\xAA\x07\x10\x03", 4));
    EXPECT_EQ(save(at("session")), 0);

    ws_post_mortem = 1;
    EXPECT_EQ(save(at("pm.qws")), -548);
    ws_post_mortem = 0;
    EXPECT_EQ(access(at("pm.qws").c_str(), F_OK), -1);

    if (geteuid() != 0) {
        std::string locked = at("locked");
        mkdir(locked.c_str(), 0555);
        EXPECT_EQ(save(locked + "/w.qws"), -529);
    }
    // A symbolic link is written through to the file it names.
    ASSERT_EQ(symlink(path.c_str(), at("link.qws").c_str()), 0);
    EXPECT_EQ(save(at("link.qws")), 0);
    struct stat st;
    ASSERT_EQ(lstat(at("link.qws").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    for (const std::string &name : files_in(dir)) EXPECT_NE(name.rfind("QVN", 0), 0u) << name;
}

// A save removes the temporaries that killed saves left in its folder: only names of the
// pattern that no writer holds and that have not changed for a minute; others stay.
TEST_F(WsImage, SaveRemovesStaleTemporaries) {
    harness_run({u"x←⍳7"});
    struct {
        const char *name;
        bool old, held, stays;
    } cases[] = {
        {"QVNstale1", true, false, false},  // a killed save's
        {"QVNheld01", true, true, true},    // a slow save still writing it
        {"QVNfresh1", false, false, true},  // made moments ago
        {"QVNlonger1", true, false, true},  // not of the pattern
        {"other.qws", true, false, true},
    };
    std::vector<int> holds;
    for (const auto &c : cases) {
        write_file(at(c.name), "\xAA partial");
        if (c.old) {
            struct timespec t[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, at(c.name).c_str(), t, 0), 0);
        }
        if (c.held) {
            int fd = open(at(c.name).c_str(), O_RDONLY);
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            holds.push_back(fd);
        }
    }
    EXPECT_EQ(save(at("w.qws")), 0);
    for (const auto &c : cases) EXPECT_EQ(access(at(c.name).c_str(), F_OK) == 0, c.stays) << c.name;
    for (int fd : holds) close(fd);
}

// A write that fails part-way leaves the target as it was and no temporary file.
TEST_F(WsImage, FailedWriteLeavesTheTarget) {
    harness_run({u"x←⍳7"});
    std::string path = at("w.qws");
    ASSERT_EQ(save(path), 0);
    std::string old = read_file(path);
    harness_run({u"big←1000000⍴2.5"});
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(save(path) == -531 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"w.qws"});
}

TEST_F(WsImage, FileModes) {
    harness_run({u"x←1"});
    mode_t saved = umask(0);
    ASSERT_EQ(save(at("new.qws")), 0);
    umask(saved);
    struct stat st;
    ASSERT_EQ(stat(at("new.qws").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    chmod(at("new.qws").c_str(), 0644);
    ASSERT_EQ(save(at("new.qws")), 0);
    ASSERT_EQ(stat(at("new.qws").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"new.qws"});
}

// The time stamps of a running function are as before after a save.
TEST_F(WsImage, FrameStampsSurviveASave) {
    harness_run({u"⎕FX 'h' '1÷0'", u"h"});
    Word *f = nullptr;
    for (Word v = reg_ctx.frame_list; (uint64_t)v >= 512; v = ws_ptr(v)[3])
        if (ws_kind(ws_ptr(v)) == BK_RECORD && frame_class(ws_ptr(v)) == 3) f = ws_ptr(v);
    ASSERT_NE(f, nullptr);
    f[13] = 123456;
    f[15] = 654321;
    ASSERT_EQ(save(at("s.qws")), 0);
    for (Word v = reg_ctx.frame_list; (uint64_t)v >= 512; v = ws_ptr(v)[3])
        if (ws_kind(ws_ptr(v)) == BK_RECORD && frame_class(ws_ptr(v)) == 3) f = ws_ptr(v);
    EXPECT_EQ(f[13], 123456);
    EXPECT_EQ(f[15], 654321);
}

}  // namespace

namespace {

// A bound copy whose resource 2 is a workspace saved here starts with its names defined.
TEST_F(WsImage, BoundWorkspaceLoadsAtStartUp) {
    harness_run({u"x←⍳5", u"⎕FX 'r←twice y' 'r←2×y'", u"⎕LX←'y←x×10'"});
    ASSERT_EQ(save(at("bound.qws")), 0);
    std::string copy = at("bound");
    std::string cmd = std::string(BINDCOPY_EXE) + " " + QUORVA_EXE + " '" + copy +
                      "' --workspace '" + at("bound.qws") + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string run = "printf 'x\\ntwice 21\\n' | '" + copy + "' -script > '" + at("out") + "' 2>&1";
    EXPECT_EQ(system(run.c_str()), 0);
    EXPECT_EQ(read_file(at("out")), "1 2 3 4 5\n42\n");
    // The latent expression ran once before the first line; -x leaves it unrun.
    run = "printf 'y\n⎕LX\n' | '" + copy + "' -script > '" + at("out") + "' 2>&1";
    EXPECT_EQ(system(run.c_str()), 0);
    EXPECT_EQ(read_file(at("out")), "10 20 30 40 50\ny←x×10\n");
    run = "printf 'y\n' | '" + copy + "' -x -script > '" + at("out") + "' 2>&1";
    system(run.c_str());
    EXPECT_EQ(read_file(at("out")).rfind("VALUE ERROR\n", 0), 0u) << read_file(at("out"));
}

}  // namespace

namespace {

TEST(WsFiles, SessionHeapSizes) {
    EXPECT_EQ(session_heap_size(0), 4096u);
    EXPECT_EQ(session_heap_size(4095), 4096u);
    EXPECT_EQ(session_heap_size(7000), 15000u);
    EXPECT_EQ(session_heap_size(4096) % 8, 0u);
}

// Standard error gathered while body runs.
template <class Body> std::string stderr_of(Body body) {
    char t[] = "/tmp/wsimage_err_XXXXXX";
    int fd = mkstemp(t);
    fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    std::string s = read_file(t);
    unlink(t);
    return s;
}

TEST_F(WsImage, FindingAndTellingFiles) {
    std::string a = at("a"), b = at("b");
    mkdir(a.c_str(), 0700);
    mkdir(b.c_str(), 0700);
    mkdir((a + "/w.qws").c_str(), 0700);  // a folder of the workspace's name is passed over
    harness_run({u"x←1"});
    ASSERT_EQ(save(b + "/w.qws"), 0);
    setenv("WSPATH", (a + "/;" + b).c_str(), 1);
    char32_t out[PATH_MAX];
    EXPECT_EQ(ws_find_file(U"w", F_OK, U".qws", out, PATH_MAX), 0);
    EXPECT_EQ(std::u32string(out), ascii_u32(b + "/w.qws"));
    int fd = ws_find_file(U"w.qws", R_OK, U".qws", nullptr, 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_EQ(ws_find_file(U"nothing", F_OK, U".qws", nullptr, 0), -1);
    // A name holding "/" is not searched.
    EXPECT_EQ(ws_find_file(U"sub/w", F_OK, U".qws", nullptr, 0), -1);
    EXPECT_EQ(ws_find_file(ascii_u32(b + "/w").c_str(), F_OK, U".qws", nullptr, 0), 0);
    unsetenv("WSPATH");

    EXPECT_EQ(ws_file_is_workspace(ascii_u32(b + "/w.qws").c_str()), 1);
    EXPECT_EQ(ws_file_is_workspace(ascii_u32(a + "/w.qws").c_str()), 0);
    std::string image = read_file(b + "/w.qws");
    std::string session = image;
    session[1] = WSF_SESSION;
    write_file(at("s.qse"), session);
    EXPECT_EQ(ws_file_is_workspace(ascii_u32(at("s.qse")).c_str()), 0);
    ASSERT_EQ(core_write_file(ascii_u32(at("core")).c_str(), 993, 0, 0), 1);
    EXPECT_EQ(ws_file_is_workspace(ascii_u32(at("core")).c_str()), 0);

    // The question before an older image is overwritten.
    std::string older = image;
    older[3] = 0x02;
    write_file(at("old.qws"), older);
    auto asked = [&](const std::string &path, int session_flag) {
        return !stderr_of([&] { ws_confirm_overwrite(ascii_u32(path).c_str(), session_flag, 0); }).empty();
    };
    EXPECT_TRUE(asked(at("old.qws"), 0));
    EXPECT_FALSE(asked(b + "/w.qws", 0));
    EXPECT_FALSE(asked(at("nothing.qws"), 0));
    older[1] = WSF_SESSION;
    write_file(at("old.qse"), older);
    EXPECT_TRUE(asked(at("old"), 1));
    setenv("QUORVA_NOCONVMSG", "1", 1);
    EXPECT_FALSE(asked(at("old.qws"), 0));
    unsetenv("QUORVA_NOCONVMSG");
}

// The guards of workspace operations: the session namespace as the current space refuses; the
// rows without their subsystem allow.
TEST_F(WsImage, LoadGuards) {
    for (int row = -1; row <= LOAD_GUARD_ROWS; row++) EXPECT_EQ(load_guard_check(row, nullptr), 0u) << row;
    EXPECT_EQ(LoadGuardTable[LG_NEVER].code, 555u);
    if (!ns_session_space()) sysvar_make_value(SVN_SE);
    Word *se = ns_session_space();
    ASSERT_NE(se, nullptr);
    Word root = root_slot(RT_CURRENT_SPACE);  // also held by the root-space slot
    ns_set_current(ws_word(se));
    EXPECT_EQ(load_guard_check(LG_SE_CURRENT, nullptr), 517u);
    ns_set_current(root);
    EXPECT_EQ(load_guard_check(LG_SE_CURRENT, nullptr), 0u);
}

TEST_F(WsImage, ClearGivesANewRootSpace) {
    harness_run({u"x←1"});
    int loaded = 0;
    EvtHandler saved = EvtHandlerTable[EVT_HANDLERS - 1];
    static int *seen;
    seen = &loaded;
    EvtHandlerTable[EVT_HANDLERS - 1] = [](int event) { *seen += event == EVT_LOADED; };
    ws_clear(1, 0);
    EvtHandlerTable[EVT_HANDLERS - 1] = saved;
    EXPECT_EQ(loaded, 1);
    EXPECT_NE(root_slot(42), 0);
    EXPECT_EQ(harness_error(u"x").number, (uint32_t)EN_VALUE);
    AplErr e = apl_catch([] { ws_reinit_instances(1); });
    EXPECT_EQ(e.number, (uint32_t)EN_NONCE);
    EXPECT_EQ(e.line, 1783);
    EXPECT_EQ(session_load_file(U"x.qse", 0, 0), -1);
}

// Segments of an aplcore after its heap: (number, register-file bytes, data bytes).
struct CoreSegment {
    uint64_t number, regfile, data;
};

std::vector<CoreSegment> core_segments(const std::string &core, size_t *text_at) {
    std::vector<CoreSegment> r;
    size_t at = HEAP_AT + heap_bytes(core);
    for (uint64_t i = 0; i < bytes_le(core, 36, 4); i++) {
        CoreSegment s{bytes_le(core, at + 4, 2), bytes_le(core, at + 8), bytes_le(core, at + 16)};
        r.push_back(s);
        at += 32 + s.regfile + s.data;
    }
    *text_at = at;
    return r;
}

TEST_F(WsImage, Aplcore) {
    harness_run({u"⎕FX 'h' '1÷0'", u"h"});
    std::string path = at("aplcore");
    ASSERT_EQ(core_write_file(ascii_u32(path).c_str(), 999, 2, 0), 1);
    std::string core = read_file(path);
    EXPECT_EQ((uint8_t)core[0], 0xAA);
    EXPECT_EQ(core[1], 0);
    EXPECT_EQ(bytes_le(core, 32, 4), 1u);
    EXPECT_EQ(bytes_le(core, 36, 4), 1u);
    size_t text_at;
    std::vector<CoreSegment> segs = core_segments(core, &text_at);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].number, (uint64_t)WSA_STACK);
    EXPECT_LE(segs[0].data, (uint64_t)65541 * 8 + 8);
    std::string text = core.substr(text_at);
    EXPECT_EQ(text.rfind("!\n!========================== Interesting Information\n", 0), 0u);
    size_t end = text.find("APLStack: END.\n");
    EXPECT_NE(end, std::string::npos);
    EXPECT_NE(text.find("\n!APLStack: #.h[1]*1÷0\n"), std::string::npos) << text;
    // The crash-report sections follow the state indicator, each closed by a line "!".
    const char *sections[] = {"!CommandLine: ", "!WSID: ", "!syserror:", "!sediment:",
                              "!APLStack: END.\n!\n", "!CStack: END.\n!\n", "!LOCALP",
                              "!AddressSpace: BaseAddress"};
    size_t from = 0;
    for (const char *s : sections) {
        size_t k = text.find(s, from);
        EXPECT_NE(k, std::string::npos) << s;
        if (k != std::string::npos) from = k;
    }
    EXPECT_EQ(text.find("!ExceptionCode:"), std::string::npos);  // no fault: no exception lines
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Refused with the workspace heap current; loaded into the copy heap as a post-mortem.
    EXPECT_EQ(load_bytes(core), -533);
    EXPECT_EQ(show({u"2+2"}), "4\n");
    ws_post_mortem = 1;
    ws_select_heap(HEAP_COPY);
    EXPECT_EQ(load_bytes(core, WS_MODE_INTO_HEAP), 0);
    EXPECT_EQ(ws_post_mortem, 2);
    // With heap 5 in use its segment follows, with its register file.
    ws_select_heap(HEAP_WS);
    ASSERT_EQ(core_write_file(ascii_u32(path).c_str(), 999, 2, 0), 1);
    core = read_file(path);
    segs = core_segments(core, &text_at);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].number, (uint64_t)HEAP_COPY);
    EXPECT_EQ(segs[0].regfile, 1032u);
    EXPECT_EQ(segs[1].number, (uint64_t)WSA_STACK);
    ws_select_heap(HEAP_COPY);
    ws_reset_heap();
    ws_select_heap(HEAP_WS);
    mem_area_release(HeapTable[HEAP_COPY]);
    ws_post_mortem = 0;

    // A symbolic link at the core's name is replaced, not followed; no temporary file stays.
    std::string victim = at("victim");
    write_file(victim, "keep");
    unlink(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_EQ(core_write_file(ascii_u32(path).c_str(), 999, 2, 0), 1);
    EXPECT_EQ(read_file(victim), "keep");
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    for (const std::string &name : files_in(dir)) EXPECT_NE(name.rfind("QVN", 0), 0u) << name;
    // A folder that cannot be written: 0, or with fatal the message and exit code 3.
    if (geteuid() != 0) {
        std::string locked = at("locked");
        mkdir(locked.c_str(), 0555);
        EXPECT_EQ(core_write_file(ascii_u32(locked + "/core").c_str(), 999, 2, 0), 0);
        EXPECT_EXIT(core_write_file(ascii_u32(locked + "/core").c_str(), 999, 2, 1),
                    ::testing::ExitedWithCode(3), "Core file is NOT saved");
    }
}

// A system error can come from a damaged heap: a fault while the aplcore walks it (here the chain
// of externalised areas holding an address nothing is mapped at) abandons the file, leaving no
// temporary behind, and the writer answers 0 so that the system error's report goes on.
TEST_F(WsImage, AplcoreOfADamagedHeap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = at("damaged");
    EXPECT_EXIT(
        {
            crash_signals_install();
            root_slot(RT_EXTERNALISED) = 0x1000;
            int written = core_write_file(ascii_u32(path).c_str(), 4, 0, 0);
            bool left = false;
            for (const std::string &name : files_in(dir)) left |= name.rfind("QVN", 0) == 0 || name == "damaged";
            _exit(written == 0 && !left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
