// The bound-file builder in process: the stored options and version data, the build over a
// small stand-in program (the real one is bound once, in bind_process_test.cpp), what a failed
// build leaves, and the Bind method's arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app.h"
#include "com/version.h"
#include "gui/events/evmessage.h"
#include "host/system/registry.h"
#include "guitest.h"
#include "harness.h"
#include "host/system/resource.h"
#include "host/window/user.h"
#include "ide/bind.h"
#include "memory/buildid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "statuscapture.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/syscmds/wscmds.h"
#include "testfiles.h"
#include "testheap.h"

namespace {

// The stand-in program: any bytes do, the writer never runs them.
const char STUB_BYTES[] = "#!/bin/sh\necho stand-in\n";

struct Bind : ::testing::Test {
    std::string dir, tmp, stub;
    std::string saved_tmpdir;
    void SetUp() override {
        guitest_begin();
        dir = test_temp_dir("bind_test_");
        tmp = dir + "/tmp";
        mkdir(tmp.c_str(), 0700);
        stub = dir + "/stub";
        write_file(stub, STUB_BYTES);
        bind_template_path = stub.c_str();
        const char *t = getenv("TMPDIR");
        saved_tmpdir = t ? t : "";
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        bind_template_path = "/proc/self/exe";
        resource_open("/proc/self/exe");  // the table read at start-up, as others expect it
        guitest_end();
    }
    std::string at(const std::string &name) { return dir + "/" + name; }
    static void field(char16_t *f, const std::string &s) { utf16_from_utf8(f, 260, s.data(), s.size()); }
    BindOptions record(int type, int flags, const std::string &output) {
        BindOptions o;
        memset(&o, 0, sizeof o);
        o.file_type = type;
        o.flags = flags;
        o.unicode_flags = 2;
        field(o.output_file, output);
        return o;
    }
    // The entry of id of a bound file as bytes; "<absent>" without one.
    static std::string entry(const std::string &file, uint32_t id) {
        EXPECT_EQ(resource_open(file.c_str()), RES_BOUND) << file;
        size_t n = 0;
        uint8_t *b = resource_read(id, &n);
        if (!b) return "<absent>";
        std::string s((const char *)b, n);
        free(b);
        return s;
    }
    // The String records of a version block as "identifier", tab, "value" lines (ASCII texts),
    // walked by their lengths; "<absent>" stays as it is.
    static std::string version_lines(const std::string &b) {
        if (b == "<absent>" || b.size() < 8) return b;
        auto u16 = [&](size_t at) { return at + 1 < b.size() ? (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 : 0u; };
        auto text = [&](size_t at, std::string *out) {  // answers the place after its NUL
            while (at + 1 < b.size() && u16(at)) out->push_back((char)u16(at)), at += 2;
            return at + 2;
        };
        auto align = [](size_t at) { return (at + 3) & ~(size_t)3; };
        std::string key, out;
        size_t info = align(align(text(6, &key)) + 52), table = align(text(info + 6, &key));
        size_t end = table + u16(table);
        for (size_t at = align(text(table + 6, &key)); at < end && u16(at); at = align(at + u16(at))) {
            std::string id, value;
            size_t v = align(text(at + 6, &id));
            if (u16(at + 2)) text(v, &value);
            out += id + "\t" + value + "\n";
        }
        return out;
    }
    static uint32_t word(const std::string &b) { return b.size() == 4 ? (uint32_t)bytes_le(b, 0, 4) : 0xFFFFFFFF; }
    bool tmp_empty() { return std::filesystem::is_empty(tmp); }
    std::string wsid() {
        char16_t w[260];
        wsid_to_wide(w, 260);
        char s[800];
        utf8_from_utf16(s, sizeof s, w, std::char_traits<char16_t>::length(w));
        return s;
    }
};

TEST_F(Bind, OptionsAreMadeWithTheirDefaultsAndKept) {
    harness_run({u"⎕WSID←'apps/myapp'"});
    BindOptions *o = bind_options_get();
    Word v = root_slot(RT_BUILDER_OPTIONS);
    EXPECT_EQ(ws_elem_type(ws_ptr(v)), ET_INT8);
    EXPECT_EQ(ws_array_count(ws_ptr(v)), 5756);
    EXPECT_TRUE(ws_ptr(v)[2] & TF_KEEP_TYPE) << "never squeezed";
    EXPECT_EQ(std::u16string(o->output_file), u"apps/myapp.qws");
    EXPECT_EQ(o->flags, 12);
    EXPECT_EQ(o->file_type, -1);
    EXPECT_EQ(o->isolation_mode, 0);
    EXPECT_EQ(o->icon_file[0], 0);
    o->file_type = 5;
    EXPECT_EQ(bind_options_get()->file_type, 5) << "a valid record is left alone";
    // Anything else is replaced: a number, or 5756 items that are not bytes.
    for (Word *bad : {pk_int_scalar(7), ws_alloc_array(ET_BOOL, 1, 5756)}) {
        slot_release(&root_slot(RT_BUILDER_OPTIONS));
        root_slot(RT_BUILDER_OPTIONS) = ws_word(bad);
        EXPECT_EQ(bind_options_get()->file_type, -1);
    }
}

TEST_F(Bind, TypeNames) {
    struct {
        const char16_t *name;
        int type;
    } cases[] = {{u"standalonenativeexe", 5}, {u"NativeExe", 3}, {u"Standalone", -1}, {u"", -1},
                 {u"LIBRARY", 2}, {u"OutOfProcessServer", 4}, {u"NativeExeX", -1}};
    for (auto &c : cases) EXPECT_EQ(bind_type_from_name(c.name), c.type) << (const char *)c.name;
}

TEST_F(Bind, VersionDefaultsAndTheUpgradeOfOlderWorkspaces) {
    for (int type : {2, 3}) {
        LocalRoot m;
        roots_link(&m);
        bind_version_defaults(type, &m.value);
        Word *a = ws_ptr(m.value);
        EXPECT_EQ(ws_kind(a), BK_NESTED);
        EXPECT_EQ(ws_rank(a), 2);
        EXPECT_EQ(a[3], type == 2 ? 8 : 11);
        EXPECT_EQ(a[4], 2);
        Word *key = ws_ptr(ws_array_data(a)[0]);
        EXPECT_TRUE(ws_is_char_type(ws_elem_type(key)));
        roots_unlink(&m);
        slot_release(&m.value);
    }
    // An old single matrix goes to the COM and NativeExe slots.
    bind_version_defaults(3, &root_slot(RT_BUILDER_RECORD));
    Word old = root_slot(RT_BUILDER_RECORD);
    bind_version_data_upgrade();
    Word v = root_slot(RT_BUILDER_RECORD);
    ASSERT_EQ(ws_array_count(ws_ptr(v)), 7);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(ws_array_data(ws_ptr(v))[i] == old, i == 0 || i == 1 || i == 3) << i;
    bind_version_data_upgrade();
    EXPECT_EQ(root_slot(RT_BUILDER_RECORD), v) << "a 7-item vector stays";
    EXPECT_EQ(bind_default_type(), 3) << "no objects";
}

// The version dialog's key menu: the default keys of the type being edited, then Other; a
// command reads back as its key, Other at the last item and past it.
TEST_F(Bind, VersionKeyMenuFollowsTheEditedType) {
    auto text = [](uint32_t command) {
        Word *v = bind_version_key_text(command);
        char32_t buf[64];
        pk_chars_to_str32(v, buf, 63);
        Word w = ws_word(v);
        slot_release(&w);
        return std::u32string(buf);
    };
    struct Case {
        int type, items;
        const char32_t *first, *last_key;
    } cases[] = {{2, 9, U"AssemblyCompanyAttribute", U"AssemblyVersionAttribute"},
                 {5, 12, U"Comments", U"SpecialBuild"},
                 {0, 12, U"Comments", U"SpecialBuild"}};
    for (const Case &c : cases) {
        BindOptions r = record(c.type, 0, "");
        bind_version_data_edit(0, &r, 1);
        ASSERT_EQ(bind_version_dialog_type, c.type);
        size_t menus = qw_menu_count();
        QwMenu m = bind_version_keys_menu();
        ASSERT_NE(m, 0u);
        ASSERT_EQ(qw_get_menu_item_count(m), c.items) << c.type;
        EXPECT_EQ(qw_get_menu_item_id(m, 0), 8208);
        EXPECT_EQ(qw_get_menu_item_id(m, c.items - 1), 8208 + c.items - 1);
        char16_t label[32];
        qw_get_menu_string(m, (uint32_t)c.items - 1, label, 32, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(label), u"Other");
        EXPECT_TRUE(qw_destroy_menu(m));
        EXPECT_EQ(qw_menu_count(), menus);
        EXPECT_EQ(text(8208), c.first);
        EXPECT_EQ(text(8208 + c.items - 2), c.last_key);
        for (uint32_t beyond : {8208u + c.items - 1, 8208u + c.items, 8207u, 0u})
            EXPECT_EQ(text(beyond), U"Other") << c.type << " " << beyond;
    }
}

TEST_F(Bind, StandaloneExecutableCarriesItsResources) {
    harness_run({u"⎕WSID←'bindwsid'", u"⎕LX←'⎕←1'"});
    BindOptions o = record(5, 8, at("app"));
    status_capture_begin();
    EXPECT_EQ(bind_run(&o), 1);
    EXPECT_EQ(status_capture_end(), "");
    struct stat st;
    ASSERT_EQ(stat(at("app").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    std::string out = read_file(at("app"));
    EXPECT_EQ(out.rfind(STUB_BYTES, 0), 0u) << "the program's bytes first";
    std::string image = entry(at("app"), RES_WORKSPACE);
    EXPECT_EQ(image.substr(0, 2), "\xAA\x03");
    std::u32string name = U"bindwsid";
    EXPECT_EQ(image.find(std::string((const char *)name.data(), name.size() * 4)), std::string::npos)
        << "the image carries no workspace name";
    EXPECT_EQ(word(entry(at("app"), RES_FLAGS)), 0xD0008u);
    EXPECT_EQ(entry(at("app"), RES_CMDLINE), "");
    EXPECT_EQ(word(entry(at("app"), RES_TEXT_FLAGS)), 2u);
    char16_t stub16[260];
    field(stub16, stub);
    EXPECT_EQ(word(entry(at("app"), RES_CHECKSUM)), module_checksum(stub16));
    EXPECT_EQ(entry(at("app"), RES_BUILD), "<absent>");
    EXPECT_EQ(version_lines(entry(at("app"), RES_VERSION)).rfind("Comments\tYour comments here\nCompanyName\t", 0), 0u);
    EXPECT_EQ(wsid(), "bindwsid.qws");
    EXPECT_TRUE(tmp_empty()) << "the temporary workspace is gone";
    EXPECT_EQ(memcmp(bind_options_get(), &o, sizeof o), 0) << "a success stores the build's record";

    // The console bit; type 3 is the same file with the build number.
    o = record(3, 10, at("app"));
    field(o.command_line, "TrapFlags=5 ü");
    EXPECT_EQ(bind_run(&o), 1);
    EXPECT_EQ(word(entry(at("app"), RES_FLAGS)), 0xD000Au);
    EXPECT_EQ(word(entry(at("app"), RES_BUILD)), 33112u);
    EXPECT_EQ(entry(at("app"), RES_CMDLINE), "TrapFlags=5 ü");

    // Binding a bound program: its entries stay unless replaced by id.
    std::string bound_stub = at("app");
    bind_template_path = bound_stub.c_str();
    o = record(5, 0, at("again"));
    EXPECT_EQ(bind_run(&o), 1);
    EXPECT_EQ(word(entry(at("again"), RES_BUILD)), 33112u) << "kept";
    EXPECT_EQ(word(entry(at("again"), RES_FLAGS)), 0xD0000u) << "replaced";
    EXPECT_EQ(read_file(at("again")).rfind(STUB_BYTES, 0), 0u);
    EXPECT_EQ(read_file(at("again")).find(STUB_BYTES, 1), std::string::npos) << "one program, not two";
}

// A build under a heap moved at every allocation, the options record made anew at its end: the
// version data stay held until the record is made.
TEST_F(Bind, ABuildStoresItsRecordAcrossAMovingHeap) {
    // The record takes the workspace name, which reading may convert.
    harness_run({u"⎕LX←'⎕←1'", u"⎕WSID←'apps/myapp'"});
    slot_release(&root_slot(RT_BUILDER_OPTIONS));
    BindOptions o = record(5, 8, at("app"));
    int result = 0;
    // In a frame, as from a running line (the countdown shifts only with frames on the list).
    EXPECT_EQ(harness_call_shifted([&] {
        ns_push_frame();
        result = bind_run(&o);
        ns_pop_frame();
    }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(memcmp(bind_options_get(), &o, sizeof o), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(Bind, FailedBuildsLeaveNothingAndChangeNoOption) {
    harness_run({u"⎕WSID←'keepme'"});
    BindOptions *stored = bind_options_get();
    stored->flags = 99;
    std::string before((const char *)bind_options_get(), sizeof(BindOptions));

    // No latent expression.
    BindOptions o = record(5, 8, at("app"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(bind_run(&o), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("A latent expression is required to build a .exe file"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(at("app")));
    EXPECT_TRUE(tmp_empty());
    memcpy(bind_options_get(), before.data(), before.size());

    harness_run({u"⎕LX←'⎕←1'"});
    struct Case {
        int type;
        std::string output, icon, report;
    } cases[] = {
        {5, at("none/app"), "", "Could not copy stub exe (" + stub + ")\n"},
        {5, at("app"), at("missing.ico"),
         "Could not create bound executable (Error: failed to insert application icon).\n"},
        {3, at("app"), at("missing.ico"), "Could not create bound executable (Error: failed to insert icon).\n"},
        {0, at("app"), "", "Cannot create a bound file of type ActiveXControl here\n"},
    };
    for (const Case &c : cases) {
        o = record(c.type, 8, c.output);
        field(o.icon_file, c.icon);
        status_capture_begin();
        EXPECT_EQ(bind_run(&o), 0) << c.report;
        EXPECT_EQ(status_capture_end(), c.report);
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp"));
        EXPECT_FALSE(std::filesystem::exists(at("app"))) << c.report;
        EXPECT_EQ(std::string((const char *)bind_options_get(), sizeof(BindOptions)), before) << c.report;
        EXPECT_EQ(wsid(), "keepme.qws");
    }
    // No temporary folder can be made: no build, nothing reported here.
    setenv("TMPDIR", (dir + "/none").c_str(), 1);
    o = record(5, 8, at("app"));
    status_capture_begin();
    EXPECT_EQ(bind_run(&o), 0);
    EXPECT_EQ(status_capture_end(), "");
    EXPECT_FALSE(std::filesystem::exists(at("app")));
    EXPECT_EQ(wsid(), "keepme.qws");
    setenv("TMPDIR", tmp.c_str(), 1);
    // Nothing of a failed write is left beside the output either.
    size_t files = 0;
    for (auto &e : std::filesystem::directory_iterator(dir)) files += e.path().filename() != "tmp";
    EXPECT_EQ(files, 1u) << "the stub alone";
    // A good icon passes and is not stored.
    std::string ico("\0\0\1\0\1\0", 6);
    ico += std::string("\x10\x10\0\0\1\0\x20\0", 8) + std::string("\4\0\0\0\x16\0\0\0", 8) + "ABCD";
    write_file(at("good.ico"), ico);
    o = record(5, 8, at("app"));
    field(o.icon_file, at("good.ico"));
    EXPECT_EQ(bind_run(&o), 1);
}

TEST_F(Bind, VersionDataIsBorrowedButNotFromTheAssembly) {
    harness_run({u"⎕LX←'⎕←1'"});
    // Slot 2 and slot 4 hold data; a type-5 build given an empty matrix of its own borrows 4's.
    for (int t : {2, 4}) {
        BindOptions r = record(t, 0, "");
        bind_version_data_edit(0, &r, 0);
    }
    auto build_with_empty = [&] {
        Rarg() = ws_word(pk_alloc_matrix(ET_POINTER, 0, 2));
        BindOptions o = record(5, 0, at("app"));
        EXPECT_EQ(bind_run(&o), 1);
        EXPECT_EQ(Rarg(), 0) << "the register is cleared";
    };
    build_with_empty();
    EXPECT_EQ(version_lines(entry(at("app"), RES_VERSION)).rfind("Comments\t", 0), 0u) << "type 4's defaults";
    Word *slots = ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)));
    EXPECT_EQ(ws_array_count(ws_ptr(slots[5])), 0) << "the empty matrix was this build's";
    // With only the assembly's data there is none to carry.
    slot_release(&slots[4]);
    slots[4] = ws_counted(reg_ctx.shared_scalars[2]);
    build_with_empty();
    EXPECT_EQ(entry(at("app"), RES_VERSION), "<absent>");
}

// MAXWS of a hosted interpreter: the command line's wins; the settings of the host program are
// read only when hosted.
TEST(BindMaxws, CommandLineThenTheHostsSettings) {
    std::string dir = test_temp_dir("bind_maxws_");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    RegistryKey *key = nullptr;
    ASSERT_EQ(registry_create(registry_root(u"HKEY_LOCAL_MACHINE"), u"Software\\Quorva\\Embedded\\unit_tests", &key), 0);
    ASSERT_EQ(registry_set(key, u"MAXWS", REGISTRY_STRING, u"2G", 6), 0);
    registry_close(key);
    const char16_t *saved_line = app_cmdline;
    int saved_embedded = app_embedded;
    char16_t buf[64];
    app_cmdline = u"prog";
    app_embedded = 0;
    EXPECT_EQ(embedded_maxws(buf, sizeof buf), 0u) << "not hosted: never looks";
    app_embedded = 1;
    EXPECT_EQ(embedded_maxws(buf, sizeof buf), 4u);
    EXPECT_EQ(std::u16string(buf), u"2G");
    app_cmdline = u"prog MAXWS=300M";
    EXPECT_EQ(embedded_maxws(buf, sizeof buf), 8u);
    EXPECT_EQ(std::u16string(buf), u"300M");
    app_cmdline = saved_line;
    app_embedded = saved_embedded;
    unsetenv("XDG_CONFIG_HOME");
}

// ---- The Bind method ----

struct BindMethod : Bind {
    void TearDown() override {
        slot_release(&qdq_method_result);
        guitest_current_event_end();
        Bind::TearDown();
    }
    uint32_t call(std::vector<Word> items) {
        Word &current = guitest_current_event();
        slot_release(&current);
        Word *r = gui_event_record_new();
        current = ws_word(r);
        r[GER_EVENT] = 800;
        r[GER_INDEX] = GUI_ROOT;
        r[GER_FLAGS] = EVF_APL_MADE;
        Word *msg = ws_alloc_array(ET_POINTER, 1, items.size() + 2);
        ws_array_data(msg)[0] = ws_word(pk_vector_from_wstr(u""));
        ws_array_data(msg)[1] = ws_word(pk_int_scalar(800));
        for (size_t i = 0; i < items.size(); i++) ws_array_data(msg)[2 + i] = items[i];
        ws_ptr(current)[GER_MESSAGE] = ws_word(msg);
        return apl_catch([&] { qdq_default_action(GUI_ROOT, 800, 1, 1); }).number;
    }
    static Word text(const std::string &s) {
        char16_t w[260];
        utf16_from_utf8(w, 260, s.data(), s.size());
        return ws_word(pk_vector_from_wstr(w));
    }
    static Word num(int v) { return ws_word(pk_int_scalar(v)); }
    static Word versions(Word a, Word b) {
        Word *m = pk_alloc_matrix(ET_POINTER, 1, 2);
        ws_array_data(m)[0] = a;
        ws_array_data(m)[1] = b;
        return ws_word(m);
    }
};

TEST_F(BindMethod, ArgumentsAndResults) {
    harness_run({u"⎕LX←'⎕←1'"});
    status_capture_begin();
    EXPECT_EQ(call({text(at("app")), text("ActiveXControl")}), (uint32_t)EN_DOMAIN) << "no writer here";
    EXPECT_EQ(status_capture_end(), "Cannot create a bound file of type ActiveXControl here\n");
    EXPECT_EQ(call({text(at("app")), text("Standalone")}), (uint32_t)EN_DOMAIN) << "a prefix";
    EXPECT_EQ(call({text(at("app")), text("nonsense")}), (uint32_t)EN_DOMAIN);
    struct {
        Word item8;
        uint32_t error;
    } bad[] = {
        {text("x"), EN_DOMAIN},
        {ws_word(pk_alloc_matrix(ET_POINTER, 0, 3)), EN_LENGTH},
        {versions(text("k"), num(1)), EN_DOMAIN},
        {versions(text("k"), ws_word(pk_alloc_matrix(ET_CHAR8, 1, 1))), EN_RANK},
    };
    for (auto &b : bad)
        EXPECT_EQ(call({text(at("app")), text("standalonenativeexe"), num(8), text(""), text(""), text(""), b.item8}),
                  b.error);
    Word *v3 = ws_alloc_array(ET_POINTER, 3, 0);
    v3[3] = v3[4] = v3[5] = 0;
    EXPECT_EQ(call({text(at("app")), text("StandaloneNativeExe"), num(8), text(""), text(""), text(""), ws_word(v3)}),
              (uint32_t)EN_RANK);
    EXPECT_FALSE(std::filesystem::exists(at("app")));

    EXPECT_EQ(call({text(at("app")), text("StandaloneNativeExe"), num(8), text(""), text(""), text("TrapFlags=5"),
                    versions(text("FileVersion"), text("2.0"))}),
              0u);
    EXPECT_EQ(entry(at("app"), RES_CMDLINE), "TrapFlags=5");
    std::string block = entry(at("app"), RES_VERSION);
    EXPECT_EQ(version_lines(block), "FileVersion\t2.0\n");
    EXPECT_EQ(bytes_le(block, 48, 4), 0x00020000u) << "the fixed information's file version";
    Word *slots = ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)));
    EXPECT_EQ(ws_ptr(slots[5])[3], 1) << "the build's own matrix is stored with its record";
    EXPECT_EQ(Rarg(), 0);

    // A missing latent expression is no error for the method.
    harness_run({u"⎕LX←''"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(call({text(at("app2")), text("StandaloneNativeExe")}), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(at("app2")));
    harness_run({u"⎕LX←'⎕←1'"});
    EXPECT_EQ(call({text(at("none/app")), text("StandaloneNativeExe")}), (uint32_t)EN_DOMAIN) << "no such folder";
}

}  // namespace

// ---- Version blocks ----

namespace {

// A structure of a version block: header, key, where its value (or first child) starts.
struct VbNode {
    uint32_t length, value_length, type;
    std::u16string key;
    size_t value;
};

uint32_t vb_u16(const uint8_t *b, size_t at) { return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8; }
uint32_t vb_u32(const uint8_t *b, size_t at) { return vb_u16(b, at) | vb_u16(b, at + 2) << 16; }

VbNode vb_node(const uint8_t *b, size_t at) {
    EXPECT_EQ(at % 4, 0u) << "every structure starts on a 4-byte boundary";
    VbNode n{vb_u16(b, at), vb_u16(b, at + 2), vb_u16(b, at + 4), u"", 0};
    size_t k = at + 6;
    for (; vb_u16(b, k); k += 2) n.key.push_back((char16_t)vb_u16(b, k));
    n.value = (k + 2 + 3) & ~(size_t)3;
    return n;
}

size_t vb_next(size_t at, const VbNode &n) { return (at + n.length + 3) & ~(size_t)3; }

}  // namespace

TEST(VersionBlock, StructuresFieldByField) {
    qwt_version_time(0x0123456789ABCDEFull);
    std::vector<std::u16string> cells = {u"CompanyName", u"Quorva", u"FileVersion", u"2.5.1.0",
                                         u"Comments",    u"Nice",   u"Empty",       u""};
    const uint8_t *b = version_block_build(cells);
    ASSERT_NE(b, nullptr);
    VbNode root = vb_node(b, 0);
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    EXPECT_EQ(root.value_length, 52u);
    EXPECT_EQ(root.type, 0u);
    const uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0x00020005, 0x00010000, 0x00010000, 0, 0x3F, 0, 4, 2, 0,
                                0x01234567, 0x89ABCDEF};
    for (int k = 0; k < 13; k++) EXPECT_EQ(vb_u32(b, root.value + 4 * k), fixed[k]) << "field " << k;
    size_t info_at = root.value + 52;
    VbNode info = vb_node(b, info_at);
    EXPECT_EQ(info.key, u"StringFileInfo");
    EXPECT_EQ(info.value_length, 0u);
    EXPECT_EQ(info.type, 1u);
    VbNode table = vb_node(b, info.value);
    EXPECT_EQ(table.key, u"040904B0");
    EXPECT_EQ(table.type, 1u);
    EXPECT_EQ(info.value + table.length, info_at + info.length) << "the table is the info's one child";
    size_t at = table.value;
    for (size_t r = 0; r < cells.size(); r += 2) {
        VbNode s = vb_node(b, at);
        size_t a = cells[r].size(), v = cells[r + 1].size();
        EXPECT_EQ(s.key, cells[r]);
        EXPECT_EQ(s.type, 1u);
        EXPECT_EQ(s.length, 2 * a + 8 + (a % 2 ? 2 : 0) + (v ? 2 * v + 2 : 0)) << r;
        EXPECT_EQ(s.value_length, v ? v + 1 : 0) << r;
        std::u16string value;
        for (size_t k = 0; k < v; k++) value.push_back((char16_t)vb_u16(b, s.value + 2 * k));
        EXPECT_EQ(value, cells[r + 1]);
        if (v) {
            EXPECT_EQ(vb_u16(b, s.value + 2 * v), 0u);
        }
        at = vb_next(at, s);
    }
    EXPECT_EQ(at, vb_next(info.value, table)) << "the Strings fill the table";
    VbNode var_info = vb_node(b, at);
    EXPECT_EQ(var_info.key, u"VarFileInfo");
    EXPECT_EQ(var_info.type, 1u);
    VbNode var = vb_node(b, var_info.value);
    EXPECT_EQ(var.key, u"Translation");
    EXPECT_EQ(var.value_length, 4u);
    EXPECT_EQ(var.type, 0u);
    EXPECT_EQ(vb_u32(b, var.value), 0x04B00409u);
    EXPECT_EQ(root.length, var.value + 4) << "the root's length is the total";
    EXPECT_EQ(var_info.length, var.value + 4 - at);
    qwt_version_time(0);
}

TEST(VersionBlock, VersionNumbersAndTheSizeLimit) {
    struct {
        std::vector<std::u16string> cells;
        uint32_t ms, ls;
    } cases[] = {
        {{u"FileVersion", u"2.5.1.0"}, 0x00020005, 0x00010000},
        {{u"FileVersion", u"3"}, 0x00030000, 0},
        {{u"CompanyName", u"x"}, 0x00010000, 0},
        {{u"FileVersion", u""}, 0x00010000, 0},
        {{u"File", u"7.1", u"FileVersion", u"2.0"}, 0x00070001, 0},  // a leading part counts, the first row
        {{u"", u"9.9", u"FileVersion", u"2.0"}, 0x00020000, 0},       // an empty identifier names nothing
        {{u"FileVersions", u"9", u"FileVersion", u"4-5.6"}, 0x00040005, 0x00060000},  // longer: no part
        {{u"FileVersion", u"1.2.3.4.5"}, 0x00010002, 0x00030004},                       // four fields at most
        {{u"FileVersion", u"v 2"}, 0, 0x00020000},  // every other character moves to the next field
    };
    for (auto &c : cases) {
        uint32_t ms, ls;
        version_numbers(c.cells, u"FileVersion", &ms, &ls);
        EXPECT_EQ(ms, c.ms) << (int)c.cells.size();
        EXPECT_EQ(ls, c.ls);
    }
    const uint8_t *b = version_block_build({u"ProductVersion", u"1.2.3.4"});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(vb_u32(b, 40 + 16), 0x00010002u);
    EXPECT_EQ(vb_u32(b, 40 + 20), 0x00030004u);
    EXPECT_EQ(vb_u32(b, 40 + 8), 0x00010000u) << "no FileVersion: 1.0.0.0";
    // The estimate: 16 a cell, 2 a character, 512; 2048 or more makes no block.
    EXPECT_NE(version_block_build({u"Comments", std::u16string(743, u'x')}), nullptr);  // 2046
    EXPECT_EQ(version_block_build({u"Comments", std::u16string(744, u'x')}), nullptr);  // 2048
}
