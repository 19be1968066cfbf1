// The system-name table: its rows, the two indexes and the lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "memory/ws.h"
#include "sysfns/sysnames.h"
#include "testtext.h"

typedef std::u16string Name;

TEST(SysNames, RowsByClass) {
    int counts[4] = {};
    std::set<Name> names;
    std::set<std::pair<int, int>> codes;
    for (const SysNameEntry &e : SysNameTable) {
        ASSERT_GE(e.cls, 0);
        ASSERT_LE(e.cls, 3);
        counts[e.cls]++;
        EXPECT_TRUE(names.insert(e.name).second) << "name twice";
        EXPECT_TRUE(codes.insert({e.code & 0xFF, e.cls}).second) << "code twice";
        EXPECT_LE(Name(e.name).size(), (size_t)SYSNAME_MAX_LENGTH);
    }
    EXPECT_EQ(counts[SYSNAME_FN], 112);
    EXPECT_EQ(counts[SYSNAME_VAR], 23);
    EXPECT_EQ(counts[SYSNAME_NILADIC], 33);
    EXPECT_EQ(counts[SYSNAME_OP], 4);
    // SysVarNameTable holds classes 1 and 2 but THIS and BASE; SysFnNameTable starts with them.
    for (int i = 0; i < SYSNAME_VAR_ROWS; i++) EXPECT_NE(SysVarNameTable[i].cls % 3, 0) << i;
    EXPECT_EQ(text16_or_null(SysFnNameTable[0].name), u"THIS");
    EXPECT_EQ(text16_or_null(SysFnNameTable[1].name), u"BASE");
    // Function token codes run 112-224 (143 has no row); operator token codes 249-252.
    for (const SysNameEntry &e : SysNameTable) {
        int b = e.code & 0xFF;
        if (e.cls == SYSNAME_FN) {
            EXPECT_GE(239 - b, 112);
            EXPECT_LE(239 - b, 224);
            EXPECT_NE(239 - b, 143);
        }
        if (e.cls == SYSNAME_OP) {
            EXPECT_GE(240 + b, 249);
            EXPECT_LE(240 + b, 252);
        }
    }
    // Seven rows are not coloured as system names; one second byte is 5, one 1.
    int unmarked = 0, five = 0, one = 0;
    for (const SysNameEntry &e : SysNameTable) {
        unmarked += (e.code >> 8) == 0;
        five += (e.code >> 8) == 5;
        one += (e.code >> 8) == 1;
    }
    EXPECT_EQ(unmarked, 7);
    EXPECT_EQ(five, 1);
    EXPECT_EQ(one, 1);
}

TEST(SysNames, IndexesSorted) {
    sysname_index_init();
    std::set<int> rows_by_name(SysNameByName, SysNameByName + SYSNAME_ROWS);
    std::set<int> rows_by_code(SysNameByCode, SysNameByCode + SYSNAME_ROWS);
    EXPECT_EQ(rows_by_name.size(), (size_t)SYSNAME_ROWS);
    EXPECT_EQ(rows_by_code.size(), (size_t)SYSNAME_ROWS);
    for (int i = 1; i < SYSNAME_ROWS; i++) {
        EXPECT_LT(Name(SysNameTable[SysNameByName[i - 1]].name), Name(SysNameTable[SysNameByName[i]].name));
        const SysNameEntry &a = SysNameTable[SysNameByCode[i - 1]], &b = SysNameTable[SysNameByCode[i]];
        EXPECT_LT(std::make_pair(a.code & 0xFF, a.cls), std::make_pair(b.code & 0xFF, b.cls));
    }
    // Á (U+00C1) sorts after every ASCII name.
    EXPECT_EQ(text16_or_null(SysNameTable[SysNameByName[SYSNAME_ROWS - 1]].name), u"Á");
}

TEST(SysNames, LookupByName) {
    struct {
        const char16_t *name;
        int found;
        uint32_t code;
        int cls;
    } cases[] = {
        {u"IO", 1, 0x702, SYSNAME_VAR},     {u"io", 0, 0, 0},
        {u"EX", 1, 0x778, SYSNAME_FN},      {u"EXCEPTION", 1, 0x72E, SYSNAME_NILADIC},
        {u"EXC", 0, 0, 0},                  {u"E", 0, 0, 0},
        {u"FMT", 1, 0x775, SYSNAME_FN},     {u"VARIANT", 1, 0x00C, SYSNAME_OP},
        {u"Á", 1, 0x51D, SYSNAME_NILADIC},  {u"A", 1, 0x710, SYSNAME_NILADIC},
        {u"QQUOTE", 1, 0x00C, SYSNAME_VAR}, {u"THIS", 1, 0x731, SYSNAME_NILADIC},
        {u"CSV", 1, 0x70F, SYSNAME_FN},     {u"ARBIN", 1, 0x77F, SYSNAME_FN},
        {u"", 0, 0, 0},                     {u" IO", 0, 0, 0},
        {u"IO ", 0, 0, 0},                  {u"ZZZ", 0, 0, 0},
    };
    for (auto &c : cases) {
        char16_t buffer[40];
        Name(c.name).copy(buffer, 39);
        buffer[Name(c.name).size()] = 0;
        SysNameEntry key = {buffer, 0xDEAD, -7};
        ASSERT_EQ(sysname_lookup(&key), c.found) << text16_or_null(c.name).size();
        EXPECT_EQ(key.name, buffer);  // the caller keeps its own buffer
        if (c.found) {
            EXPECT_EQ(key.code, c.code);
            EXPECT_EQ(key.cls, c.cls);
        } else {
            EXPECT_EQ(key.code, 0xDEADu);  // unchanged
            EXPECT_EQ(key.cls, -7);
        }
    }
}

TEST(SysNames, LookupByCode) {
    struct {
        int code;
        int cls;
        const char16_t *name;  // null: no row
    } cases[] = {
        {12, SYSNAME_VAR, u"QQUOTE"}, {12, SYSNAME_OP, u"VARIANT"}, {11, SYSNAME_VAR, u"QNULL"},
        {2, SYSNAME_VAR, u"IO"},      {0x75, SYSNAME_FN, u"FMT"},   {0x18, SYSNAME_NILADIC, nullptr},
        {14, SYSNAME_VAR, nullptr},   {24, SYSNAME_VAR, nullptr},   {0x60, SYSNAME_FN, nullptr},
        {0x1D, SYSNAME_NILADIC, u"Á"}, {0x2E, SYSNAME_NILADIC, u"EXCEPTION"},
        {0x2E, SYSNAME_FN, u"EXPORT"}, {0x7F, SYSNAME_FN, u"ARBIN"}, {0x0F, SYSNAME_FN, u"CSV"},
        {0x09, SYSNAME_OP, u"R"},     {2, 4, nullptr},              {2, -1, nullptr},
    };
    for (auto &c : cases) {
        SysNameEntry key = {nullptr, (uint32_t)c.code | 0xAB00, c.cls};  // only the low byte counts
        ASSERT_EQ(sysname_lookup(&key), c.name != nullptr) << c.code << "/" << c.cls;
        if (c.name) {
            EXPECT_EQ(text16_or_null(key.name), c.name);
            EXPECT_EQ((int)(key.code & 0xFF), c.code);
        } else {
            EXPECT_EQ(key.name, nullptr);
            EXPECT_EQ(key.code, (uint32_t)c.code | 0xAB00);
        }
    }
    // Every row is found by its own code and class.
    for (const SysNameEntry &e : SysNameTable) {
        SysNameEntry key = {nullptr, e.code & 0xFF, e.cls};
        ASSERT_EQ(sysname_lookup(&key), 1);
        EXPECT_EQ(key.name, e.name);
        EXPECT_EQ(key.code, e.code);
    }
}

TEST(SysNames, Text) {
    EXPECT_EQ(text16_or_null(sysname_text(0x75, SYSNAME_FN)), u"⎕FMT");
    EXPECT_EQ(text16_or_null(sysname_text(0x18, SYSNAME_NILADIC)), u"");
    EXPECT_EQ(text16_or_null(sysname_text(12, SYSNAME_OP)), u"⎕VARIANT");
    EXPECT_EQ(text16_or_null(sysname_text(-1, SYSNAME_FN)), u"");
    EXPECT_EQ(text16_or_null(sysname_text(0x175, SYSNAME_FN)), u"");
    // The handler index of ⎕FMT.
    SysNameEntry key = {u"FMT", 0, 0};
    ASSERT_EQ(sysname_lookup(&key), 1);
    EXPECT_EQ(239 - (int)(key.code & 0xFF), 122);
    // The longest name fits the 32-character buffer.
    size_t longest = 0;
    for (const SysNameEntry &e : SysNameTable) {
        const char16_t *t = sysname_text(e.code & 0xFF, e.cls);
        EXPECT_EQ(Name(t), u"⎕" + Name(e.name));
        longest = std::max(longest, Name(t).size());
    }
    EXPECT_LT(longest, 32u);
}

TEST(SysNames, VariableCodeByName) {
    struct {
        const char *text;
        int type;
        int code;
    } cases[] = {
        {"IO", ET_CHAR8, 2},     {"io", ET_CHAR8, 2},      {"pw", ET_CHAR16, 5},
        {"Dmx", ET_CHAR32, 23},  {"CT", ET_CHARAV, 0},     {"SE", ET_CHAR16, 13},
        {"QNULL", ET_CHAR8, -1}, {"qquote", ET_CHAR8, -1}, {"A", ET_CHAR8, -1},
        {"FMT", ET_CHAR8, -1},   {"VARIANT", ET_CHAR16, -1}, {"I", ET_CHAR8, -1},
        {"IOX", ET_CHAR8, -1},   {"", ET_CHAR8, -1},       {"IO", ET_INT8, -1},
        {"IO", ET_POINTER, -1},  {"WSID", ET_CHAR32, 10},  {"AVU", ET_CHAR16, 19},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", ET_CHAR8, -1},   // 31: looked up, not found
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", ET_CHAR8, -1},  // 32: never a name
    };
    for (auto &c : cases) {
        size_t n = strlen(c.text);
        std::string b(c.text);
        Name w(c.text, c.text + n);
        std::u32string d(c.text, c.text + n);
        const void *t = c.type == ET_CHAR16   ? (const void *)w.data()
                        : c.type == ET_CHAR32 ? (const void *)d.data()
                                              : (const void *)b.data();
        EXPECT_EQ(sysvar_code_by_name(t, c.type, n), c.code) << c.text;
    }
    // The length bounds the name: a longer buffer or an embedded NUL never matches more.
    EXPECT_EQ(sysvar_code_by_name("IOX", ET_CHAR8, 2), 2);
    EXPECT_EQ(sysvar_code_by_name("IO\0", ET_CHAR8, 3), -1);
    const char32_t wide[] = {U'I', U'O' + 0x10000};
    EXPECT_EQ(sysvar_code_by_name(wide, ET_CHAR32, 2), -1);  // no cut to 16 bits
}

TEST(SysNames, VariableNameByNumber) {
    EXPECT_EQ(text16_or_null(sysvar_name_by_number(11)), u"QNULL");
    EXPECT_EQ(text16_or_null(sysvar_name_by_number(21)), u"FR");
    EXPECT_EQ(text16_or_null(sysvar_name_by_number(0)), u"CT");
    for (int n : {14, 24, 25, -1, 256, 0x102}) EXPECT_EQ(sysvar_name_by_number(n), nullptr) << n;
    int rows = 0;
    for (int i = -1; i < 300; i++) rows += sysvar_name_by_number(i) != nullptr;
    EXPECT_EQ(rows, 23);
}
