// The HTMLRenderer object (see htmlrender.h).
#include "gui/html/htmlrender.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>

#include "app.h"
#include "com/accel.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/windows/attach.h"
#include "gui/windows/winprops.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/geometry/initrect.h"
#include "gui/geometry/relayout.h"
#include "session/layouts.h"
#include "gui/guiobj.h"
#include "gui/html/htmllib.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/create/create.h"
#include "gui/windows/attach.h"
#include "gui/windows/focus.h"
#include "gui/glue.h"
#include "host/system/sync.h"
#include "host/window/classes.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/pump.h"
#include "session/winhelp.h"

uint8_t *html_pending_request = nullptr;

namespace {

const int HTML_EV_REQUEST = 840, HTML_EV_CLOSE = 33, HTML_EV_CHANGE = 36;
const int32_t WPROP_HTML_BUSY = 109;
const uint32_t HTML_MSG_SYSCOMMAND_BRACKET = 2265, HTML_MSG_PLACE = 2025;
const uint32_t HTML_ASCHILD = 0x180, HTML_SIZEABLE = 0x2;
const size_t HTML_URL_BYTES = 1024;
const int HTML_RESOURCE_CODE = 3;
constexpr char HTML_SOURCE[] = "html.c";

int32_t html_in_syscommand = 0;
QwHwnd html_callback = 0;

template <class T> T html_get(const uint8_t *p, int at) {
    T v;
    memcpy(&v, p + at, sizeof v);
    return v;
}
template <class T> void html_put(uint8_t *p, int at, T v) { memcpy(p + at, &v, sizeof v); }

uint32_t html_flags(const uint8_t *req) { return html_get<uint32_t>(req, HREQ_FLAGS); }
void html_add_flags(uint8_t *req, uint32_t f) { html_put<uint32_t>(req, HREQ_FLAGS, html_flags(req) | f); }

// Releases the request's semaphore once (a failure is left in errno).
void html_release_semaphore(uint8_t *req) {
    if (hub_sem_release(html_get<int64_t>(req, HREQ_SEMAPHORE)) < 0) errno = EINVAL;
}

// A block of the library holding the bytes of a text and a NUL (null when the library has none).
char *html_copy_bytes(const std::string &s) {
    if (!html_lib.http_alloc) return nullptr;
    char *b = static_cast<char *>(html_lib.http_alloc(s.size() + 1));
    if (!b) return nullptr;
    memcpy(b, s.data(), s.size());
    b[s.size()] = 0;
    return b;
}

// The bytes of an 8-bit character value (empty for anything else).
std::string html_bytes(Word v) {
    std::string out;
    if (!ws_is_block(v)) return out;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE) return out;
    int64_t n = (int64_t)ws_array_count(a);
    std::u32string s((size_t)n, U'\0');
    if (!ws_is_char_type(ws_elem_type(a))) return out;
    pk_chars_to_str32(a, s.data(), n);
    for (char32_t c : s) out.push_back((char)(uint8_t)c);
    return out;
}

bool html_as_child(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & HTML_ASCHILD);
}

// The renderer window of an object: its window, or that window's first child in a container.
uint64_t html_renderer_window(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (w && (qw_get_window_long(w, GWL_STYLE) & WS_CHILD) && qw_get_parent(w) && html_as_child(index))
        return (uint64_t)qw_get_window(w, GW_CHILD);
    return (uint64_t)w;
}

// The container a renderer window lies in (0 when it is a top-level window).
QwHwnd html_container_of(uint64_t renderer) {
    QwHwnd w = (QwHwnd)renderer;
    if (!w || !qw_is_window(w) || !(qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) return 0;
    return qw_get_parent(w);
}

void html_fit_renderer(QwHwnd container) {
    if (!html_lib.resize_window) return;
    QwHwnd renderer = qw_get_window(container, GW_CHILD);
    if (!renderer) return;
    QwRect c{};
    qw_get_client_rect(container, &c);
    html_lib.resize_window((uint64_t)renderer, c.left, c.top, c.right - c.left, c.bottom - c.top);
}

void html_post_finish(uint8_t *req) {
    if (html_flags(req) & HREQ_FINISH_POSTED) return;
    html_add_flags(req, HREQ_FINISH_POSTED);
    qw_post(html_callback, HRM_FINISH, 1, (int64_t)(uintptr_t)req);
}

// The object's action for HTTPRequest: its binding's, else a leading All binding's, else 0.
int html_action(Word index) {
    int a = gui_event_action(index, HTML_EV_REQUEST);
    return a < 0 ? 0 : a;
}

// ---- The request holder ----

void html_request_released(Word, Word, Word *, Word *payload) {
    uint8_t *req = reinterpret_cast<uint8_t *>(*payload);
    *payload = 0;
    if (!req) return;
    html_add_flags(req, HREQ_REPLY_READY);
    html_post_finish(req);
}
const bool html_guard_installed = (ResGuardCloseTable[HTML_RESOURCE_CODE] = html_request_released, true);
Word html_request_items_hook(Word data);
const bool html_items_installed = (qdq_message_hooks.request_items = html_request_items_hook, true);

uint8_t *html_holder_request(Word holder) {
    if (!ws_is_block(holder)) return nullptr;
    Word *g = ws_ptr(holder);
    if (ws_kind(g) != BK_RECORD || frame_subtype(g) != FRAME_GUARD || g[4] != 1 || g[6] != HTML_RESOURCE_CODE)
        return nullptr;
    return reinterpret_cast<uint8_t *>(g[7]);
}

void html_fire_request(uint8_t *req) {
    Word index = (Word)html_get<int32_t>(req, HREQ_INDEX);
    if (!gui_object_find(index)) {
        html_add_flags(req, HREQ_REPLY_READY | HREQ_RELEASED);
        html_post_finish(req);
        if (html_pending_request == req) html_pending_request = nullptr;
        return;
    }
    LocalRoot holder;
    Word *g = res_guard_new(HTML_RESOURCE_CODE);
    g[7] = (Word)(uintptr_t)req;
    roots_link(&holder, ws_word(g));
    html_put<int32_t>(req, HREQ_REPLY_FLAG, 0);
    int action = qdq_object_inactive(index) ? 0 : html_action(index);
    GuiEventArgs args{};
    args.data = holder.value;
    qdq_spy_event(HTML_EV_REQUEST, index, args);
    if (action == 1 || action == 100 || action == 101 || action == 104) {
        Word focus = gui_focus_object();
        if (focus && focus != index && gui_object_find(focus)) {
            GuiEventArgs none{};
            qdq_spy_event(HTML_EV_CHANGE, focus, none);
            gui_fire_change(focus, index, 0);
        }
        if (gui_object_find(index)) qdq_post_event(HTML_EV_REQUEST, index, args, 0);
    }
    roots_unlink(&holder);
    slot_release(&holder.value);
}

// ---- Windows ----

int64_t html_callback_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    uint8_t *req = reinterpret_cast<uint8_t *>(lp);
    switch (msg) {
    case HRM_HOST_CALL: html_host_serve(reinterpret_cast<HtmlHostCall *>(lp)); return 0;
    case HRM_CLAIM: {
        int state = html_intercept_state(req);
        if (state) return state;
        if (QwHwnd c = html_container_of(html_get<uint64_t>(req, HREQ_WINDOW)))
            wprop_set((uint64_t)c, WPROP_HTML_BUSY, 1);
        return 0;
    }
    case HRM_REQUEST:
        if (html_intercept_state(req)) {
            html_add_flags(req, HREQ_ABANDONED | HREQ_RELEASED);
            html_release_semaphore(req);
            return 0;
        }
        html_pending_request = req;
        html_fire_request(req);
        return 0;
    case HRM_FINISH:
        if (QwHwnd c = html_container_of(html_get<uint64_t>(req, HREQ_WINDOW))) wprop_remove((uint64_t)c, WPROP_HTML_BUSY);
        if (wp) {
            if (html_flags(req) & HREQ_RELEASED) {
                if (html_pending_request == req) html_pending_request = nullptr;
                if (html_lib.http_free) html_lib.http_free(req);
                return qw_def_window_proc(h, msg, wp, lp);
            }
            html_add_flags(req, HREQ_RELEASED);
            html_release_semaphore(req);
        }
        if (html_pending_request == req) html_pending_request = nullptr;
        return qw_def_window_proc(h, msg, wp, lp);
    case HRM_WINDOW_CLOSED: {
        Word index = (Word)html_get<int32_t>(req, 56);
        if (index > 0 && gui_object_find(index) && !qdq_signal_event(HTML_EV_CLOSE, index)) gui_object_close(index);
        if (html_lib.http_free) html_lib.http_free(req);
        return 0;
    }
    case WM_TIMER:
    case HRM_RELEASE_CONTAINER: {
        uint8_t *rec = reinterpret_cast<uint8_t *>(wp);
        if (msg == WM_TIMER) qw_kill_timer(h, wp);
        QwHwnd renderer = (QwHwnd)html_get<uint64_t>(rec, 0);
        QwHwnd container = (QwHwnd)html_get<uint64_t>(rec, 16);
        if (qw_is_window(renderer) && qw_window_thread(renderer) == html_get<uint32_t>(rec, 8)) {
            qw_set_timer(h, wp, 100, nullptr);
            return 0;
        }
        if (container) qw_destroy_window(container);
        if (html_lib.http_free) html_lib.http_free(rec);
        return 0;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

int64_t html_container_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_SIZE:
        if (!wprop_get((uint64_t)h, WPROP_HTML_BUSY)) html_fit_renderer(h);
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_CLOSE: {
        Word index = (Word)wprop_get((uint64_t)h, 1);
        if (index && gui_object_find(index) && !qdq_signal_event(HTML_EV_CLOSE, index)) gui_object_close(index);
        return 0;
    }
    case WM_SYSCOMMAND: {
        int32_t suppress = 0;
        qw_send(h, HTML_MSG_SYSCOMMAND_BRACKET, wp, (int64_t)(uintptr_t)&suppress);
        int64_t result = suppress ? 0 : qw_def_window_proc(h, msg, wp, lp);
        qw_send(h, HTML_MSG_SYSCOMMAND_BRACKET, wp, 0);
        return result;
    }
    case HTML_MSG_SYSCOMMAND_BRACKET:
        if (lp) {
            if (wprop_get((uint64_t)h, WPROP_HTML_BUSY)) *reinterpret_cast<int32_t *>(lp) = 1;
            else html_in_syscommand = 1;
        } else {
            html_in_syscommand = 0;
            if ((wp & 0xFFF0) == SC_SIZE) html_fit_renderer(h);
        }
        return 0;
    case HTML_MSG_PLACE: {
        Word index = (Word)wprop_get((uint64_t)h, 1);
        if (index && lp) {
            // The program's placement: quietly, so that it raises no Configure.
            bool quiet = gui_quiet_change;
            gui_quiet_change = true;
            gui_move_object(index, reinterpret_cast<const QwRect *>(lp));
            gui_quiet_change = quiet;
        }
        return 0;
    }
    case WM_NCDESTROY:
        wprop_remove((uint64_t)h, 1);
        wprop_remove_window((uint64_t)h);
        return qw_def_window_proc(h, msg, wp, lp);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

QwHwnd html_create_container(QwHwnd parent, const QwRect &r, uint32_t style, uint8_t *page) {
    const char16_t *name = instance_class_name(u"QuorvaHTMLRendererContainer");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, html_container_wndproc, 0, 0};
        if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
    }
    return qw_create_window(0, name, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 0,
                            (int64_t)(uintptr_t)page);
}

// ---- Creation ----

struct HtmlConnect {
    uint8_t *record;  // the connect record (56 bytes of the library's)
    std::atomic<int> done{0};
};

void *html_connect_thread(void *arg) {
    HtmlConnect *c = static_cast<HtmlConnect *>(arg);
    uint8_t *rec = c->record;
    uint64_t w = html_lib.connect_to_page ? html_lib.connect_to_page(nullptr, nullptr, nullptr, html_get<void *>(rec, 24),
                                                                     html_get<void *>(rec, 48))
                                          : 0;
    html_put<uint64_t>(rec, 32, w);
    html_put<int32_t>(rec, 40, 1);
    c->done.store(1);
    hub_signal();
    return nullptr;
}

// Starts the renderer on a worker thread, serving messages until it is made; false when the
// thread cannot be started.
bool html_start_renderer(Word index, uint8_t *connect, const QwRect &initial) {
    uint8_t *page = html_get<uint8_t *>(connect, 48);
    QwRect r = initial;
    if (html_as_child(index)) qw_get_client_rect((QwHwnd)gui_object_hwnd(index), &r);
    std::string text = html_bytes(gui_held_value(index, GS_TEXT));
    if (!text.empty()) {
        html_put<char *>(page, HPAGE_HTML, html_copy_bytes(text));
        html_put<uint64_t>(page, HPAGE_HTML_LENGTH, text.size());
    }
    html_put<int64_t>(page, HPAGE_SEMAPHORE, hub_sem_create());
    html_put<int32_t>(page, HPAGE_ONE, 1);
    HtmlConnect c;
    c.record = connect;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, html_connect_thread, &c) != 0) return false;
    while (!c.done.load()) {
        QwMsg m;
        if (qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) msg_pump_pending(0);
        else hub_wait(hub_generation(), 10);
    }
    pthread_join(thread, nullptr);
    uint64_t renderer = html_get<uint64_t>(connect, 32);
    uint8_t *rec = gui_object_find(index);
    if (rec && !gui_rec_u64(rec, GREC_HWND)) gui_rec_set_u64(rec, GREC_HWND, renderer);
    if (renderer && html_lib.resize_window)
        html_lib.resize_window(renderer, r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (html_lib.show_window) html_lib.show_window(renderer);
    return true;
}

void html_free(void *p) {
    if (p && html_lib.http_free) html_lib.http_free(p);
}

}  // namespace

uint64_t html_callback_window_if_made() { return html_callback && qw_is_window(html_callback) ? (uint64_t)html_callback : 0; }

uint64_t html_callback_window() {
    if (html_callback && qw_is_window(html_callback)) return (uint64_t)html_callback;
    const char16_t *name = instance_class_name(u"QuorvaHTMLCallbackHandler");
    QwClassInfo info{name, html_callback_wndproc, CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS, 0};
    if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
    html_callback = qw_create_window(WS_EX_NOPARENTNOTIFY, name, u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    return (uint64_t)html_callback;
}

int gui_create_html_renderer(Word index, int) {
    if (html_library_load() && html_lib.start_process) {
        uint8_t scratch[2048] = {}, out[8] = {};
        html_lib.start_process(nullptr, scratch, out);
    }
    if (!html_lib.handle || !html_lib.http_alloc) return 0;
    uint8_t *window = static_cast<uint8_t *>(html_lib.http_alloc(16));
    uint8_t *connect = static_cast<uint8_t *>(html_lib.http_alloc(56));
    uint8_t *page = static_cast<uint8_t *>(html_lib.http_alloc(HPAGE_SIZE));
    if (!window || !connect || !page) {
        html_free(window), html_free(connect), html_free(page);
        return 0;
    }
    memset(window, 0, 16), memset(connect, 0, 56), memset(page, 0, HPAGE_SIZE);
    html_put<uint8_t *>(connect, 24, window);
    html_put<uint8_t *>(connect, 48, page);
    html_put<int32_t>(page, HPAGE_INDEX, (int32_t)index);
    html_put<const HtmlHost *>(page, HPAGE_HOST, html_host());
    uint8_t *r = gui_object_get(index);
    Word parent = gui_parent_index(index);
    uint8_t *pr = gui_object_find(parent > 0 ? parent : 1);
    uint32_t style = gui_window_style(pr, r);
    QwRect initial = gui_initial_window_rect(index, style);
    if (html_as_child(index)) {
        style |= WS_CHILD | WS_CLIPSIBLINGS;
        QwHwnd c = html_create_container((QwHwnd)gui_object_hwnd(parent), initial, style, page);
        html_put<uint64_t>(window, 0, (uint64_t)c);
        r = gui_object_get(index);
        gui_rec_set_u64(r, GREC_HWND, (uint64_t)c);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~HTML_SIZEABLE);
        if (c) {
            gui_attach_hwnd((uint64_t)c, (int64_t)index);
            gui_record_attach((uint64_t)c, 0);
        }
    }
    html_put<uint32_t>(window, 8, style);
    html_put<uint64_t>(page, HPAGE_CALLBACK, html_callback_window());
    if (!html_start_renderer(index, connect, initial)) {
        html_free(window), html_free(connect), html_free(page);
        return 0;
    }
    if (html_lib.reload_window) html_lib.reload_window(html_renderer_window(index));
    html_free(window), html_free(connect);
    r = gui_object_find(index);
    if (!r || !gui_rec_u64(r, GREC_HWND)) return 0;
    // The page given at creation is loaded as the new object is shown.
    html_abandon_pending();
    html_set_url(index);
    return 1;
}

void gui_destroy_html_renderer(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    uint64_t w = html_lib.get_info ? html_renderer_window(index) : 0;
    if (w) {
        html_abandon_pending_now();
        QwHwnd c = html_container_of(w);
        if (c && html_lib.http_alloc) {
            uint8_t *rec = static_cast<uint8_t *>(html_lib.http_alloc(24));
            memset(rec, 0, 24);
            html_put<uint64_t>(rec, 0, w);
            html_put<uint32_t>(rec, 8, (uint32_t)qw_window_thread((QwHwnd)w));
            html_put<uint64_t>(rec, 16, (uint64_t)c);
            if (html_lib.destroy_window) html_lib.destroy_window(w);
            qw_show_window(c, SW_HIDE);
            qw_set_parent(c, 0);
            qw_post((QwHwnd)html_callback_window(), HRM_RELEASE_CONTAINER, (uint64_t)(uintptr_t)rec, (int64_t)c);
        } else if (html_lib.destroy_window) {
            html_lib.destroy_window(w);
        }
    }
    if ((r = gui_object_find(index))) {
        if (uint64_t own = gui_rec_u64(r, GREC_HWND)) accel_window_release(own);
        gui_clear_record_handles(index);
    }
}

void html_set_html(Word index) {
    if (!html_lib.window_sethtml) return;
    std::string text = html_bytes(gui_held_value(index, GS_TEXT));
    html_lib.window_sethtml(html_renderer_window(index), text.empty() ? nullptr : html_copy_bytes(text));
}

void html_set_url(Word index) {
    if (!html_lib.window_seturl || !html_lib.http_alloc) return;
    char *b = static_cast<char *>(html_lib.http_alloc(HTML_URL_BYTES));
    if (!b) return;
    b[0] = 0;
    std::string url = html_bytes(gui_held_value(index, GS_ITEMS));
    size_t n = std::min(url.size(), HTML_URL_BYTES - 1);
    memcpy(b, url.data(), n);
    b[n] = 0;
    if (!n) {
        html_lib.http_free(b);
        b = nullptr;
    }
    html_lib.window_seturl(html_renderer_window(index), b);
}

namespace {

// The pending request abandoned: finished through the callback window, or (now) its
// semaphore released at once.
void html_abandon(bool now) {
    uint8_t *req = html_pending_request;
    if (!req) return;
    html_add_flags(req, HREQ_ABANDONED);
    if (now) html_release_semaphore(req);
    else html_post_finish(req);
    html_pending_request = nullptr;
}

}  // namespace

void html_abandon_pending() { html_abandon(false); }
void html_abandon_pending_now() { html_abandon(true); }

int html_intercept_state(const uint8_t *req) {
    Word index = req ? (Word)html_get<int32_t>(req, HREQ_INDEX) : 0;
    if (index <= 0 || !gui_object_find(index)) return 1;
    if (qdq_object_inactive(index)) return 1;
    if (html_action(index) == 0) return 1;
    if (!(DqWaitState & 2) || html_pending_request || html_in_syscommand) return 2;
    return 0;
}

Word html_request_items(Word holder) {
    uint8_t *req = html_holder_request(holder);
    if (!req) return 0;
    const char *strings[3] = {};
    const char *const *list = html_get<const char *const *>(req, HREQ_STRINGS);
    for (int k = 0; k < 3 && list; k++) strings[k] = list[k];
    const char *texts[8] = {html_get<const char *>(req, HREQ_TEXT), nullptr, nullptr, "", "", strings[0], strings[1],
                            strings[2]};
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 8)));
    memset(ws_array_data(ws_ptr(out.value)), 0, 8 * sizeof(Word));
    for (int k = 0; k < 8; k++) {
        Word item = (k == 1 || k == 2) ? ws_word(pk_int_scalar(0)) : ws_word(pk_vector_from_str8(texts[k] ? texts[k] : ""));
        ws_array_data(ws_ptr(out.value))[k] = item;
    }
    roots_unlink(&out);
    return out.value;
}

namespace {

Word html_request_items_hook(Word data) { return html_request_items(data); }

// A character vector whose characters all fit in 8 bits (the type it squeezes to).
uint32_t html_check_char_vector(Word v) {
    if (!ws_is_block(v)) return EN_DOMAIN;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return EN_DOMAIN;
    int64_t n = (int64_t)ws_array_count(a);
    std::u32string s((size_t)n, U'\0');
    pk_chars_to_str32(a, s.data(), n);
    for (char32_t c : s)
        if (c > 255) return EN_DOMAIN;
    if (ws_rank(a) != 1) return EN_RANK;
    return 0;
}
bool html_is_int_type(int t) { return t == ET_BOOL || (t >= ET_INT8 && t <= ET_INT32) || t == ET_INT64; }
uint32_t html_check_int_scalar(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || !html_is_int_type(ws_elem_type(ws_ptr(v)))) return EN_DOMAIN;
    if (ws_rank(ws_ptr(v)) != 0) return EN_RANK;
    return 0;
}
uint32_t html_check_num_scalar(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return EN_DOMAIN;
    int t = ws_elem_type(ws_ptr(v));
    if (!html_is_int_type(t) && t != ET_DOUBLE) return EN_DOMAIN;
    if (ws_rank(ws_ptr(v)) != 0) return EN_RANK;
    return 0;
}

}  // namespace

uint32_t html_read_response(Word message, Word holder) {
    if (!ws_is_block(message)) return EN_VALUE;
    Word *m = ws_ptr(message);
    if (ws_kind(m) != BK_NESTED) return EN_DOMAIN;
    if (ws_rank(m) != 1) return EN_RANK;
    if (ws_array_count(m) != 10) return EN_LENGTH;
    for (int k = 2; k <= 9; k++) {
        Word item = ws_array_data(ws_ptr(message))[k];
        uint32_t e = (k == 3 || k == 4) ? html_check_int_scalar(item) : html_check_char_vector(item);
        if (e) return e;
    }
    uint8_t *req = html_holder_request(holder);
    if (!req) return 0;
    Word *items = ws_array_data(ws_ptr(message));
    html_put<int32_t>(req, HREQ_REPLY_FLAG, (int32_t)pk_item_as_int(ws_ptr(items[3]), 0, 0));
    uint8_t *reply = html_get<uint8_t *>(req, HREQ_REPLY);
    if (!reply) return 0;
    html_put<int32_t>(reply, HREPLY_CODE, (int32_t)pk_item_as_int(ws_ptr(items[4]), 0, 0));
    html_put<int32_t>(reply, HREPLY_COUNT, (int32_t)ws_array_count(ws_ptr(items[9])));
    const int at[4] = {HREPLY_TYPE, HREPLY_HEADERS, HREPLY_ITEM8, HREPLY_ITEM9};
    const int from[4] = {5, 6, 8, 9};
    for (int k = 0; k < 4; k++) html_put<char *>(reply, at[k], html_copy_bytes(html_bytes(items[from[k]])));
    return 0;
}

int32_t html_print_to_pdf(Word index) {
    if (!html_lib.handle || !html_lib.PrintToPdf) return 0;
    Word n = qdq_message_length() - 2;
    if (n < 1 || n > 13) err_raise(EN_LENGTH, 0, 0, HTML_SOURCE, __LINE__);
    uint8_t settings[HPDF_SIZE] = {};
    settings[109] = 1;
    std::string file;
    for (int k = 1; k <= n; k++) {
        Word v = qdq_message_param(k);
        uint32_t e = 0;
        if (k <= 3) e = html_check_char_vector(v);
        else if (k == 4 || k == 5 || k >= 10) e = html_check_int_scalar(v);
        else e = html_check_num_scalar(v);
        if (e) err_raise(e, 0, 0, HTML_SOURCE, __LINE__);
        if (k == 1) file = html_bytes(v);
        if (k >= 4 && k <= 10) {
            Word *a = ws_ptr(v);
            double d = ws_elem_type(a) == ET_DOUBLE ? ((double *)ws_array_data(a))[0] : (double)pk_item_as_int(a, 0, 0);
            if (d < 0 || (k == 10 && d > 3)) err_raise(EN_DOMAIN, 0, 0, HTML_SOURCE, __LINE__);
            const int ints[] = {60, 64}, doubles[] = {96, 72, 80, 88};
            if (k <= 5) html_put<int32_t>(settings, ints[k - 4], (int32_t)d);
            else if (k <= 9) html_put<double>(settings, doubles[k - 6], d);
            else html_put<int32_t>(settings, 104, (int32_t)d);
        } else if (k >= 11) {
            settings[108 + (k - 11)] = pk_item_as_int(ws_ptr(v), 0, 0) != 0;
        }
    }
    char *name = html_copy_bytes(file);
    int32_t result = html_lib.PrintToPdf(html_renderer_window(index), name, settings);
    html_free(name);
    return result;
}
