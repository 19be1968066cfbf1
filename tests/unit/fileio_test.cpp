// Chunked and buffered file I/O, descriptor kinds and file identity.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cmdline.h"
#include "memory/fileio.h"
#include "testfiles.h"

namespace {

// What the fake channel layer saw and will answer.
struct FakeChannel {
    std::vector<size_t> asks;      // the count of every call
    std::vector<int> failures;     // errno of the next calls' -1 answers (0: do the transfer)
    int64_t short_by = 0;          // a transfer moves this many bytes less
    bool real = true;              // transfer on the descriptor, else only answer the count
    int progress_opened = 0;
    int64_t progress_steps = 0;
};
FakeChannel fake;

int64_t fake_answer(size_t n) {
    if (!fake.failures.empty()) {
        int e = fake.failures.front();
        fake.failures.erase(fake.failures.begin());
        if (e) {
            errno = e;
            return -1;
        }
    }
    return (int64_t)n - fake.short_by;
}

int64_t fake_write(int d, const void *p, size_t n) {
    fake.asks.push_back(n);
    int64_t k = fake_answer(n);
    if (k > 0 && fake.real) return chan_write(d, p, (size_t)k);
    return k;
}

int64_t fake_read(int d, void *p, size_t n) {
    fake.asks.push_back(n);
    int64_t k = fake_answer(n);
    if (k > 0 && fake.real) return chan_read(d, p, (size_t)k);
    return k;
}

ProgressBar *fake_progress(int64_t steps) {
    fake.progress_opened++;
    fake.progress_steps = steps;
    return nullptr;
}

class FileIo : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeChannel();
        fileio_hooks = {fake_read, fake_write, fake_progress, nullptr, nullptr};
        bufio_discard();
        channel_buffer.d = 0;
        channel_buffer.mode = BUFIO_NONE;
        path = test_temp_root() + "/quorva_fileio_XXXXXX";
        fd = mkstemp(path.data());
    }
    void TearDown() override {
        bufio_discard();
        channel_buffer.d = 0;
        fileio_hooks_reset();
        close(fd);
        unlink(path.c_str());
    }
    void fill(size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; i++) bytes[i] = (uint8_t)i;
        ASSERT_EQ(pwrite(fd, bytes.data(), n, 0), (ssize_t)n);
    }
    int fd = -1;
    std::string path;
};

TEST_F(FileIo, ChunkedWritePiecesAndRetries) {
    struct Case {
        const char *name;
        size_t n;
        std::vector<int> failures;
        int64_t result;
        std::vector<size_t> asks;
    };
    const size_t P = FILEIO_PIECE, S = FILEIO_SMALL_PIECE;
    const std::vector<Case> cases = {
        {"one small piece", 10, {}, 10, {10}},
        {"two pieces", P + 7, {}, (int64_t)P + 7, {P, 7}},
        {"EINTR and EAGAIN retry the same piece", 100, {EINTR, EAGAIN}, 100, {100, 100, 100}},
        {"disk full, then small pieces", P + 1, {ENOSPC}, (int64_t)P + 1,
         {P, S}},  // the rest follows in pieces of 4096
        {"disk full twice", 2 * P, {ENOSPC, ENOSPC}, -1, {P, S}},
    };
    for (const Case &c : cases) {
        fake = FakeChannel();
        fake.real = false;
        fake.failures = c.failures;
        std::vector<uint8_t> data(c.n);
        EXPECT_EQ(file_write_chunked(fd, data.data(), (int64_t)c.n, 1), c.result) << c.name;
        ASSERT_GE(fake.asks.size(), c.asks.size()) << c.name;
        for (size_t i = 0; i < c.asks.size(); i++) EXPECT_EQ(fake.asks[i], c.asks[i]) << c.name;
        if (std::string(c.name) == "disk full, then small pieces") {
            EXPECT_EQ(fake.asks.size(), 1 + (P + 1 + S - 1) / S) << c.name;
        }
    }
    // Writing nothing more ends the transfer with what was written.
    fake = FakeChannel();
    fake.real = false;
    fake.short_by = (int64_t)P;
    std::vector<uint8_t> data(2 * P);
    EXPECT_EQ(file_write_chunked(fd, data.data(), (int64_t)data.size(), 0), 0);
}

TEST_F(FileIo, ProgressBarOnlyForLongTransfers) {
    fake.real = false;
    std::vector<uint8_t> data(3 * FILEIO_PIECE);
    file_write_chunked(fd, data.data(), 10, 1);
    EXPECT_EQ(fake.progress_opened, 0);
    file_write_chunked(fd, data.data(), (int64_t)data.size(), 0);
    EXPECT_EQ(fake.progress_opened, 0);
    file_write_chunked(fd, data.data(), (int64_t)data.size(), 1);
    EXPECT_EQ(fake.progress_opened, 1);
    EXPECT_EQ(fake.progress_steps, 3);
    file_read_progress(fd, data.data(), (int64_t)data.size());
    EXPECT_EQ(fake.progress_opened, 2);
}

TEST_F(FileIo, ChunkedReadStopsAtEndOfFile) {
    fill(204800);
    std::vector<uint8_t> data(300 * 1024);
    EXPECT_EQ(file_read_chunked(fd, data.data(), (int64_t)data.size(), 0), 204800);
    EXPECT_EQ(data[204799], (uint8_t)204799);
}

TEST_F(FileIo, WholeTransfersInIntMaxPieces) {
    fake.real = false;
    const int64_t M = FILEIO_WHOLE_PIECE;
    uint8_t byte;  // never touched: the fake moves nothing
    EXPECT_EQ(file_read_all(fd, &byte, 2 * M + 5), 2 * M + 5);
    EXPECT_EQ(fake.asks, (std::vector<size_t>{(size_t)M, (size_t)M, 5}));
    fake = FakeChannel();
    fake.real = false;
    fake.short_by = 1;  // a short piece ends the transfer
    EXPECT_EQ(file_write_all(fd, &byte, 2 * M + 5), M - 1);
    EXPECT_EQ(fake.asks.size(), 1u);
    EXPECT_TRUE(fd_is_written(fd));
    fake = FakeChannel();
    fake.real = false;
    fake.failures = {EIO};
    EXPECT_EQ(file_read_all(fd, &byte, 7), -1);
}

TEST_F(FileIo, BufferedReadFillsToKilobyteBoundaries) {
    fill(4096);
    struct Case {
        off_t at;
        int64_t want;
        size_t fill;
    };
    for (Case c : {Case{1020, 4, 4}, Case{1020, 10, 1028}, Case{0, 1, 1024}, Case{100, 3000, 3996}}) {
        bufio_discard();
        fake.asks.clear();
        lseek(fd, c.at, SEEK_SET);
        uint8_t out[4096];
        EXPECT_EQ(bufio_read(fd, out, c.want), c.want) << c.at << " " << c.want;
        ASSERT_EQ(fake.asks.size(), 1u);
        EXPECT_EQ(fake.asks[0], c.fill) << c.at << " " << c.want;
        EXPECT_EQ(out[0], (uint8_t)c.at);
    }
    // The next read comes from the buffer; more than a buffer goes direct.
    bufio_discard();
    lseek(fd, 1020, SEEK_SET);
    uint8_t out[8192];
    EXPECT_EQ(bufio_read(fd, out, 1), 1);
    fake.asks.clear();
    EXPECT_EQ(bufio_read(fd, out, 2), 2);
    EXPECT_TRUE(fake.asks.empty());
    EXPECT_EQ(out[1], (uint8_t)1022);
    EXPECT_EQ(bufio_discard(), 1);
    EXPECT_EQ(bufio_discard(), 0);
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(bufio_read(fd, out, 5000), 4096);
}

TEST_F(FileIo, BufferedReadOfAPipe) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "abcdef", 6), 6);
    uint8_t out[8];
    EXPECT_EQ(bufio_read(p[0], out, 2), 2);  // the 6 waiting bytes fill the buffer
    EXPECT_EQ(fake.asks, (std::vector<size_t>{6}));
    EXPECT_EQ(bufio_read(p[0], out + 2, 4), 4);
    EXPECT_EQ(std::string((char *)out, 6), "abcdef");
    ASSERT_EQ(write(p[1], "xyz", 3), 3);
    bufio_drain_input(p[0]);
    EXPECT_EQ(fd_bytes_available(p[0]), 0);
    bufio_discard();
    close(p[0]);
    close(p[1]);
}

TEST_F(FileIo, BufferedWrite) {
    std::vector<uint8_t> data(5000, 'x');
    EXPECT_EQ(bufio_write(fd, data.data(), 5000), 5000);
    EXPECT_EQ(fake.asks, (std::vector<size_t>{4096, 904}));
    fake.asks.clear();
    EXPECT_EQ(bufio_write(fd, "abc", 3), 3);
    EXPECT_TRUE(fake.asks.empty());
    EXPECT_EQ(bufio_flush(), 0);
    EXPECT_EQ(fake.asks, (std::vector<size_t>{3}));
    struct stat st;
    fstat(fd, &st);
    EXPECT_EQ(st.st_size, 5003);
    // A short write is a full disk.
    bufio_write(fd, "abc", 3);
    fake.short_by = 1;
    errno = 0;
    EXPECT_EQ(bufio_flush(), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(bufio_discard(), 0);
    // Another descriptor flushes the buffer first.
    fake.short_by = 0;
    bufio_write(fd, "abc", 3);
    fake.asks.clear();
    int other = open("/dev/null", O_WRONLY);
    bufio_write(other, "de", 2);
    EXPECT_EQ(fake.asks, (std::vector<size_t>{3}));
    bufio_discard();
    close(other);
}

// The dying process is a fresh one: threads an earlier test left (a ⎕NA worker) would make the
// leak checker of a forked child change its exit code.
TEST_F(FileIo, FlushWithUnreadInputIsASystemError) {
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fill(100);
    uint8_t out[4];
    bufio_read(fd, out, 4);
    EXPECT_EXIT(bufio_flush(), ::testing::ExitedWithCode(3), "Syserror: 28 code: ");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(FileIo, SetSizeKeepsThePosition) {
    fill(100);
    lseek(fd, 30, SEEK_SET);
    EXPECT_EQ(file_set_size(fd, 50), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 30);
    EXPECT_EQ(file_size_or_available(fd), 50);
    EXPECT_EQ(file_set_size(fd, 5000), 0);
    EXPECT_EQ(file_size_or_available(fd), 5000);
    EXPECT_EQ(file_set_size(-1, 5), -1);
}

TEST_F(FileIo, KindsAndIdentity) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int nul = open("/dev/null", O_RDWR);
    EXPECT_EQ(fd_kind(p[0]), FD_PIPE);
    EXPECT_EQ(fd_kind(fd), FD_DISK);
    EXPECT_EQ(fd_kind(nul), FD_CONSOLE);
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    EXPECT_EQ(file_size_or_available(p[0]), 3);
    EXPECT_EQ(fd_bytes_available(p[0]), 3);

    FileIdentity id;
    struct stat st;
    fstat(fd, &st);
    EXPECT_EQ(file_identity(fd, &id, identity_by_index), FID_BY_INDEX);
    EXPECT_EQ(id.kind, (uint32_t)FID_BY_INDEX);
    EXPECT_EQ(((uint64_t)id.id_high << 32) | id.id_low, (uint64_t)st.st_ino);
    EXPECT_EQ(file_identity(fd, &id, identity_by_time), FID_BY_TIME);
    EXPECT_EQ(file_identity(p[0], &id, identity_by_index), 0);
    EXPECT_EQ(id.kind, (uint32_t)FID_PIPE);
    EXPECT_EQ(file_identity(nul, &id, identity_by_index), 0);
    EXPECT_EQ(id.kind, (uint32_t)FID_CONSOLE);
    EXPECT_EQ(file_identity(999, &id, identity_by_index), EBADF);
    EXPECT_EQ(id.kind, (uint32_t)FID_FAILED);
    EXPECT_EQ(id.volume, (uint32_t)EBADF);
    close(p[0]);
    close(p[1]);
    close(nul);
}

TEST_F(FileIo, IdentityByNameNoticesARewrite) {
    fill(10);
    std::u16string name(path.begin(), path.end());
    FileIdentity a = file_identity_by_name(name.c_str());
    EXPECT_EQ(a.kind, (uint32_t)FID_BY_TIME);
    EXPECT_EQ(a.size_low, 10u);
    usleep(20000);
    ASSERT_EQ(pwrite(fd, "zz", 2, 0), 2);  // same size, rewritten in place
    FileIdentity b = file_identity_by_name(name.c_str());
    EXPECT_TRUE(a.id_high != b.id_high || a.id_low != b.id_low);
    EXPECT_EQ(a.volume, b.volume);
    FileIdentity missing = file_identity_by_name(u"/nonexistent/quorva");
    EXPECT_EQ(missing.kind, (uint32_t)FID_FAILED);
    EXPECT_EQ(missing.volume, (uint32_t)ENOENT);
}

TEST(FileIoConsole, StandardStreamOnNul) {
    pid_t child = fork();
    if (child == 0) {
        int ok = cmdline_redirect(u"NUL", nullptr, 1, REDIR_OUTPUT);
        _exit(ok == 0 ? stdio_is_console(1, 0) * 10 + stdio_is_console(1, 3) : 99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 10);  // a console for the session, not a terminal
}

}  // namespace
