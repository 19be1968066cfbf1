// The GUI tests' fixture steps, and GUI objects made in tests as ⎕WC will make them: staged with the class's defaults, made and
// realised in the parent's space (the Root: the current space).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/parseint.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "harness.h"
#include "host/system/filemap.h"
#include "host/window/clipboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/docknode.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

// An object's window and record, as tests read them.
inline QwHwnd guitest_hwnd(Word index) { return (QwHwnd)gui_object_hwnd(index); }
inline uint8_t *guitest_rec(Word index) { return gui_object_get(index); }

// An object's index by its name (0 when none).
inline Word guitest_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

// Runs session lines: an error in any of them fails the test; answers what they showed.
inline std::string guitest_run(const std::vector<std::u16string> &lines) {
    HarnessRun r = harness_run(lines);
    for (const HarnessError &e : r.errors) ADD_FAILURE() << "error " << e.number << " at line " << e.input;
    return r.output;
}

// An object's Posn and Size written straight into its record.
inline void guitest_set_posn_size(Word index, float y, float x, float h, float w) {
    const float v[4] = {y, x, h, w};
    for (int i = 0; i < 4; i++) gui_rec_set_float(guitest_rec(index), GREC_POSN + 4 * i, v[i]);
}

// A Grid 'F.G' of 200 by 300 at the origin of a Form 'F' made before, with these properties.
inline Word guitest_make_grid(const std::u16string &props) {
    guitest_run({u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 200 300) " + props});
    return guitest_index(u"F.G");
}

// A window's class name.
inline std::u16string guitest_class_of(QwHwnd w) {
    char16_t buffer[128];
    int n = qw_get_class_name(w, buffer, 128);
    return std::u16string(buffer, (size_t)n);
}

// The current event's slot: the innermost ⎕DQ frame's, as while a callback runs. An error
// raised in a test cuts that frame back, so the next use pushes a new one.
inline Word &guitest_current_event() {
    if (!qdq_current_event_slot()) dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    return *qdq_current_event_slot();
}

// ⎕NQ's message ('' event items…), and a record for the event with it as the current event;
// the items are counted words the message takes over.
inline Word guitest_nq_message(int event, const std::vector<Word> &items) {
    Word *m = ws_alloc_array(ET_POINTER, 1, items.size() + 2);
    ws_array_data(m)[0] = ws_word(pk_vector_from_wstr(u""));
    ws_array_data(m)[1] = ws_word(pk_int_scalar(event));
    for (size_t i = 0; i < items.size(); i++) ws_array_data(m)[2 + i] = items[i];
    return ws_word(m);
}
inline void guitest_current_message(int event, const std::vector<Word> &items) {
    Word &slot = guitest_current_event();
    slot_release(&slot);
    Word *r = gui_event_record_new();
    slot = ws_word(r);
    r[GER_EVENT] = (Word)event;
    r[GER_FLAGS] = EVF_APL_MADE;
    Word m = guitest_nq_message(event, items);
    ws_ptr(slot)[GER_MESSAGE] = m;
}

// A record for an event from Windows (its Param1… and Related as given) as the current event.
inline void guitest_current_native(int event, std::initializer_list<int64_t> params, int64_t related = 0) {
    Word &slot = guitest_current_event();
    slot_release(&slot);
    Word *r = gui_event_record_new();
    slot = ws_word(r);
    r[GER_EVENT] = (Word)event;
    r[GER_FLAGS] = EVF_LIVE | EVF_READY;
    int i = 0;
    for (int64_t p : params) r[GER_PARAMS + i++] = (Word)p;
    r[GER_RELATED] = (Word)related;
}

// The current event released and its frame popped when it is on top (an error's frames above
// it go with the workspace at the end of the test).
inline void guitest_current_event_end() {
    if (!qdq_current_event_slot()) return;
    qdq_clear_current_event();
    if (ws_is_block(reg_ctx.frame_list) && qdq_event_frame() == pi_top_frame()) dq_pop_frame();
}

// In a workspace a fixture began: qwin reset, the window hooks installed and a fresh object
// table; and every object destroyed, the table and the window state forgotten.
inline void guitest_objects_begin() {
    qwt_reset();
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    wnd_focus_forget();
}
// The objects and their window state forgotten, qwin's windows left as they are.
inline void guitest_objects_release() {
    gui_destroy_all_objects();
    gui_props_reset_defaults(0, 0);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    wprop_clear();
    dock_reset_all();
    gui_forms_reset();
    gui_main_window_forget();
    gui_window_hooks = GuiWindowHooks{};
}
inline void guitest_objects_end() {
    guitest_objects_release();
    qwt_reset();
}

// A block of objects dropped from another process, as a file mapping of 64 bytes: the point
// (client coordinates of window) at byte 12, the one name from byte 20 ending in an empty one.
inline QwFileMapping guitest_drop_block(QwHwnd window, QwPoint at, const char16_t *name) {
    QwFileMapping block = qw_create_file_mapping(-1, PAGE_READWRITE, 0, 64, nullptr);
    auto *v = static_cast<uint8_t *>(qw_map_view_of_file(block, FILE_MAP_WRITE, 0, 0, 0));
    qw_client_to_screen(window, &at);
    const uint32_t names_at = 10;  // in 16-bit units: byte 20
    memcpy(v, &names_at, 4);
    memcpy(v + 12, &at.x, 4);
    memcpy(v + 16, &at.y, 4);
    size_t n = std::char_traits<char16_t>::length(name);
    if (n > 19) n = 19;
    memcpy(v + 20, name, 2 * n);  // the rest of the block is zero
    qw_unmap_view_of_file(v);
    return block;
}

// A clear workspace with the GUI objects' state fresh.
inline void guitest_begin() {
    harness_begin();
    guitest_objects_begin();
}

// The GUI objects' state forgotten, the workspace checked.
inline void guitest_end() {
    guitest_objects_end();
    harness_end();
}

// Binds the event to action 1, so that it is queued.
inline void guitest_bind1(Word index, int64_t event) {
    LocalRoot hold;
    roots_link(&hold, ws_word(pk_int_scalar(1)));
    gui_event_set(index, event, hold.value);
    roots_unlink(&hold);
    slot_release(&hold.value);
}

// Notes each arrival of one message at the given windows (the window and its wParam, in order)
// while it lives; the windows' own procedures still get every message.
struct GuitestMessageSpy {
    static inline GuitestMessageSpy *self;
    uint32_t message;
    std::vector<std::pair<QwHwnd, uint64_t>> seen;
    std::vector<std::pair<QwHwnd, QwWndProc>> next;
    static int64_t proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
        if (msg == self->message) self->seen.emplace_back(h, wp);
        for (auto &n : self->next)
            if (n.first == h) return qw_call_window_proc(n.second, h, msg, wp, lp);
        return 0;
    }
    GuitestMessageSpy(uint32_t msg, std::initializer_list<QwHwnd> windows) : message(msg) {
        self = this;
        for (QwHwnd w : windows) next.emplace_back(w, (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)proc));
    }
    ~GuitestMessageSpy() {
        for (auto &n : next) qw_set_window_long(n.first, GWL_WNDPROC, (int64_t)n.second);
        self = nullptr;
    }
    // What arrived since the last look.
    std::vector<std::pair<QwHwnd, uint64_t>> take() { return std::exchange(seen, {}); }
};

inline Word guitest_create(int cls, Word parent, uint8_t style = 0, uint8_t coord = 2) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent);
    gui_staging.style = style;
    gui_staging.coord = coord;
    ns_push_frame();
    if (parent > 1) gui_enter_object_space(parent);
    Word index = gui_create_object(1);
    ns_pop_frame();
    return index;
}

// The same, named in the parent's space.
inline Word guitest_named(int cls, Word parent, const char16_t *name, uint8_t coord = 2) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent);
    std::u16string(name).copy(gui_staging.name, 255);
    gui_staging.coord = coord;
    ns_push_frame();
    if (parent > 1) gui_enter_object_space(parent);
    Word index = gui_create_object(1);
    ns_pop_frame();
    return index;
}

// A Bitmap named name in the Root whose picture is the packed bitmap dib (by default a 2×1
// 24-bit picture: a blue pixel, then a red one) in a qwin global block.
inline Word guitest_bitmap(const char16_t *name, std::vector<uint8_t> dib = {}) {
    if (dib.empty()) {
        dib.assign(48, 0);
        const uint32_t header[4] = {40, 2, 1, 0x180001};  // size, width, height, planes 1 and 24 bits
        memcpy(dib.data(), header, sizeof header);
        dib[40] = 0xFF;  // blue, then a red pixel
        dib[45] = 0xFF;
    }
    gui_props_reset_defaults(25, GuiClassTable[25].kind);
    gui_staging.parent = GUI_ROOT;
    std::u16string(name).copy(gui_staging.name, 255);
    Word index = gui_create_object(1);
    QwGlobal h = qw_global_alloc(GMEM_MOVEABLE, dib.size());
    memcpy(qw_global_lock(h), dib.data(), dib.size());
    qw_global_unlock(h);
    gui_rec_set_u64(gui_object_find(index), GREC_OS_HANDLE, h);
    return index;
}
