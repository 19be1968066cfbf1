// Text files: encoding names, line-ending arguments, detection, the codecs, decoding whole texts,
// the checksum, reading a pipe, the reader's and writer's checksum and time outputs, what a
// write leaves on disk, and every crash moment of a write over an existing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "crash_replace.h"
#include "files/textfile.h"
#include "harness.h"
#include "memory/util.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "sysfns/avu.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

typedef std::vector<uint8_t> FileBytes;

std::u32string text32(const std::string &utf8) {
    std::u32string s(utf8.size() + 1, 0);
    Word n = utf32_from_utf8(s.data(), s.size(), utf8.data(), utf8.size());
    s.resize((size_t)n);
    return s;
}

Word *char32_vector(const std::u32string &s) { return pk_vector_from_str32n(s.data(), s.size()); }

class TextFile : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("textfile");
    }
    void TearDown() override {
        cf_test_hook = nullptr;
        crash::inject = nullptr;
        harness_end();
    }
    std::string path(const char *name) { return dir + "/" + name; }
    std::u32string name32(const char *name) { return text32(path(name)); }
    // The entries of the test's folder.
    std::vector<std::string> entries() { return crash::folder_entries(dir); }
};

TEST_F(TextFile, ReportedNames) {
    struct {
        int code;
        const char32_t *name;
    } cases[] = {
        {1, U"ASCII"}, {2, U"Windows-1252"}, {3, U"UTF-8-NOBOM"}, {4, U"UTF-16LE-NOBOM"},
        {5, U"UTF-16BE-NOBOM"}, {6, U"UTF-32LE-NOBOM"}, {7, U"UTF-32BE-NOBOM"},
        {19, U"UTF-8-BOM"}, {20, U"UTF-16LE-BOM"}, {21, U"UTF-16BE-BOM"}, {22, U"UTF-32LE-BOM"},
        {23, U"UTF-32BE-BOM"}, {0, U""}, {8, U""}, {16, U""}, {24, U""}, {-1, U""},
    };
    for (auto &c : cases) {
        Held v(text_encoding_name(c.code));
        EXPECT_EQ(testheap_text(v.array()), std::u32string(c.name)) << c.code;
        EXPECT_EQ(ws_elem_type(v.array()), ET_CHAR32);
    }
    // Names are looked up as written: case and hyphens count.
    struct {
        const char32_t *name;
        int code;  // -1: DOMAIN ERROR "Invalid file encoding type"
    } lookups[] = {{U"UTF-8", 3}, {U"UTF8-BOM", 19}, {U"ANSI", 2}, {U"UTF-16", 20},
                   {U"Implied", 0}, {U"utf-8", -1}, {U"UTF-8 ", -1}, {U"", -1}};
    for (auto &l : lookups) {
        Held name(char32_vector(l.name));
        int code = -2;
        AplErr e = apl_catch([&] { code = text_encoding_from_name(name.slot(), 0); });
        if (l.code < 0) {
            EXPECT_TRUE(e.raised);
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
            EXPECT_EQ(e.detail, 363);
        } else {
            EXPECT_EQ(code, l.code);
        }
    }
    // The variant-option form: the variant's own errors.
    Held good(char32_vector(U"UTF-16BE")), bad(char32_vector(U"utf-8")), number(testheap_int_array(ET_INT8, {3}));
    int code = -1;
    EXPECT_FALSE(apl_catch([&] { code = text_encoding_from_name(good.slot(), 1); }).raised);
    EXPECT_EQ(code, 21);
    EXPECT_EQ(apl_catch([&] { text_encoding_from_name(bad.slot(), 1); }).detail, 2);
    EXPECT_EQ(apl_catch([&] { text_encoding_from_name(number.slot(), 1); }).detail, 25);
}

TEST_F(TextFile, LineEndingArgument) {
    struct {
        Word *value;
        int code;       // the LineEndingCode, or 0 for an error
        uint32_t error;
    } cases[] = {
        {testheap_int_array(ET_INT8, {}), LE_EMPTY, 0},
        {testheap_int_array(ET_INT8, {10}, {-1}), LE_LF, 0},
        {testheap_int_array(ET_INT16, {13}), LE_CR, 0},
        {testheap_int_array(ET_INT16, {133}, {-1}), LE_NEL, 0},
        {testheap_int_array(ET_INT8, {13, 10}), LE_CRLF, 0},
        {testheap_int_array(ET_DOUBLE, {13, 10}), LE_CRLF, 0},
        {testheap_int_array(ET_INT8, {10, 13}), 0, EN_DOMAIN},
        {testheap_int_array(ET_INT8, {11}), 0, EN_DOMAIN},
        {testheap_int_array(ET_INT8, {13, 10, 13}), 0, EN_LENGTH},
        {testheap_int_array(ET_INT8, {13, 10}, {1, 2}), 0, EN_RANK},
        {char32_vector(U"\r\n"), 0, EN_DOMAIN},
    };
    for (auto &c : cases) {
        Held v(c.value);
        int code = -1;
        AplErr e = apl_catch([&] { code = text_line_ending_arg(v.slot()); });
        if (c.error) {
            EXPECT_EQ(e.number, c.error);
            EXPECT_EQ(e.detail, 367);
        } else {
            EXPECT_FALSE(e.raised);
            EXPECT_EQ(code, c.code);
        }
    }
    // And back: the APL values of the codes.
    struct {
        int code;
        std::vector<int16_t> value;
    } values[] = {{LE_NONE, {}}, {LE_EMPTY, {}}, {LE_CR, {13}}, {LE_LF, {10}},
                  {LE_CRLF, {13, 10}}, {LE_NEL, {133}}};
    for (auto &v : values) {
        Held a(text_line_ending_value(v.code));
        ASSERT_EQ(ws_elem_type(a.array()), ET_INT16);
        ASSERT_EQ(ws_array_count(a.array()), (Word)v.value.size());
        if (!v.value.empty()) {
            EXPECT_EQ(memcmp(ws_array_data(a.array()), v.value.data(), v.value.size() * 2), 0);
        }
    }
}

TEST_F(TextFile, Detection) {
    struct {
        FileBytes bytes;
        int code;
        const char *why;
    } cases[] = {
        {{}, ENC_UTF8, "empty: class A"},
        {{'a', 'b', '\n', 0x1B, 0x07}, ENC_UTF8, "class A"},
        {{0xC3, 0xA9}, ENC_UTF8, "strict UTF-8"},
        {{'x', 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, ENC_UTF8, "three- and four-byte forms"},
        {{0xE9}, ENC_WINDOWS_1252, "a cut sequence"},
        {{0xC0, 0x80}, ENC_WINDOWS_1252, "over-long"},
        {{0xED, 0xA0, 0x80}, ENC_WINDOWS_1252, "a surrogate"},
        {{0xF4, 0xA0, 0x80, 0x80}, ENC_WINDOWS_1252, "above U+10FFFF"},
        {{0xF4, 0x90, 0x80, 0x80}, ENC_UTF8, "above U+10FFFF with 0x90, undefined in Windows-1252: no candidate"},
        {{0xC2, 0x80}, ENC_WINDOWS_1252, "U+0080 is no acceptable character"},
        {{0xC2, 0x85}, ENC_UTF8, "NEL is"},
        {{0x41, 0, 0x42, 0, 0x0A, 0}, ENC_UTF16LE, "UTF-16LE with whitespace"},
        {{0, 0x41, 0, 0x0A}, ENC_UTF16BE, "UTF-16BE"},
        {{0, 0x0A, 0, 0x20, 0x0A, 0}, ENC_UTF16BE, "both orders: more whitespace wins"},
        {{0x0A, 0, 0, 0x0A}, ENC_UTF16LE, "both orders, a tie: little-endian"},
        {{0x41, 0, 0x42, 0}, ENC_UTF8, "no whitespace, too large for UTF-32"},
        {{0x41, 0, 0, 0, 0x0A, 0, 0, 0}, ENC_UTF32LE, "UTF-32LE"},
        {{0, 0, 0, 0x41, 0, 0, 0, 0x0A}, ENC_UTF32BE, "UTF-32BE"},
        {{0x41, 0, 0x81, 0}, ENC_UTF8, "U+0081 fails every candidate"},
        {{0x3D, 0xD8, 0, 0xDE, 0x20, 0}, ENC_UTF16LE, "a surrogate pair"},
    };
    for (auto &c : cases) {
        FileBytes b = c.bytes;
        b.resize(b.size() + 6);
        EXPECT_EQ(text_detect_encoding(b.data(), (int64_t)c.bytes.size()), c.code) << c.why;
    }
}

TEST_F(TextFile, CodecsRoundTrip) {
    for (const TextCodec *c = TextCodecTable; c->code; c++) {
        uint32_t last = c->code == ENC_ASCII ? 0x7F : c->code == ENC_WINDOWS_1252 ? 0x2122 : 0x10FFFF;
        int64_t encoded = 0;
        for (uint32_t cp = 0; cp <= last; cp++) {
            bool utf16 = c->code == ENC_UTF16LE || c->code == ENC_UTF16BE;
            if (utf16 && cp >= 0xD800 && cp <= 0xDFFF) continue;  // a lone surrogate has no pair
            if (c->code == ENC_UTF8 && cp >= 0xD800 && cp <= 0xDFFF) {
                // nor any UTF-8 form: its three bytes would not be UTF-8
                uint8_t none[12];
                EXPECT_EQ(c->encode(cp, none), -1) << cp;
                continue;
            }
            uint8_t buf[12] = {};
            int k = c->encode(cp, buf);
            if (k < 0) continue;
            encoded++;
            uint32_t back = 0;
            ASSERT_EQ(c->decode(buf, &back), k) << c->code << " " << cp;
            ASSERT_EQ(back, cp) << c->code;
            ASSERT_LE(k, c->most_bytes);
        }
        int64_t expected = c->code == ENC_ASCII ? 128 : c->code == ENC_WINDOWS_1252 ? 251
                           : c->code == ENC_UTF16LE || c->code == ENC_UTF16BE || c->code == ENC_UTF8 ? 0x110000 - 2048
                                                                                : 0x110000;
        EXPECT_EQ(encoded, expected) << c->code;
    }
    // Windows-1252: its five undefined bytes do not decode; ASCII stops at 127.
    const TextCodec *w = text_codec(ENC_WINDOWS_1252);
    for (int b = 0; b < 256; b++) {
        uint8_t in[8] = {(uint8_t)b};
        uint32_t cp;
        bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        EXPECT_EQ(w->decode(in, &cp) < 1, undefined) << b;
        EXPECT_EQ(text_codec(ENC_ASCII)->decode(in, &cp) < 1, b >= 128) << b;
    }
    uint8_t buf[8];
    EXPECT_EQ(w->encode(0x85, buf), -1) << "C1 controls have no byte";
    EXPECT_EQ(w->encode(0x20AC, buf), 1);
    EXPECT_EQ(buf[0], 0x80);
}

TEST_F(TextFile, DecodingWholeTexts) {
    struct {
        FileBytes bytes;
        int code;
        int flags;
        std::vector<std::u32string> content;  // flags 0: one item
        int ending;
        int type;  // the character type of the text or of its lines
    } cases[] = {
        {{'a', 13, 10, 'b'}, ENC_UTF8, 0, {U"a\nb\n"}, LE_CRLF, ET_CHAR8},
        {{'a', 13, 10, 'b'}, ENC_UTF8, 1, {U"a", U"b"}, LE_CRLF, ET_CHAR8},
        {{'a', 13, 'b', 10}, ENC_UTF8, 0, {U"a\nb\n"}, LE_CR, ET_CHAR8},
        {{'a', 0xC2, 0x85, 'b', 13}, ENC_UTF8, 0, {U"a\nb\n"}, LE_NEL, ET_CHAR8},
        {{'a', 11, 'b', 12, 'c'}, ENC_UTF8, 1, {U"a", U"b", U"c"}, LE_NONE, ET_CHAR8},
        {{'a', 0xE2, 0x80, 0xA8, 'b', 0xE2, 0x80, 0xA9}, ENC_UTF8, 0, {U"a\nb\n"}, LE_NONE, ET_CHAR8},
        {{'a', 10, 10, 'b', 10}, ENC_UTF8, 1, {U"a", U"", U"b"}, LE_LF, ET_CHAR8},
        {{10}, ENC_UTF8, 1, {U""}, LE_LF, ET_CHAR8},
        {{}, ENC_UTF8, 1, {}, LE_NONE, ET_CHAR8},
        {{0xE9}, ENC_WINDOWS_1252, 0, {U"é\n"}, LE_NONE, ET_CHAR8},
        {{0x80, 'x'}, ENC_WINDOWS_1252, 0, {U"€x\n"}, LE_NONE, ET_CHAR16},
        {{0xF0, 0x9F, 0x98, 0x80}, ENC_UTF8, 1, {U"\U0001F600"}, LE_NONE, ET_CHAR32},
        {{0x3D, 0xD8, 0, 0xDE, 13, 0, 10, 0}, ENC_UTF16LE, 0, {U"\U0001F600\n"}, LE_CRLF, ET_CHAR32},
        {{0, 0, 0, 'a'}, ENC_UTF32BE, 0, {U"a\n"}, LE_NONE, ET_CHAR8},
    };
    for (auto &c : cases) {
        FileBytes b = c.bytes;
        b.resize(b.size() + 6);
        Held out;
        int ending = -1;
        AplErr e = apl_catch([&] {
            text_decode(b.data(), (int64_t)c.bytes.size(), text_codec(c.code), c.flags, &ending, out.slot());
        });
        ASSERT_FALSE(e.raised) << e.detail;
        EXPECT_EQ(ending, c.ending);
        Word *a = out.array();
        if (c.flags == 0) {
            EXPECT_EQ(testheap_text(a), c.content[0]);
            EXPECT_EQ(ws_elem_type(a), c.type);
            continue;
        }
        ASSERT_EQ(ws_elem_type(a), ET_POINTER);
        ASSERT_EQ(ws_array_count(a), (Word)c.content.size());
        for (size_t i = 0; i < c.content.size(); i++) {
            Word *line = ws_ptr(ws_array_data(a)[i]);
            EXPECT_EQ(testheap_text(line), c.content[i]);
            if (ws_array_count(line)) {
                EXPECT_EQ(ws_elem_type(line), c.type);
            }
        }
        if (c.content.empty()) {
            EXPECT_NE(ws_array_data(a)[0], 0) << "the prototype of no lines";
        }
    }
    // What does not decode, or stops inside a character.
    struct {
        FileBytes bytes;
        int code;
    } bad[] = {
        {{'a', 0xC3}, ENC_UTF8}, {{0xFF, 'a'}, ENC_UTF8}, {{0x41, 0}, ENC_UTF32LE},
        {{0, 0, 0x11, 0}, ENC_UTF32LE}, {{0x3D, 0xD8, 'a', 0}, ENC_UTF16LE},
        {{0x3D, 0xD8}, ENC_UTF16LE}, {{'a', 0x90}, ENC_WINDOWS_1252}, {{0x80}, ENC_ASCII},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, ENC_UTF8},
    };
    for (auto &c : bad) {
        FileBytes b = c.bytes;
        b.resize(b.size() + 6);
        Held out;
        int ending;
        AplErr e = apl_catch([&] {
            text_decode(b.data(), (int64_t)c.bytes.size(), text_codec(c.code), 1, &ending, out.slot());
        });
        EXPECT_EQ(e.number, EN_TRANSLATION) << c.code;
        EXPECT_EQ(e.detail, 364);
    }
}

TEST_F(TextFile, Checksum) {
    uint8_t b[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(text_checksum(b, 0, 0), 0u);
    EXPECT_EQ(text_checksum(b, 4, 0), 0x04030201u);
    EXPECT_EQ(text_checksum(b, 5, 0), 0x04030201u ^ 5u);
    EXPECT_EQ(text_checksum(b, 6, 0), 0x04030201u ^ 0x0605u);
    EXPECT_EQ(text_checksum(b + 4, 2, text_checksum(b, 4, 0)), text_checksum(b, 6, 0));
}

// A FIFO answers its data in the pieces a writer gives it; the reader takes all of it.
TEST_F(TextFile, ReadingAPipe) {
    std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string line(99, 'x');
    line += '\n';
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(fifo.c_str(), O_WRONLY);
        for (int i = 0; i < 50; i++) {
            if (write(fd, line.data(), line.size()) < 0) _exit(1);
            usleep(200);
        }
        _exit(0);
    }
    Held content;
    int ending = -1;
    int64_t modified = -1;
    uint32_t sum = 1;
    std::u32string name = text32(fifo);
    int code = -1;
    AplErr e = apl_catch([&] { code = text_read_file(name.c_str(), 1, 0, content.slot(), &ending, &modified, &sum); });
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(e.raised) << e.detail;
    EXPECT_EQ(code, ENC_UTF8);
    EXPECT_EQ(ending, LE_LF);
    ASSERT_EQ(ws_array_count(content.array()), 50);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(content.array())[49])), std::u32string(99, U'x'));
    std::string all;
    for (int i = 0; i < 50; i++) all += line;
    EXPECT_EQ(sum, text_checksum(reinterpret_cast<const uint8_t *>(all.data()), (int64_t)all.size(), 0));
}

// Streams that never end or never begin: /dev/zero is read no further than the workspace's
// size (WS FULL, not a buffer without end), and a FIFO with no writer waits without blocking
// the session: an interrupt ends the wait.
TEST_F(TextFile, EndlessAndSilentStreams) {
    harness_end();
    harness_begin(8 << 20);  // a small workspace: /dev/zero fills it soon
    Held content;
    int ending = -1;
    std::u32string zero = U"/dev/zero";
    AplErr e = apl_catch([&] { text_read_file(zero.c_str(), 1, 0, content.slot(), &ending, nullptr, nullptr); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
    std::string fifo = path("silent");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::u32string name = text32(fifo);
    intr_weak = 1;  // as the SIGINT handler sets it
    e = apl_catch([&] { text_read_file(name.c_str(), 1, 0, content.slot(), &ending, nullptr, nullptr); });
    intr_weak = 0;
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_INTERRUPT);
}

// The outputs the object layer asks for: the checksum of what was written and read, and the
// file's modification time.
TEST_F(TextFile, ChecksumAndTimeOutputs) {
    std::u32string name = name32("sum.txt");
    Held content(char32_vector(U"héllo\nwörld"));
    uint32_t written = 0, read_sum = 0;
    int64_t bytes = 0, modified = 0;
    ASSERT_FALSE(apl_catch([&] {
        bytes = text_write_file(name.c_str(), content.slot(), 0, ENC_UTF8 | ENC_BOM, LE_LF, &written);
    }).raised);
    std::string disk = read_file(path("sum.txt"));
    EXPECT_EQ(disk, "\xEF\xBB\xBFh\xC3\xA9llo\nw\xC3\xB6rld\n");
    EXPECT_EQ(bytes, (int64_t)disk.size());
    EXPECT_EQ(written, text_checksum(reinterpret_cast<const uint8_t *>(disk.data()), bytes, 0));
    Held back;
    int ending, code = 0;
    ASSERT_FALSE(apl_catch([&] {
        code = text_read_file(name.c_str(), 0, 0, back.slot(), &ending, &modified, &read_sum);
    }).raised);
    EXPECT_EQ(code, ENC_UTF8 | ENC_BOM);
    EXPECT_EQ(read_sum, written);
    struct stat st;
    ASSERT_EQ(stat(path("sum.txt").c_str(), &st), 0);
    EXPECT_EQ(modified, (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec);
}

// Modes and links: a new file's mode follows the umask, a replaced one keeps its own, a link
// at the name stays and its target is replaced; nothing else is left in the folder.
TEST_F(TextFile, WhatAWriteLeaves) {
    mode_t old_mask = umask(027);
    HarnessRun r = harness_run({utf16_text("'a' ⎕NPUT '" + path("new") + "'")});
    umask(old_mask);
    ASSERT_TRUE(r.errors.empty());
    struct stat st;
    ASSERT_EQ(stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    chmod(path("new").c_str(), 0604);
    ASSERT_EQ(symlink("new", path("link").c_str()), 0);
    r = harness_run({utf16_text("'bc' ⎕NPUT '" + path("link") + "' 1")});
    ASSERT_TRUE(r.errors.empty());
    ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(path("new")), "bc\r\n");
    ASSERT_EQ(stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // Without flags the name must be free, a dangling link included.
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    HarnessError e = harness_error(utf16_text("'x' ⎕NPUT '" + path("dangling") + "'"));
    EXPECT_EQ(e.number, 22u);
    EXPECT_EQ(e.detail, 318);
    // A failed encoding touches nothing; a full disk leaves no temporary file.
    e = harness_error(utf16_text("('ñ' 'ASCII') ⎕NPUT '" + path("new") + "' 1"));
    EXPECT_EQ(e.number, EN_TRANSLATION);
    EXPECT_EQ(read_file(path("new")), "bc\r\n");
    cf_test_hook = crash::hook;
    crash::kill_at = 0;
    crash::inject = [](int point, int) { return point == CF_HOOK_BEFORE_WRITE ? ENOSPC : 0; };
    e = harness_error(utf16_text("'longer' ⎕NPUT '" + path("new") + "' 1"));
    cf_test_hook = nullptr;
    EXPECT_EQ(e.number, 21u);
    EXPECT_EQ(e.detail, 332);
    EXPECT_EQ(read_file(path("new")), "bc\r\n");
    std::vector<std::string> left = entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dangling", "link", "new"}));
}

// At every moment a write of 10⁴ lines over an existing file can be killed, the file holds the
// old content or the whole new one, and at most one temporary file is left beside it.
TEST_F(TextFile, EveryCrashMomentOfAReplace) {
    std::string f = path("f.txt");
    std::string old_content = "old\r\n";
    std::string line = "'" + f + "'";
    std::vector<std::u16string> body_lines = {
        u"L←{'line ',⍕⍵}¨⍳10000",
        utf16_text("(⊂L) ⎕NPUT " + line + " 1"),
    };
    std::string new_content;
    for (int i = 1; i <= 10000; i++) new_content += "line " + std::to_string(i) + "\r\n";
    crash::expect_whole_file_at_every_crash([&] { harness_run(body_lines); }, dir, "f.txt", old_content,
                                            new_content);
}

}  // namespace
