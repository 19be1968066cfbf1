// The program checksum and the build identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "memory/buildid.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/events.h"
#include "testheap.h"
#include "testtext.h"

namespace {

// The checksum the rule gives: little-endian words, a last partial one padded with zeros.
uint32_t expected_checksum(const std::string &bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4 && i + j < bytes.size(); j++)
            w |= (uint32_t)(uint8_t)bytes[i + j] << (8 * j);
        sum ^= w;
    }
    return sum;
}

TEST(BuildId, ChecksumOfFiles) {
    char dir[] = "/tmp/quorva_buildid_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string big(3 * 4096 + 4093, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + i / 251);
    struct Case {
        const char *name;
        std::string bytes;
        uint32_t sum;
    };
    const Case cases[] = {
        {"five", "\x01\x02\x03\x04\x55", 0x04030201u ^ 0x55u},
        {"empty", "", 0},
        {"a piece of 4093 bytes padded to whole words", std::string(4093, '\x11'), 0x11111100u},
        {"several pieces", big, expected_checksum(big)},
    };
    for (const Case &c : cases) {
        std::string path = std::string(dir) + "/" + c.name;
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), (ssize_t)c.bytes.size());
        close(fd);
        EXPECT_EQ(module_checksum(ascii_u16(path).c_str()), c.sum) << c.name;
        unlink(path.c_str());
    }
    EXPECT_EQ(module_checksum(ascii_u16(std::string(dir) + "/missing").c_str()), 0u);
    rmdir(dir);
    // The running program's checksum is kept: two calls agree.
    EXPECT_EQ(module_checksum(nullptr), module_checksum(nullptr));
}

TEST(BuildId, TextInSlot58) {
    testheap_init();
    testheap_make_constants();
    build_id_store(255);
    Word *v = ws_ptr(root_slot(RT_BUILD_ID));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ws_elem_type(v), ET_INT8);
    EXPECT_EQ(ws_array_count(v), BUILD_ID_BYTES);
    const char *text = reinterpret_cast<const char *>(ws_array_data(v));
    EXPECT_STREQ(text, "BuildID=000000ff");
    for (int i = 16; i < BUILD_ID_BYTES; i++) EXPECT_EQ(text[i], 0) << i;

    // Event 7 remakes it from the running program.
    evt_broadcast(EVT_LOADED);
    char want[18];
    build_id_text(want, module_checksum(nullptr));
    EXPECT_STREQ(reinterpret_cast<const char *>(ws_array_data(ws_ptr(root_slot(RT_BUILD_ID)))),
                 want);
    EXPECT_EQ(build_id_get(), module_checksum(nullptr));  // the test program is not bound
    slot_release(&root_slot(RT_BUILD_ID));
    testheap_free();
}

}  // namespace
