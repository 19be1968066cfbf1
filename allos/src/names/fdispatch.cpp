// The forwarding dispatch object.
#include "names/fdispatch.h"

#include <cstdlib>
#include <cstring>

static HResult fd_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    ComObject *w = self->wrapped;
    return w->methods->query_interface(w, iid, out);
}

static uint32_t fd_add_ref(ComObject *self) { return ++self->refs; }

static uint32_t fd_release(ComObject *self) {
    if (self->refs > 0) self->refs--;
    uint32_t left = self->refs;
    if (left == 0) {
        if (self->wrapped) com_release(self->wrapped);
        free(self->name);
        free(self);
    }
    return left;
}

static HResult fd_type_info_count(ComObject *, uint32_t *count) {
    *count = 0;
    return COM_E_NOTIMPL;
}

static HResult fd_type_info(ComObject *, uint32_t, uint32_t, void **out) {
    *out = nullptr;
    return COM_E_NOTIMPL;
}

static HResult fd_ids(ComObject *, const char16_t *const *, uint32_t, int32_t *) { return COM_E_NOTIMPL; }
static HResult fd_invoke(ComObject *, const ComInvocation *, void *) { return COM_E_NOTIMPL; }

const ComMethods FdispatchMethods = {
    fd_query, fd_add_ref, fd_release, fd_type_info_count, fd_type_info, fd_ids, fd_invoke,
};

ComObject *fdispatch_new(int32_t gui_index) {
    ComObject *o = static_cast<ComObject *>(calloc(1, sizeof(ComObject)));
    if (!o) return nullptr;
    o->name = strdup("FDISPATCH");
    if (!o->name) {
        free(o);
        return nullptr;
    }
    o->methods = &FdispatchMethods;
    o->gui_index = gui_index;
    return o;
}
