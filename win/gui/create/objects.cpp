// The creators of the classes whose operating-system side is a handle or a COM object, not a
// window: MsgBox (its Style, buttons and Default completed), FileBox and BrowseBox (their dialog
// settings stored), Clipboard (the viewer thread started once, the given formats written),
// Clip (an empty region), OCXClass, OCXControl, OLEServer and OLEClient (through the COM
// services, their result codes made APL errors). None makes a window.
//
// Errors are raised only when fresh is 1 (⎕WC, ⎕WS); on a rebuild each creator answers its
// failure value quietly. The source of every error here is "w3create".
//
// Routines: gui_raise_load_failure (the picture loaders' results), gui_create_msg_box, gui_create_file_dialog, gui_create_clipboard (clip_viewer_start,
// clip_viewer_starts), gui_create_clip, gui_create_ocx_class, gui_create_ocx_control,
// gui_create_ole_server, gui_create_ole_client, gui_ole_client_from_staging; the graphical
// objects' body gui_draw_graphic (with a Circle's gui_graphic_radius_mode).
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "com/ocx/ocxclass.h"
#include "com/server/server.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/windows/auxwin.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/oleclient.h"
#include "gui/create/ctlservices.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/setter.h"
#include "gui/windows/clipobj.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "syserr.h"
#include "gui/grafx/measure.h"


// ---- Loaders' failures ----

const int OBJ_CLASS_CURSOR = 27;

void gui_raise_load_failure(int cls, int result) {
    if (result == -3) {
        int line = cls == GC_ICON ? 1502 : cls == OBJ_CLASS_CURSOR ? 1543 : cls == GC_METAFILE ? 1704 : 1429;
        err_raise(EN_DOMAIN, 0, 0, GUI_CREATE_SOURCE, line);
    }
    // The file could not be read: error 102, the system's text of ENOENT as its detail.
    errno = ENOENT;
    raise_os_error();
}

// ---- MsgBox ----

namespace {

// The style numbers of a MsgBox's Style keywords.
const uint8_t MSGBOX_MSG = 20, MSGBOX_INFO = 21, MSGBOX_WARN = 22, MSGBOX_ERROR = 23, MSGBOX_QUERY = 24;

// A character matrix of rows of equal length.
Word objects_char_matrix(const char *const *rows, Word count) {
    Word width = (Word)strlen(rows[0]);
    Word *m = ws_alloc_array(ET_CHAR8, 2, count * width);
    m[3] = count;
    m[4] = width;
    for (Word i = 0; i < count; i++) memcpy(reinterpret_cast<uint8_t *>(ws_array_data(m)) + i * width, rows[i], (size_t)width);
    return ws_word(m);
}

// The buttons of a set, as Btns shows them, and the set's type.
void objects_msgbox_buttons(Word index, int32_t type) {
    static const char *const ok_cancel[] = {"OK    ", "CANCEL"}, *const yes_no[] = {"YES", "NO "};
    Word value = type == 1   ? objects_char_matrix(ok_cancel, 2)
                 : type == 4 ? objects_char_matrix(yes_no, 2)
                             : ws_word(pk_vector_from_str8("OK"));
    gui_held_set(index, GS_ITEMS, value);
    gui_rec_set_u32(gui_object_get(index), GREC_MSGBOX_BUTTONS, (uint32_t)type);
}

}  // namespace

int gui_create_msg_box(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    // A new box takes the set its Btns gave; a rebuilt one keeps the type it was saved with.
    int32_t type = fresh ? gui_staging.btns : (int32_t)gui_rec_u32(r, GREC_MSGBOX_BUTTONS);
    gui_rec_set_u32(r, GREC_MSGBOX_BUTTONS, (uint32_t)type);
    if (r[GREC_STYLE] == 0) {
        if (type == -1) {
            r[GREC_STYLE] = MSGBOX_MSG;
            objects_msgbox_buttons(index, 0);
            type = 0;
        } else {
            r[GREC_STYLE] = type == 0 ? MSGBOX_MSG : MSGBOX_QUERY;
        }
    }
    r = gui_object_get(index);
    if (type == -1) {
        switch (r[GREC_STYLE]) {
        case MSGBOX_WARN: case MSGBOX_ERROR: objects_msgbox_buttons(index, 1); break;
        case MSGBOX_QUERY: objects_msgbox_buttons(index, 4); break;
        case MSGBOX_MSG: case MSGBOX_INFO: default: objects_msgbox_buttons(index, 0); break;
        }
    }
    r = gui_object_get(index);
    uint32_t flags = gui_rec_flags(r);
    if (!(flags & GF_DEFAULT)) gui_rec_set_u32(r, GREC_FLAGS, flags | 1u << GF_BITS7_8_SHIFT);
    return 1;
}

// ---- FileBox and BrowseBox ----

namespace {

// The dialog settings a FileBox or BrowseBox can be given: Directory, BrowseFor, Target,
// StartIn, HasEdit, Filters, File, FileMode and Style.
const int FileDialogSettings[] = {42, 43, 44, 45, 46, 47, 48, 53, 54};

}  // namespace

int gui_create_file_dialog(Word index, int fresh) {
    if (!fresh) return 1;
    uint32_t given = 0;
    for (size_t i = 0; i < sizeof FileDialogSettings / sizeof FileDialogSettings[0]; i++)
        if (GivenPropertyFlags[FileDialogSettings[i]]) given |= 1u << i;
    if (given) gui_file_dialog_store(index, given);
    return 1;
}

// ---- Clipboard ----

namespace {

std::atomic<int> clip_viewer_started{0};

struct ClipViewerStart {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t made = PTHREAD_COND_INITIALIZER;
    bool ready = false;
};

// The viewer's thread: its hidden window (in the clipboard viewers' chain, auxwin.cpp), then
// its messages until the queue ends.
void *clip_viewer_main(void *arg) {
    ClipViewerStart *start = static_cast<ClipViewerStart *>(arg);
    QwClassInfo info{CLIP_VIEWER_CLASS, clipboard_viewer_wndproc, 0, 0};
    qw_register_class(&info);
    QwHwnd w = qw_create_window(0, CLIP_VIEWER_CLASS, u"", 0, 0, 0, 0, 0, 0, 0, 0);
    pthread_mutex_lock(&start->lock);
    start->ready = true;
    pthread_cond_signal(&start->made);
    pthread_mutex_unlock(&start->lock);
    // Its messages until WM_QUIT, waiting in real time also on the virtual clock: the notices
    // it waits for come from other threads.
    QwMsg m;
    for (bool quit = !w; !quit;) {
        while (!quit && qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
            quit = m.message == WM_QUIT;
            if (!quit) qw_dispatch(&m);
        }
        if (!quit) qw_wait(-1, QW_WAIT_REAL_TIMEOUT);
    }
    // The window goes with its thread, and the thread's queue with them.
    if (qw_is_window(w)) qw_destroy_window(w);
    return nullptr;
}

pthread_t clip_viewer_handle;
bool clip_viewer_joinable;

// Starts the thread, waiting until its window exists, so that its creation never meets the
// interpreter's own use of the window table.
bool clip_viewer_thread() {
    static ClipViewerStart start;
    start.ready = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, CLIP_VIEWER_STACK);
    sigset_t saved;
    signals_block_interrupts(&saved);
    bool made = pthread_create(&clip_viewer_handle, &attr, clip_viewer_main, &start) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    pthread_attr_destroy(&attr);
    if (!made) return false;
    clip_viewer_joinable = true;
    pthread_mutex_lock(&start.lock);
    while (!start.ready) pthread_cond_wait(&start.made, &start.lock);
    pthread_mutex_unlock(&start.lock);
    return true;
}

}  // namespace

void clip_viewer_join() {
    if (!clip_viewer_joinable) return;
    clip_viewer_joinable = false;
    // Its window, its queue and the thread's own records are gone once the join returns; a
    // thread that never ends in time is left to the process's end.
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += CLIP_VIEWER_JOIN_SECONDS;
    if (pthread_timedjoin_np(clip_viewer_handle, nullptr, &deadline) == 0) clip_viewer_started.store(0);
    else pthread_detach(clip_viewer_handle);
}

bool (*clip_viewer_start)() = clip_viewer_thread;

int clip_viewer_starts() { return clip_viewer_started.load(); }

int gui_create_clipboard(Word, int fresh) {
    int expected = 0;
    if (clip_viewer_start && clip_viewer_started.compare_exchange_strong(expected, 1) && !clip_viewer_start())
        clip_viewer_started.store(0);
    // The formats given with a new Clipboard go to the clipboard in one opening, closed again
    // also when a format fails.
    if (fresh && clip_any_staged()) {
        ClipBatchGuard batch;
        clip_write_staged(0);
        clip_batch_close();
    }
    return 1;
}

// ---- Clip ----

int gui_create_clip(Word index, int) {
    QwGdiObj region = qw_create_rect_rgn(0, 0, 0, 0);
    gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, region);
    return region != 0;
}

// ---- OCX and OLE objects ----

namespace {

enum ObjectsLine { OBJ_L_OCX_CLASS = 1610, OBJ_L_OCX_LIMIT = 1614, OBJ_L_OCX_CONTROL = 1649,
                   OBJ_L_OLE_CLIENT = 2263, OBJ_L_OLE_LIMIT = 2268 };
const uint32_t OBJ_FLAG_BIT10 = 0x400, OBJ_FLAG_BIT12 = 0x1000;
const int OBJ_SERVER_STATE = GREC_HEAD + 24;  // an OLEServer's state word (bit 0: running)

void objects_clear_flags(Word index, uint32_t bits) {
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~bits);
}

}  // namespace

int gui_create_ocx_class(Word index, int fresh) {
    gui_com_prepare();
    objects_clear_flags(index, OBJ_FLAG_BIT10);
    uint64_t record = 0;
    int result = ctl_services_seen.com_scripted ? ctl_services_seen.com_answer : ocx_class_create(index, &record);
    if (result == 0) {
        int slot = gui_object_ref_add(index);
        gui_rec_set_u32(gui_object_get(index), GREC_OCX_REF_SLOT, (uint32_t)slot);
        return (int)index;
    }
    if (!fresh) return 0;
    if (result >= COM_CLASS_UNKNOWN && result <= 417) err_raise(EN_DOMAIN, (uint32_t)result, 0, GUI_CREATE_SOURCE, OBJ_L_OCX_CLASS);
    if (result == COM_NOT_AVAILABLE) err_raise(EN_LIMIT, (uint32_t)result, 0, GUI_CREATE_SOURCE, OBJ_L_OCX_LIMIT);
    return 0;
}

int gui_create_ocx_control(Word index, int fresh) {
    Word cls = gui_ocx_class_or_self(index);
    objects_clear_flags(index, OBJ_FLAG_BIT10);
    if (!cls || !gui_object_find(cls)) return 0;
    uint64_t site = 0;
    int result = ctl_services_seen.com_scripted ? ctl_services_seen.com_answer : ocx_control_create(index, cls, &site);
    if (result == 0) return (int)index;
    if (fresh && (result == COM_CONTROL_NOT_AVAILABLE || result == 419))  // no control, no IDispatch
        err_raise(EN_LIMIT, (uint32_t)result, 0, GUI_CREATE_SOURCE, OBJ_L_OCX_CONTROL);
    return 0;
}

int gui_create_ole_server(Word index, int fresh) {
    gui_com_prepare();
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u32(r, OBJ_SERVER_STATE, 0);
    (void)fresh;
    return olesrv_create_server(index, 1);
}

int gui_create_ole_client(Word index, int fresh) {
    gui_com_prepare();
    objects_clear_flags(index, OBJ_FLAG_BIT10);
    int result = ctl_services_seen.com_scripted ? ctl_services_seen.com_answer : ole_client_create(index);
    if (result == 0) return (int)index;
    if (!fresh) return 0;
    if (result >= COM_CLASS_UNKNOWN && result <= 418) err_raise(EN_DOMAIN, (uint32_t)result, 0, GUI_CREATE_SOURCE, OBJ_L_OLE_CLIENT);
    if (result == 419 || result == COM_NOT_AVAILABLE) err_raise(EN_LIMIT, (uint32_t)result, 0, GUI_CREATE_SOURCE, OBJ_L_OLE_LIMIT);
    return 0;
}

// ---- Graphical objects ----

namespace {

const uint32_t OBJ_RADIUS_BITS = 0x180;
const int OBJ_RADIUS_SHIFT = 7, OBJ_RADIUS_DEFAULT = 2;  // RadiusMode 0
const int OBJ_CLASS_CIRCLE = 20;

uint32_t objects_radius_bits(const uint8_t *r) { return (gui_rec_flags(r) & OBJ_RADIUS_BITS) >> OBJ_RADIUS_SHIFT; }

// The Session an object belongs to, 0 for an object outside its tree.
Word objects_session_of(Word index) {
    for (Word i = index, n = gui_object_vector_length() + 1; i && i != GUI_ROOT && n; n--, i = gui_parent_index(i))
        if (gui_object_class(i) == GC_SESSION) return i;
    return 0;
}

bool objects_is_surface(int cls) { return cls == GC_BITMAP || cls == GC_PRINTER || cls == GC_METAFILE; }

// A Circle's RadiusMode bits, from its own, its Session's or the Root's.
void objects_set_radius(Word index) {
    uint32_t bits = (uint32_t)gui_graphic_radius_mode(index) << OBJ_RADIUS_SHIFT;
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~OBJ_RADIUS_BITS) | bits);
}

}  // namespace

int (*gui_draw_graphic_now)(Word index) = nullptr;

int gui_graphic_radius_mode(Word index) {
    if (uint32_t bits = objects_radius_bits(gui_object_get(index))) return (int)bits;
    Word from = objects_session_of(index);
    if (!from) from = GUI_ROOT;
    uint8_t *r = gui_object_find(from);
    if (!r) {
        errno = (int)from;
        sys_error(123);
    }
    uint32_t bits = objects_radius_bits(r);
    return bits ? (int)bits : OBJ_RADIUS_DEFAULT;
}

int gui_draw_graphic(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    bool bound = gui_object_block(index)[GOB_SPACE] != 0;
    if (r[GREC_CLASS] == OBJ_CLASS_CIRCLE && (fresh || !bound)) objects_set_radius(index);
    int made = gui_create_graphic(index, fresh);
    Word parent = gui_parent_index(index);
    // On a window a bound object is drawn when the window paints; on a surface, and unbound
    // anywhere, it is drawn now and keeps no region.
    if ((bound && !objects_is_surface(gui_object_class(parent))) || !gui_draw_graphic_now) return made;
    int drawn = gui_draw_graphic_now(index);
    r = gui_object_get(index);
    if (QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object(region);
    gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    return drawn;
}

// ---- An OLEClient for a server ----

Word gui_ole_client_from_staging(uint64_t server, int fresh) {
    Word index = gui_create_internal_object(GUI_ROOT, GC_OLECLIENT, nullptr, nullptr, 0);
    uint8_t *r = gui_object_get(index);
    uint32_t flags = gui_rec_flags(r) & ~(OBJ_FLAG_BIT10 | OBJ_FLAG_BIT12);
    gui_rec_set_u32(r, GREC_FLAGS, fresh ? flags : flags | OBJ_FLAG_BIT12);
    gui_rec_set_u64(r, GREC_COM_POINTER, server);
    return index;
}
