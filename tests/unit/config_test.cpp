// Settings: the lookup chain, size settings and start-up parameters, field templates, the
// store key and the settings files behind the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app.h"
#include "config.h"
#include "ide/ideoptions.h"
#include "testheap.h"
#include "statuscapture.h"
#include "testfiles.h"

namespace {

const char16_t *const ABSENT = u"<absent>";

std::u16string show(const char16_t *p) { return p ? p : ABSENT; }

// An ASCII view of a text, for failure messages.
std::string ascii(const char16_t *p) {
    std::string s;
    for (; p && *p; p++) s += *p < 128 ? (char)*p : '?';
    return s;
}

// Settings answered by the host callback in tests that feed arbitrary texts.
const char16_t *host_text;
const char16_t *host_lookup(const char16_t *name) {
    return std::u16string(name) == u"N" ? host_text : nullptr;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

std::string read_store(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return f ? s.str() : "<missing>";
}

void write_store(const std::string &path, const std::string &text) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ofstream(path, std::ios::binary) << text;
}

// Every test starts from a plain runtime with nothing set anywhere and a store folder of its
// own, and leaves the globals and the environment as it found them.
struct Settings : ::testing::Test {
    static constexpr const char *ENV_NAMES[] = {
        "MAXWS", "maxws", "INIFILE", "WSPATH", "wspath", "QUORVA", "LOG_FILE",
        "APL_WS_BASEADDR", "THREADS_FLAGS", "N", "XDG_CONFIG_HOME",
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
    const char16_t *saved_cmdline = app_cmdline;
    int saved_runtime = app_runtime, saved_edit = app_edit_only, saved_preview = app_preview;
    int saved_embedded = app_embedded;
    uint32_t saved_flags = app_bound_flags;
    HostLookupFn saved_lookup = app_host_lookup;
    std::string root;  // the store folder's parent, standing in for ~/.config

    void SetUp() override {
        for (const char *n : ENV_NAMES) {
            const char *v = getenv(n);
            saved_env.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(n);
        }
        root = test_temp_dir("quorva-config-");
        ASSERT_NE(root, "/nonexistent");
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        app_cmdline = u"";
        app_runtime = 1;
        app_edit_only = app_preview = app_embedded = 0;
        app_bound_flags = BF_CONSOLE;
        app_host_lookup = nullptr;
        config_store_reset();
    }
    void TearDown() override {
        nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        for (auto &[n, v] : saved_env) {
            if (v) setenv(n.c_str(), v->c_str(), 1);
            else unsetenv(n.c_str());
        }
        app_cmdline = saved_cmdline;
        app_runtime = saved_runtime;
        app_edit_only = saved_edit;
        app_preview = saved_preview;
        app_embedded = saved_embedded;
        app_bound_flags = saved_flags;
        app_host_lookup = saved_lookup;
        config_store_reset();
        ide_options = IDE_OPTIONS_INITIAL;  // the start-up reader reads them
    }
    // Writes go to the program's own key from here on.
    void writable() {
        app_runtime = 0;
        config_store_reset();
    }
    // The settings file of a key: "ROOT/A/B" names the key ROOT\A\B.
    std::string store_file(const std::string &key) { return root + "/quorva/" + key + ".conf"; }
    std::string program_file(const std::string &subkey) {
        std::string p = "HKEY_CURRENT_USER/SOFTWARE/Quorva/Quorva Marlix-64 16.0 Unicode";
        return store_file(subkey.empty() ? p : p + "/" + subkey);
    }
};

// ---- Sizes ----

using ConfigSize = Settings;

TEST_F(ConfigSize, SuffixesScalesAndTheMinimum) {
    const uint64_t K = 1024, MIN = STARTUP_MAXWS_LEAST;
    struct { const char *text; uint64_t bytes; } cases[] = {
        {"512", 512 * K},          {"512K", 512 * K},      {"512k", 512 * K},
        {"512KB", 512 * K},        {"512b", 512 * K},      {"2G", 2 * K * K * K},
        {"2GB", 2 * K * K * K},    {"64M # x", 64 * K * K}, {" 6\t4 m B", 64 * K * K},
        {"64M\n128M", 64 * K * K}, {"1T", K * K * K * K},  {"15E", 15ull << 60},
        {"KB", 0},                 {"0000000000000000512K", 512 * K},  // 20 significant
    };
    for (auto &c : cases) {
        setenv("MAXWS", c.text, 1);
        EXPECT_EQ(config_size_kb(0, 0, u"MAXWS"), c.bytes) << c.text;
        EXPECT_EQ(config_size_kb(MIN, MIN, u"MAXWS"), std::max(c.bytes, MIN)) << c.text;
    }
}

TEST_F(ConfigSize, AbsentGivesTheDefaultUnchanged) {
    EXPECT_EQ(config_size_kb(1 << 20, 99, u"NO_SUCH_SETTING"), 99u);
    EXPECT_EQ(config_size_kb(0, 0, u"MAXWS"), 256u << 20);  // ConfigDefaultTable's 256M
}

TEST_F(ConfigSize, BadValuesEndStartup) {
    const char *bad[] = {
        "1X", "000000000000000000512",  // 21 significant characters
        "16E", "18446744073709551615",  // the product overflows
        "99999999999999999999",         // so does the number itself
        "B", "# only a note",
    };
    for (const char *text : bad) {
        setenv("MAXWS", text, 1);
        EXPECT_EXIT(config_size_kb(0, 0, u"MAXWS"), ::testing::ExitedWithCode(1),
                    "Quorva APL could not initialise because of a bad startup value for MAXWS\\.")
            << text;
    }
}

TEST_F(ConfigSize, SuffixLetters) {
    for (char16_t c : std::u16string(u"EGKMPTegkmpt")) EXPECT_TRUE(size_suffix_is_valid(c));
    for (char16_t c : std::u16string(u"BbXz0 ")) EXPECT_FALSE(size_suffix_is_valid(c));
}

TEST_F(ConfigSize, TextSwitchesUnitsAfterEachLimit) {
    struct { uint64_t bytes; const char16_t *text; } cases[] = {
        {0, u"0 KB"},
        {1048576, u"1024 KB"},  // limits are inclusive
        {1048577, u"1 MB"},
        {10737418240ull, u"10240 MB"},
        {10737418241ull, u"10 GB"},
        {UINT64_MAX, u"17179869183 GB"},
    };
    for (auto &c : cases) {
        char16_t out[SIZE_TEXT_MAX];
        size_t n = size_text(out, c.bytes);
        EXPECT_EQ(std::u16string(out), c.text) << c.bytes;
        EXPECT_EQ(n, std::u16string(c.text).size());
    }
}

// ---- Start-up parameters ----

using SettingsStartup = Settings;

TEST_F(SettingsStartup, ReadsFolderSizesAndThreadFlags) {
    setenv("QUORVA", "  /opt/my q\t # where it lives", 1);  // inner blanks belong to the name
    setenv("MAXWS", "64M", 1);
    setenv("APL_WS_BASEADDR", "1G", 1);
    setenv("THREADS_FLAGS", "5", 1);  // Threads\Flags in its environment form
    startup_params_read();
    EXPECT_EQ(std::u16string(startup_install_dir), u"/opt/my q");
    EXPECT_EQ(startup_maxws, 64u << 20);
    EXPECT_EQ(startup_maxws_shown, 64u << 20);
    EXPECT_EQ(startup_ws_baseaddr, 1u << 30);
    EXPECT_EQ(ide_options.thread_flags, 5);

    // Hosted: MAXWS of the host's command line, else of the host program's settings (none
    // here), else the default; the environment's is not the host's.
    app_embedded = 1;
    unsetenv("THREADS_FLAGS");
    startup_params_read();
    EXPECT_EQ(startup_maxws, STARTUP_MAXWS_LEAST);
    EXPECT_EQ(startup_maxws_shown, STARTUP_MAXWS_LEAST);
    EXPECT_EQ(ide_options.thread_flags, 0);
    const char16_t *saved_line = app_cmdline;
    app_cmdline = u"host MAXWS=96M";
    startup_params_read();
    app_cmdline = saved_line;
    EXPECT_EQ(startup_maxws, 96u << 20);
}

TEST_F(SettingsStartup, FolderOfMoreThan260CharactersEndsStartup) {
    setenv("QUORVA", ("/" + std::string(259, 'q')).c_str(), 1);  // 260: fits
    startup_params_read();
    EXPECT_EQ(std::u16string(startup_install_dir).size(), 260u);
    setenv("QUORVA", ("/" + std::string(260, 'q')).c_str(), 1);
    EXPECT_EXIT(startup_params_read(), ::testing::ExitedWithCode(1),
                "because of a bad startup value for QUORVA\\.");
}

// ---- The lookup chain ----

using ConfigLookup = Settings;

TEST_F(ConfigLookup, BuiltInValuesMatchTheNameExactly) {
    ConfigDefault *maxws = ConfigDefaultTable;
    ASSERT_EQ(std::u16string(maxws->name), u"MAXWS");
    maxws->flag = 0;
    EXPECT_EQ(show(config_value(u"MAXWS")), u"256M");
    EXPECT_EQ(maxws->flag, 1);
    EXPECT_EQ(show(config_default_value(u"maxws")), ABSENT);
    EXPECT_EQ(show(config_value(u"maxws")), ABSENT);
    EXPECT_EQ(show(config_value(u"TMP")), ABSENT);  // an empty built-in value is none
}

TEST_F(ConfigLookup, CommandLineThenEnvironmentThenStoreThenBuiltIn) {
    writable();
    ASSERT_TRUE(config_write_string(u"MAXWS", u"32M"));
    setenv("MAXWS", "128M", 1);
    app_cmdline = u"quorva MAXWS=64M";
    EXPECT_EQ(show(config_value(u"MAXWS")), u"64M");
    app_cmdline = u"quorva";
    EXPECT_EQ(show(config_value(u"MAXWS")), u"128M");
    setenv("MAXWS", "", 1);  // empty counts as absent
    EXPECT_EQ(show(config_value(u"MAXWS")), u"32M");
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    ASSERT_TRUE(reg_delete_value(u"MAXWS", root, base));
    EXPECT_EQ(show(config_value(u"MAXWS")), u"256M");
}

TEST_F(ConfigLookup, CommandLineWords) {
    struct { const char16_t *line, *name, *value; } cases[] = {
        {u"maxws=64M", u"MAXWS", u"64M"},
        {u"x -MAXWS=64M y", u"MAXWS", u"64M"},
        {u"/MaxWS=64M", u"MAXWS", u"64M"},
        {u"XMAXWS=1", u"MAXWS", u""},
        {u"MAXWSX=1", u"MAXWS", u""},
        {u"a-MAXWS=1", u"MAXWS", u""},
        {u"A=1 MAXWS=2", u"MAXWS", u"2"},
        {u"MAXWS=1 MAXWS=2", u"MAXWS", u"1"},
        {u"MAXWS= MAXWS=2", u"MAXWS", u""},  // the first match decides, though empty
        {u"x MAXWS=\"a b\" y", u"MAXWS", u"a b"},
        {u"MAXWS=\"a b c", u"MAXWS", u"a b c"},  // unclosed: the rest of the line
        {u"MAXWS=\"\"", u"MAXWS", u""},
        {u"WSPATH=", u"WSPATH", u""},
        {u"X=A=1", u"A", u""},  // the word before the second '=' is "X=A"
        {u"Threads\\Flags=3", u"threads\\flags", u"3"},
    };
    for (auto &c : cases) {
        app_cmdline = c.line;
        char16_t buf[64] = u"junk";
        size_t n = cmdline_param(c.name, buf, 64);
        EXPECT_EQ(std::u16string(buf), c.value) << ascii(c.line);
        EXPECT_EQ(n, std::u16string(c.value).size());
    }
    app_cmdline = u"MAXWS=123456";
    char16_t small[4];
    EXPECT_EQ(cmdline_param(u"MAXWS", small, 4), 3u);
    EXPECT_EQ(std::u16string(small), u"123");
}

TEST_F(ConfigLookup, EmptyValuesFallThrough) {
    app_cmdline = u"WSPATH=";
    EXPECT_EQ(show(config_value(u"WSPATH")), u".");
    app_cmdline = u"";
    setenv("WSPATH", "", 1);
    EXPECT_EQ(show(config_value(u"WSPATH")), u".");
}

TEST_F(ConfigLookup, EnvironmentNamesAndText) {
    EXPECT_EQ(std::u16string(config_env_name(u"Threads\\Flags")), u"THREADS_FLAGS");
    setenv("THREADS_FLAGS", "7", 1);
    EXPECT_EQ(show(config_value(u"Threads\\Flags")), u"7");
    unsetenv("THREADS_FLAGS");
    setenv("wspath", "exact", 1);
    setenv("WSPATH", "/tmp/\xC3\xA9t\xC3\xA9", 1);
    EXPECT_EQ(show(config_value(u"wspath")), u"exact");
    EXPECT_EQ(show(config_value(u"WSPATH")), u"/tmp/\u00E9t\u00E9");
}

TEST_F(ConfigLookup, HostCallbackComesFirst) {
    app_host_lookup = host_lookup;
    host_text = u"x\u0141";
    app_cmdline = u"N=cmd";
    EXPECT_EQ(show(config_get(u"N")), u"x\u0141");
    EXPECT_EQ(std::string(config_get_narrow("N")), "xA");  // low 8 bits of U+0141
    host_text = nullptr;
    EXPECT_EQ(show(config_get(u"N")), u"cmd");
    app_cmdline = u"";
    EXPECT_EQ(show(config_get(u"N")), ABSENT);
    EXPECT_EQ(config_get_narrow("N"), nullptr);
    EXPECT_EQ(std::string(config_get_narrow("WSPATH")), ".");
}

TEST_F(ConfigLookup, Numbers) {
    app_host_lookup = host_lookup;
    struct {
        const char16_t *text;
        int32_t get_int, checked_rc, checked_out, value_int;
    } cases[] = {
        // text       get_int(9, max 100)  checked(max 100)  config_value_int(9)
        {u"7", 7, 0, 7, 7},
        {u"0", 1, 0, 0, 0},
        {u"-5", 1, -1, -5, -5},
        {u"500", 100, -1, 500, 500},
        {u"100", 100, 0, 100, 100},
        {u"12a", 12, -1, 12, 12},
        {u"  42", 42, 0, 42, 42},
        {u"abc", 1, -1, 0, 0},
        {u"", 9, 0, 77, 9},  // empty: the default, and checked leaves out alone
        {u"99999999999", 100, -1, INT32_MAX, INT32_MAX},
    };
    for (auto &c : cases) {
        host_text = c.text;
        EXPECT_EQ(config_get_int(u"N", 9, 100), c.get_int) << ascii(c.text);
        int32_t out = 77;
        EXPECT_EQ(config_get_int_checked(u"N", &out, 100), c.checked_rc);
        EXPECT_EQ(out, c.checked_out);
    }
    // config_value_int has no host callback: the same texts come from the environment.
    app_host_lookup = nullptr;
    for (auto &c : cases) {
        setenv("N", ascii(c.text).c_str(), 1);
        EXPECT_EQ(config_value_int(u"N", 9), c.value_int) << ascii(c.text);
    }
    unsetenv("N");
    int32_t out = 77;
    EXPECT_EQ(config_get_int_checked(u"N", &out, 100), 0);
    EXPECT_EQ(out, 77);
}

TEST_F(ConfigLookup, LogFileLimit) {
    EXPECT_EQ(std::u32string(config_log_file()), U"nul");
    setenv("LOG_FILE", std::string(1023, 'a').c_str(), 1);
    EXPECT_EQ(std::u32string(config_log_file()).size(), 1023u);
    setenv("LOG_FILE", std::string(1024, 'a').c_str(), 1);
    AplErr e = apl_catch([] { config_log_file(); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_LIMIT);
    EXPECT_EQ(e.source, "shad_getenv");
    EXPECT_EQ(e.line, 171);
    // A character beyond U+FFFF (a surrogate pair in the 16-bit settings) is one code point.
    setenv("LOG_FILE", "/tmp/\xF0\x9D\x95\x8F.log", 1);
    EXPECT_EQ(std::u32string(config_log_file()), U"/tmp/\U0001D54F.log");
    unsetenv("LOG_FILE");
}

// ---- Field templates ----

size_t copy_text(char16_t *out, size_t room, const void *arg) {
    std::u16string s((const char16_t *)arg);
    size_t n = std::min(room, s.size());
    s.copy(out, n);
    return n;
}

size_t angle_field(char16_t *out, size_t room, const char16_t *field, size_t length) {
    std::u16string s = u"<" + std::u16string(field, length) + u">";
    size_t n = std::min(room, s.size());
    s.copy(out, n);
    return n;
}

TEST(ConfigText, ExpandsFieldsThroughTheChain) {
    static const TextField user[] = {{u"USER", u"bob"}, {nullptr, nullptr}};
    static const TextField title[] = {{u"TITLE", u"Main"}, {u"T", u"short"}, {nullptr, nullptr}};
    static const TextFieldTable second = {user, copy_text, nullptr, nullptr};
    static const TextFieldTable first = {title, copy_text, nullptr, &second};
    static const TextFieldTable guarded = {title, copy_text, angle_field, &second};
    struct { const TextFieldTable *tables; const char16_t *tmpl, *out; } cases[] = {
        {&first, u"[{TITLE}]", u"[Main]"},
        {&first, u"{title}{t}", u"Mainshort"},
        {&first, u"{USER}", u"bob"},  // found in the next table
        {&first, u"a{{b", u"a{{b"},
        {&first, u"{{TITLE}}", u"{{TITLE}}"},
        {&first, u"x{NOPE}y", u"xy"},  // formatted by nobody: nothing written
        {&first, u"{TITLEX}{}", u""},
        {&first, u"x{TITLE", u"x{TITLE"},  // no closing brace: no field
        {&first, u"}{", u"}{"},
        {&guarded, u"{NOPE}", u"<NOPE>"},
        {&guarded, u"{USER}", u"<USER>"},  // the fallback ends the search
        {&guarded, u"{Title}", u"Main"},
        {nullptr, u"a{TITLE}b", u"ab"},
    };
    for (auto &c : cases) {
        char16_t out[64];
        size_t n = text_expand_fields(c.tmpl, out, 64, c.tables);
        EXPECT_EQ(std::u16string(out), c.out) << ascii(c.tmpl);
        EXPECT_EQ(n, std::u16string(c.out).size());
    }
}

TEST(ConfigText, StopsOneCharacterBeforeCapacity) {
    static const TextField title[] = {{u"TITLE", u"Main"}, {nullptr, nullptr}};
    static const TextFieldTable table = {title, copy_text, nullptr, nullptr};
    struct { size_t capacity; const char16_t *out; } cases[] = {
        {1, u""}, {3, u"Ma"}, {5, u"Main"}, {6, u"Mainx"}, {64, u"Mainxyz{{"},
    };
    for (auto &c : cases) {
        char16_t out[64];
        std::fill(out, out + 64, u'#');
        EXPECT_EQ(text_expand_fields(u"{TITLE}xyz{{", out, c.capacity, &table),
                  std::u16string(c.out).size());
        EXPECT_EQ(std::u16string(out), c.out) << c.capacity;
    }
}

// ---- The store key ----

using StoreKey = Settings;

RegistryKey *root_named(const char16_t *name) {
    for (ConfigRoot *r = ConfigRootTable; r->name; r++)
        if (std::u16string(r->name) == name) return r->handle;
    return nullptr;
}

TEST_F(StoreKey, RuntimeWithoutIniFileHasTheEmptyStore) {
    RegistryKey *root = nullptr;
    EXPECT_EQ(std::u16string(config_store_key(&root)), u" ");
    EXPECT_EQ(root, root_named(u"HKEY_CURRENT_USER"));
    EXPECT_NE(root, nullptr);
    EXPECT_EQ(show(config_value(u"INIFILE")), ABSENT);
    EXPECT_FALSE(config_store_exists());
    // A runtime writes nothing; were the flag cleared later, writes to the empty store fail
    // rather than make a key called " ".
    EXPECT_NE(reg_write_string(u"V", u"x", root, config_store_key(nullptr)), 0);
    app_runtime = 0;
    status_capture_begin();
    EXPECT_EQ(reg_write_string(u"V", u"x", root, config_store_key(nullptr)), 0);
    EXPECT_EQ(status_capture_end(),
              "Could not add V to the registry section HKEY_CURRENT_USER\\ .\n");
}

TEST_F(StoreKey, OthersUseTheProgramsKey) {
    struct { int runtime, edit, preview; uint32_t flags; const char16_t *inifile; } cases[] = {
        {0, 0, 0, BF_CONSOLE, CONFIG_PROGRAM_KEY},
        {1, 1, 0, BF_CONSOLE, CONFIG_PROGRAM_KEY},
        {1, 0, 1, BF_CONSOLE, CONFIG_PROGRAM_KEY},
        {0, 0, 0, BF_CONSOLE | BF_QUIET, ABSENT},  // a quiet runtime shows no INIFILE
    };
    for (auto &c : cases) {
        app_runtime = c.runtime;
        app_edit_only = c.edit;
        app_preview = c.preview;
        app_bound_flags = c.flags;
        config_store_reset();
        EXPECT_EQ(std::u16string(config_store_key(nullptr)), CONFIG_PROGRAM_KEY);
        EXPECT_EQ(show(config_value(u"INIFILE")), c.inifile);
    }
}

TEST_F(StoreKey, IniFileChoosesRootAndPath) {
    struct { const char16_t *inifile; const char16_t *root, *path; } cases[] = {
        {u"hkey_local_machine\\software\\x", u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\X"},
        {u"\\\\HKEY_USERS\\A", u"HKEY_USERS", u"A"},
        {u"software\\y", u"HKEY_CURRENT_USER", u"SOFTWARE\\Y"},
        {u"HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT", u""},
    };
    for (auto &c : cases) {
        std::u16string line = u"quorva INIFILE=\"" + std::u16string(c.inifile) + u"\"";
        app_cmdline = line.c_str();
        config_store_reset();
        RegistryKey *root = nullptr;
        EXPECT_EQ(std::u16string(config_store_key(&root)), c.path);
        EXPECT_EQ(root, root_named(c.root));
        char16_t shown[8] = u"junk";
        EXPECT_EQ(show(config_stored_value(u"INIFILE", shown, 8)), ABSENT);  // not in a runtime
    }
}

TEST_F(StoreKey, IniFileLengths) {
    std::u16string line = u"INIFILE=" + std::u16string(300, u'k');
    app_cmdline = line.c_str();
    EXPECT_EQ(std::u16string(config_store_key(nullptr)).size(), 255u);
    app_cmdline = u"";
    setenv("INIFILE", std::string(300, 'e').c_str(), 1);
    config_store_reset();
    EXPECT_EQ(std::u16string(config_store_key(nullptr)), std::u16string(254, u'E'));
}

TEST_F(StoreKey, QuorvaIsTheProgramsFolderWhenUnset) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string folder(exe, (size_t)n);
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(show(config_value(u"QUORVA")), std::u16string(folder.begin(), folder.end()));
    EXPECT_EQ(show(module_folder()), std::u16string(folder.begin(), folder.end()));
}

// ---- The settings files ----

using StoreFile = Settings;

TEST_F(StoreFile, StringsRoundTrip) {
    writable();
    const char16_t *texts[] = {
        u"plain", u"two\nlines\n", u"back\\slash\\n", u"=eq=ual", u"\\x41", u"trailing\\",
        u"\u00FC\u20AC\U0001F600", u"cr\r", u"",
    };
    for (const char16_t *t : texts) {
        ASSERT_TRUE(config_write_string(u"T\\V", t));
        char16_t out[64] = u"junk";
        EXPECT_EQ(std::u16string(config_read_string(u"T\\V", out, 64)), t);
    }
    ASSERT_TRUE(config_write_string(u"T\\V", u"two\nlines\\"));
    EXPECT_EQ(read_store(program_file("T")), "V=two\\nlines\\\\\n");
}

TEST_F(StoreFile, BinaryRoundTrips) {
    writable();
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    const uint8_t bytes[] = {0, 1, 0xFF, '\n', '\\', '='};
    ASSERT_TRUE(reg_write_binary(u"Bin\\B", bytes, sizeof bytes, root, base));
    EXPECT_EQ(read_store(program_file("Bin")), "B=\\x0001ff0a5c3d\n");
    uint8_t out[16] = {};
    EXPECT_EQ(reg_read_value(u"Bin\\B", nullptr, 0, root, base), sizeof bytes);
    EXPECT_EQ(reg_read_value(u"Bin\\B", out, sizeof out, root, base), sizeof bytes);
    EXPECT_EQ(memcmp(out, bytes, sizeof bytes), 0);
    EXPECT_EQ(reg_read_value(u"Bin\\B", out, 3, root, base), 0u);  // does not fit
    ASSERT_TRUE(reg_write_binary(u"Bin\\E", bytes, 0, root, base));
    EXPECT_EQ(reg_read_value(u"Bin\\E", nullptr, 0, root, base), 0u);
    EXPECT_EQ(read_store(program_file("Bin")), "B=\\x0001ff0a5c3d\nE=\\x\n");
}

TEST_F(StoreFile, ValuePathsAndCase) {
    writable();
    write_store(program_file("Captions"), "# kept\nMESSAGEBOX=hello\nbroken line\n");
    EXPECT_EQ(show(config_value(u"Captions\\MESSAGEBOX")), u"hello");
    EXPECT_EQ(show(config_value(u"CAPTIONS\\messagebox")), u"hello");
    ASSERT_TRUE(config_write_string(u"captions\\MessageBox", u"bye"));
    ASSERT_TRUE(config_write_string(u"Captions\\Other", u"2"));
    EXPECT_EQ(read_store(program_file("Captions")),
              "# kept\nMessageBox=bye\nbroken line\nOther=2\n");
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    ASSERT_TRUE(reg_delete_value(u"CAPTIONS\\MESSAGEBOX", root, base));
    ASSERT_TRUE(reg_delete_value(u"Captions\\Missing", root, base));
    ASSERT_TRUE(reg_delete_value(u"NoSuchKey\\Missing", root, base));
    EXPECT_EQ(read_store(program_file("Captions")), "# kept\nbroken line\nOther=2\n");
}

TEST_F(StoreFile, ReadsNeverFailVisibly) {
    writable();
    write_store(program_file("R"), "Hex=\\xZZ\nOdd=\\x123\nLong=abcdef\n");
    write_store(program_file("U"), "V=secret\n");
    chmod(program_file("U").c_str(), 0);
    testing::internal::CaptureStderr();
    if (geteuid() != 0) {  // root reads it anyway
        char16_t v[16] = u"jk";
        EXPECT_EQ(std::u16string(config_read_string(u"U\\V", v, 16)), u"");
    }
    char16_t out[4] = u"jk";
    EXPECT_EQ(std::u16string(config_read_string(u"R\\Hex", out, 4)), u"");
    EXPECT_EQ(std::u16string(config_read_string(u"R\\Odd", out, 4)), u"");
    EXPECT_EQ(std::u16string(config_read_string(u"R\\Long", out, 4)), u"");
    char16_t *copy = config_read_string(u"R\\Long", nullptr, 0);
    EXPECT_EQ(std::u16string(copy), u"abcdef");
    free(copy);
    copy = config_read_string(u"R\\Missing", nullptr, 0);
    EXPECT_EQ(std::u16string(copy), u"");
    free(copy);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StoreFile, WindowRectangles) {
    writable();
    struct { const char16_t *text; size_t length; ConfigRect rect; } cases[] = {
        {u"1,2,3,4", 7, {1, 2, 3, 4}},
        {u"-10,0,5,-3", 10, {-10, 0, 5, -3}},
        {u" 1, 2, 3, 4 and more", 20, {1, 2, 3, 4}},
        {u"1,2,3", 0, {9, 9, 9, 9}},
        {u"1,2,,4", 0, {9, 9, 9, 9}},
        {u"", 0, {9, 9, 9, 9}},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(config_write_string(u"WindowRects\\W", c.text));
        ConfigRect r = {9, 9, 9, 9};
        EXPECT_EQ(config_load_window_rect(u"W", &r), c.length) << ascii(c.text);
        EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int32_t>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
    }
    ConfigRect saved = {-1, 20, 300, 4000}, r{};
    ASSERT_TRUE(config_save_window_rect(&saved, u"Main"));
    EXPECT_EQ(read_store(program_file("WindowRects")), "W=\nMain=-1,20,300,4000\n");
    EXPECT_EQ(config_load_window_rect(u"Main", &r), 14u);
    EXPECT_EQ(r.bottom, 4000);
    app_cmdline = u"WindowRects\\Main=5,6,7,8";  // the command line may give it
    EXPECT_EQ(config_load_window_rect(u"Main", &r), 7u);
    EXPECT_EQ(r.left, 5);
    app_cmdline = u"";
    ASSERT_TRUE(config_clear_window_rect(u"Main"));
    EXPECT_EQ(config_load_window_rect(u"Main", &r), 0u);
    ASSERT_TRUE(config_save_window_rect(&saved, u"Main"));
    ASSERT_TRUE(config_delete_window_rects());
    EXPECT_EQ(config_load_window_rect(u"Main", &r), 0u);
    EXPECT_EQ(read_store(program_file("WindowRects")), "<missing>");
    EXPECT_TRUE(config_delete_window_rects());  // nothing left to delete is no failure
}

TEST_F(StoreFile, Confirmations) {
    writable();
    int32_t answer = 42;
    EXPECT_EQ(config_confirm_get(u"Q", &answer), 0);
    ASSERT_TRUE(config_confirm_set(u"Q", 1));
    EXPECT_EQ(config_confirm_get(u"Q", &answer), 1);
    EXPECT_EQ(answer, 1);
    ASSERT_TRUE(config_confirm_set(u"Q", 0));
    EXPECT_EQ(config_confirm_get(u"Q", &answer), 1);
    EXPECT_EQ(answer, 0);
    ASSERT_TRUE(config_confirm_set(u"Q", -1));
    answer = 42;
    EXPECT_EQ(config_confirm_get(u"Q", &answer), 0);
    EXPECT_EQ(answer, 42);
    ASSERT_TRUE(config_confirm_delete(u"Q"));
    EXPECT_EQ(read_store(program_file("Confirmations")), "");
    EXPECT_TRUE(config_confirm_delete(u"Q"));
}

TEST_F(StoreFile, FilesEntries) {
    writable();
    EXPECT_EQ(config_file_stack_size(), 10);
    ASSERT_TRUE(config_write_int(u"files\\file_stack_size", 25));
    EXPECT_EQ(config_file_stack_size(), 25);
    ASSERT_TRUE(config_write_string(u"files\\file_stack_size", u""));
    EXPECT_EQ(config_file_stack_size(), 10);
    char16_t *e = config_files_entry(u"abc");
    EXPECT_EQ(std::u16string(e), u"files\\abc");
    free(e);
    e = config_files_entry(std::u16string(300, u'n').c_str());
    EXPECT_EQ(std::u16string(e), u"files\\" + std::u16string(249, u'n'));
    free(e);
}

TEST_F(StoreFile, KeysAndTheMachineRoot) {
    writable();
    EXPECT_FALSE(config_store_exists());
    RegistryKey *key;
    EXPECT_EQ(config_open_subkey(u"Lists", REGISTRY_READ, &key), ENOENT);
    ASSERT_TRUE(config_write_string(u"Lists\\a", u"1"));
    EXPECT_TRUE(config_store_exists());  // its folder holds the subkey
    ASSERT_EQ(config_open_subkey(u"lists", REGISTRY_READ, &key), 0);
    registry_close(key);
    ASSERT_EQ(config_recreate_subkey(u"Lists", &key), 0);
    EXPECT_EQ(registry_set(key, u"b", REGISTRY_STRING, u"2", 4), 0);
    registry_close(key);
    EXPECT_EQ(read_store(program_file("Lists")), "b=2\n");

    char16_t out[16];
    EXPECT_EQ(std::u16string(reg_read_machine(u"Flag", out, 16)), u"");
    RegistryKey *machine = root_named(u"HKEY_LOCAL_MACHINE");
    ASSERT_TRUE(reg_write_string(u"Flag", u"m", machine, CONFIG_PROGRAM_KEY));
    EXPECT_EQ(std::u16string(reg_read_machine(u"Flag", out, 16)), u"m");
    std::string machine_key = "HKEY_LOCAL_MACHINE/SOFTWARE/Quorva/Quorva Marlix-64 16.0 Unicode";
    EXPECT_EQ(read_store(store_file(machine_key)), "Flag=m\n");
}

TEST_F(StoreFile, RuntimeWritesNothing) {
    app_cmdline = u"INIFILE=SOFTWARE\\RT";  // a runtime with a real store
    write_store(store_file("HKEY_CURRENT_USER/SOFTWARE/RT/Confirmations"), "Q=1\n");
    RegistryKey *root_key;
    const char16_t *base = config_store_key(&root_key);
    ConfigRect r = {1, 2, 3, 4};
    const uint8_t b = 7;
    EXPECT_NE(config_write_string(u"A\\V", u"x"), 0);
    EXPECT_NE(config_write_int(u"A\\V", 3), 0);
    EXPECT_NE(reg_write_binary(u"A\\B", &b, 1, root_key, base), 0);
    EXPECT_NE(reg_delete_value(u"Confirmations\\Q", root_key, base), 0);
    EXPECT_NE(config_confirm_set(u"Q", 0), 0);
    EXPECT_NE(config_confirm_delete(u"Q"), 0);
    EXPECT_NE(config_save_window_rect(&r, u"Main"), 0);
    EXPECT_NE(config_clear_window_rect(u"Main"), 0);
    EXPECT_NE(reg_write_string(u"A\\V", u"x", root_key, base), 0);
    EXPECT_NE(config_delete_window_rects(), 0);
    RegistryKey *key;
    EXPECT_NE(config_recreate_subkey(u"Confirmations", &key), 0);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(read_store(store_file("HKEY_CURRENT_USER/SOFTWARE/RT/Confirmations")), "Q=1\n");
    EXPECT_EQ(read_store(store_file("HKEY_CURRENT_USER/SOFTWARE/RT/A")), "<missing>");
    EXPECT_EQ(read_store(store_file("HKEY_CURRENT_USER/SOFTWARE/RT/WindowRects")), "<missing>");
}

TEST_F(StoreFile, PathsLeavingTheStoreAreRefused) {
    write_store(store_file("HKEY_CURRENT_USER/X"), "V=outside\n");
    write_store(store_file("HKEY_CURRENT_USER/SOFTWARE/X"), "V=inside\n");
    const char *inifiles[] = {
        "SOFTWARE\\..\\X", "SOFTWARE\\.\\X", "SOFTWARE\\\\X", "SOFTWARE/X", "SOFTWARE\\X\\",
        "HKEY_CURRENT_USER",
    };
    app_runtime = 0;
    for (const char *ini : inifiles) {
        setenv("INIFILE", ini, 1);
        config_store_reset();
        std::u16string base = config_store_key(nullptr);
        char16_t out[16] = u"junk";
        EXPECT_EQ(std::u16string(config_read_string(u"V", out, 16)), u"") << ini;
        EXPECT_EQ(show(config_value(u"V")), ABSENT) << ini;
        status_capture_begin();
        EXPECT_EQ(config_write_string(u"V", u"y"), 0) << ini;
        EXPECT_EQ(status_capture_end(),
                  "Could not add V to the registry section HKEY_CURRENT_USER\\" +
                      std::string(base.begin(), base.end()) + ".\n");
        RegistryKey *user;
        config_store_key(&user);
        status_capture_begin();
        EXPECT_EQ(config_write_string(u"Sub\\V", u"y"), 0) << ini;
        EXPECT_EQ(reg_delete_value(u"Sub\\V", user, base.c_str()), 0) << ini;
        std::string err = status_capture_end();
        std::string line = "Could not add V to the registry section HKEY_CURRENT_USER\\" +
                           std::string(base.begin(), base.end()) + ".\n";
        EXPECT_EQ(err, line + line) << ini;
    }
    EXPECT_EQ(read_store(store_file("HKEY_CURRENT_USER/X")), "V=outside\n");
    EXPECT_EQ(read_store(store_file("HKEY_CURRENT_USER/SOFTWARE/X")), "V=inside\n");
    EXPECT_EQ(read_store(store_file("HKEY_CURRENT_USER/SOFTWARE/X/Sub")), "<missing>");
}

}  // namespace
