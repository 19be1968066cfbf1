// File names and file errors: the listing suffix, component-file name validation, the errno
// mapping and the text helpers of the session's searches.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/component/cfformat.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "testheap.h"
#include "testtext.h"

namespace {

TEST(FileNames, ListingSuffix) {
    struct Case {
        std::u32string name;
        const char16_t *suffix;
    } cases[] = {
        {U"CLEAR WS", u""}, {U"CONTINUE", u""}, {U"CLEAR", u"."}, {U"data.qcf", u""},
        {U"continue", u"."}, {U"dir/", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text16(ext_for_listing(c.name.data(), c.name.size())), text16(c.suffix));
}

struct Checked {
    AplErr err;
    std::u32string name;
    int length = -1;
};
Checked check_name(Word arg, const char16_t *ext = u".qcf") {
    Checked c;
    char32_t out[QF_NAME_BUFFER];
    c.err = apl_catch([&] { c.length = qf_name_check(arg, ext, out); });
    if (!c.err.raised) c.name = out;
    return c;
}

TEST(FileNames, ComponentFileNames) {
    testheap_init();
    testheap_make_constants();
    Held a(pk_vector_from_str8("dir/abc   "));
    Checked c = check_name(ws_word(a.array()));
    ASSERT_FALSE(c.err.raised);
    EXPECT_EQ(c.name, U"dir/abc.qcf");
    EXPECT_EQ(c.length, 7);
    Held own(pk_vector_from_str8("  x.dat"));
    c = check_name(ws_word(own.array()));
    EXPECT_EQ(c.name, U"  x.dat") << "leading blanks stay, an extension of its own is kept";
    // 259 characters with an extension of their own pass; 259 more the extension do not.
    std::string long_name(255, 'a');
    Held ok(pk_vector_from_str8((long_name + ".dat").c_str()));
    EXPECT_FALSE(check_name(ws_word(ok.array())).err.raised);
    Held too_long(pk_vector_from_str8(std::string(257, 'a').c_str()));
    c = check_name(ws_word(too_long.array()));
    EXPECT_EQ(c.err.number, 22u);
    EXPECT_EQ(c.err.detail, CFD_INVALID_FILENAME);
    Held barely(pk_vector_from_str8(std::string(255, 'a').c_str()));
    EXPECT_FALSE(check_name(ws_word(barely.array())).err.raised);
    // Bad arguments: FILE NAME ERROR, a matrix RANK ERROR.
    Held blanks(pk_vector_from_str8("    "));
    Held empty(pk_vector_from_str8(""));
    Held number(pk_int_scalar(42));
    for (Word bad : {ws_word(blanks.array()), ws_word(empty.array()), ws_word(number.array())}) {
        c = check_name(bad);
        EXPECT_EQ(c.err.number, 22u);
        EXPECT_EQ(c.err.detail, CFD_INVALID_FILENAME);
    }
    Word *m = pk_alloc_matrix(ET_CHAR8, 1, 2);
    Held matrix(m);
    EXPECT_EQ(check_name(ws_word(m)).err.number, 4u);
    Word *nul = pk_vector_from_str32n(U"a\0b", 3);
    Held with_nul(nul);
    EXPECT_EQ(check_name(ws_word(nul)).err.number, 22u) << "a NUL would cut the name";
}

TEST(FileNames, ErrnoMapping) {
    struct Case {
        int e;
        uint32_t number;
    } cases[] = {
        {ENOENT, 22}, {EEXIST, 22}, {ENOTDIR, 22}, {EISDIR, 22}, {EINVAL, 22},
        {ENAMETOOLONG, 22}, {EIO, 26}, {ENOMEM, 30}, {ENFILE, 30}, {EMFILE, 30},
        {EFBIG, 21}, {ENOSPC, 21}, {EACCES, 19}, {EPERM, 19}, {ENOTEMPTY, 19}, {EBUSY, 19},
        {EDEADLK, 26}, {EMLINK, 30}, {ENOLCK, 30},
    };
    for (const Case &c : cases) EXPECT_EQ(file_errno_error(c.e), c.number) << c.e;
    // On an open descriptor the name group is FILE ACCESS ERROR; the rest maps alike.
    for (const Case &c : cases)
        EXPECT_EQ(file_io_errno_error(c.e), c.number == 22 ? 19u : c.number) << c.e;
    EXPECT_EQ(file_os_word(ENOENT), (uint64_t)ENOENT << 32 | 1);
}

TEST(FileNames, TextHelpers) {
    EXPECT_EQ(str32_icmp_n(U"abc", U"ABD", 2), 0);
    EXPECT_EQ(str32_icmp_n(U"abc", U"ABD", 3), -1);
    EXPECT_EQ(str32_icmp_n(U"b", U"A", 1), 1);
    EXPECT_EQ(str32_icmp_n(U"a", U"a", 5), 0) << "ends at the NUL";
    EXPECT_EQ(str32_icmp_n(U"[", U"{", 1), -1) << "only letters fold";
    for (char32_t c : {U'0', U'Z', U'q', U'⎕', U'∆', U'ü', (char32_t)0x24B6})
        EXPECT_EQ(name_char_test(c, 0), 1) << (int)c;
    EXPECT_EQ(name_char_test(U'.', 0), 1);
    EXPECT_EQ(name_char_test(U'.', 1), 0) << "skip 1 drops '.'";
    EXPECT_EQ(name_char_test(U'⎕', 1), 1);
    for (char32_t c : {U' ', U'+', U'ÿ', (char32_t)0x24D0}) EXPECT_EQ(name_char_test(c, 0), 0);
}

}  // namespace
