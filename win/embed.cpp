// The embedding interface and the hosted start-up (see embed.h).
#include "embed.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "app.h"
#include "char_macros.h"
#include "cmdline.h"
#include "com/reglookup.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/server/register.h"
#include "com/server/serverrec.h"
#include "com/server/servercall.h"
#include "err.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/html/htmllib.h"
#include "gui/objlife.h"
#include "gui/shadow.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session.h"
#include "session/pump.h"
#include "startup.h"
#include "status.h"
#include "syserr.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

// The hosted interpreter's life: not started, running, start-up failed, ended (its heaps are
// gone after the exit path; nothing enters APL again).
enum EmbedState { EMBED_NONE, EMBED_RUNNING, EMBED_FAILED, EMBED_ENDED };
EmbedState embed_state = EMBED_NONE;
void *embed_instance;
QuorvaExitFn embed_exit_fn;
// The load mode of Quorva_Load while its image is open (0 otherwise).
int32_t embed_load_mode;

// Thrown by the exit path to the export that entered APL: the interpreter has ended.
struct EmbedEnded {
    int code;
};
// Exports that entered APL and wait for the exit path's throw.
int embed_depth;

// The exit path's end in a host process: the host's routine hears the code, then the export
// that entered APL returns to the host. During start-up the start-up itself has failed.
void embed_exit(int code) {
    if (embed_depth == 0) return;  // no export to return to: the process ends
    if (embed_state == EMBED_RUNNING) {
        embed_state = EMBED_ENDED;
        if (embed_exit_fn) embed_exit_fn(code);
    }
    throw EmbedEnded{code};
}

}  // namespace

int64_t embed_entry(int64_t ended, int64_t (*body)(void *), void *arg) {
    embed_depth++;
    int64_t result;
    try {
        result = body(arg);
    } catch (EmbedEnded &) {
        result = ended;
    }
    embed_depth--;
    return result;
}

bool embed_ended() { return embed_state == EMBED_ENDED; }

namespace {

// Runs body as an export's entry into APL (see embed_entry).
template <class Body> int32_t embed_enter(int32_t ended, Body body) {
    return (int32_t)embed_entry(ended, [](void *b) -> int64_t { return (*static_cast<Body *>(b))(); }, &body);
}

// The process's own command line, joined as the program joins its arguments.
std::u16string embed_process_line() {
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return u"";
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, (size_t)n);
    close(fd);
    std::vector<char *> argv;
    for (size_t at = 0; at < bytes.size(); at += strlen(&bytes[at]) + 1) argv.push_back(&bytes[at]);
    char16_t *joined = cmdline_join((int)argv.size(), argv.data());
    std::u16string line = joined ? joined : u"";
    free(joined);
    return line;
}

// ---- Served objects ----

// The live OLEServer or ActiveXControl (not a copy made for a client) whose ClassID is clsid.
struct ClassSearch {
    const ComGuid *clsid;
};
int embed_class_matches(Word index, void *arg) {
    int cls = gui_object_class(index);
    if (cls != GC_OLESERVER && cls != GC_ACTIVEXCONTROL) return 0;
    if (axc_in_container(index)) return 0;
    ComGuid id{};
    return olesrv_block_class_id(gui_object_block(index), &id) &&
           com_guid_equal(id, *static_cast<ClassSearch *>(arg)->clsid);
}
Word embed_served_object(const ComGuid *clsid) {
    ClassSearch s{clsid};
    return gui_object_vector() ? gui_find_object(embed_class_matches, &s) : 0;
}

// The first component of the display name of the namespace of the served object of the open
// image whose ClassID is clsid: the name of its top-level space in the image's root; empty
// when the image has no such object.
std::u16string embed_image_class_space(const ComGuid *clsid) {
    Word table = cy_image_root_slot(RT_GUI_OBJECTS);
    Word root = cy_image_root_slot(RT_ROOT_SPACE);
    if (!ws_is_block(table) || !ws_is_block(root)) return u"";
    Word *items = ws_ptr(table);
    if (ws_kind(items) != BK_NESTED || ws_array_count(items) <= GUI_TABLE_OBJECTS) return u"";
    Word vector = ws_array_data(items)[GUI_TABLE_OBJECTS];
    if (!ws_is_block(vector)) return u"";
    Word *slots = ws_ptr(vector);
    Word *root_record = ns_space_of(root);
    for (Word k = 0; k < ws_array_count(slots); k++) {
        Word b = ws_array_data(slots)[k];
        if (!ws_is_block(b) || !gui_is_object_block(ws_ptr(b))) continue;
        Word *block = ws_ptr(b);
        int cls = gui_record_of(block)[GREC_CLASS];
        ComGuid id{};
        if ((cls != GC_OLESERVER && cls != GC_ACTIVEXCONTROL) || !olesrv_block_class_id(block, &id) ||
            !com_guid_equal(id, *clsid))
            continue;
        // Up from the object's space to the one whose parent is the image's root.
        Word *space = ws_is_block(block[GOB_SPACE]) ? ns_space_of(block[GOB_SPACE]) : nullptr;
        for (int depth = 0; space && depth <= NS_MAX_ANCESTORS; depth++) {
            Word parent = space[NS_PARENT];
            if (!ws_is_block(parent)) break;
            Word *up = ns_space_of(parent);
            if (up == root_record) {
                char16_t name[256];
                size_t n = ns_display_name(ws_word(space), name, 256);
                if (n == 0 || n >= 256 || name[0] == u'[') return u"";
                return std::u16string(name, n);
            }
            space = up;
        }
        return u"";
    }
    return u"";
}

// The entry of name in the workspace's root space that holds something, or null.
Word *embed_root_entry(const std::u16string &name) {
    Word root = root_slot(RT_ROOT_SPACE);
    if (!ws_is_block(root)) return nullptr;
    Word *record = ns_space_of(root);
    if (!record || !ws_is_block(record[NS_TABLE])) return nullptr;
    Word *e = sym_lookup_in(ws_ptr(record[NS_TABLE]), name.data(), name.size(), ET_CHAR16, 1);
    return e && sym_class(e) != 0 ? e : nullptr;
}

// Step 3 of a load with a class id: 0 when the class's space is (or is now) in the workspace.
int32_t embed_load_class(const ComGuid *clsid) {
    std::u16string name = embed_image_class_space(clsid);
    if (name.empty()) return EMBED_NOT_LOADED;
    if (embed_root_entry(name)) return embed_served_object(clsid) ? 0 : EMBED_NOT_LOADED;
    return cy_image_copy(name.c_str()) == 0 ? 0 : EMBED_NOT_LOADED;
}

// Step 3 without a class id: every namespace of the image's root, in order; an existing name
// counts as a failure.
int32_t embed_load_spaces() {
    Word root = cy_image_root_slot(RT_ROOT_SPACE);
    Word *record = ws_is_block(root) ? ns_space_of(root) : nullptr;
    if (!record || !ws_is_block(record[NS_TABLE])) return COM_E_FAIL;
    std::vector<std::u16string> names;
    Word *table = ws_ptr(record[NS_TABLE]);
    for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e))
        if (sym_class(e) == NC_NAMESPACE && e[SYM_VALUE]) names.push_back(sym_name_u16(e));
    if (names.empty()) return COM_E_FAIL;
    for (const std::u16string &name : names)
        if (embed_root_entry(name) || cy_image_copy(name.c_str()) != 0) return COM_E_FAIL;
    return 0;
}

// ---- Registration of the loaded classes ----

const int EMBED_SLOT_TOOLBOX = 50;  // ToolboxBitmap
const int EMBED_BITMAP_FIRST = 1000, EMBED_BITMAP_NONE = 500;

// Unregistration, then every served class's entries with the host's path as server command: an
// ActiveXControl whose ToolboxBitmap is a Bitmap gets the next bitmap index from 1000, another
// 500. 0 or E_FAIL.
int32_t embed_register_controls(int32_t do_register, const char16_t *path) {
    HResult removed = olesrv_unregister_all();
    if (!do_register) return removed ? COM_E_FAIL : 0;
    struct Walk {
        const char16_t *path;
        int next_bitmap;
        bool failed;
    } walk{path, EMBED_BITMAP_FIRST, false};
    gui_for_each_object([](Word index, void *arg) {
        Walk *w = static_cast<Walk *>(arg);
        int cls = gui_object_class(index);
        if (cls != GC_OLESERVER && cls != GC_ACTIVEXCONTROL) return 1;
        if (axc_in_container(index)) return 1;
        int bitmap = 0;
        if (cls == GC_ACTIVEXCONTROL) {
            Word picture = gui_index_of_ref(gui_held_value(index, EMBED_SLOT_TOOLBOX));
            bitmap = picture > GUI_ROOT && gui_object_class(picture) == GC_BITMAP ? w->next_bitmap++ : EMBED_BITMAP_NONE;
        }
        if (olesrv_update_registry(index, w->path, bitmap) == 0) return 1;
        w->failed = true;
        return 0;
    }, &walk);
    return walk.failed ? COM_E_FAIL : 0;
}

}  // namespace

const char *embed_module_path() {
    static char path[PATH_MAX];
    if (path[0]) return path;
    Dl_info info;
    struct link_map *map = nullptr;
    if (dladdr1((void *)&Quorva_Initialize, &info, (void **)&map, RTLD_DL_LINKMAP) && map && map->l_name[0]) {
        if (!realpath(map->l_name, path)) snprintf(path, sizeof path, "%s", map->l_name);
    } else {
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        path[n > 0 ? n : 0] = 0;
    }
    return path;
}

int embed_init_once(const char16_t *command_line) {
    if (embed_state == EMBED_RUNNING) return 1;
    if (embed_state != EMBED_NONE) return 0;
    embed_state = EMBED_FAILED;  // until the start-up is through
    app_embedded = 1;
    app_host_exit = embed_exit;
    std_handles_fix();
    crash_signals_install();
    startup_failure_word = 0;
    size_t n = command_line ? str16_len(command_line) : 0;
    char16_t *line = (char16_t *)malloc((n + 1) * sizeof(char16_t));
    if (!line) return 0;
    if (n) memcpy(line, command_line, n * sizeof(char16_t));
    line[n] = 0;
    app_cmdline = line;
    cmdline_args_reset();
    if (cmdline_tokenise(app_cmdline)) return 0;
    int started = embed_enter(0, [] {
        RecoveryPoint point;
        err_startup_point = &point;
        if (err_try(&point, [] { app_main(); })) return 0;
        app_session_setup();
        err_main_started = 1;
        session_output_open(1);
        return 1;
    });
    err_startup_point = nullptr;
    if (started) embed_state = EMBED_RUNNING;
    return started;
}

extern "C" {

__attribute__((visibility("default"))) int32_t Quorva_Initialize(void *instance, const char16_t *command_line,
                                                                 uint32_t flags, QuorvaExitFn exit_fn) {
    // A child process of the HTML renderer runs the renderer's work, never the interpreter.
    if (html_child_process(embed_process_line().c_str())) return 0;
    if (embed_state == EMBED_RUNNING) return 1;
    if (embed_state == EMBED_NONE) {
        embed_instance = instance;
        app_bound_flags = flags;
        embed_exit_fn = exit_fn;
    }
    return embed_init_once(command_line);
}

__attribute__((visibility("default"))) void Quorva_InstallOutputTextFn(QuorvaOutputTextFn fn) {
    status_set_host_output(fn);
}

__attribute__((visibility("default"))) int32_t Quorva_Load(const void *image, uint64_t size, int32_t type,
                                                           const ComGuid *clsid, const char16_t *path) {
    std::u16string line = u"XPLOOKANDFEEL=0";
    uint32_t no_ole = 0;
    if (clsid && reg_no_ole_initialize(*clsid, sizeof no_ole, &no_ole) == 0 && no_ole)
        line += u" NOOLEINITIALIZE=1";
    if (!embed_init_once(line.c_str())) return COM_E_FAIL;
    return embed_enter(COM_E_FAIL, [&] {
        int32_t result = EMBED_NOT_LOADED;
        uint32_t en = err_guarded([&] {
            if (cy_image_open(image, image ? size : 0) != 0) return;
            embed_load_mode = type;
            result = clsid ? embed_load_class(clsid) : embed_load_spaces();
        });
        if (en) result = clsid ? EMBED_NOT_LOADED : COM_E_FAIL;
        cy_image_close();
        if (result == 0 && (type == 1 || type == 3))
            result = Quorva_RegisterActiveXControls(type == 1, path);
        err_guarded([] {
            gui_flush_pending_updates(0);
            gui_restore_saved_focus();
        });
        embed_load_mode = 0;
        DqWaitState = 1;  // the host's loop waits for messages: events may run at once
        return result;
    });
}

__attribute__((visibility("default"))) int32_t Quorva_LoadWorkspace(const void *image) {
    if (!image || embed_state != EMBED_RUNNING) return 0;
    return embed_enter(0, [&] {
        int code = -1;
        uint32_t en = err_guarded([&] {
            // The extent is the header's: the reader validates what it reads before using it.
            mem_read_set(image, UINT64_MAX / 2);
            code = ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0);
        });
        if (en || code != 0) return 0;
        err_guarded([] {
            reg_release_all();
            if (Word root = root_slot(RT_ROOT_SPACE)) ns_set_current(root);
            gui_flush_pending_updates(0);
        });
        return 1;
    });
}

__attribute__((visibility("default"))) int32_t Quorva_RunLX() {
    if (embed_state != EMBED_RUNNING) return 0;
    return embed_enter(1, [] {
        host_latent_pending = 1;
        app_enter_main_loop();
        return 0;
    });
}

__attribute__((visibility("default"))) int32_t Quorva_RegisterActiveXControls(int32_t do_register,
                                                                              const char16_t *path) {
    if (embed_state != EMBED_RUNNING) return COM_E_FAIL;
    return embed_enter(COM_E_FAIL, [&] {
        int32_t result = COM_E_FAIL;
        uint32_t en = err_guarded([&] { result = embed_register_controls(do_register, path ? path : u""); });
        return en ? COM_E_FAIL : result;
    });
}

__attribute__((visibility("default"))) int32_t Quorva_DllGetClassObject(const ComGuid *clsid, const ComGuid *iid,
                                                                        void **out) {
    if (out) *out = nullptr;
    if (!clsid || !iid || !out || embed_state != EMBED_RUNNING) return EMBED_E_UNEXPECTED;
    Word index = embed_served_object(clsid);
    if (!index) return EMBED_E_UNEXPECTED;
    ComServerRecord *rec = gui_server_record(index);
    ComObject *unknown = rec && rec->interfaces ? rec->interfaces[SERVED_UNKNOWN] : nullptr;
    ComObject *got = nullptr;
    if (unknown && com_query(unknown, iid, &got) == COM_S_OK && got) {
        *out = got;
        return COM_S_OK;
    }
    return EMBED_CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) int32_t Quorva_DllCanUnloadNow() { return com_server_count <= 0 ? 1 : 0; }

}  // extern "C"
