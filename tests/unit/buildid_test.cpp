// The program checksum and the build identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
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

// The fold of the build-id note as the program file holds it, found through the file's own
// headers; false when the file has none.
bool buildid_note_in_file(uint32_t *value) {
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Elf64_Ehdr eh;
    bool found = false;
    if (pread(fd, &eh, sizeof eh, 0) == (ssize_t)sizeof eh)
        for (int h = 0; h < eh.e_phnum && !found; h++) {
            Elf64_Phdr ph;
            if (pread(fd, &ph, sizeof ph, (off_t)(eh.e_phoff + h * sizeof ph)) != (ssize_t)sizeof ph) break;
            if (ph.p_type != PT_NOTE) continue;
            std::string notes(ph.p_filesz, '\0');
            if (pread(fd, notes.data(), notes.size(), (off_t)ph.p_offset) != (ssize_t)notes.size()) break;
            for (size_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
                Elf64_Nhdr nh;
                memcpy(&nh, notes.data() + at, sizeof nh);
                size_t name = (nh.n_namesz + 3) / 4 * 4;
                if (nh.n_type == NT_GNU_BUILD_ID && notes.compare(at + sizeof nh, 4, "GNU", 4) == 0) {
                    *value = expected_checksum(notes.substr(at + sizeof nh + name, nh.n_descsz));
                    found = true;
                    break;
                }
                at += sizeof nh + name + (nh.n_descsz + 3) / 4 * 4;
            }
        }
    close(fd);
    return found;
}

// The identifier is the linker's note, the same as the file holds, when the program has one.
TEST(BuildId, FromTheBuildIdNote) {
    uint32_t want = 0;
    if (buildid_note_in_file(&want))
        EXPECT_EQ(build_id_value(), want);
    else
        EXPECT_EQ(build_id_value(), module_checksum(nullptr));
    EXPECT_EQ(build_id_value(), build_id_value());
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
    build_id_text(want, build_id_value());
    EXPECT_STREQ(reinterpret_cast<const char *>(ws_array_data(ws_ptr(root_slot(RT_BUILD_ID)))),
                 want);
    EXPECT_EQ(build_id_get(), build_id_value());  // the test program is not bound
    slot_release(&root_slot(RT_BUILD_ID));
    testheap_free();
}

}  // namespace
