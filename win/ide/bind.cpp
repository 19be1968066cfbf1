// The bound-file builder: options, version data, the build and the executable writers.
//
// A build copies the stored record, saves the workspace (without a name, without state
// indicator) into a private temporary folder, and hands both to the type's writer. The two
// executable types are written here as the running program plus a resource table; the template
// is never opened for writing and the output appears only when it was written whole. Whatever
// the outcome, ⎕WSID is put back and the temporary folder removed; the stored record and
// version data change only when the writer answered non-zero.
#include "ide/bind.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <unistd.h>

#include "app.h"
#include "com/server/register.h"
#include "com/version.h"
#include "config.h"
#include "controls/pictures/resources.h"
#include "dotnet/netexport.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/guiobj.h"
#include "host/system/registry.h"
#include "host/window/dialogbox.h"
#include "host/window/user.h"
#include "ide/binddlg.h"
#include "host/system/resource.h"
#include "memory/buildid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "status.h"
#include "sysfns/errtext.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/copy.h"
#include "wsimage/upgrade.h"

const BindTypeRow BindTypeTable[BIND_TYPES] = {
    {u"ActiveXControl", u"ActiveX Control (*.ocx)", u"*.ocx"},
    {u"InProcessServer", u"In Process Server (*.dll)", u"*.dll"},
    {u"Library", u".NET Assembly (*.dll)", u"*.dll"},
    {u"NativeExe", u"Bound Executable (uses the interpreter dll) (*.exe)", u"*.exe"},
    {u"OutOfProcessServer", u"Out of Process COM Server", u"*.*"},
    {u"StandaloneNativeExe", u"Standalone Executable (includes interpreter exe) (*.exe)", u"*.exe"},
};

// A .NET assembly holds the exported classes' types, built through the bridge.
static int bind_write_net_assembly(BindOptions *o, Word *) { return net_export_assembly(o); }

BindWriterFn bind_targets[BIND_TYPES] = {nullptr, nullptr, bind_write_net_assembly, bind_write_native_exe,
                                         bind_out_of_process, bind_write_standalone_exe};
const char *bind_template_path = "/proc/self/exe";

namespace {

constexpr char BIND_SOURCE[] = "bind";
const size_t BIND_PATH_MAX = 260;

[[noreturn]] void bind_fail(uint32_t en, int line) { err_raise(en, 0, 0, BIND_SOURCE, line); }

size_t bind_len(const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

// A record's 16-bit field as UTF-8 (the host's file names).
std::string bind_utf8(const char16_t *s) {
    std::string out(bind_len(s) * 3 + 1, '\0');
    Word n = utf8_from_utf16(out.data(), out.size(), s, bind_len(s));
    out.resize(n < 0 ? 0 : (size_t)n);
    return out;
}

// A host text into a record's field of capacity characters: false when it does not fit.
bool bind_field_set(char16_t *field, size_t capacity, const std::string &text) {
    Word n = utf16_from_utf8(field, capacity, text.data(), text.size());
    if (n < 0) field[0] = 0;
    return n >= 0;
}

// The default rows: (key, value) of type 2 and of every other type; a null value is the
// copyright notice of the current year.
struct BindVersionRow {
    const char16_t *key, *value;
};
const BindVersionRow BindNetVersionRows[] = {
    {u"AssemblyCompanyAttribute", u"Your Company Name"},
    {u"AssemblyCopyrightAttribute", nullptr},
    {u"AssemblyDescriptionAttribute", u"Provides a text description for an assembly."},
    {u"AssemblyFileVersionAttribute", u"1.0.0.0"},
    {u"AssemblyProductAttribute", u"Your Product Name"},
    {u"AssemblyTitleAttribute", u"Your Assembly Title"},
    {u"AssemblyTrademarkAttribute", u"Your Legal Trademarks"},
    {u"AssemblyVersionAttribute", u"1.0.0.0"},
};
const BindVersionRow BindExeVersionRows[] = {
    {u"Comments", u"Your comments here"},
    {u"CompanyName", u"Your Company Name"},
    {u"FileDescription", u"Your File Description"},
    {u"FileVersion", u"1.0.0.0"},
    {u"ProductVersion", u"1.0.0.0"},
    {u"ProductName", u""},
    {u"InternalName", u"Your Internal Filename"},
    {u"LegalCopyright", nullptr},
    {u"LegalTrademarks", u"Your Legal Trademarks"},
    {u"PrivateBuild", u""},
    {u"SpecialBuild", u""},
};

// The default rows of a type and their number.
const BindVersionRow *bind_version_rows(int type, Word *count) {
    *count = type == BIND_LIBRARY ? (Word)std::size(BindNetVersionRows) : (Word)std::size(BindExeVersionRows);
    return type == BIND_LIBRARY ? BindNetVersionRows : BindExeVersionRows;
}

// An array slot that holds no data: no block, or an array without items.
bool bind_slot_empty(Word v) {
    if (!ws_is_block(v)) return true;
    const Word *a = ws_ptr(v);
    return (ws_kind(a) == BK_SIMPLE || ws_kind(a) == BK_NESTED) && ws_array_count(a) == 0;
}

// A new 7-slot nested vector of empty vectors into *slot (released first).
void bind_version_vector_new(Word *slot) {
    Word *v = ws_alloc_array(ET_POINTER, 1, BIND_VERSION_SLOTS);
    for (int i = 0; i < BIND_VERSION_SLOTS; i++) ws_array_data(v)[i] = ws_counted(reg_ctx.shared_scalars[2]);
    slot_release(slot);
    *slot = ws_word(v);
}

bool bind_is_version_vector(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED && ws_rank(ws_ptr(v)) == 1 &&
           ws_array_count(ws_ptr(v)) == BIND_VERSION_SLOTS;
}

// The version data a type's executable carries: its own slot, else (not for type 2) the first
// non-empty slot other than 2; 0 when none.
Word bind_version_pick(Word *root, int type) {
    if (!bind_is_version_vector(*root) || type < 0 || type >= BIND_VERSION_SLOTS) return 0;
    Word *slots = ws_array_data(ws_ptr(*root));
    if (!bind_slot_empty(slots[type])) return slots[type];
    if (type == BIND_LIBRARY) return 0;
    for (int i = 0; i < BIND_VERSION_SLOTS; i++)
        if (i != BIND_LIBRARY && !bind_slot_empty(slots[i])) return slots[i];
    return 0;
}

void bind_put_u32(ResourceUpdate *u, uint32_t id, uint32_t value) {
    uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    resource_update_add(u, id, b, sizeof b);
}

// An icon file is checked, not stored (an ELF program has no icon groups): the directory must
// be whole, of type 1, and every image inside the file. An empty name is no icon.
bool bind_icon_check(const char16_t *file) {
    if (!file[0]) return true;
    std::string path = bind_utf8(file);
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[6];
    bool ok = fread(head, 1, 6, f) == 6 && (head[0] | head[1] << 8) == 0 && (head[2] | head[3] << 8) == 1;
    int count = head[4] | head[5] << 8;
    ok = ok && fseek(f, 0, SEEK_END) == 0;
    long size = ok ? ftell(f) : -1;
    for (int i = 0; ok && i < count; i++) {
        uint8_t e[16];
        ok = fseek(f, 6 + 16 * i, SEEK_SET) == 0 && fread(e, 1, 16, f) == 16;
        uint64_t bytes = e[8] | e[9] << 8 | e[10] << 16 | (uint64_t)e[11] << 24;
        uint64_t at = e[12] | e[13] << 8 | e[14] << 16 | (uint64_t)e[15] << 24;
        ok = ok && at + bytes <= (uint64_t)size;
    }
    fclose(f);
    return ok;
}

// The executables: the running program with the resources of the record (type 3 also carries
// the build number of the interpreter it runs on).
int bind_write_exe(BindOptions *o, Word *root, bool native) {
    uint32_t f = (uint32_t)o->flags | BIND_FLAGS_ALWAYS;
    Word lx = *sysvar_cell(SVN_LX);
    if (!ws_is_block(lx) || bind_slot_empty(lx)) {
        msg_box_fmt("A latent expression is required to build a .exe file");
        return -1;
    }
    char16_t template16[PATH_MAX];
    utf16_from_utf8(template16, PATH_MAX, bind_template_path, strlen(bind_template_path));
    bool damaged = false;
    ResourceUpdate *u = resource_update_begin(bind_template_path, bind_utf8(o->output_file).c_str(), &damaged);
    if (!u && !damaged) {
        status_error(u"Could not copy stub exe (%ls)", (const char16_t *)template16);
        return 0;
    }
    const char16_t *step = u"Initialize file";
    if (u) {
        // The console bit, the manifest and the icon groups have no place in an ELF program:
        // the console bit lives in the flags word, and an icon file is only checked.
        step = nullptr;
        if (!resource_update_add_file(u, RES_WORKSPACE, bind_utf8(o->workspace_file).c_str())) step = u"insert workspace";
        if (!step) bind_put_u32(u, RES_FLAGS, f);
        if (!step) bind_put_u32(u, RES_TEXT_FLAGS, (uint32_t)o->unicode_flags);
        if (!step) {
            std::string line = bind_utf8(o->command_line);
            resource_update_add(u, RES_CMDLINE, line.data(), line.size());
        }
        if (!step && native) bind_put_u32(u, RES_BUILD, BIND_RUNTIME_BUILD);
        if (!step && !bind_icon_check(o->icon_file)) step = native ? u"insert icon" : u"insert application icon";
        if (!step) {
            resource_update_delete(u, RES_VERSION);
            // A table too large for the block gives the file no version data.
            Word m = bind_version_pick(root, o->file_type);
            std::vector<std::u16string> cells;
            if (m && !version_table_texts(m, &cells)) step = u"insert version data";
            else if (const uint8_t *block = m ? version_block_build(cells) : nullptr)
                resource_update_add(u, RES_VERSION, block, (size_t)(block[0] | block[1] << 8));
        }
        if (!step) bind_put_u32(u, RES_CHECKSUM, module_checksum(template16));
        if (step) resource_update_abandon(u);
        else if (!resource_write(u)) step = u"write file";
    }
    if (!step) return 1;
    status_error(u"Could not create bound executable (Error: failed to %ls).", step);
    return 0;
}

// A text parameter of Bind into a record's field: absent leaves it empty; not characters
// DOMAIN ERROR, above rank 1 RANK ERROR, too long DOMAIN ERROR.
void bind_param_text(int k, char16_t *field, size_t capacity) {
    field[0] = 0;
    Word v = qdq_message_param(k);
    if (!ws_is_block(v)) return;
    const Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE) bind_fail(EN_DOMAIN, 10);
    if (ws_rank(a) > 1) bind_fail(EN_RANK, 11);
    Word n = ws_array_count(a);
    if (n && !ws_is_char_type(ws_elem_type(a))) bind_fail(EN_DOMAIN, 12);
    if (n >= (Word)capacity) bind_fail(EN_DOMAIN, 13);
    Word k16 = utf16_from_array(field, (Word)capacity - 1, a, 1);
    field[k16] = 0;
}

// Bind's version matrix: nested, rank 2, 2 columns, simple character vectors.
void bind_param_versions(Word v) {
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_NESTED) bind_fail(EN_DOMAIN, 20);
    if (ws_rank(a) != 2) bind_fail(EN_RANK, 21);
    if (a[4] != 2) bind_fail(EN_LENGTH, 22);
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (!ws_is_block(item)) bind_fail(EN_DOMAIN, 23);
        const Word *t = ws_ptr(item);
        if (ws_kind(t) != BK_SIMPLE || (ws_array_count(t) && !ws_is_char_type(ws_elem_type(t))))
            bind_fail(EN_DOMAIN, 24);
        if (ws_rank(t) != 1) bind_fail(EN_RANK, 25);
    }
}

int bind_first_of_classes(Word index, void *arg) {
    const int *classes = (const int *)arg;
    int c = gui_object_class(index);
    for (int i = 0; classes[i] >= 0; i++)
        if (c == classes[i]) return 1;
    return 0;
}

}  // namespace

// ---- Options and version data ----

BindOptions *bind_options_get() {
    Word v = root_slot(RT_BUILDER_OPTIONS);
    // Only bytes can be the record: a squeezed or converted array of 5756 items is not it.
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_rank(ws_ptr(v)) == 1 &&
        ws_elem_type(ws_ptr(v)) == ET_INT8 && ws_array_count(ws_ptr(v)) == (Word)BIND_OPTIONS_BYTES)
        return (BindOptions *)ws_array_data(ws_ptr(v));
    Word *p = ws_alloc_array(ET_INT8, 1, BIND_OPTIONS_BYTES);
    p[2] |= TF_KEEP_TYPE;
    memset(ws_array_data(p), 0, BIND_OPTIONS_BYTES);
    slot_release(&root_slot(RT_BUILDER_OPTIONS));
    root_slot(RT_BUILDER_OPTIONS) = ws_word(p);
    // Reading the workspace name may convert it, moving blocks: the record is found after.
    char16_t wsid[BIND_PATH_MAX];
    wsid_to_wide(wsid, BIND_PATH_MAX);
    BindOptions *o = (BindOptions *)ws_array_data(ws_ptr(root_slot(RT_BUILDER_OPTIONS)));
    memcpy(o->output_file, wsid, sizeof wsid);
    o->flags = BIND_KEEP | BIND_RUNTIME;
    o->file_type = -1;
    o->isolation_mode = 0;
    return o;
}

int bind_type_from_name(const char16_t *name) {
    for (int t = 0; t < BIND_TYPES; t++) {
        const char16_t *a = BindTypeTable[t].name, *b = name;
        while (*a && *b && (*a | 0x20) == (*b | 0x20)) a++, b++;
        if (!*a && !*b) return t;
    }
    return -1;
}

void bind_version_defaults(int type, Word *slot) {
    Word n;
    const BindVersionRow *rows = bind_version_rows(type, &n);
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char16_t notice[64];
    char narrow[64];
    int k = snprintf(narrow, sizeof narrow, "Copyright %d", t.tm_year + 1900);
    utf16_from_utf8(notice, 64, narrow, (size_t)k);
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_POINTER, n, 2)));
    for (Word i = 0; i < n; i++) {
        // Each item may move the matrix: it is read again through the root.
        Word *key = pk_vector_from_wstr(rows[i].key);
        ws_array_data(ws_ptr(m.value))[2 * i] = ws_word(key);
        Word *value = pk_vector_from_wstr(rows[i].value ? rows[i].value : notice);
        ws_array_data(ws_ptr(m.value))[2 * i + 1] = ws_word(value);
    }
    roots_unlink(&m);
    *slot = m.value;
}

int bind_version_dialog_type = BIND_NATIVE_EXE;

uint32_t bind_version_keys_menu() {
    Word n;
    const BindVersionRow *rows = bind_version_rows(bind_version_dialog_type, &n);
    QwMenu m = qw_create_menu();
    if (!m) return 0;
    for (Word i = 0; i < n; i++) qw_append_menu(m, MF_STRING, BIND_VERSION_KEY_FIRST + (uint64_t)i, rows[i].key);
    qw_append_menu(m, MF_STRING, BIND_VERSION_KEY_FIRST + (uint64_t)n, u"Other");
    return m;
}

Word *bind_version_key_text(uint32_t command) {
    Word n;
    const BindVersionRow *rows = bind_version_rows(bind_version_dialog_type, &n);
    // Commands below the first key are no key of the menu: they read as Other too.
    bool key = command >= BIND_VERSION_KEY_FIRST && command - BIND_VERSION_KEY_FIRST < (uint64_t)n;
    return pk_vector_from_wstr(key ? rows[command - BIND_VERSION_KEY_FIRST].key : u"Other");
}

// The version dialog's reach into slot 46: the kind's table slot (the vector unshared), the
// identifier menu and its entries' texts.
static Word *bind_version_slot(int32_t type) {
    if (type < 0 || type >= BIND_VERSION_SLOTS || !bind_is_version_vector(root_slot(RT_BUILDER_RECORD))) return nullptr;
    ws_unshare(&root_slot(RT_BUILDER_RECORD));
    return &ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)))[type];
}

void bind_version_data_edit(uint64_t owner, const BindOptions *options, int show) {
    int type = options->file_type;
    if (show) bind_version_dialog_type = type;
    if (!bind_is_version_vector(root_slot(RT_BUILDER_RECORD))) bind_version_vector_new(&root_slot(RT_BUILDER_RECORD));
    if (type < 0 || type >= BIND_VERSION_SLOTS) return;
    if (bind_slot_empty(ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)))[type])) {
        LocalRoot m;
        roots_link(&m);
        bind_version_defaults(type, &m.value);
        Word *slot = bind_version_slot(type);
        slot_release(slot);
        *slot = m.value;
        roots_unlink(&m);
    }
    if (!show) return;
    size_t n = 0;
    uint8_t *tmpl = res_find(RES_LIBRARY, RES_T_DIALOG, u"QuorvaVersionDialog", &n);
    if (!tmpl) return;
    VersionDialogRecord r{type, bind_version_slot, [] { return (uint64_t)bind_version_keys_menu(); }, bind_version_key_text};
    qw_dialog_box_indirect(tmpl, (QwHwnd)owner, version_dialog, (int64_t)(intptr_t)&r);
    free(tmpl);
}

void bind_version_data_upgrade() {
    Word old = root_slot(RT_BUILDER_RECORD);
    if (bind_is_version_vector(old)) return;
    LocalRoot keep;
    roots_link(&keep, old);
    root_slot(RT_BUILDER_RECORD) = 0;
    bind_version_vector_new(&root_slot(RT_BUILDER_RECORD));
    // Older workspaces kept one matrix for the COM and executable types.
    if (ws_is_block(keep.value) && ws_kind(ws_ptr(keep.value)) == BK_NESTED && ws_rank(ws_ptr(keep.value)) == 2) {
        Word *slots = ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)));
        for (int t : {BIND_ACTIVEX, BIND_INPROC, BIND_NATIVE_EXE}) {
            slot_release(&slots[t]);
            slots[t] = ws_counted(keep.value);
        }
    }
    roots_unlink(&keep);
    slot_release(&keep.value);
}

static const bool bind_upgrade_installed = [] {
    UpgradeOwnerTable[UPG_BIND_OPTIONS] = [](int mode) {
        if (mode == 0) bind_version_data_upgrade();
    };
    return true;
}();

int bind_default_type() {
    (void)bind_upgrade_installed;
    static const int first[] = {GC_ACTIVEXCONTROL, GC_NETTYPE, -1}, server[] = {GC_OLESERVER, -1};
    if (Word i = gui_find_object(bind_first_of_classes, (void *)first))
        return gui_object_class(i) == GC_ACTIVEXCONTROL ? BIND_ACTIVEX : BIND_LIBRARY;
    if (gui_find_object(bind_first_of_classes, (void *)server)) return BIND_OOP_SERVER;
    return BIND_NATIVE_EXE;
}

// ---- The build ----

int bind_save_temp_workspace(BindOptions *o, uint32_t report) {
    // A private folder: a unique name made and deleted again could be taken by another process
    // before the save writes it.
    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/emtquorvaXXXXXX";
    if (!mkdtemp(folder.data())) return 0;
    std::string file = folder + "/emtquorva.tmp";
    if (!bind_field_set(o->workspace_file, BIND_PATH_MAX, file)) {
        rmdir(folder.c_str());
        return 0;
    }
    char32_t path32[PATH_MAX];
    utf32_from_utf8(path32, PATH_MAX, file.c_str(), file.size() + 1);
    char16_t wsid[BIND_PATH_MAX];
    wsid_to_wide(wsid, BIND_PATH_MAX);
    wsid_set_wide(u"");
    // The clean save: a bound program starts from its latent expression, not from the state
    // indicator, threads or windows of the session that built it.
    int code = 0;
    uint32_t en = err_guarded([&] { code = ws_save_named(0, path32); });
    wsid_set_wide(wsid);
    if (!en && code == 0) return 1;
    if (status_passes(report)) {
        status_append(u"Could not save workspace to temporary file: ", report);
        const char16_t *why = en ? error_message_text(en) : ws_message_text(-code);
        status_output(why ? why : u"", report);
    }
    unlink(file.c_str());
    rmdir(folder.c_str());
    o->workspace_file[0] = 0;
    return 0;
}

void bind_remove_temp_workspace(BindOptions *o) {
    if (!o->workspace_file[0]) return;
    std::string file = bind_utf8(o->workspace_file);
    unlink(file.c_str());
    rmdir(file.substr(0, file.rfind('/')).c_str());
    o->workspace_file[0] = 0;
}

int bind_write_native_exe(BindOptions *o, Word *root) { return bind_write_exe(o, root, true); }
int bind_write_standalone_exe(BindOptions *o, Word *root) { return bind_write_exe(o, root, false); }

int bind_run(BindOptions *o) {
    int type = o->file_type;
    bind_version_data_edit(0, o, 0);
    LocalRoot versions;
    roots_link(&versions, ws_counted(root_slot(RT_BUILDER_RECORD)));
    ws_unshare(&versions.value);
    if (ws_is_block(Rarg())) {
        // Bind's own matrix stands for this build only.
        if (type >= 0 && type < BIND_VERSION_SLOTS) {
            Word *slot = &ws_array_data(ws_ptr(versions.value))[type];
            slot_release(slot);
            *slot = reg_take(REG_RARG);
        }
        reg_clear_range(REG_RARG, REG_RARG);
    }
    int result = 0;
    BindWriterFn writer = type >= 0 && type < BIND_TYPES ? bind_targets[type] : nullptr;
    if (type >= 0 && type < BIND_TYPES && !writer) {
        status_error(u"Cannot create a bound file of type %ls here", BindTypeTable[type].name);
    } else if (type == BIND_OOP_SERVER || type == BIND_LIBRARY) {
        // The first does not carry the workspace; the assembly writer saves it itself, once
        // its types are defined.
        result = writer(o, &versions.value);
    } else if (writer && bind_save_temp_workspace(o)) {
        uint32_t en = err_guarded([&] { result = writer(o, &versions.value); });
        bind_remove_temp_workspace(o);
        if (en) err_raise(en, 0, 0, BIND_SOURCE, 30);
    }
    // The options record may be made anew here: the versions stay held until it is.
    if (result) memcpy(bind_options_get(), o, BIND_OPTIONS_BYTES);
    roots_unlink(&versions);
    if (!result) {
        slot_release(&versions.value);
        return 0;
    }
    slot_release(&root_slot(RT_BUILDER_RECORD));
    root_slot(RT_BUILDER_RECORD) = versions.value;
    return result;
}

// ---- Entries ----

int bind_interactive(uint64_t owner, int show_dialog) {
    BindOptions o;
    memcpy(&o, bind_options_get(), BIND_OPTIONS_BYTES);
    if (o.file_type == -1) o.file_type = bind_default_type();
    if (show_dialog && !bind_file_dialog(&o, owner)) return 0;
    int result = bind_run(&o);
    if (result == 0) {
        std::string name = bind_utf8(o.output_file);
        msg_box_fmt("Could not create file %s.", name.c_str());
        msg_box_fmt("Could not create bound file.");
        return 0;
    }
    if (result == 1) {
        char16_t text[1024];
        char narrow[1024 * 3];
        snprintf(narrow, sizeof narrow, "File %s successfully created.", bind_utf8(o.output_file).c_str());
        utf16_from_utf8(text, 1024, narrow, strlen(narrow));
        message_box_info(text);
    }
    return 1;
}

void bind_quick(uint64_t owner) {
    Word v = root_slot(RT_BUILDER_OPTIONS);
    bool stored = ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_elem_type(ws_ptr(v)) == ET_INT8 &&
                  ws_array_count(ws_ptr(v)) == (Word)BIND_OPTIONS_BYTES;
    bind_interactive(owner, !stored);
}

namespace {
struct BindCommandRow {
    int32_t command;
    void (*run)(uint64_t window);
};
const BindCommandRow BindCommandTable[] = {
    {BIND_CMD_ACTIVEX, [](uint64_t w) { bind_interactive(w, 1); }},
    {BIND_CMD_SERVER, [](uint64_t w) { bind_interactive(w, 1); }},
    {BIND_CMD_EXE, [](uint64_t w) { bind_interactive(w, 1); }},
    {BIND_CMD_QUICK, bind_quick},
};
}  // namespace

int bind_ide_command(uint64_t window, int32_t command) {
    for (const BindCommandRow &row : BindCommandTable)
        if (row.command == command) {
            row.run(window);
            return 1;
        }
    return 0;
}

int bind_method() {
    BindOptions o;
    memset(&o, 0, sizeof o);
    bind_param_text(1, o.output_file, BIND_PATH_MAX);
    char16_t name[64];
    bind_param_text(2, name, 64);
    o.file_type = name[0] ? bind_type_from_name(name) : BIND_LIBRARY;
    if (o.file_type < 0) bind_fail(EN_DOMAIN, 1);
    Word flags = qdq_message_param(3);
    if (ws_is_block(flags) && ws_array_count(ws_ptr(flags))) {
        int t = ws_elem_type(ws_ptr(flags));
        if (ws_kind(ws_ptr(flags)) != BK_SIMPLE || !(t >= ET_BOOL && t <= ET_INT32)) bind_fail(EN_DOMAIN, 2);
        o.flags = pk_item_as_int(ws_ptr(flags), 0, 0);
    }
    bind_param_text(4, o.aux_file, BIND_PATH_MAX);
    bind_param_text(5, o.icon_file, BIND_PATH_MAX);
    bind_param_text(6, o.command_line, BIND_PATH_MAX);
    o.unicode_flags = 2;
    Word versions = qdq_message_param(7);
    if (ws_is_block(versions)) bind_param_versions(versions);
    // The matrix travels to the build in Rarg; what Rarg held comes back after it.
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RARG));
    if (ws_is_block(versions)) Rarg() = ws_counted(versions);
    int result = bind_run(&o);
    reg_clear_range(REG_RARG, REG_RARG);
    Rarg() = saved.value;
    roots_unlink(&saved);
    if (result == 0) bind_fail(EN_DOMAIN, 3);
    return 1;
}

size_t embedded_maxws(char16_t *buffer, size_t size) {
    size_t units = size / sizeof(char16_t);
    if (!units) return 0;
    if (size_t n = cmdline_param(u"MAXWS", buffer, units)) return n * sizeof(char16_t);
    if (!app_embedded) return 0;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 0;
    exe[n] = 0;
    const char *base = strrchr(exe, '/');
    base = base ? base + 1 : exe;
    char16_t key[BIND_PATH_MAX];
    std::string path = std::string("Software\\Quorva\\Embedded\\") + base;
    if (utf16_from_utf8(key, BIND_PATH_MAX, path.data(), path.size()) < 0) return 0;
    for (const char16_t *root : {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"}) {
        std::u16string value;
        if (registry_read_text(registry_root(root), key, u"MAXWS", units - 1, &value) != 0) continue;
        memcpy(buffer, value.data(), value.size() * sizeof(char16_t));
        buffer[value.size()] = 0;
        return value.size() * sizeof(char16_t);
    }
    return 0;
}
