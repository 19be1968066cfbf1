// Descriptor text records: byte-order marks, readers and writers of every encoding, line ends
// and the encoding names.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "session/fdio.h"
#include "testfiles.h"

namespace {

// o moved to a free descriptor below 10, so that the record table is used (o itself when none
// is free: the caller skips).
int fdio_low_fd(int o) {
    for (int fd = 3; fd < FD_IO_RECORDS; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            dup2(o, fd);
            close(o);
            return fd;
        }
    return o;
}

bool fdio_room() {
    for (int fd = 3; fd < FD_IO_RECORDS; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) return true;
    return false;
}
#define FDIO_NEED_ROOM() \
    if (!fdio_room()) GTEST_SKIP() << "no free descriptor below 10"

// A temporary file holding bytes, open for reading and writing at offset 0, on a descriptor
// below 10.
struct FdioFile {
    std::string path;
    int fd = -1;
    explicit FdioFile(const std::string &bytes) {
        static std::string dir = test_temp_dir("fdio_test_");
        path = dir + "/f";
        write_file(path, bytes);
        int o = open(path.c_str(), O_RDWR);
        fd = fdio_low_fd(o);
        fd_io_reset();
    }
    ~FdioFile() {
        close(fd);
        fd_io_reset();
    }
};

std::vector<int32_t> fdio_read_all(int fd) {
    std::vector<int32_t> out;
    for (int32_t c; (c = fd_io_get(fd)) >= 0;) out.push_back(c);
    return out;
}

TEST(FdIo, ByteOrderMarks) {
    FDIO_NEED_ROOM();
    struct Case {
        std::string bytes;
        int encoding;
        std::vector<int32_t> chars;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF" "A\xE2\x82\xAC", FD_ENC_UTF8, {'A', 0x20AC}},
        {std::string("\xFE\xFF\x00\x41\xD8\x01\xDC\x37", 8), FD_ENC_UTF16BE, {'A', 0x10437}},
        {std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), FD_ENC_UTF32LE, {'A'}},
        {std::string("\xFF\xFE\x41\x00", 4), FD_ENC_UTF16LE, {'A'}},
        {std::string("\x00\x00\xFE\xFF\x00\x01\x04\x37", 8), FD_ENC_UTF32BE, {0x10437}},
        {"AB", FD_ENC_UTF8, {'A', 'B'}},
        {"", FD_ENC_UTF8, {}},
    };
    for (const Case &c : cases) {
        FdioFile f(c.bytes);
        FdIoRecord *r = fd_io_record(f.fd);
        EXPECT_EQ(r->encoding, c.encoding) << c.bytes;
        EXPECT_EQ(fdio_read_all(f.fd), c.chars) << c.bytes;
    }
    // UTF-16LE is left just after its two mark bytes; no mark leaves the position as it was.
    {
        FdioFile f(std::string("\xFF\xFE\x41\x00", 4));
        fd_io_record(f.fd);
        EXPECT_EQ(lseek(f.fd, 0, SEEK_CUR), 2);
    }
    {
        FdioFile f("xyz");
        lseek(f.fd, 1, SEEK_SET);
        fd_io_record(f.fd);
        EXPECT_EQ(lseek(f.fd, 0, SEEK_CUR), 1);
    }
    // A pipe cannot seek: no mark is read and it is UTF-8.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "\xFF\xFE\x41", 3), 3);
    close(p[1]);
    int in = fdio_low_fd(p[0]);
    fd_io_reset();
    EXPECT_EQ(fd_io_record(in)->encoding, FD_ENC_UTF8);
    EXPECT_EQ(fdio_read_all(in), (std::vector<int32_t>{0xFFFD, 0xFFFD, 'A'}));
    close(in);
    fd_io_reset();
}

TEST(FdIo, Utf8ReaderTakesShortestFormsOnly) {
    FDIO_NEED_ROOM();
    struct Case {
        std::string bytes;
        std::vector<int32_t> chars;
    };
    const Case cases[] = {
        {"\xC3\xA9\xF0\x90\x90\xB7", {0xE9, 0x10437}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                   // overlong lead
        {"\xE0\x80\xAF", {0xFFFD}},                       // overlong three bytes
        {"\xED\xA0\x80", {0xFFFD}},                       // a surrogate
        {"\xF4\x90\x80\x80", {0xFFFD}},                   // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // five bytes
        {"\xE2\x82" "A", {0xFFFD, 'A'}},                  // a cut sequence keeps the next byte
        {"\xE2\x82", {0xFFFD}},                           // cut by the end
    };
    for (const Case &c : cases) {
        FdioFile f(c.bytes);
        fd_io_set_format(f.fd, FD_ENC_UTF8, 0);
        EXPECT_EQ(fdio_read_all(f.fd), c.chars) << c.bytes;
    }
}

TEST(FdIo, WritersAndLineEnds) {
    FDIO_NEED_ROOM();
    struct Case {
        int encoding, eol;
        std::vector<char32_t> chars;
        std::string bytes;
    };
    const Case cases[] = {
        {FD_ENC_UTF16BE, 0, {0x10437}, std::string("\xD8\x01\xDC\x37", 4)},
        {FD_ENC_UTF16LE, 0, {0x10437}, std::string("\x01\xD8\x37\xDC", 4)},
        {FD_ENC_UTF32LE, 0, {0x10437}, std::string("\x37\x04\x01\x00", 4)},
        {FD_ENC_UTF32BE, 0, {'A'}, std::string("\x00\x00\x00\x41", 4)},
        {FD_ENC_UTF8, 0, {0x20AC}, "\xE2\x82\xAC"},
        {FD_ENC_UTF8, 0, {0xD800, 0x110000}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {FD_ENC_UTF16LE, 0, {0xDC00}, std::string("\xFD\xFF", 2)},
        {FD_ENC_ASCII, 0, {'a', 0xE9}, "a?"},
        {FD_ENC_UTF8, 0, {'a', 13}, "a\r\n"},
        {FD_ENC_UTF8, 2, {13}, "\r\n"},
        {FD_ENC_UTF8, 1, {13}, "\n"},
        {FD_ENC_UTF8, 3, {13}, "\xC2\x85"},
        {FD_ENC_UTF16LE, 3, {13}, std::string("\x85\x00", 2)},
        {FD_ENC_UTF16BE, 1, {13}, std::string("\x00\x0A", 2)},
    };
    for (const Case &c : cases) {
        FdioFile f("");
        fd_io_set_format(f.fd, c.encoding, c.eol);
        for (char32_t ch : c.chars) EXPECT_EQ(fd_io_put(f.fd, ch), 4);
        fd_io_flush(f.fd);
        EXPECT_EQ(read_file(f.path), c.bytes) << c.encoding << " " << c.eol;
    }
    // Line-end mode 4 writes no line end; the record buffers until the line ends.
    FdioFile f("");
    fd_io_set_format(f.fd, FD_ENC_UTF8, 4);
    EXPECT_EQ(fd_io_put(f.fd, 13), -1);
    fd_io_set_format(f.fd, FD_ENC_UTF8, 1);
    EXPECT_EQ(fd_io_put(f.fd, 'x'), 4);
    EXPECT_EQ(read_file(f.path), "");
    EXPECT_EQ(fd_io_put(f.fd, 13), 4);
    EXPECT_EQ(read_file(f.path), "x\n");
}

TEST(FdIo, EncodingNames) {
    FDIO_NEED_ROOM();
    fd_io_reset();
    EXPECT_EQ(fd_io_set_encoding("UTF-16LE", 3, 0), FD_ENC_UTF16LE);
    EXPECT_EQ(fd_io_set_encoding("ASCII", 4, 1), FD_ENC_ASCII);
    EXPECT_EQ(fd_io_set_encoding("utf-16le", 3, 0), -1);
    EXPECT_EQ(fd_io_set_encoding("UTF-8", 3, 5), -1);
    EXPECT_EQ(fd_io_set_encoding("UTF-8", 10, 0), -1);
    EXPECT_EQ(fd_io_set_encoding("UTF-8", -2, 0), -1);
    // -1 sets all ten records.
    EXPECT_EQ(fd_io_set_encoding("UTF-32BE", -1, 1), FD_ENC_UTF32BE);
    for (int fd = 0; fd < FD_IO_RECORDS; fd++) EXPECT_EQ(fd_io_record(fd)->eol, 1);
    // A record in use keeps its reader and writer.
    FdioFile f("");
    fd_io_set_format(f.fd, FD_ENC_UTF16LE, 0);
    FdIoRecord *r = fd_io_record(f.fd);
    FdIoWriter w = r->writer;
    EXPECT_EQ(fd_io_set_encoding("UTF-8", f.fd, 0), FD_ENC_UTF8);
    EXPECT_EQ(r->writer, w);
    EXPECT_EQ(fd_io_put(f.fd, 'A'), 4);
    fd_io_flush(f.fd);
    EXPECT_EQ(read_file(f.path), std::string("A\x00", 2));
    // A descriptor above 9 is UTF-8, written at once.
    int d = fcntl(f.fd, F_DUPFD, 10);
    EXPECT_EQ(fd_io_record(d)->encoding, FD_ENC_UTF8);
    EXPECT_EQ(fd_io_put(d, 0x20AC), 4);
    EXPECT_EQ(read_file(f.path), std::string("A\x00\xE2\x82\xAC", 5));
    close(d);
}

}  // namespace

#undef FDIO_NEED_ROOM
