// OLE drag and drop inside the process (see dragdrop.h).
#include "host/com/dragdrop.h"

#include <new>
#include <unordered_map>

#include "host/window/clipboard.h"

const ComGuid IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const ComGuid IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

std::unordered_map<QwHwnd, ComObject *> dragdrop_targets;

std::u16string *&dragdrop_text(ComObject *o) { return *reinterpret_cast<std::u16string **>(com_words(o)); }

HResult dataobject_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    bool ours = com_guid_equal(*iid, IID_IUnknown) || com_guid_equal(*iid, IID_IDataObject);
    *out = ours ? self : nullptr;
    if (ours) com_addref(self);
    return ours ? COM_S_OK : COM_E_NOINTERFACE;
}

uint32_t dataobject_release(ComObject *self) {
    if (self->count > 1) return (uint32_t)--self->count;
    self->count = 0;
    delete dragdrop_text(self);
    com_object_free(self);
    return 0;
}

bool dataobject_text_format(const ComFormatEtc *f) {
    return f && f->format == CF_UNICODETEXT && (f->tymed & TYMED_HGLOBAL) && f->aspect == DVASPECT_CONTENT &&
           f->index == -1;
}

HResult dataobject_query_get_data(ComObject *, const ComFormatEtc *f) {
    return dataobject_text_format(f) ? COM_S_OK : DV_E_FORMATETC;
}

HResult dataobject_get_data(ComObject *self, const ComFormatEtc *f, ComStgMedium *medium) {
    if (!medium) return COM_E_INVALIDARG;
    *medium = {0, nullptr, nullptr};
    if (!dataobject_text_format(f)) return DV_E_FORMATETC;
    const std::u16string &text = *dragdrop_text(self);
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    char16_t *p = g ? (char16_t *)qw_global_lock(g) : nullptr;
    if (!p) {
        if (g) qw_global_free(g);
        return COM_E_OUTOFMEMORY;
    }
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    qw_global_unlock(g);
    *medium = {TYMED_HGLOBAL, (void *)(uintptr_t)g, nullptr};
    return COM_S_OK;
}

const ComFn DataObjectMethodTable[] = {
    com_fn(dataobject_query),     com_fn(com_addref),       com_fn(dataobject_release),
    com_fn(dataobject_get_data),  com_fn(com_stub_notimpl), com_fn(dataobject_query_get_data),
    com_fn(com_stub_notimpl),     com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl),     com_fn(com_stub_notimpl), com_fn(com_stub_notimpl)};
static_assert(sizeof DataObjectMethodTable / sizeof(ComFn) == DATAOBJECT_ENUMDADVISE + 1);

// Holds the data object for the length of a drag, whatever the target's methods do.
struct DragHold {
    ComObject *data;
    ~DragHold() {
        if (data) com_release(data);
    }
};

}  // namespace

HResult qw_register_drag_drop(QwHwnd h, ComObject *target) {
    if (!qw_is_window(h) || qw_window_thread(h) != qw_thread_id()) return DRAGDROP_E_INVALIDHWND;
    if (!target) return COM_E_INVALIDARG;
    if (dragdrop_targets.count(h)) return DRAGDROP_E_ALREADYREGISTERED;
    com_add_ref(target);
    dragdrop_targets[h] = target;
    return COM_S_OK;
}

HResult qw_revoke_drag_drop(QwHwnd h) {
    auto it = dragdrop_targets.find(h);
    if (it == dragdrop_targets.end()) return DRAGDROP_E_NOTREGISTERED;
    ComObject *target = it->second;
    dragdrop_targets.erase(it);
    com_release(target);
    return COM_S_OK;
}

ComObject *qw_drop_target_of(QwHwnd h, QwHwnd *registered) {
    for (QwHwnd w = h; w && qw_is_window(w); w = qw_get_ancestor_root(w) == w ? 0 : qw_parent_of(w)) {
        auto it = dragdrop_targets.find(w);
        if (it != dragdrop_targets.end()) {
            if (registered) *registered = w;
            return it->second;
        }
    }
    return nullptr;
}

ComObject *qw_text_data_object(const std::u16string &text) {
    std::u16string *copy = new (std::nothrow) std::u16string(text);
    ComObject *o = copy ? com_object_new("IDATAOBJECT", DataObjectMethodTable, 0, 1) : nullptr;
    if (!o) {
        delete copy;
        return nullptr;
    }
    dragdrop_text(o) = copy;
    com_addref(o);
    return o;
}

void qw_release_stg_medium(ComStgMedium *medium) {
    if (!medium) return;
    if (medium->release_with) com_release(medium->release_with);
    else if (medium->tymed == TYMED_HGLOBAL && medium->handle) qw_global_free((QwGlobal)(uintptr_t)medium->handle);
    *medium = {0, nullptr, nullptr};
}

HResult qwt_drag_text(QwHwnd h, const std::u16string &text, const std::vector<QwPoint> &points, uint32_t keys,
                      bool drop, std::vector<uint32_t> *effects) {
    ComObject *target = qw_drop_target_of(h, nullptr);
    if (!target || points.empty()) return DRAGDROP_E_NOTREGISTERED;
    DragHold hold{qw_text_data_object(text)};
    if (!hold.data) return COM_E_OUTOFMEMORY;
    com_add_ref(target);
    DragHold keep{target};  // the target stays while its methods run, even when one revokes it
    const uint32_t offered = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    HResult hr = COM_S_OK;
    for (size_t i = 0; i < points.size(); i++) {
        QwPoint p = points[i];
        qw_client_to_screen(h, &p);
        qw_set_cursor_pos(p.x, p.y);
        uint32_t effect = offered;
        hr = i == 0 ? com_call<HResult>(target, DROPTARGET_DRAGENTER, hold.data, keys, p, &effect)
                    : com_call<HResult>(target, DROPTARGET_DRAGOVER, keys, p, &effect);
        if (effects) effects->push_back(effect);
    }
    if (!drop) return com_call<HResult>(target, DROPTARGET_DRAGLEAVE);
    uint32_t effect = offered;
    QwPoint p = points.back();
    qw_client_to_screen(h, &p);
    hr = com_call<HResult>(target, DROPTARGET_DROP, hold.data, keys, p, &effect);
    if (effects) effects->push_back(effect);
    return hr;
}

void dragdrop_reset() {
    std::unordered_map<QwHwnd, ComObject *> targets;
    targets.swap(dragdrop_targets);
    for (auto &t : targets) com_release(t.second);
}
