// Lists of texts in the registry stand-in, and the copy of the machine's language-bar settings
// into the user's key; each test has a settings store of its own in a temporary folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "config.h"
#include "configsandbox.h"
#include "host/system/registry.h"

namespace {

const char16_t LANGBAR_PATH[] = u"SOFTWARE\\Quorva\\Quorva Marlix-64 16.0 Unicode\\LanguageBar";

struct LangBar : ::testing::Test {
    ConfigSandbox sandbox;
    void SetUp() override { ASSERT_TRUE(config_sandbox_begin(&sandbox, "langbar", nullptr)); }
    void TearDown() override { config_sandbox_end(&sandbox); }
    static RegistryKey *make(const char16_t *rootname, const std::u16string &path) {
        RegistryKey *k = nullptr;
        EXPECT_EQ(registry_create(registry_root(rootname), path.c_str(), &k), 0);
        return k;
    }
    static void put(RegistryKey *k, const char16_t *name, const std::u16string &text,
                    int type = REGISTRY_STRING) {
        ASSERT_EQ(registry_set(k, name, type, text.c_str(), (text.size() + 1) * 2), 0);
    }
    // A value's type and its bytes as 16-bit units.
    static std::u16string get(const char16_t *rootname, const std::u16string &path,
                              const char16_t *name, int *type) {
        RegistryKey *k = nullptr;
        if (registry_open(registry_root(rootname), path.c_str(), REGISTRY_READ, &k)) return u"?";
        char16_t buf[256];
        size_t size = sizeof buf;
        int e = registry_query(k, name, type, buf, &size);
        registry_close(k);
        return e ? u"?" : std::u16string(buf, size / 2);
    }
};

TEST_F(LangBar, ListsOfTextsKeepTheirTextsAndEscapes) {
    RegistryKey *k = make(u"HKEY_CURRENT_USER", u"T");
    const std::u16string list(u"one\0a\\0b=c\nd\0\0", 14);
    ASSERT_EQ(registry_set(k, u"list", REGISTRY_MULTI_STRING, list.data(), list.size() * 2), 0);
    // The list ends at its first empty text; an empty list reads back as its two NULs.
    ASSERT_EQ(registry_set(k, u"empty", REGISTRY_MULTI_STRING, u"\0x", 6), 0);
    put(k, u"plain", u"\\m not a list");
    registry_close(k);
    int type = 0;
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", u"T", u"list", &type), list);
    EXPECT_EQ(type, REGISTRY_MULTI_STRING);
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", u"T", u"empty", &type), std::u16string(2, u'\0'));
    EXPECT_EQ(type, REGISTRY_MULTI_STRING);
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", u"T", u"plain", &type), std::u16string(u"\\m not a list", 14));
    EXPECT_EQ(type, REGISTRY_STRING);
}

TEST_F(LangBar, NoMachineKeyWritesNothing) {
    RegistryKey *u = make(u"HKEY_CURRENT_USER", std::u16string(LANGBAR_PATH) + u"\\Elements\\E1");
    put(u, u"kept", u"mine");
    registry_close(u);
    EXPECT_EQ(langbar_copy_to_user(), 0);
    int type = 0;
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", std::u16string(LANGBAR_PATH) + u"\\Elements\\E1", u"kept",
                  &type),
              std::u16string(u"mine", 5));
}

TEST_F(LangBar, MachineKeyReplacesTheUsersWithHelpTextAsAList) {
    std::u16string lb = LANGBAR_PATH, e1 = lb + u"\\Elements\\E1";
    RegistryKey *m = make(u"HKEY_LOCAL_MACHINE", e1);
    put(m, u"help text", u"Sum of ⍵");
    put(m, u"caption", u"+/", REGISTRY_MULTI_STRING);
    uint32_t n = 7;
    ASSERT_EQ(registry_set(m, u"order", REGISTRY_DWORD, &n, 4), 0);
    registry_close(m);
    RegistryKey *top = make(u"HKEY_LOCAL_MACHINE", lb);
    put(top, u"visible", u"1");
    registry_close(top);
    RegistryKey *old = make(u"HKEY_CURRENT_USER", lb + u"\\Elements\\Gone");
    registry_close(old);

    EXPECT_EQ(langbar_copy_to_user(), 1);
    int type = 0;
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", e1, u"help text", &type), std::u16string(u"Sum of ⍵\0\0", 10));
    EXPECT_EQ(type, REGISTRY_MULTI_STRING);
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", e1, u"caption", &type), std::u16string(u"+/", 3));
    EXPECT_EQ(type, REGISTRY_STRING);
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", e1, u"order", &type), std::u16string((const char16_t *)&n, 2));
    EXPECT_EQ(type, REGISTRY_DWORD);
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", lb, u"visible", &type), std::u16string(u"1", 2));
    RegistryKey *k = nullptr;
    EXPECT_EQ(registry_open(registry_root(u"HKEY_CURRENT_USER"), (lb + u"\\Elements\\Gone").c_str(),
                            REGISTRY_READ, &k),
              ENOENT);
    // The machine's own values keep their types.
    EXPECT_EQ(get(u"HKEY_LOCAL_MACHINE", e1, u"help text", &type), std::u16string(u"Sum of ⍵", 9));
    EXPECT_EQ(type, REGISTRY_STRING);
}

TEST_F(LangBar, CopyTreeKeepsTheTargetsValues) {
    RegistryKey *from = make(u"HKEY_LOCAL_MACHINE", u"A"), *sub = make(u"HKEY_LOCAL_MACHINE", u"A\\B\\C");
    put(from, u"x", u"from");
    put(from, u"y", u"new");
    put(sub, u"deep", u"yes");
    registry_close(sub);
    RegistryKey *to = make(u"HKEY_CURRENT_USER", u"Z");
    put(to, u"X", u"kept");
    EXPECT_EQ(reg_copy_tree(from, to), 0);
    registry_close(from);
    registry_close(to);
    int type = 0;
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", u"Z", u"x", &type), std::u16string(u"kept", 5));
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", u"Z", u"y", &type), std::u16string(u"new", 4));
    EXPECT_EQ(get(u"HKEY_CURRENT_USER", u"Z\\B\\C", u"deep", &type), std::u16string(u"yes", 4));
}

}  // namespace
