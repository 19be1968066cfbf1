// The text drop target (see droptarget.h).
#include "ide/droptarget.h"

#include "editor/paste.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/com/dragdrop.h"
#include "host/window/caret.h"
#include "host/window/clipboard.h"
#include "session/mousesel.h"
#include "session/selection.h"

bool text_drop_blocked = false;

namespace {

const int DROP_FIELDS = 3;
static_assert(sizeof(ComObject) + DROP_FIELDS * sizeof(uint64_t) == 72);

HResult drop_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    bool ours = com_guid_equal(*iid, IID_IUnknown) || com_guid_equal(*iid, IID_IDropTarget);
    *out = ours ? self : nullptr;
    if (ours) com_addref(self);
    return ours ? COM_S_OK : COM_E_NOINTERFACE;
}

// The release frees nothing of the drag: DragLeave gives the data object back first.
uint32_t drop_release(ComObject *self) {
    if (self->count <= 1 && text_drop_data(self)) {
        com_release(text_drop_data(self));
        text_drop_data(self) = nullptr;
    }
    return com_release_and_free(self);
}

uint32_t drop_effect(uint32_t keys) { return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE; }

// The window's character cell (the one its clicks and selections count in).
QwPoint drop_cell(QwHwnd w) {
    SelWindowMetrics m;
    sel_metrics(w, &m);
    return {m.char_width > 0 ? m.char_width : 8, m.line_height > 0 ? m.line_height : 16};
}

// The caret to the cell under a screen point: client coordinates rounded down to the cell.
void drop_caret_to(QwHwnd w, QwPoint screen) {
    qw_screen_to_client(w, &screen);
    QwPoint cell = drop_cell(w);
    int32_t cw = cell.x, ch = cell.y;
    auto down = [](int32_t v, int32_t step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; };
    qw_set_caret_pos(down(screen.x, cw), down(screen.y, ch));
}

const ComFormatEtc DROP_TEXT_FORMAT = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

HResult drop_drag_enter(ComObject *self, ComObject *data, uint32_t keys, QwPoint point, uint32_t *effect) {
    text_drop_accepting(self) = 0;
    uint32_t answer = DROPEFFECT_NONE;
    QwHwnd w = text_drop_window(self);
    if (!text_drop_blocked && data) {
        if (text_drop_data(self)) com_release(text_drop_data(self));
        com_add_ref(data);
        text_drop_data(self) = data;
        ComFormatEtc f = DROP_TEXT_FORMAT;
        if (com_call<HResult>(data, DATAOBJECT_QUERYGETDATA, &f) == COM_S_OK) {
            text_drop_accepting(self) = 1;
            qw_create_caret(w, 2, drop_cell(w).y);
            qw_show_caret(w);
            drop_caret_to(w, point);
            answer = drop_effect(keys);
        }
    }
    if (effect) *effect = answer;
    return COM_S_OK;
}

HResult drop_drag_over(ComObject *self, uint32_t keys, QwPoint point, uint32_t *effect) {
    uint32_t answer = DROPEFFECT_NONE;
    if (text_drop_accepting(self) && !text_drop_blocked) {
        drop_caret_to(text_drop_window(self), point);
        answer = drop_effect(keys);
    }
    if (effect) *effect = answer;
    return COM_S_OK;
}

HResult drop_drag_leave(ComObject *self) {
    if (text_drop_accepting(self)) {
        const QwCaret *c = qw_caret();
        if (c && c->window == text_drop_window(self)) qw_destroy_caret();
    }
    text_drop_accepting(self) = 0;
    if (ComObject *data = text_drop_data(self)) {
        text_drop_data(self) = nullptr;
        com_release(data);
    }
    return COM_S_OK;
}

// The text of the medium's block queued for the paste; false when it holds none.
bool drop_queue_medium(const ComStgMedium &m) {
    if (m.tymed != TYMED_HGLOBAL || !m.handle) return false;
    QwGlobal g = (QwGlobal)(uintptr_t)m.handle;
    const char16_t *p = static_cast<const char16_t *>(qw_global_lock(g));
    if (!p) return false;
    paste_queue_text(p, qw_global_size(g) / sizeof(char16_t));
    qw_global_unlock(g);
    return true;
}

HResult drop_drop(ComObject *self, ComObject *data, uint32_t, QwPoint point, uint32_t *effect) {
    if (effect) *effect = DROPEFFECT_NONE;
    QwHwnd w = text_drop_window(self);
    if (data && !text_drop_blocked && qw_is_window(w)) {
        ComFormatEtc f = DROP_TEXT_FORMAT;
        ComStgMedium m = {0, nullptr, nullptr};
        bool queued = com_call<HResult>(data, DATAOBJECT_GETDATA, &f, &m) == COM_S_OK && drop_queue_medium(m);
        qw_release_stg_medium(&m);
        if (queued) {
            drop_caret_to(w, point);
            QwPoint p = point, at;
            qw_screen_to_client(w, &p);
            sel_point_to_text(w, &p, &at, true);
            if (jwm_table() && jwm_index_of_hwnd((int32_t)w) >= 0) {
                if (qw_window_thread(w) == qw_thread_id()) qw_set_focus(w);
                jwm_paste_at((int32_t)w, at.x, at.y);
            } else {
                slot_release(&root_slot(BLOCK_BUFFER_SLOT));  // no window of the table takes it
            }
        }
    }
    drop_drag_leave(self);
    return COM_S_OK;
}

const ComFn DropTargetMethodTable[] = {
    com_fn(drop_query),     com_fn(com_addref),      com_fn(drop_release),   com_fn(drop_drag_enter),
    com_fn(drop_drag_over), com_fn(drop_drag_leave), com_fn(drop_drop)};
static_assert(sizeof DropTargetMethodTable / sizeof(ComFn) == DROPTARGET_DROP + 1);

}  // namespace

ComObject *text_drop_target_new() {
    ComObject *o = com_object_new("IDROPTARGET", DropTargetMethodTable, 0, DROP_FIELDS);
    if (o) com_addref(o);
    return o;
}

bool text_drop_attach(QwHwnd window) {
    ComObject *o = text_drop_target_new();
    if (!o) return false;
    text_drop_window(o) = window;
    bool ok = qw_register_drag_drop(window, o) == COM_S_OK;
    com_release(o);
    return ok;
}
